// Ray-trace data of the editor mesh: switching it on and off, rebuilding only after changes or an invalidation, the
// owner node's matrix, and the hit test of one or several rays.
#include "dravikpolymeshtestsupport.h"

#include <mapdoclib/meshes/dravikmeshhittest.h>
#include <meshutils/polymeshraytracedata.h>
#include <raytrace/raytrace.h>

using namespace DravikMeshTest;

namespace
{
int BuildCount(const CDravikPolyMesh& mesh)
{
	return mesh.m_pRayTraceData ? mesh.m_pRayTraceData->GetBuildCount() : 0;
}

TraceRay_t Ray(const Vector& start, const Vector& delta)
{
	TraceRay_t ray;
	ray.m_vStart = Vector4D(start.x, start.y, start.z, 0.0f);
	ray.m_vDelta = Vector4D(delta.x, delta.y, delta.z, 0.0f);
	ray.m_vStartOffset = Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
	return ray;
}

void ExpectNearTrace(const Vector& actual, const Vector& expected, const char* what)
{
	EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
	EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
	EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}
} // namespace

TEST(DravikPolyMeshRayTrace, EnablingBuildsOnlyWhenTheDataWasOff)
{
	CDravikPolyMesh mesh;
	QuadStrip(mesh, 1);
	ASSERT_TRUE(mesh.IsRayTraceDataEnabled());
	EXPECT_EQ(mesh.GetRayTraceEnvironment(false), nullptr);
	EXPECT_FALSE(mesh.EnableRayTraceData());
	EXPECT_EQ(BuildCount(mesh), 0);
	EXPECT_EQ(mesh.GetRayTraceEnvironment(false), nullptr);

	mesh.DisableRayTraceData();
	EXPECT_FALSE(mesh.UpdateRayTraceData());
	EXPECT_EQ(mesh.GetRayTraceEnvironment(true), nullptr); // switched off: asking for an update builds nothing
	EXPECT_TRUE(mesh.EnableRayTraceData());
	EXPECT_EQ(BuildCount(mesh), 1);
	RayTracingEnvironment* pEnvironment = mesh.GetRayTraceEnvironment(false);
	ASSERT_NE(pEnvironment, nullptr);
	EXPECT_EQ(pEnvironment->GetTriangleCount(), 2);
	// Large leaves and no colours, and texture coordinates since the mesh has them.
	EXPECT_EQ(mesh.GetRayTraceFlags(), 0x30000 | 0x80000);

	// Switching off keeps what was built.
	mesh.DisableRayTraceData();
	EXPECT_EQ(mesh.GetRayTraceEnvironment(true), pEnvironment);
	EXPECT_EQ(BuildCount(mesh), 1);
}

TEST(DravikPolyMeshRayTrace, UnchangedMeshesAreNotRebuiltUntilInvalidated)
{
	CDravikPolyMesh mesh;
	const Built_t strip = QuadStrip(mesh, 1);
	EXPECT_TRUE(mesh.UpdateRayTraceData());
	EXPECT_FALSE(mesh.UpdateRayTraceData());
	EXPECT_EQ(BuildCount(mesh), 1);
	mesh.InvalidateRayTraceData();
	EXPECT_TRUE(mesh.UpdateRayTraceData());
	EXPECT_EQ(BuildCount(mesh), 2);

	// An edit changes the mesh's stamp: the next request rebuilds.
	QuadStrip(mesh, 1);
	ASSERT_NE(mesh.GetRayTraceEnvironment(true), nullptr);
	EXPECT_EQ(BuildCount(mesh), 3);
	EXPECT_EQ(mesh.GetRayTraceEnvironment(true)->GetTriangleCount(), 4);
	EXPECT_EQ(BuildCount(mesh), 3);
	(void)strip;
}

