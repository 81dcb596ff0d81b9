// The deformer base: which deformation reaches a node, the refresh of the nodes below a deformer, the edit scope
// and its deformation switch, the size, bounds, copies, the "deformer" node data and the drawing.
#include "deformertestsupport.h"
#include "docrenderview.h"

#include <keyvalues3/kv3transfercontext.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/transform/mapdeformerlattice.h>
#include <mapdoclib/transform/mapdeformersimple.h>

#include <cfloat>
#include <iterator>
#include <string>

namespace
{
// A bend deformer with valid, straight data (one span) over a box of that size.
CMapDeformerSimple* MakeStraightDeformer(CMapDeformerSimple* deformer, const Vector& size = Vector(64.0f, 32.0f, 16.0f))
{
	// The size alone gives this class a usable lattice: a fresh bend deformer without one fails
	// IsValid, as the "empty" node of the nearest-deformer test shows. No bend angle is set here,
	// so the points lie on the plain box and the far corner is the size itself.
	deformer->SetSize(size);
	// EXPECT and not ASSERT, because a fatal gtest assertion needs a function that returns void
	// and this one returns the deformer.
	EXPECT_TRUE(deformer->GetDeformer().IsValid());
	return deformer;
}

// Listener for the document's tool events. The dispatcher is given OnEvent together with the
// address of an instance, so the instance has to outlive its registration.
struct EventCounter_t
{
	int m_nCount = 0;
	CMapNode* m_pLast = nullptr;
	static void OnEvent(void* context, const EventSelectionInfoChange_t* event)
	{
		// The context is the instance passed to AddListener. OnEvent is static, so this pointer is
		// its way back to the counters.
		auto* self = static_cast<EventCounter_t*>(context);
		++self->m_nCount;
		self->m_pLast = event->m_pNode;
	}
};
} // namespace

// --- The deformer search ---------------------------------------------------------------------------------------------

struct DeformerSearchCase_t
{
	const char* m_pszName;
	// Deformation mode of a node between the deformer and the leaf; -1: the leaf sits directly below the deformer.
	int32 m_nBetweenMode;
	// Decides whether the leaf itself may be deformed, apart from whether the search gets past the
	// node between.
	int32 m_nLeafMode;
	bool m_bFound;
};

// The table holds two separate rules. Of the modes tried, a leaf gets a deformation only in mode
// 3, and a node between lets the search through in modes 1 and 3. With a node of mode 2 between, a
// leaf of mode 3 gets nullptr, although a deformer stands above both.
TEST_F(DeformerTest, DeformerSearchFollowsTheDeformationModesUpToTheNearestDeformer)
{
	// The value -1 can stand for "no node between" because the modes used here start at 0.
	static const DeformerSearchCase_t s_Cases[] = {
		{"deformed leaf directly below", -1, MAPNODE_DEFORM_SELF, true},
		{"through a node that passes deformation on (1)", MAPNODE_DEFORM_CHILDREN, MAPNODE_DEFORM_SELF, true},
		{"through a deformed node (3)", MAPNODE_DEFORM_SELF, MAPNODE_DEFORM_SELF, true},
		{"stopped by a node that is not deformed (0)", MAPNODE_DEFORM_DISABLED, MAPNODE_DEFORM_SELF, false},
		{"stopped by a node of mode 2", 2, MAPNODE_DEFORM_SELF, false},
		{"leaf that is not deformed (0)", -1, MAPNODE_DEFORM_DISABLED, false},
		{"leaf that only passes deformation on (1)", -1, MAPNODE_DEFORM_CHILDREN, false},
		{"leaf of mode 2", -1, 2, false},
	};
	for (const DeformerSearchCase_t& c : s_Cases)
	{
		SCOPED_TRACE(c.m_pszName);
		// Each case gets a deformer of its own, so the nodes left in the document by earlier cases
		// have no part in its answer.
		auto* deformer = MakeStraightDeformer(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", c.m_pszName));
		CMapNode* parent = deformer;
		if (c.m_nBetweenMode >= 0)
			parent = AddDeformable("between", deformer, c.m_nBetweenMode);
		CTestDeformableNode* leaf = AddDeformable("leaf", parent, c.m_nLeafMode);
		// Compares addresses: the search hands out the deformer's own data and not a copy, so what
		// it returns lives no longer than the deformer does.
		EXPECT_EQ(GetActiveDeformerForNode(leaf), c.m_bFound ? &deformer->GetDeformer() : nullptr);
	}
}

TEST_F(DeformerTest, NearestDeformerDecidesEvenWhenItDeformsNothing)
{
	auto* outer = MakeStraightDeformer(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "outer"));
	auto* inner = MakeStraightDeformer(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "inner", outer));
	CTestDeformableNode* mesh = AddDeformable("mesh", inner);
	EXPECT_EQ(GetActiveDeformerForNode(mesh), &inner->GetDeformer());

	// Switched off inside its scope: the outer deformer is not reached.
	inner->ActivateScope();
	// This works only because the scope was entered just before; outside its scope a deformer
	// ignores the call.
	inner->SetScopeEffectEnabled(false);
	EXPECT_EQ(GetActiveDeformerForNode(mesh), nullptr);

	// Invalid data (no size, no divisions) is never handed out either.
	auto* empty = AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "empty", outer);
	// "empty" was given no size, so its data is invalid, while "outer" above it could deform. The
	// nullptr below therefore shows that the search ends at the first deformer it meets instead of
	// climbing on to a valid one.
	CTestDeformableNode* other = AddDeformable("other", empty);
	EXPECT_FALSE(empty->GetDeformer().IsValid());
	EXPECT_EQ(GetActiveDeformerForNode(other), nullptr);
}

