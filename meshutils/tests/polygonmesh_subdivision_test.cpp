// Subdivision patches: grid sizes and positions, displacement, triangle lists, index maps, and displaced
// surfaces kept through flips and mirrors.
#include "polygonmeshtestsupport.h"

#include <meshutils/subdivisiongrid.h>
#include <mathlib/vmatrix.h>

#include <algorithm>
#include <array>

using namespace PolygonMeshTest;

namespace
{
} // namespace

TEST(PolygonMeshSubdivision, SampleCountsPerLevel)
{
	// Below, K stands for the cells along one side of a corner's patch. A level L has K = 2^(L-1)
	// and stores (K + 1)^2 samples, so level 5 gives K = 16 and 17 x 17 = 289. Levels 0 and 6 lie
	// outside the supported range and count as 0.
	const int expected[] = {0, 4, 9, 25, 81, 289, 0};
	for (int nLevel = 0; nLevel <= 6; ++nLevel)
		EXPECT_EQ(GetSubdivisionBlockValueCount(nLevel), expected[nLevel]) << nLevel;

	CPolygonMesh mesh;
	AddDisplacementStream(mesh);
	const Built_t quad = Quad(mesh);
	mesh.SetFaceSubdivisionLevel(quad.m_Faces[0], 5);
	const HalfEdgeHandle_t hCorner = mesh.GetFaceFirstHalfEdge(quad.m_Faces[0]);
	EXPECT_EQ(mesh.GetSubdivisionSampleCount(hCorner), 289);
	Vector positions[289];
	EXPECT_EQ(mesh.GetPatchPositions(hCorner, nullptr, positions, 1000), 289);
	// A buffer one sample short is refused outright: the result is 0, not a partial count of 288.
	EXPECT_EQ(mesh.GetPatchPositions(hCorner, nullptr, positions, 288), 0);
	EXPECT_EQ(mesh.GetPatchPositions(hCorner, nullptr, positions, 0), 0);
}

TEST(PolygonMeshSubdivision, LevelOneQuadPatch)
{
	CPolygonMesh mesh;
	const Built_t quad = Quad(mesh);
	mesh.SetFaceSubdivisionLevel(quad.m_Faces[0], 1);
	EXPECT_TRUE(mesh.HasSubdivisionData());
	EXPECT_EQ(mesh.GetFaceSubdivisionLevel(quad.m_Faces[0]), 1);
	const HalfEdgeHandle_t hCorner = mesh.FindFaceHalfEdgeToVertex(quad.m_Vertices[0], quad.m_Faces[0]);
	Vector grid[4];
	Vector2D uvs[4];
	matrix3x4_t frame;
	ASSERT_EQ(mesh.GetPatchBaseGrid(hCorner, &frame, grid, uvs, 4), 4);
	// Corner, midpoint towards the next vertex, midpoint towards the previous one, face centre.
	ExpectNear(grid[0], Vector(0, 0, 0));
	ExpectNear(grid[1], Vector(0.5f, 0, 0));
	ExpectNear(grid[2], Vector(0, 0.5f, 0));
	ExpectNear(grid[3], Vector(0.5f, 0.5f, 0));
	// These coordinates span the patch, not the face: sample 1 sits halfway along the quad's edge,
	// yet its u is already 1.
	EXPECT_EQ(uvs[1], Vector2D(1, 0));
	ExpectNear(frame.GetColumn(2), Vector(0, 0, 1));

	int indices[6];
	ASSERT_EQ(mesh.BuildPatchTriangleIndices(hCorner, indices, 6), 6);
	// The cell is cut along the diagonal from the corner (0) to the face centre (3). Both
	// triangles run counter-clockwise seen from +z, which agrees with the frame's third column.
	const int expected[6] = {0, 1, 3, 0, 3, 2};
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(indices[i], expected[i]);
	EXPECT_EQ(mesh.BuildPatchTriangleIndices(hCorner, indices, 5), 0);
	// Each of the four corners owns one patch of 1 x 1 cells, at two triangles per cell: 4 x 2 =
	// 8.
	EXPECT_EQ(mesh.GetSubdividedFaceTriangleCount(quad.m_Faces[0], nullptr), 8);
}

