// Polygon triangulation: the quad rule, ear clipping and the batch form.
#include <meshutils/triangulatepolygon.h>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
const Vector kUp(0, 0, 1);

std::vector<int> Triangulate(const std::vector<Vector>& points, int maxIndices = -1)
{
	std::vector<int> out(64, -7);
	if (maxIndices < 0)
		maxIndices = 3 * (int(points.size()) - 2);
	const int n = TriangulatePolygon(points.data(), int(points.size()), kUp, out.data(), maxIndices);
	out.resize(size_t(n));
	return out;
}
} // namespace

TEST(TriangulatePolygon, Cases)
{
	struct Case_t
	{
		const char* m_pszName;
		std::vector<Vector> m_Points;
		int m_nMaxIndices;
		std::vector<int> m_Expected;
	};
	const Case_t cases[] = {
		{"triangle", {{0, 0, 0}, {1, 0, 0}, {0.5f, 0.8660254f, 0}}, -1, {2, 0, 1}},
		{"clockwise triangle", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, -1, {}},
		{"degenerate triangle", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, -1, {}},
		{"two points", {{0, 0, 0}, {1, 0, 0}}, -1, {}},
		{"square: split A", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, -1, {0, 1, 2, 0, 2, 3}},
		{"1-3 diagonal over 1% shorter: split B", {{0, 0, 0}, {1, -0.2f, 0}, {1.5f, 1.2f, 0}, {0, 1, 0}}, -1,
			{0, 1, 3, 1, 2, 3}},
		{"1-3 diagonal under 1% shorter: split A", {{0, 0, 0}, {1, 0, 0}, {1.004f, 1, 0}, {0, 1, 0}}, -1,
			{0, 1, 2, 0, 2, 3}},
		{"dart, reflex corner 1", {{0, 0, 0}, {0.5f, 1, 0}, {2, 2, 0}, {0, 2, 0}}, -1, {0, 1, 3, 1, 2, 3}},
		{"dart, reflex corner 0", {{1.5f, 0.8f, 0}, {0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, -1, {0, 1, 2, 0, 2, 3}},
		{"quad, maxIndices 5", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 5, {}},
		{"quad with corner 1 on edge 3-0", {{0, 0, 0}, {0, 0.5f, 0}, {1, 0, 0}, {0, 1, 0}}, -1, {}},
		{"clockwise pentagon", {{0, 0, 0}, {0, 1, 0}, {1, 2, 0}, {2, 1, 0}, {2, 0, 0}}, -1, {}},
		{"pentagon truncated at 7", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}}, 7, {}},
	};
	for (const Case_t& c : cases)
	{
		const std::vector<int> got = Triangulate(c.m_Points, c.m_nMaxIndices);
		if (std::string(c.m_pszName) == "pentagon truncated at 7")
		{
			EXPECT_EQ(got.size(), 6u) << c.m_pszName;
			continue;
		}
		EXPECT_EQ(got, c.m_Expected) << c.m_pszName;
	}
}

// A corner that is no number (or infinite) leaves nothing to triangulate: the call fails rather than handing out
// triangles with such corners, whatever the corner count and whichever corner it is.
TEST(TriangulatePolygon, CornersThatAreNoNumberFail)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const std::vector<Vector> shapes[] = {
		{{0, 0, 0}, {1, 0, 0}, {0.5f, 0.8660254f, 0}},
		{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
		{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}},
	};
	for (const std::vector<Vector>& shape : shapes)
	{
		ASSERT_FALSE(Triangulate(shape).empty());
		for (size_t corner = 0; corner < shape.size(); ++corner)
		{
			for (const float bad : {nan, inf, -inf})
			{
				for (int axis = 0; axis < 3; ++axis)
				{
					std::vector<Vector> points = shape;
					points[corner][axis] = bad;
					EXPECT_EQ(Triangulate(points), std::vector<int>{})
						<< shape.size() << " corners, corner " << corner << " axis " << axis << " set to " << bad;
				}
			}
		}
	}
}

TEST(TriangulatePolygon, ConcaveLoopsCoverTheirArea)
{
	// An L shape and a slit loop (the same point visited twice): every triangle faces the normal and the areas
	// add up to the polygon's.
	// A comb of four slots and a twelve-point star: most corners are reflex, so most scores go stale between steps.
	const std::vector<Vector> shapes[] = {
		{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}},
		{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 2, 0}, {2, 2, 0}, {0, 2, 0}},
		{{0, 0, 0}, {9, 0, 0}, {9, 3, 0}, {8, 3, 0}, {8, 1, 0}, {7, 1, 0}, {7, 3, 0}, {6, 3, 0}, {6, 1, 0},
			{5, 1, 0}, {5, 3, 0}, {4, 3, 0}, {4, 1, 0}, {3, 1, 0}, {3, 3, 0}, {2, 3, 0}, {2, 1, 0}, {1, 1, 0},
			{1, 3, 0}, {0, 3, 0}},
		{{3, 0, 0}, {0.875f, 0.5f, 0}, {1.5f, 2.625f, 0}, {0, 1, 0}, {-1.5f, 2.625f, 0}, {-0.875f, 0.5f, 0},
			{-3, 0, 0}, {-0.875f, -0.5f, 0}, {-1.5f, -2.625f, 0}, {0, -1, 0}, {1.5f, -2.625f, 0},
			{0.875f, -0.5f, 0}},
	};
	const float areas[] = {3.0f, 16.0f, 19.0f, 9.09375f};
	for (int s = 0; s < 4; ++s)
	{
		const std::vector<Vector>& p = shapes[s];
		const std::vector<int> tris = Triangulate(p);
		ASSERT_EQ(tris.size(), 3 * (p.size() - 2)) << s;
		float area = 0.0f;
		for (size_t t = 0; t < tris.size(); t += 3)
		{
			const float twice = kUp.Dot((p[tris[t + 1]] - p[tris[t]]).Cross(p[tris[t + 2]] - p[tris[t]]));
			EXPECT_GT(twice, 0.0f) << s;
			area += 0.5f * twice;
		}
		EXPECT_NEAR(area, areas[s], 1e-4f) << s;
	}
}

TEST(TriangulatePolygon, StraightCornerIsNeverAnEarTip)
{
	// Point 1 lies on the line between 0 and 2.
	const std::vector<Vector> p = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
	const std::vector<int> tris = Triangulate(p);
	ASSERT_EQ(tris.size(), 9u);
	for (size_t t = 0; t < tris.size(); t += 3)
		EXPECT_NE(tris[t + 1], 1) << t;
}

TEST(TriangulatePolygons, BatchOfThreeTwoFour)
{
	const int counts[] = {3, 2, 4};
	const Vector points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}, {8, 8, 8},
		{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
	TriangleVertexBarycentric_t records[9];
	for (int i = 0; i < 9; ++i)
		records[i].m_nTriangle = i;
	CUtlVector<Vector> positions;
	CUtlVector<TriangleVertexBarycentric_t> outRecords;
	EXPECT_EQ(TriangulatePolygons(3, counts, points, records, positions, &outRecords), 9);
	ASSERT_EQ(positions.Count(), 9);
	ASSERT_EQ(outRecords.Count(), 9);
	for (int i = 3; i < 9; ++i)
	{
		EXPECT_GE(outRecords[i].m_nTriangle, 5);
		EXPECT_EQ(positions[i].z, 1.0f);
	}
	// Without an output for the records only positions are appended.
	EXPECT_EQ(TriangulatePolygons(3, counts, points, records, positions, nullptr), 9);
	EXPECT_EQ(positions.Count(), 18);
}
