// Normals and tangents of subdivided corner patches: grid normals of a displaced grid, the normals at its four
// corners, the seams shared with the face's other patches and with the faces across its outer edges, the smooth
// sector of the corner vertex, and tangents blended from the corners' tangent values.
#include "polygonmesh_internal.h"

#include <meshutils/polygonmeshsubdivvalues.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>

using namespace PolygonMeshInternal;

namespace
{
using PolygonMeshInternal::MAX_PATCH_SAMPLES;
constexpr int MAX_LINE_SAMPLES = 17;
constexpr int EDGE_HARD = 1;
constexpr int EDGE_SOFT = 2;

using PolygonMeshInternal::SegmentsOfLevel;

Vector Normalized(Vector v)
{
	NormalizeVectorInPlace(v);
	return v;
}

Vector NormalizedSum(const Vector& a, const Vector& b)
{
	return Normalized(Normalized(a) + Normalized(b));
}

Vector Lerp(const Vector& a, const Vector& b, float t)
{
	return a + (b - a) * t;
}

// The displacement samples of a corner record when its block has the corner's level; null otherwise.
const Vector* GetDisplacementBlock(const CPolygonMesh& mesh, int nRecord, int nSamples)
{
	const PolygonMeshStreamId_t id = mesh.GetDisplacementStream();
	const CPolygonMeshDataPoolSet* pPools = mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_VEC3);
	if (!pPools || id == POLYGONMESH_INVALID_STREAM || !pPools->m_bUsed[GetStreamSlot(id)] ||
		!pPools->m_Blocks[GetStreamSlot(id)].IsValidIndex(nRecord))
		return nullptr;
	const void* pBlock = pPools->m_Blocks[GetStreamSlot(id)][nRecord];
	if (!pBlock || GetSubdivisionBlockValueCount(CPolygonMeshDataPoolSet::GetBlockLevel(pBlock)) != nSamples)
		return nullptr;
	return static_cast<const Vector*>(pBlock);
}

// The edge flags of the half-edge's edge (0 without flags).
int EdgeFlagsOf(const CPolygonMesh& mesh, const HalfEdgeHandle_t& h, const int* pEdgeFlags)
{
	if (!pEdgeFlags)
		return 0;
	const int e = mesh.GetEdgeDataIndex(h);
	return e >= 0 && e < mesh.m_EdgeData.GetElementCount() ? pEdgeFlags[e] : 0;
}
} // namespace

const int* CPolygonMesh::GetEdgeFlags() const
{
	const CUtlVector<int>* pFlags = m_EdgeData.GetStandardIntStream(PMSA_FLAGS);
	return pFlags && pFlags->Count() >= m_EdgeData.GetElementCount() ? pFlags->Base() : nullptr;
}

int CPolygonMesh::ComputePatchGridNormals(const HalfEdgeHandle_t& hCorner, const Vector* pPositions, int nCount, Vector* pNormals) const
{
	const int k = SegmentsOfLevel(m_FaceVertexData.GetSubdivisionLevel(GetFaceVertexDataIndex(hCorner)));
	if (k == 0 || !pPositions || !pNormals || nCount != (k + 1) * (k + 1))
		return 0;
	const int w = k + 1;
	const auto P = [&](int i, int j) { return pPositions[i * w + j]; };
	for (int i = 0; i <= k; ++i)
	{
		for (int j = 0; j <= k; ++j)
		{
			const Vector p = P(i, j);
			const bool bTop = i == 0, bBottom = i == k, bLeft = j == 0, bRight = j == k;
			Vector n;
			if (bTop && bLeft)
				n = Normalized(CrossProduct(P(0, 1) - p, P(1, 1) - p));
			else if (bTop && bRight)
				n = Normalized(CrossProduct(P(1, k) - p, P(1, k - 1) - p));
			else if (bBottom && bLeft)
				n = Normalized(CrossProduct(P(k - 1, 0) - p, P(k - 1, 1) - p));
			else if (bBottom && bRight)
				n = Normalized(CrossProduct(P(k, k - 1) - p, P(k - 1, k - 1) - p));
			else
			{
				// Edges and the interior: two products from the neighbours that exist.
				const Vector right = bRight ? p : P(i, j + 1) - p;
				const Vector left = bLeft ? p : p - P(i, j - 1);
				const Vector below = bBottom ? p : P(i + 1, j) - p;
				const Vector above = bTop ? p : p - P(i - 1, j);
				Vector a, b;
				if (bTop)
					a = CrossProduct(right, below), b = CrossProduct(left, below);
				else if (bLeft)
					a = CrossProduct(right, below), b = CrossProduct(right, above);
				else if (bRight)
					a = CrossProduct(left, below), b = CrossProduct(left, above);
				else if (bBottom)
					a = CrossProduct(right, above), b = CrossProduct(left, above);
				else
					a = CrossProduct(right, below), b = CrossProduct(left, above);
				n = NormalizedSum(a, b);
			}
			pNormals[i * w + j] = n;
		}
	}
	return w * w;
}

