/*
 * Projects a set of polygons onto a triangle list along one shared direction and returns the
 * pieces of the triangles that fall inside each polygon's outline. The entry point averages the
 * polygons' normals and centres into a plane, then runs a job whose workers take one polygon at a
 * time. Each worker clips the triangles in chunks against planes built from the polygon's edges,
 * going through the polygon's own triangles when it is not convex. Finished pieces are appended to
 * the shared outputs under a lock, where their UVs, tints and blends are filled in. The outputs
 * therefore stay parallel to each other, but the order of the polygons in them depends on thread
 * timing.
 */
#include <meshutils/polygonprojection.h>

#include <meshutils/triangulatedpolygon.h>

#include <mathlib/vectorbasis.h>
#include <plinth0/threadmutex.h>
#include <plinth0/threadpool.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
constexpr int kChunkPositions = 4095; // 1365 triangles: keeps the working arrays bounded

Vector Unit(Vector v)
{
	NormalizeVectorInPlace(v);
	return v;
}

// A batch of convex pieces: point counts and the concatenated points (and records).
struct Pieces_t
{
	// Point count of each piece; a piece's start is the sum of the counts before it. The records
	// stay empty when the caller asks for none.
	CUtlVector<int> m_Counts;
	CUtlVector<Vector> m_Points;
	CUtlVector<TriangleVertexBarycentric_t> m_Records;
};

// Keeps a . p <= b of every piece.
void ClipPieces(Pieces_t& pieces, const Vector& a, float b, bool records)
{
	Pieces_t out;
	const Vector4D plane(a.x, a.y, a.z, -b);
	int first = 0;
	for (int count : pieces.m_Counts)
	{
		const int kept = ClipPolygonToPlane(count, pieces.m_Points.Base() + first,
			records ? pieces.m_Records.Base() + first : nullptr, plane, out.m_Points, records ? &out.m_Records : nullptr);
		// A fully clipped piece leaves no count behind, so later passes skip it.
		if (kept > 0)
			out.m_Counts.AddToTail(kept);
		// Advances by the input count even when the piece was dropped, or every later piece would
		// read the wrong points.
		first += count;
	}
	pieces = std::move(out);
}
} // namespace

// Keeps the side where the plane equation is zero or negative, appends the result and returns how
// many points it added. A polygon that only touches the plane can return one or two points.
int ClipPolygonToPlane(int nPointCount, const Vector* pPoints, const TriangleVertexBarycentric_t* pRecords,
	const Vector4D& planeEquation, CUtlVector<Vector>& outPoints, CUtlVector<TriangleVertexBarycentric_t>* pOutRecords)
{
	if (nPointCount < 1)
		return 0;
	const Vector m(planeEquation.x, planeEquation.y, planeEquation.z);
	float longest = 0.0f;
	for (int i = 0; i < nPointCount; ++i)
		longest = std::max(longest, (pPoints[i] - pPoints[(i + nPointCount - 1) % nPointCount]).LengthSqr());
	// Compared with squared distances, so for a unit normal the band is about 1/10000 of the
	// longest edge: an edge of 100 gives 0.0001, and points within 0.01 count as on the plane.
	// Snapping them to zero avoids sliver cuts beside existing corners.
	const float tolerance = std::min(std::max(longest * 9.999999e-9f, 1.4210855e-14f), 1.0f);
	auto side = [&](const Vector& p) {
		const float s = m.Dot(p) + planeEquation.w;
		return s * s < tolerance ? 0.0f : s;
	};
	const bool records = pRecords && pOutRecords;
	int emitted = 0;
	for (int i = 0; i < nPointCount; ++i)
	{
		const int prev = (i + nPointCount - 1) % nPointCount;
		const float sp = side(pPoints[prev]), sc = side(pPoints[i]);
		// Each step handles the edge from prev to i and emits its start, then its crossing, which
		// keeps the winding. The output begins with the last input point.
		if (sp <= 0.0f)
		{
			outPoints.AddToTail(pPoints[prev]);
			if (records)
				pOutRecords->AddToTail(pRecords[prev]);
			++emitted;
		}
		if (sp * sc < 0.0f)
		{
			// Distances of -1 and 3 give f = 0.25. The signs differ strictly here, so the divisor
			// is never zero.
			const float f = -sp / (sc - sp);
			outPoints.AddToTail(pPoints[prev] + (pPoints[i] - pPoints[prev]) * f);
			if (records)
			{
				TriangleVertexBarycentric_t r;
				r.m_nTriangle = pRecords[prev].m_nTriangle;
				r.m_vWeights = pRecords[prev].m_vWeights + (pRecords[i].m_vWeights - pRecords[prev].m_vWeights) * f;
				pOutRecords->AddToTail(r);
			}
			++emitted;
		}
	}
	return emitted;
}

