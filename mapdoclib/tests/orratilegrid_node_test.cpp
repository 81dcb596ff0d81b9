// The layered tile grid node: identity and defaults, object-slot sampling, vertex heights, copies and clones, the
// state a loaded grid resolves from, and merging the layers of a base map's grid.
#include "mapdoctestsupport.h"
#include "orragridtestsupport.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maporratilegrid.h>

#include <cstdio>

namespace
{
// Gives a test an open document and one helper that puts a sized grid into it. The tests about
// loaded grids skip the helper and create the grid themselves, because they must call
// PostLoadFromFile and fill the layers before the grid joins the document.
class OrraNodeTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	// With no parent the grid is added without a holder node. The base map test passes one, so
	// that its base grid sits below the node it later hands to OnReferencedMapLoaded.
	CMapOrraTileGrid* AddOrraNodeGrid(const char* name, int width, int height, CMapNode* parent = nullptr)
	{
		return orragridtest::AddEmptyGrid(m_pDoc.get(), name, width, height, parent);
	}
};

// Replaces the whole list, so the position of a name in the call is the type index that objects
// store. For {"none", "P", "Q"}, an object with prop type 2 means "Q". Index 0 stays "none", the
// type that unmatched names fall back to.
void SetOrraNodeNames(CUtlVector<CUtlString>& list, std::initializer_list<const char*> names)
{
	list.RemoveAll();
	for (const char* name : names)
		list.AddToTail(CUtlString(name));
}

TEST_F(OrraNodeTest, ANewGridHasItsIdentityAndDefaults)
{
	CMapOrraTileGrid* grid = AddOrraNodeGrid("grid", 0, 0);
	ASSERT_NE(grid, nullptr);
	EXPECT_STREQ(grid->GetMapClassName(), "CMapOrraTileGrid");
	// The class check by name ignores case and accepts the grid's own class and CMapTileGrid, but
	// not CMapNode.
	EXPECT_TRUE(grid->IsKindOfMapClass("CMapTileGrid"));
	EXPECT_TRUE(grid->IsKindOfMapClassByName("cmaptilegrid"));
	EXPECT_TRUE(grid->IsKindOfMapClassByName("CMAPORRATILEGRID"));
	EXPECT_FALSE(grid->IsKindOfMapClassByName("CMapNode"));
	EXPECT_STREQ(grid->GetMapClassInfo()->GetClassName(), "CMapOrraTileGrid");
	EXPECT_FALSE(grid->IsEligibleForSelectionAction());
	// Every slot starts with "none" in all three lists, so type index 0 is valid even before a
	// tile set is filled in.
	for (int slot = 0; slot < CMapTileGrid::kSlotCount; ++slot)
	{
		const OrraTileSetSlot_t& entry = grid->GetTileSetSlot(slot);
		for (const CUtlVector<CUtlString>* list : {&entry.m_PropTypes, &entry.m_TreeTypes, &entry.m_PlantTypes})
		{
			ASSERT_EQ(list->Count(), 1);
			EXPECT_STREQ((*list)[0].Get(), "none");
		}
	}
	EXPECT_TRUE(grid->GetValue<bool>("compileAsOverride"));
	EXPECT_TRUE(grid->CDmElement::HasAttribute("skyboxMapPath3"));
	EXPECT_TRUE(grid->CDmElement::HasAttribute("baseMapPath"));
	EXPECT_EQ(grid->GetGridData().GetCellSize().x, 256.0f);
	EXPECT_EQ(grid->GetGridNavData().GetCellSize(), 64.0f);
	// With no layers there is nothing to activate, hence -1. State 0 belongs to a grid made new in
	// the editor; the tests below see 1 after a load or a clone and 2 once the layers are
	// resolved.
	EXPECT_EQ(grid->GetActiveLayerIndex(), -1);
	EXPECT_EQ(grid->GetState(), 0);
	EXPECT_EQ(grid->GetObjectKindMask(), 7);

	// Its path is its own node id alone.
	CMapNodeIdPath path;
	// The path starts with a stray entry to show that GetNodeIDPath replaces the contents instead
	// of appending: one id must remain, not two.
	path.AddToTail(99);
	grid->GetNodeIDPath(CMapInstancePath(), &path);
	ASSERT_EQ(path.Count(), 1);
	EXPECT_EQ(path[0], grid->GetNodeID());
}