Vector CPolygonMesh::GetPatchCornerNormal(const HalfEdgeHandle_t& hCorner, int nWhich, SubdivisionCornerCache_t* pCache) const
{
	Vector quad[4], normal, tangent, bitangent;
	if (nWhich < 0 || nWhich > 3 || !GetCornerQuad(hCorner, quad, pCache, &normal, &tangent, &bitangent))
		return Vector(0, 0, 0);
	const int nRecord = GetFaceVertexDataIndex(hCorner);
	const int k = SegmentsOfLevel(m_FaceVertexData.GetSubdivisionLevel(nRecord));
	if (k == 0)
		return normal;
	const Vector* pDisplacement = GetDisplacementBlock(*this, nRecord, (k + 1) * (k + 1));
	// Only the three samples the normal needs, straight from the quad and the displacement.
	const auto sample = [&](int i, int j) {
		const float u = float(j) / float(k), v = float(i) / float(k);
		const Vector a = quad[0] + (quad[2] - quad[0]) * v;
		const Vector b = quad[1] + (quad[3] - quad[1]) * v;
		Vector p = a + (b - a) * u;
		if (pDisplacement)
		{
			const Vector& d = pDisplacement[i * (k + 1) + j];
			p += bitangent * d.x + tangent * d.y + normal * d.z;
		}
		return p;
	};
	// The grid corner and its two neighbours one step inwards.
	int i0, j0, i1, j1, i2, j2;
	switch (nWhich)
	{
	case 0:
		i0 = 0, j0 = 0, i1 = 0, j1 = 1, i2 = 1, j2 = 1;
		break;
	case 1:
		i0 = 0, j0 = k, i1 = 1, j1 = k, i2 = 1, j2 = k - 1;
		break;
	case 2:
		i0 = k, j0 = 0, i1 = k - 1, j1 = 0, i2 = k - 1, j2 = 1;
		break;
	default:
		i0 = k, j0 = k, i1 = k, j1 = k - 1, i2 = k - 1, j2 = k - 1;
		break;
	}
	const Vector p = sample(i0, j0);
	return Normalized(CrossProduct(sample(i1, j1) - p, sample(i2, j2) - p));
}

int CPolygonMesh::ComputePatchBorderNormals(const HalfEdgeHandle_t& hCorner, bool bColumn, int nLine, SubdivisionCornerCache_t* pCache,
	Vector* pNormals) const
{
	const int nRecord = GetFaceVertexDataIndex(hCorner);
	const int k = SegmentsOfLevel(m_FaceVertexData.GetSubdivisionLevel(nRecord));
	const int nSamples = (k + 1) * (k + 1);
	if (k == 0 || (nLine != 0 && nLine != k) || !GetDisplacementBlock(*this, nRecord, nSamples))
		return 0;
	// The grid rule of a border sample reads only its own line and the next one inwards, so the border
	// normals are those of the whole grid along that line, facing the patch's side.
	Vector positions[MAX_PATCH_SAMPLES], normals[MAX_PATCH_SAMPLES];
	if (GetPatchPositions(hCorner, pCache, nullptr, positions, nullptr, nullptr, MAX_PATCH_SAMPLES) != nSamples ||
		ComputePatchGridNormals(hCorner, positions, nSamples, normals) != nSamples)
		return 0;
	for (int m = 0; m <= k; ++m)
		pNormals[m] = normals[bColumn ? m * (k + 1) + nLine : nLine * (k + 1) + m];
	return k + 1;
}

