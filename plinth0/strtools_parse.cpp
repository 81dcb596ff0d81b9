/*
 * Turns text into booleans, integers, floats, colors and float arrays, in a strict and a loose
 * style. The strict converters trim blanks, require the whole remaining text to be valid, and on
 * failure clear the ok flag, report through the listener according to the flags and fall back to
 * the caller's default. The loose ones, modelled on atoi and strtod, read a leading number and
 * ignore what follows. Number parsing rests on std::from_chars, which does not depend on the
 * locale.
 */
#include <plinth0/strtools_parse.h>

#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <plinth0/strtools_text.h>

namespace
{
// A range error is kept apart from bad syntax because a separate flag, PARSE_REPORT_VALUE_LOSS,
// selects its message.
enum class ParseResult
{
	Ok,
	Bad,
	OutOfRange,
};

bool IsBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

const char* SkipBlanks(const char* p)
{
	// The terminator is not a blank, so the scan stops at the end of the text by itself.
	while (IsBlank(*p))
		++p;
	return p;
}

// The value's text without surrounding blanks, as [begin, end).
void Trim(const char* text, const char*& begin, const char*& end)
{
	begin = SkipBlanks(text);
	end = begin + std::strlen(begin);
	// The begin check keeps an all-blank text from walking backwards past its start; it ends as an
	// empty range.
	while (end > begin && IsBlank(end[-1]))
		--end;
}

// Optional sign, then decimal or 0x hex digits, covering all of [p, end).
ParseResult ParseMagnitude(const char* p, const char* end, bool& negative, uint64& magnitude)
{
	negative = false;
	if (p < end && (*p == '+' || *p == '-'))
		negative = *p++ == '-';
	int base = 10;
	// At least one character must follow the prefix. A bare "0x" therefore stays decimal, stops at
	// the x and is rejected as Bad.
	if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
	{
		base = 16;
		p += 2;
	}
	if (p >= end)
		return ParseResult::Bad;
	// from_chars takes no minus for an unsigned type, so a second sign as in "+-5" fails here. On
	// an error it leaves magnitude unwritten, so callers must look at the result first.
	const auto r = std::from_chars(p, end, magnitude, base);
	if (r.ec == std::errc::result_out_of_range)
	{
		// Still a number: make sure nothing but digits follows before calling it a range error.
		const char* q = p;
		while (q < end && std::isxdigit(static_cast<unsigned char>(*q)) && (base == 16 || (*q >= '0' && *q <= '9')))
			++q;
		return q == end ? ParseResult::OutOfRange : ParseResult::Bad;
	}
	// A partial match such as "12abc" stops before the end and counts as Bad.
	if (r.ec != std::errc() || r.ptr != end)
		return ParseResult::Bad;
	return ParseResult::Ok;
}

// Range errors get their own wording only with PARSE_REPORT_VALUE_LOSS; without it they drop to
// the general message if PARSE_REPORT_ERRORS is set. With neither flag nothing is reported.
void ReportFailure(const char* text, const char* typeName, ParseResult result, IErrorListener* listener, int flags)
{
	if (result == ParseResult::OutOfRange && (flags & PARSE_REPORT_VALUE_LOSS))
		Z_StringParseError(flags, listener, "Value \"%s\" is out of range for %s (loss of value)\n", text ? text : "",
			typeName);
	else if (flags & PARSE_REPORT_ERRORS)
		Z_StringParseError(flags, listener, "Unable to parse \"%s\" as %s\n", text ? text : "", typeName);
}

template <typename T>
T ParseInteger(const char* text, T def, bool* ok, IErrorListener* listener, int flags, const char* typeName)
{
	// Starting from Bad makes a null text take the same failure path as malformed text.
	ParseResult result = ParseResult::Bad;
	T value = def;
	if (text)
	{
		const char *b, *e;
		Trim(text, b, e);
		bool negative;
		uint64 magnitude;
		result = ParseMagnitude(b, e, negative, magnitude);
		if (result == ParseResult::Ok)
		{
			if constexpr (std::numeric_limits<T>::is_signed)
			{
				// The negative side reaches one further than the positive. For int16 the limits
				// are 32768 and 32767, so "-32768" passes: 0 - 32768 wraps in uint64 and narrows
				// to -32768, with no signed negation that could overflow.
				const uint64 limit = negative ? uint64(std::numeric_limits<T>::max()) + 1 : uint64(std::numeric_limits<T>::max());
				if (magnitude > limit)
					result = ParseResult::OutOfRange;
				else
					value = negative ? T(0 - magnitude) : T(magnitude);
			}
			else
			{
				// "-0" is accepted for unsigned types, while "-1" is a range error and not a
				// syntax error.
				if ((negative && magnitude != 0) || magnitude > uint64(std::numeric_limits<T>::max()))
					result = ParseResult::OutOfRange;
				else
					value = T(magnitude);
			}
		}
	}
	if (ok)
		*ok = result == ParseResult::Ok;
	if (result != ParseResult::Ok)
	{
		ReportFailure(text, typeName, result, listener, flags);
		return def;
	}
	return value;
}

// Parses one float over all of [p, end): C-locale decimal or exponent form, nan, inf.
template <typename F>
ParseResult ParseFloat(const char* p, const char* end, F& out)
{
	// from_chars rejects a leading plus, so it is removed here. The second check keeps "+-1" from
	// slipping through as -1.
	if (p < end && *p == '+')
	{
		++p;
		if (p < end && (*p == '-' || *p == '+'))
			return ParseResult::Bad;
	}
	if (p >= end)
		return ParseResult::Bad;
	F value{};
	const auto r = std::from_chars(p, end, value, std::chars_format::general);
	// The end is compared before the range error is looked at, so "1e999x" is Bad and not
	// OutOfRange.
	if (r.ptr != end)
		return ParseResult::Bad;
	if (r.ec == std::errc::result_out_of_range)
		return ParseResult::OutOfRange;
	if (r.ec != std::errc())
		return ParseResult::Bad;
	// The output is written on success alone, which lets callers preload it with a default.
	out = value;
	return ParseResult::Ok;
}

template <typename F>
F ParseFloatValue(const char* text, F def, bool* ok, IErrorListener* listener, int flags, const char* typeName)
{
	ParseResult result = ParseResult::Bad;
	F value = def;
	if (text)
	{
		const char *b, *e;
		Trim(text, b, e);
		result = ParseFloat(b, e, value);
	}
	if (ok)
		*ok = result == ParseResult::Ok;
	if (result != ParseResult::Ok)
	{
		ReportFailure(text, typeName, result, listener, flags);
		return def;
	}
	return value;
}

// Splits [b, e) into at most maxCount numbers separated by blanks or commas (at most one comma between two).
// Returns the count, or -1 when the text is not such a list.
int SplitList(const char* b, const char* e, const char** starts, const char** ends, int maxCount)
{
	// The results point into the original text and are not terminated, so they must be used as
	// begin and end pairs. "255, 128 0" gives three items, "1,,2" gives -1, and an empty range
	// gives 0.
	int count = 0;
	const char* p = b;
	while (p < e)
	{
		const char* s = p;
		while (p < e && !IsBlank(*p) && *p != ',')
			++p;
		// An empty item means the text starts with a comma, given that callers trim the blanks
		// first. The second test refuses an item beyond maxCount before the arrays would be
		// overrun.
		if (p == s || count == maxCount)
			return -1;
		starts[count] = s;
		ends[count] = p;
		++count;
		bool comma = false;
		while (p < e && (IsBlank(*p) || *p == ','))
		{
			if (*p == ',')
			{
				if (comma)
					return -1;
				comma = true;
			}
			++p;
		}
		if (comma && p >= e)
			return -1; // trailing comma
	}
	return count;
}
} // namespace

