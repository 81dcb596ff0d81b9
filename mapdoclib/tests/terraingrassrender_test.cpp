// Grass tiles of a terrain: per-tile sampling of grass groups, the tile layout, dirty marking by region, and the
// draw that hands each non-empty group to the world renderer.
#include "mapdoctestsupport.h"

#include <appframework/interfaces.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/startupregistrations.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraindatasource.h>
#include <mapdoclib/terrain/terrainelement.h>
#include <mapdoclib/terrain/terraingrassgroup.h>
#include <mapdoclib/terrain/terraingrassrender.h>
#include <mapdoclib/terrain/terrainpaintablelayer.h>
#include <plinth2/rendersystem.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/renderablebinding.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderableworld.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A layer answering a function of the sample point, one to three floats per sample; it counts its calls.
class CTerrainGrassFakeSource final : public ITerrainDataSource
{
public:
	explicit CTerrainGrassFakeSource(std::function<float(float x, float y, int channel)> value, int channels = 1)
		: m_Value(std::move(value)), m_nChannels(channels)
	{
	}
	// The fake stands for no layer, and of the sampling calls just SampleAtPoints and
	// SampleHeights answer. Code that went through one of the empty overrides would find its
	// output buffer unwritten.
	const CMapTerrainLayer* GetLayer() const override { return nullptr; }
	CMapTerrainLayer* GetLayer() override { return nullptr; }
	void SampleAtPositions(const Vec3D<float>*, int, float*, int) override {}
	void SampleAtPoints(const Vec2D<float>* points, int count, float* out, int outCount) override
	{
		++m_nSampleCalls;
		// Channels are interleaved: with three of them, point 2 fills out[6] to out[8]. The test
		// against outCount keeps a short buffer from being overrun.
		for (int i = 0; i < count; ++i)
			for (int c = 0; c < m_nChannels && i * m_nChannels + c < outCount; ++c)
				out[i * m_nChannels + c] = m_Value(points[i].x, points[i].y, c);
	}
	bool DisplacePositions(Vec3D<float>*, int) override { return false; }
	void GetSurfaceTransforms(const Vec3D<float>*, int, float*) override {}
	void SampleHeights(const Vec2D<float>* points, int count, float* out, int outCount) override
	{
		// The counter is shared with SampleAtPoints, so a count of zero means that neither was
		// used. Heights are one float per point whatever the channel count, taken from channel 0.
		++m_nSampleCalls;
		for (int i = 0; i < count && i < outCount; ++i)
			out[i] = m_Value(points[i].x, points[i].y, 0);
	}

	std::function<float(float, float, int)> m_Value;
	int m_nChannels;
	int m_nSampleCalls = 0;
};

std::vector<Vec2D<float>> TerrainGrassTilePoints(float cx, float cy)
{
	// Sized before the call, because ComputeGrassTileSamplePoints writes nothing unless the count
	// is a tile's 256 points.
	std::vector<Vec2D<float>> points(kTerrainGrassTileSamples);
	ComputeGrassTileSamplePoints(Vec2D<float>(cx, cy), points.data(), kTerrainGrassTileSamples);
	return points;
}
} // namespace

TEST(TerrainGrassSamplingTest, TileCentresAndSamplePoints)
{
	CUtlVector<Vec2D<float>> centres;
	// A width of 300 needs two 256-unit tiles, laid from the edge at -150: the centres are -150 +
	// 128 = -22 and -22 + 256 = 234. The row overhangs the far edge and is not centred on the
	// terrain.
	ComputeGrassTileCenters(Vec2D<float>(300.0f, 256.0f), &centres);
	ASSERT_EQ(centres.Count(), 2);
	EXPECT_EQ(centres[0], Vec2D<float>(-22.0f, 0.0f));
	EXPECT_EQ(centres[1], Vec2D<float>(234.0f, 0.0f));

	// Two columns and three rows start at (-256, -384). Index 3 is 1 * 2 + 1, which gives x = -256
	// + 128 + 256 = 128 and y = -384 + 128 + 256 = 0.
	ComputeGrassTileCenters(Vec2D<float>(512.0f, 768.0f), &centres);
	ASSERT_EQ(centres.Count(), 6);
	EXPECT_EQ(centres[3], Vec2D<float>(128.0f, 0.0f)); // column 1 of row 1: column fastest

	// Sizes that give no tiles, the oversized ones (a side too long, or more than 2^20 tiles in all) with a warning.
	struct GrassTileSizeCase_t
	{
		Vec2D<float> m_vSize;
		bool m_bWarns;
	};
	// A zero, negative or NaN side gives no tiles in silence. 256 * 16384 + 512 makes 16386
	// columns, too many for one side; 2048 * 1024 is 2^21 tiles, over the total although neither
	// side is that long.
	const GrassTileSizeCase_t empty[] = {{{0.0f, 256.0f}, false}, {{256.0f, -1.0f}, false},
		{{std::nanf(""), 256.0f}, false}, {{256.0f * 16384.0f + 512.0f, 256.0f}, true},
		{{256.0f * 2048.0f, 256.0f * 1024.0f}, true}};
	for (const GrassTileSizeCase_t& c : empty)
	{
		testsupport::CLogCapture log;
		// A leftover entry, so the count of 0 shows that the list is emptied even for a refused
		// size.
		centres.AddToTail(Vec2D<float>(1.0f, 1.0f));
		ComputeGrassTileCenters(c.m_vSize, &centres);
		EXPECT_EQ(centres.Count(), 0) << c.m_vSize.x << " x " << c.m_vSize.y;
		EXPECT_EQ(log.Contains("too many grass tiles"), c.m_bWarns) << c.m_vSize.x << " x " << c.m_vSize.y;
	}
	// The largest whole count still gets its tiles.
	ComputeGrassTileCenters(Vec2D<float>(256.0f * 1024.0f, 256.0f * 1024.0f), &centres);
	// This is exactly 2^20 tiles, so the limit on the total is inclusive.
	EXPECT_EQ(centres.Count(), 1024 * 1024);

	// The points form a 16 by 16 grid, 16 units apart with x fastest, reaching 120 to each side of
	// the centre. Here x runs from -22 - 120 = -142 to -22 + 120 = 98, and index 16 starts the
	// second row.
	const std::vector<Vec2D<float>> points = TerrainGrassTilePoints(-22.0f, 0.0f);
	EXPECT_EQ(points[0], Vec2D<float>(-142.0f, -120.0f));
	EXPECT_EQ(points[1], Vec2D<float>(-126.0f, -120.0f));
	EXPECT_EQ(points[16], Vec2D<float>(-142.0f, -104.0f));
	EXPECT_EQ(points[255], Vec2D<float>(98.0f, 120.0f));
	// Any other count writes nothing.
	Vec2D<float> untouched[4] = {{7.0f, 7.0f}};
	ComputeGrassTileSamplePoints(Vec2D<float>(0.0f, 0.0f), untouched, 4);
	EXPECT_EQ(untouched[0], Vec2D<float>(7.0f, 7.0f));
}

