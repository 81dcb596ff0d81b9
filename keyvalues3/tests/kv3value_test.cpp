// Values: layout, storage kinds, type names, typed access, casts and conversion.
#include <keyvalues3/kv3array.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3table.h>

#include "kv3logcapture.h"

#include <plinth0/errorlistener.h>
#include <plinth0/utlstring.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Collects parse and cast reports.
class CollectingListener : public IErrorListener
{
public:
	// A null message is kept as an empty string, because building a std::string from a null
	// pointer is undefined. Each report therefore still adds one entry, and the tests can count
	// reports by the vector's size.
	void ReportError(const ParseErrorRecord_t& record) override { m_Messages.push_back(record.m_pMessage ? record.m_pMessage : ""); }
	std::vector<std::string> m_Messages;
};
} // namespace

TEST(KV3Value, LayoutAndHeaderBits)
{
	EXPECT_EQ(sizeof(KeyValues3), 16u);
	// The three parts add up to 0x1 + 0x10 + 0x5C00, so the whole header is 0x5C11. Comparing the
	// full word also proves that no other bit is set in a fresh value.
	KeyValues3 v(KV3_TYPE_UINT);
	// standalone bit 0, type byte 0x04 at bits 2-9, subtype 23 at bits 10-17
	EXPECT_EQ(v.GetRawHeader(), 1ull | (0x04ull << 2) | (23ull << 10));
	KeyValues3 b(KV3_TYPE_BOOL);
	EXPECT_EQ(b.GetSubType(), KV3_SUBTYPE_BOOL8);
	KeyValues3 s(KV3_TYPE_STRING);
	// The low four bits of the type byte give the basic type (6 for strings, 8 for arrays) and the
	// high four bits how it is stored. A fresh string already holds an empty text, so the default
	// "x" is not used.
	EXPECT_EQ(s.GetTypeByte(), 0x16);
	EXPECT_STREQ(s.GetString("x"), "");
}

TEST(KV3Value, TypeNameTables)
{
	// 9 is the highest basic type with a name and 38 the highest subtype. One past either gives
	// the placeholder text instead of reading past a table's end.
	EXPECT_STREQ(KV3BasicTypeToString(9), "table");
	EXPECT_STREQ(KV3BasicTypeToString(10), "<unknown>");
	EXPECT_STREQ(KV3SubTypeToString(38), "ehandle");
	EXPECT_STREQ(KV3SubTypeToString(39), "<unknown>");
	EXPECT_EQ(KV3SubTypeFromString("Vector"), KV3_SUBTYPE_VECTOR);
	EXPECT_EQ(KV3SubTypeFromString("RESOURCE_NAME"), KV3_SUBTYPE_RESOURCE_NAME);
	EXPECT_EQ(KV3SubTypeFromString(""), KV3_SUBTYPE_INVALID);
	// The whole name has to match. A known name with an extra letter is not accepted as a prefix
	// match.
	EXPECT_EQ(KV3SubTypeFromString("vectors"), KV3_SUBTYPE_INVALID);
}

TEST(KV3Value, StringStorageKinds)
{
	KeyValues3 v;
	// Seven characters and their terminator take eight bytes, which still fit inside the 16-byte
	// value beside its header. The eighth character below makes it nine bytes, so the text moves
	// to an owned copy and the type byte drops to 0x06.
	v.SetString("1234567");
	EXPECT_EQ(v.GetTypeByte(), 0x16);
	v.SetString("12345678");
	EXPECT_EQ(v.GetTypeByte(), 0x06);
	EXPECT_STREQ(v.GetString(), "12345678");
	// replacing an owned copy with a longer one, and with part of itself
	v.SetString("a much longer text than before");
	// The argument points into the buffer that this call replaces, two bytes in, past "a ". The
	// setter has to copy the text before it frees the old buffer, or it would read freed memory.
	v.SetString(v.GetString() + 2);
	EXPECT_STREQ(v.GetString(), "much longer text than before");
	// The external setter stores the pointer and makes no copy, so the text must outlive the
	// value. Static storage guarantees that here.
	static const char borrowed[] = "borrowed text stays";
	v.SetStringExternal(borrowed);
	EXPECT_EQ(v.GetTypeByte(), 0x26);
	// This compares addresses, not characters: the value must hand back the very same pointer.
	EXPECT_EQ(v.GetString(), borrowed);
	v.SetString(nullptr);
	EXPECT_STREQ(v.GetString(), "");
}

