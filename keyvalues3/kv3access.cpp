// Typed access: plain getters, checked casts, setters, typed arrays, conversion and parsing from text.
#include <keyvalues3/kv3array.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3table.h>

#include "kv3internal.h"

#include <plinth0/errorlistener.h>
#include <plinth0/memalloc.h>
#include <plinth0/splitstring.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>

#include <charconv>
#include <cmath>
#include <cstring>

// Must stay identical to the definition in keyvalues3.cpp: blobs read here are freed there through
// the same layout.
struct KV3ExternalBlob_t
{
	uint64 m_nSize;
	uint8* m_pData;
	uint8 m_bFree;
};

// -1 selects the default mode, 10; other modes pass through unchanged.
static int ResolveMode(int mode)
{
	return mode == -1 ? 10 : mode;
}

// Unsigned conversion that stays defined for every double (NaN and out-of-range values saturate).
static uint64 DoubleToUInt64(float64 d)
{
	// Negative whole values wrap through int64: -2.0 becomes 18446744073709551614. NaN gives 0,
	// and -0.5 reaches the last cast, which truncates it to 0.
	if (std::isnan(d) || d <= -1.0)
		return d <= -1.0 ? uint64(DoubleToInt64(d)) : 0;
	// This is 2^64, the first double too large for a uint64; casting it directly would be
	// undefined.
	if (d >= 18446744073709551616.0)
		return UINT64_MAX;
	return uint64(d);
}

// ---- plain getters ----

bool KeyValues3::GetBool(bool defaultValue) const
{
	// The plain getters report no errors: null, blob, array and table values read as false or 0,
	// and so do pointers.
	switch (GetType())
	{
	case KV3_TYPE_BOOL:
		return m_bBool;
	case KV3_TYPE_INT:
		return m_nInt != 0;
	case KV3_TYPE_UINT:
		return GetSubType() != KV3_SUBTYPE_POINTER && m_nUInt != 0;
	case KV3_TYPE_DOUBLE:
		// The integer conversion decides, so 0.25 is false here although CastToBool gives true.
		return GetInt() != 0;
	case KV3_TYPE_STRING:
		return Z_StringToBool(StringText(), false);
	default:
		(void)defaultValue;
		return false;
	}
}

int64 KeyValues3::GetInt(int64) const
{
	switch (GetType())
	{
	case KV3_TYPE_BOOL:
		return m_bBool ? 1 : 0;
	case KV3_TYPE_INT:
		return m_nInt;
	case KV3_TYPE_UINT:
		// Values above INT64_MAX wrap: 18446744073709551615 reads as -1.
		return GetSubType() == KV3_SUBTYPE_POINTER ? 0 : int64(m_nUInt);
	case KV3_TYPE_DOUBLE:
		return DoubleToInt64(m_flDouble);
	case KV3_TYPE_STRING:
		return Z_StringToInt64(StringText(), 0);
	default:
		return 0;
	}
}

int32 KeyValues3::GetInt32(int32) const
{
	switch (GetType())
	{
	case KV3_TYPE_DOUBLE:
		return DoubleToInt32(m_flDouble);
	case KV3_TYPE_STRING:
		return Z_StringToInt32(StringText(), 0);
	default:
		// Bool and integer values keep their low 32 bits, so 4294967297 reads as 1. Doubles and
		// strings have their own 32-bit conversions above.
		return int32(uint32(uint64(GetInt())));
	}
}

uint32 KeyValues3::GetUInt32(uint32) const
{
	switch (GetType())
	{
	case KV3_TYPE_STRING:
		return Z_StringToUint32(StringText(), 0);
	default:
		// Doubles also come this way, through int64 and then the low 32 bits: -1.0 reads as
		// 4294967295.
		return uint32(uint64(GetInt()));
	}
}

uint64 KeyValues3::GetUInt64(uint64) const
{
	switch (GetType())
	{
	case KV3_TYPE_UINT:
		return GetSubType() == KV3_SUBTYPE_POINTER ? 0 : m_nUInt;
	case KV3_TYPE_DOUBLE:
		// Does not go through GetInt, which could not represent doubles from 2^63 up to 2^64.
		return DoubleToUInt64(m_flDouble);
	case KV3_TYPE_STRING:
		return Z_StringToUint64(StringText(), 0);
	default:
		return uint64(GetInt());
	}
}

float32 KeyValues3::GetFloat(float32) const
{
	switch (GetType())
	{
	case KV3_TYPE_BOOL:
		return m_bBool ? 1.0f : 0.0f;
	case KV3_TYPE_INT:
		return float32(m_nInt);
	case KV3_TYPE_UINT:
		return GetSubType() == KV3_SUBTYPE_POINTER ? 0.0f : float32(m_nUInt);
	case KV3_TYPE_DOUBLE:
		return float32(m_flDouble);
	case KV3_TYPE_STRING:
		return Z_StringToFloat32(StringText(), 0.0f);
	default:
		return 0.0f;
	}
}

float64 KeyValues3::GetDouble(float64) const
{
	switch (GetType())
	{
	case KV3_TYPE_BOOL:
		return m_bBool ? 1.0 : 0.0;
	case KV3_TYPE_INT:
		return float64(m_nInt);
	case KV3_TYPE_UINT:
		return GetSubType() == KV3_SUBTYPE_POINTER ? 0.0 : float64(m_nUInt);
	case KV3_TYPE_DOUBLE:
		return m_flDouble;
	case KV3_TYPE_STRING:
		return Z_StringToFloat64(StringText(), 0.0);
	default:
		return 0.0;
	}
}

