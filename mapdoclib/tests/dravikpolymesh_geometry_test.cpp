// Whole-mesh geometry passes of the editor mesh: per-sample corner geometry (plain and subdivided corners, through a
// transform), snap points, grid snapping, and recentring of texture-coordinate islands.
#include "dravikpolymeshtestsupport.h"

#include <mathlib/matrix3x4.h>

#include <iterator>

using namespace DravikMeshTest;

namespace
{
// Looks up the stream for a standard attribute in the face-vertex table and returns its raw array.
// The array is indexed by face-vertex record, so a corner's value sits at
// GetFaceVertexDataIndex(h), not at the half-edge handle. T has to match the stream's element
// type.
template <class T> T* CornerValues(CDravikPolyMesh& mesh, int nStandard)
{
	return mesh.m_FaceVertexData.GetStreamValues<T>(
	    mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(nStandard));
}

// Absolute tolerance per component, because rotated and normalised values need not be bit-exact.
// The grid tests compare with EXPECT_EQ instead.
void ExpectNearGeometry(const Vector& actual, const Vector& expected, const char* what)
{
	EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
	EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
	EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// A quarter turn about +Z followed by a move.
matrix3x4_t TurnAndMove()
{
	matrix3x4_t m;
	// Local +X maps to +Y, +Y to -X, and +Z stays. The point (1, 0, 0) therefore lands on (10, 21,
	// 30), while the direction (1, 0, 0) becomes (0, 1, 0) without the move.
	MatrixFromAxesAndOrigin(Vector(10, 20, 30), Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, 1), m);
	return m;
}
} // namespace

TEST(DravikPolyMeshGeometry, PlainCornersGiveOneSampleEachThroughTheTransform)
{
	CDravikPolyMesh mesh;
	const Built_t quad = QuadStrip(mesh, 1);
	Vector* pNormals = CornerValues<Vector>(mesh, PMSA_NORMAL);
	Vector4D* pTangents = CornerValues<Vector4D>(mesh, PMSA_TANGENT);
	// Filled by record index rather than through the face's corners, so whichever records the
	// quad's corners use hold these values.
	for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
	{
		pNormals[i] = Vector(0, 0, 2); // not unit: the gather normalises
		pTangents[i] = Vector4D(3, 0, 0, -1);
	}
	// The half-edge order of the face is the reference: sample i has to belong to corners[i].
	PolygonMeshHandleList_t corners;
	mesh.GetFaceHalfEdges(quad.m_Faces[0], corners);

	CUtlVector<Vector> positions, normals;
	CUtlVector<Vector4D> tangents;
	PolygonMeshHandleList_t owners;
	const matrix3x4_t transform = TurnAndMove();
	mesh.GatherFaceCornerGeometry(quad.m_Faces.data(), 1, transform, &positions, &normals, &tangents, &owners);
	ASSERT_EQ(positions.Count(), 4);
	ASSERT_EQ(normals.Count(), 4);
	ASSERT_EQ(tangents.Count(), 4);
	ASSERT_EQ(owners.Count(), 4);
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(owners[i], corners[i]);
		ExpectNearGeometry(positions[i], Matrix3x4TransformPoint(transform, Position(mesh, mesh.GetHalfEdgeVertex(corners[i]))),
		           "position");
		ExpectNearGeometry(normals[i], Vector(0, 0, 1), "normal");
		// The tangent (3, 0, 0) has to lose its length and turn, but not pick up the (10, 20, 30)
		// offset. Its w is a sign and comes through untouched.
		ExpectNearGeometry(Vector(tangents[i].x, tangents[i].y, tangents[i].z), Vector(0, 1, 0),
		           "tangent turned with the transform");
		EXPECT_EQ(tangents[i].w, -1.0f);
	}

	// Every record of the mesh, in record order, when gathering everything.
	mesh.GatherAllCornerGeometry(Identity(), &positions, nullptr, nullptr, &owners);
	// The lists still hold four entries from the first gather, so this count also requires the
	// call to replace their contents rather than append.
	ASSERT_EQ(positions.Count(), mesh.m_FaceVertexData.GetElementCount());
	for (int i = 0; i < owners.Count(); ++i)
		EXPECT_EQ(owners[i], mesh.m_FaceVertexData.m_Owners[i]);
}

