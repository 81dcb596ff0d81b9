/*
 * Loads and saves element graphs as files: a one-line header names an encoding and a format with
 * their versions, and the serializer registered under that encoding handles the body. A load runs
 * from RestoreFromFile, which builds the full path and peeks at the header, through Unserialize
 * into UnserializeBuffer. That reads the body directly or, when the format is not current, runs an
 * external converter and comes back once with its binary output. A save runs from SaveToFile
 * through Serialize into a file that is then committed to the target. Serializers and updaters
 * must be registered, and g_pDataModel set, before either path is used.
 */
#include <datamodel/datamodel.h>
#include <datamodel/dmelementframework.h>
#include <datamodel/dmxfileio.h>

#include <plinth0/bufferstring.h>
#include <plinth0/filereplacer.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>
#include <plinth0/plat_system.h>
#include <plinth0/plat_time.h>
#include <plinth0/processutils.h>
#include <plinth0/threadid.h>
#include <plinth0/uniformrandomstream.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstreambuffer.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
CDmxFileIO s_DmxFileIO;

// Each row pairs the start of an old format name with the encoding its body is read with. No
// prefix begins another one: keyvalues2_flat_v1 fails keyvalues2_v at the letter after the
// underscore, so the order of the rows does not matter.
const char* const s_LegacyPrefixes[][2] = {
	{"binary_v", "binary"},
	{"krt_v", "binary"},
	{"keyvalues2_v", "keyvalues2"},
	{"keyvalues2_flat_v", "keyvalues2_flat"},
};

// Matches by prefix, so binary_v2 gives "binary" while plain binary gives null. The name must not
// be null; IsLegacyFormat tests that for its callers.
const char* LegacyEncodingFor(const char* name)
{
	for (const auto& entry : s_LegacyPrefixes)
		if (std::strncmp(name, entry[0], std::strlen(entry[0])) == 0)
			return entry[1];
	return nullptr;
}

// A leading backslash counts too, because names are tested here before ForwardSlashes has run on
// them.
bool IsAbsolutePath(const char* path)
{
	return path && (path[0] == '/' || path[0] == '\\');
}

// Null becomes an empty string, so callers may pass a name they have not tested.
std::string ForwardSlashes(const char* path)
{
	std::string out = path ? path : "";
	for (char& c : out)
		if (c == '\\')
			c = '/';
	return out;
}

// Drops "./" segments and doubled separators of an absolute path.
std::string CleanAbsolutePath(const std::string& path)
{
	// Copies character by character and looks back at what was already written: "/a//./b" becomes
	// "/a/b". A ".." segment is not resolved; its first dot is followed by another dot, not a
	// separator, so it is copied as it stands.
	std::string out;
	size_t i = 0;
	while (i < path.size())
	{
		if (path[i] == '/')
		{
			if (out.empty() || out.back() != '/')
				out += '/';
			++i;
			continue;
		}
		if (path[i] == '.' && (i + 1 == path.size() || path[i + 1] == '/') && (i == 0 || path[i - 1] == '/'))
		{
			// Steps over the dot and the separator after it, since the separator before it is
			// already in out. For a dot at the very end this lands one past the size, which the
			// loop test allows for.
			i += 2;
			continue;
		}
		out += path[i++];
	}
	return out;
}


// Follows links, and is false for folders and devices as well as for missing files.
bool FileExistsPlain(const std::string& path)
{
	struct stat st;
	return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Appends the start of a file, or all of it, to the buffer. In the plain C fallback, used when no
// file system is set, a maxBytes of 0 or less means no limit.
bool ReadFileStart(const std::string& path, CUtlBuffer& buf, int maxBytes)
{
	if (g_pFullFileSystem)
		return g_pFullFileSystem->ReadFile(path.c_str(), nullptr, buf, maxBytes);
	FILE* fp = std::fopen(path.c_str(), "rb");
	if (!fp)
		return false;
	char chunk[65536];
	size_t total = 0;
	for (;;)
	{
		size_t want = sizeof(chunk);
		// The last chunk is cut to what remains: with maxBytes 100000 the loop asks for 65536,
		// then 34464, then 0, and stops.
		if (maxBytes > 0)
			want = std::min(want, static_cast<size_t>(maxBytes) - total);
		if (want == 0)
			break;
		const size_t n = std::fread(chunk, 1, want, fp);
		if (n == 0)
			break;
		buf.Put(chunk, static_cast<int>(n));
		total += n;
	}
	std::fclose(fp);
	return true;
}

// A whole file read into one private block whose pages are made present in a single call before the read, so
// the copy takes no page fault per page (faults are what a large read costs most on virtual machines). A mapping
// of the file itself would spare the copy, but a file cut short by another process while it is read would end
// the process with a bus error instead of failing the read. Empty when the file cannot be read (the caller reads
// it the slow way and reports the failure).
class CWholeFile
{
public:
	// An empty path is how RestoreFromFile says that this way of reading is not wanted; the object
	// then stays empty and Data() is null.
	explicit CWholeFile(const std::string& path)
	{
		if (path.empty())
			return;
		const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			return;
		struct stat st;
		// An empty file is left out because a mapping of length zero fails, and the upper bound
		// keeps the length within the int that Size() returns.
		if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < 0x7FFFFFF0)
		{
			const size_t want = static_cast<size_t>(st.st_size);
			void* p = ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
			if (p != MAP_FAILED)
			{
				m_pData = static_cast<char*>(p);
				m_nCapacity = want;
				size_t got = 0;
				while (got < want)
				{
					// One read may deliver less than was asked for, so the loop goes on from where
					// it got to. A signal that interrupts the call is no failure and the read is
					// repeated.
					const ssize_t n = ::read(fd, m_pData + got, want - got);
					if (n < 0 && errno == EINTR)
						continue;
					if (n <= 0)
						break;
					got += static_cast<size_t>(n);
				}
				// The size is what arrived and the capacity is what was mapped. They differ when
				// the file shrank after fstat, and the destructor has to unmap the full capacity.
				m_nSize = got;
			}
		}
		::close(fd);
	}
	~CWholeFile()
	{
		if (m_pData)
			::munmap(m_pData, m_nCapacity);
	}
	CWholeFile(const CWholeFile&) = delete;
	CWholeFile& operator=(const CWholeFile&) = delete;

	// Null when no byte was read, which sends RestoreFromFile on to its other ways of opening the
	// file. The block belongs to this object and must not be used after it is gone.
	const void* Data() const { return m_nSize ? m_pData : nullptr; }
	int Size() const { return static_cast<int>(m_nSize); }

private:
	char* m_pData = nullptr;
	size_t m_nCapacity = 0;
	size_t m_nSize = 0;
};