TEST(TerrainGrassSamplingTest, DensityBytesPerFeature)
{
	// Feature 0 reads a layer whose value depends on the sample; feature 1 has no layer (full density).
	CTerrainGrassFakeSource layer([](float x, float, int) {
		if (x < -100.0f)
			return 0.5f;
		if (x < 0.0f)
			return 1.5f;
		return x < 50.0f ? -1.0f : std::nanf("");
	});
	TerrainGrassGroup_t group;
	group.m_nCount = 2;
	group.m_pDensitySources[0] = &layer;
	const std::vector<Vec2D<float>> points = TerrainGrassTilePoints(0.0f, 0.0f);
	// Filled with 0xEE so that a byte the sampling leaves out would show up in the checks.
	std::vector<uint8> density(1024, 0xEE);
	ASSERT_TRUE(group.SampleDensity(points.data(), 256, density.data(), 1024));
	struct Case_t
	{
		int m_nSample;
		uint8 m_nExpected;
	};
	// Columns: x = -120 (0.5), -8 (1.5), 8 (-1), 120 (NaN).
	for (const Case_t c : {Case_t{0, 127}, Case_t{7, 255}, Case_t{8, 0}, Case_t{15, 0}})
	{
		EXPECT_EQ(density[4 * c.m_nSample + 0], c.m_nExpected) << "sample " << c.m_nSample;
		EXPECT_EQ(density[4 * c.m_nSample + 1], 255) << "sample " << c.m_nSample;
		EXPECT_EQ(density[4 * c.m_nSample + 2], 0); // no feature there
		EXPECT_EQ(density[4 * c.m_nSample + 3], 0);
	}

	// A group whose only layer is zero everywhere has nothing to draw.
	CTerrainGrassFakeSource zero([](float, float, int) { return 0.0f; });
	TerrainGrassGroup_t bare;
	bare.m_nCount = 1;
	bare.m_pDensitySources[0] = &zero;
	// False tells the caller that no grass grows at any of the points, so it can skip the group.
	// The buffer is written all the same: the bytes of the group before are replaced by zeros.
	EXPECT_FALSE(bare.SampleDensity(points.data(), 256, density.data(), 1024));
	EXPECT_EQ(density, std::vector<uint8>(1024, 0));

	// Wrong sizes write nothing.
	std::vector<uint8> untouched(1024, 0xEE);
	// The call wants 256 points and 4 * 256 = 1024 bytes; being one point or one byte short is
	// enough for a refusal.
	EXPECT_FALSE(group.SampleDensity(points.data(), 255, untouched.data(), 1024));
	EXPECT_FALSE(group.SampleDensity(points.data(), 256, untouched.data(), 1023));
	EXPECT_EQ(untouched, std::vector<uint8>(1024, 0xEE));
}

TEST(TerrainGrassSamplingTest, HeightsAreHalvesRelativeToTheFirstSample)
{
	// The first sample, at x = -120, is 10.0 and becomes the base. The next, at x = -104, is 10 +
	// 16 * 0.125 = 12, so its stored difference is 2.0.
	CTerrainGrassFakeSource height([](float x, float y, int) {
		if (x > 100.0f && y > 100.0f)
			return 100000.0f; // the last sample: far above
		return 10.0f + (x + 120.0f) * 0.125f;
	});
	TerrainGrassGroup_t group;
	group.m_nCount = 1;
	group.m_pHeightSource = &height;
	const std::vector<Vec2D<float>> points = TerrainGrassTilePoints(0.0f, 0.0f);
	std::vector<uint16> halves(256, 0xEEEE);
	// The returned base and the halves belong together: a sample's height is the base plus its
	// half. The base stays a full float, so the 16 bits carry just the differences within the
	// tile.
	EXPECT_EQ(group.SampleHeights(points.data(), 256, halves.data(), 256), 10.0f);
	EXPECT_EQ(halves[0], 0x0000);
	EXPECT_EQ(halves[1], 0x4000); // 2.0
	// 100000 - 10 = 99990 is above 65504, the largest finite half, and an unclamped conversion
	// would give infinity.
	EXPECT_EQ(halves[255], 0x7BFF); // beyond the half range: the largest finite half

	// Without a height source the tile lies at base 0, and the halves left by the group before are
	// overwritten with zeros.
	TerrainGrassGroup_t flat;
	flat.m_nCount = 1;
	EXPECT_EQ(flat.SampleHeights(points.data(), 256, halves.data(), 256), 0.0f);
	EXPECT_EQ(halves, std::vector<uint16>(256, 0));

	std::vector<uint16> untouched(256, 0xEEEE);
	// A refused size returns 0.0, just as a flat tile does, so the return value alone does not
	// tell the two apart.
	EXPECT_EQ(group.SampleHeights(points.data(), 256, untouched.data(), 255), 0.0f);
	EXPECT_EQ(untouched, std::vector<uint16>(256, 0xEEEE));
}

