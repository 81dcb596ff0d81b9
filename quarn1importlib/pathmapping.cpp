/*
 * Turns old asset paths into new-style names and finds the spelling that files have on disk. A
 * name is joined below a folder, refused if its ".." parts climb out, then normalised by one set
 * of rules; the overloads with a character buffer build the full name first and copy it last.
 * CFileCaseCache answers case questions from folder listings, either handed in by a scan or read
 * from disk on demand. Its lookups share the map of listings and two memos of the last folder,
 * which must be reset whenever a listing is replaced or erased.
 */
#include <quarn1importlib/pathmapping.h>

#include <quarn1importlib/displaypath.h>

#include "customermachine.h"
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/nameremaptable.h>
#include <quarn1importlib/quarn1treeguard.h>

#include <appframework/iapplication.h>
#include <appframework/interfaces.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/pathcase.h>
#include <plinth0/plat_system.h>
#include <plinth0/searchpathutils.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>

#include <cctype>
#include <cstring>
#include <dirent.h>
#include <string>
#include <utility>

// The application's answer wins once one exists; before that the platform is asked. The answer
// decides whether spaces and parentheses survive normalisation and whether file case is looked up
// at all.
bool IsImporterOnCustomerMachine()
{
	if (g_pApplication)
		return g_pApplication->IsRunningOnCustomerMachine();
	return Plat_IsRunningOnCustomerMachine();
}

namespace
{
std::size_t FindCaseBlind(const std::string& text, const char* find, std::size_t from = 0)
{
	// Writing the bound as i + length <= size keeps it right for a text shorter than the pattern,
	// where size - length would wrap. The unsigned char casts are needed because tolower is
	// undefined for negative char values.
	const std::size_t length = std::strlen(find);
	for (std::size_t i = from; i + length <= text.size(); ++i)
	{
		std::size_t j = 0;
		while (j < length && std::tolower(static_cast<unsigned char>(text[i + j])) ==
		                         std::tolower(static_cast<unsigned char>(find[j])))
			++j;
		if (j == length)
			return i;
	}
	return std::string::npos;
}

// Copies a finished name into a caller buffer; a name that does not fit is an error, never a cut path.
bool CopyToBuffer(const CBufferString& name, char* out, int outSize, const char* function)
{
	// Length() leaves out the terminator, so equality is already too long: with outSize 260 a name
	// of 259 characters fits and one of 260 is refused. On refusal the caller's buffer is not
	// written.
	if (!out || outSize <= 0 || name.Length() >= outSize)
	{
		Log_Warning(LOG_QUARN1IMPORT, "%s: path does not fit its %d-character buffer: %s\n", function, outSize,
		            CDisplayPath(name.Get()).Get());
		return false;
	}
	std::memcpy(out, name.Get(), std::size_t(name.Length()) + 1);
	return true;
}

// A relative name whose ".." parts climb above its start would land outside the folder it is joined to.
bool RelativePathStaysInside(const char* relative)
{
	// Z_RemoveDotSlashes edits its text in place, so it gets a copy; only its verdict is used here
	// and the caller's path stays as it was.
	std::string copy(relative);
	return Z_RemoveDotSlashes(copy.data(), '\\');
}
} // namespace

bool JoinPathBelowRoot(const char* root, const char* relative, char sep, CBufferString& out)
{
	if (!root || !relative)
		return false;
	// Separators are unified before the tests, so both see one form. "a/../b" is joined as "b"
	// below the root, while "a/../../b" climbs above its start and is refused.
	std::string rel(relative);
	Z_FixSlashes(rel.data(), sep);
	if (Z_IsAbsolutePath(rel.c_str()) || !Z_RemoveDotSlashes(rel.data(), sep))
	{
		Log_Warning(LOG_QUARN1IMPORT, "Refusing path '%s': it leaves the folder %s\n", CDisplayPath(relative).Get(),
		            CDisplayPath(root).Get());
		return false;
	}
	// The result is built aside and stored last: out keeps its old value on refusal, and root or
	// relative may point into out.
	CBufferString joined(root);
	joined.FixSlashes(sep);
	joined.ExtendPath(rel.c_str(), sep);
	out.Set(joined.Get());
	return true;
}

