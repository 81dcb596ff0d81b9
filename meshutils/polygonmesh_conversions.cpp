// Mesh-level lookups and the conversions between component kinds: for each input in order, the related
// components in a fixed walk order, each kept the first time it is met.
#include <meshutils/polygonmesh.h>

#include <plinth0/utlrbtree.h>

#include <algorithm>
#include <new>

EdgeHandle_t CPolygonMesh::FindEdgeBetweenVertices(const VertexHandle_t& hA, const VertexHandle_t& hB) const
{
	return m_Topology.GetEdgeFromHalfEdge(m_Topology.FindHalfEdgeBetweenVertices(hA, hB));
}

VertexHandle_t CPolygonMesh::FindVertexSharedByEdges(const EdgeHandle_t& hA, const EdgeHandle_t& hB) const
{
	VertexHandle_t a0, a1, b0, b1;
	m_Topology.GetHalfEdgeVertices(hA, &a0, &a1);
	m_Topology.GetHalfEdgeVertices(hB, &b0, &b1);
	if (a0 == b0 || a0 == b1)
		return a0;
	if (a1 == b0 || a1 == b1)
		return a1;
	return VertexHandle_t{};
}

EdgeHandle_t CPolygonMesh::GetEdgeAcrossFace(const FaceHandle_t& hFace, const EdgeHandle_t& hEdge) const
{
	const HalfEdgeHandle_t h = m_Topology.FindHalfEdgeOnFaceSide(hFace, hEdge);
	if (!m_Topology.IsHalfEdgeValid(h) || !m_Topology.IsFaceHandleValid(hFace))
		return EdgeHandle_t{};
	return m_Topology.GetEdgeFromHalfEdge(m_Topology.GetHalfEdgeAcrossFace(h, -1));
}

void CPolygonMesh::GetVerticesIncomingHalfEdges(const VertexHandle_t* pVertices, int nCount, PolygonMeshHandleList_t& out) const
{
	// Each vertex's fan straight into the list (CHalfEdgeMesh::GetVertexIncomingHalfEdges's walk), with no list of
	// its own per call.
	out.EnsureCapacity(5 * nCount);
	for (int i = 0; i < nCount; ++i)
	{
		m_Topology.FindOutgoingHalfEdge(pVertices[i], [&](const HalfEdgeHandle_t&, const HalfEdge_t& outgoing) {
			out.AddToTail(outgoing.m_hOpposite);
			return false;
		});
	}
}

bool CPolygonMesh::GetOpenLoopEdges(const EdgeHandle_t& hEdge, PolygonMeshHandleList_t& out) const
{
	const HalfEdgeHandle_t hOpen = m_Topology.GetOpenHalfEdge(hEdge);
	if (!m_Topology.IsHalfEdgeValid(hOpen))
		return false;
	PolygonMeshHandleList_t loop;
	HalfEdgeHandle_t h = hOpen;
	for (int nSteps = 0; nSteps <= GetHalfEdgeCount() && m_Topology.IsHalfEdgeValid(h); ++nSteps)
	{
		loop.AddToTail(h);
		h = m_Topology.GetHalfEdgeNext(h);
		if (h == hOpen)
			break;
	}
	out.EnsureCapacityExact(out.Count() + loop.Count());
	for (const HalfEdgeHandle_t& hLoop : loop)
		out.AddToTail(m_Topology.GetEdgeFromHalfEdge(hLoop));
	return true;
}

// ---- Conversions ----

namespace
{
using HandleSet_t = CUtlRBTree<ComponentHandleWithListPointer_t, int>;

// Keeps each gathered handle the first time its index is met; counts every meeting when asked.
class CConversion
{
public:
	CConversion(int nRoom, PolygonMeshHandleList_t& out, CUtlVector<int>* pCounts)
		: m_Seen(0, nRoom, ComponentHandleWithListPointer_t::LessFunc), m_Out(out), m_pCounts(pCounts)
	{
		m_Results.EnsureCapacityExact(nRoom > 0 ? nRoom : 0);
		if (m_pCounts)
			m_Places.EnsureCapacity(nRoom > 0 ? nRoom : 0);
	}

