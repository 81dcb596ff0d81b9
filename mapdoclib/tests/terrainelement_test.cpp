// Terrain elements: class identity and descriptors, placement pinned to identity, matrices and transform from the
// outermost terrain, descriptions and the name event, element sets and listings, and what a map file keeps.
#include "terraintestsupport.h"

#include "mapworldfiletestsupport.h"

#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <keyvalues3/keyvalues3.h>
#include <mathlib/vmatrix.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Flattens a listing to node names in listing order, so one comparison checks membership, order
// and duplicates, and a failure prints readable names instead of pointers.
std::vector<std::string> TerrainElementNames(const CUtlVector<CMapTerrainElement*>& elements)
{
	std::vector<std::string> names;
	for (CMapTerrainElement* element : elements)
		names.push_back(element->GetName());
	return names;
}

// Compares exactly, with no tolerance: an element is expected to report the identity values
// themselves, not the result of arithmetic that comes close to them.
void TerrainElementExpectIdentity(const CMapNode* node)
{
	EXPECT_EQ(node->GetOrigin(), Vector(0, 0, 0));
	EXPECT_EQ(node->GetAngles().x, 0.0f);
	EXPECT_EQ(node->GetAngles().y, 0.0f);
	EXPECT_EQ(node->GetAngles().z, 0.0f);
	EXPECT_EQ(node->GetScales(), Vector(1, 1, 1));
}
} // namespace

