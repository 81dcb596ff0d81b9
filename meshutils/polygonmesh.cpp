// The polygon mesh: construction and copy, the data-store callbacks that keep the data sets in step with
// the topology, materials, and the mesh-level building operations.
#include <meshutils/polygonmesh.h>
#include <meshutils/polygonmeshedit.h>
#include <meshutils/polygonmeshremap.h>
#include "polygonmeshusedslots.h"

#include <mathlib/vectorbasis.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <string_view>
#include <unordered_map>

namespace
{
ComponentHandleWithListPointer_t KindHandle(const void* pList)
{
	ComponentHandleWithListPointer_t h;
	h.m_pList = pList;
	return h;
}
} // namespace

CPolygonMesh::CPolygonMesh()
	: m_VertexData(KindHandle(&m_Topology.m_Vertices)),
	  m_FaceVertexData(KindHandle(&m_Topology.m_HalfEdges), true),
	  m_EdgeData(KindHandle(&m_Topology.m_HalfEdges)),
	  m_FaceData(KindHandle(&m_Topology.m_Faces))
{
	m_Topology.SetDataStore(this);
}

CPolygonMesh::~CPolygonMesh() = default;

void CPolygonMesh::OnEditBegin(CPolygonMeshEditRecord&)
{
}

void CPolygonMesh::OnEditFinished(CPolygonMeshEditRecord&)
{
}

// ---- Data-store callbacks ----

void CPolygonMesh::OnVertexAdded(const VertexHandle_t& hVertex, const VertexHandle_t& hDonor)
{
	Vertex_t* pVertex = m_Topology.GetVertexRecord(hVertex);
	if (!pVertex)
		return;
	pVertex->m_nData = m_VertexData.AppendElement(hVertex);
	if (const Vertex_t* pDonor = m_Topology.GetVertexRecord(hDonor))
		m_VertexData.CopyElement(pVertex->m_nData, pDonor->m_nData);
}

void CPolygonMesh::OnVertexRemoved(const VertexHandle_t& hVertex)
{
	Vertex_t* pVertex = m_Topology.GetVertexRecord(hVertex);
	if (!pVertex || pVertex->m_nData < 0)
		return;
	const int nData = pVertex->m_nData;
	pVertex->m_nData = -1;
	const VertexHandle_t hMoved = m_VertexData.RemoveElement(nData);
	if (Vertex_t* pMoved = m_Topology.GetVertexRecord(hMoved))
		pMoved->m_nData = nData;
}

