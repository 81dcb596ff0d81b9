#include <plinth0/pathcase.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include <plinth0/bufferstring.h>
#include <plinth0/strtools_text.h>

namespace
{
bool Exists(const std::string& path)
{
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0;
}

std::string LowerAscii(const std::string& text)
{
	std::string lower = text;
	for (char& c : lower)
		c = Z_ToLowerAscii(c);
	return lower;
}

// A folder's identity and the stamps every change of its entries moves.
struct FolderStamp_t
{
	dev_t m_Dev = 0;
	ino_t m_Ino = 0;
	timespec m_Mtime = {};
	timespec m_Ctime = {};
	nlink_t m_nLinks = 0;
	off_t m_nSize = 0;

	static FolderStamp_t Of(const struct stat& st)
	{
		return {st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, st.st_nlink, st.st_size};
	}
	bool operator==(const FolderStamp_t& other) const
	{
		return m_Dev == other.m_Dev && m_Ino == other.m_Ino && m_Mtime.tv_sec == other.m_Mtime.tv_sec &&
		       m_Mtime.tv_nsec == other.m_Mtime.tv_nsec && m_Ctime.tv_sec == other.m_Ctime.tv_sec &&
		       m_Ctime.tv_nsec == other.m_Ctime.tv_nsec && m_nLinks == other.m_nLinks && m_nSize == other.m_nSize;
	}
};

// The entries of one folder by their ASCII-lowered name, each the smallest spelling in byte order.
struct FolderListing_t
{
	FolderStamp_t m_Stamp;
	std::unordered_map<std::string, std::string> m_ByLowerName;
};
using ListingPtr = std::shared_ptr<const FolderListing_t>;

// How a folder path resolved, and the listings that answer rested on. It holds while every one of those listings is
// still the current one of its folder and the resolved leading folders still exist.
struct FolderResolution_t
{
	std::string m_Resolved; // trailing '/' unless empty
	std::string m_Existing; // the part of m_Resolved known to exist
	bool m_bExists = false;
	bool m_bLastSeen = false; // the last component was found by its own stat
	bool m_bExact = false;    // the folder exists as given; m_Stat is its stat
	struct stat m_Stat = {};
	std::vector<std::pair<std::string, ListingPtr>> m_Listed; // folder as resolved, its listing
};

// Listings of the folders case-blind look-ups have needed, keyed by device and inode so any spelling of a folder finds
// its listing, and the resolutions of folder paths built from them. A listing serves only while the folder's stamps
// are unchanged; our own file operations also forget the listings of the folders they change, so a change made
// within one timestamp tick is not missed by this process.
class CPathCaseCache
{
public:
	// The listing of folder as it is now; null when it cannot be read.
	ListingPtr Listing(const std::string& folder, const struct stat* known = nullptr)
	{
		const char* where = folder.empty() ? "." : folder.c_str();
		struct stat st;
		if (known)
			st = *known;
		else if (::stat(where, &st) != 0)
			return nullptr;
		if (!S_ISDIR(st.st_mode))
			return nullptr;
		const FolderStamp_t stamp = FolderStamp_t::Of(st);
		{
			std::lock_guard<std::mutex> lock(m_Mutex);
			auto it = m_Listings.find(Key(stamp));
			if (it != m_Listings.end() && it->second->m_Stamp == stamp)
				return it->second;
		}
		// The stamp is taken before reading, so a change during the read makes the next look-up read again.
		auto listing = std::make_shared<FolderListing_t>();
		listing->m_Stamp = stamp;
		if (!Read(where, *listing))
			return nullptr;
		std::lock_guard<std::mutex> lock(m_Mutex);
		if (m_Listings.size() >= kMaxFolders)
			m_Listings.clear();
		m_Listings[Key(stamp)] = listing;
		return listing;
	}

