// What the node base answers and passes on through its helpers: the renderable and pivot queries and the pivot origin,
// the notice that a node it depends on changed, the refresh, the key-value block, and world membership (helpers leave
// a world with their node and join the next one it enters).
#include "mapdoctestsupport.h"

#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/keyvalues.h>

#include <gtest/gtest.h>

#include <string>

namespace nodehelperforwarding_test
{
// A helper whose claims are set by the test and that counts what it is told.
class CHelperForwardingProbe final : public CBaseHelper
{
public:
	CHelperForwardingProbe(bool renderable, bool pivot, const Vector& pivotOrigin, const char* key)
		: m_bRenderable(renderable), m_bPivot(pivot), m_vPivot(pivotOrigin), m_Key(key)
	{
	}
	void* GetManipulatorTarget() override { return nullptr; }
	bool HasRenderable() const override { return m_bRenderable; }
	bool HasPivot() const override { return m_bPivot; }
	// Counts the call as well as writing the pivot, so a test can tell a helper that was never
	// asked from one whose answer happened to equal the old origin.
	void ApplyOrigin(Vector* origin) override
	{
		++m_nApplied;
		*origin = m_vPivot;
	}
	// Only the last node and change are kept; the count is what shows a notice delivered twice or
	// not at all.
	void OnReferencedNodeChanged(CMapNode* node, int32 change) override
	{
		m_pChangedNode = node;
		m_nChange = change;
		++m_nReferenceNotices;
	}
	void Refresh() override { ++m_nRefreshes; }
	// The result is true even when no block is passed and nothing is written, so a false from the
	// node's own WriteKeyValues cannot have come from this helper.
	bool WriteKeyValues(KeyValues* kv) override
	{
		if (kv)
			kv->SetString(m_Key.c_str(), "written");
		return true;
	}
	void OnAddedToWorld(CMapWorld* world) override
	{
		m_pWorld = world;
		++m_nJoined;
	}
	void OnRemovedFromWorld(CMapWorld* world) override
	{
		// The world is forgotten only if it is the one joined last. A notice naming another world
		// still counts in m_nLeft but leaves m_pWorld set, so a test that checks both notices the
		// mismatch.
		if (m_pWorld == world)
			m_pWorld = nullptr;
		++m_nLeft;
	}

	bool m_bRenderable;
	bool m_bPivot;
	Vector m_vPivot;
	std::string m_Key;
	int m_nApplied = 0;
	CMapNode* m_pChangedNode = nullptr;
	int32 m_nChange = -1;
	int m_nReferenceNotices = 0;
	int m_nRefreshes = 0;
	CMapWorld* m_pWorld = nullptr;
	int m_nJoined = 0;
	int m_nLeft = 0;
};

class MapNodeHelperForwardingTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	// Each call adds one probe beside those the node already has, so calling it twice gives a node
	// with two helpers. The returned pointer is for reading the counters; the tests never delete
	// it.
	CHelperForwardingProbe* Attach(CMapNode* node, bool renderable, bool pivot, const Vector& pivotOrigin = Vector(),
		const char* key = "probe_key")
	{
		auto* helper = new CHelperForwardingProbe(renderable, pivot, pivotOrigin, key);
		CBaseHelper* list[] = {helper};
		node->AddHelpers(list, 1, m_pDoc.get());
		return helper;
	}
};

TEST_F(MapNodeHelperForwardingTest, RenderableAndPivotQueriesAnswerWhatAnyHelperClaims)
{
	struct Case_t
	{
		const char* m_pszName;
		// Expected values are the "or" of the two helpers, taken separately for each query. In the
		// last case the first helper gives only the renderable and the second only the pivot, yet
		// the node answers true to both.
		bool m_bFirstRenderable, m_bFirstPivot, m_bSecondRenderable, m_bSecondPivot;
		bool m_bRenderable, m_bPivot;
	};
	const Case_t cases[] = {
		{"neither claims", false, false, false, false, false, false},
		{"the second is renderable", false, false, true, false, true, false},
		{"the first has a pivot", false, true, false, false, false, true},
		{"split between two helpers", true, false, false, true, true, true},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		// A new node for each case, since helpers attached in an earlier case would add their
		// claims to this one.
		CMapNode* node = AddNode("node");
		EXPECT_FALSE(node->HasRenderableHelper()) << "no helper, no claim";
		EXPECT_FALSE(node->HasPivotHelper());
		Attach(node, c.m_bFirstRenderable, c.m_bFirstPivot);
		Attach(node, c.m_bSecondRenderable, c.m_bSecondPivot);
		EXPECT_EQ(node->HasRenderableHelper(), c.m_bRenderable);
		EXPECT_EQ(node->HasPivotHelper(), c.m_bPivot);
	}
}

