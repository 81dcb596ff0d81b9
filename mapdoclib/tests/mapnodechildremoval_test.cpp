// Children detached one at a time from a long list leave the others in their order, whatever order they go in and
// whatever else changed the list in between (appends, inserts and rewrites of the "children" array from outside).
#include "mapnodetestfixture.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmattribute.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace childremovaltest
{
CDmAttribute* ChildrenOf(CMapNode* node) { return static_cast<CDmElement*>(node)->CDmElement::FindAttribute("children"); }
} // namespace childremovaltest

class MapNodeChildRemovalTest : public MapNodeTest
{
protected:
	// 100 children: long enough that a removal does not search the list.
	void SetUp() override
	{
		MapNodeTest::SetUp();
		m_pParent = NewNode("parent");
		m_pOther = NewNode("other");
		for (int i = 0; i < 100; ++i)
			Append();
	}
	void TearDown() override
	{
		for (CMapNode* node : m_Detached)
			g_pDataModel->DestroyElement(node->GetHandle());
		m_pOther->DestroyElementTree(TD_ALL);
		m_pParent->DestroyElementTree(TD_ALL);
		MapNodeTest::TearDown();
	}
	void Append()
	{
		CMapNode* child = NewNode("child");
		ASSERT_TRUE(m_pParent->AddChild(child));
		m_Expected.push_back(child);
	}
	void Remove(int at)
	{
		CMapNode* child = m_Expected[size_t(at)];
		m_pParent->RemoveChild(child, false);
		EXPECT_EQ(child->GetParent(), nullptr);
		m_Expected.erase(m_Expected.begin() + at);
		m_Detached.push_back(child);
	}
	// The list as the test expects it, written from outside (as undo and loads do) without the node's own calls.
	void WriteListFromOutside()
	{
		std::vector<DmElementHandle_t> handles;
		for (CMapNode* child : m_Expected)
			handles.push_back(child->GetHandle());
		CDmArrayAttributeOp<DmElementHandle_t>(childremovaltest::ChildrenOf(m_pParent))
			.CopyArray(handles.data(), int(handles.size()));
	}
	void ExpectList(const char* step) const
	{
		ASSERT_EQ(m_pParent->GetChildCount(), int(m_Expected.size())) << step;
		for (int i = 0; i < m_pParent->GetChildCount(); ++i)
		{
			EXPECT_EQ(m_pParent->GetChild(i), m_Expected[size_t(i)]) << step << ": child " << i;
			EXPECT_EQ(m_Expected[size_t(i)]->GetParent(), m_pParent) << step << ": child " << i;
		}
	}

	CMapNode* m_pParent = nullptr;
	CMapNode* m_pOther = nullptr;
	std::vector<CMapNode*> m_Expected;
	std::vector<CMapNode*> m_Detached;
};

TEST_F(MapNodeChildRemovalTest, RemovalsKeepTheOrderAcrossChangesOfTheList)
{
	struct Step_t
	{
		const char* m_pName;
		std::function<void()> m_Change;
	};
	const std::vector<Step_t> steps = {
		{"last ten, last first", [&] { for (int i = 0; i < 10; ++i) Remove(int(m_Expected.size()) - 1); }},
		{"first five, first first", [&] { for (int i = 0; i < 5; ++i) Remove(0); }},
		{"every third from the middle on", [&] { for (int i = 40; i < int(m_Expected.size()); i += 2) Remove(i); }},
		{"appends, then two removals", [&] { Append(); Append(); Append(); Remove(7); Remove(int(m_Expected.size()) - 2); }},
		{"one removal between appends", [&] { Append(); Remove(3); Append(); Remove(20); Append(); }},
		{"list written reversed from outside, then removals",
			[&] {
				std::reverse(m_Expected.begin(), m_Expected.end());
				WriteListFromOutside();
				Remove(1);
				Remove(30);
				Remove(2);
			}},
		{"outside insert in front, then removals",
			[&] {
				CMapNode* moved = m_Expected.back();
				m_Expected.pop_back();
				m_Expected.insert(m_Expected.begin() + 4, moved);
				WriteListFromOutside();
				Remove(10);
				Remove(4);
				Remove(11);
			}},
		{"scattered down to a short list",
			[&] {
				for (int i = 0; m_Expected.size() > 50; i += 7)
					Remove(i % int(m_Expected.size()));
			}},
		{"the rest, alternating ends",
			[&] {
				for (bool last = true; !m_Expected.empty(); last = !last)
					Remove(last ? int(m_Expected.size()) - 1 : 0);
			}},
	};
	for (const Step_t& step : steps)
	{
		step.m_Change();
		ExpectList(step.m_pName);
	}
}

TEST_F(MapNodeChildRemovalTest, RemovingANodeThatIsNotAChildChangesNothing)
{
	CMapNode* elsewhere = NewNode("elsewhere");
	ASSERT_TRUE(m_pOther->AddChild(elsewhere));
	Remove(99);
	Remove(98);
	// Asked of the wrong parent, and again after it already went: the list and both parents stay as they were.
	m_pParent->RemoveChild(elsewhere, true);
	m_pParent->RemoveChild(m_Detached.back(), true);
	EXPECT_EQ(elsewhere->GetParent(), m_pOther);
	EXPECT_EQ(m_pOther->GetChildCount(), 1);
	ExpectList("after removals of non-children");
	// A child moved to another parent leaves this list at its place.
	CMapNode* moved = m_Expected[50];
	ASSERT_TRUE(m_pOther->AddChild(moved));
	m_Expected.erase(m_Expected.begin() + 50);
	ExpectList("after a child moved away");
	EXPECT_EQ(m_pOther->GetChild(1), moved);
}
