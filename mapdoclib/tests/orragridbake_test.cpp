// The layered grid's bake on a grid that shows real tiles: a skybox slot with a map, a water region over two cells
// whose tile is a water mesh, a tree, grass and grid-nav flags. The bake leaves the layer's container with the cells'
// contents (the two water meshes merged into one), the global maps node, the tree on the ground and the grass tile,
// the skybox prefab in its corner and, for a grid that is not compiled as an override, a grid-nav markup node with
// the grid's flags.
#include "mapmeshtestsupport.h"
#include "orragridtestsupport.h"
#include "orratestsupport.h"

#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/meshes/watermaterial.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/mapglobaltilegridmaps.h>
#include <mapdoclib/tiles/mapgrasstile.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <mapdoclib/tiles/maporratilegridbake.h>
#include <mapdoclib/tiles/maptilesetelements.h>
#include <mapdoclib/tiles/orragridnavmarkup.h>
#include <plinth0/strtools_math.h>
#include <plinth0/strtools_text.h>
#include <testsupport/materialmod.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr const char* kOrraBakeSetsPath = "maps/tiles/orra_bake_sets.zmap";
constexpr const char* kOrraBakeSkyPath = "maps/orra_bake_sky.zmap";

class OrraGridBakeTest : public TileFixtureTest
{
protected:
	void SetUp() override
	{
		TileFixtureTest::SetUp();
		ASSERT_TRUE(m_Mod.IsReady());
		m_WaterMaterial = m_Mod.WriteMaterial(
			"bake_water.zmat", std::string("Attributes\n{\n\"") + kWaterMaterialAttribute + "\" \"1\"\n}\n");
		m_GrassMaterial = m_Mod.WriteMaterial("bake_grass.zmat", "");
		WriteBakeSetsMap();
		WriteSkyMap();
	}

	// "Ground": one tile "pond", a box mesh of the water material, and material set 0 growing grass; "Trees": one
	// tile "oak" holding a tree entity high above its origin.
	void WriteBakeSetsMap()
	{
		CMapDoc doc(nullptr, 3, 0);
		ASSERT_TRUE(doc.NewMap(MapPath(kOrraBakeSetsPath).c_str()));
		CMapTileSet* ground = orragridtest::AddSet(&doc, "Ground");
		ASSERT_NE(ground, nullptr);
		orragridtest::AddProperty(ground, "height", {"0", "128"}, TILE_COMPONENT_BIT_TILE | TILE_COMPONENT_BIT_CORNERS);
		orragridtest::AddProperty(ground, "path", {"no", "yes"},
			TILE_COMPONENT_BIT_TILE | TILE_COMPONENT_BIT_CORNERS | TILE_COMPONENT_BIT_EDGES);
		auto* pond = static_cast<CMapTile*>(tiletest::MakeFixtureNode(&doc, "CMapTile", "pond", ground));
		ASSERT_NE(pond, nullptr);
		auto* mesh = static_cast<CMapMesh*>(tiletest::MakeFixtureNode(&doc, "CMapMesh", "pond_mesh", pond));
		ASSERT_NE(mesh, nullptr);
		MapMeshTest::FillBox(mesh, Vector(-128, -128, 0), Vector(128, 128, 16), m_WaterMaterial.c_str());
		CTileSetMaterialSet* meadow = ground->AddMaterialSet("meadow");
		CTileSetGrassParameters* params = orratest::NewGrassParameters(&doc, 0, 0xF, 0.5f);
		ASSERT_NE(params, nullptr);
		params->SetGrassMaterialName(0, m_GrassMaterial.c_str());
		meadow->SetGrassParams(params);

		CMapTileSet* trees = orragridtest::AddSet(&doc, "Trees");
		orragridtest::AddProperty(trees, "type", {"oak"}, TILE_COMPONENT_BIT_TILE);
		orragridtest::AddProperty(trees, "size", {"small", "medium", "large"}, TILE_COMPONENT_BIT_TILE);
		CMapTile* oak = orragridtest::AddTile(&doc, trees, "oak", {{"type", {"oak"}}, {"size", {"small"}}}, 0);
		ASSERT_NE(oak, nullptr);
		auto* trunk = static_cast<CMapGameDataNode*>(tiletest::MakeFixtureNode(&doc, "CMapEntity", "trunk", oak));
		ASSERT_NE(trunk, nullptr);
		trunk->SetClassName("ent_orra_tree", false);
		trunk->SetOrigin(Vector(0, 0, 500));
		ASSERT_EQ(GetMapFileManager().SaveMapFile(&doc, 1, nullptr, false), MAP_FILE_SAVE_OK);
	}

