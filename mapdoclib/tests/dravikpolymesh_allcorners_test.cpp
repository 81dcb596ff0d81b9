// The whole-mesh tangent pass walks every vertex's fan straight from the vertex list; an edit of given faces gathers
// their vertices first. Given every face, both must reach the same corners: a pinched vertex (two fans meeting at
// one vertex) and a vertex no face uses are where they could part.
#include "dravikpolymeshtestsupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

using namespace DravikMeshTest;

namespace
{
// Two fans of two triangles meeting only at vertex 0 (a pinched vertex), a closed box beside them and vertex 15,
// which no face uses.
Built_t PinchedFansBoxAndLooseVertex(CDravikPolyMesh& mesh)
{
	std::vector<Vector> p = {{0, 0, 0},     {1, 0, 0},  {1, 1, 0},     {0, 1, 0},
	                         {-1, 0, 0.2f}, {-1, -1, 0}, {0, -1, 0.3f}};
	for (int i = 0; i < 8; ++i)
		p.push_back(Vector(i & 1 ? 6.0f : 4.0f, (i >> 1) & 1 ? 3.0f : 1.0f, (i >> 2) & 1 ? 2.5f : 0.5f));
	p.push_back(Vector(9, 9, 9));
	return Build(mesh, p,
	             {{0, 1, 2},
	              {0, 2, 3},
	              {0, 4, 5},
	              {0, 5, 6},
	              {7, 9, 10, 8},
	              {11, 12, 14, 13},
	              {7, 8, 12, 11},
	              {9, 13, 14, 10},
	              {7, 11, 13, 9},
	              {8, 10, 14, 12}});
}

// The records of every face corner.
std::vector<int> CornerRecords(const CDravikPolyMesh& mesh, const Built_t& built)
{
	std::vector<int> records;
	for (const FaceHandle_t& hFace : built.m_Faces)
	{
		PolygonMeshHandleList_t corners;
		mesh.GetFaceHalfEdges(hFace, corners);
		for (const HalfEdgeHandle_t& h : corners)
			records.push_back(mesh.GetFaceVertexDataIndex(h));
	}
	return records;
}

PolygonMeshStreamId_t CornerStream(const CPolygonMesh& mesh, int nStandard)
{
	return mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(nStandard);
}

const Vector4D kUnwritten(7.0f, -7.0f, 7.0f, -7.0f);

void FillTangents(CDravikPolyMesh& mesh, const Vector4D& value)
{
	Vector4D* pTangents = mesh.m_FaceVertexData.GetStreamValues<Vector4D>(CornerStream(mesh, PMSA_TANGENT));
	ASSERT_NE(pTangents, nullptr);
	for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
		pTangents[i] = value;
}

std::vector<Vector4D> Tangents(const CDravikPolyMesh& mesh)
{
	const Vector4D* pTangents = mesh.m_FaceVertexData.GetStreamValues<Vector4D>(CornerStream(mesh, PMSA_TANGENT));
	return std::vector<Vector4D>(pTangents, pTangents + mesh.m_FaceVertexData.GetElementCount());
}

// A mesh with its normals made and texture coordinates that differ from corner to corner of a vertex.
void Prepare(CDravikPolyMesh& mesh, const Built_t& built)
{
	Vector2D* pUVs = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(CornerStream(mesh, PMSA_TEXCOORD));
	ASSERT_NE(pUVs, nullptr);
	for (size_t f = 0; f < built.m_Faces.size(); ++f)
	{
		PolygonMeshHandleList_t corners;
		mesh.GetFaceHalfEdges(built.m_Faces[f], corners);
		for (const HalfEdgeHandle_t& h : corners)
		{
			const Vector p = Position(mesh, mesh.GetHalfEdgeVertex(h));
			pUVs[mesh.GetFaceVertexDataIndex(h)] = Vector2D(p.x + 0.5f * p.z, p.y - 0.25f * float(f % 2));
		}
	}
	mesh.ComputeAllNormals();
}
} // namespace

