// Movie-object steps 1 and 2: time attributes and selection groups.
#include "updatetestfixture.h"

#include "../src/updatesteps.h"

// Runs the first two movie-object update steps on small element texts and compares a dump of the
// resulting graph with the expected one. Each case gives Stepped a step function and an input, and
// the result must equal the expected text after Trimmed. A dump numbers an element at its first
// visit and shows later references by number alone, so attribute order, list order and sharing are
// checked along with the values. Step one is tested on renamed, removed and retyped attributes,
// step two on a control list that changes while the step runs.
TEST_F(DmxUpdateTest, StepOneMakesTimeAttributes)
{
	// A tick is a tenth of a millisecond: int 500 counts as ticks and gives 0.0500, while float
	// 1.5 counts as seconds and gives 1.5000. Float 0.00005 is half a tick and has to round up to
	// one, shown as 0.0001. Renames must come first because the conversion works on the new names:
	// startTime turns into start, then into a time. If start exists already the rename is skipped,
	// so startTime stays a float. Only listed names are converted, hence keep stays an int.
	const StepCase_t cases[] = {
		{"time frame: renames before conversions, seconds become ticks",
			R"("DmeTimeFrame" { "startTime" "float" "1.5" "durationTime" "float" "2" })",
			R"(#0 DmeTimeFrame ""
			start time 1.5000
			duration time 2.0000)"},
		{"a time frame holding both the old and the new name keeps both; the existing one is converted",
			R"("DmeTimeFrame" { "startTime" "float" "1" "start" "float" "0.25" "offsetTime" "int" "500" })",
			R"(#0 DmeTimeFrame ""
			startTime float 1
			start time 0.2500
			offset time 0.0500)"},
		{"film clip: only the lights go, the fades become times",
			R"("DmeFilmClip" { "lights" "element_array" [ ] "fadeIn" "float" "0.5" "keep" "int" "3" "fadeOut" "time" "2" })",
			R"(#0 DmeFilmClip ""
			fadeIn time 0.5000
			keep int 3
			fadeOut time 2.0000)"},
		{"projected light",
			R"("DmeProjectedLight" { "textureFrame" "int" "4" "animationTime" "float" "0.00005" })",
			R"(#0 DmeProjectedLight ""
			animationTime time 0.0001)"},
		{"curve info and camera, inside a graph",
			R"("DmElement" { "c" "DmeCamera" { "shutterSpeed" "float" "0.02" }
			  "k" "DmeQuaternionCurveInfo" { "rightEdgeTime" "int" "30000" } })",
			R"(#0 DmElement ""
			c element #1 DmeCamera ""
			shutterSpeed time 0.0200
			k element #2 DmeQuaternionCurveInfo ""
			rightEdgeTime time 3.0000)"},
		{"a type outside the table passes unchanged",
			R"("DmeChannel" { "startTime" "float" "1.5" "time" "float" "2" })",
			R"(#0 DmeChannel ""
			startTime float 1.5
			time float 2)"},
	};
	// EXPECT_EQ lets the loop go on after a mismatch, so one broken case does not hide the ones
	// behind it; the streamed name tells which case it was.
	for (const StepCase_t& c : cases)
		EXPECT_EQ(Stepped(UpdateV1_TimeAttributes, c.m_pInput), Trimmed(c.m_pExpected)) << c.m_pName;
}

