// The document's renderable world: made with the document under its render name and the parallel switch, the screen
// overlay bound to it, time updates in the frames that tick, nothing drawn where no scene system is installed (the
// importer's case), and the overlay's drawing.
#include "docrenderview.h"
#include "mapdoctestsupport.h"

#include <mapdoclib/render/overlayrenderable.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terrainground.h>
#include <plinth0/commandline.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/renderablebinding.h>
#include <toolrenderutils/toolrendercallbacks.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrenderableworld.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
void SetCommandLine(const std::vector<std::string>& arguments)
{
	std::vector<const char*> argv = {"mapdoclib_tests"};
	for (const std::string& argument : arguments)
		argv.push_back(argument.c_str());
	CommandLine()->CreateCmdLine(int(argv.size()), argv.data());
}

// A renderable on the time-update list that records the times it is given.
class CTimedRenderable final : public IToolRenderCallbacks
{
public:
	void Render(CToolRenderContext*) override {}
	void OnTimeUpdate(double time) override { m_Times.push_back(time); }

	CToolRenderable m_Renderable;
	std::vector<double> m_Times;
};

class MapDocRenderableWorldTest : public MapDocTest
{
protected:
	void TearDown() override
	{
		SetCommandLine({});
		MapDocTest::TearDown();
	}
};
} // namespace

TEST_F(MapDocRenderableWorldTest, TheDocumentsWorldIsNamedForTheRendererAndParallelUnlessTheSwitchSaysZero)
{
	SetCommandLine({});
	NewDocument();
	CToolRenderableWorld* world = m_pDoc->GetRenderableWorld();
	ASSERT_NE(world, nullptr);
	EXPECT_STREQ(world->GetName(), "Dravik");
	EXPECT_TRUE(world->UpdatesInParallel());

	SetCommandLine({"-parallel_renderable_updates", "0"});
	CMapDoc serial(nullptr, 3, 0);
	EXPECT_FALSE(serial.GetRenderableWorld()->UpdatesInParallel());
	SetCommandLine({"-parallel_renderable_updates", "2"});
	CMapDoc parallel(nullptr, 3, 0);
	EXPECT_TRUE(parallel.GetRenderableWorld()->UpdatesInParallel()) << "any value but 0 is parallel";
}

TEST_F(MapDocRenderableWorldTest, TheScreenOverlayIsBoundForTheScreenSpaceViewOnTheFlagEightList)
{
	NewDocument();
	COverlayRenderable* overlay = m_pDoc->GetOverlayRenderable();
	ASSERT_NE(overlay, nullptr);
	CToolRenderable& renderable = overlay->GetToolRenderable();
	EXPECT_EQ(renderable.GetWorld(), m_pDoc->GetRenderableWorld());
	EXPECT_EQ(renderable.GetViewMask(), 16u);
	EXPECT_NE(renderable.GetFlags() & CToolRenderable::FLAG_LISTED_8, 0u);
	const CToolRenderableWorld::RenderableList_t& listed =
		m_pDoc->GetRenderableWorld()->GetFlagList(CToolRenderableWorld::FLAG_LIST_8);
	int found = 0;
	for (int i = listed.Head(); i != listed.InvalidIndex(); i = listed.Next(i))
		found += listed[i] == &renderable ? 1 : 0;
	EXPECT_EQ(found, 1);

	// A tool view draws it in its screen-space view only.
	CDocumentRenderView view(m_pDoc.get());
	overlay->SetShown(true);
	EXPECT_EQ(renderable.GetBinding(view.Main()), nullptr);
	const CRenderableBinding* screen = renderable.GetBinding(view.View().SceneView(TOOL_SCENE_VIEW_SCREEN_SPACE));
	ASSERT_NE(screen, nullptr);
	EXPECT_NE(screen->GetDirtyBits() & TOOL_RENDER_DIRTY_REBUILD, 0u);
	view.Update();
	EXPECT_EQ(rendertest::VertexListsOf(renderable, view.View().SceneView(TOOL_SCENE_VIEW_SCREEN_SPACE),
				  RENDER_PRIM_TRIANGLES)
				  .size(),
		1u);
}

TEST_F(MapDocRenderableWorldTest, WhileShownTheOverlayFillsTheViewportInItsColour)
{
	NewDocument();
	COverlayRenderable* overlay = m_pDoc->GetOverlayRenderable();
	EXPECT_FALSE(overlay->IsShown());
	EXPECT_EQ(overlay->GetColor(), Color(255, 64, 45, 255));
	overlay->SetOverlayAlpha(0.5f);
	EXPECT_EQ(overlay->GetColor(), Color(255, 64, 45, 128)) << "0.5 x 255 rounded";

	rendertest::CScopedRenderServices services;
	rendertest::CTestRenderHost host; // 640 x 480
	rendertest::CTestDrawing hidden(&host, TOOL_SCENE_VIEW_SCREEN_SPACE);
	overlay->Render(&hidden.Context());
	EXPECT_EQ(hidden.List().Count(), 0);

	overlay->SetShown(true);
	rendertest::CTestDrawing drawing(&host, TOOL_SCENE_VIEW_SCREEN_SPACE);
	const int modes = drawing->GetRenderModeDepth();
	overlay->Render(&drawing.Context());
	EXPECT_EQ(drawing->GetRenderModeDepth(), modes);
	const std::vector<CVertexListSceneObject*> lists = rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES);
	ASSERT_EQ(lists.size(), 1u);
	EXPECT_TRUE(rendertest::IsListOfRenderMode(lists[0], TOOL_RENDER_MODE_SELECTION_OVERLAY));
	// Two triangles from (0, 0) to (640, 480) on the screen.
	const std::vector<ColoredVertex_t> corners = rendertest::VerticesOf(lists[0]);
	ASSERT_EQ(corners.size(), 6u);
	const Vector expected[6] = {{0, 0, 0}, {640, 0, 0}, {640, 480, 0}, {0, 0, 0}, {640, 480, 0}, {0, 480, 0}};
	for (int i = 0; i < 6; ++i)
	{
		EXPECT_EQ(corners[i].m_vPosition, expected[i]) << i;
		EXPECT_EQ(rendertest::ColorOf(corners[i]), Color(255, 64, 45, 128).GetRawColor()) << i;
	}

	// Without a camera there is no viewport to fill.
	host.RemoveCamera();
	rendertest::CTestDrawing blind(&host, TOOL_SCENE_VIEW_SCREEN_SPACE);
	overlay->Render(&blind.Context());
	EXPECT_EQ(blind.List().Count(), 0);
}