TEST_F(TerrainTest, EachTerrainClassHasItsDescriptorCategoryAndKinds)
{
	// One row for each class. The strings are compared by content, and each row is checked against
	// a freshly made node of that type.
	struct Case_t
	{
		const char* m_pType;
		const char* m_pDisplay;
		// Null means the descriptor carries no category; the check below compares it as an empty
		// string.
		const char* m_pCategory;
		bool m_bIsGroup;
		// Ordered from the class itself up to CMapTerrainElement, because the index of a name
		// doubles as its expected inheritance depth. A class inserted into a chain shifts each
		// entry after it.
		std::vector<const char*> m_Kinds;
	};
	const Case_t cases[] = {
		{"CMapTerrainElement", "", nullptr, false, {"CMapTerrainElement"}},
		{"CMapTerrainFeature", "Terrain Feature", nullptr, false, {"CMapTerrainFeature", "CMapTerrainElement"}},
		{"CMapTerrainGroupBase", "", nullptr, false, {"CMapTerrainGroupBase", "CMapTerrainElement"}},
		{"CMapTerrainGroup", "Group", "Groups", true, {"CMapTerrainGroup", "CMapTerrainGroupBase", "CMapTerrainElement"}},
		{"CMapTerrainGroupInputs", "Group Inputs", "Groups", false, {"CMapTerrainGroupInputs", "CMapTerrainElement"}},
		{"CMapTerrainGroupOutputs", "Group Outputs", "Groups", false, {"CMapTerrainGroupOutputs", "CMapTerrainElement"}},
		{"CMapTerrainDetail", "Detail Objects", "Features", false,
			{"CMapTerrainDetail", "CMapTerrainFeature", "CMapTerrainElement"}},
		{"CMapTerrainGrass", "Grass", "Features", false, {"CMapTerrainGrass", "CMapTerrainFeature", "CMapTerrainElement"}},
		{"CMapTerrainGround", "Ground", "Features", false, {"CMapTerrainGround", "CMapTerrainFeature", "CMapTerrainElement"}},
		{"CMapTerrainPrefab", "Prefab Group", nullptr, false,
			{"CMapTerrainPrefab", "CMapTerrainGroupBase", "CMapTerrainElement"}},
		{"CMapTerrainLayer", "", nullptr, false, {"CMapTerrainLayer", "CMapTerrainElement"}},
		{"CMapTerrainLayerComposite", "Composite Layer", "Layer Composite Operators", false,
			{"CMapTerrainLayerComposite", "CMapTerrainLayer", "CMapTerrainElement"}},
		{"CMapTerrainLayerImage", "Image Layer", "Source Data Layers", false,
			{"CMapTerrainLayerImage", "CMapTerrainLayer", "CMapTerrainElement"}},
		{"CMapTerrainLayerPaintable", "Paintable Layer", "Source Data Layers", false,
			{"CMapTerrainLayerPaintable", "CMapTerrainLayer", "CMapTerrainElement"}},
		{"CMapTerrainLayerWorldHeight", "World Height", "Source Data Layers", false,
			{"CMapTerrainLayerWorldHeight", "CMapTerrainLayer", "CMapTerrainElement"}},
	};
	for (const Case_t& c : cases)
	{
		CMapNode* node = MakeNode(c.m_pType, "e");
		ASSERT_NE(node, nullptr) << c.m_pType;
		EXPECT_STREQ(node->GetMapClassName(), c.m_pType);
		const CMapClassInfo* info = node->GetMapClassInfo();
		ASSERT_NE(info, nullptr);
		EXPECT_STREQ(info->GetDisplayName(), c.m_pDisplay) << c.m_pType;
		// The metadata is only read here. It may be null, in which case the two checks below take
		// an empty category and "not a group".
		KeyValues3* metadata = const_cast<KeyValues3*>(info->GetMetadata());
		const char* category = metadata ? metadata->GetMemberString("terrain_elemment_graph_category", "") : "";
		EXPECT_STREQ(category, c.m_pCategory ? c.m_pCategory : "") << c.m_pType;
		EXPECT_EQ(metadata && metadata->GetMemberBool("terrain_element_is_group", false), c.m_bIsGroup) << c.m_pType;
		// For CMapTerrainGroup the depths run 0 for itself, 1 for CMapTerrainGroupBase and 2 for
		// CMapTerrainElement, which leaves MapNode at 3, the size of the list.
		for (int depth = 0; depth < int(c.m_Kinds.size()); ++depth)
		{
			EXPECT_TRUE(node->IsKindOfMapClass(c.m_Kinds[depth])) << c.m_pType << " " << c.m_Kinds[depth];
			// The lookup by name must ignore letter case, so it is given the lower-case spelling
			// while the check above uses the declared one.
			std::string lower = c.m_Kinds[depth];
			std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
			EXPECT_TRUE(node->IsKindOfMapClassByName(lower.c_str())) << c.m_pType << " " << lower;
			EXPECT_EQ(node->GetInheritanceDepth(g_pDataModel->GetSymbol(c.m_Kinds[depth])), depth);
		}
		// Elements are map nodes by type, not kinds of the node class by map class.
		EXPECT_EQ(node->GetInheritanceDepth(g_pDataModel->GetSymbol("MapNode")), int(c.m_Kinds.size()));
		EXPECT_FALSE(node->IsKindOfMapClass("CMapNode")) << c.m_pType;
		EXPECT_FALSE(node->IsKindOfMapClassByName("cmapnode")) << c.m_pType;
		g_pDataModel->DestroyElement(node->GetHandle());
	}
	// The terrain is checked apart from the table because its direct base is CMapBox, so it does
	// not fit chains that end in CMapTerrainElement.
	CMapTerrain* terrain = AddTerrain();
	EXPECT_STREQ(terrain->GetMapClassInfo()->GetDisplayName(), "Terrain");
	EXPECT_TRUE(terrain->IsKindOfMapClass("CMapBox"));
	EXPECT_EQ(terrain->GetInheritanceDepth(g_pDataModel->GetSymbol("CMapBox")), 1);
}