// Step two replaces the string list selectedControls of a group by an element list named controls.
// The entries in it are new elements with a name and isGroup, not the animation controls
// themselves, which is why "jaw - pos" appears twice with different numbers.
TEST_F(DmxUpdateTest, StepTwoBuildsSelectionGroupsAndSplitsTransforms)
{
	// Splitting jaw takes it out of [jaw, brow] and appends its two sides, giving [brow, jaw -
	// pos, jaw - rot]. The position channel moves to the position side, and its fromElement must
	// point there. Values the old control lacks get defaults: 0 0 0 for the position, 0 0 0 1 (no
	// rotation) for the orientation. The expected text shows no nesting, so read isGroup by order:
	// the last one belongs to the group itself, because its controls are dumped before it.
	const StepCase_t cases[] = {
		{"a transform control splits; a plain one stays an entry",
			R"("DmeAnimationSet" {
				"controls" "element_array" [
					"DmElement" { "name" "string" "jaw" "transform" "bool" "1" "valuePosition" "vector3" "1 2 3"
						"position" "DmeChannel" { "name" "string" "pc" } },
					"DmElement" { "name" "string" "brow" } ]
				"selectionGroups" "element_array" [
					"DmElement" { "name" "string" "face" "selectedControls" "string_array" [ "jaw", "brow" ] } ] })",
			R"(#0 DmeAnimationSet ""
			controls element_array
			[0] #1 DmElement "brow"
			[1] #2 DmElement "jaw - pos"
			transform bool 1
			isPosition bool 1
			isOrientation bool 0
			baseName string jaw
			valuePosition vector3 1 2 3
			position element #3 DmeChannel "pc"
			fromElement element #2
			[2] #4 DmElement "jaw - rot"
			transform bool 1
			isPosition bool 0
			isOrientation bool 1
			baseName string jaw
			valueOrientation quaternion 0 0 0 1
			selectionGroups element_array
			[0] #5 DmElement "face"
			controls element_array
			[0] #6 DmElement "jaw"
			isGroup bool 1
			controls element_array
			[0] #7 DmElement "jaw - pos"
			isGroup bool 0
			[1] #8 DmElement "jaw - rot"
			isGroup bool 0
			[1] #9 DmElement "brow"
			isGroup bool 0
			isGroup bool 1)"},
		{"names compare without letter case; the sides take the entry's name",
			R"("DmeAnimationSet" {
				"controls" "element_array" [ "DmElement" { "name" "string" "jaw" "transform" "bool" "1" } ]
				"selectionGroups" "element_array" [
					"DmElement" { "name" "string" "g" "selectedControls" "string_array" [ "JAW" ] } ] })",
			R"(#0 DmeAnimationSet ""
			controls element_array
			[0] #1 DmElement "JAW - pos"
			transform bool 1
			isPosition bool 1
			isOrientation bool 0
			baseName string JAW
			valuePosition vector3 0 0 0
			[1] #2 DmElement "JAW - rot"
			transform bool 1
			isPosition bool 0
			isOrientation bool 1
			baseName string JAW
			valueOrientation quaternion 0 0 0 1
			selectionGroups element_array
			[0] #3 DmElement "g"
			controls element_array
			[0] #4 DmElement "JAW"
			isGroup bool 1
			controls element_array
			[0] #5 DmElement "JAW - pos"
			isGroup bool 0
			[1] #6 DmElement "JAW - rot"
			isGroup bool 0
			isGroup bool 1)"},
		{"an animation set without controls is left alone, groups included",
			R"("DmeAnimationSet" { "selectionGroups" "element_array" [
				"DmElement" { "name" "string" "g" "selectedControls" "string_array" [ "a" ] } ] })",
			R"(#0 DmeAnimationSet ""
			selectionGroups element_array
			[0] #1 DmElement "g"
			selectedControls string_array [a])"},
	};
	// The set without controls must come out with selectedControls intact and no isGroup, since
	// there is no list in which to look the names up.
	for (const StepCase_t& c : cases)
		EXPECT_EQ(Stepped(UpdateV2_SelectionGroups, c.m_pInput), Trimmed(c.m_pExpected)) << c.m_pName;
}

