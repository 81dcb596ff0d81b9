// Texture-coordinate islands and face-vertex Vec2D stream access.
#include "polygonmeshtestsupport.h"

#include <meshutils/polygonmeshuvislands.h>

#include <cmath>

using namespace PolygonMeshTest;

namespace
{
// Builds a two-quad mesh whose texture coordinates are continuous across the shared edge unless an
// offset is given, and counts the islands that the grouping makes of it. The constructor sets up
// the texture coordinate stream, then the mesh, then writes the corner values through the stream
// id it kept; the tests take the finished mesh and read, regroup or alter it. A single edge joins
// the quads, so one break there is enough to turn one island into two.
struct TwoQuads_t
{
	CPolygonMesh m_Mesh;
	Built_t m_Built;
	PolygonMeshStreamId_t m_nUV;

	// Two quads side by side; each corner's coordinates are its vertex's x and y, plus an offset for quad 1.
	explicit TwoQuads_t(Vector2D offset = Vector2D(0, 0))
	{
		m_nUV = m_Mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
		// The loops share vertices 1 and 4, the edge at x = 1. With offset (1, 0), vertex 1 has
		// coordinates (1, 0) on quad 0 and (2, 0) on quad 1, although its position is the same.
		m_Built = Build(m_Mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {{0, 1, 4, 3}, {1, 2, 5, 4}});
		for (int f = 0; f < 2; ++f)
		{
			PolygonMeshHandleList_t corners;
			m_Mesh.GetFaceHalfEdges(m_Built.m_Faces[size_t(f)], corners);
			CUtlVector<Vector2D> values;
			// Values are appended in the order of the corner list, because the setter pairs the
			// two lists by index.
			for (const HalfEdgeHandle_t& h : corners)
			{
				const Vector p = Position(m_Mesh, m_Mesh.GetHalfEdgeVertex(h));
				values.AddToTail(Vector2D(p.x, p.y) + (f == 1 ? offset : Vector2D(0, 0)));
			}
			EXPECT_TRUE(SetFaceVertexStreamValues(m_nUV, &m_Mesh, corners, values));
		}
	}

	// Groups afresh on each call, so a test can change stream values or flags between calls and
	// compare the counts.
	int IslandCount(uint32 nFlags)
	{
		CUtlVector<CUtlVector<ComponentHandleWithListPointer_t>> islands;
		GroupAllFacesIntoUVIslands(m_nUV, &m_Mesh, nFlags, islands);
		return islands.Count();
	}
};
} // namespace

TEST(PolygonMeshUVIslands, ContinuityAcrossTheSharedEdge)
{
	struct Case_t
	{
		const char* m_pszName;
		Vector2D m_Offset;
		uint32 m_nFlags;
		int m_nIslands;
	};
	// The modulo flag ignores whole-unit differences: a shift of 1 leaves nothing and joins the
	// quads, while 0.5 leaves half a unit and keeps them apart.
	const Case_t cases[] = {
		{"equal coordinates", {0, 0}, 0, 1},
		{"shifted by (1, 0)", {1, 0}, 0, 2},
		{"shifted by (1, 0), modulo whole units", {1, 0}, UVISLAND_MODULO_WHOLE_UNITS, 1},
		{"shifted by (0.5, 0), modulo whole units", {0.5f, 0}, UVISLAND_MODULO_WHOLE_UNITS, 2},
		{"shifted within the tolerance", {0.0005f, 0}, 0, 1},
		// Coordinates that are no number (a texture scale of 0 in the source) are continuous with nothing.
		{"not a number", {std::nanf(""), 0}, 0, 2},
		{"not a number, modulo whole units", {0, std::nanf("")}, UVISLAND_MODULO_WHOLE_UNITS, 2},
		{"infinite, modulo whole units", {INFINITY, 0}, UVISLAND_MODULO_WHOLE_UNITS, 2},
	};
	for (const Case_t& c : cases)
	{
		// A new mesh for each case, so no coordinates carry over from the one before.
		TwoQuads_t quads(c.m_Offset);
		EXPECT_EQ(quads.IslandCount(c.m_nFlags), c.m_nIslands) << c.m_pszName;
	}
}