TEST_F(OrraNodeTest, LayoutChangesSizeTheLiveArrays)
{
	// The expected counts follow from 2 x 3 cells: 3 * 4 = 12 vertices, 2 * 4 + 3 * 3 = 17 edges,
	// (4 * 2 + 1) * (4 * 3 + 1) = 9 * 13 = 117 object slots, (8 * 2 + 1) * (8 * 3 + 1) = 17 * 25 =
	// 425 blend texels, and 8 * 12 = 96 grid-nav flags.
	CMapOrraTileGrid* grid = AddOrraNodeGrid("grid", 2, 3);
	ASSERT_NE(grid, nullptr);
	EXPECT_EQ(grid->GetCells().Count(), 6);
	EXPECT_EQ(grid->GetCells()[5].m_nVariationId, 255);
	EXPECT_EQ(grid->GetVertices().Count(), 12);
	EXPECT_EQ(grid->GetEdges().Count(), 17);
	EXPECT_EQ(grid->GetObjectSlotCount(), 117);
	EXPECT_EQ(grid->GetObjects()[116].m_nVariationId, 255);
	EXPECT_EQ(grid->GetBlendData().Count(), 425);
	const OrraBlendVertex_t& blend = grid->GetBlendData().GetVertices()[0];
	EXPECT_EQ(blend.m_nOpacity[1], 0) << "a new grid's layers start unpainted";
	EXPECT_EQ(blend.m_nOverride, 128);
	EXPECT_EQ(blend.m_nHeight, 128);
	EXPECT_EQ(grid->GetGridNavData().GetWidth(), 8);
	EXPECT_EQ(grid->GetGridNavData().GetFlags().Count(), 96);

	// One zero dimension empties everything. The lattice formula alone would still give (4 * 0 +
	// 1) * (4 * 4 + 1) = 17 object slots, so a grid without cells is a case of its own.
	grid->SetDimensions(0, 4);
	EXPECT_EQ(grid->GetObjectSlotCount(), 0);
	EXPECT_EQ(grid->GetBlendData().Count(), 0);
	EXPECT_EQ(grid->GetGridNavData().GetFlags().Count(), 0);
}

TEST_F(OrraNodeTest, ObjectSlotsSampleTheVerticesUnderThem)
{
	CMapOrraTileGrid* grid = AddOrraNodeGrid("grid", 1, 1);
	ASSERT_NE(grid, nullptr);
	// A 1 x 1 grid has 5 x 5 slots, numbered x + 5 * y, over vertices 0 and 1 in the first row and
	// 2 and 3 in the second. Slot 23 is x 3, y 4: it lies on the edge from vertex 2 to 3, three
	// quarters along, so the weights are 0.25 and 0.75. Unused entries repeat the first vertex
	// with weight 0, so summing all four entries gives the same result as summing the returned
	// count.
	const struct
	{
		int m_nSlot;
		int m_nCount;
		int m_Vertices[4];
		float m_Weights[4];
	} cases[] = {
		{0, 1, {0, 0, 0, 0}, {1, 0, 0, 0}},
		{5, 2, {0, 2, 0, 0}, {0.75f, 0.25f, 0, 0}},       // x 0, y 1
		{12, 4, {0, 1, 3, 2}, {0.25f, 0.25f, 0.25f, 0.25f}}, // x 2, y 2
		{1, 2, {0, 1, 0, 0}, {0.75f, 0.25f, 0, 0}},       // x 1, y 0
		{24, 1, {3, 3, 3, 3}, {1, 0, 0, 0}},              // the far corner
		{23, 2, {2, 3, 2, 2}, {0.25f, 0.75f, 0, 0}},      // x 3, y 4
	};
	for (const auto& c : cases)
	{
		int vertices[4];
		// Four corners listed for a slot inside the cell run around it (0, 1, 3, 2), not row by
		// row.
		float weights[4];
		ASSERT_EQ(grid->GetObjectSlotSample(c.m_nSlot, vertices, weights), c.m_nCount) << c.m_nSlot;
		for (int i = 0; i < 4; ++i)
		{
			EXPECT_EQ(vertices[i], c.m_Vertices[i]) << "slot " << c.m_nSlot << " entry " << i;
			EXPECT_FLOAT_EQ(weights[i], c.m_Weights[i]) << "slot " << c.m_nSlot << " entry " << i;
		}
	}
	// The last of the 25 slots is 24.
	EXPECT_TRUE(grid->IsValidObjectSlot(24));
	EXPECT_FALSE(grid->IsValidObjectSlot(25));
	EXPECT_FALSE(grid->IsValidObjectSlot(-1));
}

