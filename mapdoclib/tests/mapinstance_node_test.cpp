// The instance node: its class, its target (linked, kept, copied or moved into place, lost), validity, children,
// transforms and the pivot, copying, merging and its editor properties.
#include "mapinstancetestsupport.h"

#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/vmatrix.h>
#include <toolattributes/basetoolattr.h>
#include <toolrenderutils/toolrenderable.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Adds nothing to the shared fixture; it exists so that the tests below are grouped under a name
// of their own.
class MapInstanceNodeTest : public MapInstanceTest
{
};

// Compares names exactly, case included, and gives the first match. A name that is not in the list
// gives null, which the caller has to check before use.
IBaseToolAttr* FindToolAttribute(CUtlVector<IBaseToolAttr*>& list, const char* name)
{
	for (IBaseToolAttr* attribute : list)
	{
		if (std::strcmp(attribute->GetName(), name) == 0)
			return attribute;
	}
	return nullptr;
}
} // namespace

TEST_F(MapInstanceNodeTest, ClassIdentityAndEditorProperties)
{
	// The file name and line are made-up values passed straight to the factory, so the two checks
	// after the null check show that they are stored with the node and are not taken from the real
	// place of the call.
	CMapNode* made = CMapInstance::GetClassInfo().CreateNode(m_pDoc->GetFileId(), "made_here.cpp", 12);
	ASSERT_NE(made, nullptr);
	EXPECT_STREQ(made->GetCreationFile(), "made_here.cpp");
	EXPECT_EQ(made->GetCreationLine(), 12);
	EXPECT_STREQ(made->GetMapClassInfo()->GetDisplayName(), "Instance");
	// Depth counts the steps up to the named class: 0 is the class itself, CMapEntityIONode is its
	// direct base at 1, and CMapNode lies one step further at 2.
	EXPECT_EQ(made->GetInheritanceDepth(CMapInstance::GetStaticTypeSymbol()), 0);
	EXPECT_EQ(made->GetInheritanceDepth(CMapEntityIONode::GetStaticTypeSymbol()), 1);
	EXPECT_EQ(made->GetInheritanceDepth(CMapNode::GetStaticTypeSymbol()), 2);
	EXPECT_TRUE(made->IsInstance());
	EXPECT_TRUE(made->AcceptsChild(nullptr));
	EXPECT_TRUE(made->HasRenderableHelper());
	EXPECT_EQ(made->GetTransformCapabilities(false), 3) << "move and turn, never scale";

	struct NameCase_t
	{
		const char* m_pName;
		// Expected answer of the lookup by name, which is narrower than the inheritance depth
		// above.
		bool m_bKind;
	};
	// The first two rows differ in letter case from the class names and still match, so case is
	// ignored. CMapNode is expected to fail although it is a base at depth 2: the lookup by name
	// does not reach that far up. A null name is a plain no, not a crash.
	const NameCase_t names[] = {{"cmapinstance", true}, {"CMAPENTITYIONODE", true}, {"CMapNode", false},
		{"CMapPrefab", false}, {nullptr, false}};
	for (const NameCase_t& c : names)
		EXPECT_EQ(made->IsKindOfMapClassByName(c.m_pName), c.m_bKind) << (c.m_pName ? c.m_pName : "null");

	CUtlVector<IBaseToolAttr*> attributes;
	made->GetAttributeTable(&attributes);
	// A dynamic_cast of null yields null, so a missing attribute and one of an unexpected type
	// both end at the assertions below, before any member is read.
	auto* tint = dynamic_cast<CBaseToolAttr*>(FindToolAttribute(attributes, "tintColor"));
	auto* visExclude = dynamic_cast<CBaseToolAttr*>(FindToolAttribute(attributes, "visexclude"));
	ASSERT_NE(tint, nullptr);
	ASSERT_NE(visExclude, nullptr);
	EXPECT_STREQ(tint->m_DisplayName.Get(), "Tint Color");
	EXPECT_STREQ(tint->m_HelpId.Get(), "EmbeddedProperty.CMapInstance.tintColor");
	EXPECT_STREQ(visExclude->m_DisplayName.Get(), "Not a Vis Contributor");
	EXPECT_EQ(visExclude->m_nSortPriority, -1);
	EXPECT_STREQ(visExclude->m_Description.Get(),
		"If set, the contents of the prefab will not be included in visibility calculations.");
	EXPECT_GT(attributes.Count(), 2) << "the node's own properties come first";
	// Pins the order of the table: tint is the last entry but one, so a property appended after
	// the instance's own two would break this check.
	EXPECT_EQ(attributes[attributes.Count() - 2], tint);

	// The properties go through the node's operations.
	auto* instance = static_cast<CMapInstance*>(made);
	// Values are set as text by attribute name and read back through the typed getters. Setting
	// visexclude also has to turn off the vis preview, since both answers come from the one
	// setting.
	EXPECT_TRUE(made->SetAttributeValueFromString("visexclude", "1"));
	EXPECT_TRUE(instance->GetVisExclude());
	EXPECT_FALSE(instance->IsShownInVisPreview());
	EXPECT_TRUE(made->SetAttributeValueFromString("tintColor", "10 20 30 40"));
	EXPECT_EQ(instance->GetTint(), Color(10, 20, 30, 40));
	// The node was created straight from its class and never added to the document, so the test
	// has to destroy it itself.
	g_pDataModel->DestroyElement(made->GetHandle());
}

