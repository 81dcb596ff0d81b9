// A path node whose "radius_scale" is no finite number ("nan", an infinity, a value too large for a float) reads as
// a node without the key: the samples of its segments, and so the cable's tube, ray-trace triangles, collision and
// bounds, stay finite, and the other nodes keep their radii.
#include "cabletestsupport.h"

#include <raytrace/raytrace.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// An empty list passes, so the same check also serves a cable that builds no geometry; a test that
// needs vertices or triangles has to check their count as well.
bool CableNonFiniteAllFinite(const CUtlVector<Vector>& points)
{
	for (const Vector& p : points)
	{
		if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
			return false;
	}
	return true;
}

class CableNonFiniteScaleTest : public CableDocTest
{
};
} // namespace

TEST_F(CableNonFiniteScaleTest, AScaleThatIsNoNumberCountsAsAbsent)
{
	for (const char* className : {"cable_static", "water_tube"})
	{
		// "1e39" is a well-formed number in text, but the largest float is about 3.4e38, so as a
		// scale it belongs with the infinities.
		for (const char* text : {"nan", "inf", "-inf", "1e39"})
		{
			SCOPED_TRACE(std::string(className) + " with the scale " + text);
			CMapCable* cable = MakeCable(className, {Vector(0, 0, 0), Vector(64, 0, 0), Vector(128, 0, 32)});
			ASSERT_NE(cable, nullptr);
			// Node 1 is the middle one and ends both segments, so a bad value here could spread
			// either way; the scales of nodes 0 and 2 show whether it did.
			PathNodesOf(cable)[1]->SetKeyValue("radius_scale", text);

			// The samples: the node reads as scale 0, its neighbours keep their 1.
			CUtlVector<Vector> samples;
			CUtlVector<float> scales;
			CUtlVector<int> starts;
			// starts holds one index into scales for each node, so three nodes give three entries.
			// The count is asserted first because the checks after it index with those entries.
			cable->SamplePath(PATH_SAMPLE_SPACING, cable->GetTessellationSpacing(), &samples, nullptr, &scales,
				nullptr, &starts, nullptr);
			ASSERT_EQ(starts.Count(), 3);
			EXPECT_EQ(scales[starts[0]], 1.0f);
			EXPECT_EQ(scales[starts[1]], 0.0f);
			EXPECT_EQ(scales[starts[2]], 1.0f);
			// With the middle node at 0 the largest scale is the neighbours' 1, so the greatest
			// radius is the plain radius times 1. A leaked nan would fail here, as it equals
			// nothing.
			EXPECT_FLOAT_EQ(cable->GetMaxRadius(), cable->GetRadius());

			CUtlVector<int32> indices;
			CUtlVector<CableVertex_t> vertices;
			cable->BuildSolidVertices(&indices, &vertices);
			ASSERT_GT(vertices.Count(), 0);
			CUtlVector<Vector> positions;
			for (const CableVertex_t& vertex : vertices)
				positions.AddToTail(vertex.m_vPosition);
			EXPECT_TRUE(CableNonFiniteAllFinite(positions)) << "solid vertices";

			CUtlVector<IProceduralUpdateJob*> jobs;
			cable->CreateProceduralUpdateJobs(&jobs);
			ASSERT_EQ(jobs.Count(), 1);
			// The three steps run in this order on the calling thread, and the triangles are read
			// only after Finish. The job belongs to the caller, which deletes it.
			jobs[0]->Prepare();
			jobs[0]->Execute();
			jobs[0]->Finish();
			delete jobs[0];
			EXPECT_GT(cable->GetCableRayTracingEnvironment().GetTriangleCount(), 0) << "ray-trace triangles";

			CUtlVector<int32> collisionIndices;
			CUtlVector<Vector> collisionPositions, collisionNormals;
			cable->BuildCollisionMesh(&collisionIndices, &collisionPositions, &collisionNormals);
			EXPECT_GT(collisionIndices.Count(), 0);
			EXPECT_TRUE(CableNonFiniteAllFinite(collisionPositions)) << "collision positions";

			BoundingBox_t world, local;
			cable->AddContentBounds(world, local);
			CUtlVector<Vector> corners;
			corners.AddToTail(world.m_vMinBounds);
			corners.AddToTail(world.m_vMaxBounds);
			EXPECT_TRUE(CableNonFiniteAllFinite(corners)) << "bounds";
		}
	}
}

