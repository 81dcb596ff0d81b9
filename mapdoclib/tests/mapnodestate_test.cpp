// The node's placement, construction defaults, bounds, display state and render flags, id paths, the undo face and
// dependents.
#include "mapnodetestfixture.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mathlib/vmatrix.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderitem.h>

#include <vector>

TEST_F(MapNodeTest, AnglesAreNormalisedOnStore)
{
	// Negative angles gain whole turns until they are positive: -90 + 360 = 270 and -725 + 3 * 360
	// = 355. A positive 720 is stored as it is, not wrapped to 0, and values as small as 0.0005 or
	// 0.0009 become exactly 0.
	struct Case_t
	{
		QAngle m_In;
		QAngle m_Out;
	} cases[] = {
		{QAngle(-0.0005f, -90.0f, 0.0009f), QAngle(0.0f, 270.0f, 0.0f)},
		{QAngle(10.0f, -725.0f, 5.0f), QAngle(10.0f, 355.0f, 5.0f)},
		{QAngle(0.0f, 720.0f, 0.0f), QAngle(0.0f, 720.0f, 0.0f)},
		{QAngle(0.0f, 0.0005f, 0.0f), QAngle(0.0f, 0.0f, 0.0f)},
	};
	CMapNode* node = AddNode("n");
	for (const Case_t& c : cases)
	{
		node->SetAngles(c.m_In);
		EXPECT_EQ(node->GetAngles(), c.m_Out) << c.m_In.x << " " << c.m_In.y << " " << c.m_In.z;
	}
}

TEST_F(MapNodeTest, PointMatricesAndProjectiveTransform)
{
	// The point is given no parent, so the test destroys it itself at the end.
	CMapPoint* point =
		g_pDataModel->GetElement<CMapPoint>(g_pDataModel->CreateElement("MapPoint", "p", m_hFile));
	ASSERT_NE(point, nullptr);
	EXPECT_EQ(point->GetScales(), Vector(1, 1, 1));
	point->SetOrigin(Vector(4, 5, 6));
	matrix3x4_t m;
	point->GetLocalMatrix(m);
	EXPECT_EQ(m[0][3], 4.0f);
	EXPECT_EQ(m[1][3], 5.0f);
	EXPECT_EQ(m[2][3], 6.0f);
	EXPECT_EQ(m[0][0], 1.0f);

	VMatrix t;
	SetIdentityVMatrix(t);
	t.m[3][0] = 0.5f; // w = 0.5 * 4 + 1 = 3
	point->DoTransform(t, 0);
	// The transformed position is divided by w = 3: x is 4 / 3 and z is 6 / 3 = 2.
	EXPECT_FLOAT_EQ(point->GetOrigin().x, 4.0f / 3.0f);
	EXPECT_FLOAT_EQ(point->GetOrigin().z, 2.0f);

	CUtlSymbolLarge none;
	// An empty symbol matches whatever the class is.
	EXPECT_TRUE(point->IsA(none));
	// The depth counts the steps from the object's class up to the named one, and is -1 when that
	// class is not among its bases. MapNode is below MapPoint, so a point gives -1 for it, while a
	// node takes three steps to DmElement: MapPoint, MapAtom, DmElement.
	EXPECT_EQ(point->GetInheritanceDepth(g_pDataModel->GetSymbol("MapAtom")), 1);
	EXPECT_EQ(point->GetInheritanceDepth(g_pDataModel->GetSymbol("MapNode")), -1);
	CMapNode* node = NewNode("n");
	EXPECT_EQ(node->GetInheritanceDepth(g_pDataModel->GetSymbol("MapPoint")), 1);
	EXPECT_EQ(node->GetInheritanceDepth(g_pDataModel->GetSymbol("DmElement")), 3);
	g_pDataModel->DestroyElement(point->GetHandle());
}

