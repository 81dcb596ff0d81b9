// Terrain inputs: source choices, wiring that compares before it stores and tells its owner, resolution confined to
// the owner's element set, copies that carry the wiring only, and the stored child element.
#include "terraintestsupport.h"

#include "mapworldfiletestsupport.h"

#include <toolattributes/toolattrtable.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Flattens each choice to "value=label", so one vector comparison checks ids, labels and order
// together: value 0 labelled None becomes "0=None".
std::vector<std::string> TerrainInputChoiceLabels(const CUtlVector<ToolAttrChoice_t<int32>>& choices)
{
	std::vector<std::string> labels;
	for (const ToolAttrChoice_t<int32>& choice : choices)
		labels.push_back(std::to_string(choice.m_Value) + "=" + choice.m_sLabel.Get());
	return labels;
}
} // namespace

// Offers are judged from the whole returned list, so a source that should be absent fails the
// comparison as surely as one that is missing.
TEST_F(TerrainTest, SourceChoicesListTheSetsOtherSources)
{
	// With no terrain above it, this feature has no set to draw sources from, and only the None
	// entry with id 0 is left.
	CTerrainTestFeature* loose = AddFeature("loose", nullptr);
	CUtlVector<ToolAttrChoice_t<int32>> choices;
	loose->m_Input.GetSourceNodeChoices(&choices);
	EXPECT_EQ(TerrainInputChoiceLabels(choices), (std::vector<std::string>{"0=None"}));

	CMapTerrain* terrain = AddTerrain();
	CTerrainTestLayer* a = AddLayer("a", terrain);
	CTerrainTestFeature* feature = AddFeature("feature", terrain);
	AddFeature("other feature", terrain);
	CTerrainTestLayer* b = AddLayer("b", terrain);
	// Only b gets a display name, which covers both label forms: with id 7 it would read "7=(7)
	// Tint", while the unnamed a falls back to "Test Layer".
	b->SetDisplayName("Tint");
	CMapTerrainGroup* group = AddGroup("group", terrain);
	// This layer sits in the group's own set, so the feature, a direct child of the terrain, must
	// not be offered it.
	AddLayer("inside", group);
	// The vector still holds the "0=None" of the loose feature. The expected list has a single
	// None, so the call has to replace the contents rather than append.
	feature->m_Input.GetSourceNodeChoices(&choices);
	const std::string idA = std::to_string(a->GetNodeID());
	const std::string idB = std::to_string(b->GetNodeID());
	// Features and a group without outputs are no sources; a layer never offers itself.
	EXPECT_EQ(TerrainInputChoiceLabels(choices),
		(std::vector<std::string>{"0=None", idA + "=(" + idA + ") Test Layer", idB + "=(" + idB + ") Tint"}));
	CTerrainInput& own = a->AddInput("self");
	own.GetSourceNodeChoices(&choices);
	EXPECT_EQ(TerrainInputChoiceLabels(choices), (std::vector<std::string>{"0=None", idB + "=(" + idB + ") Tint"}));

	CUtlVector<ToolAttrChoice_t<CUtlString>> outputs;
	// No source is wired yet, so there is no element whose outputs could be listed; the list fills
	// only after SetSource below.
	feature->m_Input.GetSourceOutputChoices(&outputs);
	EXPECT_EQ(outputs.Count(), 0);
	feature->m_Input.SetSource(a, "Out");
	feature->m_Input.GetSourceOutputChoices(&outputs);
	ASSERT_EQ(outputs.Count(), 1);
	EXPECT_STREQ(outputs[0].m_Value.Get(), "Out");
	EXPECT_STREQ(outputs[0].m_sLabel.Get(), "Out");
}