TEST(DravikPolyMeshGeometry, SubdividedCornersGiveOneSamplePerPatchPoint)
{
	CDravikPolyMesh mesh;
	const Built_t quad = QuadStrip(mesh, 1);
	PolygonMeshHandleList_t corners;
	mesh.GetFaceHalfEdges(quad.m_Faces[0], corners);
	// The level is stored on the face-vertex record, so just this one corner is subdivided and the
	// other three still give one sample each.
	mesh.m_FaceVertexData.SetSubdivisionLevel(mesh.GetFaceVertexDataIndex(corners[1]), 2);
	ASSERT_EQ(mesh.GetSubdivisionSampleCount(corners[1]), 9);

	CUtlVector<Vector> positions, normals;
	CUtlVector<Vector4D> tangents;
	PolygonMeshHandleList_t owners;
	// A pure move, so the expected samples are the untransformed patch points plus (0, 0, 5).
	const matrix3x4_t transform = Translation(Vector(0, 0, 5));
	mesh.GatherCornerGeometry(corners.Base(), corners.Count(), transform, &positions, &normals, &tangents, &owners);
	ASSERT_EQ(positions.Count(), 3 + 9);
	ASSERT_EQ(normals.Count(), 12);
	ASSERT_EQ(tangents.Count(), 12);
	ASSERT_EQ(owners.Count(), 12);

	Vector patch[289];
	ASSERT_EQ(mesh.GetPatchPositions(corners[1], nullptr, patch, 289), 9);
	// Corner 0 first, then the 9 samples of corner 1, then corners 2 and 3.
	for (int k = 0; k < 9; ++k)
	{
		// Index 0 is corner 0's sample, so the patch fills 1 to 9 and repeats its owner for each
		// sample. Corners 2 and 3 follow at 10 and 11.
		EXPECT_EQ(owners[1 + k], corners[1]);
		ExpectNearGeometry(positions[1 + k], patch[k] + Vector(0, 0, 5), "patch sample");
		ExpectNearGeometry(normals[1 + k], Vector(0, 0, 1), "flat patch normal");
	}
	EXPECT_EQ(owners[0], corners[0]);
	EXPECT_EQ(owners[10], corners[2]);
	EXPECT_EQ(owners[11], corners[3]);
	ExpectNearGeometry(positions[11], Position(mesh, mesh.GetHalfEdgeVertex(corners[3])) + Vector(0, 0, 5),
	           "plain corner after the patch");
}

TEST(DravikPolyMeshGeometry, PositionsAloneNeedNoCornerStreams)
{
	// A mesh with positions and faces but neither normals nor tangents.
	CDravikPolyMesh mesh;
	mesh.m_VertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	VertexHandle_t vertices[3];
	ASSERT_TRUE(mesh.AddVertices(3, vertices));
	// Fetched after the vertices were added, so the array covers them. Vertex 0 is not written:
	// the test relies on a new position reading as zero.
	Vector* pPositions = mesh.m_VertexData.GetStreamValues<Vector>(PositionStream(mesh));
	pPositions[mesh.GetVertexDataIndex(vertices[1])] = Vector(4, 0, 0);
	pPositions[mesh.GetVertexDataIndex(vertices[2])] = Vector(0, 4, 0);
	FaceHandle_t hFace;
	ASSERT_TRUE(mesh.AddFace(vertices, 3, &hFace, nullptr));

	CUtlVector<Vector> positions, normals;
	mesh.GatherFaceCornerGeometry(&hFace, 1, Identity(), &positions, nullptr, nullptr, nullptr);
	ASSERT_EQ(positions.Count(), 3);
	// A sum does not depend on which corner the face starts at: (0, 0, 0) + (4, 0, 0) + (0, 4, 0)
	// = (4, 4, 0).
	Vector sum(0, 0, 0);
	for (const Vector& p : positions)
		sum += p;
	ExpectNearGeometry(sum, Vector(4, 4, 0), "positions read");
	// Asking for normals without a normal stream gives zeros, not a crash.
	mesh.GatherFaceCornerGeometry(&hFace, 1, Identity(), nullptr, &normals, nullptr, nullptr);
	ASSERT_EQ(normals.Count(), 3);
	EXPECT_EQ(normals[0], Vector(0, 0, 0));
}

