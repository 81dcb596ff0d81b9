// Searching the paths of a file list for parts (blacklist entries, import-map patterns). A scan lists a folder's files
// together, so a list comes in runs of paths with one folder part, and a part found in the folder is found there for
// the whole run: each search looks at the folder once per run, and per path only at the file name (or, for a part
// with a separator, at the one place where it can cross from the folder into the name). The answers are those of
// strstr on the whole path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A path as the searches see it. Paths with one run id must have the same folder part (the same first
// m_nFolderLength characters); ids come from NewFolderRunId, which never hands one out twice in a process, so no
// memo can take one run for another. Run id 0: no run, every search reads the whole path.
struct RunPath_t
{
	const char* m_pText = "";
	size_t m_nLength = 0;
	size_t m_nFolderLength = 0; // up to and with the last '\\' or '/'
	uint64_t m_nRun = 0;
};

uint64_t NewFolderRunId();

// The length of the folder part of text: up to and with its last '\\' or '/', 0 when it has none.
size_t FolderPartLength(const char* text, size_t length);

// The offset of the first occurrence of part in text[0, length), or npos; an empty part is found at 0.
size_t FindPart(const char* text, size_t length, std::string_view part);

// What a search found in the folder of the run it saw last.
struct RunMemo_t
{
	uint64_t m_nRun = 0;
	size_t m_nInFolder = std::string_view::npos;
	size_t m_nLastSeparator = std::string_view::npos; // of the part
	// For a part with a separator: whether the folder ends in the part up to and with its last separator, the one
	// place where the part can cross into a name (the same for every path of the run).
	bool m_bFolderEndsInPartHead = false;
};

// FindPartInRun in full: what the memo does not settle alone.
size_t FindPartInRunBeyondMemo(const RunPath_t& path, std::string_view part, RunMemo_t* memo);

// The offset of the first occurrence of part in the path, or npos, as strstr finds it. memo: what this part found in
// a folder before (only read and written by one thread at a time); null reads the whole path. Each path of a list
// meets every part of the blacklist and the import map: the answers the run's memo gives alone (found in the folder,
// or a part with a separator, which has one place to cross into this run's names) are given here without a call.
inline size_t FindPartInRun(const RunPath_t& path, std::string_view part, RunMemo_t* memo)
{
	if (memo && path.m_nRun != 0 && memo->m_nRun == path.m_nRun)
	{
		if (memo->m_nInFolder != std::string_view::npos)
			return memo->m_nInFolder;
		const size_t separator = memo->m_nLastSeparator;
		if (separator != std::string_view::npos)
		{
			if (!memo->m_bFolderEndsInPartHead)
				return std::string_view::npos;
			// The folder ends in the part up to its last separator: the rest must start the name.
			const size_t folder = path.m_nFolderLength;
			const size_t inName = part.size() - separator - 1;
			if (folder + inName > path.m_nLength)
				return std::string_view::npos;
			const char* name = path.m_pText + folder;
			const char* rest = part.data() + separator + 1;
			for (size_t c = 0; c < inName; ++c)
			{
				if (name[c] != rest[c])
					return std::string_view::npos;
			}
			return folder - 1 - separator;
		}
	}
	return FindPartInRunBeyondMemo(path, part, memo);
}

// Whether no path of path's run holds part: one with a separator, found neither in the run's folder nor where it could
// cross into a name. memo as for FindPartInRun (set for the run here); false without a run or a memo.
inline bool PartMissesRun(const RunPath_t& path, std::string_view part, RunMemo_t* memo)
{
	if (!memo || path.m_nRun == 0)
		return false;
	if (memo->m_nRun != path.m_nRun)
		FindPartInRun(path, part, memo);
	return memo->m_nInFolder == std::string_view::npos && memo->m_nLastSeparator != std::string_view::npos &&
	       !memo->m_bFolderEndsInPartHead;
}

// out[0, length) = in[0, length) with 'A' to 'Z' lowered; the rest of the bytes as they are. out and in may be the
// same, not otherwise overlapping.
void LowerAsciiCopy(char* out, const char* in, size_t length);

// One part with its own memo: a copy per thread.
class CRunPartSearch
{
public:
	explicit CRunPartSearch(std::string_view part) : m_Part(part) {}
	size_t Find(const RunPath_t& path) { return FindPartInRun(path, m_Part, &m_Memo); }
	bool In(const RunPath_t& path) { return Find(path) != std::string_view::npos; }
	// Whether no path of path's run holds the part (see PartMissesRun).
	bool MissesRun(const RunPath_t& path) { return PartMissesRun(path, m_Part, &m_Memo); }

private:
	std::string_view m_Part; // the text stays with the caller
	RunMemo_t m_Memo;
};

// Paths lower-cased one after another for the searches, into a buffer of its own: a path in the same folder as the one
// before it stays in that run and keeps its lowered folder, so only its name is lowered.
class CLoweredRunPath
{
public:
	const RunPath_t& Set(const char* path, size_t length);

private:
	std::string m_Folder; // the last path's folder part as given
	std::string m_Lowered;
	RunPath_t m_Path;
};
