/*
 * Converts single KeyValues3 values to and from the plain types of the particle records. The
 * readers return a value for whatever kind they are given and report no errors; LoadMembers does
 * the reporting separately. The writers mirror them, in one form that adds a named member and one
 * that fills an existing value.
 */
#include "particlekv3.h"

#include <keyvalues3/kv3vectorreaders.h>
#include <mathlib/kv3vectorhelpers.h>
#include <mathlib/saturate.h>
#include <particleslib/particlenamedvalues.h>
#include <plinth0/strtools_parse.h>

#include <cmath>
#include <cstdint>

namespace ParticleKV3
{
const KeyValues3& Null()
{
	// Being static, it can be returned by reference and stand in for a missing member.
	static const KeyValues3 s_Null;
	return s_Null;
}

// A member present in the table wins even if its value is null; defaults are consulted only when
// the name is absent. Either pointer may be null or refer to something other than a table.
const KeyValues3& Member(const KeyValues3* table, const KeyValues3* defaults, const char* name)
{
	for (const KeyValues3* source : {table, defaults})
	{
		if (source && source->GetType() == KV3_TYPE_TABLE)
			if (const KeyValues3* member = const_cast<KeyValues3*>(source)->FindMemberNoHint(name))
				return *member;
	}
	return Null();
}

int32 ReadInt(const KeyValues3& value)
{
	switch (value.GetType())
	{
	case KV3_TYPE_STRING:
		return Z_StringToInt32(value.GetString(), 0);
	// So 2.9 gives 2, -2.9 gives -2 and 1e12 gives 2147483647.
	case KV3_TYPE_DOUBLE:
		// As the schema transfer converts integer members: truncated toward zero, saturated past the int32 range,
		// NaN 0. The default tests report their casts with these very values.
		return SaturateToInt32(value.GetDouble());
	default:
		return value.GetInt32(0);
	}
}

int32 ReadEnum(const KeyValues3& value, const ParticleEnumInfo_t& info)
{
	if (value.GetType() == KV3_TYPE_STRING)
		if (const ParticleEnumerator_t* e = info.FindByName(value.GetString()))
			return e->m_nValue;
	// Strings that name no enumerator arrive here too and are parsed as numbers.
	return ReadInt(value);
}

float32 ReadFloat(const KeyValues3& value)
{
	switch (value.GetType())
	{
	case KV3_TYPE_BOOL:
		return value.GetBool() ? 1.0f : 0.0f;
	case KV3_TYPE_INT:
		return float32(value.GetInt());
	case KV3_TYPE_UINT:
		// A pointer is an address, not a quantity, so it reads as 0. Large integers round to the
		// nearest float: 16777217 becomes 16777216.
		return value.GetSubType() == KV3_SUBTYPE_POINTER ? 0.0f : float32(value.GetUInt64());
	case KV3_TYPE_DOUBLE:
		return float32(value.GetDouble());
	case KV3_TYPE_STRING:
		return Z_StringToFloat32(value.GetString(), 0.0f);
	default:
		return 0.0f;
	}
}

bool ReadBool(const KeyValues3& value)
{
	return value.GetBool(false);
}

Vector ReadVector(const KeyValues3& value, const Vector& defaultValue)
{
	return KV3GetVector(value, defaultValue);
}

Vector ReadVectorMember(const KeyValues3& value)
{
	// Left uninitialised, so the read below must fill all three elements; [1, 2] gives (1, 2, 0).
	float32 floats[3];
	// Reading may expand a generic array's storage form, never its contents; short reads keep their numbers.
	const_cast<KeyValues3&>(value).GetFloatArray(3, floats);
	return Vector{floats[0], floats[1], floats[2]};
}

void ReadNamedValue(const KeyValues3& value, CParticleNamedValueRef& reference)
{
	// This sets only the name; BindNamedValues resolves the reference later.
	reference.SetName(value.GetType() == KV3_TYPE_STRING ? value.GetString() : "");
}

void WriteEnum(KeyValues3* table, const char* name, const ParticleEnumInfo_t& info, int32 value)
{
	if (const char* text = info.NameOf(value))
		table->SetMemberString(name, text);
	else
		table->SetMemberInt(name, value);
}

void WriteVector(KeyValues3* table, const char* name, const Vector& value)
{
	const float values[3] = {value.x, value.y, value.z};
	KV3SaveMemberVector(table, name, values);
}
void WriteEnumValue(KeyValues3* value, const ParticleEnumInfo_t& info, int32 number)
{
	if (const char* text = info.NameOf(number))
		value->SetString(text);
	else
		value->SetInt(number);
}

void WriteVectorValue(KeyValues3* value, const Vector& vector)
{
	const float values[3] = {vector.x, vector.y, vector.z};
	value->SetFloatArray(3, values);
}
} // namespace ParticleKV3
