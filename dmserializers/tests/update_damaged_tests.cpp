// Damaged files whose steps destroy the element being worked on: the steps end without touching it again.
#include "updatetestfixture.h"

#include "../src/updatesteps.h"

// Runs single update steps, and then whole updates, on small inputs in which an element refers
// back to itself, so that the step removing some related element removes the one it is working on.
// The first test feeds each input to one step through Stepped and compares the dump, or just
// checks that the step did not fail. The second starts from files with a format header, where the
// destroyed element is the root, and expects the update to fail and hand out no root.
TEST_F(DmxUpdateTest, StepsThatDestroyTheirOwnElementEnd)
{
	struct Case_t
	{
		const char* m_pName;
		DmElementStepFn_t m_Step;
		// Text without a format header, since the step to run is given beside it. The fixed ids
		// matter: an "element" entry naming the id of an enclosing element is what closes the
		// loop.
		const char* m_pInput;
		// The dump after the step, with elements numbered in the order they are first reached and
		// a reference to a destroyed element shown as "element none". Null means that the
		// resulting dump is not pinned down and the step just has to end without failing.
		const char* m_pExpected;
	};
	// In the first row the group 701 names itself as presetRemap, so destroying the remap destroys
	// the group and the root's "g" reads none. Several rows put more work after the
	// self-reference, such as the entry "later" or the control "next", so that a step which
	// carried on with its loop would read the destroyed owner. In the row with 709 and 710 both
	// controls also leave the outside group's list, which ends up empty.
	const Case_t cases[] = {
		{"a preset group that is its own remap", UpdateV4_AnimationSetGroups,
			R"("DmElement" { "g" "DmePresetGroup" { "id" "elementid" "00000000-0000-0000-0000-000000000701"
				"presetRemap" "element" "00000000-0000-0000-0000-000000000701" } })",
			R"(#0 DmElement ""
			g element none)"},
		{"an animation set listed among its own selection groups", UpdateV8_ControlGroups,
			R"("DmElement" { "s" "DmeAnimationSet" { "id" "elementid" "00000000-0000-0000-0000-000000000702"
				"selectionGroups" "element_array" [ "element" "00000000-0000-0000-0000-000000000702" ] } })",
			R"(#0 DmElement ""
			s element none)"},
		{"a film clip listed among its own animation set groups", UpdateV13_FlattenAnimationSetGroups,
			R"("DmElement" { "c" "DmeFilmClip" { "id" "elementid" "00000000-0000-0000-0000-000000000703"
				"animationSetGroups" "element_array" [ "element" "00000000-0000-0000-0000-000000000703",
					"DmElement" { "name" "string" "later" } ] } })",
			R"(#0 DmElement ""
			c element none)"},
		{"an animation set that is the position control of its own pair", UpdateV16_TransformControlPairs,
			R"("DmElement" { "s" "DmeAnimationSet" { "id" "elementid" "00000000-0000-0000-0000-000000000704"
				"position" "DmeChannel" { "name" "string" "p" }
				"controls" "element_array" [ "DmeTransformControl" { "name" "string" "t" "baseName" "string" "T"
					"orientation" "DmeChannel" { "name" "string" "o" } },
					"DmeTransformControl" { "name" "string" "u" } ] }
				"g" "DmeControlGroup" { "controls" "element_array" [ "element" "00000000-0000-0000-0000-000000000704" ] } })",
			nullptr},
		{"an animation set that is the orientation control of its own pair, after the position control left its list",
			UpdateV16_TransformControlPairs,
			R"("DmElement" { "s" "DmeAnimationSet" { "id" "elementid" "00000000-0000-0000-0000-000000000709"
				"orientation" "DmeChannel" { "name" "string" "o" }
				"controls" "element_array" [ "DmeTransformControl" { "id" "elementid" "00000000-0000-0000-0000-000000000710"
					"name" "string" "t" "baseName" "string" "T" "position" "DmeChannel" { "name" "string" "p" } },
					"DmElement" { "name" "string" "u" } ] }
				"g" "DmeControlGroup" { "controls" "element_array" [ "element" "00000000-0000-0000-0000-000000000710",
					"element" "00000000-0000-0000-0000-000000000709" ] } })",
			R"(#0 DmElement ""
			s element none
			g element #1 DmeControlGroup ""
			controls element_array)"},
		{"a stereo control whose value log reaches its animation set", UpdateV3_StereoControls,
			R"("DmeFilmClip" { "animationSets" "element_array" [ "DmeAnimationSet" { "id" "elementid" "00000000-0000-0000-0000-000000000705"
				"controls" "element_array" [ "DmElement" { "combo" "bool" "1"
					"valuechannel" "element" "00000000-0000-0000-0000-000000000706" "balancechannel" "element" "00000000-0000-0000-0000-000000000707" },
					"DmElement" { "name" "string" "next" "combo" "bool" "1" } ]
				"operators" "element_array" [ ] } ]
				"clip" "DmeChannelsClip" { "channels" "element_array" [
					"DmeChannel" { "id" "elementid" "00000000-0000-0000-0000-000000000706" "toElement" "DmElement" { "id" "elementid" "00000000-0000-0000-0000-000000000708" }
						"log" "DmElement" { "layers" "element_array" [ "DmElement" { "times" "time_array" [ ] "values" "float_array" [ ]
							"up" "element" "00000000-0000-0000-0000-000000000705" } ] } },
					"DmeChannel" { "id" "elementid" "00000000-0000-0000-0000-000000000707"
						"log" "DmElement" { "layers" "element_array" [ "DmElement" { "times" "time_array" [ ] "values" "float_array" [ ] } ] } },
					"DmeChannel" { "fromElement" "element" "00000000-0000-0000-0000-000000000708" "fromAttribute" "string" "result_left"
						"log" "DmElement" { "layers" "element_array" [ "DmElement" { "times" "time_array" [ ] "values" "float_array" [ ] } ] } },
					"DmeChannel" { "fromElement" "element" "00000000-0000-0000-0000-000000000708" "fromAttribute" "string" "result_right"
						"log" "DmElement" { "layers" "element_array" [ "DmElement" { "times" "time_array" [ ] "values" "float_array" [ ] } ] } } ] } })",
			nullptr},
	};
	for (const Case_t& c : cases)
	{
		const std::string out = Stepped(c.m_Step, c.m_pInput);
		// Where no dump is given, the output is added to the message, because the name alone would
		// not show what the step left behind.
		if (c.m_pExpected)
			EXPECT_EQ(out, Trimmed(c.m_pExpected)) << c.m_pName;
		else
			EXPECT_EQ(out.find("FAILED"), std::string::npos) << c.m_pName << "\n" << out;
	}
}

