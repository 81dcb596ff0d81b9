// Subdivision samples of the editor mesh: typed sample blocks (allocation, resampling, resizing), switching the
// per-record blocks of a subdivision stream on and off, the agreement of displacement along an edge shared by two
// patches, and the texture coordinates of corner patches.
#include "dravikmeshsubdivisionwrite.h"
#include "dravikpatchsamples.h"

#include <mapdoclib/meshes/dravikmeshstreams.h>
#include <mapdoclib/meshes/dravikmeshsubdivisionsamples.h>
#include <mapdoclib/meshes/dravikpolymesh.h>

#include <plinth0/utlmemorypool.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr int MAX_PATCH_LINE = 17;

int StoredLevel(const void* pBlock)
{
	const int nLevel = pBlock ? CPolygonMeshDataPoolSet::GetBlockLevel(pBlock) : 0;
	return nLevel >= 1 && nLevel <= POLYGONMESH_SUBDIVISION_LEVELS ? nLevel : 0;
}

// a + (b - a) * f; ints truncate the product toward zero before adding it. Stored int samples may span more than an
// int's range (b - a of a damaged file's values), so the difference and the sum are taken wide; the float rounding
// of a huge difference can carry the sum a step past the int range, which is held at its end.
template <class T>
T Lerp(const T& a, const T& b, float f)
{
	if constexpr (std::is_same_v<T, int>)
	{
		const int64 nSpan = int64(b) - int64(a);
		const int64 nSum = int64(a) + static_cast<int64>(static_cast<float>(nSpan) * f);
		return static_cast<int>(std::clamp<int64>(nSum, INT32_MIN, INT32_MAX));
	}
	else
		return a + (b - a) * f;
}
} // namespace

CDravikSubdivisionStreamWrite::CDravikSubdivisionStreamWrite(CPolygonMeshComponentData& data, PolygonMeshStreamId_t id)
	: m_Data(data), m_Id(id)
{
	const int nSlot = GetStreamSlot(id);
	const int nType = GetStreamDataType(id);
	if (id == POLYGONMESH_INVALID_STREAM || nSlot >= POLYGONMESH_STREAM_SLOTS || nType >= POLYGONMESH_DATA_TYPE_COUNT)
		return;
	CPolygonMeshDataPoolSet* pPools = data.GetPoolSet(nType);
	if (!pPools || !pPools->m_bUsed[nSlot] || pPools->m_bChanged[nSlot])
		return;
	pPools->m_bChanged[nSlot] = 1;
	m_pPools = pPools;
}

CDravikSubdivisionStreamWrite::~CDravikSubdivisionStreamWrite()
{
	if (!m_pPools)
		return;
	m_pPools->m_bChanged[GetStreamSlot(m_Id)] = 0;
	const PolygonMeshStreamInfo_t* pInfo = m_Data.m_SubdivisionTable.GetEntry(m_Id);
	m_Data.BumpChangeCounters(pInfo ? pInfo->m_nDataStateFlags : 0);
}

void* CDravikSubdivisionStreamWrite::GetRawBlock(int nRecord, int* pSampleCount) const
{
	void* pBlock = nullptr;
	if (m_pPools && m_pPools->m_Blocks[GetStreamSlot(m_Id)].IsValidIndex(nRecord))
		pBlock = m_pPools->m_Blocks[GetStreamSlot(m_Id)][nRecord];
	if (pSampleCount)
		*pSampleCount = GetSubdivisionBlockValueCount(StoredLevel(pBlock));
	return pBlock;
}

template <class T>
T* AllocateSubdivisionSampleBlock(CPolygonMeshDataPoolSet& pools, int nLevel, const T* pFill)
{
	T* pBlock = static_cast<T*>(pools.AllocateBlock(nLevel));
	if (pBlock && pFill)
	{
		const int nSamples = GetSubdivisionBlockValueCount(nLevel);
		for (int s = 0; s < nSamples; ++s)
			pBlock[s] = *pFill;
	}
	return pBlock;
}

