// Movie-object steps 16 to 18: transform control pairs, procedural presets and display sets.
#include "updatetestfixture.h"

#include "../src/updatesteps.h"

#include <string>

// Checks movie-object steps 16 to 18 on hand-written animation sets, control groups, rigs and
// presets. Controls are declared once with an id and listed elsewhere by that id, so a merge or
// removal has to show up alike in the set, its group tree and the rig lists. The expected dumps
// number elements in the order they are met, and an equal number in two lists proves that both
// hold the same element. Order within the lists is part of each check. Step 18 also destroys
// elements, which its test confirms by a walk over all allocated elements.
TEST_F(DmxUpdateTest, StepSixteenMergesTransformControlPairs)
{
	// Hand - pos and Hand - rot sit in the group "arm" under the root group; a rig lists both.
	const char* input = R"("DmElement" {
		"set" "DmeAnimationSet" { "id" "elementid" "00000000-0000-0000-0000-000000000401" "name" "string" "set"
			"controls" "element_array" [ "element" "00000000-0000-0000-0000-000000000411", "element" "00000000-0000-0000-0000-000000000412" ]
			"rootControlGroup" "DmeControlGroup" { "name" "string" "root" "controls" "element_array" [ ]
				"children" "element_array" [ "DmeControlGroup" { "name" "string" "arm"
					"controls" "element_array" [
						"DmeTransformControl" { "id" "elementid" "00000000-0000-0000-0000-000000000411" "name" "string" "Hand - pos"
							"baseName" "string" "Hand" "valuePosition" "vector3" "1 2 3"
							"position" "DmeChannel" { "name" "string" "pch" } },
						"DmeTransformControl" { "id" "elementid" "00000000-0000-0000-0000-000000000412" "name" "string" "Hand - rot"
							"baseName" "string" "Hand" "valueOrientation" "qangle" "0 90 0"
							"orientation" "DmeChannel" { "name" "string" "och" } },
						"DmElement" { "name" "string" "other" } ]
					"children" "element_array" [ "DmeControlGroup" { "name" "string" "fingers" } ] } ] } }
		"rig" "DmeRigAnimSetElements" { "animationSet" "element" "00000000-0000-0000-0000-000000000401"
			"elementList" "element_array" [ "element" "00000000-0000-0000-0000-000000000411", "element" "00000000-0000-0000-0000-000000000412" ] } })";
	// The pair becomes one control named after the base name, with position and orientation stored
	// as positionChannel and orientationChannel, and fromElement of both channels points to it.
	// The angle 0 90 0, a quarter turn of yaw, turns into the quaternion 0 0 0.707107 0.707107.
	// The group "arm" disappears: its remaining control "other" and its child "fingers" move up to
	// the root group, and the merged control follows "other". The rig's two entries shrink to one.
	const std::string expected = R"(#0 DmElement ""
		set element #1 DmeAnimationSet "set"
		controls element_array
		[0] #2 DmeTransformControl "Hand"
		positionChannel element #3 DmeChannel "pch"
		fromElement element #2
		orientationChannel element #4 DmeChannel "och"
		fromElement element #2
		valuePosition vector3 1 2 3
		valueOrientation quaternion 0 0 0.707107 0.707107
		rootControlGroup element #5 DmeControlGroup "root"
		controls element_array
		[0] #6 DmElement "other"
		[1] #2
		children element_array
		[0] #7 DmeControlGroup "fingers"
		rig element #8 DmeRigAnimSetElements ""
		animationSet element #1
		elementList element_array
		[0] #2)";
	EXPECT_EQ(Stepped(UpdateV16_TransformControlPairs, input), Trimmed(expected));
}

