// A lookup by id path answers the first child (in child order) holding each id, the same as a walk of the child list,
// however the list and the ids of its children were changed since the last lookup.
#include "mapnodetestfixture.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmattribute.h>

#include <functional>
#include <string>
#include <vector>

namespace childidlookuptest
{
CMapNode* FirstChildWithIdByWalk(const CMapNode* parent, int32 id)
{
	for (int i = 0; i < parent->GetChildCount(); ++i)
	{
		CMapNode* child = parent->GetChild(i);
		if (child && child->GetNodeID() == id)
			return child;
	}
	return nullptr;
}

CMapNode* LookUp(CMapNode* parent, int32 id)
{
	MapNodeIdList_t path;
	path.AddToTail(id);
	return parent->FindChildByIdPath(path, nullptr);
}

// Every id from below the smallest to past the largest, so missing ids are asked too.
void ExpectLookupsMatchWalk(CMapNode* parent, const char* step)
{
	for (int32 id = -2; id <= 70; ++id)
		EXPECT_EQ(LookUp(parent, id), FirstChildWithIdByWalk(parent, id)) << step << ": id " << id;
}

CDmAttribute* ChildrenOf(CMapNode* node) { return static_cast<CDmElement*>(node)->CDmElement::FindAttribute("children"); }
} // namespace childidlookuptest

class MapNodeChildIdLookupTest : public MapNodeTest
{
protected:
	// A parent outside the world with 40 children: ids 10..49, with 20..24 held twice (the copies after the first
	// forty), as a paste leaves them before renumbering.
	void SetUp() override
	{
		MapNodeTest::SetUp();
		m_pParent = NewNode("parent");
		for (int i = 0; i < 40; ++i)
			AddChildWithId(10 + i);
		for (int i = 0; i < 5; ++i)
			AddChildWithId(20 + i);
	}
	void TearDown() override
	{
		m_pParent->DestroyElementTree(TD_ALL);
		MapNodeTest::TearDown();
	}
	CMapNode* AddChildWithId(int32 id)
	{
		CMapNode* child = NewNode("child");
		child->SetNodeIDUnlessInWorld(id);
		EXPECT_TRUE(m_pParent->AddChild(child));
		return child;
	}
	CMapNode* m_pParent = nullptr;
};

TEST_F(MapNodeChildIdLookupTest, FirstChildWithAnIdAcrossChangesOfTheList)
{
	using namespace childidlookuptest;
	struct Step_t
	{
		const char* m_pName;
		std::function<void(CMapNode*)> m_Change;
	};
	const std::vector<Step_t> steps = {
		{"as built", [](CMapNode*) {}},
		{"first holder of a repeated id removed",
			[](CMapNode* p) { p->RemoveChild(FirstChildWithIdByWalk(p, 21), false); }},
		{"a child with a new id added",
			[this](CMapNode*) { AddChildWithId(60); }},
		{"a child with an id already held added at the end",
			[this](CMapNode*) { AddChildWithId(30); }},
		{"list reversed through the element",
			[](CMapNode* p) {
				std::vector<DmElementHandle_t> handles(p->GetChildHandles().begin(), p->GetChildHandles().end());
				std::vector<DmElementHandle_t> reversed(handles.rbegin(), handles.rend());
				CDmArrayAttributeOp<DmElementHandle_t>(ChildrenOf(p)).CopyArray(reversed.data(), int(reversed.size()));
			}},
		{"two children swapped in place",
			[](CMapNode* p) {
				CDmArrayAttributeOp<DmElementHandle_t> op(ChildrenOf(p));
				const DmElementHandle_t a = p->GetChildHandles()[2];
				const DmElementHandle_t b = p->GetChildHandles()[30];
				op.Set(2, b);
				op.Set(30, a);
			}},
		{"an id changed through the node",
			[](CMapNode* p) { p->GetChild(35)->SetNodeIDUnlessInWorld(22); }},
		{"an id changed through its attribute",
			[](CMapNode* p) { static_cast<CDmElement*>(p->GetChild(0))->CDmElement::FindAttribute("nodeID")->template SetValue<int>(23); }},
		{"a child destroyed in place",
			[](CMapNode* p) { g_pDataModel->DestroyElement(FirstChildWithIdByWalk(p, 23)->GetHandle()); }},
		{"every child removed but a few",
			[](CMapNode* p) {
				// The destroyed child's handle stays listed; every living child but the last three leaves.
				for (int i = p->GetChildCount() - 4; i >= 0; --i)
					if (CMapNode* child = p->GetChild(i))
						p->RemoveChild(child, false);
			}},
	};
	for (const Step_t& step : steps)
	{
		step.m_Change(m_pParent);
		ExpectLookupsMatchWalk(m_pParent, step.m_pName);
	}
}

TEST_F(MapNodeChildIdLookupTest, UndoOfAnIdWriteIsSeen)
{
	using namespace childidlookuptest;
	CMapNode* late = m_pParent->GetChild(42); // the second holder of 22
	ASSERT_EQ(LookUp(m_pParent, 22), m_pParent->GetChild(12));
	ASSERT_EQ(LookUp(m_pParent, 5), nullptr);

	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("renumber", "renumber");
	m_pParent->GetChild(12)->SetNodeIDUnlessInWorld(5);
	g_pDataModel->PopUndo();
	g_pDataModel->SetUndoEnabled(false);
	EXPECT_EQ(LookUp(m_pParent, 22), late);
	EXPECT_EQ(LookUp(m_pParent, 5), m_pParent->GetChild(12));

	g_pDataModel->Undo();
	ASSERT_EQ(m_pParent->GetChild(12)->GetNodeID(), 22);
	EXPECT_EQ(LookUp(m_pParent, 22), m_pParent->GetChild(12)) << "the first holder is back";
	EXPECT_EQ(LookUp(m_pParent, 5), nullptr);
	ExpectLookupsMatchWalk(m_pParent, "after undo");
}

TEST_F(MapNodeChildIdLookupTest, PathThroughTwoLongLevels)
{
	using namespace childidlookuptest;
	CMapNode* middle = FirstChildWithIdByWalk(m_pParent, 20);
	std::vector<CMapNode*> grand;
	for (int i = 0; i < 30; ++i)
	{
		CMapNode* g = NewNode("grandchild");
		g->SetNodeIDUnlessInWorld(100 + i % 20); // ids 100..109 twice
		ASSERT_TRUE(middle->AddChild(g));
		grand.push_back(g);
	}
	MapNodeIdList_t path;
	path.AddToTail(107);
	path.AddToTail(20);
	EXPECT_EQ(m_pParent->FindChildByIdPath(path, nullptr), grand[7]);
	middle->RemoveChild(grand[7], false);
	MapNodeIdList_t again;
	again.AddToTail(107);
	again.AddToTail(20);
	EXPECT_EQ(m_pParent->FindChildByIdPath(again, nullptr), grand[27]);
}
