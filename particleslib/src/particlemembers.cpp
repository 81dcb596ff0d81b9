#include "particlemembers.h"

#include "particlekv3.h"

#include <keyvalues3/kv3table.h>
#include <keyvalues3/kv3transfercontext.h>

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

// The transfer's own conversions report what does not convert cleanly; the values read stay those of the
// plain readers.
void ReportIntConversion(CKV3TransferLoadContext* errors, const KeyValues3& value)
{
	int32 converted = 0;
	KV3ToInt32(errors, value, &converted);
}

void ReportFloatConversion(CKV3TransferLoadContext* errors, const KeyValues3& value)
{
	float converted = 0.0f;
	errors->ConvertToFloat32(&converted, value);
}
} // namespace

namespace
{
// Report is whether errors collects the problems; the plain load pays nothing for them.
template <bool Report>
void LoadMembersImpl(const ParticleMemberTable_t& members, void* object, const KeyValues3* table,
	const KeyValues3* defaults, CKV3TransferLoadContext* errors)
{
	// Members usually come in declaration order: a running hint finds each at the first probe.
	KeyValues3* tableValue = table && table->GetType() == KV3_TYPE_TABLE ? const_cast<KeyValues3*>(table) : nullptr;
	KeyValues3* defaultsValue =
		defaults && defaults->GetType() == KV3_TYPE_TABLE ? const_cast<KeyValues3*>(defaults) : nullptr;
	int tableHint = 0;
	int defaultsHint = 0;
	for (int32 i = 0; i < members.m_nCount; ++i)
	{
		const ParticleMemberDesc_t& m = members.m_pMembers[i];
		const KV3MemberName_t name = m.Name();
		const KeyValues3* found = tableValue ? tableValue->FindMember(name, &tableHint) : nullptr;
		const bool fromTable = found != nullptr;
		if (!found && defaultsValue)
			found = defaultsValue->FindMember(name, &defaultsHint);
		const KeyValues3& value = found ? *found : Null();
		// Problems are named by the member's path when the member came from the table itself.
		const bool named = Report && fromTable;
		if (named)
			errors->PushMemberName(name);
		switch (m.m_nKind)
		{
		case PMK_ENUM:
			At<int32>(object, m.m_nOffset) = ReadEnum(value, *m.m_pEnum);
			if (Report && !(value.GetType() == KV3_TYPE_STRING && m.m_pEnum->FindByName(value.GetString())))
				ReportIntConversion(errors, value);
			break;
		case PMK_INT:
		case PMK_ATTRIBUTE:
			At<int32>(object, m.m_nOffset) = ReadInt(value);
			if (Report)
				ReportIntConversion(errors, value);
			break;
		case PMK_FLOAT:
			At<float32>(object, m.m_nOffset) = ReadFloat(value);
			if (Report)
				ReportFloatConversion(errors, value);
			break;
		case PMK_BOOL:
			At<bool>(object, m.m_nOffset) = ReadBool(value);
			break;
		case PMK_VECTOR:
			At<Vector>(object, m.m_nOffset) = ReadVectorMember(value);
			break;
		case PMK_COLOR:
			At<Color>(object, m.m_nOffset) = const_cast<KeyValues3&>(value).GetColor(Color(0, 0, 0, 255));
			break;
		case PMK_STRING:
			// The text form, as the schema transfer reads a string member: a number or bool gives its text, a
			// value without a text form the empty string.
			if (value.GetType() == KV3_TYPE_STRING)
				At<CUtlString>(object, m.m_nOffset).Set(value.GetString());
			else
				value.ToUtlString(At<CUtlString>(object, m.m_nOffset));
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
			LoadFloatInput(At<CParticleFloatInput>(object, m.m_nOffset), value, errors);
			break;
		}
		if (named)
			errors->PopMemberName();
	}
}
} // namespace

void LoadMembers(const ParticleMemberTable_t& members, void* object, const KeyValues3* table,
	const KeyValues3* defaults, CKV3TransferLoadContext* errors)
{
	if (errors)
		LoadMembersImpl<true>(members, object, table, defaults, errors);
	else
		LoadMembersImpl<false>(members, object, table, defaults, nullptr);
}

void SaveMembers(const ParticleMemberTable_t& members, const void* object, KeyValues3* table)
{
	// The names are unique and live as long as the process: members are appended with borrowed names.
	table->SetToTableWithCapacity(members.m_nCount);
	CKeyValues3Table* record = table->GetTableRecord();
	for (int32 i = 0; i < members.m_nCount; ++i)
	{
		const ParticleMemberDesc_t& m = members.m_pMembers[i];
		const KV3MemberName_t name = m.Name();
		KeyValues3* member = record->Values()[record->AddMember(table, name, true)];
		switch (m.m_nKind)
		{
		case PMK_ENUM:
			WriteEnumValue(member, *m.m_pEnum, At<int32>(object, m.m_nOffset));
			break;
		case PMK_INT:
		case PMK_ATTRIBUTE:
			member->SetInt(At<int32>(object, m.m_nOffset));
			break;
		case PMK_FLOAT:
			member->SetFloat(At<float32>(object, m.m_nOffset));
			break;
		case PMK_BOOL:
			member->SetBool(At<bool>(object, m.m_nOffset));
			break;
		case PMK_VECTOR:
			WriteVectorValue(member, At<Vector>(object, m.m_nOffset));
			break;
		case PMK_COLOR:
			member->SetColor(At<Color>(object, m.m_nOffset));
			break;
		case PMK_STRING:
			member->SetString(At<CUtlString>(object, m.m_nOffset).Get());
			break;
		case PMK_NAMED_VALUE:
			member->SetString(At<CParticleNamedValueRef>(object, m.m_nOffset).GetName());
			break;
		case PMK_CURVE:
			member->SetToEmptyTable();
			At<CPiecewiseCurve>(object, m.m_nOffset).SaveToKV3(member);
			break;
		case PMK_GRADIENT:
			member->SetToEmptyTable();
			At<CColorGradient>(object, m.m_nOffset).SaveToKV3(member);
			break;
		case PMK_FLOAT_INPUT:
			At<CParticleFloatInput>(object, m.m_nOffset).SaveToKV3(member);
			break;
		}
	}
}
} // namespace ParticleKV3