// Edits path in place, and the steps depend on their order: the extension goes on first so that it
// is cleaned with the rest, and the folder renames come last because their patterns are written
// with single backslashes. The result is true on every path through the code.
bool NormalizeQuarn2FileName(CBufferString& path, const char* extension)
{
	// Asked before anything is changed, because it decides later whether the strict character set
	// applies. That set has no colon, so a drive prefix would be turned into an underscore.
	const bool wasAbsolute = Z_IsAbsolutePath(path.Get());
	if (extension && extension[0])
		path.SetExtension(extension);
	path.ToLowerFast();
	std::string text(path.Get());
	if (!text.empty())
	{
		Z_FixDoubleSlashes(text.data());
		// The call above shortens the characters in place without the string knowing, so the size
		// is brought back to the terminator.
		text.resize(std::strlen(text.c_str()));
	}
	// On a customer machine spaces and parentheses are kept, so "a (1).vmt" stays as it is there
	// and loses those characters to underscores elsewhere. A relative name loses them in either
	// case, through the character set below.
	if (!IsImporterOnCustomerMachine())
	{
		Z_FixupPathSpaceToUnderscore(text.data());
		Z_FixupPathCharToUnderscore(text.data(), '(');
		Z_FixupPathCharToUnderscore(text.data(), ')');
	}
	Z_FixupPathCharToUnderscore(text.data(), '\'');
	Z_FixupPathCharToUnderscore(text.data(), '!');
	path.Set(text.c_str());
	path.FixupPathName('\\');
	text = path.Get();
	// The backslash is the one separator in the set, so FixupPathName has to turn the slashes
	// first or they would be replaced too. "props/a+b.mdl" becomes "props\a_b.mdl". The test goes
	// byte by byte, so a character of two UTF-8 bytes yields two underscores.
	if (!wasAbsolute)
	{
		for (char& c : text)
		{
			const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
			                     c == '-' || c == '.' || c == '\\' || c == '_';
			if (!allowed)
				c = '_';
		}
	}
	// Each pattern asks for a backslash on both sides, so only a whole folder name matches, and a
	// relative name that begins with the folder itself does not. Only the first materialsrc and
	// the first sound folder are renamed.
	std::size_t at = FindCaseBlind(text, "\\materialsrc\\");
	if (at != std::string::npos)
		text.replace(at, std::strlen("\\materialsrc\\"), "\\materials\\");
	at = FindCaseBlind(text, "\\sound\\");
	if (at != std::string::npos)
		text.insert(at + std::strlen("\\sound"), "s");
	// Instance folders are renamed only after a maps folder, and there all of them are. In
	// "\maps\instances\instances\a" the first match is at 5; after the replacement the search goes
	// on at 13, the separator that begins the second match.
	at = FindCaseBlind(text, "\\maps\\");
	if (at != std::string::npos)
	{
		// A replacement ends in the separator that may begin the next match.
		while ((at = FindCaseBlind(text, "\\instances\\", at)) != std::string::npos)
		{
			text.replace(at, std::strlen("\\instances\\"), "\\prefabs\\");
			at += std::strlen("\\prefabs");
		}
	}
	path.Set(text.c_str());
	return true;
}

// Worked through off a customer machine: folder "D:\My Mod\" and relative "sound\a b.wav" join to
// "D:\My Mod\sound\a b.wav". The root is cut to "D:\My Mod", the rest is normalised as "\sound\a
// b.wav" to "\sounds\a_b.wav", and the result is "d:\my mod\sounds\a_b.wav". The space in the
// folder survives, the one in the name does not.
bool MapQuarn2NameBelowFolder(const char* folder, const char* relative, const char* extension, CBufferString& out)
{
	CBufferString joined;
	if (!folder || !JoinPathBelowRoot(folder, relative, '\\', joined))
		return false;
	// The rules name what lies below the folder: applied to the folder's own path too, a space or an apostrophe in
	// it, or a folder the rules rename, would send the new file to another folder, outside the tree. The folder is
	// only lower-cased with the rest, which the case lookup of the disk takes back.
	// The join begins with the folder as given, separators turned, and a run of them at its end kept as one.
	CBufferString root(folder);
	root.FixSlashes('\\');
	while (root.Length() > 0 && root.Get()[root.Length() - 1] == '\\')
		root.Truncate(root.Length() - 1);
	// This points into joined, which must not change until the part below has been copied into
	// name.
	const char* below = joined.Get() + root.Length();
	while (*below == '\\')
		++below;
	// With a separator in front the part below is normalised as the tail of an absolute path: the character set of
	// relative names stays out, and a folder at its start is renamed as one below the folder.
	CBufferString name("\\");
	name.Append(below);
	NormalizeQuarn2FileName(name, extension);
	root.FixupPathName('\\');
	// Trimmed again after the fixup, because name brings its own leading separator and the two are
	// simply appended.
	while (root.Length() > 0 && root.Get()[root.Length() - 1] == '\\')
		root.Truncate(root.Length() - 1);
	root.ToLowerFast();
	root.Append(name.Get());
	out.Set(root.Get());
	return true;
}

