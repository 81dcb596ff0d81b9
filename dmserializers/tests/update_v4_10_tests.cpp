// Movie-object steps 4 to 10: animation set groups, light transforms, transform control types, joint lists,
// control groups, multi-level controls and control cleanup.
#include "updatetestfixture.h"

#include "../src/updatehelpers.h"
#include "../src/updatesteps.h"

#include <datamodel/dmarrayattributeop.h>

TEST_F(DmxUpdateTest, StepFourGroupsAnimationSets)
{
	const StepCase_t cases[] = {
		{"two sets, three bookmarks: each set gets a group holding all three",
			R"("DmeFilmClip" {
				"bookmarks" "element_array" [ "DmElement" { "name" "string" "b1" }, "DmElement" { "name" "string" "b2" },
					"DmElement" { "name" "string" "b3" } ]
				"animationSets" "element_array" [
					"DmeAnimationSet" { "name" "string" "s1" "bookmarks" "element_array" [ ] },
					"DmeAnimationSet" { "name" "string" "s2" } ] })",
			R"(#0 DmeFilmClip ""
			bookmarks element_array
			[0] #1 DmElement "b1"
			[1] #2 DmElement "b2"
			[2] #3 DmElement "b3"
			animationSetGroups element_array
			[0] #4 DmeAnimationSetGroup "s1"
			bookmarks element_array
			[0] #1
			[1] #2
			[2] #3
			animationSets element_array
			[0] #5 DmeAnimationSet "s1"
			children element_array
			[1] #6 DmeAnimationSetGroup "s2"
			bookmarks element_array
			[0] #1
			[1] #2
			[2] #3
			animationSets element_array
			[0] #7 DmeAnimationSet "s2"
			children element_array)"},
		{"groups of another type leave the clip as it was",
			R"("DmeFilmClip" { "animationSetGroups" "string" "x" "animationSets" "element_array" [ "DmeAnimationSet" { } ] })",
			R"(#0 DmeFilmClip ""
			animationSetGroups string x
			animationSets element_array
			[0] #1 DmeAnimationSet "")"},
		{"preset group: the remap goes; without one nothing else changes",
			R"("DmElement" { "a" "DmePresetGroup" { "presetRemap" "DmElement" { } "keep" "int" "1" }
				"b" "DmePresetGroup" { "keep" "int" "2" } })",
			R"(#0 DmElement ""
			a element #1 DmePresetGroup ""
			keep int 1
			b element #2 DmePresetGroup ""
			keep int 2)"},
	};
	for (const StepCase_t& c : cases)
		EXPECT_EQ(Stepped(UpdateV4_AnimationSetGroups, c.m_pInput), Trimmed(c.m_pExpected)) << c.m_pName;
}

TEST_F(DmxUpdateTest, StepFiveMovesLightsIntoTheirTransforms)
{
	const StepCase_t cases[] = {
		{"a point light without a transform gets one at its position",
			R"("DmePointLight" { "position" "vector3" "1 2 3" "direction" "vector3" "0 0 0"
				"orientation" "quaternion" "0 0 0 1" })",
			R"(#0 DmePointLight ""
			transform element #1 DmeTransform "transform"
			position vector3 1 2 3
			orientation quaternion 0 0 0 1)"},
		{"a spot light along +x keeps the identity rotation; an existing transform is composed",
			R"("DmeSpotLight" { "direction" "vector3" "1 0 0" "position" "vector3" "1 0 0"
				"transform" "DmeTransform" { "position" "vector3" "0 0 5" } })",
			R"(#0 DmeSpotLight ""
			transform element #1 DmeTransform ""
			position vector3 1 0 5
			orientation quaternion 0 0 0 1)"},
		{"grain clip loses its layout",
			R"("DmeHSLGrainFXClip" { "scale" "float" "1" "left" "int" "0" "top" "int" "0" "width" "int" "1" "height" "int" "1" "amount" "float" "2" })",
			R"(#0 DmeHSLGrainFXClip ""
			amount float 2)"},
	};
	for (const StepCase_t& c : cases)
		EXPECT_EQ(Stepped(UpdateV5_LightTransforms, c.m_pInput), Trimmed(c.m_pExpected)) << c.m_pName;
}

