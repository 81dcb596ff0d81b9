// Little-endian reads over a navigation file held in memory. A read past the end yields 0 and fails the reader;
// the first failure is reported once, naming the block being read, and every read after it yields 0.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlstring.h>

#include <cstring>

class CNavFileReader
{
public:
	CNavFileReader(const void* data, uint32 size)
		: m_pBase(static_cast<const uint8*>(data)), m_pCur(m_pBase), m_pEnd(m_pBase + (data ? size : 0))
	{
	}

	bool IsValid() const { return !m_bFailed; }
	uint32 Tell() const { return uint32(m_pCur - m_pBase); }
	uint32 Remaining() const { return uint32(m_pEnd - m_pCur); }
	const uint8* Current() const { return m_pCur; }
	uint32 Size() const { return uint32(m_pEnd - m_pBase); }

	// Names the file in failure messages; null or empty leaves it out. The text must outlive the reader.
	void SetFileName(const char* name) { m_pszFileName = name; }
	// Names the block in failure messages ("areas", "area 12", "geometry", ...).
	void SetBlock(const char* name, int index = -1)
	{
		m_pszBlock = name;
		m_nBlockIndex = index;
	}

	uint8 GetUInt8() { return Read<uint8>(); }
	uint16 GetUInt16() { return Read<uint16>(); }
	uint32 GetUInt32() { return Read<uint32>(); }
	int32 GetInt32() { return Read<int32>(); }
	uint64 GetUInt64() { return Read<uint64>(); }
	float GetFloat() { return Read<float>(); }
	Vector GetVector()
	{
		Vector v;
		if (Take(&v, sizeof(v)))
			return v;
		return Vector();
	}
	bool Get(void* out, uint32 size) { return Take(out, size); }
	// A zero-terminated string; one without a terminator stops at the end of the data (the next read fails).
	void GetString(CUtlString& out);
	bool Skip(uint32 size)
	{
		if (m_bFailed || size > Remaining())
			return Overrun();
		m_pCur += size;
		return true;
	}

	// count entries of at least bytesEach bytes must fit in what is left; false (failing the reader) otherwise.
	bool CheckCount(uint64 count, uint32 bytesEach, const char* what)
	{
		if (!m_bFailed && count * uint64(bytesEach) <= uint64(Remaining()))
			return true;
		return CountFailed(count, what);
	}
	// The next size bytes, which a successful CheckCount has shown to be there: read without further checks.
	const uint8* TakeCounted(uint32 size)
	{
		const uint8* p = m_pCur;
		m_pCur += size;
		return p;
	}
	static uint32 LoadUInt32(const uint8* p)
	{
		uint32 v;
		std::memcpy(&v, p, sizeof(v));
		return v;
	}
	// Fails the reader with a message naming the file and the block: "LoadNavMesh: <file>: <block>: <reason>.\n".
	bool Fail(const char* fmt, ...) PLINTH0_PRINTF(2, 3);
	// Fails the reader without a message (the caller has reported the failure in its own words).
	void MarkFailed() { m_bFailed = true; }

private:
	template <class T>
	T Read()
	{
		T v;
		if (Take(&v, sizeof(T)))
			return v;
		return T();
	}
	bool Take(void* out, uint32 size)
	{
		if (m_bFailed || size > Remaining())
		{
			Overrun();
			return false;
		}
		std::memcpy(out, m_pCur, size);
		m_pCur += size;
		return true;
	}
	bool Overrun();
	bool CountFailed(uint64 count, const char* what);

	const uint8* m_pBase;
	const uint8* m_pCur;
	const uint8* m_pEnd;
	const char* m_pszFileName = nullptr;
	const char* m_pszBlock = "header";
	int m_nBlockIndex = -1;
	bool m_bFailed = false;
};