// The controls list the Hand pair first, so the inner group is merged before the outer one.
TEST_F(DmxUpdateTest, StepSixteenKeepsListOrderAcrossNestedMerges)
{
	// "arm" sits in "mid", which holds a pair of its own and sits in the root group. The first merge takes "arm"
	// out of "mid"'s children; the second moves "mid"'s children and controls into the root group, which must see
	// "mid"'s children without "arm". The set's unresolved entry stays where it was, before the new controls.
	const char* input = R"("DmElement" {
		"set" "DmeAnimationSet" { "name" "string" "set"
			"controls" "element_array" [ "element" "00000000-0000-0000-0000-000000000511", "element" "00000000-0000-0000-0000-000000000512",
				"element" "00000000-0000-0000-0000-000000000599",
				"element" "00000000-0000-0000-0000-000000000521", "element" "00000000-0000-0000-0000-000000000522" ]
			"rootControlGroup" "DmeControlGroup" { "name" "string" "root" "controls" "element_array" [ ]
				"children" "element_array" [ "DmeControlGroup" { "name" "string" "mid"
					"controls" "element_array" [
						"DmeTransformControl" { "id" "elementid" "00000000-0000-0000-0000-000000000521" "name" "string" "Jaw - pos"
							"baseName" "string" "Jaw" "position" "DmeChannel" { "name" "string" "jp" } },
						"DmeTransformControl" { "id" "elementid" "00000000-0000-0000-0000-000000000522" "name" "string" "Jaw - rot"
							"baseName" "string" "Jaw" "orientation" "DmeChannel" { "name" "string" "jo" } } ]
					"children" "element_array" [ "DmeControlGroup" { "name" "string" "arm"
						"controls" "element_array" [
							"DmeTransformControl" { "id" "elementid" "00000000-0000-0000-0000-000000000511" "name" "string" "Hand - pos"
								"baseName" "string" "Hand" "position" "DmeChannel" { "name" "string" "hp" } },
							"DmeTransformControl" { "id" "elementid" "00000000-0000-0000-0000-000000000512" "name" "string" "Hand - rot"
								"baseName" "string" "Hand" "orientation" "DmeChannel" { "name" "string" "ho" } } ] },
						"DmeControlGroup" { "name" "string" "fingers" } ] } ] } } })";
	// Entry 0 is the id that matches no element; it prints as none and is kept, not dropped as
	// empty. Neither "arm" nor "mid" is left, and "fingers" has climbed two levels to the root
	// group. The controls in the input carry no values, so the merged ones get position 0 0 0 and
	// the quaternion 0 0 0 1, which means no rotation.
	const std::string expected = R"(#0 DmElement ""
		set element #1 DmeAnimationSet "set"
		controls element_array
		[0] none
		[1] #2 DmeTransformControl "Hand"
		positionChannel element #3 DmeChannel "hp"
		fromElement element #2
		orientationChannel element #4 DmeChannel "ho"
		fromElement element #2
		valuePosition vector3 0 0 0
		valueOrientation quaternion 0 0 0 1
		[2] #5 DmeTransformControl "Jaw"
		positionChannel element #6 DmeChannel "jp"
		fromElement element #5
		orientationChannel element #7 DmeChannel "jo"
		fromElement element #5
		valuePosition vector3 0 0 0
		valueOrientation quaternion 0 0 0 1
		rootControlGroup element #8 DmeControlGroup "root"
		controls element_array
		[0] #2
		[1] #5
		children element_array
		[0] #9 DmeControlGroup "fingers")";
	EXPECT_EQ(Stepped(UpdateV16_TransformControlPairs, input), Trimmed(expected));
}

