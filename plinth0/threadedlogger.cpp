#include <plinth0/threadedlogger.h>

#include <plinth0/logging.h>
#include <plinth0/memalloc.h>
#include <plinth0/strtools_file.h>

#include <cstring>

#define LOGGER_LOCK() CAutoLock autoLock(m_Mutex, "plinth2/threaded_logger", __LINE__)

CThreadedLogger::CThreadedLogger() {}

CThreadedLogger::~CThreadedLogger()
{
	// A derived logger stops itself while its output still exists; this only catches one that did not.
	if (m_nState.load() == STATE_RUNNING)
	{
		int expected = STATE_RUNNING;
		m_nState.compare_exchange_strong(expected, STATE_STOPPING);
		while (m_nActiveWriters.load() != 0)
			std::this_thread::yield();
		m_Event.Set();
		if (m_pThread)
		{
			m_pThread->join();
			delete m_pThread;
			m_pThread = nullptr;
		}
	}
	for (LogBlock_t* block; m_Queue.PopItem(&block);)
	{
		g_pMemAlloc->Free(block->m_pHeapData);
		g_pMemAlloc->Free(block);
	}
	FreePooledBlocks();
}

void CThreadedLogger::FreePooledBlocks()
{
	for (TSLNodeBase_t* n = m_BlockPool.Detach(); n;)
	{
		TSLNodeBase_t* next = n->Next;
		LogBlock_t* block = static_cast<LogBlock_t*>(n);
		if (block->m_pHeapData)
			g_pMemAlloc->Free(block->m_pHeapData);
		g_pMemAlloc->Free(block);
		n = next;
	}
}

void CThreadedLogger::Start()
{
	LOGGER_LOCK();
	if (m_nState.load() != STATE_STOPPED)
		return;
	m_Queue.RemoveAll();
	m_nState.store(STATE_RUNNING);
	m_pThread = new std::thread(&CThreadedLogger::WriterThreadMain, this);
}

int CThreadedLogger::Stop()
{
	int expected = STATE_RUNNING;
	if (!m_nState.compare_exchange_strong(expected, STATE_STOPPING))
		return expected;
	LOGGER_LOCK();
	// A writer that saw "running" just before the change may still be queueing: let it finish first.
	while (m_nActiveWriters.load() != 0)
		std::this_thread::yield();
	DrainQueue();
	CloseOutput();
	m_Event.Set();
	if (m_pThread)
	{
		m_pThread->join();
		delete m_pThread;
		m_pThread = nullptr;
	}
	m_nState.store(STATE_STOPPED);
	FreePooledBlocks();
	m_Queue.RemoveAll();
	return STATE_RUNNING;
}

LogBlock_t* CThreadedLogger::TakeBlock()
{
	LogBlock_t* block = static_cast<LogBlock_t*>(m_BlockPool.Pop());
	if (!block)
		block = static_cast<LogBlock_t*>(g_pMemAlloc->Alloc(sizeof(LogBlock_t)));
	block->Next = nullptr;
	block->m_nLength = 0;
	block->m_pHeapData = nullptr;
	return block;
}

void CThreadedLogger::QueueBlock(LogBlock_t* block)
{
	m_Queue.PushItem(block);
}

