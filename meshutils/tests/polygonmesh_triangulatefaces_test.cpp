// Choosing build faces by mode, material flags and mask, and triangulating them into indexed triangles with their
// provenance, subdivided neighbours included.
#include "polygonmeshtestsupport.h"
#include "positionweld.h"

#include <meshutils/polygonmeshtriangulate.h>

#include <cmath>
#include <cstring>
#include <map>
#include <utility>

using namespace PolygonMeshTest;

namespace
{
// Two unit quads side by side sharing the edge x = 1.
Built_t TwoQuads(CPolygonMesh& mesh)
{
	return Build(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {{0, 1, 4, 3}, {1, 2, 5, 4}});
}

int IndexOf(const std::vector<FaceHandle_t>& faces, const FaceHandle_t& h)
{
	for (size_t i = 0; i < faces.size(); ++i)
	{
		if (faces[i] == h)
			return int(i);
	}
	return -1;
}
} // namespace

TEST(PolygonMeshBuildFaces, ModesFlagsAndMaterialMask)
{
	// Four quads: plain; face flag 2; material with flag 4; material 3 (masked out in the last column).
	CPolygonMesh mesh;
	const Built_t built = Build(mesh,
		{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}, {3, 1, 0}, {4, 0, 0}, {4, 1, 0}},
		{{0, 1, 2, 3}, {1, 4, 5, 2}, {4, 6, 7, 5}, {6, 8, 9, 7}});
	for (const char* pszName : {"plain", "other", "tool", "masked"})
		mesh.FindOrAddMaterial(pszName);
	mesh.SetMaterialFlags(2, 4);
	for (int f = 0; f < 4; ++f)
		SetFaceInt(mesh, PMSA_MATERIALINDEX, built.m_Faces[size_t(f)], f);
	SetFaceInt(mesh, PMSA_FLAGS, built.m_Faces[0], 0);
	SetFaceInt(mesh, PMSA_FLAGS, built.m_Faces[1], 2);

	const uint8 mask[4] = {1, 1, 1, 0};
	struct Case_t
	{
		int32 nMode;
		const uint8* pMask;
		std::vector<int> kept;
	};
	const Case_t cases[] = {
		{BUILDFACES_DRAW, nullptr, {0, 3}},
		{BUILDFACES_PHYSICS, nullptr, {0, 2, 3}},
		{BUILDFACES_LIGHTING, nullptr, {0, 1, 2, 3}},
		{7, nullptr, {0, 2, 3}}, // unknown modes behave like physics
		{BUILDFACES_DRAW, mask, {0}},
		{BUILDFACES_PHYSICS, mask, {0, 2}},
		{BUILDFACES_LIGHTING, mask, {0, 1, 2}},
	};
	for (const Case_t& c : cases)
	{
		CUtlVector<FaceHandle_t> faces;
		CollectBuildFaces(mesh, c.nMode, c.pMask, faces);
		std::vector<int> kept;
		for (const FaceHandle_t& h : faces)
			kept.push_back(IndexOf(built.m_Faces, h));
		EXPECT_EQ(kept, c.kept) << "mode " << c.nMode << (c.pMask ? " masked" : "");
	}

	// A material index past the material list is left out, not read past it.
	SetFaceInt(mesh, PMSA_MATERIALINDEX, built.m_Faces[0], 9);
	CUtlVector<FaceHandle_t> faces;
	CollectBuildFaces(mesh, BUILDFACES_LIGHTING, nullptr, faces);
	EXPECT_EQ(faces.Count(), 3);
}

TEST(PolygonMeshTriangulateFaces, QuadsWeldAndCarryTheirProvenance)
{
	CPolygonMesh mesh;
	const Built_t built = TwoQuads(mesh);
	CUtlVector<Vector> positions;
	CUtlVector<int32> indices;
	CUtlVector<FaceHandle_t> triangleFaces;
	CUtlVector<HalfEdgeHandle_t> corners;
	CUtlVector<PatchTriangleVertex_t> samples;
	CUtlVector<int32> materials;
	materials.AddToTail(42); // emptied: the mesh has no material indices
	const int n = TriangulateFaces(mesh, TRIANGULATE_HONOUR_SUBDIVISION, built.m_Faces.data(), 1, &positions, &indices, &triangleFaces,
		&corners, &samples, &materials);
	EXPECT_EQ(n, 2);
	EXPECT_EQ(positions.Count(), 4);
	EXPECT_EQ(indices.Count(), 6);
	EXPECT_EQ(materials.Count(), 0);
	ASSERT_EQ(triangleFaces.Count(), 2);
	EXPECT_EQ(triangleFaces[0], built.m_Faces[0]);
	EXPECT_EQ(triangleFaces[1], built.m_Faces[0]);
	ASSERT_EQ(corners.Count(), 6);
	for (int c = 0; c < 6; ++c)
	{
		// The corner half-edge ends at the vertex whose position the corner has.
		const VertexHandle_t hVertex = mesh.GetHalfEdgeVertex(corners[c]);
		EXPECT_EQ(Position(mesh, hVertex), positions[indices[c]]) << c;
		EXPECT_EQ(mesh.GetHalfEdgeFace(corners[c]), built.m_Faces[0]);
	}

	const int nBoth = TriangulateFaces(mesh, TRIANGULATE_HONOUR_SUBDIVISION, built.m_Faces.data(), 2, &positions, &indices, nullptr,
		nullptr, nullptr, nullptr);
	EXPECT_EQ(nBoth, 4);
	EXPECT_EQ(positions.Count(), 6) << "the shared corners are welded";
	EXPECT_EQ(indices.Count(), 12);
}