TEST_F(DeformerTest, DeformerSearchAnswersNothingWithoutTheSwitchOrADeformer)
{
	auto* deformer = MakeStraightDeformer(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "bend"));
	CTestDeformableNode* mesh = AddDeformable("mesh", deformer);
	// Has no deformer above it, so the search runs out of parents and answers nullptr.
	CTestDeformableNode* loose = AddDeformable("loose", nullptr);
	EXPECT_EQ(GetActiveDeformerForNode(nullptr), nullptr);
	EXPECT_EQ(GetActiveDeformerForNode(loose), nullptr);
	// The control for the next step: the same node is served while the switch is on, so the
	// nullptr that follows comes from the switch and not from the tree.
	EXPECT_NE(GetActiveDeformerForNode(mesh), nullptr);

	GetActiveGameConfig()->m_bLatticeDeformerEnabled = false;
	EXPECT_EQ(GetActiveDeformerForNode(mesh), nullptr);

	// The copy is given divisions before the call that fails. The zeros checked afterwards then
	// show that a failed call empties its output, so a caller that reuses one object does not keep
	// an old lattice.
	CLatticeDeformer copy;
	copy.SetNumDivisions(2, 2, 2);
	EXPECT_FALSE(GetActiveDeformerCopyForNode(mesh, &copy));
	EXPECT_EQ(copy.GetControlPointCount(), 0);
	EXPECT_EQ(copy.m_vNumDivisions, Vec3D<int32>(0, 0, 0));

	GetActiveGameConfig()->m_bLatticeDeformerEnabled = true;
	ASSERT_TRUE(GetActiveDeformerCopyForNode(mesh, &copy));
	// Compares contents this time, because the copy has storage of its own and its address says
	// nothing about its source.
	EXPECT_TRUE(SamePoints(copy.m_ControlPointPositions, deformer->GetDeformer().m_ControlPointPositions));
	EXPECT_EQ(copy.m_vSize, deformer->GetDeformer().m_vSize);
}

TEST_F(DeformerTest, MeshNodesAskTheDeformerSearchForTheirDeformation)
{
	auto* deformer = MakeStraightDeformer(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "bend"));
	auto* mesh = AddTyped<CMapMeshBase>("CMapMesh", "mesh", deformer);
	EXPECT_EQ(mesh->GetDeformationMode(), MAPNODE_DEFORM_SELF);
	// The mesh returns the same pointer as the search does, so the switch and the rules for the
	// modes hold for meshes too.
	EXPECT_EQ(mesh->GetMeshActiveDeformer(), &deformer->GetDeformer());
	GetActiveGameConfig()->m_bLatticeDeformerEnabled = false;
	EXPECT_EQ(mesh->GetMeshActiveDeformer(), nullptr);
}

// The refresh walks down where the search walks up, and treats mode 2 differently. The tree is
// a(3) with a1(3) below it, and b(1) with b1(2) and b2(0) below it; c1(3) hangs under b1 and
// b2a(3) under b2. A node is invalidated in modes 2 and 3, and its children are visited in modes 1
// and 3. That reaches a, a1 and b1.
TEST_F(DeformerTest, DependentRefreshInvalidatesFollowersAndWalksOnlyThroughPassingNodes)
{
	// This deformer has neither a size nor divisions: the refresh goes by the tree and the modes,
	// without asking whether there is a valid lattice.
	auto* deformer = AddTyped<CMapDeformer>("CMapDeformer", "deformer");
	CTestDeformableNode* a = AddDeformable("a", deformer, MAPNODE_DEFORM_SELF);
	CTestDeformableNode* a1 = AddDeformable("a1", a, MAPNODE_DEFORM_SELF);
	CTestDeformableNode* b = AddDeformable("b", deformer, MAPNODE_DEFORM_CHILDREN);
	CTestDeformableNode* b1 = AddDeformable("b1", b, 2);
	CTestDeformableNode* b2 = AddDeformable("b2", b, MAPNODE_DEFORM_DISABLED);
	CTestDeformableNode* b2a = AddDeformable("b2a", b2, MAPNODE_DEFORM_SELF);
	CTestDeformableNode* c1 = AddDeformable("c1", b1, MAPNODE_DEFORM_SELF);
	CTestDeformableNode* all[] = {a, a1, b, b1, b2, b2a, c1};
	for (CTestDeformableNode* node : all)
		node->m_nInvalidations = 0;

	// The counters were zeroed first because putting a node below a deformer can invalidate it as
	// well. From here a count of 1 means this one call reached the node, and reached it once.
	CMapDeformer::UpdateDependentDeformers(deformer);
	EXPECT_EQ(a->m_nInvalidations, 1);
	EXPECT_EQ(a1->m_nInvalidations, 1);
	EXPECT_EQ(b->m_nInvalidations, 0);  // passes deformation on, is not deformed
	EXPECT_EQ(b1->m_nInvalidations, 1); // deformed, does not pass it on
	// c1 would follow a deformation itself, but its parent b1 does not pass one on, so the walk
	// does not get there.
	EXPECT_EQ(c1->m_nInvalidations, 0);
	EXPECT_EQ(b2->m_nInvalidations, 0);
	// The same stop one branch further: b2 has mode 0, which hides b2a whatever b2a's own mode is.
	EXPECT_EQ(b2a->m_nInvalidations, 0);
}

TEST_F(DeformerTest, ChildrenEnteringOrLeavingADeformerAreRedeformed)
{
	auto* deformer = AddTyped<CMapDeformer>("CMapDeformer", "deformer");
	// Starts outside the deformer, so that the move below is a real entry. The counter is cleared
	// after the node is made, to leave out what adding it has counted.
	CTestDeformableNode* mesh = AddDeformable("mesh", nullptr);
	mesh->m_nInvalidations = 0;
	m_pDoc->ReparentNodes([&] {
		CUtlVector<CMapNode*> nodes;
		nodes.AddToTail(mesh);
		return nodes;
	}(), deformer);
	EXPECT_EQ(mesh->GetParent(), deformer);
	// A lower bound, since the move may invalidate the node more than once. Leaving is checked
	// exactly below, against the count saved here.
	EXPECT_GE(mesh->m_nInvalidations, 1);
	const int before = mesh->m_nInvalidations;
	deformer->RemoveChild(mesh, true);
	// Leaving needs a refresh as much as entering does: what the node built from the bent shape no
	// longer fits once nothing deforms it.
	EXPECT_EQ(mesh->m_nInvalidations, before + 1);
}

