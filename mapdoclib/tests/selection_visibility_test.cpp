// The visibility manager: hidden bits per node, entry removal, the load repairs (short arrays, transient bit,
// nodes listed twice) and the document's view of hidden nodes.
#include "mapdoctestsupport.h"

#include <datamodel/dmarrayattributeop.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/selection/visibilitymgr.h>

namespace
{
class VisibilityMgrTest : public MapDocTest
{
protected:
	CVisibilityMgr* Manager()
	{
		return g_pDataModel->GetElement<CVisibilityMgr>(m_pDoc->GetRootElement()->m_hVisibility);
	}
	// Replaces both arrays behind the manager's back, as a loaded file or an undo would.
	void SetArrays(const std::vector<CMapNode*>& nodes, const std::vector<int>& flags)
	{
		CUtlVector<DmElementHandle_t> handles;
		for (CMapNode* node : nodes)
			handles.AddToTail(node ? node->GetHandle() : DMELEMENT_HANDLE_INVALID);
		CDmArrayAttributeOp<DmElementHandle_t>(Manager()->CDmElement::FindAttribute("nodes")).CopyArray(handles.Base(), handles.Count());
		CUtlVector<int> bits;
		for (int f : flags)
			bits.AddToTail(f);
		CDmArrayAttributeOp<int>(Manager()->CDmElement::FindAttribute("hiddenFlags")).CopyArray(bits.Base(), bits.Count());
	}
};
} // namespace

TEST_F(VisibilityMgrTest, HiddenBitsAreSetAndClearedPerNode)
{
	NewDocument();
	CMapNode* a = AddNode("a");
	CVisibilityMgr* manager = Manager();
	ASSERT_NE(manager, nullptr);
	EXPECT_EQ(CVisibilityMgr::GetForWorld(m_pDoc->GetWorld()), manager);

	EXPECT_EQ(manager->GetHiddenFlags(a), 0);
	EXPECT_TRUE(manager->IsNodeVisible(a, 1));
	EXPECT_EQ(manager->GetEntryCount(), 0) << "queries add no entry";

	manager->SetHiddenFlags(a, 1);
	EXPECT_FALSE(a->IsVisible()) << "the document refreshes the node's state";
	manager->ModifyHiddenFlags(a, 2, false);
	EXPECT_EQ(manager->GetHiddenFlags(a), 3);
	manager->ModifyHiddenFlags(a, 1, true);
	EXPECT_EQ(manager->GetHiddenFlags(a), 2);
	EXPECT_TRUE(manager->IsNodeVisible(a, 1));
	EXPECT_FALSE(manager->IsNodeVisible(a, 2));
	manager->ModifyHiddenFlags(a, 2, true);
	EXPECT_TRUE(a->IsVisible());

	// Showing hidden nodes makes them visible again without touching their bits.
	manager->SetHiddenFlags(a, 1);
	manager->SetShowHiddenNodes(true);
	m_pDoc->ProcessStateRefreshQueue();
	EXPECT_TRUE(a->IsVisible());
	EXPECT_EQ(manager->GetHiddenFlags(a), 1);
}

TEST_F(VisibilityMgrTest, RemovingAnEntryMovesTheLastIntoItsPlace)
{
	NewDocument();
	CMapNode* a = AddNode("a");
	CMapNode* b = AddNode("b");
	CMapNode* c = AddNode("c");
	CVisibilityMgr* manager = Manager();
	manager->SetHiddenFlags(a, 1);
	manager->SetHiddenFlags(b, 2);
	manager->SetHiddenFlags(c, 3);
	manager->RemoveNode(a);
	ASSERT_EQ(manager->GetEntryCount(), 2);
	EXPECT_EQ(manager->GetEntryNode(0), c->GetHandle());
	EXPECT_EQ(manager->GetEntryFlags(0), 3);
	EXPECT_EQ(manager->GetHiddenFlags(c), 3);
	EXPECT_EQ(manager->GetHiddenFlags(a), 0);

	// Arrays changed behind the manager's back are picked up at the next lookup.
	SetArrays({b, a, c}, {2, 5, 3});
	EXPECT_EQ(manager->GetHiddenFlags(a), 5);
	EXPECT_EQ(manager->FindOrAddNode(a), 1);
}

TEST_F(VisibilityMgrTest, LoadRepairsKeepOneEntryPerNodeAndClearTheTransientBit)
{
	NewDocument();
	CMapNode* a = AddNode("a");
	CMapNode* b = AddNode("b");
	CVisibilityMgr* manager = Manager();
	// a is listed twice, two entries name no node; the flags array is one longer than the nodes.
	SetArrays({nullptr, a, b, nullptr, a}, {8, 1, 4 | 2, 8, 2 | 4, 7});
	testsupport::CLogCapture log;
	manager->PostLoadFromFile();
	ASSERT_EQ(manager->GetEntryCount(), 2);
	EXPECT_EQ(CDmArrayAttributeOp<int>(manager->CDmElement::FindAttribute("hiddenFlags")).Count(), 2);
	EXPECT_EQ(manager->GetEntryNode(0), b->GetHandle());
	EXPECT_EQ(manager->GetEntryNode(1), a->GetHandle());
	EXPECT_EQ(manager->GetHiddenFlags(a), 2) << "the later entry, without bit 4";
	EXPECT_EQ(manager->GetHiddenFlags(b), 2);
	EXPECT_TRUE(log.Has("\"a\" twice"));
	// The index now matches the arrays: a lookup adds nothing and finds the same position.
	EXPECT_EQ(manager->FindOrAddNode(a), 1);
	EXPECT_EQ(manager->GetEntryCount(), 2);
}