	void Gather(const ComponentHandleWithListPointer_t& h)
	{
		if (m_bCounting)
		{
			// The counting pass finds each result through the seen set, as the first pass met it: a scan of the
			// results per meeting would make a count list cost the square of the results.
			const int nNode = m_Seen.Find(h);
			if (nNode != m_Seen.InvalidIndex())
				++(*m_pCounts)[m_Places[nNode]];
			return;
		}
		bool bInserted = false;
		const int nNode = m_Seen.InsertIfNotFound(h, &bInserted);
		if (!bInserted)
			return;
		if (m_pCounts)
		{
			if (nNode >= m_Places.Count())
				m_Places.SetCount(nNode + 1);
			m_Places[nNode] = m_Results.Count();
		}
		m_Results.AddToTail(h);
	}

	// Runs the gathering once to collect, and a second time to count when a count list is given.
	template <class Fn>
	void Run(Fn&& gatherAll)
	{
		gatherAll();
		m_Out = m_Results;
		if (!m_pCounts)
			return;
		m_pCounts->SetCount(m_Results.Count());
		for (int& n : *m_pCounts)
			n = 0;
		m_bCounting = true;
		gatherAll();
	}

private:
	HandleSet_t m_Seen;
	CUtlVector<int> m_Places; // per node of the seen set: the place of its handle in the results
	PolygonMeshHandleList_t m_Results;
	PolygonMeshHandleList_t& m_Out;
	CUtlVector<int>* m_pCounts;
	bool m_bCounting = false;
};
} // namespace

void CPolygonMesh::ConvertFacesToEdges(const FaceHandle_t* pFaces, int nCount, PolygonMeshHandleList_t& out, CUtlVector<int>* pCounts) const
{
	int nRoom = 0;
	for (int i = 0; i < nCount; ++i)
		nRoom += m_Topology.GetFaceHalfEdgeCount(pFaces[i]);
	CConversion conversion(nRoom, out, pCounts);
	PolygonMeshHandleList_t edges;
	conversion.Run([&] {
		for (int i = 0; i < nCount; ++i)
		{
			m_Topology.GetFaceEdges(pFaces[i], edges);
			for (const EdgeHandle_t& h : edges)
				conversion.Gather(h);
		}
	});
}

