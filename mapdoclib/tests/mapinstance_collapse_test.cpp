// Collapsing an instance into ordinary nodes: the group it becomes, placement and tint, the target's fate, proxies
// left out; and the tint of a subtree on its own.
#include "mapinstancetestsupport.h"

#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapproxy.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/visibilitymgr.h>

#include <gtest/gtest.h>
#include <logtestsupport/logcapture.h>

#include <cmath>
#include <functional>
#include <string>

namespace
{
// Fixture for collapsing instances. The tests build a small map with the inherited helpers, call
// CollapseInstanceIntoDocument or the document's bake, and then look at the result through these
// helpers. Targets can leave the document during a collapse, so the tests keep handles where they
// ask about a node's fate afterwards.
class MapInstanceCollapseTest : public MapInstanceTest
{
protected:
	// The cast is unchecked: it relies on AddNode making a CMapTestNode when no class name is
	// given. Passing another class here would make the SetRenderColor call undefined.
	CMapTestNode* AddColoured(const char* name, CMapNode* parent, Color colour)
	{
		auto* node = static_cast<CMapTestNode*>(AddNode(name, parent));
		node->SetRenderColor(colour);
		return node;
	}
	// The node is gone from the document (destroyed, or kept only by the history).
	bool IsOutOfDocument(DmElementHandle_t handle) const
	{
		// Looking the handle up again avoids touching a pointer to a destroyed node. A node that
		// the history keeps still resolves, so the missing world is what marks it as removed.
		CMapNode* node = g_pDataModel->GetElement<CMapNode>(handle);
		return !node || !node->GetWorld();
	}
	// The nodes below the world whose names start with the prefix, and the instances among all of them.
	int CountInWorld(const char* prefix, int* instances = nullptr) const
	{
		CUtlVector<CMapNode*> all;
		m_pDoc->GetWorld()->CollectDescendants(&all, nullptr, 0, MAPNODE_ORDER_PARENT_FIRST);
		int count = 0;
		if (instances)
			*instances = 0;
		for (CMapNode* node : all)
		{
			// rfind with position 0 can match only at the start of the name. A prefix is compared,
			// not the whole name, so a copy counts even if its name got a suffix; a test must
			// therefore not use unrelated names that begin alike.
			if (std::string(node->GetName()).rfind(prefix, 0) == 0)
				++count;
			if (instances && node->IsInstance())
				++*instances;
		}
		return count;
	}
	// GetRenderColor hands its result out through a pointer; returning it by value lets the colour
	// stand directly in an expectation.
	static Color ColourOf(const CMapNode* node)
	{
		Color c;
		node->GetRenderColor(&c);
		return c;
	}
};
} // namespace

TEST_F(MapInstanceCollapseTest, TintMultipliesEveryChannelRounded)
{
	struct Case_t
	{
		Color m_Tint;
		Color m_Colour;
		Color m_Expected;
	};
	// Each channel, alpha included, becomes tint * colour / 255, rounded to the nearest whole
	// number. 128 * 200 / 255 is 100.4 and gives 100; 254 * 1 / 255 is 0.996 and gives 1, where
	// cutting off would give 0; 127 * 3 / 255 is 1.49 and gives 1.
	const Case_t cases[] = {
		{Color(128, 255, 255, 255), Color(200, 10, 10, 255), Color(100, 10, 10, 255)},
		{Color(255, 255, 255, 255), Color(200, 10, 10, 255), Color(200, 10, 10, 255)},
		{Color(0, 0, 0, 0), Color(200, 10, 10, 255), Color(0, 0, 0, 0)},
		{Color(128, 128, 128, 128), Color(255, 255, 255, 255), Color(128, 128, 128, 128)},
		{Color(1, 254, 127, 255), Color(255, 1, 3, 100), Color(1, 1, 1, 100)},
	};
	for (const Case_t& c : cases)
	{
		// The root gets a colour of its own, so a tint wrongly applied to it shows: under a tint
		// of 128 the 7 would turn into 4.
		CMapNode* root = AddColoured("root", nullptr, Color(7, 7, 7, 7));
		CMapNode* child = AddColoured("child", root, c.m_Colour);
		CMapNode* grandchild = AddColoured("grandchild", child, c.m_Colour);
		TintNodeDescendants(root, c.m_Tint);
		EXPECT_EQ(ColourOf(child), c.m_Expected);
		// The grandchild starts with the child's colour and must end with the same one, so the
		// tint is applied once per node and does not build up with depth. In the first case a
		// second multiplication would give 50 in red instead of 100.
		EXPECT_EQ(ColourOf(grandchild), c.m_Expected) << "the whole subtree";
		EXPECT_EQ(ColourOf(root), Color(7, 7, 7, 7)) << "only the descendants";
	}
	// A null root must be accepted; there is nothing to compare, the call only has to return.
	TintNodeDescendants(nullptr, Color(1, 2, 3, 4));
}

