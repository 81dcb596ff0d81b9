// What an instance shows, as the node core asks: bounds, picking through closed and active instances, geometry and
// node walks through nested instances; and a map that shows itself, walked once with one warning.
#include "mapinstancetestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/instances/mapinstancehittest.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapworld.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Holds the helpers for the query tests. They are static and keep no state, so what they return
// depends only on their arguments.
class MapInstanceQueryTest : public MapInstanceTest
{
protected:
	// Updates first and reads second, so callers cannot pick up bounds from before their last
	// change. Both output vectors are overwritten.
	static void Bounds(CMapNode* node, Vector& mins, Vector& maxs)
	{
		node->UpdateBounds(0);
		node->GetWorldBoundsMinsMaxs(mins, maxs);
	}
	// Finds the first record of the object, or null if it was not hit. The result points into the
	// context's records, so it must not outlive the context or a later query on it.
	static const HitTestRecord_t* HitOf(const CHitTestContext& context, const IHitTestable* object)
	{
		for (const HitTestRecord_t& record : context.GetHits())
		{
			if (record.m_pObject == object)
				return &record;
		}
		return nullptr;
	}
	// The last column of a 3x4 matrix is its translation; turn and scale in the other columns are
	// ignored.
	static Vector Translation(const matrix3x4_t& m) { return Vector(m[0][3], m[1][3], m[2][3]); }
	// The id list the document's lookup consumes: innermost id first.
	static MapNodeIdList_t Reversed(std::initializer_list<int32> ids)
	{
		// Lets the tests write a path from the outside in, as it is read: ids 1, 2, 3 come back as
		// 3, 2, 1.
		MapNodeIdList_t list;
		for (auto it = std::rbegin(ids); it != std::rend(ids); ++it)
			list.AddToTail(*it);
		return list;
	}
	static int CountOccurrences(const std::string& text, const std::string& what)
	{
		int count = 0;
		// The search resumes one character after the last match, so overlapping matches are
		// counted too. The messages looked for here do not overlap themselves.
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
			++count;
		return count;
	}
};
} // namespace

TEST_F(MapInstanceQueryTest, BoundsAreTheTargetsContentsSeenThroughTheInstance)
{
	CMapNode* target = AddNode("target");
	// In the target's frame the box covers x from 8 to 24 and y from -8 to 8. The quarter turn
	// swaps the axes, giving x from -8 to 8 and y from 8 to 24, and the shift by 100 makes x 92 to
	// 108.
	AddBox("box", target, Vector(16, 0, 0), 8.0f);
	CMapInstance* instance = AddPlainInstance("inst", target, nullptr, Vector(100, 0, 0), QAngle(0, 90, 0));
	Vector mins, maxs;
	Bounds(instance, mins, maxs);
	ExpectNear(mins, Vector(92, 8, -8), "turned a quarter: the box lies ahead on y");
	ExpectNear(maxs, Vector(108, 24, 8), "maxs");
	// Local bounds leave out the instance's own place and turn, so they equal the box as it lies
	// in the target.
	instance->GetLocalBoundsMinsMaxs(mins, maxs);
	ExpectNear(mins, Vector(8, -8, -8), "local mins");
	ExpectNear(maxs, Vector(24, 8, 8), "local maxs");

	// With the contents switched off the bounds shrink to a point, not to the cube of an instance
	// without a target: the two states are kept apart.
	instance->SetShowContents(false);
	Bounds(instance, mins, maxs);
	ExpectNear(mins, Vector(100, 0, 0), "without contents only the origin");
	ExpectNear(maxs, Vector(100, 0, 0), "without contents only the origin");
}

