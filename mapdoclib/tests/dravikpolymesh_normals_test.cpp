// Per-corner normals and tangents of the editor mesh: smoothing by edge flags, tangents from texture coordinates,
// sharing of tangent sums between corners of a vertex, the third corner of a tangent triangle, degenerate mappings,
// and the same answers for other positions without a copy of the mesh.
#include "dravikpolymeshtestsupport.h"

#include <mapdoclib/meshes/dravikmeshstreams.h>
#include <meshutils/triangulatedpolygon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using namespace DravikMeshTest;

namespace
{
PolygonMeshStreamId_t CornerStream(const CPolygonMesh& mesh, int nStandard)
{
	return mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(nStandard);
}

// Texture coordinates of every corner of the faces from its position.
void SetTexcoords(CDravikPolyMesh& mesh, const std::vector<FaceHandle_t>& faces,
                  const std::function<Vector2D(const Vector&)>& uvOf)
{
	Vector2D* pUVs = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(CornerStream(mesh, PMSA_TEXCOORD));
	ASSERT_NE(pUVs, nullptr);
	for (const FaceHandle_t& hFace : faces)
	{
		PolygonMeshHandleList_t corners;
		mesh.GetFaceHalfEdges(hFace, corners);
		for (const HalfEdgeHandle_t& h : corners)
			pUVs[mesh.GetFaceVertexDataIndex(h)] = uvOf(Position(mesh, mesh.GetHalfEdgeVertex(h)));
	}
}

void SetAllEdgeFlags(CDravikPolyMesh& mesh, int nFlags)
{
	int* pFlags = mesh.m_EdgeData.GetStreamValues<int>(mesh.m_EdgeData.GetStreamTable().GetStandardStream(PMSA_FLAGS));
	ASSERT_NE(pFlags, nullptr);
	for (int i = 0; i < mesh.m_EdgeData.GetElementCount(); ++i)
		pFlags[i] = nFlags;
}

Vector4D TangentOf(const CDravikPolyMesh& mesh, const HalfEdgeHandle_t& hCorner)
{
	return mesh.m_FaceVertexData.GetStreamValues<Vector4D>(
	    CornerStream(mesh, PMSA_TANGENT))[mesh.GetFaceVertexDataIndex(hCorner)];
}

Vector NormalOf(const CDravikPolyMesh& mesh, const HalfEdgeHandle_t& hCorner)
{
	return mesh.m_FaceVertexData.GetStreamValues<Vector>(
	    CornerStream(mesh, PMSA_NORMAL))[mesh.GetFaceVertexDataIndex(hCorner)];
}

void ExpectNearVector4(const Vector4D& actual, const Vector4D& expected, const char* what)
{
	EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
	EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
	EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
	EXPECT_NEAR(actual.w, expected.w, 1e-5f) << what;
}

PolygonMeshHandleList_t AllCorners(const CDravikPolyMesh& mesh, const std::vector<FaceHandle_t>& faces)
{
	PolygonMeshHandleList_t corners;
	mesh.GetFacesHalfEdges(faces.data(), int(faces.size()), corners);
	return corners;
}
} // namespace

TEST(DravikPolyMeshNormals, EdgeFlagsChooseBetweenFaceAndSmoothedNormals)
{
	struct Case_t
	{
		int m_nEdgeFlags;
		bool m_bSmooth;
	} cases[] = {{DRAVIK_EDGE_HARD, false}, {DRAVIK_EDGE_SOFT, true}};
	for (const Case_t& c : cases)
	{
		CDravikPolyMesh mesh;
		const Built_t box = Box(mesh, Vector(-1, -1, -1), Vector(1, 1, 1));
		SetAllEdgeFlags(mesh, c.m_nEdgeFlags);
		mesh.ComputeAllNormals();
		for (const HalfEdgeHandle_t& h : AllCorners(mesh, box.m_Faces))
		{
			const Vector n = NormalOf(mesh, h);
			Vector faceNormal;
			mesh.ComputeFaceNormal(mesh.GetHalfEdgeFace(h), faceNormal);
			const Vector p = Position(mesh, mesh.GetHalfEdgeVertex(h));
			const Vector expected = c.m_bSmooth ? p * (1.0f / std::sqrt(3.0f)) : faceNormal;
			EXPECT_NEAR(n.x, expected.x, 1e-5f) << c.m_nEdgeFlags;
			EXPECT_NEAR(n.y, expected.y, 1e-5f) << c.m_nEdgeFlags;
			EXPECT_NEAR(n.z, expected.z, 1e-5f) << c.m_nEdgeFlags;
		}
	}
}

