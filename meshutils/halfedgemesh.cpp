// The half-edge store: single steps, allocation and release of components, and the building operations
// (adding vertices and faces, splitting faces and edges) with the loop linking they rely on.
#include <meshutils/halfedgemesh.h>

#include <plinth0/logging.h>

#include <algorithm>

namespace
{
// The first refusal of an edge in the process is reported; later ones are silent.
int s_nEdgeLimitWarnings = 0;

void ReportEdgeLimit()
{
	if (s_nEdgeLimitWarnings++ == 0)
		Log_Warning(LOG_GENERAL, "Failed to allocate mesh edges for mesh, maximum edge count %i has been reached.\n",
			POLYGONMESH_MAX_RECORDS);
}

bool HasRoomForHalfEdges(int nCount, int nMore)
{
	return static_cast<int64>(nCount) + nMore <= POLYGONMESH_MAX_RECORDS;
}
} // namespace

void CHalfEdgeMesh::Clear()
{
	m_Vertices.Clear();
	m_HalfEdges.Clear();
	m_Faces.Clear();
	++m_nTopologyVersion;
}

// Default data and m_pDataStore stay this mesh's own. The version counts on from its own number
// instead of taking other's, so the copy shows as a change.
void CHalfEdgeMesh::CopyFrom(const CHalfEdgeMesh& other)
{
	if (this == &other)
		return;
	m_Vertices.CopyFrom(other.m_Vertices);
	m_HalfEdges.CopyFrom(other.m_HalfEdges);
	m_Faces.CopyFrom(other.m_Faces);
	++m_nTopologyVersion;
}

// ---- Single steps ----

EdgeHandle_t CHalfEdgeMesh::GetEdgeFromHalfEdge(const HalfEdgeHandle_t& h) const
{
	const HalfEdge_t* p = m_HalfEdges.Get(h);
	if (!p)
		return EdgeHandle_t{};
	// The half-edge with the lower index stands for the whole edge: a pair at indices 6 and 7
	// gives 6 from either side.
	return h.GetIndex() < p->m_hOpposite.GetIndex() ? h : p->m_hOpposite;
}

void CHalfEdgeMesh::GetEdgeHalfEdges(const HalfEdgeHandle_t& h, HalfEdgeHandle_t* pFirst, HalfEdgeHandle_t* pSecond) const
{
	const HalfEdge_t* p = m_HalfEdges.Get(h);
	if (pFirst)
		*pFirst = p ? h : HalfEdgeHandle_t{};
	if (pSecond)
		*pSecond = p ? p->m_hOpposite : HalfEdgeHandle_t{};
}

// A half-edge stores the vertex it ends at, so its start has to be read from the opposite
// half-edge.
void CHalfEdgeMesh::GetHalfEdgeVertices(const HalfEdgeHandle_t& h, VertexHandle_t* pStart, VertexHandle_t* pEnd) const
{
	const HalfEdge_t* p = m_HalfEdges.Get(h);
	if (pStart)
		*pStart = p ? GetHalfEdgeVertex(p->m_hOpposite) : VertexHandle_t{};
	if (pEnd)
		*pEnd = p ? p->m_hVertex : VertexHandle_t{};
}

FaceHandle_t CHalfEdgeMesh::GetFaceOfEdge(const HalfEdgeHandle_t& h) const
{
	const HalfEdge_t* p = m_HalfEdges.Get(h);
	if (!p)
		return FaceHandle_t{};
	return m_Faces.IsValid(p->m_hFace) ? p->m_hFace : GetHalfEdgeFace(p->m_hOpposite);
}

FaceHandle_t CHalfEdgeMesh::GetFaceAcrossEdge(const HalfEdgeHandle_t& h, const FaceHandle_t& hFace) const
{
	const HalfEdge_t* p = m_HalfEdges.Get(h);
	if (!p)
		return FaceHandle_t{};
	const FaceHandle_t hOther = GetHalfEdgeFace(p->m_hOpposite);
	if (p->m_hFace == hFace)
		return hOther;
	if (hOther == hFace)
		return p->m_hFace;
	return FaceHandle_t{};
}