TEST_F(MapInstanceCollapseTest, TintLeavesAnInstancesTargetToItsInstances)
{
	CMapNode* root = AddColoured("root", nullptr, Color(255, 255, 255, 255));
	CMapNode* shown = AddColoured("shown", root, Color(200, 200, 200, 200));
	// Being the target of this instance is what exempts the node, although it is a descendant of
	// the root. Without the exemption its channels would drop from 200 to 100.
	AddPlainInstance("inst", shown);
	TintNodeDescendants(root, Color(128, 128, 128, 128));
	EXPECT_EQ(ColourOf(shown), Color(200, 200, 200, 200));
}

TEST_F(MapInstanceCollapseTest, ATargetThatIsNoGroupBecomesAGroupAtTheInstance)
{
	CMapNode* target = AddNode("target");
	CMapNode* part = AddColoured("part", target, Color(200, 10, 10, 255));
	part->SetOrigin(Vector(8, 0, 0));
	CMapInstance* instance = AddPlainInstance("inst", target, nullptr, Vector(100, 0, 0), QAngle(0, 90, 0));
	instance->SetRenderColor(Color(128, 255, 255, 255));
	// Taken before the collapse, because the target may no longer exist when the copy is compared
	// with it.
	const DmElementHandle_t targetHandle = target->GetHandle();

	CMapNode* result = CollapseInstanceIntoDocument(instance, m_pDoc.get());
	ASSERT_NE(result, nullptr);
	EXPECT_TRUE(result->IsKindOfMapClass("CMapGroup"));
	EXPECT_EQ(result->GetParent(), m_pDoc->GetWorld());
	EXPECT_STREQ(result->GetCreationFile(), "mapdoclib/mapinstance");
	EXPECT_EQ(result->GetCreationLine(), 579);
	// A target that is not a group is wrapped: the new group holds one copy of the target, and the
	// target's own children hang below that copy. A group target gets no such wrapper.
	ASSERT_EQ(result->GetChildCount(), 1);
	CMapNode* copy = result->GetChild(0);
	EXPECT_NE(copy->GetHandle(), targetHandle);
	EXPECT_EQ(std::string(copy->GetName()).rfind("target", 0), 0u) << copy->GetName();
	ExpectNear(copy->GetOrigin(), Vector(100, 0, 0), "the copy stands where the instance stood");
	EXPECT_NEAR(copy->GetAngles().y, 90.0f, 1e-3f);
	// The copy remembers which instance it came out of by that instance's node id.
	EXPECT_EQ(copy->GetCollapsedInstanceNodeID(), instance->GetNodeID());
	ASSERT_EQ(copy->GetChildCount(), 1);
	// The instance's red of 128 meets the part's 200: 128 * 200 / 255 rounds to 100, while the
	// channels tinted with 255 keep their 10 and 255.
	EXPECT_EQ(ColourOf(copy->GetChild(0)), Color(100, 10, 10, 255)) << "tinted by the instance";
	EXPECT_TRUE(IsOutOfDocument(targetHandle)) << "nobody shows the target any more";
	EXPECT_EQ(instance->GetParent(), m_pDoc->GetWorld()) << "removing the instance is the document's business";
}

