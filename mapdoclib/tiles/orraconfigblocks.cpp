// Configuration block walks of the layered tile grid.
#include "orraconfigblocks.h"

// Turns a flat list of length-prefixed runs into a start and length per item, which the second
// function uses to copy a run out, length first.
void FindOrraConfigBlocks(const CUtlVector<int32>& list, int itemCount, CUtlVector<OrraConfigBlock_t>* out)
{
	out->RemoveAll();
	out->EnsureCapacity(itemCount > 0 ? itemCount : 0);
	int64 at = 0;
	bool broken = false;
	for (int item = 0; item < itemCount; ++item)
	{
		OrraConfigBlock_t block;
		if (!broken && at < list.Count())
		{
			const int32 length = list[static_cast<int>(at)];
			// With 64-bit positions a huge length cannot wrap this sum. For {2, 7, 9, 0} and three
			// items the blocks are (1, 2), (4, 0) and the default (0, 0).
			if (length < 0 || at + 1 + length > list.Count())
				broken = true;
			else
			{
				block.m_nStart = static_cast<int32>(at + 1);
				block.m_nLength = length;
				at += 1 + static_cast<int64>(length);
			}
		}
		out->AddToTail(block);
	}
}

void AppendOrraConfigBlock(const CUtlVector<int32>& list, const OrraConfigBlock_t& block, CUtlVector<int32>* out)
{
	out->AddToTail(block.m_nLength);
	if (block.m_nLength > 0)
		out->AddMultipleToTail(block.m_nLength, list.Base() + block.m_nStart);
}
