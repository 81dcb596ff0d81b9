// An entity carries its children as the group does (the group-or-entity cases live beside the group's, in
// mapgroup_turn_test.cpp); here a path's nodes, whose origins are world positions and whose tangents keep world
// orientation, go round with a turned path, tangents included.
#include "pathtestsupport.h"

#include <mapdoclib/entities/mapentity.h>

#include <gtest/gtest.h>

namespace
{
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
