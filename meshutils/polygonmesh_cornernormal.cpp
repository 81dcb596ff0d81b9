// The normal of a face corner within its smoothing sector.
#include <meshutils/polygonmesh.h>

#include <meshutils/polygonmeshcornersector.h>

// Does nothing for a null pNormal or an invalid corner, so the caller's vector keeps its old
// value.
void CPolygonMesh::ComputeCornerNormal(const HalfEdgeHandle_t& hCorner, const int* pEdgeSmoothingFlags, Vector* pNormal) const
{
	if (!pNormal || !m_Topology.IsHalfEdgeValid(hCorner))
		return;
	*pNormal = ComputeCornerSectorNormal(
		m_Topology, hCorner, [&](const auto& hEdge) { return IsEdgeSmooth(hEdge, pEdgeSmoothingFlags); },
		[&](const FaceHandle_t& hFace) {
			// ComputeFaceNormal writes nothing when the face's positions cannot be gathered; the
			// callback then returns this zero vector.
			Vector n(0.0f, 0.0f, 0.0f);
			ComputeFaceNormal(hFace, n);
			return n;
		});
}
