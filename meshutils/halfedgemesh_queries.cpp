// Read-only walks of the half-edge store: counts, gathers, lookups, boundary searches and iteration.
// Every walk is bounded by the half-edge count, so a damaged topology ends a walk instead of looping.
#include <meshutils/halfedgemesh.h>

#include "halfedgemesh_outgoing.h"

// ---- Counts ----

int CHalfEdgeMesh::CountOpenOutgoingHalfEdges(const VertexHandle_t& hVertex) const
{
	int nOpen = 0;
	// The callback returns false for every half-edge, so the search never stops early and covers
	// the whole ring of the vertex. The counting and gathering walks below use the same device.
	FindOutgoingHalfEdge(hVertex, [&](const HalfEdgeHandle_t&, const HalfEdge_t& he) {
		nOpen += !m_Faces.IsValid(he.m_hFace);
		return false;
	});
	return nOpen;
}

// Looks for a path of two half-edges, from hA to some neighbour and on to hB. An edge straight
// from hA to hB is not enough by itself. With hA equal to hB, a neighbour that has a half-edge
// back already gives true.
bool CHalfEdgeMesh::VerticesShareNeighbor(const VertexHandle_t& hA, const VertexHandle_t& hB) const
{
	// The inner search is FindHalfEdgeBetweenVertices, inlined: it runs once per neighbour of every splice weld.
	const auto reachesB = [&](const HalfEdgeHandle_t&, const HalfEdge_t& he) { return he.m_hVertex == hB; };
	return m_HalfEdges.IsValid(FindOutgoingHalfEdge(hA, [&](const HalfEdgeHandle_t&, const HalfEdge_t& he) {
		return m_HalfEdges.IsValid(FindOutgoingHalfEdge(he.m_hVertex, reachesB));
	}));
}

// Counts the sides by following m_hNext from the face's first half-edge until the walk is back
// there, so a triangle gives 3. Without a valid first half-edge the result is 0; at a broken link
// it is the number of half-edges reached so far.
int CHalfEdgeMesh::GetFaceHalfEdgeCount(const FaceHandle_t& hFace) const
{
	const HalfEdgeHandle_t hStart = GetFaceHalfEdge(hFace);
	if (!m_HalfEdges.IsValid(hStart))
		return 0;
	int nCount = 0;
	HalfEdgeHandle_t h = hStart;
	// The test lets the count reach Count() + 1 at most, which is more than an intact loop can
	// have.
	while (nCount <= m_HalfEdges.Count())
	{
		++nCount;
		h = m_HalfEdges.Record(h).m_hNext;
		if (h == hStart || !m_HalfEdges.IsValid(h))
			break;
	}
	return nCount;
}

int CHalfEdgeMesh::GetVertexFaceCount(const VertexHandle_t& hVertex) const
{
	int nCount = 0;
	ForEachVertexFace(hVertex, [&](const FaceHandle_t&) { ++nCount; });
	return nCount;
}

// Counts outgoing half-edges without looking at their faces, so open ones are included. The
// gathers below use the result both to reserve space and to recognise a vertex without edges.
int CHalfEdgeMesh::GetVertexValence(const VertexHandle_t& hVertex) const
{
	int nCount = 0;
	FindOutgoingHalfEdge(hVertex, [&](const HalfEdgeHandle_t&) {
		++nCount;
		return false;
	});
	return nCount;
}

// ---- Gathers ----

namespace
{
// Walks the records, which are numbered from 0 to Count() - 1 without gaps, so no in-use test is
// needed. The order is that of the records, while the iteration functions at the end of the file
// go by slot. An empty store gives an empty list and still returns true.
template <class List>
bool GatherAll(const List& list, PolygonMeshHandleList_t& out)
{
	out.RemoveAll();
	out.EnsureCapacityExact(list.Count());
	for (int i = 0; i < list.Count(); ++i)
		out.AddToTail(list.HandleOfRecord(i));
	return true;
}
} // namespace