	// The kept resolution of a folder path when it still holds.
	bool FindResolution(const std::string& given, FolderResolution_t& out)
	{
		{
			std::lock_guard<std::mutex> lock(m_Mutex);
			auto it = m_Resolutions.find(given);
			if (it == m_Resolutions.end())
				return false;
			out = it->second;
		}
		for (const auto& [folder, listing] : out.m_Listed)
		{
			struct stat st;
			const char* where = folder.empty() ? "." : folder.c_str();
			if (::stat(where, &st) != 0)
				return false;
			const FolderStamp_t stamp = FolderStamp_t::Of(st);
			std::lock_guard<std::mutex> lock(m_Mutex);
			auto it = m_Listings.find(Key(stamp));
			if (it == m_Listings.end() || it->second != listing || !(listing->m_Stamp == stamp))
				return false;
		}
		// A listed folder that was read just now exists; otherwise the leading folders are checked in one stat.
		if (out.m_Existing.empty() || (!out.m_Listed.empty() && out.m_Listed.back().first == out.m_Existing))
			return true;
		return Exists(out.m_Existing);
	}

	void KeepResolution(const std::string& given, const FolderResolution_t& resolution)
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		if (m_Resolutions.size() >= kMaxFolders)
			m_Resolutions.clear();
		m_Resolutions[given] = resolution;
	}

	void Forget(const char* folder)
	{
		struct stat st;
		if (::stat(folder && *folder ? folder : ".", &st) != 0)
			return;
		std::lock_guard<std::mutex> lock(m_Mutex);
		m_Listings.erase(Key(FolderStamp_t::Of(st)));
	}

	void Clear()
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		m_Listings.clear();
		m_Resolutions.clear();
	}

private:
	// Enough for every folder of a large tree that one run touches; past it the cache starts afresh.
	static constexpr std::size_t kMaxFolders = 4096;

	static std::pair<dev_t, ino_t> Key(const FolderStamp_t& stamp) { return {stamp.m_Dev, stamp.m_Ino}; }

	static bool Read(const char* folder, FolderListing_t& listing)
	{
		DIR* dir = ::opendir(folder);
		if (!dir)
			return false;
		while (const dirent* entry = ::readdir(dir))
		{
			const std::string name = entry->d_name;
			auto [it, added] = listing.m_ByLowerName.try_emplace(LowerAscii(name), name);
			if (!added && name < it->second)
				it->second = name;
		}
		::closedir(dir);
		return true;
	}

	std::mutex m_Mutex;
	std::map<std::pair<dev_t, ino_t>, ListingPtr> m_Listings;
	std::unordered_map<std::string, FolderResolution_t> m_Resolutions;
};

CPathCaseCache& Cache()
{
	static CPathCaseCache* s_pCache = new CPathCaseCache; // used until exit, never destroyed
	return *s_pCache;
}

// The entry of folder equal to name ignoring ASCII case (the smallest in byte order when several are), remembering
// the listing used.
bool FindEntry(const std::string& folder, const std::string& name, std::string& found, FolderResolution_t* record,
               const struct stat* folderStat = nullptr)
{
	ListingPtr listing = Cache().Listing(folder, folderStat);
	if (!listing)
		return false;
	if (record)
		record->m_Listed.emplace_back(folder, listing);
	auto it = listing->m_ByLowerName.find(LowerAscii(name));
	if (it == listing->m_ByLowerName.end())
		return false;
	found = it->second;
	return true;
}

// Walks the components of a path that does not exist as given: each one that does not exist is matched against its
// folder's entries. The folder built so far always exists in its stored case; after the first component with no
// match the rest is kept as given.
// firstKnownMissing: the first component was just found missing in built, whose stat is builtStat.
void Walk(const std::string& given, std::size_t from, std::string built, bool exists, bool firstKnownMissing,
          FolderResolution_t& result, const struct stat* builtStat = nullptr)
{
	std::size_t i = from;
	while (i < given.size())
	{
		std::size_t j = given.find('/', i);
		if (j == std::string::npos)
			j = given.size();
		const std::string comp = given.substr(i, j - i);
		std::string next = comp;
		result.m_bLastSeen = false;
		if (exists && comp != "." && comp != "..")
		{
			const bool missing = (firstKnownMissing && i == from) || !Exists(built + comp);
			result.m_bLastSeen = !missing;
			if (missing)
			{
				std::string found;
				if (FindEntry(built, comp, found, &result, firstKnownMissing && i == from ? builtStat : nullptr))
					next = found;
				else
				{
					exists = false;
					result.m_Existing = built;
				}
			}
		}
		built += next;
		if (j < given.size())
			built += '/';
		i = j + 1;
		// Doubled separators add nothing.
		while (i < given.size() && given[i] == '/')
			++i;
	}
	result.m_Resolved = built;
	result.m_bExists = exists;
	if (exists)
		result.m_Existing = built;
	else if (result.m_Existing.empty())
		result.m_Existing = built.substr(0, from);
}