TEST(DravikPolyMeshNormals, CornerNormalsMatchThePolygonMeshUnderASmoothingAngle)
{
	// A strip folded by 20, 40 and 70 degrees; at 45 degrees the first two folds are smooth, the last is hard. Edge
	// flags then force the 40-degree fold hard and the 70-degree fold soft.
	CDravikPolyMesh mesh;
	std::vector<Vector> positions;
	float flAngle = 0.0f;
	Vector p(0, 0, 0);
	const float folds[] = {0.0f, 20.0f, 40.0f, 70.0f};
	for (float fold : folds)
	{
		flAngle += fold * 3.14159265f / 180.0f;
		p = p + Vector(std::cos(flAngle), 0.0f, std::sin(flAngle));
		positions.push_back(p);
		positions.push_back(p + Vector(0, 1, 0));
	}
	positions.insert(positions.begin(), {Vector(0, 0, 0), Vector(0, 1, 0)});
	std::vector<std::vector<int>> faces;
	for (int i = 0; i < 4; ++i)
		faces.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
	const Built_t strip = Build(mesh, positions, faces);
	mesh.SetSmoothingAngle(45.0f, false);
	for (int nPass = 0; nPass < 2; ++nPass)
	{
		if (nPass == 1)
		{
			int* pFlags =
			    mesh.m_EdgeData.GetStreamValues<int>(mesh.m_EdgeData.GetStreamTable().GetStandardStream(PMSA_FLAGS));
			pFlags[mesh.GetEdgeDataIndex(mesh.FindEdgeBetweenVertices(strip.m_Vertices[4], strip.m_Vertices[5]))] =
			    DRAVIK_EDGE_HARD;
			pFlags[mesh.GetEdgeDataIndex(mesh.FindEdgeBetweenVertices(strip.m_Vertices[6], strip.m_Vertices[7]))] =
			    DRAVIK_EDGE_SOFT;
		}
		mesh.ComputeAllNormals();
		const int* pFlags =
		    mesh.m_EdgeData.GetStreamValues<int>(mesh.m_EdgeData.GetStreamTable().GetStandardStream(PMSA_FLAGS));
		for (const HalfEdgeHandle_t& h : AllCorners(mesh, strip.m_Faces))
		{
			Vector expected(0, 0, 0);
			mesh.ComputeCornerNormal(h, pFlags, &expected);
			EXPECT_EQ(NormalOf(mesh, h), expected) << "pass " << nPass;
		}
		// The fold decides whether the two faces' corners at a fold vertex share one normal.
		auto shared = [&](int nVertex, int nFaceA, int nFaceB)
		{
			const VertexHandle_t hVertex = strip.m_Vertices[size_t(nVertex)];
			return NormalOf(mesh, mesh.FindFaceHalfEdgeToVertex(hVertex, strip.m_Faces[size_t(nFaceA)])) ==
			       NormalOf(mesh, mesh.FindFaceHalfEdgeToVertex(hVertex, strip.m_Faces[size_t(nFaceB)]));
		};
		EXPECT_TRUE(shared(2, 0, 1)) << "20 degrees, pass " << nPass;
		EXPECT_EQ(shared(4, 1, 2), nPass == 0) << "40 degrees, pass " << nPass;
		EXPECT_EQ(shared(6, 2, 3), nPass == 1) << "70 degrees, pass " << nPass;
	}
}

TEST(DravikPolyMeshNormals, CornerNormalsRoundClosedVerticesMatchThePolygonMesh)
{
	// A skewed closed box, so that no two face normals are alike and a sum taken in another order shows in the bits.
	// Soft edges make sectors of one, two and three faces, and vertices with no hard edge at all.
	struct Case_t
	{
		const char* m_pszName;
		std::vector<std::pair<int, int>> m_SoftEdges; // between box vertices; every other edge is hard
	};
	const Case_t cases[] = {
	    {"every edge hard", {}},
	    {"one soft edge", {{0, 1}}},
	    {"two soft edges at a vertex", {{0, 1}, {0, 2}}},
	    {"a vertex with every edge soft", {{0, 1}, {0, 2}, {0, 4}}},
	    {"a soft loop round the box", {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}}},
	    {"every edge soft", {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}},
	};
	for (const Case_t& c : cases)
	{
		CDravikPolyMesh mesh;
		const Built_t box = Box(mesh, Vector(-1, -1, -1), Vector(1, 1, 1));
		Vector* pPositions = mesh.m_VertexData.GetStreamValues<Vector>(PositionStream(mesh));
		for (size_t v = 0; v < box.m_Vertices.size(); ++v)
		{
			Vector& p = pPositions[mesh.GetVertexDataIndex(box.m_Vertices[v])];
			p = p + Vector(0.137f * float(v), 0.071f * float(v * v % 5), -0.093f * float(v * 3 % 7));
		}
		SetAllEdgeFlags(mesh, DRAVIK_EDGE_HARD);
		int* pFlags =
		    mesh.m_EdgeData.GetStreamValues<int>(mesh.m_EdgeData.GetStreamTable().GetStandardStream(PMSA_FLAGS));
		for (const auto& [a, b] : c.m_SoftEdges)
		{
			const int nEdge =
			    mesh.GetEdgeDataIndex(mesh.FindEdgeBetweenVertices(box.m_Vertices[size_t(a)], box.m_Vertices[size_t(b)]));
			ASSERT_GE(nEdge, 0) << c.m_pszName;
			pFlags[nEdge] = DRAVIK_EDGE_SOFT;
		}
		mesh.ComputeAllNormals();
		for (const HalfEdgeHandle_t& h : AllCorners(mesh, box.m_Faces))
		{
			Vector expected(0, 0, 0);
			mesh.ComputeCornerNormal(h, pFlags, &expected);
			const Vector actual = NormalOf(mesh, h);
			EXPECT_EQ(std::memcmp(&actual, &expected, sizeof(Vector)), 0)
			    << c.m_pszName << ": corner at vertex " << mesh.GetHalfEdgeVertex(h).GetIndex();
		}
	}
}

TEST(DravikPolyMeshNormals, CornerNormalsRoundVerticesOfManyEdgesMatchThePolygonMesh)
{
	// A closed double cone of n sides: each apex has n edges, on both sides of the sixteen corners a ring keeps in
	// place. Every third edge is hard, so the apexes have sectors of several faces and of one.
	for (const int n : {15, 16, 17, 40})
	{
		CDravikPolyMesh mesh;
		std::vector<Vector> positions;
		std::vector<std::vector<int>> faces;
		for (int i = 0; i < n; ++i)
		{
			const float a = 6.2831853f * float(i) / float(n);
			positions.push_back(Vector(std::cos(a), std::sin(a), 0.07f * float(i % 4)));
		}
		positions.push_back(Vector(0.1f, -0.05f, 1.5f));
		positions.push_back(Vector(-0.08f, 0.03f, -1.2f));
		for (int i = 0; i < n; ++i)
		{
			const int j = (i + 1) % n;
			faces.push_back({n, i, j});
			faces.push_back({n + 1, j, i});
		}
		const Built_t built = Build(mesh, positions, faces);
		SetAllEdgeFlags(mesh, DRAVIK_EDGE_SOFT);
		int* pFlags =
		    mesh.m_EdgeData.GetStreamValues<int>(mesh.m_EdgeData.GetStreamTable().GetStandardStream(PMSA_FLAGS));
		for (int i = 0; i < n; i += 3)
		{
			for (const int apex : {n, n + 1})
			{
				const int nEdge = mesh.GetEdgeDataIndex(
				    mesh.FindEdgeBetweenVertices(built.m_Vertices[size_t(apex)], built.m_Vertices[size_t(i)]));
				ASSERT_GE(nEdge, 0);
				pFlags[nEdge] = DRAVIK_EDGE_HARD;
			}
		}
		mesh.ComputeAllNormals();
		for (const HalfEdgeHandle_t& h : AllCorners(mesh, built.m_Faces))
		{
			Vector expected(0, 0, 0);
			mesh.ComputeCornerNormal(h, pFlags, &expected);
			const Vector actual = NormalOf(mesh, h);
			EXPECT_EQ(std::memcmp(&actual, &expected, sizeof(Vector)), 0)
			    << n << " sides: corner at vertex " << mesh.GetHalfEdgeVertex(h).GetIndex();
		}
	}
}

