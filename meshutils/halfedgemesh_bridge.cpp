// The weld's bridge by direct edits. Building the temporary triangle with AddFace and collapsing it at once costs
// searches, loop walks and a dissolve that the common shape does not need: here every record is allocated and
// freed in the same order, through the same calls that tell the data store, and the links end as the general path
// leaves them, so the lists, serials, free lists, version and data sets are bit for bit the same.
#include "halfedgemesh_bridge.h"
#include "polygonmeshusedslots.h"

#include <meshutils/polygonmesh.h>
#include <meshutils/polygonmeshedit.h>

#include <utility>

namespace
{
using HalfEdgeBridge::FanWalk_t;

// Per thread, so welds on other threads neither race on them nor see a test's switch.
thread_local bool s_bEnabled = true;
thread_local int64 s_nBridges = 0;

bool IsOpen(const CHalfEdgeMesh& mesh, const HalfEdge_t& he)
{
	return !mesh.m_Faces.IsValid(he.m_hFace);
}

// The owning mesh, when it is the data store: it is told the closing edge is transient.
CPolygonMesh* TransientStore(const CHalfEdgeMesh& mesh, CPolygonMesh* pOwner)
{
	return pOwner && mesh.m_pDataStore == static_cast<CHalfEdgeMesh::ITopologicalDataStore*>(pOwner) ? pOwner : nullptr;
}

// AllocateEdge without donors, for the closing edge that the collapse releases again at once.
void AllocateClosingEdge(CHalfEdgeMesh& mesh, CPolygonMesh* pOwner, HalfEdgeHandle_t* pFirst, HalfEdgeHandle_t* pSecond)
{
	const HalfEdgeHandle_t h1 = mesh.m_HalfEdges.AllocateComponent();
	const HalfEdgeHandle_t h2 = mesh.m_HalfEdges.AllocateComponent();
	for (const auto& [h, hOther] : {std::pair{h1, h2}, std::pair{h2, h1}})
	{
		HalfEdge_t& he = mesh.m_HalfEdges.Record(h);
		he.m_hVertex = VertexHandle_t{};
		he.m_hOpposite = hOther;
		he.m_hNext = hOther;
		he.m_hFace = FaceHandle_t{};
		he.m_Data = mesh.m_DefaultEdgeData;
	}
	if (CPolygonMesh* pStore = TransientStore(mesh, pOwner))
		pStore->OnTransientEdgeAdded(h1, h2);
	else if (mesh.m_pDataStore)
		mesh.m_pDataStore->OnEdgeAdded(h1, h2, HalfEdgeHandle_t{}, HalfEdgeHandle_t{});
	++mesh.m_nTopologyVersion;
	*pFirst = h1;
	*pSecond = h2;
}

// Whether the owner's corners hold plain values only (no subdivided corner, no subdivision block in use): then a
// corner copy writes stream values and counts one change, nothing more.
bool CornersHoldPlainValues(const CPolygonMesh& owner)
{
	if (owner.HasSubdivisionData())
		return false;
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		const CPolygonMeshDataPoolSet* pSet = owner.m_FaceVertexData.GetPoolSet(nType);
		if (pSet && pSet->HasUsedSlots())
			return false;
	}
	return true;
}

// AddFace's corner values for the triangle's two sides: those of the faces across.
void CopyTriangleCorners(CHalfEdgeMesh& mesh, const HalfEdgeHandle_t& hPQ, const HalfEdgeHandle_t& hQR)
{
	if (!mesh.m_pDataStore)
		return;
	for (const HalfEdgeHandle_t& h : {hPQ, hQR})
		mesh.m_pDataStore->CopyFaceVertexData(h, mesh.m_HalfEdges.Record(h).m_hOpposite);
}

// Those copies into sides that go before anything reads them: only the change each copy would count.
void CountTriangleCorners(CPolygonMesh& owner, const CHalfEdgeMesh& mesh, const HalfEdgeHandle_t& hPQ,
                          const HalfEdgeHandle_t& hQR)
{
	const int nCorners = owner.m_FaceVertexData.GetElementCount();
	for (const HalfEdgeHandle_t& h : {hPQ, hQR})
	{
		const HalfEdge_t* pDest = mesh.m_HalfEdges.Get(h);
		const HalfEdge_t* pDonor = pDest ? mesh.m_HalfEdges.Get(pDest->m_hOpposite) : nullptr;
		if (!pDonor)
			continue;
		const int nDest = pDest->m_Data.m_nFaceVertexDataIndex, nFrom = pDonor->m_Data.m_nFaceVertexDataIndex;
		if (nDest >= 0 && nDest < nCorners && nFrom >= 0 && nFrom < nCorners)
			owner.m_FaceVertexData.BumpChangeCounters(3);
	}
}

// AllocateFace for the triangle, whose face element would be the last of the face set from the add to the removal,
// which takes it off the tail again. With the owner as the data store the element is left out: the record names
// none, and the removal (or the step that keeps the face) counts what the element's append would have counted.
// The edit hears of the face as AddFace tells it.
FaceHandle_t AllocateTriangleFace(CHalfEdgeMesh& mesh, CPolygonMesh* pOwner)
{
	CPolygonMesh* pStore = TransientStore(mesh, pOwner);
	if (!pStore || pStore->m_FaceData.m_pPoolSets)
		return mesh.AllocateFace(FaceHandle_t{});
	const FaceHandle_t h = mesh.m_Faces.AllocateComponent();
	if (!h.HasIndex())
		return FaceHandle_t{};
	Face_t& face = mesh.m_Faces.Record(h);
	face.m_hHalfEdge = HalfEdgeHandle_t{};
	face.m_nData = -1;
	if (CPolygonMeshEditRecord* pEdit = pStore->m_pActiveEdit)
	{
		pEdit->MarkFaceChanged(h, POLYGONMESH_FACE_CREATED);
		pEdit->SetFaceOrigin(h, FaceHandle_t{});
	}
	++mesh.m_nTopologyVersion;
	return h;
}

// Whether the triangle was made without its face element (only AllocateTriangleFace leaves a face without one).
bool IsTransientFace(const CHalfEdgeMesh& mesh, CPolygonMesh* pOwner, const FaceHandle_t& hFace)
{
	const Face_t* pFace = mesh.m_Faces.Get(hFace);
	return pFace && pFace->m_nData < 0 && TransientStore(mesh, pOwner);
}

// The triangle goes on to steps that may read or move its face element: it gets it now, at the index the add would
// have given it (no face element has come or gone since).
void GiveTriangleItsFaceElement(CHalfEdgeMesh& mesh, CPolygonMesh* pOwner, const FaceHandle_t& hFace)
{
	if (IsTransientFace(mesh, pOwner, hFace))
		mesh.m_Faces.Record(hFace).m_nData = pOwner->m_FaceData.AppendElement(hFace);
}