TEST_F(DmxUpdateTest, StepFiveRetargetsLightChannelsThroughTheOldTransform)
{
	// The transform sits at (0, 0, 5); the channel's positions are placed by it and the channel now drives it. A
	// second light's channel has a log with two layers: its target and values stay.
	const char* input = R"("DmElement" {
		"light" "DmeDirectionalLight" { "id" "elementid" "00000000-0000-0000-0000-0000000000c1"
			"transform" "DmeTransform" { "position" "vector3" "0 0 5" } }
		"ch" "DmeChannel" { "toElement" "element" "00000000-0000-0000-0000-0000000000c1" "toAttribute" "string" "position"
			"log" "DmElement" { "layers" "element_array" [ "DmElement" { "values" "vector3_array" [ "1 0 0" ] } ] } }
		"light2" "DmePointLight" { "id" "elementid" "00000000-0000-0000-0000-0000000000c2" "position" "vector3" "1 1 1" }
		"ch2" "DmeChannel" { "toElement" "element" "00000000-0000-0000-0000-0000000000c2" "toAttribute" "string" "position"
			"log" "DmElement" { "layers" "element_array" [ "DmElement" { }, "DmElement" { } ] } } })";
	const std::string expected = R"(#0 DmElement ""
		light element #1 DmeDirectionalLight ""
		transform element #2 DmeTransform ""
		position vector3 0 0 5
		orientation quaternion 0 0 0 1
		ch element #3 DmeChannel ""
		toElement element #2
		toAttribute string position
		log element #4 DmElement ""
		layers element_array
		[0] #5 DmElement ""
		values vector3_array [1 0 5]
		light2 element #6 DmePointLight ""
		transform element #7 DmeTransform "transform"
		position vector3 1 1 1
		orientation quaternion 0 0 0 1
		ch2 element #8 DmeChannel ""
		toElement element #6
		toAttribute string position
		log element #9 DmElement ""
		layers element_array
		[0] #10 DmElement ""
		[1] #11 DmElement "")";
	EXPECT_EQ(Stepped(UpdateV5_LightTransforms, input), Trimmed(expected));
}

TEST_F(DmxUpdateTest, StepsSixAndSevenTypeTransformControlsAndListJoints)
{
	EXPECT_EQ(Stepped(UpdateV6_TransformControlType, R"("DmeAnimationSet" { "controls" "element_array" [
		"DmElement" { "name" "string" "t" "transform" "bool" "1" "valuePivot" "vector3" "0 0 0" "keep" "int" "1" },
		"DmElement" { "name" "string" "s" "transform" "string" "yes" } ] })"),
		Trimmed(R"(#0 DmeAnimationSet ""
		controls element_array
		[0] #1 DmeTransformControl "t"
		transform bool 1
		keep int 1
		[1] #2 DmElement "s"
		transform string yes)"));

	// The joint refers to the transform through "transform", as does an attachment; only the joint is listed.
	EXPECT_EQ(Stepped(UpdateV7_ModelJointList, R"("DmElement" {
		"model" "DmeModel" { "jointTransforms" "element_array" [
			"DmeTransform" { "id" "elementid" "00000000-0000-0000-0000-0000000000d1" }, "DmeTransform" { } ] }
		"att" "DmeAttachment" { "transform" "element" "00000000-0000-0000-0000-0000000000d1" }
		"joint" "DmeJoint" { "name" "string" "j" "transform" "element" "00000000-0000-0000-0000-0000000000d1" } })"),
		Trimmed(R"(#0 DmElement ""
		model element #1 DmeModel ""
		jointList element_array
		[0] #2 DmeJoint "j"
		transform element #3 DmeTransform ""
		att element #4 DmeAttachment ""
		transform element #3
		joint element #2)"));
}

