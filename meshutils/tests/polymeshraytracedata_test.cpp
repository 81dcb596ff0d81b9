// The ray-trace data of an editable mesh: rebuilds only on change, triangles with their face and material data,
// and ray traces with packet filling, nearest-hit and hidden-material rules.
#include "polygonmeshtestsupport.h"

#include <mathlib/latticedeformer.h>
#include <meshutils/polymeshraytracedata.h>
#include <raytrace/raytrace.h>

#include <cstring>

using namespace PolygonMeshTest;

namespace
{
void SetFaceIntBumped(CPolygonMesh& mesh, int nAttribute, const FaceHandle_t& hFace, int nValue)
{
	PolygonMeshStreamId_t id = mesh.m_FaceData.GetStreamTable().GetStandardStream(nAttribute);
	if (id == POLYGONMESH_INVALID_STREAM || !mesh.m_FaceData.IsStreamUsed(id))
		id = mesh.m_FaceData.EnsureStandardStream(POLYGONMESH_DATA_INT, nAttribute);
	ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
	mesh.m_FaceData.GetStreamValues<int>(id)[mesh.GetFaceDataIndex(hFace)] = nValue;
	mesh.m_FaceData.BumpChangeCounters(1);
}

TraceRay_t Ray(const Vector& start, const Vector& delta)
{
	TraceRay_t ray;
	ray.m_vStart = Vector4D(start.x, start.y, start.z, 0);
	ray.m_vDelta = Vector4D(delta.x, delta.y, delta.z, 0);
	ray.m_vStartOffset = Vector4D(0, 0, 0, 0);
	return ray;
}

const CUtlVector<uint64> kNoValues;
const CUtlVector<uint16> kNoFlags;
} // namespace

TEST(PolyMeshRayTraceData, RebuildsOnlyWhenTheMeshChangesOrWhenForced)
{
	CPolygonMesh mesh;
	Quad(mesh);
	CPolyMeshRayTraceData data;
	EXPECT_EQ(data.GetEnvironment(), nullptr);
	EXPECT_TRUE(data.Update(&mesh, nullptr, Identity(), kNoValues, kNoFlags, false));
	ASSERT_NE(data.GetEnvironment(), nullptr);
	EXPECT_EQ(data.GetOptions(), POLYMESH_RAYTRACE_DEFAULT_OPTIONS);
	EXPECT_FALSE(data.Update(&mesh, nullptr, Identity(), kNoValues, kNoFlags, false));
	EXPECT_EQ(data.GetBuildCount(), 1);
	EXPECT_TRUE(data.Update(&mesh, nullptr, Identity(), kNoValues, kNoFlags, true));
	EXPECT_EQ(data.GetBuildCount(), 2);

	// An edit changes the stamp; an invalidation forgets the build.
	mesh.FindOrAddMaterial("x");
	EXPECT_TRUE(data.Update(&mesh, nullptr, Identity(), kNoValues, kNoFlags, false));
	data.Invalidate();
	EXPECT_TRUE(data.Update(&mesh, nullptr, Identity(), kNoValues, kNoFlags, false));
	EXPECT_EQ(data.GetBuildCount(), 4);

	// No mesh: the environment is emptied and the stamp cleared.
	EXPECT_FALSE(data.Update(nullptr, nullptr, Identity(), kNoValues, kNoFlags, false));
	EXPECT_EQ(data.GetEnvironment()->GetTriangleCount(), 0);
	EXPECT_EQ(data.GetMesh(), nullptr);
	EXPECT_EQ(data.GetChangeStamp(), 0);

	int owner = 0;
	CPolyMeshRayTraceData fresh;
	fresh.SetOwner(&owner);
	ASSERT_NE(fresh.GetEnvironment(), nullptr);
	EXPECT_EQ(fresh.GetEnvironment()->m_pOwner, &owner);
	EXPECT_EQ(fresh.GetEnvironment()->m_nFlags, uint32(POLYMESH_RAYTRACE_DEFAULT_OPTIONS));
}

