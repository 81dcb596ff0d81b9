// The ray-trace build walks the faces of a mesh without subdivision corner by corner; once any face is subdivided it
// builds every face's ring the general way, splitting sides next to subdivided faces. A face with no subdivided
// neighbour has the same ring either way, so each of its triangles must come out the same, bit for bit.
#include "dravikpolymeshtestsupport.h"

#include <meshutils/polymeshraytracedata.h>
#include <raytrace/raytrace.h>

#include <cstring>

using namespace DravikMeshTest;

namespace
{
struct PlainShape_t
{
	const char* m_pszName;
	std::vector<Vector> m_Positions;
	std::vector<std::vector<int>> m_Faces;
};

std::vector<PlainShape_t> PlainShapes()
{
	std::vector<PlainShape_t> shapes;
	std::vector<Vector> box;
	for (int i = 0; i < 8; ++i)
		box.push_back(Vector(i & 1 ? 3.0f : -1.0f, (i >> 1) & 1 ? 2.0f : 0.25f, (i >> 2) & 1 ? 1.5f : -0.5f));
	shapes.push_back({"box", box, {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}});
	shapes.push_back({"strip, one quad bent",
	                  {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0.3f}, {2, 0, 0}, {2, 1, 0}},
	                  {{0, 2, 3, 1}, {2, 4, 5, 3}}});
	// A concave hexagon (an L), a pentagon and a triangle: rings of several lengths and a clipped triangulation.
	shapes.push_back({"concave hexagon, pentagon and triangle",
	                  {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {3, 0, 0}, {4, 0.5f, 0},
	                   {3.5f, 1.5f, 0.2f}, {2.5f, 1.5f, 0}, {3, 3, 0}},
	                  {{0, 1, 2, 3, 4, 5}, {1, 6, 7, 8, 9, 2}, {9, 8, 10}}});
	return shapes;
}

// Texture coordinates that differ from corner to corner, also between the corners of one vertex.
void SetCornerTexcoords(CDravikPolyMesh& mesh, const Built_t& built)
{
	Vector2D* pUVs = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(
	    mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_TEXCOORD));
	ASSERT_NE(pUVs, nullptr);
	for (size_t f = 0; f < built.m_Faces.size(); ++f)
	{
		PolygonMeshHandleList_t corners;
		mesh.GetFaceHalfEdges(built.m_Faces[f], corners);
		for (const HalfEdgeHandle_t& h : corners)
		{
			const Vector p = Position(mesh, mesh.GetHalfEdgeVertex(h));
			pUVs[mesh.GetFaceVertexDataIndex(h)] = Vector2D(0.3f * p.x - 0.1f * float(f), p.y + 0.7f * p.z);
		}
	}
}

// The shape, its faces on materials 0 and 1 in turn; with bSubdivided a quad far from it is added last and
// subdivided, so that the build takes the general way while the shape's faces keep their rings.
void BuildShape(CDravikPolyMesh& mesh, const PlainShape_t& shape, bool bSubdivided)
{
	Built_t built = Build(mesh, shape.m_Positions, shape.m_Faces);
	SetCornerTexcoords(mesh, built);
	int* pMaterials =
	    mesh.m_FaceData.GetStreamValues<int>(mesh.m_FaceData.GetStreamTable().GetStandardStream(PMSA_MATERIALINDEX));
	ASSERT_NE(pMaterials, nullptr);
	for (size_t f = 0; f < built.m_Faces.size(); ++f)
		pMaterials[mesh.GetFaceDataIndex(built.m_Faces[f])] = int(f % 2);
	if (!bSubdivided)
		return;
	const Built_t far = Build(mesh, {{50, 50, 50}, {51, 50, 50}, {51, 51, 50}, {50, 51, 50}}, {{0, 1, 2, 3}});
	ASSERT_EQ(far.m_Faces.size(), 1u);
	mesh.SetFaceSubdivisionLevel(far.m_Faces[0], 1);
	ASSERT_TRUE(mesh.HasSubdivisionData());
}

RayTracingEnvironment* BuildEnvironment(CPolyMeshRayTraceData& data, const CDravikPolyMesh& mesh)
{
	CUtlVector<uint64> values;
	values.AddToTail(0x1111);
	values.AddToTail(0x2222);
	CUtlVector<uint16> flags;
	flags.AddToTail(uint16(3));
	flags.AddToTail(uint16(8));
	data.Build(mesh, nullptr, Identity(), values, flags);
	return data.GetEnvironment();
}
} // namespace

TEST(DravikPolyMeshRayTracePlain, PlainFacesGiveTheTrianglesOfTheGeneralRing)
{
	for (const PlainShape_t& shape : PlainShapes())
	{
		CDravikPolyMesh plainMesh, generalMesh;
		BuildShape(plainMesh, shape, false);
		BuildShape(generalMesh, shape, true);
		ASSERT_FALSE(plainMesh.HasSubdivisionData()) << shape.m_pszName;
		CPolyMeshRayTraceData plainData, generalData;
		const RayTracingEnvironment* pPlain = BuildEnvironment(plainData, plainMesh);
		const RayTracingEnvironment* pGeneral = BuildEnvironment(generalData, generalMesh);
		ASSERT_NE(pPlain, nullptr);
		ASSERT_NE(pGeneral, nullptr);
		const int n = pPlain->GetTriangleCount();
		// Each face of n corners gives n - 2 triangles; the subdivided quad adds its own after them.
		int nExpected = 0;
		for (const std::vector<int>& face : shape.m_Faces)
			nExpected += int(face.size()) - 2;
		EXPECT_EQ(n, nExpected) << shape.m_pszName;
		ASSERT_GT(pGeneral->GetTriangleCount(), n) << shape.m_pszName;
		ASSERT_EQ(pPlain->m_nFlags, pGeneral->m_nFlags) << shape.m_pszName;
		ASSERT_NE(pPlain->m_nFlags & RTE_FLAG_STORE_TEXCOORDS, 0u) << shape.m_pszName;
		for (int i = 0; i < n; ++i)
		{
			EXPECT_EQ(std::memcmp(&pPlain->GetTriangle(i).m_Data.m_Intersect, &pGeneral->GetTriangle(i).m_Data.m_Intersect,
			                      sizeof(TriangleIntersectData_t)),
			          0)
			    << shape.m_pszName << ": triangle " << i;
			EXPECT_EQ(std::memcmp(&pPlain->m_TriangleCorners[i], &pGeneral->m_TriangleCorners[i],
			                      sizeof(StoredTriangleVertexPositions_t)),
			          0)
			    << shape.m_pszName << ": corners of triangle " << i;
			EXPECT_EQ(pPlain->m_TriangleUserData[i], pGeneral->m_TriangleUserData[i]) << shape.m_pszName << ": " << i;
			for (int c = 0; c < 3; ++c)
				EXPECT_EQ(std::memcmp(&pPlain->m_TriangleTexCoords[3 * i + c], &pGeneral->m_TriangleTexCoords[3 * i + c],
				                      sizeof(Vector2D)),
				          0)
				    << shape.m_pszName << ": texture coordinates of triangle " << i << ", corner " << c;
		}
	}
}