TEST_F(VisibilityMgrTest, ANodeOfAnotherFileGetsNoEntry)
{
	NewDocument();
	CVisibilityMgr* manager = Manager();
	const DmFileHandle_t other = g_pDataModel->FindOrCreateFileId("other.zmap");
	CMapNode* stranger = g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("CMapTestNode", "x", other));
	ASSERT_NE(stranger, nullptr);
	EXPECT_EQ(manager->FindOrAddNode(stranger), -1);
	manager->SetHiddenFlags(stranger, 1);
	EXPECT_EQ(manager->GetEntryCount(), 0);
	g_pDataModel->DestroyElement(stranger->GetHandle());
}

// Undoing a change of the manager gives back both arrays as they were: the bits travel with their nodes, so a node
// entered after the undo starts with bits 0 and an undone change of bits is undone too.
TEST_F(VisibilityMgrTest, UndoRestoresBothArraysTogether)
{
	struct Case_t
	{
		const char* m_pName;
		const char* m_pMap;
		void (*m_pEdit)(CVisibilityMgr& manager, CMapNode* a, CMapNode* c);
	};
	const Case_t cases[] = {
		{"first hide", "undohide.zmap", [](CVisibilityMgr& m, CMapNode* a, CMapNode*) { m.SetHiddenFlags(a, 1); }},
		{"bits of an entry", "undobits.zmap", [](CVisibilityMgr& m, CMapNode*, CMapNode* c) { m.ModifyHiddenFlags(c, 2, false); }},
		{"entry removed", "undoremove.zmap", [](CVisibilityMgr& m, CMapNode*, CMapNode* c) { m.RemoveNode(c); }},
	};
	for (const Case_t& test : cases)
	{
		SCOPED_TRACE(test.m_pName);
		NewDocument(test.m_pMap);
		CMapNode* a = AddNode("a");
		CMapNode* b = AddNode("b");
		CMapNode* c = AddNode("c");
		CMapNode* d = AddNode("d");
		CVisibilityMgr* manager = Manager();
		ASSERT_NE(manager, nullptr);
		manager->SetHiddenFlags(d, 4);
		manager->SetHiddenFlags(c, 1);

		g_pDataModel->SetUndoEnabled(true);
		g_pDataModel->PushUndo("hide", "hide");
		test.m_pEdit(*manager, a, c);
		g_pDataModel->PopUndo();
		g_pDataModel->SetUndoEnabled(false);
		g_pDataModel->Undo();

		ASSERT_EQ(manager->GetEntryCount(), 2);
		std::vector<std::pair<DmElementHandle_t, int>> entries;
		for (int i = 0; i < manager->GetEntryCount(); ++i)
			entries.emplace_back(manager->GetEntryNode(i), manager->GetEntryFlags(i));
		const std::vector<std::pair<DmElementHandle_t, int>> before = {{d->GetHandle(), 4}, {c->GetHandle(), 1}};
		EXPECT_EQ(entries, before);
		EXPECT_EQ(manager->GetHiddenFlags(a), 0);
		EXPECT_EQ(manager->GetHiddenFlags(c), 1);
		EXPECT_EQ(manager->GetHiddenFlags(d), 4);
		const int position = manager->FindOrAddNode(b);
		EXPECT_EQ(position, 2);
		EXPECT_EQ(manager->GetHiddenFlags(b), 0) << "a new entry starts with no bits";
		g_pDataModel->ClearUndo();
	}
}

// An undo that puts "nodes" back at the length it had before (an entry removed, another added) leaves the
// count of the node index unchanged: the index must still follow the restored arrays, or the bits of one node
// are read for another.
TEST_F(VisibilityMgrTest, UndoThatKeepsTheEntryCountStillRebuildsTheIndex)
{
	NewDocument("undosamecount.zmap");
	CMapNode* a = AddNode("a");
	CMapNode* b = AddNode("b");
	CMapNode* c = AddNode("c");
	CMapNode* d = AddNode("d");
	CVisibilityMgr* manager = Manager();
	ASSERT_NE(manager, nullptr);
	manager->SetHiddenFlags(a, 1);
	manager->SetHiddenFlags(c, 2);
	manager->SetHiddenFlags(d, 3);

	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("swap", "swap");
	manager->RemoveNode(a);
	manager->SetHiddenFlags(b, 5);
	g_pDataModel->PopUndo();
	g_pDataModel->SetUndoEnabled(false);
	ASSERT_EQ(manager->GetHiddenFlags(b), 5);
	ASSERT_EQ(manager->GetHiddenFlags(d), 3);
	g_pDataModel->Undo();

	EXPECT_EQ(manager->GetHiddenFlags(a), 1);
	EXPECT_EQ(manager->GetHiddenFlags(b), 0);
	EXPECT_EQ(manager->GetHiddenFlags(c), 2);
	EXPECT_EQ(manager->GetHiddenFlags(d), 3);
	EXPECT_EQ(manager->FindOrAddNode(d), 2);
	EXPECT_EQ(manager->GetEntryCount(), 3) << "a lookup of a listed node adds nothing";

	g_pDataModel->Redo();
	EXPECT_EQ(manager->GetHiddenFlags(a), 0);
	EXPECT_EQ(manager->GetHiddenFlags(b), 5);
	EXPECT_EQ(manager->GetHiddenFlags(d), 3);
	g_pDataModel->ClearUndo();
}
