// Pool of fixed-size blocks carved from blobs; freed blocks are reused before new ones are carved.
#pragma once

#include <plinth0/platform.h>

#include <new>
#include <utility>

class PLINTH0_API CUtlMemoryPoolBase
{
public:
	enum MemoryPoolGrowType_t
	{
		GROW_NONE = 0, // one blob only; Alloc then returns null
		GROW_FAST = 1, // each new blob twice the previous one
		GROW_SLOW = 2, // every blob the same number of blocks
	};

	CUtlMemoryPoolBase(int nBlockSize, int nBlocksPerBlob, int nGrowMode = GROW_FAST, int nAlignment = 0,
		const char* pszName = nullptr);
	CUtlMemoryPoolBase(const CUtlMemoryPoolBase&) = delete;
	CUtlMemoryPoolBase& operator=(const CUtlMemoryPoolBase&) = delete;
	~CUtlMemoryPoolBase();

	// A block of BlockSize() bytes, aligned as asked; null when a GROW_NONE pool is full.
	void* Alloc();
	void* AllocZero();
	void Free(void* pBlock);
	// Forgets every block and releases the blobs.
	void Clear();

	int Count() const { return m_nBlocksAllocated; }
	int PeakCount() const { return m_nPeakAlloc; }
	int BlockSize() const { return m_nBlockSize; }
	int BlobCount() const { return m_nBlobs; }
	const char* GetName() const { return m_pszName; }
	bool IsAllocationWithinPool(const void* p) const;

private:
	struct Blob_t;
	bool AddBlob();

	int m_nBlockSize;
	int m_nBlocksPerBlob;
	int m_nGrowMode;
	int m_nAlignment;
	const char* m_pszName;
	int m_nBlocksAllocated = 0;
	int m_nPeakAlloc = 0;
	int m_nBlobs = 0;
	int m_nNextBlobBlocks;
	void* m_pFreeList = nullptr; // blocks freed, reused first
	char* m_pUntouched = nullptr; // the newest blob's blocks not yet handed out, up to m_pUntouchedEnd
	char* m_pUntouchedEnd = nullptr;
	Blob_t* m_pBlobs = nullptr;
};

using CUtlMemoryPool = CUtlMemoryPoolBase;

// Typed pool: constructs and destroys T in pool blocks.
template <class T>
class CClassMemoryPool : public CUtlMemoryPoolBase
{
public:
	explicit CClassMemoryPool(int nBlocksPerBlob, int nGrowMode = GROW_FAST, const char* pszName = nullptr)
		: CUtlMemoryPoolBase(sizeof(T), nBlocksPerBlob, nGrowMode, alignof(T), pszName)
	{
	}
	template <class... Args>
	T* New(Args&&... args)
	{
		void* p = Alloc();
		return p ? ::new (p) T(std::forward<Args>(args)...) : nullptr;
	}
	void Delete(T* p)
	{
		if (!p)
			return;
		p->~T();
		Free(p);
	}
};
