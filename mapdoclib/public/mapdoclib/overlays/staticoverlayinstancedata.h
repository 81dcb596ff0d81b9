// The projected surface of a static overlay under one instance path: the overlay's faces grouped by material, the
// surface each group projects onto the geometry behind it, the paint colours of the instance, and the render buffers
// made from the surface. The document's procedural pass 3 rebuilds it through CStaticOverlayInstanceUpdateJob.
#pragma once

#include <mapdoclib/nodes/mapinstancepath.h>
#include <mathlib/boundingbox.h>
#include <mathlib/vector.h>
#include <meshutils/triangulatedpolygon.h>
#include <plinth0/color.h>
#include <plinth0/utlvector.h>
#include <toolrenderutils/toolmaterials.h>

class CDravikPolyMesh;
class CMapMeshBase;
class CMapNode;
class CStaticOverlayWorldGather;
class CMapWorld;
class CNodeInstanceRenderData;
class CToolRenderContext;
struct matrix3x4_t;
struct StaticOverlayRenderBuffer_t;
struct StaticOverlayRayTraceGeometry_t;
class IStaticOverlayRenderDevice;

// The faces of one material of an overlay and the surface they project to.
struct StaticOverlayPolygonGroup_t
{
	StaticOverlayPolygonGroup_t() = default;
	StaticOverlayPolygonGroup_t(const StaticOverlayPolygonGroup_t&) = delete;
	StaticOverlayPolygonGroup_t& operator=(const StaticOverlayPolygonGroup_t&) = delete;
	~StaticOverlayPolygonGroup_t();

	// The overlay faces of this material in world space.
	CUtlVector<CTriangulatedPolygon> m_Polygons;
	// The projected surface: three vertices per triangle, not indexed; the other lists run parallel.
	CUtlVector<Vector> m_Positions;
	CUtlVector<Vector> m_Normals;
	CUtlVector<Vector2D> m_Texcoords;
	CUtlVector<Vector4D> m_TintColors;
	CUtlVector<Vector4D> m_BlendParams;
	// One per vertex while the instance is painted, else empty.
	CUtlVector<Vector4D> m_PaintColors;
	uint32 m_nMaterialAdjustWord = 0;
	// Unit sum of the polygon normals; the surface is projected along its negation.
	Vector m_vProjectionDirection;
	CMaterialHandle m_hMaterial;

	// Render state: rebuilt from the surface while m_bRenderDirty is set.
	int32 m_nIndexCount = 0;
	int32 m_nVertexCount = 0;
	StaticOverlayRenderBuffer_t* m_pVertexBuffer = nullptr;
	StaticOverlayRenderBuffer_t* m_pIndexBuffer = nullptr;
	StaticOverlayRayTraceGeometry_t* m_pRayTraceGeometry = nullptr;
	// The device that made them, which also frees them.
	IStaticOverlayRenderDevice* m_pDevice = nullptr;
	Vector m_vBoundsMins;
	Vector m_vBoundsMaxs;
	bool m_bRenderDirty = true;

	// Frees the buffers and the ray-tracing geometry through the device that made them.
	void ReleaseBuffers();
};

// Settings of one projection, copied from the overlay when its job is made (the adjust word when it runs).
struct StaticOverlayProjectionSettings_t
{
	float m_flProjectionFar = 128.0f;
	bool m_bProjectOnBackFaces = false;
	float m_flBackFacingAngle = 90.0f;
	bool m_bUseBaseNormals = false;
	uint32 m_nMaterialAdjustWord = 0;
	int32 m_nGatherFlags = 0;
};

class CStaticOverlayInstanceData
{
public:
	CStaticOverlayInstanceData(const CMapInstancePath& path, int32 nodeId) : m_nNodeID(nodeId), m_Path(path) {}
	~CStaticOverlayInstanceData();
	CStaticOverlayInstanceData(const CStaticOverlayInstanceData&) = delete;
	CStaticOverlayInstanceData& operator=(const CStaticOverlayInstanceData&) = delete;

	const CMapInstancePath& GetInstancePath() const { return m_Path; }
	int32 GetNodeID() const { return m_nNodeID; }
	bool IsDirty() const { return m_bDirty; }
	void SetDirty(bool dirty) { m_bDirty = dirty; }

