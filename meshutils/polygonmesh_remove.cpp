// Removing faces, edges and vertices from the half-edge topology while keeping it consistent, and the repair
// of a topology that fails its consistency checks.
//
// Every walk here is bounded by the half-edge count: a topology loaded from a file may hold rings that never
// close, and repair must end rather than loop.
#include "polygonmesh_internal.h"

#include <meshutils/polygonmeshedit.h>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

namespace
{
int WalkLimit(const CHalfEdgeMesh& mesh)
{
	return mesh.m_HalfEdges.Count() + 1;
}

HalfEdge_t* Rec(CHalfEdgeMesh& mesh, const HalfEdgeHandle_t& h)
{
	return mesh.m_HalfEdges.Get(h);
}

// Whether a walk met a half-edge before: a damaged ring or rotation may run into a cycle that misses its start, and
// the walk ends at the first half-edge met twice. A short walk searches what it gathered; a long one keeps the
// half-edges met in a set, so a face or vertex of many corners is not searched once per step.
class CMetHalfEdges
{
public:
	// True when h was met before; otherwise h is remembered. gathered holds the half-edges met so far, in order.
	bool MetBefore(const HalfEdgeHandle_t& h, const PolygonMeshHandleList_t& gathered)
	{
		constexpr int nScanned = 16;
		if (gathered.Count() < nScanned)
			return gathered.Find(h) >= 0;
		if (m_Seen.empty())
		{
			for (const HalfEdgeHandle_t& hMet : gathered)
				m_Seen.insert(hMet.m_nHandle);
		}
		return !m_Seen.insert(h.m_nHandle).second;
	}

private:
	std::unordered_set<uint32> m_Seen;
};

// The half-edges of a face's ring from its first one, each once, while they belong to the face.
void CollectRing(const CHalfEdgeMesh& mesh, const FaceHandle_t& hFace, const HalfEdgeHandle_t& hStart, PolygonMeshHandleList_t& out)
{
	out.RemoveAll();
	HalfEdgeHandle_t h = hStart;
	const int nLimit = WalkLimit(mesh);
	CMetHalfEdges met;
	while (out.Count() < nLimit)
	{
		const HalfEdge_t* p = mesh.m_HalfEdges.Get(h);
		if (!p || p->m_hFace != hFace || met.MetBefore(h, out))
			return;
		out.AddToTail(h);
		h = p->m_hNext;
		if (h == hStart)
			return;
	}
}

// The half-edge whose next is h; invalid when neither h's loop nor the ring around its start vertex leads to it.
// The removals keep next a one-to-one map at every step, so the two walks name the same half-edge, and the ring is
// the short one beside an open border: a border loop grows with the mesh while the ring keeps the valence.
HalfEdgeHandle_t FindPrevious(const CHalfEdgeMesh& mesh, const HalfEdgeHandle_t& h)
{
	return mesh.GetPreviousHalfEdgeByShorterWalk(h);
}

// Outgoing half-edges of a vertex from its stored one (next of opposite), each once.
void CollectOutgoing(const CHalfEdgeMesh& mesh, const VertexHandle_t& hVertex, PolygonMeshHandleList_t& out)
{
	out.RemoveAll();
	const Vertex_t* pVertex = mesh.m_Vertices.Get(hVertex);
	if (!pVertex)
		return;
	const HalfEdgeHandle_t hStart = pVertex->m_hHalfEdge;
	HalfEdgeHandle_t h = hStart;
	const int nLimit = WalkLimit(mesh);
	CMetHalfEdges met;
	while (out.Count() < nLimit)
	{
		const HalfEdge_t* p = mesh.m_HalfEdges.Get(h);
		if (!p || met.MetBefore(h, out))
			return;
		out.AddToTail(h);
		const HalfEdge_t* pOpposite = mesh.m_HalfEdges.Get(p->m_hOpposite);
		if (!pOpposite)
			return;
		h = pOpposite->m_hNext;
		if (h == hStart)
			return;
	}
}

HalfEdgeHandle_t FindHalfEdgeTo(const CHalfEdgeMesh& mesh, const VertexHandle_t& hFrom, const VertexHandle_t& hTo)
{
	PolygonMeshHandleList_t outgoing;
	CollectOutgoing(mesh, hFrom, outgoing);
	for (const HalfEdgeHandle_t& h : outgoing)
	{
		if (mesh.m_HalfEdges.Get(h)->m_hVertex == hTo)
			return h;
	}
	return InvalidHalfEdgeHandle();
}

VertexHandle_t OriginVertexOf(const CHalfEdgeMesh& mesh, const HalfEdgeHandle_t& h)
{
	const HalfEdge_t* p = mesh.m_HalfEdges.Get(h);
	const HalfEdge_t* pOpposite = p ? mesh.m_HalfEdges.Get(p->m_hOpposite) : nullptr;
	return pOpposite ? pOpposite->m_hVertex : InvalidVertexHandle();
}

bool IsOpenHalfEdge(const CHalfEdgeMesh& mesh, const HalfEdgeHandle_t& h)
{
	const HalfEdge_t* p = mesh.m_HalfEdges.Get(h);
	return p && !mesh.m_Faces.IsValid(p->m_hFace);
}

// A vertex whose stored half-edge does not leave it gets one that does (or none). True when any changed.
bool RepairVertexHalfEdges(CHalfEdgeMesh& mesh)
{
	const int nV = mesh.m_Vertices.Count();
	CUtlVector<HalfEdgeHandle_t> firstOutgoing;
	firstOutgoing.SetCount(nV);
	for (int i = 0; i < mesh.m_HalfEdges.Count(); ++i)
	{
		const HalfEdgeHandle_t h = mesh.m_HalfEdges.HandleOfRecord(i);
		const int nStart = mesh.m_Vertices.RecordIndex(OriginVertexOf(mesh, h));
		if (nStart >= 0 && !firstOutgoing[nStart].HasIndex())
			firstOutgoing[nStart] = h;
	}
	bool bChanged = false;
	for (int i = 0; i < nV; ++i)
	{
		Vertex_t& vertex = mesh.m_Vertices.m_Records[i];
		const VertexHandle_t hVertex = mesh.m_Vertices.HandleOfRecord(i);
		if (mesh.m_HalfEdges.IsValid(vertex.m_hHalfEdge) && OriginVertexOf(mesh, vertex.m_hHalfEdge) == hVertex)
			continue;
		if (vertex.m_hHalfEdge != firstOutgoing[i])
		{
			vertex.m_hHalfEdge = firstOutgoing[i];
			bChanged = true;
		}
	}
	return bChanged;
}
} // namespace

