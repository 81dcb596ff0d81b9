// The build number of a date text: the days since a fixed day.
#include <mapdoclib/document/buildnumber.h>

#include <gtest/gtest.h>

TEST(BuildNumber, DateTexts)
{
	struct Case_t
	{
		const char* m_pText;
		int m_nExpected;
	};
	const Case_t cases[] = {
		{"Nov  4 2025", 10603},
		{"Nov  5 2025", 10604},
		// Across a year's end and through a leap year's February.
		{"Dec 31 2025", 10660},
		{"Jan  1 2026", 10661},
		{"Feb 28 2028", 11449},
		{"Feb 29 2028", 11450},
		{"Mar  1 2028", 11451},
		// The month's letter case does not matter; a name that is no month from January to November is December.
		{"nov  4 2025", 10603},
		{"NOV  4 2025", 10603},
		{"dec 31 2025", 10660},
		{"Xyz 31 2025", 10660},
		{"Not a date", -1},
		{"Nov 4", -1},
		{"", -1},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(ComputeBuildNumber(c.m_pText), c.m_nExpected) << c.m_pText;
	EXPECT_EQ(ComputeBuildNumber(nullptr), -1);
}

TEST(BuildNumber, TheBuildsOwnNumberComesFromItsDateText)
{
	EXPECT_EQ(GetBuildNumber(), ComputeBuildNumber(GetBuildDateText()));
	EXPECT_GT(GetBuildNumber(), 0);
}