// Both kinds of rig list are covered, elementList and displaySetElements, since each must drop
// from four entries to two.
TEST_F(DmxUpdateTest, StepSixteenMergesPairsThatShareOneGroup)
{
	// Both pairs sit in "body" with a plain control between them, and two rigs list all four controls. The first
	// merge moves "body"'s controls into the root group, which is then the group of the second pair: its walk
	// must start behind the first pair's removed places and pass over "other" to find the second pair.
	const char* input = R"("DmElement" {
		"set" "DmeAnimationSet" { "id" "elementid" "00000000-0000-0000-0000-000000000601" "name" "string" "set"
			"controls" "element_array" [ "element" "00000000-0000-0000-0000-000000000611", "element" "00000000-0000-0000-0000-000000000612",
				"element" "00000000-0000-0000-0000-000000000621", "element" "00000000-0000-0000-0000-000000000622" ]
			"rootControlGroup" "DmeControlGroup" { "name" "string" "root" "controls" "element_array" [ ]
				"children" "element_array" [ "DmeControlGroup" { "name" "string" "body"
					"controls" "element_array" [
						"DmeTransformControl" { "id" "elementid" "00000000-0000-0000-0000-000000000611" "name" "string" "Hand - pos"
							"baseName" "string" "Hand" "valuePosition" "vector3" "1 2 3"
							"position" "DmeChannel" { "name" "string" "hp" } },
						"DmeTransformControl" { "id" "elementid" "00000000-0000-0000-0000-000000000612" "name" "string" "Hand - rot"
							"baseName" "string" "Hand" "orientation" "DmeChannel" { "name" "string" "ho" } },
						"DmElement" { "name" "string" "other" },
						"DmeTransformControl" { "id" "elementid" "00000000-0000-0000-0000-000000000621" "name" "string" "Jaw - pos"
							"baseName" "string" "Jaw" "valuePosition" "vector3" "4 5 6"
							"position" "DmeChannel" { "name" "string" "jp" } },
						"DmeTransformControl" { "id" "elementid" "00000000-0000-0000-0000-000000000622" "name" "string" "Jaw - rot"
							"baseName" "string" "Jaw" "orientation" "DmeChannel" { "name" "string" "jo" } } ] } ] } }
		"rigset" "DmeRigAnimSetElements" { "animationSet" "element" "00000000-0000-0000-0000-000000000601"
			"elementList" "element_array" [ "element" "00000000-0000-0000-0000-000000000611", "element" "00000000-0000-0000-0000-000000000612",
				"element" "00000000-0000-0000-0000-000000000621", "element" "00000000-0000-0000-0000-000000000622" ] }
		"rig" "DmeRig" {
			"displaySetElements" "element_array" [ "element" "00000000-0000-0000-0000-000000000611", "element" "00000000-0000-0000-0000-000000000612",
				"element" "00000000-0000-0000-0000-000000000621", "element" "00000000-0000-0000-0000-000000000622" ] } })";
	// The root group ends with "other", Hand, Jaw: the plain control moved up with the rest of
	// "body", and each merged control was added behind what was there. The set, rigset and rig all
	// show #2 and #5, so the merged controls are shared and not copied for each list. The children
	// list of the root group stays as an empty array once "body" is gone.
	const std::string expected = R"(#0 DmElement ""
		set element #1 DmeAnimationSet "set"
		controls element_array
		[0] #2 DmeTransformControl "Hand"
		positionChannel element #3 DmeChannel "hp"
		fromElement element #2
		orientationChannel element #4 DmeChannel "ho"
		fromElement element #2
		valuePosition vector3 1 2 3
		valueOrientation quaternion 0 0 0 1
		[1] #5 DmeTransformControl "Jaw"
		positionChannel element #6 DmeChannel "jp"
		fromElement element #5
		orientationChannel element #7 DmeChannel "jo"
		fromElement element #5
		valuePosition vector3 4 5 6
		valueOrientation quaternion 0 0 0 1
		rootControlGroup element #8 DmeControlGroup "root"
		controls element_array
		[0] #9 DmElement "other"
		[1] #2
		[2] #5
		children element_array
		rigset element #10 DmeRigAnimSetElements ""
		animationSet element #1
		elementList element_array
		[0] #2
		[1] #5
		rig element #11 DmeRig ""
		displaySetElements element_array
		[0] #2
		[1] #5)";
	EXPECT_EQ(Stepped(UpdateV16_TransformControlPairs, input), Trimmed(expected));
}