TEST_F(MapInstanceQueryTest, AnEmptyInstanceIsPickedByItsCube)
{
	CMapInstance* instance = AddPlainInstance("empty", nullptr, nullptr, Vector(100, 0, 0));
	instance->UpdateBounds(0);
	struct Case_t
	{
		Vector m_vStart;
		uint32 m_nFlags;
		bool m_bHit;
	};
	// The first ray runs along y through the middle of the cube. The second runs at z = 40, above
	// the top at 16. The third repeats the first ray and is turned away by the flag alone.
	const Case_t cases[] = {
		{Vector(100, -100, 0), 0, true},
		{Vector(100, -100, 40), 0, false},
		{Vector(100, -100, 0), HITTEST_SKIP_EMPTY_INSTANCES, false},
	};
	for (const Case_t& c : cases)
	{
		CHitTestContext context(c.m_vStart, Vector(0, 200, 0), c.m_nFlags);
		instance->HitTestWithIdPath(&context, nullptr, CMapNodeIdPath());
		const HitTestRecord_t* hit = HitOf(context, instance);
		// An assertion and not an expectation, as the checks below read the record only when there
		// is one.
		ASSERT_EQ(hit != nullptr, c.m_bHit) << c.m_vStart.z << " " << c.m_nFlags;
		if (hit)
		{
			// Distance is a fraction of the ray's delta, not a length: from y = -100 to the face
			// at y = -16 is 84 of 200 units.
			EXPECT_NEAR(hit->m_flDistance, 84.0f / 200.0f, 1e-4f);
			ExpectNear(hit->m_vPosition, Vector(100, -16, 0), "the hit point is in the document's frame");
			ExpectNear(context.GetRays()[0].m_Start, c.m_vStart, "the query is given back as it came");
		}
	}
}

TEST_F(MapInstanceQueryTest, APickInsideAClosedInstanceIsTheInstanceAndInsideAnActiveOneTheNode)
{
	CMapNode* target = AddNode("target");
	CTestInstanceBox* box = AddBox("box", target, Vector(0, 0, 0), 8.0f);
	CMapInstance* instance = AddPlainInstance("inst", target, nullptr, Vector(200, 0, 0));
	// The walk below starts at the world, so the bounds are refreshed from there and not just for
	// the instance.
	m_pDoc->GetWorld()->UpdateBounds(0);
	const Vector start(200, -100, 0), delta(0, 200, 0);

	CHitTestContext closed(start, delta);
	HitTestNodeRecursive(m_pDoc->GetWorld(), &closed, nullptr, CMapNodeIdPath(), false);
	EXPECT_EQ(HitOf(closed, box), nullptr) << "the contents are not picked where the target lies";
	const HitTestRecord_t* asInstance = HitOf(closed, instance);
	// The record names the instance, yet its position lies on the box: the face at y = -8 is 92
	// units from the start, so the distance is 92 / 200. The contents decide where the hit is, and
	// the closed instance stands in for them.
	ASSERT_NE(asInstance, nullptr);
	ExpectNear(asInstance->m_vPosition, Vector(200, -8, 0), "where the box is seen");
	EXPECT_NEAR(asInstance->m_flDistance, 92.0f / 200.0f, 1e-4f);

	// The same ray at x = 0, through the spot where the box has its own coordinates. A map shown
	// by a plain instance is seen only through that instance, so this must miss.
	CHitTestContext missAtTarget(Vector(0, -100, 0), delta);
	HitTestNodeRecursive(m_pDoc->GetWorld(), &missAtTarget, nullptr, CMapNodeIdPath(), false);
	EXPECT_TRUE(missAtTarget.GetHits().IsEmpty()) << "nothing is where the target itself lies";

	// Asked to pass through, the pick names the content node and the instance it was seen through.
	CHitTestContext passThrough(start, delta, HITTEST_PASS_THROUGH_INSTANCES);
	instance->HitTestWithIdPath(&passThrough, nullptr, CMapNodeIdPath());
	const HitTestRecord_t* asNode = HitOf(passThrough, box);
	ASSERT_NE(asNode, nullptr);
	EXPECT_EQ(HitOf(passThrough, instance), nullptr);
	CMapInstancePath path;
	// The record alone is enough to rebuild the chain of instances, which a caller needs because
	// the same box could be seen through several of them.
	BuildHitInstancePath(*asNode, &path);
	ASSERT_EQ(path.Count(), 1);
	EXPECT_EQ(path[0], instance);

	// An active instance passes picks through by itself. Its target (a plain node, which does not carry its
	// children) now sits at the instance, so the box is seen where it lies.
	instance->SetActivated(true);
	// Activating has moved the target, so the bounds from before no longer fit and are computed
	// again ahead of the pick.
	m_pDoc->GetWorld()->UpdateBounds(0);
	// The ray goes through x = 0 and not 200. The target moved to 200 but the box stayed at 0, so
	// relative to its target it is at -200, and the instance at 200 shows it at 0.
	CHitTestContext active(Vector(0, -100, 0), delta);
	instance->HitTestWithIdPath(&active, nullptr, CMapNodeIdPath());
	EXPECT_NE(HitOf(active, box), nullptr);
	EXPECT_EQ(HitOf(active, instance), nullptr);
	instance->SetActivated(false);
	m_pDoc->GetWorld()->UpdateBounds(0);

	// Hidden contents normally make the instance impossible to pick. The flag on the second query
	// brings them back, and the answer is again the closed instance and not the box.
	instance->SetShowContents(false);
	CHitTestContext hidden(start, delta);
	instance->HitTestWithIdPath(&hidden, nullptr, CMapNodeIdPath());
	EXPECT_TRUE(hidden.GetHits().IsEmpty());
	CHitTestContext askedForHidden(start, delta, HITTEST_INCLUDE_HIDDEN_CONTENTS);
	instance->HitTestWithIdPath(&askedForHidden, nullptr, CMapNodeIdPath());
	EXPECT_NE(HitOf(askedForHidden, instance), nullptr);
}

