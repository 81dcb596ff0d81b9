// A node set's purge of a node that leaves the document: the node's one item goes through the index, the others keep
// the order a removal gives them, and neither pending set of an open batch names the purged nodes.
#include "mapdoctestsupport.h"

#include <mapdoclib/selection/objectselectionset.h>

#include <vector>

namespace objectsetpurgetest
{
class ObjectSetPurgeTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	static std::vector<CMapNode*> ItemsOf(const CObjectSelectionSet& set)
	{
		return std::vector<CMapNode*>(set.GetItems().begin(), set.GetItems().end());
	}
};
} // namespace objectsetpurgetest

using namespace objectsetpurgetest;

TEST_F(ObjectSetPurgeTest, PurgedNodesLeaveTheItemsTheIndexAndAnOpenBatch)
{
	CMapNode* n[6];
	for (int i = 0; i < 6; ++i)
		n[i] = AddNode(("n" + std::to_string(i)).c_str());
	CObjectSelectionSet set;
	set.SetChangeTracking(true);
	CUtlVector<CMapNode*> first;
	for (int i = 0; i < 4; ++i)
		first.AddToTail(n[i]);
	ASSERT_TRUE(set.SelectObjects(first, SELECTION_MODE_ADD));
	set.DeliverPendingChanges();

	set.AddRef();
	set.SelectObject(n[4], SELECTION_MODE_ADD);
	set.SelectObject(n[0], SELECTION_MODE_REMOVE);
	const int kNotPending = CObjectSelectionSet::ItemTree_t::InvalidIndex();
	// Removals fill the hole with the last item. A held node in the middle, the one just added, and one never held.
	set.PurgeItemsOfObject(n[1]);
	set.PurgeItemsOfObject(n[4]);
	set.PurgeItemsOfObject(n[5]);
	EXPECT_EQ(ItemsOf(set), (std::vector<CMapNode*>{n[2], n[3]}));
	for (CMapNode* gone : {n[1], n[4]})
	{
		EXPECT_FALSE(set.ContainsObject(gone));
		EXPECT_EQ(set.GetPendingAdded().Find(gone), kNotPending);
		EXPECT_EQ(set.GetPendingRemoved().Find(gone), kNotPending);
	}
	EXPECT_NE(set.GetPendingRemoved().Find(n[0]), kNotPending)
		<< "a removal made before the purge is still reported";
	EXPECT_EQ(set.FindItem(n[2]), 0);
	EXPECT_EQ(set.FindItem(n[3]), 1);
	set.Release();
	EXPECT_EQ(set.GetPendingRemoved().Count(), 0);
}
