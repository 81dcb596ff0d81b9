// Removing nodes from a document takes their queued notifications out of the notify list: only theirs, and the
// remaining records keep the order the swap-removal gives them (the frame handles them in that order).
#include "mapdoctestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>

#include <utility>
#include <vector>

namespace
{
using NotifyRemovalEntry_t = std::pair<const CMapNode*, int>;

std::vector<NotifyRemovalEntry_t> NotifyRemovalSnapshot(const CMapDoc* doc)
{
	std::vector<NotifyRemovalEntry_t> list;
	for (int i = 0; i < doc->GetNotifyListCount(); ++i)
		list.emplace_back(doc->GetNotifyRecord(i)->m_pNode, doc->GetNotifyRecord(i)->m_nType);
	return list;
}

// The list a removal must leave: from the last record down, each record of the node is replaced by the last record.
std::vector<NotifyRemovalEntry_t> NotifyRemovalExpected(std::vector<NotifyRemovalEntry_t> list, const CMapNode* node)
{
	for (int i = int(list.size()) - 1; i >= 0; --i)
	{
		if (list[size_t(i)].first != node)
			continue;
		list[size_t(i)] = list.back();
		list.pop_back();
	}
	return list;
}

// The item-by-item checks made on node sets of the kind below; the stored sets made from one are of its kind too.
int g_nRemovalItemChecks = 0;

class CRemovalCountingNodeSet final : public CObjectSelectionSet
{
public:
	ISelectionSet* CreateEmptyCopy() override { return new CRemovalCountingNodeSet; }
	bool IsItemOfObject(CMapNode* const& item, CMapNode* node) override
	{
		++g_nRemovalItemChecks;
		return CObjectSelectionSet::IsItemOfObject(item, node);
	}
};

bool NotifyRemovalMentions(const std::vector<NotifyRemovalEntry_t>& list, const CMapNode* node)
{
	for (const NotifyRemovalEntry_t& entry : list)
	{
		if (entry.first == node)
			return true;
	}
	return false;
}
} // namespace

TEST_F(MapDocTest, RemovingNodesLeavesTheOtherNotifyRecordsInSwapRemovalOrder)
{
	CMapDoc* doc = NewDocument();
	std::vector<CMapNode*> nodes;
	for (const char* name : {"n0", "n1", "n2", "n3", "n4", "n5", "n6"})
		nodes.push_back(AddNode(name));
	doc->FrameUpdate(1.0f, false, false);
	ASSERT_EQ(doc->GetNotifyListCount(), 0);

	// Interleaved records, some nodes with two types, so removals move records of other nodes around.
	const std::pair<int, int> queue[] = {{0, MAPNODE_NOTIFY_TRANSFORMED}, {3, MAPNODE_NOTIFY_TRANSFORMED},
		{1, MAPNODE_NOTIFY_TRANSFORMED}, {3, MAPNODE_NOTIFY_STRUCTURE}, {5, MAPNODE_NOTIFY_TRANSFORMED},
		{2, MAPNODE_NOTIFY_TRANSFORMED}, {0, MAPNODE_NOTIFY_STRUCTURE}, {6, MAPNODE_NOTIFY_TRANSFORMED},
		{4, MAPNODE_NOTIFY_TRANSFORMED}, {5, MAPNODE_NOTIFY_STRUCTURE}, {1, MAPNODE_NOTIFY_STRUCTURE}};
	for (const auto& [node, type] : queue)
		doc->AddNodeToNotifyList(nodes[size_t(node)], type);
	ASSERT_EQ(doc->GetNotifyListCount(), int(std::size(queue)));

	// Each removal works on the order the previous ones left, so a record's stale position would show.
	for (int index : {3, 6, 0, 5, 2})
	{
		CMapNode* node = nodes[size_t(index)];
		const std::vector<NotifyRemovalEntry_t> before = NotifyRemovalSnapshot(doc);
		const std::vector<NotifyRemovalEntry_t> expected = NotifyRemovalExpected(before, node);
		doc->RemoveObject(node, MAPDOC_REMOVE_NO_EVENTS);
		const std::vector<NotifyRemovalEntry_t> after = NotifyRemovalSnapshot(doc);
		EXPECT_FALSE(NotifyRemovalMentions(after, node)) << "n" << index;
		// Whatever the removal queues for others comes after the records that were already there.
		ASSERT_GE(after.size(), expected.size()) << "n" << index;
		EXPECT_EQ(std::vector<NotifyRemovalEntry_t>(after.begin(), after.begin() + ptrdiff_t(expected.size())), expected)
			<< "n" << index;
	}
	EXPECT_TRUE(NotifyRemovalMentions(NotifyRemovalSnapshot(doc), nodes[1]));
	EXPECT_TRUE(NotifyRemovalMentions(NotifyRemovalSnapshot(doc), nodes[4]));
}