void CPolygonMesh::OnEdgeAdded(const HalfEdgeHandle_t& hHalfEdge, const HalfEdgeHandle_t& hOpposite,
	const HalfEdgeHandle_t& hDonor, const HalfEdgeHandle_t& hOppositeDonor)
{
	HalfEdge_t* p1 = m_Topology.GetHalfEdgeRecord(hHalfEdge);
	HalfEdge_t* p2 = m_Topology.GetHalfEdgeRecord(hOpposite);
	if (!p1 || !p2)
		return;
	const HalfEdge_t* pDonor1 = m_Topology.GetHalfEdgeRecord(hDonor);
	const HalfEdge_t* pDonor2 = m_Topology.GetHalfEdgeRecord(hOppositeDonor);
	// A corner whose donor is an older corner is made and filled in one step, where the data set can: it takes no
	// pool slot in use and no subdivided donor, so each copy writes only its own new corner and the two corners'
	// steps commute. A donor that reads a new corner (one of the new half-edges, or an index naming a corner about
	// to be appended) would see it before or after the other copy: both corners then take the append and the copy.
	const int nOldCorners = m_FaceVertexData.GetElementCount();
	const auto ReadsNewCorner = [&](const HalfEdge_t* pDonor) {
		return pDonor && (pDonor == p1 || pDonor == p2 || pDonor->m_Data.m_nFaceVertexDataIndex == nOldCorners ||
			pDonor->m_Data.m_nFaceVertexDataIndex == nOldCorners + 1);
	};
	const bool bOneStepCorners = !ReadsNewCorner(pDonor1) && !ReadsNewCorner(pDonor2);
	const auto OneStepCorner = [&](const HalfEdgeHandle_t& hOwner, const HalfEdge_t* pDonor) {
		return bOneStepCorners && pDonor ? PolygonMeshElementSteps::AppendFaceVertexElementFrom(m_FaceVertexData, hOwner, pDonor->m_Data.m_nFaceVertexDataIndex)
		                                 : -1;
	};
	int nCorner1 = OneStepCorner(hHalfEdge, pDonor1);
	const bool bCorner1Copied = nCorner1 >= 0;
	if (!bCorner1Copied)
		nCorner1 = m_FaceVertexData.AddFaceVertexElement(hHalfEdge);
	int nCorner2 = OneStepCorner(hOpposite, pDonor2);
	const bool bCorner2Copied = nCorner2 >= 0;
	if (!bCorner2Copied)
		nCorner2 = m_FaceVertexData.AddFaceVertexElement(hOpposite);
	const EdgeHandle_t hEdge = hHalfEdge.GetIndex() < hOpposite.GetIndex() ? hHalfEdge : hOpposite;
	const int nEdge = m_EdgeData.AppendElement(hEdge);
	p1->m_Data = {nEdge, nCorner1};
	p2->m_Data = {nEdge, nCorner2};
	// The second donor's edge values overwrite the first's whole: when that copy will be made from an older edge,
	// the first one only counts as a change. A stale index naming the new edge itself copies the first's values
	// onto themselves, so the first copy is made then.
	const int nEdgeDonor2 = pDonor2 ? pDonor2->m_Data.m_nEdgeDataIndex : -1;
	const bool bSecondEdgeCopyMade = nEdgeDonor2 >= 0 && nEdgeDonor2 < nEdge;
	if (pDonor1)
	{
		if (!bCorner1Copied)
			m_FaceVertexData.CopyFaceVertexElement(nCorner1, pDonor1->m_Data.m_nFaceVertexDataIndex);
		const int nEdgeDonor1 = pDonor1->m_Data.m_nEdgeDataIndex;
		if (!bSecondEdgeCopyMade)
			m_EdgeData.CopyElement(nEdge, nEdgeDonor1);
		else if (nEdgeDonor1 >= 0 && nEdgeDonor1 < m_EdgeData.GetElementCount())
			m_EdgeData.BumpChangeCounters(3);
	}
	if (pDonor2)
	{
		if (!bCorner2Copied)
			m_FaceVertexData.CopyFaceVertexElement(nCorner2, pDonor2->m_Data.m_nFaceVertexDataIndex);
		m_EdgeData.CopyElement(nEdge, nEdgeDonor2);
	}
}