// --- The edit scope --------------------------------------------------------------------------------------------------

TEST_F(DeformerTest, DeformationCanBeSwitchedOffOnlyInsideTheScopeAndLeavingRestoresIt)
{
	auto* deformer = AddTyped<CMapDeformer>("CMapDeformer", "deformer");
	CTestDeformableNode* mesh = AddDeformable("mesh", deformer);
	EventCounter_t events;
	// The dispatcher now holds the address of a local variable. The checks from here to
	// RemoveListener are all EXPECT, which lets the test run on after a failure; a failed ASSERT
	// would return early and leave that address registered after the variable is gone.
	m_pDoc->GetToolEventDispatcher()->AddListener<EventSelectionInfoChange_t>(&EventCounter_t::OnEvent, &events);

	// A new deformer: outside its scope, deforming, all transforms allowed.
	EXPECT_FALSE(deformer->IsScopeActive());
	EXPECT_TRUE(deformer->IsDeformationEnabled());
	// The capabilities depend on the deformation switch: 15 while the deformer deforms, 3 once it
	// is switched off inside its scope.
	EXPECT_EQ(deformer->GetTransformCapabilities(false), 15);
	// The cast gives both sides the same interface type, so the compiler adjusts the pointer if
	// that base does not sit at the start of the object.
	EXPECT_EQ(deformer->GetEditScope(), static_cast<IMapEditScope*>(deformer));

	deformer->SetScopeEffectEnabled(false);
	EXPECT_TRUE(deformer->IsDeformationEnabled());
	// Starts as false, so the true checked below must have been written by the call.
	// SuspendScopeEffect reports the state even where, outside the scope, it changes nothing.
	bool wasEnabled = false;
	deformer->SuspendScopeEffect(&wasEnabled);
	EXPECT_TRUE(wasEnabled);
	EXPECT_TRUE(deformer->IsDeformationEnabled());
	// Neither refused call sent an event: listeners hear of real changes of the state and not of
	// requests.
	EXPECT_EQ(events.m_nCount, 0);

	deformer->ActivateScope();
	EXPECT_TRUE(deformer->IsScopeActive());
	// While the scope is active the deformer refuses this mode for a node below it; after leaving,
	// the same question is answered with true.
	EXPECT_FALSE(deformer->SupportsTransformMode(mesh, 0));
	// Cleared after the scope is entered, so the count of 1 below belongs to the switch alone.
	mesh->m_nInvalidations = 0;
	deformer->SetScopeEffectEnabled(false);
	EXPECT_FALSE(deformer->IsDeformationEnabled());
	EXPECT_EQ(deformer->GetTransformCapabilities(false), 3);
	EXPECT_EQ(mesh->m_nInvalidations, 1);
	// Still one event in all, although the scope was entered as well: entering with the
	// deformation on sends none of this kind.
	EXPECT_EQ(events.m_nCount, 1);
	EXPECT_EQ(events.m_pLast, deformer);

	// Leaving switches the deformation back on, and the nodes below are deformed again.
	deformer->DeactivateScope();
	EXPECT_FALSE(deformer->IsScopeActive());
	EXPECT_TRUE(deformer->IsDeformationEnabled());
	EXPECT_TRUE(deformer->SupportsTransformMode(mesh, 0));
	// Leaving found the deformation off, so it made one more real switch. That is one more
	// invalidation and one more event, which takes both counts from 1 to 2.
	EXPECT_EQ(mesh->m_nInvalidations, 2);
	EXPECT_EQ(events.m_nCount, 2);

	// Suspending inside the scope reports the old state and switches off.
	deformer->ActivateScope();
	// The value handed back is the state before the call. The first call gives true and switches
	// off, and the second gives false because it is off already. A caller can keep the value and
	// pass it to SetScopeEffectEnabled later to restore what it found.
	deformer->SuspendScopeEffect(&wasEnabled);
	EXPECT_TRUE(wasEnabled);
	EXPECT_FALSE(deformer->IsDeformationEnabled());
	deformer->SuspendScopeEffect(&wasEnabled);
	EXPECT_FALSE(wasEnabled);
	deformer->SetScopeEffectEnabled(true);
	EXPECT_TRUE(deformer->IsDeformationEnabled());
	m_pDoc->GetToolEventDispatcher()->RemoveListener<EventSelectionInfoChange_t>(&EventCounter_t::OnEvent, &events);
}

