// The stored form of a polygon mesh: ten index arrays for the topology plus four data sets. Export writes
// record indices; loading rebuilds the component lists directly (no data-store callbacks), so every index
// comes back exactly as stored.
//
// Stored arrays come from files: every link is checked against the counts (an index out of range becomes the
// invalid handle), lists longer than a component list can hold are refused, a vertex whose stored half-edge
// does not leave it is given one that does, and a component whose data index is out of range or claimed before
// takes an element nobody claimed (elements still unclaimed go), so every component owns one element.
// What is left inconsistent is repaired afterwards by RemoveInvalidComponents.
#include "polygonmesh_internal.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace
{
// The list sized to n records in slots of the same index. Each record is written once, whole, by the caller: the
// arrays are sized without being cleared first.
template <class T>
T* ResetList(CHalfEdgeComponentList<T>& list, int n)
{
	list.Clear();
	list.m_Records.AddMultipleToTailUninitialized(n);
	list.m_Slots.AddMultipleToTailUninitialized(n);
	ComponentSlot_t* pSlots = list.m_Slots.Base();
	for (int i = 0; i < n; ++i)
	{
		pSlots[i].m_nRecordIndex = i;
		pSlots[i].m_nHandle = static_cast<uint32>(i);
		pSlots[i].m_pList = &list;
	}
	return list.m_Records.Base();
}

template <class T>
ComponentHandleWithListPointer_t HandleAt(const CHalfEdgeComponentList<T>& list, int nIndex)
{
	if (nIndex < 0 || nIndex >= list.Count())
		return ComponentHandleWithListPointer_t{};
	return {static_cast<uint32>(nIndex), &list};
}

// The array sized for n entries, each written once by the caller; null when the caller wants no such array.
int* SizeForExport(CUtlVector<int>* pOut, int n)
{
	if (!pOut)
		return nullptr;
	pOut->RemoveAll();
	pOut->AddMultipleToTailUninitialized(n);
	return pOut->Base();
}

// A stream table moved over: what PolygonMeshStreamTable_t::CopyFrom leaves, with the names moved instead of copied.
void TakeStreamTable(PolygonMeshStreamTable_t& target, PolygonMeshStreamTable_t& source)
{
	// Most entries are unnamed on both sides, where the move would change nothing; the descriptors are plain data
	// and go over in one block.
	for (int i = 0; i < POLYGONMESH_STREAM_ENTRIES; ++i)
	{
		if (target.m_Names[i].Access() || source.m_Names[i].Access())
			target.m_Names[i] = std::move(source.m_Names[i]);
	}
	static_assert(std::is_trivially_copyable_v<PolygonMeshStreamInfo_t>);
	std::memcpy(static_cast<void*>(target.m_Info), source.m_Info, sizeof(target.m_Info));
	for (int i = 0; i < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT; ++i)
		target.m_StandardIds[i] = source.m_StandardIds[i];
	target.m_nRevision = source.m_nRevision;
	target.UpdateInterleavedOffsets();
}

template <class T>
void TakeTypedStreams(PolygonMeshTypedStreams_t<T>& target, PolygonMeshTypedStreams_t<T>& source)
{
	target.m_nCount = source.m_nCount;
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		target.m_Default[nSlot] = source.m_Default[nSlot];
		target.m_bUsed[nSlot] = source.m_bUsed[nSlot];
		target.m_bChanged[nSlot] = 0;
		if (target.m_bUsed[nSlot])
			target.m_Values[nSlot].Swap(source.m_Values[nSlot]);
		else
			target.m_Values[nSlot].Purge();
	}
}

// The patch blocks change hands with the pools they came from, so nothing is allocated or copied. The source keeps
// the target's emptied pools and block lists and frees them when it goes.
void TakePoolSet(CPolygonMeshDataPoolSet& target, CPolygonMeshDataPoolSet& source)
{
	target.Clear();
	std::swap(target.m_nCount, source.m_nCount);
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		target.m_bUsed[nSlot] = source.m_bUsed[nSlot];
		target.m_bChanged[nSlot] = 0;
		if (target.m_bUsed[nSlot])
			target.m_Blocks[nSlot].Swap(source.m_Blocks[nSlot]);
	}
	std::swap(target.m_pPools, source.m_pPools);
}

