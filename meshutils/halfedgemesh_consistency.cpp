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

namespace
{
// Record indices of a half-edge's opposite, next and end vertex, found once by the first pass: the walks that follow
// step through records, every handle they would look up having been proven valid there.
struct HalfEdgeLinks_t
{
	int32 m_nOpposite;
	int32 m_nNext;
	int32 m_nVertex;
};
} // namespace

bool CHalfEdgeMesh::HasNoInvalidComponents() const
{
	const int nHalfEdges = m_HalfEdges.Count();
	const int nVertices = m_Vertices.Count();
	const HalfEdge_t* pRecords = m_HalfEdges.m_Records.Base();

	// Most meshes checked are small (a loaded brush has 24 half-edges and eight vertices): the links and marks fit on
	// the stack.
	CUtlVectorFixedGrowable<HalfEdgeLinks_t, 128> links;
	links.AddMultipleToTailUninitialized(nHalfEdges);

	// Each half-edge on its own: its pair, its two distinct end vertices, a next of its own face.
	int nWithFace = 0;
	for (int i = 0; i < nHalfEdges; ++i)
	{
		const HalfEdge_t& he = pRecords[i];
		const int nOpposite = m_HalfEdges.RecordIndex(he.m_hOpposite);
		if (nOpposite < 0)
			return false;
		const HalfEdge_t& opposite = pRecords[nOpposite];
		if (opposite.m_hOpposite != m_HalfEdges.HandleOfRecord(i))
			return false;
		const int nVertex = m_Vertices.RecordIndex(he.m_hVertex);
		if (he.m_hVertex == opposite.m_hVertex || nVertex < 0)
			return false;
		if (he.m_hFace.HasIndex())
		{
			if (!m_Faces.IsValid(he.m_hFace))
				return false;
			++nWithFace;
		}
		else if (!m_Faces.IsValid(opposite.m_hFace))
		{
			return false;
		}
		const int nNext = m_HalfEdges.RecordIndex(he.m_hNext);
		if (nNext < 0 || pRecords[nNext].m_hFace != he.m_hFace || he.m_hNext == he.m_hOpposite)
			return false;
		links[i] = HalfEdgeLinks_t{nOpposite, nNext, nVertex};
	}

	// A ring's first half-edge is looked up; every later one is the next of a half-edge, valid by the pass above.
	int nOnRings = 0;
	for (int i = 0; i < m_Faces.Count(); ++i)
	{
		const FaceHandle_t hFace = m_Faces.HandleOfRecord(i);
		const HalfEdgeHandle_t hStart = m_Faces.m_Records[i].m_hHalfEdge;
		int nRecord = m_HalfEdges.RecordIndex(hStart);
		if (nRecord < 0)
			return false;
		int nSteps = 0;
		for (;;)
		{
			const HalfEdge_t& he = pRecords[nRecord];
			if (he.m_hFace != hFace || ++nSteps > nHalfEdges)
				return false;
			if (he.m_hNext == hStart)
				break;
			nRecord = links[nRecord].m_nNext;
		}
		nOnRings += nSteps;
	}
	if (nOnRings != nWithFace)
		return false;

	// The last vertex record whose fan named each vertex as an end: a second naming in one fan is a parallel pair.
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
		int nRecord = m_HalfEdges.RecordIndex(hStart);
		if (nRecord < 0)
			return false;
		int nSteps = 0;
		for (;;)
		{
			if (++nSteps > nHalfEdges)
				return false;
			// Every half-edge's opposite and next are valid and its vertex too (checked above).
			const HalfEdgeLinks_t& link = links[nRecord];
			const HalfEdge_t& opposite = pRecords[link.m_nOpposite];
			if (opposite.m_hVertex != hVertex)
				return false;
			int& nLast = lastFan[link.m_nVertex];
			if (nLast == i)
				return false;
			nLast = i;
			if (opposite.m_hNext == hStart)
				break;
			nRecord = links[link.m_nOpposite].m_nNext;
		}
		nInFans += nSteps;
	}
	return nInFans == nHalfEdges;
}
