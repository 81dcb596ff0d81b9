// The collision-model view of mesh nodes through a recording physics system: display triangles of hulls (face
// normals) and meshes (unnormalised corner normals), the distinct edges of mesh shapes, and the release of every
// shape made for the view.
#include "mapdocphysicstestsupport.h"

#include <mapdoclib/document/mapdocphysicsdisplay.h>
#include <mapdoclib/nodes/mapinstancepath.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

namespace
{
Vector PhysDisplayPosition(const CUtlVector<float>& vertices, int v)
{
	return Vector(vertices[v * 6], vertices[v * 6 + 1], vertices[v * 6 + 2]);
}

Vector PhysDisplayNormal(const CUtlVector<float>& vertices, int v)
{
	return Vector(vertices[v * 6 + 3], vertices[v * 6 + 4], vertices[v * 6 + 5]);
}
} // namespace

TEST_F(DocPhysicsTest, TheCollisionViewShowsEachPhysicsTypeAndReleasesItsShapes)
{
	struct Case_t
	{
		const char* m_pName;
		int32 m_nType;
		int m_nTriangles;
		int m_nVertices;
		int m_nEdges;
	};
	const Case_t cases[] = {
		{"none", DRAVIK_MESH_PHYSICS_NONE, 0, 0, 0},
		// One hull (the recorder's hull of a box): six faces of two triangles, four vertices each.
		{"hull", DRAVIK_MESH_PHYSICS_CONVEX_SINGLE, 12, 24, 0},
		{"hull per piece", DRAVIK_MESH_PHYSICS_CONVEX_MULTI, 12, 24, 0},
		// The box's twelve triangles, three vertices each; twelve box edges and six face diagonals.
		{"mesh", DRAVIK_MESH_PHYSICS_MESH, 12, 36, 18},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CMapMesh* mesh = DocPhysicsBox(c.m_pName, c.m_nType, Vector(0, 0, 0), Vector(8, 4, 2));
		CUtlVector<float> vertices;
		CUtlVector<int32> indices;
		CUtlVector<Vector> edges;
		edges.AddToTail(Vector(1, 1, 1));
		vertices.AddToTail(5.0f);
		bool simplified = true;
		CollectCollisionDisplayGeometry(mesh, CMapInstancePath(), nullptr, nullptr, vertices, indices, &edges,
			&simplified);
		EXPECT_FALSE(simplified);
		EXPECT_EQ(indices.Count(), c.m_nTriangles * 3);
		EXPECT_EQ(vertices.Count(), c.m_nVertices * kCollisionDisplayVertexFloats);
		ASSERT_EQ(edges.Count(), c.m_nEdges * 2);
		for (int32 i : indices)
			ASSERT_TRUE(i >= 0 && i < c.m_nVertices);
		// Every triangle's normal points out of the box, away from its centre.
		for (int t = 0; t < c.m_nTriangles; ++t)
		{
			const int32 a = indices[t * 3];
			const Vector centre(4, 2, 1);
			EXPECT_GT(DotProduct(PhysDisplayNormal(vertices, a), PhysDisplayPosition(vertices, a) - centre), 0.0f) << t;
		}
		// Edges are distinct, whichever way round.
		std::set<std::pair<std::tuple<float, float, float>, std::tuple<float, float, float>>> seen;
		for (int e = 0; e < edges.Count(); e += 2)
		{
			auto a = std::make_tuple(edges[e].x, edges[e].y, edges[e].z);
			auto b = std::make_tuple(edges[e + 1].x, edges[e + 1].y, edges[e + 1].z);
			EXPECT_TRUE(seen.insert(std::minmax(a, b)).second) << e;
		}
		EXPECT_EQ(m_Physics.LiveHulls(), 0);
		EXPECT_EQ(m_Physics.LiveMeshes(), 0);
	}
}

TEST_F(DocPhysicsTest, HullDisplayTrianglesCarryTheFacePlaneNormalAndTheScale)
{
	HPhysicsHull hull = m_Physics.MakeModelHull({Vector(0, 0, 0), Vector(1, 2, 3)});
	CUtlVector<float> vertices;
	CUtlVector<int32> indices;
	vertices.AddToTail(0.0f);
	vertices.AddToTail(0.0f);
	vertices.AddToTail(0.0f);
	vertices.AddToTail(0.0f);
	vertices.AddToTail(0.0f);
	vertices.AddToTail(0.0f);
	AppendHullDisplayTriangles(hull, vertices, indices, 2.0f);
	// Appended past the vertex already there.
	ASSERT_EQ(vertices.Count(), (1 + 24) * 6);
	ASSERT_EQ(indices.Count(), 36);
	EXPECT_EQ(indices[0], 1);
	Vector maxs(0, 0, 0);
	for (int v = 1; v < 25; ++v)
	{
		const Vector p = PhysDisplayPosition(vertices, v);
		maxs = Vector(std::max(maxs.x, p.x), std::max(maxs.y, p.y), std::max(maxs.z, p.z));
		EXPECT_FLOAT_EQ(PhysDisplayNormal(vertices, v).Length(), 1.0f);
	}
	EXPECT_EQ(maxs, Vector(2, 4, 6));
	// The first face of the recorder's hull is the one facing -x.
	EXPECT_EQ(PhysDisplayNormal(vertices, 1), Vector(-1, 0, 0));
}

TEST_F(DocPhysicsTest, MeshTrianglesAreScaledPerComponentAndOffset)
{
	HPhysicsMesh mesh = m_Physics.MakeModelMesh({Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)}, {0, 1, 2});
	CUtlVector<float> vertices;
	CUtlVector<int32> indices;
	AppendMeshDisplayTriangles(mesh, vertices, indices, Vector(2, 3, 1));
	ASSERT_EQ(vertices.Count(), 3 * 6);
	EXPECT_EQ(PhysDisplayPosition(vertices, 1), Vector(2, 0, 0));
	EXPECT_EQ(PhysDisplayPosition(vertices, 2), Vector(0, 3, 0));
	// (b - a) x (c - a) of the scaled corners, not normalised.
	EXPECT_EQ(PhysDisplayNormal(vertices, 0), Vector(0, 0, 6));

	CUtlVector<Vector> positions;
	CUtlVector<int32> corners;
	positions.AddToTail(Vector(9, 9, 9));
	AppendMeshTriangles(mesh, positions, corners, Vector(1, 1, -1));
	ASSERT_EQ(positions.Count(), 4);
	EXPECT_EQ(positions[3], Vector(0, 1, 0));
	ASSERT_EQ(corners.Count(), 3);
	EXPECT_EQ(corners[0], 1);
	EXPECT_EQ(corners[2], 3);

	// Out-of-range corners are skipped rather than read.
	HPhysicsMesh broken = m_Physics.MakeModelMesh({Vector(0, 0, 0)}, {0, 0, 5});
	AppendMeshDisplayTriangles(broken, vertices, indices, Vector(1, 1, 1));
	AppendMeshTriangles(broken, positions, corners, Vector(1, 1, 1));
	EXPECT_EQ(vertices.Count(), 3 * 6);
	EXPECT_EQ(corners.Count(), 3);
}