// Text encodings whose reader takes the whole file's bytes at once: it reads through the buffer's bounds and needs
// no terminator after the last byte. (Binary files stream through a small buffer, which stays in cache.)
bool ReadsWholeFile(const char* encoding)
{
	// Ten characters are compared, so names that go on after keyvalues2, such as keyvalues2_flat,
	// pass as well.
	return std::strncmp(encoding, "keyvalues2", 10) == 0;
}

// Remembers a buffer's text and line-ending settings and puts them back.
class CBufferModeRestore
{
public:
	// Keeps a reference, so the buffer must outlive this object. Putting the settings back in the
	// destructor covers the early returns of the function that holds it.
	explicit CBufferModeRestore(CUtlBuffer& buf) : m_Buf(buf), m_bText(buf.IsText()), m_bCRLF(buf.ContainsCRLF()) {}
	~CBufferModeRestore() { m_Buf.SetBufferType(m_bText, m_bCRLF); }

private:
	CUtlBuffer& m_Buf;
	bool m_bText;
	bool m_bCRLF;
};

// A private folder under the system's temporary directory, removed with what it holds.
class CScratchFolder
{
public:
	CScratchFolder()
	{
		const char* base = std::getenv("TMPDIR");
		std::string pattern = std::string(base && *base ? base : "/tmp") + "/dmxconvert_XXXXXX";
		// mkdtemp writes the final name over the X characters in place, so it needs a writable
		// array that ends in a zero byte. If it fails, m_Path stays empty and IsValid() is false.
		std::vector<char> name(pattern.begin(), pattern.end());
		name.push_back(0);
		if (::mkdtemp(name.data()))
			m_Path = name.data();
	}
	~CScratchFolder()
	{
		// The files go first because rmdir removes only an empty folder. A name that was added but
		// never written just makes unlink fail, which is ignored.
		for (const std::string& file : m_Files)
			::unlink(file.c_str());
		if (!m_Path.empty())
			::rmdir(m_Path.c_str());
	}
	bool IsValid() const { return !m_Path.empty(); }
	// Only records the name for removal and returns its path; creating the file is left to the
	// caller or to the converter. Everything put into the folder has to be added here, or the
	// folder stays behind.
	std::string Add(const std::string& name)
	{
		m_Files.push_back(m_Path + "/" + name);
		return m_Files.back();
	}

private:
	std::string m_Path;
	std::vector<std::string> m_Files;
};

// Switches undo off for its lifetime and then puts the earlier setting back. This nests: when a
// converted file brings UnserializeBuffer in a second time, the inner object saves and restores
// "off", and the outer one restores the real setting.
class CUndoDisabler
{
public:
	CUndoDisabler() : m_bWasEnabled(g_pDataModel->IsUndoEnabled()) { g_pDataModel->SetUndoEnabled(false); }
	~CUndoDisabler() { g_pDataModel->SetUndoEnabled(m_bWasEnabled); }

private:
	bool m_bWasEnabled;
};

// The end of a failed read into a file that was in the table before it: the elements the read added go, the earlier
// ones stay, and the file keeps its record (and its unloaded state, when it was unloaded).
void RemoveElementsAddedToFile(DmFileHandle_t file, const CUtlVector<DmElementHandle_t>& before, bool bWasLoaded)
{
	CDmElementHandleSet kept;
	for (int i = 0; i < before.Count(); ++i)
		kept.Insert(before[i]);
	// The handles are copied out first, so deleting elements does not disturb the list being
	// walked.
	CUtlVector<DmElementHandle_t> now;
	g_pDataModel->CopyFileElements(file, now);
	for (int i = 0; i < now.Count(); ++i)
	{
		const CDmElement* pElement = g_pDataModel->GetElement(now[i]);
		// An element goes only if it still resolves, belongs to this file and was not there before
		// the read.
		if (pElement && pElement->GetFileId() == file && !kept.Contains(now[i]))
			g_pDataModel->DeleteElement(now[i], 0);
	}
	if (!bWasLoaded)
		g_pDataModel->UnloadFile(file);
}
} // namespace

// Turns the characters from begin up to, but not including, end into a number, with an optional
// sign. It stops at the first character that is not a digit, gives 0 when there are no digits, and
// holds values past the int range at its nearest end: 99999999999 gives 2147483647.
int DmxHeaderVersion(const char* begin, const char* end)
{
	const bool bNegative = begin < end && *begin == '-';
	if (begin < end && (*begin == '-' || *begin == '+'))
		++begin;
	// The negative side reaches one further, to 2147483648, a value that fits only in 64 bits. As
	// the limit is tested after each digit, value is at most that before the next multiplication
	// and cannot overflow.
	const int64 limit = bNegative ? -static_cast<int64>(INT32_MIN) : INT32_MAX;
	int64 value = 0;
	for (; begin < end && *begin >= '0' && *begin <= '9'; ++begin)
	{
		value = value * 10 + (*begin - '0');
		if (value > limit)
		{
			value = limit;
			break;
		}
	}
	return static_cast<int>(bNegative ? -value : value);
}

CDmxFileIO* g_pDmxFileIO = &s_DmxFileIO;

// Tries an absolute name as it is, then the file system's search, then the file system's current
// directory, then that of the process. The file need not exist, because the later steps only join
// names. out is written only on success.
bool GenerateDmxFullPath(const char* fileName, const char* pathId, std::string& out)
{
	if (!fileName || !*fileName)
		return false;
	if (IsAbsolutePath(fileName))
	{
		out = CleanAbsolutePath(ForwardSlashes(fileName));
		return true;
	}
	if (g_pFullFileSystem)
	{
		CBufferString full;
		// A search result that is not absolute is not taken, and the current directory is tried
		// instead.
		if (g_pFullFileSystem->RelativePathToFullPath(fileName, pathId, full) && IsAbsolutePath(full.Get()))
		{
			out = CleanAbsolutePath(ForwardSlashes(full.Get()));
			return true;
		}
		CBufferString current;
		if (g_pFullFileSystem->GetCurrentDirectory(current) && *current.Get())
		{
			// Joining may double a separator or leave a "./", which the cleaning removes: "/work/"
			// and "./a.dmx" give "/work/a.dmx".
			out = CleanAbsolutePath(ForwardSlashes(current.Get()) + "/" + ForwardSlashes(fileName));
			return true;
		}
	}
	char cwd[4096];
	if (!::getcwd(cwd, sizeof(cwd)))
		return false;
	out = CleanAbsolutePath(std::string(cwd) + "/" + ForwardSlashes(fileName));
	return true;
}