TEST(DravikPolyMeshNormals, CornerNormalsOfFacesOfManyCornersMatchThePolygonMesh)
{
	// A wobbling polygon of n corners ringed by quads that fall away from it, every edge soft: each corner sums the
	// polygon's normal with its neighbours', so the polygon's normal shows in every corner's bits, on both sides of
	// the dozen corners a face's points keep in place.
	for (const int n : {3, 11, 12, 13, 17, 30})
	{
		CDravikPolyMesh mesh;
		std::vector<Vector> positions;
		std::vector<std::vector<int>> faces(1);
		for (int i = 0; i < n; ++i)
		{
			const float a = 6.2831853f * float(i) / float(n);
			positions.push_back(Vector(std::cos(a), std::sin(a), 0.05f * float(i % 3)));
			positions.push_back(Vector(1.6f * std::cos(a), 1.6f * std::sin(a), -0.4f - 0.03f * float(i % 2)));
			faces[0].push_back(2 * i);
		}
		for (int i = 0; i < n; ++i)
		{
			const int j = (i + 1) % n;
			faces.push_back({2 * j, 2 * i, 2 * i + 1, 2 * j + 1});
		}
		const Built_t built = Build(mesh, positions, faces);
		SetAllEdgeFlags(mesh, DRAVIK_EDGE_SOFT);
		mesh.ComputeAllNormals();
		const int* pFlags =
		    mesh.m_EdgeData.GetStreamValues<int>(mesh.m_EdgeData.GetStreamTable().GetStandardStream(PMSA_FLAGS));
		for (const HalfEdgeHandle_t& h : AllCorners(mesh, built.m_Faces))
		{
			Vector expected(0, 0, 0);
			mesh.ComputeCornerNormal(h, pFlags, &expected);
			const Vector actual = NormalOf(mesh, h);
			EXPECT_EQ(std::memcmp(&actual, &expected, sizeof(Vector)), 0)
			    << n << " corners: corner at vertex " << mesh.GetHalfEdgeVertex(h).GetIndex();
		}
	}
}

TEST(DravikPolyMeshNormals, CornerNormalsAtTheBorderMatchThePolygonMesh)
{
	// Half a fan of skewed triangles round a vertex on the border, every edge soft but one: the open edges at either
	// end and the hard one bound its two sectors, whose sums run in every corner's bits.
	CDravikPolyMesh mesh;
	std::vector<Vector> positions = {Vector(0, 0, 0.2f)};
	std::vector<std::vector<int>> faces;
	for (int i = 0; i <= 5; ++i)
	{
		const float a = 3.14159265f * float(i) / 5.0f;
		positions.push_back(Vector(std::cos(a), std::sin(a), 0.11f * float(i % 3) - 0.07f * float(i % 2)));
		if (i > 0)
			faces.push_back({0, i, i + 1});
	}
	const Built_t fan = Build(mesh, positions, faces);
	SetAllEdgeFlags(mesh, DRAVIK_EDGE_SOFT);
	int* pFlags = mesh.m_EdgeData.GetStreamValues<int>(mesh.m_EdgeData.GetStreamTable().GetStandardStream(PMSA_FLAGS));
	pFlags[mesh.GetEdgeDataIndex(mesh.FindEdgeBetweenVertices(fan.m_Vertices[0], fan.m_Vertices[2]))] = DRAVIK_EDGE_HARD;
	mesh.ComputeAllNormals();
	for (const HalfEdgeHandle_t& h : AllCorners(mesh, fan.m_Faces))
	{
		Vector expected(0, 0, 0);
		mesh.ComputeCornerNormal(h, pFlags, &expected);
		const Vector actual = NormalOf(mesh, h);
		EXPECT_EQ(std::memcmp(&actual, &expected, sizeof(Vector)), 0)
		    << "corner at vertex " << mesh.GetHalfEdgeVertex(h).GetIndex();
	}
}

TEST(DravikPolyMeshNormals, FacesRecomputeOnlyTheCornersAroundTheirVertices)
{
	CDravikPolyMesh mesh;
	const Built_t strip = QuadStrip(mesh, 3);
	Vector* pNormals = mesh.m_FaceVertexData.GetStreamValues<Vector>(CornerStream(mesh, PMSA_NORMAL));
	for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
		pNormals[i] = Vector(0, 0, 0);
	mesh.ComputeNormalsForFaces(&strip.m_Faces[0], 1);
	// Quad 0 and the corners of quad 1 at the shared vertices get (0, 0, 1); the others keep what they had.
	for (int nFace = 0; nFace < 3; ++nFace)
	{
		PolygonMeshHandleList_t corners;
		mesh.GetFaceHalfEdges(strip.m_Faces[size_t(nFace)], corners);
		for (const HalfEdgeHandle_t& h : corners)
		{
			const float x = Position(mesh, mesh.GetHalfEdgeVertex(h)).x;
			const bool bTouched = x <= 1.0f;
			EXPECT_NEAR(NormalOf(mesh, h).z, bTouched ? 1.0f : 0.0f, 1e-6f) << "face " << nFace << " x " << x;
		}
	}
}