void CPolygonMesh::OnEdgeRemoved(const HalfEdgeHandle_t& hEdge)
{
	HalfEdge_t* p1 = m_Topology.GetHalfEdgeRecord(hEdge);
	if (!p1)
		return;
	HalfEdge_t* p2 = m_Topology.GetHalfEdgeRecord(p1->m_hOpposite);
	const int nEdge = p1->m_Data.m_nEdgeDataIndex;
	p1->m_Data.m_nEdgeDataIndex = -1;
	if (p2)
		p2->m_Data.m_nEdgeDataIndex = -1;
	if (nEdge >= 0)
	{
		const EdgeHandle_t hMoved = m_EdgeData.RemoveElement(nEdge);
		if (HalfEdge_t* pMoved = m_Topology.GetHalfEdgeRecord(hMoved))
		{
			pMoved->m_Data.m_nEdgeDataIndex = nEdge;
			if (HalfEdge_t* pMovedOpposite = m_Topology.GetHalfEdgeRecord(pMoved->m_hOpposite))
				pMovedOpposite->m_Data.m_nEdgeDataIndex = nEdge;
		}
	}
	// Both corners go in one pass over the corner streams, with the index steps of two removals one after the
	// other: the owner the first removal moves is known beforehand (the last element's), and the second corner's
	// index is read once that owner has been repointed.
	if (p1->m_Data.m_nFaceVertexDataIndex >= 0 && p1->m_Data.m_nFaceVertexDataIndex < m_FaceVertexData.GetElementCount())
	{
		const int nFirst = p1->m_Data.m_nFaceVertexDataIndex;
		const int nLast = m_FaceVertexData.GetElementCount() - 1;
		p1->m_Data.m_nFaceVertexDataIndex = -1;
		if (nFirst != nLast)
		{
			if (HalfEdge_t* pMoved = m_Topology.GetHalfEdgeRecord(m_FaceVertexData.m_Owners[nLast]))
				pMoved->m_Data.m_nFaceVertexDataIndex = nFirst;
		}
		const int nSecond = p2 ? p2->m_Data.m_nFaceVertexDataIndex : -1;
		if (nSecond < 0)
		{
			m_FaceVertexData.RemoveElement(nFirst);
			return;
		}
		p2->m_Data.m_nFaceVertexDataIndex = -1;
		HalfEdgeHandle_t hMovedByFirst, hMovedBySecond;
		m_FaceVertexData.RemoveTwoElements(nFirst, nSecond, &hMovedByFirst, &hMovedBySecond);
		if (HalfEdge_t* pMoved = m_Topology.GetHalfEdgeRecord(hMovedBySecond))
			pMoved->m_Data.m_nFaceVertexDataIndex = nSecond;
		return;
	}
	for (HalfEdge_t* p : {p1, p2})
	{
		if (!p || p->m_Data.m_nFaceVertexDataIndex < 0)
			continue;
		const int nCorner = p->m_Data.m_nFaceVertexDataIndex;
		p->m_Data.m_nFaceVertexDataIndex = -1;
		const HalfEdgeHandle_t hMoved = m_FaceVertexData.RemoveElement(nCorner);
		if (HalfEdge_t* pMoved = m_Topology.GetHalfEdgeRecord(hMoved))
			pMoved->m_Data.m_nFaceVertexDataIndex = nCorner;
	}
}

void CPolygonMesh::OnFaceAdded(const FaceHandle_t& hFace, const FaceHandle_t& hDonor)
{
	Face_t* pFace = m_Topology.GetFaceRecord(hFace);
	if (!pFace)
		return;
	pFace->m_nData = m_FaceData.AppendElement(hFace);
	if (m_pActiveEdit)
		m_pActiveEdit->MarkFaceChanged(hFace, POLYGONMESH_FACE_CREATED);
	if (const Face_t* pDonor = m_Topology.GetFaceRecord(hDonor))
		m_FaceData.CopyElement(pFace->m_nData, pDonor->m_nData);
	if (m_pActiveEdit)
		m_pActiveEdit->SetFaceOrigin(hFace, hDonor);
}

void CPolygonMesh::OnFaceRemoved(const FaceHandle_t& hFace)
{
	Face_t* pFace = m_Topology.GetFaceRecord(hFace);
	if (!pFace)
		return;
	if (m_pActiveEdit)
		m_pActiveEdit->OnFaceRemoved(hFace);
	const int nData = pFace->m_nData;
	pFace->m_nData = -1;
	if (nData < 0)
		return;
	const FaceHandle_t hMoved = m_FaceData.RemoveElement(nData);
	if (Face_t* pMoved = m_Topology.GetFaceRecord(hMoved))
		pMoved->m_nData = nData;
}

void CPolygonMesh::OnFaceChanged(const FaceHandle_t& hFace)
{
	if (!m_pActiveEdit || !m_Topology.IsFaceHandleValid(hFace))
		return;
	// The first reshaping of a subdivided face in an edit captures its patches for the remapping at the close;
	// the record creates its remapping data on demand (only a record that remaps subdivision has one).
	if (!m_pActiveEdit->MarkFaceChanged(hFace, POLYGONMESH_FACE_RESHAPED) || GetFaceSubdivisionLevel(hFace) <= 0)
		return;
	if (CPolygonMeshSubdivisionRemappingData* pStore = m_pActiveEdit->GetOrCreateRemappingData(*this))
		SnapshotFaceSubdivision(hFace, *pStore);
}

