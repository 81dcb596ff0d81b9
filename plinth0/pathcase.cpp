#include <plinth0/pathcase.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include <plinth0/bufferstring.h>
#include <plinth0/strtools_text.h>

namespace
{
// The lstat of the last path found to exist, for the caller of a resolution that ends on it.
thread_local struct stat t_LastSeen;

bool Exists(const char* path)
{
	return ::lstat(path, &t_LastSeen) == 0;
}

const char* FolderArgument(const std::string& folder)
{
	return folder.empty() ? "." : folder.c_str();
}

// Lower-cases text into out, reusing out's storage.
void LowerInto(std::string_view text, std::string& out)
{
	out.assign(text);
	for (char& c : out)
		c = Z_ToLowerAscii(c);
}

struct FolderKey_t
{
	dev_t m_Dev = 0;
	ino_t m_Ino = 0;
	bool operator==(const FolderKey_t&) const = default;
};

struct FolderKeyHash_t
{
	std::size_t operator()(const FolderKey_t& key) const noexcept
	{
		return std::hash<uint64>()((uint64(key.m_Ino) * 0x9E3779B97F4A7C15ull) ^ uint64(key.m_Dev));
	}
};

// A folder's identity and the stamps every change of its entries moves.
struct FolderStamp_t
{
	FolderKey_t m_Key;
	timespec m_Mtime = {};
	timespec m_Ctime = {};
	nlink_t m_nLinks = 0;
	off_t m_nSize = 0;

	static FolderStamp_t Of(const struct stat& st)
	{
		return {{st.st_dev, st.st_ino}, st.st_mtim, st.st_ctim, st.st_nlink, st.st_size};
	}
	bool operator==(const FolderStamp_t& other) const
	{
		return m_Key == other.m_Key && m_Mtime.tv_sec == other.m_Mtime.tv_sec &&
		       m_Mtime.tv_nsec == other.m_Mtime.tv_nsec && m_Ctime.tv_sec == other.m_Ctime.tv_sec &&
		       m_Ctime.tv_nsec == other.m_Ctime.tv_nsec && m_nLinks == other.m_nLinks && m_nSize == other.m_nSize;
	}

	// The public record of a bracket holds the same eight numbers.
	void Store(uint64 (&out)[8]) const
	{
		const uint64 values[8] = {uint64(m_Key.m_Dev),        uint64(m_Key.m_Ino),        uint64(m_Mtime.tv_sec),
		                          uint64(m_Mtime.tv_nsec),    uint64(m_Ctime.tv_sec),     uint64(m_Ctime.tv_nsec),
		                          uint64(m_nLinks),           uint64(m_nSize)};
		std::copy(std::begin(values), std::end(values), out);
	}
	static FolderStamp_t Load(const uint64 (&in)[8])
	{
		FolderStamp_t stamp;
		stamp.m_Key = {dev_t(in[0]), ino_t(in[1])};
		stamp.m_Mtime = {time_t(in[2]), long(in[3])};
		stamp.m_Ctime = {time_t(in[4]), long(in[5])};
		stamp.m_nLinks = nlink_t(in[6]);
		stamp.m_nSize = off_t(in[7]);
		return stamp;
	}
};

// The spellings of one lower-cased name in a folder: nearly always one; the others are kept so that removing the
// smallest brings the next one forward.
struct Spellings_t
{
	std::string m_Smallest;
	std::vector<std::string> m_Others;

	void Add(std::string_view name)
	{
		if (name == m_Smallest || std::find(m_Others.begin(), m_Others.end(), name) != m_Others.end())
			return;
		if (name < m_Smallest)
		{
			m_Others.push_back(std::move(m_Smallest));
			m_Smallest.assign(name);
		}
		else
			m_Others.emplace_back(name);
	}
	// True when no spelling is left.
	bool Remove(std::string_view name)
	{
		if (name != m_Smallest)
		{
			auto it = std::find(m_Others.begin(), m_Others.end(), name);
			if (it != m_Others.end())
				m_Others.erase(it);
			return false;
		}
		if (m_Others.empty())
			return true;
		auto next = std::min_element(m_Others.begin(), m_Others.end());
		m_Smallest = std::move(*next);
		m_Others.erase(next);
		return false;
	}
};

struct NameHash_t
{
	using is_transparent = void;
	std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
};

// The entries of one folder by their ASCII-lowered name. The version changes with every change made in place, and a
// listing read anew gets a version never used before.
struct FolderListing_t
{
	FolderStamp_t m_Stamp;
	uint64 m_nVersion = 0;
	std::unordered_map<std::string, Spellings_t, NameHash_t, std::equal_to<>> m_Names;