HalfEdgeHandle_t CHalfEdgeMesh::GetHalfEdgeInFace(const FaceHandle_t& hFace, const HalfEdgeHandle_t& h) const
{
	return FindHalfEdgeOnFaceSide(hFace, h);
}

HalfEdgeHandle_t CHalfEdgeMesh::FindHalfEdgeOnFaceSide(const FaceHandle_t& hFace, const HalfEdgeHandle_t& h) const
{
	const HalfEdge_t* p = m_HalfEdges.Get(h);
	if (!p)
		return HalfEdgeHandle_t{};
	if (p->m_hFace == hFace)
		return h;
	if (GetHalfEdgeFace(p->m_hOpposite) == hFace)
		return p->m_hOpposite;
	return HalfEdgeHandle_t{};
}

// Works because open half-edges hold the default face handle, as AllocateEdge and ClearFaceLoop
// write it; another invalid handle in m_hFace would not match. With both sides open, h itself is
// returned.
HalfEdgeHandle_t CHalfEdgeMesh::GetOpenHalfEdge(const HalfEdgeHandle_t& h) const
{
	return FindHalfEdgeOnFaceSide(FaceHandle_t{}, h);
}

// The face's loop runs along such an edge once in each direction. Just the edges leaving hVertex
// are tested.
bool CHalfEdgeMesh::HasEdgeWithFaceOnBothSides(const VertexHandle_t& hVertex, const FaceHandle_t& hFace) const
{
	return m_HalfEdges.IsValid(FindOutgoingHalfEdge(hVertex, [&](const HalfEdgeHandle_t& h) {
		const HalfEdge_t& he = m_HalfEdges.Record(h);
		return he.m_hFace == hFace && GetHalfEdgeFace(he.m_hOpposite) == hFace;
	}));
}

bool CHalfEdgeMesh::IsVertexOnFaceSpur(const VertexHandle_t& hVertex, const FaceHandle_t& hFace) const
{
	return HasEdgeWithFaceOnBothSides(hVertex, hFace);
}

// ---- Allocation and release ----

VertexHandle_t CHalfEdgeMesh::AllocateVertex(const VertexHandle_t& hDonor)
{
	const VertexHandle_t h = m_Vertices.AllocateComponent();
	if (!h.HasIndex())
		return VertexHandle_t{};
	// An empty m_hHalfEdge marks the vertex as isolated. The record is filled before the store is
	// told, so the store does not meet leftover values.
	Vertex_t& v = m_Vertices.Record(h);
	v.m_hHalfEdge = HalfEdgeHandle_t{};
	v.m_nData = m_nDefaultVertexData;
	if (m_pDataStore)
		m_pDataStore->OnVertexAdded(h, hDonor);
	++m_nTopologyVersion;
	return h;
}

// Makes the pair as a closed loop of two: each half-edge is the other's opposite and next, with no
// end vertex or face yet. The caller must set both m_hVertex values. The donors are in-out: with a
// store present, invalid ones are reset to the empty handle.
bool CHalfEdgeMesh::AllocateEdge(HalfEdgeHandle_t* pFirst, HalfEdgeHandle_t* pSecond, HalfEdgeHandle_t& hFirstDonor,
	HalfEdgeHandle_t& hSecondDonor)
{
	if (pFirst)
		*pFirst = HalfEdgeHandle_t{};
	if (pSecond)
		*pSecond = HalfEdgeHandle_t{};
	if (!HasRoomForHalfEdges(m_HalfEdges.Count(), 2))
	{
		ReportEdgeLimit();
		return false;
	}
	const HalfEdgeHandle_t h1 = m_HalfEdges.AllocateComponent();
	const HalfEdgeHandle_t h2 = m_HalfEdges.AllocateComponent();
	// References are taken after both allocations, because growing the storage can move the
	// records.
	HalfEdge_t& e1 = m_HalfEdges.Record(h1);
	e1.m_hVertex = VertexHandle_t{};
	e1.m_hOpposite = h2;
	e1.m_hNext = h2;
	e1.m_hFace = FaceHandle_t{};
	e1.m_Data = m_DefaultEdgeData;
	HalfEdge_t& e2 = m_HalfEdges.Record(h2);
	e2.m_hVertex = VertexHandle_t{};
	e2.m_hOpposite = h1;
	e2.m_hNext = h1;
	e2.m_hFace = FaceHandle_t{};
	e2.m_Data = m_DefaultEdgeData;
	if (m_pDataStore)
	{
		if (!m_HalfEdges.IsValid(hFirstDonor))
			hFirstDonor = HalfEdgeHandle_t{};
		if (!m_HalfEdges.IsValid(hSecondDonor))
			hSecondDonor = HalfEdgeHandle_t{};
		m_pDataStore->OnEdgeAdded(h1, h2, hFirstDonor, hSecondDonor);
	}
	++m_nTopologyVersion;
	if (pFirst)
		*pFirst = h1;
	if (pSecond)
		*pSecond = h2;
	return true;
}

