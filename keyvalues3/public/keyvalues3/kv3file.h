// Reading and writing KeyValues3 files: the text encoding, our binary encoding and KeyValues (KV1) text.
#pragma once

#include <keyvalues3/keyvalues3.h>

class CUtlBuffer;
class CUtlString;
class KeyValues;

// An encoding or format: its name and its GUID bytes in memory order.
struct KV3ID_t
{
	const char* m_pszName;
	uint8 m_Guid[16];
};

extern const KV3ID_t g_KV3Encoding_Text;   // "text" {e21c7f3c-8a33-41c5-9977-a76d3a32aa0d}
extern const KV3ID_t g_KV3Encoding_Binary; // "binary" {1b860500-f7d8-40c1-ad82-75a48267e714}
extern const KV3ID_t g_KV3Format_Generic;  // "generic" {7412167c-06e9-4698-aff2-e63eb59037e7}

// What a loader found in the file header.
struct KV3FileInfo_t
{
	char m_szFormatName[64] = {};
	uint8 m_FormatGuid[16] = {};
	bool m_bBinary = false;
};

// GUID text (8-4-4-4-12 hex digits, braces optional) to memory-order bytes and back (lower case).
bool KV3ParseGuid(const char* text, int length, uint8 out[16]);
void KV3FormatGuid(const uint8 guid[16], char out[37]);

// Nesting deeper than this is an error in every reader.
constexpr int KV3_MAX_NESTING = 512;

// Loads a whole file (text or binary, told apart by its header) into out. On failure out is unchanged and error
// holds "file(line,column): reason" (text) or "file: reason" (binary).
bool LoadKV3(KeyValues3* out, CUtlString* error, const void* data, int size, const char* fileName = "",
	KV3FileInfo_t* info = nullptr, uint32 flags = 0);
// The buffer's bytes from its get position to its end.
bool LoadKV3(KeyValues3* out, CUtlString* error, CUtlBuffer* input, const char* fileName = "",
	KV3FileInfo_t* info = nullptr, uint32 flags = 0);
// Into the root of a root context.
bool LoadKV3(class CKeyValues3Context* context, CUtlString* error, CUtlBuffer* input, const char* fileName = "",
	KV3FileInfo_t* info = nullptr, uint32 flags = 0);

// Appends a whole file in the given encoding (text or binary) and format to output.
bool SaveKV3(const KV3ID_t& encoding, const KV3ID_t& format, const KeyValues3* value, CUtlString* error,
	CUtlBuffer* output, uint32 flags = 0);

// Text body without the header line.
bool LoadKV3Text_NoHeader(KeyValues3* out, CUtlString* error, const char* text, const char* formatName = "generic",
	const char* fileName = "", uint32 flags = 0);
bool LoadKV3Text_NoHeader(KeyValues3* out, CUtlString* error, const char* text, int length, const char* fileName);
bool SaveKV3Text_NoHeader(const KeyValues3* value, CUtlString* error, CUtlBuffer* output, uint32 flags = 0);
bool SaveKV3Text_NoHeader(const KeyValues3* value, CUtlString* error, CUtlString* output, uint32 flags = 0);
// Text with its header, as a string.
bool SaveKV3Text_ToString(const KV3ID_t& format, const KeyValues3* value, CUtlString* error, CUtlString* output,
	uint32 flags = 0);

// After leading white space the text starts with "<!-- kv3 ", "{" or "[".
bool LooksLikeKV3TextData(const char* text);

// KeyValues (KV1) text into a table: blocks become tables, values strings. A repeated key becomes an array of its
// values in file order. The root key's name is not kept.
bool LoadKV3FromKV1Text(KeyValues3* out, CUtlString* error, const char* text, const char* fileName = "",
	uint32 flags = 0);
// The keys of a KeyValues block already in memory into a table, as LoadKV3FromKV1Text makes them from its text; a
// value keeps every character, where the text form ends a value at a double quote.
void LoadKV3FromKeyValues(KeyValues3* out, const KeyValues* block);
// The same, with the root key's name kept as the member "_root_keyname" and values that read completely as an
// integer or a decimal number stored as int or double.
bool LoadKV3FromKV1Text_Translated(KeyValues3* out, CUtlString* error, const char* text, const char* fileName = "",
	uint32 flags = 0);
// KV3 text when it looks like it (LooksLikeKV3TextData), else KV1 text (translated).
bool LoadKV3FromKV3OrKV1(KeyValues3* out, CUtlString* error, CUtlBuffer* input, const char* fileName = "",
	uint32 flags = 0);
bool LoadKV3FromKV3OrKV1(KeyValues3* out, CUtlString* error, const char* text, const char* fileName = "",
	uint32 flags = 0);
