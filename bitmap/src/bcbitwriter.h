// Little-endian bit packing of 128-bit BC6H/BC7 blocks: fields go in from bit 0 up.
#pragma once

#include <plinth0/platform.h>

#include <cstring>

namespace BCTables
{
class BitWriter
{
public:
	explicit BitWriter(uint8* pBlock) : m_pBlock(pBlock) { std::memset(pBlock, 0, 16); }
	void Write(uint32 value, int nBits)
	{
		for (int i = 0; i < nBits; ++i, ++m_nPos)
			if ((value >> i) & 1)
				m_pBlock[m_nPos >> 3] |= uint8(1u << (m_nPos & 7));
	}
	int Position() const { return m_nPos; }

private:
	uint8* m_pBlock;
	int m_nPos = 0;
};
} // namespace BCTables
