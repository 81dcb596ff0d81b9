#include "filelist.h"

#include "importerlogging.h"

#include <plinth0/filesystem.h>
#include <plinth0/parallelfor.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/pathmapping.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
bool NeedsSeparator(const char* folder, size_t folderLength)
{
	return folderLength > 0 && folder[folderLength - 1] != '\\' && folder[folderLength - 1] != '/';
}

// Joins folder and name with one backslash into out; false, with out untouched, when the result does not fit.
bool ComposeQuiet(const char* folder, const char* name, char* out, size_t outSize)
{
	const size_t folderLength = strlen(folder);
	const bool needsSeparator = NeedsSeparator(folder, folderLength);
	const size_t nameLength = strlen(name);
	if (folderLength + (needsSeparator ? 1 : 0) + nameLength + 1 > outSize)
		return false;
	memcpy(out, folder, folderLength);
	size_t at = folderLength;
	if (needsSeparator)
		out[at++] = '\\';
	memcpy(out + at, name, nameLength + 1);
	return true;
}

// The same into a 260-character buffer, with a result that does not fit reported rather than cut, since a cut path
// would name a different file; the path that did not fit goes to tooLong (when given) for the run's failed files.
bool ComposeBounded(const char* folder, const char* name, char* out, size_t outSize, CUtlVector<CUtlString>* tooLong)
{
	if (ComposeQuiet(folder, name, out, outSize))
		return true;
	std::string path(folder);
	if (NeedsSeparator(folder, path.size()))
		path += '\\';
	path += name;
	Log_Error(LOG_QUARN1IMPORT, "BuildFileList: path too long (over %d characters): %s\n", int(outSize) - 1,
	          CDisplayPath(path.c_str()).Get());
	if (tooLong)
		tooLong->AddToTail(CUtlString(path.c_str()));
	return false;
}

// Backslashes, no "./" parts, no doubled separators.
void NormalizeListPath(char* path)
{
	Z_FixSlashes(path, '\\');
	char* read = path;
	char* write = path;
	while (*read)
	{
		const bool atComponentStart = (read == path) || read[-1] == '\\';
		if (atComponentStart && read[0] == '.' && read[1] == '\\')
		{
			read += 2;
			continue;
		}
		*write++ = *read++;
	}
	*write = '\0';
	Z_FixDoubleSlashes(path);
}

// Every entry of one enumeration, in the file system's order.
struct FolderListing_t
{
	bool m_bListed = false; // the search string fit and the folder was enumerated
	std::string m_Names;    // each name followed by its terminator
	std::vector<uint32> m_Offsets;
	std::vector<uint8> m_IsDirectory;
	// Per entry, what it gives the list: nothing, the prepared path, or a path to compose on the walk (one that
	// needs its message if it does not fit).
	enum : uint8
	{
		ENTRY_NONE,
		ENTRY_READY,
		ENTRY_COMPOSE
	};
	std::vector<uint8> m_Kind;
	std::vector<CUtlString> m_Paths;
};

size_t NameLength(const FolderListing_t& listing, size_t e)
{
	const size_t end = e + 1 < listing.m_Offsets.size() ? listing.m_Offsets[e + 1] : listing.m_Names.size();
	return end - listing.m_Offsets[e] - 1;
}

// A folder's part of every path listed in it: composed with one separator and normalised once (normalising works
// per component, so a plain name after it needs nothing more). Empty when the composed folder alone is too long;
// the limit stays on the path as composed.
struct ListPrefix_t
{
	char m_Text[MAX_PATH];
	size_t m_nLength = 0;
	size_t m_nComposedLength = 0;
};

void MakeListPrefix(const char* folder, ListPrefix_t& prefix)
{
	const size_t folderLength = strlen(folder);
	prefix.m_nComposedLength = folderLength + (NeedsSeparator(folder, folderLength) ? 1 : 0);
	prefix.m_nLength = 0;
	prefix.m_Text[0] = '\0';
	if (prefix.m_nComposedLength < sizeof(prefix.m_Text))
	{
		ComposeQuiet(folder, "", prefix.m_Text, sizeof(prefix.m_Text));
		NormalizeListPath(prefix.m_Text);
		prefix.m_nLength = strlen(prefix.m_Text);
	}
}

