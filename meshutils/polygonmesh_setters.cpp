// Whole-stream setters of the polygon mesh (corner streams with or without subdivision samples, positions,
// vertex streams from corner values), the open/close bracket every stream write goes through, the smoothing
// angle and the rule that decides which edges are smooth.
#include "polygonmesh_internal.h"

#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshedit.h>

#include <cmath>
#include <cstring>

using namespace PolygonMeshInternal;

// Writes whole value arrays into the mesh's component streams and derives edge smoothness from a
// stored cosine. Each stream setter opens its target with BeginStreamWrite, copies 32-bit words
// record by record, then closes it with EndStreamWrite. Begin fails with a null pointer for an
// out-of-range id, an unused slot or a slot already open, so every successful begin needs its end
// on each exit path. SetSmoothingAngle feeds IsEdgeSmooth through m_flSmoothingCosine, which
// per-edge flags can override.
bool CPolygonMesh::BeginStreamWrite(CPolygonMeshComponentData& data, PolygonMeshStreamId_t id, void** ppValues)
{
	*ppValues = nullptr;
	const int nType = GetStreamDataType(id);
	const int nSlot = GetStreamSlot(id);
	// Type and slot are range-checked before they are used to look up the slot.
	if (id >= 0xFF00 || nSlot >= POLYGONMESH_STREAM_SLOTS || nType >= POLYGONMESH_DATA_TYPE_COUNT)
		return false;
	uint8* pWriting = GetSlotWriteFlag(data, nType, nSlot);
	if (!IsSlotUsed(data, nType, nSlot) || !pWriting || *pWriting)
		return false;
	// A write may change what a postponed refresh reads: the refresh runs first, on the data it was postponed for.
	if (m_bRefreshDeferred && MustRunDeferredRefresh())
		OnRunDeferredRefresh();
	// Fetched only after the refresh, so the caller gets the address as the refresh left it.
	void* pValues = GetSlotValues(data, nType, nSlot);
	*pWriting = 1;
	*ppValues = pValues;
	return true;
}

bool CPolygonMesh::EndStreamWrite(CPolygonMeshComponentData& data, PolygonMeshStreamId_t id)
{
	return data.ClearStreamChangedFlag(id);
}

// nStride counts 32-bit words, not bytes: three-component values with stride 4 skip one word after
// each value. Without subdivision, value i belongs to record i, surplus values are ignored and too
// few fail before anything is written.
bool CPolygonMesh::SetFaceVertexStreamData(PolygonMeshStreamId_t id, int nValueCount, const void* pValues, int nStride)
{
	if (HasSubdivisionData())
	{
		// The owners in record order become the corner list. It is a copy, so the list stays fixed
		// even if the refresh that opening the stream can trigger alters m_Owners.
		PolygonMeshHandleList_t owners;
		owners.CopyArray(m_FaceVertexData.m_Owners.Base(), m_FaceVertexData.m_Owners.Count());
		return SetFaceVertexStreamDataForCorners(owners.Base(), owners.Count(), id, nValueCount, pValues, nStride);
	}
	CPolygonMeshScopedEdit edit(this, "SetFaceVertexStreamData");
	const int nRecords = m_FaceVertexData.GetElementCount();
	if (nValueCount < nRecords)
		return false;
	void* pStream = nullptr;
	if (!BeginStreamWrite(m_FaceVertexData, id, &pStream))
		return false; // nothing was written: the caller learns that its values did not arrive
	const int nComponents = GetPolygonMeshDataTypeComponents(GetStreamDataType(id));
	if (nStride < nComponents)
	{
		// The stream is already open here; leaving without closing it would make later writes to
		// it fail.
		EndStreamWrite(m_FaceVertexData, id);
		return false;
	}
	const uint32* pIn = static_cast<const uint32*>(pValues);
	uint32* pOut = static_cast<uint32*>(pStream);
	for (int i = 0; i < nRecords; ++i)
		memcpy(pOut + size_t(i) * nComponents, pIn + size_t(i) * nStride, sizeof(uint32) * nComponents);
	EndStreamWrite(m_FaceVertexData, id);
	return true;
}

