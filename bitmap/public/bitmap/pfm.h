// PFM parsing from memory, the core of FloatBitMap_t::LoadFromPFM.
#pragma once

#include <plinth0/platform.h>

struct FloatBitMap_t;

// Reads a PFM held in memory into the bitmap (depth 1; mask 1 for "Pf", 7 for "PF"). False for an invalid
// header, a size beyond the image limits, or fewer pixel bytes than the header promises.
bool LoadPFMFromMemory(FloatBitMap_t* pBitmap, const void* pData, int64 nSize);