bool CHalfEdgeMesh::GetAllVertices(PolygonMeshHandleList_t& out) const
{
	return GatherAll(m_Vertices, out);
}

bool CHalfEdgeMesh::GetAllHalfEdges(PolygonMeshHandleList_t& out) const
{
	return GatherAll(m_HalfEdges, out);
}

bool CHalfEdgeMesh::GetAllFaces(PolygonMeshHandleList_t& out) const
{
	return GatherAll(m_Faces, out);
}

bool CHalfEdgeMesh::GetAllEdges(PolygonMeshHandleList_t& out) const
{
	out.RemoveAll();
	out.EnsureCapacityExact(m_HalfEdges.Count() / 2);
	for (int i = 0; i < m_HalfEdges.Count(); ++i)
	{
		const HalfEdgeHandle_t h = m_HalfEdges.HandleOfRecord(i);
		// Both halves of a pair come by, but only the one with the lower index passes: for the
		// pair 4 and 7, the test 4 < 7 adds the edge and 7 < 4 does not. Each edge is thus listed
		// once, by its lower half-edge.
		if (h.GetIndex() < m_HalfEdges.m_Records[i].m_hOpposite.GetIndex())
			out.AddToTail(h);
	}
	return true;
}

void CHalfEdgeMesh::GetOpenEdges(PolygonMeshHandleList_t& out) const
{
	out.RemoveAll();
	out.EnsureCapacityExact(m_HalfEdges.Count() / 2);
	for (int i = 0; i < m_HalfEdges.Count(); ++i)
	{
		// The test is made per half-edge, so a pair with no face on either side adds an entry for
		// each of its halves.
		if (!m_Faces.IsValid(m_HalfEdges.m_Records[i].m_hFace))
			out.AddToTail(GetEdgeFromHalfEdge(m_HalfEdges.HandleOfRecord(i)));
	}
	// The space was reserved for every edge of the mesh, while the open ones are usually few, so
	// the surplus is given back.
	out.Compact();
}

// Runs the same face walk twice, first to size the list and then to fill it. Whatever the list
// held before is gone even when the result is false.
bool CHalfEdgeMesh::GetVertexFaces(const VertexHandle_t& hVertex, PolygonMeshHandleList_t& out) const
{
	out.RemoveAll();
	const int n = GetVertexFaceCount(hVertex);
	if (n == 0)
		return false;
	out.EnsureCapacityExact(n);
	ForEachVertexFace(hVertex, [&](const FaceHandle_t& hFace) { out.AddToTail(hFace); });
	return out.Count() == n;
}

namespace
{
enum FaceWalkOutput_t
{
	FACEWALK_HALFEDGES,
	FACEWALK_EDGES,
	FACEWALK_VERTICES,
};
} // namespace

// Emits one entry per side in loop order, so entry i of the half-edge, edge and vertex lists of a
// face belongs to the same side. The vertex is the one the half-edge ends at: a loop a-b, b-c, c-a
// that starts with a-b gives b, c, a.
static bool WalkFace(const CHalfEdgeMesh& mesh, const FaceHandle_t& hFace, PolygonMeshHandleList_t& out, int nOutput)
{
	out.RemoveAll();
	const int n = mesh.GetFaceHalfEdgeCount(hFace);
	if (n == 0)
		return false;
	out.EnsureCapacityExact(n);
	const HalfEdgeHandle_t hStart = mesh.GetFaceHalfEdge(hFace);
	HalfEdgeHandle_t h = hStart;
	// The count taken above limits the walk, so a loop with a broken link is read only as far as
	// the counting walk got.
	for (int i = 0; i < n; ++i)
	{
		if (nOutput == FACEWALK_HALFEDGES)
			out.AddToTail(h);
		else if (nOutput == FACEWALK_EDGES)
			out.AddToTail(mesh.GetEdgeFromHalfEdge(h));
		else
			out.AddToTail(mesh.GetHalfEdgeVertex(h));
		h = mesh.GetHalfEdgeNext(h);
		if (h == hStart)
			break;
	}
	return out.Count() == n;
}