// A relative path is only normalised and needs no search path. An absolute one is made relative to
// sourcePathID and rebuilt below the first folder of targetPathID. Every failure returns before
// out is set.
bool GenerateQuarn2Filename(const char* oldPath, const char* sourcePathID, const char* targetPathID,
                            const char* extension, CBufferString& out)
{
	if (!oldPath)
		return false;
	if (!Z_IsAbsolutePath(oldPath))
	{
		if (!RelativePathStaysInside(oldPath))
		{
			Log_Warning(LOG_QUARN1IMPORT, "GenerateQuarn2Filename: refusing '%s': its '..' parts leave its folder\n",
			            CDisplayPath(oldPath).Get());
			return false;
		}
		// The copy is taken before out is touched, so oldPath may be out's own text; the shorter
		// overload relies on this.
		CBufferString name(oldPath);
		NormalizeQuarn2FileName(name, extension);
		out.Set(name.Get());
		return true;
	}
	if (!sourcePathID || !targetPathID)
	{
		Log_Warning(LOG_QUARN1IMPORT, "GenerateQuarn2Filename: requires source and dest paths to convert absolute path "
		                              "for quarn 1 filename!\n");
		return false;
	}
	CBufferString relative;
	if (!g_pFullFileSystem || !g_pFullFileSystem->FullPathToRelativePathEx(oldPath, sourcePathID, relative))
		return false;
	CUtlVector<CUtlString> folders;
	GetSearchPathList(folders, false, targetPathID);
	if (folders.Count() == 0 || folders[0].IsEmpty())
	{
		Log_Warning(LOG_QUARN1IMPORT, "GenerateQuarn2Filename: search path %s has no folder for %s\n", targetPathID,
		            CDisplayPath(oldPath).Get());
		return false;
	}
	return MapQuarn2NameBelowFolder(folders[0].Get(), relative.Get(), extension, out);
}

bool GenerateQuarn2Filename(const char* oldPath, const char* sourcePathID, const char* targetPathID,
                            const char* extension, char* out, int outSize)
{
	CBufferString name;
	if (!GenerateQuarn2Filename(oldPath, sourcePathID, targetPathID, extension, name))
		return false;
	return CopyToBuffer(name, out, outSize, "GenerateQuarn2Filename");
}

// An absolute path is accepted only when oldPath is the very buffer of out, which means the caller
// wants it normalised in place. The test compares pointers, so an equal text held elsewhere is
// refused.
bool GenerateQuarn2Filename(const char* oldPath, const char* extension, CBufferString& out)
{
	if (!oldPath)
		return false;
	if (Z_IsAbsolutePath(oldPath) && oldPath != out.Get())
	{
		Log_Warning(LOG_QUARN1IMPORT, "GenerateQuarn2Filename: requires relative path for quarn 1 filename!\n");
		return false;
	}
	if (Z_IsAbsolutePath(oldPath))
		return NormalizeQuarn2FileName(out, extension);
	// The null path IDs are never needed here, since only a relative path gets this far.
	return GenerateQuarn2Filename(oldPath, nullptr, nullptr, extension, out);
}

