// A stored set's saved state names its child sets by handle. A child taken out of "children" after the state was
// taken is held by nothing else, so the state keeps it alive (a strong data-model reference per saved child) for as
// long as it is stored: the orphan sweep of the set's file must not take it, or bringing the state back would lose
// it. Once the state goes, the child is left to the sweep again.
#include "mapdoctestsupport.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/selection/mapselectionset.h>

#include <gtest/gtest.h>

namespace
{
class StoredSetStateTest : public MapDocTest
{
protected:
	// A parent and a child set in a file whose unreferenced elements the data model sweeps away; the parent is the
	// file's root, so only what it (or a reference) holds survives a sweep.
	void MakeTree(const char* fileName)
	{
		const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId(fileName);
		ASSERT_TRUE(g_pDataModel->IsFileOrphanTracking(file));
		m_hParent = g_pDataModel->CreateElement("CMapSelectionSet", "", file);
		m_hChild = g_pDataModel->CreateElement("CMapSelectionSet", "", file);
		g_pDataModel->SetFileRoot(file, m_hParent);
		ASSERT_NE(Parent(), nullptr);
		ASSERT_NE(Child(), nullptr);
		Parent()->SetName("parent");
		Child()->SetName("child");
		ReparentSelectionSet(Child(), Parent());
		ASSERT_EQ(Parent()->GetChildCount(), 1);
		ASSERT_EQ(Parent()->GetChild(0), Child());
	}
	// Leaves nothing of the tree behind for the next case.
	void DropTree()
	{
		g_pDataModel->DestroyElement(m_hChild);
		g_pDataModel->DestroyElement(m_hParent);
	}
	CMapSelectionSet* Parent() const { return g_pDataModel->GetElement<CMapSelectionSet>(m_hParent); }
	CMapSelectionSet* Child() const { return g_pDataModel->GetElement<CMapSelectionSet>(m_hChild); }

	DmElementHandle_t m_hParent = DMELEMENT_HANDLE_INVALID;
	DmElementHandle_t m_hChild = DMELEMENT_HANDLE_INVALID;
};

TEST_F(StoredSetStateTest, ASavedStateKeepsItsChildrenThroughASweepAndBringsThemBack)
{
	enum Way_t
	{
		WAY_UNDO_COPY, // a step's copy of the set, restored by undo
		WAY_HELD_STATE, // the state a removed set holds until the removal is undone
	};
	struct Case_t
	{
		const char* m_pszWhat;
		const char* m_pszFile;
		Way_t m_nWay;
	};
	const Case_t cases[] = {
		{"a step's copy of the set", "storedsetstate_copy.dmx", WAY_UNDO_COPY},
		{"the state held while the set is removed", "storedsetstate_held.dmx", WAY_HELD_STATE},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		MakeTree(c.m_pszFile);
		IUndoable* copy = nullptr;
		if (c.m_nWay == WAY_UNDO_COPY)
		{
			copy = Parent()->CreateUndoCopy();
			ASSERT_NE(copy, nullptr);
		}
		else
		{
			Parent()->SetHeldByHistory(true);
		}

		Parent()->RemoveChild(Child());
		ASSERT_EQ(Parent()->GetChildCount(), 0);
		g_pDataModel->FindAndDeleteOrphanedElements();
		ASSERT_NE(Parent(), nullptr);
		EXPECT_NE(Child(), nullptr) << "the sweep took a child the saved state still names";

		if (c.m_nWay == WAY_UNDO_COPY)
		{
			Parent()->RestoreFromUndoCopy(copy);
			copy->DestroyUndoable(false);
		}
		else
		{
			Parent()->SetHeldByHistory(false);
		}
		ASSERT_EQ(Parent()->GetChildCount(), 1) << "the child did not come back";
		ASSERT_NE(Child(), nullptr);
		EXPECT_EQ(Parent()->GetChild(0), Child());
		EXPECT_STREQ(Child()->GetName(), "child");

		// Back under its parent, the child is held by "children" alone and stays through a sweep.
		g_pDataModel->FindAndDeleteOrphanedElements();
		EXPECT_NE(Child(), nullptr);
		DropTree();
	}
}

TEST_F(StoredSetStateTest, AStateThatGoesLetsGoOfItsChildren)
{
	struct Case_t
	{
		const char* m_pszWhat;
		const char* m_pszFile;
		bool m_bHeld;
	};
	const Case_t cases[] = {
		{"a step's copy of the set is let go", "storedsetstate_dropcopy.dmx", false},
		{"a removed set that held a state is destroyed", "storedsetstate_dropheld.dmx", true},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		MakeTree(c.m_pszFile);
		IUndoable* copy = nullptr;
		if (c.m_bHeld)
			Parent()->SetHeldByHistory(true);
		else
			copy = Parent()->CreateUndoCopy();
		Parent()->RemoveChild(Child());
		g_pDataModel->FindAndDeleteOrphanedElements();
		ASSERT_NE(Child(), nullptr) << "the sweep took a child the saved state still names";

		if (c.m_bHeld)
		{
			Parent()->DestroyUndoable(true);
			ASSERT_EQ(Parent(), nullptr);
		}
		else
		{
			copy->DestroyUndoable(false);
		}
		// Nothing names the child any more: it is not kept for good.
		g_pDataModel->FindAndDeleteOrphanedElements();
		EXPECT_EQ(Child(), nullptr) << "the child outlived the state that named it";
		DropTree();
	}
}
} // namespace