// A damaged file whose root is an element a step destroys: the later steps find no root to walk from, and the
// update fails there instead of walking from the destroyed element.
TEST_F(DmxUpdateTest, AStepThatDestroysTheRootFailsTheUpdate)
{
	// The version in the header picks the first step to run, so each file starts at the step that
	// destroys its root: 18 for the display set, 13 for the film clip listed among its own groups.
	// Both versions leave later steps to run, which is where the missing root is noticed.
	const char* const inputs[] = {
		R"(<!-- dmx encoding keyvalues2 4 format dmx 18 -->
		"DmeControlDisplaySet" { "name" "string" "shown" "child" "DmElement" { } })",
		R"(<!-- dmx encoding keyvalues2 4 format dmx 13 -->
		"DmeFilmClip" { "id" "elementid" "00000000-0000-0000-0000-000000000711"
			"animationSetGroups" "element_array" [ "element" "00000000-0000-0000-0000-000000000711" ] })",
	};
	for (const char* input : inputs)
	{
		// Starts as null, so the check below fails if the update hands out an element although it
		// reported failure.
		CDmElement* pRoot = nullptr;
		EXPECT_FALSE(ReadAndUpdate(input, &pRoot)) << input;
		EXPECT_EQ(pRoot, nullptr) << input;
	}
	// A root that survives its steps still updates.
	EXPECT_EQ(Updated(R"(<!-- dmx encoding keyvalues2 4 format dmx 18 -->
		"DmElement" { "shown" "DmeControlDisplaySet" { } })"),
		Trimmed(R"(#0 DmElement ""
		shown element none)"));
}
