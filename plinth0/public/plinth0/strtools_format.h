// Value to text.
#pragma once

#include <cstdarg>
#include <plinth0/platform.h>

class CBufferString;

// Decimal forms into a caller buffer of at least 64 bytes; each returns buf.
PLINTH0_API char* Z_Int32ToString_Unsafe(int32 value, char* buf);
PLINTH0_API char* Z_Int64ToString_Unsafe(int64 value, char* buf);
PLINTH0_API char* Z_UInt8ToString_Unsafe(uint8 value, char* buf);
PLINTH0_API char* Z_UInt32ToString_Unsafe(uint32 value, char* buf);
PLINTH0_API char* Z_UInt64ToString_Unsafe(uint64 value, char* buf);
// The shortest text that reads back to the same value.
PLINTH0_API char* Z_FloatToString_Unsafe(float value, char* buf);
PLINTH0_API char* Z_DoubleToString_Unsafe(double value, char* buf);

// Removes trailing zeros after a '.', then a bare '.'; in place.
PLINTH0_API char* Z_StripExcessTrailingZeros(char* text);
// n with thousands separated by ","; the text lives in a per-thread ring of buffers (valid for the next 8 calls).
PLINTH0_API const char* Z_PrettifyNum(int64 n);

// Always zero-terminated (when size > 0); return the number of characters written.
PLINTH0_API int Z_snprintf(char* buf, int size, const char* fmt, ...) PLINTH0_PRINTF(3, 4);
PLINTH0_API int Z_vsnprintf(char* buf, int size, const char* fmt, va_list args) PLINTH0_PRINTF(3, 0);
// The same for a message line: a text that does not fit is cut, but when it ended with a line end the cut text ends
// with one too, so whatever is logged next starts on a line of its own.
PLINTH0_API int Z_vsnprintfLine(char* buf, int size, const char* fmt, va_list args) PLINTH0_PRINTF(3, 0);

// Mode bit of Z_TryAndMakeFriendlyNameFromCppName: the identifier is a function parameter, whose type prefix stands
// without "m_" ("nSelectionMode" -> "Selection Mode").
enum : int
{
	FRIENDLY_NAME_PARAMETER = 4,
};

// "m_flMaxSpeed" -> "Max Speed": drops "m_" and a lower-case type prefix, splits CamelCase and '_' into words and
// capitalises the first. False (out empty) when nothing is left. Other mode bits are accepted for callers' variants.
PLINTH0_API bool Z_TryAndMakeFriendlyNameFromCppName(CBufferString& out, const char* identifier, int mode = 0);