TEST(TerrainGrassSamplingTest, TintBytesWithThreeOrFourChannels)
{
	CTerrainGrassFakeSource tint([](float, float, int channel) { return channel == 0 ? 1.0f : channel == 1 ? 0.5f : -2.0f; },
		3);
	TerrainGrassGroup_t group;
	group.m_nCount = 1;
	group.m_pTintSource = &tint;
	const std::vector<Vec2D<float>> points = TerrainGrassTilePoints(0.0f, 0.0f);
	std::vector<uint8> rgba(1024, 0);
	group.SampleTint(points.data(), 256, 4, rgba.data(), 1024);
	// Sample 200 takes bytes 800 to 803. The source has three channels, so the fourth byte is an
	// alpha of 255 that the sampling adds; 0.5 is cut to 127 and -2 is held at 0.
	EXPECT_EQ(std::vector<uint8>(rgba.begin() + 4 * 200, rgba.begin() + 4 * 201), (std::vector<uint8>{255, 127, 0, 255}));
	std::vector<uint8> rgb(768, 0);
	group.SampleTint(points.data(), 256, 3, rgb.data(), 768);
	EXPECT_EQ(std::vector<uint8>(rgb.begin() + 3 * 17, rgb.begin() + 3 * 18), (std::vector<uint8>{255, 127, 0}));

	// No tint source means white in all channels, alpha included, written over the colours left
	// from the first group.
	TerrainGrassGroup_t white;
	white.m_nCount = 1;
	white.SampleTint(points.data(), 256, 4, rgba.data(), 1024);
	EXPECT_EQ(rgba, std::vector<uint8>(1024, 255));

	std::vector<uint8> untouched(1024, 7);
	group.SampleTint(points.data(), 256, 4, untouched.data(), 768); // byte count of three channels
	// The byte count fits 256 samples of two channels, so it is the channel count itself that is
	// refused.
	group.SampleTint(points.data(), 256, 2, untouched.data(), 512);
	EXPECT_EQ(untouched, std::vector<uint8>(1024, 7));
}

// ---- The tile set over a terrain node ----------------------------------------------------------------------------

namespace
{
// A render device whose contexts count their submits.
class CTerrainGrassRecordingContext final : public IRenderContext
{
public:
	void BeginRendering(const RenderContextSetup_t*) override {}
	void EndRendering() override {}
	void Submit() override { ++m_nSubmits; }
	int m_nSubmits = 0;
};

class CTerrainGrassRecordingDevice final : public IRenderDevice
{
public:
	// One context is handed out for every request and stays the device's own, so its submit count
	// adds up over all the draws of a test and a release has nothing to free.
	IRenderContext* CreateRenderContext(int, uint32, const RenderContextSetup_t*) override
	{
		++m_nContexts;
		return &m_Context;
	}
	void ReleaseRenderContext(IRenderContext*) override { ++m_nReleased; }
	const char* GetShaderModelText() override { return "ps_5_0"; }
	int QueryCapability(uint32) override { return 0; }
	void ReleaseSwapChain(SwapChainHandle_t) override {}

	CTerrainGrassRecordingContext m_Context;
	int m_nContexts = 0;
	int m_nReleased = 0;
};

// What the world renderer was given for one grass tile, in the order it was given.
struct TerrainGrassRecordedTile_t
{
	ResourceHandle_t m_Materials[4] = {};
	matrix3x4_t m_Transform{};
	ISceneWorld* m_pScene = nullptr;
	// The -1 here and in m_nLayer marks a value that was not given, so that passed flags of 0 can
	// be told from none.
	int32 m_nFlags = -1;
	bool m_bDynamic = false;
	std::vector<std::string> m_Calls;
	std::vector<uint8> m_Density;
	std::vector<uint16> m_Heights;
	std::vector<uint32> m_Normals;
	std::vector<uint8> m_Tint;
	IRenderContext* m_pUploadContext = nullptr;
	int32 m_nLayer = -1;
	bool m_bReleased = false;
};

// The object writes into a record that it does not own. The record outlives it, so a test can
// still read the uploads and m_bReleased after the object has deleted itself.
class CTerrainGrassRecordingObject final : public IGrassTileSceneObject
{
public:
	explicit CTerrainGrassRecordingObject(TerrainGrassRecordedTile_t& record) : m_Record(record) {}
	void SetDensity(IRenderContext* context, int count, const uint8* density) override
	{
		m_Record.m_Calls.push_back("density " + std::to_string(count));
		m_Record.m_pUploadContext = context;
		// Four bytes per sample are copied out, because the caller's buffer need not live past the
		// call. The other setters copy for the same reason.
		m_Record.m_Density.assign(density, density + 4 * count);
	}
	void SetHeights(IRenderContext*, int count, const uint16* heights) override
	{
		m_Record.m_Calls.push_back("heights " + std::to_string(count));
		m_Record.m_Heights.assign(heights, heights + count);
	}
	void SetNormals(IRenderContext*, int count, const uint32* normals) override
	{
		m_Record.m_Calls.push_back("normals " + std::to_string(count));
		m_Record.m_Normals.assign(normals, normals + count);
	}
	void SetTint(IRenderContext*, int count, const uint8* tint) override
	{
		m_Record.m_Calls.push_back("tint " + std::to_string(count));
		m_Record.m_Tint.assign(tint, tint + 4 * count);
	}
	void SetRenderLayer(int32 layer) override { m_Record.m_nLayer = layer; }
	void Release() override
	{
		// Set before the delete, since m_Record is a member and must not be used afterwards.
		// Deleting itself also means that the object has to be made with new, as the renderer
		// below does.
		m_Record.m_bReleased = true;
		delete this;
	}

private:
	TerrainGrassRecordedTile_t& m_Record;
};

class CTerrainGrassRecordingRenderer final : public IGrassTileWorldRenderer
{
public:
	IGrassTileSceneObject* CreateGrassTileSceneObject(const ResourceHandle_t* materials, const matrix3x4_t& transform,
		ISceneWorld* scene, int32 flags, bool dynamic) override
	{
		// Counted before the refusal, so m_nAsked includes the call that got no object while
		// m_Tiles holds just those that did.
		++m_nAsked;
		if (m_nAsked == m_nRefuseCall)
			return nullptr;
		TerrainGrassRecordedTile_t& record = m_Tiles.emplace_back();
		// Four handles are read whatever the group's feature count, so the caller has to pass a
		// full array of four.
		std::copy(materials, materials + 4, record.m_Materials);
		record.m_Transform = transform;
		record.m_pScene = scene;
		record.m_nFlags = flags;
		record.m_bDynamic = dynamic;
		// The object now belongs to the caller, who ends it through Release.
		return new CTerrainGrassRecordingObject(record);
	}

