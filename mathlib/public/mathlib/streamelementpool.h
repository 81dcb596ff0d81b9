// Stream element pools: elements addressed by generation-checked handles, each pool with its own
// named data streams; four pools, a string list and a KV3 value make up a stream element container.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <mathlib/nameddatastream.h>

class CStreamElementPool;

constexpr uint32 kStreamElementIndexMask = 0x7ffffff; // low 27 bits: slot index
constexpr int kStreamElementGenerationShift = 27;     // high 5 bits: generation
constexpr int32 kMaxStreamElements = 0x7ffffff;

struct StreamElementHandle_t
{
	uint32 m_nId = kStreamElementIndexMask;
	CStreamElementPool* m_pPool = nullptr;

	bool IsInvalid() const { return (m_nId & kStreamElementIndexMask) == kStreamElementIndexMask; }
	bool operator==(const StreamElementHandle_t&) const = default;
};

class CStreamElementPool
{
public:
	CStreamElementPool() = default;
	CStreamElementPool(const CStreamElementPool&) = delete;
	CStreamElementPool& operator=(const CStreamElementPool&) = delete;

	// The invalid handle when the pool is full.
	StreamElementHandle_t AllocateElement();
	void AllocateElements(int n, StreamElementHandle_t* out = nullptr);
	// Allocates n elements with default stream values; out is resized to n.
	void AddElements(int n, CUtlVector<StreamElementHandle_t>* out = nullptr);
	// Frees the element: its stream values are replaced by those of the last element, its slot's
	// generation advances so old handles stop being valid, and the slot goes to the free list.
	bool RemoveElement(const StreamElementHandle_t& handle);

	bool IsValidHandle(const StreamElementHandle_t& handle) const;
	// Dense index of a valid handle's element (its index in the streams), -1 otherwise.
	int32 GetElementIndex(const StreamElementHandle_t& handle) const;
	int GetElementCount() const { return m_Elements.Count(); }
	const StreamElementHandle_t& GetPayload(int denseIndex) const { return m_Elements[denseIndex].m_Payload; }

	CNamedDataStreamSet& GetStreams() { return m_Streams; }
	const CNamedDataStreamSet& GetStreams() const { return m_Streams; }

	struct Element_t
	{
		StreamElementHandle_t m_Payload;
		int32 m_nSlot = -1;
	};
	struct Slot_t
	{
		int32 m_nDenseIndex = -1;
		uint32 m_nId = 0;
		CStreamElementPool* m_pPool = nullptr;
	};

	CUtlVector<Element_t> m_Elements;
	CUtlVector<Slot_t> m_Slots;
	uint32 m_nFreeHead = kStreamElementIndexMask;
	uint32 m_nFreeTail = kStreamElementIndexMask;
	CNamedDataStreamSet m_Streams;
	CStreamElementPool* m_pSelf = this;
};

class CStreamElementContainer
{
public:
	CStreamElementContainer() = default;
	CStreamElementContainer(const CStreamElementContainer&) = delete;
	CStreamElementContainer& operator=(const CStreamElementContainer&) = delete;

	// No element in any pool, no string, an empty second array and a null KV3 value.
	bool IsEmpty() const;
	// "string_list" when there are strings, and "stream_data" from the first pool's streams.
	bool SaveToKV3(KeyValues3* table) const;
	// Reads that form back into the first pool (one element per value) and the string list.
	bool LoadFromKV3(const KeyValues3* table, CUtlString* error = nullptr);

	CStreamElementPool m_Pools[4];
	CUtlVector<int32> m_FirstArray;
	CUtlVector<int32> m_SecondArray;
	CUtlVector<CUtlString> m_StringList;
	KeyValues3 m_Data;
};
