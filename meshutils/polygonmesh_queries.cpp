// Component queries of the polygon mesh: data indices, single steps between components, edge tests, the
// readers of a closed edit record and the texts of the AddFace result codes. A handle that does not resolve
// gives the invalid handle, the data index -1 or false; nothing here allocates beyond the caller's lists.
#include <meshutils/polygonmesh.h>
#include <meshutils/polygonmeshedit.h>

int CPolygonMesh::GetVertexDataIndex(const VertexHandle_t& h) const
{
	const Vertex_t* pVertex = m_Topology.m_Vertices.Get(h);
	return pVertex ? pVertex->m_nData : -1;
}

int CPolygonMesh::GetFaceDataIndex(const FaceHandle_t& h) const
{
	const Face_t* pFace = m_Topology.m_Faces.Get(h);
	return pFace ? pFace->m_nData : -1;
}

// Face-vertex data belongs to a corner, and a corner is named by its half-edge, so the two sides
// of an edge each carry their own index.
int CPolygonMesh::GetFaceVertexDataIndex(const HalfEdgeHandle_t& h) const
{
	const HalfEdge_t* pHalfEdge = m_Topology.m_HalfEdges.Get(h);
	return pHalfEdge ? pHalfEdge->m_Data.m_nFaceVertexDataIndex : -1;
}

int CPolygonMesh::GetEdgeDataIndex(const HalfEdgeHandle_t& h) const
{
	const HalfEdge_t* pHalfEdge = m_Topology.m_HalfEdges.Get(h);
	// An edge needs both of its sides: without a valid opposite the answer is -1, even if the
	// record itself still holds an edge index.
	if (!pHalfEdge || !m_Topology.m_HalfEdges.IsValid(pHalfEdge->m_hOpposite))
		return -1;
	return pHalfEdge->m_Data.m_nEdgeDataIndex;
}

// This is the face's place among the records, the number GetFaceByRecordIndex takes, and not the
// data index stored in m_nData.
int CPolygonMesh::GetFaceRecordIndex(const FaceHandle_t& h) const
{
	return m_Topology.m_Faces.RecordIndex(h);
}

VertexHandle_t CPolygonMesh::GetHalfEdgeVertex(const HalfEdgeHandle_t& h) const
{
	const HalfEdge_t* pHalfEdge = m_Topology.m_HalfEdges.Get(h);
	return pHalfEdge ? pHalfEdge->m_hVertex : InvalidVertexHandle();
}

HalfEdgeHandle_t CPolygonMesh::GetHalfEdgeOpposite(const HalfEdgeHandle_t& h) const
{
	const HalfEdge_t* pHalfEdge = m_Topology.m_HalfEdges.Get(h);
	return pHalfEdge ? pHalfEdge->m_hOpposite : InvalidHalfEdgeHandle();
}

HalfEdgeHandle_t CPolygonMesh::GetHalfEdgeNext(const HalfEdgeHandle_t& h) const
{
	const HalfEdge_t* pHalfEdge = m_Topology.m_HalfEdges.Get(h);
	return pHalfEdge ? pHalfEdge->m_hNext : InvalidHalfEdgeHandle();
}

FaceHandle_t CPolygonMesh::GetHalfEdgeFace(const HalfEdgeHandle_t& h) const
{
	const HalfEdge_t* pHalfEdge = m_Topology.m_HalfEdges.Get(h);
	return pHalfEdge ? pHalfEdge->m_hFace : InvalidFaceHandle();
}

// One step of the rotation around the vertex h points to. If h runs A to B and its next runs B to
// C, the result runs C to B, so it arrives at B again and can be fed back in. A failed first step
// passes through as the invalid handle.
HalfEdgeHandle_t CPolygonMesh::GetOppositeOfNext(const HalfEdgeHandle_t& h) const
{
	return GetHalfEdgeOpposite(GetHalfEdgeNext(h));
}

HalfEdgeHandle_t CPolygonMesh::GetFaceFirstHalfEdge(const FaceHandle_t& h) const
{
	const Face_t* pFace = m_Topology.m_Faces.Get(h);
	return pFace ? pFace->m_hHalfEdge : InvalidHalfEdgeHandle();
}

