#include <meshutils/triangulatepolygon.h>

#include <mathlib/geometryqueries.h>
#include <mathlib/vectorbasis.h>

#include <algorithm>

namespace
{
constexpr float kMinTwiceArea = 1e-7f;
constexpr float kDegenerateSqr = 1e-14f;

// Split A cuts along 0-2, split B along 1-3; a chosen split is written in this order.
constexpr int kQuadSplits[2][2][3] = {
	{{0, 1, 2}, {0, 2, 3}},
	{{0, 1, 3}, {1, 2, 3}},
};

struct QuadSplitEvaluation_t
{
	float m_flDiagonalSqr = 0.0f;
	uint8 m_nRank = 0; // 0 unusable, 2 a triangle faces away from the normal, 3 both face along it
};

// A split from its two triangles' edge cross products and its diagonal's squared length.
QuadSplitEvaluation_t RankQuadSplit(const Vector& first, const Vector& second, float flDiagonalSqr, const Vector& normal)
{
	if (first.LengthSqr() < kDegenerateSqr || second.LengthSqr() < kDegenerateSqr || flDiagonalSqr < kDegenerateSqr)
		return {};
	QuadSplitEvaluation_t eval;
	eval.m_flDiagonalSqr = flDiagonalSqr;
	eval.m_nRank = first.Dot(normal) > 0.0f && second.Dot(normal) > 0.0f ? 3 : 2;
	return eval;
}

int TriangulateQuad(const Vector* p, const Vector& normal, int32* out, int maxIndices)
{
	if (maxIndices < 6)
		return 0;
	// Three of the four triangles start at corner 0 and split A's diagonal is one of their edges: each difference is
	// taken once.
	const Vector e1 = p[1] - p[0], e2 = p[2] - p[0], e3 = p[3] - p[0];
	const Vector diagonalB = p[3] - p[1];
	const QuadSplitEvaluation_t a = RankQuadSplit(e1.Cross(e2), e2.Cross(e3), e2.LengthSqr(), normal);
	const QuadSplitEvaluation_t b = RankQuadSplit(e1.Cross(e3), (p[2] - p[1]).Cross(diagonalB), diagonalB.LengthSqr(), normal);
	if (a.m_nRank == 0 && b.m_nRank == 0)
		return 0;
	if (a.m_nRank == 0 || b.m_nRank == 0)
	{
		// With only one way to cut, a corner lying on a far edge means the quad is really a triangle.
		for (int c = 0; c < 4; ++c)
		{
			if (PointSegmentDistance(p[c], p[(c + 1) % 4], p[(c + 2) % 4]) < kMinTwiceArea ||
				PointSegmentDistance(p[c], p[(c + 2) % 4], p[(c + 3) % 4]) < kMinTwiceArea)
				return 0;
		}
	}
	int chosen;
	if (a.m_nRank != b.m_nRank)
		chosen = a.m_nRank > b.m_nRank ? 0 : 1;
	else // a 1% preference for the 0-2 diagonal
		chosen = a.m_flDiagonalSqr > 1.01f * b.m_flDiagonalSqr ? 1 : 0;
	int written = 0;
	for (const auto& tri : kQuadSplits[chosen])
	{
		for (int k : tri)
			out[written++] = k;
	}
	return written;
}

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

// -1 for a position that is not a valid ear; higher is better.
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
		// A duplicate of an ear corner (a slit in the loop) does not block the ear.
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
	// Faces have a handful of corners: the working lists stay on the stack.
	CUtlVectorFixedGrowable<int, 32> list;
	CUtlVectorFixedGrowable<float, 32> scores;
	list.SetCount(count);
	scores.SetCount(count);
	for (int i = 0; i < count; ++i)
		list[i] = i;
	for (int i = 0; i < count; ++i)
		scores[i] = ComputeEarScore(p, i, list.Base(), count, normal);
	int written = 0;
	int m = count;
	for (;;)
	{
		if (written + 2 >= maxIndices)
			return written;
		int best = -1;
		for (int i = 0; i < m; ++i)
		{
			if (scores[i] > 0.0f && (best < 0 || scores[i] > scores[best]))
				best = i;
		}
		if (best < 0)
			return 0;
		out[written++] = list[(best - 1 + m) % m];
		out[written++] = list[best];
		out[written++] = list[(best + 1) % m];
		list.Remove(best);
		scores.Remove(best);
		--m;
		if (m <= 2)
			return written;
		const int before = (best - 1 + m) % m, after = best % m;
		scores[before] = ComputeEarScore(p, before, list.Base(), m, normal);
		scores[after] = ComputeEarScore(p, after, list.Base(), m, normal);
	}
}
} // namespace

int TriangulatePolygon(const Vector* pPoints, int nCount, const Vector& vNormal, int32* pOutIndices, int nMaxIndices)
{
	if (nCount < 3 || !pPoints)
		return 0;
	if (nCount == 4)
		return TriangulateQuad(pPoints, vNormal, pOutIndices, nMaxIndices);
	return ClipEars(pPoints, nCount, vNormal, pOutIndices, nMaxIndices);
}

int TriangulatePolygons(int nPolygonCount, const int* pPointCounts, const Vector* pPoints,
	const TriangleVertexBarycentric_t* pPointData, CUtlVector<Vector>& outPositions,
	CUtlVector<TriangleVertexBarycentric_t>* pOutPointData)
{
	const bool records = pPointData && pOutPointData;
	outPositions.EnsureCapacity(nPolygonCount * 3);
	if (records)
		pOutPointData->EnsureCapacity(nPolygonCount * 3);
	CUtlVector<int32> indices;
	int base = 0;
	for (int k = 0; k < nPolygonCount; base += pPointCounts[k], ++k)
	{
		const int count = pPointCounts[k];
		if (count < 3)
			continue;
		Vector normal;
		float planeConstant;
		PolygonNormalAndArea(pPoints + base, count, normal, planeConstant);
		indices.SetCount(3 * count - 6);
		const int written = TriangulatePolygon(pPoints + base, count, normal, indices.Base(), indices.Count());
		for (int i = 0; i < written; ++i)
		{
			outPositions.AddToTail(pPoints[base + indices[i]]);
			if (records)
				pOutPointData->AddToTail(pPointData[base + indices[i]]);
		}
	}
	return base;
}
