#include <plinth0/strtools_format.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <plinth0/bufferstring.h>
#include <plinth0/strtools_text.h>
#include <string>
#include <vector>

namespace
{
// Callers promise 64 bytes; every value here needs far fewer.
constexpr int kUnsafeBufferSize = 64;

template <typename T>
char* IntegerToString(T value, char* buf)
{
	const auto r = std::to_chars(buf, buf + kUnsafeBufferSize - 1, value);
	*r.ptr = 0;
	return buf;
}
} // namespace

char* Z_Int32ToString_Unsafe(int32 value, char* buf)
{
	return IntegerToString(value, buf);
}
char* Z_Int64ToString_Unsafe(int64 value, char* buf)
{
	return IntegerToString(value, buf);
}
char* Z_UInt8ToString_Unsafe(uint8 value, char* buf)
{
	return IntegerToString(unsigned(value), buf);
}
char* Z_UInt32ToString_Unsafe(uint32 value, char* buf)
{
	return IntegerToString(value, buf);
}
char* Z_UInt64ToString_Unsafe(uint64 value, char* buf)
{
	return IntegerToString(value, buf);
}
char* Z_FloatToString_Unsafe(float value, char* buf)
{
	return IntegerToString(value, buf);
}
char* Z_DoubleToString_Unsafe(double value, char* buf)
{
	return IntegerToString(value, buf);
}

char* Z_StripExcessTrailingZeros(char* text)
{
	if (!text)
		return text;
	char* dot = std::strchr(text, '.');
	if (!dot)
		return text;
	// Only a plain decimal tail: leave exponent forms alone.
	for (const char* p = dot + 1; *p; ++p)
		if (*p < '0' || *p > '9')
			return text;
	char* end = text + std::strlen(text);
	while (end > dot + 1 && end[-1] == '0')
		*--end = 0;
	if (end == dot + 1)
		*dot = 0;
	return text;
}

const char* Z_PrettifyNum(int64 n)
{
	constexpr int kRing = 8;
	thread_local char ring[kRing][32];
	thread_local int next = 0;
	char* out = ring[next];
	next = (next + 1) % kRing;

	char digits[32];
	const uint64 magnitude = n < 0 ? uint64(0) - uint64(n) : uint64(n);
	const auto r = std::to_chars(digits, digits + sizeof(digits), magnitude);
	const int len = int(r.ptr - digits);
	char* w = out;
	if (n < 0)
		*w++ = '-';
	for (int i = 0; i < len; ++i)
	{
		if (i > 0 && (len - i) % 3 == 0)
			*w++ = ',';
		*w++ = digits[i];
	}
	*w = 0;
	return out;
}

int Z_vsnprintf(char* buf, int size, const char* fmt, va_list args)
{
	if (!fmt)
		fmt = "";
	if (!buf || size <= 0)
		return 0;
	const int n = std::vsnprintf(buf, std::size_t(size), fmt, args);
	if (n < 0)
	{
		buf[0] = 0;
		return 0;
	}
	return n < size ? n : size - 1;
}

int Z_vsnprintfLine(char* buf, int size, const char* fmt, va_list args)
{
	if (!fmt)
		fmt = "";
	if (!buf || size <= 0)
		return 0;
	va_list copy;
	va_copy(copy, args);
	const int total = std::vsnprintf(buf, std::size_t(size), fmt, copy);
	va_end(copy);
	if (total < 0)
	{
		buf[0] = 0;
		return 0;
	}
	if (total < size)
		return total;
	// Cut: whether the whole text ended its line takes its last character.
	std::string whole(std::size_t(total), '\0');
	std::vsnprintf(whole.data(), whole.size() + 1, fmt, args);
	if (whole.back() == '\n' && size >= 2)
		buf[size - 2] = '\n';
	return size - 1;
}

int Z_snprintf(char* buf, int size, const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	const int n = Z_vsnprintf(buf, size, fmt, args);
	va_end(args);
	return n;
}

namespace
{
bool IsLower(char c)
{
	return c >= 'a' && c <= 'z';
}
bool IsUpper(char c)
{
	return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c)
{
	return c >= '0' && c <= '9';
}
} // namespace

bool Z_TryAndMakeFriendlyNameFromCppName(CBufferString& out, const char* identifier, int mode)
{
	out.Clear();
	if (!identifier)
		return false;
	std::string name = identifier;
	const bool member = name.rfind("m_", 0) == 0;
	if (member || (mode & FRIENDLY_NAME_PARAMETER))
	{
		if (member)
			name.erase(0, 2);
		// A lower-case type prefix counts only when a capital (or '_') starts the real name right after it.
		static const char* const kPrefixes[] = {"str", "fl", "n", "b", "v", "s", "h", "p"};
		for (const char* prefix : kPrefixes)
		{
			const std::size_t n = std::strlen(prefix);
			if (name.size() > n && name.compare(0, n, prefix) == 0 && (IsUpper(name[n]) || name[n] == '_'))
			{
				name.erase(0, n);
				break;
			}
		}
	}
	// Words: split at '_' and before a capital that follows a lower-case letter or digit, or that starts a
	// capitalised word after an acronym ("HTTPServer" -> "HTTP Server").
	std::vector<std::string> words;
	std::string word;
	for (std::size_t i = 0; i < name.size(); ++i)
	{
		const char c = name[i];
		if (c == '_')
		{
			if (!word.empty())
				words.push_back(word), word.clear();
			continue;
		}
		if (IsUpper(c) && !word.empty())
		{
			const char prev = word.back();
			const bool nextLower = i + 1 < name.size() && IsLower(name[i + 1]);
			if (IsLower(prev) || IsDigit(prev) || (IsUpper(prev) && nextLower))
				words.push_back(word), word.clear();
		}
		word += c;
	}
	if (!word.empty())
		words.push_back(word);
	if (words.empty())
		return false;
	words[0][0] = Z_ToUpperAscii(words[0][0]);
	for (std::size_t i = 0; i < words.size(); ++i)
	{
		if (i)
			out.Append(" ");
		out.Append(words[i].c_str());
	}
	return true;
}
