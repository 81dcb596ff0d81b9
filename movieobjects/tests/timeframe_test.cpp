// Time frames, time selections and bookmarks, and the tick arithmetic they share: rounding to the nearest tick,
// saturation at the tick range, and the change notices a time frame passes on.
#include "movieoperatortest.h"

#include <movieobjects/dmebookmark.h>
#include <movieobjects/dmeclip.h>
#include <movieobjects/dmetimeframe.h>
#include <movieobjects/dmetimemath.h>
#include <movieobjects/dmetimeselection.h>
#include <movieobjects/dmetrack.h>

#include <cmath>
#include <limits>

namespace
{
using TimeFrameTest = MovieOperatorTest;

TEST(TimeMathTest, ProductsRoundToTheNearestTickAndSaturate)
{
	struct Case
	{
		int32 ticks;
		float factor;
		int32 expected;
	};
	const Case cases[] = {
		{3, 0.5f, 2},                      // 1.5 rounds up
		{-3, 0.5f, -1},                    // floor(-1.5 + 0.5)
		{40, 1.0f, 40},
		{2000000000, 4.0f, 2147483647},    // beyond the range: the largest tick
		{-2000000000, 4.0f, -2147483647},  // and the smallest valid one (the lowest value marks an invalid time)
		{100, std::numeric_limits<float>::infinity(), 2147483647},
		{100, std::numeric_limits<float>::quiet_NaN(), 100}, // not a number: the time stays
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(MultiplyTimeSaturated(DmeTime_t(c.ticks), c.factor).GetTenthsOfMS(), c.expected)
			<< c.ticks << " x " << c.factor;
	}
	EXPECT_EQ(DivideTimeSaturated(DmeTime_t(3), 2.0f).GetTenthsOfMS(), 2);
	EXPECT_EQ(DivideTimeSaturated(DmeTime_t(5), 0.0f).GetTenthsOfMS(), 2147483647);
	EXPECT_EQ(DivideTimeSaturated(DmeTime_t(0), 0.0f).GetTenthsOfMS(), 0); // 0/0 is no number
	EXPECT_EQ(AddTimeSaturated(DmeTime_t(2147483000), DmeTime_t(1000)).GetTenthsOfMS(), 2147483647);
	EXPECT_EQ(SubtractTimeSaturated(DmeTime_t(-2147483000), DmeTime_t(1000)).GetTenthsOfMS(), -2147483647);
}

TEST_F(TimeFrameTest, NewElementsCarryTheirDefaults)
{
	CDmeTimeFrame* pFrame = New<CDmeTimeFrame>("DmeTimeFrame");
	ASSERT_NE(pFrame, nullptr);
	EXPECT_EQ(pFrame->GetStartTime(), DmeTime_t(0));
	EXPECT_EQ(pFrame->GetDuration(), DmeTime_t(0));
	EXPECT_FLOAT_EQ(pFrame->GetTimeScale(), 1.0f);
	EXPECT_TRUE(pFrame->FindAttribute("start")->IsFlagSet(FATTRIB_HAS_CALLBACK));
	EXPECT_FALSE(pFrame->FindAttribute("scale")->IsFlagSet(FATTRIB_HAS_CALLBACK));

	CDmeTimeSelection* pSelection = New<CDmeTimeSelection>("DmeTimeSelection");
	ASSERT_NE(pSelection, nullptr);
	EXPECT_EQ(pSelection->GetValue<DmeTime_t>("falloff_left").GetTenthsOfMS(), -2147483647);
	EXPECT_EQ(pSelection->GetValue<DmeTime_t>("hold_right").GetTenthsOfMS(), 2147483647);
	EXPECT_EQ(pSelection->GetValue<int>("interpolator_left"), 6);
	EXPECT_FLOAT_EQ(pSelection->GetValue<float>("threshold"), 0.0005f);
	EXPECT_EQ(pSelection->GetValue<DmeTime_t>("resampleinterval").GetTenthsOfMS(), 100);
	EXPECT_EQ(pSelection->GetValue<int>("recordingstate"), 3);
	EXPECT_FALSE(pSelection->GetValue<bool>("enabled"));
	// Attributes are linked newest first: the last of the table heads the list.
	EXPECT_STREQ(pSelection->FirstAttribute()->GetName(), "recordingstate");
}

TEST_F(TimeFrameTest, StartAndDurationChangesReachTheTrackThroughTheFilmClip)
{
	CDmeFilmClip* pClip = New<CDmeFilmClip>("DmeFilmClip", "shot");
	CDmeTrack* pTrack = New<CDmeTrack>("DmeTrack", "Film");
	ASSERT_NE(pClip, nullptr);
	ASSERT_NE(pTrack, nullptr);
	pTrack->AddClip(pClip);
	CDmeTimeFrame* pFrame = pClip->GetTimeFrame();
	ASSERT_NE(pFrame, nullptr);

	pTrack->SetStateBits(1);
	pFrame->SetTimeScale(2.0f); // not passed on
	pFrame->SetTimeOffset(DmeTime_t(5));
	EXPECT_EQ(pTrack->GetStateBits(), 1);
	pFrame->SetStartTime(DmeTime_t(10));
	EXPECT_EQ(pTrack->GetStateBits(), 0);

	// Bit 2 holds bit 0 against forwarded changes.
	pTrack->SetStateBits(1 | 4);
	pFrame->SetDuration(DmeTime_t(20));
	EXPECT_EQ(pTrack->GetStateBits(), 1 | 4);
}

TEST_F(TimeFrameTest, TwoFilmClipsSharingAFrameAndReferringToEachOtherEndTheNotice)
{
	CDmeFilmClip* pA = New<CDmeFilmClip>("DmeFilmClip", "a");
	CDmeFilmClip* pB = New<CDmeFilmClip>("DmeFilmClip", "b");
	pB->SetTimeFrame(pA->GetTimeFrame());
	pA->SetValue("other", pB->GetHandle());
	pB->SetValue("other", pA->GetHandle());
	pA->GetTimeFrame()->SetStartTime(DmeTime_t(7)); // would pass the notice round for ever
	EXPECT_EQ(pB->GetStartTime(), DmeTime_t(7));
}

TEST_F(TimeFrameTest, BookmarkShiftAndScaleTouchOnlyBookmarks)
{
	CDmeBookmarkSet* pSet = New<CDmeBookmarkSet>("DmeBookmarkSet");
	ASSERT_NE(pSet, nullptr);
	const int32 times[] = {3, -3, 100};
	CDmeBookmark* marks[3];
	for (int i = 0; i < 3; ++i)
	{
		marks[i] = New<CDmeBookmark>("DmeBookmark");
		marks[i]->SetTime(DmeTime_t(times[i]));
		marks[i]->SetDuration(DmeTime_t(11));
		pSet->Bookmarks().AddToTail(marks[i]);
	}
	// An entry of another type is refused by the array; a dangling one is skipped.
	CDmElement* pForeign = NewElement("DmElement", "x");
	EXPECT_EQ(pSet->Bookmarks().AddToTail(pForeign), -1);

	pSet->ScaleBookmarkTimes(0.5f);
	EXPECT_EQ(marks[0]->GetTime(), DmeTime_t(2));
	EXPECT_EQ(marks[1]->GetTime(), DmeTime_t(-1));
	EXPECT_EQ(marks[2]->GetTime(), DmeTime_t(50));
	EXPECT_EQ(marks[0]->GetDuration(), DmeTime_t(6)); // 5.5 rounds up

	pSet->ShiftBookmarkTimes(DmeTime_t(-100));
	EXPECT_EQ(marks[0]->GetTime(), DmeTime_t(-98));
	EXPECT_EQ(marks[2]->GetTime(), DmeTime_t(-50));
	EXPECT_EQ(marks[2]->GetDuration(), DmeTime_t(6));

	g_pDataModel->DestroyElement(marks[1]->GetHandle());
	pSet->ShiftBookmarkTimes(DmeTime_t(1));
	EXPECT_EQ(marks[0]->GetTime(), DmeTime_t(-97));
}
} // namespace