TEST_F(DeformerTest, ScopeContainsItsSubtreeUnlessAnotherScopeLiesBetween)
{
	auto* deformer = AddTyped<CMapDeformer>("CMapDeformer", "deformer");
	CMapNode* direct = AddNode("direct", deformer);
	CMapNode* deep = AddNode("deep", direct);
	auto* inner = AddTyped<CMapDeformer>("CMapDeformer", "inner", deformer);
	CMapNode* behindInner = AddNode("behind", inner);
	CMapNode* outside = AddNode("outside");

	struct Case_t
	{
		CMapNode* m_pNode;
		int m_nMode;
		bool m_bContained;
	};
	// In mode 0 the deformer owns itself and the nodes below it down to the next scope: "inner"
	// and "behind" belong to the inner deformer. Mode 1 looks past scopes in between, so "behind"
	// counts, but the deformer itself does not. Other modes, and a null node, are answered with
	// false.
	const Case_t cases[] = {
		{deformer, 0, true}, {direct, 0, true}, {deep, 0, true}, {inner, 0, false}, {behindInner, 0, false},
		{outside, 0, false}, {deep, 1, true}, {behindInner, 1, true}, {deformer, 1, false}, {outside, 1, false},
		{direct, 2, false}, {direct, -1, false}, {nullptr, 0, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(std::string(c.m_pNode ? c.m_pNode->GetName() : "null") + " mode " + std::to_string(c.m_nMode));
		EXPECT_EQ(deformer->Contains(c.m_pNode, c.m_nMode), c.m_bContained);
	}

	EXPECT_EQ(deformer->GetScopeNode(), deformer);
	EXPECT_EQ(deformer->GetEditScopeRootNode(), deformer);
	EXPECT_EQ(deformer->GetScopeMapRootElement(), nullptr);
	EXPECT_STREQ(deformer->GetScopeIconPath(), "game:tools/images/dravik/tool_deform_activated.png");
	CUtlString name;
	deformer->FormatScopeDisplayName(true, &name);
	// The full name carries the node id, which tells several deformers with the same label apart;
	// the short form leaves it out.
	EXPECT_EQ(std::string(name.Get()), "Deformer " + std::to_string(deformer->GetNodeID()));
	deformer->FormatScopeDisplayName(false, &name);
	EXPECT_STREQ(name.Get(), "Deformer");
}

TEST_F(DeformerTest, DocumentEditScopeEntersAndLeavesTheDeformer)
{
	auto* deformer = AddTyped<CMapDeformer>("CMapDeformer", "deformer");
	m_pDoc->ActivateEditScope(deformer);
	EXPECT_TRUE(deformer->IsScopeActive());
	// Has an effect only because the document's call has really activated the scope on the
	// deformer. Leaving through the document takes no argument, so the document itself knows which
	// scope to close, and the deformation comes back on just as with a direct DeactivateScope.
	deformer->SetScopeEffectEnabled(false);
	m_pDoc->DeactivateEditScope();
	EXPECT_FALSE(deformer->IsScopeActive());
	EXPECT_TRUE(deformer->IsDeformationEnabled());
}

// --- Size, placement, bounds and copies ------------------------------------------------------------------------------

TEST_F(DeformerTest, SettingTheSizeRescalesThePointsOnlyWhenItChanges)
{
	auto* simple = MakeStraightDeformer(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "bend"));
	auto* deformer = AddTyped<CMapDeformer>("CMapDeformer", "deformer");
	// The plain deformer gets its grid from the bend. One span along each axis has 2 x 2 x 2 = 8
	// points, and index 7 is the corner farthest from the origin.
	deformer->CopyFrom(simple, 0);
	ASSERT_EQ(deformer->GetDeformer().GetControlPointCount(), 8);
	const Vector far = deformer->GetDeformer().GetControlPoint(7);
	EXPECT_EQ(far, Vector(64.0f, 32.0f, 16.0f));

	CDocumentRenderView view(m_pDoc.get());
	deformer->MarkRenderDirty(1);
	// Takes up the pending mark, so that a dirty renderable after the next SetSize could only come
	// from that call.
	view.Update();
	deformer->SetSize(Vector(64.0f, 32.0f, 16.0f));
	EXPECT_FALSE(view.IsDirty(deformer->GetToolRenderable()));
	EXPECT_EQ(deformer->GetDeformer().GetControlPoint(7), far);

	// Each axis is scaled by new size over old: x by 128 / 64 = 2, y by 1, z by 8 / 16 = 0.5.
	// Point 7 goes from (64, 32, 16) to (128, 32, 8), and the renderable is marked for redrawing.
	deformer->SetSize(Vector(128.0f, 32.0f, 8.0f));
	EXPECT_EQ(deformer->GetDeformer().GetControlPoint(7), Vector(128.0f, 32.0f, 8.0f));
	EXPECT_EQ(deformer->GetDeformer().m_vSize, Vector(128.0f, 32.0f, 8.0f));
	EXPECT_TRUE(view.IsDirty(deformer->GetToolRenderable()));

	// Through the "size" attribute, as the editor and the map file set it.
	EXPECT_TRUE(deformer->SetAttributeValueFromString("size", "10 20 30"));
	EXPECT_EQ(deformer->GetSize(), Vector(10.0f, 20.0f, 30.0f));
	CUtlString text;
	EXPECT_TRUE(deformer->GetAttributeValueAsString("size", &text));
	// Compares only the first two characters, so the test does not depend on how many decimals the
	// text form prints.
	EXPECT_EQ(std::string(text.Get()).substr(0, 2), "10");
}

TEST_F(DeformerTest, LatticePlacementFollowsTheNode)
{
	auto* deformer = AddTyped<CMapDeformer>("CMapDeformer", "deformer");
	deformer->SetOrigin(Vector(10.0f, 20.0f, 30.0f));
	deformer->SetAngles(QAngle(0.0f, 90.0f, 0.0f));
	// Bound by reference after both setters. Moving or turning the node has to write through to
	// the lattice's own transform, since the deformation data keeps a placement of its own.
	const CTransform& t = deformer->GetDeformer().m_LocalToWorld;
	EXPECT_EQ(t.m_vPosition, Vector(10.0f, 20.0f, 30.0f));
	EXPECT_FLOAT_EQ(t.m_flScale, 1.0f);
	const Quaternion expected = AnglesToQuaternion(QAngle(0.0f, 90.0f, 0.0f));
	// A quarter turn of yaw puts sin 45° and cos 45°, both about 0.7071, into z and w; the other
	// two components are zero.
	EXPECT_NEAR(t.m_orientation.z, expected.z, 1e-6f);
	EXPECT_NEAR(t.m_orientation.w, expected.w, 1e-6f);
}