TEST(KV3Value, SymbolStringInContextAndStandalone)
{
	CKeyValues3Context context;
	KeyValues3* root = context.Root();
	// The length, 18, leaves out the terminator. The root belongs to the context, which gives the
	// value a place to look its symbol up again when the text is read.
	root->SetStringSymbol("interned long text", 18);
	EXPECT_EQ(root->GetTypeByte(), 0xA6);
	EXPECT_STREQ(root->GetString(), "interned long text");
	KeyValues3 standalone;
	// This sets the symbol storage kind without giving any text. The value is still a string, so
	// the read gives an empty text and not "dflt".
	standalone.PrepareForType(KV3_TB_STRING_SYMBOL, KV3_SUBTYPE_STRING);
	EXPECT_STREQ(standalone.GetString("dflt"), ""); // no context: the empty text
}

TEST(KV3Value, PlainGetters)
{
	KeyValues3 v;
	v.SetDouble(0.5);
	// The getter and the cast disagree on a fraction: 0.5 is false for GetBool but true for
	// CastToBool, which asks whether the value differs from zero. Swapping one for the other
	// changes results.
	EXPECT_FALSE(v.GetBool());
	EXPECT_TRUE(v.CastToBool());
	v.SetDouble(-2.75);
	// Truncation goes toward zero, so -2.75 gives -2 and not -3.
	EXPECT_EQ(v.GetInt(), -2);
	v.SetUInt64(0xFFFFFFFFFFFFFFFFull);
	// The 64 bits are reread as signed, not clamped: all ones is -1. The 32-bit read keeps the low
	// half, which is again all ones.
	EXPECT_EQ(v.GetInt(), -1);
	EXPECT_EQ(v.GetUInt32(), 0xFFFFFFFFu);
	v.SetPointer(&v);
	// The stored address is not null, yet each plain read of a pointer as a number or bool gives
	// zero or false. An address does not leak into arithmetic.
	EXPECT_EQ(v.GetInt(), 0);
	EXPECT_FALSE(v.GetBool());
	EXPECT_EQ(v.GetDouble(), 0.0);
	v.SetString("42");
	EXPECT_EQ(v.GetInt32(), 42);
	EXPECT_EQ(v.GetDouble(), 42.0);
	KeyValues3 table(KV3_TYPE_TABLE);
	// A table has no number and no text. The numeric read gives 0, while the string read hands
	// back the caller's default.
	EXPECT_EQ(table.GetInt(), 0);
	EXPECT_STREQ(table.GetString("dflt"), "dflt");
}

TEST(KV3Value, IntegerReadsOfDoubles)
{
	constexpr int32 kIntMin = INT32_MIN;
	// One double with the answer expected from each of the four integer reads.
	struct Case_t
	{
		double m_flValue;
		int32 m_nInt32;
		int64 m_nInt64;
		uint32 m_nUInt32;
		uint64 m_nUInt64;
	};
	// The fraction is dropped before the range is judged, so 2147483647.9 still fits an int32.
	// Negative values wrap in the unsigned reads: -3.9 becomes -3, then 2^32 - 3 = 0xFFFFFFFD. For
	// -3e9 the low 32 bits are 4294967296 - 3000000000 = 1294967296.
	const Case_t cases[] = {
		{3.9, 3, 3, 3u, 3u},
		{-3.9, -3, -3, 0xFFFFFFFDu, 0xFFFFFFFFFFFFFFFDull},
		{2147483647.9, INT32_MAX, INT32_MAX, 0x7FFFFFFFu, 0x7FFFFFFFull},
		{-2147483648.9, kIntMin, kIntMin, 0x80000000u, 0xFFFFFFFF80000000ull},
		// Outside the int32 range the 32-bit signed read answers INT32_MIN; the unsigned one keeps the low bits
		// of the 64-bit truncation.
		{2147483648.0, kIntMin, 2147483648ll, 0x80000000u, 0x80000000ull},
		{3e9, kIntMin, 3000000000ll, 3000000000u, 3000000000ull},
		{-3e9, kIntMin, -3000000000ll, 1294967296u, uint64(-3000000000ll)},
	};
	for (const Case_t& c : cases)
	{
		KeyValues3 v;
		v.SetDouble(c.m_flValue);
		EXPECT_EQ(v.GetInt32(), c.m_nInt32) << c.m_flValue;
		EXPECT_EQ(v.GetInt(), c.m_nInt64) << c.m_flValue;
		EXPECT_EQ(v.GetUInt32(), c.m_nUInt32) << c.m_flValue;
		EXPECT_EQ(v.GetUInt64(), c.m_nUInt64) << c.m_flValue;
	}
	// The sign does not matter out here: 1e19 and positive infinity answer INT32_MIN as well, not
	// INT32_MAX. NaN, which has no order, gets the same answer.
	const double beyond[] = {1e19, -1e19, std::nan(""), HUGE_VAL, -HUGE_VAL};
	for (double d : beyond)
	{
		KeyValues3 v;
		v.SetDouble(d);
		EXPECT_EQ(v.GetInt32(), kIntMin) << d;
	}
	// The unsigned 64-bit read keeps the top bit of values from 2^63 on.
	KeyValues3 huge;
	// 1e19 lies between 2^63 and 2^64, so it fits a uint64 but not an int64. A double holds it
	// exactly, which is why the test can ask for equality.
	huge.SetDouble(1e19);
	EXPECT_EQ(huge.GetUInt64(), 10000000000000000000ull);

	// The reads that go through the 32-bit one follow it: members, and elements of number lists.
	KeyValues3 table(KV3_TYPE_TABLE);
	table.SetMemberDouble("big", 1e10);
	// The member exists, so the default 7 plays no part, even though its value does not fit.
	EXPECT_EQ(table.GetMemberInt("big", 7), kIntMin);
	const float32 floats[] = {5e9f, -1.5f};
	KeyValues3 list;
	list.SetFloatArray(2, floats);
	int32 ints[2] = {};
	// True here means that the count matched. It says nothing about loss: 5e9 is out of range and
	// -1.5 loses its fraction, yet the read succeeds.
	EXPECT_TRUE(list.GetIntArray(2, ints));
	EXPECT_EQ(ints[0], kIntMin);
	EXPECT_EQ(ints[1], -1);
}