FaceHandle_t CHalfEdgeMesh::AllocateFace(const FaceHandle_t& hDonor)
{
	const FaceHandle_t h = m_Faces.AllocateComponent();
	if (!h.HasIndex())
		return FaceHandle_t{};
	Face_t& f = m_Faces.Record(h);
	f.m_hHalfEdge = HalfEdgeHandle_t{};
	f.m_nData = m_nDefaultFaceData;
	if (m_pDataStore)
		m_pDataStore->OnFaceAdded(h, hDonor);
	++m_nTopologyVersion;
	return h;
}

// Only the record goes: half-edges that still end at this vertex keep a stale handle, so they must
// be unlinked first. The store is told while h is still valid.
void CHalfEdgeMesh::ReleaseVertex(const VertexHandle_t& h)
{
	if (!m_Vertices.IsValid(h))
		return;
	if (m_pDataStore)
		m_pDataStore->OnVertexRemoved(h);
	m_Vertices.FreeComponent(h);
	++m_nTopologyVersion;
}

void CHalfEdgeMesh::ReleaseEdge(const HalfEdgeHandle_t& h)
{
	if (!m_HalfEdges.IsValid(h))
		return;
	// The opposite is read before h is freed, and the store is told once for the pair, under its
	// lower-index half-edge.
	const HalfEdgeHandle_t hOpposite = m_HalfEdges.Record(h).m_hOpposite;
	if (m_pDataStore)
		m_pDataStore->OnEdgeRemoved(GetEdgeFromHalfEdge(h));
	m_HalfEdges.FreeComponent(h);
	m_HalfEdges.FreeComponent(hOpposite);
	++m_nTopologyVersion;
}

// The loop's half-edges keep their m_hFace here. ClearFaceLoop empties it and needs a valid face,
// so it has to run before this.
void CHalfEdgeMesh::ReleaseFace(const FaceHandle_t& h)
{
	if (!m_Faces.IsValid(h))
		return;
	if (m_pDataStore)
		m_pDataStore->OnFaceRemoved(h);
	m_Faces.FreeComponent(h);
	++m_nTopologyVersion;
}

// ---- Building ----

bool CHalfEdgeMesh::AddVertices(int n, VertexHandle_t* pOut)
{
	if (n < 0 || static_cast<int64>(m_Vertices.Count()) + n > POLYGONMESH_MAX_RECORDS)
		return false;
	// Grown by at least its size: a mesh built a face at a time over new vertices would copy every vertex per face.
	const int nWanted = m_Vertices.Count() + n, nAllocated = m_Vertices.m_Records.NumAllocated();
	// With 100 allocated, adding 3 reserves 200 and adding 150 reserves 250, as long as the record
	// limit is not reached.
	const int nDoubled = 2 * nAllocated < POLYGONMESH_MAX_RECORDS ? 2 * nAllocated : POLYGONMESH_MAX_RECORDS;
	if (nWanted > nAllocated)
		m_Vertices.Reserve(nWanted > nDoubled ? nWanted : nDoubled);
	for (int i = 0; i < n; ++i)
	{
		const VertexHandle_t h = m_Vertices.AllocateComponent();
		Vertex_t& v = m_Vertices.Record(h);
		v.m_hHalfEdge = HalfEdgeHandle_t{};
		v.m_nData = m_nDefaultVertexData;
		if (m_pDataStore)
			m_pDataStore->OnVertexAdded(h, VertexHandle_t{});
		if (pOut)
			pOut[i] = h;
	}
	++m_nTopologyVersion;
	return true;
}

