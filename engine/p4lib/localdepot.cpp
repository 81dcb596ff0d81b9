// Operations of the local depot. Every change goes through Commit, so the journal on disk and the state in memory
// never disagree: a statement is checked, appended to the record, then applied.
#include "localdepot.h"

#include <plinth0/bufferstring.h>
#include <plinth0/murmurhash.h>
#include <plinth0/pathcase.h>
#include <plinth0/plat_files.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/fioreadfile.h>
#include <plinth0/strtools_file.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace
{
// Lets a null argument be used in std::string expressions, where a null pointer is not allowed.
const char* Text(const char* text)
{
	return text ? text : "";
}

// Separators to '/', dot segments resolved, runs of separators collapsed. False when ".." climbs above the start.
bool NormalisePathText(std::string& path)
{
	std::vector<char> buffer(path.begin(), path.end());
	buffer.push_back(0);
	Z_FixSlashes(buffer.data(), '/');
	if (!Z_RemoveDotSlashes(buffer.data(), '/'))
		return false;
	Z_FixDoubleSlashes(buffer.data());
	// The caller's text is replaced only at this point, so a false return leaves it as it was
	// given.
	path = buffer.data();
	return true;
}

// No ".." may survive in a path below the root.
bool HasParentComponent(const std::string& path)
{
	std::size_t start = 0;
	while (start <= path.size())
	{
		std::size_t end = path.find('/', start);
		if (end == std::string::npos)
			end = path.size();
		// Whole components are compared, so a name that merely begins with dots, such as "..a", is
		// not taken for a parent step.
		if (path.compare(start, end - start, "..") == 0 && end - start == 2)
			return true;
		start = end + 1;
	}
	return false;
}

std::string CurrentFolder()
{
	char buffer[4096];
	if (!::getcwd(buffer, sizeof(buffer)))
		return std::string();
	return buffer;
}

// Pads with zeros to the 16 digits that ParseHash insists on: 255 becomes "00000000000000ff". The
// 17th byte of the buffer holds the terminator.
std::string ToHex64(uint64 value)
{
	char text[17];
	std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
	return text;
}

// Baseline hashes made with this seed are stored in the record and later compared with fresh ones.
// Changing it would make untouched files look modified to RevertUnchanged.
constexpr uint64 kContentHashSeed = 0x6c6f63616c646570ull;
} // namespace

// Reads the whole file into memory. Size and hash are written on success alone; a missing file, a
// folder or a failed read gives false.
bool HashFileContents(const std::string& path, int64& size, uint64& hash)
{
	if (!Plat_FileExists(path.c_str()) || Plat_IsDirectory(path.c_str()))
		return false;
	CUtlBuffer buffer(0, 0, 0);
	if (FioReadFileToBuffer(path.c_str(), buffer, -1) != 0)
		return false;
	size = buffer.TellMaxPut();
	hash = MurmurHash64B(buffer.Base(), buffer.TellMaxPut(), kContentHashSeed);
	return true;
}

// Treats a zero byte within the first 8192 bytes as the sign of a binary file. One that comes
// later is not noticed, and a file that cannot be opened counts as text.
bool FileLooksBinary(const std::string& path)
{
	FILE* file = Z_fopenUTF8(path.c_str(), "rb");
	if (!file)
		return false;
	char chunk[8192];
	const std::size_t count = std::fread(chunk, 1, sizeof(chunk), file);
	Z_fclose(file);
	// Searches just the bytes that were read, as the rest of chunk is uninitialised. For an empty
	// file both ends coincide and the result is false.
	return std::find(chunk, chunk + count, '\0') != chunk + count;
}

// Gives out a C string that outlives the call: set nodes do not move and nothing is erased, so the
// pointer stays good until the statics are destroyed. Equal texts share one pointer. The set is
// common to all depots, hence the lock, and it grows with each distinct text.
const char* CLocalDepot::Intern(const std::string& text)
{
	static std::mutex s_Mutex;
	static std::set<std::string> s_Texts;
	std::lock_guard<std::mutex> lock(s_Mutex);
	return s_Texts.insert(text).first->c_str();
}

