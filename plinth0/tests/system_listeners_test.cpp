/*
 * Feeds hand-built logging contexts to the coloured console listener and the file listener and
 * compares what they write. Console cases write to a temporary stream or to captured stdout. File
 * cases connect a CScratchResolver, which maps log names into a fresh temporary folder, then read
 * the file back from that folder. The last case goes through the logging system instead of calling
 * Log directly. Text has to be flushed or the log closed before it is read back, except after a
 * severe message, which Log itself must bring to disk.
 */
#include <plinth0/consolelogginglistener.h>
#include <plinth0/filelogginglistener.h>
#include <plinth0/strtools_file.h>

#include <gtest/gtest.h>

#include "logfile_bytes.h"
#include <testsupport/filebytes.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>

namespace
{
// Returns everything written to the stream so far, from its start. The caller still owns the
// stream and closes it.
std::string ReadStream(std::FILE* f)
{
	// A stream open for both directions needs a flush or a reposition between writing and reading.
	std::fflush(f);
	std::rewind(f);
	std::string s;
	char buffer[512];
	std::size_t n;
	// A short count is still appended and only a count of 0 ends the loop: 700 bytes arrive as 512
	// and then 188.
	while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
		s.append(buffer, n);
	return s;
}

using testsupport::ReadFileBytes;

// Leaves m_Flags as LoggingContext_t constructs it; the console-only case sets that field itself.
LoggingContext_t Context(LoggingSeverity_t severity, Color color = Color(), LoggingChannelID_t channel = LOG_GENERAL)
{
	LoggingContext_t ctx;
	ctx.m_ChannelID = channel;
	ctx.m_Severity = severity;
	ctx.m_Color = color;
	return ctx;
}

// Resolves names into a scratch folder of the test.
struct CScratchResolver final : ILogFilePathResolver
{
	std::string m_Folder;
	CScratchResolver()
	{
		// mkdtemp replaces the six X in place, so the pattern must be a writable array and not a
		// pointer to a literal.
		char pattern[] = "/tmp/plinth0_listenerXXXXXX";
		m_Folder = mkdtemp(pattern);
	}
	bool ResolveLogFilePath(const char* fileName, const char* pathID, char* out, int outSize) override
	{
		// Null is refused first because building a std::string from a null pointer is undefined.
		if (!pathID || std::string(pathID) != "DEFAULT_WRITE_PATH")
			return false;
		// snprintf returns the length it needed without the terminator, so a result equal to
		// outSize already means a cut path: ten characters into outSize 10 return 10 and are
		// refused.
		return std::snprintf(out, outSize, "%s/%s", m_Folder.c_str(), fileName) < outSize;
	}
	std::string Path(const char* name) const { return m_Folder + "/" + name; }
};

} // namespace

TEST(ColorizedListener, ColoursAreEscapesOnlyWhenEnabledAndIntenseAbove128)
{
	struct Case_t
	{
		bool m_bAnsi;
		Color m_Color;
		const char* m_pExpected;
	};
	// One bright channel is enough for the bold escape: 0,0,129 gets it, while 100,100,100 gets
	// the colour alone.
	const Case_t cases[] = {
	    {true, Color(200, 10, 10), "\x1b[1m\x1b[38;2;200;10;10mred\n\x1b[0m"},
	    {true, Color(100, 100, 100), "\x1b[38;2;100;100;100mred\n\x1b[0m"},
	    {true, Color(0, 0, 129), "\x1b[1m\x1b[38;2;0;0;129mred\n\x1b[0m"},
	    {true, Color(), "red\n"}, // all four zero: no colour of its own
	    {false, Color(200, 10, 10), "red\n"},
	};
	for (const Case_t& c : cases)
	{
		std::FILE* f = std::tmpfile();
		ASSERT_NE(f, nullptr);
		CColorizedLoggingListener listener(f);
		EXPECT_FALSE(listener.m_ColorContext.m_bAnsi) << "a file is not a terminal";
		// Detection has just turned escapes off for the temporary file, so each row sets the
		// switch by hand before logging.
		listener.m_ColorContext.m_bAnsi = c.m_bAnsi;
		const LoggingContext_t ctx = Context(LS_MESSAGE, c.m_Color);
		listener.Log(&ctx, "red\n");
		EXPECT_EQ(ReadStream(f), c.m_pExpected);
		std::fclose(f);
	}
}

