// Terrain layers in a document: the layer base's outputs, resolution, displacement, heights, surface frames and
// texture mirror (read back from the display-less render device); the paintable layer's blocks, update regions,
// type parameter, undo and its stored "compressedValues".
#include "mapdoctestsupport.h"
#include "terraintestsupport.h"

#include <appframework/interfaces.h>
#include <bitmap/imageformat.h>
#include <mathlib/halffloat.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraincomposite.h>
#include <mapdoclib/terrain/terrainimagelayer.h>
#include <mapdoclib/terrain/terrainpaintablelayer.h>
#include <plinth0/utlbinaryblock.h>
#include <plinth2/rendersystem.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolutils2/undohistory.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/nodes/transformoperation.h>
#include <mapdoclib/terrain/terrainworldheightlayer.h>
#include <mathlib/vmatrix.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
std::vector<float> TerrainLayersValues(CMapTerrainLayer* layer, const std::vector<int>& indices)
{
	std::vector<float> out(indices.size() * size_t(layer->GetFloatsPerSample()), -99.0f);
	layer->GetSampleValues(indices.data(), int(indices.size()), out.data(), int(out.size()));
	return out;
}

class TerrainLayersTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		m_pDeviceSlot = FindInterfaceGlobal(RENDER_DEVICE_INTERFACE_VERSION);
		m_pSavedDevice = m_pDeviceSlot ? *m_pDeviceSlot : nullptr;
	}
	void TearDown() override
	{
		// The device slot is process-wide: put back what was there.
		if (m_pDeviceSlot)
			*m_pDeviceSlot = m_pSavedDevice;
		MapDocTest::TearDown();
	}
	void ConnectDevice()
	{
		ASSERT_NE(TerrainEmptyRenderDevice(), nullptr);
		ASSERT_NE(m_pDeviceSlot, nullptr);
		*m_pDeviceSlot = TerrainEmptyRenderDevice();
	}
	CMapTerrain* AddTerrain(const Vector& scales)
	{
		auto* terrain = static_cast<CMapTerrain*>(AddNode("terrain", nullptr, "CMapTerrain"));
		terrain->SetScales(scales);
		return terrain;
	}
	CMapTerrainLayerPaintable* AddPaintable(CMapNode* parent, int floats, int width, int height)
	{
		auto* layer = static_cast<CMapTerrainLayerPaintable*>(AddNode("layer", parent, "CMapTerrainLayerPaintable"));
		layer->SetNumFloatsPerSample(floats);
		layer->SetResolution(width, height);
		return layer;
	}

	void** m_pDeviceSlot = nullptr;
	void* m_pSavedDevice = nullptr;
};
} // namespace

TEST_F(TerrainLayersTest, ALayerPublishesOneOutputAndFollowsTheTerrainSize)
{
	CMapTerrain* terrain = AddTerrain(Vector(64, 32, 100));
	CMapTerrainLayerPaintable* layer = AddPaintable(terrain, 1, 4, 4);
	EXPECT_TRUE(layer->HasOutputs());
	CUtlVector<const char*> names;
	layer->GetOutputNames(&names);
	ASSERT_EQ(names.Count(), 1);
	EXPECT_STREQ(names[0], "Out");
	EXPECT_EQ(layer->FindOutput("anything"), static_cast<ITerrainDataSource*>(layer));
	EXPECT_EQ(layer->FindOutput(""), static_cast<ITerrainDataSource*>(layer));
	EXPECT_EQ(layer->GetSize(), (Vec2D<float>(64.0f, 32.0f)));
	terrain->SetScales(Vector(128, 16, 100));
	EXPECT_EQ(layer->GetSize(), (Vec2D<float>(128.0f, 16.0f)));
	EXPECT_FLOAT_EQ(layer->GetTerrainHeightScale(), 50.0f);
}

TEST_F(TerrainLayersTest, ResolutionClampsAndOnlyAChangeResetsTheSamples)
{
	CMapTerrain* terrain = AddTerrain(Vector(64, 32, 100));
	CMapTerrainLayerPaintable* layer = AddPaintable(terrain, 1, 4, 4);
	const int index = 5;
	const float value = 0.5f;
	layer->SetTexelValues(&index, 1, &value);
	layer->SetResolution(4, 4); // unchanged: nothing is reset
	EXPECT_EQ(TerrainLayersValues(layer, {5}), std::vector<float>{0.5f});
	layer->SetResolution(0, -5);
	EXPECT_EQ(layer->GetNumSamplePointsX(), 1);
	EXPECT_EQ(layer->GetNumSamplePointsY(), 1);
	EXPECT_EQ(TerrainLayersValues(layer, {0}), std::vector<float>{0.0f});
	// Beyond the largest grid the layer stays empty rather than allocating it; every read is then 0.
	layer->SetResolution(16385, 8);
	EXPECT_EQ(layer->GetSampleCount(), 0);
	const Vec2D<float> point(1.0f, 1.0f);
	float out[2] = {7.0f, 7.0f};
	layer->SampleAtPoints(&point, 1, out, 1);
	EXPECT_EQ(out[0], 0.0f);
	EXPECT_EQ(out[1], 7.0f); // never past outCount
	EXPECT_EQ(layer->PositionToSampleIndex(point), -1);
}

TEST_F(TerrainLayersTest, BeforeALayerHasAGridEveryReadIsZeroAndNoSampleIsAskedFor)
{
	CMapTerrain* terrain = AddTerrain(Vector(64, 32, 100));
	auto* layer = static_cast<CTerrainRecordingLayer*>(AddNode("recording", terrain, "CTerrainRecordingLayer"));
	ASSERT_NE(layer, nullptr);
	ASSERT_EQ(layer->GetSampleCount(), 0);
	const Vec2D<float> points[2] = {{1.0f, 1.0f}, {-30.0f, 15.0f}};
	Vec3D<float> positions[2] = {{1.0f, 1.0f, 5.0f}, {-30.0f, 15.0f, 6.0f}};
	float out[3] = {7.0f, 7.0f, 7.0f};
	layer->SampleAtPoints(points, 2, out, 2);
	EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0.0f, 0.0f, 7.0f}));
	out[0] = out[1] = 7.0f;
	layer->SampleAtPositions(positions, 2, out, 2);
	EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0.0f, 0.0f, 7.0f}));
	out[0] = out[1] = 7.0f;
	layer->SampleHeights(points, 2, out, 2);
	EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0.0f, 0.0f, 7.0f}));
	EXPECT_TRUE(layer->DisplacePositions(positions, 2));
	EXPECT_EQ(positions[0], (Vec3D<float>(1.0f, 1.0f, 5.0f)));
	float frames[24] = {};
	frames[0] = 7.0f;
	layer->GetSurfaceTransforms(positions, 2, frames);
	EXPECT_EQ(frames[0], 7.0f) << "no frame is written on an empty grid";
	EXPECT_EQ(layer->PositionToSampleIndex(points[0]), -1);
	CUtlVector<float> all;
	layer->GetAllSampleValues(&all);
	EXPECT_EQ(all.Count(), 0);
	EXPECT_TRUE(layer->m_Asked.empty()) << "the layer kind was asked for sample " << layer->m_Asked[0];

	// With a grid every read asks for samples inside it, and never writes past outCount.
	layer->SetResolution(4, 2);
	layer->SampleAtPoints(points, 2, out, 1);
	EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{1.0f, 0.0f, 7.0f}));
	layer->GetSurfaceTransforms(positions, 2, frames);
	ASSERT_FALSE(layer->m_Asked.empty());
	for (int index : layer->m_Asked)
	{
		EXPECT_GE(index, 0);
		EXPECT_LT(index, 8);
	}
}

