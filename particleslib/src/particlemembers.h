// Member tables of the particle records: one row per KeyValues3 member, in declaration order, driving load and
// save alike.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3types.h>
#include <particleslib/particleenums.h>

class CKV3TransferLoadContext;
class CParticleFloatInput;

enum ParticleMemberKind_t : int32
{
	PMK_ENUM,
	PMK_INT,
	PMK_ATTRIBUTE, // an int32 particle attribute number
	PMK_FLOAT,
	PMK_BOOL,
	PMK_VECTOR,
	PMK_COLOR,
	PMK_STRING,
	PMK_NAMED_VALUE,
	PMK_CURVE,
	PMK_GRADIENT,
	PMK_FLOAT_INPUT,
};

struct ParticleMemberDesc_t
{
	const char* m_pszName;
	ParticleMemberKind_t m_nKind;
	int32 m_nOffset;
	const ParticleEnumInfo_t* m_pEnum;
	uint32 m_nToken; // of the member name, computed once

	KV3MemberName_t Name() const { return KV3MemberName_t(m_nToken, -1, m_pszName); }
};

struct ParticleMemberTable_t
{
	const ParticleMemberDesc_t* m_pMembers;
	int32 m_nCount;
};

// The member tables of the input classes.
const ParticleMemberTable_t& FloatInputMembers();
const ParticleMemberTable_t& VecInputMembers();
const ParticleMemberTable_t& TransformInputMembers();
const ParticleMemberTable_t& ModelInputMembers();

namespace ParticleKV3
{
// Every member from the table's member of its name, else the defaults' member, else null. With errors, the
// numbers that do not convert cleanly are reported there under the member's name (the values stay the same).
void LoadMembers(const ParticleMemberTable_t& members, void* object, const KeyValues3* table,
	const KeyValues3* defaults, CKV3TransferLoadContext* errors = nullptr);
// A float input's load (short forms included, the class defaults of the float input) reporting to errors.
void LoadFloatInput(CParticleFloatInput& input, const KeyValues3& value, CKV3TransferLoadContext* errors);
// The members in order into table, made an empty table first.
void SaveMembers(const ParticleMemberTable_t& members, const void* object, KeyValues3* table);
} // namespace ParticleKV3

// One row, its offset measured on a live probe object (the classes are not standard-layout).
#define PARTICLE_MEMBER(probe, member, kind, enumInfo)                                                                \
	ParticleMemberDesc_t                                                                                             \
	{                                                                                                                \
		#member, kind,                                                                                               \
			int32(reinterpret_cast<const char*>(&(probe).member) - reinterpret_cast<const char*>(&(probe))),          \
			enumInfo, KV3MemberToken(#member)                                                                        \
	}
