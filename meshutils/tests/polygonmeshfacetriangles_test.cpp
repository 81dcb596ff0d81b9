// The per-record triangle store gives, for any list of face records, the triangulation of their faces bit for bit,
// with normals read from the mesh as it stands; it takes no mesh whose faces are subdivided.
#include "polygonmeshtestsupport.h"

#include <meshutils/polygonmeshfacetriangles.h>
#include <meshutils/polygonmeshtriangulate.h>

#include <cstring>

using namespace PolygonMeshTest;

namespace
{
// A triangle, a quad, a concave hexagon (an L) and a slanted pentagon, with a normal per corner that differs from
// record to record.
Built_t MixedFaces(CPolygonMesh& mesh)
{
	const Built_t built = Build(mesh,
		{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {4, 0, 0}, {4, 1, 0.5f}, {2, 1, 0.25f}, {5, 0, 0}, {7, 0, 0},
			{7, 1, 0}, {6, 1, 0}, {6, 2, 0}, {5, 2, 0}, {8, 0, 0}, {9, 0, 1}, {10, 1, 1}, {9, 2, 0.5f}, {8, 1, 0.2f}},
		{{0, 1, 2}, {3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {13, 14, 15, 16, 17}});
	const PolygonMeshStreamId_t id = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_NORMAL);
	Vector* pNormals = mesh.m_FaceVertexData.GetStreamValues<Vector>(id);
	for (int r = 0; r < mesh.m_FaceVertexData.GetElementCount(); ++r)
		pNormals[r] = Vector(0.1f * float(r), 1.0f, -0.5f * float(r));
	return built;
}

void ExpectSameBits(const CUtlVector<Vector>& a, const CUtlVector<Vector>& b)
{
	ASSERT_EQ(a.Count(), b.Count());
	EXPECT_TRUE(a.IsEmpty() || std::memcmp(a.Base(), b.Base(), sizeof(Vector) * size_t(a.Count())) == 0);
}

// The store's answer for the records against the triangulation of their faces.
void ExpectAsTheTriangulation(const CPolygonMesh& mesh, const CPolygonMeshFaceTriangles& store, const std::vector<int>& records)
{
	std::vector<FaceHandle_t> faces;
	for (const int r : records)
	{
		if (r >= 0 && r < mesh.m_FaceData.GetElementCount())
			faces.push_back(mesh.m_FaceData.m_Owners[r]);
	}
	CUtlVector<Vector> positions, normals, storedPositions, storedNormals;
	const int nExpected = TriangulateFacesWithAttributes(mesh, faces.data(), int(faces.size()), &positions, &normals,
		nullptr, nullptr);
	EXPECT_EQ(store.Triangulate(mesh, records.data(), int(records.size()), storedPositions, &storedNormals), nExpected);
	ExpectSameBits(storedPositions, positions);
	ExpectSameBits(storedNormals, normals);
	CUtlVector<Vector> positionsOnly;
	EXPECT_EQ(store.Triangulate(mesh, records.data(), int(records.size()), positionsOnly, nullptr), nExpected);
	ExpectSameBits(positionsOnly, positions);
}
} // namespace

TEST(PolygonMeshFaceTriangles, GivesTheTriangulationOfTheRecordsFaces)
{
	CPolygonMesh mesh;
	MixedFaces(mesh);
	CPolygonMeshFaceTriangles store;
	ASSERT_TRUE(store.Build(mesh));
	EXPECT_EQ(store.GetTriangleCount(), 1 + 2 + 4 + 3);
	const std::vector<std::vector<int>> lists = {{0, 1, 2, 3}, {2}, {3, 1}, {1, 1, 0}, {}, {-1, 2, 4}};
	for (const std::vector<int>& records : lists)
	{
		SCOPED_TRACE(testing::PrintToString(records));
		ExpectAsTheTriangulation(mesh, store, records);
	}
}

TEST(PolygonMeshFaceTriangles, NormalsAreReadAsTheMeshStands)
{
	CPolygonMesh mesh;
	MixedFaces(mesh);
	CPolygonMeshFaceTriangles store;
	ASSERT_TRUE(store.Build(mesh));
	// Normals written after the store was made, as a refresh of the mesh's normals would.
	Vector* pNormals = mesh.m_FaceVertexData.GetStreamValues<Vector>(
		mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_NORMAL));
	for (int r = 0; r < mesh.m_FaceVertexData.GetElementCount(); ++r)
		pNormals[r] = Vector(0.0f, 0.0f, float(r + 1));
	ExpectAsTheTriangulation(mesh, store, {0, 1, 2, 3});

	// Without a normal stream the normals are emptied.
	CPolygonMesh plain;
	Build(plain, {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 0}}, {{0, 1, 2, 3}});
	CPolygonMeshFaceTriangles plainStore;
	ASSERT_TRUE(plainStore.Build(plain));
	CUtlVector<Vector> positions, normals;
	normals.AddToTail(Vector(1, 2, 3));
	const int record = 0;
	EXPECT_EQ(plainStore.Triangulate(plain, &record, 1, positions, &normals), 2);
	EXPECT_EQ(positions.Count(), 6);
	EXPECT_TRUE(normals.IsEmpty());
}

TEST(PolygonMeshFaceTriangles, TakesNoMeshWithSubdividedFaces)
{
	CPolygonMesh mesh;
	const Built_t built = MixedFaces(mesh);
	mesh.SetFaceSubdivisionLevel(built.m_Faces[1], 1);
	CPolygonMeshFaceTriangles store;
	EXPECT_FALSE(store.Build(mesh));
	EXPECT_EQ(store.GetTriangleCount(), 0);
}
