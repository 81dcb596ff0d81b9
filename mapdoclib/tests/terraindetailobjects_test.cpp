// The detail-object feature: the point pattern and its blocks, the smart-prop nodes it places (made through the class
// registry, owned by the feature, filed per block), placement on a displacement layer or flat without one, density
// hiding, local re-placement, copies, spacing refusals and the world lifecycle.
#include "smartproptestsupport.h"

#include <logtestsupport/logcapture.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/document/mapresourcetable.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraindetailobjects.h>
#include <mapdoclib/terrain/terrainpaintablelayer.h>
#include <mapdoclib/terrain/terrainworldheightlayer.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/toolrendercontext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
class TerrainDetailTest : public SmartPropDocTest
{
protected:
	void SetUp() override
	{
		SmartPropDocTest::SetUp();
		NewDocument();
	}
	// Places and sizes the terrain before any feature is added. The scales are full side lengths,
	// centred on the origin: 1000 runs from -500 to 500.
	CMapTerrain* AddDetailTerrain(const Vector& scales, const Vector& origin = Vector(0, 0, 0))
	{
		auto* terrain = static_cast<CMapTerrain*>(AddNode("terrain", nullptr, "CMapTerrain"));
		terrain->SetOrigin(origin);
		terrain->SetScales(scales);
		return terrain;
	}
	// The settings are made while the node is still outside the document. AddObject then brings it
	// into the world, which is when it gets its placed nodes, so they are laid out with these
	// settings from the start.
	CMapTerrainDetail* AddDetail(CMapNode* parent, float spacing, float randomness)
	{
		CMapNode* node = MakeNode("CMapTerrainDetail", "detail");
		auto* detail = dynamic_cast<CMapTerrainDetail*>(node);
		// EXPECT is used because ASSERT can't stand in a function that returns a value. The null
		// return that follows lets the caller stop the test.
		EXPECT_NE(detail, nullptr);
		if (!detail)
			return nullptr;
		detail->SetObjectSpacing(spacing);
		detail->SetRandomAmount(randomness);
		m_pDoc->AddObject(detail, parent);
		return detail;
	}
	// Makes a layer with one float per sample. The sample format and the resolution come first
	// because the list of values has to fit them: width times height entries, row by row, starting
	// at the +y edge.
	CMapTerrainLayerPaintable* AddDetailLayer(CMapNode* parent, int width, int height, std::vector<float> values)
	{
		auto* layer = static_cast<CMapTerrainLayerPaintable*>(AddNode("layer", parent, "CMapTerrainLayerPaintable"));
		layer->SetNumFloatsPerSample(1);
		layer->SetResolution(width, height);
		CUtlVector<float> list;
		for (float v : values)
			list.AddToTail(v);
		EXPECT_TRUE(layer->SetAllValues(list, 0));
		return layer;
	}
	static std::vector<CMapSmartProp*> PlacedNodes(const CMapTerrainDetail* detail)
	{
		std::vector<CMapSmartProp*> out;
		CUtlVector<CMapNode*> nodes;
		// There is no block set while the feature is outside a world, and the result is then an
		// empty list.
		if (detail->GetBlockSet())
			detail->GetBlockSet()->CollectPlacedNodes(&nodes);
		for (CMapNode* node : nodes)
			out.push_back(dynamic_cast<CMapSmartProp*>(node));
		return out;
	}
};

// One row of the pattern test. Points and blocks are counted along one side of a square terrain,
// and the last field lists the nodes of each block, running along x first.
struct TerrainDetailPatternCase_t
{
	float m_flSize;
	float m_flSpacing;
	int32 m_nPoints;
	int32 m_nBlocksX;
	std::vector<int> m_BlockNodeCounts;
};
} // namespace

