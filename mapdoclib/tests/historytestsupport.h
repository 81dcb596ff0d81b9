// Checks of what an edit left in the document's history, shared by the tests of edits that record nodes.
#pragma once

#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>

#include <gtest/gtest.h>

#include <vector>

// With the history recording, the edit's records went into the open group (no new group), naming exactly these
// objects in order; without it nothing was recorded and the map is marked changed instead.
inline void ExpectEditRecordedOrMapChanged(CMapDoc* doc, CHistory* history, bool recording, int groupsBefore,
	const std::vector<const IUndoable*>& expected)
{
	if (recording)
	{
		ASSERT_EQ(history->GetGroupCount(), groupsBefore);
		const CUndoGroup* group = history->GetGroup(history->GetGroupCount() - 1);
		std::vector<const IUndoable*> recorded;
		for (int i = 0; i < group->GetRecordCount(); ++i)
			recorded.push_back(group->GetRecord(i).m_pObject);
		EXPECT_EQ(recorded, expected);
	}
	else
	{
		EXPECT_EQ(history->GetGroupCount(), groupsBefore) << "nothing recorded";
		EXPECT_TRUE(doc->IsModified());
	}
}