TEST_F(DmxUpdateTest, StepEightBuildsTheControlGroupTree)
{
	EXPECT_EQ(Stepped(UpdateV8_ControlGroups, R"("DmeAnimationSet" {
		"controls" "element_array" [ "DmElement" { "name" "string" "blink" } ]
		"selectionGroups" "element_array" [
			"DmElement" { "name" "string" "Face" "isGroup" "bool" "1" "treeColor" "color" "255 0 0 255"
				"controls" "element_array" [
					"DmElement" { "name" "string" "Eyes" "isGroup" "bool" "1" "controls" "element_array" [
						"DmElement" { "name" "string" "BLINK" }, "DmElement" { "name" "string" "nothing" } ] } ] } ] })"),
		Trimmed(R"(#0 DmeAnimationSet ""
		controls element_array
		[0] #1 DmElement "blink"
		rootControlGroup element #2 DmeControlGroup "rootGroup"
		children element_array
		[0] #3 DmeControlGroup "Face"
		children element_array
		[0] #4 DmeControlGroup "Eyes"
		children element_array
		controls element_array
		[0] #1
		groupColor color 200 200 200 255
		controlColor color 200 200 200 255
		controls element_array
		groupColor color 255 0 0 255
		controlColor color 200 200 200 255
		controls element_array
		groupColor color 200 200 200 255
		controlColor color 200 200 200 255)"));
}

TEST_F(DmxUpdateTest, StepNineGivesMultiLevelControlsTheirOwnElement)
{
	const StepCase_t cases[] = {
		{"a multi control moves into a sub-group with its level element; the set lists both first",
			R"("DmeAnimationSet" {
				"controls" "element_array" [ "DmElement" { "name" "string" "a" },
					"DmElement" { "id" "elementid" "00000000-0000-0000-0000-0000000000e1" "name" "string" "smile"
						"multi" "bool" "1" "multilevel" "float" "0.5" "defaultMultilevel" "float" "0.25"
						"multilevelchannel" "DmeChannel" { "name" "string" "mc" } } ]
				"rootControlGroup" "DmeControlGroup" { "children" "element_array" [ ]
					"controls" "element_array" [ "element" "00000000-0000-0000-0000-0000000000e1",
						"DmElement" { "name" "string" "single" "multi" "bool" "0" "multilevel" "float" "1" } ] } })",
			R"(#0 DmeAnimationSet ""
			controls element_array
			[0] #1 DmElement "smile"
			[1] #2 DmElement "multi_smile"
			value float 0.5
			defaultValue float 0.25
			channel element #3 DmeChannel "mc"
			fromElement element #2
			fromAttribute string value
			[2] #4 DmElement "a"
			rootControlGroup element #5 DmeControlGroup ""
			children element_array
			[0] #6 DmeControlGroup "smile"
			children element_array
			controls element_array
			[0] #1
			[1] #2
			groupColor color 200 200 200 255
			controlColor color 200 200 200 255
			controls element_array
			[0] #7 DmElement "single")"},
		{"an animation set without controls fails", R"("DmeAnimationSet" { })", R"(FAILED
			#0 DmeAnimationSet "")"},
		{"preset: a level element follows its value",
			R"("DmePreset" { "controlValues" "element_array" [ "DmElement" { "name" "string" "a" },
				"DmElement" { "name" "string" "b" "multilevel" "float" "0.7" }, "DmElement" { "name" "string" "c" "multilevel" "int" "1" } ] })",
			R"(#0 DmePreset ""
			controlValues element_array
			[0] #1 DmElement "a"
			[1] #2 DmElement "b"
			[2] #3 DmElement "multi_b"
			value float 0.7
			[3] #4 DmElement "c"
			multilevel int 1)"},
	};
	for (const StepCase_t& c : cases)
		EXPECT_EQ(Stepped(UpdateV9_MultiLevelControls, c.m_pInput), Trimmed(c.m_pExpected)) << c.m_pName;
}