TEST_F(TerrainDetailTest, ThePatternAndItsBlocksFollowTerrainSizeAndSpacing)
{
	// The points per side are the whole part of size / spacing. 1000 / 64 is 15.6, so 15 * 15 =
	// 225 points fit into one block of up to 16 x 16. 1000 / 50 is 20, which splits into 16 + 4
	// columns and gives blocks of 16 * 16, 4 * 16, 16 * 4 and 4 * 4 nodes.
	const TerrainDetailPatternCase_t cases[] = {
		{1000.0f, 64.0f, 15, 1, {225}},
		{1000.0f, 50.0f, 20, 2, {256, 64, 64, 16}}, // blocks of 16 and 4 columns
		{40.0f, 64.0f, 0, 0, {}},                  // narrower than the spacing: no points, no blocks
	};
	for (const TerrainDetailPatternCase_t& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.m_flSize) + " / " + std::to_string(c.m_flSpacing));
		NewDocument();
		CMapTerrain* terrain = AddDetailTerrain(Vector(c.m_flSize, c.m_flSize, 100));
		CMapTerrainDetail* detail = AddDetail(terrain, c.m_flSpacing, 1.0f);
		ASSERT_NE(detail, nullptr);
		EXPECT_EQ(detail->GetPointCountX(), c.m_nPoints);
		EXPECT_EQ(detail->GetPointCountY(), c.m_nPoints);
		EXPECT_EQ(detail->GetPoints().Count(), c.m_nPoints * c.m_nPoints);
		// The block set exists even when the pattern is empty, so an empty pattern and a missing
		// block set are different states.
		ASSERT_NE(detail->GetBlockSet(), nullptr);
		const CBlockGrid<CDetailObjectBlock>& grid = detail->GetBlockSet()->GetGrid();
		EXPECT_EQ(grid.GetCountX(), c.m_nBlocksX);
		// A block is as wide as 16 spacings: 800 units for a spacing of 50, and 1024 for 64, which
		// is wider than the terrain itself.
		EXPECT_FLOAT_EQ(grid.GetBlockSize(), 16.0f * c.m_flSpacing);
		EXPECT_FLOAT_EQ(grid.GetOriginX(), -c.m_flSize / 2);
		std::vector<int> counts;
		for (int32 b = 0; b < grid.GetBlockCount(); ++b)
		{
			counts.push_back(grid.GetBlock(b).m_Nodes.Count());
			// The two lists of a block run in parallel, with one node for each point index.
			EXPECT_EQ(grid.GetBlock(b).m_Nodes.Count(), grid.GetBlock(b).m_PointIndices.Count());
		}
		EXPECT_EQ(counts, c.m_BlockNodeCounts);
		for (CMapNode* node : PlacedNodes(detail))
			EXPECT_EQ(node->GetParent(), detail) << "placed nodes report the feature, not a document parent";
		// Placed nodes name the feature as their parent, yet the feature doesn't list them as
		// children, so a walk through the document's tree doesn't meet them.
		EXPECT_EQ(detail->GetChildCount(), 0);
	}
}

TEST_F(TerrainDetailTest, BlocksListTheirPointsRowByRowWithinTheirColumns)
{
	CMapTerrainDetail* detail = AddDetail(AddDetailTerrain(Vector(1000, 1000, 100)), 50.0f, 0.0f);
	ASSERT_NE(detail, nullptr);
	// Block 1 holds columns 16 to 19 of rows 0 to 15, so 4 * 16 = 64 points. A point's index is
	// column + 20 * row, which makes 36 the start of its second row: 16 + 20.
	const CDetailObjectBlock& block1 = detail->GetBlockSet()->GetGrid().GetBlock(1);
	ASSERT_EQ(block1.m_PointIndices.Count(), 64);
	EXPECT_EQ(block1.m_PointIndices[0], 16);
	EXPECT_EQ(block1.m_PointIndices[3], 19);
	EXPECT_EQ(block1.m_PointIndices[4], 36); // the next row of the pattern
	const CDetailObjectBlock& block3 = detail->GetBlockSet()->GetGrid().GetBlock(3);
	EXPECT_EQ(block3.m_PointIndices[0], 16 + 20 * 16);
	// Ranges are clamped to the pattern, the high end to at least the low end.
	CUtlVector<int32> indices;
	const int32 lo[2] = {18, -3};
	const int32 hi[2] = {40, 0};
	// Both ends belong to the range. Columns 18 to 40 become 18 to 19, and rows -3 to 0 become row
	// 0 alone, which leaves two points.
	detail->GetPointIndicesInRange(lo, hi, &indices);
	EXPECT_EQ(std::vector<int32>(indices.begin(), indices.end()), (std::vector<int32>{18, 19}));
}

