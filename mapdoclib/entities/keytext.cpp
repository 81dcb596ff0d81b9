// Entity key numbers in text: to_chars and from_chars are the C locale's forms whatever the process locale is, so a
// key written under a comma locale still reads "0.5".
#include "keytext.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace
{
int Append(char* out, int size, int used, const char* text, int length)
{
	if (used + length >= size)
		length = size - 1 - used;
	if (length > 0)
	{
		std::memcpy(out + used, text, size_t(length));
		used += length;
	}
	out[used] = 0;
	return used;
}

int AppendFloat(char* out, int size, int used, float value, bool fixed)
{
	char buffer[128];
	const auto result = fixed ? std::to_chars(buffer, buffer + sizeof(buffer), double(value), std::chars_format::fixed, 6)
							  : std::to_chars(buffer, buffer + sizeof(buffer), double(value), std::chars_format::general, 6);
	const int length = result.ec == std::errc() ? int(result.ptr - buffer) : 0;
	return Append(out, size, used, buffer, length);
}

const char* SkipSpaceChars(const char* p)
{
	while (*p && std::isspace(static_cast<unsigned char>(*p)))
		++p;
	return p;
}

// One "%f" conversion: blanks, an optional sign, a number (decimal, exponent, "inf", "nan").
const char* ScanOne(const char* p, float* out)
{
	p = SkipSpaceChars(p);
	const bool negative = *p == '-';
	if (*p == '-' || *p == '+')
		++p;
	if (*p == '-' || *p == '+')
		return nullptr;
	double value = 0.0;
	const auto result = std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
	if (result.ec == std::errc::invalid_argument || result.ptr == p)
		return nullptr;
	// Beyond even a double: scanf gives the infinity (or zero for a tiny number); a leading digit other than 0 in a
	// mantissa followed by a positive exponent is the large case.
	if (result.ec == std::errc::result_out_of_range)
	{
		const char* e = p;
		while (e < result.ptr && *e != 'e' && *e != 'E')
			++e;
		value = (e < result.ptr && e[1] != '-') ? HUGE_VAL : 0.0;
	}
	*out = float(negative ? -value : value);
	return result.ptr;
}
} // namespace

int FormatKeyFloat(char* out, int size, float value)
{
	if (!out || size <= 0)
		return 0;
	out[0] = 0;
	return AppendFloat(out, size, 0, value, false);
}

int FormatKeyFloats(char* out, int size, const float* values, int count, bool fixed)
{
	if (!out || size <= 0)
		return 0;
	out[0] = 0;
	int used = 0;
	for (int i = 0; i < count; ++i)
	{
		if (i > 0)
			used = Append(out, size, used, " ", 1);
		used = AppendFloat(out, size, used, values[i], fixed);
	}
	return used;
}

int ScanKeyFloats(const char* text, float* out, int count)
{
	if (!text)
		return 0;
	const char* p = text;
	for (int i = 0; i < count; ++i)
	{
		p = ScanOne(p, &out[i]);
		if (!p)
			return i;
	}
	return count;
}

int ScanKeyAxis(const char* text, float* out)
{
	if (!text)
		return 0;
	const char* p = text;
	for (int i = 0; i < 6; ++i)
	{
		if (i == 3)
		{
			p = SkipSpaceChars(p);
			if (*p != ',')
				return 3;
			++p;
		}
		p = ScanOne(p, &out[i]);
		if (!p)
			return i;
	}
	return 6;
}
