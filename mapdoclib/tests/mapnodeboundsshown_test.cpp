// Bounds of what instances show: a change inside a shown map reaches the instances that show it, so their boxes,
// made from that map, follow the change on the next update instead of keeping the old extent.
#include "mapinstancetestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class MapNodeShownBoundsTest : public MapInstanceTest
{
protected:
	static void Update(CMapNode* node, Vector& mins, Vector& maxs)
	{
		node->UpdateBounds(0);
		node->GetWorldBoundsMinsMaxs(mins, maxs);
	}
};
} // namespace

TEST_F(MapNodeShownBoundsTest, AChangeInsideAShownMapMarksEveryInstanceShowingItAndTheirBoundsFollow)
{
	// Two instances, one nested in a group, show the same map; a box inside it is moved at several depths.
	struct Case_t
	{
		const char* m_pWhat;
		bool m_bMoveRoot; // else the box itself moves
		int32 m_nExpectedInstanceState;
	};
	const Case_t cases[] = {
		{"a node below the target root moved", false, MAPNODE_BOUNDS_CHILDREN_DIRTY},
		{"the target root itself moved", true, MAPNODE_BOUNDS_DIRTY},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		NewDocument();
		CMapNode* target = AddNode("target");
		CTestInstanceBox* box = AddBox("box", target, Vector(16, 0, 0), 8.0f);
		CMapNode* holder = AddNode("holder");
		CMapInstance* near = AddPlainInstance("near", target, nullptr, Vector(100, 0, 0));
		CMapInstance* far = AddPlainInstance("far", target, holder, Vector(0, 200, 0));
		Vector mins, maxs;
		Update(m_pDoc->GetWorld(), mins, maxs);
		Update(near, mins, maxs);
		ExpectNear(mins, Vector(108, -8, -8), "near before");
		ASSERT_EQ(near->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);
		ASSERT_EQ(far->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);

		if (c.m_bMoveRoot)
			target->SetOrigin(Vector(32, 0, 0));
		else
			box->SetOrigin(Vector(48, 0, 0));

		EXPECT_EQ(near->GetBoundsState(), c.m_nExpectedInstanceState);
		EXPECT_EQ(far->GetBoundsState(), c.m_nExpectedInstanceState);
		EXPECT_NE(holder->GetBoundsState(), MAPNODE_BOUNDS_CLEAN) << "the mark goes on above the instance";

		// The instances' boxes now hold the box where the change put it, seen from the target root: a moved root
		// leaves the box 16 units behind it.
		const float x = c.m_bMoveRoot ? -16.0f : 48.0f;
		Update(m_pDoc->GetWorld(), mins, maxs);
		near->GetWorldBoundsMinsMaxs(mins, maxs);
		ExpectNear(mins, Vector(100 + x - 8, -8, -8), "near after");
		ExpectNear(maxs, Vector(100 + x + 8, 8, 8), "near after, maxs");
		far->GetWorldBoundsMinsMaxs(mins, maxs);
		ExpectNear(mins, Vector(x - 8, 192, -8), "far after");
		holder->GetWorldBoundsMinsMaxs(mins, maxs);
		ExpectNear(mins, Vector(x - 8, 192, -8), "the group holding far after");
	}
}

TEST_F(MapNodeShownBoundsTest, MarkingInsideAMapThatShowsItselfEndsAtItsOwnMark)
{
	CMapNode* loop = AddNode("loop", nullptr, "CMapGroup");
	CTestInstanceBox* box = AddBox("box", loop, Vector(0, 0, 0));
	CMapInstance* self = AddPlainInstance("mirror", loop, loop, Vector(64, 0, 0));
	ASSERT_TRUE(self->ShowsItself());
	Vector mins, maxs;
	Update(m_pDoc->GetWorld(), mins, maxs);
	ASSERT_EQ(self->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);

	box->SetOrigin(Vector(4, 0, 0));
	EXPECT_NE(self->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);
	EXPECT_NE(m_pDoc->GetWorld()->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);
	Update(m_pDoc->GetWorld(), mins, maxs);
	EXPECT_EQ(self->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);
	EXPECT_EQ(loop->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);
}