TEST_F(MapInstanceCollapseTest, EveryContentNodeLandsWhereTheInstanceShowedItTurnedAsWell)
{
	// The nested instance shows this group, which lies outside the collapsed target. It must
	// therefore be shared with the nested copy and not copied itself.
	CMapNode* elsewhere = AddNode("elsewhere", nullptr, "CMapGroup");
	AddBox("far_box", elsewhere, Vector(2, 0, 0));
	CMapNode* target = AddNode("target", nullptr, "CMapGroup");
	CMapNode* turned = AddNode("turned_entity", target, "CMapEntity");
	turned->SetOrigin(Vector(8, 0, 0));
	turned->SetAngles(QAngle(0, 30, 0));
	CMapNode* inner = AddNode("inner_group", target, "CMapGroup");
	inner->SetOrigin(Vector(0, 0, 8));
	inner->SetAngles(QAngle(0, 15, 0));
	CMapNode* deep = AddNode("deep_entity", inner, "CMapEntity");
	deep->SetOrigin(Vector(4, 4, 8));
	deep->SetAngles(QAngle(10, 20, 0));
	CMapInstance* nested = AddPlainInstance("nested_inst", elsewhere, target, Vector(0, 16, 0), QAngle(0, 45, 0));
	CMapEntityConnection connection;
	connection.SetOutputName("OnTrigger");
	connection.SetTargetName("door");
	connection.SetInputName("Open");
	nested->AddConnection(connection);
	CMapInstance* instance = AddPlainInstance("inst", target, nullptr, Vector(100, 0, 0), QAngle(0, 90, 0));

	const char* names[] = {"turned_entity", "inner_group", "deep_entity", "nested_inst"};
	CMapNode* originals[] = {turned, inner, deep, nested};
	matrix3x4_t seen[4];
	// The expected places are worked out before the collapse, while the instance still shows the
	// originals. For turned_entity, the quarter turn takes (8, 0, 0) to (0, 8, 0) and the
	// instance's origin moves it on to (100, 8, 0), with its yaw going from 30 to 120.
	for (int i = 0; i < 4; ++i)
	{
		CMapInstancePath path;
		path.AddToTail(instance);
		path.GetNodeWorldTransform(originals[i], seen[i]);
	}
	CUtlVector<CMapNode*> before;
	// Counted now, since the target leaves its place in the document once its last instance is
	// collapsed.
	target->CollectDescendants(&before, nullptr, 0, MAPNODE_ORDER_PARENT_FIRST);

	CMapNode* result = CollapseInstanceIntoDocument(instance, m_pDoc.get());
	ASSERT_NE(result, nullptr);
	CMapNode* copy = result; // the copied group itself
	CUtlVector<CMapNode*> after;
	copy->CollectDescendants(&after, nullptr, 0, MAPNODE_ORDER_PARENT_FIRST);
	EXPECT_EQ(after.Count(), before.Count()) << "every content node is copied";
	EXPECT_EQ(copy->GetAngles(), instance->GetAngles()) << "the copy takes the instance's placement exactly";
	EXPECT_EQ(copy->GetOrigin(), instance->GetOrigin());
	for (int i = 0; i < 4; ++i)
	{
		CMapNode* found = nullptr;
		// Copies are matched to originals by name prefix, so no entry in names may be the
		// beginning of another. If several nodes matched, the last one would be taken.
		for (CMapNode* node : after)
		{
			if (std::string(node->GetName()).rfind(names[i], 0) == 0)
				found = node;
		}
		ASSERT_NE(found, nullptr) << names[i];
		matrix3x4_t placed;
		// A node's placement is not relative to its parent: turning a group rewrites the origins
		// of its children. That is why the copy's own matrix can be compared with a world
		// transform although it stands below the group.
		found->GetLocalMatrix(placed);
		// The first three columns hold the rotation and the fourth the translation, so one loop
		// checks both direction and position.
		for (int r = 0; r < 3; ++r)
		{
			for (int c = 0; c < 4; ++c)
				EXPECT_NEAR(placed[r][c], seen[i][r][c], 1e-3f) << names[i] << " row " << r << " column " << c;
		}
		if (found->IsInstance())
		{
			auto* nestedCopy = static_cast<CMapInstance*>(found);
			// The target pointer is unchanged, since only nodes inside the collapsed contents are
			// copied.
			EXPECT_EQ(nestedCopy->GetTargetNode(0), elsewhere);
			ASSERT_EQ(nestedCopy->GetConnectionCount(), 1) << "its connections come along";
			EXPECT_STREQ(nestedCopy->GetConnection(0)->GetOutputName(), "OnTrigger");
			EXPECT_STREQ(nestedCopy->GetConnection(0)->GetTargetName(), "door");
			EXPECT_STREQ(nestedCopy->GetConnection(0)->GetInputName(), "Open");
		}
	}
}

