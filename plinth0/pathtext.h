// Path text rearrangements shared by the Z_* path functions, CBufferString and CUtlString (private to plinth0).
#pragma once

#include <string>

namespace pathtext
{
inline bool IsSep(char c)
{
	return c == '/' || c == '\\';
}
// Length of the root prefix: a drive "x:" (with its separator), or one or more leading separators.
std::size_t RootLength(const char* path);
void FixSlashes(std::string& path, char sep);
// Separators to sep, "." and empty components dropped, "x/.." folded. With lenient, a ".." that cannot fold is
// kept (relative) or dropped (at a root) instead of failing.
bool RemoveDots(std::string& path, char sep, bool lenient);
// Offset in path just past the components of root (and the separators after them), or -1 when path does not lie
// at or below root. Separator kind, doubled separators and ASCII case are ignored.
long MatchRoot(const char* root, const char* path);
// Offset of the last component.
std::size_t LastComponent(const char* path);
// Offset of the extension's dot in the last component, or npos.
std::size_t ExtensionDot(const char* path);
} // namespace pathtext