// Z_MatchFindPattern with the catch-alls of a whole-mod import answered without the general wildcard walk: "*" takes
// every name and "*.*" every name with a dot in it.
class CNamePattern
{
public:
	explicit CNamePattern(const char* pattern)
	    : m_pPattern(pattern), m_Kind(strcmp(pattern, "*") == 0     ? KIND_ALL
	                                  : strcmp(pattern, "*.*") == 0 ? KIND_DOT
	                                                                : KIND_OTHER)
	{
	}
	bool Matches(const char* name, size_t length) const
	{
		if (m_Kind == KIND_ALL)
			return true;
		if (m_Kind == KIND_DOT)
			return memchr(name, '.', length) != nullptr;
		return Z_MatchFindPattern(m_pPattern, name);
	}

private:
	enum Kind_t
	{
		KIND_ALL,
		KIND_DOT,
		KIND_OTHER
	};
	const char* m_pPattern;
	Kind_t m_Kind;
};

// Decides every entry of a listing and builds the paths of plain names, so that the walk only moves them.
void PreparePaths(const ListPrefix_t& prefix, const char* pattern, bool recurse, FolderListing_t& listing)
{
	const CNamePattern namePattern(pattern);
	const size_t count = listing.m_Offsets.size();
	listing.m_Kind.assign(count, FolderListing_t::ENTRY_NONE);
	listing.m_Paths.clear();
	listing.m_Paths.resize(count);
	char path[MAX_PATH];
	memcpy(path, prefix.m_Text, prefix.m_nLength);
	for (size_t e = 0; e < count; ++e)
	{
		if (listing.m_IsDirectory[e])
			continue;
		// Each name is followed by its terminator, the next name or the end of the block.
		const size_t nameLength = NameLength(listing, e);
		const char* name = listing.m_Names.data() + listing.m_Offsets[e];
		if (recurse && !namePattern.Matches(name, nameLength))
			continue;
		// A name with a separator in it (a backslash is a plain character on this system) is composed on the walk.
		if (prefix.m_nComposedLength + nameLength + 1 > sizeof(path) || memchr(name, '\\', nameLength) ||
		    memchr(name, '/', nameLength))
		{
			listing.m_Kind[e] = FolderListing_t::ENTRY_COMPOSE;
			continue;
		}
		memcpy(path + prefix.m_nLength, name, nameLength + 1);
		listing.m_Paths[e].Set(path, int(prefix.m_nLength + nameLength));
		listing.m_Kind[e] = FolderListing_t::ENTRY_READY;
	}
}