// Registries

void CDmxFileIO::AddSerializer(IDmSerializer* pSerializer)
{
	// The first serializer of a name stays and a later one is dropped with a warning. The list
	// holds the pointer itself, so the object must live as long as it can be looked up.
	if (!pSerializer)
		return;
	if (FindSerializer(pSerializer->GetName()))
	{
		Warning("Attempted to add two serializers with the same file encoding (%s)!\n", pSerializer->GetName());
		return;
	}
	m_Serializers.AddToTail(pSerializer);
}

// Legacy updaters are found by their full name, such as binary_v2, although IsLegacyFormat
// recognises such a name by its prefix alone.
void CDmxFileIO::AddLegacyUpdater(IDmLegacyUpdater* pUpdater)
{
	if (!pUpdater)
		return;
	if (FindLegacyUpdater(pUpdater->GetName()))
	{
		Warning("Attempted to add two legacy updaters with the same file format (%s)!\n", pUpdater->GetName());
		return;
	}
	m_LegacyUpdaters.AddToTail(pUpdater);
}

void CDmxFileIO::AddFormatUpdater(IDmFormatUpdater* pUpdater)
{
	if (!pUpdater)
		return;
	if (FindFormatUpdater(pUpdater->GetName()))
	{
		Warning("Attempted to add two format updaters with the same file format (%s)!\n", pUpdater->GetName());
		return;
	}
	m_FormatUpdaters.AddToTail(pUpdater);
}

// Shared lookup of the three registries: exact and case-sensitive, in order of registration. A
// null name finds nothing, and entries without a name are passed over.
template <typename T>
static T* FindByName(const CUtlVector<T*>& list, const char* name)
{
	if (!name)
		return nullptr;
	for (int i = 0; i < list.Count(); ++i)
	{
		const char* entryName = list[i] ? list[i]->GetName() : nullptr;
		if (entryName && std::strcmp(entryName, name) == 0)
			return list[i];
	}
	return nullptr;
}

IDmSerializer* CDmxFileIO::FindSerializer(const char* encoding) const
{
	return FindByName(m_Serializers, encoding);
}

IDmLegacyUpdater* CDmxFileIO::FindLegacyUpdater(const char* name) const
{
	return FindByName(m_LegacyUpdaters, name);
}

IDmFormatUpdater* CDmxFileIO::FindFormatUpdater(const char* format) const
{
	return FindByName(m_FormatUpdaters, format);
}

// Returns null past the last index, so a caller can walk the names from 0 until it gets null.
const char* CDmxFileIO::GetEncodingName(int index) const
{
	return m_Serializers.IsValidIndex(index) && m_Serializers[index] ? m_Serializers[index]->GetName() : nullptr;
}

const char* CDmxFileIO::GetFormatName(int index) const
{
	return m_FormatUpdaters.IsValidIndex(index) && m_FormatUpdaters[index] ? m_FormatUpdaters[index]->GetName()
	                                                                      : nullptr;
}

const char* CDmxFileIO::GetFormatExtension(const char* format) const
{
	const IDmFormatUpdater* p = FindFormatUpdater(format);
	return p ? p->GetExtension() : nullptr;
}

const char* CDmxFileIO::GetFormatDescription(const char* format) const
{
	const IDmFormatUpdater* p = FindFormatUpdater(format);
	return p ? p->GetDescription() : nullptr;
}

// Null for an unknown format. SaveToFile may pass that null on, and Serialize then chooses an
// encoding by the type of the buffer.
const char* CDmxFileIO::GetDefaultEncoding(const char* format) const
{
	const IDmFormatUpdater* p = FindFormatUpdater(format);
	return p ? p->GetDefaultEncoding() : nullptr;
}

// False stands for a text encoding and for an unknown one; only the warning tells them apart.
bool CDmxFileIO::IsEncodingBinary(const char* encoding) const
{
	const IDmSerializer* p = FindSerializer(encoding);
	if (!p)
	{
		Warning("Serialize: File encoding %s is undefined!\n", encoding ? encoding : "");
		return false;
	}
	return p->IsBinaryFormat();
}

bool CDmxFileIO::DoesEncodingStoreVersionInFile(const char* encoding) const
{
	const IDmSerializer* p = FindSerializer(encoding);
	if (!p)
	{
		Warning("Serialize: File encoding %s is undefined!\n", encoding ? encoding : "");
		return false;
	}
	return p->StoresVersionInFile();
}

// Goes from the format to its default encoding and on to that encoding's serializer. An unknown
// name at either step gives false without a warning.
bool CDmxFileIO::IsFormatVersionStoredByDefault(const char* format) const
{
	const IDmFormatUpdater* p = FindFormatUpdater(format);
	if (!p)
		return false;
	const IDmSerializer* s = FindSerializer(p->GetDefaultEncoding());
	return s && s->StoresVersionInFile();
}

bool CDmxFileIO::IsLegacyFormat(const char* formatName)
{
	return formatName && LegacyEncodingFor(formatName) != nullptr;
}

// Headers

