// Name and value text helpers: integer lists as text, float and integer lists read from text, splitting at the first
// separator, and unique names counted up as decimal text.
#include <toolrenderutils/namevaluetext.h>

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
// These tests feed small fixed inputs to the text helpers and compare the whole result, so they
// also pin what a helper leaves untouched. Output arguments are preset with marker values such as
// 9, "L" or "stale", which separates a slot that was skipped from one that was written.
TEST(NameValueText, IntListTextIsSeparatedBySingleSpaces)
{
	CUtlVector<int> values;
	CUtlString text("n=");
	AppendIntListText(values, text);
	EXPECT_STREQ(text.Get(), "n=");
	for (int v : {1, 22, 3, -4})
		values.AddToTail(v);
	AppendIntListText(values, text);
	EXPECT_STREQ(text.Get(), "n=1 22 3 -4");
}

TEST(NameValueText, FloatListWritesOnlyTheSlotsThatConvert)
{
	float values[4] = {9, 9, 9, 9};
	// A token that fails still uses up its slot: "x" leaves slot 1 at 9 and the 3 lands in slot 2,
	// not slot 1. Slot 3 lies past the count of 3.
	ParseFloatList("1 x 3", values, 3);
	EXPECT_EQ(values[0], 1.0f);
	EXPECT_EQ(values[1], 9.0f);
	EXPECT_EQ(values[2], 3.0f);
	EXPECT_EQ(values[3], 9.0f);

	float more[2] = {0, 0};
	ParseFloatList("  -2.5\t1e2\n7 8", more, 2);
	EXPECT_EQ(more[0], -2.5f);
	EXPECT_EQ(more[1], 100.0f);
	ParseFloatList(nullptr, more, 2);
	EXPECT_EQ(more[0], -2.5f);
}

TEST(NameValueText, IntListAppendsZeroForATokenThatDoesNotConvert)
{
	CUtlVector<int> out;
	out.AddToTail(5);
	// The list is appended to, so the 5 stays in front. "abc" and the out-of-range 99999999999
	// each give 0, while 0x10 is read as hexadecimal 16.
	ParseIntList("1 -2\tabc\r\n 0x10 99999999999", out);
	ASSERT_EQ(out.Count(), 6);
	const int expected[] = {5, 1, -2, 0, 16, 0};
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(NameValueText, SplitAtFirstSeparator)
{
	CUtlString left("L"), right("R");
	EXPECT_TRUE(SplitAtFirst("a#b#c", "#", left, right));
	EXPECT_STREQ(left.Get(), "a");
	EXPECT_STREQ(right.Get(), "b#c");
	EXPECT_TRUE(SplitAtFirst("#", "#", left, right));
	EXPECT_STREQ(left.Get(), "");
	EXPECT_STREQ(right.Get(), "");

	CUtlString keptLeft("L"), keptRight("R");
	EXPECT_FALSE(SplitAtFirst("abc", "#", keptLeft, keptRight));
	// An empty separator counts as not found, and a failed split leaves both outputs as they were.
	EXPECT_FALSE(SplitAtFirst("abc", "", keptLeft, keptRight));
	EXPECT_STREQ(keptLeft.Get(), "L");
	EXPECT_STREQ(keptRight.Get(), "R");
}

TEST(NameValueText, UniqueNames)
{
	// A limit of 0 leaves the length free. Names are compared without case, but the result keeps
	// the case of the base.
	const struct
	{
		const char* m_pszBase;
		std::initializer_list<const char*> m_Existing;
		int m_nMaxLength;
		const char* m_pszExpected;
	} cases[] = {
		{"prop", {"Prop"}, 0, "prop1"},
		{"prop12", {"prop12", "prop13"}, 0, "prop14"},
		{"door007", {"door007"}, 0, "door008"},
		{"wall00", {"wall00"}, 0, "wall001"},
		{"0", {"0"}, 0, "1"},
		{"abcdefgh", {"abcdefgh"}, 6, "abcd1"},
		{"crate", {}, 0, "crate"},
		{"crate", {"barrel"}, 0, "crate"},
		{"Crate2", {"crate2", "CRATE3", "crate4"}, 0, "Crate5"},
		// The start number is counted as text: no integer range limits it.
		{"item2147483647", {"item2147483647"}, 0, "item2147483648"},
		{"item99999999999999999999", {"ITEM99999999999999999999"}, 0, "item100000000000000000000"},
		{"item9", {"item9", "item10"}, 0, "item11"},
	};
	for (const auto& c : cases)
	{
		CUtlVector<const char*> existing;
		for (const char* name : c.m_Existing)
			existing.AddToTail(name);
		CUtlString out("stale");
		MakeUniqueName(c.m_pszBase, existing, out, c.m_nMaxLength);
		EXPECT_STREQ(out.Get(), c.m_pszExpected) << c.m_pszBase;
	}
}

TEST(NameValueText, UniqueNameCutsTheStemAsTheNumberGrows)
{
	CUtlVector<const char*> existing;
	for (const char* name : {"abcdefgh", "abcd1", "abcd2", "abcd3", "abcd4", "abcd5", "abcd6", "abcd7", "abcd8",
			 "abcd9"})
		existing.AddToTail(name);
	CUtlString out;
	// All of abcd1 to abcd9 are taken, so the number needs two digits and the stem gives up one
	// more letter: abcd9 becomes abc10, still five characters under the limit of 6.
	MakeUniqueName("abcdefgh", existing, out, 6);
	EXPECT_STREQ(out.Get(), "abc10");
}
} // namespace