// The polygon must be convex and wind counter-clockwise when seen against the direction, which
// should have unit length: the facing test and the depth both scale with it.
void ClipTrianglesToConvexPolygon(const Vector* pPolygonPoints, int nPolygonPointCount, const Vector& projectionDir,
	float flProjectionDepth, bool bFilterByFacing, float flMaxFacingAngle, const Vector* pTriangleData,
	int nFirstVertex, int nVertexCount, CUtlVector<Vector>& outPositions,
	CUtlVector<TriangleVertexBarycentric_t>* pOutBarycentrics)
{
	if (nPolygonPointCount < 1)
		return;
	const bool records = pOutBarycentrics != nullptr;
	const Vector& D = projectionDir;
	const float angle = std::min(std::max(flMaxFacingAngle, 0.0f), 180.0f);
	// The upper clamp lets a squarely facing triangle (dot 1) pass at angle 0, and the small bias
	// rejects edge-on triangles at 90 degrees.
	const float threshold =
		std::min(std::max(float(std::cos(angle * 3.14159265358979323846 / 180.0)) + 1e-5f, -1.0f), 0.99999f);

	Pieces_t pieces;
	for (int v = nFirstVertex; v + 2 < nFirstVertex + nVertexCount; v += 3)
	{
		const Vector& p0 = pTriangleData[v];
		const Vector& p1 = pTriangleData[v + 1];
		const Vector& p2 = pTriangleData[v + 2];
		if (bFilterByFacing && !((-D).Dot(Unit((p1 - p0).Cross(p2 - p0))) > threshold))
			continue;
		pieces.m_Counts.AddToTail(3);
		pieces.m_Points.AddToTail(p0);
		pieces.m_Points.AddToTail(p1);
		pieces.m_Points.AddToTail(p2);
		if (records)
		{
			for (int k = 0; k < 3; ++k)
			{
				TriangleVertexBarycentric_t r;
				// An index into the whole triangle list, not the chunk, so the first vertex must
				// be a multiple of three.
				r.m_nTriangle = v / 3;
				r.m_vWeights[k] = 1.0f;
				pieces.m_Records.AddToTail(r);
			}
		}
	}
	const Vector& q0 = pPolygonPoints[0];
	// Two planes bound the slab from the first polygon point to the depth beyond it: direction (0,
	// 0, -1), a point at z = 10 and depth 5 keep z from 5 to 10. A depth of zero or less leaves
	// the projection unbounded both ways.
	if (flProjectionDepth > 0.0f)
	{
		const Vector n = Unit(-D);
		ClipPieces(pieces, n, n.Dot(q0), records);
		const Vector d = Unit(D);
		ClipPieces(pieces, d, d.Dot(q0 + D * flProjectionDepth), records);
	}
	for (int i = 0; i < nPolygonPointCount && !pieces.m_Counts.IsEmpty(); ++i)
	{
		const Vector& from = pPolygonPoints[(i + nPolygonPointCount - 1) % nPolygonPointCount];
		const Vector e = Unit(pPolygonPoints[i] - from);
		// The side plane's normal points out of the polygon: direction (0, 0, -1) and edge (1, 0,
		// 0) give (0, -1, 0), which keeps the points with larger y. Opposite winding would keep
		// the outside.
		const Vector m = Unit(D.Cross(e));
		ClipPieces(pieces, m, m.Dot(from), records);
	}
	TriangulatePolygons(pieces.m_Counts.Count(), pieces.m_Counts.Base(), pieces.m_Points.Base(),
		records ? pieces.m_Records.Base() : nullptr, outPositions, pOutBarycentrics);
}

