// The changed-bounds overlay: what it takes from the document, what it draws, and its life under the console
// variable.
#include "mapdoctestsupport.h"

#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <plinth0/interface.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/selection/boundingboxchangerenderable.h>
#include <mathlib/boundingbox.h>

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

	CToolRenderContext context;
	CBoundingBoxChangeRenderable overlay(m_pDoc.get(), &context);
	EXPECT_TRUE(overlay.GetBinding().IsBound());
	EXPECT_EQ(overlay.GetBinding().GetDirtyFlags(), 0u);
	overlay.Update();
	ASSERT_EQ(overlay.GetBoxes().Count(), 2);
	EXPECT_EQ(overlay.GetBinding().GetDirtyFlags() & 0xFF, 0xFFu);

	overlay.Render(nullptr, &context);
	const auto& boxes = context.GetDrawnBoxes();
	ASSERT_EQ(boxes.Count(), 3);
	EXPECT_TRUE(SameVector(boxes[0].m_vMaxs, Vector(1, 1, 1)));
	EXPECT_TRUE(SameVector(boxes[1].m_vMaxs, Vector(3, 1, 1)));
	EXPECT_TRUE(SameVector(boxes[2].m_vMins, Vector(5, 5, 5)));
	for (const auto& box : boxes)
		EXPECT_EQ(box.m_nColor, 255u | (64u << 8) | (32u << 16) | (225u << 24));
	// Lines only between the grown node's boxes: mins to mins, maxs to maxs.
	const auto& lines = context.GetDrawnLines();
	ASSERT_EQ(lines.Count(), 2);
	EXPECT_TRUE(SameVector(lines[0].m_vStart, Vector(0, 0, 0)));
	EXPECT_TRUE(SameVector(lines[0].m_vEnd, Vector(0, 0, 0)));
	EXPECT_TRUE(SameVector(lines[1].m_vStart, Vector(1, 1, 1)));
	EXPECT_TRUE(SameVector(lines[1].m_vEnd, Vector(3, 1, 1)));
	// The mode and thickness are put back.
	EXPECT_EQ(context.GetRenderModeDepth(), 0);
	EXPECT_EQ(context.GetLineThickness(), 0.0f);
}

TEST_F(SelectionBoundsOverlayTest, FlatOrEmptyBoxesAreNotDrawnAndNothingChangedDrawsNothing)
{
	CToolRenderContext context;
	CBoundingBoxChangeRenderable overlay(m_pDoc.get(), &context);
	overlay.Update();
	overlay.Render(nullptr, &context);
	EXPECT_EQ(context.GetDrawnBoxes().Count(), 0);
	EXPECT_EQ(context.GetRenderModeDepth(), 0);

	// A box flat in z is not valid: only the new box is drawn, and no lines.
	CMapNode* node = AddNode("flat");
	HandOutChangedBounds();
	m_pDoc->RecordNodeBoundsChange(node, Box({0, 0, 0}, {1, 1, 0}), Box({0, 0, 0}, {1, 1, 1}), true);
	overlay.Update();
	overlay.Render(nullptr, &context);
	EXPECT_EQ(context.GetDrawnBoxes().Count(), 1);
	EXPECT_EQ(context.GetDrawnLines().Count(), 0);
}

TEST_F(SelectionBoundsOverlayTest, TheConsoleVariableMakesAndRemovesTheOverlay)
{
	ICvar* store = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
	ASSERT_NE(store, nullptr);
	g_pCVar = store;
	GetConVarRegistrar().Register(0);
	CToolRenderContext context;
	CBoundingBoxChangeRenderable* slot = nullptr;

	UpdateBoundingBoxChangeOverlay(m_pDoc.get(), &context, slot);
	EXPECT_EQ(slot, nullptr);

	ASSERT_TRUE(store->SetConVarValueFromText(store->FindConVar("dravik_draw_dirty_bounds"), "1"));
	m_pDoc->RecordChangedBounds(Box({0, 0, 0}, {1, 1, 1}));
	UpdateBoundingBoxChangeOverlay(m_pDoc.get(), &context, slot);
	ASSERT_NE(slot, nullptr);
	CBoundingBoxChangeRenderable* made = slot;
	EXPECT_EQ(slot->GetBoxes().Count(), 1);
	UpdateBoundingBoxChangeOverlay(m_pDoc.get(), &context, slot);
	EXPECT_EQ(slot, made); // made once

	ASSERT_TRUE(store->SetConVarValueFromText(store->FindConVar("dravik_draw_dirty_bounds"), "0"));
	UpdateBoundingBoxChangeOverlay(m_pDoc.get(), &context, slot);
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
