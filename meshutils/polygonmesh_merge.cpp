// Welding two vertices into one and two open edges into one seam. The topology chooses among collapsing the
// edge that joins the vertices, bridging a one-edge gap along the border with a temporary triangle that is
// collapsed at once, and splicing two border loops at a fresh vertex.
#include "halfedgemesh_bridge.h"
#include "meshweldfan.h"
#include "meshweldreplay.h"
#include "polygonmesh_internal.h"

#include <meshutils/polygonmeshedit.h>

#include <algorithm>
#include <new>
#include <optional>

namespace
{
VertexHandle_t OriginOfHalfEdge(const CHalfEdgeMesh& mesh, const HalfEdgeHandle_t& h)
{
	return mesh.GetHalfEdgeVertex(mesh.GetHalfEdgeOpposite(h));
}

EdgeHandle_t Canonical(const CHalfEdgeMesh& mesh, const HalfEdgeHandle_t& h)
{
	return mesh.GetEdgeFromHalfEdge(h);
}

// A weld's missing hint: the vertex's one open outgoing half-edge, found in one walk of its fan; with none or
// several the hint stays as it was.
HalfEdgeHandle_t SoleOpenOutgoingHalfEdge(const CHalfEdgeMesh& mesh, const VertexHandle_t& hVertex, const HalfEdgeHandle_t& hHint)
{
	int nOpen = 0;
	HalfEdgeHandle_t hFirstOpen;
	mesh.FindOutgoingHalfEdge(hVertex, [&](const HalfEdgeHandle_t& h, const HalfEdge_t& he) {
		if (!mesh.m_Faces.IsValid(he.m_hFace) && nOpen++ == 0)
			hFirstOpen = h;
		return false;
	});
	return nOpen == 1 ? hFirstOpen : hHint;
}

// FindHalfEdgeBetweenVertices(hA, hB) and, when it finds nothing, SoleOpenOutgoingHalfEdge(hA) in the one walk of A's
// fan both would take: a search that finds nothing walks the whole fan, as the count of open half-edges does.
HalfEdgeHandle_t FindJoinOrSoleOpen(const CHalfEdgeMesh& mesh, const VertexHandle_t& hA, const VertexHandle_t& hB,
                                    HalfEdgeHandle_t* pSoleOpen)
{
	int nOpen = 0;
	HalfEdgeHandle_t hFirstOpen;
	const HalfEdgeHandle_t hJoin = mesh.FindOutgoingHalfEdge(hA, [&](const HalfEdgeHandle_t& h, const HalfEdge_t& he) {
		if (he.m_hVertex == hB)
			return true;
		if (!mesh.m_Faces.IsValid(he.m_hFace) && nOpen++ == 0)
			hFirstOpen = h;
		return false;
	});
	*pSoleOpen = !hJoin.HasIndex() && nOpen == 1 ? hFirstOpen : HalfEdgeHandle_t{};
	return hJoin;
}

} // namespace

// The first question about a vertex walks its fan as the plain search does, keeping each step: when nothing reaches
// the member the walk was whole, and the steps answer every further question until the next change. A fan of a
// handful of half-edges is searched in walk order; a longer one is sorted once, at its first look-up.
HalfEdgeHandle_t CWeldFanLookup::FindJoinOrSoleOpen(const CHalfEdgeMesh& mesh, const VertexHandle_t& hA,
                                                    const VertexHandle_t& hB, HalfEdgeHandle_t* pSoleOpen)
{
	if (hA != m_hVertex || !m_bRead)
		return WalkFan(mesh, hA, hB, pSoleOpen);
	HalfEdgeHandle_t hJoin;
	if (m_Targets.Count() <= MAX_SCANNED_FAN)
	{
		for (const Target_t& target : m_Targets)
		{
			if (target.m_nVertex == hB.m_nHandle)
			{
				hJoin = target.m_hHalfEdge;
				break;
			}
		}
	}
	else
	{
		if (!m_bSorted)
		{
			// A vertex reached by several half-edges answers with the first of them in the walk.
			std::sort(m_Targets.begin(), m_Targets.end(), [](const Target_t& a, const Target_t& b) {
				return a.m_nVertex != b.m_nVertex ? a.m_nVertex < b.m_nVertex : a.m_nStep < b.m_nStep;
			});
			m_bSorted = true;
		}
		const auto it = std::lower_bound(m_Targets.begin(), m_Targets.end(), hB.m_nHandle,
			[](const Target_t& target, uint32 nVertex) { return target.m_nVertex < nVertex; });
		if (it != m_Targets.end() && it->m_nVertex == hB.m_nHandle)
			hJoin = it->m_hHalfEdge;
	}
	*pSoleOpen = !hJoin.HasIndex() && m_nOpen == 1 ? m_hFirstOpen : HalfEdgeHandle_t{};
	return hJoin;
}