TEST(DravikPolyMeshGeometry, SnapPointsAreVerticesAndOptionallyFaceCentres)
{
	CDravikPolyMesh mesh;
	Box(mesh, Vector(0, 0, 0), Vector(2, 2, 2));
	CUtlVector<DravikSnapPoint_t> points;
	// A kind that differs from the 2 of collected points makes this earlier entry recognisable
	// after the call.
	points.AddToTail(DravikSnapPoint_t{7, Vector(-1, -1, -1)});
	mesh.CollectSnapPoints(0, Translation(Vector(1, 0, 0)), points);
	ASSERT_EQ(points.Count(), 1 + 8);
	EXPECT_EQ(points[0].m_nKind, 7); // appended, not replaced
	for (int i = 1; i < points.Count(); ++i)
	{
		EXPECT_EQ(points[i].m_nKind, 2);
		EXPECT_TRUE(points[i].m_vPoint.x == 1.0f || points[i].m_vPoint.x == 3.0f);
	}

	points.RemoveAll();
	// With 2 as the first argument the eight vertices come first and the six face centres after
	// them, which is why the loop below starts at 8.
	mesh.CollectSnapPoints(2, Identity(), points);
	ASSERT_EQ(points.Count(), 8 + 6);
	Vector centreSum(0, 0, 0);
	for (int i = 8; i < points.Count(); ++i)
	{
		EXPECT_EQ(points[i].m_nKind, 2);
		const Vector& c = points[i].m_vPoint;
		// A face centre has exactly one coordinate on the box's surface (0 or 2) and the others at 1.
		EXPECT_EQ(int(c.x == 1.0f) + int(c.y == 1.0f) + int(c.z == 1.0f), 2);
		// Over six distinct centres each axis adds 0 + 2 + 4 * 1 = 6. A centre reported twice in
		// place of the opposite one would pass the check above but not this sum.
		centreSum += c;
	}
	ExpectNearGeometry(centreSum, Vector(6, 6, 6), "face centres");
}

TEST(DravikPolyMeshGeometry, SnapToGridRoundsHalfStepsUp)
{
	struct Case_t
	{
		Vector m_In;
		Vector m_Out;
	} cases[] = {
	    {Vector(7.9f, -8.0f, 24.1f), Vector(0, 0, 32)},
	    {Vector(8.0f, -8.0f, 0.0f), Vector(16, 0, 0)},
	    {Vector(-8.1f, 23.9f, -24.0f), Vector(-16, 16, -16)},
	};
	for (const Case_t& c : cases)
	{
		CDravikPolyMesh mesh;
		const Built_t tri = Build(mesh, {c.m_In, {100, 0, 0}, {0, 100, 0}}, {{0, 1, 2}});
		mesh.SnapPositionsToGrid(16.0f, false);
		EXPECT_EQ(Position(mesh, tri.m_Vertices[0]), c.m_Out);
		// 100 / 16 is 6.25, so the nearest grid line is 6 * 16 = 96.
		EXPECT_EQ(Position(mesh, tri.m_Vertices[1]), Vector(96, 0, 0));
	}
}

TEST(DravikPolyMeshGeometry, SnapToGridCanSpareIsolatedVertices)
{
	for (bool bOnlyWithEdges : {true, false})
	{
		CDravikPolyMesh mesh;
		// Vertex 3 belongs to no face and so has no edges. At 5 / 16 it would round to 0, which
		// shows whether the flag spared it.
		const Built_t built = Build(mesh, {{1, 1, 1}, {17, 1, 1}, {1, 17, 1}, {5, 5, 5}}, {{0, 1, 2}});
		mesh.SnapPositionsToGrid(16.0f, bOnlyWithEdges);
		EXPECT_EQ(Position(mesh, built.m_Vertices[0]), Vector(0, 0, 0));
		EXPECT_EQ(Position(mesh, built.m_Vertices[3]), bOnlyWithEdges ? Vector(5, 5, 5) : Vector(0, 0, 0));
	}
}

