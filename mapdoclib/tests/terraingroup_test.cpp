// Terrain groups: inputs rebuilt from the entering names (wiring follows names), resolution into and out of a
// group, nested groups, output listings, lazy refresh, copies, the stored lists, and lookups caught in a cycle.
#include "terraintestsupport.h"

#include "mapworldfiletestsupport.h"

#include <datamodel/dmarrayattributeop.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> TerrainGroupInputNames(CMapTerrainGroupBase* group)
{
	CUtlVector<CTerrainInput*> inputs;
	group->GetInputs(&inputs);
	std::vector<std::string> names;
	for (CTerrainInput* input : inputs)
		names.push_back(input->GetName());
	return names;
}
} // namespace

TEST_F(TerrainTest, AGroupHasOneInputPerEnteringNameWhateverItsCase)
{
	CMapTerrain* terrain = AddTerrain();
	CMapTerrainGroup* group = AddGroup("group", terrain);
	AddGroupInputs("first", group, {"Height", "Mask"});
	AddGroupInputs("second", group, {"mask", "Tint"});
	EXPECT_EQ(TerrainGroupInputNames(group), (std::vector<std::string>{"Height", "Mask", "Tint"}));
	CUtlVector<CTerrainInput*> inputs;
	group->GetInputs(&inputs);
	for (CTerrainInput* input : inputs)
	{
		EXPECT_EQ(input->GetOwner(), group);
		EXPECT_FALSE(input->IsNameVisible());
	}
	// A group-inputs node added later shows up at the next listing.
	AddGroupInputs("third", group, {"Wetness"});
	EXPECT_EQ(TerrainGroupInputNames(group), (std::vector<std::string>{"Height", "Mask", "Tint", "Wetness"}));
	// A group-inputs node answers with its own names.
	CMapTerrainGroupInputs* solo = AddGroupInputs("solo", group, {"A", ""});
	CUtlVector<const char*> names;
	solo->GetOutputNames(&names);
	ASSERT_EQ(names.Count(), 2);
	EXPECT_STREQ(names[1], "");
	EXPECT_TRUE(solo->HasOutputs());
}

TEST_F(TerrainTest, TheWiringOfGroupInputsFollowsTheirNames)
{
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestLayer* heights = AddLayer("heights", terrain);
	CTerrainTestLayer* masks = AddLayer("masks", terrain);
	CMapTerrainGroup* group = AddGroup("group", terrain);
	CMapTerrainGroupInputs* entering = AddGroupInputs("entering", group, {"Height", "Mask"});
	group->FindInputByName("Height")->SetSource(heights, "Out");
	group->FindInputByName("Mask")->SetSource(masks, "Out");

	// Swapped names keep both connections.
	entering->m_ExternalInputs[0] = "Mask";
	entering->m_ExternalInputs[1] = "Height";
	group->SetInputsNeedRefresh();
	EXPECT_EQ(TerrainGroupInputNames(group), (std::vector<std::string>{"Mask", "Height"}));
	EXPECT_EQ(group->FindInputByName("Height")->GetSourceNodeID(), heights->GetNodeID());
	EXPECT_EQ(group->FindInputByName("Mask")->GetSourceNodeID(), masks->GetNodeID());

	// Renaming through the attribute drops the old name's connection.
	IBaseToolAttr* attribute = entering->FindClassAttribute("externalInputs");
	ASSERT_NE(attribute, nullptr);
	ASSERT_NE(attribute->AsArray(), nullptr);
	HToolAttrTableInstance instance = entering->GetToolAttrTableInstance();
	IBaseToolAttr* second = attribute->AsArray()->GetElementAttribute(instance, 1);
	ASSERT_NE(second, nullptr);
	second->AsValue()->SetValueFromString(instance, "Heights", 0);
	EXPECT_TRUE(group->InputsNeedRefresh());
	EXPECT_EQ(TerrainGroupInputNames(group), (std::vector<std::string>{"Mask", "Heights"}));
	EXPECT_EQ(group->FindInputByName("Heights")->GetSourceNodeID(), 0);
	EXPECT_EQ(group->FindInputByName("Mask")->GetSourceNodeID(), masks->GetNodeID());
}