// The form under which the maps are searched, so "Maps/A.txt" and "maps/a.txt" are one file. Only
// ASCII letters are folded; the bytes of other UTF-8 characters pass through unchanged.
std::string CLocalDepot::Key(const std::string& relative)
{
	std::string key = relative;
	for (char& c : key)
	{
		if (c >= 'A' && c <= 'Z')
			c = char(c + ('a' - 'A'));
	}
	return key;
}

// Accepts a depot path, an absolute path or one relative to the current folder, and yields the
// path below the root without slashes at either end. It does not require the file to be known to
// the record. Relative is written on success alone.
bool CLocalDepot::ToRelative(const char* path, std::string& relative, bool allowRoot) const
{
	if (!path || !*path)
		return false;
	std::string text = path;
	std::string rest;
	if (text.size() >= 2 && text[0] == '/' && text[1] == '/')
	{
		// A depot path: "//depot" and what follows it.
		if (Z_strnicmp_fast(text.c_str(), "//depot", 7) != 0 || (text.size() > 7 && text[7] != '/'))
			return false;
		// The min covers a bare "//depot", which has 7 characters: the substring then starts at
		// the end and is empty, naming the root. "//depot/a/b" gives "a/b".
		rest = text.substr(std::min<std::size_t>(text.size(), 8));
		if (!NormalisePathText(rest))
			return false;
	}
	else
	{
		std::replace(text.begin(), text.end(), '\\', '/');
		if (!Z_IsAbsolutePath(text.c_str()))
			text = CurrentFolder() + "/" + text;
		if (!NormalisePathText(text))
			return false;
		CBufferString resolved;
		// The result is not tested, unlike in Load; whatever text comes back goes on to the prefix
		// check below.
		Plat_ResolvePathCase(text.c_str(), resolved);
		text = resolved.Get();
		// The closing slash keeps neighbours out: with a root of "/work/depot", the path
		// "/work/depot2/a" does not match.
		const std::string prefix = m_Root + "/";
		// The root given without its final slash is one character shorter than the prefix. Adding
		// the slash lets it pass the next test with an empty rest.
		if (text.size() + 1 == prefix.size() && Z_strnicmp_fast(text.c_str(), prefix.c_str(), int(text.size())) == 0)
			text += "/";
		if (text.size() < prefix.size() || Z_strnicmp_fast(text.c_str(), prefix.c_str(), int(prefix.size())) != 0)
			return false;
		rest = text.substr(prefix.size());
	}
	while (!rest.empty() && rest.front() == '/')
		rest.erase(rest.begin());
	while (!rest.empty() && rest.back() == '/')
		rest.pop_back();
	// An empty rest is the root folder itself, which makes sense for folder queries but not where
	// a single file is meant.
	if (HasParentComponent(rest) || (rest.empty() && !allowRoot))
		return false;
	// One spelling per file: the one the record already holds.
	const std::string key = Key(rest);
	// Submitted files are searched first, then opened ones, since a file newly opened for add has
	// no entry in m_Files. If the record holds "Maps/A.txt", asking for "maps/a.TXT" returns
	// "Maps/A.txt".
	auto file = m_Files.find(key);
	if (file != m_Files.end())
		rest = file->second.m_Path;
	else
	{
		auto opened = m_Opened.find(key);
		if (opened != m_Opened.end())
			rest = opened->second.m_Path;
	}
	relative = rest;
	return true;
}

// Searches without inserting, so asking about an unknown file leaves the map unchanged and gives
// null.
DepotFile_t* CLocalDepot::FindFile(const std::string& relative)
{
	auto it = m_Files.find(Key(relative));
	return it == m_Files.end() ? nullptr : &it->second;
}

OpenedFile_t* CLocalDepot::FindOpened(const std::string& relative)
{
	auto it = m_Opened.find(Key(relative));
	return it == m_Opened.end() ? nullptr : &it->second;
}

const DepotRevision_t* CLocalDepot::HeadRevision(const DepotFile_t& file)
{
	// The last revision is also the highest, because ApplyLine refuses numbers that do not rise.
	return file.m_Revisions.empty() ? nullptr : &file.m_Revisions.back();
}

