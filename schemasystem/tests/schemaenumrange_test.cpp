// Enumerator lookup by a character range: the range must spell the whole name, and nothing past the name is read.
#include <gtest/gtest.h>
#include <schemasystem/schemabinding.h>

namespace
{
// "ab" followed by NULs inside one array, so that a comparison that steps past the name's end reads the array's
// own bytes.
const char kPaddedName[] = "ab\0\0";
const char kOtherName[] = "abc";
const SchemaEnumeratorInfoData_t kEnumerators[] = {
	{kPaddedName, 1, 0, nullptr},
	{kOtherName, 2, 0, nullptr},
};
const SchemaEnumBinding kEnum = {"ERangeTest", 4, 2, kEnumerators, nullptr};
} // namespace

TEST(SchemaEnumBinding, RangeMustSpellTheWholeName)
{
	struct Case_t
	{
		const char* m_pText;
		std::size_t m_nLength;
		const char* m_pExpected; // null: no enumerator
	};
	const Case_t cases[] = {
		{"ab|x", 2, "ab"},
		{"abc", 3, "abc"},
		{"abcd", 4, nullptr},
		{"a", 1, nullptr},
		{"", 0, nullptr},
		// A range holding NULs is not the name "ab": the name ends where the range goes on.
		{"ab\0\0", 4, nullptr},
		{"ab\0", 3, nullptr},
	};
	for (const Case_t& c : cases)
	{
		const SchemaEnumeratorInfoData_t* e = kEnum.FindEnumeratorByName(c.m_pText, c.m_pText + c.m_nLength);
		if (c.m_pExpected)
		{
			ASSERT_NE(e, nullptr) << c.m_nLength;
			EXPECT_STREQ(e->m_pszName, c.m_pExpected);
		}
		else
		{
			EXPECT_EQ(e, nullptr) << c.m_pText << " " << c.m_nLength;
		}
	}
}