bool CHalfEdgeMesh::IsDanglingEdge(const HalfEdgeHandle_t& h) const
{
	const HalfEdge_t* p = m_HalfEdges.Get(h);
	if (!p)
		return false;
	const HalfEdge_t* pOpposite = m_HalfEdges.Get(p->m_hOpposite);
	return p->m_hNext == p->m_hOpposite || (pOpposite && pOpposite->m_hNext == h);
}

// The removal operations copy their handle arguments first: a caller may pass a field of a record that the
// removal itself rewrites.
bool CHalfEdgeMesh::RemoveFace(const FaceHandle_t& hFaceArg, bool bRemoveIsolated)
{
	const FaceHandle_t hFace = hFaceArg;
	const Face_t* pFace = m_Faces.Get(hFace);
	if (!pFace)
		return false;
	const HalfEdgeHandle_t h0 = pFace->m_hHalfEdge;
	PolygonMeshHandleList_t ring;
	CollectRing(*this, hFace, h0, ring);
	for (const HalfEdgeHandle_t& hN : ring)
	{
		HalfEdge_t* pN = Rec(*this, hN);
		if (!pN)
			continue;
		pN->m_hFace = InvalidFaceHandle();
		const HalfEdgeHandle_t hP = pN->m_hOpposite;
		if (!m_HalfEdges.IsValid(hP) || IsOpenHalfEdge(*this, hP))
		{
			RemoveEdge(m_HalfEdges.IsValid(hP) ? hP : hN, bRemoveIsolated);
			continue;
		}
		if (m_pDataStore)
		{
			m_pDataStore->OnFaceChanged(Rec(*this, hP)->m_hFace);
			m_pDataStore->ResetFaceVertexData(hN);
		}
	}
	ReleaseFace(hFace);
	return true;
}

