/*
 * Builds polygons for the filled part of a tube. Each visited position gets a ring of points,
 * which is clipped to the part below a fill plane; from the second ring on, the clipped ring and
 * its predecessor are joined into one polygon. Results are appended to both output lists, and each
 * polygon refers to its points by first index and count.
 */
#include <mathlib/tubefill.h>

#include <mathlib/vectorbasis.h>

#include <cmath>

namespace
{
struct RingPoint_t
{
	Vector m_vPos;
	float m_flDist;
};

// A point exactly on the plane counts as not below.
inline bool Below(float d)
{
	return d < 0.0f;
}

Vector Crossing(const RingPoint_t& a, const RingPoint_t& b)
{
	const float da = std::fabs(a.m_flDist);
	// Callers pass one point below the plane and one not below, so the sum can't be zero.
	// Distances -1 and 3 give 0.25, a quarter of the way from a to b.
	const float g = da / (da + std::fabs(b.m_flDist));
	return a.m_vPos + (b.m_vPos - a.m_vPos) * g;
}
} // namespace

void BuildTubeFill(int m, const Vector* positions, const Vector* normals, const Vector* tangents, const float* radii,
                   int sides, int step, float fillBase, float fillLevel, CUtlVector<Vector>& outPoints,
                   CUtlVector<TubeFillPolygon_t>& outPolygons)
{
	if (m < 1 || sides < 1 || !positions || !normals || !tangents || !radii)
		return;
	// A step of 0 or less would keep the loop from reaching the last ring.
	if (step < 1)
		step = 1;

	CUtlVector<Vector2D> directions;
	directions.SetCount(sides);
	for (int k = 0; k < sides; ++k)
	{
		const float theta = float(k) * (6.2831855f / float(sides));
		directions[k] = Vector2D(std::sin(theta), std::cos(theta));
	}

	CUtlVector<RingPoint_t> ring, prevRing;
	CUtlVector<Vector> ringList, prevRingList, sideList;
	ring.SetCount(sides);
	bool havePrevious = false;

	int i = 0;
	for (;;)
	{
		const Vector n = NormalizedVector(normals[i]);
		const Vector& t = tangents[i];
		const Vector b = n.Cross(t);
		// The plane lies fillLevel - fillBase from the centre along n. With radius 2 and offset 1,
		// the ring point along n is at distance 1 and the opposite one at -3.
		const Vector planePoint = positions[i] + n * (fillLevel - fillBase);
		for (int k = 0; k < sides; ++k)
		{
			// The direction pair is (sin, cos); the ring point takes cos along N and sin along B.
			const float s = directions[k].x;
			const float c = directions[k].y;
			ring[k].m_vPos = positions[i] + (n * c + b * s) * radii[i];
			ring[k].m_flDist = (ring[k].m_vPos - planePoint).Dot(n);
		}

		ringList.RemoveAll();
		sideList.RemoveAll();
		// Running to sides inclusive revisits point 0, which closes the edge from the last point
		// to the first.
		for (int j = 0; j <= sides; ++j)
		{
			const int k = j % sides;
			const RingPoint_t& cur = ring[k];
			if (j > 0)
			{
				const RingPoint_t& prev = ring[(j - 1) % sides];
				if (Below(prev.m_flDist) != Below(cur.m_flDist))
				{
					// The crossing goes in before the current point so the outline stays in ring
					// order.
					const Vector x = Crossing(prev, cur);
					ringList.AddToTail(x);
					sideList.AddToTail(x);
				}
			}
			if (Below(cur.m_flDist))
			{
				ringList.AddToTail(cur.m_vPos);
				sideList.AddToTail(cur.m_vPos);
			}
			// Adds the point where the lengthwise edge between the two rings passes through the
			// surface.
			if (havePrevious && Below(prevRing[k].m_flDist) != Below(cur.m_flDist))
				sideList.AddToTail(Crossing(prevRing[k], cur));
		}

		if (havePrevious && sideList.Count() + prevRingList.Count() > 0)
		{
			TubeFillPolygon_t poly;
			poly.m_nFirstPoint = outPoints.Count();
			poly.m_nPointCount = sideList.Count() + prevRingList.Count();
			for (const Vector& v : sideList)
				outPoints.AddToTail(v);
			for (const Vector& v : prevRingList)
				outPoints.AddToTail(v);
			outPolygons.AddToTail(poly);
		}

		prevRing = ring;
		prevRingList = ringList;
		havePrevious = true;

		if (i >= m - 1)
			break;
		i += step;
		// Clamping makes the last ring always count: 6 positions with step 2 visit 0, 2, 4 and 5.
		if (i >= m - 1)
			i = m - 1;
	}
}