bool CHalfEdgeMesh::GetFaceHalfEdges(const FaceHandle_t& hFace, PolygonMeshHandleList_t& out) const
{
	return WalkFace(*this, hFace, out, FACEWALK_HALFEDGES);
}

bool CHalfEdgeMesh::GetFaceEdges(const FaceHandle_t& hFace, PolygonMeshHandleList_t& out) const
{
	return WalkFace(*this, hFace, out, FACEWALK_EDGES);
}

bool CHalfEdgeMesh::GetFaceVertices(const FaceHandle_t& hFace, PolygonMeshHandleList_t& out) const
{
	return WalkFace(*this, hFace, out, FACEWALK_VERTICES);
}

// Gives the end vertex of each outgoing half-edge in ring order. Nothing removes duplicates, so a
// neighbour joined by two parallel edges appears twice.
bool CHalfEdgeMesh::GetVertexNeighbors(const VertexHandle_t& hVertex, PolygonMeshHandleList_t& out) const
{
	out.RemoveAll();
	const int nValence = GetVertexValence(hVertex);
	if (nValence == 0)
		return false;
	out.EnsureCapacityExact(nValence);
	FindOutgoingHalfEdge(hVertex, [&](const HalfEdgeHandle_t& h) {
		out.AddToTail(m_HalfEdges.Record(h).m_hVertex);
		return false;
	});
	return true;
}

bool CHalfEdgeMesh::GetVertexEdges(const VertexHandle_t& hVertex, PolygonMeshHandleList_t& out, int nFilter) const
{
	out.RemoveAll();
	const int nValence = GetVertexValence(hVertex);
	if (nValence == 0)
		return false;
	out.EnsureCapacityExact(nValence);
	FindOutgoingHalfEdge(hVertex, [&](const HalfEdgeHandle_t& h) {
		const HalfEdge_t& he = m_HalfEdges.Record(h);
		// An edge is open when either of its two sides lacks a face, so both the half-edge and its
		// opposite have to be looked up. The list can stay empty, with a false result, when the
		// vertex has edges but none passes the filter.
		const bool bOpen = !m_Faces.IsValid(he.m_hFace) || !m_Faces.IsValid(GetHalfEdgeFace(he.m_hOpposite));
		if ((nFilter == VERTEXEDGES_OPEN && bOpen) || (nFilter == VERTEXEDGES_CLOSED && !bOpen) || nFilter == VERTEXEDGES_ALL)
			out.AddToTail(GetEdgeFromHalfEdge(h));
		return false;
	});
	return !out.IsEmpty();
}

// The incoming half-edges are the opposites of the outgoing ones, listed in the same ring order.
bool CHalfEdgeMesh::GetVertexIncomingHalfEdges(const VertexHandle_t& hVertex, PolygonMeshHandleList_t& out) const
{
	out.RemoveAll();
	const int nValence = GetVertexValence(hVertex);
	if (nValence == 0)
		return false;
	out.EnsureCapacityExact(nValence);
	FindOutgoingHalfEdge(hVertex, [&](const HalfEdgeHandle_t& h) {
		out.AddToTail(m_HalfEdges.Record(h).m_hOpposite);
		return false;
	});
	return out.Count() == nValence;
}

// Appends the loops of the listed faces one after another, in the order of pFaces. Invalid faces
// are skipped, and a face listed twice contributes its half-edges twice.
void CHalfEdgeMesh::GetFacesHalfEdges(const FaceHandle_t* pFaces, int nCount, PolygonMeshHandleList_t& out) const
{
	out.RemoveAll();
	PolygonMeshHandleList_t loop;
	for (int i = 0; i < nCount; ++i)
	{
		if (!m_Faces.IsValid(pFaces[i]))
			continue;
		// This call empties the list before filling it, so one scratch list can serve every face.
		GetFaceHalfEdges(pFaces[i], loop);
		for (const HalfEdgeHandle_t& h : loop)
			out.AddToTail(h);
	}
}

