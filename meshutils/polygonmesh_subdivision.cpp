// Subdivision patches of the polygon mesh: the corner quad and frame of a face corner, the bilinear base grid
// and its displaced positions, displacement from wanted positions, patch triangles, face levels and the
// face-grid index maps of subdivided quads.
#include "polygonmesh_internal.h"

#include <meshutils/polygonmeshsubdivvalues.h>
#include <meshutils/subdivisiongrid.h>
#include <mathlib/geometryqueries.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>

using namespace PolygonMeshInternal;

namespace
{
using PolygonMeshInternal::MAX_PATCH_SAMPLES;

using PolygonMeshInternal::SegmentsOfLevel;

// Rotates a vector from patch space into mesh space with the 3x3 part of the frame; column 3 is
// ignored. The frame's columns are the bitangent, tangent and normal, so v.x runs along the
// bitangent, v.y along the tangent and v.z along the normal.
Vector ApplyFrame(const matrix3x4_t& frame, const Vector& v)
{
	return Vector(frame[0][0] * v.x + frame[0][1] * v.y + frame[0][2] * v.z, frame[1][0] * v.x + frame[1][1] * v.y + frame[1][2] * v.z,
		frame[2][0] * v.x + frame[2][1] * v.y + frame[2][2] * v.z);
}

// The frame is orthonormal: its inverse is its transpose.
Vector ApplyFrameInverse(const matrix3x4_t& frame, const Vector& v)
{
	return Vector(frame[0][0] * v.x + frame[1][0] * v.y + frame[2][0] * v.z, frame[0][1] * v.x + frame[1][1] * v.y + frame[2][1] * v.z,
		frame[0][2] * v.x + frame[1][2] * v.y + frame[2][2] * v.z);
}
} // namespace

// Maps the n x n samples of one corner patch to indices in the d x d grid of the whole quad, with
// nOrientation choosing the quad corner where the patch starts. At level 1 (d = 3, n = 2)
// orientation 0 gives 0, 1, 3, 4; 1 gives 2, 5, 1, 4; 2 gives 8, 7, 5, 4; 3 gives 6, 3, 7, 4. The
// last sample lands on the centre, 4, in the four cases, and adjacent patches share their middle
// line. Returns 0 and writes nothing on bad arguments or too small a buffer.
int GetSubdivisionCornerGridIndices(int nLevel, int nOrientation, int* pOut, int nCapacity)
{
	if (nLevel < 1 || nLevel > POLYGONMESH_SUBDIVISION_LEVELS || nOrientation < 0 || nOrientation > 3)
		return 0;
	const int c = 1 << nLevel;
	const int d = c + 1;
	const int n = (1 << (nLevel - 1)) + 1;
	if (nCapacity < n * n)
		return 0;
	for (int a = 0; a < n; ++a)
	{
		for (int b = 0; b < n; ++b)
		{
			int nIndex;
			switch (nOrientation)
			{
			case 0:
				nIndex = a * d + b;
				break;
			case 1:
				nIndex = (c - a) + b * d;
				break;
			case 2:
				nIndex = d * d - 1 - (a * d + b);
				break;
			default:
				nIndex = (c - b) * d + a;
				break;
			}
			pOut[a * n + b] = nIndex;
		}
	}
	return n * n;
}

int CPolygonMesh::GetSubdivisionSampleCount(const HalfEdgeHandle_t& hCorner) const
{
	return GetSubdivisionBlockValueCount(m_FaceVertexData.GetSubdivisionLevel(GetFaceVertexDataIndex(hCorner)));
}

bool CPolygonMesh::GetCornerQuad(const HalfEdgeHandle_t& hCorner, Vector* pQuad, Vector* pNormal, Vector* pTangent, Vector* pBitangent) const
{
	return GetCornerQuad(hCorner, pQuad, nullptr, pNormal, pTangent, pBitangent);
}

