#include <plinth0/utlstreambuffer.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/memalloc.h>

namespace
{
char* CopyText(const char* text)
{
	const std::size_t length = std::strlen(text);
	char* copy = static_cast<char*>(g_pMemAlloc->Alloc(length + 1));
	std::memcpy(copy, text, length + 1);
	return copy;
}

void FreeText(char*& text)
{
	if (text)
		g_pMemAlloc->Free(text);
	text = nullptr;
}
} // namespace

CUtlStreamBuffer::CUtlStreamBuffer(const char* fileName, const char* pathID, int flags, bool delayOpen,
                                   uint32 openFlags, int startingOffset)
    : CUtlBuffer(WINDOW_SIZE, WINDOW_SIZE, flags)
{
	// The base constructor drops READ_ONLY for its own memory; the window keeps the caller's mode.
	m_nFlags = flags & ~EXTERNAL_GROWABLE;
	if (flags & TEXT_BUFFER)
	{
		Warning("CUtlStreamBuffer does not support TEXT_BUFFER's use CUtlBuffer\n");
		m_nError |= FILE_OPEN_ERROR;
		return;
	}
	SetOverflowFuncs(static_cast<UtlBufferOverflowFunc_t>(&CUtlStreamBuffer::GetOverflow),
	                 static_cast<UtlBufferOverflowFunc_t>(&CUtlStreamBuffer::PutOverflow));
	m_nOpenFlags = openFlags;

	if (delayOpen)
	{
		if (fileName)
			m_pFileName = CopyText(fileName);
		m_pPathID = CopyText(pathID ? pathID : "");
		return;
	}
	if (!OpenFile(fileName, pathID))
	{
		m_nError |= FILE_OPEN_ERROR;
		return;
	}
	if (!IsReadOnly())
		return;

	const int64 fileSize = g_pFullFileSystem->Size(m_hFileHandle);
	if (fileSize < 0 || fileSize > std::numeric_limits<int32>::max() - 1 || startingOffset < 0 ||
	    startingOffset > fileSize)
	{
		// Positions are 32-bit: a larger file, or an offset outside this one, cannot be read.
		m_nError |= FILE_OPEN_ERROR;
		return;
	}
	m_nMaxPut = m_nPut = int(fileSize);
	m_nOffset = m_nGet = startingOffset;
	if (startingOffset != 0)
		g_pFullFileSystem->Seek(m_hFileHandle, startingOffset, FILESYSTEM_SEEK_HEAD);
	ReadChunk(0);
}

CUtlStreamBuffer::~CUtlStreamBuffer()
{
	Close();
}

bool CUtlStreamBuffer::OpenFile(const char* fileName, const char* pathID)
{
	if (!g_pFullFileSystem || !fileName)
		return false;
	// "r" or "w", then "b": text buffers never get this far.
	const char* mode = IsReadOnly() ? "rb" : "wb";
	m_hFileHandle = g_pFullFileSystem->Open(fileName, mode, m_nOpenFlags, pathID && *pathID ? pathID : nullptr);
	return m_hFileHandle != nullptr;
}

bool CUtlStreamBuffer::OpenDelayed()
{
	if (m_hFileHandle)
		return true;
	if (m_nError & FILE_OPEN_ERROR)
		return false;
	if (!OpenFile(m_pFileName, m_pPathID))
	{
		m_nError |= FILE_OPEN_ERROR;
		return false;
	}
	if (m_nOffset != 0)
		g_pFullFileSystem->Seek(m_hFileHandle, m_nOffset, FILESYSTEM_SEEK_HEAD);
	return true;
}

void CUtlStreamBuffer::GrowMemory(int needed)
{
	if (needed <= m_nCapacity)
		return;
	// In whole windows, and at least half as much again, so reads that each ask for a little more move the window a
	// logarithmic number of times.
	const int64 wanted = std::max<int64>(needed, int64(m_nCapacity) + m_nCapacity / 2);
	int64 capacity = (wanted + WINDOW_SIZE - 1) / WINDOW_SIZE * WINDOW_SIZE;
	if (capacity > std::numeric_limits<int32>::max())
		capacity = std::numeric_limits<int32>::max();
	// GrowTo refuses read-only buffers, and a reader's window must grow all the same.
	m_pMemory = static_cast<unsigned char*>(g_pMemAlloc->Realloc(m_pMemory, std::size_t(capacity)));
	m_nCapacity = int(capacity);
}