bool GenerateQuarn2Filename(const char* oldPath, const char* extension, char* out, int outSize)
{
	if (!oldPath)
		return false;
	if (Z_IsAbsolutePath(oldPath) && oldPath != out)
	{
		Log_Warning(LOG_QUARN1IMPORT, "GenerateQuarn2Filename: requires relative path for quarn 1 filename!\n");
		return false;
	}
	// Even the in-place case works on a separate name: a new extension or a renamed folder can
	// make it longer than the caller's buffer, and CopyToBuffer has to see that before anything is
	// overwritten.
	CBufferString name;
	if (Z_IsAbsolutePath(oldPath))
	{
		name.Set(oldPath);
		NormalizeQuarn2FileName(name, extension);
	}
	else if (!GenerateQuarn2Filename(oldPath, nullptr, nullptr, extension, name))
		return false;
	return CopyToBuffer(name, out, outSize, "GenerateQuarn2Filename");
}

// True means that the name was made. The outcome of creating the folder is not part of the result,
// and in an old tree the step is left out.
bool GenerateDestFileNameAndMakeDir(const char* oldPath, const char* sourcePathID, const char* targetPathID,
                                    const char* extension, CBufferString& out)
{
	if (!oldPath || !Z_IsAbsolutePath(oldPath))
	{
		Log_Warning(LOG_QUARN1IMPORT,
		            "GenerateDestFileNameAndMakeDir: requires absolute path for quarn 1 filename!\n");
		return false;
	}
	CBufferString name;
	if (!GenerateQuarn2Filename(oldPath, sourcePathID, targetPathID, extension, name))
		return false;
	std::string folder(name.Get());
	// Cuts the text in place, so folder still reports its old size; from here on it is to be read
	// through c_str() only.
	Z_StripFilename(folder.data());
	// Not even an empty folder is made in an old tree; the write that follows is refused there by its own guard.
	if (g_pFullFileSystem && !IsPathInQuarn1Tree(folder.c_str()))
		g_pFullFileSystem->CreateDirHierarchy(folder.c_str(), nullptr);
	out.Set(name.Get());
	return true;
}

bool GenerateDestFileNameAndMakeDir(const char* oldPath, const char* sourcePathID, const char* targetPathID,
                                    const char* extension, char* out, int outSize)
{
	// The folder is made before the fit is checked, so a false for a short buffer can leave a new
	// folder behind.
	CBufferString name;
	if (!GenerateDestFileNameAndMakeDir(oldPath, sourcePathID, targetPathID, extension, name))
		return false;
	return CopyToBuffer(name, out, outSize, "GenerateDestFileNameAndMakeDir");
}

bool Z_DetermineCorrectFileCase(const char* path, CBufferString& out)
{
	if (!path)
		return false;
	// On a customer machine the path is passed through as given without a look at the disk, so
	// true does not mean there that the file exists.
	if (IsImporterOnCustomerMachine())
	{
		out.Set(path);
		return true;
	}
	CBufferString resolved;
	if (!Plat_ResolvePathCase(path, resolved))
		return false;
	out.Set(resolved.Get());
	return true;
}

// The separators are unified but the case is kept: "a\b" and "a/b" share one listing, "A/b" has
// its own.
std::string CFileCaseCache::FolderKey(const char* folder, size_t length)
{
	std::string key(folder, length);
	Z_FixSlashes(key.data(), '/');
	return key;
}

namespace
{
uint32 HashName(const char* name)
{
	uint32 hash = 2166136261u; // FNV-1a
	for (; *name; ++name)
		hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
	return hash;
}
} // namespace

// Builds an open-addressing table for exact names. Its size is a power of two, so a mask replaces
// the division, and at least twice the number of names, so probing always meets an empty slot: 8
// names take 16 slots, 9 names take 32.
void CFileCaseCache::IndexNames(const Folder_t& folder)
{
	folder.m_bIndexed = true;
	size_t size = 16;
	while (size < folder.m_Offsets.size() * 2)
		size *= 2;
	folder.m_Slots.assign(size, 0);
	const char* names = folder.m_Names.data();
	for (uint32 offset : folder.m_Offsets)
	{
		size_t slot = HashName(names + offset) & (size - 1);
		while (folder.m_Slots[slot] != 0)
			slot = (slot + 1) & (size - 1);
		// Zero marks an empty slot and offset 0 is a real name, so the offset is stored plus one;
		// FindName takes the one off again.
		folder.m_Slots[slot] = offset + 1;
	}
}