TEST_F(TerrainLayersTest, EveryLayerKindKeepsItsValueReadsWithinOutCount)
{
	CMapTerrain* terrain = AddTerrain(Vector(64, 32, 100));
	struct Case_t
	{
		const char* m_pType;
		int m_nFloats;
	};
	const Case_t cases[] = {
		{"CMapTerrainLayerPaintable", 1},
		{"CMapTerrainLayerPaintable", 3},
		{"CMapTerrainLayerWorldHeight", 1},
		{"CMapTerrainLayerImage", 1},
		{"CMapTerrainLayerComposite", 1},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(std::string(c.m_pType) + " " + std::to_string(c.m_nFloats));
		auto* layer = dynamic_cast<CMapTerrainLayer*>(AddNode("layer", terrain, c.m_pType));
		ASSERT_NE(layer, nullptr);
		if (auto* paintable = dynamic_cast<CMapTerrainLayerPaintable*>(layer))
			paintable->SetNumFloatsPerSample(c.m_nFloats);
		layer->SetResolution(4, 2);
		ASSERT_EQ(layer->GetFloatsPerSample(), c.m_nFloats);
		// Two samples with room for one float less than they hold: a kind either fills only what fits or ignores
		// the read; the float after the room stays as it was.
		const int indices[2] = {0, 7};
		const int room = 2 * c.m_nFloats - 1;
		std::vector<float> out(size_t(room) + 1, 7.0f);
		layer->GetSampleValues(indices, 2, out.data(), room);
		EXPECT_EQ(out[size_t(room)], 7.0f);
	}
}

TEST_F(TerrainLayersTest, DisplacementMovesByTheSampleScaledByHalfTheTerrainHeight)
{
	CMapTerrain* terrain = AddTerrain(Vector(64, 32, 100));
	struct Case_t
	{
		int floats;
		std::vector<float> sample;
		Vec3D<float> moved;
	};
	const Case_t cases[] = {
		{3, {1.0f, 2.0f, 3.0f}, {150.0f, 100.0f, 50.0f}},
		{4, {1.0f, 2.0f, 3.0f, 9.0f}, {150.0f, 100.0f, 50.0f}},
		{2, {1.0f, 2.0f}, {0.0f, 0.0f, 50.0f}},
		{1, {-0.5f}, {0.0f, 0.0f, -25.0f}},
	};
	for (const Case_t& c : cases)
	{
		CMapTerrainLayerPaintable* layer = AddPaintable(terrain, c.floats, 4, 4);
		CUtlVector<float> all;
		for (int i = 0; i < 16; ++i)
			for (float v : c.sample)
				all.AddToTail(v);
		ASSERT_TRUE(layer->SetAllValues(all, 0));
		Vec3D<float> position(1.0f, 1.0f, 0.0f);
		ASSERT_TRUE(layer->DisplacePositions(&position, 1));
		EXPECT_FLOAT_EQ(position.x, 1.0f + c.moved.x) << c.floats;
		EXPECT_FLOAT_EQ(position.y, 1.0f + c.moved.y) << c.floats;
		EXPECT_FLOAT_EQ(position.z, c.moved.z) << c.floats;
	}
}

TEST_F(TerrainLayersTest, HeightsClampToTheUnitRangeBeforeScaling)
{
	CMapTerrain* terrain = AddTerrain(Vector(64, 32, 100));
	CMapTerrainLayerPaintable* layer = AddPaintable(terrain, 1, 2, 2);
	const int indices[] = {0, 1, 2, 3};
	const float values[] = {3.0f, -0.5f, -7.0f, std::nanf("")};
	layer->SetTexelValues(indices, 4, values);
	const Vec2D<float> points[] = {{-10, 10}, {10, 10}, {-10, -10}, {10, -10}};
	float heights[4] = {};
	layer->SampleHeights(points, 4, heights, 4);
	EXPECT_FLOAT_EQ(heights[0], 50.0f);
	EXPECT_FLOAT_EQ(heights[1], -25.0f);
	EXPECT_FLOAT_EQ(heights[2], -50.0f);
	EXPECT_FALSE(std::isnan(heights[3]));
	// A length mismatch writes nothing.
	float untouched[4] = {9, 9, 9, 9};
	layer->SampleHeights(points, 4, untouched, 3);
	EXPECT_EQ(untouched[0], 9.0f);

	// Without a terrain above it the scale is 1.
	CMapTerrainLayerPaintable* loose = AddPaintable(nullptr, 1, 2, 2);
	loose->SetTexelValues(indices, 1, values);
	float height = 0.0f;
	loose->SampleHeights(points, 1, &height, 1);
	EXPECT_FLOAT_EQ(height, 1.0f);
}