TEST_F(TerrainTest, CreateFunctionsMakeTheirTypeAndRecordTheSite)
{
	const CMapClassInfo* infos[] = {&CMapTerrainElement::GetClassInfo(), &CMapTerrainFeature::GetClassInfo(),
		&CMapTerrain::GetClassInfo(), &CMapTerrainGroup::GetClassInfo(), &CMapTerrainGroupInputs::GetClassInfo(),
		&CMapTerrainGroupOutputs::GetClassInfo()};
	for (const CMapClassInfo* info : infos)
	{
		// Calls the descriptor's own create function with a made-up file and line, so the values
		// read back below can only have come from these arguments.
		CMapNode* node = info->GetCreateFunction()(m_pDoc->GetFileId(), "made", "site.cpp", 42);
		ASSERT_NE(node, nullptr) << info->GetClassName();
		EXPECT_TRUE(node->IsMapClass(info->GetClassName()));
		EXPECT_STREQ(node->GetCreationFile(), "site.cpp");
		EXPECT_EQ(node->GetCreationLine(), 42);
		g_pDataModel->DestroyElement(node->GetHandle());
	}
}

TEST_F(TerrainTest, AnElementKeepsIdentityPlacementWhateverItIsGiven)
{
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestLayer* layer = AddLayer("layer", terrain);
	// Each value differs from identity in every component, so a setter that let even one through
	// would show in the check that follows.
	layer->SetOrigin(Vector(5, 6, 7));
	layer->SetAngles(QAngle(10, 20, 30));
	layer->SetScales(Vector(2, 3, 4));
	TerrainElementExpectIdentity(layer);
	VMatrix move;
	SetIdentityVMatrix(move);
	// The last column of the matrix holds the translation, so this is a move of 100 units along x.
	move.m[0][3] = 100.0f;
	layer->DoTransform(move, 0);
	TerrainElementExpectIdentity(layer);
	// Zero means that no kind of transform is offered for the element, in line with the setters
	// and DoTransform leaving it in place.
	EXPECT_EQ(layer->GetTransformCapabilities(false), 0);
	EXPECT_TRUE(layer->IsOriginAttributeSuppressed());
	EXPECT_TRUE(layer->IsScalesAttributeSuppressed());
}

TEST_F(TerrainTest, MatricesAndTransformComeFromTheOutermostTerrain)
{
	// With no terrain above it, a layer falls back to the identity matrix and a default-built
	// transform instead of failing.
	CTerrainTestLayer* loose = AddLayer("loose", nullptr);
	matrix3x4_t m;
	loose->GetLocalMatrix(m);
	EXPECT_EQ(m[0][3], 0.0f);
	EXPECT_EQ(m[0][0], 1.0f);
	TerrainTransform none;
	loose->GetTerrainTransform(&none);
	EXPECT_EQ(none, TerrainTransform());

	CMapTerrain* outer = AddTerrain("outer");
	outer->SetOrigin(Vector(100, 200, 300));
	CMapTerrain* inner = AddTerrain("inner", outer);
	// The offset tells the outcomes apart: using the inner terrain would give an x of -5 and
	// adding both would give 95, while the outermost alone gives 100.
	inner->SetOrigin(Vector(-5, -5, -5));
	CTerrainTestLayer* layer = AddLayer("layer", inner);
	layer->GetLocalMatrix(m);
	EXPECT_EQ(m[0][3], 100.0f);
	EXPECT_EQ(m[1][3], 200.0f);
	EXPECT_EQ(m[2][3], 300.0f);
	TerrainTransform transform;
	layer->GetTerrainTransform(&transform);
	EXPECT_EQ(transform.m_vOrigin, Vector(100, 200, 300));
	// The cached copy must already agree with the transform worked out on request, although the
	// outer terrain was moved before the layer was added.
	EXPECT_EQ(layer->GetCachedTerrainTransform().m_vOrigin, Vector(100, 200, 300));
	EXPECT_EQ(FindOutermostTerrain(layer), outer);
	// The search looks above the node it is given, so a terrain with no terrain over it yields
	// null rather than itself.
	EXPECT_EQ(FindOutermostTerrain(outer), nullptr);
}

