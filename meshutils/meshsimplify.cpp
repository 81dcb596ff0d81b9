#include <meshutils/meshsimplify.h>

#include <meshutils/mesh.h>

#include "meshsimplify_facetests.h"

#include <plinth0/keyvalues.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <vector>

namespace
{
constexpr double kTiny = 2.2250738585072014e-305;
constexpr double kBoundaryWeight = 1000.0;
constexpr double kFoldedDot = -0.99999;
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
	return lenSqr > kTiny ? v * (1.0 / std::sqrt(lenSqr)) : D3{};
}

// Symmetric 4x4 error quadric: xx, xy, xz, xw, yy, yz, yw, zz, zw, ww.
struct Quadric_t
{
	double m[10] = {};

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
	double Evaluate(const D3& p) const
	{
		return m[0] * p.x * p.x + 2 * m[1] * p.x * p.y + 2 * m[2] * p.x * p.z + 2 * m[3] * p.x + m[4] * p.y * p.y +
			2 * m[5] * p.y * p.z + 2 * m[6] * p.y + m[7] * p.z * p.z + 2 * m[8] * p.z + m[9];
	}
};

// A list of pointers that keeps its first N entries inline: vertices have few edges and faces, edges few faces, and
// a heap block per list would dominate building and collapsing.
template <class T, int N>
class CInlinePtrList
{
public:
	CInlinePtrList() = default;
	// Records are placed in arrays reserved up front and never move; the arrays still ask for a move.
	CInlinePtrList(CInlinePtrList&& o) noexcept : m_nSize(o.m_nSize), m_nCapacity(o.m_nCapacity)
	{
		if (o.m_pData == o.m_Inline)
			std::copy(o.m_Inline, o.m_Inline + o.m_nSize, m_Inline);
		else
			m_pData = o.m_pData;
		o.m_pData = o.m_Inline;
		o.m_nSize = 0;
		o.m_nCapacity = N;
	}
	CInlinePtrList(const CInlinePtrList&) = delete;
	CInlinePtrList& operator=(const CInlinePtrList&) = delete;
	~CInlinePtrList()
	{
		if (m_pData != m_Inline)
			delete[] m_pData;
	}
	T** begin() { return m_pData; }
	T** end() { return m_pData + m_nSize; }
	T* const* begin() const { return m_pData; }
	T* const* end() const { return m_pData + m_nSize; }
	size_t size() const { return size_t(m_nSize); }
	bool empty() const { return m_nSize == 0; }
	T*& operator[](size_t i) { return m_pData[i]; }
	T* operator[](size_t i) const { return m_pData[i]; }
	T*& back() { return m_pData[m_nSize - 1]; }
	void pop_back() { --m_nSize; }
	void clear() { m_nSize = 0; }
	void push_back(T* p)
	{
		if (m_nSize == m_nCapacity)
		{
			T** grown = new T*[size_t(m_nCapacity) * 2];
			std::copy(m_pData, m_pData + m_nSize, grown);
			if (m_pData != m_Inline)
				delete[] m_pData;
			m_pData = grown;
			m_nCapacity *= 2;
		}
		m_pData[m_nSize++] = p;
	}

private:
	T** m_pData = m_Inline;
	int m_nSize = 0;
	int m_nCapacity = N;
	T* m_Inline[N];
};

struct SimplifierEdge_t;
struct SimplifierFace_t;

// Fields read for every neighbour (position, mark, flags) come first, within one cache line.
struct SimplifierVertex_t
{
	D3 m_vPosition;
	// The link test that last found this vertex beside its edge's second end.
	unsigned m_nMark = 0;
	// Whether the vertex has a boundary edge, and an edge whose two faces run it the same way. Only a collapse's
	// kept vertex and its neighbours can change either, so the others keep what they knew.
	bool m_bFlagsKnown = false;
	bool m_bBoundary = false;
	bool m_bInconsistentWinding = false;
	bool m_bAlive = false;
	// Collapse counts when the face list last changed (a face removed, added or reordered) and when one of its faces
	// last changed.
	unsigned m_nFacesChangedAt = 0;
	unsigned m_nFacesTouchedAt = 0;
	CInlinePtrList<SimplifierEdge_t, 8> m_Edges;
	CInlinePtrList<SimplifierFace_t, 8> m_Faces;
	// The costing pass that last wrote this vertex's face test requests for every target (see CostEdges), where they
	// start, and whether they could be written (no face with a repeated corner).
	unsigned m_nSharedPass = 0;
	bool m_bSharedUsable = false;
	size_t m_nSharedFirst = 0;
	Quadric_t m_Quadric;
	double m_flWeight = 0.0;
};

struct SimplifierFace_t
{
	SimplifierVertex_t* m_pCorners[3] = {};
	D3 m_vNormal;
	bool m_bAlive = true;
	// Two corners on one vertex (the face tests of such a face are not the lanes'); kept with the corners.
	bool m_bRepeatedCorner = false;
	// Collapse count when a corner last moved or was replaced (or the normal was measured anew).
	unsigned m_nChangedAt = 0;
	// Side lengths and ShapeRatio of the current corners, kept until one of them moves.
	bool m_bShapeRatioKnown = false;
	double m_flShapeRatio = 0.0;
	double m_flSides[3] = {};

	void NoteCorners()
	{
		m_bRepeatedCorner = m_pCorners[0] == m_pCorners[1] || m_pCorners[1] == m_pCorners[2] ||
			m_pCorners[0] == m_pCorners[2];
	}

	void ComputeNormal()
	{
		const D3 n = (m_pCorners[1]->m_vPosition - m_pCorners[0]->m_vPosition)
						 .Cross(m_pCorners[2]->m_vPosition - m_pCorners[0]->m_vPosition);
		m_vNormal = NormalizedOrZero(n);
	}
};

