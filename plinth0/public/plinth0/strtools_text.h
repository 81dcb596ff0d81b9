// Plain text helpers: comparison, search, copying, tokenising, wildcards, stable sorting.
#pragma once

#include <plinth0/platform.h>

// ASCII case-blind comparison: <0, 0, >0.
PLINTH0_API int Z_stricmp_fast(const char* a, const char* b);
PLINTH0_API int Z_strnicmp_fast(const char* a, const char* b, int n);
// First case-blind occurrence of find in text, or null.
PLINTH0_API const char* Z_stristr_fast(const char* text, const char* find);
PLINTH0_API bool _Z_strEndsWith(const char* text, const char* suffix, bool caseSensitive = true);
PLINTH0_API int Z_strnlen(const char* text, int max);
// Copies at most size - 1 characters and terminates; true when all of src fitted.
PLINTH0_API bool _Z_strncpy(char* dst, const char* src, int size);
// Re-entrant strtok.
PLINTH0_API char* Z_strtok(char* text, const char* delimiters, char** context);
// 0 when name matches pattern; '*' matches any run of characters, nothing else is special.
PLINTH0_API int Z_CompareNameWithWildcards(const char* pattern, const char* name, bool caseSensitive = false);
// The file system's find rule: '*' any run, '?' any one character, ASCII letters case-blind.
PLINTH0_API bool Z_MatchFindPattern(const char* pattern, const char* name);

// Stable merge sort: equal elements keep their order.
using ZSortCompareFunc_t = int (*)(void* context, const void* a, const void* b);
PLINTH0_API void Z_qsort_s(void* base, std::size_t count, std::size_t size, ZSortCompareFunc_t compare, void* context);

inline char Z_ToLowerAscii(char c)
{
	return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}
inline char Z_ToUpperAscii(char c)
{
	return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c;
}
