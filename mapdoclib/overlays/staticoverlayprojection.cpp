// Projection of one overlay instance: the overlay's faces placed in world space and grouped by material, the box
// searched for target geometry, the gather of that geometry, and the projected surface with its normals.
#include <mapdoclib/overlays/staticoverlayinstancedata.h>

#include "../meshes/mapmesh_gather.h"
#include "../meshes/threadscratchlease.h"
#include "staticoverlayinternal.h"

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/overlays/staticoverlayworldgather.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshtriangulate.h>
#include <mathlib/vectorbasis.h>
#include <meshutils/triangulatepolygon.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Overlay corners snap to this grid so that faces meeting on the map meet exactly in the projection.
constexpr float kOverlaySnapGrid = 0.125f;

// The overlay console variables are registered with the library's others; they are looked up by name once.
const ConVarHandle* FindOverlayConVar(const char* name)
{
	int count = 0;
	const MapDocConVar_t* vars = GetMapDocConVars(&count);
	for (int i = 0; i < count; ++i)
	{
		if (std::strcmp(vars[i].m_pName, name) == 0)
			return vars[i].m_pHandle;
	}
	return nullptr;
}

// The working lists of one projection, kept by each thread from overlay to overlay: a pass projects hundreds of
// overlays of like size, and growing these afresh for each costs as much as a good part of the projection.
struct StaticOverlayProjectScratch_t
{
	CUtlVector<Vector> m_Triangles, m_TriangleNormals;
	CUtlVector<TriangleVertexBarycentric_t> m_Barycentrics;
	CUtlVector<int> m_PolygonOfTriangle;

	void Clear()
	{
		EmptyThreadScratchList(m_Triangles);
		EmptyThreadScratchList(m_TriangleNormals);
		EmptyThreadScratchList(m_Barycentrics);
		EmptyThreadScratchList(m_PolygonOfTriangle);
	}
};
// A projection of several polygons shares them out over the pool, and a thread that waits for them helps with
// queued work, which may be another overlay's job of the same pass: that one then leases the thread's next set.
using CStaticOverlayScratchLease = CThreadScratchLease<StaticOverlayProjectScratch_t>;
} // namespace

bool StaticOverlayConVarIsOn(const char* name)
{
	const ConVarHandle* handle = FindOverlayConVar(name);
	return handle && ReadMapDocConVarBool(*handle);
}

// --- Groups ------------------------------------------------------------------------------------------------------

CStaticOverlayInstanceData::~CStaticOverlayInstanceData()
{
	ReleaseRenderData();
}

void CStaticOverlayInstanceData::ReleaseRenderData()
{
	for (StaticOverlayPolygonGroup_t* group : m_Groups)
		delete group;
	m_Groups.RemoveAll();
}

namespace
{
// Makes a group of the last projection what a new group is, keeping only the room of its lists.
void ResetPolygonGroupForReuse(StaticOverlayPolygonGroup_t& group)
{
	group.ReleaseBuffers();
	group.m_Polygons.RemoveAll();
	group.m_Positions.RemoveAll();
	group.m_Normals.RemoveAll();
	group.m_Texcoords.RemoveAll();
	group.m_TintColors.RemoveAll();
	group.m_BlendParams.RemoveAll();
	group.m_PaintColors.RemoveAll();
	group.m_nMaterialAdjustWord = 0;
	group.m_vProjectionDirection = Vector();
	group.m_hMaterial = CMaterialHandle();
	group.m_vBoundsMins = Vector();
	group.m_vBoundsMaxs = Vector();
	group.m_bRenderDirty = true;
}
} // namespace