TEST(PolygonMeshSubdivision, TriangleFaceCounts)
{
	CPolygonMesh mesh;
	const Built_t triangle = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
	// At level 0 the face counts as its plain triangulation.
	EXPECT_EQ(mesh.GetSubdividedFaceTriangleCount(triangle.m_Faces[0], nullptr), 1);
	mesh.SetFaceSubdivisionLevel(triangle.m_Faces[0], 2);
	EXPECT_EQ(mesh.GetSubdivisionSampleCount(mesh.GetFaceFirstHalfEdge(triangle.m_Faces[0])), 9);
	// A triangle has three corner patches; at level 2 each has 2 x 2 cells, so 3 x 4 x 2 = 24.
	EXPECT_EQ(mesh.GetSubdividedFaceTriangleCount(triangle.m_Faces[0], nullptr), 24);
	// Without a neighbour across its edges the level array adds nothing.
	EXPECT_EQ(mesh.GetSubdividedFaceTriangleCount(triangle.m_Faces[0], mesh.m_FaceVertexData.m_SubdivisionLevels.Base()), 24);
	// With no face on the other side there is no corner to read a level from, and the answer falls
	// back to 0.
	EXPECT_EQ(mesh.GetOppositeCornerValue(mesh.GetFaceFirstHalfEdge(triangle.m_Faces[0]), mesh.m_FaceVertexData.m_SubdivisionLevels.Base()), 0);
}

TEST(PolygonMeshSubdivision, CornerGridIndices)
{
	int indices[9];
	// At level 2 the whole quad is a 5 x 5 grid, indexed row * 5 + col, and each corner patch
	// covers 3 x 3 of it. Patches start at their own face corner, so corners 0 to 3 begin at 0, 4,
	// 24 and 20, going round the face.
	ASSERT_EQ(GetSubdivisionCornerGridIndices(2, 2, indices, 9), 9);
	EXPECT_EQ(indices[0], 24);
	ASSERT_EQ(GetSubdivisionCornerGridIndices(2, 0, indices, 9), 9);
	EXPECT_EQ(indices[8], 12); // the patch's far corner is the face centre of the 5 x 5 grid
	ASSERT_EQ(GetSubdivisionCornerGridIndices(2, 1, indices, 9), 9);
	EXPECT_EQ(indices[0], 4);
	ASSERT_EQ(GetSubdivisionCornerGridIndices(2, 3, indices, 9), 9);
	EXPECT_EQ(indices[0], 20);
	// A quad has corners 0 to 3 only, and nine indices do not fit in eight; both requests return
	// 0.
	EXPECT_EQ(GetSubdivisionCornerGridIndices(2, 4, indices, 9), 0);
	EXPECT_EQ(GetSubdivisionCornerGridIndices(2, 0, indices, 8), 0);
}

TEST(PolygonMeshSubdivision, DisplacementFromWantedPositions)
{
	CPolygonMesh mesh;
	// Added before the level is set, so that the corners have a block in which the offsets can be
	// stored.
	AddDisplacementStream(mesh);
	const Built_t quad = Quad(mesh);
	mesh.SetFaceSubdivisionLevel(quad.m_Faces[0], 2);
	const HalfEdgeHandle_t hCorner = mesh.FindFaceHalfEdgeToVertex(quad.m_Vertices[1], quad.m_Faces[0]);
	Vector base[9], wanted[9], got[9];
	ASSERT_EQ(mesh.GetPatchPositions(hCorner, base, got, 9), 9);
	for (int s = 0; s < 9; ++s)
		ExpectNear(got[s], base[s]); // no displacement yet
	// The offsets lie along the surface as well as off it, so a stored height alone could not
	// reproduce them. Sample 5, for instance, moves by (0.05, 0, 0.2).
	for (int s = 0; s < 9; ++s)
		wanted[s] = base[s] + Vector(0.01f * float(s), 0, 0.1f * float(s % 3));
	mesh.SetPatchDisplacementFromPositions(hCorner, wanted, 9);
	ASSERT_EQ(mesh.GetPatchPositions(hCorner, nullptr, got, 9), 9);
	for (int s = 0; s < 9; ++s)
		ExpectNear(got[s], wanted[s]);
}

