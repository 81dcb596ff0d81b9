// Readers of vectors and transforms held in KeyValues3 values: typed arrays, generic arrays or a blank-separated
// string (whatever KeyValues3::GetFloatArray reads). A read that does not give exactly the wanted number of
// floats gives the caller's default; nothing is reported.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3types.h>

#include <cstring>

// Exactly n floats into out; out is left unchanged on failure.
bool KV3ReadFloats(const KeyValues3& value, int n, float* out);
// The same from a named member of a table; a non-table or a missing member fails.
bool KV3ReadMemberFloats(const KeyValues3& table, const KV3MemberName_t& name, int n, float* out);

// Position, uniform scale, quaternion: the layout of every transform record read here.
constexpr int KV3_TRANSFORM_FLOATS = 8;
// 7 floats (position, quaternion); the scale becomes 1.
bool KV3GetTransformCompact(const KeyValues3& value, float out[KV3_TRANSFORM_FLOATS]);
// An array of exactly 7 elements is the compact form; otherwise 8 floats, a scale of 0 read as 1.
bool KV3GetTransform(const KeyValues3& value, float out[KV3_TRANSFORM_FLOATS]);

namespace KV3VectorReaders
{
template <int N, class V> V Read(const KeyValues3& value, const V& defaultValue)
{
	static_assert(sizeof(V) == N * sizeof(float), "the record must hold exactly N floats");
	float floats[N];
	if (!KV3ReadFloats(value, N, floats))
		return defaultValue;
	V result = defaultValue;
	std::memcpy(static_cast<void*>(&result), floats, sizeof(floats));
	return result;
}
template <int N, class V> V ReadMember(const KeyValues3& table, const KV3MemberName_t& name, const V& defaultValue)
{
	static_assert(sizeof(V) == N * sizeof(float), "the record must hold exactly N floats");
	float floats[N];
	if (!KV3ReadMemberFloats(table, name, N, floats))
		return defaultValue;
	V result = defaultValue;
	std::memcpy(static_cast<void*>(&result), floats, sizeof(floats));
	return result;
}
} // namespace KV3VectorReaders

// V is any record of 2, 3 or 4 floats (the math library's vector types).
template <class V> V KV3GetVector2D(const KeyValues3& value, const V& defaultValue)
{
	return KV3VectorReaders::Read<2>(value, defaultValue);
}
template <class V> V KV3GetVector(const KeyValues3& value, const V& defaultValue)
{
	return KV3VectorReaders::Read<3>(value, defaultValue);
}
template <class V> V KV3GetVector4D(const KeyValues3& value, const V& defaultValue)
{
	return KV3VectorReaders::Read<4>(value, defaultValue);
}
template <class V> V KV3GetMemberVector2D(const KeyValues3& table, const KV3MemberName_t& name, const V& defaultValue)
{
	return KV3VectorReaders::ReadMember<2>(table, name, defaultValue);
}
template <class V> V KV3GetMemberVector(const KeyValues3& table, const KV3MemberName_t& name, const V& defaultValue)
{
	return KV3VectorReaders::ReadMember<3>(table, name, defaultValue);
}
template <class V> V KV3GetMemberVector4D(const KeyValues3& table, const KV3MemberName_t& name, const V& defaultValue)
{
	return KV3VectorReaders::ReadMember<4>(table, name, defaultValue);
}
// T is a transform record of 8 floats in the order above; false leaves out unchanged.
template <class T> bool KV3GetTransform(const KeyValues3& value, T* out)
{
	static_assert(sizeof(T) == KV3_TRANSFORM_FLOATS * sizeof(float), "a transform holds 8 floats");
	float floats[KV3_TRANSFORM_FLOATS];
	if (!KV3GetTransform(value, floats))
		return false;
	std::memcpy(static_cast<void*>(out), floats, sizeof(floats));
	return true;
}