bool CDmxFileIO::ReadHeader(CUtlBuffer& buf, DmxHeader_t* pHeader)
{
	// The header is text even in a binary file, so the buffer is parsed in text mode and gets its
	// own mode back on return. The header is used up on success, and UnserializeBuffer goes on
	// from there.
	CBufferModeRestore restore(buf);
	buf.SetBufferType(true, false);
	char text[DMX_MAX_HEADER_LENGTH + 1];
	const int start = buf.TellGet();
	if (buf.ParseToken("<!-- dmx", "-->", text, sizeof(text)))
	{
		char encoding[DMX_MAX_NAME_LENGTH] = {};
		char format[DMX_MAX_NAME_LENGTH] = {};
		// The versions are matched as numbers here and converted below, where one past the int range is held.
		int encodingStart = -1, encodingEnd = -1, formatStart = -1, formatEnd = -1;
		// Only the two names count towards the result of 2; %n and %*d do not. %n is stored only
		// when everything before it matched, so formatEnd shows that the last number was there. In
		// " encoding binary 5 format dmx 18 " the offsets are 17 to 18 for the 5 and 30 to 32 for
		// the 18. The width 63 leaves out the terminator, so it must stay below
		// DMX_MAX_NAME_LENGTH.
		if (std::sscanf(text, " encoding %63s %n%*d%n format %63s %n%*d%n", encoding, &encodingStart, &encodingEnd,
				format, &formatStart, &formatEnd) == 2 &&
			formatEnd >= 0)
		{
			std::snprintf(pHeader->encodingName, sizeof(pHeader->encodingName), "%s", encoding);
			std::snprintf(pHeader->formatName, sizeof(pHeader->formatName), "%s", format);
			pHeader->nEncodingVersion = DmxHeaderVersion(text + encodingStart, text + encodingEnd);
			pHeader->nFormatVersion = DmxHeaderVersion(text + formatStart, text + formatEnd);
			return true;
		}
	}
	// The first attempt may have moved the read position, and the older header has to be looked
	// for from the same place.
	buf.SeekGet(CUtlBuffer::SEEK_HEAD, start);
	if (buf.ParseToken("<!-- DMXVersion", "-->", text, sizeof(text)))
	{
		char legacy[DMX_MAX_NAME_LENGTH] = {};
		if (std::sscanf(text, " %63s", legacy) == 1)
		{
			if (const char* encoding = LegacyEncodingFor(legacy))
			{
				// The older header holds a single name, which becomes the format, while the table
				// supplies the encoding. binary_v2 gives encoding "binary", format "binary_v2" and
				// versions 0 and -1; UnserializeBuffer depends on that -1.
				std::snprintf(pHeader->encodingName, sizeof(pHeader->encodingName), "%s", encoding);
				std::snprintf(pHeader->formatName, sizeof(pHeader->formatName), "%s", legacy);
				pHeader->nEncodingVersion = 0;
				pHeader->nFormatVersion = -1;
				return true;
			}
		}
		buf.SeekGet(CUtlBuffer::SEEK_HEAD, start);
	}
	return false;
}

// Rewinds to the very start of the buffer, not to where the caller had been reading.
bool CDmxFileIO::IsDMXFormat(CUtlBuffer& buf) const
{
	DmxHeader_t header;
	const bool found = ReadHeader(buf, &header);
	buf.SeekGet(CUtlBuffer::SEEK_HEAD, 0);
	return found;
}

// Unlike IsDMXFormat, this leaves the buffer behind the header when it finds one. The one size
// applies to both outputs, and longer names are cut to fit.
bool CDmxFileIO::ReadDMXHeader(CUtlBuffer& buf, char* formatOut, const char*, char* encodingOut, int size) const
{
	DmxHeader_t header;
	if (!ReadHeader(buf, &header))
		return false;
	if (formatOut && size > 0)
		std::snprintf(formatOut, static_cast<size_t>(size), "%s", header.formatName);
	if (encodingOut && size > 0)
		std::snprintf(encodingOut, static_cast<size_t>(size), "%s", header.encodingName);
	return true;
}

// Serialize

bool CDmxFileIO::Serialize(CUtlBuffer& buf, const char* encoding, const char* format, DmElementHandle_t hRoot,
	int formatVersion, int encodingVersion, const char* headerEncoding)
{
	// With no encoding named, the buffer's own type decides.
	if (!encoding)
		encoding = buf.IsText() ? "keyvalues2" : "binary";
	IDmSerializer* pSerializer = FindSerializer(encoding);
	if (!pSerializer)
	{
		Warning("Serialize: File encoding '%s' is undefined!\n", encoding);
		return false;
	}
	// A file without its graph would read back as an empty document, so nothing is written for a missing root.
	CDmElement* pRoot = g_pDataModel->GetElement(hRoot);
	if (!pRoot)
	{
		Warning("Serialize: No root element to write for format '%s'\n", format ? format : "");
		return false;
	}

	// The mode of buf may be switched below; the caller gets it back as it was.
	CBufferModeRestore restore(buf);
	CUtlBuffer scratch(0, 0, CUtlBuffer::TEXT_BUFFER);
	CUtlBuffer* pTarget = &buf;
	if (pSerializer->IsBinaryFormat())
	{
		// A text buffer is taken for binary output only if it is marked as holding CRLF; it is
		// then switched to binary for the write.
		if (buf.IsText())
		{
			if (!buf.ContainsCRLF())
			{
				Warning("Serialize: Format %s expects to be written to a binary format, but the buffer is a "
						"text-format buffer\n",
					format ? format : "");
				return false;
			}
			buf.SetBufferType(false, false);
		}
	}
	else
	{
		// A binary buffer is made a CRLF text buffer first. CRLF output is built in scratch and
		// converted into buf at the end, while a text buffer without CRLF is written directly.
		if (!buf.IsText())
			buf.SetBufferType(true, true);
		if (buf.ContainsCRLF())
			pTarget = &scratch;
	}

	if (pSerializer->StoresVersionInFile())
	{
		// For both versions -1 asks for the current one. A format without an updater has none, and
		// -1 is then what the header says.
		if (formatVersion == -1)
		{
			const IDmFormatUpdater* pUpdater = FindFormatUpdater(format);
			formatVersion = pUpdater ? pUpdater->GetCurrentVersion() : -1;
		}
		if (encodingVersion == -1)
			encodingVersion = pSerializer->GetCurrentVersion();
		if (pSerializer->IsBinaryFormat())
		{
			char line[512];
			// headerEncoding changes only the name put into the header; the body is still written
			// by the serializer found for encoding.
			const int n = std::snprintf(line, sizeof(line), "%s encoding %s %d format %s %d %s\n", "<!-- dmx",
				headerEncoding ? headerEncoding : encoding, encodingVersion, format ? format : "", formatVersion,
				"-->");
			// snprintf returns the length the full line would have had, so a line of 600
			// characters is held to the 511 that are in the array.
			pTarget->Put(line, std::min(n, static_cast<int>(sizeof(line)) - 1));
			// This zero byte ends the header of a binary file. UnserializeBuffer skips forward to
			// it before it hands over the body.
			pTarget->PutChar(0);
		}
		else
			pTarget->Printf("%s encoding %s %d format %s %d %s\n", "<!-- dmx",
				headerEncoding ? headerEncoding : encoding, encodingVersion, format ? format : "", formatVersion,
				"-->");
	}

	// When scratch is in use, buf receives nothing unless the serializer succeeded.
	const bool ok = pSerializer->Serialize(*pTarget, pRoot);
	if (ok && pTarget == &scratch)
		scratch.ConvertCRLF(buf);
	return ok && buf.IsValid();
}

