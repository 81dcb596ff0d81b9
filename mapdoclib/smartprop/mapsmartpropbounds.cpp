// Bounds, hit tests, geometry gathering and the ray-trace environment of a smart-prop instance's parts.
#include <mapdoclib/smartprop/mapsmartpropinstance.h>

#include "../meshes/mapmesh_gather.h"
#include "mapsmartpropplacedparts.h"
#include <mapdoclib/instances/mapinstancehittest.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/smartpropresourceitem.h>
#include <mapdoclib/transform/mapdeformer.h>
#include <mathlib/latticedeformer.h>
#include <mathlib/matrix3x4.h>
#include <raytrace/raytrace.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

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

// The part's box placed by matrix; for full deformation the lattice-deformed box instead.
void PlacedPartBox(const SmartPropPart_t& part, const Vector& mins, const Vector& maxs, const matrix3x4_t& matrix,
	const CLatticeDeformer* deformer, Vector& outMins, Vector& outMaxs)
{
	TransformAABB(matrix, mins, maxs, outMins, outMaxs);
	if (deformer && part.m_nDeformationMode == SMARTPROP_DEFORMATION_FULL)
	{
		outMins = mins;
		outMaxs = maxs;
		deformer->ComputeDeformedBounds(matrix, outMins, outMaxs);
	}
}

// The six faces of a box as quads, outward.
void AddBoxQuads(RayTracingEnvironment& environment, int32 id, const matrix3x4_t& matrix, const Vector& mins,
	const Vector& maxs)
{
	Vector c[8];
	for (int i = 0; i < 8; ++i)
		c[i] = Matrix3x4TransformPoint(matrix, Vector((i & 1) ? maxs.x : mins.x, (i & 2) ? maxs.y : mins.y,
			(i & 4) ? maxs.z : mins.z));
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
	const CLatticeDeformer* nodeDeformer = nullptr;
	bool nodeDeformerFound = false;
	CLatticeDeformer storage;
	for (int i = 0; i < GetPartCount(); ++i)
	{
		const SmartPropPart_t& part = *GetPart(i);
		Vector mins(0.0f, 0.0f, 0.0f), maxs(0.0f, 0.0f, 0.0f);
		if (const CSmartPropResourceItem* item = GetItem(i))
		{
			item->GetBounds(mins, maxs);
			GrowBounds(mins, maxs, Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f));
		}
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

		matrix3x4_t own, matrix;
		part.ComputeOwnMatrix(own);
		part.PlaceOwnMatrix(localParent, own, rigid, matrix);
		Vector boxMins, boxMaxs;
		PlacedPartBox(part, mins, maxs, matrix, deformer, boxMins, boxMaxs);
		GrowBounds(localMins, localMaxs, boxMins, boxMaxs);

		part.PlaceOwnMatrix(worldParent, own, rigid, matrix);
		PlacedPartBox(part, mins, maxs, matrix, part.m_nDeformationMode == SMARTPROP_DEFORMATION_FULL ? deformer : nullptr,
			boxMins, boxMaxs);
		GrowBounds(m_vWorldMins, m_vWorldMaxs, boxMins, boxMaxs);
	}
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
	for (int j = 0; j < GetPartCount() && j < GetItemCount(); ++j)
	{
		const CSmartPropResourceItem* item = GetItem(j);
		const CBaseToolsModelInstance* modelInstance = item ? item->GetModelInstance() : nullptr;
		if (!modelInstance || !modelInstance->GetModel())
			continue;
		const SmartPropPart_t& part = *GetPart(j);
		matrix3x4_t matrix;
		part.ComputeWorldMatrix(nodeSpace, nullptr, matrix);
		// Tool models carry no triangles: their bounds stand for their surface, as in picking.
		Vector mins, maxs;
		modelInstance->GetBounds(mins, maxs);
		AddBoxQuads(environment, j, matrix, mins, maxs);
	}
	// An empty environment (no part with a loaded model) answers no hit as it is; its build would still hand a job
	// to the thread pool and wait for it, once per instance of the pass.
	if (environment.GetTriangleCount() > 0)
		environment.SetupAccelerationStructure();
	if (CMapWorld* world = m_pSmartProp->GetWorldIncludingSelf())
		world->MarkRaytraceEnvironmentOwnerDirty(this);
}
