// Raw LZ4 blocks (no frame, no length prefix) and Zstandard frames, through liblz4 and libzstd.
#pragma once

#include <plinth0/platform.h>

// Worst-case compressed size of len bytes (0 when len is out of range).
PLINTH0_API int Z_LZ4_compressBound(int len);
// Compresses len bytes into dst (capacity bytes) at the given level (<= 0: liblz4's default). Returns the byte
// count, 0 when it does not fit or fails.
PLINTH0_API int Z_LZ4_compress_HC(const void* src, void* dst, int len, int capacity, int level);
// Decompresses one raw block of len bytes into dst (capacity bytes). Returns the byte count, < 0 for bad input.
PLINTH0_API int Z_LZ4_decompress_safe(const void* src, void* dst, int len, int capacity);
// Decompresses Zstandard frames of len bytes into dst. Returns the byte count, 0 or less for a bad frame.
PLINTH0_API int64 Z_ZSTD_decompress(void* dst, size_t capacity, const void* src, size_t len);