TEST_F(MapNodeTest, ConstructionGivesDefaultsAndTheBoundElementAttributes)
{
	// Peeking does not use the number up: the first node takes it and the second the next one. No
	// other atom may be made between these three lines.
	const int32 serial = CMapAtom::PeekNextAtomSerialNumber();
	CMapNode* a = NewNode("a");
	CMapNode* b = NewNode("b");
	EXPECT_EQ(a->GetAtomSerialNumber(), serial);
	EXPECT_EQ(b->GetAtomSerialNumber(), serial + 1);
	EXPECT_GE(a->GetRandomSeed(), 0);
	EXPECT_GE(b->GetRandomSeed(), 0);
	EXPECT_EQ(a->GetNodeID(), 0);
	EXPECT_EQ(a->GetReferenceID(), 0u);
	EXPECT_EQ(a->GetParent(), nullptr);
	EXPECT_TRUE(a->IsVisible());
	EXPECT_EQ(a->GetCopiedFromNodeID(), 0) << "never copied: the node id";
	for (const char* name : {"nodeID", "referenceID", "children", "variableTargetKeys", "variableNames"})
		EXPECT_NE(a->CDmElement::FindAttribute(name), nullptr) << name;
	EXPECT_TRUE(a->CDmElement::FindAttribute("children")->IsFlagSet(0x2000));
	EXPECT_EQ(a->GetChildInsertIndex(nullptr), -1);
	// This answer does not stop AddChild: the id path test puts one node from NewNode under
	// another.
	EXPECT_FALSE(a->AcceptsChild(b));
	EXPECT_EQ(a->GetProceduralPass(), -1);
	EXPECT_EQ(a->GetDefaultDisplaySize(), 16.0f);
	EXPECT_EQ(a->GetTransformCapabilities(false), 15);
	Vector none;
	EXPECT_EQ(a->GetLightingOriginPosition(&none, false), Vector(3.4028235e38f, 3.4028235e38f, 3.4028235e38f));
}

TEST_F(MapNodeTest, BoundsAreMarkedOnceAndRecomputedFromCountedChildren)
{
	CMapNode* parent = AddNode("parent");
	CMapNode* a = AddNode("a", parent);
	CMapNode* hidden = AddNode("hidden", parent);
	// The adds leave marks of their own, so the bounds are brought up to date first; the states
	// checked next then come from the moves alone.
	m_pWorld->UpdateBounds(0);
	EXPECT_EQ(parent->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);

	a->SetOrigin(Vector(10, 0, 0));
	// A moved node is marked in full, its parent only as having children to recompute. That weaker
	// mark is raised to the full one when the hidden child's visibility changes below.
	EXPECT_EQ(a->GetBoundsState(), MAPNODE_BOUNDS_DIRTY);
	EXPECT_EQ(parent->GetBoundsState(), MAPNODE_BOUNDS_CHILDREN_DIRTY);
	hidden->SetOrigin(Vector(-50, 0, 0));
	hidden->SetVisible(false);
	EXPECT_EQ(parent->GetBoundsState(), MAPNODE_BOUNDS_DIRTY) << "a visibility change marks the parent itself";
	a->MarkBoundsDirty(true);
	EXPECT_EQ(a->GetBoundsState(), MAPNODE_BOUNDS_DIRTY) << "children-only after full leaves it full";

	m_pWorld->UpdateBounds(1);
	EXPECT_EQ(a->GetWorldBounds().m_vMinBounds, Vector(10, 0, 0)) << "no extent: the point at the origin";
	EXPECT_EQ(a->GetLocalBounds().m_vMaxBounds, Vector(0, 0, 0));
	EXPECT_EQ(hidden->GetWorldBounds().m_vMinBounds, Vector(-50, 0, 0)) << "hidden nodes are still recomputed";
	// Had the hidden child counted, the minimum would be x = -50 instead of 10.
	EXPECT_EQ(parent->GetWorldBounds().m_vMinBounds, Vector(10, 0, 0)) << "the hidden child does not count";
	EXPECT_EQ(parent->GetWorldBounds().m_vMaxBounds, Vector(10, 0, 0));
	EXPECT_EQ(parent->GetDisplayBounds().m_vMaxBounds, Vector(10, 0, 0));
	Vector mins, maxs;
	// The matrix is the identity, so the result is the world bounds unchanged.
	EXPECT_TRUE(a->GetBoundsInSpace(matrix3x4_t{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}, mins, maxs));
	EXPECT_EQ(mins, Vector(10, 0, 0));
	CMapNode* fresh = NewNode("fresh");
	EXPECT_FALSE(fresh->GetBoundsInSpace(matrix3x4_t{}, mins, maxs)) << "never computed";
}

