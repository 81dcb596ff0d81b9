/*
 * Implements the transform and model inputs of particle effects: loading and saving them as
 * KeyValues3, reporting the control points they use, binding their named values and comparing
 * them. One static member table per class drives both loading and saving, so the two directions
 * cover the same members. What the other methods look at depends on m_nType, which decides which
 * of the remaining members count. The two free functions at the end run the default test, using
 * the same loader but collecting its errors.
 */
#include <particleslib/particletransforminput.h>

#include "particleclassdefaults.h"
#include "particlekv3.h"
#include "particlemembers.h"

#include <gamedata/toolattrhost.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/kv3types.h>
#include <pulse_runtime_lib/pulsevaluetype.h>

#include <algorithm>

// The table is built on the first call and then shared. The member array is static because the
// returned table only points to it; a local array would be gone once the lambda returned.
const ParticleMemberTable_t& TransformInputMembers()
{
	static const ParticleMemberTable_t s_Table = [] {
		static const CParticleTransformInput p;
		static const ParticleMemberDesc_t s_Members[] = {
			PARTICLE_MEMBER(p, m_nType, PMK_ENUM, &ParticleTransformTypeEnum()),
			PARTICLE_MEMBER(p, m_NamedValue, PMK_NAMED_VALUE, nullptr),
			PARTICLE_MEMBER(p, m_bFollowNamedValue, PMK_BOOL, nullptr),
			PARTICLE_MEMBER(p, m_bSupportsDisabled, PMK_BOOL, nullptr),
			PARTICLE_MEMBER(p, m_bUseOrientation, PMK_BOOL, nullptr),
			PARTICLE_MEMBER(p, m_nControlPoint, PMK_INT, nullptr),
			PARTICLE_MEMBER(p, m_nControlPointRangeMax, PMK_INT, nullptr),
			PARTICLE_MEMBER(p, m_flEndCPGrowthTime, PMK_FLOAT, nullptr),
		};
		return ParticleMemberTable_t{s_Members, int32(std::size(s_Members))};
	}();
	return s_Table;
}

const ParticleMemberTable_t& ModelInputMembers()
{
	static const ParticleMemberTable_t s_Table = [] {
		static const CParticleModelInput p;
		static const ParticleMemberDesc_t s_Members[] = {
			PARTICLE_MEMBER(p, m_nType, PMK_ENUM, &ParticleModelTypeEnum()),
			PARTICLE_MEMBER(p, m_NamedValue, PMK_NAMED_VALUE, nullptr),
			PARTICLE_MEMBER(p, m_nControlPoint, PMK_INT, nullptr),
		};
		return ParticleMemberTable_t{s_Members, int32(std::size(s_Members))};
	}();
	return s_Table;
}

namespace
{
// These inputs have no short forms: a value other than a table or null is reported once per member, to the
// context when one collects the errors, else to the log.
void LoadWithoutShortForms(const ParticleMemberTable_t& members, void* object, const KeyValues3& value,
	const KeyValues3* defaults, CKV3TransferLoadContext* errors = nullptr)
{
	// A string given to a transform input is reported eight times, since its table has eight
	// members, and to a model input three times. Loading goes on after the reports.
	const KV3BasicType_t type = value.GetType();
	if (type != KV3_TYPE_TABLE && type != KV3_TYPE_NULL)
		for (int32 i = 0; i < members.m_nCount; ++i)
		{
			if (errors)
				ReportTransferError(errors, "Class data is a '%s', not a table\n", KV3BasicTypeToString(type));
			else
				Log_Warning(ParticlesLibChannel(), "Class data is a '%s', not a table\n", KV3BasicTypeToString(type));
		}
	ParticleKV3::LoadMembers(members, object, &value, defaults, errors);
}
} // namespace

void CParticleTransformInput::LoadFromKV3(const KeyValues3& value, const KeyValues3* defaults)
{
	// A null defaults argument means the class's own defaults, so the loader is given a defaults
	// table in either case.
	LoadWithoutShortForms(TransformInputMembers(), this, value, defaults ? defaults : &GetClassDefaults());
}

void CParticleTransformInput::SaveToKV3(KeyValues3* table) const
{
	ParticleKV3::SaveMembers(TransformInputMembers(), this, table);
}

const KeyValues3& CParticleTransformInput::GetClassDefaults()
{
	return ParticleClassDefaults<CParticleTransformInput>();
}

void CParticleTransformInput::ReportControlPointUsage(CParticleControlPointUseList& uses) const
{
	// The use kind depends only on whether orientation is wanted, and applies to each point of a
	// range alike.
	const int32 kind = m_bUseOrientation ? 4 : 2;
	if (m_nType == PT_TYPE_CONTROL_POINT)
		uses.AddControlPointUse(m_nControlPoint, kind, true);
	else if (m_nType == PT_TYPE_CONTROL_POINT_RANGE)
	{
		// The first point is recorded outside the loop, so a maximum below it still reports that
		// one point. Points 5 to 8 give 5, 6, 7 and 8; a start of 5 with a maximum of 3 gives just
		// 5.
		uses.AddControlPointUse(m_nControlPoint, kind, true);
		// The range runs over control points that exist (0 to 63): a damaged maximum such as 2^31 - 1 would record
		// two thousand million uses, more than memory holds, and negative numbers record nothing.
		constexpr int64 kLastControlPoint = 63;
		const int64 last = std::min<int64>(m_nControlPointRangeMax, kLastControlPoint);
		// Counting in 64 bits keeps the addition of 1 from overflowing when m_nControlPoint is the
		// largest int32.
		for (int64 cp = std::max<int64>(int64(m_nControlPoint) + 1, 0); cp <= last; ++cp)
			uses.AddControlPointUse(int32(cp), kind, true);
	}
}

