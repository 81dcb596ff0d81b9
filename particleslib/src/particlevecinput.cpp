/*
 * Backs a particle parameter that yields a vector, where m_nType picks which of the many fields
 * count. One member table drives both loading and saving as KV3, while the queries for control
 * points, attributes, random storage and equality branch on the type. Types built from scalars
 * hand these queries on to their nested float inputs. Loading and the default test at the end
 * share LoadVecInput, so both accept the same short forms.
 */
#include <particleslib/particlevecinput.h>

#include "particleclassdefaults.h"
#include "particlekv3.h"
#include "particlemembers.h"

#include <plinth0/strtools_text.h>
#include <pulse_runtime_lib/pulsevaluetype.h>

// Built on the first call and returned by reference, so later loads and saves share one table.
// Initialisation of a function-local static is thread safe in C++11 and later.
const ParticleMemberTable_t& VecInputMembers()
{
	static const ParticleMemberTable_t s_Table = [] {
		// The instance and the array are static so that they outlive the lambda; a table that
		// refers to the array stays valid after it returns.
		static const CParticleVecInput p;
		static const ParticleMemberDesc_t s_Members[] = {
			PARTICLE_MEMBER(p, m_nType, PMK_ENUM, &ParticleVecTypeEnum()),
			PARTICLE_MEMBER(p, m_vLiteralValue, PMK_VECTOR, nullptr),
			PARTICLE_MEMBER(p, m_LiteralColor, PMK_COLOR, nullptr),
			PARTICLE_MEMBER(p, m_NamedValue, PMK_NAMED_VALUE, nullptr),
			PARTICLE_MEMBER(p, m_bFollowNamedValue, PMK_BOOL, nullptr),
			PARTICLE_MEMBER(p, m_nVectorAttribute, PMK_ATTRIBUTE, nullptr),
			PARTICLE_MEMBER(p, m_vVectorAttributeScale, PMK_VECTOR, nullptr),
			PARTICLE_MEMBER(p, m_nControlPoint, PMK_INT, nullptr),
			PARTICLE_MEMBER(p, m_nDeltaControlPoint, PMK_INT, nullptr),
			PARTICLE_MEMBER(p, m_vCPValueScale, PMK_VECTOR, nullptr),
			PARTICLE_MEMBER(p, m_vCPRelativePosition, PMK_VECTOR, nullptr),
			PARTICLE_MEMBER(p, m_vCPRelativeDir, PMK_VECTOR, nullptr),
			PARTICLE_MEMBER(p, m_FloatComponentX, PMK_FLOAT_INPUT, nullptr),
			PARTICLE_MEMBER(p, m_FloatComponentY, PMK_FLOAT_INPUT, nullptr),
			PARTICLE_MEMBER(p, m_FloatComponentZ, PMK_FLOAT_INPUT, nullptr),
			PARTICLE_MEMBER(p, m_FloatInterp, PMK_FLOAT_INPUT, nullptr),
			PARTICLE_MEMBER(p, m_flInterpInput0, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_flInterpInput1, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_vInterpOutput0, PMK_VECTOR, nullptr),
			PARTICLE_MEMBER(p, m_vInterpOutput1, PMK_VECTOR, nullptr),
			PARTICLE_MEMBER(p, m_Gradient, PMK_GRADIENT, nullptr),
			PARTICLE_MEMBER(p, m_vRandomMin, PMK_VECTOR, nullptr),
			PARTICLE_MEMBER(p, m_vRandomMax, PMK_VECTOR, nullptr),
		};
		// The count comes from the array itself, so a new row needs no second edit.
		return ParticleMemberTable_t{s_Members, int32(std::size(s_Members))};
	}();
	return s_Table;
}

namespace
{
// Compares without tolerance: 0.0 equals -0.0, but an input whose compared vector holds a NaN is
// not even equal to itself.
bool Same(const Vector& a, const Vector& b)
{
	return a.x == b.x && a.y == b.y && a.z == b.z; // exact; NaN never equal
}

// AssignRandomStorage and MarkPrepared ask here, while the switches in ReportControlPointUsage and
// GetAttributesRead list the same three types by hand. A new type that uses m_FloatInterp has to
// go into all of these places.
bool IsInterpType(int32 type)
{
	return type == PVEC_TYPE_FLOAT_INTERP_CLAMPED || type == PVEC_TYPE_FLOAT_INTERP_OPEN ||
		type == PVEC_TYPE_FLOAT_INTERP_GRADIENT;
}
} // namespace

