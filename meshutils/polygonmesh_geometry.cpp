// Face geometry of the polygon mesh: face positions, normals and frames, corner normals within their
// smoothing sector, triangle counts, and the distinct positions of a triangle soup.
#include <meshutils/polygonmesh.h>

#include "polygonmesh_internal.h"
#include "positionweld.h"

#include <mathlib/geometryqueries.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>

#include <cstring>

bool CPolygonMesh::GetFacePositionsAndCentroid(const FaceHandle_t& hFace, Vector* pOut, int nCapacity, Vector* pCentroid, int* pCount) const
{
	const PolygonMeshStreamId_t id = m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	return GetFacePositionsAndCentroid(hFace, m_VertexData.GetStreamValues<Vector>(id), m_VertexData.GetElementCount(),
		pOut, nCapacity, pCentroid, pCount);
}

bool CPolygonMesh::GetFacePositionsAndCentroid(const FaceHandle_t& hFace, const Vector* pPositions, int nPositions,
	Vector* pOut, int nCapacity, Vector* pCentroid, int* pCount) const
{
	// A caller that sizes a second buffer from the count, or reads the centroid, sees no corners and the origin
	// when the positions cannot be read.
	if (pCentroid)
		*pCentroid = Vector(0.0f, 0.0f, 0.0f);
	if (pCount)
		*pCount = 0;
	if (!pPositions)
		return false;
	const int nCorners = m_Topology.GetFaceHalfEdgeCount(hFace);
	if (pCount)
		*pCount = nCorners;
	if (nCorners == 0)
		return false;
	Vector sum(0.0f, 0.0f, 0.0f);
	int nWritten = 0;
	const HalfEdgeHandle_t hStart = m_Topology.GetFaceHalfEdge(hFace);
	HalfEdgeHandle_t h = hStart;
	for (int i = 0; i < nCorners && nWritten < nCapacity; ++i)
	{
		const Vertex_t* pVertex = m_Topology.GetVertexRecord(m_Topology.GetHalfEdgeVertex(h));
		const int nData = pVertex ? pVertex->m_nData : -1;
		const Vector p = nData >= 0 && nData < nPositions ? pPositions[nData] : Vector(0.0f, 0.0f, 0.0f);
		pOut[nWritten++] = p;
		sum = sum + p;
		h = m_Topology.GetHalfEdgeNext(h);
	}
	if (pCentroid)
		*pCentroid = nCorners > 0 ? sum * (1.0f / static_cast<float>(nCorners)) : sum;
	return nCorners <= nCapacity;
}

namespace
{
// Positions of a face in a buffer of 256, or of exactly its size when larger.
struct FacePositions_t
{
	// Raw bytes rather than Vectors: their zeroing constructor would clear 3 KB for every face asked, and the
	// gather writes every position it hands out.
	alignas(Vector) unsigned char m_InlineBytes[256 * sizeof(Vector)];
	Vector* const m_Inline = reinterpret_cast<Vector*>(m_InlineBytes);
	CUtlVector<Vector> m_Heap;
	Vector* m_pPositions = m_Inline;
	int m_nCount = 0;
	Vector m_Centre;

	bool Gather(const CPolygonMesh& mesh, const FaceHandle_t& hFace)
	{
		const CPolygonMeshComponentData& vertices = mesh.GetVertexData();
		const PolygonMeshStreamId_t id = vertices.GetStreamTable().GetStandardStream(PMSA_POSITION);
		return Gather(mesh, hFace, vertices.GetStreamValues<Vector>(id), vertices.GetElementCount());
	}
	bool Gather(const CPolygonMesh& mesh, const FaceHandle_t& hFace, const Vector* pVertexPositions,
		int nVertexPositions)
	{
		if (mesh.GetFacePositionsAndCentroid(hFace, pVertexPositions, nVertexPositions, m_Inline, 256, &m_Centre,
				&m_nCount))
			return true;
		if (m_nCount <= 256)
			return false;
		m_Heap.SetCount(m_nCount);
		m_pPositions = m_Heap.Base();
		return mesh.GetFacePositionsAndCentroid(hFace, pVertexPositions, nVertexPositions, m_pPositions, m_nCount,
			&m_Centre, &m_nCount);
	}
};
} // namespace

void CPolygonMesh::ComputeFaceNormal(const FaceHandle_t& hFace, Vector& normal) const
{
	const PolygonMeshStreamId_t id = m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	ComputeFaceNormal(hFace, m_VertexData.GetStreamValues<Vector>(id), m_VertexData.GetElementCount(), normal);
}

