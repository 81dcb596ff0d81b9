// Unshared triangle corners with normals, materials and requested streams; and the per-face polygons overlays
// are projected onto.
#include "polygonmeshtestsupport.h"

#include <meshutils/polygonmeshtriangulate.h>
#include <meshutils/triangulatedpolygon.h>

using namespace PolygonMeshTest;

namespace
{
// Evaluates value at each corner's position and stores it in that corner's record: the record's
// owner half-edge gives the vertex, the vertex gives the position. Since a value depends on
// position alone, a test can recompute the expected value from any output position. T must match
// nDataType, and the faces must be built first, because the loop covers only the records present
// at the call.
template <class T>
PolygonMeshStreamId_t FillCornerStream(CPolygonMesh& mesh, int nDataType, int nAttribute, T (*value)(const Vector& corner))
{
	const PolygonMeshStreamId_t id = mesh.m_FaceVertexData.EnsureStandardStream(nDataType, nAttribute);
	EXPECT_NE(id, POLYGONMESH_INVALID_STREAM);
	T* pValues = mesh.m_FaceVertexData.GetStreamValues<T>(id);
	for (int r = 0; r < mesh.m_FaceVertexData.GetElementCount(); ++r)
		pValues[r] = value(Position(mesh, mesh.GetHalfEdgeVertex(mesh.m_FaceVertexData.m_Owners[r])));
	return id;
}

// The two scales differ, so swapped components show up: (2, 0, 0) gives (1, 0) and (2, 4, 0) gives
// (1, 1), both exact in floating point.
Vector2D UVOf(const Vector& p)
{
	return Vector2D(p.x * 0.5f, p.y * 0.25f);
}
// Keeps the quad's corners apart in a single number: in face order they give 0, 2, 42 and 40.
float FloatOf(const Vector& p)
{
	return p.x + 10.0f * p.y;
}
// Not unit length away from x = 0, for example (2, 0, 1) at x = 2, so an exact match shows that a
// plain face's normals are copied without normalising.
Vector NormalOf(const Vector& p)
{
	return Vector(p.x, 0, 1);
}
// The first two lanes are linear in position, so interpolating corner colours across a flat
// rectangle gives the same result as evaluating the interpolated point.
Vector4D ColorOf(const Vector& p)
{
	return Vector4D(p.x, p.y, 0.5f, 1.0f);
}
Vector VecOf(const Vector& p)
{
	return p;
}

} // namespace

TEST(PolygonMeshTriangleCorners, StreamsFillTheirLanesPerCorner)
{
	CPolygonMesh mesh;
	const Built_t quad = Build(mesh, {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 0}}, {{0, 1, 2, 3}});
	const PolygonMeshStreamId_t uvId = FillCornerStream<Vector2D>(mesh, POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD, UVOf);
	const PolygonMeshStreamId_t floatId = mesh.m_FaceVertexData.AddStream(POLYGONMESH_DATA_FLOAT, "blend", 0, 0, 1, nullptr, -1);
	ASSERT_TRUE(mesh.m_FaceVertexData.SetStreamUsed(floatId, true));
	float* pFloats = mesh.m_FaceVertexData.GetStreamValues<float>(floatId);
	for (int r = 0; r < mesh.m_FaceVertexData.GetElementCount(); ++r)
		pFloats[r] = FloatOf(Position(mesh, mesh.GetHalfEdgeVertex(mesh.m_FaceVertexData.m_Owners[r])));
	const PolygonMeshStreamId_t intId = mesh.m_FaceVertexData.AddStream(POLYGONMESH_DATA_INT, "tag", 0, 0, 1, nullptr, -1);
	ASSERT_TRUE(mesh.m_FaceVertexData.SetStreamUsed(intId, true));

	CUtlVector<PolyMeshStreamRequest_t> requests;
	requests.SetCount(4);
	requests[0].m_nStreamId = uvId;
	requests[1].m_nStreamId = floatId;
	requests[2].m_nStreamId = intId;                                      // int streams are not filled: zeros
	requests[3].m_nStreamId = MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC3, 5); // not in use: zeros
	// A leftover value in a list about to be filled: the later count of 6 rather than 7 shows that
	// old contents are dropped.
	requests[2].m_Values.AddToTail(Vector4D(9, 9, 9, 9));
	CUtlVector<Vector> positions, normals;
	CUtlVector<int32> materials;
	// Seeds the list so that a count of 0 afterwards proves it was emptied and not merely left
	// alone.
	normals.AddToTail(Vector(1, 2, 3));
	// Corners are not shared between triangles, so the quad's two triangles give 2 x 3 = 6 entries
	// per corner list although it has only 4 vertices.
	ASSERT_EQ(TriangulateFacesWithAttributes(mesh, quad.m_Faces.data(), 1, &positions, &normals, &materials, &requests), 2);
	EXPECT_EQ(positions.Count(), 6);
	EXPECT_EQ(normals.Count(), 0) << "no normal stream: the output is emptied";
	ASSERT_EQ(materials.Count(), 2);
	// No material index was set on this mesh, so each triangle reports -1, and the list still has
	// one entry per triangle.
	EXPECT_EQ(materials[0], -1);
	EXPECT_EQ(materials[1], -1);
	for (const PolyMeshStreamRequest_t& request : requests)
		ASSERT_EQ(request.m_Values.Count(), 6);
	for (int c = 0; c < 6; ++c)
	{
		// The expected value comes from the output position, so the check holds whichever diagonal
		// cuts the quad. Lanes beyond the stream's own width must be zero.
		const Vector2D uv = UVOf(positions[c]);
		EXPECT_EQ(requests[0].m_Values[c], Vector4D(uv.x, uv.y, 0, 0)) << c;
		EXPECT_EQ(requests[1].m_Values[c], Vector4D(FloatOf(positions[c]), 0, 0, 0)) << c;
		EXPECT_EQ(requests[2].m_Values[c], Vector4D(0, 0, 0, 0)) << c;
		EXPECT_EQ(requests[3].m_Values[c], Vector4D(0, 0, 0, 0)) << c;
	}

	FillCornerStream<Vector>(mesh, POLYGONMESH_DATA_VEC3, PMSA_NORMAL, NormalOf);
	ASSERT_EQ(TriangulateFacesWithAttributes(mesh, quad.m_Faces.data(), 1, &positions, &normals, nullptr, nullptr), 2);
	ASSERT_EQ(normals.Count(), 6);
	for (int c = 0; c < 6; ++c)
		EXPECT_EQ(normals[c], NormalOf(positions[c]));
}