template <class T>
void ResampleSubdivisionSampleBlock(T* pTarget, const T* pFrom)
{
	const int a = StoredLevel(pFrom);
	const int b = StoredLevel(pTarget);
	if (a == 0 || b == 0)
		return;
	const int ks = 1 << (a - 1);
	const int kd = 1 << (b - 1);
	const auto from = [&](int i, int j) -> const T& { return pFrom[i * (ks + 1) + j]; };
	const auto target = [&](int i, int j) -> T& { return pTarget[i * (kd + 1) + j]; };
	if (a == b)
	{
		std::memcpy(static_cast<void*>(pTarget), pFrom, sizeof(T) * size_t((ks + 1) * (ks + 1)));
		return;
	}
	if (b < a)
	{
		const int s = ks / kd;
		for (int i = 0; i <= kd; ++i)
		{
			for (int j = 0; j <= kd; ++j)
				target(i, j) = from(i * s, j * s);
		}
		return;
	}
	const int r = kd / ks;
	const float t = 1.0f / static_cast<float>(r);
	for (int i = 0; i < ks; ++i)
	{
		for (int j = 0; j < ks; ++j)
		{
			for (int k = 0; k <= r; ++k)
			{
				const float fk = static_cast<float>(k) * t;
				const T left = Lerp(from(i, j), from(i + 1, j), fk);
				const T right = Lerp(from(i, j + 1), from(i + 1, j + 1), fk);
				for (int l = 0; l <= r; ++l)
					target(i * r + k, j * r + l) = Lerp(left, right, static_cast<float>(l) * t);
			}
		}
	}
}

template <class T>
T* ResizeSubdivisionSampleBlock(CPolygonMeshDataPoolSet& pools, T* pBlock, int nLevel, const T* pFill)
{
	if (StoredLevel(pBlock) == nLevel)
		return pBlock;
	T* pNew = nLevel == 0 ? nullptr : AllocateSubdivisionSampleBlock<T>(pools, nLevel, pBlock ? nullptr : pFill);
	if (!pBlock)
		return pNew;
	if (pNew)
		ResampleSubdivisionSampleBlock<T>(pNew, pBlock);
	// FreeBlock returns only blocks that lie in the pool of their own level.
	pools.FreeBlock(pBlock);
	return pNew;
}

#define DRAVIK_SAMPLE_BLOCK_TYPE(T)                                                                                  \
	template T* AllocateSubdivisionSampleBlock<T>(CPolygonMeshDataPoolSet&, int, const T*);                          \
	template void ResampleSubdivisionSampleBlock<T>(T*, const T*);                                                   \
	template T* ResizeSubdivisionSampleBlock<T>(CPolygonMeshDataPoolSet&, T*, int, const T*);
DRAVIK_SAMPLE_BLOCK_TYPE(int)
DRAVIK_SAMPLE_BLOCK_TYPE(float)
DRAVIK_SAMPLE_BLOCK_TYPE(Vector2D)
DRAVIK_SAMPLE_BLOCK_TYPE(Vector)
DRAVIK_SAMPLE_BLOCK_TYPE(Vector4D)
#undef DRAVIK_SAMPLE_BLOCK_TYPE

namespace
{
template <class T>
void GiveRecordsBlocks(CPolygonMeshComponentData& data, CPolygonMeshDataPoolSet& pools, int nSlot, const void* pDefault)
{
	T fill{};
	if (pDefault)
		std::memcpy(static_cast<void*>(&fill), pDefault, sizeof(T));
	for (int r = 0; r < pools.m_Blocks[nSlot].Count(); ++r)
		pools.m_Blocks[nSlot][r] = ResizeSubdivisionSampleBlock<T>(pools, nullptr, data.GetSubdivisionLevel(r), &fill);
}
} // namespace

