#include <quarn1importlib/displaypath.h>

#include <plinth0/pathcase.h>
#include <plinth0/strtools_path.h>
#include <quarn1importlib/pathmapping.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unordered_map>
#include <unordered_set>

namespace
{
bool Earlier(const timespec& a, const timespec& b)
{
	return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

std::string LowerAscii(std::string text)
{
	for (char& c : text)
		if (c >= 'A' && c <= 'Z')
			c = char(c - 'A' + 'a');
	return text;
}

// One folder as shown: its path in stored case, the names found in it and, once listed, the names of its entries.
// Listings and progress lines name thousands of files of a few folders, so a folder is resolved once and listed at
// most once while unchanged, and a file costs a lookup, never a walk of the file system.
struct ShownFolder_t
{
	std::string m_Resolved; // stored case as far as it exists, '/' separators, no trailing one ("" for the root)
	bool m_bExists = false;
	bool m_bListed = false;
	int m_nProbes = 0; // names found as spelt before any listing
	static constexpr int kProbesBeforeListing = 4;
	// Whether the listing may be trusted to hold every entry: the folder's change time at the listing, when it was
	// older than the listing itself (file times come from the same coarse clock, so any later change shows as a
	// newer time; a change within the listing's own tick could not be told apart).
	bool m_bListingDated = false;
	struct timespec m_ListedAt = {};
	std::unordered_set<std::string> m_Names;
	std::unordered_map<std::string, std::string> m_ByLowerName; // the smallest stored name in byte order

	void List()
	{
		m_Names.clear();
		m_ByLowerName.clear();
		m_bListed = true;
		m_bListingDated = false;
		DIR* dir = opendir(m_Resolved.empty() ? "/" : m_Resolved.c_str());
		if (!dir)
			return;
		struct timespec now = {};
		clock_gettime(CLOCK_REALTIME_COARSE, &now);
		struct stat st;
		if (fstat(dirfd(dir), &st) == 0)
		{
			m_bListingDated = Earlier(st.st_mtim, now);
			m_ListedAt = st.st_mtim;
		}
		while (const dirent* entry = readdir(dir))
		{
			const std::string name(entry->d_name);
			m_Names.insert(name);
			auto [it, inserted] = m_ByLowerName.emplace(LowerAscii(name), name);
			if (!inserted && name < it->second)
				it->second = name;
		}
		closedir(dir);
	}

	// The entry's name as stored; null when the folder holds no such entry. A name spelt as an entry is that entry
	// (where several differ only in case, the exact one is meant); the disk is asked for it, so a folder is only
	// listed when a name is not there as spelt or a few names were asked for: most folders show a name or two, each
	// spelt as stored. Another spelling comes from a listing as it is now, whatever was made since.
	const std::string* Find(const std::string& name)
	{
		if (!m_bListed && m_nProbes >= kProbesBeforeListing)
			List();
		if (auto exact = m_Names.find(name); exact != m_Names.end())
			return &*exact;
		struct stat st;
		if (lstat((m_Resolved + "/" + name).c_str(), &st) == 0)
		{
			++m_nProbes;
			return &*m_Names.insert(name).first;
		}
		// Only a folder changed since its listing is listed again, so a message about a missing file costs one
		// look at the folder.
		if (!m_bListed || !m_bListingDated || stat(m_Resolved.empty() ? "/" : m_Resolved.c_str(), &st) != 0 ||
		    st.st_mtim.tv_sec != m_ListedAt.tv_sec || st.st_mtim.tv_nsec != m_ListedAt.tv_nsec)
			List();
		return FindBlind(name);
	}

private:
	const std::string* FindBlind(const std::string& name) const
	{
		auto blind = m_ByLowerName.find(LowerAscii(name));
		return blind != m_ByLowerName.end() ? &blind->second : nullptr;
	}
};

// The folders shown on this thread, by their given text. A run names a bounded set of folders (the old tree and the
// new one); the cap only keeps a long-lived process from holding listings without end.
class CShownFolders
{
public:
	ShownFolder_t& Get(const std::string& folder)
	{
		if (m_pLast && m_LastKey == folder)
			return *m_pLast;
		auto found = m_Folders.find(folder);
		if (found == m_Folders.end())
		{
			if (m_Folders.size() >= kMaxFolders)
				m_Folders.clear();
			auto shown = std::make_unique<ShownFolder_t>();
			CBufferString resolved;
			shown->m_bExists = Plat_ResolvePathCase(folder.empty() ? "/" : folder.c_str(), resolved);
			shown->m_Resolved = resolved.Get();
			while (!shown->m_Resolved.empty() && shown->m_Resolved.back() == '/')
				shown->m_Resolved.pop_back();
			found = m_Folders.emplace(folder, std::move(shown)).first;
		}
		m_LastKey = folder;
		m_pLast = found->second.get();
		return *m_pLast;
	}

	// A new step starts from the disk as it is now.
	void Clear()
	{
		m_Folders.clear();
		m_LastKey.clear();
		m_pLast = nullptr;
	}

	// Scratch text for the folder part of the path being shown, kept to reuse its storage.
	std::string m_Folder;
	// Set by CDisplayPathScanScope: the listings of a scan, which vouch for the paths it found.
	CFileCaseCache* m_pScanned = nullptr;
	CFileCaseCache::ScanPosition_t m_ScanPosition;

private:
	static constexpr size_t kMaxFolders = 4096;
	std::unordered_map<std::string, std::unique_ptr<ShownFolder_t>> m_Folders;
	std::string m_LastKey;
	ShownFolder_t* m_pLast = nullptr;
};

thread_local CShownFolders t_ShownFolders;

// The length of the control character at text[i], 0 when there is none: C0 controls and DEL, and the C1 controls
// as UTF-8 writes them (0xC2 0x80 to 0xC2 0x9F), which terminals act on just as well.
size_t ControlLength(const char* text, size_t length, size_t i)
{
	const unsigned char c = static_cast<unsigned char>(text[i]);
	if (c < 0x20 || c == 0x7F)
		return 1;
	if (c == 0xC2 && i + 1 < length)
	{
		const unsigned char next = static_cast<unsigned char>(text[i + 1]);
		if (next >= 0x80 && next <= 0x9F)
			return 2;
	}
	return 0;
}

// Replaces the text with its escaped form when it needs one.
void EscapeInPlace(CBufferStringN<260>& text)
{
	const size_t length = size_t(text.Length());
	if (!HasDisplayControlCharacters(text.Get(), length))
		return;
	CBufferStringN<260> escaped;
	AppendDisplayEscaped(escaped, text.Get(), length);
	text.Set(escaped.Get());
}

// path with '/' separators and doubled ones collapsed.
void SetWithSlashes(CBufferStringN<260>& text, const char* path)
{
	text.Set(path);
	text.FixSlashes('/');
	char* write = const_cast<char*>(text.Get());
	const char* read = write;
	char* const start = write;
	for (; *read; ++read)
		if (*read != '/' || write == start || write[-1] != '/')
			*write++ = *read;
	if (write != read)
		text.SetLength(int(write - start));
}
} // namespace

CDisplayPathScanScope::CDisplayPathScanScope(CFileCaseCache& scanned) : m_pPrevious(t_ShownFolders.m_pScanned)
{
	t_ShownFolders.m_pScanned = &scanned;
	t_ShownFolders.Clear();
	t_ShownFolders.m_ScanPosition = CFileCaseCache::ScanPosition_t();
}

CFileCaseCache* CDisplayPathScanScope::Current() { return t_ShownFolders.m_pScanned; }

CDisplayPathScanScope::~CDisplayPathScanScope()
{
	t_ShownFolders.m_pScanned = m_pPrevious;
	t_ShownFolders.m_ScanPosition = CFileCaseCache::ScanPosition_t();
}

bool HasDisplayControlCharacters(const char* text, size_t length)
{
	for (size_t i = 0; i < length; ++i)
	{
		const unsigned char c = static_cast<unsigned char>(text[i]);
		// Plain text is the whole of almost every name: one comparison per byte decides it.
		if (c >= 0x20 && c != 0x7F && c != 0xC2)
			continue;
		if (ControlLength(text, length, i))
			return true;
	}
	return false;
}

void AppendDisplayEscaped(CBufferString& out, const char* text, size_t length)
{
	size_t plainStart = 0;
	for (size_t i = 0; i < length;)
	{
		const size_t control = ControlLength(text, length, i);
		if (!control)
		{
			++i;
			continue;
		}
		out.Append(text + plainStart, int(i - plainStart));
		for (size_t k = 0; k < control; ++k)
		{
			const unsigned char c = static_cast<unsigned char>(text[i + k]);
			char escape[5];
			if (c == '\t' || c == '\n' || c == '\r')
				snprintf(escape, sizeof(escape), "\\%c", c == '\t' ? 't' : c == '\n' ? 'n' : 'r');
			else
				snprintf(escape, sizeof(escape), "\\x%02x", c);
			out.Append(escape);
		}
		i += control;
		plainStart = i;
	}
	out.Append(text + plainStart, int(length - plainStart));
}

CDisplayText::CDisplayText(const char* text) : m_pText(text ? text : "")
{
	const size_t length = strlen(m_pText);
	if (!HasDisplayControlCharacters(m_pText, length))
		return;
	AppendDisplayEscaped(m_Escaped, m_pText, length);
	m_pText = m_Escaped.Get();
}

CDisplayPath::CDisplayPath(const char* path, StoredSpelling_t)
{
	if (path)
		SetWithSlashes(m_Text, path);
	EscapeInPlace(m_Text);
}

CDisplayPath::CDisplayPath(const char* path)
{
	if (!path)
		return;
	// A relative path names a file below some search path, and a drive-letter path never exists here: only their
	// separators change.
	if (!Z_IsPathSeparator(path[0]))
	{
		m_Text.Set(path);
		m_Text.FixSlashes('/');
		EscapeInPlace(m_Text);
		return;
	}
	CShownFolders& folders = t_ShownFolders;
	// A path the current scan found in a folder spelt as stored is its own stored spelling. Only the scan's own
	// listings are read here: a folder it did not list is resolved below as any other.
	if (folders.m_pScanned && folders.m_pScanned->IsStoredCaseOfScanNear(path, folders.m_ScanPosition))
	{
		SetWithSlashes(m_Text, path);
		EscapeInPlace(m_Text);
		return;
	}
	// The folder part with '/' separators, doubled ones collapsed, no trailing one.
	const char* name = path;
	for (const char* c = path; *c; ++c)
		if (Z_IsPathSeparator(*c))
			name = c + 1;
	std::string& given = folders.m_Folder;
	given.clear();
	for (const char* c = path; c < name; ++c)
	{
		const char ch = Z_IsPathSeparator(*c) ? '/' : *c;
		if (ch != '/' || given.empty() || given.back() != '/')
			given.push_back(ch);
	}
	if (!given.empty() && given.back() == '/')
		given.pop_back();
	ShownFolder_t& folder = folders.Get(given);

	m_Text.Set(folder.m_Resolved.c_str());
	m_Text.Append("/");
	// The name as stored too, wherever it came from: a name given from outside (an archive entry, an argument, the
	// new tree's lower case) may differ from the file's.
	if (name[0] && folder.m_bExists)
	{
		const std::string wanted(name);
		const std::string* stored = folder.Find(wanted);
		m_Text.Append(stored ? stored->c_str() : name);
	}
	else
		m_Text.Append(name);
	EscapeInPlace(m_Text);
}