bool Z_StringToBool(const char* text, bool def, bool* ok, IErrorListener* listener, int flags)
{
	bool parsed = false;
	bool value = def;
	if (text)
	{
		const char *b, *e;
		Trim(text, b, e);
		const std::size_t n = std::size_t(e - b);
		// The lengths are compared first because b is not terminated at e. Without that check "tr"
		// would pass as "true", as the comparison covers just n characters.
		auto is = [&](const char* word) { return std::strlen(word) == n && Z_strnicmp_fast(b, word, int(n)) == 0; };
		// The digits 1 and 0 work with any flags; the words need PARSE_BOOL_WORDS and match in any
		// case.
		if (is("1"))
			parsed = true, value = true;
		else if (is("0"))
			parsed = true, value = false;
		else if (flags & PARSE_BOOL_WORDS)
		{
			if (is("true") || is("yes") || is("on"))
				parsed = true, value = true;
			else if (is("false") || is("no") || is("off"))
				parsed = true, value = false;
		}
	}
	if (ok)
		*ok = parsed;
	if (!parsed)
	{
		ReportFailure(text, "bool", ParseResult::Bad, listener, flags);
		return def;
	}
	return value;
}

uint8 Z_StringToUint8(const char* text, uint8 def, bool* ok, IErrorListener* listener, int flags)
{
	return ParseInteger<uint8>(text, def, ok, listener, flags, "uint8");
}
int16 Z_StringToInt16(const char* text, int16 def, bool* ok, IErrorListener* listener, int flags)
{
	return ParseInteger<int16>(text, def, ok, listener, flags, "int16");
}
uint16 Z_StringToUint16(const char* text, uint16 def, bool* ok, IErrorListener* listener, int flags)
{
	return ParseInteger<uint16>(text, def, ok, listener, flags, "uint16");
}
int32 Z_StringToInt32(const char* text, int32 def, bool* ok, IErrorListener* listener, int flags)
{
	return ParseInteger<int32>(text, def, ok, listener, flags, "int32");
}
uint32 Z_StringToUint32(const char* text, uint32 def, bool* ok, IErrorListener* listener, int flags)
{
	return ParseInteger<uint32>(text, def, ok, listener, flags, "uint32");
}
int64 Z_StringToInt64(const char* text, int64 def, bool* ok, IErrorListener* listener, int flags)
{
	return ParseInteger<int64>(text, def, ok, listener, flags, "int64");
}
uint64 Z_StringToUint64(const char* text, uint64 def, bool* ok, IErrorListener* listener, int flags)
{
	return ParseInteger<uint64>(text, def, ok, listener, flags, "uint64");
}
float32 Z_StringToFloat32(const char* text, float32 def, bool* ok, IErrorListener* listener, int flags)
{
	return ParseFloatValue<float32>(text, def, ok, listener, flags, "float32");
}
float64 Z_StringToFloat64(const char* text, float64 def, bool* ok, IErrorListener* listener, int flags)
{
	return ParseFloatValue<float64>(text, def, ok, listener, flags, "float64");
}