// Searches a list instead of walking around a vertex, so it also finds half-edges not yet linked
// in. Invalid entries are skipped, and the last match wins.
HalfEdgeHandle_t CHalfEdgeMesh::FindHalfEdgeEndingAtFromList(const HalfEdgeHandle_t* pList, int n, const VertexHandle_t& hEnd,
	const VertexHandle_t& hOppositeEnd) const
{
	HalfEdgeHandle_t hFound;
	for (int k = 0; k < n; ++k)
	{
		const HalfEdge_t* p = m_HalfEdges.Get(pList[k]);
		if (p && p->m_hVertex == hEnd && GetHalfEdgeVertex(p->m_hOpposite) == hOppositeEnd)
			hFound = pList[k];
	}
	return hFound;
}

// In e, entry i is the half-edge from vertex i to vertex i + 1, wrapping at the end. The first two
// passes and the room checks only read the mesh; the missing edges, the face and the linking
// follow once nothing is left to refuse.
bool CHalfEdgeMesh::AddFace(const VertexHandle_t* pVertices, int n, FaceHandle_t* pOutFace, AddFaceResult_t* pResult)
{
	AddFaceResult_t localResult;
	AddFaceResult_t& result = pResult ? *pResult : localResult;
	result = AddFaceResult_t{};
	if (pOutFace)
		*pOutFace = FaceHandle_t{};
	if (!pVertices || n < 3)
	{
		result.m_nCode = ADDFACE_TOO_FEW_VERTICES;
		return false;
	}
	// A loop naming a vertex that is not valid, or the same vertex twice in a row, is refused before
	// anything changes.
	for (int i = 0; i < n; ++i)
	{
		if (!m_Vertices.IsValid(pVertices[i]) || pVertices[i] == pVertices[(i + 1) % n])
		{
			result.m_nCode = ADDFACE_VERTEX_CLOSED;
			result.m_hVertex = pVertices[i];
			return false;
		}
	}

	// Most loops are small: their half-edges stay on the stack.
	CUtlVectorFixedGrowable<HalfEdgeHandle_t, 16> loop;
	loop.SetCount(n);
	HalfEdgeHandle_t* e = loop.Base();
	// First pass: existing half-edges and the vertices they leave no room at.
	for (int i = 0; i < n; ++i)
	{
		const VertexHandle_t& a = pVertices[i];
		const VertexHandle_t& b = pVertices[(i + 1) % n];
		e[i] = FindHalfEdgeBetweenVertices(a, b);
		if (!m_HalfEdges.IsValid(e[i]))
		{
			// An isolated b needs no check. Otherwise the new edge has to enter b through a gap
			// between faces, and an open outgoing half-edge marks such a gap.
			const Vertex_t& vb = m_Vertices.Record(b);
			if (m_HalfEdges.IsValid(vb.m_hHalfEdge))
			{
				// Only none, one or more than one open outgoing half-edge decide here, and more than one only when
				// the loop does not go on along an edge b already has: the rotation walk stops as soon as the answer
				// is known, so adding the faces of a fan one by one does not walk the whole ring of its centre.
				const bool bGoesOn = m_HalfEdges.IsValid(FindHalfEdgeBetweenVertices(b, pVertices[(i + 2) % n]));
				// One open half-edge is enough when the loop leaves b along an existing edge,
				// since that edge fixes the gap. Otherwise the walk looks for a second, to tell
				// one gap from several.
				const int nNeeded = bGoesOn ? 1 : 2;
				int nOpen = 0;
				FindOutgoingHalfEdge(b, [&](const HalfEdgeHandle_t&, const HalfEdge_t& he) {
					nOpen += !m_Faces.IsValid(he.m_hFace);
					return nOpen >= nNeeded;
				});
				if (nOpen == 0)
				{
					result.m_nCode = ADDFACE_VERTEX_CLOSED;
					result.m_hVertex = b;
					return false;
				}
				if (nOpen > 1 && !bGoesOn)
				{
					result.m_nCode = ADDFACE_VERTEX_AMBIGUOUS;
					result.m_hEdge = GetEdgeFromHalfEdge(vb.m_hHalfEdge);
					return false;
				}
			}
		}
		else if (m_Faces.IsValid(m_HalfEdges.Record(e[i]).m_hFace))
		{
			result.m_nCode = ADDFACE_EDGE_HAS_FACE;
			result.m_hEdge = GetEdgeFromHalfEdge(e[i]);
			return false;
		}
	}
	// Second pass: consecutive existing half-edges must already follow each other.
	int nMissing = 0;
	for (int i = 0; i < n; ++i)
	{
		const HalfEdgeHandle_t& cur = e[i];
		const HalfEdgeHandle_t& next = e[(i + 1) % n];
		if (!m_HalfEdges.IsValid(cur))
		{
			++nMissing;
			continue;
		}
		// If the links differ, something else sits between the two edges at their shared vertex,
		// and the new face would have to cut through it.
		if (m_HalfEdges.IsValid(next) && m_HalfEdges.Record(cur).m_hNext != next)
		{
			result.m_nCode = ADDFACE_EDGES_NOT_LINKED;
			result.m_hEdge = GetEdgeFromHalfEdge(cur);
			result.m_hSecondEdge = GetEdgeFromHalfEdge(next);
			return false;
		}
	}
	// Room for every new edge and the face is checked before anything changes, so a refusal leaves no
	// half-made loop behind.
	if (!HasRoomForHalfEdges(m_HalfEdges.Count(), 2 * nMissing))
	{
		ReportEdgeLimit();
		result.m_nCode = ADDFACE_ALLOCATION_FAILED;
		return false;
	}
	if (m_Faces.Count() >= POLYGONMESH_MAX_RECORDS)
	{
		result.m_nCode = ADDFACE_ALLOCATION_FAILED;
		return false;
	}

	// The corners that are about to get a face start with the values of the corner across their edge.
	if (m_pDataStore)
	{
		for (int i = 0; i < n; ++i)
		{
			if (m_HalfEdges.IsValid(e[i]))
				m_pDataStore->CopyFaceVertexData(e[i], m_HalfEdges.Record(e[i]).m_hOpposite);
		}
	}
	// Third pass: the missing half-edges, reusing one made earlier in this call for the reverse direction. An earlier
	// step ran from b to a only when the loop passes a or b twice: a loop of many corners is searched only at the
	// vertices it repeats, not once per corner, which made it cost the square of its size.
	constexpr int nScannedLoop = 16;
	CUtlVectorFixedGrowable<uint32, 16> repeated;
	if (n > nScannedLoop)
	{
		CUtlVector<uint32> sorted;
		sorted.SetCount(n);
		for (int i = 0; i < n; ++i)
			sorted[i] = pVertices[i].m_nHandle;
		std::sort(sorted.begin(), sorted.end());
		for (int i = 1; i < n; ++i)
		{
			// Sorting puts equal handles side by side, so 5, 5, 5, 9 adds 5 once. The list comes
			// out ascending, as the binary search needs.
			if (sorted[i] == sorted[i - 1] && (repeated.IsEmpty() || repeated.Tail() != sorted[i]))
				repeated.AddToTail(sorted[i]);
		}
	}
	const auto isRepeated = [&repeated](const VertexHandle_t& v) {
		return std::binary_search(repeated.begin(), repeated.end(), v.m_nHandle);
	};
	for (int i = 0; i < n; ++i)
	{
		if (m_HalfEdges.IsValid(e[i]))
			continue;
		const VertexHandle_t& a = pVertices[i];
		const VertexHandle_t& b = pVertices[(i + 1) % n];
		const bool bSearch = n <= nScannedLoop || isRepeated(a) || isRepeated(b);
		// An edge made earlier in this call is not reachable from its vertices until LinkFaceLoop
		// runs, so the loop's own list is searched. In a new loop a, b, c, b the step from c to b
		// takes the opposite of the half-edge from b to c.
		const HalfEdgeHandle_t hReverse = bSearch ? FindHalfEdgeEndingAtFromList(e, i, a, b) : HalfEdgeHandle_t{};
		if (m_HalfEdges.IsValid(hReverse))
		{
			e[i] = m_HalfEdges.Record(hReverse).m_hOpposite;
			continue;
		}
		HalfEdgeHandle_t hNoDonor1, hNoDonor2, h2;
		AllocateEdge(&e[i], &h2, hNoDonor1, hNoDonor2);
		m_HalfEdges.Record(e[i]).m_hVertex = b;
		m_HalfEdges.Record(h2).m_hVertex = a;
	}

	const FaceHandle_t hFace = AllocateFace(FaceHandle_t{});
	LinkFaceLoop(hFace, e, n);
	result.m_hFace = hFace;
	result.m_nCode = ADDFACE_OK;
	if (pOutFace)
		*pOutFace = hFace;
	return true;
}

