#include <meshutils/triangulatepolygon.h>

#include <mathlib/geometryqueries.h>
#include <mathlib/vectorbasis.h>

#include <algorithm>
#include <cmath>
#include <optional>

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
	// A corner that is no number or infinite gives cross products that are no number, and those pass every size test
	// below (no comparison with them holds): such a quad has no triangulation, as the ear clipper finds for any
	// other count.
	for (int c = 0; c < 4; ++c)
	{
		if (!std::isfinite(p[c].x) || !std::isfinite(p[c].y) || !std::isfinite(p[c].z))
			return 0;
	}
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

// Corners of a long polygon filed in cells of the polygon's plane, so that an ear's containment test visits the
// corners near the ear instead of every corner. The cells only narrow the search: each corner they give is tested
// exactly as the full scan tests it, and the area searched holds every corner the test could accept, rounding
// included. A polygon with a point or a normal that is not finite keeps the full scan.
class CEarCornerCells
{
public:
	bool Build(const Vector* p, int count, const Vector& normal)
	{
		m_flNormalLength = normal.Length();
		if (!std::isfinite(m_flNormalLength) || !(m_flNormalLength > 0.0f))
			return false;
		const Vector unit = normal * (1.0f / m_flNormalLength);
		const Vector axis = std::fabs(unit.x) < 0.5f ? Vector(1, 0, 0) : Vector(0, 1, 0);
		m_vU = UnitLength(CrossProduct(unit, axis));
		m_vV = CrossProduct(unit, m_vU);
		m_Projected.SetCount(count);
		float flMaxCoordinate = 0.0f;
		Vector lo = p[0], hi = p[0];
		for (int i = 0; i < count; ++i)
		{
			const Vector& q = p[i];
			if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
				return false;
			flMaxCoordinate = std::max({flMaxCoordinate, std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)});
			lo = Vector(std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z));
			hi = Vector(std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z));
			m_Projected[i] = {q.Dot(m_vU), q.Dot(m_vV)};
			if (!std::isfinite(m_Projected[i].u) || !std::isfinite(m_Projected[i].v))
				return false;
		}
		// Any two corners are at most this far apart; rounding of the products and of the projection is bounded
		// generously by the sizes involved.
		m_flDiameter = (hi - lo).Length();
		m_flRounding = 64.0f * kRoundingUnit * (flMaxCoordinate + m_flDiameter) + 1e-7f;
		m_flMinU = m_flMaxU = m_Projected[0].u;
		m_flMinV = m_flMaxV = m_Projected[0].v;
		for (const Projected_t& q : m_Projected)
		{
			m_flMinU = std::min(m_flMinU, q.u), m_flMaxU = std::max(m_flMaxU, q.u);
			m_flMinV = std::min(m_flMinV, q.v), m_flMaxV = std::max(m_flMaxV, q.v);
		}
		const float flWidth = std::max(m_flMaxU - m_flMinU, 1e-30f), flHeight = std::max(m_flMaxV - m_flMinV, 1e-30f);
		// A loop wider than the largest float has no cells to file it in.
		if (!std::isfinite(flWidth) || !std::isfinite(flHeight) || !std::isfinite(m_flDiameter))
			return false;
		// About one corner a cell for a polygon filling its box, never more cells than twice the corners.
		const float flCell = std::max({std::sqrt(flWidth * flHeight / float(count)), flWidth / float(count), flHeight / float(count)});
		m_nColumns = std::clamp(int(flWidth / flCell) + 1, 1, 2 * count);
		m_nRows = std::clamp(int(flHeight / flCell) + 1, 1, std::max(1, 2 * count / m_nColumns));
		m_flCellU = flWidth / float(m_nColumns);
		m_flCellV = flHeight / float(m_nRows);
		m_CellStart.SetCount(m_nColumns * m_nRows + 1);
		for (int& n : m_CellStart)
			n = 0;
		CUtlVectorFixedGrowable<int, 64> cellOf;
		cellOf.SetCount(count);
		for (int i = 0; i < count; ++i)
		{
			cellOf[i] = Cell(Column(m_Projected[i].u), Row(m_Projected[i].v));
			++m_CellStart[cellOf[i] + 1];
		}
		for (int c = 0; c < m_nColumns * m_nRows; ++c)
			m_CellStart[c + 1] += m_CellStart[c];
		m_Corners.SetCount(count);
		CUtlVectorFixedGrowable<int, 64> fill;
		fill.CopyArray(m_CellStart.Base(), m_nColumns * m_nRows);
		for (int i = 0; i < count; ++i)
			m_Corners[fill[cellOf[i]]++] = i;
		return true;
	}

	// Calls visit(corner) for every corner whose containment test in the ear (a, b, c), of twice the area t about
	// the normal, can succeed, and more; stops when visit answers true. False, having visited nothing, when the
	// area to search cannot be bounded (the caller scans every corner).
	template <class Visit>
	bool ForEachNear(const Vector& a, const Vector& b, const Vector& c, float t, Visit&& visit) const
	{
		// Twice the ear's area in the plane. A corner passes an edge's test when its barycentric weight for the
		// opposite corner is above -k, with k the tolerance plus the rounding of that test over this area.
		const float flArea = t / m_flNormalLength;
		const float flTolerance = kMinTwiceArea / m_flNormalLength;
		const auto slack = [&](const Vector& from, const Vector& to) {
			return (flTolerance + 64.0f * kRoundingUnit * (to - from).Length() * m_flDiameter) / flArea * 1.01f;
		};
		const float kA = slack(b, c), kB = slack(c, a), kC = slack(a, b);
		if (!std::isfinite(kA + kB + kC) || kA + kB + kC > 1e6f)
			return false;
		const Projected_t pa = Project(a), pb = Project(b), pc = Project(c);
		// The grown ear's corner at x: weights 1 + ky + kz for x, -ky for y and -kz for z.
		const auto corner = [](const Projected_t& x, const Projected_t& y, float ky, const Projected_t& z, float kz) {
			return Projected_t{(1.0f + ky + kz) * x.u - ky * y.u - kz * z.u, (1.0f + ky + kz) * x.v - ky * y.v - kz * z.v};
		};
		const Projected_t grown[3] = {corner(pa, pb, kB, pc, kC), corner(pb, pc, kC, pa, kA), corner(pc, pa, kA, pb, kB)};
		// The edge test accepts a corner within a hair of an edge, as measured in space: the ear's own box, widened.
		float flLoU = std::min({pa.u, pb.u, pc.u}), flHiU = std::max({pa.u, pb.u, pc.u});
		float flLoV = std::min({pa.v, pb.v, pc.v}), flHiV = std::max({pa.v, pb.v, pc.v});
		for (const Projected_t& g : grown)
		{
			flLoU = std::min(flLoU, g.u), flHiU = std::max(flHiU, g.u);
			flLoV = std::min(flLoV, g.v), flHiV = std::max(flHiV, g.v);
		}
		const float flMargin = 2.0f * m_flRounding + 1e-7f;
		flLoU -= flMargin, flLoV -= flMargin, flHiU += flMargin, flHiV += flMargin;
		if (!std::isfinite(flLoU + flLoV + flHiU + flHiV))
			return false;
		const int c0 = Column(flLoU), c1 = Column(flHiU), r0 = Row(flLoV), r1 = Row(flHiV);
		for (int r = r0; r <= r1; ++r)
		{
			for (int col = c0; col <= c1; ++col)
			{
				const int nCell = Cell(col, r);
				for (int k = m_CellStart[nCell]; k < m_CellStart[nCell + 1]; ++k)
				{
					if (visit(m_Corners[k]))
						return true;
				}
			}
		}
		return true;
	}