TEST_F(MapInstanceCollapseTest, AGroupTargetYieldsItsCopy)
{
	CMapNode* target = AddNode("target", nullptr, "CMapGroup");
	AddNode("a", target);
	AddNode("b", target);
	CMapInstance* instance = AddPlainInstance("inst", target, nullptr, Vector(0, 0, 32));
	// The target and the instance are both counted here. Afterwards the copy has replaced the
	// target and the instance is still there, as the collapse does not remove it, so the number
	// stays equal.
	const int worldChildren = m_pDoc->GetWorld()->GetChildCount();

	CMapNode* result = CollapseInstanceIntoDocument(instance, m_pDoc.get());
	ASSERT_NE(result, nullptr);
	EXPECT_TRUE(result->IsKindOfMapClass("CMapGroup"));
	EXPECT_NE(result, target);
	// Both children hang directly below the result: the copied group is returned itself, without
	// another group around it.
	EXPECT_EQ(result->GetChildCount(), 2);
	ExpectNear(result->GetOrigin(), Vector(0, 0, 32), "placed at the instance");
	EXPECT_EQ(m_pDoc->GetWorld()->GetChildCount(), worldChildren) << "the copy came in, the target went";
}

TEST_F(MapInstanceCollapseTest, ASharedTargetStays)
{
	CMapNode* target = AddNode("target");
	CMapInstance* first = AddPlainInstance("first", target);
	AddPlainInstance("second", target);
	ASSERT_NE(CollapseInstanceIntoDocument(first, m_pDoc.get()), nullptr);
	// The second instance still shows the target, so collapsing the first must not take it away.
	EXPECT_EQ(target->GetParent(), m_pDoc->GetWorld());
}

TEST_F(MapInstanceCollapseTest, ProxiesAreLeftOut)
{
	CMapNode* target = AddNode("target", nullptr, "CMapGroup");
	AddNode("solid", target);
	AddNode("stand_in", target, "CMapProxy");
	CMapInstance* instance = AddPlainInstance("inst", target);
	CMapNode* result = CollapseInstanceIntoDocument(instance, m_pDoc.get());
	ASSERT_NE(result, nullptr);
	// Only the solid node may come along. The assertion also protects the GetChild call below from
	// an empty result.
	ASSERT_EQ(result->GetChildCount(), 1);
	EXPECT_EQ(std::string(result->GetChild(0)->GetName()).rfind("solid", 0), 0u) << result->GetChild(0)->GetName();
}

TEST_F(MapInstanceCollapseTest, NothingToCollapseChangesNothing)
{
	CMapNode* target = AddNode("target");
	CMapInstance* empty = AddPlainInstance("empty", nullptr);
	// MakeNode does not link the node into the world, which gives an instance that has a target
	// but no document. For the same reason the test destroys it by hand at the end.
	CMapInstance* loose = static_cast<CMapInstance*>(MakeNode("CMapInstance", "loose"));
	loose->SetTarget(target);
	const int worldChildren = m_pDoc->GetWorld()->GetChildCount();
	EXPECT_EQ(CollapseInstanceIntoDocument(empty, m_pDoc.get()), nullptr);
	EXPECT_EQ(CollapseInstanceIntoDocument(loose, m_pDoc.get()), nullptr) << "an unlinked instance shows nothing";
	// Created after the children were counted, hence the + 1 below. This instance could be
	// collapsed; it is the null document that makes the call return null.
	CMapInstance* linked = AddPlainInstance("linked", target);
	EXPECT_EQ(CollapseInstanceIntoDocument(linked, nullptr), nullptr);
	EXPECT_EQ(m_pDoc->GetWorld()->GetChildCount(), worldChildren + 1);
	g_pDataModel->DestroyElement(loose->GetHandle());
}

