/*
 * Checks how values and arrays of them are written to and read from text and binary buffers, and
 * how times turn into frames, seconds and fractions. The text tests go through WriteText and
 * TextIn, which wrap one value or one string in a buffer, and compare with literal strings. The
 * binary tests write a sequence and read it back in the same order under the same byte order.
 * Tests on the DataModelTest fixture go through attributes instead, so they also see change flags
 * and notifications. The array separator and the string conversion are set by free functions
 * outside any buffer, so their settings outlast the call that follows them.
 */
#include "dmtestfixture.h"

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmvalueencoding.h>
#include <plinth0/utlbuffer.h>

#include <cstring>
#include <cstdio>
#include <vector>
#include <limits>
#include <string>

namespace
{
// The length comes from the put position, so the result holds just the written bytes and needs no
// terminator in the buffer.
std::string Text(const CUtlBuffer& buf)
{
	return std::string(static_cast<const char*>(buf.Base()), static_cast<size_t>(buf.TellPut()));
}
template <typename T>
std::string WriteText(const T& value)
{
	CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
	EXPECT_TRUE(Serialize(buf, value));
	return Text(buf);
}
// The size leaves out the terminating zero, so a reader that reaches the end of the text meets the
// end of the buffer and not a zero byte.
CUtlBuffer TextIn(const char* text)
{
	return CUtlBuffer(text, static_cast<int>(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
}
} // namespace

TEST(ValueEncoding, TextWritersTable)
{
	EXPECT_EQ("3", WriteText(3.0f));
	EXPECT_EQ("0.25", WriteText(0.25f));
	// Ten decimals are kept: 0.1f is really 0.10000000149..., which rounds to 0.1000000015. By the
	// same rule -1e-11f rounds to zero but keeps its sign, giving "-0".
	EXPECT_EQ("0.1000000015", WriteText(0.1f));
	EXPECT_EQ("-0", WriteText(-1e-11f));
	EXPECT_EQ("1 0.5 -2", WriteText(Vec3D<float>(1.0f, 0.5f, -2.0f)));
	// A time counts tenths of a millisecond and is written in seconds, so 12345 ticks become
	// 1.2345.
	EXPECT_EQ("1.2345", WriteText(DmeTime_t(12345)));
	EXPECT_EQ("-0.0001", WriteText(DmeTime_t(-1)));
	EXPECT_EQ("0xff", WriteText(uint64(255)));
	EXPECT_EQ("255 0 128 7", WriteText(Color(255, 0, 128, 7)));
	EXPECT_EQ("1", WriteText(true));
	EXPECT_EQ("200", WriteText(uint8(200)));
}

TEST(ValueEncoding, BinaryBlockText)
{
	// One byte more than the 40 that fit on a line, so the last byte must start a second line. The
	// values wrap past 255: byte 40 is 280 - 256 = 24, written as 18.
	unsigned char bytes[41];
	for (int i = 0; i < 41; ++i)
		bytes[i] = static_cast<unsigned char>(i * 7);
	std::string expected = "\n";
	char hex[3];
	for (int i = 0; i < 41; ++i)
	{
		if (i == 40)
			expected += "\n";
		std::snprintf(hex, sizeof(hex), "%02X", bytes[i]);
		expected += hex;
	}
	expected += "\n";
	EXPECT_EQ(expected, WriteText(CUtlBinaryBlock(bytes, 41)));
	// An empty block is one newline, not the opening and closing pair that a filled block has.
	EXPECT_EQ("\n", WriteText(CUtlBinaryBlock()));

	// The reader takes whole digit pairs and accepts either case. The single 1 at the end makes no
	// pair: the read still succeeds with two bytes and leaves that digit in the buffer.
	CUtlBuffer in = TextIn("0a ff 1");
	CUtlBinaryBlock block;
	EXPECT_TRUE(Unserialize(in, block));
	ASSERT_EQ(2, block.Length());
	EXPECT_EQ(0x0A, static_cast<const unsigned char*>(block.Get())[0]);
	EXPECT_EQ(0xFF, static_cast<const unsigned char*>(block.Get())[1]);
	// Skipping white space first makes the check independent of whether the reader stopped before
	// or after the blank.
	in.EatWhiteSpace();
	EXPECT_EQ('1', *static_cast<const char*>(in.PeekGet(1)));
}

TEST(ValueEncoding, TextReadersTable)
{
	struct Case_t
	{
		const char* m_pText;
		bool m_bOk;
		int64 m_nExpected;
	};
	// 1.23456 seconds is 12345.6 ticks and rounds to 12346. 300000 seconds would be 3,000,000,000
	// ticks, more than the 32-bit count can hold (2,147,483,647), so the read fails instead of
	// wrapping.
	const Case_t times[] = {{"1.23456", true, 12346}, {"300000", false, 0}, {"abc", false, 0}, {"-0.0001", true, -1}};
	for (const Case_t& c : times)
	{
		CUtlBuffer in = TextIn(c.m_pText);
		DmeTime_t t;
		EXPECT_EQ(c.m_bOk, Unserialize(in, t)) << c.m_pText;
		if (c.m_bOk)
		{
			EXPECT_EQ(c.m_nExpected, t.GetTenthsOfMS()) << c.m_pText;
		}
	}
	// The prefix is optional and the digits are hexadecimal either way, so "10" reads as 16.
	const Case_t hex[] = {{"0xff", true, 255}, {"ff", true, 255}, {"FF", true, 255}, {"10", true, 16}};
	for (const Case_t& c : hex)
	{
		CUtlBuffer in = TextIn(c.m_pText);
		uint64 v = 0;
		EXPECT_EQ(c.m_bOk, Unserialize(in, v)) << c.m_pText;
		EXPECT_EQ(static_cast<uint64>(c.m_nExpected), v) << c.m_pText;
	}
	// Every number past 255 fails, also those a 16-bit read would wrap back into range (65536, 65791).
	const Case_t bytes[] = {{"255", true, 255}, {"256", false, 0}, {" 7 x", true, 7}, {"+12", true, 12},
		{"-0", true, 0}, {"65536", false, 0}, {"65791", false, 0}, {"-1", false, 0}, {"-65281", false, 0},
		{"99999999999999999999999", false, 0}, {"x", false, 0}, {"", false, 0}};
	// -65281 is the negative counterpart of the wrapping cases: adding 65536 gives 255. Leading
	// blanks and a sign are accepted, and reading stops at the first character after the number,
	// as in " 7 x".
	for (const Case_t& c : bytes)
	{
		CUtlBuffer in = TextIn(c.m_pText);
		uint8 v = 0;
		EXPECT_EQ(c.m_bOk, Unserialize(in, v)) << c.m_pText;
		if (c.m_bOk)
		{
			EXPECT_EQ(c.m_nExpected, v) << c.m_pText;
		}
	}
	{
		// A damaged entry fails the whole array.
		CUtlBuffer in = TextIn("\n1\n65536\n2\n");
		CUtlVector<uint8> values;
		EXPECT_FALSE(UnserializeArray(in, values));
	}
	{
		// All four components are required; three fail.
		CUtlBuffer in = TextIn("255 0 0");
		Color color;
		EXPECT_FALSE(Unserialize(in, color));
		// Unlike a lone uint8, a colour component out of range is reduced to its low eight bits:
		// 300 - 256 = 44.
		CUtlBuffer in2 = TextIn("300 0 0 255");
		EXPECT_TRUE(Unserialize(in2, color));
		EXPECT_EQ(44, color.r());
	}
	{
		// The reader normalizes what it reads. All zeros have no direction to normalize, so they
		// become the identity; 0 0 2 0 has length 2 and becomes 0 0 1 0.
		CUtlBuffer in = TextIn("0 0 0 0");
		QuaternionStorage q;
		ASSERT_TRUE(Unserialize(in, q));
		EXPECT_EQ(QuaternionStorage(0, 0, 0, 1), q);
		CUtlBuffer in2 = TextIn("0 0 2 0");
		ASSERT_TRUE(Unserialize(in2, q));
		EXPECT_EQ(QuaternionStorage(0, 0, 1, 0), q);
	}
}

TEST(ValueEncoding, MatrixForms)
{
	VMatrix m;
	for (int i = 0; i < 16; ++i)
		m.Base()[i] = static_cast<float>(i) * 0.5f;
	const std::string text = WriteText(m);
	EXPECT_EQ("\n0 0.5 1 1.5\n2 2.5 3 3.5\n4 4.5 5 5.5\n6 6.5 7 7.5\n", text);
	CUtlBuffer in = TextIn(text.c_str());
	VMatrix back;
	ASSERT_TRUE(Unserialize(in, back));
	EXPECT_TRUE(back == m);

	// A matrix is the exception to the buffer's byte order: its 16 floats are copied as they lie
	// in memory, 64 bytes in all.
	CUtlBuffer bin;
	bin.ActivateByteSwapping(true);
	Serialize(bin, m);
	EXPECT_EQ(64, bin.TellPut());
	EXPECT_EQ(0, std::memcmp(bin.Base(), m.Base(), 64)); // never byte-swapped
}

// Binary round trip of one value of every type, in both byte orders.
TEST(ValueEncoding, BinaryRoundTripAllTypes)
{
	for (bool swap : {false, true})
	{
		CUtlBuffer buf;
		buf.ActivateByteSwapping(swap);
		unsigned char raw[3] = {1, 2, 3};
		Serialize(buf, true);
		Serialize(buf, -7);
		Serialize(buf, 2.5f);
		Serialize(buf, uint8(9));
		Serialize(buf, uint64(0x0102030405060708ull));
		Serialize(buf, DmeTime_t(-42));
		Serialize(buf, Color(1, 2, 3, 4));
		Serialize(buf, Vec2D<float>(1, 2));
		Serialize(buf, Vec4D<float>(1, 2, 3, 4));
		Serialize(buf, QAngle(10, 20, 30));
		Serialize(buf, CUtlBinaryBlock(raw, 3));
		Serialize(buf, "text");
		if (swap)
		{
			// int -7 lands big-endian.
			const unsigned char* p = static_cast<const unsigned char*>(buf.Base()) + 1;
			// The bool before it takes one byte, so the int starts at offset 1. -7 is 0xFFFFFFF9,
			// with its highest byte first here.
			EXPECT_EQ(0xFF, p[0]);
			EXPECT_EQ(0xF9, p[3]);
		}
		// The stream carries no type tags, so the reads below must follow the order of the writes,
		// and the reading buffer needs the same swap setting.
		CUtlBuffer in(buf.Base(), buf.TellPut(), CUtlBuffer::READ_ONLY);
		in.ActivateByteSwapping(swap);
		bool b = false;
		int i = 0;
		float f = 0;
		uint8 u8 = 0;
		uint64 u64 = 0;
		DmeTime_t t;
		Color c;
		Vec2D<float> v2;
		Vec4D<float> v4;
		QAngle a;
		CUtlBinaryBlock block;
		CUtlString s;
		EXPECT_TRUE(Unserialize(in, b) && b);
		EXPECT_TRUE(Unserialize(in, i) && i == -7);
		EXPECT_TRUE(Unserialize(in, f) && f == 2.5f);
		EXPECT_TRUE(Unserialize(in, u8) && u8 == 9);
		EXPECT_TRUE(Unserialize(in, u64) && u64 == 0x0102030405060708ull);
		EXPECT_TRUE(Unserialize(in, t) && t.GetTenthsOfMS() == -42);
		EXPECT_TRUE(Unserialize(in, c) && c == Color(1, 2, 3, 4));
		EXPECT_TRUE(Unserialize(in, v2) && v2 == Vec2D<float>(1, 2));
		EXPECT_TRUE(Unserialize(in, v4) && v4 == Vec4D<float>(1, 2, 3, 4));
		EXPECT_TRUE(Unserialize(in, a) && a == QAngle(10, 20, 30));
		EXPECT_TRUE(Unserialize(in, block) && block == CUtlBinaryBlock(raw, 3));
		EXPECT_TRUE(Unserialize(in, s));
		EXPECT_STREQ("text", s.Get());
	}
}

TEST(ValueEncoding, BinaryBlockLengthBeyondBufferFails)
{
	CUtlBuffer buf;
	// A length of 1000 with only four bytes behind it: the reader has to compare the length with
	// what is left.
	buf.PutInt(1000);
	buf.PutInt(1);
	CUtlBuffer in(buf.Base(), buf.TellPut(), CUtlBuffer::READ_ONLY);
	CUtlBinaryBlock block;
	EXPECT_FALSE(Unserialize(in, block));
}

TEST(ValueEncoding, ArrayTextWithAndWithoutSeparator)
{
	CUtlVector<int> values{1, 2, 3};
	CUtlBuffer a(0, 0, CUtlBuffer::TEXT_BUFFER);
	// The separator goes after each entry but the last. It stays set until changed, so it is
	// cleared before the second array is written.
	SetArrayValueSeparator(",");
	SerializeArray(a, values);
	SetArrayValueSeparator(nullptr);
	EXPECT_EQ("\n1,\n2,\n3\n", Text(a));
	CUtlBuffer b(0, 0, CUtlBuffer::TEXT_BUFFER);
	SerializeArray(b, values);
	EXPECT_EQ("\n1\n2\n3\n", Text(b));
}

namespace
{
// The binary array form written entry by entry: the count, then each value's own binary form.
template <typename T>
std::string EntryByEntry(const CUtlVector<T>& values, bool bigEndian)
{
	CUtlBuffer buf;
	buf.SetBigEndian(bigEndian);
	buf.PutInt(values.Count());
	for (int i = 0; i < values.Count(); ++i)
		Serialize(buf, values[i]);
	return std::string(static_cast<const char*>(buf.Base()), static_cast<size_t>(buf.TellPut()));
}

// Compares the array writer with EntryByEntry byte for byte, then the array reader with single
// reads of the same bytes, in both byte orders. An ASSERT leaves only this helper; the calling
// test goes on.
template <typename T>
void ExpectArrayFormsAgree(const CUtlVector<T>& values, const char* what)
{
	for (const bool bigEndian : {false, true})
	{
		CUtlBuffer buf;
		buf.SetBigEndian(bigEndian);
		ASSERT_TRUE(SerializeArray(buf, values)) << what;
		const std::string bytes(static_cast<const char*>(buf.Base()), static_cast<size_t>(buf.TellPut()));
		EXPECT_EQ(bytes, EntryByEntry(values, bigEndian)) << what << (bigEndian ? " big-endian" : "");
		CUtlBuffer in(buf.Base(), buf.TellPut(), CUtlBuffer::READ_ONLY);
		in.SetBigEndian(bigEndian);
		CUtlVector<T> back;
		ASSERT_TRUE(UnserializeArray(in, back)) << what;
		ASSERT_EQ(back.Count(), values.Count()) << what;
		// The array reader gives what reading the entries one by one gives (quaternions come back normalized).
		CUtlBuffer single(buf.Base(), buf.TellPut(), CUtlBuffer::READ_ONLY);
		single.SetBigEndian(bigEndian);
		// Reading the count also moves this buffer to the first entry, where the single reads must
		// start.
		EXPECT_EQ(single.GetInt(), values.Count());
		for (int i = 0; i < values.Count(); ++i)
		{
			T one{};
			ASSERT_TRUE(Unserialize(single, one)) << what << " " << i;
			// Bits are compared, not values, because 0.0 == -0.0 would hide a lost sign.
			EXPECT_EQ(std::memcmp(&back[i], &one, sizeof(T)), 0) << what << " " << i;
		}
	}
}
} // namespace

TEST(ValueEncoding, BinaryArraysWrittenInOneBlockMatchEntryByEntry)
{
	// Block copies of the packed number arrays must give exactly the bytes of the per-entry form, in both byte
	// orders, and read back as the per-entry reader reads them; -0.0 and an odd NaN pattern are written unchanged.
	float negZero = -0.0f;
	float oddBits;
	const uint32 pattern = 0x7F800123u;
	// The bits are copied in because no literal gives this NaN: all exponent bits set, a nonzero
	// fraction and its top bit clear.
	std::memcpy(&oddBits, &pattern, sizeof(oddBits));
	ExpectArrayFormsAgree(CUtlVector<int>{1, -2, 0x7FFFFFFF, -0x7FFFFFFF - 1}, "int");
	CUtlVector<float> floats{0.5f, negZero, 3.25e-20f};
	ExpectArrayFormsAgree(floats, "float");
	CUtlVector<float> odd{oddBits};
	CUtlBuffer oddBuf;
	SerializeArray(oddBuf, odd);
	// Only the written form is checked here: four bytes of count and four of the float.
	EXPECT_EQ(std::string(static_cast<const char*>(oddBuf.Base()), 8), EntryByEntry(odd, false));
	ExpectArrayFormsAgree(CUtlVector<Vec2D<float>>{Vec2D<float>(1, 2), Vec2D<float>(-3, 4)}, "vector2");
	ExpectArrayFormsAgree(CUtlVector<Vec3D<float>>{Vec3D<float>(1, 2, 3), Vec3D<float>(-4, 5, -6)}, "vector3");
	ExpectArrayFormsAgree(CUtlVector<Vec4D<float>>{Vec4D<float>(1, 2, 3, 4)}, "vector4");
	ExpectArrayFormsAgree(CUtlVector<QAngle>{QAngle(10, 20, 30), QAngle(-1, 0, 1)}, "qangle");
	// Its squared length is 1.875, so reading changes it. That is why the helper compares with a
	// single read and not with the values passed in.
	QuaternionStorage q;
	q.x = 0.25f;
	q.y = -0.5f;
	q.z = 0.75f;
	q.w = 1.0f;
	ExpectArrayFormsAgree(CUtlVector<QuaternionStorage>{q}, "quaternion");
	ExpectArrayFormsAgree(CUtlVector<float>{}, "empty");
}

TEST(ValueEncoding, FloatTextMatchesPrintfForm)
{
	// The text form is "%.10f" without trailing zeros and point; every float must come out exactly so.
	auto reference = [](float value, int size)
	{
		// The zeros are trimmed after the cut to size - 1 characters. With 64 bytes even the
		// largest float fits with all its decimals, so trimming stops at the point and takes no
		// digit of the whole part.
		std::vector<char> out(static_cast<size_t>(size));
		std::snprintf(out.data(), out.size(), "%.10f", static_cast<double>(value));
		std::string text(out.data());
		while (!text.empty() && text.back() == '0')
			text.pop_back();
		if (!text.empty() && text.back() == '.')
			text.pop_back();
		return text;
	};
	auto formatted = [](float value, int size)
	{
		// The buffer starts full of 'x', so the zero that ends the string must come from
		// FormatDmFloat.
		std::vector<char> out(static_cast<size_t>(size), 'x');
		FormatDmFloat(value, out.data(), size);
		return std::string(out.data());
	};
	auto fromBits = [](uint32 bits)
	{
		float f;
		std::memcpy(&f, &bits, sizeof(f));
		return f;
	};
	// Values near 5e-11, 1.5e-10 and 2.5e-10 lie about halfway between two tenth decimals, where
	// rounding is most delicate. fromBits(1) is the smallest positive denormal, and 0x80000001 is
	// its negative.
	const float table[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1e-11f, -1e-11f, 5e-11f, 0.00000000005f, 123.456789f,
		-98765.4321f, 3.4028235e38f, -3.4028235e38f, 1.17549435e-38f, fromBits(1), fromBits(0x80000001u),
		16777216.0f, 0.1f, 0.3333333f, 2.5e-10f, 1.5e-10f, std::numeric_limits<float>::infinity(),
		-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
	for (const float value : table)
	{
		EXPECT_EQ(formatted(value, 64), reference(value, 64)) << value;
		// Six bytes leave five characters: 123.456789f gives "123.4", and 1.0f is cut to "1.000"
		// and then trimmed to "1".
		EXPECT_EQ(formatted(value, 6), reference(value, 6)) << value; // too small: cut as printf cuts
	}
	// A spread over every exponent and sign.
	uint32 state = 0x9E3779B9u;
	for (int i = 0; i < 200000; ++i)
	{
		// A xorshift generator: from a nonzero start it never reaches zero, and it gives the same
		// sequence on every run. A failure prints the bits in hex, so the value can be rebuilt
		// with fromBits.
		state ^= state << 13;
		state ^= state >> 17;
		state ^= state << 5;
		const float value = fromBits(state);
		ASSERT_EQ(formatted(value, 64), reference(value, 64)) << std::hex << state;
	}
}

TEST(TimeHelpers, FramesAndFractions)
{
	const TickFrameRate_t rate{3, 1000};
	EXPECT_EQ(1, DmeTime_t(333).FrameIndex(rate, FRAME_ROUND_DOWN));
	EXPECT_EQ(333, DmeTime_t(0).NextFrameTime(rate).GetTenthsOfMS());
	EXPECT_FLOAT_EQ(0.5f, FractionOfTimeRange(DmeTime_t(5), DmeTime_t(0), DmeTime_t(10), false));
	EXPECT_FLOAT_EQ(1.0f, FractionOfTimeRange(DmeTime_t(15), DmeTime_t(0), DmeTime_t(10), true));
	// A range of no length gives 0 even for a time past it, so nothing is divided by zero.
	EXPECT_FLOAT_EQ(0.0f, FractionOfTimeRange(DmeTime_t(15), DmeTime_t(3), DmeTime_t(3), true));
	// A range wider than a tick count holds (from the least to the greatest time).
	const DmeTime_t least(std::numeric_limits<int32>::min());
	const DmeTime_t greatest(std::numeric_limits<int32>::max());
	// The width is 4,294,967,295 ticks, which overflows a 32-bit difference; zero lies in its
	// middle.
	EXPECT_FLOAT_EQ(0.5f, FractionOfTimeRange(DmeTime_t(0), least, greatest, false));
	EXPECT_FLOAT_EQ(1.0f, FractionOfTimeRange(greatest, least, greatest, true));
	EXPECT_FLOAT_EQ(0.0f, FractionOfTimeRange(least, DmeTime_t(0), greatest, true));
}

TEST_F(DataModelTest, ArrayUnserializationGuards)
{
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "e"));
	CDmArrayRef<int> arr(e, "v", true);
	CDmAttribute* pAttr = arr.GetAttribute();
	// The array needs content before each read, so that both emptying it and leaving it alone can
	// be seen.
	arr.AddToTail(42);

	// Empty text and a binary count of 0 give an empty array.
	CUtlBuffer empty = TextIn("");
	EXPECT_TRUE(pAttr->Unserialize(empty));
	EXPECT_EQ(0, arr.Count());
	arr.AddToTail(42);

	// A malformed third entry leaves the old content but the change marks stay.
	pAttr->AddFlag(FATTRIB_NOT_YET_CHANGED);
	CUtlBuffer bad = TextIn("1 2 x 4");
	EXPECT_FALSE(pAttr->Unserialize(bad));
	ASSERT_EQ(1, arr.Count());
	EXPECT_EQ(42, arr[0]);
	EXPECT_FALSE(pAttr->IsFlagSet(FATTRIB_NOT_YET_CHANGED));
	EXPECT_TRUE(e->IsChanged());

	// A binary count larger than the buffer can hold is refused before anything is reserved.
	CUtlBuffer huge;
	// In 32 bits, this count times four bytes wraps to -64, which a plain size comparison would
	// let through.
	huge.PutInt(0x7FFFFFF0);
	huge.PutInt(1);
	CUtlBuffer hugeIn(huge.Base(), huge.TellPut(), CUtlBuffer::READ_ONLY);
	EXPECT_FALSE(pAttr->Unserialize(hugeIn));
	CUtlBuffer negative;
	negative.PutInt(-1);
	CUtlBuffer negativeIn(negative.Base(), negative.TellPut(), CUtlBuffer::READ_ONLY);
	EXPECT_FALSE(pAttr->Unserialize(negativeIn));
	EXPECT_EQ(1, arr.Count());

	// Overwriting past the end fails; appending to a read-only array reads nothing.
	CUtlBuffer seven = TextIn("7");
	EXPECT_FALSE(pAttr->UnserializeElement(1, seven));
	// The same buffer serves both calls, so the refused one must have left the 7 unread.
	EXPECT_TRUE(pAttr->UnserializeElement(0, seven));
	EXPECT_EQ(7, arr[0]);
	pAttr->AddFlag(FATTRIB_READONLY);
	CUtlBuffer eight = TextIn("8");
	EXPECT_FALSE(pAttr->UnserializeElement(eight));
	EXPECT_EQ(0, eight.TellGet());
}

TEST_F(DataModelTest, SingleEntryReadsRaiseTheirNotificationBits)
{
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "e"));
	CDmArrayRef<CUtlSymbolLarge> names(e, "names", true);
	CDmArrayRef<DmElementHandle_t> children(e, "children", true);
	struct Case_t
	{
		CDmAttribute* m_pAttr;
		int m_nIndex;
		const char* m_pText;
		int m_nFlag;
	};
	// The order matters: the second case overwrites the entry that the first appended. An index
	// below zero selects the appending call. Appending a name reports a size change, overwriting
	// one a value change, and appending to the element array a topological change.
	const Case_t cases[] = {
		{names.GetAttribute(), -1, "hello", NOTIFY_CHANGE_ATTRIBUTE_ARRAY_SIZE},
		{names.GetAttribute(), 0, "world", NOTIFY_CHANGE_ATTRIBUTE_VALUE},
		{children.GetAttribute(), -1, "-1", NOTIFY_CHANGE_TOPOLOGICAL},
	};
	SetStringCharConversion(nullptr);
	for (const Case_t& c : cases)
	{
		// Each case has its own scope, so the flags come from that read alone; they are looked at
		// before the scope is popped.
		g_pDataModel->PushNotificationScope("read", 0, 0);
		CUtlBuffer in = TextIn(c.m_pText);
		const bool ok = c.m_nIndex < 0 ? c.m_pAttr->UnserializeElement(in) : c.m_pAttr->UnserializeElement(c.m_nIndex, in);
		EXPECT_TRUE(ok) << c.m_pText;
		EXPECT_EQ(c.m_nFlag, g_pDataModel->GetUndoManager().GetNotificationFlags() & NOTIFY_CHANGE_MASK) << c.m_pText;
		g_pDataModel->PopNotificationScope(true);
	}
	ASSERT_EQ(1, names.Count());
	EXPECT_STREQ("world", names[0].String());
}

