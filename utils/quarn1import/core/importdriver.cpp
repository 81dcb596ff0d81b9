#include "importdriver.h"

#include "blacklist.h"
#include "bytewords.h"
#include "culling.h"
#include "elementframework.h"
#include "filelist.h"
#include "filespecs.h"
#include "folderrunsearch.h"
#include "importerlogging.h"
#include "inertsteps.h"
#include "particlesteps.h"
#include "listedpath.h"
#include "listfilter.h"
#include "loweredfilelist.h"
#include "materialsteps.h"
#include "postimportreports.h"
#include "removeobsolete.h"
#include "shownlines.h"
#include "textfileimportmap.h"

#include <p4lib/ip4.h>
#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/crossprocessmutex.h>
#include <plinth0/filesystem.h>
#include <plinth0/parallelfor.h>
#include <plinth0/plat_system.h>
#include <plinth0/plat_time.h>
#include <plinth0/searchpathutils.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstringtoken.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/nameremaptable.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/pathmapping.h>
#include <quarn1importlib/quarn1sync.h>
#include <quarn1importlib/quarn1treeguard.h>
#include <quarn1importlib/warninglogging.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The path in its stored letter case, with the importer's backslashes; false when it does not exist.
bool FixupImportPath(const char* path, CBufferString& out)
{
	if (!Z_DetermineCorrectFileCase(path, out))
		return false;
	out.FixSlashes('\\');
	return true;
}

// The same for the whole list at once: each folder is listed once rather than every file looked up on disk.
bool FixupImportPath(CFileCaseCache& cache, const char* path, CBufferString& out)
{
	if (!cache.DetermineCorrectFileCase(path, out))
		return false;
	out.FixSlashes('\\');
	return true;
}

// What the scan knows of each path of a list, entry for entry: its length and its run (the paths of one run are of one
// folder, spelt alike).
struct ScannedRuns_t
{
	const uint32* m_pLengths;
	const uint64_t* m_pRuns;
};

// The scan's runs of lowered, where they stand for list as it is.
template <class Entry_t>
std::optional<ScannedRuns_t> RunsOfScan(const LoweredFileList_t& lowered, const CUtlVector<Entry_t>& list)
{
	if (!lowered.m_bRunsSpeltAlike || lowered.Count() != list.Count())
		return std::nullopt;
	return ScannedRuns_t{lowered.m_Lengths.data(), lowered.m_Runs.data()};
}

// The lines of list[begin, end) into lines (prefix, path, suffix each). The list holds the scan's paths, file names
// as stored and runs of files of one folder: each folder is put in its shown form once per run (from the run's first
// path here, which the scan vouches for, as for every path of the run), and the names follow it as they are.
// scanned: where known, each path's length and where a run goes on.
template <class Entry_t>
void FormatPathLines(JoinedLines_t& lines, const char* prefix, const CUtlVector<Entry_t>& list, int begin, int end,
                     const char* suffix, const ScannedRuns_t* scanned)
{
	const std::string_view prefixText(prefix);
	const std::string_view suffixText(suffix);
	// The lines are written in place, in words rather than by calls (three appends a line cost more than the line's
	// bytes): the text grows a short stretch at a time ahead of them, within room reserved for paths of a usual
	// length, so it is not moved as it grows and little is cleared only to be written over.
	constexpr size_t kStretch = 1536;
	std::string& text = lines.m_Text;
	size_t written = text.size();
	text.reserve(written + size_t(end - begin) * (prefixText.size() + suffixText.size() + 128));
	const size_t firstLine = lines.m_Ends.size();
	lines.m_Ends.resize(firstLine + size_t(end - begin));
	uint32* lineEnds = lines.m_Ends.data() + firstLine;
	std::string folder;
	// The prefix and the shown folder: what every line of the folder's run starts with, put together once per run.
	std::string head(prefixText);
	CBufferStringN<260> escaped;
	// What the loop reads of the strings and arrays is held here: the bytes it stores may alias anything, so each line
	// written would have every field read again.
	const uint32* const scannedLengths = scanned ? scanned->m_pLengths : nullptr;
	const uint64_t* const scannedRuns = scanned ? scanned->m_pRuns : nullptr;
	size_t folderSize = 0;
	const char* headText = head.data();
	size_t headSize = head.size();
	char* textData = text.data();
	size_t textSize = text.size();
	for (int i = begin; i < end; ++i)
	{
		const char* path = list[i].Get();
		const size_t length = scannedLengths ? scannedLengths[i] : strlen(path);
		// Within the run of a folder a path starts with the folder, which ends at a separator, and the rest holds none:
		// that rest is the name, read once for both. The scan's runs say so of their own.
		ShownNameScan_t scan{};
		bool sameFolder = false;
		if (i != begin && scannedRuns)
		{
			sameFolder = scannedRuns[i] == scannedRuns[i - 1];
			if (sameFolder)
				scan.m_bMayNeedEscapes = MayNeedShownEscapes(path + folderSize, length - folderSize);
		}
		else if (i != begin && length >= folderSize && memcmp(folder.data(), path, folderSize) == 0)
		{
			scan = ScanShownName(path + folderSize, length - folderSize);
			sameFolder = !scan.m_bSeparator;
		}
		if (!sameFolder)
		{
			// The separator before the name is found from the end, not by reading the whole path.
			const size_t folderLength = FolderPartLength(path, length);
			folder.assign(path, folderLength);
			folderSize = folderLength;
			head.resize(prefixText.size());
			if (folderLength)
			{
				const CDisplayPath shownPath(path);
				const char* shown = shownPath.Get();
				const char* shownName = strrchr(shown, '/');
				head.append(shown, shownName ? size_t(shownName + 1 - shown) : 0);
			}
			headText = head.data();
			headSize = head.size();
			scan = ScanShownName(path + folderLength, length - folderLength);
		}
		const char* name = path + folderSize;
		std::string_view shownName(name, length - folderSize);
		if (scan.m_bMayNeedEscapes && NeedsDisplayEscapes(name, shownName.size()))
		{
			escaped.Set("");
			AppendDisplayEscaped(escaped, name, shownName.size());
			shownName = std::string_view(escaped.Get(), size_t(escaped.Length()));
		}
		const size_t lineLength = headSize + shownName.size() + suffixText.size();
		if (written + lineLength > textSize)
		{
			text.resize(written + lineLength + kStretch);
			textData = text.data();
			textSize = text.size();
		}
		char* at = textData + written;
		bytewords::CopyShortBytes(at, headText, headSize);
		at += headSize;
		bytewords::CopyShortBytes(at, shownName.data(), shownName.size());
		bytewords::CopyShortBytes(at + shownName.size(), suffixText.data(), suffixText.size());
		written += lineLength;
		*lineEnds++ = uint32(written);
	}
	text.resize(written);
}

