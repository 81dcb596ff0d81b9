// CMapNavData: the node that carries a map's navigation data: the settings the navigation mesh is generated with,
// and a holder with the mesh itself and the debug data of its generation. The node saves the settings through a
// transient "navData" element, builds and draws render meshes of the mesh and of one debug stage or triangle mesh,
// reports the holder's bounds and answers hit tests against one debug stage. Nothing in this library fills the holder.
#pragma once

#include <mapdoclib/bake/navdebugrendermesh.h>
#include <mapdoclib/nodes/mapnode.h>
#include <navlib/navgenparams.h>

class NavMeshHolder;
class RayTracingEnvironment;

// The eight render meshes, in the node's order.
enum NavDebugMesh_t : int32
{
	NAV_DEBUG_MESH_AREAS = 0,
	NAV_DEBUG_MESH_INTERNAL_EDGES,
	NAV_DEBUG_MESH_EXTERNAL_EDGES,
	NAV_DEBUG_MESH_INTERNAL_CONNECTIONS,
	NAV_DEBUG_MESH_EXTERNAL_CONNECTIONS,
	NAV_DEBUG_MESH_STAGE_AREAS,
	NAV_DEBUG_MESH_STAGE_EDGES,
	NAV_DEBUG_MESH_TRIANGLES,
	NAV_DEBUG_MESH_COUNT,
};

// What NavDebugDrawMode selects.
enum NavDebugDrawMode_t : int32
{
	NAV_DEBUG_DRAW_MESH = 0,
	NAV_DEBUG_DRAW_STAGE = 1,
	NAV_DEBUG_DRAW_TRIANGLES = 2,
};

// The name of a mesh ("NavMeshAreas" ...); its buffers are "<name>Vertices" and "<name>Indices".
const char* GetNavDebugMeshName(int mesh);

// One mesh drawn by the node's render pass, with how it is drawn.
struct NavDebugMeshDraw_t
{
	int32 m_nMesh;
	int32 m_nRenderMode;
	bool m_bWireframeTint; // tinted with the "NavMeshWireframe" colour; else no tint
	float m_flLineThickness;
	uint64 m_nContainerFlags;
};
// The meshes the current debug view settings draw, in order; answers how many (at most five).
int GetNavDebugMeshDraws(NavDebugMeshDraw_t out[5]);

class CMapNavData : public CMapNode
{
	// Its kind-of tests name its own class only.
	DECLARE_MAP_ELEMENT_CLASS(CMapNavData, CMapNode)
	static const char* StaticMapClassName() { return "CMapNavData"; }
	const char* GetMapClassName() const override { return "CMapNavData"; }
	bool IsMapClass(const char* name) const override { return MapClassNameEquals(name, "CMapNavData"); }

	// Debug view settings shared by every navigation data node; nothing in the system changes them.
	static inline int32 NavDebugDrawMode = NAV_DEBUG_DRAW_MESH;
	static inline int32 NavDebugStageIndex = -1;
	static inline int32 NavDebugTriangleMeshIndex = -1;
	static inline bool NavDebugHideAreas = false;
	static inline bool NavDebugShowInternal = false;
	static inline float NavDebugMeshParameter = 0.005f;
	// The environment of the hit tests, built from the current debug stage; shared, and dropped whenever a node is
	// made or destroyed.
	static RayTracingEnvironment* GetSharedRayTraceEnvironment();
	static bool IsSharedRayTraceEnvironmentDirty();
	static void MarkSharedRayTraceEnvironmentDirty();
	static void DestroySharedRayTraceEnvironment();

	~CMapNavData() override;

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	const CMapClassInfo* GetMapClassInfoForDisplay() const override { return &GetClassInfo(); }
	bool IsKindOfMapClass(const char* className) const override;
	bool IsKindOfMapClassByName(const char* className) const override;

	void OnConstruction() override;
	void OnDestruction() override;
	bool IsEditable() const override { return false; }
	// Not for a node below a parent that itself lies in a world, nor with flag 0x100; otherwise the base test.
	bool PassesVisibilityFilter(uint32 flags) const override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	const char* GetDescription() const override { return "Nav mesh"; }
	// Both boxes are the holder's bounds.
	void ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local) override;
	void PreSaveToFile() override;
	void PostSaveToFile() override;
	void PostLoadFromFile() override;
	// Scene view kind 5 only: rebuilds the dirty meshes and draws those of the current draw mode.
	void Render(CToolRenderContext* context) override;
	void HitTest(CHitTestContext* context) override;

	CNavGenParams& GetSettings() { return m_Settings; }
	const CNavGenParams& GetSettings() const { return m_Settings; }
	NavMeshHolder* GetNavData() const { return m_pNavData; }
	DmElementHandle_t GetNavDataElement() const { return m_hNavData; }
	const NavDebugRenderMesh& GetRenderMesh(int mesh) const { return m_RenderMeshes[mesh]; }
	bool AreMeshesDirty() const { return m_bMeshesDirty; }
	bool AreDebugMeshesDirty() const { return m_bDebugMeshesDirty; }
	// For whoever fills the holder: every mesh is rebuilt at the next render pass, the bounds and the shared
	// environment follow.
	void MarkNavDataChanged();

	// The render pass's rebuild steps (what a pass of kind 5 runs before it draws).
	void RebuildDirtyMeshes();
	void ReleaseNavMeshes();
	void ReleaseDebugMeshes();
	// Builders: buffers sized by a counting pass over the same loops, so no polygon or split edge can overrun them.
	void BuildAreaMesh();
	void BuildEdgeMeshes();
	void BuildConnectionMeshes();
	void BuildDebugStageAreaMesh(int stagePolygonCount);
	void BuildDebugStageEdgeMesh(int stagePolygonCount);
	void BuildDebugTriangleMesh();

	// Fills the shared environment from the current debug stage (mode 1 only) and builds it.
	static void RebuildSharedRayTraceEnvironment(const NavMeshHolder* holder);

private:
	CNavGenParams m_Settings;
	NavMeshHolder* m_pNavData = nullptr;
	bool m_bMeshesDirty = true;
	bool m_bDebugMeshesDirty = true;
	NavDebugRenderMesh m_RenderMeshes[NAV_DEBUG_MESH_COUNT];
	DmElementHandle_t m_hNavData = DMELEMENT_HANDLE_INVALID;
	CDmAttribute* m_pNavDataAttribute = nullptr;
};
