// The node's tree: refusals, reparenting with its events, names kept unique in a world, walks and their filters, and
// walks over trees far deeper than any fixed stack.
#include "mapnodetestfixture.h"

#include <datamodel/dmarrayattributeop.h>

#include <set>
#include <string>
#include <vector>

namespace
{
// Appends to a node's stored child list only, as a file read gives it before anything links the child.
void ListAsChild(CMapNode* parent, const CMapNode* child)
{
	CDmArrayAttributeOp<DmElementHandle_t> children(parent->CDmElement::FindAttribute("children"));
	children.InsertBefore(children.Count(), child->GetHandle());
}
} // namespace

TEST_F(MapNodeTest, AddChildRefusesNullSelfExistingChildAndCycles)
{
	CMapNode* a = AddNode("a");
	CMapNode* b = AddNode("b", a);
	struct Case_t
	{
		const char* m_pLabel;
		CMapNode* m_pParent;
		CMapNode* m_pChild;
	} cases[] = {
		{"null child", a, nullptr},
		{"itself", a, a},
		{"existing direct child", a, b},
		{"its own parent (cycle)", b, a},
		{"the world under a node (cycle)", b, m_pWorld},
	};
	for (const Case_t& c : cases)
	{
		m_Events.clear();
		EXPECT_FALSE(c.m_pParent->AddChild(c.m_pChild)) << c.m_pLabel;
		EXPECT_TRUE(m_Events.empty()) << c.m_pLabel;
	}
	EXPECT_EQ(a->GetChildCount(), 1);
	EXPECT_EQ(b->GetParent(), a);
	EXPECT_EQ(a->GetParent(), m_pWorld);
}

TEST_F(MapNodeTest, ReparentingSendsOneEventWithTheNewParentAndDetachingSendsNone)
{
	CMapNode* a = AddNode("a");
	CMapNode* b = AddNode("b");
	CMapNode* child = AddNode("child", a);
	m_Events.clear();
	child->SetParent(a);
	EXPECT_TRUE(m_Events.empty()) << "same parent";
	ASSERT_TRUE(b->AddChild(child));
	EXPECT_EQ(m_Events, (std::vector<std::string>{"reparented"}));
	EXPECT_EQ(m_LastNewParent, b);
	EXPECT_EQ(a->GetChildCount(), 0);
	EXPECT_EQ(b->GetChild(0), child);
	m_Events.clear();
	b->RemoveChild(child, true);
	EXPECT_TRUE(m_Events.empty()) << "a detached node has no document";
	EXPECT_EQ(child->GetParent(), nullptr);
	EXPECT_EQ(b->GetChildCount(), 0);
}

TEST_F(MapNodeTest, NodesEnteringAWorldGetIdsAndKeepTakenOnes)
{
	CMapNode* first = AddNode("first");
	EXPECT_EQ(first->GetNodeID(), 2);
	EXPECT_NE(first->GetReferenceID(), 0u);

	// The counter at 57: the next node takes 57 and the counter moves on.
	while (m_pWorld->GetNextNodeID() < 57)
		m_pWorld->TakeNextNodeID();
	CMapNode* counted = AddNode("counted");
	EXPECT_EQ(counted->GetNodeID(), 57);
	EXPECT_EQ(m_pWorld->GetNextNodeID(), 58);

	CMapNode* kept = NewNode("kept");
	kept->SetNodeIDUnlessInWorld(12);
	ASSERT_TRUE(m_pWorld->AddChild(kept));
	EXPECT_EQ(kept->GetNodeID(), 12);
	kept->SetNodeIDUnlessInWorld(99);
	EXPECT_EQ(kept->GetNodeID(), 12) << "inside a world the id stays";
	EXPECT_EQ(m_pWorld->FindNodeByNodeID(12), kept);

	// A copy carries the reference id; entering the same world gives it a fresh one.
	CMapNode* copy = NewNode("copy");
	copy->SetReferenceID(first->GetReferenceID());
	ASSERT_TRUE(m_pWorld->AddChild(copy));
	EXPECT_NE(copy->GetReferenceID(), first->GetReferenceID());
	EXPECT_NE(copy->GetReferenceID(), 0u);
	EXPECT_EQ(m_pWorld->FindNodeByReferenceID(first->GetReferenceID()), first);

	// Unique-id paths run from the world down.
	char text[64];
	ASSERT_TRUE(CMapNode::FormatUniqueIdPath(counted->GetUniqueIdPath(), text, sizeof(text), ':'));
	// The world's own id is dropped: a node of the document's world is named by its own id.
	EXPECT_STREQ(text, "57");
}