TEST_F(DeformerTest, BoundsComeFromTheControlPoints)
{
	auto* deformer = AddTyped<CMapDeformer>("CMapDeformer", "deformer");
	Vector mins, maxs;
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	// Without control points the call still returns true and leaves an inverted box, mins at
	// FLT_MAX and maxs at -FLT_MAX. Merging another box into it by min and max gives that other
	// box unchanged, but a caller can't take true to mean that there is an extent.
	EXPECT_TRUE(deformer->GetBoundsInSpace(identity, mins, maxs));
	EXPECT_EQ(mins, Vector(FLT_MAX, FLT_MAX, FLT_MAX));
	EXPECT_EQ(maxs, Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX));

	auto* simple = MakeStraightDeformer(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "bend"));
	deformer->CopyFrom(simple, 0);
	// Set after the copy, so that nothing the copy brings can replace it. The points run from 0 to
	// 64 along x, which the origin moves to 100 to 164.
	deformer->SetOrigin(Vector(100.0f, 0.0f, 0.0f));
	EXPECT_TRUE(deformer->GetBoundsInSpace(identity, mins, maxs));
	EXPECT_EQ(mins, Vector(100.0f, 0.0f, 0.0f));
	EXPECT_EQ(maxs, Vector(164.0f, 32.0f, 16.0f));

	// Renews the bounds the node keeps, which the two getters below read. The local box leaves the
	// origin out and the world box includes it.
	deformer->UpdateBounds(0);
	Vector localMins, localMaxs, worldMins, worldMaxs;
	deformer->GetLocalBoundsMinsMaxs(localMins, localMaxs);
	deformer->GetWorldBoundsMinsMaxs(worldMins, worldMaxs);
	EXPECT_EQ(localMins, Vector(0.0f, 0.0f, 0.0f));
	EXPECT_EQ(localMaxs, Vector(64.0f, 32.0f, 16.0f));
	EXPECT_EQ(worldMins, Vector(100.0f, 0.0f, 0.0f));
	EXPECT_EQ(worldMaxs, Vector(164.0f, 32.0f, 16.0f));
}

TEST_F(DeformerTest, CopyTakesSizeAndDataButKeepsTheTargetsOwnFlags)
{
	auto* simple = MakeStraightDeformer(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "bend"));
	auto* target = AddTyped<CMapDeformer>("CMapDeformer", "target");
	target->ActivateScope();
	// Puts the target into the state opposite to the source's, active and switched off, so that a
	// copy which took these flags along would show.
	target->SetScopeEffectEnabled(false);
	target->CopyFrom(simple, 0);
	EXPECT_EQ(target->GetSize(), simple->GetSize());
	EXPECT_TRUE(SamePoints(target->GetDeformer().m_ControlPointPositions, simple->GetDeformer().m_ControlPointPositions));
	EXPECT_TRUE(SamePoints(target->GetDeformer().m_CurveSegmentMidpointPositions, simple->GetDeformer().m_CurveSegmentMidpointPositions));
	EXPECT_TRUE(target->IsScopeActive());
	EXPECT_FALSE(target->IsDeformationEnabled());
	EXPECT_TRUE(simple->IsDeformationEnabled());
	EXPECT_FALSE(simple->IsScopeActive());

	// Copying onto itself changes nothing.
	const CUtlVector<Vector> before = target->GetDeformer().m_ControlPointPositions;
	// "before" is a copy by value. A CopyFrom that emptied its target before reading the source
	// would lose the points here.
	target->CopyFrom(target, 0);
	EXPECT_TRUE(SamePoints(target->GetDeformer().m_ControlPointPositions, before));
}

TEST_F(DeformerTest, ClassIdentityAndTheBoxHelperThatNoKindServes)
{
	auto* deformer = AddTyped<CMapDeformer>("CMapDeformer", "deformer");
	EXPECT_STREQ(deformer->GetMapClassName(), "CMapDeformer");
	EXPECT_TRUE(deformer->IsKindOfMapClass("CMapTransform"));
	// Class names are matched without regard to case, and a base class counts as a kind. A derived
	// class does not, as the lattice check below shows.
	EXPECT_TRUE(deformer->IsKindOfMapClassByName("cmaptransform"));
	EXPECT_TRUE(deformer->IsKindOfMapClassByName("CMAPDEFORMER"));
	EXPECT_FALSE(deformer->IsKindOfMapClassByName("CMapDeformerLattice"));
	EXPECT_STREQ(deformer->GetDescription(), "Deformer");
	EXPECT_TRUE(deformer->AcceptsChild(nullptr));
	// Tells of the children present now and not of the class: it is true while there are none and
	// turns false once a child is added.
	EXPECT_TRUE(deformer->HasNoSelectableChildren());
	CMapNode* child = AddNode("child", deformer);
	CUtlVector<CMapNode*> selectable;
	deformer->GetSelectableChildren(&selectable);
	ASSERT_EQ(selectable.Count(), 1);
	EXPECT_EQ(selectable[0], child);
	EXPECT_FALSE(deformer->HasNoSelectableChildren());

	// "size_box_oriented" is not among the helper kinds this program registers: no box helper.
	deformer->RebuildHelpers(false);
	// A missing helper leaves a null pointer, so code that uses the box helper has to test for it.
	EXPECT_EQ(deformer->GetBoxHelper(), nullptr);
	EXPECT_TRUE(deformer->AllowsEditScope(nullptr));
}

TEST_F(DeformerTest, TheBoxHelperRequestIsReportedByTheHelperFactory)
{
	CMapNodeFactory::ResetForTests();
	CMapNodeFactory::Initialize();
	// A document that makes every helper (level 3) reports kinds it does not know.
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 3);
	ASSERT_TRUE(doc->NewMap(MapPath("helpers.zmap").c_str()));
	auto* deformer = static_cast<CMapDeformer*>(g_pDataModel->GetElement<CMapNode>(
		g_pDataModel->CreateElement("CMapDeformer", "deformer", doc->GetFileId())));
	// Capturing starts before the node is added, because adding it may already ask for helpers.
	// The message then counts whichever of the two calls causes it.
	testsupport::CLogCapture log;
	doc->AddObject(deformer, nullptr);
	deformer->RebuildHelpers(false);
	EXPECT_EQ(deformer->GetBoxHelper(), nullptr);
	EXPECT_TRUE(log.Has("Can't find helper 'size_box_oriented' - fgd error?\n")) << log.All();
}

