// Building a polygon mesh from fuzzed face tables (any vertex and corner indices, negative ones included),
// then welding it; every face and edge left must pass the consistency tests and every record must have its
// data elements.
#include <meshutils/polygonmesh.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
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

void Check(bool b)
{
	if (!b)
		std::abort();
}

void CheckMesh(const CPolygonMesh& mesh)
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	Reader in{data, size};
	const int nVertices = in.Byte() % 48 + 1;
	CPolygonMeshComponentData vertices;
	const PolygonMeshStreamId_t idPosition = vertices.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	for (int i = 0; i < nVertices; ++i)
	{
		vertices.AppendElement(ComponentHandleWithListPointer_t{});
		// Positions on a coarse grid, nudged below the weld distance, so welds are common.
		const uint8_t b = in.Byte();
		vertices.GetStreamValues<Vector>(idPosition)[i] =
			Vector(float(b & 3), float((b >> 2) & 3), float((b >> 4) & 3) + ((b & 0x40) ? 0.0005f : 0.0f));
	}
	CPolygonMeshComponentData corners(ComponentHandleWithListPointer_t{}, true);
	const PolygonMeshStreamId_t idTexcoord = corners.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	CPolygonMeshComponentData faces;
	faces.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
	std::vector<int> sizes, vertexIndices, cornerIndices;
	const int nFaces = in.Byte() % 24;
	for (int f = 0; f < nFaces; ++f)
	{
		const int nSize = in.Byte() % 8;
		sizes.push_back(nSize);
		for (int j = 0; j < nSize; ++j)
		{
			vertexIndices.push_back(int(int8_t(in.Byte())) % (nVertices + 2));
			const int nCorner = corners.AddFaceVertexElement(ComponentHandleWithListPointer_t{});
			corners.GetStreamValues<Vector2D>(idTexcoord)[nCorner] = Vector2D(float(nCorner), 0.0f);
			cornerIndices.push_back(int(int8_t(in.Byte())));
		}
		faces.AppendElement(ComponentHandleWithListPointer_t{});
	}
	CPolygonMesh mesh;
	CUtlVector<AddFaceResult_t> results;
	const int nBuilt = mesh.BuildFromFaceArrays(vertices, sizes.data(), nFaces, vertexIndices.data(), cornerIndices.data(), corners,
		faces, nullptr, 0, &results);
	Check(nBuilt <= nFaces && results.Count() == nFaces);
	CheckMesh(mesh);
	PolygonMeshHandleList_t all;
	mesh.GetTopology().GetAllVertices(all);
	mesh.MergeVerticesWithinDistance(all, 0.001f, false, true, nullptr);
	CheckMesh(mesh);
	return 0;
}
