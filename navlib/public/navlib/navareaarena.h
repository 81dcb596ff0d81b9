// Memory for the areas a load creates and for their connection lists: taken from the process allocator in large
// chunks, handed out in order and given back only as a whole, once every area placed in it is gone. A mesh of
// 200,000 areas then costs a few allocations instead of a million, and emptying it a few frees.
#pragma once

#include <plinth0/platform.h>

#include <cstddef>

class CNavAreaArena
{
public:
	// Chunks stay below the process heap's mapping threshold (32 MiB), so a reload reuses heap pages instead of
	// mapping and faulting in fresh ones.
	static constexpr size_t MIN_CHUNK_BYTES = size_t(64) << 10;
	static constexpr size_t MAX_CHUNK_BYTES = size_t(16) << 20;

	CNavAreaArena() = default;
	~CNavAreaArena() { Release(); }
	CNavAreaArena(const CNavAreaArena&) = delete;
	CNavAreaArena& operator=(const CNavAreaArena&) = delete;

	// bytes, rounded up to a multiple of 8, aligned to 8; never null.
	void* Alloc(size_t bytes)
	{
		bytes = (bytes + 7) & ~size_t(7);
		if (size_t(m_pEnd - m_pCur) < bytes)
			NewChunk(bytes);
		void* p = m_pCur;
		m_pCur += bytes;
		return p;
	}
	// Sizes the next chunk for about bytes (between the two chunk limits), as a load announces what it needs.
	void Reserve(size_t bytes);
	// Frees every chunk: nothing handed out may be used afterwards.
	void Release();
	bool IsEmpty() const { return m_pChunks == nullptr; }

private:
	struct Chunk_t
	{
		Chunk_t* m_pNext;
		size_t m_nPad; // keeps the data after the header 16-byte aligned
	};
	void NewChunk(size_t bytes);

	Chunk_t* m_pChunks = nullptr;
	uint8* m_pCur = nullptr;
	uint8* m_pEnd = nullptr;
	size_t m_nNextChunkBytes = MIN_CHUNK_BYTES;
};