bool EnableSubdivisionSamples(CPolygonMeshComponentData& data, PolygonMeshStreamId_t id, bool bEnable)
{
	const int nSlot = GetStreamSlot(id);
	const int nType = GetStreamDataType(id);
	if (nSlot == 0xFF || id >= 0x600 || nType >= POLYGONMESH_DATA_TYPE_COUNT)
		return false;
	CPolygonMeshDataPoolSet* pPools = data.GetPoolSet(nType);
	if (!pPools)
		return false;
	const bool bOn = pPools->m_bUsed[nSlot] != 0;
	if (bEnable == bOn)
		return false;
	if (!bEnable)
	{
		// Every block goes back to its pool; the table is emptied and freed.
		pPools->SetSlotUsed(nSlot, false);
	}
	else
	{
		pPools->m_Blocks[nSlot].SetCount(data.GetElementCount());
		for (int r = 0; r < data.GetElementCount(); ++r)
			pPools->m_Blocks[nSlot][r] = nullptr;
		pPools->m_bUsed[nSlot] = 1;
		const PolygonMeshStreamInfo_t* pInfo = data.m_SubdivisionTable.GetEntry(id);
		const void* pDefault = pInfo && pInfo->m_bInUse ? pInfo->m_DefaultValue : nullptr;
		switch (nType)
		{
		case POLYGONMESH_DATA_FLOAT: GiveRecordsBlocks<float>(data, *pPools, nSlot, pDefault); break;
		case POLYGONMESH_DATA_VEC2: GiveRecordsBlocks<Vector2D>(data, *pPools, nSlot, pDefault); break;
		case POLYGONMESH_DATA_VEC3: GiveRecordsBlocks<Vector>(data, *pPools, nSlot, pDefault); break;
		case POLYGONMESH_DATA_VEC4: GiveRecordsBlocks<Vector4D>(data, *pPools, nSlot, pDefault); break;
		default: GiveRecordsBlocks<int>(data, *pPools, nSlot, pDefault); break;
		}
	}
	data.BumpChangeCounters(1 | 2);
	return true;
}

void CDravikPolyMesh::ReconcileEdgeDisplacement(const HalfEdgeHandle_t& hCornerA, const HalfEdgeHandle_t& hCornerB)
{
	Vector lineA[MAX_PATCH_LINE];
	Vector lineB[MAX_PATCH_LINE];
	const int a = GetPatchLinePositions(hCornerA, false, 0, lineA, MAX_PATCH_LINE);
	const int b = GetPatchLinePositions(hCornerB, true, 0, lineB, MAX_PATCH_LINE);
	if (a == 0 && b == 0)
		return;
	if (a > 0 && b > 0)
	{
		if (a == b)
		{
			for (int i = 0; i < a; ++i)
				lineA[i] = lineB[i] = (lineA[i] + lineB[i]) * 0.5f;
		}
		else
		{
			Vector* pFine = a > b ? lineA : lineB;
			Vector* pCoarse = a > b ? lineB : lineA;
			const int nCoarse = a > b ? b : a;
			const int n = ((a > b ? a : b) - 1) / (nCoarse - 1);
			for (int c = 0; c + 1 < nCoarse; ++c)
			{
				const Vector start = (pFine[c * n] + pCoarse[c]) * 0.5f;
				const Vector end = (pFine[(c + 1) * n] + pCoarse[c + 1]) * 0.5f;
				pFine[c * n] = pCoarse[c] = start;
				pFine[(c + 1) * n] = pCoarse[c + 1] = end;
				for (int m = 1; m < n; ++m)
					pFine[c * n + m] = start + (end - start) * (static_cast<float>(m) / static_cast<float>(n));
			}
		}
		SetPatchLineDisplacementFromPositions(hCornerA, false, 0, lineA, a);
		SetPatchLineDisplacementFromPositions(hCornerB, true, 0, lineB, b);
		return;
	}
	// One side flat: the patch's samples along the edge go back onto the edge itself.
	CDravikSubdivisionStreamWrite write(m_FaceVertexData, GetDisplacementStream());
	if (!write.IsOpen())
		return;
	if (a == 0)
	{
		if (Vector* pBlock = write.GetBlock<Vector>(GetFaceVertexDataIndex(hCornerB)))
		{
			for (int i = 0; i < b; ++i)
				pBlock[i * b] = Vector(0, 0, 0);
		}
	}
	else if (Vector* pBlock = write.GetBlock<Vector>(GetFaceVertexDataIndex(hCornerA)))
	{
		for (int j = 0; j < a; ++j)
			pBlock[j] = Vector(0, 0, 0);
	}
}