namespace
{
// While a vertex of many faces goes, the half-edges leaving it are detached one after the other, and the one before
// each is the nearest earlier half-edge of the vertex's rotation still attached (detaching only takes half-edges out
// of a rotation, in the order it had). Both walks of FindPrevious are long there: the rotation is, and so is the
// border the removal opens. This remembers the rotation as it was, skipping detached entries, so the one before is
// found in a few steps; an answer is used only when its next is the detached half-edge, which names the same
// half-edge the walks would (next stays one-to-one), and anything else falls back to the walks.
class CRemovedVertexRotation
{
public:
	CRemovedVertexRotation(const CHalfEdgeMesh& mesh, const VertexHandle_t& hVertex, const PolygonMeshHandleList_t& outgoing)
		: m_pMesh(&mesh), m_hVertex(hVertex), m_pOutgoing(&outgoing), m_pOuter(s_pActive)
	{
		const int n = outgoing.Count();
		m_ByHandle.SetCount(n);
		m_Back.SetCount(n);
		m_Detached.SetCount(n);
		for (int i = 0; i < n; ++i)
		{
			m_ByHandle[i] = {outgoing[i].m_nHandle, i};
			m_Back[i] = (i + n - 1) % n;
			m_Detached[i] = false;
		}
		std::sort(m_ByHandle.begin(), m_ByHandle.end());
		s_pActive = this;
	}
	~CRemovedVertexRotation() { s_pActive = m_pOuter; }
	CRemovedVertexRotation(const CRemovedVertexRotation&) = delete;
	CRemovedVertexRotation& operator=(const CRemovedVertexRotation&) = delete;

	// The rotation of the vertex being removed from this mesh, or null.
	static CRemovedVertexRotation* Find(const CHalfEdgeMesh& mesh, const VertexHandle_t& hStart)
	{
		CRemovedVertexRotation* p = s_pActive;
		return p && p->m_pMesh == &mesh && p->m_hVertex == hStart ? p : nullptr;
	}

	// The half-edge before hX (leaving the vertex) when the remembered rotation names it, else invalid.
	HalfEdgeHandle_t PreviousOf(const HalfEdgeHandle_t& hX)
	{
		const int k = IndexOf(hX);
		if (k < 0)
			return HalfEdgeHandle_t{};
		const int j = Attached(m_Back[k]);
		if (j == k)
			return HalfEdgeHandle_t{};
		const HalfEdgeHandle_t hIn = m_pMesh->GetHalfEdgeOpposite((*m_pOutgoing)[j]);
		return m_pMesh->IsHalfEdgeValid(hIn) && m_pMesh->GetHalfEdgeNext(hIn) == hX ? hIn : HalfEdgeHandle_t{};
	}

	void OnDetached(const HalfEdgeHandle_t& hX)
	{
		const int k = IndexOf(hX);
		if (k >= 0)
			m_Detached[k] = true;
	}

private:
	int IndexOf(const HalfEdgeHandle_t& h) const
	{
		const std::pair<uint32, int> key{h.m_nHandle, -1};
		const auto it = std::lower_bound(m_ByHandle.begin(), m_ByHandle.end(), key);
		return it != m_ByHandle.end() && it->first == h.m_nHandle ? it->second : -1;
	}

	// The nearest entry at or before i still attached, shortening the skips it passes; i itself when every other
	// entry went.
	int Attached(int i)
	{
		const int n = m_Back.Count();
		int j = i;
		for (int nSteps = 0; m_Detached[j] && nSteps < n; ++nSteps)
			j = m_Back[j];
		for (int c = i; c != j && m_Detached[c];)
		{
			const int nNext = m_Back[c];
			m_Back[c] = j;
			c = nNext;
		}
		return j;
	}

	static inline thread_local CRemovedVertexRotation* s_pActive = nullptr;
	const CHalfEdgeMesh* m_pMesh;
	VertexHandle_t m_hVertex;
	const PolygonMeshHandleList_t* m_pOutgoing;
	CRemovedVertexRotation* m_pOuter;
	CUtlVector<std::pair<uint32, int>> m_ByHandle;
	CUtlVector<int> m_Back;
	CUtlVector<bool> m_Detached;
};
} // namespace

