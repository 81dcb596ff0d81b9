// Tile tests: the fixture tile set built from code in a document, and the fixture tile-set map written from it into a
// scratch content tree (the test folder on the "CONTENT" search path) for the nodes that load tile-set maps.
//
// The tile set "terrain" holds:
//   properties  "height" ("0", "128", "256"; tile and corners; tiles and requirements),
//               "path"   ("none", "dirt"; tile and edges; tiles only),
//               "water"  ("dry", "wet"; tile only; tiles and requirements);
//   material sets "ground" (grass, dirt; with grass parameters) and "cliff" (rock);
//   tiles "flat" (height 0 everywhere), "ramp" (corners 0, 0, 128, 128; weight 2), "path" (dirt tile, edges 0 and 2
//   dirt), "pool" (wet, any height), each with a box mesh child named after it with "_mesh";
//   the proxy "proxy", the group proxy "group_proxy" over the group "variants" (weighted groups "variant_a" weight 1
//   and "variant_b" weight 3, each with a box mesh) and the tile proxy "tile_proxy" naming the tile set.
// The group and tile proxies are made when their node classes are registered; until then the map has the plain
// proxy only.
#pragma once

#include "mapmeshtestsupport.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/maptilegrid.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/tilematching.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace tiletest
{
// The fixture map's path in the content tree, as tile objects and the manager name it.
constexpr const char* kFixtureMapPath = "maps/tiles/tileset_fixture.zmap";
constexpr const char* kFixtureTileSetName = "terrain";

inline CMapNode* MakeFixtureNode(CMapDoc* doc, const char* type, const char* name, CMapNode* parent)
{
	CMapNode* node = g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement(type, name, doc->GetFileId()));
	EXPECT_NE(node, nullptr) << type;
	if (node)
		doc->AddObject(node, parent);
	return node;
}

inline CTileSetProperty* AddFixtureProperty(CMapTileSet* set, const char* name, const char* const* values, int count,
	int componentFlags, int targetFlags)
{
	CTileSetProperty* property = set->AddProperty(name);
	EXPECT_NE(property, nullptr) << name;
	if (!property)
		return nullptr;
	property->SetValues(values, count);
	property->SetComponentTypeFlags(componentFlags);
	property->SetTargetTypeFlags(targetFlags);
	return property;
}

// A tile with a box mesh child, its base size and values set (row by row, nine per property; null keeps the default).
inline CMapTile* AddFixtureTile(CMapDoc* doc, CMapTileSet* set, const char* name, const Vector& origin,
	float meshHeight)
{
	auto* tile = static_cast<CMapTile*>(MakeFixtureNode(doc, "CMapTile", name, set));
	if (!tile)
		return nullptr;
	tile->SetOrigin(origin);
	const std::string meshName = std::string(name) + "_mesh";
	auto* mesh = static_cast<CMapMesh*>(g_pDataModel->GetElement<CMapNode>(
		g_pDataModel->CreateElement("CMapMesh", meshName.c_str(), doc->GetFileId())));
	EXPECT_NE(mesh, nullptr);
	if (mesh)
	{
		MapMeshTest::FillBox(mesh, origin + Vector(-128, -128, 0), origin + Vector(128, 128, meshHeight));
		doc->AddObject(mesh, tile);
	}
	return tile;
}

inline void SetFixtureValues(CMapTile* tile, const char* property, const char* const values[TILE_COMPONENT_COUNT])
{
	for (int row = 0; row < TILE_COMPONENT_COUNT; ++row)
	{
		if (values[row])
		{
			EXPECT_TRUE(tile->GetPropertySet().SetValue(property, row, values[row])) << property << " row " << row;
		}
	}
}

