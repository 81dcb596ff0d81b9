/*
 * Tests the logging system by registering listeners that record what reaches them. A channel's
 * verbosity decides whether a message passes, and the state on top of a stack holds the listeners
 * that hear it, besides a backdoor listener that hears messages in every state. Many tests begin
 * with a ScopedCapture, log something and then check the recorded entries; its destructor pops the
 * state again. Tests that change the verbosity of a shared channel put it back themselves.
 */
#include <plinth0/logging.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A copy of one delivered message. The texts are held as strings so that they stay valid after the
// Log call, while m_pMetaData remains the caller's pointer and may be followed only as long as its
// owner lives.
struct Entry_t
{
	LoggingSeverity_t m_Severity;
	std::string m_Text;
	LoggingChannelID_t m_Channel;
	Color m_Color;
	std::string m_File;
	int m_nLine;
	std::string m_Function;
	const LoggingMetaData_t* m_pMetaData;
};

struct CapturingListener final : ILoggingListener
{
	std::vector<Entry_t> m_Lines;
	int m_nFlushes = 0;
	void Log(const LoggingContext_t* ctx, const char* message) override
	{
		// A null file or function becomes an empty text, because a std::string may not be built
		// from null.
		m_Lines.push_back({ctx->m_Severity, message, ctx->m_ChannelID, ctx->m_Color, ctx->m_pFile ? ctx->m_pFile : "",
		                   ctx->m_nLine, ctx->m_pFunction ? ctx->m_pFunction : "", ctx->m_pMetaData});
	}
	void Flush() override { ++m_nFlushes; }
};

// Pushes an empty state holding only the listener for the test's duration.
struct ScopedCapture
{
	CapturingListener m_Listener;
	ScopedCapture()
	{
		LoggingSystem_PushLoggingState(false, true);
		LoggingSystem_RegisterLoggingListener(&m_Listener);
	}
	// The destructor body runs before the members are destroyed, so the state is gone before
	// m_Listener is.
	~ScopedCapture() { LoggingSystem_PopLoggingState(); }
};
} // namespace

TEST(Logging, VerbosityRuleTable)
{
	struct Case_t
	{
		int m_nVerbosity;
		LoggingSeverity_t m_Severity;
		bool m_bShown;
	};
	// Errors and asserts show from verbosity 0, warnings from 1, messages from 2 and details from
	// 3; a higher value such as 7 acts like 3.
	const Case_t cases[] = {
	    {0, LS_ERROR, true},    {0, LS_WARNING, false}, {0, LS_MESSAGE, false},  {1, LS_WARNING, true},
	    {1, LS_MESSAGE, false}, {2, LS_MESSAGE, true},  {2, LS_DETAILED, false}, {3, LS_DETAILED, true},
	    {7, LS_DETAILED, true}, {0, LS_ASSERT, true},
	};
	const LoggingChannelID_t id = LoggingSystem_RegisterLoggingChannel("TestVerbosityTable");
	for (const Case_t& c : cases)
	{
		LoggingSystem_SetChannelVerbosity(id, c.m_nVerbosity);
		EXPECT_EQ(LoggingSystem_IsChannelEnabled(id, c.m_Severity), c.m_bShown)
		    << "verbosity " << c.m_nVerbosity << " severity " << c.m_Severity;
		// A fresh capture for each row, so the count is 0 or 1 and not a running total.
		ScopedCapture capture;
		LoggingSystem_Log(id, c.m_Severity, "x\n");
		EXPECT_EQ(capture.m_Listener.m_Lines.size(), c.m_bShown ? 1u : 0u);
	}
}

TEST(Logging, DefaultChannelHidesDetailAndDeveloperChannelsNeedLevel)
{
	ScopedCapture capture;
	const LoggingChannelID_t id = LoggingSystem_RegisterLoggingChannel("TestVerbosity");
	LoggingSystem_Log(id, LS_DETAILED, "detail\n");
	LoggingSystem_Log(id, LS_MESSAGE, "message %d\n", 7);
	// Developer level 0 leaves the developer channels at verbosity 1: DevMsg is hidden, DevWarning shown.
	const int saved = LoggingSystem_GetChannelVerbosity(LOG_DEVELOPER);
	LoggingSystem_SetChannelVerbosity(LOG_DEVELOPER, 1);
	DevMsg("dev message\n");
	DevWarning("dev warning\n");
	LoggingSystem_SetChannelVerbosity(LOG_DEVELOPER, 2);
	DevMsg("dev message 2\n");
	LoggingSystem_SetChannelVerbosity(LOG_DEVELOPER, saved);
	const auto& lines = capture.m_Listener.m_Lines;
	// Five messages are logged; the detail and the first DevMsg are filtered out.
	ASSERT_EQ(lines.size(), 3u);
	EXPECT_EQ(lines[0].m_Text, "message 7\n");
	EXPECT_EQ(lines[1].m_Text, "dev warning\n");
	EXPECT_EQ(lines[1].m_Severity, LS_WARNING);
	EXPECT_EQ(lines[2].m_Text, "dev message 2\n");
}