void CStaticOverlayInstanceData::BuildPolygonGroups(const CDravikPolyMesh& mesh, const CNodeInstanceRenderData* renderData,
	const matrix3x4_t& localMatrix)
{
	// The old groups' render state goes as ReleaseRenderData frees it, but the group objects are refilled rather than
	// destroyed and made anew: a re-projection of like size then writes into lists that already have the room, where
	// a new group grows each of them again (and the old one is freed, often on another thread than made it).
	CUtlVector<StaticOverlayPolygonGroup_t*> spare;
	spare.Swap(m_Groups);
	int nextSpare = 0;
	StaticOverlayPolygonGroup_t* group = nullptr;
	matrix3x4_t pathTransform, placement;
	m_Path.GetTransform(pathTransform);
	ConcatMatrices3x4(pathTransform, localMatrix, placement);

	// Subdivided faces are projected as the surface they show, not as their cage.
	std::unique_ptr<CDravikPolyMesh> baked;
	const CDravikPolyMesh* source = &mesh;
	if (mesh.HasSubdivisionData())
	{
		baked = std::make_unique<CDravikPolyMesh>();
		baked->CopyFrom(mesh);
		baked->BakeSubdivisionForAllFaces(false);
		source = baked.get();
	}
	const CPolygonMeshComponentData& cornerData = source->GetFaceVertexData();
	const PolygonMeshStreamId_t tintStream = cornerData.FindStream("VertexPaintTintColor", 0);
	const PolygonMeshStreamId_t blendStream = cornerData.FindStream("VertexPaintBlendParams", 0);

	for (int material = 0; material < source->GetMaterialCount(); ++material)
	{
		if (!group)
		{
			group = nextSpare < spare.Count() ? spare[nextSpare++] : new StaticOverlayPolygonGroup_t;
			ResetPolygonGroupForReuse(*group);
		}
		BuildTriangulatedPolygons(*source, false, placement, material, tintStream, blendStream, group->m_Polygons);
		// A material without faces has no group; the empty one waits for the next material.
		if (group->m_Polygons.IsEmpty())
			continue;
		for (CTriangulatedPolygon& polygon : group->m_Polygons)
		{
			// Without a tint stream the builder falls back to the colour stream, which is not paint.
			if (tintStream == POLYGONMESH_INVALID_STREAM)
				polygon.m_TintColors.RemoveAll();
			polygon.SnapPointsToGrid(kOverlaySnapGrid);
			polygon.RecenterUVs();
			// The polygon's plane, bounds and triangles follow the snapped corners; a corner stream that does not
			// run beside the points is dropped, as a fresh polygon of these corners would have none.
			const int n = polygon.m_Points.Count();
			if (polygon.m_UVs.Count() != n)
				polygon.m_UVs.RemoveAll();
			if (polygon.m_TintColors.Count() != n)
				polygon.m_TintColors.RemoveAll();
			if (polygon.m_BlendParams.Count() != n)
				polygon.m_BlendParams.RemoveAll();
			polygon.Triangulate();
		}
		group->m_hMaterial = source->GetMaterial(material);
		if (renderData)
		{
			const char* overrideName = renderData->GetMaterialOverride(material);
			if (overrideName && *overrideName)
				group->m_hMaterial.SetByName(overrideName);
		}
		group->m_bRenderDirty = true;
		m_Groups.AddToTail(group);
		group = nullptr;
	}
	delete group;
	for (int i = nextSpare; i < spare.Count(); ++i)
		delete spare[i];
}

void CStaticOverlayInstanceData::ComputeProjectionBox(float distance)
{
	m_ProjectionBox.Clear();
	bool any = false;
	for (const StaticOverlayPolygonGroup_t* group : m_Groups)
	{
		for (const CTriangulatedPolygon& polygon : group->m_Polygons)
		{
			for (const Vector& p : polygon.m_Points)
			{
				m_ProjectionBox.AddPoint(p);
				m_ProjectionBox.AddPoint(p - polygon.m_vNormal * distance);
				any = true;
			}
		}
	}
	if (!any)
		return;
	m_ProjectionBox.m_vMinBounds -= Vector(1.0f, 1.0f, 1.0f);
	m_ProjectionBox.m_vMaxBounds += Vector(1.0f, 1.0f, 1.0f);
}

// --- Projection --------------------------------------------------------------------------------------------------

