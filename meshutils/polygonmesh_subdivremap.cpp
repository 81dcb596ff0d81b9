// Keeping subdivision samples through topology edits: a face's patches are captured before its loop first
// changes in an edit, and when the edit closes every new sample of the changed faces is located among the
// captured ones and interpolated; displacement travels in model space so the surface stays where it was.
#include "polygonmesh_internal.h"

#include <meshutils/polygonmeshremap.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/logging.h>
#include <plinth0/plat_time.h>

using namespace PolygonMeshInternal;

namespace
{
using PolygonMeshInternal::MAX_PATCH_SAMPLES;

Vector ApplyRemapFrame(const matrix3x4_t& frame, const Vector& v)
{
	return Vector(frame[0][0] * v.x + frame[0][1] * v.y + frame[0][2] * v.z, frame[1][0] * v.x + frame[1][1] * v.y + frame[1][2] * v.z,
		frame[2][0] * v.x + frame[2][1] * v.y + frame[2][2] * v.z);
}

// The sample block of a subdivision stream for a record, null when the stream or the block is missing.
void* GetSampleBlock(CPolygonMeshComponentData& data, PolygonMeshStreamId_t id, int nRecord)
{
	const int nType = GetStreamDataType(id), nSlot = GetStreamSlot(id);
	CPolygonMeshDataPoolSet* pPools = nType < POLYGONMESH_DATA_TYPE_COUNT && nSlot < POLYGONMESH_STREAM_SLOTS ? data.GetPoolSet(nType) : nullptr;
	if (!pPools || !pPools->m_bUsed[nSlot] || !pPools->m_Blocks[nSlot].IsValidIndex(nRecord))
		return nullptr;
	return pPools->m_Blocks[nSlot][nRecord];
}
} // namespace

void CPolygonMesh::SnapshotFaceSubdivision(const FaceHandle_t& hFace, CPolygonMeshSubdivisionRemappingData& store) const
{
	const int nLevel = GetFaceSubdivisionLevel(hFace);
	const int nSamples = GetSubdivisionBlockValueCount(nLevel);
	if (nSamples == 0)
		return;
	const PolygonMeshStreamId_t displacement = GetDisplacementStream();
	CPolygonMeshComponentData& data = const_cast<CPolygonMeshComponentData&>(m_FaceVertexData);
	const int n = GetFaceVertexCount(hFace);
	HalfEdgeHandle_t h = GetFaceFirstHalfEdge(hFace);
	Vector base[MAX_PATCH_SAMPLES];
	Vector modelOffsets[MAX_PATCH_SAMPLES];
	for (int c = 0; c < n; ++c, h = GetHalfEdgeNext(h))
	{
		matrix3x4_t frame;
		// Every corner of a face carries the face's level; a corner whose grid cannot be built adds nothing.
		if (GetPatchBaseGrid(h, nullptr, &frame, base, nullptr, MAX_PATCH_SAMPLES) != nSamples)
			continue;
		const int nPatch = store.AddPatch(nLevel, base);
		const int nRecord = GetFaceVertexDataIndex(h);
		for (int s = 0; s < store.GetStreamCount(); ++s)
		{
			const PolygonMeshStreamId_t id = store.GetStreamId(s);
			const void* pBlock = GetSampleBlock(data, id, nRecord);
			if (!pBlock || CPolygonMeshDataPoolSet::GetBlockLevel(pBlock) != nLevel)
				continue;
			if (id == displacement)
			{
				// Displacement is kept as model-space offsets, so that it stays put in space.
				const Vector* pOffsets = static_cast<const Vector*>(pBlock);
				for (int m = 0; m < nSamples; ++m)
					modelOffsets[m] = ApplyRemapFrame(frame, pOffsets[m]);
				pBlock = modelOffsets;
			}
			store.SetPatchStreamValues(nPatch, s, pBlock);
		}
	}
}

