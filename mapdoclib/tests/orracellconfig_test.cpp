// Cell configuration of the layered tile grid on hand-made ground arrays: edge and corner marks under both ramp
// rules, levels and water, the value lists and pairs tiles are matched against, and the placement query.
#include "mapdoctestsupport.h"

#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/orracellconfig.h>
#include <mapdoclib/tiles/tilegriddata.h>
#include <mapdoclib/tiles/tilematching.h>

#include <string>
#include <vector>

namespace
{
// A W x H grid's live arrays, written byte by byte the way the node keeps them.
struct OrraCellGround_t
{
	// Arrays are sized once from the grid's own counts and start zeroed or default, so a test
	// writes only what differs from flat, dry, unmarked ground.
	OrraCellGround_t(int width, int height, int32 rampRule = kOrraRampRulePerTile)
	{
		m_Grid.SetDimensions(width, height);
		m_Cells.assign(m_Grid.GetCellCount(), OrraCell_t{});
		m_Vertices.assign(m_Grid.GetVertexCount(), OrraVertex_t{});
		m_Edges.assign(m_Grid.GetEdgeCount(), 0);
		m_nRampRule = rampRule;
	}
	void SetVertex(int x, int y, int level, uint8 water = 0)
	{
		OrraVertex_t& record = m_Vertices[m_Grid.GetVertexIndex(x, y)];
		record.m_nHeight = static_cast<int16>(level);
		record.m_nWater = water;
	}
	// Corner levels of cell (x, y) in corner order (0,0), (1,0), (1,1), (0,1).
	void SetCellCorners(int x, int y, int l0, int l1, int l2, int l3)
	{
		SetVertex(x, y, l0);
		SetVertex(x + 1, y, l1);
		SetVertex(x + 1, y + 1, l2);
		SetVertex(x, y + 1, l3);
	}
	void Mark(int x, int y, int side, uint8 bits = kOrraEdgePath)
	{
		// The bits are OR-ed in, so path and destruction marks can share an edge and marking twice
		// changes nothing.
		m_Edges[m_Grid.GetEdgeIndex(x, y, side)] |= bits;
	}
	// The view only borrows: it points into this object's grid and vectors, so it must not outlive
	// the ground. Later SetVertex or Mark calls show through it, because the vectors are never
	// resized after construction.
	OrraGroundView_t View() const
	{
		OrraGroundView_t view;
		view.m_pGrid = &m_Grid;
		view.m_pCells = m_Cells.data();
		view.m_pVertices = m_Vertices.data();
		view.m_pEdges = m_Edges.data();
		view.m_nRampRule = m_nRampRule;
		return view;
	}
	CTileGridData m_Grid;
	std::vector<OrraCell_t> m_Cells;
	std::vector<OrraVertex_t> m_Vertices;
	std::vector<uint8> m_Edges;
	int32 m_nRampRule;
};

// Flattens the nine value slots into one comparable line. Slot 0 is the tile, 1 to 4 the corners,
// 5 to 8 the edges. A null slot prints as "-", which keeps "no value" distinct from the value
// "no".
std::string OrraCellValuesText(const char* const values[9])
{
	std::string text;
	for (int i = 0; i < 9; ++i)
		text += std::string(values[i] ? values[i] : "-") + (i < 8 ? " " : "");
	return text;
}
} // namespace

TEST(OrraCellConfig, FlatCellsMarkCornersWhoseEdgesAreAllMarkedOrOffTheGrid)
{
	struct Case_t
	{
		const char* m_pName;
		std::vector<std::vector<int>> m_Marks; // cell x, cell y, side
		uint32 m_nExpected;
	};
	// Expected masks hold bit 1 << slot: corners 0 to 3 are 2, 4, 8, 16 and sides 0 to 3 are 32,
	// 64, 128, 256. Sides 0 and 3 meet at corner 0, whose other two edges lie off the grid, so 2
	// joins 32 + 256. Corner 2 is the middle vertex of the 2 x 2 grid and needs all four edges,
	// two of which are marked through cell (1, 1).
	const Case_t cases[] = {
		{"one edge, neighbours unmarked", {{0, 0, 0}}, 32},
		{"border corner", {{0, 0, 0}, {0, 0, 3}}, 32 + 256 + 2},
		{"inner corner", {{0, 0, 1}, {0, 0, 2}, {1, 1, 0}, {1, 1, 3}}, 64 + 128 + 8},
		{"no own edge marked", {{1, 1, 0}, {1, 1, 3}}, 0},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		OrraCellGround_t ground(2, 2);
		for (const auto& mark : c.m_Marks)
			ground.Mark(mark[0], mark[1], mark[2]);
		EXPECT_EQ(ComputeOrraCellEdgeBits(ground.View(), 0, 0), c.m_nExpected);
		// The last argument picks the kind of mark, 0 for path and 1 for destruction. Only path
		// bits were written, so the second kind must read as empty.
		EXPECT_EQ(ComputeOrraCellEdgeBits(ground.View(), 0, 1), 0u) << "path marks are no destruction marks";
	}
}