// Fills pQuad with the corner's vertex, the midpoint towards the next vertex, the midpoint towards
// the previous vertex and the face centre, in that order. A square with the corner at (0,0), next
// vertex (4,0) and previous vertex (0,4) gives (0,0), (2,0), (0,2), (2,2). A valid cache entry is
// returned without reading the mesh again, so a cache must not be reused after positions or
// topology change.
bool CPolygonMesh::GetCornerQuad(const HalfEdgeHandle_t& hCorner, Vector* pQuad, SubdivisionCornerCache_t* pCache, Vector* pNormal,
	Vector* pTangent, Vector* pBitangent) const
{
	const int nRecord = GetFaceVertexDataIndex(hCorner);
	if (nRecord < 0)
		return false;
	// A record beyond the cache's size leaves pEntry null: the quad is then computed as usual and
	// simply not stored.
	SubdivisionCornerCacheEntry_t* pEntry = pCache && nRecord < pCache->Count() ? &pCache->m_Entries[nRecord] : nullptr;
	if (pEntry && pEntry->m_bValid)
	{
		for (int i = 0; i < 4; ++i)
			pQuad[i] = pEntry->m_Quad[i];
		if (pNormal)
			*pNormal = pEntry->m_vNormal;
		if (pTangent)
			*pTangent = pEntry->m_vTangent;
		if (pBitangent)
			*pBitangent = pEntry->m_vBitangent;
		return true;
	}
	const FaceHandle_t hFace = GetHalfEdgeFace(hCorner);
	int nPositions;
	const Vector* pPositions = GetPositions(*this, &nPositions);
	const int n = GetFaceVertexCount(hFace);
	if (!m_Topology.IsFaceHandleValid(hFace) || !pPositions || n < 1)
		return false;
	// A vertex without a position counts as the origin, which keeps the ring at n entries.
	const auto positionOf = [&](const HalfEdgeHandle_t& h) {
		const Vector* p = GetVertexPositionPtr(*this, pPositions, nPositions, GetHalfEdgeVertex(h));
		return p ? *p : Vector(0, 0, 0);
	};
	// Every corner of a subdivided face comes through here; the ring of an ordinary face stays on the stack.
	CUtlVectorFixedGrowable<Vector, 32> ring;
	ring.SetCount(n);
	Vector centroid(0, 0, 0);
	// The walk starts at hCorner rather than at the face's first half-edge, so ring[0] is this
	// corner, ring[1] the next vertex and ring[n - 1] the previous one.
	HalfEdgeHandle_t h = hCorner;
	for (int i = 0; i < n; ++i)
	{
		ring[i] = positionOf(h);
		// The centre is the plain average of the vertices, not the area centroid. It does not
		// depend on the starting corner except for rounding, so the patches of a face meet there.
		centroid += ring[i] * (1.0f / static_cast<float>(n));
		h = GetHalfEdgeNext(h);
	}
	const Vector p0 = ring[0];
	pQuad[0] = p0;
	pQuad[1] = (p0 + ring[n > 1 ? 1 : 0]) * 0.5f;
	pQuad[2] = (p0 + ring[n - 1]) * 0.5f;
	pQuad[3] = centroid;

	Vector normal;
	float flConstant;
	PolygonNormalAndArea(ring.Base(), n, normal, flConstant);
	// The tangent direction is taken from the face's first edge and not from hCorner, which gives
	// the corners of a face one common frame. Displacements stored by different corners are
	// therefore in the same axes.
	const HalfEdgeHandle_t hFirst = GetFaceFirstHalfEdge(hFace);
	const Vector edgeMid = (positionOf(hFirst) + positionOf(GetHalfEdgeNext(hFirst))) * 0.5f;
	Vector tangent = CrossProduct(normal, centroid - edgeMid);
	NormalizeVectorInPlace(tangent);
	// The bitangent ends up as the in-plane direction from the first edge's middle to the face
	// centre. With normal +z and that direction +y, the tangent is -x and the bitangent +y.
	Vector bitangent = CrossProduct(tangent, normal);
	NormalizeVectorInPlace(bitangent);
	if (pNormal)
		*pNormal = normal;
	if (pTangent)
		*pTangent = tangent;
	if (pBitangent)
		*pBitangent = bitangent;
	if (pEntry)
	{
		for (int i = 0; i < 4; ++i)
			pEntry->m_Quad[i] = pQuad[i];
		pEntry->m_vNormal = normal;
		pEntry->m_vTangent = tangent;
		pEntry->m_vBitangent = bitangent;
		// Set after the other fields are filled, and not reached by the failing returns above, so
		// a valid entry is a complete one.
		pEntry->m_bValid = true;
	}
	return true;
}

int CPolygonMesh::GetPatchBaseGrid(const HalfEdgeHandle_t& hCorner, matrix3x4_t* pFrame, Vector* pPositions, Vector2D* pUVs, int nCapacity) const
{
	return GetPatchBaseGrid(hCorner, nullptr, pFrame, pPositions, pUVs, nCapacity);
}