TEST_F(MapNodeTest, MirroringAcrossAPlaneMovesAndTurnsTheNode)
{
	CMapNode* node = AddNode("n");
	node->SetOrigin(Vector(10, 0, 0));
	// The plane is x = 0: the position goes from x = 10 to -10, and a node facing along +x ends up
	// facing -x, a yaw of 180. The angle is compared with a tolerance, the position exactly.
	node->MirrorAcrossPlane(MapMirrorPlane_t{Vector(1, 0, 0), 0.0f});
	EXPECT_EQ(node->GetOrigin(), Vector(-10, 0, 0));
	EXPECT_NEAR(node->GetAngles().y, 180.0f, 1e-3f);
}

TEST_F(MapNodeTest, RenderFlagsAndDrawColours)
{
	CMapNode* node = AddNode("n");
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CToolRenderContext context(nullptr, nullptr, TOOL_SCENE_VIEW_MAIN, nullptr, identity);
	// Without a context no flag is set, even for a visible node.
	EXPECT_EQ(node->ComputeRenderFlags(nullptr, false), 0u);
	EXPECT_EQ(node->ComputeRenderFlags(&context, false), 0x200000u);
	node->SetHighlight(true);
	// The highlight flag takes the place of the plain one; the two are not combined.
	EXPECT_EQ(node->ComputeRenderFlags(&context, false), 0x100000u);
	node->SetHighlight(false);
	node->SetEffectiveVisibility(false);
	EXPECT_EQ(node->ComputeRenderFlags(&context, false), 0u);
	EXPECT_EQ(node->GetSelectionOwner(0), nullptr) << "an invisible node cannot be picked";
	// Visibility has to be back before the colour checks, since those for a shown node rely on it.
	node->SetEffectiveVisibility(true);
	EXPECT_EQ(node->GetSelectionOwner(0), node);

	Color c;
	node->SetSelected(1);
	ToolRenderOverride_t hiddenOverride;
	hiddenOverride.m_bVisible = false;
	// A hidden override wins over the selection: the node is selected and visible, but does not
	// get the selection colour.
	CMapNode::GetDrawColor(node, &c, &hiddenOverride);
	EXPECT_EQ(c, Color(192, 64, 45, 255));
	// Selected and shown: the selection colour of the editor's active colour scheme, with or without an override.
	const Color selection = GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION];
	CMapNode::GetDrawColor(node, &c, nullptr);
	EXPECT_EQ(c, selection);
	ToolRenderOverride_t shownOverride;
	shownOverride.m_bVisible = true;
	CMapNode::GetDrawColor(node, &c, &shownOverride);
	EXPECT_EQ(c, selection);
	node->SetSelected(0);
	CMapNode::GetDrawColor(node, &c, nullptr);
	EXPECT_EQ(c, Color(220, 220, 220, 255));
	node->SetEffectiveVisibility(false);
	CMapNode::GetDrawColor(node, &c, nullptr);
	EXPECT_EQ(c, Color(100, 100, 100, 255));

	ToolRenderOverride_t half;
	// Only the first channel is set. The second keeps the value the override is constructed with
	// and leaves green at 255.
	half.m_ModulateColor[0] = 128;
	node->GetModulatedRenderColor(&c, &half);
	EXPECT_EQ(c.r(), 128);
	EXPECT_EQ(c.g(), 255);
}

TEST_F(MapNodeTest, SelectingAGroupSelectsItsChildrenAndQueuesTheNode)
{
	CMapNode* group = AddNode("group");
	CMapNode* child = AddNode("child", group);
	// The child is selected on its own first, so the group's change to 1 finds it already in that
	// state; the later change to 2 must still get through to it.
	child->SetSelected(1);
	group->SetSelected(1);
	EXPECT_EQ(child->GetSelectionState(), 1);
	group->SetSelected(2);
	EXPECT_EQ(child->GetSelectionState(), 2) << "the state reaches children even when the group was selected";
	EXPECT_TRUE(m_pWorld->AnyChildSelected());
	// The whole list is searched, because other changes queue records too and the group's place
	// among them is not fixed.
	bool queued = false;
	for (int i = 0; i < m_pDoc->GetNotifyListCount(); ++i)
		queued |= m_pDoc->GetNotifyRecord(i)->m_pNode == group && m_pDoc->GetNotifyRecord(i)->m_nType == 0;
	EXPECT_TRUE(queued);
}