// The input is a run of values per corner: one for a corner without subdivision, a whole sample
// block otherwise. A short input is no error here: the walk stops when the values run out and
// still returns true.
bool CPolygonMesh::SetFaceVertexStreamDataForCorners(const HalfEdgeHandle_t* pCorners, int nCorners, PolygonMeshStreamId_t id,
	int nValueCount, const void* pValues, int nStride)
{
	CPolygonMeshScopedEdit edit(this, "SetFaceVertexStreamData");
	void* pStream = nullptr;
	if (!BeginStreamWrite(m_FaceVertexData, id, &pStream))
		return false;
	const int nComponents = GetPolygonMeshDataTypeComponents(GetStreamDataType(id));
	if (nStride < nComponents)
	{
		EndStreamWrite(m_FaceVertexData, id);
		return false;
	}
	// Samples go to the subdivision stream the corner stream is bound to, when that opens.
	const PolygonMeshStreamId_t subdivisionId = m_FaceVertexData.GetBoundSubdivisionStream(id);
	const int nSubType = GetStreamDataType(subdivisionId);
	const int nSubSlot = GetStreamSlot(subdivisionId);
	CPolygonMeshDataPoolSet* pPools = nullptr;
	// The types must match because corner and samples are copied with the same component count.
	if (subdivisionId != POLYGONMESH_INVALID_STREAM && nSubType == GetStreamDataType(id) && nSubSlot < POLYGONMESH_STREAM_SLOTS)
	{
		pPools = m_FaceVertexData.GetPoolSet(nSubType);
		// A sample slot that is unused or already being written only drops the samples; corner
		// values are still stored.
		if (pPools && (!pPools->m_bUsed[nSubSlot] || pPools->m_bChanged[nSubSlot]))
			pPools = nullptr;
		if (pPools)
			pPools->m_bChanged[nSubSlot] = 1;
	}

	const uint32* pIn = static_cast<const uint32*>(pValues);
	uint32* pOut = static_cast<uint32*>(pStream);
	const int nRecords = m_FaceVertexData.GetElementCount();
	// k is the read position in values. With block sizes 0, 9 and 0, the three corners start at
	// values 0, 1 and 10.
	int k = 0;
	for (int c = 0; c < nCorners && k < nValueCount; ++c)
	{
		const int p = GetFaceVertexDataIndex(pCorners[c]);
		if (p < 0 || p >= nRecords)
		{
			// A corner without a record has no known level, so it uses up exactly one value.
			++k;
			continue;
		}
		// For a subdivided corner this is also the first sample of its block, so k does not move
		// yet.
		memcpy(pOut + size_t(p) * nComponents, pIn + size_t(k) * nStride, sizeof(uint32) * nComponents);
		const int nLevel = m_FaceVertexData.GetSubdivisionLevel(p);
		const int nSamples = GetSubdivisionBlockValueCount(nLevel);
		if (nSamples == 0)
		{
			++k;
			continue;
		}
		// A block cut short by the end of the input is not written at all.
		if (pPools && k + nSamples <= nValueCount)
		{
			void* pBlock = pPools->m_Blocks[nSubSlot].IsValidIndex(p) ? pPools->m_Blocks[nSubSlot][p] : nullptr;
			// The stored block must have the record's current level, or nSamples would not fit its
			// size.
			if (pBlock && CPolygonMeshDataPoolSet::GetBlockLevel(pBlock) == nLevel)
			{
				uint32* pSamples = static_cast<uint32*>(pBlock);
				for (int s = 0; s < nSamples; ++s)
					memcpy(pSamples + size_t(s) * nComponents, pIn + size_t(k + s) * nStride, sizeof(uint32) * nComponents);
			}
		}
		// Advances even when the samples were not stored, which keeps the following corners
		// aligned with their values.
		k += nSamples;
	}
	if (pPools)
	{
		// The sample slot was marked directly, not through BeginStreamWrite, so its mark is
		// cleared and its change counted by hand.
		pPools->m_bChanged[nSubSlot] = 0;
		const PolygonMeshStreamInfo_t* pInfo = m_FaceVertexData.m_SubdivisionTable.GetEntry(subdivisionId);
		m_FaceVertexData.BumpChangeCounters(pInfo ? pInfo->m_nDataStateFlags : 0);
	}
	EndStreamWrite(m_FaceVertexData, id);
	return true;
}

void CPolygonMesh::SetVertexPositions(const PolygonMeshHandleList_t& vertices, const matrix3x4_t& transform, const CUtlVector<Vector>& positions)
{
	CPolygonMeshScopedEdit edit(this, "SetVertexPositions");
	const PolygonMeshStreamId_t id = m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	void* pStream = nullptr;
	// The type is checked because the stream is written through a Vector pointer below.
	const bool bOpen = id != POLYGONMESH_INVALID_STREAM && GetStreamDataType(id) == POLYGONMESH_DATA_VEC3 &&
		BeginStreamWrite(m_VertexData, id, &pStream);
	if (bOpen)
	{
		Vector* pPositions = static_cast<Vector*>(pStream);
		const int nCount = m_VertexData.GetElementCount();
		// Pairs are taken up to the shorter of the two lists; vertices without a record are
		// skipped.
		for (int i = 0; i < vertices.Count() && i < positions.Count(); ++i)
		{
			const int d = GetVertexDataIndex(vertices[i]);
			if (d >= 0 && d < nCount)
				pPositions[d] = Matrix3x4TransformPoint(transform, positions[i]);
		}
	}
	MarkFacesAroundVerticesChanged(vertices.Base(), vertices.Count(), 4);
	if (bOpen)
		EndStreamWrite(m_VertexData, id);
}

