// Paths and tubes at their edges: a single node, coinciding and collinear nodes, a closed loop of two nodes, and the
// collision tube and samples each of them gives.
#include "pathtestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/paths/tubemesh.h>
#include <mathlib/nameddatastream.h>
#include <mathlib/pathcurve.h>

#include <cmath>
#include <limits>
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

TEST_F(PathDegenerateTest, ACurveThatIsNoFiniteNumberIsNotSampledAndTheWarningNamesThePath)
{
	// A node or tangent that is no number, infinite or so large that the curve's terms overflow would turn the
	// samples of its segments, and with a spline every segment it bends, into non-numbers; nodes so far apart that
	// their distance overflows give finite samples but an infinite length, for which the spacing asks a million
	// samples per segment, past the path's sample bound.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct Case_t
	{
		const char* label;
		int32 type;
		std::vector<Vector> origins;
		Vector weighted; // the second node's stored tangents, Weighted, when not zero
	};
	const Case_t cases[] = {
		{"origin no number", PATH_INTERPOLATION_TYPE_SPLINE,
			{Vector(0, 0, 0), Vector(100, 0, 0), Vector(nan, 0, 0), Vector(0, 100, 50)}, Vector(0, 0, 0)},
		{"origin infinite", PATH_INTERPOLATION_TYPE_LINEAR,
			{Vector(0, 0, 0), Vector(100, 0, 0), Vector(0, -inf, 0)}, Vector(0, 0, 0)},
		{"origin near the float limit", PATH_INTERPOLATION_TYPE_SPLINE,
			{Vector(0, 0, 0), Vector(3e38f, 0, 0), Vector(0, 100, 0)}, Vector(0, 0, 0)},
		{"tangent infinite", PATH_INTERPOLATION_TYPE_BEZIER, {Vector(0, 0, 0), Vector(100, 0, 0), Vector(200, 0, 0)},
			Vector(0, 0, inf)},
		{"length overflows", PATH_INTERPOLATION_TYPE_BEZIER,
			{Vector(0, 0, 0), Vector(1e22f, 0, 0), Vector(2e22f, 0, 0), Vector(3e22f, 0, 0)}, Vector(0, 0, 0)},
	};
	for (const Case_t& c : cases)
	{
		CMapPath* path = MakeConvertedPath("path_plain", c.type, c.origins);
		path->SetName("bad_rope");
		const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
		for (CMapPathNode* node : nodes)
		{
			node->SetTangent(0, BEZIER_PATH_TANGENT_WEIGHTED, node == nodes[1] ? -c.weighted : Vector(0, 0, 0), false);
			node->SetTangent(1, BEZIER_PATH_TANGENT_WEIGHTED, node == nodes[1] ? c.weighted : Vector(0, 0, 0), false);
		}
		for (int32 mode : {PATH_SAMPLE_SPACING, PATH_SAMPLE_TOLERANCE})
		{
			SCOPED_TRACE(std::string(c.label) + (mode == PATH_SAMPLE_SPACING ? ", spacing" : ", tolerance"));
			testsupport::CLogCapture log;
			CUtlVector<Vector> points, colors;
			CUtlVector<float> radii, parameters;
			CUtlVector<int> starts;
			path->SamplePath(mode, mode == PATH_SAMPLE_SPACING ? 10.0f : 1.0f, &points, &colors, &radii, &parameters,
				&starts, nullptr);
			EXPECT_TRUE(DegenerateAllFinite(points));
			// Finite samples of an unmeasurable curve are kept only within the bound (tolerance mode).
			if (!points.IsEmpty())
			{
				EXPECT_LE(points.Count(), kMaxPathSamplePoints);
				continue;
			}
			EXPECT_EQ(colors.Count(), 0);
			EXPECT_EQ(radii.Count(), 0);
			EXPECT_EQ(parameters.Count(), 0);
			ASSERT_EQ(starts.Count(), int(c.origins.size()));
			for (int s : starts)
				EXPECT_EQ(s, -1);
			EXPECT_TRUE(log.Has((std::string("\"") + path->GetName() + "\"").c_str())) << log.All();
			EXPECT_TRUE(log.Has("no finite")) << log.All();
		}
		// The curve object the smart-prop path shape places along is not built either: measured, its parameters
		// would be non-numbers and every place along it one too.
		{
			SCOPED_TRACE(std::string(c.label) + ", curve object");
			testsupport::CLogCapture log;
			CPathCurve curve;
			const Vector good[] = {Vector(0, 0, 0), Vector(10, 0, 0)};
			ASSERT_TRUE(curve.BuildFromPositions(good, 2, PATH_INTERPOLATION_SPLINE));
			for (int32 space : {PATH_SPACE_PATH, PATH_SPACE_WORLD})
			{
				EXPECT_FALSE(path->BuildPathCurve(space, &curve));
				EXPECT_EQ(curve.GetPointCount(), 0) << "a curve refused holds nothing";
				Vector at;
				EXPECT_FALSE(curve.Evaluate(0.5f, &at, nullptr, 1));
			}
			EXPECT_TRUE(log.Has((std::string("\"") + path->GetName() + "\"").c_str())) << log.All();
			EXPECT_TRUE(log.Has("no finite")) << log.All();
		}
		// The compile's collision tube and particle points are made from these samples: none carries a non-number.
		path->SetKeyValue("static_collision", "1");
		path->SetKeyValue("radius", "2");
		CUtlVector<int32> indices;
		CUtlVector<Vector> positions, normals;
		path->BuildCollisionMesh(&indices, &positions, &normals);
		EXPECT_TRUE(DegenerateAllFinite(positions)) << c.label;
		EXPECT_TRUE(DegenerateAllFinite(normals)) << c.label;
	}
}