	void Add(const std::string& lower, std::string_view name)
	{
		auto [it, added] = m_Names.try_emplace(lower);
		if (added)
			it->second.m_Smallest.assign(name);
		else
			it->second.Add(name);
	}
	void Remove(const std::string& lower, std::string_view name)
	{
		auto it = m_Names.find(lower);
		if (it != m_Names.end() && it->second.Remove(name))
			m_Names.erase(it);
	}
};

// A listing an answer rested on.
struct ListingSeen_t
{
	std::string m_Folder; // as resolved: where to look whether it still holds
	FolderKey_t m_Key;
	uint64 m_nVersion = 0;
};

// How a folder path resolved. It holds while every listing it rested on is unchanged and the resolved leading
// folders still exist.
struct FolderResolution_t
{
	std::string m_Resolved; // trailing '/' unless empty
	std::string m_Existing; // the part of m_Resolved known to exist
	bool m_bExists = false;
	bool m_bLastSeen = false; // the last component was found by its own stat
	bool m_bExact = false;    // the folder exists as given; m_Stat is its stat
	bool m_bExistingListed = false; // the last component of m_Existing was matched in the last listing of m_Listed
	bool m_bThroughNonFolder = false; // a component found by its own lstat, with more after it, is no folder
	struct stat m_Stat = {};
	std::vector<ListingSeen_t> m_Listed;

	void Reset()
	{
		m_Resolved.clear();
		m_Existing.clear();
		m_bExists = m_bLastSeen = m_bExact = m_bExistingListed = m_bThroughNonFolder = false;
		m_Listed.clear();
	}
};

// Listings of the folders case-blind look-ups have needed, keyed by device and inode so any spelling of a folder
// finds its listing, and the resolutions of folder paths built from them. A listing serves while the folder's stamps
// are the ones it was read or last updated with: another program's change moves them, and our own changes update
// the listing and its stamps together (CPathCaseEntryChange).
class CPathCaseCache
{
public:
	// The entry of folder equal to name ignoring ASCII case (the smallest in byte order when several are); false when
	// there is none or the folder cannot be listed. record, when given, notes the listing the answer came from.
	bool FindEntry(const std::string& folder, const struct stat* known, std::string_view name, std::string& found,
	               FolderResolution_t* record)
	{
		struct stat st;
		if (known)
			st = *known;
		else if (::stat(FolderArgument(folder), &st) != 0)
			return false;
		if (!S_ISDIR(st.st_mode))
			return false;
		const FolderStamp_t stamp = FolderStamp_t::Of(st);
		thread_local std::string t_Lower;
		LowerInto(name, t_Lower);
		{
			std::lock_guard<std::mutex> lock(m_Mutex);
			auto it = m_Listings.find(stamp.m_Key);
			if (it != m_Listings.end() && it->second->m_Stamp == stamp)
				return Answer(*it->second, folder, t_Lower, found, record);
		}
		// The stamp is taken before reading, so a change during the read makes the next look-up read again.
		auto listing = std::make_unique<FolderListing_t>();
		listing->m_Stamp = stamp;
		if (!Read(FolderArgument(folder), *listing))
			return false;
		std::lock_guard<std::mutex> lock(m_Mutex);
		return Answer(Keep(std::move(listing)), folder, t_Lower, found, record);
	}

	// The kept resolution of a folder path into out, when it still holds.
	bool FindResolution(const std::string& given, FolderResolution_t& out)
	{
		{
			std::lock_guard<std::mutex> lock(m_Mutex);
			auto it = m_Resolutions.find(given);
			if (it == m_Resolutions.end())
				return false;
			out = it->second;
		}
		if (Holds(out))
			return true;
		// The caller resolves the folder afresh; one that has come to exist as given is not kept again, and a listing
		// version that moved on never comes back, so the kept one would only be checked and found stale again.
		std::lock_guard<std::mutex> lock(m_Mutex);
		m_Resolutions.erase(given);
		return false;
	}

