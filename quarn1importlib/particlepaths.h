// Path text of the particle material, sheet and model conversion: names from old files joined below their root,
// extensions, letter case, and lookups on search paths.
#pragma once

#include <string>
#include <utility>
#include <vector>

class CUtlBuffer;

namespace particlepaths
{
std::string Lower(std::string text);
// Every separator turned into sep.
std::string WithSeparators(std::string text, char sep);
// The extension of the last component replaced by (or set to) extension, given without the dot.
std::string WithExtension(const std::string& path, const char* extension);
// The folder of path without its trailing separator ("" for a bare name).
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);
std::string Join(const std::string& folder, const std::string& name, char sep = '/');
// Separators to '/', dot segments removed. False for an absolute name or one whose ".." climbs above its start.
bool CollapseBelowRoot(const std::string& relative, std::string& out);
// The export root (its letters kept) joined with relative lower-cased, '/' separators; "" without a root.
std::string ExportPath(const std::string& relative);
// The full path of relative on pathID, or false.
bool FindOnPath(const std::string& relative, const char* pathID, std::string& fullPath);
bool ReadWholeFile(const std::string& fullPath, CUtlBuffer& buffer, bool text);
// The key and value pairs of old texture-settings text in order, read a line (of at most 2,047 characters) at a
// time; lines without a key are skipped and a key without a value ends the text.
void ReadSettingsPairs(const char* text, int size, std::vector<std::pair<std::string, std::string>>& pairs);

// Run-wide state of the sheet and material conversion back to the start.
void ResetSheetState();
void ResetMaterialState();
} // namespace particlepaths