	std::deque<TerrainGrassRecordedTile_t> m_Tiles; // stable addresses for the objects' records
	int m_nAsked = 0;
	int m_nRefuseCall = 0; // 1-based call that gets no object; 0 for none
};

// The tests run with three process-wide settings replaced: the show-grass option, the render
// device slot and the world renderer. They outlast a test, so TearDown restores the first two and
// clears the third.
class TerrainGrassTileSetTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		m_bShowGrass = GetEditorOptions().m_bShowGrass;
		GetEditorOptions().m_bShowGrass = true;
		m_ppDeviceSlot = FindInterfaceGlobal(RENDER_DEVICE_INTERFACE_VERSION);
		ASSERT_NE(m_ppDeviceSlot, nullptr);
		// Kept for TearDown. The slot is an untyped pointer, so the device is cast to
		// IRenderDevice before it is stored; whoever reads the slot has nothing but the address to
		// go by.
		m_pSavedDevice = *m_ppDeviceSlot;
		*m_ppDeviceSlot = static_cast<IRenderDevice*>(&m_Device);
		SetGrassTileWorldRenderer(&m_Renderer);
		// The view is built over the document's renderable world, which is why NewDocument has to
		// run first.
		m_pView = std::make_unique<rendertest::CTestToolView>(m_pDoc->GetRenderableWorld());
		// A view that does not pick unless a test says so.
		m_Host.m_bPicking = false;
	}
	void TearDown() override
	{
		m_pView.reset();
		// The drawing's containers own scene objects that write to m_Renderer's records when
		// released. m_Renderer is declared after m_pDrawing and so is destroyed before it; without
		// this reset the releases would reach records that are gone.
		m_pDrawing.reset();
		SetGrassTileWorldRenderer(nullptr);
		*m_ppDeviceSlot = m_pSavedDevice;
		GetEditorOptions().m_bShowGrass = m_bShowGrass;
		MapDocTest::TearDown();
	}

	CMapTerrain* MakeTerrain(float width, float depth)
	{
		// The node is not added to the document, so the terrain has no tile set of its own and a
		// test can build one directly on it.
		auto* terrain = static_cast<CMapTerrain*>(MakeNode("CMapTerrain", "terrain"));
		if (terrain)
			terrain->SetScales(Vector(width, depth, 1024.0f));
		return terrain;
	}
	CToolRenderableWorld* World() const { return m_pDoc->GetRenderableWorld(); }
	// The tiles marked for a rebuild in the test's tool view.
	std::vector<int> DirtyTiles(CTerrainGrassTileSet& set) const
	{
		// A tile that the main view has no binding for is passed over, not reported as dirty.
		std::vector<int> dirty;
		for (int i = 0; i < set.GetTileCount(); ++i)
			if (const CRenderableBinding* binding = set.GetTile(i).GetToolRenderable().GetBinding(m_pView->Main()))
				if (binding->GetDirtyBits() & 1)
					dirty.push_back(i);
		return dirty;
	}
	// The view's update draws every marked tile, which leaves them clean.
	void ClearDirty(CTerrainGrassTileSet& set)
	{
		m_pView->Update();
		EXPECT_TRUE(DirtyTiles(set).empty());
	}
	CToolRenderContext& Context() { return m_pDrawing->Context(); }
	// What the tile drew: its grass containers, in order.
	std::vector<CTerrainGrassTileSceneObjectContainer*> Containers() const
	{
		std::vector<CTerrainGrassTileSceneObjectContainer*> out;
		// Other renderables in the list are passed over, so a test that wants to rule them out
		// compares the list's own count as well.
		for (int i = 0; i < m_pDrawing->List().Count(); ++i)
			if (auto* container = dynamic_cast<CTerrainGrassTileSceneObjectContainer*>(m_pDrawing->List().Get(i)))
				out.push_back(container);
		return out;
	}

	rendertest::CScopedRenderServices m_Services{
		rendertest::CScopedRenderServices::Options_t{true, true, true, false}};
	std::unique_ptr<rendertest::CTestToolView> m_pView;
	rendertest::CTestRenderHost m_Host;
	// The drawing takes the address of m_Host, so the host has to be declared before it.
	std::unique_ptr<rendertest::CTestDrawing> m_pDrawing = std::make_unique<rendertest::CTestDrawing>(&m_Host);
	CTerrainGrassRecordingDevice m_Device;
	CTerrainGrassRecordingRenderer m_Renderer;
	void** m_ppDeviceSlot = nullptr;
	void* m_pSavedDevice = nullptr;
	bool m_bShowGrass = true;
};
} // namespace

