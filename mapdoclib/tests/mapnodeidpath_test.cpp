// Node-id paths of nodes seen through instances: the ids of the instances of the given path that show the maps on
// the way up, the ids of instances a node was collapsed out of, and the node's own (or copied-from) id; and the
// per-placement records that are found again by that path.
#include "mapinstancetestsupport.h"

#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/nodes/mapinstancepath.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<int32> IdsOf(const CMapNodeIdPath& path)
{
	std::vector<int32> ids;
	for (int i = 0; i < path.Count(); ++i)
		ids.push_back(path[i]);
	return ids;
}

CMapInstancePath PathOf(std::initializer_list<CMapNode*> instances)
{
	CMapInstancePath path;
	for (CMapNode* instance : instances)
		path.AddToTail(instance);
	return path;
}

class MapNodeIdPathTest : public MapInstanceTest
{
protected:
	// world > {outer (shows outerTarget), outerTarget > {inner (shows innerTarget), other (shows innerTarget)},
	//          innerTarget > group > box}
	void SetUp() override
	{
		MapInstanceTest::SetUp();
		m_pInnerTarget = AddNode("innerTarget");
		m_pGroup = AddNode("group", m_pInnerTarget);
		m_pBox = AddBox("box", m_pGroup, Vector(0, 0, 0));
		m_pOuterTarget = AddNode("outerTarget");
		m_pInner = AddPlainInstance("inner", m_pInnerTarget, m_pOuterTarget);
		m_pOther = AddPlainInstance("other", m_pInnerTarget, m_pOuterTarget);
		m_pOuter = AddPlainInstance("outer", m_pOuterTarget);
	}
	std::vector<int32> IdPath(const CMapNode* node, const CMapInstancePath& path)
	{
		CMapNodeIdPath out;
		out.AddToTail(-99); // whatever the path held before is replaced
		node->GetNodeIDPath(path, &out);
		return IdsOf(out);
	}

	CMapNode* m_pInnerTarget = nullptr;
	CMapNode* m_pGroup = nullptr;
	CTestInstanceBox* m_pBox = nullptr;
	CMapNode* m_pOuterTarget = nullptr;
	CMapInstance* m_pInner = nullptr;
	CMapInstance* m_pOther = nullptr;
	CMapInstance* m_pOuter = nullptr;
};

