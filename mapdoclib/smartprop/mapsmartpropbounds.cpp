// Bounds, hit tests, geometry gathering and the ray-trace environment of a smart-prop instance's parts.
#include <mapdoclib/smartprop/mapsmartpropinstance.h>

#include "../meshes/mapmesh_gather.h"
#include "mapsmartpropplacedparts.h"
#include <mapdoclib/instances/mapinstancehittest.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/smartpropresourceitem.h>
#include <mapdoclib/transform/mapdeformer.h>
#include <mathlib/latticedeformcontext.h>
#include <mathlib/latticedeformer.h>
#include <mathlib/matrix3x4.h>
#include <raytrace/raytrace.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <xmmintrin.h>

namespace
{
void ResetBounds(Vector& mins, Vector& maxs)
{
	mins = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	maxs = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

void GrowBounds(Vector& mins, Vector& maxs, const Vector& boxMins, const Vector& boxMaxs)
{
	for (int axis = 0; axis < 3; ++axis)
	{
		mins[axis] = std::min(mins[axis], boxMins[axis]);
		maxs[axis] = std::max(maxs[axis], boxMaxs[axis]);
	}
}

// The part's box placed by matrix; for full deformation the box deformed first. The lattice works in the world, so it
// is given the part's world matrix (partToWorld); it returns the deformed box in the part's own space, which the
// matrix then places like the plain box.
void PlacedPartBox(const SmartPropPart_t& part, const Vector& mins, const Vector& maxs, const matrix3x4_t& matrix,
	const CLatticeDeformer* deformer, const matrix3x4_t& partToWorld, Vector& outMins, Vector& outMaxs)
{
	if (deformer && part.m_nDeformationMode == SMARTPROP_DEFORMATION_FULL)
	{
		Vector deformedMins = mins, deformedMaxs = maxs;
		deformer->ComputeDeformedBounds(partToWorld, deformedMins, deformedMaxs);
		TransformAABB(matrix, deformedMins, deformedMaxs, outMins, outMaxs);
		return;
	}
	TransformAABB(matrix, mins, maxs, outMins, outMaxs);
}

// A parent matrix held by columns (lane r = row r), for placing and bounding many parts under it in SSE.
struct ParentColumns_t
{
	explicit ParentColumns_t(const matrix3x4_t& m)
	{
		for (int c = 0; c < 4; ++c)
			m_Columns[c] = _mm_setr_ps(m[0][c], m[1][c], m[2][c], 0.0f);
	}
	__m128 m_Columns[4];
};

// The box of a part without deformation under one parent, grown into mins and maxs: the same operations in the same
// order as ConcatRows (placing the part), TransformAABB (its box) and GrowBounds, so the same bounds bit for bit, only
// without the matrix ever leaving the registers. ownBroadcast[k][c] holds the part's own entry [k][c] in every lane;
// centre and extent are the part box's as TransformAABB forms them.
[[gnu::always_inline]] inline void GrowPlacedPartBox(const ParentColumns_t& parent, const __m128 (&ownBroadcast)[3][4], const __m128 (&centre)[3],
	const __m128 (&extent)[3], __m128& mins, __m128& maxs)
{
	const __m128* p = parent.m_Columns;
	// Column c of parent x own: row r is p[r][0] * own[0][c] + p[r][1] * own[1][c] + p[r][2] * own[2][c], the
	// translation column then plus the parent's.
	__m128 placed[4];
	for (int c = 0; c < 4; ++c)
	{
		placed[c] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p[0], ownBroadcast[0][c]), _mm_mul_ps(p[1], ownBroadcast[1][c])),
			_mm_mul_ps(p[2], ownBroadcast[2][c]));
	}
	placed[3] = _mm_add_ps(placed[3], p[3]);
	const __m128 signBit = _mm_set1_ps(-0.0f);
	const __m128 placedCentre = _mm_add_ps(
		_mm_add_ps(_mm_add_ps(_mm_mul_ps(placed[0], centre[0]), _mm_mul_ps(placed[1], centre[1])),
			_mm_mul_ps(placed[2], centre[2])),
		placed[3]);
	const __m128 placedExtent =
		_mm_add_ps(_mm_add_ps(_mm_andnot_ps(signBit, _mm_mul_ps(extent[0], placed[0])),
					   _mm_andnot_ps(signBit, _mm_mul_ps(extent[1], placed[1]))),
			_mm_andnot_ps(signBit, _mm_mul_ps(extent[2], placed[2])));
	// std::min(bound, box) keeps the bound unless the box is below it, as minps(box, bound) does; max alike.
	mins = _mm_min_ps(_mm_sub_ps(placedCentre, placedExtent), mins);
	maxs = _mm_max_ps(_mm_add_ps(placedCentre, placedExtent), maxs);
}

