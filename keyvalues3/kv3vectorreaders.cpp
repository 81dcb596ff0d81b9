/*
 * Reads fixed-size float groups, alone, as table members or as eight-float transforms. Each reader
 * fills a local buffer first, so a failed read leaves the caller's output untouched.
 */
#include <keyvalues3/kv3vectorreaders.h>

bool KV3ReadFloats(const KeyValues3& value, int n, float* out)
{
	// The upper bound is the size of the local buffer.
	if (n <= 0 || n > 16)
		return false;
	float floats[16];
	// Reading may expand a generic array's storage form, never its contents.
	if (!const_cast<KeyValues3&>(value).GetFloatArray(n, floats))
		return false;
	std::memcpy(out, floats, sizeof(float) * std::size_t(n));
	return true;
}

bool KV3ReadMemberFloats(const KeyValues3& table, const KV3MemberName_t& name, int n, float* out)
{
	if (!table.IsTable())
		return false;
	const KeyValues3* member = const_cast<KeyValues3&>(table).FindMemberNoHint(name);
	return member && KV3ReadFloats(*member, n, out);
}

// Widens seven floats to eight by inserting 1 at index 3: {1,2,3,0,0,0,1} becomes
// {1,2,3,1,0,0,0,1}.
bool KV3GetTransformCompact(const KeyValues3& value, float out[KV3_TRANSFORM_FLOATS])
{
	float floats[7];
	if (!KV3ReadFloats(value, 7, floats))
		return false;
	out[0] = floats[0];
	out[1] = floats[1];
	out[2] = floats[2];
	out[3] = 1.0f;
	out[4] = floats[3];
	out[5] = floats[4];
	out[6] = floats[5];
	out[7] = floats[6];
	return true;
}

bool KV3GetTransform(const KeyValues3& value, float out[KV3_TRANSFORM_FLOATS])
{
	// Seven elements must be caught before the general read, which would take the fourth as index
	// 3.
	if ((value.IsArray() || value.IsTypedArray()) && value.GetArrayElementCount() == 7)
		return KV3GetTransformCompact(value, out);
	float floats[KV3_TRANSFORM_FLOATS];
	if (!KV3ReadFloats(value, KV3_TRANSFORM_FLOATS, floats))
		return false;
	// A zero here is replaced by 1, the same value the compact form gets.
	if (floats[3] == 0.0f)
		floats[3] = 1.0f;
	std::memcpy(out, floats, sizeof(floats));
	return true;
}