// Only a named-value input has a reference to resolve, and it is resolved as a transform; for
// other types m_NamedValue is left alone.
void CParticleTransformInput::BindNamedValues(CParticleNamedValueTable& table)
{
	if (m_nType == PT_TYPE_NAMED_VALUE)
		table.ResolveReference(m_NamedValue, CPulseValueFullType(PVAL_TRANSFORM));
}

// Compares just the members that the shared type uses, so two control point inputs that differ
// only in m_flEndCPGrowthTime are equal. m_bSupportsDisabled is never compared. Types without a
// case give false even for an input compared with itself, so false does not prove a difference.
bool CParticleTransformInput::IsEqual(const CParticleTransformInput& o) const
{
	if (m_nType != o.m_nType)
		return false;
	switch (m_nType)
	{
	case PT_TYPE_NAMED_VALUE:
		return m_NamedValue.GetToken() == o.m_NamedValue.GetToken() && m_bUseOrientation == o.m_bUseOrientation &&
			m_bFollowNamedValue == o.m_bFollowNamedValue;
	case PT_TYPE_CONTROL_POINT:
		return m_nControlPoint == o.m_nControlPoint && m_bUseOrientation == o.m_bUseOrientation;
	case PT_TYPE_CONTROL_POINT_RANGE:
		return m_nControlPoint == o.m_nControlPoint && m_bUseOrientation == o.m_bUseOrientation &&
			m_nControlPointRangeMax == o.m_nControlPointRangeMax && m_flEndCPGrowthTime == o.m_flEndCPGrowthTime;
	default:
		return false;
	}
}

void CParticleModelInput::LoadFromKV3(const KeyValues3& value, const KeyValues3* defaults)
{
	LoadWithoutShortForms(ModelInputMembers(), this, value, defaults ? defaults : &GetClassDefaults());
}

void CParticleModelInput::SaveToKV3(KeyValues3* table) const
{
	ParticleKV3::SaveMembers(ModelInputMembers(), this, table);
}

const KeyValues3& CParticleModelInput::GetClassDefaults()
{
	return ParticleClassDefaults<CParticleModelInput>();
}

void CParticleModelInput::ReportControlPointUsage(CParticleControlPointUseList& uses) const
{
	if (m_nType == PM_TYPE_CONTROL_POINT)
		uses.AddControlPointUse(m_nControlPoint, 10, true);
}

// Both named types share m_NamedValue but expect different values, a model resource or a particle
// handle, so the type passed along has to follow m_nType.
void CParticleModelInput::BindNamedValues(CParticleNamedValueTable& table)
{
	if (m_nType == PM_TYPE_NAMED_VALUE_MODEL)
		table.ResolveReference(m_NamedValue, CPulseValueFullType(PVAL_RESOURCE, "zmdl"));
	else if (m_nType == PM_TYPE_NAMED_VALUE_EHANDLE)
		table.ResolveReference(m_NamedValue, CPulseValueFullType(PVAL_PARTICLE_EHANDLE));
}

// As with transforms, only the members in use count: two named inputs with the same token are
// equal even if their control points differ.
bool CParticleModelInput::IsEqual(const CParticleModelInput& o) const
{
	if (m_nType != o.m_nType)
		return false;
	switch (m_nType)
	{
	case PM_TYPE_NAMED_VALUE_MODEL:
	case PM_TYPE_NAMED_VALUE_EHANDLE:
		return m_NamedValue.GetToken() == o.m_NamedValue.GetToken();
	case PM_TYPE_CONTROL_POINT:
		return m_nControlPoint == o.m_nControlPoint;
	default:
		return false;
	}
}

// Loads through LoadWithoutShortForms directly instead of LoadFromKV3, because only the former
// accepts the context; errors then go to the test and not to the log.
bool CParticleTransformInputDefaultTestFunc(const KeyValues3& value, const KeyValues3& other)
{
	return ParticleDefaultTest<CParticleTransformInput>(value, other,
		[](CParticleTransformInput& input, const KeyValues3& from, CKV3TransferLoadContext* errors) {
			LoadWithoutShortForms(TransformInputMembers(), &input, from, &CParticleTransformInput::GetClassDefaults(),
				errors);
		});
}

// The schema metadata refers to this function by name in a string, as it does to the transform
// test, so both names must stay in step with it.
bool CParticleModelInputDefaultTestFunc(const KeyValues3& value, const KeyValues3& other)
{
	return ParticleDefaultTest<CParticleModelInput>(value, other,
		[](CParticleModelInput& input, const KeyValues3& from, CKV3TransferLoadContext* errors) {
			LoadWithoutShortForms(ModelInputMembers(), &input, from, &CParticleModelInput::GetClassDefaults(), errors);
		});
}
