// A weld's look-up of its representative's fan (not part of the public interface). A weld asks, for each member it
// tries, whether an edge joins the representative to the member and, when none does, which is the representative's
// one open side. A refused weld changes nothing, so while refusals follow each other against one representative its
// fan stays as it was: the steps of its first walk are kept, and each further member is looked up instead of walking
// the whole fan again. A representative welded from many loose faces (the centre of a fan of separate triangles)
// would otherwise be walked once for every refusal.
#pragma once

#include <meshutils/halfedgemesh.h>
#include <plinth0/utlvector.h>

class CWeldFanLookup
{
public:
	// The first half-edge leaving hA, in fan order, that reaches hB; when none does, *pSoleOpen is hA's one open
	// outgoing half-edge (invalid with none or several), else invalid. The caller keeps the mesh as it is between
	// two calls, or calls Forget after changing it.
	HalfEdgeHandle_t FindJoinOrSoleOpen(const CHalfEdgeMesh& mesh, const VertexHandle_t& hA, const VertexHandle_t& hB,
	                                    HalfEdgeHandle_t* pSoleOpen);
	// After anything that may have changed the mesh's topology.
	void Forget()
	{
		m_hVertex = VertexHandle_t{};
		m_bRead = false;
	}

	// Fans up to this many half-edges are searched step by step; longer ones are sorted by reached vertex.
	static constexpr int MAX_SCANNED_FAN = 16;

private:
	struct Target_t
	{
		uint32 m_nVertex; // the handle the half-edge reaches
		int m_nStep;      // its place in the fan walk
		HalfEdgeHandle_t m_hHalfEdge;
	};
	// The plain search, keeping its steps.
	HalfEdgeHandle_t WalkFan(const CHalfEdgeMesh& mesh, const VertexHandle_t& hA, const VertexHandle_t& hB,
	                         HalfEdgeHandle_t* pSoleOpen);

	VertexHandle_t m_hVertex; // the vertex asked about last, since the last change
	bool m_bRead = false;     // whether its whole fan is in the table
	bool m_bSorted = false;   // whether the table is by reached vertex, then by fan step (else in fan order)
	int m_nOpen = 0;
	HalfEdgeHandle_t m_hFirstOpen;
	CUtlVectorFixedGrowable<Target_t, MAX_SCANNED_FAN> m_Targets;
};
