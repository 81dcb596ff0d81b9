// Particle format step 1: operators name their function by its display name, and carry that name themselves.
#include "updatehelpers.h"
#include "updatesteps.h"

#include <datamodel/dmelement.h>

#include <plinth0/strtools_text.h>

namespace
{
// Renames particle operators through a fixed table that pairs old function names with new ones.
// The step ignores elements of other types, looks up the operator's function name and, at the
// first matching row, writes the new name to the attribute and to the element itself. A name
// without a row stays as it is. No new name equals an old one, even without regard to case, so a
// second run changes nothing.
struct OperatorRename_t
{
	// Compared with text from the file, so the spelling must stay exactly as listed, odd spellings
	// and underscores included; only letter case is free.
	const char* m_pOld;
	// Written out unchanged, so here letter case matters as well.
	const char* m_pNew;
};

// Searched from the first row to the last; the old names compare without regard to letter case.
const OperatorRename_t kOldParticleOperatorNames[] = {
	{"alpha_fade", "Alpha Fade and Decay"},
	{"alpha_fade_in_random", "Alpha Fade In Random"},
	{"alpha_fade_out_random", "Alpha Fade Out Random"},
	{"basic_movement", "Movement Basic"},
	{"color_fade", "Color Fade"},
	{"controlpoint_light", "Color Light From Control Point"},
	{"Dampen Movement Relative to Control Point", "Movement Dampen Relative to Control Point"},
	{"Distance Between Control Points Scale", "Remap Distance Between Two Control Points to Scalar"},
	{"Distance to Control Points Scale", "Remap Distance to Control Point to Scalar"},
	{"lifespan_decay", "Lifespan Decay"},
	{"lock to bone", "Movement Lock to Bone"},
	{"postion_lock_to_controlpoint", "Movement Lock to Control Point"},
	{"maintain position along path", "Movement Maintain Position Along Path"},
	{"Match Particle Velocities", "Movement Match Particle Velocities"},
	{"Max Velocity", "Movement Max Velocity"},
	{"noise", "Noise Scalar"},
	{"vector noise", "Noise Vector"},
	{"oscillate_scalar", "Oscillate Scalar"},
	{"oscillate_vector", "Oscillate Vector"},
	{"Orient Rotation to 2D Direction", "Rotation Orient to 2D Direction"},
	{"radius_scale", "Radius Scale"},
	{"Random Cull", "Cull Random"},
	{"remap_scalar", "Remap Scalar"},
	{"rotation_movement", "Rotation Basic"},
	{"rotation_spin", "Rotation Spin Roll"},
	{"rotation_spin yaw", "Rotation Spin Yaw"},
	{"alpha_random", "Alpha Random"},
	{"color_random", "Color Random"},
	{"create from parent particles", "Position From Parent Particles"},
	{"Create In Hierarchy", "Position In CP Hierarchy"},
	{"random position along path", "Position Along Path Random"},
	{"random position on model", "Position on Model Random"},
	{"sequential position along path", "Position Along Path Sequential"},
	{"position_offset_random", "Position Modify Offset Random"},
	{"position_warp_random", "Position Modify Warp Random"},
	{"position_within_box", "Position Within Box Random"},
	{"position_within_sphere", "Position Within Sphere Random"},
	{"Inherit Velocity", "Velocity Inherit from Control Point"},
	{"Initial Repulsion Velocity", "Velocity Repulse from World"},
	{"Initial Velocity Noise", "Velocity Noise"},
	{"Initial Scalar Noise", "Remap Noise to Scalar"},
	{"Lifespan from distance to world", "Lifetime from Time to Impact"},
	{"Pre-Age Noise", "Lifetime Pre-Age Noise"},
	{"lifetime_random", "Lifetime Random"},
	{"radius_random", "Radius Random"},
	{"random yaw", "Rotation Yaw Random"},
	{"Randomly Flip Yaw", "Rotation Yaw Flip Random"},
	{"rotation_random", "Rotation Random"},
	{"rotation_speed_random", "Rotation Speed Random"},
	{"sequence_random", "Sequence Random"},
	{"second_sequence_random", "Sequence Two Random"},
	{"trail_length_random", "Trail Length Random"},
	{"velocity_random", "Velocity Random"},
};
// Stops the build when a row is added or lost by accident; a deliberate change to the table must
// change this number too.
static_assert(sizeof(kOldParticleOperatorNames) / sizeof(kOldParticleOperatorNames[0]) == 53);

const CDmInternedName s_DmeParticleOperator("DmeParticleOperator");
} // namespace

// Returns true in every case: an operator with an unknown or empty function name is not an error,
// it is just left alone.
bool UpdatePcfV1_OperatorNames(CDmElement* pElement)
{
	if (!IsElementType(pElement, s_DmeParticleOperator))
		return true;
	// Read as text like every other typed read: a function name of another type is reported and matches no row.
	const char* function = ReadString(pElement, "functionName");
	if (!function || !*function)
		return true;
	// Whole names are compared, not prefixes: "rotation_spin yaw" passes the "rotation_spin" row
	// and matches its own. No old name occurs twice, so the order of rows does not affect the
	// result.
	for (const OperatorRename_t& row : kOldParticleOperatorNames)
		if (Z_stricmp_fast(function, row.m_pOld) == 0)
		{
			// The text behind function may belong to the value replaced here, so it must not be
			// read after this call; the break below ends the loop before another comparison.
			pElement->SetStringValue("functionName", row.m_pNew);
			pElement->SetName(row.m_pNew);
			break;
		}
	return true;
}
