// Text reader into a context: member names interned once per file, arrays built at their final size, and nothing
// left behind in the context when a read fails half-way.
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>

#include <plinth0/utlstring.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <string>

TEST(KV3TextReader, RepeatedNamesKeepTheirSpellingPerTable)
{
	CKeyValues3Context context;
	CUtlString error;
	const char* text = "{ t = [ { Name = 1 other = 2 }, { Name = 3 }, { NAME = 4 }, { \"Name\" = 5 } ] }";
	ASSERT_TRUE(LoadKV3Text_NoHeader(context.Root(), &error, text, "generic", "n.kv3")) << error.Get();
	KeyValues3* list = context.Root()->FindMemberNoHint("t");
	ASSERT_NE(list, nullptr);
	ASSERT_EQ(list->GetArrayElementCount(), 4);
	const char* spelling[] = {"Name", "Name", "NAME", "Name"};
	for (int i = 0; i < 4; ++i)
	{
		KeyValues3* table = list->GetArrayElement(i);
		EXPECT_STREQ(table->GetMemberNameText(0), spelling[i]) << i;
		// Lookups are case-blind by token.
		EXPECT_EQ(table->GetMemberInt("name", -1), i + (i == 0 ? 1 : 2)) << i;
	}
	EXPECT_EQ(list->GetArrayElement(0)->GetMemberInt("other", -1), 2);
	// The same text is one symbol of the context.
	EXPECT_EQ(list->GetArrayElement(0)->GetMemberName(0).m_nSymbol, list->GetArrayElement(1)->GetMemberName(0).m_nSymbol);
	EXPECT_NE(list->GetArrayElement(0)->GetMemberName(0).m_nSymbol, list->GetArrayElement(2)->GetMemberName(0).m_nSymbol);
}

TEST(KV3TextReader, DuplicateNamesInAContextAreCaseBlind)
{
	CKeyValues3Context context;
	CUtlString error;
	EXPECT_FALSE(LoadKV3Text_NoHeader(context.Root(), &error, "{ ab = 1 x = { ab = 2 } AB = 3 }", "generic", "d.kv3"));
	EXPECT_STREQ(error.Get(), "d.kv3(1,25): duplicate member name 'AB'");
}

TEST(KV3TextReader, ArraysOfEverySizeKeepTheirOrder)
{
	for (int count : {0, 1, 6, 7, 8, 100, 1000})
	{
		std::string text = "[";
		for (int i = 0; i < count; ++i)
			text += (i ? ", " : " ") + std::to_string(i * 3 - 7) + (i % 5 == 0 ? ".5" : "");
		text += " ]";
		CKeyValues3Context context;
		CUtlString error;
		ASSERT_TRUE(LoadKV3Text_NoHeader(context.Root(), &error, text.c_str(), "generic", "a.kv3")) << error.Get();
		KeyValues3* root = context.Root();
		ASSERT_TRUE(root->IsArray());
		ASSERT_EQ(root->GetArrayElementCount(), count);
		for (int i = 0; i < count; ++i)
		{
			const double expected = i * 3 - 7 + (i % 5 == 0 ? (i * 3 - 7 < 0 ? -0.5 : 0.5) : 0.0);
			EXPECT_EQ(root->GetArrayElement(i)->GetDouble(), expected) << count << " " << i;
			EXPECT_EQ(root->GetArrayElement(i)->GetType(), i % 5 == 0 ? KV3_TYPE_DOUBLE : KV3_TYPE_INT);
		}
	}
}

TEST(KV3TextReader, NumbersAtTheFastPathLimits)
{
	struct Case_t
	{
		const char* m_pszText;
		KV3BasicType_t m_nType;
		long long m_nInt;
	};
	const Case_t cases[] = {
		{"[ 999999999999999999 ]", KV3_TYPE_INT, 999999999999999999LL},	   // 18 digits
		{"[ -999999999999999999 ]", KV3_TYPE_INT, -999999999999999999LL},
		{"[ 9223372036854775807 ]", KV3_TYPE_INT, 9223372036854775807LL}, // 19 digits
		{"[ -9223372036854775808 ]", KV3_TYPE_INT, (-9223372036854775807LL - 1)},
		{"[ 007 ]", KV3_TYPE_INT, 7},
		{"[ -0 ]", KV3_TYPE_INT, 0},
		{"[12]", KV3_TYPE_INT, 12},
	};
	for (const Case_t& c : cases)
	{
		CKeyValues3Context context;
		CUtlString error;
		ASSERT_TRUE(LoadKV3Text_NoHeader(context.Root(), &error, c.m_pszText, "generic", "n.kv3")) << c.m_pszText;
		KeyValues3* element = context.Root()->GetArrayElement(0);
		EXPECT_EQ(element->GetType(), c.m_nType) << c.m_pszText;
		EXPECT_EQ(element->GetInt(), c.m_nInt) << c.m_pszText;
	}
	for (const char* bad : {"[ 12x ]", "[ 1-2 ]", "[ -x ]"})
	{
		CKeyValues3Context context;
		CUtlString error;
		EXPECT_FALSE(LoadKV3Text_NoHeader(context.Root(), &error, bad, "generic", "n.kv3")) << bad;
	}
}

