// CMapStaticOverlay: a decal-like mesh node whose faces are projected along their own normals onto the geometry
// behind them. It adds to the mesh node the projection settings, the projection targets, the material adjustment
// record and one projection state per instance path under which the node is seen. The map conversion creates
// overlays with CreateStaticOverlay and gives them their face with CreateFaceLocalFromPoints.
#pragma once

#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <meshutils/meshoverlayutils.h>
#include <mapdoclib/overlays/overlaymaterialadjust.h>
#include <mapdoclib/overlays/staticoverlayinstancedata.h>
#include <toolrenderutils/toolmaterials.h>

class IMapBoundsListener;

// What an overlay projects onto.
enum StaticOverlayProjectionMode_t : int32
{
	STATIC_OVERLAY_PROJECT_ALL = 0,
	STATIC_OVERLAY_PROJECT_WORLD = 1,
	STATIC_OVERLAY_PROJECT_MODELS = 2,
	STATIC_OVERLAY_PROJECT_TARGETS = 3,
};

template <>
struct ToolAttrEnumDesc<StaticOverlayProjectionMode_t>
{
	static const ToolAttrEnumRow_t* Rows(int* count);
};

// A box of the document a listener wants to hear about, with the instance data it belongs to.
struct WatchedBoundsRecord_t
{
	Vector m_vMins{};
	Vector m_vMaxs{};
	CStaticOverlayInstanceData* m_pInstanceData = nullptr;
};

// Nodes whose result depends on geometry inside boxes they watch.
class IBoundingBoxChangeListener
{
public:
	virtual ~IBoundingBoxChangeListener() = default;
	virtual void GetWatchedBounds(CUtlVector<WatchedBoundsRecord_t>* out) = 0;
	virtual void OnWatchedBoundsChanged(const WatchedBoundsRecord_t& record, const Vector& mins, const Vector& maxs) = 0;
};

// The editor's display switches for overlays, shared by every overlay of the process.
struct StaticOverlayDisplayOptions_t
{
	// Draw and pick the overlay's own base polygons (besides the projected surface).
	bool m_bShowBasePolygons = false;
	// Draw the overlay's handles.
	bool m_bShowHandles = true;
};
StaticOverlayDisplayOptions_t& GetStaticOverlayDisplayOptions();

class CMapStaticOverlay : public CMapMesh, public IBoundingBoxChangeListener
{
	DECLARE_MAP_CLASS(CMapStaticOverlay, CMapMesh)

	~CMapStaticOverlay() override;

	static const CMapClassInfo& GetClassInfo();
	static const char* ToolAttrClassName() { return "CMapStaticOverlay"; }
	static void GetAttributeTable_CMapStaticOverlay(CUtlVector<IBaseToolAttr*>* out);

	// Node operations ---------------------------------------------------------------------------------------------
	void OnConstruction() override;
	void OnDestruction() override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	void RemapNodeReferences(int32 mode, const MapNodeIdMap_t* nodeIdMap,
		const MapNodeReferenceIdMap_t* referenceMap) override;
	void RegisterRenderables(CMapDoc* doc) override;
	void UnregisterRenderables(CMapDoc* doc) override;
	// What the overlay hands to the document's changed-bounds dispatch while registered; null otherwise.
	IMapBoundsListener* GetBoundsWatch() const;
	int32 GetProceduralPass() const override { return 3; }
	void CreateProceduralUpdateJobs(CUtlVector<IProceduralUpdateJob*>* jobs) override;
	bool HasModel(bool /*highlighted*/, bool /*shown*/, bool /*visible*/) const override { return true; }
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	const CMapClassInfo* GetMapClassInfoForDisplay() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	bool CanMergeWith(CMapNode* other) const override;
	const char* GetDescription() const override { return "Static Overlay"; }
	void ComputeOwnBounds(BoundingBox_t& parentBox, BoundingBox_t& meshBox) override;
	// Overlays are never projection targets, not even of other overlays.
	void GatherGeometry(MapGeometryQuery_t*, int32, const matrix3x4_t&, const void*, void*, void*, void*,
		void*) override
	{
	}
	bool GathersOwnGeometry() const override { return false; }
	void SetVisible(bool visible) override;
	void OnInstanceVisibilityChanged(CMapNode* instance) override;
	// The overlay mesh is not world geometry.
	bool ConvertMeshForBuilder(uint32, int32, void*) override { return false; }
	// out: a CUtlVector<StaticOverlayLayer_t>*, one record per material group of the single instance.
	bool GetOverlayBuildData(void* out) override;
	int32 GetPhysicsType() const override { return 0; }
	bool ContributesToRayTraceEnvironment() const override { return false; }
	// A decal occludes nothing, whatever the mesh's vis-exclusion switch says.
	bool IsShownInVisPreview() const override { return false; }
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override;
	bool AllowsComponentEditing() const override { return GetStaticOverlayDisplayOptions().m_bShowBasePolygons; }
	bool ShouldLockTextures(const CPolygonMeshEditRecord& record, int32 kind, int32 lockFlags) const override;

	// The projected surface of every instance, then base polygons, handle and projection volume (pass 5 only).
	void Render(CToolRenderContext* context) override;

	// IToolAttr_Table: the material attribute first, then the node's attributes.
	void GetAttributes(const HToolAttrTableInstance& instance, CUtlVector<IBaseToolAttr*>* out) override;

	// IDravikMeshChangeListener
	void OnMeshChanged(CPolygonMeshEditRecord& record) override;

	// IBoundingBoxChangeListener
	void GetWatchedBounds(CUtlVector<WatchedBoundsRecord_t>* out) override;
	void OnWatchedBoundsChanged(const WatchedBoundsRecord_t& record, const Vector& mins, const Vector& maxs) override;

