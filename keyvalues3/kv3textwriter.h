// Entry points of the text writer shared with the file functions (not installed).
#pragma once

#include <keyvalues3/kv3file.h>

class CKV3ByteWriter;

// False when the tree is nested deeper than the readers take (KV3_MAX_NESTING levels); what was written is then
// incomplete and must not be used.
bool KV3WriteTextBody(CKV3ByteWriter& out, const KeyValues3* value);
// "function: nesting deeper than 512 levels" into error, when there is one.
void KV3SetTooDeepError(CUtlString* error, const char* function);
void KV3WriteTextHeader(CKV3ByteWriter& out, const KV3ID_t& encoding, const KV3ID_t& format);