TEST(KV3Value, Int32ReadsOfOtherTypes)
{
	KeyValues3 v;
	// Integers too wide for 32 bits keep their low half, unlike doubles, which go to INT32_MIN.
	// 2^32 + 5 leaves 5, and -2^32 - 2 leaves -2.
	v.SetUInt64((uint64(1) << 32) + 5);
	EXPECT_EQ(v.GetInt32(), 5);
	v.SetInt64(-(int64(1) << 32) - 2);
	EXPECT_EQ(v.GetInt32(), -2);
	v.SetPointer(&v);
	EXPECT_EQ(v.GetInt32(), 0);
	v.SetBool(true);
	EXPECT_EQ(v.GetInt32(), 1);
	v.SetString("12");
	EXPECT_EQ(v.GetInt32(), 12);
	v.SetString("abc");
	// Text that holds no number reads as 0 without failing, so a caller can't tell it from the
	// text "0".
	EXPECT_EQ(v.GetInt32(), 0);
	KeyValues3 table(KV3_TYPE_TABLE);
	EXPECT_EQ(table.GetInt32(), 0);
}

TEST(KV3Value, CheckedCasts)
{
	CollectingListener listener;
	KeyValues3 v;
	// Starts true, so the first EXPECT_FALSE proves that the cast itself wrote the flag.
	bool ok = true;

	v.SetDouble(1.5);
	// A lossy cast still returns the truncated number and not the default -1. The loss shows in
	// the flag and in the report.
	EXPECT_EQ(v.CastToInt64(&ok, -1, &listener), 1);
	EXPECT_FALSE(ok);
	// The size is asserted, not just expected, because the next line indexes the vector and an
	// empty one would be undefined behaviour.
	ASSERT_EQ(listener.m_Messages.size(), 1u);
	EXPECT_EQ(listener.m_Messages[0], "Cast of 1.5 loses value information (returning 1)\n");

	listener.m_Messages.clear();
	// This is 2^53 + 1, the first positive integer a double can't hold. The next value tried,
	// 2^53, is exact and must cast without loss.
	v.SetInt64(9007199254740993ll);
	v.CastToFloat64(&ok, -1, &listener);
	EXPECT_FALSE(ok);
	EXPECT_EQ(listener.m_Messages.size(), 1u);
	v.SetInt64(9007199254740992ll);
	v.CastToFloat64(&ok, -1, &listener);
	EXPECT_TRUE(ok);
	// Still one message: the listener was not cleared in between, so the exact cast added none.
	EXPECT_EQ(listener.m_Messages.size(), 1u);

	listener.m_Messages.clear();
	v.SetPointer(&v);
	// The refused cast gives 0, not the default passed in. The cast from a table below does the
	// same, so the flag is what tells a refusal from a real zero.
	EXPECT_EQ(v.CastToUInt64(&ok, -1, &listener), 0u);
	EXPECT_FALSE(ok);
	ASSERT_EQ(listener.m_Messages.size(), 1u);
	EXPECT_EQ(listener.m_Messages[0], "Pointers cannot be used as numeric values");

	listener.m_Messages.clear();
	KeyValues3 table(KV3_TYPE_TABLE);
	EXPECT_EQ(table.CastToInt64(&ok, -1, &listener), 0);
	EXPECT_FALSE(ok);
	ASSERT_EQ(listener.m_Messages.size(), 1u);
	EXPECT_EQ(listener.m_Messages[0], "Unsupported KV3 basic type 'table' (9)!");

	// out-of-range doubles saturate instead of converting with undefined behaviour
	listener.m_Messages.clear();
	v.SetDouble(1e300);
	EXPECT_EQ(v.CastToInt64(&ok, -1, &listener), INT64_MAX);
	EXPECT_FALSE(ok);
	v.SetDouble(std::nan(""));
	// NaN is not equal to zero, so it casts to true, and this counts as a clean cast with the flag
	// set.
	EXPECT_TRUE(v.CastToBool(&ok, -1, &listener));
	EXPECT_TRUE(ok);
}