void CTriangulatedPolygon::ClipTriangles(const Vector& projectionDir, float depth, bool filter, float angle,
	const Vector* soup, int first, int count, CUtlVector<Vector>& outPositions,
	CUtlVector<TriangleVertexBarycentric_t>* outRecords)
{
	CTriangulatedPolygon& polygon = *this;
	if (polygon.IsConvex())
	{
		ClipTrianglesToConvexPolygon(polygon.m_Points.Base(), polygon.m_Points.Count(), projectionDir, depth, filter,
			angle, soup, first, count, outPositions, outRecords);
		return;
	}
	// The side planes only describe a convex outline, so a concave polygon is clipped one triangle
	// at a time. A target triangle that spans several of them yields separate pieces for each.
	for (int t = 0; t + 2 < polygon.m_TriangleIndices.Count(); t += 3)
	{
		const Vector tri[3] = {polygon.m_Points[polygon.m_TriangleIndices[t]],
			polygon.m_Points[polygon.m_TriangleIndices[t + 1]], polygon.m_Points[polygon.m_TriangleIndices[t + 2]]};
		ClipTrianglesToConvexPolygon(tri, 3, projectionDir, depth, filter, angle, soup, first, count, outPositions,
			outRecords);
	}
}

namespace
{
class CProjectionJob final : public IMultipleWorkerJob
{
public:
	void ExecuteWorker() override
	{
		for (;;)
		{
			// The atomic increment hands each polygon to exactly one worker. The counter is never
			// rewound, so a job object serves a single run.
			const int index = m_NextPolygon.fetch_add(1);
			if (index >= m_nPolygonCount)
				return;
			CTriangulatedPolygon& polygon = m_pPolygons[index];
			CUtlVector<Vector> positions;
			CUtlVector<TriangleVertexBarycentric_t> records;
			const int soupCount = m_pTriangles->Count();
			// Chunks start on triangle boundaries because their size is divisible by three: the
			// second starts at position 4095, triangle 1365.
			for (int first = 0; first < soupCount; first += kChunkPositions)
			{
				polygon.ClipTriangles(m_vDirection, m_flDepth, !m_bIgnoreFacing, m_flAngle,
					m_pTriangles->Base(), first, std::min(kChunkPositions, soupCount - first), positions, &records);
			}

			// Clipping ran on local lists; from here the appends and the resizes must happen as
			// one step, or another worker's batch could land between begin and last.
			m_Mutex.Lock();
			const int begin = m_pOutPositions->Count();
			m_pOutPositions->AddVectorToTail(positions);
			m_pOutBarycentrics->AddVectorToTail(records);
			const int last = m_pOutPositions->Count();
			if (m_pOutUVs)
				m_pOutUVs->SetCount(last);
			if (m_pOutTints)
				m_pOutTints->SetCount(last);
			if (m_pOutBlends)
				m_pOutBlends->SetCount(last);
			for (int k = begin; k < last; ++k)
			{
				const Vector& p = (*m_pOutPositions)[k];
				// Drops the point onto the shared plane before sampling: normal (0, 0, 1),
				// distance 10 and a point at z = 7 sample at z = 10.
				const Vector q = p - m_Plane.m_Normal * (m_Plane.m_Normal.Dot(p) - m_Plane.m_Dist);
				if (m_pOutUVs)
					(*m_pOutUVs)[k] = polygon.GetUVAtPoint(q);
				if (m_pOutTints)
					(*m_pOutTints)[k] = polygon.InterpolatePointData(q, polygon.m_TintColors, Vector4D(1, 1, 1, 1));
				if (m_pOutBlends)
					(*m_pOutBlends)[k] = polygon.InterpolatePointData(q, polygon.m_BlendParams, Vector4D(0, 0, 0, 0));
			}
			if (m_pOutPolygonIndices)
			{
				// One entry per output triangle, not per position, naming the polygon it came
				// from.
				const int firstTriangle = begin / 3;
				m_pOutPolygonIndices->SetCount(last / 3);
				for (int t = firstTriangle; t < last / 3; ++t)
					(*m_pOutPolygonIndices)[t] = index;
			}
			m_Mutex.Unlock();
		}
	}

	std::atomic<int> m_NextPolygon{0};
	int m_nPolygonCount = 0;
	CTriangulatedPolygon* m_pPolygons = nullptr;
	const CUtlVector<Vector>* m_pTriangles = nullptr;
	Vector m_vDirection;
	float m_flDepth = 0.0f;
	bool m_bIgnoreFacing = false;
	float m_flAngle = 0.0f;
	VPlane m_Plane;
	CThreadMutex m_Mutex;
	CUtlVector<Vector>* m_pOutPositions = nullptr;
	CUtlVector<Vector2D>* m_pOutUVs = nullptr;
	CUtlVector<Vector4D>* m_pOutTints = nullptr;
	CUtlVector<Vector4D>* m_pOutBlends = nullptr;
	CUtlVector<TriangleVertexBarycentric_t>* m_pOutBarycentrics = nullptr;
	CUtlVector<int>* m_pOutPolygonIndices = nullptr;
};
} // namespace