// ---- Lookups ----

HalfEdgeHandle_t CHalfEdgeMesh::FindHalfEdgeBetweenVertices(const VertexHandle_t& hA, const VertexHandle_t& hB) const
{
	// When several edges join the two vertices, the first one met in the ring of hA is returned;
	// FindParallelHalfEdge finds another.
	return FindOutgoingHalfEdge(hA, [&](const HalfEdgeHandle_t&, const HalfEdge_t& he) { return he.m_hVertex == hB; });
}

// The wanted half-edge ends at hVertex, but the ring holds those that start there. So the search
// tests the opposite of each outgoing half-edge, and the one found is turned round again at the
// end.
HalfEdgeHandle_t CHalfEdgeMesh::FindFaceHalfEdgeToVertex(const FaceHandle_t& hFace, const VertexHandle_t& hVertex) const
{
	return GetHalfEdgeOpposite(FindOutgoingHalfEdge(hVertex, [&](const HalfEdgeHandle_t& h) {
		const HalfEdgeHandle_t hIn = m_HalfEdges.Record(h).m_hOpposite;
		return m_HalfEdges.IsValid(hIn) && GetHalfEdgeFace(hIn) == hFace;
	}));
}

// Follows the loop of hA and stops at the first side whose opposite lies in hB. If the faces share
// several edges, the answer depends on which half-edge the loop of hA starts with.
EdgeHandle_t CHalfEdgeMesh::FindEdgeBetweenFaces(const FaceHandle_t& hA, const FaceHandle_t& hB) const
{
	const HalfEdgeHandle_t hStart = GetFaceHalfEdge(hA);
	if (!m_HalfEdges.IsValid(hStart))
		return EdgeHandle_t{};
	HalfEdgeHandle_t h = hStart;
	for (int nSteps = 0; nSteps <= m_HalfEdges.Count(); ++nSteps)
	{
		const HalfEdge_t& he = m_HalfEdges.Record(h);
		if (GetHalfEdgeFace(he.m_hOpposite) == hB)
			return GetEdgeFromHalfEdge(h);
		h = he.m_hNext;
		if (h == hStart || !m_HalfEdges.IsValid(h))
			break;
	}
	return EdgeHandle_t{};
}

FaceHandle_t CHalfEdgeMesh::FindFaceBetweenEdges(const EdgeHandle_t& hA, const EdgeHandle_t& hB) const
{
	if (!m_HalfEdges.IsValid(hA) || !m_HalfEdges.IsValid(hB))
		return FaceHandle_t{};
	const FaceHandle_t fa = GetHalfEdgeFace(hA);
	const FaceHandle_t ga = GetHalfEdgeFace(GetHalfEdgeOpposite(hA));
	const FaceHandle_t fb = GetHalfEdgeFace(hB);
	const FaceHandle_t gb = GetHalfEdgeFace(GetHalfEdgeOpposite(hB));
	// Each edge has a face on either side, and the two pairs are compared. The validity test comes
	// first so that two open edges do not match on having no face. When the edges share both
	// faces, the one on hA's own side wins.
	if (m_Faces.IsValid(fa) && (fa == fb || fa == gb))
		return fa;
	if (m_Faces.IsValid(ga) && (ga == fb || ga == gb))
		return ga;
	return FaceHandle_t{};
}

