// The subdivision snapshot of an edit: patches captured into fixed-size block pools while the edit runs,
// compacted into flat per-stream arrays when it closes, and the lookup of new samples among them.
#include <meshutils/polygonmeshremap.h>

#include "polygonmesh_internal.h"

#include <mathlib/boxqueries.h>
#include <mathlib/geometryqueries.h>
#include <plinth0/utlmemorypool.h>

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
// Stores the subdivided patches of an edit and finds, for new sample positions, which stored
// samples to blend and with what weights. AddPatch and SetPatchStreamValues copy data into pooled
// blocks; Compact then moves stream values into flat arrays, gives each patch its sample offset
// and builds a grid over the patch boxes. FindSampleWeights uses that grid to pick candidates, and
// the indices it returns count samples in the compacted order, so Compact has to run before it.
// Streams must be set before their values are added.
constexpr int s_BlocksPerChunk[POLYGONMESH_SUBDIVISION_LEVELS] = {2048, 1024, 512, 256, 128};
const char* const s_PoolNames[POLYGONMESH_SUBDIVISION_LEVELS] = {
	"Polygon Mesh Data Pool - level 1",
	"Polygon Mesh Data Pool - level 2",
	"Polygon Mesh Data Pool - level 3",
	"Polygon Mesh Data Pool - level 4",
	"Polygon Mesh Data Pool - level 5",
};
// Value width in bytes of each group of five pools: Vec3D positions, then one to four 32-bit components.
constexpr int s_GroupValueBytes[5] = {12, 4, 8, 12, 16};
constexpr int MAX_CANDIDATES = 5;
// A squared distance: samples less than 0.01 apart count as the same one.
constexpr float SAME_SAMPLE_DISTANCE_SQR = 0.0001f;

using PolygonMeshInternal::SegmentsOfLevel;

int StreamComponents(PolygonMeshStreamId_t id)
{
	return GetPolygonMeshDataTypeComponents(GetStreamDataType(id));
}
} // namespace

CPolygonMeshSubdivisionRemappingData::CPolygonMeshSubdivisionRemappingData() : m_Patches(256)
{
	// Raw storage, because the pools are constructed in place below, each with its own block size.
	m_pPools = static_cast<CUtlMemoryPoolBase*>(::operator new(sizeof(CUtlMemoryPoolBase) * POOL_COUNT));
	for (int nGroup = 0; nGroup < 5; ++nGroup)
	{
		for (int nLevel = 1; nLevel <= POLYGONMESH_SUBDIVISION_LEVELS; ++nLevel)
		{
			// The four extra bytes hold the patch level in front of the values.
			const int nBlockSize = 4 + s_GroupValueBytes[nGroup] * GetSubdivisionBlockValueCount(nLevel);
			::new (&m_pPools[nGroup * 5 + nLevel - 1]) CUtlMemoryPoolBase(nBlockSize, s_BlocksPerChunk[nLevel - 1],
				CUtlMemoryPoolBase::GROW_SLOW, 4, s_PoolNames[nLevel - 1]);
		}
	}
}

CPolygonMeshSubdivisionRemappingData::~CPolygonMeshSubdivisionRemappingData()
{
	// The store owns every block: the pools are emptied whole, then released in reverse order of creation.
	for (int i = POOL_COUNT - 1; i >= 0; --i)
	{
		m_pPools[i].Clear();
		m_pPools[i].~CUtlMemoryPoolBase();
	}
	::operator delete(m_pPools);
}

// Levels count from 1. Group 0 holds positions, and groups 1 to 4 hold values with that many
// components, so group 3 at level 2 is pool 16. Nothing is range-checked here.
CUtlMemoryPoolBase& CPolygonMeshSubdivisionRemappingData::GetPool(int nGroup, int nLevel)
{
	return m_pPools[nGroup * 5 + nLevel - 1];
}

// Drops the earlier streams and their values first, so a null list or a count outside 1 to
// MAX_STREAMS leaves the store with no streams.
void CPolygonMeshSubdivisionRemappingData::SetStreams(const PolygonMeshStreamId_t* pIds, int nCount)
{
	for (StreamEntry_t& entry : m_Streams)
	{
		entry.m_nId = POLYGONMESH_INVALID_STREAM;
		entry.m_Values.Purge();
	}
	m_nStreams = 0;
	if (!pIds || nCount <= 0 || nCount > MAX_STREAMS)
		return;
	for (int i = 0; i < nCount; ++i)
		m_Streams[i].m_nId = pIds[i];
	m_nStreams = nCount;
}