TEST(KV3Value, TypedArraysAndColors)
{
	KeyValues3 v;
	// An alpha of 255 is not stored, which leaves three elements. Reading puts 255 back, and does
	// not take the 9 from the default colour. Any code that counts elements has to accept three or
	// four for a colour.
	v.SetColor(Color(1, 2, 3, 255));
	EXPECT_EQ(v.GetTypeByte(), 0x88);
	EXPECT_EQ(v.GetArrayElementCount(), 3);
	EXPECT_EQ(v.GetSubType(), KV3_SUBTYPE_COLOR32);
	Color c = v.GetColor(Color(9, 9, 9, 9));
	EXPECT_EQ(c.GetRawColor(), Color(1, 2, 3, 255).GetRawColor());
	v.SetColor(Color(1, 2, 3, 4));
	EXPECT_EQ(v.GetArrayElementCount(), 4);
	EXPECT_EQ(v.GetColor().a(), 4);

	std::vector<float> floats(32);
	for (int i = 0; i < 32; ++i)
		floats[size_t(i)] = float(i) + 0.5f;
	// 31 floats are the most that stay in the typed form here. One more switches to the generic
	// form 0x08, where each element is a full value of its own that still remembers its float32
	// subtype.
	v.SetFloatArray(31, floats.data());
	EXPECT_EQ(v.GetTypeByte(), 0x48);
	EXPECT_EQ(v.GetArrayElementCount(), 31);
	v.SetFloatArray(32, floats.data());
	EXPECT_EQ(v.GetTypeByte(), 0x08);
	EXPECT_EQ(v.GetArrayElementCount(), 32);
	EXPECT_EQ(v.GetArrayElement(31)->GetSubType(), KV3_SUBTYPE_FLOAT32);
	EXPECT_EQ(v.GetArrayElement(31)->GetDouble(), 31.5);

	// adding to a typed array expands it first
	v.SetFloatArray(3, floats.data());
	// Elements of a typed array are bare numbers and can't be null, while a new tail element
	// starts as null. That forces the generic form, and the old elements must keep their numbers
	// and subtype through it.
	KeyValues3* tail = v.ArrayAddToTail();
	EXPECT_TRUE(tail->IsNull());
	EXPECT_EQ(v.GetTypeByte(), 0x08);
	ASSERT_EQ(v.GetArrayElementCount(), 4);
	EXPECT_EQ(v.GetArrayElement(2)->GetSubType(), KV3_SUBTYPE_FLOAT32);
	EXPECT_EQ(v.GetArrayElement(2)->GetDouble(), 2.5);

	const int16 shorts[2] = {-1, 2};
	// Two 16-bit integers take four bytes, so they fit inside the value itself.
	v.SetTypedArrayOf(KV3_SUBTYPE_INT16, 2, shorts, KV3_SUBTYPE_ARRAY);
	EXPECT_EQ(v.GetTypeByte(), 0x98);
	// Filled with 7 so that the zero written for the missing third element can be seen. The read
	// returns false because two elements are not three, but it still delivers those two.
	int32 ints[3] = {7, 7, 7};
	EXPECT_FALSE(v.GetIntArray(3, ints));
	EXPECT_EQ(ints[0], -1);
	EXPECT_EQ(ints[1], 2);
	EXPECT_EQ(ints[2], 0);
}

