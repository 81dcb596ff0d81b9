// Reading and writing the subdivision samples of editor-mesh corners in the subdivision tests.
#pragma once

#include "dravikpolymeshtestsupport.h"

namespace DravikMeshTest
{
// Every corner's patch grid in face order from the first half-edge.
inline std::vector<HalfEdgeHandle_t> Corners(const CPolygonMesh& mesh, const FaceHandle_t& hFace)
{
	std::vector<HalfEdgeHandle_t> corners;
	HalfEdgeHandle_t h = mesh.GetFaceFirstHalfEdge(hFace);
	for (int i = 0; i < mesh.GetFaceVertexCount(hFace); ++i, h = mesh.GetHalfEdgeNext(h))
		corners.push_back(h);
	return corners;
}

// The block of a corner in a subdivision stream of the type T; null without one.
template <class T>
T* SampleBlock(CPolygonMesh& mesh, const HalfEdgeHandle_t& hCorner, const char* pszStream)
{
	const PolygonMeshStreamId_t id = mesh.m_FaceVertexData.m_SubdivisionTable.FindStream(pszStream, 0);
	CPolygonMeshDataPoolSet* pPools = id == POLYGONMESH_INVALID_STREAM ? nullptr : mesh.m_FaceVertexData.GetPoolSet(GetStreamDataType(id));
	const int nRecord = mesh.GetFaceVertexDataIndex(hCorner);
	if (!pPools || !pPools->m_bUsed[GetStreamSlot(id)] || !pPools->m_Blocks[GetStreamSlot(id)].IsValidIndex(nRecord))
		return nullptr;
	return static_cast<T*>(pPools->m_Blocks[GetStreamSlot(id)][nRecord]);
}

inline Vector* Displacement(CPolygonMesh& mesh, const HalfEdgeHandle_t& hCorner)
{
	return SampleBlock<Vector>(mesh, hCorner, "displacement");
}

// The subdivision streams, then the faces' corners at the level, without any repair.
inline void Subdivide(CDravikPolyMesh& mesh, const std::vector<FaceHandle_t>& faces, int nLevel)
{
	mesh.EnsureSubdivisionStreams();
	for (const FaceHandle_t& hFace : faces)
		mesh.CPolygonMesh::SetFaceSubdivisionLevel(hFace, nLevel);
}

inline void ExpectNear(const Vector& a, const Vector& b, const char* pszWhat, float flTolerance = 1e-5f)
{
	EXPECT_NEAR(a.x, b.x, flTolerance) << pszWhat;
	EXPECT_NEAR(a.y, b.y, flTolerance) << pszWhat;
	EXPECT_NEAR(a.z, b.z, flTolerance) << pszWhat;
}
} // namespace DravikMeshTest