TEST_F(TerrainTest, MovingOrResizingTheTerrainReachesEveryElementOnce)
{
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestLayer* direct = AddLayer("direct", terrain);
	CMapTerrainGroup* group = AddGroup("group", terrain);
	CTerrainTestLayer* grouped = AddLayer("grouped", group);
	// The counts are taken once the tree stands, so that changes counted while building it do not
	// disturb the differences checked below.
	const int directBefore = direct->m_nTransformChanges;
	const int groupedBefore = grouped->m_nTransformChanges;
	terrain->SetOrigin(Vector(1, 2, 3));
	EXPECT_EQ(direct->GetCachedTerrainTransform().m_vOrigin, Vector(1, 2, 3));
	EXPECT_EQ(grouped->GetCachedTerrainTransform().m_vOrigin, Vector(1, 2, 3));
	terrain->SetScales(Vector(2048, 1024, 512));
	EXPECT_EQ(grouped->GetCachedTerrainTransform().m_vScales, Vector(2048, 1024, 512));
	EXPECT_EQ(direct->m_nTransformChanges, directBefore + 2);
	// One change for the origin and one for the scales. The layer inside the group gets the same
	// two as the direct one, so nesting must not repeat a notification.
	EXPECT_EQ(grouped->m_nTransformChanges, groupedBefore + 2);
	// The same transform again changes nothing.
	terrain->SetOrigin(Vector(1, 2, 3));
	EXPECT_EQ(direct->m_nTransformChanges, directBefore + 2);
}

TEST_F(TerrainTest, DescriptionIsTheClassNameWithTheUsersName)
{
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestFeature* feature = AddFeature("f", terrain);
	CMapTerrainGroup* group = AddGroup("g", terrain);
	EXPECT_STREQ(feature->GetDescription(), "Test Feature");
	EXPECT_STREQ(group->GetDescription(), "Group");
	// Without a name from the user, the display name falls back to the class's own, yet the
	// description does not then become "Group: Group".
	EXPECT_STREQ(group->GetDisplayName(), "Group");
	group->SetDisplayName("Cliffs");
	EXPECT_STREQ(group->GetDescription(), "Group: Cliffs");
	EXPECT_STREQ(group->GetDisplayName(), "Cliffs");
	EXPECT_STREQ(terrain->GetDescription(), "Terrain");
}

TEST_F(TerrainTest, TheNameEventFollowsRealChangesIncludingLetterCase)
{
	std::vector<CMapNode*> described;
	// The lambda captures nothing; the vector reaches it through the context pointer. Listening
	// starts before any node is added, so the exact list compared later also shows that adding the
	// terrain and the layer raises no description event.
	m_pDoc->GetToolEventDispatcher()->AddListener<EventMapNodeDescriptionChanged_t>(
		[](void* out, const EventMapNodeDescriptionChanged_t* e) {
			static_cast<std::vector<CMapNode*>*>(out)->push_back(e->m_pNode);
		},
		&described);
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestLayer* layer = AddLayer("layer", terrain);
	IBaseToolAttr* attribute = layer->FindClassAttribute("displayName");
	ASSERT_NE(attribute, nullptr);
	ASSERT_NE(attribute->AsValue(), nullptr);
	// Sets the name through the attribute rather than the setter, since an edit made that way must
	// raise the event too.
	attribute->AsValue()->SetValueFromString(layer->GetToolAttrTableInstance(), "Base", 0);
	EXPECT_STREQ(layer->GetElementDisplayName(), "Base");
	layer->SetDisplayName("Base");
	layer->SetDisplayName("BASE");
	// Three assignments give two events: the first "Base" is new, the second is the same and stays
	// silent, and "BASE" differs only in letter case but counts as a change.
	EXPECT_EQ(described, (std::vector<CMapNode*>{layer, layer}));
	m_pDoc->PushEventSuppression();
	layer->SetDisplayName("quiet");
	m_pDoc->PopEventSuppression();
	// Still two after the suppression ends: the event is dropped, not held back and sent later,
	// while the name itself does change.
	EXPECT_EQ(described.size(), 2u);
	EXPECT_STREQ(layer->GetElementDisplayName(), "quiet");
}