TEST_F(MapInstanceQueryTest, NestedInstancesCarryGeometryAndIdPathsThroughBothTargets)
{
	// Groups are used as targets on both levels, and the two instances get offsets on different
	// axes, so that in the results each part of the path can be told from the others.
	CMapNode* innerTarget = AddNode("inner_target", nullptr, "CMapGroup");
	CTestInstanceBox* box = AddBox("box", innerTarget, Vector(1, 2, 3));
	CMapNode* outerTarget = AddNode("outer_target", nullptr, "CMapGroup");
	CMapInstance* inner = AddPlainInstance("inner", innerTarget, outerTarget, Vector(0, 50, 0));
	CMapInstance* outer = AddPlainInstance("outer", outerTarget, nullptr, Vector(100, 0, 0));

	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	box->m_Gathered.clear();
	m_pDoc->GetWorld()->GatherGeometryRecursive(nullptr, 0, false, identity, nullptr, nullptr, nullptr, nullptr);
	ASSERT_EQ(box->m_Gathered.size(), 1u) << "reached once, through both instances, not where it lies";
	// The offsets add up along the path: (100, 0, 0) from outer, (0, 50, 0) from inner and (1, 2,
	// 3) from the box itself.
	ExpectNear(Translation(box->m_Gathered[0]), Vector(101, 52, 3), "the transform of the whole path");

	MapNodeIdList_t ids =
		Reversed({outer->GetNodeID(), outerTarget->GetNodeID(), inner->GetNodeID(), innerTarget->GetNodeID(),
			box->GetNodeID()});
	CMapInstancePath through;
	EXPECT_EQ(m_pDoc->GetWorld()->FindChildByIdPath(ids, &through), box);
	ASSERT_EQ(through.Count(), 2);
	EXPECT_EQ(through[0], outer);
	EXPECT_EQ(through[1], inner);
	// Both nodes exist, but the second is not what outer shows. The lookup has to follow the links
	// step by step and give null, not jump to a node whose id happens to fit. It also accepts null
	// for the path output.
	MapNodeIdList_t wrong = Reversed({outer->GetNodeID(), innerTarget->GetNodeID()});
	EXPECT_EQ(m_pDoc->GetWorld()->FindChildByIdPath(wrong, nullptr), nullptr);

	CUtlVector<CMapNode*> nodes;
	CUtlVector<CMapInstancePath> paths;
	CMapNode::CollectChildrenWithInstancePaths(m_pDoc->GetWorld(), &nodes, &paths, false);
	const int at = nodes.Find(box);
	// Find gives a negative index when the box is missing, so this must hold before the index is
	// used on the parallel list of paths.
	ASSERT_GE(at, 0);
	EXPECT_EQ(nodes.Count(), 5) << "outer, its target, inner, its target, the box";
	ASSERT_EQ(paths[at].Count(), 2);
	EXPECT_EQ(paths[at][0], outer);
	EXPECT_EQ(paths[at][1], inner);

	CUtlVector<MapNodeIdList_t> idPaths;
	CUtlVector<CMapNode*> idNodes;
	m_pDoc->GetWorld()->CollectIdPaths(MapNodeIdList_t(), &idPaths, &idNodes);
	const int boxAt = idNodes.Find(box);
	ASSERT_GE(boxAt, 0);
	const MapNodeIdList_t& boxPath = idPaths[boxAt];
	ASSERT_EQ(boxPath.Count(), 5);
	// Collected lists run from the outermost id to the node itself, the reverse of what
	// FindChildByIdPath takes. Passing one straight to the other would look up the wrong way
	// round.
	EXPECT_EQ(boxPath[0], outer->GetNodeID());
	EXPECT_EQ(boxPath[4], box->GetNodeID());
}

