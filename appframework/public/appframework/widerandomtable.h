// The lagged-Fibonacci table of a per-thread wide random generator, seeded at start-up.
#pragma once

#include <plinth0/platform.h>

constexpr int kWideRandomTableSize = 55;

struct WideRandomGenerator_t
{
	float32 m_Table[kWideRandomTableSize];
	int32 m_nCursorA; // lag 24
	int32 m_nCursorB; // lag 55
};

// Entry i takes two consecutive values of x(k+1) = (x(k) + 1) * 0xBB40E62D (mod 2^32), each (x >> 16) / 65536:
// the first as the high part, the second scaled down by another 65536; x(0) is the seed. Cursors 24 and 55.
void SeedWideRandomTable(WideRandomGenerator_t* generator, uint32 seed);