	void KeepResolution(const std::string& given, const FolderResolution_t& resolution)
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		if (m_Resolutions.size() >= kMaxResolutions)
			m_Resolutions.clear();
		m_Resolutions[given] = resolution;
	}

	// Our own change of one entry of a folder. before: the folder's stamps before the change (null when it did not
	// exist); now: after it (null when it is gone). The listing is updated in place when it was current before the
	// change; true then. A listing that was not is dropped: something else changed the folder first.
	bool Apply(const FolderStamp_t* before, const FolderStamp_t* now, std::string_view name, bool exists)
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		if (!now)
		{
			if (before)
				Drop(before->m_Key);
			return false;
		}
		auto it = m_Listings.find(now->m_Key);
		if (it == m_Listings.end())
			return false;
		FolderListing_t& listing = *it->second;
		if (!before || !(listing.m_Stamp == *before))
		{
			Drop(now->m_Key);
			return false;
		}
		thread_local std::string t_Lower;
		LowerInto(name, t_Lower);
		m_nNames -= listing.m_Names.size();
		if (exists)
			listing.Add(t_Lower, name);
		else
			listing.Remove(t_Lower, name);
		m_nNames += listing.m_Names.size();
		listing.m_Stamp = *now;
		listing.m_nVersion = ++m_nLastVersion;
		return true;
	}

	// A folder just made, so known to be empty.
	void KeepEmpty(const FolderStamp_t& stamp)
	{
		auto listing = std::make_unique<FolderListing_t>();
		listing->m_Stamp = stamp;
		std::lock_guard<std::mutex> lock(m_Mutex);
		Keep(std::move(listing));
	}

	// A folder of ours removed, replaced or moved (or changed without a bracket): also the paths below it may now name
	// other folders, listed or not.
	void Forget(const FolderKey_t& key)
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		Drop(key);
		m_TrustedFolders.clear();
		m_Resolutions.clear();
	}

	void ForgetTrustedFolders()
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		m_TrustedFolders.clear();
		m_Resolutions.clear();
	}

	void ForgetFolder(const char* folder)
	{
		struct stat st;
		if (::stat(folder && *folder ? folder : ".", &st) == 0)
			Forget(FolderStamp_t::Of(st).m_Key);
	}

	void Clear()
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		m_Listings.clear();
		m_Resolutions.clear();
		m_TrustedFolders.clear();
		m_nNames = 0;
	}

	void TrustTree(std::string root)
	{
		std::replace(root.begin(), root.end(), '\\', '/');
		if (root.empty() || root[0] != '/')
			return;
		if (root.back() != '/')
			root += '/';
		std::lock_guard<std::mutex> lock(m_Mutex);
		if (std::find(m_TrustedRoots.begin(), m_TrustedRoots.end(), root) == m_TrustedRoots.end())
			m_TrustedRoots.push_back(std::move(root));
		m_bAnyTrusted.store(true, std::memory_order_relaxed);
	}

	void TrustNoTrees()
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		m_TrustedRoots.clear();
		m_TrustedFolders.clear();
		m_bAnyTrusted.store(false, std::memory_order_relaxed);
	}

	// The answer for a path in a folder of a trusted tree noted by an earlier look-up, from the folder's listing without
	// a look at its stamps:
	// -1 when there is none to give (not trusted, a dot segment, or the name is there in its own spelling, which its
	// lstat confirms as before); else whether the path exists, out as a resolution would give it.
	int TrustedAnswer(const std::string& given, std::string& out)
	{
		if (!m_bAnyTrusted.load(std::memory_order_relaxed) || given.size() < 2 || given[0] != '/' ||
		    given.back() == '/')
			return -1;
		const std::size_t slash = given.rfind('/');
		const std::string_view name(given.data() + slash + 1, given.size() - slash - 1);
		if (name == "." || name == "..")
			return -1;
		// Only folders without dot segments or doubled separators are noted.
		const std::string_view folderPath(given.data(), slash + 1);
		thread_local std::string t_Lower;
		std::lock_guard<std::mutex> lock(m_Mutex);
		auto folder = m_TrustedFolders.find(folderPath);
		if (folder == m_TrustedFolders.end())
			return MissingFolderAnswer(folderPath, name, out);
		auto listing = m_Listings.find(folder->second);
		if (listing == m_Listings.end())
			return -1;
		LowerInto(name, t_Lower);
		auto it = listing->second->m_Names.find(t_Lower);
		if (it == listing->second->m_Names.end())
		{
			out = given;
			return 0;
		}
		const Spellings_t& spellings = it->second;
		if (spellings.m_Smallest == name ||
		    std::find(spellings.m_Others.begin(), spellings.m_Others.end(), name) != spellings.m_Others.end())
			return -1;
		out.assign(folderPath).append(spellings.m_Smallest);
		return 1;
	}

	// Under the lock: for a path whose folder a kept resolution in a trusted tree found missing, and still does, the
	// answer a walk would give: missing, the resolved folder followed by the name. -1 otherwise.
	int MissingFolderAnswer(std::string_view folderPath, std::string_view name, std::string& out)
	{
		auto kept = m_Resolutions.find(folderPath);
		if (kept == m_Resolutions.end())
			return -1;
		const FolderResolution_t& resolution = kept->second;
		if (resolution.m_bExists || resolution.m_Existing.empty() || !IsTrusted(resolution.m_Existing))
			return -1;
		for (const ListingSeen_t& seen : resolution.m_Listed)
			if (!IsTrustedListing(seen))
				return -1;
		out.assign(resolution.m_Resolved).append(name);
		return 0;
	}

	// A folder of a trusted tree that exists as spelled (st: its stat, just taken) and whose listing a look-up has
	// just used: the next look-ups there take the listing as it is.
	void NoteTrustedFolder(const std::string& folder, const struct stat& st)
	{
		if (!m_bAnyTrusted.load(std::memory_order_relaxed) || folder.empty() || folder[0] != '/' ||
		    folder.back() != '/')
			return;
		const FolderStamp_t stamp = FolderStamp_t::Of(st);
		std::lock_guard<std::mutex> lock(m_Mutex);
		if (!IsTrusted(folder) || m_TrustedFolders.count(folder) != 0 || HasDotOrDoubledSeparator(folder))
			return;
		auto listing = m_Listings.find(stamp.m_Key);
		if (listing != m_Listings.end() && listing->second->m_Stamp == stamp)
			m_TrustedFolders.emplace(folder, stamp.m_Key);
	}

	uint64 ListingsRead() const { return m_nListingsRead.load(std::memory_order_relaxed); }