TEST_F(DmxUpdateTest, StepTenCleansControlAttributes)
{
	const StepCase_t cases[] = {
		{"combo, plain and transform controls",
			R"("DmeAnimationSet" { "controls" "element_array" [
				"DmElement" { "name" "string" "c" "combo" "bool" "1" "defaultLeftValue" "float" "0.2"
					"defaultRightValue" "float" "0.6" "value" "float" "1" "channel" "element" "" "leftValue" "float" "1" },
				"DmElement" { "name" "string" "n" "combo" "bool" "0" "leftValue" "float" "1" "rightValue" "float" "1" "value" "float" "3" },
				"DmElement" { "name" "string" "t" "transform" "bool" "1" "isPosition" "bool" "1" "position" "element" ""
					"valuePosition" "vector3" "1 2 3" "orientation" "element" "" "valueOrientation" "quaternion" "0 0 0 1" } ] })",
			R"(#0 DmeAnimationSet ""
			controls element_array
			[0] #1 DmElement "c"
			leftValue float 1
			defaultValue float 0.4
			[1] #2 DmElement "n"
			value float 3
			[2] #3 DmElement "t"
			position element none
			valuePosition vector3 1 2 3)"},
		{"a transform side listed twice keeps its channel and value",
			R"("DmeAnimationSet" { "controls" "element_array" [
				"DmElement" { "id" "elementid" "00000000-0000-0000-0000-000000000131" "name" "string" "t" "transform" "bool" "1"
					"isPosition" "bool" "1" "position" "element" "" "valuePosition" "vector3" "1 2 3"
					"orientation" "element" "" "valueOrientation" "quaternion" "0 0 0 1" },
				"element" "00000000-0000-0000-0000-000000000131" ] })",
			R"(#0 DmeAnimationSet ""
			controls element_array
			[0] #1 DmElement "t"
			position element none
			valuePosition vector3 1 2 3
			[1] #1)"},
		{"an animation set whose controls are not a list fails", R"("DmeAnimationSet" { "controls" "int" "1" })",
			R"(FAILED
			#0 DmeAnimationSet ""
			controls int 1)"},
	};
	for (const StepCase_t& c : cases)
		EXPECT_EQ(Stepped(UpdateV10_ControlAttributeCleanup, c.m_pInput), Trimmed(c.m_pExpected)) << c.m_pName;
}

TEST_F(DmxUpdateTest, ControlGroupTreesFromDeepOrCyclicFilesEnd)
{
	// Selection groups nested 100,000 deep whose innermost lists the outermost again, and a control-group tree of
	// the same shape for step 9: both steps end, and every level becomes one group.
	constexpr int kDepth = 100000;
	CDmElement* pSet = NewElement("DmeAnimationSet", "set");
	CDmArrayRef<DmElementHandle_t>(pSet, "controls", true);
	CDmElement* pTop = NewElement("DmElement", "level");
	pTop->SetValue("isGroup", true);
	CDmArrayRef<DmElementHandle_t>(pSet, "selectionGroups", true).AddToTail(pTop->GetHandle());
	CDmElement* pInner = pTop;
	for (int i = 1; i < kDepth; ++i)
	{
		CDmElement* pNext = NewElement("DmElement", "level");
		pNext->SetValue("isGroup", true);
		CDmArrayRef<DmElementHandle_t>(pInner, "controls", true).AddToTail(pNext->GetHandle());
		pInner = pNext;
	}
	CDmArrayRef<DmElementHandle_t>(pInner, "controls", true).AddToTail(pTop->GetHandle());
	ASSERT_TRUE(UpdateV8_ControlGroups(pSet));
	int groups = 0;
	for (CDmElement* pGroup = ReadElement(pSet, "rootControlGroup"); pGroup;)
	{
		const CUtlVector<DmElementHandle_t>& children = pGroup->FindAttribute("children")->ArrayStorage<DmElementHandle_t>();
		pGroup = children.Count() == 1 ? g_pDataModel->GetElement(children[0]) : nullptr;
		groups += pGroup ? 1 : 0;
	}
	EXPECT_EQ(groups, kDepth);

	// Close the group tree into a cycle and run step 9 on it.
	CDmElement* pRoot = ReadElement(pSet, "rootControlGroup");
	CDmElement* pLast = pRoot;
	while (true)
	{
		const CUtlVector<DmElementHandle_t>& children = pLast->FindAttribute("children")->ArrayStorage<DmElementHandle_t>();
		if (children.Count() == 0)
			break;
		pLast = g_pDataModel->GetElement(children[0]);
	}
	CDmElement* pMulti = NewElement("DmElement", "smile");
	pMulti->SetValue("multi", true);
	pMulti->SetValue("multilevelchannel", NewElement("DmeChannel", "mc")->GetHandle());
	CDmArrayRef<DmElementHandle_t>(pSet, "controls").AddToTail(pMulti->GetHandle());
	CDmArrayRef<DmElementHandle_t>(pLast, "controls").AddToTail(pMulti->GetHandle());
	CDmArrayRef<DmElementHandle_t>(pLast, "children").AddToTail(pRoot->GetHandle());
	ASSERT_TRUE(UpdateV9_MultiLevelControls(pSet));
	EXPECT_FALSE(pMulti->HasAttribute("multi"));
	EXPECT_EQ(CDmArrayRef<DmElementHandle_t>(pSet, "controls").Count(), 2); // smile and multi_smile
}