// Numbers are not formatted; anything but a string gives the default. The returned text belongs to
// the value or its source and may go when the value changes.
const char* KeyValues3::GetString(const char* defaultValue) const
{
	return GetType() == KV3_TYPE_STRING ? StringText() : defaultValue;
}

// Four components are tried first, then three with full alpha, because GetIntArray succeeds only
// on an exact count. A string "255 0 0" gives opaque red; two components give the default. Each
// component keeps its low byte, so 256 becomes 0.
Color KeyValues3::GetColor(Color defaultValue)
{
	int32 values[4];
	if (GetIntArray(4, values))
		return Color(uint8(values[0]), uint8(values[1]), uint8(values[2]), uint8(values[3]));
	if (GetIntArray(3, values))
		return Color(uint8(values[0]), uint8(values[1]), uint8(values[2]), 255);
	return defaultValue;
}

// For inline kinds the pointer leads into this value itself, so it goes stale once the content
// changes.
const void* KeyValues3::GetTypedArrayData() const
{
	const uint8 typeByte = GetTypeByte();
	if (!KV3IsTypedArrayByte(typeByte))
		return nullptr;
	return KV3IsInlineTypedArray(typeByte) ? static_cast<const void*>(m_InlineBytes) : m_pBuffer;
}

// Fills out with up to n numbers and returns true only if the source has exactly n. The output is
// zeroed first, so for n = 3 a source of two leaves the third at 0, and a source of five fills all
// three; both return false. The caller must provide room for n elements even if it expects a
// failure.
template <typename T, typename ReadElement>
static bool ReadNumberArray(KeyValues3* self, int n, T* out, bool floats, ReadElement&& readElement)
{
	if (n < 0)
		n = 0;
	std::memset(out, 0, sizeof(T) * size_t(n));
	const uint8 typeByte = self->GetTypeByte();
	if (self->GetType() == KV3_TYPE_NULL)
		return false;
	if (self->GetType() == KV3_TYPE_STRING)
	{
		const CSplitString pieces(self->GetString(), " ");
		for (int i = 0; i < n && i < pieces.Count(); ++i)
			out[i] = floats ? T(Z_StringToFloat64(pieces[i], 0.0, nullptr, nullptr, 2))
							: T(Z_StringToInt32(pieces[i], 0, nullptr, nullptr, 2));
		return pieces.Count() == n;
	}
	// Buffers of the matching family are read in place. Other typed arrays, such as a float32
	// buffer read as integers, are expanded below and read element by element, so this read can
	// change how the value is stored. That is why the array getters are not const.
	const bool direct = floats ? (typeByte == KV3_TB_ARRAY_FLOAT32 || typeByte == KV3_TB_ARRAY_FLOAT64)
							   : (typeByte == KV3_TB_ARRAY_INT16 || typeByte == KV3_TB_ARRAY_INT16_INLINE ||
									 typeByte == KV3_TB_ARRAY_INT32 || typeByte == KV3_TB_ARRAY_UINT8_INLINE);
	if (direct)
	{
		const int count = self->GetTypedCount();
		const uint8* data = static_cast<const uint8*>(self->GetTypedArrayData());
		for (int i = 0; i < n && i < count; ++i)
		{
			switch (typeByte)
			{
			case KV3_TB_ARRAY_FLOAT32:
			{
				float32 f;
				// Copying the bytes avoids any demand on the alignment of the buffer, which may be
				// the caller's own memory.
				std::memcpy(&f, data + 4 * i, 4);
				out[i] = T(f);
				break;
			}
			case KV3_TB_ARRAY_FLOAT64:
			{
				float64 d;
				std::memcpy(&d, data + 8 * i, 8);
				out[i] = T(d);
				break;
			}
			case KV3_TB_ARRAY_INT16:
			case KV3_TB_ARRAY_INT16_INLINE:
			{
				int16 s;
				std::memcpy(&s, data + 2 * i, 2);
				out[i] = T(s);
				break;
			}
			case KV3_TB_ARRAY_INT32:
			{
				int32 v;
				std::memcpy(&v, data + 4 * i, 4);
				out[i] = T(v);
				break;
			}
			// Only inline uint8 elements get here, since direct admits no other remaining kind.
			default:
				out[i] = T(data[i]);
				break;
			}
		}
		return count == n;
	}
	self->ExpandTypedArray();
	const int count = self->GetArrayElementCount();
	for (int i = 0; i < n && i < count; ++i)
		out[i] = readElement(self->GetArrayElement(i));
	return count == n;
}

// The lambda serves only arrays whose elements are KeyValues3 values; strings and matching buffers
// are converted without it.
bool KeyValues3::GetFloatArray(int n, float32* out)
{
	return ReadNumberArray(this, n, out, true, [](KeyValues3* e) { return e->GetFloat(); });
}

bool KeyValues3::GetIntArray(int n, int32* out)
{
	return ReadNumberArray(this, n, out, false, [](KeyValues3* e) { return e->GetInt32(); });
}

// An own blob is one block: an 8-byte size, then the bytes. A null payload is an empty blob. The
// result keeps the low 32 bits of the stored size.
uint32 KeyValues3::GetBinaryBlobSize() const
{
	if (GetTypeByte() == KV3_TB_BLOB && m_pPointer)
	{
		uint64 size;
		std::memcpy(&size, m_pPointer, 8);
		return uint32(size);
	}
	if (GetTypeByte() == KV3_TB_BLOB_EXTERNAL && m_pPointer)
		return uint32(static_cast<const KV3ExternalBlob_t*>(m_pPointer)->m_nSize);
	return 0;
}