private:
	// Whether a kept resolution still holds.
	bool Holds(const FolderResolution_t& kept)
	{
		for (const ListingSeen_t& seen : kept.m_Listed)
		{
			{
				// A trusted folder's listing holds while its version does.
				std::lock_guard<std::mutex> lock(m_Mutex);
				if (IsTrustedListing(seen))
					continue;
			}
			struct stat st;
			if (::stat(FolderArgument(seen.m_Folder), &st) != 0)
				return false;
			const FolderStamp_t stamp = FolderStamp_t::Of(st);
			if (!(stamp.m_Key == seen.m_Key))
				return false;
			std::lock_guard<std::mutex> lock(m_Mutex);
			auto it = m_Listings.find(seen.m_Key);
			if (it == m_Listings.end() || it->second->m_nVersion != seen.m_nVersion || !(it->second->m_Stamp == stamp))
				return false;
		}
		// A listed folder that was checked just now exists, and so does an entry its unchanged listing holds;
		// otherwise the leading folders are checked in one stat.
		if (kept.m_Existing.empty() || kept.m_bExistingListed ||
		    (!kept.m_Listed.empty() && kept.m_Listed.back().m_Folder == kept.m_Existing))
			return true;
		{
			std::lock_guard<std::mutex> lock(m_Mutex);
			if (IsTrusted(kept.m_Existing))
				return true;
		}
		return Exists(kept.m_Existing.c_str());
	}

	// Under the lock: a listing an answer rested on, in a trusted tree and unchanged since.
	bool IsTrustedListing(const ListingSeen_t& seen) const
	{
		if (!m_bAnyTrusted.load(std::memory_order_relaxed) || !IsTrusted(seen.m_Folder))
			return false;
		auto it = m_Listings.find(seen.m_Key);
		return it != m_Listings.end() && it->second->m_nVersion == seen.m_nVersion;
	}

	// Room for every folder of a large tree that one run touches; past it the cache starts afresh.
	static constexpr std::size_t kMaxFolders = 65536;
	static constexpr std::size_t kMaxNames = std::size_t(1) << 22;
	static constexpr std::size_t kMaxResolutions = 65536;

	bool Answer(const FolderListing_t& listing, const std::string& folder, const std::string& lower,
	            std::string& found, FolderResolution_t* record)
	{
		if (record)
			record->m_Listed.push_back({folder, listing.m_Stamp.m_Key, listing.m_nVersion});
		auto it = listing.m_Names.find(lower);
		if (it == listing.m_Names.end())
			return false;
		found = it->second.m_Smallest;
		return true;
	}

	// Under the lock: stores a listing just read in place of any older one of its folder.
	FolderListing_t& Keep(std::unique_ptr<FolderListing_t> listing)
	{
		Drop(listing->m_Stamp.m_Key);
		if (m_Listings.size() >= kMaxFolders || m_nNames + listing->m_Names.size() > kMaxNames)
		{
			m_Listings.clear();
			m_Resolutions.clear();
			m_TrustedFolders.clear();
			m_nNames = 0;
		}
		listing->m_nVersion = ++m_nLastVersion;
		m_nNames += listing->m_Names.size();
		std::unique_ptr<FolderListing_t>& slot = m_Listings[listing->m_Stamp.m_Key];
		slot = std::move(listing);
		return *slot;
	}

	// Under the lock.
	void Drop(const FolderKey_t& key)
	{
		auto it = m_Listings.find(key);
		if (it == m_Listings.end())
			return;
		m_nNames -= it->second->m_Names.size();
		m_Listings.erase(it);
		// A folder gone, replaced or changed by someone else: which folder paths name which folders is learnt anew.
		m_TrustedFolders.clear();
		m_Resolutions.clear();
	}

	// "//", "/./" or "/../" in a folder path that ends in '/'.
	static bool HasDotOrDoubledSeparator(const std::string& folder)
	{
		for (std::size_t i = 0; i + 1 < folder.size(); ++i)
		{
			if (folder[i] != '/')
				continue;
			const char* next = folder.c_str() + i + 1;
			if (next[0] == '/' || (next[0] == '.' && (next[1] == '/' || (next[1] == '.' && next[2] == '/'))))
				return true;
		}
		return false;
	}

	// Under the lock.
	bool IsTrusted(const std::string& folder) const
	{
		for (const std::string& root : m_TrustedRoots)
			if (folder.size() >= root.size() && folder.compare(0, root.size(), root) == 0)
				return true;
		return false;
	}

	bool Read(const char* folder, FolderListing_t& listing)
	{
		DIR* dir = ::opendir(folder);
		if (!dir)
			return false;
		m_nListingsRead.fetch_add(1, std::memory_order_relaxed);
		std::string lower;
		while (const dirent* entry = ::readdir(dir))
		{
			const char* name = entry->d_name;
			if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
				continue;
			const std::string_view text(name);
			LowerInto(text, lower);
			listing.Add(lower, text);
		}
		::closedir(dir);
		return true;
	}

	std::mutex m_Mutex;
	std::unordered_map<FolderKey_t, std::unique_ptr<FolderListing_t>, FolderKeyHash_t> m_Listings;
	std::unordered_map<std::string, FolderResolution_t, NameHash_t, std::equal_to<>> m_Resolutions;
	std::size_t m_nNames = 0;
	uint64 m_nLastVersion = 0;
	// Trees nobody but us changes during the run, and the folders in them known to exist as spelled, by the key of
	// their listing.
	std::vector<std::string> m_TrustedRoots;
	std::unordered_map<std::string, FolderKey_t, NameHash_t, std::equal_to<>> m_TrustedFolders;
	std::atomic<bool> m_bAnyTrusted{false};
	std::atomic<uint64> m_nListingsRead{0};
};