// Null means that the file has no revision matching the spec, for instance none submitted by that
// changelist. A delete revision is returned like the others, so callers test the action
// themselves.
const DepotRevision_t* CLocalDepot::RevisionAt(const DepotFile_t& file, const depot::RevisionSpec_t& spec) const
{
	switch (spec.m_nKind)
	{
	case depot::SPEC_HEAD:
		return HeadRevision(file);
	case depot::SPEC_CHANGELIST:
	{
		const DepotRevision_t* found = nullptr;
		// Runs through the whole list, as ApplyLine does not check that changelists rise with
		// revisions; the last match wins. With changelists 3, 7 and 12, a limit of 10 picks the
		// one from 7, and a limit of 2 finds nothing.
		for (const DepotRevision_t& revision : file.m_Revisions)
		{
			if (revision.m_nChangelist <= spec.m_nNumber)
				found = &revision;
		}
		return found;
	}
	case depot::SPEC_HAVE:
	case depot::SPEC_REVISION:
	{
		// A have revision of 0 matches nothing, because revision numbers start at 1, so a file the
		// client does not hold gives null.
		const int number = spec.m_nKind == depot::SPEC_HAVE ? file.m_nHaveRevision : spec.m_nNumber;
		for (const DepotRevision_t& revision : file.m_Revisions)
		{
			if (revision.m_nRevision == number)
				return &revision;
		}
		return nullptr;
	}
	}
	return nullptr;
}

bool CLocalDepot::IsLiveAtHead(const std::string& relative)
{
	const DepotFile_t* file = FindFile(relative);
	const DepotRevision_t* head = file ? HeadRevision(*file) : nullptr;
	return head && head->m_nAction != depot::REV_DELETE;
}

// Selects the changelist that later calls use when given a negative number. Nothing is recorded
// here; null or an empty text selects changelist 0.
void CLocalDepot::SetChangelistDescription(const char* description)
{
	m_Description = Text(description);
}

// Gives 0 without a description, the number of the first pending change with that exact
// description, or -1 if no such change exists yet.
int CLocalDepot::SelectedChangelist() const
{
	if (m_Description.empty())
		return 0;
	for (const PendingChange_t& change : m_Changes)
	{
		if (change.m_Description == m_Description)
			return change.m_nNumber;
	}
	return -1;
}

// Maps a caller's request to a usable number. Zero stands for itself, a positive number must be
// pending, and a negative one means the selected changelist, which is created if it does not exist
// yet.
bool CLocalDepot::ResolveChangelist(int changelist, int& number, std::string& error)
{
	if (changelist == 0 || (changelist < 0 && m_Description.empty()))
	{
		number = 0;
		return true;
	}
	if (changelist < 0)
	{
		number = SelectedChangelist();
		if (number > 0)
			return true;
		// With 41 as the highest number seen, the new change becomes 42. Committing it raises the
		// highest number, and the next call with the same description finds it through
		// SelectedChangelist.
		number = m_nHighestChangelist + 1;
		return Commit({"change", std::to_string(number), m_Description}, error);
	}
	for (const PendingChange_t& change : m_Changes)
	{
		if (change.m_nNumber == changelist)
		{
			number = changelist;
			return true;
		}
	}
	error = "Change " + std::to_string(changelist) + " unknown.";
	return false;
}

// The order is the one the "open" branch of ApplyLine reads, and both baseline fields become "-"
// together. RecordOpen and WriteCompacted share this list, so a field added here must be added to
// that branch and its count too.
std::vector<std::string> CLocalDepot::OpenedFields(const OpenedFile_t& opened)
{
	return {"open",
	        opened.m_Path,
	        depot::OpenedActionName(opened.m_nAction),
	        std::to_string(opened.m_nChangelist),
	        std::to_string(opened.m_nFileType),
	        opened.m_bHasBaseline ? std::to_string(opened.m_nBaselineSize) : std::string("-"),
	        opened.m_bHasBaseline ? ToHex64(opened.m_nBaselineHash) : std::string("-"),
	        opened.m_Source};
}

// Commits the open and fills notice only once that has succeeded.
bool CLocalDepot::RecordOpen(OpenedFile_t opened, std::string& error, OpenedNotice_t& notice)
{
	if (!Commit(OpenedFields(opened), error))
		return false;
	notice.m_pAction = depot::OpenedActionName(opened.m_nAction);
	notice.m_LocalPath = LocalPath(opened.m_Path);
	return true;
}