// A bumpy grid of quads folded sharper and softer than the smoothing angle, with edges forced hard and soft, texture
// coordinates that wrap and mirror in places, and freed face slots among the live ones.
struct LargeBumpyGrid_t
{
	static constexpr int kSide = 32;
	CDravikPolyMesh m_Mesh;
	PolygonMeshHandleList_t m_Faces;   // the live faces
	PolygonMeshHandleList_t m_Corners; // their corners

	LargeBumpyGrid_t()
	{
		std::vector<Vector> positions;
		for (int y = 0; y <= kSide; ++y)
		{
			for (int x = 0; x <= kSide; ++x)
				positions.push_back(Vector(float(x), float(y), float((x * 7 + y * 3) % 5) * 0.4f));
		}
		std::vector<std::vector<int>> loops;
		for (int y = 0; y < kSide; ++y)
		{
			for (int x = 0; x < kSide; ++x)
			{
				const int a = y * (kSide + 1) + x;
				loops.push_back({a, a + 1, a + kSide + 2, a + kSide + 1});
			}
		}
		const Built_t grid = Build(m_Mesh, positions, loops);
		{
			CPolygonMeshScopedEdit edit(&m_Mesh, "Holes", false, false);
			for (size_t f = 5; f < grid.m_Faces.size(); f += 37)
				EXPECT_TRUE(m_Mesh.RemoveFace(grid.m_Faces[f], false));
		}
		m_Mesh.SetSmoothingAngle(30.0f, false);
		int* pFlags =
		    m_Mesh.m_EdgeData.GetStreamValues<int>(m_Mesh.m_EdgeData.GetStreamTable().GetStandardStream(PMSA_FLAGS));
		for (int e = 0; pFlags && e < m_Mesh.m_EdgeData.GetElementCount(); ++e)
			pFlags[e] = e % 11 == 0 ? DRAVIK_EDGE_HARD : e % 13 == 0 ? DRAVIK_EDGE_SOFT : 0;
		m_Mesh.m_Topology.GetAllFaces(m_Faces);
		EXPECT_LT(m_Faces.Count(), int(grid.m_Faces.size()));
		m_Mesh.GetFacesHalfEdges(m_Faces.Base(), m_Faces.Count(), m_Corners);
		std::vector<FaceHandle_t> live(m_Faces.begin(), m_Faces.end());
		SetTexcoords(m_Mesh, live, [](const Vector& p) {
			const float u = p.x * 0.25f + (int(p.y) % 7 == 3 ? 3.0f : 0.0f);
			return Vector2D(int(p.x) % 9 == 4 ? -u : u, p.y * 0.25f + p.z * 0.1f);
		});
	}
};

// The passes of one edit of a few faces, each call given one face and then three, write every corner again (the
// corners round a face's vertices); compared bit for bit with the pass over the whole mesh. A pass that meets a
// small share of a large mesh keeps its per-face, per-edge, per-vertex and per-corner state only for what it meets.
template <class T, class WholePass, class FewPass>
void ExpectFewFacesMatchWholeMesh(LargeBumpyGrid_t& grid, int nStream, WholePass&& whole, FewPass&& few)
{
	CDravikPolyMesh& mesh = grid.m_Mesh;
	T* pValues = mesh.m_FaceVertexData.GetStreamValues<T>(CornerStream(mesh, nStream));
	ASSERT_NE(pValues, nullptr);
	whole();
	std::vector<T> expected;
	for (const HalfEdgeHandle_t& h : grid.m_Corners)
		expected.push_back(pValues[mesh.GetFaceVertexDataIndex(h)]);
	// One face a call meets a small share of the mesh; three a call meet enough to keep tables over every slot.
	for (int nRun : {1, 3})
	{
		SCOPED_TRACE(testing::Message() << nRun << " faces a call");
		std::memset(static_cast<void*>(pValues), 0, sizeof(T) * size_t(mesh.m_FaceVertexData.GetElementCount()));
		for (int f = 0; f < grid.m_Faces.Count(); f += nRun)
			few(grid.m_Faces.Base() + f, std::min(nRun, grid.m_Faces.Count() - f));
		for (int i = 0; i < grid.m_Corners.Count(); ++i)
		{
			const T& value = pValues[mesh.GetFaceVertexDataIndex(grid.m_Corners[i])];
			EXPECT_EQ(std::memcmp(&value, &expected[size_t(i)], sizeof(T)), 0) << "corner " << i;
		}
	}
}

TEST(DravikPolyMeshNormals, NormalsOfAFewFacesOfALargeMeshEqualThoseOfTheWholeMesh)
{
	LargeBumpyGrid_t grid;
	CDravikPolyMesh& mesh = grid.m_Mesh;
	ExpectFewFacesMatchWholeMesh<Vector>(grid, PMSA_NORMAL, [&] { mesh.ComputeAllNormals(); },
	                             [&](const FaceHandle_t* pFaces, int n) { mesh.ComputeNormalsForFaces(pFaces, n); });
}

TEST(DravikPolyMeshNormals, TangentsOfAFewFacesOfALargeMeshEqualThoseOfTheWholeMesh)
{
	LargeBumpyGrid_t grid;
	CDravikPolyMesh& mesh = grid.m_Mesh;
	mesh.ComputeAllNormals();
	ExpectFewFacesMatchWholeMesh<Vector4D>(grid, PMSA_TANGENT, [&] { mesh.ComputeAllTangents(); },
	                             [&](const FaceHandle_t* pFaces, int n) { mesh.ComputeTangentsForFaces(pFaces, n); });
	// The same corners through the pass over a list of corners, a face's corners a call.
	ExpectFewFacesMatchWholeMesh<Vector4D>(grid, PMSA_TANGENT, [&] { mesh.ComputeAllTangents(); },
	                             [&](const FaceHandle_t* pFaces, int n)
	                             {
		                             PolygonMeshHandleList_t corners;
		                             mesh.GetFacesHalfEdges(pFaces, n, corners);
		                             mesh.ComputeTangents(corners.Base(), corners.Count());
	                             });
}

