// The path as a curve: effective tangents by path and node type, segment lengths, control points in both spaces,
// sampling with colours, radius scales and parameters, and the bound on the number of samples.
#include "pathtestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mathlib/boundingbox.h>

#include <cmath>
#include <limits>

namespace
{
class PathCurveTest : public PathDocTest
{
};

void ExpectPathVectorNear(const Vector& actual, const Vector& expected, const char* label)
{
	pathtest::ExpectPathVectorNear(actual, expected, label, 1e-4f);
}
} // namespace

TEST_F(PathCurveTest, TangentRulesFollowThePathTypeOrTheNodeType)
{
	// Nodes at (0,0,0), (30,0,0), (30,60,0): the middle node's neighbours are 30 and 60 away.
	struct Case_t
	{
		const char* label;
		int32 pathType;
		int32 nodeType;
		Vector stored;
		Vector in, out;
	};
	const Case_t cases[] = {
		// Linear: towards the neighbour on the side, a third of the way.
		{"linear", PATH_INTERPOLATION_TYPE_LINEAR, BEZIER_PATH_TANGENT_WEIGHTED, Vector(9, 9, 9), Vector(-10, 0, 0),
			Vector(0, 20, 0)},
		// Spline: along the chord between the neighbours, a third of the side's distance.
		{"spline", PATH_INTERPOLATION_TYPE_SPLINE, BEZIER_PATH_TANGENT_LINEAR, Vector(0, 0, 0),
			Vector(-0.4472136f, -0.8944272f, 0) * 10.0f, Vector(0.4472136f, 0.8944272f, 0) * 20.0f},
		// Piecewise Bezier takes the node's types: Unweighted keeps the direction, Weighted the vector.
		{"unweighted", PATH_INTERPOLATION_TYPE_BEZIER, BEZIER_PATH_TANGENT_UNWEIGHTED, Vector(0, 0, 5),
			Vector(0, 0, 10), Vector(0, 0, 20)},
		{"weighted", PATH_INTERPOLATION_TYPE_BEZIER, BEZIER_PATH_TANGENT_WEIGHTED, Vector(1, 2, 3), Vector(1, 2, 3),
			Vector(1, 2, 3)},
	};
	for (const Case_t& c : cases)
	{
		CMapPath* path = MakeConvertedPath("path_plain", c.pathType,
			{Vector(0, 0, 0), Vector(30, 0, 0), Vector(30, 60, 0)});
		CMapPathNode* middle = PathNodesOf(path)[1];
		middle->SetTangent(0, c.nodeType, c.stored, false);
		middle->SetTangent(1, c.nodeType, c.stored, false);
		ExpectPathVectorNear(middle->EvaluateTangent(0), c.in, c.label);
		ExpectPathVectorNear(middle->EvaluateTangent(1), c.out, c.label);
	}

	// On an open spline the ends have no tangent outwards, and the first out tangent follows its segment.
	CMapPath* open = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_SPLINE,
		{Vector(0, 0, 0), Vector(30, 0, 0), Vector(30, 60, 0)});
	const std::vector<CMapPathNode*> nodes = PathNodesOf(open);
	EXPECT_EQ(nodes[0]->EvaluateTangent(0), Vector(0, 0, 0));
	EXPECT_EQ(nodes[2]->EvaluateTangent(1), Vector(0, 0, 0));
	ExpectPathVectorNear(nodes[0]->EvaluateTangent(1), Vector(10, 0, 0), "first out");

	// A node outside a path uses its own types and no neighbours.
	CMapPathNode* loose = CreateMapPathNode(m_pDoc->GetFileId(), "n", __FILE__, __LINE__);
	loose->SetTangent(1, BEZIER_PATH_TANGENT_WEIGHTED, Vector(4, 0, 0), false);
	EXPECT_EQ(loose->EvaluateTangent(1), Vector(4, 0, 0));
	EXPECT_EQ(loose->CalcSegmentLength(), 0.0f);
}