// Accepts three or four channels from 0 to 255, in decimal or hex. One failing channel rejects the
// whole color, so the default is not mixed with parsed channels.
Color Z_StringToColor(const char* text, Color def, bool* ok, IErrorListener* listener, int flags)
{
	ParseResult result = ParseResult::Bad;
	Color value = def;
	if (text)
	{
		const char *b, *e;
		Trim(text, b, e);
		const char* starts[4];
		const char* ends[4];
		const int count = SplitList(b, e, starts, ends, 4);
		if (count == 3 || count == 4)
		{
			// The fourth entry is the alpha used when the text holds three numbers.
			int channels[4] = {0, 0, 0, 255};
			result = ParseResult::Ok;
			for (int i = 0; i < count && result == ParseResult::Ok; ++i)
			{
				bool negative;
				uint64 magnitude;
				result = ParseMagnitude(starts[i], ends[i], negative, magnitude);
				// 256 and "-1" are range errors, whereas "-0" counts as 0.
				if (result == ParseResult::Ok && ((negative && magnitude) || magnitude > 255))
					result = ParseResult::OutOfRange;
				channels[i] = int(magnitude);
			}
			if (result == ParseResult::Ok)
				value = Color(channels[0], channels[1], channels[2], channels[3]);
		}
	}
	if (ok)
		*ok = result == ParseResult::Ok;
	if (result != ParseResult::Ok)
	{
		ReportFailure(text, "color", result, listener, flags);
		return def;
	}
	return value;
}