TEST(DravikPolyMeshNormals, SquareTangentsFollowTheTextureDirection)
{
	struct Case_t
	{
		const char* m_pName;
		float m_flUSign;
		Vector4D m_Expected;
	} cases[] = {{"plain", 1.0f, Vector4D(1, 0, 0, 1)}, {"mirrored in u", -1.0f, Vector4D(-1, 0, 0, -1)}};
	for (const Case_t& c : cases)
	{
		CDravikPolyMesh mesh;
		const Built_t quad = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
		SetTexcoords(mesh, quad.m_Faces, [&](const Vector& p) { return Vector2D(c.m_flUSign * p.x, p.y); });
		mesh.ComputeAllNormals();
		mesh.ComputeAllTangents();
		for (const HalfEdgeHandle_t& h : AllCorners(mesh, quad.m_Faces))
			ExpectNearVector4(TangentOf(mesh, h), c.m_Expected, c.m_pName);
	}
}

TEST(DravikPolyMeshNormals, HardCubeCornersKeepTheirOwnFaceTangents)
{
	CDravikPolyMesh mesh;
	const Built_t box = Box(mesh, Vector(-1, -1, -1), Vector(1, 1, 1));
	SetAllEdgeFlags(mesh, DRAVIK_EDGE_HARD);
	// Every face mapped by its own dominant plane, so all corners of a vertex share texture coordinates.
	Vector2D* pUVs = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(CornerStream(mesh, PMSA_TEXCOORD));
	for (const HalfEdgeHandle_t& h : AllCorners(mesh, box.m_Faces))
	{
		Vector n;
		mesh.ComputeFaceNormal(mesh.GetHalfEdgeFace(h), n);
		const Vector p = Position(mesh, mesh.GetHalfEdgeVertex(h));
		pUVs[mesh.GetFaceVertexDataIndex(h)] = std::fabs(n.z) > 0.5f   ? Vector2D(p.x, p.y)
		                                       : std::fabs(n.y) > 0.5f ? Vector2D(p.x, p.z)
		                                                               : Vector2D(p.y, p.z);
	}
	mesh.ComputeAllNormals();
	mesh.ComputeAllTangents();

	// The tangent of each corner is the tangent its own face alone gives.
	for (const HalfEdgeHandle_t& h : AllCorners(mesh, box.m_Faces))
	{
		Vector u, v;
		ASSERT_TRUE(mesh.ComputeCornerTangentFrame(h, u, v));
		const Vector4D t = TangentOf(mesh, h);
		const Vector n = NormalOf(mesh, h);
		EXPECT_NEAR(Vector(t.x, t.y, t.z).Dot(n), 0.0f, 1e-5f);
		EXPECT_NEAR(Vector(t.x, t.y, t.z).Dot(u), 1.0f, 1e-5f);
	}
}

TEST(DravikPolyMeshNormals, CornersShareTangentSumsOnlyAcrossWholeTiles)
{
	// Two quads share the edge x = 1. Quad A maps u = x, v = y; quad B shears v, so its own tangent leans away from
	// +X. Corners of A at x = 1 take B's frame in only when B's coordinates there differ from A's by whole tiles.
	struct Case_t
	{
		float m_flOffset;
		bool m_bShared;
	} cases[] = {{1.0f, true}, {0.5f, false}};
	for (const Case_t& c : cases)
	{
		CDravikPolyMesh mesh;
		const Built_t strip = QuadStrip(mesh, 2);
		SetTexcoords(mesh, {strip.m_Faces[0]}, [](const Vector& p) { return Vector2D(p.x, p.y); });
		SetTexcoords(mesh, {strip.m_Faces[1]},
		             [&](const Vector& p) { return Vector2D(p.x + c.m_flOffset, p.y + 0.5f * (p.x - 1.0f)); });
		mesh.ComputeAllNormals();
		mesh.ComputeAllTangents();

		PolygonMeshHandleList_t corners;
		mesh.GetFaceHalfEdges(strip.m_Faces[0], corners);
		for (const HalfEdgeHandle_t& h : corners)
		{
			const Vector4D t = TangentOf(mesh, h);
			const bool bOnSharedEdge = Position(mesh, mesh.GetHalfEdgeVertex(h)).x == 1.0f;
			if (bOnSharedEdge && c.m_bShared)
			{
				EXPECT_LT(t.y, -0.01f) << "offset " << c.m_flOffset;
			}
			else
			{
				ExpectNearVector4(t, Vector4D(1, 0, 0, 1), "own frame");
			}
		}
	}
}

TEST(DravikPolyMeshNormals, TangentFramePassesOverCollinearCorners)
{
	CDravikPolyMesh mesh;
	// Corner 1 sits in the middle of the bottom side: its next corner is collinear with it and the previous one.
	const Built_t face = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3, 4}});
	SetTexcoords(mesh, face.m_Faces, [](const Vector& p) { return Vector2D(p.x, p.y); });
	const HalfEdgeHandle_t hCorner = mesh.FindFaceHalfEdgeToVertex(face.m_Vertices[1], face.m_Faces[0]);
	Vector u, v;
	ASSERT_TRUE(mesh.ComputeCornerTangentFrame(hCorner, u, v));
	EXPECT_NEAR(u.x, 1.0f, 1e-5f);
	EXPECT_NEAR(v.y, 1.0f, 1e-5f);
	EXPECT_NEAR(v.x, 0.0f, 1e-5f);
}

