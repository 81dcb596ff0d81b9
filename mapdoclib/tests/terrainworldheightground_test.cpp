// A ground displaced by a world-height layer in a live document: the traces and the ground's rebuilds settle once the
// heights stop changing, a geometry move still reaches the ground, traced tiles wait for the terrain's update pass,
// and a ground whose layer leaves or returns agrees in its blocks, its hit test and its builder mesh.
#include "mapmeshtestsupport.h"

#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terrainground.h>
#include <mapdoclib/terrain/terrainworldheightlayer.h>
#include <meshutils/mesh.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <toolrenderutils/hittestcontext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
class TerrainHeightGroundTest : public MapMeshDocTest
{
protected:
	void SetUp() override
	{
		MapMeshDocTest::SetUp();
		NewDocument();
	}
	// A terrain of that size at the origin, a meshes-only world-height layer and a ground displaced by it, over a
	// floor whose top is at z = -20 and reaches past the terrain on every side.
	void BuildScene(const Vector& size)
	{
		m_pTerrain = static_cast<CMapTerrain*>(AddNode("terrain", nullptr, "CMapTerrain"));
		m_pTerrain->SetScales(size);
		m_pLayer = static_cast<CMapTerrainLayerWorldHeight*>(AddNode("height", m_pTerrain, "CMapTerrainLayerWorldHeight"));
		m_pLayer->SetOnlyMeshes(true);
		m_pGround = static_cast<CMapTerrainGround*>(AddNode("ground", m_pTerrain, "CMapTerrainGround"));
		m_pGround->m_DisplacementInput.SetSource(m_pLayer, "Out");
		AddBox("floor", Vector(-size.x, -size.y, -60), Vector(size.x, size.y, -20));
	}
	// One frame of the document: a procedural pass, the frame-update nodes (the terrain's update pass among them),
	// and the procedural pass that the terrain's redraw asks for.
	void Frame()
	{
		m_flTime += 0.1f;
		m_pDoc->FrameUpdate(m_flTime, false, false);
	}
	// Nothing left to trace or to update: the layer is neither queued nor waiting for the terrain's pass.
	bool Settled() const
	{
		return !m_pLayer->HasDirtyTiles() && m_pDoc->GetDirtyProceduralCount(0) == 0 && !m_pLayer->NeedsUpdate() &&
			   !m_pGround->NeedsUpdate();
	}
	// Frames until settled, at most limit; limit + 1 when it never settles.
	int FramesToSettle(int limit)
	{
		for (int frame = 1; frame <= limit; ++frame)
		{
			Frame();
			if (Settled())
				return frame;
		}
		return limit + 1;
	}
	// The height at which a ray straight down at (x, y) meets the ground, or NaN without a hit.
	float GroundHitHeight(float x, float y)
	{
		m_pGround->EnsureBoundsUpToDate(0);
		CHitTestContext down(Vector(x, y, 150), Vector(0, 0, -300));
		m_pGround->HitTest(&down);
		if (down.GetHits().Count() != 1)
			return std::nanf("");
		return 150.0f - 300.0f * down.GetHits()[0].m_flDistance;
	}
	// The height of the builder mesh's vertex nearest to (x, y) (terrain-local).
	float BuilderMeshHeight(float x, float y)
	{
		CMesh mesh;
		if (!m_pGround->BuildBuilderMesh(true, &mesh) || mesh.m_nVertexCount == 0)
			return std::nanf("");
		int best = 0;
		float bestDistance = 1e30f;
		for (int k = 0; k < mesh.m_nVertexCount; ++k)
		{
			const float* v = mesh.Vertex(k);
			const float d = (v[0] - x) * (v[0] - x) + (v[1] - y) * (v[1] - y);
			if (d < bestDistance)
			{
				bestDistance = d;
				best = k;
			}
		}
		return mesh.Vertex(best)[2];
	}
	void ClearBlockMeshDirty()
	{
		for (int i = 0; i < m_pGround->GetBlocks().GetBlockCount(); ++i)
			m_pGround->GetBlocks().GetBlock(i).m_bMeshDirty = false;
	}
	std::vector<bool> BlockMeshDirty()
	{
		std::vector<bool> dirty;
		for (int i = 0; i < m_pGround->GetBlocks().GetBlockCount(); ++i)
			dirty.push_back(m_pGround->GetBlocks().GetBlock(i).m_bMeshDirty);
		return dirty;
	}

	rendertest::CScopedRenderServices m_RenderServices{
		rendertest::CScopedRenderServices::Options_t{true, true, true, false}};
	CMapTerrain* m_pTerrain = nullptr;
	CMapTerrainLayerWorldHeight* m_pLayer = nullptr;
	CMapTerrainGround* m_pGround = nullptr;
	float m_flTime = 0.0f;
};
} // namespace