TEST_F(TerrainGrassTileSetTest, TilesFollowTheTerrainSizeAndBindToTheContext)
{
	CMapTerrain* terrain = MakeTerrain(512.0f, 512.0f);
	ASSERT_NE(terrain, nullptr);
	CTerrainGrassTileSet set(terrain, World());
	ASSERT_EQ(set.GetTileCount(), 4);
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(set.GetTile(i).GetToolRenderable().GetWorld(), World());
		EXPECT_EQ(set.GetTile(i).GetToolRenderable().GetViewMask(), 0x20u); // left as made
	}
	// Index 1 is column 1 of row 0: x = -256 + 128 + 256 = 128, and y = -256 + 128 = -128.
	EXPECT_EQ(set.GetTile(1).GetCentre(), Vec2D<float>(128.0f, -128.0f));

	terrain->SetScales(Vector(768.0f, 512.0f, 1024.0f));
	set.RebuildTiles();
	ASSERT_EQ(set.GetTileCount(), 6);
	// Three columns by two rows now, so index 5 is column 2 of row 1: x = -384 + 128 + 512 = 256
	// and y = -256 + 128 + 256 = 128.
	EXPECT_EQ(set.GetTile(5).GetCentre(), Vec2D<float>(256.0f, 128.0f));
	EXPECT_TRUE(set.GetTile(5).GetToolRenderable().IsBound());

	// A terrain without extent has no tiles; without a terrain there is nothing either.
	terrain->SetScales(Vector(0.0f, 512.0f, 1024.0f));
	set.RebuildTiles();
	EXPECT_EQ(set.GetTileCount(), 0);
	CTerrainGrassTileSet none(nullptr, World());
	EXPECT_EQ(none.GetTileCount(), 0);
	// This call and the region marking below have no result to check; they have to return without
	// touching the null terrain.
	none.RefreshGroups();
	CUtlVector<TerrainRegion_t> regions;
	regions.AddToTail(TerrainRegion_t{Vector(0, 0, 0), Vector(1, 1, 0)});
	none.MarkTilesInRegionsDirty(&regions);
}

TEST_F(TerrainGrassTileSetTest, RegionsMarkTheTilesTheyTouch)
{
	struct Case_t
	{
		const char* m_pWhat;
		float m_flWidth;
		float m_flDepth;
		Vector m_vMins;
		Vector m_vMaxs;
		std::vector<int> m_Expected;
	};
	const float nan = std::nanf("");
	// The 300 x 300 grid starts at -150, so its first tile runs to 106 on both axes and holds the
	// whole region. On 768 x 512, y = 100 falls in row 1 (0 to 256), whose tiles are 3 to 5, and x
	// = 384 on the far edge is held to the last column.
	const Case_t cases[] = {
		{"around the centre of 512 x 512", 512, 512, {-10, -10, 0}, {10, 10, 0}, {0, 1, 2, 3}},
		{"around the centre of 300 x 300", 300, 300, {-10, -10, 0}, {10, 10, 0}, {0}},
		{"beyond the far corner clamps", 512, 512, {1000, 1000, 0}, {2000, 2000, 0}, {3}},
		{"before the near corner clamps", 512, 512, {-5000, -5000, 0}, {-4000, -4000, 0}, {0}},
		{"one row across", 768, 512, {-384, 100, 0}, {384, 100, 0}, {3, 4, 5}},
		{"z is not used", 768, 512, {-300, -200, -1e9f}, {-300, -200, 1e9f}, {0}},
		{"a NaN lands on the first tile", 512, 512, {nan, nan, 0}, {nan, nan, 0}, {0}},
	};
	for (const Case_t& c : cases)
	{
		CMapTerrain* terrain = MakeTerrain(c.m_flWidth, c.m_flDepth);
		ASSERT_NE(terrain, nullptr);
		CTerrainGrassTileSet set(terrain, World());
		// The marks are cleared before the region is applied, so the list compared below comes
		// from the region alone.
		ClearDirty(set);
		CUtlVector<TerrainRegion_t> regions;
		regions.AddToTail(TerrainRegion_t{c.m_vMins, c.m_vMaxs});
		set.MarkTilesInRegionsDirty(&regions);
		EXPECT_EQ(DirtyTiles(set), c.m_Expected) << c.m_pWhat;
	}
}