// What the take-over leaves in a target that holds the moved members: owners in the target's list, levels that
// cover the elements, one change of values and layout counted.
void SettleTakenComponentData(CPolygonMeshComponentData& target)
{
	for (ComponentHandleWithListPointer_t& h : target.m_Owners)
		h.m_pList = target.m_hKind.m_pList;
	// Levels that do not cover the elements: every element starts without subdivision, as in the copy.
	if (target.IsFaceVertexData() && target.m_SubdivisionLevels.Count() != target.m_Owners.Count())
	{
		target.m_SubdivisionLevels.SetCount(target.m_Owners.Count());
		for (uint8& nLevel : target.m_SubdivisionLevels)
			nLevel = 0;
		target.m_nSubdividedElements = 0;
		for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
		{
			CPolygonMeshDataPoolSet& set = *target.GetPoolSet(nType);
			set.m_nCount = target.m_Owners.Count();
			for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
			{
				if (set.m_bUsed[nSlot])
				{
					set.m_Blocks[nSlot].SetCount(set.m_nCount);
					for (void*& p : set.m_Blocks[nSlot])
						p = nullptr;
				}
			}
		}
	}
	target.BumpChangeCounters(3);
}

// The typed streams' part of the take-over on a set that already holds its values: no slot marked changed and the
// values of an unused slot gone.
template <class T>
void SettleTypedStreams(PolygonMeshTypedStreams_t<T>& streams)
{
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		streams.m_bChanged[nSlot] = 0;
		if (!streams.m_bUsed[nSlot])
			streams.m_Values[nSlot].Purge();
	}
}

// What CPolygonMeshComponentData::CopyFrom leaves in the target, taken from a source that is not needed afterwards.
void TakeComponentData(CPolygonMeshComponentData& target, CPolygonMeshComponentData& source)
{
	// A plain set going into a face-vertex set needs the copy's own set-up of empty levels.
	if (target.IsFaceVertexData() && !source.IsFaceVertexData())
	{
		target.CopyFrom(source);
		return;
	}
	TakeStreamTable(target.m_Table, source.m_Table);
	TakeTypedStreams(target.m_Floats, source.m_Floats);
	TakeTypedStreams(target.m_Vec2, source.m_Vec2);
	TakeTypedStreams(target.m_Vec3, source.m_Vec3);
	TakeTypedStreams(target.m_Vec4, source.m_Vec4);
	TakeTypedStreams(target.m_Ints, source.m_Ints);
	target.m_Owners.Swap(source.m_Owners);
	if (target.IsFaceVertexData())
	{
		TakeStreamTable(target.m_SubdivisionTable, source.m_SubdivisionTable);
		target.m_nSubdividedElements = source.m_nSubdividedElements;
		target.m_SubdivisionLevels.Swap(source.m_SubdivisionLevels);
		for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
			TakePoolSet(*target.GetPoolSet(nType), *source.GetPoolSet(nType));
	}
	SettleTakenComponentData(target);
}
} // namespace

void CPolygonMeshComponentData::FinishLoadInPlace(const uint64 (&counters)[4])
{
	// The take-over's steps that a set filled in place still needs: the tables laid out, no slot marked changed.
	m_Table.UpdateInterleavedOffsets();
	SettleTypedStreams(m_Floats);
	SettleTypedStreams(m_Vec2);
	SettleTypedStreams(m_Vec3);
	SettleTypedStreams(m_Vec4);
	SettleTypedStreams(m_Ints);
	if (IsFaceVertexData())
	{
		m_SubdivisionTable.UpdateInterleavedOffsets();
		for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
		{
			for (uint8& bChanged : GetPoolSet(nType)->m_bChanged)
				bChanged = 0;
		}
	}
	RestoreChangeCounters(counters);
	SettleTakenComponentData(*this);
}