// ReleaseFace of the triangle.
void ReleaseTriangleFace(CHalfEdgeMesh& mesh, CPolygonMesh* pOwner, const FaceHandle_t& hFace)
{
	if (!IsTransientFace(mesh, pOwner, hFace))
	{
		mesh.ReleaseFace(hFace);
		return;
	}
	if (pOwner->m_pActiveEdit)
		pOwner->m_pActiveEdit->OnFaceRemoved(hFace);
	// The element's append and its removal.
	pOwner->m_FaceData.BumpChangeCounters(3);
	pOwner->m_FaceData.BumpChangeCounters(3);
	mesh.m_Faces.FreeComponent(hFace);
	++mesh.m_nTopologyVersion;
}

// The last n elements of a list dropped (no element moves).
template <class T>
void DropLast(CUtlVector<T>& list, int n)
{
	for (int i = 0; i < n; ++i)
		list.FastRemove(list.Count() - 1);
}

// The record of a valid handle: the direct edits run outside any trial, so no journal is kept.
template <class T>
T* RecordOf(CHalfEdgeComponentList<T>& list, const ComponentHandleWithListPointer_t& h)
{
	return list.IsValid(h) ? &list.m_Records.Base()[list.m_Slots.Base()[h.GetIndex()].m_nRecordIndex] : nullptr;
}

// Values of a block's used slots moved into other places (every source read before any place is written; a source
// of -1 is the slot's default), then the block cut by nDrop elements.
template <class T>
void MoveBlockValues(PolygonMeshTypedStreams_t<T>& block, const int* pDest, const int* pFrom, int nMoves, int nDrop)
{
	PolygonMeshUsedSlots::ForEachUsedBlockSlot(block, [&](int nSlot) {
		CUtlVector<T>& values = block.m_Values[nSlot];
		T taken[4];
		for (int i = 0; i < nMoves; ++i)
			taken[i] = pFrom[i] >= 0 ? values[pFrom[i]] : block.m_Default[nSlot];
		T* pValues = values.Base();
		for (int i = 0; i < nMoves; ++i)
			pValues[pDest[i]] = taken[i];
		DropLast(values, nDrop);
	});
	block.m_nCount -= nDrop;
}

void MoveSetValues(CPolygonMeshComponentData& data, const int* pDest, const int* pFrom, int nMoves, int nDrop)
{
	MoveBlockValues(data.m_Floats, pDest, pFrom, nMoves, nDrop);
	MoveBlockValues(data.m_Vec2, pDest, pFrom, nMoves, nDrop);
	MoveBlockValues(data.m_Vec3, pDest, pFrom, nMoves, nDrop);
	MoveBlockValues(data.m_Vec4, pDest, pFrom, nMoves, nDrop);
	MoveBlockValues(data.m_Ints, pDest, pFrom, nMoves, nDrop);
}

bool HasPoolSlotInUse(const CPolygonMeshComponentData& data)
{
	const CPolygonMeshDataPoolSet* pSets = data.m_pPoolSets;
	if (!pSets)
		return false;
	// The six used flags of each set read as one word.
	uint64 nUsed = 0;
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
		nUsed |= PolygonMeshUsedSlots::AnyUsedSlot(pSets[nType].m_bUsed);
	return nUsed != 0;
}

// n element steps' BumpChangeCounters(3) at once.
void CountChanges(CPolygonMeshComponentData& data, int n)
{
	data.m_nChangeCounters[0] += uint64(n);
	data.m_nChangeCounters[1] += uint64(n);
}

// Whether the element at n is owned by the half-edge whose record names it (or by no live half-edge).
bool OwnsItsElement(CHalfEdgeMesh& mesh, const CPolygonMeshComponentData& data, int n, bool bCorner)
{
	const HalfEdge_t* p = RecordOf(mesh.m_HalfEdges, data.m_Owners[n]);
	return !p || (bCorner ? p->m_Data.m_nFaceVertexDataIndex : p->m_Data.m_nEdgeDataIndex) == n;
}

