// Reading, appending to and rewriting the depot record (the journal format is described in p4lib/ip4.h).
#include "localdepot.h"

#include <plinth0/bufferstring.h>
#include <plinth0/fioreadfile.h>
#include <plinth0/logging.h>
#include <plinth0/filereplacer.h>
#include <plinth0/pathcase.h>
#include <plinth0/plat_files.h>
#include <plinth0/strtools_file.h>
#include <plinth0/strtools_path.h>
#include <plinth0/threadid.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
// The largest 32-bit int, so the narrowing cast in ParseNumber cannot change a value that passed
// the range check.
constexpr int kMaxNumber = 0x7FFFFFFF;

// Callers pass a minimum of 1 for revision numbers and pending changelists, and 0 where zero has a
// meaning of its own, as for a have revision. On failure out keeps its old value.
bool ParseNumber(const std::string& text, int minimum, int& out)
{
	int64 value = 0;
	if (!depot::ParseInt(text, value) || value < minimum || value > kMaxNumber)
		return false;
	out = int(value);
	return true;
}

// Takes exactly 16 hex digits, the width ToHex64 writes, in either letter case. Out may be partly
// filled when a bad digit ends the loop, so it counts only after a true result.
bool ParseHash(const std::string& text, uint64& out)
{
	if (text.size() != 16)
		return false;
	out = 0;
	for (char c : text)
	{
		int digit;
		if (c >= '0' && c <= '9')
			digit = c - '0';
		else if (c >= 'a' && c <= 'f')
			digit = c - 'a' + 10;
		else if (c >= 'A' && c <= 'F')
			digit = c - 'A' + 10;
		else
			return false;
		// Sixteen digits of four bits fill the 64 bits exactly, so no digit is shifted out at the
		// top.
		out = (out << 4) | uint64(digit);
	}
	return true;
}

// A path below the root as the record stores it: '/' separators, no empty, "." or ".." component.
bool IsRecordPath(const std::string& path)
{
	if (path.empty() || path.find('\\') != std::string::npos)
		return false;
	std::size_t start = 0;
	// The bound includes path.size() so that a trailing separator yields one last empty component:
	// "a/" gives "a", then "" at start 2, and is refused.
	while (start <= path.size())
	{
		std::size_t end = path.find('/', start);
		if (end == std::string::npos)
			end = path.size();
		const std::string component = path.substr(start, end - start);
		if (component.empty() || component == "." || component == "..")
			return false;
		start = end + 1;
	}
	return true;
}

// Inverse of SplitFields followed by UnescapeField. Since each field is escaped before it is
// joined, the raw tabs in the result are separators and nothing else.
std::string JoinFields(const std::vector<std::string>& fields)
{
	std::string line;
	for (std::size_t i = 0; i < fields.size(); ++i)
	{
		if (i)
			line += '\t';
		line += depot::EscapeField(fields[i]);
	}
	return line;
}

bool WriteWholeFile(const std::string& path, const std::string& text, const char* mode)
{
	FILE* file = Z_fopenUTF8(path.c_str(), mode);
	if (!file)
		return false;
	const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
	const bool flushed = std::fflush(file) == 0;
	// The close stands first in the condition, so short-circuiting cannot skip it after a failed
	// write. Its result counts too, because buffered data may fail to reach the file as late as
	// this.
	return Z_fclose(file) == 0 && written && flushed;
}
} // namespace