namespace
{
// Opening a file that is already opened: the same action is a success that changes nothing.
bool ReportAlreadyOpened(const OpenedFile_t& opened, int action, const std::string& depotPath, std::string& error)
{
	// The text is set even when the result is true, so a non-empty error does not by itself mean
	// failure. The callers return without filling their notice.
	error = depotPath + " - currently opened for " + depot::OpenedActionName(opened.m_nAction);
	return opened.m_nAction == action;
}
} // namespace

bool CLocalDepot::OpenForAdd(const char* path, int fileType, int changelist, std::string& error, OpenedNotice_t& notice)
{
	error.clear();
	std::string relative;
	if (!ToRelative(path, relative))
	{
		error = std::string(Text(path)) + " - file(s) not in client view.";
		return false;
	}
	if (const OpenedFile_t* opened = FindOpened(relative))
		return ReportAlreadyOpened(*opened, P4_ACTION_ADD, DepotPath(relative), error);
	// A file whose last revision is a delete may be added again; one that is live has to be opened
	// for edit.
	if (IsLiveAtHead(relative))
	{
		error = DepotPath(relative) + " - can't add existing file";
		return false;
	}
	const std::string local = LocalPath(relative);
	if (!Plat_FileExists(local.c_str()) || Plat_IsDirectory(local.c_str()))
	{
		error = local + " - no such file(s).";
		return false;
	}
	OpenedFile_t opened;
	// Comes after the checks because it may commit a new changelist; a refused open then leaves no
	// empty change behind.
	if (!ResolveChangelist(changelist, opened.m_nChangelist, error))
		return false;
	opened.m_Path = relative;
	opened.m_nAction = P4_ACTION_ADD;
	// Type 0 asks for detection from the contents of the local file.
	opened.m_nFileType = fileType ? fileType : (FileLooksBinary(local) ? P4_FILETYPE_BINARY : P4_FILETYPE_TEXT);
	// An origin recorded earlier by SetCopyOrigin is carried into the open as its source.
	auto origin = m_Origins.find(Key(relative));
	if (origin != m_Origins.end())
		opened.m_Source = origin->second.second;
	return RecordOpen(opened, error, notice);
}

bool CLocalDepot::OpenForEdit(const char* path, int fileType, int changelist, std::string& error,
                              OpenedNotice_t& notice)
{
	error.clear();
	std::string relative;
	if (!ToRelative(path, relative))
	{
		error = std::string(Text(path)) + " - file(s) not in client view.";
		return false;
	}
	if (const OpenedFile_t* opened = FindOpened(relative))
		return ReportAlreadyOpened(*opened, P4_ACTION_EDIT, DepotPath(relative), error);
	const DepotFile_t* file = FindFile(relative);
	const DepotRevision_t* head = file ? HeadRevision(*file) : nullptr;
	if (!head || head->m_nAction == depot::REV_DELETE)
	{
		error = std::string(Text(path)) + " - file(s) not on client.";
		return false;
	}
	OpenedFile_t opened;
	if (!ResolveChangelist(changelist, opened.m_nChangelist, error))
		return false;
	opened.m_Path = relative;
	opened.m_nAction = P4_ACTION_EDIT;
	// Type 0 keeps the type of the head revision. The head pointer is still good after
	// ResolveChangelist, since a "change" statement does not touch m_Files.
	opened.m_nFileType = fileType ? fileType : head->m_nFileType;
	// The baseline is the local file as it is now, not the submitted contents; RevertUnchanged
	// compares against it later. If the file cannot be read there is no baseline, and
	// RevertUnchanged leaves the open alone.
	opened.m_bHasBaseline = HashFileContents(LocalPath(relative), opened.m_nBaselineSize, opened.m_nBaselineHash);
	auto origin = m_Origins.find(Key(relative));
	if (origin != m_Origins.end())
		opened.m_Source = origin->second.second;
	return RecordOpen(opened, error, notice);
}

