// Building the world in bulk: added nodes are registered but not announced, their post-load steps wait for the end of
// the bracket; and the shown state a node can be given directly.
#include "mapdoctestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/mapdocevents.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A node that, as entities and prefabs do, leaves its post-load step to the end of a load.
class CBulkBuildTestNode : public CMapNode
{
	DECLARE_MAP_CLASS(CBulkBuildTestNode, CMapNode)

	void RegisterRenderables(CMapDoc* doc) override
	{
		CMapNode::RegisterRenderables(doc);
		if (doc)
			doc->DeferUntilLoaded(this);
	}
	void PostLoadInDocument() override
	{
		++m_nPostLoads;
		if (m_pPostLoadOrder)
			m_pPostLoadOrder->push_back(m_nTag);
	}
	void MarkRenderDirty(uint32 flags) override
	{
		CMapNode::MarkRenderDirty(flags);
		++m_nRenderDirty;
	}
	int m_nPostLoads = 0;
	int m_nRenderDirty = 0;
	int m_nTag = 0;
	std::vector<int>* m_pPostLoadOrder = nullptr;
};
IMPLEMENT_ELEMENT_FACTORY_LIST(CBulkBuildTestNode, CBulkBuildTestNode, CMapNode, 0)

class MapDocBulkBuildTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		m_pDoc->GetToolEventDispatcher()->AddListener<EventObjectAddedToDocument_t>(
			[](void* self, const EventObjectAddedToDocument_t*) { ++static_cast<MapDocBulkBuildTest*>(self)->m_nAdded; },
			this);
	}
	CBulkBuildTestNode* AddTestNode(const char* name)
	{
		auto* node = static_cast<CBulkBuildTestNode*>(MakeNode("CBulkBuildTestNode", name));
		if (node)
			m_pDoc->AddObject(node);
		return node;
	}
	int m_nAdded = 0;
};
} // namespace

TEST_F(MapDocBulkBuildTest, NodesAddedInBulkAreRegisteredUnannouncedAndFinishedAtTheEnd)
{
	CBulkBuildTestNode* before = AddTestNode("before");
	ASSERT_NE(before, nullptr);
	const int announced = m_nAdded;
	ASSERT_GT(announced, 0) << "outside a bulk build every add is announced";
	EXPECT_EQ(before->m_nPostLoads, 0) << "nothing is deferred outside a load";

	m_pDoc->SetWorldBulkBuild(true);
	EXPECT_TRUE(m_pDoc->GetWorld()->IsLoading());
	CBulkBuildTestNode* a = AddTestNode("a");
	CBulkBuildTestNode* b = AddTestNode("b");
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(m_nAdded, announced);
	EXPECT_EQ(m_pDoc->GetWorld()->FindNodeByNodeID(a->GetNodeID()), a) << "registered all the same";
	EXPECT_EQ(a->m_nPostLoads, 0);

	// Brackets nest: the held-back steps run when the outermost one ends, once each.
	m_pDoc->SetWorldBulkBuild(true);
	m_pDoc->SetWorldBulkBuild(false);
	EXPECT_EQ(a->m_nPostLoads, 0);
	m_pDoc->SetWorldBulkBuild(false);
	EXPECT_FALSE(m_pDoc->GetWorld()->IsLoading());
	EXPECT_EQ(a->m_nPostLoads, 1);
	EXPECT_EQ(b->m_nPostLoads, 1);
	EXPECT_EQ(before->m_nPostLoads, 0);
	// An end without a start changes nothing.
	m_pDoc->SetWorldBulkBuild(false);
	EXPECT_FALSE(m_pDoc->GetWorld()->IsLoading());
	EXPECT_EQ(a->m_nPostLoads, 1);

	AddTestNode("after");
	EXPECT_GT(m_nAdded, announced);
}

TEST_F(MapDocBulkBuildTest, TheShownStateIsStoredAndDirtiesTheRenderDataOnAChange)
{
	CBulkBuildTestNode* node = AddTestNode("shown");
	ASSERT_NE(node, nullptr);
	EXPECT_TRUE(node->GetEffectiveVisibility());
	node->m_nRenderDirty = 0;
	node->SetShownState(true);
	EXPECT_EQ(node->m_nRenderDirty, 0) << "unchanged";
	node->SetShownState(false);
	EXPECT_FALSE(node->GetEffectiveVisibility());
	EXPECT_EQ(node->m_nRenderDirty, 1);
	node->SetShownState(true);
	EXPECT_TRUE(node->GetEffectiveVisibility());
	EXPECT_EQ(node->m_nRenderDirty, 2);
}

TEST_F(MapDocBulkBuildTest, NodesRemovedBeforeTheEndGetNoPostLoadStepAndTheRestKeepTheirOrder)
{
	m_pDoc->SetWorldBulkBuild(true);
	std::vector<int> order;
	std::vector<CBulkBuildTestNode*> nodes;
	// Enough nodes that most of the waiting list goes; every fifth asks a second time, as a node registered again
	// during a load does, and gets its step twice.
	for (int i = 0; i < 40; ++i)
	{
		CBulkBuildTestNode* node = AddTestNode(("n" + std::to_string(i)).c_str());
		ASSERT_NE(node, nullptr);
		node->m_nTag = i;
		node->m_pPostLoadOrder = &order;
		nodes.push_back(node);
	}
	for (int i = 0; i < 40; i += 5)
		m_pDoc->DeferUntilLoaded(nodes[size_t(i)]);
	std::vector<int> expected;
	for (int i = 0; i < 40; ++i)
	{
		if (i % 4 == 3)
			expected.push_back(i);
		else
			m_pDoc->RemoveObject(nodes[size_t(i)], MAPDOC_REMOVE_KEEP_ELEMENT);
	}
	for (int i = 0; i < 40; i += 5)
	{
		if (i % 4 == 3)
			expected.push_back(i);
	}
	m_pDoc->SetWorldBulkBuild(false);
	EXPECT_EQ(order, expected);
	for (int i = 0; i < 40; ++i)
	{
		if (i % 4 != 3)
		{
			EXPECT_EQ(nodes[size_t(i)]->m_nPostLoads, 0) << "n" << i << " left the document before the end";
		}
	}
}