// A face of many corners (a cylinder's cap) read once for all its corners: the corners may be asked for in any order,
// each one's tangent is its own.
TEST(DravikPolyMeshNormals, TangentsOfAFaceOfManyCornersDoNotDependOnTheCornerOrder)
{
	constexpr int kCorners = 96;
	std::vector<Vector> positions;
	std::vector<int> loop;
	for (int i = 0; i < kCorners; ++i)
	{
		const float a = 6.2831853f * float(i) / float(kCorners);
		positions.push_back(Vector(8.0f * std::cos(a), 8.0f * std::sin(a), 0.0f));
		loop.push_back(i);
	}
	// Texture u runs along -x in every case, so each tangent is (-1, 0, 0) and mirrored.
	const Vector4D expected(-1.0f, 0.0f, 0.0f, -1.0f);
	const char* const orders[] = {"face order", "reversed", "strided"};
	for (int nOrder = 0; nOrder < 3; ++nOrder)
	{
		SCOPED_TRACE(orders[nOrder]);
		CDravikPolyMesh mesh;
		const Built_t face = Build(mesh, positions, {loop});
		SetTexcoords(mesh, face.m_Faces, [](const Vector& p) { return Vector2D(-p.x, p.y); });
		mesh.ComputeAllNormals();
		PolygonMeshHandleList_t corners = AllCorners(mesh, face.m_Faces);
		PolygonMeshHandleList_t listed;
		for (int i = 0; i < corners.Count(); ++i)
		{
			const int j = nOrder == 0 ? i : (nOrder == 1 ? corners.Count() - 1 - i : (i * 37) % corners.Count());
			listed.AddToTail(corners[j]);
		}
		ASSERT_EQ(listed.Count(), kCorners);
		mesh.ComputeTangents(listed.Base(), listed.Count());
		for (const HalfEdgeHandle_t& hCorner : corners)
			ExpectNearVector4(TangentOf(mesh, hCorner), expected, "listed corner");
	}
}

namespace
{
// A corner's tangent as the pass defines it, from the per-corner frames alone: its own frame summed with the frames
// of the corners met round its vertex from the one after it that share its normal, its texture coordinates (up to
// whole tiles) and its handedness.
Vector4D TangentFromCornerFrames(const CDravikPolyMesh& mesh, const HalfEdgeHandle_t& hCorner)
{
	const Vector2D* pUVs = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(CornerStream(mesh, PMSA_TEXCOORD));
	Vector u0, v0;
	if (!mesh.ComputeCornerTangentFrame(hCorner, u0, v0))
		return Vector4D(0, 0, 0, 0);
	const Vector normal = NormalOf(mesh, hCorner);
	const Vector2D uv = pUVs[mesh.GetFaceVertexDataIndex(hCorner)];
	const bool bMirrored = u0.Cross(v0).Dot(normal) < 0.0f;
	Vector uSum = u0, vSum = v0;
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	for (HalfEdgeHandle_t h = topology.GetHalfEdgeOpposite(topology.GetHalfEdgeNext(hCorner));
	     h != hCorner && topology.IsHalfEdgeValid(h); h = topology.GetHalfEdgeOpposite(topology.GetHalfEdgeNext(h)))
	{
		if (!topology.IsFaceHandleValid(topology.GetHalfEdgeFace(h)))
			continue;
		Vector u1, v1;
		if (NormalOf(mesh, h).Dot(normal) < 0.99999f || !AreUVsEquivalent(pUVs[mesh.GetFaceVertexDataIndex(h)], uv) ||
		    !mesh.ComputeCornerTangentFrame(h, u1, v1))
			continue;
		if ((u1.Cross(v1).Dot(normal) < 0.0f) != bMirrored || u1.Dot(u0) < 0.0f || v1.Dot(v0) < 0.0f)
			continue;
		uSum = uSum + u1;
		vSum = vSum + v1;
	}
	Vector4D tangent;
	ComputeTangentFromUVGradients(uSum, vSum, normal, &tangent);
	return tangent;
}
} // namespace

// The pass reads each face's loop and each vertex's fan once for all their corners; every tangent it writes is, bit
// for bit, the one the per-corner frames give. The fan round the centre closes, the outer ones end at the border; a
// pentagon's corner between two collinear sides and a hexagon's corner on a gently bending side take their third
// corners further on, and smooth edges with continuous texture coordinates make corners sum several frames, so a
// frame or a summing order out of place shows.
TEST(DravikPolyMeshNormals, TangentPassesEqualTheCornerFramesSummedRoundEachVertex)
{
	CDravikPolyMesh mesh;
	const Built_t fan = Build(mesh,
	                          {{0, 0, 0.3f}, {2, 0, 0}, {1, 1.8f, 0.1f}, {-1.2f, 1.6f, 0}, {-2, 0, 0.05f},
	                           {-1, -1.8f, 0}, {0, -1.8f, 0}, {1, -1.8f, 0}, {2, -1, 0.02f},
	                           // A hexagon apart: from corner 10 its side bends by half a degree, then by 1.2: the
	                           // corner after next is still within a degree of the incoming side as seen from 10.
	                           {10, 0, 0}, {11, 0, 0}, {11.99996f, 0.008727f, 0}, {12.99974f, 0.02967f, 0}, {12.5f, 2, 0},
	                           {10, 2, 0}},
	                          {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5, 6, 7}, {0, 7, 8, 1}, {9, 10, 11, 12, 13, 14}});
	SetAllEdgeFlags(mesh, DRAVIK_EDGE_SOFT);
	SetTexcoords(mesh, fan.m_Faces,
	             [](const Vector& p) { return Vector2D(0.37f * p.x + 0.11f * p.y + 0.05f * p.z, -0.13f * p.x + 0.41f * p.y + 0.2f * p.z); });
	mesh.ComputeAllNormals();
	const PolygonMeshHandleList_t corners = AllCorners(mesh, fan.m_Faces);
	auto expectFromFrames = [&](const PolygonMeshHandleList_t& which, const char* what)
	{
		for (const HalfEdgeHandle_t& h : which)
		{
			const Vector4D expected = TangentFromCornerFrames(mesh, h);
			const Vector4D actual = TangentOf(mesh, h);
			EXPECT_EQ(std::memcmp(&actual, &expected, sizeof(Vector4D)), 0)
			    << what << ": corner " << mesh.GetFaceVertexDataIndex(h) << " (" << actual.x << " " << actual.y << " "
			    << actual.z << " " << actual.w << ") against (" << expected.x << " " << expected.y << " " << expected.z
			    << " " << expected.w << ")";
		}
	};
	mesh.ComputeAllTangents();
	expectFromFrames(corners, "every face");

	// The faces' pass over the pentagon alone writes the corners round its vertices, and only those.
	Vector4D* pTangents = mesh.m_FaceVertexData.GetStreamValues<Vector4D>(CornerStream(mesh, PMSA_TANGENT));
	for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
		pTangents[i] = Vector4D(0, 0, 0, 0);
	mesh.ComputeTangentsForFaces(&fan.m_Faces[3], 1);
	PolygonMeshHandleList_t reached, untouched;
	for (const HalfEdgeHandle_t& h : corners)
	{
		const VertexHandle_t hVertex = mesh.GetHalfEdgeVertex(h);
		const bool bOnPentagon = hVertex == fan.m_Vertices[0] || hVertex == fan.m_Vertices[4] ||
		                         hVertex == fan.m_Vertices[5] || hVertex == fan.m_Vertices[6] ||
		                         hVertex == fan.m_Vertices[7];
		(bOnPentagon ? reached : untouched).AddToTail(h);
	}
	expectFromFrames(reached, "the pentagon's vertices");
	for (const HalfEdgeHandle_t& h : untouched)
		ExpectNearVector4(TangentOf(mesh, h), Vector4D(0, 0, 0, 0), "a vertex off the pentagon");
}