TEST(PolyMeshRayTraceData, TrianglesCarryFaceMaterialAndFlags)
{
	CPolygonMesh mesh;
	const Built_t built = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}, {3, 1, 0}},
		{{0, 1, 4, 3}, {1, 2, 5, 4}, {2, 6, 7, 5}});
	mesh.FindOrAddMaterial("a");
	mesh.FindOrAddMaterial("b");
	SetFaceIntBumped(mesh, PMSA_MATERIALINDEX, built.m_Faces[0], 1);
	SetFaceIntBumped(mesh, PMSA_MATERIALINDEX, built.m_Faces[1], 5); // past the per-material arrays: 0 and 0
	SetFaceIntBumped(mesh, PMSA_MATERIALINDEX, built.m_Faces[2], 0);
	SetFaceIntBumped(mesh, PMSA_FLAGS, built.m_Faces[0], 4);
	CUtlVector<uint64> values;
	values.AddToTail(100);
	values.AddToTail(200);
	CUtlVector<uint16> flags;
	flags.AddToTail(0x100);
	flags.AddToTail(0x2);

	CPolyMeshRayTraceData data;
	ASSERT_TRUE(data.Update(&mesh, nullptr, Identity(), values, flags, false));
	const RayTracingEnvironment& env = *data.GetEnvironment();
	ASSERT_EQ(env.GetTriangleCount(), 6);
	int perFace[3] = {};
	for (int t = 0; t < env.GetTriangleCount(); ++t)
	{
		const TriangleIntersectData_t& tri = env.GetTriangle(t).m_Data.m_Intersect;
		int f = -1;
		for (int i = 0; i < 3; ++i)
		{
			if (uint32(tri.m_nTriangleID) == built.m_Faces[size_t(i)].m_nHandle)
				f = i;
		}
		ASSERT_GE(f, 0);
		++perFace[f];
		const uint16 expectedFlags[3] = {0x2 | 0x20, 0, 0x100};
		const uint64 expectedValues[3] = {200, 0, 100};
		EXPECT_EQ(tri.m_nFlags, expectedFlags[f]) << f;
		EXPECT_EQ(env.GetTriangleUserData(t), expectedValues[f]) << f;
	}
	EXPECT_EQ(perFace[0], 2);
	EXPECT_EQ(perFace[1], 2);
	EXPECT_EQ(perFace[2], 2);

	// Faces without a material or flagged 1 or 2 are never traced.
	SetFaceIntBumped(mesh, PMSA_MATERIALINDEX, built.m_Faces[1], -1);
	SetFaceIntBumped(mesh, PMSA_FLAGS, built.m_Faces[2], 2);
	ASSERT_TRUE(data.Update(&mesh, nullptr, Identity(), values, flags, false));
	EXPECT_EQ(data.GetEnvironment()->GetTriangleCount(), 2);
}

TEST(PolyMeshRayTraceData, PlainFaceNextToSubdivisionTracesItsSplitLoop)
{
	// The right quad is subdivided at level 1 and touches the left quad on one side: that side gets one extra
	// point (5 points, 3 triangles).
	CPolygonMesh mesh;
	const Built_t built = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {{0, 1, 4, 3}, {1, 2, 5, 4}});
	const PolygonMeshStreamId_t uvId = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	Vector2D* pUVs = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uvId);
	for (int r = 0; r < mesh.m_FaceVertexData.GetElementCount(); ++r)
	{
		const Vector p = Position(mesh, mesh.GetHalfEdgeVertex(mesh.m_FaceVertexData.m_Owners[r]));
		pUVs[r] = Vector2D(p.x, p.y);
	}
	mesh.SetFaceSubdivisionLevel(built.m_Faces[1], 1);
	CPolyMeshRayTraceData data;
	ASSERT_TRUE(data.Update(&mesh, nullptr, Identity(), kNoValues, kNoFlags, false));
	EXPECT_EQ(data.GetOptions() & int32(RTE_FLAG_STORE_TEXCOORDS), int32(RTE_FLAG_STORE_TEXCOORDS));
	const RayTracingEnvironment& env = *data.GetEnvironment();
	int left = 0, right = 0;
	for (int t = 0; t < env.GetTriangleCount(); ++t)
	{
		const uint32 id = uint32(env.GetTriangle(t).m_Data.m_Intersect.m_nTriangleID);
		left += id == built.m_Faces[0].m_nHandle;
		right += id == built.m_Faces[1].m_nHandle;
	}
	EXPECT_EQ(left, 3);
	EXPECT_EQ(right, 8) << "four corner patches of one cell, two triangles each";

	// Texture coordinates follow the positions (u = x, v = y) on the split loop and on the patches.
	CUtlVector<PolyMeshTraceHit_t> hits[2];
	const TraceRay_t rays[2] = {Ray(Vector(0.3f, 0.6f, 5), Vector(0, 0, -10)), Ray(Vector(1.7f, 0.2f, 5), Vector(0, 0, -10))};
	data.TraceRays(rays, 2, RAYTRACE_CULL_NONE, 0, hits);
	ASSERT_EQ(hits[0].Count(), 1);
	ASSERT_EQ(hits[1].Count(), 1);
	EXPECT_EQ(uint32(hits[0][0].m_nFace), built.m_Faces[0].m_nHandle);
	EXPECT_EQ(uint32(hits[1][0].m_nFace), built.m_Faces[1].m_nHandle);
	EXPECT_FLOAT_EQ(hits[1][0].m_flFraction, 0.5f);
	EXPECT_NEAR(hits[1][0].m_vPosition.x, 1.7f, 1e-5f);
	EXPECT_EQ(hits[1][0].m_pTopology, &mesh.m_Topology);
	const CUtlBlockVector<Vector2D>& uvs = env.m_TriangleTexCoords;
	ASSERT_EQ(uvs.Count(), 3 * env.GetTriangleCount());
	for (int i = 0; i < uvs.Count(); ++i)
	{
		EXPECT_GE(uvs[i].x, 0.0f);
		EXPECT_LE(uvs[i].x, 2.0f);
	}
}

