// An owned block of bytes.
#pragma once

#include <plinth0/platform.h>

class PLINTH0_API CUtlBinaryBlock
{
public:
	CUtlBinaryBlock() = default;
	CUtlBinaryBlock(const void* data, int length) { Set(data, length); }
	CUtlBinaryBlock(const CUtlBinaryBlock& other) { Set(other.m_pData, other.m_nLength); }
	CUtlBinaryBlock(CUtlBinaryBlock&& other) noexcept;
	~CUtlBinaryBlock() { Purge(); }
	CUtlBinaryBlock& operator=(const CUtlBinaryBlock& other);
	CUtlBinaryBlock& operator=(CUtlBinaryBlock&& other) noexcept;

	// Copies length bytes (null data with a length gives zeros).
	void Set(const void* data, int length);
	void* Get() { return m_pData; }
	const void* Get() const { return m_pData; }
	int Length() const { return m_nLength; }
	bool IsEmpty() const { return m_nLength == 0; }
	// Keeps the bytes before length; new bytes are zero.
	void SetLength(int length);
	void Purge();
	bool operator==(const CUtlBinaryBlock& other) const;
	bool operator!=(const CUtlBinaryBlock& other) const { return !(*this == other); }

private:
	unsigned char* m_pData = nullptr;
	int m_nLength = 0;
};