namespace
{
// Data indices outside the set's elements, or claimed by an earlier component, become -1 (false); the claimant
// becomes the element's owner.
bool ClaimDataIndex(int32& nIndex, const ComponentHandleWithListPointer_t& hOwner, CPolygonMeshComponentData& data,
	uint8* claimed)
{
	if (nIndex < 0 || nIndex >= data.GetElementCount() || claimed[nIndex])
	{
		nIndex = -1;
		return false;
	}
	claimed[nIndex] = 1;
	data.m_Owners[nIndex] = hOwner;
	return true;
}

// The components left without an element take the elements nobody claimed, in order, and elements still unclaimed
// then go. A component without an element would keep its set out of step with the topology: removing it leaves no
// element to remove, and a stored form saved afterwards no longer loads its data. assign(component, element) gives
// an element to a component (as its owner); repoint(owner, element) tells an owner that its element moved.
template <class Assign, class Repoint>
void SettleUnclaimed(CPolygonMeshComponentData& data, uint8* claimed, const int* pOrphans, int nOrphans, const Assign& assign,
	const Repoint& repoint)
{
	int nFree = 0;
	for (int o = 0; o < nOrphans; ++o)
	{
		while (nFree < data.GetElementCount() && claimed[nFree])
			++nFree;
		if (nFree >= data.GetElementCount())
			break;
		claimed[nFree] = 1;
		assign(pOrphans[o], nFree);
	}
	// From the top down, so the last element, the one that moves into a freed place, is always a claimed one.
	for (int e = data.GetElementCount() - 1; e >= 0; --e)
	{
		if (claimed[e])
			continue;
		const ComponentHandleWithListPointer_t hMoved = data.RemoveElement(e);
		if (e < data.GetElementCount())
			repoint(hMoved, e);
	}
}

// The fill shared by the two entries: the edge data come as one array of pairs or as the two stored index arrays,
// read through edgeDataAt so the loader needs no array of pairs made only to be read once.
template <class EdgeDataAt>
void FillTopologyFromIndexArrays(CHalfEdgeMesh& topology, const CUtlVector<int>& vertexEdgeIndices,
	const CUtlVector<int>& vertexDataIndices, const CUtlVector<int>& edgeVertexIndices, const CUtlVector<int>& edgeOppositeIndices,
	const CUtlVector<int>& edgeNextIndices, const CUtlVector<int>& edgeFaceIndices, int nEdgeDataCount, const EdgeDataAt& edgeDataAt,
	const CUtlVector<int>& faceEdgeIndices, const CUtlVector<int>& faceDataIndices)
{
	const int nV = vertexEdgeIndices.Count();
	const int nH = edgeVertexIndices.Count();
	const int nF = faceEdgeIndices.Count();
	if (vertexDataIndices.Count() != nV || edgeOppositeIndices.Count() != nH || edgeNextIndices.Count() != nH ||
		edgeFaceIndices.Count() != nH || nEdgeDataCount != nH || faceDataIndices.Count() != nF)
		return;
	if (nV > POLYGONMESH_MAX_RECORDS || nH > POLYGONMESH_MAX_RECORDS || nF > POLYGONMESH_MAX_RECORDS)
		return;

	// The counts are set first: a link is checked against the list it names.
	Vertex_t* pVertices = ResetList(topology.m_Vertices, nV);
	HalfEdge_t* pHalfEdges = ResetList(topology.m_HalfEdges, nH);
	Face_t* pFaces = ResetList(topology.m_Faces, nF);
	for (int i = 0; i < nV; ++i)
	{
		pVertices[i] = Vertex_t{.m_hHalfEdge = HandleAt(topology.m_HalfEdges, vertexEdgeIndices[i]),
			.m_nData = vertexDataIndices[i],
			.m_nSlot = i};
	}
	for (int i = 0; i < nH; ++i)
	{
		pHalfEdges[i] = HalfEdge_t{.m_hVertex = HandleAt(topology.m_Vertices, edgeVertexIndices[i]),
			.m_hOpposite = HandleAt(topology.m_HalfEdges, edgeOppositeIndices[i]),
			.m_hNext = HandleAt(topology.m_HalfEdges, edgeNextIndices[i]),
			.m_hFace = HandleAt(topology.m_Faces, edgeFaceIndices[i]),
			.m_Data = edgeDataAt(i),
			.m_nSlot = i};
	}
	for (int i = 0; i < nF; ++i)
	{
		pFaces[i] = Face_t{.m_hHalfEdge = HandleAt(topology.m_HalfEdges, faceEdgeIndices[i]),
			.m_nData = faceDataIndices[i],
			.m_nSlot = i};
	}

	// A vertex must store a half-edge that leaves it (the opposite of one that ends at it); rotations around
	// vertices start there. One that does not gets the first half-edge that does, or none.
	// A saved mesh has none such, so the table of first leaving half-edges is only made when one is found.
	CUtlVector<int> firstOutgoing;
	for (int i = 0; i < nV; ++i)
	{
		const int nStored = vertexEdgeIndices[i];
		bool bLeaves = false;
		if (nStored >= 0 && nStored < nH)
		{
			const int nOpposite = edgeOppositeIndices[nStored];
			bLeaves = nOpposite >= 0 && nOpposite < nH && edgeVertexIndices[nOpposite] == i;
		}
		if (bLeaves)
			continue;
		if (firstOutgoing.IsEmpty())
		{
			firstOutgoing.SetCount(nV);
			for (int k = 0; k < nV; ++k)
				firstOutgoing[k] = -1;
			for (int k = 0; k < nH; ++k)
			{
				const int nOpposite = edgeOppositeIndices[k];
				if (nOpposite < 0 || nOpposite >= nH)
					continue;
				const int nStart = edgeVertexIndices[nOpposite];
				if (nStart >= 0 && nStart < nV && firstOutgoing[nStart] < 0)
					firstOutgoing[nStart] = k;
			}
		}
		topology.m_Vertices.m_Records[i].m_hHalfEdge = HandleAt(topology.m_HalfEdges, firstOutgoing[i]);
	}
	++topology.m_nTopologyVersion;
}

} // namespace