TEST_F(TerrainLayersTest, SurfaceFramesFollowTheDisplacedNeighbours)
{
	CMapTerrain* terrain = AddTerrain(Vector(40, 40, 2)); // half height 1: values are units
	CMapTerrainLayerPaintable* layer = AddPaintable(terrain, 1, 4, 4);
	// A ramp rising toward +x: value = column.
	CUtlVector<float> ramp;
	for (int i = 0; i < 16; ++i)
		ramp.AddToTail(float(i % 4) * 10.0f);
	ASSERT_TRUE(layer->SetAllValues(ramp, 0));
	const Vec3D<float> position(-5.0f, 5.0f, 0.0f); // column 1, row 1
	float m[12] = {};
	layer->GetSurfaceTransforms(&position, 1, m);
	// Left (-15, z 0) to right (5, z 20): T along (20, 0, 20); B straight +y; U = T x B.
	const float r = std::sqrt(0.5f);
	EXPECT_NEAR(m[0], r, 1e-6f);
	EXPECT_NEAR(m[4], 0.0f, 1e-6f);
	EXPECT_NEAR(m[8], r, 1e-6f);
	EXPECT_NEAR(m[1], 0.0f, 1e-6f);
	EXPECT_NEAR(m[5], 1.0f, 1e-6f);
	EXPECT_NEAR(m[2], -r, 1e-6f);
	EXPECT_NEAR(m[10], r, 1e-6f);
	EXPECT_FLOAT_EQ(m[3], -5.0f);
	EXPECT_FLOAT_EQ(m[7], 5.0f);
	EXPECT_FLOAT_EQ(m[11], 10.0f);

	// On a 1 x 1 grid every neighbour is the sample itself: the axes are zero, the point is displaced.
	layer->SetResolution(1, 1);
	const int zero = 0;
	const float four = 4.0f;
	layer->SetTexelValues(&zero, 1, &four);
	layer->GetSurfaceTransforms(&position, 1, m);
	for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
		EXPECT_EQ(m[i], 0.0f) << i;
	EXPECT_FLOAT_EQ(m[11], 4.0f);
}

TEST_F(TerrainLayersTest, TheTextureMirrorsTheSamplesAndIsRebuiltOnAFormatChange)
{
	ConnectDevice();
	CMapTerrain* terrain = AddTerrain(Vector(64, 32, 100));
	CMapTerrainLayerPaintable* layer = AddPaintable(terrain, 4, 2, 1);
	CUtlString name;
	layer->GetTextureName(&name);
	char expected[64];
	snprintf(expected, sizeof(expected), "TerrainLayer_%d.ztex", layer->GetNodeID());
	EXPECT_STREQ(name.Get(), expected);
	EXPECT_EQ(layer->GetTexture(), RENDER_TEXTURE_HANDLE_INVALID);

	// Values a half float holds exactly, beyond the unit range too.
	CUtlVector<float> values;
	for (float v : {0.25f, 0.5f, 0.75f, 1.0f, 2.0f, -3.0f, 4.0f, 5.0f})
		values.AddToTail(v);
	ASSERT_TRUE(layer->SetAllValues(values, 0));
	layer->UpdateTexture();
	const RenderTextureHandle_t first = layer->GetTexture();
	ASSERT_NE(first, RENDER_TEXTURE_HANDLE_INVALID);
	IRenderDevice* device = TerrainEmptyRenderDevice();
	RenderTextureCreateDesc_t desc;
	ASSERT_TRUE(device->GetTextureDesc(first, desc));
	EXPECT_EQ(desc.m_nWidth, 2);
	EXPECT_EQ(desc.m_nHeight, 1);
	EXPECT_EQ(desc.m_Format, IMAGE_FORMAT_RGBA16161616F);
	uint16 halves[8] = {};
	ASSERT_TRUE(device->ReadTexture(first, IMAGE_FORMAT_RGBA16161616F, halves, sizeof(halves)));
	float decoded[8] = {};
	HalfToFloatArray(decoded, halves, 8);
	for (int i = 0; i < 8; ++i)
		EXPECT_EQ(decoded[i], values[i]) << i;

	// Same size and format: the texture is refilled in place.
	values[0] = 1.5f;
	ASSERT_TRUE(layer->SetAllValues(values, 0));
	layer->UpdateTexture();
	EXPECT_EQ(layer->GetTexture(), first);
	ASSERT_TRUE(device->ReadTexture(first, IMAGE_FORMAT_RGBA16161616F, halves, sizeof(halves)));
	HalfToFloatArray(decoded, halves, 1);
	EXPECT_EQ(decoded[0], 1.5f);

	// One float per sample: re-created as R32F, and the old texture released.
	layer->SetNumFloatsPerSample(1);
	const int index = 1;
	const float one = 7.0f;
	layer->SetTexelValues(&index, 1, &one);
	layer->UpdateTexture();
	const RenderTextureHandle_t second = layer->GetTexture();
	ASSERT_NE(second, first);
	EXPECT_FALSE(device->GetTextureDesc(first, desc));
	ASSERT_TRUE(device->GetTextureDesc(second, desc));
	EXPECT_EQ(desc.m_Format, IMAGE_FORMAT_R32F);
	float scalar[2] = {};
	ASSERT_TRUE(device->ReadTexture(second, IMAGE_FORMAT_R32F, scalar, sizeof(scalar)));
	EXPECT_EQ(scalar[0], 0.0f);
	EXPECT_EQ(scalar[1], 7.0f);
	m_pDoc->RemoveObject(layer, 0);
}

// --- Paintable layer --------------------------------------------------------------------------------------------------

TEST_F(TerrainLayersTest, PaintableUpdatesReportTheChangedSamplesOrTheWholeLayer)
{
	CMapTerrain* terrain = AddTerrain(Vector(100, 70, 20));
	CMapTerrainLayerPaintable* layer = AddPaintable(terrain, 1, 100, 70);
	CUtlVector<TerrainRegion_t> regions;
	layer->PerformUpdate(nullptr, nullptr, &regions); // the reset marked nothing dirty in the blocks
	EXPECT_EQ(regions.Count(), 0);

	const int index = 70; // x = 70, y = 0: block 3, cell (6, 5)
	const float one = 1.0f;
	layer->SetTexelValues(&index, 1, &one);
	EXPECT_TRUE(layer->NeedsUpdate());
	const PaintableDataBlock_t& block = layer->GetBlocks().GetBlock(3);
	EXPECT_EQ(block.m_nDirtyMinX, 6);
	EXPECT_EQ(block.m_nDirtyMinY, 5);
	layer->PerformUpdate(nullptr, nullptr, &regions);
	ASSERT_EQ(regions.Count(), 1);
	// One unit per sample: x 70..71, and row 0 is the +y edge, y 34..35.
	EXPECT_FLOAT_EQ(regions[0].m_vMins.x, 20.0f);
	EXPECT_FLOAT_EQ(regions[0].m_vMaxs.x, 21.0f);
	EXPECT_FLOAT_EQ(regions[0].m_vMins.y, 34.0f);
	EXPECT_FLOAT_EQ(regions[0].m_vMaxs.y, 35.0f);
	EXPECT_FLOAT_EQ(regions[0].m_vMins.z, -10.0f);
	EXPECT_FLOAT_EQ(regions[0].m_vMaxs.z, 10.0f);
	EXPECT_FALSE(layer->GetBlocks().GetBlock(3).IsDirty());

	// One sample in each block: a single region, the whole layer.
	const int corners[] = {0, 99, 69 * 100, 69 * 100 + 99};
	const float ones[] = {1, 1, 1, 1};
	layer->SetTexelValues(corners, 4, ones);
	layer->PerformUpdate(nullptr, nullptr, &regions);
	ASSERT_EQ(regions.Count(), 1);
	EXPECT_FLOAT_EQ(regions[0].m_vMins.x, -50.0f);
	EXPECT_FLOAT_EQ(regions[0].m_vMaxs.y, 35.0f);
}

