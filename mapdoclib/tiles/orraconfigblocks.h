// Walking the flat configuration lists of the layered tile grid: one block per cell or object slot, each its length
// followed by that many values. Stored lists are outside data, so a bad length ends the walk instead of being
// followed.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

struct OrraConfigBlock_t
{
	int32 m_nStart = 0; // index of the first value
	int32 m_nLength = 0;
};

// One entry per item. A length that is negative or runs past the list ends the walk: that item and every later one
// read as the empty block "0".
void FindOrraConfigBlocks(const CUtlVector<int32>& list, int itemCount, CUtlVector<OrraConfigBlock_t>* out);
// Appends the block (its length, then its values) to out.
void AppendOrraConfigBlock(const CUtlVector<int32>& list, const OrraConfigBlock_t& block, CUtlVector<int32>* out);