TEST_F(TerrainHeightGroundTest, TracesAndGroundRebuildsSettleAndAGeometryMoveStillReachesTheGround)
{
	// 2048 units a side at spacing 16: 8 x 8 tiles of 256 units; quad size 16: 2 x 2 ground blocks of 1024 units.
	BuildScene(Vector(2048, 2048, 200));
	// A step on the floor inside tile 0 (and ground block 0), clear of the tile's edges.
	CMapMesh* step = AddBox("step", Vector(-1000, -1000, -20), Vector(-800, -800, 10));
	ASSERT_EQ(m_pGround->GetBlocks().GetBlockCount(), 4);

	// The ground records the regions it rebuilt as changed bounds, which the layer watches; once the traced heights
	// come out as they were, nothing is reported and the loop ends.
	const int frames = FramesToSettle(8);
	EXPECT_LE(frames, 4) << "the layer keeps re-tracing and the ground keeps rebuilding";
	EXPECT_FLOAT_EQ(GroundHitHeight(-900, -900), 10.0f);
	EXPECT_FLOAT_EQ(GroundHitHeight(500, 500), -20.0f);
	// Settled, a frame traces nothing.
	Frame();
	EXPECT_TRUE(m_pLayer->GetUpdatedTiles().IsEmpty());
	EXPECT_TRUE(Settled());

	// Raising the step re-traces its tile and rebuilds the ground block below it, only that one.
	ClearBlockMeshDirty();
	step->SetOrigin(Vector(0, 0, 20));
	Frame();
	EXPECT_FLOAT_EQ(GroundHitHeight(-900, -900), 30.0f);
	EXPECT_FLOAT_EQ(BuilderMeshHeight(-900, -900), 30.0f);
	EXPECT_EQ(BlockMeshDirty(), (std::vector<bool>{true, false, false, false}));
	EXPECT_LE(FramesToSettle(8), 4);
}

TEST_F(TerrainHeightGroundTest, TracedTilesWaitForTheTerrainsUpdatePass)
{
	BuildScene(Vector(2048, 2048, 200));
	CMapMesh* first = AddBox("first", Vector(-1000, -1000, -20), Vector(-800, -800, 10));
	CMapMesh* second = AddBox("second", Vector(800, 800, -20), Vector(1000, 1000, 10));
	ASSERT_LE(FramesToSettle(8), 4);

	// A frame's closing procedural pass runs after the terrain's update pass and the next frame opens with another
	// one: two passes in a row, with the terrain's update only after the second. Tiles the first traced must still
	// reach the ground then.
	first->SetOrigin(Vector(0, 0, 20));
	m_pDoc->GetWorld()->EnsureBoundsUpToDate(1);
	CMapDoc::UpdateDirtyProceduralObjects(m_pDoc.get(), false);
	ASSERT_EQ(m_pLayer->GetUpdatedTiles().Count(), 1);
	EXPECT_EQ(m_pLayer->GetUpdatedTiles()[0], 0);
	second->SetOrigin(Vector(0, 0, 20));
	Frame();
	EXPECT_FLOAT_EQ(GroundHitHeight(-900, -900), 30.0f);
	EXPECT_FLOAT_EQ(GroundHitHeight(900, 900), 30.0f);
	EXPECT_LE(FramesToSettle(8), 4);
}

TEST_F(TerrainHeightGroundTest, AGroundWhoseLayerLeavesOrReturnsAgreesInHitTestAndBuilderMesh)
{
	struct Case_t
	{
		const char* m_pWhat;
		std::function<void(CMapDoc*, CMapTerrainLayerWorldHeight*)> m_Leave;
	};
	const Case_t cases[] = {
		{"deleted, kept for undo",
			[](CMapDoc* doc, CMapTerrainLayerWorldHeight* layer) { doc->RemoveObject(layer, MAPDOC_REMOVE_KEEP_ELEMENT); }},
		{"creation undone", [](CMapDoc* doc, CMapTerrainLayerWorldHeight* layer) { doc->OnUndoableRemoved(layer); }},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		NewDocument();
		BuildScene(Vector(512, 512, 200));
		ASSERT_LE(FramesToSettle(8), 4);
		ASSERT_FLOAT_EQ(GroundHitHeight(40, 40), -20.0f);
		ASSERT_FLOAT_EQ(BuilderMeshHeight(40, 40), -20.0f);

		// Without its layer the ground lies flat, in every form.
		c.m_Leave(m_pDoc.get(), m_pLayer);
		ASSERT_EQ(m_pGround->GetDisplacementSource(), nullptr);
		ClearBlockMeshDirty();
		Frame();
		EXPECT_FLOAT_EQ(BuilderMeshHeight(40, 40), 0.0f);
		EXPECT_FLOAT_EQ(GroundHitHeight(40, 40), 0.0f) << "the hit test follows the builder mesh";
		EXPECT_EQ(BlockMeshDirty(), std::vector<bool>{true}) << "the block is drawn anew";

		// Undone, the layer is back and the ground lies on the floor again.
		m_pDoc->OnUndoableRestored(m_pLayer, m_pTerrain);
		ASSERT_NE(m_pGround->GetDisplacementSource(), nullptr);
		EXPECT_LE(FramesToSettle(8), 4);
		EXPECT_FLOAT_EQ(BuilderMeshHeight(40, 40), -20.0f);
		EXPECT_FLOAT_EQ(GroundHitHeight(40, 40), -20.0f);
	}
}