TEST(PolyMeshRayTraceData, EachCornerOfAPlainLoopTakesItsOwnRecordsCoordinates)
{
	// Two plain quads share a side; every corner record has its own coordinates (u = x + 100 per face, v = y), so a
	// corner given its neighbour's record or the other face's record shows. The left quad's loop also has a split
	// point halfway up the shared side, where the right quad is subdivided.
	for (const bool bSplit : {false, true})
	{
		SCOPED_TRACE(bSplit ? "split loop" : "plain loop");
		CPolygonMesh mesh;
		const Built_t built =
			Build(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {{0, 1, 4, 3}, {1, 2, 5, 4}});
		const PolygonMeshStreamId_t uvId = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
		Vector2D* pUVs = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uvId);
		for (int r = 0; r < mesh.m_FaceVertexData.GetElementCount(); ++r)
		{
			const HalfEdgeHandle_t h = mesh.m_FaceVertexData.m_Owners[r];
			const Vector p = Position(mesh, mesh.GetHalfEdgeVertex(h));
			const float flFace = mesh.GetHalfEdgeFace(h) == built.m_Faces[1] ? 100.0f : 0.0f;
			pUVs[r] = Vector2D(p.x + flFace, p.y);
		}
		if (bSplit)
			mesh.SetFaceSubdivisionLevel(built.m_Faces[1], 1);
		CPolyMeshRayTraceData data;
		ASSERT_TRUE(data.Update(&mesh, nullptr, Identity(), kNoValues, kNoFlags, false));
		const RayTracingEnvironment& env = *data.GetEnvironment();
		ASSERT_EQ(env.m_TriangleTexCoords.Count(), 3 * env.GetTriangleCount());
		int nChecked = 0;
		for (int t = 0; t < env.GetTriangleCount(); ++t)
		{
			const uint32 id = uint32(env.GetTriangle(t).m_Data.m_Intersect.m_nTriangleID);
			if (bSplit && id != built.m_Faces[0].m_nHandle)
				continue; // the patches' coordinates are the subdivision's
			const float flFace = id == built.m_Faces[1].m_nHandle ? 100.0f : 0.0f;
			for (int c = 0; c < 3; ++c)
			{
				const Vector& v = env.m_TriangleCorners[t].m_Positions[c];
				const Vector2D uv = env.m_TriangleTexCoords[3 * t + c];
				EXPECT_EQ(uv.x, v.x + flFace) << "triangle " << t << " corner " << c;
				EXPECT_EQ(uv.y, v.y) << "triangle " << t << " corner " << c;
				++nChecked;
			}
		}
		EXPECT_EQ(nChecked, bSplit ? 9 : 12);
	}
}

