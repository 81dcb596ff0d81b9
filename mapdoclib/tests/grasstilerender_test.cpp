// Showing grass tiles: the four images a grass scene object receives, the box a stand-alone tile draws, and what
// happens without a world renderer (none is installed by default).
#include "mapdoctestsupport.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/tiles/grasstilemgr.h>
#include <mapdoclib/tiles/grasstilescene.h>
#include <mapdoclib/tiles/mapgrasstile.h>
#include <mathlib/halffloat.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/toolrendercontext.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Installs a recording renderer so that drawing a grass tile leaves its images, bounds and
// transform where a test can read them. The recorder makes one object per create call and keeps a
// raw pointer to the latest; both share the recorder's live counter, which an object raises when
// built and lowers in Release. The fixture swaps the recorder in before each test and puts the
// earlier renderer back afterwards. A test builds a tile with AddTile and draws it with Draw,
// which must come before Boxes or GrassContainers, since those read the drawing it made.
ResourceNameRecord_t s_GrassRenderBladesName{"materials/grass/render_blades.zmat"};
ResourceHandleRecord_t s_GrassRenderBlades{&s_GrassRenderBladesName, {1}};

// Records what the grass tile hands the renderer.
class CGrassRenderRecordingObject : public IGrassSceneObject
{
public:
	explicit CGrassRenderRecordingObject(int* live) : m_pLive(live) { ++*m_pLive; }
	void SetDensityImage(IRenderContext*, const uint32* texels, int count) override
	{
		// Copied, so the test can read the texels after Render has returned, whatever became of
		// the caller's array.
		m_Density.assign(texels, texels + count);
	}
	void SetHeightImage(IRenderContext*, const uint16* texels, int count) override
	{
		m_Height.assign(texels, texels + count);
	}
	void SetSkewImage(IRenderContext*, const uint32* texels, int count) override { m_Skew.assign(texels, texels + count); }
	void SetTintImage(IRenderContext*, const uint32* texels, int count) override { m_Tint.assign(texels, texels + count); }
	void SetBounds(const Vector& mins, const Vector& maxs) override
	{
		m_vMins = mins;
		m_vMaxs = maxs;
	}
	void Release() override
	{
		// The counter is reached through a member, so it has to be lowered before the object
		// deletes itself.
		--*m_pLive;
		delete this;
	}

	// A vector stays empty if its setter is not called; the test with an empty skew array checks
	// for this.
	std::vector<uint32> m_Density, m_Skew, m_Tint;
	std::vector<uint16> m_Height;
	Vector m_vMins{}, m_vMaxs{};
	int* m_pLive;
};

class CGrassRenderRecorder : public IGrassSceneRenderer
{
public:
	IGrassSceneObject* CreateGrassSceneObject(const ResourceHandle_t materials[4], const matrix3x4_t& bottom,
		uint64 /*sceneWorld*/, int /*layer*/, bool /*visible*/) override
	{
		m_pMaterial0 = materials[0];
		m_Bottom = bottom;
		m_pLast = new CGrassRenderRecordingObject(&m_nLive);
		++m_nCreated;
		return m_pLast;
	}
	IRenderContext* CreateUploadContext(const char* name) override
	{
		// With a null context the image setters still run, as they ignore that argument, and the
		// tile is expected to submit nothing.
		m_Name = name;
		return nullptr;
	}
	void SubmitUploadContext(IRenderContext*) override { ++m_nSubmits; }

	// Not cleared by Release: it dangles once the object is let go, so read through it while a
	// drawing or binding still holds the object.
	CGrassRenderRecordingObject* m_pLast = nullptr;
	ResourceHandle_t m_pMaterial0 = nullptr;
	matrix3x4_t m_Bottom{};
	std::string m_Name;
	int m_nCreated = 0;
	int m_nLive = 0;
	int m_nSubmits = 0;
};

class GrassTileRenderTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		// The earlier renderer is kept so that TearDown can put it back before the recorder, a
		// member of the fixture, is destroyed.
		m_pPrevious = SetGrassSceneRenderer(&m_Recorder);
	}
	void TearDown() override
	{
		SetGrassSceneRenderer(m_pPrevious);
		MapDocTest::TearDown();
	}
	// A stand-alone tile at (0, 0, 64) with materials and full arrays; heights of 4 except the listed samples.
	CMapGrassTile* AddTile()
	{
		CMapGrassTile* tile = CreateMapGrassTile(m_pDoc->GetFileId(), "grass", __FILE__, __LINE__);
		EXPECT_NE(tile, nullptr);
		tile->SetOrigin(Vector(0, 0, 64));
		m_pDoc->AddObject(tile, nullptr);
		const ResourceHandle_t materials[4] = {&s_GrassRenderBlades, nullptr, nullptr, nullptr};
		tile->SetMaterials(materials);
		// The values show that fractions are cut, not rounded: 0.5 * 255 = 127.5 gives 0x7F and
		// 0.25 * 255 = 63.75 gives 0x3F.
		std::vector<Vector4D> densities(kGrassTileSampleCount, Vector4D(1.0f, 0.5f, 0.0f, 0.25f));
		tile->SetDensities(densities.data(), kGrassTileSampleCount);
		std::vector<Vector> triples(kGrassTileSampleCount, Vector(0.0f, 0.5f, 1.0f));
		tile->SetSkews(triples.data(), kGrassTileSampleCount);
		tile->SetTints(triples.data(), kGrassTileSampleCount);
		// The heights are written straight into the tile's own array, so no setter of the tile
		// runs for them.
		auto& heights = const_cast<CUtlVector<float>&>(tile->GetHeights());
		heights.SetCount(kGrassTileSampleCount);
		for (float& h : heights)
			h = 4.0f;
		return tile;
	}

	// Draws the tile into a fresh drawing of the main view.
	rendertest::CTestDrawing& Draw(CMapGrassTile* tile)
	{
		// Destroys the drawing before it, so a reference returned by an earlier call is dead after
		// the next one.
		m_pDrawing = std::make_unique<rendertest::CTestDrawing>();
		tile->Render(&m_pDrawing->Context());
		return *m_pDrawing;
	}
	std::vector<rendertest::DrawnBox_t> Boxes()
	{
		return rendertest::BoxesOf(rendertest::LinesOf(rendertest::VertexListsOf(m_pDrawing->List())));
	}
	int GrassContainers()
	{
		int count = 0;
		for (int i = 0; i < m_pDrawing->List().Count(); ++i)
			count += dynamic_cast<CGrassTileSceneObjectContainer*>(m_pDrawing->List().Get(i)) != nullptr;
		return count;
	}

	// Members are destroyed in reverse order: the drawing goes first and releases its objects
	// while the recorder's counter and the render services still exist.
	rendertest::CScopedRenderServices m_Services;
	CGrassRenderRecorder m_Recorder;
	IGrassSceneRenderer* m_pPrevious = nullptr;
	std::unique_ptr<rendertest::CTestDrawing> m_pDrawing;
};
} // namespace

TEST_F(GrassTileRenderTest, TheSceneObjectReceivesTheFourImages)
{
	CMapGrassTile* tile = AddTile();
	auto& heights = const_cast<CUtlVector<float>&>(tile->GetHeights());
	// Above 65504, the largest finite half, so this sample is expected to be held at that value,
	// 0x7BFF, and not become infinity.
	heights[1] = 70000.0f;
	// Row 1, column 1 of the 16 x 16 grid, with eight neighbours, sample 1 among them. Their
	// average uses the height before it is limited: (7 * 4 + 70000) / 8 = 8753.5.
	heights[17] = kGrassTileNoHeight;
	Draw(tile);

	ASSERT_EQ(m_Recorder.m_nCreated, 1);
	EXPECT_EQ(GrassContainers(), 1) << "handed to the drawing";
	CGrassRenderRecordingObject* object = m_Recorder.m_pLast;
	EXPECT_EQ(m_Recorder.m_pMaterial0, &s_GrassRenderBlades);
	EXPECT_EQ(m_Recorder.m_Name, "CMapGrassTile::Render(720): ");
	EXPECT_EQ(m_Recorder.m_nSubmits, 0) << "no device context, nothing to submit";
	// The bottom centre of the box: 64 - 1024.
	EXPECT_NEAR(m_Recorder.m_Bottom[2][3], 64.0f - 1024.0f, 1e-3f);
	EXPECT_EQ(object->m_vMins, Vector(-128, -128, 64 - 1024));
	EXPECT_EQ(object->m_vMaxs, Vector(128, 128, 64 + 1024));

	ASSERT_EQ(object->m_Density.size(), 256u);
	ASSERT_EQ(object->m_Height.size(), 256u);
	ASSERT_EQ(object->m_Skew.size(), 256u);
	ASSERT_EQ(object->m_Tint.size(), 256u);
	// 0xAABBGGRR of (1, 0.5, 0, 0.25); nothing where the sample has no ground.
	EXPECT_EQ(object->m_Density[0], 0x3F007FFFu);
	EXPECT_EQ(object->m_Density[17], 0u);
	EXPECT_EQ(object->m_Height[0], FloatToHalf(4.0f));
	EXPECT_EQ(object->m_Height[1], 0x7BFF);
	EXPECT_EQ(object->m_Height[17], FloatToHalf((7.0f * 4.0f + 70000.0f) / 8.0f));
	// Three components fill red, green and blue with 0, 0x7F and 0xFF; the top byte stays zero.
	EXPECT_EQ(object->m_Skew[3], 0x00FF7F00u);
	EXPECT_EQ(object->m_Tint[3], 0x00FF7F00u);

	// Drawn through the document's world, each update makes a fresh object and the binding lets the last one go;
	// leaving the document releases the last.
	m_pDrawing.reset();
	// The drawing held the object, so from here the local pointer to it is dead.
	EXPECT_EQ(m_Recorder.m_nLive, 0);
	rendertest::CTestToolView view(m_pDoc->GetRenderableWorld());
	tile->MarkRenderDirty(1);
	view.Update();
	EXPECT_EQ(m_Recorder.m_nCreated, 2);
	EXPECT_EQ(m_Recorder.m_nLive, 1);
	tile->MarkRenderDirty(1);
	view.Update();
	EXPECT_EQ(m_Recorder.m_nCreated, 3);
	EXPECT_EQ(m_Recorder.m_nLive, 1);
	tile->UnregisterRenderables(m_pDoc.get());
	EXPECT_EQ(m_Recorder.m_nLive, 0);
}

