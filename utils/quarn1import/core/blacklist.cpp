#include "blacklist.h"

#include <pcf_to_quarn2/pcf_to_quarn2.h>

#include "bytewords.h"
#include "folderrunsearch.h"
#include "importerlogging.h"
#include "listedpath.h"
#include "loweredfilelist.h"
#include "materialconverters.h"
#include "pooledlistmoves.h"
#include "shownlines.h"
#include "textfileimportmap.h"

#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/parallelfor.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstringtoken.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/materialconversion.h>
#include <quarn1importlib/pathmapping.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
constexpr const char* BLACKLIST_FILE = "quarn1import_blacklist.txt";
constexpr uint32 NO_EXTENSION = LoweredFileList_t::kNoExtension;

KeyValues* s_pBlackList = nullptr;

// Paths and parts are compared case-blind; lowering both once turns every test into a plain substring search.
void Lower(const char* text, CBufferString& out)
{
	out.Set(text);
	out.ToLowerFast();
}

void LowerAll(CUtlVector<CUtlString>& parts)
{
	for (int i = 0; i < parts.Count(); ++i)
	{
		CBufferString lowered;
		Lower(parts[i].Get(), lowered);
		parts[i].Set(lowered.Get());
	}
}

// parts lower-cased already.
bool ContainsAny(const char* loweredPath, const CUtlVector<CUtlString>& parts)
{
	for (int i = 0; i < parts.Count(); ++i)
	{
		if (strstr(loweredPath, parts[i].Get()))
			return true;
	}
	return false;
}

// The same over a list's runs of one folder: one search per part, each with its own memo (a copy per thread).
class CAnyPartSearch
{
public:
	// parts lower-cased already; they must outlive the search.
	explicit CAnyPartSearch(const CUtlVector<CUtlString>& parts)
	{
		m_Parts.reserve(size_t(parts.Count()));
		for (int i = 0; i < parts.Count(); ++i)
			m_Parts.emplace_back(std::string_view(parts[i].Get(), size_t(parts[i].Length())));
	}
	bool In(const RunPath_t& path)
	{
		for (CRunPartSearch& part : m_Parts)
		{
			if (part.In(path))
				return true;
		}
		return false;
	}

private:
	std::vector<CRunPartSearch> m_Parts;
};

// Whether text[0, length) holds a '\\' or a '/', eight bytes at a time: a name is a word or two.
bool HasSeparator(const char* text, size_t length)
{
	if (length == 0)
		return false;
	uint64 separators = 0;
	bytewords::ScanWordsOf(text, length, [&](uint64 word) {
		separators |= bytewords::AnyByteIs(word, '\\') | bytewords::AnyByteIs(word, '/');
	});
	return separators != 0;
}

bool AnyIsStar(const CUtlVector<CUtlString>& parts)
{
	for (int i = 0; i < parts.Count(); ++i)
	{
		if (Z_stricmp_fast(parts[i].Get(), "*") == 0)
			return true;
	}
	return false;
}

// Whether test says that no path of lowered's run passes it; a test that cannot say so (a plain function of one path)
// never does.
template <typename Test_t> bool MissesRun(Test_t& test, const RunPath_t& lowered)
{
	if constexpr (requires { test.MissesRun(lowered); })
		return test.MissesRun(lowered);
	else
		return false;
}