// Gives the loop's half-edges their face and threads the boundary around them, one corner w at a
// time, where hPrev ends and hCur starts. An opposite without a face belongs to the boundary and
// is linked in at w. For a lone triangle a, b, c, the corner at b links a-b to b-c inside and c-b
// to b-a outside.
void CHalfEdgeMesh::LinkFaceLoop(const FaceHandle_t& hFace, const HalfEdgeHandle_t* pHalfEdges, int n)
{
	if (!m_Faces.IsValid(hFace) || n < 1)
		return;
	HalfEdgeHandle_t hPrev = pHalfEdges[n - 1];
	for (int i = 0; i < n; ++i)
	{
		const HalfEdgeHandle_t hCur = pHalfEdges[i];
		HalfEdge_t& prev = m_HalfEdges.Record(hPrev);
		const VertexHandle_t w = prev.m_hVertex;
		prev.m_hFace = hFace;
		const HalfEdgeHandle_t hPrevOpposite = prev.m_hOpposite;
		const HalfEdgeHandle_t hCurOpposite = m_HalfEdges.Record(hCur).m_hOpposite;
		const bool bCurOppositeOpen = !m_Faces.IsValid(m_HalfEdges.Record(hCurOpposite).m_hFace);
		if (!m_Faces.IsValid(m_HalfEdges.Record(hPrevOpposite).m_hFace))
		{
			// hX is the half-edge into w that hPrev's opposite is to follow: the one before hCur
			// if hCur's other side has a face, else an open one.
			const HalfEdgeHandle_t hX = bCurOppositeOpen ? FindOpenIncomingHalfEdge(w) : FindHalfEdgeBefore(w, hCur);
			if (m_HalfEdges.IsValid(hX))
			{
				HalfEdge_t& x = m_HalfEdges.Record(hX);
				// hPrev takes over what hX led to, which may be hCur or the old boundary's next
				// step. At an isolated w there is no hX, and a new hPrev still leads to its own
				// opposite, as AllocateEdge left it.
				m_HalfEdges.Record(hPrev).m_hNext = x.m_hNext;
				x.m_hNext = hPrevOpposite;
			}
		}
		Vertex_t& vw = m_Vertices.Record(w);
		if (!m_HalfEdges.IsValid(vw.m_hHalfEdge))
			vw.m_hHalfEdge = hCur;
		if (bCurOppositeOpen)
		{
			HalfEdge_t& prevAgain = m_HalfEdges.Record(hPrev);
			// hPrev's next is read before it is replaced: it becomes the boundary step after
			// hCur's opposite, and only then does hPrev turn into hCur.
			m_HalfEdges.Record(hCurOpposite).m_hNext = prevAgain.m_hNext;
			prevAgain.m_hNext = hCur;
		}
		hPrev = hCur;
	}
	m_Faces.Record(hFace).m_hHalfEdge = pHalfEdges[n - 1];
}