void CHalfEdgeMesh::SetFromIndexArrays(const CUtlVector<int>& vertexEdgeIndices, const CUtlVector<int>& vertexDataIndices,
	const CUtlVector<int>& edgeVertexIndices, const CUtlVector<int>& edgeOppositeIndices, const CUtlVector<int>& edgeNextIndices,
	const CUtlVector<int>& edgeFaceIndices, const CUtlVector<EdgeDataPair_t>& edgeData, const CUtlVector<int>& faceEdgeIndices,
	const CUtlVector<int>& faceDataIndices)
{
	FillTopologyFromIndexArrays(*this, vertexEdgeIndices, vertexDataIndices, edgeVertexIndices, edgeOppositeIndices, edgeNextIndices,
		edgeFaceIndices, edgeData.Count(), [&edgeData](int i) { return edgeData[i]; }, faceEdgeIndices, faceDataIndices);
}

void CPolygonMesh::SetTopologyFromIndexArrays(const CUtlVector<int>& vertexEdgeIndices, const CUtlVector<int>& vertexDataIndices,
	const CUtlVector<int>& edgeVertexIndices, const CUtlVector<int>& edgeOppositeIndices, const CUtlVector<int>& edgeNextIndices,
	const CUtlVector<int>& edgeFaceIndices, const CUtlVector<int>& edgeDataIndices, const CUtlVector<int>& edgeVertexDataIndices,
	const CUtlVector<int>& faceEdgeIndices, const CUtlVector<int>& faceDataIndices)
{
	// Paired entry by entry; a corner index list of another length leaves the missing corners without data.
	const int nCorners = edgeVertexDataIndices.Count();
	FillTopologyFromIndexArrays(m_Topology, vertexEdgeIndices, vertexDataIndices, edgeVertexIndices, edgeOppositeIndices,
		edgeNextIndices, edgeFaceIndices, edgeDataIndices.Count(),
		[&edgeDataIndices, &edgeVertexDataIndices, nCorners](int i) {
			EdgeDataPair_t pair;
			pair.m_nEdgeDataIndex = edgeDataIndices[i];
			pair.m_nFaceVertexDataIndex = i < nCorners ? edgeVertexDataIndices[i] : -1;
			return pair;
		},
		faceEdgeIndices, faceDataIndices);
}

