// A history can outlive the selection objects its steps name: closing a document that is not the active one records
// the document's selection into the active document's history, and a map file's stored sets are data elements that
// go when their file is unloaded, whichever history recorded them. An object that goes drops out of those steps, so
// a step let go later touches nothing freed.
#include "mapdoctestsupport.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/selection.h>
#include <toolutils2/undohistory.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
class SelectionLifetimeTest : public MapDocTest
{
protected:
	// Whether the only record of the group names nothing any more. When it still names the freed object the group
	// is kept from releasing it, so the failure is reported rather than followed by a call into freed memory.
	static bool RecordDropped(const CUndoGroup* group)
	{
		const CUndoRecord& record = group->GetRecord(0);
		const bool dropped = record.m_pObject == nullptr && record.m_pCopy == nullptr;
		if (!dropped)
			const_cast<CUndoGroup*>(group)->m_bRelease = false;
		return dropped;
	}
};

TEST_F(SelectionLifetimeTest, ASelectionThatGoesLeavesTheStepsThatNameIt)
{
	struct Case_t
	{
		const char* m_pszWhat;
		bool m_bDocumentSelection; // else a selection without a document
	};
	const Case_t cases[] = {
		{"the selection of a closed document", true},
		{"a selection without a document", false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		CHistory outliving(0, 10);
		ASSERT_TRUE(outliving.BeginGroup("Deactivate all instances"));
		std::unique_ptr<CSelection> detached;
		CSelection* selection = nullptr;
		if (c.m_bDocumentSelection)
			selection = NewDocument()->GetSelection();
		else
		{
			detached = std::make_unique<CSelection>(nullptr);
			selection = detached.get();
		}
		ASSERT_NE(selection, nullptr);
		outliving.RecordModified(selection);
		const CUndoGroup* group = outliving.GetGroup(0);
		ASSERT_EQ(group->GetRecordCount(), 1);
		ASSERT_EQ(group->GetRecord(0).m_pObject, selection);
		ASSERT_NE(group->GetRecord(0).m_pCopy, nullptr) << "the step keeps the selection's state";

		if (c.m_bDocumentSelection)
			m_pDoc.reset();
		else
			detached.reset();

		EXPECT_TRUE(RecordDropped(group)) << "the step still names the freed selection";
		EXPECT_EQ(outliving.GetGroupCount(), 1);
	}
}

TEST_F(SelectionLifetimeTest, AStoredSetThatGoesLeavesTheStepsThatNameIt)
{
	struct Case_t
	{
		const char* m_pszWhat;
		UndoRecordKind_t m_nKind;
	};
	const Case_t cases[] = {
		{"a changed set", UNDO_RECORD_MODIFIED},
		{"a removed set the step keeps", UNDO_RECORD_REMOVED},
		{"a created set", UNDO_RECORD_CREATED},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		NewDocument();
		CSelectionSetManager* manager = m_pDoc->GetRootElement()->GetSelectionSetManager();
		ASSERT_NE(manager, nullptr);
		CMapSelectionSet* set = manager->CreateStoredSelectionSet("stored", nullptr, nullptr);
		ASSERT_NE(set, nullptr);

		CHistory outliving(0, 10);
		ASSERT_TRUE(outliving.BeginGroup("change"));
		switch (c.m_nKind)
		{
		case UNDO_RECORD_MODIFIED:
			outliving.RecordModified(set);
			break;
		case UNDO_RECORD_REMOVED:
			ASSERT_NE(outliving.AddUndoElement(set), 0);
			set->SetHeldByHistory(true);
			break;
		case UNDO_RECORD_CREATED:
			outliving.RecordCreated(set);
			break;
		}
		const CUndoGroup* group = outliving.GetGroup(0);
		ASSERT_EQ(group->GetRecordCount(), 1);
		ASSERT_EQ(group->GetRecord(0).m_pObject, set);
		ASSERT_EQ(group->GetRecord(0).m_nKind, c.m_nKind);
		if (c.m_nKind == UNDO_RECORD_MODIFIED)
		{
			ASSERT_NE(group->GetRecord(0).m_pCopy, nullptr) << "the step keeps the set's state";
		}

		// The set's file going takes the set with it, whatever history still names it.
		const DmElementHandle_t handle = set->GetHandle();
		g_pDataModel->DestroyElement(handle);
		ASSERT_EQ(g_pDataModel->GetElement(handle), nullptr);

		EXPECT_TRUE(RecordDropped(group)) << "the step still names the freed set";
		EXPECT_EQ(outliving.GetGroupCount(), 1);
	}
}
} // namespace
