// The normal of a face corner within its smoothing sector: the normals of the faces between the hard edges around
// the corner's vertex, summed and normalised. Callers answer "is this edge smooth" and "the normal of this face"
// themselves, so a pass over many corners can answer from its caches.
#pragma once

#include <mathlib/vectorbasis.h>
#include <meshutils/halfedgemesh.h>

template <class IsEdgeSmoothFn, class FaceNormalFn>
Vector ComputeCornerSectorNormal(const CHalfEdgeMesh& topology, const HalfEdgeHandle_t& hCorner,
                                 IsEdgeSmoothFn&& isEdgeSmooth, FaceNormalFn&& faceNormal)
{
	// Corners around the vertex: f(k+1) = opposite(next(f(k))), from opposite(next(c)) up to c itself; a damaged
	// ring ends after as many steps as there are half-edges.
	const int nLimit = topology.GetHalfEdgeCount();
	auto step = [&](const HalfEdgeHandle_t& h) { return topology.GetHalfEdgeOpposite(topology.GetHalfEdgeNext(h)); };
	HalfEdgeHandle_t hFirstHard, hLastHard;
	HalfEdgeHandle_t f = step(hCorner);
	for (int nSteps = 0; nSteps <= nLimit && topology.IsHalfEdgeValid(f); ++nSteps)
	{
		if (!isEdgeSmooth(topology.GetEdgeFromHalfEdge(f)))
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
	for (int nSteps = 0; nSteps <= nLimit && topology.IsHalfEdgeValid(f); ++nSteps)
	{
		const FaceHandle_t hFace = topology.GetHalfEdgeFace(f);
		if (topology.IsFaceHandleValid(hFace))
			sum = sum + faceNormal(hFace);
		f = step(f);
		if (f == hFirstHard)
			break;
	}
	NormalizeVectorInPlace(sum);
	return sum;
}