// A typed-array setter handed elements of the value's own buffer (keeping a part of the array) reads them before the
// buffer goes, as the string setter does with a part of its own text.
TEST(KV3Value, TypedArraySettersTakeElementsFromTheirOwnBuffer)
{
	const float32 floats[6] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f};
	KeyValues3 v;
	v.SetFloatArray(6, floats, KV3_SUBTYPE_VECTOR);
	// The source is the third float of the buffer being replaced, so 2.5, 3.5 and 4.5 must
	// survive. Freeing or overwriting the buffer first would lose them.
	v.SetFloatArray(3, static_cast<const float32*>(v.GetTypedArrayData()) + 2, KV3_SUBTYPE_VECTOR);
	ASSERT_EQ(v.GetTypeByte(), 0x48);
	float32 out[3] = {};
	EXPECT_TRUE(v.GetFloatArray(3, out));
	EXPECT_EQ(out[0], 2.5f);
	EXPECT_EQ(out[1], 3.5f);
	EXPECT_EQ(out[2], 4.5f);

	const int32 ints[5] = {10, -20, 30, -40, 50};
	v.SetIntArray(5, ints);
	v.SetIntArray(4, static_cast<const int32*>(v.GetTypedArrayData()) + 1);
	int32 back[4] = {};
	EXPECT_TRUE(v.GetIntArray(4, back));
	EXPECT_EQ(back[0], -20);
	EXPECT_EQ(back[3], 50);

	// from a buffer into the compact form held in the value itself
	const int16 shorts[6] = {1, -2, 3, -4, 5, -6};
	// Six shorts need 12 bytes and go to a separate buffer (0x68). The last three need six bytes
	// and move into the value (0x98), so the elements must be read before the value's own bytes
	// are overwritten.
	v.SetTypedArrayOf(KV3_SUBTYPE_INT16, 6, shorts, KV3_SUBTYPE_ARRAY);
	ASSERT_EQ(v.GetTypeByte(), 0x68);
	v.SetTypedArrayOf(KV3_SUBTYPE_INT16, 3, static_cast<const int16*>(v.GetTypedArrayData()) + 3, KV3_SUBTYPE_ARRAY);
	ASSERT_EQ(v.GetTypeByte(), 0x98);
	EXPECT_TRUE(v.GetIntArray(3, back));
	EXPECT_EQ(back[0], -4);
	EXPECT_EQ(back[2], -6);
}

TEST(KV3Value, ParsingSetters)
{
	// One value is reused for all the cases, so each call must also replace the type and subtype
	// left by the one before.
	KeyValues3 v;
	struct Case
	{
		const char* text;
		KV3BasicType_t type;
		KV3SubType_t subType;
	} cases[] = {
		{"18446744073709551615", KV3_TYPE_UINT, KV3_SUBTYPE_UINT64},
		{"-1", KV3_TYPE_INT, KV3_SUBTYPE_INT64},
		{"", KV3_TYPE_INT, KV3_SUBTYPE_INT32},
		{"+", KV3_TYPE_INT, KV3_SUBTYPE_INT32},
		{"12", KV3_TYPE_INT, KV3_SUBTYPE_INT64},
	};
	for (const Case& c : cases)
	{
		EXPECT_TRUE(v.SetIntFromString(c.text, 2)) << c.text;
		EXPECT_EQ(v.GetType(), c.type) << c.text;
		EXPECT_EQ(v.GetSubType(), c.subType) << c.text;
	}

	// False reports the missing piece, but the array still gets its full three elements. Parsed
	// pieces are float64 and the filler is a float32 zero, so subtypes can differ within one list.
	EXPECT_FALSE(v.SetFloatArrayFromString(3, "1 2", 2));
	ASSERT_EQ(v.GetArrayElementCount(), 3);
	EXPECT_EQ(v.GetArrayElement(0)->GetDouble(), 1.0);
	EXPECT_EQ(v.GetArrayElement(0)->GetSubType(), KV3_SUBTYPE_FLOAT64);
	EXPECT_EQ(v.GetArrayElement(1)->GetSubType(), KV3_SUBTYPE_FLOAT64);
	EXPECT_EQ(v.GetArrayElement(2)->GetDouble(), 0.0);
	EXPECT_EQ(v.GetArrayElement(2)->GetSubType(), KV3_SUBTYPE_FLOAT32);

	// The value's current type decides how the text is parsed. "42" stays unsigned here, whereas a
	// text without a sign went to a signed int in SetIntFromString above.
	v.SetUInt64(1);
	EXPECT_TRUE(v.SetFromString("42"));
	EXPECT_EQ(v.GetType(), KV3_TYPE_UINT);
	EXPECT_EQ(v.GetSubType(), KV3_SUBTYPE_UINT64);
	EXPECT_EQ(v.GetUInt64(), 42u);

	v.SetInt64(7);
	// Converting a number to a string does not print it: the 7 is gone and the text is empty. The
	// unspecified subtype is replaced by the type's usual one.
	v.ConvertToType(KV3_TYPE_STRING, KV3_SUBTYPE_UNSPECIFIED);
	EXPECT_EQ(v.GetType(), KV3_TYPE_STRING);
	EXPECT_EQ(v.GetSubType(), KV3_SUBTYPE_STRING);
	EXPECT_STREQ(v.GetString("x"), "");
}

// A string value turned in place into the numbers its own text lists: the text is read before the string goes.
TEST(KV3Value, NumberListsFromTheValuesOwnText)
{
	KeyValues3 v;
	v.SetString("1.5 -2.25 3.125");
	// The pointer refers to text owned by the value that is about to become an array, so parsing
	// must finish before that storage is released.
	EXPECT_TRUE(v.SetFloatArrayFromString(3, v.GetString()));
	ASSERT_EQ(v.GetArrayElementCount(), 3);
	EXPECT_EQ(v.GetArrayElement(0)->GetDouble(), 1.5);
	EXPECT_EQ(v.GetArrayElement(1)->GetDouble(), -2.25);
	EXPECT_EQ(v.GetArrayElement(2)->GetDouble(), 3.125);

	v.SetString("255 128 64 32");
	EXPECT_TRUE(v.SetIntArrayFromString(4, v.GetString()));
	ASSERT_EQ(v.GetArrayElementCount(), 4);
	EXPECT_EQ(v.GetArrayElement(0)->GetInt(), 255);
	EXPECT_EQ(v.GetArrayElement(3)->GetInt(), 32);
}