namespace
{
Vector2D CornerTexcoord(const CPolygonMesh& mesh, PolygonMeshStreamId_t id, const HalfEdgeHandle_t& hCorner)
{
	const Vector2D* pValues = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(id);
	const int nRecord = mesh.GetFaceVertexDataIndex(hCorner);
	return pValues && nRecord >= 0 && nRecord < mesh.m_FaceVertexData.GetElementCount() ? pValues[nRecord] : Vector2D(0, 0);
}

// The texture coordinate of the edge point between two corners, split by the lengths of the patch lines on
// either side of it.
Vector2D SplitTexcoord(const Vector2D& tc, const Vector2D& otherTc, float own, float other)
{
	const float t = own + other > 0.0f ? own / (own + other) : 0.0f;
	return tc + (otherTc - tc) * t;
}

Vector2D EdgeMidTexcoord(const CPolygonMesh& mesh, PolygonMeshStreamId_t id, const HalfEdgeHandle_t& hCorner,
	const HalfEdgeHandle_t& hOther, bool bTowardsNext)
{
	const float own = mesh.GetPatchLineLength(hCorner, !bTowardsNext, 0);
	const float other = mesh.GetPatchLineLength(hOther, bTowardsNext, 0);
	return SplitTexcoord(CornerTexcoord(mesh, id, hCorner), CornerTexcoord(mesh, id, hOther), own, other);
}

// The face centre's texture coordinate: the edge points weighted by the inverse length of their line to the centre,
// summed from the given corner on (the order the sum is rounded in); a line of no length is the centre itself.
template <class MidOf, class WeightOf>
Vector2D CentreTexcoord(int n, const Vector2D& fallback, MidOf midOf, WeightOf weightOf)
{
	Vector2D sum(0, 0);
	float flWeights = 0.0f;
	for (int e = 0; e < n; ++e)
	{
		const Vector2D mid = midOf(e);
		const float w = weightOf(e);
		if (w == 0.0f)
			return mid;
		sum = sum + mid * (1.0f / w);
		flWeights += 1.0f / w;
	}
	return flWeights > 0.0f ? sum * (1.0f / flWeights) : fallback;
}

float GridLineLength(const Vector* pGrid, int k, bool bColumn, int nIndex)
{
	float flLength = 0.0f;
	for (int m = 1; m <= k; ++m)
	{
		const Vector& a = pGrid[bColumn ? nIndex + (m - 1) * (k + 1) : nIndex * (k + 1) + m - 1];
		const Vector& b = pGrid[bColumn ? nIndex + m * (k + 1) : nIndex * (k + 1) + m];
		flLength += (b - a).Length();
	}
	return flLength;
}

// What the patch texture coordinates of the corners of one face read, each corner's patch made once: every corner
// reads lines of every patch of its face, which made afresh for each corner cost the cube of the corner count.
class CFacePatchLines
{
public:
	// False, with the corners to be taken one at a time, when the face's ring leaves the face or does not close on
	// itself after the face's corner count.
	bool Gather(const CDravikPolyMesh& mesh, const FaceHandle_t& hFace, PolygonMeshStreamId_t texcoordId);
	int Count() const { return m_Corners.Count(); }
	const HalfEdgeHandle_t& GetCorner(int i) const { return m_Corners[i].m_hCorner; }
	// The four patch-corner texture coordinates of corner i as GetCornerPatchTextureCoordinates gives them; false
	// for a corner whose level is not the face's, whose centre line is read at its own level.
	bool GetCornerTexcoords(const CDravikPolyMesh& mesh, int i, Vector2D* pOut4) const;
	// The displaced grid of corner i as gathered, null when it was not read at nSamples samples.
	const Vector* GetGrid(int i, int nSamples) const
	{
		const int nGrid = (m_nSegments + 1) * (m_nSegments + 1);
		return m_Corners[i].m_bGrid && nSamples == nGrid ? m_Grids.Base() + size_t(i) * size_t(nGrid) : nullptr;
	}

private:
	struct Corner_t
	{
		HalfEdgeHandle_t m_hCorner;
		Vector2D m_Texcoord;
		float m_flRow0 = 0.0f;    // along the edge towards the next corner
		float m_flColumn0 = 0.0f; // along the edge towards the previous corner
		float m_flColumnK = 0.0f; // from the next edge's midpoint to the face centre
		Vector2D m_NextMid;       // the texture coordinate of the midpoint of the edge towards the next corner
		bool m_bGrid = false;     // whether the corner's displaced grid was read at the face level
	};
	CUtlVector<Corner_t> m_Corners;
	CUtlVector<Vector> m_Grids; // the displaced grid of each corner, at the face level's sample count
	int m_nSegments = 0; // of the face level's grid, whose lines the corners read
};

bool CFacePatchLines::Gather(const CDravikPolyMesh& mesh, const FaceHandle_t& hFace, PolygonMeshStreamId_t texcoordId)
{
	const int n = mesh.GetFaceVertexCount(hFace);
	m_Corners.SetCount(n);
	HalfEdgeHandle_t h = mesh.GetFaceFirstHalfEdge(hFace);
	for (int i = 0; i < n; ++i, h = mesh.GetHalfEdgeNext(h))
	{
		if (!(mesh.GetHalfEdgeFace(h) == hFace))
			return false;
		m_Corners[i].m_hCorner = h;
	}
	if (n == 0 || !(h == m_Corners[0].m_hCorner))
		return false;
	const int nLevel = mesh.GetFaceSubdivisionLevel(hFace);
	m_nSegments = nLevel > 0 ? 1 << (nLevel - 1) : 0;
	const int k = m_nSegments;
	const int nGrid = (k + 1) * (k + 1);
	// Each corner's grid is kept for the writing of its samples: making it reads the whole face.
	m_Grids.SetCount(k > 0 ? n * nGrid : 0);
	for (int i = 0; i < n; ++i)
	{
		Corner_t& corner = m_Corners[i];
		corner.m_Texcoord = CornerTexcoord(mesh, texcoordId, corner.m_hCorner);
		// The lines of the face level's grid, as GetPatchLineLength reads them: a patch of another size has none.
		Vector* grid = k > 0 ? m_Grids.Base() + size_t(i) * size_t(nGrid) : nullptr;
		const bool bLines = k > 0 && mesh.GetPatchPositions(corner.m_hCorner, nullptr, grid, nGrid) == nGrid;
		corner.m_bGrid = bLines;
		corner.m_flRow0 = bLines ? GridLineLength(grid, k, false, 0) : 0.0f;
		corner.m_flColumn0 = bLines ? GridLineLength(grid, k, true, 0) : 0.0f;
		corner.m_flColumnK = bLines ? GridLineLength(grid, k, true, k) : 0.0f;
	}
	for (int i = 0; i < n; ++i)
	{
		Corner_t& corner = m_Corners[i];
		const Corner_t& next = m_Corners[(i + 1) % n];
		corner.m_NextMid = SplitTexcoord(corner.m_Texcoord, next.m_Texcoord, corner.m_flRow0, next.m_flColumn0);
	}
	return true;
}

bool CFacePatchLines::GetCornerTexcoords(const CDravikPolyMesh& mesh, int i, Vector2D* pOut4) const
{
	const int n = m_Corners.Count();
	const Corner_t& corner = m_Corners[i];
	const int nLevel = mesh.GetCornerSubdivisionLevel(corner.m_hCorner);
	if (nLevel < 1 || (1 << (nLevel - 1)) != m_nSegments)
		return false;
	const Corner_t& prev = m_Corners[(i + n - 1) % n];
	pOut4[0] = corner.m_Texcoord;
	pOut4[1] = corner.m_NextMid;
	pOut4[2] = SplitTexcoord(corner.m_Texcoord, prev.m_Texcoord, corner.m_flColumn0, prev.m_flRow0);
	pOut4[3] = CentreTexcoord(n, pOut4[0], [&](int e) { return m_Corners[(i + e) % n].m_NextMid; },
	    [&](int e) { return m_Corners[(i + e) % n].m_flColumnK; });
	return true;
}

// The patch texture coordinates of one corner written into its samples; its four patch-corner coordinates come from
// the face's gathered lines when there are some.
void WriteCornerPatchTexcoords(CDravikPolyMesh& mesh, const HalfEdgeHandle_t& hCorner, const CFacePatchLines* pLines, int nCorner)
{
	// Every corner of an edited face comes through here, subdivided or not: the level is the cheap test, so the
	// stream look-up by name is left to corners that have a patch.
	const int nLevel = mesh.GetCornerSubdivisionLevel(hCorner);
	if (nLevel < 1)
		return;
	const PolygonMeshStreamId_t subdivisionId = mesh.m_FaceVertexData.m_SubdivisionTable.FindStream("texcoord", 0);
	if (mesh.GetTexcoordStreamId(0) == POLYGONMESH_INVALID_STREAM || subdivisionId == POLYGONMESH_INVALID_STREAM)
		return;
	const int k = 1 << (nLevel - 1);
	const int d = k + 1;
	Vector grid[MAX_PATCH_SAMPLES];
	const Vector* p = pLines ? pLines->GetGrid(nCorner, d * d) : nullptr;
	if (!p)
	{
		if (mesh.GetPatchPositions(hCorner, nullptr, grid, MAX_PATCH_SAMPLES) != d * d)
			return;
		p = grid;
	}

	// Arc-length parameters along every row (h) and every column (g) of the displaced grid.
	float h[MAX_PATCH_SAMPLES];
	float g[MAX_PATCH_SAMPLES];
	for (int i = 0; i < d; ++i)
	{
		float flRow = 0.0f;
		h[i * d] = 0.0f;
		for (int j = 1; j < d; ++j)
			h[i * d + j] = flRow += (p[i * d + j] - p[i * d + j - 1]).Length();
		for (int j = 0; j < d; ++j)
			h[i * d + j] = flRow > 0.0f ? h[i * d + j] / flRow : 0.0f;
	}
	for (int j = 0; j < d; ++j)
	{
		float flColumn = 0.0f;
		g[j] = 0.0f;
		for (int i = 1; i < d; ++i)
			g[i * d + j] = flColumn += (p[i * d + j] - p[(i - 1) * d + j]).Length();
		for (int i = 0; i < d; ++i)
			g[i * d + j] = flColumn > 0.0f ? g[i * d + j] / flColumn : 0.0f;
	}

	Vector2D c[4];
	if (!pLines || !pLines->GetCornerTexcoords(mesh, nCorner, c))
		mesh.GetCornerPatchTextureCoordinates(hCorner, c);
	Vector2D uv[MAX_PATCH_SAMPLES];
	for (int s = 0; s < d * d; ++s)
	{
		const Vector2D a = c[0] + (c[2] - c[0]) * g[s];
		const Vector2D b = c[1] + (c[3] - c[1]) * g[s];
		uv[s] = a + (b - a) * h[s];
	}

	if (GetStreamDataType(subdivisionId) != POLYGONMESH_DATA_VEC2)
		return;
	CDravikSubdivisionStreamWrite write(mesh.m_FaceVertexData, subdivisionId);
	int nSamples = 0;
	Vector2D* pBlock = write.GetBlock<Vector2D>(mesh.GetFaceVertexDataIndex(hCorner), &nSamples);
	if (pBlock && nSamples == d * d)
		std::memcpy(static_cast<void*>(pBlock), uv, sizeof(Vector2D) * size_t(nSamples));
}
} // namespace