// Trailing separators are dropped so that "maps/" and "maps" give one key. An empty key means
// there is nothing to store, as for null, an empty text or a path of separators alone.
std::string CFileCaseCache::ScanKey(const char* folder)
{
	if (!folder)
		return std::string();
	size_t length = std::strlen(folder);
	while (length > 0 && (folder[length - 1] == '/' || folder[length - 1] == '\\'))
		--length;
	return length > 0 ? FolderKey(folder, length) : std::string();
}

// Does the disk lookup of a scan without changing the cache, so it can be done apart from the
// store, which then takes the result through AddScannedFolder.
CFileCaseCache::ScannedFolderCase_t CFileCaseCache::ResolveScannedFolder(const char* folder)
{
	ScannedFolderCase_t folderCase;
	folderCase.m_Key = ScanKey(folder);
	if (folderCase.m_Key.empty())
		return folderCase;
	CBufferString resolved;
	folderCase.m_bExists = Plat_ResolvePathCase(folderCase.m_Key.c_str(), resolved);
	folderCase.m_Resolved = resolved.Get();
	return folderCase;
}

bool CFileCaseCache::StoreScan(const std::string& key, Folder_t&& scan)
{
	ScannedFolderCase_t folderCase;
	folderCase.m_Key = key;
	CBufferString resolved;
	folderCase.m_bExists = Plat_ResolvePathCase(key.c_str(), resolved);
	folderCase.m_Resolved = resolved.Get();
	return StoreResolvedScan(std::move(folderCase), std::move(scan));
}

// False has two meanings: the folder does not exist and nothing was stored, or it was stored but
// its key is not spelt as on disk. In the second case the listing still serves ResolvePathCase,
// but not the stored-case checks.
bool CFileCaseCache::StoreResolvedScan(ScannedFolderCase_t&& folderCase, Folder_t&& scan)
{
	// A reference into folderCase: m_Resolved is moved out below, m_Key must not be.
	const std::string& key = folderCase.m_Key;
	scan.m_bExists = folderCase.m_bExists;
	scan.m_Resolved = std::move(folderCase.m_Resolved);
	scan.m_bStoredCase = scan.m_bExists && scan.m_Resolved == key;
	scan.m_bFromScan = true;
	if (!scan.m_bExists)
		return false;
	const bool storedCase = scan.m_bStoredCase;
	// A folder listed before is replaced, and the memos may point at it.
	m_pLastFolder = nullptr;
	m_Position = ScanPosition_t();
	m_Folders[key] = std::move(scan);
	return storedCase;
}

// A scan is fed as Begin, any number of AddScannedName, then End. Beginning again drops names not
// yet stored, and with an empty key the later calls store nothing.
void CFileCaseCache::BeginScannedFolder(const char* folder)
{
	m_Scan = Folder_t();
	m_ScanKey = ScanKey(folder);
}

void CFileCaseCache::AddScannedName(const char* name)
{
	if (m_ScanKey.empty() || !name)
		return;
	// Names lie end to end with their terminators and the offset is where each begins: after
	// "a.vmt" at 0 the next name starts at 6. The offset must be taken before the append.
	m_Scan.m_Offsets.push_back(uint32(m_Scan.m_Names.size()));
	m_Scan.m_Names.append(name, std::strlen(name) + 1);
}

void CFileCaseCache::EndScannedFolder()
{
	if (!m_ScanKey.empty())
		StoreScan(m_ScanKey, std::move(m_Scan));
	m_Scan = Folder_t();
	m_ScanKey.clear();
}

// The caller's names must have the layout AddScannedName builds: zero-terminated, with one offset
// for the start of each.
bool CFileCaseCache::AddScannedFolder(const char* folder, std::string&& names, std::vector<uint32>&& offsets)
{
	const std::string key = ScanKey(folder);
	if (key.empty())
		return false;
	Folder_t scan;
	scan.m_Names = std::move(names);
	scan.m_Offsets = std::move(offsets);
	return StoreScan(key, std::move(scan));
}