// Replays one statement on the members. With apply false the same checks run and the members stay
// as they were, which is what lets Commit test a line before writing it. On false, reason says
// what was wrong.
bool CLocalDepot::ApplyLine(const std::string& line, std::string& reason, bool apply)
{
	const std::vector<std::string> raw = depot::SplitFields(line);
	std::vector<std::string> fields(raw.size());
	for (std::size_t i = 0; i < raw.size(); ++i)
	{
		// Unescaping comes after the split; the other way round, an escaped tab inside a field
		// would turn into a separator. SplitFields returns at least one field, so fields[0] below
		// exists.
		if (!depot::UnescapeField(raw[i], fields[i]))
		{
			reason = "bad escape in field " + std::to_string(i + 1);
			return false;
		}
	}
	const std::string& statement = fields[0];
	// The count includes the statement word, which the message leaves out: expect(6) reports
	// "takes 5 fields". It has to run before a branch indexes the other fields.
	auto expect = [&](std::size_t count)
	{
		if (fields.size() == count)
			return true;
		reason = "\"" + statement + "\" takes " + std::to_string(count - 1) + " fields";
		return false;
	};
	auto expectPath = [&](const std::string& path)
	{
		if (IsRecordPath(path))
			return true;
		reason = "bad path \"" + path + "\"";
		return false;
	};
	auto isPending = [&](int number)
	{
		return std::any_of(m_Changes.begin(), m_Changes.end(),
		                   [number](const PendingChange_t& change) { return change.m_nNumber == number; });
	};

	if (statement == "file")
	{
		DepotRevision_t revision;
		if (!expect(6) || !expectPath(fields[1]))
			return false;
		revision.m_nAction = depot::RevisionActionFromName(fields[4]);
		if (!ParseNumber(fields[2], 1, revision.m_nRevision) || !ParseNumber(fields[3], 0, revision.m_nChangelist) ||
		    revision.m_nAction < 0 || !ParseNumber(fields[5], 0, revision.m_nFileType))
		{
			reason = "bad revision, changelist, action or type";
			return false;
		}
		// Revision numbers must rise but may leave gaps: after 3, another 3 is refused and 5 is
		// accepted. HeadRevision depends on this order when it takes the last element as the head.
		const DepotFile_t* existing = FindFile(fields[1]);
		if (existing && !existing->m_Revisions.empty() &&
		    existing->m_Revisions.back().m_nRevision >= revision.m_nRevision)
		{
			reason = "revisions of \"" + fields[1] + "\" must increase";
			return false;
		}
		if (!apply)
			return true;
		// Creates the entry on a file's first revision. A later line that spells the path in
		// another letter case reaches the same key, and the first spelling is kept.
		DepotFile_t& file = m_Files[Key(fields[1])];
		if (file.m_Path.empty())
			file.m_Path = fields[1];
		file.m_Revisions.push_back(revision);
		// A new revision also becomes the one the client has, and a delete leaves 0, meaning none.
		// A "have" line therefore has to follow the file's revisions to take effect.
		file.m_nHaveRevision = revision.m_nAction == depot::REV_DELETE ? 0 : revision.m_nRevision;
		m_nHighestChangelist = std::max(m_nHighestChangelist, revision.m_nChangelist);
		return true;
	}
	if (statement == "have")
	{
		int revision = 0;
		if (!expect(3))
			return false;
		if (!ParseNumber(fields[2], 0, revision))
		{
			reason = "bad revision";
			return false;
		}
		// No path check is needed here, since the path must match a file already in the record.
		// Revision 0 is accepted for a known file without a lookup.
		DepotFile_t* file = FindFile(fields[1]);
		const bool known = file && (revision == 0 || std::any_of(file->m_Revisions.begin(), file->m_Revisions.end(),
		                                                         [revision](const DepotRevision_t& r)
		                                                         { return r.m_nRevision == revision; }));
		if (!known)
		{
			reason = "no revision " + std::to_string(revision) + " of \"" + fields[1] + "\"";
			return false;
		}
		if (apply)
			file->m_nHaveRevision = revision;
		return true;
	}
	if (statement == "change")
	{
		PendingChange_t change;
		if (!expect(3))
			return false;
		if (!ParseNumber(fields[1], 1, change.m_nNumber))
		{
			reason = "bad changelist number";
			return false;
		}
		if (isPending(change.m_nNumber))
		{
			reason = "changelist " + fields[1] + " listed twice";
			return false;
		}
		if (!apply)
			return true;
		change.m_Description = fields[2];
		m_Changes.push_back(change);
		// Tracks the highest number seen in submitted and pending changes alike, from which
		// ResolveChangelist derives the next new one.
		m_nHighestChangelist = std::max(m_nHighestChangelist, change.m_nNumber);
		return true;
	}
	if (statement == "open")
	{
		OpenedFile_t opened;
		if (!expect(8) || !expectPath(fields[1]))
			return false;
		opened.m_Path = fields[1];
		opened.m_nAction = depot::OpenedActionFromName(fields[2]);
		if (!opened.m_nAction || !ParseNumber(fields[3], 0, opened.m_nChangelist) ||
		    !ParseNumber(fields[4], 0, opened.m_nFileType))
		{
			reason = "bad action, changelist or type";
			return false;
		}
		// Changelist 0 needs no "change" statement. Other numbers must already be pending, so
		// "change" lines have to stand before the "open" lines that use them.
		if (opened.m_nChangelist != 0 && !isPending(opened.m_nChangelist))
		{
			reason = "changelist " + fields[3] + " is not pending";
			return false;
		}
		// Two "-" fields mean that no baseline was taken. A single "-" beside a real value goes
		// through the parsers and is refused.
		if (fields[5] != "-" || fields[6] != "-")
		{
			if (!depot::ParseInt(fields[5], opened.m_nBaselineSize) || opened.m_nBaselineSize < 0 ||
			    !ParseHash(fields[6], opened.m_nBaselineHash))
			{
				reason = "bad size or hash";
				return false;
			}
			opened.m_bHasBaseline = true;
		}
		opened.m_Source = fields[7];
		// A second "open" for the same key replaces the first; SetFileType and SetCopyOrigin
		// update an opened file this way.
		if (apply)
			m_Opened[Key(opened.m_Path)] = opened;
		return true;
	}
	if (statement == "revert")
	{
		if (!expect(2) || !expectPath(fields[1]))
			return false;
		// Also forgets the copy origin. Erasing a missing key does nothing, so reverting a path
		// that is not opened passes here, and Revert does that check itself.
		if (apply)
		{
			m_Opened.erase(Key(fields[1]));
			m_Origins.erase(Key(fields[1]));
		}
		return true;
	}
	if (statement == "origin")
	{
		if (!expect(3) || !expectPath(fields[1]))
			return false;
		if (apply)
			m_Origins[Key(fields[1])] = {fields[1], fields[2]};
		return true;
	}
	reason = "unknown statement \"" + statement + "\"";
	return false;
}

