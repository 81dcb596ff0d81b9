// The smart-prop node's instance set: one instance per placement through which the node is seen, kept across
// rebuilds, removed with its placement, and indexed by the node's id path under that placement.
#include "smartproptestsupport.h"

#include <mapdoclib/instances/mapinstance.h>

#include <gtest/gtest.h>

namespace
{
// Wraps one placement in a path of length one, the key InstanceFor looks up. It suits a prop whose
// group is seen through a single placement, not through one placement nested in another.
CMapInstancePath SmartPropSetPathOf(CMapNode* instance)
{
	CMapInstancePath path;
	path.AddToTail(instance);
	return path;
}
} // namespace

class SmartPropInstanceSetTest : public SmartPropDocTest
{
protected:
	// Origin and target are set before AddObject, so the placement enters the document already
	// pointing at its group. The null parent puts it at the top, which is what the one-step path
	// relies on. Tests call RebuildInstances on the prop themselves afterwards.
	CMapInstance* PlaceTarget(const char* name, CMapNode* target, const Vector& origin)
	{
		auto* instance = static_cast<CMapInstance*>(MakeNode("CMapInstance", name));
		instance->SetOrigin(origin);
		instance->SetTarget(target);
		m_pDoc->AddObject(instance, nullptr);
		return instance;
	}
};

TEST_F(SmartPropInstanceSetTest, APlacementAddedKeepsTheFirstAndARemovedOneLeavesTheOthersParts)
{
	NewDocument();
	CMapNode* target = AddNode("target", nullptr, "CMapGroup");
	CMapSmartProp* prop = AddSmartProp("prop", "smartprops/crates.zsmart", target);
	ASSERT_NE(prop, nullptr);
	ASSERT_EQ(prop->GetInstanceCount(), 1) << "seen directly before anything places its group";
	EXPECT_TRUE(prop->GetInstance(0)->GetInstancePath().IsEmpty());

	CMapInstance* left = PlaceTarget("left", target, Vector(-100, 0, 0));
	prop->RebuildInstances();
	// The count stays at 1 rather than rising to 2: once a placement shows the group, the view
	// through it takes the place of the direct view with the empty path.
	ASSERT_EQ(prop->GetInstanceCount(), 1);
	CMapSmartPropInstance* first = prop->InstanceFor(SmartPropSetPathOf(left));
	ASSERT_NE(first, nullptr);
	// Parts come from this pass, not from the rebuild. Running it now gives the first instance two
	// parts that the next rebuild could lose.
	RunProceduralPass();
	ASSERT_EQ(first->GetPartCount(), 2);

	CMapInstance* right = PlaceTarget("right", target, Vector(100, 0, 0));
	prop->RebuildInstances();
	ASSERT_EQ(prop->GetInstanceCount(), 2);
	EXPECT_EQ(prop->InstanceFor(SmartPropSetPathOf(left)), first) << "the first placement keeps its instance";
	CMapSmartPropInstance* second = prop->InstanceFor(SmartPropSetPathOf(right));
	ASSERT_NE(second, nullptr);
	EXPECT_TRUE(second->NeedsUpdate());
	// Checked before the next pass, so the two parts can only be those built earlier.
	EXPECT_EQ(first->GetPartCount(), 2) << "and its parts";
	EXPECT_EQ(prop->GetUpdateFlags(), uint32(MAPSMARTPROP_UPDATE_INSTANCES));
	RunProceduralPass();
	EXPECT_EQ(second->GetPartCount(), 2);

	const CMapInstancePath leftPath = SmartPropSetPathOf(left);
	m_pDoc->RemoveObject(left, MAPDOC_REMOVE_DEFAULT);
	prop->RebuildInstances();
	ASSERT_EQ(prop->GetInstanceCount(), 1);
	EXPECT_EQ(prop->GetInstance(0), second);
	// With one instance left, position 0 is the only valid one. A path index still holding
	// position 1 for this placement would point past the end.
	EXPECT_EQ(prop->InstanceFor(SmartPropSetPathOf(right)), second) << "the index follows the shifted position";
	EXPECT_EQ(second->GetPartCount(), 2) << "the remaining placement keeps its parts";
	EXPECT_FALSE(second->NeedsUpdate());
}

