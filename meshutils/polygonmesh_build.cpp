// Building a mesh in bulk from face arrays, and the consistency tests of faces and edges.
#include <meshutils/polygonmesh.h>

namespace
{
// A few records more than the build itself needs: the weld that follows every build adds a temporary face and
// a vertex or two before its first collapse frees any, and without this room that first step would move
// every array of a large mesh to one twice its size. No more than a few: a brush has a few dozen corners, and
// every record of room is reserved in each of the mesh's lists and streams.
constexpr int kEditSlack = 8;
} // namespace

int CPolygonMesh::BuildTopologyFromFaceArrays(const CPolygonMeshComponentData& vertexData, const int* pFaceVertexCounts, int nFaces,
	const int* pVertexIndices, const int* pCornerDataIndices, const CPolygonMeshComponentData& faceVertexData,
	const CPolygonMeshComponentData& faceData, const char* const* ppMaterialNames, int nMaterials,
	CUtlVector<AddFaceResult_t>* pResults)
{
	Clear();
	m_Materials.SetCount(nMaterials > 0 ? nMaterials : 0);
	for (int i = 0; i < m_Materials.Count(); ++i)
	{
		m_Materials[i].m_Name.Set(ppMaterialNames && ppMaterialNames[i] ? ppMaterialNames[i] : "");
		m_Materials[i].m_nFlags = 0;
	}
	++m_nMaterialCounter;
	if (nFaces < 0 || nFaces != faceData.GetElementCount() || (nFaces > 0 && !pFaceVertexCounts))
		return 0;
	if (pResults)
	{
		pResults->SetCount(nFaces);
		for (AddFaceResult_t& result : *pResults)
			result = AddFaceResult_t{};
	}

	m_VertexData.CopyFrom(vertexData);
	m_VertexData.ReserveElements(vertexData.GetElementCount() + kEditSlack);
	m_FaceVertexData.InitFaceVertexDataFromLayout(faceVertexData.GetStreamTable(), faceVertexData.m_SubdivisionTable);
	m_EdgeData.ClearElements();
	m_FaceData.InitFromLayout(faceData.GetStreamTable());
	m_FaceData.ReserveElements(nFaces + kEditSlack);

	const int nVertices = vertexData.GetElementCount();
	CUtlVector<VertexHandle_t> vertices;
	vertices.SetCount(nVertices);
	m_Topology.m_Vertices.Reserve(nVertices + kEditSlack);
	if (!m_Topology.AddVertices(nVertices, vertices.Base()) || m_Topology.GetVertexCount() != nVertices)
		return 0;
	for (int i = 0; i < nVertices; ++i)
	{
		m_VertexData.m_Owners[i] = vertices[i];
		m_Topology.m_Vertices.Record(vertices[i]).m_nData = i;
	}

	// Where each face's entries start in the flat lists.
	CUtlVector<int> rangeStart;
	rangeStart.SetCount(nFaces);
	int nTotal = 0;
	for (int f = 0; f < nFaces; ++f)
	{
		rangeStart[f] = nTotal;
		nTotal += pFaceVertexCounts[f] > 0 ? pFaceVertexCounts[f] : 0;
	}
	if (nTotal > 0 && !pVertexIndices)
		return 0;
	// Every corner adds at most one edge: room for that many edges, their corners and the faces up front, so
	// the parallel arrays do not grow step by step.
	m_Topology.m_HalfEdges.Reserve(2 * (nTotal + kEditSlack));
	m_Topology.m_Faces.Reserve(nFaces + kEditSlack);
	m_FaceVertexData.ReserveFaceVertexElements(2 * (nTotal + kEditSlack));
	m_EdgeData.ReserveElements(nTotal + kEditSlack);

	CUtlVector<FaceHandle_t> faces;
	faces.SetCount(nFaces);
	CUtlVector<VertexHandle_t> loop;
	CUtlVector<int> loopEntry; // position in the face's range of each gathered vertex
	// The gathering that last took each vertex: a repeat is known in one look, not by a scan of the loop so far,
	// which made a face of many corners cost the square of its size.
	CUtlVector<int> gatheredBy;
	gatheredBy.SetCount(nVertices);
	for (int& nBy : gatheredBy)
		nBy = -1;
	int nGathering = 0;
	for (int nPass = 0; nPass < 10; ++nPass)
	{
		int nAdded = 0, nMissing = 0;
		for (int f = 0; f < nFaces; ++f)
		{
			if (faces[f].HasIndex())
				continue;
			loop.RemoveAll();
			loopEntry.RemoveAll();
			++nGathering;
			const int nCount = pFaceVertexCounts[f] > 0 ? pFaceVertexCounts[f] : 0;
			for (int j = 0; j < nCount; ++j)
			{
				const int nVertex = pVertexIndices[rangeStart[f] + j];
				if (nVertex < 0 || nVertex >= nVertices)
					continue;
				if (gatheredBy[nVertex] == nGathering)
					continue; // a face never repeats a vertex
				gatheredBy[nVertex] = nGathering;
				loop.AddToTail(vertices[nVertex]);
				loopEntry.AddToTail(j);
			}
			AddFaceResult_t localResult;
			AddFaceResult_t& result = pResults ? (*pResults)[f] : localResult;
			FaceHandle_t hFace;
			if (!m_Topology.AddFace(loop.Base(), loop.Count(), &hFace, &result))
			{
				++nMissing;
				continue;
			}
			faces[f] = hFace;
			const int nFaceData = m_FaceData.AppendElement(hFace);
			m_FaceData.CopyElementFrom(nFaceData, faceData, f);
			m_Topology.m_Faces.Record(hFace).m_nData = nFaceData;

			// Each corner takes the corner data listed at its own vertex's place in the face's range.
			const HalfEdgeHandle_t hFirst = m_Topology.FindFaceHalfEdgeToVertex(hFace, loop[0]);
			HalfEdgeHandle_t h = hFirst;
			for (int j = 0; j < loop.Count() && m_Topology.IsHalfEdgeValid(h); ++j)
			{
				const int nCorner = m_FaceVertexData.AddFaceVertexElement(h);
				if (pCornerDataIndices)
					m_FaceVertexData.CopyFaceVertexElementFrom(nCorner, faceVertexData, pCornerDataIndices[rangeStart[f] + loopEntry[j]]);
				HalfEdge_t& he = m_Topology.m_HalfEdges.Record(h);
				he.m_Data = {-1, nCorner};
				h = he.m_hNext;
				if (h == hFirst)
					break;
			}
			++nAdded;
		}
		if (nAdded == 0 || nMissing == 0)
			break;
	}

	// Open corners get default values; every edge gets its element.
	for (EdgeHandle_t hEdge = m_Topology.GetNextEdge(EdgeHandle_t{}); hEdge.HasIndex(); hEdge = m_Topology.GetNextEdge(hEdge))
	{
		HalfEdge_t& he = m_Topology.m_HalfEdges.Record(hEdge);
		const HalfEdgeHandle_t hOpposite = he.m_hOpposite;
		if (he.m_Data.m_nFaceVertexDataIndex < 0)
			m_Topology.m_HalfEdges.Record(hEdge).m_Data.m_nFaceVertexDataIndex = m_FaceVertexData.AddFaceVertexElement(hEdge);
		if (m_Topology.m_HalfEdges.Record(hOpposite).m_Data.m_nFaceVertexDataIndex < 0)
			m_Topology.m_HalfEdges.Record(hOpposite).m_Data.m_nFaceVertexDataIndex = m_FaceVertexData.AddFaceVertexElement(hOpposite);
		if (m_Topology.m_HalfEdges.Record(hEdge).m_Data.m_nEdgeDataIndex < 0)
		{
			const int nEdge = m_EdgeData.AppendElement(hEdge);
			m_Topology.m_HalfEdges.Record(hEdge).m_Data.m_nEdgeDataIndex = nEdge;
			m_Topology.m_HalfEdges.Record(hOpposite).m_Data.m_nEdgeDataIndex = nEdge;
		}
	}
	return m_Topology.GetFaceCount();
}

