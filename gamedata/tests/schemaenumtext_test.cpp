/*
 * Registers two small flag enums through the schema macros and checks the conversion of their
 * values to and from text, and the listing of their enumerators. ETextFlags is an ordinary flags
 * enum with friendly names, one suppressed enumerator and one marked as not a flag; EOverlapFlags
 * is marked as having overlapping bits, which changes the order in which names are written.
 * Results are preloaded with 99, "stale" or "old", so that a value left untouched can be told from
 * one that was written or cleared.
 */
#include <gamedata/schemaenumtext.h>
#include <gtest/gtest.h>
#include <plinth0/bufferstring.h>
#include <plinth0/utlstring.h>
#include <schemasystem/schemaregistration.h>
#include <schemasystem/schemasystem.h>

namespace
{
enum ETextFlags
{
	TF_NONE = 0,
	TF_A = 1,
	TF_B = 2,
	TF_C = 4,
	TF_AB = 3,
	TF_ALL = 7,
};

enum EOverlapFlags
{
	OF_X = 1,
	OF_Y = 2,
	OF_XY = 3,
	OF_Z = 4,
};
} // namespace
DECLARE_SCHEMA_ENUM(ETextFlags);
DECLARE_SCHEMA_ENUM(EOverlapFlags);

// The order of these records matters. "Alph" matches both Alpha and Alphabet and gives TF_A
// because it comes first, and the value 3 is written as TF_A|TF_B because both stand before TF_AB.
SCHEMA_BEGIN_ENUM(ETextFlags)
SCHEMA_ENUM_IS_FLAGS()
SCHEMA_ENUMERATOR("TF_NONE", TF_NONE)
SCHEMA_ENUMERATOR("TF_A", TF_A, SCHEMA_META("MPropertyFriendlyName", "Alpha"))
SCHEMA_ENUMERATOR("TF_B", TF_B, SCHEMA_META("MPropertyFriendlyName", "Beta"),
	SCHEMA_META("MPropertyDescription", "second"), SCHEMA_META("MPropertySuppressEnumerator", nullptr))
SCHEMA_ENUMERATOR("TF_C", TF_C, SCHEMA_META("MPropertyFriendlyName", "Alphabet"))
SCHEMA_ENUMERATOR("TF_AB", TF_AB)
SCHEMA_ENUMERATOR("TF_ALL", TF_ALL, SCHEMA_META("MEnumeratorIsNotAFlag", nullptr))
SCHEMA_END_ENUM()

SCHEMA_BEGIN_ENUM(EOverlapFlags)
SCHEMA_ENUM_IS_FLAGS()
SCHEMA_ENUM_METADATA(SCHEMA_META("MEnumFlagsWithOverlappingBits", nullptr))
SCHEMA_ENUMERATOR("OF_X", OF_X)
SCHEMA_ENUMERATOR("OF_Y", OF_Y)
SCHEMA_ENUMERATOR("OF_XY", OF_XY)
SCHEMA_ENUMERATOR("OF_Z", OF_Z)
SCHEMA_END_ENUM()

namespace
{
const SchemaEnumBinding* TextFlags()
{
	// The null pointer only carries the enum's type, which selects the binding.
	return Schema_EnumBinding(static_cast<ETextFlags*>(nullptr));
}
const SchemaEnumBinding* OverlapFlags()
{
	return Schema_EnumBinding(static_cast<EOverlapFlags*>(nullptr));
}
} // namespace

TEST(SchemaEnumText, ParsesFlagNames)
{
	struct Case_t
	{
		const char* m_pszText;
		bool m_bFriendly;
		bool m_bOk;
		int64 m_nValue; // 99 is the untouched value
	};
	// Unknown tokens are skipped, and parsing succeeds if at least one token matches:
	// "TF_A|TF_NOPE" gives 1, but "TF_NOPE" alone fails and leaves the value as it was. Empty or
	// null text is a success with 0, whereas "|" is not. "Alphab|Bet" combines Alphabet, 4, with
	// Beta, 2, into 6.
	const Case_t cases[] = {
		{"TF_A|TF_B", false, true, 3},
		{"TF_A | TF_C", false, true, 5},
		{"TF_A|TF_NOPE", false, true, 1},
		{"TF_NOPE", false, false, 99},
		{"tf_a", false, false, 99},		// names compare exactly
		{"TF_ALL", false, false, 99},		// not a flag
		{"TF_ALL|TF_C", false, true, 4},
		{"TF_AB", false, true, 3},
		{"", false, true, 0},
		{nullptr, false, true, 0},
		{"|", false, false, 99},
		{"Alph", true, true, 1},			// the first friendly name beginning with the token wins
		{"Alphab|Bet", true, true, 6},
		{"alpha", true, false, 99},		// case-sensitive
		{"TF_A", true, false, 99},			// friendly matching does not look at names
	};
	for (const Case_t& c : cases)
	{
		int64 value = 99;
		EXPECT_EQ(ParseFlagsText(TextFlags(), c.m_pszText, c.m_bFriendly, &value), c.m_bOk)
			<< (c.m_pszText ? c.m_pszText : "(null)");
		EXPECT_EQ(value, c.m_nValue) << (c.m_pszText ? c.m_pszText : "(null)");
	}
	int64 value = 99;
	// Without an enum no name can match, but empty text still parses to 0.
	EXPECT_FALSE(ParseFlagsText(nullptr, "TF_A", false, &value));
	EXPECT_EQ(value, 99);
	EXPECT_TRUE(ParseFlagsText(nullptr, "", false, &value));
	EXPECT_EQ(value, 0);
}