// The frame of a time under every rounding, on both sides of zero, at 3 frames per 1000 ticks (30 per second).
TEST(TimeHelpers, FrameIndexUnderEveryRounding)
{
	const TickFrameRate_t rate{3, 1000};
	struct FrameCase_t
	{
		int32 m_nTicks;
		int64 m_Nearest, m_Down, m_Up, m_TowardZero, m_Other;
	};
	// A frame lasts 333.33 ticks. Nearest turns at half a frame: 166 is 0.498 and 167 is 0.501.
	// 333 ticks is 0.999 and still counts as frame 1 for down, since frame 1 rounds to that tick.
	// The tolerance also holds below zero: -334 is -1.002, yet down gives -1 and not -2.
	const FrameCase_t cases[] = {
		{0, 0, 0, 0, 0, 0},
		{166, 0, 0, 1, 0, 0},
		{167, 1, 0, 1, 0, 0},
		{332, 1, 0, 1, 0, 0},
		{333, 1, 1, 1, 1, 0}, // a tick short of the frame counts for down and toward zero
		{1000, 3, 3, 3, 3, 3},
		{-1, 0, -1, 0, 0, 0},
		{-333, -1, -1, 0, 0, 0},
		{-334, -1, -1, -1, -1, -1},
	};
	for (const FrameCase_t& c : cases)
	{
		const DmeTime_t t(c.m_nTicks);
		EXPECT_EQ(c.m_Nearest, t.FrameIndex(rate, FRAME_ROUND_NEAREST)) << c.m_nTicks;
		EXPECT_EQ(c.m_Down, t.FrameIndex(rate, FRAME_ROUND_DOWN)) << c.m_nTicks;
		EXPECT_EQ(c.m_Up, t.FrameIndex(rate, FRAME_ROUND_UP)) << c.m_nTicks;
		EXPECT_EQ(c.m_TowardZero, t.FrameIndex(rate, FRAME_ROUND_TOWARD_ZERO)) << c.m_nTicks;
		// The cast value behaves as plain truncation without the tolerance: 333 gives 0, -333
		// gives 0 and -334 gives -1.
		EXPECT_EQ(c.m_Other, t.FrameIndex(rate, static_cast<FrameRounding_t>(7))) << c.m_nTicks;
	}
	// The next frame's time, rounded to the nearest tick.
	const std::pair<int32, int32> next[] = {{0, 333}, {332, 333}, {333, 667}, {1000, 1333}, {-1, 0}, {-400, -333}};
	// 333 already counts as frame 1, so its next frame is the second, at 666.67, rounded to 667.
	// -400 lies in frame -2, so the next is frame -1 at -333.
	for (const auto& [ticks, expected] : next)
		EXPECT_EQ(expected, DmeTime_t(ticks).NextFrameTime(rate).GetTenthsOfMS()) << ticks;
}