// The paths of list from first on, one line each (prefix, path, suffix), into blocks. While a scan vouches for the
// paths shown, the lines are made on the thread pool, a wave of pieces at a time so a huge list is not held twice.
template <class Entry_t>
void AddPathLines(CLogLineBlocks& blocks, const char* prefix, const CUtlVector<Entry_t>& list, int first,
                  const char* suffix, const ScannedRuns_t* scanned = nullptr)
{
	constexpr int kPiece = 4096;
	constexpr int kWave = 16;
	const int count = list.Count() - first;
	if (count <= 0)
		return;
	if (!CDisplayPathScanScope::Current())
	{
		// Elsewhere a path is shown from this thread's look at the disk, as every other message of the step is.
		JoinedLines_t lines;
		for (int begin = first; begin < list.Count(); begin += kPiece)
		{
			lines.Clear();
			FormatPathLines(lines, prefix, list, begin, std::min(list.Count(), begin + kPiece), suffix, scanned);
			blocks.AddJoinedLines(lines.m_Text, lines.m_Ends.data(), lines.m_Ends.size());
		}
		return;
	}
	std::vector<JoinedLines_t> pieces(size_t(std::min(kWave, (count + kPiece - 1) / kPiece)));
	for (int waveBegin = first; waveBegin < list.Count(); waveBegin += kPiece * kWave)
	{
		const int waveEnd = std::min(list.Count(), waveBegin + kPiece * kWave);
		const int waveCount = (waveEnd - waveBegin + kPiece - 1) / kPiece;
		ParallelForShown(waveCount, "ListingLines", [&](int piece) {
			const int begin = waveBegin + piece * kPiece;
			pieces[size_t(piece)].Clear();
			FormatPathLines(pieces[size_t(piece)], prefix, list, begin, std::min(waveEnd, begin + kPiece), suffix,
			                scanned);
		});
		for (int piece = 0; piece < waveCount; ++piece)
		{
			JoinedLines_t& lines = pieces[size_t(piece)];
			blocks.AddJoinedLines(lines.m_Text, lines.m_Ends.data(), lines.m_Ends.size());
		}
	}
}

// A listing of the whole file list, as plain messages. The warning collector takes each line as a message of its
// own: a line naming a file with "- " in it is a progress line to it, and only that line, not the whole block around
// it, may stand before the next warning in the warnings file.
template <class Entry_t>
void PrintListing(const char* header, const char* prefix, const CUtlVector<Entry_t>& list, int first,
                  const char* suffix, const ScannedRuns_t* scanned = nullptr)
{
	CLogLineBlocks blocks(LOG_GENERAL, LS_MESSAGE, Color(), true);
	blocks.AddLine({header});
	AddPathLines(blocks, prefix, list, first, suffix, scanned);
}

// The run's list goes when the run ends, by whichever way it returns. Freed on this thread: the paths are small blocks
// the allocator keeps in lists per size, and two threads freeing into the same lists at once fight over them, which
// costs more than one thread freeing them all.
template <class Entry_t> struct PathsPurgedAtEnd_t
{
	CUtlVector<Entry_t>& m_Paths;
	~PathsPurgedAtEnd_t() { m_Paths.Purge(); }
};

constexpr const char* RULE_LINE = "-----------------------------------------------------------------\n";

ImportFunctionLookup_t s_pfnLookup = nullptr;
ImportCounts_t s_LastCounts;
CUtlVector<CUtlString> s_LastUnknown;
CUtlVector<CUtlString> s_LastSkipped;
CUtlVector<CUtlString> s_LastFailed;
int s_nLastPeriodicFlushes = 0;

CThreadCrossProcessMutex& AssetSystemMutex()
{
	static CThreadCrossProcessMutex s_Mutex("/AssetSystemSuspendFileChanges", true);
	return s_Mutex;
}

ImportFunc_t LookupConverter(const char* path) { return s_pfnLookup ? s_pfnLookup(path) : GetImportFunction(path); }

bool IsDriverClientActive() { return g_pP4 && g_pP4->IsActive(); }

bool HasSwitch(const char* name) { return CommandLine()->HasParm(CUtlStringToken(name)); }

void Warn(Color color, const char* fmt, const char* text)
{
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, color, fmt, text);
}

// storedCase[i - first] set for each path of list[begin, end) that the case cache answers at once as spelt as
// stored (with backslashes only); the rest are left for IsStoredCaseOfScan. Only reads the cache: many threads may mark
// ranges of their own at once.
void MarkStoredCaseOfRange(const CUtlVector<CListedPath>& list, int first, int begin, int end,
                           const CFileCaseCache& caseCache, std::vector<uint8>& storedCase)
{
	CFileCaseCache::ScanPosition_t position;
	for (int i = begin; i < end; ++i)
	{
		const char* path = list[i].Get();
		storedCase[size_t(i - first)] = !strchr(path, '/') && caseCache.IsStoredCaseOfScanNear(path, position);
	}
}