CPathCaseCache& Cache()
{
	static CPathCaseCache* s_pCache = new CPathCaseCache; // used until exit, never destroyed
	return *s_pCache;
}

// Walks the components of a path that does not exist as given: each one that does not exist is matched against its
// folder's entries. The folder built so far always exists in its stored case; after the first component with no
// match the rest is kept as given.
// firstKnownMissing: the first component was just found missing in built. builtStat, when given: the stat of built
// taken just now.
void Walk(const std::string& given, std::size_t from, std::string built, bool exists, bool firstKnownMissing,
          FolderResolution_t& result, const struct stat* builtStat = nullptr)
{
	std::size_t i = from;
	std::string probe, found;
	while (i < given.size())
	{
		std::size_t j = given.find('/', i);
		if (j == std::string::npos)
			j = given.size();
		const std::string_view comp(given.data() + i, j - i);
		bool matched = false;
		result.m_bLastSeen = false;
		if (exists && comp != "." && comp != "..")
		{
			bool missing = firstKnownMissing && i == from;
			if (!missing)
			{
				probe.assign(built).append(comp);
				missing = !Exists(probe.c_str());
			}
			result.m_bLastSeen = !missing;
			if (!missing && j < given.size() && !S_ISDIR(t_LastSeen.st_mode))
				result.m_bThroughNonFolder = true;
			if (missing)
			{
				if (Cache().FindEntry(built, i == from ? builtStat : nullptr, comp, found, &result))
					matched = true;
				else
				{
					exists = false;
					result.m_Existing = built;
				}
			}
			if (exists)
				result.m_bExistingListed = matched;
		}
		else if (exists)
			result.m_bExistingListed = false;
		if (matched)
			built += found;
		else
			built += comp;
		if (j < given.size())
			built += '/';
		i = j + 1;
		// Doubled separators add nothing.
		while (i < given.size() && given[i] == '/')
			++i;
	}
	result.m_bExists = exists;
	if (exists)
		result.m_Existing = built;
	else if (result.m_Existing.empty())
		result.m_Existing = built.substr(0, from);
	result.m_Resolved = std::move(built);
}