TEST_F(OrraNodeTest, VertexHeightsAreLevelsLessWater)
{
	CMapOrraTileGrid* grid = AddOrraNodeGrid("grid", 1, 1);
	ASSERT_NE(grid, nullptr);
	// A level is worth 128 units and water lowers a vertex by another 128: level 0 with water
	// gives -128, level 2 dry gives 256, and level -1 with water gives -128 - 128 = -256.
	grid->GetVertices()[0] = OrraVertex_t{0, 1, 0};
	grid->GetVertices()[1] = OrraVertex_t{2, 0, 0};
	grid->GetVertices()[2] = OrraVertex_t{-1, 1, 0};
	// Index 3 is a real vertex left at level 0, so its 0 is a computed height, while the 0 for -1
	// is the fallback.
	const int vertices[] = {0, 1, 2, -1, 3};
	float heights[5];
	grid->GetVertexHeights(vertices, 5, heights);
	EXPECT_EQ(heights[0], -128.0f);
	EXPECT_EQ(heights[1], 256.0f);
	EXPECT_EQ(heights[2], -256.0f);
	EXPECT_EQ(heights[3], 0.0f) << "-1 names no vertex";
	EXPECT_EQ(heights[4], 0.0f);
}

TEST_F(OrraNodeTest, CopiesTakeLayersUnlessAskedToKeepThem)
{
	CMapOrraTileGrid* source = AddOrraNodeGrid("source", 2, 2);
	CMapOrraTileGrid* target = AddOrraNodeGrid("target", 1, 1);
	ASSERT_TRUE(source && target);
	source->AddLayer("s0", nullptr);
	// A layer added without a source does not hold the live data until StoreLayer puts it there.
	// Storing before "s1" is added lets that copy carry the 2 x 2 cells counted at the end.
	source->StoreLayer(source->GetLayers().GetLayer(0));
	source->AddLayer("s1", source->GetLayers().GetLayer(0));
	SetOrraNodeNames(source->GetTileSetSlot(1).m_PropTypes, {"none", "rock"});
	source->SetValue<CUtlSymbolLarge>("skyboxMapPath2", g_pDataModel->GetSymbol("maps/sky.zmap"));
	target->AddLayer("t0", nullptr);

	// The flag protects the layers only: tile-set names and the skybox path are still taken from
	// the source.
	target->CopyFrom(source, 1);
	ASSERT_EQ(target->GetLayers().Count(), 1) << "flag bit 0 keeps the target's layers";
	EXPECT_STREQ(target->GetLayers().GetLayer(0)->m_Name.Get(), "t0");
	ASSERT_EQ(target->GetTileSetSlot(1).m_PropTypes.Count(), 2);
	EXPECT_STREQ(target->GetSkyboxMapPath(2), "maps/sky.zmap");

	// Without the flag the source's list replaces the target's, so "t0" is gone rather than kept
	// in front of "s0" and "s1".
	target->CopyFrom(source, 0);
	ASSERT_EQ(target->GetLayers().Count(), 2);
	EXPECT_STREQ(target->GetLayers().GetLayer(1)->m_Name.Get(), "s1");
	EXPECT_NE(target->GetLayers().GetLayer(1), source->GetLayers().GetLayer(1)) << "copies, not shared layers";
	EXPECT_EQ(target->GetLayers().GetLayer(1)->m_Cells.Count(), 4);
}