const uint8* KeyValues3::GetBinaryBlobData() const
{
	// Skips the size field, so a block at address p has its bytes at p + 8.
	if (GetTypeByte() == KV3_TB_BLOB && m_pPointer)
		return static_cast<const uint8*>(m_pPointer) + 8;
	if (GetTypeByte() == KV3_TB_BLOB_EXTERNAL && m_pPointer)
		return static_cast<const KV3ExternalBlob_t*>(m_pPointer)->m_pData;
	return nullptr;
}

// ---- checked casts ----

static void ReportPointer(bool* succeeded, int mode, IErrorListener* context)
{
	if (succeeded)
		*succeeded = false;
	Z_StringParseError(ResolveMode(mode), context, "Pointers cannot be used as numeric values");
}

static void ReportUnsupported(const KeyValues3* value, bool* succeeded, int mode, IErrorListener* context)
{
	if (succeeded)
		*succeeded = false;
	Z_StringParseError(ResolveMode(mode), context, "Unsupported KV3 basic type '%s' (%d)!",
		KV3BasicTypeToString(value->GetType()), int(value->GetType()));
}

// Reports the loss but does not stop the cast: the caller still returns the converted number.
static void ReportLoss(const char* original, const char* result, bool* succeeded, int mode, IErrorListener* context)
{
	if (succeeded)
		*succeeded = false;
	Z_StringParseError(ResolveMode(mode), context, "Cast of %s loses value information (returning %s)\n", original, result);
}

// The casts differ from the getters in telling the caller what went wrong. The flag, which may be
// null, starts as true and is cleared on a failure; a null value counts as a successful false or
// 0. Pointers, blobs, arrays and tables are refused with an error.
bool KeyValues3::CastToBool(bool* succeeded, int mode, IErrorListener* context) const
{
	if (succeeded)
		*succeeded = true;
	switch (GetType())
	{
	case KV3_TYPE_NULL:
		return false;
	case KV3_TYPE_BOOL:
		return m_bBool;
	case KV3_TYPE_INT:
		return m_nInt != 0;
	case KV3_TYPE_UINT:
		if (GetSubType() == KV3_SUBTYPE_POINTER)
		{
			ReportPointer(succeeded, mode, context);
			return false;
		}
		return m_nUInt != 0;
	case KV3_TYPE_DOUBLE:
		return m_flDouble != 0.0;
	case KV3_TYPE_STRING:
		return Z_StringToBool(StringText(), false, succeeded, context, ResolveMode(mode));
	default:
		ReportUnsupported(this, succeeded, mode, context);
		return false;
	}
}

int64 KeyValues3::CastToInt64(bool* succeeded, int mode, IErrorListener* context) const
{
	if (succeeded)
		*succeeded = true;
	switch (GetType())
	{
	case KV3_TYPE_NULL:
		return 0;
	case KV3_TYPE_BOOL:
		return m_bBool ? 1 : 0;
	case KV3_TYPE_INT:
		return m_nInt;
	case KV3_TYPE_UINT:
		if (GetSubType() == KV3_SUBTYPE_POINTER)
		{
			ReportPointer(succeeded, mode, context);
			return 0;
		}
		// Same-width integers are reinterpreted bit for bit, and this counts as success.
		return int64(m_nUInt);
	case KV3_TYPE_DOUBLE:
	{
		const int64 result = DoubleToInt64(m_flDouble);
		// A conversion is exact if it survives the trip back: 1.5 gives 1, which differs. The last
		// test is needed for 2^63, which saturates to INT64_MAX; that rounds to 2^63 again as a
		// double and would look exact.
		if (std::isnan(m_flDouble) || float64(result) != m_flDouble ||
			(result == INT64_MAX && m_flDouble >= 9223372036854775808.0))
		{
			char a[64], b[64];
			ReportLoss(Z_DoubleToString_Unsafe(m_flDouble, a), Z_Int64ToString_Unsafe(result, b), succeeded, mode, context);
		}
		return result;
	}
	case KV3_TYPE_STRING:
		return Z_StringToInt64(StringText(), 0, succeeded, context, ResolveMode(mode));
	default:
		ReportUnsupported(this, succeeded, mode, context);
		return 0;
	}
}

uint64 KeyValues3::CastToUInt64(bool* succeeded, int mode, IErrorListener* context) const
{
	if (succeeded)
		*succeeded = true;
	switch (GetType())
	{
	case KV3_TYPE_NULL:
		return 0;
	case KV3_TYPE_BOOL:
		return m_bBool ? 1 : 0;
	case KV3_TYPE_INT:
		// A negative number wraps and still counts as success: -1 gives 18446744073709551615.
		return uint64(m_nInt);
	case KV3_TYPE_UINT:
		if (GetSubType() == KV3_SUBTYPE_POINTER)
		{
			ReportPointer(succeeded, mode, context);
			return 0;
		}
		return m_nUInt;
	case KV3_TYPE_DOUBLE:
	{
		const uint64 result = DoubleToUInt64(m_flDouble);
		// The upper bound is tested apart because UINT64_MAX turns into 2^64 as a double, so a
		// saturated result would compare equal. Negative input is a loss even where the wrapped
		// result is well defined.
		if (std::isnan(m_flDouble) || m_flDouble < 0.0 || m_flDouble >= 18446744073709551616.0 ||
			float64(result) != m_flDouble)
		{
			char a[64], b[64];
			ReportLoss(Z_DoubleToString_Unsafe(m_flDouble, a), Z_UInt64ToString_Unsafe(result, b), succeeded, mode, context);
		}
		return result;
	}
	case KV3_TYPE_STRING:
		return Z_StringToUint64(StringText(), 0, succeeded, context, ResolveMode(mode));
	default:
		ReportUnsupported(this, succeeded, mode, context);
		return 0;
	}
}