TEST(KV3Value, NumberListsFromBlankSeparatedText)
{
	// Reading: the text is cut at blanks; empty text holds no number at all.
	struct ReadCase
	{
		const char* text;
		// The number of elements asked for. Entries of the expected list from this index on are
		// not compared.
		int n;
		bool exact;
		float expected[3];
	} reads[] = {
		{"", 0, true, {}},
		{"", 1, false, {0, 0, 0}},
		{"", 3, false, {0, 0, 0}},
		{"1 2 3", 3, true, {1, 2, 3}},
		{"1 2", 3, false, {1, 2, 0}},
		{"1 2 3 4", 3, false, {1, 2, 3}},
		{"-2", 1, true, {-2}},
	};
	for (const ReadCase& c : reads)
	{
		CKV3LogCapture log;
		KeyValues3 v;
		v.SetString(c.text);
		// The nines are markers: within n, missing numbers must be overwritten with 0, and beyond
		// n nothing may be written.
		float floats[3] = {9, 9, 9};
		int32 ints[3] = {9, 9, 9};
		// The result is true just when the text holds exactly n numbers. Too many also counts as a
		// mismatch, though the first n are still delivered.
		EXPECT_EQ(v.GetFloatArray(c.n, floats), c.exact) << '"' << c.text << "\" n=" << c.n;
		EXPECT_EQ(v.GetIntArray(c.n, ints), c.exact) << '"' << c.text << "\" n=" << c.n;
		for (int i = 0; i < c.n; ++i)
		{
			EXPECT_EQ(floats[i], c.expected[i]) << '"' << c.text << "\" [" << i << "]";
			EXPECT_EQ(ints[i], int32(c.expected[i])) << '"' << c.text << "\" [" << i << "]";
		}
		for (int i = c.n; i < 3; ++i)
			EXPECT_EQ(floats[i], 9.0f) << "past n stays untouched";
		// A count mismatch is an ordinary result, reported through the return value and not in the
		// log.
		EXPECT_EQ(log.All(), "") << '"' << c.text << '"';
	}

	// Writing: pieces the text lacks are zeros of the list's own element kind, never parsed empty text.
	{
		CKV3LogCapture log;
		KeyValues3 v;
		EXPECT_FALSE(v.SetFloatArrayFromString(2, ""));
		ASSERT_EQ(v.GetArrayElementCount(), 2);
		for (int i = 0; i < 2; ++i)
		{
			EXPECT_EQ(v.GetArrayElement(i)->GetType(), KV3_TYPE_DOUBLE);
			EXPECT_EQ(v.GetArrayElement(i)->GetSubType(), KV3_SUBTYPE_FLOAT32) << i;
			EXPECT_EQ(v.GetArrayElement(i)->GetDouble(), 0.0);
		}
		// Null text is treated like empty text. The value holds floats at this point, so the test
		// also shows that the old elements are replaced by int32 zeros.
		EXPECT_FALSE(v.SetIntArrayFromString(2, nullptr));
		ASSERT_EQ(v.GetArrayElementCount(), 2);
		EXPECT_EQ(v.GetArrayElement(0)->GetType(), KV3_TYPE_INT);
		EXPECT_EQ(v.GetArrayElement(0)->GetSubType(), KV3_SUBTYPE_INT32);
		// No numbers wanted and none found is a full match, hence true.
		EXPECT_TRUE(v.SetFloatArrayFromString(0, ""));
		EXPECT_EQ(v.GetArrayElementCount(), 0);
		EXPECT_EQ(log.All(), "");
	}

	// Parsing into an array: one element per piece, none for empty text.
	KeyValues3 list;
	list.SetToEmptyArray();
	// Gives the list something to lose, since clearing an already empty array would prove nothing.
	list.ArrayAddToTail()->SetInt64(5);
	EXPECT_TRUE(list.SetFromString(""));
	EXPECT_EQ(list.GetArrayElementCount(), 0);
	list.ArrayAddToTail()->SetInt64(5);
	list.ArrayAddToTail()->SetDouble(0.0);
	// Neither 7 nor 2.5 was in the list before, so both results must come from the text.
	EXPECT_TRUE(list.SetFromString("7 2.5"));
	ASSERT_EQ(list.GetArrayElementCount(), 2);
	EXPECT_EQ(list.GetArrayElement(0)->GetInt(), 7);
	EXPECT_EQ(list.GetArrayElement(1)->GetDouble(), 2.5);
}