void ProjectPolygonsOntoTriangles(float flProjectionDepth, bool bIgnoreFacing, float flMaxFacingAngle,
	CTriangulatedPolygon* pPolygons, int nPolygonCount, const CUtlVector<Vector>& triangles,
	CUtlVector<Vector>& outPositions, CUtlVector<Vector2D>* pOutUVs, CUtlVector<Vector4D>* pOutTintColors,
	CUtlVector<Vector4D>* pOutBlendParams, CUtlVector<TriangleVertexBarycentric_t>& outBarycentrics,
	CUtlVector<int>* pOutPolygonIndices, VPlane* pOutPlane)
{
	outPositions.RemoveAll();
	outBarycentrics.RemoveAll();
	// Cleared even when no polygon carries such values, so the caller then finds these lists empty
	// rather than filled with defaults.
	for (auto* list : {pOutTintColors, pOutBlendParams})
	{
		if (list)
			list->RemoveAll();
	}
	if (pOutUVs)
		pOutUVs->RemoveAll();
	const int reserve = 2 * triangles.Count();
	outPositions.EnsureCapacity(reserve);
	outBarycentrics.EnsureCapacity(reserve);

	// Tint and blend outputs only when some polygon carries those values.
	bool anyTint = false, anyBlend = false;
	Vector normalSum, centroidSum;
	for (int i = 0; i < nPolygonCount; ++i)
	{
		const CTriangulatedPolygon& polygon = pPolygons[i];
		anyTint = anyTint || !polygon.m_TintColors.IsEmpty();
		anyBlend = anyBlend || !polygon.m_BlendParams.IsEmpty();
		// Every polygon weighs the same here whatever its area, and its centre counts once
		// whatever its number of points.
		normalSum += polygon.m_vNormal;
		Vector centroid;
		for (const Vector& p : polygon.m_Points)
			centroid += p;
		if (!polygon.m_Points.IsEmpty())
			centroid = centroid / float(polygon.m_Points.Count());
		centroidSum += centroid;
	}
	NormalizeVectorInPlace(normalSum);
	const Vector planePoint = nPolygonCount > 0 ? centroidSum / float(nPolygonCount) : Vector();
	VPlane plane;
	plane.m_Normal = normalSum;
	plane.m_Dist = normalSum.Dot(planePoint);
	if (pOutPlane)
		*pOutPlane = plane;

	CProjectionJob job;
	job.m_nPolygonCount = nPolygonCount;
	job.m_pPolygons = pPolygons;
	job.m_pTriangles = &triangles;
	// All polygons project along this one direction, against the averaged normal, even where their
	// own normals differ.
	job.m_vDirection = -normalSum;
	job.m_flDepth = flProjectionDepth;
	job.m_bIgnoreFacing = bIgnoreFacing;
	job.m_flAngle = flMaxFacingAngle;
	job.m_Plane = plane;
	job.m_pOutPositions = &outPositions;
	job.m_pOutUVs = pOutUVs;
	job.m_pOutTints = anyTint ? pOutTintColors : nullptr;
	job.m_pOutBlends = anyBlend ? pOutBlendParams : nullptr;
	job.m_pOutBarycentrics = &outBarycentrics;
	job.m_pOutPolygonIndices = pOutPolygonIndices;
	// Convexity is cached on first use: settle it here so workers only read the polygons' shared state.
	for (int i = 0; i < nPolygonCount; ++i)
		pPolygons[i].IsConvex();
	// More workers than polygons would find nothing to take. The job lives on this stack frame, so
	// the pool call must not return before its workers are done.
	if (g_pThreadPool && g_pThreadPool->NumThreads() > 0 && nPolygonCount > 1)
		g_pThreadPool->ExecuteMultipleWorkerJob(&job, std::min(nPolygonCount, g_pThreadPool->NumThreads() + 1),
			JOB_PRIORITY_HIGH, "ProjectPolygonsOntoTriangles");
	else
		job.ExecuteWorker();
}
