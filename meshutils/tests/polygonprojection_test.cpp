// Projection of polygons onto a triangle soup: clipping, depth and facing limits, and the per-vertex outputs.
#include <meshutils/polygonprojection.h>

#include <meshutils/triangulatedpolygon.h>

#include <plinth0/threadpool.h>

#include <gtest/gtest.h>

#include <vector>

#include <cmath>

namespace
{
CTriangulatedPolygon Polygon(std::initializer_list<Vector> points, std::initializer_list<Vector2D> uvs = {})
{
	CTriangulatedPolygon polygon;
	polygon.Init(points.begin(), uvs.size() ? uvs.begin() : nullptr, nullptr, nullptr, int(points.size()));
	return polygon;
}

float SoupArea(const CUtlVector<Vector>& positions)
{
	float area = 0.0f;
	for (int i = 0; i + 2 < positions.Count(); i += 3)
		area += 0.5f * (positions[i + 1] - positions[i]).Cross(positions[i + 2] - positions[i]).Length();
	return area;
}

struct Outputs_t
{
	CUtlVector<Vector> m_Positions;
	CUtlVector<Vector2D> m_UVs;
	CUtlVector<Vector4D> m_Tints;
	CUtlVector<TriangleVertexBarycentric_t> m_Records;
	CUtlVector<int> m_PolygonIndices;
	VPlane m_Plane;
};

Outputs_t Project(CTriangulatedPolygon* polygons, int count, const CUtlVector<Vector>& soup, float depth = 0.0f,
	bool ignoreFacing = true, float angle = 90.0f)
{
	Outputs_t o;
	ProjectPolygonsOntoTriangles(depth, ignoreFacing, angle, polygons, count, soup, o.m_Positions, &o.m_UVs, &o.m_Tints,
		nullptr, o.m_Records, &o.m_PolygonIndices, &o.m_Plane);
	return o;
}
} // namespace

TEST(PolygonProjection, PolygonOverAnEqualTriangleGivesItBack)
{
	CTriangulatedPolygon polygon = Polygon({{0, 0, 1}, {2, 0, 1}, {0, 2, 1}}, {{0, 0}, {1, 0}, {0, 1}});
	CUtlVector<Vector> soup;
	soup.AddToTail(Vector(0, 0, 0));
	soup.AddToTail(Vector(2, 0, 0));
	soup.AddToTail(Vector(0, 2, 0));
	const Outputs_t o = Project(&polygon, 1, soup);
	ASSERT_EQ(o.m_Positions.Count(), 3);
	EXPECT_NEAR(SoupArea(o.m_Positions), 2.0f, 1e-5f);
	EXPECT_EQ(o.m_PolygonIndices.Count(), 1);
	EXPECT_EQ(o.m_PolygonIndices[0], 0);
	EXPECT_EQ(o.m_Tints.Count(), 0); // no polygon has tint colours
	for (int i = 0; i < 3; ++i)
	{
		const Vector& p = o.m_Positions[i];
		EXPECT_EQ(o.m_Records[i].m_nTriangle, 0);
		// The weights pick the corner the vertex sits on, and the uv is the polygon's at that corner.
		const Vector w = o.m_Records[i].m_vWeights;
		EXPECT_NEAR(w.x + w.y + w.z, 1.0f, 1e-6f);
		EXPECT_NEAR(o.m_UVs[i].x, p.x * 0.5f, 1e-5f);
		EXPECT_NEAR(o.m_UVs[i].y, p.y * 0.5f, 1e-5f);
	}
	EXPECT_NEAR(o.m_Plane.m_Normal.z, 1.0f, 1e-5f);
	EXPECT_NEAR(o.m_Plane.m_Dist, 1.0f, 1e-5f);
}

TEST(PolygonProjection, ClipsToTheNotchedOutline)
{
	// A large floor under an L-shaped polygon: the output covers the L (area 3) and not its notch.
	CTriangulatedPolygon l = Polygon({{0, 0, 1}, {2, 0, 1}, {2, 1, 1}, {1, 1, 1}, {1, 2, 1}, {0, 2, 1}});
	CUtlVector<Vector> soup;
	for (const Vector& p : {Vector(-5, -5, 0), Vector(5, -5, 0), Vector(5, 5, 0), Vector(-5, -5, 0), Vector(5, 5, 0),
			 Vector(-5, 5, 0)})
		soup.AddToTail(p);
	const Outputs_t o = Project(&l, 1, soup);
	EXPECT_NEAR(SoupArea(o.m_Positions), 3.0f, 1e-4f);
	for (int i = 0; i + 2 < o.m_Positions.Count(); i += 3)
	{
		const Vector c = (o.m_Positions[i] + o.m_Positions[i + 1] + o.m_Positions[i + 2]) / 3.0f;
		EXPECT_FALSE(c.x > 1.0f && c.y > 1.0f) << c.x << "," << c.y;
	}
	EXPECT_EQ(o.m_PolygonIndices.Count() * 3, o.m_Positions.Count());
}

