// Narrow unsigned reads of KeyValues3 values with loss reports.
#include <keyvalues3/kv3numericreads.h>

#include "kv3internal.h"

#include <keyvalues3/keyvalues3.h>
#include <plinth0/errorlistener.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>

#include <cmath>
#include <cstdint>

namespace
{
// The flag word of these reads: report failures.
constexpr int kReadFlags = PARSE_REPORT_ERRORS;

// T is uint8 or uint32 in this code, so the size test alone picks the formatter, and the else
// branch means 32 bits.
template <class T>
char* ResultText(T value, char* buf)
{
	if constexpr (sizeof(T) == 1)
		return Z_UInt8ToString_Unsafe(value, buf);
	else
		return Z_UInt32ToString_Unsafe(value, buf);
}

template <class T>
T ParseText(const char* text, IErrorListener* listener)
{
	if constexpr (sizeof(T) == 1)
		return Z_StringToUint8(text, 0, nullptr, listener, kReadFlags);
	else
		return Z_StringToUint32(text, 0, nullptr, listener, kReadFlags);
}

void ReportLoss(IErrorListener* listener, const char* original, const char* result)
{
	Z_StringParseError(kReadFlags, listener, "Cast of %s loses value information (returning %s)\n", original, result);
}

template <class T>
T ReadUnsigned(IErrorListener* listener, const KeyValues3& value)
{
	// The formatters are given no buffer size, so these arrays must hold the longest text: the
	// lowest int64 takes 20 characters plus the terminator.
	char original[64], result[32];
	switch (value.GetType())
	{
	case KV3_TYPE_NULL:
		return 0;
	case KV3_TYPE_BOOL:
		return value.GetBool() ? 1 : 0;
	case KV3_TYPE_INT:
	{
		const int64 v = value.GetInt();
		// Keeps the low bits: for uint8, 300 becomes 44 and -1 becomes 255. Both are reported as a
		// loss, yet the narrowed value is still returned.
		const T narrow = T(uint64(v));
		if (v < 0 || uint64(v) != uint64(narrow))
			ReportLoss(listener, Z_Int64ToString_Unsafe(v, original), ResultText(narrow, result));
		return narrow;
	}
	case KV3_TYPE_UINT:
	{
		// Pointers share the basic type of unsigned integers, so the subtype must be checked
		// before the number is read.
		if (value.GetSubType() == KV3_SUBTYPE_POINTER)
		{
			Z_StringParseError(kReadFlags, listener, "Pointers cannot be used as numeric values");
			return 0;
		}
		const uint64 v = value.GetUInt64();
		const T narrow = T(v);
		if (v != uint64(narrow))
			ReportLoss(listener, Z_UInt64ToString_Unsafe(v, original), ResultText(narrow, result));
		return narrow;
	}
	case KV3_TYPE_DOUBLE:
	{
		const float64 d = value.GetDouble();
		const T narrow = T(uint64(DoubleToInt64(d)));
		// Comparing after conversion back catches fractions, negative and too large values, and
		// NaN, which equals nothing.
		if (float64(narrow) != d)
			ReportLoss(listener, Z_DoubleToString_Unsafe(d, original), ResultText(narrow, result));
		return narrow;
	}
	case KV3_TYPE_STRING:
		return ParseText<T>(value.GetString(), listener);
	default:
		Z_StringParseError(kReadFlags, listener, "Unsupported KV3 basic type '%s' (%d)!",
			KV3BasicTypeToString(value.GetType()), int(value.GetType()));
		return 0;
	}
}
} // namespace

// The result is also written through out when that is given, even after a reported failure, so out
// never keeps its old value.
uint8 ReadKV3UInt8(IErrorListener* listener, const KeyValues3& value, uint8* out)
{
	const uint8 result = ReadUnsigned<uint8>(listener, value);
	if (out)
		*out = result;
	return result;
}

uint32 ReadKV3UInt32(IErrorListener* listener, const KeyValues3& value, uint32* out)
{
	const uint32 result = ReadUnsigned<uint32>(listener, value);
	if (out)
		*out = result;
	return result;
}
