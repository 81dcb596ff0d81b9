// Memory of released vertex lists kept by the thread that released them, for the next list that thread makes. A
// rebuild releases a binding's lists and draws new ones at once, on the same pool thread: kept there, the object and
// its vertex bytes come back without a trip through the heap, and no thread frees into another thread's heap while
// that one allocates from it. Each thread keeps a few objects and buffers only; the rest goes back to the heap.
#pragma once

#include <plinth0/utlvector.h>

#include <cstddef>

namespace vertexlistspares
{
// Raw storage of one vertex-list object: a kept block, or fresh heap memory.
void* TakeObjectMemory(std::size_t size);
// Keeps the block (of an object just destroyed) for this thread, or frees it.
void GiveObjectMemory(void* memory, std::size_t size);

// Moves a kept buffer of at least the given capacity into bytes (which must hold no memory); false when none fits.
bool TakeVertexBuffer(CUtlVector<uint8>& bytes, int capacity);
// Keeps the memory of bytes (emptied) for this thread, or frees it; bytes holds no memory afterwards.
void GiveVertexBuffer(CUtlVector<uint8>& bytes);
} // namespace vertexlistspares
