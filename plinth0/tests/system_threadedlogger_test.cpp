/*
 * Checks the threaded logger in two ways: a subclass records in memory the blocks handed to
 * WriteBlocks, and the file logger is judged by reading back the bytes on disk. Text enters
 * through Write, is queued as blocks, and comes out on the writer thread, in Flush or in Stop.
 * Tests that need exact batches take the logger's mutex after Start and keep it through Flush, so
 * the writer thread can't drain the queue first. The recorded fields are read either under that
 * mutex or after Stop, because the writer thread may be changing them at other times.
 */
#include <plinth0/threadedlogger.h>

#include <gtest/gtest.h>

#include "logfile_bytes.h"
#include <testsupport/filebytes.h>
#include <testsupport/scratchfolder.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Records what the writer hands over; WriteBlocks only runs with the logger's mutex held.
class CRecordingLogger final : public CThreadedLogger
{
public:
	// Stop has to run here, while the overrides and the recording fields still exist. In the base
	// destructor the derived part is already gone, and a writer thread still running would call
	// into it.
	~CRecordingLogger() override { Stop(); }

	// One entry per WriteBlocks call, while m_Lengths and m_Heap get one entry per block, so 1300
	// queued blocks give three entries here and 1300 there.
	std::vector<int> m_Batches;
	std::vector<int> m_Lengths;
	std::vector<bool> m_Heap;
	std::string m_Text;
	int m_nCloses = 0;
	int m_nFlushes = 0;

protected:
	void WriteBlocks(LogBlock_t** blocks, int count) override
	{
		m_Batches.push_back(count);
		for (int i = 0; i < count; ++i)
		{
			m_Lengths.push_back(blocks[i]->m_nLength);
			m_Heap.push_back(blocks[i]->m_pHeapData != nullptr);
			// The bytes are copied during the call and no block pointer is kept, so the record
			// doesn't depend on how long the logger keeps its blocks.
			m_Text.append(blocks[i]->Bytes(), static_cast<std::size_t>(blocks[i]->m_nLength));
		}
	}
	void CloseOutput() override { ++m_nCloses; }
	void FlushOutput() override { ++m_nFlushes; }
};

std::string Pattern(int length)
{
	std::string s(static_cast<std::size_t>(length), '\0');
	// Steps of 7 through 26 letters (a, h, o, v, c, ...) repeat only after 26 characters. As 512
	// is not a multiple of 26, neighbouring full blocks differ, and swapped or doubled blocks show
	// up in the comparison.
	for (int i = 0; i < length; ++i)
		s[i] = static_cast<char>('a' + (i * 7) % 26);
	return s;
}

using testsupport::ReadFileBytes;
} // namespace

TEST(ThreadedLogger, LayoutAndAlignment)
{
	EXPECT_EQ(sizeof(LogBlock_t), 544u);
	EXPECT_EQ(alignof(CThreadedLogger) % 16, 0u);
}

TEST(ThreadedLogger, SplitsTextIntoBlocks)
{
	struct Case_t
	{
		int m_nLength;
		std::vector<int> m_Blocks;
		bool m_bHeap;
	};
	// Up to 4096 bytes (8 x 512) a text is cut into blocks of 512 plus a remainder, so 1025
	// becomes 512, 512, 1. One byte more and it travels whole in a single heap block.
	const Case_t cases[] = {
	    {1, {1}, false},
	    {512, {512}, false},
	    {513, {512, 1}, false},
	    {1000, {512, 488}, false},
	    {1024, {512, 512}, false},
	    {1025, {512, 512, 1}, false},
	    {4096, {512, 512, 512, 512, 512, 512, 512, 512}, false},
	    {4097, {4097}, true},
	    {5000, {5000}, true},
	};
	for (const Case_t& c : cases)
	{
		// A new logger for each case keeps the recorded lengths and text of the previous case out
		// of the comparison.
		CRecordingLogger logger;
		logger.Start();
		CAutoLock hold(logger.GetMutex()); // keeps the writer off until we flush
		const std::string text = Pattern(c.m_nLength);
		logger.Write(text.data(), c.m_nLength);
		logger.Flush();
		EXPECT_EQ(logger.m_Lengths, c.m_Blocks) << "length " << c.m_nLength;
		EXPECT_EQ(logger.m_Text, text) << "length " << c.m_nLength;
		for (bool heap : logger.m_Heap)
			EXPECT_EQ(heap, c.m_bHeap) << "length " << c.m_nLength;
	}
}

