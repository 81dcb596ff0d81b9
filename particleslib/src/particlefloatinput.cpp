/*
 * Implements the float input record: loading and saving it, reporting what it depends on, and
 * comparing two of them. One member table drives both directions of the KeyValues3 transfer, and
 * the class defaults are simply a default object saved through that table. After loading, the
 * remaining methods branch on the input type and look only at the members that type uses. Named
 * value binding and random storage assignment change the object and depend on the loaded type and
 * mode, so they belong after the load. Static initialisation here also registers the default tests
 * of the input classes.
 */
#include <particleslib/particlefloatinput.h>
#include <particleslib/particletransforminput.h>

#include "particleclassdefaults.h"
#include "particlekv3.h"
#include "particlemembers.h"

#include <pulse_runtime_lib/pulsevaluetype.h>

// The table is built on the first call and shared afterwards. Its offsets count from the start of
// a CParticleFloatInput, so the object pointer given to LoadMembers or SaveMembers must have that
// type before it becomes a void pointer.
const ParticleMemberTable_t& FloatInputMembers()
{
	static const ParticleMemberTable_t s_Table = [] {
		// PARTICLE_MEMBER subtracts addresses inside this object to get the offsets, so it has to
		// be a constructed instance.
		static const CParticleFloatInput p;
		// The kind decides which type is read or written at the offset, so it must agree with the
		// member's real type; the compiler does not check this. PMK_ENUM rows also need their enum
		// info, because load and save dereference it. m_nRandomStorageOffset has no row: it is
		// worked out at run time and is neither loaded nor saved.
		static const ParticleMemberDesc_t s_Members[] = {
			PARTICLE_MEMBER(p, m_nType, PMK_ENUM, &ParticleFloatTypeEnum()),
			PARTICLE_MEMBER(p, m_nMapType, PMK_ENUM, &ParticleFloatMapTypeEnum()),
			PARTICLE_MEMBER(p, m_flLiteralValue, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_NamedValue, PMK_NAMED_VALUE, nullptr),
			PARTICLE_MEMBER(p, m_nControlPoint, PMK_INT, nullptr),
			PARTICLE_MEMBER(p, m_nScalarAttribute, PMK_ATTRIBUTE, nullptr),
			PARTICLE_MEMBER(p, m_nVectorAttribute, PMK_ATTRIBUTE, nullptr),
			PARTICLE_MEMBER(p, m_nVectorComponent, PMK_INT, nullptr),
			PARTICLE_MEMBER(p, m_bReverseOrder, PMK_BOOL, nullptr),
			PARTICLE_MEMBER(p, m_flRandomMin, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_flRandomMax, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_bHasRandomSignFlip, PMK_BOOL, nullptr),
			PARTICLE_MEMBER(p, m_nRandomSeed, PMK_INT, nullptr),
			PARTICLE_MEMBER(p, m_nRandomMode, PMK_ENUM, &ParticleFloatRandomModeEnum()),
			PARTICLE_MEMBER(p, m_strSnapshotSubset, PMK_STRING, nullptr),
			PARTICLE_MEMBER(p, m_flLOD0, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_flLOD1, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_flLOD2, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_flLOD3, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_nNoiseInputVectorAttribute, PMK_ATTRIBUTE, nullptr),
			PARTICLE_MEMBER(p, m_flNoiseOutputMin, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_flNoiseOutputMax, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_flNoiseScale, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_vecNoiseOffsetRate, PMK_VECTOR, nullptr),
			PARTICLE_MEMBER(p, m_flNoiseOffset, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_nNoiseOctaves, PMK_INT, nullptr),
			PARTICLE_MEMBER(p, m_nNoiseTurbulence, PMK_ENUM, &PFNoiseTurbulenceEnum()),
			PARTICLE_MEMBER(p, m_nNoiseType, PMK_ENUM, &PFNoiseTypeEnum()),
			PARTICLE_MEMBER(p, m_nNoiseModifier, PMK_ENUM, &PFNoiseModifierEnum()),
			PARTICLE_MEMBER(p, m_flNoiseTurbulenceScale, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_flNoiseTurbulenceMix, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_flNoiseImgPreviewScale, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_bNoiseImgPreviewLive, PMK_BOOL, nullptr),
			PARTICLE_MEMBER(p, m_flNoCameraFallback, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_bUseBoundsCenter, PMK_BOOL, nullptr),
			PARTICLE_MEMBER(p, m_nInputMode, PMK_ENUM, &ParticleFloatInputModeEnum()),
			PARTICLE_MEMBER(p, m_flMultFactor, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_flInput0, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_flInput1, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_flOutput0, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_flOutput1, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_flNotchedRangeMin, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_flNotchedRangeMax, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_flNotchedOutputOutside, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_flNotchedOutputInside, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_nRoundType, PMK_ENUM, &ParticleFloatRoundTypeEnum()),
			PARTICLE_MEMBER(p, m_nBiasType, PMK_ENUM, &ParticleFloatBiasTypeEnum()),
			PARTICLE_MEMBER(p, m_flBiasParameter, PMK_FLOAT, nullptr),
			PARTICLE_MEMBER(p, m_Curve, PMK_CURVE, nullptr),
		};
		// The rows are static, so the pointer kept here stays valid after the lambda returns.
		return ParticleMemberTable_t{s_Members, int32(std::size(s_Members))};
	}();
	return s_Table;
}

