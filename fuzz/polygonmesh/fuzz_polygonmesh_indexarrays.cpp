// Fuzzes rebuilding a polygon mesh's topology from stored index arrays: loading must refuse or take any
// arrays, and every check and export afterwards must end without a wild read.
#include "storedmeshinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
	StoredMeshFuzz::CReader in(pData, nSize);
	const StoredMeshFuzz::Arrays_t arrays = StoredMeshFuzz::Decode(in);
	CPolygonMesh mesh;
	StoredMeshFuzz::Load(mesh, arrays);
	StoredMeshFuzz::Probe(mesh);
	StoredMeshFuzz::Arrays_t exported;
	mesh.ExportTopologyArrays(&exported.m_VertexEdge, &exported.m_VertexData, &exported.m_EdgeVertex, &exported.m_EdgeOpposite,
		&exported.m_EdgeNext, &exported.m_EdgeFace, &exported.m_EdgeData, &exported.m_EdgeVertexData, &exported.m_FaceEdge,
		&exported.m_FaceData);
	// A loaded mesh exports the links it kept; reloading the export gives the same export again.
	CPolygonMesh again;
	StoredMeshFuzz::Load(again, exported);
	StoredMeshFuzz::Arrays_t second;
	again.ExportTopologyArrays(&second.m_VertexEdge, &second.m_VertexData, &second.m_EdgeVertex, &second.m_EdgeOpposite,
		&second.m_EdgeNext, &second.m_EdgeFace, &second.m_EdgeData, &second.m_EdgeVertexData, &second.m_FaceEdge, &second.m_FaceData);
	const auto same = [](const CUtlVector<int>& a, const CUtlVector<int>& b) {
		if (a.Count() != b.Count())
			return false;
		for (int i = 0; i < a.Count(); ++i)
			if (a[i] != b[i])
				return false;
		return true;
	};
	if (!same(exported.m_EdgeNext, second.m_EdgeNext) || !same(exported.m_EdgeFace, second.m_EdgeFace) ||
		!same(exported.m_VertexEdge, second.m_VertexEdge))
		abort();
	return 0;
}
