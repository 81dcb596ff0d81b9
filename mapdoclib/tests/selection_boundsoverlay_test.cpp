// The changed-bounds overlay: what it takes from the document, what it draws, and its life under the console
// variable.
#include "docrenderview.h"
#include "mapdoctestsupport.h"

#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <plinth0/interface.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/selection/boundingboxchangerenderable.h>
#include <mathlib/boundingbox.h>
#include <toolrenderutils/toolrendercontext.h>

namespace
{
// The document keeps changed-bounds records only while someone listens for them.
class CNullBoundsListener final : public IMapBoundsListener
{
public:
	void GetWatchedRegions(CUtlVector<MapBoundsRegion_t>*) override {}
	bool RegionIntersects(const MapBoundsRegion_t&, const BoundingBox_t&) override { return false; }
	void OnRegionChanged(const MapBoundsRegion_t&, const BoundingBox_t&) override {}
};

BoundingBox_t Box(const Vector& mins, const Vector& maxs)
{
	BoundingBox_t box;
	box.Init(mins, maxs);
	return box;
}

bool SameVector(const Vector& a, const Vector& b)
{
	return a.x == b.x && a.y == b.y && a.z == b.z;
}
} // namespace

class SelectionBoundsOverlayTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		m_pDoc->AddBoundsListener(&m_Listener);
	}
	void TearDown() override
	{
		m_pDoc->RemoveBoundsListener(&m_Listener);
		MapDocTest::TearDown();
	}
	// The records of the additions are handed out (and dropped) so the test's own records start fresh.
	void HandOutChangedBounds()
	{
		m_pDoc->RecordChangedBounds(Box({0, 0, 0}, {1, 1, 1}));
		CMapDoc::DispatchChangedBounds(m_pDoc.get());
		CUtlVector<MapBoundsChange_t> left;
		m_pDoc->GetChangedBounds(&left);
		ASSERT_EQ(left.Count(), 0);
	}
	CNullBoundsListener m_Listener;
};

TEST_F(SelectionBoundsOverlayTest, AGrownNodeDrawsBothBoxesAndTheTwoCornerLines)
{
	CMapNode* node = AddNode("grown");
	HandOutChangedBounds();
	// Grows along x only; a second node only gained bounds.
	m_pDoc->RecordNodeBoundsChange(node, Box({0, 0, 0}, {1, 1, 1}), Box({0, 0, 0}, {3, 1, 1}), true);
	m_pDoc->RecordChangedBounds(Box({5, 5, 5}, {6, 6, 6}));

	CDocumentRenderView view(m_pDoc.get());
	CBoundingBoxChangeRenderable overlay(m_pDoc.get(), m_pDoc->GetRenderableWorld());
	EXPECT_TRUE(overlay.GetToolRenderable().IsBound());
	EXPECT_EQ(view.DirtyBits(overlay.GetToolRenderable()), 0u);
	overlay.Update();
	ASSERT_EQ(overlay.GetBoxes().Count(), 2);
	EXPECT_EQ(view.DirtyBits(overlay.GetToolRenderable()), uint32(TOOL_RENDER_DIRTY_REBUILD));

	// What the view's update draws: the old and the new box of the grown node, its two corner lines, the other
	// node's new box, all in one thick list of mode 4.
	view.Update();
	const std::vector<CVertexListSceneObject*> lists = view.Lists(overlay.GetToolRenderable(), RENDER_PRIM_LINES);
	ASSERT_EQ(lists.size(), 1u);
	EXPECT_TRUE(rendertest::IsListOfRenderMode(lists[0], 4, false, true));
	const std::vector<rendertest::DrawnLine_t> lines = rendertest::LinesOf(lists);
	ASSERT_EQ(lines.size(), 38u);
	const std::vector<rendertest::DrawnBox_t> boxes = rendertest::BoxesOf(lines);
	ASSERT_EQ(boxes.size(), 3u);
	EXPECT_TRUE(SameVector(boxes[0].m_vMaxs, Vector(1, 1, 1)));
	EXPECT_TRUE(SameVector(boxes[1].m_vMaxs, Vector(3, 1, 1)));
	EXPECT_TRUE(SameVector(boxes[2].m_vMins, Vector(5, 5, 5)));
	for (const auto& box : boxes)
		EXPECT_EQ(box.m_nColor, 255u | (64u << 8) | (32u << 16) | (225u << 24));
	// Lines only between the grown node's boxes (after its two boxes): mins to mins, maxs to maxs.
	EXPECT_TRUE(SameVector(lines[24].m_vStart, Vector(0, 0, 0)));
	EXPECT_TRUE(SameVector(lines[24].m_vEnd, Vector(0, 0, 0)));
	EXPECT_TRUE(SameVector(lines[25].m_vStart, Vector(1, 1, 1)));
	EXPECT_TRUE(SameVector(lines[25].m_vEnd, Vector(3, 1, 1)));
	EXPECT_EQ(lines[25].m_nColor, boxes[0].m_nColor);
	EXPECT_EQ(view.DirtyBits(overlay.GetToolRenderable()), 0u);

	// The mode and thickness are put back.
	rendertest::CTestDrawing drawing;
	const int modes = drawing->GetRenderModeDepth();
	overlay.Render(&drawing.Context());
	EXPECT_EQ(drawing->GetRenderModeDepth(), modes);
	EXPECT_EQ(drawing->GetLineThickness(), 0.0f);
}