// A loaded grid holds layers but nothing resolved until it registers in a document: then layer 0 goes live.
TEST_F(OrraNodeTest, ALoadedGridResolvesLayerZeroWhenRegistered)
{
	CMapOrraTileGrid* grid = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "loaded", __FILE__, __LINE__);
	ASSERT_NE(grid, nullptr);
	grid->AddLayer("first", nullptr);
	grid->GetLayers().GetLayer(0)->SetSize(3, 2);
	grid->GetLayers().GetLayer(0)->m_Vertices[4].m_nHeight = 6;
	grid->AddLayer("second", nullptr);
	// The load rebuilds the list from the grid's stored data and drops the layers added above.
	// That is why they are added again below, after the load, to leave a layer 0 for registering
	// to resolve.
	grid->PostLoadFromFile();
	EXPECT_EQ(grid->GetState(), 1);
	EXPECT_EQ(grid->GetLayers().Count(), 0) << "no stored data: the load empties the list";

	grid->AddLayer("first", nullptr);
	grid->GetLayers().GetLayer(0)->SetSize(3, 2);
	grid->GetLayers().GetLayer(0)->m_Vertices[4] = OrraVertex_t{6, 0, 0};
	grid->AddLayer("second", nullptr);
	m_pDoc->AddObject(grid, nullptr);
	// Registering moves the state from 1 to 2, makes layer 0 active and sizes the live arrays from
	// it: 3 x 2 cells give 4 * 3 = 12 vertices, with the stored height 6 at index 4.
	grid->RegisterRenderables(m_pDoc.get());
	EXPECT_EQ(grid->GetState(), 2);
	EXPECT_EQ(grid->GetActiveLayerIndex(), 0);
	EXPECT_EQ(grid->GetGridData().GetWidth(), 3);
	ASSERT_EQ(grid->GetVertices().Count(), 12);
	EXPECT_EQ(grid->GetVertices()[4].m_nHeight, 6);
}

// A document made with creation flag 4 (no prefab loads) only holds its grids: a loaded one stays as it was read,
// neither its layer 0 nor its base map is taken up.
TEST_F(OrraNodeTest, ALoadedGridInADocumentWithoutPrefabLoadsStaysUnresolved)
{
	// The two rows differ only in bit 4. With it the grid stays in state 1, with no active layer
	// and a live width of 0.
	const struct
	{
		int m_nFlags;
		int m_nState;
		int m_nActiveLayer;
		int m_nWidth;
	} cases[] = {
		{3, 2, 0, 3},
		{3 | 4, 1, -1, 0},
	};
	for (const auto& c : cases)
	{
		NewDocument("flags.zmap", c.m_nFlags);
		CMapOrraTileGrid* grid = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "loaded", __FILE__, __LINE__);
		ASSERT_NE(grid, nullptr);
		// The load must come before AddLayer, since it empties the list. It also puts the grid
		// into state 1, the state that registering resolves from.
		grid->PostLoadFromFile();
		grid->AddLayer("first", nullptr);
		grid->GetLayers().GetLayer(0)->SetSize(3, 2);
		m_pDoc->AddObject(grid, nullptr);
		grid->RegisterRenderables(m_pDoc.get());
		EXPECT_EQ(grid->GetState(), c.m_nState) << "flags " << c.m_nFlags;
		EXPECT_EQ(grid->GetActiveLayerIndex(), c.m_nActiveLayer) << "flags " << c.m_nFlags;
		EXPECT_EQ(grid->GetGridData().GetWidth(), c.m_nWidth) << "flags " << c.m_nFlags;
		EXPECT_EQ(grid->GetLayers().Count(), 1) << "flags " << c.m_nFlags;
	}
}