TEST_F(MapNodeTest, IdPathsOfChildrenInOrder)
{
	CMapNode* root = AddNode("root");
	CMapNode* three = NewNode("three");
	CMapNode* four = NewNode("four");
	CMapNode* nine = NewNode("nine");
	// The ids are set while the nodes have no parent, and the subtree of four is complete before
	// it goes under the root.
	three->SetNodeIDUnlessInWorld(3);
	four->SetNodeIDUnlessInWorld(4);
	nine->SetNodeIDUnlessInWorld(9);
	ASSERT_TRUE(four->AddChild(nine));
	ASSERT_TRUE(root->AddChild(three));
	ASSERT_TRUE(root->AddChild(four));
	CUtlVector<MapNodeIdList_t> paths;
	CUtlVector<CMapNode*> nodes;
	// The paths start from the empty list passed in, so the root's own id is in none of them. A
	// parent comes before its children and both output lists run in step: three gives [3], four
	// [4] and nine [4, 9].
	root->CollectIdPaths(MapNodeIdList_t(), &paths, &nodes);
	ASSERT_EQ(paths.Count(), 3);
	EXPECT_EQ(paths[0].Count(), 1);
	EXPECT_EQ(paths[0][0], 3);
	EXPECT_EQ(paths[1].Count(), 1);
	EXPECT_EQ(paths[1][0], 4);
	ASSERT_EQ(paths[2].Count(), 2);
	EXPECT_EQ(paths[2][0], 4);
	EXPECT_EQ(paths[2][1], 9);
	EXPECT_EQ(nodes[2], nine);

	MapNodeIdList_t find;
	// A lookup path is the reverse of a collected one: nine is collected as [4, 9] but looked up
	// as [9, 4]. A collected path has to be turned round before it can be used here.
	find.AddToTail(9);
	find.AddToTail(4);
	EXPECT_EQ(root->FindChildByIdPath(find, nullptr), nine) << "ids are taken from the tail";
	MapNodeIdList_t missing;
	missing.AddToTail(5);
	EXPECT_EQ(root->FindChildByIdPath(missing, nullptr), nullptr);
}

namespace
{
class CCountingNode : public CMapNode
{
	DECLARE_MAP_CLASS(CCountingNode, CMapNode)
	void OnDependencyChanged(CMapNode* node, int32 kind) override
	{
		// The call is counted before the node takes itself off the list, so the notification that
		// removes it counts too.
		++m_nCalls;
		if (m_bRemoveSelf)
			CMapNode::RemoveDependent(node, this);
		(void)kind;
	}
	// The class info is built on the first call and shared by all nodes of this class.
	static const CMapClassInfo& GetClassInfo()
	{
		static const CMapClassInfo s_Info("CCountingNode", "CMapNode", &CreateMapNodeOfType<CCountingNode>);
		return s_Info;
	}
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	int m_nCalls = 0;
	bool m_bRemoveSelf = false;
};
// Elements are created under the name TestCountingNode, which differs from the class name held in
// the class info.
IMPLEMENT_ELEMENT_FACTORY_LIST(TestCountingNode, CCountingNode, CMapNode, 0)
} // namespace

TEST_F(MapNodeTest, UndoReferencesAndRenderSuspension)
{
	// The installation is run again before the first TestCountingNode element is created, as in
	// the dependents test below.
	ResetDmElementFactoryInstallation();
	InstallDmElementFactories();
	CMapNode* parent = g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("TestCountingNode", "parent", m_hFile));
	ASSERT_TRUE(m_pWorld->AddChild(parent));
	CMapNode* child = AddNode("child", parent);
	// The references are counted: after two adds the first release still leaves the node held, and
	// the second frees it.
	parent->AddUndoRef();
	parent->AddUndoRef();
	parent->ReleaseUndoRef();
	EXPECT_TRUE(parent->IsHeldByUndoRef());
	parent->ReleaseUndoRef();
	EXPECT_FALSE(parent->IsHeldByUndoRef());

	parent->SetHeldByHistory(true);
	EXPECT_TRUE(parent->IsRenderSuspended());
	EXPECT_TRUE(child->IsRenderSuspended()) << "children follow";
	parent->SetHeldByHistory(false);
	EXPECT_FALSE(child->IsRenderSuspended());
	EXPECT_EQ(parent->GetUndoParent(), static_cast<IUndoable*>(m_pWorld));
	EXPECT_EQ(parent->GetUndoIndex(), -1);

	parent->SetName("renamed");
	parent->SetOrigin(Vector(3, 0, 0));
	// The copy is taken at x = 3 and the node then moved to 9, so reading 3 after the restore
	// shows that the value came from the copy.
	IUndoable* copy = parent->CreateUndoCopy();
	ASSERT_NE(copy, nullptr);
	auto* copyNode = dynamic_cast<CMapNode*>(copy);
	ASSERT_NE(copyNode, nullptr);
	EXPECT_EQ(copyNode->GetOrigin(), Vector(3, 0, 0));
	EXPECT_EQ(copyNode->GetReferenceID(), parent->GetReferenceID());
	EXPECT_EQ(copyNode->GetParent(), nullptr) << "a detached copy";
	parent->SetOrigin(Vector(9, 0, 0));
	parent->RestoreFromUndoCopy(copy);
	EXPECT_EQ(parent->GetOrigin(), Vector(3, 0, 0));
	// Restoring does not use the copy up, and it has no parent that would take it along, so it is
	// destroyed here.
	copy->DestroyUndoable(false);
}