TEST_F(SelectionBoundsOverlayTest, FlatOrEmptyBoxesAreNotDrawnAndNothingChangedDrawsNothing)
{
	rendertest::CScopedRenderServices services;
	CBoundingBoxChangeRenderable overlay(m_pDoc.get(), m_pDoc->GetRenderableWorld());
	overlay.Update();
	rendertest::CTestDrawing empty;
	const int modes = empty->GetRenderModeDepth();
	overlay.Render(&empty.Context());
	EXPECT_EQ(empty.List().Count(), 0);
	EXPECT_EQ(empty->GetRenderModeDepth(), modes);

	// A box flat in z is not valid: only the new box is drawn, and no lines.
	CMapNode* node = AddNode("flat");
	HandOutChangedBounds();
	m_pDoc->RecordNodeBoundsChange(node, Box({0, 0, 0}, {1, 1, 0}), Box({0, 0, 0}, {1, 1, 1}), true);
	overlay.Update();
	rendertest::CTestDrawing drawing;
	overlay.Render(&drawing.Context());
	const std::vector<rendertest::DrawnLine_t> lines =
		rendertest::LinesOf(rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_LINES));
	EXPECT_EQ(lines.size(), 12u);
	EXPECT_EQ(rendertest::BoxesOf(lines).size(), 1u);
}

TEST_F(SelectionBoundsOverlayTest, TheConsoleVariableMakesAndRemovesTheOverlay)
{
	ICvar* store = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
	ASSERT_NE(store, nullptr);
	g_pCVar = store;
	GetConVarRegistrar().Register(0);
	CToolRenderableWorld* world = m_pDoc->GetRenderableWorld();
	CBoundingBoxChangeRenderable* slot = nullptr;

	UpdateBoundingBoxChangeOverlay(m_pDoc.get(), world, slot);
	EXPECT_EQ(slot, nullptr);

	ASSERT_TRUE(store->SetConVarValueFromText(store->FindConVar("dravik_draw_dirty_bounds"), "1"));
	m_pDoc->RecordChangedBounds(Box({0, 0, 0}, {1, 1, 1}));
	UpdateBoundingBoxChangeOverlay(m_pDoc.get(), world, slot);
	ASSERT_NE(slot, nullptr);
	CBoundingBoxChangeRenderable* made = slot;
	EXPECT_EQ(slot->GetBoxes().Count(), 1);
	UpdateBoundingBoxChangeOverlay(m_pDoc.get(), world, slot);
	EXPECT_EQ(slot, made); // made once

	ASSERT_TRUE(store->SetConVarValueFromText(store->FindConVar("dravik_draw_dirty_bounds"), "0"));
	UpdateBoundingBoxChangeOverlay(m_pDoc.get(), world, slot);
	EXPECT_EQ(slot, nullptr);
	g_pCVar = nullptr;
}

TEST_F(SelectionBoundsOverlayTest, TheDocumentFrameUpdateKeepsTheOverlay)
{
	ICvar* store = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
	ASSERT_NE(store, nullptr);
	g_pCVar = store;
	GetConVarRegistrar().Register(0);
	HandOutChangedBounds();

	m_pDoc->FrameUpdate(1.0f, false, false);
	EXPECT_EQ(m_pDoc->GetBoundsChangeOverlay(), nullptr) << "off by default";

	ASSERT_TRUE(store->SetConVarValueFromText(store->FindConVar("dravik_draw_dirty_bounds"), "1"));
	m_pDoc->RecordChangedBounds(Box({0, 0, 0}, {2, 2, 2}));
	m_pDoc->FrameUpdate(2.0f, false, false);
	CBoundingBoxChangeRenderable* overlay = m_pDoc->GetBoundsChangeOverlay();
	ASSERT_NE(overlay, nullptr);
	ASSERT_EQ(overlay->GetBoxes().Count(), 1) << "the records are taken before the frame hands them out";
	EXPECT_TRUE(SameVector(overlay->GetBoxes()[0].m_vNewMaxs, Vector(2, 2, 2)));
	m_pDoc->FrameUpdate(3.0f, false, false);
	EXPECT_EQ(m_pDoc->GetBoundsChangeOverlay(), overlay);
	EXPECT_EQ(overlay->GetBoxes().Count(), 0) << "nothing changed since the last frame";

	ASSERT_TRUE(store->SetConVarValueFromText(store->FindConVar("dravik_draw_dirty_bounds"), "0"));
	m_pDoc->FrameUpdate(4.0f, false, false);
	EXPECT_EQ(m_pDoc->GetBoundsChangeOverlay(), nullptr);

	// A document going away with its overlay frees it.
	ASSERT_TRUE(store->SetConVarValueFromText(store->FindConVar("dravik_draw_dirty_bounds"), "1"));
	m_pDoc->FrameUpdate(5.0f, false, false);
	EXPECT_NE(m_pDoc->GetBoundsChangeOverlay(), nullptr);
	ASSERT_TRUE(store->SetConVarValueFromText(store->FindConVar("dravik_draw_dirty_bounds"), "0"));
	g_pCVar = nullptr;
}