// Takes x out of the rotation around its start vertex s, joining the two rings that met there; when x was s's
// only outgoing half-edge, s keeps none and, on request, goes.
static void DetachFromStart(CHalfEdgeMesh& mesh, const HalfEdgeHandle_t hX, bool bRemoveIsolated)
{
	HalfEdge_t* pX = mesh.m_HalfEdges.Get(hX);
	if (!pX || !pX->m_hVertex.HasIndex())
		return;
	HalfEdge_t* pXOpposite = mesh.m_HalfEdges.Get(pX->m_hOpposite);
	if (!pXOpposite)
		return;
	const VertexHandle_t hStart = pXOpposite->m_hVertex;
	Vertex_t* pStart = mesh.m_Vertices.Get(hStart);
	const HalfEdgeHandle_t hAfter = pXOpposite->m_hNext; // next outgoing of s after x
	if (hAfter != hX)
	{
		// y: the outgoing half-edge of s just before x (next(opposite(y)) == x), i.e. the opposite of x's
		// previous half-edge in x's ring.
		CRemovedVertexRotation* pRotation = CRemovedVertexRotation::Find(mesh, hStart);
		HalfEdgeHandle_t hPrev = pRotation ? pRotation->PreviousOf(hX) : HalfEdgeHandle_t{};
		if (!hPrev.HasIndex())
			hPrev = FindPrevious(mesh, hX);
		if (HalfEdge_t* pPrev = mesh.m_HalfEdges.Get(hPrev))
			pPrev->m_hNext = hAfter;
		if (pStart)
			pStart->m_hHalfEdge = hAfter;
		pXOpposite->m_hNext = hX;
		if (pRotation)
			pRotation->OnDetached(hX);
		return;
	}
	if (pStart)
	{
		pStart->m_hHalfEdge = InvalidHalfEdgeHandle();
		if (bRemoveIsolated)
			mesh.RemoveVertex(hStart, bRemoveIsolated);
	}
}

bool CHalfEdgeMesh::RemoveEdge(const HalfEdgeHandle_t& hArg, bool bRemoveIsolated)
{
	const HalfEdgeHandle_t h = hArg;
	HalfEdge_t* p = Rec(*this, h);
	if (!p)
		return false;
	const HalfEdgeHandle_t hO = p->m_hOpposite;
	if (!m_HalfEdges.IsValid(hO))
	{
		// A half-edge without a valid opposite (only in a damaged topology): its record and its corner go.
		if (m_pDataStore)
			m_pDataStore->OnEdgeRemoved(h);
		m_HalfEdges.FreeComponent(h);
		++m_nTopologyVersion;
		return true;
	}
	const EdgeHandle_t hEdge = h.GetIndex() < hO.GetIndex() ? h : hO;
	const bool bDangling = IsDanglingEdge(hEdge);
	const FaceHandle_t hFace = p->m_hFace;
	const FaceHandle_t hOppositeFace = Rec(*this, hO)->m_hFace;
	const bool bHasFace = m_Faces.IsValid(hFace) || m_Faces.IsValid(hOppositeFace);
	if (bHasFace && !bDangling)
	{
		RemoveFace(hFace, bRemoveIsolated);
		RemoveFace(hOppositeFace, bRemoveIsolated);
		RemoveEdge(h, bRemoveIsolated);
		return true;
	}
	if (bDangling && m_Faces.IsValid(hFace))
	{
		Face_t* pFace = m_Faces.Get(hFace);
		const HalfEdgeHandle_t hStart = pFace->m_hHalfEdge;
		HalfEdgeHandle_t hFirst = hStart;
		const int nLimit = WalkLimit(*this);
		for (int i = 0; (hFirst == h || hFirst == hO) && i < nLimit; ++i)
		{
			const HalfEdge_t* pCur = Rec(*this, hFirst);
			hFirst = pCur ? pCur->m_hNext : InvalidHalfEdgeHandle();
			if (hFirst == hStart)
				hFirst = InvalidHalfEdgeHandle();
		}
		if (hFirst == h || hFirst == hO)
			hFirst = InvalidHalfEdgeHandle();
		pFace->m_hHalfEdge = hFirst;
		if (!hFirst.HasIndex())
			RemoveFace(hFace, false);
	}
	DetachFromStart(*this, h, bRemoveIsolated);
	DetachFromStart(*this, hO, bRemoveIsolated);
	ReleaseEdge(h);
	return true;
}