TEST_F(MapNodeTest, RaytraceFlagsFollowVisibilityWorldAndTransformMode)
{
	CMapNode* node = AddNode("n");
	EXPECT_EQ(node->GetRaytraceEnvironmentFlags(), 0u);
	node->SetVisible(false);
	EXPECT_EQ(node->GetRaytraceEnvironmentFlags(), 0x20u);
	// Shown again, so that 0x20 is not part of the sum expected below.
	node->SetVisible(true);
	m_pWorld->SetManagedWorld(true);
	node->BeginTransform(2, 0);
	EXPECT_EQ(node->GetRaytraceEnvironmentFlags(), 0x1000000u + 0x4000000u);
	node->EndTransform();
	EXPECT_EQ(node->GetTransformMode(), 0);
}


TEST_F(MapNodeTest, DependentsAreAddedOnceAndSurviveRemovalDuringNotification)
{
	ResetDmElementFactoryInstallation();
	InstallDmElementFactories();
	CMapNode* source = AddNode("source");
	auto make = [&](const char* name) {
		auto* n = g_pDataModel->GetElement<CCountingNode>(g_pDataModel->CreateElement("TestCountingNode", name, m_hFile));
		EXPECT_TRUE(m_pWorld->AddChild(n));
		return n;
	};
	CCountingNode* first = make("first");
	CCountingNode* second = make("second");
	first->m_bRemoveSelf = true;
	CMapNode::AddDependent(source, first);
	CMapNode::AddDependent(source, first);
	CMapNode::AddDependent(source, second);
	// The world is refused because the source hangs under it, and the second add of the first node
	// because it is already listed. Two of the four adds remain.
	CMapNode::AddDependent(source, m_pWorld);
	EXPECT_EQ(source->GetDependentCount(), 2) << "no duplicate, no ancestor";
	// The first node removes itself while the list is being walked, and removal moves the last
	// entry into the hole. The second node thus lands in slot 0, where a walk that simply stepped
	// on to slot 1 would miss it.
	CMapNode::NotifyDependents(source, 0);
	EXPECT_EQ(first->m_nCalls, 1);
	EXPECT_EQ(second->m_nCalls, 1) << "removal during the walk does not skip the others";
	EXPECT_EQ(source->GetDependentCount(), 1);

	g_pDataModel->DestroyElement(second->GetHandle());
	// Destroying a dependent keeps its slot, unlike RemoveDependent, so the count stays 1 and the
	// last notification has to get past a null entry.
	ASSERT_EQ(source->GetDependentCount(), 1);
	EXPECT_EQ(source->GetDependent(0), nullptr) << "a destroyed dependent reads null";
	CMapNode::NotifyDependents(source, 0);
}

