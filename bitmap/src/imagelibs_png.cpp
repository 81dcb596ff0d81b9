/*
 * Recognises PNG data by its signature and decodes it through libspng into a CUtlBuffer as
 * RGBA8888. The hooks at the top go into the libspng context, so its memory comes from the
 * platform allocator. The header's size is checked before output is reserved, and the outputs for
 * width and height are set only on success.
 */
#include <bitmap/imagelibs.h>

#include <plinth0/memalloc.h>
#include <plinth0/utlbuffer.h>

#include <spng.h>

#include <cstring>
#include <new>

void* PNGReallocHook(void* p, std::size_t size)
{
	return g_pMemAlloc->Realloc(p, size);
}

void* PNGCallocHook(std::size_t count, std::size_t size)
{
	return MemAlloc_AllocZeroed(count, size);
}

namespace
{
// Blocks from the reallocation and zeroed hooks come from the platform allocator; libspng frees them with the free
// hook, so every hook has to use the same heap.
void* PNGMallocAlloc(std::size_t size)
{
	return g_pMemAlloc->Alloc(size);
}
void PNGFreeAlloc(void* p)
{
	if (p)
		g_pMemAlloc->Free(p);
}
} // namespace

bool IsPNGBuffer(CUtlBuffer& buf)
{
	static const uint8 s_Signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
	const void* p = buf.PeekGet(0, 8);
	return p && std::memcmp(p, s_Signature, 8) == 0;
}

bool PNGDecodeToRGBA8888(const void* pData, uint64 nSize, CUtlBuffer& output, int& outWidth, int& outHeight)
{
	spng_alloc alloc = {PNGMallocAlloc, PNGReallocHook, PNGCallocHook, PNGFreeAlloc};
	spng_ctx* ctx = spng_ctx_new2(&alloc, 0);
	if (!ctx)
		return false;
	bool bOk = false;
	struct spng_ihdr ihdr;
	std::size_t nOut = 0;
	if (spng_set_png_buffer(ctx, pData, std::size_t(nSize)) == 0 && spng_get_ihdr(ctx, &ihdr) == 0 &&
		spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &nOut) == 0)
	{
		spng_set_image_limits(ctx, 8192, 8192);
		// 8192 x 8192 x 4 bytes is exactly 0x10000000, so any size that passes also fits the int
		// casts below.
		if (nOut <= 0x10000000 && ihdr.width <= 8192 && ihdr.height <= 8192)
		{
			output.Clear();
			output.EnsureCapacity(int(nOut));
			// Counts nOut bytes as written up front, because the decoder fills them through Base()
			// and not through Put.
			output.SeekPut(CUtlBuffer::SEEK_HEAD, int(nOut));
			bOk = output.IsValid() && spng_decode_image(ctx, output.Base(), nOut, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
			if (bOk)
			{
				outWidth = int(ihdr.width);
				outHeight = int(ihdr.height);
			}
		}
	}
	spng_ctx_free(ctx);
	return bOk;
}