TEST(PolygonProjection, DepthAndFacingLimits)
{
	CTriangulatedPolygon square = Polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
	auto triangle = [](float z, bool flipped) {
		CUtlVector<Vector> soup;
		soup.AddToTail(Vector(0, 0, z));
		soup.AddToTail(flipped ? Vector(0, 1, z) : Vector(1, 0, z));
		soup.AddToTail(flipped ? Vector(1, 0, z) : Vector(0, 1, z));
		return soup;
	};
	EXPECT_EQ(Project(&square, 1, triangle(-0.5f, false), 1.0f).m_Positions.Count(), 3);
	EXPECT_EQ(Project(&square, 1, triangle(-2.0f, false), 1.0f).m_Positions.Count(), 0); // too deep
	EXPECT_EQ(Project(&square, 1, triangle(0.5f, false), 1.0f).m_Positions.Count(), 0);  // in front
	EXPECT_EQ(Project(&square, 1, triangle(-2.0f, false), 0.0f).m_Positions.Count(), 3); // no limit

	// Facing: a triangle facing away from the polygon is dropped at 90 degrees, kept at 180.
	EXPECT_EQ(Project(&square, 1, triangle(-0.5f, false), 0.0f, false, 90.0f).m_Positions.Count(), 3);
	EXPECT_EQ(Project(&square, 1, triangle(-0.5f, true), 0.0f, false, 90.0f).m_Positions.Count(), 0);
	CUtlVector<Vector> wall;
	wall.AddToTail(Vector(0.5f, 0, -1));
	wall.AddToTail(Vector(0.5f, 1, -1));
	wall.AddToTail(Vector(0.5f, 0, 1));
	EXPECT_EQ(Project(&square, 1, wall, 0.0f, false, 90.0f).m_Positions.Count(), 0);
	EXPECT_EQ(Project(&square, 1, triangle(-0.5f, true), 0.0f, false, 180.0f).m_Positions.Count(), 0);
	EXPECT_EQ(Project(&square, 1, triangle(-0.5f, true), 0.0f, false, 179.0f).m_Positions.Count(), 0);
}

TEST(PolygonProjection, SeveralPolygonsKeepTheirTrianglesTogether)
{
	CTriangulatedPolygon polygons[2] = {Polygon({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}),
		Polygon({{3, 0, 3}, {4, 0, 3}, {4, 1, 3}, {3, 1, 3}})};
	const Vector4D tints[4] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
	const Vector second[4] = {{3, 0, 3}, {4, 0, 3}, {4, 1, 3}, {3, 1, 3}};
	polygons[1].Init(second, nullptr, tints, nullptr, 4);
	CUtlVector<Vector> soup;
	for (const Vector& p : {Vector(-5, -5, 0), Vector(5, -5, 0), Vector(5, 5, 0)})
		soup.AddToTail(p);
	const Outputs_t o = Project(polygons, 2, soup);
	EXPECT_NEAR(o.m_Plane.m_Dist, 2.0f, 1e-5f); // through the mean of the two centroids
	ASSERT_EQ(o.m_Tints.Count(), o.m_Positions.Count());
	ASSERT_EQ(o.m_PolygonIndices.Count() * 3, o.m_Positions.Count());
	float area[2] = {};
	for (int t = 0; t < o.m_PolygonIndices.Count(); ++t)
	{
		const int polygon = o.m_PolygonIndices[t];
		area[polygon] += 0.5f * (o.m_Positions[3 * t + 1] - o.m_Positions[3 * t]).Cross(o.m_Positions[3 * t + 2] - o.m_Positions[3 * t]).Length();
		// Tints come from the polygon that made the triangle; the other has none and gets white.
		EXPECT_EQ(o.m_Tints[3 * t], polygon == 1 ? Vector4D(1, 0, 0, 1) : Vector4D(1, 1, 1, 1)) << t;
	}
	// The soup triangle covers the part of each square with y <= x.
	EXPECT_NEAR(area[0], 0.5f, 1e-4f);
	EXPECT_NEAR(area[1], 1.0f, 1e-4f);
}