TEST_F(MapInstanceNodeTest, WithoutTargetItIsAnEmptyCube)
{
	// With no target there are no contents to measure, so the bounds below come from a cube
	// reaching 16 units each way from the origin: around x = 100 that is 84 to 116.
	CMapInstance* instance = AddPlainInstance("empty", nullptr, nullptr, Vector(100, 0, 0));
	EXPECT_STREQ(instance->GetDescription(), "Instance");
	EXPECT_FALSE(instance->IsValid());
	// Children of an instance belong in its target. With no target there is nowhere to put one, so
	// the add is refused and the node must be left without a parent. It is still owned by the
	// test, which destroys it.
	CMapNode* loose = MakeNode("CMapTestNode", "loose");
	EXPECT_FALSE(instance->AddChild(loose));
	EXPECT_EQ(loose->GetParent(), nullptr);
	g_pDataModel->DestroyElement(loose->GetHandle());

	// The bounds are brought up to date by this call, so it comes before either getter is read.
	instance->UpdateBounds(0);
	Vector mins, maxs;
	instance->GetWorldBoundsMinsMaxs(mins, maxs);
	ExpectNear(mins, Vector(84, -16, -16), "world mins");
	ExpectNear(maxs, Vector(116, 16, 16), "world maxs");
	instance->GetLocalBoundsMinsMaxs(mins, maxs);
	ExpectNear(mins, Vector(-16, -16, -16), "local mins");
	ExpectNear(maxs, Vector(16, 16, 16), "local maxs");
}

TEST_F(MapInstanceNodeTest, LinksItsTargetAndIsValidOnlyForATopLevelTarget)
{
	// Two children are added so that the description further down can show what is counted: the
	// contents of the target, 2, and not the target node itself.
	CMapNode* target = AddNode("target");
	AddNode("a", target);
	AddNode("b", target);
	CTestInstanceHelper* helper = AttachCountingHelper(target->GetChild(0));
	// Building the target may already have written to the journal. Clearing it here means that any
	// "targets" line found later was caused by the linking.
	m_Journal.m_Lines.clear();
	CMapInstance* instance = AddPlainInstance("inst", target);
	EXPECT_EQ(instance->GetTargetNode(0), target);
	EXPECT_FALSE(m_Journal.Only("targets").empty()) << "the document announces the new target";
	EXPECT_EQ(helper->m_pLastInstance, instance) << "the contents learn the instance they are seen through";
	EXPECT_STREQ(instance->GetDescription(), "Instance (2 objects)");
	EXPECT_TRUE(instance->IsValid());
	EXPECT_EQ(CMapNode::GetTargetCount(target, 0), 1);

	CMapNode* holder = AddNode("holder");
	// A node below another node can still be linked; only validity is refused. Code that needs a
	// usable plain instance therefore has to ask IsValid and not just look for a target.
	CMapNode* nested = AddNode("nested", holder);
	CMapInstance* second = AddPlainInstance("second", nested);
	EXPECT_EQ(second->GetTargetNode(0), nested);
	EXPECT_FALSE(second->IsValid()) << "the target of a plain instance is a top-level node";

	// Out of the world the link goes but the reference stays, so re-adding restores it.
	m_pDoc->RemoveObject(instance, MAPDOC_REMOVE_KEEP_ELEMENT);
	// The argument tells two answers apart: 0 asks for the live link, which is gone while the
	// instance is out of the world, and 1 also finds the reference that was kept.
	EXPECT_EQ(instance->GetTargetNode(0), nullptr);
	EXPECT_EQ(instance->GetTargetNode(1), target);
}

