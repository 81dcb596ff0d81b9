// CMapIsoSurface: a document node ("Voxel volume") that turns the mesh nodes under it into one closed surface, the
// union of their volumes (later children optionally cut away), sampled on a voxel grid and meshed. Its saved form is
// the "material", "resolution" and "smoothingAngle" attributes; its property panel carries the debug toggles.
#pragma once

#include <mapdoclib/meshes/isosurfacemesh.h>
#include <mapdoclib/nodes/mapnode.h>
#include <toolrenderutils/toolmaterials.h>

class CMapIsoSurface : public CMapNode
{
	DECLARE_MAP_ELEMENT_CLASS(CMapIsoSurface, CMapNode)
	static const char* StaticMapClassName() { return "CMapIsoSurface"; }
	const char* GetMapClassName() const override { return "CMapIsoSurface"; }
	bool IsMapClass(const char* name) const override { return MapClassNameEquals(name, "CMapIsoSurface"); }

	~CMapIsoSurface() override;

	static const CMapClassInfo& GetClassInfo();
	static CMapIsoSurface* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	// Only the node's own class, not its bases.
	bool IsKindOfMapClass(const char* className) const override;
	bool IsKindOfMapClassByName(const char* className) const override;

	void OnConstruction() override;
	void OnDestruction() override;
	// Takes mesh nodes only.
	bool AddChild(CMapNode* child) override;
	bool AcceptsChild(const CMapNode* /*child*/) const override { return true; }
	void RegisterRenderables(CMapDoc* doc) override;
	void OnChildAdded(CMapNode* child) override;
	void OnChildRemoved(CMapNode* child) override;
	void OnChildUpdated(CMapNode* child, int32 notifyType) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	const char* GetDescription() const override;
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override;
	void Render(CToolRenderContext* context) override;

	// True for a node whose parent is an iso-surface (its mesh is drawn only as part of the surface).
	static bool IsUnderIsoSurface(const CMapNode* node);

	const char* GetMaterialName() const;
	// An empty name releases the material; a different name is stored and resolved. The surface is not rebuilt.
	void SetMaterialName(const char* name);
	int32 GetResolution() const { return m_nResolution; }
	// Clamped to 4 .. 1024; rebuilds when the stored value changes.
	void SetResolution(int32 resolution);
	float GetSmoothingAngle() const { return m_flSmoothingAngle; }
	int32 GetDisplayFlags() const { return m_nDisplayFlags; }
	// Rebuilds when the flags change.
	void SetDisplayFlags(int32 flags);

	// Rebuilds the surface from the children; returns the quads of the build (0 keeps the previous surface).
	int ConstructMeshRenderData();
	// The render meshes of the last build that produced faces: the solid mesh indexes the triangle list, the
	// wireframe mesh the line list; both share the vertices and bounds.
	const IsoSurfaceBuffers_t& GetRenderBuffers() const { return m_Buffers; }
	const IsoSurfaceDebugGeometry_t& GetDebugGeometry() const { return m_Debug; }
	const CMaterialHandle& GetMaterialHandle() const { return m_hMaterial; }
	int32 GetRebuildCount() const { return m_nRebuildCount; }

private:
	CUtlSymbolLarge m_Material;
	int32 m_nResolution = 32;
	float m_flSmoothingAngle = 90.0f;
	int32 m_nDisplayFlags = ISOSURFACE_DRAW_WIREFRAME;
	CMaterialHandle m_hMaterial;
	IsoSurfaceBuffers_t m_Buffers;
	IsoSurfaceDebugGeometry_t m_Debug;
	int32 m_nRebuildCount = 0;
	mutable char m_szDescription[64] = {};
};