bool Z_StringToFloatArray(const char* text, float* out, int count, const float* def, bool* ok,
	IErrorListener* listener, int flags, const char* typeName)
{
	ParseResult result = ParseResult::Bad;
	constexpr int kMax = 16;
	float values[kMax];
	// A count outside 1 to 16 fails before the text is read, because the local arrays hold kMax
	// entries.
	if (text && count > 0 && count <= kMax)
	{
		const char *b, *e;
		Trim(text, b, e);
		const char* starts[kMax];
		const char* ends[kMax];
		// The number of items must match exactly; both a shorter and a longer list fail.
		if (SplitList(b, e, starts, ends, count) == count)
		{
			result = ParseResult::Ok;
			for (int i = 0; i < count && result == ParseResult::Ok; ++i)
				result = ParseFloat(starts[i], ends[i], values[i]);
		}
	}
	if (ok)
		*ok = result == ParseResult::Ok;
	// The output is filled after parsing has finished, so it holds either the parsed values or the
	// defaults, with no mix. Without a default array a failure writes zeros.
	for (int i = 0; i < count; ++i)
		out[i] = result == ParseResult::Ok ? values[i] : (def ? def[i] : 0.0f);
	if (result != ParseResult::Ok)
		ReportFailure(text, typeName, result, listener, flags);
	return result == ParseResult::Ok;
}

// Reads a leading decimal number and ignores the rest: "12abc" gives 12, and text without digits
// gives 0.
int Z_atoi(const char* text)
{
	if (!text)
		return 0;
	const char* p = SkipBlanks(text);
	bool negative = false;
	if (*p == '+' || *p == '-')
		negative = *p++ == '-';
	int64 value = 0;
	while (*p >= '0' && *p <= '9')
	{
		value = value * 10 + (*p++ - '0');
		// The cap is 2147483648, one above the int maximum, so that "-9999999999" ends at exactly
		// -2147483648. A positive value at the cap is lowered to 2147483647 further down.
		if (value > int64(std::numeric_limits<int>::max()) + 1)
			value = int64(std::numeric_limits<int>::max()) + 1; // saturate instead of overflowing
	}
	if (negative)
		value = -value;
	if (value > std::numeric_limits<int>::max())
		value = std::numeric_limits<int>::max();
	return int(value);
}