TEST(OrraCellConfig, SlopedCellsFollowTheRampRule)
{
	struct Case_t
	{
		const char* m_pName;
		int32 m_nRule;
		int m_nTopLevel; // corners 2 and 3; corners 0 and 1 at level 0
		std::vector<int> m_Sides;
		uint32 m_nExpected;
	};
	// Corners 0 and 1 are low, 2 and 3 high, so sides 0 and 2 are level and sides 1 and 3 are
	// slopes. Per tile, two marked slopes mark all four sides: 32 + 64 + 128 + 256 = 480. Per
	// edge, marked level sides drop out when the rise is two levels and no slope is marked. Corner
	// bits are absent throughout, even where both edges at a border corner are marked.
	const Case_t cases[] = {
		{"per tile, both slopes marked", kOrraRampRulePerTile, 1, {1, 3}, 480},
		{"per tile, a slope unmarked", kOrraRampRulePerTile, 1, {1}, 64},
		{"per tile, level edges only", kOrraRampRulePerTile, 2, {0, 2}, 32 + 128},
		{"per edge, opposite one level up", kOrraRampRulePerEdge, 1, {0, 2}, 32 + 128},
		{"per edge, opposite two levels up", kOrraRampRulePerEdge, 2, {0, 2}, 0},
		{"per edge, level edge beside a marked slope", kOrraRampRulePerEdge, 2, {0, 1}, 32 + 64},
		{"per edge, marked slopes stay", kOrraRampRulePerEdge, 1, {1, 3}, 64 + 256},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		OrraCellGround_t ground(1, 1, c.m_nRule);
		// Both high corners get the same level, so the cell is a straight ramp with no twist.
		ground.SetCellCorners(0, 0, 0, 0, c.m_nTopLevel, c.m_nTopLevel);
		for (int side : c.m_Sides)
			ground.Mark(0, 0, side, kOrraEdgeDestruction);
		EXPECT_EQ(ComputeOrraCellEdgeBits(ground.View(), 0, 1), c.m_nExpected);
	}
}

TEST(OrraCellConfig, LevelsAreRelativeToTheLowestEffectiveCorner)
{
	OrraCellGround_t ground(2, 1);
	// Height 3 under water stands at level 2, like its dry neighbours: a flat, wet cell.
	ground.SetVertex(0, 0, 3, 1);
	// Levels are 128 units high. The wet corner counts as 3 - 1 = 2, so the base is 2 x 128 = 256
	// and all four relative levels are 0.
	ground.SetVertex(1, 0, 2);
	ground.SetVertex(1, 1, 2);
	ground.SetVertex(0, 1, 2);
	ground.m_Cells[0].m_nOrientation = 2;
	TileCellConfiguration_t configuration;
	ComputeOrraCellConfiguration(ground.View(), 0, nullptr, &configuration);
	EXPECT_TRUE(configuration.m_bWater);
	EXPECT_EQ(configuration.m_flBaseHeight, 256.0f);
	for (int k = 0; k < 4; ++k)
		EXPECT_EQ(configuration.m_nRelativeLevel[k], 0) << k;
	EXPECT_EQ(configuration.m_CellRecord.m_nOrientation, 2);
	EXPECT_EQ(configuration.m_CellRecord.m_nVariationId, 255);

	// Cell 1: corners -1, 2, 9, 2 (vertex (1, 0) and (1, 1) shared): relative 0, 3, 10, 3; below the ground.
	ground.SetVertex(1, 0, -1);
	ground.SetVertex(2, 0, 2);
	ground.SetVertex(2, 1, 9);
	ground.SetVertex(1, 1, 2);
	// The same configuration object is filled again, so the water flag left by cell 0 has to be
	// overwritten. The wet vertex (0, 0) is no corner of cell 1.
	ComputeOrraCellConfiguration(ground.View(), 1, nullptr, &configuration);
	EXPECT_FALSE(configuration.m_bWater);
	EXPECT_EQ(configuration.m_flBaseHeight, -128.0f);
	const char* heights[9];
	// Heights are relative level x 128 in the corner slots: 3 gives 384, while the corner at
	// relative level 10 gives 0. The tile and edge slots stay null.
	GetOrraCellHeightValues(configuration, heights);
	EXPECT_EQ(OrraCellValuesText(heights), "- 0 384 0 384 - - - -") << "levels above 6 read as 0";
}