bool CFileCaseCache::AddScannedFolder(ScannedFolderCase_t&& folderCase, std::string&& names,
                                      std::vector<uint32>&& offsets)
{
	if (folderCase.m_Key.empty())
		return false;
	Folder_t scan;
	scan.m_Names = std::move(names);
	scan.m_Offsets = std::move(offsets);
	return StoreResolvedScan(std::move(folderCase), std::move(scan));
}

const CFileCaseCache::Folder_t& CFileCaseCache::ListFolder(const std::string& folder)
{
	auto found = m_Folders.find(folder);
	if (found != m_Folders.end())
		return found->second;
	// The entry is made before the disk is asked, so a missing or unreadable folder is remembered
	// too and not tried again on each lookup.
	Folder_t& listed = m_Folders[folder];
	CBufferString resolved;
	listed.m_bExists = Plat_ResolvePathCase(folder.c_str(), resolved);
	listed.m_Resolved = resolved.Get();
	DIR* dir = listed.m_bExists ? ::opendir(listed.m_Resolved.c_str()) : nullptr;
	if (!dir)
	{
		listed.m_bExists = false;
		return listed;
	}
	while (const dirent* entry = ::readdir(dir))
	{
		listed.m_Offsets.push_back(uint32(listed.m_Names.size()));
		listed.m_Names.append(entry->d_name, std::strlen(entry->d_name) + 1);
	}
	::closedir(dir);
	return listed;
}

// The returned pointer lies inside the listing's own text and is good only until that listing is
// replaced or erased. With "Foo.vmt" and "foo.vmt" listed, "foo.vmt" finds itself, and "FOO.VMT"
// gets "Foo.vmt" because 'F' sorts before 'f'.
const char* CFileCaseCache::FindName(const Folder_t& folder, const char* name)
{
	const char* names = folder.m_Names.data();
	if (!folder.m_bIndexed)
		IndexNames(folder);
	if (!folder.m_Slots.empty())
	{
		const size_t mask = folder.m_Slots.size() - 1;
		for (size_t slot = HashName(name) & mask; folder.m_Slots[slot] != 0; slot = (slot + 1) & mask)
		{
			const char* listed = names + folder.m_Slots[slot] - 1;
			if (std::strcmp(listed, name) == 0)
				return listed;
		}
	}
	// Not listed as spelt: of the names equal but for case, the smallest in byte order.
	const char* best = nullptr;
	for (uint32 offset : folder.m_Offsets)
	{
		const char* listed = names + offset;
		if (Z_stricmp_fast(listed, name) == 0 && (!best || std::strcmp(listed, best) < 0))
			best = listed;
	}
	return best;
}

bool CFileCaseCache::DetermineCorrectFileCase(const char* path, CBufferString& out)
{
	if (!path)
		return false;
	// A negative value means not asked yet. The answer is kept for the life of the cache, so later
	// lookups skip the question.
	if (m_nCustomerMachine < 0)
		m_nCustomerMachine = IsImporterOnCustomerMachine() ? 1 : 0;
	if (m_nCustomerMachine)
		return Z_DetermineCorrectFileCase(path, out);
	return ResolvePathCase(path, out);
}

namespace
{
// The folder part and the name of a plain "folder/name" path, the shape a listing answers; false for anything else
// (no folder, doubled separators, dot names). From the end: the name is short, the folder part long.
bool SplitPlainPath(const char* path, std::size_t& folderLength, const char*& name)
{
	if (!path)
		return false;
	const std::size_t length = std::strlen(path);
	std::size_t nameStart = length;
	while (nameStart > 0 && path[nameStart - 1] != '/' && path[nameStart - 1] != '\\')
		--nameStart;
	// At least one folder character must stand before the separator: "/a" is refused, "d/a" gives
	// folder length 1. The first test also keeps the index nameStart - 2 from running below zero.
	if (nameStart < 2 || nameStart == length || path[nameStart - 2] == '/' || path[nameStart - 2] == '\\')
		return false;
	name = path + nameStart;
	if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
		return false;
	folderLength = nameStart - 1;
	return true;
}
} // namespace