TEST_F(MapInstanceCollapseTest, TheDocumentsBakeReplacesInstancesByTheirContents)
{
	CMapNode* target = AddNode("target", nullptr, "CMapGroup");
	AddNode("part", target);
	CMapInstance* a = AddPlainInstance("a", target, nullptr, Vector(64, 0, 0));
	CMapInstance* b = AddPlainInstance("b", target, nullptr, Vector(-64, 0, 0));
	const DmElementHandle_t handles[] = {a->GetHandle(), b->GetHandle(), target->GetHandle()};
	// Unlike a single CollapseInstanceIntoDocument call, the bake also takes the instances
	// themselves out of the document.
	m_pDoc->BakeInstances(0, 0);
	for (DmElementHandle_t handle : handles)
		EXPECT_TRUE(IsOutOfDocument(handle));
	CUtlVector<CMapNode*> groups;
	CMapDoc::CollectNodesOfClass(m_pDoc->GetWorld(), "CMapGroup", MAPNODE_FILTER_KIND_OF_CLASS, &groups);
	// One group for each instance; the original target would be a third if it had stayed.
	ASSERT_EQ(groups.Count(), 2);
	for (CMapNode* group : groups)
	{
		EXPECT_EQ(group->GetChildCount(), 1);
		// The absolute value is compared because the order in which the two groups are collected
		// is not part of the test.
		EXPECT_NEAR(std::abs(group->GetOrigin().x), 64.0f, 1e-3f);
	}
}

TEST_F(MapInstanceCollapseTest, TheResultTakesTheInstancesHiddenStateAndVisExcludeAndDeformsNothing)
{
	CMapNode* elsewhere = AddNode("elsewhere");
	CMapNode* target = AddNode("target", nullptr, "CMapGroup");
	AddPlainInstance("nested", elsewhere, target);
	CMapInstance* instance = AddPlainInstance("inst", target);
	// Set on the outer instance but looked for on the copy of the nested one below: the collapse
	// hands the exclusion down to instances among the contents.
	instance->SetVisPreviewExcluded(true);
	CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(m_pDoc->GetWorld());
	ASSERT_NE(visibility, nullptr);
	visibility->SetHiddenFlags(instance, VISIBILITY_HIDDEN);
	CSelectionSetManager* sets = m_pDoc->GetRootElement()->GetSelectionSetManager();
	// The stored set is made from a selection holding the instance, so the result can turn up in
	// it only by taking over the instance's membership.
	CObjectSelectionSet holding(instance);
	ASSERT_NE(sets->CreateStoredSelectionSet("keep", &holding, nullptr), nullptr);

	CMapNode* result = CollapseInstanceIntoDocument(instance, m_pDoc.get());
	ASSERT_NE(result, nullptr);
	EXPECT_EQ(result->GetDeformationMode(), MAPNODE_DEFORM_DISABLED);
	EXPECT_EQ(visibility->GetHiddenFlags(result), VISIBILITY_HIDDEN);
	CUtlVector<CMapSelectionSet*> containing;
	sets->CollectSetsContainingObject(result, &containing);
	ASSERT_EQ(containing.Count(), 1) << "the result stands in the instance's stored sets";
	EXPECT_STREQ(containing[0]->GetName(), "keep");
	ASSERT_EQ(result->GetChildCount(), 1);
	CMapNode* nestedCopy = result->GetChild(0);
	ASSERT_TRUE(nestedCopy->IsInstance());
	EXPECT_TRUE(static_cast<CMapInstance*>(nestedCopy)->GetVisExclude()) << "the contents are no vis contributors";
	EXPECT_EQ(static_cast<CMapInstance*>(nestedCopy)->GetTargetNode(0), elsewhere) << "still shows the same map";
}