TEST(Logging, ChannelsRegistryRecordsAndTags)
{
	const LoggingChannelID_t id =
	    LoggingSystem_RegisterLoggingChannel("TestDualHull", nullptr, 0, 2, Color(0x80, 0xFF, 0x80, 0xFF));
	// A second registration returns the existing id and changes nothing: the record below still
	// has the first spelling and colour.
	EXPECT_EQ(LoggingSystem_RegisterLoggingChannel("testdualhull"), id) << "names compare case-blind";
	EXPECT_EQ(LoggingSystem_FindChannel("TESTDUALHULL"), id);
	EXPECT_EQ(LoggingSystem_FindChannel("NoSuchChannelAnywhere"), INVALID_LOGGING_CHANNEL_ID);

	const LoggingChannel_t* record = LoggingSystem_GetChannel(id);
	ASSERT_NE(record, nullptr);
	EXPECT_STREQ(record->m_pName, "TestDualHull");
	EXPECT_EQ(record->m_ID, id);
	EXPECT_EQ(record->m_Color, Color(0x80, 0xFF, 0x80, 0xFF));
	// Valid ids run from 0 to the channel count minus 1; the first value on either side gives
	// null.
	EXPECT_EQ(LoggingSystem_GetChannel(-1), nullptr);
	EXPECT_EQ(LoggingSystem_GetChannel(LoggingSystem_GetChannelCount()), nullptr);
	ASSERT_NE(LoggingSystem_GetChannel(LOG_GENERAL), nullptr);

	// The tag callback runs once, at the first registration, with the new id.
	static LoggingChannelID_t s_TaggedId = INVALID_LOGGING_CHANNEL_ID;
	static int s_nCalls = 0;
	// The callback captures nothing, so it reports through the two statics.
	auto tagFunc = [](LoggingChannelID_t newId)
	{
		s_TaggedId = newId;
		++s_nCalls;
		// The channel must already be registered when the callback runs, since the callback tags
		// it by id.
		LoggingSystem_AddTagToChannel(newId, "MapBuilder");
	};
	const LoggingChannelID_t lm = LoggingSystem_RegisterLoggingChannel("TestLightMapper", tagFunc);
	// Registers the same name again; the callback may not run a second time.
	LoggingSystem_RegisterLoggingChannel("TestLightMapper", tagFunc);
	EXPECT_EQ(s_nCalls, 1);
	EXPECT_EQ(s_TaggedId, lm);
	EXPECT_TRUE(LoggingSystem_HasTag(lm, "MapBuilder"));
	EXPECT_FALSE(LoggingSystem_HasTag(lm, "Other"));
	EXPECT_FALSE(LoggingSystem_HasTag(id, "MapBuilder"));
}

TEST(Logging, ChannelColourIsUsedWhenTheMessageHasNone)
{
	ScopedCapture capture;
	const LoggingChannelID_t id =
	    LoggingSystem_RegisterLoggingChannel("TestColour", nullptr, 0, 2, Color(1, 2, 3, 255));
	LoggingSystem_Log(id, LS_MESSAGE, "a\n");
	// A colour given with the message wins over the channel's own.
	LoggingSystem_Log(id, LS_MESSAGE, Color(200, 10, 10), "b\n");
	ASSERT_EQ(capture.m_Listener.m_Lines.size(), 2u);
	EXPECT_EQ(capture.m_Listener.m_Lines[0].m_Color, Color(1, 2, 3, 255));
	EXPECT_EQ(capture.m_Listener.m_Lines[1].m_Color, Color(200, 10, 10));
}