bool CHalfEdgeMesh::RemoveVertex(const VertexHandle_t& hVertexArg, bool bRemoveIsolated)
{
	const VertexHandle_t hVertex = hVertexArg;
	Vertex_t* pVertex = m_Vertices.Get(hVertex);
	if (!pVertex)
		return false;
	if (!m_HalfEdges.IsValid(pVertex->m_hHalfEdge))
	{
		ReleaseVertex(hVertex);
		return true;
	}

	struct Corner_t
	{
		FaceHandle_t m_hFace;
		HalfEdgeHandle_t m_hIn;
		HalfEdgeHandle_t m_hOut;
		bool m_bDone;
	};
	PolygonMeshHandleList_t outgoing;
	CollectOutgoing(*this, hVertex, outgoing);
	// A short rotation is walked faster than it is remembered.
	std::optional<CRemovedVertexRotation> rotation;
	if (outgoing.Count() > 16)
		rotation.emplace(*this, hVertex, outgoing);
	CUtlVector<Corner_t> corners;
	for (int i = 0; i < outgoing.Count(); ++i)
	{
		const HalfEdge_t* pU = Rec(*this, outgoing[i]);
		if (!m_Faces.IsValid(pU->m_hFace))
			continue;
		const HalfEdgeHandle_t hBefore = outgoing[(i + outgoing.Count() - 1) % outgoing.Count()];
		corners.AddToTail({pU->m_hFace, Rec(*this, hBefore)->m_hOpposite, outgoing[i], false});
	}
	for (Corner_t& corner : corners)
	{
		const HalfEdge_t* pOut = Rec(*this, corner.m_hOut);
		const HalfEdge_t* pNext = pOut ? Rec(*this, pOut->m_hNext) : nullptr;
		if (m_Faces.IsValid(corner.m_hFace) && pNext && pNext->m_hNext == corner.m_hIn)
		{
			RemoveFace(corner.m_hFace, bRemoveIsolated);
			corner.m_bDone = true;
		}
	}
	for (Corner_t& corner : corners)
	{
		if (corner.m_bDone || !m_Faces.IsValid(corner.m_hFace))
			continue;
		if (!CutFaceCorner(corner.m_hFace, corner.m_hIn, corner.m_hOut, bRemoveIsolated))
			RemoveFace(corner.m_hFace, bRemoveIsolated);
	}
	// Edges of the vertex that never had a face (or whose faces went above) would otherwise still point at the
	// released record: they go too.
	const int nLimit = WalkLimit(*this);
	for (int i = 0; i < nLimit; ++i)
	{
		const Vertex_t* pLeft = m_Vertices.Get(hVertex);
		if (!pLeft || !m_HalfEdges.IsValid(pLeft->m_hHalfEdge))
			break;
		const HalfEdgeHandle_t hLeft = pLeft->m_hHalfEdge; // the record changes while the edge goes
		RemoveEdge(hLeft, bRemoveIsolated);
	}
	if (m_Vertices.IsValid(hVertex))
		ReleaseVertex(hVertex);
	return true;
}

