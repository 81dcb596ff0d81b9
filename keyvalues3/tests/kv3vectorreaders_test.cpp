/*
 * Checks the readers that turn a value into a fixed set of floats, and the reading and writing of
 * 32-bit numbers in a CUtlBuffer. The vector readers accept typed arrays, generic arrays and
 * blank-separated text, and fall back to the caller's default when the count is wrong. Transforms
 * come in a form of eight numbers and a shorter one of seven. The buffer tests rely on call order,
 * because each successful read moves the get position on.
 */
#include <gtest/gtest.h>
#include <keyvalues3/bufferuint32.h>
#include <keyvalues3/kv3vectorreaders.h>
#include <plinth0/utlbuffer.h>

namespace
{
struct V2_t
{
	float x, y;
};
struct V3_t
{
	float x, y, z;
};
struct V4_t
{
	float x, y, z, w;
};
// Eight floats in the same order as the full text form: position, scale, then quaternion.
struct Transform_t
{
	float m_Position[3];
	float m_flScale;
	float m_Orientation[4];
};
} // namespace

TEST(KV3VectorReaders, ReadExactlyNFloatsOrTheDefault)
{
	const V3_t def{-1, -2, -3};
	KeyValues3 typed;
	const float xyz[3] = {1, 2, 3};
	typed.SetFloatArray(3, xyz);
	// The result has the type of the default passed in, so the caller's own struct can be used.
	V3_t v = KV3GetVector(typed, def);
	EXPECT_EQ(v.x, 1.0f);
	EXPECT_EQ(v.z, 3.0f);

	KeyValues3 text(KV3_TYPE_STRING);
	text.SetString("4 5.5");
	const V2_t v2 = KV3GetVector2D(text, V2_t{9, 9});
	EXPECT_EQ(v2.x, 4.0f);
	EXPECT_EQ(v2.y, 5.5f);
	// Wrong count: the default, untouched by the partial read.
	v = KV3GetVector(text, def);
	EXPECT_EQ(v.x, -1.0f);
	EXPECT_EQ(v.y, -2.0f);

	KeyValues3 generic;
	generic.SetToEmptyArray();
	// The elements are integers, and the reader converts each one to float.
	for (int i = 0; i < 4; ++i)
		generic.ArrayAddToTail()->SetInt(i + 1);
	const V4_t v4 = KV3GetVector4D(generic, V4_t{});
	EXPECT_EQ(v4.w, 4.0f);

	KeyValues3 table;
	table.SetToEmptyTable();
	table.SetMemberString("origin", "7 8 9");
	v = KV3GetMemberVector(table, KV3MemberName_t("origin"), def);
	EXPECT_EQ(v.y, 8.0f);
	v = KV3GetMemberVector(table, KV3MemberName_t("missing"), def);
	EXPECT_EQ(v.y, -2.0f);
	v = KV3GetMemberVector(typed, KV3MemberName_t("origin"), def); // not a table
	EXPECT_EQ(v.x, -1.0f);
	// "origin" holds three numbers. Neither two nor four matches, so extra numbers are not cut off
	// and missing ones are not filled with zeros.
	EXPECT_EQ(KV3GetMemberVector2D(table, KV3MemberName_t("origin"), V2_t{3, 3}).x, 3.0f);
	EXPECT_EQ(KV3GetMemberVector4D(table, KV3MemberName_t("origin"), V4_t{5, 5, 5, 5}).w, 5.0f);
}

