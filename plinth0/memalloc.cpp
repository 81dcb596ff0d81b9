// The process allocator over glibc and the global operator new/delete that every module shares.
#include <plinth0/memalloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <malloc.h>
#include <new>

namespace
{
class CStdProcessAllocator final : public IProcessAllocator
{
public:
	constexpr CStdProcessAllocator() = default;
	void* Alloc(std::size_t size) override
	{
		void* p = std::malloc(size ? size : 1);
		if (!p)
			Plat_FatalError("Out of memory allocating %zu bytes\n", size);
		return p;
	}
	void* Realloc(void* block, std::size_t size) override
	{
		void* p = std::realloc(block, size ? size : 1);
		if (!p)
			Plat_FatalError("Out of memory allocating %zu bytes\n", size);
		return p;
	}
	void Free(void* block) override { std::free(block); }
	std::size_t GetSize(void* block) override { return block ? malloc_usable_size(block) : 0; }
};

// Constant-initialised: operator new may run before any initialiser of this library.
constinit CStdProcessAllocator s_StdAllocator;

// A tool run builds and drops large tables and buffers over and over. With glibc's defaults every freed block of
// a few hundred KiB or more goes back to the kernel, so the next one faults in page by page again (a 100,000-key
// hash map spent two thirds of its build in page faults). Blocks up to 32 MiB come from the heap, and up to 64 MiB
// of free heap top stays mapped for reuse; larger blocks are still mapped and unmapped on their own.
struct CHeapRetention
{
	CHeapRetention()
	{
		mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
		mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
	}
};
const CHeapRetention s_HeapRetention;
} // namespace

constinit IProcessAllocator* g_pMemAlloc = &s_StdAllocator;

void* MemAlloc_AllocZeroed(std::size_t count, std::size_t size)
{
	if (size && count > SIZE_MAX / size)
		return nullptr;
	return std::calloc(count ? count : 1, size ? size : 1);
}

void* MemAlloc_ReallocZeroed(void* block, std::size_t count, std::size_t size)
{
	if (size && count > SIZE_MAX / size)
		return nullptr;
	const std::size_t oldSize = block ? malloc_usable_size(block) : 0;
	const std::size_t newSize = count * size;
	void* p = std::realloc(block, newSize ? newSize : 1);
	if (!p)
		return nullptr;
	// Zero through the usable end, so that a later growth within the same block is zero as well.
	const std::size_t usable = malloc_usable_size(p);
	if (usable > oldSize)
		std::memset(static_cast<char*>(p) + oldSize, 0, usable - oldSize);
	return p;
}

char* MemAlloc_StrDupFunc(const char* text)
{
	if (!text)
		return nullptr;
	const std::size_t n = std::strlen(text) + 1;
	char* p = static_cast<char*>(g_pMemAlloc->Alloc(n));
	std::memcpy(p, text, n);
	return p;
}

wchar_t* MemAlloc_WcStrDupFunc(const wchar_t* text)
{
	if (!text)
		return nullptr;
	const std::size_t n = std::wcslen(text) + 1;
	wchar_t* p = static_cast<wchar_t*>(g_pMemAlloc->Alloc(n * sizeof(wchar_t)));
	std::memcpy(p, text, n * sizeof(wchar_t));
	return p;
}

// One definition for the whole process, so every module allocates from one heap. The sanitizer build leaves
// new/delete to its runtime, which checks mismatched and double deletes.
#if !PLINTH0_ASAN
namespace
{
void* AlignedAlloc(std::size_t size, std::align_val_t align) noexcept
{
	std::size_t alignment = static_cast<std::size_t>(align);
	if (alignment < sizeof(void*))
		alignment = sizeof(void*);
	void* p = nullptr;
	if (posix_memalign(&p, alignment, size ? size : 1) != 0)
		return nullptr;
	return p;
}
} // namespace

void* operator new(std::size_t size)
{
	return g_pMemAlloc->Alloc(size);
}
void* operator new[](std::size_t size)
{
	return g_pMemAlloc->Alloc(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
	return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
	return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align)
{
	void* p = AlignedAlloc(size, align);
	if (!p)
		Plat_FatalError("Out of memory allocating %zu bytes\n", size);
	return p;
}
void* operator new[](std::size_t size, std::align_val_t align)
{
	return operator new(size, align);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
	return AlignedAlloc(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
	return AlignedAlloc(size, align);
}

void operator delete(void* p) noexcept
{
	g_pMemAlloc->Free(p);
}
void operator delete[](void* p) noexcept
{
	g_pMemAlloc->Free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
	g_pMemAlloc->Free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
	g_pMemAlloc->Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
	g_pMemAlloc->Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
	g_pMemAlloc->Free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
	std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
	std::free(p);
}
#endif