// Builds the fixture tile set (and the "variants" group beside it) under parent, or the world.
inline CMapTileSet* BuildFixtureTileSet(CMapDoc* doc, CMapNode* parent = nullptr)
{
	auto* set = static_cast<CMapTileSet*>(MakeFixtureNode(doc, "CMapTileSet", kFixtureTileSetName, parent));
	if (!set)
		return nullptr;
	static const char* const s_Heights[] = {"0", "128", "256"};
	static const char* const s_Paths[] = {"none", "dirt"};
	static const char* const s_Water[] = {"dry", "wet"};
	AddFixtureProperty(set, "height", s_Heights, 3, TILE_COMPONENT_BIT_TILE | TILE_COMPONENT_BIT_CORNERS,
		TILE_PROPERTY_TARGET_TILE | TILE_PROPERTY_TARGET_REQUIREMENTS);
	AddFixtureProperty(set, "path", s_Paths, 2, TILE_COMPONENT_BIT_TILE | TILE_COMPONENT_BIT_EDGES,
		TILE_PROPERTY_TARGET_TILE);
	AddFixtureProperty(set, "water", s_Water, 2, TILE_COMPONENT_BIT_TILE,
		TILE_PROPERTY_TARGET_TILE | TILE_PROPERTY_TARGET_REQUIREMENTS);

	CTileSetMaterialSet* ground = set->AddMaterialSet("ground");
	static const char* const s_Ground[] = {"materials/tiles/grass.zmat", "materials/tiles/dirt.zmat"};
	if (ground)
	{
		ground->SetMaterialNames(s_Ground, 2);
		auto* grass = g_pDataModel->GetElement<CTileSetGrassParameters>(g_pDataModel->CreateElement(
			CTileSetGrassParameters::GetStaticTypeSymbol(), "grass", doc->GetFileId()));
		if (grass)
		{
			grass->SetGrassMaterialName(0, "materials/tiles/grass_blades.zmat");
			ground->SetGrassParams(grass);
		}
	}
	CTileSetMaterialSet* cliff = set->AddMaterialSet("cliff");
	static const char* const s_Cliff[] = {"materials/tiles/rock.zmat"};
	if (cliff)
		cliff->SetMaterialNames(s_Cliff, 1);

	if (CMapTile* flat = AddFixtureTile(doc, set, "flat", Vector(0, 0, 0), 16))
	{
		const char* const none[TILE_COMPONENT_COUNT] = {"none", nullptr, nullptr, nullptr, nullptr, "none", "none",
			"none", "none"};
		SetFixtureValues(flat, "path", none);
	}
	if (CMapTile* ramp = AddFixtureTile(doc, set, "ramp", Vector(512, 0, 0), 128))
	{
		const char* const heights[TILE_COMPONENT_COUNT] = {"*", "0", "0", "128", "128"};
		SetFixtureValues(ramp, "height", heights);
		ramp->SetProbability(2.0f);
	}
	if (CMapTile* path = AddFixtureTile(doc, set, "path", Vector(1024, 0, 0), 8))
	{
		const char* const dirt[TILE_COMPONENT_COUNT] = {"dirt", nullptr, nullptr, nullptr, nullptr, "dirt", "none",
			"dirt", "none"};
		SetFixtureValues(path, "path", dirt);
	}
	if (CMapTile* pool = AddFixtureTile(doc, set, "pool", Vector(1536, 0, 0), 4))
	{
		const char* const wet[TILE_COMPONENT_COUNT] = {"wet"};
		SetFixtureValues(pool, "water", wet);
		const char* const anyHeight[TILE_COMPONENT_COUNT] = {"*", "*", "*", "*", "*"};
		SetFixtureValues(pool, "height", anyHeight);
	}

	MakeFixtureNode(doc, "CMapProxy", "proxy", set);

	CMapNode* variants = MakeFixtureNode(doc, "CMapGroup", "variants", parent);
	const struct
	{
		const char* m_pszName;
		float m_flWeight;
		float m_flX;
	} s_Variants[] = {{"variant_a", 1.0f, 0.0f}, {"variant_b", 3.0f, 512.0f}};
	for (const auto& v : s_Variants)
	{
		auto* group = static_cast<CMapWeightedGroup*>(MakeFixtureNode(doc, "CMapWeightedGroup", v.m_pszName, variants));
		if (!group)
			continue;
		group->SetProbability(v.m_flWeight);
		auto* mesh = static_cast<CMapMesh*>(g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement(
			"CMapMesh", (std::string(v.m_pszName) + "_mesh").c_str(), doc->GetFileId())));
		if (mesh)
		{
			MapMeshTest::FillBox(mesh, Vector(v.m_flX - 64, 2048 - 64, 0), Vector(v.m_flX + 64, 2048 + 64, 64));
			doc->AddObject(mesh, group);
		}
	}
	if (g_pDataModel->HasElementFactory("CMapGroupProxy"))
	{
		CMapNode* proxy = MakeFixtureNode(doc, "CMapGroupProxy", "group_proxy", set);
		if (proxy && variants)
			proxy->SetValue<int>("targetGroupNodeID", variants->GetNodeID());
	}
	if (g_pDataModel->HasElementFactory("CMapTileProxy"))
	{
		CMapNode* proxy = MakeFixtureNode(doc, "CMapTileProxy", "tile_proxy", set);
		if (proxy)
			proxy->SetValue<int>("targetTileSetNodeID", set->GetNodeID());
	}
	return set;
}

