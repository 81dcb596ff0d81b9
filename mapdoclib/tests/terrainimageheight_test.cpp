// The image terrain layer (pixels as samples in each mode, failed loads, copies) and the world-height layer
// (resolution and tiles from its spacing, refused spacings, the procedural jobs that trace dirty tiles, the regions
// they report and the heights of the traced geometry).
#include "mapmeshtestsupport.h"

#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terrainimagelayer.h>
#include <mapdoclib/terrain/terrainworldheightlayer.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/filesystem.h>
#include <raytrace/raytrace.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/toolrendercontext.h>

#include <logtestsupport/logcapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// An uncompressed 24-bit TGA stored top row first; each pixel given as (r, g, b) bytes.
std::string TerrainImageTga(int width, int height, const std::vector<uint8>& rgb)
{
	std::string bytes(18, '\0');
	bytes[2] = 2; // true colour, uncompressed
	bytes[12] = char(width & 0xff);
	bytes[13] = char(width >> 8);
	bytes[14] = char(height & 0xff);
	bytes[15] = char(height >> 8);
	bytes[16] = 24;
	bytes[17] = 0x20; // first row is the top row
	for (size_t i = 0; i + 2 < rgb.size(); i += 3)
	{
		bytes.push_back(char(rgb[i + 2]));
		bytes.push_back(char(rgb[i + 1]));
		bytes.push_back(char(rgb[i]));
	}
	return bytes;
}

// An 8-bit grayscale PNG, its pixels given row by row from the top, in stored (uncompressed) deflate blocks.
std::string TerrainImageGrayPng(int width, int height, const std::vector<uint8>& pixels)
{
	auto crc32 = [](const std::string& bytes) {
		uint32 crc = 0xFFFFFFFFu;
		for (unsigned char b : bytes)
		{
			crc ^= b;
			for (int k = 0; k < 8; ++k)
				crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
		}
		return ~crc;
	};
	auto be32 = [](uint32 v) {
		return std::string{char(v >> 24), char((v >> 16) & 0xff), char((v >> 8) & 0xff), char(v & 0xff)};
	};
	auto chunk = [&](const char* type, const std::string& data) {
		const std::string body = std::string(type, 4) + data;
		return be32(uint32(data.size())) + body + be32(crc32(body));
	};
	std::string raw;
	for (int y = 0; y < height; ++y)
	{
		raw.push_back('\0'); // no filter
		for (int x = 0; x < width; ++x)
			raw.push_back(char(pixels[size_t(y) * size_t(width) + size_t(x)]));
	}
	std::string zlib = {char(0x78), char(0x01)};
	for (size_t at = 0; at < raw.size() || at == 0;)
	{
		const size_t length = std::min<size_t>(raw.size() - at, 65535);
		const bool last = at + length >= raw.size();
		zlib.push_back(char(last ? 1 : 0));
		zlib.push_back(char(length & 0xff));
		zlib.push_back(char(length >> 8));
		zlib.push_back(char(~length & 0xff));
		zlib.push_back(char((~length >> 8) & 0xff));
		zlib.append(raw, at, length);
		at += length;
		if (last)
			break;
	}
	uint32 a = 1, b = 0;
	for (unsigned char c : raw)
	{
		a = (a + c) % 65521u;
		b = (b + a) % 65521u;
	}
	zlib += be32((b << 16) | a);
	const std::string header = be32(uint32(width)) + be32(uint32(height)) + std::string{8, 0, 0, 0, 0};
	return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", "");
}

// A three-channel PFM (rows from the top, as this loader reads them); each pixel given as (r, g, b) floats.
std::string TerrainImageRgbPfm(int width, int height, const std::vector<float>& rgb)
{
	std::string bytes = "PF\n" + std::to_string(width) + " " + std::to_string(height) + "\n-1\n";
	for (float v : rgb)
	{
		char raw[4];
		std::memcpy(raw, &v, sizeof(raw));
		bytes.append(raw, sizeof(raw));
	}
	return bytes;
}

