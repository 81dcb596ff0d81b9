/*
 * Tests the byte buffer in its two modes: binary, where numbers are stored as raw bytes, and text,
 * where they are printed and parsed and lines are indented. Puts and gets keep separate positions,
 * so most tests write into a buffer and read the same one back, while others wrap fixed memory to
 * reach its limits. A failed put or get sets an error that the tests read through GetError or
 * IsValid. The remaining tests cover a refill hook, delimited strings, line-end conversion, and
 * copying and swapping.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <plinth0/utlbuffer.h>

namespace
{
std::string Contents(const CUtlBuffer& buf)
{
	// Takes the length from TellMaxPut and not from a terminator, so zero bytes inside binary data
	// are kept and the get position doesn't matter.
	return std::string(static_cast<const char*>(buf.Base()), std::size_t(buf.TellMaxPut()));
}
} // namespace

TEST(UtlBufferBinary, LittleEndianRoundTrip)
{
	CUtlBuffer buf;
	buf.PutChar('A');
	buf.PutUnsignedChar(200);
	buf.PutShort(-2);
	buf.PutUnsignedShort(0xBEEF);
	buf.PutInt(0x01020304);
	buf.PutUnsignedInt(0xFFFFFFF0u);
	buf.PutInt64(-5);
	buf.PutUint64(0x1122334455667788ull);
	buf.PutFloat(1.5f);
	buf.PutDouble(-0.25);
	// The values are packed without padding, 42 bytes in all. The first int starts at 1 + 1 + 2 +
	// 2 = 6, so its bytes are at 6 to 9.
	ASSERT_EQ(buf.TellPut(), 1 + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 8);
	const unsigned char* bytes = static_cast<const unsigned char*>(buf.Base());
	EXPECT_EQ(bytes[6], 0x04); // low byte first
	EXPECT_EQ(bytes[9], 0x01);

	EXPECT_EQ(buf.GetChar(), 'A');
	EXPECT_EQ(buf.GetUnsignedChar(), 200);
	int16 s = 0;
	EXPECT_TRUE(buf.GetShort(s));
	EXPECT_EQ(s, -2);
	uint16 us = 0;
	EXPECT_TRUE(buf.GetUnsignedShort(us));
	EXPECT_EQ(us, 0xBEEF);
	// Peeking leaves the get position alone, so the GetInt after it reads the same four bytes.
	EXPECT_EQ(buf.PeekInt(), 0x01020304);
	EXPECT_EQ(buf.GetInt(), 0x01020304);
	EXPECT_EQ(buf.GetUnsignedInt(), 0xFFFFFFF0u);
	EXPECT_EQ(buf.GetInt64(), -5);
	EXPECT_EQ(buf.GetUint64(), 0x1122334455667788ull);
	EXPECT_EQ(buf.GetFloat(), 1.5f);
	EXPECT_EQ(buf.GetDouble(), -0.25);
	EXPECT_TRUE(buf.IsValid());
	EXPECT_EQ(buf.GetBytesRemaining(), 0);
}

TEST(UtlBufferBinary, ByteSwappingReversesNumbersButNotRawBlocks)
{
	CUtlBuffer buf;
	buf.SetBigEndian(true);
	buf.PutInt(0x01020304);
	buf.PutShort(0x0A0B);
	const unsigned char id[4] = {1, 2, 3, 4};
	// A raw block has no number size to swap by, so its bytes stay in the order given even in a
	// big-endian buffer.
	buf.Put(id, 4);
	const unsigned char expected[] = {1, 2, 3, 4, 0x0A, 0x0B, 1, 2, 3, 4};
	ASSERT_EQ(buf.TellPut(), 10);
	EXPECT_EQ(std::memcmp(buf.Base(), expected, 10), 0);
	EXPECT_EQ(buf.GetInt(), 0x01020304);
	int16 s;
	EXPECT_TRUE(buf.GetShort(s));
	EXPECT_EQ(s, 0x0A0B);

	CUtlBuffer reader(expected, sizeof(expected), CUtlBuffer::READ_ONLY);
	EXPECT_EQ(reader.GetInt(), 0x04030201); // not swapped: little-endian read
	reader.SeekGet(CUtlBuffer::SEEK_HEAD, 0);
	reader.ActivateByteSwapping(true);
	EXPECT_EQ(reader.GetInt(), 0x01020304);
}

TEST(UtlBufferBinary, GetPastTheEndFailsWithoutTouchingMemory)
{
	const unsigned char data[3] = {1, 2, 3};
	CUtlBuffer buf(data, 3, CUtlBuffer::READ_ONLY);
	// Four bytes are wanted and three exist: the result is 0, the error is set and the position
	// stays where it was.
	EXPECT_EQ(buf.GetInt(), 0);
	EXPECT_FALSE(buf.IsValid());
	EXPECT_EQ(buf.GetError(), CUtlBuffer::GET_OVERFLOW);
	EXPECT_EQ(buf.TellGet(), 0);
	// Sticky: even a read that would fit fails until Clear.
	EXPECT_EQ(buf.GetChar(), 0);
	buf.Clear();
	EXPECT_TRUE(buf.IsValid());
	EXPECT_EQ(buf.GetChar(), 1);
	int16 s = 77;
	buf.GetChar();
	EXPECT_FALSE(buf.GetShort(s));
	EXPECT_EQ(s, 77); // unchanged
	EXPECT_EQ(buf.GetInt64(), 0);
	EXPECT_EQ(buf.GetFloat(), 0.0f);
	unsigned char out[4] = {9, 9, 9, 9};
	// Clear also rewinds: two bytes had been read, yet PeekGet(3) below finds all three again.
	buf.Clear();
	EXPECT_FALSE(buf.Get(out, 4));
	EXPECT_EQ(out[0], 9);
	EXPECT_EQ(buf.PeekGet(4), nullptr);
	EXPECT_NE(buf.PeekGet(3), nullptr);
	// Two bytes at offset 2 would need four bytes in the buffer, one more than there are.
	EXPECT_EQ(buf.PeekGet(2, 2), nullptr);
	EXPECT_EQ(buf.PeekInt(), 0);
}

TEST(UtlBufferBinary, PutOverflowOnReadOnlyAndFixedExternalMemory)
{
	char data[4] = {'a', 'b', 'c', 'd'};
	CUtlBuffer ro(data, 4, CUtlBuffer::READ_ONLY);
	ro.PutChar('x');
	EXPECT_EQ(ro.GetError(), CUtlBuffer::PUT_OVERFLOW);
	EXPECT_EQ(data[0], 'a');

	char fixed[4] = {0, 0, 0, 0};
	CUtlBuffer ext(fixed, 4, 0);
	// Stored low byte first, 0x4142 becomes 'B', 'A' and 0x4344 becomes 'D', 'C', which gives
	// "BADC". The four bytes are then full, and a fifth is refused since this memory may not grow.
	ext.PutShort(0x4142);
	ext.PutShort(0x4344);
	EXPECT_TRUE(ext.IsValid());
	ext.PutChar('z');
	EXPECT_EQ(ext.GetError(), CUtlBuffer::PUT_OVERFLOW);
	EXPECT_EQ(ext.TellPut(), 4);
	EXPECT_EQ(std::memcmp(fixed, "BADC", 4), 0);

	char growable[4];
	// With this flag the buffer may leave the caller's array: 16 characters don't fit in four
	// bytes, so it moves to memory of its own and no longer counts as externally allocated.
	CUtlBuffer grow(growable, 4, CUtlBuffer::EXTERNAL_GROWABLE);
	grow.PutString("longer than four");
	EXPECT_TRUE(grow.IsValid());
	EXPECT_FALSE(grow.IsExternallyAllocated());
	EXPECT_STREQ(static_cast<const char*>(grow.Base()), "longer than four");
}

TEST(UtlBufferBinary, StringsInBinaryMode)
{
	CUtlBuffer buf;
	buf.PutString("hello");
	buf.PutString("world, long");
	buf.PutString("tail");
	// In binary mode each string is stored with its terminating zero, so "hello" takes 6 bytes.
	EXPECT_EQ(buf.TellPut(), 6 + 12 + 5);
	char out[6];
	std::memset(out, 'Z', sizeof(out));
	buf.GetString(out, 4);
	EXPECT_STREQ(out, "hel"); // cut and terminated
	EXPECT_EQ(out[4], 'Z');
	EXPECT_EQ(buf.TellGet(), 6); // the whole string was consumed
	buf.EatNullTerminatedString();
	EXPECT_EQ(buf.TellGet(), 18);
	buf.GetString(out, sizeof(out));
	EXPECT_STREQ(out, "tail");
	buf.EatNullTerminatedString(); // at the end: stays there
	EXPECT_EQ(buf.TellGet(), buf.TellMaxPut());
}

TEST(UtlBufferBinary, SeeksAndGaps)
{
	CUtlBuffer buf;
	buf.PutInt(1);
	buf.PutInt(2);
	// An offset from the tail counts backwards: 8 bytes minus 4 puts the position on the second
	// int.
	buf.SeekGet(CUtlBuffer::SEEK_TAIL, 4);
	EXPECT_EQ(buf.GetInt(), 2);
	buf.SeekGet(CUtlBuffer::SEEK_HEAD, 100);
	EXPECT_EQ(buf.GetError(), CUtlBuffer::GET_OVERFLOW);
	// Drops the eight bytes written so far as well as the error; otherwise the end would stay at 8
	// and not be 7 after the put below.
	buf.Clear();
	buf.SeekPut(CUtlBuffer::SEEK_HEAD, 6);
	buf.PutChar('x');
	EXPECT_EQ(buf.TellMaxPut(), 7);
	const char* bytes = static_cast<const char*>(buf.Base());
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(bytes[i], 0) << i; // the gap reads as zeros
	// Writing in front of the end overwrites without shortening, so the end stays at 7.
	buf.SeekPut(CUtlBuffer::SEEK_HEAD, 0);
	buf.PutChar('y');
	EXPECT_EQ(buf.TellMaxPut(), 7);
}

namespace
{
// A buffer whose get hook serves bytes from a larger source through a small window.
class CWindowBuffer : public CUtlBuffer
{
public:
	CWindowBuffer(const std::string& source) : CUtlBuffer(8, 8, 0), m_Source(source)
	{
		// The cast turns the derived method into the base's hook type; the buffer then calls
		// Refill on this same object when a read leaves the window.
		SetOverflowFuncs(static_cast<UtlBufferOverflowFunc_t>(&CWindowBuffer::Refill), nullptr);
		// Declares the whole source as available although memory holds a small window of it, so
		// reads past the window reach the hook instead of counting as the end of the data.
		m_nMaxPut = int(source.size());
		Refill(0);
	}
	// Includes the call made by the constructor, so a test has to see more than one to prove that
	// the hook ran during reading.
	int m_nRefills = 0;

private:
	bool Refill(int size)
	{
		++m_nRefills;
		// Refusing here makes the read fail as an ordinary overflow. With 40 source bytes, an
		// eleventh int at position 40 would need 44.
		if (m_nGet + size > int(m_Source.size()))
			return false;
		EnsureCapacity(size > 8 ? size : 8);
		// Records which position the first byte of memory now stands for. Without it the buffer
		// would look for position 8 at index 8, and not at the start of the new window.
		m_nOffset = m_nGet;
		// Near the end less than a full window is left, and the copy must not read beyond the
		// source.
		const int n = std::min(m_nCapacity, int(m_Source.size()) - m_nGet);
		std::memcpy(m_pMemory, m_Source.data() + m_nGet, std::size_t(n));
		return true;
	}
	std::string m_Source;
};
} // namespace

TEST(UtlBufferBinary, GetHookRefillsAWindow)
{
	std::string source;
	for (int i = 0; i < 10; ++i)
		source.append(reinterpret_cast<const char*>(&i), 4);
	CWindowBuffer buf(source);
	EXPECT_FALSE(buf.IsGetOverflowDefault());
	EXPECT_TRUE(buf.IsPutOverflowDefault());
	for (int i = 0; i < 10; ++i)
		EXPECT_EQ(buf.GetInt(), i);
	EXPECT_GT(buf.m_nRefills, 1);
	EXPECT_TRUE(buf.IsValid());
	EXPECT_EQ(buf.GetInt(), 0);
	EXPECT_FALSE(buf.IsValid());
}

TEST(UtlBufferText, NumbersAndIndentation)
{
	CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
	buf.PutString("root\n");
	buf.PushTab();
	// Tabs are added when the first character of a line arrives, not at the line break, so the
	// blank line in the middle stays empty.
	buf.Printf("a %d\n\nb ", 1);
	buf.PutFloat(2.5f);
	buf.PutChar('\n');
	buf.PushTab();
	buf.PutInt(-3);
	buf.PutString("\n");
	buf.PopTab();
	buf.PopTab();
	buf.PopTab(); // below zero stays at zero
	buf.PutString("end");
	EXPECT_EQ(Contents(buf), "root\n\ta 1\n\n\tb 2.500000\n\t\t-3\nend");

	// With automatic tabs disabled, PushTab has no effect on the text written.
	CUtlBuffer noTabs(0, 0, CUtlBuffer::TEXT_BUFFER | CUtlBuffer::AUTO_TABS_DISABLED);
	noTabs.PushTab();
	noTabs.PutString("x\ny");
	EXPECT_EQ(Contents(noTabs), "x\ny");
}

namespace
{
// Indentation spelled out one character at a time: a tab per level before the first character of a non-empty line.
std::string IndentedByHand(const std::string& text, int depth, bool startsLine)
{
	std::string out;
	bool lineStart = startsLine;
	for (char c : text)
	{
		if (lineStart && c != '\n' && c != '\r')
			out.append(std::size_t(depth), '\t');
		out += c;
		// A '\r' gets no tabs but still ends the line start, so in "\n\rz" the z is not indented,
		// while in "\r\nx" the x is.
		lineStart = c == '\n';
	}
	return out;
}
} // namespace

TEST(UtlBufferText, IndentationMatchesPerCharacterRuleInAnyPieces)
{
	const char* texts[] = {"a", "\n", "ab\ncd\n", "\n\nx\n\n", "\r\nx\ry\n\rz", "line\n\n\n  spaced\nlast", "\"q\",\n[\n]\n"};
	for (const char* text : texts)
		for (int depth : {1, 3, 31, 32, 33, 70})
			for (int piece : {1, 2, 5, 1000})
			{
				CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
				// Leaves the buffer in the middle of a line, so the first characters of the text
				// must not be indented. The buffer named fresh covers the opposite case.
				buf.PutString("head");
				for (int d = 0; d < depth; ++d)
					buf.PushTab();
				const std::string all = text;
				// Cutting the text into pieces checks that the buffer remembers between calls
				// whether it is at the start of a line.
				for (std::size_t at = 0; at < all.size(); at += std::size_t(piece))
				{
					const std::string part = all.substr(at, std::size_t(piece));
					buf.PutString(part.c_str());
				}
				EXPECT_EQ(Contents(buf), "head" + IndentedByHand(all, depth, false))
					<< "text '" << text << "' depth " << depth << " piece " << piece;
				// The byte after the text is zero but isn't counted in TellMaxPut, so Base can be
				// used as a C string.
				EXPECT_EQ(static_cast<const char*>(buf.Base())[buf.TellMaxPut()], '\0');

				CUtlBuffer fresh(0, 0, CUtlBuffer::TEXT_BUFFER);
				for (int d = 0; d < depth; ++d)
					fresh.PushTab();
				fresh.PutString(text);
				EXPECT_EQ(Contents(fresh), IndentedByHand(all, depth, true)) << "text '" << text << "' depth " << depth;
			}
}

TEST(UtlBufferText, IndentationFillsAFixedBufferToItsLastByte)
{
	// Six tabs do not fit after "ab\n" in eight bytes: as many go in as fit, then the buffer fails.
	char fixed[8];
	std::memset(fixed, 'x', sizeof(fixed));
	CUtlBuffer buf(fixed, 8, CUtlBuffer::TEXT_BUFFER);
	for (int d = 0; d < 6; ++d)
		buf.PushTab();
	// Six tabs and two letters fill the eight bytes exactly. That is no error, even though no room
	// is left for a terminator.
	buf.PutString("ab");
	EXPECT_EQ(buf.TellPut(), 8);
	buf.PutString("\ncd");
	EXPECT_EQ(buf.GetError(), CUtlBuffer::PUT_OVERFLOW);
	EXPECT_EQ(buf.TellPut(), 8);
	EXPECT_EQ(std::string(fixed, 8), "\t\t\t\t\t\tab");

	char fixed2[8];
	std::memset(fixed2, 'x', sizeof(fixed2));
	CUtlBuffer buf2(fixed2, 8, CUtlBuffer::TEXT_BUFFER);
	buf2.PutString("ab\n");
	for (int d = 0; d < 6; ++d)
		buf2.PushTab();
	buf2.PutString("cd");
	EXPECT_EQ(buf2.GetError(), CUtlBuffer::PUT_OVERFLOW);
	EXPECT_EQ(buf2.TellPut(), 8);
	EXPECT_EQ(std::string(fixed2, 8), "ab\n\t\t\t\t\t");
}

TEST(UtlBufferText, PrintfOfAnyLengthMatchesTheFormattedText)
{
	for (int length : {0, 1, 500, 510, 511, 512, 513, 4000})
	{
		const std::string word(std::size_t(length), 'w');
		CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
		buf.PushTab();
		const int n = buf.Printf("<%s>\n%d", word.c_str(), -length);
		const std::string expected = "<" + word + ">\n" + std::to_string(-length);
		// The returned length covers the formatted text without the tabs added to it: for length
		// 0, "<>\n0" counts as 4 although the buffer holds 6 characters.
		EXPECT_EQ(n, int(expected.size())) << length;
		EXPECT_EQ(Contents(buf), "\t<" + word + ">\n\t" + std::to_string(-length)) << length;

		CUtlBuffer bin;
		// A binary buffer adds no tabs, and Printf, unlike PutString, doesn't count a terminating
		// zero.
		EXPECT_EQ(bin.Printf("%s|", word.c_str()), length + 1);
		EXPECT_EQ(Contents(bin), word + "|") << length;
	}
}

TEST(UtlBufferText, LoneIntegersPrintAsTheCLibraryFormatsThem)
{
	// The smallest int is included because its magnitude doesn't fit in an int, so negating it
	// before taking digits would overflow.
	const int ints[] = {0, 1, -1, 9, 10, -10, 99, 100, 12345, -12345, 999999999, 1000000000, -1000000000,
		std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), std::numeric_limits<int>::min() + 1};
	for (int value : ints)
	{
		char expected[32];
		std::snprintf(expected, sizeof(expected), "%d", value);
		CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
		text.PushTab();
		EXPECT_EQ(text.Printf("%d", value), int(std::strlen(expected)));
		text.PutInt(value);
		// The tab appears once, before the Printf result; PutInt continues the same line.
		EXPECT_EQ(Contents(text), "\t" + std::string(expected) + expected) << value;
		CUtlBuffer bin;
		bin.Printf("%d", value);
		EXPECT_EQ(Contents(bin), expected) << value;
	}
	const unsigned uints[] = {0u, 1u, 10u, 4294967295u, 2147483648u, 1000000000u, 4000000000u};
	for (unsigned value : uints)
	{
		char expected[32];
		std::snprintf(expected, sizeof(expected), "%u", value);
		CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
		EXPECT_EQ(text.Printf("%u", value), int(std::strlen(expected)));
		text.PutUnsignedInt(value);
		text.PutUnsignedShort(65535);
		// In text mode an unsigned char is printed as a number, so this adds "255" and not a
		// single byte.
		text.PutUnsignedChar(255);
		EXPECT_EQ(Contents(text), std::string(expected) + expected + "65535255") << value;
	}
	// Only a lone conversion takes the short way: anything around it is formatted as before.
	CUtlBuffer mixed(0, 0, CUtlBuffer::TEXT_BUFFER);
	mixed.Printf("%d ", -7);
	mixed.Printf("%5d", 42);
	mixed.Printf("%d%%", 3);
	EXPECT_EQ(Contents(mixed), "-7    423%");
}

TEST(UtlBufferText, GettersParseText)
{
	const char text[] = "  42 -7 3.25 1e2 65535 nope";
	CUtlBuffer buf(text, int(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	EXPECT_EQ(buf.GetInt(), 42);
	EXPECT_EQ(buf.GetInt(), -7);
	EXPECT_EQ(buf.GetFloat(), 3.25f);
	EXPECT_EQ(buf.GetDouble(), 100.0);
	uint16 us = 0;
	EXPECT_TRUE(buf.GetUnsignedShort(us));
	EXPECT_EQ(us, 65535);
	const int before = buf.TellGet();
	EXPECT_EQ(buf.GetInt(), 0); // not a number: nothing consumed
	// The one step is the blank before the word. "nope" itself stays unread, and no error is left
	// behind that would stop GetString from taking it.
	EXPECT_EQ(buf.TellGet(), before + 1);
	char word[8];
	buf.GetString(word, sizeof(word));
	EXPECT_STREQ(word, "nope");
}

TEST(UtlBufferText, LongNumberTextIsBounded)
{
	std::string digits(500, '1');
	CUtlBuffer buf(digits.data(), int(digits.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	buf.GetFloat();
	EXPECT_EQ(buf.TellGet(), 128); // at most 128 characters are taken
}

TEST(UtlBufferText, LinesCommentsAndTokens)
{
	const char text[] = "// comment\r\nfirst line\nsecond\n  <!-- dmx encoding binary 2 -->rest";
	CUtlBuffer buf(text, int(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	// Consumes the comment with its "\r\n", so the next GetLine starts at "first line".
	EXPECT_TRUE(buf.EatCPPComment());
	EXPECT_FALSE(buf.EatCPPComment());
	char line[8];
	EXPECT_TRUE(buf.GetLine(line, sizeof(line)));
	EXPECT_STREQ(line, "first l"); // cut: the rest comes next
	EXPECT_TRUE(buf.GetLine(line, sizeof(line)));
	EXPECT_STREQ(line, "ine\n");
	EXPECT_TRUE(buf.GetLine(line, sizeof(line)));
	EXPECT_STREQ(line, "second\n");

	char token[168];
	const int at = buf.TellGet();
	// The text between the delimiters has 23 characters, too many for a size of 10.
	EXPECT_FALSE(buf.ParseToken("<!--", "-->", token, 10)); // does not fit: nothing moves
	EXPECT_EQ(buf.TellGet(), at);
	EXPECT_FALSE(buf.ParseToken("<?", "?>", token, sizeof(token)));
	// The two blanks in front of the start delimiter are skipped.
	EXPECT_TRUE(buf.ParseToken("<!--", "-->", token, sizeof(token)));
	EXPECT_STREQ(token, " dmx encoding binary 2 ");
	EXPECT_EQ(buf.GetChar(), 'r');
	// The start delimiter matches the 'e' of "est", but a failed parse puts the position back, so
	// GetChar still returns that 'e'.
	EXPECT_FALSE(buf.ParseToken("e", "zz", token, sizeof(token))); // no end delimiter
	EXPECT_EQ(buf.GetChar(), 'e');
}

TEST(UtlBufferText, Scanf)
{
	const char text[] = "  12 3.5 65535 name 0x1F rest";
	CUtlBuffer buf(text, int(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	int i = 0;
	float f = 0;
	unsigned short hu = 0;
	char name[16];
	unsigned long long x = 0;
	// The "0x" in the format is matched as plain characters, and the conversion then reads "1F".
	// The result counts converted values, not characters.
	EXPECT_EQ(buf.Scanf("%d %f %hu %s 0x%llx", &i, &f, &hu, name, &x), 5);
	EXPECT_EQ(i, 12);
	EXPECT_EQ(f, 3.5f);
	EXPECT_EQ(hu, 65535);
	EXPECT_STREQ(name, "name");
	EXPECT_EQ(x, 0x1Full);
	EXPECT_EQ(buf.TellGet(), int(std::strlen("  12 3.5 65535 name 0x1F")));
	int j = -1;
	// A word where a number is expected converts nothing: j keeps its value and "rest" is still
	// there for the next call.
	EXPECT_EQ(buf.Scanf("%d", &j), 0);
	EXPECT_EQ(j, -1);
	char word[16];
	EXPECT_EQ(buf.Scanf("%s", word), 1);
	EXPECT_STREQ(word, "rest");
	EXPECT_EQ(buf.Scanf("%s", word), 0); // at the end
}

TEST(UtlBufferText, DelimitedStringsRoundTrip)
{
	const char* samples[] = {"plain", "", "quote \" back\\slash", "tab\tnew\nline\r\x07\b\f\v?'", "tail\\"};
	CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
	// The indentation lands outside the quotes, so the reader has to skip it before each opening
	// quote.
	buf.PushTab();
	for (const char* s : samples)
	{
		buf.PutDelimitedString(GetCStringCharConversion(), s);
		buf.PutChar('\n');
	}
	for (const char* s : samples)
	{
		const int length = buf.PeekDelimitedStringLength(GetCStringCharConversion());
		// The length is that of the decoded text plus a terminating zero. Quotes and escapes
		// aren't counted, so the empty sample gives 1.
		EXPECT_EQ(length, int(std::strlen(s)) + 1) << s;
		char out[64];
		buf.GetDelimitedString(GetCStringCharConversion(), out, sizeof(out));
		EXPECT_STREQ(out, s);
	}
	EXPECT_TRUE(buf.IsValid());

	CUtlBuffer noEsc(0, 0, CUtlBuffer::TEXT_BUFFER);
	// This conversion has no escapes: the backslash and the n are two ordinary characters, written
	// and read back unchanged.
	noEsc.PutDelimitedString(GetNoEscCharConversion(), "a\\n b");
	EXPECT_EQ(Contents(noEsc), "\"a\\n b\"");
	char out[16];
	noEsc.GetDelimitedString(GetNoEscCharConversion(), out, sizeof(out));
	EXPECT_STREQ(out, "a\\n b");

	CUtlBuffer binary;
	binary.PutDelimitedString(GetCStringCharConversion(), "bin\"ary");
	// Quoting belongs to text mode; here the seven characters and their zero are stored as they
	// are, inner quote included.
	EXPECT_EQ(binary.TellPut(), 8); // plain zero-terminated text
	EXPECT_EQ(binary.PeekDelimitedStringLength(GetCStringCharConversion()), 8);
	binary.GetDelimitedString(GetCStringCharConversion(), out, sizeof(out));
	EXPECT_STREQ(out, "bin\"ary");
}

TEST(UtlBufferText, DelimitedStringErrors)
{
	const char unterminated[] = "\"abc";
	CUtlBuffer buf(unterminated, 4, CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	char out[8];
	buf.GetDelimitedString(GetCStringCharConversion(), out, sizeof(out));
	// The characters read so far are still delivered and terminated; only the error tells that the
	// closing quote was missing.
	EXPECT_STREQ(out, "abc");
	EXPECT_FALSE(buf.IsValid());

	const char undelimited[] = "abc";
	CUtlBuffer plain(undelimited, 3, CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	// Zero means that no opening quote was found, which differs from an empty delimited string,
	// whose length is 1.
	EXPECT_EQ(plain.PeekDelimitedStringLength(GetCStringCharConversion()), 0);
	plain.GetDelimitedString(GetCStringCharConversion(), out, sizeof(out));
	EXPECT_STREQ(out, "");
	EXPECT_EQ(plain.TellGet(), 0);

	const char longText[] = "\"0123456789\" x";
	CUtlBuffer cut(longText, int(std::strlen(longText)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	cut.GetDelimitedString(GetCStringCharConversion(), out, 4);
	EXPECT_STREQ(out, "012");
	// Ten digits and two quotes make 12, though a size of 4 let only three digits and the zero
	// into the output.
	EXPECT_EQ(cut.TellGet(), 12); // the whole string is consumed
}

TEST(UtlBufferText, ConvertCRLF)
{
	const char unix[] = "a\nb\n";
	CUtlBuffer src(unix, 4, CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	CUtlBuffer crlf(0, 0, CUtlBuffer::TEXT_BUFFER | CUtlBuffer::CONTAINS_CRLF);
	// The direction follows from the two buffers: only the target is marked as holding "\r\n", so
	// each '\n' gains a '\r'. Converting back into an unmarked buffer removes it.
	EXPECT_TRUE(src.ConvertCRLF(crlf));
	EXPECT_EQ(Contents(crlf), "a\r\nb\r\n");
	CUtlBuffer back(0, 0, CUtlBuffer::TEXT_BUFFER);
	EXPECT_TRUE(crlf.ConvertCRLF(back));
	EXPECT_EQ(Contents(back), "a\nb\n");
	CUtlBuffer binary;
	// A text buffer can't be converted into a binary one, so the call reports false.
	EXPECT_FALSE(src.ConvertCRLF(binary));
}

TEST(UtlBufferMemory, CopySwapPurge)
{
	CUtlBuffer a;
	a.PutInt(5);
	// Moves the get position to 1, so that the copy and the swap below can show that they carry it
	// along.
	a.GetChar();
	CUtlBuffer b;
	b.CopyBuffer(a);
	EXPECT_EQ(b.TellMaxPut(), 4);
	EXPECT_EQ(b.TellGet(), 1);
	b.CopyBuffer(b.Base(), 2); // from our own bytes
	EXPECT_EQ(b.TellMaxPut(), 2);
	EXPECT_EQ(static_cast<const unsigned char*>(b.Base())[0], 5);

	CUtlBuffer c(0, 0, CUtlBuffer::TEXT_BUFFER);
	c.PutString("text");
	// The swap exchanges the text and binary modes along with the bytes, so a becomes the text
	// buffer and c holds the int.
	c.Swap(a);
	EXPECT_TRUE(a.IsText());
	EXPECT_STREQ(a.String(), "text");
	EXPECT_EQ(c.TellGet(), 1); // positions travel with the bytes
	c.SeekGet(CUtlBuffer::SEEK_HEAD, 0);
	EXPECT_EQ(c.GetInt(), 5);
	a.SetBufferType(false, false);
	EXPECT_FALSE(a.IsText());
	a.Purge();
	EXPECT_EQ(a.TellMaxPut(), 0);
	EXPECT_EQ(a.Size(), 0);
	// Even with its memory given up the buffer returns an empty string and not null.
	EXPECT_STREQ(a.String(), "");
}