TEST_F(MapInstanceNodeTest, NewChildrenGoIntoTheTargetInItsFrame)
{
	CMapNode* target = AddNode("target");
	CMapInstance* instance = AddPlainInstance("inst", target, nullptr, Vector(100, 0, 0), QAngle(0, 90, 0));
	CMapNode* child = MakeNode("CMapTestNode", "child");
	// The child starts in world coordinates. Relative to the instance it is at (0, 10, 0), and
	// undoing the quarter turn about z makes that (10, 0, 0), the origin it must have inside the
	// target so that it does not appear to jump.
	child->SetOrigin(Vector(100, 10, 0));
	ASSERT_TRUE(instance->AddChild(child));
	// The parent is the target and not the instance, so any other instance of the same target
	// would show the new child as well.
	EXPECT_EQ(child->GetParent(), target);
	ExpectNear(child->GetOrigin(), Vector(10, 0, 0), "the point lies 10 units ahead of the turned instance");
	ExpectNear(SeenThrough(instance, child), Vector(100, 10, 0), "seen through the instance it is where it was put");
}

TEST_F(MapInstanceNodeTest, TheTargetGoesWhenItIsDestroyed)
{
	CMapNode* target = AddNode("target");
	CMapInstance* instance = AddPlainInstance("inst", target);
	// The handle is copied first because the node pointer must not be used once the element is
	// destroyed.
	const DmElementHandle_t handle = target->GetHandle();
	g_pDataModel->DestroyElement(handle);
	EXPECT_FALSE(IsAlive(handle));
	// Asking with 1 shows that the kept reference is dropped as well. This differs from removing
	// the instance from the world, where the reference survives.
	EXPECT_EQ(instance->GetTargetNode(1), nullptr);
	EXPECT_FALSE(instance->IsValid());
	EXPECT_STREQ(instance->GetDescription(), "Instance");
	// Nothing is checked after this call: it has to get through the walk over the contents with no
	// target left to walk.
	instance->MarkRenderDirty(1);
}

TEST_F(MapInstanceNodeTest, ContentsNestedInsideTheOuterContentsAreReachedOncePerInstanceOnTheirChain)
{
	// Each level holds an instance of the next level, and the next level lies inside it, as a prefab's loaded map
	// hangs inside the map that holds the prefab: the outer contents include every deeper level.
	constexpr int kDepth = 12;
	CMapNode* level = AddNode("level_0");
	CMapInstance* outer = AddPlainInstance("inst_0", level);
	for (int i = 1; i <= kDepth; ++i)
	{
		// The next level is created inside the current one, and then an instance of it is placed
		// beside it. Both become contents of the current level, so a walk can come to the deeper
		// map by more than one way.
		CMapNode* next = AddNode(("level_" + std::to_string(i)).c_str(), level);
		AddPlainInstance(("inst_" + std::to_string(i)).c_str(), next, level);
		level = next;
	}
	CTestInstanceHelper* deepest = AttachCountingHelper(AddNode("part", level));
	// Building the chain marks the contents too, so the counter is cleared to count just the
	// single call below.
	deepest->m_nRenderDirty = 0;
	// As after a draw: the contents marked while the chain was built are no longer pending.
	AdvanceToolRenderMarkEpoch();
	outer->MarkRenderDirty(1);
	// The deepest part is reached by the outer walk and by the walk of each nested instance's contents, once each
	// (its helper hears twice per walk: once from the walk, once forwarded by the node): walking a nested instance's
	// contents again from every walk that reaches it doubled the marks per level.
	EXPECT_GE(deepest->m_nRenderDirty, 2);
	// There are 13 levels counting level_0, so the limit is 2 * 13 = 26. Doubling at each of the
	// 12 nested levels would give thousands of marks, so the bound separates linear growth from
	// exponential growth without fixing the exact number.
	EXPECT_LE(deepest->m_nRenderDirty, 2 * (kDepth + 1));

	// Hiding the outer instance is told to the contents seen through it the same way.
	deepest->m_nChanged = 0;
	outer->SetVisible(false);
	EXPECT_GE(deepest->m_nChanged, 1);
	// Here the limit is 13 and not 26, as a change is counted at most once per walk.
	EXPECT_LE(deepest->m_nChanged, kDepth + 1);
}