namespace
{
// Any program that uses the inputs registers their default tests before main.
const bool s_bDefaultTestsRegistered = (RegisterParticleInputDefaultTests(), true);

// Being exact, 0.0 equals -0.0, while 0.1f and the next float up differ.
bool Same(float32 a, float32 b)
{
	return a == b; // exact; NaN is never equal
}
} // namespace

CParticleFloatInput::CParticleFloatInput(float32 literal) : m_flLiteralValue(literal) {}

namespace
{
void LoadFloatInputFrom(CParticleFloatInput& input, const KeyValues3& value, const KeyValues3& defaults,
	CKV3TransferLoadContext* errors)
{
	// Short forms never fail: anything but a table is a literal.
	if (value.GetType() != KV3_TYPE_TABLE)
	{
		// Only these three members are written; the others keep what the object held before. The
		// number 3 gives the literal 3.0, true gives 1.0, and null or an array gives 0.0.
		input.m_nType = PF_TYPE_LITERAL;
		input.m_nMapType = PF_MAP_TYPE_DIRECT;
		input.m_flLiteralValue = ParticleKV3::ReadFloat(value);
		return;
	}
	// A partial table is enough: with only m_flLiteralValue present, the type and map type come
	// from defaults, not from the object's current contents.
	ParticleKV3::LoadMembers(FloatInputMembers(), &input, &value, &defaults, errors);
}
} // namespace

// This entry uses the defaults of CParticleFloatInput even when the object is of a derived class.
// Nested inputs and the default test load through it.
void ParticleKV3::LoadFloatInput(CParticleFloatInput& input, const KeyValues3& value,
	CKV3TransferLoadContext* errors)
{
	LoadFloatInputFrom(input, value, CParticleFloatInput::GetClassDefaults(), errors);
}

void CParticleFloatInput::LoadFromKV3(const KeyValues3& value, const KeyValues3* defaults)
{
	// Passing no error context makes the load silent: values that convert badly still get a
	// result, but nothing is reported.
	LoadFloatInputFrom(*this, value, defaults ? *defaults : CParticleFloatInput::GetClassDefaults(), nullptr);
}

void CParticleFloatInput::SaveToKV3(KeyValues3* table) const
{
	// SaveMembers empties the table first, so whatever it held is lost. All rows are written,
	// including members the current type does not use.
	ParticleKV3::SaveMembers(FloatInputMembers(), this, table);
}