CParticleVecInput::CParticleVecInput(const Vector& literal) : m_vLiteralValue(literal) {}

namespace
{
// Takes a full table, a colour name or a bare vector. The short forms write only the type and the
// value that goes with it; other fields keep what they held. The errors pointer may be null, as it
// is from LoadFromKV3.
void LoadVecInput(CParticleVecInput& input, const KeyValues3& value, const KeyValues3* defaults,
	CKV3TransferLoadContext* errors)
{
	if (value.GetType() == KV3_TYPE_TABLE)
	{
		// Without defaults from the caller, those of the base CParticleVecInput are used, even
		// when the object is of a derived type.
		ParticleKV3::LoadMembers(VecInputMembers(), &input, &value,
			defaults ? defaults : &CParticleVecInput::GetClassDefaults(), errors);
		return;
	}
	// Short forms never fail.
	if (value.GetType() == KV3_TYPE_STRING)
	{
		const char* text = value.GetString();
		const bool white = Z_stricmp_fast(text, "pvec_color_white") == 0;
		if (white || Z_stricmp_fast(text, "pvec_color_black") == 0)
		{
			input.m_nType = PVEC_TYPE_LITERAL_COLOR;
			// Both names give an opaque colour, so black is (0, 0, 0, 255) and not all zeros.
			input.m_LiteralColor = white ? Color(255, 255, 255, 255) : Color(0, 0, 0, 255);
			return;
		}
	}
	// Whatever is neither a table nor one of the two colour names ends here, other strings
	// included. The type becomes literal in each case, replacing the one the input had before.
	input.m_vLiteralValue = ParticleKV3::ReadVector(value, Vector{0.0f, 0.0f, 0.0f});
	input.m_nType = PVEC_TYPE_LITERAL;
}
} // namespace

void CParticleVecInput::LoadFromKV3(const KeyValues3& value, const KeyValues3* defaults)
{
	LoadVecInput(*this, value, defaults, nullptr);
}

void CParticleVecInput::SaveToKV3(KeyValues3* table) const
{
	ParticleKV3::SaveMembers(VecInputMembers(), this, table);
}

const KeyValues3& CParticleVecInput::GetClassDefaults()
{
	return ParticleClassDefaults<CParticleVecInput>();
}
const KeyValues3& CPerParticleVecInput::GetClassDefaults()
{
	return ParticleClassDefaults<CPerParticleVecInput>();
}
const KeyValues3& CParticleCollectionVecInput::GetClassDefaults()
{
	return ParticleClassDefaults<CParticleCollectionVecInput>();
}
const KeyValues3& CParticleCollectionRendererVecInput::GetClassDefaults()
{
	return ParticleClassDefaults<CParticleCollectionRendererVecInput>();
}

// Only the selected type's control points are reported. A literal that still holds m_nControlPoint
// 3 from earlier reports nothing.
void CParticleVecInput::ReportControlPointUsage(CParticleControlPointUseList& uses) const
{
	switch (m_nType)
	{
	case PVEC_TYPE_CP_VALUE:
	case PVEC_TYPE_CP_RELATIVE_POSITION:
	case PVEC_TYPE_CP_RELATIVE_DIR:
	case PVEC_TYPE_CP_RELATIVE_RANDOM_DIR:
		uses.AddControlPointUse(m_nControlPoint, 4, true);
		break;
	case PVEC_TYPE_FLOAT_COMPONENTS:
		m_FloatComponentX.ReportControlPointUsage(uses);
		m_FloatComponentY.ReportControlPointUsage(uses);
		m_FloatComponentZ.ReportControlPointUsage(uses);
		break;
	case PVEC_TYPE_FLOAT_INTERP_CLAMPED:
	case PVEC_TYPE_FLOAT_INTERP_OPEN:
	case PVEC_TYPE_FLOAT_INTERP_GRADIENT:
		m_FloatInterp.ReportControlPointUsage(uses);
		break;
	// A delta depends on both of its points, so points 2 and 5 give two reports.
	case PVEC_TYPE_CP_DELTA:
		uses.AddControlPointUse(m_nControlPoint, 4, true);
		uses.AddControlPointUse(m_nDeltaControlPoint, 4, true);
		break;
	default:
		break;
	}
}