// The owner's data steps of a new edge hN1/hN2 with the donors hG and hK (CPolygonMesh::OnEdgeAdded), then the
// releases of the edges of hX and hY, whose half-edges across are hG and hK (OnEdgeRemoved of each), in one go: the
// new corners land in the places of hX's edge, copied from the donors; the two last corners fill hY's places; the
// new edge's element (the second donor's values) takes hX's edge's place and the last one hY's. Only where each step
// is the common one: the six places apart from each other and from the sets' tails, every index in range, level-0
// donors, no pool slot in use and the tails' owners naming their elements. False, with nothing changed, otherwise.
bool ReplaceTwoEdgesData(CHalfEdgeMesh& mesh, CPolygonMesh& owner, const HalfEdgeHandle_t& hN1,
                         const HalfEdgeHandle_t& hN2, const HalfEdgeHandle_t& hG, const HalfEdgeHandle_t& hK,
                         const HalfEdgeHandle_t& hX, const HalfEdgeHandle_t& hY)
{
	CPolygonMeshComponentData& corners = owner.m_FaceVertexData;
	CPolygonMeshComponentData& edges = owner.m_EdgeData;
	const int nCorners = corners.m_Owners.Count(), nEdges = edges.m_Owners.Count();
	if (HasPoolSlotInUse(corners) || edges.m_pPoolSets || nCorners < 6 || nEdges < 3 ||
	    (corners.m_pPoolSets && corners.m_SubdivisionLevels.Count() != nCorners))
		return false;
	HalfEdge_t* pN1 = RecordOf(mesh.m_HalfEdges, hN1);
	HalfEdge_t* pN2 = RecordOf(mesh.m_HalfEdges, hN2);
	HalfEdge_t* pX1 = RecordOf(mesh.m_HalfEdges, mesh.GetEdgeFromHalfEdge(hX));
	HalfEdge_t* pX2 = pX1 ? RecordOf(mesh.m_HalfEdges, pX1->m_hOpposite) : nullptr;
	HalfEdge_t* pY1 = RecordOf(mesh.m_HalfEdges, mesh.GetEdgeFromHalfEdge(hY));
	HalfEdge_t* pY2 = pY1 ? RecordOf(mesh.m_HalfEdges, pY1->m_hOpposite) : nullptr;
	const HalfEdge_t* pG = RecordOf(mesh.m_HalfEdges, hG);
	const HalfEdge_t* pK = RecordOf(mesh.m_HalfEdges, hK);
	if (!pN1 || !pN2 || !pX2 || !pY2 || !(pG == pX1 || pG == pX2) || !(pK == pY1 || pK == pY2) || pX1 == pY1 ||
	    pX1 == pY2)
		return false;
	const int a = pX1->m_Data.m_nFaceVertexDataIndex, b = pX2->m_Data.m_nFaceVertexDataIndex;
	const int c = pY1->m_Data.m_nFaceVertexDataIndex, d = pY2->m_Data.m_nFaceVertexDataIndex;
	const int nFromG = pG->m_Data.m_nFaceVertexDataIndex, nFromK = pK->m_Data.m_nFaceVertexDataIndex;
	const int nEdgeX = pX1->m_Data.m_nEdgeDataIndex, nEdgeY = pY1->m_Data.m_nEdgeDataIndex;
	const int nEdgeG = pG->m_Data.m_nEdgeDataIndex, nEdgeK = pK->m_Data.m_nEdgeDataIndex;
	const int nLastCorners = nCorners - 2;
	const auto inside = [](int n, int nEnd) { return n >= 0 && n < nEnd; };
	if (!inside(a, nLastCorners) || !inside(b, nLastCorners) || !inside(c, nLastCorners) || !inside(d, nLastCorners) ||
	    a == b || a == c || a == d || b == c || b == d || c == d || !inside(nEdgeX, nEdges - 1) ||
	    !inside(nEdgeY, nEdges - 1) || nEdgeX == nEdgeY || !inside(nEdgeG, nEdges) || !inside(nEdgeK, nEdges))
		return false;
	const uint8* pLevels = corners.m_pPoolSets ? corners.m_SubdivisionLevels.Base() : nullptr;
	if (pLevels && (pLevels[nFromG] != 0 || pLevels[nFromK] != 0))
		return false;
	if (!OwnsItsElement(mesh, corners, nCorners - 1, true) || !OwnsItsElement(mesh, corners, nCorners - 2, true) ||
	    !OwnsItsElement(mesh, edges, nEdges - 1, false))
		return false;

	// Corners: a and b take the copies of K's and G's corners, c and d the two last corners.
	const int cornerDest[4] = {a, b, c, d};
	const int cornerFrom[4] = {nFromK, nFromG, nCorners - 1, nCorners - 2};
	MoveSetValues(corners, cornerDest, cornerFrom, 4, 2);
	const ComponentHandleWithListPointer_t hLast1 = corners.m_Owners[nCorners - 1];
	const ComponentHandleWithListPointer_t hLast2 = corners.m_Owners[nCorners - 2];
	ComponentHandleWithListPointer_t* pCornerOwners = corners.m_Owners.Base();
	pCornerOwners[a] = hN2;
	pCornerOwners[b] = hN1;
	pCornerOwners[c] = hLast1;
	pCornerOwners[d] = hLast2;
	DropLast(corners.m_Owners, 2);
	if (pLevels)
	{
		uint8* pWrite = corners.m_SubdivisionLevels.Base();
		corners.m_nSubdividedElements -= int(pWrite[a] != 0) + int(pWrite[b] != 0) + int(pWrite[c] != 0) + int(pWrite[d] != 0);
		pWrite[a] = 0;
		pWrite[b] = 0;
		pWrite[c] = pWrite[nCorners - 1];
		pWrite[d] = pWrite[nCorners - 2];
		DropLast(corners.m_SubdivisionLevels, 2);
		for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
			corners.m_pPoolSets[nType].m_nCount -= 2;
	}
	// Two corner appends of two counts each, two removals of two corners of two counts each.
	CountChanges(corners, 8);

	// Edges: X's place takes the new edge's element (K's values), Y's the last one.
	const int edgeDest[2] = {nEdgeX, nEdgeY};
	const int edgeFrom[2] = {nEdgeK, nEdges - 1};
	MoveSetValues(edges, edgeDest, edgeFrom, 2, 1);
	const ComponentHandleWithListPointer_t hLastEdge = edges.m_Owners[nEdges - 1];
	edges.m_Owners[nEdgeX] = hN1.GetIndex() < hN2.GetIndex() ? hN1 : hN2;
	edges.m_Owners[nEdgeY] = hLastEdge;
	DropLast(edges.m_Owners, 1);
	// The append, the first donor's copy (counted, then overwritten), the second's, two removals.
	CountChanges(edges, 5);

	// The records, as the steps leave them (those of X and Y are released next).
	HalfEdge_t* pLast1 = RecordOf(mesh.m_HalfEdges, hLast1);
	HalfEdge_t* pLast2 = RecordOf(mesh.m_HalfEdges, hLast2);
	HalfEdge_t* pLastEdge = RecordOf(mesh.m_HalfEdges, hLastEdge);
	pN1->m_Data = {nEdgeX, b};
	pN2->m_Data = {nEdgeX, a};
	pX1->m_Data = {-1, -1};
	pX2->m_Data = {-1, -1};
	pY1->m_Data = {-1, -1};
	pY2->m_Data = {-1, -1};
	if (pLast1)
		pLast1->m_Data.m_nFaceVertexDataIndex = c;
	if (pLast2)
		pLast2->m_Data.m_nFaceVertexDataIndex = d;
	if (pLastEdge)
	{
		pLastEdge->m_Data.m_nEdgeDataIndex = nEdgeY;
		if (HalfEdge_t* pOpposite = RecordOf(mesh.m_HalfEdges, pLastEdge->m_hOpposite))
			pOpposite->m_Data.m_nEdgeDataIndex = nEdgeY;
	}
	return true;
}

// AllocateEdge without telling the store, which the caller does once the edge's place is known.
void AllocateEdgeRecords(CHalfEdgeMesh& mesh, HalfEdgeHandle_t* pFirst, HalfEdgeHandle_t* pSecond)
{
	const HalfEdgeHandle_t h1 = mesh.m_HalfEdges.AllocateComponent();
	const HalfEdgeHandle_t h2 = mesh.m_HalfEdges.AllocateComponent();
	for (const auto& [h, hOther] : {std::pair{h1, h2}, std::pair{h2, h1}})
	{
		HalfEdge_t& he = mesh.m_HalfEdges.Record(h);
		he.m_hVertex = VertexHandle_t{};
		he.m_hOpposite = hOther;
		he.m_hNext = hOther;
		he.m_hFace = FaceHandle_t{};
		he.m_Data = mesh.m_DefaultEdgeData;
	}
	++mesh.m_nTopologyVersion;
	*pFirst = h1;
	*pSecond = h2;
}

