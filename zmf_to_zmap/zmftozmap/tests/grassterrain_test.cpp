// The terrain grass made from detail sprites: the recorded terrain node, its layers and grass features, the
// density painting with its collisions, and the tint layer.
#include "grasstestsupport.h"
#include "zmftozmaptestsupport.h"

#include <bsptestsupport/detaillumpwriter.h>
#include <zmftozmap/detailgrassimporter.h>
#include <zmftozmap/grassterrainbuilder.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace
{
GrassLayerGrid_t GrassTestGrid(int width, int height, float size = 100.0f)
{
	GrassLayerGrid_t grid;
	grid.m_nWidth = width;
	grid.m_nHeight = height;
	grid.m_flSizeX = size;
	grid.m_flSizeY = size;
	return grid;
}

// The local position of the centre of texel (column, row).
Vector2D GrassTestTexel(const GrassLayerGrid_t& grid, int column, int row)
{
	float x, y;
	grid.TexelCentre(column + grid.m_nWidth * row, x, y);
	return Vector2D(x, y);
}

} // namespace

TEST(ZmfGrassLayerGrid, TexelsOfLocalPositionsAndTheirCentres)
{
	const GrassLayerGrid_t grid = GrassTestGrid(4, 2, 100.0f);
	// Column 0 lies at −x, row 0 at +y; positions outside clamp to the edge texels.
	EXPECT_EQ(grid.TexelIndexAtLocal(-49.0f, 49.0f), 0);
	EXPECT_EQ(grid.TexelIndexAtLocal(49.0f, -49.0f), 7);
	EXPECT_EQ(grid.TexelIndexAtLocal(-1000.0f, -1000.0f), 4);
	EXPECT_EQ(grid.TexelIndexAtLocal(1000.0f, 1000.0f), 3);
	EXPECT_EQ(grid.TexelIndexAtCoords(-1, 0), -1);
	EXPECT_EQ(grid.TexelIndexAtCoords(4, 0), -1);
	EXPECT_EQ(grid.TexelIndexAtCoords(3, 1), 7);
	float x, y;
	grid.TexelCentre(6, x, y);
	EXPECT_FLOAT_EQ(x, 12.5f);
	EXPECT_FLOAT_EQ(y, -25.0f);
	EXPECT_EQ(grid.TexelIndexAtLocal(x, y), 6);
}

TEST(ZmfGrassDensity, CollisionsKeepTheLargerWeightAndMoveTheSmaller)
{
	struct GrassPaintCase_t
	{
		const char* m_pWhat;
		int m_nWidth, m_nHeight;
		int m_nColumn, m_nRow;
		std::vector<float> m_Weights;
		// (column, row, value) of every painted texel afterwards.
		std::vector<std::vector<float>> m_Painted;
		int m_nCollisions, m_nDiscarded;
	};
	const GrassPaintCase_t cases[] = {
		{"0.8 then 0.5: the west neighbour takes 0.5", 4, 4, 2, 2, {0.8f, 0.5f}, {{2, 2, 0.8f}, {1, 2, 0.5f}}, 1, 0},
		{"0.5 then 0.8: the same", 4, 4, 2, 2, {0.5f, 0.8f}, {{2, 2, 0.8f}, {1, 2, 0.5f}}, 1, 0},
		{"no room to the west or north: south, then east", 4, 4, 0, 0, {0.8f, 0.5f, 0.3f},
			{{0, 0, 0.8f}, {0, 1, 0.5f}, {1, 0, 0.3f}}, 2, 0},
		{"a full neighbourhood: the least painted neighbour is raised", 2, 1, 0, 0, {0.8f, 0.5f, 0.3f},
			{{0, 0, 0.8f}, {1, 0, 0.5f}}, 2, 1},
		{"no neighbour at all: nothing moves", 1, 1, 0, 0, {0.4f, 0.9f}, {{0, 0, 0.9f}}, 1, 0},
	};
	for (const GrassPaintCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		testsupport::CLogCapture log;
		const GrassLayerGrid_t grid = GrassTestGrid(c.m_nWidth, c.m_nHeight);
		CGrassRecordingBuilder builder;
		builder.AddPaintableLayer("GrassDensity0", c.m_nWidth, c.m_nHeight, 1);
		CUtlVector<Vector2D> samples;
		CUtlVector<float> weights;
		for (float w : c.m_Weights)
		{
			samples.AddToTail(GrassTestTexel(grid, c.m_nColumn, c.m_nRow));
			weights.AddToTail(w);
		}
		const GrassDensityStats_t stats = PaintGrassDensity("m.zmat", "GrassDensity0", grid, samples, weights, builder);
		EXPECT_EQ(stats.m_nCollisions, c.m_nCollisions);
		EXPECT_EQ(stats.m_nDiscarded, c.m_nDiscarded);
		const std::vector<float>& values = builder.Find("GrassDensity0")->m_Values;
		ASSERT_EQ(int(values.size()), c.m_nWidth * c.m_nHeight);
		std::vector<float> expected(values.size(), 0.0f);
		for (const std::vector<float>& texel : c.m_Painted)
			expected[std::size_t(texel[0] + c.m_nWidth * texel[1])] = texel[2];
		EXPECT_EQ(values, expected);
		char line[200];
		std::snprintf(line, sizeof(line),
			"%i of %i sprite collisions resolved, %i sprite samples discarded, generating density map for m.zmat\n",
			c.m_nCollisions - c.m_nDiscarded, c.m_nCollisions, c.m_nDiscarded);
		EXPECT_TRUE(log.Contains(line)) << log.All();
	}
}