// --- The "deformer" node data ----------------------------------------------------------------------------------------

namespace
{
// The node writes its members into whatever value is on top of the context, so the value must be a
// table before the push, and each push needs its pop. The context belongs to the caller, who reads
// the errors from it afterwards.
KeyValues3 SaveNodeData(CMapNode* node, CKV3TransferSaveContext& context)
{
	KeyValues3 value;
	value.SetToEmptyTable();
	context.PushValue(&value);
	node->SaveNodeDataKV3(&context);
	context.PopValue();
	return value;
}

// Takes the value as it is, table or not, which lets the error cases below feed in broken data.
void LoadNodeData(CMapNode* node, KeyValues3* value, CKV3TransferLoadContext& context)
{
	context.PushValue(value);
	node->LoadNodeDataKV3(&context);
	context.PopValue();
}
} // namespace

TEST_F(DeformerTest, DeformerDataRoundTripsThroughTheNodeData)
{
	auto* simple = MakeStraightDeformer(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "bend"));
	// Bends the grid away from its rest shape, so that a load which merely rebuilt a straight
	// lattice from the size would not match.
	simple->SetBendAngle(120.0f);
	auto* source = AddTyped<CMapDeformer>("CMapDeformer", "source");
	source->CopyFrom(simple, 0);
	source->SetOrigin(Vector(5.0f, 6.0f, 7.0f));

	CKV3TransferSaveContext save;
	KeyValues3 data = SaveNodeData(source, save);
	EXPECT_TRUE(save.IsOk()) << save.GetErrorText().Get();
	KeyValues3* member = data.FindMemberNoHint("deformer");
	ASSERT_NE(member, nullptr);
	ASSERT_TRUE(member->IsTable());
	EXPECT_NE(member->FindMemberNoHint("m_ControlPointPositions"), nullptr);

	auto* target = AddTyped<CMapDeformer>("CMapDeformer", "target");
	CKV3TransferLoadContext load;
	LoadNodeData(target, &data, load);
	EXPECT_TRUE(load.IsOk()) << load.GetErrorText().Get();
	const CLatticeDeformer& a = source->GetDeformer();
	const CLatticeDeformer& b = target->GetDeformer();
	EXPECT_EQ(b.m_vNumDivisions, a.m_vNumDivisions);
	EXPECT_EQ(b.m_nInterpolationMode, a.m_nInterpolationMode);
	EXPECT_EQ(b.m_vSize, a.m_vSize);
	EXPECT_TRUE(SamePoints(b.m_ControlPointPositions, a.m_ControlPointPositions));
	EXPECT_TRUE(SamePoints(b.m_CurveSegmentMidpointPositions, a.m_CurveSegmentMidpointPositions));
	// The target's origin was never set, so this position can only come from the saved data.
	EXPECT_EQ(b.m_LocalToWorld.m_vPosition, Vector(5.0f, 6.0f, 7.0f));

	// The bend deformer rebuilds its lattice and writes no member.
	CKV3TransferSaveContext saveSimple;
	// Its points follow from the size and the bend settings, which are saved as attributes, so
	// stored points would only be a second source for the same shape.
	KeyValues3 simpleData = SaveNodeData(simple, saveSimple);
	EXPECT_EQ(simpleData.FindMemberNoHint("deformer"), nullptr);
}

TEST_F(DeformerTest, DeformerDataErrorsAreReportedAndLeaveDefaults)
{
	auto* simple = MakeStraightDeformer(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "bend"));
	auto* deformer = AddTyped<CMapDeformer>("CMapDeformer", "deformer");
	deformer->CopyFrom(simple, 0);

	// A member that is there already: reported, written anyway, then emptied because the save failed.
	{
		KeyValues3 value;
		value.SetToEmptyTable();
		value.FindOrCreateMember("deformer")->SetInt(1);
		CKV3TransferSaveContext context;
		// Pushed by hand, since SaveNodeData starts from an empty table and could not hold the
		// member that is there beforehand.
		context.PushValue(&value);
		deformer->SaveNodeDataKV3(&context);
		context.PopValue();
		EXPECT_FALSE(context.IsOk());
		EXPECT_NE(std::string(context.GetErrorText().Get()).find("Double-save to Member 'deformer'"), std::string::npos);
		// The member stays in the table but is null, so neither the old integer nor a half-trusted
		// lattice is left to be read.
		EXPECT_TRUE(value.FindMemberNoHint("deformer")->IsNull());
	}
	// Node data that is not a table.
	{
		KeyValues3 value;
		value.SetInt(3);
		CKV3TransferLoadContext context;
		LoadNodeData(deformer, &value, context);
		EXPECT_FALSE(context.IsOk());
		EXPECT_NE(std::string(context.GetErrorText().Get()).find("Class data is a"), std::string::npos);
		// The copy above had given the deformer 8 points. Finding none shows that a failed load
		// does not keep the former lattice.
		EXPECT_EQ(deformer->GetDeformer().GetControlPointCount(), 0);
	}
	// Points that do not fit the divisions are refused: the lattice is reset, never left inconsistent.
	{
		// The block before left the lattice empty, so it is filled again; otherwise there would be
		// no points to save.
		deformer->CopyFrom(simple, 0);
		CKV3TransferSaveContext save;
		KeyValues3 data = SaveNodeData(deformer, save);
		KeyValues3* points = data.FindMemberNoHint("deformer")->FindMemberNoHint("m_ControlPointPositions");
		// One span per axis needs 8 points and the array now holds 3, while the saved divisions
		// stay as they were. The load has to notice the mismatch by itself.
		points->SetArrayElementCount(3);
		CKV3TransferLoadContext context;
		LoadNodeData(deformer, &data, context);
		EXPECT_FALSE(context.IsOk());
		EXPECT_FALSE(deformer->GetDeformer().IsValid());
		EXPECT_EQ(deformer->GetDeformer().GetControlPointCount(), 0);
		EXPECT_EQ(deformer->GetDeformer().m_vNumDivisions, Vec3D<int32>(0, 0, 0));
	}
	// No member at all: the defaults, without an error.
	{
		// Filled once more so that the reset is visible. A missing member is no error, but it does
		// not mean "keep what you have" either: loading replaces the lattice with the default,
		// empty one.
		deformer->CopyFrom(simple, 0);
		KeyValues3 value;
		value.SetToEmptyTable();
		CKV3TransferLoadContext context;
		LoadNodeData(deformer, &value, context);
		EXPECT_TRUE(context.IsOk());
		EXPECT_EQ(deformer->GetDeformer().GetControlPointCount(), 0);
		EXPECT_EQ(deformer->GetDeformer().m_vNumDivisions, Vec3D<int32>(0, 0, 0));
	}
}

