// Faces coming into being: face creation from points, the triangulation test, the first texture parameters and the
// weld of every vertex.
#include "dravikpolymeshtestsupport.h"

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <meshutils/polygonmeshedit.h>

#include <gtest/gtest.h>

#include <vector>

using namespace DravikMeshTest;

namespace
{
// Texture coordinates belong to a corner, that is to a face and vertex together, so the value is
// found through the face's half-edge that arrives at the vertex. A missing stream or corner gives
// -999, which cannot be taken for the default of (0, 0).
Vector2D TexcoordOf(const CDravikPolyMesh& mesh, int nSet, const FaceHandle_t& hFace, const VertexHandle_t& hVertex)
{
	const Vector2D* pValues = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(mesh.GetTexcoordStreamId(nSet));
	const int nData = mesh.GetFaceVertexDataIndex(mesh.FindFaceHalfEdgeToVertex(hVertex, hFace));
	return pValues && nData >= 0 ? pValues[nData] : Vector2D(-999.0f, -999.0f);
}

// The assertion requires a function returning void, and when it fails it leaves only this helper,
// so the calling test goes on.
void AddSecondTexcoordSet(CDravikPolyMesh& mesh)
{
	ASSERT_NE(mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD1),
	          POLYGONMESH_INVALID_STREAM);
}
} // namespace

TEST(DravikPolyMeshFaces, CreateFaceBuildsOneFaceOverNewVertices)
{
	CDravikPolyMesh mesh;
	mesh.EnsureStandardStreams();
	const Vector positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
	const FaceHandle_t hFace = CreateFace(mesh, positions, nullptr, 3);
	ASSERT_TRUE(mesh.m_Topology.IsFaceHandleValid(hFace));
	EXPECT_EQ(mesh.GetVertexCount(), 3);
	EXPECT_EQ(mesh.GetEdgeCount(), 3);
	EXPECT_EQ(mesh.GetFaceCount(), 1);
	PolygonMeshHandleList_t halfEdges;
	mesh.GetFaceHalfEdges(hFace, halfEdges);
	ASSERT_EQ(halfEdges.Count(), 3);
	// Corner order: the first half-edge arrives at one of the corners; walking on meets the others in order.
	std::vector<Vector> walked;
	for (const HalfEdgeHandle_t& h : halfEdges)
		walked.push_back(Position(mesh, mesh.GetHalfEdgeVertex(h)));
	// The walk may begin at any corner, so the first position is looked up before the comparison.
	// The search stops at 3 and the assertion below then ends the test. With a start of 2 the
	// corners are read as 2, 0, 1, so a reversed ring would fail.
	int nStart = 0;
	while (nStart < 3 && !(walked[size_t(nStart)] == positions[0]))
		++nStart;
	ASSERT_LT(nStart, 3);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(walked[size_t((nStart + i) % 3)], positions[i]) << i;
}