// Interpolates the corner quad bilinearly into (k + 1) x (k + 1) samples, row by row: columns run
// towards the next vertex (u), rows towards the previous one (v). Each output pointer may be null.
// Returns the sample count, or 0 with the outputs untouched when the corner has no subdivision,
// the buffer is too small or the quad fails.
int CPolygonMesh::GetPatchBaseGrid(const HalfEdgeHandle_t& hCorner, SubdivisionCornerCache_t* pCache, matrix3x4_t* pFrame,
	Vector* pPositions, Vector2D* pUVs, int nCapacity) const
{
	const int k = SegmentsOfLevel(m_FaceVertexData.GetSubdivisionLevel(GetFaceVertexDataIndex(hCorner)));
	const int nSamples = (k + 1) * (k + 1);
	Vector quad[4], normal, tangent, bitangent;
	if (k == 0 || nCapacity < nSamples || !GetCornerQuad(hCorner, quad, pCache, &normal, &tangent, &bitangent))
		return 0;
	for (int i = 0; i <= k; ++i)
	{
		// With k = 2 and the quad (0,0), (2,0), (0,2), (2,2), row i = 1 has v = 0.5, a = (0,1) and
		// b = (2,1); column j = 2 then gives (2,1), stored at index 1 * 3 + 2 = 5.
		const float v = static_cast<float>(i) / static_cast<float>(k);
		const Vector a = quad[0] + (quad[2] - quad[0]) * v;
		const Vector b = quad[1] + (quad[3] - quad[1]) * v;
		for (int j = 0; j <= k; ++j)
		{
			const float u = static_cast<float>(j) / static_cast<float>(k);
			if (pPositions)
				pPositions[i * (k + 1) + j] = a + (b - a) * u;
			if (pUVs)
				pUVs[i * (k + 1) + j] = Vector2D(u, v);
		}
	}
	if (pFrame)
	{
		// This column order defines what the x, y and z of a stored displacement mean. The
		// readers, the writers and GetPatchCornerNormal rely on it, so changing it would
		// reinterpret existing data.
		pFrame->SetColumn(0, bitangent);
		pFrame->SetColumn(1, tangent);
		pFrame->SetColumn(2, normal);
		pFrame->SetColumn(3, Vector(0, 0, 0));
	}
	return nSamples;
}

int CPolygonMesh::GetPatchPositions(const HalfEdgeHandle_t& hCorner, Vector* pBase, Vector* pPositions, int nCapacity) const
{
	return GetPatchPositions(hCorner, nullptr, pBase, pPositions, nullptr, nullptr, nCapacity);
}

// Produces the base grid, the displaced positions and the normals of a patch in one pass, skipping
// outputs whose pointer is null. Returns the sample count, or 0 without a patch or with too small
// a buffer.
int CPolygonMesh::GetPatchPositions(const HalfEdgeHandle_t& hCorner, SubdivisionCornerCache_t* pCache, Vector* pBase,
	Vector* pPositions, Vector* pNormals, Vector2D* pUVs, int nCapacity) const
{
	if (nCapacity <= 0)
		return 0;
	// A corner without subdivision has no patch: answered before the sample buffers below are made and zeroed.
	if (SegmentsOfLevel(m_FaceVertexData.GetSubdivisionLevel(GetFaceVertexDataIndex(hCorner))) == 0)
		return 0;
	// The local arrays hold MAX_PATCH_SAMPLES values. Clamping makes GetPatchBaseGrid refuse a
	// larger grid instead of writing past them.
	if (nCapacity > MAX_PATCH_SAMPLES)
		nCapacity = MAX_PATCH_SAMPLES;
	Vector localBase[MAX_PATCH_SAMPLES];
	Vector* pGrid = pBase ? pBase : localBase;
	matrix3x4_t frame;
	const int nSamples = GetPatchBaseGrid(hCorner, pCache, &frame, pGrid, pUVs, nCapacity);
	// With neither positions nor normals wanted, the base grid and UVs are already complete and
	// the displacement lookup is skipped.
	if (nSamples == 0 || (!pPositions && !pNormals))
		return nSamples;
	Vector localPositions[MAX_PATCH_SAMPLES];
	if (!pPositions)
		pPositions = localPositions;
	const int nRecord = GetFaceVertexDataIndex(hCorner);
	const Vector* pDisplacement = nullptr;
	const PolygonMeshStreamId_t id = GetDisplacementStream();
	if (const CPolygonMeshDataPoolSet* pPools = m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_VEC3);
		pPools && id != POLYGONMESH_INVALID_STREAM && pPools->m_bUsed[GetStreamSlot(id)] && pPools->m_Blocks[GetStreamSlot(id)].IsValidIndex(nRecord))
	{
		const void* pBlock = pPools->m_Blocks[GetStreamSlot(id)][nRecord];
		// The block is indexed by sample, so its size must match the grid: a 9-sample block read
		// for 25 samples would run past its end. On a mismatch the patch stays on its base grid.
		if (pBlock && GetSubdivisionBlockValueCount(CPolygonMeshDataPoolSet::GetBlockLevel(pBlock)) == nSamples)
			pDisplacement = static_cast<const Vector*>(pBlock);
	}
	for (int s = 0; s < nSamples; ++s)
		pPositions[s] = pDisplacement ? pGrid[s] + ApplyFrame(frame, pDisplacement[s]) : pGrid[s];
	// ComputePatchNormals calls back into this method for neighbouring patches, but with null
	// pNormals, which is what ends the recursion.
	if (pNormals)
		ComputePatchNormals(hCorner, pPositions, nSamples, pCache, pNormals);
	return nSamples;
}