// SmartPropPart_t::ComputeOwnMatrix written out where the bounds loop can keep it in registers: the quaternion's
// matrix (QuaternionOriginToMatrix), the part's uniform scale, then its non-uniform scale per axis, each with the same
// operations in the same order, so the same entries bit for bit (the bounds tests compare against the part placement).
[[gnu::always_inline]] inline void OwnMatrixOf(const SmartPropPart_t& part, float (&m)[3][4])
{
	const Quaternion& q = part.m_Transform.m_orientation;
	const float x = q.x, y = q.y, z = q.z, w = q.w;
	m[0][0] = w * w + x * x - y * y - z * z;
	m[0][1] = 2.0f * (x * y - w * z);
	m[0][2] = 2.0f * (x * z + w * y);
	m[1][0] = 2.0f * (x * y + w * z);
	m[1][1] = w * w - x * x + y * y - z * z;
	m[1][2] = 2.0f * (y * z - w * x);
	m[2][0] = 2.0f * (x * z - w * y);
	m[2][1] = 2.0f * (y * z + w * x);
	m[2][2] = w * w - x * x - y * y + z * z;
	m[0][3] = part.m_Transform.m_vPosition.x;
	m[1][3] = part.m_Transform.m_vPosition.y;
	m[2][3] = part.m_Transform.m_vPosition.z;
	const float scale = part.m_Transform.m_flScale;
	if (scale != 1.0f)
	{
		for (int r = 0; r < 3; ++r)
		{
			for (int c = 0; c < 3; ++c)
				m[r][c] *= scale;
		}
	}
	for (int r = 0; r < 3; ++r)
	{
		m[r][0] *= part.m_vNonUniformScale.x;
		m[r][1] *= part.m_vNonUniformScale.y;
		m[r][2] *= part.m_vNonUniformScale.z;
	}
}

// The boxes of the items asked for in one bounds computation, each item's taken from it once: its own box grown to
// take in the origin, as a part without deformation is bounded. Items are few and their boxes do not change while
// the bounds are computed; slots are found by the item's address, a miss asks the item and takes the slot.
class CPartItemBoxes
{
public:
	void Get(const CSmartPropResourceItem* item, Vector& mins, Vector& maxs)
	{
		Slot_t& slot = m_Slots[(reinterpret_cast<uintptr_t>(item) >> 4) % kSlotCount];
		if (slot.m_pItem != item)
		{
			slot.m_pItem = item;
			item->GetBounds(slot.m_vMins, slot.m_vMaxs);
			GrowBounds(slot.m_vMins, slot.m_vMaxs, Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f));
		}
		mins = slot.m_vMins;
		maxs = slot.m_vMaxs;
	}

private:
	static constexpr int kSlotCount = 16;
	struct Slot_t
	{
		const CSmartPropResourceItem* m_pItem = nullptr;
		Vector m_vMins, m_vMaxs;
	};
	Slot_t m_Slots[kSlotCount];
};

__m128 LoadBounds(const Vector& v)
{
	return _mm_setr_ps(v.x, v.y, v.z, 0.0f);
}

