// Small text helpers shared by the KeyValues tree, reader and writer.
#pragma once

#include <plinth0/platform.h>

#include <cstddef>
#include <string>

namespace KeyValuesText
{
inline char LowerAscii(char c)
{
	return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// True when the zero-terminated name equals the first length bytes of text, ignoring ASCII case.
inline bool NamesMatch(const char* name, const char* text, std::size_t length)
{
	for (std::size_t i = 0; i < length; ++i)
	{
		if (!name[i] || LowerAscii(name[i]) != LowerAscii(text[i]))
			return false;
	}
	return name[length] == '\0';
}

// Lower-case hex digits, two per byte.
inline void AppendHex(std::string& out, const uint8* data, int size)
{
	static const char digits[] = "0123456789abcdef";
	for (int i = 0; i < size; ++i)
	{
		out.push_back(digits[data[i] >> 4]);
		out.push_back(digits[data[i] & 15]);
	}
}
} // namespace KeyValuesText