bool IsDotName(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

void EnumerateFolder(IFileSystem* fileSystem, const char* search, const char* pathID, FolderListing_t& listing)
{
	listing.m_bListed = true;
	FileFindHandle_t handle = FILESYSTEM_INVALID_FIND_HANDLE;
	for (const char* name = fileSystem->FindFirstEx(search, pathID, &handle); name; name = fileSystem->FindNext(handle))
	{
		listing.m_Offsets.push_back(uint32(listing.m_Names.size()));
		listing.m_Names.append(name, strlen(name) + 1);
		listing.m_IsDirectory.push_back(fileSystem->FindIsDirectory(handle) ? 1 : 0);
	}
	if (handle != FILESYSTEM_INVALID_FIND_HANDLE)
		fileSystem->FindClose(handle);
}

// The listings of a whole tree, keyed by the folder text the walk composes for each folder.
using PrefetchedListings_t = std::unordered_map<std::string, FolderListing_t>;

// Enumerating folders is mostly waiting on the disk and the kernel, and folders do not depend on each other within a
// level of the tree: each level is listed on the thread pool. The walk that builds the list then runs in its usual
// order over these listings, so the list, its order and every message stay as a walk on one thread makes them.
void PrefetchListings(IFileSystem* fileSystem, const char* folder, const char* pattern, const char* pathID,
                      PrefetchedListings_t& out)
{
	std::vector<std::string> level{std::string(folder)};
	while (!level.empty())
	{
		std::vector<FolderListing_t> listings(level.size());
		ParallelFor(int(level.size()), "BuildFileList", [&](int i) {
			char search[MAX_PATH];
			if (!ComposeQuiet(level[size_t(i)].c_str(), "*", search, sizeof(search)))
				return;
			EnumerateFolder(fileSystem, search, pathID, listings[size_t(i)]);
			ListPrefix_t prefix;
			MakeListPrefix(level[size_t(i)].c_str(), prefix);
			PreparePaths(prefix, pattern, true, listings[size_t(i)]);
		});
		std::vector<std::string> next;
		for (size_t i = 0; i < level.size(); ++i)
		{
			const FolderListing_t& listing = listings[i];
			for (size_t e = 0; e < listing.m_Offsets.size(); ++e)
			{
				const char* name = listing.m_Names.data() + listing.m_Offsets[e];
				char subFolder[MAX_PATH];
				if (listing.m_IsDirectory[e] && !IsDotName(name) &&
				    ComposeQuiet(level[i].c_str(), name, subFolder, sizeof(subFolder)))
					next.emplace_back(subFolder);
			}
			out.emplace(std::move(level[i]), std::move(listings[i]));
		}
		level = std::move(next);
	}
}

bool WalkFolder(IFileSystem* fileSystem, const char* folder, const char* pattern, const char* pathID, bool recurse,
                CUtlVector<CUtlString>& list, CFileCaseCache* scanned, PrefetchedListings_t* prefetched,
                CUtlVector<CUtlString>* tooLong, std::vector<uint8>* storedCase)
{
	AddScannedPattern(pattern);

	// Recursing needs every entry of the folder anyway, so one enumeration of "*" serves both the files (matched
	// here against the pattern) and the sub-folders; without recursion the file system filters.
	char search[MAX_PATH];
	if (!ComposeBounded(folder, recurse ? "*" : pattern, search, sizeof(search), nullptr))
	{
		// Every file below the folder would be longer still: the folder stands for them.
		if (tooLong)
			tooLong->AddToTail(CUtlString(folder));
		return false;
	}

	ListPrefix_t prefix;
	MakeListPrefix(folder, prefix);

	FolderListing_t live;
	FolderListing_t* listing = &live;
	if (prefetched)
	{
		auto found = prefetched->find(std::string(folder));
		if (found != prefetched->end() && found->second.m_bListed)
			listing = &found->second;
	}
	if (listing == &live)
	{
		EnumerateFolder(fileSystem, search, pathID, live);
		PreparePaths(prefix, pattern, recurse, live);
	}

	bool ok = true;
	CUtlVector<CUtlString> subFolders;
	const char* names = listing->m_Names.data();
	// A ready path is the folder's prefix and a listed name: it is its own stored case once the case cache takes
	// the folder as spelt as stored (settled below, after the names are walked). Composed paths are left to ask.
	const size_t firstMark = storedCase ? storedCase->size() : 0;
	for (size_t e = 0; e < listing->m_Offsets.size(); ++e)
	{
		const char* name = names + listing->m_Offsets[e];
		if (listing->m_IsDirectory[e])
		{
			if (recurse && !IsDotName(name))
				subFolders.AddToTail(CUtlString(name));
			continue;
		}
		if (listing->m_Kind[e] == FolderListing_t::ENTRY_READY)
		{
			list.AddToTail(std::move(listing->m_Paths[e]));
			if (storedCase)
				storedCase->push_back(1);
			continue;
		}
		if (listing->m_Kind[e] != FolderListing_t::ENTRY_COMPOSE)
			continue;
		char path[MAX_PATH];
		if (!ComposeBounded(folder, name, path, sizeof(path), tooLong))
		{
			ok = false;
			continue;
		}
		NormalizeListPath(path);
		list.AddToTail(CUtlString(path));
		if (storedCase)
			storedCase->push_back(0);
	}
	// Only a listing of one real folder is complete: a search path merges several. The marks hold for a folder part
	// the case cache splits off as it is written here: one separator before the name, not doubled.
	const bool handedOver = scanned && recurse && !pathID && prefix.m_nLength > 0;
	const bool plainPrefix = prefix.m_nLength >= 2 && Z_IsPathSeparator(prefix.m_Text[prefix.m_nLength - 1]) &&
	                         !Z_IsPathSeparator(prefix.m_Text[prefix.m_nLength - 2]);
	const bool vouched =
	    handedOver && scanned->AddScannedFolder(prefix.m_Text, std::move(listing->m_Names), std::move(listing->m_Offsets)) &&
	    plainPrefix;
	if (storedCase && !vouched)
		std::fill(storedCase->begin() + std::ptrdiff_t(firstMark), storedCase->end(), uint8(0));
	// A listing is walked once; what the case cache did not take goes now.
	if (listing != &live)
		*listing = FolderListing_t();

	for (int i = 0; i < subFolders.Count(); ++i)
	{
		char subFolder[MAX_PATH];
		if (!ComposeBounded(folder, subFolders[i].Get(), subFolder, sizeof(subFolder), tooLong))
		{
			ok = false;
			continue;
		}
		if (!WalkFolder(fileSystem, subFolder, pattern, pathID, recurse, list, scanned, prefetched, tooLong, storedCase))
			ok = false;
	}
	return ok;
}
} // namespace

