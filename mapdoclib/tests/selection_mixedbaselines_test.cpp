// The mixed set's transform baseline and transforming owners when an owner goes while they are held: an owner that
// its handle no longer names is neither restored nor ended, and the others still are.
#include "mapmeshtestsupport.h"
#include "selectiontesthandles.h"

#include <mapdoclib/selection/mixedselectionset.h>

#include <memory>

using namespace SelectionTestHandles;

namespace mixedbaselinestest
{
// A component handle whose owner can be made to go: it then names no transformable, as a handle of a destroyed
// node does.
class CGoneOwnerHandle : public CTestComponentHandle
{
public:
	using CTestComponentHandle::CTestComponentHandle;
	ITransformable* GetTransformable() override { return m_bGone ? nullptr : CTestComponentHandle::GetTransformable(); }
	bool m_bGone = false;
};

class MixedBaselineTest : public MapMeshDocTest
{
protected:
	void SetUp() override
	{
		MapMeshDocTest::SetUp();
		Journal().clear();
		NewDocument();
	}
	void TearDown() override
	{
		Journal().clear();
		MapMeshDocTest::TearDown();
	}
};
} // namespace mixedbaselinestest

using namespace mixedbaselinestest;

TEST_F(MixedBaselineTest, AnOwnerNoLongerNamedByItsHandleIsNeitherRestoredNorEnded)
{
	CMapMesh* node = NewMesh("strip");
	const DravikMeshTest::Built_t built = DravikMeshTest::QuadStrip(node->GetMesh(), 1);
	m_pDoc->AddObject(node);

	const struct
	{
		bool m_bAGone, m_bBGone;
		const char* m_pRestored;
		const char* m_pEnded;
	} cases[] = {
		{false, false, "restore A from A, restore B from B", "end A, end B"},
		{false, true, "restore A from A", "end A"},
		{true, false, "restore B from B", "end B"},
		{true, true, "", ""},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::string("A gone ") + (c.m_bAGone ? "yes" : "no") + ", B gone " + (c.m_bBGone ? "yes" : "no"));
		CJournalTransformable ownerA("A"), ownerB("B");
		auto* a = new CGoneOwnerHandle(CTestComponentHandle::VERTEX, node, built.m_Vertices[0]);
		auto* b = new CGoneOwnerHandle(CTestComponentHandle::VERTEX, node, built.m_Vertices[1]);
		a->m_pTransformable = &ownerA;
		b->m_pTransformable = &ownerB;
		CMixedSelectionSet set;
		SelectionHandleList_t items;
		items.AddToTail(SelectionHandlePtr_t(a));
		items.AddToTail(SelectionHandlePtr_t(b));
		set.SetItems(items, SELECTION_MODE_ADD, 0);
		ASSERT_EQ(set.GetCount(), 2);
		set.SetPivot(Vector(1, 2, 3));

		std::unique_ptr<ITransformationBaseline> baseline(set.CreateTransformationBaseline());
		Journal().clear();
		set.BeginItemTransform(0);
		EXPECT_EQ(JoinJournal(), "begin A 2, begin B 2");

		a->m_bGone = c.m_bAGone;
		b->m_bGone = c.m_bBGone;
		Journal().clear();
		set.EndItemTransform();
		EXPECT_EQ(JoinJournal(), c.m_pEnded);
		EXPECT_EQ(set.GetTransformingOwners().Count(), 0);

		set.SetPivot(Vector(9, 9, 9));
		Journal().clear();
		set.RestoreTransformationBaseline(baseline.get());
		EXPECT_EQ(JoinJournal(), c.m_pRestored);
		EXPECT_EQ(*set.GetPivot(), Vector(1, 2, 3)) << "the pivot comes back whatever became of the owners";

		// The array still frees every baseline it holds, an absent owner's too.
		Journal().clear();
		baseline.reset();
		EXPECT_EQ(JoinJournal(), "free A, free B");
	}
}

TEST_F(MixedBaselineTest, RestoringAfterASelectedNodeWasDestroyedPutsTheOthersBack)
{
	// Whole nodes as handles: the baseline and the transform hold the nodes, one of which is deleted (and destroyed)
	// before the transform ends and is cancelled.
	CMapNode* kept = AddNode("kept");
	CMapNode* doomed = AddNode("doomed");
	kept->SetOriginValue(Vector(1, 2, 3));
	doomed->SetOriginValue(Vector(4, 5, 6));
	CMixedSelectionSet set;
	SelectionHandleList_t items;
	items.AddToTail(SelectionHandlePtr_t(new CObjectSelectionHandle(kept)));
	items.AddToTail(SelectionHandlePtr_t(new CObjectSelectionHandle(doomed)));
	set.SetItems(items, SELECTION_MODE_ADD, 0);
	ASSERT_EQ(set.GetCount(), 2);

	std::unique_ptr<ITransformationBaseline> baseline(set.CreateTransformationBaseline());
	ASSERT_EQ(static_cast<CTransformationBaselineArray*>(baseline.get())->m_Entries.Count(), 2);
	set.BeginItemTransform(0);
	kept->SetOriginValue(Vector(10, 0, 0));
	doomed->SetOriginValue(Vector(20, 0, 0));

	const DmElementHandle_t doomedHandle = doomed->GetHandle();
	m_pDoc->RemoveObject(doomed, 0);
	ASSERT_FALSE(IsAlive(doomedHandle));

	set.EndItemTransform();
	set.RestoreTransformationBaseline(baseline.get());
	EXPECT_EQ(kept->GetOriginValue(), Vector(1, 2, 3));
	EXPECT_EQ(set.GetTransformingOwners().Count(), 0);
}
