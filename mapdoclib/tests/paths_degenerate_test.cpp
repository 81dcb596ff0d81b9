// Paths and tubes at their edges: a single node, coinciding and collinear nodes, a closed loop of two nodes, and the
// collision tube and samples each of them gives.
#include "pathtestsupport.h"

#include <mapdoclib/paths/tubemesh.h>
#include <mathlib/nameddatastream.h>

#include <cmath>
#include <vector>

namespace
{
class PathDegenerateTest : public PathDocTest
{
};

bool DegenerateAllFinite(const CUtlVector<Vector>& list)
{
	for (const Vector& v : list)
	{
		if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
			return false;
	}
	return true;
}
} // namespace

TEST_F(PathDegenerateTest, ASingleNodeSamplesNothingAndBuildsNoTube)
{
	CMapPath* path = MakeConvertedPath("path_loop", PATH_INTERPOLATION_TYPE_SPLINE, {Vector(5, 6, 7)});
	path->SetClosedLoop(true);
	CUtlVector<PathCurvePoint_t> controls;
	path->GetControlPoints(PATH_SPACE_WORLD, &controls, nullptr);
	ASSERT_EQ(controls.Count(), 1); // a loop needs two nodes
	EXPECT_EQ(controls[0].m_vInTangent, Vector(0, 0, 0));
	EXPECT_EQ(controls[0].m_vOutTangent, Vector(0, 0, 0));

	// The outputs are left as they were, except the segment starts and nodes, which are emptied.
	CUtlVector<Vector> points, colors;
	points.AddToTail(Vector(9, 9, 9));
	colors.AddToTail(Vector(1, 2, 3));
	CUtlVector<int> starts;
	starts.AddToTail(4);
	path->SamplePath(PATH_SAMPLE_SPACING, 8.0f, &points, &colors, nullptr, nullptr, &starts, nullptr);
	ASSERT_EQ(points.Count(), 1);
	EXPECT_EQ(points[0], Vector(9, 9, 9));
	EXPECT_EQ(colors.Count(), 1);
	EXPECT_EQ(starts.Count(), 0);

	CUtlVector<int32> indices;
	CUtlVector<Vector> positions;
	path->BuildCollisionMesh(&indices, &positions, nullptr);
	EXPECT_EQ(indices.Count(), 0);
	EXPECT_EQ(positions.Count(), 0);
	CNamedDataStreamSet streams;
	EXPECT_FALSE(path->ExportVertexData(&streams));
}

TEST_F(PathDegenerateTest, ACoincidingNodeGivesFourEqualSamplesAndAFiniteTube)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_SPLINE,
		{Vector(0, 0, 0), Vector(40, 0, 0), Vector(40, 0, 0), Vector(80, 0, 0)});
	CUtlVector<Vector> points;
	CUtlVector<int> starts;
	path->SamplePath(PATH_SAMPLE_SPACING, 10.0f, &points, nullptr, nullptr, nullptr, &starts, nullptr);
	ASSERT_EQ(starts.Count(), 4);
	// The middle segment has no length: its four points are all the repeated node.
	EXPECT_EQ(starts[2] - starts[1], 3);
	for (int i = starts[1]; i <= starts[2]; ++i)
		EXPECT_EQ(points[i], Vector(40, 0, 0)) << i;
	// Collinear nodes keep the curve on their line.
	for (int i = 0; i < points.Count(); ++i)
	{
		EXPECT_NEAR(points[i].y, 0.0f, 1e-4f) << i;
		EXPECT_NEAR(points[i].z, 0.0f, 1e-4f) << i;
	}

	path->SetKeyValue("static_collision", "1");
	path->SetKeyValue("radius", "2");
	CUtlVector<int32> indices;
	CUtlVector<Vector> positions, normals;
	path->BuildCollisionMesh(&indices, &positions, &normals);
	ASSERT_GT(positions.Count(), 0);
	EXPECT_TRUE(DegenerateAllFinite(positions));
	EXPECT_TRUE(DegenerateAllFinite(normals));
	// Every ring keeps the radius: the repeated points borrow the direction of the segment before them.
	for (int i = 0; i < positions.Count(); ++i)
		EXPECT_NEAR(std::sqrt(positions[i].y * positions[i].y + positions[i].z * positions[i].z), 2.0f, 1e-3f) << i;
}

TEST_F(PathDegenerateTest, AClosedLoopOfTwoNodesRunsThereAndBack)
{
	CMapPath* path = MakeConvertedPath("path_loop", PATH_INTERPOLATION_TYPE_SPLINE, {Vector(0, 0, 0), Vector(60, 0, 0)});
	path->SetClosedLoop(true);
	CUtlVector<PathCurvePoint_t> controls;
	path->GetControlPoints(PATH_SPACE_WORLD, &controls, nullptr);
	ASSERT_EQ(controls.Count(), 3);
	// Each node's neighbours are both the other node: the spline chord is zero, and so are the tangents.
	for (const PathCurvePoint_t& c : controls)
	{
		EXPECT_EQ(c.m_vInTangent, Vector(0, 0, 0));
		EXPECT_EQ(c.m_vOutTangent, Vector(0, 0, 0));
	}
	EXPECT_EQ(controls[2].m_vPosition, controls[0].m_vPosition);

	CUtlVector<Vector> points;
	CUtlVector<float> parameters;
	path->SamplePath(PATH_SAMPLE_SPACING, 10.0f, &points, nullptr, nullptr, &parameters, nullptr, nullptr);
	ASSERT_GE(points.Count(), 7);
	EXPECT_EQ(points[0], Vector(0, 0, 0));
	EXPECT_EQ(points.Tail(), Vector(0, 0, 0));
	EXPECT_FLOAT_EQ(parameters[0], 0.0f);
	EXPECT_FLOAT_EQ(parameters.Tail(), 1.0f);

	path->SetKeyValue("static_collision", "1");
	path->SetKeyValue("radius", "3");
	CUtlVector<int32> indices;
	CUtlVector<Vector> positions, normals;
	path->BuildCollisionMesh(&indices, &positions, &normals);
	ASSERT_GT(positions.Count(), 0);
	EXPECT_TRUE(DegenerateAllFinite(positions));
	EXPECT_TRUE(DegenerateAllFinite(normals));
	// Six sides and a seam vertex per ring, no caps.
	EXPECT_EQ(positions.Count() % 7, 0);
	EXPECT_EQ(indices.Count(), 36 * (positions.Count() / 7 - 1));
}
