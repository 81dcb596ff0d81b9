// Path text functions. Both '\' and '/' count as separators; comparisons ignore ASCII case.
#pragma once

#include <plinth0/platform.h>

inline bool Z_IsPathSeparator(char c)
{
	return c == '/' || c == '\\';
}

// Text after the last '.' of the last component, or null (Safe: "").
PLINTH0_API const char* Z_GetFileExtension(const char* path);
PLINTH0_API const char* Z_GetFileExtensionSafe(const char* path);
// Copies the extension (without its dot); true when it fitted.
PLINTH0_API bool _Z_ExtractFileExtension(const char* path, char* out, int size);
// Copies the folder with its trailing separator ("a/b/c" -> "a/b/"); true when it fitted.
PLINTH0_API bool _Z_ExtractFilePath(const char* path, char* out, int size);
// Pointer to the last component.
PLINTH0_API const char* Z_UnqualifiedFileName(const char* path);
// Cuts the last component and its separator in place (a root "/" stays).
PLINTH0_API void Z_StripFilename(char* path);
// folder + one separator + file, cut and terminated at size; true when it fitted.
PLINTH0_API bool _Z_ComposeFileName(const char* folder, const char* file, char* out, int size = MAX_PATH,
	char sep = '/');
// Separators to sep, doubled separators collapsed, dot segments removed; case kept. True when it fitted.
PLINTH0_API bool _Z_FixupPathName(char* out, int size, const char* in, char sep = '/');
PLINTH0_API void Z_FixSlashes(char* path, char sep = '/');
PLINTH0_API void Z_FixDoubleSlashes(char* path);
PLINTH0_API void Z_FixupPathSpaceToUnderscore(char* path);
PLINTH0_API void Z_FixupPathCharToUnderscore(char* path, char ch);
// Removes "./" and resolves "x/../" in place; false (path unchanged) when ".." would climb above the start.
PLINTH0_API bool Z_RemoveDotSlashes(char* path, char sep = '/');
// Leading separator, or a drive letter with ':' and a separator.
PLINTH0_API bool Z_IsAbsolutePath(const char* path);
// True when path is root or lies below it, compared component by component.
PLINTH0_API bool Z_PathContainsPath(const char* root, const char* path);
PLINTH0_API bool Z_PathsMatch(const char* a, const char* b);