// The reference is resolved as a three-component vector; with another type selected the named
// value is left untouched.
void CParticleVecInput::BindNamedValues(CParticleNamedValueTable& table)
{
	if (m_nType == PVEC_TYPE_NAMED_VALUE)
		table.ResolveReference(m_NamedValue, CPulseValueFullType(PVAL_VEC3));
}

// The same counter goes by reference through X, Y and Z, so the slots one component takes are gone
// for the next and the call order decides the numbering. The vector's own random types leave the
// counter alone.
void CParticleVecInput::AssignRandomStorage(int32& counter)
{
	if (m_nType == PVEC_TYPE_FLOAT_COMPONENTS)
	{
		m_FloatComponentX.AssignRandomStorage(counter);
		m_FloatComponentY.AssignRandomStorage(counter);
		m_FloatComponentZ.AssignRandomStorage(counter);
	}
	else if (IsInterpType(m_nType))
		m_FloatInterp.AssignRandomStorage(counter);
}

// Nested inputs are marked only when the current type uses them, so changing m_nType afterwards
// can bring in a float input that was never marked.
void CParticleVecInput::MarkPrepared()
{
	m_bPrepared = true;
	if (m_nType == PVEC_TYPE_FLOAT_COMPONENTS)
	{
		m_FloatComponentX.MarkPrepared();
		m_FloatComponentY.MarkPrepared();
		m_FloatComponentZ.MarkPrepared();
	}
	else if (IsInterpType(m_nType))
		m_FloatInterp.MarkPrepared();
}

// Returns a mask of attributes; for float components it is the union, so an attribute read by Y
// alone is still in it. The initial-vector type gives 0 here because GetInitialAttributesRead
// reports it.
uint64 CParticleVecInput::GetAttributesRead() const
{
	switch (m_nType)
	{
	case PVEC_TYPE_PARTICLE_VECTOR:
	case PVEC_TYPE_RANDOM_UNIFORM_OFFSET:
		return ParticleAttributeBit(m_nVectorAttribute);
	// Velocity depends on two fixed attributes, 0 and 2, and m_nVectorAttribute plays no part.
	case PVEC_TYPE_PARTICLE_VELOCITY:
		return ParticleAttributeBit(0) | ParticleAttributeBit(2);
	case PVEC_TYPE_CP_RELATIVE_RANDOM_DIR:
		return ParticleAttributeBit(8) | ParticleAttributeBit(21);
	case PVEC_TYPE_FLOAT_COMPONENTS:
		return m_FloatComponentX.GetAttributesRead() | m_FloatComponentY.GetAttributesRead() |
			m_FloatComponentZ.GetAttributesRead();
	case PVEC_TYPE_FLOAT_INTERP_CLAMPED:
	case PVEC_TYPE_FLOAT_INTERP_OPEN:
	case PVEC_TYPE_FLOAT_INTERP_GRADIENT:
		return m_FloatInterp.GetAttributesRead();
	default:
		return 0;
	}
}

uint64 CParticleVecInput::GetInitialAttributesRead() const
{
	return m_nType == PVEC_TYPE_PARTICLE_INITIAL_VECTOR ? ParticleAttributeBit(m_nVectorAttribute) : 0;
}