HalfEdgeHandle_t CWeldFanLookup::WalkFan(const CHalfEdgeMesh& mesh, const VertexHandle_t& hA, const VertexHandle_t& hB,
                                         HalfEdgeHandle_t* pSoleOpen)
{
	m_hVertex = hA;
	m_Targets.RemoveAll();
	m_bSorted = false;
	m_nOpen = 0;
	m_hFirstOpen = HalfEdgeHandle_t{};
	const HalfEdgeHandle_t hJoin = mesh.FindOutgoingHalfEdge(hA, [&](const HalfEdgeHandle_t& h, const HalfEdge_t& he) {
		if (he.m_hVertex == hB)
			return true;
		m_Targets.AddToTail({he.m_hVertex.m_nHandle, m_Targets.Count(), h});
		if (!mesh.m_Faces.IsValid(he.m_hFace) && m_nOpen++ == 0)
			m_hFirstOpen = h;
		return false;
	});
	// A walk that stopped at the member saw only part of the fan.
	m_bRead = !hJoin.HasIndex();
	*pSoleOpen = !hJoin.HasIndex() && m_nOpen == 1 ? m_hFirstOpen : HalfEdgeHandle_t{};
	return hJoin;
}

namespace
{
// VerticesShareNeighbor(hA, hB) in its steps, keeping A's fan on the way (whole when no neighbour is shared). The
// neighbour hKnown is one whose search for B has just found nothing: its answer is not looked for again.
bool ShareNeighborKeepingFan(const CHalfEdgeMesh& mesh, const VertexHandle_t& hA, const VertexHandle_t& hB,
                             const VertexHandle_t& hKnown, HalfEdgeBridge::FanWalk_t* pFan)
{
	const auto reachesB = [&](const HalfEdgeHandle_t&, const HalfEdge_t& he) { return he.m_hVertex == hB; };
	pFan->Begin(mesh.GetVertexHalfEdge(hA));
	const HalfEdgeHandle_t hShared = mesh.FindOutgoingHalfEdge(hA, [&](const HalfEdgeHandle_t& h, const HalfEdge_t& he) {
		pFan->AddStep(mesh, h, he, mesh.m_HalfEdges.RecordIndex(he.m_hOpposite));
		return he.m_hVertex != hKnown && mesh.m_HalfEdges.IsValid(mesh.FindOutgoingHalfEdge(he.m_hVertex, reachesB));
	});
	pFan->m_bWhole = !hShared.HasIndex();
	return mesh.m_HalfEdges.IsValid(hShared);
}

// Whether the topology's edge merge succeeds, found by doing it with every change journaled and taking it back, so
// the lists are left bit for bit as they were.
bool TryTopologyMergeEdges(CHalfEdgeMesh& topology, const HalfEdgeHandle_t& hA, const HalfEdgeHandle_t& hB)
{
	CHalfEdgeComponentJournal<Vertex_t> vertices;
	CHalfEdgeComponentJournal<HalfEdge_t> halfEdges;
	CHalfEdgeComponentJournal<Face_t> faces;
	vertices.Begin(topology.m_Vertices);
	halfEdges.Begin(topology.m_HalfEdges);
	faces.Begin(topology.m_Faces);
	// Without the data store the trial leaves the vertex, edge and face data alone.
	CHalfEdgeMesh::ITopologicalDataStore* pStore = topology.GetDataStore();
	topology.SetDataStore(nullptr);
	const bool bMerged = topology.MergeEdges(hA, hB, nullptr, nullptr);
	topology.SetDataStore(pStore);
	faces.RollBack();
	halfEdges.RollBack();
	vertices.RollBack();
	return bMerged;
}
} // namespace