TEST(Logging, MacrosCarrySourcePositionAndMessagesHaveNoLengthLimit)
{
	ScopedCapture capture;
	const LoggingChannelID_t id = LoggingSystem_RegisterLoggingChannel("TestMacros");
	// Must stay directly above the Log_Error call, as the + 1 stands for that next line.
	const int line = __LINE__ + 1;
	Log_Error(id, "error %s\n", "here");
	// Long enough that formatting into a fixed buffer of ordinary size would cut it off.
	const std::string big(100000, 'q');
	Log_Msg(id, "%s", big.c_str());
	Log_Detailed(id, "hidden\n");
	const auto& lines = capture.m_Listener.m_Lines;
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[0].m_Severity, LS_ERROR);
	EXPECT_EQ(lines[0].m_Text, "error here\n");
	// Searched for and not compared whole, because __FILE__ may include a path.
	EXPECT_NE(lines[0].m_File.find("logging_test.cpp"), std::string::npos);
	EXPECT_EQ(lines[0].m_nLine, line);
	// GoogleTest compiles the body of a TEST into a method named TestBody.
	EXPECT_NE(lines[0].m_Function.find("TestBody"), std::string::npos);
	EXPECT_EQ(lines[1].m_Text, big);
}

TEST(Logging, MetaDataTravelsWithOneMessage)
{
	ScopedCapture capture;
	LoggingMetaData_t meta;
	meta.SetTypeTag("ImageFmt");
	const unsigned char bytes[5] = {1, 2, 3, 4, 5};
	meta.SetData(bytes, sizeof(bytes));
	EXPECT_TRUE(meta.HasTypeTag("ImageFmt"));
	// The whole tag has to match: one character fewer or one more is a different tag.
	EXPECT_FALSE(meta.HasTypeTag("ImageFm"));
	EXPECT_FALSE(meta.HasTypeTag("ImageFmtX"));
	LoggingSystem_LogEx(LOG_GENERAL, LS_MESSAGE, __FILE__, __LINE__, __func__, &meta, Color(), "with image\n");
	Msg("without\n");
	ASSERT_EQ(capture.m_Listener.m_Lines.size(), 2u);
	// The listener gets the caller's own object and not a copy, so the addresses are equal.
	ASSERT_EQ(capture.m_Listener.m_Lines[0].m_pMetaData, &meta);
	EXPECT_EQ(meta.m_nDataSize, 5u);
	EXPECT_EQ(static_cast<const unsigned char*>(meta.m_pData)[4], 5);
	EXPECT_EQ(capture.m_Listener.m_Lines[1].m_pMetaData, nullptr);

	// The move leaves a null data pointer in meta, while the tag and size arrive in moved.
	LoggingMetaData_t moved(std::move(meta));
	EXPECT_EQ(meta.m_pData, nullptr);
	EXPECT_TRUE(moved.HasTypeTag("ImageFmt"));
	EXPECT_EQ(moved.m_nDataSize, 5u);
}

TEST(Logging, StateStackPushCopyClearPopAndReset)
{
	CapturingListener a, b;
	// Depths are compared with this starting value, so the test does not depend on how many states
	// are already there.
	const int depth = LoggingSystem_GetLoggingStateDepth();
	LoggingSystem_PushLoggingState(false, true);
	LoggingSystem_RegisterLoggingListener(&a);
	Msg("1\n");
	LoggingSystem_PushLoggingState(false, false); // copy: a stays
	LoggingSystem_RegisterLoggingListener(&b);
	Msg("2\n");
	LoggingSystem_PushLoggingState(); // cleared: nobody hears
	EXPECT_EQ(LoggingSystem_GetLoggingStateDepth(), depth + 3);
	Msg("3\n");
	// Back to the copied state, which still holds a and b.
	LoggingSystem_PopLoggingState();
	// Takes a out of the copy only. The state below keeps its own list, so a hears "6" again
	// later.
	LoggingSystem_UnregisterLoggingListener(&a);
	Msg("4\n");
	// Drops b as well, so "5" reaches neither listener.
	LoggingSystem_ResetCurrentLoggingState();
	Msg("5\n");
	LoggingSystem_PopLoggingState();
	Msg("6\n");
	LoggingSystem_PopLoggingState();
	EXPECT_EQ(LoggingSystem_GetLoggingStateDepth(), depth);

	auto texts = [](const CapturingListener& l)
	{
		std::string s;
		for (const Entry_t& e : l.m_Lines)
			s += e.m_Text;
		return s;
	};
	EXPECT_EQ(texts(a), "1\n2\n6\n");
	EXPECT_EQ(texts(b), "2\n4\n");
}