TEST_F(TerrainDetailTest, WithoutRandomnessThePointsAreCellCentresAndNodesSitFlatWithoutADisplacementLayer)
{
	// Different sides and an origin off zero, so that mixed-up axes or a missing offset would show
	// in the results.
	CMapTerrain* terrain = AddDetailTerrain(Vector(1000, 800, 100), Vector(100, 200, 30));
	CMapTerrainDetail* detail = AddDetail(terrain, 64.0f, 0.0f);
	ASSERT_NE(detail, nullptr);
	ASSERT_EQ(detail->GetPointCountX(), 15);
	ASSERT_EQ(detail->GetPointCountY(), 12);
	const TerrainDetailPoint_t& p = detail->GetPoints()[3 + 15 * 2];
	// Points are spread over the whole side, so a cell is 1000 / 15 = 66.7 units wide and not the
	// spacing of 64. Column 3 lies at (3.5 / 15 - 0.5) * 1000 = -266.7.
	EXPECT_FLOAT_EQ(p.x, ((3 + 0.5f) / 15 - 0.5f) * 1000);
	EXPECT_FLOAT_EQ(p.y, ((2 + 0.5f) / 12 - 0.5f) * 800);
	const std::vector<CMapSmartProp*> nodes = PlacedNodes(detail);
	ASSERT_EQ(nodes.size(), 180u);
	// The first block's node k sits on point k: flat at the terrain's height, unrotated, visible.
	const Vector& origin = nodes[3 + 15 * 2]->GetOrigin();
	// Points are kept relative to the terrain's centre and nodes in world space, so the terrain's
	// origin is added: 100 - 266.7 = -166.7.
	EXPECT_NEAR(origin.x, 100 + p.x, 1e-3);
	EXPECT_NEAR(origin.y, 200 + p.y, 1e-3);
	EXPECT_NEAR(origin.z, 30, 1e-3);
	EXPECT_EQ(nodes[0]->GetAngles().y, 0.0f);
	EXPECT_TRUE(nodes[0]->IsVisible());
}

TEST_F(TerrainDetailTest, ThePatternIsSeededByTheNodeAndRandomnessClampsToOne)
{
	CMapTerrain* terrain = AddDetailTerrain(Vector(512, 512, 100));
	CMapTerrainDetail* detail = AddDetail(terrain, 64.0f, 1.0f);
	ASSERT_NE(detail, nullptr);
	std::vector<float> first;
	for (const TerrainDetailPoint_t& p : detail->GetPoints())
		first.push_back(p.x);
	// Going to zero first makes the next call a real change, so the pattern is computed anew and
	// not just left as it was.
	detail->SetRandomAmount(0.0f);
	detail->SetRandomAmount(2.0f);
	EXPECT_EQ(detail->GetRandomAmount(), 1.0f);
	std::vector<float> again;
	for (const TerrainDetailPoint_t& p : detail->GetPoints())
		again.push_back(p.x);
	EXPECT_EQ(first, again) << "the same seed and settings give the same pattern";
	bool jittered = false;
	for (int32 i = 0; i < detail->GetPoints().Count(); ++i)
	{
		const float cell = 512.0f / 8;
		const float centre = ((i % 8) + 0.5f) * cell - 256.0f;
		// At full randomness a point moves by at most half a cell, here 32 units, so it can't
		// leave its own cell. Column 0, for example, has its centre at 0.5 * 64 - 256 = -224.
		EXPECT_LE(std::fabs(detail->GetPoints()[i].x - centre), cell / 2 + 1e-3f);
		jittered |= std::fabs(detail->GetPoints()[i].x - centre) > 1e-3f;
	}
	// The limit above would also hold for points that never moved, so at least one must have left
	// its centre.
	EXPECT_TRUE(jittered);
}

TEST_F(TerrainDetailTest, NodesAreMadeThroughTheRegistryShareOneCacheAndTakeTheModelName)
{
	CMapTerrainDetail* detail = AddDetail(AddDetailTerrain(Vector(256, 256, 100)), 64.0f, 0.5f);
	ASSERT_NE(detail, nullptr);
	detail->SetModelName("smartprops/crates.zsmart");
	const std::vector<CMapSmartProp*> nodes = PlacedNodes(detail);
	ASSERT_EQ(nodes.size(), 16u);
	for (size_t k = 0; k < nodes.size(); ++k)
	{
		ASSERT_NE(nodes[k], nullptr);
		EXPECT_EQ(nodes[k]->GetOwnerNode(), detail);
		EXPECT_EQ(nodes[k]->GetResourceItemCache(), detail->GetBlockSet()->GetResourceItemCache());
		EXPECT_STREQ(nodes[k]->GetSmartPropFilename(), "smartprops/crates.zsmart") << k;
		// The ids run from 0 within the feature. They are not numbers taken from the document, so
		// they must not be used to find a node there.
		EXPECT_EQ(nodes[k]->GetNodeID(), int32(k));
		EXPECT_EQ(nodes[k]->GetMapDoc(), m_pDoc.get());
	}
	// Given its owner and the shared cache first, every node then loads the fixture's definition from its file.
	for (CMapSmartProp* node : nodes)
		EXPECT_NE(node->GetLoadedDefinition(), nullptr);
	// The model counts as an asset of the map although its nodes are not in the tree.
	CMapResourceRegistrationTable table(0);
	MapAssetReferenceList_t references;
	references.m_pTable = &table;
	// The feature has to report the model itself, because a walk over the document's nodes doesn't
	// reach the ones it placed.
	detail->CollectAssetReferences(&references);
	CResourceNameTyped model;
	ASSERT_TRUE(model.SetName("smartprops/crates.zsmart"));
	EXPECT_EQ(table.GetResourceKind(model), 1);
	// The same name changes nothing; another letter case is another name.
	detail->SetModelName("smartprops/crates.zsmart");
	// Compares pointers: the same node objects must still be there, in the same order.
	EXPECT_EQ(PlacedNodes(detail), nodes) << "an unchanged pattern re-places the nodes it has";
	detail->SetModelName("smartprops/crates2.zsmart");
	// Even a new model is handed to the existing nodes, so pointers taken before the change stay
	// good.
	EXPECT_STREQ(nodes[0]->GetSmartPropFilename(), "smartprops/crates2.zsmart");
	detail->SetModelName("SMARTPROPS/crates2.zsmart");
	EXPECT_STREQ(detail->GetModelName(), "SMARTPROPS/crates2.zsmart") << "names are compared with their letter case";
}