TEST_F(MapNodeTest, ReferenceIdsHashTheUniqueIdHalvesAndAreNeverZero)
{
	uint8 bytes[16] = {};
	const uint64 id = CMapNode::ReferenceIDFromUniqueId(bytes);
	EXPECT_NE(id, 0u);
	EXPECT_EQ(uint32(id), uint32(id >> 32)) << "equal halves hash alike";
	bytes[9] = 1;
	const uint64 other = CMapNode::ReferenceIDFromUniqueId(bytes);
	EXPECT_EQ(uint32(other), uint32(id)) << "the low word comes from bytes 0 to 7";
	EXPECT_NE(uint32(other >> 32), uint32(id >> 32));
	EXPECT_NE(CMapNode::NewReferenceID(), CMapNode::NewReferenceID());
}

TEST_F(MapNodeTest, FreshReferenceIdsStayDistinctAcrossManyNodes)
{
	// Several thousand ids: fresh random bytes are fetched many ids at a time, so this crosses many refills.
	std::set<uint64> seen;
	constexpr int kIds = 5000;
	for (int i = 0; i < kIds; ++i)
	{
		const uint64 id = CMapNode::NewReferenceID();
		ASSERT_NE(id, 0u);
		ASSERT_TRUE(seen.insert(id).second) << "id " << i << " repeats an earlier one";
	}
}

TEST_F(MapNodeTest, RenamingInAWorldStepsTrailingDigitsAsText)
{
	AddNode("crate");
	AddNode("crate7");
	AddNode("crate99999999999999999999");
	struct Case_t
	{
		const char* m_pAsked;
		const char* m_pGot;
	} cases[] = {
		{"crate", "crate1"},
		{"crate7", "crate8"},
		// Far past any integer: stepped as decimal text.
		{"crate99999999999999999999", "crate100000000000000000000"},
		{"free", "free"},
	};
	for (const Case_t& c : cases)
	{
		CMapNode* node = AddNode("other");
		m_Events.clear();
		node->SetName(c.m_pAsked);
		EXPECT_STREQ(node->GetName(), c.m_pGot) << c.m_pAsked;
		EXPECT_EQ(m_Events, (std::vector<std::string>{"renamed"})) << c.m_pAsked;
		m_Events.clear();
		node->SetName(node->GetName());
		EXPECT_TRUE(m_Events.empty()) << "same name";
	}
}

TEST_F(MapNodeTest, EventsStopWhileSuppressedAndWithoutADocument)
{
	CMapNode* node = AddNode("n");
	m_Events.clear();
	m_pDoc->PushEventSuppression();
	node->SetName("renamed");
	EXPECT_STREQ(node->GetName(), "renamed");
	EXPECT_TRUE(m_Events.empty());
	m_pDoc->PopEventSuppression();

	CMapNode* loose = NewNode("loose");
	loose->SetName("x");
	loose->SetTransformLocked(true);
	EXPECT_TRUE(m_Events.empty());
}

TEST_F(MapNodeTest, NodeEventsGoToTheDocumentAndThenToTheApplication)
{
	// Panels of the application listen on the global dispatcher, not on any one document's.
	CToolEventDispatcher& global = GetGlobalToolEventDispatcher()->m_Dispatcher;
	const auto onGlobal = [](void* context, const EventMapNodeRenamed_t* payload) {
		static_cast<std::vector<std::string>*>(context)->push_back(std::string("global ") + payload->m_pNode->GetName());
	};
	global.AddListener<EventMapNodeRenamed_t>(onGlobal, &m_Events);
	CMapNode* node = AddNode("n");
	m_Events.clear();
	node->SetName("renamed");
	m_pDoc->PushEventSuppression();
	node->SetName("quiet");
	m_pDoc->PopEventSuppression();
	global.RemoveListener<EventMapNodeRenamed_t>(onGlobal, &m_Events);
	EXPECT_EQ(m_Events, std::vector<std::string>({"renamed", "global renamed"}));
}