// The inverse of GetPatchPositions: stores the offset of each wanted position from the base grid,
// expressed in the patch frame, so that reading the patch back yields pWanted up to rounding.
// Samples past nCount keep their displacement, and values past the patch's sample count are
// ignored.
void CPolygonMesh::SetPatchDisplacementFromPositions(const HalfEdgeHandle_t& hCorner, const Vector* pWanted, int nCount)
{
	if (!pWanted || nCount <= 0 || !m_Topology.IsFaceHandleValid(GetHalfEdgeFace(hCorner)))
		return;
	Vector base[MAX_PATCH_SAMPLES];
	matrix3x4_t frame;
	const int nSamples = GetPatchBaseGrid(hCorner, &frame, base, nullptr, MAX_PATCH_SAMPLES);
	const int n = nCount < nSamples ? nCount : nSamples;
	const PolygonMeshStreamId_t id = GetDisplacementStream();
	CPolygonMeshDataPoolSet* pPools = m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_VEC3);
	if (n == 0 || id == POLYGONMESH_INVALID_STREAM || !pPools)
		return;
	const int nSlot = GetStreamSlot(id);
	if (!pPools->m_bUsed[nSlot] || pPools->m_bChanged[nSlot])
		return; // not in use, or another writer holds it
	// Marks the slot as held during the write. No return may be added between here and the reset
	// below, or later writers would be turned away by the check above.
	pPools->m_bChanged[nSlot] = 1;
	const int nRecord = GetFaceVertexDataIndex(hCorner);
	Vector* pBlock = pPools->m_Blocks[nSlot].IsValidIndex(nRecord) ? static_cast<Vector*>(pPools->m_Blocks[nSlot][nRecord]) : nullptr;
	if (pBlock && GetSubdivisionBlockValueCount(CPolygonMeshDataPoolSet::GetBlockLevel(pBlock)) == nSamples)
	{
		for (int s = 0; s < n; ++s)
			pBlock[s] = ApplyFrameInverse(frame, pWanted[s] - base[s]);
	}
	pPools->m_bChanged[nSlot] = 0;
	const PolygonMeshStreamInfo_t* pInfo = m_FaceVertexData.m_SubdivisionTable.GetEntry(id);
	m_FaceVertexData.BumpChangeCounters(pInfo ? pInfo->m_nDataStateFlags : 0);
}

// Writes two triangles per grid cell, as indices into the patch's own samples; a caller that joins
// patches has to add its own vertex offset. Needs room for 6 * k * k indices.
int CPolygonMesh::BuildPatchTriangleIndices(const HalfEdgeHandle_t& hCorner, int* pIndices, int nCapacity) const
{
	const int k = SegmentsOfLevel(m_FaceVertexData.GetSubdivisionLevel(GetFaceVertexDataIndex(hCorner)));
	if (k == 0 || nCapacity < 6 * k * k)
		return 0;
	int* p = pIndices;
	for (int r = 0; r < k; ++r)
	{
		for (int c = 0; c < k; ++c)
		{
			// For k = 2, r = 0, c = 1 this gives tl = 1, tr = 2, bl = 4, br = 5, hence triangles
			// 1, 2, 5 and 1, 5, 4. The diagonal runs from tl to br, as in
			// BuildStitchedPatchTriangles.
			const int tl = r * (k + 1) + c, tr = tl + 1, bl = tl + k + 1, br = bl + 1;
			*p++ = tl, *p++ = tr, *p++ = br;
			*p++ = tl, *p++ = br, *p++ = bl;
		}
	}
	return 6 * k * k;
}