// Records the intent and does not touch the local file. The open goes to the selected changelist
// and has no baseline.
bool CLocalDepot::OpenForDelete(const char* path, std::string& error, OpenedNotice_t& notice)
{
	error.clear();
	std::string relative;
	if (!ToRelative(path, relative))
	{
		error = std::string(Text(path)) + " - file(s) not in client view.";
		return false;
	}
	if (const OpenedFile_t* opened = FindOpened(relative))
		return ReportAlreadyOpened(*opened, P4_ACTION_DELETE, DepotPath(relative), error);
	const DepotFile_t* file = FindFile(relative);
	const DepotRevision_t* head = file ? HeadRevision(*file) : nullptr;
	if (!head || head->m_nAction == depot::REV_DELETE)
	{
		error = std::string(Text(path)) + " - file(s) not on client.";
		return false;
	}
	OpenedFile_t opened;
	if (!ResolveChangelist(-1, opened.m_nChangelist, error))
		return false;
	opened.m_Path = relative;
	opened.m_nAction = P4_ACTION_DELETE;
	opened.m_nFileType = head->m_nFileType;
	return RecordOpen(opened, error, notice);
}

// The source may carry a revision suffix and must name a revision that is not a delete. The target
// may be new to the depot. Just the open is recorded; no contents are copied here.
bool CLocalDepot::OpenForCopy(const char* source, const char* target, std::string& error, OpenedNotice_t& notice)
{
	error.clear();
	std::string sourcePath;
	depot::RevisionSpec_t spec;
	depot::SplitRevisionSpec(source, sourcePath, spec);
	std::string sourceRelative;
	const DepotFile_t* sourceFile = ToRelative(sourcePath.c_str(), sourceRelative) ? FindFile(sourceRelative) : nullptr;
	const DepotRevision_t* revision = sourceFile ? RevisionAt(*sourceFile, spec) : nullptr;
	if (!revision || revision->m_nAction == depot::REV_DELETE)
	{
		error = std::string(Text(source)) + " - no such file(s).";
		return false;
	}
	std::string relative;
	if (!ToRelative(target, relative))
	{
		error = std::string(Text(target)) + " - file(s) not in client view.";
		return false;
	}
	if (const OpenedFile_t* opened = FindOpened(relative))
		return ReportAlreadyOpened(*opened, P4_ACTION_INTEGRATE, DepotPath(relative), error);
	OpenedFile_t opened;
	if (!ResolveChangelist(-1, opened.m_nChangelist, error))
		return false;
	opened.m_Path = relative;
	opened.m_nAction = P4_ACTION_INTEGRATE;
	opened.m_nFileType = revision->m_nFileType;
	opened.m_bHasBaseline = HashFileContents(LocalPath(relative), opened.m_nBaselineSize, opened.m_nBaselineHash);
	// SplitRevisionSpec cuts only the tail, so the text beyond the bare path is the suffix. For
	// "//depot/a.txt#3" the path has 13 characters, and "#3" is put back behind the depot path in
	// its recorded spelling.
	opened.m_Source = DepotPath(sourceRelative) + std::string(Text(source)).substr(sourcePath.size());
	return RecordOpen(opened, error, notice);
}

bool CLocalDepot::SetFileType(const char* path, int fileType, int changelist, std::string& error,
                              OpenedNotice_t& notice)
{
	error.clear();
	std::string relative;
	if (!ToRelative(path, relative))
	{
		error = std::string(Text(path)) + " - file(s) not in client view.";
		return false;
	}
	const OpenedFile_t* current = FindOpened(relative);
	// A file that is not opened yet is opened for edit with the wanted type, which also fills the
	// notice.
	if (!current)
		return OpenForEdit(path, fileType, changelist, error, notice);
	// Works on a copy, since committing overwrites the map entry that current points to. Baseline,
	// action and source carry over.
	OpenedFile_t opened = *current;
	if (fileType)
		opened.m_nFileType = fileType;
	// The file also moves to the resolved changelist: with -1 and no description set, an open in
	// changelist 12 goes to 0.
	if (!ResolveChangelist(changelist, opened.m_nChangelist, error))
		return false;
	// The file was opened before, so the caller's notice is left unfilled.
	OpenedNotice_t unused;
	return RecordOpen(opened, error, unused);
}