TEST_F(TerrainTest, ValuesCrossTheGroupBoundaryByName)
{
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestLayer* outside = AddLayer("outside", terrain);
	CMapTerrainGroup* group = AddGroup("group", terrain);
	CMapTerrainGroupInputs* entering = AddGroupInputs("entering", group, {"Height"});
	group->FindInputByName("height")->SetSource(outside, "Out");
	CTerrainTestFeature* inside = AddFeature("inside", group);
	inside->m_Input.SetSource(entering, "HEIGHT");
	EXPECT_EQ(inside->m_Input.GetSourceOutput(), static_cast<ITerrainDataSource*>(outside));
	EXPECT_EQ(inside->m_Input.GetSourceElement(), outside);

	CTerrainTestLayer* produced = AddLayer("produced", group);
	CMapTerrainGroupOutputs* leaving = AddGroupOutputs("leaving", group, {{"Out1", produced}});
	CTerrainTestFeature* reader = AddFeature("reader", terrain);
	reader->m_Input.SetSource(group, "Out1");
	EXPECT_EQ(reader->m_Input.GetSourceElement(), produced);
	reader->m_Input.SetSource(group, "Out2");
	EXPECT_EQ(reader->m_Input.GetSourceOutput(), nullptr);
	EXPECT_EQ(leaving->m_InternalInputs[0].GetOwner(), leaving);
	EXPECT_TRUE(leaving->m_InternalInputs[0].IsNameVisible());

	// Nested groups compose: an inner group's output read through the outer group.
	CMapTerrainGroup* nested = AddGroup("nested", group);
	CTerrainTestLayer* deep = AddLayer("deep", nested);
	AddGroupOutputs("nested out", nested, {{"Deep", deep}});
	CTerrainInput& forward = leaving->m_InternalInputs[leaving->m_InternalInputs.AddToTail()];
	forward.SetName("Forwarded");
	forward.SetSource(nested, "deep");
	leaving->BindEntries();
	reader->m_Input.SetSource(group, "forwarded");
	EXPECT_EQ(reader->m_Input.GetSourceElement(), deep);

	// A group-inputs node with no group above it serves nothing.
	CMapTerrainGroupInputs* stray = AddGroupInputs("stray", terrain, {"Height"});
	EXPECT_EQ(stray->FindOutput("Height"), nullptr);
}

TEST_F(TerrainTest, GroupOutputsAreListedInChildOrderAndTheFirstNameWins)
{
	CMapTerrain* terrain = AddTerrain();
	CMapTerrainGroup* group = AddGroup("group", terrain);
	CTerrainTestFeature* reader = AddFeature("reader", terrain);
	CUtlVector<ToolAttrChoice_t<int32>> choices;
	reader->m_Input.GetSourceNodeChoices(&choices);
	EXPECT_EQ(choices.Count(), 1);
	EXPECT_FALSE(group->HasOutputs());
	AddGroupOutputs("empty", group, {});
	EXPECT_FALSE(group->HasOutputs());

	CTerrainTestLayer* first = AddLayer("first", group);
	CTerrainTestLayer* second = AddLayer("second", group);
	AddGroupOutputs("one", group, {{"A", first}});
	AddGroupOutputs("two", group, {{"A", second}, {"B", second}});
	EXPECT_TRUE(group->HasOutputs());
	CUtlVector<const char*> names;
	group->GetOutputNames(&names);
	std::vector<std::string> listed(names.begin(), names.end());
	EXPECT_EQ(listed, (std::vector<std::string>{"A", "A", "B"}));
	EXPECT_EQ(group->FindOutput("a"), static_cast<ITerrainDataSource*>(first));
	// Looking an output up by a listed name leaves the listed names in place (the lookup binds the entries again).
	for (const char* name : names)
		EXPECT_NE(group->FindOutput(name), nullptr) << name;
	EXPECT_STREQ(names[2], "B");
	reader->m_Input.GetSourceNodeChoices(&choices);
	ASSERT_EQ(choices.Count(), 2);
	EXPECT_EQ(choices[1].m_Value, group->GetNodeID());
	// The outputs node is never a source itself.
	CMapTerrainGroupOutputs* outputs = static_cast<CMapTerrainGroupOutputs*>(group->GetChild(0));
	EXPECT_FALSE(outputs->HasOutputs());
	EXPECT_EQ(outputs->FindOutput("A"), nullptr);
}