// The vertex stores a half-edge that leaves it, so the opposite of that one arrives. A vertex
// without edges gives the invalid handle.
HalfEdgeHandle_t CPolygonMesh::GetVertexIncomingHalfEdge(const VertexHandle_t& h) const
{
	const Vertex_t* pVertex = m_Topology.m_Vertices.Get(h);
	return pVertex ? GetHalfEdgeOpposite(pVertex->m_hHalfEdge) : InvalidHalfEdgeHandle();
}

EdgeHandle_t CPolygonMesh::GetVertexEdge(const VertexHandle_t& h) const
{
	const Vertex_t* pVertex = m_Topology.m_Vertices.Get(h);
	return pVertex ? GetEdgeFromHalfEdge(pVertex->m_hHalfEdge) : InvalidEdgeHandle();
}

// An edge is named by whichever of its two half-edges has the lower index, so both sides give the
// same handle: for a pair at 6 and 7, either one returns 6. Compare edges through this form, not
// through raw half-edges.
EdgeHandle_t CPolygonMesh::GetEdgeFromHalfEdge(const HalfEdgeHandle_t& h) const
{
	const HalfEdge_t* pHalfEdge = m_Topology.m_HalfEdges.Get(h);
	if (!pHalfEdge)
		return InvalidEdgeHandle();
	return h.GetIndex() < pHalfEdge->m_hOpposite.GetIndex() ? h : pHalfEdge->m_hOpposite;
}

// The order follows the argument, not the index: h comes first and its opposite second. Both
// outputs are cleared before h is looked up, so neither may be the object h refers to.
void CPolygonMesh::GetEdgeHalfEdges(const HalfEdgeHandle_t& h, HalfEdgeHandle_t* pFirst, HalfEdgeHandle_t* pSecond) const
{
	*pFirst = InvalidHalfEdgeHandle();
	*pSecond = InvalidHalfEdgeHandle();
	const HalfEdge_t* pHalfEdge = m_Topology.m_HalfEdges.Get(h);
	if (!pHalfEdge)
		return;
	*pFirst = h;
	*pSecond = pHalfEdge->m_hOpposite;
}

void CPolygonMesh::GetEdgeVertices(const HalfEdgeHandle_t& h, VertexHandle_t* pStart, VertexHandle_t* pEnd) const
{
	*pStart = InvalidVertexHandle();
	*pEnd = InvalidVertexHandle();
	const HalfEdge_t* pHalfEdge = m_Topology.m_HalfEdges.Get(h);
	if (!pHalfEdge)
		return;
	// A half-edge stores only its end vertex, so the start is read from the opposite. If the
	// opposite does not resolve, the start stays invalid while the end is still set.
	const HalfEdge_t* pOpposite = m_Topology.m_HalfEdges.Get(pHalfEdge->m_hOpposite);
	if (pOpposite)
		*pStart = pOpposite->m_hVertex;
	*pEnd = pHalfEdge->m_hVertex;
}

// Gives the vertices in the direction hFace runs along the edge. If h runs A to B and hFace lies
// on the other side, the start is B and the end is A. When both sides have the same face, h's own
// direction is used.
bool CPolygonMesh::GetEdgeVerticesInFace(const HalfEdgeHandle_t& h, const FaceHandle_t& hFace, VertexHandle_t* pStart,
	VertexHandle_t* pEnd) const
{
	*pStart = InvalidVertexHandle();
	*pEnd = InvalidVertexHandle();
	const HalfEdge_t* pHalfEdge = m_Topology.m_HalfEdges.Get(h);
	if (!pHalfEdge)
		return false;
	HalfEdgeHandle_t hSide = InvalidHalfEdgeHandle();
	if (pHalfEdge->m_hFace == hFace)
		hSide = h;
	else if (GetHalfEdgeFace(pHalfEdge->m_hOpposite) == hFace)
		hSide = pHalfEdge->m_hOpposite;
	// An invalid face matches the invalid face of an open side only when that is what was asked for.
	if (!hSide.HasIndex())
		return false;
	GetEdgeVertices(hSide, pStart, pEnd);
	return true;
}

