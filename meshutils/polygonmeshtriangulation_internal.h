// Face walks shared by the triangulations of the polygon mesh and its ray-trace data (not public).
#pragma once

#include "polygonmesh_internal.h"

namespace PolygonMeshTriangulation
{
// Largest polygon a face may make once its edges are split for finer neighbours; also bounds a corrupt ring walk.
inline int MaxRingSteps(const CPolygonMesh& mesh)
{
	return mesh.m_Topology.GetHalfEdgeCount() + 1;
}

// The int standard stream of a data set when it is an int stream in use; null otherwise.
inline const int* GetStandardIntValues(const CPolygonMeshComponentData& data, int nAttribute)
{
	const PolygonMeshStreamId_t id = data.GetStreamTable().GetStandardStream(nAttribute);
	if (id == POLYGONMESH_INVALID_STREAM || GetStreamDataType(id) != POLYGONMESH_DATA_INT)
		return nullptr;
	return data.GetStreamValues<int>(id);
}

// A standard stream of the data set when it has the data type T names and is in use.
template <class T>
const T* GetStandardValues(const CPolygonMeshComponentData& data, int nAttribute, int nDataType)
{
	const PolygonMeshStreamId_t id = data.GetStreamTable().GetStandardStream(nAttribute);
	if (id == POLYGONMESH_INVALID_STREAM || GetStreamDataType(id) != nDataType)
		return nullptr;
	return data.GetStreamValues<T>(id);
}

// The per-record subdivision levels of the face corners when the mesh has any; null otherwise.
inline const uint8* GetLevels(const CPolygonMesh& mesh)
{
	return mesh.HasSubdivisionData() ? mesh.m_FaceVertexData.m_SubdivisionLevels.Base() : nullptr;
}

// Per face: a subdivided face (levels given and its level above 0) adds its patches' triangles; any other face adds
// (sum over its sides of 2^level of the neighbour across) - 2 when that passes 2, and the sum raises the largest
// polygon. Invalid faces add nothing.
inline void CountTriangles(const CPolygonMesh& mesh, const uint8* pLevels, const FaceHandle_t* pFaces, int nCount,
	int* pTriangles, int* pLargest)
{
	int64 nTriangles = 0;
	int nLargest = 0;
	const CHalfEdgeMesh& topology = mesh.m_Topology;
	const int nMaxSteps = MaxRingSteps(mesh);
	for (int i = 0; i < nCount; ++i)
	{
		if (!topology.IsFaceHandleValid(pFaces[i]))
			continue;
		if (pLevels && mesh.GetFaceSubdivisionLevel(pFaces[i]) > 0)
		{
			nTriangles += mesh.GetSubdividedFaceTriangleCount(pFaces[i], pLevels);
			continue;
		}
		int nPoints = 0;
		const HalfEdgeHandle_t hStart = topology.GetFaceHalfEdge(pFaces[i]);
		HalfEdgeHandle_t h = hStart;
		for (int nSteps = 0; nSteps < nMaxSteps; ++nSteps)
		{
			const HalfEdge_t* pEdge = topology.GetHalfEdgeRecord(h);
			if (!pEdge)
				break;
			nPoints += 1 << (pLevels ? mesh.GetOppositeCornerValue(h, pLevels) : 0);
			h = pEdge->m_hNext;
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
	*pTriangles = nTriangles > 0x3FFFFFFF ? 0x3FFFFFFF : int(nTriangles);
	*pLargest = nLargest;
}

// One point of a plain face's polygon: on the side from corner h to the next corner, at t.
struct RingPoint_t
{
	HalfEdgeHandle_t m_hCorner;
	HalfEdgeHandle_t m_hNext;
	float m_flT;
};

// The polygon of a plain face: every corner (target of each half-edge from the first) and, when levels are given,
// 2^L - 1 extra points on each side whose neighbour across has level L. Writes at most nCapacity points into pRing
// and pPoints and returns their count; -1 when the ring cannot be walked, a corner has no position, or the polygon
// does not fit. pSources (optional) gets the vertex data index of each point that is a corner, -1 for split points.
inline int BuildPlainFaceRing(const CPolygonMesh& mesh, const FaceHandle_t& hFace, const Vector* pPositions, int nPositions,
	const uint8* pLevels, RingPoint_t* pRing, Vector* pPoints, int nCapacity, int* pSources = nullptr)
{
	const CHalfEdgeMesh& topology = mesh.m_Topology;
	const Face_t* pFace = topology.GetFaceRecord(hFace);
	if (!pFace)
		return -1;
	const HalfEdgeHandle_t hStart = pFace->m_hHalfEdge;
	const HalfEdge_t* pEdge = topology.GetHalfEdgeRecord(hStart);
	if (!pEdge)
		return -1;
	const auto dataOf = [&](const HalfEdge_t& edge) {
		const Vertex_t* pVertex = topology.GetVertexRecord(edge.m_hVertex);
		return pVertex && pVertex->m_nData >= 0 && pVertex->m_nData < nPositions ? pVertex->m_nData : -1;
	};
	const int nMaxSteps = MaxRingSteps(mesh);
	int nCount = 0;
	HalfEdgeHandle_t h = hStart;
	int nDataA = dataOf(*pEdge);
	for (int nSteps = 0;; ++nSteps)
	{
		if (nSteps >= nMaxSteps || nDataA < 0)
			return -1;
		const HalfEdgeHandle_t hNext = pEdge->m_hNext;
		const HalfEdge_t* pNextEdge = topology.GetHalfEdgeRecord(hNext);
		if (!pNextEdge)
			return -1;
		const int nDataB = dataOf(*pNextEdge);
		if (nDataB < 0)
			return -1;
		const Vector* pA = &pPositions[nDataA];
		const Vector* pB = &pPositions[nDataB];
		const int nLevel = pLevels ? mesh.GetOppositeCornerValue(hNext, pLevels) : 0;
		if (nLevel == 0)
		{
			if (nCount >= nCapacity)
				return -1;
			pRing[nCount] = RingPoint_t{h, hNext, 0.0f};
			if (pSources)
				pSources[nCount] = nDataA;
			pPoints[nCount++] = *pA;
		}
		else
		{
			const int k = 1 << nLevel;
			if (nCount + k > nCapacity)
				return -1;
			const float flStep = 1.0f / float(k);
			for (int j = 0; j < k; ++j)
			{
				const float t = float(j) * flStep;
				pRing[nCount] = RingPoint_t{h, hNext, t};
				if (pSources)
					pSources[nCount] = -1; // computed, so looked up by its bits
				pPoints[nCount++] = *pA + (*pB - *pA) * t;
			}
		}
		h = hNext;
		pEdge = pNextEdge;
		nDataA = nDataB;
		if (h == hStart)
			break;
	}
	return nCount;
}

// A face-vertex stream as raw 32-bit words: its values (components words each) and, when bound, its subdivision
// samples. Int streams and streams not in use have no values.
struct StreamSource_t
{
	const float* m_pValues = nullptr;
	int m_nComponents = 0;
	int m_nSubdivisionType = -1;
	int m_nSubdivisionSlot = -1;
};

inline StreamSource_t GetStreamSource(const CPolygonMeshComponentData& data, uint16 nStreamId)
{
	StreamSource_t source;
	const int nType = GetStreamDataType(nStreamId);
	const int nSlot = GetStreamSlot(nStreamId);
	if (nType >= POLYGONMESH_DATA_INT || nSlot >= POLYGONMESH_STREAM_SLOTS)
		return source;
	source.m_pValues = static_cast<const float*>(PolygonMeshInternal::GetSlotValues(data, nType, nSlot));
	if (!source.m_pValues)
		return source;
	source.m_nComponents = GetPolygonMeshDataTypeComponents(nType);
	const PolygonMeshStreamId_t bound = data.GetBoundSubdivisionStream(nStreamId);
	if (bound != POLYGONMESH_INVALID_STREAM && GetStreamDataType(bound) == nType && GetStreamSlot(bound) < POLYGONMESH_STREAM_SLOTS)
	{
		source.m_nSubdivisionType = nType;
		source.m_nSubdivisionSlot = GetStreamSlot(bound);
	}
	return source;
}

inline Vector4D ReadValue(const StreamSource_t& source, int nRecord, int nRecords)
{
	Vector4D v(0, 0, 0, 0);
	if (!source.m_pValues || nRecord < 0 || nRecord >= nRecords)
		return v;
	float* pLanes = &v.x;
	for (int c = 0; c < source.m_nComponents; ++c)
		pLanes[c] = source.m_pValues[size_t(nRecord) * source.m_nComponents + c];
	return v;
}

// The stream over a corner patch's (K+1)^2 grid: the bilinear blend of the corner, the two edge midpoints and
// the face average, plus the stored subdivision samples of the bound stream when they fit the grid.
inline int EvaluatePatchValues(const CPolygonMesh& mesh, const HalfEdgeHandle_t& hCorner, const StreamSource_t& source, Vector4D* pOut,
	int nCapacity)
{
	const CPolygonMeshComponentData& data = mesh.m_FaceVertexData;
	const int nRecord = mesh.GetFaceVertexDataIndex(hCorner);
	const int nLevel = data.GetSubdivisionLevel(nRecord);
	const int nSamples = GetSubdivisionBlockValueCount(nLevel);
	if (!source.m_pValues || nSamples == 0 || nSamples > nCapacity)
		return 0;
	const int k = 1 << (nLevel - 1);
	const int nRecords = data.GetElementCount();
	const HalfEdgeHandle_t hNext = mesh.GetHalfEdgeNext(hCorner);
	const HalfEdgeHandle_t hPrevious = mesh.GetPreviousHalfEdge(hCorner);
	const Vector4D corner = ReadValue(source, nRecord, nRecords);
	const Vector4D towardNext = (corner + ReadValue(source, mesh.GetFaceVertexDataIndex(hNext), nRecords)) * 0.5f;
	const Vector4D towardPrevious = (corner + ReadValue(source, mesh.GetFaceVertexDataIndex(hPrevious), nRecords)) * 0.5f;
	Vector4D centre(0, 0, 0, 0);
	int nCorners = 0;
	HalfEdgeHandle_t h = hCorner;
	const int nMaxSteps = MaxRingSteps(mesh);
	for (int nSteps = 0; nSteps < nMaxSteps && mesh.m_Topology.IsHalfEdgeValid(h); ++nSteps)
	{
		centre = centre + ReadValue(source, mesh.GetFaceVertexDataIndex(h), nRecords);
		++nCorners;
		h = mesh.GetHalfEdgeNext(h);
		if (h == hCorner)
			break;
	}
	if (nCorners > 0)
		centre = centre * (1.0f / float(nCorners));

	const float* pStored = nullptr;
	if (const CPolygonMeshDataPoolSet* pPools = source.m_nSubdivisionType >= 0 ? data.GetPoolSet(source.m_nSubdivisionType) : nullptr;
		pPools && pPools->m_bUsed[source.m_nSubdivisionSlot] && pPools->m_Blocks[source.m_nSubdivisionSlot].IsValidIndex(nRecord))
	{
		const void* pBlock = pPools->m_Blocks[source.m_nSubdivisionSlot][nRecord];
		if (pBlock && GetSubdivisionBlockValueCount(CPolygonMeshDataPoolSet::GetBlockLevel(pBlock)) == nSamples)
			pStored = static_cast<const float*>(pBlock);
	}
	for (int i = 0; i <= k; ++i)
	{
		const float s = float(i) / float(k);
		for (int j = 0; j <= k; ++j)
		{
			const float t = float(j) / float(k);
			Vector4D v = corner * ((1 - s) * (1 - t)) + towardNext * ((1 - s) * t) + towardPrevious * (s * (1 - t)) + centre * (s * t);
			const int nSample = i * (k + 1) + j;
			if (pStored)
			{
				float* pLanes = &v.x;
				for (int c = 0; c < source.m_nComponents; ++c)
					pLanes[c] += pStored[size_t(nSample) * source.m_nComponents + c];
			}
			pOut[nSample] = v;
		}
	}
	return nSamples;
}

} // namespace PolygonMeshTriangulation
