// Movie-object steps 11 to 15: display sets, bookmark sets, flattened animation set groups, constraint back
// references and vertex stream names.
#include "updatetestfixture.h"

#include "../src/updatesteps.h"

#include <string>

// Feeds small element trees to movie-object steps 11 to 15 and compares the printed result with
// the text expected. Stepped runs one step on one input, and the numbers in its dump show whether
// two places share an element or hold separate ones. A dump starts at the root and so cannot show
// elements that were cut loose but still exist; where destruction matters, a test also walks all
// elements the data model has allocated.
TEST_F(DmxUpdateTest, StepElevenMovesDisplaySetsToAnimationSets)
{
	// One display set used by controls of two animation sets: the first set found gets it, the second a copy that
	// its own controls now use. A display set no control uses goes nowhere.
	const char* input = R"("DmElement" {
		"sets" "element_array" [
			"DmeAnimationSet" { "name" "string" "A" "controls" "element_array" [
				"DmElement" { "name" "string" "c1" "displaySet" "element" "00000000-0000-0000-0000-000000000301" } ] },
			"DmeAnimationSet" { "name" "string" "B" "controls" "element_array" [
				"DmElement" { "name" "string" "c2" "displaySet" "element" "00000000-0000-0000-0000-000000000301" } ] } ]
		"group" "DmeAnimationSetGroup" { "displaySets" "element_array" [
			"DmeControlDisplaySet" { "id" "elementid" "00000000-0000-0000-0000-000000000301" "name" "string" "ds" },
			"DmeControlDisplaySet" { "name" "string" "unused" } ] } })";
	// Set A refers to the display set as #3 and set B to #6, which has the same name: two
	// elements, so a change for one set no longer reaches the other. In each set the control and
	// the displaySets list share one number. The group has lost its displaySets attribute
	// altogether.
	const std::string expected = R"(#0 DmElement ""
		sets element_array
		[0] #1 DmeAnimationSet "A"
		controls element_array
		[0] #2 DmElement "c1"
		displaySet element #3 DmeControlDisplaySet "ds"
		displaySets element_array
		[0] #3
		[1] #4 DmeAnimationSet "B"
		controls element_array
		[0] #5 DmElement "c2"
		displaySet element #6 DmeControlDisplaySet "ds"
		displaySets element_array
		[0] #6
		group element #7 DmeAnimationSetGroup "")";
	EXPECT_EQ(Stepped(UpdateV11_DisplaySetsToAnimationSets, input), Trimmed(expected));
}