bool CLocalDepot::SetCopyOrigin(const char* source, const char* path, std::string& error)
{
	error.clear();
	std::string relative;
	if (!ToRelative(path, relative))
	{
		error = std::string(Text(path)) + " - file(s) not in client view.";
		return false;
	}
	std::string sourcePath;
	depot::RevisionSpec_t spec;
	depot::SplitRevisionSpec(source, sourcePath, spec);
	std::string sourceRelative;
	std::string recorded;
	// A source inside the depot is stored as a depot path with its suffix. One outside it is kept
	// as given, with forward slashes, so an origin need not exist in the depot.
	if (ToRelative(sourcePath.c_str(), sourceRelative))
		recorded = DepotPath(sourceRelative) + std::string(Text(source)).substr(sourcePath.size());
	else
	{
		recorded = Text(source);
		std::replace(recorded.begin(), recorded.end(), '\\', '/');
	}
	if (!Commit({"origin", relative, recorded}, error))
		return false;
	// An opened file carries its own copy of the source, which GetFileInfo prefers, so the open
	// has to be rewritten too. If this second commit fails, the origin statement stays recorded.
	if (const OpenedFile_t* current = FindOpened(relative))
	{
		OpenedFile_t opened = *current;
		opened.m_Source = recorded;
		OpenedNotice_t unused;
		return RecordOpen(opened, error, unused);
	}
	return true;
}

// Forgets the open and the origin in the record; the local file is not restored.
bool CLocalDepot::Revert(const char* path, std::string& error)
{
	error.clear();
	std::string relative;
	if (!ToRelative(path, relative))
	{
		error = std::string(Text(path)) + " - file(s) not in client view.";
		return false;
	}
	// Must be read before the commit, which erases the entry.
	const bool wasOpened = FindOpened(relative) != nullptr;
	if (!wasOpened && m_Origins.find(Key(relative)) == m_Origins.end())
	{
		error = std::string(Text(path)) + " - file(s) not opened on this client.";
		return false;
	}
	if (!Commit({"revert", relative}, error))
		return false;
	// A path with nothing but an origin has that origin cleared, yet the call reports false
	// because there was no open to revert.
	if (!wasOpened)
		error = std::string(Text(path)) + " - file(s) not opened on this client.";
	return wasOpened;
}

int CLocalDepot::RevertUnchanged(std::string& error)
{
	error.clear();
	const int selected = SelectedChangelist();
	// The description names a changelist that does not exist yet, so no file can be opened in it.
	if (selected < 0)
		return 0;
	// Paths are gathered first because each commit erases from m_Opened, which would break the
	// loop walking over it.
	std::vector<std::string> unchanged;
	for (const auto& [key, opened] : m_Opened)
	{
		if (opened.m_nChangelist != selected || !opened.m_bHasBaseline ||
		    (opened.m_nAction != P4_ACTION_EDIT && opened.m_nAction != P4_ACTION_INTEGRATE))
			continue;
		int64 size = 0;
		uint64 hash = 0;
		// A file that can no longer be read does not count as unchanged and stays opened.
		if (HashFileContents(LocalPath(opened.m_Path), size, hash) && size == opened.m_nBaselineSize &&
		    hash == opened.m_nBaselineHash)
			unchanged.push_back(opened.m_Path);
	}
	int reverted = 0;
	for (const std::string& path : unchanged)
	{
		// A failed commit ends the loop with error set. The files reverted before it stay reverted
		// and are counted in the result.
		if (!Commit({"revert", path}, error))
			break;
		++reverted;
	}
	return reverted;
}

int CLocalDepot::GetFileState(const char* path)
{
	std::string relative;
	if (!ToRelative(path, relative))
		return P4_FILE_NOT_IN_DEPOT;
	// Tested before the revisions, so a file opened for add is reported as opened although it has
	// no head.
	if (FindOpened(relative))
		return P4_FILE_OPENED;
	return IsLiveAtHead(relative) ? P4_FILE_IN_DEPOT : P4_FILE_NOT_IN_DEPOT;
}

int CLocalDepot::GetOpenedAction(const char* path)
{
	std::string relative;
	if (!ToRelative(path, relative))
		return P4_ACTION_NONE;
	const OpenedFile_t* opened = FindOpened(relative);
	return opened ? opened->m_nAction : P4_ACTION_NONE;
}

