/*
 * Colours console output with ANSI escapes and remembers the current colour in a context. Set
 * returns the attribute that was active before, and the caller hands it to Restore afterwards, so
 * colour changes can nest. When the context's stream does not want ANSI colour, both leave stream
 * and context untouched.
 */
#include <plinth0/consolecolor.h>

#include <plinth0/strtools_file.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
// Packs red into the low byte, then green, then blue. The 0x1000000 bit keeps black distinct from
// 0, which means no colour: 255, 128, 0 with intense gives 0x30080FF.
int PackAttribute(int r, int g, int b, bool intense)
{
	return 0x1000000 | (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16) | (intense ? 0x2000000 : 0);
}

void WriteEscape(Win32ConsoleColorContext_t* ctx, int attribute)
{
	char text[48];
	int n = 0;
	if (attribute == 0)
		n = std::snprintf(text, sizeof(text), "\x1b[0m");
	else
		n = std::snprintf(text, sizeof(text), "%s\x1b[38;2;%d;%d;%dm", (attribute & 0x2000000) ? "\x1b[1m" : "",
		                  attribute & 0xFF, (attribute >> 8) & 0xFF, (attribute >> 16) & 0xFF);
	// Escapes take no column.
	std::fwrite(text, 1, static_cast<std::size_t>(n), ctx->m_pStream ? ctx->m_pStream : stdout);
}
} // namespace

bool Plat_StreamWantsAnsiColor(std::FILE* stream)
{
	if (!stream || !isatty(fileno(stream)))
		return false;
	const char* term = std::getenv("TERM");
	if (term && std::strcmp(term, "dumb") == 0)
		return false;
	// The variable only has to exist; even an empty one turns colour off.
	return std::getenv("NO_COLOR") == nullptr;
}

void InitWin32ConsoleColorContext(Win32ConsoleColorContext_t* ctx)
{
	if (!ctx)
		return;
	ctx->m_pStream = stdout;
	ctx->m_bAnsi = Plat_StreamWantsAnsiColor(stdout);
	ctx->m_nCurrentAttribute = 0;
}

int SetWin32ConsoleColor(Win32ConsoleColorContext_t* ctx, int r, int g, int b, int intense)
{
	if (!ctx)
		return 0;
	const int previous = ctx->m_nCurrentAttribute;
	if (!ctx->m_bAnsi)
		return previous;
	ctx->m_nCurrentAttribute = PackAttribute(r, g, b, intense != 0);
	WriteEscape(ctx, ctx->m_nCurrentAttribute);
	return previous;
}

void RestoreWin32ConsoleColor(Win32ConsoleColorContext_t* ctx, int previousAttribute)
{
	if (!ctx || !ctx->m_bAnsi)
		return;
	// Resets first, since a colour escape alone would not end bold left by an intense colour.
	WriteEscape(ctx, 0);
	if (previousAttribute != 0)
		WriteEscape(ctx, previousAttribute);
	ctx->m_nCurrentAttribute = previousAttribute;
}

int GetWin32ConsoleCursorColumnIndex(Win32ConsoleColorContext_t*)
{
	return Z_GetStdoutColumn();
}