void CDravikPolyMesh::GetCornerPatchTextureCoordinates(const HalfEdgeHandle_t& hCorner, Vector2D* pOut4) const
{
	const int nLevel = GetCornerSubdivisionLevel(hCorner);
	if (nLevel < 1 || !pOut4)
		return;
	const int k = 1 << (nLevel - 1);
	const PolygonMeshStreamId_t id = GetTexcoordStreamId(0);
	const HalfEdgeHandle_t hNext = GetHalfEdgeNext(hCorner);
	const HalfEdgeHandle_t hPrev = GetPreviousHalfEdge(hCorner);
	pOut4[0] = CornerTexcoord(*this, id, hCorner);
	// Row 0 runs towards the next corner, column 0 towards the previous one.
	pOut4[1] = EdgeMidTexcoord(*this, id, hCorner, hNext, true);
	pOut4[2] = EdgeMidTexcoord(*this, id, hCorner, hPrev, false);

	// The walk goes on from the corner; each step reads the corner it stands on.
	HalfEdgeHandle_t h = hCorner;
	int nAt = 0;
	const auto stepTo = [&](int e) {
		for (; nAt < e; ++nAt)
			h = GetHalfEdgeNext(h);
	};
	pOut4[3] = CentreTexcoord(GetFaceVertexCount(GetHalfEdgeFace(hCorner)), pOut4[0],
	    [&](int e) {
		    stepTo(e);
		    return EdgeMidTexcoord(*this, id, h, GetHalfEdgeNext(h), true);
	    },
	    [&](int e) {
		    stepTo(e);
		    return GetPatchLineLength(h, true, k);
	    });
}