// Scans one relative file argument in a search path and turns what it found into full paths: the first folder of
// the path that holds the file, in stored case (as the file system's relative-to-full lookup answers). The folders
// are listed once each through the case cache instead of one lookup on disk per file and folder. vouched is kept one
// byte per file of list: 1 for a path the case cache answered as listed in its stored case, 0 for the others.
int ScanRelativeSpec(const char* folder, const char* pattern, const char* pathID, bool recurse,
                     CUtlVector<CListedPath>& list, ListedPathBlocks_t& blocks, std::vector<uint8>& vouched,
                     CFileCaseCache& caseCache, CUtlVector<CUtlString>& tooLong)
{
	CUtlVector<CUtlString> roots;
	GetSearchPathList(roots, false, pathID);
	// The scan appends to the list; its entries are then made full in place. Found in a folder spelt as stored under
	// its only root, a path already is its full path, with backslashes and no doubled separators: the scan marks
	// which paths are as it lists them.
	const int first = list.Count();
	std::vector<uint8> storedCase;
	const bool oneRoot = roots.Count() == 1 && Z_IsAbsolutePath(roots[0].Get());
	if (oneRoot)
	{
		// A path of one folder lists exactly that folder, so it is scanned as such: then the scan can hand its
		// listings to the case cache, and the files below need no second listing.
		CUtlString absoluteFolder(roots[0].Get());
		absoluteFolder.Append(folder);
		BuildFileList(g_pFullFileSystem, absoluteFolder.Get(), pattern, nullptr, recurse, list, blocks, &caseCache,
		              &tooLong, &storedCase);
		roots.Purge();
		roots.AddToTail(CUtlString(""));
	}
	else
	{
		BuildFileList(g_pFullFileSystem, folder, pattern, pathID, recurse, list, blocks, nullptr, &tooLong);
	}
	storedCase.resize(size_t(list.Count() - first), 0);
	vouched.resize(size_t(first));
	int write = first;
	std::string candidate;
	for (int i = first; i < list.Count(); ++i)
	{
		const char* found = list[i].Get();
		if (storedCase[size_t(i - first)] ||
		    (oneRoot && !strchr(found, '/') && caseCache.IsStoredCaseOfScan(found)))
		{
			if (write != i)
				list[write] = std::move(list[i]);
			++write;
			vouched.push_back(storedCase[size_t(i - first)]);
			continue;
		}
		CBufferString full;
		bool located = false;
		for (int r = 0; r < roots.Count() && !located; ++r)
		{
			candidate.assign(roots[r].Get());
			candidate += found;
			if (Z_IsAbsolutePath(candidate.c_str()))
				located = caseCache.ResolvePathCase(candidate.c_str(), full);
		}
		// Anything the listing cannot settle (an unusual path or folder) goes to the file system itself; what it
		// cannot place either is dropped.
		if (!located && !g_pFullFileSystem->RelativePathToFullPath(found, pathID, full))
			continue;
		full.FixSlashes('\\');
		CUtlString path(full.Get());
		char* text = const_cast<char*>(path.Get());
		Z_FixDoubleSlashes(text);
		// Relative below a folder of the path, a file may still be too long for the converters' buffers in full.
		if (strlen(text) >= MAX_PATH)
		{
			Log_Error(LOG_QUARN1IMPORT, "BuildFileList: path too long (over %d characters): %s\n", MAX_PATH - 1,
			          CDisplayPath(text).Get());
			tooLong.AddToTail(CUtlString(text));
			continue;
		}
		list[write++].Set(text);
		vouched.push_back(0);
	}
	list.RemoveMultipleFromTail(list.Count() - write);
	return write - first;
}

// The search paths a run scans: only the leafiest mod's when the new mod's block asks for that.
const char* ImportGamePath() { return OnlyImportLeafiestMod() ? "IMPORT_LEAFIEST_GAME" : "IMPORT_GAME"; }
const char* ImportContentPath() { return OnlyImportLeafiestMod() ? "IMPORT_LEAFIEST_CONTENT" : "IMPORT_CONTENT"; }

// fileArgs as given (for messages) and as scanned (dot segments resolved). vouched: one byte per file of list, 1 where
// the scan already found the path listed in its stored case by the case cache (so the dispatch check need not ask
// again), else 0. lowered: the list lower-cased by the scan for the blacklist, while every spec's scan makes it so;
// else empty.
void BuildImportList(const CUtlVector<CUtlString>& fileArgs, const CUtlVector<CUtlString>& scannedArgs,
                     const ImportOptions_t& options, CUtlVector<CListedPath>& list, ListedPathBlocks_t& blocks,
                     std::vector<uint8>& vouched, CFileCaseCache& caseCache, CUtlVector<CUtlString>& tooLong,
                     LoweredFileList_t& lowered)
{
	const char* gamePath = ImportGamePath();
	const char* contentPath = ImportContentPath();
	// A list of single files (the workshop import's) lists each of their folders once, not once per file.
	CNamedFileLookup namedFiles(g_pFullFileSystem);
	for (int s = 0; s < fileArgs.Count(); ++s)
	{
		const char* fileArg = fileArgs[s].Get();
		const char* scannedArg = scannedArgs[s].Get();
		const int before = list.Count();
		const int tooLongBefore = tooLong.Count();
		CUtlString folder, pattern;
		SplitFileArgument(scannedArg, folder, pattern);
		if (Z_IsAbsolutePath(scannedArg))
		{
			if (!options.m_bRecurse && CNamedFileLookup::IsPlainName(pattern.Get()))
			{
				CUtlVector<CUtlString> found;
				namedFiles.Find(folder.Get(), pattern.Get(), found, &tooLong);
				for (int i = 0; i < found.Count(); ++i)
					list.AddToTail(CListedPath(std::move(found[i])));
			}
			else
			{
				// The scan's marks of stored case spare the dispatch check asking again.
				vouched.resize(size_t(before), 0);
				BuildFileList(g_pFullFileSystem, folder.Get(), pattern.Get(), nullptr, options.m_bRecurse, list, blocks,
				              &caseCache, &tooLong, &vouched, &lowered);
			}
		}
		else if (g_pFullFileSystem)
		{
			ScanRelativeSpec(folder.Get(), pattern.Get(), gamePath, options.m_bRecurse, list, blocks, vouched,
			                 caseCache, tooLong);
			ScanRelativeSpec(folder.Get(), pattern.Get(), contentPath, options.m_bRecurse, list, blocks, vouched,
			                 caseCache, tooLong);
		}
		vouched.resize(size_t(list.Count()), 0);
		if (lowered.Count() != list.Count())
			lowered.Clear();

		if (list.Count() == before && tooLong.Count() == tooLongBefore)
		{
			Warn(ImportColors::Red, "*** Found no files matching specification \"%s\" exists for this mod!\n",
			     CDisplayPath(fileArg).Get());
			LogWhereSpecWasLookedFor(scannedArg, gamePath, contentPath, options.m_bRecurse);
		}
		else if (IsVerbose() || options.m_bShowMatchesOnly)
		{
			const std::string header = std::string("File spec: ") + CDisplayPath(fileArg).Get() + "\n";
			const std::optional<ScannedRuns_t> runs = RunsOfScan(lowered, list);
			PrintListing(header.c_str(), "Found file to import ", list, before, " \n", runs ? &*runs : nullptr);
		}
	}
}