// What the face tests of one endpoint found when its edge was last costed, in the order of the endpoint's face list
// (the edge's own faces left out): what each face adds to the cost, and whether the last face tested rejected the
// collapse. A collapse changes only the faces around its kept vertex, so most of an affected edge's face tests see
// the same corners and the same target as before; their terms are added again in the same order instead of measured
// again, which gives the same bits.
constexpr int kKeptTerms = 6;

struct SideTerms_t
{
	unsigned m_nStamp = 0; // collapse count when recorded
	bool m_bValid = false;
	bool m_bRejected = false;
	uint8_t m_nCount = 0;
	double m_flTerms[kKeptTerms] = {};
};

struct EdgeTerms_t
{
	D3 m_vTarget; // the target the sides' terms were measured for
	// The target's cost before penalties, kept for an edge with no boundary at either end.
	double m_flBaseCost = 0.0;
	bool m_bBaseKnown = false;
	// Whether the ends share more than two neighbours.
	bool m_bLinkKnown = false;
	bool m_bLinkPinches = false;
	SideTerms_t m_Sides[2];
};

struct SimplifierEdge_t
{
	double m_flCost = 0.0;
	int m_nHeapIndex = -1;
	SimplifierVertex_t* m_pVerts[2] = {}; // lower vertex index first
	CInlinePtrList<SimplifierFace_t, 2> m_Faces;
	D3 m_vTarget;
	bool m_bQueuedForUpdate = false;
	bool m_bInHeap = true;
	// IsBoundary and whether the two faces run the edge the same way, kept until its faces, their normals or its
	// ends change.
	bool m_bFlagsKnown = false;
	bool m_bBoundaryEdge = false;
	bool m_bMisWound = false;
	// What the last costing found that the next may reuse; beside the edge, where costing looks anyway.
	EdgeTerms_t m_Kept;

	bool IsManifold() const { return m_Faces.size() == 1 || m_Faces.size() == 2; }
	bool IsBoundary() const
	{
		return m_Faces.size() == 1 ||
			(m_Faces.size() == 2 && m_Faces[0]->m_vNormal.Dot(m_Faces[1]->m_vNormal) < kFoldedDot);
	}
	// v is one of the ends: every edge is in the edge lists of its two ends and no other.
	SimplifierVertex_t* OtherEndpoint(const SimplifierVertex_t* v) const
	{
		return m_pVerts[0] == v ? m_pVerts[1] : m_pVerts[0];
	}
	bool HasFace(const SimplifierFace_t* f) const
	{
		return std::find(m_Faces.begin(), m_Faces.end(), f) != m_Faces.end();
	}
};

template <class List, class T>
void FastRemove(List& list, const T* item)
{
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
	return nullptr;
}

// Side lengths |c1 - c0|, |c2 - c1|, |c0 - c2|.
void SideLengths(const D3& c0, const D3& c1, const D3& c2, double* pSides)
{
	pSides[0] = std::sqrt((c1 - c0).LengthSqr());
	pSides[1] = std::sqrt((c2 - c1).LengthSqr());
	pSides[2] = std::sqrt((c0 - c2).LengthSqr());
}

// a.b.c / (8 (s-a)(s-b)(s-c)): 1 for an equilateral triangle, growing for slivers.
double ShapeRatio(const double* pSides)
{
	const double a = pSides[0], b = pSides[1], c = pSides[2];
	const double s = 0.5 * (a + b + c);
	return a * b * c / (8.0 * (s - a) * (s - b) * (s - c));
}

// t when pick holds, else -0.0. Adding -0.0 leaves every value as it is (-0 and NaN too, where adding +0 would not),
// so a face without a penalty adds that instead of being skipped: no branch on what is a coin toss to the predictor.
inline double TermOrNothing(bool pick, double t)
{
	uint64_t tb;
	std::memcpy(&tb, &t, sizeof(t));
	const uint64_t mask = uint64_t(0) - uint64_t(pick);
	const uint64_t rb = (tb & mask) | (uint64_t(1) << 63 & ~mask);
	double r;
	std::memcpy(&r, &rb, sizeof(r));
	return r;
}

// A heap entry carries its edge's cost, so that sifting compares without visiting the edges.
struct HeapEntry_t
{
	double m_flCost;
	SimplifierEdge_t* m_pEdge;
};

class CQuadricMeshSimplifier
{
public:
	explicit CQuadricMeshSimplifier(const SimplifierMesh_t& input) : m_Input(input) {}

	void Simplify(double maxError, int maxCollapses)
	{
		m_flMaxError = maxError;
		if (maxCollapses < 0)
			maxCollapses = std::max(0, m_Input.m_nVertexCount - 4);
		Initialize();
		for (int i = 0; i < maxCollapses; ++i)
		{
			if (m_Heap.empty() || !(m_Heap[0].m_flCost <= maxError))
				break;
			CollapseEdge(m_Heap[0].m_pEdge);
		}
	}