TEST_F(TerrainLayersTest, PaintableWritesSkipIndicesOutsideTheGridAndRefuseWrongLengths)
{
	CMapTerrainLayerPaintable* layer = AddPaintable(AddTerrain(Vector(8, 8, 8)), 2, 2, 2);
	const int indices[] = {-1, 4, 3, 1 << 30};
	const float values[] = {1, 1, 2, 2, 3, 4, 5, 5};
	layer->SetTexelValues(indices, 4, values);
	EXPECT_EQ(TerrainLayersValues(layer, {0, 1, 2, 3}), (std::vector<float>{0, 0, 0, 0, 0, 0, 3, 4}));
	CUtlVector<float> shortList;
	shortList.AddToTail(1.0f);
	EXPECT_FALSE(layer->SetAllValues(shortList, 0));
	// Points in terrain space land on their nearest samples, world or local.
	const Vec3D<float> points[] = {{-3, 3, 0}, {100, -100, 0}};
	const float pointValues[] = {7, 8, 9, 10};
	layer->SetValuesAtPositions(points, 2, 0, pointValues, 4);
	EXPECT_EQ(TerrainLayersValues(layer, {0, 3}), (std::vector<float>{7, 8, 9, 10}));
	layer->SetValuesAtPositions(points, 2, 0, pointValues, 3); // wrong count: ignored
	EXPECT_EQ(TerrainLayersValues(layer, {0}), (std::vector<float>{7, 8}));
}

TEST_F(TerrainLayersTest, PaintableTypeParameterClampsAndZeroFillsOnAChange)
{
	CMapTerrainLayerPaintable* layer = AddPaintable(AddTerrain(Vector(8, 8, 8)), 1, 2, 2);
	const int index = 0;
	const float value = 0.5f;
	layer->SetTexelValues(&index, 1, &value);
	layer->SetTypeParameter("1");
	EXPECT_EQ(TerrainLayersValues(layer, {0}), std::vector<float>{0.5f});
	layer->SetTypeParameter("3");
	EXPECT_EQ(layer->GetFloatsPerSample(), 3);
	EXPECT_EQ(TerrainLayersValues(layer, {0}), (std::vector<float>{0, 0, 0}));
	const float colour[] = {1, 2, 3};
	layer->SetTexelValues(&index, 1, colour);
	layer->SetTypeParameter("3");
	EXPECT_EQ(TerrainLayersValues(layer, {0}), (std::vector<float>{1, 2, 3}));
	const struct
	{
		const char* text;
		int floats;
	} clamps[] = {{"0", 1}, {"-4", 1}, {"99", 16}, {"junk", 1}, {"16", 16}};
	for (const auto& c : clamps)
	{
		layer->SetTypeParameter(c.text);
		EXPECT_EQ(layer->GetFloatsPerSample(), c.floats) << c.text;
	}
}

TEST_F(TerrainLayersTest, PaintableRefusesAStoredGridItsMapFileCouldNotHold)
{
	// Sizes and channel count come from the file: 16,384 a side is the most the blocks address, but with 16 values a
	// sample its stream would be 16 GiB, beyond what one stored LZ4 block holds. The layer stays empty and says so.
	CMapTerrainLayerPaintable* layer = AddPaintable(AddTerrain(Vector(8, 8, 8)), 1, 2, 2);
	layer->SetDisplayName("Tint");
	layer->SetValue<int>("numFloatsPerSample", 16);
	layer->SetValue<int>("numSamplePointsX", 16384);
	layer->SetValue<int>("numSamplePointsY", 16384);
	testsupport::CLogCapture log;
	layer->PostLoadFromFile();
	EXPECT_EQ(layer->GetBlocks().GetBlockCount(), 0);
	EXPECT_TRUE(log.Contains("Paintable layer \"Tint\": 16384 x 16384 samples of 16 values are more than it can store"))
		<< log.All();
	EXPECT_FALSE(log.Contains("beyond")) << log.All(); // no side was beyond the bound
	// The layer is left with no grid, as for a side beyond the bound: nothing reads, writes or mirrors samples it
	// does not hold.
	EXPECT_EQ(layer->GetNumSamplePointsX(), 0);
	EXPECT_EQ(layer->GetNumSamplePointsY(), 0);
	const int index = 5;
	const float values[16] = {1};
	layer->SetTexelValues(&index, 1, values);
	EXPECT_EQ(TerrainLayersValues(layer, {5}), std::vector<float>(16, 0.0f));

	// Three values a sample at the largest side: a 3 GiB stream. The texture mirror, which would otherwise fill a
	// buffer of that size with zeros, makes no texture.
	ConnectDevice();
	layer->SetNumFloatsPerSample(3);
	layer->SetResolution(16384, 16384);
	EXPECT_EQ(layer->GetBlocks().GetBlockCount(), 0);
	EXPECT_EQ(layer->GetSampleCount(), 0);
	layer->UpdateTexture();
	EXPECT_EQ(layer->GetTexture(), RENDER_TEXTURE_HANDLE_INVALID);

	// The bound is the stream's: a grid fits when its samples' values, four bytes each, fit one LZ4 block.
	const struct
	{
		int width, height, floats;
		bool fits;
	} bounds[] = {
		{16384, 16384, 1, true}, {16384, 16384, 2, false}, {13000, 13000, 3, true}, {13300, 13300, 3, false},
		{16384, 16384, 16, false}, {1, 1, 16, true}, {16385, 1, 1, false}, {1, 16385, 1, false}, {0, 5, 1, true},
	};
	for (const auto& b : bounds)
		EXPECT_EQ(PaintableGridFits(b.width, b.height, b.floats), b.fits) << b.width << " x " << b.height << " x " << b.floats;
}

