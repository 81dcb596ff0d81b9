// The colours the importer's reports use; the channel itself belongs to the importer library.
#pragma once

#include <plinth0/color.h>
#include <plinth0/logging.h>
#include <quarn1importlib/importlogging.h>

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

void LogPathMessage(LoggingSeverity_t severity, Color color, const char* prefix, const char* path, const char* suffix,
                    bool bStoredSpelling = false);