// Geometry in the world that belongs to no node: a floor quad at z = floorZ.
class CTerrainHeightLooseFloor final : public IRaytraceEnvironmentOwner
{
public:
	explicit CTerrainHeightLooseFloor(float floorZ)
	{
		m_Geometry.AddQuad(0, Vector(-1000, -1000, floorZ), Vector(1000, -1000, floorZ), Vector(1000, 1000, floorZ),
			Vector(-1000, 1000, floorZ), Vector(1, 1, 1));
		m_Geometry.SetupAccelerationStructure();
	}
	void GetRaytraceTransform(matrix3x4_t& out) override { SetIdentityMatrix3x4(out); }
	void GetRaytraceInstancePaths(CUtlVector<CMapInstancePath>& out) override
	{
		out.RemoveAll();
		out.AddToTail(CMapInstancePath());
	}
	void GetRaytraceColor(Color& out) override { out = Color(255, 255, 255, 255); }
	uint32 GetRaytraceEnvironmentFlags() override { return 0; }
	RayTracingEnvironment* GetRaytraceGeometry() override { return &m_Geometry; }

	RayTracingEnvironment m_Geometry;
};

std::vector<float> TerrainImageSample(CMapTerrainLayer* layer, int index)
{
	std::vector<float> out(size_t(layer->GetFloatsPerSample()));
	layer->GetSampleValues(&index, 1, out.data(), int(out.size()));
	return out;
}

class TerrainImageHeightTest : public MapMeshDocTest
{
protected:
	void SetUp() override
	{
		MapMeshDocTest::SetUp();
		g_pFullFileSystem->AddSearchPath(m_Folder.c_str(), "CONTENT", PATH_ADD_TO_HEAD);
		NewDocument();
	}
	void TearDown() override
	{
		g_pFullFileSystem->RemoveSearchPath(m_Folder.c_str(), "CONTENT");
		MapMeshDocTest::TearDown();
	}
	// What the document's frame does: bounds brought up to date, then the procedural update.
	void RunProceduralPass()
	{
		m_pDoc->GetWorld()->EnsureBoundsUpToDate(1);
		CMapDoc::UpdateDirtyProceduralObjects(m_pDoc.get(), false);
	}
	CMapTerrain* AddTerrain(const Vector& scales)
	{
		auto* terrain = static_cast<CMapTerrain*>(AddNode("terrain", nullptr, "CMapTerrain"));
		terrain->SetScales(scales);
		return terrain;
	}
};
} // namespace