TEST_F(MapDocTest, RemovingANodeKeepsTheRecordsOfDestroyedNodesAndRequeuesCleanly)
{
	CMapDoc* doc = NewDocument();
	CMapNode* a = AddNode("a");
	CMapNode* b = AddNode("b");
	CMapNode* c = AddNode("c");
	doc->FrameUpdate(1.0f, false, false);
	ASSERT_EQ(doc->GetNotifyListCount(), 0);
	doc->AddNodeToNotifyList(a, MAPNODE_NOTIFY_TRANSFORMED);
	doc->AddNodeToNotifyList(b, MAPNODE_NOTIFY_TRANSFORMED);
	doc->AddNodeToNotifyList(c, MAPNODE_NOTIFY_TRANSFORMED);
	doc->AddNodeToNotifyList(a, MAPNODE_NOTIFY_STRUCTURE);

	// b dies without leaving the document's books: its record stays, without its node.
	b->GetParent()->RemoveChild(b, false);
	g_pDataModel->DestroyElement(b->GetHandle());
	const std::vector<NotifyRemovalEntry_t> before = NotifyRemovalSnapshot(doc);
	ASSERT_TRUE(NotifyRemovalMentions(before, nullptr));

	doc->RemoveObject(a, MAPDOC_REMOVE_NO_EVENTS);
	const std::vector<NotifyRemovalEntry_t> after = NotifyRemovalSnapshot(doc);
	const std::vector<NotifyRemovalEntry_t> expected = NotifyRemovalExpected(before, a);
	ASSERT_GE(after.size(), expected.size());
	EXPECT_EQ(std::vector<NotifyRemovalEntry_t>(after.begin(), after.begin() + ptrdiff_t(expected.size())), expected);

	// c's record moved during the removal; queueing c again must still find it (no duplicate), and a new type of c
	// goes to the end.
	const int count = doc->GetNotifyListCount();
	doc->AddNodeToNotifyList(c, MAPNODE_NOTIFY_TRANSFORMED);
	EXPECT_EQ(doc->GetNotifyListCount(), count);
	doc->AddNodeToNotifyList(c, MAPNODE_NOTIFY_STRUCTURE);
	ASSERT_EQ(doc->GetNotifyListCount(), count + 1);
	EXPECT_EQ(doc->GetNotifyRecord(count)->m_pNode, c);

	// Removing c then takes both of its records, wherever they sit.
	doc->RemoveObject(c, MAPDOC_REMOVE_NO_EVENTS);
	EXPECT_FALSE(NotifyRemovalMentions(NotifyRemovalSnapshot(doc), c));
	testsupport::CLogCapture log;
	doc->FrameUpdate(1.0f, false, false);
	EXPECT_EQ(doc->GetNotifyListCount(), 0);
	EXPECT_TRUE(log.Has("ProcessNotifyList: encountered a deleted object. Tell a programmer.")) << log.All();
}

// A stored set of nodes is asked through its index whether a leaving node is in it: removing nodes it does not hold
// checks none of its items (before, each removal walked all of them, which made a large set cost every deletion),
// and a member that leaves still leaves the set.
TEST_F(MapDocTest, RemovingNodesLooksUpAStoredNodeSetInsteadOfWalkingIt)
{
	CMapDoc* doc = NewDocument();
	CMapRootElement* root = doc->GetRootElement();
	ASSERT_NE(root, nullptr);
	CUtlVector<CMapNode*> members;
	for (const char* name : {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7"})
		members.AddToTail(AddNode(name));
	std::vector<CMapNode*> others;
	for (const char* name : {"o0", "o1", "o2"})
		others.push_back(AddNode(name));
	CMapNode* group = AddNode("g", nullptr, "CMapGroup");
	ASSERT_NE(group, nullptr);
	CMapNode* inGroup = AddNode("g0", group);
	ASSERT_NE(inGroup, nullptr);

	CSelectionSetManager* manager = root->GetSelectionSetManager();
	CMapSelectionSet* set = manager->GetOrCreateSelectionSet("kept", manager->GetRootSelectionSet());
	ASSERT_NE(set, nullptr);
	CRemovalCountingNodeSet source;
	source.SelectObjects(members, SELECTION_MODE_ADD);
	set->AddItemsFromSelection(&source, SELECTION_MODE_ADD, 0);
	ASSERT_NE(dynamic_cast<CRemovalCountingNodeSet*>(set->GetSelectionData()), nullptr);
	ASSERT_EQ(set->GetSelectionData()->GetCount(), members.Count());

	g_nRemovalItemChecks = 0;
	for (CMapNode* node : others)
		doc->RemoveObject(node, MAPDOC_REMOVE_NO_EVENTS);
	doc->RemoveObject(group, MAPDOC_REMOVE_NO_EVENTS);
	EXPECT_EQ(g_nRemovalItemChecks, 0);
	EXPECT_EQ(set->GetSelectionData()->GetCount(), members.Count());

	// Kept as an element, so the set is asked about a node that still exists.
	doc->RemoveObject(members[3], MAPDOC_REMOVE_NO_EVENTS | MAPDOC_REMOVE_KEEP_ELEMENT);
	EXPECT_EQ(set->GetSelectionData()->GetCount(), members.Count() - 1);
	EXPECT_FALSE(set->GetSelectionData()->ContainsObject(members[3]));
	EXPECT_TRUE(set->GetSelectionData()->ContainsObject(members[4]));
}
