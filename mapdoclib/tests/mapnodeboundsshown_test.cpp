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