// Outside a trial a fan of up to a few half-edges is read once: the faces to report and the half-edges coming in,
// whose target changes after the reports (which change no link, so a second walk would retrace the first). The
// steps are those of both walks of the general path: each half-edge and its opposite must resolve, a face counts
// when it is not on both sides of its edge, and a fan without such a face reports its first half-edge's face.
// False, with nothing done, for a longer fan.
bool CHalfEdgeMesh::ReplaceVertexInOneWalk(const VertexHandle_t& hOld, const VertexHandle_t& hNew)
{
	constexpr int MAX_LOCAL_FAN = 16;
	const HalfEdgeHandle_t hStart = m_Vertices.Get(hOld)->m_hHalfEdge;
	const HalfEdge_t* pRecords = m_HalfEdges.m_Records.Base();
	const ComponentSlot_t* pSlots = m_HalfEdges.m_Slots.Base();
	const uint32 nSlots = static_cast<uint32>(m_HalfEdges.m_Slots.Count());
	const auto recordIndexOf = [&](const HalfEdgeHandle_t& hEdge) -> int {
		const uint32 nIndex = hEdge.m_nHandle & POLYGONMESH_INDEX_MASK;
		if (nIndex == POLYGONMESH_INDEX_MASK || nIndex >= nSlots)
			return -1;
		const ComponentSlot_t& slot = pSlots[nIndex];
		return slot.m_nHandle == hEdge.m_nHandle ? slot.m_nRecordIndex : -1;
	};
	// Left unset: a fan has a handful of half-edges, and setting all sixteen handles first would cost more.
	union LocalFan_t
	{
		LocalFan_t() {}
		FaceHandle_t m_Faces[MAX_LOCAL_FAN];
		HalfEdgeHandle_t m_Outgoing[MAX_LOCAL_FAN];
	} faces, outgoing;
	int incoming[MAX_LOCAL_FAN];
	int nIncoming = 0, nFaces = 0;
	const int nLimit = m_HalfEdges.Count() + 1;
	HalfEdgeHandle_t h = hStart;
	for (int i = 0; i < nLimit; ++i)
	{
		const int nRecord = recordIndexOf(h);
		if (nRecord < 0)
			break;
		const HalfEdge_t& record = pRecords[nRecord];
		const int nOpposite = recordIndexOf(record.m_hOpposite);
		if (nIncoming == MAX_LOCAL_FAN)
			return false;
		if (m_pDataStore && m_Faces.IsValid(record.m_hFace) &&
			(nOpposite < 0 || record.m_hFace != pRecords[nOpposite].m_hFace))
			::new (static_cast<void*>(&faces.m_Faces[nFaces++])) FaceHandle_t(record.m_hFace);
		if (nOpposite < 0)
			break;
		incoming[nIncoming] = nOpposite;
		::new (static_cast<void*>(&outgoing.m_Outgoing[nIncoming++])) HalfEdgeHandle_t(h);
		h = pRecords[nOpposite].m_hNext;
		if (h == hStart)
			break;
	}
	if (m_pDataStore)
	{
		if (nFaces == 0)
		{
			const FaceHandle_t hFirst = GetHalfEdgeFace(hStart);
			if (m_Faces.IsValid(hFirst))
				m_pDataStore->OnFaceChanged(hFirst);
		}
		for (int i = 0; i < nFaces; ++i)
			m_pDataStore->OnFaceChanged(faces.m_Faces[i]);
	}
	HalfEdge_t* pWrite = m_HalfEdges.m_Records.Base();
	Vertex_t* pNewRecord = m_Vertices.Get(hNew);
	for (int i = 0; i < nIncoming; ++i)
	{
		pWrite[incoming[i]].m_hVertex = hNew;
		pNewRecord->m_hHalfEdge = outgoing.m_Outgoing[i];
	}
	return true;
}