TEST_F(PathCurveTest, SegmentLengthsByPathTypeAndTheClosingSegment)
{
	CMapPath* path = MakeConvertedPath("path_loop", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(3, 4, 0), Vector(3, 4, 12)});
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	EXPECT_FLOAT_EQ(nodes[0]->CalcSegmentLength(), 5.0f);
	EXPECT_EQ(nodes[2]->CalcSegmentLength(), 0.0f) << "open: no next node";
	path->SetClosedLoop(true);
	EXPECT_FLOAT_EQ(nodes[2]->CalcSegmentLength(), 13.0f) << "the closing segment counts";
	EXPECT_FLOAT_EQ(path->CalcPathLength(), 30.0f);

	// Collinear spline nodes give straight segments: the Bezier length equals the distance.
	CMapPath* spline = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_SPLINE,
		{Vector(0, 0, 0), Vector(8, 0, 0), Vector(20, 0, 0)});
	EXPECT_NEAR(spline->CalcPathLength(), 20.0f, 1e-3f);
}

TEST_F(PathCurveTest, ControlPointsInPathAndWorldSpace)
{
	CMapPath* path = MakeConvertedPath("path_loop", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(100, 0, 0), Vector(100, 30, 0)});
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	path->OnPathNodeChanged(nodes[0]);
	ASSERT_EQ(path->GetOrigin(), Vector(100, 0, 0));
	path->SetAngles(QAngle(0, 90, 0));
	ASSERT_EQ(nodes[0]->GetOrigin(), Vector(100, 0, 0)) << "turning the path about its origin keeps the first node";

	CUtlVector<PathCurvePoint_t> world;
	CUtlVector<CMapPathNode*> listed;
	path->GetControlPoints(PATH_SPACE_WORLD, &world, &listed);
	ASSERT_EQ(world.Count(), 2);
	ASSERT_EQ(listed.Count(), 2);
	EXPECT_EQ(listed[1], nodes[1]);
	EXPECT_EQ(world[0].m_vPosition, nodes[0]->GetOrigin());
	EXPECT_EQ(world[1].m_vPosition, nodes[1]->GetOrigin());

	CUtlVector<PathCurvePoint_t> local;
	path->GetControlPoints(PATH_SPACE_PATH, &local, nullptr);
	ASSERT_EQ(local.Count(), 2);
	ExpectPathVectorNear(local[0].m_vPosition, Vector(0, 0, 0), "first, path space");
	const Vector offset = nodes[1]->GetOrigin() - nodes[0]->GetOrigin();
	// The path is turned a quarter about z: its x axis is the world's y axis.
	ExpectPathVectorNear(local[1].m_vPosition, Vector(offset.y, -offset.x, 0), "second, path space");
	ExpectPathVectorNear(local[0].m_vOutTangent, Vector(offset.y, -offset.x, 0) / 3.0f, "tangent turned too");

	// A supported closed loop repeats the first record and node at the end.
	path->SetClosedLoop(true);
	path->GetControlPoints(PATH_SPACE_WORLD, &world, &listed);
	ASSERT_EQ(world.Count(), 3);
	EXPECT_EQ(world[2].m_vPosition, world[0].m_vPosition);
	EXPECT_EQ(listed[2], nodes[0]);
}