// Unserialize

bool CDmxFileIO::Unserialize(CUtlBuffer& buf, const char* encoding, const char* format, const char*,
	const char* fileName, DmIdConflictMode_t idConflict, DmElementHandle_t* phRoot, int flags)
{
	// The final false marks a first pass, in which the converter may still be run.
	return UnserializeBuffer(buf, encoding, format, fileName, idConflict, phRoot, flags, false);
}

// Settles the encoding, checks the versions, then either reads the body here or passes the buffer
// to ConvertAndUnserialize. An encoding in the header wins over the argument, and the format
// argument serves only for a warning. bConverted is true when the buffer is already the
// converter's output.
bool CDmxFileIO::UnserializeBuffer(CUtlBuffer& buf, const char* encoding, const char* format, const char* fileName,
	DmIdConflictMode_t idConflict, DmElementHandle_t* phRoot, int flags, bool bConverted)
{
	CUndoDisabler noUndo;
	if (phRoot)
		*phRoot = DMELEMENT_HANDLE_INVALID;

	DmxHeader_t header;
	const bool bHasHeader = ReadHeader(buf, &header);
	if (bHasHeader)
	{
		if (!header.encodingName[0])
		{
			Warning("Unserialize: DMX header was present but contained no encoding name!\n");
			return false;
		}
		encoding = header.encodingName;
	}
	else if (!encoding)
	{
		Warning("Unserialize: Cannot determine encoding from file, and no encoding provided!\n");
		return false;
	}

	IDmSerializer* pSerializer = FindSerializer(encoding);
	if (!pSerializer)
	{
		Warning("Unserialize: DMX file encoding %s is undefined!\n", encoding);
		return false;
	}
	const bool bWasText = buf.IsText();
	if (pSerializer->IsBinaryFormat() && buf.IsText())
	{
		Warning("Unserialize: Cannot unserialize a binary encoding (%s) from a text buffer!\n", encoding);
		return false;
	}
	// A binary buffer may be read as text, and is switched back after the direct read below; the
	// opposite case was refused just above.
	if (!pSerializer->IsBinaryFormat() && !buf.IsText())
		buf.SetBufferType(true, false);

	bool bIsCurrent = false;
	const char* convertFormat = nullptr;
	if (pSerializer->StoresVersionInFile())
	{
		if (!bHasHeader)
		{
			Warning("Unserialize: Encoding expects DMX header but it doesn't exist!\n");
			return false;
		}
		const IDmFormatUpdater* pUpdater = FindFormatUpdater(header.formatName);
		// A format without an updater counts as version -1, so a header version of 0 or more is
		// refused as newer. With a current version of 22, a header version of 23 is refused, 22 is
		// read directly and 18 is converted.
		const int current = pUpdater ? pUpdater->GetCurrentVersion() : -1;
		if (current < header.nFormatVersion)
		{
			Warning("Unserialize: File format newer than executable's!\n");
			return false;
		}
		const bool bLegacy = IsLegacyFormat(header.formatName);
		// The legacy test is needed because a legacy header carries version -1, which would equal
		// the -1 of a format that has no updater and so pass as current.
		bIsCurrent = !bLegacy && header.nFormatVersion == current;
		convertFormat = bLegacy ? "dmx" : header.formatName;
	}
	else
	{
		// An encoding that stores no version has no header to go by, so its serializer supplies
		// the format and versions. bIsCurrent stays false, and the data goes to the converter
		// unless one of the other two conditions below asks for a direct read.
		std::snprintf(header.formatName, sizeof(header.formatName), "%s",
			pSerializer->GetImportedFormat() ? pSerializer->GetImportedFormat() : "");
		header.nFormatVersion = pSerializer->GetImportedVersion();
		header.nEncodingVersion = pSerializer->GetCurrentVersion();
		std::snprintf(header.encodingName, sizeof(header.encodingName), "%s", pSerializer->GetName());
		convertFormat = header.formatName;
	}

	if (g_pDataModel->IsCreatingUntypedElements() || bIsCurrent || (flags & DMX_READ_AS_IS))
	{
		if (pSerializer->StoresVersionInFile() && format && *format && std::strcmp(format, header.formatName) != 0)
			Warning("Unserialize: Unexpected format '%s' reading file '%s' - expected format '%s'\n", format,
				fileName ? fileName : "", header.formatName);
		if (pSerializer->IsBinaryFormat())
		{
			// Skips what is left of the header up to the zero byte that Serialize puts after it.
			// The validity test ends the loop when the data runs out first.
			for (;;)
			{
				const char c = buf.GetChar();
				if (c == 0 || !buf.IsValid())
					break;
			}
		}
		// Set around the direct read only, and cleared after the cleanup of a failed one, so both
		// outcomes leave it off.
		g_pDataModel->SetUnserializing(true);
		// A read into a file that is in the table already (read before, or unloaded and kept) must not take the
		// file's earlier elements with it when it fails: only what this read added goes.
		const DmFileHandle_t existing = fileName ? g_pDataModel->FindFileId(fileName) : DMFILEID_INVALID;
		const bool bWasLoaded = g_pDataModel->IsFileLoaded(existing);
		CUtlVector<DmElementHandle_t> before;
		g_pDataModel->CopyFileElements(existing, before);
		// Must come after the lookup of existing: once the record is created, a new file could not
		// be told from an earlier one, and a failed read would leave its record in the table.
		const DmFileHandle_t file = fileName ? g_pDataModel->FindOrCreateFileId(fileName) : DMFILEID_INVALID;
		CDmElement* pRoot = nullptr;
		const bool ok = pSerializer->Unserialize(buf, header.encodingName, header.nEncodingVersion, header.formatName,
			header.nFormatVersion, file, idConflict, &pRoot, flags);
		if (ok)
		{
			const DmElementHandle_t hRoot = pRoot ? pRoot->GetHandle() : DMELEMENT_HANDLE_INVALID;
			if (phRoot)
				*phRoot = hRoot;
			if (file != DMFILEID_INVALID)
			{
				// The time is only a placeholder here; RestoreFromFile replaces it with the file's
				// modification time.
				g_pDataModel->SetFileTime(file, 0);
				g_pDataModel->SetFileFormat(file, header.formatName);
				g_pDataModel->SetFileRoot(file, hRoot);
			}
		}
		else if (file != DMFILEID_INVALID && file == existing)
			RemoveElementsAddedToFile(file, before, bWasLoaded);
		else if (file != DMFILEID_INVALID)
			g_pDataModel->RemoveFileId(file);
		g_pDataModel->SetUnserializing(false);
		if (!pSerializer->IsBinaryFormat() && !bWasText)
			buf.SetBufferType(false, false);
		return ok;
	}

	// The converter's output is read as it is or not at all: handed to the converter again, an output it does not
	// bring up to date would be converted over and over.
	if (bConverted)
	{
		Warning("Unserialize: rararizedo output for \"%s\" is not at the current version of format %s (version %d)\n",
			fileName ? fileName : "", header.formatName, header.nFormatVersion);
		return false;
	}
	return ConvertAndUnserialize(buf, header, convertFormat, fileName, idConflict, phRoot, flags);
}