// Without a suffix this asks about the head; "a.txt@10" asks whether the file was live as of
// changelist 10.
bool CLocalDepot::IsInDepot(const char* pathAndRevision)
{
	std::string path;
	depot::RevisionSpec_t spec;
	depot::SplitRevisionSpec(pathAndRevision, path, spec);
	std::string relative;
	const DepotFile_t* file = ToRelative(path.c_str(), relative) ? FindFile(relative) : nullptr;
	const DepotRevision_t* revision = file ? RevisionAt(*file, spec) : nullptr;
	return revision && revision->m_nAction != depot::REV_DELETE;
}

// Not the opposite of IsInDepot: for an unknown file, or a revision that does not exist, both give
// false.
bool CLocalDepot::IsDeleted(const char* pathAndRevision)
{
	std::string path;
	depot::RevisionSpec_t spec;
	depot::SplitRevisionSpec(pathAndRevision, path, spec);
	std::string relative;
	const DepotFile_t* file = ToRelative(path.c_str(), relative) ? FindFile(relative) : nullptr;
	const DepotRevision_t* revision = file ? RevisionAt(*file, spec) : nullptr;
	return revision && revision->m_nAction == depot::REV_DELETE;
}

// Succeeds for a file that has revisions or is opened, and leaves info untouched otherwise. The
// path and origin strings are interned, so they stay valid after later calls.
bool CLocalDepot::GetFileInfo(const char* path, P4FileInfo_t& info)
{
	std::string relative;
	if (!ToRelative(path, relative))
		return false;
	const DepotFile_t* file = FindFile(relative);
	const OpenedFile_t* opened = FindOpened(relative);
	if (!opened && (!file || file->m_Revisions.empty()))
		return false;
	info.m_pLocalPath = Intern(LocalPath(relative));
	info.m_pDepotPath = Intern(DepotPath(relative));
	// These defaults remain for a file opened for add that was never submitted. The file type
	// needs none, since the test above ensures that the head or the open supplies it.
	info.m_nHeadChangelist = info.m_nHaveChangelist = 0;
	info.m_nHeadRevision = info.m_nRevision = 0;
	info.m_pHeadAction = nullptr;
	const DepotRevision_t* head = file ? HeadRevision(*file) : nullptr;
	if (head)
	{
		info.m_nHeadChangelist = head->m_nChangelist;
		info.m_nHeadRevision = head->m_nRevision;
		info.m_pHeadAction = depot::RevisionActionName(head->m_nAction);
		info.m_nFileType = head->m_nFileType;
		depot::RevisionSpec_t have;
		have.m_nKind = depot::SPEC_HAVE;
		if (const DepotRevision_t* haveRevision = RevisionAt(*file, have))
		{
			info.m_nRevision = haveRevision->m_nRevision;
			info.m_nHaveChangelist = haveRevision->m_nChangelist;
		}
	}
	info.m_pCopyOrigin = nullptr;
	auto origin = m_Origins.find(Key(relative));
	if (origin != m_Origins.end())
		info.m_pCopyOrigin = Intern(origin->second.second);
	info.m_nOpenedAction = P4_ACTION_NONE;
	// Changelist 0 is a real value for an opened file, so -1 marks one that is not opened.
	info.m_nOpenedChangelist = -1;
	if (opened)
	{
		// What the open says overrides the head: its type replaces the submitted one, and a
		// non-empty source replaces the recorded origin.
		info.m_nFileType = opened->m_nFileType;
		info.m_nOpenedAction = opened->m_nAction;
		info.m_nOpenedChangelist = opened->m_nChangelist;
		if (!opened->m_Source.empty())
			info.m_pCopyOrigin = Intern(opened->m_Source);
	}
	return true;
}

// The second value is 1 when the client holds a revision. It is needed because the record allows
// changelist 0 on a revision, so 0 alone would be ambiguous.
P4RevisionChangelist_t CLocalDepot::GetRevisionChangelist(const char* path)
{
	std::string relative;
	const DepotFile_t* file = ToRelative(path, relative) ? FindFile(relative) : nullptr;
	if (file)
	{
		depot::RevisionSpec_t have;
		have.m_nKind = depot::SPEC_HAVE;
		if (const DepotRevision_t* revision = RevisionAt(*file, have))
			return {revision->m_nChangelist, 1};
	}
	return {0, 0};
}

