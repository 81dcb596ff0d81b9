// Visibility of edges and vertices under a hide mask, and the edge loops through a list of edges.
#include <mapdoclib/meshes/dravikpolymesh.h>

#include <plinth0/utlhashmap.h>

bool CDravikPolyMesh::IsEdgeVisible(const HalfEdgeHandle_t& hEdge, int nHideMask) const
{
	// A face is shown when none of the mask's bits is in its flags and its material is shown; an edge is shown
	// when a face on either side is. A mesh without face flags has no hidden state to answer from.
	return IsEdgeIncluded(hEdge, nHideMask);
}

bool CDravikPolyMesh::IsVertexVisible(const VertexHandle_t& hVertex, int nHideMask) const
{
	return IsVertexIncluded(hVertex, nHideMask);
}

namespace
{
// Canonical edges already gathered, so each edge is listed once however many loops pass through it.
class CEdgeGatherer
{
public:
	CEdgeGatherer(const CPolygonMesh& mesh, PolygonMeshHandleList_t& out) : m_Mesh(mesh), m_Out(out) {}

	void Add(const EdgeHandle_t& hEdge)
	{
		const EdgeHandle_t hCanonical = m_Mesh.GetEdgeFromHalfEdge(hEdge);
		if (!hCanonical.HasIndex() || m_Seen.Find(hCanonical.m_nHandle) >= 0)
			return;
		m_Seen.Insert(hCanonical.m_nHandle, 0);
		m_Out.AddToTail(hCanonical);
	}
	void AddAll(const PolygonMeshHandleList_t& edges)
	{
		for (const EdgeHandle_t& hEdge : edges)
			Add(hEdge);
	}

private:
	const CPolygonMesh& m_Mesh;
	PolygonMeshHandleList_t& m_Out;
	CUtlHashMap<uint32, int> m_Seen;
};
} // namespace

void CDravikPolyMesh::FindEdgeLoops(const PolygonMeshHandleList_t& edges, PolygonMeshHandleList_t& out) const
{
	out.RemoveAll();
	CEdgeGatherer gathered(*this, out);

	// Connected runs of the given edges that already close on themselves are loops as they stand.
	CUtlVector<PolygonMeshHandleList_t> groups;
	GroupConnectedEdges(edges.Base(), edges.Count(), groups);
	CUtlHashMap<uint32, int> inClosedGroup;
	CUtlVector<EdgeHandle_t> ordered;
	for (const PolygonMeshHandleList_t& group : groups)
	{
		if (group.Count() < 2)
			continue;
		ordered.SetCount(group.Count());
		if (OrderEdgesAsPathOrLoop(group.Base(), group.Count(), ordered.Base()) != EDGECHAIN_LOOP)
			continue;
		gathered.AddAll(group);
		for (const EdgeHandle_t& hEdge : group)
			inClosedGroup.Insert(GetEdgeFromHalfEdge(hEdge).m_nHandle, 0);
	}

	// Every other edge contributes the loop through it: across its vertices from edge to continuing edge, or
	// along the border for an open edge.
	PolygonMeshHandleList_t loop;
	for (const EdgeHandle_t& hGiven : edges)
	{
		const EdgeHandle_t hEdge = GetEdgeFromHalfEdge(hGiven);
		if (!m_Topology.IsHalfEdgeValid(hEdge) || inClosedGroup.Find(hEdge.m_nHandle) >= 0)
			continue;
		loop.RemoveAll();
		if (IsOpenEdge(hEdge))
			GetOpenLoopEdges(hEdge, loop);
		else
			GetEdgeLoop(hEdge, 0, loop);
		gathered.AddAll(loop);
	}
}