TEST_F(MapInstanceCollapseTest, MapsThatShowThemselvesAreCopiedOnceAndTheBakeEnds)
{
	struct Case_t
	{
		const char* m_pName;
		// The map is built by a function, not up front, because every case starts with a new
		// document and its nodes have to be added to that one.
		std::function<void()> m_Build;
		int m_nBoxes;
	};
	// In both cases one box is left. The outside instance yields a copy of it, the instance that
	// would lead back to a map already being shown is not followed again, and the original maps go
	// once nothing shows them.
	const Case_t cases[] = {
		{"an instance inside the map it shows",
			[this] {
				CMapNode* loop = AddNode("loop", nullptr, "CMapGroup");
				AddBox("box", loop, Vector(0, 0, 0));
				AddPlainInstance("mirror", loop, loop, Vector(64, 0, 0));
				AddPlainInstance("outside", loop, nullptr, Vector(0, 64, 0), QAngle(0, 90, 0));
			},
			1},
		{"two maps that show each other",
			[this] {
				CMapNode* first = AddNode("first", nullptr, "CMapGroup");
				CMapNode* second = AddNode("second", nullptr, "CMapGroup");
				AddBox("box", first, Vector(0, 0, 0));
				AddPlainInstance("to_second", second, first, Vector(0, 100, 0));
				AddPlainInstance("to_first", first, second, Vector(100, 0, 0));
				AddPlainInstance("outside", first, nullptr, Vector(0, 0, 64));
			},
			1},
	};
	for (const Case_t& c : cases)
	{
		NewDocument();
		c.m_Build();
		// Capturing starts after the map is built, so the log holds what the bake reports.
		testsupport::CLogCapture log;
		m_pDoc->BakeInstances(0, 0);
		// The bake has to run out of instances by itself; a message about having stopped marks an
		// end forced from outside the normal course.
		EXPECT_EQ(log.All().find("stopped after"), std::string::npos) << c.m_pName << ": " << log.All();
		int instances = 0;
		EXPECT_EQ(CountInWorld("box", &instances), c.m_nBoxes) << c.m_pName;
		EXPECT_EQ(instances, 0) << c.m_pName << ": every instance is collapsed";

	}
}

TEST_F(MapInstanceCollapseTest, CollapsingAnInstanceInsideItsOwnMapAddsOneCopyWithoutTheRepeat)
{
	testsupport::CLogCapture log;
	CMapNode* loop = AddNode("loop", nullptr, "CMapGroup");
	AddBox("box", loop, Vector(0, 0, 0));
	CMapInstance* mirror = AddPlainInstance("mirror", loop, loop, Vector(64, 0, 0));

	CMapNode* result = CollapseInstanceIntoDocument(mirror, m_pDoc.get());
	ASSERT_NE(result, nullptr);
	// The result goes to the instance's parent, which here is the very map that was copied.
	// Removing that map as a target no longer shown would take the new copy out of the world with
	// it.
	EXPECT_EQ(result->GetParent(), loop) << "it stands where the instance stood";
	int instances = 0;
	// The original box and its one copy. The copy of the map contains no second mirror, which
	// would otherwise also raise the instance count to 2.
	EXPECT_EQ(CountInWorld("box", &instances), 2);
	EXPECT_EQ(instances, 1) << "only the instance itself, which the document removes";
	EXPECT_NE(log.All().find("would show the same contents again"), std::string::npos) << log.All();
	EXPECT_EQ(loop->GetParent(), m_pDoc->GetWorld()) << "the map the instance showed stays";

	// An instance that shows itself shows nothing but the repeat: there is nothing to copy.
	CMapInstance* selfish = AddPlainInstance("selfish", nullptr, nullptr, Vector(10, 0, 0));
	// The target can be set only once the instance exists, so it is created without one first.
	selfish->SetTarget(selfish);
	const int worldChildren = m_pDoc->GetWorld()->GetChildCount();
	EXPECT_EQ(CollapseInstanceIntoDocument(selfish, m_pDoc.get()), nullptr);
	EXPECT_EQ(m_pDoc->GetWorld()->GetChildCount(), worldChildren);
	EXPECT_EQ(CountInWorld("selfish"), 1);
}