// Compares the faces beside each edge of hA with those beside each edge of hB. The inner ring
// starts afresh for every outer step, so vertices of valence 4 and 5 need up to 20 comparisons of
// edge pairs.
FaceHandle_t CHalfEdgeMesh::FindFaceSharedByVertices(const VertexHandle_t& hA, const VertexHandle_t& hB) const
{
	const HalfEdgeHandle_t hStartA = GetVertexHalfEdge(hA);
	const HalfEdgeHandle_t hStartB = GetVertexHalfEdge(hB);
	if (!m_HalfEdges.IsValid(hStartA) || !m_HalfEdges.IsValid(hStartB))
		return FaceHandle_t{};
	HalfEdgeHandle_t h = hStartA;
	for (int nA = 0; nA <= m_HalfEdges.Count(); ++nA)
	{
		const FaceHandle_t t = GetHalfEdgeFace(h);
		const FaceHandle_t u = GetHalfEdgeFace(GetHalfEdgeOpposite(h));
		HalfEdgeHandle_t c = hStartB;
		for (int nB = 0; nB <= m_HalfEdges.Count(); ++nB)
		{
			const FaceHandle_t p = GetHalfEdgeFace(c);
			const FaceHandle_t q = GetHalfEdgeFace(GetHalfEdgeOpposite(c));
			if (m_Faces.IsValid(t) && (t == p || t == q))
				return t;
			if (m_Faces.IsValid(u) && (u == p || u == q))
				return u;
			c = GetNextOfOpposite(c);
			if (c == hStartB || !m_HalfEdges.IsValid(c))
				break;
		}
		h = GetNextOfOpposite(h);
		if (h == hStartA || !m_HalfEdges.IsValid(h))
			break;
	}
	return FaceHandle_t{};
}

// The order of the ring decides which listed half-edge is returned, not the order of pList. The
// list is scanned once per ring step, and n of 0 finds nothing.
HalfEdgeHandle_t CHalfEdgeMesh::FindNextOutgoingHalfEdgeInList(const HalfEdgeHandle_t& h, const HalfEdgeHandle_t* pList, int n) const
{
	return FindNextOutgoingHalfEdgeWhere(*this, h, [&](const HalfEdgeHandle_t& e) {
		for (int k = 0; k < n; ++k)
		{
			if (pList[k] == e)
				return true;
		}
		return false;
	});
}

// Finds a second half-edge with the same start and end as h. Leaving out h itself matters, as it
// lies in the ring being searched and would match.
HalfEdgeHandle_t CHalfEdgeMesh::FindParallelHalfEdge(const HalfEdgeHandle_t& h) const
{
	VertexHandle_t s, t;
	GetHalfEdgeVertices(h, &s, &t);
	return FindOutgoingHalfEdge(s, [&](const HalfEdgeHandle_t& c) { return c != h && m_HalfEdges.Record(c).m_hVertex == t; });
}

// Of the half-edges that end at hVertex, returns the one followed by hNext. This is the one to
// relink when something is put in front of hNext at that vertex.
HalfEdgeHandle_t CHalfEdgeMesh::FindHalfEdgeBefore(const VertexHandle_t& hVertex, const HalfEdgeHandle_t& hNext) const
{
	return GetHalfEdgeOpposite(FindOutgoingHalfEdge(hVertex, [&](const HalfEdgeHandle_t& o) {
		const HalfEdgeHandle_t hIn = m_HalfEdges.Record(o).m_hOpposite;
		return m_HalfEdges.IsValid(hIn) && GetHalfEdgeNext(hIn) == hNext;
	}));
}

// Walks the loop forward until the next half-edge is h, which costs a full turn: in a loop a, b, c
// the answer for a is c, found at the third step. A half-edge that is its own next is returned as
// its own previous.
HalfEdgeHandle_t CHalfEdgeMesh::GetPreviousHalfEdge(const HalfEdgeHandle_t& h) const
{
	if (!m_HalfEdges.IsValid(h))
		return HalfEdgeHandle_t{};
	HalfEdgeHandle_t c = h;
	for (int nSteps = 0; nSteps <= m_HalfEdges.Count(); ++nSteps)
	{
		const HalfEdgeHandle_t hNext = m_HalfEdges.Record(c).m_hNext;
		if (hNext == h)
			return c;
		if (!m_HalfEdges.IsValid(hNext))
			break;
		c = hNext;
	}
	return HalfEdgeHandle_t{};
}

