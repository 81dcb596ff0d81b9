// The node set's validity rule seen through the document's own set: a node whose ancestor is selected leaves at the
// next delivery, whichever order its siblings and cousins are met in, and each delivery judges the tree as it is
// then, not as an earlier delivery saw it.
#include "mapdoctestsupport.h"

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmattribute.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/selectiondataelements.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
class ObjectSetValidityTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	CObjectSelectionSet* Set()
	{
		return static_cast<CObjectSelectionSet*>(m_pDoc->GetSelection()->GetSelectionSetOfMode(0));
	}
	// The item names, sorted: the rule decides membership, not order.
	std::vector<std::string> SortedNames()
	{
		CUtlVector<CMapNode*> nodes;
		Set()->GetObjects(&nodes);
		std::vector<std::string> names;
		for (CMapNode* node : nodes)
			names.push_back(node ? node->GetName() : "(null)");
		std::sort(names.begin(), names.end());
		return names;
	}
};
} // namespace

TEST_F(ObjectSetValidityTest, ChildrenOfASelectedGroupLeaveWhileTheirInterleavedCousinsStay)
{
	CMapNode* left = AddNode("left", nullptr, "CMapGroup");
	CMapNode* right = AddNode("right", nullptr, "CMapGroup");
	CMapNode* l1 = AddNode("l1", left);
	CMapNode* l2 = AddNode("l2", left);
	CMapNode* l3 = AddNode("l3", left);
	CMapNode* r1 = AddNode("r1", right);
	CMapNode* r2 = AddNode("r2", right);
	CObjectSelectionSet* set = Set();
	ASSERT_TRUE(set->IsTrackingChanges());

	// Parents alternate along the items, so no answer for one parent may be taken for the next node's.
	for (CMapNode* node : {l1, r1, l2, r2, l3})
		set->SelectObject(node, SELECTION_MODE_ADD);
	EXPECT_EQ(SortedNames(), (std::vector<std::string>{"l1", "l2", "l3", "r1", "r2"}));

	set->SelectObject(left, SELECTION_MODE_ADD);
	EXPECT_EQ(SortedNames(), (std::vector<std::string>{"left", "r1", "r2"}));

	// The group leaves; its children are valid again on the next delivery.
	set->SelectObject(left, SELECTION_MODE_REMOVE);
	set->SelectObject(l2, SELECTION_MODE_ADD);
	EXPECT_EQ(SortedNames(), (std::vector<std::string>{"l2", "r1", "r2"}));
	set->SelectObject(l1, SELECTION_MODE_ADD);
	EXPECT_EQ(SortedNames(), (std::vector<std::string>{"l1", "l2", "r1", "r2"}));
}

TEST_F(ObjectSetValidityTest, EachDeliveryJudgesTheAncestorsItFindsThen)
{
	CMapNode* outer = AddNode("outer", nullptr, "CMapGroup");
	CMapNode* inner = AddNode("inner", outer, "CMapGroup");
	CMapNode* deep1 = AddNode("deep1", inner);
	CMapNode* deep2 = AddNode("deep2", inner);
	CMapNode* loose = AddNode("loose");
	CObjectSelectionSet* set = Set();

	// A selected grandparent counts like a parent, for every child of the same parent.
	set->SelectObject(outer, SELECTION_MODE_ADD);
	set->SelectObject(loose, SELECTION_MODE_ADD);
	EXPECT_EQ(SortedNames(), (std::vector<std::string>{"loose", "outer"}));
	for (CMapNode* node : {deep1, deep2})
	{
		set->SelectObject(node, SELECTION_MODE_ADD);
		EXPECT_EQ(SortedNames(), (std::vector<std::string>{"loose", "outer"})) << node->GetName();
	}

	// With the grandparent gone the same children, asked about in a new delivery, stay.
	set->SelectObject(outer, SELECTION_MODE_REMOVE);
	set->SelectObject(deep1, SELECTION_MODE_ADD);
	set->SelectObject(deep2, SELECTION_MODE_ADD);
	EXPECT_EQ(SortedNames(), (std::vector<std::string>{"deep1", "deep2", "loose"}));

	// Several given at once: those below a node selected before the call are refused, the rest are taken.
	set->SelectObject(inner, SELECTION_MODE_ADD);
	EXPECT_EQ(SortedNames(), (std::vector<std::string>{"inner", "loose"}));
	CUtlVector<CMapNode*> both;
	both.AddToTail(deep1);
	both.AddToTail(outer);
	both.AddToTail(deep2);
	set->SelectObject(inner, SELECTION_MODE_REMOVE);
	set->SelectObjects(both, SELECTION_MODE_ADD);
	EXPECT_EQ(SortedNames(), (std::vector<std::string>{"loose", "outer"}))
		<< "the delivery after the addition drops the children of the newly selected group";

	// Outside any delivery the rule reads the tree as it stands.
	EXPECT_FALSE(set->IsItemValid(deep1));
	set->SelectObject(outer, SELECTION_MODE_REMOVE);
	EXPECT_TRUE(set->IsItemValid(deep1));
}