TEST(DravikPolyMeshAllCorners, WholeMeshTangentsEqualTheGatheringOfEveryFace)
{
	CDravikPolyMesh mesh;
	const Built_t built = PinchedFansBoxAndLooseVertex(mesh);
	ASSERT_EQ(mesh.GetFaceCount(), 10);
	Prepare(mesh, built);

	FillTangents(mesh, kUnwritten);
	mesh.ComputeTangentsForFaces(built.m_Faces.data(), int(built.m_Faces.size()));
	const std::vector<Vector4D> gathered = Tangents(mesh);

	FillTangents(mesh, kUnwritten);
	mesh.ComputeAllTangents();
	const std::vector<Vector4D> whole = Tangents(mesh);

	ASSERT_EQ(gathered.size(), whole.size());
	EXPECT_EQ(std::memcmp(gathered.data(), whole.data(), gathered.size() * sizeof(Vector4D)), 0);

	// The boundary joins the two fans at vertex 0 into one walk: every face corner is written, either way.
	for (int nRecord : CornerRecords(mesh, built))
		EXPECT_NE(std::memcmp(&whole[size_t(nRecord)], &kUnwritten, sizeof(Vector4D)), 0) << "record " << nRecord;
}

TEST(DravikPolyMeshAllCorners, VerticesIncomingHalfEdgesAreEachVertexsFanInTurn)
{
	CDravikPolyMesh mesh;
	const Built_t built = PinchedFansBoxAndLooseVertex(mesh);
	std::vector<HalfEdgeHandle_t> expected;
	for (const VertexHandle_t& hVertex : built.m_Vertices)
	{
		PolygonMeshHandleList_t fan;
		mesh.GetTopology().GetVertexIncomingHalfEdges(hVertex, fan);
		for (const HalfEdgeHandle_t& h : fan)
			expected.push_back(h);
	}
	PolygonMeshHandleList_t all;
	all.AddToTail(HalfEdgeHandle_t{}); // the list is appended to, not replaced
	mesh.GetVerticesIncomingHalfEdges(built.m_Vertices.data(), int(built.m_Vertices.size()), all);
	ASSERT_EQ(all.Count(), int(expected.size()) + 1);
	EXPECT_EQ(all[0], HalfEdgeHandle_t{});
	for (size_t i = 0; i < expected.size(); ++i)
		EXPECT_EQ(all[int(i) + 1], expected[i]) << "corner " << i;
	// Vertex 0's walk takes both its fans: the six incoming half-edges, four of them corners of faces.
	PolygonMeshHandleList_t fan;
	mesh.GetTopology().GetVertexIncomingHalfEdges(built.m_Vertices[0], fan);
	EXPECT_EQ(fan.Count(), 6);
}

TEST(DravikPolyMeshAllCorners, WholeMeshNormalsEqualTheGatheringOfEveryFace)
{
	CDravikPolyMesh mesh;
	const Built_t built = PinchedFansBoxAndLooseVertex(mesh);
	// One hard edge in each fan at vertex 0 and one on the box, so sectors and whole-ring sums both occur.
	int* pFlags = mesh.m_EdgeData.GetStreamValues<int>(mesh.m_EdgeData.GetStreamTable().GetStandardStream(PMSA_FLAGS));
	ASSERT_NE(pFlags, nullptr);
	for (const auto& pair : {std::pair<int, int>{0, 2}, {0, 5}, {7, 9}})
	{
		const HalfEdgeHandle_t h = mesh.GetTopology().FindHalfEdgeBetweenVertices(built.m_Vertices[size_t(pair.first)],
		                                                                       built.m_Vertices[size_t(pair.second)]);
		ASSERT_TRUE(mesh.GetTopology().IsHalfEdgeValid(h));
		pFlags[mesh.GetEdgeDataIndex(h)] = 1;
	}
	Vector* pNormals = mesh.m_FaceVertexData.GetStreamValues<Vector>(CornerStream(mesh, PMSA_NORMAL));
	ASSERT_NE(pNormals, nullptr);
	const int nRecords = mesh.m_FaceVertexData.GetElementCount();
	const Vector unwritten(5.0f, -5.0f, 5.0f);

	std::fill(pNormals, pNormals + nRecords, unwritten);
	mesh.ComputeNormalsForFaces(built.m_Faces.data(), int(built.m_Faces.size()));
	const std::vector<Vector> gathered(pNormals, pNormals + nRecords);

	std::fill(pNormals, pNormals + nRecords, unwritten);
	mesh.ComputeAllNormals();
	const std::vector<Vector> whole(pNormals, pNormals + nRecords);

	EXPECT_EQ(std::memcmp(gathered.data(), whole.data(), size_t(nRecords) * sizeof(Vector)), 0);
	for (int nRecord : CornerRecords(mesh, built))
		EXPECT_NE(std::memcmp(&whole[size_t(nRecord)], &unwritten, sizeof(Vector)), 0) << "record " << nRecord;
}