TEST_F(TerrainDetailTest, DensityHidesNodesAtZeroOrBelowAndADisplacementLayerLiftsThem)
{
	CMapTerrain* terrain = AddDetailTerrain(Vector(1000, 1000, 100));
	// Row 0 is the +y edge: the quadrants (-x, +y), (+x, +y), (-x, -y), (+x, -y).
	CMapTerrainLayerPaintable* density = AddDetailLayer(terrain, 2, 2, {0.0f, 0.001f, -1.0f, 1.0f});
	CMapTerrainLayerPaintable* height = AddDetailLayer(terrain, 1, 1, {0.5f});
	CMapTerrainDetail* detail = AddDetail(terrain, 250.0f, 0.0f); // 4 x 4 points, centres at +-125 and +-375
	ASSERT_NE(detail, nullptr);
	// Setting a source places the nodes again at once. The checks below run without any update in
	// between.
	detail->m_DensityInput.SetSource(density, "Out");
	detail->m_DisplacementInput.SetSource(height, "Out");
	const std::vector<CMapSmartProp*> nodes = PlacedNodes(detail);
	ASSERT_EQ(nodes.size(), 16u);
	for (size_t k = 0; k < nodes.size(); ++k)
	{
		const Vector& at = nodes[k]->GetOrigin();
		SCOPED_TRACE(std::to_string(at.x) + ", " + std::to_string(at.y));
		// The limit is above zero: 0.0 and -1.0 hide the two quadrants on the -x side, while 0.001
		// is enough to show a node.
		const bool shown = !(at.x < 0 && at.y > 0) && !(at.x < 0 && at.y < 0);
		EXPECT_EQ(nodes[k]->IsVisible(), shown);
		EXPECT_NEAR(at.z, 0.5f * 50.0f, 1e-3) << "a value of 0.5 lifts by half the terrain's half height";
	}
	// A colour layer decides by the first value of each node's own sample: only the (+x, -y) quadrant starts with 1.
	auto* colour = static_cast<CMapTerrainLayerPaintable*>(AddNode("colour", terrain, "CMapTerrainLayerPaintable"));
	colour->SetNumFloatsPerSample(3);
	colour->SetResolution(2, 2);
	CUtlVector<float> rgb;
	// Twelve floats for 2 x 2 samples of three. The first three samples begin with 0 but go on
	// with 1, so a test of the sum or the largest channel would wrongly show their nodes.
	for (float v : {0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f})
		rgb.AddToTail(v);
	ASSERT_TRUE(colour->SetAllValues(rgb, 0));
	detail->m_DensityInput.SetSource(colour, "Out");
	for (CMapSmartProp* node : PlacedNodes(detail))
	{
		const Vector& at = node->GetOrigin();
		EXPECT_EQ(node->IsVisible(), at.x > 0 && at.y < 0) << at.x << ", " << at.y;
	}
	// Without a density layer every node shows again.
	detail->m_DensityInput.ClearSource();
	for (CMapSmartProp* node : PlacedNodes(detail))
		EXPECT_TRUE(node->IsVisible());
}