int CUtlStreamBuffer::ReadChunk(int kept)
{
	// The file position of the first byte to read; never past the readable end.
	const int64 position = int64(m_nOffset) + kept;
	int64 want = int64(m_nCapacity) - kept;
	if (want > int64(m_nMaxPut) - position)
		want = int64(m_nMaxPut) - position;
	if (want <= 0)
	{
		// Nothing left to read: the window still ends in a 0 byte, so its memory never reads as stale text.
		if (kept < m_nCapacity)
			m_pMemory[kept] = 0;
		return 0;
	}
	g_pFullFileSystem->Seek(m_hFileHandle, position, FILESYSTEM_SEEK_HEAD);
	int got = g_pFullFileSystem->Read(m_pMemory + kept, int(want), m_hFileHandle);
	if (got < 0)
		got = 0;
	if (got < want)
		m_nMaxPut = int(position + got); // the file is shorter than it said
	if (kept + got < m_nCapacity)
		m_pMemory[kept + got] = 0;
	return got;
}

bool CUtlStreamBuffer::GetOverflow(int size)
{
	if (m_nError || !IsReadOnly())
		return false;
	if (!m_hFileHandle)
	{
		if (!m_pFileName)
		{
			Warning("File has not been opened!\n");
			return false;
		}
		if (!OpenDelayed())
			return false;
	}

	// Keep the unread part of the window when the get position lies inside it, else start the window there.
	int kept = 0;
	const int64 windowEnd = int64(m_nOffset) + m_nCapacity;
	const bool inWindow = size == -1 ? m_nGet == windowEnd : (m_nGet >= m_nOffset && m_nGet <= windowEnd);
	if (size == -1)
		size = 0;
	if (inWindow)
	{
		int64 validEnd = windowEnd < m_nMaxPut ? windowEnd : m_nMaxPut;
		kept = validEnd > m_nGet ? int(validEnd - m_nGet) : 0;
		if (kept > 0)
			std::memmove(m_pMemory, m_pMemory + (m_nGet - m_nOffset), std::size_t(kept));
	}
	else if (IsText() && !ContainsCRLF())
		return false;
	m_nOffset = m_nGet;

	if (size > 0 && size < std::numeric_limits<int32>::max())
		GrowMemory(size + 1);
	const int got = ReadChunk(kept);
	if (got == 0)
		return false;
	return kept + got >= size;
}

bool CUtlStreamBuffer::WritePending(int bytes)
{
	if (!OpenDelayed())
		return false;
	const int written = g_pFullFileSystem->Write(m_pMemory, bytes, m_hFileHandle);
	if (written != bytes)
	{
		m_nError |= FILE_WRITE_ERROR;
		return false;
	}
	return true;
}

bool CUtlStreamBuffer::PutOverflow(int size)
{
	if (m_nError || IsReadOnly())
		return false;
	if (size > 0 && size < std::numeric_limits<int32>::max() - 3)
		GrowMemory(size + 3);

	const int pending = m_nPut - m_nOffset;
	if (pending > 0 || size < 0)
	{
		if (pending > 0)
		{
			if (!WritePending(pending))
				return false;
			// The previous character stays readable for the text logic.
			m_pMemory[0] = m_pMemory[pending - 1];
			m_nOffset = m_nPut;
		}
		else if (!OpenDelayed())
			return false;
		if (size < 0)
		{
			m_nOffset = -size - 1;
			g_pFullFileSystem->Seek(m_hFileHandle, m_nOffset, FILESYSTEM_SEEK_HEAD);
		}
	}
	return true;
}

void CUtlStreamBuffer::Close()
{
	if (!IsReadOnly() && !(m_nError & (FILE_OPEN_ERROR | FILE_WRITE_ERROR)))
	{
		// Up to the furthest byte put: a writer that moved back to patch earlier bytes keeps what follows.
		int end = m_nPut > m_nMaxPut ? m_nPut : m_nMaxPut;
		if (end - m_nOffset > m_nCapacity)
			end = m_nOffset + m_nCapacity;
		const int pending = end - m_nOffset;
		if (pending >= 1)
			WritePending(pending);
		m_nOffset = end; // written or given up: never written twice
	}
	if (m_hFileHandle && g_pFullFileSystem)
		g_pFullFileSystem->Close(m_hFileHandle);
	m_hFileHandle = nullptr;
	FreeText(m_pFileName);
	FreeText(m_pPathID);
	m_nError = 0;
}