TEST(PolygonMeshSubdivision, FlipAndMirrorKeepTheDisplacedSurface)
{
	CPolygonMesh mesh;
	const PolygonMeshStreamId_t displacement = AddDisplacementStream(mesh);
	// A second stream with no geometric meaning shows that stored samples are rearranged along
	// with the displacement.
	const PolygonMeshStreamId_t samples = mesh.m_FaceVertexData.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_FLOAT, "blend", 0, 0, 1, nullptr, -1);
	mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_FLOAT)->SetSlotUsed(GetStreamSlot(samples), true);
	const Built_t quad = Quad(mesh);
	mesh.SetFaceSubdivisionLevel(quad.m_Faces[0], 2);
	const HalfEdgeHandle_t hCorner = mesh.FindFaceHalfEdgeToVertex(quad.m_Vertices[2], quad.m_Faces[0]);
	Vector base[9], before[9], after[9];
	mesh.GetPatchPositions(hCorner, base, nullptr, 9);
	Vector wanted[9];
	// Heights differ at mirrored grid places (sample 1 gets 0.25, sample 3 gets 0.75), so a
	// missing transpose cannot go unnoticed.
	for (int s = 0; s < 9; ++s)
		wanted[s] = base[s] + Vector(0, 0, 0.25f * float(s));
	mesh.SetPatchDisplacementFromPositions(hCorner, wanted, 9);
	ASSERT_EQ(mesh.GetPatchPositions(hCorner, nullptr, before, 9), 9);
	const int nRecord = mesh.GetFaceVertexDataIndex(hCorner);
	// This points straight into the pool's block. It is read again after the flip, which relies on
	// the corner keeping both its record and its block.
	float* pBlend = static_cast<float*>(mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_FLOAT)->m_Blocks[GetStreamSlot(samples)][nRecord]);
	ASSERT_NE(pBlend, nullptr);
	pBlend[2] = 7.0f; // (row 0, col 2)
	(void)displacement;

	// Reversing the winding swaps the corner's next and previous edges, so rows become columns:
	// new sample 1 is old sample 3.
	mesh.FlipAllFaces();
	// Looked up again, because a reversed loop may reach the vertex through another half-edge.
	const HalfEdgeHandle_t hFlipped = mesh.FindFaceHalfEdgeToVertex(quad.m_Vertices[2], quad.m_Faces[0]);
	ASSERT_EQ(mesh.GetFaceVertexDataIndex(hFlipped), nRecord);
	ASSERT_EQ(mesh.GetPatchPositions(hFlipped, nullptr, after, 9), 9);
	// The same surface points, their grid transposed.
	for (int row = 0; row < 3; ++row)
		for (int col = 0; col < 3; ++col)
			ExpectNear(after[row * 3 + col], before[col * 3 + row]);
	EXPECT_EQ(pBlend[6], 7.0f); // (row 2, col 0)

	// The second flip restores the original grid. The mirror in the plane z = 0 then negates
	// heights and also reverses the winding, so the result is transposed once against the saved
	// positions: sample 1 ends at z = -0.75.
	mesh.FlipAllFaces();
	mesh.MirrorAcrossPlane(VPlane{Vector(0, 0, 1), 0.0f});
	const HalfEdgeHandle_t hMirrored = mesh.FindFaceHalfEdgeToVertex(quad.m_Vertices[2], quad.m_Faces[0]);
	ASSERT_EQ(mesh.GetPatchPositions(hMirrored, nullptr, after, 9), 9);
	for (int row = 0; row < 3; ++row)
		for (int col = 0; col < 3; ++col)
		{
			const Vector& b = before[col * 3 + row];
			ExpectNear(after[row * 3 + col], Vector(b.x, b.y, -b.z));
		}
}