TEST_F(TerrainLayersTest, PaintableAttachesWithTwoHundredFiftySixSamplesASide)
{
	CMapTerrain* terrain = AddTerrain(Vector(8, 8, 8));
	auto* layer = static_cast<CMapTerrainLayerPaintable*>(AddNode("fresh", terrain, "CMapTerrainLayerPaintable"));
	EXPECT_EQ(layer->GetNumSamplePointsX(), 256);
	EXPECT_EQ(layer->GetNumSamplePointsY(), 256);
	EXPECT_EQ(layer->GetBlocks().GetBlockCount(), 16);
}

TEST_F(TerrainLayersTest, PaintableUndoRestoresTheTouchedBlocksWhole)
{
	CMapTerrainLayerPaintable* layer = AddPaintable(AddTerrain(Vector(128, 128, 8)), 1, 128, 128);
	m_pDoc->Activate(1);
	CHistory* history = m_pDoc->GetActiveHistoryForDocument();
	ASSERT_NE(history, nullptr);
	ASSERT_TRUE(history->IsRecording());
	history->BeginNamedChange(nullptr, "paint");
	const int indices[] = {0, 1, 2};
	const float values[] = {5, 6, 7};
	layer->SetTexelValues(indices, 3, values);
	CUtlVector<TerrainRegion_t> regions;
	layer->PerformUpdate(nullptr, nullptr, &regions);
	ASSERT_GE(history->GetGroupCount(), 1);
	const CUndoGroup* group = history->GetGroup(history->GetGroupCount() - 1);
	// Three samples of one block: one record, whose snapshot holds the block as it was.
	ASSERT_EQ(group->GetRecordCount(), 1);
	const CUndoRecord& record = group->GetRecord(0);
	ASSERT_NE(record.m_pCopy, nullptr);
	EXPECT_EQ(static_cast<CDataBlockUndoable*>(record.m_pObject)->GetBlock(), 2);
	EXPECT_TRUE(static_cast<CDataBlockUndoable*>(record.m_pCopy)->IsSnapshot());
	layer->SetNeedsUpdate(false);
	// What stepping back does with a modified record: the live record takes the snapshot's state.
	record.m_pObject->RestoreFromUndoCopy(record.m_pCopy);
	record.m_pObject->MarkUndoableModified();
	EXPECT_EQ(TerrainLayersValues(layer, {0, 1, 2}), (std::vector<float>{0, 0, 0}));
	// Block 2 (storage row 127 lies in the top block row) comes back wholly dirty; the others stay clean.
	for (int b = 0; b < 4; ++b)
	{
		const PaintableDataBlock_t& block = layer->GetBlocks().GetBlock(b);
		EXPECT_EQ(block.IsDirty(), b == 2) << b;
	}
	EXPECT_EQ(layer->GetBlocks().GetBlock(2).m_nDirtyMaxX, 63);
	EXPECT_TRUE(layer->NeedsUpdate());
}

TEST_F(TerrainLayersTest, PaintableStoresItsSamplesAsOneLz4StreamFromTheMinusYEdge)
{
	CMapTerrainLayerPaintable* layer = AddPaintable(AddTerrain(Vector(8, 8, 8)), 1, 2, 2);
	// (x, y): (0,0)=1, (1,0)=2, (0,1)=3, (1,1)=4; y = 0 is the +y edge, stored last.
	const int indices[] = {0, 1, 2, 3};
	const float values[] = {1, 2, 3, 4};
	layer->SetTexelValues(indices, 4, values);
	layer->PreSaveToFile();
	EXPECT_EQ(layer->GetValue<int>("numFloatsPerSample"), 1);
	EXPECT_EQ(layer->GetValue<int>("numSamplePointsX"), 2);
	EXPECT_EQ(layer->GetValue<int>("numSamplePointsY"), 2);
	const CDmAttribute* stored = layer->CDmElement::FindAttribute("compressedValues");
	ASSERT_NE(stored, nullptr);
	const CUtlBinaryBlock packed = stored->GetValue<CUtlBinaryBlock>();
	CUtlVector<float> stream;
	ASSERT_TRUE(DecompressPaintableSampleStream(packed.Get(), packed.Length(), 4, &stream));
	EXPECT_EQ(std::vector<float>(stream.begin(), stream.end()), (std::vector<float>{3, 4, 1, 2}));
	layer->PostSaveToFile();
	for (const char* key : {"numFloatsPerSample", "numSamplePointsX", "numSamplePointsY", "compressedValues"})
		EXPECT_EQ(layer->CDmElement::FindAttribute(key), nullptr) << key;
}

TEST_F(TerrainLayersTest, PaintableLoadsWhatItCanAndZeroesWhatDoesNotDecode)
{
	CMapTerrainLayerPaintable* layer = AddPaintable(AddTerrain(Vector(8, 8, 8)), 1, 2, 2);
	layer->SetDisplayName("Meadow density");
	const float stream[] = {3, 4, 1, 2, 5, 6};
	CUtlVector<uint8> packed;
	ASSERT_TRUE(CompressPaintableSampleStream(stream, 4, &packed));
	CUtlVector<uint8> packedLonger;
	ASSERT_TRUE(CompressPaintableSampleStream(stream, 6, &packedLonger));
	const uint8 garbage[] = {0xf0, 0x01, 0x02};
	struct Case_t
	{
		const char* what;
		bool sizes;
		int width;
		const void* bytes;
		int length;
		int expectedWidth;
		std::vector<float> expected;
		bool warned;
	};
	const Case_t cases[] = {
		{"stored grid", true, 2, packed.Base(), packed.Count(), 2, {1, 2, 3, 4}, false},
		{"no values", true, 2, nullptr, 0, 2, {0, 0, 0, 0}, false},
		{"no sizes", false, 0, packed.Base(), packed.Count(), 1, {0}, true},
		{"longer stream", true, 2, packedLonger.Base(), packedLonger.Count(), 2, {0, 0, 0, 0}, true},
		{"shorter stream", true, 3, packed.Base(), packed.Count(), 3, {0, 0, 0, 0, 0, 0}, true},
		{"garbage", true, 2, garbage, int(sizeof(garbage)), 2, {0, 0, 0, 0}, true},
		{"oversized grid", true, 70000, packed.Base(), packed.Count(), 0, {}, false},
	};
	for (const Case_t& c : cases)
	{
		layer->SetResolution(5, 5); // something else first, so the load's sizes take effect
		layer->SetValue<int>("numFloatsPerSample", 1);
		if (c.sizes)
		{
			layer->SetValue<int>("numSamplePointsX", c.width);
			layer->SetValue<int>("numSamplePointsY", 2);
		}
		if (c.bytes)
			layer->SetValue<CUtlBinaryBlock>("compressedValues", CUtlBinaryBlock(c.bytes, c.length));
		testsupport::CLogCapture log;
		layer->PostLoadFromFile();
		EXPECT_EQ(layer->GetNumSamplePointsX(), c.expectedWidth) << c.what;
		std::vector<int> all;
		for (int i = 0; i < layer->GetSampleCount(); ++i)
			all.push_back(i);
		EXPECT_EQ(TerrainLayersValues(layer, all), c.expected) << c.what;
		EXPECT_EQ(layer->CDmElement::FindAttribute("compressedValues"), nullptr) << c.what;
		// A stream that does not give the grid's samples is named with its layer.
		EXPECT_EQ(log.Contains("Paintable layer \"Meadow density\": \"compressedValues\" does not decode"), c.warned)
			<< c.what << ": " << log.All();
	}
}