TEST(KV3Value, BinaryBlob)
{
	KeyValues3 v;
	// The first byte is zero, which would end a C string at once. The size must therefore be
	// stored, not found by searching for a terminator.
	const uint8 bytes[3] = {0, 0x1a, 0xff};
	v.SetBinaryBlob(bytes, 3);
	ASSERT_EQ(v.GetBinaryBlobSize(), 3u);
	EXPECT_EQ(std::memcmp(v.GetBinaryBlobData(), bytes, 3), 0);
	v.SetBinaryBlob(nullptr, 0);
	EXPECT_EQ(v.GetBinaryBlobSize(), 0u);
	// An empty blob has a null data pointer, so callers should go by the size before they touch
	// the data.
	EXPECT_EQ(v.GetBinaryBlobData(), nullptr);
}

// Setters handed a part of the value's own bytes (a blob trimmed, a short piece of a long text kept) read them before
// the old storage goes.
TEST(KV3Value, BlobAndTextSettersTakeBytesFromTheirOwnStorage)
{
	KeyValues3 v;
	const uint8 bytes[6] = {1, 2, 3, 4, 5, 6};
	v.SetBinaryBlob(bytes, 6);
	v.SetBinaryBlob(v.GetBinaryBlobData() + 2, 3);
	ASSERT_EQ(v.GetBinaryBlobSize(), 3u);
	EXPECT_EQ(std::memcmp(v.GetBinaryBlobData(), bytes + 2, 3), 0);

	v.SetString("a text longer than seven bytes");
	ASSERT_EQ(v.GetTypeByte(), 0x06);
	// The four bytes taken are "text", followed in the source by a blank and not by a terminator,
	// so the length alone ends the copy. The result fits in the value, whose bytes must not be
	// overwritten until the old text has been read.
	v.SetStringSymbol(v.GetString() + 2, 4);
	EXPECT_EQ(v.GetTypeByte(), 0x16);
	EXPECT_STREQ(v.GetString(), "text");
}

TEST(KV3Value, SimpleValuesAreThoseWithAPlainText)
{
	const float three[3] = {1, 2, 3};
	const float five[5] = {1, 2, 3, 4, 5};
	const int32 four[4] = {1, 2, 3, 4};
	struct Case
	{
		const char* what;
		// A plain function pointer, which a lambda can convert to just when it captures nothing.
		// That is why the sample arrays are passed in as parameters.
		void (*make)(KeyValues3& v, const float* three, const float* five, const int32* four);
		bool simple;
	} cases[] = {
		{"null", [](KeyValues3& v, const float*, const float*, const int32*) { v.SetToNull(); }, true},
		{"bool", [](KeyValues3& v, const float*, const float*, const int32*) { v.SetBool(true); }, true},
		{"int", [](KeyValues3& v, const float*, const float*, const int32*) { v.SetInt(-4); }, true},
		{"uint", [](KeyValues3& v, const float*, const float*, const int32*) { v.SetUInt64(7); }, true},
		{"pointer", [](KeyValues3& v, const float*, const float*, const int32*) { v.SetPointer(&v); }, false},
		{"double", [](KeyValues3& v, const float*, const float*, const int32*) { v.SetDouble(0.5); }, true},
		{"string", [](KeyValues3& v, const float*, const float*, const int32*) { v.SetString("a long text on the heap"); },
			true},
		{"three floats", [](KeyValues3& v, const float* f, const float*, const int32*) { v.SetFloatArray(3, f); }, true},
		{"four ints", [](KeyValues3& v, const float*, const float*, const int32* i) { v.SetIntArray(4, i); }, true},
		{"colour", [](KeyValues3& v, const float*, const float*, const int32*) { v.SetColor(Color(1, 2, 3, 4)); }, true},
		{"five floats", [](KeyValues3& v, const float*, const float* f, const int32*) { v.SetFloatArray(5, f); }, false},
		{"generic array",
			[](KeyValues3& v, const float*, const float*, const int32*) { v.SetArrayElementCount(2, KV3_TYPE_INT); },
			false},
		{"empty array", [](KeyValues3& v, const float*, const float*, const int32*) { v.SetToEmptyArray(); }, false},
		{"table", [](KeyValues3& v, const float*, const float*, const int32*) { v.SetMemberInt("a", 1); }, false},
		{"blob",
			[](KeyValues3& v, const float*, const float*, const int32*)
			{
				const uint8 bytes[2] = {1, 2};
				v.SetBinaryBlob(bytes, 2);
			},
			false},
	};
	// Typed arrays of up to four numbers count as simple and five do not. A generic array is not
	// simple even with two elements, so the storage form matters as well as the count.
	for (const Case& c : cases)
	{
		KeyValues3 v;
		c.make(v, three, five, four);
		EXPECT_EQ(v.IsSimpleValue(), c.simple) << c.what;
		// A simple value is exactly one whose text form ToUtlString gives (an empty text for null).
		CUtlString text;
		// The returned pointer carries the answer, not the text: null as a value gives an empty
		// text but still a non-null pointer.
		EXPECT_EQ(v.ToUtlString(text) != nullptr, c.simple) << c.what;
	}
}