TEST(PolyMeshRayTraceData, TrianglesComeFaceByFaceInTheFacesRecordOrder)
{
	// A triangle, a quad, a pentagon and a hexagon; the quad goes and a new quad takes its slot, so the faces' record
	// order is no longer their handles' order. Each face makes n - 2 triangles, all of them before the next face's.
	CPolygonMesh mesh;
	const Built_t built = Build(mesh,
		{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}, {4, 0, 0}, {5, 0, 0}, {5.5f, 1, 0},
			{4.5f, 2, 0}, {3.5f, 1, 0}, {6, 0, 0}, {7, 0, 0}, {7.5f, 1, 0}, {7, 2, 0}, {6, 2, 0}, {5.8f, 1, 0}},
		{{0, 1, 2}, {3, 4, 5, 6}, {7, 8, 9, 10, 11}, {12, 13, 14, 15, 16, 17}});
	ASSERT_TRUE(mesh.RemoveFace(built.m_Faces[1], false));
	FaceHandle_t hNew;
	const VertexHandle_t loop[4] = {built.m_Vertices[3], built.m_Vertices[4], built.m_Vertices[5], built.m_Vertices[6]};
	ASSERT_TRUE(mesh.AddFace(loop, 4, &hNew, nullptr));
	PolygonMeshHandleList_t faces;
	mesh.m_Topology.GetAllFaces(faces);
	ASSERT_EQ(faces.Count(), 4);

	CPolyMeshRayTraceData data;
	ASSERT_TRUE(data.Update(&mesh, nullptr, Identity(), kNoValues, kNoFlags, false));
	const RayTracingEnvironment& env = *data.GetEnvironment();
	std::vector<uint32> expected;
	for (const FaceHandle_t& hFace : faces)
	{
		for (int t = 0; t + 2 < mesh.GetFaceVertexCount(hFace); ++t)
			expected.push_back(hFace.m_nHandle);
	}
	ASSERT_EQ(expected.size(), size_t(1 + 2 + 3 + 4));
	ASSERT_EQ(env.GetTriangleCount(), int(expected.size()));
	for (int t = 0; t < env.GetTriangleCount(); ++t)
	{
		const uint32 id = uint32(env.GetTriangle(t).m_Data.m_Intersect.m_nTriangleID);
		EXPECT_EQ(id, expected[size_t(t)]) << "triangle " << t;
		// Every corner is one of its face's corners.
		FaceHandle_t hFace;
		hFace.m_nHandle = id;
		PolygonMeshHandleList_t vertices;
		mesh.GetFaceVertices(faces[faces.Find(hFace)], vertices);
		for (int c = 0; c < 3; ++c)
		{
			bool bFound = false;
			for (const VertexHandle_t& v : vertices)
				bFound = bFound || Position(mesh, v) == env.m_TriangleCorners[t].m_Positions[c];
			EXPECT_TRUE(bFound) << "triangle " << t << " corner " << c;
		}
	}
}

TEST(PolyMeshRayTraceData, QuadWithLevelOneSidesIsALoopOfEightPoints)
{
	// A plus of five unit quads; the four arms are subdivided at level 1, so every side of the centre is split once.
	CPolygonMesh mesh;
	std::vector<Vector> grid;
	for (int y = 0; y < 4; ++y)
	{
		for (int x = 0; x < 4; ++x)
			grid.push_back(Vector(float(x), float(y), 0));
	}
	const auto quad = [](int x, int y) { return std::vector<int>{y * 4 + x, y * 4 + x + 1, (y + 1) * 4 + x + 1, (y + 1) * 4 + x}; };
	const Built_t built = Build(mesh, grid, {quad(1, 1), quad(0, 1), quad(2, 1), quad(1, 0), quad(1, 2)});
	for (int f = 1; f < 5; ++f)
		mesh.SetFaceSubdivisionLevel(built.m_Faces[size_t(f)], 1);
	CPolyMeshRayTraceData data;
	ASSERT_TRUE(data.Update(&mesh, nullptr, Identity(), kNoValues, kNoFlags, false));
	const RayTracingEnvironment& env = *data.GetEnvironment();
	int centre = 0;
	for (int t = 0; t < env.GetTriangleCount(); ++t)
		centre += uint32(env.GetTriangle(t).m_Data.m_Intersect.m_nTriangleID) == built.m_Faces[0].m_nHandle;
	EXPECT_EQ(centre, 6);
	EXPECT_EQ(env.GetTriangleCount(), 6 + 4 * 8);
}