TEST_F(TerrainLayersTest, PaintableLoadReadsStoredValuesThatAreNoNumberAsZero)
{
	// A stream of the right length whose values hold a NaN and an infinity: those samples read as 0, the others as
	// stored, and the warning names the layer and how many values it replaced.
	CMapTerrainLayerPaintable* layer = AddPaintable(AddTerrain(Vector(8, 8, 8)), 1, 2, 2);
	layer->SetDisplayName("Meadow density");
	const float stream[] = {std::nanf(""), 4, -INFINITY, 2};
	CUtlVector<uint8> packed;
	ASSERT_TRUE(CompressPaintableSampleStream(stream, 4, &packed));
	layer->SetValue<int>("numFloatsPerSample", 1);
	layer->SetValue<int>("numSamplePointsX", 2);
	layer->SetValue<int>("numSamplePointsY", 2);
	layer->SetValue<CUtlBinaryBlock>("compressedValues", CUtlBinaryBlock(packed.Base(), packed.Count()));
	testsupport::CLogCapture log;
	layer->PostLoadFromFile();
	// The stream starts at the -y edge: samples (0, 1), (1, 1), then (0, 0), (1, 0).
	EXPECT_EQ(TerrainLayersValues(layer, {0, 1, 2, 3}), (std::vector<float>{0, 2, 0, 4}));
	EXPECT_TRUE(log.Contains("Paintable layer \"Meadow density\": \"compressedValues\" holds 2 values that are no finite number; they read as 0"))
		<< log.All();
}

namespace
{
std::string TerrainLayersSavedText(CMapDoc* doc, const std::string& path)
{
	EXPECT_EQ(GetMapFileManager().SaveMapFile(doc, 1, path.c_str(), false), MAP_FILE_SAVE_OK);
	std::ifstream in(path, std::ios::binary);
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	const std::string marker = "\"elementid\" \"";
	for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
		text.replace(at + marker.size(), 36, std::string(36, '-'));
	return text;
}

template <typename T>
T* TerrainLayersFind(CMapDoc* doc, const char* className)
{
	CUtlVector<CMapNode*> nodes;
	doc->GetWorld()->CollectDescendants(&nodes, className, 0, MAPNODE_ORDER_PARENT_FIRST);
	return nodes.Count() == 1 ? static_cast<T*>(nodes[0]) : nullptr;
}
} // namespace

TEST_F(TerrainLayersTest, LayersSaveTheirSettingsAndSamplesAndLoadBackEqual)
{
	CMapTerrain* terrain = AddTerrain(Vector(64, 32, 100));
	CMapTerrainLayerPaintable* tint = AddPaintable(terrain, 3, 8, 4);
	static_cast<CMapTerrainElement*>(tint)->SetDisplayName("GrassTint");
	CUtlVector<float> values;
	for (int i = 0; i < 8 * 4 * 3; ++i)
		values.AddToTail(float(i) * 0.125f);
	ASSERT_TRUE(tint->SetAllValues(values, 0));
	tint->SetDrawValues(true);
	auto* height = static_cast<CMapTerrainLayerWorldHeight*>(AddNode("height", terrain, "CMapTerrainLayerWorldHeight"));
	ASSERT_TRUE(height->SetSampleSpacing(8.0f));
	height->SetOnlyMeshes(true);

	const std::string saved = TerrainLayersSavedText(m_pDoc.get(), MapPath("terrain.zmap"));
	EXPECT_NE(saved.find("\"compressedValues\" \"binary\""), std::string::npos);
	EXPECT_NE(saved.find("\"sampleSpacing\" \"float\" \"8\""), std::string::npos);
	EXPECT_NE(saved.find("\"onlyMeshes\" \"bool\" \"1\""), std::string::npos);
	// Debug and derived attributes are never saved; the stored form leaves no attributes behind on the node.
	for (const char* absent : {"\"drawValues\"", "\"numSamplesX\"", "\"drawPoints\""})
		EXPECT_EQ(saved.find(absent), std::string::npos) << absent;
	EXPECT_EQ(tint->CDmElement::FindAttribute("compressedValues"), nullptr);

	auto again = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(again.get(), MapPath("terrain.zmap").c_str()));
	auto* tint2 = TerrainLayersFind<CMapTerrainLayerPaintable>(again.get(), "CMapTerrainLayerPaintable");
	auto* height2 = TerrainLayersFind<CMapTerrainLayerWorldHeight>(again.get(), "CMapTerrainLayerWorldHeight");
	ASSERT_NE(tint2, nullptr);
	ASSERT_NE(height2, nullptr);
	EXPECT_EQ(tint2->GetFloatsPerSample(), 3);
	EXPECT_EQ(tint2->GetNumSamplePointsX(), 8);
	EXPECT_EQ(tint2->GetNumSamplePointsY(), 4);
	CUtlVector<float> loaded;
	tint2->GetAllSampleValues(&loaded);
	EXPECT_EQ(std::vector<float>(loaded.begin(), loaded.end()), std::vector<float>(values.begin(), values.end()));
	EXPECT_FALSE(tint2->GetDrawValues());
	EXPECT_EQ(height2->GetSampleSpacing(), 8.0f);
	EXPECT_TRUE(height2->GetOnlyMeshes());
	EXPECT_EQ(height2->GetNumSamplePointsX(), 8);
	EXPECT_EQ(TerrainLayersSavedText(again.get(), MapPath("terrain_again.zmap")), saved);
}