TEST(TimeHelpers, SecondsScalingAndRanges)
{
	EXPECT_EQ(12346, DmeTime_t::FromSeconds(1.23456f).GetTenthsOfMS());
	EXPECT_EQ(12346, DmeTime_t::FromSeconds(1.23456).GetTenthsOfMS());
	EXPECT_EQ(-25000, DmeTime_t::FromSeconds(-2.5f).GetTenthsOfMS());
	DmeTime_t t(1000);
	// The operators change t and return it, so the division starts from 1500.
	EXPECT_EQ(1500, (t *= 1.5f).GetTenthsOfMS());
	EXPECT_EQ(500, (t /= 3.0f).GetTenthsOfMS());
	// The range includes its start and excludes its end.
	EXPECT_TRUE(DmeTime_t(5).IsInRange(DmeTime_t(5), DmeTime_t(6)));
	EXPECT_FALSE(DmeTime_t(6).IsInRange(DmeTime_t(5), DmeTime_t(6)));
	EXPECT_FLOAT_EQ(-0.5f, FractionOfTimeRange(DmeTime_t(-5), DmeTime_t(0), DmeTime_t(10), false));
	EXPECT_FLOAT_EQ(0.0f, FractionOfTimeRange(DmeTime_t(-5), DmeTime_t(0), DmeTime_t(10), true));
}