	void WriteSkyMap()
	{
		CMapDoc doc(nullptr, 3, 0);
		ASSERT_TRUE(doc.NewMap(MapPath(kOrraBakeSkyPath).c_str()));
		auto* camera = static_cast<CMapGameDataNode*>(tiletest::MakeFixtureNode(&doc, "CMapEntity", "camera", nullptr));
		ASSERT_NE(camera, nullptr);
		camera->SetClassName("sky_camera", false);
		auto* other = static_cast<CMapGameDataNode*>(tiletest::MakeFixtureNode(&doc, "CMapEntity", "lamp", nullptr));
		ASSERT_NE(other, nullptr);
		other->SetClassName("light_omni", false);
		ASSERT_EQ(GetMapFileManager().SaveMapFile(&doc, 1, nullptr, false), MAP_FILE_SAVE_OK);
	}

	static CUtlVector<CMapNode*> OrraBakeDescendants(CMapNode* root, const char* className)
	{
		CUtlVector<CMapNode*> found;
		root->CollectDescendants(&found, className, MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_PARENT_FIRST);
		return found;
	}

	testsupport::CMaterialTestMod m_Mod;
	std::string m_WaterMaterial;
	std::string m_GrassMaterial;
};
} // namespace

TEST_F(OrraGridBakeTest, ASkyboxAndAWaterRegionBakeIntoTheirNodes)
{
	NewDocument();
	CMapOrraTileGrid* grid = orragridtest::AddEmptyGrid(m_pDoc.get(), "terrain", 2, 1);
	ASSERT_NE(grid, nullptr);
	grid->SetTileSetMapPath(0, kOrraBakeSetsPath);
	for (int cell = 0; cell < 2; ++cell)
	{
		CMapTile* tile = grid->GetCellTile(cell);
		ASSERT_STREQ(tile ? tile->GetName() : "", "pond") << cell;
	}

	// Water on every vertex, one level: one region of both cells.
	for (OrraVertex_t& vertex : grid->GetVertices())
		vertex.m_nWater = 1;
	// A tree inside cell 0, on the ground at level 0 under water.
	const int treeSlot = 2 + 9 * 2;
	OrraObject_t& tree = grid->GetObjects()[treeSlot];
	tree.m_nTreeType = 1;
	grid->UpdateObjectTile(treeSlot, TILE_PICK_FIRST, 0, nullptr);
	ASSERT_GT(grid->GetObjectInstanceSet(treeSlot)->GetInstanceCount(), 0);
	// Painted blend in cell 1: its update grows grass from material set 0.
	CUtlVector<OrraBlendVertex_t>& lattice = grid->GetBlendData().GetVertices();
	for (int j = 0; j <= 8; ++j)
	{
		for (int i = 8; i <= 16; ++i)
			lattice[i + 17 * j].m_nFlags = ORRA_BLEND_FLAG_LAYER1;
	}
	grid->RefreshCellBlendFlag(1);
	grid->UpdateCell(1, false);
	ASSERT_NE(grid->GetGrassTileManager().GetTile(1), nullptr);
	grid->GetGridNavData().GetFlags()[5] = 7;
	grid->SetSkyboxMapPath(0, kOrraBakeSkyPath);
	grid->SetCompileAsOverride(false);
	grid->SetOrigin(Vector(16, 32, 128));

	ASSERT_EQ(grid->CreateGroupFromTiles(), 1);

	// One container for the grid's one layer, beside the grid; the prefab of skybox slot 0 in its corner.
	CUtlVector<CMapNode*> top;
	m_pDoc->GetWorld()->GetChildren(&top);
	CMapNode* container = nullptr;
	CMapPrefab* prefab = nullptr;
	CMapOrraGridnavMarkup* markup = nullptr;
	int containers = 0, prefabs = 0, markups = 0;
	for (CMapNode* node : top)
	{
		if (node->IsMapClass("CMapGroup"))
		{
			container = node;
			++containers;
		}
		else if (node->IsMapClass("CMapPrefab"))
		{
			prefab = static_cast<CMapPrefab*>(node);
			++prefabs;
		}
		else if (node->IsMapClass("CMapOrraGridnavMarkup"))
		{
			markup = static_cast<CMapOrraGridnavMarkup*>(node);
			++markups;
		}
	}
	ASSERT_EQ(containers, 1);
	ASSERT_EQ(prefabs, 1);
	ASSERT_EQ(markups, 1);
	const float c = 0.75f * g_flConfigMaxCoord;
	EXPECT_EQ(prefab->GetOriginValue(), Vector(c, c, -c)) << "slot 0's corner";
	ASSERT_NE(prefab->GetTargetWorld(), nullptr);
	CUtlVector<CMapNode*> skyEntities = OrraBakeDescendants(prefab->GetTargetWorld(), "CMapGameDataNode");
	ASSERT_EQ(skyEntities.Count(), 2);
	for (CMapNode* node : skyEntities)
	{
		auto* entity = static_cast<CMapGameDataNode*>(node);
		if (Z_stricmp_fast(entity->GetClassName(), "sky_camera") == 0)
		{
			EXPECT_STREQ(entity->GetKeyValue("SkyboxSlot"), "TileSet_Skybox0");
		}
		else
		{
			EXPECT_EQ(entity->FindKeyAttribute("SkyboxSlot"), nullptr) << entity->GetClassName();
		}
	}

	// The two cells' water meshes became one mesh of both boxes.
	CUtlVector<CMapNode*> water;
	for (CMapNode* node : OrraBakeDescendants(container, "CMapMesh"))
	{
		if (static_cast<CMapMesh*>(node)->GetMesh().HasMaterialWithAttributeValue(
				kWaterMaterialAttributeToken, 1))
			water.AddToTail(node);
	}
	ASSERT_EQ(water.Count(), 1);
	EXPECT_EQ(static_cast<CMapMesh*>(water[0])->GetMesh().GetFaceCount(), 12);

	// The global maps of the grid's 2 x 1 cells.
	CUtlVector<CMapNode*> maps = OrraBakeDescendants(container, "CMapGlobalTileGridMaps");
	ASSERT_EQ(maps.Count(), 1);
	EXPECT_EQ(static_cast<CMapGlobalTileGridMaps*>(maps[0])->GetWidth(), 32);
	EXPECT_EQ(static_cast<CMapGlobalTileGridMaps*>(maps[0])->GetHeight(), 16);

	// The tree stands on the ground under its slot, in the world.
	CUtlVector<CMapNode*> trees;
	for (CMapNode* node : OrraBakeDescendants(container, "CMapGameDataNode"))
	{
		if (Z_stricmp_fast(static_cast<CMapGameDataNode*>(node)->GetClassName(), "ent_orra_tree") == 0)
			trees.AddToTail(node);
	}
	ASSERT_EQ(trees.Count(), 1);
	EXPECT_EQ(trees[0]->GetOriginValue(), grid->GetSampleGroundPosition(treeSlot) + Vector(16, 32, 128));
	EXPECT_FLOAT_EQ(trees[0]->GetOriginValue().z, 0.0f) << "level 0 under water is one level down";

	// The cell's grass as a stand-alone copy in the container.
	CUtlVector<CMapNode*> grass = OrraBakeDescendants(container, "CMapGrassTile");
	ASSERT_EQ(grass.Count(), 1);
	EXPECT_EQ(static_cast<CMapGrassTile*>(grass[0])->GetManager(), nullptr);

	// The grid-nav markup carries the grid's flags where the grid is.
	EXPECT_EQ(markup->GetOriginValue(), Vector(16, 32, 128));
	ASSERT_EQ(markup->GetGridNavData().GetFlags().Count(), 32);
	EXPECT_EQ(markup->GetGridNavData().GetFlags()[5], 7);
	EXPECT_EQ(markup->GetGridNavData().GetWidth(), 8);
	EXPECT_FLOAT_EQ(markup->GetGridNavData().GetCellSize(), 64.0f);
}
