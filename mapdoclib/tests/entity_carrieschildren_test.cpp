// An entity carries its children as the group does: moving or turning it moves and turns every child as one rigid
// body, a node that instances show stays where they show it from, and a path's nodes, whose origins are world
// positions and whose tangents keep world orientation, go round with a turned path, tangents included.
#include "mapinstancetestsupport.h"
#include "pathtestsupport.h"

#include <mapdoclib/entities/mapentity.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
class EntityCarriesChildrenTest : public MapInstanceTest
{
protected:
	static void ExpectPlacementNear(CMapNode* node, const matrix3x4_t& expected, const char* when)
	{
		matrix3x4_t placed;
		node->GetLocalMatrix(placed);
		for (int r = 0; r < 3; ++r)
		{
			for (int c = 0; c < 4; ++c)
				EXPECT_NEAR(placed[r][c], expected[r][c], 1e-3f) << node->GetName() << " " << when << " " << r << c;
		}
	}
};

class EntityCarriesPathNodesTest : public PathDocTest
{
};

void ExpectVectorNearForCarry(const Vector& a, const Vector& b, const char* what)
{
	EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
	EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
	EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}
} // namespace

TEST_F(EntityCarriesChildrenTest, EveryChildMovesAndTurnsWithTheEntity)
{
	const struct
	{
		const char* m_pszSetter;
		std::function<void(CMapNode*)> m_Move;
	} cases[] = {
		{"SetAngles", [](CMapNode* e) { e->SetAngles(QAngle(0, 90, 0)); }},
		{"SetAngles pitched", [](CMapNode* e) { e->SetAngles(QAngle(30, -45, 10)); }},
		{"SetOrigin", [](CMapNode* e) { e->SetOrigin(Vector(16, -8, 4)); }},
	};
	for (const auto& c : cases)
	{
		NewDocument();
		CMapNode* owner = AddNode("owner", nullptr, "CMapEntity");
		owner->SetOrigin(Vector(4, 4, 0));
		CMapNode* turned = AddNode("turned", owner, "CMapEntity");
		turned->SetOrigin(Vector(12, 4, 2));
		turned->SetAngles(QAngle(5, 30, 0));
		CMapNode* inner = AddNode("inner", turned, "CMapEntity");
		inner->SetOrigin(Vector(12, 10, 2));
		inner->SetAngles(QAngle(0, 60, 0));
		CMapNode* contents[] = {turned, inner};

		matrix3x4_t before[2], oldOwner, newOwner, inverseOld, change;
		for (int i = 0; i < 2; ++i)
			contents[i]->GetLocalMatrix(before[i]);
		owner->GetLocalMatrix(oldOwner);
		c.m_Move(owner);
		owner->GetLocalMatrix(newOwner);
		ASSERT_TRUE(InvertMatrix3x4General(oldOwner, inverseOld));
		ConcatMatrices3x4(newOwner, inverseOld, change);
		for (int i = 0; i < 2; ++i)
		{
			matrix3x4_t expected;
			ConcatMatrices3x4(change, before[i], expected);
			ExpectPlacementNear(contents[i], expected, c.m_pszSetter);
		}
	}
}

TEST_F(EntityCarriesChildrenTest, ANodeThatAnInstanceShowsStaysWhenItsEntityMoves)
{
	CMapNode* owner = AddNode("owner", nullptr, "CMapEntity");
	CMapNode* shown = AddNode("shown", owner);
	shown->SetOrigin(Vector(8, 0, 0));
	CMapNode* plain = AddNode("plain", owner);
	plain->SetOrigin(Vector(8, 0, 0));
	AddPlainInstance("inst", shown, nullptr, Vector(100, 0, 0));

	owner->SetAngles(QAngle(0, 90, 0));
	owner->SetOrigin(Vector(0, 0, 16));
	ExpectNear(shown->GetOrigin(), Vector(8, 0, 0), "what an instance shows stays in the frame it is shown from");
	EXPECT_EQ(shown->GetAngles(), QAngle(0, 0, 0));
	ExpectNear(plain->GetOrigin(), Vector(0, 8, 16), "the other child goes round and up");
}

TEST_F(EntityCarriesPathNodesTest, TurningAPathTurnsItsNodesAndTheirTangents)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_BEZIER,
		{Vector(0, 0, 0), Vector(10, 0, 0), Vector(10, 10, 0)});
	ASSERT_NE(path, nullptr);
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	ASSERT_EQ(nodes.size(), 3u);
	nodes[1]->SetTangent(1, BEZIER_PATH_TANGENT_WEIGHTED, Vector(4, 0, 0), true);
	ExpectVectorNearForCarry(path->GetOrigin(), Vector(0, 0, 0), "the path sits at its first node");

	path->SetAngles(QAngle(0, 90, 0));
	ExpectVectorNearForCarry(nodes[0]->GetOrigin(), Vector(0, 0, 0), "the first node is the pivot");
	ExpectVectorNearForCarry(nodes[1]->GetOrigin(), Vector(0, 10, 0), "a node goes round the path's origin");
	ExpectVectorNearForCarry(nodes[2]->GetOrigin(), Vector(-10, 10, 0), "so does the last");
	// Tangents are held in world orientation, so they turn with the path.
	ExpectVectorNearForCarry(nodes[1]->GetOutTangent(), Vector(0, 4, 0), "out tangent");
	ExpectVectorNearForCarry(nodes[1]->GetInTangent(), Vector(0, -4, 0), "in tangent");
	EXPECT_EQ(nodes[1]->GetOutTangentType(), BEZIER_PATH_TANGENT_WEIGHTED);

	// A move without a turn carries the nodes by the offset and leaves the tangents as they are.
	path->SetOrigin(Vector(5, 0, 1));
	ExpectVectorNearForCarry(nodes[1]->GetOrigin(), Vector(5, 10, 1), "moved node");
	ExpectVectorNearForCarry(nodes[1]->GetOutTangent(), Vector(0, 4, 0), "out tangent after a move");
	ExpectVectorNearForCarry(path->GetOrigin(), Vector(5, 0, 1), "the path follows its first node");
}