TEST(PolygonMeshTriangulateFaces, PlainCornerSamplesRunToTheNextCorner)
{
	CPolygonMesh mesh;
	const Built_t built = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
	CUtlVector<HalfEdgeHandle_t> corners;
	CUtlVector<PatchTriangleVertex_t> samples;
	ASSERT_EQ(TriangulateFaces(mesh, TRIANGULATE_HONOUR_SUBDIVISION, built.m_Faces.data(), 1, nullptr, nullptr, nullptr, &corners, &samples,
				  nullptr),
		1);
	ASSERT_EQ(samples.Count(), 3);
	for (int c = 0; c < 3; ++c)
	{
		// Without subdivision every record owns one sample number: its record index.
		EXPECT_EQ(samples[c].m_nFirst, mesh.GetFaceVertexDataIndex(corners[c]));
		EXPECT_EQ(samples[c].m_nSecond, mesh.GetFaceVertexDataIndex(mesh.GetHalfEdgeNext(corners[c])));
		EXPECT_EQ(samples[c].m_flT, 0.0f);
	}
}

TEST(PolygonMeshTriangulateFaces, PlainFaceSplitsItsEdgeNextToASubdividedFace)
{
	CPolygonMesh mesh;
	const Built_t built = TwoQuads(mesh);
	mesh.SetFaceSubdivisionLevel(built.m_Faces[1], 2);
	ASSERT_TRUE(mesh.HasSubdivisionData());

	CUtlVector<Vector> positions;
	CUtlVector<int32> indices;
	CUtlVector<PatchTriangleVertex_t> samples;
	EXPECT_EQ(TriangulateFaces(mesh, TRIANGULATE_HONOUR_SUBDIVISION, built.m_Faces.data(), 1, &positions, &indices, nullptr, nullptr,
				  &samples, nullptr),
		5);
	EXPECT_EQ(positions.Count(), 7) << "the shared edge is cut into four pieces";
	bool bQuarter = false;
	for (const Vector& p : positions)
		bQuarter = bQuarter || (p.x == 1.0f && p.y == 0.25f);
	EXPECT_TRUE(bQuarter);
	// Flat numbering: the subdivided face's records own 9 samples each, so some sample number passes the record count.
	int nLargest = 0;
	for (const PatchTriangleVertex_t& s : samples)
		nLargest = std::max(nLargest, std::max(s.m_nFirst, s.m_nSecond));
	EXPECT_LT(nLargest, 4 + 4 * 9);

	EXPECT_EQ(TriangulateFaces(mesh, TRIANGULATE_PLAIN_POLYGONS, built.m_Faces.data(), 1, &positions, &indices, nullptr, nullptr, nullptr,
				  nullptr),
		2);
	EXPECT_EQ(positions.Count(), 4);

	// The subdivided face itself: 4 corner patches of 2 x 2 cells, two triangles each.
	CUtlVector<FaceHandle_t> triangleFaces;
	EXPECT_EQ(TriangulateFaces(mesh, TRIANGULATE_HONOUR_SUBDIVISION, &built.m_Faces[1], 1, &positions, nullptr, &triangleFaces, nullptr,
				  nullptr, nullptr),
		32);
	EXPECT_EQ(positions.Count(), 25) << "a 5 x 5 grid over the quad";
	// Mode 1 sees a plain quad.
	EXPECT_EQ(TriangulateFaces(mesh, TRIANGULATE_PLAIN_POLYGONS, &built.m_Faces[1], 1, nullptr, nullptr, &triangleFaces, nullptr, nullptr,
				  nullptr),
		2);
}