bool CHalfEdgeMesh::CutFaceCorner(const FaceHandle_t& hFaceArg, const HalfEdgeHandle_t& hInArg, const HalfEdgeHandle_t& hOutArg,
	bool bRemoveIsolated)
{
	const FaceHandle_t hFace = hFaceArg;
	const HalfEdgeHandle_t hIn = hInArg, hOut = hOutArg;
	HalfEdge_t* pIn = Rec(*this, hIn);
	HalfEdge_t* pOut = Rec(*this, hOut);
	if (!m_Faces.IsValid(hFace) || !pIn || !pOut || pIn->m_hFace != hFace || pOut->m_hFace != hFace || pIn->m_hNext != hOut)
		return false;
	if (GetFaceHalfEdgeCount(hFace) <= 3)
		return false;
	const VertexHandle_t hU = OriginVertexOf(*this, hIn);
	const VertexHandle_t hW = pOut->m_hVertex;
	if (!m_Vertices.IsValid(hU) || !m_Vertices.IsValid(hW) || hU == hW)
		return false;

	const HalfEdgeHandle_t hOppIn = pIn->m_hOpposite;
	const HalfEdgeHandle_t hOppOut = pOut->m_hOpposite;
	const HalfEdgeHandle_t hPrevIn = FindPrevious(*this, hIn);
	const HalfEdgeHandle_t hNextOut = pOut->m_hNext;
	const HalfEdgeHandle_t hAfterOppIn = GetHalfEdgeNext(hOppIn);
	const HalfEdgeHandle_t hBeforeOppOut = FindPrevious(*this, hOppOut);
	if (!m_HalfEdges.IsValid(hPrevIn) || !m_HalfEdges.IsValid(hOppIn) || !m_HalfEdges.IsValid(hOppOut))
		return false;

	const HalfEdgeHandle_t hBridge = FindHalfEdgeTo(*this, hU, hW);
	if (hBridge.HasIndex() && (hAfterOppIn != hBridge || GetHalfEdgeNext(hBridge) != hOppOut))
		return false;

	HalfEdgeHandle_t hN1, hN2;
	if (!hBridge.HasIndex())
	{
		// Allocate before anything changes, so a full list refuses the cut with the face untouched.
		HalfEdgeHandle_t hDonor1 = hOut, hDonor2 = hOppIn;
		if (!AllocateEdge(&hN1, &hN2, hDonor1, hDonor2))
			return false;
		pIn = Rec(*this, hIn);
		pOut = Rec(*this, hOut);
	}
	pIn->m_hFace = InvalidFaceHandle();
	pOut->m_hFace = InvalidFaceHandle();
	if (m_pDataStore)
		m_pDataStore->OnFaceChanged(hFace);
	if (hBridge.HasIndex() && m_pDataStore)
		m_pDataStore->CopyFaceVertexData(hBridge, hOut);
	if (!hBridge.HasIndex())
	{
		Rec(*this, hN1)->m_hVertex = hW;
		Rec(*this, hN2)->m_hVertex = hU;
	}

	bool bKeepIn = true, bKeepOut = true;
	if (IsOpenHalfEdge(*this, hOppIn))
	{
		RemoveEdge(hIn, bRemoveIsolated);
		bKeepIn = false;
	}
	else if (m_pDataStore)
	{
		m_pDataStore->ResetFaceVertexData(hIn);
	}
	if (m_HalfEdges.IsValid(hOut) && IsOpenHalfEdge(*this, hOppOut))
	{
		RemoveEdge(hOut, bRemoveIsolated);
		bKeepOut = false;
	}
	else if (m_pDataStore && m_HalfEdges.IsValid(hOut))
	{
		m_pDataStore->ResetFaceVertexData(hOut);
	}

	Face_t* pFace = m_Faces.Get(hFace);
	if (!hBridge.HasIndex())
	{
		HalfEdge_t* pN1 = Rec(*this, hN1);
		HalfEdge_t* pN2 = Rec(*this, hN2);
		pN1->m_hNext = hNextOut;
		pN1->m_hFace = hFace;
		if (HalfEdge_t* pPrev = Rec(*this, hPrevIn))
			pPrev->m_hNext = hN1;
		if (Vertex_t* pU = m_Vertices.Get(hU))
			pU->m_hHalfEdge = hN1;
		if (Vertex_t* pW = m_Vertices.Get(hW))
			pW->m_hHalfEdge = hN2;
		if (pFace)
			pFace->m_hHalfEdge = hN1;
		pN2->m_hNext = bKeepIn ? hIn : hAfterOppIn;
		if (HalfEdge_t* pInto = Rec(*this, bKeepOut ? hOut : hBeforeOppOut))
			pInto->m_hNext = hN2;
	}
	else
	{
		if (HalfEdge_t* pBridge = Rec(*this, hBridge))
			pBridge->m_hFace = hFace;
		if (pFace)
			pFace->m_hHalfEdge = hBridge;
	}
	RemoveFaceSpikes(hFace);
	return true;
}

void CHalfEdgeMesh::RemoveFaceSpikes(const FaceHandle_t& hFace)
{
	const int nLimit = WalkLimit(*this);
	PolygonMeshHandleList_t ring;
	for (int nRound = 0; nRound < nLimit && m_Faces.IsValid(hFace); ++nRound)
	{
		CollectRing(*this, hFace, m_Faces.Get(hFace)->m_hHalfEdge, ring);
		HalfEdgeHandle_t hSpike = InvalidHalfEdgeHandle();
		for (const HalfEdgeHandle_t& h : ring)
		{
			const HalfEdge_t* p = Rec(*this, h);
			if (p->m_hNext == p->m_hOpposite)
			{
				hSpike = h;
				break;
			}
		}
		if (!hSpike.HasIndex())
			return;
		RemoveEdge(hSpike, true);
	}
}