// ConvertFacesToVertices when the mesh has few vertex slots for the faces asked about (a brush, or a small part):
// the place of each index in the result is kept per slot instead of in a tree, with the same first meetings by index
// in the same order and the same counts. An index past the slots (a damaged face) is looked up among the results.
// A ring that closes through live half-edges is read in place (what GetFaceVertices gives for it); any other face
// goes through GetFaceVertices. A brush's lists stay on the stack.
static void GatherFaceVerticesBySlot(const CHalfEdgeMesh& topology, const FaceHandle_t* pFaces, int nCount,
	PolygonMeshHandleList_t& out, CUtlVector<int>* pCounts)
{
	constexpr int MAX_LOCAL_RING = 64;
	constexpr int MAX_LOCAL_SLOTS = 256;
	constexpr int MAX_LOCAL_RESULTS = 128;
	const int nSlots = topology.m_Vertices.SlotCount();
	int localPlaces[MAX_LOCAL_SLOTS];
	CUtlVector<int> heapPlaces;
	int* places = localPlaces;
	if (nSlots > MAX_LOCAL_SLOTS)
	{
		heapPlaces.SetCount(nSlots);
		places = heapPlaces.Base();
	}
	for (int n = 0; n < nSlots; ++n)
		places[n] = -1;
	CUtlVector<int> counts;
	PolygonMeshHandleList_t damaged;
	// Left unset: a ring or a brush has a handful of vertices, and setting all the handles first would cost more than
	// the walks. The results move to the heap once they outgrow the stack.
	union LocalHandles_t
	{
		LocalHandles_t() {}
		VertexHandle_t m_Ring[MAX_LOCAL_RING];
		VertexHandle_t m_Results[MAX_LOCAL_RESULTS];
	} localRing, localResults;
	VertexHandle_t* ring = localRing.m_Ring;
	PolygonMeshHandleList_t heapResults;
	VertexHandle_t* pResults = localResults.m_Results;
	int nResults = 0;
	const auto addResult = [&](const VertexHandle_t& h) {
		if (pResults == localResults.m_Results && nResults < MAX_LOCAL_RESULTS)
		{
			::new (static_cast<void*>(&pResults[nResults])) VertexHandle_t(h);
			return nResults++;
		}
		if (pResults == localResults.m_Results)
			heapResults.CopyArray(pResults, nResults);
		heapResults.AddToTail(h);
		pResults = heapResults.Base();
		return nResults++;
	};
	const HalfEdge_t* pRecords = topology.m_HalfEdges.m_Records.Base();
	const ComponentSlot_t* pSlots = topology.m_HalfEdges.m_Slots.Base();
	const uint32 nHalfEdgeSlots = static_cast<uint32>(topology.m_HalfEdges.m_Slots.Count());
	const auto recordOf = [&](const HalfEdgeHandle_t& h) -> const HalfEdge_t* {
		const uint32 nIndex = h.m_nHandle & POLYGONMESH_INDEX_MASK;
		if (nIndex == POLYGONMESH_INDEX_MASK || nIndex >= nHalfEdgeSlots)
			return nullptr;
		const ComponentSlot_t& slot = pSlots[nIndex];
		return slot.m_nHandle == h.m_nHandle && slot.m_nRecordIndex != -1 ? &pRecords[slot.m_nRecordIndex] : nullptr;
	};
	for (int i = 0; i < nCount; ++i)
	{
		const HalfEdgeHandle_t hStart = topology.GetFaceHalfEdge(pFaces[i]);
		int nRing = 0;
		bool bClosed = false;
		for (HalfEdgeHandle_t h = hStart; nRing < MAX_LOCAL_RING;)
		{
			const HalfEdge_t* p = recordOf(h);
			if (!p)
				break;
			::new (static_cast<void*>(&ring[nRing++])) VertexHandle_t(p->m_hVertex);
			h = p->m_hNext;
			if (h == hStart)
			{
				bClosed = true;
				break;
			}
		}
		const VertexHandle_t* pVertices = ring;
		int nVertices = nRing;
		if (!bClosed)
		{
			topology.GetFaceVertices(pFaces[i], damaged);
			pVertices = damaged.Base();
			nVertices = damaged.Count();
		}
		for (int v = 0; v < nVertices; ++v)
		{
			const VertexHandle_t& h = pVertices[v];
			const int nIndex = h.GetIndex();
			int nPlace = -1;
			if (nIndex < nSlots)
			{
				nPlace = places[nIndex];
			}
			else
			{
				for (int k = 0; k < nResults && nPlace < 0; ++k)
				{
					if (pResults[k].GetIndex() == nIndex)
						nPlace = k;
				}
			}
			if (nPlace < 0)
			{
				nPlace = addResult(h);
				if (pCounts)
					counts.AddToTail(0);
				if (nIndex < nSlots)
					places[nIndex] = nPlace;
			}
			if (pCounts)
				++counts[nPlace];
		}
	}
	// Handles copy as plain words.
	out.RemoveAll();
	out.AddMultipleToTailUninitialized(nResults);
	std::copy_n(pResults, nResults, out.Base());
	if (pCounts)
		*pCounts = counts;
}

void CPolygonMesh::ConvertFacesToVertices(const FaceHandle_t* pFaces, int nCount, PolygonMeshHandleList_t& out, CUtlVector<int>* pCounts) const
{
	if (m_Topology.m_Vertices.SlotCount() <= 32 * nCount + 64)
	{
		GatherFaceVerticesBySlot(m_Topology, pFaces, nCount, out, pCounts);
		return;
	}
	CConversion conversion(4 * nCount, out, pCounts);
	PolygonMeshHandleList_t vertices;
	conversion.Run([&] {
		for (int i = 0; i < nCount; ++i)
		{
			m_Topology.GetFaceVertices(pFaces[i], vertices);
			for (const VertexHandle_t& h : vertices)
				conversion.Gather(h);
		}
	});
}

void CPolygonMesh::ConvertEdgesToVertices(const EdgeHandle_t* pEdges, int nCount, PolygonMeshHandleList_t& out, CUtlVector<int>* pCounts) const
{
	CConversion conversion(2 * nCount, out, pCounts);
	conversion.Run([&] {
		for (int i = 0; i < nCount; ++i)
		{
			VertexHandle_t hStart, hEnd;
			m_Topology.GetHalfEdgeVertices(pEdges[i], &hStart, &hEnd);
			conversion.Gather(hStart);
			conversion.Gather(hEnd);
		}
	});
}