// Each line is a warning of its own to the collector: before the blacklisted-files list is written, a path naming
// the blacklist must take only its own line there, not the whole report.
void LogListReport(Color color, const char* title, const CUtlVector<CUtlString>& paths, const char* closing)
{
	CLogLineBlocks blocks(LOG_QUARN1IMPORT, LS_WARNING, color, true);
	blocks.AddLine({RULE_LINE, title});
	AddPathLines(blocks, " ", paths, 0, "\n");
	blocks.AddLine({RULE_LINE, closing});
}

void LogPieces(LoggingSeverity_t severity, const CUtlVector<ImportSummaryPiece_t>& pieces)
{
	for (int i = 0; i < pieces.Count(); ++i)
		LoggingSystem_LogDirect(LOG_QUARN1IMPORT, severity, pieces[i].m_Color, pieces[i].m_Text.Get());
}

// The summary between its rule lines, and with log-warnings the results block.
void LogSummary(const ImportCounts_t& counts, double startTime, CWarningLoggingListener& warnings)
{
	const int elapsed = static_cast<int>(Plat_FloatTime() - startTime);
	CUtlVector<ImportSummaryPiece_t> pieces;
	BuildImportSummary(counts, elapsed, pieces);
	LoggingSystem_LogDirect(LOG_QUARN1IMPORT, LS_MESSAGE, RULE_LINE);
	LogPieces(LS_MESSAGE, pieces);
	LoggingSystem_LogDirect(LOG_QUARN1IMPORT, LS_MESSAGE, RULE_LINE);

	if (warnings.IsEnabled())
	{
		CUtlVector<ImportSummaryPiece_t> results;
		BuildImportResults(counts, elapsed, results);
		LoggingSystem_LogDirect(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::White, RULE_LINE);
		LogPieces(LS_WARNING, results);
		LoggingSystem_LogDirect(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::White, RULE_LINE);
	}
}

// The list emptied before the loop (blacklisted, culled, or already converted): nothing to do, which is no failure,
// unless files failed on the way (paths too long to scan), which are reported as a full run reports them.
int EndWithNoFiles(CWarningLoggingListener& warnings, double startTime)
{
	Warn(ImportColors::Red, "%s", "*** Found no files matching specifications\n");
	if (s_LastFailed.Count() == 0)
	{
		warnings.EndWarningCollection();
		return 0;
	}
	LogListReport(ImportColors::Red, "FAILED:\n", s_LastFailed, "\n");
	s_LastCounts.m_nFailed = s_LastFailed.Count();
	LogSummary(s_LastCounts, startTime, warnings);
	warnings.EndWarningCollection();
	return -1;
}

// The specifications found nothing at all: each was named with the folders it was looked for in; the run fails.
int EndWithNothingMatched(int specCount, CWarningLoggingListener& warnings, double startTime)
{
	Warn(ImportColors::Red, "%s", "*** Found no files matching specifications\n");
	if (specCount == 0)
		LoggingSystem_LogDirect(LOG_QUARN1IMPORT, LS_WARNING, "\tthere was no file specification to look for\n");
	else
	{
		CBufferString gameInfo;
		gameInfo.ComposeFileName(GetImportGameDir(), "gameinfo.txt", '/');
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
		                  "\tthe folders looked in are the search paths of %s: check them and the file specifications\n",
		                  CDisplayPath(gameInfo.Get()).Get());
	}
	s_LastCounts.m_bNothingMatched = true;
	LogSummary(s_LastCounts, startTime, warnings);
	warnings.EndWarningCollection();
	return -1;
}

// Files whose import-map rule names a converter this program does not have: the map is wrong, so the file fails
// (named, listed and counted) instead of passing for one the importer does not know.
class CMissingConverterFailures
{
public:
	bool Fails(const char* path)
	{
		return FailsByRule(path, s_pfnLookup ? nullptr : GetPatternOfRuleWithoutConverter(path));
	}
	// The same when the path's rule is known: pattern is its pattern if that rule names no converter, else null.
	bool FailsByRule(const char* path, const char* pattern)
	{
		if (!pattern)
			return false;
		if (!m_bMapFound)
		{
			m_MapFile = GetImportMapFilePath();
			m_bMapFound = true;
		}
		Log_Error(LOG_QUARN1IMPORT, "\tERROR: the rule \"%s\" of %s names no converter of this program: %s fails\n",
		          CDisplayText(pattern).Get(), CDisplayPath(m_MapFile.Get()).Get(), CDisplayPath(path).Get());
		s_LastFailed.AddToTail(CUtlString(path));
		return true;
	}

private:
	bool m_bMapFound = false;
	CUtlString m_MapFile;
};

// The depot check of one old file before it is converted; false when the file must be skipped. A changelist
// counts only while the old game is synced to it: a recorded one without the sync (-nop4sync) names no revision.
bool IsQuarn1FileInDepot(const char* path)
{
	if (!GetSyncChangelistForDepotPath(nullptr))
		return g_pP4->IsInDepot(path);

	CBufferString depotPath;
	if (!GetDepotPathForFile(path, depotPath))
		return false;
	const char* changelist = GetSyncChangelistForDepotPath(depotPath.Get());
	if (!changelist)
		return true; // no changelist governs this path: converted without a depot check
	CBufferString atChangelist;
	atChangelist.InitAndFormat("%s@%s", path, changelist);
	if (g_pP4->IsInDepot(atChangelist.Get()))
		return true;
	Warn(ImportColors::Yellow,
	     "Warning: unable to find quarn 1 file in perforce at changlist! Attempting to use an integ from head "
	     "revision. (%s) This can happen if the file to be imported was added after the current main changelist.\n",
	     CDisplayPath(path).Get());
	return g_pP4->IsInDepot(path);
}

const char* ExtensionOf(const char* path)
{
	const char* extension = Z_GetFileExtension(path);
	return extension ? extension : "";
}
} // namespace