// The new half-edge hNew takes the old one's place: its loop links, face and vertex, and that vertex's half-edge
// becomes hNewOpposite; hPrevOld is the half-edge before the old one in its loop.
void TakeHalfEdgePlace(CHalfEdgeMesh& mesh, const HalfEdgeHandle_t& hNew, const HalfEdgeHandle_t& hOld,
                       const HalfEdgeHandle_t& hPrevOld, const HalfEdgeHandle_t& hNewOpposite)
{
	const HalfEdge_t old = mesh.m_HalfEdges.Record(hOld);
	HalfEdge_t& added = mesh.m_HalfEdges.Record(hNew);
	added.m_hNext = old.m_hNext == hOld ? hNew : old.m_hNext;
	added.m_hFace = old.m_hFace;
	added.m_hVertex = old.m_hVertex;
	if (HalfEdge_t* pPrev = mesh.m_HalfEdges.Get(hPrevOld); pPrev && hPrevOld != hOld)
		pPrev->m_hNext = hNew;
	if (Vertex_t* pTarget = mesh.m_Vertices.Get(old.m_hVertex))
		pTarget->m_hHalfEdge = hNewOpposite;
	if (Face_t* pFace = mesh.m_Faces.Get(old.m_hFace); pFace && pFace->m_hHalfEdge == hOld)
		pFace->m_hHalfEdge = hNew;
}

// ReleaseEdge of an edge whose data the store has already let go.
void FreeEdgeRecords(CHalfEdgeMesh& mesh, const HalfEdgeHandle_t& h)
{
	const HalfEdgeHandle_t hOpposite = mesh.m_HalfEdges.Record(h).m_hOpposite;
	mesh.m_HalfEdges.FreeComponent(h);
	mesh.m_HalfEdges.FreeComponent(hOpposite);
	++mesh.m_nTopologyVersion;
}

// ReleaseEdge of that edge.
void ReleaseClosingEdge(CHalfEdgeMesh& mesh, CPolygonMesh* pOwner, const EdgeHandle_t& hEdge)
{
	const HalfEdgeHandle_t hOpposite = mesh.m_HalfEdges.Record(hEdge).m_hOpposite;
	if (CPolygonMesh* pStore = TransientStore(mesh, pOwner))
		pStore->OnTransientEdgeRemoved(hEdge);
	else if (mesh.m_pDataStore)
		mesh.m_pDataStore->OnEdgeRemoved(hEdge);
	mesh.m_HalfEdges.FreeComponent(hEdge);
	mesh.m_HalfEdges.FreeComponent(hOpposite);
	++mesh.m_nTopologyVersion;
}
// A half-edge's start vertex, through its opposite (invalid when either does not resolve).
VertexHandle_t OriginOf(const CHalfEdgeMesh& mesh, const HalfEdgeHandle_t& h)
{
	const HalfEdge_t* p = mesh.m_HalfEdges.Get(h);
	const HalfEdge_t* pOpposite = p ? mesh.m_HalfEdges.Get(p->m_hOpposite) : nullptr;
	return pOpposite ? pOpposite->m_hVertex : VertexHandle_t{};
}

// CHalfEdgeMesh::DissolveTwoSidedFace(h1, h2) by direct edits, for the weld's two-sided rings: the border a bridge
// across a gap of three leaves (no face), and the folded triangle, whose face goes as RemoveFace takes it once its
// sides no longer name it (released, nothing more). The same checks, and the same records allocated, written and
// freed in the same order. hTriangle, while it may still lack its face element, gets it before a step that may
// take out faces.
void DissolveRing(CHalfEdgeMesh& mesh, CPolygonMesh* pOwner, const HalfEdgeHandle_t& h1, const HalfEdgeHandle_t& h2,
                  const FaceHandle_t& hTriangle)
{
	HalfEdge_t* p1 = mesh.m_HalfEdges.Get(h1);
	HalfEdge_t* p2 = mesh.m_HalfEdges.Get(h2);
	if (!p1 || !p2 || p1->m_hNext != h2 || p2->m_hNext != h1 || p1->m_hFace != p2->m_hFace)
		return;
	if (OriginOf(mesh, h1) != p2->m_hVertex || OriginOf(mesh, h2) != p1->m_hVertex)
		return;
	const HalfEdgeHandle_t hG = p1->m_hOpposite;
	const HalfEdgeHandle_t hK = p2->m_hOpposite;
	if (hG == hK || !mesh.m_HalfEdges.IsValid(hG) || !mesh.m_HalfEdges.IsValid(hK))
		return;

	const FaceHandle_t hRingFace = p1->m_hFace;
	if (mesh.m_Faces.IsValid(hRingFace))
	{
		const HalfEdgeHandle_t hStart = mesh.m_Faces.Record(hRingFace).m_hHalfEdge;
		HalfEdgeHandle_t h = hStart;
		for (int i = 0; i <= mesh.m_HalfEdges.Count(); ++i)
		{
			HalfEdge_t* p = mesh.m_HalfEdges.Get(h);
			if (!p || p->m_hFace != hRingFace)
				break;
			p->m_hFace = FaceHandle_t{};
			h = p->m_hNext;
			if (h == hStart)
				break;
		}
		mesh.m_HalfEdges.Record(h1).m_hFace = FaceHandle_t{};
		mesh.m_HalfEdges.Record(h2).m_hFace = FaceHandle_t{};
		// RemoveFace of a face no half-edge names any more: only its release.
		if (hRingFace == hTriangle)
			ReleaseTriangleFace(mesh, pOwner, hRingFace);
		else
			mesh.ReleaseFace(hRingFace);
	}

	const HalfEdgeHandle_t hPrevG = mesh.GetPreviousHalfEdge(hG);
	const HalfEdgeHandle_t hPrevK = mesh.GetPreviousHalfEdge(hK);
	CPolygonMesh* pStore = TransientStore(mesh, pOwner);
	HalfEdgeHandle_t hN1, hN2, hDonorG = hG, hDonorK = hK;
	if (pStore)
		AllocateEdgeRecords(mesh, &hN1, &hN2);
	else
		mesh.AllocateEdge(&hN1, &hN2, hDonorG, hDonorK);
	TakeHalfEdgePlace(mesh, hN1, hG, hPrevG, hN2);
	TakeHalfEdgePlace(mesh, hN2, hK, hPrevK, hN1);
	if (mesh.m_HalfEdges.Record(hN1).m_hNext == hK)
		mesh.m_HalfEdges.Record(hN1).m_hNext = hN2;
	if (mesh.m_HalfEdges.Record(hN2).m_hNext == hG)
		mesh.m_HalfEdges.Record(hN2).m_hNext = hN1;

	if (pStore && ReplaceTwoEdgesData(mesh, *pStore, hN1, hN2, hG, hK, h1, h2))
	{
		FreeEdgeRecords(mesh, h1);
		FreeEdgeRecords(mesh, h2);
	}
	else
	{
		if (pStore)
			pStore->OnEdgeAdded(hN1, hN2, hDonorG, hDonorK);
		mesh.ReleaseEdge(h1);
		mesh.ReleaseEdge(h2);
	}

	const HalfEdge_t& n1 = mesh.m_HalfEdges.Record(hN1);
	const HalfEdge_t& n2 = mesh.m_HalfEdges.Record(hN2);
	if ((!mesh.m_Faces.IsValid(n1.m_hFace) && !mesh.m_Faces.IsValid(n2.m_hFace)) || n1.m_hNext == hN2 ||
	    n2.m_hNext == hN1)
	{
		GiveTriangleItsFaceElement(mesh, pOwner, hTriangle);
		mesh.RemoveEdge(hN1, true);
	}
}