TEST_F(TerrainTest, ElementSetsAndListingsFollowTerrainsAndGroups)
{
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestLayer* a = AddLayer("a", terrain);
	CMapTerrainGroup* group = AddGroup("group", terrain);
	CTerrainTestLayer* x = AddLayer("x", group);
	CMapTerrainGroup* nested = AddGroup("nested", group);
	AddLayer("n", nested);
	AddLayer("y", group);
	AddLayer("b", terrain);
	AddNode("plain", terrain);

	CUtlVector<CMapTerrainElement*> listed;
	CollectTerrainElements(terrain, &listed, true);
	// Each group comes just before its own members, and its next sibling follows only when the
	// group is finished. The node "plain" is missing because it is not a terrain element.
	EXPECT_EQ(TerrainElementNames(listed), (std::vector<std::string>{"a", "group", "x", "nested", "n", "y", "b"}));
	listed.RemoveAll();
	CollectTerrainElements(terrain, &listed, false);
	// Without descent only the terrain's direct elements appear; the group is listed but not
	// opened.
	EXPECT_EQ(TerrainElementNames(listed), (std::vector<std::string>{"a", "group", "b"}));

	EXPECT_EQ(GetContainingElementSet(a), static_cast<ITerrainElementSet*>(terrain));
	EXPECT_EQ(GetContainingElementSet(group), static_cast<ITerrainElementSet*>(terrain));
	// The containing set is the nearest one, so an element in a group answers with the group and
	// not with the terrain above.
	EXPECT_EQ(GetContainingElementSet(x), static_cast<ITerrainElementSet*>(group));
	CTerrainTestLayer* outside = AddLayer("outside", nullptr);
	EXPECT_EQ(GetContainingElementSet(outside), nullptr);
}

TEST_F(TerrainTest, GroupsNestedAHundredThousandDeepAreListedDepthFirst)
{
	// A stored tree may nest its groups as deep as it likes. The listing neither descends the nesting on the call
	// stack nor looks over the whole path of sets for each group it enters. Built from the inside out, so that no
	// step of building walks the whole chain.
	constexpr int kDepth = 100000;
	CMapNode* inner = MakeNode("CTerrainTestLayer", "leaf");
	// Counts down so that g0 ends up outermost and the names rise with depth. After each pass,
	// inner is the outermost group built so far.
	for (int k = kDepth - 1; k >= 0; --k)
	{
		CMapNode* group = MakeNode("CMapTerrainGroup", ("g" + std::to_string(k)).c_str());
		ASSERT_TRUE(group->AddChild(inner));
		inner = group;
	}
	// A sibling behind the whole chain shows that the listing returns to the terrain's own level
	// after the deepest group.
	CMapNode* after = MakeNode("CTerrainTestLayer", "after");
	CMapTerrain* terrain = dynamic_cast<CMapTerrain*>(MakeNode("CMapTerrain", "terrain"));
	ASSERT_NE(terrain, nullptr);
	ASSERT_TRUE(terrain->AddChild(inner));
	ASSERT_TRUE(terrain->AddChild(after));

	CUtlVector<CMapTerrainElement*> listed;
	CollectTerrainElements(terrain, &listed, true);
	// All the groups plus "leaf" and "after"; the terrain itself is not listed. The check must
	// stop the test on failure, because the indexing below relies on this count.
	ASSERT_EQ(listed.Count(), kDepth + 2);
	for (int k = 0; k < kDepth; ++k)
		ASSERT_EQ(listed[k]->GetName(), "g" + std::to_string(k)) << k;
	EXPECT_STREQ(listed[kDepth]->GetName(), "leaf");
	EXPECT_STREQ(listed[kDepth + 1]->GetName(), "after");
}