void CThreadedLogger::Write(const char* bytes, int length)
{
	if (!bytes || length <= 0)
		return;
	m_nActiveWriters.fetch_add(1);
	if (m_nState.load() != STATE_RUNNING)
	{
		m_nActiveWriters.fetch_sub(1);
		return;
	}
	LogBlock_t* block = TakeBlock();
	if (length > kMaxSplitLength)
	{
		// The zero-filling allocation is the allocator's non-fatal form: a failure drops this message only.
		char* heap = static_cast<char*>(MemAlloc_AllocZeroed(1, static_cast<std::size_t>(length)));
		if (!heap)
		{
			m_BlockPool.Push(block);
			m_nActiveWriters.fetch_sub(1);
			return;
		}
		std::memcpy(heap, bytes, static_cast<std::size_t>(length));
		block->m_pHeapData = heap;
		block->m_nLength = length;
		QueueBlock(block);
		m_nActiveWriters.fetch_sub(1);
		return;
	}
	while (length > LogBlock_t::kInlineSize)
	{
		std::memcpy(block->m_Data, bytes, LogBlock_t::kInlineSize);
		block->m_nLength = LogBlock_t::kInlineSize;
		QueueBlock(block);
		bytes += LogBlock_t::kInlineSize;
		length -= LogBlock_t::kInlineSize;
		block = TakeBlock();
	}
	std::memcpy(block->m_Data, bytes, static_cast<std::size_t>(length));
	block->m_nLength = length;
	QueueBlock(block);
	m_nActiveWriters.fetch_sub(1);
}

void CThreadedLogger::DrainQueue()
{
	LogBlock_t* batch[kBatchSize];
	for (;;)
	{
		int count = 0;
		while (count < kBatchSize && m_Queue.PopItem(&batch[count]))
			++count;
		if (count == 0)
			return;
		WriteBlocks(batch, count);
		for (int i = 0; i < count; ++i)
		{
			if (batch[i]->m_pHeapData)
			{
				g_pMemAlloc->Free(batch[i]->m_pHeapData);
				batch[i]->m_pHeapData = nullptr;
			}
			m_BlockPool.Push(batch[i]);
		}
	}
}

void CThreadedLogger::Flush()
{
	LOGGER_LOCK();
	if (m_nState.load() != STATE_RUNNING)
		return;
	DrainQueue();
	FlushOutput();
}

void CThreadedLogger::WriterThreadMain(CThreadedLogger* logger)
{
	while (logger->m_nState.load() == STATE_RUNNING)
	{
		if (logger->m_Mutex.TryLock("plinth2/threaded_logger", __LINE__))
		{
			logger->DrainQueue();
			if (logger->m_nState.load() == STATE_RUNNING)
				logger->OnWriterIdle();
			logger->m_Mutex.Unlock();
		}
		logger->m_Event.Wait(logger->m_nWaitMs);
	}
}

CThreadedFileLogger::~CThreadedFileLogger()
{
	Stop();
}

bool CThreadedFileLogger::Open(const char* path, bool append)
{
	CAutoLock autoLock(GetMutex(), "plinth2/threaded_logger", __LINE__);
	Stop();
	if (!path || std::strlen(path) >= sizeof(m_szFileName))
		return false;
	std::strcpy(m_szFileName, path);
	m_pFile = Z_fopenUTF8(m_szFileName, append ? "at" : "wt");
	if (!m_pFile)
		return false;
	if (append)
		std::fseek(m_pFile, 0, SEEK_END);
	if (Z_ftell(m_pFile) == 0)
	{
		static const unsigned char kBom[3] = {0xEF, 0xBB, 0xBF};
		Z_fwrite(kBom, 1, sizeof(kBom), m_pFile);
		Z_fflush(m_pFile);
	}
	Start();
	return true;
}

int CThreadedFileLogger::GetFileDescriptor()
{
	CAutoLock autoLock(GetMutex(), "plinth2/threaded_logger", __LINE__);
	return m_pFile ? Z_fileno(m_pFile) : -1;
}

void CThreadedFileLogger::WriteBlocks(LogBlock_t** blocks, int count)
{
	if (!m_pFile)
		return;
	for (int i = 0; i < count; ++i)
		Z_fwrite(blocks[i]->Bytes(), 1, static_cast<std::size_t>(blocks[i]->m_nLength), m_pFile);
	Z_fflush(m_pFile);
}

void CThreadedFileLogger::CloseOutput()
{
	if (!m_pFile)
		return;
	Z_fclose(m_pFile);
	m_pFile = nullptr;
}

void CThreadedFileLogger::FlushOutput()
{
	if (m_pFile)
		Z_fflush(m_pFile);
}
