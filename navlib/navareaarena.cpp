// The area arena's chunks.
#include <navlib/navareaarena.h>

#include <plinth0/memalloc.h>

void CNavAreaArena::Reserve(size_t bytes)
{
	bytes += sizeof(Chunk_t);
	m_nNextChunkBytes = bytes < MIN_CHUNK_BYTES ? MIN_CHUNK_BYTES : bytes > MAX_CHUNK_BYTES ? MAX_CHUNK_BYTES : bytes;
}

void CNavAreaArena::NewChunk(size_t bytes)
{
	size_t size = sizeof(Chunk_t) + bytes;
	if (size < m_nNextChunkBytes)
		size = m_nNextChunkBytes;
	// Each chunk doubles the next, up to the limit, so a load of unknown size takes few chunks.
	m_nNextChunkBytes = size >= MAX_CHUNK_BYTES / 2 ? MAX_CHUNK_BYTES : size * 2;
	Chunk_t* pChunk = static_cast<Chunk_t*>(g_pMemAlloc->Alloc(size));
	pChunk->m_pNext = m_pChunks;
	m_pChunks = pChunk;
	m_pCur = reinterpret_cast<uint8*>(pChunk + 1);
	m_pEnd = reinterpret_cast<uint8*>(pChunk) + size;
}

void CNavAreaArena::Release()
{
	while (m_pChunks)
	{
		Chunk_t* pNext = m_pChunks->m_pNext;
		g_pMemAlloc->Free(m_pChunks);
		m_pChunks = pNext;
	}
	m_pCur = m_pEnd = nullptr;
	m_nNextChunkBytes = MIN_CHUNK_BYTES;
}