// The folder part of a path (up to and with its last '/'), resolved into result; its resolution is kept for the next
// path in it.
void ResolveFolder(const std::string& folder, FolderResolution_t& result)
{
	result.Reset();
	result.m_Resolved = folder;
	result.m_bExists = true;
	if (folder.empty() || folder.find_first_not_of('/') == std::string::npos)
		return;
	// A kept resolution is only made for a folder missing as given, and holds until that changes.
	if (Cache().FindResolution(folder, result))
		return;
	result.Reset();
	result.m_Resolved = folder;
	result.m_bExists = true;
	// With its trailing '/' the stat follows a link as the walk would.
	if (::stat(folder.c_str(), &result.m_Stat) == 0)
	{
		result.m_bExact = true;
		return;
	}
	result.Reset();
	std::size_t i = 0;
	std::string built;
	if (folder[0] == '/')
	{
		built = "/";
		while (i < folder.size() && folder[i] == '/')
			++i;
	}
	// The deepest leading folder that exists as given, looked for from the end, where the missing folders of a path
	// about to be made lie: every folder above it exists as given too, so the walk starts there.
	struct stat leading;
	bool leadingSeen = false;
	thread_local std::string t_Leading;
	for (std::size_t slash = folder.size() >= 2 ? folder.rfind('/', folder.size() - 2) : std::string::npos;
	     slash != std::string::npos && slash >= i; slash = slash > 0 ? folder.rfind('/', slash - 1) : std::string::npos)
	{
		t_Leading.assign(folder, 0, slash + 1);
		if (::stat(t_Leading.c_str(), &leading) == 0)
		{
			built = t_Leading;
			i = slash + 1;
			leadingSeen = true;
			break;
		}
	}
	Walk(folder, i, std::move(built), true, false, result, leadingSeen ? &leading : nullptr);
	// A folder path through an entry that is no folder is answered but not kept: no listing it rests on would tell
	// that our own removal of that entry, or a new spelling beside it, changed the answer.
	if (result.m_bThroughNonFolder)
		return;
	Cache().KeepResolution(folder, result);
}

// '\' to '/'.
std::string SlashedPath(const char* path)
{
	std::string p = path ? path : "";
	std::replace(p.begin(), p.end(), '\\', '/');
	return p;
}