TEST_F(MapDocRenderableWorldTest, TimeUpdatesRunOnceInFramesThatTickAndTakeTheFramesDelta)
{
	NewDocument();
	CTimedRenderable timed;
	timed.m_Renderable.Bind(&timed, m_pDoc->GetRenderableWorld());
	timed.m_Renderable.SetTimeUpdates(true);
	// The notify pass alone leaves the timed drawing to the frame.
	m_pDoc->ProcessNotifyList();
	EXPECT_TRUE(timed.m_Times.empty());

	struct Frame_t
	{
		float m_flTime;
		bool m_bTick;
		std::vector<double> m_Expected; // all the times given so far
	};
	const Frame_t frames[] = {
		{1.0f, false, {}},		   // an embedded document's frame, or one that ticks nothing
		{2.5f, true, {1.5}},	   // the delta since the last frame, ticked or not
		{3.0f, true, {1.5, 0.5}},  // once per frame
		{4.0f, false, {1.5, 0.5}},
		{4.25f, true, {1.5, 0.5, 0.25}},
	};
	for (const Frame_t& frame : frames)
	{
		SCOPED_TRACE(frame.m_flTime);
		m_pDoc->FrameUpdate(frame.m_flTime, false, frame.m_bTick);
		EXPECT_EQ(timed.m_Times, frame.m_Expected);
	}
	timed.m_Renderable.SetTimeUpdates(false);
	m_pDoc->FrameUpdate(5.0f, false, true);
	EXPECT_EQ(timed.m_Times.size(), 3u) << "off the time-update list";
	timed.m_Renderable.Unbind();
}

TEST_F(MapDocRenderableWorldTest, WithoutASceneSystemTheWorldMakesNoSceneViewsAndMarksMakeNoBindings)
{
	// As in the importer: no render service is installed.
	NewDocument();
	CToolRenderableWorld* world = m_pDoc->GetRenderableWorld();
	for (int kind = 0; kind < 4; ++kind)
		EXPECT_EQ(world->GetSharedSceneView(kind), nullptr) << kind;
	EXPECT_EQ(world->GetToolViewSlotCount(), 0);
	CMapNode* node = AddNode("node");
	ASSERT_NE(node, nullptr);
	ASSERT_EQ(node->GetToolRenderable().GetWorld(), world);
	node->MarkRenderDirty(1);
	EXPECT_EQ(node->GetToolRenderable().GetBindingSlotCount(), 0);
	EXPECT_EQ(m_pDoc->GetOverlayRenderable()->GetToolRenderable().GetBindingSlotCount(), 0);
	// Even a registered tool view makes no scene view of its own there.
	rendertest::CTestToolView view(world);
	EXPECT_EQ(view.Main(), nullptr);
	node->MarkRenderDirty(1);
	EXPECT_EQ(node->GetToolRenderable().GetBindingSlotCount(), 0);
	view.Update();
	EXPECT_EQ(world->GetDeferredReleaseCount(), 0);
}

TEST_F(MapDocRenderableWorldTest, WithoutASceneSystemATerrainLaysOutNoGridAndNoGroundBlocks)
{
	struct Case_t
	{
		bool m_bSceneSystem;
		int m_nGridBlocks;
		int m_nGroundBlocks;
	};
	// A 2048 x 1024 terrain: 2 x 1 grid blocks of 1024, ground blocks of 64 quads of 16 units (2 x 1).
	for (const Case_t& c : {Case_t{false, 0, 0}, Case_t{true, 2, 2}})
	{
		SCOPED_TRACE(c.m_bSceneSystem);
		std::unique_ptr<rendertest::CScopedRenderServices> services;
		if (c.m_bSceneSystem)
			services = std::make_unique<rendertest::CScopedRenderServices>();
		NewDocument();
		EXPECT_EQ(m_pDoc->GetRenderableWorld()->HasSharedSceneViews(), c.m_bSceneSystem);
		auto* terrain = static_cast<CMapTerrain*>(MakeNode("CMapTerrain", "terrain"));
		ASSERT_NE(terrain, nullptr);
		terrain->SetScales(Vector(2048, 1024, 64));
		m_pDoc->AddObject(terrain, nullptr);
		auto* ground = static_cast<CMapTerrainGround*>(MakeNode("CMapTerrainGround", "ground"));
		ASSERT_NE(ground, nullptr);
		m_pDoc->AddObject(ground, terrain);
		ground->SetTerrainTransform(TerrainTransform{Vector(0, 0, 0), QAngle(0, 0, 0), Vector(2048, 1024, 64)});
		ground->RebuildBlocks();
		EXPECT_EQ(terrain->GetGrid().GetBlockCount(), c.m_nGridBlocks);
		EXPECT_EQ(ground->GetBlocks().GetBlockCount(), c.m_nGroundBlocks);
		m_pDoc.reset();
	}
}