PolygonMeshStreamId_t CPolygonMeshSubdivisionRemappingData::GetStreamId(int nIndex) const
{
	return nIndex >= 0 && nIndex < m_nStreams ? m_Streams[nIndex].m_nId : POLYGONMESH_INVALID_STREAM;
}

const float* CPolygonMeshSubdivisionRemappingData::GetStreamValues(int nIndex) const
{
	return nIndex >= 0 && nIndex < m_nStreams ? m_Streams[nIndex].m_Values.Base() : nullptr;
}

int CPolygonMeshSubdivisionRemappingData::GetStreamValueCount(int nIndex) const
{
	return nIndex >= 0 && nIndex < m_nStreams ? m_Streams[nIndex].m_Values.Count() : 0;
}

// The box spans the four corner samples of the grid, not the interior ones. With k = 2 there are
// nine samples in rows of three, and the corners are 0, 2, 6 and 8.
void CPolygonMeshSubdivisionRemappingData::ComputePatchBounds(int nLevel, const Vector* pPositions, Vector* pMins, Vector* pMaxs)
{
	const int k = SegmentsOfLevel(nLevel);
	const int corners[4] = {0, k, k * (k + 1), (k + 1) * (k + 1) - 1};
	Vector mins = pPositions[0], maxs = pPositions[0];
	for (int c : corners)
	{
		for (int a = 0; a < 3; ++a)
		{
			mins[a] = std::fmin(mins[a], pPositions[c][a]);
			maxs[a] = std::fmax(maxs[a], pPositions[c][a]);
		}
	}
	*pMins = mins;
	*pMaxs = maxs;
}

// Returns the patch index that SetPatchStreamValues expects, or -1 for null positions or a level
// without samples. The positions are copied, so the caller's array need not outlive the call.
int CPolygonMeshSubdivisionRemappingData::AddPatch(int nLevel, const Vector* pPositions)
{
	const int nSamples = GetSubdivisionBlockValueCount(nLevel);
	if (nSamples == 0 || !pPositions)
		return -1;
	const int nIndex = m_Patches.AddToTail();
	PatchData_t& patch = m_Patches[nIndex];
	patch = PatchData_t{};
	patch.m_nLevel = nLevel;
	ComputePatchBounds(nLevel, pPositions, &patch.m_vMins, &patch.m_vMaxs);
	int32* pWord = static_cast<int32*>(GetPool(0, nLevel).Alloc());
	*pWord = nLevel;
	patch.m_pPositions = reinterpret_cast<Vector*>(pWord + 1);
	memcpy(static_cast<void*>(patch.m_pPositions), pPositions, sizeof(Vector) * size_t(nSamples));
	return nIndex;
}

bool CPolygonMeshSubdivisionRemappingData::SetPatchStreamValues(int nPatch, int nStream, const void* pValues)
{
	if (!m_Patches.IsValidIndex(nPatch) || nStream < 0 || nStream >= m_nStreams || !pValues)
		return false;
	PatchData_t& patch = m_Patches[nPatch];
	const int nComponents = StreamComponents(m_Streams[nStream].m_nId);
	const int nSamples = GetSubdivisionBlockValueCount(patch.m_nLevel);
	if (nComponents < 1 || nComponents > 4 || nSamples == 0)
		return false;
	int32* pWord = static_cast<int32*>(GetPool(nComponents, patch.m_nLevel).AllocZero());
	*pWord = patch.m_nLevel;
	memcpy(pWord + 1, pValues, sizeof(float) * size_t(nSamples) * size_t(nComponents));
	// Freed only after the copy above, so pValues may point into the old block. One word back from
	// the values is the address the pool handed out.
	if (patch.m_pValues[nStream])
		GetPool(nComponents, patch.m_nLevel).Free(static_cast<int32*>(patch.m_pValues[nStream]) - 1);
	patch.m_pValues[nStream] = pWord + 1;
	return true;
}