void CPolygonMesh::CopyFaceVertexData(const HalfEdgeHandle_t& hDest, const HalfEdgeHandle_t& hDonor)
{
	const HalfEdge_t* pDest = m_Topology.GetHalfEdgeRecord(hDest);
	const HalfEdge_t* pDonor = m_Topology.GetHalfEdgeRecord(hDonor);
	if (pDest && pDonor)
		m_FaceVertexData.CopyFaceVertexElement(pDest->m_Data.m_nFaceVertexDataIndex, pDonor->m_Data.m_nFaceVertexDataIndex);
}

void CPolygonMesh::ResetFaceVertexData(const HalfEdgeHandle_t& hHalfEdge)
{
	const HalfEdge_t* p = m_Topology.GetHalfEdgeRecord(hHalfEdge);
	if (p && p->m_Data.m_nFaceVertexDataIndex >= 0)
		m_FaceVertexData.ResetFaceVertexElement(p->m_Data.m_nFaceVertexDataIndex);
}

namespace
{
bool AnyPoolSlotInUse(const CPolygonMeshComponentData& data)
{
	for (int nType = 0; data.m_pPoolSets && nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		if (data.m_pPoolSets[nType].HasUsedSlots())
			return true;
	}
	return false;
}
} // namespace

// The elements of a transient edge would be the last of their sets from the add to the removal, which takes them off
// the tail again: the sets end as they were but for the change counts, two corner appends and two removals, one
// edge append and one removal. Subdivision pools keep blocks of their own, so with a pool in use the elements are
// made and released.
void CPolygonMesh::OnTransientEdgeAdded(const HalfEdgeHandle_t& hHalfEdge, const HalfEdgeHandle_t& hOpposite)
{
	HalfEdge_t* p1 = m_Topology.GetHalfEdgeRecord(hHalfEdge);
	HalfEdge_t* p2 = m_Topology.GetHalfEdgeRecord(hOpposite);
	if (!p1 || !p2 || AnyPoolSlotInUse(m_FaceVertexData) || AnyPoolSlotInUse(m_EdgeData))
	{
		OnEdgeAdded(hHalfEdge, hOpposite, HalfEdgeHandle_t{}, HalfEdgeHandle_t{});
		return;
	}
	// No element: the removal knows the edge by these.
	p1->m_Data = {-1, -1};
	p2->m_Data = {-1, -1};
}

namespace
{
bool HasNoElements(const HalfEdge_t* p1, const HalfEdge_t* p2)
{
	return p1 && p2 && p1->m_Data.m_nEdgeDataIndex < 0 && p1->m_Data.m_nFaceVertexDataIndex < 0 &&
	       p2->m_Data.m_nEdgeDataIndex < 0 && p2->m_Data.m_nFaceVertexDataIndex < 0;
}
} // namespace

void CPolygonMesh::OnTransientEdgeKept(const HalfEdgeHandle_t& hHalfEdge, const HalfEdgeHandle_t& hOpposite)
{
	if (HasNoElements(m_Topology.GetHalfEdgeRecord(hHalfEdge), m_Topology.GetHalfEdgeRecord(hOpposite)))
		OnEdgeAdded(hHalfEdge, hOpposite, HalfEdgeHandle_t{}, HalfEdgeHandle_t{});
}

void CPolygonMesh::OnTransientEdgeRemoved(const HalfEdgeHandle_t& hEdge)
{
	const HalfEdge_t* p1 = m_Topology.GetHalfEdgeRecord(hEdge);
	const HalfEdge_t* p2 = p1 ? m_Topology.GetHalfEdgeRecord(p1->m_hOpposite) : nullptr;
	if (!HasNoElements(p1, p2))
	{
		OnEdgeRemoved(hEdge);
		return;
	}
	for (int i = 0; i < 4; ++i)
		m_FaceVertexData.BumpChangeCounters(3);
	m_EdgeData.BumpChangeCounters(3);
	m_EdgeData.BumpChangeCounters(3);
}