void StoreBounds(__m128 lanes, Vector& v)
{
	alignas(16) float values[4];
	_mm_store_ps(values, lanes);
	v = Vector(values[0], values[1], values[2]);
}

// The six faces of a box as quads, outward; with a lattice, its corners deformed as the drawn vertices are.
void AddBoxQuads(RayTracingEnvironment& environment, int32 id, const matrix3x4_t& matrix, const Vector& mins,
	const Vector& maxs, const CLatticeDeformContext* lattice)
{
	Vector c[8];
	for (int i = 0; i < 8; ++i)
	{
		c[i] = Matrix3x4TransformPoint(matrix, Vector((i & 1) ? maxs.x : mins.x, (i & 2) ? maxs.y : mins.y,
			(i & 4) ? maxs.z : mins.z));
		if (lattice)
			c[i] = lattice->DeformPoint(c[i]);
	}
	static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	const Vector white(1.0f, 1.0f, 1.0f);
	for (const auto& f : kFaces)
		environment.AddQuad(id, c[f[0]], c[f[1]], c[f[2]], c[f[3]], white);
}
} // namespace

bool CMapSmartPropInstance::ComputeBounds(Vector& localMins, Vector& localMaxs) const
{
	// Empty (inverted) bounds grow nothing they are added to.
	ResetBounds(localMins, localMaxs);
	if (GetPartCount() != GetItemCount())
		return false;
	ResetBounds(m_vWorldMins, m_vWorldMaxs);
	const float nodeScale = m_pSmartProp ? m_pSmartProp->GetScalesValue().x : 1.0f;
	// Every part is placed under the same two parents, node space with the node's scale and the placement through the
	// instance path (as ComputePartMatrix places it): their matrices, the placement and the node's active deformer are
	// made once here, not once per part, and each part's own matrix serves both.
	CTransform placement;
	GetInstanceTransform(placement);
	matrix3x4_t localParent, worldParent;
	SmartPropTransformMatrix(CTransform(Vector(0.0f, 0.0f, 0.0f), nodeScale, Quaternion()), localParent);
	SmartPropTransformMatrix(placement, worldParent);
	matrix3x4_t localToWorld;
	SmartPropTransformMatrix(CTransform(placement.m_vPosition, 1.0f, placement.m_orientation), localToWorld);
	const ParentColumns_t localColumns(localParent);
	const ParentColumns_t worldColumns(worldParent);
	__m128 localLanesMins = LoadBounds(localMins), localLanesMaxs = LoadBounds(localMaxs);
	__m128 worldLanesMins = LoadBounds(m_vWorldMins), worldLanesMaxs = LoadBounds(m_vWorldMaxs);
	const CLatticeDeformer* nodeDeformer = nullptr;
	bool nodeDeformerFound = false;
	CLatticeDeformer storage;
	// Parts share a handful of items: each item's box (grown to take in the origin) is asked for once.
	CPartItemBoxes itemBoxes;
	for (int i = 0; i < GetPartCount(); ++i)
	{
		const SmartPropPart_t& part = m_Output.m_Parts[i];
		Vector mins(0.0f, 0.0f, 0.0f), maxs(0.0f, 0.0f, 0.0f);
		if (const CSmartPropResourceItem* item = m_Items[i])
			itemBoxes.Get(item, mins, maxs);
		// As GetPartDeformer chooses it.
		const CLatticeDeformer* deformer = nullptr;
		if (part.m_nDeformationMode != SMARTPROP_DEFORMATION_NONE)
		{
			if (const CLatticeDeformer* own = m_Output.GetDeformer(part.m_nDeformerIndex))
				deformer = ReparentPartDeformer(*own, placement, storage);
			else if (m_Output.m_Deformers.IsEmpty() && m_pSmartProp)
			{
				if (!nodeDeformerFound)
				{
					nodeDeformer = GetActiveDeformerForNode(m_pSmartProp);
					nodeDeformerFound = true;
				}
				deformer = nodeDeformer;
			}
		}
		const CLatticeDeformer* rigid = part.m_nDeformationMode == SMARTPROP_DEFORMATION_RIGID ? deformer : nullptr;

		if (!deformer)
		{
			// Most parts: placed and bounded in registers, both boxes from one set of the part's entries.
			float own[3][4];
			OwnMatrixOf(part, own);
			__m128 ownBroadcast[3][4];
			for (int k = 0; k < 3; ++k)
			{
				for (int c = 0; c < 4; ++c)
					ownBroadcast[k][c] = _mm_set1_ps(own[k][c]);
			}
			const Vector centre = (mins + maxs) * 0.5f;
			const Vector extent = maxs - centre;
			const __m128 centreBroadcast[3] = {_mm_set1_ps(centre.x), _mm_set1_ps(centre.y), _mm_set1_ps(centre.z)};
			const __m128 extentBroadcast[3] = {_mm_set1_ps(extent.x), _mm_set1_ps(extent.y), _mm_set1_ps(extent.z)};
			GrowPlacedPartBox(localColumns, ownBroadcast, centreBroadcast, extentBroadcast, localLanesMins, localLanesMaxs);
			GrowPlacedPartBox(worldColumns, ownBroadcast, centreBroadcast, extentBroadcast, worldLanesMins, worldLanesMaxs);
			continue;
		}
		// Deformed parts: the lanes so far first, as the deformed boxes grow the same bounds.
		StoreBounds(localLanesMins, localMins);
		StoreBounds(localLanesMaxs, localMaxs);
		StoreBounds(worldLanesMins, m_vWorldMins);
		StoreBounds(worldLanesMaxs, m_vWorldMaxs);
		matrix3x4_t own, matrix, partToWorld;
		part.ComputeOwnMatrix(own);
		// Node space is the world turned and moved back by the placement (its scale stays): the lattice sees the
		// node-space part through the placement's rigid matrix, so the node box follows the world box.
		part.PlaceOwnMatrix(localParent, own, nullptr, matrix);
		if (rigid)
			matrix = CLatticeDeformContext(rigid, localToWorld).DeformMatrix(matrix);
		ConcatMatrices3x4(localToWorld, matrix, partToWorld);
		Vector boxMins, boxMaxs;
		PlacedPartBox(part, mins, maxs, matrix, deformer, partToWorld, boxMins, boxMaxs);
		GrowBounds(localMins, localMaxs, boxMins, boxMaxs);

		part.PlaceOwnMatrix(worldParent, own, rigid, matrix);
		PlacedPartBox(part, mins, maxs, matrix, part.m_nDeformationMode == SMARTPROP_DEFORMATION_FULL ? deformer : nullptr,
			matrix, boxMins, boxMaxs);
		GrowBounds(m_vWorldMins, m_vWorldMaxs, boxMins, boxMaxs);
		localLanesMins = LoadBounds(localMins);
		localLanesMaxs = LoadBounds(localMaxs);
		worldLanesMins = LoadBounds(m_vWorldMins);
		worldLanesMaxs = LoadBounds(m_vWorldMaxs);
	}
	StoreBounds(localLanesMins, localMins);
	StoreBounds(localLanesMaxs, localMaxs);
	StoreBounds(worldLanesMins, m_vWorldMins);
	StoreBounds(worldLanesMaxs, m_vWorldMaxs);
	return GetPartCount() > 0;
}