TEST(DravikPolyMeshFaces, CreateFaceRefusesAndLeavesNothingBehind)
{
	const Vector collinear[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
	const Vector triangle[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
	struct Case_t
	{
		const char* m_pName;
		const Vector* m_pPositions;
		int m_nCount;
	};
	// The first two cases fail on their arguments. The collinear ring has enough corners and valid
	// positions and is refused for its shape alone, and it too must leave no vertex or edge in the
	// mesh.
	const Case_t cases[] = {
	    {"two corners", triangle, 2},
	    {"no positions", nullptr, 3},
	    {"collinear corners", collinear, 4},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CDravikPolyMesh mesh;
		mesh.EnsureStandardStreams();
		const FaceHandle_t hFace = CreateFace(mesh, c.m_pPositions, nullptr, c.m_nCount);
		EXPECT_FALSE(mesh.m_Topology.IsFaceHandleValid(hFace));
		EXPECT_EQ(mesh.GetFaceCount(), 0);
		EXPECT_EQ(mesh.GetEdgeCount(), 0);
		EXPECT_EQ(mesh.GetVertexCount(), 0);
	}
}

TEST(DravikPolyMeshFaces, CreateFaceWritesTexcoordsIntoEveryPresentSet)
{
	CDravikPolyMesh mesh;
	mesh.EnsureStandardStreams();
	// The second set has to exist before the face is created, since the coordinates go into the
	// sets present at that time.
	AddSecondTexcoordSet(mesh);
	// The square has a side of 2 and each texture coordinate is half the position, so the expected
	// value follows from the vertex itself, whatever order the vertices come in: the corner at (2,
	// 0) must hold (1, 0).
	const Vector positions[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
	const Vector2D texcoords[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	const FaceHandle_t hFace = CreateFace(mesh, positions, texcoords, 4);
	ASSERT_TRUE(mesh.m_Topology.IsFaceHandleValid(hFace));
	PolygonMeshHandleList_t vertices;
	mesh.m_Topology.GetAllVertices(vertices);
	ASSERT_EQ(vertices.Count(), 4);
	for (const VertexHandle_t& hVertex : vertices)
	{
		const Vector p = Position(mesh, hVertex);
		const Vector2D expected(p.x / 2.0f, p.y / 2.0f);
		EXPECT_EQ(TexcoordOf(mesh, 0, hFace, hVertex), expected);
		EXPECT_EQ(TexcoordOf(mesh, 1, hFace, hVertex), expected);
	}

	// Without texture coordinates the corners keep the stream defaults.
	const FaceHandle_t hPlain = CreateFace(mesh, positions, nullptr, 3);
	ASSERT_TRUE(mesh.m_Topology.IsFaceHandleValid(hPlain));
	PolygonMeshHandleList_t plainVertices;
	// The mesh now also holds the first face's vertices at the same positions, so only this face's
	// own vertices are asked for.
	mesh.GetFaceVertices(hPlain, plainVertices);
	for (const VertexHandle_t& hVertex : plainVertices)
		EXPECT_EQ(TexcoordOf(mesh, 1, hPlain, hVertex), Vector2D(0, 0));
}

TEST(DravikPolyMeshFaces, FacesBuiltOneByOneShareAnEdgeAfterTheWeld)
{
	CDravikPolyMesh mesh;
	mesh.EnsureStandardStreams();
	const Vector first[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
	// One corner matches the first face exactly and another is 0.0004 off, inside the weld
	// distance of 0.001. The shared side runs from (1, 0) to (0, 1) in the first face and back in
	// this one, as two faces on one edge must.
	const Vector second[3] = {{1, 0, 0}, {1, 1, 0}, {0, 1.0004f, 0}};
	const FaceHandle_t hFirst = CreateFace(mesh, first, nullptr, 3);
	const FaceHandle_t hSecond = CreateFace(mesh, second, nullptr, 3);
	ASSERT_TRUE(mesh.m_Topology.IsFaceHandleValid(hFirst));
	ASSERT_TRUE(mesh.m_Topology.IsFaceHandleValid(hSecond));
	// CreateFace makes new vertices even where one already lies at the position, so the faces stay
	// apart until the weld. Two pairs then merge, leaving 6 - 2 = 4.
	EXPECT_EQ(mesh.GetVertexCount(), 6);
	EXPECT_FALSE(mesh.m_Topology.IsHalfEdgeValid(mesh.FindEdgeBetweenFaces(hFirst, hSecond)));

	EXPECT_GT(mesh.MergeAllVerticesWithinDistance(0.001f), 0);
	EXPECT_EQ(mesh.GetVertexCount(), 4);
	EXPECT_EQ(mesh.GetFaceCount(), 2);
	EXPECT_TRUE(mesh.m_Topology.IsHalfEdgeValid(mesh.FindEdgeBetweenFaces(hFirst, hSecond)));
}

TEST(DravikPolyMeshFaces, TriangulationTestOfFaceShapes)
{
	struct Case_t
	{
		const char* m_pName;
		std::vector<Vector> m_Positions;
		bool m_bExpected;
	};
	// The pentagon has an inward corner at (2, 1), so not every way of cutting it works. The
	// collinear quad has four corners but no triangle with any area.
	const Case_t cases[] = {
	    {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true},
	    {"convex quad", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, true},
	    {"concave pentagon", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 1, 0}, {0, 4, 0}}, true},
	    {"collinear quad", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CDravikPolyMesh mesh;
		std::vector<int> loop;
		for (int i = 0; i < int(c.m_Positions.size()); ++i)
			loop.push_back(i);
		const Built_t built = Build(mesh, c.m_Positions, {loop});
		EXPECT_EQ(CanTriangulateFace(mesh, built.m_Faces[0]), c.m_bExpected);
	}
	CDravikPolyMesh empty;
	EXPECT_FALSE(CanTriangulateFace(empty, InvalidFaceHandle()));
}

namespace
{
// Records what the texture algorithm was given and answers fixed values.
class CRecordingAlgorithm final : public IPolyMeshTextureAlgorithmAxes
{
public:
	// What one call received, copied by value so that it survives the answer written over the same
	// arguments.
	struct Call_t
	{
		int m_nSet;
		matrix3x4_t m_Matrix;
		Vector m_U, m_V;
		float m_Shifts[2];
		float m_Scales[2];
	};

	// The axes, shifts and scales are both input and output. The call is recorded first, because
	// the answer would otherwise replace the values the tests want to see.
	float ComputeAxes(CDravikPolyMesh&, const FaceHandle_t&, const matrix3x4_t& matrix, int nSet, Vector& u, Vector& v,
	                  float* pShifts, float* pScales) override
	{
		m_Calls.push_back(Call_t{nSet, matrix, u, v, {pShifts[0], pShifts[1]}, {pScales[0], pScales[1]}});
		if (m_bAnswer)
		{
			u = Vector(0, 1, 0);
			v = Vector(0, 0, -1);
			pShifts[0] = 3.0f;
			pShifts[1] = 4.0f;
			pScales[0] = 0.5f;
			pScales[1] = 0.25f;
		}
		return 0.0f;
	}

	std::vector<Call_t> m_Calls;
	// While this is false the arguments stay as they came, so the caller gets its own values back.
	bool m_bAnswer = false;
};

// Fills set 0 of a face directly. The fourth component of each axis is its shift: (1, 0, 0, 8) is
// the x axis shifted by 8. The three streams must already exist, as the pointers are not checked.
void StoreAxes(CDravikPolyMesh& mesh, const FaceHandle_t& hFace, const Vector4D& u, const Vector4D& v,
               const Vector2D& scale)
{
	const PolygonMeshStreamTable_t& table = mesh.m_FaceData.GetStreamTable();
	const int nData = mesh.GetFaceDataIndex(hFace);
	mesh.m_FaceData.GetStreamValues<Vector4D>(table.GetStandardStream(PMSA_TEXTUREAXISU))[nData] = u;
	mesh.m_FaceData.GetStreamValues<Vector4D>(table.GetStandardStream(PMSA_TEXTUREAXISV))[nData] = v;
	mesh.m_FaceData.GetStreamValues<Vector2D>(table.GetStandardStream(PMSA_TEXTURESCALE))[nData] = scale;
}
} // namespace

TEST(DravikPolyMeshFaces, TextureParametersGoThroughTheAlgorithmPerPresentSet)
{
	struct Case_t
	{
		int m_nSet;
		int m_nExpectedCalls;
		uint32 m_nExpectedMask;
	};
	// The mesh has only set 0: set 3 handles it and still announces both sets.
	const Case_t cases[] = {{0, 1, 0x20}, {1, 0, 0x40}, {2, 0, 0}, {3, 1, 0x60}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_nSet);
		CDravikPolyMesh mesh;
		const Built_t built = QuadStrip(mesh, 1);
		StoreAxes(mesh, built.m_Faces[0], Vector4D(1, 0, 0, 8), Vector4D(0, -1, 0, 16), Vector2D(0.25f, 0.5f));
		CRecordingAlgorithm algorithm;
		matrix3x4_t node = Translation(Vector(1, 2, 3));
		// Keeps a record open around the call so that the face's change mask can be read below.
		CPolygonMeshScopedEdit edit(&mesh, "Test");
		InitializeFaceTextureParameters(mesh, List({built.m_Faces[0]}), c.m_nSet, node, Identity(), algorithm);
		ASSERT_EQ(int(algorithm.m_Calls.size()), c.m_nExpectedCalls);
		EXPECT_EQ(edit.GetRecord().GetFaceMask(built.m_Faces[0]) & 0x60u, c.m_nExpectedMask);
		if (c.m_nExpectedCalls == 1)
		{
			// With the identity transform the stored values arrive unchanged and the matrix is the node's.
			const CRecordingAlgorithm::Call_t& call = algorithm.m_Calls[0];
			EXPECT_EQ(call.m_nSet, 0);
			EXPECT_EQ(call.m_U, Vector(1, 0, 0));
			EXPECT_EQ(call.m_V, Vector(0, -1, 0));
			EXPECT_EQ(call.m_Shifts[0], 8.0f);
			EXPECT_EQ(call.m_Shifts[1], 16.0f);
			EXPECT_EQ(call.m_Scales[0], 0.25f);
			EXPECT_EQ(call.m_Scales[1], 0.5f);
			// The last column holds the translation, so row 1 carries the 2 of (1, 2, 3). This
			// shows that the node's matrix reached the algorithm.
			EXPECT_EQ(call.m_Matrix[1][3], 2.0f);
			EXPECT_EQ(call.m_Matrix[0][0], 1.0f);
		}
	}
}

TEST(DravikPolyMeshFaces, TextureParametersAreStoredBackInMeshSpace)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 1);
	StoreAxes(mesh, built.m_Faces[0], Vector4D(1, 0, 0, 8), Vector4D(0, -1, 0, 16), Vector2D(0.25f, 0.5f));
	// A quarter turn about Z: the algorithm sees the axes turned, its answer is turned back.
	matrix3x4_t turn = Identity();
	// This matrix takes (x, y) to (-y, x). The stored U of (1, 0, 0) therefore reaches the
	// algorithm as (0, 1, 0) and the V of (0, -1, 0) as (1, 0, 0).
	turn[0][0] = 0.0f;
	turn[0][1] = -1.0f;
	turn[1][0] = 1.0f;
	turn[1][1] = 0.0f;
	CRecordingAlgorithm algorithm;
	algorithm.m_bAnswer = true;
	// The invalid handle in the list must be skipped without a call, hence the single call
	// expected.
	InitializeFaceTextureParameters(mesh, List({built.m_Faces[0], InvalidFaceHandle()}), 0, Identity(), turn,
	                                algorithm);
	ASSERT_EQ(algorithm.m_Calls.size(), 1u);
	EXPECT_EQ(algorithm.m_Calls[0].m_U, Vector(0, 1, 0));
	EXPECT_EQ(algorithm.m_Calls[0].m_V, Vector(1, 0, 0));

	Vector4D u, v;
	Vector2D scale;
	mesh.GetFaceTextureParameters(built.m_Faces[0], 0, &u, &v, &scale);
	// The answered U of (0, 1, 0) is turned back to (1, 0, 0). V lies along the turning axis and
	// stays (0, 0, -1). Shifts and scales are stored as answered, since the transform is a pure
	// rotation.
	EXPECT_EQ(u, Vector4D(1, 0, 0, 3));
	EXPECT_EQ(v, Vector4D(0, 0, -1, 4));
	EXPECT_EQ(scale, Vector2D(0.5f, 0.25f));
}

TEST(DravikPolyMeshFaces, FaceTableWalks)
{
	CDravikPolyMesh mesh;
	// On an empty mesh both walks begin with an invalid handle, which is also how a walk ends.
	EXPECT_FALSE(mesh.m_Topology.IsFaceHandleValid(mesh.GetFirstFace()));
	EXPECT_FALSE(mesh.m_Topology.IsHalfEdgeValid(mesh.GetFirstHalfEdge()));
	const Built_t built = QuadStrip(mesh, 3);
	// Removing the first face leaves a gap at the start of the table, which the walk must step
	// over to reach the second.
	mesh.RemoveFace(built.m_Faces[0], true);
	EXPECT_EQ(mesh.GetFirstFace(), built.m_Faces[1]);
	EXPECT_EQ(mesh.GetNextFace(built.m_Faces[1]), built.m_Faces[2]);
	// A removed face still tells where the walk goes on.
	EXPECT_EQ(mesh.GetNextFace(built.m_Faces[0]), built.m_Faces[1]);
	EXPECT_FALSE(mesh.m_Topology.IsFaceHandleValid(mesh.GetNextFace(built.m_Faces[2])));
	EXPECT_TRUE(mesh.m_Topology.IsHalfEdgeValid(mesh.GetFirstHalfEdge()));
}