TEST(SchemaEnumText, WritesFlagNames)
{
	struct Case_t
	{
		const SchemaEnumBinding* m_pEnum;
		int64 m_nValue;
		const char* m_pszText;
	};
	// Bits are taken off as names are found. For 9, TF_A covers 1 and the 8 left over is dropped
	// without an error; for 7 on the overlapping enum, OF_XY takes 3 and leaves 4 for OF_Z.
	const Case_t cases[] = {
		{TextFlags(), 0, ""},
		{TextFlags(), 3, "TF_A|TF_B"}, // single flags declared before the mask are taken first
		{TextFlags(), 7, "TF_A|TF_B|TF_C"},
		{TextFlags(), 8, ""},		  // no flag covers the bit
		{TextFlags(), 9, "TF_A"},
		{OverlapFlags(), 3, "OF_XY"},  // the mask with the most bits comes first
		{OverlapFlags(), 7, "OF_XY|OF_Z"},
		{OverlapFlags(), 1, "OF_X"},
	};
	for (const Case_t& c : cases)
	{
		CBufferString out("stale");
		EXPECT_TRUE(FlagsToText(c.m_pEnum, c.m_nValue, out)) << c.m_nValue;
		EXPECT_STREQ(out.Get(), c.m_pszText) << c.m_nValue;
	}
	CBufferString out("stale");
	// A nonzero value fails without an enum, yet the old text is still cleared.
	EXPECT_FALSE(FlagsToText(nullptr, 1, out));
	EXPECT_STREQ(out.Get(), "");
	EXPECT_TRUE(FlagsToText(nullptr, 0, out));
	// The overlapping form on an ordinary enum: the mask wins over its single flags.
	EXPECT_TRUE(FlagsToTextOverlapping(TextFlags(), 3, out));
	EXPECT_STREQ(out.Get(), "TF_AB");
}

TEST(SchemaEnumText, ListsStayParallel)
{
	CUtlVector<CUtlString> names, friendly, descriptions;
	names.AddToTail(CUtlString("old"));
	// The first flag, when true, leaves out suppressed enumerators: six entries here include TF_B,
	// and the next call gives five. The last flag chooses between replacing and appending; false
	// is why "old" is gone.
	ListEnumerators(TextFlags(), false, &names, &friendly, &descriptions, false);
	ASSERT_EQ(names.Count(), 6);
	ASSERT_EQ(friendly.Count(), 6);
	ASSERT_EQ(descriptions.Count(), 6);
	EXPECT_STREQ(names[0].Get(), "TF_NONE");
	EXPECT_STREQ(friendly[0].Get(), "TF_NONE"); // no friendly name: the name
	EXPECT_STREQ(friendly[1].Get(), "Alpha");
	EXPECT_STREQ(descriptions[2].Get(), "second");
	EXPECT_STREQ(descriptions[1].Get(), "");

	ListEnumerators(TextFlags(), true, &names, &friendly, nullptr, false);
	ASSERT_EQ(names.Count(), 5);
	ASSERT_EQ(friendly.Count(), 5);
	EXPECT_STREQ(names[2].Get(), "TF_C");
	EXPECT_STREQ(friendly[2].Get(), "Alphabet");

	// Appending adds the four overlap flags to the five names already there, which makes nine.
	ListEnumerators(OverlapFlags(), true, &names, nullptr, nullptr, true);
	EXPECT_EQ(names.Count(), 9);
	EXPECT_STREQ(names[8].Get(), "OF_Z");
	// A null enum lists nothing but still empties the output when not appending.
	ListEnumerators(nullptr, true, &names, nullptr, nullptr, false);
	EXPECT_EQ(names.Count(), 0);
}