void CMapSmartPropInstance::HitTest(CHitTestContext* results, CMapSmartProp* node)
{
	if (!results || !results->AnyRayIntersectsBox(m_vWorldMins, m_vWorldMaxs) || GetPartCount() != GetItemCount())
		return;
	ForEachPlacedPartWithItem(*this, [&](int i, const SmartPropPart_t&, const CSmartPropResourceItem* item,
										  const matrix3x4_t& matrix, const CLatticeDeformer* deformer) {
		item->HitTest(results, node, this, i, matrix, deformer);
	});
}

void CMapSmartPropInstance::GatherGeometry(MapGeometryQuery_t* query, int32 flags, void* a, void* b, void* c, void* d)
{
	if (!query)
		return;
	if (!(flags & MAPMESH_GATHER_NO_CULLING))
	{
		// The gap between the query box and the world bounds per axis, 0 where they overlap.
		Vector gap(0.0f, 0.0f, 0.0f);
		for (int axis = 0; axis < 3; ++axis)
			gap[axis] = std::max(0.0f, std::max(query->m_vMins[axis] - m_vWorldMaxs[axis], m_vWorldMins[axis] - query->m_vMaxs[axis]));
		if (std::sqrt(gap.x * gap.x + gap.y * gap.y + gap.z * gap.z) > 0.0f)
			return;
	}
	if (GetPartCount() != GetItemCount())
		return;
	ForEachPlacedPartWithItem(*this, [&](int, const SmartPropPart_t&, const CSmartPropResourceItem* item,
										  const matrix3x4_t& matrix, const CLatticeDeformer* deformer) {
		item->GatherGeometry(query, flags, matrix, deformer, a, b, c, d);
	});
}