// Every form of number reads with its type's default subtype, as the setters store it, unless a prefix names one;
// a value read in a context and the same value set on a standalone value carry the same header bits.
TEST(KV3TextReader, NumbersCarryTheirDefaultSubtype)
{
	struct Case_t
	{
		const char* m_pszText;
		KV3BasicType_t m_nType;
		KV3SubType_t m_nSubType;
	};
	const Case_t cases[] = {
		{"[ 42 ]", KV3_TYPE_INT, KV3_SUBTYPE_INT64},
		{"[ -7 ]", KV3_TYPE_INT, KV3_SUBTYPE_INT64},
		{"[ 12345678901234567890 ]", KV3_TYPE_UINT, KV3_SUBTYPE_UINT64}, // above INT64_MAX
		{"[ -1234567890123456789 ]", KV3_TYPE_INT, KV3_SUBTYPE_INT64},	 // 19 digits: the general path
		{"[ 1.5 ]", KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT64},
		{"[ 1e3 ]", KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT64},
		{"[ 0.1234567890123456789 ]", KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT64}, // past the quick decimal path
		{"[ nan ]", KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT64},
		{"[ inf ]", KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT64},
		{"[ -inf ]", KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT64},
		{"[ resource_name:5 ]", KV3_TYPE_INT, KV3_SUBTYPE_RESOURCE_NAME},
		{"[ soundevent:2.5 ]", KV3_TYPE_DOUBLE, KV3_SUBTYPE_SOUNDEVENT},
	};
	for (const Case_t& c : cases)
	{
		CKeyValues3Context context;
		CUtlString error;
		ASSERT_TRUE(LoadKV3Text_NoHeader(context.Root(), &error, c.m_pszText, "generic", "n.kv3")) << c.m_pszText;
		const KeyValues3* element = context.Root()->GetArrayElement(0);
		EXPECT_EQ(element->GetType(), c.m_nType) << c.m_pszText;
		EXPECT_EQ(element->GetSubType(), c.m_nSubType) << c.m_pszText;
		EXPECT_FALSE(element->OwnsStorage()) << c.m_pszText;
		EXPECT_EQ(element->GetTypedCount(), 0) << c.m_pszText;
		KeyValues3 set;
		if (c.m_nType == KV3_TYPE_INT)
			set.SetInt64(element->GetInt(), c.m_nSubType);
		else if (c.m_nType == KV3_TYPE_UINT)
			set.SetUInt64(element->GetUInt64(), c.m_nSubType);
		else
			set.SetDouble(element->GetDouble(), c.m_nSubType);
		// Same type byte, subtype and flags; the slot and standalone bits differ by design.
		EXPECT_EQ(set.GetRawHeader() & 0x3FFFFFC, element->GetRawHeader() & 0x3FFFFFC) << c.m_pszText;
	}
}

// Short decimals take a quick path; every decimal must still read as the nearest double, exactly as the general
// conversion reads it, on both sides of the quick path's 15-digit limit.
TEST(KV3TextReader, DecimalsReadAsTheNearestDouble)
{
	const char* texts[] = {
		"0.1", "0.5", "-0.0", "1.0", "-999.999", "383.553", "0.3", "2.675", "123456789.123456",
		"999999999999999.9", "99999999999999.9", "0.000000000000001", "0.00000000000000123", "3.14159265358979",
		"3.141592653589793", "9007199254740.993", "4503599627370495.5", "1.7976931348623157", "00012.50",
		"-123456789012.345", "5e-324", "1.5e3", "1234567890123456789012.5",
	};
	for (const char* number : texts)
	{
		const std::string text = std::string("[ ") + number + ", " + number + "]";
		CKeyValues3Context context;
		CUtlString error;
		ASSERT_TRUE(LoadKV3Text_NoHeader(context.Root(), &error, text.c_str(), "generic", "d.kv3")) << number << error.Get();
		double expected = 0.0;
		const char* digits = number;
		std::from_chars(digits, digits + std::strlen(digits), expected);
		for (int i = 0; i < 2; ++i)
		{
			KeyValues3* element = context.Root()->GetArrayElement(i);
			EXPECT_EQ(element->GetType(), KV3_TYPE_DOUBLE) << number;
			const double got = element->GetDouble();
			EXPECT_EQ(std::memcmp(&got, &expected, sizeof(got)), 0) << number << " read as " << got;
		}
	}
	// A decimal runs into no letter or second point.
	for (const char* bad : {"[ 1.5x ]", "[ 1.2.3 ]", "[ 2.5_ ]"})
	{
		CKeyValues3Context context;
		CUtlString error;
		EXPECT_FALSE(LoadKV3Text_NoHeader(context.Root(), &error, bad, "generic", "d.kv3")) << bad;
	}
}