bool CPolygonMesh::SetVertexStreamDataFromPerFacePerVertexData(PolygonMeshStreamId_t id, int nValueCount, const void* pValues, int nStride)
{
	// With subdivision the corner input also carries sample blocks, so a corner's record index
	// would no longer locate its value.
	if (HasSubdivisionData())
		return false;
	CPolygonMeshScopedEdit edit(this, "SetVertexStreamDataFromPerFacePerVertexData");
	if (nValueCount < m_FaceVertexData.GetElementCount())
		return false;
	void* pStream = nullptr;
	if (!BeginStreamWrite(m_VertexData, id, &pStream))
		return false;
	const int nComponents = GetPolygonMeshDataTypeComponents(GetStreamDataType(id));
	if (nStride < nComponents)
	{
		EndStreamWrite(m_VertexData, id);
		return false;
	}
	const uint32* pIn = static_cast<const uint32*>(pValues);
	uint32* pOut = static_cast<uint32*>(pStream);
	for (int i = 0; i < m_VertexData.GetElementCount(); ++i)
	{
		const VertexHandle_t hVertex = m_VertexData.m_Owners[i];
		const Vertex_t* pVertex = m_Topology.m_Vertices.Get(hVertex);
		if (!pVertex)
			continue;
		// A single corner supplies the vertex value; nothing is averaged. If that corner has no
		// record, the vertex keeps its old value.
		const int p = GetFaceVertexDataIndex(GetHalfEdgeOpposite(pVertex->m_hHalfEdge));
		if (p < 0 || p >= nValueCount)
			continue;
		memcpy(pOut + size_t(i) * nComponents, pIn + size_t(p) * nStride, sizeof(uint32) * nComponents);
	}
	EndStreamWrite(m_VertexData, id);
	return true;
}

void CPolygonMesh::SetSmoothingAngle(float flDegrees, bool bMarkFaces)
{
	CPolygonMeshScopedEdit edit(this, "SetSmoothingAngle");
	// Only the upper end is clamped: 200 becomes 180, cosine -1. Cosine is even, so -30 acts like
	// 30.
	const float flClamped = flDegrees > 180.0f ? 180.0f : flDegrees;
	const float flCosine = cosf(flClamped * 0.017453292f);
	// An unchanged cosine leaves the settings counter and the faces untouched.
	if (flCosine == m_flSmoothingCosine)
		return;
	++m_nSettingsCounter;
	m_flSmoothingCosine = flCosine;
	if (bMarkFaces)
		MarkAllFacesChanged(8);
}

bool CPolygonMesh::IsEdgeSmooth(const HalfEdgeHandle_t& h, const int* pEdgeSmoothingFlags) const
{
	if (!m_Topology.m_HalfEdges.IsValid(h) || IsOpenEdge(h))
		return false;
	const float s = m_flSmoothingCosine;
	// An angle below roughly a quarter of a degree makes every edge hard, even one flagged smooth.
	if (s > 0.99999f)
		return false;
	if (pEdgeSmoothingFlags)
	{
		const int e = GetEdgeDataIndex(h);
		if (e >= 0)
		{
			// Bit 1 is tested first, so an edge with both bits set is hard.
			if (pEdgeSmoothingFlags[e] & 1)
				return false;
			if (pEdgeSmoothingFlags[e] & 2)
				return true;
		}
	}
	// From about 90 degrees upwards, every edge not flagged hard is smooth, whatever its faces'
	// normals.
	if (s < 0.00001f)
		return true;
	FaceHandle_t hA, hB;
	GetEdgeFaces(h, &hA, &hB);
	if (!m_Topology.m_Faces.IsValid(hA) || !m_Topology.m_Faces.IsValid(hB))
		return false;
	// A normal left at zero gives a dot product of 0, which cannot exceed s here, so the edge is
	// hard.
	Vector nA(0, 0, 0), nB(0, 0, 0);
	ComputeFaceNormal(hA, nA);
	ComputeFaceNormal(hB, nB);
	// At 30 degrees s is about 0.866: faces 20 degrees apart (0.940) are smooth, 45 degrees apart
	// (0.707) hard. The margin makes an edge exactly at the angle hard.
	return DotProduct(nA, nB) > s + 0.00001f;
}