TEST_F(MapNodeTest, MapClassTestsCompareTheNameText)
{
	CMapNode* node = AddNode("n");
	// A copy of the name (as read from a file) must match like the literal.
	const std::string copy = "CMapNode";
	EXPECT_TRUE(node->IsMapClass(copy.c_str()));
	EXPECT_TRUE(node->IsKindOfMapClass(copy.c_str()));
	EXPECT_TRUE(m_pWorld->IsKindOfMapClass(copy.c_str()));
	EXPECT_FALSE(node->IsMapClass("CMapWorld"));
	EXPECT_FALSE(node->IsMapClass(nullptr));
}

TEST_F(MapNodeTest, WalksReportInOrderAndFilter)
{
	CMapNode* a = AddNode("a");
	CMapNode* a1 = AddNode("a1", a);
	CMapNode* a2 = AddNode("a2", a);
	CMapNode* b = AddNode("b");
	b->SetVisible(false);
	CMapNode* b1 = AddNode("b1", b);

	CUtlVector<CMapNode*> parentFirst, childrenFirst, visible, direct;
	m_pWorld->CollectDescendants(&parentFirst, nullptr, 0, MAPNODE_ORDER_PARENT_FIRST);
	m_pWorld->CollectDescendants(&childrenFirst, nullptr, 0, MAPNODE_ORDER_CHILDREN_FIRST);
	m_pWorld->CollectDescendants(&visible, nullptr, MAPNODE_FILTER_SKIP_HIDDEN, MAPNODE_ORDER_PARENT_FIRST);
	m_pWorld->CollectDescendants(&direct, nullptr, 0, 7);
	auto names = [](const CUtlVector<CMapNode*>& v) {
		std::string s;
		for (CMapNode* n : v)
			s += std::string(n->GetName()) + " ";
		return s;
	};
	EXPECT_EQ(names(parentFirst), "a a1 a2 b b1 ");
	EXPECT_EQ(names(childrenFirst), "a1 a2 a b1 b ");
	EXPECT_EQ(names(visible), "a a1 a2 ") << "a hidden node's visible children are left out too";
	EXPECT_EQ(names(direct), "a b ");
	(void)a1;
	(void)a2;
	(void)b1;

	int calls = 0;
	EXPECT_FALSE(m_pWorld->EnumChildren(
		[](CMapNode*, void* user) {
			++*static_cast<int*>(user);
			return *static_cast<int*>(user) == 2 ? 0 : 1;
		},
		&calls, nullptr, 0));
	EXPECT_EQ(calls, 2);
}

TEST_F(MapNodeTest, TheIteratorWalksSubtreesDeeperThanThirtyTwo)
{
	// A chain of 40 below the world: every level is reported in both orders.
	CMapNode* parent = m_pWorld;
	for (int i = 0; i < 40; ++i)
		parent = AddNode(("level" + std::to_string(i)).c_str(), parent);
	for (int order : {MAPNODE_ORDER_PARENT_FIRST, MAPNODE_ORDER_CHILDREN_FIRST})
	{
		CMapNodeIterator it;
		it.m_nOrder = order;
		int count = 0;
		CMapNode* first = nullptr;
		for (CMapNode* n = m_pWorld->FirstDescendant(it); n; n = CMapNode::NextDescendant(it))
		{
			if (!first)
				first = n;
			++count;
		}
		EXPECT_EQ(count, 40) << "order " << order;
		ASSERT_NE(first, nullptr);
		EXPECT_STREQ(first->GetName(), order == MAPNODE_ORDER_PARENT_FIRST ? "level0" : "level39");
	}
}

