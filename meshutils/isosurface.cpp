/*
 * Turns solids, sampled by rays along x, y and z, into a mesh of quads. Init lays a grid over a
 * box and must come first; each TraceEnvironment call then adds one environment to the hit lists
 * of the rays or subtracts it from them. BuildMesh reduces the lists to at most one crossing per
 * grid cell, writes these into a hashed sparse lattice, marks the points inside the solid, and
 * makes a face for each lattice edge that joins an inside and an outside point. The cells around
 * those edges supply the vertices. The remaining queries only read the ray lists or the lattice.
 */
#include <meshutils/isosurface.h>

#include <meshutils/meshutilsregistrations.h>

#include <mathlib/fltx4.h>
#include <mathlib/vectorbasis.h>
#include <raytrace/raytrace.h>

#include <algorithm>
#include <cmath>

namespace
{
// 1024 cells need 1025 points per axis, hence the key strides. The largest key is 1025 cubed minus
// 1, or 1076890624, which fits a signed 32-bit int and leaves -1 free to mark an empty slot.
// Raising the limit means changing the strides too.
constexpr int kMaxResolution = 1024;
constexpr int kKeyStrideY = 1025;
constexpr int kKeyStrideZ = 1025 * 1025;

// Entering and leaving also serve as the middle index of kQuadSlots, so their values must stay 0
// and 1. CROSSING_NONE must not get that far.
enum : int32
{
	CROSSING_NONE = -1,
	CROSSING_ENTERING = 0,
	CROSSING_LEAVING = 1,
};

// Columns step along U, rows along W, and the rays run along D. The integers turn column, row and
// cell into a lattice point as well as giving the directions. For D = y, U x W points against D,
// unlike for the other two axes, which is why kQuadSlots has its rows swapped there.
struct AxisFrame_t
{
	int m_U[3];
	int m_W[3];
	int m_D[3];
};
constexpr AxisFrame_t kAxisFrames[3] = {
	{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
	{{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
	{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
};

Vector ToVector(const int v[3])
{
	return Vector(float(v[0]), float(v[1]), float(v[2]));
}

// Corner k of a cell is its lower corner plus (k & 1, (k >> 1) & 1, (k >> 2) & 1).
constexpr int kCornerOffsets[8][3] = {
	{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};

// An edge runs from its lower corner in the positive direction of its axis, and its record sits in
// the lattice point of that lower corner. Entry {1, 3, 1, 1} starts at corner (1, 0, 0) and runs
// along y; seen from there the cell lies at (-1, 0, 0), which is entry 1 of kCellsAroundEdge[1].
struct CellEdge_t
{
	int m_nFrom;
	int m_nTo;
	int m_nAxis;
	int m_nPosition; // which of the four cells around the edge this cell is
};
constexpr CellEdge_t kCellEdges[12] = {
	{0, 1, 0, 0}, {0, 2, 1, 0}, {0, 4, 2, 0}, {1, 3, 1, 1}, {1, 5, 2, 1}, {2, 3, 0, 1},
	{2, 6, 2, 2}, {3, 7, 2, 3}, {4, 5, 0, 2}, {4, 6, 1, 2}, {5, 7, 1, 3}, {6, 7, 0, 3},
};

// Lower corners of the four cells around an edge from a point along each axis.
constexpr int kCellsAroundEdge[3][4][3] = {
	{{0, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, -1, -1}},
	{{0, 0, 0}, {-1, 0, 0}, {0, 0, -1}, {-1, 0, -1}},
	{{0, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {-1, -1, 0}},
};

// Slot of a cell's vertex in the quad of an edge, by axis, kind and position; keeps the quads facing outward.
constexpr int kQuadSlots[3][2][4] = {
	{{2, 1, 3, 0}, {2, 3, 1, 0}},
	{{2, 3, 1, 0}, {2, 1, 3, 0}},
	{{2, 1, 3, 0}, {2, 3, 1, 0}},
};

// Takes normals to point out of the solid, so a ray that runs along the normal is on its way out.
// A ray exactly in the plane of the surface counts as entering.
bool IsLeaving(const Vector& direction, const Vector& normal)
{
	return direction.Dot(normal) > 0.0f;
}

// The table uses only the low bits, and neighbouring lattice points have closely related keys, so
// the bits are mixed to keep the probe runs short. The arithmetic is unsigned and may wrap.
uint32 HashKey(uint32 a)
{
	a = a * 4097u + 0x7ED55D16u;
	a = (a ^ 0xC761C23Cu) ^ (a >> 19);
	a = a * 33u + 0x165667B1u;
	a = (a + 0xD3A2646Cu) ^ (a << 9);
	a = a * 9u + 0xFD7046C5u;
	a = (a ^ 0xB55A4F09u) ^ (a >> 16);
	return a;
}

using HitList = std::vector<IsosurfaceRayHit_t>;

void SortByT(HitList& hits)
{
	std::sort(hits.begin(), hits.end(),
		[](const IsosurfaceRayHit_t& a, const IsosurfaceRayHit_t& b) { return a.m_flT < b.m_flT; });
}

// Within the tolerance and of the same facing: the later exit and the earlier entry win.
void MergeNearDuplicates(HitList& hits, float tolerance, const Vector& direction)
{
	// Expects hits sorted by t and compares each with the last one kept. An exit replaces that
	// one, so a run of exits can stretch: with a tolerance of 0.01, exits at 0.500, 0.508 and
	// 0.516 become one at 0.516. Entries are measured from the first, so the same values leave
	// 0.500 and 0.516.
	HitList kept;
	kept.reserve(hits.size());
	for (const IsosurfaceRayHit_t& hit : hits)
	{
		if (!kept.empty())
		{
			IsosurfaceRayHit_t& last = kept.back();
			const bool leaving = IsLeaving(direction, hit.m_vNormal);
			if (hit.m_flT - last.m_flT <= tolerance && leaving == IsLeaving(direction, last.m_vNormal))
			{
				if (leaving)
					last = hit;
				continue;
			}
		}
		kept.push_back(hit);
	}
	hits.swap(kept);
}

// Keeps the hits that are outermost in either direction; lists of any length are filtered, and unbalanced
// lists (open meshes) stay as they are.
void RemoveInteriorHits(HitList& hits, const Vector& direction)
{
	if (!GetIsosurfaceRemoveInterior())
		return;
	int entering = 0, leaving = 0;
	for (const IsosurfaceRayHit_t& hit : hits)
		(IsLeaving(direction, hit.m_vNormal) ? leaving : entering)++;
	if (entering != leaving)
		return;
	std::vector<uint8> keep(hits.size(), 0);
	// The depth is the number of solids the ray is in. Solids from 0.2 to 0.6 and from 0.4 to 0.8
	// give two entries and then two exits, met at depths 0, 1, 2 and 1; the first and the last are
	// kept, which joins them into 0.2 to 0.8.
	int depth = 0;
	for (size_t i = 0; i < hits.size(); ++i)
	{
		if (!IsLeaving(direction, hits[i].m_vNormal))
		{
			keep[i] |= depth == 0;
			++depth;
		}
		else
		{
			keep[i] |= depth == 1;
			--depth;
		}
	}
	depth = 0;
	for (size_t i = hits.size(); i-- > 0;)
	{
		if (IsLeaving(direction, hits[i].m_vNormal))
		{
			keep[i] |= depth == 0;
			++depth;
		}
		else
		{
			keep[i] |= depth == 1;
			--depth;
		}
	}
	HitList kept;
	kept.reserve(hits.size());
	for (size_t i = 0; i < hits.size(); ++i)
	{
		if (keep[i])
			kept.push_back(hits[i]);
	}
	hits.swap(kept);
}
} // namespace

// The rays of one axis: a lattice of rays along D, each with its sorted crossings.
class CIsosurfaceRaySet
{
public:
	// There is a ray at both ends of each side, so res cells need res + 1 rows and columns: 4
	// cells give 5 by 5 rays. The lower limits keep the divisions below from dividing by zero.
	// Hits from earlier traces are dropped.
	void Setup(int axis, int res, const Vector& mins, const Vector& maxs)
	{
		m_nAxis = axis;
		m_nColumns = std::max(res + 1, 2);
		m_nRows = std::max(res + 1, 2);
		m_nCells = std::max(res, 1);
		m_vOrigin = mins;
		const AxisFrame_t& frame = kAxisFrames[axis];
		m_vU = ToVector(frame.m_U);
		m_vW = ToVector(frame.m_W);
		m_vD = ToVector(frame.m_D);
		const Vector size = maxs - mins;
		m_flExtentU = m_vU.Dot(size);
		m_flExtentW = m_vW.Dot(size);
		m_flExtentD = m_vD.Dot(size);
		m_flColumnSpacing = m_flExtentU / float(m_nColumns - 1);
		m_flRowSpacing = m_flExtentW / float(m_nRows - 1);
		m_flCellSizeD = m_flExtentD / float(m_nCells);
		m_Rays.assign(size_t(m_nRows) * size_t(m_nColumns), HitList());
	}

	Vector RayCentre(int row, int col) const
	{
		return m_vOrigin + m_vU * (float(col) * m_flColumnSpacing) + m_vW * (float(row) * m_flRowSpacing);
	}

	// Samples one lattice ray with four parallel rays set diagonally around it, cleans up each
	// ray's hits, merges them into one list and hands that to Store.
	void TraceRay(const RayTracingEnvironment& environment, int row, int col)
	{
		// The offset is a share of the smaller spacing: with spacings 2 and 4 and a setting of
		// 0.1, each ray is moved by 0.2 along U and W.
		const float b = GetIsosurfaceSampleOffset() * std::min(m_flColumnSpacing, m_flRowSpacing);
		const Vector centre = RayCentre(row, col);
		const Vector starts[4] = {centre + m_vU * b + m_vW * b, centre + m_vU * b - m_vW * b,
			centre - m_vU * b + m_vW * b, centre - m_vU * b - m_vW * b};
		RayPacket4 rays;
		for (int k = 0; k < 3; ++k)
		{
			// Start k goes into SIMD lane k, so the lane lists read back below belong to the same
			// four starts.
			rays.m_vOrigin[k] = _mm_setr_ps(starts[0][k], starts[1][k], starts[2][k], starts[3][k]);
			rays.m_vDirection[k] = _mm_set1_ps(m_vD[k]);
		}
		const fltx4 tmin = _mm_setzero_ps();
		const fltx4 tmax = _mm_set1_ps(m_flExtentD);
		RayTraceHitCollector collector;
		environment.TraceRayPacketAllHits(rays, &tmin, &tmax, collector);
		collector.BuildLaneHitLists();

		const float tolerance = GetIsosurfaceMergeTolerance() * m_flCellSizeD;
		HitList lanes[4];
		for (int lane = 0; lane < 4; ++lane)
		{
			// Dividing by the extent makes t run from 0 to 1 across the grid, which CellAlongRay
			// and GetRaySegments rely on.
			for (const RayTraceHit& hit : collector.m_LaneHits[lane])
				lanes[lane].push_back({hit.m_flHitDistance / m_flExtentD, hit.m_vNormal});
			SortByT(lanes[lane]);
			MergeNearDuplicates(lanes[lane], tolerance, m_vD);
			RemoveInteriorHits(lanes[lane], m_vD);
		}
		// Merge the four by t; on equal t the lower ray first.
		HitList merged;
		// One read position per lane; each round takes the smallest t among the lane heads until
		// all four lists are used up.
		size_t heads[4] = {};
		for (;;)
		{
			int best = -1;
			for (int lane = 0; lane < 4; ++lane)
			{
				if (heads[lane] < lanes[lane].size() &&
					(best < 0 || lanes[lane][heads[lane]].m_flT < lanes[best][heads[best]].m_flT))
					best = lane;
			}
			if (best < 0)
				break;
			merged.push_back(lanes[best][heads[best]++]);
		}
		// Four rays through the same solid give four entries followed by four exits, and only the
		// first entry and the last exit are left. If one ray misses a surface the numbers differ,
		// the list stays whole, and CollectCrossings does the thinning.
		RemoveInteriorHits(merged, m_vD);
		Store(m_Rays[size_t(row) * size_t(m_nColumns) + size_t(col)], merged, false);
	}

	void TraceAll(const RayTracingEnvironment& environment, bool subtract)
	{
		// Store reads this flag for every ray, so it is set before the first one is traced.
		m_bSubtract = subtract;
		for (int row = 0; row < m_nRows; ++row)
		{
			for (int col = 0; col < m_nColumns; ++col)
				TraceRay(environment, row, col);
		}
	}

	const HitList& Ray(int row, int col) const { return m_Rays[size_t(row) * size_t(m_nColumns) + size_t(col)]; }

	int m_nAxis = 3;
	int m_nColumns = 0;
	int m_nRows = 0;
	int m_nCells = 0;
	Vector m_vOrigin, m_vU, m_vW, m_vD;
	float m_flExtentU = 0, m_flExtentW = 0, m_flExtentD = 0;
	float m_flColumnSpacing = 0, m_flRowSpacing = 0, m_flCellSizeD = 0;

private:
	// Combines a ray's new hits with what earlier traces left, so the order of adding and
	// subtracting environments matters. On a first trace the current list is empty.
	void Store(HitList& current, const HitList& added, bool)
	{
		HitList result;
		result.reserve(current.size() + added.size());
		size_t i = 0, j = 0;
		if (!m_bSubtract)
		{
			// Union: on equal t the new hit first.
			while (i < current.size() || j < added.size())
			{
				if (j < added.size() && (i >= current.size() || added[j].m_flT <= current[i].m_flT))
					result.push_back(added[j++]);
				else
					result.push_back(current[i++]);
			}
			RemoveInteriorHits(result, m_vD);
		}
		else
		{
			// Current minus new, walking both by t with the depth inside each solid.
			int depthCurrent = 0, depthNew = 0;
			while (i < current.size() || j < added.size())
			{
				if (j < added.size() && (i >= current.size() || added[j].m_flT <= current[i].m_flT))
				{
					const IsosurfaceRayHit_t& hit = added[j++];
					const bool leaving = IsLeaving(m_vD, hit.m_vNormal);
					const bool outermost = leaving ? depthNew == 1 : depthNew == 0;
					// The wall of the removed solid becomes a wall of what remains, so its normal
					// is turned and entry and exit change places. Taking 0.4 to 0.6 out of 0.2 to
					// 0.8 gives an exit at 0.4 and an entry at 0.6, leaving 0.2 to 0.4 and 0.6 to
					// 0.8.
					if (outermost && depthCurrent > 0)
						result.push_back({hit.m_flT, -hit.m_vNormal});
					depthNew += leaving ? -1 : 1;
				}
				else
				{
					const IsosurfaceRayHit_t& hit = current[i++];
					// Surfaces of the current solid that lie within the removed one disappear. The
					// depth below is still updated, because later hits of the new solid depend on
					// it.
					if (depthNew < 1)
						result.push_back(hit);
					depthCurrent += IsLeaving(m_vD, hit.m_vNormal) ? -1 : 1;
				}
			}
		}
		current.swap(result);
	}

	bool m_bSubtract = false;
	std::vector<HitList> m_Rays;
};

// Describes the lattice edge from its point to the next point along one axis. m_flT is the share
// of the cell length at which the surface is crossed, and m_nFace is an index into the face list
// of the current build, or -1.
struct IsosurfaceEdge_t
{
	float m_flT = -1.0f;
	Vector m_vNormal;
	int32 m_nKind = CROSSING_NONE;
	int32 m_nFace = -1;
};

// A record stands for a lattice point and also for the cell whose lower corner it is: m_bInside
// speaks of the point, m_bActive of the cell. A key of -1 marks an empty slot.
struct IsosurfaceGridPoint_t
{
	int32 m_nKey = -1;
	IsosurfaceEdge_t m_Edges[3];
	uint8 m_bInside = 0;
	uint8 m_bActive = 0;
};

// Lattice points by key in an open-addressed table kept at most half full.
class CIsosurfaceCellMap
{
public:
	CIsosurfaceCellMap(int res, const Vector& mins, const Vector& maxs) : m_vMins(mins), m_vMaxs(maxs), m_nRes(res)
	{
		m_vCellSize = (maxs - mins) / float(res);
		// The starting size follows the surface, which grows with res squared, not the volume. Res
		// 10 asks for 200 and gets 256, so 512 slots. It has to be a power of two because Rebuild
		// makes a bit mask from it.
		int half = 1;
		while (half < 2 * res * res)
			half *= 2;
		Rebuild(half);
	}

	// Point (2, 3, 1) has key 2 + 3075 + 1050625 = 1053702, and Coords takes it apart again. This
	// holds only for coordinates from 0 to 1024.
	static int Key(int x, int y, int z) { return x + kKeyStrideY * y + kKeyStrideZ * z; }
	static void Coords(int key, int c[3])
	{
		c[0] = key % kKeyStrideY;
		c[1] = (key / kKeyStrideY) % kKeyStrideY;
		c[2] = key / kKeyStrideZ;
	}
	// The upper limits are included because there is one more point than cells along each axis.
	bool InRange(int x, int y, int z) const
	{
		return x >= 0 && y >= 0 && z >= 0 && x <= m_nRes && y <= m_nRes && z <= m_nRes;
	}

	IsosurfaceGridPoint_t* Find(int x, int y, int z)
	{
		if (!InRange(x, y, z))
			return nullptr;
		const int key = Key(x, y, z);
		// Probes slot by slot until the key or an empty slot turns up. The loop has no other end:
		// it relies on the table being at most half full and on entries not being removed one by
		// one.
		for (uint32 slot = HashKey(uint32(key)) & uint32(m_nMask);; slot = (slot + 1) & uint32(m_nMask))
		{
			if (m_Slots[slot].m_nKey == key)
				return &m_Slots[slot];
			if (m_Slots[slot].m_nKey == -1)
				return nullptr;
		}
	}

	// Returns the point, adding it if needed, or null outside the lattice. With activeCell it also
	// makes sure that all eight corners of the cell exist. Adding a point can move the table, so
	// pointers from earlier calls must not be used afterwards.
	IsosurfaceGridPoint_t* FindOrCreate(int x, int y, int z, bool activeCell)
	{
		if (!InRange(x, y, z))
			return nullptr;
		if (!Find(x, y, z))
		{
			if (m_nUsed >= m_nHalfCapacity)
				Rebuild(std::max(16, 2 * m_nHalfCapacity));
			Insert(Key(x, y, z));
		}
		IsosurfaceGridPoint_t* point = Find(x, y, z);
		// Points on the upper sides of the grid are not the lower corner of any cell, so they are
		// not activated. The corners are requested with false, which keeps the recursion one level
		// deep.
		if (activeCell && x < m_nRes && y < m_nRes && z < m_nRes && !point->m_bActive)
		{
			point->m_bActive = 1;
			for (int k = 1; k < 8; ++k)
				FindOrCreate(x + kCornerOffsets[k][0], y + kCornerOffsets[k][1], z + kCornerOffsets[k][2], false);
			point = Find(x, y, z); // the table may have grown
		}
		return point;
	}

	Vector Position(int x, int y, int z) const
	{
		return m_vMins + Vector(float(x), float(y), float(z)).Mul(m_vCellSize);
	}

	std::vector<IsosurfaceGridPoint_t> m_Slots;
	Vector m_vMins, m_vMaxs, m_vCellSize;
	int m_nRes;

private:
	// The caller has to know that the key is absent and that there is room, since neither is
	// checked here.
	void Insert(int key)
	{
		uint32 slot = HashKey(uint32(key)) & uint32(m_nMask);
		while (m_Slots[slot].m_nKey != -1)
			slot = (slot + 1) & uint32(m_nMask);
		m_Slots[slot] = IsosurfaceGridPoint_t();
		m_Slots[slot].m_nKey = key;
		++m_nUsed;
	}

	// A slot depends on the mask, so every entry is placed anew when the size changes. Entries are
	// copied whole, with their edges and flags.
	void Rebuild(int halfCapacity)
	{
		std::vector<IsosurfaceGridPoint_t> old;
		old.swap(m_Slots);
		m_nHalfCapacity = halfCapacity;
		m_Slots.assign(size_t(halfCapacity) * 2, IsosurfaceGridPoint_t());
		m_nMask = halfCapacity * 2 - 1;
		m_nUsed = 0;
		for (const IsosurfaceGridPoint_t& entry : old)
		{
			if (entry.m_nKey == -1)
				continue;
			uint32 slot = HashKey(uint32(entry.m_nKey)) & uint32(m_nMask);
			while (m_Slots[slot].m_nKey != -1)
				slot = (slot + 1) & uint32(m_nMask);
			m_Slots[slot] = entry;
			++m_nUsed;
		}
	}

	int m_nMask = 0;
	int m_nHalfCapacity = 0;
	int m_nUsed = 0;
};

CIsosurfaceRayGrid::CIsosurfaceRayGrid() = default;

// Defined here, where both helper classes are complete, because the owning pointers need that to
// delete them.
CIsosurfaceRayGrid::~CIsosurfaceRayGrid()
{
	Clear();
}

// Leaves a null m_pCellMap, which the other methods take as the sign that Init has not run.
void CIsosurfaceRayGrid::Clear()
{
	m_pCellMap.reset();
	for (auto& set : m_pRaySets)
		set.reset();
	m_nRes = 0;
}

void CIsosurfaceRayGrid::Init(int res, const Vector& mins, const Vector& maxs)
{
	Clear();
	// At least 1 avoids a division by zero in the cell size, and the upper limit keeps the lattice
	// keys unique.
	m_nRes = std::clamp(res, 1, kMaxResolution);
	m_vMins = mins;
	m_vMaxs = maxs;
	m_pCellMap = std::make_unique<CIsosurfaceCellMap>(m_nRes, mins, maxs);
	for (int axis = 0; axis < 3; ++axis)
	{
		m_pRaySets[axis] = std::make_unique<CIsosurfaceRaySet>();
		m_pRaySets[axis]->Setup(axis, m_nRes, mins, maxs);
	}
}

// Calls add up: each works on the hits that earlier ones left in the three ray sets. Before Init
// it does nothing.
void CIsosurfaceRayGrid::TraceEnvironment(const RayTracingEnvironment& environment, bool subtract)
{
	if (!m_pCellMap)
		return;
	for (auto& set : m_pRaySets)
		set->TraceAll(environment, subtract);
}

void CIsosurfaceRayGrid::GetRayHits(int axis, int row, int col, CUtlVector<IsosurfaceRayHit_t>& hits) const
{
	hits.RemoveAll();
	if (!m_pCellMap || axis < 0 || axis > 2)
		return;
	const CIsosurfaceRaySet& set = *m_pRaySets[axis];
	if (row < 0 || col < 0 || row >= set.m_nRows || col >= set.m_nColumns)
		return;
	for (const IsosurfaceRayHit_t& hit : set.Ray(row, col))
		hits.AddToTail(hit);
}

namespace
{
struct Crossing_t
{
	int32 m_nKind;
	int32 m_nRow, m_nColumn, m_nCell;
	float m_flFraction;
	Vector m_vNormal;
};

// The cell along the ray that holds a hit: the integer part of cells x t. Hits before the ray's start or past its
// end (the every-hit query reports triangles past the end in a visited leaf, and a grid without depth along the ray
// puts every hit at infinity) fall into one cell on either side of the lattice, whose points do not exist, so the
// conversion never meets a value outside the range of an int.
int CellAlongRay(const CIsosurfaceRaySet& set, float t)
{
	const float cell = float(set.m_nCells) * t;
	if (!(cell > -1.0f)) // also not a number
		return -1;
	if (cell >= float(set.m_nCells) + 1.0f)
		return set.m_nCells + 1;
	// With 4 cells, t = 0.3 gives 1.2 and so cell 1, while t = 1.5 gives 6 and falls into the
	// outer cell 5.
	return int(cell);
}

// At most one crossing per cell along the ray, alternating entering and leaving.
void CollectCrossings(const CIsosurfaceRaySet& set, int row, int col, std::vector<Crossing_t>& out)
{
	const HitList& hits = set.Ray(row, col);
	bool inside = false;
	size_t i = 0;
	while (i < hits.size())
	{
		const int g = CellAlongRay(set, hits[i].m_flT);
		const IsosurfaceRayHit_t* firstEntering = nullptr;
		const IsosurfaceRayHit_t* last = nullptr;
		// Takes all hits in the same cell as the first, so every outer round uses up at least one
		// hit.
		for (; i < hits.size() && CellAlongRay(set, hits[i].m_flT) == g; ++i)
		{
			if (!firstEntering && !IsLeaving(set.m_vD, hits[i].m_vNormal))
				firstEntering = &hits[i];
			last = &hits[i];
		}
		const bool lastLeaving = IsLeaving(set.m_vD, last->m_vNormal);
		const IsosurfaceRayHit_t* from = nullptr;
		// Only the state after the cell's last hit matters. A ray that was outside and is now
		// inside takes the cell's first entry; one that was inside and is now outside takes the
		// last exit. If it enters and leaves within the cell, the state is unchanged and no
		// crossing is recorded.
		if (!inside && !lastLeaving)
			from = firstEntering;
		else if (inside && lastLeaving)
			from = last;
		if (!from)
			continue;
		inside = !inside;
		out.push_back({lastLeaving ? CROSSING_LEAVING : CROSSING_ENTERING, row, col, g,
			float(set.m_nCells) * from->m_flT - float(g), from->m_vNormal});
	}
}
} // namespace

void CIsosurfaceRayGrid::BuildMesh(bool placeAtCrossings, CUtlVector<IsosurfaceVertex_t>& vertices,
	CUtlVector<IsosurfaceFace_t>& faces)
{
	vertices.RemoveAll();
	faces.RemoveAll();
	if (!m_pCellMap)
		return;
	CIsosurfaceCellMap& map = *m_pCellMap;
	// The lattice stays from an earlier build, but its faces went with that build's list: an edge that keeps an old
	// face index would hand its vertices to whatever face now has that index, or write past the list.
	for (IsosurfaceGridPoint_t& point : map.m_Slots)
	{
		for (IsosurfaceEdge_t& edge : point.m_Edges)
			edge.m_nFace = -1;
	}

	// Crossings into the edge records of the lattice.
	for (int axis = 0; axis < 3; ++axis)
	{
		const CIsosurfaceRaySet& set = *m_pRaySets[axis];
		std::vector<Crossing_t> crossings;
		for (int row = 0; row < set.m_nRows; ++row)
		{
			for (int col = 0; col < set.m_nColumns; ++col)
				CollectCrossings(set, row, col, crossings);
		}
		const AxisFrame_t& frame = kAxisFrames[axis];
		for (const Crossing_t& c : crossings)
		{
			int p[3];
			for (int k = 0; k < 3; ++k)
				p[k] = c.m_nColumn * frame.m_U[k] + c.m_nRow * frame.m_W[k] + c.m_nCell * frame.m_D[k];
			// Hits in the outer cells of CellAlongRay have no lattice point and are dropped here.
			IsosurfaceGridPoint_t* point = map.FindOrCreate(p[0], p[1], p[2], true);
			if (!point)
				continue;
			IsosurfaceEdge_t& edge = point->m_Edges[axis];
			const bool first = edge.m_nKind == CROSSING_NONE;
			edge.m_flT = c.m_flFraction;
			edge.m_vNormal = c.m_vNormal;
			edge.m_nKind = c.m_nKind;
			// The edge is written in full before this step, because creating the neighbouring
			// cells can move the table and leave the reference dangling. Entry 0 is the cell
			// itself, already active, so the loop starts at 1.
			if (first)
			{
				for (int o = 1; o < 4; ++o)
				{
					const int* off = kCellsAroundEdge[axis][o];
					map.FindOrCreate(p[0] + off[0], p[1] + off[1], p[2] + off[2], true);
				}
			}
		}
	}

	// Inside flags flood along each axis from the crossings.
	for (size_t s = 0; s < map.m_Slots.size(); ++s)
	{
		if (map.m_Slots[s].m_nKey == -1)
			continue;
		int c[3];
		CIsosurfaceCellMap::Coords(map.m_Slots[s].m_nKey, c);
		for (int axis = 0; axis < 3; ++axis)
		{
			const int kind = map.m_Slots[s].m_Edges[axis].m_nKind;
			int q[3] = {c[0], c[1], c[2]};
			if (kind == CROSSING_ENTERING)
			{
				// An entry on the edge at point 2 and an exit on the edge at point 5 make points
				// 3, 4 and 5 inside. The point that holds the exit is still inside, so it is
				// marked before the walk stops. A gap in the sparse lattice ends the walk too.
				for (;;)
				{
					++q[axis];
					IsosurfaceGridPoint_t* next = map.Find(q[0], q[1], q[2]);
					if (!next)
						break;
					next->m_bInside = 1;
					if (next->m_Edges[axis].m_nKind == CROSSING_LEAVING)
						break;
				}
			}
			else if (kind == CROSSING_LEAVING)
			{
				// The same stretch walked backwards from the exit. The point that holds the entry
				// lies before the surface and stays unmarked.
				for (IsosurfaceGridPoint_t* at = &map.m_Slots[s]; at && at->m_Edges[axis].m_nKind != CROSSING_ENTERING;)
				{
					at->m_bInside = 1;
					--q[axis];
					at = map.Find(q[0], q[1], q[2]);
				}
			}
		}
	}

	// One face per edge between an inside and an outside point.
	std::vector<std::pair<int, int>> noted; // key, axis
	for (size_t s = 0; s < map.m_Slots.size(); ++s)
	{
		IsosurfaceGridPoint_t& point = map.m_Slots[s];
		if (point.m_nKey == -1)
			continue;
		int c[3];
		CIsosurfaceCellMap::Coords(point.m_nKey, c);
		for (int axis = 0; axis < 3; ++axis)
		{
			int q[3] = {c[0], c[1], c[2]};
			++q[axis];
			const IsosurfaceGridPoint_t* next = map.Find(q[0], q[1], q[2]);
			if (!next || next->m_bInside == point.m_bInside)
				continue;
			IsosurfaceEdge_t& edge = point.m_Edges[axis];
			// The rays of one axis can mark a point that those of another axis passed without a
			// hit. Such an edge needs a face as well, but its cells may not exist yet. They are
			// created after the loop, since growing the table here would invalidate point and
			// edge.
			if (edge.m_nKind == CROSSING_NONE)
				noted.emplace_back(point.m_nKey, axis);
			Vector unit;
			unit[axis] = 1.0f;
			// Where the recorded crossing does not fit the flags, one is put halfway along the
			// edge, with its normal along the axis from the inside point to the outside one.
			if (point.m_bInside && edge.m_nKind != CROSSING_LEAVING)
			{
				edge.m_nKind = CROSSING_LEAVING;
				edge.m_flT = 0.5f;
				edge.m_vNormal = unit;
			}
			else if (!point.m_bInside && edge.m_nKind != CROSSING_ENTERING)
			{
				edge.m_nKind = CROSSING_ENTERING;
				edge.m_flT = 0.5f;
				edge.m_vNormal = -unit;
			}
			// The face is still without vertices; the edge remembers its index so that the cells
			// around it can fill it in below.
			edge.m_nFace = faces.AddToTail(IsosurfaceFace_t());
		}
	}
	for (const auto& [key, axis] : noted)
	{
		int c[3];
		CIsosurfaceCellMap::Coords(key, c);
		for (const auto& off : kCellsAroundEdge[axis])
			map.FindOrCreate(c[0] + off[0], c[1] + off[1], c[2] + off[2], true);
	}

	// One vertex per connected group of edges in each active cell.
	vertices.EnsureCapacity(2 * faces.Count());
	for (size_t s = 0; s < map.m_Slots.size(); ++s)
	{
		if (map.m_Slots[s].m_nKey == -1 || !map.m_Slots[s].m_bActive)
			continue;
		int c[3];
		CIsosurfaceCellMap::Coords(map.m_Slots[s].m_nKey, c);
		IsosurfaceGridPoint_t* corners[8];
		for (int k = 0; k < 8; ++k)
			corners[k] = map.Find(c[0] + kCornerOffsets[k][0], c[1] + kCornerOffsets[k][1], c[2] + kCornerOffsets[k][2]);

		int labels[12];
		std::fill(std::begin(labels), std::end(labels), -1);
		int labelCount = 0;
		auto join = [&](int a, int b) {
			if (labels[a] < 0 && labels[b] < 0)
				labels[a] = labels[b] = labelCount++;
			else if (labels[a] < 0)
				labels[a] = labels[b];
			else if (labels[b] < 0)
				labels[b] = labels[a];
			else if (labels[a] != labels[b])
			{
				// Joining two groups keeps the labels free of gaps, so they can be counted up to
				// labelCount. With groups 0, 1 and 2, joining 0 and 1 turns label 1 into 0 and
				// label 2 into 1.
				const int low = std::min(labels[a], labels[b]), high = std::max(labels[a], labels[b]);
				for (int& l : labels)
				{
					if (l == high)
						l = low;
					else if (l > high)
						--l;
				}
				--labelCount;
			}
		};
		for (int k = 0; k < 8; ++k)
		{
			if (!corners[k] || !corners[k]->m_bInside)
				continue;
			int edges[3], n = 0;
			for (int e = 0; e < 12; ++e)
			{
				if (kCellEdges[e].m_nFrom == k || kCellEdges[e].m_nTo == k)
					edges[n++] = e;
			}
			// Every corner has exactly three cell edges, and an inside corner ties them together.
			// If only corners 0 and 7 are inside, edges 0, 1, 2 and 7, 10, 11 form two groups, so
			// the cell gets two vertices and the two sheets stay apart. Corners 0 and 1 share edge
			// 0 and form one group.
			join(edges[0], edges[1]);
			join(edges[1], edges[2]);
		}

		for (int group = 0; group < labelCount; ++group)
		{
			Vector sum, normal;
			int used = 0;
			for (int e = 0; e < 12; ++e)
			{
				const CellEdge_t& ce = kCellEdges[e];
				if (labels[e] != group || !corners[ce.m_nFrom])
					continue;
				const IsosurfaceEdge_t& edge = corners[ce.m_nFrom]->m_Edges[ce.m_nAxis];
				// Edges between two inside points carry a label but no face, so they add nothing
				// to the vertex. A cell that lies wholly inside has only such edges and gets no
				// vertex.
				if (edge.m_nFace < 0)
					continue;
				Vector at = map.Position(c[0] + kCornerOffsets[ce.m_nFrom][0], c[1] + kCornerOffsets[ce.m_nFrom][1],
					c[2] + kCornerOffsets[ce.m_nFrom][2]);
				at[ce.m_nAxis] += edge.m_flT * map.m_vCellSize[ce.m_nAxis];
				sum += at;
				normal += edge.m_vNormal;
				++used;
			}
			if (!used)
				continue;
			IsosurfaceVertex_t vertex;
			// Either the mean of the group's crossings, which follows the surface, or the middle
			// of the cell, which gives a blocky mesh.
			vertex.m_vPosition = placeAtCrossings
				? sum / float(used)
				: map.Position(c[0], c[1], c[2]) + map.m_vCellSize * 0.5f;
			NormalizeVectorInPlace(normal);
			vertex.m_vNormal = normal;
			const int index = vertices.AddToTail(vertex);
			for (int e = 0; e < 12; ++e)
			{
				const CellEdge_t& ce = kCellEdges[e];
				if (labels[e] != group || !corners[ce.m_nFrom])
					continue;
				const IsosurfaceEdge_t& edge = corners[ce.m_nFrom]->m_Edges[ce.m_nAxis];
				if (edge.m_nFace < 0)
					continue;
				IsosurfaceFace_t& face = faces[edge.m_nFace];
				// Each cell around the edge fills its own corner of the quad, and the kind of
				// crossing picks the winding. On the border of the grid some of these cells do not
				// exist, so m_nCount can stay below 4.
				face.m_nVertices[kQuadSlots[ce.m_nAxis][edge.m_nKind][ce.m_nPosition]] = index;
				++face.m_nCount;
			}
		}
	}
}

// Writes two points per active cell, its lower and then its upper corner.
void CIsosurfaceRayGrid::GetActiveCellBoxes(CUtlVector<Vector>& boxes) const
{
	boxes.RemoveAll();
	if (!m_pCellMap)
		return;
	for (const IsosurfaceGridPoint_t& point : m_pCellMap->m_Slots)
	{
		if (point.m_nKey == -1 || !point.m_bActive)
			continue;
		int c[3];
		CIsosurfaceCellMap::Coords(point.m_nKey, c);
		boxes.AddToTail(m_pCellMap->Position(c[0], c[1], c[2]));
		boxes.AddToTail(m_pCellMap->Position(c[0] + 1, c[1] + 1, c[2] + 1));
	}
}

// The lattice points and their inside flags come from BuildMesh, so both lists are empty before it
// has run. Only points near a surface exist, not the full grid.
void CIsosurfaceRayGrid::GetGridPoints(CUtlVector<Vector>& inside, CUtlVector<Vector>& outside) const
{
	inside.RemoveAll();
	outside.RemoveAll();
	if (!m_pCellMap)
		return;
	for (const IsosurfaceGridPoint_t& point : m_pCellMap->m_Slots)
	{
		if (point.m_nKey == -1)
			continue;
		int c[3];
		CIsosurfaceCellMap::Coords(point.m_nKey, c);
		(point.m_bInside ? inside : outside).AddToTail(m_pCellMap->Position(c[0], c[1], c[2]));
	}
}

void CIsosurfaceRayGrid::GetRaySegments(CUtlVector<Vector>& segments, int axis) const
{
	segments.RemoveAll();
	if (!m_pCellMap || axis < 0 || axis > 2)
		return;
	const CIsosurfaceRaySet& set = *m_pRaySets[axis];
	for (int row = 0; row < set.m_nRows; ++row)
	{
		for (int col = 0; col < set.m_nColumns; ++col)
		{
			const HitList& hits = set.Ray(row, col);
			const Vector centre = set.RayCentre(row, col);
			for (size_t i = 0; i + 1 < hits.size(); ++i)
			{
				// A segment needs an entry directly followed by an exit. Of two entries and an
				// exit in a row, only the second entry and the exit are joined.
				if (IsLeaving(set.m_vD, hits[i].m_vNormal) || !IsLeaving(set.m_vD, hits[i + 1].m_vNormal))
					continue;
				segments.AddToTail(centre + set.m_vD * (hits[i].m_flT * set.m_flExtentD));
				segments.AddToTail(centre + set.m_vD * (hits[i + 1].m_flT * set.m_flExtentD));
			}
		}
	}
}