void CHalfEdgeMesh::ReplaceVertex(const VertexHandle_t& hOldArg, const VertexHandle_t& hNewArg)
{
	const VertexHandle_t hOld = hOldArg, hNew = hNewArg;
	Vertex_t* pNew = m_Vertices.Get(hNew);
	const Vertex_t* pOld = m_Vertices.Get(hOld);
	if (!pNew || !pOld)
		return;
	if (!m_HalfEdges.m_pJournal && ReplaceVertexInOneWalk(hOld, hNew))
		return;
	if (m_pDataStore)
	{
		// The faces are gathered, in one walk, before any is reported; those past the first few go to a list.
		// Left unset: a vertex has a handful of faces, and setting all sixteen handles first cost more than the fan.
		constexpr int MAX_LOCAL_FACES = 16;
		union LocalFaces_t
		{
			LocalFaces_t() {}
			FaceHandle_t m_Faces[MAX_LOCAL_FACES];
		} local;
		int nLocal = 0;
		PolygonMeshHandleList_t more;
		ForEachVertexFace(hOld, [&](const FaceHandle_t& hFace) {
			if (nLocal < MAX_LOCAL_FACES)
				::new (static_cast<void*>(&local.m_Faces[nLocal++])) FaceHandle_t(hFace);
			else
				more.AddToTail(hFace);
		});
		for (int i = 0; i < nLocal; ++i)
			m_pDataStore->OnFaceChanged(local.m_Faces[i]);
		for (const FaceHandle_t& hFace : more)
			m_pDataStore->OnFaceChanged(hFace);
	}
	const HalfEdgeHandle_t hStart = pOld->m_hHalfEdge;
	HalfEdgeHandle_t h = hStart;
	const int nLimit = m_HalfEdges.Count() + 1;
	// Nothing is allocated or freed in the walk, so the new vertex's record stays where it is; only the records
	// that change are fetched for writing (a trial journals just those).
	Vertex_t* pNewRecord = m_Vertices.Get(hNew);
	// Each step reads the record of h and writes its opposite's: the write goes through the list's journal in a
	// trial; outside one nothing is journaled, so the records are read and written in place, each handle checked
	// as the list checks it.
	const auto walk = [&](auto&& readRecord, auto&& writeRecord) {
		for (int i = 0; i < nLimit; ++i)
		{
			const HalfEdge_t* p = readRecord(h);
			HalfEdge_t* pOpposite = p ? writeRecord(p->m_hOpposite) : nullptr;
			if (!pOpposite)
				break;
			pOpposite->m_hVertex = hNew;
			pNewRecord->m_hHalfEdge = h;
			h = pOpposite->m_hNext;
			if (h == hStart)
				break;
		}
	};
	if (!m_HalfEdges.m_pJournal)
	{
		HalfEdge_t* pRecords = m_HalfEdges.m_Records.Base();
		const ComponentSlot_t* pSlots = m_HalfEdges.m_Slots.Base();
		const uint32 nSlots = static_cast<uint32>(m_HalfEdges.m_Slots.Count());
		const auto recordOf = [&](const HalfEdgeHandle_t& hEdge) -> HalfEdge_t* {
			const uint32 nIndex = hEdge.m_nHandle & POLYGONMESH_INDEX_MASK;
			if (nIndex == POLYGONMESH_INDEX_MASK || nIndex >= nSlots)
				return nullptr;
			const ComponentSlot_t& slot = pSlots[nIndex];
			return slot.m_nHandle == hEdge.m_nHandle && slot.m_nRecordIndex != -1 ? &pRecords[slot.m_nRecordIndex] : nullptr;
		};
		walk(recordOf, recordOf);
		return;
	}
	const CHalfEdgeComponentList<HalfEdge_t>& halfEdges = m_HalfEdges;
	walk([&](const HalfEdgeHandle_t& hEdge) { return halfEdges.Get(hEdge); },
		[&](const HalfEdgeHandle_t& hEdge) { return m_HalfEdges.Get(hEdge); });
}

bool CHalfEdgeMesh::MergeVertices(const VertexHandle_t& hA, const VertexHandle_t& hB, HalfEdgeHandle_t& hHintA,
	HalfEdgeHandle_t& hHintB, VertexHandle_t* pOut, bool bTestOnly)
{
	if (pOut)
		*pOut = InvalidVertexHandle();
	if (hA == hB)
	{
		if (!m_Vertices.IsValid(hA))
			return false;
		if (pOut)
			*pOut = hA;
		return true;
	}
	const HalfEdgeHandle_t hAB = FindHalfEdgeBetweenVertices(hA, hB);
	if (hAB.HasIndex())
		return CollapseEdge(Canonical(*this, hAB), pOut, bTestOnly, nullptr);
	return MergeUnjoinedVertices(hA, hB, hHintA, hHintB, pOut, bTestOnly);
}