	// Settings ----------------------------------------------------------------------------------------------------
	float GetProjectionFar() const { return m_flProjectionFar; }
	// Values of 0 or less store 0; always re-projects.
	void SetProjectionFar(float distance);
	StaticOverlayProjectionMode_t GetProjectionMode() const { return m_ProjectionMode; }
	void SetProjectionMode(StaticOverlayProjectionMode_t mode);
	bool GetProjectOnBackFaces() const { return m_bProjectOnBackFaces; }
	void SetProjectOnBackFaces(bool value);
	float GetBackFacingAngle() const { return m_flBackFacingAngle; }
	// Held to 0 .. 180 degrees; a value that is not a number stores 0.
	void SetBackFacingAngle(float degrees);
	bool GetUseBaseNormals() const { return m_bUseBaseNormals; }
	void SetUseBaseNormals(bool value);
	int32 GetRenderOrder() const { return m_nRenderOrder; }
	// Negative values store 0; the draw order never re-projects.
	void SetRenderOrder(int32 order);
	bool GetDisabledInLowQuality() const { return m_bDisabledInLowQuality; }
	void SetDisabledInLowQuality(bool value) { m_bDisabledInLowQuality = value; }
	const CMapDocMaterialAdjustStruct& GetMaterialAdjust() const { return m_MaterialAdjust; }
	CMapDocMaterialAdjustStruct& GetMaterialAdjustForModify() { return m_MaterialAdjust; }

	const CUtlVector<int32>& GetProjectionTargets() const { return m_ProjectionTargets; }
	// Keeps the old ids still asked for in their old order, then appends the new ones in the given order.
	void SetProjectionTargets(const CUtlVector<int32>& ids);

	// Sets the dirty flag of every instance data and queues the node for its procedural update.
	void Reproject();

	// Instance data (the per-path projection states; distinct from the mesh base's per-instance render data) -----
	// Drops the states of paths no longer visible and adds one for every new path; true when anything changed.
	bool SyncInstanceData();
	// The first state whose path equals the given one, or null; found through the states' table by path hash.
	CStaticOverlayInstanceData* FindOverlayInstanceData(const CMapInstancePath& path) const;
	int32 GetOverlayInstanceDataCount() const { return m_OverlayInstances.Count(); }
	CStaticOverlayInstanceData* GetOverlayInstanceData(int32 index) const;
	void InvalidateInstanceRender(const CMapInstancePath& path);

	// Projection and build records ---------------------------------------------------------------------------------
	// One projection job per instance data (none without a search root, or in target mode without a world).
	void CreateInstanceUpdateJobs(CMapNode* searchRoot, CUtlVector<IProceduralUpdateJob*>* jobs);
	// One record per material group of the instance; records beyond the group count are dropped.
	void FillOverlayBuildData(const CStaticOverlayInstanceData& data, CUtlVector<StaticOverlayLayer_t>* records);
	// The node's render colour times the path's combined colour (R, G, B), the mesh's alpha.
	Color ComputeInstanceTint(const CMapInstancePath& path) const;
	// Debug drawing: every face with its copy moved back by projectionFar, and the lines between them.
	void DrawProjectionVolume(CToolRenderContext* context, const Color& color);
	static void DrawProjectionTriangles(CToolRenderContext* context, const CUtlVector<Vector>& triangles,
		float distance);

private:
	class CBoundsWatch;
	void StopWatchingBounds(CMapDoc* leaving);
	void DestroyOverlayInstances();
	void IndexOverlayInstances();
	void StoreProjectionTargets(const CUtlVector<int32>& ids);

	float m_flProjectionFar = 128.0f;
	StaticOverlayProjectionMode_t m_ProjectionMode = STATIC_OVERLAY_PROJECT_ALL;
	bool m_bProjectOnBackFaces = false;
	float m_flBackFacingAngle = 90.0f;
	bool m_bUseBaseNormals = false;
	int32 m_nRenderOrder = 0;
	// The tool materials its base polygons and handle are drawn with in render mode 27, loaded at the first draw.
	CMaterialHandle m_BaseToolMaterial;
	CMaterialHandle m_HelperToolMaterial;
	bool m_bDisabledInLowQuality = false;
	CMapDocMaterialAdjustStruct m_MaterialAdjust;
	CUtlVector<int32> m_ProjectionTargets;
	CUtlVector<CStaticOverlayInstanceData*> m_OverlayInstances;
	// A hash table of the states by path (each slot a path hash and the state's place, -1 when free), rebuilt
	// whenever the list changes, so that the bake's look-up per placement costs a probe, not a walk.
	struct InstanceByHash_t
	{
		uint32 m_nHash;
		int32 m_nIndex;
	};
	CUtlVector<InstanceByHash_t> m_OverlayInstancesByHash;
	// Hands the watched boxes to the document's changed-bounds dispatch while the overlay is registered.
	CBoundsWatch* m_pBoundsWatch = nullptr; // owned
	CMapDoc* m_pWatchingDoc = nullptr;
};

// Creates a "CMapStaticOverlay" element in the file; null when the data model does not yield an overlay. Records
// the creation site on the node it returns.
CMapStaticOverlay* CreateStaticOverlay(DmFileHandle_t file, const char* elementName, const char* fileName, int line);

// Adds one face over the points (in the node's local space), one texture coordinate per point, with the material,
// in one mesh edit; faces already in the mesh stay. False when the face could not be made.
// Appends the node's id, then recursively the ids of its children that are not instance targets; nothing for null.
void CollectTargetNodeIds(CMapNode* node, CUtlVector<int32>* ids);

bool CreateFaceLocalFromPoints(CMapStaticOverlay* overlay, const Vector* points, const Vector2D* texcoords, int32 count,
	const char* material);