private:
	static constexpr float kRoundingUnit = 5.9604645e-8f; // 2^-24
	struct Projected_t
	{
		float u, v;
	};
	static Vector UnitLength(Vector v)
	{
		NormalizeVectorInPlace(v);
		return v;
	}
	Projected_t Project(const Vector& q) const { return {q.Dot(m_vU), q.Dot(m_vV)}; }
	// Clamped before the conversion: a grown ear's box may reach far beyond the polygon.
	// Not a number counts as the first cell (clamp passes it through, and no int holds it).
	static int CellNumber(float f, int nCount)
	{
		return f >= 0.0f ? int(std::min(std::floor(f), float(nCount - 1))) : 0;
	}
	int Column(float u) const { return CellNumber((u - m_flMinU) / m_flCellU, m_nColumns); }
	int Row(float v) const { return CellNumber((v - m_flMinV) / m_flCellV, m_nRows); }
	int Cell(int col, int row) const { return row * m_nColumns + col; }

	float m_flNormalLength = 0.0f;
	Vector m_vU, m_vV;
	float m_flDiameter = 0.0f, m_flRounding = 0.0f;
	float m_flMinU = 0, m_flMaxU = 0, m_flMinV = 0, m_flMaxV = 0, m_flCellU = 1, m_flCellV = 1;
	int m_nColumns = 1, m_nRows = 1;
	CUtlVectorFixedGrowable<Projected_t, 64> m_Projected;
	CUtlVectorFixedGrowable<int, 65> m_CellStart;
	CUtlVectorFixedGrowable<int, 64> m_Corners;
};

// Polygons with more corners than this search their ears' corners through the cells.
constexpr int kMinCornersForCells = 48;

// The corners still in the loop, as a ring over the input indices: the loop starts as 0 .. count-1 and only loses
// corners, so its order is always that of the indices.
struct EarRing_t
{
	CUtlVectorFixedGrowable<int, 32> m_Prev, m_Next;
	int m_nCount = 0;
};

