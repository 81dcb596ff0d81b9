#include "vertexlistsparememory.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QUARN_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define QUARN_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define QUARN_POISON(address, size) ((void)(address), (void)(size))
#define QUARN_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace vertexlistspares
{
namespace
{
constexpr int kKeptObjects = 8;
constexpr int kKeptBuffers = 8;
// Larger buffers go back to the heap: a thread keeps at most kKeptBuffers x this many bytes.
constexpr int kMaxKeptBufferBytes = 16 * 1024;

struct Kept_t
{
	void* m_Objects[kKeptObjects] = {};
	std::size_t m_ObjectSizes[kKeptObjects] = {};
	int m_nObjects = 0;
	CUtlVector<uint8> m_Buffers[kKeptBuffers];
	int m_nBuffers = 0;

	Kept_t() = default;
	~Kept_t();
};

// Set when this thread's store is destroyed (the thread ends): lists released after that use the heap. A plain flag,
// so it can still be read then.
thread_local bool t_bStoreEnded = false;

Kept_t::~Kept_t()
{
	t_bStoreEnded = true;
	for (int i = 0; i < m_nObjects; ++i)
	{
		QUARN_UNPOISON(m_Objects[i], m_ObjectSizes[i]);
		::operator delete(m_Objects[i]);
	}
	for (int i = 0; i < m_nBuffers; ++i)
	{
		QUARN_UNPOISON(m_Buffers[i].Base(), std::size_t(m_Buffers[i].NumAllocated()));
		m_Buffers[i].Purge();
	}
}

// This thread's store, made on first use; null once the thread is ending.
Kept_t* Store()
{
	if (t_bStoreEnded)
		return nullptr;
	thread_local Kept_t s_Kept;
	return &s_Kept;
}
} // namespace

void* TakeObjectMemory(std::size_t size)
{
	if (Kept_t* kept = Store())
	{
		for (int i = kept->m_nObjects - 1; i >= 0; --i)
		{
			if (kept->m_ObjectSizes[i] != size)
				continue;
			void* memory = kept->m_Objects[i];
			--kept->m_nObjects;
			kept->m_Objects[i] = kept->m_Objects[kept->m_nObjects];
			kept->m_ObjectSizes[i] = kept->m_ObjectSizes[kept->m_nObjects];
			QUARN_UNPOISON(memory, size);
			return memory;
		}
	}
	return ::operator new(size);
}

void GiveObjectMemory(void* memory, std::size_t size)
{
	if (!memory)
		return;
	Kept_t* kept = Store();
	if (!kept || kept->m_nObjects == kKeptObjects)
	{
		::operator delete(memory);
		return;
	}
	QUARN_POISON(memory, size);
	kept->m_Objects[kept->m_nObjects] = memory;
	kept->m_ObjectSizes[kept->m_nObjects] = size;
	++kept->m_nObjects;
}

bool TakeVertexBuffer(CUtlVector<uint8>& bytes, int capacity)
{
	Kept_t* kept = Store();
	if (!kept || bytes.NumAllocated() != 0)
		return false;
	for (int i = kept->m_nBuffers - 1; i >= 0; --i)
	{
		if (kept->m_Buffers[i].NumAllocated() < capacity)
			continue;
		--kept->m_nBuffers;
		kept->m_Buffers[i].Swap(kept->m_Buffers[kept->m_nBuffers]);
		CUtlVector<uint8>& taken = kept->m_Buffers[kept->m_nBuffers];
		QUARN_UNPOISON(taken.Base(), std::size_t(taken.NumAllocated()));
		bytes.Swap(taken);
		return true;
	}
	return false;
}

void GiveVertexBuffer(CUtlVector<uint8>& bytes)
{
	Kept_t* kept = Store();
	const int allocated = bytes.NumAllocated();
	if (!kept || allocated == 0 || allocated > kMaxKeptBufferBytes || kept->m_nBuffers == kKeptBuffers)
	{
		bytes.Purge();
		return;
	}
	bytes.RemoveAll();
	CUtlVector<uint8>& slot = kept->m_Buffers[kept->m_nBuffers++];
	slot.Swap(bytes);
	QUARN_POISON(slot.Base(), std::size_t(allocated));
}
} // namespace vertexlistspares