// Splits a face with an edge between the end vertices of hA and hB. In a quad e0, e1, e2, e3 with
// hA = e0 and hB = e2, the old face keeps e0, hN1, e3 and the new one gets hN2, e1, e2. Ends that
// coincide or already share an edge are refused.
bool CHalfEdgeMesh::AddEdgeToFace(const HalfEdgeHandle_t& hA, const HalfEdgeHandle_t& hB, EdgeHandle_t* pOutEdge)
{
	if (pOutEdge)
		*pOutEdge = EdgeHandle_t{};
	const HalfEdge_t* pA = m_HalfEdges.Get(hA);
	const HalfEdge_t* pB = m_HalfEdges.Get(hB);
	if (!pA || !pB || !m_Faces.IsValid(pA->m_hFace) || pA->m_hFace != pB->m_hFace || pA->m_hVertex == pB->m_hVertex)
		return false;
	// Copied out now, because AllocateEdge can move the half-edge records and leave pA and pB
	// dangling.
	const FaceHandle_t hFace = pA->m_hFace;
	const VertexHandle_t a = pA->m_hVertex;
	const VertexHandle_t b = pB->m_hVertex;
	if (m_HalfEdges.IsValid(FindHalfEdgeBetweenVertices(a, b)))
		return false;
	// Both the edge and the new face must fit, or nothing is made.
	if (m_Faces.Count() >= POLYGONMESH_MAX_RECORDS)
		return false;
	HalfEdgeHandle_t hDonor1 = hB, hDonor2 = hA, hN1, hN2;
	if (!AllocateEdge(&hN1, &hN2, hDonor1, hDonor2))
		return false;
	if (m_pDataStore)
		m_pDataStore->OnFaceChanged(hFace);
	HalfEdge_t& n1 = m_HalfEdges.Record(hN1);
	HalfEdge_t& n2 = m_HalfEdges.Record(hN2);
	HalfEdge_t& ha = m_HalfEdges.Record(hA);
	HalfEdge_t& hb = m_HalfEdges.Record(hB);
	n1.m_hVertex = b;
	n2.m_hVertex = a;
	// The new half-edges take over the old next links before those are overwritten; in the other
	// order the rest of the loop would be lost.
	n1.m_hNext = hb.m_hNext;
	n2.m_hNext = ha.m_hNext;
	ha.m_hNext = hN1;
	hb.m_hNext = hN2;
	n1.m_hFace = hFace;
	// The face's former first half-edge may now lie in the split-off part, while hN1 stays in this
	// one.
	m_Faces.Record(hFace).m_hHalfEdge = hN1;

	const FaceHandle_t hNewFace = AllocateFace(hFace);
	if (m_Faces.IsValid(hNewFace))
	{
		m_Faces.Record(hNewFace).m_hHalfEdge = hN2;
		HalfEdgeHandle_t h = hN2;
		// The step limit ends the walk even if the links do not lead back to hN2.
		for (int nSteps = 0; nSteps <= m_HalfEdges.Count(); ++nSteps)
		{
			HalfEdge_t& he = m_HalfEdges.Record(h);
			he.m_hFace = hNewFace;
			h = he.m_hNext;
			if (h == hN2)
				break;
		}
	}
	if (pOutEdge)
		*pOutEdge = GetEdgeFromHalfEdge(hN1);
	return m_Faces.IsValid(hNewFace);
}

