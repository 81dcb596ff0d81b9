// File entry points: GUIDs, encoding detection, whole-file load and save, and KeyValues (KV1) text.
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>

#include "kv3binary.h"
#include "kv3textout.h"
#include "kv3textreader.h"
#include "kv3textwriter.h"

#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <charconv>
#include <cstring>

// Reads and writes whole files and converts between the KeyValues3 forms and KeyValues (KV1) text.
// Loading sorts input by its first bytes: the binary magic goes to the binary reader, other input
// to the text reader or, in the mixed entry points, possibly to the KV1 converter. Saving picks a
// writer by the encoding's GUID and builds the output in memory before it touches the caller's
// buffer. KV1 input is parsed into a KeyValues tree, converted recursively into a local table and
// copied to the receiver only once complete.
const KV3ID_t g_KV3Encoding_Text = {
	"text", {0x3c, 0x7f, 0x1c, 0xe2, 0x33, 0x8a, 0xc5, 0x41, 0x99, 0x77, 0xa7, 0x6d, 0x3a, 0x32, 0xaa, 0x0d}};
const KV3ID_t g_KV3Encoding_Binary = {
	"binary", {0x00, 0x05, 0x86, 0x1b, 0xd8, 0xf7, 0xc1, 0x40, 0xad, 0x82, 0x75, 0xa4, 0x82, 0x67, 0xe7, 0x14}};
const KV3ID_t g_KV3Format_Generic = {
	"generic", {0x7c, 0x16, 0x12, 0x74, 0xe9, 0x06, 0x98, 0x46, 0xaf, 0xf2, 0xe6, 0x3e, 0xb5, 0x90, 0x37, 0xe7}};

// Memory order: the first three groups little-endian, the last two as written.
static const int s_GuidTextOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

// Accepts 36 characters, or 38 with braces, with hex digits of either case. The bytes are gathered
// in text order first and reordered at the end, so out stays untouched when the text is refused.
bool KV3ParseGuid(const char* text, int length, uint8 out[16])
{
	if (length >= 2 && text[0] == '{' && text[length - 1] == '}')
	{
		++text;
		length -= 2;
	}
	if (length != 36)
		return false;
	uint8 bytes[16];
	int b = 0;
	for (int i = 0; i < 36;)
	{
		// The dashed groups have 8, 4, 4, 4 and 12 digits, all even, so a digit pair never
		// straddles a dash and the 32 digits fill exactly 16 bytes.
		if (i == 8 || i == 13 || i == 18 || i == 23)
		{
			if (text[i] != '-')
				return false;
			++i;
			continue;
		}
		int value = 0;
		for (int k = 0; k < 2; ++k)
		{
			const char c = text[i + k];
			int digit;
			if (c >= '0' && c <= '9')
				digit = c - '0';
			else if (c >= 'a' && c <= 'f')
				digit = c - 'a' + 10;
			else if (c >= 'A' && c <= 'F')
				digit = c - 'A' + 10;
			else
				return false;
			// The high digit comes first: "a7" gives 10 * 16 + 7 = 167.
			value = value * 16 + digit;
		}
		bytes[b++] = uint8(value);
		i += 2;
	}
	// The first pair of the text lands in out[3] and the fifth in out[5]; from the ninth on,
	// positions agree.
	for (int i = 0; i < 16; ++i)
		out[s_GuidTextOrder[i]] = bytes[i];
	return true;
}

// Inverse of KV3ParseGuid through the same order table. The 37 characters are 32 lower-case
// digits, 4 dashes and the terminator; no braces are written.
void KV3FormatGuid(const uint8 guid[16], char out[37])
{
	static const char s_Hex[] = "0123456789abcdef";
	int p = 0;
	for (int i = 0; i < 16; ++i)
	{
		if (i == 4 || i == 6 || i == 8 || i == 10)
			out[p++] = '-';
		const uint8 byte = guid[s_GuidTextOrder[i]];
		out[p++] = s_Hex[byte >> 4];
		out[p++] = s_Hex[byte & 15];
	}
	out[p] = 0;
}

bool LoadKV3(KeyValues3* out, CUtlString* error, const void* data, int size, const char* fileName, KV3FileInfo_t* info,
	uint32 /*flags*/)
{
	// Null data or a negative size counts as empty input, which falls through to the text reader
	// and gets its verdict there.
	if (!data || size < 0)
		size = 0;
	const char* bytes = static_cast<const char*>(data ? data : "");
	if (size >= 4 && std::memcmp(bytes, KV3_BINARY_MAGIC, 4) == 0)
		return KV3ReadBinaryInto(out, error, bytes, size_t(size), fileName, info);
	return KV3ReadTextInto(out, error, bytes, size_t(size), fileName, true, info);
}