namespace
{
// A triangle of a plain or stitched list as sorted sample indices (points on samples only).
std::vector<std::array<int, 3>> SampleTriangles(const PatchTriangleVertex_t* p, int nVertices)
{
	std::vector<std::array<int, 3>> out;
	for (int i = 0; i < nVertices; i += 3)
	{
		// A vertex is a point between two samples at parameter m_flT; 0 and 1 name a sample,
		// anything between becomes -1. Rotation makes (3, 0, 1) into (0, 1, 3), while the reversed
		// triangle stays different.
		std::array<int, 3> tri;
		for (int k = 0; k < 3; ++k)
			tri[size_t(k)] = p[i + k].m_flT == 0.0f ? p[i + k].m_nFirst : (p[i + k].m_flT == 1.0f ? p[i + k].m_nSecond : -1);
		// Keep the winding: rotate the smallest index to the front.
		while (tri[0] > tri[1] || tri[0] > tri[2])
			tri = {tri[1], tri[2], tri[0]};
		out.push_back(tri);
	}
	// Sorting lets two lists compare equal even if they emit their triangles in another order.
	std::sort(out.begin(), out.end());
	return out;
}
} // namespace

TEST(PolygonMeshSubdivision, StitchedTrianglesMatchThePlainList)
{
	CPolygonMesh mesh;
	const Built_t quad = Quad(mesh);
	mesh.SetFaceSubdivisionLevel(quad.m_Faces[0], 2);
	const HalfEdgeHandle_t hCorner = mesh.GetFaceFirstHalfEdge(quad.m_Faces[0]);
	int plain[24];
	ASSERT_EQ(mesh.BuildPatchTriangleIndices(hCorner, plain, 24), 24);
	// Each plain index becomes a point with both ends on the same sample, so the two lists can go
	// through the same normalisation.
	std::vector<PatchTriangleVertex_t> asVertices;
	for (int i : plain)
		asVertices.push_back({i, i, 0.0f});
	PatchTriangleVertex_t stitched[64];
	// Ratios of 1 on both outer edges mean no extra points, so the count stays at 2 x 2 cells x 6
	// = 24.
	ASSERT_EQ(mesh.BuildStitchedPatchTriangles(hCorner, 1, 1, stitched, 64), 24);
	EXPECT_EQ(SampleTriangles(stitched, 24), SampleTriangles(asVertices.data(), 24));

	// Row edge split twice per segment: 3 x (2 + 1 + 3 + 2 + 2) vertices; too small a buffer writes nothing.
	EXPECT_EQ(mesh.BuildStitchedPatchTriangles(hCorner, 2, 1, stitched, 64), 30);
	// Splitting the two row segments adds one triangle each: 8 + 2 = 10 triangles, or 30 vertices,
	// so 29 is one short.
	EXPECT_EQ(mesh.BuildStitchedPatchTriangles(hCorner, 2, 1, stitched, 29), 0);
	// These values still come from the 30-vertex call: the list starts on a sample and goes on to
	// the middle of the first segment.
	EXPECT_EQ(stitched[0].m_flT, 0.0f);
	EXPECT_EQ(stitched[1].m_flT, 0.5f);
}