HalfEdgeHandle_t CHalfEdgeMesh::GetPreviousHalfEdgeByShorterWalk(const HalfEdgeHandle_t& h) const
{
	if (!m_HalfEdges.IsValid(h))
		return HalfEdgeHandle_t{};
	// c walks h's loop; o walks the outgoing half-edges of h's start vertex, whose incoming opposite is the one
	// before h when its next is h. A walk that meets a broken link stops and leaves the answer to the other.
	HalfEdgeHandle_t c = h, o = h;
	bool bLoop = true, bRing = true;
	// Each round takes one step of either walk, so the cost follows the shorter one. For a
	// half-edge on a boundary loop of 1000 whose start vertex has valence 4, the ring gives the
	// answer by the fourth round.
	for (int nSteps = 0; nSteps <= m_HalfEdges.Count() && (bLoop || bRing); ++nSteps)
	{
		if (bLoop)
		{
			const HalfEdgeHandle_t hNext = m_HalfEdges.Record(c).m_hNext;
			if (hNext == h)
				return c;
			// The flag is cleared in the same step that stores an invalid handle in c, so the next
			// round does not read a record through it. The ring walk does the same with o.
			bLoop = m_HalfEdges.IsValid(hNext);
			c = hNext;
		}
		if (bRing)
		{
			const HalfEdgeHandle_t hIn = m_HalfEdges.Record(o).m_hOpposite;
			if (!m_HalfEdges.IsValid(hIn))
				bRing = false;
			else
			{
				const HalfEdgeHandle_t hOut = m_HalfEdges.Record(hIn).m_hNext;
				if (hOut == h)
					return hIn;
				bRing = m_HalfEdges.IsValid(hOut);
				o = hOut;
			}
		}
	}
	return HalfEdgeHandle_t{};
}

// The reverse of GetNextOfOpposite: goes round the start vertex until the following outgoing
// half-edge is h. At a vertex of valence 1 this is h itself.
HalfEdgeHandle_t CHalfEdgeMesh::GetPreviousOutgoingHalfEdge(const HalfEdgeHandle_t& h) const
{
	if (!m_HalfEdges.IsValid(h))
		return HalfEdgeHandle_t{};
	HalfEdgeHandle_t c = h;
	for (int nSteps = 0; nSteps <= m_HalfEdges.Count(); ++nSteps)
	{
		const HalfEdgeHandle_t hNext = GetNextOfOpposite(c);
		if (hNext == h)
			return c;
		if (!m_HalfEdges.IsValid(hNext))
			break;
		c = hNext;
	}
	return HalfEdgeHandle_t{};
}

HalfEdgeHandle_t CHalfEdgeMesh::GetHalfEdgeAcrossFace(const HalfEdgeHandle_t& h, int nMaxSides) const
{
	const FaceHandle_t hFace = GetHalfEdgeFace(h);
	if (!m_HalfEdges.IsValid(h) || !m_Faces.IsValid(hFace))
		return HalfEdgeHandle_t{};
	const int n = GetFaceHalfEdgeCount(hFace);
	// Only an even number of sides has a side straight across, and two-sided faces are refused as
	// well. The limit applies only when nMaxSides is above zero.
	if ((n & 1) || n < 4 || (nMaxSides > 0 && n > nMaxSides))
		return HalfEdgeHandle_t{};
	HalfEdgeHandle_t c = h;
	// Half the loop further on lies the facing side: two steps in a quad, three in a hexagon.
	for (int i = 0; i < n / 2; ++i)
		c = GetHalfEdgeNext(c);
	return c;
}

// A vertex where several boundaries meet has more than one such half-edge, and the first in the
// ring is returned. CountOpenOutgoingHalfEdges tells whether the choice is unique.
HalfEdgeHandle_t CHalfEdgeMesh::FindOpenOutgoingHalfEdge(const VertexHandle_t& hVertex) const
{
	return FindOutgoingHalfEdge(hVertex, [&](const HalfEdgeHandle_t& o) { return !m_Faces.IsValid(m_HalfEdges.Record(o).m_hFace); });
}

