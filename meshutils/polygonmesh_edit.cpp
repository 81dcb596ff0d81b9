// Whole-mesh edits of the polygon mesh that keep every handle: flipping and storage reservation.
#include <meshutils/polygonmesh.h>
#include <meshutils/polygonmeshedit.h>

// Reverses the topology alone: unlike FlipAllFaces, it neither reassigns corner records nor
// rewrites subdivision samples.
void CPolygonMesh::FlipTopology()
{
	CPolygonMeshScopedEdit edit(this, "FlipAllFaces");
	m_Topology.FlipAllFaces();
}

// The arguments are additions to what the mesh already holds; a negative one counts as zero.
void CPolygonMesh::ReserveStorage(int nVertices, int nEdges, int nFaces)
{
	const int nVertexTotal = GetVertexCount() + (nVertices > 0 ? nVertices : 0);
	const int nHalfEdgeTotal = GetHalfEdgeCount() + 2 * (nEdges > 0 ? nEdges : 0);
	const int nFaceTotal = GetFaceCount() + (nFaces > 0 ? nFaces : 0);
	m_Topology.m_Vertices.Reserve(nVertexTotal);
	m_Topology.m_HalfEdges.Reserve(nHalfEdgeTotal);
	m_Topology.m_Faces.Reserve(nFaceTotal);
	m_VertexData.ReserveElements(nVertexTotal);
	// Corner data has one element per half-edge, edge data one per pair: 24 half-edges plus 6 new
	// edges reserve 36 and 18.
	m_FaceVertexData.ReserveFaceVertexElements(nHalfEdgeTotal);
	m_EdgeData.ReserveElements(nHalfEdgeTotal / 2);
	m_FaceData.ReserveElements(nFaceTotal);
}