bool CHalfEdgeMesh::MergeUnjoinedVertices(const VertexHandle_t& hA, const VertexHandle_t& hB, HalfEdgeHandle_t& hHintA,
                                          HalfEdgeHandle_t& hHintB, VertexHandle_t* pOut, bool bTestOnly,
                                          CPolygonMesh* pOwner)
{
	if (pOut)
		*pOut = InvalidVertexHandle();
	if (!hHintA.HasIndex())
		hHintA = SoleOpenOutgoingHalfEdge(*this, hA, hHintA);
	// B's walk for its hint also says whether a half-edge leads from B to A, which the bridge A -> x -> B must not
	// find; a walk that finds one stops there, and the hint takes a walk of its own.
	bool bNoHalfEdgeBA = false;
	if (!hHintB.HasIndex())
	{
		HalfEdgeHandle_t hSoleOpen;
		const HalfEdgeHandle_t hBA = FindJoinOrSoleOpen(*this, hB, hA, &hSoleOpen);
		bNoHalfEdgeBA = !hBA.HasIndex();
		hHintB = bNoHalfEdgeBA ? hSoleOpen : SoleOpenOutgoingHalfEdge(*this, hB, hHintB);
	}
	if (!m_HalfEdges.IsValid(hHintA) || !m_HalfEdges.IsValid(hHintB))
		return false;

	// Bridge: A's border neighbour x (or B's, y) already reaches the other vertex by an open edge.
	VertexHandle_t triangle[3];
	HalfEdgeHandle_t hTriangleSides[2];
	bool bBridge = false;
	// Whether the search for the triangle's closing side, R -> P, is known to find nothing: B -> A from B's walk
	// above, A -> B from the caller's search for the joining edge.
	bool bNoClosingSide = false;
	const VertexHandle_t hX = GetHalfEdgeVertex(hHintA);
	const HalfEdgeHandle_t hXB = FindHalfEdgeBetweenVertices(hX, hB);
	// The bridge triangle folds into one edge when A and B are welded; a loop that runs B -> x -> A (or
	// A -> y -> B) around it would turn straight back on that edge, so such a weld is refused up front.
	if (hXB.HasIndex())
	{
		if (m_Faces.IsValid(GetHalfEdgeFace(hXB)) ||
			GetHalfEdgeNext(GetHalfEdgeOpposite(hXB)) == GetHalfEdgeOpposite(hHintA))
			return false;
		triangle[0] = hA, triangle[1] = hX, triangle[2] = hB;
		hTriangleSides[0] = hHintA, hTriangleSides[1] = hXB;
		bNoClosingSide = bNoHalfEdgeBA;
		bBridge = true;
	}
	else
	{
		const VertexHandle_t hY = GetHalfEdgeVertex(hHintB);
		const HalfEdgeHandle_t hYA = FindHalfEdgeBetweenVertices(hY, hA);
		if (hYA.HasIndex())
		{
			if (m_Faces.IsValid(GetHalfEdgeFace(hYA)) ||
				GetHalfEdgeNext(GetHalfEdgeOpposite(hYA)) == GetHalfEdgeOpposite(hHintB))
				return false;
			triangle[0] = hB, triangle[1] = hY, triangle[2] = hA;
			hTriangleSides[0] = hHintB, hTriangleSides[1] = hYA;
			bNoClosingSide = true;
			bBridge = true;
		}
	}
	if (bBridge)
	{
		FaceHandle_t hTriangle;
		// The common shape is bridged by direct edits that leave what the triangle and its collapse would; from the
		// triangle they make, any collapse the direct edits do not cover takes the general path.
		HalfEdgeHandle_t hClose, hBefore;
		bool bCornersDeferred = false;
		if (!bTestOnly &&
		    HalfEdgeBridge::AddTriangle(*this, pOwner, triangle[0], triangle[1], triangle[2], hTriangleSides[0],
		                                hTriangleSides[1], bNoClosingSide, &hTriangle, &hClose, &hBefore,
		                                &bCornersDeferred))
		{
			VertexHandle_t hWelded;
			if (HalfEdgeBridge::CollapseTriangle(*this, pOwner, hTriangle, hClose, hBefore, bCornersDeferred, &hWelded))
			{
				if (pOut)
					*pOut = hWelded;
				return true;
			}
			HalfEdgeBridge::KeepTriangle(*this, pOwner, hClose, bCornersDeferred);
		}
		else
		{
			AddFaceResult_t result;
			if (!AddFace(triangle, 3, &hTriangle, &result))
				return false;
		}
		// The triangle's first half-edge is the one that closes it, from its last vertex to its first: between A
		// and B either way round, and the only edge between them (none was there before).
		const bool bCollapsed = CollapseEdge(Canonical(*this, GetFaceHalfEdge(hTriangle)), pOut, bTestOnly, nullptr);
		// A test, or a collapse that refused, must not leave the temporary triangle behind.
		if ((bTestOnly || !bCollapsed) && m_Faces.IsValid(hTriangle))
			RemoveFace(hTriangle, false);
		return bCollapsed;
	}

	// Splice two border loops at a new vertex.
	if (GetHalfEdgeFace(GetHalfEdgeOpposite(hHintA)) == GetHalfEdgeFace(GetHalfEdgeOpposite(hHintB)))
		return false;
	// X, A's neighbour across its hint, reaches B by no half-edge (the search above found none).
	HalfEdgeBridge::FanWalk_t fanA;
	if (ShareNeighborKeepingFan(*this, hA, hB, hX, &fanA))
		return false;
	// Border loops grow with the mesh, so the half-edges before the hints are found by the shorter walk.
	const HalfEdgeHandle_t hPrevA = GetPreviousHalfEdgeByShorterWalk(hHintA);
	const HalfEdgeHandle_t hPrevB = GetPreviousHalfEdgeByShorterWalk(hHintB);
	if (!m_HalfEdges.IsValid(hPrevA) || !m_HalfEdges.IsValid(hPrevB))
		return false;
	if (bTestOnly)
		return true;
	// With the mesh as the owner the new vertex's element waits for the releases of A and B below.
	const VertexHandle_t hNew = HalfEdgeBridge::AllocateWeldVertex(*this, pOwner);
	if (!m_Vertices.IsValid(hNew))
		return false;
	// Nothing since the walk above has changed a half-edge.
	HalfEdgeBridge::ReplaceVertexFromFan(*this, fanA, hA, hNew);
	ReplaceVertex(hB, hNew);
	m_HalfEdges.Get(hPrevA)->m_hNext = hHintB;
	m_HalfEdges.Get(hPrevB)->m_hNext = hHintA;
	m_Vertices.Get(hA)->m_hHalfEdge = InvalidHalfEdgeHandle();
	m_Vertices.Get(hB)->m_hHalfEdge = InvalidHalfEdgeHandle();
	// Both are isolated now: their removals are their releases.
	HalfEdgeBridge::ReleaseWeldedVertices(*this, pOwner, hNew, hA, hB);
	if (pOut)
		*pOut = hNew;
	return true;
}

