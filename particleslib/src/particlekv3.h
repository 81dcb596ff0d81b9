// Member transfer helpers of the particle records: each member comes from the value's table, else from the
// defaults table, else is null.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <mathlib/vector.h>
#include <particleslib/particleenums.h>

class CParticleNamedValueRef;

namespace ParticleKV3
{
const KeyValues3& Null();
const KeyValues3& Member(const KeyValues3* table, const KeyValues3* defaults, const char* name);

// An enumerator name (exact) gives its value; anything else converts as an int32 (bool 0/1, a string parsed with
// the default 0, null 0).
int32 ReadEnum(const KeyValues3& value, const ParticleEnumInfo_t& info);
int32 ReadInt(const KeyValues3& value);
float32 ReadFloat(const KeyValues3& value);
bool ReadBool(const KeyValues3& value);
// Exactly three numbers, else the default (the short forms).
Vector ReadVector(const KeyValues3& value, const Vector& defaultValue);
// A Vector member, read as the schema transfer reads one: as many of the three numbers as the value holds, the rest
// 0.
Vector ReadVectorMember(const KeyValues3& value);
// A value that is not a string reads as the empty string.
void ReadNamedValue(const KeyValues3& value, CParticleNamedValueRef& reference);

// Names where the value has one, else the number.
void WriteEnum(KeyValues3* table, const char* name, const ParticleEnumInfo_t& info, int32 value);
void WriteVector(KeyValues3* table, const char* name, const Vector& value);
// The same into a value of its own.
void WriteEnumValue(KeyValues3* value, const ParticleEnumInfo_t& info, int32 number);
void WriteVectorValue(KeyValues3* value, const Vector& vector);
} // namespace ParticleKV3