TEST(PolyMeshRayTraceData, RaysTraceInPacketsOfFourWithNearestOrAllHits)
{
	// Two stacked quads at z = 0 and z = 1; rays straight down from z = 5.
	CPolygonMesh mesh;
	const Built_t built = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
		{{0, 1, 2, 3}, {4, 5, 6, 7}});
	CPolyMeshRayTraceData data;
	ASSERT_TRUE(data.Update(&mesh, nullptr, Identity(), kNoValues, kNoFlags, false));

	// Five rays make two packets; the second repeats rays 0, 1 and 2 in its spare lanes, and those repeats must not
	// add hits to anyone: every ray ends with exactly its own nearest hit.
	TraceRay_t rays[5];
	const Vector2D at[4] = {{0.1f, 0.3f}, {0.3f, 0.8f}, {0.6f, 0.9f}, {0.9f, 0.2f}};
	for (int i = 0; i < 4; ++i)
		rays[i] = Ray(Vector(at[i].x, at[i].y, 5), Vector(0, 0, -10));
	rays[4] = Ray(Vector(0.25f, 0.6f, 5), Vector(0, 0, -10)); // off both diagonals
	CUtlVector<PolyMeshTraceHit_t> hits[5];
	data.TraceRays(rays, 5, RAYTRACE_CULL_NONE, 0, hits);
	for (int i = 0; i < 4; ++i)
	{
		ASSERT_EQ(hits[i].Count(), 1) << i;
		EXPECT_NEAR(hits[i][0].m_vPosition.x, at[i].x, 1e-6f) << i;
	}
	ASSERT_EQ(hits[4].Count(), 1) << "without option 8 only the nearest hit";
	EXPECT_EQ(uint32(hits[4][0].m_nFace), built.m_Faces[1].m_nHandle);
	EXPECT_FLOAT_EQ(hits[4][0].m_flFraction, 0.4f);
	EXPECT_FLOAT_EQ(hits[4][0].m_vPosition.z, 1.0f);

	hits[4].RemoveAll();
	data.TraceRays(rays, 5, RAYTRACE_CULL_NONE, POLYMESH_TRACE_ALL_HITS, hits);
	ASSERT_EQ(hits[4].Count(), 2);
	EXPECT_EQ(uint32(hits[4][1].m_nFace), built.m_Faces[0].m_nHandle);
	EXPECT_FLOAT_EQ(hits[4][1].m_flFraction, 0.5f);

	// A hidden material (visibility bit 0 or 2) is skipped, unless every face is asked for.
	mesh.FindOrAddMaterial("visible");
	mesh.FindOrAddMaterial("hidden");
	mesh.SetMaterialFlags(1, 4);
	SetFaceIntBumped(mesh, PMSA_MATERIALINDEX, built.m_Faces[0], 0);
	SetFaceIntBumped(mesh, PMSA_MATERIALINDEX, built.m_Faces[1], 1);
	ASSERT_TRUE(data.Update(&mesh, nullptr, Identity(), kNoValues, kNoFlags, false));
	hits[4].RemoveAll();
	data.TraceRays(&rays[4], 1, RAYTRACE_CULL_NONE, 0, &hits[4]);
	ASSERT_EQ(hits[4].Count(), 1);
	EXPECT_EQ(uint32(hits[4][0].m_nFace), built.m_Faces[0].m_nHandle) << "the nearest accepted hit";
	hits[4].RemoveAll();
	data.TraceRays(&rays[4], 1, RAYTRACE_CULL_NONE, POLYMESH_TRACE_ALL_FACES, &hits[4]);
	ASSERT_EQ(hits[4].Count(), 1);
	EXPECT_EQ(uint32(hits[4][0].m_nFace), built.m_Faces[1].m_nHandle);

	// Triangles whose trace flags carry 0x100 are skipped under option bit 0.
	CUtlVector<uint16> flags;
	flags.AddToTail(0);
	flags.AddToTail(0x100);
	ASSERT_TRUE(data.Update(&mesh, nullptr, Identity(), kNoValues, flags, true));
	hits[4].RemoveAll();
	data.TraceRays(&rays[4], 1, RAYTRACE_CULL_NONE, POLYMESH_TRACE_ALL_FACES | POLYMESH_TRACE_SKIP_0x100, &hits[4]);
	ASSERT_EQ(hits[4].Count(), 1);
	EXPECT_EQ(uint32(hits[4][0].m_nFace), built.m_Faces[0].m_nHandle);
}

TEST(PolyMeshRayTraceData, EmptyMeshesAndRayStartOffsets)
{
	CPolygonMesh empty;
	CPolyMeshRayTraceData data;
	CUtlVector<PolyMeshTraceHit_t> hits;
	TraceRay_t ray = Ray(Vector(0.5f, 0.5f, 5), Vector(0, 0, -10));
	data.TraceRays(&ray, 1, RAYTRACE_CULL_NONE, 0, &hits); // no environment yet
	data.Update(&empty, nullptr, Identity(), kNoValues, kNoFlags, false);
	data.TraceRays(&ray, 1, RAYTRACE_CULL_NONE, 0, &hits);
	EXPECT_EQ(hits.Count(), 0);

	CPolygonMesh mesh;
	Quad(mesh);
	data.Update(&mesh, nullptr, Identity(), kNoValues, kNoFlags, false);
	ray.m_vStartOffset = Vector4D(0, 0, -2, 0); // begins at z = 3
	data.TraceRays(&ray, 1, RAYTRACE_CULL_NONE, 0, &hits);
	ASSERT_EQ(hits.Count(), 1);
	EXPECT_FLOAT_EQ(hits[0].m_flFraction, 0.3f);
	EXPECT_NEAR(hits[0].m_vPosition.z, 0.0f, 1e-6f);
	EXPECT_NEAR(std::fabs(hits[0].m_vNormal.z), 1.0f, 1e-6f);
}