TEST(Logging, BottomStateIsNeverPopped)
{
	// Unwinds to the bottom state, whatever was pushed before; the further pop below must then
	// change nothing.
	while (LoggingSystem_GetLoggingStateDepth() > 1)
		LoggingSystem_PopLoggingState();
	LoggingSystem_PopLoggingState();
	EXPECT_EQ(LoggingSystem_GetLoggingStateDepth(), 1);
	// The bottom state prints to standard output, so the text is caught there and not by a
	// listener.
	testing::internal::CaptureStdout();
	Msg("still printed %d\n", 3);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "still printed 3\n");
}

TEST(Logging, BackdoorListenerHearsEveryStateOnce)
{
	CapturingListener backdoor;
	LoggingSystem_RegisterBackdoorLoggingListener(&backdoor);
	{
		ScopedCapture capture;
		Msg("a\n");
		// Hides the capture's listener, so "b" and "c" reach only the backdoor and the capture
		// ends up with one line.
		LoggingSystem_PushLoggingState();
		Warning("b\n");
		LoggingSystem_RegisterLoggingListener(&backdoor); // also in the state: still one delivery
		Msg("c\n");
		LoggingSystem_PopLoggingState();
		EXPECT_EQ(capture.m_Listener.m_Lines.size(), 1u);
		// The capture's state is on top again, and one flush has to reach both it and the
		// backdoor.
		LoggingSystem_FlushListeners();
		EXPECT_EQ(capture.m_Listener.m_nFlushes, 1);
		EXPECT_EQ(backdoor.m_nFlushes, 1);
	}
	// Ends the backdoor before "d" is logged, and before the listener goes out of scope.
	LoggingSystem_ResetBackdoorLoggingState();
	{
		ScopedCapture capture;
		Msg("d\n");
	}
	ASSERT_EQ(backdoor.m_Lines.size(), 3u);
	EXPECT_EQ(backdoor.m_Lines[0].m_Text, "a\n");
	EXPECT_EQ(backdoor.m_Lines[1].m_Text, "b\n");
	EXPECT_EQ(backdoor.m_Lines[2].m_Text, "c\n");
}

TEST(Logging, ListenerMayLogWhileBeingCalled)
{
	struct Echo final : ILoggingListener
	{
		int m_nDepth = 0;
		std::vector<std::string> m_Seen;
		void Log(const LoggingContext_t*, const char* message) override
		{
			// Recorded before the nested message is sent, so "x" comes first in the list.
			m_Seen.emplace_back(message);
			// Only the first call logs again. The nested call finds the counter at 1 and stops,
			// otherwise the echo would never end. A delivery that held a non-recursive lock while
			// calling listeners would hang here.
			if (m_nDepth++ == 0)
				Msg("echo of %s", message);
		}
	} echo;
	LoggingSystem_PushLoggingState();
	LoggingSystem_RegisterLoggingListener(&echo);
	Msg("x\n");
	LoggingSystem_PopLoggingState();
	ASSERT_EQ(echo.m_Seen.size(), 2u);
	EXPECT_EQ(echo.m_Seen[1], "echo of x\n");
}

TEST(Logging, EveryListenerOfALargeStateHearsEachMessageOnce)
{
	// More listeners than the delivery keeps on the stack, the backdoor among them.
	CapturingListener listeners[11];
	LoggingSystem_PushLoggingState(false, true);
	for (CapturingListener& listener : listeners)
		LoggingSystem_RegisterLoggingListener(&listener);
	// The last listener is now in the state and is the backdoor too, and must still hear each
	// message only once.
	LoggingSystem_RegisterBackdoorLoggingListener(&listeners[10]);
	Msg("one\n");
	Warning("two\n");
	// Both registrations end before the checks, because a failed ASSERT leaves the test at once
	// and the array with it.
	LoggingSystem_PopLoggingState();
	LoggingSystem_ResetBackdoorLoggingState();
	for (const CapturingListener& listener : listeners)
	{
		ASSERT_EQ(listener.m_Lines.size(), 2u);
		EXPECT_EQ(listener.m_Lines[0].m_Text, "one\n");
		EXPECT_EQ(listener.m_Lines[1].m_Text, "two\n");
	}
}