// Fields outside the shared type's case are ignored: two literals of (1, 2, 3) are equal even if
// m_nControlPoint is 0 in one and 5 in the other.
bool CParticleVecInput::IsEqual(const CParticleVecInput& o) const
{
	if (m_nType != o.m_nType)
		return false;
	switch (m_nType)
	{
	case PVEC_TYPE_INVALID:
	case PVEC_TYPE_FLOAT_INTERP_GRADIENT:
		return true;
	case PVEC_TYPE_LITERAL:
		return Same(m_vLiteralValue, o.m_vLiteralValue);
	case PVEC_TYPE_LITERAL_COLOR:
		return m_LiteralColor == o.m_LiteralColor;
	case PVEC_TYPE_NAMED_VALUE:
		return m_NamedValue.GetToken() == o.m_NamedValue.GetToken() && m_bFollowNamedValue == o.m_bFollowNamedValue;
	case PVEC_TYPE_PARTICLE_VECTOR:
	case PVEC_TYPE_PARTICLE_INITIAL_VECTOR:
		return m_nVectorAttribute == o.m_nVectorAttribute && Same(m_vVectorAttributeScale, o.m_vVectorAttributeScale);
	case PVEC_TYPE_PARTICLE_VELOCITY:
		return Same(m_vVectorAttributeScale, o.m_vVectorAttributeScale);
	case PVEC_TYPE_CP_VALUE:
		return m_nControlPoint == o.m_nControlPoint && Same(m_vCPValueScale, o.m_vCPValueScale);
	case PVEC_TYPE_CP_RELATIVE_POSITION:
		return m_nControlPoint == o.m_nControlPoint && Same(m_vCPRelativePosition, o.m_vCPRelativePosition);
	case PVEC_TYPE_CP_RELATIVE_DIR:
		return m_nControlPoint == o.m_nControlPoint && Same(m_vCPRelativeDir, o.m_vCPRelativeDir);
	case PVEC_TYPE_CP_RELATIVE_RANDOM_DIR:
		return m_nControlPoint == o.m_nControlPoint && Same(m_vRandomMin, o.m_vRandomMin) &&
			Same(m_vRandomMax, o.m_vRandomMax);
	case PVEC_TYPE_FLOAT_COMPONENTS:
		return m_FloatComponentX.IsEqual(o.m_FloatComponentX) && m_FloatComponentY.IsEqual(o.m_FloatComponentY) &&
			m_FloatComponentZ.IsEqual(o.m_FloatComponentZ);
	case PVEC_TYPE_FLOAT_INTERP_CLAMPED:
	case PVEC_TYPE_FLOAT_INTERP_OPEN:
		return m_FloatInterp.IsEqual(o.m_FloatInterp) && m_flInterpInput0 == o.m_flInterpInput0 &&
			m_flInterpInput1 == o.m_flInterpInput1 && Same(m_vInterpOutput0, o.m_vInterpOutput0) &&
			Same(m_vInterpOutput1, o.m_vInterpOutput1);
	case PVEC_TYPE_RANDOM_UNIFORM:
		return Same(m_vRandomMin, o.m_vRandomMin) && Same(m_vRandomMax, o.m_vRandomMax);
	case PVEC_TYPE_RANDOM_UNIFORM_OFFSET:
		return Same(m_vRandomMin, o.m_vRandomMin) && Same(m_vRandomMax, o.m_vRandomMax) &&
			Same(m_vVectorAttributeScale, o.m_vVectorAttributeScale) && m_nVectorAttribute == o.m_nVectorAttribute;
	case PVEC_TYPE_CP_DELTA:
		return m_nControlPoint == o.m_nControlPoint && m_nDeltaControlPoint == o.m_nDeltaControlPoint;
	case PVEC_TYPE_CLOSEST_CAMERA_POSITION:
		return Same(m_vCPRelativePosition, o.m_vCPRelativePosition);
	// A type without a case is unequal even to itself, so a new type needs one before two inputs
	// of it can match.
	default:
		return false;
	}
}

// Null defaults make a table fall back on the class defaults, and the error context is passed on,
// which LoadFromKV3 does not do.
bool CParticleVecInputDefaultTestFunc(const KeyValues3& value, const KeyValues3& other)
{
	return ParticleDefaultTest<CParticleVecInput>(value, other,
		[](CParticleVecInput& input, const KeyValues3& from, CKV3TransferLoadContext* errors) {
			LoadVecInput(input, from, nullptr, errors);
		});
}