bool CHalfEdgeMesh::GetEdgeMergePairs(const EdgeHandle_t& hEdgeA, const EdgeHandle_t& hEdgeB, VertexHandle_t* pPair1,
	VertexHandle_t* pPair2) const
{
	pPair1[0] = pPair1[1] = pPair2[0] = pPair2[1] = InvalidVertexHandle();
	HalfEdgeHandle_t hA = GetOpenHalfEdge(hEdgeA);
	HalfEdgeHandle_t hB = GetOpenHalfEdge(hEdgeB);
	if (!hA.HasIndex() || !hB.HasIndex())
	{
		const FaceHandle_t hFace = FindFaceBetweenEdges(hEdgeA, hEdgeB);
		if (!m_Faces.IsValid(hFace))
			return false;
		hA = GetHalfEdgeInFace(hFace, hEdgeA);
		hB = GetHalfEdgeInFace(hFace, hEdgeB);
		if (!hA.HasIndex() || !hB.HasIndex())
			return false;
	}
	pPair1[0] = GetHalfEdgeVertex(hA);
	pPair1[1] = OriginOfHalfEdge(*this, hB);
	pPair2[0] = OriginOfHalfEdge(*this, hA);
	pPair2[1] = GetHalfEdgeVertex(hB);
	return true;
}

bool CHalfEdgeMesh::IsEdgeMergeWholeOrUntouched(const EdgeHandle_t& hEdgeA, const EdgeHandle_t& hEdgeB) const
{
	// The same steps as MergeEdges and MergeVertices take up to the choice of weld, changing nothing.
	VertexHandle_t pair1[2], pair2[2];
	if (!GetEdgeMergePairs(hEdgeA, hEdgeB, pair1, pair2))
		return true;
	const HalfEdgeHandle_t hA = GetOpenHalfEdge(hEdgeA);
	const HalfEdgeHandle_t hB = GetOpenHalfEdge(hEdgeB);
	HalfEdgeHandle_t hints1[2] = {InvalidHalfEdgeHandle(), InvalidHalfEdgeHandle()};
	HalfEdgeHandle_t hints2[2] = {InvalidHalfEdgeHandle(), InvalidHalfEdgeHandle()};
	if (hA.HasIndex() && hB.HasIndex())
	{
		if (GetHalfEdgeFace(GetHalfEdgeOpposite(hA)) == GetHalfEdgeFace(GetHalfEdgeOpposite(hB)) ||
			GetHalfEdgeVertex(hA) == GetHalfEdgeVertex(hB) || OriginOfHalfEdge(*this, hA) == OriginOfHalfEdge(*this, hB))
			return true;
		hints1[0] = GetHalfEdgeNext(hA);
		hints1[1] = hB;
		hints2[0] = hA;
		hints2[1] = GetHalfEdgeNext(hB);
	}
	const VertexHandle_t* pPair;
	HalfEdgeHandle_t* pHints;
	if (pair1[0] == pair1[1])
		pPair = pair2, pHints = hints2;
	else if (pair2[0] == pair2[1])
		pPair = pair1, pHints = hints1;
	else
		return false;
	const VertexHandle_t hVA = pPair[0], hVB = pPair[1];
	if (hVA == hVB || FindHalfEdgeBetweenVertices(hVA, hVB).HasIndex())
		return true;
	HalfEdgeHandle_t hHintA = pHints[0], hHintB = pHints[1];
	if (!hHintA.HasIndex())
		hHintA = SoleOpenOutgoingHalfEdge(*this, hVA, hHintA);
	if (!hHintB.HasIndex())
		hHintB = SoleOpenOutgoingHalfEdge(*this, hVB, hHintB);
	if (!m_HalfEdges.IsValid(hHintA) || !m_HalfEdges.IsValid(hHintB))
		return true;
	// A bridge (or its refusal) is left to the trial.
	if (FindHalfEdgeBetweenVertices(GetHalfEdgeVertex(hHintA), hVB).HasIndex() ||
		FindHalfEdgeBetweenVertices(GetHalfEdgeVertex(hHintB), hVA).HasIndex())
		return false;
	return true;
}

