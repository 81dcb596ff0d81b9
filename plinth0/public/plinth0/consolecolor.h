// Console colours as ANSI escapes on a terminal (nothing otherwise) and the console column count.
#pragma once

#include <plinth0/platform.h>

#include <cstdio>

struct Win32ConsoleColorContext_t
{
	std::FILE* m_pStream = nullptr; // where escapes go
	bool m_bAnsi = false;           // false: colour calls write nothing
	int m_nCurrentAttribute = 0;    // 0: the terminal's default colour
};

// Binds the context to stdout; colours are on when stdout is a terminal, TERM is not "dumb" and NO_COLOR is unset.
PLINTH0_API void InitWin32ConsoleColorContext(Win32ConsoleColorContext_t* ctx);
// Writes ESC[38;2;r;g;bm (ESC[1m first when intense) and returns the previous attribute.
PLINTH0_API int SetWin32ConsoleColor(Win32ConsoleColorContext_t* ctx, int r, int g, int b, int intense);
// Writes ESC[0m and re-applies the previous attribute when it was a colour.
PLINTH0_API void RestoreWin32ConsoleColor(Win32ConsoleColorContext_t* ctx, int previousAttribute);
// Column of the next byte written to stdout, as counted by Z_fwrite.
PLINTH0_API int GetWin32ConsoleCursorColumnIndex(Win32ConsoleColorContext_t* ctx);

// Whether escapes make sense on the stream (terminal, TERM not "dumb", NO_COLOR unset).
PLINTH0_API bool Plat_StreamWantsAnsiColor(std::FILE* stream);