TEST_F(PathCurveTest, SamplingInterpolatesColoursRadiiAndParameters)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(10, 0, 0), Vector(10, 28, 0)});
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	nodes[0]->SetKeyValue("radius_scale", "2");
	nodes[1]->SetKeyValue("radius_scale", "4");
	nodes[2]->ClearKey("radius_scale");
	nodes[0]->SetKeyValue("color_tint", "0 0 0");
	nodes[1]->SetKeyValue("color_tint", "255 255 255");

	CUtlVector<Vector> points, colors;
	CUtlVector<float> radii, parameters;
	CUtlVector<int> starts;
	CUtlVector<CMapPathNode*> sampledNodes;
	path->SamplePath(PATH_SAMPLE_SPACING, 5.0f, &points, &colors, &radii, &parameters, &starts, &sampledNodes);
	// 10 units at 5: four points at least; 28 units: six. The joint is shared.
	ASSERT_EQ(points.Count(), 4 + 6 - 1);
	ASSERT_EQ(starts.Count(), 3);
	EXPECT_EQ(starts[0], 0);
	EXPECT_EQ(starts[1], 3);
	EXPECT_EQ(starts[2], 8);
	EXPECT_EQ(sampledNodes.Count(), 3);
	ExpectPathVectorNear(points[3], Vector(10, 0, 0), "joint");
	ExpectPathVectorNear(points[8], Vector(10, 28, 0), "end");

	EXPECT_FLOAT_EQ(radii[0], 2.0f);
	EXPECT_FLOAT_EQ(radii[3], 4.0f);
	EXPECT_FLOAT_EQ(radii[8], 0.0f) << "a node without the key scales by 0";
	EXPECT_FLOAT_EQ(parameters[0], 0.0f);
	EXPECT_FLOAT_EQ(parameters[3], 0.5f);
	EXPECT_FLOAT_EQ(parameters[8], 1.0f);
	EXPECT_EQ(colors[0], Vector(0, 0, 0));
	EXPECT_EQ(colors[3], Vector(1, 1, 1));
	EXPECT_GT(colors[1].x, 0.0f);
	EXPECT_LT(colors[1].x, 1.0f);

	// Fewer than two control points: segment starts and nodes emptied, the rest left alone.
	CMapPath* single = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR, {Vector(0, 0, 0)});
	single->SamplePath(PATH_SAMPLE_SPACING, 5.0f, &points, &colors, &radii, &parameters, &starts, &sampledNodes);
	EXPECT_EQ(points.Count(), 9);
	EXPECT_EQ(starts.Count(), 0);
	EXPECT_EQ(sampledNodes.Count(), 0);
}

TEST_F(PathCurveTest, ASpacingThatIsNotPositiveSamplesFourPointsPerSegment)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_SPLINE,
		{Vector(0, 0, 0), Vector(100, 0, 0), Vector(100, 100, 0), Vector(0, 100, 50)});
	const float spacings[] = {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), 1000.0f};
	for (float spacing : spacings)
	{
		CUtlVector<Vector> points;
		path->SamplePath(PATH_SAMPLE_SPACING, spacing, &points, nullptr, nullptr, nullptr, nullptr, nullptr);
		EXPECT_EQ(points.Count(), 3 * 3 + 1) << "spacing " << spacing;
	}

	// Tolerance mode on a segment of zero length takes every pass: 256 equal points.
	CMapPath* point = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_SPLINE, {Vector(1, 1, 1), Vector(1, 1, 1)});
	CUtlVector<Vector> points;
	point->SamplePath(PATH_SAMPLE_TOLERANCE, 1.0f, &points, nullptr, nullptr, nullptr, nullptr, nullptr);
	ASSERT_EQ(points.Count(), 256);
	EXPECT_EQ(points[255], Vector(1, 1, 1));
}

TEST_F(PathCurveTest, AFineSpacingIsWidenedToTheSampleBoundWithOneWarning)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(1000, 0, 0), Vector(1000, 1000, 0)});
	path->SetName("long_rope");
	testsupport::CLogCapture log;
	CUtlVector<Vector> points;
	CUtlVector<int> starts;
	path->SamplePath(PATH_SAMPLE_SPACING, 0.0001f, &points, nullptr, nullptr, nullptr, &starts, nullptr);
	EXPECT_LE(points.Count(), kMaxPathSamplePoints);
	EXPECT_GT(points.Count(), kMaxPathSamplePoints / 2) << "widened only as far as needed";
	ASSERT_EQ(starts.Count(), 3);
	EXPECT_EQ(starts[2], points.Count() - 1);
	EXPECT_EQ(log.m_Lines.size(), 1u);
	EXPECT_NE(log.m_Text.find("long_rope"), std::string::npos) << log.m_Text;

	// A spacing within the bound is kept and says nothing.
	testsupport::CLogCapture quiet;
	path->SamplePath(PATH_SAMPLE_SPACING, 10.0f, &points, nullptr, nullptr, nullptr, nullptr, nullptr);
	// ceil(1000 / 10) samples per segment, the joint shared.
	EXPECT_GE(points.Count(), 100 + 100 - 1);
	EXPECT_LE(points.Count(), 101 + 101 - 1);
	EXPECT_TRUE(quiet.m_Lines.empty());
}