// A configured name without a slash gets "./" in front, so "conv" becomes "./conv". The result is
// empty when the executable's folder is unknown, and the caller then starts nothing.
std::string CDmxFileIO::FindConverter() const
{
	// Never a search of PATH: a program of that name elsewhere on the machine is not ours to run.
	if (!m_ConverterPath.empty())
		return m_ConverterPath.find('/') == std::string::npos ? "./" + m_ConverterPath : m_ConverterPath;
	char folder[4096];
	if (Plat_GetExecutableDirectory(folder, sizeof(folder)))
		return std::string(folder) + "/rararizedo";
	return std::string();
}

// Converts from file to file in a separate process, then reads the result through
// UnserializeBuffer with bConverted set. scratch is declared first so that it is destroyed last,
// after the buffers that read from its folder.
bool CDmxFileIO::ConvertAndUnserialize(CUtlBuffer& buf, const DmxHeader_t& header, const char* convertFormat,
	const char* fileName, DmIdConflictMode_t idConflict, DmElementHandle_t* phRoot, int flags)
{
	// The temporary files live in a private folder of their own, never beside the input, whose folder may belong
	// to a tree that is not to be written.
	CScratchFolder scratch;
	if (!scratch.IsValid())
	{
		Warning("Unserialize: Unable to create a temporary folder for rararizedo\n");
		return false;
	}
	const int pid = Plat_GetCurrentProcessId();
	const long long tid = static_cast<long long>(ThreadGetCurrentId());
	char name[128];

	std::string input;
	// An existing file of that name is given to the converter as it is, and buf is written out
	// only when there is none.
	if (fileName && FileExistsPlain(ForwardSlashes(fileName)))
		input = ForwardSlashes(fileName);
	else
	{
		std::snprintf(name, sizeof(name), "%d_%lld_%x_in.dmx", pid, tid, RandomInt(0, 0x7FFF));
		input = scratch.Add(name);
		FILE* fp = std::fopen(input.c_str(), "wb");
		bool written = fp != nullptr;
		if (fp)
		{
			const int size = buf.TellMaxPut();
			// Written from the base of the buffer, not from the read position, so the header
			// already parsed is included.
			written = size <= 0 || std::fwrite(buf.Base(), 1, static_cast<size_t>(size), fp) == static_cast<size_t>(size);
			// fclose stands first so that the file is closed even after a short write. Its own
			// result counts too, because buffered bytes may fail only then.
			written = (std::fclose(fp) == 0) && written;
		}
		if (!written)
		{
			Warning("Unserialize: Unable to write rararizedo temp file \"%s\"\n", input.c_str());
			return false;
		}
	}
	std::snprintf(name, sizeof(name), "%d_%lld_%x.dmx", pid, tid, RandomInt(0, 0x7FFF));
	const std::string output = scratch.Add(name);

	const std::string program = FindConverter();
	// The array borrows the characters of these strings, so they must stay alive and unchanged
	// until the process has been started.
	std::vector<const char*> argv = {program.c_str(), "-allowdebug", "-i", input.c_str(), "-ie",
		header.encodingName, "-o", output.c_str(), "-oe", "binary", "-of", convertFormat};
	if (Plat_IsInTestMode())
		argv.push_back("-testmode");
	argv.push_back(nullptr);
	// Serves only the failure report, so arguments with spaces are joined without quotes.
	std::string commandLine;
	for (const char* arg : argv)
		if (arg)
			commandLine += (commandLine.empty() ? "" : " ") + std::string(arg);

	const char* const shownName = fileName ? fileName : input.c_str();
	const uint64 start = Plat_GetTicks();
	std::string captured;
	// The exit code decides nothing: a converter that wrote its output and then failed still gives a readable
	// file, and a missing or unreadable output is reported below with what the converter printed.
	IProcess* pProcess = program.empty() ? nullptr : ProcessUtils()->StartProcess(argv.data(), 0, nullptr);
	if (!pProcess)
	{
		Warning("Unserialize: Unable to start rararizedo process\n");
		Warning("Unserialize: \"%s\" was not converted (converter \"%s\")\n", shownName, program.c_str());
		return false;
	}
	// The order matters: the output is collected after the wait and before Release, after which
	// the process object must not be used.
	const bool bFinished = pProcess->WaitForExit(m_nConverterTimeLimitMs);
	pProcess->ReadOutput(captured);
	// Releasing a program that is still running kills and reaps it.
	pProcess->Release();
	if (!bFinished)
	{
		Warning("Unserialize: rararizedo did not finish converting \"%s\" within %d ms and was stopped\n", shownName,
			m_nConverterTimeLimitMs);
		Warning("---- rararizedo output ----\n");
		// Goes out in pieces of at most 1023 characters: 2500 characters make 1023, 1023 and 454.
		for (size_t at = 0; at < captured.size(); at += 1023)
			Warning("%s", captured.substr(at, 1023).c_str());
		Warning("---------------------------\n");
		return false;
	}
	const double seconds = static_cast<double>(Plat_GetTicks() - start) / 1e9;
	if (LoggingSystem_IsChannelEnabled(LOG_GENERAL, LS_WARNING))
		LoggingSystem_Log(LOG_GENERAL, LS_WARNING,
			"[%s] Forced rararizedo - Finished [%s] in %0.2f secs. Please re-save or upconvert this asset!\n",
			"CDataModel::Unserialize", input.c_str(), seconds);

	auto reportFailure = [&](bool bStream)
	{
		Warning("Unserialize: Unable to open rararizedo temp file \"%s\"\n", output.c_str());
		Warning("Unserialize: \"%s\" was not converted\n", shownName);
		if (bStream)
			Warning("---- rararizedo cmdline ----\n%s\n", commandLine.c_str());
		Warning("---- rararizedo output ----\n");
		// "%s" would stop at a zero byte in the output, so the text is taken only up to the first
		// one.
		const size_t end = std::min(captured.size(), std::strlen(captured.c_str()));
		for (size_t at = 0; at < end; at += 1023)
			Warning("%s", captured.substr(at, std::min<size_t>(1023, end - at)).c_str());
		Warning("---------------------------\n");
	};

	// The kind of buffer that came in decides how the output is read: loaded whole into memory for
	// a text buffer, streamed from disk otherwise. Both are read as "binary", the encoding asked
	// for with -oe.
	if (buf.IsText())
	{
		CUtlBuffer converted;
		if (!ReadFileStart(output, converted, 0))
		{
			reportFailure(false);
			return false;
		}
		return UnserializeBuffer(converted, "binary", convertFormat, fileName, idConflict, phRoot, flags, true);
	}
	CUtlStreamBuffer stream(output.c_str(), nullptr, CUtlBuffer::READ_ONLY);
	if (!stream.IsValid())
	{
		reportFailure(true);
		return false;
	}
	return UnserializeBuffer(stream, "binary", convertFormat, fileName, idConflict, phRoot, flags, true);
}

