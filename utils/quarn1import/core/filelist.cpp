#include "filelist.h"

#include "bytewords.h"
#include "folderrunsearch.h"
#include "importerlogging.h"
#include "listedpath.h"
#include "loweredfilelist.h"

#include <plinth0/filesystem.h>
#include <plinth0/bufferstring.h>
#include <plinth0/parallelfor.h>
#include <plinth0/pathcase.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/pathmapping.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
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
	std::vector<CUtlString> m_Paths; // the ready paths, unless they are left for the walk's fill
	size_t m_nReady = 0;
	size_t m_nCompose = 0;
	// Left for the fill: per piece of kFillPiece entries, the ready entries before it.
	std::vector<uint32> m_ReadyBefore;
	// The real folders the listing is of (see FolderIds), found by the prefetch.
	std::vector<std::pair<uint64, uint64>> m_Ids;
	bool m_bIdsKnown = false;
};

// Entries per job of the pool when a walk's paths are made in place.
constexpr size_t kFillPiece = 4096;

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

// What the listing asks of every name's bytes, found in one pass over it eight bytes at a time (three searches of a
// name cost more than the name is long).
struct NameBytes_t
{
	bool m_bDot;
	bool m_bSeparator; // '\' or '/'
};

NameBytes_t ScanNameBytes(const char* name, size_t length)
{
	uint64 dots = 0;
	uint64 separators = 0;
	// Whether any byte is one, not which: the cheaper test serves.
	bytewords::ScanWordsOf(name, length, [&](uint64 word) {
		dots |= bytewords::AnyByteIs(word, '.');
		separators |= bytewords::AnyByteIs(word, '\\') | bytewords::AnyByteIs(word, '/');
	});
	return {dots != 0, separators != 0};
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
	// bytes: what ScanNameBytes found in the name.
	bool Matches(const char* name, const NameBytes_t& bytes) const
	{
		if (m_Kind == KIND_ALL)
			return true;
		if (m_Kind == KIND_DOT)
			return bytes.m_bDot;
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

// Decides every entry of a listing and builds the paths of plain names, so that the walk only moves them; with
// leftForFill, the paths are not made here but counted, for the walk to make them where they go in the list.
void PreparePaths(const ListPrefix_t& prefix, const char* pattern, bool recurse, FolderListing_t& listing,
                  bool leftForFill = false)
{
	const CNamePattern namePattern(pattern);
	const size_t count = listing.m_Offsets.size();
	listing.m_Kind.assign(count, FolderListing_t::ENTRY_NONE);
	listing.m_Paths.clear();
	if (!leftForFill)
		listing.m_Paths.resize(count);
	listing.m_nReady = 0;
	listing.m_nCompose = 0;
	listing.m_ReadyBefore.clear();
	char path[MAX_PATH];
	memcpy(path, prefix.m_Text, prefix.m_nLength);
	// The listing's arrays and counts are held here: a byte stored through a pointer may alias anything, so each kind
	// stored would have every field read again.
	const char* names = listing.m_Names.data();
	const size_t namesSize = listing.m_Names.size();
	const uint32* offsets = listing.m_Offsets.data();
	const uint8* isDirectory = listing.m_IsDirectory.data();
	uint8* kinds = listing.m_Kind.data();
	const size_t composedLength = prefix.m_nComposedLength;
	size_t ready = 0;
	size_t compose = 0;
	for (size_t e = 0; e < count; ++e)
	{
		if (leftForFill && e % kFillPiece == 0)
			listing.m_ReadyBefore.push_back(uint32(ready));
		if (isDirectory[e])
			continue;
		// Each name is followed by its terminator, the next name or the end of the block.
		const size_t nameEnd = e + 1 < count ? offsets[e + 1] : namesSize;
		const size_t nameLength = nameEnd - offsets[e] - 1;
		const char* name = names + offsets[e];
		const NameBytes_t bytes = ScanNameBytes(name, nameLength);
		if (recurse && !namePattern.Matches(name, bytes))
			continue;
		// A name with a separator in it (a backslash is a plain character on this system) is composed on the walk.
		if (composedLength + nameLength + 1 > sizeof(path) || bytes.m_bSeparator)
		{
			kinds[e] = FolderListing_t::ENTRY_COMPOSE;
			++compose;
			continue;
		}
		kinds[e] = FolderListing_t::ENTRY_READY;
		++ready;
		if (leftForFill)
			continue;
		memcpy(path + prefix.m_nLength, name, nameLength + 1);
		listing.m_Paths[e].Set(path, int(prefix.m_nLength + nameLength));
	}
	listing.m_nReady = ready;
	listing.m_nCompose = compose;
}

bool IsDotName(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// The whole folder in one call across the file-system interface: its names and folder flags arrive in one block.
class CListingTaker final : public IFindListing
{
public:
	explicit CListingTaker(FolderListing_t& listing) : m_Listing(listing) {}
	void TakeFound(const char* names, size_t namesBytes, const uint32* offsets, const uint8* isDirectory,
	               int count) override
	{
		m_Listing.m_Names.assign(names, namesBytes);
		m_Listing.m_Offsets.assign(offsets, offsets + count);
		m_Listing.m_IsDirectory.assign(isDirectory, isDirectory + count);
	}

private:
	FolderListing_t& m_Listing;
};

void EnumerateFolder(IFileSystem* fileSystem, const char* search, const char* pathID, FolderListing_t& listing)
{
	listing.m_bListed = true;
	CListingTaker taker(listing);
	fileSystem->FindAll(search, pathID, taker);
}

// The real folders (device and inode) a listing of folder is of: the folder itself, or under a search path each of
// its roots that holds it. Empty when none is found.
using FolderIds_t = std::vector<std::pair<uint64, uint64>>;

FolderIds_t FolderIds(IFileSystem* fileSystem, const char* folder, const char* pathID)
{
	FolderIds_t ids;
	auto add = [&ids](const char* path) {
		CBufferString resolved;
		struct stat st;
		if (Plat_ResolvePathCase(path, resolved) && ::stat(resolved.Get(), &st) == 0 && S_ISDIR(st.st_mode))
			ids.emplace_back(uint64(st.st_dev), uint64(st.st_ino));
	};
	if (!pathID)
	{
		add(folder);
		return ids;
	}
	CBufferString roots;
	if (!fileSystem->GetSearchPath(pathID, false, &roots))
		return ids;
	const std::string all(roots.Get() ? roots.Get() : "");
	for (size_t at = 0; at <= all.size();)
	{
		size_t end = all.find(';', at);
		if (end == std::string::npos)
			end = all.size();
		if (end > at)
			add((all.substr(at, end - at) + folder).c_str());
		at = end + 1;
	}
	return ids;
}

// Whether a folder of these ids lists nothing that a folder the scan is in does not list already: a link (or a
// mount) leading back up the tree, which a recursive scan would go round until its paths no longer fit.
bool LeadsBack(const FolderIds_t& ids, const std::vector<FolderIds_t>& ancestors)
{
	if (ids.empty())
		return false;
	for (const auto& id : ids)
	{
		bool seen = false;
		for (const FolderIds_t& ancestor : ancestors)
			seen = seen || std::find(ancestor.begin(), ancestor.end(), id) != ancestor.end();
		if (!seen)
			return false;
	}
	return true;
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
	// Per folder of the level, the ids of the folders above it, outermost first.
	std::vector<std::vector<FolderIds_t>> levelAncestors(1);
	while (!level.empty())
	{
		std::vector<FolderListing_t> listings(level.size());
		std::vector<uint8> leadsBack(level.size(), 0);
		ParallelFor(int(level.size()), "BuildFileList", [&](int i) {
			FolderListing_t& listing = listings[size_t(i)];
			listing.m_Ids = FolderIds(fileSystem, level[size_t(i)].c_str(), pathID);
			listing.m_bIdsKnown = true;
			// The walk names such a folder when it comes to it; nothing below it is listed.
			if (LeadsBack(listing.m_Ids, levelAncestors[size_t(i)]))
			{
				leadsBack[size_t(i)] = 1;
				return;
			}
			char search[MAX_PATH];
			if (!ComposeQuiet(level[size_t(i)].c_str(), "*", search, sizeof(search)))
				return;
			EnumerateFolder(fileSystem, search, pathID, listing);
			ListPrefix_t prefix;
			MakeListPrefix(level[size_t(i)].c_str(), prefix);
			PreparePaths(prefix, pattern, true, listing, true);
		});
		std::vector<std::string> next;
		std::vector<std::vector<FolderIds_t>> nextAncestors;
		for (size_t i = 0; i < level.size(); ++i)
		{
			if (leadsBack[i])
				continue;
			const FolderListing_t& listing = listings[i];
			for (size_t e = 0; e < listing.m_Offsets.size(); ++e)
			{
				const char* name = listing.m_Names.data() + listing.m_Offsets[e];
				char subFolder[MAX_PATH];
				if (listing.m_IsDirectory[e] && !IsDotName(name) &&
				    ComposeQuiet(level[i].c_str(), name, subFolder, sizeof(subFolder)))
				{
					next.emplace_back(subFolder);
					nextAncestors.push_back(levelAncestors[i]);
					nextAncestors.back().push_back(listing.m_Ids);
				}
			}
			out.emplace(std::move(level[i]), std::move(listings[i]));
		}
		level = std::move(next);
		levelAncestors = std::move(nextAncestors);
	}
}

// A prefetched folder whose list entries are reserved but not made yet.
struct PendingFolder_t
{
	FolderListing_t* m_pListing;
	ListPrefix_t m_Prefix;
	int m_nFirst;        // its first entry in the list
	size_t m_nFirstMark; // its first byte in storedCase
	uint64 m_nRun;       // its run in the lowered list
};

// One walk over a tree. The paths of a prefetched folder are made on the thread pool where they go in the list: the
// walk reserves the folder's entries in its turn and notes the folder; the noted folders are filled, then handed
// to the case cache in the walk's order, before the walk does anything that could show a path (a message or a
// listing of its own) and at its end, so every message sees the case cache as a walk on one thread leaves it.
template <class Entry_t> struct WalkContext_t
{
	IFileSystem* m_pFileSystem;
	const char* m_pPattern;
	const char* m_pPathID;
	bool m_bRecurse;
	CUtlVector<Entry_t>& m_List;
	ListedPathBlocks_t* m_pBlocks; // where the list's entries point into theirs
	CFileCaseCache* m_pScanned;
	PrefetchedListings_t* m_pPrefetched;
	CUtlVector<CUtlString>* m_pTooLong;
	std::vector<uint8>* m_pStoredCase;
	LoweredFileList_t* m_pLowered; // null once the walk cannot keep it in step
	std::vector<PendingFolder_t> m_Pending;
	// The entries the noted folders take after the list's own: the list (and the lowered list) grow by them once, at
	// the fill, rather than by each folder in its turn.
	int m_nPendingEntries = 0;
	// The ids of the folders the walk is in, outermost first.
	std::vector<FolderIds_t> m_Ancestors = {};
};

// The lowered list grows with the entries the walk reserves; it is filled with them.
void ReserveLowered(LoweredFileList_t& lowered, size_t count)
{
	lowered.m_Texts.resize(count);
	lowered.m_Lengths.resize(count);
	lowered.m_FolderLengths.resize(count);
	lowered.m_Runs.resize(count);
	lowered.m_Extensions.resize(count);
	lowered.m_bRunsSpeltAlike = true;
}

// The ready entries [begin, end) of a pending folder's listing lower-cased into a block of their own, from slot on,
// as the blacklist's filter lowers a path: the folder part once, each name after it.
std::unique_ptr<char[]> LowerPiece(const PendingFolder_t& folder, size_t begin, size_t end, int slot,
                                   LoweredFileList_t& lowered)
{
	const FolderListing_t& listing = *folder.m_pListing;
	const size_t prefixLength = folder.m_Prefix.m_nLength;
	char prefix[MAX_PATH];
	LowerAsciiCopy(prefix, folder.m_Prefix.m_Text, prefixLength);
	// A ready name holds no separator: the folder part of its path is the prefix's.
	const uint32 folderLength = uint32(FolderPartLength(prefix, prefixLength));
	const size_t namesEnd = end < listing.m_Offsets.size() ? listing.m_Offsets[end] : listing.m_Names.size();
	const size_t bound = (prefixLength + 1) * (end - begin) + (namesEnd - listing.m_Offsets[begin]);
	std::unique_ptr<char[]> block(new char[bound]);
	char* at = block.get();
	for (size_t e = begin; e < end; ++e)
	{
		if (listing.m_Kind[e] != FolderListing_t::ENTRY_READY)
			continue;
		const size_t nameLength = NameLength(listing, e);
		const uint32 length = uint32(prefixLength + nameLength);
		memcpy(at, prefix, prefixLength);
		LowerAsciiCopy(at + prefixLength, listing.m_Names.data() + listing.m_Offsets[e], nameLength + 1);
		uint32 extension = LoweredFileList_t::kNoExtension;
		for (uint32 c = length; c-- > folderLength;)
		{
			if (at[c] == '.')
			{
				extension = c + 1;
				break;
			}
		}
		lowered.m_Texts[size_t(slot)] = at;
		lowered.m_Lengths[size_t(slot)] = length;
		lowered.m_FolderLengths[size_t(slot)] = folderLength;
		lowered.m_Runs[size_t(slot)] = folder.m_nRun;
		lowered.m_Extensions[size_t(slot)] = extension;
		++slot;
		at += length + 1;
	}
	return block;
}

// Whether the walk hands the listing of a folder of prefix to the case cache.
template <class Entry_t> bool HandsOver(const WalkContext_t<Entry_t>& walk, const ListPrefix_t& prefix)
{
	return walk.m_pScanned && walk.m_bRecurse && !walk.m_pPathID && prefix.m_nLength > 0;
}

// The folder's listing goes to the case cache (when the walk hands listings over); its marks [firstMark, endMark)
// are left as they are where that vouches for the folder's ready paths, else cleared. A prefetched listing is then
// let go. folderCase: the case cache's look-up for the folder made ahead, or null for it to make it now.
template <class Entry_t>
void HandOverListing(WalkContext_t<Entry_t>& walk, const ListPrefix_t& prefix, FolderListing_t& listing, bool prefetched,
                     size_t firstMark, size_t endMark, CFileCaseCache::ScannedFolderCase_t* folderCase = nullptr)
{
	// Only a listing of one real folder is complete: a search path merges several. The marks hold for a folder part
	// the case cache splits off as it is written here: one separator before the name, not doubled.
	const bool handedOver = HandsOver(walk, prefix);
	const bool plainPrefix = prefix.m_nLength >= 2 && Z_IsPathSeparator(prefix.m_Text[prefix.m_nLength - 1]) &&
	                         !Z_IsPathSeparator(prefix.m_Text[prefix.m_nLength - 2]);
	const bool vouched =
	    handedOver &&
	    (folderCase ? walk.m_pScanned->AddScannedFolder(std::move(*folderCase), std::move(listing.m_Names),
	                                                    std::move(listing.m_Offsets))
	                : walk.m_pScanned->AddScannedFolder(prefix.m_Text, std::move(listing.m_Names),
	                                                    std::move(listing.m_Offsets))) &&
	    plainPrefix;
	if (walk.m_pStoredCase && !vouched)
		std::fill(walk.m_pStoredCase->begin() + std::ptrdiff_t(firstMark),
		          walk.m_pStoredCase->begin() + std::ptrdiff_t(endMark), uint8(0));
	// A listing is walked once; what the case cache did not take goes now.
	if (prefetched)
		listing = FolderListing_t();
}

// The ready entries [begin, end) of a pending folder's listing made into the list from slot on: as strings of their
// own, or written into one block for the piece that the entries point into.
void MakeReadyPaths(const PendingFolder_t& folder, size_t begin, size_t end, int slot, CUtlVector<CUtlString>& list,
                    ListedPathBlocks_t::value_type&)
{
	const FolderListing_t& listing = *folder.m_pListing;
	const size_t prefixLength = folder.m_Prefix.m_nLength;
	char path[MAX_PATH];
	memcpy(path, folder.m_Prefix.m_Text, prefixLength);
	for (size_t e = begin; e < end; ++e)
	{
		if (listing.m_Kind[e] != FolderListing_t::ENTRY_READY)
			continue;
		const size_t nameLength = NameLength(listing, e);
		memcpy(path + prefixLength, listing.m_Names.data() + listing.m_Offsets[e], nameLength + 1);
		list[slot++].Set(path, int(prefixLength + nameLength));
	}
}

void MakeReadyPaths(const PendingFolder_t& folder, size_t begin, size_t end, int slot, CUtlVector<CListedPath>& list,
                    ListedPathBlocks_t::value_type& block)
{
	const FolderListing_t& listing = *folder.m_pListing;
	const size_t prefixLength = folder.m_Prefix.m_nLength;
	const size_t namesEnd = end < listing.m_Offsets.size() ? listing.m_Offsets[end] : listing.m_Names.size();
	const size_t bound = prefixLength * (end - begin) + (namesEnd - listing.m_Offsets[begin]);
	block.reset(new char[bound]);
	char* at = block.get();
	for (size_t e = begin; e < end; ++e)
	{
		if (listing.m_Kind[e] != FolderListing_t::ENTRY_READY)
			continue;
		const size_t nameLength = NameLength(listing, e);
		memcpy(at, folder.m_Prefix.m_Text, prefixLength);
		memcpy(at + prefixLength, listing.m_Names.data() + listing.m_Offsets[e], nameLength + 1);
		list[slot++].SetInBlock(at);
		at += prefixLength + nameLength + 1;
	}
}

// MakeReadyPaths into the importer's list and LowerPiece in one pass over the names: each name is read once for its
// path and its lowered path.
void MakeReadyAndLoweredPaths(const PendingFolder_t& folder, size_t begin, size_t end, int slot,
                              CUtlVector<CListedPath>& list, ListedPathBlocks_t::value_type& block,
                              LoweredFileList_t& lowered, std::unique_ptr<char[]>& loweredBlock)
{
	const FolderListing_t& listing = *folder.m_pListing;
	const size_t prefixLength = folder.m_Prefix.m_nLength;
	const char* prefix = folder.m_Prefix.m_Text;
	char loweredPrefix[MAX_PATH];
	LowerAsciiCopy(loweredPrefix, prefix, prefixLength);
	// A ready name holds no separator: the folder part of its path is the prefix's.
	const uint32 folderLength = uint32(FolderPartLength(loweredPrefix, prefixLength));
	const size_t namesEnd = end < listing.m_Offsets.size() ? listing.m_Offsets[end] : listing.m_Names.size();
	const size_t bound = (prefixLength + 1) * (end - begin) + (namesEnd - listing.m_Offsets[begin]);
	block.reset(new char[bound]);
	loweredBlock.reset(new char[bound]);
	char* at = block.get();
	char* lowAt = loweredBlock.get();
	// The arrays are held by their pointers here: the bytes written may alias their vectors' fields, which would be
	// read again for every path.
	const char* const names = listing.m_Names.data();
	const size_t namesSize = listing.m_Names.size();
	const uint32* const offsets = listing.m_Offsets.data();
	const size_t count = listing.m_Offsets.size();
	const uint8* const kinds = listing.m_Kind.data();
	CListedPath* const entries = list.Base();
	const char** const texts = lowered.m_Texts.data();
	uint32* const lengths = lowered.m_Lengths.data();
	uint32* const folderLengths = lowered.m_FolderLengths.data();
	uint64_t* const runs = lowered.m_Runs.data();
	uint32* const extensions = lowered.m_Extensions.data();
	const uint64_t run = folder.m_nRun;
	for (size_t e = begin; e < end; ++e)
	{
		if (kinds[e] != FolderListing_t::ENTRY_READY)
			continue;
		const size_t nameEnd = e + 1 < count ? offsets[e + 1] : namesSize;
		const size_t nameLength = nameEnd - offsets[e] - 1;
		const char* name = names + offsets[e];
		const uint32 length = uint32(prefixLength + nameLength);
		memcpy(at, prefix, prefixLength);
		memcpy(at + prefixLength, name, nameLength + 1);
		entries[slot].SetInBlock(at);
		memcpy(lowAt, loweredPrefix, prefixLength);
		LowerAsciiCopy(lowAt + prefixLength, name, nameLength + 1);
		uint32 extension = LoweredFileList_t::kNoExtension;
		for (uint32 c = length; c-- > folderLength;)
		{
			if (lowAt[c] == '.')
			{
				extension = c + 1;
				break;
			}
		}
		texts[slot] = lowAt;
		lengths[slot] = length;
		folderLengths[slot] = folderLength;
		runs[slot] = run;
		extensions[slot] = extension;
		++slot;
		at += length + 1;
		lowAt += length + 1;
	}
}

void MakeReadyAndLoweredPaths(const PendingFolder_t& folder, size_t begin, size_t end, int slot,
                              CUtlVector<CUtlString>& list, ListedPathBlocks_t::value_type& block,
                              LoweredFileList_t& lowered, std::unique_ptr<char[]>& loweredBlock)
{
	loweredBlock = LowerPiece(folder, begin, end, slot, lowered);
	MakeReadyPaths(folder, begin, end, slot, list, block);
}

template <class Entry_t> void FillPending(WalkContext_t<Entry_t>& walk)
{
	if (walk.m_Pending.empty())
		return;
	if (walk.m_nPendingEntries > 0)
		walk.m_List.AddMultipleToTail(walk.m_nPendingEntries);
	walk.m_nPendingEntries = 0;
	if (walk.m_pLowered)
		ReserveLowered(*walk.m_pLowered, size_t(walk.m_List.Count()));
	// Pieces of folders, so that one huge folder is made by many jobs.
	std::vector<std::pair<uint32, uint32>> pieces; // (pending folder, piece of its entries)
	for (size_t f = 0; f < walk.m_Pending.size(); ++f)
	{
		for (size_t piece = 0; piece < walk.m_Pending[f].m_pListing->m_ReadyBefore.size(); ++piece)
			pieces.emplace_back(uint32(f), uint32(piece));
	}
	std::vector<std::unique_ptr<char[]>> loweredBlocks(walk.m_pLowered ? pieces.size() : 0);
	std::vector<std::unique_ptr<char[]>> pathBlocks(walk.m_pBlocks ? pieces.size() : 0);
	// The case cache's look-up of each folder handed over is a look at the disk: made with the folder's first piece.
	std::vector<CFileCaseCache::ScannedFolderCase_t> folderCases(walk.m_Pending.size());
	std::vector<uint8> folderCaseMade(walk.m_Pending.size(), 0);
	ParallelFor(int(pieces.size()), "BuildFileList", [&](int i) {
		const PendingFolder_t& folder = walk.m_Pending[pieces[size_t(i)].first];
		const FolderListing_t& listing = *folder.m_pListing;
		const size_t piece = pieces[size_t(i)].second;
		if (piece == 0 && HandsOver(walk, folder.m_Prefix))
		{
			folderCases[pieces[size_t(i)].first] = CFileCaseCache::ResolveScannedFolder(folder.m_Prefix.m_Text);
			folderCaseMade[pieces[size_t(i)].first] = 1;
		}
		const size_t end = std::min(listing.m_Offsets.size(), (piece + 1) * kFillPiece);
		int slot = folder.m_nFirst + int(listing.m_ReadyBefore[piece]);
		if (piece * kFillPiece >= end)
			return;
		std::unique_ptr<char[]> unused;
		std::unique_ptr<char[]>& pathBlock = walk.m_pBlocks ? pathBlocks[size_t(i)] : unused;
		if (walk.m_pLowered)
			MakeReadyAndLoweredPaths(folder, piece * kFillPiece, end, slot, walk.m_List, pathBlock, *walk.m_pLowered,
			                         loweredBlocks[size_t(i)]);
		else
			MakeReadyPaths(folder, piece * kFillPiece, end, slot, walk.m_List, pathBlock);
	});
	for (std::unique_ptr<char[]>& block : loweredBlocks)
		walk.m_pLowered->m_Blocks.push_back(std::move(block));
	for (std::unique_ptr<char[]>& block : pathBlocks)
	{
		if (block)
			walk.m_pBlocks->push_back(std::move(block));
	}
	for (size_t f = 0; f < walk.m_Pending.size(); ++f)
	{
		PendingFolder_t& folder = walk.m_Pending[f];
		const size_t endMark = walk.m_pStoredCase ? folder.m_nFirstMark + folder.m_pListing->m_nReady : 0;
		HandOverListing(walk, folder.m_Prefix, *folder.m_pListing, true, folder.m_nFirstMark, endMark,
		                folderCaseMade[f] ? &folderCases[f] : nullptr);
	}
	walk.m_Pending.clear();
}

void AddOwnPath(CUtlVector<CUtlString>& list, const char* path, int length) { list.AddToTail(CUtlString(path, length)); }
void AddOwnPath(CUtlVector<CListedPath>& list, const char* path, int length) { list[list.AddToTail()].Set(path, length); }
void AddOwnPath(CUtlVector<CUtlString>& list, CUtlString&& path) { list.AddToTail(std::move(path)); }
void AddOwnPath(CUtlVector<CListedPath>& list, CUtlString&& path) { list.AddToTail(CListedPath(path)); }

template <class Entry_t> bool WalkFolder(WalkContext_t<Entry_t>& walk, const char* folder)
{
	AddScannedPattern(walk.m_pPattern);

	// Recursing needs every entry of the folder anyway, so one enumeration of "*" serves both the files (matched
	// here against the pattern) and the sub-folders; without recursion the file system filters.
	const char* searchName = walk.m_bRecurse ? "*" : walk.m_pPattern;
	char search[MAX_PATH];
	if (!ComposeQuiet(folder, searchName, search, sizeof(search)))
	{
		FillPending(walk);
		ComposeBounded(folder, searchName, search, sizeof(search), nullptr);
		// Every file below the folder would be longer still: the folder stands for them.
		if (walk.m_pTooLong)
			walk.m_pTooLong->AddToTail(CUtlString(folder));
		return false;
	}

	FolderListing_t live;
	FolderListing_t* listing = &live;
	FolderIds_t ids;
	bool idsKnown = false;
	if (walk.m_pPrefetched)
	{
		auto found = walk.m_pPrefetched->find(std::string(folder));
		if (found != walk.m_pPrefetched->end() && found->second.m_bListed)
			listing = &found->second;
		if (found != walk.m_pPrefetched->end() && found->second.m_bIdsKnown)
		{
			ids = found->second.m_Ids;
			idsKnown = true;
		}
	}
	if (walk.m_bRecurse)
	{
		if (!idsKnown)
			ids = FolderIds(walk.m_pFileSystem, folder, walk.m_pPathID);
		if (LeadsBack(ids, walk.m_Ancestors))
		{
			FillPending(walk);
			char shown[MAX_PATH];
			ComposeQuiet(folder, "", shown, sizeof(shown));
			NormalizeListPath(shown);
			const size_t length = strlen(shown);
			if (length > 1 && shown[length - 1] == '\\')
				shown[length - 1] = '\0';
			Log_Warning(LOG_QUARN1IMPORT, "BuildFileList: %s is not scanned: it leads back to a folder the scan is in\n",
			            CDisplayPath(shown).Get());
			return true;
		}
	}
	// The ids stay on the walk's stack for the folders below, until this folder is done.
	struct CAncestorScope
	{
		std::vector<FolderIds_t>& m_Stack;
		bool m_bPushed;
		~CAncestorScope()
		{
			if (m_bPushed)
				m_Stack.pop_back();
		}
	} ancestorScope{walk.m_Ancestors, walk.m_bRecurse};
	if (walk.m_bRecurse)
		walk.m_Ancestors.push_back(std::move(ids));

	ListPrefix_t prefix;
	MakeListPrefix(folder, prefix);
	const bool prefetched = listing != &live;
	if (!prefetched)
	{
		FillPending(walk);
		EnumerateFolder(walk.m_pFileSystem, search, walk.m_pPathID, live);
		PreparePaths(prefix, walk.m_pPattern, walk.m_bRecurse, live);
	}

	// The sub-folders are taken before the listing can go to the case cache.
	CUtlVector<CUtlString> subFolders;
	const char* names = listing->m_Names.data();
	if (walk.m_bRecurse)
	{
		for (size_t e = 0; e < listing->m_Offsets.size(); ++e)
		{
			const char* name = names + listing->m_Offsets[e];
			if (listing->m_IsDirectory[e] && !IsDotName(name))
				subFolders.AddToTail(CUtlString(name));
		}
	}

	bool ok = true;
	std::vector<uint8>* storedCase = walk.m_pStoredCase;
	const size_t firstMark = storedCase ? storedCase->size() : 0;
	if (prefetched && listing->m_nCompose == 0)
	{
		// Only ready paths: their entries are reserved now and made with the others noted.
		walk.m_Pending.push_back({listing, prefix, walk.m_List.Count() + walk.m_nPendingEntries, firstMark,
		                          walk.m_pLowered ? NewFolderRunId() : 0});
		walk.m_nPendingEntries += int(listing->m_nReady);
		if (storedCase)
			storedCase->resize(firstMark + listing->m_nReady, 1);
	}
	else
	{
		// A composed path may be named in a message: what is noted goes first. The paths made here are not lowered.
		FillPending(walk);
		if (walk.m_pLowered)
		{
			walk.m_pLowered->Clear();
			walk.m_pLowered = nullptr;
		}
		// A ready path is the folder's prefix and a listed name: it is its own stored case once the case cache takes
		// the folder as spelt as stored (settled when it is handed over). Composed paths are left to ask.
		for (size_t e = 0; e < listing->m_Offsets.size(); ++e)
		{
			const char* name = names + listing->m_Offsets[e];
			if (listing->m_Kind[e] == FolderListing_t::ENTRY_READY)
			{
				if (prefetched)
				{
					// Left for the fill by the prefetch: made here.
					const size_t nameLength = NameLength(*listing, e);
					char path[MAX_PATH];
					memcpy(path, prefix.m_Text, prefix.m_nLength);
					memcpy(path + prefix.m_nLength, name, nameLength + 1);
					AddOwnPath(walk.m_List, path, int(prefix.m_nLength + nameLength));
				}
				else
					AddOwnPath(walk.m_List, std::move(listing->m_Paths[e]));
				if (storedCase)
					storedCase->push_back(1);
				continue;
			}
			if (listing->m_Kind[e] != FolderListing_t::ENTRY_COMPOSE)
				continue;
			char path[MAX_PATH];
			if (!ComposeBounded(folder, name, path, sizeof(path), walk.m_pTooLong))
			{
				ok = false;
				continue;
			}
			NormalizeListPath(path);
			AddOwnPath(walk.m_List, path, int(strlen(path)));
			if (storedCase)
				storedCase->push_back(0);
		}
		HandOverListing(walk, prefix, *listing, prefetched, firstMark, storedCase ? storedCase->size() : 0);
	}

	for (int i = 0; i < subFolders.Count(); ++i)
	{
		char subFolder[MAX_PATH];
		if (!ComposeQuiet(folder, subFolders[i].Get(), subFolder, sizeof(subFolder)))
		{
			FillPending(walk);
			ComposeBounded(folder, subFolders[i].Get(), subFolder, sizeof(subFolder), walk.m_pTooLong);
			ok = false;
			continue;
		}
		if (!WalkFolder(walk, subFolder))
			ok = false;
	}
	return ok;
}

template <class Entry_t>
bool BuildFileListOf(IFileSystem* fileSystem, const char* folder, const char* pattern, const char* pathID, bool recurse,
                     CUtlVector<Entry_t>& list, ListedPathBlocks_t* blocks, CFileCaseCache* scanned,
                     CUtlVector<CUtlString>* tooLong, std::vector<uint8>* storedCase, LoweredFileList_t* lowered)
{
	// Only a recursive scan's folders are made in the fill that lowers them.
	if (lowered && (!recurse || !fileSystem || lowered->Count() != list.Count()))
	{
		lowered->Clear();
		lowered = nullptr;
	}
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
		// The list grows once for all the files the walk will add to it.
		size_t files = 0;
		for (const auto& [listed, listing] : prefetched)
			files += listing.m_nReady + listing.m_nCompose;
		list.EnsureCapacity(int(files));
		if (storedCase)
			storedCase->reserve(storedCase->size() + files);
		if (lowered)
		{
			const size_t total = size_t(list.Count()) + files;
			lowered->m_Texts.reserve(total);
			lowered->m_Lengths.reserve(total);
			lowered->m_FolderLengths.reserve(total);
			lowered->m_Runs.reserve(total);
			lowered->m_Extensions.reserve(total);
		}
	}
	WalkContext_t<Entry_t> walk{fileSystem, pattern, pathID, recurse, list, blocks, scanned,
	                            recurse ? &prefetched : nullptr, tooLong, storedCase, lowered, {}, 0};
	const bool ok = WalkFolder(walk, folder);
	FillPending(walk);
	return ok;
}
} // namespace

bool BuildFileList(IFileSystem* fileSystem, const char* folder, const char* pattern, const char* pathID, bool recurse,
                   CUtlVector<CUtlString>& list, CFileCaseCache* scanned, CUtlVector<CUtlString>* tooLong,
                   std::vector<uint8>* storedCase, LoweredFileList_t* lowered)
{
	return BuildFileListOf(fileSystem, folder, pattern, pathID, recurse, list, nullptr, scanned, tooLong, storedCase,
	                       lowered);
}

bool BuildFileList(IFileSystem* fileSystem, const char* folder, const char* pattern, const char* pathID, bool recurse,
                   CUtlVector<CListedPath>& list, ListedPathBlocks_t& blocks, CFileCaseCache* scanned,
                   CUtlVector<CUtlString>* tooLong, std::vector<uint8>* storedCase, LoweredFileList_t* lowered)
{
	return BuildFileListOf(fileSystem, folder, pattern, pathID, recurse, list, &blocks, scanned, tooLong, storedCase,
	                       lowered);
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