void CPolygonMesh::ConvertEdgesToFaces(const EdgeHandle_t* pEdges, int nCount, PolygonMeshHandleList_t& out, CUtlVector<int>* pCounts) const
{
	CConversion conversion(2 * nCount, out, pCounts);
	conversion.Run([&] {
		for (int i = 0; i < nCount; ++i)
		{
			if (!m_Topology.IsHalfEdgeValid(pEdges[i]))
				continue;
			const FaceHandle_t hFace = m_Topology.GetHalfEdgeFace(pEdges[i]);
			const FaceHandle_t hOther = m_Topology.GetHalfEdgeFace(m_Topology.GetHalfEdgeOpposite(pEdges[i]));
			if (m_Topology.IsFaceHandleValid(hFace))
				conversion.Gather(hFace);
			if (m_Topology.IsFaceHandleValid(hOther))
				conversion.Gather(hOther);
		}
	});
}

void CPolygonMesh::ConvertVerticesToEdges(const VertexHandle_t* pVertices, int nCount, PolygonMeshHandleList_t& out, CUtlVector<int>* pCounts) const
{
	CConversion conversion(2 * nCount, out, pCounts);
	PolygonMeshHandleList_t edges;
	conversion.Run([&] {
		for (int i = 0; i < nCount; ++i)
		{
			m_Topology.GetVertexEdges(pVertices[i], edges, VERTEXEDGES_ALL);
			for (const EdgeHandle_t& h : edges)
				conversion.Gather(h);
		}
	});
}

void CPolygonMesh::ConvertVerticesToFaces(const VertexHandle_t* pVertices, int nCount, PolygonMeshHandleList_t& out, CUtlVector<int>* pCounts) const
{
	CConversion conversion(5 * nCount, out, pCounts);
	PolygonMeshHandleList_t faces;
	conversion.Run([&] {
		for (int i = 0; i < nCount; ++i)
		{
			m_Topology.GetVertexFaces(pVertices[i], faces);
			for (const FaceHandle_t& h : faces)
				conversion.Gather(h);
		}
	});
}

void CPolygonMesh::ConvertFacesToAdjacentFaces(const FaceHandle_t* pFaces, int nCount, bool bIncludeInputs, PolygonMeshHandleList_t& out) const
{
	HandleSet_t results(0, 4 * nCount, ComponentHandleWithListPointer_t::LessFunc);
	HandleSet_t excluded(0, nCount, ComponentHandleWithListPointer_t::LessFunc);
	PolygonMeshHandleList_t ordered;
	for (int i = 0; i < nCount; ++i)
	{
		if (bIncludeInputs)
		{
			if (results.Find(pFaces[i]) == results.InvalidIndex())
			{
				results.Insert(pFaces[i]);
				ordered.AddToTail(pFaces[i]);
			}
		}
		else if (excluded.Find(pFaces[i]) == excluded.InvalidIndex())
		{
			excluded.Insert(pFaces[i]);
		}
	}
	PolygonMeshHandleList_t loop;
	for (int i = 0; i < nCount; ++i)
	{
		if (!m_Topology.IsFaceHandleValid(pFaces[i]))
			continue;
		m_Topology.GetFaceHalfEdges(pFaces[i], loop);
		for (const HalfEdgeHandle_t& h : loop)
		{
			const FaceHandle_t hAcross = m_Topology.GetHalfEdgeFace(m_Topology.GetHalfEdgeOpposite(h));
			if (!m_Topology.IsFaceHandleValid(hAcross) || excluded.Find(hAcross) != excluded.InvalidIndex() ||
				results.Find(hAcross) != results.InvalidIndex())
				continue;
			results.Insert(hAcross);
			ordered.AddToTail(hAcross);
		}
	}
	out = ordered;
}

int CPolygonMesh::OrderEdgesAsPathOrLoop(const EdgeHandle_t* pEdges, int n, EdgeHandle_t* pOut) const
{
	CUtlVector<HalfEdgeHandle_t> halfEdges;
	halfEdges.SetCount(n > 0 ? n : 0);
	const int nKind = m_Topology.OrderEdgesAsPathOrLoop(pEdges, n, pOut ? halfEdges.Base() : nullptr);
	if (pOut && (nKind == EDGECHAIN_PATH || nKind == EDGECHAIN_LOOP))
	{
		for (int i = 0; i < n; ++i)
			pOut[i] = m_Topology.IsHalfEdgeValid(halfEdges[i]) ? m_Topology.GetEdgeFromHalfEdge(halfEdges[i]) : halfEdges[i];
	}
	return nKind;
}
