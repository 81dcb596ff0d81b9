// Mesh nodes for the mesh-node tests: a document fixture that makes "CMapMesh" nodes holding a box or a quad, and
// small helpers to read positions in the node's parent space.
#pragma once

#include "dravikpolymeshtestsupport.h"
#include "mapdoctestsupport.h"

#include <mapdoclib/meshes/mapmesh.h>
#include <mathlib/matrix3x4.h>

#include <gtest/gtest.h>

#include <vector>

namespace MapMeshTest
{
// The positions of every vertex of the node's mesh in the parent's space, in vertex record order.
inline std::vector<Vector> ParentSpacePositions(const CMapMesh* node)
{
	std::vector<Vector> out;
	matrix3x4_t local;
	node->GetLocalMatrix(local);
	PolygonMeshHandleList_t vertices;
	node->GetMesh().GetTopology().GetAllVertices(vertices);
	for (const VertexHandle_t& v : vertices)
	{
		Vector p;
		node->GetMesh().GetVertexPosition(v, local, p);
		out.push_back(p);
	}
	return out;
}

inline void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-4f)
{
	EXPECT_NEAR(a.x, b.x, tolerance);
	EXPECT_NEAR(a.y, b.y, tolerance);
	EXPECT_NEAR(a.z, b.z, tolerance);
}

inline void ExpectAllNear(const std::vector<Vector>& a, const std::vector<Vector>& b, float tolerance = 1e-4f)
{
	ASSERT_EQ(a.size(), b.size());
	for (size_t i = 0; i < a.size(); ++i)
		ExpectNear(a[i], b[i], tolerance);
}

// A box between mins and maxs with one material on every face.
inline void FillBox(CMapMesh* node, const Vector& mins, const Vector& maxs, const char* material = "materials/dev/a.zmat")
{
	CDravikPolyMesh& mesh = node->GetMesh();
	const DravikMeshTest::Built_t built = DravikMeshTest::Box(mesh, mins, maxs);
	mesh.AssignMaterialToFaces(built.m_Faces.data(), int(built.m_Faces.size()), material);
}
} // namespace MapMeshTest

class MapMeshDocTest : public MapDocTest
{
protected:
	CMapMesh* NewMesh(const char* name)
	{
		return static_cast<CMapMesh*>(MakeNode("CMapMesh", name));
	}
	CMapMesh* AddBox(const char* name, const Vector& mins, const Vector& maxs, CMapNode* parent = nullptr)
	{
		CMapMesh* node = NewMesh(name);
		MapMeshTest::FillBox(node, mins, maxs);
		m_pDoc->AddObject(node, parent);
		return node;
	}
};
