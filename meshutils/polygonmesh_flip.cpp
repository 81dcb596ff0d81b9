// Turning every face of a mesh inside out, and mirroring a mesh across a plane (a reflection followed by the
// flip, so that faces face outwards again).
#include "polygonmesh_internal.h"

#include <meshutils/polygonmeshedit.h>
#include <mathlib/vmatrix.h>

#include <cstring>
#include <utility>

using namespace PolygonMeshInternal;

PolygonMeshStreamId_t CPolygonMesh::GetDisplacementStream() const
{
	const PolygonMeshStreamId_t id = m_FaceVertexData.m_SubdivisionTable.FindStream("displacement", 0);
	return GetStreamDataType(id) == POLYGONMESH_DATA_VEC3 ? id : POLYGONMESH_INVALID_STREAM;
}

namespace
{
// A flipped corner runs its two grid directions the other way round: sample (row, col) swaps with (col, row).
void TransposeSampleBlocks(CPolygonMeshComponentData& data, PolygonMeshStreamId_t displacementId)
{
	for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
	{
		CPolygonMeshDataPoolSet* pPools = data.GetPoolSet(t);
		if (!pPools)
			continue;
		const int nValueSize = 4 * GetPolygonMeshDataTypeComponents(t);
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
		{
			if (!pPools->m_bUsed[s] || MakePolygonMeshStreamId(t, s) == displacementId)
				continue;
			for (int e = 0; e < pPools->m_Blocks[s].Count(); ++e)
			{
				uint8* pBlock = static_cast<uint8*>(pPools->m_Blocks[s][e]);
				if (!pBlock)
					continue;
				const int nLevel = CPolygonMeshDataPoolSet::GetBlockLevel(pBlock);
				if (nLevel < 1 || nLevel > POLYGONMESH_SUBDIVISION_LEVELS)
					continue;
				const int n = (1 << (nLevel - 1)) + 1;
				uint8 swap[16];
				for (int row = 0; row < n; ++row)
				{
					for (int col = row + 1; col < n; ++col)
					{
						uint8* pA = pBlock + size_t(row * n + col) * nValueSize;
						uint8* pB = pBlock + size_t(col * n + row) * nValueSize;
						memcpy(swap, pA, nValueSize);
						memcpy(pA, pB, nValueSize);
						memcpy(pB, swap, nValueSize);
					}
				}
			}
			data.BumpChangeCounters(data.m_SubdivisionTable.m_Info[PolygonMeshStreamTable_t::EntryIndex(t, s)].m_nDataStateFlags);
		}
	}
}
} // namespace

void CPolygonMesh::FlipAllFaces(const CUtlVector<CUtlVector<Vector>>* pSnapshot)
{
	CPolygonMeshScopedEdit edit(this, "FlipAllFaces");
	CUtlVector<CUtlVector<Vector>> localSnapshot;
	if (!pSnapshot)
	{
		SnapshotSubdivisionPositions(localSnapshot);
		pSnapshot = &localSnapshot;
	}
	m_Topology.FlipAllFaces();

	// Every corner keeps its record: after the reversal a half-edge ends at the vertex it used to start from,
	// which is where the half-edge now following it used to end. All reads happen before any write.
	PolygonMeshHandleList_t halfEdges;
	m_Topology.GetAllHalfEdges(halfEdges);
	CUtlVector<int> corners;
	corners.SetCount(halfEdges.Count());
	for (int i = 0; i < halfEdges.Count(); ++i)
	{
		const HalfEdge_t* pNext = m_Topology.m_HalfEdges.Get(m_Topology.m_HalfEdges.Get(halfEdges[i])->m_hNext);
		corners[i] = pNext ? pNext->m_Data.m_nFaceVertexDataIndex : -1;
	}
	const int nRecords = m_FaceVertexData.GetElementCount();
	for (int i = 0; i < halfEdges.Count(); ++i)
	{
		m_Topology.m_HalfEdges.Get(halfEdges[i])->m_Data.m_nFaceVertexDataIndex = corners[i];
		if (corners[i] >= 0 && corners[i] < nRecords)
			m_FaceVertexData.m_Owners[corners[i]] = halfEdges[i];
	}
	RestoreSubdivisionAfterFlip(*pSnapshot);
}

void CPolygonMesh::RestoreSubdivisionAfterFlip(const CUtlVector<CUtlVector<Vector>>& snapshot)
{
	if (!HasSubdivisionData())
		return;
	// Displacement: re-laid from the surface positions, whose grid is transposed (the corner's two grid
	// directions swapped), against the flipped face's own frame.
	CUtlVector<Vector> transposed;
	for (int r = 0; r < m_FaceVertexData.GetElementCount() && r < snapshot.Count(); ++r)
	{
		const int nLevel = m_FaceVertexData.GetSubdivisionLevel(r);
		const int nSamples = GetSubdivisionBlockValueCount(nLevel);
		if (nSamples == 0 || snapshot[r].Count() != nSamples)
			continue;
		const int n = (1 << (nLevel - 1)) + 1;
		transposed.SetCount(nSamples);
		for (int row = 0; row < n; ++row)
			for (int col = 0; col < n; ++col)
				transposed[row * n + col] = snapshot[r][col * n + row];
		SetPatchDisplacementFromPositions(m_FaceVertexData.m_Owners[r], transposed.Base(), nSamples);
	}
	TransposeSampleBlocks(m_FaceVertexData, GetDisplacementStream());
}

void CPolygonMesh::MirrorAcrossPlane(const VPlane& plane)
{
	CPolygonMeshScopedEdit edit(this, "MirrorAcrossPlane");
	// The displaced surface of subdivided corners is reflected with the cage, then laid back by the flip.
	CUtlVector<CUtlVector<Vector>> snapshot;
	SnapshotSubdivisionPositions(snapshot);
	const auto reflect = [&plane](const Vector& p) {
		const Vector& n = plane.m_Normal;
		const float flTwiceDistance = 2.0f * (DotProduct(n, p) - plane.m_Dist);
		return Vector(p.x - flTwiceDistance * n.x, p.y - flTwiceDistance * n.y, p.z - flTwiceDistance * n.z);
	};
	for (CUtlVector<Vector>& entry : snapshot)
		for (Vector& p : entry)
			p = reflect(p);
	const PolygonMeshStreamId_t id = m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	void* pStream = nullptr;
	const bool bOpen = id != POLYGONMESH_INVALID_STREAM && GetStreamDataType(id) == POLYGONMESH_DATA_VEC3 &&
		BeginStreamWrite(m_VertexData, id, &pStream);
	if (bOpen)
	{
		Vector* pPositions = static_cast<Vector*>(pStream);
		for (int i = 0; i < m_VertexData.GetElementCount(); ++i)
			pPositions[i] = reflect(pPositions[i]);
	}
	FlipAllFaces(&snapshot);
	MarkAllFacesChanged(0x14);
	if (bOpen)
		EndStreamWrite(m_VertexData, id);
}