// An island moves by minus its rounded centre: (-3.5, -0.4) rounds to (-4, 0), giving a move of
// (4, 0). An island wholly inside the unit square stays put, although its centre (0.5, 0.6) would
// round to (1, 1). Being inside on one axis is not enough: the second case spans 0.1 to 0.9 in y
// and still moves by -1.
TEST(DravikPolyMeshGeometry, TexcoordIslandsMoveByWholeUnitsTowardsTheUnitSquare)
{
	struct Case_t
	{
		const char* m_pName;
		Vector2D m_Min, m_Max;
		Vector2D m_Move;
	} cases[] = {
	    {"centre (2.5, 0.3)", Vector2D(2.2f, 0.2f), Vector2D(2.8f, 0.4f), Vector2D(-3, 0)},
	    {"centre (2.5, 0.5) rounds half away from zero", Vector2D(2.2f, 0.1f), Vector2D(2.8f, 0.9f), Vector2D(-3, -1)},
	    {"inside the unit square", Vector2D(0.1f, 0.2f), Vector2D(0.9f, 1.0f), Vector2D(0, 0)},
	    {"negative", Vector2D(-3.9f, -0.6f), Vector2D(-3.1f, -0.2f), Vector2D(4, 0)},
	};
	CDravikPolyMesh mesh;
	// One separate quad per case: each is its own island.
	std::vector<Vector> positions;
	std::vector<std::vector<int>> faces;
	for (int i = 0; i < int(std::size(cases)); ++i)
	{
		// Quads are one unit wide and start ten apart, so no two share a vertex.
		const float x = 10.0f * float(i);
		positions.insert(positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}});
		faces.push_back({4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 3});
	}
	const Built_t built = Build(mesh, positions, faces);
	Vector2D* pUVs = CornerValues<Vector2D>(mesh, PMSA_TEXCOORD);
	// Picks the island's low or high bound from the corner's position, so the result does not
	// depend on corner order. In case 0 the corner (1, 0, 0) gets (2.8, 0.2). The exact float
	// comparisons hold because the positions are small whole numbers.
	auto uvOf = [&](const Case_t& c, const Vector& p, float x0)
	{ return Vector2D(p.x == x0 ? c.m_Min.x : c.m_Max.x, p.y == 0.0f ? c.m_Min.y : c.m_Max.y); };
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		PolygonMeshHandleList_t corners;
		mesh.GetFaceHalfEdges(built.m_Faces[i], corners);
		for (const HalfEdgeHandle_t& h : corners)
			pUVs[mesh.GetFaceVertexDataIndex(h)] =
			    uvOf(cases[i], Position(mesh, mesh.GetHalfEdgeVertex(h)), 10.0f * float(i));
	}

	mesh.RecentreTexcoordIslands();
	// Fetched again so that the checks don't depend on the stream's storage staying in place
	// during the pass.
	pUVs = CornerValues<Vector2D>(mesh, PMSA_TEXCOORD);
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		PolygonMeshHandleList_t corners;
		mesh.GetFaceHalfEdges(built.m_Faces[i], corners);
		for (const HalfEdgeHandle_t& h : corners)
		{
			// The same move is added at all four corners, so the island has to keep its shape and
			// size.
			const Vector2D expected =
			    uvOf(cases[i], Position(mesh, mesh.GetHalfEdgeVertex(h)), 10.0f * float(i)) + cases[i].m_Move;
			const Vector2D actual = pUVs[mesh.GetFaceVertexDataIndex(h)];
			EXPECT_NEAR(actual.x, expected.x, 1e-5f) << cases[i].m_pName;
			EXPECT_NEAR(actual.y, expected.y, 1e-5f) << cases[i].m_pName;
		}
	}
}
