// Subdivision over fuzzed meshes: a mesh built from a fuzzed face table and welded gets fuzzed face levels and
// displacement, its patches are evaluated (normals, seams, stream values), a face is cut inside an edit that
// remaps its samples, and the subdivided faces are baked; afterwards every face and edge must pass the
// consistency tests and every record must have its data elements.
#include <meshutils/polygonmesh.h>
#include <meshutils/polygonmeshsubdivvalues.h>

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
	const int nVertices = in.Byte() % 24 + 3;
	CPolygonMeshComponentData vertices;
	const PolygonMeshStreamId_t idPosition = vertices.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	for (int i = 0; i < nVertices; ++i)
	{
		vertices.AppendElement(ComponentHandleWithListPointer_t{});
		const uint8_t b = in.Byte();
		vertices.GetStreamValues<Vector>(idPosition)[i] = Vector(float(b & 3), float((b >> 2) & 3), float((b >> 4) & 3));
	}
	CPolygonMeshComponentData corners(ComponentHandleWithListPointer_t{}, true);
	const PolygonMeshStreamId_t idTexcoord = corners.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	CPolygonMeshComponentData faces;
	std::vector<int> sizes, vertexIndices, cornerIndices;
	const int nFaces = in.Byte() % 12;
	for (int f = 0; f < nFaces; ++f)
	{
		const int nSize = in.Byte() % 4 + 3;
		sizes.push_back(nSize);
		for (int j = 0; j < nSize; ++j)
		{
			vertexIndices.push_back(in.Byte() % nVertices);
			const int nCorner = corners.AddFaceVertexElement(ComponentHandleWithListPointer_t{});
			corners.GetStreamValues<Vector2D>(idTexcoord)[nCorner] = Vector2D(float(nCorner), 1.0f);
			cornerIndices.push_back(nCorner);
		}
		faces.AppendElement(ComponentHandleWithListPointer_t{});
	}
	CPolygonMesh mesh;
	mesh.BuildFromFaceArrays(vertices, sizes.data(), nFaces, vertexIndices.data(), cornerIndices.data(), corners, faces, nullptr, 0, nullptr);
	PolygonMeshHandleList_t all;
	mesh.GetTopology().GetAllVertices(all);
	mesh.MergeVerticesWithinDistance(all, 0.001f, false, true, nullptr);
	CheckMesh(mesh);

	// Subdivision streams: displacement, and texture coordinates bound to their samples.
	CPolygonMeshComponentData& fv = mesh.GetFaceVertexData();
	const PolygonMeshStreamId_t idDisplacement = fv.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_VEC3, "displacement", 0, 0, 1, nullptr, -1);
	fv.GetPoolSet(POLYGONMESH_DATA_VEC3)->SetSlotUsed(GetStreamSlot(idDisplacement), true);
	const PolygonMeshStreamId_t idSamples = fv.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_VEC2, "texcoord", 0, 0, 1, nullptr, -1);
	fv.GetPoolSet(POLYGONMESH_DATA_VEC2)->SetSlotUsed(GetStreamSlot(idSamples), true);
	const PolygonMeshStreamId_t idUv = fv.GetStreamTable().GetStandardStream(PMSA_TEXCOORD);
	if (idUv != POLYGONMESH_INVALID_STREAM)
	{
		PolygonMeshStreamInfo_t& info = fv.GetStreamTable().m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_VEC2, GetStreamSlot(idUv))];
		info.m_nBindingTargetDataType = POLYGONMESH_DATA_VEC2;
		info.m_nBindingTargetSlot = uint8(GetStreamSlot(idSamples));
	}
	mesh.SetSmoothingAngle(float(in.Byte()), false);
	PolygonMeshHandleList_t faceList;
	mesh.GetTopology().GetAllFaces(faceList);
	for (const FaceHandle_t& hFace : faceList)
		mesh.SetFaceSubdivisionLevel(hFace, in.Byte() % 3);
	PolygonMeshHandleList_t halfEdges;
	mesh.GetTopology().GetAllHalfEdges(halfEdges);
	Vector positions[289], normals[289];
	for (const HalfEdgeHandle_t& h : halfEdges)
	{
		const int n = mesh.GetPatchPositions(h, positions, nullptr, 289);
		for (int s = 0; s < n; ++s)
			positions[s].z += float(in.Byte() % 5) * 0.25f;
		if (n > 0)
			mesh.SetPatchDisplacementFromPositions(h, positions, n);
	}
	for (const HalfEdgeHandle_t& h : halfEdges)
		mesh.GetPatchPositions(h, nullptr, nullptr, positions, normals, nullptr, 289);
	CUtlVector<float> values;
	for (const FaceHandle_t& hFace : faceList)
	{
		mesh.EvaluateFaceSubdivisionVertexData(hFace, values);
		mesh.EvaluateFaceSubdivisionFaceVertexData(hFace, values);
	}

	// A cut across a face: its samples are remapped when the edit closes.
	if (faceList.Count() > 0)
	{
		const FaceHandle_t hFace = faceList[in.Byte() % faceList.Count()];
		PolygonMeshHandleList_t loop;
		if (mesh.GetFaceVertices(hFace, loop) && loop.Count() >= 4)
			mesh.AddEdgeToFace(hFace, loop[0], loop[2], nullptr);
		CheckMesh(mesh);
	}

	mesh.GetTopology().GetAllFaces(faceList);
	PolygonMeshHandleList_t baked, edges;
	mesh.BakeFaceSubdivision(faceList.Base(), faceList.Count(), (in.Byte() & 1) != 0, &baked, &edges);
	CheckMesh(mesh);
	return 0;
}