template <class GatherFn>
void CStaticOverlayInstanceData::Project(const CDravikPolyMesh& mesh, const CNodeInstanceRenderData* renderData,
	const matrix3x4_t& localMatrix, const StaticOverlayProjectionSettings_t& settings, GatherFn gather)
{
	if (!m_bDirty)
		return;
	BuildPolygonGroups(mesh, renderData, localMatrix);
	ComputeProjectionBox(settings.m_flProjectionFar);

	const CStaticOverlayScratchLease lease;
	StaticOverlayProjectScratch_t& scratch = lease.Get();
	CUtlVector<Vector>& triangles = scratch.m_Triangles;
	CUtlVector<Vector>& normals = scratch.m_TriangleNormals;
	MapGeometryQuery_t query;
	query.m_vMins = m_ProjectionBox.m_vMinBounds;
	query.m_vMaxs = m_ProjectionBox.m_vMaxBounds;
	gather(&query, &triangles, &normals);

	if (triangles.Count() > 0)
	{
		for (StaticOverlayPolygonGroup_t* group : m_Groups)
			ProjectGroup(*group, triangles, normals, settings);
		// Asked once per projection by every overlay of the pass: the handle is found by name only the first time.
		static const ConVarHandle* const s_pBoxTrianglesVar = FindOverlayConVar("dravik_draw_overlay_triangles_in_box");
		if (s_pBoxTrianglesVar && ReadMapDocConVarBool(*s_pBoxTrianglesVar))
			m_BoxTriangles = triangles;
		else
			m_BoxTriangles.RemoveAll();
	}
	m_bDirty = false;
}

void CStaticOverlayInstanceData::ProjectGroup(StaticOverlayPolygonGroup_t& group, const CUtlVector<Vector>& triangles,
	const CUtlVector<Vector>& triangleNormals, const StaticOverlayProjectionSettings_t& settings)
{
	const CStaticOverlayScratchLease lease;
	StaticOverlayProjectScratch_t& scratch = lease.Get();
	CUtlVector<TriangleVertexBarycentric_t>& barycentrics = scratch.m_Barycentrics;
	CUtlVector<int>& polygonOfTriangle = scratch.m_PolygonOfTriangle;
	group.m_vProjectionDirection = ProjectOverlayPolygons(settings.m_flProjectionFar, settings.m_bProjectOnBackFaces,
		settings.m_flBackFacingAngle, group.m_Polygons, triangles, group.m_Positions, group.m_Texcoords,
		group.m_TintColors, group.m_BlendParams, barycentrics, polygonOfTriangle);
	group.m_nMaterialAdjustWord = settings.m_nMaterialAdjustWord;

	const int vertexCount = group.m_Positions.Count();
	if (settings.m_bUseBaseNormals)
	{
		group.m_Normals.SetCount(vertexCount);
		if (vertexCount == 3 * polygonOfTriangle.Count())
		{
			for (int t = 0; t < polygonOfTriangle.Count(); ++t)
			{
				const int polygon = polygonOfTriangle[t];
				const Vector normal = polygon >= 0 && polygon < group.m_Polygons.Count()
					? group.m_Polygons[polygon].m_vNormal
					: Vector(0.0f, 0.0f, 1.0f);
				for (int k = 0; k < 3; ++k)
					group.m_Normals[3 * t + k] = normal;
			}
		}
		else
		{
			for (Vector& normal : group.m_Normals)
				normal = Vector(0.0f, 0.0f, 1.0f);
		}
	}
	else
	{
		// With one gathered normal per corner the target's shading normals are interpolated; without them every
		// vertex takes its target triangle's face normal, since the render data needs one normal per vertex.
		const bool cornerNormals = triangleNormals.Count() == triangles.Count();
		group.m_Normals.SetCount(barycentrics.Count());
		for (int i = 0; i < barycentrics.Count(); ++i)
		{
			const TriangleVertexBarycentric_t& record = barycentrics[i];
			const int first = 3 * record.m_nTriangle;
			Vector normal(0.0f, 0.0f, 1.0f);
			if (first >= 0 && first + 2 < triangles.Count())
			{
				if (cornerNormals)
				{
					normal = triangleNormals[first] * record.m_vWeights.x +
						triangleNormals[first + 1] * record.m_vWeights.y +
						triangleNormals[first + 2] * record.m_vWeights.z;
					NormalizeVectorInPlace(normal);
				}
				else
					normal = ComputeTriangleNormal(triangles[first], triangles[first + 1], triangles[first + 2]);
			}
			group.m_Normals[i] = normal;
		}
	}
	if (group.m_PaintColors.Count() != vertexCount)
		group.m_PaintColors.RemoveAll();
	group.m_bRenderDirty = true;
}