TEST_F(TerrainLayersTest, AStoredSpacingTheLayerCannotUseFallsBackToTheDefault)
{
	CMapTerrain* terrain = AddTerrain(Vector(64, 32, 100));
	AddNode("height", terrain, "CMapTerrainLayerWorldHeight");
	const std::string path = MapPath("spacing.zmap");
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, path.c_str(), false), MAP_FILE_SAVE_OK);
	std::ifstream in(path, std::ios::binary);
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	in.close();
	const std::string stored = "\"sampleSpacing\" \"float\" \"16\"";
	const size_t at = text.find(stored);
	ASSERT_NE(at, std::string::npos);
	text.replace(at, stored.size(), "\"sampleSpacing\" \"float\" \"-4\"");
	std::ofstream(path, std::ios::binary) << text;
	auto again = std::make_unique<CMapDoc>(nullptr, 3, 0);
	testsupport::CLogCapture log;
	ASSERT_TRUE(CMapDoc::LoadMap(again.get(), path.c_str()));
	auto* height = TerrainLayersFind<CMapTerrainLayerWorldHeight>(again.get(), "CMapTerrainLayerWorldHeight");
	ASSERT_NE(height, nullptr);
	EXPECT_EQ(height->GetSampleSpacing(), 16.0f);
	EXPECT_EQ(height->GetNumSamplePointsX(), 4);
	EXPECT_TRUE(log.Contains("World Height")) << log.All();
}

TEST_F(TerrainLayersTest, TheValueDisplayBuildsBoxesForValuesAndSquaresForShownSamples)
{
	ConnectDevice();
	CMapTerrain* terrain = AddTerrain(Vector(40, 40, 8));
	CMapTerrainLayerPaintable* layer = AddPaintable(terrain, 1, 4, 4);
	const int indices[] = {0, 5};
	const float values[] = {1.0f, -2.0f};
	layer->SetTexelValues(indices, 2, values);
	layer->UpdateVisualizationRenderData(); // off: nothing made
	EXPECT_EQ(layer->GetVisualizationVertexBuffer(), RENDER_BUFFER_HANDLE_INVALID);
	layer->SetDrawValues(true);
	layer->UpdateVisualizationRenderData();
	// Two non-zero samples: two boxes (24 vertices, 36 indices each) then two squares (4 and 6); zeros are skipped.
	EXPECT_EQ(layer->GetVisualizationVertexCount(), 2 * 24 + 2 * 4);
	EXPECT_EQ(layer->GetVisualizationIndexCount(), 2 * 36 + 2 * 6);
	IRenderDevice* device = TerrainEmptyRenderDevice();
	RenderBufferDesc_t desc;
	ASSERT_TRUE(device->GetBufferDesc(layer->GetVisualizationVertexBuffer(), desc));
	EXPECT_STREQ(desc.m_pName, "TerrainLayerVisualization");
	EXPECT_STREQ(desc.m_pDebugGroup, "TerrainDebug");
	EXPECT_EQ(desc.m_nElementSize, 56);
	// The first box is sample 0's (value 1: full size, red and green at 255), made by the tool box builder: its first
	// vertex is the box's lowest corner, half spacing d = (10 - 1) / 2 from the sample.
	uint8 vertex[56] = {};
	ASSERT_TRUE(device->ReadBuffer(layer->GetVisualizationVertexBuffer(), 0, vertex, sizeof(vertex)));
	float position[3];
	memcpy(position, vertex, sizeof(position));
	EXPECT_FLOAT_EQ(position[0], -15.0f - 4.5f);
	EXPECT_FLOAT_EQ(position[2], -4.5f);
	EXPECT_EQ(vertex[52], 255);
	EXPECT_EQ(vertex[53], 255);
	EXPECT_EQ(vertex[54], 0);
	// The last index points at the last square vertex.
	uint32 lastIndex = 0;
	ASSERT_TRUE(device->ReadBuffer(layer->GetVisualizationIndexBuffer(), uint64(layer->GetVisualizationIndexCount() - 1) * 4,
		&lastIndex, 4));
	EXPECT_EQ(int(lastIndex), layer->GetVisualizationVertexCount() - 1);
	// Switched off, the buffers go.
	const RenderBufferHandle_t buffer = layer->GetVisualizationVertexBuffer();
	layer->SetDrawValues(false);
	layer->UpdateVisualizationRenderData();
	EXPECT_FALSE(device->GetBufferDesc(buffer, desc));
	EXPECT_EQ(layer->GetVisualizationVertexCount(), 0);
}

TEST_F(TerrainLayersTest, AValueDisplayTooLargeToHoldDrawsNothingAndSaysSo)
{
	ConnectDevice();
	// 800 x 800 samples, every one non-zero: a box and a square each, 28 vertices, 17.9 million in all (1 GB of
	// vertices): beyond what the display holds. A stored grid of 16,384 a side would ask for 7.5 billion.
	static_assert(int64(800) * 800 * 28 > kMaxPaintableValueDisplayVertices);
	CMapTerrain* terrain = AddTerrain(Vector(8000, 8000, 8));
	CMapTerrainLayerPaintable* layer = AddPaintable(terrain, 1, 800, 800);
	CUtlVector<float> values;
	values.SetCount(800 * 800);
	for (float& v : values)
		v = 0.5f;
	ASSERT_TRUE(layer->SetAllValues(values, 0));
	layer->SetDrawValues(true);
	{
		testsupport::CLogCapture log;
		layer->UpdateVisualizationRenderData();
		EXPECT_EQ(layer->GetVisualizationVertexBuffer(), RENDER_BUFFER_HANDLE_INVALID);
		EXPECT_EQ(layer->GetVisualizationIndexBuffer(), RENDER_BUFFER_HANDLE_INVALID);
		EXPECT_EQ(layer->GetVisualizationVertexCount(), 0);
		EXPECT_TRUE(log.Contains("layer")) << log.All();
		EXPECT_TRUE(log.Contains("vertices")) << log.All();
	}
	// What counts is what would be drawn, not the grid: the same grid with one value shown builds its box and square.
	for (float& v : values)
		v = 0.0f;
	values[123] = 1.0f;
	ASSERT_TRUE(layer->SetAllValues(values, 0));
	layer->SetDrawValues(false);
	layer->UpdateVisualizationRenderData();
	layer->SetDrawValues(true);
	layer->UpdateVisualizationRenderData();
	EXPECT_NE(layer->GetVisualizationVertexBuffer(), RENDER_BUFFER_HANDLE_INVALID);
	EXPECT_EQ(layer->GetVisualizationVertexCount(), 24 + 4);
	EXPECT_EQ(layer->GetVisualizationIndexCount(), 36 + 6);
}

