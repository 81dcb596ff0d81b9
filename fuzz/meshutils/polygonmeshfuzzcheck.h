// What the polygon-mesh fuzz targets share: a byte reader that gives zeros past the end, and the consistency check
// every face, edge and record of a built or edited mesh must pass (a failure aborts, which the fuzzer reports).
#pragma once

#include <meshutils/polygonmesh.h>

#include <cstdint>
#include <cstdlib>

namespace polygonmeshfuzz
{
struct Reader
{
	const uint8_t* p;
	size_t n;
	uint8_t Byte()
	{
		if (n == 0)
			return 0;
		--n;
		return *p++;
	}
};

inline void Check(bool b)
{
	if (!b)
		std::abort();
}

inline void CheckMesh(const CPolygonMesh& mesh)
{
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	PolygonMeshHandleList_t handles;
	topology.GetAllFaces(handles);
	for (const FaceHandle_t& h : handles)
	{
		Check(topology.IsFaceValid(h));
		const int nData = topology.GetFaceRecord(h)->m_nData;
		Check(nData >= 0 && nData < mesh.GetFaceData().GetElementCount() && mesh.GetFaceData().m_Owners[nData] == h);
	}
	topology.GetAllHalfEdges(handles);
	for (const HalfEdgeHandle_t& h : handles)
	{
		Check(topology.IsEdgeValid(h));
		const EdgeDataPair_t& data = topology.GetHalfEdgeRecord(h)->m_Data;
		Check(data.m_nFaceVertexDataIndex >= 0 && data.m_nFaceVertexDataIndex < mesh.GetFaceVertexData().GetElementCount());
		Check(mesh.GetFaceVertexData().m_Owners[data.m_nFaceVertexDataIndex] == h);
		Check(data.m_nEdgeDataIndex >= 0 && data.m_nEdgeDataIndex < mesh.GetEdgeData().GetElementCount());
	}
	topology.GetAllVertices(handles);
	for (const VertexHandle_t& h : handles)
	{
		const int nData = topology.GetVertexRecord(h)->m_nData;
		Check(nData >= 0 && nData < mesh.GetVertexData().GetElementCount() && mesh.GetVertexData().m_Owners[nData] == h);
	}
	Check(mesh.GetVertexData().GetElementCount() == mesh.GetVertexCount());
	Check(mesh.GetFaceVertexData().GetElementCount() == mesh.GetHalfEdgeCount());
	Check(mesh.GetEdgeData().GetElementCount() == mesh.GetEdgeCount());
	Check(mesh.GetFaceData().GetElementCount() == mesh.GetFaceCount());
}
} // namespace polygonmeshfuzz
