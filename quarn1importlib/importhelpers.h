// Small text, path and switch checks that several of the library's files use, defined once for the folder: the
// sanitizer build compiles neighbouring files as one unit, where a helper of each file's own would be defined twice.
#pragma once

#include <plinth0/commandline.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstring.h>

#include <algorithm>
#include <string>

namespace
{
// Equal without regard to case.
inline bool Is(const char* a, const char* b) { return Z_stricmp_fast(a, b) == 0; }

inline bool HasSwitch(const char* name) { return CommandLine()->HasParm(CUtlStringToken(name)); }

// The path's extension is extension, without regard to case.
inline bool HasExtension(const char* path, const char* extension)
{
	const char* own = Z_GetFileExtension(path);
	return own && Z_stricmp_fast(own, extension) == 0;
}

inline bool ContainsNoCase(const char* text, const char* part) { return Z_stristr_fast(text, part) != nullptr; }

inline std::string ForwardSlashes(std::string path)
{
	std::replace(path.begin(), path.end(), '\\', '/');
	return path;
}

inline std::string WithoutExtension(const std::string& path) { return CUtlString(path.c_str()).StripExtension().Get(); }
} // namespace