// Many instances show one map and reach the clean, changed-below and dirty states in a mixed order (each cleaned,
// marked or left alone on its own); every mark from the map must then reach exactly the instances it would reach by
// walking all of them: clean ones take the mark, a dirty one stays dirty, a changed-below one rises to dirty only under
// a mark of the map root itself. Instances also move to another map and back, and one leaves, so the set of
// instances a mark visits must follow each change of target.
TEST_F(MapNodeShownBoundsTest, MarksFromAShownMapReachEveryInstanceWhateverOrderTheirStatesChangedIn)
{
	CMapNode* target = AddNode("target");
	CTestInstanceBox* box = AddBox("box", target, Vector(16, 0, 0));
	CMapNode* other = AddNode("other");
	AddBox("other box", other, Vector(0, 0, 0));
	constexpr int kInstances = 12;
	CMapInstance* instances[kInstances];
	CMapNode* shown[kInstances];
	int32 model[kInstances];
	for (int i = 0; i < kInstances; ++i)
	{
		instances[i] = AddPlainInstance(("i" + std::to_string(i)).c_str(), target, nullptr, Vector(64.0f * i, 0, 0));
		shown[i] = target;
	}
	Vector mins, maxs;
	Update(m_pDoc->GetWorld(), mins, maxs);
	for (int i = 0; i < kInstances; ++i)
	{
		ASSERT_EQ(instances[i]->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);
		model[i] = MAPNODE_BOUNDS_CLEAN;
	}

	// A fixed pseudo-random sequence of steps: the same run every time.
	uint32 seed = 12345u;
	auto next = [&seed](uint32 range) {
		seed = seed * 1103515245u + 12345u;
		return (seed >> 16) % range;
	};
	for (int round = 0; round < 200; ++round)
	{
		SCOPED_TRACE("round " + std::to_string(round));
		const int moved = int(next(kInstances));
		for (int i = 0; i < kInstances; ++i)
		{
			switch (next(4))
			{
			case 0: break;
			case 1:
				instances[i]->UpdateBounds(0);
				model[i] = MAPNODE_BOUNDS_CLEAN;
				break;
			case 2:
				instances[i]->MarkBoundsDirty(false);
				model[i] = MAPNODE_BOUNDS_DIRTY;
				break;
			default:
				instances[i]->MarkBoundsDirty(true);
				if (model[i] == MAPNODE_BOUNDS_CLEAN)
					model[i] = MAPNODE_BOUNDS_CHILDREN_DIRTY;
				break;
			}
		}
		// Now and then one instance changes the map it shows: both maps are marked as it leaves one and joins the
		// other, so the instances of both are dirty afterwards.
		if (round % 5 == 4)
		{
			CMapNode* to = shown[moved] == target ? other : target;
			target->UpdateBounds(0);
			other->UpdateBounds(0);
			instances[moved]->SetTarget(to);
			shown[moved] = to;
			for (int i = 0; i < kInstances; ++i)
				model[i] = MAPNODE_BOUNDS_DIRTY;
		}
		for (int i = 0; i < kInstances; ++i)
			ASSERT_EQ(instances[i]->GetBoundsState(), model[i]) << "instance " << i << " before the mark";

		target->UpdateBounds(0);
		other->UpdateBounds(0);
		const bool rootMark = next(2) == 0;
		CMapNode* map = next(3) == 0 ? other : target;
		if (rootMark)
			map->MarkBoundsDirty(false);
		else if (map == target)
			box->MarkBoundsDirty(false);
		else
			map->MarkBoundsDirty(true);
		for (int i = 0; i < kInstances; ++i)
		{
			if (shown[i] != map)
				continue;
			if (rootMark)
				model[i] = MAPNODE_BOUNDS_DIRTY;
			else if (model[i] == MAPNODE_BOUNDS_CLEAN)
				model[i] = MAPNODE_BOUNDS_CHILDREN_DIRTY;
		}
		for (int i = 0; i < kInstances; ++i)
			EXPECT_EQ(instances[i]->GetBoundsState(), model[i]) << "instance " << i << " after the mark";
	}

	// An instance that no longer shows anything is out of the map's reach.
	Update(m_pDoc->GetWorld(), mins, maxs);
	instances[0]->SetTarget(nullptr);
	Update(m_pDoc->GetWorld(), mins, maxs);
	target->MarkBoundsDirty(false);
	other->MarkBoundsDirty(false);
	EXPECT_EQ(instances[0]->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);
	for (int i = 1; i < kInstances; ++i)
		EXPECT_EQ(instances[i]->GetBoundsState(), MAPNODE_BOUNDS_DIRTY) << "instance " << i;
}
