// A growable byte buffer for the writers (not installed).
#pragma once

#include <plinth0/memalloc.h>

#include <cstring>

// Collects output in one heap block that grows by doubling: each write reserves room first and
// then appends, and the block belongs to the writer, so pointers into it die at the next growth or
// with the writer.
class CKV3ByteWriter
{
public:
	CKV3ByteWriter() = default;
	~CKV3ByteWriter() { g_pMemAlloc->Free(m_pData); }
	CKV3ByteWriter(const CKV3ByteWriter&) = delete;
	CKV3ByteWriter& operator=(const CKV3ByteWriter&) = delete;

	void Reserve(size_t bytes)
	{
		if (m_nSize + bytes <= m_nCapacity)
			return;
		// The first reservation takes at least 4096 bytes, then the size doubles until it fits:
		// 5000 bytes into an empty buffer give 8192.
		size_t capacity = m_nCapacity ? m_nCapacity * 2 : 4096;
		while (capacity < m_nSize + bytes)
			capacity *= 2;
		m_pData = static_cast<char*>(g_pMemAlloc->Realloc(m_pData, capacity));
		m_nCapacity = capacity;
	}
	void Put(const void* data, size_t length)
	{
		Reserve(length);
		std::memcpy(m_pData + m_nSize, data, length);
		m_nSize += length;
	}
	void Put(const char* text) { Put(text, std::strlen(text)); }
	void PutChar(char c)
	{
		Reserve(1);
		m_pData[m_nSize++] = c;
	}
	void PutTabs(int count)
	{
		Reserve(size_t(count));
		std::memset(m_pData + m_nSize, '\t', size_t(count));
		m_nSize += size_t(count);
	}
	template <typename T>
	void PutRaw(const T& value)
	{
		Put(&value, sizeof(T));
	}
	char* Data() { return m_pData; }
	size_t Size() const { return m_nSize; }
	// Room for length more bytes, written by the caller, then committed.
	char* Grab(size_t length)
	{
		Reserve(length);
		return m_pData + m_nSize;
	}
	// Checks nothing: length must not exceed what the preceding Grab reserved.
	void Commit(size_t length) { m_nSize += length; }

private:
	char* m_pData = nullptr;
	size_t m_nSize = 0;
	size_t m_nCapacity = 0;
};
