// Long polygons are ear-clipped through a queue of ears and cells of corners, which only speed up the search: the
// triangles, their order and the refusals are those of the plain clipping, kept here as it was written, over round
// and star-shaped polygons, combs, slits, straight runs, flat and bent loops, odd normals and far-off coordinates.
#include <meshutils/triangulatepolygon.h>

#include <mathlib/geometryqueries.h>
#include <mathlib/vectorbasis.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace PlainEarClippingForTest
{
constexpr float kMinTwiceArea = 1e-7f;
constexpr float kDegenerateSqr = 1e-14f;

bool IsPointInTriangle(const Vector& a, const Vector& b, const Vector& c, const Vector& q, const Vector& n)
{
	if (n.Dot((c - b).Cross(q - b)) > -kMinTwiceArea && n.Dot((a - c).Cross(q - c)) > -kMinTwiceArea &&
		n.Dot((b - a).Cross(q - a)) > -kMinTwiceArea)
		return true;
	const Vector* edges[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
	for (const auto& edge : edges)
	{
		float s = 0.0f;
		const float distSqr = PointLineDistanceSqr(q, *edge[0], *edge[1], &s);
		if (distSqr < kDegenerateSqr && s >= 0.0f && s <= 1.0f)
			return true;
	}
	return false;
}

Vector UnitOf(Vector v)
{
	NormalizeVectorInPlace(v);
	return v;
}

float ComputeEarScore(const Vector* p, int i, const int* list, int n, const Vector& normal)
{
	const int ip = (i - 1 + n) % n, ic = i % n, in = (i + 1) % n;
	const Vector& prev = p[list[ip]];
	const Vector& cur = p[list[ic]];
	const Vector& next = p[list[in]];
	float t = normal.Dot((cur - prev).Cross(next - prev));
	if (!(t >= kMinTwiceArea))
		return -1.0f;
	for (int j = 0; j < n; ++j)
	{
		if (j == ip || j == ic || j == in)
			continue;
		const Vector& q = p[list[j]];
		if (IsPointInTriangle(prev, cur, next, q, normal) && !(q == prev) && !(q == cur) && !(q == next))
			return -1.0f;
	}
	if (n > 3)
	{
		const Vector& nn = p[list[(i + 2) % n]];
		t = std::min(t, normal.Dot((cur - nn).Cross(next - nn)));
	}
	if (n > 4)
	{
		const Vector& pp = p[list[(i - 2 + n) % n]];
		t = std::min(t, normal.Dot((prev - pp).Cross(cur - pp)));
	}
	const Vector a = UnitOf(next - cur), b = UnitOf(cur - prev), c = UnitOf(next - prev);
	const float mx = std::max({c.Dot(b), a.Dot(b), a.Dot(c)});
	return 1.0f / std::max(t, 1.0f) + 2.0f * (1.0f - mx);
}

int ClipEars(const Vector* p, int count, const Vector& normal, int32* out, int maxIndices)
{
	std::vector<int> list(static_cast<size_t>(count));
	std::vector<float> scores(static_cast<size_t>(count));
	for (int i = 0; i < count; ++i)
		list[size_t(i)] = i;
	for (int i = 0; i < count; ++i)
		scores[size_t(i)] = ComputeEarScore(p, i, list.data(), count, normal);
	int written = 0;
	int m = count;
	for (;;)
	{
		if (written + 2 >= maxIndices)
			return written;
		int best = -1;
		for (int i = 0; i < m; ++i)
		{
			if (scores[size_t(i)] > 0.0f && (best < 0 || scores[size_t(i)] > scores[size_t(best)]))
				best = i;
		}
		if (best < 0)
			return 0;
		out[written++] = list[size_t((best - 1 + m) % m)];
		out[written++] = list[size_t(best)];
		out[written++] = list[size_t((best + 1) % m)];
		list.erase(list.begin() + best);
		scores.erase(scores.begin() + best);
		--m;
		if (m <= 2)
			return written;
		const int before = (best - 1 + m) % m, after = best % m;
		scores[size_t(before)] = ComputeEarScore(p, before, list.data(), m, normal);
		scores[size_t(after)] = ComputeEarScore(p, after, list.data(), m, normal);
	}
}
} // namespace PlainEarClippingForTest

namespace
{
struct ManyCornerCase_t
{
	const char* m_pName;
	std::vector<Vector> m_Points;
	Vector m_vNormal; // zero: the polygon's own normal
	int m_nMaxIndices = -1; // -1: room for every triangle
};

// A small generator whose sequence is the same everywhere.
struct CornerJitter_t
{
	uint32_t m_nState;
	float Next()
	{
		m_nState = m_nState * 1664525u + 1013904223u;
		return float(m_nState >> 8) / float(1u << 24) - 0.5f;
	}
};

std::vector<Vector> RoundLoop(int n, float r, float flInnerEvery, float flInner, float z = 0.0f)
{
	std::vector<Vector> p;
	for (int i = 0; i < n; ++i)
	{
		const float a = 6.2831853f * float(i) / float(n);
		const float radius = flInnerEvery > 0 && i % int(flInnerEvery) == 1 ? flInner : r;
		p.push_back(Vector(radius * std::cos(a), radius * std::sin(a), z));
	}
	return p;
}

std::vector<ManyCornerCase_t> ManyCornerCases()
{
	std::vector<ManyCornerCase_t> cases;
	const Vector kOwn(0, 0, 0);
	for (const int n : {49, 64, 300, 1200})
		cases.push_back({"round", RoundLoop(n, 256.0f, 0, 0), kOwn});
	cases.push_back({"star", RoundLoop(96, 256.0f, 2, 150.0f), kOwn});
	cases.push_back({"deep star", RoundLoop(400, 256.0f, 2, 20.0f), kOwn});
	cases.push_back({"every third inward", RoundLoop(150, 10.0f, 3, 9.0f), kOwn});
	// A comb: deep teeth along one side of a bar.
	{
		std::vector<Vector> p;
		const int nTeeth = 40;
		for (int i = 0; i < nTeeth; ++i)
		{
			p.push_back(Vector(float(2 * i), 0, 0));
			p.push_back(Vector(float(2 * i) + 1.0f, 0, 0));
			p.push_back(Vector(float(2 * i) + 1.0f, 20, 0));
			p.push_back(Vector(float(2 * i) + 2.0f, 20, 0));
		}
		p.push_back(Vector(float(2 * nTeeth), -5, 0));
		p.push_back(Vector(0, -5, 0));
		// Wound so that the loop runs counter-clockwise about +z.
		std::reverse(p.begin(), p.end());
		cases.push_back({"comb", p, Vector(0, 0, 1)});
		cases.push_back({"comb, other winding", std::vector<Vector>(p.rbegin(), p.rend()), Vector(0, 0, 1)});
	}
	// A square with every edge cut into straight runs of corners on whole coordinates, which lie exactly on the
	// edges of ears.
	{
		std::vector<Vector> p;
		const int k = 20;
		for (int i = 0; i < k; ++i)
			p.push_back(Vector(float(i), 0, 0));
		for (int i = 0; i < k; ++i)
			p.push_back(Vector(float(k), float(i), 0));
		for (int i = 0; i < k; ++i)
			p.push_back(Vector(float(k - i), float(k), 0));
		for (int i = 0; i < k; ++i)
			p.push_back(Vector(0, float(k - i), 0));
		cases.push_back({"square of straight runs", p, kOwn});
	}
	// A slit: the loop runs into the middle and back out along the same corners.
	{
		std::vector<Vector> p = RoundLoop(60, 50.0f, 0, 0);
		std::vector<Vector> withSlit(p.begin(), p.begin() + 30);
		for (int i = 1; i <= 10; ++i)
			withSlit.push_back(p[30] * (1.0f - 0.08f * float(i)));
		for (int i = 9; i >= 0; --i)
			withSlit.push_back(p[30] * (1.0f - 0.08f * float(i)));
		withSlit.insert(withSlit.end(), p.begin() + 31, p.end());
		cases.push_back({"slit", withSlit, kOwn});
	}
	// Repeated corners next to each other.
	{
		std::vector<Vector> p;
		for (const Vector& v : RoundLoop(40, 30.0f, 2, 25.0f))
		{
			p.push_back(v);
			p.push_back(v);
		}
		cases.push_back({"every corner twice", p, kOwn});
	}
	{
		std::vector<Vector> p;
		for (int i = 0; i < 60; ++i)
			p.push_back(Vector(float(i), 2.0f * float(i), 0));
		cases.push_back({"all on a line", p, Vector(0, 0, 1)});
	}
	{
		std::vector<Vector> p = RoundLoop(200, 100.0f, 2, 80.0f);
		for (size_t i = 0; i < p.size(); ++i)
			p[i].z = 6.0f * std::sin(float(i) * 0.37f);
		cases.push_back({"bent", p, kOwn});
	}
	{
		const std::vector<Vector> p = RoundLoop(120, 40.0f, 2, 30.0f);
		cases.push_back({"long normal", p, Vector(0, 0, 1000.0f)});
		cases.push_back({"short normal", p, Vector(0, 0, 0.001f)});
		cases.push_back({"tilted normal", p, Vector(0.3f, -0.2f, 1.0f)});
		cases.push_back({"cut short", p, kOwn, 90});
		std::vector<Vector> far = p;
		for (Vector& v : far)
			v += Vector(1e5f, -3e4f, 2e5f);
		cases.push_back({"far off", far, kOwn});
		std::vector<Vector> tiny = p;
		for (Vector& v : tiny)
			v *= 1e-4f;
		cases.push_back({"tiny", tiny, kOwn});
		std::vector<Vector> withNaN = p;
		withNaN[17].x = std::numeric_limits<float>::quiet_NaN();
		cases.push_back({"a corner not a number", withNaN, Vector(0, 0, 1)});
		std::vector<Vector> withInfinity = p;
		withInfinity[40].y = std::numeric_limits<float>::infinity();
		cases.push_back({"a corner at infinity", withInfinity, Vector(0, 0, 1)});
		// Every corner finite, but the loop is wider than the largest float: its extent in the plane overflows.
		std::vector<Vector> huge = p;
		for (Vector& v : huge)
			v *= 5e36f;
		cases.push_back({"wider than the largest float", huge, Vector(0, 0, 1)});
	}
	// A spike from the bottom whose tip lies a hair below the diagonal of the top's peak ear, outside the ear but
	// within the tolerance a short normal gives: it blocks that ear only with the short normal.
	{
		std::vector<Vector> p;
		for (const float x : {-30.0f, -20.0f, -10.0f, -0.1f})
			p.push_back(Vector(x, 0, 0));
		p.push_back(Vector(0, 10.0f - 2e-5f, 0));
		for (const float x : {0.1f, 10.0f, 20.0f, 30.0f})
			p.push_back(Vector(x, 0, 0));
		for (int x = 30; x >= 2; --x)
			p.push_back(Vector(float(x), 10.0f - 0.002f * float(x * x), 0));
		p.push_back(Vector(1, 10, 0));
		p.push_back(Vector(0, 11, 0));
		p.push_back(Vector(-1, 10, 0));
		for (int x = -2; x >= -30; --x)
			p.push_back(Vector(float(x), 10.0f - 0.002f * float(x * x), 0));
		cases.push_back({"spike under a peak, short normal", p, Vector(0, 0, 1e-3f)});
		cases.push_back({"spike under a peak", p, Vector(0, 0, 1)});
	}
	// Jittered stars: many near-ties and near-touching corners.
	for (uint32_t nSeed = 1; nSeed <= 6; ++nSeed)
	{
		CornerJitter_t jitter{nSeed};
		std::vector<Vector> p = RoundLoop(int(60 + 40 * nSeed), 64.0f, 2, 48.0f);
		for (Vector& v : p)
			v += Vector(jitter.Next(), jitter.Next(), 0.1f * jitter.Next());
		cases.push_back({"jittered star", p, kOwn});
	}
	return cases;
}
} // namespace

TEST(TriangulatePolygonManyCorners, ClipsAsThePlainClipping)
{
	int nCut = 0, nRefused = 0;
	for (const ManyCornerCase_t& c : ManyCornerCases())
	{
		const int n = int(c.m_Points.size());
		Vector normal = c.m_vNormal;
		if (normal == Vector(0, 0, 0))
		{
			float plane;
			PolygonNormalAndArea(c.m_Points.data(), n, normal, plane);
		}
		const int nMax = c.m_nMaxIndices >= 0 ? c.m_nMaxIndices : 3 * (n - 2);
		std::vector<int32> expected(size_t(3 * n), -1), actual(size_t(3 * n), -1);
		const int nExpected = PlainEarClippingForTest::ClipEars(c.m_Points.data(), n, normal, expected.data(), nMax);
		const int nActual = TriangulatePolygon(c.m_Points.data(), n, normal, actual.data(), nMax);
		EXPECT_EQ(nActual, nExpected) << c.m_pName << " of " << n;
		EXPECT_EQ(actual, expected) << c.m_pName << " of " << n;
		(nExpected == 3 * (n - 2) ? nCut : nRefused) += 1;
	}
	// The table holds polygons cut whole as well as ones refused or cut short.
	EXPECT_GT(nCut, 10);
	EXPECT_GT(nRefused, 2);
}