TEST_F(MapInstanceNodeTest, ContentsHearOfMovesOnlyWhenThePlacementChanges)
{
	CMapNode* target = AddNode("target");
	CMapNode* part = AddNode("part", target);
	CTestInstanceHelper* helper = AttachCountingHelper(part);
	CMapInstance* instance = AddPlainInstance("inst", target, nullptr, Vector(1, 2, 3));
	// Linking and placing the instance can already count as moves; the checks below look only at
	// what follows.
	helper->m_nMoved = 0;

	// Both setters are given the values the instance already has. They must notice this and stay
	// silent, or the contents would redo their work for no change in where they are seen.
	instance->SetOrigin(Vector(1, 2, 3));
	instance->SetAngles(QAngle(0, 0, 0));
	EXPECT_EQ(helper->m_nMoved, 0);
	instance->SetOrigin(Vector(1, 2, 4));
	EXPECT_EQ(helper->m_nMoved, 1);
	EXPECT_EQ(helper->m_pLastInstance, instance);
	instance->SetAngles(QAngle(0, 45, 0));
	EXPECT_EQ(helper->m_nMoved, 2);
	ExpectNear(target->GetOrigin(), Vector(0, 0, 0), "an instance that is not active leaves its target alone");

	// Changes are counted apart from moves. The value before hiding is the baseline, because the
	// steps above may have raised it.
	const int changedBefore = helper->m_nChanged;
	instance->SetVisible(false);
	const int changedOnHide = helper->m_nChanged;
	EXPECT_GT(changedOnHide, changedBefore) << "the contents hear when the instance is hidden";
	instance->SetVisible(false);
	EXPECT_EQ(helper->m_nChanged, changedOnHide) << "nothing changed, nothing told";
}

TEST_F(MapInstanceNodeTest, TheTargetAndItsContentsHearWhetherAMoveIsInteractive)
{
	CMapNode* target = AddNode("target");
	CMapNode* part = AddNode("part", target);
	// One helper sits on the target itself and one on its child, so the test notices a walk that
	// skips the root as well as one that stops there.
	CTestInstanceHelper* root = AttachCountingHelper(target);
	CTestInstanceHelper* helper = AttachCountingHelper(part);
	CMapInstance* instance = AddPlainInstance("inst", target);
	root->m_nMoved = helper->m_nMoved = 0;

	// Between begin and end, a move is reported as interactive. The order matters: the origin has
	// to be set while the transform is open, or the flag expected in the first loop would be
	// false.
	instance->BeginTransform(1, 0);
	instance->SetOrigin(Vector(0, 0, 8));
	for (CTestInstanceHelper* h : {root, helper})
	{
		EXPECT_EQ(h->m_nMoved, 1);
		EXPECT_EQ(h->m_pLastInstance, instance);
		EXPECT_TRUE(h->m_bLastMoveInteractive) << "a transform is under way";
	}
	// Ending sends a second report although the origin has not changed since the first. Contents
	// that put off costly work during the interactive move can take this one as final, as the flag
	// is now false.
	instance->EndTransform();
	for (CTestInstanceHelper* h : {root, helper})
	{
		EXPECT_EQ(h->m_nMoved, 2) << "the end of the transform is told too";
		EXPECT_FALSE(h->m_bLastMoveInteractive);
	}
}