TEST_F(TerrainLayersTest, TheValueDisplayIsDrawnInItsDebugModeWhereTheTerrainPlacesIt)
{
	ConnectDevice();
	CMapTerrain* terrain = AddTerrain(Vector(40, 40, 8));
	terrain->SetOrigin(Vector(100, 200, 0));
	CMapTerrainLayerPaintable* layer = AddPaintable(terrain, 1, 4, 4);
	const int index = 5;
	const float value = 0.5f;
	layer->SetTexelValues(&index, 1, &value);
	rendertest::CScopedRenderServices services;
	{
		rendertest::CTestDrawing off;
		layer->Render(&off.Context());
		EXPECT_EQ(off.List().Count(), 0) << "nothing while the display is off";
	}
	layer->SetDrawValues(true);
	rendertest::CTestDrawing drawing;
	layer->Render(&drawing.Context());
	ASSERT_NE(layer->GetVisualizationVertexBuffer(), RENDER_BUFFER_HANDLE_INVALID);
	const auto meshes = services.Scene().FindLiveMeshes(layer->GetVisualizationVertexBuffer());
	ASSERT_EQ(meshes.size(), 1u);
	const rendertest::SceneObjectRecord_t& mesh = *meshes[0];
	EXPECT_EQ(mesh.m_hIndexBuffer, layer->GetVisualizationIndexBuffer());
	EXPECT_EQ(mesh.m_nVertexCount, layer->GetVisualizationVertexCount());
	EXPECT_EQ(mesh.m_nIndexCount, layer->GetVisualizationIndexCount());
	EXPECT_EQ(mesh.m_nPrimitiveType, RENDER_PRIM_TRIANGLES);
	EXPECT_EQ(mesh.m_Transform.GetOrigin(), Vector(100, 200, 0));
	EXPECT_EQ(drawing->GetRenderModeDepth(), 1) << "the debug mode is popped again";
	// The material is that of the debug mode.
	ASSERT_TRUE(drawing->PushRenderMode(14));
	EXPECT_EQ(mesh.m_hMaterial, drawing->GetCurrentMaterialChoice().m_hMaterial);
	drawing->PopRenderMode();
}

TEST_F(TerrainLayersTest, PaintedValuesStayAtTheirWorldPositionsAcrossATerrainMove)
{
	CMapTerrain* terrain = AddTerrain(Vector(40, 40, 8)); // 4 x 4 samples of 10 units
	CMapTerrainLayerPaintable* layer = AddPaintable(terrain, 1, 4, 4);
	CUtlVector<float> values;
	for (int i = 0; i < 16; ++i)
		values.AddToTail(float(i + 1));
	ASSERT_TRUE(layer->SetAllValues(values, 0));
	CUtlVector<Vec3D<float>> positions;
	CUtlVector<float> captured;
	layer->CaptureSamplesForTransform(&positions, &captured);
	ASSERT_EQ(positions.Count(), 16);
	EXPECT_EQ(positions[0], (Vec3D<float>(-15.0f, 15.0f, 0.0f)));
	terrain->SetOrigin(Vector(10, 0, 0)); // one sample toward +x
	layer->RestoreSamplesAfterTransform(&positions, &captured);
	// Column 0 now holds what was in column 1; the last column, which no captured position reaches, keeps its value.
	const std::vector<float> row = TerrainLayersValues(layer, {0, 1, 2, 3});
	EXPECT_EQ(row, (std::vector<float>{2, 3, 4, 4}));
}

TEST_F(TerrainLayersTest, ScalingTheTerrainKeepsPaintedValuesWhereTheyWere)
{
	CMapTerrain* terrain = AddTerrain(Vector(40, 40, 8)); // 4 x 4 samples of 10 units
	CMapTerrainLayerPaintable* layer = AddPaintable(terrain, 1, 4, 4);
	CUtlVector<float> values;
	for (int i = 0; i < 16; ++i)
		values.AddToTail(float(i + 1));
	ASSERT_TRUE(layer->SetAllValues(values, 0));
	// Twice as wide about the terrain's own origin: the old sample centres x = -15, -5, 5, 15 now fall into
	// columns 1, 1, 2, 2 of samples 20 units wide; columns no old centre reaches keep their values.
	VMatrix scale;
	VMatrixFromScale(scale, Vector(2.0f, 1.0f, 1.0f));
	terrain->DoTransform(scale, TRANSFORM_OPERATION_SCALE | TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN);
	EXPECT_EQ(terrain->GetScales(), Vector(80, 40, 8));
	EXPECT_EQ(layer->GetSize(), (Vec2D<float>(80.0f, 40.0f)));
	EXPECT_EQ(TerrainLayersValues(layer, {0, 1, 2, 3}), (std::vector<float>{1, 2, 4, 4}));
	// A move keeps the samples with the terrain: nothing is written back.
	VMatrix move;
	SetIdentityVMatrix(move);
	move.m[0][3] = 10.0f;
	terrain->DoTransform(move, 0);
	EXPECT_EQ(terrain->GetOrigin(), Vector(10, 0, 0));
	EXPECT_EQ(TerrainLayersValues(layer, {0, 1, 2, 3}), (std::vector<float>{1, 2, 4, 4}));
}

TEST_F(TerrainLayersTest, DebugDrawingShowsUpdateBoxesAndTiles)
{
	CMapTerrain* terrain = AddTerrain(Vector(512, 256, 100));
	CMapTerrainLayerPaintable* layer = AddPaintable(terrain, 1, 8, 8);
	layer->SetDrawUpdateBoxes(true);
	const int index = 0;
	const float one = 1.0f;
	layer->SetTexelValues(&index, 1, &one);
	CUtlVector<TerrainRegion_t> regions;
	layer->PerformUpdate(nullptr, nullptr, &regions);
	ASSERT_EQ(layer->GetUpdateBoxes().Count(), 1);
	rendertest::CScopedRenderServices services;
	auto boxes = [](const rendertest::CTestDrawing& drawing) {
		return rendertest::BoxesOf(rendertest::LinesOf(rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_LINES)));
	};
	rendertest::CTestDrawing drawing;
	layer->Render(&drawing.Context());
	const std::vector<rendertest::DrawnBox_t> drawn = boxes(drawing);
	ASSERT_EQ(drawn.size(), 1u);
	// The block's own changed box, not the whole-layer region the update reported for a grid of one block.
	EXPECT_EQ(drawn[0].m_vMins, layer->GetUpdateBoxes()[0].m_vMins);
	EXPECT_EQ(drawn[0].m_vMaxs, Vector(-192, 128, 50));

	auto* height = static_cast<CMapTerrainLayerWorldHeight*>(AddNode("height", terrain, "CMapTerrainLayerWorldHeight"));
	height->SetDrawBoxes(true);
	rendertest::CTestDrawing tiles;
	height->Render(&tiles.Context());
	EXPECT_EQ(boxes(tiles).size(), 2u); // every tile; no pass has traced yet
}