// Each set returns the state to hand back to the matching restore, and restores run in reverse
// order. The reset escape clears every attribute, so going back to the outer colour writes the
// reset and then 1;2;3 again, while going back to state 0 writes the reset alone.
TEST(ColorizedListener, NestedColourIsRestored)
{
	std::FILE* f = std::tmpfile();
	Win32ConsoleColorContext_t ctx;
	InitWin32ConsoleColorContext(&ctx);
	ctx.m_pStream = f;
	ctx.m_bAnsi = true;
	const int outer = SetWin32ConsoleColor(&ctx, 1, 2, 3, 0);
	EXPECT_EQ(outer, 0);
	const int inner = SetWin32ConsoleColor(&ctx, 4, 5, 6, 1);
	RestoreWin32ConsoleColor(&ctx, inner);
	RestoreWin32ConsoleColor(&ctx, outer);
	EXPECT_EQ(ReadStream(f), "\x1b[38;2;1;2;3m\x1b[1m\x1b[38;2;4;5;6m\x1b[0m\x1b[38;2;1;2;3m\x1b[0m");
	std::fclose(f);
}

// A break needs a previous severity that differs, a severity other than message, and a column
// other than 0. Only the third call meets all of these; each of the others lacks at least one.
TEST(ColorizedListener, WarningAfterUnfinishedLineStartsOnNewLine)
{
	testing::internal::CaptureStdout();
	// Written after the capture begins, so the expected text starts with this newline.
	Z_fwrite("\n", 1, 1, stdout); // column 0, whatever ran before
	{
		CColorizedLoggingListener listener; // stdout, not a terminal under capture: no escapes
		listener.m_bSuppressDebugger = true;
		const LoggingContext_t msg = Context(LS_MESSAGE);
		const LoggingContext_t warn = Context(LS_WARNING);
		const LoggingContext_t err = Context(LS_ERROR);
		listener.Log(&warn, "first warning without break"); // no previous severity: no break
		listener.Log(&msg, "loading...");                   // a message: no break for messages
		listener.Log(&warn, "warning one");                 // severity changed, column != 0: break
		listener.Log(&warn, "warning two\n");               // same severity: no extra break
		listener.Log(&err, "error at column 0\n");          // column 0: no break
		EXPECT_EQ(listener.m_nPreviousSeverity, LS_ERROR);
	}
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
	          "\nfirst warning without breakloading...\nwarning onewarning two\nerror at column 0\n");
}

TEST(ColorizedListener, SuppressedConsoleWritesNothing)
{
	std::FILE* f = std::tmpfile();
	CColorizedLoggingListener listener(f);
	listener.m_bSuppressConsole = true;
	const LoggingContext_t ctx = Context(LS_ERROR, Color(255, 0, 0));
	listener.Log(&ctx, "x\n");
	listener.Flush();
	EXPECT_EQ(ReadStream(f), "");
	// Suppression stops the output but not the bookkeeping: the severity is still remembered.
	EXPECT_EQ(listener.m_nPreviousSeverity, LS_ERROR);
	std::fclose(f);
}

TEST(FileListener, PrefixesTimeAndChannelAtLineStarts)
{
	CScratchResolver resolver;
	CFileLoggingListener listener;
	listener.SetPathResolver(&resolver);
	ASSERT_TRUE(listener.SetLogFile("console.log", FILELOG_TIMESTAMP | FILELOG_CHANNEL_NAME, "DEFAULT_WRITE_PATH"));
	const LoggingChannelID_t channel = LoggingSystem_RegisterLoggingChannel("Quarn1Import");
	const LoggingContext_t named = Context(LS_MESSAGE, Color(), channel);
	const LoggingContext_t general = Context(LS_MESSAGE);
	listener.Log(&named, "one line\n");
	listener.Log(&general, "general\n");
	// No newline ends this piece, so the next one continues the same line and gets no second
	// prefix.
	listener.Log(&named, "start ");
	listener.Log(&named, "and end\n");
	listener.Log(&general, ""); // empty: nothing, not even a prefix
	listener.CloseLogFile();

	const std::string text = ReadFileBytes(resolver.Path("console.log"));
	ASSERT_EQ(text.substr(0, 3), kLogFileBom);
	// The ranges check the shape and not the calendar: 19/39 would match too.
	const std::string ts = "[0-1][0-9]/[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] ";
	const std::regex expected(ts + "\\[Quarn1Import\\] one line\n" + ts + "general\n" + ts +
	                          "\\[Quarn1Import\\] start and end\n");
	// regex_match must cover the whole text, so a stray prefix from the empty message would fail
	// here.
	EXPECT_TRUE(std::regex_match(text.substr(3), expected)) << text;
}