// --- Drawing ---------------------------------------------------------------------------------------------------------

TEST_F(DeformerTest, SelectedDeformerDrawsItsBentGridAndASwitchedOffOneItsBox)
{
	auto* simple = MakeStraightDeformer(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "bend"));
	simple->SetBendAngle(90.0f);

	rendertest::CScopedRenderServices services;
	// Neither selected nor entered: nothing.
	{
		// Each block draws into a fresh context, so the counts are those of a single Render call.
		rendertest::CTestDrawing drawing;
		simple->Render(&drawing.Context());
		EXPECT_EQ(drawing.List().Count(), 0);
	}
	simple->SetSelected(1);
	{
		rendertest::CTestDrawing drawing;
		simple->Render(&drawing.Context());
		// One span of 2 x 2 columns: 4 edges along x, and 2 along each of y and z at both ends, each an open
		// polyline of 64 points (63 lines) in render mode 5, 2 wide.
		const std::vector<CVertexListSceneObject*> lines =
			rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_LINES);
		ASSERT_EQ(lines.size(), 1u);
		EXPECT_TRUE(rendertest::IsListOfRenderMode(lines[0], 5, false, true));
		EXPECT_EQ(lines[0]->GetLineThickness(), 2.0f);
		// Separate lines take two vertices each: 12 edges x 63 lines x 2 = 1512. All edges share a
		// single list.
		EXPECT_EQ(lines[0]->GetVertexCount(), 12 * 63 * 2);
		EXPECT_EQ(drawing.List().Count(), 1);
		// Render pushes a transform and a render mode of its own; one left behind would change
		// whatever is drawn next.
		EXPECT_EQ(drawing->GetTransformDepth(), 1);
		EXPECT_EQ(drawing->GetRenderModeDepth(), 1);
		EXPECT_EQ(drawing->GetRenderFlags(), 0u);
	}
	// Switched off inside its scope and not selected: the plain box of its size.
	simple->SetSelected(0);
	simple->ActivateScope();
	simple->SetScopeEffectEnabled(false);
	{
		rendertest::CTestDrawing drawing;
		simple->Render(&drawing.Context());
		const std::vector<rendertest::DrawnBox_t> boxes =
			rendertest::BoxesOf(rendertest::LinesOf(rendertest::VertexListsOf(drawing.List())));
		ASSERT_EQ(boxes.size(), 1u);
		// The straight box of the size, although the bend is still set to 90 degrees: the
		// switched-off state draws the undeformed extent.
		EXPECT_EQ(boxes[0].m_vMins, Vector(0.0f, 0.0f, 0.0f));
		EXPECT_EQ(boxes[0].m_vMaxs, Vector(64.0f, 32.0f, 16.0f));
		EXPECT_EQ(boxes[0].m_nColor, Color(192, 192, 192, 255).GetRawColor());
	}
	// Drawing suppressed by the editor: nothing.
	GetEditorOptions().m_bDeformerPreviewSuppressed = true;
	{
		rendertest::CTestDrawing drawing;
		simple->Render(&drawing.Context());
		EXPECT_EQ(drawing.List().Count(), 0);
	}
	// The editor options are shared beyond this test, so the switch is put back. The check above
	// is an EXPECT and can't skip this line.
	GetEditorOptions().m_bDeformerPreviewSuppressed = false;
}

// --- Map files -------------------------------------------------------------------------------------------------------