// The folder of a path and its last component; trailing separators belong to neither.
void SplitPath(const std::string& path, std::string& folder, std::string_view& name)
{
	std::size_t end = path.size();
	while (end > 1 && path[end - 1] == '/')
		--end;
	const std::size_t slash = path.rfind('/', end ? end - 1 : 0);
	if (slash == std::string::npos)
	{
		folder.clear();
		name = std::string_view(path.data(), end);
		return;
	}
	folder = slash == 0 ? "/" : path.substr(0, slash);
	name = std::string_view(path.data() + slash + 1, end > slash ? end - slash - 1 : 0);
}

// One path of a bracketed change: '/' separators, its folder and its last component.
struct ChangedPath_t
{
	std::string m_Path;
	std::string m_Folder;
	std::string_view m_Name;

	explicit ChangedPath_t(const char* path) : m_Path(SlashedPath(path)) { SplitPath(m_Path, m_Folder, m_Name); }
	ChangedPath_t(const ChangedPath_t&) = delete;
	ChangedPath_t& operator=(const ChangedPath_t&) = delete;
	const char* Folder() const { return FolderArgument(m_Folder); }
};

// entry, when given, gets the lstat of the result when it exists: the last one taken, always of the result's last
// component.
bool Resolve(const char* path, std::string& out, struct stat* entry = nullptr)
{
	std::string given = SlashedPath(path);
	if (given.empty())
	{
		out.clear();
		return false;
	}
	switch (Cache().TrustedAnswer(given, out))
	{
	case 0:
		return false;
	case 1:
		// Another spelling of the name: the one found must be there as the walk would check.
		if (!Exists(out.c_str()))
			return false;
		if (entry)
			*entry = t_LastSeen;
		return true;
	default:
		break;
	}
	if (Exists(given.c_str()))
	{
		out = std::move(given);
		if (entry)
			*entry = t_LastSeen;
		return true;
	}
	// From here on doubled separators count as one.
	given.erase(std::unique(given.begin(), given.end(), [](char a, char b) { return a == '/' && b == '/'; }),
	            given.end());

	// The folder part resolves once for every file in it; only the last component is looked up here.
	std::size_t end = given.size();
	while (end > 1 && given[end - 1] == '/')
		--end;
	const std::size_t slash = given.rfind('/', end - 1);
	thread_local std::string t_Folder;
	t_Folder.assign(given, 0, slash == std::string::npos ? 0 : slash + 1);
	thread_local FolderResolution_t t_Resolved, t_Leaf;
	ResolveFolder(t_Folder, t_Resolved);
	// In a folder that exists as given, the last component was just found missing.
	t_Leaf.Reset();
	Walk(given, t_Folder.size(), t_Resolved.m_Resolved, t_Resolved.m_bExists, t_Resolved.m_Resolved == t_Folder,
	     t_Leaf, t_Resolved.m_bExact ? &t_Resolved.m_Stat : nullptr);
	if (t_Resolved.m_bExact)
		Cache().NoteTrustedFolder(t_Folder, t_Resolved.m_Stat);
	out = t_Leaf.m_Resolved;
	const bool exists = t_Leaf.m_bExists && (t_Leaf.m_bLastSeen || Exists(out.c_str()));
	if (exists && entry)
		*entry = t_LastSeen;
	return exists;
}
} // namespace

bool Plat_ResolvePathCase(const char* path, CBufferString& out)
{
	std::string resolved;
	const bool ok = Resolve(path, resolved);
	out.Set(resolved.c_str(), int(resolved.size()));
	return ok;
}