// Works in two steps: the updater for a legacy name runs first, after which the elements count as
// format "dmx", and then that format's updater runs. A missing updater means there is nothing to
// do and is no failure, while an updater that returns false ends the update.
bool CDmxFileIO::UpdateUnserializedElements(const char* formatName, int formatVersion, DmFileHandle_t,
	DmIdConflictMode_t, CDmElement** ppRoot)
{
	if (IsLegacyFormat(formatName))
	{
		if (IDmLegacyUpdater* pLegacy = FindLegacyUpdater(formatName))
			if (!pLegacy->Update(ppRoot))
				return false;
		formatName = "dmx";
	}
	IDmFormatUpdater* pUpdater = FindFormatUpdater(formatName);
	if (!pUpdater)
		return true;
	return pUpdater->Update(ppRoot, formatVersion);
}

// Files

bool CDmxFileIO::SaveToFile(const char* fileName, const char* pathId, const char* encoding, const char* format,
	CDmElement* pRoot, int formatVersion, int encodingVersion, const char* headerEncoding)
{
	std::string target;
	{
		// Only the folder is resolved, as the file itself may not exist yet. "models/a.dmx" gives
		// folder "models", "a.dmx" gives "." and "/a.dmx" gives "/".
		const std::string name = ForwardSlashes(fileName);
		const size_t slash = name.rfind('/');
		std::string folder = slash == std::string::npos ? std::string(".") : name.substr(0, slash);
		if (folder.empty())
			folder = "/";
		std::string fullFolder;
		if (!GenerateDmxFullPath(folder.c_str(), pathId, fullFolder))
		{
			Warning("CDataModel: Unable to generate full path for file %s\n", fileName ? fileName : "");
			return false;
		}
		// If "." resolves against /work, cleaning "/work/." leaves "/work/". The separator is
		// dropped here and added once below, giving "/work/a.dmx". The root keeps its only slash.
		if (fullFolder.size() > 1 && fullFolder.back() == '/')
			fullFolder.pop_back();
		target = fullFolder + (fullFolder == "/" ? "" : "/") + name.substr(slash == std::string::npos ? 0 : slash + 1);
	}
	// Has to be asked for explicitly: a rename needs write permission on the folder, not on the
	// file it replaces, so it could overwrite a read-only file.
	if (FileExistsPlain(target) && ::access(target.c_str(), W_OK) != 0)
	{
		Warning("CDataModel: Unable to overwrite readonly file %s\n", target.c_str());
		return false;
	}
	if (!encoding)
		encoding = GetDefaultEncoding(format);
	// A null root becomes an invalid handle, which Serialize is left to refuse with its warning.
	const DmElementHandle_t hRoot = pRoot ? pRoot->GetHandle() : DMELEMENT_HANDLE_INVALID;

	// A file is written beside the target and renamed over it, so a failed save never leaves a cut-off file in its
	// place; a link or device is written straight through.
	CFileReplacer replacer(target.c_str());
	if (!replacer.IsValid())
	{
		Warning("CDataModel: Failed to open file \"%s\"\n", target.c_str());
		return false;
	}
	const std::string temp = replacer.WritePath();
	bool ok = false;
	if (encoding && IsEncodingBinary(encoding))
	{
		// The inner block destroys the stream before the temporary file is examined and committed.
		bool serialized = false;
		{
			CUtlStreamBuffer stream(temp.c_str(), nullptr, 0);
			if (stream.GetError() & CUtlBuffer::FILE_OPEN_ERROR)
			{
				Warning("CDataModel: Failed to open file \"%s\"\n", target.c_str());
				return false;
			}
			serialized = Serialize(stream, encoding, format, hRoot, formatVersion, encodingVersion, headerEncoding);
			const bool writeOk = !(stream.GetError() & CUtlBuffer::FILE_WRITE_ERROR);
			stream.Close();
			serialized = serialized && writeOk;
		}
		if (serialized && FileExistsPlain(temp))
			ok = true;
		else if (serialized)
			Warning("CDataModel: Failed to open file \"%s\"\n", target.c_str());
	}
	else
	{
		// Text is built in memory first, so the file is opened only after the whole graph has been
		// serialized.
		CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
		if (Serialize(text, encoding, format, hRoot, formatVersion, encodingVersion, headerEncoding))
		{
			FILE* fp = std::fopen(temp.c_str(), "wb");
			bool written = fp != nullptr;
			if (fp)
			{
				const size_t size = static_cast<size_t>(text.TellMaxPut());
				written = size == 0 || std::fwrite(text.Base(), 1, size, fp) == size;
				written = (std::fclose(fp) == 0) && written;
			}
			if (written)
				ok = true;
			else
				Warning("CDataModel: Failed to open file \"%s\"\n", target.c_str());
		}
	}
	// Reached with ok set only after the writer has closed the file, so a complete file takes the
	// target's place.
	if (ok && !replacer.Commit())
	{
		Warning("CDataModel: Failed to open file \"%s\"\n", target.c_str());
		ok = false;
	}
	if (!ok)
		return false;
	// Saving updates a record that the table already has for this path but does not add one.
	const DmFileHandle_t file = g_pDataModel->FindFileId(target.c_str());
	if (file != DMFILEID_INVALID)
		g_pDataModel->SetFileTime(file, Plat_GetTime());
	return true;
}