namespace
{
// Shapes whose every loop and fan closes, so the whole-mesh tangents are made from the half-edge tables: the
// gathering of every face walks them corner by corner. Each has texture coordinates set per corner by uv(face,
// corner position), and a smoothing angle.
struct TangentShape_t
{
	const char* m_pszName;
	std::vector<Vector> m_Positions;
	std::vector<std::vector<int>> m_Faces;
	Vector2D (*m_UV)(size_t nFace, const Vector& p);
	float m_flSmoothingDegrees;
};

Vector2D PlanarUV(size_t, const Vector& p)
{
	return Vector2D(p.x + 0.5f * p.z, p.y - 0.25f * p.z);
}
// Every other face mirrored in u: corners of one vertex differ in handedness.
Vector2D MirroredEveryOtherFace(size_t nFace, const Vector& p)
{
	return Vector2D(nFace % 2 ? -p.x : p.x, p.y + p.z);
}
// Whole tiles apart from face to face: the corners still share their tangents.
Vector2D TileApart(size_t nFace, const Vector& p)
{
	return Vector2D(p.x + float(nFace), p.y - 2.0f * float(nFace % 3) + 0.5f * p.z);
}

// Gradients that change from face to face: a shared tangent is a sum of different frames.
Vector2D Warped(size_t, const Vector& p)
{
	return Vector2D(p.x * (1.0f + 0.1f * p.x) + 0.3f * p.y * p.x, p.y + 0.2f * p.x);
}

std::vector<TangentShape_t> TangentShapes()
{
	std::vector<TangentShape_t> shapes;
	std::vector<Vector> box;
	for (int i = 0; i < 8; ++i)
		box.push_back(Vector(i & 1 ? 3.0f : -1.0f, (i >> 1) & 1 ? 2.0f : 0.0f, (i >> 2) & 1 ? 1.5f : 0.25f));
	const std::vector<std::vector<int>> boxFaces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
	                                                {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	shapes.push_back({"closed box", box, boxFaces, PlanarUV, 30.0f});
	shapes.push_back({"closed box, mirrored faces", box, boxFaces, MirroredEveryOtherFace, 30.0f});
	// A flat strip and a folded one, open all round: corners on the border, normals shared across the flat seams.
	std::vector<Vector> flat, folded;
	std::vector<std::vector<int>> strip;
	for (int i = 0; i <= 4; ++i)
	{
		flat.push_back(Vector(float(i), 0.0f, 0.0f));
		flat.push_back(Vector(float(i), 1.0f, 0.0f));
		folded.push_back(Vector(float(i), 0.0f, i % 2 ? 0.4f : 0.0f));
		folded.push_back(Vector(float(i), 1.0f, i % 2 ? 0.4f : 0.0f));
	}
	for (int i = 0; i < 4; ++i)
		strip.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
	shapes.push_back({"flat strip", flat, strip, PlanarUV, 30.0f});
	shapes.push_back({"flat strip, tiles apart", flat, strip, TileApart, 30.0f});
	shapes.push_back({"flat strip, mirrored faces", flat, strip, MirroredEveryOtherFace, 30.0f});
	shapes.push_back({"flat strip, warped", flat, strip, Warped, 30.0f});
	shapes.push_back({"folded strip, smooth", folded, strip, PlanarUV, 60.0f});
	// A fan of triangles round an n-gon with a straight run of corners: the frame's third corner is looked for past it.
	shapes.push_back({"fan with a straight run",
	                  {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {-1, 1, 0}, {0.5f, 0, 0}, {1.5f, 0, 0}},
	                  {{0, 5, 6, 1, 2}, {0, 2, 3}, {0, 3, 4}},
	                  Warped,
	                  45.0f});
	// A closed double cone of twenty sides: each apex's fan has more corners than a ring keeps in place.
	std::vector<Vector> cone;
	std::vector<std::vector<int>> coneFaces;
	for (int i = 0; i < 20; ++i)
	{
		const float a = 6.2831853f * float(i) / 20.0f;
		cone.push_back(Vector(std::cos(a), std::sin(a), 0.05f * float(i % 3)));
	}
	cone.push_back(Vector(0.1f, 0.0f, 1.5f));
	cone.push_back(Vector(0.0f, -0.1f, -1.2f));
	for (int i = 0; i < 20; ++i)
	{
		coneFaces.push_back({20, i, (i + 1) % 20});
		coneFaces.push_back({21, (i + 1) % 20, i});
	}
	shapes.push_back({"double cone, smooth", cone, coneFaces, PlanarUV, 80.0f});
	shapes.push_back({"double cone, mirrored faces", cone, coneFaces, MirroredEveryOtherFace, 80.0f});
	// Two corners of a face in one place, and a face without area: frames and normals of zero length.
	shapes.push_back({"coincident corners",
	                  {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}},
	                  {{0, 1, 2, 3, 4}, {2, 5, 6, 3}},
	                  PlanarUV,
	                  45.0f});
	return shapes;
}

std::vector<Vector4D> TangentsOf(void (*compute)(CDravikPolyMesh&, const Built_t&), const TangentShape_t& shape)
{
	CDravikPolyMesh mesh;
	const Built_t built = Build(mesh, shape.m_Positions, shape.m_Faces);
	mesh.SetSmoothingAngle(shape.m_flSmoothingDegrees, false);
	Vector2D* pUVs = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(CornerStream(mesh, PMSA_TEXCOORD));
	EXPECT_NE(pUVs, nullptr);
	for (size_t f = 0; pUVs && f < built.m_Faces.size(); ++f)
	{
		PolygonMeshHandleList_t corners;
		mesh.GetFaceHalfEdges(built.m_Faces[f], corners);
		for (const HalfEdgeHandle_t& h : corners)
			pUVs[mesh.GetFaceVertexDataIndex(h)] = shape.m_UV(f, Position(mesh, mesh.GetHalfEdgeVertex(h)));
	}
	mesh.ComputeAllNormals();
	FillTangents(mesh, kUnwritten);
	compute(mesh, built);
	std::vector<Vector4D> tangents = Tangents(mesh);
	for (int nRecord : CornerRecords(mesh, built))
		EXPECT_NE(std::memcmp(&tangents[size_t(nRecord)], &kUnwritten, sizeof(Vector4D)), 0)
		    << shape.m_pszName << ": record " << nRecord << " not written";
	return tangents;
}
} // namespace

TEST(DravikPolyMeshAllCorners, WholeMeshTangentsFromTablesEqualTheCornerByCornerPass)
{
	for (const TangentShape_t& shape : TangentShapes())
	{
		const std::vector<Vector4D> gathered = TangentsOf(
		    [](CDravikPolyMesh& mesh, const Built_t& built)
		    { mesh.ComputeTangentsForFaces(built.m_Faces.data(), int(built.m_Faces.size())); },
		    shape);
		const std::vector<Vector4D> whole =
		    TangentsOf([](CDravikPolyMesh& mesh, const Built_t&) { mesh.ComputeAllTangents(); }, shape);
		ASSERT_EQ(gathered.size(), whole.size()) << shape.m_pszName;
		for (size_t i = 0; i < whole.size(); ++i)
			EXPECT_EQ(std::memcmp(&gathered[i], &whole[i], sizeof(Vector4D)), 0)
			    << shape.m_pszName << ": record " << i << " (" << gathered[i].x << ", " << gathered[i].y << ", "
			    << gathered[i].z << ", " << gathered[i].w << ") against (" << whole[i].x << ", " << whole[i].y << ", "
			    << whole[i].z << ", " << whole[i].w << ")";
	}
}