// Looks up a per-record byte for the corner across the half-edge. An open edge, a missing table or
// a record out of range gives 0, which callers read as an unsubdivided neighbour.
int CPolygonMesh::GetOppositeCornerValue(const HalfEdgeHandle_t& hCorner, const uint8* pValues) const
{
	const HalfEdgeHandle_t hOpposite = GetHalfEdgeOpposite(hCorner);
	if (!pValues || !m_Topology.IsFaceHandleValid(GetHalfEdgeFace(hOpposite)))
		return 0;
	const int nRecord = GetFaceVertexDataIndex(hOpposite);
	return nRecord >= 0 && nRecord < m_FaceVertexData.GetElementCount() ? pValues[nRecord] : 0;
}

int CPolygonMesh::GetSubdividedFaceTriangleCount(const FaceHandle_t& hFace, const uint8* pLevels) const
{
	const int n = GetFaceVertexCount(hFace);
	const int nLevel = GetFaceSubdivisionLevel(hFace);
	if (nLevel <= 0)
		return n > 2 ? n - 2 : 0;
	// Each of the n corner patches has k * k cells of two triangles, with k = 1 << (nLevel - 1). A
	// quad gives 8 triangles at level 1 and 32 at level 2.
	int nCount = n * 2 * (1 << (2 * (nLevel - 1)));
	if (pLevels)
	{
		HalfEdgeHandle_t h = GetFaceFirstHalfEdge(hFace);
		for (int i = 0; i < n; ++i)
		{
			const int m = GetOppositeCornerValue(GetHalfEdgeNext(h), pLevels);
			// A face edge has 1 << nLevel segments, and stitching to a finer neighbour adds one
			// triangle for each further segment on its side: level 1 against level 3 adds 8 - 2 =
			// 6. Coarser neighbours give a negative value and add nothing. This must agree with
			// the count in BuildStitchedPatchTriangles.
			const int nExtra = (1 << m) - (1 << nLevel);
			if (nExtra >= 0)
				nCount += nExtra;
			h = GetHalfEdgeNext(h);
		}
	}
	return nCount;
}

// Brings the corners of a face to one level and resamples their stored blocks. A level out of
// range or a face without vertices changes nothing.
void CPolygonMesh::SetFaceSubdivisionLevel(const FaceHandle_t& hFace, int nLevel)
{
	const int n = GetFaceVertexCount(hFace);
	if (n <= 0 || nLevel < 0 || nLevel > POLYGONMESH_SUBDIVISION_LEVELS)
		return;
	// Starts at the maximum so that a face whose records are all missing does not look newly
	// subdivided.
	int nLowestOld = POLYGONMESH_SUBDIVISION_LEVELS;
	HalfEdgeHandle_t h = GetFaceFirstHalfEdge(hFace);
	for (int i = 0; i < n; ++i, h = GetHalfEdgeNext(h))
	{
		const int nRecord = GetFaceVertexDataIndex(h);
		if (nRecord < 0)
			continue;
		const int nOld = m_FaceVertexData.GetSubdivisionLevel(nRecord);
		// Taken before the skip below, so corners already at nLevel count too. Old levels 2, 0, 2,
		// 2 give a lowest of 0.
		nLowestOld = nOld < nLowestOld ? nOld : nLowestOld;
		if (nOld == nLevel)
			continue;
		m_FaceVertexData.SetSubdivisionLevel(nRecord, nLevel);
		// Each data type has its own pool set, and the blocks in each must follow the record's new
		// level, as readers reject a block of another size.
		for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
		{
			if (CPolygonMeshDataPoolSet* pPools = m_FaceVertexData.GetPoolSet(t))
				pPools->SetElementLevel(nRecord, nLevel);
		}
	}
	// A corner that had no samples starts from its stream values interpolated over the patch; corners that
	// were subdivided keep theirs, resampled to the new level.
	if (nLevel > 0 && nLowestOld == 0)
		InitFaceSubdivisionSamples(hFace);
}

