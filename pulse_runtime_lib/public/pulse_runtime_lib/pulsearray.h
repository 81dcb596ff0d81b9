// The shared, copy-on-write element block behind a Pulse array value. A holder is one pointer to a block (null is
// the empty array); the element type is never stored, every operation gets the array's full type.
#pragma once

#include <plinth0/platform.h>

class CPulseValueFullType;
class CKV3TransferLoadContext;
class CKV3TransferSaveContext;

class CPulseArrayBlock
{
public:
	uint16 m_nRefCount = 1;
	uint16 m_nRevision = 0;
	int32 m_nCount = 0;
	int32 m_nCapacity = 0;
	void* m_pElements = nullptr;

	// The most holders one block counts; a share past it gets its own copy.
	static constexpr uint16 kMaxRefCount = 0xFFFF;
	// The most elements, and the most element storage, one array may hold. A graph's count is outside data: the
	// library refuses a count past these rather than allocate what no graph could use.
	static constexpr int64 kMaxCount = int64(1) << 24;
	static constexpr int64 kMaxStorageBytes = int64(1) << 28;
	// Whether an array of this type may hold that many elements.
	static bool CanHoldCount(const CPulseValueFullType& arrayType, int64 count);

	// destination refers to the source's block (a full block makes a private copy instead).
	static void AddRef(CPulseArrayBlock** destination, CPulseArrayBlock* const* source,
		const CPulseValueFullType& arrayType);
	static void MoveHolder(CPulseArrayBlock** destination, CPulseArrayBlock** source);
	// holder drops its block and shares the source's.
	static void AssignHolder(CPulseArrayBlock** holder, const CPulseValueFullType& arrayType,
		CPulseArrayBlock* const* source);
	// Drops one reference; the last one destroys the elements and frees the block. The holder becomes null.
	static void ReleaseHolder(CPulseArrayBlock** holder, const CPulseValueFullType& arrayType);
	// Empties an unshared block and frees its element storage; a shared block is left alone.
	static void ClearIfUnique(CPulseArrayBlock** holder, const CPulseValueFullType& arrayType);
	static void Clear(CPulseArrayBlock* block, const CPulseValueFullType& arrayType);
	// Before any change of the elements: a shared (or null) holder gets a block of its own.
	static void MakeUnique(CPulseArrayBlock** holder, const CPulseValueFullType& arrayType);
	static void Resize(CPulseArrayBlock* block, const CPulseValueFullType& arrayType, int32 count);
	static void Reserve(CPulseArrayBlock* block, const CPulseValueFullType& arrayType, int32 capacity);
	static void MakeUniqueAndResize(CPulseArrayBlock** holder, const CPulseValueFullType& arrayType, int32 count);

	static int32 Count(CPulseArrayBlock* const* holder) { return *holder ? (*holder)->m_nCount : 0; }
	static bool IsValidIndex(CPulseArrayBlock* const* holder, int32 index)
	{
		return *holder && index >= 0 && index < (*holder)->m_nCount;
	}
	static void* GetElement(CPulseArrayBlock* const* holder, int32 index, int32 elementSize)
	{
		return static_cast<char*>((*holder)->m_pElements) + intptr_t(index) * elementSize;
	}
	static bool Equals(const CPulseArrayBlock* a, const CPulseValueFullType& arrayType, const CPulseArrayBlock* b);

	// Element-wise KeyValues3 forms (the load makes the holder unique first).
	static void SaveToKV3(CPulseArrayBlock* const* holder, const CPulseValueFullType& arrayType,
		CKV3TransferSaveContext* context);
	static void LoadFromKV3(CPulseArrayBlock** holder, const CPulseValueFullType& arrayType,
		CKV3TransferLoadContext* context);
};

// Drops one reference of a block the caller has emptied; the last frees the block alone.
void ReleasePulseValueStorage(CPulseArrayBlock** holder);