TEST(DravikPolyMeshNormals, DegenerateMappingGivesATangentFromTheNormal)
{
	CDravikPolyMesh mesh;
	const Built_t quad = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
	SetTexcoords(mesh, quad.m_Faces, [](const Vector&) { return Vector2D(0.25f, 0.75f); });
	mesh.ComputeAllNormals();
	mesh.ComputeAllTangents();
	for (const HalfEdgeHandle_t& h : AllCorners(mesh, quad.m_Faces))
	{
		const Vector4D t = TangentOf(mesh, h);
		const Vector d(t.x, t.y, t.z);
		EXPECT_NEAR(d.Length(), 1.0f, 1e-5f);
		EXPECT_NEAR(d.Dot(Vector(0, 0, 1)), 0.0f, 1e-5f);
	}
}

TEST(DravikPolyMeshNormals, FramesNeedAFacePositionsAndTexcoords)
{
	CDravikPolyMesh mesh;
	const Built_t strip = QuadStrip(mesh, 1);
	// An open half-edge has no face.
	const HalfEdgeHandle_t hOpen = mesh.GetTopology().FindOpenOutgoingHalfEdge(strip.m_Vertices[0]);
	ASSERT_TRUE(mesh.GetTopology().IsHalfEdgeValid(hOpen));
	Vector u(9, 9, 9), v(9, 9, 9);
	EXPECT_FALSE(mesh.ComputeCornerTangentFrame(hOpen, u, v));
	EXPECT_EQ(u, Vector(0, 0, 0));
	EXPECT_EQ(v, Vector(0, 0, 0));

	// A tangent stream that is already open for writing is left alone.
	const PolygonMeshStreamId_t tangentId = CornerStream(mesh, PMSA_TANGENT);
	void* pValues = nullptr;
	ASSERT_TRUE(mesh.BeginStreamWrite(mesh.m_FaceVertexData, tangentId, &pValues));
	SetTexcoords(mesh, strip.m_Faces, [](const Vector& p) { return Vector2D(p.x, p.y); });
	mesh.ComputeAllNormals();
	mesh.ComputeAllTangents();
	for (const HalfEdgeHandle_t& h : AllCorners(mesh, strip.m_Faces))
		ExpectNearVector4(TangentOf(mesh, h), Vector4D(0, 0, 0, 0), "busy stream");
	mesh.EndStreamWrite(mesh.m_FaceVertexData, tangentId);
}

namespace
{
// The vertex positions of the mesh, each record moved by its own offset: meshes whose shape really changes.
std::vector<Vector> MovedPositions(const CDravikPolyMesh& mesh)
{
	const Vector* pStored = mesh.m_VertexData.GetStreamValues<Vector>(PositionStream(mesh));
	std::vector<Vector> moved;
	for (int i = 0; i < mesh.m_VertexData.GetElementCount(); ++i)
	{
		const Vector offset(0.125f * float(i % 3), -0.0625f * float(i % 2), 0.3f + 0.2f * float(i % 4));
		moved.push_back(pStored[i] + offset);
	}
	return moved;
}

template <class T>
std::vector<T> StreamCopy(const CPolygonMeshComponentData& data, PolygonMeshStreamId_t id)
{
	const T* pValues = data.GetStreamValues<T>(id);
	return pValues ? std::vector<T>(pValues, pValues + data.GetElementCount()) : std::vector<T>();
}

template <class T>
bool SameBytes(const std::vector<T>& a, const T* b, int nCount)
{
	return int(a.size()) == nCount && (nCount == 0 || std::memcmp(a.data(), b, sizeof(T) * size_t(nCount)) == 0);
}
} // namespace