TEST_F(OrraNodeTest, AClonedGridTakesCopiesOfTheLayersAndResolvesLater)
{
	CMapOrraTileGrid* grid = AddOrraNodeGrid("grid", 2, 1);
	CMapOrraTileGrid* clone = AddOrraNodeGrid("clone", 3, 3);
	ASSERT_TRUE(grid && clone);
	grid->AddLayer("only", nullptr);
	grid->StoreLayer(grid->GetLayers().GetLayer(0));
	clone->AddLayer("dropped", nullptr);
	// The clone loses its own 3 x 3 layout and its "dropped" layer, and is left like a freshly
	// loaded grid: layers present, live data empty, state 1.
	grid->PostClone(clone, nullptr, nullptr);
	EXPECT_EQ(clone->GetGridData().GetWidth(), 0);
	ASSERT_EQ(clone->GetLayers().Count(), 1);
	EXPECT_STREQ(clone->GetLayers().GetLayer(0)->m_Name.Get(), "only");
	EXPECT_EQ(clone->GetState(), 1);
	EXPECT_EQ(clone->GetActiveLayerIndex(), -1);
}

// Most of these tests merge two bare layers without any grid; the last one goes through whole
// grids.
class OrraBaseMergeTest : public OrraNodeTest
{
protected:
	// A base layer and an own layer of one 1 x 1 grid's size, each with one tile-set entry.
	void SetUp() override
	{
		OrraNodeTest::SetUp();
		m_Base.SetSize(1, 1);
		m_Own.SetSize(1, 1);
		// Both layers get the same plain records in place of the fill values SetSize leaves, so
		// they differ only in what a test edits afterwards.
		for (CMapOrraTileGrid::CLayer* layer : {&m_Base, &m_Own})
		{
			for (OrraCell_t& cell : layer->m_Cells)
				cell = OrraCell_t{};
			for (OrraVertex_t& vertex : layer->m_Vertices)
				vertex = OrraVertex_t{};
			for (uint8& edge : layer->m_Edges)
				edge = 0;
			for (OrraObject_t& object : layer->m_Objects)
				object = OrraObject_t{};
			for (OrraBlendVertex_t& texel : layer->m_BlendVertices)
				texel = OrraBlendVertex_t{};
			// Only tile-set slot 0 has an entry, which lets a test point an object at a slot that
			// has none.
			layer->m_TileSetEntries.SetCount(1);
		}
		m_Base.m_Name = "base";
		SetOrraNodeNames(m_Base.m_TileSetEntries[0].m_PropTypes, {"none", "P", "Q"});
		SetOrraNodeNames(m_Own.m_TileSetEntries[0].m_PropTypes, {"none", "q"});
	}
	CMapOrraTileGrid::CLayer m_Base;
	CMapOrraTileGrid::CLayer m_Own;
};

