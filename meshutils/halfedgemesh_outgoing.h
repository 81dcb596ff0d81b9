// The rotation walk behind FindNextOutgoingHalfEdgeInList: from the half-edge after h, around its end vertex, the
// first outgoing half-edge the caller counts as listed. Callers differ only in how they test membership (a scan of a
// short list, or a sorted look-up for a long one).
#pragma once

#include <meshutils/halfedgemesh.h>

template <class IsListed>
HalfEdgeHandle_t FindNextOutgoingHalfEdgeWhere(const CHalfEdgeMesh& mesh, const HalfEdgeHandle_t& h, IsListed isListed)
{
	if (!mesh.IsHalfEdgeValid(h))
		return HalfEdgeHandle_t{};
	const HalfEdgeHandle_t hFirst = mesh.GetHalfEdgeNext(h);
	HalfEdgeHandle_t e = hFirst;
	// Bounded by the half-edge count, so a damaged rotation that never returns to its start still ends.
	for (int nSteps = 0; nSteps <= mesh.GetHalfEdgeCount() && mesh.IsHalfEdgeValid(e); ++nSteps)
	{
		if (isListed(e))
			return e;
		e = mesh.GetNextOfOpposite(e);
		if (e == hFirst)
			break;
	}
	return HalfEdgeHandle_t{};
}
