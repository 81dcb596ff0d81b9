// The process allocator as an allocator policy of the container family.
#pragma once

#include <plinth0/memalloc.h>

class CMemAllocAllocator
{
public:
	static void* Alloc(std::size_t n) { return g_pMemAlloc->Alloc(n); }
	static void Free(void* p) { g_pMemAlloc->Free(p); }
	static std::size_t GetSize(void* p) { return g_pMemAlloc->GetSize(p); }
};