float64 KeyValues3::CastToFloat64(bool* succeeded, int mode, IErrorListener* context) const
{
	if (succeeded)
		*succeeded = true;
	switch (GetType())
	{
	case KV3_TYPE_NULL:
		return 0.0;
	case KV3_TYPE_BOOL:
		return m_bBool ? 1.0 : 0.0;
	case KV3_TYPE_INT:
	{
		const float64 result = float64(m_nInt);
		// Doubles hold whole numbers exactly only up to 2^53, so 9007199254740993 becomes
		// 9007199254740992 and is reported. The range test must come first: INT64_MAX rounds up to
		// 2^63, and casting that back to int64 is undefined.
		if (result >= 9223372036854775808.0 || int64(result) != m_nInt)
		{
			char a[64], b[64];
			ReportLoss(Z_Int64ToString_Unsafe(m_nInt, a), Z_DoubleToString_Unsafe(result, b), succeeded, mode, context);
		}
		return result;
	}
	case KV3_TYPE_UINT:
	{
		if (GetSubType() == KV3_SUBTYPE_POINTER)
		{
			ReportPointer(succeeded, mode, context);
			return 0.0;
		}
		const float64 result = float64(m_nUInt);
		// Same order as for signed input: UINT64_MAX rounds up to 2^64, which must not reach the
		// cast.
		if (result >= 18446744073709551616.0 || uint64(result) != m_nUInt)
		{
			char a[64], b[64];
			ReportLoss(Z_UInt64ToString_Unsafe(m_nUInt, a), Z_DoubleToString_Unsafe(result, b), succeeded, mode, context);
		}
		return result;
	}
	case KV3_TYPE_DOUBLE:
		return m_flDouble;
	case KV3_TYPE_STRING:
		return Z_StringToFloat64(StringText(), 0.0, succeeded, context, ResolveMode(mode));
	default:
		ReportUnsupported(this, succeeded, mode, context);
		return 0.0;
	}
}

// ---- setters ----

void KeyValues3::SetToNull()
{
	// Like the other setters, this lets PrepareForType release the old content before the new
	// payload is written. Anything still needed from the old content has to be read before that
	// call.
	PrepareForType(KV3_TB_NULL, KV3_SUBTYPE_NULL);
	m_nUInt = 0;
}

void KeyValues3::SetBool(bool value)
{
	PrepareForType(KV3_TB_BOOL, KV3_SUBTYPE_BOOL8);
	// The bool does not fill the payload, so the rest is cleared of old bits.
	m_nUInt = 0;
	m_bBool = value;
}

void KeyValues3::SetInt(int32 value, KV3SubType_t subType)
{
	PrepareForType(KV3_TB_INT, subType);
	m_nInt = value;
}

void KeyValues3::SetInt64(int64 value, KV3SubType_t subType)
{
	PrepareForType(KV3_TB_INT, subType);
	m_nInt = value;
}

void KeyValues3::SetUInt64(uint64 value, KV3SubType_t subType)
{
	PrepareForType(KV3_TB_UINT, subType);
	m_nUInt = value;
}

void KeyValues3::SetDouble(float64 value, KV3SubType_t subType)
{
	PrepareForType(KV3_TB_DOUBLE, subType);
	m_flDouble = value;
}

void KeyValues3::SetFloat(float32 value, KV3SubType_t subType)
{
	PrepareForType(KV3_TB_DOUBLE, subType);
	m_flDouble = value;
}

void KeyValues3::SetPointer(void* address)
{
	// Stored as an unsigned number whose subtype marks it as a pointer. The getters then read it
	// as 0, the casts refuse it, and the target is never freed by this value.
	PrepareForType(KV3_TB_UINT, KV3_SUBTYPE_POINTER);
	m_pPointer = address;
}

// Up to 7 characters fit the 8-byte payload with their terminator; longer texts get a heap copy.
// "abcdefg" stays inline, "abcdefgh" does not. Null is stored as "".
void KeyValues3::SetString(const char* text, KV3SubType_t subType)
{
	if (!text)
		text = "";
	const size_t length = std::strlen(text);
	// A text that lies in this value's own storage is copied before that storage goes.
	const char* current = GetType() == KV3_TYPE_STRING ? StringText() : nullptr;
	// The range includes the terminator, so a pointer to the end of the own text counts too.
	// Symbol texts are exempt because they live in the context's symbol table and survive the
	// release.
	if (current && text >= current && text <= current + std::strlen(current) && GetTypeByte() != KV3_TB_STRING_SYMBOL)
	{
		char copy[8];
		if (length < sizeof(copy))
		{
			std::memcpy(copy, text, length + 1);
			// The copy lies on the stack, outside this value, so the inner call takes the ordinary
			// path.
			SetString(copy, subType);
			return;
		}
		// Duplicated before PrepareForType, which may free the block that text points into.
		char* heap = MemAlloc_StrDupFunc(text);
		PrepareForType(KV3_TB_STRING_HEAP, subType);
		m_pString = heap;
		return;
	}
	if (length <= 7)
	{
		PrepareForType(KV3_TB_STRING_INLINE, subType);
		// Clearing the payload also supplies the terminator, since only the characters are copied.
		m_nUInt = 0;
		std::memcpy(m_InlineString, text, length);
	}
	else
	{
		PrepareForType(KV3_TB_STRING_HEAP, subType);
		m_pString = MemAlloc_StrDupFunc(text);
	}
}