TEST(ZmfGrassDensity, WeightsOfNoFiniteNumberPaintNothing)
{
	// A weight that is no number would poison its texel and every comparison of the neighbour search; the terrain
	// layer is handed finite densities only.
	const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
	const GrassLayerGrid_t grid = GrassTestGrid(4, 4);
	CGrassRecordingBuilder builder;
	builder.AddPaintableLayer("GrassDensity0", 4, 4, 1);
	CUtlVector<Vector2D> samples;
	CUtlVector<float> weights;
	for (float w : {nan, 0.8f, inf, -inf, nan, 0.5f})
	{
		samples.AddToTail(GrassTestTexel(grid, 2, 2));
		weights.AddToTail(w);
	}
	const GrassDensityStats_t stats = PaintGrassDensity("m.zmat", "GrassDensity0", grid, samples, weights, builder);
	EXPECT_EQ(stats.m_nCollisions, 1);
	EXPECT_EQ(stats.m_nDiscarded, 0);
	std::vector<float> expected(16, 0.0f);
	expected[2 + 4 * 2] = 0.8f;
	expected[1 + 4 * 2] = 0.5f;
	EXPECT_EQ(builder.Find("GrassDensity0")->m_Values, expected);
}

// The folder follows the map's path below its maps folder, which a mod's nested folders can make longer than any
// fixed buffer: the material keeps the whole folder and its own name.
TEST(ZmfGrassTerrain, AGrassMaterialKeepsTheWholeFolderOfADeepMap)
{
	bsptest::CDetailLumpWriter writer;
	writer.AddSprite(bsptest::DetailSpriteWithTexture(0.0f, 0.0f, 0.25f, 0.25f)).AddObject(bsptest::DetailObjectAt(8, 8));
	CDetailGrassImporter importer(20480, 256);
	const std::string bytes = writer.Build();
	ASSERT_TRUE(importer.ReadDetailLump(bytes.data(), int(bytes.size())));
	std::string folder = "materials/grass";
	for (int i = 0; i < 12; ++i)
		folder += "/region_" + std::to_string(i) + "_of_the_old_campaign";
	ASSERT_GT(folder.size(), 300u);
	CGrassRecordingBuilder builder;
	testsupport::CLogCapture log;
	ConvertDetailSpritesToTerrain(nullptr, importer, folder.c_str(), builder);
	EXPECT_EQ(builder.m_Grass, (std::vector<std::string>{folder + "/grass_atlas_0.zmat"}));
	EXPECT_TRUE(log.Contains("generating density map for " + folder + "/grass_atlas_0.zmat\n")) << log.All();
}

