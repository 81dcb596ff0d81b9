/*
 * Moves file list entries on the thread pool in such a way that each job writes slots of the
 * result no other job writes, so no locks are needed. Compaction gets those slots from a serial
 * count of the kept entries, permutation by giving each job one block of the result. The result is
 * built in a new list and swapped in only after the pass. The templates do the work for both entry
 * types, and the public overloads only pick the type.
 */
#include "pooledlistmoves.h"

#include "listedpath.h"

#include <plinth0/parallelfor.h>

#include <algorithm>
#include <utility>

std::vector<int> KeptStartsOfBlocks(const uint8_t* removed, int count, int chunk)
{
	// Rounded up so that a short last block counts: 10 entries in chunks of 4 give 3 blocks. An
	// empty list gives no blocks and a single start of 0.
	const int blocks = (count + chunk - 1) / chunk;
	std::vector<int> starts(size_t(blocks) + 1, 0);
	int kept = 0;
	for (int block = 0; block < blocks; ++block)
	{
		// With chunk 4 and removed flags 0 1 0 0 1 0, the starts are 0 and 3, followed by the
		// total 4.
		starts[size_t(block)] = kept;
		const int end = std::min(count, (block + 1) * chunk);
		for (int i = block * chunk; i < end; ++i)
			kept += removed[i] ? 0 : 1;
	}
	starts[size_t(blocks)] = kept;
	return starts;
}

namespace
{
template <class Entry_t> int CompactOnPool(CUtlVector<Entry_t>& list, const uint8_t* removed)
{
	const int count = list.Count();
	const std::vector<int> starts = KeptStartsOfBlocks(removed, count, kPooledMoveChunk);
	const int kept = starts.back();
	if (kept == count)
		return count;
	CUtlVector<Entry_t> compacted;
	compacted.AddMultipleToTail(kept);
	ParallelFor(int(starts.size()) - 1, "CompactFileList", [&](int block) {
		const int end = std::min(count, (block + 1) * kPooledMoveChunk);
		// The job writes from its own start up to the start of the next block, which keeps the
		// order of the list across jobs.
		int write = starts[size_t(block)];
		for (int i = block * kPooledMoveChunk; i < end; ++i)
		{
			if (removed[i])
				list[i].Purge();
			else
				compacted[write++] = std::move(list[i]);
		}
	});
	list.Swap(compacted);
	return kept;
}

template <class Entry_t> void PermuteOnPool(CUtlVector<Entry_t>& list, const uint32_t* order, int first)
{
	const int count = list.Count();
	if (first >= count)
		return;
	// Every entry is moved once into a list of its own, which then takes the old one's place.
	CUtlVector<Entry_t> permuted;
	permuted.AddMultipleToTail(count);
	ParallelFor((count + kPooledMoveChunk - 1) / kPooledMoveChunk, "PermuteFileList", [&](int block) {
		const int end = std::min(count, (block + 1) * kPooledMoveChunk);
		// Entries before first stay where they are, and order is not read for them.
		for (int i = block * kPooledMoveChunk; i < end; ++i)
			permuted[i] = std::move(list[i < first ? i : int(order[i])]);
	});
	list.Swap(permuted);
}

template <class Entry_t>
void CompactAndPermuteOnPool(CUtlVector<Entry_t>& list, const uint8_t* removed, const std::vector<uint32_t>& kept,
                             const uint32_t* order)
{
	const int count = list.Count();
	const int keptCount = int(kept.size());
	CUtlVector<Entry_t> permuted;
	permuted.AddMultipleToTail(keptCount);
	// Job b fills block b of the result and frees the removed entries of block b of the list; the kept ones it reads
	// are anywhere, but each is read by one job only.
	const int blocks = (std::max(count, keptCount) + kPooledMoveChunk - 1) / kPooledMoveChunk;
	// The jobs must cover the whole old list, not just the result: with 10000 entries and 5000
	// kept there are 3, and the third begins at 8192, past the result, so it only purges.
	ParallelFor(blocks, "CompactAndPermuteFileList", [&](int block) {
		const int begin = block * kPooledMoveChunk;
		for (int j = begin; j < std::min(keptCount, begin + kPooledMoveChunk); ++j)
			permuted[j] = std::move(list[int(kept[order[j]])]);
		for (int i = begin; i < std::min(count, begin + kPooledMoveChunk); ++i)
		{
			// This cannot collide with another job's move, since kept names only entries whose
			// flag is 0.
			if (removed[i])
				list[i].Purge();
		}
	});
	list.Swap(permuted);
}
} // namespace

int CompactFileListOnPool(CUtlVector<CUtlString>& list, const uint8_t* removed) { return CompactOnPool(list, removed); }
int CompactFileListOnPool(CUtlVector<CListedPath>& list, const uint8_t* removed) { return CompactOnPool(list, removed); }

void PermuteFileListOnPool(CUtlVector<CUtlString>& list, const uint32_t* order, int first)
{
	PermuteOnPool(list, order, first);
}
void PermuteFileListOnPool(CUtlVector<CListedPath>& list, const uint32_t* order, int first)
{
	PermuteOnPool(list, order, first);
}

void CompactAndPermuteFileListOnPool(CUtlVector<CUtlString>& list, const uint8_t* removed,
                                     const std::vector<uint32_t>& kept, const uint32_t* order)
{
	CompactAndPermuteOnPool(list, removed, kept, order);
}
void CompactAndPermuteFileListOnPool(CUtlVector<CListedPath>& list, const uint8_t* removed,
                                     const std::vector<uint32_t>& kept, const uint32_t* order)
{
	CompactAndPermuteOnPool(list, removed, kept, order);
}
