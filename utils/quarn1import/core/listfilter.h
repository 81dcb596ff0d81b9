// Removing entries from a file list in one pass: the entries are decided from the last to the first (the order in
// which the importer reports them), then the survivors close ranks once, on the thread pool, keeping their order.
// Removing one entry at a time would move the tail for every removal, which is quadratic on lists of a whole game.
#pragma once

#include "pooledlistmoves.h"

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <cstdint>
#include <vector>

// shouldRemove (index, path) -> bool is called for every entry, last first; removed[i] is set to 1 for each entry to
// remove, 0 for the others, and the list is left as it is (for a step that closes ranks along with a move of its
// own). Returns the number to remove.
template <typename Entry_t, typename ShouldRemove_t>
int DecideFileListRemovals(const CUtlVector<Entry_t>& list, ShouldRemove_t&& shouldRemove, std::vector<uint8_t>& removed)
{
	const int count = list.Count();
	removed.assign(static_cast<size_t>(count), 0);
	int removedCount = 0;
	for (int i = count - 1; i >= 0; --i)
	{
		if (shouldRemove(i, list[i].Get()))
		{
			removed[static_cast<size_t>(i)] = 1;
			++removedCount;
		}
	}
	return removedCount;
}

// shouldRemove (index, path) -> bool is called for every entry, last first. Returns the number removed.
template <typename Entry_t, typename ShouldRemove_t>
int RemoveFromFileList(CUtlVector<Entry_t>& list, ShouldRemove_t&& shouldRemove)
{
	std::vector<uint8_t> removed;
	const int removedCount = DecideFileListRemovals(list, shouldRemove, removed);
	if (removedCount == 0)
		return 0;
	CompactFileListOnPool(list, removed.data());
	return removedCount;
}