bool CHalfEdgeMesh::DissolveTwoSidedFace(const HalfEdgeHandle_t& h1Arg, const HalfEdgeHandle_t& h2Arg, HalfEdgeHandle_t* pOut)
{
	const HalfEdgeHandle_t h1 = h1Arg, h2 = h2Arg;
	if (pOut)
		*pOut = InvalidHalfEdgeHandle();
	const HalfEdge_t* p1 = Rec(*this, h1);
	const HalfEdge_t* p2 = Rec(*this, h2);
	if (!p1 || !p2 || p1->m_hNext != h2 || p2->m_hNext != h1 || p1->m_hFace != p2->m_hFace)
		return false;
	if (OriginVertexOf(*this, h1) != p2->m_hVertex || OriginVertexOf(*this, h2) != p1->m_hVertex)
		return false;
	const HalfEdgeHandle_t hG = p1->m_hOpposite;
	const HalfEdgeHandle_t hK = p2->m_hOpposite;
	if (hG == hK || !m_HalfEdges.IsValid(hG) || !m_HalfEdges.IsValid(hK))
		return false;

	const FaceHandle_t hRingFace = p1->m_hFace;
	if (m_Faces.IsValid(hRingFace))
	{
		// The ring's half-edges leave the face as the ring is walked: a half-edge met again no longer names the
		// face, so the walk ends where a gathered ring would have.
		const HalfEdgeHandle_t hStart = m_Faces.Get(hRingFace)->m_hHalfEdge;
		HalfEdgeHandle_t h = hStart;
		const int nLimit = WalkLimit(*this);
		for (int i = 0; i < nLimit; ++i)
		{
			const HalfEdge_t* p = std::as_const(m_HalfEdges).Get(h);
			if (!p || p->m_hFace != hRingFace)
				break;
			Rec(*this, h)->m_hFace = InvalidFaceHandle();
			h = p->m_hNext;
			if (h == hStart)
				break;
		}
		Rec(*this, h1)->m_hFace = InvalidFaceHandle();
		Rec(*this, h2)->m_hFace = InvalidFaceHandle();
		RemoveFace(hRingFace, false);
	}

	const HalfEdgeHandle_t hPrevG = FindPrevious(*this, hG);
	const HalfEdgeHandle_t hPrevK = FindPrevious(*this, hK);
	HalfEdgeHandle_t hN1, hN2;
	HalfEdgeHandle_t hDonorG = hG, hDonorK = hK;
	if (!AllocateEdge(&hN1, &hN2, hDonorG, hDonorK))
		return false;

	const auto takePlace = [this](const HalfEdgeHandle_t& hNew, const HalfEdgeHandle_t& hOld, const HalfEdgeHandle_t& hPrevOld,
							   const HalfEdgeHandle_t& hNewOpposite) {
		HalfEdge_t* pOld = Rec(*this, hOld);
		HalfEdge_t* pNew = Rec(*this, hNew);
		pNew->m_hNext = pOld->m_hNext == hOld ? hNew : pOld->m_hNext;
		pNew->m_hFace = pOld->m_hFace;
		pNew->m_hVertex = pOld->m_hVertex;
		if (HalfEdge_t* pPrev = Rec(*this, hPrevOld); pPrev && hPrevOld != hOld)
			pPrev->m_hNext = hNew;
		if (Vertex_t* pTarget = m_Vertices.Get(pOld->m_hVertex))
			pTarget->m_hHalfEdge = hNewOpposite;
		if (Face_t* pFace = m_Faces.Get(pOld->m_hFace); pFace && pFace->m_hHalfEdge == hOld)
			pFace->m_hHalfEdge = hNew;
	};
	takePlace(hN1, hG, hPrevG, hN2);
	takePlace(hN2, hK, hPrevK, hN1);
	// The two rings may have led into each other's old half-edges.
	if (Rec(*this, hN1)->m_hNext == hK)
		Rec(*this, hN1)->m_hNext = hN2;
	if (Rec(*this, hN2)->m_hNext == hG)
		Rec(*this, hN2)->m_hNext = hN1;

	ReleaseEdge(h1);
	ReleaseEdge(h2);

	const HalfEdge_t* pN1 = Rec(*this, hN1);
	const HalfEdge_t* pN2 = Rec(*this, hN2);
	if ((IsOpenHalfEdge(*this, hN1) && IsOpenHalfEdge(*this, hN2)) || pN1->m_hNext == hN2 || pN2->m_hNext == hN1)
	{
		RemoveEdge(hN1, true);
		return true;
	}
	if (pOut)
		*pOut = hN1.GetIndex() < hN2.GetIndex() ? hN1 : hN2;
	return true;
}