bool BuildFileList(IFileSystem* fileSystem, const char* folder, const char* pattern, const char* pathID, bool recurse,
                   CUtlVector<CUtlString>& list, CFileCaseCache* scanned, CUtlVector<CUtlString>* tooLong,
                   std::vector<uint8>* storedCase)
{
	if (!fileSystem)
	{
		AddScannedPattern(pattern);
		return false;
	}
	// Only a recursive scan has folders below to list ahead.
	PrefetchedListings_t prefetched;
	if (recurse)
	{
		PrefetchListings(fileSystem, folder, pattern, pathID, prefetched);
		// The list grows once for all the files the walk will move into it.
		size_t files = 0;
		for (const auto& [listed, listing] : prefetched)
			for (const uint8 kind : listing.m_Kind)
				files += kind != FolderListing_t::ENTRY_NONE ? 1 : 0;
		list.EnsureCapacity(int(files));
		if (storedCase)
			storedCase->reserve(storedCase->size() + files);
	}
	return WalkFolder(fileSystem, folder, pattern, pathID, recurse, list, scanned, recurse ? &prefetched : nullptr,
	                  tooLong, storedCase);
}

bool BuildFileList(const char* folder, const char* pattern, const char* pathID, bool recurse,
                   CUtlVector<CUtlString>& list)
{
	return BuildFileList(g_pFullFileSystem, folder, pattern, pathID, recurse, list);
}

// Each folder's listing with its files indexed by their lower-cased name. The file system's find keeps one entry of
// the names equal but for case (the smallest in byte order), so a plain name finds at most one.
struct CNamedFileLookup::CListings
{
	struct Folder_t
	{
		FolderListing_t m_Listing;
		std::unordered_map<std::string, uint32> m_FileByLowerName;
	};
	std::unordered_map<std::string, std::unique_ptr<Folder_t>> m_Folders;
};

namespace
{
std::string LowerName(const char* name)
{
	std::string lower(name);
	for (char& c : lower)
		c = Z_ToLowerAscii(c);
	return lower;
}
} // namespace

CNamedFileLookup::CNamedFileLookup(IFileSystem* fileSystem) : m_pFileSystem(fileSystem), m_pListings(new CListings) {}

CNamedFileLookup::~CNamedFileLookup()
{
	delete m_pListings;
}

bool CNamedFileLookup::IsPlainName(const char* pattern)
{
	return pattern && pattern[0] && !strpbrk(pattern, "*?");
}

bool CNamedFileLookup::Find(const char* folder, const char* name, CUtlVector<CUtlString>& list,
                            CUtlVector<CUtlString>* tooLong)
{
	if (!m_pFileSystem || !IsPlainName(name))
		return BuildFileList(m_pFileSystem, folder, name, nullptr, false, list, nullptr, tooLong);
	AddScannedPattern(name);
	// As the scan of the name: a path that does not fit is named in an error. "*" is no longer than the name.
	char search[MAX_PATH];
	if (!ComposeBounded(folder, name, search, sizeof(search), tooLong))
		return false;
	ComposeQuiet(folder, "*", search, sizeof(search));
	std::unique_ptr<CListings::Folder_t>& known = m_pListings->m_Folders[folder];
	if (!known)
	{
		known = std::make_unique<CListings::Folder_t>();
		FolderListing_t& listing = known->m_Listing;
		EnumerateFolder(m_pFileSystem, search, nullptr, listing);
		ListPrefix_t prefix;
		MakeListPrefix(folder, prefix);
		PreparePaths(prefix, "*", false, listing);
		for (size_t e = 0; e < listing.m_Offsets.size(); ++e)
		{
			if (!listing.m_IsDirectory[e])
				known->m_FileByLowerName.emplace(LowerName(listing.m_Names.data() + listing.m_Offsets[e]), uint32(e));
		}
	}
	const auto found = known->m_FileByLowerName.find(LowerName(name));
	if (found == known->m_FileByLowerName.end())
		return true;
	const FolderListing_t& listing = known->m_Listing;
	const uint32 e = found->second;
	if (listing.m_Kind[e] == FolderListing_t::ENTRY_READY)
	{
		list.AddToTail(listing.m_Paths[e]);
		return true;
	}
	char path[MAX_PATH];
	if (!ComposeBounded(folder, listing.m_Names.data() + listing.m_Offsets[e], path, sizeof(path), tooLong))
		return false;
	NormalizeListPath(path);
	list.AddToTail(CUtlString(path));
	return true;
}

void SplitFileArgument(const char* fileArg, CUtlString& folder, CUtlString& pattern)
{
	const char* name = Z_UnqualifiedFileName(fileArg);
	folder.Set(fileArg, static_cast<int>(name - fileArg));
	pattern.Set(name);
}