HalfEdgeHandle_t CHalfEdgeMesh::FindOpenIncomingHalfEdge(const VertexHandle_t& hVertex) const
{
	return GetHalfEdgeOpposite(FindOutgoingHalfEdge(hVertex, [&](const HalfEdgeHandle_t& o) {
		const HalfEdgeHandle_t hIn = m_HalfEdges.Record(o).m_hOpposite;
		return m_HalfEdges.IsValid(hIn) && !m_Faces.IsValid(m_HalfEdges.Record(hIn).m_hFace);
	}));
}

// Looks for a half-edge whose next is its own opposite, which means the loop runs out along an
// edge and straight back. The result points at the dangling vertex, whose ring then consists of
// that opposite alone.
HalfEdgeHandle_t CHalfEdgeMesh::FindTurnBackHalfEdgeInLoop(const HalfEdgeHandle_t& h) const
{
	if (!m_HalfEdges.IsValid(h))
		return HalfEdgeHandle_t{};
	HalfEdgeHandle_t c = h;
	for (int nSteps = 0; nSteps <= m_HalfEdges.Count(); ++nSteps)
	{
		const HalfEdge_t& he = m_HalfEdges.Record(c);
		if (he.m_hNext == he.m_hOpposite)
			return c;
		c = he.m_hNext;
		if (c == h || !m_HalfEdges.IsValid(c))
			break;
	}
	return HalfEdgeHandle_t{};
}

// ---- Iteration in slot order ----

namespace
{
// Slots, unlike records, can be out of use, so each one is tested. A negative start counts as 0,
// and the empty handle after the last slot is what ends a caller's loop.
template <class List>
ComponentHandleWithListPointer_t FirstInUseFrom(const List& list, int nSlot)
{
	for (int i = nSlot < 0 ? 0 : nSlot; i < list.SlotCount(); ++i)
	{
		if (list.IsSlotInUse(i))
			return list.HandleOfSlot(i);
	}
	return ComponentHandleWithListPointer_t{};
}
} // namespace

VertexHandle_t CHalfEdgeMesh::GetFirstVertex() const
{
	return FirstInUseFrom(m_Vertices, 0);
}

HalfEdgeHandle_t CHalfEdgeMesh::GetFirstHalfEdge() const
{
	return FirstInUseFrom(m_HalfEdges, 0);
}

FaceHandle_t CHalfEdgeMesh::GetFirstFace() const
{
	return FirstInUseFrom(m_Faces, 0);
}

// Only the index of h is read, so stepping on does not require that its vertex still exists. A
// handle without an index starts at slot 0, as GetFirstVertex does.
VertexHandle_t CHalfEdgeMesh::GetNextVertex(const VertexHandle_t& h) const
{
	return FirstInUseFrom(m_Vertices, h.HasIndex() ? h.GetIndex() + 1 : 0);
}

FaceHandle_t CHalfEdgeMesh::GetNextFace(const FaceHandle_t& h) const
{
	return FirstInUseFrom(m_Faces, h.HasIndex() ? h.GetIndex() + 1 : 0);
}

EdgeHandle_t CHalfEdgeMesh::GetNextEdge(const EdgeHandle_t& h) const
{
	for (int i = h.HasIndex() ? h.GetIndex() + 1 : 0; i < m_HalfEdges.SlotCount(); ++i)
	{
		if (!m_HalfEdges.IsSlotInUse(i))
			continue;
		const HalfEdgeHandle_t hHalf = m_HalfEdges.HandleOfSlot(i);
		// The same lower-index rule as in GetAllEdges, so each pair comes up once, here in slot
		// order.
		if (i < m_HalfEdges.Record(hHalf).m_hOpposite.GetIndex())
			return hHalf;
	}
	return EdgeHandle_t{};
}