TEST_F(TerrainDetailTest, AnUpdateRePlacesOnlyTheBlocksItsRegionsTouch)
{
	CMapTerrain* terrain = AddDetailTerrain(Vector(1000, 1000, 100));
	CMapTerrainLayerPaintable* density = AddDetailLayer(terrain, 1, 1, {1.0f});
	CMapTerrainDetail* detail = AddDetail(terrain, 50.0f, 0.0f);
	ASSERT_NE(detail, nullptr);
	detail->m_DensityInput.SetSource(density, "Out");
	CUtlVector<float> zero;
	zero.AddToTail(0.0f);
	// Changing the layer alone doesn't reach the feature. The nodes keep their visibility until an
	// update names the layer as changed, which is what lets the test report a smaller region than
	// really changed.
	ASSERT_TRUE(density->SetAllValues(zero, 0));
	// A small change in the first block's corner (blocks of 800 units from (-500, -500)).
	TerrainUpdateRecord record;
	record.m_pElement = density;
	record.m_ChangedRegions.AddToTail(TerrainRegion_t{Vector(-450, -450, 0), Vector(-440, -440, 0)});
	CUtlVector<TerrainUpdateRecord*> sources;
	sources.AddToTail(&record);
	CUtlVector<TerrainRegion_t> out;
	// Block 0 runs from -500 to 300 on both axes, so the small region lies inside it and touches
	// no other block.
	detail->PerformUpdate(nullptr, &sources, &out);
	// The list of changed regions stays empty: placing nodes changes no values that others could
	// take from the feature.
	EXPECT_EQ(out.Count(), 0);
	const CBlockGrid<CDetailObjectBlock>& grid = detail->GetBlockSet()->GetGrid();
	for (int32 b = 0; b < grid.GetBlockCount(); ++b)
	{
		for (CMapSmartProp* node : grid.GetBlock(b).m_Nodes)
			EXPECT_EQ(node->IsVisible(), b != 0) << "block " << b;
	}
}

TEST_F(TerrainDetailTest, SpacingsThatCannotLayAPatternAreRefused)
{
	CMapTerrainDetail* detail = AddDetail(AddDetailTerrain(Vector(1000, 1000, 100)), 64.0f, 0.0f);
	ASSERT_NE(detail, nullptr);
	const float refused[] = {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
	for (float spacing : refused)
	{
		testsupport::CLogCapture log;
		EXPECT_FALSE(detail->SetObjectSpacing(spacing)) << spacing;
		// A refusal changes nothing: the old spacing and its pattern both stay.
		EXPECT_EQ(detail->GetObjectSpacing(), 64.0f);
		EXPECT_EQ(detail->GetPointCountX(), 15);
		EXPECT_TRUE(log.Contains("Detail objects")) << log.All();
	}
	// A spacing so fine that a side would pass the grid bound leaves the feature empty, with a warning.
	testsupport::CLogCapture log;
	// 1000 / 0.01 asks for about 100000 points a side. The value is a valid spacing and is stored,
	// hence true, but no pattern is laid out for it.
	EXPECT_TRUE(detail->SetObjectSpacing(0.01f));
	EXPECT_EQ(detail->GetPointCountX(), 0);
	EXPECT_EQ(detail->GetPoints().Count(), 0);
	EXPECT_TRUE(PlacedNodes(detail).empty());
	EXPECT_TRUE(log.Contains("beyond")) << log.All();
	EXPECT_EQ(TerrainDetailPointCount(std::numeric_limits<float>::quiet_NaN(), 1.0f), 0);
	// The quotient is too large for a float, and turning such a value into an int is undefined in
	// C++, so the count has to be limited before the conversion.
	EXPECT_EQ(TerrainDetailPointCount(3e38f, 1e-30f), INT32_MAX);
}

TEST_F(TerrainDetailTest, AStoredSpacingThatCannotBeUsedFallsBackToTheDefault)
{
	// The spacing of 50 gives 20 points a side and the default gives 15, so the point count at the
	// end tells the two apart.
	AddDetail(AddDetailTerrain(Vector(1000, 1000, 100)), 50.0f, 0.0f);
	const std::string path = MapPath("detail_spacing.zmap");
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, path.c_str(), false), MAP_FILE_SAVE_OK);
	std::ifstream in(path, std::ios::binary);
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	in.close();
	EXPECT_EQ(text.find("drawPoints"), std::string::npos) << "the debug switch is not saved";
	const std::string stored = "\"objectSpacing\" \"float\" \"50\"";
	const size_t at = text.find(stored);
	ASSERT_NE(at, std::string::npos);
	text.replace(at, stored.size(), "\"objectSpacing\" \"float\" \"-4\"");
	std::ofstream(path, std::ios::binary) << text;
	auto again = std::make_unique<CMapDoc>(nullptr, 3, 0);
	// Set up before the load, since the message is written while the file is read.
	testsupport::CLogCapture log;
	ASSERT_TRUE(CMapDoc::LoadMap(again.get(), path.c_str()));
	CUtlVector<CMapNode*> found;
	again->GetWorld()->CollectDescendants(&found, "CMapTerrainDetail", 0, MAPNODE_ORDER_PARENT_FIRST);
	ASSERT_EQ(found.Count(), 1);
	auto* loaded = static_cast<CMapTerrainDetail*>(found[0]);
	EXPECT_EQ(loaded->GetObjectSpacing(), kTerrainDetailDefaultSpacing);
	EXPECT_EQ(loaded->GetPointCountX(), 15);
	// This text has a capital O, whereas the check on a refused SetObjectSpacing looks for "Detail
	// objects".
	EXPECT_TRUE(log.Contains("Detail Objects")) << log.All();
}