TEST(DravikPolyMeshRayTrace, OwnerIsRecordedInTheEnvironment)
{
	CDravikPolyMesh mesh;
	QuadStrip(mesh, 1);
	CTestOwner owner;
	owner.m_Matrix = Translation(Vector(0, 0, 100));
	mesh.SetOwnerNode(&owner);
	mesh.SetRayTraceOwner(&owner);
	RayTracingEnvironment* pEnvironment = mesh.GetRayTraceEnvironment(false);
	ASSERT_NE(pEnvironment, nullptr); // the owner alone creates the environment
	EXPECT_EQ(pEnvironment->m_pOwner, &owner);
	EXPECT_EQ(pEnvironment->GetTriangleCount(), 0);

	// Without a deformer the triangles stay in mesh space: the node's hit test brings its rays into mesh space.
	ASSERT_TRUE(mesh.UpdateRayTraceData());
	EXPECT_EQ(mesh.GetRayTraceEnvironment(false), pEnvironment);
	EXPECT_EQ(pEnvironment->GetTriangleCount(), 2);
	EXPECT_FLOAT_EQ(pEnvironment->GetMins().z, 0.0f);
	EXPECT_FLOAT_EQ(pEnvironment->GetMaxs().z, 0.0f);
}

TEST(DravikPolyMeshRayTrace, SingleRayReportsEveryFaceItHits)
{
	struct Case_t
	{
		const char* m_pName;
		Vector m_Start, m_Delta;
		uint32 m_nFlags;
		bool m_bHit;
		float m_flFraction;
	} cases[] = {
	    {"from above", Vector(0.5f, 0.5f, 10), Vector(0, 0, -20), 0, true, 0.5f},
	    {"from below, front faces only", Vector(0.5f, 0.5f, -10), Vector(0, 0, 20), 0, false, 0.0f},
	    {"from below, both sides", Vector(0.5f, 0.5f, -10), Vector(0, 0, 40), DRAVIK_HITTEST_BOTH_SIDES, true, 0.25f},
	    {"from below, back sides", Vector(0.5f, 0.5f, -10), Vector(0, 0, 40), DRAVIK_HITTEST_BACK_SIDES, true, 0.25f},
	    {"from above, back sides", Vector(0.5f, 0.5f, 10), Vector(0, 0, -20), DRAVIK_HITTEST_BACK_SIDES, false, 0.0f},
	    {"beside the quad", Vector(3, 0.5f, 10), Vector(0, 0, -20), DRAVIK_HITTEST_BOTH_SIDES, false, 0.0f},
	};
	for (const Case_t& c : cases)
	{
		CDravikPolyMesh mesh;
		const Built_t quad = QuadStrip(mesh, 1);
		DravikMeshHitTestQuery_t query;
		query.m_Rays.AddToTail(Ray(c.m_Start, c.m_Delta));
		query.m_nFlags = c.m_nFlags;
		int owner = 0;
		EXPECT_EQ(mesh.HitTestRays(query, &owner), c.m_bHit) << c.m_pName;
		ASSERT_EQ(query.m_Hits.Count(), c.m_bHit ? 1 : 0) << c.m_pName;
		if (c.m_bHit)
		{
			const DravikMeshHitRecord_t& hit = query.m_Hits[0];
			EXPECT_EQ(hit.m_pOwner, &owner);
			EXPECT_EQ(hit.m_hFace, quad.m_Faces[0]);
			EXPECT_NEAR(hit.m_flFraction, c.m_flFraction, 1e-5f) << c.m_pName;
			ExpectNearTrace(hit.m_vPoint, Vector(0.5f, 0.5f, 0), c.m_pName);
		}
	}
}

