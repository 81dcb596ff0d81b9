// Tile choice among equal candidates on the layered tile grid: the random picks follow the shared generator's seed
// (the same seed gives the same tile in every cell), a random re-choice never keeps the cell's tile, keeping keeps
// it, and stepping goes to the next candidate in the set's order.
#include "orragridtestsupport.h"

#include <plinth0/uniformrandomstream.h>
#include <mapdoclib/tiles/tilematching.h>

#include <string>
#include <vector>

namespace
{
constexpr const char* kOrraChoiceMapPath = "maps/tiles/orra_choice.zmap";

// A Ground set with three flat tiles that fit every flat, dry, unmarked cell equally.
void BuildOrraChoiceSets(CMapDoc* doc)
{
	CMapTileSet* ground = orragridtest::AddSet(doc, "Ground");
	orragridtest::AddProperty(ground, "height", {"0", "128"}, TILE_COMPONENT_BIT_TILE | TILE_COMPONENT_BIT_CORNERS);
	orragridtest::AddProperty(ground, "path", {"no", "yes"},
		TILE_COMPONENT_BIT_TILE | TILE_COMPONENT_BIT_CORNERS | TILE_COMPONENT_BIT_EDGES);
	orragridtest::AddTile(doc, ground, "flat_a", {}, 0);
	orragridtest::AddTile(doc, ground, "flat_b", {}, 512);
	orragridtest::AddTile(doc, ground, "flat_c", {}, 1024);
}

class OrraChoiceTest : public OrraGridTest
{
protected:
	void SetUp() override
	{
		OrraGridTest::SetUp();
		CMapDoc doc(nullptr, 3, 0);
		ASSERT_TRUE(doc.NewMap(MapPath(kOrraChoiceMapPath).c_str()));
		BuildOrraChoiceSets(&doc);
		ASSERT_EQ(GetMapFileManager().SaveMapFile(&doc, 1, nullptr, false), MAP_FILE_SAVE_OK);
	}
	CMapOrraTileGrid* AddChoiceGrid(const char* name)
	{
		CMapOrraTileGrid* grid = orragridtest::AddEmptyGrid(m_pDoc.get(), name, 4, 4);
		if (grid)
			grid->SetTileSetMapPath(0, kOrraChoiceMapPath);
		return grid;
	}
	static std::vector<std::string> Choose(CMapOrraTileGrid* grid, int pickMode)
	{
		std::vector<std::string> names;
		for (int cell = 0; cell < grid->GetCellCount(); ++cell)
		{
			grid->UpdateCellTile(cell, pickMode, 0, nullptr, 0, nullptr);
			names.emplace_back(CellTileName(grid, cell));
		}
		return names;
	}
};

TEST_F(OrraChoiceTest, RandomPicksFollowTheSeedAndNeverKeepTheCurrentTile)
{
	CMapOrraTileGrid* a = AddChoiceGrid("a");
	CMapOrraTileGrid* b = AddChoiceGrid("b");
	ASSERT_TRUE(a && b);
	ASSERT_NE(a->GetTileSet(0, "Ground"), nullptr);
	for (int cell = 0; cell < 16; ++cell)
		ASSERT_STREQ(CellTileName(a, cell), "flat_a") << "a new grid takes the first candidate everywhere";

	RandomSeed(1234);
	const std::vector<std::string> first = Choose(a, TILE_PICK_RANDOM_OTHER);
	RandomSeed(1234);
	const std::vector<std::string> second = Choose(b, TILE_PICK_RANDOM_OTHER);
	EXPECT_EQ(first, second) << "the same seed chooses the same tiles";
	int drawnB = 0;
	for (const std::string& name : first)
	{
		EXPECT_NE(name, "flat_a") << "a random re-choice avoids the tile the cell shows";
		drawnB += name == "flat_b" ? 1 : 0;
	}
	EXPECT_GT(drawnB, 0);
	EXPECT_LT(drawnB, 16) << "both other tiles are drawn over sixteen cells";

	// Keeping keeps every cell's tile; stepping takes the next one in the set's order, wrapping.
	EXPECT_EQ(Choose(a, TILE_PICK_KEEP_CURRENT), first);
	const std::vector<std::string> next = Choose(a, TILE_PICK_NEXT);
	for (int cell = 0; cell < 16; ++cell)
		EXPECT_EQ(next[cell], first[cell] == "flat_b" ? "flat_c" : "flat_a") << "cell " << cell;
	const std::vector<std::string> back = Choose(a, TILE_PICK_PREVIOUS);
	EXPECT_EQ(back, first);
}
} // namespace