bool Plat_ResolvePathCase(const char* path, CBufferString& out, struct stat* entry)
{
	std::string resolved;
	const bool ok = Resolve(path, resolved, entry);
	out.Set(resolved.c_str(), int(resolved.size()));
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

CPathCaseEntryChange::CPathCaseEntryChange(const char* path, const char* other)
{
	const int error = errno;
	Look(0, path, nullptr);
	Look(1, other, nullptr);
	errno = error;
}

CPathCaseEntryChange::CPathCaseEntryChange(const char* path, const KnownEntry_t& known)
{
	const int error = errno;
	Look(0, path, &known);
	errno = error;
}

void CPathCaseEntryChange::Look(int i, const char* path, const KnownEntry_t* known)
{
	Before_t& before = m_Before[i];
	before.m_pPath = path && *path ? path : nullptr;
	if (!before.m_pPath)
		return;
	const ChangedPath_t changed(before.m_pPath);
	struct stat st;
	const bool folderThere = ::stat(changed.Folder(), &st) == 0;
	if (!folderThere)
		before.m_nFolderError = errno;
	else if (S_ISDIR(st.st_mode))
	{
		before.m_bFolderSeen = true;
		FolderStamp_t::Of(st).Store(before.m_Folder);
	}
	else
		before.m_nFolderError = ENOTDIR;
	// An entry needs its folder: where the folder's own stat failed, an lstat through it fails as well.
	if (!folderThere)
		return;
	if (known && known->m_bLooked)
	{
		if (!known->m_pLstat)
			return;
		st = *known->m_pLstat;
	}
	else if (::lstat(changed.m_Path.c_str(), &st) != 0)
		return;
	before.m_bEntrySeen = true;
	before.m_nEntryMode = uint32(st.st_mode);
	if (S_ISDIR(st.st_mode))
	{
		before.m_bWasFolder = true;
		before.m_nDevice = uint64(st.st_dev);
		before.m_nInode = uint64(st.st_ino);
	}
}

void CPathCaseEntryChange::Done()
{
	if (m_bDone)
		return;
	m_bDone = true;
	// Callers read errno of their change after this has run.
	const int error = errno;
	// A rename within one folder changes it once for both names: the second name is checked against the stamps the
	// first one left.
	bool sharedFolderUpdated = false;
	FolderStamp_t sharedNow;
	for (int i = 0; i < 2; ++i)
	{
		const Before_t& before = m_Before[i];
		if (!before.m_pPath)
			continue;
		const ChangedPath_t changed(before.m_pPath);
		const std::string_view name = changed.m_Name;
		struct stat st;
		const bool exists = ::lstat(changed.m_Path.c_str(), &st) == 0;
		// A removed or replaced folder's inode may come back as another folder: its listing goes.
		if (before.m_bWasFolder &&
		    (!exists || uint64(st.st_dev) != before.m_nDevice || uint64(st.st_ino) != before.m_nInode))
			Cache().Forget({dev_t(before.m_nDevice), ino_t(before.m_nInode)});
		if (i == 0 && m_bMadeEmptyFolder && exists && S_ISDIR(st.st_mode))
			Cache().KeepEmpty(FolderStamp_t::Of(st));

		FolderStamp_t was = FolderStamp_t::Load(before.m_Folder);
		if (i == 1 && sharedFolderUpdated && m_Before[0].m_bFolderSeen && before.m_bFolderSeen &&
		    was.m_Key == FolderStamp_t::Load(m_Before[0].m_Folder).m_Key)
			was = sharedNow;
		FolderStamp_t now;
		const bool folderThere = ::stat(changed.Folder(), &st) == 0 && S_ISDIR(st.st_mode);
		if (folderThere)
			now = FolderStamp_t::Of(st);
		if (name.empty() || name == "." || name == "..")
		{
			// Not an entry of a folder: nothing to update, only listings to drop.
			if (before.m_bFolderSeen)
				Cache().Forget(was.m_Key);
			continue;
		}
		const bool updated =
		    Cache().Apply(before.m_bFolderSeen ? &was : nullptr, folderThere ? &now : nullptr, name, exists);
		if (i == 0)
		{
			sharedFolderUpdated = updated;
			sharedNow = now;
		}
	}
	errno = error;
}

void Plat_PathCaseEntryChanged(const char* path, bool mayBeFolder)
{
	if (!path || !*path)
		return;
	const ChangedPath_t changed(path);
	// Whatever the change was, folder paths below it are learnt anew even where neither folder is there any more.
	Cache().ForgetTrustedFolders();
	Cache().ForgetFolder(changed.Folder());
	struct stat st;
	if (mayBeFolder && ::lstat(changed.m_Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
		Cache().ForgetFolder(changed.m_Path.c_str());
}

void Plat_PathCaseForgetListings()
{
	Cache().Clear();
}

void Plat_PathCaseTrustTree(const char* folder)
{
	if (folder)
		Cache().TrustTree(folder);
}

void Plat_PathCaseTrustNoTrees()
{
	Cache().TrustNoTrees();
}

uint64 Plat_PathCaseListingsRead()
{
	return Cache().ListingsRead();
}