// Turns the root into an absolute path in its resolved spelling, then replays the record from top
// to bottom. It stops at the first bad line, and the statements before that line stay applied.
bool CLocalDepot::Load(const char* root, std::string& error)
{
	if (!root || !*root)
	{
		error = "no depot root given";
		return false;
	}
	std::string folder = root;
	std::replace(folder.begin(), folder.end(), '\\', '/');
	// A relative root is tied to the folder that is current now, so a later change of folder does
	// not move the depot.
	if (!Z_IsAbsolutePath(folder.c_str()))
	{
		char current[4096];
		if (!::getcwd(current, sizeof(current)))
		{
			error = "cannot read the current folder for depot root \"" + folder + "\"";
			return false;
		}
		folder = std::string(current) + "/" + folder;
	}
	CBufferString resolved;
	if (!Plat_ResolvePathCase(folder.c_str(), resolved) || !Plat_IsDirectory(resolved.Get()))
	{
		error = "depot root \"" + folder + "\" is not a folder";
		return false;
	}
	std::vector<char> buffer(resolved.Get(), resolved.Get() + resolved.Length());
	buffer.push_back(0);
	Z_RemoveDotSlashes(buffer.data(), '/');
	Z_FixDoubleSlashes(buffer.data());
	m_Root = buffer.data();
	// Paths are built by adding "/" to the root, so it must not end in one. A root of "/" becomes
	// empty, and joining still gives "/" plus the name.
	while (!m_Root.empty() && m_Root.back() == '/')
		m_Root.pop_back();
	m_RecordPath = m_Root + "/" DEPOT_RECORD_FILE_NAME;

	CUtlBuffer text(0, 0, 0);
	const int readError = FioReadFileToBuffer(m_RecordPath.c_str(), text, -1);
	if (readError != 0)
	{
		error = "cannot read depot record \"" + m_RecordPath + "\": " + std::strerror(readError);
		return false;
	}
	const char* data = static_cast<const char*>(text.Base());
	const std::size_t size = std::size_t(text.TellMaxPut());
	std::size_t start = 0;
	int lineNumber = 0;
	while (start < size)
	{
		const char* newline = static_cast<const char*>(std::memchr(data + start, '\n', size - start));
		// A last line without a line end is still read: end becomes size, and start = size + 1
		// then ends the loop.
		const std::size_t end = newline ? std::size_t(newline - data) : size;
		std::string line(data + start, end - start);
		start = end + 1;
		++lineNumber;
		// Accepts records with CRLF line ends. A carriage return that belongs to a field is stored
		// escaped, so it is not lost here.
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (line.empty() || line[0] == '#')
			continue;
		std::string reason;
		if (!ApplyLine(line, reason, true))
		{
			error = m_RecordPath + "(" + std::to_string(lineNumber) + "): " + reason;
			return false;
		}
		++m_nStatements;
	}

	// A journal far longer than the state it describes is rewritten; failing that is no reason to refuse the depot.
	int live = int(m_Changes.size() + m_Opened.size() + m_Origins.size());
	// One line per revision plus the file's "have" line, the same count that WriteCompacted
	// arrives at.
	for (const auto& [key, file] : m_Files)
		live += int(file.m_Revisions.size()) + 1;
	// Ten files with one revision each give live = 20, so the rewrite starts at the 105th
	// statement (2 * 20 + 64 = 104). The constant spares small records from frequent rewriting.
	if (m_nStatements > 2 * live + 64)
	{
		std::string compactError;
		if (!WriteCompacted(compactError))
			Warning("p4lib: %s\n", compactError.c_str());
	}
	return true;
}