TEST_F(GrassTileRenderTest, ShortArraysGiveZeroTexelsAndAnEmptyArrayNoImage)
{
	CMapGrassTile* tile = AddTile();
	const Vector4D density(1, 1, 1, 1);
	tile->SetDensities(&density, 1);
	const Vector tint(1, 0, 0);
	tile->SetTints(&tint, 1);
	tile->SetSkews(nullptr, 0);
	auto& heights = const_cast<CUtlVector<float>&>(tile->GetHeights());
	// Shrinking keeps samples 0 and 1 at 4; the other 254 no longer have a height.
	heights.SetCount(2);
	Draw(tile);
	CGrassRenderRecordingObject* object = m_Recorder.m_pLast;
	ASSERT_NE(object, nullptr);
	ASSERT_EQ(object->m_Density.size(), 256u);
	EXPECT_EQ(object->m_Density[0], 0xFFFFFFFFu);
	EXPECT_EQ(object->m_Density[1], 0u);
	EXPECT_EQ(object->m_Tint[0], 0x000000FFu);
	EXPECT_EQ(object->m_Tint[200], 0u);
	EXPECT_TRUE(object->m_Skew.empty());
	// Samples past the heights have no ground: they take the average of their neighbours with ground (sample 2
	// sees 1), else the largest half.
	EXPECT_EQ(object->m_Height[2], FloatToHalf(4.0f));
	// Row 12, column 8: no neighbour has ground either, so there is nothing to average.
	EXPECT_EQ(object->m_Height[200], 0x7BFF);
}

TEST_F(GrassTileRenderTest, AStandAloneTileDrawsItsBoxAndAManagedOneDoesNot)
{
	SetGrassSceneRenderer(nullptr);
	CMapGrassTile* tile = AddTile();
	rendertest::CTestDrawing& drawing = Draw(tile);
	std::vector<rendertest::DrawnBox_t> boxes = Boxes();
	ASSERT_EQ(boxes.size(), 2u);
	EXPECT_EQ(boxes[0].m_nColor, 0xFF00FF00u);
	// Drawn in the tile's space and carried by its matrix (the tile stands at z = 64).
	EXPECT_EQ(boxes[0].m_vMins, Vector(-128, -128, 64 - 1024));
	EXPECT_EQ(boxes[1].m_vMins, boxes[1].m_vMaxs) << "no helper model";
	// A push in Render without its pop would leave these depths higher.
	EXPECT_EQ(drawing->GetTransformDepth(), 1);
	EXPECT_EQ(drawing->GetRenderModeDepth(), 1);
	EXPECT_FALSE(drawing->IsPickingEnabled());
	EXPECT_EQ(GrassContainers(), 0);

	tile->SetSelected(1);
	// Replaces the drawing, so the reference taken above must not be used from here on.
	Draw(tile);
	boxes = Boxes();
	ASSERT_EQ(boxes.size(), 2u);
	EXPECT_EQ(boxes[0].m_nColor, 0xFF0000FFu);

	CGrassTileManager manager;
	manager.Resize(1, 1);
	tile->SetManager(&manager, 0);
	Draw(tile);
	EXPECT_TRUE(Boxes().empty());
	// The manager is a local and the tile belongs to the document, so the tile has to drop its
	// pointer before the manager goes out of scope.
	tile->SetManager(nullptr, -1);
}

TEST_F(GrassTileRenderTest, AnUnchangedTileMakesNoSceneObject)
{
	// Has neither materials nor sample arrays. The recorder is installed, so the lack of a scene
	// object comes from the tile's own state, while its two boxes are still drawn.
	CMapGrassTile* tile = CreateMapGrassTile(m_pDoc->GetFileId(), "plain", __FILE__, __LINE__);
	ASSERT_NE(tile, nullptr);
	m_pDoc->AddObject(tile, nullptr);
	Draw(tile);
	EXPECT_EQ(m_Recorder.m_nCreated, 0);
	EXPECT_EQ(Boxes().size(), 2u);
}
