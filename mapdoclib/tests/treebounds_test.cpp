// Bounds brought up to date over a tree: a parent's local bounds hold its children in its own space, however it is
// turned, and a node's helpers grow all four of its boxes.
#include "mapnodetestfixture.h"

#include <mapdoclib/entities/basehelper.h>
#include <mathlib/boundingbox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Adds one fixed box, in the space each box is kept in, to the owner's bounds.
class CFixedBoxHelper final : public CBaseHelper
{
public:
	void AddToBounds(BoundingBox_t& full, BoundingBox_t& world, BoundingBox_t& local, BoundingBox_t& display) override
	{
		full.AddMinsMaxs(Vector(-50, -50, -50), Vector(50, 50, 50));
		world.AddMinsMaxs(Vector(-20, -20, -20), Vector(20, 20, 20));
		local.AddMinsMaxs(Vector(-2, -3, -4), Vector(2, 3, 4));
		display.AddMinsMaxs(Vector(-7, -7, -7), Vector(7, 7, 7));
	}
};

void ExpectNear(const Vector& got, const Vector& want, const char* what)
{
	EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
	EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
	EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}
} // namespace

TEST_F(MapNodeTest, ParentLocalBoundsHoldItsChildrenInItsOwnSpace)
{
	struct Case_t
	{
		Vector m_ParentOrigin;
		QAngle m_ParentAngles;
		Vector m_ChildOrigin;
		Vector m_InParentSpace; // where the child's origin lies seen from the parent
	} cases[] = {
		{Vector(0, 0, 0), QAngle(0, 0, 0), Vector(3, 4, 5), Vector(3, 4, 5)},
		{Vector(10, 0, 0), QAngle(0, 0, 0), Vector(10, 5, 0), Vector(0, 5, 0)},
		// Turned a quarter about the vertical: the parent's forward axis points along world y.
		{Vector(10, 0, 0), QAngle(0, 90, 0), Vector(10, 5, 0), Vector(5, 0, 0)},
		{Vector(0, 0, 0), QAngle(0, 180, 0), Vector(2, 1, 7), Vector(-2, -1, 7)},
	};
	for (const Case_t& c : cases)
	{
		CMapNode* parent = AddNode("parent");
		parent->SetOrigin(c.m_ParentOrigin);
		parent->SetAngles(c.m_ParentAngles);
		CMapNode* child = AddNode("child", parent);
		child->SetOrigin(c.m_ChildOrigin);
		CMapNode* second = AddNode("second", parent);
		second->SetOrigin(c.m_ParentOrigin);
		parent->MarkBoundsDirty(false);
		child->MarkBoundsDirty(false);
		second->MarkBoundsDirty(false);
		m_pWorld->UpdateBounds(0);

		Vector mins, maxs;
		// A leaf's local bounds are its own point, whatever its placement.
		child->GetLocalBoundsMinsMaxs(mins, maxs);
		ExpectNear(mins, Vector(0, 0, 0), "leaf local mins");
		ExpectNear(maxs, Vector(0, 0, 0), "leaf local maxs");
		// The parent's: the box around both children (the second at the parent's own origin) in the parent's space.
		parent->GetLocalBoundsMinsMaxs(mins, maxs);
		const Vector& p = c.m_InParentSpace;
		ExpectNear(mins, Vector(std::min(p.x, 0.0f), std::min(p.y, 0.0f), std::min(p.z, 0.0f)), "parent local mins");
		ExpectNear(maxs, Vector(std::max(p.x, 0.0f), std::max(p.y, 0.0f), std::max(p.z, 0.0f)), "parent local maxs");
		parent->GetWorldBoundsMinsMaxs(mins, maxs);
		const Vector& o = c.m_ChildOrigin;
		const Vector& q = c.m_ParentOrigin;
		ExpectNear(mins, Vector(std::min(o.x, q.x), std::min(o.y, q.y), std::min(o.z, q.z)), "parent world mins");
		ExpectNear(maxs, Vector(std::max(o.x, q.x), std::max(o.y, q.y), std::max(o.z, q.z)), "parent world maxs");
	}
}