TEST_F(TerrainImageHeightTest, ImagePixelsBecomeSamplesInTheModesChannelOrder)
{
	// 3 x 2 pixels; the top row's middle pixel is (51, 102, 153) = (0.2, 0.4, 0.6).
	WriteFile("ramp.tga", TerrainImageTga(3, 2, {0, 0, 0, 51, 102, 153, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
	auto* layer = static_cast<CMapTerrainLayerImage*>(AddNode("image", AddTerrain(Vector(30, 20, 8)), "CMapTerrainLayerImage"));
	layer->SetNeedsUpdate(false);
	layer->SetImageFilename("ramp.tga");
	EXPECT_TRUE(layer->NeedsUpdate());
	EXPECT_EQ(layer->GetNumSamplePointsX(), 3);
	EXPECT_EQ(layer->GetNumSamplePointsY(), 2);
	struct Case_t
	{
		int32 mode;
		std::vector<float> sample;
	};
	const Case_t cases[] = {
		{TERRAIN_IMAGE_GRAYSCALE, {0.2f}},
		{TERRAIN_IMAGE_COLOR, {0.2f, 0.4f, 0.6f}},
		{TERRAIN_IMAGE_VECTOR_DISPLACEMENT_Z_UP, {0.6f, 0.4f, 0.2f}},
		{TERRAIN_IMAGE_VECTOR_DISPLACEMENT_Y_UP, {0.4f, 0.6f, 0.2f}},
		{TERRAIN_IMAGE_COLOR, {0.2f, 0.4f, 0.6f}},
	};
	for (const Case_t& c : cases)
	{
		layer->SetImageMode(c.mode);
		const std::vector<float> sample = TerrainImageSample(layer, 1);
		ASSERT_EQ(sample.size(), c.sample.size()) << c.mode;
		for (size_t i = 0; i < sample.size(); ++i)
			EXPECT_NEAR(sample[i], c.sample[i], 1e-6f) << c.mode << " " << i;
	}
	// Row 1 of the layer is the image's bottom row: pixel (1, 1) is blue.
	EXPECT_EQ(TerrainImageSample(layer, 4), (std::vector<float>{0.0f, 0.0f, 1.0f}));
	// A read of the wrong length is ignored.
	float untouched[2] = {5, 5};
	const int index = 0;
	layer->GetSampleValues(&index, 1, untouched, 2);
	EXPECT_EQ(untouched[0], 5.0f);
	// The whole layer is reported by every update.
	CUtlVector<TerrainRegion_t> regions;
	layer->PerformUpdate(nullptr, nullptr, &regions);
	ASSERT_EQ(regions.Count(), 1);
	EXPECT_FLOAT_EQ(regions[0].m_vMins.x, -15.0f);
	EXPECT_FLOAT_EQ(regions[0].m_vMaxs.y, 10.0f);
}

TEST_F(TerrainImageHeightTest, AGrayscalePngGivesOneSamplePerPixelFromItsTopRow)
{
	// 512 x 256 pixels; pixel (x, y) holds (x + 3 y) mod 256.
	std::vector<uint8> pixels(512 * 256);
	for (int y = 0; y < 256; ++y)
		for (int x = 0; x < 512; ++x)
			pixels[size_t(y) * 512 + size_t(x)] = uint8((x + 3 * y) % 256);
	WriteFile("height.png", TerrainImageGrayPng(512, 256, pixels));
	auto* layer = static_cast<CMapTerrainLayerImage*>(AddNode("image", AddTerrain(Vector(512, 256, 8)), "CMapTerrainLayerImage"));
	layer->SetImageFilename("height.png");
	ASSERT_EQ(layer->GetNumSamplePointsX(), 512);
	ASSERT_EQ(layer->GetNumSamplePointsY(), 256);
	ASSERT_EQ(layer->GetFloatsPerSample(), 1);
	EXPECT_NEAR(TerrainImageSample(layer, 10)[0], 10.0f / 255.0f, 1e-6f);
	// Row 1 is the image's second row from the top.
	EXPECT_NEAR(TerrainImageSample(layer, 512 + 10)[0], 13.0f / 255.0f, 1e-6f);
	EXPECT_NEAR(TerrainImageSample(layer, 255 * 512 + 511)[0], float((511 + 3 * 255) % 256) / 255.0f, 1e-6f);
}

TEST_F(TerrainImageHeightTest, ImageValuesThatAreNoNumberReadAsZeroAndAreNamed)
{
	// A float image whose heights hold a NaN and two infinities: those values read as 0, the others as they are,
	// and a warning names the layer, the file and how many values it replaced.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	WriteFile("holes.pfm", TerrainImageRgbPfm(2, 2, {nan, 0.5f, 0.25f, 0.75f, inf, 0.125f, -inf, 0.2f, 0.3f, 1, 2, 3}));
	auto* layer = static_cast<CMapTerrainLayerImage*>(AddNode("image", AddTerrain(Vector(30, 20, 8)), "CMapTerrainLayerImage"));
	layer->SetDisplayName("Heights");
	layer->SetImageMode(TERRAIN_IMAGE_COLOR);
	testsupport::CLogCapture log;
	layer->SetImageFilename("holes.pfm");
	ASSERT_EQ(layer->GetNumSamplePointsX(), 2);
	ASSERT_EQ(layer->GetNumSamplePointsY(), 2);
	EXPECT_EQ(TerrainImageSample(layer, 0), (std::vector<float>{0.0f, 0.5f, 0.25f}));
	EXPECT_EQ(TerrainImageSample(layer, 1), (std::vector<float>{0.75f, 0.0f, 0.125f}));
	EXPECT_EQ(TerrainImageSample(layer, 2), (std::vector<float>{0.0f, 0.2f, 0.3f}));
	EXPECT_EQ(TerrainImageSample(layer, 3), (std::vector<float>{1.0f, 2.0f, 3.0f}));
	EXPECT_TRUE(log.Contains("Image layer \"Heights\": the image \"holes.pfm\" holds 3 values that are no finite number; they read as 0"))
		<< log.All();

	// Grayscale reads only the red channel: two of its values are no number.
	testsupport::CLogCapture grey;
	layer->SetImageMode(TERRAIN_IMAGE_GRAYSCALE);
	EXPECT_EQ(TerrainImageSample(layer, 0), std::vector<float>{0.0f});
	EXPECT_EQ(TerrainImageSample(layer, 1), std::vector<float>{0.75f});
	EXPECT_TRUE(grey.Contains("holds 2 values that are no finite number")) << grey.All();

	// A clean image says nothing.
	WriteFile("clean.pfm", TerrainImageRgbPfm(1, 1, {0.5f, 0.5f, 0.5f}));
	testsupport::CLogCapture quiet;
	layer->SetImageFilename("clean.pfm");
	EXPECT_EQ(TerrainImageSample(layer, 0), std::vector<float>{0.5f});
	EXPECT_FALSE(quiet.Contains("no finite number")) << quiet.All();
}

TEST_F(TerrainImageHeightTest, AMissingImageLeavesOneSampleAndACopyLoadsNothing)
{
	WriteFile("one.tga", TerrainImageTga(2, 1, {255, 0, 0, 0, 0, 0}));
	CMapTerrain* terrain = AddTerrain(Vector(30, 20, 8));
	auto* layer = static_cast<CMapTerrainLayerImage*>(AddNode("image", terrain, "CMapTerrainLayerImage"));
	EXPECT_EQ(TerrainImageSample(layer, 0), std::vector<float>{0.0f}); // nothing loaded yet
	layer->SetImageFilename("one.tga");
	EXPECT_EQ(layer->GetNumSamplePointsX(), 2);
	layer->SetImageFilename("missing.tga");
	EXPECT_EQ(layer->GetNumSamplePointsX(), 1);
	EXPECT_EQ(layer->GetNumSamplePointsY(), 1);
	EXPECT_EQ(TerrainImageSample(layer, 0), std::vector<float>{1.0f}); // the previous image's first value
	layer->SetImageFilename("one.tga");
	EXPECT_EQ(layer->GetNumSamplePointsX(), 2);
	// Another letter case names the same file: nothing is stored or reloaded.
	layer->SetImageFilename("ONE.tga");
	EXPECT_STREQ(layer->GetImageFilename(), "one.tga");

	auto* copy = static_cast<CMapTerrainLayerImage*>(AddNode("copy", terrain, "CMapTerrainLayerImage"));
	copy->CopyFrom(layer, 0);
	EXPECT_STREQ(copy->GetImageFilename(), "one.tga");
	EXPECT_EQ(copy->GetPixels().Count(), 0);
	EXPECT_EQ(TerrainImageSample(copy, 0), std::vector<float>{0.0f});
	copy->SetImageMode(TERRAIN_IMAGE_COLOR);
	EXPECT_EQ(copy->GetPixels().Count(), 6);
}

// --- World height -----------------------------------------------------------------------------------------------------

TEST_F(TerrainImageHeightTest, WorldHeightResolutionAndTilesFollowTheSpacing)
{
	CMapTerrain* terrain = AddTerrain(Vector(1024, 512, 200));
	auto* layer = static_cast<CMapTerrainLayerWorldHeight*>(AddNode("height", terrain, "CMapTerrainLayerWorldHeight"));
	EXPECT_EQ(layer->GetNumSamplePointsX(), 64);
	EXPECT_EQ(layer->GetNumSamplePointsY(), 32);
	TerrainWorldHeightTiles_t tiles = layer->GetTileGrid();
	EXPECT_EQ(tiles.m_nTilesX, 4);
	EXPECT_EQ(tiles.m_nTilesY, 2);
	EXPECT_FLOAT_EQ(tiles.m_flTileSize, 256.0f);
	Vector mins, maxs;
	layer->GetTileBox(5, &mins, &maxs); // column 1, row 1
	EXPECT_EQ(mins, Vector(-256, 0, -100));
	EXPECT_EQ(maxs, Vector(0, 256, 100));

	// Traced onto a floor first, so every sample holds a height.
	CTerrainHeightLooseFloor floor(-50.0f);
	m_pDoc->GetWorld()->AddRaytraceEnvironmentOwner(&floor);
	RunProceduralPass();
	m_pDoc->GetWorld()->RemoveRaytraceEnvironmentOwner(&floor);
	ASSERT_EQ(layer->GetHeights().Count(), 64 * 32);
	ASSERT_NEAR(layer->GetHeights()[0], -0.5f, 1e-4f);

	ASSERT_TRUE(layer->SetSampleSpacing(32.0f));
	EXPECT_EQ(layer->GetNumSamplePointsX(), 32);
	EXPECT_EQ(layer->GetNumSamplePointsY(), 16);
	EXPECT_TRUE(layer->IsTileDirty(-1));
	// Until the queued trace completes, the new grid's samples read 0 (not the heights the old grid held at the
	// same indices).
	ASSERT_EQ(layer->GetHeights().Count(), 32 * 16);
	for (float h : layer->GetHeights())
		ASSERT_EQ(h, 0.0f);
	tiles = layer->GetTileGrid();
	EXPECT_EQ(tiles.m_nTilesX, 2);
	EXPECT_EQ(tiles.m_nTilesY, 1);

	// Spacings the arithmetic cannot use are refused and change nothing.
	for (float bad : {0.0f, -16.0f, std::nanf(""), INFINITY})
	{
		EXPECT_FALSE(layer->SetSampleSpacing(bad)) << bad;
		EXPECT_EQ(layer->GetSampleSpacing(), 32.0f);
	}
	// A spacing that would need more than 16,384 samples a side leaves the layer empty, and an empty layer has no
	// tiles to watch or trace, even where its tiles alone would stay within the bound (1,280 a side here).
	layer->SetDisplayName("Cliffs");
	testsupport::CLogCapture log;
	ASSERT_TRUE(layer->SetSampleSpacing(0.05f));
	EXPECT_EQ(layer->GetSampleCount(), 0);
	// One warning, with the layer's own figures; not a second one about a grid side nobody asked for.
	EXPECT_TRUE(log.Contains("World height layer \"Cliffs\": 1024 x 512 units at a spacing of 0.05 are beyond 16384 samples a side"))
		<< log.All();
	EXPECT_FALSE(log.Contains("16385")) << log.All();
	EXPECT_EQ(TerrainWorldHeightTileGrid(layer->GetSize(), 0.05f).m_nTilesX, 1280);
	tiles = layer->GetTileGrid();
	EXPECT_EQ(tiles.m_nTilesX * tiles.m_nTilesY, 0);
	CUtlVector<IProceduralUpdateJob*> jobs;
	layer->CreateProceduralUpdateJobs(&jobs);
	EXPECT_EQ(jobs.Count(), 0);
	ASSERT_TRUE(layer->SetSampleSpacing(0.001f));
	EXPECT_EQ(layer->GetSampleCount(), 0);
	EXPECT_EQ(TerrainWorldHeightResolution(1024.0f, 16.0f), 64);
	EXPECT_EQ(TerrainWorldHeightResolution(8.0f, 16.0f), 1);
	EXPECT_EQ(TerrainWorldHeightResolution(1e30f, 1.0f), 0);
}

TEST_F(TerrainImageHeightTest, WorldHeightJobsTraceDirtyTilesAndReportTheirBoxes)
{
	CMapTerrain* terrain = AddTerrain(Vector(1024, 512, 200));
	auto* layer = static_cast<CMapTerrainLayerWorldHeight*>(AddNode("height", terrain, "CMapTerrainLayerWorldHeight"));
	// A full pass: one job per tile, in tile order; with nothing below, every sample misses.
	CUtlVector<IProceduralUpdateJob*> jobs;
	layer->CreateProceduralUpdateJobs(&jobs);
	ASSERT_EQ(jobs.Count(), 8);
	EXPECT_FALSE(layer->HasDirtyTiles());
	EXPECT_TRUE(layer->NeedsUpdate());
	ASSERT_EQ(layer->GetUpdatedTiles().Count(), 1);
	EXPECT_EQ(layer->GetUpdatedTiles()[0], -1);
	for (IProceduralUpdateJob* job : jobs)
		job->Prepare();
	for (IProceduralUpdateJob* job : jobs)
		job->Execute();
	// Samples on shared tile edges belong to both tiles: 17 columns; tile 0 lies on the -y edge, where the rows
	// clamp to the grid, so 16 rows.
	EXPECT_EQ(static_cast<CTerrainWorldHeightUpdateJob*>(jobs[0])->m_SampleIndices.Count(), 17 * 16);
	EXPECT_EQ(static_cast<CTerrainWorldHeightUpdateJob*>(jobs[5])->m_SampleIndices.Count(), 17 * 17);
	for (IProceduralUpdateJob* job : jobs)
		job->Finish();
	jobs.PurgeAndDeleteElements(); // the caller owns the jobs
	for (float h : layer->GetHeights())
		ASSERT_EQ(h, kTerrainWorldHeightMiss);
	CUtlVector<TerrainRegion_t> regions;
	layer->PerformUpdate(nullptr, nullptr, &regions);
	ASSERT_EQ(regions.Count(), 1);
	EXPECT_EQ(regions[0].m_vMins, Vector(-512, -256, -100));
	layer->PerformUpdate(nullptr, nullptr, &regions);
	EXPECT_EQ(regions.Count(), 0);
}

TEST_F(TerrainImageHeightTest, WorldHeightTracesMeshesAndRetracesOnlyTheTileThatChanged)
{
	// 512 x 256 units at spacing 16: 32 x 16 samples in two tiles of 256; half height 50, rays start at z 51.
	CMapTerrain* terrain = AddTerrain(Vector(512, 256, 100));
	auto* layer = static_cast<CMapTerrainLayerWorldHeight*>(AddNode("height", terrain, "CMapTerrainLayerWorldHeight"));
	layer->SetOnlyMeshes(true);
	CMapMesh* box = AddBox("box", Vector(-200, -100, -20), Vector(-100, 100, 10));
	RunProceduralPass();
	ASSERT_EQ(layer->GetHeights().Count(), 32 * 16);
	// A sample above the box and one beside it.
	const int above = layer->PositionToSampleIndex(Vec2D<float>(-150.0f, 0.0f));
	const int beside = layer->PositionToSampleIndex(Vec2D<float>(150.0f, 0.0f));
	EXPECT_NEAR(layer->GetHeights()[above], 10.0f / 50.0f, 1e-4f);
	EXPECT_EQ(layer->GetHeights()[beside], kTerrainWorldHeightMiss);
	CUtlVector<TerrainRegion_t> regions;
	layer->PerformUpdate(nullptr, nullptr, &regions);
	ASSERT_EQ(regions.Count(), 1); // the first pass traced everything
	ASSERT_FALSE(layer->HasDirtyTiles());

	// Raising the box inside tile 0 re-traces tile 0 only.
	box->SetOrigin(Vector(0, 0, 20));
	RunProceduralPass();
	ASSERT_EQ(layer->GetUpdatedTiles().Count(), 1);
	EXPECT_EQ(layer->GetUpdatedTiles()[0], 0);
	EXPECT_NEAR(layer->GetHeights()[above], 30.0f / 50.0f, 1e-4f);
	layer->PerformUpdate(nullptr, nullptr, &regions);
	ASSERT_EQ(regions.Count(), 1);
	EXPECT_EQ(regions[0].m_vMins, Vector(-256, -128, -50));
	EXPECT_EQ(regions[0].m_vMaxs, Vector(0, 128, 50));

	// Without onlyMeshes nothing changes until a trace is queued again.
	layer->SetOnlyMeshes(false);
	EXPECT_FALSE(layer->HasDirtyTiles());
}

TEST_F(TerrainImageHeightTest, WorldHeightDrawsItsTracedPointsOnTheirHeightsAndNoneForAMiss)
{
	// 64 x 32 units at spacing 16: 4 x 2 samples; half height 50.
	CMapTerrain* terrain = AddTerrain(Vector(64, 32, 100));
	auto* layer = static_cast<CMapTerrainLayerWorldHeight*>(AddNode("height", terrain, "CMapTerrainLayerWorldHeight"));
	CTerrainHeightLooseFloor floor(-25.0f);
	m_pDoc->GetWorld()->AddRaytraceEnvironmentOwner(&floor);
	RunProceduralPass();
	layer->SetDrawPoints(true);
	rendertest::CScopedRenderServices services;
	auto boxesOf = [](const rendertest::CTestDrawing& drawing) {
		return rendertest::BoxesOf(rendertest::LinesOf(rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_LINES)));
	};
	rendertest::CTestDrawing drawing;
	const int transforms = drawing->GetTransformDepth();
	layer->Render(&drawing.Context());
	EXPECT_EQ(drawing->GetTransformDepth(), transforms) << "the terrain's transform is pushed and popped";
	const std::vector<rendertest::DrawnBox_t> points = boxesOf(drawing);
	ASSERT_EQ(points.size(), 8u);
	// Sample 0 (column 0, row 0) lies at (-24, 8), raised onto the floor; each point is a 4-unit white box.
	EXPECT_EQ(points[0].m_vMins, Vector(-26, 6, -27));
	EXPECT_EQ(points[0].m_vMaxs, Vector(-22, 10, -23));
	EXPECT_EQ(points[0].m_nColor, 0xFFFFFFFFu);

	// Without the floor every ray misses: no point is drawn.
	m_pDoc->GetWorld()->RemoveRaytraceEnvironmentOwner(&floor);
	layer->PostUpdate(MAPNODE_NOTIFY_CHANGED);
	RunProceduralPass();
	ASSERT_EQ(layer->GetHeights()[0], kTerrainWorldHeightMiss);
	rendertest::CTestDrawing missed;
	layer->Render(&missed.Context());
	EXPECT_TRUE(boxesOf(missed).empty());
	// Boxes alone draw the tile grid; the points switch adds nothing then.
	layer->SetDrawPoints(false);
	layer->SetDrawBoxes(true);
	rendertest::CTestDrawing boxes;
	layer->Render(&boxes.Context());
	EXPECT_EQ(boxesOf(boxes).size(), 1u);
}

TEST_F(TerrainImageHeightTest, MeshesOnlyPassesOverGeometryOfNoNodeUntilATraceIsQueued)
{
	CMapTerrain* terrain = AddTerrain(Vector(64, 64, 100));
	auto* layer = static_cast<CMapTerrainLayerWorldHeight*>(AddNode("height", terrain, "CMapTerrainLayerWorldHeight"));
	CTerrainHeightLooseFloor floor(-25.0f);
	m_pDoc->GetWorld()->AddRaytraceEnvironmentOwner(&floor);
	RunProceduralPass();
	ASSERT_EQ(layer->GetHeights().Count(), 16);
	EXPECT_NEAR(layer->GetHeights()[0], -0.5f, 1e-4f); // any nearest hit counts
	// Meshes only: the same floor is passed over, but only once a trace is queued again.
	layer->SetOnlyMeshes(true);
	RunProceduralPass();
	EXPECT_NEAR(layer->GetHeights()[0], -0.5f, 1e-4f);
	layer->PostUpdate(MAPNODE_NOTIFY_CHANGED);
	RunProceduralPass();
	EXPECT_EQ(layer->GetHeights()[0], kTerrainWorldHeightMiss);
	m_pDoc->GetWorld()->RemoveRaytraceEnvironmentOwner(&floor);
}