// Stores displaced positions by face-vertex record index. An empty entry means the record has no
// patch or its positions could not be built, so a filled entry is a complete patch. Without
// subdivision data the result still has one empty entry per record.
void CPolygonMesh::SnapshotSubdivisionPositions(CUtlVector<CUtlVector<Vector>>& out) const
{
	const int nRecords = m_FaceVertexData.GetElementCount();
	out.RemoveAll();
	out.SetCount(nRecords);
	if (!HasSubdivisionData())
		return;
	for (int r = 0; r < nRecords; ++r)
	{
		const HalfEdgeHandle_t hOwner = m_FaceVertexData.m_Owners[r];
		const int nSamples = GetSubdivisionBlockValueCount(m_FaceVertexData.GetSubdivisionLevel(r));
		if (nSamples == 0 || !m_Topology.IsHalfEdgeValid(hOwner))
			continue;
		out[r].SetCount(nSamples);
		if (GetPatchPositions(hOwner, nullptr, out[r].Base(), nSamples) != nSamples)
			out[r].RemoveAll();
	}
}

void CPolygonMesh::RefreshSubdivisionLevels()
{
	// Each face takes its first corner's level. With no level stored above 0 (a mesh never subdivided: nearly
	// every load) every face already has it and the walk would change nothing; the bytes are read rather than
	// the subdivided count trusted, as they are what the walk reads.
	const CUtlVector<uint8>& levels = m_FaceVertexData.m_SubdivisionLevels;
	uint8 nAnyLevel = 0;
	for (int i = 0; i < levels.Count(); ++i)
		nAnyLevel |= levels[i];
	if (nAnyLevel == 0)
		return;
	// The first corner's level wins: corners at 2, 0, 2, 2 all become 2, while 0, 2, 2, 2 all
	// become 0.
	for (FaceHandle_t hFace = m_Topology.GetNextFace(InvalidFaceHandle()); hFace.HasIndex(); hFace = m_Topology.GetNextFace(hFace))
		SetFaceSubdivisionLevel(hFace, GetCornerSubdivisionLevel(GetFaceFirstHalfEdge(hFace)));
}

// Copies one row or column of the undisplaced grid, and the frame if asked for. Returns k + 1
// points, or 0 on failure.
int CPolygonMesh::GetPatchGridLine(const HalfEdgeHandle_t& hCorner, bool bColumn, int nIndex, matrix3x4_t* pFrame, Vector* pPoints,
	int nCapacity) const
{
	const FaceHandle_t hFace = GetHalfEdgeFace(hCorner);
	if (!m_Topology.IsFaceHandleValid(hFace))
		return 0;
	const int k = SegmentsOfLevel(GetFaceSubdivisionLevel(hFace));
	if (k == 0 || nIndex < 0 || nIndex > k || nCapacity < k + 1)
		return 0;
	Vector grid[MAX_PATCH_SAMPLES];
	// The width k comes from the face's level but the grid is built from the corner's. The exact
	// count check makes sure both agree before k is used as the stride.
	if (GetPatchBaseGrid(hCorner, pFrame, grid, nullptr, MAX_PATCH_SAMPLES) != (k + 1) * (k + 1))
		return 0;
	// With k = 2, column 1 reads samples 1, 4, 7 and row 1 reads 3, 4, 5.
	for (int m = 0; m <= k; ++m)
		pPoints[m] = grid[bColumn ? m * (k + 1) + nIndex : nIndex * (k + 1) + m];
	return k + 1;
}

// The counterpart of GetPatchGridLine with displacement applied. It builds the whole patch to
// extract one line, so reading many lines this way repeats that work.
int CPolygonMesh::GetPatchLinePositions(const HalfEdgeHandle_t& hCorner, bool bColumn, int nIndex, Vector* pPoints, int nCapacity) const
{
	const int k = SegmentsOfLevel(GetFaceSubdivisionLevel(GetHalfEdgeFace(hCorner)));
	Vector displaced[MAX_PATCH_SAMPLES];
	if (k == 0 || nIndex < 0 || nIndex > k || nCapacity < k + 1 ||
		GetPatchPositions(hCorner, nullptr, displaced, MAX_PATCH_SAMPLES) != (k + 1) * (k + 1))
		return 0;
	for (int m = 0; m <= k; ++m)
		pPoints[m] = displaced[bColumn ? nIndex + m * (k + 1) : nIndex * (k + 1) + m];
	return k + 1;
}

