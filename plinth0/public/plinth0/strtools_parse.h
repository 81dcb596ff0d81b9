// Text to value: strict parsers with defaults and error reports, and the plain C-style ones.
#pragma once

#include <cstring>
#include <plinth0/color.h>
#include <plinth0/errorlistener.h>
#include <plinth0/platform.h>

// Strict parsers: blanks around the value are allowed, everything else must be consumed. On failure the default is
// returned, *ok is false and, with PARSE_REPORT_ERRORS, the failure is reported. Integers take an optional sign and
// decimal or 0x hex digits; a value out of the type's range fails.
PLINTH0_API bool Z_StringToBool(const char* text, bool def, bool* ok = nullptr, IErrorListener* listener = nullptr,
	int flags = 0);
PLINTH0_API uint8 Z_StringToUint8(const char* text, uint8 def, bool* ok = nullptr, IErrorListener* listener = nullptr,
	int flags = 0);
PLINTH0_API int16 Z_StringToInt16(const char* text, int16 def, bool* ok = nullptr, IErrorListener* listener = nullptr,
	int flags = 0);
PLINTH0_API uint16 Z_StringToUint16(const char* text, uint16 def, bool* ok = nullptr,
	IErrorListener* listener = nullptr, int flags = 0);
PLINTH0_API int32 Z_StringToInt32(const char* text, int32 def, bool* ok = nullptr, IErrorListener* listener = nullptr,
	int flags = 0);
PLINTH0_API uint32 Z_StringToUint32(const char* text, uint32 def, bool* ok = nullptr,
	IErrorListener* listener = nullptr, int flags = 0);
PLINTH0_API int64 Z_StringToInt64(const char* text, int64 def, bool* ok = nullptr, IErrorListener* listener = nullptr,
	int flags = 0);
PLINTH0_API uint64 Z_StringToUint64(const char* text, uint64 def, bool* ok = nullptr,
	IErrorListener* listener = nullptr, int flags = 0);
PLINTH0_API float32 Z_StringToFloat32(const char* text, float32 def, bool* ok = nullptr,
	IErrorListener* listener = nullptr, int flags = 0);
PLINTH0_API float64 Z_StringToFloat64(const char* text, float64 def, bool* ok = nullptr,
	IErrorListener* listener = nullptr, int flags = 0);
// Three or four integers 0-255 separated by blanks or commas; alpha 255 when absent.
PLINTH0_API Color Z_StringToColor(const char* text, Color def, bool* ok = nullptr, IErrorListener* listener = nullptr,
	int flags = 0);

// Exactly count floats separated by blanks or commas into out (def when it fails; def may be null for zeros).
// The vector forms below are built on it so this layer needs no maths types.
PLINTH0_API bool Z_StringToFloatArray(const char* text, float* out, int count, const float* def, bool* ok = nullptr,
	IErrorListener* listener = nullptr, int flags = 0, const char* typeName = "float array");

template <typename V, int N>
inline V Z_StringToFloatVector_Impl(const char* text, const V& def, bool* ok, IErrorListener* listener, int flags,
	const char* typeName)
{
	static_assert(sizeof(V) == N * sizeof(float), "vector type must be N packed floats");
	float values[N], defaults[N];
	std::memcpy(defaults, &def, sizeof(defaults));
	Z_StringToFloatArray(text, values, N, defaults, ok, listener, flags, typeName);
	V result;
	std::memcpy(&result, values, sizeof(values));
	return result;
}
template <typename V>
inline V Z_StringToVector2D(const char* text, const V& def, bool* ok = nullptr, IErrorListener* listener = nullptr,
	int flags = 0)
{
	return Z_StringToFloatVector_Impl<V, 2>(text, def, ok, listener, flags, "vector2");
}
template <typename V>
inline V Z_StringToVector(const char* text, const V& def, bool* ok = nullptr, IErrorListener* listener = nullptr,
	int flags = 0)
{
	return Z_StringToFloatVector_Impl<V, 3>(text, def, ok, listener, flags, "vector3");
}
template <typename V>
inline V Z_StringToVector4D(const char* text, const V& def, bool* ok = nullptr, IErrorListener* listener = nullptr,
	int flags = 0)
{
	return Z_StringToFloatVector_Impl<V, 4>(text, def, ok, listener, flags, "vector4");
}
template <typename V>
inline V Z_StringToQAngle(const char* text, const V& def, bool* ok = nullptr, IErrorListener* listener = nullptr,
	int flags = 0)
{
	return Z_StringToFloatVector_Impl<V, 3>(text, def, ok, listener, flags, "qangle");
}

// Plain parsers.
PLINTH0_API int Z_atoi(const char* text);			   // leading integer, 0 when none
PLINTH0_API double Z_atof(const char* text);		   // leading number, 0 when none
PLINTH0_API float32 Z_atofloat32(const char* text); // leading number, 0 when none
// Skips leading blanks, parses the longest number; *end gets the first unread character (text when none).
PLINTH0_API double Z_strtod(const char* text, char** end);
// C sscanf; outputs it does not reach keep their values.
PLINTH0_API int Z_sscanf(const char* text, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));
// The decimal number after a case-blind prefix when only digits follow it, else def.
PLINTH0_API int Z_IndexAfterPrefix(const char* text, const char* prefix, int def);
// The text after a case-blind prefix, or null.
PLINTH0_API const char* _Z_StringAfterPrefix(const char* text, const char* prefix);