// Returns the file's id, or DMFILEID_INVALID with a null root on failure. A caller's pHeader is
// filled in as soon as the header is read, even if the body then fails.
DmFileHandle_t CDmxFileIO::RestoreFromFile(const char* fileName, const char* pathId, const char* encodingHint,
	CDmElement** ppRoot, DmIdConflictMode_t idConflict, DmxHeader_t* pHeader, int flags)
{
	if (ppRoot)
		*ppRoot = nullptr;
	std::string full;
	if (!GenerateDmxFullPath(fileName, pathId, full))
	{
		Warning("CDataModel: Unable to generate full path for file %s\n", fileName ? fileName : "");
		return DMFILEID_INVALID;
	}
	// Only the start is read here, to choose how to open the file. The body is opened again below,
	// and UnserializeBuffer parses the header a second time.
	CUtlBuffer start;
	if (!ReadFileStart(full, start, DMX_MAX_HEADER_LENGTH))
	{
		Warning("CDataModel: Failed to open file %s\n", full.c_str());
		return DMFILEID_INVALID;
	}
	DmxHeader_t local;
	DmxHeader_t& header = pHeader ? *pHeader : local;
	// Clears what a caller's header may still hold from an earlier use.
	header = DmxHeader_t();
	if (!ReadHeader(start, &header))
	{
		const IDmSerializer* pHint = encodingHint ? FindSerializer(encodingHint) : nullptr;
		// The hint counts only for a file without a header, and only for an encoding that stores
		// no version; any other encoding must have its header. The empty format name is filled in
		// later by UnserializeBuffer.
		if (pHint && !pHint->StoresVersionInFile())
		{
			std::snprintf(header.encodingName, sizeof(header.encodingName), "%s", encodingHint);
			header.formatName[0] = 0;
		}
		else if (encodingHint)
		{
			Warning("CDataModel: Invalid DMX encoding hint '%s' for file %s\n", encodingHint, full.c_str());
			return DMFILEID_INVALID;
		}
		else
		{
			Warning("CDataModel: Unable to determine DMX encoding for file %s\n", full.c_str());
			return DMFILEID_INVALID;
		}
	}
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	bool ok = false;
	// There are three ways to open the body: as one block for keyvalues2 encodings, as a stream
	// for binary ones, and as a growing text buffer for the rest. An empty block falls through to
	// the later two.
	const CWholeFile whole(ReadsWholeFile(header.encodingName) ? full : std::string());
	if (whole.Data())
	{
		// whole is declared outside this branch, so its bytes stay valid until Unserialize has
		// returned.
		CUtlBuffer bytes(whole.Data(), whole.Size(), CUtlBuffer::READ_ONLY | CUtlBuffer::TEXT_BUFFER);
		ok = Unserialize(bytes, header.encodingName, header.formatName, encodingHint, full.c_str(), idConflict,
			&hRoot, flags);
	}
	else if (IsEncodingBinary(header.encodingName))
	{
		CUtlStreamBuffer stream(full.c_str(), nullptr, CUtlBuffer::READ_ONLY);
		if (stream.GetError() & CUtlBuffer::FILE_OPEN_ERROR)
		{
			Warning("CDataModel: Failed to open file '%s'\n", full.c_str());
			return DMFILEID_INVALID;
		}
		ok = Unserialize(stream, header.encodingName, header.formatName, encodingHint, full.c_str(), idConflict,
			&hRoot, flags);
	}
	else
	{
		CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
		// Sized once for the whole file: grown chunk by chunk, the buffer would be copied over and over.
		struct stat st;
		// The bound keeps the size within int. If stat fails, the buffer merely starts without
		// reserved space.
		if (::stat(full.c_str(), &st) == 0 && st.st_size > 0 && st.st_size < 0x7FFFFFF0)
			text.EnsureCapacity(static_cast<int>(st.st_size));
		if (!ReadFileStart(full, text, 0))
		{
			Warning("CDataModel: Failed to open file '%s'\n", full.c_str());
			return DMFILEID_INVALID;
		}
		ok = Unserialize(text, header.encodingName, header.formatName, encodingHint, full.c_str(), idConflict,
			&hRoot, flags);
	}
	if (!ok)
		return DMFILEID_INVALID;
	if (ppRoot)
		*ppRoot = g_pDataModel->GetElement(hRoot);
	// The lookup uses the same full path that was given to Unserialize, under which the read made
	// or found the record.
	const DmFileHandle_t file = g_pDataModel->FindFileId(full.c_str());
	if (file != DMFILEID_INVALID)
	{
		struct stat st;
		if (::stat(full.c_str(), &st) == 0)
			g_pDataModel->SetFileTime(file, static_cast<uint32>(st.st_mtime));
	}
	return file;
}

// Reads no more than the header and applies the version test of UnserializeBuffer. False therefore
// covers unreadable files, files without a header and files that are too new, as well as old ones.
bool CDmxFileIO::IsFileFormatCurrent(const char* fileName, const char* pathId)
{
	std::string full;
	if (!GenerateDmxFullPath(fileName, pathId, full))
	{
		Warning("CDataModel: Unable to generate full path for file %s\n", fileName ? fileName : "");
		return false;
	}
	CUtlBuffer start;
	if (!ReadFileStart(full, start, DMX_MAX_HEADER_LENGTH))
	{
		Warning("CDataModel: Failed to open file %s\n", full.c_str());
		return false;
	}
	DmxHeader_t header;
	if (!ReadHeader(start, &header))
		return false;
	const IDmFormatUpdater* pUpdater = FindFormatUpdater(header.formatName);
	const int current = pUpdater ? pUpdater->GetCurrentVersion() : -1;
	if (current < header.nFormatVersion)
	{
		Warning("Unserialize: File format newer than executable's!\n");
		return false;
	}
	// As in UnserializeBuffer, the legacy test keeps a header version of -1 from matching the -1
	// of a format without an updater.
	return !IsLegacyFormat(header.formatName) && header.nFormatVersion == current;
}
