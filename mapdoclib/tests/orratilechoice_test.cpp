// Candidate tiles of a Ground set for a cell: the height, path and destruction filters with their all-"no"
// fallback, rotations, the variation filter; and the type-name lists of the grid's slots.
#include "mapdoctestsupport.h"

#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/orracellconfig.h>
#include <mapdoclib/tiles/orratilechoice.h>
#include <mapdoclib/tiles/tilematching.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Writes each candidate as tile name, "@" and rotation, so flat at rotation 5 reads "flat@5".
// Rotations in these tests have one digit, which lets a test take the rotation from the last
// character.
std::vector<std::string> OrraChoiceCandidatesText(const CUtlVector<TileCandidate_t>& candidates)
{
	std::vector<std::string> out;
	for (const TileCandidate_t& candidate : candidates)
		out.push_back(std::string(candidate.m_pTile->GetName()) + "@" + std::to_string(candidate.m_nRotation));
	// Sorting makes the comparisons independent of the order in which candidates were found.
	// Entries of one tile end up side by side with the lower rotation first.
	std::sort(out.begin(), out.end());
	return out;
}

// Keeps the order of the list, unlike the candidate text above: records refer to type names by
// position, so the order is part of the result.
std::vector<std::string> OrraChoiceNames(const CUtlVector<CUtlString>& names)
{
	std::vector<std::string> out;
	for (const CUtlString& name : names)
		out.emplace_back(name.Get());
	return out;
}
} // namespace

// A Ground set: "height" on corners, "path" on corners and edges, whole-tile "water", and the tiles
//   flat  (all 0, no path), ramp (corners 0, 0, 128, 128), road (edges 0 and 2 "yes"), pool (wet, any height).
class OrraTileChoiceTest : public MapDocTest
{
protected:
	// The order matters: the document must exist before nodes are added, and the properties are
	// declared before AddTile sets values on them by name.
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		m_pSet = static_cast<CMapTileSet*>(AddNode("Ground", nullptr, "CMapTileSet"));
		// The position in the value list is the level a cell asks for: 0 is "0", 1 is "128", 2 is
		// "256". Whole tile plus corners gives five rows, row 0 for the tile and rows 1 to 4 for
		// the corners.
		AddProperty("height", {"0", "128", "256"}, TILE_COMPONENT_BIT_TILE | TILE_COMPONENT_BIT_CORNERS);
		// With edges as well there are nine rows: row 0 is the tile, 1 to 4 the corners, 5 to 8
		// the edges. The road's "yes" in rows 5 and 7 is therefore edges 0 and 2.
		AddProperty("path", {"no", "yes"},
			TILE_COMPONENT_BIT_TILE | TILE_COMPONENT_BIT_CORNERS | TILE_COMPONENT_BIT_EDGES);
		AddProperty("water", {"no", "yes"}, TILE_COMPONENT_BIT_TILE);
		m_pFlat = AddTile("flat", {});
		m_pRamp = AddTile("ramp", {{"height", {"*", "0", "0", "128", "128"}}});
		m_pRoad = AddTile("road", {{"path", {"yes", "no", "no", "no", "no", "yes", "no", "yes", "no"}}});
		m_pPool = AddTile("pool", {{"water", {"yes"}}, {"height", {"*", "*", "*", "*", "*"}}});
	}
	CTileSetProperty* AddProperty(const char* name, std::vector<const char*> values, int componentFlags)
	{
		CTileSetProperty* property = m_pSet->AddProperty(name);
		property->SetValues(values.data(), static_cast<int>(values.size()));
		property->SetComponentTypeFlags(componentFlags);
		property->SetTargetTypeFlags(TILE_PROPERTY_TARGET_TILE);
		return property;
	}
	// The position of a value in its list is the row it is written to. A property left out keeps
	// its default, which is how flat, given no values, counts as height 0, dry and without a path.
	// A refused value fails the test under the tile's name.
	CMapTile* AddTile(const char* name, std::vector<std::pair<const char*, std::vector<const char*>>> values)
	{
		auto* tile = static_cast<CMapTile*>(AddNode(name, m_pSet, "CMapTile"));
		for (const auto& [property, rows] : values)
		{
			for (size_t row = 0; row < rows.size(); ++row)
				EXPECT_TRUE(tile->GetPropertySet().SetValue(property, static_cast<int>(row), rows[row])) << name;
		}
		return tile;
	}
	std::vector<std::string> Candidates(const TileCellConfiguration_t& configuration, int filterMode = 0)
	{
		CUtlVector<TileCandidate_t> candidates;
		FindCellTileCandidates(m_pSet, configuration, filterMode, &candidates);
		return OrraChoiceCandidatesText(candidates);
	}

	CMapTileSet* m_pSet = nullptr;
	CMapTile* m_pFlat = nullptr;
	CMapTile* m_pRamp = nullptr;
	CMapTile* m_pRoad = nullptr;
	CMapTile* m_pPool = nullptr;
};

