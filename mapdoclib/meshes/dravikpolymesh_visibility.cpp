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

// The half-edges from which a loop walk is known to give a loop already walked. A border walk that came back to
// its start went round a cycle, and a walk from any open half-edge of it goes round the same cycle. An edge loop
// that closed is a cycle of its steps, and a walk from any of its half-edges goes round it in the same direction.
// An open edge loop gives the same loop from either half-edge of any of its edges only when every step along it
// can be taken back (the step from the opposite of where it arrives returns to the opposite of where it left),
// which holds around every vertex whose outgoing half-edges form one fan; a loop through a damaged vertex is left
// to be walked from each of its edges.
class CWalkedLoops
{
public:
	explicit CWalkedLoops(const CPolygonMesh& mesh) : m_Topology(mesh.GetTopology()) {}

	bool IsKnown(const EdgeHandle_t& hEdge, bool bOpen) const
	{
		const HalfEdgeHandle_t hFrom = bOpen ? m_Topology.GetOpenHalfEdge(hEdge) : hEdge;
		return (bOpen ? m_Border : m_Loop).Find(hFrom.m_nHandle) >= 0;
	}

	// The border walk from the open half-edge of the edge, which listed nListed half-edges.
	void AddBorder(const EdgeHandle_t& hEdge, int nListed)
	{
		const HalfEdgeHandle_t hOpen = m_Topology.GetOpenHalfEdge(hEdge);
		m_Chain.RemoveAll();
		HalfEdgeHandle_t h = hOpen;
		for (int i = 0; i < nListed && m_Topology.IsHalfEdgeValid(h); ++i, h = m_Topology.GetHalfEdgeNext(h))
			m_Chain.AddToTail(h);
		if (m_Chain.Count() != nListed || !(h == hOpen))
			return;
		for (const HalfEdgeHandle_t& hMember : m_Chain)
			m_Border.Insert(hMember.m_nHandle, 0);
	}

	// The edge loop walk from the half-edge, which listed nListed edges.
	void AddLoop(const HalfEdgeHandle_t& hStart, int nListed)
	{
		// Forward from the start, as the walk steps.
		m_Chain.RemoveAll();
		m_Chain.AddToTail(hStart);
		HalfEdgeHandle_t h = Step(hStart);
		for (; m_Topology.IsHalfEdgeValid(h) && !(h == hStart) && m_Chain.Count() < nListed; h = Step(h))
			m_Chain.AddToTail(h);
		if (h == hStart)
		{
			if (m_Chain.Count() == nListed)
			{
				for (const HalfEdgeHandle_t& hMember : m_Chain)
					m_Loop.Insert(hMember.m_nHandle, 0);
			}
			return;
		}
		if (m_Topology.IsHalfEdgeValid(h))
			return; // stopped by the count: not the walk that was made
		// Backward: the steps from the start's opposite, which must retrace the forward steps in reverse beyond
		// the start; the whole run, read in the forward direction, must then be reversible step by step.
		m_Back.RemoveAll();
		const HalfEdgeHandle_t hBack = m_Topology.GetHalfEdgeOpposite(hStart);
		for (h = Step(hBack); m_Topology.IsHalfEdgeValid(h) && !(h == hBack) && m_Chain.Count() + m_Back.Count() < nListed; h = Step(h))
			m_Back.AddToTail(h);
		if (m_Topology.IsHalfEdgeValid(h) || m_Chain.Count() + m_Back.Count() != nListed)
			return;
		m_Run.RemoveAll();
		for (int i = m_Back.Count() - 1; i >= 0; --i)
			m_Run.AddToTail(m_Topology.GetHalfEdgeOpposite(m_Back[i]));
		for (const HalfEdgeHandle_t& hMember : m_Chain)
			m_Run.AddToTail(hMember);
		for (int i = 0; i < m_Run.Count(); ++i)
		{
			const HalfEdgeHandle_t hNext = i + 1 < m_Run.Count() ? m_Run[i + 1] : HalfEdgeHandle_t{};
			const HalfEdgeHandle_t hPrevOpposite = i > 0 ? m_Topology.GetHalfEdgeOpposite(m_Run[i - 1]) : HalfEdgeHandle_t{};
			if (!(Step(m_Run[i]) == hNext) || !(Step(m_Topology.GetHalfEdgeOpposite(m_Run[i])) == hPrevOpposite))
				return;
		}
		for (const HalfEdgeHandle_t& hMember : m_Run)
		{
			m_Loop.Insert(hMember.m_nHandle, 0);
			m_Loop.Insert(m_Topology.GetHalfEdgeOpposite(hMember).m_nHandle, 0);
		}
	}

private:
	HalfEdgeHandle_t Step(const HalfEdgeHandle_t& h) const { return m_Topology.GetNextEdgeLoopHalfEdge(h, 0); }

	const CHalfEdgeMesh& m_Topology;
	CUtlHashMap<uint32, int> m_Border;
	CUtlHashMap<uint32, int> m_Loop;
	PolygonMeshHandleList_t m_Chain, m_Back, m_Run;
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
	// along the border for an open edge. A given edge whose walk is known to give a loop already gathered adds
	// nothing and is not walked again: many given edges on one long loop would each walk all of it.
	CWalkedLoops walked(*this);
	PolygonMeshHandleList_t loop;
	for (const EdgeHandle_t& hGiven : edges)
	{
		const EdgeHandle_t hEdge = GetEdgeFromHalfEdge(hGiven);
		if (!m_Topology.IsHalfEdgeValid(hEdge) || inClosedGroup.Find(hEdge.m_nHandle) >= 0)
			continue;
		const bool bOpen = IsOpenEdge(hEdge);
		if (walked.IsKnown(hEdge, bOpen))
			continue;
		loop.RemoveAll();
		if (bOpen)
		{
			GetOpenLoopEdges(hEdge, loop);
			walked.AddBorder(hEdge, loop.Count());
		}
		else
		{
			GetEdgeLoop(hEdge, 0, loop);
			walked.AddLoop(hEdge, loop.Count());
		}
		gathered.AddAll(loop);
	}
}