// Splits the edge from a to b at a new vertex w. Afterwards h runs from a to w and hN1 from w to
// b; on the other side hN2 runs from b to w and hO from w to a. hO's own record needs no write, as
// its start is read from h.
bool CHalfEdgeMesh::AddVertexToEdge(const HalfEdgeHandle_t& h, VertexHandle_t* pOutVertex)
{
	if (pOutVertex)
		*pOutVertex = VertexHandle_t{};
	if (!m_HalfEdges.IsValid(h))
		return false;
	// The vertex must fit as well as the edge, or nothing is made.
	if (m_Vertices.Count() >= POLYGONMESH_MAX_RECORDS)
		return false;
	const HalfEdgeHandle_t hO = m_HalfEdges.Record(h).m_hOpposite;
	// Looked up before anything is made, while the old links still stand, so a failed search
	// leaves the mesh as it was.
	const HalfEdgeHandle_t hPB = GetPreviousHalfEdgeByShorterWalk(hO);
	if (!m_HalfEdges.IsValid(hPB))
		return false;
	if (m_pDataStore)
	{
		m_pDataStore->OnFaceChanged(m_HalfEdges.Record(h).m_hFace);
		m_pDataStore->OnFaceChanged(m_HalfEdges.Record(hO).m_hFace);
	}
	HalfEdgeHandle_t hDonor1 = h, hDonor2 = hO, hN1, hN2;
	if (!AllocateEdge(&hN1, &hN2, hDonor1, hDonor2))
		return false;
	const VertexHandle_t w = AllocateVertex(VertexHandle_t{});
	if (!m_Vertices.IsValid(w))
		return false;
	HalfEdge_t& he = m_HalfEdges.Record(h);
	HalfEdge_t& o = m_HalfEdges.Record(hO);
	HalfEdge_t& n1 = m_HalfEdges.Record(hN1);
	HalfEdge_t& n2 = m_HalfEdges.Record(hN2);
	const VertexHandle_t b = he.m_hVertex;
	he.m_hVertex = w;
	n1.m_hVertex = b;
	n1.m_hNext = he.m_hNext;
	n1.m_hFace = he.m_hFace;
	m_Vertices.Record(w).m_hHalfEdge = hN1;
	n2.m_hVertex = w;
	n2.m_hNext = hO;
	n2.m_hFace = o.m_hFace;
	// b may have pointed at hO, which now starts at w, so b is given hN2, which does leave it.
	m_Vertices.Record(b).m_hHalfEdge = hN2;
	he.m_hNext = hN1;
	m_HalfEdges.Record(hPB).m_hNext = hN2;
	if (pOutVertex)
		*pOutVertex = w;
	return true;
}