// Given several nodes at once, each is judged against the nodes taken before it in the list: one below an earlier
// taken node is refused, one above a later node is not. A set without owner has no delivery to drop children later,
// so a stored set loaded with a group and its member keeps the group alone.
TEST_F(ObjectSetValidityTest, SeveralGivenAtOnceAreJudgedAgainstTheOnesTakenBeforeThem)
{
	CMapNode* outer = AddNode("outer", nullptr, "CMapGroup");
	CMapNode* inner = AddNode("inner", outer, "CMapGroup");
	CMapNode* deep = AddNode("deep", inner);
	CMapNode* other = AddNode("other", inner);
	CMapNode* loose = AddNode("loose");
	struct Case_t
	{
		const char* m_pWhat;
		std::vector<CMapNode*> m_Given;
		std::vector<std::string> m_Kept;
	};
	const Case_t cases[] = {
		{"group first", {outer, deep, loose}, {"loose", "outer"}},
		{"grandchild below a middle group taken first", {inner, loose, deep, other}, {"inner", "loose"}},
		{"refused parent does not shelter its child", {outer, inner, deep}, {"outer"}},
		{"members before their group stay", {deep, other, inner}, {"deep", "inner", "other"}},
		{"unrelated nodes", {deep, loose}, {"deep", "loose"}},
	};
	for (const Case_t& c : cases)
	{
		CObjectSelectionSet untracked;
		ASSERT_FALSE(untracked.IsTrackingChanges());
		CUtlVector<CMapNode*> given;
		for (CMapNode* node : c.m_Given)
			given.AddToTail(node);
		EXPECT_TRUE(untracked.SelectObjects(given, SELECTION_MODE_ADD)) << c.m_pWhat;
		CUtlVector<CMapNode*> nodes;
		untracked.GetObjects(&nodes);
		std::vector<std::string> names;
		for (CMapNode* node : nodes)
			names.push_back(node->GetName());
		std::sort(names.begin(), names.end());
		EXPECT_EQ(names, c.m_Kept) << c.m_pWhat;
	}

	// A stale stored form that names a group before a member of it loads the group alone, in the stored order.
	CObjectSelectionSet stored;
	CUtlVector<CMapNode*> pair;
	pair.AddToTail(loose);
	pair.AddToTail(deep);
	stored.SelectObjects(pair, SELECTION_MODE_ADD);
	ASSERT_EQ(stored.GetCount(), 2);
	CSelectionSetDataElement* element = stored.CreateDataElement(m_pDoc->GetFileId());
	ASSERT_NE(element, nullptr);
	CDmAttribute* entries = element->FindAttribute("selectedObjects");
	ASSERT_NE(entries, nullptr);
	CDmArrayAttributeOp<DmElementHandle_t> op(entries);
	op.InsertBefore(0, outer->GetHandle());
	CObjectSelectionSet loaded;
	loaded.LoadFromDataElement(element);
	CUtlVector<CMapNode*> loadedNodes;
	loaded.GetObjects(&loadedNodes);
	ASSERT_EQ(loadedNodes.Count(), 2);
	EXPECT_EQ(loadedNodes[0], outer);
	EXPECT_EQ(loadedNodes[1], loose);
	g_pDataModel->DestroyElement(element->GetHandle());
}