TEST_F(TerrainGrassTileSetTest, ADensityLayerOfSeveralValuesPerSampleGivesEachPointItsOwnSamplesFirstValue)
{
	auto* terrain = static_cast<CMapTerrain*>(AddNode("terrain", nullptr, "CMapTerrain"));
	ASSERT_NE(terrain, nullptr);
	terrain->SetScales(Vector(256.0f, 256.0f, 1024.0f));
	auto* colour = static_cast<CMapTerrainLayerPaintable*>(AddNode("colour", terrain, "CMapTerrainLayerPaintable"));
	ASSERT_NE(colour, nullptr);
	colour->SetNumFloatsPerSample(3);
	colour->SetResolution(2, 2);
	// Row 0 is the +y edge: the quadrants (-x, +y), (+x, +y), (-x, -y), (+x, -y) start with 0.2, 0.4, 0.6, 0.8.
	CUtlVector<float> values;
	// Four samples of three floats. The 1.0 and 0.0 after each first value are there to be
	// noticed: a reader that took one float per point from the packed data would turn them into
	// 255 and 0.
	for (float v : {0.2f, 1.0f, 0.0f, 0.4f, 1.0f, 0.0f, 0.6f, 1.0f, 0.0f, 0.8f, 1.0f, 0.0f})
		values.AddToTail(v);
	ASSERT_TRUE(colour->SetAllValues(values, 0));
	TerrainGrassGroup_t group;
	group.m_nCount = 1;
	group.m_pDensitySources[0] = colour;
	std::vector<Vec2D<float>> points(kTerrainGrassTileSamples);
	ComputeGrassTileSamplePoints(Vec2D<float>(0.0f, 0.0f), points.data(), kTerrainGrassTileSamples);
	std::vector<uint8> density(4 * kTerrainGrassTileSamples, 0xEE);
	ASSERT_TRUE(group.SampleDensity(points.data(), kTerrainGrassTileSamples, density.data(), int(density.size())));
	for (int s = 0; s < kTerrainGrassTileSamples; ++s)
	{
		// Coordinates are odd multiples of 8, so no point has x or y equal to 0 and each falls
		// clearly in one quadrant. The expected bytes are 51, 102, 153 and 204.
		const Vec2D<float>& p = points[size_t(s)];
		const float first = p.y > 0 ? (p.x < 0 ? 0.2f : 0.4f) : (p.x < 0 ? 0.6f : 0.8f);
		EXPECT_EQ(density[size_t(4 * s)], uint8(int(first * 255.0f))) << "point " << s << " at (" << p.x << ", " << p.y << ")";
	}
}

TEST_F(TerrainGrassTileSetTest, ATintLayerOfAnotherValueCountGivesEachPointItsOwnSamplesColour)
{
	auto* terrain = static_cast<CMapTerrain*>(AddNode("terrain", nullptr, "CMapTerrain"));
	ASSERT_NE(terrain, nullptr);
	terrain->SetScales(Vector(256.0f, 256.0f, 1024.0f));
	// Each quadrant's sample starts with its own value; the values a tint has no channel for come after.
	const float quadrant[4] = {0.2f, 0.4f, 0.6f, 0.8f}; // (-x, +y), (+x, +y), (-x, -y), (+x, -y)
	struct Case_t
	{
		int m_nFloats;
		std::vector<float> m_Sample; // of quadrant value q: each entry's factor, a negative one meaning q itself
	};
	const Case_t cases[] = {
		{4, {-1.0f, 0.5f, 0.25f, 1.0f}}, // a fourth value is not a colour channel
		{1, {-1.0f}},                    // one value: red, with green and blue at 0
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.m_nFloats) + " values per sample");
		auto* colour = static_cast<CMapTerrainLayerPaintable*>(AddNode("tint", terrain, "CMapTerrainLayerPaintable"));
		ASSERT_NE(colour, nullptr);
		colour->SetNumFloatsPerSample(c.m_nFloats);
		colour->SetResolution(2, 2);
		CUtlVector<float> values;
		// In the four-float case the first quadrant adds 0.2, 0.5, 0.25 and 1.0. The quadrants
		// follow the layer's storage order, the +y row first.
		for (float q : quadrant)
			for (float factor : c.m_Sample)
				values.AddToTail(factor < 0.0f ? q : factor);
		ASSERT_TRUE(colour->SetAllValues(values, 0));
		TerrainGrassGroup_t group;
		group.m_nCount = 1;
		group.m_pTintSource = colour;
		std::vector<Vec2D<float>> points(kTerrainGrassTileSamples);
		ComputeGrassTileSamplePoints(Vec2D<float>(0.0f, 0.0f), points.data(), kTerrainGrassTileSamples);
		std::vector<uint8> rgba(4 * kTerrainGrassTileSamples, 0xEE);
		group.SampleTint(points.data(), kTerrainGrassTileSamples, 4, rgba.data(), int(rgba.size()));
		for (int s = 0; s < kTerrainGrassTileSamples; ++s)
		{
			const Vec2D<float>& p = points[size_t(s)];
			// Rebuilds the storage order from the signs: 2 for the -y row plus 1 for the +x
			// column, so (+x, -y) reads entry 3.
			const float q = quadrant[(p.y > 0 ? 0 : 2) + (p.x < 0 ? 0 : 1)];
			std::vector<uint8> expected;
			for (size_t channel = 0; channel < 3; ++channel)
			{
				// A channel that the sample lacks counts as 0. In the first quadrant this gives
				// 51, 127, 63 for four floats and 51, 0, 0 for one.
				const float v = channel < c.m_Sample.size() ? (c.m_Sample[channel] < 0.0f ? q : c.m_Sample[channel]) : 0.0f;
				expected.push_back(uint8(int(v * 255.0f)));
			}
			// Alpha is 255 in both cases, including the one where the layer has no fourth value to
			// offer.
			expected.push_back(255);
			EXPECT_EQ(std::vector<uint8>(rgba.begin() + 4 * s, rgba.begin() + 4 * s + 4), expected)
				<< "point " << s << " at (" << p.x << ", " << p.y << ")";
		}
	}
}

TEST_F(TerrainGrassTileSetTest, RefreshingGroupsMarksEveryTile)
{
	CMapTerrain* terrain = MakeTerrain(512.0f, 256.0f);
	ASSERT_NE(terrain, nullptr);
	CTerrainGrassTileSet set(terrain, World());
	// A stand-alone group that matches no feature, so the count of 0 below shows that refreshing
	// rebuilds the list and does not add to it.
	set.GetGroups().AddToTail(TerrainGrassGroup_t{});
	ClearDirty(set);
	set.RefreshGroups();
	EXPECT_EQ(DirtyTiles(set), (std::vector<int>{0, 1}));
	EXPECT_EQ(set.GetGroups().Count(), 0); // the terrain has no grass features
}