// The list under filtering: every path lower-cased once for all passes, its extension and its run of paths in one
// folder found once. A pass walks the files still in from the last to the first (the order of its warnings) and marks
// removals; the survivors close ranks when the filter compacts (at the latest when it ends), so no pass moves the tail
// per removal.
template <class Entry_t> class CBlacklistFilter
{
public:
	// prebuilt: the list lower-cased already (by the scan), taken over when it is in step with the list.
	explicit CBlacklistFilter(CUtlVector<Entry_t>& list, std::vector<uint8>* companion = nullptr,
	                          LoweredFileList_t* prebuilt = nullptr)
	    : m_List(list), m_pCompanion(companion)
	{
		if (prebuilt && prebuilt->Count() == list.Count() && prebuilt->m_Extensions.size() == size_t(list.Count()))
			TakeOver(*prebuilt);
		else
			Build();
	}
	~CBlacklistFilter() { Compact(); }
	CBlacklistFilter(const CBlacklistFilter&) = delete;
	CBlacklistFilter& operator=(const CBlacklistFilter&) = delete;

	struct Warning_t
	{
		const char* m_pPrefix;
		const char* m_pSuffix;
	};

	// Removes the files still in for which test (lowered path, lowered extension or null) -> bool holds; report
	// (path) is called for each, from the last file to the first. The tests run on the thread pool, each block of
	// files with its own copy of test (so the searches it holds keep their memos to themselves); test must have no
	// other effect, everything with an effect belongs in report.
	template <typename Test_t, typename Report_t> int Remove(const Test_t& test, Report_t&& report)
	{
		Decide(nullptr, test);
		return Report(1, [&](size_t i) { report(m_List[int(i)].Get()); });
	}

	// The same where each removal is reported with the warning prefix + path (shown) + suffix, as LogPathMessage
	// sends it. The warnings are made with the tests on the thread pool when a scan vouches for the paths they show,
	// and sent in their order from this thread.
	template <typename Test_t> int Remove(const Test_t& test, const char* prefix, const char* suffix)
	{
		const Warning_t warning = {prefix, suffix};
		const Warning_t* const warnings[] = {&warning};
		const bool madeAhead = WarningsMadeAhead();
		Decide(madeAhead ? warnings : nullptr, test);
		return ReportWithWarning(1, madeAhead, warning);
	}

	// Passes that run one after the other, decided in one sweep over the list: a file goes to the first pass whose
	// test holds for it, which is the pass that would remove it, since a later pass sees only what the earlier ones
	// left. warnings: per pass, its warning (made ahead as Remove makes it) or null for a pass reported otherwise; the
	// whole array null for none. Each pass is then reported in its turn with ReportDecided or ReportDecidedWarnings.
	template <typename... Tests_t> void DecideInTurn(const Warning_t* const* warnings, const Tests_t&... tests)
	{
		m_bDecidedAhead = warnings && WarningsMadeAhead();
		Decide(m_bDecidedAhead ? warnings : nullptr, tests...);
	}
	// Pass (from 1) of the last DecideInTurn: report (path) for each of its files, from the last to the first.
	template <typename Report_t> int ReportDecided(uint8 pass, Report_t&& report)
	{
		return Report(pass, [&](size_t i) { report(m_List[int(i)].Get()); });
	}
	int ReportDecidedWarnings(uint8 pass, const Warning_t& warning)
	{
		return ReportWithWarning(pass, m_bDecidedAhead, warning);
	}

	// Drops the marked files from the list; the filter stays in step with it. The survivors are moved on the pool in
	// one pass, each block of the list to where its first survivor goes.
	void Compact()
	{
		if (m_nPending == 0)
			return;
		const size_t count = m_Texts.size();
		const std::vector<int> starts = KeptStartsOfBlocks(m_Removed.data(), int(count), int(CHUNK));
		const size_t kept = size_t(starts.back());
		CUtlVector<Entry_t> list;
		list.AddMultipleToTail(int(kept));
		std::vector<const char*> texts(kept);
		std::vector<uint32> lengths(kept);
		std::vector<uint32> extensions(kept);
		std::vector<uint32> folderLengths(kept);
		std::vector<uint64_t> runs(kept);
		std::vector<uint8> companion(m_pCompanion ? kept : 0);
		ParallelFor(int(starts.size()) - 1, "Blacklist", [&](int chunk) {
			const size_t end = std::min(count, size_t(chunk + 1) * CHUNK);
			size_t write = size_t(starts[size_t(chunk)]);
			for (size_t read = size_t(chunk) * CHUNK; read < end; ++read)
			{
				if (m_Removed[read])
				{
					m_List[int(read)].Purge();
					continue;
				}
				list[int(write)] = std::move(m_List[int(read)]);
				texts[write] = m_Texts[read];
				lengths[write] = m_Lengths[read];
				extensions[write] = m_Extensions[read];
				folderLengths[write] = m_FolderLengths[read];
				runs[write] = m_Runs[read];
				if (m_pCompanion)
					companion[write] = (*m_pCompanion)[read];
				++write;
			}
		});
		m_List.Swap(list);
		m_Texts = std::move(texts);
		m_Lengths = std::move(lengths);
		m_Extensions = std::move(extensions);
		m_FolderLengths = std::move(folderLengths);
		m_Runs = std::move(runs);
		if (m_pCompanion)
			*m_pCompanion = std::move(companion);
		m_Removed.assign(kept, 0);
		m_nPending = 0;
	}

	// The list closed up and its lowered paths handed over, entry for entry; the filter is done with them.
	void HandOver(LoweredFileList_t& lowered)
	{
		Compact();
		lowered.m_Blocks = std::move(m_Blocks);
		lowered.m_Texts = std::move(m_Texts);
		lowered.m_Lengths = std::move(m_Lengths);
		lowered.m_FolderLengths = std::move(m_FolderLengths);
		lowered.m_Runs = std::move(m_Runs);
		lowered.m_Extensions = std::move(m_Extensions);
		lowered.m_bRunsSpeltAlike = m_bRunsSpeltAlike;
		m_Blocks.clear();
		m_Texts.clear();
		m_Lengths.clear();
		m_Extensions.clear();
		m_FolderLengths.clear();
		m_Runs.clear();
		m_Removed.clear();
	}

	// The same with the list left as it is: marks gets one byte per entry (1 for each file dropped), and lowered (where
	// given) stays in step with the list, the dropped files included. For a step that closes ranks with a move of its
	// own.
	void HandOverMarked(LoweredFileList_t* lowered, std::vector<uint8>& marks)
	{
		marks = std::move(m_Removed);
		m_Removed.clear();
		m_nPending = 0;
		if (!lowered)
			return;
		lowered->m_Blocks = std::move(m_Blocks);
		lowered->m_Texts = std::move(m_Texts);
		lowered->m_Lengths = std::move(m_Lengths);
		lowered->m_FolderLengths = std::move(m_FolderLengths);
		lowered->m_Runs = std::move(m_Runs);
		lowered->m_Extensions = std::move(m_Extensions);
		lowered->m_bRunsSpeltAlike = m_bRunsSpeltAlike;
		m_Blocks.clear();
		m_Texts.clear();
		m_Lengths.clear();
		m_Extensions.clear();
		m_FolderLengths.clear();
		m_Runs.clear();
	}

	// After the list was changed by someone else.
	void Rebuild()
	{
		m_nPending = 0;
		Build();
	}

private:
	static bool WarningsMadeAhead()
	{
		return CDisplayPathScanScope::Current() && LoggingSystem_IsChannelEnabled(LOG_QUARN1IMPORT, LS_WARNING);
	}

	// m_Hits for every file still in: the first of tests (from 1) that holds, 0 for none; with warnings, each hit's
	// warning text (terminated) in its block's buffer, for the passes that have one.
	template <typename... Tests_t> void Decide(const Warning_t* const* warnings, const Tests_t&... tests)
	{
		static_assert(sizeof...(Tests_t) > 0 && sizeof...(Tests_t) < 255);
		const size_t count = m_Texts.size();
		const int chunks = int((count + CHUNK - 1) / CHUNK);
		m_Hits.assign(count, 0);
		m_HitsOfChunk.resize(size_t(chunks));
		if (warnings)
		{
			m_Warnings.resize(size_t(chunks));
			m_WarningAt.resize(count);
		}
		ParallelForShown(chunks, "Blacklist", [&](int chunk) {
			std::tuple<Tests_t...> blockTests(tests...);
			const size_t begin = size_t(chunk) * CHUNK;
			const size_t end = std::min(count, begin + CHUNK);
			std::vector<uint32>& hits = m_HitsOfChunk[size_t(chunk)];
			hits.clear();
			// The arrays are held by their pointers here: a pass stored may alias the vectors' own fields, which
			// would be read again for every file.
			const uint8* const removed = m_Removed.data();
			uint8* const passes = m_Hits.data();
			const char* const* const texts = m_Texts.data();
			const uint32* const lengths = m_Lengths.data();
			const uint32* const folderLengths = m_FolderLengths.data();
			const uint64_t* const runs = m_Runs.data();
			const uint32* const extensions = m_Extensions.data();
			for (size_t i = begin; i < end; ++i)
			{
				if (removed[i])
					continue;
				RunPath_t lowered;
				lowered.m_pText = texts[i];
				lowered.m_nLength = lengths[i];
				lowered.m_nFolderLength = folderLengths[i];
				lowered.m_nRun = runs[i];
				const char* extension = extensions[i] == NO_EXTENSION ? nullptr : lowered.m_pText + extensions[i];
				uint8 pass = 1;
				const bool hit = std::apply(
				    [&](auto&... test) { return ((test(lowered, extension) || (++pass, false)) || ...); }, blockTests);
				if (hit)
				{
					passes[i] = pass;
					hits.push_back(uint32(i));
				}
				// Where every test misses the whole folder, its other paths (hits 0 already) are passed over.
				else if (std::apply([&](auto&... test) { return (MissesRun(test, lowered) && ...); }, blockTests))
				{
					while (i + 1 < end && runs[i + 1] == lowered.m_nRun)
						++i;
				}
			}
			if (!warnings)
				return;
			std::string& text = m_Warnings[size_t(chunk)].m_Text;
			text.clear();
			// Room for warnings of paths of a usual length, so the text is not moved as it grows.
			text.reserve(hits.size() * 192);
			// An absolute path the scan vouches for is shown as spelt as stored; the block's paths run through its
			// folders in order, so one position serves them all.
			const CFileCaseCache* scanned = CDisplayPathScanScope::Current();
			CFileCaseCache::ScanPosition_t position;
			CStoredPathMessages storedMessages;
			for (const uint32 i : hits)
			{
				if (!warnings[m_Hits[i] - 1])
					continue;
				const Warning_t* warning = warnings[m_Hits[i] - 1];
				m_WarningAt[i] = uint32(text.size());
				const char* path = m_List[int(i)].Get();
				// The scan's own mark spares the question.
				const bool marked = m_pCompanion && (*m_pCompanion)[i];
				const bool vouched = scanned && Z_IsPathSeparator(path[0]) &&
				                     (marked || scanned->IsStoredCaseOfScanNear(path, position));
				if (vouched)
					storedMessages.Append(text, warning->m_pPrefix, path, warning->m_pSuffix);
				else
					AppendPathMessage(text, warning->m_pPrefix, path, warning->m_pSuffix);
				text.push_back('\0');
			}
		});
	}

	// Marks the hits of pass removed, calling report (index) for each from the last to the first. Only the files hit
	// by some test are looked at, from each block's list of them.
	template <typename Report_t> int Report(uint8 pass, Report_t&& report)
	{
		int removed = 0;
		for (size_t chunk = m_HitsOfChunk.size(); chunk-- > 0;)
		{
			const std::vector<uint32>& hits = m_HitsOfChunk[chunk];
			for (size_t h = hits.size(); h-- > 0;)
			{
				const size_t i = hits[h];
				if (m_Hits[i] != pass)
					continue;
				m_Removed[i] = 1;
				++removed;
				report(i);
			}
		}
		m_nPending += removed;
		return removed;
	}

	int ReportWithWarning(uint8 pass, bool madeAhead, const Warning_t& warning)
	{
		if (!LoggingSystem_IsChannelEnabled(LOG_QUARN1IMPORT, LS_WARNING))
			return Report(pass, [](size_t) {});
		if (!madeAhead)
			return Report(pass, [&](size_t i) {
				LogPathMessage(LS_WARNING, Color(), warning.m_pPrefix, m_List[int(i)].Get(), warning.m_pSuffix);
			});
		// The thousands of one-line warnings of a scan go out in blocks of lines, each line still one warning to the
		// warning collector.
		CLogLineBlocks lines(LOG_QUARN1IMPORT, LS_WARNING, Color(), true);
		return Report(pass, [&](size_t i) {
			const char* text = m_Warnings[i / CHUNK].m_Text.data() + m_WarningAt[i];
			const std::string_view line(text);
			if (!line.empty() && line.find('\n') == line.size() - 1)
				lines.AddLine({line});
			else
			{
				lines.Flush();
				LoggingSystem_LogDirect(LOG_QUARN1IMPORT, LS_WARNING, Color(), text);
			}
		});
	}

	RunPath_t PathAt(size_t i) const
	{
		RunPath_t path;
		path.m_pText = m_Texts[i];
		path.m_nLength = m_Lengths[i];
		path.m_nFolderLength = m_FolderLengths[i];
		path.m_nRun = m_Runs[i];
		return path;
	}

	void TakeOver(LoweredFileList_t& lowered)
	{
		m_Blocks = std::move(lowered.m_Blocks);
		m_Texts = std::move(lowered.m_Texts);
		m_Lengths = std::move(lowered.m_Lengths);
		m_Extensions = std::move(lowered.m_Extensions);
		m_FolderLengths = std::move(lowered.m_FolderLengths);
		m_Runs = std::move(lowered.m_Runs);
		m_bRunsSpeltAlike = lowered.m_bRunsSpeltAlike;
		lowered.Clear();
		m_Removed.assign(m_Texts.size(), 0);
	}

	void Build()
	{
		m_bRunsSpeltAlike = false;
		const size_t count = size_t(m_List.Count());
		m_Texts.resize(count);
		m_Extensions.resize(count);
		m_FolderLengths.resize(count);
		m_Runs.resize(count);
		m_Removed.assign(count, 0);
		m_Lengths.resize(count);
		const int chunks = int((count + CHUNK - 1) / CHUNK);
		m_Blocks.clear();
		m_Blocks.resize(size_t(chunks));
		// Each block of paths is measured and lowered by one job into a buffer of its own, so its paths are read
		// from memory once and are still at hand when they are copied.
		ParallelFor(chunks, "Blacklist", [&](int chunk) {
			const size_t begin = size_t(chunk) * CHUNK;
			const size_t end = std::min(count, begin + CHUNK);
			size_t total = 0;
			for (size_t i = begin; i < end; ++i)
			{
				m_Lengths[i] = uint32(strlen(m_List[int(i)].Get()));
				total += m_Lengths[i] + 1;
			}
			// Not zero-filled first: every byte is written below.
			m_Blocks[size_t(chunk)].reset(new char[total]);
			char* at = m_Blocks[size_t(chunk)].get();
			for (size_t i = begin; i < end; ++i)
			{
				const char* path = m_List[int(i)].Get();
				char* lowered = at;
				const uint32 length = m_Lengths[i];
				at += length + 1;
				// A path of the folder before it (as spelt) takes that folder's lowered text as it is: only its name is
				// lowered.
				const uint32 previousFolder = i > begin ? m_FolderLengths[i - 1] : 0;
				const char* previousPath = i > begin ? m_List[int(i - 1)].Get() : nullptr;
				const bool spelledAsBefore = previousFolder > 0 && previousFolder <= length &&
				                             memcmp(previousPath, path, previousFolder) == 0;
				const uint32 copied = spelledAsBefore ? previousFolder : 0;
				if (copied)
					memcpy(lowered, m_Texts[i - 1], copied);
				LowerAsciiCopy(lowered + copied, path + copied, length + 1 - copied);
				m_Texts[i] = lowered;
				// The extension: after the last dot of the last component.
				uint32 extension = NO_EXTENSION;
				for (uint32 c = length; c-- > 0;)
				{
					if (path[c] == '.')
					{
						extension = c + 1;
						break;
					}
					if (path[c] == '/' || path[c] == '\\')
						break;
				}
				m_Extensions[i] = extension;
				// A path stays in the run of the one before it when their lowered folders are the same; each block
				// starts runs of its own. Spelt with the folder before it and no separator after that, a path is of
				// that folder: only its name is read.
				if (copied && !HasSeparator(path + copied, length - copied))
				{
					m_FolderLengths[i] = copied;
					m_Runs[i] = m_Runs[i - 1];
					continue;
				}
				const uint32 folderLength = uint32(FolderPartLength(lowered, length));
				m_FolderLengths[i] = folderLength;
				const bool sameFolder = i > begin && m_FolderLengths[i - 1] == folderLength &&
				                        (copied == folderLength || memcmp(m_Texts[i - 1], lowered, folderLength) == 0);
				m_Runs[i] = sameFolder ? m_Runs[i - 1] : NewFolderRunId();
			}
		});
	}

	// Files per job of the thread pool.
	static constexpr size_t CHUNK = 4096;

	CUtlVector<Entry_t>& m_List;
	std::vector<uint8>* m_pCompanion; // one byte per file, moved with it
	std::vector<std::unique_ptr<char[]>> m_Blocks; // the lowered paths, a block of the list each
	std::vector<const char*> m_Texts;              // each path's lowered text, in its block
	std::vector<uint32> m_Lengths;
	std::vector<uint32> m_Extensions;
	std::vector<uint32> m_FolderLengths;
	std::vector<uint64_t> m_Runs;
	std::vector<uint8> m_Removed;
	std::vector<uint8> m_Hits; // the decisions of the pass under way
	std::vector<std::vector<uint32>> m_HitsOfChunk; // per block: its files with a hit, in order
	std::vector<JoinedLines_t> m_Warnings; // per block: the warnings of the pass under way
	std::vector<uint32> m_WarningAt;       // per file hit: where its warning starts in its block's text
	int m_nPending = 0;
	bool m_bDecidedAhead = false; // the last DecideInTurn made its warnings ahead
	bool m_bRunsSpeltAlike = false; // the runs are the scan's
};
} // namespace