void CMapSmartPropInstance::RebuildRaytraceEnvironment()
{
	RayTracingEnvironment& environment = RaytraceEnvironment();
	environment.Clear();
	if (!m_pSmartProp || !m_pSmartProp->ContributesToRayTraceEnvironment())
		return;
	environment.m_nFlags = RTE_FLAG_LARGE_LEAVES | RTE_FLAG_NO_COLORS | RTE_FLAG_NO_USER_DATA;
	// Tagged 0: the smart props' own traces (which leave out tags of 0 and above) pass through smart props.
	environment.m_nTag = 0;

	const CTransform nodeSpace;
	// The environment is kept in node space and placed by the trace transform; a lattice works in the world, so it
	// deforms node-space geometry through that same transform, and traces meet the parts where they are drawn.
	matrix3x4_t nodeToWorld;
	GetRaytraceTransform(nodeToWorld);
	for (int j = 0; j < GetPartCount() && j < GetItemCount(); ++j)
	{
		const CSmartPropResourceItem* item = GetItem(j);
		const CBaseToolsModelInstance* modelInstance = item ? item->GetModelInstance() : nullptr;
		if (!modelInstance || !modelInstance->GetModel())
			continue;
		const SmartPropPart_t& part = *GetPart(j);
		matrix3x4_t matrix;
		part.ComputeWorldMatrix(nodeSpace, nullptr, matrix);
		CLatticeDeformer storage;
		const CLatticeDeformer* deformer = GetPartDeformer(part, storage);
		CLatticeDeformContext lattice;
		if (deformer)
			lattice.Init(deformer, nodeToWorld);
		const bool deformed = lattice.IsEnabled();
		if (deformed && part.m_nDeformationMode == SMARTPROP_DEFORMATION_RIGID)
			matrix = lattice.DeformMatrix(matrix);
		// Tool models carry no triangles: their bounds stand for their surface, as in picking.
		Vector mins, maxs;
		modelInstance->GetBounds(mins, maxs);
		AddBoxQuads(environment, j, matrix, mins, maxs,
			deformed && part.m_nDeformationMode == SMARTPROP_DEFORMATION_FULL ? &lattice : nullptr);
	}
	// An empty environment (no part with a loaded model) answers no hit as it is; its build would still hand a job
	// to the thread pool and wait for it, once per instance of the pass.
	if (environment.GetTriangleCount() > 0)
		environment.SetupAccelerationStructure();
	if (CMapWorld* world = m_pSmartProp->GetWorldIncludingSelf())
		world->MarkRaytraceEnvironmentOwnerDirty(this);
}