// Compares the raw folder text first, so a run of paths in one folder builds no key and searches
// no map.
const CFileCaseCache::Folder_t* CFileCaseCache::FolderOf(const char* path, std::size_t folderLength)
{
	if (m_pLastFolder && m_LastFolderText.size() == folderLength &&
	    std::memcmp(m_LastFolderText.data(), path, folderLength) == 0)
		return m_pLastFolder;
	// This may add an entry while m_Position still points at another one, so m_Folders has to be a
	// container whose entries stay in place when others are added.
	const Folder_t* folder = &ListFolder(FolderKey(path, folderLength));
	m_LastFolderText.assign(path, folderLength);
	m_pLastFolder = folder;
	return folder;
}

// True is a firm answer from a scan; false only means that no scan confirms this spelling, not
// that the file is missing. The cheap search near the last hit is tried first.
bool CFileCaseCache::IsStoredCaseOfScan(const char* path)
{
	if (IsStoredCaseOfScanNear(path, m_Position))
		return true;
	// A listing in another order than a find's: the name is looked up whole.
	std::size_t folderLength = 0;
	const char* name = nullptr;
	if (!SplitPlainPath(path, folderLength, name))
		return false;
	const Folder_t* folder = FolderOf(path, folderLength);
	if (!folder->m_bFromScan || !folder->m_bStoredCase)
		return false;
	const char* stored = FindName(*folder, name);
	return stored && std::strcmp(stored, name) == 0;
}

// Leaves the cache unchanged and keeps its progress in position, so each caller can walk with its
// own. A position holds a bare pointer to a listing and must be started afresh once that listing
// is replaced or erased.
bool CFileCaseCache::IsStoredCaseOfScanNear(const char* path, ScanPosition_t& position) const
{
	std::size_t folderLength = 0;
	const char* name = nullptr;
	if (!SplitPlainPath(path, folderLength, name))
		return false;
	// SplitPlainPath never gives an empty folder part, so a fresh position with its empty text
	// always takes this branch. A folder without a listing is remembered as null.
	if (position.m_FolderText.size() != folderLength ||
	    std::memcmp(position.m_FolderText.data(), path, folderLength) != 0)
	{
		position.m_FolderText.assign(path, folderLength);
		auto found = m_Folders.find(FolderKey(path, folderLength));
		position.m_pFolder = found != m_Folders.end() ? &found->second : nullptr;
		position.m_nEntry = 0;
	}
	const Folder_t* folder = static_cast<const Folder_t*>(position.m_pFolder);
	if (!folder || !folder->m_bFromScan || !folder->m_bStoredCase)
		return false;
	const char* names = folder->m_Names.data();
	const std::size_t count = folder->m_Offsets.size();
	const std::size_t last = position.m_nEntry;
	// Paths asked in roughly listing order hit close to the last one, so up to four entries on
	// each side are tried before the search.
	for (std::size_t step = 0; step <= 4; ++step)
	{
		// Step 0 has one entry to look at, the others one on each side.
		for (const std::size_t i : {last + step, step == 0 ? count : last - step})
		{
			// The bound also catches the left side running below zero: with last 2 and step 3 the
			// unsigned difference wraps to a huge number and is skipped.
			if (i < count && std::strcmp(names + folder->m_Offsets[i], name) == 0)
			{
				position.m_nEntry = i;
				return true;
			}
		}
	}
	// Far from the position: a listing from a find is ordered by lower-cased name, so a binary search finds the
	// name when it is there. A listing in another order may hide it, which only sends the caller to the full lookup.
	std::size_t low = 0;
	std::size_t high = count;
	while (low < high)
	{
		const std::size_t middle = low + (high - low) / 2;
		const char* listed = names + folder->m_Offsets[middle];
		int order = 0;
		for (std::size_t c = 0;; ++c)
		{
			const unsigned char a = static_cast<unsigned char>(Z_ToLowerAscii(listed[c]));
			const unsigned char b = static_cast<unsigned char>(Z_ToLowerAscii(name[c]));
			if (a != b || a == 0)
			{
				order = int(a) - int(b);
				break;
			}
		}
		if (order == 0)
		{
			// A neighbour may differ only in case and be the exact name, so false is not final
			// here; IsStoredCaseOfScan goes on to the hashed lookup.
			if (std::strcmp(listed, name) != 0)
				return false;
			position.m_nEntry = middle;
			return true;
		}
		if (order < 0)
			low = middle + 1;
		else
			high = middle;
	}
	return false;
}

