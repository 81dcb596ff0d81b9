/*
 * Pins down how text turns into numbers, bools, colors and vectors, and how numbers and names turn
 * into text. The checked parsers take a default and an ok flag: input that does not fit as a whole
 * gives back the default with ok false, and flag bits decide whether a listener hears of it. The
 * plain parsers instead read a leading number, stop where it ends and have no failure flag. Most
 * tests walk a table of inputs and stream the input into the failure text, so a broken row names
 * itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <plinth0/bufferstring.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>

namespace
{
// Copies each message into its own string, so the text can be checked after the parser has
// returned. FormatErrorPrefix and GetErrorContextHandle are not overridden, so the tests below
// exercise the interface's default versions, steered through source and context.
struct RecordingListener final : IErrorListener
{
	std::vector<std::string> messages;
	const char* source = nullptr;
	const char* context = nullptr;
	void ReportError(const ParseErrorRecord_t& record) override { messages.push_back(record.m_pMessage); }
	const char* GetSourceName() override { return source; }
	bool DescribeContext(CBufferString& out) override
	{
		// False means nothing was appended, and the prefix then carries no context part.
		if (!context)
			return false;
		out.Append(context);
		return true;
	}
};

// The vector parsers hand back the type of the default they are given, so a plain local struct
// with float members is enough.
struct Vec3
{
	float x, y, z;
};
} // namespace

// Space around the number is allowed, but every other character must belong to it. A sign may
// stand before the hex prefix, and 0x needs at least one digit after it. "-2147483648" has to pass
// although 2147483648 alone does not fit, so the sign must be part of the range check.
TEST(StringsParse, Int32Table)
{
	struct Case
	{
		const char* text;
		bool ok;
		// Failing rows hold -1, the default passed below: "12abc" must give -1 and not the 12 read
		// before the letters.
		int32 value;
	} cases[] = {
		{"42", true, 42},
		{"  -17\t", true, -17},
		{"+8", true, 8},
		{"0x1F", true, 31},
		{"-0x10", true, -16},
		{"2147483647", true, 2147483647},
		{"-2147483648", true, std::numeric_limits<int32>::min()},
		{"2147483648", false, -1},
		{"12abc", false, -1},
		{"1 2", false, -1},
		{"", false, -1},
		{"   ", false, -1},
		{"0x", false, -1},
		{"--1", false, -1},
		{"1.5", false, -1},
	};
	for (const Case& c : cases)
	{
		// Starts as the opposite of the expected flag, so a parser that forgets to write it fails
		// the row.
		bool ok = !c.ok;
		EXPECT_EQ(Z_StringToInt32(c.text, -1, &ok), c.value) << c.text;
		EXPECT_EQ(ok, c.ok) << c.text;
	}
}

// The default 7 differs from each value that should parse, so a 7 can only mean that the default
// was returned.
TEST(StringsParse, RangeLimitsPerType)
{
	bool ok;
	EXPECT_EQ(Z_StringToUint8("255", 7, &ok), 255);
	EXPECT_TRUE(ok);
	EXPECT_EQ(Z_StringToUint8("256", 7, &ok), 7);
	EXPECT_FALSE(ok);
	EXPECT_EQ(Z_StringToInt16("-32768", 7, &ok), -32768);
	EXPECT_TRUE(ok);
	EXPECT_EQ(Z_StringToInt16("32768", 7, &ok), 7);
	EXPECT_FALSE(ok);
	EXPECT_EQ(Z_StringToUint16("0xFFFF", 7, &ok), 65535);
	EXPECT_TRUE(ok);
	// A negative number is refused rather than wrapped to 4294967295, as strtoul would do. "-0"
	// passes because its value is zero, which is in range.
	EXPECT_EQ(Z_StringToUint32("-1", 7, &ok), 7u);
	EXPECT_FALSE(ok);
	EXPECT_EQ(Z_StringToUint32("-0", 7, &ok), 0u);
	EXPECT_TRUE(ok);
	EXPECT_EQ(Z_StringToUint64("18446744073709551615", 7, &ok), std::numeric_limits<uint64>::max());
	EXPECT_TRUE(ok);
	// This is 2^64, one more than the type holds; unchecked 64-bit arithmetic would wrap it to 0
	// and look like success.
	EXPECT_EQ(Z_StringToUint64("18446744073709551616", 7, &ok), 7u);
	EXPECT_FALSE(ok);
	// A magnitude of 2^63 fits only with the minus sign, so the same digits without it fail below.
	EXPECT_EQ(Z_StringToInt64("-9223372036854775808", 7, &ok), std::numeric_limits<int64>::min());
	EXPECT_TRUE(ok);
	EXPECT_EQ(Z_StringToInt64("9223372036854775808", 7, &ok), 7);
	EXPECT_FALSE(ok);
}

TEST(StringsParse, FloatsInTheCLocale)
{
	bool ok;
	EXPECT_EQ(Z_StringToFloat32(" 1.5 ", 0, &ok), 1.5f);
	EXPECT_TRUE(ok);
	EXPECT_EQ(Z_StringToFloat64("-2.5e3", 0, &ok), -2500.0);
	EXPECT_TRUE(ok);
	EXPECT_EQ(Z_StringToFloat64("+.25", 0, &ok), 0.25);
	EXPECT_TRUE(ok);
	// Infinity written as a word is a valid value with ok true, whereas a finite number too big
	// for the type, such as 1e60 for a float, is a failure and gives the default.
	EXPECT_TRUE(std::isinf(Z_StringToFloat32("inf", 0, &ok)));
	EXPECT_TRUE(ok);
	EXPECT_TRUE(std::isnan(Z_StringToFloat64("nan", 0, &ok)));
	EXPECT_TRUE(ok);
	EXPECT_EQ(Z_StringToFloat32("1,5", 9.0f, &ok), 9.0f); // a comma is no decimal point
	EXPECT_FALSE(ok);
	EXPECT_EQ(Z_StringToFloat32("1e60", 9.0f, &ok), 9.0f); // beyond float range
	EXPECT_FALSE(ok);
	// The limit is that of the result type: 1e60 is far below the double maximum of about 1.8e308.
	EXPECT_EQ(Z_StringToFloat64("1e60", 9.0, &ok), 1e60);
	EXPECT_TRUE(ok);
	// 0.1 rounds once to the nearest float, not through double.
	EXPECT_EQ(Z_StringToFloat32("0.1", 0, &ok), 0.1f);
}

// "1" and "0" parse with no flag, while the words need 0x40 and ignore case. Failing rows expect
// false, which is also the default, so only ok tells a parsed "0" from a rejected "2".
TEST(StringsParse, BoolWordsNeedTheFlag)
{
	struct Case
	{
		const char* text;
		int flags;
		bool ok;
		bool value;
	} cases[] = {
		{"1", 0, true, true},		  {" 0 ", 0, true, false},	   {"true", 0, false, false},
		{"TRUE", 0x40, true, true},	  {"yes", 0x42, true, true},	   {"Off", 0x40, true, false},
		{"no", 0x40, true, false},	  {"On", 0x40, true, true},	   {"2", 0x40, false, false},
		{"truex", 0x40, false, false},
	};
	for (const Case& c : cases)
	{
		bool ok = !c.ok;
		// 0x02 is the reporting bit. It is masked off, so the 0x42 of the "yes" row reaches the
		// parser as 0x40.
		EXPECT_EQ(Z_StringToBool(c.text, false, &ok, nullptr, c.flags & ~0x02), c.value) << c.text;
		EXPECT_EQ(ok, c.ok) << c.text;
	}
}

TEST(StringsParse, ColorsAndVectors)
{
	bool ok;
	// Three numbers leave alpha at 255, not at the 4 of the default.
	Color c = Z_StringToColor("10 20 30", Color(1, 2, 3, 4), &ok);
	EXPECT_TRUE(ok);
	EXPECT_EQ(c, Color(10, 20, 30, 255));
	c = Z_StringToColor("10, 20, 30, 40", Color(), &ok);
	EXPECT_TRUE(ok);
	EXPECT_EQ(c, Color(10, 20, 30, 40));
	// One channel beyond 255 rejects the whole color; the valid 10 and 20 are not mixed into the
	// default. A count other than three or four does the same below.
	EXPECT_EQ(Z_StringToColor("10 20 256", Color(1, 2, 3, 4), &ok), Color(1, 2, 3, 4));
	EXPECT_FALSE(ok);
	EXPECT_EQ(Z_StringToColor("10 20", Color(1, 2, 3, 4), &ok), Color(1, 2, 3, 4));
	EXPECT_FALSE(ok);
	EXPECT_EQ(Z_StringToColor("1 2 3 4 5", Color(1, 2, 3, 4), &ok), Color(1, 2, 3, 4));
	EXPECT_FALSE(ok);

	const Vec3 def{7, 8, 9};
	// Space and comma both separate components and may be mixed in one text.
	Vec3 v = Z_StringToVector("1 -2.5,3e1", def, &ok);
	EXPECT_TRUE(ok);
	EXPECT_EQ(v.x, 1.0f);
	EXPECT_EQ(v.y, -2.5f);
	EXPECT_EQ(v.z, 30.0f);
	// In order: too few numbers, too many, an empty component, a component that is no number, and
	// a trailing comma. Each must leave the default whole, even where the first numbers were
	// readable.
	for (const char* bad : {"1 2", "1 2 3 4", "1,,2,3", "1 2 x", "1 2 3,"})
	{
		v = Z_StringToVector(bad, def, &ok);
		EXPECT_FALSE(ok) << bad;
		EXPECT_EQ(v.x, 7.0f) << bad;
		EXPECT_EQ(v.z, 9.0f) << bad;
	}
	struct Vec2
	{
		float x, y;
	};
	const Vec2 v2 = Z_StringToVector2D(" 4 5 ", Vec2{0, 0}, &ok);
	EXPECT_TRUE(ok);
	EXPECT_EQ(v2.y, 5.0f);
}

TEST(StringsParse, FailuresAreReportedOnlyWithTheFlag)
{
	RecordingListener listener;
	bool ok;
	// The parse fails here too, but without 0x02 the listener stays silent.
	Z_StringToInt32("abc", 0, &ok, &listener, 0);
	EXPECT_TRUE(listener.messages.empty());
	Z_StringToInt32("abc", 0, &ok, &listener, 0x02);
	ASSERT_EQ(listener.messages.size(), 1u);
	EXPECT_NE(listener.messages[0].find("abc"), std::string::npos);

	// Out of range with 0x08 is a loss of value; without it a plain failure.
	listener.messages.clear();
	// 0x0A is 0x02 and 0x08 together: the failure is reported, and worded as a loss.
	Z_StringToUint8("300", 0, &ok, &listener, 0x0A);
	ASSERT_EQ(listener.messages.size(), 1u);
	EXPECT_NE(listener.messages[0].find("loss of value"), std::string::npos);
	listener.messages.clear();
	Z_StringToUint8("300", 0, &ok, &listener, 0x02);
	ASSERT_EQ(listener.messages.size(), 1u);
	EXPECT_EQ(listener.messages[0].find("loss of value"), std::string::npos);
	listener.messages.clear();
	// -1 sets all flag bits, yet 200 fits in a uint8, so there is nothing to report.
	Z_StringToUint8("200", 0, &ok, &listener, -1);
	EXPECT_TRUE(listener.messages.empty());
}

TEST(StringsParse, ParseErrorWithoutListenerIsAWarning)
{
	struct Capture final : ILoggingListener
	{
		std::string text;
		// Starts at a level other than the expected one, so the check on LS_WARNING proves that
		// Log ran and stored it.
		LoggingSeverity_t severity = LS_MESSAGE;
		void Log(const LoggingContext_t* ctx, const char* message) override
		{
			// Appending instead of assigning makes a second or split message show up in the
			// comparison.
			text += message;
			severity = ctx->m_Severity;
		}
	} capture;
	// Push and pop bracket the registration of a stack object, so the pop has to run before
	// capture goes out of scope.
	LoggingSystem_PushLoggingState(false, true);
	LoggingSystem_RegisterLoggingListener(&capture);
	Z_StringParseError(2, nullptr, "bad %s at %d\n", "thing", 3);
	LoggingSystem_PopLoggingState(false);
	EXPECT_EQ(capture.text, "bad thing at 3\n");
	EXPECT_EQ(capture.severity, LS_WARNING);
}

// The prefix is built as file(line,column), then "|" and the context if there is one, then the
// text passed as the last argument. A zero column is left out together with its comma.
TEST(StringsParse, DefaultErrorPrefix)
{
	RecordingListener listener;
	ParseErrorRecord_t record;
	CBufferString out;

	record.m_pFile = "a.kv3";
	record.m_nLine = 4;
	record.m_nColumn = 7;
	EXPECT_TRUE(listener.FormatErrorPrefix(record, out, ": "));
	EXPECT_STREQ(out.Get(), "a.kv3(4,7): ");

	out.Clear();
	record.m_nColumn = 0;
	listener.context = "root.member";
	listener.FormatErrorPrefix(record, out, " ");
	EXPECT_STREQ(out.Get(), "a.kv3(4)|root.member ");

	out.Clear();
	// The fresh record names no file and no line, so the listener's source name stands in and the
	// parentheses disappear.
	record = ParseErrorRecord_t();
	listener.context = nullptr;
	listener.source = "from_source.txt";
	listener.FormatErrorPrefix(record, out, "|");
	EXPECT_STREQ(out.Get(), "from_source.txt|");

	// Starts at 5, so the default version must write -1 to the output as well as return it.
	int handle = 5;
	EXPECT_EQ(listener.GetErrorContextHandle(&handle), -1);
	EXPECT_EQ(handle, -1);
}

// These parsers skip leading space and ignore whatever follows the number. Text without a number,
// or a null pointer for Z_atoi, gives 0, which the caller cannot tell from a real zero.
TEST(StringsParse, PlainParsers)
{
	EXPECT_EQ(Z_atoi("  -12xyz"), -12);
	EXPECT_EQ(Z_atoi("x12"), 0);
	// A value too large for int stops at the maximum instead of wrapping.
	EXPECT_EQ(Z_atoi("99999999999"), std::numeric_limits<int>::max());
	EXPECT_EQ(Z_atoi(nullptr), 0);
	EXPECT_EQ(Z_atof(" 2.5e2 rest"), 250.0);
	EXPECT_EQ(Z_atofloat32("0.1"), 0.1f);

	const char* text = "  3.25 next";
	char* end = nullptr;
	EXPECT_EQ(Z_strtod(text, &end), 3.25);
	// Two spaces and the four characters of "3.25" make 6, so end rests on the space before
	// "next".
	EXPECT_EQ(end, text + 6);
	// With nothing to convert, end goes back to the start of the text, not past skipped
	// characters.
	EXPECT_EQ(Z_strtod("none", &end), 0.0);
	EXPECT_STREQ(end, "none");

	// Out of range: the number's own text says whether it was too large or too small, whatever follows it.
	const std::string nines(400, '9');
	const std::string zeros(400, '0');
	struct OutOfRange_t
	{
		std::string m_Text;
		double m_Expected;
		size_t m_nLength; // of the number read
	};
	const double inf = std::numeric_limits<double>::infinity();
	const OutOfRange_t outOfRange[] = {
		{nines, inf, 400},
		{nines + " + e-1", inf, 400},
		{"-" + nines + " e-5", -inf, 401},
		{"1" + zeros + ".0e-5", inf, 406},
		{"1e400", inf, 5},
		{"1e-400", 0.0, 6},
		{"-1e-400 1e5", -0.0, 7},
		{"0." + zeros + "1", 0.0, 403},
		{"0." + zeros + "1e800", inf, 407},
		{"0." + zeros + "1e500", 1e99, 407},
		{"1e-500 then 1e9", 0.0, 6},
	};
	for (const OutOfRange_t& c : outOfRange)
	{
		char* stop = nullptr;
		const double value = Z_strtod(c.m_Text.c_str(), &stop);
		// The texts run to over 400 characters, so only their first 12 go into the failure
		// message.
		EXPECT_EQ(value, c.m_Expected) << c.m_Text.substr(0, 12);
		// -0.0 compares equal to 0.0, so the sign of an underflowed negative needs its own check.
		EXPECT_EQ(std::signbit(value), std::signbit(c.m_Expected)) << c.m_Text.substr(0, 12);
		EXPECT_EQ(size_t(stop - c.m_Text.c_str()), c.m_nLength) << c.m_Text.substr(0, 12);
	}
	// The space ends the number, so the "e9" after it must not count as an exponent.
	EXPECT_EQ(Z_atofloat32(("0." + zeros + "1 e9").c_str()), 0.0f);
	EXPECT_EQ(Z_atofloat32((nines + " e-9").c_str()), std::numeric_limits<float>::infinity());
	// NaN is unequal to itself, so this holds only if the word with its parenthesized part was
	// read as NaN; a fallback to 0 would compare equal.
	EXPECT_EQ(Z_atof("nan(x_1) rest") != Z_atof("nan(x_1) rest"), true);
	EXPECT_EQ(Z_atof("-infinity"), -inf);

	int a = -1, b = -1;
	EXPECT_EQ(Z_sscanf("5 x", "%d %d", &a, &b), 1);
	EXPECT_EQ(a, 5);
	EXPECT_EQ(b, -1); // unread output keeps its value

	// The prefix is matched without regard to case, and the rest must be digits to the end. A
	// missing number, trailing letters or another prefix give the third argument.
	EXPECT_EQ(Z_IndexAfterPrefix("Slot12", "slot", -1), 12);
	EXPECT_EQ(Z_IndexAfterPrefix("slot12a", "slot", -1), -1);
	EXPECT_EQ(Z_IndexAfterPrefix("slot", "slot", -1), -1);
	EXPECT_EQ(Z_IndexAfterPrefix("other3", "slot", -1), -1);
	// The result points into the text passed in, just after the prefix, and is null when the
	// prefix does not match.
	EXPECT_STREQ(_Z_StringAfterPrefix("MATERIALS/x", "materials/"), "x");
	EXPECT_EQ(_Z_StringAfterPrefix("mat", "materials"), nullptr);
}

// The _Unsafe functions are given no buffer size, so the caller must provide enough room; the
// longest integer here needs 20 digits and a terminator.
TEST(StringsFormat, NumbersToText)
{
	char buf[64];
	EXPECT_STREQ(Z_Int32ToString_Unsafe(std::numeric_limits<int32>::min(), buf), "-2147483648");
	EXPECT_STREQ(Z_UInt64ToString_Unsafe(std::numeric_limits<uint64>::max(), buf), "18446744073709551615");
	EXPECT_STREQ(Z_UInt8ToString_Unsafe(255, buf), "255");
	EXPECT_STREQ(Z_FloatToString_Unsafe(0.1f, buf), "0.1");
	EXPECT_STREQ(Z_DoubleToString_Unsafe(0.1, buf), "0.1");
	// Eight digits are the fewest that read back as this float. Going through double would add
	// digits a float does not hold: 0.1f would become 0.10000000149.
	EXPECT_STREQ(Z_FloatToString_Unsafe(1.0f / 3.0f, buf), "0.33333334");
	EXPECT_STREQ(Z_DoubleToString_Unsafe(1e21, buf), "1e+21");
	// Shortest text reads back exactly.
	for (float f : {3.14159274f, 1e-7f, 123456.789f, -0.0f})
	{
		Z_FloatToString_Unsafe(f, buf);
		// 99 is none of the tested values, so a text that fails to parse cannot pass unnoticed.
		EXPECT_EQ(Z_StringToFloat32(buf, 99.0f), f) << buf;
	}
}

// Zeros go only when they follow a decimal point, so "100" and "1e10" keep theirs. If nothing is
// left after the point, the point goes too: "2.000" becomes "2".
TEST(StringsFormat, TrailingZerosAndPrettify)
{
	struct Case
	{
		const char* in;
		const char* out;
	} cases[] = {{"1.500", "1.5"}, {"2.000", "2"}, {"100", "100"}, {"0.0", "0"}, {"1e10", "1e10"}, {"10.", "10"}};
	for (const Case& c : cases)
	{
		char buf[32];
		// The text is shortened in place, so the literal is copied to writable memory first.
		std::strcpy(buf, c.in);
		EXPECT_STREQ(Z_StripExcessTrailingZeros(buf), c.out) << c.in;
	}
	EXPECT_STREQ(Z_PrettifyNum(0), "0");
	EXPECT_STREQ(Z_PrettifyNum(999), "999");
	EXPECT_STREQ(Z_PrettifyNum(1000), "1,000");
	EXPECT_STREQ(Z_PrettifyNum(12345), "12,345");
	EXPECT_STREQ(Z_PrettifyNum(-1234567), "-1,234,567");
	const char* first = Z_PrettifyNum(1);
	const char* second = Z_PrettifyNum(2);
	EXPECT_STREQ(first, "1"); // earlier results survive later calls
	EXPECT_STREQ(second, "2");
}

TEST(StringsFormat, SnprintfAlwaysTerminates)
{
	char buf[8];
	std::memset(buf, 'Z', sizeof(buf));
	// The result is the count of characters stored, 4 here, where the standard snprintf would
	// return the full length of 8. The fifth byte holds the terminator.
	EXPECT_EQ(Z_snprintf(buf, 5, "%s", "abcdefgh"), 4);
	EXPECT_STREQ(buf, "abcd");
	EXPECT_EQ(buf[5], 'Z');
	EXPECT_EQ(Z_snprintf(buf, 8, "%d", 42), 2);
	EXPECT_STREQ(buf, "42");
	// With size 0 there is no room even for a terminator, and the result is 0.
	EXPECT_EQ(Z_snprintf(buf, 0, "%d", 42), 0);
	// 2.25 is exact in binary and so a true tie; it goes to the even digit, giving 2.2 and not
	// 2.3.
	EXPECT_EQ(Z_snprintf(buf, 8, "%.1f", 2.25), 3); // the C locale's decimal point
	EXPECT_STREQ(buf, "2.2");
}

namespace
{
// Z_vsnprintfLine takes a va_list, so this wrapper turns the test's arguments into one and closes
// it before returning the character count.
int FormatLine(char* buf, int size, const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	const int n = Z_vsnprintfLine(buf, size, fmt, args);
	va_end(args);
	return n;
}
} // namespace

// A message line too long for its buffer is cut, and keeps its line end so the next message starts a line.
TEST(StringsFormat, LineFormattingCutsButKeepsTheLineEnd)
{
	const std::string name(1 << 20, 'n'); // a 1 MiB name
	struct Case_t
	{
		int m_nSize;
		const char* m_pFormat;
		const char* m_pArgument;
		std::string m_Expected;
	};
	// A size of 8 leaves 7 characters after the terminator; the line end takes one, so six letters
	// remain. In the last row 2047 characters remain, of which "WARNING: " takes 9 and the line
	// end 1, hence 2047 - 10 letters; the "!" is cut with the rest of the name.
	const Case_t cases[] = {
	    {16, "ok %s\n", "x", "ok x\n"},                       // fits: as it is
	    {8, "%s\n", "abcdefghij", "abcdef\n"},                // cut, line end kept
	    {8, "%s", "abcdefghij", "abcdefg"},                   // no line end to keep
	    {2, "%s\n", "abc", "\n"},                             // room for the line end only
	    {1, "%s\n", "abc", ""},                                // room for the terminator only
	    {2048, "WARNING: %s!\n", name.c_str(), "WARNING: " + std::string(2047 - 10, 'n') + "\n"},
	};
	for (const Case_t& c : cases)
	{
		std::string buf(std::size_t(c.m_nSize), 'Z');
		const int n = FormatLine(buf.data(), c.m_nSize, c.m_pFormat, c.m_pArgument);
		EXPECT_EQ(std::string(buf.c_str()), c.m_Expected) << c.m_pFormat << " in " << c.m_nSize;
		EXPECT_EQ(n, int(c.m_Expected.size())) << c.m_pFormat << " in " << c.m_nSize;
	}
}

// "m_" and a known type prefix are dropped, then the name is split where a new capitalized word
// begins. A run of capitals stays together up to the last one, which starts the next word:
// "HTTPServer" gives "HTTP Server". An underscore becomes a space without raising the next letter.
// A name with nothing left fails and leaves the output empty.
TEST(StringsFormat, FriendlyNames)
{
	struct Case
	{
		const char* in;
		bool ok;
		const char* out;
	} cases[] = {
		{"m_flMaxSpeed", true, "Max Speed"},
		{"m_nCount", true, "Count"},
		{"m_bIsEnabled", true, "Is Enabled"},
		{"m_strModelName", true, "Model Name"},
		{"m_vecOrigin", true, "Vec Origin"}, // "vec" is no known prefix: it stays a word
		{"render_mode", true, "Render mode"},
		{"HTTPServer", true, "HTTP Server"},
		{"m_", false, ""},
		{"___", false, ""},
	};
	for (const Case& c : cases)
	{
		CBufferString out;
		EXPECT_EQ(Z_TryAndMakeFriendlyNameFromCppName(out, c.in, 0), c.ok) << c.in;
		EXPECT_STREQ(out.Get(), c.out) << c.in;
	}
	// Parameters carry their type prefix without "m_"; without the parameter bit a bare prefix stays a word.
	struct ParameterCase
	{
		const char* in;
		// A prefix counts only when a capital follows it: "nSelectionMode" loses its n, but
		// "nodeName" and "bounds" stay whole.
		const char* asParameter;
		const char* asOther;
	} parameters[] = {
		{"nSelectionMode", "Selection Mode", "N Selection Mode"},
		{"bConfigurable", "Configurable", "B Configurable"},
		{"flAmount", "Amount", "Fl Amount"},
		{"m_vPosition", "Position", "Position"},
		{"nodeName", "Node Name", "Node Name"},
		{"bounds", "Bounds", "Bounds"},
	};
	for (const ParameterCase& c : parameters)
	{
		CBufferString out;
		EXPECT_TRUE(Z_TryAndMakeFriendlyNameFromCppName(out, c.in, FRIENDLY_NAME_PARAMETER)) << c.in;
		EXPECT_STREQ(out.Get(), c.asParameter) << c.in;
		// The same buffer is reused without clearing, so the call must replace the old text rather
		// than append to it.
		EXPECT_TRUE(Z_TryAndMakeFriendlyNameFromCppName(out, c.in, 0)) << c.in;
		EXPECT_STREQ(out.Get(), c.asOther) << c.in;
	}
}