// The copy-free answer for other positions is, bit for bit, what a copy moved to them and recomputed holds, in every
// record, and the mesh itself is left as it was.
TEST(DravikPolyMeshNormals, NormalsAndTangentsForPositionsEqualAMovedCopyRecomputed)
{
	struct Case_t
	{
		const char* m_pName;
		std::function<Built_t(CDravikPolyMesh&)> m_Build;
	};
	const auto planarUVs = [](CDravikPolyMesh& mesh, const Built_t& built)
	{ SetTexcoords(mesh, built.m_Faces, [](const Vector& p) { return Vector2D(p.x + 0.5f * p.z, p.y - p.z); }); };
	const Case_t cases[] = {
		{"hard box",
		 [&](CDravikPolyMesh& mesh)
		 {
			 const Built_t box = Box(mesh, Vector(-1, -1, -1), Vector(1, 1, 1));
			 SetAllEdgeFlags(mesh, DRAVIK_EDGE_HARD);
			 planarUVs(mesh, box);
			 return box;
		 }},
		{"soft box",
		 [&](CDravikPolyMesh& mesh)
		 {
			 const Built_t box = Box(mesh, Vector(-1, -1, -1), Vector(1, 1, 1));
			 SetAllEdgeFlags(mesh, DRAVIK_EDGE_SOFT);
			 planarUVs(mesh, box);
			 return box;
		 }},
		{"strip under a smoothing angle, mirrored in u",
		 [&](CDravikPolyMesh& mesh)
		 {
			 const Built_t strip = QuadStrip(mesh, 4);
			 mesh.SetSmoothingAngle(30.0f, false);
			 SetTexcoords(mesh, strip.m_Faces, [](const Vector& p) { return Vector2D(-p.x, p.y); });
			 return strip;
		 }},
		{"pentagon with collinear corners",
		 [&](CDravikPolyMesh& mesh)
		 {
			 const Built_t face =
				 Build(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3, 4}});
			 SetTexcoords(mesh, face.m_Faces, [](const Vector& p) { return Vector2D(p.x, p.y); });
			 return face;
		 }},
		{"tangent stream left open on the mesh",
		 [&](CDravikPolyMesh& mesh)
		 {
			 const Built_t strip = QuadStrip(mesh, 2);
			 SetTexcoords(mesh, strip.m_Faces, [](const Vector& p) { return Vector2D(p.x, p.y); });
			 void* pValues = nullptr;
			 EXPECT_TRUE(mesh.BeginStreamWrite(mesh.m_FaceVertexData, CornerStream(mesh, PMSA_TANGENT), &pValues));
			 return strip;
		 }},
		{"no texture coordinates",
		 [&](CDravikPolyMesh& mesh)
		 {
			 const Built_t strip = QuadStrip(mesh, 2);
			 RemoveStandardStream(mesh.m_FaceVertexData, PMSA_TEXCOORD);
			 return strip;
		 }},
	};
	for (const Case_t& c : cases)
	{
		CDravikPolyMesh mesh;
		c.m_Build(mesh);
		// Stored values that no recomputation gives, so records a pass leaves alone would show.
		Vector* pNormals = mesh.m_FaceVertexData.GetStreamValues<Vector>(CornerStream(mesh, PMSA_NORMAL));
		Vector4D* pTangents = mesh.m_FaceVertexData.GetStreamValues<Vector4D>(CornerStream(mesh, PMSA_TANGENT));
		ASSERT_NE(pNormals, nullptr) << c.m_pName;
		ASSERT_NE(pTangents, nullptr) << c.m_pName;
		for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
		{
			pNormals[i] = Vector(7.0f, float(i), -7.0f);
			pTangents[i] = Vector4D(float(i), 5.0f, -5.0f, 2.0f);
		}
		const std::vector<Vector> moved = MovedPositions(mesh);
		const std::vector<Vector> storedPositions = StreamCopy<Vector>(mesh.m_VertexData, PositionStream(mesh));
		const std::vector<Vector> storedNormals =
			StreamCopy<Vector>(mesh.m_FaceVertexData, CornerStream(mesh, PMSA_NORMAL));
		const std::vector<Vector4D> storedTangents =
			StreamCopy<Vector4D>(mesh.m_FaceVertexData, CornerStream(mesh, PMSA_TANGENT));

		CDravikPolyMesh copy;
		copy.CopyFrom(mesh);
		Vector* pCopyPositions = copy.m_VertexData.GetStreamValues<Vector>(PositionStream(copy));
		for (size_t i = 0; i < moved.size(); ++i)
			pCopyPositions[i] = moved[i];
		copy.ComputeAllNormals();
		copy.ComputeAllTangents();

		CUtlVector<Vector> normals;
		CUtlVector<Vector4D> tangents;
		ASSERT_TRUE(mesh.ComputeNormalsAndTangentsForPositions(moved.data(), int(moved.size()), normals, tangents))
			<< c.m_pName;
		const std::vector<Vector> expectedNormals =
			StreamCopy<Vector>(copy.m_FaceVertexData, CornerStream(copy, PMSA_NORMAL));
		const std::vector<Vector4D> expectedTangents =
			StreamCopy<Vector4D>(copy.m_FaceVertexData, CornerStream(copy, PMSA_TANGENT));
		EXPECT_TRUE(SameBytes(expectedNormals, normals.Base(), normals.Count())) << c.m_pName;
		EXPECT_TRUE(SameBytes(expectedTangents, tangents.Base(), tangents.Count())) << c.m_pName;
		// The recomputation really moved away from the stored values (the case without coordinates keeps tangents).
		EXPECT_FALSE(SameBytes(storedNormals, normals.Base(), normals.Count())) << c.m_pName;

		EXPECT_TRUE(SameBytes(storedPositions, mesh.m_VertexData.GetStreamValues<Vector>(PositionStream(mesh)),
			mesh.m_VertexData.GetElementCount()))
			<< c.m_pName;
		EXPECT_TRUE(SameBytes(storedNormals, pNormals, mesh.m_FaceVertexData.GetElementCount())) << c.m_pName;
		EXPECT_TRUE(SameBytes(storedTangents, pTangents, mesh.m_FaceVertexData.GetElementCount())) << c.m_pName;
	}
}

TEST(DravikPolyMeshNormals, NormalsAndTangentsForPositionsNeedBothStreams)
{
	for (int nStandard : {int(PMSA_NORMAL), int(PMSA_TANGENT)})
	{
		CDravikPolyMesh mesh;
		QuadStrip(mesh, 1);
		RemoveStandardStream(mesh.m_FaceVertexData, nStandard);
		const std::vector<Vector> moved = MovedPositions(mesh);
		CUtlVector<Vector> normals;
		CUtlVector<Vector4D> tangents;
		EXPECT_FALSE(mesh.ComputeNormalsAndTangentsForPositions(moved.data(), int(moved.size()), normals, tangents))
			<< nStandard;
		EXPECT_EQ(normals.Count(), 0) << nStandard;
		EXPECT_EQ(tangents.Count(), 0) << nStandard;
	}
}