TEST(ThreadedLogger, WritesInBatchesOf512)
{
	CRecordingLogger logger;
	logger.Start();
	{
		CAutoLock hold(logger.GetMutex());
		// Each one-byte write stays a block of its own, so 1300 blocks leave as 512 + 512 + 276.
		// The output is flushed once at the end, not once per batch.
		for (int i = 0; i < 1300; ++i)
			logger.Write("x", 1);
		logger.Flush();
		EXPECT_EQ(logger.m_Batches, (std::vector<int>{512, 512, 276}));
		EXPECT_EQ(logger.m_nFlushes, 1);
	}
}

TEST(ThreadedLogger, DropsBadInputAndTextWhileStopped)
{
	CRecordingLogger logger;
	logger.Write("early", 5);
	logger.Start();
	{
		CAutoLock hold(logger.GetMutex());
		// Null text and lengths of zero or below are ignored without disturbing the queue: "ok",
		// written after them, still arrives.
		logger.Write(nullptr, 3);
		logger.Write("abc", 0);
		logger.Write("abc", -1);
		logger.Write("ok", 2);
		logger.Flush();
	}
	// Stop returns the state the logger was in before the call, so RUNNING here means that this
	// call did the stopping.
	EXPECT_EQ(logger.Stop(), CThreadedLogger::STATE_RUNNING);
	logger.Write("late", 4);
	EXPECT_EQ(logger.m_Text, "ok");
	EXPECT_EQ(logger.m_nCloses, 1);
}

TEST(ThreadedLogger, StopSemantics)
{
	CRecordingLogger logger;
	EXPECT_EQ(logger.Stop(), CThreadedLogger::STATE_STOPPED) << "never started";
	logger.Start();
	EXPECT_EQ(logger.GetState(), CThreadedLogger::STATE_RUNNING);
	logger.Write("queued right before stop", 24);
	// Stop writes out what is still queued before it returns, so the text can be checked right
	// after it without a Flush.
	EXPECT_EQ(logger.Stop(), CThreadedLogger::STATE_RUNNING);
	EXPECT_EQ(logger.m_Text, "queued right before stop");
	EXPECT_EQ(logger.Stop(), CThreadedLogger::STATE_STOPPED);
	EXPECT_EQ(logger.m_nCloses, 1) << "a second stop changes nothing";
	// It can run again after a stop.
	logger.Start();
	logger.Write("again", 5);
	logger.Stop();
	EXPECT_EQ(logger.m_Text, "queued right before stopagain");
}

TEST(ThreadedLogger, WriterThreadDrainsWithoutFlush)
{
	CRecordingLogger logger;
	logger.Start();
	logger.Write("by the writer", 13);
	bool seen = false;
	// Polls for at least two seconds before giving up. The lock is needed to read m_Text while the
	// writer may append to it, and it is released at the end of each round so that the writer can
	// get in.
	for (int i = 0; i < 200 && !seen; ++i)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		CAutoLock hold(logger.GetMutex());
		seen = logger.m_Text == "by the writer";
	}
	EXPECT_TRUE(seen);
}