TEST_F(MapInstanceCollapseTest, TheInstancesOwnChildrenMoveIntoTheResult)
{
	CMapNode* target = AddNode("target");
	CMapInstance* instance = AddPlainInstance("inst", target, nullptr, Vector(64, 0, 0));
	// An instance hands new children to its target; children it holds itself come from a loaded file.
	CMapNode* own = AddNode("own_child");
	// The qualified name calls the base class version and bypasses the instance's own AddChild,
	// which would pass the child on to the target.
	ASSERT_TRUE(instance->CMapNode::AddChild(own));
	ASSERT_EQ(own->GetParent(), instance);

	CMapNode* result = CollapseInstanceIntoDocument(instance, m_pDoc.get());
	ASSERT_NE(result, nullptr);
	EXPECT_EQ(own->GetParent(), result);
	EXPECT_EQ(instance->GetChildCount(), 0);
	ASSERT_EQ(result->GetChildCount(), 2) << "the copy of the target and the instance's own child";
}

TEST_F(MapInstanceCollapseTest, TheHistoryHoldsTheGroupMadeAndTheTargetRemoved)
{
	// Makes the document's own history the active one. With the default history active the test
	// would not be looking at records of this document, which the assertion below rules out.
	m_pDoc->Activate(1);
	CHistory* history = GetActiveHistory();
	ASSERT_NE(history, GetDefaultHistory());
	CMapNode* target = AddNode("target");
	AddNode("part", target);
	CMapInstance* instance = AddPlainInstance("inst", target, nullptr, Vector(64, 0, 0));
	// Opens a named change, so that the records of the collapse have a group to go into.
	history->BeginNamedChange(nullptr, "collapse");
	CMapNode* result = CollapseInstanceIntoDocument(instance, m_pDoc.get());
	ASSERT_NE(result, nullptr);

	bool groupCreated = false;
	bool targetRemoved = false;
	// All groups and records are searched, since neither the group nor the position of the two
	// records is fixed by the test.
	for (int g = 0; g < history->GetGroupCount(); ++g)
	{
		for (int r = 0; r < history->GetGroup(g)->GetRecordCount(); ++r)
		{
			const CUndoRecord& record = history->GetGroup(g)->GetRecord(r);
			groupCreated |= record.m_pObject == static_cast<IUndoable*>(result) && record.m_nKind == UNDO_RECORD_CREATED;
			targetRemoved |= record.m_pObject == static_cast<IUndoable*>(target) && record.m_nKind == UNDO_RECORD_REMOVED;
		}
	}
	EXPECT_TRUE(groupCreated) << "undo takes the new group away";
	EXPECT_TRUE(targetRemoved) << "undo brings the target back";
	EXPECT_EQ(target->GetWorld(), nullptr) << "kept by the history, out of the document";
}