TEST_F(OrraBaseMergeTest, ObjectTypesAreRemappedByName)
{
	CUtlVector<CUtlVector<int>> remap;
	// The result is indexed by tile-set entry, then by the base's type index, and holds this
	// layer's index for the same name. Base "Q" at 2 becomes 1, because "q" stands second in the
	// own list.
	m_Own.BuildTypeRemap(m_Base, 0, &remap);
	ASSERT_EQ(remap.Count(), 1);
	ASSERT_EQ(remap[0].Count(), 3);
	EXPECT_EQ(remap[0][0], 0);
	EXPECT_EQ(remap[0][1], 0) << "P is absent";
	EXPECT_EQ(remap[0][2], 1) << "Q matches q without regard to case";

	m_Base.m_Objects[0].m_nPropType = 2;
	m_Base.m_Objects[1].m_nPropType = 1;
	m_Base.m_Objects[2].m_nRotation = 33;
	// No tile-set entry for slot 3, and a type past slot 0's list: both map to type 0.
	m_Base.m_Objects[3].m_nTileSet = 3;
	m_Base.m_Objects[3].m_nPropType = 1;
	m_Base.m_Objects[4].m_nPropType = 200;
	m_Base.m_Objects[4].m_nTreeType = 9;
	// The merge applies that mapping to each object: type 2 ("Q") becomes 1 and type 1 ("P")
	// becomes 0. Rotation and the tile-set number are copied as they are, even where the type
	// falls back to 0.
	EXPECT_TRUE(m_Own.MergeFromBaseLayer(m_Base));
	EXPECT_EQ(m_Own.m_Objects[0].m_nPropType, 1);
	EXPECT_EQ(m_Own.m_Objects[1].m_nPropType, 0);
	EXPECT_EQ(m_Own.m_Objects[2].m_nRotation, 33);
	EXPECT_EQ(m_Own.m_Objects[3].m_nTileSet, 3);
	EXPECT_EQ(m_Own.m_Objects[3].m_nPropType, 0);
	EXPECT_EQ(m_Own.m_Objects[4].m_nPropType, 0);
	EXPECT_EQ(m_Own.m_Objects[4].m_nTreeType, 0);
	EXPECT_STREQ(m_Own.m_Name.Get(), "base");
}

// An object names its type by one byte: a name this layer lists only past index 255 cannot be named, so the base
// object's type becomes none rather than whatever the index wraps to.
TEST_F(OrraBaseMergeTest, ATypeListedPastAByteMapsToNone)
{
	CUtlVector<CUtlString>& own = m_Own.m_TileSetEntries[0].m_PropTypes;
	// The list is built so that "p" lands exactly on index 255 and "Q" on 300. A wrapped index
	// would turn "Q" into type 44, which is an unrelated filler name.
	own.RemoveAll();
	own.AddToTail(CUtlString("none"));
	for (int i = 1; i < 300; ++i)
	{
		char name[16];
		std::snprintf(name, sizeof(name), "filler%d", i);
		own.AddToTail(CUtlString(i == 255 ? "p" : name));
	}
	own.AddToTail(CUtlString("Q")); // index 300, which a byte would hold as 44
	m_Base.m_Objects[0].m_nPropType = 1; // "P": index 255 here, the last a byte holds
	m_Base.m_Objects[1].m_nPropType = 2; // "Q"
	m_Own.MergeFromBaseLayer(m_Base);
	EXPECT_EQ(m_Own.m_Objects[0].m_nPropType, 255);
	EXPECT_EQ(m_Own.m_Objects[1].m_nPropType, 0);
}