TEST_F(MapInstanceQueryTest, AMapThatShowsItselfIsWalkedOnceWithOneWarning)
{
	// Capturing begins before the loop is built, so a warning given already during linking counts
	// towards the single one allowed at the end.
	testsupport::CLogCapture log;
	CMapNode* loop = AddNode("loop", nullptr, "CMapGroup");
	CTestInstanceBox* box = AddBox("box", loop, Vector(0, 0, 0));
	// The instance is a child of the very node it shows, which is the shortest possible loop.
	CMapInstance* self = AddPlainInstance("mirror", loop, loop, Vector(64, 0, 0));
	EXPECT_TRUE(self->ShowsItself());

	Vector mins, maxs;
	Bounds(m_pDoc->GetWorld(), mins, maxs);
	Bounds(self, mins, maxs);
	// Measuring the contents would need the bounds being computed, so the walk falls back to the
	// cube of 16 units around x = 64, which gives 48 to 80.
	ExpectNear(mins, Vector(48, -16, -16), "its bounds cannot hold themselves: the empty cube");
	ExpectNear(maxs, Vector(80, 16, 16), "maxs");

	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	box->m_Gathered.clear();
	self->GatherGeometryRecursive(nullptr, 0, false, identity, nullptr, nullptr, nullptr, nullptr);
	EXPECT_EQ(box->m_Gathered.size(), 1u) << "the contents once, not again through the repeat";

	// The box lies at x = 0 but is seen through the instance at x = 64, where the ray passes. The
	// pick has to find it there and still come to an end.
	CHitTestContext pick(Vector(64, -100, 0), Vector(0, 200, 0), HITTEST_PASS_THROUGH_INSTANCES);
	self->HitTestWithIdPath(&pick, nullptr, CMapNodeIdPath());
	EXPECT_NE(HitOf(pick, box), nullptr);

	CUtlVector<CMapNode*> nodes;
	CUtlVector<CMapInstancePath> paths;
	self->CollectDescendantsWithInstancePaths(&nodes, &paths, CMapInstancePath(), false);
	EXPECT_EQ(nodes.Count(), 3) << "the target, the box and the instance itself, once";

	CUtlVector<MapNodeIdList_t> idPaths;
	self->CollectIdPaths(MapNodeIdList_t(), &idPaths, nullptr);
	EXPECT_EQ(idPaths.Count(), 3);

	// Eight rounds of instance and target, 16 ids in all. Each step by itself is a valid link, so
	// only the check for a repeated instance can end the lookup.
	MapNodeIdList_t around;
	for (int i = 0; i < 8; ++i)
	{
		around.AddToTail(self->GetNodeID());
		around.AddToTail(loop->GetNodeID());
	}
	EXPECT_EQ(self->FindChildByIdPath(around, nullptr), nullptr) << "a path around the loop leads nowhere";

	CUtlVector<CMapInstancePath> present;
	present.AddToTail(CMapInstancePath());
	// These three walks give no result to compare. They have to return at all, and they add
	// nothing to the warnings counted at the end.
	self->UpdateInstancePathPresence(m_pDoc.get(), present, true);
	self->MarkRenderDirty(1);
	self->InvalidateRayTraceEnvironment();

	// Active, it carries its target along, and with it itself: the target is moved once.
	self->SetActivated(true);
	EXPECT_TRUE(self->IsActivated());
	// Moving the active instance moves its target, which contains the instance, so without a guard
	// the move would set off itself again.
	self->SetOrigin(Vector(96, 0, 0));
	self->SetActivated(false);

	// One warning for all the walks above together: the instance has to remember that it has
	// already reported its loop.
	EXPECT_EQ(CountOccurrences(log.All(), "Instance 'mirror'"), 1) << log.All();
}