TEST_F(MapNodeTest, AChainOfAHundredThousandIsWalkedBoundedAndDestroyed)
{
	constexpr int kDepth = 100000;
	// Built from the bottom up, then placed in the world in one step.
	CMapNode* deepest = NewNode("deepest");
	CMapNode* top = deepest;
	for (int i = 1; i < kDepth; ++i)
	{
		CMapNode* node = NewNode("");
		ASSERT_TRUE(node->AddChild(top));
		top = node;
	}
	ASSERT_TRUE(m_pWorld->AddChild(top));
	EXPECT_GT(deepest->GetNodeID(), 1);
	EXPECT_EQ(deepest->GetMapDoc(), m_pDoc.get());
	CUtlVector<CMapNode*> all;
	top->CollectDescendants(&all, nullptr, 0, MAPNODE_ORDER_CHILDREN_FIRST);
	EXPECT_EQ(all.Count(), kDepth - 1);
	EXPECT_EQ(all[0], deepest);

	deepest->SetOrigin(Vector(5, 6, 7));
	top->UpdateBounds(0);
	EXPECT_EQ(top->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);
	EXPECT_EQ(top->GetTotalBounds().m_vMaxBounds, Vector(5, 6, 7));

	// Detaching and destroying the chain needs no call depth either.
	m_pWorld->RemoveChild(top, false);
	g_pDataModel->DestroyElement(top->GetHandle());
	EXPECT_LT(g_pDataModel->GetLiveElementCount(), 10);
}

TEST_F(MapNodeTest, DestroyingATreeWhoseChildrenListsCycleEnds)
{
	// As a file can give it before the world's first walk repairs it: b lists its parent a, and c twice.
	CMapNode* a = NewNode("a");
	CMapNode* b = NewNode("b");
	CMapNode* c = NewNode("c");
	ASSERT_TRUE(a->AddChild(b));
	ASSERT_TRUE(b->AddChild(c));
	ListAsChild(b, a);
	ListAsChild(b, c);
	const DmElementHandle_t handles[] = {a->GetHandle(), b->GetHandle(), c->GetHandle()};
	g_pDataModel->DestroyElement(a->GetHandle());
	for (DmElementHandle_t h : handles)
		EXPECT_EQ(g_pDataModel->GetElement(h), nullptr);
}

TEST_F(MapNodeTest, ChildListsThatWouldCloseACycleLinkNoParent)
{
	// As a damaged file gives them before its trees are checked: b lists its parent a, and c lists itself.
	CMapNode* a = NewNode("a");
	CMapNode* b = NewNode("b");
	CMapNode* c = NewNode("c");
	ASSERT_TRUE(a->AddChild(b));
	ASSERT_TRUE(b->AddChild(c));
	ListAsChild(b, a);
	ListAsChild(c, c);
	b->Resolve();
	c->Resolve();
	a->Resolve();
	EXPECT_EQ(a->GetParent(), nullptr) << "a was linked below its own child";
	EXPECT_EQ(b->GetParent(), a);
	EXPECT_EQ(c->GetParent(), b) << "c was linked below itself";
	// The walks up end: neither node is in a world.
	if (a->GetParent() == nullptr && c->GetParent() == b)
	{
		EXPECT_EQ(c->GetWorld(), nullptr);
		EXPECT_TRUE(c->IsDescendantOf(a));
	}
	g_pDataModel->DestroyElement(a->GetHandle());
}

TEST_F(MapNodeTest, ChildListsLinkTheirChildrenDownToTheDeepestLevelAMapMayHave)
{
	// A chain of 513 links (the deepest a map may nest) read in as lists, top first: every link is made.
	std::vector<CMapNode*> chain{NewNode("top")};
	for (int i = 0; i < 513; ++i)
	{
		CMapNode* node = NewNode("");
		ListAsChild(chain.back(), node);
		chain.push_back(node);
	}
	for (CMapNode* node : chain)
		node->Resolve();
	for (size_t i = 1; i < chain.size(); ++i)
		ASSERT_EQ(chain[i]->GetParent(), chain[i - 1]) << "level " << i;
	g_pDataModel->DestroyElement(chain.front()->GetHandle());
}