TEST_F(MapInstanceNodeTest, HidingAnInstanceReachesTheContentsOfTheInstancesItShows)
{
	CMapNode* target = AddNode("target");
	CMapNode* part = AddNode("part", target);
	CTestInstanceHelper* helper = AttachCountingHelper(part);
	// The chain is outer, outer target, inner, target, part. The part is not below the outer
	// target in the node tree and is reached only by following inner's link.
	CMapNode* outerTarget = AddNode("outer target");
	AddPlainInstance("inner", target, outerTarget);
	CMapInstance* outer = AddPlainInstance("outer", outerTarget);
	const int before = helper->m_nChanged;

	outer->SetVisible(false);
	EXPECT_GT(helper->m_nChanged, before);
	// The instance passed along is the one whose state changed, not the inner one that the part is
	// directly seen through.
	EXPECT_EQ(helper->m_pLastInstance, outer) << "the hidden instance is the one named";
}

TEST_F(MapInstanceNodeTest, CopyTakesTargetTintAndVisExclude)
{
	CMapNode* target = AddNode("target");
	CMapNode* part = AddNode("part", target);
	CTestInstanceHelper* helper = AttachCountingHelper(part);
	CMapInstance* source = AddPlainInstance("source", target, nullptr, Vector(50, 0, 0));
	source->SetRenderColor(Color(1, 2, 3, 4));
	source->SetVisPreviewExcluded(true);
	// The copy starts without a target and at another place, so the target, tint, exclusion and
	// origin found after CopyFrom must all have come from the source.
	CMapInstance* copy = AddPlainInstance("copy", nullptr);
	// Cleared before the copy so that the count belongs to CopyFrom alone and not to the placing
	// of the source.
	helper->m_nMoved = 0;

	copy->CopyFrom(source, 0);
	EXPECT_EQ(copy->GetTargetNode(0), target);
	EXPECT_EQ(copy->GetTint(), Color(1, 2, 3, 4));
	EXPECT_TRUE(copy->GetVisExclude());
	ExpectNear(copy->GetOrigin(), Vector(50, 0, 0), "the placement comes along");
	EXPECT_GE(helper->m_nMoved, 1) << "the new placement is told to the contents";
	// Both instances now hold the same target: copying shares the map and does not duplicate its
	// nodes.
	EXPECT_EQ(CMapNode::GetTargetCount(target, 0), 2);
}

TEST_F(MapInstanceNodeTest, TransformsMoveAndTurnButNeverScale)
{
	CMapNode* target = AddNode("target");
	CMapInstance* instance = AddPlainInstance("inst", target, nullptr, Vector(10, 0, 0));
	VMatrix m;
	SetIdentityVMatrix(m);
	// Twice the size, a quarter turn about z, and a shift.
	m[0][0] = 0.0f;
	// With these values a point goes to x' = 5 - 2y, y' = 2x, z' = 2z, which is the arithmetic
	// behind the two expected origins below.
	m[0][1] = -2.0f;
	m[1][0] = 2.0f;
	m[1][1] = 0.0f;
	m[2][2] = 2.0f;
	m[0][3] = 5.0f;

	// The origin (10, 0, 0) becomes (5 - 0, 20, 0). The factor of two acts on the position even
	// though the instance itself never takes a scale.
	instance->DoTransform(m, 0);
	ExpectNear(instance->GetOrigin(), Vector(5, 20, 0), "moved as a point");
	ExpectNear(Vector(instance->GetAngles().x, instance->GetAngles().y, instance->GetAngles().z), Vector(0, 0, 0),
		"without the rotation flag it does not turn");

	// The same matrix is applied to the new origin: x' = 5 - 2 * 20 = -35 and y' = 2 * 5 = 10. The
	// flag 0x40 now lets the turn through, and the yaw must come out as a clean 90 degrees despite
	// the doubled axes.
	instance->DoTransform(m, 0x40);
	ExpectNear(instance->GetOrigin(), Vector(-35, 10, 0), "moved again");
	EXPECT_NEAR(instance->GetAngles().y, 90.0f, 1e-3f);
	ExpectNear(instance->GetScales(), Vector(1, 1, 1), "no scale is taken");
}

