// The colours the importer's reports use; the channel itself belongs to the importer library.
#pragma once

#include "bytewords.h"

#include <plinth0/color.h>
#include <plinth0/logging.h>
#include <quarn1importlib/importlogging.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace ImportColors
{
constexpr Color Red(255, 0, 0, 255);
constexpr Color Yellow(255, 255, 0, 255);
constexpr Color Green(0, 255, 0, 255);
constexpr Color Cyan(0, 255, 255, 255);
constexpr Color White(255, 255, 255, 255);
// All four components 0: the listener picks.
constexpr Color Default(0, 0, 0, 0);
} // namespace ImportColors

// Logs prefix + path (in its shown form, CDisplayPath) + suffix as one message, as LoggingSystem_Log with
// "prefix%ssuffix" would: the per-file messages of a whole scan skip the printf formatting. bStoredSpelling: the
// caller knows path is spelt as stored, so the disk is not asked.
// After the message that a settings file of the new mod (blacklist, import map) could not be loaded from pathID: that
// it does not read when it is there, else the folders it was looked for in and how to point the program elsewhere.
void LogWhereSettingsFileWasLookedFor(const char* fileName, const char* pathID);

// Lines of one severity and colour sent as a few messages of up to 64 KiB each, every one ending at a line end, so
// that what the listeners print is the same as line by line. A message per line costs every listener's own overhead
// per line, which is most of the time a long list takes; one message of a whole list would be a buffer of many
// megabytes.
class CLogLineBlocks
{
public:
	// bLinesAreMessages: each line stands for a message of its own, and the warning collector takes it as one.
	CLogLineBlocks(LoggingChannelID_t channel, LoggingSeverity_t severity, Color color, bool bLinesAreMessages = false);
	~CLogLineBlocks() { Flush(); }
	CLogLineBlocks(const CLogLineBlocks&) = delete;
	CLogLineBlocks& operator=(const CLogLineBlocks&) = delete;

	// One line in pieces; the last piece ends it with its line end.
	void AddLine(std::initializer_list<std::string_view> pieces);
	// Whole lines back to back in text, line k ending at ends[k]: the same messages as AddLine line by line. text is
	// only borrowed for a moment to end a block sent from it; it is as it was when this returns.
	void AddJoinedLines(std::string& text, const uint32* ends, size_t count);
	void Flush();

private:
	void Send(const char* text);

	LoggingChannelID_t m_Channel;
	LoggingSeverity_t m_Severity;
	Color m_Color;
	bool m_bLinesAreMessages;
	std::string m_Text;
};

void LogPathMessage(LoggingSeverity_t severity, Color color, const char* prefix, const char* path, const char* suffix,
                    bool bStoredSpelling = false);
// The text LogPathMessage sends, appended to out (without a terminator).
void AppendPathMessage(std::string& out, const char* prefix, const char* path, const char* suffix,
                       bool bStoredSpelling = false);
// AppendPathMessage (out, prefix, path, suffix, true) for paths that come in runs of one folder, as a scan lists
// them: the folder part is turned into its shown form once per run, and of each path after the first only the name is
// looked at. The same text as AppendPathMessage gives, path for path.
class CStoredPathMessages
{
public:
	void Append(std::string& out, const char* prefix, const char* path, const char* suffix);

private:
	std::string m_Folder; // the last path's folder part as listed, up to its last separator; empty when none is kept
	std::string m_Shown;  // its shown form
};

// HasDisplayControlCharacters (text, length), with the plain text of almost every name passed eight bytes at a time:
// only text holding a byte a control could start with is looked at byte by byte.
bool NeedsDisplayEscapes(const char* text, size_t length);