TEST(KV3Value, ConvertToArrayOfTypeMakesExactlyCountConvertedElements)
{
	// A generic array keeps and converts its first elements; the missing ones are converted nulls.
	KeyValues3 v;
	v.SetArrayElementCount(2);
	v.GetArrayElement(0)->SetInt(3);
	v.GetArrayElement(1)->SetString("2.5");
	// Traced by element: the int 3 becomes 3.0, the text "2.5" is parsed to 2.5, and the added
	// null becomes 0.0.
	v.ConvertToArrayOfType(3, KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT32);
	ASSERT_EQ(v.GetTypeByte(), KV3_TB_ARRAY);
	ASSERT_EQ(v.GetArrayElementCount(), 3);
	const double expected[3] = {3.0, 2.5, 0.0};
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(v.GetArrayElement(i)->GetType(), KV3_TYPE_DOUBLE) << i;
		EXPECT_EQ(v.GetArrayElement(i)->GetSubType(), KV3_SUBTYPE_FLOAT32) << i;
		EXPECT_EQ(v.GetArrayElement(i)->GetDouble(), expected[i]) << i;
	}

	// Elements past the count go.
	v.ConvertToArrayOfType(1, KV3_TYPE_INT, KV3_SUBTYPE_INT32);
	ASSERT_EQ(v.GetArrayElementCount(), 1);
	EXPECT_EQ(v.GetArrayElement(0)->GetInt(), 3);
	EXPECT_EQ(v.GetArrayElement(0)->GetSubType(), KV3_SUBTYPE_INT32);

	// A value that is no array is emptied first: nothing of a table or text survives.
	KeyValues3 table;
	// Setting a member on a fresh null value turns it into a table.
	table.SetMemberInt("a", 1);
	table.ConvertToArrayOfType(2, KV3_TYPE_STRING);
	ASSERT_TRUE(table.IsArray());
	ASSERT_EQ(table.GetArrayElementCount(), 2);
	EXPECT_EQ(table.GetArrayElement(1)->GetType(), KV3_TYPE_STRING);
	EXPECT_STREQ(table.GetArrayElement(1)->GetString("x"), "");
	KeyValues3 text;
	text.SetString("1 2");
	text.ConvertToArrayOfType(0, KV3_TYPE_INT);
	EXPECT_TRUE(text.IsArray());
	EXPECT_EQ(text.GetArrayElementCount(), 0);

	// A typed array of that count and element type stays typed; another count or type expands it.
	const float floats[3] = {1, 2, 3};
	KeyValues3 typed;
	typed.SetFloatArray(3, floats);
	// The type byte is remembered instead of written as a number, so the check is that the form
	// did not change, whatever it was.
	const uint8 compact = typed.GetTypeByte();
	typed.ConvertToArrayOfType(3, KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT32);
	EXPECT_EQ(typed.GetTypeByte(), compact);
	// Two floats would fit the typed form too, but the conversion goes to the generic one and does
	// not shrink the typed array in place.
	typed.ConvertToArrayOfType(2, KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT32);
	EXPECT_EQ(typed.GetTypeByte(), KV3_TB_ARRAY);
	ASSERT_EQ(typed.GetArrayElementCount(), 2);
	EXPECT_EQ(typed.GetArrayElement(1)->GetDouble(), 2.0);
	typed.SetFloatArray(3, floats);
	typed.ConvertToArrayOfType(3, KV3_TYPE_INT, KV3_SUBTYPE_INT32);
	ASSERT_EQ(typed.GetArrayElementCount(), 3);
	EXPECT_EQ(typed.GetArrayElement(2)->GetType(), KV3_TYPE_INT);
	EXPECT_EQ(typed.GetArrayElement(2)->GetInt(), 3);

	// A count below zero asks for no elements, typed array or not.
	typed.SetFloatArray(3, floats);
	// The element type matches, so this tests that a negative count is treated as zero even for a
	// typed array.
	typed.ConvertToArrayOfType(-1, KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT32);
	EXPECT_EQ(typed.GetArrayElementCount(), 0);
	KeyValues3 number;
	number.SetInt(5);
	number.ConvertToArrayOfType(-1, KV3_TYPE_INT);
	EXPECT_TRUE(number.IsArray());
	EXPECT_EQ(number.GetArrayElementCount(), 0);
}