TEST_F(OrraBaseMergeTest, OnlyLayoutCellsEdgesVerticesAndObjectsCountAsChanges)
{
	m_Base.m_Cells[0].m_nMaterialSet = 4;
	m_Base.m_BlendVertices[3].m_nTint[0] = 1;
	m_Base.m_GridNav[2] = 5;
	m_Base.m_Cells[0].m_nVariationId = 17;
	// The result tells whether anything that counts has changed, not whether the layer was
	// written: the variation id and the grid-nav byte are copied although the merge returns false.
	EXPECT_FALSE(m_Own.MergeFromBaseLayer(m_Base));
	EXPECT_EQ(m_Own.m_Cells[0].m_nMaterialSet, 0) << "the own material set stays";
	EXPECT_EQ(m_Own.m_Cells[0].m_nVariationId, 17);
	EXPECT_EQ(m_Own.m_BlendVertices[3].m_nTint[0], 255) << "blend texels are not touched";
	EXPECT_EQ(m_Own.m_GridNav[2], 5);

	const struct
	{
		const char* m_pszWhat;
		void (*m_pEdit)(CMapOrraTileGrid::CLayer&);
	} changes[] = {
		{"cell orientation", [](CMapOrraTileGrid::CLayer& l) { l.m_Cells[0].m_nOrientation = 1; }},
		{"hidden cell", [](CMapOrraTileGrid::CLayer& l) { l.m_Cells[0].m_nHidden = 1; }},
		{"edge", [](CMapOrraTileGrid::CLayer& l) { l.m_Edges[1] = kOrraEdgeDestruction; }},
		{"water", [](CMapOrraTileGrid::CLayer& l) { l.m_Vertices[2].m_nWater = 1; }},
		{"object pitch", [](CMapOrraTileGrid::CLayer& l) { l.m_Objects[6].m_nPitch = 4; }},
		{"size", [](CMapOrraTileGrid::CLayer& l) { l.Resize(2, 1); }},
	};
	// The own layer carries over from case to case while each base starts again from m_Base, so a
	// merge also takes back the edit of the case before. The size case stands last, which leaves
	// the own layer 2 wide for the final check.
	for (const auto& c : changes)
	{
		CMapOrraTileGrid::CLayer base;
		base.CopyFrom(m_Base);
		c.m_pEdit(base);
		EXPECT_TRUE(m_Own.MergeFromBaseLayer(base)) << c.m_pszWhat;
		// The first merge has made the compared data equal, so repeating it reports no change.
		EXPECT_FALSE(m_Own.MergeFromBaseLayer(base)) << c.m_pszWhat << " merged twice";
	}
	EXPECT_EQ(m_Own.m_nWidth, 2);
}

// The base map's first grid gives its layers to this grid: merged where both have one, appended, or removed.
TEST_F(OrraBaseMergeTest, TheBaseGridsLayersReplaceTheOwnList)
{
	CMapOrraTileGrid* own = AddOrraNodeGrid("own", 1, 1);
	CMapNode* holder = AddNode("holder", nullptr, "CMapGroup");
	CMapOrraTileGrid* base = AddOrraNodeGrid("base", 2, 1, holder);
	ASSERT_TRUE(own && holder && base);
	for (const char* name : {"a", "b", "c"})
	{
		own->AddLayer(name, nullptr);
		own->StoreLayer(own->GetLayers().GetLayer(own->GetLayers().Count() - 1));
	}
	// Layer 2 is made active because the merge removes it, which forces the active index to move.
	own->SetActiveLayer(2);
	base->AddLayer("base0", nullptr);
	base->StoreLayer(base->GetLayers().GetLayer(0));
	// The height is written into the stored layer, not the base grid's live vertices, so finding
	// it in the own grid shows that the stored layers are what is merged.
	base->GetLayers().GetLayer(0)->m_Vertices[1].m_nHeight = 4;
	base->SetOrigin(Vector(5, 6, 7));

	// The base has one layer against three: "a" is merged and takes the name "base0", while "b"
	// and "c" are removed. Index 2 no longer exists, so layer 0 becomes active and is loaded live,
	// which gives the own grid the base's width and height value. The origin follows the base grid
	// too.
	own->OnReferencedMapLoaded(holder, 0);
	ASSERT_EQ(own->GetBaseGrid(), base);
	ASSERT_EQ(own->GetLayers().Count(), 1);
	EXPECT_STREQ(own->GetLayers().GetLayer(0)->m_Name.Get(), "base0");
	EXPECT_EQ(own->GetActiveLayerIndex(), 0);
	EXPECT_EQ(own->GetGridData().GetWidth(), 2);
	EXPECT_EQ(own->GetVertices()[1].m_nHeight, 4);
	EXPECT_EQ(own->GetOrigin(), Vector(5, 6, 7));

	// A null root only clears the base grid; the layer merged before is not rolled back.
	own->OnReferencedMapLoaded(nullptr, 0);
	EXPECT_EQ(own->GetBaseGrid(), nullptr);
	EXPECT_EQ(own->GetLayers().Count(), 1) << "without a base grid the own layers stay";
}
} // namespace
