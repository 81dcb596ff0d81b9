// A binary CUtlBuffer whose bytes stream to or from a file of the file system through a window of memory, so a large
// file is never held whole.
#pragma once

#include <plinth0/utlbuffer.h>

class PLINTH0_API CUtlStreamBuffer : public CUtlBuffer
{
public:
	// Window size, and the step by which it grows when one request asks for more.
	static constexpr int WINDOW_SIZE = 65536;

	// Readers (READ_ONLY) open at once; a writer usually delays the open to its first write-out, so a writer that
	// puts nothing creates no file. A failed open sets FILE_OPEN_ERROR, which callers test right after
	// construction. Text buffers are refused.
	CUtlStreamBuffer(const char* fileName, const char* pathID, int flags = 0, bool delayOpen = false,
	                 uint32 openFlags = 0, int startingOffset = 0);
	~CUtlStreamBuffer() override;
	CUtlStreamBuffer(const CUtlStreamBuffer&) = delete;
	CUtlStreamBuffer& operator=(const CUtlStreamBuffer&) = delete;

	// Writes what is pending and closes the file; clears the error byte.
	void Close();
	bool IsOpen() const { return m_hFileHandle != nullptr; }

protected:
	bool GetOverflow(int size);
	bool PutOverflow(int size);

private:
	bool OpenFile(const char* fileName, const char* pathID);
	bool OpenDelayed();
	void GrowMemory(int needed);
	// Reads into the window after the first kept bytes; returns the byte count.
	int ReadChunk(int kept);
	bool WritePending(int bytes);

	void* m_hFileHandle = nullptr;
	char* m_pFileName = nullptr;
	char* m_pPathID = nullptr;
	uint32 m_nOpenFlags = 0;
};