TEST(ThreadedLogger, ManyProducersLoseNothingAndKeepEachThreadsOrder)
{
	CRecordingLogger logger;
	logger.Start();
	constexpr int kThreads = 6, kPerThread = 3000;
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t)
		threads.emplace_back(
		    [&logger, t]
		    {
			    for (int i = 0; i < kPerThread; ++i)
			    {
				    char line[32];
				    const int n = std::snprintf(line, sizeof(line), "%d:%d\n", t, i);
				    logger.Write(line, n);
			    }
		    });
	for (std::thread& th : threads)
		th.join();
	// With the producers joined nothing more can be queued, so this Stop drains the last lines and
	// m_Text no longer changes.
	logger.Stop();
	std::vector<int> next(kThreads, 0);
	std::istringstream in(logger.m_Text);
	std::string line;
	int lines = 0;
	while (std::getline(in, line))
	{
		int t = -1, i = -1;
		ASSERT_EQ(std::sscanf(line.c_str(), "%d:%d", &t, &i), 2) << line;
		ASSERT_GE(t, 0);
		ASSERT_LT(t, kThreads);
		EXPECT_EQ(i, next[t]) << "thread " << t;
		// Continues from the number just read, so one lost line is reported once and not again for
		// each line after it.
		next[t] = i + 1;
		++lines;
	}
	EXPECT_EQ(lines, kThreads * kPerThread);
}

// Producers still writing while the logger stops. Blocks of messages from different threads may interleave, but
// each thread's blocks keep their order, a message of several blocks is in the output whole or not at all, and what
// each thread got in is a prefix of what it wrote (once text is dropped, everything after it is dropped).
TEST(ThreadedLogger, MessagesRacingAStopAreWholeOrAbsent)
{
	CRecordingLogger logger;
	logger.Start();
	constexpr int kThreads = 4;
	// Three blocks of 512, 512 and 276 bytes; each block starts with "thread:message:block|" so it can be told apart.
	constexpr int kBlockSizes[3] = {512, 512, 276};
	// Depends only on the thread and message numbers, so the checking loop can rebuild the
	// expected bytes. The 1300 bytes stay below the 4096 limit, so the message is queued as three
	// blocks and not as one heap block.
	auto message = [&kBlockSizes](int t, int i) {
		std::string text;
		for (int k = 0; k < 3; ++k)
		{
			std::string block(static_cast<std::size_t>(kBlockSizes[k]), char('a' + (t * 7 + i + k) % 26));
			const std::string head = std::to_string(t) + ":" + std::to_string(i) + ":" + std::to_string(k) + "|";
			block.replace(0, head.size(), head);
			text += block;
		}
		return text;
	};
	std::atomic<int> written{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t)
		threads.emplace_back(
		    [&logger, &message, &written, t]
		    {
			    // Until the stop is seen, and a few more after it that must all be dropped.
			    int after = 0;
			    for (int i = 0; after < 8; ++i)
			    {
				    if (logger.GetState() != CThreadedLogger::STATE_RUNNING)
					    ++after;
				    const std::string text = message(t, i);
				    logger.Write(text.data(), int(text.size()));
				    written.fetch_add(1);
			    }
		    });
	// Stop once the threads are well under way, whatever they are doing at that moment. (Not by watching the
	// written text: holding the logger's mutex to read it would leave the producers unchecked.)
	while (written.load() < 200)
		std::this_thread::yield();
	// Must come before the joins: the producers leave their loop only after seeing a state other
	// than RUNNING.
	EXPECT_EQ(logger.Stop(), CThreadedLogger::STATE_RUNNING);
	for (std::thread& th : threads)
		th.join();

	const std::string& out = logger.m_Text;
	std::vector<int> nextMessage(kThreads, 0), nextBlock(kThreads, 0);
	std::size_t at = 0;
	// Walks the output block by block; at always stands on a block's head, because it moves on by
	// the size of the block just verified.
	while (at < out.size())
	{
		int t = -1, i = -1, k = -1;
		ASSERT_EQ(std::sscanf(out.c_str() + at, "%d:%d:%d|", &t, &i, &k), 3) << "at " << at;
		ASSERT_GE(t, 0);
		ASSERT_LT(t, kThreads);
		// Demanding exactly the next number per thread proves the prefix rule: if message 5 was
		// dropped but 6 written, this fails at 6.
		ASSERT_EQ(i, nextMessage[t]) << "thread " << t;
		ASSERT_EQ(k, nextBlock[t]) << "thread " << t;
		const std::string whole = message(t, i);
		const std::size_t offset = std::size_t(k == 0 ? 0 : k == 1 ? 512 : 1024);
		ASSERT_LE(at + std::size_t(kBlockSizes[k]), out.size());
		ASSERT_TRUE(out.compare(at, std::size_t(kBlockSizes[k]), whole, offset, std::size_t(kBlockSizes[k])) == 0)
		    << "block " << t << ":" << i << ":" << k;
		at += std::size_t(kBlockSizes[k]);
		if (++nextBlock[t] == 3)
		{
			nextBlock[t] = 0;
			++nextMessage[t];
		}
	}
	// The counter returns to 0 after a third block, so a 1 or 2 left here means that the output
	// ends inside a message.
	for (int t = 0; t < kThreads; ++t)
		EXPECT_EQ(nextBlock[t], 0) << "thread " << t << " has a message cut short";
	EXPECT_GT(out.size(), 0u);
	EXPECT_EQ(logger.GetState(), CThreadedLogger::STATE_STOPPED);
}

