/*
 * Gives the parameter maps their chunk handling and the block its release. AddChunk pushes storage
 * onto a singly linked list and FreeChunks takes it down from the head. Purge works from map H
 * back to map A; the keys tell which inline slots are in use, so whatever depends on them has to
 * run before ClearKeys.
 */
#include <plinth2/renderparameterblock.h>

#include <plinth0/memalloc.h>

template <typename Value, int InlineSlots>
typename RenderParameterMap_t<Value, InlineSlots>::Chunk_t* RenderParameterMap_t<Value, InlineSlots>::AddChunk()
{
	void* memory = g_pMemAlloc->Alloc(sizeof(Chunk_t));
	// Alloc gives raw memory; the placement new runs the member initialisers, so the keys start at
	// 0 and the values are constructed.
	Chunk_t* chunk = new (memory) Chunk_t();
	chunk->m_pNext = m_pChunks;
	m_pChunks = chunk;
	return chunk;
}

template <typename Value, int InlineSlots> void RenderParameterMap_t<Value, InlineSlots>::FreeChunks()
{
	while (m_pChunks)
	{
		Chunk_t* chunk = m_pChunks;
		// The list moves on while the chunk still exists; its next pointer cannot be read after
		// Free.
		m_pChunks = chunk->m_pNext;
		chunk->~Chunk_t();
		g_pMemAlloc->Free(chunk);
	}
}

template <typename Value, int InlineSlots> void RenderParameterMap_t<Value, InlineSlots>::ClearKeys()
{
	for (uint32& key : m_Keys)
		key = 0;
	m_nClearedWord = 0;
}

template <typename Value, int InlineSlots> void RenderParameterMap_t<Value, InlineSlots>::FreeChunksAndClearKeys()
{
	FreeChunks();
	ClearKeys();
}

template <typename Value, int InlineSlots> int RenderParameterMap_t<Value, InlineSlots>::CountChunks() const
{
	int count = 0;
	for (const Chunk_t* chunk = m_pChunks; chunk; chunk = chunk->m_pNext)
		++count;
	return count;
}

// The member bodies are defined in this unit, so the map types of the block are instantiated
// explicitly. A map with another value type or slot count needs its own line here, or calls from
// other units fail to link.
template struct RenderParameterMap_t<RenderParamBytes16_t, 8>;
template struct RenderParameterMap_t<RenderParamBytes16_t, 4>;
template struct RenderParameterMap_t<uint32, 12>;
template struct RenderParameterMap_t<RenderParamHandle_t, 8>;
template struct RenderParameterMap_t<RenderParamHandleCount_t, 4>;
template struct RenderParameterMap_t<RenderParamHandleRange_t, 4>;
template struct RenderParameterMap_t<uint64, 4>;
template struct RenderParameterMap_t<CUtlString, 2>;

RenderParameterBlock::RenderParameterBlock() = default;

void RenderParameterBlock::Purge()
{
	// Map H: chunk strings give their memory back (second, then first) before the chunk itself goes.
	while (m_MapH.m_pChunks)
	{
		auto* chunk = m_MapH.m_pChunks;
		chunk->m_Values[1].FreeMemoryBlock();
		chunk->m_Values[0].FreeMemoryBlock();
		m_MapH.m_pChunks = chunk->m_pNext;
		chunk->~Chunk_t();
		g_pMemAlloc->Free(chunk);
	}
	if (m_MapH.m_Keys[0] != 0)
		m_MapH.m_Values[0].Purge();
	if (m_MapH.m_Keys[1] != 0)
		m_MapH.m_Values[1].Purge();
	m_MapH.ClearKeys();
	m_MapH.m_Values[1].FreeMemoryBlock();
	m_MapH.m_Values[0].FreeMemoryBlock();

	m_MapG.FreeChunksAndClearKeys();
	m_MapF.FreeChunksAndClearKeys();
	m_MapE.FreeChunksAndClearKeys();

	// Map D: the handles of used slots are dropped, their indices stay.
	m_MapD.FreeChunks();
	// Has to come before ClearKeys: once the keys are 0, no slot counts as used.
	for (int slot = 0; slot < m_MapD.kSlots; ++slot)
		if (m_MapD.m_Keys[slot] != 0)
			m_MapD.m_Values[slot].m_nHandle = 0;
	m_MapD.ClearKeys();
	m_MapC.FreeChunksAndClearKeys();
	m_MapB.FreeChunksAndClearKeys();
	m_MapA.FreeChunksAndClearKeys();
}