TEST_F(DmxUpdateTest, StepsTwelveAndThirteenMakeBookmarkSetsAndFlattenGroups)
{
	// In the second case "top" has an empty bookmark list, so it gets no set of its own, while
	// "sub" gets one named after it. The clip's own bookmarks go into "default set", which stays
	// at index 0, the value of activeBookmarkSet.
	const StepCase_t cases[] = {
		{"a clip without bookmarks or groups gets an empty default set",
			R"("DmeFilmClip" { })", R"(#0 DmeFilmClip ""
			activeBookmarkSet int 0
			bookmarkSets element_array
			[0] #1 DmeBookmarkSet "default set"
			bookmarks element_array)"},
		{"groups with bookmarks get sets in depth-first order; an empty list gets none but goes",
			R"("DmeFilmClip" { "bookmarks" "element_array" [ "DmElement" { "name" "string" "m" } ]
				"animationSetGroups" "element_array" [
					"DmeAnimationSetGroup" { "name" "string" "top" "bookmarks" "element_array" [ ]
						"children" "element_array" [ "DmeAnimationSetGroup" { "name" "string" "sub"
							"bookmarks" "element_array" [ "DmElement" { "name" "string" "s" } ] } ] } ] })",
			R"(#0 DmeFilmClip ""
			animationSetGroups element_array
			[0] #1 DmeAnimationSetGroup "top"
			children element_array
			[0] #2 DmeAnimationSetGroup "sub"
			activeBookmarkSet int 0
			bookmarkSets element_array
			[0] #3 DmeBookmarkSet "default set"
			bookmarks element_array
			[0] #4 DmElement "m"
			[1] #5 DmeBookmarkSet "sub"
			bookmarks element_array
			[0] #6 DmElement "s")"},
	};
	for (const StepCase_t& c : cases)
		EXPECT_EQ(Stepped(UpdateV12_BookmarkSets, c.m_pInput), Trimmed(c.m_pExpected)) << c.m_pName;

	// Sets land in depth-first pre-order; both groups are destroyed.
	EXPECT_EQ(Stepped(UpdateV13_FlattenAnimationSetGroups, R"("DmeFilmClip" {
		"animationSetGroups" "element_array" [
			"DmeAnimationSetGroup" { "name" "string" "flat top" "animationSets" "element_array" [ "DmeAnimationSet" { "name" "string" "a" } ]
				"children" "element_array" [ "DmeAnimationSetGroup" { "name" "string" "flat sub"
					"animationSets" "element_array" [ "DmeAnimationSet" { "name" "string" "b" } ] } ] } ] })"),
		Trimmed(R"(#0 DmeFilmClip ""
		animationSets element_array
		[0] #1 DmeAnimationSet "a"
		[1] #2 DmeAnimationSet "b")"));
	// Goes through all allocated elements, since a group that was merely unlinked would be missing
	// from the dump above.
	for (DmElementHandle_t h = g_pDataModel->FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID;
		 h = g_pDataModel->NextAllocatedElement(h))
		if (const CDmElement* pElement = g_pDataModel->GetElement(h))
		{
			// rfind with position 0 tests for a prefix. Both groups have names starting with
			// "flat", which sets them apart from groups the earlier cases leave loaded.
			EXPECT_NE(std::string(pElement->GetName()).rfind("flat", 0), 0u) << pElement->GetName();
		}
}

TEST_F(DmxUpdateTest, StepsFourteenAndFifteenDropBackReferencesAndRenameStreams)
{
	// The element type decides. DmeDag loses parentConstraint, while DmeJoint and the aim operator
	// keep theirs; the operator loses embeddedTarget instead.
	EXPECT_EQ(Stepped(UpdateV14_ConstraintBackReferences, R"("DmElement" { "l" "element_array" [
		"DmeDag" { "parentConstraint" "int" "1" "keep" "int" "1" },
		"DmeJoint" { "parentConstraint" "int" "1" },
		"DmeRigAimConstraintOperator" { "embeddedTarget" "element" "" "parentConstraint" "int" "1" } ] })"),
		Trimmed(R"(#0 DmElement ""
		l element_array
		[0] #1 DmeDag ""
		keep int 1
		[1] #2 DmeJoint ""
		parentConstraint int 1
		[2] #3 DmeRigAimConstraintOperator ""
		parentConstraint int 1)"));

	// Old names match without regard to letter case, both as attribute names and as entries of
	// vertexFormat: "NORMALS" becomes normal$0. An ending is carried over, so jointWeightsIndices
	// becomes blendweights$0Indices. The attribute "normals" keeps its name because normal$0 is
	// already taken in this element, yet the format entry still changes.
	EXPECT_EQ(Stepped(UpdateV15_VertexStreamNames, R"("DmeVertexData" {
		"Positions" "vector3_array" [ ] "weightweight$0" "float_array" [ ] "jointWeightsIndices" "int_array" [ ]
		"vertexFormat" "string_array" [ "positions", "NORMALS", "weightweight$0", "other" ]
		"normals" "vector3_array" [ ] "normal$0" "vector3_array" [ ] })"),
		Trimmed(R"(#0 DmeVertexData ""
		position$0 vector3_array []
		weightweight$0 float_array []
		blendweights$0Indices int_array []
		vertexFormat string_array [position$0, normal$0, weightweight$0, other]
		normals vector3_array []
		normal$0 vector3_array [])"));
}