TEST_F(SmartPropInstanceSetTest, ARebuildWithNothingChangedKeepsEveryInstanceAndOnlyAsksForAnUpdate)
{
	NewDocument();
	CMapSmartProp* prop = AddSmartProp("prop", "smartprops/crates.zsmart");
	ASSERT_NE(prop, nullptr);
	RunProceduralPass();
	ASSERT_EQ(prop->GetInstanceCount(), 1);
	CMapSmartPropInstance* before = prop->GetInstance(0);
	// Starting from cleared flags shows that the flag seen below comes from the rebuild alone.
	ASSERT_EQ(prop->GetUpdateFlags(), 0u);
	prop->RebuildInstances();
	ASSERT_EQ(prop->GetInstanceCount(), 1);
	EXPECT_EQ(prop->GetInstance(0), before);
	EXPECT_EQ(prop->GetUpdateFlags(), uint32(MAPSMARTPROP_UPDATE_INSTANCES));
	EXPECT_EQ(prop->GetOwnInstance(), before) << "the node alone, seen from the document's top scope";
	RunProceduralPass();
	EXPECT_EQ(before->GetPartCount(), 2) << "nothing needed an update, the parts stay";
}

TEST_F(SmartPropInstanceSetTest, ANodeOutsideAWorldMakesNoInstancesAndRemovalFromTheWorldReleasesThem)
{
	NewDocument();
	// MakeNode creates the node without adding it to the document, so it starts outside the world.
	CMapNode* node = MakeNode("CMapSmartProp", "loose");
	auto* prop = dynamic_cast<CMapSmartProp*>(node);
	ASSERT_NE(prop, nullptr);
	prop->RebuildInstances();
	EXPECT_EQ(prop->GetInstanceCount(), 0);
	EXPECT_EQ(prop->GetUpdateFlags(), 0u) << "a node outside a world asks for nothing";

	prop->SetSmartPropFilename("smartprops/crates.zsmart");
	m_pDoc->AddObject(prop, nullptr);
	EXPECT_TRUE(prop->IsInWorld());
	// No RebuildInstances call comes between: entering the world takes the count from 0 to 1 by
	// itself.
	EXPECT_EQ(prop->GetInstanceCount(), 1);
	// Keeping the element leaves the prop valid for the checks below, and the test then has to
	// destroy it through its handle.
	m_pDoc->RemoveObject(prop, MAPDOC_REMOVE_KEEP_ELEMENT);
	EXPECT_FALSE(prop->IsInWorld());
	EXPECT_EQ(prop->GetInstanceCount(), 0);
	g_pDataModel->DestroyElement(prop->GetHandle());
}

TEST_F(SmartPropInstanceSetTest, MovingAPlacementEvaluatesOnlyTheInstanceSeenThroughIt)
{
	NewDocument();
	CMapNode* target = AddNode("target", nullptr, "CMapGroup");
	CMapSmartProp* prop = AddSmartProp("prop", "smartprops/crates.zsmart", target);
	ASSERT_NE(prop, nullptr);
	CMapInstance* left = PlaceTarget("left", target, Vector(-100, 0, 0));
	CMapInstance* right = PlaceTarget("right", target, Vector(100, 0, 0));
	prop->RebuildInstances();
	RunProceduralPass();
	CMapSmartPropInstance* seenLeft = prop->InstanceFor(SmartPropSetPathOf(left));
	CMapSmartPropInstance* seenRight = prop->InstanceFor(SmartPropSetPathOf(right));
	ASSERT_NE(seenLeft, nullptr);
	ASSERT_NE(seenRight, nullptr);
	ASSERT_EQ(prop->GetUpdateFlags(), 0u);
	// Both bounds are copied as values before the move, so the later pass cannot change what they
	// are compared with.
	const Vector leftMins = seenLeft->GetWorldMins();
	const Vector rightMins = seenRight->GetWorldMins();

	// Moving the placement must flag the prop without a rebuild. The shift from -100 to -50 is +50
	// on x, the amount expected in the left bounds.
	left->SetOrigin(Vector(-50, 0, 0));
	EXPECT_EQ(prop->GetUpdateFlags(), uint32(MAPSMARTPROP_UPDATE_INSTANCES));
	EXPECT_NE(prop->GetProceduralState(), 0);
	RunProceduralPass();
	EXPECT_EQ(prop->GetUpdateFlags(), 0u);
	EXPECT_FLOAT_EQ(seenLeft->GetWorldMins().x, leftMins.x + 50.0f) << "evaluated where its placement now is";
	EXPECT_EQ(seenRight->GetWorldMins(), rightMins);
}