TEST_F(TerrainTest, GroupsWiredIntoEachOtherAnswerNothingInsteadOfLooping)
{
	CMapTerrain* terrain = AddTerrain();
	CMapTerrainGroup* left = AddGroup("left", terrain);
	CMapTerrainGroup* right = AddGroup("right", terrain);
	CMapTerrainGroupInputs* leftIn = AddGroupInputs("in", left, {"X"});
	CMapTerrainGroupInputs* rightIn = AddGroupInputs("in", right, {"X"});
	// The entries read the entering value X, so each group's output Y is the other group's output Y.
	AddGroupOutputs("out", left, {{"Y", leftIn}})->m_InternalInputs[0].SetSourceOutputName("X");
	AddGroupOutputs("out", right, {{"Y", rightIn}})->m_InternalInputs[0].SetSourceOutputName("X");
	left->FindInputByName("X")->SetSource(right, "Y");
	right->FindInputByName("X")->SetSource(left, "Y");
	// Each lookup walks left -> right -> left ... and gives up.
	EXPECT_EQ(left->FindOutput("Y"), nullptr);
	EXPECT_EQ(right->FindOutput("Y"), nullptr);
	CTerrainTestFeature* reader = AddFeature("reader", terrain);
	reader->m_Input.SetSource(left, "Y");
	reader->SetNeedsUpdate(true);
	EXPECT_EQ(RunFrame(terrain), (std::vector<std::string>{"reader"}));
}

TEST_F(TerrainTest, CopiesOfGroupNodesTakeNamesAndWiring)
{
	CMapTerrain* terrain = AddTerrain();
	CMapTerrainGroup* group = AddGroup("group", terrain);
	CTerrainTestLayer* layer = AddLayer("layer", group);
	CMapTerrainGroupOutputs* from = AddGroupOutputs("from", group, {{"A", layer}, {"B", layer}});
	CMapTerrainGroupOutputs* to = AddGroupOutputs("to", group, {{"Z", nullptr}, {"Y", nullptr}, {"X", nullptr}});
	to->CopyFrom(from, 0);
	ASSERT_EQ(to->m_InternalInputs.Count(), 2);
	EXPECT_EQ(to->m_InternalInputs[0].GetSourceNodeID(), layer->GetNodeID());
	// Wiring only: the entries keep their own names and owner.
	EXPECT_STREQ(to->m_InternalInputs[0].GetName(), "Z");
	EXPECT_EQ(to->m_InternalInputs[1].GetOwner(), to);

	CMapTerrainGroupInputs* names = AddGroupInputs("names", group, {"One"});
	CMapTerrainGroupInputs* source = AddGroupInputs("source", terrain, {"Two", "Three"});
	EXPECT_EQ(TerrainGroupInputNames(group), (std::vector<std::string>{"One"}));
	names->CopyFrom(source, 0);
	EXPECT_TRUE(group->InputsNeedRefresh());
	EXPECT_EQ(TerrainGroupInputNames(group), (std::vector<std::string>{"Two", "Three"}));
}