// Unhooks h from the vertex w it starts at. The edge is not freed, both half-edges keep their end
// vertices, and the far end is untouched.
void CHalfEdgeMesh::DetachHalfEdge(const HalfEdgeHandle_t& h, bool bRemoveIsolatedVertex)
{
	const HalfEdge_t* p = m_HalfEdges.Get(h);
	if (!p || !m_Vertices.IsValid(p->m_hVertex))
		return;
	const HalfEdgeHandle_t hO = p->m_hOpposite;
	HalfEdge_t* pO = m_HalfEdges.Get(hO);
	if (!pO)
		return;
	const VertexHandle_t w = pO->m_hVertex;
	if (pO->m_hNext != h)
	{
		// hC leaves w next to h, and its opposite led on to h; that opposite is now sent past h to
		// what followed hO.
		const HalfEdgeHandle_t hC = GetPreviousOutgoingHalfEdge(h);
		const HalfEdgeHandle_t hCO = GetHalfEdgeOpposite(hC);
		if (m_HalfEdges.IsValid(hCO))
			m_HalfEdges.Record(hCO).m_hNext = pO->m_hNext;
		if (Vertex_t* pW = m_Vertices.Get(w))
			pW->m_hHalfEdge = pO->m_hNext;
		// Comes last, because the writes above need the old next. hO now turns straight back into
		// h, as at a dead end.
		pO->m_hNext = h;
	}
	else if (Vertex_t* pW = m_Vertices.Get(w))
	{
		// h was the only edge at w, so w becomes isolated, or is released if the caller wants
		// that.
		pW->m_hHalfEdge = HalfEdgeHandle_t{};
		if (bRemoveIsolatedVertex)
			ReleaseVertex(w);
	}
}

// The next links are kept, so the former loop can still be walked as an open boundary. The face
// record stays allocated without a half-edge until ReleaseFace frees it.
void CHalfEdgeMesh::ClearFaceLoop(const FaceHandle_t& hFace)
{
	Face_t* pFace = m_Faces.Get(hFace);
	if (!pFace)
		return;
	const HalfEdgeHandle_t hStart = pFace->m_hHalfEdge;
	if (m_HalfEdges.IsValid(hStart))
	{
		HalfEdgeHandle_t h = hStart;
		for (int nSteps = 0; nSteps <= m_HalfEdges.Count(); ++nSteps)
		{
			HalfEdge_t& he = m_HalfEdges.Record(h);
			he.m_hFace = FaceHandle_t{};
			h = he.m_hNext;
			if (h == hStart || !m_HalfEdges.IsValid(h))
				break;
		}
	}
	pFace->m_hHalfEdge = HalfEdgeHandle_t{};
}