TEST_F(TerrainTest, WiringChangesTellTheOwnerOnlyWhenSomethingChanged)
{
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestLayer* a = AddLayer("a", terrain);
	CTerrainTestLayer* b = AddLayer("b", terrain);
	CTerrainTestFeature* feature = AddFeature("feature", terrain);
	CTerrainInput& input = feature->m_Input;
	struct Step_t
	{
		const char* m_pWhat;
		std::function<void()> m_Do;
		bool m_bNotifies;
	};
	// The steps share one input and each starts from the wiring the step before left, so their
	// order decides the expected flags. "id of b" changes a/Out to b/Out, "other output" gives
	// b/Height, and "by id" goes back to a/Out. "clear again" is silent only because the null
	// source has already cleared everything.
	const Step_t steps[] = {
		{"wire to a", [&] { input.SetSource(a, "Out"); }, true},
		{"same again", [&] { input.SetSource(a, "Out"); }, false},
		{"other case", [&] { input.SetSourceOutputName("OUT"); }, false},
		{"same id", [&] { input.SetSourceNodeID(a->GetNodeID()); }, false},
		{"id of b keeps the output", [&] { input.SetSourceNodeID(b->GetNodeID()); }, true},
		{"other output", [&] { input.SetSourceOutputName("Height"); }, true},
		{"by id", [&] { input.SetSource(a->GetNodeID(), "Out"); }, true},
		{"null source clears", [&] { input.SetSource(static_cast<CMapTerrainElement*>(nullptr), "Out"); }, true},
		{"clear again", [&] { input.ClearSource(); }, false},
	};
	for (const Step_t& step : steps)
	{
		// Cleared before each step, so a set flag afterwards can come from that step alone.
		feature->SetNeedsUpdate(false);
		step.m_Do();
		EXPECT_EQ(feature->NeedsUpdate(), step.m_bNotifies) << step.m_pWhat;
	}
	// The null source was passed together with "Out"; the empty name below shows that the output
	// name is dropped along with the id.
	EXPECT_EQ(input.GetSourceNodeID(), 0);
	EXPECT_STREQ(input.GetSourceOutputName(), "");

	// Through the attribute, with the same comparison.
	IBaseToolAttr* attribute = feature->FindClassAttribute("heightInput");
	ASSERT_NE(attribute, nullptr);
	// The input is a nested table inside the feature's attributes, so its own attributes are
	// looked up and set on this sub-instance, not on the feature's instance.
	HToolAttrTableInstance sub = attribute->GetSubTableInstance(feature->GetToolAttrTableInstance());
	IBaseToolAttr* sourceNode = ToolAttrTable_FindAttributeByName(sub, "sourceNodeId");
	ASSERT_NE(sourceNode, nullptr);
	feature->SetNeedsUpdate(false);
	// The steps above left the id at 0, so storing b's id is a real change and must reach the
	// owner.
	sourceNode->AsValue()->SetValueFromString(sub, std::to_string(b->GetNodeID()).c_str(), 0);
	EXPECT_EQ(input.GetSourceNodeID(), b->GetNodeID());
	EXPECT_TRUE(feature->NeedsUpdate());
	// The name is shown only on inputs that carry the visible flag.
	IBaseToolAttr* name = ToolAttrTable_FindAttributeByName(sub, "inputName");
	ASSERT_NE(name, nullptr);
	EXPECT_TRUE(name->IsHiddenByDefault(sub));
	input.SetNameVisible(true);
	EXPECT_FALSE(name->IsHiddenByDefault(sub));
}

// Wiring is stored as a plain id and checked against the owner's set only when it is resolved.
TEST_F(TerrainTest, InputsResolveOnlyWithinTheirOwnersSet)
{
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestLayer* layer = AddLayer("layer", terrain);
	CTerrainTestFeature* feature = AddFeature("feature", terrain);
	CMapTerrainGroup* group = AddGroup("group", terrain);
	CTerrainTestFeature* inGroup = AddFeature("in group", group);
	CMapTerrain* other = AddTerrain("other");
	CTerrainTestLayer* foreign = AddLayer("foreign", other);
	CMapNode* plain = AddNode("plain", terrain);

	struct Case_t
	{
		const char* m_pWhat;
		CTerrainInput* m_pInput;
		int32 m_nId;
		CMapTerrainElement* m_pExpected;
	};
	// Only the first id names an element in the same set as its input. The group case shows that
	// sets do not nest: an input inside a group cannot reach a layer of the terrain around it.
	const Case_t cases[] = {
		{"a layer beside it", &feature->m_Input, layer->GetNodeID(), layer},
		{"a layer of another terrain", &feature->m_Input, foreign->GetNodeID(), nullptr},
		{"the enclosing terrain's layer from inside a group", &inGroup->m_Input, layer->GetNodeID(), nullptr},
		{"a node that is no element", &feature->m_Input, plain->GetNodeID(), nullptr},
		{"the world", &feature->m_Input, 1, nullptr},
		{"no node", &feature->m_Input, 987654, nullptr},
	};
	for (const Case_t& c : cases)
	{
		c.m_pInput->SetSource(c.m_nId, "Out");
		EXPECT_EQ(c.m_pInput->ResolveSourceNode(), c.m_pExpected) << c.m_pWhat;
		EXPECT_EQ(c.m_pInput->GetSourceElement(), c.m_pExpected) << c.m_pWhat;
		// An output can be found only through a resolved element, so it must be null in exactly
		// the cases where the element is.
		EXPECT_EQ(c.m_pInput->GetSourceOutput() != nullptr, c.m_pExpected != nullptr) << c.m_pWhat;
		// The stored wiring stays whatever it resolves to.
		EXPECT_EQ(c.m_pInput->GetSourceNodeID(), c.m_nId) << c.m_pWhat;
	}
	// Without an owner nothing resolves.
	CTerrainInput ownerless;
	// The id is that of an existing layer, so the null result comes from the missing owner and not
	// from a bad id.
	ownerless.SetSource(layer->GetNodeID(), "Out");
	EXPECT_EQ(ownerless.ResolveSourceNode(), nullptr);
}