bool CPolygonMesh::LoadedCountsMatch(const CPolygonMeshComponentData& vertexData, const CPolygonMeshComponentData& faceVertexData,
	const CPolygonMeshComponentData& edgeData, const CPolygonMeshComponentData& faceData) const
{
	return m_Topology.GetVertexCount() == vertexData.GetElementCount() && m_Topology.GetHalfEdgeCount() == faceVertexData.GetElementCount() &&
		m_Topology.GetHalfEdgeCount() / 2 == edgeData.GetElementCount() && m_Topology.GetFaceCount() == faceData.GetElementCount();
}

bool CPolygonMesh::SetDataArraysFromLoaded(const CPolygonMeshComponentData& vertexData, const CPolygonMeshComponentData& faceVertexData,
	const CPolygonMeshComponentData& edgeData, const CPolygonMeshComponentData& faceData)
{
	if (!LoadedCountsMatch(vertexData, faceVertexData, edgeData, faceData))
		return false;
	if (&vertexData != &m_VertexData)
		m_VertexData.CopyFrom(vertexData);
	if (&faceVertexData != &m_FaceVertexData)
		m_FaceVertexData.CopyFrom(faceVertexData);
	if (&edgeData != &m_EdgeData)
		m_EdgeData.CopyFrom(edgeData);
	if (&faceData != &m_FaceData)
		m_FaceData.CopyFrom(faceData);
	ClaimLoadedDataIndices();
	return true;
}

bool CPolygonMesh::TakeDataArraysFromLoaded(CPolygonMeshComponentData& vertexData, CPolygonMeshComponentData& faceVertexData,
	CPolygonMeshComponentData& edgeData, CPolygonMeshComponentData& faceData)
{
	if (!LoadedCountsMatch(vertexData, faceVertexData, edgeData, faceData))
		return false;
	if (&vertexData != &m_VertexData)
		TakeComponentData(m_VertexData, vertexData);
	if (&faceVertexData != &m_FaceVertexData)
		TakeComponentData(m_FaceVertexData, faceVertexData);
	if (&edgeData != &m_EdgeData)
		TakeComponentData(m_EdgeData, edgeData);
	if (&faceData != &m_FaceData)
		TakeComponentData(m_FaceData, faceData);
	ClaimLoadedDataIndices();
	return true;
}

