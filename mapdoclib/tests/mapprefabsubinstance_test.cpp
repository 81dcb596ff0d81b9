// Prefab sub-instances: one node of a prefab's loaded map shown by node id, resolved again when the prefab reloads,
// unlinked by a save, and their node-id paths through an owner node.
#include "mapprefabtestsupport.h"

#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/nodes/mapinstancepath.h>

namespace
{
// Checks a node that shows one node of a prefab's loaded world, chosen by integer id. The tests
// make a document, add a prefab, and hand that prefab and an id to a sub-instance through
// AddSubInstance; GetTargetNode(0) then tells what it is linked to. The link is derived from
// prefab and id: changing either setter or reloading the prefab resolves it, and RefreshTarget
// does so on request. NewDocumentInTree has to run first, because the helpers create their nodes
// in m_pDoc.
std::vector<int> Ids(const CMapNodeIdPath& path)
{
	std::vector<int> ids;
	for (int i = 0; i < path.Count(); ++i)
		ids.push_back(path[i]);
	return ids;
}
} // namespace

class MapPrefabSubInstanceTest : public MapPrefabTest
{
protected:
	// The node joins the document before it gets its prefab and id, so both setters run on a node
	// already in the tree. A null prefab is allowed and gives a sub-instance that names none.
	CMapPrefabSubInstance* AddSubInstance(CMapPrefab* prefab, int nodeId)
	{
		auto* sub = static_cast<CMapPrefabSubInstance*>(
			CMapPrefabSubInstance::CreateNode(m_pDoc->GetFileId(), "piece", __FILE__, __LINE__));
		EXPECT_NE(sub, nullptr);
		m_pDoc->AddObject(sub);
		sub->SetTargetPrefab(prefab);
		sub->SetTargetNodeID(nodeId);
		return sub;
	}
};

TEST_F(MapPrefabSubInstanceTest, ShowsTheNodeOfThatIdInThePrefabsMap)
{
	NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/prefab_b.zmap");
	CMapNode* door = Entity(prefab->GetTargetWorld(), "b_door");
	ASSERT_NE(door, nullptr);
	CMapPrefabSubInstance* sub = AddSubInstance(prefab, door->GetNodeID());
	EXPECT_EQ(sub->GetTargetPrefab(), prefab);
	EXPECT_EQ(sub->GetTargetNode(0), door);
	EXPECT_EQ(sub->GetMapDocForScope(), m_pDoc.get());
	// The name lookup ignores case, and the class test also answers for the base class
	// CMapInstance.
	EXPECT_TRUE(sub->IsKindOfMapClassByName("cmapprefabsubinstance"));
	EXPECT_TRUE(sub->IsKindOfMapClass("CMapInstance"));

	// Ids outside 1 .. 2147483646 and ids the map does not hold show nothing.
	for (int id : {-1, 0, 999})
	{
		// The first pass, -1, has to drop the door linked above; 0 and 999 then have to leave the
		// target empty.
		sub->SetTargetNodeID(id);
		EXPECT_EQ(sub->GetTargetNode(0), nullptr) << id;
	}
	// A valid id after the bad ones links again, so a failed lookup does not lose the prefab.
	sub->SetTargetNodeID(door->GetNodeID());
	EXPECT_EQ(sub->GetTargetNode(0), door);
	// The id still names the door here; without a prefab there is no map to look it up in.
	sub->SetTargetPrefab(nullptr);
	EXPECT_EQ(sub->GetTargetNode(0), nullptr);
}

TEST_F(MapPrefabSubInstanceTest, SettingTheSameIdAgainDoesNotResolveAgain)
{
	NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/prefab_b.zmap");
	CMapNode* door = Entity(prefab->GetTargetWorld(), "b_door");
	CMapPrefabSubInstance* sub = AddSubInstance(prefab, door->GetNodeID());
	// Unlinking by hand leaves prefab and id set but the target null, so any new resolve would
	// show up as the door coming back.
	sub->LinkTargetNode(nullptr);
	sub->SetTargetNodeID(door->GetNodeID());
	EXPECT_EQ(sub->GetTargetNode(0), nullptr);
	// RefreshTarget works from the stored prefab and id even though neither has changed.
	sub->RefreshTarget();
	EXPECT_EQ(sub->GetTargetNode(0), door);
}