// Keeps the pointer only. The text must stay alive and unchanged while the value uses it, and it
// is not freed with the value.
void KeyValues3::SetStringExternal(const char* text, KV3SubType_t subType)
{
	PrepareForType(KV3_TB_STRING_EXTERNAL, subType);
	m_pExternalString = text ? text : "";
}

// The text needs no terminator, as length rules. Up to 7 characters go inline, with zero or less
// giving ""; longer ones become a symbol if there is a context and the length is within
// KV3_SYMBOL_TEXT_MAX, or else a heap copy.
void KeyValues3::SetStringSymbol(const char* text, int32 length, KV3SubType_t subType)
{
	if (length <= 7)
	{
		// Copied out first: the text may be a part of this value's own heap text.
		uint64 inlineText = 0;
		if (length > 0)
			std::memcpy(&inlineText, text, size_t(length));
		PrepareForType(KV3_TB_STRING_INLINE, subType);
		m_nUInt = inlineText;
		return;
	}
	CKeyValues3Context* context = GetContext();
	if (context && uint32(length) <= KV3_SYMBOL_TEXT_MAX)
	{
		// Interned before the release, because text may point into the heap string about to be
		// freed.
		const int32 index = context->Symbols().Intern(text, length);
		PrepareForType(KV3_TB_STRING_SYMBOL, subType);
		m_nUInt = uint32(index);
		return;
	}
	char* copy = static_cast<char*>(g_pMemAlloc->Alloc(size_t(length) + 1));
	std::memcpy(copy, text, size_t(length));
	copy[length] = 0;
	PrepareForType(KV3_TB_STRING_HEAP, subType);
	m_pString = copy;
}

// The index is stored unchecked and must come from this value's own context; StringText looks it
// up there.
void KeyValues3::SetStringSymbolIndex(int32 index, KV3SubType_t subType)
{
	PrepareForType(KV3_TB_STRING_SYMBOL, subType);
	m_nUInt = uint32(index);
}

void KeyValues3::SetBinaryBlob(const uint8* bytes, int size)
{
	// The new block is filled before the old content goes: the bytes may be a part of this value's own blob.
	uint8* block = nullptr;
	// A size of zero or less stores a null payload, which the blob getters treat as empty. Null
	// bytes with a positive size give a zero-filled blob, and 5 bytes take a block of 13.
	if (size > 0)
	{
		block = static_cast<uint8*>(g_pMemAlloc->Alloc(8 + size_t(size)));
		const uint64 size64 = uint64(size);
		std::memcpy(block, &size64, 8);
		if (bytes)
			std::memcpy(block + 8, bytes, size_t(size));
		else
			std::memset(block + 8, 0, size_t(size));
	}
	PrepareForType(KV3_TB_BLOB, KV3_SUBTYPE_BINARY_BLOB);
	m_pPointer = block;
}

void KeyValues3::SetColor(Color color)
{
	const uint8 bytes[4] = {uint8(color.r()), uint8(color.g()), uint8(color.b()), uint8(color.a())};
	// An opaque color is stored as three bytes and GetColor puts the 255 back. Three or four bytes
	// fit the inline form, so no heap is used.
	SetTypedArray(color.a() == 255 ? 3 : 4, bytes, KV3_ARRAY_ALLOC_COPY, KV3_TB_ARRAY_UINT8_INLINE, 0,
		KV3_SUBTYPE_COLOR32, KV3_TYPE_UINT, KV3_SUBTYPE_UINT8);
}

void KeyValues3::SetFloatArray(int n, const float32* values, KV3SubType_t subType)
{
	SetTypedArray(n, values, KV3_ARRAY_ALLOC_COPY, 0, KV3_TB_ARRAY_FLOAT32, subType, KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT32);
}

void KeyValues3::SetIntArray(int n, const int32* values, KV3SubType_t subType)
{
	SetTypedArray(n, values, KV3_ARRAY_ALLOC_COPY, 0, KV3_TB_ARRAY_INT32, subType, KV3_TYPE_INT, KV3_SUBTYPE_INT32);
}

// Turns raw element i into a full value. rawKind gives the width of the source, while subType
// records the element's declared kind, as the stored number is widened to 64 bits.
static void StoreRawElement(KeyValues3* element, uint8 rawKind, const uint8* data, int i, KV3BasicType_t type,
	KV3SubType_t subType)
{
	switch (rawKind)
	{
	case KV3_TB_ARRAY_FLOAT32:
	{
		float32 f;
		std::memcpy(&f, data + 4 * i, 4);
		element->SetDouble(f, subType);
		break;
	}
	case KV3_TB_ARRAY_FLOAT64:
	{
		float64 d;
		std::memcpy(&d, data + 8 * i, 8);
		element->SetDouble(d, subType);
		break;
	}
	case KV3_TB_ARRAY_INT16:
	case KV3_TB_ARRAY_INT16_INLINE:
	{
		int16 s;
		std::memcpy(&s, data + 2 * i, 2);
		element->SetInt64(s, subType);
		break;
	}
	case KV3_TB_ARRAY_INT32:
	{
		int32 v;
		std::memcpy(&v, data + 4 * i, 4);
		element->SetInt64(v, subType);
		break;
	}
	default:
		// Byte elements may be signed or unsigned values by type, but the source byte is read as
		// unsigned, 0 to 255.
		if (type == KV3_TYPE_INT)
			element->SetInt64(data[i], subType);
		else
			element->SetUInt64(data[i], subType);
		break;
	}
}