bool CPolygonMesh::IsSubdivisionEdgeSmooth(const HalfEdgeHandle_t& hA, const HalfEdgeHandle_t& hB, const int* pEdgeFlags,
	SubdivisionCornerCache_t* pCache) const
{
	if (!m_Topology.IsHalfEdgeValid(hA) || !m_Topology.IsHalfEdgeValid(hB) || GetEdgeDataIndex(hB) < 0)
		return false;
	// A corner without a face (an open edge of the fan) never joins a smooth sector.
	if (!m_Topology.IsFaceHandleValid(GetHalfEdgeFace(hA)) || !m_Topology.IsFaceHandleValid(GetHalfEdgeFace(hB)))
		return false;
	const float c = m_flSmoothingCosine;
	if (c > 0.99999f)
		return false;
	const int nFlags = EdgeFlagsOf(*this, hB, pEdgeFlags);
	if (nFlags & EDGE_HARD)
		return false;
	if (nFlags & EDGE_SOFT)
		return true;
	if (c < 0.00001f)
		return true;
	return DotProduct(GetPatchCornerNormal(hA, 0, pCache), GetPatchCornerNormal(hB, 0, pCache)) > c + 1e-5f;
}

void CPolygonMesh::ComputeSubdivisionVertexNormal(const HalfEdgeHandle_t& hCorner, const int* pEdgeFlags, SubdivisionCornerCache_t* pCache,
	Vector* pNormal) const
{
	if (!pNormal || !m_Topology.IsHalfEdgeValid(hCorner))
		return;
	// The corners around the vertex in walk order, starting with the given one.
	HalfEdgeHandle_t fan[64];
	CUtlVector<HalfEdgeHandle_t> bigFan;
	int n = 0;
	const int nLimit = m_Topology.GetHalfEdgeCount();
	HalfEdgeHandle_t h = hCorner;
	for (int nSteps = 0; nSteps <= nLimit && m_Topology.IsHalfEdgeValid(h); ++nSteps)
	{
		if (n < 64)
			fan[n] = h;
		else
		{
			if (n == 64)
				bigFan.CopyArray(fan, 64);
			bigFan.AddToTail(h);
		}
		++n;
		h = GetOppositeOfNext(h);
		if (h == hCorner)
			break;
	}
	const HalfEdgeHandle_t* pFan = n > 64 ? bigFan.Base() : fan;
	int nFirstCut = -1, nLastCut = -1, nCuts = 0;
	for (int i = 0; i < n; ++i)
	{
		if (!IsSubdivisionEdgeSmooth(pFan[i], pFan[(i + 1) % n], pEdgeFlags, pCache))
		{
			if (nFirstCut < 0)
				nFirstCut = i;
			nLastCut = i;
			++nCuts;
		}
	}
	// The sector: from the second member of the last cut pair round to the first member of the first cut pair.
	int nBegin = 0, nLength = n;
	if (nCuts > 1)
	{
		nBegin = (nLastCut + 1) % n;
		nLength = (nFirstCut + 1 + n - nBegin) % n;
		if (nLength == 0)
			nLength = n;
	}
	Vector sum(0, 0, 0);
	bool bPlain = false;
	for (int m = 0; m < nLength; ++m)
	{
		const HalfEdgeHandle_t hMember = pFan[(nBegin + m) % n];
		if (!m_Topology.IsFaceHandleValid(GetHalfEdgeFace(hMember)))
			continue;
		if (GetCornerSubdivisionLevel(hMember) == 0)
		{
			bPlain = true;
			break;
		}
		sum += GetPatchCornerNormal(hMember, 0, pCache);
	}
	if (bPlain)
	{
		Vector plain(0, 0, 0);
		ComputeCornerNormal(hCorner, pEdgeFlags, &plain);
		*pNormal = Normalized(plain);
		return;
	}
	*pNormal = Normalized(sum);
}