void SetCurrentBlackList(KeyValues* tree)
{
	if (s_pBlackList && s_pBlackList != tree)
		s_pBlackList->deleteThis();
	s_pBlackList = tree;
}

KeyValues* GetCurrentBlackList() { return s_pBlackList; }

void FreeBlackList() { SetCurrentBlackList(nullptr); }

namespace
{
template <class Entry_t> int BlacklistFilesOfAssetType(const char* assetType, CBlacklistFilter<Entry_t>& filter)
{
	if (!s_pBlackList || !s_pBlackList->GetFirstSubKey())
		return 0;

	const bool isParticleSystem = Z_stricmp_fast(assetType, "particlesystem") == 0;
	CUtlVector<CUtlString> entries;
	CUtlVector<CUtlString> exceptions;
	const char* lastNonException = "";
	for (KeyValues* key = s_pBlackList->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		const char* name = key->GetName();
		if (Z_stricmp_fast(name, "exception") == 0)
		{
			if (Z_stricmp_fast(lastNonException, "*") == 0 || Z_stricmp_fast(lastNonException, assetType) == 0)
				exceptions.AddToTail(CUtlString(key->GetString()));
			continue;
		}
		lastNonException = name;
		if (Z_stricmp_fast(name, assetType) != 0)
			continue;
		if (isParticleSystem)
			AddBlacklistedParticleSystem(key->GetString());
		else
			entries.AddToTail(CUtlString(key->GetString()));
	}
	if (entries.Count() == 0)
		return 0;

	const bool anyType = Z_stricmp_fast(assetType, "*") == 0;
	const bool removeAll = AnyIsStar(entries);
	CBufferString loweredType;
	Lower(assetType, loweredType);
	LowerAll(entries);
	LowerAll(exceptions);
	const char* type = loweredType.Get();
	return filter.Remove(
	    [anyType, removeAll, type, exceptionSearch = CAnyPartSearch(exceptions),
	     entrySearch = CAnyPartSearch(entries)](const RunPath_t& lowered, const char* extension) mutable {
		    if (!anyType && !strstr(extension ? extension : "", type))
			    return false;
		    if (exceptionSearch.In(lowered))
			    return false;
		    return removeAll || entrySearch.In(lowered);
	    },
	    "Removing blacklisted file from import ", " \n");
}

// The automatic rules name folders: each says when it misses a whole folder, so the filter passes over the folder's
// other files.

// A file whose path holds both parts.
class CBothPartsTest
{
public:
	CBothPartsTest(std::string_view first, std::string_view second) : m_First(first), m_Second(second) {}
	bool operator()(const RunPath_t& lowered, const char*) { return m_First.In(lowered) && m_Second.In(lowered); }
	bool MissesRun(const RunPath_t& lowered) { return m_First.MissesRun(lowered) || m_Second.MissesRun(lowered); }

private:
	CRunPartSearch m_First;
	CRunPartSearch m_Second;
};

// A material: "zmt" counts from the material-source or content folder on, since the folders above the old tree are
// the user's own, and three letters of a name there (a temporary folder's, say) would take every file below.
class CContentMaterialTest
{
public:
	bool operator()(const RunPath_t& lowered, const char*)
	{
		const size_t from = std::min(m_MaterialSource.Find(lowered), m_Content.Find(lowered));
		return from != std::string_view::npos &&
		       FindPart(lowered.m_pText + from, lowered.m_nLength - from, "zmt") != std::string_view::npos;
	}
	bool MissesRun(const RunPath_t& lowered)
	{
		return m_MaterialSource.MissesRun(lowered) && m_Content.MissesRun(lowered);
	}

private:
	CRunPartSearch m_MaterialSource{"materialsrc\\"};
	CRunPartSearch m_Content{"\\content\\"};
};

class CAddonTest
{
public:
	bool operator()(const RunPath_t& lowered, const char*) { return m_Addons.In(lowered); }
	bool MissesRun(const RunPath_t& lowered) { return m_Addons.MissesRun(lowered); }

private:
	CRunPartSearch m_Addons{"addons\\"};
};

template <class Entry_t> int AutoBlackListFiles(CBlacklistFilter<Entry_t>& filter)
{
	// Four passes, one after the other as to what each removes and reports, decided in one sweep.
	using Warning_t = typename CBlacklistFilter<Entry_t>::Warning_t;
	const Warning_t materialWarning = {"Removing autoblacklisted material ",
	                                   " because it is in CONTENT and would never have run.\n"};
	const Warning_t modelWarning = {"Removing autoblacklisted model file ", " because it is in CONTENT.\n"};
	const Warning_t addonWarning = {"Removing autoblacklisted file ", " because it is in addons.\n"};
	const Warning_t* const warnings[] = {nullptr, &materialWarning, &modelWarning, &addonWarning};
	filter.DecideInTurn(warnings, CBothPartsTest("\\sound\\", "\\content\\"), CContentMaterialTest(),
	                    CBothPartsTest("\\models\\", "\\content\\"), CAddonTest());

	const int sounds = filter.ReportDecided(1, [](const char*) {});
	if (sounds > 0)
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
		                  "Removed %d autoblacklisted sound files from import (sounds are imported from GAME) \n", sounds);
	const int materials = filter.ReportDecidedWarnings(2, materialWarning);
	const int models = filter.ReportDecidedWarnings(3, modelWarning);
	const int addons = filter.ReportDecidedWarnings(4, addonWarning);
	return sounds + materials + models + addons;
}
} // namespace