TEST(PolygonMeshTriangulateFaces, BuildFacesCarryMaterialsAndSkipFlaggedFaces)
{
	CPolygonMesh mesh;
	const Built_t built = TwoQuads(mesh);
	mesh.FindOrAddMaterial("a");
	mesh.FindOrAddMaterial("b");
	SetFaceInt(mesh, PMSA_MATERIALINDEX, built.m_Faces[0], 1);
	SetFaceInt(mesh, PMSA_MATERIALINDEX, built.m_Faces[1], 0);
	SetFaceInt(mesh, PMSA_FLAGS, built.m_Faces[1], 1);
	CUtlVector<int32> materials;
	CUtlVector<Vector> positions;
	EXPECT_EQ(TriangulateBuildFaces(mesh, BUILDFACES_PHYSICS, TRIANGULATE_HONOUR_SUBDIVISION, &positions, nullptr, nullptr, nullptr, nullptr,
				  &materials),
		2);
	EXPECT_EQ(materials.Count(), 2);
	EXPECT_EQ(materials[0], 1);
	EXPECT_EQ(TriangulateBuildFaces(mesh, BUILDFACES_LIGHTING, TRIANGULATE_HONOUR_SUBDIVISION, nullptr, nullptr, nullptr, nullptr, nullptr,
				  &materials),
		4);
	EXPECT_EQ(materials[3], 0);
}

TEST(PolygonMeshTriangulateFaces, NothingToTriangulateLeavesOutputsAlone)
{
	CPolygonMesh mesh;
	CUtlVector<Vector> positions;
	positions.AddToTail(Vector(9, 9, 9));
	FaceHandle_t hNone;
	EXPECT_EQ(TriangulateFaces(mesh, 0, &hNone, 1, &positions, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
	EXPECT_EQ(positions.Count(), 1);

	// A face whose corners all sit on one point cannot be cut: no triangle, the run goes on.
	const Built_t built = Build(mesh, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {{0, 1, 2}, {3, 4, 5}});
	CUtlVector<FaceHandle_t> triangleFaces;
	const int n = TriangulateFaces(mesh, 0, built.m_Faces.data(), 2, nullptr, nullptr, &triangleFaces, nullptr, nullptr, nullptr);
	ASSERT_EQ(n, 1);
	EXPECT_EQ(triangleFaces[n - 1], built.m_Faces[1]);
	EXPECT_EQ(triangleFaces.Count(), n);
}

TEST(PolygonMeshTriangulateFaces, WeldMatchesThePlainPositionWeld)
{
	// Vertices 4 and 5 are distinct vertices on one position (they weld); the last face is subdivided (computed
	// patch points).
	CPolygonMesh mesh;
	const Built_t built = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}, {3, 1, 0}},
		{{0, 1, 2, 3}, {1, 4, 6, 2}, {5, 7, 8, 6}});
	mesh.SetFaceSubdivisionLevel(built.m_Faces[2], 1);
	CUtlVector<Vector> positions;
	CUtlVector<int32> indices;
	const int n = TriangulateFaces(mesh, TRIANGULATE_HONOUR_SUBDIVISION, built.m_Faces.data(), int(built.m_Faces.size()), &positions, &indices,
		nullptr, nullptr, nullptr, nullptr);
	ASSERT_GT(n, 0);
	std::vector<Vector> soup;
	for (int32 i : indices)
		soup.push_back(positions[i]);
	CUtlVector<Vector> expectedPositions;
	CUtlVector<int> expectedIndices;
	BuildUniquePositionList(soup.data(), n, &expectedPositions, &expectedIndices);
	ASSERT_EQ(positions.Count(), expectedPositions.Count());
	for (int i = 0; i < positions.Count(); ++i)
		EXPECT_EQ(std::memcmp(&positions[i], &expectedPositions[i], sizeof(Vector)), 0) << i;
	ASSERT_EQ(indices.Count(), expectedIndices.Count());
	for (int i = 0; i < indices.Count(); ++i)
		EXPECT_EQ(indices[i], expectedIndices[i]) << i;
	// 4 + 2 corners, then the subdivided face's two new corners, four edge midpoints and its centre.
	EXPECT_EQ(positions.Count(), 4 + 2 + 2 + 4 + 1) << "the two vertices on (2, 0, 0) weld";
}

TEST(PolygonMeshTriangulateFaces, WeldBySourceKeepsNaNCornersApart)
{
	// Corners 0 and 3 share source 0 but hold NaN: each stays its own position. Sources 1 and 2 sit on one point.
	const float nan = std::nanf("");
	const Vector corners[6] = {{nan, 0, 0}, {1, 1, 1}, {1, 1, 1}, {nan, 0, 0}, {2, 2, 2}, {1, 1, 1}};
	const int sources[6] = {0, 1, 2, 0, -1, 1};
	CUtlVector<Vector> unique;
	CUtlVector<int> indices;
	WeldPositions(corners, 6, sources, 3, &unique, &indices);
	ASSERT_EQ(unique.Count(), 4);
	const int expected[6] = {0, 1, 1, 2, 3, 1};
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(indices[i], expected[i]) << i;
}

