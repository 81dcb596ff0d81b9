// Node selection set operations over a document's tree: converting other selections into nodes, applying a
// transform operation, inverting around instances, and the saved state and stored form of its items.
#include "componentselectiontestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/maptestnode.h>
#include <mapdoclib/nodes/transformoperation.h>
#include <mapdoclib/selection/gridsnapcontext.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/polyfaceselectionset.h>
#include <mapdoclib/selection/selectiondataelements.h>

#include <string>
#include <vector>

// A node whose pivot is a helper of its own: the helper origin it is given becomes its origin.
class CTestPivotHelperNode : public CMapTestNode
{
	DECLARE_MAP_CLASS(CTestPivotHelperNode, CMapTestNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool HasRenderableHelper() const override { return true; }
	bool HasPivotHelper() const override { return true; }
	void ApplyHelperOrigin(Vector& origin) override { SetOrigin(origin); }
};

IMPLEMENT_ELEMENT_FACTORY_LIST(CTestPivotHelperNode, CTestPivotHelperNode, CMapTestNode, 0)

const CMapClassInfo& CTestPivotHelperNode::GetClassInfo()
{
	static const CMapClassInfo s_Info("CTestPivotHelperNode", "CMapTestNode",
		&CreateMapNodeOfType<CTestPivotHelperNode>);
	return s_Info;
}
static CMapClassRegistration s_TestPivotHelperNodeRegistration(&CTestPivotHelperNode::GetClassInfo);

namespace
{
class ObjectSetOpsTest : public MapMeshDocTest
{
protected:
	static std::vector<std::string> Names(CObjectSelectionSet& set)
	{
		std::vector<std::string> out;
		for (CMapNode* node : set.GetItems())
			out.push_back(node ? node->GetName() : "null");
		return out;
	}
	static void Select(CObjectSelectionSet& set, std::initializer_list<CMapNode*> nodes)
	{
		for (CMapNode* node : nodes)
			set.ModifySelection(&node, 1, SELECTION_MODE_ADD, 0);
	}
};
} // namespace

TEST_F(ObjectSetOpsTest, ConvertingFacesGivesTheirMeshesAndConvertingNodesGivesTheirLeaves)
{
	NewDocument();
	CMapMesh* mesh = NewMesh("mesh");
	const DravikMeshTest::Built_t built = ComponentSelectionTest::FillGrid(mesh, 2);
	m_pDoc->AddObject(mesh);
	CMapNode* group = AddNode("group");
	AddNode("a", group);
	CMapNode* b = AddNode("b", group);
	AddNode("c", b);
	CMapNode* lone = AddNode("lone");

	CPolyFaceSelectionSet faces;
	CUtlVector<FaceHandle_t> two;
	two.AddToTail(built.m_Faces[0]);
	two.AddToTail(built.m_Faces[3]);
	faces.SelectFaceHandles(mesh, two, SELECTION_MODE_REPLACE, false);

	// Faces: the mesh once, in place of what the set held.
	CObjectSelectionSet objects(1, nullptr);
	Select(objects, {lone});
	objects.ConvertFromSelectionSet(&faces, 0);
	EXPECT_EQ(Names(objects), std::vector<std::string>{"mesh"});

	// Nodes: the childless nodes among the source's nodes and below them.
	CObjectSelectionSet source;
	Select(source, {group, lone});
	objects.ConvertFromSelectionSet(&source, 0);
	EXPECT_EQ(Names(objects), (std::vector<std::string>{"a", "c", "lone"}));

	// Element type 0 converts nothing, whatever the source.
	CObjectSelectionSet typeZero(0, nullptr);
	Select(typeZero, {lone});
	typeZero.ConvertFromSelectionSet(&faces, 0);
	typeZero.ConvertFromSelectionSet(&source, 0);
	EXPECT_EQ(Names(typeZero), std::vector<std::string>{"lone"});
}

TEST_F(ObjectSetOpsTest, ATransformOperationMovesEveryNodeAndThePivotUnlessItsFlagsKeepThePivot)
{
	struct Case_t
	{
		uint32 m_nFlags;
		Vector m_vPivot;
	};
	const Case_t cases[] = {
		{0, Vector(11, 2, 3)},
		{0x10, Vector(1, 2, 3)},
		{0x40, Vector(1, 2, 3)},
	};
	for (const Case_t& c : cases)
	{
		NewDocument();
		CMapNode* first = AddNode("first");
		CMapNode* second = AddNode("second");
		second->SetOrigin(Vector(4, 0, 0));
		CObjectSelectionSet set;
		Select(set, {first, second});
		set.SetPivot(Vector(1, 2, 3));

		TransformOperation_t operation;
		operation.m_Matrix.SetColumn(3, Vector(10, 0, 0));
		operation.m_nFlags = c.m_nFlags;
		set.ApplyTransformOperation(operation, nullptr);
		EXPECT_EQ(first->GetOrigin(), Vector(10, 0, 0)) << c.m_nFlags;
		EXPECT_EQ(second->GetOrigin(), Vector(14, 0, 0)) << c.m_nFlags;
		EXPECT_EQ(*set.GetPivot(), c.m_vPivot) << c.m_nFlags;
	}
}

TEST_F(ObjectSetOpsTest, SnappingMovesEveryNodeByTheOffsetThatPutsTheFirstOnTheGrid)
{
	NewDocument();
	CMapNode* first = AddNode("first");
	CMapNode* second = AddNode("second");
	first->SetOrigin(Vector(3, 13, -5));
	second->SetOrigin(Vector(20, 1, 2));
	CObjectSelectionSet set;
	Select(set, {first, second});
	set.SetPivot(Vector(3, 13, -5));
	GridSnapContext grid;
	grid.m_flSpacing = 8.0f;
	set.SnapToGrid(grid);
	EXPECT_EQ(first->GetOrigin(), Vector(0, 16, -8));
	EXPECT_EQ(second->GetOrigin(), Vector(17, 4, -1));
	EXPECT_EQ(*set.GetPivot(), Vector(0, 16, -8));

	// Nothing to snap without a node.
	CObjectSelectionSet empty;
	empty.SetPivot(Vector(3, 3, 3));
	empty.SnapToGrid(grid);
	EXPECT_EQ(*empty.GetPivot(), Vector(3, 3, 3));
}

TEST_F(ObjectSetOpsTest, APivotMovedOnALoneNodeWithAPivotHelperMovesThatHelper)
{
	NewDocument();
	CMapNode* helper = AddNode("helper", nullptr, "CTestPivotHelperNode");
	CMapNode* plain = AddNode("plain");
	ASSERT_TRUE(helper->HasPivotHelper());
	CObjectSelectionSet set;
	Select(set, {helper});
	set.SetPivot(Vector(5, 6, 7));
	EXPECT_EQ(helper->GetOrigin(), Vector(5, 6, 7));

	// With a second node the pivot is the selection's alone.
	Select(set, {plain});
	set.SetPivot(Vector(1, 1, 1));
	EXPECT_EQ(*set.GetPivot(), Vector(1, 1, 1));
	EXPECT_EQ(helper->GetOrigin(), Vector(5, 6, 7));
	EXPECT_EQ(plain->GetOrigin(), Vector(0, 0, 0));
	// A plain lone node keeps its origin.
	CObjectSelectionSet lone(plain);
	lone.SetPivot(Vector(2, 2, 2));
	EXPECT_EQ(plain->GetOrigin(), Vector(0, 0, 0));
}

TEST_F(ObjectSetOpsTest, ATransformLockedNodeRulesOutEveryTransform)
{
	NewDocument();
	CMapNode* free = AddNode("free");
	CMapNode* locked = AddNode("locked");
	CObjectSelectionSet set;
	Select(set, {free, locked});
	EXPECT_TRUE(set.SupportsTransformCapabilities(1));
	locked->SetTransformLocked(true);
	for (int mask : {0, 1, int(MAPNODE_TRANSFORM_ALL)})
		EXPECT_FALSE(set.SupportsTransformCapabilities(mask)) << mask;
	locked->SetTransformLocked(false);
	EXPECT_TRUE(set.SupportsTransformCapabilities(MAPNODE_TRANSFORM_ALL));
}

// A saved state reaches its nodes through their handles: a node destroyed since is skipped, and a set that already
// holds the survivors keeps its order and takes only the pivot.
TEST_F(ObjectSetOpsTest, ARestoredStateSkipsDestroyedNodes)
{
	NewDocument();
	CMapNode* a = AddNode("a");
	CMapNode* b = AddNode("b");
	CMapNode* c = AddNode("c");
	CObjectSelectionSet saved;
	Select(saved, {a, b, c});
	saved.SetPivot(Vector(1, 2, 3));
	ISelectionState* state = saved.CreateSelectionState();
	const DmElementHandle_t bHandle = b->GetHandle();
	m_pDoc->RemoveObject(b, MAPDOC_REMOVE_DEFAULT);
	ASSERT_FALSE(IsAlive(bHandle));

	CObjectSelectionSet other;
	Select(other, {a});
	other.RestoreSelectionState(state);
	EXPECT_EQ(Names(other), (std::vector<std::string>{"a", "c"}));
	EXPECT_EQ(*other.GetPivot(), Vector(1, 2, 3));

	CObjectSelectionSet same;
	Select(same, {c, a});
	same.RestoreSelectionState(state);
	EXPECT_EQ(Names(same), (std::vector<std::string>{"c", "a"}));
	EXPECT_EQ(*same.GetPivot(), Vector(1, 2, 3));
	delete state;
}

// Without change tracking the items change without per-item hooks: the ancestors still follow the items.
TEST_F(ObjectSetOpsTest, AncestorsFollowTheItemsOfAnUntrackedSet)
{
	NewDocument();
	CMapNode* p = AddNode("p");
	CMapNode* n = AddNode("n", p);
	CMapNode* q = AddNode("q");
	CMapNode* m = AddNode("m", q);
	CObjectSelectionSet set;
	Select(set, {n});
	auto names = [](const CUtlVector<CMapNode*>& nodes) {
		std::vector<std::string> out;
		for (CMapNode* node : nodes)
			out.push_back(node->IsWorld() ? "world" : node->GetName());
		return out;
	};
	EXPECT_EQ(names(set.CollectAncestors()), (std::vector<std::string>{"p", "world"}));
	Select(set, {m});
	EXPECT_EQ(names(set.CollectAncestors()), (std::vector<std::string>{"p", "world", "q"}));
	set.ModifySelection(&n, 1, SELECTION_MODE_REMOVE, 0);
	EXPECT_EQ(names(set.CollectAncestors()), (std::vector<std::string>{"q", "world"}));

	// The top-level selection made from it follows too.
	CObjectSelectionSet top;
	top.SelectTopLevelObjectsFrom(&set, SELECTION_MODE_REPLACE);
	EXPECT_EQ(names(top.GetItems()), (std::vector<std::string>{"q", "world"}));
}

// An activated instance that targets an ancestor of a selected node is taken out with that ancestor, and so is the
// instance's parent: of p > {n, m} and k > {i}, with i activated on p, inverting n leaves only m.
TEST_F(ObjectSetOpsTest, InvertingDropsAnActivatedInstanceOfAnAncestorAndItsParent)
{
	NewDocument();
	CMapNode* p = AddNode("p");
	CMapNode* n = AddNode("n", p);
	AddNode("m", p);
	CMapNode* k = AddNode("k");
	CTestLocalInstance* i = AddInstance("i", p, k);
	i->SetActivated(true);
	ASSERT_TRUE(i->IsActivated());
	CObjectSelectionSet set;
	Select(set, {n});
	set.InvertSelection();
	EXPECT_EQ(Names(set), std::vector<std::string>{"m"});
}