TEST_F(MapInstanceNodeTest, MovingThePivotKeepsEveryInstancesContentsInPlace)
{
	CMapNode* target = AddNode("target");
	CMapNode* part = AddNode("part", target);
	part->SetOrigin(Vector(8, 4, 0));
	CMapInstance* a = AddPlainInstance("a", target, nullptr, Vector(100, 0, 0), QAngle(0, 90, 0));
	// The second instance has another place and another turn, so a correction that only suits a
	// cannot leave b's view intact by luck.
	CMapInstance* b = AddPlainInstance("b", target, nullptr, Vector(0, 300, 0), QAngle(0, 180, 0));
	// Taken before the pivot moves. Through a the part is seen at (100, 0, 0) + (-4, 8, 0) = (96,
	// 8, 0), and through b at (0, 300, 0) + (-8, -4, 0) = (-8, 296, 0).
	const Vector seenA = SeenThrough(a, part);
	const Vector seenB = SeenThrough(b, part);

	Vector pivot(120, 30, 0);
	// Moving the origin of a alone would drag its contents along, and correcting that in the
	// shared target would shift what b shows. The operation has to make up for both, so it affects
	// instances other than the one it is called on.
	a->ApplyHelperOrigin(pivot);
	ExpectNear(a->GetOrigin(), pivot, "the instance goes to the new pivot");
	ExpectNear(SeenThrough(a, part), seenA, "contents of a stay");
	ExpectNear(SeenThrough(b, part), seenB, "contents of b stay");
}

TEST_F(MapInstanceNodeTest, ATargetOfAnotherDocumentIsCopiedIn)
{
	CMapDoc other(nullptr, 3, 0);
	ASSERT_TRUE(other.NewMap(MapPath("other.zmap").c_str()));
	// Created with the other document's file id, so the node belongs to that document from the
	// start.
	CMapNode* foreign = g_pDataModel->GetElement<CMapNode>(
		g_pDataModel->CreateElement("CMapTestNode", "foreign", other.GetFileId()));
	other.AddObject(foreign, nullptr);

	CMapInstance* instance = AddPlainInstance("inst", nullptr);
	instance->SetTarget(foreign);
	CMapNode* shown = instance->GetTargetNode(0);
	ASSERT_NE(shown, nullptr);
	// The instance must end up with a node of its own document under the same name. Pointing
	// across documents would leave it depending on the lifetime of the other one.
	EXPECT_NE(shown, foreign);
	EXPECT_EQ(shown->GetMapDoc(false), m_pDoc.get());
	EXPECT_STREQ(shown->GetName(), "foreign");
	EXPECT_EQ(CMapNode::GetTargetCount(foreign, 0), 0) << "the other document's node is not held";
	// Being valid also says that the copy was placed at the top level, since a plain instance is
	// not valid with a deeper target.
	EXPECT_TRUE(instance->IsValid());
}

TEST_F(MapInstanceNodeTest, MergesOnlyWithInstancesOfTheSameTarget)
{
	CMapNode* one = AddNode("one");
	CMapNode* two = AddNode("two");
	CMapInstance* a = AddPlainInstance("a", one);
	CMapInstance* b = AddPlainInstance("b", one);
	CMapInstance* c = AddPlainInstance("c", two);
	// An ordinary node and null must both be turned down, so callers can ask about any candidate
	// without checking its class first.
	CMapNode* plain = AddNode("plain");
	EXPECT_TRUE(a->CanMergeWith(b));
	EXPECT_FALSE(a->CanMergeWith(c));
	EXPECT_FALSE(a->CanMergeWith(plain));
	EXPECT_FALSE(a->CanMergeWith(nullptr));
}