	SimplifierMesh_t ExtractResult() const
	{
		SimplifierMesh_t out;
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
	int Index(const SimplifierVertex_t* v) const { return int(v - m_Vertices.data()); }

	SimplifierEdge_t* FindEdge(SimplifierVertex_t* a, SimplifierVertex_t* b) const
	{
		for (SimplifierEdge_t* e : a->m_Edges)
		{
			if (e->OtherEndpoint(a) == b)
				return e;
		}
		return nullptr;
	}

	// Both flags change only when a collapse changes the mesh, so they are worked out once per vertex and collapse.
	void UpdateFlags(SimplifierVertex_t* v) const
	{
		if (v->m_bFlagsKnown)
			return;
		v->m_bFlagsKnown = true;
		v->m_bBoundary = false;
		v->m_bInconsistentWinding = false;
		for (SimplifierEdge_t* e : v->m_Edges)
		{
			if (!e->m_bFlagsKnown)
			{
				e->m_bFlagsKnown = true;
				e->m_bBoundaryEdge = e->IsBoundary();
				e->m_bMisWound =
					e->m_Faces.size() == 2 && EdgeOrientation(e->m_Faces[0], e) == EdgeOrientation(e->m_Faces[1], e);
			}
			v->m_bBoundary = v->m_bBoundary || e->m_bBoundaryEdge;
			v->m_bInconsistentWinding = v->m_bInconsistentWinding || e->m_bMisWound;
		}
	}

	bool HasBoundaryEdge(SimplifierVertex_t* v) const
	{
		UpdateFlags(v);
		return v->m_bBoundary;
	}

	bool HasInconsistentWinding(SimplifierVertex_t* v) const
	{
		UpdateFlags(v);
		return v->m_bInconsistentWinding;
	}

	static double ShapeRatioOf(SimplifierFace_t* f)
	{
		if (!f->m_bShapeRatioKnown)
		{
			SideLengths(f->m_pCorners[0]->m_vPosition, f->m_pCorners[1]->m_vPosition, f->m_pCorners[2]->m_vPosition,
				f->m_flSides);
			f->m_flShapeRatio = ShapeRatio(f->m_flSides);
			f->m_bShapeRatioKnown = true;
		}
		return f->m_flShapeRatio;
	}

	// May v move onto w without bending the boundary?
	bool CanSlideAlongBoundary(SimplifierVertex_t* v, SimplifierVertex_t* w) const
	{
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
			face.NoteCorners();
			face.ComputeNormal();
			const D3 p0 = face.m_pCorners[0]->m_vPosition;
			const D3 cross = (face.m_pCorners[1]->m_vPosition - p0).Cross(face.m_pCorners[2]->m_vPosition - p0);
			if (cross.LengthSqr() > kTiny)
			{
				const double len = std::sqrt(cross.LengthSqr());
				const D3 n = cross * (1.0 / len);
				const double area = 0.5 * len;
				for (SimplifierVertex_t* c : face.m_pCorners)
				{
					c->m_Quadric.AddPlane(n, -n.Dot(p0), area);
					c->m_flWeight += area;
				}
			}
			for (SimplifierVertex_t* c : face.m_pCorners)
			{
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
			if (!edge.IsBoundary())
				continue;
			SimplifierVertex_t* a = edge.m_pVerts[0];
			SimplifierVertex_t* b = edge.m_pVerts[1];
			const D3 e = b->m_vPosition - a->m_vPosition;
			const D3 side = e.Cross(edge.m_Faces[0]->m_vNormal);
			const double weight = e.LengthSqr();
			if (side.LengthSqr() > 0.0)
			{
				const D3 p = side * (1.0 / std::sqrt(side.LengthSqr()));
				const double d = -p.Dot(a->m_vPosition);
				a->m_Quadric.AddPlane(p, d, kBoundaryWeight * weight);
				b->m_Quadric.AddPlane(p, d, kBoundaryWeight * weight);
			}
			a->m_flWeight += weight;
			b->m_flWeight += weight;
		}
		m_Heap.reserve(m_Edges.size());
		// In runs of edges, so that the face test requests of a run stay few and in cache.
		constexpr size_t kCostRun = 256;
		std::vector<SimplifierEdge_t*>& run = m_Affected;
		for (size_t start = 0; start < m_Edges.size(); start += kCostRun)
		{
			run.clear();
			for (size_t i = start; i < std::min(m_Edges.size(), start + kCostRun); ++i)
				run.push_back(&m_Edges[i]);
			CostEdges(run.data(), run.size());
			for (SimplifierEdge_t* edge : run)
			{
				edge->m_nHeapIndex = int(m_Heap.size());
				m_Heap.push_back({edge->m_flCost, edge});
				SiftUp(edge->m_nHeapIndex);
			}
		}
	}

	static void Reject(SimplifierEdge_t* e)
	{
		e->m_vTarget = {};
		e->m_flCost = DBL_MAX;
	}

	// A mark no vertex holds yet: marks need no clearing.
	unsigned NextMarkStamp()
	{
		if (++m_nMarkStamp == 0)
		{
			for (SimplifierVertex_t& v : m_Vertices)
				v.m_nMark = 0;
			m_nMarkStamp = 1;
		}
		return m_nMarkStamp;
	}

	// How many neighbours a and b share.
	int SharedNeighbours(SimplifierVertex_t* a, SimplifierVertex_t* b)
	{
		const unsigned stamp = NextMarkStamp();
		for (SimplifierEdge_t* be : b->m_Edges)
			be->OtherEndpoint(b)->m_nMark = stamp;
		int shared = 0;
		for (SimplifierEdge_t* ae : a->m_Edges)
			shared += ae->OtherEndpoint(a)->m_nMark == stamp ? 1 : 0;
		return shared;
	}

	// The target of the collapse and its quadric error over the weight, as the edge's cost; false when neither end
	// may move onto the other along the boundary.
	bool PlaceTarget(SimplifierEdge_t* e, bool interior) const
	{
		SimplifierVertex_t* a = e->m_pVerts[0];
		SimplifierVertex_t* b = e->m_pVerts[1];
		const Quadric_t q = a->m_Quadric + b->m_Quadric;
		const double weight = a->m_flWeight + b->m_flWeight;
		double error;
		if (interior)
		{
			const double* m = q.m;
			// A = [[xx xy xz] [xy yy yz] [xz yz zz]], g = (xw, yw, zw); x = -A^-1 g by cofactors.
			const double c00 = m[4] * m[7] - m[5] * m[5];
			const double c01 = m[2] * m[5] - m[1] * m[7];
			const double c02 = m[1] * m[5] - m[2] * m[4];
			const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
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
			const double bOntoA = CanSlideAlongBoundary(b, a) ? q.Evaluate(a->m_vPosition) : DBL_MAX;
			const double aOntoB = CanSlideAlongBoundary(a, b) ? q.Evaluate(b->m_vPosition) : DBL_MAX;
			if (bOntoA == DBL_MAX && aOntoB == DBL_MAX)
				return false;
			e->m_vTarget = aOntoB > bOntoA ? a->m_vPosition : b->m_vPosition;
			error = std::min(aOntoB, bOntoA);
		}
		// Weightless surroundings (all faces degenerate) leave the error as it is.
		e->m_flCost = weight > 0.0 ? error / weight : error;
		return true;
	}

	// The checks and the target of e's costing: false when they reject it (its cost is then DBL_MAX), true when its
	// faces are to be weighed.
	bool PrepareEdgeCost(SimplifierEdge_t* e)
	{
		SimplifierVertex_t* a = e->m_pVerts[0];
		SimplifierVertex_t* b = e->m_pVerts[1];
		if (!e->IsManifold())
		{
			Reject(e);
			return false;
		}
		const bool boundaryA = HasBoundaryEdge(a), boundaryB = HasBoundaryEdge(b);
		if (boundaryA && boundaryB && !e->IsBoundary())
		{
			Reject(e);
			return false;
		}
		if (HasInconsistentWinding(a) || HasInconsistentWinding(b))
		{
			Reject(e);
			return false;
		}
		EdgeTerms_t& terms = e->m_Kept;
		if (!terms.m_bLinkKnown)
		{
			terms.m_bLinkKnown = true;
			terms.m_bLinkPinches = SharedNeighbours(a, b) > 2;
		}
		// More than two shared neighbours would pinch the surface.
		if (terms.m_bLinkPinches)
		{
			Reject(e);
			return false;
		}

		const bool interior = !boundaryA && !boundaryB;
		if (interior && terms.m_bBaseKnown)
		{
			// Only the kept vertex of a collapse changes its quadric, weight or position, and its edges forget their
			// bases: the same target at the same cost.
			e->m_vTarget = terms.m_vTarget;
			e->m_flCost = terms.m_flBaseCost;
		}
		else
		{
			if (!PlaceTarget(e, interior))
			{
				Reject(e);
				return false;
			}
			if (std::memcmp(&terms.m_vTarget, &e->m_vTarget, sizeof(D3)) != 0)
			{
				terms.m_vTarget = e->m_vTarget;
				terms.m_Sides[0].m_bValid = false;
				terms.m_Sides[1].m_bValid = false;
			}
			terms.m_bBaseKnown = interior;
			terms.m_flBaseCost = e->m_flCost;
		}
		return true;
	}

	// What a side's walk over its faces will meet, in order: m_nFaces faces, the first six of them reusing their kept
	// terms where m_nReused has their bit, the others taking the requests from m_nFirstTest on.
	struct SidePlan_t
	{
		size_t m_nFirstTest = 0;
		int m_nFaces = 0;
		uint8_t m_nReused = 0;
		// Every face is tested from the end's requests for every target (m_Shared), when its faces are weighed.
		bool m_bShared = false;
	};

	struct PendingCost_t
	{
		SimplifierEdge_t* m_pEdge;
		bool m_bPenalize; // passed the checks: its faces are weighed
		SidePlan_t m_Sides[2];
	};

	// Costs edges in three passes: the checks, the target and each side's face test requests, edge by edge; all the
	// requests at once; then each edge's face terms, taking the requests' results in the order they were made.
	// Requests are made for every face a side would test, also those its walk would not reach after a rejection.
	// No edge's costing reads what another's writes (vertex and edge flags, marks and face shapes are caches of the
	// mesh as it is; targets, costs and kept terms are the edge's own), so the costs are those of costing one edge
	// after another.
	void CostEdges(SimplifierEdge_t* const* edges, size_t count)
	{
		m_Tests.Clear();
		m_LoneTests.clear();
		m_Shared.Clear();
		++m_nCostPass;
		// Every entry taken is written before it is read: no clearing.
		if (m_Pending.size() < count)
			m_Pending.resize(count);
		for (size_t k = 0; k < count; ++k)
		{
			// Edges and their ends lie far apart in memory: ask for those of the next edges while this one is costed,
			// each a step before it is read.
			if (k + 2 < count)
			{
				const char* next = reinterpret_cast<const char*>(edges[k + 2]);
				for (size_t line = 0; line < sizeof(SimplifierEdge_t); line += 64)
					__builtin_prefetch(next + line);
			}
			if (k + 1 < count)
			{
				for (const SimplifierVertex_t* v : edges[k + 1]->m_pVerts)
				{
					// The fields before the quadric: what costing reads of a vertex but for the target's quadric.
					const char* next = reinterpret_cast<const char*>(v);
					for (size_t line = 0; line < offsetof(SimplifierVertex_t, m_Quadric); line += 64)
						__builtin_prefetch(next + line);
				}
			}
			SimplifierEdge_t* e = edges[k];
			PendingCost_t& p = m_Pending[k];
			p.m_pEdge = e;
			p.m_bPenalize = PrepareEdgeCost(e);
			if (!p.m_bPenalize)
				continue;
			QueueFaceTests(e, e->m_pVerts[0], e->m_Kept.m_Sides[0], p.m_Sides[0]);
			QueueFaceTests(e, e->m_pVerts[1], e->m_Kept.m_Sides[1], p.m_Sides[1]);
		}
		const size_t tests = m_Tests.Count();
		if (m_TestTerms.size() < tests)
		{
			m_TestTerms.resize(tests);
			m_TestRejects.resize(tests);
		}
		RunFaceTests(m_Tests.Blocks(), tests, m_flMaxError, m_TestTerms.data(), m_TestRejects.data());
		for (const LoneTest_t& t : m_LoneTests)
			m_TestRejects[t.m_nIndex] = FaceRejects(t.m_pFace, t.m_pMoved, *t.m_pTarget, &m_TestTerms[t.m_nIndex]);
		for (size_t k = 0; k < count; ++k)
		{
			if (m_Pending[k].m_bPenalize)
				FinishEdgeCost(m_Pending[k]);
		}
	}

	void FinishEdgeCost(const PendingCost_t& p)
	{
		SimplifierEdge_t* e = p.m_pEdge;
		SimplifierVertex_t* a = e->m_pVerts[0];
		SimplifierVertex_t* b = e->m_pVerts[1];
		SideTerms_t* sides = e->m_Kept.m_Sides;
		if (PenalizeFaceChanges(e, a, sides[0], p.m_Sides[0]) || PenalizeFaceChanges(e, b, sides[1], p.m_Sides[1]))
			return Reject(e);
		const int valence = int(a->m_Edges.size() + b->m_Edges.size() - e->m_Faces.size()) - 2;
		if (valence > kValenceLimit)
			e->m_flCost += (valence - kValenceLimit) * kPenaltyScale * m_flMaxError;
	}

	// What a side's kept terms still say: how many of its first faces they cover (none once the face list changed),
	// which of them rejected, and whether every face is as it was when they were recorded.
	struct KeptSide_t
	{
		unsigned m_nRecorded;
		int m_nKnown;
		int m_nKnownReject; // -1: none
		bool m_bAllAsRecorded;
	};

	static KeptSide_t KeptSideOf(const SideTerms_t& side, const SimplifierVertex_t* u)
	{
		const unsigned recorded = side.m_nStamp;
		const bool sameList = side.m_bValid && u->m_nFacesChangedAt <= recorded;
		const int known = sameList ? side.m_nCount : 0;
		return {recorded, known, side.m_bRejected ? known - 1 : -1, sameList && u->m_nFacesTouchedAt <= recorded};
	}

	// Requests the face tests that PenalizeFaceChanges will take for side u, in the order it takes them, up to where a
	// kept rejection ends its walk, and plans that walk.
	[[gnu::always_inline]] void QueueFaceTests(
		const SimplifierEdge_t* e, SimplifierVertex_t* u, const SideTerms_t& side, SidePlan_t& plan)
	{
		const SimplifierFace_t* const ef0 = e->m_Faces[0];
		const SimplifierFace_t* const ef1 = e->m_Faces.size() > 1 ? e->m_Faces[1] : ef0;
		const KeptSide_t kept = KeptSideOf(side, u);
		plan = {m_Tests.Count(), 0, 0, false};
		if (kept.m_bAllAsRecorded)
			return;
		if (kept.m_nKnown == 0 && u->m_Faces.size() >= kSharedSideFaces && WriteSharedTests(u))
		{
			// Many faces (a hub's): their requests were written once for every edge of u, each edge runs them to its
			// own target.
			plan.m_bShared = true;
			return;
		}
		m_Tests.Reserve(u->m_Faces.size());
		int i = 0;
		if (kept.m_nKnown == 0)
		{
			// Nothing kept: every face is measured.
			for (SimplifierFace_t* f : u->m_Faces)
			{
				if (f == ef0 || f == ef1)
					continue;
				QueueFaceTest(f, u, e->m_vTarget);
				++i;
			}
			plan.m_nFaces = i;
			return;
		}
		for (SimplifierFace_t* f : u->m_Faces)
		{
			if (f == ef0 || f == ef1)
				continue;
			if (i < kept.m_nKnown && f->m_nChangedAt <= kept.m_nRecorded)
			{
				plan.m_nReused = uint8_t(plan.m_nReused | 1u << i);
				if (i == kept.m_nKnownReject)
				{
					plan.m_nFaces = i + 1;
					return;
				}
			}
			else
				QueueFaceTest(f, u, e->m_vTarget);
			++i;
		}
		plan.m_nFaces = i;
	}

	// The requests of u's faces, in its face list's order, with u's own position as the moved corner: the same rows for
	// every target u may move to, written once in a costing pass. False when a face has a repeated corner.
	bool WriteSharedTests(SimplifierVertex_t* u)
	{
		if (u->m_nSharedPass == m_nCostPass)
			return u->m_bSharedUsable;
		u->m_nSharedPass = m_nCostPass;
		u->m_bSharedUsable = false;
		for (const SimplifierFace_t* f : u->m_Faces)
		{
			if (f->m_bRepeatedCorner)
				return false;
		}
		u->m_bSharedUsable = true;
		m_Shared.EndBlock();
		u->m_nSharedFirst = m_Shared.Count();
		m_Shared.Reserve(u->m_Faces.size());
		for (SimplifierFace_t* f : u->m_Faces)
			WriteFaceTest(m_Shared.AppendReserved(), f, u, u->m_vPosition);
		return true;
	}

	void QueueFaceTest(SimplifierFace_t* f, const SimplifierVertex_t* u, const D3& target)
	{
		double* r = m_Tests.AppendReserved();
		if (f->m_bRepeatedCorner)
		{
			// u may hold two corners, which the lanes do not measure: FaceRejects takes the face after them. (Where u
			// holds one it does the lanes' operations in their order, so it gives their answer.)
			m_LoneTests.push_back({m_Tests.Count() - 1, f, u, &target});
			return;
		}
		WriteFaceTest(r, f, u, target);
	}

	// Written row by row without a branch on which corner moves.
	static void WriteFaceTest(double* r, SimplifierFace_t* f, const SimplifierVertex_t* u, const D3& target)
	{
		const SimplifierVertex_t* const c0 = f->m_pCorners[0];
		const SimplifierVertex_t* const c1 = f->m_pCorners[1];
		const SimplifierVertex_t* const c2 = f->m_pCorners[2];
		const double ratioBefore = ShapeRatioOf(f);
		constexpr int L = kFaceTestLanes;
		// By the moved corner: the side across it (from the corner after it) and the slot row.
		struct Move_t
		{
			ptrdiff_t m_nAcross;
			double m_flSlot;
		};
		static constexpr Move_t kMoves[3] = {{1, 0.0}, {2, 1.0}, {0, 2.0}};
		const Move_t& move = kMoves[int(c1 == u) + 2 * int(c2 == u)];
		const ptrdiff_t across = move.m_nAcross;
		// A vertex's position is its first field: a select between pointers, no branch.
		const D3* const q0 = c0 == u ? &target : &c0->m_vPosition;
		const D3* const q1 = c1 == u ? &target : &c1->m_vPosition;
		const D3* const q2 = c2 == u ? &target : &c2->m_vPosition;
		const D3 p0 = *q0, p1 = *q1, p2 = *q2, n = f->m_vNormal;
		const double keptSide = f->m_flSides[across];
		r[(FACETEST_CORNERS + 0) * L] = p0.x;
		r[(FACETEST_CORNERS + 1) * L] = p0.y;
		r[(FACETEST_CORNERS + 2) * L] = p0.z;
		r[(FACETEST_CORNERS + 3) * L] = p1.x;
		r[(FACETEST_CORNERS + 4) * L] = p1.y;
		r[(FACETEST_CORNERS + 5) * L] = p1.z;
		r[(FACETEST_CORNERS + 6) * L] = p2.x;
		r[(FACETEST_CORNERS + 7) * L] = p2.y;
		r[(FACETEST_CORNERS + 8) * L] = p2.z;
		r[(FACETEST_NORMAL + 0) * L] = n.x;
		r[(FACETEST_NORMAL + 1) * L] = n.y;
		r[(FACETEST_NORMAL + 2) * L] = n.z;
		r[FACETEST_KEPT_SIDE * L] = keptSide;
		r[FACETEST_RATIO_BEFORE * L] = ratioBefore;
		r[FACETEST_MOVED * L] = move.m_flSlot;
	}

	// The test of a face with a repeated corner, where the moved vertex u may hold two or three corners (the lanes
	// take every other face):
	// true rejects (the face would shrink to nothing or turn by more than 60 degrees); otherwise *pTerm is what it
	// adds to the cost, the penalty when it grows more sliver-like, else -0.
	bool FaceRejects(SimplifierFace_t* f, const SimplifierVertex_t* u, const D3& target, double* pTerm) const
	{
		SimplifierVertex_t* const* c = f->m_pCorners;
		const D3* after[3] = {c[0] == u ? &target : &c[0]->m_vPosition, c[1] == u ? &target : &c[1]->m_vPosition,
			c[2] == u ? &target : &c[2]->m_vPosition};
		const D3 n = (*after[1] - *after[0]).Cross(*after[2] - *after[0]);
		const double len = std::sqrt(n.LengthSqr());
		if (!(len >= 5e-5))
			return true;
		if ((n * (1.0 / len)).Dot(f->m_vNormal) < 0.5)
			return true;
		const double ratioBefore = ShapeRatioOf(f);
		double sides[3];
		SideLengths(*after[0], *after[1], *after[2], sides);
		const double ratioAfter = ShapeRatio(sides);
		*pTerm = TermOrNothing(ratioBefore < ratioAfter, (ratioAfter - ratioBefore) * kPenaltyScale * m_flMaxError);
		return false;
	}

	// True rejects the collapse; sliver-making moves raise the edge's cost. A face unchanged since the side's terms
	// were recorded (same face list, same corners, same target) gives what it gave then.
	// The walk over u's faces follows the plan QueueFaceTests made: faces measured anew take the requests' results in
	// order.
	bool PenalizeFaceChanges(SimplifierEdge_t* e, const SimplifierVertex_t* u, SideTerms_t& side,
		const SidePlan_t& plan)
	{
		if (plan.m_bShared)
			return PenalizeFromSharedTests(e, u, side);
		const KeptSide_t kept = KeptSideOf(side, u);
		double cost = e->m_flCost;
		if (kept.m_bAllAsRecorded)
		{
			// Every face as it was: the same terms without visiting the faces.
			for (int i = 0; i < kept.m_nKnown; ++i)
			{
				if (i == kept.m_nKnownReject)
				{
					Record(side, i + 1, true);
					return true;
				}
				cost += side.m_flTerms[i];
			}
			e->m_flCost = cost;
			Record(side, kept.m_nKnown, false);
			return false;
		}
		const uint8_t* const rejects = m_TestRejects.data() + plan.m_nFirstTest;
		const double* const terms = m_TestTerms.data() + plan.m_nFirstTest;
		if (plan.m_nReused == 0)
		{
			// Every face measured anew (the common case): its results in order.
			for (int i = 0; i < plan.m_nFaces; ++i)
			{
				if (rejects[i] != 0)
				{
					Record(side, i + 1, true);
					return true;
				}
				cost += terms[i];
				if (i < kKeptTerms)
					side.m_flTerms[i] = terms[i];
			}
			e->m_flCost = cost;
			Record(side, plan.m_nFaces, false);
			return false;
		}
		size_t nextTest = 0;
		for (int i = 0; i < plan.m_nFaces; ++i)
		{
			double term;
			if (plan.m_nReused >> i & 1)
			{
				if (i == kept.m_nKnownReject)
				{
					Record(side, i + 1, true);
					return true;
				}
				term = side.m_flTerms[i];
			}
			else
			{
				const bool rejected = rejects[nextTest] != 0;
				term = terms[nextTest];
				++nextTest;
				if (rejected)
				{
					Record(side, i + 1, true);
					return true;
				}
			}
			cost += term;
			if (i < kKeptTerms)
				side.m_flTerms[i] = term;
		}
		e->m_flCost = cost;
		Record(side, plan.m_nFaces, false);
		return false;
	}

	// PenalizeFaceChanges for a side whose faces' requests were written for every target: they are run to e's target
	// (the edge's own faces too, whose answers are passed over).
	bool PenalizeFromSharedTests(SimplifierEdge_t* e, const SimplifierVertex_t* u, SideTerms_t& side)
	{
		const size_t faces = u->m_Faces.size();
		if (m_SharedTerms.size() < faces)
		{
			m_SharedTerms.resize(faces);
			m_SharedRejects.resize(faces);
		}
		const double target[3] = {e->m_vTarget.x, e->m_vTarget.y, e->m_vTarget.z};
		RunFaceTestsToTarget(m_Shared.Blocks() + u->m_nSharedFirst / kFaceTestLanes, faces, target, m_flMaxError,
			m_SharedTerms.data(), m_SharedRejects.data());
		const SimplifierFace_t* const ef0 = e->m_Faces[0];
		const SimplifierFace_t* const ef1 = e->m_Faces.size() > 1 ? e->m_Faces[1] : ef0;
		double cost = e->m_flCost;
		int i = 0;
		for (size_t j = 0; j < faces; ++j)
		{
			const SimplifierFace_t* f = u->m_Faces[j];
			if (f == ef0 || f == ef1)
				continue;
			if (m_SharedRejects[j] != 0)
			{
				Record(side, i + 1, true);
				return true;
			}
			cost += m_SharedTerms[j];
			if (i < kKeptTerms)
				side.m_flTerms[i] = m_SharedTerms[j];
			++i;
		}
		e->m_flCost = cost;
		Record(side, i, false);
		return false;
	}

	void Record(SideTerms_t& side, int count, bool rejected) const
	{
		side.m_bValid = count <= kKeptTerms;
		side.m_nStamp = m_nCollapses;
		side.m_nCount = uint8_t(side.m_bValid ? count : 0);
		side.m_bRejected = rejected;
	}

	void CollapseEdge(SimplifierEdge_t* e)
	{
		SimplifierVertex_t* a = e->m_pVerts[0];
		SimplifierVertex_t* b = e->m_pVerts[1];
		const unsigned now = ++m_nCollapses;
		m_FarEnds.clear();

		std::vector<SimplifierEdge_t*>& affected = m_Affected;
		affected.clear();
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

		b->m_vPosition = e->m_vTarget;
		b->m_Quadric = a->m_Quadric + b->m_Quadric;
		b->m_flWeight += a->m_flWeight;

		for (SimplifierFace_t* f : e->m_Faces)
		{
			SimplifierVertex_t* o = OppositeVertex(f, e);
			FastRemove(a->m_Faces, f);
			FastRemove(b->m_Faces, f);
			if (o)
			{
				FastRemove(o->m_Faces, f);
				o->m_nFacesChangedAt = now;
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
			// The far end now has b for a.
			m_FarEnds.push_back(ae->OtherEndpoint(a));
			if (ae->m_pVerts[0] == a)
				ae->m_pVerts[0] = b;
			else
				ae->m_pVerts[1] = b;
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
			af->NoteCorners();
			af->ComputeNormal();
			b->m_Faces.push_back(af);
			// The new normal may fold or unfold the side across b (the sides at b are forgotten below).
			for (int j = 0; j < 3; ++j)
			{
				SimplifierVertex_t* x = af->m_pCorners[j];
				SimplifierVertex_t* y = af->m_pCorners[(j + 1) % 3];
				if (x == b || y == b)
					continue;
				if (SimplifierEdge_t* across = FindEdge(x, y))
					across->m_bFlagsKnown = false;
			}
		}
		a->m_Edges.clear();
		a->m_Faces.clear();
		a->m_bAlive = false;
		// b moved: the shapes and terms of all its faces are to be measured again.
		for (SimplifierFace_t* bf : b->m_Faces)
		{
			bf->m_bShapeRatioKnown = false;
			bf->m_nChangedAt = now;
			for (SimplifierVertex_t* c : bf->m_pCorners)
				c->m_nFacesTouchedAt = now;
		}

		// Edges a and b both had to a common neighbour are now twins: merge them.
		CInlinePtrList<SimplifierEdge_t, 8>& edges = b->m_Edges;
		std::sort(edges.begin(), edges.end(), [this](const SimplifierEdge_t* x, const SimplifierEdge_t* y) {
			const int x0 = Index(x->m_pVerts[0]), y0 = Index(y->m_pVerts[0]);
			return x0 != y0 ? x0 < y0 : Index(x->m_pVerts[1]) < Index(y->m_pVerts[1]);
		});
		for (size_t i = edges.size(); i-- > 1;)
		{
			SimplifierEdge_t* twin = edges[i];
			SimplifierEdge_t* keep = edges[i - 1];
			if (twin->m_pVerts[0] != keep->m_pVerts[0] || twin->m_pVerts[1] != keep->m_pVerts[1])
				continue;
			for (SimplifierFace_t* tf : twin->m_Faces)
				keep->m_Faces.push_back(tf);
			twin->m_Faces.clear();
			edges[i] = edges.back();
			edges.pop_back();
			FastRemove(twin->OtherEndpoint(b)->m_Edges, twin);
			RemoveFromHeap(twin);
		}

		// Every edge whose faces, face normals or end order changed has b or a neighbour of b at each end.
		// The edges of b forget what they kept: their ends may have traded places, their faces changed, and b's
		// position, quadric and neighbours are new.
		b->m_bFlagsKnown = false;
		for (SimplifierEdge_t* be : b->m_Edges)
		{
			be->OtherEndpoint(b)->m_bFlagsKnown = false;
			be->m_bFlagsKnown = false;
			EdgeTerms_t& terms = be->m_Kept;
			terms.m_Sides[0].m_bValid = false;
			terms.m_Sides[1].m_bValid = false;
			terms.m_bBaseKnown = false;
			terms.m_bLinkKnown = false;
		}
		// A far end n of a's edges now has b where it had a, so the neighbours n shares with m change only when m
		// was beside a or is beside b: m is b (its edges forgot above) or a neighbour of b now.
		const unsigned beside = NextMarkStamp();
		for (SimplifierEdge_t* be : b->m_Edges)
			be->OtherEndpoint(b)->m_nMark = beside;
		for (SimplifierVertex_t* n : m_FarEnds)
		{
			for (SimplifierEdge_t* ne : n->m_Edges)
			{
				const SimplifierVertex_t* m = ne->OtherEndpoint(n);
				if (m->m_nMark == beside)
					ne->m_Kept.m_bLinkKnown = false;
			}
		}

		size_t live = 0;
		for (SimplifierEdge_t* ae : affected)
		{
			ae->m_bQueuedForUpdate = false;
			if (ae->m_bInHeap)
				affected[live++] = ae;
		}
		affected.resize(live);
		CostEdges(affected.data(), affected.size());
		for (SimplifierEdge_t* ae : affected)
		{
			const int i = ae->m_nHeapIndex;
			m_Heap[size_t(i)].m_flCost = ae->m_flCost;
			if (i > 0 && m_Heap[size_t(i - 1) / 2].m_flCost > ae->m_flCost)
				SiftUp(i);
			else
				SiftDown(i);
		}
	}

	void Place(int i, const HeapEntry_t& entry)
	{
		m_Heap[size_t(i)] = entry;
		entry.m_pEdge->m_nHeapIndex = i;
	}

	void SiftUp(int i)
	{
		const HeapEntry_t moving = m_Heap[size_t(i)];
		while (i > 0)
		{
			const int parent = (i - 1) / 2;
			if (!(m_Heap[size_t(parent)].m_flCost > moving.m_flCost))
				break;
			Place(i, m_Heap[size_t(parent)]);
			i = parent;
		}
		Place(i, moving);
	}

	void SiftDown(int i)
	{
		const int n = int(m_Heap.size());
		const HeapEntry_t moving = m_Heap[size_t(i)];
		for (;;)
		{
			int child = 2 * i + 1;
			if (child >= n)
				break;
			if (child + 1 < n && m_Heap[size_t(child)].m_flCost > m_Heap[size_t(child + 1)].m_flCost)
				++child;
			if (!(m_Heap[size_t(child)].m_flCost < moving.m_flCost))
				break;
			Place(i, m_Heap[size_t(child)]);
			i = child;
		}
		Place(i, moving);
	}

	void RemoveFromHeap(SimplifierEdge_t* e)
	{
		if (!e->m_bInHeap)
			return;
		const int i = e->m_nHeapIndex;
		e->m_nHeapIndex = -1;
		e->m_bInHeap = false;
		const HeapEntry_t last = m_Heap.back();
		m_Heap.pop_back();
		if (last.m_pEdge == e)
			return;
		Place(i, last);
		if (last.m_flCost > e->m_flCost)
			SiftDown(i);
		else
			SiftUp(i);
	}

	const SimplifierMesh_t& m_Input;
	std::vector<SimplifierVertex_t> m_Vertices;
	std::vector<SimplifierFace_t> m_Faces;
	std::vector<SimplifierEdge_t> m_Edges;
	std::vector<HeapEntry_t> m_Heap;
	double m_flMaxError = 0.0;
	unsigned m_nMarkStamp = 0; // marks handed out so far
	unsigned m_nCollapses = 0;
	std::vector<SimplifierEdge_t*> m_Affected;
	// The costing passes' face test requests, their results and the edges between the passes.
	CFaceTestBatch m_Tests;
	std::vector<double> m_TestTerms;
	std::vector<uint8_t> m_TestRejects;
	std::vector<PendingCost_t> m_Pending;
	struct LoneTest_t
	{
		size_t m_nIndex;
		SimplifierFace_t* m_pFace;
		const SimplifierVertex_t* m_pMoved;
		const D3* m_pTarget;
	};
	std::vector<LoneTest_t> m_LoneTests; // requests the lanes do not take
	// Requests of the faces of vertices with many faces, written once per costing pass for every target, and the
	// answers for one target.
	static constexpr size_t kSharedSideFaces = 8;
	unsigned m_nCostPass = 0;
	CFaceTestBatch m_Shared;
	std::vector<double> m_SharedTerms;
	std::vector<uint8_t> m_SharedRejects;
	std::vector<SimplifierVertex_t*> m_FarEnds; // of the removed vertex's edges, in the collapse
};
} // namespace

void SimplifyTriangleMesh(CMesh& out, const CMesh& in, float flMaxError, int nMaxCollapses)
{
	bool indicesValid = in.m_nFloatsPerVertex >= 3;
	for (int i = 0; i < in.m_nIndexCount && indicesValid; ++i)
		indicesValid = in.m_pIndices[i] >= 0 && in.m_pIndices[i] < in.m_nVertexCount;
	if (in.m_nVertexCount < 4 || in.m_nIndexCount < 6 || !(flMaxError > 0.0f) || !indicesValid)
	{
		out.CopyFrom(in);
		return;
	}
	SimplifierMesh_t input;
	input.m_nVertexCount = in.m_nVertexCount;
	input.m_Positions.resize(size_t(in.m_nVertexCount) * 3);
	for (int v = 0; v < in.m_nVertexCount; ++v)
	{
		for (int k = 0; k < 3; ++k)
			input.m_Positions[size_t(v) * 3 + k] = in.Vertex(v)[k];
	}
	input.m_nTriangleCount = in.m_nIndexCount / 3;
	input.m_Indices.assign(in.m_pIndices, in.m_pIndices + size_t(input.m_nTriangleCount) * 3);

	CQuadricMeshSimplifier simplifier(input);
	simplifier.Simplify(flMaxError, nMaxCollapses);
	const SimplifierMesh_t result = simplifier.ExtractResult();

	out.AllocateMesh(result.m_nVertexCount, result.m_nTriangleCount * 3, 3, nullptr, 0);
	for (size_t i = 0; i < result.m_Positions.size(); ++i)
		out.m_pVertices[i] = float(result.m_Positions[i]);
	for (size_t i = 0; i < result.m_Indices.size(); ++i)
		out.m_pIndices[i] = result.m_Indices[i];
	out.m_Material = in.m_Material;
	out.m_Name = in.m_Name;
	out.m_pOriginElement = in.m_pOriginElement;
	out.m_nCollisionType = in.m_nCollisionType;
	out.m_pKeyValues.reset(in.GetKeyValues()->MakeCopy());
}