bool CLocalDepot::Commit(const std::vector<std::string>& fields, std::string& error)
{
	const std::string line = JoinFields(fields);
	// Checked first, so a statement that cannot apply never reaches the journal.
	std::string reason;
	if (!ApplyLine(line, reason, false))
	{
		error = "p4lib: internal record error: " + reason;
		return false;
	}
	// Appending in binary mode leaves the earlier lines alone and keeps "\n" as one byte. If the
	// write fails, the members have not been touched yet.
	if (!WriteWholeFile(m_RecordPath, line + "\n", "ab"))
	{
		error = "p4lib: cannot write depot record \"" + m_RecordPath + "\"";
		return false;
	}
	// The result can be ignored: the same line has just passed the same checks against the same
	// state.
	ApplyLine(line, reason, true);
	++m_nStatements;
	return true;
}

// Writes the present state as a fresh journal, leaving out superseded statements. The order
// matters on replay: changes before the opens that name them, and a file's revisions before its
// "have".
bool CLocalDepot::WriteCompacted(std::string& error)
{
	std::string text = "# local depot record\n";
	for (const PendingChange_t& change : m_Changes)
		text += JoinFields({"change", std::to_string(change.m_nNumber), change.m_Description}) + "\n";
	int statements = int(m_Changes.size());
	for (const auto& [key, file] : m_Files)
	{
		for (const DepotRevision_t& revision : file.m_Revisions)
			text += JoinFields({"file", file.m_Path, std::to_string(revision.m_nRevision),
			                    std::to_string(revision.m_nChangelist), depot::RevisionActionName(revision.m_nAction),
			                    std::to_string(revision.m_nFileType)}) +
			        "\n";
		// Each "file" line sets the have revision on replay, so the real one must be restated: a
		// file held at revision 2 of 4 would otherwise load as held at 4.
		text += JoinFields({"have", file.m_Path, std::to_string(file.m_nHaveRevision)}) + "\n";
		statements += int(file.m_Revisions.size()) + 1;
	}
	for (const auto& [key, opened] : m_Opened)
		text += JoinFields(OpenedFields(opened)) + "\n";
	for (const auto& [key, origin] : m_Origins)
		text += JoinFields({"origin", origin.first, origin.second}) + "\n";
	statements += int(m_Opened.size() + m_Origins.size());

	CFileReplacer replacer(m_RecordPath.c_str());
	if (!replacer.IsValid() || !WriteWholeFile(replacer.WritePath(), text, "wb") || !replacer.Commit())
	{
		error = "cannot rewrite depot record \"" + m_RecordPath + "\"";
		return false;
	}
	// Set after the replacement succeeded, so a failed rewrite leaves the old count in place.
	m_nStatements = statements;
	return true;
}
