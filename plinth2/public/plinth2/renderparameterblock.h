// The render parameters a drawing call receives: eight maps of typed parameters under 32-bit keys (key 0 is a free
// slot), each with inline slots and a list of overflow chunks from the global allocator. The drawing code that
// fills a block decides what keys and values mean; the block fixes the layout, the empty state and the release.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>

#include <new>

struct RenderParamBytes16_t
{
	uint8 m_Bytes[16];
};

struct RenderParamHandle_t
{
	uint64 m_nHandle = 0;
	int32 m_nIndex = -1;
};

struct RenderParamHandleCount_t
{
	uint64 m_nHandle = 0;
	int32 m_nCount = 0;
};

struct RenderParamHandleRange_t
{
	uint64 m_nHandle = 0;
	uint64 m_nFirst = ~0ull;
	uint64 m_nLast = ~0ull;
};

// One map: InlineSlots slots whose keys are packed in groups of four (a lookup compares four keys at once), the
// values, a word cleared with the keys, and the overflow chunks (the same slots each).
template <typename Value, int InlineSlots> struct RenderParameterMap_t
{
	static constexpr int kSlots = InlineSlots;
	static constexpr int kKeySlots = (InlineSlots + 3) / 4 * 4;

	struct Chunk_t
	{
		Chunk_t* m_pNext = nullptr;
		uint64 m_nWord = 0;
		uint32 m_Keys[kKeySlots] = {};
		Value m_Values[InlineSlots] = {};
	};

	uint32 m_Keys[kKeySlots] = {};
	Value m_Values[InlineSlots];
	uint64 m_nClearedWord = 0;
	Chunk_t* m_pChunks = nullptr;

	// A new empty chunk from the global allocator, linked at the head of the list.
	Chunk_t* AddChunk();
	// Returns every chunk to the global allocator, destroying its values.
	void FreeChunks();
	// Every key and the cleared word to 0; inline values keep their contents.
	void ClearKeys();
	void FreeChunksAndClearKeys();
	int CountChunks() const;
};

struct RenderParameterBlock
{
	RenderParameterBlock();
	~RenderParameterBlock() = default;
	RenderParameterBlock(const RenderParameterBlock&) = delete;
	RenderParameterBlock& operator=(const RenderParameterBlock&) = delete;

	// Every chunk returned, every string released, no parameter left; the block can be filled again. The owner
	// calls it before the block goes away.
	void Purge();

	RenderParameterMap_t<RenderParamBytes16_t, 8> m_MapA;
	RenderParameterMap_t<RenderParamBytes16_t, 4> m_MapB;
	RenderParameterMap_t<uint32, 12> m_MapC;
	RenderParameterMap_t<RenderParamHandle_t, 8> m_MapD;
	RenderParameterMap_t<RenderParamHandleCount_t, 4> m_MapE;
	RenderParameterMap_t<RenderParamHandleRange_t, 4> m_MapF;
	RenderParameterMap_t<uint64, 4> m_MapG;
	RenderParameterMap_t<CUtlString, 2> m_MapH;

	uint64 m_nTail0 = 0;
	uint64 m_nTail1 = 0;
	int32 m_nTail2 = 1;
};