// -1 for a corner that is not a valid ear; higher is better. With cells, pAlive says which corners are still in the
// loop.
float ComputeEarScore(const Vector* p, int nCorner, const EarRing_t& ring, const Vector& normal,
                      const CEarCornerCells* pCells, const uint8* pAlive)
{
	const int n = ring.m_nCount;
	const int nPrev = ring.m_Prev[nCorner], nNext = ring.m_Next[nCorner];
	const Vector& prev = p[nPrev];
	const Vector& cur = p[nCorner];
	const Vector& next = p[nNext];
	float t = normal.Dot((cur - prev).Cross(next - prev));
	if (!(t >= kMinTwiceArea))
		return -1.0f;
	// A duplicate of an ear corner (a slit in the loop) does not block the ear.
	const auto blocks = [&](const Vector& q) {
		return IsPointInTriangle(prev, cur, next, q, normal) && !(q == prev) && !(q == cur) && !(q == next);
	};
	bool bBlocked = false;
	if (!pCells || !pCells->ForEachNear(prev, cur, next, t, [&](int q) {
			if (!pAlive[q] || q == nPrev || q == nCorner || q == nNext || !blocks(p[q]))
				return false;
			bBlocked = true;
			return true;
		}))
	{
		// Every other corner of the loop, from the one after the ear on.
		for (int q = ring.m_Next[nNext], k = 3; k < n && !bBlocked; q = ring.m_Next[q], ++k)
			bBlocked = blocks(p[q]);
	}
	if (bBlocked)
		return -1.0f;
	if (n > 3)
	{
		const Vector& nn = p[ring.m_Next[nNext]];
		t = std::min(t, normal.Dot((cur - nn).Cross(next - nn)));
	}
	if (n > 4)
	{
		const Vector& pp = p[ring.m_Prev[nPrev]];
		t = std::min(t, normal.Dot((prev - pp).Cross(cur - pp)));
	}
	const Vector a = UnitOf(next - cur), b = UnitOf(cur - prev), c = UnitOf(next - prev);
	const float mx = std::max({c.Dot(b), a.Dot(b), a.Dot(c)});
	return 1.0f / std::max(t, 1.0f) + 2.0f * (1.0f - mx);
}

// An ear waiting in the queue, valid while its corner's stamp is unchanged.
struct QueuedEar_t
{
	float m_flScore;
	int m_nCorner;
	int m_nStamp;
};

// The best ear on top: the highest score, and of equal scores the corner first in the loop.
bool EarQueuedBehind(const QueuedEar_t& a, const QueuedEar_t& b)
{
	return a.m_flScore != b.m_flScore ? a.m_flScore < b.m_flScore : a.m_nCorner > b.m_nCorner;
}

int ClipEars(const Vector* p, int count, const Vector& normal, int32* out, int maxIndices)
{
	// Faces have a handful of corners: the working lists stay on the stack.
	EarRing_t ring;
	ring.m_Prev.SetCount(count);
	ring.m_Next.SetCount(count);
	ring.m_nCount = count;
	for (int i = 0; i < count; ++i)
	{
		ring.m_Prev[i] = (i - 1 + count) % count;
		ring.m_Next[i] = (i + 1) % count;
	}
	// Only a long polygon files its corners in cells.
	std::optional<CEarCornerCells> cells;
	if (count > kMinCornersForCells && !cells.emplace().Build(p, count, normal))
		cells.reset();
	const CEarCornerCells* pCells = cells ? &*cells : nullptr;
	CUtlVectorFixedGrowable<uint8, 32> alive;
	CUtlVectorFixedGrowable<int, 32> stamps;
	alive.SetCount(count);
	stamps.SetCount(count);
	// Only ears that qualify (a score above 0) are queued; a corner re-scored or clipped leaves its old entry stale.
	CUtlVectorFixedGrowable<QueuedEar_t, 32> queue;
	const auto score = [&](int nCorner) {
		const float flScore = ComputeEarScore(p, nCorner, ring, normal, pCells, alive.Base());
		++stamps[nCorner];
		if (flScore > 0.0f)
		{
			queue.AddToTail({flScore, nCorner, stamps[nCorner]});
			std::push_heap(queue.begin(), queue.end(), EarQueuedBehind);
		}
	};
	for (int i = 0; i < count; ++i)
		alive[i] = 1, stamps[i] = 0;
	for (int i = 0; i < count; ++i)
		score(i);
	int written = 0;
	for (;;)
	{
		if (written + 2 >= maxIndices)
			return written;
		while (queue.Count() > 0 && (!alive[queue[0].m_nCorner] || queue[0].m_nStamp != stamps[queue[0].m_nCorner]))
		{
			std::pop_heap(queue.begin(), queue.end(), EarQueuedBehind);
			queue.RemoveMultipleFromTail(1);
		}
		if (queue.Count() == 0)
			return 0;
		const int best = queue[0].m_nCorner;
		std::pop_heap(queue.begin(), queue.end(), EarQueuedBehind);
		queue.RemoveMultipleFromTail(1);
		const int nPrev = ring.m_Prev[best], nNext = ring.m_Next[best];
		out[written++] = nPrev;
		out[written++] = best;
		out[written++] = nNext;
		alive[best] = 0;
		ring.m_Next[nPrev] = nNext;
		ring.m_Prev[nNext] = nPrev;
		if (--ring.m_nCount <= 2)
			return written;
		score(nPrev);
		score(nNext);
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