void CPolygonMesh::ClaimLoadedDataIndices()
{
	CHalfEdgeMesh& topology = m_Topology;
	// A flag per element of the set at hand; the sets of most meshes fit on the stack.
	CUtlVectorFixedGrowable<uint8, 1024> claims;
	uint8* claimed = nullptr;
	const auto startClaims = [&claims, &claimed](const CPolygonMeshComponentData& data) {
		claims.RemoveAll();
		claims.AddMultipleToTailUninitialized(data.GetElementCount());
		claimed = claims.Base();
		if (claims.Count() > 0)
			std::memset(claimed, 0, size_t(claims.Count()));
	};
	// Record indices of the components whose stored index gave them no element (none in a sound stored form).
	CUtlVector<int> orphans;
	// Claims made in the set at hand: fewer than its elements leaves some unclaimed (half-edges that are no pair's
	// halves claim none, and the elements they named go).
	int nClaimed = 0;
	const auto claim = [&](int32& nIndex, const ComponentHandleWithListPointer_t& hOwner, CPolygonMeshComponentData& data, int nRecord) {
		if (ClaimDataIndex(nIndex, hOwner, data, claimed))
			++nClaimed;
		else
			orphans.AddToTail(nRecord);
	};
	const auto settle = [&](CPolygonMeshComponentData& data, const auto& assign, const auto& repoint) {
		if (!orphans.IsEmpty() || nClaimed != data.GetElementCount())
			SettleUnclaimed(data, claimed, orphans.Base(), orphans.Count(), assign, repoint);
		orphans.RemoveAll();
		nClaimed = 0;
	};

	startClaims(m_VertexData);
	for (int i = 0; i < topology.m_Vertices.Count(); ++i)
		claim(topology.m_Vertices.m_Records[i].m_nData, topology.m_Vertices.HandleOfRecord(i), m_VertexData, i);
	settle(
		m_VertexData,
		[&](int i, int e) {
			topology.m_Vertices.m_Records[i].m_nData = e;
			m_VertexData.m_Owners[e] = topology.m_Vertices.HandleOfRecord(i);
		},
		[&](const ComponentHandleWithListPointer_t& h, int e) {
			if (Vertex_t* p = topology.m_Vertices.Get(h))
				p->m_nData = e;
		});

	startClaims(m_FaceVertexData);
	for (int i = 0; i < topology.m_HalfEdges.Count(); ++i)
	{
		HalfEdge_t& halfEdge = topology.m_HalfEdges.m_Records[i];
		claim(halfEdge.m_Data.m_nFaceVertexDataIndex, topology.m_HalfEdges.HandleOfRecord(i), m_FaceVertexData, i);
	}
	settle(
		m_FaceVertexData,
		[&](int i, int e) {
			topology.m_HalfEdges.m_Records[i].m_Data.m_nFaceVertexDataIndex = e;
			m_FaceVertexData.m_Owners[e] = topology.m_HalfEdges.HandleOfRecord(i);
		},
		[&](const ComponentHandleWithListPointer_t& h, int e) {
			if (HalfEdge_t* p = topology.m_HalfEdges.Get(h))
				p->m_Data.m_nFaceVertexDataIndex = e;
		});

	// An edge element belongs to the pair's lower-indexed half-edge; both halves must carry its index. A half-edge
	// that is not half of a pair claims none and is given none: the repair removes it.
	startClaims(m_EdgeData);
	for (int i = 0; i < topology.m_HalfEdges.Count(); ++i)
	{
		HalfEdge_t& halfEdge = topology.m_HalfEdges.m_Records[i];
		const HalfEdgeHandle_t h = topology.m_HalfEdges.HandleOfRecord(i);
		HalfEdge_t* pOpposite = topology.m_HalfEdges.Get(halfEdge.m_hOpposite);
		if (!pOpposite || pOpposite->m_hOpposite != h)
		{
			halfEdge.m_Data.m_nEdgeDataIndex = -1;
			continue;
		}
		if (h.GetIndex() > halfEdge.m_hOpposite.GetIndex())
			continue; // handled with its lower-indexed half
		if (halfEdge.m_Data.m_nEdgeDataIndex != pOpposite->m_Data.m_nEdgeDataIndex)
			halfEdge.m_Data.m_nEdgeDataIndex = -1;
		claim(halfEdge.m_Data.m_nEdgeDataIndex, h, m_EdgeData, i);
		pOpposite->m_Data.m_nEdgeDataIndex = halfEdge.m_Data.m_nEdgeDataIndex;
	}
	const auto setEdgeIndex = [&topology](HalfEdge_t& halfEdge, int e) {
		halfEdge.m_Data.m_nEdgeDataIndex = e;
		if (HalfEdge_t* pOpposite = topology.m_HalfEdges.Get(halfEdge.m_hOpposite))
			pOpposite->m_Data.m_nEdgeDataIndex = e;
	};
	settle(
		m_EdgeData,
		[&](int i, int e) {
			setEdgeIndex(topology.m_HalfEdges.m_Records[i], e);
			m_EdgeData.m_Owners[e] = topology.m_HalfEdges.HandleOfRecord(i);
		},
		[&](const ComponentHandleWithListPointer_t& h, int e) {
			if (HalfEdge_t* p = topology.m_HalfEdges.Get(h))
				setEdgeIndex(*p, e);
		});

	startClaims(m_FaceData);
	for (int i = 0; i < topology.m_Faces.Count(); ++i)
		claim(topology.m_Faces.m_Records[i].m_nData, topology.m_Faces.HandleOfRecord(i), m_FaceData, i);
	settle(
		m_FaceData,
		[&](int i, int e) {
			topology.m_Faces.m_Records[i].m_nData = e;
			m_FaceData.m_Owners[e] = topology.m_Faces.HandleOfRecord(i);
		},
		[&](const ComponentHandleWithListPointer_t& h, int e) {
			if (Face_t* p = topology.m_Faces.Get(h))
				p->m_nData = e;
		});
}