void SetImportFunctionLookup(ImportFunctionLookup_t lookup) { s_pfnLookup = lookup; }
const ImportCounts_t& GetLastImportCounts() { return s_LastCounts; }
const CUtlVector<CUtlString>& GetLastUnknownFiles() { return s_LastUnknown; }
const CUtlVector<CUtlString>& GetLastSkippedFiles() { return s_LastSkipped; }
const CUtlVector<CUtlString>& GetLastFailedFiles() { return s_LastFailed; }
int GetLastPeriodicFlushCount() { return s_nLastPeriodicFlushes; }

int ImportFiles(const CUtlVector<CUtlString>& fileArgs, ImportOptions_t* optionsIn, CUtlVector<CUtlString>* outputs)
{
	ImportOptions_t defaults;
	const ImportOptions_t& options = optionsIn ? *optionsIn : defaults;
	CWarningLoggingListener& warnings = GetWarningLoggingListener();
	s_LastCounts = ImportCounts_t();
	s_LastUnknown.Purge();
	s_LastSkipped.Purge();
	s_LastFailed.Purge();
	s_nLastPeriodicFlushes = 0;

	const double startTime = Plat_FloatTime();
	if (g_pFullFileSystem)
	{
		CBufferString oldWarnings;
		// An export folder inside an old tree keeps it: nothing there is ever removed.
		if (g_pFullFileSystem->RelativePathToFullPath(QUARN1IMPORT_OLD_WARNINGS_FILE, "EXPORT_GAME", oldWarnings) &&
		    !IsPathInQuarn1Tree(oldWarnings.Get()))
			g_pFullFileSystem->RemoveFile(oldWarnings.Get());
	}
	warnings.BeginWarningCollection();

	// A specification that leaves the old mod's folders stops the import before anything is scanned.
	CUtlVector<CUtlString> scannedArgs;
	if (!ConfineFileSpecs(fileArgs, ImportGamePath(), ImportContentPath(), scannedArgs))
	{
		Warn(ImportColors::Red, "%s", "*** Nothing was imported\n");
		warnings.EndWarningCollection();
		return -1;
	}

	LoggingSystem_LogDirect(LOG_QUARN1IMPORT, LS_MESSAGE, "Building file list...\n");
	// Lives from the scan to the dispatch check, which fixes the letter case of every file the scan found, and the
	// listing of its result.
	CFileCaseCache caseCache;
	// Until then, messages name files of the scan: its listings give their stored spelling.
	std::optional<CDisplayPathScanScope> shownFromScan(std::in_place, caseCache);
	// The scan's paths are written into blocks a folder at a time, which the list's entries point into.
	ListedPathBlocks_t pathBlocks;
	CUtlVector<CListedPath> list;
	const PathsPurgedAtEnd_t<CListedPath> listPurged{list};
	// Files whose paths are too long for the converters fail, as any file that cannot be converted.
	CUtlVector<CUtlString>& tooLong = s_LastFailed;
	// Kept in step with the list up to the dispatch check, or emptied where a step changes the list on its own.
	std::vector<uint8> vouched;
	// The blacklist's lowered copy of the list, made by the scan where it can; the blacklist hands on its lowered copy
	// of what it leaves, which serves the import map's rules too, while the list stays as is.
	LoweredFileList_t lowered;
	BuildImportList(fileArgs, scannedArgs, options, list, pathBlocks, vouched, caseCache, tooLong, lowered);
	const bool nothingMatched = list.Count() == 0 && tooLong.Count() == 0;

	{
		CUtlString commandLine(CommandLine()->GetCmdLine());
		CUtlString unquoted;
		for (const char* c = commandLine.Get(); *c; ++c)
		{
			if (*c != '"')
				unquoted.Append(CUtlString(c, 1).Get());
		}
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_MESSAGE, ImportColors::Cyan, "\nCommand Line: %s\n",
		                  CDisplayText(unquoted.Get()).Get());
	}

	LoggingSystem_LogDirect(LOG_QUARN1IMPORT, LS_MESSAGE, "Blacklisting files...\n");
	// The files the blacklist drops stay in the list, marked, up to the dispatch check, which drops them with its own:
	// the list closes ranks once, with the ordering's move. The marks, the scan's marks and the lowered list stay in
	// step with it.
	std::vector<uint8> blacklisted;
	if (!LoadBlackList(list, &vouched, &lowered, &blacklisted))
	{
		// The collection pushed a logging state; leaving it pushed breaks the application's own state stack.
		warnings.EndWarningCollection();
		return -1;
	}
	if (nothingMatched)
		return EndWithNothingMatched(fileArgs.Count(), warnings, startTime);
	if (list.Count() == int(std::count(blacklisted.begin(), blacklisted.end(), uint8(1))))
		return EndWithNoFiles(warnings, startTime);

	LoggingSystem_LogDirect(LOG_QUARN1IMPORT, LS_MESSAGE, "\n");
	const bool culled = IsDriverClientActive() && (options.m_bOnlyIfNew || options.m_bOnlyIfAfterPrevChangelist ||
	                                         options.m_bOnlyIfAfterCurrentChangelist);
	const bool reuseCache = ShouldReuseCache();
	// The culls take paths of their own.
	CUtlVector<CUtlString> cullList;
	if (culled || reuseCache)
	{
		if (blacklisted.size() == size_t(list.Count()))
			CompactFileListOnPool(list, blacklisted.data());
		blacklisted.clear();
		MoveListedPathsToStrings(list, cullList);
	}
	if (options.m_bOnlyIfNew && IsDriverClientActive())
		CullFilesAlreadyInDepot(options.m_szOnlyIfNewSpec, cullList);
	if (options.m_bOnlyIfAfterPrevChangelist && IsDriverClientActive())
	{
		LoggingSystem_LogDirect(LOG_QUARN1IMPORT, LS_MESSAGE,
		                        "Culling import list to only files after the old changelist.\n");
		if (const char* oldChangelist = GetOldChangelist())
			CullFilesBeforeChangelist(atoi(oldChangelist), cullList);
	}
	if (options.m_bOnlyIfAfterCurrentChangelist && IsDriverClientActive())
	{
		LoggingSystem_LogDirect(LOG_QUARN1IMPORT, LS_MESSAGE,
		                        "Culling import list to only files after the current changelist.\n");
		if (const char* syncChangelist = GetSyncChangelistForDepotPath(nullptr))
			CullFilesBeforeChangelist(atoi(syncChangelist), cullList);
	}
	if ((culled || reuseCache) && cullList.Count() == 0)
		return EndWithNoFiles(warnings, startTime);

	if (options.m_bRebuildParticleRemapTable)
	{
		LoggingSystem_LogDirect(LOG_QUARN1IMPORT, LS_MESSAGE, "Rebuilding particle remap table\n");
		CUtlVector<CUtlString> particles;
		BuildFileList("particles\\", "*.pcf", "IMPORT_GAME", true, particles);
		LoadBlackList(particles);
		for (int i = 0; i < particles.Count(); ++i)
		{
			CBufferString full;
			if (g_pFullFileSystem && g_pFullFileSystem->RelativePathToFullPath(particles[i].Get(), "IMPORT_GAME", full))
				particles[i].Set(full.Get());
		}
		RebuildParticleNameRemapTable(particles);
	}

	warnings.WriteBlacklistedFiles();
	if (reuseCache)
		CullCachedFiles(cullList);
	if (culled || reuseCache)
		MoveStringsToListedPaths(cullList, list);
	// The culls drop files of their own, and then the marks no longer line up: they are settled afresh.
	if (culled || reuseCache || vouched.size() != size_t(list.Count()))
		vouched.clear();
	if (culled || reuseCache || lowered.Count() != list.Count())
		lowered.Clear();
	if (list.Count() == 0)
		return EndWithNoFiles(warnings, startTime);
	// Marks are in step with the list as the blacklist left it, or (after the culls) there are none.
	if (blacklisted.size() != size_t(list.Count()))
		blacklisted.clear();

	CUtlVector<CUtlString>& unknown = s_LastUnknown;
	const bool rulesListed = !s_pfnLookup && PrepareImportFunctionLookup();
	if (!s_pfnLookup && !rulesListed)
	{
		// Said once: without the map every file below is unknown.
		Warn(ImportColors::Red, "%s",
		     "Unable to load quarn1import_txtmap.txt: no file can be given a converter, so every file is unknown to "
		     "the importer\n");
		LogWhereSettingsFileWasLookedFor("quarn1import_txtmap.txt", "GAME");
	}
	CMissingConverterFailures missingConverters;
	// The check's own lines go out in blocks; before a lookup that may log (a rule naming no converter, a map that
	// did not load, a test's lookup) what is gathered goes first, so the order stays that of the walk.
	CLogLineBlocks checkLines(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red);
	const bool checkLinesShown = LoggingSystem_IsChannelEnabled(LOG_QUARN1IMPORT, LS_WARNING);
	auto addCheckLine = [&](const char* prefix, const char* path, bool storedSpelling) {
		if (!checkLinesShown)
			return;
		const CDisplayPath shown = storedSpelling ? CDisplayPath(path, CDisplayPath::StoredSpelling_t()) : CDisplayPath(path);
		checkLines.AddLine({prefix, shown.Get(), "\n"});
	};
	// Settled for the whole list in one pass on the thread pool, as all of it only reads: which paths the scan listed
	// in their stored case (each its own fix-up), the rule of each path as listed, which of those files a rule gives
	// its converter outright (kept, with nothing left to ask), and the line of each file listed in its stored case for
	// which the map has no rule (unknown without a look at anything but its path), for the walk below to send in its
	// turn. The walk finishes every other choice in order, with every message.
	constexpr const char* UNKNOWN_PREFIX = "\tDon't know how to import file ";
	constexpr size_t kCheckPiece = 4096;
	const size_t count = size_t(list.Count());
	std::vector<uint8> storedCase(count, 0);
	std::vector<int> listedRules(rulesListed ? count : 0);
	const bool linesAhead = checkLinesShown && rulesListed;
	std::vector<JoinedLines_t> unknownLines(linesAhead ? (count + kCheckPiece - 1) / kCheckPiece : 0);
	std::vector<uint32> unknownLineAt(linesAhead ? count : 0, ~0u);
	// With each of those lines, its file's entry of the unknown list, in the same place of its piece.
	std::vector<CUtlVector<CUtlString>> unknownAhead(unknownLines.size());
	// A file listed in its stored case whose rule names its converter outright is kept without a word.
	std::vector<uint8> keptAhead(rulesListed ? count : 0, 0);
	ParallelFor(int((count + kCheckPiece - 1) / kCheckPiece), "DispatchCheck", [&](int piece) {
		const int begin = int(size_t(piece) * kCheckPiece);
		const int end = int(std::min(count, size_t(piece + 1) * kCheckPiece));
		// The marks are held by their pointers here: each byte stored may alias the vectors' own fields, which would
		// be read again for every file.
		uint8* const stored = storedCase.data();
		const uint8* const dropped = blacklisted.empty() ? nullptr : blacklisted.data();
		if (vouched.empty())
			MarkStoredCaseOfRange(list, 0, begin, end, caseCache, storedCase);
		else
		{
			// What the scan vouched for is not asked again: the listings since are of the same tree.
			CFileCaseCache::ScanPosition_t position;
			const uint8* const scanVouched = vouched.data();
			for (int i = begin; i < end; ++i)
			{
				if (scanVouched[i])
				{
					stored[i] = 1;
					continue;
				}
				const char* path = list[i].Get();
				stored[i] = !strchr(path, '/') && caseCache.IsStoredCaseOfScanNear(path, position);
			}
		}
		if (!rulesListed)
			return;
		if (lowered.Count() > 0)
			FindImportRuleIndicesOfLoweredRange(lowered, begin, end, listedRules.data(),
			                                    blacklisted.empty() ? nullptr : blacklisted.data());
		else
			FindImportRuleIndicesOfRange(list, begin, end, listedRules.data());
		// A rule's fixed converter depends on the rule alone while the pass runs: asked once per run of one rule.
		const int* const rules = listedRules.data();
		uint8* const kept = keptAhead.data();
		int lastRule = CTextFileImportMap::NO_RULE;
		bool lastFixed = false;
		for (int i = begin; i < end; ++i)
		{
			const int rule = rules[i];
			if (rule != lastRule || i == begin)
			{
				lastRule = rule;
				lastFixed = GetFixedImportFunctionOfRule(rule) != nullptr;
			}
			kept[i] = stored[i] && lastFixed;
		}
		if (!linesAhead)
			return;
		JoinedLines_t& lines = unknownLines[size_t(piece)];
		CStoredPathMessages storedMessages;
		for (int i = begin; i < end; ++i)
		{
			if (!stored[i] || rules[i] != CTextFileImportMap::NO_RULE || (dropped && dropped[i]))
				continue;
			unknownLineAt[size_t(i)] = uint32(lines.m_Ends.size());
			storedMessages.Append(lines.m_Text, UNKNOWN_PREFIX, list[i].Get(), "\n");
			lines.EndLine();
			unknownAhead[size_t(piece)].AddToTail(CUtlString(list[i].Get()));
		}
	});
	// The files the check drops close ranks with the ordering's move below, each path moved once. Decided from the
	// last file to the first (the order of the check's messages); what the blacklist dropped and what the pass kept
	// outright is settled in the loop itself, and only the rest is looked at.
	auto shouldRemove = [&](int index, const char* path) {
		// A path the scan listed in its stored case is its own fix-up.
		if (storedCase[size_t(index)] || (!strchr(path, '/') && caseCache.IsStoredCaseOfScan(path)))
		{
			const int rule = listedRules.empty() ? CTextFileImportMap::NO_RULE : listedRules[size_t(index)];
			const char* missingPattern =
			    listedRules.empty() ? nullptr : GetProcessImportMap().GetPatternOfRuleWithoutConverter(rule);
			if (listedRules.empty() || missingPattern)
				checkLines.Flush();
			const ImportFunc_t converter = listedRules.empty() ? LookupConverter(path) : GetImportFunctionForRule(path, rule);
			if (converter)
				return false;
			if (listedRules.empty() ? missingConverters.Fails(path) : missingConverters.FailsByRule(path, missingPattern))
				return true;
			if (!unknownLineAt.empty() && unknownLineAt[size_t(index)] != ~0u)
			{
				const size_t piece = size_t(index) / kCheckPiece;
				checkLines.AddLine({unknownLines[piece].Line(unknownLineAt[size_t(index)])});
				unknown.AddToTail(std::move(unknownAhead[piece][int(unknownLineAt[size_t(index)])]));
				return true;
			}
			addCheckLine(UNKNOWN_PREFIX, path, true);
			// The list lets go of the path as it is removed: it moves over.
			unknown.AddToTail(list[index].TakeString());
			return true;
		}
		CBufferString fixedPath;
		if (!FixupImportPath(caseCache, path, fixedPath))
		{
			addCheckLine("\tFailed to fixup path name for file ", path, false);
			unknown.AddToTail(CUtlString(path));
			return true;
		}
		checkLines.Flush();
		if (LookupConverter(fixedPath.Get()))
			return false;
		if (missingConverters.Fails(fixedPath.Get()))
			return true;
		addCheckLine(UNKNOWN_PREFIX, fixedPath.Get(), false);
		unknown.AddToTail(CUtlString(fixedPath.Get()));
		return true;
	};
	std::vector<uint8> removedByCheck(count, 0);
	{
		// Dropped by the blacklist already: nothing to check or say.
		const uint8* dropped = blacklisted.empty() ? nullptr : blacklisted.data();
		const uint8* kept = keptAhead.empty() ? nullptr : keptAhead.data();
		for (size_t index = count; index-- > 0;)
		{
			if (dropped && dropped[index])
				removedByCheck[index] = 1;
			else if (!(kept && kept[index]))
				removedByCheck[index] = shouldRemove(int(index), list[int(index)].Get()) ? 1 : 0;
		}
	}
	checkLines.Flush();

	if (options.m_bShowUnknownOnly)
	{
		CompactFileListOnPool(list, removedByCheck.data());
		s_LastCounts.m_nUnknown = unknown.Count();
		warnings.EndWarningCollection();
		return 0;
	}

	// The lowered list is still in step with the list as the check left it, the files it drops included.
	const bool listed = IsVerbose() || options.m_bShowMatchesOnly;
	const bool scannedRuns = listed && lowered.m_bRunsSpeltAlike && lowered.Count() == list.Count();
	std::vector<uint32> origins;
	SortByAssetTypeOrder(list, IsFullImport(), removedByCheck.data(), &lowered, scannedRuns ? &origins : nullptr);
	if (listed)
	{
		// The scan's lengths and runs follow the files to where the order put them.
		std::vector<uint32> lengths;
		std::vector<uint64_t> runs;
		if (scannedRuns && origins.size() == size_t(list.Count()))
		{
			lengths.resize(origins.size());
			runs.resize(origins.size());
			for (size_t j = 0; j < origins.size(); ++j)
			{
				lengths[j] = lowered.m_Lengths[origins[j]];
				runs[j] = lowered.m_Runs[origins[j]];
			}
		}
		const ScannedRuns_t known{lengths.data(), runs.data()};
		PrintListing("Final import list order:\n", "\t", list, 0, " \n", lengths.empty() ? nullptr : &known);
	}
	lowered.Clear();
	// The listings are a snapshot for the check and the listing of its result only; the loop asks the disk afresh
	// for every file it converts.
	shownFromScan.reset();
	caseCache = CFileCaseCache();
	if (options.m_bShowMatchesOnly)
	{
		s_LastCounts.m_nUnknown = unknown.Count();
		warnings.EndWarningCollection();
		return 0;
	}

	// The loop and the steps before it take paths of their own.
	CUtlVector<CUtlString> files;
	const PathsPurgedAtEnd_t<CUtlString> filesPurged{files};
	MoveListedPathsToStrings(list, files);
	pathBlocks.clear();
	const int checkedCount = files.Count();
	AddDependentMaterialFiles(files);
	AddDependentParticleFiles(files);
	const bool leafiestCheck = OnlyImportLeafiestMod();
	if (leafiestCheck)
		BeginLeafiestModCheck();

	if (!AssetSystemMutex().TryLock(0, __FILE__, __LINE__))
	{
		// Another process (most often another import of this user) holds it: say so once, and out, before waiting.
		Warn(ImportColors::Yellow,
		     "Waiting for the asset system file change suspension lock, which another process holds (another import "
		     "of this user?): %s\n",
		     CDisplayPath(AssetSystemMutex().GetLockFilePath()).Get());
		LoggingSystem_FlushListeners();
		if (!AssetSystemMutex().TryLock(-1, __FILE__, __LINE__))
			Plat_FatalError("Unable to acquire asset system file change suspension mutex");
	}
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_MESSAGE, "\nImporting %s resources...\n", Z_PrettifyNum(files.Count()));

	CUtlVector<CUtlString>& skipped = s_LastSkipped;
	CUtlVector<CUtlString>& failed = s_LastFailed;
	int imported = 0;
	const bool showProgress = !HasSwitch("-shaderlist");
	CUtlString previousExtension;
	int groupStart = 0;
	double groupStartTime = Plat_FloatTime();
	for (int k = 0; k < files.Count(); ++k)
	{
		if (k == checkedCount && leafiestCheck)
			EndLeafiestModCheck();

		CBufferString fixedPath;
		if (!FixupImportPath(files[k].Get(), fixedPath))
			fixedPath.Set(files[k].Get());

		if (IsFullImport() && k > 0 && Z_stricmp_fast(previousExtension.Get(), ExtensionOf(fixedPath.Get())) != 0)
		{
			warnings.ClearWarningContext();
			const int seconds = static_cast<int>(Plat_FloatTime() - groupStartTime);
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "AssetType .%s finished: %d assets took %dm:%02ds\n",
			                  previousExtension.Get(), k - groupStart, seconds / 60, seconds % 60);
			groupStart = k;
			groupStartTime = Plat_FloatTime();
		}
		previousExtension.Set(ExtensionOf(fixedPath.Get()));

		if (showProgress)
		{
			CUtlString index(Z_PrettifyNum(k + 1));
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_MESSAGE, ImportColors::White, "- (%s/%s) %s\n", index.Get(),
			                  Z_PrettifyNum(files.Count()), CDisplayPath(fixedPath.Get()).Get());
		}
		ClearCurrentResults();

		if (IsDriverClientActive() && !IsQuarn1FileInDepot(fixedPath.Get()))
		{
			Warn(
			    ImportColors::Red,
			    "Warning: unable to find quarn 1 file in perforce! Could be a bad sync? Skipping import of file (%s)\n",
			    CDisplayPath(fixedPath.Get()).Get());
			skipped.AddToTail(CUtlString(fixedPath.Get()));
			warnings.ClearWarningContext();
			continue;
		}

		ImportFunc_t converter = LookupConverter(fixedPath.Get());
		if (!converter)
		{
			// Files appended after the dispatch check (dependent materials and particles) may have no converter;
			// they are listed as unknown (or failed, for a rule naming no converter) rather than called.
			if (!missingConverters.Fails(fixedPath.Get()))
			{
				LogPathMessage(LS_WARNING, ImportColors::Red, "\tDon't know how to import file ", fixedPath.Get(), "\n");
				unknown.AddToTail(CUtlString(fixedPath.Get()));
			}
		}
		else
		{
			char outputPath[MAX_PATH] = {};
			const ImportResult_t result = converter(fixedPath.Get(), outputPath, MAX_PATH);
			outputPath[MAX_PATH - 1] = '\0';
			if (result == IMPORT_RESULT_FAILED)
			{
				RevertCurrentResults();
				Warn(ImportColors::Red, "\t*** Error Importing %s\n\n", CDisplayPath(fixedPath.Get()).Get());
				failed.AddToTail(CUtlString(fixedPath.Get()));
			}
			else if (result == IMPORT_RESULT_SKIPPED)
			{
				skipped.AddToTail(CUtlString(fixedPath.Get()));
			}
			else if (result == IMPORT_RESULT_IMPORTED || result == IMPORT_RESULT_IMPORTED_ALT)
			{
				MergeCurrentResultsIntoMaster();
				++imported;
				CheckIfIdenticalFileIsHigherInPath(outputPath);
				if (outputPath[0])
				{
					LoggingSystem_Log(LOG_QUARN1IMPORT, LS_MESSAGE, ImportColors::Green,
					                  "\t*** Imported \"%s\" -> \"%s\"\n\n", CDisplayPath(fixedPath.Get()).Get(),
					                  CDisplayPath(outputPath).Get());
					if (outputs)
						outputs->AddToTail(CUtlString(outputPath));
				}
			}
		}

		ImporterElementFramework::FlushElementFrameworkChanges();
		if (ShouldFlushAfterFile(options.m_bFlushPeriodically, k))
		{
			++s_nLastPeriodicFlushes;
			SaveConvertedFileCaches(false);
			warnings.FlushWarnings();
			WriteNameRemapTables();
		}
	}

	warnings.ClearWarningContext();
	if (!AddMissingSourceArt())
		Warn(ImportColors::Red, "%s", "\t*** Error Calling AddMissingSourceArt()!\n\n");
	RebuildScenesZCDListFile();
	ReportMissingZTFs();
	ReportUnknownTextureSettingsKeys();
	ShouldImportAssetsOnlyFromLeafiestMod();
	if (options.m_bFlushPeriodically)
	{
		SaveConvertedFileCaches(true);
		WriteNameRemapTables();
	}
	FreeNameRemapTables();
	if (HasSwitch("-particleshaders"))
		PrintParticleShaderReport();
	RevertUnchangedFiles(GetChangelistDescription());
	if (options.m_bRemoveOldModelFiles && !options.m_bFullImport)
		RemoveOldModelFiles();
	SpewFileChangeNotifications();

	if (skipped.Count() > 0 && showProgress)
		LogListReport(ImportColors::White, "SKIPPED:\n", skipped, "\n");
	if (failed.Count() > 0)
		LogListReport(ImportColors::Red, "FAILED:\n", failed, "\n");
	if (unknown.Count() > 0)
	{
		CUtlString title;
		title.Format("FILES UNKNOWN to the importer, may need support added (%d files):\n", unknown.Count());
		LogListReport(ImportColors::Yellow, title.Get(), unknown, "\n");
	}

	PrintShaderTallies(HasSwitch("-shaderlist"));

	s_LastCounts.m_nImported = imported;
	s_LastCounts.m_nFailed = failed.Count();
	s_LastCounts.m_nSkipped = skipped.Count();
	s_LastCounts.m_nUnknown = unknown.Count();
	LogSummary(s_LastCounts, startTime, warnings);
	warnings.EndWarningCollection();

	AssetSystemMutex().Unlock();
	return failed.Count() > 0 ? -1 : 0;
}
