// The test Pulse system forgets the wakes and resumes queued for a cursor once its yield ends, also when many
// yields end together (an instance shutting down) and the cursors are gone.
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsetimedcells.h>
#include <pulse_runtime_testing/testpulseinstance.h>
#include <pulse_runtime_testing/testpulsesystem.h>

#include <gtest/gtest.h>

#include <vector>

TEST(TestPulseSystem, WakesAndResumesOfEndedYieldsAreForgotten)
{
	CTestPulseSystem system;
	CTestPulseGraphInstance instance(&system);
	CPulseCell_FireCursors cell;
	std::vector<CPulseExecCursor*> cursors;
	for (int32 i = 0; i < 40; ++i)
	{
		auto* cursor = new CPulseExecCursor(&instance);
		cursor->YieldAt(&cell);
		system.ScheduleCursorWake(cursor, 1.0f + float(i));
		system.ScheduleCursorResume(cursor, CPulse_ResumePoint());
		cursors.push_back(cursor);
	}
	system.NotifyCursorObserver(3, 0, 0); // an observer result names no cursor and stays
	ASSERT_EQ(system.GetPendingWakeCount(), 40);
	ASSERT_EQ(system.GetPendingResumeCount(), 41);

	// Every other cursor goes, its yield ending as it is deleted; one more only stops waiting.
	for (int32 i = 0; i < 40; i += 2)
	{
		delete cursors[size_t(i)];
		cursors[size_t(i)] = nullptr;
	}
	cursors[1]->EndYield();
	EXPECT_EQ(system.GetPendingWakeCount(), 19);
	EXPECT_EQ(system.GetPendingResumeCount(), 20);
	float remaining = 0.0f;
	EXPECT_FALSE(system.IsWakePending(cursors[1]));
	EXPECT_TRUE(system.IsWakePending(cursors[3], &remaining));
	EXPECT_FLOAT_EQ(remaining, 4.0f);

	// Waiting again, the cursor gets only what is queued from now on.
	cursors[1]->YieldAt(&cell);
	EXPECT_FALSE(system.IsWakePending(cursors[1]));
	system.ScheduleCursorWake(cursors[1], 0.5f);
	EXPECT_TRUE(system.IsWakePending(cursors[1], &remaining));
	EXPECT_FLOAT_EQ(remaining, 0.5f);
	EXPECT_EQ(system.GetPendingWakeCount(), 20);

	for (CPulseExecCursor* cursor : cursors)
		delete cursor;
	EXPECT_EQ(system.GetPendingWakeCount(), 0);
	EXPECT_EQ(system.GetPendingResumeCount(), 1);
}