TEST(KV3VectorReaders, TransformForms)
{
	struct Case_t
	{
		const char* m_pText;
		bool m_bOk;
		Transform_t m_Expected;
	} cases[] = {
	    // Full form with a scale of 0 read as 1.
	    {"1 2 3 0 0 0 0 1", true, {{1, 2, 3}, 1, {0, 0, 0, 1}}},
	    {"1 2 3 2.5 0 0 1 0", true, {{1, 2, 3}, 2.5f, {0, 0, 1, 0}}},
	    {"1 2 3 4 5 6", false, {}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pText);
		KeyValues3 value(KV3_TYPE_STRING);
		value.SetString(c.m_pText);
		// The nines show whether a refused text wrote anything: on failure the target must keep
		// all of them.
		Transform_t t{{9, 9, 9}, 9, {9, 9, 9, 9}};
		EXPECT_EQ(KV3GetTransform(value, &t), c.m_bOk);
		const Transform_t& e = c.m_bOk ? c.m_Expected : Transform_t{{9, 9, 9}, 9, {9, 9, 9, 9}};
		for (int i = 0; i < 3; ++i)
			EXPECT_EQ(t.m_Position[i], e.m_Position[i]);
		EXPECT_EQ(t.m_flScale, e.m_flScale);
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(t.m_Orientation[i], e.m_Orientation[i]);
	}

	// An array of exactly 7 elements is the compact form: position, quaternion, scale 1.
	KeyValues3 compact;
	const float seven[7] = {1, 2, 3, 0.5f, 0.5f, 0.5f, 0.5f};
	compact.SetFloatArray(7, seven);
	Transform_t t{};
	ASSERT_TRUE(KV3GetTransform(compact, &t));
	EXPECT_EQ(t.m_Position[2], 3.0f);
	EXPECT_EQ(t.m_flScale, 1.0f);
	EXPECT_EQ(t.m_Orientation[0], 0.5f);
	EXPECT_EQ(t.m_Orientation[3], 0.5f);
	float raw[KV3_TRANSFORM_FLOATS] = {};
	ASSERT_TRUE(KV3GetTransformCompact(compact, raw));
	// The scale of 1 is put in at index 3, so the quaternion starts at index 4 and not at 3 as in
	// the seven-number source.
	EXPECT_EQ(raw[3], 1.0f);
	EXPECT_EQ(raw[4], 0.5f);
}

TEST(BufferUInt32, BinaryRoundTripAndSwap)
{
	CUtlBuffer buffer;
	WriteBufferUInt32(buffer, 0x11223344u);
	ASSERT_EQ(buffer.TellMaxPut(), 4);
	// Little-endian is the default order, so the lowest byte comes first. After the switch the
	// second number starts with its highest byte, 0x11, at offset 4.
	EXPECT_EQ(static_cast<const uint8*>(buffer.Base())[0], 0x44);
	buffer.SetBigEndian(true);
	WriteBufferUInt32(buffer, 0x11223344u);
	EXPECT_EQ(static_cast<const uint8*>(buffer.Base())[4], 0x11);
	// The byte order also applies to reads, so the flag must be set back to match how each number
	// was written.
	buffer.SetBigEndian(false);
	EXPECT_EQ(ReadBufferUInt32(buffer), 0x11223344u);
	buffer.SetBigEndian(true);
	EXPECT_EQ(ReadBufferUInt32(buffer), 0x11223344u);
	// Past the end.
	EXPECT_EQ(ReadBufferUInt32(buffer), 0u);
}

TEST(BufferUInt32, TextReadsTheNumberAndAdvancesPastIt)
{
	CUtlBuffer buffer(0, 0, CUtlBuffer::TEXT_BUFFER);
	// A text buffer gets decimal digits, ten of them for this value, which is why the get position
	// is 10 after the first read.
	WriteBufferUInt32(buffer, 4294967295u);
	buffer.PutString(" 17 0x1F tail");
	EXPECT_EQ(ReadBufferUInt32(buffer), 4294967295u);
	EXPECT_EQ(buffer.TellGet(), 10);
	EXPECT_EQ(ReadBufferUInt32(buffer), 17u);
	// The 0x prefix is understood as hexadecimal: 0x1F is 31.
	EXPECT_EQ(ReadBufferUInt32(buffer), 31u);
	const int before = buffer.TellGet();
	EXPECT_EQ(ReadBufferUInt32(buffer), 0u); // " tail" holds no number
	// A failed read leaves the position alone, so the caller can still read the text some other
	// way.
	EXPECT_EQ(buffer.TellGet(), before);
}