// ---- Whole mesh ----

void CPolygonMesh::Clear()
{
	m_Topology.Clear();
	m_VertexData.ClearElements();
	m_FaceVertexData.ClearElements();
	m_EdgeData.ClearElements();
	m_FaceData.ClearElements();
	// A cleared mesh is about to be read back whole: its material names go too, and every data set counts
	// the change. The stream layouts stay.
	for (CPolygonMeshComponentData* pData : {&m_VertexData, &m_FaceVertexData, &m_EdgeData, &m_FaceData})
		pData->BumpChangeCounters(3);
	m_Materials.RemoveAll();
}

void CPolygonMesh::CopyFrom(const CPolygonMesh& other)
{
	if (this == &other)
		return;
	// The copy takes the other's data as it would be seen; what this mesh keeps of its own (its caches) stays as made.
	RunDeferredRefresh();
	other.RunDeferredRefresh();
	m_Topology.CopyFrom(other.m_Topology);
	m_VertexData.CopyFrom(other.m_VertexData);
	m_FaceVertexData.CopyFrom(other.m_FaceVertexData);
	m_EdgeData.CopyFrom(other.m_EdgeData);
	m_FaceData.CopyFrom(other.m_FaceData);
	m_Materials = other.m_Materials;
	m_flSmoothingCosine = other.m_flSmoothingCosine;
}

// ---- Materials ----

int CPolygonMesh::FindOrAddMaterial(const char* pszName)
{
	RunDeferredRefreshBeforeChange();
	++m_nMaterialCounter;
	const CUtlString name(pszName);
	for (int i = 0; i < m_Materials.Count(); ++i)
	{
		if (m_Materials[i].m_Name == name)
			return i;
	}
	const int nIndex = m_Materials.AddToTail();
	m_Materials[nIndex].m_Name = name;
	m_Materials[nIndex].m_nFlags = 0;
	return nIndex;
}

void CPolygonMesh::FindOrAddMaterials(const char* const* pNames, int nCount, int* pOutIndices)
{
	if (nCount <= 0)
		return;
	// A few names (a merge of a mesh of few materials) are found faster in place than through an index of the whole
	// list; so are more names against a short list, which grows by the names it lacks.
	if (nCount <= 16 || int64(nCount) * (int64(m_Materials.Count()) + nCount) <= 256)
	{
		for (int k = 0; k < nCount; ++k)
		{
			const int nIndex = FindOrAddMaterial(pNames[k]);
			if (pOutIndices)
				pOutIndices[k] = nIndex;
		}
		return;
	}
	RunDeferredRefreshBeforeChange();
	m_nMaterialCounter += uint64(nCount);
	// Names match as FindOrAddMaterial matches them: by their bytes, a null name only another null one, the first
	// of equal names in the list. The views point into the names' own buffers, which stay where they are.
	m_Materials.EnsureCapacity(int(std::min<int64>(int64(m_Materials.Count()) + nCount, INT_MAX)));
	std::unordered_map<std::string_view, int> byName;
	byName.reserve(size_t(m_Materials.Count()) + size_t(nCount));
	int nNullName = -1;
	auto remember = [&](int nIndex) {
		const CUtlString& name = m_Materials[nIndex].m_Name;
		if (name.IsNull())
		{
			if (nNullName < 0)
				nNullName = nIndex;
		}
		else
		{
			byName.emplace(std::string_view(name.Get()), nIndex);
		}
	};
	for (int i = 0; i < m_Materials.Count(); ++i)
		remember(i);
	for (int k = 0; k < nCount; ++k)
	{
		const char* pszName = pNames[k];
		int nIndex = -1;
		if (!pszName)
		{
			nIndex = nNullName;
		}
		else
		{
			const auto it = byName.find(std::string_view(pszName));
			if (it != byName.end())
				nIndex = it->second;
		}
		if (nIndex < 0)
		{
			nIndex = m_Materials.AddToTail();
			m_Materials[nIndex].m_Name = CUtlString(pszName);
			m_Materials[nIndex].m_nFlags = 0;
			remember(nIndex);
		}
		if (pOutIndices)
			pOutIndices[k] = nIndex;
	}
}