// Meant to run once per capture: it forgets the captured value blocks, so a second run would fill
// the streams with zeros. Position blocks stay, since the lookup still reads them.
void CPolygonMeshSubdivisionRemappingData::Compact()
{
	int nTotal = 0;
	for (int p = 0; p < m_Patches.Count(); ++p)
		nTotal += GetSubdivisionBlockValueCount(m_Patches[p].m_nLevel);
	for (int s = 0; s < m_nStreams; ++s)
	{
		const int c = StreamComponents(m_Streams[s].m_nId);
		CUtlVector<float>& values = m_Streams[s].m_Values;
		values.SetCount(nTotal * c);
		if (nTotal * c > 0)
			memset(values.Base(), 0, sizeof(float) * size_t(nTotal) * size_t(c));
		int d = 0;
		for (int p = 0; p < m_Patches.Count(); ++p)
		{
			PatchData_t& patch = m_Patches[p];
			const int nSamples = GetSubdivisionBlockValueCount(patch.m_nLevel);
			// The offset d counts samples, not floats: with three components, a patch at sample 9
			// starts at float 27. A patch that got no values for this stream keeps the zeros
			// written above.
			if (patch.m_pValues[s])
				memcpy(values.Base() + size_t(d) * size_t(c), patch.m_pValues[s], sizeof(float) * size_t(nSamples) * size_t(c));
			patch.m_nValueOffset = d;
			patch.m_pValues[s] = nullptr;
			d += nSamples;
		}
	}
	// Offsets are known even without streams: the lookup indexes the compacted sample space.
	int d = 0;
	for (int p = 0; p < m_Patches.Count(); ++p)
	{
		m_Patches[p].m_nValueOffset = d;
		for (void*& pValues : m_Patches[p].m_pValues)
			pValues = nullptr;
		d += GetSubdivisionBlockValueCount(m_Patches[p].m_nLevel);
	}
	// Starts at group 1 to spare the positions. The pointers into the other groups were set to
	// null just before, so none is left pointing at released blocks.
	for (int nGroup = 1; nGroup < 5; ++nGroup)
	{
		for (int nLevel = 1; nLevel <= POLYGONMESH_SUBDIVISION_LEVELS; ++nLevel)
			GetPool(nGroup, nLevel).Clear();
	}
	BuildPatchIndex();
}

namespace
{
// A patch box reaching into more cells than this is listed apart instead.
constexpr int MAX_CELLS_PER_PATCH = 64;

bool IsFiniteBox(const Vector& mins, const Vector& maxs)
{
	for (int a = 0; a < 3; ++a)
	{
		if (!std::isfinite(mins[a]) || !std::isfinite(maxs[a]))
			return false;
	}
	return true;
}

// The cell of a coordinate along one axis, clamped to the grid; monotonic in x, so a box that overlaps another
// shares a cell with it along every axis.
int CellAlong(float x, float flOrigin, float flInverseCell, int nCells)
{
	const double t = (double(x) - double(flOrigin)) * double(flInverseCell);
	// Written as a negation so that NaN also lands in cell 0. An axis without extent has an
	// inverse cell of 0 and ends up here as well.
	if (!(t > 0.0))
		return 0;
	// Tested before the cast, because converting a double too large for int is undefined.
	if (t >= double(nCells - 1))
		return nCells - 1;
	return int(t);
}
} // namespace