const KeyValues3& CParticleFloatInput::GetClassDefaults()
{
	return ParticleClassDefaults<CParticleFloatInput>();
}
// Each class instantiates the template separately and so has its own table, built from its own
// default object.
const KeyValues3& CPerParticleFloatInput::GetClassDefaults()
{
	return ParticleClassDefaults<CPerParticleFloatInput>();
}
const KeyValues3& CParticleCollectionFloatInput::GetClassDefaults()
{
	return ParticleClassDefaults<CParticleCollectionFloatInput>();
}
const KeyValues3& CParticleCollectionRendererFloatInput::GetClassDefaults()
{
	return ParticleClassDefaults<CParticleCollectionRendererFloatInput>();
}
const KeyValues3& CParticleRemapFloatInput::GetClassDefaults()
{
	return ParticleClassDefaults<CParticleRemapFloatInput>();
}

// Adds a use only for types that read m_nControlPoint; for the others the member may hold a
// leftover number that must not count as a dependency.
void CParticleFloatInput::ReportControlPointUsage(CParticleControlPointUseList& uses) const
{
	switch (m_nType)
	{
	case PF_TYPE_CONTROL_POINT_COMPONENT:
	case PF_TYPE_CONTROL_POINT_CHANGE_AGE:
	case PF_TYPE_CONTROL_POINT_SPEED:
	case PF_TYPE_SNAPSHOT_COUNT:
	case PF_TYPE_RENDERER_CAMERA_DISTANCE:
	case PF_TYPE_RENDERER_CAMERA_DOT_PRODUCT:
		uses.AddControlPointUse(m_nControlPoint, 2, true);
		break;
	case PF_TYPE_PARTICLE_NOISE:
		// Per-particle noise takes its position from a particle attribute, which GetAttributesRead
		// reports, so no control point is added for it.
		if (!IsPerParticle())
			uses.AddControlPointUse(m_nControlPoint, 2, true);
		break;
	default:
		break;
	}
}

// Other types may still carry a name in m_NamedValue; it is left unresolved because they do not
// use it.
void CParticleFloatInput::BindNamedValues(CParticleNamedValueTable& table)
{
	if (m_nType == PF_TYPE_NAMED_VALUE)
		table.ResolveReference(m_NamedValue, CPulseValueFullType(PVAL_FLOAT));
}

// Hands out consecutive 4-byte slots from a counter shared by the caller's inputs. With counter at
// 8, a constant-mode random input gets offset 8 and leaves 12 for the next one; any other input
// leaves the counter alone.
void CParticleFloatInput::AssignRandomStorage(int32& counter)
{
	if ((m_nType == PF_TYPE_RANDOM_UNIFORM || m_nType == PF_TYPE_RANDOM_BIASED) &&
		m_nRandomMode == PF_RANDOM_MODE_CONSTANT)
	{
		m_nRandomStorageOffset = counter;
		counter += 4;
	}
	else
		m_nRandomStorageOffset = -2;
}

// Returns a mask with one bit per attribute. Normalized age, for example, gives bits 8 and 1, or
// 258. Attribute numbers wrap at 64 and negative ones add no bit, as ParticleAttributeBit defines.
// Initial values are left out here and reported by GetInitialAttributesRead.
uint64 CParticleFloatInput::GetAttributesRead() const
{
	switch (m_nType)
	{
	case PF_TYPE_RANDOM_UNIFORM:
	case PF_TYPE_RANDOM_BIASED:
		return ParticleAttributeBit(11);
	case PF_TYPE_PARTICLE_NOISE:
		return ParticleAttributeBit(m_nNoiseInputVectorAttribute);
	case PF_TYPE_PARTICLE_AGE:
		return ParticleAttributeBit(8);
	case PF_TYPE_PARTICLE_AGE_NORMALIZED:
		return ParticleAttributeBit(8) | ParticleAttributeBit(1);
	case PF_TYPE_PARTICLE_FLOAT:
		return ParticleAttributeBit(m_nScalarAttribute);
	case PF_TYPE_PARTICLE_VECTOR_COMPONENT:
		return ParticleAttributeBit(m_nVectorAttribute);
	case PF_TYPE_PARTICLE_SPEED:
		return ParticleAttributeBit(0) | ParticleAttributeBit(2);
	case PF_TYPE_PARTICLE_ROPE_SEGMENT:
	case PF_TYPE_PARTICLE_ROPE_SEGMENT_NORMALIZED:
		return ParticleAttributeBit(48);
	case PF_TYPE_PARTICLE_SCREENSPACE_CAMERA_DISTANCE:
	case PF_TYPE_PARTICLE_SCREENSPACE_CAMERA_DOT_PRODUCT:
		return ParticleAttributeBit(0);
	default:
		return 0;
	}
}