void CPolygonMesh::ExportTopologyArrays(CUtlVector<int>* pVertexEdgeIndices, CUtlVector<int>* pVertexDataIndices,
	CUtlVector<int>* pEdgeVertexIndices, CUtlVector<int>* pEdgeOppositeIndices, CUtlVector<int>* pEdgeNextIndices,
	CUtlVector<int>* pEdgeFaceIndices, CUtlVector<int>* pEdgeDataIndices, CUtlVector<int>* pEdgeVertexDataIndices,
	CUtlVector<int>* pFaceEdgeIndices, CUtlVector<int>* pFaceDataIndices) const
{
	// One pass per kind of component writes every array of that kind, so each record is read once.
	const CHalfEdgeMesh& topology = m_Topology;
	const int nV = topology.m_Vertices.Count();
	int* pVertexEdge = SizeForExport(pVertexEdgeIndices, nV);
	int* pVertexData = SizeForExport(pVertexDataIndices, nV);
	for (int i = 0; i < nV; ++i)
	{
		const Vertex_t& vertex = topology.m_Vertices.m_Records[i];
		if (pVertexEdge)
			pVertexEdge[i] = topology.m_HalfEdges.RecordIndex(vertex.m_hHalfEdge);
		if (pVertexData)
			pVertexData[i] = vertex.m_nData;
	}

	const int nH = topology.m_HalfEdges.Count();
	int* pEdgeVertex = SizeForExport(pEdgeVertexIndices, nH);
	int* pEdgeOpposite = SizeForExport(pEdgeOppositeIndices, nH);
	int* pEdgeNext = SizeForExport(pEdgeNextIndices, nH);
	int* pEdgeFace = SizeForExport(pEdgeFaceIndices, nH);
	int* pEdgeData = SizeForExport(pEdgeDataIndices, nH);
	int* pEdgeVertexData = SizeForExport(pEdgeVertexDataIndices, nH);
	for (int i = 0; i < nH; ++i)
	{
		const HalfEdge_t& halfEdge = topology.m_HalfEdges.m_Records[i];
		if (pEdgeVertex)
			pEdgeVertex[i] = topology.m_Vertices.RecordIndex(halfEdge.m_hVertex);
		if (pEdgeOpposite)
			pEdgeOpposite[i] = topology.m_HalfEdges.RecordIndex(halfEdge.m_hOpposite);
		if (pEdgeNext)
			pEdgeNext[i] = topology.m_HalfEdges.RecordIndex(halfEdge.m_hNext);
		if (pEdgeFace)
			pEdgeFace[i] = topology.m_Faces.RecordIndex(halfEdge.m_hFace);
		if (pEdgeData)
			pEdgeData[i] = halfEdge.m_Data.m_nEdgeDataIndex;
		if (pEdgeVertexData)
			pEdgeVertexData[i] = halfEdge.m_Data.m_nFaceVertexDataIndex;
	}

	const int nF = topology.m_Faces.Count();
	int* pFaceEdge = SizeForExport(pFaceEdgeIndices, nF);
	int* pFaceData = SizeForExport(pFaceDataIndices, nF);
	for (int i = 0; i < nF; ++i)
	{
		const Face_t& face = topology.m_Faces.m_Records[i];
		if (pFaceEdge)
			pFaceEdge[i] = topology.m_HalfEdges.RecordIndex(face.m_hHalfEdge);
		if (pFaceData)
			pFaceData[i] = face.m_nData;
	}
}