TEST(ThreadedFileLogger, NewFileStartsWithByteOrderMark)
{
	const testsupport::CScratchFolder scratch("plinth0_logger");
	const std::string& folder = scratch.Root();
	const std::string path = folder + "/new.log";
	CThreadedFileLogger logger;
	ASSERT_TRUE(logger.Open(path.c_str(), false));
	EXPECT_STREQ(logger.GetFileName(), path.c_str());
	logger.Write("hello\n", 6);
	logger.Flush();
	// Read while the logger still has the file open, so Flush must have passed the bytes on to the
	// system and not left them in a buffer of the process.
	EXPECT_EQ(ReadFileBytes(path), kLogFileBom + "hello\n");
	const std::string big = Pattern(5000);
	logger.Write(big.data(), 5000);
	logger.Stop();
	EXPECT_EQ(ReadFileBytes(path), kLogFileBom + "hello\n" + big);
}

TEST(ThreadedFileLogger, AppendToNonEmptyFileWritesNoMarkAndEmptyFileGetsOne)
{
	const testsupport::CScratchFolder scratch("plinth0_logger");
	const std::string& folder = scratch.Root();
	const std::string full = folder + "/full.log";
	const std::string empty = folder + "/empty.log";
	// The temporary stream closes at the end of the statement, so the text is on disk before Open
	// looks at whether the file is empty.
	std::ofstream(full) << "before\n";
	std::ofstream(empty).close();
	CThreadedFileLogger logger;
	ASSERT_TRUE(logger.Open(full.c_str(), true));
	logger.Write("after\n", 6);
	ASSERT_TRUE(logger.Open(empty.c_str(), true)) << "reopening writes what is queued to the old file first";
	logger.Write("e\n", 2);
	logger.Stop();
	EXPECT_EQ(ReadFileBytes(full), "before\nafter\n");
	EXPECT_EQ(ReadFileBytes(empty), kLogFileBom + "e\n");
}

TEST(ThreadedFileLogger, OpenFailures)
{
	CThreadedFileLogger logger;
	const std::string longPath = "/tmp/" + std::string(300, 'x');
	EXPECT_FALSE(logger.Open(longPath.c_str(), false));
	EXPECT_FALSE(logger.Open("/nonexistent-folder-for-plinth0/x.log", false));
	EXPECT_EQ(logger.GetState(), CThreadedLogger::STATE_STOPPED);
	logger.Write("dropped", 7);
}

TEST(ThreadedLoggerDeathTest, MisalignedLoggerIsFatal)
{
#if PLINTH0_ASAN
	GTEST_SKIP() << "constructing at a misaligned address is undefined behaviour, reported first by the sanitizer";
#else
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The storage is aligned to 16, so adding 8 gives an address that breaks the required
	// alignment, and the 16 spare bytes keep the object inside the array. The constructor runs in
	// a child process, which must exit with code 1 and print the message.
	EXPECT_EXIT(
	    {
		    alignas(16) static unsigned char storage[sizeof(CThreadedFileLogger) + 16];
		    new (storage + 8) CThreadedFileLogger;
	    },
	    testing::ExitedWithCode(1), "CTSQueue: Misaligned queue");
#endif
}