bool CHalfEdgeMesh::MergeEdges(const EdgeHandle_t& hEdgeA, const EdgeHandle_t& hEdgeB, VertexHandle_t* pOut1, VertexHandle_t* pOut2)
{
	VertexHandle_t out1, out2;
	VertexHandle_t pair1[2], pair2[2];
	if (pOut1)
		*pOut1 = InvalidVertexHandle();
	if (pOut2)
		*pOut2 = InvalidVertexHandle();
	if (!GetEdgeMergePairs(hEdgeA, hEdgeB, pair1, pair2))
		return false;
	const HalfEdgeHandle_t hA = GetOpenHalfEdge(hEdgeA);
	const HalfEdgeHandle_t hB = GetOpenHalfEdge(hEdgeB);
	HalfEdgeHandle_t hints1[2] = {InvalidHalfEdgeHandle(), InvalidHalfEdgeHandle()};
	HalfEdgeHandle_t hints2[2] = {InvalidHalfEdgeHandle(), InvalidHalfEdgeHandle()};
	if (hA.HasIndex() && hB.HasIndex())
	{
		if (GetHalfEdgeFace(GetHalfEdgeOpposite(hA)) == GetHalfEdgeFace(GetHalfEdgeOpposite(hB)) ||
			GetHalfEdgeVertex(hA) == GetHalfEdgeVertex(hB) || OriginOfHalfEdge(*this, hA) == OriginOfHalfEdge(*this, hB))
			return false;
		hints1[0] = GetHalfEdgeNext(hA);
		hints1[1] = hB;
		hints2[0] = hA;
		hints2[1] = GetHalfEdgeNext(hB);
	}
	bool bResult;
	if (pair1[0] == pair1[1])
	{
		out1 = pair1[0];
		bResult = MergeVertices(pair2[0], pair2[1], hints2[0], hints2[1], &out2, false);
	}
	else if (pair2[0] == pair2[1])
	{
		out2 = pair2[0];
		bResult = MergeVertices(pair1[0], pair1[1], hints1[0], hints1[1], &out1, false);
	}
	else
	{
		bResult = MergeVertices(pair1[0], pair1[1], hints1[0], hints1[1], nullptr, true) &&
			MergeVertices(pair2[0], pair2[1], hints2[0], hints2[1], nullptr, true) &&
			MergeVertices(pair1[0], pair1[1], hints1[0], hints1[1], &out1, false) &&
			MergeVertices(pair2[0], pair2[1], hints2[0], hints2[1], &out2, false);
	}
	if (pOut1)
		*pOut1 = out1;
	if (pOut2)
		*pOut2 = out2;
	return bResult;
}

bool CPolygonMesh::MergeVertices(const VertexHandle_t& hA, const VertexHandle_t& hB, float t, VertexHandle_t* pOut)
{
	return MergeVerticesBlending(hA, hB, t, pOut, true, nullptr);
}

