// Appending another polygon mesh: its records after ours in its dense order, its data elements with streams
// paired by name, its materials, and the translation of handle lists of the other mesh into ours.
#include <meshutils/polygonmesh.h>

namespace
{
// Maps a handle of the other mesh to ours by dense position: newHandles[k] is the handle our list
// gave to the other list's record k. An unset handle, or one whose record lies outside newHandles,
// becomes an empty handle.
template <class List>
ComponentHandleWithListPointer_t Translate(const List& otherList, const PolygonMeshHandleList_t& newHandles,
	const ComponentHandleWithListPointer_t& h)
{
	if (!h.HasIndex())
		return ComponentHandleWithListPointer_t{};
	const int nRecord = otherList.RecordIndex(h);
	return nRecord >= 0 && nRecord < newHandles.Count() ? newHandles[nRecord] : ComponentHandleWithListPointer_t{};
}
} // namespace

// Copies the connectivity only. Each m_nData and m_Data still names an element of the other mesh
// afterwards, and CPolygonMesh::AppendMesh shifts them once the data sets are appended.
bool CHalfEdgeMesh::AppendMesh(const CHalfEdgeMesh& other, PolygonMeshHandleList_t* pNewVertices, PolygonMeshHandleList_t* pNewHalfEdges,
	PolygonMeshHandleList_t* pNewFaces)
{
	const int nv = other.m_Vertices.Count(), nh = other.m_HalfEdges.Count(), nf = other.m_Faces.Count();
	// The sums are made in 64 bits so that they cannot wrap before the comparison. Refusing here,
	// before any allocation, leaves this mesh unchanged.
	if (int64(m_Vertices.Count()) + nv > POLYGONMESH_MAX_RECORDS || int64(m_HalfEdges.Count()) + nh > POLYGONMESH_MAX_RECORDS ||
		int64(m_Faces.Count()) + nf > POLYGONMESH_MAX_RECORDS || &other == this)
		return false;
	PolygonMeshHandleList_t vertices, halfEdges, faces;
	vertices.SetCount(nv);
	halfEdges.SetCount(nh);
	faces.SetCount(nf);
	// All three lists get their new handles before any record is filled, because records point
	// forward and across lists: half-edge 0 may name half-edge 5 as its next, and a vertex names a
	// half-edge.
	m_Vertices.AllocateComponents(nv, vertices.Base());
	m_HalfEdges.AllocateComponents(nh, halfEdges.Base());
	m_Faces.AllocateComponents(nf, faces.Base());
	for (int i = 0; i < nv; ++i)
	{
		const Vertex_t& from = other.m_Vertices.m_Records[i];
		Vertex_t& to = m_Vertices.Record(vertices[i]);
		to.m_nData = from.m_nData;
		to.m_hHalfEdge = Translate(other.m_HalfEdges, halfEdges, from.m_hHalfEdge);
	}
	for (int i = 0; i < nh; ++i)
	{
		const HalfEdge_t& from = other.m_HalfEdges.m_Records[i];
		HalfEdge_t& to = m_HalfEdges.Record(halfEdges[i]);
		to.m_Data = from.m_Data;
		to.m_hVertex = Translate(other.m_Vertices, vertices, from.m_hVertex);
		to.m_hOpposite = Translate(other.m_HalfEdges, halfEdges, from.m_hOpposite);
		to.m_hNext = Translate(other.m_HalfEdges, halfEdges, from.m_hNext);
		to.m_hFace = Translate(other.m_Faces, faces, from.m_hFace);
	}
	for (int i = 0; i < nf; ++i)
	{
		const Face_t& from = other.m_Faces.m_Records[i];
		Face_t& to = m_Faces.Record(faces[i]);
		to.m_nData = from.m_nData;
		to.m_hHalfEdge = Translate(other.m_HalfEdges, halfEdges, from.m_hHalfEdge);
	}
	if (pNewVertices)
		*pNewVertices = vertices;
	if (pNewHalfEdges)
		*pNewHalfEdges = halfEdges;
	if (pNewFaces)
		*pNewFaces = faces;
	return true;
}