TEST(PolyMeshRayTraceData, ValidLatticeMovesTheTracedTriangles)
{
	CPolygonMesh mesh;
	Quad(mesh);
	CLatticeDeformer lattice;
	lattice.SetSize(Vector(10, 10, 10), false);
	lattice.SetNumDivisions(2, 2, 2);
	CUtlVector<Vector> points;
	lattice.GetControlPoints(points);
	for (Vector& p : points)
		p.z += 1.0f;
	lattice.SetControlPoints(points);
	ASSERT_TRUE(lattice.IsValid());

	CPolyMeshRayTraceData data;
	const TraceRay_t ray = Ray(Vector(0.25f, 0.6f, 5), Vector(0, 0, -10));
	CUtlVector<PolyMeshTraceHit_t> hits;
	ASSERT_TRUE(data.Update(&mesh, &lattice, Identity(), kNoValues, kNoFlags, false));
	data.TraceRays(&ray, 1, RAYTRACE_CULL_NONE, 0, &hits);
	ASSERT_EQ(hits.Count(), 1);
	EXPECT_NEAR(hits[0].m_vPosition.z, 1.0f, 1e-3f) << "the quad was lifted with the lattice";

	// An invalid lattice is ignored.
	CLatticeDeformer invalid;
	invalid.SetSize(Vector(0, 0, 0), false);
	ASSERT_TRUE(data.Update(&mesh, &invalid, Identity(), kNoValues, kNoFlags, true));
	hits.RemoveAll();
	data.TraceRays(&ray, 1, RAYTRACE_CULL_NONE, 0, &hits);
	ASSERT_EQ(hits.Count(), 1);
	EXPECT_NEAR(hits[0].m_vPosition.z, 0.0f, 1e-6f);
}

namespace
{
// Two unit quads side by side with their own corners on the shared side (x = 1): an open seam of equal positions.
Built_t SeamedQuads(CPolygonMesh& mesh)
{
	return Build(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}},
		{{0, 1, 2, 3}, {4, 5, 6, 7}});
}

// The environment a build leaves must be the one a fresh build of the same mesh makes: tree, leaf lists, triangles.
void ExpectSameAsFreshBuild(const CPolygonMesh& mesh, const CPolyMeshRayTraceData& data, const CUtlVector<uint64>& values,
	const CUtlVector<uint16>& flags, const char* pszCase)
{
	CPolyMeshRayTraceData fresh;
	fresh.Update(&mesh, nullptr, Identity(), values, flags, true);
	const RayTracingEnvironment& a = *data.GetEnvironment();
	const RayTracingEnvironment& b = *fresh.GetEnvironment();
	ASSERT_EQ(a.GetTriangleCount(), b.GetTriangleCount()) << pszCase;
	ASSERT_EQ(a.m_KDTree.Count(), b.m_KDTree.Count()) << pszCase;
	ASSERT_EQ(a.m_TriangleIndexList.Count(), b.m_TriangleIndexList.Count()) << pszCase;
	EXPECT_EQ(std::memcmp(a.m_KDTree.Base(), b.m_KDTree.Base(), sizeof(RayTraceKDNode_t) * size_t(a.m_KDTree.Count())), 0)
		<< pszCase;
	EXPECT_EQ(std::memcmp(a.m_TriangleIndexList.Base(), b.m_TriangleIndexList.Base(),
				  sizeof(int32) * size_t(a.m_TriangleIndexList.Count())),
		0)
		<< pszCase;
	for (int i = 0; i < a.GetTriangleCount(); ++i)
	{
		EXPECT_EQ(std::memcmp(&a.m_Triangles[i], &b.m_Triangles[i], sizeof(CacheOptimizedTriangle_t)), 0)
			<< pszCase << ": triangle " << i;
		EXPECT_EQ(std::memcmp(&a.m_TriangleCorners[i], &b.m_TriangleCorners[i], sizeof(StoredTriangleVertexPositions_t)), 0)
			<< pszCase << ": corners " << i;
		EXPECT_EQ(a.m_TriangleUserData[i], b.m_TriangleUserData[i]) << pszCase << ": user value " << i;
	}
	EXPECT_EQ(a.m_nFlags, b.m_nFlags) << pszCase;
	EXPECT_EQ(a.m_TriangleGroups.Count(), b.m_TriangleGroups.Count()) << pszCase;
}
} // namespace