bool CLocalDepot::IsInClientView(const char* path)
{
	std::string relative;
	// The root itself counts as in view, and the path need not be known to the record.
	return ToRelative(path, relative, true);
}

// Moves the have revisions in the record without writing file contents. Error also receives a text
// on success.
bool CLocalDepot::Sync(const char* spec, const char* changelist, std::string& error)
{
	error.clear();
	const std::string text = Text(spec);
	int limit = -1;
	if (changelist && *changelist)
	{
		int64 value = 0;
		// Both "@12" and "12" are accepted. Without a changelist the limit stays at -1, which
		// selects the head.
		const char* digits = changelist[0] == '@' ? changelist + 1 : changelist;
		if (!depot::ParseInt(digits, value) || value < 0 || value > 0x7FFFFFFF)
		{
			error = std::string("Invalid changelist number '") + changelist + "'.";
			return false;
		}
		limit = int(value);
	}
	// "//depot/maps/..." is cut to "//depot/maps/" and becomes the relative folder "maps";
	// "//depot/..." becomes the empty root.
	const bool folder = text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0;
	const std::string base = folder ? text.substr(0, text.size() - 3) : text;
	std::string relative;
	if (!ToRelative(base.c_str(), relative, folder))
	{
		error = text + " - file(s) not in client view.";
		return false;
	}
	const std::string key = Key(relative);
	// These pointers survive the commits below, because a "have" statement changes a field of an
	// existing entry and neither adds nor removes files.
	std::vector<DepotFile_t*> matching;
	for (auto& [fileKey, file] : m_Files)
	{
		const bool match =
		    folder ? (key.empty() || fileKey.compare(0, key.size() + 1, key + "/") == 0) : fileKey == key;
		if (match)
			matching.push_back(&file);
	}
	if (matching.empty())
	{
		error = text + " - no such file(s).";
		return false;
	}
	for (DepotFile_t* file : matching)
	{
		depot::RevisionSpec_t at;
		if (limit >= 0)
		{
			at.m_nKind = depot::SPEC_CHANGELIST;
			at.m_nNumber = limit;
		}
		const DepotRevision_t* revision = RevisionAt(*file, at);
		// With revision 1 from changelist 3 and a delete from 7, a limit of 5 gives 1, while
		// limits of 2 and 7 both give 0: not there yet, and deleted.
		const int have = (revision && revision->m_nAction != depot::REV_DELETE) ? revision->m_nRevision : 0;
		// Files already at the right revision write nothing, so repeating a sync does not lengthen
		// the journal.
		if (have != file->m_nHaveRevision && !Commit({"have", file->m_Path, std::to_string(have)}, error))
			return false;
	}
	error = text + " - file(s) up-to-date.";
	return true;
}

// The result points into m_Records, so it holds until the next call on this depot refills that
// list. An unknown path gives a count of 0 and a null pointer.
P4FileRecordList_t CLocalDepot::GetFileRecords(const char* path, int fromChangelist, int maxRecords, bool newestFirst)
{
	m_Records.clear();
	std::string relative;
	const DepotFile_t* file = ToRelative(path, relative) ? FindFile(relative) : nullptr;
	if (file)
	{
		const char* depotPath = Intern(DepotPath(file->m_Path));
		for (const DepotRevision_t& revision : file->m_Revisions)
		{
			if (revision.m_nChangelist >= fromChangelist)
				m_Records.push_back({depotPath, revision.m_nRevision, revision.m_nChangelist,
				                     depot::RevisionActionName(revision.m_nAction), revision.m_nFileType});
		}
		// Reversed before the cut so that the limit keeps the newest: of revisions 1 to 5 with a
		// limit of 2, this leaves 5 and 4, and without reversing 1 and 2.
		if (newestFirst)
			std::reverse(m_Records.begin(), m_Records.end());
		// A limit below 1 means no limit.
		if (maxRecords >= 1 && int(m_Records.size()) > maxRecords)
			m_Records.resize(std::size_t(maxRecords));
	}
	return {int32(m_Records.size()), m_Records.empty() ? nullptr : m_Records.data()};
}