// Preset entries are plain elements that hold values rather than channels, so here the values of
// the two halves are combined in one element.
TEST_F(DmxUpdateTest, StepSixteenMergesPresetValuePairs)
{
	// "hand - pos" and "Hand - rot" are one pair although the H differs, and the result takes its
	// spelling, "hand", and its place from the first of them. "Jaw" stands between the two and so
	// moves from second to second, right behind the merged entry. "Foot - POS" is not seen as half
	// of a pair because of its capitals. "both - pos" already holds a position and an orientation,
	// has no partner and keeps its full name.
	const StepCase_t cases[] = {
		{"pairs merge into the place of their first member; letter case of the suffix counts, of the base not",
			R"("DmePreset" { "controlValues" "element_array" [
				"DmElement" { "name" "string" "hand - pos" "valuePosition" "vector3" "1 2 3" },
				"DmElement" { "name" "string" "Jaw" "value" "float" "1" },
				"DmElement" { "name" "string" "Hand - rot" "valueOrientation" "quaternion" "0 0 1 0" },
				"DmElement" { "name" "string" "Foot - POS" "valuePosition" "vector3" "0 0 0" },
				"DmElement" { "name" "string" "both - pos" "valuePosition" "vector3" "0 0 0" "valueOrientation" "quaternion" "0 0 0 1" } ] })",
			R"(#0 DmePreset ""
			controlValues element_array
			[0] #1 DmElement "hand"
			valuePosition vector3 1 2 3
			valueOrientation quaternion 0 0 1 0
			[1] #2 DmElement "Jaw"
			value float 1
			[2] #3 DmElement "Foot - POS"
			valuePosition vector3 0 0 0
			[3] #4 DmElement "both - pos"
			valuePosition vector3 0 0 0
			valueOrientation quaternion 0 0 0 1)"},
	};
	for (const StepCase_t& c : cases)
		EXPECT_EQ(Stepped(UpdateV16_TransformControlPairs, c.m_pInput), Trimmed(c.m_pExpected)) << c.m_pName;
}

TEST_F(DmxUpdateTest, StepSeventeenDropsProceduralPresets)
{
	// Two spellings are removed, "Procedural" and "procedural"; "PROCEDURAL" stays, so the
	// comparison is neither exact to one form nor free of letter case. The empty entry goes as
	// well, which moves "Face" to index 1. The preset inside "Face" loses its procedural flag and
	// keeps its other attribute.
	EXPECT_EQ(Stepped(UpdateV17_ProceduralPresets, R"("DmeAnimationSet" { "presetGroups" "element_array" [
		"DmElement" { "name" "string" "Procedural" }, "DmElement" { "name" "string" "procedural" },
		"DmElement" { "name" "string" "PROCEDURAL" }, "element" "",
		"DmElement" { "name" "string" "Face" "p" "DmePreset" { "procedural" "bool" "1" "keep" "int" "1" } } ] })"),
		Trimmed(R"(#0 DmeAnimationSet ""
		presetGroups element_array
		[0] #1 DmElement "PROCEDURAL"
		[1] #2 DmElement "Face"
		p element #3 DmePreset ""
		keep int 1)"));
}