// The vertex data steps of a weld's new vertex hNew (CPolygonMesh::OnVertexAdded without a donor) and of the
// releases of hA and hB (OnVertexRemoved of each), in one go: the new vertex's default element lands in A's place
// and the last element fills B's (or, with A's the last, the new one ends in B's place). Only where each step is the
// common one: both places in range and apart, no pool set, and the last element's owner naming it. False, with
// nothing changed, otherwise.
bool ReplaceTwoVerticesData(CHalfEdgeMesh& mesh, CPolygonMesh& owner, const VertexHandle_t& hNew,
                            const VertexHandle_t& hA, const VertexHandle_t& hB)
{
	CPolygonMeshComponentData& data = owner.m_VertexData;
	const int nCount = data.m_Owners.Count();
	Vertex_t* pNew = RecordOf(mesh.m_Vertices, hNew);
	Vertex_t* pA = RecordOf(mesh.m_Vertices, hA);
	Vertex_t* pB = RecordOf(mesh.m_Vertices, hB);
	if (data.m_pPoolSets || !pNew || !pA || !pB || pA == pB || pNew == pA || pNew == pB)
		return false;
	const int a = pA->m_nData, b = pB->m_nData;
	if (a < 0 || b < 0 || a >= nCount || b >= nCount || a == b)
		return false;
	const VertexHandle_t hLast = data.m_Owners[nCount - 1];
	Vertex_t* pLast = RecordOf(mesh.m_Vertices, hLast);
	if (pLast && pLast->m_nData != nCount - 1)
		return false;
	// The append and the two removals.
	CountChanges(data, 3);
	if (a == nCount - 1)
	{
		// A's element is the last: the new one fills A's place, then moves on into B's.
		const int dest[1] = {b};
		const int from[1] = {-1};
		MoveSetValues(data, dest, from, 1, 1);
		data.m_Owners[b] = hNew;
		DropLast(data.m_Owners, 1);
		pNew->m_nData = b;
		pA->m_nData = -1;
		pB->m_nData = -1;
		return true;
	}
	// (With B's element the last, its removal moves nothing: B's own place is the one copied onto itself and dropped.)
	const int dest[2] = {a, b};
	const int from[2] = {-1, nCount - 1};
	MoveSetValues(data, dest, from, 2, 1);
	data.m_Owners[a] = hNew;
	data.m_Owners[b] = hLast;
	DropLast(data.m_Owners, 1);
	pNew->m_nData = a;
	if (pLast)
		pLast->m_nData = b;
	pA->m_nData = -1;
	pB->m_nData = -1;
	return true;
}

bool IsPair(const HalfEdgeHandle_t& a, const HalfEdgeHandle_t& b, const HalfEdgeHandle_t& x, const HalfEdgeHandle_t& y)
{
	return x.HasIndex() && ((a == x && b == y) || (a == y && b == x));
}

// CollapseEdge(hEdge, nullptr, true, nullptr) for a bridge's closing edge, step for step with every record read in
// place, and on the way the fans of the edge's start and end vertices as ReplaceVertex of each would read them
// (*pFan, *pEndFan): the link test's search from the end vertex for itself walks the end's whole fan.
bool CheckBridgeCollapse(const CHalfEdgeMesh& mesh, const HalfEdgeHandle_t& hEdge, FanWalk_t* pFan, FanWalk_t* pEndFan)
{
	const HalfEdge_t* pRecords = mesh.m_HalfEdges.m_Records.Base();
	const ComponentSlot_t* pSlots = mesh.m_HalfEdges.m_Slots.Base();
	const uint32 nSlots = static_cast<uint32>(mesh.m_HalfEdges.m_Slots.Count());
	const auto indexOf = [&](const HalfEdgeHandle_t& h) -> int {
		const uint32 nIndex = h.m_nHandle & POLYGONMESH_INDEX_MASK;
		if (nIndex == POLYGONMESH_INDEX_MASK || nIndex >= nSlots)
			return -1;
		const ComponentSlot_t& slot = pSlots[nIndex];
		return slot.m_nHandle == h.m_nHandle ? slot.m_nRecordIndex : -1;
	};
	const int nH = indexOf(hEdge);
	const int nG = nH >= 0 ? indexOf(pRecords[nH].m_hOpposite) : -1;
	if (nG < 0)
		return false;
	const HalfEdge_t& rh = pRecords[nH];
	const HalfEdge_t& rg = pRecords[nG];
	const HalfEdgeHandle_t g = rh.m_hOpposite;
	const VertexHandle_t a = rg.m_hVertex, b = rh.m_hVertex;
	const Vertex_t* pA = mesh.m_Vertices.Get(a);
	if (!pA || !mesh.m_Vertices.IsValid(b) || a == b)
		return false;

	// The triangle sides of each loop (invalid where the loop is not a triangle), as the check finds them.
	const auto nextOf = [&](const HalfEdgeHandle_t& h) {
		const int n = indexOf(h);
		return n >= 0 ? pRecords[n].m_hNext : HalfEdgeHandle_t{};
	};
	const auto triangle = [&](const HalfEdgeHandle_t& x, const HalfEdgeHandle_t& xNext, HalfEdgeHandle_t& first,
	                          HalfEdgeHandle_t& second) {
		first = xNext;
		second = nextOf(first);
		if (nextOf(second) != x)
			first = second = HalfEdgeHandle_t{};
	};
	HalfEdgeHandle_t m, o, u, v;
	triangle(hEdge, rh.m_hNext, m, o);
	triangle(g, rg.m_hNext, u, v);
	const FaceHandle_t hFaceH = rh.m_hFace, hFaceG = rg.m_hFace;
	const auto faceOf = [&](int n) { return n >= 0 ? pRecords[n].m_hFace : FaceHandle_t{}; };

	// The link test: every common neighbour of A and B must be the apex of a triangle beside the edge.
	const HalfEdgeHandle_t hStart = pA->m_hHalfEdge;
	pFan->Begin(hStart);
	bool bEndFan = false;
	HalfEdgeHandle_t f = hStart;
	const int nCount = mesh.m_HalfEdges.Count();
	for (int nSteps = 0; nSteps <= nCount; ++nSteps)
	{
		const int nF = indexOf(f);
		if (nF < 0)
			break;
		const HalfEdge_t& rf = pRecords[nF];
		const HalfEdgeHandle_t fo = rf.m_hOpposite;
		const int nFo = indexOf(fo);
		const FaceHandle_t fFace = rf.m_hFace;
		const FaceHandle_t foFace = faceOf(nFo);
		pFan->AddStep(mesh, f, rf, nFo);
		HalfEdgeHandle_t k;
		if (rf.m_hVertex == b && !bEndFan)
		{
			bEndFan = true;
			pEndFan->Begin(mesh.GetVertexHalfEdge(b));
			k = mesh.FindOutgoingHalfEdge(b, [&](const HalfEdgeHandle_t& h, const HalfEdge_t& he) {
				pEndFan->AddStep(mesh, h, he, indexOf(he.m_hOpposite));
				return he.m_hVertex == b;
			});
			pEndFan->m_bWhole = !k.HasIndex();
		}
		else
			k = mesh.FindOutgoingHalfEdge(
				rf.m_hVertex, [&](const HalfEdgeHandle_t&, const HalfEdge_t& he) { return he.m_hVertex == b; });
		if (const int nK = indexOf(k); nK >= 0)
		{
			const HalfEdgeHandle_t ko = pRecords[nK].m_hOpposite;
			const FaceHandle_t kFace = pRecords[nK].m_hFace;
			const FaceHandle_t koFace = faceOf(indexOf(ko));
			const bool bAccepted = IsPair(f, k, m, o) || IsPair(f, k, u, v) || IsPair(fo, ko, m, o) || IsPair(fo, ko, u, v) ||
				(mesh.m_Faces.IsValid(fFace) && fFace == kFace &&
					((fFace == hFaceH && (f == m || f == o)) || (fFace == hFaceG && (f == u || f == v)))) ||
				(mesh.m_Faces.IsValid(foFace) && foFace == koFace &&
					((foFace == hFaceH && (ko == m || ko == o)) || (foFace == hFaceG && (ko == u || ko == v))));
			if (!bAccepted)
				return false;
		}
		f = nFo >= 0 ? pRecords[nFo].m_hNext : HalfEdgeHandle_t{};
		if (f == hStart)
			break;
	}
	pFan->m_bWhole = true;
	// The fold test: a triangle side that fills a notch of another loop would turn that loop straight back.
	const auto foldsIntoSpike = [&](const HalfEdgeHandle_t& x, const HalfEdgeHandle_t& y, const HalfEdgeHandle_t& p,
	                                const HalfEdgeHandle_t& q) {
		if (!x.HasIndex())
			return false;
		const HalfEdgeHandle_t xo = mesh.GetHalfEdgeOpposite(x);
		const HalfEdgeHandle_t yo = mesh.GetHalfEdgeOpposite(y);
		return mesh.GetHalfEdgeNext(yo) == xo && !IsPair(xo, yo, p, q);
	};
	return !foldsIntoSpike(m, o, u, v) && !foldsIntoSpike(u, v, m, o);
}

} // namespace

