// Bringing a tree's bounds up to date: a parent's boxes join those of every shown child, whether the child was brought
// up to date by the same walk or was already current, at every depth and after any mix of changes.
#include "mapnodetestfixture.h"

#include <mathlib/angles.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
struct Box_t
{
	Vector m_vMin{FLT_MAX, FLT_MAX, FLT_MAX};
	Vector m_vMax{-FLT_MAX, -FLT_MAX, -FLT_MAX};
	void Add(const Vector& p)
	{
		for (int i = 0; i < 3; ++i)
		{
			m_vMin[i] = std::min(m_vMin[i], p[i]);
			m_vMax[i] = std::max(m_vMax[i], p[i]);
		}
	}
};

void ExpectBox(const BoundingBox_t& box, const Box_t& expected, const std::string& where)
{
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_NEAR(box.m_vMinBounds[i], expected.m_vMin[i], 1e-4f) << where << " min axis " << i;
		EXPECT_NEAR(box.m_vMaxBounds[i], expected.m_vMax[i], 1e-4f) << where << " max axis " << i;
	}
}

// A world point in the space of a node at origin turned 90 degrees about the vertical axis: that turn takes the x axis
// to the y axis, so its inverse takes (x, y, z) to (y, -x, z).
Vector IntoQuarterTurnedSpace(const Vector& world, const Vector& origin)
{
	const Vector d = world - origin;
	return Vector(d.y, -d.x, d.z);
}
} // namespace

// The parent P (turned a quarter about the vertical axis) holds the leaves a, b and c and the group d, which holds the
// leaf g. Each round changes some of them and brings the world up to date; P's boxes must then be those of its shown
// leaves, the ones the round left alone included.
TEST_F(MapNodeTest, AParentsBoundsJoinEveryShownChildWhetherChangedOrNot)
{
	const Vector parentOrigin(10, 0, 0);
	CMapNode* parent = AddNode("P");
	parent->SetOrigin(parentOrigin);
	parent->SetAngles(QAngle(0, 90, 0));
	CMapNode* a = AddNode("a", parent);
	CMapNode* b = AddNode("b", parent);
	CMapNode* c = AddNode("c", parent);
	CMapNode* d = AddNode("d", parent);
	CMapNode* g = AddNode("g", d);
	a->SetOrigin(Vector(1, 2, 3));
	b->SetOrigin(Vector(-4, 5, 6));
	c->SetOrigin(Vector(30, -30, 9));
	d->SetOrigin(Vector(2, 2, 2));
	g->SetOrigin(Vector(0, -7, 1));

	struct Round_t
	{
		const char* m_pLabel;
		CMapNode* m_pMoved; // null: no move
		Vector m_vTo;
		CMapNode* m_pShownChanged; // null: no change of who is shown
		bool m_bShown;
	};
	const Round_t rounds[] = {
		{"first update of every node", nullptr, Vector(), nullptr, true},
		{"one leaf moved, its siblings current", a, Vector(-20, 1, 1), nullptr, true},
		{"the leaf under the group moved, the parent's leaves current", g, Vector(3, 40, -5), nullptr, true},
		{"a current leaf hidden", nullptr, Vector(), b, false},
		{"a hidden leaf moved", b, Vector(100, 100, 100), nullptr, true},
		{"the hidden leaf shown again, nothing moved", nullptr, Vector(), b, true},
		{"a leaf moved and another hidden in the same round", c, Vector(-1, -50, 2), a, false},
	};
	std::vector<CMapNode*> leaves{a, b, c, g};
	for (const Round_t& round : rounds)
	{
		if (round.m_pMoved)
			round.m_pMoved->SetOrigin(round.m_vTo);
		if (round.m_pShownChanged)
			round.m_pShownChanged->SetVisible(round.m_bShown);
		m_pWorld->UpdateBounds(0);
		ASSERT_EQ(parent->GetBoundsState(), MAPNODE_BOUNDS_CLEAN) << round.m_pLabel;

		Box_t world, local;
		for (CMapNode* leaf : leaves)
		{
			if (!leaf->IsVisible())
				continue;
			world.Add(leaf->GetOrigin());
			local.Add(IntoQuarterTurnedSpace(leaf->GetOrigin(), parentOrigin));
		}
		ExpectBox(parent->GetWorldBounds(), world, std::string(round.m_pLabel) + ": world");
		ExpectBox(parent->GetTotalBounds(), world, std::string(round.m_pLabel) + ": total");
		ExpectBox(parent->GetLocalBounds(), local, std::string(round.m_pLabel) + ": local");
		Box_t group;
		group.Add(g->GetOrigin());
		ExpectBox(d->GetWorldBounds(), group, std::string(round.m_pLabel) + ": group");
		ExpectBox(m_pWorld->GetTotalBounds(), world, std::string(round.m_pLabel) + ": world node");
	}
}
