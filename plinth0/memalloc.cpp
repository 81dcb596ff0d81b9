#include <plinth0/memalloc.h>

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

CStdProcessAllocator s_StdAllocator;
} // namespace

IProcessAllocator* g_pMemAlloc = &s_StdAllocator;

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