void CStaticOverlayInstanceData::ProjectOntoWorld(const CDravikPolyMesh& mesh, const CNodeInstanceRenderData* renderData,
	CMapNode* searchRoot, const matrix3x4_t& localMatrix, const StaticOverlayProjectionSettings_t& settings)
{
	Project(mesh, renderData, localMatrix, settings,
		[&](MapGeometryQuery_t* query, CUtlVector<Vector>* triangles, CUtlVector<Vector>* normals) {
			if (!searchRoot)
				return;
			matrix3x4_t identity;
			SetIdentityMatrix3x4(identity);
			searchRoot->GatherGeometryRecursive(query, settings.m_nGatherFlags, false, identity, triangles, normals,
				nullptr, nullptr);
		});
}

void CStaticOverlayInstanceData::ProjectOntoWorld(const CDravikPolyMesh& mesh, const CNodeInstanceRenderData* renderData,
	CStaticOverlayWorldGather& gather, const matrix3x4_t& localMatrix, const StaticOverlayProjectionSettings_t& settings)
{
	Project(mesh, renderData, localMatrix, settings,
		[&](MapGeometryQuery_t* query, CUtlVector<Vector>* triangles, CUtlVector<Vector>* normals) {
			if (gather.GetSearchRoot())
				gather.Gather(query, triangles, normals);
		});
}

void CStaticOverlayInstanceData::ProjectOntoTargets(const CDravikPolyMesh& mesh,
	const CNodeInstanceRenderData* renderData, const CUtlVector<CMapNode*>& targets, const matrix3x4_t& localMatrix,
	const StaticOverlayProjectionSettings_t& settings)
{
	Project(mesh, renderData, localMatrix, settings,
		[&](MapGeometryQuery_t* query, CUtlVector<Vector>* triangles, CUtlVector<Vector>* normals) {
			matrix3x4_t pathTransform;
			m_Path.GetTransform(pathTransform);
			for (CMapNode* target : targets)
			{
				if (target)
					target->GatherGeometryRecursive(query, settings.m_nGatherFlags, true, pathTransform, triangles,
						normals, nullptr, nullptr);
			}
		});
}

// --- Queries of the bake targets ---------------------------------------------------------------------------------

void CStaticOverlayInstanceData::CollectTriangles(CUtlVector<Vector>* positions, CUtlVector<Vector>* normals) const
{
	int total = 0;
	for (const StaticOverlayPolygonGroup_t* group : m_Groups)
		total += group->m_Positions.Count();
	if (positions)
		positions->SetCount(total);
	if (normals)
		normals->SetCount(total);
	int next = 0;
	for (const StaticOverlayPolygonGroup_t* group : m_Groups)
	{
		const CUtlVector<Vector>& p = group->m_Positions;
		for (int i = 0; i < p.Count(); ++i)
		{
			if (positions)
				(*positions)[next + i] = p[i];
		}
		if (normals)
		{
			for (int t = 0; t + 2 < p.Count(); t += 3)
			{
				const Vector normal = ComputeTriangleNormal(p[t], p[t + 1], p[t + 2]);
				for (int k = 0; k < 3; ++k)
					(*normals)[next + t + k] = normal;
			}
		}
		next += p.Count();
	}
}

void CStaticOverlayInstanceData::ClearVertexPaint()
{
	for (StaticOverlayPolygonGroup_t* group : m_Groups)
	{
		group->m_PaintColors.RemoveAll();
		group->m_bRenderDirty = true;
	}
}