TEST_F(MapNodeHelperForwardingTest, OnlyAHelperWithBothARenderableAndAPivotMovesTheOrigin)
{
	CMapNode* node = AddNode("node");
	CHelperForwardingProbe* renderableOnly = Attach(node, true, false, Vector(1, 1, 1));
	CHelperForwardingProbe* pivotOnly = Attach(node, false, true, Vector(2, 2, 2));
	// Differs from the pivot of every probe here, so a write by any of them would show.
	Vector origin(5, 6, 7);
	// Together the two helpers claim a renderable and a pivot, but neither does alone. The
	// node-wide queries would both say true here, so they cannot stand in for the check on each
	// helper.
	node->ApplyHelperOrigin(origin);
	EXPECT_EQ(origin, Vector(5, 6, 7)) << "a helper missing either part leaves the origin";
	EXPECT_EQ(renderableOnly->m_nApplied + pivotOnly->m_nApplied, 0);

	// The two partial helpers stay attached: the origin goes from (5, 6, 7) to (30, 40, 50)
	// because of the third helper, whatever sits before it in the list.
	CHelperForwardingProbe* both = Attach(node, true, true, Vector(30, 40, 50));
	node->ApplyHelperOrigin(origin);
	EXPECT_EQ(origin, Vector(30, 40, 50));
	EXPECT_EQ(both->m_nApplied, 1);
}

TEST_F(MapNodeHelperForwardingTest, ADependentsHelpersHearWhichNodeChangedAndHow)
{
	CMapNode* target = AddNode("target");
	CMapNode* dependent = AddNode("dependent");
	CHelperForwardingProbe* first = Attach(dependent, false, false);
	CHelperForwardingProbe* second = Attach(dependent, false, false);
	CHelperForwardingProbe* targetsOwn = Attach(target, false, false);
	// The changed node comes first and the one that listens second; swapping them would send the
	// notice to targetsOwn instead.
	CMapNode::AddDependent(target, dependent);

	CMapNode::NotifyDependents(target, MAPNODE_NOTIFY_INTERNAL);
	for (CHelperForwardingProbe* probe : {first, second})
	{
		EXPECT_EQ(probe->m_nReferenceNotices, 1);
		EXPECT_EQ(probe->m_pChangedNode, target);
		EXPECT_EQ(probe->m_nChange, MAPNODE_NOTIFY_INTERNAL);
	}
	EXPECT_EQ(targetsOwn->m_nReferenceNotices, 0) << "the changed node's own helpers are not its dependents";

	CMapNode::RemoveDependent(target, dependent);
	// The count staying at 1 is the proof here, as the probes would also keep their old node and
	// change if nothing arrived.
	CMapNode::NotifyDependents(target, MAPNODE_NOTIFY_CHANGED);
	EXPECT_EQ(first->m_nReferenceNotices, 1) << "a node no longer dependent hears nothing";
}

TEST_F(MapNodeHelperForwardingTest, RefreshReachesEveryHelper)
{
	CMapNode* node = AddNode("node");
	CHelperForwardingProbe* first = Attach(node, false, false);
	CHelperForwardingProbe* second = Attach(node, false, false);
	node->RefreshHelpers();
	EXPECT_EQ(first->m_nRefreshes, 1);
	EXPECT_EQ(second->m_nRefreshes, 1);
}

TEST_F(MapNodeHelperForwardingTest, HelpersWriteIntoTheNodesKeyValueBlock)
{
	// A plain node, and an entity whose own writing ends with the base's.
	for (const char* type : {"CMapTestNode", "CMapEntity"})
	{
		SCOPED_TRACE(type);
		CMapNode* node = AddNode("node", nullptr, type);
		ASSERT_NE(node, nullptr);
		// The two helpers use different keys, because with a shared key the second write would
		// hide whether the first took place.
		Attach(node, false, false, Vector(), "first_helper_key");
		Attach(node, false, false, Vector(), "second_helper_key");
		KeyValues* block = new KeyValues("entity");
		const bool written = node->WriteKeyValues(block);
		EXPECT_STREQ(block->GetString("first_helper_key", "missing"), "written");
		EXPECT_STREQ(block->GetString("second_helper_key", "missing"), "written");
		// The result is checked for the plain node only; an entity also has writing of its own.
		if (std::string(type) == "CMapTestNode")
		{
			EXPECT_FALSE(written) << "the base writes nothing of its own, whatever its helpers write";
		}
		// KeyValues objects are released through deleteThis rather than a plain delete.
		block->deleteThis();
	}
}

TEST_F(MapNodeHelperForwardingTest, HelpersLeaveAWorldWithTheirNodeAndJoinTheNextOne)
{
	CMapWorld* world = m_pDoc->GetWorld();
	ASSERT_NE(world, nullptr);
	CMapNode* parent = AddNode("parent");
	CMapNode* node = AddNode("node", parent);
	CHelperForwardingProbe* probe = Attach(node, false, false);
	// The node is already in the world when the helper is attached, so attaching alone counts as
	// the first join.
	ASSERT_EQ(probe->m_pWorld, world);
	ASSERT_EQ(probe->m_nJoined, 1);

	// The parent is taken out, not the node that holds the helper, so the notice has to travel
	// down the subtree to reach the probe.
	world->RemoveChild(parent, false);
	EXPECT_EQ(probe->m_nLeft, 1);
	EXPECT_EQ(probe->m_pWorld, nullptr);

	world->AddChild(parent);
	ASSERT_EQ(node->GetWorld(), world);
	// One join from attaching and one from coming back make 2, while m_nLeft staying at 1 shows
	// that entering sends no further leave notice.
	EXPECT_EQ(probe->m_nJoined, 2) << "a helper kept by its node joins the world the node enters";
	EXPECT_EQ(probe->m_pWorld, world);
	EXPECT_EQ(probe->m_nLeft, 1);
}
} // namespace nodehelperforwarding_test