// The first face is the one on h's side and the second the one on the opposite side. An open side
// leaves its own slot invalid; the other face does not move up.
void CPolygonMesh::GetEdgeFaces(const HalfEdgeHandle_t& h, FaceHandle_t* pFirst, FaceHandle_t* pSecond) const
{
	*pFirst = InvalidFaceHandle();
	*pSecond = InvalidFaceHandle();
	const HalfEdge_t* pHalfEdge = m_Topology.m_HalfEdges.Get(h);
	if (!pHalfEdge)
		return;
	*pFirst = pHalfEdge->m_hFace;
	*pSecond = GetHalfEdgeFace(pHalfEdge->m_hOpposite);
}

FaceHandle_t CPolygonMesh::GetFaceOfEdge(const HalfEdgeHandle_t& h) const
{
	const HalfEdge_t* pHalfEdge = m_Topology.m_HalfEdges.Get(h);
	if (!pHalfEdge)
		return InvalidFaceHandle();
	// The side of h is preferred, and the opposite is asked only when h's side names no face, so
	// an open edge gives its one face from either half-edge.
	if (pHalfEdge->m_hFace.HasIndex())
		return pHalfEdge->m_hFace;
	return GetHalfEdgeFace(pHalfEdge->m_hOpposite);
}

// For an edge between faces 3 and 5, asking with 3 gives 5, asking with 5 gives 3, and asking with
// 8 gives the invalid handle. An open far side gives the invalid handle too, so that result alone
// does not show that hFace is not on the edge.
FaceHandle_t CPolygonMesh::GetFaceAcrossEdge(const HalfEdgeHandle_t& h, const FaceHandle_t& hFace) const
{
	const HalfEdge_t* pHalfEdge = m_Topology.m_HalfEdges.Get(h);
	if (!pHalfEdge)
		return InvalidFaceHandle();
	const FaceHandle_t hOppositeFace = GetHalfEdgeFace(pHalfEdge->m_hOpposite);
	if (pHalfEdge->m_hFace == hFace)
		return hOppositeFace;
	if (hOppositeFace == hFace)
		return pHalfEdge->m_hFace;
	return InvalidFaceHandle();
}

// One side without a valid face is enough, so an edge with no faces at all is open as well. A
// handle that does not resolve also returns false, which therefore does not prove that two faces
// exist.
bool CPolygonMesh::IsOpenEdge(const HalfEdgeHandle_t& h) const
{
	const HalfEdge_t* pHalfEdge = m_Topology.m_HalfEdges.Get(h);
	if (!pHalfEdge)
		return false;
	return !m_Topology.m_Faces.IsValid(pHalfEdge->m_hFace) || !m_Topology.m_Faces.IsValid(GetHalfEdgeFace(pHalfEdge->m_hOpposite));
}

const ComponentHandleWithListPointer_t& CPolygonMesh::GetInvalidHandle(int nKind)
{
	switch (nKind)
	{
	case POLYGONMESH_VERTEX:
		return InvalidVertexHandle();
	case POLYGONMESH_HALFEDGE:
		return InvalidHalfEdgeHandle();
	case POLYGONMESH_EDGE:
		return InvalidEdgeHandle();
	// A kind not listed above also ends here and gets the invalid face handle.
	default:
		return InvalidFaceHandle();
	}
}

FaceHandle_t CPolygonMesh::GetFaceByRecordIndex(int nRecord) const
{
	// With four faces, records 0 to 3 pass, while -1 and 4 give the invalid handle.
	if (nRecord < 0 || nRecord >= m_Topology.m_Faces.Count())
		return InvalidFaceHandle();
	return m_Topology.m_Faces.HandleOfRecord(nRecord);
}

const char* CPolygonMesh::GetAddFaceResultString(int nCode)
{
	// The result code is the index into this table, so the order of the texts must match the
	// codes: 0 is success and 6 the failed allocation.
	static const char* const s_Texts[] = {
		"Face was successfully added",
		"Face did not have enough at least 3 vertices.",
		"Face specified an edge which already had two faces attached.",
		"Face specified a vertex which had edges attached, but none that were open.",
		"Face specified a vertex that had multiple open edges and did not connect to and existing edge.",
		"Face specified two edges that are connected by a vertex but have or more existing edges separating them.",
		"Allocation of the face failed (not a topology failure).",
	};
	// The bound comes from the table's size, so it follows when a text is added; now -1 and 7 both
	// get the fallback text.
	if (nCode < 0 || nCode >= static_cast<int>(sizeof(s_Texts) / sizeof(s_Texts[0])))
		return "Face add failed with an unknown result.";
	return s_Texts[nCode];
}