void CPolygonMesh::SetMaterialFlags(int nIndex, int32 nFlags)
{
	RunDeferredRefreshBeforeChange();
	if (nIndex < 0 || nIndex >= m_Materials.Count())
		return;
	m_Materials[nIndex].m_nFlags |= nFlags;
	++m_nMaterialCounter;
}

int CPolygonMesh::FindMaterial(const char* pszName) const
{
	for (int i = 0; i < m_Materials.Count(); ++i)
	{
		if (m_Materials[i].m_Name.IsEqual_FastCaseInsensitive(pszName ? pszName : ""))
			return i;
	}
	return -1;
}

// ---- Building ----

bool CPolygonMesh::AddVertices(int n, VertexHandle_t* pOut)
{
	CPolygonMeshScopedEdit edit(this, "AddVertices");
	return m_Topology.AddVertices(n, pOut);
}

bool CPolygonMesh::AddFace(const VertexHandle_t* pVertices, int n, FaceHandle_t* pOutFace, PolygonMeshHandleList_t* pOutHalfEdges)
{
	CPolygonMeshScopedEdit edit(this, "AddFace");
	AddFaceResult_t result;
	if (!m_Topology.AddFace(pVertices, n, nullptr, &result))
		return false;
	if (pOutFace)
		*pOutFace = result.m_hFace;
	if (pOutHalfEdges)
	{
		pOutHalfEdges->RemoveAll();
		pOutHalfEdges->EnsureCapacityExact(n);
		const HalfEdgeHandle_t hFirst = m_Topology.FindFaceHalfEdgeToVertex(result.m_hFace, pVertices[0]);
		HalfEdgeHandle_t h = hFirst;
		for (int i = 0; i < n && m_Topology.IsHalfEdgeValid(h); ++i)
		{
			pOutHalfEdges->AddToTail(h);
			h = m_Topology.GetHalfEdgeNext(h);
			if (h == hFirst)
				break;
		}
	}
	return true;
}

bool CPolygonMesh::AddEdgeToFace(const FaceHandle_t& hFace, const VertexHandle_t& hA, const VertexHandle_t& hB, EdgeHandle_t* pOutEdge)
{
	CPolygonMeshScopedEdit edit(this, "AddEdgeToFace", true);
	if (pOutEdge)
		*pOutEdge = EdgeHandle_t{};
	if (!m_Topology.IsVertexValid(hA) || !m_Topology.IsVertexValid(hB) || hA == hB)
		return false;
	HalfEdgeHandle_t hHA = m_Topology.FindFaceHalfEdgeToVertex(hFace, hA);
	HalfEdgeHandle_t hHB = m_Topology.FindFaceHalfEdgeToVertex(hFace, hB);
	const bool bSpurA = m_Topology.IsVertexOnFaceSpur(hA, hFace);
	const bool bSpurB = m_Topology.IsVertexOnFaceSpur(hB, hFace);
	if (bSpurA && bSpurB)
		return false;
	if (bSpurA || bSpurB)
	{
		// A spur vertex is reached by the face several times: the new edge leaves it from the corner whose
		// incoming edge turns most toward the other vertex about the face normal.
		const VertexHandle_t& hC = bSpurA ? hA : hB;
		const VertexHandle_t& hD = bSpurA ? hB : hA;
		const PolygonMeshStreamId_t idPosition = m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
		const Vector* pPositions = m_VertexData.GetStreamValues<Vector>(idPosition);
		if (!pPositions)
			return false;
		// A vertex without a data element (a damaged mesh) has no position: the two ends then cannot choose a
		// corner and the split is refused like one without a position stream; a corner whose far vertex has none
		// is not a candidate.
		const int nPositions = m_VertexData.GetElementCount();
		auto hasPosition = [&](const VertexHandle_t& v) {
			const int nData = m_Topology.GetVertexRecord(v)->m_nData;
			return nData >= 0 && nData < nPositions;
		};
		auto position = [&](const VertexHandle_t& v) { return pPositions[m_Topology.GetVertexRecord(v)->m_nData]; };
		if (!hasPosition(hC) || !hasPosition(hD))
			return false;
		Vector dNew = position(hD) - position(hC);
		NormalizeVectorInPlace(dNew);
		Vector normal;
		ComputeFaceNormal(hFace, normal);
		PolygonMeshHandleList_t incoming;
		m_Topology.GetVertexIncomingHalfEdges(hC, incoming);
		float flBest = -FLT_MAX;
		HalfEdgeHandle_t hBest;
		for (const HalfEdgeHandle_t& hM : incoming)
		{
			if (m_Topology.GetHalfEdgeFace(hM) != hFace)
				continue;
			const VertexHandle_t hR = m_Topology.GetHalfEdgeVertex(m_Topology.GetPreviousHalfEdge(hM));
			if (!m_Topology.IsVertexValid(hR) || !hasPosition(hR))
				continue;
			Vector dIn = position(hC) - position(hR);
			NormalizeVectorInPlace(dIn);
			const float flScore = CrossProduct(normal, dIn).Dot(dNew);
			if (flScore > flBest)
			{
				flBest = flScore;
				hBest = hM;
			}
		}
		if (m_Topology.IsHalfEdgeValid(hBest))
			(bSpurA ? hHA : hHB) = hBest;
	}
	return m_Topology.AddEdgeToFace(hHA, hHB, pOutEdge);
}