TEST(FileListener, ConsoleOnlyMessagesStayOutAndChannelOnlyPrefix)
{
	CScratchResolver resolver;
	CFileLoggingListener listener;
	listener.SetPathResolver(&resolver);
	ASSERT_TRUE(listener.SetLogFile("c.log", FILELOG_CHANNEL_NAME, "DEFAULT_WRITE_PATH"));
	const LoggingChannelID_t channel = LoggingSystem_RegisterLoggingChannel("TestFileChannel");
	LoggingContext_t consoleOnly = Context(LS_MESSAGE, Color(), channel);
	consoleOnly.m_Flags = LCF_CONSOLE_ONLY;
	listener.Log(&consoleOnly, "secret\n");
	const LoggingContext_t named = Context(LS_MESSAGE, Color(), channel);
	listener.Log(&named, "kept\n");
	listener.CloseLogFile();
	EXPECT_EQ(ReadFileBytes(resolver.Path("c.log")), kLogFileBom + "[TestFileChannel] kept\n");
}

TEST(FileListener, ErrorSeverityIsOnDiskWhenLogReturns)
{
	CScratchResolver resolver;
	CFileLoggingListener listener;
	listener.SetPathResolver(&resolver);
	ASSERT_TRUE(listener.SetLogFile("e.log", 0, "DEFAULT_WRITE_PATH"));
	const LoggingContext_t severe = Context(LS_ASSERT);
	// Nothing flushes or closes the listener before the read below, so Log has to do it for this
	// severity.
	listener.Log(&severe, "on disk now\n");
	EXPECT_EQ(ReadFileBytes(resolver.Path("e.log")), kLogFileBom + "on disk now\n");
}

TEST(FileListener, TruncateOrAppend)
{
	CScratchResolver resolver;
	{
		// The temporary stream closes at the end of the statement, so the old text is on disk
		// before the listener opens the file.
		std::ofstream(resolver.Path("a.log")) << "old\n";
	}
	CFileLoggingListener listener;
	listener.SetPathResolver(&resolver);
	ASSERT_TRUE(listener.SetLogFile("a.log", FILELOG_APPEND, "DEFAULT_WRITE_PATH"));
	const LoggingContext_t ctx = Context(LS_MESSAGE);
	listener.Log(&ctx, "appended\n");
	listener.Flush();
	EXPECT_EQ(ReadFileBytes(resolver.Path("a.log")), "old\nappended\n") << "no byte-order mark inside a non-empty file";

	// Reopens while the log is still open. Without FILELOG_APPEND the earlier text goes, and the
	// now empty file gets its byte-order mark.
	ASSERT_TRUE(listener.SetLogFile("a.log", 0, "DEFAULT_WRITE_PATH"));
	listener.Log(&ctx, "fresh\n");
	listener.CloseLogFile();
	EXPECT_EQ(ReadFileBytes(resolver.Path("a.log")), kLogFileBom + "fresh\n");
}

TEST(FileListener, FailuresLeaveItClosed)
{
	CFileLoggingListener listener;
	// Must run before a resolver is set. The next two failures come from a refused path ID and
	// from a folder that does not exist.
	EXPECT_FALSE(listener.SetLogFile("x.log", 0, "DEFAULT_WRITE_PATH")) << "no file system connected";
	CScratchResolver resolver;
	listener.SetPathResolver(&resolver);
	EXPECT_FALSE(listener.SetLogFile("x.log", 0, "UNKNOWN_ID"));
	EXPECT_FALSE(listener.SetLogFile("no/such/folder/x.log", 0, "DEFAULT_WRITE_PATH"));
	EXPECT_FALSE(listener.IsOpen());
	const LoggingContext_t ctx = Context(LS_ERROR);
	listener.Log(&ctx, "dropped\n"); // must not crash
	EXPECT_EQ(listener.CloseLogFile(), 0);
	EXPECT_EQ(listener.GetFlags(), 0);
}

TEST(FileListener, WorksAsRegisteredListener)
{
	CScratchResolver resolver;
	CFileLoggingListener listener;
	listener.SetPathResolver(&resolver);
	ASSERT_TRUE(listener.SetLogFile("r.log", 0, "DEFAULT_WRITE_PATH"));
	// The listener is a local object, so it is registered inside a pushed state that is popped
	// before the object is destroyed.
	LoggingSystem_PushLoggingState();
	LoggingSystem_RegisterLoggingListener(&listener);
	Msg("through the system %d\n", 5);
	Warning("warned\n");
	// The listener stays open until the test ends, so the flush is what puts both lines in the
	// file for the read below.
	LoggingSystem_FlushListeners();
	LoggingSystem_PopLoggingState();
	EXPECT_EQ(ReadFileBytes(resolver.Path("r.log")), kLogFileBom + "through the system 5\nwarned\n");
}
