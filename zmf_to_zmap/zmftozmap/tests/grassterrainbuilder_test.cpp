// The grass terrain builder over document nodes: what it makes, how it wires the grass inputs, what it refuses, and
// that the layers it makes place samples where the grass conversion paints them.
#include "mapdoctestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraingrassfeature.h>
#include <mapdoclib/terrain/terrainpaintablelayer.h>
#include <mapdoclib/terrain/terrainworldheightlayer.h>
#include <zmftozmap/grassterrainbuilder.h>

#include <vector>

namespace
{
// Googletest builds a new fixture for each test, so m_Builder starts every test without a terrain.
// SetUp opens a document but leaves it that way on purpose: each test calls BuildSmallTerrain or
// CreateTerrain itself, and one first tries the builder with no terrain at all.
class ZmfGrassBuilderTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	// A terrain of 256 x 128 units at (100, -50, 8) with a height layer, a tint layer of 4 x 2 x 3 and a density
	// layer of 4 x 2, and one grass feature.
	void BuildSmallTerrain()
	{
		// A failed ASSERT in this helper returns from the helper only, and the calling test
		// carries on. The order of the calls below fixes the child order the tests index by:
		// height 0, tint 1, density 2, grass 3.
		ASSERT_TRUE(m_Builder.CreateTerrain(m_pDoc.get(), Vector(100, -50, 8), Vector(256, 128, 64)));
		ASSERT_TRUE(m_Builder.AddWorldHeightLayer("WorldHeight", true));
		ASSERT_TRUE(m_Builder.AddPaintableLayer("GrassTint", 4, 2, 3));
		ASSERT_TRUE(m_Builder.AddPaintableLayer("GrassDensity3", 4, 2, 1));
		ASSERT_EQ(m_Builder.AddGrass("materials/grass/a/grass_atlas_3.zmat"), 0);
	}

	CGrassTerrainNodeBuilder m_Builder;
};
} // namespace

TEST_F(ZmfGrassBuilderTest, MakesTheTerrainWithItsLayersAndFeaturesInTheDocument)
{
	BuildSmallTerrain();
	CMapTerrain* terrain = m_Builder.GetTerrain();
	ASSERT_NE(terrain, nullptr);
	EXPECT_EQ(terrain->GetParent(), m_pDoc->GetWorld());
	EXPECT_EQ(terrain->GetOrigin(), Vector(100, -50, 8));
	EXPECT_EQ(terrain->GetScales(), Vector(256, 128, 64));
	// One height layer, two paintable layers and one grass feature; the grass is a child of the
	// terrain just like the layers.
	ASSERT_EQ(terrain->GetChildCount(), 4);

	auto* height = dynamic_cast<CMapTerrainLayerWorldHeight*>(terrain->GetChild(0));
	ASSERT_NE(height, nullptr);
	EXPECT_STREQ(height->GetElementDisplayName(), "WorldHeight");
	EXPECT_TRUE(height->GetOnlyMeshes());
	const struct
	{
		const char* m_pName;
		int m_nFloats;
	} paintables[] = {{"GrassTint", 3}, {"GrassDensity3", 1}};
	for (int i = 0; i < 2; ++i)
	{
		SCOPED_TRACE(paintables[i].m_pName);
		// Child 0 is the height layer, so the paintable layers start at 1, in the order they were
		// added.
		auto* layer = dynamic_cast<CMapTerrainLayerPaintable*>(terrain->GetChild(1 + i));
		ASSERT_NE(layer, nullptr);
		EXPECT_STREQ(layer->GetElementDisplayName(), paintables[i].m_pName);
		EXPECT_EQ(m_Builder.FindElement(paintables[i].m_pName), layer);
		EXPECT_EQ(layer->GetNumSamplePointsX(), 4);
		EXPECT_EQ(layer->GetNumSamplePointsY(), 2);
		EXPECT_EQ(layer->GetFloatsPerSample(), paintables[i].m_nFloats);
	}
	CMapTerrainGrass* grass = m_Builder.GetGrass(0);
	ASSERT_NE(grass, nullptr);
	EXPECT_EQ(grass, terrain->GetChild(3));
	EXPECT_STREQ(grass->GetMaterialName(), "materials/grass/a/grass_atlas_3.zmat");
	// Only index 0 exists; one past the end and a negative index must both give null instead of
	// reading outside the list.
	EXPECT_EQ(m_Builder.GetGrass(1), nullptr);
	EXPECT_EQ(m_Builder.GetGrass(-1), nullptr);

	// A second terrain starts over: features count from 0 again and names are looked up in the new node.
	ASSERT_TRUE(m_Builder.CreateTerrain(m_pDoc.get(), Vector(0, 0, 0), Vector(64, 64, 64)));
	EXPECT_NE(m_Builder.GetTerrain(), terrain);
	// The first terrain had an element of this name, so finding nothing shows that lookup follows
	// the current terrain.
	EXPECT_EQ(m_Builder.FindElement("GrassTint"), nullptr);
	EXPECT_EQ(m_Builder.GetGrass(0), nullptr);
	EXPECT_EQ(m_Builder.AddGrass("materials/grass/b.zmat"), 0);
}