TEST_F(MapInstanceNodeTest, SavingWritesTheTargetOnlyWhenTheClassKeepsIt)
{
	CMapNode* target = AddNode("target");
	CMapInstance* instance = AddPlainInstance("inst", target);
	// The attribute is read once between the two save calls, when a writer would see it, and once
	// after them, to show that the save leaves the instance as it was.
	instance->PreSaveToFile();
	EXPECT_EQ(instance->GetValue<DmElementHandle_t>("target"), target->GetHandle());
	instance->PostSaveToFile();
	EXPECT_EQ(instance->GetValue<DmElementHandle_t>("target"), target->GetHandle());

	// Loading links the element the attribute names and keeps it as the reference.
	CMapInstance* loaded = AddPlainInstance("loaded", nullptr);
	// Writing the attribute by hand stands for what a loader fills in. The link to the target is
	// then made by PostLoadFromFile, which has to run after the value is set.
	loaded->SetValue<DmElementHandle_t>("target", target->GetHandle());
	loaded->PostLoadFromFile();
	EXPECT_EQ(loaded->GetTargetNode(0), target);
	EXPECT_EQ(CMapNode::GetTargetCount(target, 0), 2);
}

TEST_F(MapInstanceNodeTest, ATargetOfAnotherWorldMovesInUnlessOthersShowItThere)
{
	auto* sub = g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "sub", m_pDoc->GetFileId()));
	ASSERT_NE(sub, nullptr);
	CMapNode::InitWorldIdentity(sub, m_pDoc->GetWorld());
	m_pDoc->AddObject(sub, nullptr);
	// A nested world reports the world around it as its own world, while a node inside it, as
	// checked for lone below, reports the nested one. Code comparing worlds has to keep the two
	// apart.
	ASSERT_EQ(sub->GetWorld(), m_pDoc->GetWorld());
	CMapNode* lone = AddNode("lone", sub);
	CMapNode* shared = AddNode("shared", sub);
	ASSERT_EQ(lone->GetWorld(), sub);

	CMapInstance* first = AddPlainInstance("first", nullptr);
	first->SetTarget(lone);
	EXPECT_EQ(first->GetTargetNode(0), lone);
	// The target keeps its identity and only its parent changes, because no instance inside sub
	// would lose its view of it.
	EXPECT_EQ(lone->GetParent(), m_pDoc->GetWorld()) << "shown by one instance only, it moves into that world";

	// One instance shows it where it is; a second one in the document's world gets its own copy.
	CMapInstance* there = static_cast<CMapInstance*>(MakeNode("CMapInstance", "there"));
	// The target is set before the instance is in the document. The link is checked only after
	// AddObject has put it into sub, so that the instance and its target share a world when they
	// are joined.
	there->SetTarget(shared);
	m_pDoc->AddObject(there, sub);
	ASSERT_EQ(there->GetTargetNode(0), shared);
	CMapInstance* here = AddPlainInstance("here", nullptr);
	here->SetTarget(shared);
	ASSERT_NE(here->GetTargetNode(0), nullptr);
	EXPECT_NE(here->GetTargetNode(0), shared);
	EXPECT_EQ(here->GetTargetNode(0)->GetWorld(), m_pDoc->GetWorld());
	// The original stays where it was: moving it would have taken it away from the instance that
	// shows it inside sub.
	EXPECT_EQ(shared->GetParent(), sub);
}

