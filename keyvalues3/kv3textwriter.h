// Entry points of the text writer shared with the file functions (not installed).
#pragma once

#include <keyvalues3/kv3file.h>

class CKV3ByteWriter;

void KV3WriteTextBody(CKV3ByteWriter& out, const KeyValues3* value);
void KV3WriteTextHeader(CKV3ByteWriter& out, const KV3ID_t& encoding, const KV3ID_t& format);