TEST_F(MapNodeTest, DependentListsKeepTheirOrderAtAnyLength)
{
	// What the list must read: each add appends, each removal moves the last entry into the hole, a destroyed
	// dependent reads null in its place.
	auto removeFromModel = [](std::vector<CMapNode*>& model, CMapNode* node) {
		// Taking the first of [a, b, c, d] gives [d, b, c]. A node is listed at most once, so the
		// search ends at the first hit, and a node that is not found leaves the model alone.
		for (size_t i = 0; i < model.size(); ++i)
		{
			if (model[i] == node)
			{
				model[i] = model.back();
				model.pop_back();
				return;
			}
		}
	};
	auto listOf = [](const CMapNode* node) {
		std::vector<CMapNode*> list;
		for (int i = 0; i < node->GetDependentCount(); ++i)
			list.push_back(node->GetDependent(i));
		return list;
	};
	// A few dependents, and more than enough for a long list to be indexed.
	for (const int count : {5, 40})
	{
		SCOPED_TRACE(count);
		CMapNode* source = AddNode("source");
		std::vector<CMapNode*> nodes;
		std::vector<CMapNode*> model;
		for (int i = 0; i < count; ++i)
			nodes.push_back(AddNode("dependent"));
		for (CMapNode* node : nodes)
		{
			CMapNode::AddDependent(source, node);
			model.push_back(node);
		}
		for (CMapNode* node : nodes)
			CMapNode::AddDependent(source, node);
		EXPECT_EQ(listOf(source), model) << "each is listed once";

		// Removals out of order, and of a node never listed.
		std::vector<CMapNode*> removed;
		for (int i = 0; i < count; i += 3)
		{
			// 7 shares no factor with 5 or 40, so no node is picked twice. With 5 nodes, 0 and 1
			// are removed: [0, 1, 2, 3, 4] becomes [4, 1, 2, 3] and then [4, 3, 2].
			CMapNode* node = nodes[size_t((i * 7) % count)];
			CMapNode::RemoveDependent(source, node);
			removeFromModel(model, node);
			removed.push_back(node);
		}
		CMapNode::RemoveDependent(source, AddNode("stranger"));
		EXPECT_EQ(listOf(source), model);

		// A dependent destroyed in place reads null and is no longer found; the others still are.
		CMapNode* destroyed = model[model.size() / 2];
		const size_t destroyedSlot = model.size() / 2;
		g_pDataModel->DestroyElement(destroyed->GetHandle());
		// The slot is emptied but not closed, so the entries after it stay where they are: [4, 3,
		// 2] becomes [4, null, 2].
		model[destroyedSlot] = nullptr;
		EXPECT_EQ(listOf(source), model);
		for (CMapNode* node : model)
		{
			if (node)
				CMapNode::AddDependent(source, node);
		}
		EXPECT_EQ(listOf(source), model) << "the live ones are still found";

		// The removed ones come back at the end, once each.
		for (CMapNode* node : removed)
		{
			// With 5 nodes the list grows to [4, null, 2, 0, 1]: the null slot is not filled
			// again.
			CMapNode::AddDependent(source, node);
			CMapNode::AddDependent(source, node);
			model.push_back(node);
		}
		EXPECT_EQ(listOf(source), model);

		// A copy of the node lists the same dependents, and finds them as the source does.
		CMapNode* copy = AddNode("copy");
		// The null entry is copied as well. From here on the model follows the copy: the removal
		// below is not made on the source.
		copy->CopyFrom(source, 0);
		EXPECT_EQ(listOf(copy), model);
		for (CMapNode* node : removed)
			CMapNode::AddDependent(copy, node);
		// The adds just before must change nothing and this removal must find its entry, which
		// shows that lookups work on the copied list: [4, null, 2, 0, 1] becomes [4, null, 2, 1].
		CMapNode::RemoveDependent(copy, removed.front());
		removeFromModel(model, removed.front());
		EXPECT_EQ(listOf(copy), model);
	}
}

TEST_F(MapNodeTest, ATransformBaselinePutsTheSubtreeBack)
{
	CMapNode* parent = g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("CMapTestNode", "p", m_hFile));
	CMapNode* child = g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("CMapTestNode", "c", m_hFile));
	ASSERT_NE(parent, nullptr);
	ASSERT_NE(child, nullptr);
	ASSERT_TRUE(m_pWorld->AddChild(parent));
	ASSERT_TRUE(parent->AddChild(child));
	child->SetOrigin(Vector(1, 0, 0));
	// The baseline is asked of the parent alone, yet it has to cover the child, and it must be
	// taken before the move.
	ITransformationBaseline* baseline = parent->CreateTransformationBaseline();
	ASSERT_NE(baseline, nullptr);
	VMatrix move;
	SetIdentityVMatrix(move);
	// The translation sits in the last column, so the child goes from x = 1 to 11 along with its
	// parent.
	move.m[0][3] = 10.0f;
	parent->TransformAndPostUpdate(move, 0);
	EXPECT_EQ(child->GetOrigin(), Vector(11, 0, 0));
	parent->RestoreTransformationBaseline(baseline);
	EXPECT_EQ(child->GetOrigin(), Vector(1, 0, 0));
	EXPECT_EQ(parent->GetOrigin(), Vector(0, 0, 0));
	// Restoring does not free the baseline; it belongs to the caller.
	delete baseline;
}