uint64 CParticleFloatInput::GetInitialAttributesRead() const
{
	if (m_nType == PF_TYPE_PARTICLE_INITIAL_FLOAT)
		return ParticleAttributeBit(m_nScalarAttribute);
	if (m_nType == PF_TYPE_PARTICLE_INITIAL_VECTOR_COMPONENT)
		return ParticleAttributeBit(m_nVectorAttribute);
	return 0;
}

// Compares only the members that the map type and input type use, so leftovers in unused members
// do not matter. Two literals of 1.0 with PF_MAP_TYPE_ROUND are equal if their round types match,
// whatever their multiply factors are.
bool CParticleFloatInput::IsEqual(const CParticleFloatInput& o) const
{
	if (m_nType != o.m_nType || m_nMapType != o.m_nMapType)
		return false;
	switch (m_nMapType)
	{
	case PF_MAP_TYPE_MULT:
		if (!Same(m_flMultFactor, o.m_flMultFactor))
			return false;
		break;
	case PF_MAP_TYPE_REMAP:
	case PF_MAP_TYPE_REMAP_BIASED:
		if (!Same(m_flInput0, o.m_flInput0) || !Same(m_flInput1, o.m_flInput1) || !Same(m_flOutput0, o.m_flOutput0) ||
			!Same(m_flOutput1, o.m_flOutput1))
			return false;
		// The bias members count only for the biased remap; a plain remap ignores them.
		if (m_nMapType == PF_MAP_TYPE_REMAP_BIASED &&
			(m_nBiasType != o.m_nBiasType || !Same(m_flBiasParameter, o.m_flBiasParameter)))
			return false;
		break;
	case PF_MAP_TYPE_CURVE:
		// Curves are not compared, so two curve-mapped inputs can match only through the value
		// comparison that ParticleDefaultTest makes first.
		return false;
	case PF_MAP_TYPE_NOTCHED:
		if (!Same(m_flNotchedRangeMin, o.m_flNotchedRangeMin) || !Same(m_flNotchedRangeMax, o.m_flNotchedRangeMax) ||
			!Same(m_flNotchedOutputOutside, o.m_flNotchedOutputOutside) ||
			!Same(m_flNotchedOutputInside, o.m_flNotchedOutputInside))
			return false;
		break;
	case PF_MAP_TYPE_ROUND:
		if (m_nRoundType != o.m_nRoundType)
			return false;
		break;
	default:
		break;
	}
	switch (m_nType)
	{
	case PF_TYPE_LITERAL:
		return Same(m_flLiteralValue, o.m_flLiteralValue);
	case PF_TYPE_PARTICLE_FLOAT:
	case PF_TYPE_PARTICLE_INITIAL_FLOAT:
		return m_nScalarAttribute == o.m_nScalarAttribute;
	default:
		// The remaining types are reported as different even when all their members agree; for
		// them too, only equal KeyValues3 values count as a match.
		return false;
	}
}

bool CParticleFloatInputDefaultTestFunc(const KeyValues3& value, const KeyValues3& other)
{
	return ParticleDefaultTest<CParticleFloatInput>(value, other,
		[](CParticleFloatInput& input, const KeyValues3& from, CKV3TransferLoadContext* errors) {
			ParticleKV3::LoadFloatInput(input, from, errors);
		});
}