namespace HalfEdgeBridge
{
// Whether the weld's new vertex waits for its element (the tests' switch turns it off with the other direct edits).
static CPolygonMesh* DeferringStore(const CHalfEdgeMesh& mesh, CPolygonMesh* pOwner)
{
	// A trial journals its changes and must see every step.
	if (!s_bEnabled || mesh.m_Vertices.m_pJournal || mesh.m_HalfEdges.m_pJournal || mesh.m_Faces.m_pJournal)
		return nullptr;
	return TransientStore(mesh, pOwner);
}

VertexHandle_t AllocateWeldVertex(CHalfEdgeMesh& mesh, CPolygonMesh* pOwner)
{
	if (!DeferringStore(mesh, pOwner))
		return mesh.AllocateVertex(VertexHandle_t{});
	const VertexHandle_t h = mesh.m_Vertices.AllocateComponent();
	if (!h.HasIndex())
		return VertexHandle_t{};
	Vertex_t& v = mesh.m_Vertices.Record(h);
	v.m_hHalfEdge = HalfEdgeHandle_t{};
	v.m_nData = mesh.m_nDefaultVertexData;
	++mesh.m_nTopologyVersion;
	return h;
}

void GiveWeldVertexItsElement(CHalfEdgeMesh& mesh, CPolygonMesh* pOwner, const VertexHandle_t& hNew)
{
	if (CPolygonMesh* pStore = DeferringStore(mesh, pOwner))
		pStore->OnVertexAdded(hNew, VertexHandle_t{});
}

void ReleaseWeldedVertices(CHalfEdgeMesh& mesh, CPolygonMesh* pOwner, const VertexHandle_t& hNew,
                           const VertexHandle_t& hA, const VertexHandle_t& hB)
{
	CPolygonMesh* pStore = DeferringStore(mesh, pOwner);
	if (pStore && ReplaceTwoVerticesData(mesh, *pStore, hNew, hA, hB))
	{
		mesh.m_Vertices.FreeComponent(hA);
		++mesh.m_nTopologyVersion;
		mesh.m_Vertices.FreeComponent(hB);
		++mesh.m_nTopologyVersion;
		return;
	}
	GiveWeldVertexItsElement(mesh, pOwner, hNew);
	mesh.ReleaseVertex(hA);
	mesh.ReleaseVertex(hB);
}

void ReplaceVertexFromFan(CHalfEdgeMesh& mesh, const FanWalk_t& fan, const VertexHandle_t& hOld,
                          const VertexHandle_t& hNew)
{
	Vertex_t* pNew = mesh.m_Vertices.Get(hNew);
	// The tests' switch turns this off with the other direct edits.
	if (!s_bEnabled || !fan.m_bWhole || !pNew || !mesh.m_Vertices.IsValid(hOld) ||
	    mesh.m_HalfEdges.m_pJournal)
	{
		mesh.ReplaceVertex(hOld, hNew);
		return;
	}
	HalfEdge_t* pRecords = mesh.m_HalfEdges.m_Records.Base();
	if (CHalfEdgeMesh::ITopologicalDataStore* pStore = mesh.m_pDataStore)
	{
		if (fan.m_FaceRecords.Count() == 0)
		{
			const FaceHandle_t hFirst = mesh.GetHalfEdgeFace(fan.m_hStart);
			if (mesh.m_Faces.IsValid(hFirst))
				pStore->OnFaceChanged(hFirst);
		}
		for (int i = 0; i < fan.m_FaceRecords.Count(); ++i)
			pStore->OnFaceChanged(pRecords[fan.m_FaceRecords[i]].m_hFace);
	}
	for (int i = 0; i < fan.m_Incoming.Count(); ++i)
		pRecords[fan.m_Incoming[i]].m_hVertex = hNew;
	if (fan.m_Incoming.Count() > 0)
		pNew->m_hHalfEdge = fan.m_hLastOutgoing;
}

void SetEnabled(bool bEnabled)
{
	s_bEnabled = bEnabled;
}

bool IsEnabled()
{
	return s_bEnabled;
}

int64 GetBridgeCount()
{
	return s_nBridges;
}

void AddToBridgeCount(int64 n)
{
	s_nBridges += n;
}

bool AddTriangle(CHalfEdgeMesh& mesh, CPolygonMesh* pOwner, const VertexHandle_t& hP, const VertexHandle_t& hQ,
                 const VertexHandle_t& hR, const HalfEdgeHandle_t& hPQ, const HalfEdgeHandle_t& hQR, bool bNoHalfEdgeRP,
                 FaceHandle_t* pTriangle, HalfEdgeHandle_t* pClose, HalfEdgeHandle_t* pBefore, bool* pCornersDeferred)
{
	*pCornersDeferred = false;
	// A trial journals its changes and must see every step: it takes the general path.
	if (!s_bEnabled || mesh.m_Vertices.m_pJournal || mesh.m_HalfEdges.m_pJournal || mesh.m_Faces.m_pJournal)
		return false;
	if (hP == hQ || hQ == hR || hR == hP)
		return false;
	for (const VertexHandle_t& hVertex : {hP, hQ, hR})
	{
		const Vertex_t* pVertex = mesh.m_Vertices.Get(hVertex);
		if (!pVertex || !mesh.m_HalfEdges.IsValid(pVertex->m_hHalfEdge))
			return false;
	}
	const HalfEdge_t* pPQ = mesh.m_HalfEdges.Get(hPQ);
	const HalfEdge_t* pQR = mesh.m_HalfEdges.Get(hQR);
	if (!pPQ || !pQR || pPQ->m_hVertex != hQ || pQR->m_hVertex != hR || pPQ->m_hNext != hQR || !IsOpen(mesh, *pPQ) ||
	    !IsOpen(mesh, *pQR))
		return false;
	const HalfEdgeHandle_t hQP = pPQ->m_hOpposite, hRQ = pQR->m_hOpposite;
	const HalfEdge_t* pQP = mesh.m_HalfEdges.Get(hQP);
	const HalfEdge_t* pRQ = mesh.m_HalfEdges.Get(hRQ);
	// With a face across both sides, the loop linking only closes the border over the new edge.
	if (!pQP || !pRQ || pQP->m_hVertex != hP || pRQ->m_hVertex != hQ || IsOpen(mesh, *pQP) || IsOpen(mesh, *pRQ))
		return false;
	// AddFace's searches for the loop's half-edges must find these two and none from R to P.
	if (mesh.FindHalfEdgeBetweenVertices(hP, hQ) != hPQ ||
	    (!bNoHalfEdgeRP && mesh.FindHalfEdgeBetweenVertices(hR, hP).HasIndex()))
		return false;
	if (static_cast<int64>(mesh.m_HalfEdges.Count()) + 2 > POLYGONMESH_MAX_RECORDS ||
	    mesh.m_Faces.Count() >= POLYGONMESH_MAX_RECORDS)
		return false;
	const HalfEdgeHandle_t hBefore = mesh.FindHalfEdgeBefore(hP, hPQ);
	if (!mesh.m_HalfEdges.IsValid(hBefore))
		return false;

	// The common collapse releases both sides without reading their corners: the copies wait for the step that
	// keeps them. Nothing until then reads or moves those corners.
	const CPolygonMesh* pStore = TransientStore(mesh, pOwner);
	const bool bDefer = pStore && CornersHoldPlainValues(*pStore);
	if (!bDefer)
		CopyTriangleCorners(mesh, hPQ, hQR);
	HalfEdgeHandle_t hClose, hOpen;
	AllocateClosingEdge(mesh, pOwner, &hClose, &hOpen);
	const FaceHandle_t hFace = AllocateTriangleFace(mesh, pOwner);
	HalfEdge_t& close = mesh.m_HalfEdges.Record(hClose);
	close.m_hVertex = hP;
	close.m_hFace = hFace;
	close.m_hNext = hPQ;
	HalfEdge_t& open = mesh.m_HalfEdges.Record(hOpen);
	open.m_hVertex = hR;
	mesh.m_HalfEdges.Record(hBefore).m_hNext = hOpen;
	mesh.m_HalfEdges.Record(hPQ).m_hFace = hFace;
	HalfEdge_t& qr = mesh.m_HalfEdges.Record(hQR);
	qr.m_hFace = hFace;
	open.m_hNext = qr.m_hNext;
	qr.m_hNext = hClose;
	mesh.m_Faces.Record(hFace).m_hHalfEdge = hClose;
	*pTriangle = hFace;
	*pClose = hClose;
	*pBefore = hBefore;
	*pCornersDeferred = bDefer;
	return true;
}

void KeepTriangle(CHalfEdgeMesh& mesh, CPolygonMesh* pOwner, const HalfEdgeHandle_t& hClose, bool bCornersDeferred)
{
	GiveTriangleItsFaceElement(mesh, pOwner, mesh.m_HalfEdges.Record(hClose).m_hFace);
	if (bCornersDeferred)
	{
		const HalfEdgeHandle_t hPQ = mesh.m_HalfEdges.Record(hClose).m_hNext;
		CopyTriangleCorners(mesh, hPQ, mesh.m_HalfEdges.Record(hPQ).m_hNext);
	}
	if (CPolygonMesh* pStore = TransientStore(mesh, pOwner))
		pStore->OnTransientEdgeKept(hClose, mesh.m_HalfEdges.Record(hClose).m_hOpposite);
}

bool CollapseTriangle(CHalfEdgeMesh& mesh, CPolygonMesh* pOwner, const FaceHandle_t& hTriangle,
                      const HalfEdgeHandle_t& hClose, const HalfEdgeHandle_t& hBefore, bool bCornersDeferred,
                      VertexHandle_t* pOut)
{
	const HalfEdge_t& close = mesh.m_HalfEdges.Record(hClose);
	const HalfEdgeHandle_t hOpen = close.m_hOpposite;
	const HalfEdgeHandle_t hPQ = close.m_hNext;
	const HalfEdgeHandle_t hQR = mesh.m_HalfEdges.Record(hPQ).m_hNext;
	const HalfEdgeHandle_t hAfter = mesh.m_HalfEdges.Record(hOpen).m_hNext;
	const HalfEdgeHandle_t hQP = mesh.m_HalfEdges.Record(hPQ).m_hOpposite;
	const HalfEdgeHandle_t hRQ = mesh.m_HalfEdges.Record(hQR).m_hOpposite;
	if (mesh.GetHalfEdgeFace(hQP) == mesh.GetHalfEdgeFace(hRQ) || !IsOpen(mesh, mesh.m_HalfEdges.Record(hBefore)))
		return false;
	if (mesh.m_Vertices.Count() >= POLYGONMESH_MAX_RECORDS)
		return false;
	// The collapse takes the half-edges before the closing edge's two sides from walks that can only find hQR and
	// hBefore (nothing else leads into the new half-edges); the triangle's loop always gives hQR, and the border
	// loop must lead back to hBefore for its walk to find it.
	int nBorder = 1;
	for (HalfEdgeHandle_t h = hAfter; h != hBefore; ++nBorder)
	{
		const HalfEdge_t* p = mesh.m_HalfEdges.Get(h);
		if (!p || nBorder > mesh.m_HalfEdges.Count())
			return false;
		h = p->m_hNext;
	}
	const EdgeHandle_t hEdge = mesh.GetEdgeFromHalfEdge(hClose);
	FanWalk_t fan, endFan;
	if (!CheckBridgeCollapse(mesh, hEdge, &fan, &endFan))
		return false;
	// A border of three left by the bridge folds as well: its two sides become one edge between the new vertex and
	// the third corner. The collapse dissolves the side of its own half-edge first.
	const bool bBorderTriangle = nBorder == 2;
	const bool bBorderFirst = bBorderTriangle && hEdge == hOpen;
	// From here the collapse is made. The border-first dissolve takes the general path, which may keep a side; the
	// triangle's own dissolve releases both sides, whose corners nothing reads before.
	if (bCornersDeferred)
	{
		if (bBorderFirst)
			CopyTriangleCorners(mesh, hPQ, hQR);
		else
			CountTriangleCorners(*pOwner, mesh, hPQ, hQR);
	}

	// The collapse: both ends move to a new vertex, the border closes over the gap and the triangle's two other
	// sides are left as a two-sided face between the new vertex and Q.
	const VertexHandle_t hA = mesh.GetHalfEdgeVertex(mesh.GetHalfEdgeOpposite(hEdge));
	const VertexHandle_t hB = mesh.GetHalfEdgeVertex(hEdge);
	const VertexHandle_t hNew = AllocateWeldVertex(mesh, pOwner);
	// A and B are the edge's start and end, whose fans the check has read (replacing A changes no step of B's).
	ReplaceVertexFromFan(mesh, fan, hA, hNew);
	ReplaceVertexFromFan(mesh, endFan, hB, hNew);
	mesh.m_HalfEdges.Record(hBefore).m_hNext = hAfter;
	mesh.m_HalfEdges.Record(hQR).m_hNext = hPQ;
	mesh.m_Faces.Record(hTriangle).m_hHalfEdge = hPQ;
	ReleaseWeldedVertices(mesh, pOwner, hNew, hA, hB);
	ReleaseClosingEdge(mesh, pOwner, hEdge);

	const auto dissolveBorder = [&]
	{
		if (bBorderTriangle && mesh.m_HalfEdges.IsValid(hAfter) && mesh.m_HalfEdges.IsValid(hBefore))
			DissolveRing(mesh, pOwner, hAfter, hBefore, hTriangle);
	};
	if (bBorderFirst)
	{
		// The border's dissolve may relink the loops beside the triangle: the triangle's is the general one.
		dissolveBorder();
		if (mesh.m_HalfEdges.IsValid(hPQ) && mesh.m_HalfEdges.IsValid(hQR))
			DissolveRing(mesh, pOwner, hPQ, hQR, hTriangle);
		// A triangle the dissolves left goes on to steps that may read its face element.
		if (mesh.m_Faces.IsValid(hTriangle))
			GiveTriangleItsFaceElement(mesh, pOwner, hTriangle);
	}
	else
	{
		// The triangle's dissolve: the face goes, and a new edge takes the place of the two outer half-edges.
		ReleaseTriangleFace(mesh, pOwner, hTriangle);
		const HalfEdgeHandle_t hPrevQP = mesh.GetPreviousHalfEdge(hQP);
		const HalfEdgeHandle_t hPrevRQ = mesh.GetPreviousHalfEdge(hRQ);
		// With the owner as the store, the new edge's data waits for the releases of the two edges it replaces
		// (the owner's steps read no links, so they come out the same after the relinking).
		CPolygonMesh* pStore = TransientStore(mesh, pOwner);
		HalfEdgeHandle_t hN1, hN2, hDonor1 = hQP, hDonor2 = hRQ;
		if (pStore)
			AllocateEdgeRecords(mesh, &hN1, &hN2);
		else
			mesh.AllocateEdge(&hN1, &hN2, hDonor1, hDonor2);
		TakeHalfEdgePlace(mesh, hN1, hQP, hPrevQP, hN2);
		TakeHalfEdgePlace(mesh, hN2, hRQ, hPrevRQ, hN1);
		HalfEdge_t& n1 = mesh.m_HalfEdges.Record(hN1);
		HalfEdge_t& n2 = mesh.m_HalfEdges.Record(hN2);
		if (n1.m_hNext == hRQ)
			n1.m_hNext = hN2;
		if (n2.m_hNext == hQP)
			n2.m_hNext = hN1;
		const bool bSpike = n1.m_hNext == hN2 || n2.m_hNext == hN1;
		if (pStore && ReplaceTwoEdgesData(mesh, *pStore, hN1, hN2, hQP, hRQ, hPQ, hQR))
		{
			FreeEdgeRecords(mesh, hPQ);
			FreeEdgeRecords(mesh, hQR);
		}
		else
		{
			if (pStore)
			{
				// As AllocateEdge hands the donors over.
				if (!mesh.m_HalfEdges.IsValid(hDonor1))
					hDonor1 = HalfEdgeHandle_t{};
				if (!mesh.m_HalfEdges.IsValid(hDonor2))
					hDonor2 = HalfEdgeHandle_t{};
				pStore->OnEdgeAdded(hN1, hN2, hDonor1, hDonor2);
			}
			mesh.ReleaseEdge(hPQ);
			mesh.ReleaseEdge(hQR);
		}
		// Both new half-edges have faces, so only a spur is taken out, as the dissolve would.
		if (bSpike)
			mesh.RemoveEdge(hN1, true);
		dissolveBorder();
	}
	if (mesh.m_Faces.IsValid(hTriangle))
		mesh.RemoveFaceSpikes(hTriangle);
	*pOut = mesh.m_Vertices.IsValid(hNew) ? hNew : VertexHandle_t{};
	++s_nBridges;
	return true;
}
} // namespace HalfEdgeBridge