TEST_F(MapInstanceQueryTest, TwoInstancesShowingEachOthersMapsStopAtTheRepeat)
{
	testsupport::CLogCapture log;
	CMapNode* first = AddNode("first", nullptr, "CMapGroup");
	CMapNode* second = AddNode("second", nullptr, "CMapGroup");
	CTestInstanceBox* box = AddBox("box", first, Vector(0, 0, 0));
	// Here neither instance lies directly in the map it shows. The loop closes only after two
	// links, so looking at the direct parent would not be enough to find it.
	CMapInstance* toSecond = AddPlainInstance("to_second", second, first, Vector(0, 100, 0));
	CMapInstance* toFirst = AddPlainInstance("to_first", first, second, Vector(100, 0, 0));
	EXPECT_TRUE(toSecond->ShowsItself());
	EXPECT_TRUE(toFirst->ShowsItself());

	Vector mins, maxs;
	Bounds(m_pDoc->GetWorld(), mins, maxs);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	box->m_Gathered.clear();
	toFirst->GatherGeometryRecursive(nullptr, 0, false, identity, nullptr, nullptr, nullptr, nullptr);
	EXPECT_EQ(box->m_Gathered.size(), 1u) << "into first, through to_second into second, then the repeat stops";
	CUtlVector<CMapNode*> nodes;
	CUtlVector<CMapInstancePath> paths;
	toFirst->CollectDescendantsWithInstancePaths(&nodes, &paths, CMapInstancePath(), false);
	// The instance where the walk began is listed when it turns up again inside second, but it is
	// not entered a second time.
	EXPECT_EQ(nodes.Count(), 5) << "first, box, to_second, second, to_first; not to_first's contents again";
	// Which of the two instances reports the loop is left open. At least one must, and neither may
	// do so twice.
	EXPECT_GE(CountOccurrences(log.All(), "is inside the contents it shows"), 1);
	EXPECT_LE(CountOccurrences(log.All(), "Instance 'to_first'"), 1);
	EXPECT_LE(CountOccurrences(log.All(), "Instance 'to_second'"), 1);
}

TEST_F(MapInstanceQueryTest, ANodeIsSeenThroughEveryChainOfInstancesThatShowsItsMap)
{
	CMapNode* innerTarget = AddNode("inner_target", nullptr, "CMapGroup");
	CTestInstanceBox* box = AddBox("box", innerTarget, Vector(0, 0, 0));
	CMapNode* outerTarget = AddNode("outer_target", nullptr, "CMapGroup");
	CMapInstance* inner = AddPlainInstance("inner", innerTarget, outerTarget);
	CMapInstance* left = AddPlainInstance("left", outerTarget, nullptr, Vector(-100, 0, 0));
	CMapInstance* right = AddPlainInstance("right", outerTarget, nullptr, Vector(100, 0, 0));
	CMapNode* plain = AddNode("plain");

	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(box, &paths, 0);
	ASSERT_EQ(paths.Count(), 2);
	for (int i = 0; i < 2; ++i)
	{
		ASSERT_EQ(paths[i].Count(), 2);
		EXPECT_EQ(paths[i][1], inner);
	}
	// The order of the two paths is not promised, so both are accepted. Only the order within a
	// path is fixed, with the outermost instance first.
	EXPECT_TRUE((paths[0][0] == left && paths[1][0] == right) || (paths[0][0] == right && paths[1][0] == left));
	// Emptied before the list is used again, so that the count which follows belongs to the next
	// call alone.
	paths.RemoveAll();
	CMapNode::GetInstancePaths(plain, &paths, 0);
	ASSERT_EQ(paths.Count(), 1);
	EXPECT_TRUE(paths[0].IsEmpty()) << "a node outside every instance's map is seen once, directly";

	right->SetVisible(false);
	paths.RemoveAll();
	// Asked with 2 in place of the 0 used above, the query leaves out the path that begins with
	// the hidden instance, even though inner, further along that path, is itself visible.
	CMapNode::GetInstancePaths(box, &paths, 2);
	ASSERT_EQ(paths.Count(), 1) << "a hidden instance shows nothing";
	EXPECT_EQ(paths[0][0], left);

	CMapInstancePath throughLeft;
	throughLeft.AddToTail(left);
	throughLeft.AddToTail(inner);
	MapNodeIdList_t ids;
	// Builds the ids from a node and the instances it is seen through: two instances give four
	// ids, each instance followed by its target, and the node's own id comes last.
	ASSERT_TRUE(CMapNode::BuildIdPathThroughInstances(box, &throughLeft, &ids));
	ASSERT_EQ(ids.Count(), 5);
	const int32 expected[] = {left->GetNodeID(), outerTarget->GetNodeID(), inner->GetNodeID(),
		innerTarget->GetNodeID(), box->GetNodeID()};
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(ids[i], expected[i]) << i;
	CMapInstancePath wrong;
	// The path has to begin with an instance that is itself seen directly. Since inner lies in a
	// map shown by left and right, starting with it leaves a gap, and the function reports this by
	// returning false.
	wrong.AddToTail(inner);
	EXPECT_FALSE(CMapNode::BuildIdPathThroughInstances(box, &wrong, &ids)) << "inner alone does not place its target";
}
