/*
 * Checks the closing line of an import as a list of coloured pieces, and the rule for periodic
 * flushing. The pieces are joined to compare the wording, then taken one by one to compare
 * colours. Counts and elapsed seconds are passed in directly, so no import has to run.
 */
#include "importsummary.h"
#include "importtestenv.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const Color kRed(255, 0, 0, 255);
const Color kYellow(255, 255, 0, 255);
const Color kGreen(0, 255, 0, 255);
const Color kWhite(255, 255, 255, 255);
const Color kDefault(0, 0, 0, 0);

std::string Text(const CUtlVector<ImportSummaryPiece_t>& pieces)
{
	std::string text;
	for (int i = 0; i < pieces.Count(); ++i)
		text += pieces[i].m_Text.Get();
	return text;
}
} // namespace

TEST(ImportSummary, HeadWordsCountsAndColours)
{
	struct Case_t
	{
		ImportCounts_t m_Counts;
		const char* m_pText;
		// In text order: head word, imported, failed, skipped, unknown, time.
		Color m_Colors[6];
		const char* m_pWhat;
	};
	// One failure is enough for ERROR, whatever else was imported. Imported and skipped turn
	// yellow only when both are zero, as in {0, 2, 0, 0}; if just one is zero, it keeps the
	// default colour.
	const Case_t cases[] = {
		{{0, 0, 0, 0}, " WARNING: 0 imported, 0 failed, 0 skipped, 0 unknown, 0m:00s\n",
		 {kYellow, kYellow, kDefault, kYellow, kWhite, kDefault}, "nothing done"},
		{{0, 0, 4, 1}, " OK: 0 imported, 0 failed, 4 skipped, 1 unknown, 0m:00s\n",
		 {kGreen, kDefault, kDefault, kWhite, kWhite, kDefault}, "all skipped"},
		{{3, 0, 0, 0}, " OK: 3 imported, 0 failed, 0 skipped, 0 unknown, 0m:00s\n",
		 {kGreen, kGreen, kDefault, kDefault, kWhite, kDefault}, "imported"},
		{{2, 1, 1, 5}, " ERROR: 2 imported, 1 failed, 1 skipped, 5 unknown, 0m:00s\n",
		 {kRed, kGreen, kRed, kWhite, kWhite, kDefault}, "one failure"},
		{{0, 2, 0, 0}, " ERROR: 0 imported, 2 failed, 0 skipped, 0 unknown, 0m:00s\n",
		 {kRed, kYellow, kRed, kYellow, kWhite, kDefault}, "failures only"},
	};
	for (const Case_t& test : cases)
	{
		CUtlVector<ImportSummaryPiece_t> pieces;
		BuildImportSummary(test.m_Counts, 0, pieces);
		EXPECT_EQ(Text(pieces), test.m_pText) << test.m_pWhat;
		// This must stop the test, since the loop below indexes six pieces.
		ASSERT_EQ(pieces.Count(), 6) << test.m_pWhat;
		for (int i = 0; i < 6; ++i)
			EXPECT_TRUE(importtest::SameColor(pieces[i].m_Color, test.m_Colors[i])) << test.m_pWhat << " piece " << i;
	}
}

TEST(ImportSummary, TimeIsWholeMinutesAndTwoDigitSeconds)
{
	CUtlVector<ImportSummaryPiece_t> pieces;
	BuildImportSummary({1, 0, 0, 0}, 125, pieces);
	EXPECT_STREQ(pieces[pieces.Count() - 1].m_Text.Get(), "2m:05s\n");
	CUtlVector<ImportSummaryPiece_t> results;
	// Minutes do not roll over into hours: 3600 seconds read as 60m:00s.
	BuildImportResults({1, 2, 3, 4}, 3600, results);
	EXPECT_EQ(Text(results), " RESULTS: 1 imported, 2 failed, 3 skipped, 4 unknown, 60m:00s\n");
}

TEST(ImportSummary, PeriodicFlushAfterEveryTwoHundredthIndexButNeverTheFirst)
{
	EXPECT_FALSE(ShouldFlushAfterFile(true, 0));
	EXPECT_FALSE(ShouldFlushAfterFile(true, 199));
	EXPECT_TRUE(ShouldFlushAfterFile(true, 200));
	EXPECT_FALSE(ShouldFlushAfterFile(true, 201));
	EXPECT_TRUE(ShouldFlushAfterFile(true, 400));
	EXPECT_FALSE(ShouldFlushAfterFile(false, 200));
}
