// Building a polygon mesh from fuzzed face tables (any vertex and corner indices, negative ones included),
// then welding it; every face and edge left must pass the consistency tests and every record must have its
// data elements.
#include "polygonmeshfuzzcheck.h"

#include <meshutils/polygonmesh.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace polygonmeshfuzz;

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
