// Face walks shared by the triangulations of the polygon mesh and its ray-trace data (not public).
#pragma once

#include "polygonmesh_internal.h"

struct PolyMeshStreamRequest_t;

namespace PolygonMeshTriangulation
{
// The points and triangle indices of the largest corner patch (level 5: 17 x 17 points, 2 x 16 x 16 triangles).
inline constexpr int kMaxPatchPoints = 289;
inline constexpr int kMaxPatchIndices = 1536;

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

// The material index of a face from the face records' material stream; -1 without the stream or for a face whose
// record does not resolve.
inline int GetFaceMaterial(const CPolygonMesh& mesh, const FaceHandle_t& hFace, const int* pFaceMaterials)
{
	if (!pFaceMaterials)
		return -1;
	const int nRecord = mesh.GetFaceDataIndex(hFace);
	return nRecord >= 0 && nRecord < mesh.m_FaceData.GetElementCount() ? pFaceMaterials[nRecord] : -1;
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

// TriangulateFacesWithAttributes, also giving per triangle the index in pFaces of its face and per corner the
// face-vertex record its attributes were read from (-1 for a patch sample).
int TriangulateFacesWithSources(const CPolygonMesh& mesh, const FaceHandle_t* pFaces, int nFaceCount,
	CUtlVector<Vector>* pPositions, CUtlVector<Vector>* pNormals, CUtlVector<int32>* pTriangleMaterials,
	CUtlVector<PolyMeshStreamRequest_t>* pRequests, CUtlVector<int32>* pTriangleFaces, CUtlVector<int32>* pCornerRecords);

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

// A float face-vertex stream read per record: its values (components floats each). Int streams and streams not in
// use have no values.
struct StreamSource_t
{
	const float* m_pValues = nullptr;
	int m_nComponents = 0;
};

inline StreamSource_t GetStreamSource(const CPolygonMeshComponentData& data, uint16 nStreamId)
{
	StreamSource_t source;
	const int nType = GetStreamDataType(nStreamId);
	const int nSlot = GetStreamSlot(nStreamId);
	if (nType >= POLYGONMESH_DATA_INT || nSlot >= POLYGONMESH_STREAM_SLOTS)
		return source;
	source.m_pValues = static_cast<const float*>(PolygonMeshInternal::GetSlotValues(data, nType, nSlot));
	if (source.m_pValues)
		source.m_nComponents = GetPolygonMeshDataTypeComponents(nType);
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

// A float stream over a subdivided corner's patch grid, its subdivision binding applied: the stream's components
// in the first lanes of each pOut value, zero in the lanes past them. The number of
// samples, 0 when the corner has no level, the stream does not evaluate or the grid does not fit.
inline int EvaluatePatchStreamLanes(const CPolygonMesh& mesh, const HalfEdgeHandle_t& hCorner, uint16 nStreamId, const StreamSource_t& source,
	Vector4D* pOut, int nCapacity)
{
	if (!source.m_pValues)
		return 0;
	Vector4D evaluated[289];
	const int nSamples = mesh.EvaluateSubdividedCornerStream(hCorner, nStreamId, true, &evaluated[0].x, nCapacity < 289 ? nCapacity : 289);
	for (int s = 0; s < nSamples; ++s)
	{
		for (int c = 0; c < 4; ++c)
			(&pOut[s].x)[c] = c < source.m_nComponents ? (&evaluated[s].x)[c] : 0.0f;
	}
	return nSamples;
}

} // namespace PolygonMeshTriangulation
