// The process allocator: every module of the process allocates through g_pMemAlloc.
#pragma once

#include <plinth0/platform.h>

class IProcessAllocator
{
public:
	virtual void* Alloc(std::size_t size) = 0;
	virtual void* Realloc(void* block, std::size_t size) = 0;
	virtual void Free(void* block) = 0;
	virtual std::size_t GetSize(void* block) = 0;

protected:
	~IProcessAllocator() = default;
};

PLINTH0_API extern IProcessAllocator* g_pMemAlloc;

// Zero-filling allocation (count * size bytes); null on failure.
PLINTH0_API void* MemAlloc_AllocZeroed(std::size_t count, std::size_t size);
// Reallocates to count * size bytes; bytes from the old size to the new end are zero. Null on failure.
PLINTH0_API void* MemAlloc_ReallocZeroed(void* block, std::size_t count, std::size_t size);
// Null gives null; otherwise a copy freed with g_pMemAlloc->Free.
PLINTH0_API char* MemAlloc_StrDupFunc(const char* text);
PLINTH0_API wchar_t* MemAlloc_WcStrDupFunc(const wchar_t* text);
