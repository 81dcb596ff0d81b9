/*
 * Wraps whole-buffer LZ4 and Zstandard calls with argument checks. Failure is zero from the
 * compressor but negative from both decompressors, where zero can be a valid empty result.
 */
#include <plinth0/compression.h>

#include <lz4.h>
#include <lz4hc.h>
#include <zstd.h>

int Z_LZ4_compressBound(int len)
{
	return LZ4_compressBound(len);
}

// Returns zero if the output does not fit; a capacity from Z_LZ4_compressBound is enough. A level
// of zero or less selects the library default.
int Z_LZ4_compress_HC(const void* src, void* dst, int len, int capacity, int level)
{
	if (!src || !dst || len < 0 || capacity <= 0)
		return 0;
	return LZ4_compress_HC(static_cast<const char*>(src), static_cast<char*>(dst), len, capacity,
		level <= 0 ? LZ4HC_CLEVEL_DEFAULT : level);
}

int Z_LZ4_decompress_safe(const void* src, void* dst, int len, int capacity)
{
	if (!src || !dst || len < 0 || capacity < 0)
		return -1;
	return LZ4_decompress_safe(static_cast<const char*>(src), static_cast<char*>(dst), len, capacity);
}

int64 Z_ZSTD_decompress(void* dst, size_t capacity, const void* src, size_t len)
{
	// A null dst is accepted only with zero capacity.
	if (!src || (!dst && capacity))
		return -1;
	const size_t n = ZSTD_decompress(dst, capacity, src, len);
	if (ZSTD_isError(n))
		return -1;
	return static_cast<int64>(n);
}