bool CHalfEdgeMesh::IsFaceValid(const FaceHandle_t& hFace) const
{
	const Face_t* pFace = m_Faces.Get(hFace);
	if (!pFace || !m_HalfEdges.IsValid(pFace->m_hHalfEdge))
		return false;
	const HalfEdgeHandle_t hStart = pFace->m_hHalfEdge;
	HalfEdgeHandle_t h = hStart;
	for (int nSteps = 0; nSteps < m_HalfEdges.Count(); ++nSteps)
	{
		const HalfEdge_t* p = m_HalfEdges.Get(h);
		if (!p || p->m_hFace != hFace)
			return false;
		h = p->m_hNext;
		if (h == hStart)
			return true;
	}
	return false;
}

bool CHalfEdgeMesh::IsEdgeValid(const HalfEdgeHandle_t& h) const
{
	const HalfEdge_t* p = m_HalfEdges.Get(h);
	if (!p)
		return false;
	const HalfEdge_t* o = m_HalfEdges.Get(p->m_hOpposite);
	if (!o || o->m_hOpposite != h)
		return false;
	// Start and end of h are end and start of o.
	const VertexHandle_t hStartVertex = o->m_hVertex;
	const VertexHandle_t hEndVertex = p->m_hVertex;
	if (hStartVertex == hEndVertex)
		return false;
	if (m_Faces.IsValid(p->m_hFace))
	{
		const HalfEdgeHandle_t hFirst = m_Faces.Record(p->m_hFace).m_hHalfEdge;
		HalfEdgeHandle_t c = hFirst;
		bool bFound = false;
		for (int nSteps = 0; nSteps < m_HalfEdges.Count() && m_HalfEdges.IsValid(c); ++nSteps)
		{
			if (c == h)
			{
				bFound = true;
				break;
			}
			c = m_HalfEdges.Record(c).m_hNext;
			if (c == hFirst)
				break;
		}
		if (!bFound)
			return false;
	}
	else if (p->m_hFace.HasIndex() || !m_Faces.IsValid(o->m_hFace))
	{
		return false; // a stale face, or no face on either side
	}
	const HalfEdge_t* pNext = m_HalfEdges.Get(p->m_hNext);
	if (!pNext || pNext->m_hFace != p->m_hFace || p->m_hNext == p->m_hOpposite)
		return false;
	// The ring goes on from the vertex h ends at: a ring that closes within its face while its corners do not meet
	// passes every other test here whenever the rotations it leaves behind happen to come round.
	const HalfEdge_t* pNextOpposite = m_HalfEdges.Get(pNext->m_hOpposite);
	if (!pNextOpposite || pNextOpposite->m_hVertex != hEndVertex)
		return false;
	const Vertex_t* pEnd = m_Vertices.Get(hEndVertex);
	if (!pEnd || !m_Vertices.IsValid(hStartVertex) || !m_HalfEdges.IsValid(pEnd->m_hHalfEdge))
		return false;
	{
		const HalfEdgeHandle_t hOut = pEnd->m_hHalfEdge;
		HalfEdgeHandle_t c = hOut;
		bool bFound = false;
		for (int nSteps = 0; nSteps < m_HalfEdges.Count() && m_HalfEdges.IsValid(c); ++nSteps)
		{
			if (c == p->m_hOpposite)
			{
				bFound = true;
				break;
			}
			c = GetNextOfOpposite(c);
			if (c == hOut)
				break;
		}
		if (!bFound)
			return false;
	}
	return !m_HalfEdges.IsValid(FindParallelHalfEdge(h));
}

int CPolygonMesh::BuildFromFaceArrays(const CPolygonMeshComponentData& vertexData, const int* pFaceVertexCounts, int nFaces,
	const int* pVertexIndices, const int* pCornerDataIndices, const CPolygonMeshComponentData& faceVertexData,
	const CPolygonMeshComponentData& faceData, const char* const* ppMaterialNames, int nMaterials,
	CUtlVector<AddFaceResult_t>* pResults)
{
	// The build sets every data index itself: no per-component notification runs meanwhile.
	m_Topology.SetDataStore(nullptr);
	const int nBuilt = BuildTopologyFromFaceArrays(vertexData, pFaceVertexCounts, nFaces, pVertexIndices, pCornerDataIndices,
		faceVertexData, faceData, ppMaterialNames, nMaterials, pResults);
	m_Topology.SetDataStore(this);
	RemoveInvalidComponents();
	RemoveIsolatedVertices();
	return nBuilt;
}