int BlacklistFilesOfAssetType(const char* assetType, CUtlVector<CUtlString>& list)
{
	CBlacklistFilter<CUtlString> filter(list);
	return BlacklistFilesOfAssetType(assetType, filter);
}

int AutoBlackListFiles(CUtlVector<CUtlString>& list)
{
	CBlacklistFilter<CUtlString> filter(list);
	return AutoBlackListFiles(filter);
}

namespace
{
// The material check loads each material, which needs the file system and is asked for by a switch.
bool MaterialsAreChecked()
{
	return CommandLine()->HasParm(CUtlStringToken(QUARN1IMPORT_SKIP_ERROR_MATERIALS_SWITCH)) && g_pFullFileSystem;
}

template <class Entry_t> int AutoBlackListMaterialsOf(CUtlVector<Entry_t>& list, std::vector<uint8>* companion)
{
	if (companion && companion->size() != size_t(list.Count()))
	{
		companion->clear();
		companion = nullptr;
	}
	if (!MaterialsAreChecked())
		return 0;
	int removed = 0;
	for (int i = list.Count() - 1; i >= 0; --i)
	{
		const char* path = list[i].Get();
		if (Z_stricmp_fast(Z_GetFileExtensionSafe(path), "zmt") != 0 || GetImportFunction(path) == ImportZguiZMTToZMat)
			continue;
		KeyValues* material = new KeyValues("material");
		if (!material->LoadFromFile(g_pFullFileSystem, path, "IMPORT_GAME"))
		{
			CBufferString folders;
			g_pFullFileSystem->GetSearchPath("IMPORT_GAME", false, &folders, -1);
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "AutoBlackListMaterials: can't open \"%s\" in path \"%s\"\n",
			                  CDisplayPath(path).Get(), CDisplayText(folders.Get()).Get());
			material->deleteThis();
			continue;
		}
		CBufferString relative;
		const bool known = g_pFullFileSystem->FullPathToRelativePathEx(path, "IMPORT_GAME", relative) &&
		                   g_pFullFileSystem->FileExists(relative.Get(), "IMPORT_GAME");
		if (!known || ChooseZmatShader(relative.Get(), material, false))
		{
			material->deleteThis();
			continue;
		}
		const std::string shader = material->GetName();
		material->deleteThis();
		if (Z_stricmp_fast(shader.c_str(), "spritecard") == 0)
			LogPathMessage(LS_WARNING, Color(), "Removing autoblacklisted file from import ", path,
			               ". Spritecard materials are autoblacklisted.\n");
		else if (Z_stricmp_fast(shader.c_str(), "VertexLitGeneric") == 0)
		{
			if (Z_stristr_fast(GetQuarn2ModName(), "orra"))
				LogPathMessage(LS_WARNING, Color(), "Removing autoblacklisted file from import ", path,
				               ". VertexLitGeneric materials are autoblacklisted.\n");
		}
		else
		{
			const std::string tail =
			    std::string(" using qrn1 shader ") + CDisplayText(shader.c_str()).Get() + ". It may need an import path.\n";
			LogPathMessage(LS_WARNING, Color(), "Removing autoblacklisted file from import ", path, tail.c_str());
		}
		list.Remove(i);
		if (companion)
			companion->erase(companion->begin() + i);
		++removed;
	}
	return removed;
}

