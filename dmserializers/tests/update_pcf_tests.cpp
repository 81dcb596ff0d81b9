// Particle format 1 to 2: operators take the display names of their functions.
#include "updatetestfixture.h"

#include <string>

namespace
{
// Builds one particle file holding an operator for each row of a rename table, plus a few that
// should or should not match, and compares the whole dump after the update. The input and the
// expected text grow side by side, one entry at a time, so their order and numbering stay in step.
// A matching operator takes the new name both as its function name and as its own name. A second
// test covers a function name that is not text, which is reported and left alone.
struct Rename_t
{
	// Matched as a whole and without regard to letter case; spaces and underscores are not
	// interchangeable.
	const char* m_pOld;
	const char* m_pNew;
};
// The spellings are data that the update has to match, odd ones included, so a key tidied up here
// would no longer test the name that the update looks for.
const Rename_t kRows[] = {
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

// Writes one operator as text. The arguments are inserted unescaped, so they must not contain
// quotes or backslashes. The type can be changed to test an element that the update should leave
// alone.
std::string Operator(const char* name, const char* function, const char* type = "DmeParticleOperator")
{
	return std::string("\"") + type + "\" { \"name\" \"string\" \"" + name + "\" \"functionName\" \"string\" \"" +
		   function + "\" }";
}
} // namespace

TEST_F(DmxUpdateTest, ParticleOperatorsTakeTheirDisplayNames)
{
	// The table feeds both the input and the expectation, so a row lost from it would go unnoticed
	// without this count.
	static_assert(sizeof(kRows) / sizeof(kRows[0]) == 53);
	// Every row, plus: another letter case, a new name, a near miss, another element type.
	std::string text = "<!-- dmx encoding keyvalues2 4 format pcf 1 -->\n\"DmElement\" { \"operators\" \"element_array\" [\n";
	std::string expected = "#0 DmElement \"\"\noperators element_array\n";
	int index = 0;
	// Adds one operator to the input and its lines to the expected dump. The root is #0, so the
	// entry at index 0 is element #1, and the comma goes in front of each entry but the first.
	auto add = [&](const std::string& op, const std::string& line) {
		text += (index ? ",\n" : "") + op;
		expected += "[" + std::to_string(index) + "] #" + std::to_string(index + 1) + " " + line;
		++index;
	};
	// Each operator starts out named "old", which shows that its own name is replaced along with
	// the function name.
	for (const Rename_t& row : kRows)
		add(Operator("old", row.m_pOld), std::string("DmeParticleOperator \"") + row.m_pNew +
												 "\"\nfunctionName string " + row.m_pNew + "\n");
	add(Operator("old", "ALPHA_FADE"), "DmeParticleOperator \"Alpha Fade and Decay\"\nfunctionName string Alpha Fade and Decay\n");
	// This is a new name and not an old one, so nothing matches. The element's name stays "keep"
	// even though it differs from the function name, which shows that names are not aligned
	// outside a rename.
	add(Operator("keep", "Movement Basic"), "DmeParticleOperator \"keep\"\nfunctionName string Movement Basic\n");
	// The table has this name with spaces, so the underscores are enough to prevent a match.
	add(Operator("keep", "lock_to_bone"), "DmeParticleOperator \"keep\"\nfunctionName string lock_to_bone\n");
	// The function name is in the table, but the element is of another type, so the type is what
	// holds the rename back.
	add(Operator("keep", "alpha_fade", "DmeParticleRenderer"), "DmeParticleRenderer \"keep\"\nfunctionName string alpha_fade\n");
	// Written out by hand because Operator stores the function name as a string, and this entry
	// needs an int.
	add("\"DmeParticleOperator\" { \"name\" \"string\" \"keep\" \"functionName\" \"int\" \"1\" }",
		"DmeParticleOperator \"keep\"\nfunctionName int 1\n");
	text += "\n] }\n";
	EXPECT_EQ(Updated(text), expected);
}

TEST_F(DmxUpdateTest, AParticleFunctionNameOfAnotherTypeIsReportedAndKept)
{
	// The operator is the root itself here, not an entry in a list, so the message also shows that
	// the root is examined.
	CLogCapture capture;
	EXPECT_EQ(Updated(R"(<!-- dmx encoding keyvalues2 4 format pcf 1 -->
		"DmeParticleOperator" { "name" "string" "keep" "functionName" "int" "1" })"),
		Trimmed(R"(#0 DmeParticleOperator "keep"
		functionName int 1)"));
	EXPECT_TRUE(capture.Has(
		" * Requested DmAttribute of value of type \"string\" From DmAttribute \"functionName\" which is type \"int\"\n"))
		<< capture.m_Text;
}
