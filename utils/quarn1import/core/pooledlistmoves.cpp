#include "pooledlistmoves.h"

#include <plinth0/parallelfor.h>

#include <algorithm>
#include <utility>
#include <vector>

int CompactFileListOnPool(CUtlVector<CUtlString>& list, const uint8_t* removed)
{
	const int count = list.Count();
	const int chunks = (count + kPooledMoveChunk - 1) / kPooledMoveChunk;
	// Where each chunk's survivors start in the new list: a count per chunk, then their running sum.
	std::vector<int> starts(size_t(chunks) + 1, 0);
	ParallelFor(chunks, "CompactFileList", [&](int chunk) {
		const int end = std::min(count, (chunk + 1) * kPooledMoveChunk);
		int kept = 0;
		for (int i = chunk * kPooledMoveChunk; i < end; ++i)
			kept += removed[i] ? 0 : 1;
		starts[size_t(chunk) + 1] = kept;
	});
	for (size_t c = 0; c < size_t(chunks); ++c)
		starts[c + 1] += starts[c];
	const int kept = starts[size_t(chunks)];
	if (kept == count)
		return count;
	CUtlVector<CUtlString> compacted;
	compacted.AddMultipleToTail(kept);
	ParallelFor(chunks, "CompactFileList", [&](int chunk) {
		const int end = std::min(count, (chunk + 1) * kPooledMoveChunk);
		int write = starts[size_t(chunk)];
		for (int i = chunk * kPooledMoveChunk; i < end; ++i)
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

void PermuteFileListOnPool(CUtlVector<CUtlString>& list, const uint32_t* order, int first)
{
	const int count = list.Count() - first;
	if (count <= 0)
		return;
	const int chunks = (count + kPooledMoveChunk - 1) / kPooledMoveChunk;
	// Gathered into a list of their own, then moved back: every entry is read once and written once.
	std::vector<CUtlString> moved(static_cast<size_t>(count));
	ParallelFor(chunks, "PermuteFileList", [&](int chunk) {
		const int end = std::min(count, (chunk + 1) * kPooledMoveChunk);
		for (int i = chunk * kPooledMoveChunk; i < end; ++i)
			moved[size_t(i)] = std::move(list[int(order[first + i])]);
	});
	ParallelFor(chunks, "PermuteFileList", [&](int chunk) {
		const int end = std::min(count, (chunk + 1) * kPooledMoveChunk);
		for (int i = chunk * kPooledMoveChunk; i < end; ++i)
			list[first + i] = std::move(moved[size_t(i)]);
	});
}