TEST(Logging, AssertionsReportOncePerCallSite)
{
	ScopedCapture capture;
	// One call site failing three times gives one report. The next Assert is another site and
	// gives the second, and the true one gives none.
	for (int i = 0; i < 3; ++i)
		Assert(i < 0);
	Assert(1 + 1 == 3);
	Assert(true);
	const auto& lines = capture.m_Listener.m_Lines;
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[0].m_Severity, LS_ERROR);
	// rfind from position 0 can only match at the start, so this tests for a prefix; the source
	// position follows the bracket.
	EXPECT_EQ(lines[0].m_Text.rfind("Assertion failed: i < 0 (", 0), 0u) << lines[0].m_Text;
	EXPECT_NE(lines[0].m_Text.find("logging_test.cpp:"), std::string::npos);
	EXPECT_EQ(lines[1].m_Text.rfind("Assertion failed: 1 + 1 == 3 (", 0), 0u);

	SetAssertionPrompt(1, 2);
	SetAssertionPrompt(0, 3);
	EXPECT_EQ(GetAssertionPrompt(1), 2);
	EXPECT_EQ(GetAssertionPrompt(0), 3);
}

TEST(Logging, TimestampedLogIsDetailOnGeneral)
{
	ScopedCapture capture;
	COM_TimestampedLog("hidden at default verbosity");
	LoggingSystem_SetChannelVerbosity(LOG_GENERAL, 3);
	COM_TimestampedLog("module %s", "x");
	// Put back before the first ASSERT, so that a failure cannot leave the shared channel at 3.
	LoggingSystem_SetChannelVerbosity(LOG_GENERAL, 2);
	ASSERT_EQ(capture.m_Listener.m_Lines.size(), 1u);
	const std::string& text = capture.m_Listener.m_Lines[0].m_Text;
	EXPECT_EQ(capture.m_Listener.m_Lines[0].m_Severity, LS_DETAILED);
	// "[" + "%8.3f" + "] module x\n"
	ASSERT_EQ(text.size(), 1u + 8u + 2u + 8u + 1u);
	EXPECT_EQ(text[0], '[');
	EXPECT_EQ(text.substr(9), "] module x\n");
	// Index 0 is the bracket and 1 to 4 are the whole seconds padded with blanks, so the point
	// stands at 5.
	EXPECT_EQ(text[5], '.');

	const int first = TimestampedEventMsg(0, "%s", "module");
	const int second = TimestampedEventMsg(0, "%s", "other");
	EXPECT_NE(first, second);
	// An event given an existing id returns that same id.
	EXPECT_EQ(TimestampedEvent(0, first, 2), first);
	EXPECT_EQ(capture.m_Listener.m_Lines.size(), 1u) << "timed events log nothing";
}

TEST(LoggingDeathTest, FatalErrorLogsFlushesAndExitsWithOne)
{
	// Makes the child process run the test binary anew instead of going on from a fork, which is
	// unreliable once other threads exist.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(Plat_FatalError("fatal number %d\n", 42), testing::ExitedWithCode(1), "fatal number 42");
	// The listeners are flushed before the process ends: a flush that writes proves it ran.
	struct Flusher final : ILoggingListener
	{
		void Log(const LoggingContext_t*, const char*) override {}
		// Writes to stderr because EXPECT_EXIT matches its pattern against that stream.
		void Flush() override { std::fputs("listener flushed\n", stderr); }
	};
	// The block runs in the child process, so the listener registered there never enters this
	// process's logging state.
	EXPECT_EXIT(
	    {
		    static Flusher f;
		    LoggingSystem_RegisterLoggingListener(&f);
		    Plat_FatalError("x\n");
	    },
	    testing::ExitedWithCode(1), "listener flushed");
}

TEST(Logging, NonFatalErrorLogsAtErrorSeverityAndReturns)
{
	ScopedCapture capture;
	// This call returns, unlike Plat_FatalError, so the checks can follow in the same process.
	Plat_NonFatalErrorFunc("not fatal %d\n", 1);
	ASSERT_EQ(capture.m_Listener.m_Lines.size(), 1u);
	EXPECT_EQ(capture.m_Listener.m_Lines[0].m_Severity, LS_ERROR);
	EXPECT_EQ(capture.m_Listener.m_Lines[0].m_Text, "not fatal 1\n");
}