TEST_F(ZmfGrassBuilderTest, ConnectsGrassInputsToLayerOutputsAndRefusesWhatDoesNotExist)
{
	BuildSmallTerrain();
	CMapTerrainGrass* grass = m_Builder.GetGrass(0);
	ASSERT_NE(grass, nullptr);
	struct ZmfGrassWireCase_t
	{
		int m_nGrass;
		const char* m_pInput;
		const char* m_pLayer;
		const char* m_pOutput;
		bool m_bMade;
	};
	// The three good wirings come first, and each later row breaks exactly one thing: the feature
	// index (1, then -1), the input name, the layer name and the output name. The last two aim at
	// tintInput when it is already wired, so a refusal that still changed the input would show in
	// the checks after the loop.
	const ZmfGrassWireCase_t cases[] = {
		{0, "heightInput", "WorldHeight", "Out", true},
		{0, "tintInput", "GrassTint", "Out", true},
		{0, "densityInput", "GrassDensity3", "Out", true},
		{1, "heightInput", "WorldHeight", "Out", false},
		{-1, "heightInput", "WorldHeight", "Out", false},
		{0, "colourInput", "GrassTint", "Out", false},
		{0, "tintInput", "GrassDensity9", "Out", false},
		{0, "tintInput", "GrassTint", "In", false},
	};
	for (const ZmfGrassWireCase_t& c : cases)
	{
		SCOPED_TRACE(std::string(c.m_pInput) + " " + c.m_pLayer + " " + c.m_pOutput + " " + std::to_string(c.m_nGrass));
		EXPECT_EQ(m_Builder.ConnectGrassInput(c.m_nGrass, c.m_pInput, c.m_pLayer, c.m_pOutput), c.m_bMade);
	}
	// The refused wirings left the three made ones as they were.
	EXPECT_EQ(grass->m_HeightInput.GetSourceElement(), m_Builder.FindElement("WorldHeight"));
	EXPECT_EQ(grass->m_TintInput.GetSourceElement(), m_Builder.FindElement("GrassTint"));
	EXPECT_EQ(grass->m_DensityInput.GetSourceElement(), m_Builder.FindElement("GrassDensity3"));
	for (const CTerrainInput* input : {&grass->m_HeightInput, &grass->m_TintInput, &grass->m_DensityInput})
		EXPECT_STREQ(input->GetSourceOutputName(), "Out");
}

TEST_F(ZmfGrassBuilderTest, LayerValuesMustFillAPaintableLayerExactly)
{
	BuildSmallTerrain();
	// 24 floats from 0 to 11.5 in steps of 0.5. No two are equal, so a swapped or shifted sample
	// shows, and halves are exact in a float, so the comparisons below can be exact.
	std::vector<float> tint(4 * 2 * 3);
	for (size_t i = 0; i < tint.size(); ++i)
		tint[i] = float(i) * 0.5f;
	struct ZmfGrassValuesCase_t
	{
		const char* m_pLayer;
		int m_nCount;
		bool m_bTaken;
	};
	// GrassTint needs 4 * 2 * 3 = 24 floats: 23 is one short, and 8 is its texel count without the
	// three floats per sample. GrassDensity3 has one float per sample, so 8 is right there.
	// WorldHeight exists but is not paintable, and Missing names nothing.
	const ZmfGrassValuesCase_t cases[] = {
		{"GrassTint", 24, true},
		{"GrassTint", 23, false},
		{"GrassTint", 8, false},
		{"GrassDensity3", 8, true},
		{"GrassDensity3", -1, false},
		{"WorldHeight", 8, false},
		{"Missing", 8, false},
	};
	for (const ZmfGrassValuesCase_t& c : cases)
	{
		SCOPED_TRACE(std::string(c.m_pLayer) + " " + std::to_string(c.m_nCount));
		EXPECT_EQ(m_Builder.SetLayerValues(c.m_pLayer, tint.data(), c.m_nCount), c.m_bTaken);
	}
	// The count is right here, so the null pointer is the only ground for refusal.
	EXPECT_FALSE(m_Builder.SetLayerValues("GrassTint", nullptr, 24));
	// The values taken are the layer's, in sample order from the top row.
	auto* layer = static_cast<CMapTerrainLayerPaintable*>(m_Builder.FindElement("GrassTint"));
	CUtlVector<float> values;
	layer->GetAllSampleValues(&values);
	EXPECT_EQ(std::vector<float>(values.begin(), values.end()), tint);
	auto* density = static_cast<CMapTerrainLayerPaintable*>(m_Builder.FindElement("GrassDensity3"));
	// The vector still holds the 24 tint values; the call must replace them, not append, for the
	// comparison with 8 values to hold.
	density->GetAllSampleValues(&values);
	EXPECT_EQ(std::vector<float>(values.begin(), values.end()), std::vector<float>(tint.begin(), tint.begin() + 8));
}