void CDravikPolyMesh::ComputeCornerPatchTextureCoordinates(const HalfEdgeHandle_t& hCorner)
{
	WriteCornerPatchTexcoords(*this, hCorner, nullptr, 0);
}

void CDravikPolyMesh::ComputeSubdivisionTextureCoordinates(const FaceHandle_t* pFaces, int nCount)
{
	// Only subdivided corners have patch coordinates; a mesh without any needs no walk of its faces.
	if (!HasSubdivisionData())
		return;
	// Without either texture-coordinate stream no corner has anything to write.
	const PolygonMeshStreamId_t texcoordId = GetTexcoordStreamId(0);
	if (texcoordId == POLYGONMESH_INVALID_STREAM ||
		m_FaceVertexData.m_SubdivisionTable.FindStream("texcoord", 0) == POLYGONMESH_INVALID_STREAM)
		return;
	CFacePatchLines lines;
	for (int f = 0; f < nCount; ++f)
	{
		if (GetFaceSubdivisionLevel(pFaces[f]) > 0 && lines.Gather(*this, pFaces[f], texcoordId))
		{
			for (int i = 0; i < lines.Count(); ++i)
				WriteCornerPatchTexcoords(*this, lines.GetCorner(i), &lines, i);
			continue;
		}
		const int n = GetFaceVertexCount(pFaces[f]);
		HalfEdgeHandle_t h = GetFaceFirstHalfEdge(pFaces[f]);
		for (int i = 0; i < n; ++i)
		{
			ComputeCornerPatchTextureCoordinates(h);
			h = GetHalfEdgeNext(h);
		}
	}
}