TEST_F(MapInstanceCollapseTest, CopiesTakeOverThePlaceAtWhichTheInstanceShowedTheirNode)
{
	// An outer instance shows a group holding an inner instance of a box; a second box stands apart.
	auto* box = static_cast<CTestPlacedBox*>(AddNode("box", nullptr, "CTestPlacedBox"));
	CMapNode* group = AddNode("group", nullptr, "CMapGroup");
	AddPlainInstance("inner", box, group, Vector(0, 16, 0));
	CMapInstance* outer = AddPlainInstance("outer", group, nullptr, Vector(64, 0, 0));
	auto* lone = static_cast<CTestPlacedBox*>(AddNode("lone", nullptr, "CTestPlacedBox"));
	CMapInstance* direct = AddPlainInstance("direct", lone, nullptr, Vector(0, 0, 32));
	ASSERT_NE(box->PlaceHelper(), nullptr);
	// Both boxes leave the document once nothing shows them.
	const DmElementHandle_t boxHandle = box->GetHandle();
	const DmElementHandle_t loneHandle = lone->GetHandle();
	// Read while the box still exists; the expected path and the final check need the id after the
	// box has left.
	const int32 boxId = box->GetNodeID();

	// The lone box's place as its instance path names it.
	CMapInstancePath throughDirect;
	throughDirect.AddToTail(direct);
	CMapNodeIdPath directPlace;
	// Built before the collapse, while the instance still shows the box. The path runs from the
	// outermost instance's id to the id of the node shown.
	throughDirect.BuildNodeIdPath(lone, directPlace);
	// Copies the ids into a vector, so that they can be compared with the recorded place by ==.
	auto placeOf = [](const CMapNodeIdPath& path) {
		std::vector<int> ids;
		for (int i = 0; i < path.Count(); ++i)
			ids.push_back(path[i]);
		return ids;
	};
	// Yields null both when no box is found and when there are several, so the assertions on it
	// also catch a box copied twice.
	auto copiedBox = [](CMapNode* root) -> CTestPlacedBox* {
		CUtlVector<CMapNode*> found;
		root->CollectDescendants(&found, "CTestPlacedBox", MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_PARENT_FIRST);
		return found.Count() == 1 ? static_cast<CTestPlacedBox*>(found[0]) : nullptr;
	};

	// A copy made without an instance to copy out of takes over no place.
	CUtlVector<CMapNode*> inputs;
	inputs.AddToTail(lone);
	CUtlVector<CMapNode*> plainCopies;
	CMapDoc::CloneObjects(m_pDoc.get(), inputs, 0, nullptr, nullptr, &plainCopies);
	ASSERT_EQ(plainCopies.Count(), 1);
	ASSERT_NE(static_cast<CTestPlacedBox*>(plainCopies[0])->PlaceHelper(), nullptr);
	EXPECT_TRUE(static_cast<CTestPlacedBox*>(plainCopies[0])->PlaceHelper()->m_Places.empty());

	CMapNode* result = CollapseInstanceIntoDocument(direct, m_pDoc.get());
	ASSERT_NE(result, nullptr);
	CTestPlacedBox* directCopy = copiedBox(result);
	ASSERT_NE(directCopy, nullptr);
	ASSERT_NE(directCopy->PlaceHelper(), nullptr);
	ASSERT_EQ(directCopy->PlaceHelper()->m_Places.size(), 1u);
	EXPECT_EQ(directCopy->PlaceHelper()->m_Places[0].m_hFrom, loneHandle);
	EXPECT_EQ(directCopy->PlaceHelper()->m_Places[0].m_IdPath, placeOf(directPlace));

	// Outside in, as the document's bake goes. The inner instance's copy is a node of its own, below the group that
	// stands for the outer instance: its place is the outer instance's id, then its own.
	const int32 outerId = outer->GetNodeID();
	// This first step copies the group and the inner instance but not the box, which stays in the
	// document because the copied inner instance now shows it.
	CMapNode* outerResult = CollapseInstanceIntoDocument(outer, m_pDoc.get());
	ASSERT_NE(outerResult, nullptr);
	CUtlVector<CMapNode*> copiedInstances;
	outerResult->CollectDescendants(&copiedInstances, "CMapInstance", MAPNODE_FILTER_KIND_OF_CLASS,
		MAPNODE_ORDER_PARENT_FIRST);
	ASSERT_EQ(copiedInstances.Count(), 1);
	// Can be put together only after the outer collapse: the copied inner instance has a node id
	// of its own, and that one, not the original's, belongs in the path.
	const std::vector<int> nestedPlace = {outerId, copiedInstances[0]->GetNodeID(), boxId};
	CMapNode* innerResult = CollapseInstanceIntoDocument(static_cast<CMapInstance*>(copiedInstances[0]), m_pDoc.get());
	ASSERT_NE(innerResult, nullptr);
	CTestPlacedBox* nestedCopy = copiedBox(innerResult);
	ASSERT_NE(nestedCopy, nullptr);
	ASSERT_NE(nestedCopy->PlaceHelper(), nullptr);
	// Two collapses led here, yet one place is recorded, because the box itself was copied only in
	// the second.
	ASSERT_EQ(nestedCopy->PlaceHelper()->m_Places.size(), 1u);
	EXPECT_EQ(nestedCopy->PlaceHelper()->m_Places[0].m_hFrom, boxHandle);
	EXPECT_EQ(nestedCopy->PlaceHelper()->m_Places[0].m_IdPath, nestedPlace);
	EXPECT_EQ(nestedCopy->GetCopiedFromNodeID(), boxId);
}
