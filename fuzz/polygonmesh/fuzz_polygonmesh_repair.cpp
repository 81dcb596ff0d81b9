// Fuzzes the repair of a loaded mesh: after RemoveInvalidComponents every face and half-edge is consistent,
// and the repaired mesh survives the removals and flips that editing runs on it.
#include "storedmeshinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
	StoredMeshFuzz::CReader in(pData, nSize);
	const StoredMeshFuzz::Arrays_t arrays = StoredMeshFuzz::Decode(in);
	CPolygonMesh mesh;
	StoredMeshFuzz::Load(mesh, arrays);
	StoredMeshFuzz::LoadData(in, mesh);
	mesh.RemoveInvalidComponents();
	StoredMeshFuzz::RequireConsistent(mesh);
	mesh.RemoveIsolatedVertices();
	StoredMeshFuzz::RequireConsistent(mesh);

	mesh.FlipAllFaces();
	StoredMeshFuzz::RequireConsistent(mesh);
	const uint8_t nVertex = in.Byte();
	if (mesh.GetVertexCount() > 0)
	{
		mesh.RemoveVertex(mesh.m_Topology.m_Vertices.HandleOfRecord(nVertex % mesh.GetVertexCount()), (nVertex & 1) != 0);
		StoredMeshFuzz::RequireConsistent(mesh);
	}
	const uint8_t nEdge = in.Byte();
	if (mesh.GetHalfEdgeCount() > 0)
	{
		mesh.RemoveEdge(mesh.m_Topology.m_HalfEdges.HandleOfRecord(nEdge % mesh.GetHalfEdgeCount()), (nEdge & 1) != 0);
		StoredMeshFuzz::RequireConsistent(mesh);
	}
	return 0;
}