TEST_F(MapNodeTest, HelpersGrowEveryBoxOfTheirNode)
{
	CMapNode* node = AddNode("withHelper");
	CBaseHelper* helper = new CFixedBoxHelper;
	node->AddHelpers(&helper, 1, nullptr);
	node->MarkBoundsDirty(false);
	m_pWorld->UpdateBounds(0);

	Vector mins, maxs;
	node->GetTotalBoundsMinsMaxs(mins, maxs);
	ExpectNear(mins, Vector(-50, -50, -50), "total mins");
	ExpectNear(maxs, Vector(50, 50, 50), "total maxs");
	node->GetWorldBoundsMinsMaxs(mins, maxs);
	ExpectNear(mins, Vector(-20, -20, -20), "world mins");
	ExpectNear(maxs, Vector(20, 20, 20), "world maxs");
	node->GetLocalBoundsMinsMaxs(mins, maxs);
	ExpectNear(mins, Vector(-2, -3, -4), "local mins");
	ExpectNear(maxs, Vector(2, 3, 4), "local maxs");
	node->GetDisplayBoundsMinsMaxs(mins, maxs);
	ExpectNear(mins, Vector(-7, -7, -7), "display mins");
	ExpectNear(maxs, Vector(7, 7, 7), "display maxs");

	// A node without helpers beside it keeps the point at its origin.
	CMapNode* plain = AddNode("plain");
	plain->SetOrigin(Vector(1, 2, 3));
	plain->MarkBoundsDirty(false);
	m_pWorld->UpdateBounds(0);
	plain->GetWorldBoundsMinsMaxs(mins, maxs);
	ExpectNear(mins, Vector(1, 2, 3), "plain world mins");
	ExpectNear(maxs, Vector(1, 2, 3), "plain world maxs");
}

TEST_F(MapNodeTest, AnOriginThatIsNoNumberPutsNoNonFiniteValueIntoAnyBox)
{
	// A damaged file can place a node at a coordinate that is infinite or no number. Such a node has no point to
	// stand for it: none of its four boxes takes the value, and its parent's boxes are those of the other children.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const struct
	{
		const char* m_pName;
		Vector m_vOrigin;
	} cases[] = {
		{"no number", Vector(nan, 2, 3)},
		{"infinite", Vector(1, inf, 3)},
		{"minus infinite", Vector(1, 2, -inf)},
	};
	CMapNode* group = AddNode("group");
	CMapNode* sibling = AddNode("sibling", group);
	sibling->SetOrigin(Vector(4, 5, 6));
	for (const auto& test : cases)
	{
		SCOPED_TRACE(test.m_pName);
		CMapNode* odd = AddNode("odd", group);
		odd->SetOrigin(test.m_vOrigin);
		odd->MarkBoundsDirty(false);
		sibling->MarkBoundsDirty(false);
		m_pWorld->UpdateBounds(0);
		Vector mins, maxs;
		const struct
		{
			const char* m_pBox;
			void (CMapNode::*m_pGet)(Vector&, Vector&) const;
		} boxes[] = {
			{"total", &CMapNode::GetTotalBoundsMinsMaxs},
			{"world", &CMapNode::GetWorldBoundsMinsMaxs},
			{"local", &CMapNode::GetLocalBoundsMinsMaxs},
			{"display", &CMapNode::GetDisplayBoundsMinsMaxs},
		};
		for (const auto& box : boxes)
		{
			(odd->*box.m_pGet)(mins, maxs);
			for (int i = 0; i < 3; ++i)
			{
				EXPECT_TRUE(std::isfinite(mins[i])) << box.m_pBox << " mins axis " << i;
				EXPECT_TRUE(std::isfinite(maxs[i])) << box.m_pBox << " maxs axis " << i;
			}
		}
		group->GetWorldBoundsMinsMaxs(mins, maxs);
		ExpectNear(mins, Vector(4, 5, 6), "group world mins");
		ExpectNear(maxs, Vector(4, 5, 6), "group world maxs");

		// Put at a number again, it is the point at its origin once more.
		odd->SetOrigin(Vector(-1, -2, -3));
		odd->MarkBoundsDirty(false);
		m_pWorld->UpdateBounds(0);
		odd->GetWorldBoundsMinsMaxs(mins, maxs);
		ExpectNear(mins, Vector(-1, -2, -3), "back to a number: world mins");
		ExpectNear(maxs, Vector(-1, -2, -3), "back to a number: world maxs");
		group->RemoveChild(odd, false);
	}
}
