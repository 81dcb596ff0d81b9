// The document's edit-scope stack is recorded whenever a scope is entered or left, into whichever history is active
// (closing a document that is not the active one records its leaving into the active document's history). A stack
// that goes while a step still names it drops out of that step, so the step let go later touches nothing freed.
#include "mapdoctestsupport.h"

#include <toolutils2/undohistory.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
class EditScopeStackLifetimeTest : public MapDocTest
{
};

TEST_F(EditScopeStackLifetimeTest, AStackThatGoesLeavesTheStepsThatNameIt)
{
	struct Case_t
	{
		const char* m_pszWhat;
		bool m_bDocumentStack; // else a saved state, made by the history itself
	};
	const Case_t cases[] = {
		{"the stack of a closed document", true},
		{"a stack without a document", false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		CHistory outliving(0, 10);
		ASSERT_TRUE(outliving.BeginGroup("enter"));
		std::unique_ptr<CEditScopeStack> detached;
		CEditScopeStack* stack = nullptr;
		if (c.m_bDocumentStack)
		{
			NewDocument();
			stack = &m_pDoc->GetEditScopeStack();
		}
		else
		{
			detached = std::make_unique<CEditScopeStack>(nullptr);
			stack = detached.get();
		}
		outliving.RecordModified(stack);
		const CUndoGroup* group = outliving.GetGroup(0);
		ASSERT_EQ(group->GetRecordCount(), 1);
		ASSERT_EQ(group->GetRecord(0).m_pObject, stack);
		ASSERT_NE(group->GetRecord(0).m_pCopy, nullptr) << "the step keeps the stack's state";

		if (c.m_bDocumentStack)
			m_pDoc.reset();
		else
			detached.reset();

		const bool dropped = group->GetRecord(0).m_pObject == nullptr && group->GetRecord(0).m_pCopy == nullptr;
		EXPECT_TRUE(dropped) << "the step still names the freed stack";
		// Letting the step go would call into the freed stack: its records are freed without their references.
		if (!dropped)
			const_cast<CUndoGroup*>(group)->m_bRelease = false;
		EXPECT_EQ(outliving.GetGroupCount(), 1);
	}
}
} // namespace