TEST(PolygonMeshTriangleCorners, SubdividedFacesGiveTheirPatchesAndNeighboursStayWhole)
{
	CPolygonMesh mesh;
	const Built_t built = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {{0, 1, 4, 3}, {1, 2, 5, 4}});
	mesh.FindOrAddMaterial("m");
	SetFaceInt(mesh, PMSA_MATERIALINDEX, built.m_Faces[1], 0);
	SetFaceInt(mesh, PMSA_MATERIALINDEX, built.m_Faces[0], 0);
	FillCornerStream<Vector>(mesh, POLYGONMESH_DATA_VEC3, PMSA_NORMAL, NormalOf);
	const PolygonMeshStreamId_t colorId = FillCornerStream<Vector4D>(mesh, POLYGONMESH_DATA_VEC4, PMSA_COLOR, ColorOf);
	// Only the right quad is subdivided. The left one still gives 2 triangles here: its shared
	// edge is not split, whereas TriangulateFaces splits such an edge when it honours subdivision.
	mesh.SetFaceSubdivisionLevel(built.m_Faces[1], 1);

	CUtlVector<Vector> positions, normals;
	CUtlVector<int32> materials;
	CUtlVector<PolyMeshStreamRequest_t> requests;
	requests.SetCount(1);
	requests[0].m_nStreamId = colorId;
	// Level 1 (one cell per corner): 4 corners x 2 triangles; the plain quad keeps its 2 triangles.
	ASSERT_EQ(TriangulateFacesWithAttributes(mesh, built.m_Faces.data(), 2, &positions, &normals, &materials, &requests), 10);
	EXPECT_EQ(positions.Count(), 30);
	EXPECT_EQ(normals.Count(), 30);
	EXPECT_EQ(materials.Count(), 10);
	EXPECT_EQ(requests[0].m_Values.Count(), 30);
	// Faces come out in the order given, so corners 0 to 5 belong to the plain quad and 6 to 29 to
	// the patch, whose computed values need a tolerance.
	for (int c = 6; c < 30; ++c)
	{
		EXPECT_NEAR(normals[c].z, 1.0f, 1e-5f) << "patch normals of a flat patch point up";
		// The colour is bilinear over the flat patch, so it follows the position.
		EXPECT_NEAR(requests[0].m_Values[c].x, positions[c].x, 1e-5f) << c;
		EXPECT_NEAR(requests[0].m_Values[c].y, positions[c].y, 1e-5f) << c;
	}
	for (int32 m : materials)
		EXPECT_EQ(m, 0);

	CUtlVector<Vector> bake;
	EXPECT_EQ(TriangulateBuildFacePositions(mesh, BUILDFACES_LIGHTING, &bake), 10);
	EXPECT_EQ(bake.Count(), 30);
	// With every output null there is nothing to fill, so the result is 0 although the same faces
	// gave 10 triangles above.
	EXPECT_EQ(TriangulateFacesWithAttributes(mesh, built.m_Faces.data(), 2, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(PolygonMeshProjectionPolygons, ChosenFacesCarryTheirCornerData)
{
	CPolygonMesh mesh;
	const Built_t built = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}, {3, 1, 0}},
		{{0, 1, 4, 3}, {1, 2, 5, 4}, {2, 6, 7, 5}});
	mesh.FindOrAddMaterial("zero");
	mesh.FindOrAddMaterial("one");
	SetFaceInt(mesh, PMSA_MATERIALINDEX, built.m_Faces[0], 1);
	SetFaceInt(mesh, PMSA_MATERIALINDEX, built.m_Faces[1], 0);
	SetFaceInt(mesh, PMSA_MATERIALINDEX, built.m_Faces[2], 1);
	SetFaceInt(mesh, PMSA_FLAGS, built.m_Faces[2], 4);
	matrix3x4_t shift = Identity();
	// Row 2, column 3 is the z translation, which lifts the flat strip from z = 0 to z = 10.
	shift[2][3] = 10.0f;

	CUtlVector<CTriangulatedPolygon> polygons;
	// The material filter of 1 keeps the outer two quads. Exclusions are off, so the flag on the
	// last quad does not matter yet.
	BuildTriangulatedPolygons(mesh, false, shift, 1, POLYGONMESH_INVALID_STREAM, POLYGONMESH_INVALID_STREAM, polygons);
	ASSERT_EQ(polygons.Count(), 2) << "material 1 only";
	EXPECT_EQ(polygons[0].m_Points[0].z, 10.0f) << "positions through the transform";
	EXPECT_EQ(polygons[0].m_Points.Count(), 4);
	EXPECT_EQ(polygons[0].m_UVs.Count(), 0) << "no texcoord stream";
	EXPECT_EQ(polygons[0].m_TriangleIndices.Count(), 6);
	// Only the last quad reaches x = 3, so this identifies the second polygon as that face.
	EXPECT_EQ(polygons[1].m_Points[1].x, 3.0f) << "face-table order";

	// Exclusions skip the face flagged 4; a second call replaces the first call's polygons.
	BuildTriangulatedPolygons(mesh, true, shift, -1, POLYGONMESH_INVALID_STREAM, POLYGONMESH_INVALID_STREAM, polygons);
	EXPECT_EQ(polygons.Count(), 2);

	// Colours come with "no stream" as the first id; a Vec3D second stream is ignored.
	FillCornerStream<Vector4D>(mesh, POLYGONMESH_DATA_VEC4, PMSA_COLOR, ColorOf);
	FillCornerStream<Vector2D>(mesh, POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD, UVOf);
	const PolygonMeshStreamId_t vec3Id = FillCornerStream<Vector>(mesh, POLYGONMESH_DATA_VEC3, PMSA_NORMAL, VecOf);
	// The identity transform keeps m_Points equal to the mesh positions, so the corner functions
	// can be applied to them directly below.
	BuildTriangulatedPolygons(mesh, false, Identity(), -1, POLYGONMESH_INVALID_STREAM, vec3Id, polygons);
	ASSERT_EQ(polygons.Count(), 3);
	for (const CTriangulatedPolygon& polygon : polygons)
	{
		ASSERT_EQ(polygon.m_TintColors.Count(), 4);
		ASSERT_EQ(polygon.m_UVs.Count(), 4);
		EXPECT_EQ(polygon.m_BlendParams.Count(), 0);
		for (int c = 0; c < 4; ++c)
		{
			EXPECT_EQ(polygon.m_TintColors[c], ColorOf(polygon.m_Points[c]));
			EXPECT_EQ(polygon.m_UVs[c], UVOf(polygon.m_Points[c]));
		}
	}

	// Without positions the list ends empty.
	CPolygonMesh empty;
	// The list still holds three polygons from the previous call, so a count of 0 shows that it is
	// cleared even when there is nothing to build.
	BuildTriangulatedPolygons(empty, false, Identity(), -1, POLYGONMESH_INVALID_STREAM, POLYGONMESH_INVALID_STREAM, polygons);
	EXPECT_EQ(polygons.Count(), 0);
}