TEST(PolygonMeshSubdivision, LinesNeighboursAndRefresh)
{
	CPolygonMesh mesh;
	const Built_t quad = Quad(mesh);
	mesh.SetFaceSubdivisionLevel(quad.m_Faces[0], 2);
	const HalfEdgeHandle_t hCorner = mesh.FindFaceHalfEdgeToVertex(quad.m_Vertices[0], quad.m_Faces[0]);
	Vector line[3];
	// The flag picks the direction: false is a row, true a column. A patch reaches half the quad's
	// side, so its three samples lie at 0, 0.25 and 0.5.
	ASSERT_EQ(mesh.GetPatchGridLine(hCorner, false, 0, nullptr, line, 3), 3);
	ExpectNear(line[1], Vector(0.25f, 0, 0));
	ASSERT_EQ(mesh.GetPatchGridLine(hCorner, true, 2, nullptr, line, 3), 3);
	ExpectNear(line[2], Vector(0.5f, 0.5f, 0));
	EXPECT_EQ(mesh.GetPatchGridLine(hCorner, true, 3, nullptr, line, 3), 0);
	EXPECT_EQ(mesh.GetPatchGridLine(hCorner, true, 0, nullptr, line, 2), 0);
	EXPECT_NEAR(mesh.GetPatchLineLength(hCorner, false, 0), 0.5f, 1e-6f);

	HalfEdgeHandle_t corners[4];
	int levels[4], ratios[4];
	mesh.GetFaceNeighborSubdivisionLevels(quad.m_Faces[0], 2, mesh.m_FaceVertexData.m_SubdivisionLevels.Base(), 4, corners, levels, ratios);
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(levels[i], 0); // open edges
		EXPECT_EQ(ratios[i], 1);
	}

	// A stored mesh may carry a level on its first corner only: refreshing gives every corner that level.
	CPolygonMesh loaded;
	const Built_t other = Quad(loaded);
	// Written straight to one corner's record, bypassing the face-wide setter, so the other three
	// corners still have no level.
	loaded.m_FaceVertexData.SetSubdivisionLevel(loaded.GetFaceVertexDataIndex(loaded.GetFaceFirstHalfEdge(other.m_Faces[0])), 3);
	loaded.RefreshSubdivisionLevels();
	PolygonMeshHandleList_t halfEdges;
	loaded.GetFaceHalfEdges(other.m_Faces[0], halfEdges);
	for (const HalfEdgeHandle_t& h : halfEdges)
		EXPECT_EQ(loaded.GetSubdivisionSampleCount(h), 25);
}

TEST(PolygonMeshSubdivision, LineDisplacement)
{
	CPolygonMesh mesh;
	AddDisplacementStream(mesh);
	const Built_t quad = Quad(mesh);
	mesh.SetFaceSubdivisionLevel(quad.m_Faces[0], 2);
	const HalfEdgeHandle_t hCorner = mesh.FindFaceHalfEdgeToVertex(quad.m_Vertices[0], quad.m_Faces[0]);
	Vector line[3], wanted[3], got[3];
	ASSERT_EQ(mesh.GetPatchGridLine(hCorner, true, 1, nullptr, line, 3), 3);
	// The rise grows by 1 per sample (1, 2, 3), which also fixes the length checked at the end.
	for (int m = 0; m < 3; ++m)
		wanted[m] = line[m] + Vector(0, 0, 1.0f + float(m));
	mesh.SetPatchLineDisplacementFromPositions(hCorner, true, 1, wanted, 3);
	ASSERT_EQ(mesh.GetPatchLinePositions(hCorner, true, 1, got, 3), 3);
	for (int m = 0; m < 3; ++m)
		ExpectNear(got[m], wanted[m]);
	// The other lines stay flat.
	ASSERT_EQ(mesh.GetPatchLinePositions(hCorner, true, 0, got, 3), 3);
	EXPECT_NEAR(got[2].z, 0.0f, 1e-6f);
	// The length follows the displaced line: two segments, each 0.25 across and 1 up, give 2 x
	// sqrt(1.0625), about 2.06, against 0.5 when flat.
	EXPECT_NEAR(mesh.GetPatchLineLength(hCorner, true, 1), std::sqrt(0.0625f + 1.0f) * 2.0f, 1e-4f);
}