TEST(KV3TextReader, FailedReadLeavesNoValuesInTheContext)
{
	const char* cases[] = {
		"[ [ 1, 2, { x = [ 3, 4",
		"{ a = [ { b = [ 1, [ 2, 3 ], \"s\" ] }, 5 x ] }",
		"[ 1, 2, 3, { k = [ 1, 2 ] k = 3 } ]",
	};
	for (const char* text : cases)
	{
		CKeyValues3Context context;
		context.Root()->SetMemberInt("kept", 1);
		const int before = context.GetUsedValueCount();
		CUtlString error;
		EXPECT_FALSE(LoadKV3Text_NoHeader(context.Root(), &error, text, "generic", "f.kv3")) << text;
		EXPECT_EQ(context.GetUsedValueCount(), before) << text;
		EXPECT_EQ(context.Root()->GetMemberInt("kept", 0), 1) << text;

		// Standalone: the elements are heap values, freed on failure (the leak checker watches this one).
		KeyValues3 standalone;
		EXPECT_FALSE(LoadKV3Text_NoHeader(&standalone, &error, text, "generic", "f.kv3")) << text;
		EXPECT_TRUE(standalone.IsNull());
	}
}

// Array records come from the context's reserve block while it lasts; empty arrays cost more record bytes than
// text, so a file of them runs the block dry and the rest must come from the page pool and the heap intact.
TEST(KV3TextReader, ArrayRecordsOutlastTheReserveBlock)
{
	std::string text = "[";
	const int count = 300;
	for (int i = 0; i < count; ++i)
	{
		text += i ? "," : "";
		if (i % 3 == 0)
			text += "[]";
		else if (i % 3 == 1)
			text += "[1,2,3,4,5,6," + std::to_string(i) + "]";
		else
			text += "[" + std::to_string(i) + "]";
	}
	text += "]";
	CKeyValues3Context context;
	for (int pass = 0; pass < 3; ++pass)
	{
		// A second load without clearing finds the block spent; one after clearing carves it again.
		if (pass == 2)
			context.Clear();
		CUtlString error;
		ASSERT_TRUE(LoadKV3Text_NoHeader(context.Root(), &error, text.c_str(), "generic", "r.kv3")) << error.Get();
		KeyValues3* root = context.Root();
		ASSERT_EQ(root->GetArrayElementCount(), count);
		int inReserve = 0;
		for (int i = 0; i < count; ++i)
		{
			KeyValues3* element = root->GetArrayElement(i);
			const int expected = i % 3 == 0 ? 0 : (i % 3 == 1 ? 7 : 1);
			ASSERT_EQ(element->GetArrayElementCount(), expected) << i;
			if (expected)
			{
				EXPECT_EQ(element->GetArrayElement(expected - 1)->GetInt(), i) << i;
			}
			inReserve += context.IsInReserveBlock(element->GetArrayRecord()) ? 1 : 0;
		}
		EXPECT_EQ(inReserve > 0, pass != 1) << pass;
		EXPECT_LT(inReserve, count);
		// Records carved from the block grow onto the heap and shrink back like any other.
		KeyValues3* first = root->GetArrayElement(0);
		for (int i = 0; i < 20; ++i)
			first->ArrayAddToTail()->SetInt(i);
		EXPECT_EQ(first->GetArrayElementCount(), 20);
		EXPECT_EQ(first->GetArrayElement(19)->GetInt(), 19);
		root->GetArrayElement(1)->SetToNull();
		EXPECT_TRUE(root->GetArrayElement(1)->IsNull());
	}
}

// Text carries no flag bits: whatever the receiving value held, the value read has none, container or not, in a
// context or standalone; a failed read leaves the receiver's flags as they were.
TEST(KV3TextReader, TheValueReadHasNoFlags)
{
	const char* texts[] = {"{ a = 1 }", "[ 1, 2 ]", "5", "\"text\"", "#[ 01 ]", "{}"};
	for (const char* text : texts)
	{
		for (bool inContext : {false, true})
		{
			CKeyValues3Context context;
			KeyValues3 standalone;
			KeyValues3* target = inContext ? context.Root() : &standalone;
			target->SetToEmptyTable();
			target->SetFlags(0x05);
			CUtlString error;
			ASSERT_TRUE(LoadKV3Text_NoHeader(target, &error, text, "generic", "f.kv3")) << error.Get();
			EXPECT_EQ(target->GetFlags(), 0) << text << " in context " << inContext;
			KeyValues3 expected;
			ASSERT_TRUE(LoadKV3Text_NoHeader(&expected, &error, text, "generic", "f.kv3"));
			EXPECT_TRUE(target->IsEqual(expected)) << text;

			target->SetFlags(0x05);
			EXPECT_FALSE(LoadKV3Text_NoHeader(target, &error, "{ a = }", "generic", "f.kv3"));
			EXPECT_EQ(target->GetFlags(), 0x05) << text;
		}
	}
}