void CPolygonMeshSubdivisionRemappingData::BuildPatchIndex()
{
	PatchIndex_t& index = m_Index;
	index = PatchIndex_t{};
	const int nPatches = m_Patches.Count();
	// The extent of the finite boxes and their mean size set the cells: about one patch per cell along the axes the
	// patches spread over, and at most a few cells per patch in all.
	Vector mins(FLT_MAX, FLT_MAX, FLT_MAX), maxs(-FLT_MAX, -FLT_MAX, -FLT_MAX), sizeSum(0, 0, 0);
	int nFinite = 0;
	for (int p = 0; p < nPatches; ++p)
	{
		const PatchData_t& patch = m_Patches[p];
		if (!IsFiniteBox(patch.m_vMins, patch.m_vMaxs))
			continue;
		++nFinite;
		for (int a = 0; a < 3; ++a)
		{
			mins[a] = std::fmin(mins[a], patch.m_vMins[a]);
			maxs[a] = std::fmax(maxs[a], patch.m_vMaxs[a]);
			sizeSum[a] += patch.m_vMaxs[a] - patch.m_vMins[a];
		}
	}
	index.m_vOrigin = nFinite > 0 ? mins : Vector(0, 0, 0);
	// Each axis takes its share and leaves the rest to the next. For 100 patches of size 1 in a
	// flat 10 by 10 sheet the budget is 400: x takes 10 and leaves 40, y takes 10 and leaves 4,
	// and z, with no thickness, takes 1, giving 100 cells.
	double flCellBudget = 4.0 * double(nFinite > 0 ? nFinite : 1);
	for (int a = 0; a < 3; ++a)
	{
		const double flExtent = nFinite > 0 ? double(maxs[a]) - double(mins[a]) : 0.0;
		const double flMeanSize = nFinite > 0 ? double(sizeSum[a]) / nFinite : 0.0;
		double flCells = flMeanSize > 0.0 ? flExtent / flMeanSize : 1.0;
		// The limit of 1024 per axis also keeps the product of the three counts within an int.
		flCells = std::fmin(std::fmax(flCells, 1.0), std::fmin(flCellBudget, 1024.0));
		index.m_nCells[a] = std::isfinite(flCells) ? int(flCells) : 1;
		flCellBudget = std::fmax(flCellBudget / index.m_nCells[a], 1.0);
		index.m_vInverseCell[a] = flExtent > 0.0 ? float(index.m_nCells[a] / flExtent) : 0.0f;
	}
	const int nCells = index.m_nCells[0] * index.m_nCells[1] * index.m_nCells[2];

	// Two passes over the patches: count the entries of every cell, then place them, so every list is in patch order.
	const auto cellRange = [&index](const PatchData_t& patch, int (&lo)[3], int (&hi)[3]) {
		int nSpan = 1;
		for (int a = 0; a < 3; ++a)
		{
			lo[a] = CellAlong(patch.m_vMins[a], index.m_vOrigin[a], index.m_vInverseCell[a], index.m_nCells[a]);
			hi[a] = CellAlong(patch.m_vMaxs[a], index.m_vOrigin[a], index.m_vInverseCell[a], index.m_nCells[a]);
			nSpan *= hi[a] - lo[a] + 1;
		}
		return nSpan;
	};
	// Both passes must use this same test; otherwise the counted and the written entries would
	// disagree. lo and hi are filled only when the box is finite.
	const auto placed = [&](const PatchData_t& patch, int (&lo)[3], int (&hi)[3]) {
		return IsFiniteBox(patch.m_vMins, patch.m_vMaxs) && cellRange(patch, lo, hi) <= MAX_CELLS_PER_PATCH;
	};
	const auto cellOf = [&index](int x, int y, int z) { return (z * index.m_nCells[1] + y) * index.m_nCells[0] + x; };
	index.m_CellStarts.SetCount(nCells + 1);
	for (int& n : index.m_CellStarts)
		n = 0;
	int lo[3], hi[3];
	for (int p = 0; p < nPatches; ++p)
	{
		if (!placed(m_Patches[p], lo, hi))
		{
			// Unplaced patches are handed to every query that the index answers, so an oversized
			// or non-finite box is still considered.
			index.m_Unplaced.AddToTail(p);
			continue;
		}
		for (int z = lo[2]; z <= hi[2]; ++z)
			for (int y = lo[1]; y <= hi[1]; ++y)
				for (int x = lo[0]; x <= hi[0]; ++x)
					++index.m_CellStarts[cellOf(x, y, z) + 1];
	}
	// Counts were stored one place up, so the running sum turns them into start offsets. Cells
	// with 2, 0 and 3 entries hold 0, 2, 0, 3 before and 0, 2, 2, 5 after; the last value is the
	// total.
	for (int c = 0; c < nCells; ++c)
		index.m_CellStarts[c + 1] += index.m_CellStarts[c];
	index.m_Entries.SetCount(index.m_CellStarts[nCells]);
	CUtlVector<int> cursor;
	// A copy advances during placement, so m_CellStarts keeps the starts that queries need.
	cursor.CopyArray(index.m_CellStarts.Base(), nCells);
	for (int p = 0; p < nPatches; ++p)
	{
		if (!placed(m_Patches[p], lo, hi))
			continue;
		for (int z = lo[2]; z <= hi[2]; ++z)
			for (int y = lo[1]; y <= hi[1]; ++y)
				for (int x = lo[0]; x <= hi[0]; ++x)
					index.m_Entries[cursor[cellOf(x, y, z)]++] = p;
	}
	index.m_nPatches = nPatches;
}