TEST(PolygonProjection, ClipPolygonToPlane)
{
	const Vector square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
	TriangleVertexBarycentric_t records[4];
	for (int i = 0; i < 4; ++i)
	{
		records[i].m_nTriangle = 7;
		records[i].m_vWeights[i % 3] = 1.0f;
	}
	CUtlVector<Vector> out;
	CUtlVector<TriangleVertexBarycentric_t> outRecords;
	// Keep x <= 1.
	EXPECT_EQ(ClipPolygonToPlane(4, square, records, Vector4D(1, 0, 0, -1), out, &outRecords), 4);
	ASSERT_EQ(outRecords.Count(), 4);
	for (const Vector& p : out)
		EXPECT_LE(p.x, 1.0f);
	EXPECT_EQ(outRecords[1].m_nTriangle, 7);
	EXPECT_NEAR(outRecords[1].m_vWeights.x + outRecords[1].m_vWeights.y, 1.0f, 1e-6f);
	// A plane that misses the piece keeps it whole; one behind it leaves nothing.
	out.RemoveAll();
	EXPECT_EQ(ClipPolygonToPlane(4, square, nullptr, Vector4D(1, 0, 0, -5), out, nullptr), 4);
	EXPECT_EQ(ClipPolygonToPlane(4, square, nullptr, Vector4D(1, 0, 0, 5), out, nullptr), 0);
	// Touching within the tolerance keeps the point without a sliver.
	out.RemoveAll();
	const Vector dart[3] = {{0, 0, 0}, {2, -1, 0}, {2, 1, 0}};
	EXPECT_EQ(ClipPolygonToPlane(3, dart, nullptr, Vector4D(1, 0, 0, 1e-9f), out, nullptr), 1);
	EXPECT_EQ(out[0], Vector(0, 0, 0));
	EXPECT_EQ(ClipPolygonToPlane(0, square, nullptr, Vector4D(1, 0, 0, 0), out, nullptr), 0);
}

TEST(PolygonProjection, WorkersGiveTheSameTrianglesPerPolygon)
{
	// Sixteen squares over a sloped floor, projected inline and on a pool of four workers: the polygons may come
	// out in any order, but each polygon's triangles are the same and stay together.
	CUtlVector<Vector> soup;
	for (int x = 0; x < 8; ++x)
	{
		for (int y = 0; y < 8; ++y)
		{
			const float fx = float(x), fy = float(y);
			auto z = [](float a, float b) { return -1.0f - 0.05f * a - 0.02f * b; };
			for (const Vector& p : {Vector(fx, fy, z(fx, fy)), Vector(fx + 1, fy, z(fx + 1, fy)),
					 Vector(fx + 1, fy + 1, z(fx + 1, fy + 1)), Vector(fx, fy, z(fx, fy)),
					 Vector(fx + 1, fy + 1, z(fx + 1, fy + 1)), Vector(fx, fy + 1, z(fx, fy + 1))})
				soup.AddToTail(p);
		}
	}
	CTriangulatedPolygon polygons[16];
	for (int i = 0; i < 16; ++i)
	{
		const float x = 0.3f + float(i % 4) * 1.9f, y = 0.2f + float(i / 4) * 1.9f;
		const Vector points[4] = {{x, y, 0}, {x + 1.5f, y, 0}, {x + 1.5f, y + 1.5f, 0}, {x, y + 1.5f, 0}};
		polygons[i].Init(points, nullptr, nullptr, nullptr, 4);
	}
	auto perPolygon = [](const Outputs_t& o) {
		std::vector<std::vector<Vector>> out(16);
		for (int t = 0; t < o.m_PolygonIndices.Count(); ++t)
		{
			for (int k = 0; k < 3; ++k)
				out[size_t(o.m_PolygonIndices[t])].push_back(o.m_Positions[3 * t + k]);
		}
		return out;
	};
	IThreadPool* saved = g_pThreadPool;
	g_pThreadPool = nullptr;
	const Outputs_t inlineRun = Project(polygons, 16, soup);
	IThreadPool* pool = CreateThreadPool(4);
	g_pThreadPool = pool;
	const Outputs_t pooled = Project(polygons, 16, soup);
	g_pThreadPool = saved;
	DestroyThreadPool(pool);

	ASSERT_EQ(pooled.m_Positions.Count(), inlineRun.m_Positions.Count());
	const auto a = perPolygon(inlineRun), b = perPolygon(pooled);
	for (int i = 0; i < 16; ++i)
	{
		EXPECT_FALSE(a[size_t(i)].empty()) << i;
		EXPECT_EQ(a[size_t(i)], b[size_t(i)]) << i;
	}
	// A polygon's triangles are contiguous in the pooled output.
	for (int t = 1; t < pooled.m_PolygonIndices.Count(); ++t)
	{
		if (pooled.m_PolygonIndices[t] != pooled.m_PolygonIndices[t - 1])
		{
			for (int u = t + 1; u < pooled.m_PolygonIndices.Count(); ++u)
				EXPECT_NE(pooled.m_PolygonIndices[u], pooled.m_PolygonIndices[t - 1]) << t;
		}
	}
}