bool CPolygonMesh::MergeVerticesBlending(const VertexHandle_t& hA, const VertexHandle_t& hB, float t, VertexHandle_t* pOut,
	bool bBlendVertexData, CWeldFanLookup* pFans)
{
	// A weld inside an open edit (each pair of a weld by distance) belongs to that edit, where a nested bracket opens
	// nothing: its record is made only for a weld that is an edit of its own.
	std::optional<CPolygonMeshScopedEdit> edit;
	if (!m_pActiveEdit)
		edit.emplace(this, "MergeVertices");
	if (pOut)
		*pOut = InvalidVertexHandle();
	// A's sole open half-edge is the weld's hint for A, found in the search's walk. With none (or several) the
	// topology's weld would look again, find none and refuse, having changed nothing: the weld refuses at once.
	HalfEdgeHandle_t hHintA, hHintB;
	const HalfEdgeHandle_t hAB =
		pFans ? pFans->FindJoinOrSoleOpen(m_Topology, hA, hB, &hHintA) : FindJoinOrSoleOpen(m_Topology, hA, hB, &hHintA);
	if (hA != hB && !hAB.HasIndex() && !hHintA.HasIndex())
		return false;
	// Past a refusal the topology may change, whether the weld then goes through or not.
	if (pFans)
		pFans->Forget();
	if (hAB.HasIndex())
	{
		MeshWeldReplay::NoteIrregularPair();
		return CollapseEdge(hAB, t, pOut, nullptr);
	}
	// Made only for a weld that blends.
	std::optional<CPolygonMeshPackedValues> values;
	if (bBlendVertexData)
		InterpolateVertexData(values.emplace(), hA, hB, t);
	VertexHandle_t hResult;
	// No edge joins two distinct vertices here, so the topology's own search for one is spared.
	const bool bMerged = hA == hB ? m_Topology.MergeVertices(hA, hB, hHintA, hHintB, &hResult, false)
	                              : m_Topology.MergeUnjoinedVertices(hA, hB, hHintA, hHintB, &hResult, false, this);
	if (!bMerged)
		return false;
	if (bBlendVertexData)
		SetVertexDataFromPacked(hResult, *values);
	else if (const int d = GetVertexDataIndex(hResult); d >= 0 && d < m_VertexData.GetElementCount())
		m_VertexData.BumpChangeCounters(3); // as the blend's write would
	if (pOut)
		*pOut = hResult;
	return true;
}

bool CPolygonMesh::MergeEdges(const HalfEdgeHandle_t& hA, const HalfEdgeHandle_t& hB, float t, HalfEdgeHandle_t* pOut)
{
	CPolygonMeshScopedEdit edit(this, "MergeEdges");
	if (pOut)
		*pOut = InvalidHalfEdgeHandle();
	VertexHandle_t pair1[2], pair2[2];
	if (!m_Topology.GetEdgeMergePairs(hA, hB, pair1, pair2))
		return false;
	CPolygonMeshPackedValues values1, values2;
	InterpolateVertexData(values1, pair1[0], pair1[1], t);
	InterpolateVertexData(values2, pair2[0], pair2[1], t);

	// The seam is welded at both ends or not at all: a second weld that fails after the first was done must give
	// back the mesh as it was. The welds are therefore tried first on the topology alone, with every change
	// journaled, and taken back; only a trial that succeeds is repeated for real, with the vertex, edge and face
	// data following. Whether a weld succeeds depends on the topology only, so the real run takes the same path.
	// A seam that can only succeed or refuse untouched needs no trial.
	if (m_Topology.IsEdgeMergeWholeOrUntouched(hA, hB))
	{
		VertexHandle_t hV1, hV2;
		if (!m_Topology.MergeEdges(hA, hB, &hV1, &hV2))
			return false;
		SetVertexDataFromPacked(hV1, values1);
		SetVertexDataFromPacked(hV2, values2);
		if (pOut)
			*pOut = m_Topology.GetEdgeFromHalfEdge(m_Topology.FindHalfEdgeBetweenVertices(hV1, hV2));
		return true;
	}
	const uint64 nVersionBefore = m_Topology.GetTopologyVersion();
	const bool bMerges = TryTopologyMergeEdges(m_Topology, hA, hB);
	const uint64 nVersionAfterTrial = m_Topology.GetTopologyVersion();
	if (!bMerges)
	{
		// A refusal that got as far as changing the topology counts its steps and the taking back as changes,
		// so caches keyed on the version are dropped even though the lists are as they were.
		if (nVersionAfterTrial != nVersionBefore)
			m_Topology.RestoreTopologyVersion(nVersionAfterTrial + 1);
		return false;
	}
	m_Topology.RestoreTopologyVersion(nVersionBefore);
	VertexHandle_t hV1, hV2;
	if (!m_Topology.MergeEdges(hA, hB, &hV1, &hV2))
		return false;
	SetVertexDataFromPacked(hV1, values1);
	SetVertexDataFromPacked(hV2, values2);
	if (pOut)
		*pOut = m_Topology.GetEdgeFromHalfEdge(m_Topology.FindHalfEdgeBetweenVertices(hV1, hV2));
	return true;
}
