#include "particlemembers.h"

#include "particlekv3.h"

#include <mathlib/colorgradient.h>
#include <mathlib/piecewisecurve.h>
#include <particleslib/particlefloatinput.h>

namespace ParticleKV3
{
namespace
{
template <class T>
T& At(void* object, int32 offset)
{
	return *reinterpret_cast<T*>(static_cast<char*>(object) + offset);
}

template <class T>
const T& At(const void* object, int32 offset)
{
	return *reinterpret_cast<const T*>(static_cast<const char*>(object) + offset);
}
} // namespace

void LoadMembers(const ParticleMemberTable_t& members, void* object, const KeyValues3* table,
	const KeyValues3* defaults)
{
	for (int32 i = 0; i < members.m_nCount; ++i)
	{
		const ParticleMemberDesc_t& m = members.m_pMembers[i];
		const KeyValues3& value = Member(table, defaults, m.m_pszName);
		switch (m.m_nKind)
		{
		case PMK_ENUM:
			At<int32>(object, m.m_nOffset) = ReadEnum(value, *m.m_pEnum);
			break;
		case PMK_INT:
		case PMK_ATTRIBUTE:
			At<int32>(object, m.m_nOffset) = ReadInt(value);
			break;
		case PMK_FLOAT:
			At<float32>(object, m.m_nOffset) = ReadFloat(value);
			break;
		case PMK_BOOL:
			At<bool>(object, m.m_nOffset) = ReadBool(value);
			break;
		case PMK_VECTOR:
			At<Vector>(object, m.m_nOffset) = ReadVector(value, Vector{0.0f, 0.0f, 0.0f});
			break;
		case PMK_COLOR:
			At<Color>(object, m.m_nOffset) = const_cast<KeyValues3&>(value).GetColor(Color(0, 0, 0, 255));
			break;
		case PMK_STRING:
			At<CUtlString>(object, m.m_nOffset).Set(value.GetType() == KV3_TYPE_STRING ? value.GetString() : "");
			break;
		case PMK_NAMED_VALUE:
			ReadNamedValue(value, At<CParticleNamedValueRef>(object, m.m_nOffset));
			break;
		case PMK_CURVE:
			At<CPiecewiseCurve>(object, m.m_nOffset) = CPiecewiseCurve();
			At<CPiecewiseCurve>(object, m.m_nOffset).LoadFromKV3(&value);
			break;
		case PMK_GRADIENT:
			At<CColorGradient>(object, m.m_nOffset) = CColorGradient();
			At<CColorGradient>(object, m.m_nOffset).LoadFromKV3(&value);
			break;
		case PMK_FLOAT_INPUT:
			// Nested inputs take the float input's short forms, and its own defaults.
			At<CParticleFloatInput>(object, m.m_nOffset).LoadFromKV3(value);
			break;
		}
	}
}

void SaveMembers(const ParticleMemberTable_t& members, const void* object, KeyValues3* table)
{
	table->SetToEmptyTable();
	for (int32 i = 0; i < members.m_nCount; ++i)
	{
		const ParticleMemberDesc_t& m = members.m_pMembers[i];
		const char* name = m.m_pszName;
		switch (m.m_nKind)
		{
		case PMK_ENUM:
			WriteEnum(table, name, *m.m_pEnum, At<int32>(object, m.m_nOffset));
			break;
		case PMK_INT:
		case PMK_ATTRIBUTE:
			table->SetMemberInt(name, At<int32>(object, m.m_nOffset));
			break;
		case PMK_FLOAT:
			table->SetMemberFloat(name, At<float32>(object, m.m_nOffset));
			break;
		case PMK_BOOL:
			table->SetMemberBool(name, At<bool>(object, m.m_nOffset));
			break;
		case PMK_VECTOR:
			WriteVector(table, name, At<Vector>(object, m.m_nOffset));
			break;
		case PMK_COLOR:
			table->SetMemberColor(name, At<Color>(object, m.m_nOffset));
			break;
		case PMK_STRING:
			table->SetMemberString(name, At<CUtlString>(object, m.m_nOffset).Get());
			break;
		case PMK_NAMED_VALUE:
			table->SetMemberString(name, At<CParticleNamedValueRef>(object, m.m_nOffset).GetName());
			break;
		case PMK_CURVE:
			At<CPiecewiseCurve>(object, m.m_nOffset).SaveToKV3(table->SetMemberEmptyTable(name));
			break;
		case PMK_GRADIENT:
			At<CColorGradient>(object, m.m_nOffset).SaveToKV3(table->SetMemberEmptyTable(name));
			break;
		case PMK_FLOAT_INPUT:
			At<CParticleFloatInput>(object, m.m_nOffset).SaveToKV3(table->SetMemberEmptyTable(name));
			break;
		}
	}
}
} // namespace ParticleKV3