bool CPolygonMesh::AddVertexToEdge(const VertexHandle_t& hA, const VertexHandle_t& hB, float t, VertexHandle_t* pOutVertex)
{
	CPolygonMeshScopedEdit edit(this, "AddVertexToEdge");
	if (pOutVertex)
		*pOutVertex = VertexHandle_t{};
	const HalfEdgeHandle_t h = m_Topology.FindHalfEdgeBetweenVertices(hA, hB);
	if (!m_Topology.IsHalfEdgeValid(h))
		return false;
	const HalfEdgeHandle_t hPA = m_Topology.GetPreviousHalfEdgeByShorterWalk(h);
	const HalfEdgeHandle_t hO = m_Topology.GetHalfEdgeOpposite(h);
	const HalfEdgeHandle_t hPB = m_Topology.GetPreviousHalfEdgeByShorterWalk(hO);
	VertexHandle_t w;
	if (!m_Topology.AddVertexToEdge(h, &w))
		return false;
	const HalfEdgeHandle_t hWB = m_Topology.GetHalfEdgeNext(h); // the new half-edge from W to B
	const HalfEdgeHandle_t hBW = m_Topology.GetPreviousHalfEdgeByShorterWalk(hO); // the new half-edge from B to W

	CPolygonMeshPackedValues values;
	auto vertexData = [&](const VertexHandle_t& v) { return m_Topology.GetVertexRecord(v)->m_nData; };
	auto cornerData = [&](const HalfEdgeHandle_t& c) {
		const HalfEdge_t* p = m_Topology.GetHalfEdgeRecord(c);
		return p ? p->m_Data.m_nFaceVertexDataIndex : -1;
	};
	auto lerpInto = [&](CPolygonMeshComponentData& data, int nDest, int nFrom, int nTo) {
		const int nCount = data.GetElementCount();
		if (nDest < 0 || nDest >= nCount || nFrom < 0 || nFrom >= nCount || nTo < 0 || nTo >= nCount)
			return;
		data.InterpolateElements(values, nFrom, nTo, t);
		data.WriteElement(nDest, values);
	};
	lerpInto(m_VertexData, vertexData(w), vertexData(hA), vertexData(hB));
	// The new corner in h's face (h now ends at W) and the new corner in o's face (B to W).
	lerpInto(m_FaceVertexData, cornerData(h), cornerData(hPA), cornerData(hWB));
	lerpInto(m_FaceVertexData, cornerData(hBW), cornerData(hO), cornerData(hPB));
	if (pOutVertex)
		*pOutVertex = w;
	return true;
}