// Tests only where the elements start, which is enough to spot a part of the own buffer handed
// back in. The end is exclusive: 4 int32 elements cover offsets 0 to 15.
bool KeyValues3::LiesInOwnTypedBuffer(const void* elements) const
{
	const uint8 typeByte = GetTypeByte();
	if (!KV3IsTypedArrayByte(typeByte) || KV3IsInlineTypedArray(typeByte) || !m_pBuffer)
		return false;
	const uint8* begin = static_cast<const uint8*>(m_pBuffer);
	const uint8* at = static_cast<const uint8*>(elements);
	return at >= begin && at < begin + size_t(GetTypedCount()) * size_t(KV3TypedElementOf(typeByte).m_nSize);
}

// Picks one of three forms. Up to 8 bytes go into the payload if there is an inline kind, fewer
// than 32 elements go into a typed buffer if there is a buffer kind, and the rest become an array
// of full values. So 4 int16 are inline, 5 use a buffer, and 40 become 40 values; 9 uint8 also
// become full values, having no buffer kind. A buffer passed with TAKE must come from ::operator
// new.
void KeyValues3::SetTypedArray(int n, const void* elements, KV3ArrayAllocType_t mode, uint8 inlineKind, uint8 bufferKind,
	KV3SubType_t arraySubType, KV3BasicType_t elementType, KV3SubType_t elementSubType)
{
	if (n < 0)
		n = 0;
	// Describes the layout of the incoming elements, whichever form they end up in.
	const uint8 rawKind = bufferKind ? bufferKind : inlineKind;
	const int elementSize = KV3TypedElementOf(rawKind).m_nSize;
	const uint8* data = static_cast<const uint8*>(elements);
	// Frees a taken buffer once its elements have been copied elsewhere. The typed-buffer path
	// keeps the buffer and must not call this.
	auto release = [&]()
	{
		if (mode == KV3_ARRAY_ALLOC_TAKE && elements)
			::operator delete(const_cast<void*>(elements));
	};
	// EXTERNAL asks for the caller's memory to be referenced, so small arrays skip the inline form
	// when a buffer kind exists. Without one the elements are copied.
	if (inlineKind && n * elementSize <= 8 && (mode != KV3_ARRAY_ALLOC_EXTERNAL || !bufferKind))
	{
		// Read before PrepareForType, since the elements may lie in this value's own storage.
		uint64 payload = 0;
		if (n > 0)
			std::memcpy(&payload, data, size_t(n * elementSize));
		PrepareForType(inlineKind, arraySubType);
		m_nUInt = payload;
		SetOwnsStorage(false);
		SetTypedCount(n);
		release();
		return;
	}
	// Elements taken from this value's own buffer (a part of the array kept) are read before that buffer goes; a
	// typed buffer holds at most 31 elements of 8 bytes.
	uint8 ownElements[31 * 8];
	if (mode == KV3_ARRAY_ALLOC_COPY && n > 0 && size_t(n) * size_t(elementSize) <= sizeof(ownElements) &&
		LiesInOwnTypedBuffer(elements))
	{
		std::memcpy(ownElements, elements, size_t(n) * size_t(elementSize));
		elements = ownElements;
		data = ownElements;
	}
	if (n >= 32 || !bufferKind)
	{
		// A value that is already an array keeps its record and is resized below; only the subtype
		// may need changing.
		if (GetTypeByte() != KV3_TB_ARRAY)
			PrepareForType(KV3_TB_ARRAY, arraySubType, n);
		else if (arraySubType != GetSubType())
			SetSubTypeRaw(arraySubType == KV3_SUBTYPE_UNSPECIFIED ? KV3_SUBTYPE_ARRAY : arraySubType);
		m_pArray->SetCount(this, n, elementType, elementSubType);
		KeyValues3** base = m_pArray->Base();
		for (int i = 0; i < n; ++i)
			StoreRawElement(base[i], rawKind, data, i, elementType, elementSubType);
		release();
		return;
	}
	PrepareForType(bufferKind, arraySubType);
	// Has to follow PrepareForType, which resets the count to 0.
	SetTypedCount(n);
	switch (mode)
	{
	case KV3_ARRAY_ALLOC_EXTERNAL:
		// The caller keeps ownership, and the memory must last as long as the value refers to it.
		m_pBuffer = const_cast<void*>(elements);
		SetOwnsStorage(false);
		break;
	case KV3_ARRAY_ALLOC_COPY:
	{
		// The extra byte keeps the request above zero for an empty array. The block must come from
		// ::operator new to match its release.
		void* buffer = ::operator new(size_t(n) * size_t(elementSize) + 1);
		if (n > 0)
			std::memcpy(buffer, elements, size_t(n) * size_t(elementSize));
		m_pBuffer = buffer;
		SetOwnsStorage(true);
		break;
	}
	case KV3_ARRAY_ALLOC_TAKE:
		m_pBuffer = const_cast<void*>(elements);
		// A null buffer leaves nothing to own.
		SetOwnsStorage(elements != nullptr);
		break;
	}
}