bool LoadKV3(KeyValues3* out, CUtlString* error, CUtlBuffer* input, const char* fileName, KV3FileInfo_t* info,
	uint32 flags)
{
	const int size = input->GetBytesRemaining();
	return LoadKV3(out, error, input->PeekGet(0, 0), size, fileName, info, flags);
}

bool LoadKV3(CKeyValues3Context* context, CUtlString* error, CUtlBuffer* input, const char* fileName,
	KV3FileInfo_t* info, uint32 flags)
{
	return LoadKV3(context->Root(), error, input, fileName, info, flags);
}

bool SaveKV3(const KV3ID_t& encoding, const KV3ID_t& format, const KeyValues3* value, CUtlString* error,
	CUtlBuffer* output, uint32 /*flags*/)
{
	CKV3ByteWriter out;
	// Only the GUID selects the writer; the encoding's name serves for the error message below.
	if (std::memcmp(encoding.m_Guid, g_KV3Encoding_Text.m_Guid, 16) == 0)
	{
		KV3WriteTextHeader(out, encoding, format);
		if (!KV3WriteTextBody(out, value))
		{
			KV3SetTooDeepError(error, "SaveKV3");
			return false;
		}
	}
	else if (std::memcmp(encoding.m_Guid, g_KV3Encoding_Binary.m_Guid, 16) == 0)
	{
		if (!KV3WriteBinary(out, value, format))
		{
			KV3SetTooDeepError(error, "SaveKV3");
			return false;
		}
	}
	else
	{
		if (error)
			error->Format("SaveKV3: unknown encoding '%s'", encoding.m_pszName ? encoding.m_pszName : "");
		return false;
	}
	// Put takes an int, so the size must be checked before the cast below. Up to this point output
	// has not been written, and every earlier failure leaves it as it was.
	if (out.Size() > 0x7FFFFFFF)
	{
		if (error)
			error->Set("SaveKV3: output larger than 2 GiB");
		return false;
	}
	output->Put(out.Data(), int(out.Size()));
	if (!output->IsValid())
	{
		if (error)
			error->Set("SaveKV3: could not write to the output buffer");
		return false;
	}
	return true;
}

// ---- KeyValues (KV1) text ----

// Digits, points and minus signs only: the number parser also takes words ("nan", "inf", "infinity"), which are
// texts in a KeyValues file (an addon may well be called that), not numbers.
static bool IsDecimalNumberText(const char* text, const char* end)
{
	for (const char* p = text; p < end; ++p)
	{
		if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == '-'))
			return false;
	}
	return true;
}

// Untranslated, null or empty text is stored as a string at once. Otherwise a number must use up
// the whole text: "12" becomes an integer, "1.5" stops the integer parse at the point and becomes
// a double, and "12abc" stays a string.
static void StoreKV1Value(KeyValues3* target, const char* text, bool translated)
{
	if (translated && text && *text)
	{
		const char* end = text + std::strlen(text);
		int64 i;
		auto result = std::from_chars(text, end, i);
		if (result.ec == std::errc() && result.ptr == end)
		{
			target->SetInt64(i);
			return;
		}
		// Integers beyond 64 bits also arrive here, so "99999999999999999999" becomes a double.
		// The fixed format takes no exponent: "1e5" stops at the e and stays a string.
		double d;
		auto dresult = std::from_chars(text, end, d, std::chars_format::fixed);
		if (dresult.ec == std::errc() && dresult.ptr == end && IsDecimalNumberText(text, end))
		{
			target->SetDouble(d);
			return;
		}
	}
	target->SetString(text);
}

static void ConvertKV1Key(KeyValues3* table, const KeyValues* key, bool translated);

// Adds one key to a table; a repeated name turns the member into an array of its values in file order.
static void AddKV1Member(KeyValues3* table, const KeyValues* key, bool translated)
{
	bool created = false;
	KeyValues3* member = table->FindOrCreateMember(KV3MemberName_t(key->GetName()), &created);
	KeyValues3* target = member;
	if (!created)
	{
		// KV1 values convert only to scalars, strings and tables, so a plain array found here was
		// built by an earlier repeat and is just extended. With "a" given as 1, 2 and 3, the
		// second key wraps the 1 and the third appends, giving [1, 2, 3].
		if (!(member->IsArray() && member->GetFlags() == 0 && member->GetSubType() == KV3_SUBTYPE_ARRAY))
		{
			// The first value is saved before the member turns into an array, since that reset
			// would discard it.
			KeyValues3 first(*member);
			member->SetToEmptyArray();
			member->ArrayAddToTail()->MoveFrom(first);
		}
		target = member->ArrayAddToTail();
	}
	// A key with no sub-keys and no data type is an empty block and must become an empty table,
	// not a string.
	const bool isBlock = key->GetFirstSubKey() != nullptr || key->GetDataType() == KeyValues::TYPE_NONE;
	if (isBlock)
	{
		target->SetToEmptyTable();
		ConvertKV1Key(target, key, translated);
	}
	else
	{
		StoreKV1Value(target, const_cast<KeyValues*>(key)->GetString(), translated);
	}
}