TEST_F(TerrainDetailTest, CopiesTakeEverySettingAndCollapseRemovesOnlyDocumentFeatures)
{
	CMapTerrain* terrain = AddDetailTerrain(Vector(1000, 1000, 100));
	CMapTerrainDetail* from = AddDetail(terrain, 100.0f, 0.25f);
	CMapTerrainDetail* to = AddDetail(terrain, 64.0f, 1.0f);
	ASSERT_TRUE(from && to);
	from->SetOrientToSurface(true);
	from->SetModelName("smartprops/crates.zsmart");
	to->CopyFrom(from, 0);
	EXPECT_TRUE(to->GetOrientToSurface());
	EXPECT_EQ(to->GetObjectSpacing(), 100.0f);
	EXPECT_EQ(to->GetRandomAmount(), 0.25f);
	EXPECT_STREQ(to->GetModelName(), "smartprops/crates.zsmart");
	// 1000 / 100 gives 10 points a side, so the copy has laid out its pattern anew with the copied
	// spacing and placed 100 nodes.
	EXPECT_EQ(to->GetPointCountX(), 10);
	EXPECT_EQ(PlacedNodes(to).size(), 100u);
	EXPECT_TRUE(to->CollapseFeature());
	// Made but never added to the document. It therefore can't be collapsed, and the test has to
	// destroy it itself at the end.
	auto* loose = dynamic_cast<CMapTerrainDetail*>(MakeNode("CMapTerrainDetail", "loose"));
	ASSERT_NE(loose, nullptr);
	EXPECT_FALSE(loose->CollapseFeature());
	EXPECT_EQ(loose->GetBlockSet(), nullptr) << "outside a world there are no placed nodes";
	g_pDataModel->DestroyElement(loose->GetHandle());
}

TEST_F(TerrainDetailTest, LeavingTheWorldDestroysThePlacedNodesAndComingBackMakesThemAgain)
{
	CMapTerrain* terrain = AddDetailTerrain(Vector(256, 256, 100));
	CMapTerrainDetail* detail = AddDetail(terrain, 64.0f, 0.0f);
	ASSERT_NE(detail, nullptr);
	detail->SetModelName("smartprops/crates.zsmart");
	// Handles are kept instead of pointers, since the nodes are about to be destroyed. A handle
	// can still be looked up afterwards and then gives null.
	std::vector<DmElementHandle_t> handles;
	for (CMapSmartProp* node : PlacedNodes(detail))
		handles.push_back(node->GetHandle());
	ASSERT_EQ(handles.size(), 16u);
	// A loose smart prop of the document waits in the same queue as the placed nodes.
	CMapSmartProp* loose = AddSmartProp("loose", "smartprops/crates.zsmart");
	ASSERT_NE(loose, nullptr);
	const int queued = m_pDoc->GetDirtyProceduralCount(loose->GetProceduralPass());
	// 16 placed nodes and the loose one. The count may be higher, so the later check works with
	// the difference from this number.
	EXPECT_GE(queued, 17) << "the placed nodes queue for evaluation through their owner's document";
	detail->OnRemovedFromWorld(m_pDoc->GetWorld());
	EXPECT_EQ(detail->GetBlockSet(), nullptr);
	for (DmElementHandle_t handle : handles)
		EXPECT_EQ(g_pDataModel->GetElement(handle), nullptr);
	// The destroyed nodes left the queue; the document's own node stays in it.
	EXPECT_EQ(m_pDoc->GetDirtyProceduralCount(loose->GetProceduralPass()), queued - 16);
	// Running the pass now shows that the queue can still be worked through after the nodes are
	// gone. A leftover entry would point to a destroyed node.
	RunProceduralPass();
	EXPECT_TRUE(loose->IsEvaluated());
	detail->OnAddedToWorld(m_pDoc->GetWorld());
	EXPECT_EQ(PlacedNodes(detail).size(), 16u);
}