TEST_F(TerrainGrassTileSetTest, DrawingHandsEachNonEmptyGroupToTheWorldRenderer)
{
	CMapTerrain* terrain = MakeTerrain(512.0f, 256.0f);
	ASSERT_NE(terrain, nullptr);
	terrain->SetOrigin(Vector(100.0f, 200.0f, 300.0f));
	CTerrainGrassTileSet set(terrain, World());
	ASSERT_EQ(set.GetTileCount(), 2);

	// Group 0: a density layer of 0.5 and a feature without one, heights rising along x, no tint layer.
	CTerrainGrassFakeSource half([](float, float, int) { return 0.5f; });
	// At tile 0's first point, x = -248, this is 40 + 8 * 0.0625 = 40.5. Each step of 16 units
	// adds exactly 1.0, which a half stores as 0x3C00.
	CTerrainGrassFakeSource height([](float x, float, int) { return 40.0f + (x + 256.0f) * 0.0625f; });
	TerrainGrassGroup_t grown;
	grown.m_nCount = 2;
	grown.m_pDensitySources[0] = &half;
	grown.m_pHeightSource = &height;
	// Group 1: nothing grows; group 2: drawn too.
	CTerrainGrassFakeSource none([](float, float, int) { return 0.0f; });
	TerrainGrassGroup_t bare;
	bare.m_nCount = 1;
	bare.m_pDensitySources[0] = &none;
	TerrainGrassGroup_t full;
	full.m_nCount = 1;
	// The list takes copies of the groups, but the copies still point at the fake sources above,
	// which have to live until Render is done.
	set.GetGroups().AddToTail(grown);
	set.GetGroups().AddToTail(bare);
	set.GetGroups().AddToTail(full);

	matrix3x4_t view;
	SetIdentityMatrix3x4(view);
	// An outer lift of 1000, so the z checked below shows whether the tile is placed within the
	// context's transform or replaces it.
	view.SetColumn(3, Vector(0.0f, 0.0f, 1000.0f));
	Context().PushTransformConcat(view);
	set.GetTile(0).Render(&Context());

	// Three groups went in and two came out: the bare one is dropped when its density sampling
	// finds nothing, before the renderer is asked.
	ASSERT_EQ(m_Renderer.m_Tiles.size(), 2u);
	const TerrainGrassRecordedTile_t& first = m_Renderer.m_Tiles[0];
	EXPECT_EQ(first.m_Calls, (std::vector<std::string>{"density 256", "heights 256", "normals 256", "tint 256"}));
	EXPECT_EQ(first.m_pScene, m_pDrawing->SceneWorld());
	EXPECT_EQ(first.m_nFlags, 0);
	EXPECT_TRUE(first.m_bDynamic);
	EXPECT_EQ(first.m_pUploadContext, &m_Device.m_Context);
	EXPECT_EQ(first.m_Density[0], 127);
	EXPECT_EQ(first.m_Density[1], 255);
	EXPECT_EQ(first.m_Density[2], 0);
	EXPECT_EQ(first.m_Heights[0], 0x0000);
	EXPECT_EQ(first.m_Heights[1], 0x3C00); // one unit above the first sample
	// The normals are a fixed table and are not derived from the heights, which slope along x
	// here.
	EXPECT_EQ(first.m_Normals, std::vector<uint32>(GetGrassInstanceStreamTable(), GetGrassInstanceStreamTable() + 256));
	uint8 normalBytes[4];
	// The table holds 32-bit words, so the first one is copied out to check its bytes in the order
	// they have in memory.
	std::memcpy(normalBytes, &first.m_Normals[0], 4);
	EXPECT_EQ(std::vector<uint8>(normalBytes, normalBytes + 4), (std::vector<uint8>{127, 127, 255, 0}));
	EXPECT_EQ(first.m_Tint, std::vector<uint8>(1024, 255));
	EXPECT_EQ(first.m_nLayer, -1); // not picking
	for (ResourceHandle_t material : first.m_Materials)
		EXPECT_EQ(material, nullptr);

	// The tile sits on the first sample's height under the terrain's matrix, inside the context's transform.
	// Tile 0's centre is (-128, 0); its first sample at x = -248 has height 40.5.
	const Vector origin = first.m_Transform.GetOrigin();
	EXPECT_FLOAT_EQ(origin.x, 100.0f - 128.0f);
	EXPECT_FLOAT_EQ(origin.y, 200.0f);
	// The three parts add up to 1340.5: the terrain's origin, the tile's base height and the
	// context's lift.
	EXPECT_FLOAT_EQ(origin.z, 300.0f + 40.5f + 1000.0f);
	// Index 1 here is group 2, as the skipped group left no record.
	EXPECT_EQ(m_Renderer.m_Tiles[1].m_Density[0], 255); // the group without a density layer

	// Each scene object went to the context in a container that owns it; the device context was submitted once.
	const std::vector<CTerrainGrassTileSceneObjectContainer*> containers = Containers();
	ASSERT_EQ(containers.size(), 2u);
	EXPECT_EQ(containers[0]->GetValue(), 1);
	EXPECT_EQ(m_pDrawing->List().Count(), 2);
	// One device context serves the whole tile; it is submitted and released once, not once per
	// group.
	EXPECT_EQ(m_Device.m_nContexts, 1);
	EXPECT_EQ(m_Device.m_Context.m_nSubmits, 1);
	EXPECT_EQ(m_Device.m_nReleased, 1);
	EXPECT_FALSE(m_Renderer.m_Tiles[0].m_bReleased);
	// Clearing the drawing destroys its containers, and each then releases its scene object. Until
	// that point the objects have to stay alive for the scene.
	m_pDrawing->Reset();
	EXPECT_TRUE(m_Renderer.m_Tiles[0].m_bReleased);
	EXPECT_TRUE(m_Renderer.m_Tiles[1].m_bReleased);
	EXPECT_EQ(m_pDrawing->List().Count(), 0);
}

