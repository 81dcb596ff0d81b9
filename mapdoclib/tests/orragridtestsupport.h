// Layered tile grid tests: a tile-set map of the four sets a slot of the grid reads, written into the scratch content
// tree, and a grid in the test's document loading it in slot 0.
//
//   "Ground": properties "height" (tile, corners), "path" (tile, corners, edges), "water" (tile; tiles and
//             requirements); material sets "grass", "rock"; tiles "flat", "ramp" (corners 0, 0, 128, 128),
//             "road" (edges 0 and 2 "yes").
//   "Props":  "type" (rock, crate); tiles "prop_rock", "prop_crate" (rotation snapping 90).
//   "Trees":  "type" (oak, pine), "size" (small, medium, large); tiles "oak_small", "pine_large".
//   "Plants": "type" (fern), "water" (no, yes); tiles "fern_dry", "fern_wet".
#pragma once

#include "tiletestsupport.h"

#include <mapdoclib/tiles/maporratilegrid.h>
#include <mapdoclib/tiles/maptileobject.h>

#include <string>
#include <vector>

namespace orragridtest
{
constexpr const char* kMapPath = "maps/tiles/orra_sets.zmap";

using ValueRows_t = std::vector<std::pair<const char*, std::vector<const char*>>>;

inline CMapTileSet* AddSet(CMapDoc* doc, const char* name)
{
	return static_cast<CMapTileSet*>(tiletest::MakeFixtureNode(doc, "CMapTileSet", name, nullptr));
}

inline void AddProperty(CMapTileSet* set, const char* name, std::vector<const char*> values, int componentFlags,
	int targetFlags = TILE_PROPERTY_TARGET_TILE)
{
	tiletest::AddFixtureProperty(set, name, values.data(), static_cast<int>(values.size()), componentFlags,
		targetFlags);
}

inline CMapTile* AddTile(CMapDoc* doc, CMapTileSet* set, const char* name, const ValueRows_t& values, float x)
{
	CMapTile* tile = tiletest::AddFixtureTile(doc, set, name, Vector(x, 0, 0), 32);
	for (const auto& [property, rows] : values)
	{
		for (size_t row = 0; row < rows.size(); ++row)
			EXPECT_TRUE(tile->GetPropertySet().SetValue(property, static_cast<int>(row), rows[row])) << name;
	}
	return tile;
}

inline void BuildSets(CMapDoc* doc)
{
	constexpr int kTile = TILE_COMPONENT_BIT_TILE;
	constexpr int kCorners = TILE_COMPONENT_BIT_CORNERS;
	constexpr int kEdges = TILE_COMPONENT_BIT_EDGES;
	CMapTileSet* ground = AddSet(doc, "Ground");
	AddProperty(ground, "height", {"0", "128", "256"}, kTile | kCorners);
	AddProperty(ground, "path", {"no", "yes"}, kTile | kCorners | kEdges);
	AddProperty(ground, "water", {"no", "yes"}, kTile, TILE_PROPERTY_TARGET_TILE | TILE_PROPERTY_TARGET_REQUIREMENTS);
	ground->AddMaterialSet("grass");
	ground->AddMaterialSet("rock");
	AddTile(doc, ground, "flat", {}, 0);
	AddTile(doc, ground, "ramp", {{"height", {"*", "0", "0", "128", "128"}}}, 512);
	AddTile(doc, ground, "road", {{"path", {"yes", "no", "no", "no", "no", "yes", "no", "yes", "no"}}}, 1024);

	CMapTileSet* props = AddSet(doc, "Props");
	AddProperty(props, "type", {"rock", "crate"}, kTile);
	AddTile(doc, props, "prop_rock", {{"type", {"rock"}}}, 0);
	if (CMapTile* crate = AddTile(doc, props, "prop_crate", {{"type", {"crate"}}}, 512))
		crate->SetRotationSnapping(90);

	CMapTileSet* trees = AddSet(doc, "Trees");
	AddProperty(trees, "type", {"oak", "pine"}, kTile);
	AddProperty(trees, "size", {"small", "medium", "large"}, kTile);
	AddTile(doc, trees, "oak_small", {{"type", {"oak"}}, {"size", {"small"}}}, 0);
	AddTile(doc, trees, "pine_large", {{"type", {"pine"}}, {"size", {"large"}}}, 512);

	CMapTileSet* plants = AddSet(doc, "Plants");
	AddProperty(plants, "type", {"fern"}, kTile);
	AddProperty(plants, "water", {"no", "yes"}, kTile);
	AddTile(doc, plants, "fern_dry", {{"type", {"fern"}}, {"water", {"no"}}}, 0);
	AddTile(doc, plants, "fern_wet", {{"type", {"fern"}}, {"water", {"yes"}}}, 512);
}
// A layered grid of the size in the document (under parent, or the world), without tile-set maps.
inline CMapOrraTileGrid* AddEmptyGrid(CMapDoc* doc, const char* name, int width, int height, CMapNode* parent = nullptr)
{
	CMapOrraTileGrid* grid = CreateMapOrraTileGrid(doc->GetFileId(), name, __FILE__, __LINE__);
	EXPECT_NE(grid, nullptr);
	if (!grid)
		return nullptr;
	doc->AddObject(grid, parent);
	grid->SetDimensions(width, height);
	return grid;
}
} // namespace orragridtest

class OrraGridTest : public TileFixtureTest
{
protected:
	void SetUp() override
	{
		TileFixtureTest::SetUp();
		WriteOrraSetsMap();
		NewDocument();
	}
	void WriteOrraSetsMap()
	{
		CMapDoc doc(nullptr, 3, 0);
		ASSERT_TRUE(doc.NewMap(MapPath(orragridtest::kMapPath).c_str()));
		orragridtest::BuildSets(&doc);
		ASSERT_EQ(GetMapFileManager().SaveMapFile(&doc, 1, nullptr, false), MAP_FILE_SAVE_OK);
	}
	// A grid of the size in the document with the sets' map in slot 0: the map's load refreshes the slot and fills the
	// new grid with its default layer and tile.
	CMapOrraTileGrid* AddOrraGrid(int width, int height, const char* name = "grid")
	{
		CMapOrraTileGrid* grid = orragridtest::AddEmptyGrid(m_pDoc.get(), name, width, height);
		if (!grid)
			return nullptr;
		grid->SetTileSetMapPath(0, orragridtest::kMapPath);
		EXPECT_NE(grid->GetTileSet(0, "Ground"), nullptr) << "the sets' map loads into slot 0";
		return grid;
	}
	static const char* CellTileName(CMapOrraTileGrid* grid, int cell)
	{
		CMapTile* tile = grid->GetCellTile(cell);
		return tile ? tile->GetName() : "";
	}
	static const char* ObjectTileName(CMapOrraTileGrid* grid, int slot)
	{
		CTileInstanceSet* set = grid->GetObjectInstanceSet(slot);
		CMapNode* root = set ? set->GetTileRoot() : nullptr;
		return root ? root->GetName() : "";
	}
	static void SetLevel(CMapOrraTileGrid* grid, int x, int y, int level, uint8 water = 0)
	{
		OrraVertex_t& vertex = grid->GetVertices()[grid->GetGridData().GetVertexIndex(x, y)];
		vertex.m_nHeight = static_cast<int16>(level);
		vertex.m_nWater = water;
	}
	static int ObjectSlotIndex(CMapOrraTileGrid* grid, int column, int row)
	{
		return column + (4 * grid->GetGridData().GetWidth() + 1) * row;
	}
};