void CHalfEdgeMesh::RemoveInvalidComponents()
{
	// A whole topology (the usual load and build) is proven so in one pass; only a damaged one pays the
	// per-component checks below, whose first round would change nothing on a whole one.
	if (HasNoInvalidComponents())
		return;
	PolygonMeshHandleList_t handles;
	for (;;)
	{
		bool bChanged = RepairVertexHalfEdges(*this);

		GetAllFaces(handles);
		for (const FaceHandle_t& hFace : handles)
		{
			if (m_Faces.IsValid(hFace) && !IsFaceValid(hFace) && RemoveFace(hFace, true))
				bChanged = true;
		}
		// A face record that went while half-edges of another ring still named it leaves them open sides.
		for (HalfEdge_t& halfEdge : m_HalfEdges.m_Records)
		{
			if (halfEdge.m_hFace.HasIndex() && !m_Faces.IsValid(halfEdge.m_hFace))
			{
				halfEdge.m_hFace = InvalidFaceHandle();
				bChanged = true;
			}
		}
		GetAllHalfEdges(handles);
		for (const HalfEdgeHandle_t& h : handles)
		{
			if (!m_HalfEdges.IsValid(h) || IsEdgeValid(h))
				continue;
			const HalfEdge_t* p = Rec(*this, h);
			const HalfEdgeHandle_t hO = p->m_hOpposite;
			const HalfEdgeHandle_t hW = FindParallelHalfEdge(h);
			bool bDone = false;
			if (m_HalfEdges.IsValid(hW) && m_HalfEdges.IsValid(hO))
			{
				const HalfEdgeHandle_t hOW = Rec(*this, hW)->m_hOpposite;
				if (GetHalfEdgeNext(hO) == hW && GetHalfEdgeNext(hW) == hO)
					bDone = DissolveTwoSidedFace(hO, hW, nullptr);
				else if (m_HalfEdges.IsValid(hOW) && p->m_hNext == hOW && GetHalfEdgeNext(hOW) == h)
					bDone = DissolveTwoSidedFace(h, hOW, nullptr);
			}
			if (!bDone && m_HalfEdges.IsValid(h))
			{
				const EdgeHandle_t hEdge = GetEdgeFromHalfEdge(h);
				bDone = RemoveEdge(m_HalfEdges.IsValid(hEdge) ? hEdge : h, true);
			}
			bChanged = bChanged || bDone;
		}
		if (!bChanged)
			return;
	}
}

bool CPolygonMesh::RemoveFace(const FaceHandle_t& hFace, bool bRemoveIsolated)
{
	CPolygonMeshScopedEdit edit(this, "RemoveFace");
	return m_Topology.RemoveFace(hFace, bRemoveIsolated);
}

bool CPolygonMesh::RemoveEdge(const HalfEdgeHandle_t& h, bool bRemoveIsolated)
{
	CPolygonMeshScopedEdit edit(this, "RemoveEdge");
	return m_Topology.RemoveEdge(h, bRemoveIsolated);
}

bool CPolygonMesh::RemoveVertex(const VertexHandle_t& hVertex, bool bRemoveIsolated)
{
	CPolygonMeshScopedEdit edit(this, "RemoveVertex");
	return m_Topology.RemoveVertex(hVertex, bRemoveIsolated);
}

void CPolygonMesh::RemoveInvalidComponents()
{
	CPolygonMeshScopedEdit edit(this, "RemoveInvalidComponents");
	const uint64 nVersion = m_Topology.GetTopologyVersion();
	m_Topology.RemoveInvalidComponents();
	// The removals of a damaged topology can let go of the wrong data: a half-edge whose opposite has another
	// opposite reports a third half-edge's edge, whose corners and edge element go instead of its own. Once it is
	// repaired, what is left claims its data again as after a load, so every component owns one element and no
	// element is left without one; the next save then still loads.
	if (m_Topology.GetTopologyVersion() != nVersion)
		ClaimLoadedDataIndices();
}

void CPolygonMesh::RemoveIsolatedVertices()
{
	CPolygonMeshScopedEdit edit(this, "RemoveIsolatedVertices");
	CHalfEdgeMesh& topology = m_Topology;
	for (int nSlot = 0; nSlot < topology.m_Vertices.SlotCount(); ++nSlot)
	{
		if (!topology.m_Vertices.IsSlotInUse(nSlot))
			continue;
		const VertexHandle_t hVertex = topology.m_Vertices.HandleOfSlot(nSlot);
		if (topology.GetVertexValence(hVertex) == 0)
			topology.RemoveVertex(hVertex, true);
	}
}