TEST_F(TerrainTest, AMapFileKeepsNameAndGraphPositionButNoTransform)
{
	CMapTerrain* terrain = AddTerrain();
	terrain->SetOrigin(Vector(50, 60, 70));
	CTerrainTestLayer* layer = AddLayer("layer", terrain);
	layer->SetDisplayName("Heights");
	// Both numbers are exact in binary floating point, so they can be compared for equality after
	// passing through text.
	layer->m_vGraphPosition = Vec2D<float>(12.5f, -3.0f);
	// A stored transform (as an older file might hold) does not survive the load.
	layer->CMapTerrainElement::SetNeedsUpdate(true);
	const std::string saved = MapWorldFileTest::SaveWorld(m_pDoc->GetWorld(), "keyvalues2");
	EXPECT_NE(saved.find("\"displayName\" \"string\" \"Heights\""), std::string::npos);
	EXPECT_NE(saved.find("\"graphPosition\""), std::string::npos);
	CMapWorld* loaded = KeepLoadedWorld(MapWorldFileTest::LoadWorld(saved, true, "terrain.zmap"));
	ASSERT_NE(loaded, nullptr);
	CUtlVector<CMapNode*> layers;
	loaded->CollectDescendants(&layers, "CTerrainTestLayer", MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
	// Guards the access to the first entry below, and shows that the layer was neither lost nor
	// doubled by the load.
	ASSERT_EQ(layers.Count(), 1);
	CTerrainTestLayer* back = static_cast<CTerrainTestLayer*>(layers[0]);
	EXPECT_STREQ(back->GetElementDisplayName(), "Heights");
	EXPECT_EQ(back->m_vGraphPosition.x, 12.5f);
	EXPECT_EQ(back->m_vGraphPosition.y, -3.0f);
	TerrainElementExpectIdentity(back);
	EXPECT_FALSE(back->NeedsUpdate());
}

TEST_F(TerrainTest, CopyingAnElementTakesNameAndGraphPosition)
{
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestLayer* from = AddLayer("from", terrain);
	CTerrainTestLayer* to = AddLayer("to", terrain);
	from->SetDisplayName("Source");
	from->m_vGraphPosition = Vec2D<float>(4.0f, 5.0f);
	// The names passed to AddLayer are node names; the copy is judged by the display name and
	// graph position, which were set on the source alone.
	to->CopyFrom(from, 0);
	EXPECT_STREQ(to->GetElementDisplayName(), "Source");
	EXPECT_EQ(to->m_vGraphPosition.x, 4.0f);
	EXPECT_EQ(to->m_vGraphPosition.y, 5.0f);
}

TEST_F(TerrainTest, SaturatedCountsNeverOverflow)
{
	struct Case_t
	{
		float m_flExtent;
		float m_flStep;
		int32 m_nCount;
	};
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	// Partial steps round up and exact ones do not: 2500 / 1024 is about 2.44 and gives 3, 452 /
	// 16 is 28.25 and gives 29, 1024 / 1024 stays 1. An extent or step that is NaN, zero or
	// negative gives 0, as does an infinite step. A quotient too large for int32, such as 1e30 /
	// 1e-3, stops at the maximum, since converting it directly would be undefined.
	const Case_t cases[] = {
		{1024.0f, 1024.0f, 1}, {2500.0f, 1024.0f, 3}, {452.0f, 16.0f, 29}, {0.0f, 16.0f, 0}, {-5.0f, 16.0f, 0},
		{nan, 16.0f, 0}, {16.0f, nan, 0}, {16.0f, 0.0f, 0}, {16.0f, -1.0f, 0}, {16.0f, inf, 0},
		{inf, 16.0f, std::numeric_limits<int32>::max()}, {1e30f, 1e-3f, std::numeric_limits<int32>::max()},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(TerrainCountFromExtent(c.m_flExtent, c.m_flStep), c.m_nCount) << c.m_flExtent << " / " << c.m_flStep;
}