TEST_F(ZmfGrassBuilderTest, NothingIsMadeWithoutATerrainAndNamesStayUnique)
{
	EXPECT_FALSE(m_Builder.AddWorldHeightLayer("WorldHeight", true));
	EXPECT_FALSE(m_Builder.AddPaintableLayer("GrassTint", 4, 4, 3));
	// -1 can't be mistaken for a feature, since indices count from 0.
	EXPECT_EQ(m_Builder.AddGrass("materials/grass/a.zmat"), -1);
	EXPECT_FALSE(m_Builder.CreateTerrain(nullptr, Vector(0, 0, 0), Vector(64, 64, 64)));
	EXPECT_EQ(m_Builder.GetTerrain(), nullptr);

	BuildSmallTerrain();
	testsupport::CLogCapture log;
	// The size differs from the existing layer's 4 x 2 x 3, so the name alone decides.
	EXPECT_FALSE(m_Builder.AddPaintableLayer("GrassTint", 8, 8, 1));
	// Names are shared between kinds of element: a height layer can't take the name of a paintable
	// one.
	EXPECT_FALSE(m_Builder.AddWorldHeightLayer("GrassDensity3", false));
	EXPECT_TRUE(log.Contains("The grass terrain already has an element named \"GrassTint\"."));
	EXPECT_EQ(m_Builder.GetTerrain()->GetChildCount(), 4);

	// A terrain the document removed is gone for the builder too.
	m_pDoc->RemoveObjectDefault(m_Builder.GetTerrain());
	EXPECT_EQ(m_Builder.GetTerrain(), nullptr);
	// The name is new, so the refusal comes from the missing terrain and not from a duplicate.
	EXPECT_FALSE(m_Builder.AddPaintableLayer("Other", 4, 4, 1));
}

// The conversion paints density at the texel its own grid picks for a sprite; the layer must read the same texel
// there, or the grass would grow off its sprites.
TEST_F(ZmfGrassBuilderTest, TheLayersSampleGridMatchesTheConversionsGrid)
{
	// Over 512 x 512 samples this gives 1.5 units per texel in X and 1 in Y, so mixing up the axes
	// would change the result.
	ASSERT_TRUE(m_Builder.CreateTerrain(m_pDoc.get(), Vector(96, 40, 0), Vector(768, 512, 32)));
	ASSERT_TRUE(m_Builder.AddPaintableLayer("GrassDensity0", 512, 512, 1));
	auto* layer = static_cast<CMapTerrainLayerPaintable*>(m_Builder.FindElement("GrassDensity0"));
	ASSERT_NE(layer, nullptr);
	GrassLayerGrid_t grid;
	grid.m_flSizeX = 768.0f;
	grid.m_flSizeY = 512.0f;
	// The terrain reaches 384 units in X and 256 in Y from its centre. The points cover the
	// centre, two opposite corners, a spot just inside an edge, positions far outside, where both
	// sides must still pick the same texel, and ordinary fractions.
	const float points[][2] = {{0, 0}, {-384, 256}, {383.9f, -255.9f}, {-1000, 0}, {0, 1000}, {1.4f, -0.6f},
		{-200.25f, 100.75f}, {384, -256}};
	for (const auto& p : points)
	{
		SCOPED_TRACE(std::to_string(p[0]) + ", " + std::to_string(p[1]));
		// Both calls take the same pair relative to the terrain, without its origin (96, 40)
		// added.
		EXPECT_EQ(layer->PositionToSampleIndex(Vec2D<float>{p[0], p[1]}), grid.TexelIndexAtLocal(p[0], p[1]));
	}
	// Texel centres agree both ways.
	for (int index : {0, 511, 512 * 300 + 17, 512 * 512 - 1})
	{
		float x, y;
		// The indices cover the first texel, the end of the first row, column 17 of row 300
		// (153617) and the last texel (262143).
		grid.TexelCentre(index, x, y);
		CUtlVector<Vec3D<float>> positions;
		layer->GetSamplePositions(&index, 1, 0, 0.0f, &positions);
		ASSERT_EQ(positions.Count(), 1);
		// Only x and y are compared, as the grid gives no height for a texel.
		EXPECT_FLOAT_EQ(positions[0].x, x) << index;
		EXPECT_FLOAT_EQ(positions[0].y, y) << index;
	}
}
