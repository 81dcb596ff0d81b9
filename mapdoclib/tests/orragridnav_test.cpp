// Grid-nav blocks: sizing, copies, the undo restore and its changed rectangle, and the markup node that carries one.
#include "mapdoctestsupport.h"

#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/tiles/orragridnavmarkup.h>

#include <climits>
#include <memory>
#include <vector>

namespace
{
// The grid-nav events one document posted.
struct OrraGridNavEvents_t
{
	// One entry for each event, holding the node it names, so the size is the number of posts and
	// the entry shows whose block changed.
	std::vector<CMapNode*> m_Dimensions;
	// Each entry is {min x, min y, max x, max y} with both ends inside: changes at (3, 1) and (5,
	// 2) are expected as {3, 1, 5, 2}.
	std::vector<std::vector<int>> m_Rects;
	// Static because a listener is a plain function with a context pointer; the context is the
	// fixture's m_Events.
	static void OnDimensions(void* context, const EventGridNavMarkupDimensionsChanged_t* event)
	{
		static_cast<OrraGridNavEvents_t*>(context)->m_Dimensions.push_back(event->m_pNode);
	}
	static void OnData(void* context, const EventGridNavMarkupDataChanged_t* event)
	{
		static_cast<OrraGridNavEvents_t*>(context)->m_Rects.push_back(
			{event->m_nMinX, event->m_nMinY, event->m_nMaxX, event->m_nMaxY});
	}
};

// Goes through SetFlag, which must post no data event: the restore test fills a block after
// clearing m_Rects and still expects a single rectangle.
void OrraGridNavFill(COrraGridNavData& block, uint8 value)
{
	for (int y = 0; y < block.GetHeight(); ++y)
	{
		for (int x = 0; x < block.GetWidth(); ++x)
			block.SetFlag(x, y, value);
	}
}
} // namespace

class OrraGridNavTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		// The dispatcher belongs to the document, so NewDocument has to run first, and a test that
		// made another document would no longer be listening to the current one.
		m_pDoc->GetToolEventDispatcher()->AddListener<EventGridNavMarkupDimensionsChanged_t>(
			&OrraGridNavEvents_t::OnDimensions, &m_Events);
		m_pDoc->GetToolEventDispatcher()->AddListener<EventGridNavMarkupDataChanged_t>(
			&OrraGridNavEvents_t::OnData, &m_Events);
		m_pOwner = AddNode("owner");
	}
	void TearDown() override
	{
		// Needs m_pDoc, so it runs before the base teardown. The same function and context pair as
		// in SetUp names the listener to remove.
		m_pDoc->GetToolEventDispatcher()->RemoveListener<EventGridNavMarkupDimensionsChanged_t>(
			&OrraGridNavEvents_t::OnDimensions, &m_Events);
		m_pDoc->GetToolEventDispatcher()->RemoveListener<EventGridNavMarkupDataChanged_t>(
			&OrraGridNavEvents_t::OnData, &m_Events);
		MapDocTest::TearDown();
	}

	OrraGridNavEvents_t m_Events;
	CMapNode* m_pOwner = nullptr;
};

TEST_F(OrraGridNavTest, NewBlockIsEmptyAndDetached)
{
	COrraGridNavData block;
	EXPECT_EQ(block.GetOwner(), nullptr);
	EXPECT_EQ(block.GetCellSize(), 0.0f);
	EXPECT_EQ(block.GetWidth(), 0);
	EXPECT_EQ(block.GetHeight(), 0);
	EXPECT_EQ(block.GetFlags().Count(), 0);
}

TEST_F(OrraGridNavTest, SetDimensionsClearsAndReportsOnlyARealChange)
{
	COrraGridNavData block;
	block.Init(m_pOwner, 64.0f);
	// From 0 x 0 to 8 x 4 is a real change, so this posts the first event, in the name of the node
	// given to Init.
	block.SetDimensions(8, 4);
	ASSERT_EQ(m_Events.m_Dimensions.size(), 1u);
	EXPECT_EQ(m_Events.m_Dimensions[0], m_pOwner);
	OrraGridNavFill(block, 7);

	block.SetDimensions(8, 4);
	EXPECT_EQ(m_Events.m_Dimensions.size(), 1u) << "the same size posts nothing";
	EXPECT_EQ(block.GetFlag(3, 2), 7) << "and keeps the bytes";

	// 4 x 8 has the same 32 cells as 8 x 4, so a check on the byte count alone would miss this
	// change. The old sevens must not survive, as they would lie at other coordinates.
	block.SetDimensions(4, 8);
	EXPECT_EQ(m_Events.m_Dimensions.size(), 2u);
	ASSERT_EQ(block.GetFlags().Count(), 32);
	for (uint8 flag : block.GetFlags())
		EXPECT_EQ(flag, 0);
	EXPECT_EQ(block.GetCellSize(), 64.0f);

	// A negative width becomes 0, which leaves no cells whatever the height.
	block.SetDimensions(-3, 5);
	EXPECT_EQ(block.GetWidth(), 0);
	EXPECT_EQ(block.GetFlags().Count(), 0);
}

