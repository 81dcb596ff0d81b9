// Removing a map variable's connections from a node records the node for undo first, once, so that undoing the
// removal brings back every key that was bound to the variable.
#include "mapdoctestsupport.h"

#include <mapdoclib/document/history.h>
#include <toolutils2/undohistory.h>

#include <gtest/gtest.h>

TEST_F(MapDocTest, RemovingAVariablesConnectionsRecordsTheNodeOnceBeforeTheFirstRemoval)
{
	CMapDoc* doc = NewDocument();
	doc->Activate(1);
	CHistory* history = GetActiveHistory();
	ASSERT_TRUE(history->IsRecording());
	CMapNode* node = AddNode("node");
	ASSERT_TRUE(node->ConnectAttributeToVariable("randomSeed", "shared"));
	ASSERT_TRUE(node->ConnectAttributeToVariable("origin", "Shared"));
	ASSERT_TRUE(node->ConnectAttributeToVariable("angles", "other"));

	history->BeginNamedChange(nullptr, "remove");
	const int group = history->GetGroupCount() - 1;
	ASSERT_GE(group, 0);
	const int before = history->GetGroup(group)->GetRecordCount();
	node->RemoveConnectionsToVariable("shared");
	EXPECT_EQ(node->GetVariableConnectionCount(), 1);
	EXPECT_STREQ(node->GetKeyForVariable("other"), "angles");
	ASSERT_EQ(history->GetGroup(group)->GetRecordCount(), before + 1) << "one record for both removals";
	const CUndoRecord& record = history->GetGroup(group)->GetRecord(before);
	EXPECT_EQ(record.m_pObject, static_cast<IUndoable*>(node));
	auto* saved = dynamic_cast<CMapNode*>(record.m_pCopy);
	ASSERT_NE(saved, nullptr);
	EXPECT_EQ(saved->GetVariableConnectionCount(), 3) << "the state kept for undo still holds the connections";
	EXPECT_STREQ(saved->GetVariableNameForKey("origin"), "Shared");

	// A variable the node does not use records nothing.
	history->BeginNamedChange(nullptr, "nothing");
	const int second = history->GetGroupCount() - 1;
	const int records = second >= 0 ? history->GetGroup(second)->GetRecordCount() : 0;
	node->RemoveConnectionsToVariable("unused");
	EXPECT_EQ(second >= 0 ? history->GetGroup(second)->GetRecordCount() : 0, records);
	EXPECT_EQ(node->GetVariableConnectionCount(), 1);
}