// Copies the elements in the form suited to their subtype. Any subtype not listed returns false
// and leaves the value untouched.
bool KeyValues3::SetTypedArrayOf(KV3SubType_t elementSubType, int n, const void* elements, KV3SubType_t arraySubType)
{
	switch (elementSubType)
	{
	case KV3_SUBTYPE_UINT8:
		SetTypedArray(n, elements, KV3_ARRAY_ALLOC_COPY, KV3_TB_ARRAY_UINT8_INLINE, 0, arraySubType, KV3_TYPE_UINT,
			KV3_SUBTYPE_UINT8);
		return true;
	case KV3_SUBTYPE_INT16:
		SetTypedArray(n, elements, KV3_ARRAY_ALLOC_COPY, KV3_TB_ARRAY_INT16_INLINE, KV3_TB_ARRAY_INT16, arraySubType,
			KV3_TYPE_INT, KV3_SUBTYPE_INT16);
		return true;
	case KV3_SUBTYPE_INT32:
		SetTypedArray(n, elements, KV3_ARRAY_ALLOC_COPY, 0, KV3_TB_ARRAY_INT32, arraySubType, KV3_TYPE_INT,
			KV3_SUBTYPE_INT32);
		return true;
	case KV3_SUBTYPE_FLOAT32:
		SetTypedArray(n, elements, KV3_ARRAY_ALLOC_COPY, 0, KV3_TB_ARRAY_FLOAT32, arraySubType, KV3_TYPE_DOUBLE,
			KV3_SUBTYPE_FLOAT32);
		return true;
	case KV3_SUBTYPE_FLOAT64:
		SetTypedArray(n, elements, KV3_ARRAY_ALLOC_COPY, 0, KV3_TB_ARRAY_FLOAT64, arraySubType, KV3_TYPE_DOUBLE,
			KV3_SUBTYPE_FLOAT64);
		return true;
	default:
		return false;
	}
}

// ---- conversion and parsing ----

void KeyValues3::ConvertToType(KV3BasicType_t type, KV3SubType_t subType)
{
	const KV3SubType_t finalSubType = subType == KV3_SUBTYPE_UNSPECIFIED ? KV3DefaultSubType(type) : subType;
	if (type != GetType())
	{
		switch (type)
		{
		case KV3_TYPE_NULL:
			SetToNull();
			break;
		case KV3_TYPE_BOOL:
			SetBool(CastToBool());
			break;
		case KV3_TYPE_INT:
			SetInt64(CastToInt64(), KV3_SUBTYPE_INT64);
			break;
		case KV3_TYPE_UINT:
			// A number is never turned into an address; conversion to a pointer gives a null one.
			if (subType == KV3_SUBTYPE_POINTER)
				SetUInt64(0, KV3_SUBTYPE_POINTER);
			else
				SetUInt64(CastToUInt64(), KV3_SUBTYPE_UINT64);
			break;
		case KV3_TYPE_DOUBLE:
			SetDouble(CastToFloat64(), KV3_SUBTYPE_FLOAT64);
			break;
		case KV3_TYPE_STRING:
			// This is reached only for a value that is not a string, so the result is the empty
			// text, not a printed number.
			SetString(GetString(""), KV3_SUBTYPE_STRING);
			break;
		case KV3_TYPE_BINARY_BLOB:
			SetBinaryBlob(nullptr, 0);
			break;
		case KV3_TYPE_ARRAY:
			// Arrays and tables start out empty; the old content is released and not carried over
			// as an element.
			PrepareForType(KV3_TB_ARRAY, KV3_SUBTYPE_ARRAY);
			break;
		case KV3_TYPE_TABLE:
			PrepareForType(KV3_TB_TABLE, KV3_SUBTYPE_TABLE);
			break;
		default:
			break;
		}
	}
	// The setters above store a default subtype; the requested one, such as a 32-bit integer, is
	// put in its place here.
	if (finalSubType != GetSubType())
		SetSubTypeRaw(finalSubType);
}

// The current type decides how the text is read, and the type itself stays. When a number fails to
// parse, the value still takes what the parser returned, and false is the only sign.
bool KeyValues3::SetFromString(const char* text, int mode, IErrorListener* context)
{
	if (!text)
		text = "";
	const int flags = ResolveMode(mode);
	bool ok = true;
	switch (GetType())
	{
	// A null value accepts any text, stays null and reports success.
	case KV3_TYPE_NULL:
		return true;
	case KV3_TYPE_BOOL:
		SetBool(Z_StringToBool(text, false, &ok, context, flags));
		return ok;
	case KV3_TYPE_INT:
		SetInt64(Z_StringToInt64(text, 0, &ok, context, flags), KV3_SUBTYPE_INT64);
		return ok;
	case KV3_TYPE_UINT:
		SetUInt64(Z_StringToUint64(text, 0, &ok, context, flags), KV3_SUBTYPE_UINT64);
		return ok;
	case KV3_TYPE_DOUBLE:
		SetDouble(Z_StringToFloat64(text, 0.0, &ok, context, flags), KV3_SUBTYPE_FLOAT64);
		return ok;
	case KV3_TYPE_STRING:
		SetString(text, KV3_SUBTYPE_STRING);
		return true;
	case KV3_TYPE_BINARY_BLOB:
		// The terminator is stored as part of the blob, so "ab" gives 3 bytes.
		SetBinaryBlob(reinterpret_cast<const uint8*>(text), int(std::strlen(text)) + 1);
		return true;
	case KV3_TYPE_ARRAY:
	{
		ExpandTypedArray();
		const CSplitString pieces(text, " ");
		SetArrayElementCount(pieces.Count(), KV3_TYPE_NULL, KV3_SUBTYPE_NULL);
		bool all = true;
		for (int i = 0; i < pieces.Count(); ++i)
		{
			KeyValues3* element = GetArrayElement(i);
			// Each element parses its piece by its own type, so a null element ignores it and
			// still counts as success. After a failure the remaining pieces are still parsed.
			if (element && !element->SetFromString(pieces[i], mode, context))
				all = false;
		}
		return all;
	}
	default:
		return false;
	}
}