void CPolygonMesh::ComputePatchNormals(const HalfEdgeHandle_t& hCorner, const Vector* pPositions, int nCount, SubdivisionCornerCache_t* pCache,
	Vector* pNormals) const
{
	const int nRecord = GetFaceVertexDataIndex(hCorner);
	const int k = SegmentsOfLevel(m_FaceVertexData.GetSubdivisionLevel(nRecord));
	Vector quad[4];
	if (k == 0 || !pNormals || !GetCornerQuad(hCorner, quad, pCache, nullptr, nullptr, nullptr))
		return;
	const int w = k + 1;
	// A patch without displacement still gets defined normals: those of its grid.
	if (ComputePatchGridNormals(hCorner, pPositions, nCount, pNormals) == 0 || !GetDisplacementBlock(*this, nRecord, w * w))
		return;
	const float g = m_flSmoothingCosine + 1e-5f;
	const int* pEdgeFlags = GetEdgeFlags();

	// Inner borders, shared with the previous and the next corner's patches of the same face.
	Vector border[MAX_LINE_SAMPLES];
	const HalfEdgeHandle_t hPrevious = GetPreviousHalfEdge(hCorner);
	const HalfEdgeHandle_t hNext = GetHalfEdgeNext(hCorner);
	if (ComputePatchBorderNormals(hPrevious, true, k, pCache, border) == w)
	{
		for (int t = 0; t < k; ++t)
			pNormals[k * w + t] = Normalized(pNormals[k * w + t] + border[t]);
	}
	if (ComputePatchBorderNormals(hNext, false, k, pCache, border) == w)
	{
		for (int t = 0; t < k; ++t)
			pNormals[t * w + k] = Normalized(pNormals[t * w + k] + border[t]);
	}

	// Face centre: every patch of the face meets there.
	{
		Vector sum(0, 0, 0);
		const int n = GetFaceVertexCount(GetHalfEdgeFace(hCorner));
		HalfEdgeHandle_t h = hCorner;
		for (int i = 0; i < n; ++i, h = GetHalfEdgeNext(h))
			sum += GetPatchCornerNormal(h, 3, pCache);
		pNormals[k * w + k] = Normalized(sum);
	}

	// Corner vertex: the smooth sector around it.
	ComputeSubdivisionVertexNormal(hCorner, pEdgeFlags, pCache, &pNormals[0]);

	// Outer edges: row 0 lies on the edge of next(corner), column 0 on the edge of the corner half-edge.
	for (int nSide = 0; nSide < 2; ++nSide)
	{
		const bool bRow = nSide == 0;
		const HalfEdgeHandle_t hEdge = bRow ? hNext : hCorner;
		const int nFlags = EdgeFlagsOf(*this, hEdge, pEdgeFlags);
		if (IsOpenEdge(hEdge) || (nFlags & EDGE_HARD))
			continue;
		const bool bSoft = (nFlags & EDGE_SOFT) != 0;
		// The adjacent face's corner at the same vertex, and its corner at the edge's far vertex.
		const HalfEdgeHandle_t hAdjacent = bRow ? GetHalfEdgeOpposite(hNext) : GetPreviousHalfEdge(GetHalfEdgeOpposite(hCorner));
		const HalfEdgeHandle_t hFar = bRow ? GetPreviousHalfEdge(hAdjacent) : GetHalfEdgeOpposite(hCorner);
		const auto index = [&](int t) { return bRow ? t : t * w; };
		const auto accepts = [&](const Vector& current, const Vector& candidate) {
			return bSoft || DotProduct(Normalized(candidate), current) > g;
		};
		Vector adjacent[MAX_LINE_SAMPLES];
		const int nAdjacent = ComputePatchBorderNormals(hAdjacent, bRow, 0, pCache, adjacent);
		if (nAdjacent < 2)
		{
			// A plain neighbour: follow its vertex normals from the corner vertex to the far one.
			Vector nNear(0, 0, 0), nFarNormal(0, 0, 0);
			ComputeCornerNormal(hAdjacent, pEdgeFlags, &nNear);
			ComputeCornerNormal(hFar, pEdgeFlags, &nFarNormal);
			for (int t = 1; t <= k; ++t)
			{
				const Vector d = Lerp(nNear, nFarNormal, float(t) * 0.5f / float(k));
				if (accepts(pNormals[index(t)], d))
					pNormals[index(t)] = d;
			}
			continue;
		}
		const int kAdjacent = nAdjacent - 1;
		// Edge midpoint: both faces' patches meet there.
		const Vector midpoint = Normalized(adjacent[kAdjacent] + GetPatchCornerNormal(hFar, bRow ? 1 : 2, pCache));
		if (accepts(pNormals[index(k)], midpoint))
			pNormals[index(k)] = Normalized(pNormals[index(k)] + midpoint);
		if (kAdjacent < k)
		{
			// A coarser neighbour: average at its sample places, interpolate linearly between them.
			const int nStep = k / kAdjacent;
			Vector ends[MAX_LINE_SAMPLES];
			for (int s = 0; s <= kAdjacent; ++s)
			{
				const int t = s * nStep;
				ends[s] = pNormals[index(t)];
				if (t != 0 && t != k && accepts(ends[s], adjacent[s]))
					ends[s] = Normalized(ends[s] + adjacent[s]);
			}
			for (int s = 0; s < kAdjacent; ++s)
			{
				for (int m = 0; m < nStep; ++m)
				{
					const int t = s * nStep + m;
					if (t != 0)
						pNormals[index(t)] = Lerp(ends[s], ends[s + 1], float(m) / float(nStep));
				}
			}
		}
		else
		{
			for (int t = 1; t < k; ++t)
			{
				const Vector& other = adjacent[t * kAdjacent / k];
				if (accepts(pNormals[index(t)], other))
					pNormals[index(t)] = Normalized(pNormals[index(t)] + other);
			}
		}
	}
}