// Gives every patch that may overlap the box, including some that do not, so the caller still
// tests each one. False means the index cannot answer and all patches must be tried.
bool CPolygonMeshSubdivisionRemappingData::GatherPatchesNear(const Vector& mins, const Vector& maxs, CUtlVector<int>& out) const
{
	out.RemoveAll();
	const PatchIndex_t& index = m_Index;
	// A patch added since the index was built makes the counts differ, which turns the index off
	// until it is rebuilt.
	if (index.m_nPatches != m_Patches.Count() || !IsFiniteBox(mins, maxs))
		return false;
	int lo[3], hi[3];
	for (int a = 0; a < 3; ++a)
	{
		lo[a] = CellAlong(mins[a], index.m_vOrigin[a], index.m_vInverseCell[a], index.m_nCells[a]);
		hi[a] = CellAlong(maxs[a], index.m_vOrigin[a], index.m_vInverseCell[a], index.m_nCells[a]);
	}
	out.AddMultipleToTail(index.m_Unplaced.Count(), index.m_Unplaced.Base());
	for (int z = lo[2]; z <= hi[2]; ++z)
	{
		for (int y = lo[1]; y <= hi[1]; ++y)
		{
			for (int x = lo[0]; x <= hi[0]; ++x)
			{
				const int c = (z * index.m_nCells[1] + y) * index.m_nCells[0] + x;
				const int nFirst = index.m_CellStarts[c];
				out.AddMultipleToTail(index.m_CellStarts[c + 1] - nFirst, index.m_Entries.Base() + nFirst);
			}
		}
	}
	// A patch in several cells is met once per cell; the lookup tries each once, in patch order as the full scan.
	std::sort(out.begin(), out.end());
	out.SetCount(int(std::unique(out.begin(), out.end()) - out.begin()));
	return true;
}

