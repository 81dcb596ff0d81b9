// The one-pass proof that a topology has nothing to repair: loaded and freshly built meshes are nearly always
// whole, and the per-half-edge checks (two ring walks and a parallel search each) cost far more than this.
//
// Each face ring is walked once and must close through half-edges of that face; as the rings are then disjoint,
// their lengths adding up to the count of half-edges with a face puts every such half-edge on its own face's ring.
// Likewise each vertex's fan (next of opposite) is walked once and must close through half-edges leaving that
// vertex, so the fans adding up to the half-edge count puts every half-edge in the fan of its start vertex, which
// is where the edge check and the parallel search look. A repeated end vertex in one fan is a parallel half-edge.
#include <meshutils/halfedgemesh.h>

#include <plinth0/utlvector.h>

bool CHalfEdgeMesh::HasNoInvalidComponents() const
{
	const int nHalfEdges = m_HalfEdges.Count();
	const int nVertices = m_Vertices.Count();

	// Each half-edge on its own: its pair, its two distinct end vertices, a next of its own face.
	int nWithFace = 0;
	for (int i = 0; i < nHalfEdges; ++i)
	{
		const HalfEdge_t& he = m_HalfEdges.m_Records[i];
		const HalfEdge_t* pOpposite = m_HalfEdges.Get(he.m_hOpposite);
		if (!pOpposite || pOpposite->m_hOpposite != m_HalfEdges.HandleOfRecord(i))
			return false;
		if (he.m_hVertex == pOpposite->m_hVertex || !m_Vertices.IsValid(he.m_hVertex))
			return false;
		if (he.m_hFace.HasIndex())
		{
			if (!m_Faces.IsValid(he.m_hFace))
				return false;
			++nWithFace;
		}
		else if (!m_Faces.IsValid(pOpposite->m_hFace))
		{
			return false;
		}
		const HalfEdge_t* pNext = m_HalfEdges.Get(he.m_hNext);
		if (!pNext || pNext->m_hFace != he.m_hFace || he.m_hNext == he.m_hOpposite)
			return false;
	}

	int nOnRings = 0;
	for (int i = 0; i < m_Faces.Count(); ++i)
	{
		const FaceHandle_t hFace = m_Faces.HandleOfRecord(i);
		const HalfEdgeHandle_t hStart = m_Faces.m_Records[i].m_hHalfEdge;
		HalfEdgeHandle_t h = hStart;
		int nSteps = 0;
		for (;;)
		{
			const HalfEdge_t* p = m_HalfEdges.Get(h);
			if (!p || p->m_hFace != hFace || ++nSteps > nHalfEdges)
				return false;
			h = p->m_hNext;
			if (h == hStart)
				break;
		}
		nOnRings += nSteps;
	}
	if (nOnRings != nWithFace)
		return false;

	// The last vertex record whose fan named each vertex as an end: a second naming in one fan is a parallel pair.
	// Most meshes checked are small (a loaded brush has eight vertices): their marks fit on the stack.
	CUtlVectorFixedGrowable<int, 256> lastFan;
	lastFan.AddMultipleToTailUninitialized(nVertices);
	for (int& nLast : lastFan)
		nLast = -1;
	int nInFans = 0;
	for (int i = 0; i < nVertices; ++i)
	{
		const HalfEdgeHandle_t hStart = m_Vertices.m_Records[i].m_hHalfEdge;
		if (hStart == HalfEdgeHandle_t{})
			continue; // isolated; a half-edge leaving it is then counted in no fan
		const VertexHandle_t hVertex = m_Vertices.HandleOfRecord(i);
		HalfEdgeHandle_t h = hStart;
		int nSteps = 0;
		for (;;)
		{
			const HalfEdge_t* p = m_HalfEdges.Get(h);
			if (!p || ++nSteps > nHalfEdges)
				return false;
			// Every half-edge's opposite is valid and its vertex too (checked above).
			const HalfEdge_t& opposite = m_HalfEdges.Record(p->m_hOpposite);
			if (opposite.m_hVertex != hVertex)
				return false;
			int& nLast = lastFan[m_Vertices.RecordIndex(p->m_hVertex)];
			if (nLast == i)
				return false;
			nLast = i;
			h = opposite.m_hNext;
			if (h == hStart)
				break;
		}
		nInFans += nSteps;
	}
	return nInFans == nHalfEdges;
}
