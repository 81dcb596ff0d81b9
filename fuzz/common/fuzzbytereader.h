// Reads a fuzz input as a stream of small decisions: bytes (zero once the input is used up), bounded counts and floats
// that are mostly small steps around zero and sometimes raw bits (NaN and infinities included).
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

class CFuzzByteReader
{
public:
	// Kinds below rawFrom give (kind - rawFrom / 2) / 8; the others take four raw bytes.
	CFuzzByteReader(const uint8_t* data, size_t size, uint8 rawFrom = 200)
		: m_pData(data), m_nSize(size), m_nRawFrom(rawFrom)
	{
	}

	bool More() const { return m_nPos < m_nSize; }
	uint8 Byte() { return m_nPos < m_nSize ? m_pData[m_nPos++] : 0; }
	// 0 to limit - 1; 0 for a limit that is not positive.
	int32 Small(int32 limit) { return limit > 0 ? Byte() % limit : 0; }
	float Float()
	{
		const uint8 kind = Byte();
		if (kind < m_nRawFrom)
			return (float(kind) - float(m_nRawFrom / 2)) / 8.0f;
		float raw = 0.0f;
		const uint8 bytes[4] = {Byte(), Byte(), Byte(), Byte()};
		std::memcpy(&raw, bytes, 4);
		return raw;
	}
	Vector Point() { return Vector(Float(), Float(), Float()); }

private:
	const uint8_t* m_pData;
	size_t m_nSize;
	size_t m_nPos = 0;
	uint8 m_nRawFrom;
};
