// Standard CRC-32 (the zlib/zip polynomial) as a running register.
#pragma once

#include <plinth0/platform.h>

using CRC32_t = uint32;

// Advances *reg over the data without pre- or post-inversion: start at 0xFFFFFFFF, invert at the end.
PLINTH0_API void CRC32_ProcessBuffer(CRC32_t* reg, const void* data, int len);

inline void CRC32_Init(CRC32_t* reg)
{
	*reg = 0xFFFFFFFFu;
}
inline void CRC32_Final(CRC32_t* reg)
{
	*reg = ~*reg;
}
// CRC-32 of one buffer (0 for no bytes).
inline CRC32_t CRC32_ProcessSingleBuffer(const void* data, int len)
{
	CRC32_t reg;
	CRC32_Init(&reg);
	CRC32_ProcessBuffer(&reg, data, len);
	CRC32_Final(&reg);
	return reg;
}