TEST_F(TerrainTest, CopiesCarryTheWiringButNotNamesOrOwners)
{
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestLayer* layer = AddLayer("layer", terrain);
	CTerrainTestFeature* from = AddFeature("from", terrain);
	CTerrainTestFeature* to = AddFeature("to", terrain);
	from->m_Input.SetSource(layer, "Out");
	// Set on the source only, so the false values expected below prove that the flag is not
	// copied.
	from->m_Input.SetNameVisible(true);

	// A copy-constructed input belongs to nobody until an owner takes it, hence the null owner and
	// empty name beside the copied wiring.
	CTerrainInput copy(from->m_Input);
	EXPECT_EQ(copy.GetSourceNodeID(), layer->GetNodeID());
	EXPECT_STREQ(copy.GetSourceOutputName(), "Out");
	EXPECT_EQ(copy.GetOwner(), nullptr);
	EXPECT_STREQ(copy.GetName(), "");
	EXPECT_FALSE(copy.IsNameVisible());

	to->SetNeedsUpdate(false);
	// Here the target input already exists: it takes the wiring but keeps its own owner and name.
	// The owner must stay "to", or later changes would notify the wrong feature.
	to->CopyFrom(from, 0);
	EXPECT_EQ(to->m_Input.GetSourceNodeID(), layer->GetNodeID());
	EXPECT_EQ(to->m_Input.GetOwner(), to);
	EXPECT_STREQ(to->m_Input.GetName(), "heightInput");
	EXPECT_FALSE(to->m_Input.IsNameVisible());
	EXPECT_TRUE(to->NeedsUpdate());
	to->SetNeedsUpdate(false);
	// The second copy brings equal wiring, so the compare-before-store rule holds for copies too
	// and no update is requested.
	to->CopyFrom(from, 0);
	EXPECT_FALSE(to->NeedsUpdate());
}

TEST_F(TerrainTest, AnInputIsStoredAsAChildElementAndComesBack)
{
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestLayer* layer = AddLayer("layer", terrain);
	CTerrainTestFeature* feature = AddFeature("feature", terrain);
	feature->m_Input.SetSource(layer, "Out");
	// Saved in the text encoding so that the stored names, types and values can be searched for as
	// plain strings.
	const std::string saved = MapWorldFileTest::SaveWorld(m_pDoc->GetWorld(), "keyvalues2");
	EXPECT_NE(saved.find("\"heightInput\" \"DmElement\""), std::string::npos);
	EXPECT_NE(saved.find("\"sourceOutputName\" \"string\" \"Out\""), std::string::npos);
	EXPECT_NE(saved.find("\"sourceNodeId\" \"int\" \"" + std::to_string(layer->GetNodeID()) + "\""), std::string::npos);
	CMapWorld* loaded = KeepLoadedWorld(MapWorldFileTest::LoadWorld(saved, true, "terrain.zmap"));
	ASSERT_NE(loaded, nullptr);
	CUtlVector<CMapNode*> features;
	loaded->CollectDescendants(&features, "CTerrainTestFeature", MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
	ASSERT_EQ(features.Count(), 1);
	const CTerrainInput& back = static_cast<CTerrainTestFeature*>(features[0])->m_Input;
	// The reference is only a number in the file, so it is compared with the id the layer had in
	// the document that was saved.
	EXPECT_EQ(back.GetSourceNodeID(), layer->GetNodeID());
	EXPECT_STREQ(back.GetSourceOutputName(), "Out");
	EXPECT_STREQ(back.GetName(), "heightInput");
}