TEST_F(DeformerTest, DeformersComeBackFromTheirMapFileEqual)
{
	auto* simple = MakeStraightDeformer(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "bend"), Vector(80.0f, 8.0f, 4.0f));
	simple->SetBendAngle(-135.0f);
	simple->SetBendPoint(0.25f);
	simple->SetBendAxis(CLatticeDeformer::BEND_AXIS_Y);
	simple->SetOrigin(Vector(1.0f, 2.0f, 3.0f));
	auto* plain = AddTyped<CMapDeformer>("CMapDeformer", "plain");
	// Gives the plain deformer the bent points. Its name and origin are set after the copy, and
	// the name is needed to find it again in the loaded document.
	plain->CopyFrom(simple, 0);
	plain->SetElementName("plain"); // the copy took the name too
	plain->SetOrigin(Vector(-4.0f, 0.0f, 0.0f));
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);

	// A second document, so that the values compared below are read from the file and not from the
	// nodes still in memory.
	auto loadedDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(loadedDoc.get(), MapPath("doc.zmap").c_str()));
	// The cast gives null both when the name is not found and when the node came back as another
	// class; the ASSERT checks below cover the two at once.
	auto* loadedSimple = dynamic_cast<CMapDeformerSimple*>(loadedDoc->GetWorld()->FindNodeByName("bend"));
	auto* loadedPlain = dynamic_cast<CMapDeformer*>(loadedDoc->GetWorld()->FindNodeByName("plain"));
	ASSERT_NE(loadedSimple, nullptr);
	ASSERT_NE(loadedPlain, nullptr);

	// The bend is rebuilt from its saved settings, size and placement.
	EXPECT_EQ(loadedSimple->GetSize(), simple->GetSize());
	EXPECT_FLOAT_EQ(loadedSimple->GetBendAngle(), -135.0f);
	EXPECT_FLOAT_EQ(loadedSimple->GetBendPoint(), 0.25f);
	EXPECT_EQ(loadedSimple->GetBendAxis(), CLatticeDeformer::BEND_AXIS_Y);
	EXPECT_TRUE(SamePoints(loadedSimple->GetDeformer().m_ControlPointPositions,
		simple->GetDeformer().m_ControlPointPositions));
	EXPECT_EQ(loadedSimple->GetDeformer().m_LocalToWorld.m_vPosition, Vector(1.0f, 2.0f, 3.0f));

	// The plain deformer's data comes from its "deformer" node data.
	EXPECT_EQ(loadedPlain->GetSize(), plain->GetSize());
	EXPECT_EQ(loadedPlain->GetDeformer().m_vNumDivisions, plain->GetDeformer().m_vNumDivisions);
	EXPECT_TRUE(SamePoints(loadedPlain->GetDeformer().m_ControlPointPositions,
		plain->GetDeformer().m_ControlPointPositions));
	EXPECT_TRUE(SamePoints(loadedPlain->GetDeformer().m_CurveSegmentMidpointPositions,
		plain->GetDeformer().m_CurveSegmentMidpointPositions));
	EXPECT_EQ(loadedPlain->GetDeformer().m_LocalToWorld.m_vPosition, Vector(-4.0f, 0.0f, 0.0f));
	// Nothing of the save stays on the nodes.
	EXPECT_EQ(plain->CDmElement::FindAttribute("nodeData"), nullptr);
	EXPECT_EQ(simple->CDmElement::FindAttribute("bendAngle"), nullptr);
}

// --- Attribute tables ------------------------------------------------------------------------------------------------

struct DeformerAttributeCase_t
{
	const char* m_pszName;
	// The class that declares the attribute, which need not be the class of the node: "size"
	// belongs to CMapDeformer in both tables.
	const char* m_pszOwner;
	const char* m_pszDisplayName;
};

TEST_F(DeformerTest, EachDeformerListsItsAttributesAfterTheBaseOnesUnderItsOwnEmbeddedPaths)
{
	// The order of the rows is part of what is checked, because they are compared with the table
	// by position.
	static const DeformerAttributeCase_t s_Lattice[] = {
		{"size", "CMapDeformer", "Base Size"},
		{"numSegments", "CMapDeformerLattice", "Divisions (X)"},
		{"numDivisionsY", "CMapDeformerLattice", "Divisions (Y)"},
		{"numDivisionsZ", "CMapDeformerLattice", "Divisions (Z)"},
		{"interpolationMode", "CMapDeformerLattice", "Interpolation"},
	};
	static const DeformerAttributeCase_t s_Simple[] = {
		{"size", "CMapDeformer", "Base Size"},
		{"bendAxis", "CMapDeformerSimple", "Deformation Axis"},
		{"bendAngle", "CMapDeformerSimple", "Bend Angle"},
		{"bendPoint", "CMapDeformerSimple", "Bend Point"},
		{"bendRadius", "CMapDeformerSimple", "Bend Radius"},
	};
	struct Table_t
	{
		CMapDeformer* m_pNode;
		const DeformerAttributeCase_t* m_pCases;
		int m_nCount;
	};
	const Table_t tables[] = {
		{AddTyped<CMapDeformerLattice>("CMapDeformerLattice", "lattice"), s_Lattice, int(std::size(s_Lattice))},
		{AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "bend"), s_Simple, int(std::size(s_Simple))},
	};
	for (const Table_t& table : tables)
	{
		SCOPED_TRACE(table.m_pNode->GetName());
		CUtlVector<IBaseToolAttr*> all;
		table.m_pNode->GetAttributeTable(&all);
		CUtlVector<IBaseToolAttr*> nodeOnly;
		// The base list is fetched and not written out here, so the test still holds when the
		// common node attributes change. The ASSERT on the counts comes before any indexing and
		// keeps the loops below inside the list.
		CMapNode::GetAttributeTable_CMapNode(&nodeOnly);
		// The node's own attributes come first, then the deformer's and the class's, in that order.
		ASSERT_EQ(all.Count(), nodeOnly.Count() + table.m_nCount);
		for (int i = 0; i < nodeOnly.Count(); ++i)
			EXPECT_EQ(all[i], nodeOnly[i]) << i;
		const HToolAttrTableInstance instance = table.m_pNode->GetToolAttrTableInstance();
		for (int i = 0; i < table.m_nCount; ++i)
		{
			const DeformerAttributeCase_t& c = table.m_pCases[i];
			IBaseToolAttr* attribute = all[nodeOnly.Count() + i];
			EXPECT_STREQ(attribute->GetName(), c.m_pszName);
			EXPECT_STREQ(attribute->GetOwnerClassName(), c.m_pszOwner) << c.m_pszName;
			EXPECT_STREQ(attribute->GetHelpContextName(), "dravik_embedded_properties") << c.m_pszName;
			// The path is built from the declaring class, so "size" has
			// "EmbeddedProperty.CMapDeformer.size" as its help id on the lattice and on the bend
			// alike.
			const std::string path = std::string("EmbeddedProperty.") + c.m_pszOwner + "." + c.m_pszName;
			EXPECT_STREQ(attribute->GetHelpId(), path.c_str());
			CUtlString text;
			attribute->GetDisplayName(instance, &text);
			EXPECT_STREQ(text.Get(), c.m_pszDisplayName);
		}
	}
}
