// Byte-shuffle masks for the tool-rendering code: per byte value, where each set bit's byte lands when the set
// bits are packed, and the population count.
#pragma once

#include <plinth0/platform.h>

// Fills the tables once; returns the mask of 255.
uint64 BuildBitExpandTables();
// Byte k of the mask of i: the number of set bits of i below bit k when bit k is set, else 0x80.
const uint64* GetBitExpandMasks();
const uint8* GetBitExpandPopCounts();