TEST_F(MapNodeIdPathTest, InstancesOfThePathNameTheMapsOnTheWayUp)
{
	CMapNode* plain = AddNode("plain");
	const int32 box = m_pBox->GetNodeID();
	const int32 inner = m_pInner->GetNodeID();
	const int32 other = m_pOther->GetNodeID();
	const int32 outer = m_pOuter->GetNodeID();
	struct Case_t
	{
		const char* m_pWhat;
		CMapNode* m_pNode;
		CMapInstancePath m_Path;
		std::vector<int32> m_Expected;
	};
	const Case_t cases[] = {
		{"a node directly in the world", plain, CMapInstancePath(), {plain->GetNodeID()}},
		{"seen through one instance", m_pGroup, PathOf({m_pInner}), {inner, m_pGroup->GetNodeID()}},
		{"through the nested chain", m_pBox, PathOf({m_pOuter, m_pInner}), {outer, inner, box}},
		{"through the other instance of the same map", m_pBox, PathOf({m_pOuter, m_pOther}), {outer, other, box}},
		{"the target root itself", m_pInnerTarget, PathOf({m_pOuter, m_pInner}),
			{outer, inner, m_pInnerTarget->GetNodeID()}},
		{"no instance of the path shows the map: the walk ends", m_pBox, CMapInstancePath(), {box}},
		{"the outer map is not shown by the path: only the inner step", m_pBox, PathOf({m_pInner}), {inner, box}},
		{"both instances of one map on the path: the one that came first to the map", m_pBox,
			PathOf({m_pOther, m_pInner}), {inner, box}},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(IdPath(c.m_pNode, c.m_Path), c.m_Expected) << c.m_pWhat;
}

TEST_F(MapNodeIdPathTest, CopiedFromAndCollapsedIdsStandForTheNodesTheyReplaced)
{
	// A node copied out of an instance names the node it was copied from; every node on the way up that replaced
	// a collapsed instance names that instance.
	CMapNode* copy = AddNode("copy", m_pOuterTarget);
	copy->SetCopiedFromNodeID(m_pBox->GetNodeID());
	m_pOuterTarget->SetCollapsedInstanceNodeID(77); // ignored: the map's root is left through the instance
	CMapNode* holder = AddNode("holder", copy);
	holder->SetCollapsedInstanceNodeID(m_pInner->GetNodeID());
	CMapNode* leaf = AddNode("leaf", holder);
	leaf->SetCopiedFromNodeID(m_pGroup->GetNodeID());

	EXPECT_EQ(IdPath(leaf, PathOf({m_pOuter})),
		(std::vector<int32>{m_pOuter->GetNodeID(), m_pInner->GetNodeID(), m_pGroup->GetNodeID()}));
	EXPECT_EQ(IdPath(copy, PathOf({m_pOuter})), (std::vector<int32>{m_pOuter->GetNodeID(), m_pBox->GetNodeID()}));
	EXPECT_EQ(IdPath(copy, CMapInstancePath()), (std::vector<int32>{m_pBox->GetNodeID()}));
}

TEST_F(MapNodeIdPathTest, AnUncollapsedPlacementHasTheIdPathItsRecordIsKeyedBy)
{
	// Every placement of the box: its id path is the one the render items and the per-placement store use.
	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(m_pBox, &paths, 0);
	ASSERT_EQ(paths.Count(), 2);
	for (const CMapInstancePath& path : paths)
	{
		CMapNodeIdPath keyed;
		path.BuildNodeIdPath(m_pBox, keyed);
		EXPECT_EQ(IdPath(m_pBox, path), IdsOf(keyed));
	}
}

class RecordingSink : public INodeInstanceLightingSink
{
public:
	bool ApplyVertexLighting(CMapNode*, const CMapInstancePath&, const CNodeInstanceData&) override { return true; }
	bool StoreVertexLightingOnNode(CMapNode* node, const CMapInstancePath& path, const CNodeInstanceData&) override
	{
		m_Stored.push_back(node);
		m_Paths.push_back(path);
		return true;
	}
	std::vector<CMapNode*> m_Stored;
	std::vector<CMapInstancePath> m_Paths;
};

TEST_F(MapNodeIdPathTest, ANodeCollapsedOutOfANestedInstanceFindsTheRecordOfThePlacementItReplaced)
{
	CNodeInstanceDataStore store;
	RecordingSink sink;
	store.SetDocument(m_pDoc.get());
	store.SetLightingSink(&sink);
	store.GetOrCreate(m_pBox, PathOf({m_pOuter, m_pInner}))->GetVertexColors().AddToTail(Vector4D(1, 0, 0, 1));

	// The inner instance is collapsed: its contents are copied into the outer map in its place and it is gone.
	CMapNode* replaced = AddNode("replaced", m_pOuterTarget);
	replaced->SetCollapsedInstanceNodeID(m_pInner->GetNodeID());
	CMapNode* copy = AddNode("boxCopy", replaced);
	copy->SetCopiedFromNodeID(m_pBox->GetNodeID());
	m_pInner->SetTarget(nullptr);
	m_pDoc->RemoveObject(m_pInner, 0);
	m_pInner = nullptr;

	store.ReapplyAll(CNodeInstanceDataStore::REAPPLY_ONTO_NODES);
	ASSERT_EQ(sink.m_Stored.size(), 1u) << "the copy, seen through the outer instance, is the old placement";
	EXPECT_EQ(sink.m_Stored[0], copy);
	EXPECT_TRUE(sink.m_Paths[0] == PathOf({m_pOuter}));
	store.Clear();
}
} // namespace

TEST_F(MapNodeIdPathTest, AMapThatShowsItselfEndsItsIdPathAtTheRepeat)
{
	// A damaged file can place an instance inside the contents it shows. Walking up from a node of that map comes
	// back to the same instance: the path names it once and ends there, as a map no instance of the path shows.
	CMapNode* loopTarget = AddNode("loopTarget");
	CMapNode* holder = AddNode("holder", loopTarget);
	CMapInstance* loop = AddPlainInstance("loop", loopTarget, holder);
	CMapNode* leaf = AddNode("leaf", holder);
	ASSERT_EQ(loop->GetTargetNode(0), loopTarget);
	EXPECT_EQ(IdPath(leaf, PathOf({loop})), (std::vector<int32>{loop->GetNodeID(), leaf->GetNodeID()}));
	EXPECT_EQ(IdPath(loop, PathOf({loop})), (std::vector<int32>{loop->GetNodeID(), loop->GetNodeID()}));
}