TEST_F(OrraTileChoiceTest, FlatDryCellKeepsUniformCandidatesAtAnyRotation)
{
	// A configuration as constructed asks for a dry cell with level corners and no marks. Rotation
	// 5 stands for a tile that looks the same every way round, so it is listed once and not four
	// times.
	TileCellConfiguration_t configuration;
	EXPECT_EQ(Candidates(configuration), (std::vector<std::string>{"flat@5"}))
		<< "the pool is wet, the ramp sloped, the road marked";
	configuration.m_bWater = true;
	EXPECT_EQ(Candidates(configuration), (std::vector<std::string>{"pool@5"}));
}

TEST_F(OrraTileChoiceTest, NonUniformValuesExpandIntoTheRotationsThatFit)
{
	TileCellConfiguration_t configuration;
	// Corners 2 and 3 one level up ask for "0", "0", "128", "128" round the cell, the ramp's own
	// corner values. Just one of the four rotations lines up with that; the test leaves open
	// which.
	configuration.m_nRelativeLevel[2] = 1;
	configuration.m_nRelativeLevel[3] = 1;
	const std::vector<std::string> ramp = Candidates(configuration);
	ASSERT_EQ(ramp.size(), 1u);
	EXPECT_EQ(ramp[0].substr(0, 5), "ramp@");

	TileCellConfiguration_t road;
	// Bits 5 and 7 lie two places apart, like the two marked edges of the road, so the tile fits
	// again after a half turn. That is the difference of 2 expected between the two rotation
	// digits.
	road.m_nPathBits = 32 + 128;
	const std::vector<std::string> roads = Candidates(road);
	ASSERT_EQ(roads.size(), 2u) << "a straight road fits two ways round";
	EXPECT_EQ(std::abs(roads[1].back() - roads[0].back()), 2);
}

TEST_F(OrraTileChoiceTest, MarksNoTileShowsFallBackToTilesAcceptingNo)
{
	TileCellConfiguration_t configuration;
	configuration.m_nPathBits = 64; // one edge only: no tile of the set shows that
	EXPECT_EQ(Candidates(configuration), (std::vector<std::string>{"flat@5"}));

	// A tile accepting anything on its edges survives the first pass already.
	AddTile("anypath", {{"path", {"*", "*", "*", "*", "*", "*", "*", "*", "*"}}});
	// Because this tile passes the first filter, the fallback does not run and flat is no longer
	// offered. The wildcard tile is listed once for each rotation from 0 to 3.
	EXPECT_EQ(Candidates(configuration), (std::vector<std::string>{"anypath@0", "anypath@1", "anypath@2",
											 "anypath@3"}));
}

TEST_F(OrraTileChoiceTest, DestructionMarksFilterOnTheSetsDestructionProperty)
{
	TileCellConfiguration_t configuration;
	// The same marks are tried twice, before and after the set gets a property for them. Without
	// one the marks are ignored, so flat still fits the cell.
	configuration.m_nDestructionBits = 32 + 128;
	EXPECT_EQ(Candidates(configuration), (std::vector<std::string>{"flat@5"})) << "no destruction property: no test";

	// Once "customPath" exists, the destruction marks are matched against it, and flat drops out
	// because it has no "yes" there. The tile still takes nine rows although the property has no
	// whole-tile component, so its edges again start at row 5.
	AddProperty("customPath", {"no", "yes"}, TILE_COMPONENT_BIT_CORNERS | TILE_COMPONENT_BIT_EDGES);
	CMapTile* broken = AddTile("broken", {{"customPath", {"no", "no", "no", "no", "no", "yes", "no", "yes", "no"}}});
	ASSERT_NE(broken, nullptr);
	const std::vector<std::string> found = Candidates(configuration);
	ASSERT_EQ(found.size(), 2u);
	EXPECT_EQ(found[0].substr(0, 7), "broken@");
	EXPECT_EQ(found[1].substr(0, 7), "broken@");
}

TEST_F(OrraTileChoiceTest, VariationFilterKeepsTheWantedVariationOnlyWhenItExists)
{
	CMapTile* other = AddTile("flat_b", {});
	// Both tiles fit the default cell equally well, so the variation id is the only thing that can
	// tell them apart.
	m_pFlat->SetVariationId(3);
	other->SetVariationId(4);
	TileCellConfiguration_t configuration;
	configuration.m_CellRecord.m_nVariationId = 4;
	EXPECT_EQ(Candidates(configuration, kOrraFilterVariation), (std::vector<std::string>{"flat_b@5"}));
	EXPECT_EQ(Candidates(configuration, kOrraFilterNone), (std::vector<std::string>{"flat@5", "flat_b@5"}));
	// No tile has id 9, and none has 255 below. The filter then leaves the list as it was, so a
	// cell with an unknown variation still gets a tile.
	configuration.m_CellRecord.m_nVariationId = 9;
	EXPECT_EQ(Candidates(configuration, kOrraFilterVariation), (std::vector<std::string>{"flat@5", "flat_b@5"}));
	configuration.m_CellRecord.m_nVariationId = 255;
	EXPECT_EQ(Candidates(configuration, kOrraFilterVariation), (std::vector<std::string>{"flat@5", "flat_b@5"}));

	// The list starts with one entry, so a count of 0 proves that the call empties it and does not
	// merely add nothing.
	CUtlVector<TileCandidate_t> none;
	none.AddToTail(TileCandidate_t{m_pFlat, 0, false});
	FindCellTileCandidates(nullptr, configuration, 0, &none);
	EXPECT_EQ(none.Count(), 0) << "no set: an emptied list";
}