TEST_F(TerrainDetailTest, PlacedNodesRegisterTheirRenderCallbacksWhereTheFeatureIsBound)
{
	CMapTerrainDetail* detail = AddDetail(AddDetailTerrain(Vector(256, 256, 100)), 64.0f, 0.0f);
	ASSERT_NE(detail, nullptr);
	// Registering binds the feature to the document's world; its placed nodes follow it there.
	detail->UnregisterRenderables(m_pDoc.get());
	const std::vector<CMapSmartProp*> nodes = PlacedNodes(detail);
	ASSERT_EQ(nodes.size(), 16u);
	for (CMapSmartProp* node : nodes)
		EXPECT_FALSE(node->GetToolRenderable().IsBound());
	detail->RegisterRenderables(m_pDoc.get());
	ASSERT_EQ(detail->GetToolRenderable().GetWorld(), m_pDoc->GetRenderableWorld());
	// The nodes were made while the feature was already in the world, so they have to follow it on
	// each later bind and unbind and not just when they are created.
	for (CMapSmartProp* node : nodes)
		EXPECT_EQ(node->GetToolRenderable().GetWorld(), m_pDoc->GetRenderableWorld());
	detail->UnregisterRenderables(m_pDoc.get());
	for (CMapSmartProp* node : nodes)
		EXPECT_FALSE(node->GetToolRenderable().IsBound());
}

TEST_F(TerrainDetailTest, TheFeatureListsItsThreeInputsAndEightAttributes)
{
	CMapTerrainDetail* detail = AddDetail(AddDetailTerrain(Vector(256, 256, 100)), 64.0f, 0.0f);
	ASSERT_NE(detail, nullptr);
	CUtlVector<CTerrainInput*> inputs;
	detail->GetInputs(&inputs);
	ASSERT_EQ(inputs.Count(), 3);
	EXPECT_STREQ(inputs[0]->GetName(), "displacementInput");
	EXPECT_STREQ(inputs[1]->GetName(), "densityInput");
	EXPECT_STREQ(inputs[2]->GetName(), "tintInput");
	CUtlVector<IBaseToolAttr*> own;
	// Lists the attributes this class declares itself, without inherited ones, in the order of its
	// table.
	CMapTerrainDetail::GetAttributeTable_CMapTerrainDetail(&own);
	const char* names[] = {"modelName", "displacementInput", "densityInput", "tintInput", "objectSpacing", "randomAmount",
		"orientToSurface", "drawPoints"};
	ASSERT_EQ(own.Count(), 8);
	for (int i = 0; i < 8; ++i)
		EXPECT_STREQ(own[i]->GetName(), names[i]);
	const CMapClassInfo& info = CMapTerrainDetail::GetClassInfo();
	EXPECT_STREQ(info.GetDisplayName(), "Detail Objects");
	EXPECT_TRUE(detail->IsKindOfMapClassByName("CMapTerrainFeature"));
}

TEST_F(TerrainDetailTest, DrawPointsMarksEveryPointOnTheSurfaceAndIsOnlyARedraw)
{
	CMapTerrain* terrain = AddDetailTerrain(Vector(256, 256, 100));
	CMapTerrainLayerPaintable* height = AddDetailLayer(terrain, 1, 1, {1.0f});
	CMapTerrainDetail* detail = AddDetail(terrain, 64.0f, 0.0f);
	ASSERT_NE(detail, nullptr);
	detail->m_DisplacementInput.SetSource(height, "Out");
	const std::vector<CMapSmartProp*> before = PlacedNodes(detail);
	// Has to stay alive as long as anything is drawn, so it is made before the first drawing.
	rendertest::CScopedRenderServices services;
	auto boxes = [](const rendertest::CTestDrawing& drawing) {
		return rendertest::BoxesOf(rendertest::LinesOf(rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_LINES)));
	};
	// Rendering with the switch off comes first, so the boxes found later can only come from the
	// switch.
	rendertest::CTestDrawing off;
	detail->Render(&off.Context());
	EXPECT_TRUE(boxes(off).empty());
	detail->SetDrawPoints(true);
	EXPECT_EQ(PlacedNodes(detail), before) << "the debug switch re-places nothing";
	rendertest::CTestDrawing drawing;
	detail->Render(&drawing.Context());
	const std::vector<rendertest::DrawnBox_t> drawn = boxes(drawing);
	ASSERT_EQ(drawn.size(), 16u);
	const rendertest::DrawnBox_t& box = drawn[0];
	EXPECT_FLOAT_EQ(box.m_vMaxs.x - box.m_vMins.x, 4.0f);
	// The layer's value of 1.0 lifts by the full half height of the terrain: 1.0 * 100 / 2 = 50.
	EXPECT_FLOAT_EQ((box.m_vMins.z + box.m_vMaxs.z) / 2, 50.0f) << "on the displacement layer's surface";
	// The terrain stands at the origin, so the point's own x is also its world position.
	EXPECT_FLOAT_EQ((box.m_vMins.x + box.m_vMaxs.x) / 2, detail->GetPoints()[0].x);
}