void CPolygonMesh::ComputePatchTangents(const HalfEdgeHandle_t& hCorner, const Vector* pNormals, const Vector2D* pUVs, Vector4D* pTangents,
	int nCount) const
{
	const FaceHandle_t hFace = GetHalfEdgeFace(hCorner);
	const PolygonMeshStreamId_t id = m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_TANGENT);
	const Vector4D* pStream = id != POLYGONMESH_INVALID_STREAM ? m_FaceVertexData.GetStreamValues<Vector4D>(id) : nullptr;
	if (!m_Topology.IsFaceHandleValid(hFace) || !pStream || !pNormals || !pUVs || !pTangents)
		return;
	const int nRecords = m_FaceVertexData.GetElementCount();
	const auto tangentOf = [&](const HalfEdgeHandle_t& h) {
		const int r = GetFaceVertexDataIndex(h);
		return r >= 0 && r < nRecords ? pStream[r] : Vector4D(0, 0, 0, 0);
	};
	const auto xyz = [](const Vector4D& v) { return Vector(v.x, v.y, v.z); };
	const Vector4D t0 = tangentOf(hCorner);
	const Vector t1 = xyz(tangentOf(GetHalfEdgeNext(hCorner)));
	const Vector t2 = xyz(tangentOf(GetPreviousHalfEdge(hCorner)));
	Vector tc(0, 0, 0);
	const int n = GetFaceVertexCount(hFace);
	HalfEdgeHandle_t h = hCorner;
	for (int i = 0; i < n; ++i, h = GetHalfEdgeNext(h))
		tc += xyz(tangentOf(h));
	const Vector tn = Normalized(xyz(t0) + t1);
	const Vector tp = Normalized(xyz(t0) + t2);
	tc = Normalized(tc);
	for (int s = 0; s < nCount; ++s)
	{
		const float u = pUVs[s].x, v = pUVs[s].y;
		const Vector left = Normalized(Lerp(xyz(t0), tp, v));
		const Vector right = Normalized(Lerp(tn, tc, v));
		const Vector t = Lerp(left, right, u);
		const Vector& normal = pNormals[s];
		const Vector tangent = Normalized(CrossProduct(CrossProduct(normal, t), normal));
		pTangents[s] = Vector4D(tangent.x, tangent.y, tangent.z, t0.w);
	}
}