void CPolygonMesh::ComputeFaceNormal(const FaceHandle_t& hFace, const Vector* pPositions, int nPositions,
	Vector& normal) const
{
	FacePositions_t positions;
	if (!positions.Gather(*this, hFace, pPositions, nPositions))
		return;
	float flPlane;
	PolygonNormalAndArea(positions.m_pPositions, positions.m_nCount, normal, flPlane);
}

void CPolygonMesh::ComputeFaceFrame(const FaceHandle_t& hFace, matrix3x4_t& frame, Vector* pCentre) const
{
	FacePositions_t positions;
	if (!positions.Gather(*this, hFace))
		return;
	Vector n;
	float flPlane;
	PolygonNormalAndArea(positions.m_pPositions, positions.m_nCount, n, flPlane);
	const Vector* p = positions.m_pPositions;
	const Vector c = positions.m_Centre;
	const Vector d = c - (p[0] + p[1]) * 0.5f;
	Vector y = CrossProduct(n, d);
	NormalizeVectorInPlace(y);
	Vector x = CrossProduct(y, n);
	NormalizeVectorInPlace(x);
	frame.SetColumn(0, x);
	frame.SetColumn(1, y);
	frame.SetColumn(2, n);
	frame.SetColumn(3, Vector(0.0f, 0.0f, 0.0f));
	if (pCentre)
		*pCentre = c;
}

void CPolygonMesh::CountFaceTriangles(bool bIgnoreSubdivision, const FaceHandle_t* pFaces, int nCount, int* pTriangles, int* pLargest) const
{
	int64 nTriangles = 0;
	int nLargest = 0;
	const uint8* pLevels = !bIgnoreSubdivision && HasSubdivisionData() ? m_FaceVertexData.m_SubdivisionLevels.Base() : nullptr;
	for (int i = 0; pFaces && i < nCount; ++i)
	{
		if (!m_Topology.IsFaceHandleValid(pFaces[i]))
			continue;
		if (pLevels && GetFaceSubdivisionLevel(pFaces[i]) > 0)
		{
			nTriangles += GetSubdividedFaceTriangleCount(pFaces[i], pLevels);
			continue;
		}
		// A plain face is triangulated as a polygon whose sides are cut to the level of the face across them,
		// so that it meets a finer neighbour without cracks.
		int nPoints = 0;
		const HalfEdgeHandle_t hStart = m_Topology.GetFaceHalfEdge(pFaces[i]);
		HalfEdgeHandle_t h = hStart;
		for (int nSteps = 0; nSteps <= m_Topology.GetHalfEdgeCount() && m_Topology.IsHalfEdgeValid(h); ++nSteps)
		{
			nPoints += 1 << (pLevels ? GetOppositeCornerValue(h, pLevels) : 0);
			h = m_Topology.GetHalfEdgeNext(h);
			if (h == hStart)
				break;
		}
		if (nPoints > 2)
		{
			nTriangles += nPoints - 2;
			if (nPoints > nLargest)
				nLargest = nPoints;
		}
	}
	// Output buffers are sized from the count, three corners a triangle; a corrupt mesh must not make them wrap.
	if (pTriangles)
		*pTriangles = nTriangles > PolygonMeshInternal::MAX_COUNTED_TRIANGLES
		                  ? PolygonMeshInternal::MAX_COUNTED_TRIANGLES
		                  : int(nTriangles);
	if (pLargest)
		*pLargest = nLargest;
}

int CPolygonMesh::GetFaceSubdivisionLevel(const FaceHandle_t& hFace) const
{
	return GetCornerSubdivisionLevel(m_Topology.GetFaceHalfEdge(hFace));
}

int CPolygonMesh::GetCornerSubdivisionLevel(const HalfEdgeHandle_t& hCorner) const
{
	const HalfEdge_t* p = m_Topology.GetHalfEdgeRecord(hCorner);
	return p ? m_FaceVertexData.GetSubdivisionLevel(p->m_Data.m_nFaceVertexDataIndex) : 0;
}

// ---- Distinct positions of a triangle soup ----

void BuildUniquePositionList(const Vector* pPositions, int nTriangles, CUtlVector<Vector>* pUnique, CUtlVector<int>* pIndices)
{
	WeldPositions(pPositions, nTriangles > 0 ? 3 * nTriangles : 0, nullptr, 0, pUnique, pIndices);
}

void LerpFloatArray(int n, float t, const float* pFrom, const float* pTo, float* pOut)
{
	for (int i = 0; i < n; ++i)
		pOut[i] = (pTo[i] - pFrom[i]) * t + pFrom[i];
}