template <class Entry_t>
void ApplyBlackListOf(CUtlVector<Entry_t>& list, std::vector<uint8>* companion, LoweredFileList_t* lowered,
                      std::vector<uint8>* marks)
{
	if (companion && companion->size() != size_t(list.Count()))
	{
		companion->clear();
		companion = nullptr;
	}
	CUtlVector<CUtlString> assetTypes;
	if (s_pBlackList)
	{
		for (KeyValues* key = s_pBlackList->GetFirstSubKey(); key; key = key->GetNextKey())
		{
			if (Z_stristr_fast(key->GetName(), "assetType"))
				assetTypes.AddToTail(CUtlString(key->GetString()));
		}
	}
	CBlacklistFilter<Entry_t> filter(list, companion, lowered);
	for (int i = 0; i < assetTypes.Count(); ++i)
		BlacklistFilesOfAssetType(assetTypes[i].Get(), filter);
	AutoBlackListFiles(filter);

	// The material check works on the list itself, so it needs the list closed up first; without it the last pass
	// goes on from the filter's marks and the list closes ranks once, at the end.
	if (MaterialsAreChecked())
	{
		filter.Compact();
		const int before = list.Count();
		AutoBlackListMaterialsOf(list, companion);
		if (list.Count() != before)
			filter.Rebuild();
	}

	filter.Remove([](const RunPath_t&, const char* extension) { return extension == nullptr; },
	              "Blacklisting file with no extension! ", "\n");
	if (marks)
		filter.HandOverMarked(lowered, *marks);
	else if (lowered)
		filter.HandOver(*lowered);
}

