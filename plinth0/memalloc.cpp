// The process allocator over glibc and the global operator new/delete that every module shares.
#include <plinth0/memalloc.h>
#include <plinth0/memallockeptblock.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <malloc.h>
#include <mutex>
#include <new>
#include <type_traits>

#if PLINTH0_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace
{
// Blocks above the largest size glibc serves from its heap (see CHeapRetention) are mapped on their own and
// unmapped when freed, so the next one comes back as fresh pages: a fault and a page of zeroes written by the
// kernel for each before the first store of ours (a 64 MiB float bitmap loaded again and again paid that twice
// over). The most recently freed such block, up to 256 MiB, is kept and handed to the next request it fits with no
// more than a quarter of it to spare; any other request, and calloc, still goes to the system.
class CLargeBlockKeeper
{
public:
	static constexpr std::size_t MIN_BYTES = std::size_t(32) << 20;
	static constexpr std::size_t MAX_BYTES = std::size_t(256) << 20;

	constexpr CLargeBlockKeeper() = default;

	static bool Suits(std::size_t size) { return size >= MIN_BYTES && size <= MAX_BYTES; }

	void* Take(std::size_t size)
	{
		if (!Suits(size))
			return nullptr;
		std::lock_guard<std::mutex> lock(m_Mutex);
		if (!m_pBlock || m_nBytes < size || m_nBytes - size > m_nBytes / 4)
			return nullptr;
		void* p = m_pBlock;
#if PLINTH0_ASAN
		ASAN_UNPOISON_MEMORY_REGION(p, m_nBytes);
#endif
		m_pBlock = nullptr, m_nBytes = 0;
		return p;
	}

	// True when the block is now kept; it then replaces the one kept before, which goes back to the system.
	bool Keep(void* block)
	{
		const std::size_t size = malloc_usable_size(block);
		if (!Suits(size))
			return false;
		void* pOld;
		{
			std::lock_guard<std::mutex> lock(m_Mutex);
			pOld = m_pBlock;
#if PLINTH0_ASAN
			// A use after free of the kept block is still reported.
			ASAN_POISON_MEMORY_REGION(block, size);
			if (pOld)
				ASAN_UNPOISON_MEMORY_REGION(pOld, m_nBytes);
#endif
			m_pBlock = block, m_nBytes = size;
		}
		std::free(pOld);
		return true;
	}

	std::size_t Release()
	{
		void* p;
		std::size_t size;
		{
			std::lock_guard<std::mutex> lock(m_Mutex);
			p = m_pBlock, size = m_nBytes;
#if PLINTH0_ASAN
			if (p)
				ASAN_UNPOISON_MEMORY_REGION(p, size);
#endif
			m_pBlock = nullptr, m_nBytes = 0;
		}
		std::free(p);
		return size;
	}

private:
	std::mutex m_Mutex;
	void* m_pBlock = nullptr;
	std::size_t m_nBytes = 0;
};

// Constant-initialised like the allocator that uses it; never destroyed, so a block freed during exit still finds
// it (a kept block stays reachable and is no leak).
constinit CLargeBlockKeeper s_LargeBlocks;
static_assert(std::is_trivially_destructible_v<CLargeBlockKeeper>);

class CStdProcessAllocator final : public IProcessAllocator
{
public:
	constexpr CStdProcessAllocator() = default;
	void* Alloc(std::size_t size) override
	{
		if (void* kept = s_LargeBlocks.Take(size))
			return kept;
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
	void Free(void* block) override
	{
		if (block && !s_LargeBlocks.Keep(block))
			std::free(block);
	}
	std::size_t GetSize(void* block) override { return block ? malloc_usable_size(block) : 0; }
};

// Constant-initialised: operator new may run before any initialiser of this library.
constinit CStdProcessAllocator s_StdAllocator;

// A tool run builds and drops large tables and buffers over and over. With glibc's defaults every freed block of
// a few hundred KiB or more goes back to the kernel, so the next one faults in page by page again (a 100,000-key
// hash map spent two thirds of its build in page faults). Blocks up to 32 MiB come from the heap, and up to 64 MiB
// of free heap top stays mapped for reuse; larger blocks are mapped and unmapped on their own (32 MiB is the
// largest threshold glibc accepts), but for the one CLargeBlockKeeper holds.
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

std::size_t MemAlloc_ReleaseKeptBlock()
{
	return s_LargeBlocks.Release();
}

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