TEST_F(MapPrefabSubInstanceTest, SettingThePrefabItAlreadyNamesDoesNotResolveAgain)
{
	NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/prefab_b.zmap");
	CMapNode* door = Entity(prefab->GetTargetWorld(), "b_door");
	ASSERT_NE(door, nullptr);
	// The same prefab, and no prefab when it names none: neither is a change, so the target linked meanwhile stays.
	for (bool withPrefab : {true, false})
	{
		CMapPrefabSubInstance* sub = AddSubInstance(withPrefab ? prefab : nullptr, door->GetNodeID());
		sub->LinkTargetNode(nullptr);
		// Links the door directly, without the id lookup. In the pass without a prefab a new
		// resolve would give null, so the door surviving shows that the setter did nothing.
		sub->SetTarget(door, false);
		ASSERT_EQ(sub->GetTargetNode(0), door);
		sub->SetTargetPrefab(withPrefab ? prefab : nullptr);
		EXPECT_EQ(sub->GetTargetNode(0), door) << (withPrefab ? "same prefab" : "no prefab");
	}
}

TEST_F(MapPrefabSubInstanceTest, AReloadOfThePrefabResolvesTheTargetAgainAndASaveUnlinksIt)
{
	NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/prefab_b.zmap");
	// Only the number is kept, because the reload below puts another world in place of the one
	// this node belongs to.
	const int id = Entity(prefab->GetTargetWorld(), "b_door")->GetNodeID();
	CMapPrefabSubInstance* sub = AddSubInstance(prefab, id);
	ASSERT_NE(sub->GetTargetNode(0), nullptr);

	// Another map with a node of that id: the sub-instance shows that one.
	prefab->SetTargetMapPathAndReload("maps/prefab_c.zmap");
	// Nothing touched the sub-instance since the reload. The expected node is looked up again
	// through GetTargetWorld, which now returns the new world.
	EXPECT_EQ(sub->GetTargetNode(0), Entity(prefab->GetTargetWorld(), "c_door"));

	sub->PreSaveToFile();
	EXPECT_EQ(sub->GetTargetNode(0), nullptr);
	sub->PostSaveToFile();
	// The link is asked for explicitly after the save; prefab and id outlived the unlinking, so
	// they are enough to find c_door again.
	sub->RefreshTarget();
	EXPECT_EQ(sub->GetTargetNode(0), Entity(prefab->GetTargetWorld(), "c_door"));
}

TEST_F(MapPrefabSubInstanceTest, IdPathsComeFromTheOwnerNodeAndTheTwoExtraIds)
{
	NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/prefab_b.zmap");
	CMapPrefabSubInstance* sub = AddSubInstance(prefab, 2);
	sub->SetPathId1(40);
	sub->SetPathId2(3);

	CMapNodeIdPath path;
	// Without an owner the two calls differ: GetNodeIDPath gives an empty path, while
	// AppendNodeIdPath writes -1 in the owner's place and then 40 and 3.
	sub->GetNodeIDPath(CMapInstancePath(), &path);
	EXPECT_TRUE(path.IsEmpty());
	CMapNodeIdPath appended;
	sub->AppendNodeIdPath(&appended);
	EXPECT_EQ(Ids(appended), std::vector<int>({-1, 40, 3}));

	CMapNode* owner = AddNode("tile set");
	sub->SetOwnerNode(owner);
	CMapNodeIdPath ownerPath;
	owner->GetNodeIDPath(CMapInstancePath(), &ownerPath);
	// With an owner the full path is the owner's own path followed by the two extra ids.
	std::vector<int> expected = Ids(ownerPath);
	expected.push_back(40);
	expected.push_back(3);
	sub->GetNodeIDPath(CMapInstancePath(), &path);
	EXPECT_EQ(Ids(path), expected);
	// AppendNodeIdPath adds to what the path holds, so without the clear the earlier -1, 40, 3
	// would stay in front.
	appended.Clear();
	sub->AppendNodeIdPath(&appended);
	// Here the owner contributes just its node id, not its whole path as in GetNodeIDPath.
	EXPECT_EQ(Ids(appended), std::vector<int>({owner->GetNodeID(), 40, 3}));
}

TEST_F(MapPrefabSubInstanceTest, ACopyTakesThePrefabAndTheNodeId)
{
	NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/prefab_b.zmap");
	CMapNode* door = Entity(prefab->GetTargetWorld(), "b_door");
	CMapPrefabSubInstance* sub = AddSubInstance(prefab, door->GetNodeID());
	auto* copy = static_cast<CMapPrefabSubInstance*>(
		CMapPrefabSubInstance::CreateNode(m_pDoc->GetFileId(), "copy", __FILE__, __LINE__));
	copy->CopyFrom(sub, 0);
	EXPECT_EQ(copy->GetTargetPrefab(), prefab);
	EXPECT_EQ(copy->GetTargetNodeID(), door->GetNodeID());
	// The copy was never added to the document, so the test destroys it itself.
	g_pDataModel->DestroyElement(copy->GetHandle());
}