void CPolygonMesh::RemapCornerSubdivision(const HalfEdgeHandle_t& hCorner, const CPolygonMeshSubdivisionRemappingData& store)
{
	const int nRecord = GetFaceVertexDataIndex(hCorner);
	const int nLevel = m_FaceVertexData.GetSubdivisionLevel(nRecord);
	const int nSamples = GetSubdivisionBlockValueCount(nLevel);
	if (nRecord < 0 || nSamples == 0)
		return;
	Vector base[MAX_PATCH_SAMPLES];
	matrix3x4_t frame, inverse;
	if (GetPatchBaseGrid(hCorner, nullptr, &frame, base, nullptr, MAX_PATCH_SAMPLES) != nSamples)
		return;
	InvertAffineMatrix3x4(frame, inverse);
	int indices[3 * MAX_PATCH_SAMPLES];
	float weights[3 * MAX_PATCH_SAMPLES];
	if (!store.FindSampleWeights(nLevel, base, indices, weights))
		return; // the corner keeps its samples

	const PolygonMeshStreamId_t displacement = GetDisplacementStream();
	for (int e = 0; e < store.GetStreamCount(); ++e)
	{
		const PolygonMeshStreamId_t id = store.GetStreamId(e);
		const int nType = GetStreamDataType(id), nSlot = GetStreamSlot(id);
		CPolygonMeshDataPoolSet* pPools = nType < POLYGONMESH_DATA_TYPE_COUNT && nSlot < POLYGONMESH_STREAM_SLOTS ? m_FaceVertexData.GetPoolSet(nType) : nullptr;
		// Open for writing: a stream somebody else holds open is skipped.
		if (!pPools || !pPools->m_bUsed[nSlot] || pPools->m_bChanged[nSlot])
			continue;
		pPools->m_bChanged[nSlot] = 1;
		void* pBlock = GetSampleBlock(m_FaceVertexData, id, nRecord);
		const float* pStored = store.GetStreamValues(e);
		const int c = GetPolygonMeshDataTypeComponents(nType);
		const int nStoredSamples = c > 0 ? store.GetStreamValueCount(e) / c : 0;
		if (pBlock && pStored && CPolygonMeshDataPoolSet::GetBlockLevel(pBlock) == nLevel)
		{
			for (int s = 0; s < nSamples; ++s)
			{
				const int* pI = indices + 3 * s;
				const float* pW = weights + 3 * s;
				bool bInside = true;
				for (int m = 0; m < 3; ++m)
					bInside &= pI[m] >= 0 && pI[m] < nStoredSamples;
				if (!bInside)
					continue; // keeps its value
				if (id == displacement)
				{
					Vector sum(0, 0, 0);
					for (int m = 0; m < 3; ++m)
						sum += Vector(pStored[pI[m] * 3], pStored[pI[m] * 3 + 1], pStored[pI[m] * 3 + 2]) * pW[m];
					static_cast<Vector*>(pBlock)[s] = ApplyRemapFrame(inverse, sum);
				}
				else if (nType == POLYGONMESH_DATA_INT)
				{
					// Ints are never averaged: the nearest stored sample's value.
					memcpy(static_cast<int*>(pBlock) + s, pStored + pI[0], sizeof(int));
				}
				else
				{
					float* pOut = static_cast<float*>(pBlock) + size_t(s) * size_t(c);
					for (int k = 0; k < c; ++k)
						pOut[k] = pW[0] * pStored[pI[0] * c + k] + pW[1] * pStored[pI[1] * c + k] + pW[2] * pStored[pI[2] * c + k];
				}
			}
		}
		pPools->m_bChanged[nSlot] = 0;
		const PolygonMeshStreamInfo_t* pInfo = m_FaceVertexData.m_SubdivisionTable.GetEntry(id);
		m_FaceVertexData.BumpChangeCounters(pInfo ? pInfo->m_nDataStateFlags : 0);
	}
}

void CPolygonMesh::RemapSubdivisionData(const FaceHandle_t* pFaces, int nCount, const CPolygonMeshSubdivisionRemappingData& store)
{
	const uint64 nStart = Plat_GetTicks();
	for (int i = 0; i < nCount; ++i)
	{
		if (!m_Topology.IsFaceHandleValid(pFaces[i]) || GetFaceSubdivisionLevel(pFaces[i]) <= 0)
			continue;
		const int n = GetFaceVertexCount(pFaces[i]);
		HalfEdgeHandle_t h = GetFaceFirstHalfEdge(pFaces[i]);
		for (int c = 0; c < n; ++c, h = GetHalfEdgeNext(h))
			RemapCornerSubdivision(h, store);
	}
	AdaptFacesToDisplacement(this, pFaces, nCount);
	char szLine[96];
	FormatSubdivisionRemapTiming(Plat_GetTicks() - nStart, Plat_CPUTickFrequency(), nCount, szLine, sizeof(szLine));
	Msg("%s", szLine);
}