TEST(OrraCellConfig, MarkValueListsAndUniformity)
{
	const char* values[9];
	// 32, 256 and 2 are bits 5, 8 and 1, so exactly those slots read "yes" and the rest read "no",
	// not null.
	GetOrraCellMarkValues(32 + 256 + 2, values);
	EXPECT_EQ(OrraCellValuesText(values), "no yes no no no yes no no yes");
	EXPECT_FALSE(AreOrraComponentValuesUniform(values, TILE_COMPONENT_BIT_CORNERS | TILE_COMPONENT_BIT_EDGES));
	GetOrraCellMarkValues(0, values);
	EXPECT_TRUE(AreOrraComponentValuesUniform(values, TILE_COMPONENT_BIT_CORNERS | TILE_COMPONENT_BIT_EDGES));
	// Letter case is ignored, so the four corner spellings count as one value. The "x" in slot 0
	// matters only once the tile bit is in the mask.
	const char* mixedCase[9] = {"x", "Yes", "yes", "YES", "yes", "no", "no", "no", "no"};
	EXPECT_TRUE(AreOrraComponentValuesUniform(mixedCase, TILE_COMPONENT_BIT_CORNERS));
	EXPECT_FALSE(AreOrraComponentValuesUniform(mixedCase, TILE_COMPONENT_BIT_CORNERS | TILE_COMPONENT_BIT_TILE));
}

TEST(OrraCellConfig, PlacementQueryCarriesCornerWaterAndAClampedOrientation)
{
	OrraCellGround_t ground(1, 1);
	// Vertices (1, 0) and (0, 1) are corners 1 and 3, which land in slots 2 and 4 of the query.
	ground.SetVertex(1, 0, 0, 1);
	ground.SetVertex(0, 1, 0, 1);
	// Orientation 5 tells the possible rules apart: wrapping would give 1 and limiting to the top
	// value would give 3, but the result is 0.
	for (const auto& [orientation, rotation] : std::vector<std::pair<uint8, int>>{{3, 3}, {5, 0}, {200, 0}})
	{
		ground.m_Cells[0].m_nOrientation = orientation;
		TileFaceConfiguration_t placement;
		BuildOrraCellPlacementConfiguration(ground.View(), 0, &placement);
		// The cast makes a failure print the orientation as a number, since a uint8 streams as a
		// character.
		EXPECT_EQ(placement.m_nRotation, rotation) << int(orientation);
		EXPECT_FALSE(placement.m_bMirrored);
		// A fatal check, because the next line reads element 0.
		ASSERT_EQ(placement.m_Queries.Count(), 1);
		const TilePropertyQuery_t& query = placement.m_Queries[0];
		EXPECT_STREQ(query.m_pszName, "water");
		EXPECT_EQ(query.m_nComponentTypeFlags, 2);
		EXPECT_EQ(query.m_nTargetTypeFlags, 2);
		EXPECT_EQ(OrraCellValuesText(query.m_pszValues), "- no yes no yes - - - -");
	}
}

class OrraCellConfigSetTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	// Builds a set with a water property, whose component flags vary by test, and a whole-tile
	// customPathType property. Value order matters: a cell's custom path type is an index into the
	// list, 0 for lava and 1 for ice.
	CMapTileSet* AddGroundSet(int waterComponentFlags)
	{
		// The cast is unchecked and relies on the class name passed to AddNode.
		auto* set = static_cast<CMapTileSet*>(AddNode("Ground", nullptr, "CMapTileSet"));
		static const char* const s_Water[] = {"no", "yes"};
		static const char* const s_Custom[] = {"lava", "ice"};
		CTileSetProperty* water = set->AddProperty("water");
		water->SetValues(s_Water, 2);
		water->SetComponentTypeFlags(waterComponentFlags);
		water->SetTargetTypeFlags(TILE_PROPERTY_TARGET_TILE | TILE_PROPERTY_TARGET_REQUIREMENTS);
		CTileSetProperty* custom = set->AddProperty("customPathType");
		custom->SetValues(s_Custom, 2);
		custom->SetComponentTypeFlags(TILE_COMPONENT_BIT_TILE);
		custom->SetTargetTypeFlags(TILE_PROPERTY_TARGET_TILE);
		return set;
	}
	// Joins pairs in list order, so the expected strings also fix the order, water before
	// customPathType.
	static std::string PairsText(const CUtlVector<TilePropertyPair_t>& pairs)
	{
		std::string text;
		for (const TilePropertyPair_t& pair : pairs)
			text += std::string(pair.m_Property.Get()) + "=" + pair.m_Value.Get() + ";";
		return text;
	}
};

TEST_F(OrraCellConfigSetTest, PropertyPairsFollowTheSetsProperties)
{
	CMapTileSet* set = AddGroundSet(TILE_COMPONENT_BIT_TILE);
	struct Case_t
	{
		bool m_bWater;
		uint32 m_nDestruction;
		uint8 m_nCustomPathType;
		const char* m_pExpected;
	};
	// The wet cell without destruction bits gets no custom pair although index 1 names ice. Index
	// 2 is past the two values, so its pair is left out, not replaced by a default.
	const Case_t cases[] = {
		{true, 0, 1, "water=yes;"},
		{false, 32, 1, "water=no;customPathType=ice;"},
		{false, 32, 0, "water=no;customPathType=lava;"},
		{false, 32, 2, "water=no;"},
	};
	for (const Case_t& c : cases)
	{
		TileCellConfiguration_t configuration;
		configuration.m_bWater = c.m_bWater;
		configuration.m_nDestructionBits = c.m_nDestruction;
		configuration.m_CellRecord.m_nCustomPathType = c.m_nCustomPathType;
		CUtlVector<TilePropertyPair_t> pairs;
		BuildCellPropertyPairs(set, configuration, &pairs);
		EXPECT_EQ(PairsText(pairs), c.m_pExpected);
	}

	// A water property that is not a whole-tile property asks nothing of the tile.
	CMapTileSet* corners = AddGroundSet(TILE_COMPONENT_BIT_CORNERS);
	CUtlVector<TilePropertyPair_t> pairs;
	BuildCellPropertyPairs(corners, TileCellConfiguration_t{}, &pairs);
	EXPECT_EQ(PairsText(pairs), "");
	// The set holds only water and customPathType, so the lookup reports the absence with null.
	EXPECT_EQ(GetOrraDestructionProperty(set), nullptr);
}

TEST_F(OrraCellConfigSetTest, RampRuleIsPerEdgeOnlyWhenEveryGroundSetSaysSo)
{
	CMapTileSet* a = AddGroundSet(1);
	CMapTileSet* b = AddGroundSet(1);
	a->SetRampRuleSet(TILE_RAMP_RULES_PER_EDGE);
	b->SetRampRuleSet(TILE_RAMP_RULES_PER_EDGE);
	// Null slots are skipped and do not count as per-tile votes. A single per-tile set then turns
	// the whole result, and an array with no sets at all falls back to per tile.
	CMapTileSet* sets[4] = {a, nullptr, b, nullptr};
	EXPECT_EQ(ComputeOrraRampRule(sets, 4), kOrraRampRulePerEdge);
	b->SetRampRuleSet(TILE_RAMP_RULES_PER_TILE);
	EXPECT_EQ(ComputeOrraRampRule(sets, 4), kOrraRampRulePerTile);
	CMapTileSet* none[4] = {};
	EXPECT_EQ(ComputeOrraRampRule(none, 4), kOrraRampRulePerTile);
}