bool CFileCaseCache::ResolvePathCase(const char* path, CBufferString& out)
{
	if (!path)
		return false;
	const char* lastSeparator = nullptr;
	for (const char* c = path; *c; ++c)
	{
		if (*c == '/' || *c == '\\')
			lastSeparator = c;
	}
	const char* name = lastSeparator ? lastSeparator + 1 : nullptr;
	// Only a plain "folder/name" is looked up in a listing; anything else takes the single lookup, whose rules for
	// doubled separators and dot names it keeps.
	const bool plain = name && *name && lastSeparator != path && lastSeparator[-1] != '/' && lastSeparator[-1] != '\\' &&
	                   std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
	if (!plain)
	{
		CBufferString resolved;
		if (!Plat_ResolvePathCase(path, resolved))
			return false;
		out.Set(resolved.Get());
		return true;
	}

	const std::size_t folderLength = std::size_t(lastSeparator - path);
	const Folder_t* folder = FolderOf(path, folderLength);
	if (!folder->m_bExists)
		return false;
	const char* stored = FindName(*folder, name);
	// A fresh listing is not marked as a scan, so this happens at most once for each scan handed
	// in.
	if (folder->m_bFromScan && (!stored || std::strcmp(stored, name) != 0))
	{
		// Only an exact name of a scan is taken on trust; anything else is answered by the disk.
		const std::string key = FolderKey(path, folderLength);
		// Erasing frees the text stored points into, so the name is looked up again below. The key
		// comes from path, not from the listing. m_LastFolderText already holds this folder, so
		// only the pointer beside it is renewed.
		m_Folders.erase(key);
		m_Position = ScanPosition_t();
		folder = &ListFolder(key);
		m_pLastFolder = folder;
		if (!folder->m_bExists)
			return false;
		stored = FindName(*folder, name);
	}
	if (!stored)
		return false;
	out.Set(folder->m_Resolved.c_str());
	// A resolved folder that already ends in a separator, such as "/", must not get a second one.
	if (!folder->m_Resolved.empty() && folder->m_Resolved.back() != '/')
		out.Append("/");
	out.Append(stored);
	return true;
}

// Records a rename only if the bare file name changed, ignoring case, folder and extension. "a
// b.tga" turned into "a_b.vmat" is recorded; "a.tga" turned into "a.vmat" in another folder is
// not. The entry itself holds both relative paths whole.
void StoreFileRemapping(const char* newFullPath, const char* oldFullPath)
{
	if (!g_pFullFileSystem || !newFullPath || !oldFullPath)
		return;
	CBufferString newRelative;
	// The search paths are tried in this order and the first that contains the file sets the
	// relative name.
	if (!g_pFullFileSystem->FullPathToRelativePathEx(newFullPath, "EXPORT_CONTENT", newRelative) &&
	    !g_pFullFileSystem->FullPathToRelativePathEx(newFullPath, "EXPORT_GAME", newRelative) &&
	    !g_pFullFileSystem->FullPathToRelativePathEx(newFullPath, "GAME", newRelative))
	{
		Log_Warning(LOG_QUARN1IMPORT, "StoreFileRemapping: Unable to calc relative path for file %s\n",
		            CDisplayPath(newFullPath).Get());
		return;
	}
	CBufferString oldRelative;
	if (!g_pFullFileSystem->FullPathToRelativePathEx(oldFullPath, "IMPORT_GAME", oldRelative) &&
	    !g_pFullFileSystem->FullPathToRelativePathEx(oldFullPath, "IMPORT_CONTENT", oldRelative))
	{
		Log_Warning(LOG_QUARN1IMPORT, "StoreFileRemapping: Unable to calc relative path for file %s\n",
		            CDisplayPath(oldFullPath).Get());
		return;
	}
	CUtlString newName(Z_UnqualifiedFileName(newRelative.Get()));
	CUtlString oldName(Z_UnqualifiedFileName(oldRelative.Get()));
	newName = newName.StripExtension();
	oldName = oldName.StripExtension();
	if (Z_stricmp_fast(newName.Get(), oldName.Get()) != 0)
		AddRemapEntry("qrn2filenamechange", newRelative.Get(), oldRelative.Get(), false);
}
