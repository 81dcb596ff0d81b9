// The log capture: what it keeps, what it filters out, and the logging state it leaves behind.
#include <logtestsupport/logcapture.h>

#include <gtest/gtest.h>

#include <string>

using testsupport::CLogCapture;
using testsupport::LogCaptureMode_t;

TEST(LogCapture, KeepsEachMessageWithItsSeverityAndColour)
{
	CLogCapture log;
	Msg("first %d\n", 1);
	Warning("second\n");
	LoggingSystem_LogEx(LOG_GENERAL, LS_WARNING, __FILE__, __LINE__, __func__, nullptr, Color(1, 2, 3, 255), "third\n");

	// This must stop the test on failure, since the lines below index into the vector.
	ASSERT_EQ(log.m_Lines.size(), 3u);
	EXPECT_EQ(log.All(), "first 1\nsecond\nthird\n");
	EXPECT_EQ(log.m_Lines[0].m_Severity, LS_MESSAGE);
	EXPECT_EQ(log.m_Lines[1].m_Severity, LS_WARNING);
	// Part of a message is enough for Find.
	const testsupport::LoggedLine_t* third = log.Find("thi");
	ASSERT_NE(third, nullptr);
	EXPECT_EQ(third->m_Color.GetRawColor(), Color(1, 2, 3, 255).GetRawColor());
	EXPECT_TRUE(log.Contains("second"));
	EXPECT_TRUE(log.Has("first 1"));
	EXPECT_FALSE(log.Contains("fourth"));
	EXPECT_EQ(log.Find("fourth"), nullptr);
}

TEST(LogCapture, DropsWhatIsBelowItsLeastSeverity)
{
	// The default mode hides messages from listeners installed earlier, which keeps this test's
	// output quiet. The second capture then joins the same logging state.
	CLogCapture quiet;
	CLogCapture log(LogCaptureMode_t::Alongside, LS_WARNING);
	Msg("chatter\n");
	Warning("careful\n");
	EXPECT_EQ(log.All(), "careful\n");
	EXPECT_EQ(log.m_Lines.size(), 1u);
}

TEST(LogCapture, SilencedHidesEarlierListenersAndPutsThemBack)
{
	CLogCapture quiet;
	// Taken after the quiet capture has added its own state. The outer capture joins that state
	// without adding one, so only the inner capture raises the depth, by exactly one.
	const int depth = LoggingSystem_GetLoggingStateDepth();
	CLogCapture outer(LogCaptureMode_t::Alongside);
	{
		CLogCapture inner;
		EXPECT_EQ(LoggingSystem_GetLoggingStateDepth(), depth + 1);
		Msg("inner only\n");
	}
	EXPECT_EQ(LoggingSystem_GetLoggingStateDepth(), depth);
	Msg("both\n");
	// The missing "inner only" shows that the inner capture kept its message from the outer one.
	EXPECT_EQ(outer.All(), "both\n");
}

TEST(LogCapture, AlongsideSharesMessagesWithTheListenersAlreadyThere)
{
	CLogCapture quiet;
	CLogCapture first(LogCaptureMode_t::Alongside);
	{
		CLogCapture second(LogCaptureMode_t::Alongside);
		Msg("shared\n");
		EXPECT_EQ(second.All(), "shared\n");
	}
	// The second one unregistered itself: logging on after it is gone is safe and reaches the first only.
	Msg("after\n");
	EXPECT_EQ(first.All(), "shared\nafter\n");
	// The quiet capture was there first and shares its state with both others, so it also receives
	// each message once.
	EXPECT_EQ(quiet.All(), "shared\nafter\n");
}