TEST_F(MapInstanceNodeTest, EachNewInstanceOfAMapAddsItsPlacesAndWithdrawsNone)
{
	// A map seen directly and through more and more proxy instances, some of them inside a map that an ordinary
	// instance shows: every link tells the contents of the newly linked instance once, and every place seen before
	// is still seen after.
	CMapNode* map = AddNode("map");
	CMapNode* part = AddNode("part", map);
	CTestInstanceHelper* helper = AttachCountingHelper(part);
	CMapNode* holder = AddNode("holder");
	// This ordinary instance is why nodes inside holder are seen through it and not directly: a
	// proxy p2 in there appears as "outer/p2" and never as "p2" alone.
	AddPlainInstance("outer", holder);

	// Writes the paths as one line in the order given: "-" for a node seen directly, names joined
	// by "/" from the outermost instance inwards, and " | " between places. Since the text is
	// compared whole, the order of the places is checked too.
	auto placesOf = [](const CMapNode* node) {
		CUtlVector<CMapInstancePath> paths;
		CMapNode::GetInstancePaths(node, &paths, 0);
		std::string text;
		for (const CMapInstancePath& path : paths)
		{
			text += text.empty() ? "" : " | ";
			text += path.IsEmpty() ? "-" : "";
			for (int i = 0; i < path.Count(); ++i)
				text += std::string(i ? "/" : "") + path[i]->GetName();
		}
		return text;
	};
	ASSERT_EQ(placesOf(part), "-");

	struct Link_t
	{
		const char* m_pName;
		bool m_bInHolder;
		// The full list expected after this link, not just the new place, so a place that got lost
		// shows up at once.
		const char* m_pPlaces;
	};
	const Link_t links[] = {
		{"p1", false, "- | p1"},
		{"p2", true, "- | p1 | outer/p2"},
		{"p3", false, "- | p1 | outer/p2 | p3"},
		{"p4", true, "- | p1 | outer/p2 | p3 | outer/p4"},
	};
	for (const Link_t& link : links)
	{
		auto* proxy = static_cast<CMapInstance*>(MakeNode("CMapProxyInstance", link.m_pName));
		// The proxy joins the document without a target, so the baseline taken next is not
		// disturbed by adding it and the difference measures SetTarget alone.
		m_pDoc->AddObject(proxy, link.m_bInHolder ? holder : nullptr);
		const int changedBefore = helper->m_nChanged;
		proxy->SetTarget(map);
		EXPECT_EQ(helper->m_nChanged - changedBefore, 1) << link.m_pName << ": told once, of the new places";
		EXPECT_EQ(helper->m_pLastInstance, proxy) << link.m_pName;
		EXPECT_EQ(placesOf(part), link.m_pPlaces) << link.m_pName;
	}

	// The first ordinary instance makes the map one that is no longer seen directly.
	const int changedBefore = helper->m_nChanged;
	CMapInstance* plain = AddPlainInstance("plain", map);
	EXPECT_EQ(helper->m_nChanged - changedBefore, 1);
	EXPECT_EQ(helper->m_pLastInstance, plain);
	// Only the direct place "-" disappears. The places through the proxies stay in their order and
	// the new one is added at the end, in contrast to the proxies above, which left the direct
	// view in place.
	EXPECT_EQ(placesOf(part), "p1 | outer/p2 | p3 | outer/p4 | plain");
}

TEST_F(MapInstanceNodeTest, LinkingTellsTheContentsOnceForEveryPlaceThroughNestedInstances)
{
	// The top map holds three instances of the middle map, which holds three instances of the leaf map; each lower
	// map lies inside the one above, and is seen there only through the instances that show it.
	constexpr int kWide = 3;
	CMapNode* top = AddNode("top");
	CMapNode* middle = AddNode("middle", top);
	CMapNode* leaf = AddNode("leaf", middle);
	CTestInstanceHelper* part = AttachCountingHelper(AddNode("part", leaf));
	// Keeps the instances of the leaf map, so that the last one reported to the part can be looked
	// up among them.
	std::vector<CMapNode*> ofLeaf;
	for (int i = 0; i < kWide; ++i)
	{
		AddPlainInstance("of_middle", middle, top);
		ofLeaf.push_back(AddPlainInstance("of_leaf", leaf, middle));
	}
	// It starts on an unrelated empty map, so the retargeting below is the one step that makes the
	// new places appear.
	CMapInstance* placed = AddPlainInstance("placed", AddNode("empty"));
	part->m_nChanged = 0;
	part->m_pLastInstance = nullptr;

	placed->SetTarget(top);
	// Three instances of middle times three of leaf give 3 * 3 = 9 places, and the part must hear
	// of them one by one and not once per map.
	EXPECT_EQ(part->m_nChanged, kWide * kWide) << "one for each place through the new target";
	EXPECT_NE(std::find(ofLeaf.begin(), ofLeaf.end(), part->m_pLastInstance), ofLeaf.end())
		<< "the innermost instance of the place";
}