TEST(ZmfGrassTerrain, SpritesBecomeATerrainWithOneGrassFeaturePerAtlasCell)
{
	bsptest::CDetailLumpWriter writer;
	writer.AddSprite(bsptest::DetailSpriteWithTexture(0.0f, 0.0f, 0.25f, 0.25f))    // cell 0
		.AddSprite(bsptest::DetailSpriteWithTexture(0.25f, 0.5f, 0.5f, 0.75f))       // cell 5
		.AddSprite(bsptest::DetailSpriteWithTexture(0.8f, 1.8f, 1.0f, 2.0f))         // cell 19: no such cell
		.AddObject(bsptest::DetailObjectAt(101, -51))
		.AddObject(bsptest::DetailObjectAt(300, 200, 0, 1, 1, 1.0f))
		.AddObject(bsptest::DetailObjectAt(300, 200, 0, 1, 1, 0.8f))
		// Half a scale of 0.25 weighs 0.125: no grass.
		.AddObject(bsptest::DetailObjectAt(120, 0, 0, 1, 1, 0.25f))
		.AddObject(bsptest::DetailObjectAt(500, 500, 0, 2, 1, 1.0f));
	CDetailGrassImporter importer(20480, 256);
	const std::string bytes = writer.Build();
	ASSERT_TRUE(importer.ReadDetailLump(bytes.data(), int(bytes.size())));
	CGrassRecordingBuilder builder;
	testsupport::CLogCapture log;
	ConvertDetailSpritesToTerrain(nullptr, importer, "materials/grass/town/b", builder);

	ASSERT_EQ(builder.m_nTerrains, 1);
	// Bounds of every sprite, the dropped one too: x 96..608, y −56..712, z −256..256, already on the grid of 2.
	EXPECT_FLOAT_EQ(builder.m_Origin.x, 352.0f);
	EXPECT_FLOAT_EQ(builder.m_Origin.y, 328.0f);
	EXPECT_FLOAT_EQ(builder.m_Origin.z, 0.0f);
	EXPECT_FLOAT_EQ(builder.m_Size.x, 512.0f);
	EXPECT_FLOAT_EQ(builder.m_Size.y, 768.0f);
	EXPECT_FLOAT_EQ(builder.m_Size.z, 512.0f);

	std::vector<std::string> names;
	for (const GrassRecordedLayer_t& layer : builder.m_Layers)
		names.push_back(layer.m_Name);
	EXPECT_EQ(names, (std::vector<std::string>{"WorldHeight", "GrassTint", "GrassDensity0", "GrassDensity5"}));
	EXPECT_TRUE(builder.m_Layers[0].m_bHeight && builder.m_Layers[0].m_bOnlyMeshes);
	EXPECT_EQ(builder.m_Layers[1].m_nWidth * builder.m_Layers[1].m_nHeight * builder.m_Layers[1].m_nFloats,
		512 * 512 * 3);
	EXPECT_EQ(builder.m_Layers[2].m_nFloats, 1);
	EXPECT_EQ(builder.m_Grass, (std::vector<std::string>{"materials/grass/town/b/grass_atlas_0.zmat",
								   "materials/grass/town/b/grass_atlas_5.zmat"}));
	ASSERT_EQ(builder.m_Connections.size(), 6u);
	for (int grass = 0; grass < 2; ++grass)
	{
		const std::string density = grass == 0 ? "GrassDensity0" : "GrassDensity5";
		const std::vector<std::pair<std::string, std::string>> inputs = {
			{"heightInput", "WorldHeight"}, {"tintInput", "GrassTint"}, {"densityInput", density}};
		for (std::size_t k = 0; k < inputs.size(); ++k)
		{
			const GrassRecordedConnection_t& connection = builder.m_Connections[std::size_t(grass) * 3 + k];
			EXPECT_EQ(connection.m_nGrass, grass);
			EXPECT_EQ(connection.m_Input, inputs[k].first);
			EXPECT_EQ(connection.m_Layer, inputs[k].second);
			EXPECT_EQ(connection.m_Output, "Out");
		}
	}
	EXPECT_EQ(builder.m_nRefusedValues, 0);
	// Cell 0: one sprite of weight 0.5. Cell 5: 0.5 and 0.4 on one texel (one moves), the light one left out.
	EXPECT_EQ(builder.PaintedTexels("GrassDensity0"), 1);
	EXPECT_EQ(builder.PaintedTexels("GrassDensity5"), 2);
	GrassRecordedLayer_t* density0 = builder.Find("GrassDensity0");
	GrassLayerGrid_t grid = GrassTestGrid(512, 512, 512.0f);
	grid.m_flSizeY = 768.0f;
	EXPECT_FLOAT_EQ(density0->m_Values[std::size_t(grid.TexelIndexAtLocal(101 - 352.0f, -51 - 328.0f))], 0.5f);
	EXPECT_TRUE(log.Contains("1 of 1 sprite collisions resolved, 0 sprite samples discarded, generating density map "
							 "for materials/grass/town/b/grass_atlas_5.zmat"));
	// Without a tint bitmap every tint texel is white.
	const std::vector<float>& tint = builder.Find("GrassTint")->m_Values;
	ASSERT_EQ(tint.size(), std::size_t(512 * 512 * 3));
	EXPECT_EQ(std::count(tint.begin(), tint.end(), 1.0f), std::ptrdiff_t(tint.size()));
}