TEST(DravikPolyMeshRayTrace, SeveralRaysKeepTheNearestHitOfEachFace)
{
	CDravikPolyMesh mesh;
	const Built_t strip = QuadStrip(mesh, 2);
	DravikMeshHitTestQuery_t query;
	query.m_Rays.AddToTail(Ray(Vector(0.5f, 0.5f, 10), Vector(0, 0, -20))); // face 0 at 0.5
	query.m_Rays.AddToTail(Ray(Vector(0.25f, 0.5f, 5), Vector(0, 0, -20))); // face 0 at 0.25: nearer
	query.m_Rays.AddToTail(Ray(Vector(1.5f, 0.5f, 10), Vector(0, 0, -10))); // face 1 at 1.0
	query.m_Rays.AddToTail(Ray(Vector(0.75f, 0.5f, 5), Vector(0, 0, -20))); // face 0 at 0.25 again: not strictly nearer
	query.m_Rays.AddToTail(Ray(Vector(9, 9, 10), Vector(0, 0, -20)));       // nothing
	int owner = 0;
	ASSERT_TRUE(mesh.HitTestRays(query, &owner));
	ASSERT_EQ(query.m_Hits.Count(), 2);
	EXPECT_EQ(query.m_Hits[0].m_hFace, strip.m_Faces[0]);
	EXPECT_NEAR(query.m_Hits[0].m_flFraction, 0.25f, 1e-5f);
	ExpectNearTrace(query.m_Hits[0].m_vPoint, Vector(0.25f, 0.5f, 0), "the second ray's hit");
	EXPECT_EQ(query.m_Hits[1].m_hFace, strip.m_Faces[1]);
	EXPECT_NEAR(query.m_Hits[1].m_flFraction, 1.0f, 1e-5f);
	for (const DravikMeshHitRecord_t& hit : query.m_Hits)
	{
		EXPECT_EQ(hit.m_pOwner, &owner);
		EXPECT_NEAR(hit.m_vNormal.Length(), 1.0f, 1e-5f);
	}

	// Stopping after the first ray that hit something.
	DravikMeshHitTestQuery_t first;
	first.m_nFlags = DRAVIK_HITTEST_FIRST_HIT_RAY;
	first.m_Rays.AddToTail(Ray(Vector(9, 9, 10), Vector(0, 0, -20)));
	first.m_Rays.AddToTail(Ray(Vector(0.5f, 0.5f, 10), Vector(0, 0, -20)));
	first.m_Rays.AddToTail(Ray(Vector(1.5f, 0.5f, 10), Vector(0, 0, -20)));
	ASSERT_TRUE(mesh.HitTestRays(first, &owner));
	ASSERT_EQ(first.m_Hits.Count(), 1);
	EXPECT_EQ(first.m_Hits[0].m_hFace, strip.m_Faces[0]);
}

TEST(DravikPolyMeshRayTrace, AllHitsFlagKeepsEveryFaceAlongTheRay)
{
	// Two quads stacked at z = 1 and z = 0, both facing up.
	CDravikPolyMesh mesh;
	const Built_t stack =
	    Build(mesh, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
	          {{0, 1, 2, 3}, {4, 5, 6, 7}});
	struct Case_t
	{
		uint32 m_nFlags;
		int m_nHits;
	} cases[] = {{0, 1}, {DRAVIK_HITTEST_ALL_HITS, 2}};
	for (const Case_t& c : cases)
	{
		DravikMeshHitTestQuery_t query;
		query.m_nFlags = c.m_nFlags;
		// Off the quads' diagonals, so each face is struck through one triangle.
		query.m_Rays.AddToTail(Ray(Vector(0.25f, 0.6f, 10), Vector(0, 0, -20)));
		int owner = 0;
		ASSERT_TRUE(mesh.HitTestRays(query, &owner));
		ASSERT_EQ(query.m_Hits.Count(), c.m_nHits) << "flags " << c.m_nFlags;
		EXPECT_EQ(query.m_Hits[0].m_hFace, stack.m_Faces[0]); // the nearest first
		EXPECT_NEAR(query.m_Hits[0].m_flFraction, 0.45f, 1e-5f);
		if (c.m_nHits == 2)
		{
			EXPECT_EQ(query.m_Hits[1].m_hFace, stack.m_Faces[1]);
		}
	}
}

TEST(DravikPolyMeshRayTrace, MeshesWithoutFacesOrRaysHitNothing)
{
	CDravikPolyMesh empty;
	empty.EnsureStandardStreams();
	DravikMeshHitTestQuery_t query;
	query.m_Rays.AddToTail(Ray(Vector(0, 0, 10), Vector(0, 0, -20)));
	int owner = 0;
	EXPECT_FALSE(empty.HitTestRays(query, &owner));
	EXPECT_EQ(empty.GetRayTraceEnvironment(false), nullptr); // no build for a mesh without faces

	CDravikPolyMesh mesh;
	QuadStrip(mesh, 1);
	DravikMeshHitTestQuery_t noRays;
	EXPECT_FALSE(mesh.HitTestRays(noRays, &owner));
	EXPECT_EQ(noRays.m_Hits.Count(), 0);
}