TEST_F(PathCurveTest, BoundsCoverTheCurveAndCurveObjectNeedsTwoPoints)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_SPLINE,
		{Vector(0, 0, 0), Vector(50, 50, 0), Vector(100, 0, 0)});
	BoundingBox_t world, local;
	path->AddContentBounds(world, local);
	EXPECT_NEAR(world.m_vMinBounds.x, 0.0f, 1e-3f);
	EXPECT_NEAR(world.m_vMaxBounds.x, 100.0f, 1e-3f);
	// The middle node's spline tangent is level, so the curve's top is that node.
	EXPECT_NEAR(world.m_vMaxBounds.y, 50.0f, 1e-3f);
	EXPECT_EQ(local.m_vMinBounds, world.m_vMinBounds) << "an unturned path at the origin: the spaces agree";

	CPathCurve curve;
	EXPECT_TRUE(path->BuildPathCurve(PATH_SPACE_WORLD, &curve));
	EXPECT_EQ(curve.GetPointCount(), 3);
	EXPECT_NEAR(curve.GetTotalLength(), path->CalcPathLength(), 1e-2f);
	CMapPath* single = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_SPLINE, {Vector(0, 0, 0)});
	EXPECT_FALSE(single->BuildPathCurve(PATH_SPACE_WORLD, &curve));
	EXPECT_EQ(curve.GetPointCount(), 0);
}

TEST(PathControlPointList, InsertingZeroFilledRecordsMovesTheTail)
{
	CUtlVector<PathCurvePoint_t> points;
	points.SetCount(2);
	points[0].m_vPosition = Vector(1, 0, 0);
	points[1].m_vPosition = Vector(2, 0, 0);
	points[1].m_vInTangent = Vector(5, 5, 5);
	InsertControlPoints(points, 1, 2);
	ASSERT_EQ(points.Count(), 4);
	EXPECT_EQ(points[0].m_vPosition, Vector(1, 0, 0));
	EXPECT_EQ(points[1].m_vPosition, Vector(0, 0, 0));
	EXPECT_EQ(points[2].m_vInTangent, Vector(0, 0, 0));
	EXPECT_EQ(points[3].m_vPosition, Vector(2, 0, 0));
	EXPECT_EQ(points[3].m_vInTangent, Vector(5, 5, 5));
}

TEST_F(PathCurveTest, ThePathLengthIsTheSumOfTheSegmentLengths)
{
	const std::vector<Vector> points = {Vector(0, 0, 0), Vector(40, 10, 0), Vector(60, 70, 20), Vector(-10, 50, 0)};
	for (int32 type : {PATH_INTERPOLATION_TYPE_LINEAR, PATH_INTERPOLATION_TYPE_SPLINE, PATH_INTERPOLATION_TYPE_BEZIER})
	{
		for (bool closed : {false, true})
		{
			CMapPath* path = MakeConvertedPath("path_loop", type, points);
			path->SetClosedLoop(closed);
			std::vector<CMapPathNode*> nodes = PathNodesOf(path);
			nodes[1]->SetTangent(0, BEZIER_PATH_TANGENT_WEIGHTED, Vector(-5, 0, 9), true);
			nodes[2]->SetTangent(1, BEZIER_PATH_TANGENT_UNWEIGHTED, Vector(0, 3, 0), false);
			float sum = 0.0f;
			for (const CMapPathNode* node : nodes)
				sum += node->CalcSegmentLength();
			EXPECT_GT(sum, 0.0f);
			EXPECT_FLOAT_EQ(path->CalcPathLength(), sum) << "type " << type << (closed ? " closed" : " open");
		}
	}
}
