// CThreadedLogger: takes text from any thread without a lock, queues it in pooled blocks and lets one writer thread
// of its own write it out. CThreadedFileLogger writes to a text file.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/threadevent.h>
#include <plinth0/threadmutex.h>
#include <plinth0/tslist.h>
#include <plinth0/tsqueue.h>

#include <atomic>
#include <cstdio>
#include <thread>

// One pooled unit of queued text: up to 512 bytes inline, or one heap buffer for a message above 4096 bytes.
struct alignas(16) LogBlock_t : TSLNodeBase_t
{
	static constexpr int kInlineSize = 512;
	int32 m_nLength;
	char* m_pHeapData;
	char m_Data[kInlineSize];

	const char* Bytes() const { return m_pHeapData ? m_pHeapData : m_Data; }
};

class __attribute__((visibility("default"), aligned(16))) CThreadedLogger
{
public:
	enum State_t
	{
		STATE_STOPPED = 0,
		STATE_STOPPING = 1,
		STATE_RUNNING = 2,
	};
	// Longest text copied per message into pooled blocks; longer text gets one heap buffer.
	static constexpr int kMaxSplitLength = 4096;
	static constexpr int kBatchSize = 512;

	CThreadedLogger();
	virtual ~CThreadedLogger();
	CThreadedLogger(const CThreadedLogger&) = delete;
	CThreadedLogger& operator=(const CThreadedLogger&) = delete;

	void Start();
	// Writes what is queued, closes the output and joins the writer. Returns the state found (0 when not running).
	int Stop();
	// Any thread, never a lock. Dropped when not running.
	void Write(const char* bytes, int length);
	// Writes everything queued so far on the calling thread and flushes the output.
	void Flush();
	int GetState() const { return m_nState.load(); }
	// Held by every operation but Write; the writer only tries it, so a holder makes it skip its pass.
	CThreadMutex& GetMutex() { return m_Mutex; }

protected:
	virtual void WriteBlocks(LogBlock_t** blocks, int count) = 0;
	virtual void CloseOutput() = 0;
	virtual void FlushOutput() {}
	virtual void OnWriterIdle() {}

	void DrainQueue();

private:
	static void WriterThreadMain(CThreadedLogger* logger);
	LogBlock_t* TakeBlock();
	void QueueBlock(LogBlock_t* block);
	void FreePooledBlocks();

	std::atomic<int32> m_nState{STATE_STOPPED};
	int32 m_nWaitMs = 100;
	CThreadMutex m_Mutex{"CThreadedLogger"};
	CTSQueue<LogBlock_t*> m_Queue;
	CTSListBase m_BlockPool;
	std::thread* m_pThread = nullptr;
	CThreadEvent m_Event{false};
	// Writers past the state check; Stop waits for them before it touches the pools.
	std::atomic<int32> m_nActiveWriters{0};
};

class __attribute__((visibility("default"), aligned(16))) CThreadedFileLogger : public CThreadedLogger
{
public:
	CThreadedFileLogger() = default;
	~CThreadedFileLogger() override;

	// Stops (writing everything queued to the old file), opens path ("at" when appending, else "wt"), writes the
	// UTF-8 byte-order mark into a new or empty file and starts. False for a path of 260 bytes or more or a failed
	// open; the logger then stays stopped.
	bool Open(const char* path, bool append);
	const char* GetFileName() const { return m_szFileName; }
	// Descriptor of the open file, -1 when closed.
	int GetFileDescriptor();

protected:
	void WriteBlocks(LogBlock_t** blocks, int count) override;
	void CloseOutput() override;
	void FlushOutput() override;

private:
	char m_szFileName[MAX_PATH] = {};
	std::FILE* m_pFile = nullptr;
};
