/*
 * Owns one heap block of bytes together with its length, where an empty block is a null pointer
 * and length 0. Set replaces the contents, SetLength resizes and keeps them, and both fall back to
 * Purge for lengths of zero or less.
 */
#include <plinth0/utlbinaryblock.h>

#include <algorithm>
#include <cstring>
#include <plinth0/memalloc.h>

CUtlBinaryBlock::CUtlBinaryBlock(CUtlBinaryBlock&& other) noexcept : m_pData(other.m_pData), m_nLength(other.m_nLength)
{
	// The source is emptied so that only one object owns the memory.
	other.m_pData = nullptr;
	other.m_nLength = 0;
}

CUtlBinaryBlock& CUtlBinaryBlock::operator=(const CUtlBinaryBlock& other)
{
	if (this != &other)
		Set(other.m_pData, other.m_nLength);
	return *this;
}

CUtlBinaryBlock& CUtlBinaryBlock::operator=(CUtlBinaryBlock&& other) noexcept
{
	if (this != &other)
	{
		Purge();
		m_pData = other.m_pData;
		m_nLength = other.m_nLength;
		other.m_pData = nullptr;
		other.m_nLength = 0;
	}
	return *this;
}

void CUtlBinaryBlock::Set(const void* data, int length)
{
	if (length <= 0)
	{
		Purge();
		return;
	}
	// data may point into our own block.
	unsigned char* p = static_cast<unsigned char*>(g_pMemAlloc->Alloc(std::size_t(length)));
	if (data)
		std::memcpy(p, data, std::size_t(length));
	else
		std::memset(p, 0, std::size_t(length));
	// The old block goes only after the copy, because data may lie inside it.
	Purge();
	m_pData = p;
	m_nLength = length;
}

void CUtlBinaryBlock::SetLength(int length)
{
	if (length <= 0)
	{
		Purge();
		return;
	}
	// The block's real size serves as its capacity: a block lengthened step by step grows by half as much again, so
	// it moves a logarithmic number of times.
	unsigned char* p = m_pData;
	const std::size_t capacity = p ? g_pMemAlloc->GetSize(p) : 0;
	if (capacity < std::size_t(length))
	{
		// A block of 100 bytes asked for 101 grows to 150.
		const std::size_t grown = length > m_nLength && p ? capacity + capacity / 2 : 0;
		p = static_cast<unsigned char*>(g_pMemAlloc->Realloc(m_pData, std::max(std::size_t(length), grown)));
	}
	// Added bytes read as zero, including spare capacity that may hold old data.
	if (length > m_nLength)
		std::memset(p + m_nLength, 0, std::size_t(length - m_nLength));
	m_pData = p;
	m_nLength = length;
}

void CUtlBinaryBlock::Purge()
{
	if (m_pData)
		g_pMemAlloc->Free(m_pData);
	m_pData = nullptr;
	m_nLength = 0;
}

bool CUtlBinaryBlock::operator==(const CUtlBinaryBlock& other) const
{
	return m_nLength == other.m_nLength && (m_nLength == 0 || std::memcmp(m_pData, other.m_pData, std::size_t(m_nLength)) == 0);
}
