// The normal of a face corner within its smoothing sector.
#include <meshutils/polygonmesh.h>

#include <mathlib/vectorbasis.h>

void CPolygonMesh::ComputeCornerNormal(const HalfEdgeHandle_t& hCorner, const int* pEdgeSmoothingFlags, Vector* pNormal) const
{
	if (!pNormal || !m_Topology.IsHalfEdgeValid(hCorner))
		return;
	// Corners around the vertex: f(k+1) = opposite(next(f(k))), from opposite(next(c)) up to c itself.
	const int nLimit = m_Topology.GetHalfEdgeCount();
	auto step = [&](const HalfEdgeHandle_t& h) { return m_Topology.GetHalfEdgeOpposite(m_Topology.GetHalfEdgeNext(h)); };
	HalfEdgeHandle_t hFirstHard, hLastHard;
	HalfEdgeHandle_t f = step(hCorner);
	for (int nSteps = 0; nSteps <= nLimit && m_Topology.IsHalfEdgeValid(f); ++nSteps)
	{
		if (!IsEdgeSmooth(m_Topology.GetEdgeFromHalfEdge(f), pEdgeSmoothingFlags))
		{
			if (!hFirstHard.HasIndex())
				hFirstHard = f;
			hLastHard = f;
		}
		if (f == hCorner)
			break;
		f = step(f);
	}
	if (!hFirstHard.HasIndex())
		hFirstHard = hLastHard = hCorner;
	Vector sum(0.0f, 0.0f, 0.0f);
	f = hLastHard;
	for (int nSteps = 0; nSteps <= nLimit && m_Topology.IsHalfEdgeValid(f); ++nSteps)
	{
		const FaceHandle_t hFace = m_Topology.GetHalfEdgeFace(f);
		if (m_Topology.IsFaceHandleValid(hFace))
		{
			Vector n(0.0f, 0.0f, 0.0f);
			ComputeFaceNormal(hFace, n);
			sum = sum + n;
		}
		f = step(f);
		if (f == hFirstHard)
			break;
	}
	NormalizeVectorInPlace(sum);
	*pNormal = sum;
}
