// Entry points of the binary encoding shared with the file functions (not installed).
#pragma once

#include <keyvalues3/kv3file.h>

#include <cstddef>

class CKV3ByteWriter;

extern const uint8 KV3_BINARY_MAGIC[4];

// False, with nothing written, when the tree is nested deeper than the reader takes (KV3_MAX_NESTING levels).
bool KV3WriteBinary(CKV3ByteWriter& out, const KeyValues3* value, const KV3ID_t& format);
void KV3PatchEmptyStringIndexes(char* body, size_t size, uint32 emptyIndex);
bool KV3ReadBinaryInto(KeyValues3* out, CUtlString* error, const void* data, size_t size, const char* fileName,
	KV3FileInfo_t* info);
