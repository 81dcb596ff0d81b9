// Reads the numbers of a binary DMX body straight from the bytes its buffer holds at hand. A body is mostly 4-byte
// indices, type bytes and small values, and one out-of-line buffer call (with its bounds and overflow checks) for
// each of them cost more than the rest of reading them.
#pragma once

#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <cstring>

class CDmxBinaryCursor
{
public:
	explicit CDmxBinaryCursor(CUtlBuffer& buf) : m_Buf(buf), m_bSwap(buf.IsBigEndian()) {}
	~CDmxBinaryCursor() { Sync(); }
	CDmxBinaryCursor(const CDmxBinaryCursor&) = delete;
	CDmxBinaryCursor& operator=(const CDmxBinaryCursor&) = delete;

	// The buffer, its get position moved past every byte taken: for reads that go through the buffer itself.
	CUtlBuffer& Buffer()
	{
		Sync();
		return m_Buf;
	}
	void Sync()
	{
		if (m_pNext != m_pStart)
			m_Buf.SeekGet(CUtlBuffer::SEEK_CURRENT, static_cast<int>(m_pNext - m_pStart));
		m_pStart = m_pNext = m_pEnd = nullptr;
	}
	bool IsValid() const { return m_Buf.IsValid(); }
	bool IsByteSwapped() const { return m_bSwap; }
	int Remaining() const { return m_Buf.GetBytesRemaining() - static_cast<int>(m_pNext - m_pStart); }

	// n bytes, or null with the buffer's overflow error set (as its own getters set it) when fewer remain.
	const unsigned char* Take(int n)
	{
		if (m_pEnd - m_pNext < n && !Refill(n))
			return nullptr;
		const unsigned char* p = m_pNext;
		m_pNext += n;
		return p;
	}
	// n bytes when the window holds them, else null with nothing taken and no error set: for reading a run of fields
	// with one bounds check, the caller falling back to the field-by-field reads when it gets null.
	const unsigned char* TakeAtHand(int n)
	{
		if (m_pEnd - m_pNext < n)
			return nullptr;
		const unsigned char* p = m_pNext;
		m_pNext += n;
		return p;
	}
	// The bytes the window holds from the next one on, and where they start: for a run of fields read in place and
	// then taken with TakeAtHand. No more is asked of the buffer.
	int AtHand() const { return static_cast<int>(m_pEnd - m_pNext); }
	const unsigned char* Next() const { return m_pNext; }
	// The 32-bit number at p (taken through TakeAtHand), swapped in a byte-swapping buffer.
	int IntAt(const unsigned char* p) const
	{
		unsigned char bytes[4];
		std::memcpy(bytes, p, 4);
		if (m_bSwap)
			std::reverse(bytes, bytes + 4);
		int out;
		std::memcpy(&out, bytes, 4);
		return out;
	}
	bool GetInt(int& out) { return GetNumber(out); }
	bool GetShort(int16& out) { return GetNumber(out); }
	bool GetByte(uint8& out)
	{
		const unsigned char* p = Take(1);
		if (!p)
			return false;
		out = *p;
		return true;
	}
	// count numbers of wordSize bytes each into out, each swapped in a byte-swapping buffer.
	bool GetRaw(void* out, int count, int wordSize)
	{
		const unsigned char* p = Take(count * wordSize);
		if (!p)
			return false;
		unsigned char* bytes = static_cast<unsigned char*>(out);
		std::memcpy(bytes, p, static_cast<size_t>(count) * static_cast<size_t>(wordSize));
		if (m_bSwap && wordSize > 1)
			for (int i = 0; i < count; ++i)
				std::reverse(bytes + i * wordSize, bytes + (i + 1) * wordSize);
		return true;
	}
	template <typename T>
	bool GetNumbers(T* out, int count)
	{
		return GetRaw(out, count, static_cast<int>(sizeof(T)));
	}
	template <typename T>
	bool GetNumber(T& out)
	{
		return GetNumbers(&out, 1);
	}

private:
	// The window becomes what the buffer holds from the get position on, which for a file stream is the rest of its
	// current chunk: asking for more than that would make the stream move its unread bytes for every window. Only
	// when fewer than n bytes are at hand is the stream asked to bring them in.
	bool Refill(int n)
	{
		Sync();
		if (!m_Buf.IsValid())
			return false;
		const unsigned char* p = static_cast<const unsigned char*>(m_Buf.PeekGet(0));
		int avail = p ? WindowBytes(p) : 0;
		if (avail < n)
		{
			p = n <= m_Buf.GetBytesRemaining() ? static_cast<const unsigned char*>(m_Buf.PeekGet(n)) : nullptr;
			avail = p ? WindowBytes(p) : 0;
			if (avail < n)
			{
				m_Buf.SetError(CUtlBuffer::GET_OVERFLOW);
				return false;
			}
		}
		m_pStart = m_pNext = p;
		m_pEnd = p + avail;
		return true;
	}
	// Readable bytes from p (the get position) to the end of the buffer's memory, no more than remain.
	int WindowBytes(const unsigned char* p) const
	{
		const long inMemory = static_cast<long>(m_Buf.Size()) - (p - static_cast<const unsigned char*>(m_Buf.Base()));
		const long remaining = m_Buf.GetBytesRemaining();
		const long avail = inMemory < remaining ? inMemory : remaining;
		return avail > 0 ? static_cast<int>(avail) : 0;
	}

	CUtlBuffer& m_Buf;
	bool m_bSwap;
	const unsigned char* m_pStart = nullptr; // where the buffer's get position stands
	const unsigned char* m_pNext = nullptr;
	const unsigned char* m_pEnd = nullptr;
};