// The first node named name at or below root (depth first), or null.
inline CMapNode* FindFixtureNode(CMapNode* root, const char* name)
{
	if (!root)
		return nullptr;
	if (std::strcmp(root->GetName(), name) == 0)
		return root;
	for (int i = 0; i < root->GetChildCount(); ++i)
	{
		if (CMapNode* found = FindFixtureNode(root->GetChild(i), name))
			return found;
	}
	return nullptr;
}
} // namespace tiletest

class TileFixtureTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		g_pFullFileSystem->AddSearchPath(m_Folder.c_str(), "CONTENT", PATH_ADD_TO_HEAD);
		std::filesystem::create_directories(m_Folder + "/maps/tiles");
	}
	void TearDown() override
	{
		g_pFullFileSystem->RemoveSearchPath(m_Folder.c_str(), "CONTENT");
		MapDocTest::TearDown();
	}

	// Writes the fixture tile-set map into the content tree once per test (keyvalues2 unless binary is asked);
	// answers its full path.
	std::string WriteTileSetFixtureMap(bool binary = false)
	{
		const std::string path = MapPath(tiletest::kFixtureMapPath);
		if (m_bFixtureWritten)
			return path;
		CMapDoc doc(nullptr, 3, 0);
		EXPECT_TRUE(doc.NewMap(path.c_str()));
		EXPECT_NE(tiletest::BuildFixtureTileSet(&doc), nullptr);
		EXPECT_EQ(GetMapFileManager().SaveMapFile(&doc, binary ? 0 : 1, nullptr, false), MAP_FILE_SAVE_OK);
		m_bFixtureWritten = true;
		return path;
	}
	// The fixture tile set built in the test's own document (made when there is none yet).
	CMapTileSet* AddFixtureTileSet(CMapNode* parent = nullptr)
	{
		if (!m_pDoc)
			NewDocument();
		return tiletest::BuildFixtureTileSet(m_pDoc.get(), parent);
	}
	CMapTile* FixtureTile(CMapTileSet* set, const char* name)
	{
		CMapNode* node = tiletest::FindFixtureNode(set, name);
		return node && node->IsKindOfMapClass("CMapTile") ? static_cast<CMapTile*>(node) : nullptr;
	}

	// A 2 x 1 grid of 256-unit cells at (1000, 0, 0) in a new document, with the fixture's "flat" tile (its top at
	// z = 16) in cell 1 only, placed; null (with a failure) when the fixture map does not give the tile.
	CMapTileGrid* AddFlatCellGrid()
	{
		WriteTileSetFixtureMap();
		NewDocument();
		CMapTileGrid* grid = CreateMapTileGrid(m_pDoc->GetFileId(), "grid", __FILE__, __LINE__);
		EXPECT_NE(grid, nullptr);
		if (!grid)
			return nullptr;
		m_pDoc->AddObject(grid, nullptr);
		grid->SetTileSetMapPath(0, tiletest::kFixtureMapPath);
		grid->SetCellSize({256.0f, 256.0f});
		grid->SetDimensions(2, 1);
		grid->SetOrigin(Vector(1000, 0, 0));
		CMapTileObject* tileObject = grid->GetTileObject(0);
		CMapNode* flat = tileObject ? tiletest::FindFixtureNode(tileObject->GetTargetWorld(), "flat") : nullptr;
		EXPECT_NE(flat, nullptr);
		if (!flat)
			return nullptr;
		grid->SetCellTile(1, flat->GetNodeID(), 0, nullptr, false, 0, nullptr);
		EXPECT_GT(grid->GetCellInstanceSet(1)->GetInstanceCount(), 0);
		matrix3x4_t gridToWorld;
		grid->GetLocalMatrix(gridToWorld);
		for (int cell = 0; cell < grid->GetCellCount(); ++cell)
			grid->UpdateCellTransform(cell, gridToWorld);
		return grid;
	}

	bool m_bFixtureWritten = false;
};