TEST(PolygonMeshTriangulateFaces, ClosedMeshOfMixedLevelsStaysClosed)
{
	// A cube whose faces carry different subdivision levels: plain faces split their edges for finer neighbours and
	// patches stitch to finer neighbours, so every triangle side is met by exactly one side running the other way,
	// and the count estimate is met exactly.
	const int levelSets[][6] = {{0, 1, 2, 3, 0, 2}, {1, 1, 1, 1, 1, 1}, {0, 3, 0, 1, 2, 0}, {2, 0, 0, 0, 0, 0}, {3, 1, 3, 1, 3, 1}};
	for (const auto& levels : levelSets)
	{
		SCOPED_TRACE(testing::Message() << levels[0] << levels[1] << levels[2] << levels[3] << levels[4] << levels[5]);
		CPolygonMesh mesh;
		const Built_t cube = Cube(mesh);
		for (int f = 0; f < 6; ++f)
			mesh.SetFaceSubdivisionLevel(cube.m_Faces[size_t(f)], levels[f]);
		int nEstimate = 0, nLargest = 0;
		mesh.CountFaceTriangles(false, cube.m_Faces.data(), 6, &nEstimate, &nLargest);
		CUtlVector<Vector> positions;
		CUtlVector<int32> indices;
		const int nTriangles = TriangulateFaces(mesh, TRIANGULATE_HONOUR_SUBDIVISION, cube.m_Faces.data(), 6, &positions, &indices, nullptr,
			nullptr, nullptr, nullptr);
		EXPECT_EQ(nTriangles, nEstimate);
		ASSERT_EQ(indices.Count(), 3 * nTriangles);
		std::map<std::pair<int, int>, int> sides;
		for (int t = 0; t < nTriangles; ++t)
		{
			for (int c = 0; c < 3; ++c)
				++sides[{indices[3 * t + c], indices[3 * t + (c + 1) % 3]}];
		}
		int nUnmatched = 0;
		for (const auto& [side, nCount] : sides)
		{
			const auto reverse = sides.find({side.second, side.first});
			nUnmatched += nCount != 1 || reverse == sides.end() || reverse->second != 1 ? 1 : 0;
		}
		EXPECT_EQ(nUnmatched, 0);
		// A closed surface of the sphere's kind: V - E + F = 2.
		EXPECT_EQ(positions.Count() - int(sides.size()) / 2 + nTriangles, 2);
	}
}

TEST(PolygonMeshTriangulateFaces, MoreCornersThanAnIntNumbersLeaveOutputsAlone)
{
	// One level-5 quad (2,048 triangles) listed 350,000 times asks for 716.8 million triangles, whose 2.15 billion
	// corners no int numbers: both triangulations refuse before sizing a list, rather than wrap.
	CPolygonMesh mesh;
	const Built_t quad = Quad(mesh);
	mesh.SetFaceSubdivisionLevel(quad.m_Faces[0], 5);
	const std::vector<FaceHandle_t> faces(350000, quad.m_Faces[0]);
	int nTriangles = 0, nLargest = 0;
	mesh.CountFaceTriangles(false, faces.data(), int(faces.size()), &nTriangles, &nLargest);
	EXPECT_LE(int64(nTriangles) * 3, int64(INT32_MAX));

	CUtlVector<HalfEdgeHandle_t> cornerHalfEdges;
	cornerHalfEdges.AddToTail(mesh.GetFaceFirstHalfEdge(quad.m_Faces[0]));
	EXPECT_EQ(TriangulateFaces(mesh, TRIANGULATE_HONOUR_SUBDIVISION, faces.data(), int(faces.size()), nullptr, nullptr,
	                           nullptr, &cornerHalfEdges, nullptr, nullptr),
	          0);
	EXPECT_EQ(cornerHalfEdges.Count(), 1);

	CUtlVector<Vector> positions;
	positions.AddToTail(Vector(9, 9, 9));
	EXPECT_EQ(
	    TriangulateFacesWithAttributes(mesh, faces.data(), int(faces.size()), &positions, nullptr, nullptr, nullptr),
	    0);
	EXPECT_EQ(positions.Count(), 1);

	// The same face listed once is cut as usual.
	EXPECT_EQ(TriangulateFaces(mesh, TRIANGULATE_HONOUR_SUBDIVISION, faces.data(), 1, nullptr, nullptr, nullptr,
	                           &cornerHalfEdges, nullptr, nullptr),
	          2048);
	EXPECT_EQ(cornerHalfEdges.Count(), 3 * 2048);
}