TEST_F(ZmfConverterTest, GrassTintLayerTakesTheTintBitmapAtEachTexelCentre)
{
	// West half red, east half blue (the world square's halves meet at x = 0).
	const std::string tint = m_pTree->Write("bitmaps/tint.psd",
		bsptest::BuildTinyLayeredImage(2, 1, {255, 0, 0, 0, 0, 255}));
	bsptest::CDetailLumpWriter writer;
	writer.AddSprite(bsptest::DetailSpriteWithTexture(0, 0, 0.25f, 0.25f))
		.AddObject(bsptest::DetailObjectAt(-200, 0))
		.AddObject(bsptest::DetailObjectAt(200, 0));
	CDetailGrassImporter importer(20480, 256);
	importer.SetBitmapPaths("", tint.c_str());
	const std::string bytes = writer.Build();
	ASSERT_TRUE(importer.ReadDetailLump(bytes.data(), int(bytes.size())));
	CGrassRecordingBuilder builder;
	ConvertDetailSpritesToTerrain(nullptr, importer, "materials/grass", builder);
	const std::vector<float>& values = builder.Find("GrassTint")->m_Values;
	ASSERT_EQ(values.size(), std::size_t(512 * 512 * 3));
	// The terrain spans x −200..312 (origin 56): the first texel of a row is west of 0, the last east.
	EXPECT_FLOAT_EQ(values[0], 1.0f);
	EXPECT_FLOAT_EQ(values[2], 0.0f);
	EXPECT_FLOAT_EQ(values[511 * 3], 0.0f);
	EXPECT_FLOAT_EQ(values[511 * 3 + 2], 1.0f);
}

TEST(ZmfGrassTerrain, NothingIsBuiltWithoutSpritesOrWithoutTerrain)
{
	CDetailGrassImporter empty(20480, 256);
	CGrassRecordingBuilder builder;
	ConvertDetailSpritesToTerrain(nullptr, empty, "materials/grass", builder);
	EXPECT_EQ(builder.m_nTerrains, 0);
	EXPECT_TRUE(builder.m_Layers.empty());

	bsptest::CDetailLumpWriter writer;
	writer.AddSprite(bsptest::DetailSpriteWithTexture(0, 0, 0.25f, 0.25f)).AddObject(bsptest::DetailObjectAt(0, 0));
	CDetailGrassImporter importer(20480, 256);
	const std::string bytes = writer.Build();
	ASSERT_TRUE(importer.ReadDetailLump(bytes.data(), int(bytes.size())));
	// Without a document the node builder makes no terrain, and nothing is painted.
	testsupport::CLogCapture log;
	CGrassTerrainNodeBuilder nodes;
	ConvertDetailSpritesToTerrain(nullptr, importer, "materials/grass", nodes);
	EXPECT_EQ(nodes.GetTerrain(), nullptr);
	EXPECT_FALSE(log.Contains("generating density map"));
}