namespace
{
// The longest text a number can take from p: one sign, then digits with at most one point and an exponent, or a
// word (infinity, nan) with NaN's bracketed tail. Bounding the conversion by it keeps a call on a number inside a long
// text from measuring the rest of the text, or what follows the number.
bool IsAsciiDigit(char c)
{
	return c >= '0' && c <= '9';
}

bool IsAsciiLetter(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// This is an upper bound and not a validation; from_chars still decides how much is a number. For
// "1e" the bound includes the e, but the conversion stops after the 1.
const char* NumberTextEnd(const char* p)
{
	if (*p == '+' || *p == '-')
		++p;
	if (IsAsciiDigit(*p) || *p == '.')
	{
		while (IsAsciiDigit(*p))
			++p;
		if (*p == '.')
			++p;
		while (IsAsciiDigit(*p))
			++p;
		if (*p == 'e' || *p == 'E')
		{
			++p;
			if (*p == '+' || *p == '-')
				++p;
			while (IsAsciiDigit(*p))
				++p;
		}
		return p;
	}
	// A run of letters covers the words; a text that is no such word is left for from_chars to
	// refuse.
	while (IsAsciiLetter(*p))
		++p;
	if (*p == '(')
	{
		++p;
		while (IsAsciiLetter(*p) || IsAsciiDigit(*p) || *p == '_')
			++p;
		if (*p == ')')
			++p;
	}
	return p;
}

// Whether a decimal number text that is out of range was too large (rather than too small): the power of ten of its
// first non-zero digit, plus its exponent, is positive. Only the number's own text [p, end) is read.
bool OutOfRangeIsHuge(const char* p, const char* end)
{
	if (p < end && (*p == '+' || *p == '-'))
		++p;
	int64 digitsBeforePoint = 0;
	int64 zerosAfterPoint = 0;
	bool seenNonZero = false;
	for (; p < end && *p >= '0' && *p <= '9'; ++p)
	{
		if (*p != '0')
			seenNonZero = true;
		// Leading zeros do not count, so "007" has one digit before the point.
		if (seenNonZero)
			++digitsBeforePoint;
	}
	if (p < end && *p == '.')
	{
		for (++p; p < end && *p >= '0' && *p <= '9'; ++p)
		{
			if (*p != '0')
				seenNonZero = true;
			else if (!seenNonZero && digitsBeforePoint == 0)
				++zerosAfterPoint;
		}
	}
	int64 exponent = 0;
	if (p < end && (*p == 'e' || *p == 'E'))
	{
		++p;
		bool negative = false;
		if (p < end && (*p == '+' || *p == '-'))
			negative = *p++ == '-';
		for (; p < end && *p >= '0' && *p <= '9'; ++p)
		{
			// Digits stop being added once the exponent reaches 2 to the 40th, which keeps an
			// endless digit run from overflowing int64.
			if (exponent < (int64(1) << 40))
				exponent = exponent * 10 + (*p - '0');
		}
		if (negative)
			exponent = -exponent;
	}
	// "1e400" has power 0 and exponent 400, so it is huge. "0.001e-400" has two zeros after the
	// point, hence power -3 and a sum of -403, so it is tiny.
	const int64 power = digitsBeforePoint > 0 ? digitsBeforePoint - 1 : -(zerosAfterPoint + 1);
	return power + exponent > 0;
}
} // namespace

double Z_strtod(const char* text, char** end)
{
	if (!text)
	{
		if (end)
			*end = nullptr;
		return 0.0;
	}
	const char* p = SkipBlanks(text);
	const char* q = p;
	// from_chars takes no plus, so one is skipped. With a second sign, as in "+-5", it stays in
	// place and makes the conversion fail.
	if (*q == '+' && q[1] != '-' && q[1] != '+')
		++q;
	double value = 0.0;
	const auto r = std::from_chars(q, NumberTextEnd(q), value, std::chars_format::general);
	// With nothing converted, end gets the original text, before any skipped blanks, as with
	// strtod.
	if (r.ptr == q)
	{
		if (end)
			*end = const_cast<char*>(text);
		return 0.0;
	}
	// This is set before the range check, so a caller walking through a text also gets past a
	// number that is out of range.
	if (end)
		*end = const_cast<char*>(r.ptr);
	if (r.ec == std::errc::result_out_of_range)
	{
		// Same answer as strtod: huge values become infinity, tiny ones zero.
		const bool negative = *q == '-';
		value = OutOfRangeIsHuge(q, r.ptr) ? std::numeric_limits<double>::infinity() : 0.0;
		return negative ? -value : value;
	}
	return value;
}

double Z_atof(const char* text)
{
	return Z_strtod(text, nullptr);
}

float32 Z_atofloat32(const char* text)
{
	if (!text)
		return 0.0f;
	const char* p = SkipBlanks(text);
	if (*p == '+' && p[1] != '-' && p[1] != '+')
		++p;
	float value = 0.0f;
	const auto r = std::from_chars(p, NumberTextEnd(p), value, std::chars_format::general);
	if (r.ptr == p)
		return 0.0f;
	// The text is read again as a double and narrowed: "1e39" becomes infinity and "1e-60" becomes
	// zero. Should the double overflow too, Z_strtod picks infinity or zero.
	if (r.ec == std::errc::result_out_of_range)
		return float(Z_strtod(text, nullptr));
	return value;
}

// The result is that of vsscanf: the number of assigned fields, or EOF (negative) when input ends
// before the first conversion. Null text or format gives 0.
int Z_sscanf(const char* text, const char* fmt, ...)
{
	if (!text || !fmt)
		return 0;
	va_list args;
	va_start(args, fmt);
	const int n = std::vsscanf(text, fmt, args);
	va_end(args);
	return n;
}

// With the prefix "item", "item12" gives 12. "item", "item-3" and "item12x" give the default,
// because the remainder must be digits up to its end.
int Z_IndexAfterPrefix(const char* text, const char* prefix, int def)
{
	const char* rest = _Z_StringAfterPrefix(text, prefix);
	if (!rest || !*rest)
		return def;
	int64 value = 0;
	for (const char* p = rest; *p; ++p)
	{
		if (*p < '0' || *p > '9')
			return def;
		value = value * 10 + (*p - '0');
		// Testing after every digit bounds the value before the next multiplication, so int64
		// cannot overflow.
		if (value > std::numeric_limits<int>::max())
			return def;
	}
	return int(value);
}

const char* _Z_StringAfterPrefix(const char* text, const char* prefix)
{
	if (!text || !prefix)
		return nullptr;
	const std::size_t n = std::strlen(prefix);
	// The returned pointer lies inside text. Letter case is ignored, an empty prefix matches at
	// the start, and a text shorter than the prefix differs at its terminator.
	return Z_strnicmp_fast(text, prefix, int(n)) == 0 ? text + n : nullptr;
}