// Writes three indices and three weights per new sample. False can also mean that some sample
// found fewer than three stored ones; the arrays are then still filled, with -1 for the missing
// indices.
bool CPolygonMeshSubdivisionRemappingData::FindSampleWeights(int nLevel, const Vector* pPositions, int* pIndices, float* pWeights) const
{
	const int n = GetSubdivisionBlockValueCount(nLevel);
	if (n == 0 || !pPositions || !pIndices || !pWeights)
		return false;
	struct Candidate_t
	{
		int m_nIndex;
		float m_flDistance;
		Vector m_vPosition;
	};
	// 289 rows cover a grid of 17 by 17 samples. Each row stays sorted from nearest to farthest,
	// and unused places hold index -1 at distance FLT_MAX.
	Candidate_t candidates[289][MAX_CANDIDATES];
	for (int q = 0; q < n; ++q)
	{
		for (Candidate_t& c : candidates[q])
			c = Candidate_t{-1, FLT_MAX, Vector(FLT_MAX, FLT_MAX, FLT_MAX)};
	}
	Vector mins, maxs;
	ComputePatchBounds(nLevel, pPositions, &mins, &maxs);
	CUtlVector<int> near;
	const bool bIndexed = GatherPatchesNear(mins, maxs, near);
	const int nTried = bIndexed ? near.Count() : m_Patches.Count();
	for (int i = 0; i < nTried; ++i)
	{
		const PatchData_t& patch = m_Patches[bIndexed ? near[i] : i];
		if (!BoxesOverlap(mins, maxs, patch.m_vMins, patch.m_vMaxs))
			continue;
		const int nSamples = GetSubdivisionBlockValueCount(patch.m_nLevel);
		for (int q = 0; q < n; ++q)
		{
			Candidate_t* pBest = candidates[q];
			// Until five candidates are found, the last distance is FLT_MAX and no patch is
			// skipped here.
			if (PointAABBDistanceSqr(patch.m_vMins, patch.m_vMaxs, pPositions[q]) > pBest[MAX_CANDIDATES - 1].m_flDistance)
				continue;
			for (int s = 0; s < nSamples; ++s)
			{
				const Vector& sample = patch.m_pPositions[s];
				bool bShared = false;
				// Neighbouring patches can repeat samples along a common border. Keeping both
				// would fill the places with copies of one point and leave triangles without area,
				// so the first one met stays.
				for (const Candidate_t* pC = pBest; pC < pBest + MAX_CANDIDATES && !bShared; ++pC)
					bShared = pC->m_nIndex >= 0 && (pC->m_vPosition - sample).LengthSqr() < SAME_SAMPLE_DISTANCE_SQR;
				if (bShared)
					continue;
				const float flDistance = (sample - pPositions[q]).LengthSqr();
				for (int slot = 0; slot < MAX_CANDIDATES; ++slot)
				{
					// The test is strict, so at equal distance the earlier sample keeps its place.
					// A sample at 3 among 1, 4, 9 goes second, and whatever was fifth drops out.
					if (flDistance < pBest[slot].m_flDistance)
					{
						for (int m = MAX_CANDIDATES - 1; m > slot; --m)
							pBest[m] = pBest[m - 1];
						pBest[slot] = Candidate_t{patch.m_nValueOffset + s, flDistance, sample};
						break;
					}
				}
			}
		}
	}

	// Triples are tried from near to far: first the three nearest, then those that need the fourth
	// candidate, then the fifth. The nearest sample is part of each.
	static constexpr int s_Triangles[6][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {0, 1, 4}, {0, 2, 4}, {0, 3, 4}};
	bool bComplete = true;
	for (int q = 0; q < n; ++q)
	{
		const Candidate_t* c = candidates[q];
		int* pI = pIndices + 3 * q;
		float* pW = pWeights + 3 * q;
		bool bDone = false;
		// The new sample sits on a stored one, so it takes that value whole. The other two indices
		// carry no weight but must still be valid for the result to count as complete.
		if (c[0].m_flDistance < SAME_SAMPLE_DISTANCE_SQR)
		{
			pI[0] = c[0].m_nIndex, pI[1] = c[1].m_nIndex, pI[2] = c[2].m_nIndex;
			pW[0] = 1.0f, pW[1] = 0.0f, pW[2] = 0.0f;
			bDone = true;
		}
		for (int t = 0; t < 6 && !bDone; ++t)
		{
			const Candidate_t &a = c[s_Triangles[t][0]], &b = c[s_Triangles[t][1]], &d = c[s_Triangles[t][2]];
			if (a.m_nIndex < 0 || b.m_nIndex < 0 || d.m_nIndex < 0)
				continue;
			float u, v, w;
			if (BarycentricFromAreas(a.m_vPosition, b.m_vPosition, d.m_vPosition, pPositions[q], u, v, w))
			{
				pI[0] = a.m_nIndex, pI[1] = b.m_nIndex, pI[2] = d.m_nIndex;
				pW[0] = u, pW[1] = v, pW[2] = w;
				bDone = true;
			}
		}
		if (!bDone)
		{
			// No triple was accepted, so the two nearest samples are blended, the closer one
			// weighing more: distances 1 and 3 give 0.75 and 0.25. Coincident samples were handled
			// above, so the divisor is not zero.
			const float e0 = std::sqrt(c[0].m_flDistance), e1 = std::sqrt(c[1].m_flDistance);
			pI[0] = c[0].m_nIndex, pI[1] = c[1].m_nIndex, pI[2] = c[2].m_nIndex;
			pW[0] = e1 / (e0 + e1), pW[1] = e0 / (e0 + e1), pW[2] = 0.0f;
		}
		if (pI[0] < 0 || pI[1] < 0 || pI[2] < 0)
			bComplete = false;
	}
	return bComplete;
}

void FormatSubdivisionRemapTiming(uint64 nTicks, uint64 nFrequency, int nFaces, char* pBuffer, int nSize)
{
	if (!pBuffer || nSize <= 0)
		return;
	if (nFrequency == 0)
		nFrequency = 1;
	// Whole seconds and the remainder are scaled apart, so large tick counts do not overflow as
	// soon as a direct product would. With 25000000 ticks at 10000000 per second, 500000 plus
	// 2000000 gives 2500000 us, and the next line gives 2500 ms.
	const uint64 nMicroseconds = (nTicks % nFrequency) * 1000000ull / nFrequency + (nTicks / nFrequency) * 1000000ull;
	const uint64 nMilliseconds = (nTicks / nFrequency) * 1000ull + (nTicks % nFrequency) * 1000ull / nFrequency;
	snprintf(pBuffer, size_t(nSize), "%" PRIu64 "us(%" PRIu64 "ms) to remap %i faces\n", nMicroseconds, nMilliseconds, nFaces);
}