TEST_F(DmxUpdateTest, StepEightFindsTheFirstControlStillValidWhenAnEarlierOneWasDestroyed)
{
	// The first selection group is itself the set's first control "jaw": it joins the root group and is destroyed
	// after its conversion, so the entry "jaw" of the second group finds the next control of that name, "JAW".
	CDmElement* pSet = NewElement("DmeAnimationSet", "set");
	CDmElement* pFirst = NewElement("DmElement", "jaw");
	CDmElement* pSecond = NewElement("DmElement", "JAW");
	CDmElement* pOther = NewElement("DmElement", "brow");
	CDmArrayRef<DmElementHandle_t> controls(pSet, "controls", true);
	for (const CDmElement* pControl : {pFirst, pOther, pSecond})
		controls.AddToTail(pControl->GetHandle());
	CDmElement* pGroup = NewElement("DmElement", "mouth");
	pGroup->SetValue("isGroup", true);
	CDmArrayRef<DmElementHandle_t> entries(pGroup, "controls", true);
	for (const char* name : {"jaw", "BROW"})
		entries.AddToTail(NewElement("DmElement", name)->GetHandle());
	CDmArrayRef<DmElementHandle_t> groups(pSet, "selectionGroups", true);
	groups.AddToTail(pFirst->GetHandle());
	groups.AddToTail(pGroup->GetHandle());
	const DmElementHandle_t hFirst = pFirst->GetHandle();

	ASSERT_TRUE(UpdateV8_ControlGroups(pSet));
	EXPECT_EQ(g_pDataModel->GetElement(hFirst), nullptr);
	CDmElement* pRoot = ReadElement(pSet, "rootControlGroup");
	ASSERT_NE(pRoot, nullptr);
	const CDmArrayRef<DmElementHandle_t> children(pRoot, "children");
	ASSERT_EQ(children.Count(), 1);
	const CDmElement* pMouth = g_pDataModel->GetElement(children[0]);
	ASSERT_NE(pMouth, nullptr);
	EXPECT_STREQ(pMouth->GetName(), "mouth");
	const CDmArrayRef<DmElementHandle_t> mouthControls(const_cast<CDmElement*>(pMouth), "controls");
	ASSERT_EQ(mouthControls.Count(), 2);
	EXPECT_EQ(mouthControls[0], pSecond->GetHandle());
	EXPECT_EQ(mouthControls[1], pOther->GetHandle());
}