template <class Entry_t>
bool LoadBlackListOf(CUtlVector<Entry_t>& list, std::vector<uint8>* companion, LoweredFileList_t* lowered,
                     std::vector<uint8>* marks)
{
	KeyValues* tree = new KeyValues("blacklist");
	SetCurrentBlackList(tree);
	if (!g_pFullFileSystem || !tree->LoadFromFile(g_pFullFileSystem, BLACKLIST_FILE, "GAME"))
	{
		Log_Error(LOG_QUARN1IMPORT, "Failed to load quarn1import_blacklist.txt!!\n");
		LogWhereSettingsFileWasLookedFor(BLACKLIST_FILE, "GAME");
		FreeBlackList();
		return false;
	}
	ApplyBlackListOf(list, companion, lowered, marks);
	return true;
}
} // namespace

int AutoBlackListMaterials(CUtlVector<CUtlString>& list, std::vector<uint8>* companion)
{
	return AutoBlackListMaterialsOf(list, companion);
}

void ApplyBlackList(CUtlVector<CUtlString>& list, std::vector<uint8>* companion, LoweredFileList_t* lowered,
                    std::vector<uint8>* marks)
{
	ApplyBlackListOf(list, companion, lowered, marks);
}

void ApplyBlackList(CUtlVector<CListedPath>& list, std::vector<uint8>* companion, LoweredFileList_t* lowered,
                    std::vector<uint8>* marks)
{
	ApplyBlackListOf(list, companion, lowered, marks);
}