TEST_F(CableNonFiniteScaleTest, ANodeThatIsNoNumberLeavesTheCableWithoutGeometryInsteadOfNonNumbers)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	for (const char* className : {"cable_static", "water_tube"})
	{
		for (const Vector& bad : {Vector(nan, 0, 0), Vector(0, inf, 0)})
		{
			SCOPED_TRACE(std::string(className) + " with a node at " + std::to_string(bad.x) + " " +
				std::to_string(bad.y));
			// The bad node ends both segments, so no segment of this path has two finite ends and
			// the whole cable is expected to give no triangles.
			CMapCable* cable = MakeCable(className, {Vector(0, 0, 0), bad, Vector(128, 0, 32)},
				PATH_INTERPOLATION_TYPE_SPLINE);
			ASSERT_NE(cable, nullptr);

			CUtlVector<int32> indices;
			CUtlVector<CableVertex_t> vertices;
			cable->BuildSolidVertices(&indices, &vertices);
			CUtlVector<Vector> positions;
			for (const CableVertex_t& vertex : vertices)
				positions.AddToTail(vertex.m_vPosition);
			// Vertices may or may not be made, but none may hold a non-number; the index count of
			// 0 is what shows that there are no triangles.
			EXPECT_TRUE(CableNonFiniteAllFinite(positions)) << "solid vertices";
			EXPECT_EQ(indices.Count(), 0);

			CUtlVector<IProceduralUpdateJob*> jobs;
			cable->CreateProceduralUpdateJobs(&jobs);
			// The number of jobs is left open: with none the loop does nothing, and any that exist
			// must leave the environment empty.
			for (IProceduralUpdateJob* job : jobs)
			{
				job->Prepare();
				job->Execute();
				job->Finish();
				delete job;
			}
			EXPECT_EQ(cable->GetCableRayTracingEnvironment().GetTriangleCount(), 0) << "ray-trace triangles";

			CUtlVector<int32> collisionIndices;
			CUtlVector<Vector> collisionPositions, collisionNormals;
			cable->BuildCollisionMesh(&collisionIndices, &collisionPositions, &collisionNormals);
			EXPECT_EQ(collisionIndices.Count(), 0);
			EXPECT_TRUE(CableNonFiniteAllFinite(collisionPositions)) << "collision positions";
		}
	}
}

TEST_F(CableNonFiniteScaleTest, AFiniteScaleTooLargeForTheTubeGivesFiniteGeometry)
{
	// A scale that is a float but so large that the tube's sizes, or their squares in its face normals, are not:
	// the tube, its normals, its collision and its bounds must still be numbers.
	for (const char* className : {"cable_static", "water_tube"})
	{
		// 1e30 times the radius of 16 is 1.6e31, a float whose square is not; 2e37 gives 3.2e38,
		// just under the float limit of about 3.4e38, and 3e38 goes past it.
		for (const char* text : {"1e30", "1e36", "2e37", "3e38", "-3e38"})
		{
			SCOPED_TRACE(std::string(className) + " with the scale " + text);
			CMapCable* cable = MakeCable(className, {Vector(0, 0, 0), Vector(64, 0, 0), Vector(128, 0, 32)});
			ASSERT_NE(cable, nullptr);
			PathNodesOf(cable)[1]->SetKeyValue("radius_scale", text);
			EXPECT_TRUE(std::isfinite(cable->GetMaxRadius())) << cable->GetMaxRadius();
			// The node's scale is held at a million, its sign kept; its neighbours keep theirs.
			CUtlVector<Vector> samples;
			CUtlVector<float> scales;
			CUtlVector<int> starts;
			cable->SamplePath(PATH_SAMPLE_SPACING, cable->GetTessellationSpacing(), &samples, nullptr, &scales,
				nullptr, &starts, nullptr);
			ASSERT_EQ(starts.Count(), 3);
			EXPECT_EQ(scales[starts[0]], 1.0f);
			// A million is exact in a float, so plain equality works. "-3e38" starts with a minus
			// and so expects -1e6.
			EXPECT_EQ(scales[starts[1]], text[0] == '-' ? -1e6f : 1e6f);
			EXPECT_EQ(scales[starts[2]], 1.0f);

			CUtlVector<int32> indices;
			CUtlVector<CableVertex_t> vertices;
			cable->BuildSolidVertices(&indices, &vertices);
			CUtlVector<Vector> positions, normals;
			for (const CableVertex_t& vertex : vertices)
			{
				positions.AddToTail(vertex.m_vPosition);
				normals.AddToTail(vertex.m_vNormal);
			}
			EXPECT_TRUE(CableNonFiniteAllFinite(positions)) << "solid vertices";
			// At the held scale the radius is 16 * 1e6 = 1.6e7, whose square, 2.56e14, still fits
			// in a float.
			EXPECT_TRUE(CableNonFiniteAllFinite(normals)) << "solid normals";

			CUtlVector<int32> collisionIndices;
			CUtlVector<Vector> collisionPositions, collisionNormals;
			cable->BuildCollisionMesh(&collisionIndices, &collisionPositions, &collisionNormals);
			EXPECT_TRUE(CableNonFiniteAllFinite(collisionPositions)) << "collision positions";
			EXPECT_TRUE(CableNonFiniteAllFinite(collisionNormals)) << "collision normals";

			BoundingBox_t world, local;
			cable->AddContentBounds(world, local);
			CUtlVector<Vector> corners;
			corners.AddToTail(world.m_vMinBounds);
			corners.AddToTail(world.m_vMaxBounds);
			EXPECT_TRUE(CableNonFiniteAllFinite(corners)) << "bounds";
			m_pDoc->RemoveObject(cable, 0);
		}
	}
}