// Sums the straight distances between neighbouring displaced samples. A line that can't be read
// yields no points and a length of 0.
float CPolygonMesh::GetPatchLineLength(const HalfEdgeHandle_t& hCorner, bool bColumn, int nIndex) const
{
	Vector points[17];
	const int n = GetPatchLinePositions(hCorner, bColumn, nIndex, points, 17);
	float flLength = 0.0f;
	for (int i = 1; i < n; ++i)
		flLength += (points[i] - points[i - 1]).Length();
	return flLength;
}

// Fills one entry per face edge, up to nCount. Entry i holds corner h, but its neighbour is the
// one across the edge of next(h), the edge on which row 0 of that corner's patch lies.
void CPolygonMesh::GetFaceNeighborSubdivisionLevels(const FaceHandle_t& hFace, int nOwnLevel, const uint8* pLevels, int nCount,
	HalfEdgeHandle_t* pCorners, int* pNeighborLevels, int* pSplitRatios) const
{
	const int n = GetFaceVertexCount(hFace);
	HalfEdgeHandle_t h = GetFaceFirstHalfEdge(hFace);
	for (int i = 0; i < n && i < nCount; ++i)
	{
		pCorners[i] = h;
		const int nNeighbor = GetOppositeCornerValue(GetHalfEdgeNext(h), pLevels);
		pNeighborLevels[i] = nNeighbor;
		// How many pieces each own border segment needs to match the neighbour: level 3 against
		// own level 1 gives 8 / 2 = 4. A coarser neighbour divides to 0 and is raised to 1,
		// meaning no split.
		const int nRatio = (1 << nNeighbor) / (1 << (nOwnLevel > 0 ? nOwnLevel : 0));
		pSplitRatios[i] = nRatio > 0 ? nRatio : 1;
		h = GetHalfEdgeNext(h);
	}
}

// Triangulates a patch whose outer borders are split to meet finer neighbours: each row 0 segment
// into nRowSplits pieces, each column 0 segment into nColumnSplits. Output vertices are a pair of
// sample indices with a blend fraction, so the caller can interpolate whatever the samples carry.
// Returns the vertex count, three per triangle.
int CPolygonMesh::BuildStitchedPatchTriangles(const HalfEdgeHandle_t& hCorner, int nRowSplits, int nColumnSplits,
	PatchTriangleVertex_t* pOut, int nCapacity) const
{
	const int k = SegmentsOfLevel(m_FaceVertexData.GetSubdivisionLevel(GetFaceVertexDataIndex(hCorner)));
	const int r = nRowSplits, c = nColumnSplits;
	if (k == 0 || r < 1 || c < 1)
		return 0;
	// With k = 2, r = 2, c = 1 this is 3 * (2 + 1 + 3 + 2 + 2) = 30 vertices, or 10 triangles
	// against 8 unsplit. The terms mirror the loops below, so a change to one must be carried to
	// the other.
	const int nNeeded = 3 * (r + c + (k - 1) * (r + 1) + (k - 1) * (c + 1) + 2 * (k - 1) * (k - 1));
	if (nCapacity < nNeeded)
		return 0;
	const auto sample = [k](int i, int j) { return PatchTriangleVertex_t{i * (k + 1) + j, i * (k + 1) + j, 0.0f}; };
	// Describes the point p / n of the way from a to b. Both must be plain samples, since just
	// their first index is read.
	const auto along = [](const PatchTriangleVertex_t& a, const PatchTriangleVertex_t& b, int p, int n) {
		return PatchTriangleVertex_t{a.m_nFirst, b.m_nFirst, static_cast<float>(p) / static_cast<float>(n)};
	};
	PatchTriangleVertex_t* pWrite = pOut;
	const auto emit = [&pWrite](const PatchTriangleVertex_t& a, const PatchTriangleVertex_t& b, const PatchTriangleVertex_t& d) {
		*pWrite++ = a, *pWrite++ = b, *pWrite++ = d;
	};
	// Row 0 lies on the edge towards the next vertex.
	for (int p = 0; p < r; ++p)
		emit(along(sample(0, 0), sample(0, 1), p, r), along(sample(0, 0), sample(0, 1), p + 1, r), sample(1, 1));
	// The first cell touches both borders and was fanned from sample (1, 1), so the remaining row
	// 0 cells start at t = 2.
	for (int t = 2; t <= k; ++t)
	{
		const PatchTriangleVertex_t a = sample(0, t - 1), b = sample(0, t);
		// The first half of the pieces fans to the inner sample under a, the rest to the one under
		// b, and the triangle after the loop closes the gap at piece h. With r = 4, pieces 0 and 1
		// go left, 2 and 3 right. With r = 1, h is 0 and the result is the ordinary two-triangle
		// cell.
		const int h = r / 2;
		for (int p = 0; p < r; ++p)
			emit(along(a, b, p, r), along(a, b, p + 1, r), p < h ? sample(1, t - 1) : sample(1, t));
		emit(along(a, b, h, r), sample(1, t), sample(1, t - 1));
	}
	// Column 0 lies on the edge towards the previous vertex; its triangles face the same way as the row's.
	for (int p = 0; p < c; ++p)
		emit(along(sample(0, 0), sample(1, 0), p, c), sample(1, 1), along(sample(0, 0), sample(1, 0), p + 1, c));
	// The row loop with rows and columns exchanged. That mirrors the cell, so the last two
	// vertices of each triangle are swapped to keep the winding.
	for (int t = 2; t <= k; ++t)
	{
		const PatchTriangleVertex_t a = sample(t - 1, 0), b = sample(t, 0);
		const int h = c / 2;
		for (int p = 0; p < c; ++p)
			emit(along(a, b, p, c), p < h ? sample(t - 1, 1) : sample(t, 1), along(a, b, p + 1, c));
		emit(along(a, b, h, c), sample(t - 1, 1), sample(t, 1));
	}
	// Cells away from the two outer borders need no stitching. With k = 1 there are none.
	for (int row = 1; row < k; ++row)
	{
		for (int col = 1; col < k; ++col)
		{
			emit(sample(row, col), sample(row, col + 1), sample(row + 1, col + 1));
			emit(sample(row, col), sample(row + 1, col + 1), sample(row + 1, col));
		}
	}
	return static_cast<int>(pWrite - pOut);
}