// Recurses through AddKV1Member, one level for each nested block. The name of key itself is not
// stored here; the caller has used it or drops it.
static void ConvertKV1Key(KeyValues3* table, const KeyValues* key, bool translated)
{
	for (const KeyValues* sub = key->GetFirstSubKey(); sub; sub = sub->GetNextKey())
		AddKV1Member(table, sub, translated);
}

// The root's children become members of the result directly, while later top-level keys keep their
// names: a { x 1 } b { y 2 } gives x = 1 and b = { y = 2 }. The root's name survives only when
// translated, as _root_keyname. If parsing fails, out keeps its old value.
static bool LoadKV1(KeyValues3* out, CUtlString* error, const char* text, const char* fileName, bool translated)
{
	const char* name = fileName && *fileName ? fileName : "<kv1>";
	KeyValues* root = new KeyValues("root");
	if (!root->LoadFromBuffer(name, text ? text : ""))
	{
		if (error)
			error->Format("%s: could not read the KeyValues text", name);
		root->deleteThis();
		return false;
	}
	KeyValues3 result(KV3_TYPE_TABLE);
	if (translated)
		result.SetMemberString("_root_keyname", root->GetName());
	ConvertKV1Key(&result, root, translated);
	// Further top-level pairs follow the root; they become members too rather than being dropped.
	for (const KeyValues* sibling = root->GetNextKey(); sibling; sibling = sibling->GetNextKey())
		AddKV1Member(&result, sibling, translated);
	root->deleteThis();
	out->CopyFrom(result);
	return true;
}

// The block's own name is dropped and its values stay strings, as translated is false. A null
// block gives an empty table.
void LoadKV3FromKeyValues(KeyValues3* out, const KeyValues* block)
{
	KeyValues3 result(KV3_TYPE_TABLE);
	if (block)
		ConvertKV1Key(&result, block, false);
	out->CopyFrom(result);
}

bool LoadKV3FromKV1Text(KeyValues3* out, CUtlString* error, const char* text, const char* fileName, uint32 /*flags*/)
{
	return LoadKV1(out, error, text, fileName, false);
}

bool LoadKV3FromKV1Text_Translated(KeyValues3* out, CUtlString* error, const char* text, const char* fileName,
	uint32 /*flags*/)
{
	return LoadKV1(out, error, text, fileName, true);
}

bool LoadKV3FromKV3OrKV1(KeyValues3* out, CUtlString* error, const char* text, const char* fileName, uint32 flags)
{
	if (!text)
		text = "";
	if (LooksLikeKV3TextData(text))
	{
		const char* p = text;
		while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
			++p;
		// Leading blanks are skipped only to look for the header; both readers still receive the
		// text from its start.
		if (std::strncmp(p, "<!--", 4) == 0)
			return LoadKV3(out, error, text, int(std::strlen(text)), fileName, nullptr, flags);
		return LoadKV3Text_NoHeader(out, error, text, "generic", fileName, flags);
	}
	// The KV1 fallback is the translated form, so numbers are typed and _root_keyname is added.
	return LoadKV3FromKV1Text_Translated(out, error, text, fileName, flags);
}

bool LoadKV3FromKV3OrKV1(KeyValues3* out, CUtlString* error, CUtlBuffer* input, const char* fileName, uint32 flags)
{
	const int size = input->GetBytesRemaining();
	const char* data = static_cast<const char*>(input->PeekGet(0, 0));
	// Binary data must be recognised before the text route, which measures its input with strlen
	// and would stop at the first zero byte.
	if (size >= 4 && data && std::memcmp(data, KV3_BINARY_MAGIC, 4) == 0)
		return LoadKV3(out, error, data, size, fileName, nullptr, flags);
	// The text forms need a terminated copy: the buffer's bytes need not end with a zero.
	CUtlString text(data ? data : "", size);
	return LoadKV3FromKV3OrKV1(out, error, text.Get(), fileName, flags);
}