TEST_F(TerrainDetailTest, OrientToSurfaceTurnsTheNodesWithTheSlopeAndOtherwiseLeavesThemUpright)
{
	CMapTerrain* terrain = AddDetailTerrain(Vector(256, 256, 200));
	// Rising along x: the left half low, the right half high.
	CMapTerrainLayerPaintable* slope = AddDetailLayer(terrain, 4, 1, {-1.0f, -0.5f, 0.5f, 1.0f});
	CMapTerrainDetail* detail = AddDetail(terrain, 64.0f, 0.0f);
	ASSERT_NE(detail, nullptr);
	detail->m_DisplacementInput.SetSource(slope, "Out");
	const std::vector<CMapSmartProp*> nodes = PlacedNodes(detail);
	ASSERT_EQ(nodes.size(), 16u);
	// Point 1 lies at x = -32, in the middle of the second of four samples. Its neighbours there
	// hold -1.0 and 0.5, so the surface has a clear slope along x at this place.
	CMapSmartProp* node = nodes[1]; // between the low and the rising sample
	EXPECT_EQ(node->GetAngles(), QAngle(0, 0, 0));
	detail->SetOrientToSurface(true);
	EXPECT_NE(node->GetAngles().x, 0.0f) << "the node pitches with the surface";
	detail->SetOrientToSurface(false);
	EXPECT_EQ(node->GetAngles(), QAngle(0, 0, 0));
	// The nodes are the same objects after both switches, so the pointer taken above is still
	// valid when its angles are read.
	EXPECT_EQ(PlacedNodes(detail), nodes) << "re-placed, not made again";
}

TEST_F(TerrainDetailTest, WhereAWorldHeightRayFoundNothingTheNodeStandsFlat)
{
	// A world-height layer marks a sample whose ray found nothing with FLT_MAX; lifted by half the terrain's height
	// that is no finite number, and so are the surface frames beside it. The node over the miss stands flat at z = 0,
	// the others at their height, every one at a finite place and turned by finite angles.
	CMapTerrain* terrain = AddDetailTerrain(Vector(1000, 1000, 100));
	auto* height = static_cast<CMapTerrainLayerWorldHeight*>(AddNode("height", terrain, "CMapTerrainLayerWorldHeight"));
	ASSERT_TRUE(height->SetSampleSpacing(250.0f));
	ASSERT_EQ(height->GetSampleCount(), 16);
	CUtlVector<int32> indices;
	CUtlVector<float> results;
	for (int i = 0; i < 16; ++i)
	{
		indices.AddToTail(i);
		// Sample 0 gets the value that marks a miss, and the other fifteen a plain 0.5.
		results.AddToTail(i == 0 ? kTerrainWorldHeightMiss : 0.5f);
	}
	height->ApplyTileResults(0, indices, results);
	CMapTerrainDetail* detail = AddDetail(terrain, 250.0f, 0.0f); // a node over each sample
	ASSERT_NE(detail, nullptr);
	detail->SetOrientToSurface(true);
	detail->m_DisplacementInput.SetSource(height, "Out");
	const std::vector<CMapSmartProp*> nodes = PlacedNodes(detail);
	ASSERT_EQ(nodes.size(), 16u);
	int flat = 0;
	for (CMapSmartProp* node : nodes)
	{
		const Vector& at = node->GetOrigin();
		const QAngle& angles = node->GetAngles();
		SCOPED_TRACE(std::to_string(at.x) + ", " + std::to_string(at.y));
		// Checked before the exact height, so a value that is not a number stops the test with the
		// position shown in the trace.
		ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
		ASSERT_TRUE(std::isfinite(angles.x) && std::isfinite(angles.y) && std::isfinite(angles.z));
		// Sample 0 is the -x, +y corner.
		const bool overMiss = at.x < -250.0f && at.y > 250.0f;
		// 0.5 times the half height of 50 gives 25. The miss at sample 0 belongs to point 12 of
		// the pattern, not point 0: layer rows start at the +y edge, whereas pattern rows start at
		// -y.
		EXPECT_EQ(at.z, overMiss ? 0.0f : 25.0f);
		flat += overMiss;
	}
	// Makes sure that the miss was really met by one node. If none lay over it, the loop would
	// pass without testing that case.
	EXPECT_EQ(flat, 1);
}