TEST(PolygonMeshUVIslands, AFanSplitsOnlyAtItsSeams)
{
	// A disc of 12 triangles around a hub; each corner's coordinates are its vertex's x and y, moved by (5, 0) on the
	// triangles 6 to 11 at the corners the case names. Every spoke joins two triangles at the hub and at the rim.
	constexpr int kTriangles = 12;
	struct Case_t
	{
		const char* m_pszName;
		bool m_bMoveHub, m_bMoveRim;
		int m_nIslands;
	};
	// A closed disc needs two seams to fall apart, since across a single one the triangles would
	// still connect the other way round. Moving triangles 6 to 11 gives both: the spoke between 5
	// and 6 and the one between 11 and 0. The last two cases show that a mismatch at one end of a
	// spoke is enough to break it.
	const Case_t cases[] = {
		{"no seam", false, false, 1},
		{"half the disc moved", true, true, 2},
		{"only the hub corners of half the disc moved", true, false, 2},
		{"only the rim corners of half the disc moved", false, true, 2},
	};
	for (const Case_t& c : cases)
	{
		CPolygonMesh mesh;
		const PolygonMeshStreamId_t uv = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
		std::vector<Vector> positions{{0, 0, 0}};
		std::vector<std::vector<int>> faces;
		for (int i = 0; i < kTriangles; ++i)
		{
			const float angle = 2.0f * float(M_PI) * float(i) / float(kTriangles);
			positions.push_back(Vector(std::cos(angle), std::sin(angle), 0));
			// The modulo closes the disc: triangle 11 is {0, 12, 1} and shares the spoke to vertex
			// 1 with triangle 0.
			faces.push_back({0, 1 + i, 1 + (i + 1) % kTriangles});
		}
		const Built_t built = Build(mesh, positions, faces);
		for (int f = 0; f < kTriangles; ++f)
		{
			PolygonMeshHandleList_t corners;
			mesh.GetFaceHalfEdges(built.m_Faces[size_t(f)], corners);
			CUtlVector<Vector2D> values;
			for (const HalfEdgeHandle_t& h : corners)
			{
				const VertexHandle_t hVertex = mesh.GetHalfEdgeVertex(h);
				const bool bHub = hVertex == built.m_Vertices[0];
				const bool bMoved = f >= kTriangles / 2 && (bHub ? c.m_bMoveHub : c.m_bMoveRim);
				const Vector p = Position(mesh, hVertex);
				values.AddToTail(Vector2D(p.x, p.y) + (bMoved ? Vector2D(5, 0) : Vector2D(0, 0)));
			}
			ASSERT_TRUE(SetFaceVertexStreamValues(uv, &mesh, corners, values));
		}
		CUtlVector<CUtlVector<ComponentHandleWithListPointer_t>> islands;
		GroupAllFacesIntoUVIslands(uv, &mesh, 0, islands);
		ASSERT_EQ(islands.Count(), c.m_nIslands) << c.m_pszName;
		// Both halves must have equal size: 12 / 2 = 6 triangles each, or all 12 without a seam.
		for (const auto& island : islands)
			EXPECT_EQ(island.Count(), kTriangles / c.m_nIslands) << c.m_pszName;
	}
}