	int32 GetGroupCount() const { return m_Groups.Count(); }
	StaticOverlayPolygonGroup_t* GetGroup(int32 index) const
	{
		return index >= 0 && index < m_Groups.Count() ? m_Groups[index] : nullptr;
	}
	const CUtlVector<Vector>& GetBoxTriangles() const { return m_BoxTriangles; }
	const BoundingBox_t& GetProjectionBox() const { return m_ProjectionBox; }

	// Replaces the groups by the mesh's faces placed by the path's transform and the local matrix, one group per
	// material that has faces; positions snapped to 1/8 unit, texture coordinates moved near the origin.
	void BuildPolygonGroups(const CDravikPolyMesh& mesh, const CNodeInstanceRenderData* renderData,
		const matrix3x4_t& localMatrix);
	// The box of every polygon vertex and of the vertex moved back along its polygon's normal by distance, grown by
	// one unit; the empty box when there are no polygons.
	void ComputeProjectionBox(float distance);
	// Both do nothing unless dirty. The first gathers below searchRoot, the second from every target in turn.
	void ProjectOntoWorld(const CDravikPolyMesh& mesh, const CNodeInstanceRenderData* renderData, CMapNode* searchRoot,
		const matrix3x4_t& localMatrix, const StaticOverlayProjectionSettings_t& settings);
	void ProjectOntoTargets(const CDravikPolyMesh& mesh, const CNodeInstanceRenderData* renderData,
		const CUtlVector<CMapNode*>& targets, const matrix3x4_t& localMatrix,
		const StaticOverlayProjectionSettings_t& settings);
	// ProjectOntoWorld through a walk shared with the other overlays of the pass (it gathers the same).
	void ProjectOntoWorld(const CDravikPolyMesh& mesh, const CNodeInstanceRenderData* renderData,
		CStaticOverlayWorldGather& gather, const matrix3x4_t& localMatrix,
		const StaticOverlayProjectionSettings_t& settings);
	// Gives every projected vertex the mean painted colour near it; false (nothing changed) without positions.
	bool ApplyVertexPaint(int32 count, const Vector4D* colors, const Vector* positions);
	void ClearVertexPaint();
	// Either list may be null: every projected triangle's corners and, per corner, the triangle's unit normal.
	void CollectTriangles(CUtlVector<Vector>* positions, CUtlVector<Vector>* normals) const;
	// Frees every group's render buffers and destroys all groups.
	void ReleaseRenderData();

	// Drawing (the overlay's render pass): rebuilds dirty groups' buffers and draws every group with a surface.
	// Scene objects are made through the owning mesh node.
	void Render(CToolRenderContext* context, CMapMeshBase* owner, const matrix3x4_t& worldMatrix, int32 renderOrder,
		const Color& tint, const Vector& lightingOrigin, bool highlighted);

private:
	// The shared body of the two projections; gather fills the triangle and normal lists.
	template <class GatherFn>
	void Project(const CDravikPolyMesh& mesh, const CNodeInstanceRenderData* renderData, const matrix3x4_t& localMatrix,
		const StaticOverlayProjectionSettings_t& settings, GatherFn gather);
	void ProjectGroup(StaticOverlayPolygonGroup_t& group, const CUtlVector<Vector>& triangles,
		const CUtlVector<Vector>& triangleNormals, const StaticOverlayProjectionSettings_t& settings);

	int32 m_nNodeID = -1;
	bool m_bDirty = true;
	CMapInstancePath m_Path;
	CUtlVector<StaticOverlayPolygonGroup_t*> m_Groups;
	CUtlVector<Vector> m_BoxTriangles;
	BoundingBox_t m_ProjectionBox;
};

// Rebuilds the group's packed vertex and index buffers, bounds and (when the device traces rays) ray-tracing
// geometry from its surface; a group with fewer than three vertices keeps none, and neither does one whose vertex
// buffer would pass the devices' 32-bit byte size (a warning names the owner, the overlay, when given).
void BuildRenderDataForPolygonGroup(StaticOverlayPolygonGroup_t& group, const CMapNode* owner = nullptr);