// Does for one row or column what SetPatchDisplacementFromPositions does for the whole patch,
// leaving the other samples as they are.
void CPolygonMesh::SetPatchLineDisplacementFromPositions(const HalfEdgeHandle_t& hCorner, bool bColumn, int nIndex, const Vector* pWanted,
	int nCount)
{
	if (!pWanted || nCount <= 0)
		return;
	Vector line[17];
	matrix3x4_t frame;
	const int nPoints = GetPatchGridLine(hCorner, bColumn, nIndex, &frame, line, 17);
	const int n = nCount < nPoints ? nCount : nPoints;
	const PolygonMeshStreamId_t id = GetDisplacementStream();
	CPolygonMeshDataPoolSet* pPools = m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_VEC3);
	if (n == 0 || id == POLYGONMESH_INVALID_STREAM || !pPools)
		return;
	const int nSlot = GetStreamSlot(id);
	if (!pPools->m_bUsed[nSlot] || pPools->m_bChanged[nSlot])
		return;
	pPools->m_bChanged[nSlot] = 1;
	// nPoints is nonzero here because n == 0 has returned, so k is the real segment count and can
	// serve as the block's stride.
	const int k = nPoints - 1;
	const int nRecord = GetFaceVertexDataIndex(hCorner);
	Vector* pBlock = pPools->m_Blocks[nSlot].IsValidIndex(nRecord) ? static_cast<Vector*>(pPools->m_Blocks[nSlot][nRecord]) : nullptr;
	if (pBlock && GetSubdivisionBlockValueCount(CPolygonMeshDataPoolSet::GetBlockLevel(pBlock)) == (k + 1) * (k + 1))
	{
		for (int m = 0; m < n; ++m)
			pBlock[bColumn ? nIndex + m * (k + 1) : nIndex * (k + 1) + m] = ApplyFrameInverse(frame, pWanted[m] - line[m]);
	}
	pPools->m_bChanged[nSlot] = 0;
	const PolygonMeshStreamInfo_t* pInfo = m_FaceVertexData.m_SubdivisionTable.GetEntry(id);
	m_FaceVertexData.BumpChangeCounters(pInfo ? pInfo->m_nDataStateFlags : 0);
}