bool LoadBlackList(CUtlVector<CUtlString>& list, std::vector<uint8>* companion, LoweredFileList_t* lowered,
                   std::vector<uint8>* marks)
{
	return LoadBlackListOf(list, companion, lowered, marks);
}

bool LoadBlackList(CUtlVector<CListedPath>& list, std::vector<uint8>* companion, LoweredFileList_t* lowered,
                   std::vector<uint8>* marks)
{
	return LoadBlackListOf(list, companion, lowered, marks);
}

bool IsFileBlacklisted(const char* path)
{
	if (!s_pBlackList)
		return false;
	const char* extension = Z_GetFileExtensionSafe(path);
	CUtlVector<CUtlString> exceptions;
	CUtlVector<CUtlString> values;
	bool typeListed = false;
	for (KeyValues* key = s_pBlackList->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		if (Z_stricmp_fast(key->GetName(), "exception") == 0)
			exceptions.AddToTail(CUtlString(key->GetString()));
		else if (Z_stricmp_fast(key->GetName(), extension) == 0)
		{
			typeListed = true;
			values.AddToTail(CUtlString(key->GetString()));
		}
	}
	if (!typeListed)
		return false;
	LowerAll(exceptions);
	LowerAll(values);
	CBufferString lowered;
	Lower(path, lowered);
	if (ContainsAny(lowered.Get(), exceptions))
		return false;
	return AnyIsStar(values) || ContainsAny(lowered.Get(), values);
}