// Pairs the topology append with the data sets: records first, then elements, then the indexes and
// owners that tie the two together. The four list parameters from pVertices on are read and
// written: they come in with handles of the other mesh and leave with ours.
bool CPolygonMesh::AppendMesh(const CPolygonMesh& other, PolygonMeshHandleList_t* pNewVertices, PolygonMeshHandleList_t* pNewFaces,
	PolygonMeshHandleList_t* pVertices, PolygonMeshHandleList_t* pHalfEdges, PolygonMeshHandleList_t* pEdges,
	PolygonMeshHandleList_t* pFaces)
{
	// Every layout conflict is checked before the topology grows, so a refusal leaves no records
	// without elements.
	if (&other == this || m_VertexData.StreamLayoutConflicts(other.m_VertexData) ||
		m_FaceVertexData.StreamLayoutConflicts(other.m_FaceVertexData) || m_EdgeData.StreamLayoutConflicts(other.m_EdgeData) ||
		m_FaceData.StreamLayoutConflicts(other.m_FaceData) || m_FaceVertexData.SubdivisionLayoutConflicts(other.m_FaceVertexData))
		return false;
	PolygonMeshHandleList_t vertices, halfEdges, faces;
	if (!m_Topology.AppendMesh(other.m_Topology, &vertices, &halfEdges, &faces))
		return false;
	// These counts are the offsets for the copied indexes, so they must be read before AppendFrom
	// enlarges the sets. With 8 vertex elements here, the other mesh's element 3 becomes 11.
	const int nVertexData = m_VertexData.GetElementCount();
	const int nCornerData = m_FaceVertexData.GetElementCount();
	const int nEdgeData = m_EdgeData.GetElementCount();
	const int nFaceData = m_FaceData.GetElementCount();
	m_VertexData.AppendFrom(other.m_VertexData);
	m_FaceVertexData.AppendFrom(other.m_FaceVertexData);
	m_EdgeData.AppendFrom(other.m_EdgeData);
	m_FaceData.AppendFrom(other.m_FaceData);

	// The copied records still name the other mesh's elements: shift them and point the owners back. A record
	// without an element (-1, as a damaged stored mesh loads) keeps none: shifted, it would name one of ours.
	auto shift = [](auto& nIndex, int nBy) {
		if (nIndex >= 0)
			nIndex += nBy;
	};
	// The owner entry is the way back from an element to its record. The removal callbacks use it
	// to repoint the record whose element was moved into a freed place, so it must name our
	// handle, not the other mesh's.
	auto owner = [](CPolygonMeshComponentData& data, int nIndex, const ComponentHandleWithListPointer_t& h) {
		if (nIndex >= 0 && nIndex < data.m_Owners.Count())
			data.m_Owners[nIndex] = h;
	};
	for (const VertexHandle_t& h : vertices)
	{
		Vertex_t& v = m_Topology.m_Vertices.Record(h);
		shift(v.m_nData, nVertexData);
		owner(m_VertexData, v.m_nData, h);
	}
	for (const HalfEdgeHandle_t& h : halfEdges)
	{
		HalfEdge_t& he = m_Topology.m_HalfEdges.Record(h);
		shift(he.m_Data.m_nFaceVertexDataIndex, nCornerData);
		owner(m_FaceVertexData, he.m_Data.m_nFaceVertexDataIndex, h);
		// Two opposite half-edges share one edge element. Each holds its own copy of the index and
		// is shifted once, and the element's owner is the edge handle rather than h itself.
		shift(he.m_Data.m_nEdgeDataIndex, nEdgeData);
		owner(m_EdgeData, he.m_Data.m_nEdgeDataIndex, m_Topology.GetEdgeFromHalfEdge(h));
	}
	for (const FaceHandle_t& h : faces)
	{
		Face_t& f = m_Topology.m_Faces.Record(h);
		shift(f.m_nData, nFaceData);
		owner(m_FaceData, f.m_nData, h);
	}
	if (other.m_Materials.Count() > 0)
	{
		CUtlVector<const char*> names;
		names.SetCount(other.m_Materials.Count());
		for (int i = 0; i < names.Count(); ++i)
			names[i] = other.m_Materials[i].m_Name.Get();
		// Names already in our list keep their place, and the missing ones are added at its end.
		// The pointers borrow the other mesh's strings, which need to last only for this call.
		FindOrAddMaterials(names.Base(), names.Count(), nullptr);
	}

	// Rewrites a list in place with its length and order kept; an entry that finds no record
	// becomes an empty handle.
	auto translate = [&](PolygonMeshHandleList_t* pList, auto& otherList, const PolygonMeshHandleList_t& newHandles, bool bEdges) {
		if (!pList)
			return;
		for (ComponentHandleWithListPointer_t& h : *pList)
		{
			h = Translate(otherList, newHandles, h);
			// An edge is named by one of its two half-edges, chosen by index in OnEdgeAdded.
			// Indexes in our list may order the pair differently, so the translated handle is
			// turned into our edge handle again.
			if (bEdges && m_Topology.IsHalfEdgeValid(h))
				h = m_Topology.GetEdgeFromHalfEdge(h);
		}
	};
	translate(pVertices, other.m_Topology.m_Vertices, vertices, false);
	translate(pHalfEdges, other.m_Topology.m_HalfEdges, halfEdges, false);
	translate(pEdges, other.m_Topology.m_HalfEdges, halfEdges, true);
	translate(pFaces, other.m_Topology.m_Faces, faces, false);
	if (pNewVertices)
		*pNewVertices = vertices;
	if (pNewFaces)
		*pNewFaces = faces;
	return true;
}