// Welding a seam between equal positions changes the topology but no traced triangle: the rebuild keeps the tree.
TEST(PolyMeshRayTraceData, RebuildOfUnchangedTrianglesKeepsTheTree)
{
	CPolygonMesh mesh;
	const Built_t built = SeamedQuads(mesh);
	CPolyMeshRayTraceData data;
	ASSERT_TRUE(data.Update(&mesh, nullptr, Identity(), kNoValues, kNoFlags, false));
	EXPECT_EQ(data.GetTreesKeptCount(), 0) << "a first build has no tree to keep";

	const HalfEdgeHandle_t hLeft = mesh.m_Topology.FindHalfEdgeBetweenVertices(built.m_Vertices[1], built.m_Vertices[2]);
	const HalfEdgeHandle_t hRight = mesh.m_Topology.FindHalfEdgeBetweenVertices(built.m_Vertices[7], built.m_Vertices[4]);
	ASSERT_TRUE(mesh.MergeEdges(hLeft, hRight, 0.5f, nullptr));
	EXPECT_TRUE(data.Update(&mesh, nullptr, Identity(), kNoValues, kNoFlags, false)) << "the mesh changed: a build ran";
	EXPECT_EQ(data.GetBuildCount(), 2);
	EXPECT_EQ(data.GetTreesKeptCount(), 1);
	ExpectSameAsFreshBuild(mesh, data, kNoValues, kNoFlags, "welded seam");

	// A forced build of the same mesh keeps it as well, and an environment holding an instance of it hears of the
	// build as of any other.
	RayTracingEnvironment holder;
	holder.AddInstance(data.GetEnvironment(), Identity());
	holder.UpdateAccelerationStructures();
	ASSERT_TRUE(holder.IsAccelerationStructureValid());
	EXPECT_TRUE(data.Update(&mesh, nullptr, Identity(), kNoValues, kNoFlags, true));
	EXPECT_EQ(data.GetTreesKeptCount(), 2);
	EXPECT_FALSE(holder.IsAccelerationStructureValid());

	// Rays still find both faces where a fresh build finds them.
	TraceRay_t rays[2] = {Ray(Vector(0.5f, 0.5f, 1), Vector(0, 0, -2)), Ray(Vector(1.5f, 0.5f, 1), Vector(0, 0, -2))};
	CUtlVector<PolyMeshTraceHit_t> hits[2];
	data.TraceRays(rays, 2, 0, 0, hits);
	ASSERT_EQ(hits[0].Count(), 1);
	ASSERT_EQ(hits[1].Count(), 1);
	EXPECT_EQ(hits[0][0].m_nFace, int32(built.m_Faces[0].m_nHandle));
	EXPECT_EQ(hits[1][0].m_nFace, int32(built.m_Faces[1].m_nHandle));
}