TEST_F(TerrainTest, AGroupsListsAreStoredAndComeBack)
{
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestLayer* outside = AddLayer("outside", terrain);
	CMapTerrainGroup* group = AddGroup("group", terrain);
	AddGroupInputs("entering", group, {"Height", "Mask"});
	group->FindInputByName("Mask")->SetSource(outside, "Out");
	CTerrainTestLayer* inner = AddLayer("inner", group);
	AddGroupOutputs("leaving", group, {{"Result", inner}});
	const std::string saved = MapWorldFileTest::SaveWorld(m_pDoc->GetWorld(), "keyvalues2");
	CMapWorld* loaded = KeepLoadedWorld(MapWorldFileTest::LoadWorld(saved, true, "groups.zmap"));
	ASSERT_NE(loaded, nullptr);
	CUtlVector<CMapNode*> groups;
	loaded->CollectDescendants(&groups, "CMapTerrainGroup", MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
	ASSERT_EQ(groups.Count(), 1);
	CMapTerrainGroup* back = static_cast<CMapTerrainGroup*>(groups[0]);
	EXPECT_EQ(TerrainGroupInputNames(back), (std::vector<std::string>{"Height", "Mask"}));
	EXPECT_EQ(back->FindInputByName("Mask")->GetSourceNodeID(), outside->GetNodeID());
	EXPECT_EQ(back->FindInputByName("Height")->GetSourceNodeID(), 0);
	CTerrainInput* entry = back->FindOutputEntry("result");
	ASSERT_NE(entry, nullptr);
	EXPECT_STREQ(entry->GetName(), "Result");
	EXPECT_EQ(entry->GetSourceNodeID(), inner->GetNodeID());
}

// The input lookup by name must answer from what m_Inputs holds now, whichever way it changed: renames, edits of the
// "inputs" list through its attribute (as undo and load do), direct edits of the list, and a refresh.
TEST_F(TerrainTest, AGroupFindsItsInputsByNameAfterEveryKindOfChange)
{
	CMapTerrain* terrain = AddTerrain();
	CMapTerrainGroup* group = AddGroup("group", terrain);
	CMapTerrainGroupInputs* entering = AddGroupInputs("entering", group, {"Height", "Mask"});
	ASSERT_EQ(TerrainGroupInputNames(group), (std::vector<std::string>{"Height", "Mask"}));
	CUtlVector<CTerrainInput>& inputs = group->m_Inputs;
	EXPECT_EQ(group->FindInputByName("mask"), &inputs[1]);
	EXPECT_EQ(group->FindInputByName("HEIGHT"), &inputs[0]);
	EXPECT_EQ(group->FindInputByName("Tint"), nullptr);

	// A rename of an entry, as its name attribute does it.
	inputs[0].SetName("Tint");
	EXPECT_EQ(group->FindInputByName("tint"), &inputs[0]);
	EXPECT_EQ(group->FindInputByName("Height"), nullptr);

	// A swap through the list attribute.
	IBaseToolAttr* attribute = group->FindClassAttribute("inputs");
	ASSERT_NE(attribute, nullptr);
	ASSERT_NE(attribute->AsArray(), nullptr);
	const HToolAttrTableInstance instance = group->GetToolAttrTableInstance();
	ASSERT_TRUE(attribute->AsArray()->SwapElements(instance, 0, 1));
	EXPECT_EQ(group->FindInputByName("Mask"), &inputs[0]);
	EXPECT_EQ(group->FindInputByName("Tint"), &inputs[1]);

	// A blank entry inserted at the front through the attribute answers the empty name; a later duplicate loses.
	ASSERT_NE(attribute->AsArray()->InsertElement(instance, 0), nullptr);
	ASSERT_EQ(inputs.Count(), 3);
	EXPECT_EQ(group->FindInputByName(""), &inputs[0]);
	EXPECT_EQ(group->FindInputByName("mask"), &inputs[1]);
	inputs[inputs.AddToTail()].SetName("MASK");
	EXPECT_EQ(group->FindInputByName("Mask"), &inputs[1]);

	// Removals through the attribute and directly.
	ASSERT_TRUE(attribute->AsArray()->RemoveElements(instance, 0, 2));
	EXPECT_EQ(group->FindInputByName(""), nullptr);
	EXPECT_EQ(group->FindInputByName("tint"), &inputs[0]);
	EXPECT_EQ(group->FindInputByName("mask"), &inputs[1]);
	inputs.Remove(0);
	EXPECT_EQ(group->FindInputByName("tint"), nullptr);
	EXPECT_EQ(group->FindInputByName("mask"), &inputs[0]);

	// A whole list put in place, as a load does.
	CUtlVector<CTerrainInput> loaded;
	loaded.SetCount(2);
	loaded[0].SetName("Wetness");
	loaded[1].SetName("Height");
	inputs.Swap(loaded);
	EXPECT_EQ(group->FindInputByName("mask"), nullptr);
	EXPECT_EQ(group->FindInputByName("height"), &inputs[1]);

	// A refresh brings the list back to the entering names, which now include a duplicate of another case.
	entering->m_ExternalInputs.AddToTail(CUtlString("HEIGHT"));
	entering->m_ExternalInputs.AddToTail(CUtlString("Dust"));
	group->SetInputsNeedRefresh();
	EXPECT_EQ(TerrainGroupInputNames(group), (std::vector<std::string>{"Height", "Mask", "Dust"}));
	EXPECT_EQ(group->FindInputByName("wetness"), nullptr);
	EXPECT_EQ(group->FindInputByName("height"), &inputs[0]);
	EXPECT_EQ(group->FindInputByName("dust"), &inputs[2]);
}

// The output lookup by name must answer from the group-outputs nodes as they are now: renames, entries added, swapped
// in or removed, outputs nodes added, moved, reordered and removed.
TEST_F(TerrainTest, AGroupFindsItsOutputsByNameAfterEveryKindOfChange)
{
	CMapTerrain* terrain = AddTerrain();
	CMapTerrainGroup* group = AddGroup("group", terrain);
	CTerrainTestLayer* layer = AddLayer("layer", group);
	CMapTerrainGroupOutputs* first = AddGroupOutputs("first", group, {{"Height", layer}, {"Mask", layer}});
	CUtlVector<CTerrainInput>& entries = first->m_InternalInputs;
	EXPECT_EQ(group->FindOutputEntry("MASK"), &entries[1]);
	EXPECT_EQ(group->FindOutputEntry("height"), &entries[0]);
	EXPECT_EQ(group->FindOutputEntry("Tint"), nullptr);
	EXPECT_TRUE(group->HasOutputs());

	// A rename in place.
	entries[0].SetName("Tint");
	EXPECT_EQ(group->FindOutputEntry("tint"), &entries[0]);
	EXPECT_EQ(group->FindOutputEntry("Height"), nullptr);

	// An entry added at the tail, and a whole list swapped in (as a load puts one in place).
	entries[entries.AddToTail()].SetName("Dust");
	EXPECT_EQ(group->FindOutputEntry("dust"), &entries[2]);
	CUtlVector<CTerrainInput> loaded;
	loaded.SetCount(1);
	loaded[0].SetName("Wetness");
	entries.Swap(loaded);
	EXPECT_EQ(group->FindOutputEntry("dust"), nullptr);
	EXPECT_EQ(group->FindOutputEntry("wetness"), &entries[0]);
	EXPECT_EQ(group->FindOutputEntry("wetness")->GetOwner(), first);

	// A second outputs node: its names join, and the first node in child order keeps a name they share.
	CMapTerrainGroupOutputs* second = AddGroupOutputs("second", group, {{"Wetness", layer}, {"Snow", layer}});
	EXPECT_EQ(group->FindOutputEntry("snow"), &second->m_InternalInputs[1]);
	EXPECT_EQ(group->FindOutputEntry("wetness"), &entries[0]);
	// Once the first node is moved behind the second, the second wins the shared name.
	group->RemoveChild(first, false);
	ASSERT_TRUE(group->AddChild(first));
	ASSERT_EQ(group->GetChild(group->GetChildCount() - 1), first);
	EXPECT_EQ(group->FindOutputEntry("wetness"), &second->m_InternalInputs[0]);
	// The child list rewritten through its attribute, as an undo puts an order back: no entry is made or renamed.
	CDmAttribute* children = static_cast<CDmElement*>(group)->FindAttribute("children");
	ASSERT_NE(children, nullptr);
	ASSERT_EQ(group->GetChild(1), second);
	{
		CDmArrayRef<DmElementHandle_t> handles(children);
		handles.Set(1, first->GetHandle());
		handles.Set(2, second->GetHandle());
	}
	ASSERT_EQ(group->GetChild(1), first);
	EXPECT_EQ(group->FindOutputEntry("wetness"), &entries[0]);
	// Emptied through a swap, it gives the name back.
	CUtlVector<CTerrainInput> none;
	second->m_InternalInputs.Swap(none);
	EXPECT_EQ(group->FindOutputEntry("wetness"), &entries[0]);
	EXPECT_EQ(group->FindOutputEntry("snow"), nullptr);
	second->m_InternalInputs.Swap(none);
	EXPECT_EQ(group->FindOutputEntry("snow"), &second->m_InternalInputs[1]);

	// Moved out of the group, a node's names leave with it; the group's own listing follows.
	group->RemoveChild(second, false);
	terrain->AddChild(second);
	EXPECT_EQ(group->FindOutputEntry("snow"), nullptr);
	CUtlVector<const char*> names;
	group->GetOutputNames(&names);
	ASSERT_EQ(names.Count(), 1);
	EXPECT_STREQ(names[0], "Wetness");
	// Moved back in, they come back with it.
	terrain->RemoveChild(second, false);
	ASSERT_TRUE(group->AddChild(second));
	EXPECT_EQ(group->FindOutputEntry("snow"), &second->m_InternalInputs[1]);
	terrain->RemoveChild(second, false);
	ASSERT_TRUE(terrain->AddChild(second));
	EXPECT_EQ(group->FindOutputEntry("snow"), nullptr);
	entries.RemoveAll();
	EXPECT_EQ(group->FindOutputEntry("wetness"), nullptr);
	EXPECT_FALSE(group->HasOutputs());
}