TEST(PolygonMeshUVIslands, SubsetsAndLoneFaces)
{
	TwoQuads_t quads;
	CUtlVector<CUtlVector<ComponentHandleWithListPointer_t>> islands;
	// The quads are continuous, yet quad 0 must not be pulled in, as it is outside the one-face
	// range passed.
	GroupFacesIntoUVIslands(quads.m_nUV, &quads.m_Mesh, &quads.m_Built.m_Faces[1], 1, 0, islands);
	ASSERT_EQ(islands.Count(), 1);
	ASSERT_EQ(islands[0].Count(), 1);
	EXPECT_EQ(islands[0][0], quads.m_Built.m_Faces[1]);

	// The list still holds the earlier result. One island of two faces shows that grouping
	// replaces the contents instead of appending.
	GroupAllFacesIntoUVIslands(quads.m_nUV, &quads.m_Mesh, 0, islands);
	ASSERT_EQ(islands.Count(), 1);
	EXPECT_EQ(islands[0].Count(), 2);

	// Not a Vec2D stream in use: the output stays as it was.
	GroupAllFacesIntoUVIslands(0x0102, &quads.m_Mesh, 0, islands);
	// This is the island left by the previous call.
	EXPECT_EQ(islands.Count(), 1);
}

TEST(PolygonMeshUVIslands, TangentSignSplitsIslands)
{
	TwoQuads_t quads;
	const PolygonMeshStreamId_t tangent = quads.m_Mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC4, PMSA_TANGENT);
	// Fetched after the stream is ensured, and indexed by face-vertex data index rather than by
	// position in the corner list.
	Vector4D* pTangents = quads.m_Mesh.m_FaceVertexData.GetStreamValues<Vector4D>(tangent);
	PolygonMeshHandleList_t corners;
	quads.m_Mesh.GetFaceHalfEdges(quads.m_Built.m_Faces[1], corners);
	for (const HalfEdgeHandle_t& h : corners)
		pTangents[quads.m_Mesh.GetFaceVertexDataIndex(h)] = Vector4D(1, 0, 0, -1);
	// Texture coordinates still match, so the negative w on quad 1 matters just when the flag asks
	// for it.
	EXPECT_EQ(quads.IslandCount(0), 1);
	EXPECT_EQ(quads.IslandCount(UVISLAND_MATCH_TANGENT_SIGN), 2);
}

TEST(PolygonMeshUVIslands, StreamAccess)
{
	TwoQuads_t quads;
	PolygonMeshHandleList_t corners;
	quads.m_Mesh.GetFaceHalfEdges(quads.m_Built.m_Faces[0], corners);
	// A default handle refers to no corner. It still takes up an entry, read as (0, 0), so values
	// stay parallel to the handles: 4 + 1 = 5.
	corners.AddToTail(HalfEdgeHandle_t{});
	CUtlVector<Vector2D> values;
	ASSERT_TRUE(GetFaceVertexStreamValues(quads.m_nUV, &quads.m_Mesh, corners, values));
	ASSERT_EQ(values.Count(), 5);
	const Vector p = Position(quads.m_Mesh, quads.m_Mesh.GetHalfEdgeVertex(corners[2]));
	EXPECT_EQ(values[2], Vector2D(p.x, p.y));
	EXPECT_EQ(values[4], Vector2D(0, 0));
	// The low byte of a stream id is its data type, here Vec3D, so the Vec2D reader refuses it.
	EXPECT_FALSE(GetFaceVertexStreamValues(0x0002, &quads.m_Mesh, corners, values));

	// A stream that cannot be opened takes nothing and stays open for the writer that holds it.
	void* pOpen;
	// Holds the stream open across the setter call below; the matching end call must succeed
	// afterwards.
	ASSERT_TRUE(quads.m_Mesh.BeginStreamWrite(quads.m_Mesh.m_FaceVertexData, quads.m_nUV, &pOpen));
	CUtlVector<Vector2D> zeros;
	zeros.SetCount(5);
	EXPECT_FALSE(SetFaceVertexStreamValues(quads.m_nUV, &quads.m_Mesh, corners, zeros));
	EXPECT_EQ(quads.m_Mesh.m_FaceVertexData.GetStreamValues<Vector2D>(quads.m_nUV)[quads.m_Mesh.GetFaceVertexDataIndex(corners[2])],
		Vector2D(p.x, p.y));
	EXPECT_TRUE(quads.m_Mesh.EndStreamWrite(quads.m_Mesh.m_FaceVertexData, quads.m_nUV));
}