TEST_F(TerrainGrassTileSetTest, GroupsWithoutASceneObjectAreSkippedAndPickingUsesTheGrassLayer)
{
	CMapTerrain* terrain = MakeTerrain(256.0f, 256.0f);
	ASSERT_NE(terrain, nullptr);
	CTerrainGrassTileSet set(terrain, World());
	TerrainGrassGroup_t full;
	full.m_nCount = 1;
	set.GetGroups().AddToTail(full);
	set.GetGroups().AddToTail(full);
	// The first of the two equal groups gets no object. The second is still asked for and drawn,
	// so a refusal ends neither the loop nor the tile.
	m_Renderer.m_nRefuseCall = 1;
	// A view that picks.
	m_Host.m_bPicking = true;
	set.GetTile(0).Render(&Context());
	ASSERT_EQ(m_Renderer.m_nAsked, 2);
	ASSERT_EQ(m_Renderer.m_Tiles.size(), 1u);
	EXPECT_EQ(m_Renderer.m_Tiles[0].m_nLayer, kGrassPickingRenderLayer);
	EXPECT_EQ(Containers().size(), 1u);
}

TEST_F(TerrainGrassTileSetTest, NothingIsSampledOrDrawnWhenGrassIsHidden)
{
	CMapTerrain* terrain = MakeTerrain(256.0f, 256.0f);
	ASSERT_NE(terrain, nullptr);
	CTerrainGrassTileSet set(terrain, World());
	CTerrainGrassFakeSource density([](float, float, int) { return 1.0f; });
	TerrainGrassGroup_t group;
	group.m_nCount = 1;
	group.m_pDensitySources[0] = &density;
	set.GetGroups().AddToTail(group);

	GetEditorOptions().m_bShowGrass = false;
	set.GetTile(0).Render(&Context());
	// Turned on again so that the orthographic case is tested by itself; with grass still hidden,
	// the option would explain the result.
	GetEditorOptions().m_bShowGrass = true;
	{
		// Nor in an orthographic view.
		rendertest::CTestRenderHost ortho;
		ortho.SetOrthographic(Vector(0, 0, 0), 1.0f, 640, 480);
		rendertest::CTestDrawing orthographic(&ortho);
		set.GetTile(0).Render(&orthographic.Context());
	}
	// Zero after both draws: the option and the view are checked before a density is sampled or a
	// device context is made, so a tile that is not shown costs neither.
	EXPECT_EQ(density.m_nSampleCalls, 0);
	EXPECT_EQ(m_Renderer.m_nAsked, 0);
	EXPECT_EQ(m_Device.m_nContexts, 0);

	// Without a world renderer the tile is sampled but nothing is made.
	SetGrassTileWorldRenderer(nullptr);
	set.GetTile(0).Render(&Context());
	EXPECT_EQ(density.m_nSampleCalls, 1);
	EXPECT_EQ(m_pDrawing->List().Count(), 0);
	// The device context is made and submitted even though no object came of it, so the submit
	// does not depend on there being a world renderer.
	EXPECT_EQ(m_Device.m_Context.m_nSubmits, 1);
}

TEST_F(TerrainGrassTileSetTest, TheTerrainKeepsOneTileSetThroughItsLifecycleCalls)
{
	CMapTerrain* terrain = MakeTerrain(512.0f, 512.0f);
	ASSERT_NE(terrain, nullptr);
	EXPECT_EQ(terrain->GetGrassTileSet(), nullptr);
	terrain->RebuildGrassTiles(); // nothing to rebuild yet
	terrain->RefreshGrassGroups();
	EXPECT_EQ(terrain->GetGrassTileSet(), nullptr);
	// Joining the document makes the set; its tiles bind to the document's world.
	m_pDoc->AddObject(terrain, nullptr);
	CTerrainGrassTileSet* set = terrain->GetGrassTileSet();
	ASSERT_NE(set, nullptr);
	EXPECT_EQ(set->GetTerrain(), terrain);
	EXPECT_EQ(set->GetTile(0).GetToolRenderable().GetWorld(), World());
	EXPECT_EQ(set->GetTileCount(), 4);
	terrain->CreateGrassTileSet(); // one set only
	EXPECT_EQ(terrain->GetGrassTileSet(), set);

	// This is four columns by one row, again four tiles, so the count alone would not show a
	// rebuild. Tile 3 does: it moves from (128, 128) to x = -512 + 128 + 768 = 384, y = 0.
	terrain->SetScales(Vector(1024.0f, 256.0f, 1024.0f));
	terrain->RebuildGrassTiles();
	// The pointer taken earlier is still used here, since the terrain rebuilds the tiles inside
	// the same set and does not replace it.
	EXPECT_EQ(set->GetTileCount(), 4);
	EXPECT_EQ(set->GetTile(3).GetCentre(), Vec2D<float>(384.0f, 0.0f));
	ClearDirty(*set);
	terrain->RefreshGrassGroups();
	EXPECT_EQ(DirtyTiles(*set), (std::vector<int>{0, 1, 2, 3}));
	// The local pointer must not be used after this; the terrain is back to having no set, as
	// before it joined the document.
	terrain->DestroyGrassTileSet();
	EXPECT_EQ(terrain->GetGrassTileSet(), nullptr);
}
