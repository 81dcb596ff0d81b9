// The simplifier written plainly, every quantity measured afresh for each edge: the tests hold the library's
// simplifier, which keeps flags, shapes, face terms, link tests and targets between collapses, to the same collapses.
#include "meshsimplifyreference.h"

#include <meshutils/mesh.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace plainsimplify
{
// A thousand times DBL_MIN. Squared lengths and determinants must exceed it before they are
// divided by, which keeps the reciprocal finite (at most about 4.5e304).
constexpr double kTiny = 2.2250738585072014e-305;
constexpr double kBoundaryWeight = 1000.0;
// Cosine of about 179.7 degrees: two faces folded back on each other this closely make their
// shared edge count as boundary.
constexpr double kFoldedDot = -0.99999;
// Cosine of about 0.26 degrees, the largest turn at which a boundary still counts as straight.
constexpr double kStraightBoundaryDot = 0.99999;
constexpr double kPenaltyScale = 0.05;
constexpr int kValenceLimit = 6;

struct SimplifierMesh_t
{
	int m_nVertexCount = 0;
	std::vector<double> m_Positions; // three per vertex
	int m_nTriangleCount = 0;
	std::vector<int> m_Indices; // three per triangle
};

struct D3
{
	double x = 0, y = 0, z = 0;
	D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
	D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
	D3 operator*(double s) const { return {x * s, y * s, z * s}; }
	double Dot(const D3& o) const { return x * o.x + y * o.y + z * o.z; }
	D3 Cross(const D3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
	double LengthSqr() const { return Dot(*this); }
};

// Unit vector, or zero when the length is negligible.
D3 NormalizedOrZero(const D3& v)
{
	const double lenSqr = v.LengthSqr();
	// The zero result has a dot product of 0 with everything, so callers that compare a dot
	// product with a positive limit treat a degenerate direction as a failed test.
	return lenSqr > kTiny ? v * (1.0 / std::sqrt(lenSqr)) : D3{};
}

// Symmetric 4x4 error quadric: xx, xy, xz, xw, yy, yz, yw, zz, zw, ww.
struct Quadric_t
{
	double m[10] = {};

	// Adds w times the squared distance to the plane n.p + d = 0. That holds only for a unit n.
	void AddPlane(const D3& n, double d, double w)
	{
		const double terms[10] = {n.x * n.x, n.x * n.y, n.x * n.z, n.x * d, n.y * n.y, n.y * n.z, n.y * d,
			n.z * n.z, n.z * d, d * d};
		for (int i = 0; i < 10; ++i)
			m[i] += w * terms[i];
	}
	Quadric_t operator+(const Quadric_t& o) const
	{
		Quadric_t r;
		for (int i = 0; i < 10; ++i)
			r.m[i] = m[i] + o.m[i];
		return r;
	}
	// Gives the weighted sum of squared distances from p to the added planes. The plane z = 1 with
	// weight 2 stores zz = 2, zw = -2, ww = 2, so a point at z = 3 gives 18 - 12 + 2 = 8, which is
	// 2 times 2 squared.
	double Evaluate(const D3& p) const
	{
		return m[0] * p.x * p.x + 2 * m[1] * p.x * p.y + 2 * m[2] * p.x * p.z + 2 * m[3] * p.x + m[4] * p.y * p.y +
			2 * m[5] * p.y * p.z + 2 * m[6] * p.y + m[7] * p.z * p.z + 2 * m[8] * p.z + m[9];
	}
};

struct SimplifierEdge_t;
struct SimplifierFace_t;

struct SimplifierVertex_t
{
	// The pointers here and in the other records refer to elements of the simplifier's vectors and
	// own nothing.
	std::vector<SimplifierEdge_t*> m_Edges;
	std::vector<SimplifierFace_t*> m_Faces;
	D3 m_vPosition;
	Quadric_t m_Quadric;
	// Sum of the areas and squared boundary lengths put into the quadric. ComputeEdgeCost divides
	// by it, so large and small triangles are judged on the same scale.
	double m_flWeight = 0.0;
	// Scratch for the link test in ComputeEdgeCost, zero between calls.
	int m_nMark = 0;
	// Stays false for a vertex that no triangle names, which keeps it out of the result.
	bool m_bAlive = false;
};

struct SimplifierFace_t
{
	SimplifierVertex_t* m_pCorners[3] = {};
	D3 m_vNormal;
	bool m_bAlive = true;

	void ComputeNormal()
	{
		const D3 n = (m_pCorners[1]->m_vPosition - m_pCorners[0]->m_vPosition)
						 .Cross(m_pCorners[2]->m_vPosition - m_pCorners[0]->m_vPosition);
		m_vNormal = NormalizedOrZero(n);
	}
};

struct SimplifierEdge_t
{
	double m_flCost = 0.0;
	// Position in m_Heap, kept by Place so that an edge can be re-sorted or removed without a
	// search; -1 once removed.
	int m_nHeapIndex = -1;
	SimplifierVertex_t* m_pVerts[2] = {}; // lower vertex index first
	std::vector<SimplifierFace_t*> m_Faces;
	D3 m_vTarget;
	// Set while the edge is in CollapseEdge's list of affected edges, so that it is listed and
	// recomputed once.
	bool m_bQueuedForUpdate = false;
	bool m_bInHeap = true;

	bool IsManifold() const { return m_Faces.size() == 1 || m_Faces.size() == 2; }
	// Besides an edge with a single face, a pair of faces lying back to back is a boundary: their
	// normals give a dot product near -1.
	bool IsBoundary() const
	{
		return m_Faces.size() == 1 ||
			(m_Faces.size() == 2 && m_Faces[0]->m_vNormal.Dot(m_Faces[1]->m_vNormal) < kFoldedDot);
	}
	// Null when v is not an end of this edge.
	SimplifierVertex_t* OtherEndpoint(const SimplifierVertex_t* v) const
	{
		return m_pVerts[0] == v ? m_pVerts[1] : m_pVerts[1] == v ? m_pVerts[0] : nullptr;
	}
	bool HasFace(const SimplifierFace_t* f) const
	{
		return std::find(m_Faces.begin(), m_Faces.end(), f) != m_Faces.end();
	}
};

template <class T>
void FastRemove(std::vector<T*>& list, const T* item)
{
	// Removes the first match only and fills the gap with the last item, so the order of the list
	// is not kept. An absent item leaves the list as it was.
	for (size_t i = 0; i < list.size(); ++i)
	{
		if (list[i] == item)
		{
			list[i] = list.back();
			list.pop_back();
			return;
		}
	}
}

// Tells whether the face walks the edge from m_pVerts[0] to m_pVerts[1] (1) or not (-1). Two
// neighbours wound alike walk their shared edge in opposite directions, so equal signs mean that
// one of them is flipped.
int EdgeOrientation(const SimplifierFace_t* f, const SimplifierEdge_t* e)
{
	for (int k = 0; k < 3; ++k)
	{
		if (f->m_pCorners[k] == e->m_pVerts[0] && f->m_pCorners[(k + 1) % 3] == e->m_pVerts[1])
			return 1;
	}
	return -1;
}

SimplifierVertex_t* OppositeVertex(const SimplifierFace_t* f, const SimplifierEdge_t* e)
{
	for (SimplifierVertex_t* v : f->m_pCorners)
	{
		if (v != e->m_pVerts[0] && v != e->m_pVerts[1])
			return v;
	}
	// Reached when the face repeats a corner and so has no third vertex.
	return nullptr;
}

// a.b.c / (8 (s-a)(s-b)(s-c)): 1 for an equilateral triangle, growing for slivers.
double ShapeRatio(const D3& c0, const D3& c1, const D3& c2)
{
	// Sides 2, 2, 2 give s = 3 and 8 / 8 = 1; sides 3, 4, 5 give s = 6 and 60 / 48 = 1.25.
	// Collinear corners bring the divisor to zero or near it.
	const double a = std::sqrt((c1 - c0).LengthSqr());
	const double b = std::sqrt((c2 - c1).LengthSqr());
	const double c = std::sqrt((c0 - c2).LengthSqr());
	const double s = 0.5 * (a + b + c);
	return a * b * c / (8.0 * (s - a) * (s - b) * (s - c));
}

class CQuadricMeshSimplifier
{
public:
	explicit CQuadricMeshSimplifier(const SimplifierMesh_t& input) : m_Input(input) {}

	// Meant to run once per object, since Initialize appends to vectors reserved for one input. A
	// negative maxCollapses allows all but four vertices to go: 10 vertices allow 6 collapses.
	void Simplify(double maxError, int maxCollapses)
	{
		// Set before Initialize, because the first edge costs already scale their penalties by it.
		m_flMaxError = maxError;
		if (maxCollapses < 0)
			maxCollapses = std::max(0, m_Input.m_nVertexCount - 4);
		Initialize();
		for (int i = 0; i < maxCollapses; ++i)
		{
			// The top of the heap is the cheapest edge, so once it is over the limit no other can
			// qualify. The negated comparison also stops on a NaN cost, and the DBL_MAX of a
			// rejected edge exceeds any finite float limit.
			if (m_Heap.empty() || !(m_Heap[0]->m_flCost <= maxError))
				break;
			CollapseEdge(m_Heap[0]);
		}
	}

	SimplifierMesh_t ExtractResult() const
	{
		SimplifierMesh_t out;
		// Closes the gaps left by dead vertices while keeping their order: alive, dead, alive maps
		// to 0, -1, 1. No -1 reaches the indices, because CollapseEdge repoints the surviving
		// faces before a vertex dies.
		std::vector<int> newIndex(m_Vertices.size(), -1);
		for (size_t v = 0; v < m_Vertices.size(); ++v)
		{
			if (!m_Vertices[v].m_bAlive)
				continue;
			newIndex[v] = out.m_nVertexCount++;
			const D3& p = m_Vertices[v].m_vPosition;
			out.m_Positions.insert(out.m_Positions.end(), {p.x, p.y, p.z});
		}
		for (const SimplifierFace_t& f : m_Faces)
		{
			if (!f.m_bAlive)
				continue;
			for (const SimplifierVertex_t* c : f.m_pCorners)
				out.m_Indices.push_back(newIndex[Index(c)]);
			++out.m_nTriangleCount;
		}
		return out;
	}

private:
	// Valid only for pointers into m_Vertices.
	int Index(const SimplifierVertex_t* v) const { return int(v - m_Vertices.data()); }

	SimplifierEdge_t* FindEdge(SimplifierVertex_t* a, SimplifierVertex_t* b) const
	{
		// Both ends list the edge, so the order of the two arguments does not matter.
		for (SimplifierEdge_t* e : a->m_Edges)
		{
			if (e->OtherEndpoint(a) == b)
				return e;
		}
		return nullptr;
	}

	static bool HasBoundaryEdge(const SimplifierVertex_t* v)
	{
		for (const SimplifierEdge_t* e : v->m_Edges)
		{
			if (e->IsBoundary())
				return true;
		}
		return false;
	}

	static bool HasInconsistentWinding(const SimplifierVertex_t* v)
	{
		for (const SimplifierEdge_t* e : v->m_Edges)
		{
			if (e->m_Faces.size() == 2 && EdgeOrientation(e->m_Faces[0], e) == EdgeOrientation(e->m_Faces[1], e))
				return true;
		}
		return false;
	}

	// May v move onto w without bending the boundary?
	static bool CanSlideAlongBoundary(const SimplifierVertex_t* v, const SimplifierVertex_t* w)
	{
		// An interior vertex may go anywhere, while a boundary vertex may go only to another
		// boundary vertex.
		if (!HasBoundaryEdge(v))
			return true;
		if (!HasBoundaryEdge(w))
			return false;
		const D3 dir = NormalizedOrZero(w->m_vPosition - v->m_vPosition);
		for (const SimplifierEdge_t* e : v->m_Edges)
		{
			const SimplifierVertex_t* p = e->OtherEndpoint(v);
			if (!e->IsBoundary() || p == w)
				continue;
			// With v at (1,0,0) and w at (2,0,0), a boundary neighbour p at (0,0,0) gives a dot
			// product of 1 and allows the move; p at (1,-1,0) gives 0 and forbids it, as the
			// corner at v would be lost.
			const D3 dir2 = NormalizedOrZero(v->m_vPosition - p->m_vPosition);
			if (dir.Dot(dir2) < kStraightBoundaryDot)
				return false;
		}
		return true;
	}

	void Initialize()
	{
		const int vertexCount = m_Input.m_nVertexCount;
		const int triangleCount = m_Input.m_nTriangleCount;
		// Records never move: they point at each other.
		m_Vertices.resize(size_t(vertexCount));
		m_Faces.reserve(size_t(triangleCount));
		// A triangle adds at most three edges, so emplace_back stays within the capacity and the
		// addresses already handed out remain valid.
		m_Edges.reserve(size_t(triangleCount) * 3);
		for (int v = 0; v < vertexCount; ++v)
		{
			const double* p = &m_Input.m_Positions[size_t(v) * 3];
			m_Vertices[size_t(v)].m_vPosition = {p[0], p[1], p[2]};
		}
		for (int t = 0; t < triangleCount; ++t)
		{
			SimplifierFace_t& face = m_Faces.emplace_back();
			for (int k = 0; k < 3; ++k)
			{
				face.m_pCorners[k] = &m_Vertices[size_t(m_Input.m_Indices[size_t(t) * 3 + k])];
				face.m_pCorners[k]->m_bAlive = true;
			}
			face.ComputeNormal();
			const D3 p0 = face.m_pCorners[0]->m_vPosition;
			const D3 cross = (face.m_pCorners[1]->m_vPosition - p0).Cross(face.m_pCorners[2]->m_vPosition - p0);
			// A degenerate triangle adds neither plane nor weight, but it is still linked to its
			// vertices and edges below, so it counts in the topology tests.
			if (cross.LengthSqr() > kTiny)
			{
				const double len = std::sqrt(cross.LengthSqr());
				const D3 n = cross * (1.0 / len);
				const double area = 0.5 * len;
				for (SimplifierVertex_t* c : face.m_pCorners)
				{
					// Each corner receives the full area, not a third. Error and weight grow
					// alike, so the quotient is unaffected.
					c->m_Quadric.AddPlane(n, -n.Dot(p0), area);
					c->m_flWeight += area;
				}
			}
			for (SimplifierVertex_t* c : face.m_pCorners)
			{
				// A triangle that names a vertex twice must appear once in its list, since a
				// collapse removes only one entry.
				if (std::find(c->m_Faces.begin(), c->m_Faces.end(), &face) == c->m_Faces.end())
					c->m_Faces.push_back(&face);
			}
			for (int k = 0; k < 3; ++k)
			{
				SimplifierVertex_t* a = face.m_pCorners[k];
				SimplifierVertex_t* b = face.m_pCorners[(k + 1) % 3];
				if (a == b)
					continue; // a corner used twice has no edge between its two uses
				SimplifierEdge_t* edge = FindEdge(a, b);
				if (!edge)
				{
					edge = &m_Edges.emplace_back();
					// The fixed order of the ends lets CollapseEdge recognise twin edges by
					// comparing both pointers.
					const bool ordered = Index(a) < Index(b);
					edge->m_pVerts[0] = ordered ? a : b;
					edge->m_pVerts[1] = ordered ? b : a;
					a->m_Edges.push_back(edge);
					b->m_Edges.push_back(edge);
				}
				edge->m_Faces.push_back(&face);
			}
		}
		// Boundary edges hold their vertices to the plane through the edge, perpendicular to the face.
		for (SimplifierEdge_t& edge : m_Edges)
		{
			// This has to wait until all faces are linked, because before that an interior edge
			// may still have a single face.
			if (!edge.IsBoundary())
				continue;
			SimplifierVertex_t* a = edge.m_pVerts[0];
			SimplifierVertex_t* b = edge.m_pVerts[1];
			const D3 e = b->m_vPosition - a->m_vPosition;
			const D3 side = e.Cross(edge.m_Faces[0]->m_vNormal);
			const double weight = e.LengthSqr();
			// The side vector is zero for an edge of no length or a degenerate face. No plane is
			// added then, though the weight below still counts.
			if (side.LengthSqr() > 0.0)
			{
				const D3 p = side * (1.0 / std::sqrt(side.LengthSqr()));
				const double d = -p.Dot(a->m_vPosition);
				// An edge of length 2 adds a plane of weight 4000 but only 4 to the vertex weight,
				// so moving 0.1 off that plane adds 40 to the error before division.
				a->m_Quadric.AddPlane(p, d, kBoundaryWeight * weight);
				b->m_Quadric.AddPlane(p, d, kBoundaryWeight * weight);
			}
			a->m_flWeight += weight;
			b->m_flWeight += weight;
		}
		m_Heap.reserve(m_Edges.size());
		for (SimplifierEdge_t& edge : m_Edges)
		{
			// A cost reads the quadrics, weights and links of both ends, so the heap is filled
			// only after those are complete.
			ComputeEdgeCost(&edge);
			edge.m_nHeapIndex = int(m_Heap.size());
			m_Heap.push_back(&edge);
			SiftUp(edge.m_nHeapIndex);
		}
	}

	// A rejected edge stays in the heap at the highest cost, because a later collapse nearby may
	// make it eligible again.
	static void Reject(SimplifierEdge_t* e)
	{
		e->m_vTarget = {};
		e->m_flCost = DBL_MAX;
	}

	void ComputeEdgeCost(SimplifierEdge_t* e)
	{
		SimplifierVertex_t* a = e->m_pVerts[0];
		SimplifierVertex_t* b = e->m_pVerts[1];
		if (!e->IsManifold())
			return Reject(e);
		const bool boundaryA = HasBoundaryEdge(a), boundaryB = HasBoundaryEdge(b);
		// An interior edge between two boundary vertices: collapsing it would join two stretches
		// of boundary in one vertex.
		if (boundaryA && boundaryB && !e->IsBoundary())
			return Reject(e);
		if (HasInconsistentWinding(a) || HasInconsistentWinding(b))
			return Reject(e);
		// Link test: more than two shared neighbours would pinch the surface.
		for (SimplifierEdge_t* be : b->m_Edges)
			be->OtherEndpoint(b)->m_nMark = 1;
		int shared = 0;
		// The edge itself adds nothing here: it leads from a to b, and b is not marked as its own
		// neighbour.
		for (SimplifierEdge_t* ae : a->m_Edges)
			shared += ae->OtherEndpoint(a)->m_nMark == 1 ? 1 : 0;
		// Clear the marks for the next call before any return can be taken.
		for (SimplifierEdge_t* be : b->m_Edges)
			be->OtherEndpoint(b)->m_nMark = 0;
		if (shared > 2)
			return Reject(e);

		const Quadric_t q = a->m_Quadric + b->m_Quadric;
		const double weight = a->m_flWeight + b->m_flWeight;
		double error;
		if (!boundaryA && !boundaryB)
		{
			const double* m = q.m;
			// A = [[xx xy xz] [xy yy yz] [xz yz zz]], g = (xw, yw, zw); x = -A^-1 g by cofactors.
			const double c00 = m[4] * m[7] - m[5] * m[5];
			const double c01 = m[2] * m[5] - m[1] * m[7];
			const double c02 = m[1] * m[5] - m[2] * m[4];
			const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
			// The determinant vanishes where the planes do not fix a single point, as on a flat
			// surface; the better of the two ends is taken then. Unit planes x = 1, y = 2 and z =
			// 3 give determinant 1, target (1, 2, 3) and error 0.
			if (det > kTiny)
			{
				const double c11 = m[0] * m[7] - m[2] * m[2];
				const double c12 = m[1] * m[2] - m[0] * m[5];
				const double c22 = m[0] * m[4] - m[1] * m[1];
				const double inv = 1.0 / det;
				const D3 g = {m[3], m[6], m[8]};
				e->m_vTarget = {-(c00 * g.x + c01 * g.y + c02 * g.z) * inv, -(c01 * g.x + c11 * g.y + c12 * g.z) * inv,
					-(c02 * g.x + c12 * g.y + c22 * g.z) * inv};
				error = q.Evaluate(e->m_vTarget);
			}
			else
			{
				const double qa = q.Evaluate(a->m_vPosition), qb = q.Evaluate(b->m_vPosition);
				e->m_vTarget = qb > qa ? a->m_vPosition : b->m_vPosition;
				error = std::min(qa, qb);
			}
		}
		else
		{
			// Near a boundary the target is one of the two ends, never a new point. DBL_MAX marks
			// a direction that would bend the boundary; on a tie b's position is taken.
			const double bOntoA = CanSlideAlongBoundary(b, a) ? q.Evaluate(a->m_vPosition) : DBL_MAX;
			const double aOntoB = CanSlideAlongBoundary(a, b) ? q.Evaluate(b->m_vPosition) : DBL_MAX;
			if (bOntoA == DBL_MAX && aOntoB == DBL_MAX)
				return Reject(e);
			e->m_vTarget = aOntoB > bOntoA ? a->m_vPosition : b->m_vPosition;
			error = std::min(aOntoB, bOntoA);
		}
		// Weightless surroundings (all faces degenerate) leave the error as it is.
		e->m_flCost = weight > 0.0 ? error / weight : error;
		// This adds to m_flCost and reads m_vTarget, so both have to be set first. Both ends are
		// checked, because the target may differ from either position.
		if (PenalizeFaceChanges(e, a) || PenalizeFaceChanges(e, b))
			return Reject(e);
		// Edges left at the merged vertex: the collapsed edge is counted at both ends, and each of
		// its faces merges two edges into one. Two vertices of six edges sharing two faces give 6
		// + 6 - 2 - 2 = 8, which adds 0.1 of the maximum error.
		const int valence = int(a->m_Edges.size() + b->m_Edges.size() - e->m_Faces.size()) - 2;
		if (valence > kValenceLimit)
			e->m_flCost += (valence - kValenceLimit) * kPenaltyScale * m_flMaxError;
	}

	// True rejects the collapse; sliver-making moves raise the edge's cost.
	bool PenalizeFaceChanges(SimplifierEdge_t* e, const SimplifierVertex_t* u) const
	{
		for (const SimplifierFace_t* f : u->m_Faces)
		{
			// Faces on the collapsing edge disappear, so their shape does not matter.
			if (e->HasFace(f))
				continue;
			D3 before[3], after[3];
			for (int k = 0; k < 3; ++k)
			{
				before[k] = f->m_pCorners[k]->m_vPosition;
				after[k] = f->m_pCorners[k] == u ? e->m_vTarget : before[k];
			}
			const D3 n = (after[1] - after[0]).Cross(after[2] - after[0]);
			const double len = std::sqrt(n.LengthSqr());
			// The length is twice the new area. Written negated so that NaN rejects as well.
			if (!(len >= 5e-5))
				return true;
			// Rejects a turn of more than 60 degrees. A face that was already degenerate has a
			// zero normal and therefore rejects too.
			if ((n * (1.0 / len)).Dot(f->m_vNormal) < 0.5)
				return true;
			const double ratioBefore = ShapeRatio(before[0], before[1], before[2]);
			const double ratioAfter = ShapeRatio(after[0], after[1], after[2]);
			// Only a worse shape costs something: going from 1 to 3 adds 0.1 of the maximum error,
			// while an improvement earns nothing.
			if (ratioBefore < ratioAfter)
				e->m_flCost += (ratioAfter - ratioBefore) * kPenaltyScale * m_flMaxError;
		}
		return false;
	}

	// Merges a into b, the end with the higher index: b takes the target position and a's quadric,
	// faces and edges, and a dies.
	void CollapseEdge(SimplifierEdge_t* e)
	{
		SimplifierVertex_t* a = e->m_pVerts[0];
		SimplifierVertex_t* b = e->m_pVerts[1];

		// Collected before the links change: every edge at a neighbour of a or b, and so also
		// those at a and b, which are each other's neighbours.
		std::vector<SimplifierEdge_t*> affected;
		for (SimplifierVertex_t* v : {a, b})
		{
			for (SimplifierEdge_t* ve : v->m_Edges)
			{
				for (SimplifierEdge_t* ne : ve->OtherEndpoint(v)->m_Edges)
				{
					if (!ne->m_bQueuedForUpdate)
					{
						ne->m_bQueuedForUpdate = true;
						affected.push_back(ne);
					}
				}
			}
		}

		// Written before a's faces are taken over, because ComputeNormal reads the position.
		b->m_vPosition = e->m_vTarget;
		b->m_Quadric = a->m_Quadric + b->m_Quadric;
		b->m_flWeight += a->m_flWeight;

		// A dying face has to leave its three vertices and its two other edges, or the face counts
		// in the boundary and manifold tests would be wrong.
		for (SimplifierFace_t* f : e->m_Faces)
		{
			SimplifierVertex_t* o = OppositeVertex(f, e);
			FastRemove(a->m_Faces, f);
			FastRemove(b->m_Faces, f);
			if (o)
			{
				FastRemove(o->m_Faces, f);
				for (SimplifierVertex_t* end : {a, b})
				{
					if (SimplifierEdge_t* side = FindEdge(o, end))
						FastRemove(side->m_Faces, f);
				}
			}
			f->m_bAlive = false;
		}
		e->m_Faces.clear();
		FastRemove(a->m_Edges, e);
		FastRemove(b->m_Edges, e);
		RemoveFromHeap(e);

		for (SimplifierEdge_t* ae : a->m_Edges)
		{
			if (ae->m_pVerts[0] == a)
				ae->m_pVerts[0] = b;
			else
				ae->m_pVerts[1] = b;
			// Restores the order of the ends. With a = 2 and b = 7, the edge (2, 5) becomes (7, 5)
			// and is swapped to (5, 7), matching b's own edge to 5.
			if (Index(ae->m_pVerts[0]) > Index(ae->m_pVerts[1]))
				std::swap(ae->m_pVerts[0], ae->m_pVerts[1]);
			b->m_Edges.push_back(ae);
		}
		for (SimplifierFace_t* af : a->m_Faces)
		{
			for (SimplifierVertex_t*& c : af->m_pCorners)
			{
				if (c == a)
					c = b;
			}
			af->ComputeNormal();
			b->m_Faces.push_back(af);
		}
		a->m_Edges.clear();
		a->m_Faces.clear();
		a->m_bAlive = false;

		// Edges a and b both had to a common neighbour are now twins: merge them.
		std::vector<SimplifierEdge_t*>& edges = b->m_Edges;
		// Sorting by both ends puts twins next to each other.
		std::sort(edges.begin(), edges.end(), [this](const SimplifierEdge_t* x, const SimplifierEdge_t* y) {
			const int x0 = Index(x->m_pVerts[0]), y0 = Index(y->m_pVerts[0]);
			return x0 != y0 ? x0 < y0 : Index(x->m_pVerts[1]) < Index(y->m_pVerts[1]);
		});
		// Walks from the back, so the last edge moved into slot i has already been compared.
		for (size_t i = edges.size(); i-- > 1;)
		{
			SimplifierEdge_t* twin = edges[i];
			SimplifierEdge_t* keep = edges[i - 1];
			if (twin->m_pVerts[0] != keep->m_pVerts[0] || twin->m_pVerts[1] != keep->m_pVerts[1])
				continue;
			// On a closed surface each twin has lost its dying face and holds one, so the kept
			// edge has two again.
			keep->m_Faces.insert(keep->m_Faces.end(), twin->m_Faces.begin(), twin->m_Faces.end());
			twin->m_Faces.clear();
			edges[i] = edges.back();
			edges.pop_back();
			FastRemove(twin->OtherEndpoint(b)->m_Edges, twin);
			RemoveFromHeap(twin);
		}

		for (SimplifierEdge_t* ae : affected)
		{
			ae->m_bQueuedForUpdate = false;
			// The collapsed edge and the merged twins are in the list too, but have left the heap.
			if (!ae->m_bInHeap)
				continue;
			ComputeEdgeCost(ae);
			const int i = ae->m_nHeapIndex;
			// Only this one cost has changed since the heap was last in order, so moving this edge
			// up or down is enough.
			if (i > 0 && m_Heap[size_t(i - 1) / 2]->m_flCost > ae->m_flCost)
				SiftUp(i);
			else
				SiftDown(i);
		}
	}

	void Place(int i, SimplifierEdge_t* e)
	{
		m_Heap[size_t(i)] = e;
		e->m_nHeapIndex = i;
	}

	// Parents move down into the gap until e fits. Equal costs do not swap.
	void SiftUp(int i)
	{
		SimplifierEdge_t* e = m_Heap[size_t(i)];
		while (i > 0)
		{
			const int parent = (i - 1) / 2;
			if (!(m_Heap[size_t(parent)]->m_flCost > e->m_flCost))
				break;
			Place(i, m_Heap[size_t(parent)]);
			i = parent;
		}
		Place(i, e);
	}

	void SiftDown(int i)
	{
		const int n = int(m_Heap.size());
		SimplifierEdge_t* e = m_Heap[size_t(i)];
		for (;;)
		{
			int child = 2 * i + 1;
			if (child >= n)
				break;
			// Take the cheaper child, the left one on a tie; moving up the dearer one would break
			// the heap order between the two.
			if (child + 1 < n && m_Heap[size_t(child)]->m_flCost > m_Heap[size_t(child + 1)]->m_flCost)
				++child;
			if (!(m_Heap[size_t(child)]->m_flCost < e->m_flCost))
				break;
			Place(i, m_Heap[size_t(child)]);
			i = child;
		}
		Place(i, e);
	}

	void RemoveFromHeap(SimplifierEdge_t* e)
	{
		if (!e->m_bInHeap)
			return;
		const int i = e->m_nHeapIndex;
		e->m_nHeapIndex = -1;
		e->m_bInHeap = false;
		SimplifierEdge_t* last = m_Heap.back();
		m_Heap.pop_back();
		if (last == e)
			return;
		// The former last edge fills the gap. It may come from another branch, so it can be
		// cheaper than the parent of the gap as well as dearer than its children.
		Place(i, last);
		if (last->m_flCost > e->m_flCost)
			SiftDown(i);
		else
			SiftUp(i);
	}

	// Held by reference, so the input mesh must outlive the simplifier.
	const SimplifierMesh_t& m_Input;
	std::vector<SimplifierVertex_t> m_Vertices;
	std::vector<SimplifierFace_t> m_Faces;
	std::vector<SimplifierEdge_t> m_Edges;
	// Binary heap with the lowest cost at index 0; the children of i are at 2i + 1 and 2i + 2.
	std::vector<SimplifierEdge_t*> m_Heap;
	double m_flMaxError = 0.0;
};
} // namespace plainsimplify

void ReferenceSimplifyTriangleMesh(CMesh& out, const CMesh& in, float flMaxError, int nMaxCollapses)
{
	bool indicesValid = in.m_nFloatsPerVertex >= 3;
	for (int i = 0; i < in.m_nIndexCount && indicesValid; ++i)
		indicesValid = in.m_pIndices[i] >= 0 && in.m_pIndices[i] < in.m_nVertexCount;
	// Too small a mesh, a limit that is not positive (NaN included) or an index out of range gives
	// an unchanged copy, so the simplifier never reads past its vertices.
	if (in.m_nVertexCount < 4 || in.m_nIndexCount < 6 || !(flMaxError > 0.0f) || !indicesValid)
	{
		out.CopyFrom(in);
		return;
	}
	plainsimplify::SimplifierMesh_t input;
	input.m_nVertexCount = in.m_nVertexCount;
	input.m_Positions.resize(size_t(in.m_nVertexCount) * 3);
	for (int v = 0; v < in.m_nVertexCount; ++v)
	{
		for (int k = 0; k < 3; ++k)
			input.m_Positions[size_t(v) * 3 + k] = in.Vertex(v)[k];
	}
	// Leftover indices are dropped: 8 indices make 2 triangles and use 6.
	input.m_nTriangleCount = in.m_nIndexCount / 3;
	input.m_Indices.assign(in.m_pIndices, in.m_pIndices + size_t(input.m_nTriangleCount) * 3);

	plainsimplify::CQuadricMeshSimplifier simplifier(input);
	simplifier.Simplify(flMaxError, nMaxCollapses);
	const plainsimplify::SimplifierMesh_t result = simplifier.ExtractResult();

	out.AllocateMesh(result.m_nVertexCount, result.m_nTriangleCount * 3, 3, nullptr, 0);
	for (size_t i = 0; i < result.m_Positions.size(); ++i)
		out.m_pVertices[i] = float(result.m_Positions[i]);
	for (size_t i = 0; i < result.m_Indices.size(); ++i)
		out.m_pIndices[i] = result.m_Indices[i];
}