// Each selection entry finds its control in the animation set's list as the earlier splits of the step left it.
TEST_F(DmxUpdateTest, StepTwoFindsControlsInTheListAsTheStepChangesIt)
{
	// In the first case [jaw, Jaw, brow] becomes [Jaw, brow, jaw - pos, jaw - rot] after entry
	// "jaw", so entry "JAW" now meets the second control and its sides carry 2 0 0 rather than 1 0
	// 0. A lookup table built before the loop would break this. In the second case the sides keep
	// the transform flag, so "jaw - POS" matches a side made for g1 and is split again into "jaw -
	// POS - pos" and "jaw - POS - rot". In the third the plain jaw matches first and nothing is
	// split.
	const StepCase_t cases[] = {
		{"two controls of one name: each entry takes the first still in the list",
			R"("DmeAnimationSet" {
				"controls" "element_array" [
					"DmElement" { "name" "string" "jaw" "transform" "bool" "1" "valuePosition" "vector3" "1 0 0" },
					"DmElement" { "name" "string" "Jaw" "transform" "bool" "1" "valuePosition" "vector3" "2 0 0" },
					"DmElement" { "name" "string" "brow" } ]
				"selectionGroups" "element_array" [
					"DmElement" { "name" "string" "g" "selectedControls" "string_array" [ "jaw", "JAW" ] } ] })",
			R"(#0 DmeAnimationSet ""
			controls element_array
			[0] #1 DmElement "brow"
			[1] #2 DmElement "jaw - pos"
			transform bool 1
			isPosition bool 1
			isOrientation bool 0
			baseName string jaw
			valuePosition vector3 1 0 0
			[2] #3 DmElement "jaw - rot"
			transform bool 1
			isPosition bool 0
			isOrientation bool 1
			baseName string jaw
			valueOrientation quaternion 0 0 0 1
			[3] #4 DmElement "JAW - pos"
			transform bool 1
			isPosition bool 1
			isOrientation bool 0
			baseName string JAW
			valuePosition vector3 2 0 0
			[4] #5 DmElement "JAW - rot"
			transform bool 1
			isPosition bool 0
			isOrientation bool 1
			baseName string JAW
			valueOrientation quaternion 0 0 0 1
			selectionGroups element_array
			[0] #6 DmElement "g"
			controls element_array
			[0] #7 DmElement "jaw"
			isGroup bool 1
			controls element_array
			[0] #8 DmElement "jaw - pos"
			isGroup bool 0
			[1] #9 DmElement "jaw - rot"
			isGroup bool 0
			[1] #10 DmElement "JAW"
			isGroup bool 1
			controls element_array
			[0] #11 DmElement "JAW - pos"
			isGroup bool 0
			[1] #12 DmElement "JAW - rot"
			isGroup bool 0
			isGroup bool 1)"},
		{"a side control made for one group is found by an entry of a later group",
			R"("DmeAnimationSet" {
				"controls" "element_array" [ "DmElement" { "name" "string" "jaw" "transform" "bool" "1" } ]
				"selectionGroups" "element_array" [
					"DmElement" { "name" "string" "g1" "selectedControls" "string_array" [ "jaw" ] },
					"DmElement" { "name" "string" "g2" "selectedControls" "string_array" [ "jaw - POS" ] } ] })",
			R"(#0 DmeAnimationSet ""
			controls element_array
			[0] #1 DmElement "jaw - rot"
			transform bool 1
			isPosition bool 0
			isOrientation bool 1
			baseName string jaw
			valueOrientation quaternion 0 0 0 1
			[1] #2 DmElement "jaw - POS - pos"
			transform bool 1
			isPosition bool 1
			isOrientation bool 0
			baseName string jaw - POS
			valuePosition vector3 0 0 0
			[2] #3 DmElement "jaw - POS - rot"
			transform bool 1
			isPosition bool 0
			isOrientation bool 1
			baseName string jaw - POS
			valueOrientation quaternion 0 0 0 1
			selectionGroups element_array
			[0] #4 DmElement "g1"
			controls element_array
			[0] #5 DmElement "jaw"
			isGroup bool 1
			controls element_array
			[0] #6 DmElement "jaw - pos"
			isGroup bool 0
			[1] #7 DmElement "jaw - rot"
			isGroup bool 0
			isGroup bool 1
			[1] #8 DmElement "g2"
			controls element_array
			[0] #9 DmElement "jaw - POS"
			isGroup bool 1
			controls element_array
			[0] #10 DmElement "jaw - POS - pos"
			isGroup bool 0
			[1] #11 DmElement "jaw - POS - rot"
			isGroup bool 0
			isGroup bool 1)"},
		{"the first control of the name decides, though a later one of the name is a transform",
			R"("DmeAnimationSet" {
				"controls" "element_array" [
					"DmElement" { "name" "string" "jaw" },
					"DmElement" { "name" "string" "JAW" "transform" "bool" "1" } ]
				"selectionGroups" "element_array" [
					"DmElement" { "name" "string" "g" "selectedControls" "string_array" [ "jaw" ] } ] })",
			R"(#0 DmeAnimationSet ""
			controls element_array
			[0] #1 DmElement "jaw"
			[1] #2 DmElement "JAW"
			transform bool 1
			selectionGroups element_array
			[0] #3 DmElement "g"
			controls element_array
			[0] #4 DmElement "jaw"
			isGroup bool 0
			isGroup bool 1)"},
	};
	// The whole list is compared, which also fixes its order: controls not split move up and new
	// sides go to the end in the order of the entries.
	for (const StepCase_t& c : cases)
		EXPECT_EQ(Stepped(UpdateV2_SelectionGroups, c.m_pInput), Trimmed(c.m_pExpected)) << c.m_pName;
}