TEST_F(DmxUpdateTest, StepEighteenRemovesDisplaySetsAndReorganisesRigGroups)
{
	// The rig lists two transform controls and a plain control of "Body"; "Arms" holds the finger groups.
	const char* input = R"("DmElement" {
		"ds" "DmeControlDisplaySet" { "name" "string" "gone" "below" "DmElement" { "name" "string" "kept" } }
		"set" "DmeAnimationSet" { "id" "elementid" "00000000-0000-0000-0000-000000000501"
			"displaySets" "element_array" [ ] "displaySet" "int" "1"
			"controls" "element_array" [ "DmeTransformControl" { "name" "string" "empty" } ]
			"rootControlGroup" "DmeControlGroup" { "name" "string" "root" "controls" "element_array" [ ]
				"children" "element_array" [
					"DmeControlGroup" { "name" "string" "Body" "controls" "element_array" [
						"element" "00000000-0000-0000-0000-000000000511", "element" "00000000-0000-0000-0000-000000000512",
						"element" "00000000-0000-0000-0000-000000000513" ] },
					"DmeControlGroup" { "name" "string" "arms" "children" "element_array" [
						"DmeControlGroup" { "name" "string" "Fingers_R" "controls" "element_array" [ "DmElement" { "name" "string" "r" } ] },
						"DmeControlGroup" { "name" "string" "Fingers_L" } ] } ] } }
		"rig" "DmeRig" { "displaySetElements" "element_array" [ ] "animSetList" "element_array" [
			"DmeRigAnimSetElements" { "animationSet" "element" "00000000-0000-0000-0000-000000000501"
				"elementList" "element_array" [
					"DmeTransformControl" { "id" "elementid" "00000000-0000-0000-0000-000000000511" "name" "string" "t1"
						"positionChannel" "DmElement" { "displaySet" "int" "2" } },
					"DmeTransformControl" { "id" "elementid" "00000000-0000-0000-0000-000000000512" "name" "string" "t2"
						"orientationChannel" "DmElement" { } },
					"DmElement" { "id" "elementid" "00000000-0000-0000-0000-000000000513" "name" "string" "plain" } ] } ] } })";
	// The reference to the display set prints as none. The control "empty" leaves the set because
	// it has neither a position nor an orientation channel; t1 and t2 have one of the two each.
	// These two move from Body to a new group RigBody, while the plain control stays in Body
	// although the rig lists it too. The finger groups are renamed and gathered under "Fingers",
	// in the order right, left, and "arms" is gone. The set keeps its own displaySet value, but
	// the one on the position channel is removed.
	const std::string expected = R"(#0 DmElement ""
		ds element none
		set element #1 DmeAnimationSet ""
		displaySet int 1
		controls element_array
		rootControlGroup element #2 DmeControlGroup "root"
		controls element_array
		children element_array
		[0] #3 DmeControlGroup "Body"
		controls element_array
		[0] #4 DmElement "plain"
		visible bool 0
		snappable bool 1
		groupColor color 0 128 255 255
		controlColor color 200 200 200 255
		[1] #5 DmeControlGroup "RigBody"
		controls element_array
		[0] #6 DmeTransformControl "t1"
		positionChannel element #7 DmElement ""
		[1] #8 DmeTransformControl "t2"
		orientationChannel element #9 DmElement ""
		groupColor color 0 128 255 255
		controlColor color 200 200 200 255
		[2] #10 DmeControlGroup "Fingers"
		children element_array
		[0] #11 DmeControlGroup "RightFingers"
		controls element_array
		[0] #12 DmElement "r"
		[1] #13 DmeControlGroup "LeftFingers"
		groupColor color 0 128 255 255
		controlColor color 200 200 200 255
		rig element #14 DmeRig ""
		animSetList element_array
		[0] #15 DmeRigAnimSetElements ""
		animationSet element #1
		elementList element_array
		[0] #6
		[1] #8
		[2] #4
		hiddenGroups string_array [Body, Arms, Legs, Root, Other, Unknown])";
	EXPECT_EQ(Stepped(UpdateV18_RemoveDisplaySets, input), Trimmed(expected));
	// The display set is destroyed; what it referred to stays.
	bool bKept = false;
	// "kept" was reachable through the display set alone, so with that gone no dump from the root
	// can show it. The walk over all allocated elements is needed to tell a destroyed element from
	// an unlinked one.
	for (DmElementHandle_t h = g_pDataModel->FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID;
		 h = g_pDataModel->NextAllocatedElement(h))
		if (const CDmElement* pElement = g_pDataModel->GetElement(h))
		{
			// EXPECT_STRNE compares the characters; comparing the two pointers would say nothing
			// about the names.
			EXPECT_STRNE(pElement->GetName(), "gone");
			// Collects the result over the whole walk, since the element may turn up at any point;
			// the check comes after the loop.
			bKept = bKept || std::string(pElement->GetName()) == "kept";
		}
	EXPECT_TRUE(bKept);
}

TEST_F(DmxUpdateTest, StepEighteenLeavesARigWithoutDisplaySetElementsAlone)
{
	// Without displaySetElements the rig keeps its displaySet value and gets no hiddenGroups list.
	// The element in its animSetList still loses displaySet, so the exemption covers the rig
	// itself and not what it lists.
	EXPECT_EQ(Stepped(UpdateV18_RemoveDisplaySets, R"("DmeRig" { "displaySet" "int" "1" "animSetList" "element_array" [
		"DmeRigAnimSetElements" { "displaySet" "int" "2" } ] })"),
		Trimmed(R"(#0 DmeRig ""
		displaySet int 1
		animSetList element_array
		[0] #1 DmeRigAnimSetElements "")"));
}