// Every change a traced triangle carries rebuilds the tree, and the result is the fresh build's.
TEST(PolyMeshRayTraceData, ChangedTrianglesRebuildTheTree)
{
	struct Case_t
	{
		const char* m_pszName;
		void (*m_pChange)(CPolygonMesh& mesh, const Built_t& built, CUtlVector<uint64>& values, CUtlVector<uint16>& flags);
	};
	const Case_t cases[] = {
		{"a moved corner",
			[](CPolygonMesh& mesh, const Built_t& built, CUtlVector<uint64>&, CUtlVector<uint16>&)
			{
				mesh.m_VertexData.GetStreamValues<Vector>(mesh.m_VertexData.GetStreamTable().GetStandardStream(
					PMSA_POSITION))[mesh.GetVertexDataIndex(built.m_Vertices[5])] = Vector(2, 0, 0.25f);
				mesh.m_VertexData.BumpChangeCounters(1);
			}},
		{"a material's trace flags", [](CPolygonMesh&, const Built_t&, CUtlVector<uint64>&, CUtlVector<uint16>& flags)
			{ flags[0] = 0x200; }},
		{"a material's user value", [](CPolygonMesh&, const Built_t&, CUtlVector<uint64>& values, CUtlVector<uint16>&)
			{ values[0] = 77; }},
		{"a face left out of the trace",
			[](CPolygonMesh& mesh, const Built_t& built, CUtlVector<uint64>&, CUtlVector<uint16>&)
			{ SetFaceIntBumped(mesh, PMSA_FLAGS, built.m_Faces[1], 1); }},
	};
	for (const Case_t& c : cases)
	{
		CPolygonMesh mesh;
		const Built_t built = SeamedQuads(mesh);
		mesh.FindOrAddMaterial("a");
		CUtlVector<uint64> values;
		CUtlVector<uint16> flags;
		values.AddToTail(5);
		flags.AddToTail(0);
		CPolyMeshRayTraceData data;
		ASSERT_TRUE(data.Update(&mesh, nullptr, Identity(), values, flags, false)) << c.m_pszName;
		c.m_pChange(mesh, built, values, flags);
		EXPECT_TRUE(data.Update(&mesh, nullptr, Identity(), values, flags, true)) << c.m_pszName;
		EXPECT_EQ(data.GetTreesKeptCount(), 0) << c.m_pszName;
		ExpectSameAsFreshBuild(mesh, data, values, flags, c.m_pszName);
	}
}

TEST(PolyMeshRayTraceData, RaysEndAtTheirDelta)
{
	// Two stacked quads at z = 0 and z = 1: one small tree leaf holds both, so the kernel tests both for any ray
	// that enters the mesh's bounds.
	CPolygonMesh mesh;
	Build(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
		{{0, 1, 2, 3}, {4, 5, 6, 7}});
	CPolyMeshRayTraceData data;
	ASSERT_TRUE(data.Update(&mesh, nullptr, Identity(), kNoValues, kNoFlags, false));
	struct RayCase_t
	{
		const char* m_pName;
		Vector m_vStart, m_vDelta;
		uint32 m_nOptions;
		std::vector<float> m_Fractions; // expected, in order
	};
	const RayCase_t cases[] = {
		{"ends between the quads, every hit", Vector(0.25f, 0.6f, 5), Vector(0, 0, -4.5f), POLYMESH_TRACE_ALL_HITS, {4.0f / 4.5f}},
		{"ends between the quads, nearest", Vector(0.25f, 0.6f, 5), Vector(0, 0, -4.5f), 0, {4.0f / 4.5f}},
		{"lies between the quads", Vector(0.25f, 0.6f, 0.75f), Vector(0, 0, 0.1f), 0, {}},
		{"lies between the quads, every hit", Vector(0.25f, 0.6f, 0.25f), Vector(0, 0, -0.2f), POLYMESH_TRACE_ALL_HITS, {}},
		{"ends on the far quad", Vector(0.25f, 0.6f, 5), Vector(0, 0, -5), POLYMESH_TRACE_ALL_HITS, {0.8f, 1.0f}},
		{"runs through both", Vector(0.25f, 0.6f, 2), Vector(0, 0, -4), POLYMESH_TRACE_ALL_HITS, {0.25f, 0.5f}},
		// Longer than the square root of the float range: the squared length alone overflows.
		{"far longer than the mesh, every hit", Vector(0.25f, 0.6f, 5), Vector(0, 0, -1e20f), POLYMESH_TRACE_ALL_HITS, {4e-20f, 5e-20f}},
		{"far longer than the mesh, nearest", Vector(0.25f, 0.6f, 5), Vector(0, 0, -3e38f), 0, {4.0f / 3e38f}},
	};
	for (const RayCase_t& c : cases)
	{
		// Four copies fill one packet, and a fifth ray makes a second packet of repeats.
		TraceRay_t rays[5];
		for (TraceRay_t& ray : rays)
			ray = Ray(c.m_vStart, c.m_vDelta);
		CUtlVector<PolyMeshTraceHit_t> hits[5];
		data.TraceRays(rays, 5, RAYTRACE_CULL_NONE, c.m_nOptions, hits);
		for (int r = 0; r < 5; ++r)
		{
			ASSERT_EQ(size_t(hits[r].Count()), c.m_Fractions.size()) << c.m_pName << " ray " << r;
			for (int i = 0; i < hits[r].Count(); ++i)
			{
				EXPECT_NEAR(hits[r][i].m_flFraction, c.m_Fractions[size_t(i)], 1e-6f) << c.m_pName;
				EXPECT_LE(hits[r][i].m_flFraction, 1.0f) << c.m_pName;
			}
		}
	}
}