// The folder part of a path (up to and with its last '/'), resolved; its resolution is kept for the next path in it.
FolderResolution_t ResolveFolder(const std::string& folder)
{
	FolderResolution_t result;
	result.m_Resolved = folder;
	result.m_bExists = true;
	if (folder.empty() || folder.find_first_not_of('/') == std::string::npos)
		return result;
	// A kept resolution is only made for a folder missing as given, and holds until that changes.
	FolderResolution_t kept;
	if (Cache().FindResolution(folder, kept))
		return kept;
	// With its trailing '/' the stat follows a link as the walk would.
	if (::stat(folder.c_str(), &result.m_Stat) == 0)
	{
		result.m_bExact = true;
		return result;
	}
	result = FolderResolution_t();
	std::size_t i = 0;
	std::string built;
	if (folder[0] == '/')
	{
		built = "/";
		while (i < folder.size() && folder[i] == '/')
			++i;
	}
	Walk(folder, i, built, true, false, result);
	Cache().KeepResolution(folder, result);
	return result;
}

std::string FolderOf(const std::string& path)
{
	std::string folder = path;
	while (folder.size() > 1 && folder.back() == '/')
		folder.pop_back();
	const std::size_t slash = folder.rfind('/');
	if (slash == std::string::npos)
		return std::string();
	return slash == 0 ? "/" : folder.substr(0, slash);
}

bool Resolve(const char* path, std::string& out)
{
	std::string given = path ? path : "";
	for (char& c : given)
		if (c == '\\')
			c = '/';
	out = given;
	if (given.empty())
		return false;
	if (Exists(given))
		return true;
	// From here on doubled separators count as one.
	given.erase(std::unique(given.begin(), given.end(), [](char a, char b) { return a == '/' && b == '/'; }),
	            given.end());

	// The folder part resolves once for every file in it; only the last component is looked up here.
	std::size_t end = given.size();
	while (end > 1 && given[end - 1] == '/')
		--end;
	const std::size_t slash = given.rfind('/', end - 1);
	const std::string folder = slash == std::string::npos ? std::string() : given.substr(0, slash + 1);
	const FolderResolution_t resolved = ResolveFolder(folder);
	// In a folder that exists as given, the last component was just found missing.
	FolderResolution_t leaf;
	Walk(given, folder.size(), resolved.m_Resolved, resolved.m_bExists, resolved.m_Resolved == folder, leaf,
	     resolved.m_bExact ? &resolved.m_Stat : nullptr);
	out = leaf.m_Resolved;
	return leaf.m_bExists && (leaf.m_bLastSeen || Exists(out));
}
} // namespace

bool Plat_ResolvePathCase(const char* path, CBufferString& out)
{
	std::string resolved;
	const bool ok = Resolve(path, resolved);
	out.Set(resolved.c_str());
	return ok;
}

bool Plat_ResolvePathCase(const char* path, char* out, int outSize)
{
	std::string resolved;
	const bool ok = Resolve(path, resolved);
	if (!out || outSize <= 0)
		return false;
	if (resolved.size() >= std::size_t(outSize))
	{
		out[0] = 0;
		return false;
	}
	std::memcpy(out, resolved.c_str(), resolved.size() + 1);
	return ok;
}

void Plat_PathCaseEntryChanged(const char* path, bool mayBeFolder)
{
	if (!path || !*path)
		return;
	std::string p = path;
	for (char& c : p)
		if (c == '\\')
			c = '/';
	Cache().Forget(FolderOf(p).c_str());
	struct stat st;
	if (mayBeFolder && ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
		Cache().Forget(p.c_str());
}

void Plat_PathCaseForgetListings()
{
	Cache().Clear();
}