// Unlike SetFromString, this and the setters below fix the type themselves, whatever the value
// held before.
bool KeyValues3::SetBoolFromString(const char* text, int mode, IErrorListener* context)
{
	bool ok = true;
	SetBool(Z_StringToBool(text ? text : "", false, &ok, context, ResolveMode(mode)));
	return ok;
}

// Plain decimal or exponent form over the whole text, locale-independent.
static bool FastParseDouble(const char* text, float64* out)
{
	const char* end = text + std::strlen(text);
	if (text == end)
		return false;
	const auto result = std::from_chars(text, end, *out, std::chars_format::general);
	// The whole text must be used up: "1.5" passes, while "1.5x" fails. std::from_chars also
	// rejects a leading '+' or blank, leaving those texts to the slower parser.
	return result.ec == std::errc() && result.ptr == end;
}

bool KeyValues3::SetDoubleFromString(const char* text, int mode, IErrorListener* context)
{
	if (!text)
		text = "";
	float64 value = 0.0;
	bool ok = true;
	// The fast path reports nothing and leaves ok true; only the fallback can fail or write an
	// error.
	if (!FastParseDouble(text, &value))
		value = Z_StringToFloat64(text, 0.0, &ok, context, ResolveMode(mode));
	SetDouble(value, KV3_SUBTYPE_FLOAT64);
	return ok;
}

bool KeyValues3::SetIntFromString(const char* text, int mode, IErrorListener* context)
{
	// Null, "" and a lone "+" count as a valid 0, stored with the 32-bit subtype.
	if (!text || !*text || std::strcmp(text, "+") == 0)
	{
		SetInt(0, KV3_SUBTYPE_INT32);
		return true;
	}
	bool ok = true;
	// Only a leading minus needs the signed parser. Everything else is parsed as unsigned to cover
	// the full 64-bit range.
	if (text[0] == '-')
	{
		SetInt64(Z_StringToInt64(text, 0, &ok, context, ResolveMode(mode)), KV3_SUBTYPE_INT64);
		return ok;
	}
	const uint64 value = Z_StringToUint64(text, 0, &ok, context, ResolveMode(mode));
	// The signed type is preferred: 9223372036854775807 is stored as INT, and 9223372036854775808
	// as UINT.
	if (value > uint64(INT64_MAX))
		SetUInt64(value, KV3_SUBTYPE_UINT64);
	else
		SetInt64(int64(value), KV3_SUBTYPE_INT64);
	return ok;
}

// Makes the value an array of exactly n elements. With n = 3, "1 2" gives 1, 2, 0 and "1 2 3 4"
// gives 1, 2, 3; both return false. The result speaks only of the number of pieces: one that fails
// to parse does not change it.
template <typename ParsePiece, typename FillMissing>
static bool SetNumberArrayFromString(KeyValues3* self, int n, const char* text, ParsePiece&& parse, FillMissing&& fill)
{
	if (n < 0)
		n = 0;
	// Split first: the text may be this value's own string, which becoming an array frees.
	const CSplitString pieces(text, " ");
	// A typed array holds raw numbers, so it is expanded first to give elements that can be set
	// one by one.
	self->ExpandTypedArray();
	if (self->GetTypeByte() != KV3_TB_ARRAY)
		self->PrepareForType(KV3_TB_ARRAY, KV3_SUBTYPE_ARRAY, n);
	self->SetArrayElementCount(n, KV3_TYPE_NULL, KV3_SUBTYPE_NULL);
	for (int i = 0; i < n; ++i)
	{
		if (i < pieces.Count())
			parse(self->GetArrayElement(i), pieces[i]);
		else
			fill(self->GetArrayElement(i));
	}
	return pieces.Count() == n;
}

bool KeyValues3::SetFloatArrayFromString(int n, const char* text, int mode, IErrorListener* context)
{
	// Parsed pieces carry the float64 subtype, while the zeros that fill missing places carry
	// float32.
	return SetNumberArrayFromString(
		this, n, text, [&](KeyValues3* e, const char* piece) { e->SetDoubleFromString(piece, mode, context); },
		[](KeyValues3* e) { e->SetDouble(0.0, KV3_SUBTYPE_FLOAT32); });
}

bool KeyValues3::SetIntArrayFromString(int n, const char* text, int mode, IErrorListener* context)
{
	// Pieces get their subtype from SetIntFromString, so an array may mix signed and unsigned
	// elements. Missing places become a 32-bit 0.
	return SetNumberArrayFromString(
		this, n, text, [&](KeyValues3* e, const char* piece) { e->SetIntFromString(piece, mode, context); },
		[](KeyValues3* e) { e->SetInt(0, KV3_SUBTYPE_INT32); });
}