// With an owner and an equal size, the restore compares old and new bytes and posts one event with
// the bounding rectangle of the cells that differ.
TEST_F(OrraGridNavTest, RestoreIntoOwnedBlockReportsTheChangedRectangle)
{
	struct Case_t
	{
		const char* m_pName;
		std::vector<std::pair<int, int>> m_Changed;
		std::vector<int> m_Rect;
	};
	// For the corners, (7, 0) gives the largest x and smallest y, (0, 5) the smallest x and
	// largest y, hence {0, 0, 7, 5}. With no difference the event is still posted, but its
	// rectangle is inverted, with min above max, so a listener must not take it for a range of
	// cells.
	const Case_t cases[] = {
		{"two cells", {{3, 1}, {5, 2}}, {3, 1, 5, 2}},
		{"corners", {{7, 0}, {0, 5}}, {0, 0, 7, 5}},
		{"nothing", {}, {INT_MAX, INT_MAX, INT_MIN, INT_MIN}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		// The events are shared by all cases, so the rectangle of the previous case has to go
		// first.
		m_Events.m_Rects.clear();
		COrraGridNavData block;
		block.Init(m_pOwner, 64.0f);
		block.SetDimensions(8, 6);
		OrraGridNavFill(block, 1);
		// Taken while every byte is 1, so the nines written next are exactly what the restore has
		// to undo. The caller owns the snapshot and releases it with DestroyUndoable.
		IUndoable* snapshot = block.CreateUndoCopy();
		EXPECT_EQ(static_cast<COrraGridNavData*>(snapshot)->GetOwner(), nullptr) << "snapshots are detached";
		for (const auto& [x, y] : c.m_Changed)
			block.SetFlag(x, y, 9);
		block.RestoreFromUndoCopy(snapshot);
		snapshot->DestroyUndoable(false);

		ASSERT_EQ(m_Events.m_Rects.size(), 1u);
		EXPECT_EQ(m_Events.m_Rects[0], c.m_Rect);
		for (uint8 flag : block.GetFlags())
			EXPECT_EQ(flag, 1);
		EXPECT_EQ(block.GetCellSize(), 64.0f);
	}
}

// Without an owner, or with another size, there is no rectangle to report: size and bytes are
// taken over whole and neither event is posted.
TEST_F(OrraGridNavTest, RestoreIntoDetachedOrDifferentlySizedBlockCopiesEverythingSilently)
{
	COrraGridNavData source;
	source.Init(nullptr, 32.0f);
	source.SetDimensions(3, 2);
	source.SetFlag(2, 1, 5);

	COrraGridNavData detached;
	detached.RestoreFromUndoCopy(&source);
	EXPECT_EQ(detached.GetWidth(), 3);
	EXPECT_EQ(detached.GetHeight(), 2);
	EXPECT_EQ(detached.GetFlag(2, 1), 5);
	EXPECT_EQ(detached.GetCellSize(), 0.0f) << "the restore never takes the cell size";

	COrraGridNavData owned;
	owned.Init(m_pOwner, 64.0f);
	owned.SetDimensions(4, 4);
	// Drops the event that sizing the block to 4 x 4 has just posted, so the empty list at the end
	// speaks for the restore alone.
	m_Events.m_Dimensions.clear();
	owned.RestoreFromUndoCopy(&source);
	// The block goes from 16 bytes to 6 without a dimensions event, so code that follows the size
	// through events alone does not hear of this restore.
	EXPECT_EQ(owned.GetWidth(), 3);
	EXPECT_EQ(owned.GetFlags().Count(), 6);
	EXPECT_EQ(owned.GetFlag(2, 1), 5);
	EXPECT_EQ(owned.GetCellSize(), 64.0f);
	EXPECT_TRUE(m_Events.m_Rects.empty());
	EXPECT_TRUE(m_Events.m_Dimensions.empty());
}

// CopyFlagsIfSameSize needs the exact byte count, while CopyData takes size, bytes and cell size
// but leaves the owner. Neither posts an event.
TEST_F(OrraGridNavTest, CopiesTakeBytesOnlyWhereTheRulesAllow)
{
	COrraGridNavData block;
	block.Init(m_pOwner, 64.0f);
	block.SetDimensions(2, 2);
	m_Events.m_Dimensions.clear();

	const uint8 bytes[5] = {1, 2, 3, 4, 5};
	// One below and one above the 4 bytes of a 2 x 2 block; the array holds five so that the
	// larger count is still readable.
	for (int count : {3, 5})
	{
		block.CopyFlagsIfSameSize(bytes, count);
		for (uint8 flag : block.GetFlags())
			EXPECT_EQ(flag, 0) << count << " bytes leave the block alone";
	}
	// The last cell, (1, 1), is at index 3 and so receives the value 4.
	block.CopyFlagsIfSameSize(bytes, 4);
	EXPECT_EQ(block.GetFlag(1, 1), 4);

	COrraGridNavData other;
	other.Init(nullptr, 16.0f);
	other.SetDimensions(5, 1);
	other.SetFlag(4, 0, 8);
	block.CopyData(other);
	EXPECT_EQ(block.GetCellSize(), 16.0f);
	EXPECT_EQ(block.GetWidth(), 5);
	EXPECT_EQ(block.GetFlag(4, 0), 8);
	EXPECT_EQ(block.GetOwner(), m_pOwner);
	EXPECT_TRUE(m_Events.m_Dimensions.empty());
	EXPECT_TRUE(m_Events.m_Rects.empty());
}

TEST_F(OrraGridNavTest, ModifiedMarkReachesTheOwnersDocument)
{
	COrraGridNavData block;
	block.Init(m_pOwner, 64.0f);
	// Adding the owner node may already have marked the document, so the mark is cleared to make
	// the next check depend on the block alone.
	m_pDoc->ClearModified();
	block.MarkUndoableModified();
	EXPECT_TRUE(m_pDoc->IsModified());
	COrraGridNavData detached;
	detached.MarkUndoableModified(); // no owner: nothing to reach, no crash
}

TEST_F(OrraGridNavTest, MarkupNodeIdentity)
{
	CMapOrraGridnavMarkup* markup = CreateMapOrraGridnavMarkup(m_pDoc->GetFileId(), "markup", __FILE__, __LINE__);
	ASSERT_NE(markup, nullptr);
	// Ordered from the node's own type up to the root, so the index is also the expected
	// inheritance depth: 0 for the type itself, 4 for DmElement.
	const char* const kinds[] = {"CMapOrraGridnavMarkup", "MapNode", "MapPoint", "MapAtom", "DmElement"};
	for (int depth = 0; depth < 5; ++depth)
	{
		const CUtlSymbolLarge symbol = g_pDataModel->GetSymbol(kinds[depth]);
		EXPECT_TRUE(markup->IsA(symbol)) << kinds[depth];
		EXPECT_EQ(markup->GetInheritanceDepth(symbol), depth) << kinds[depth];
	}
	EXPECT_STREQ(markup->GetMapClassName(), "CMapOrraGridnavMarkup");
	// The map class name is compared without regard to case and only with the node's own class;
	// the base class does not match here, although IsA accepts "MapNode" above.
	EXPECT_TRUE(markup->IsKindOfMapClassByName("cmaporragridnavmarkup"));
	EXPECT_FALSE(markup->IsKindOfMapClassByName("CMapNode"));
	EXPECT_STREQ(markup->GetMapClassInfo()->GetDisplayName(), "Grid Nav Markup");
	EXPECT_STREQ(markup->GetMapClassInfo()->GetBaseClassName(), "CMapNode");
	EXPECT_EQ(markup->GetGridNavData().GetOwner(), nullptr);
	EXPECT_EQ(markup->GetGridNavData().GetWidth(), 0);
	// This node was never added to the document, so the test destroys it itself.
	g_pDataModel->DestroyElement(markup->GetHandle());
}

TEST_F(OrraGridNavTest, MarkupCopiesAndSavesNoFlags)
{
	COrraGridNavData data;
	data.Init(m_pOwner, 64.0f);
	data.SetDimensions(4, 4);
	data.SetFlag(1, 2, 0x21);

	auto* markup = CreateMapOrraGridnavMarkup(m_pDoc->GetFileId(), "markup", __FILE__, __LINE__);
	ASSERT_NE(markup, nullptr);
	m_pDoc->AddObject(markup, nullptr);
	// Takes size, cell size and bytes, but not the owner: data belongs to m_pOwner, while the
	// node's block stays detached.
	markup->SetGridNavData(data);
	EXPECT_EQ(markup->GetGridNavData().GetCellSize(), 64.0f);
	EXPECT_EQ(markup->GetGridNavData().GetFlag(1, 2), 0x21);
	EXPECT_EQ(markup->GetGridNavData().GetOwner(), nullptr);

	auto* copy = CreateMapOrraGridnavMarkup(m_pDoc->GetFileId(), "copy", __FILE__, __LINE__);
	ASSERT_NE(copy, nullptr);
	copy->CopyFrom(markup, 0);
	EXPECT_EQ(copy->GetGridNavData().GetWidth(), 4);
	EXPECT_EQ(copy->GetGridNavData().GetFlag(1, 2), 0x21);
	g_pDataModel->DestroyElement(copy->GetHandle());

	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	auto loaded = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(loaded.get(), MapPath("doc.zmap").c_str()));
	// The saved node carried a 4 x 4 block, so a width of 0 after loading shows that the flags are
	// not written to the file. The cast also checks that the node comes back as its own class.
	auto* reloaded = dynamic_cast<CMapOrraGridnavMarkup*>(loaded->GetWorld()->FindNodeByName("markup"));
	ASSERT_NE(reloaded, nullptr) << "the node itself is stored";
	EXPECT_EQ(reloaded->GetGridNavData().GetWidth(), 0);
	EXPECT_EQ(reloaded->GetGridNavData().GetFlags().Count(), 0);
}
