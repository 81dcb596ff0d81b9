// In-place text edits of files of the new tree, run as perl one-liners ("perl -p -i.bak -e <code>").
#pragma once

#include <string>

namespace scriptconv
{
// The substitution that rewrites references to old material (.zmt) and model (.mdl) files in any text to the new
// files' names: lower case, '/' separators (doubled ones collapsed), the new extension. Folders are left as
// written: user-interface text names them through its own folder aliases.
extern const char* const kPerlReferenceRewrite;
// The substitution that turns every quoted "PortraitBackgroundTexture" value into a material path.
extern const char* const kPerlPortraitBackground;

// Runs perl on path with code as the program, from an argument vector: the path is one argument after "--" and
// always absolute, so no file name is read as an option or as perl's open syntax. perl leaves the old text in
// path + ".bak". False (the reason in failure) when path is not absolute, perl could not be started or it failed.
bool RunPerlInPlaceEdit(const char* path, const char* code, std::string* failure);
} // namespace scriptconv
