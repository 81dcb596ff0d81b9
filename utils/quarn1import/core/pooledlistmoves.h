// Whole-list moves of a file list done on the thread pool. Moving a hundred thousand paths is a call into the
// string library each, and a step that runs between two pooled passes holds every other thread up while one thread
// does it: the moves go to the pool in one pass, each path moved once into a list of its own size.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <cstdint>
#include <vector>

class CListedPath;

// The paths per job of the pool in these moves.
constexpr int kPooledMoveChunk = 4096;

// Where the kept entries of each block of chunk entries start once the removed ones (removed[i] not 0) are dropped:
// one start per block and the total kept last. Counted on this thread: a few bytes a path cost less than a pass of
// the pool.
std::vector<int> KeptStartsOfBlocks(const uint8_t* removed, int count, int chunk);

// Keeps the entries of list whose removed[i] is 0, in their order; the others are freed. Returns the count kept.
int CompactFileListOnPool(CUtlVector<CUtlString>& list, const uint8_t* removed);
int CompactFileListOnPool(CUtlVector<CListedPath>& list, const uint8_t* removed);

// list[i] becomes what list[order[i]] was, for i from first on; order[first, count) is a permutation of that range.
void PermuteFileListOnPool(CUtlVector<CUtlString>& list, const uint32_t* order, int first);
void PermuteFileListOnPool(CUtlVector<CListedPath>& list, const uint32_t* order, int first);

// The kept entries (removed[i] 0) closed up and permuted in one move each: entry j of the result is what
// list[kept[order[j]]] was, where kept holds the indices of the kept entries in their order and order is a
// permutation of [0, kept count). The removed entries are freed.
void CompactAndPermuteFileListOnPool(CUtlVector<CUtlString>& list, const uint8_t* removed, const std::vector<uint32_t>& kept,
                                     const uint32_t* order);
void CompactAndPermuteFileListOnPool(CUtlVector<CListedPath>& list, const uint8_t* removed,
                                     const std::vector<uint32_t>& kept, const uint32_t* order);