TEST_F(OrraTileChoiceTest, FixedRotationsStayOnlyWhereTheTileFits)
{
	// Row 0 is "no" here but "yes" on the road. The flags passed below name corners and edges
	// only, so that difference does not rule the tile out.
	const char* roadValues[9] = {"no", "no", "no", "no", "no", "yes", "no", "yes", "no"};
	CUtlVector<TileCandidate_t> candidates;
	// Each rotation is offered as a candidate of its own. The filter works on the list in place
	// and keeps its order, so the two survivors are a half turn apart with the lower rotation
	// first.
	for (int rotation = 0; rotation < 4; ++rotation)
		candidates.AddToTail(TileCandidate_t{m_pRoad, rotation, false});
	FilterCandidatesByComponents("path", TILE_COMPONENT_BIT_CORNERS | TILE_COMPONENT_BIT_EDGES, roadValues,
		&candidates);
	ASSERT_EQ(candidates.Count(), 2);
	EXPECT_EQ(candidates[1].m_nRotation - candidates[0].m_nRotation, 2);
}

TEST(OrraTileChoiceNames, CompactNameListKeepsEntryZeroAndReferencedNames)
{
	struct Case_t
	{
		std::vector<const char*> m_Names;
		std::vector<uint8> m_Indices;
		std::vector<std::string> m_ExpectedNames;
		std::vector<uint8> m_ExpectedIndices;
	};
	// In the first case only "z" is used: it moves from 3 to 1 and both records follow. The second
	// shows that names keep their list order, not the order of use. In the third, index 7 lies
	// past two names and becomes 0. An empty list stays empty and gains no "none".
	const Case_t cases[] = {
		{{"none", "x", "y", "z"}, {3, 3, 0}, {"none", "z"}, {1, 1, 0}},
		{{"none", "x", "y"}, {2, 1, 2}, {"none", "x", "y"}, {2, 1, 2}},
		{{"none", "x"}, {7, 1}, {"none", "x"}, {0, 1}},
		{{}, {}, {}, {}},
	};
	for (const Case_t& c : cases)
	{
		CUtlVector<CUtlString> names;
		for (const char* name : c.m_Names)
			names.AddToTail(CUtlString(name));
		CUtlVector<uint8> indices;
		for (uint8 index : c.m_Indices)
			indices.AddToTail(index);
		CompactNameList(&names, &indices);
		EXPECT_EQ(OrraChoiceNames(names), c.m_ExpectedNames);
		EXPECT_EQ(std::vector<uint8>(indices.begin(), indices.end()), c.m_ExpectedIndices);
	}
}

TEST_F(OrraTileChoiceTest, CollectPropertyValueNamesAppendsNewNamesUpToTheLimit)
{
	// "A" repeats "a" when case is ignored, so the property yields three names.
	CTileSetProperty* type = AddProperty("type", {"a", "A", "b", "c"}, TILE_COMPONENT_BIT_TILE);
	ASSERT_NE(type, nullptr);
	CUtlVector<CUtlString> names;
	// The limit counts the whole list including "none", so 3 leaves room for "a" and "b". The
	// second call, with a higher limit, adds just "c" and repeats neither "none" nor the names
	// already there.
	CollectPropertyValueNames(m_pSet, "type", &names, 3);
	EXPECT_EQ(OrraChoiceNames(names), (std::vector<std::string>{"none", "a", "b"}));
	CollectPropertyValueNames(m_pSet, "type", &names, 256);
	EXPECT_EQ(OrraChoiceNames(names), (std::vector<std::string>{"none", "a", "b", "c"}));
	// A property the set does not have and a null set both leave the four names as they are.
	CollectPropertyValueNames(m_pSet, "missing", &names, 256);
	CollectPropertyValueNames(nullptr, "type", &names, 256);
	EXPECT_EQ(names.Count(), 4);
	CUtlVector<CUtlString> untouched;
	CollectPropertyValueNames(nullptr, "type", &untouched, 256);
	EXPECT_EQ(untouched.Count(), 0) << "no set: not even \"none\"";
}
