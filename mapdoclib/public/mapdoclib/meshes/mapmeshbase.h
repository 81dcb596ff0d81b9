// CMapMeshBase: the document node that owns one editor mesh and makes it a member of the map document. It answers the
// node queries for a mesh, keeps the mesh's render data and per-instance render data, exposes the build and lighting
// properties every mesh node has, converts the mesh for the map builder, draws it and hands its triangles to
// geometry queries. CMapMesh derives from it.
#pragma once

#include <mapdoclib/meshes/dravikmeshhittest.h>
#include <mapdoclib/meshes/dravikmeshowner.h>
#include <mapdoclib/entities/nodeidpathtable.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/tiles/nodeinstancerenderdata.h>
#include <plinth0/utlbuffer.h>

class CMaterialHandle;
class CLatticeDeformer;
class CToolRenderContext;
class CHitTestContext;
class CMeshSceneObjectContainer;
class CPolygonMeshRenderData;
struct MeshDrawDescription_t;

// How a mesh node casts shadows ("disableShadows"); stored as one byte.
enum DisableShadows_t : uint8
{
	DISABLE_SHADOWS_ENABLED = 0,
	DISABLE_SHADOWS_NO_SHADOWS = 1,
	DISABLE_SHADOWS_ONLY_REALTIME = 2,
	DISABLE_SHADOWS_ONLY_BAKED = 3,
};

// Bits of the tool-material display mode.
enum : uint32
{
	MAPMESH_HIDE_TOOL_MATERIALS = 0x1,
	MAPMESH_HIDE_TRANSLUCENT_MATERIALS = 0x2,
};

// The lighting origin answer when there is none.
constexpr float MAPMESH_NO_LIGHTING_ORIGIN = 3.4028235e38f;

// The lighting, visibility and physics settings a builder mesh carries (nineteen numbers and switches, five texts).
struct BuilderMeshSettings_t
{
	Color m_RenderColor{255, 255, 255, 255};
	float m_flFadeMinDist = 0.0f;
	float m_flFadeMaxDist = 0.0f;
	int32 m_nExtraWord = 0;
	uint8 m_nDisableShadows = 0;
	uint8 m_nExtraFlag = 0;
	bool m_bVisExclude = false;
	bool m_bDisableMerging = false;
	bool m_bRenderWithDynamic = false;
	bool m_bRenderToCubemaps = true;
	bool m_bEmissiveLightingEnabled = true;
	float m_flEmissiveLightingBoost = 1.0f;
	bool m_bBakeLighting = true;
	uint8 m_nSecondExtraFlag = 0;
	bool m_bLightingDummy = false;
	bool m_bKeepVertices = false;
	bool m_bIsCable = false;
	int32 m_nPhysicsType = 0;
	float m_flPhysicsSimplificationError = 0.0f;
	CUtlString m_SurfaceProperties;
	CUtlString m_CollisionProperty;
	CUtlString m_CollisionGroup;
	CUtlString m_InteractsAs;
	CUtlString m_InteractsWith;
};

// One mesh node's contribution to the map builder: the baked, world-placed mesh serialised as a binary DMX
// "CDmeMesh", with the node's settings and the item ids the mesh stands for.
struct BuilderMeshRecord_t : BuilderMeshSettings_t
{
	CUtlVector<int32> m_Items;
	CUtlBuffer m_MeshData;
	// Set by a terrain's ground for its one mesh.
	bool m_bTerrainMesh = false;
};

// True when any component of the mesh's texture-coordinate values lies below low or above high (bounds inside).
bool TexcoordsOutOfRange(const CPolygonMesh& mesh, float flLow, float flHigh);

// Per-corner data a geometry gather hands out beside the positions.
struct GatheredCornerData_t
{
	Vector4D m_vBlendParams{0.0f, 0.0f, 0.0f, 0.0f};
	Vector4D m_vSecond{1.0f, 1.0f, 1.0f, 1.0f};
	Vector2D m_vTexcoord{0.0f, 0.0f};
	float m_flDetailWeight = 1.0f;
};

class CMapMeshBase : public CMapNode, public IDravikMeshOwner
{
	DECLARE_MAP_CLASS(CMapMeshBase, CMapNode)

	~CMapMeshBase() override;

	static const CMapClassInfo& GetClassInfo();
	static const char* ToolAttrClassName() { return "CMapMeshBase"; }
	static CMapNode* CreateFromClassInfo(DmFileHandle_t file, const char* elementName, const char* fileName, int line);
	static void GetAttributeTable_CMapMeshBase(CUtlVector<IBaseToolAttr*>* out);

	// Node operations ---------------------------------------------------------------------------------------------
	void OnConstruction() override;
	void OnDestruction() override;
	IToolAttr_Table* GetClassToolAttrTable() override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	void OnAddedToWorld(CMapWorld* world) override;
	void OnRemovedFromWorld(CMapWorld* world) override;
	void InvalidateGeometry() override;
	// A mesh is bent by the nearest active deformer above it and passes the deformation on.
	int32 GetDeformationMode() const override { return MAPNODE_DEFORM_SELF; }
	bool GetBoundsInSpace(const matrix3x4_t& m, Vector& mins, Vector& maxs) override;
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	void PostLoadFromFile() override;
	void PreSaveToFile() override;
	void SetVisPreviewExcluded(bool excluded) override;
	bool IsShownInVisPreview() const override { return !m_bVisExclude; }
	void FixupEntityNames(const char* prefix, void* list) override;
	void OnNodeIDChanged(int32 oldId, int32 newId) override;
	void CopyInstanceDataFrom(CMapNode* other, const CMapNodeIdPath& idPath);
	void OnDocumentActivated(CMapDoc* doc, const CUtlVector<CMapInstancePath>& paths, bool keep);
	void CollectAssetReferences(MapAssetReferenceList_t* visitor) override;
	void ComputeOwnBounds(BoundingBox_t& parentBox, BoundingBox_t& meshBox) override;
	// Triangles for a geometry query of the document (the query's box is handed to GatherMeshGeometry).
	void GatherGeometry(MapGeometryQuery_t* query, int32 flags, const matrix3x4_t& matrix, const void* deformer,
		void* positions, void* normals, void* cornerData, void* materials) override;
	// records: a CUtlVector<BuilderMeshRecord_t>*; keepLocalSpace non-zero keeps the mesh in node space.
	bool ConvertMeshForBuilder(uint32 kind, int32 keepLocalSpace, void* records) override;
	const Vector& GetLightingOriginPosition(Vector* out, bool nodeSpace) const override;
	const char* GetLightingOriginName() const override;
	void MarkRenderDirty(uint32 flags) override;

	// Render callbacks, hit test and ray-trace owner --------------------------------------------------------------
	void Render(CToolRenderContext* context) override;
	// Picks the mesh's faces with rays given in the parent's space: nothing when the node is hidden or no ray meets
	// its bounds grown by 1; hits name this node. True when a hit was added.
	bool HitTestMesh(DravikMeshHitTestQuery_t& query);
	void* GetRaytraceMesh() override;
	RayTracingEnvironment* GetRaytraceGeometry() override;
	uint32 GetRaytraceEnvironmentFlags() override;
	// Hands the sink, for every material index, the mesh material and the record's override for that index.
	void ReportInstanceMaterials(const CMapInstancePath& path,
		void (*sink)(void* user, const char* material, const char* overrideMaterial), void* user);

	// IDravikMeshOwner
	void GetMeshLocalMatrix(matrix3x4_t& out) const override { GetLocalMatrix(out); }
	const CLatticeDeformer* GetMeshActiveDeformer() const override;

	// Operations added by mesh nodes ------------------------------------------------------------------------------
	virtual void SetDisableMerging(bool disable) { m_bDisableMerging = disable; }
	virtual bool GetDisableMerging() const { return m_bDisableMerging; }
	virtual bool AllowsComponentEditing() const { return true; }
	virtual void GetExtraRenderMaterial(CUtlString* /*out*/) const {}
	virtual int32 GetExtraRenderMaterialFlags() const { return 0; }
	// Builds the render batches and stores their count (negative as 0). The render callback's form, with a context,
	// stays callable beside it.
	using CMapNode::UpdateRenderData;
	virtual void UpdateRenderData();
	void InvalidateRenderData() { m_nRenderBatchCount = -1; }
	int32 GetRenderBatchCount() const { return m_nRenderBatchCount; }

	// The mesh ------------------------------------------------------------------------------------------------------
	// Whoever is handed the mesh may read any of it: a refresh its last build left for later is made first.
	CDravikPolyMesh& GetMesh()
	{
		m_Mesh.RunDeferredRefresh();
		return m_Mesh;
	}
	const CDravikPolyMesh& GetMesh() const
	{
		m_Mesh.RunDeferredRefresh();
		return m_Mesh;
	}
	void BindMesh();
	void SetMesh(const CDravikPolyMesh& mesh);
	void SetMeshRenderColor(const Color& color) { m_MeshRenderColor = color; }
	const Color& GetMeshRenderColor() const { return m_MeshRenderColor; }
	void SetMeshRenderAlpha(uint8 alpha) { m_nMeshRenderAlpha = alpha; }
	uint8 GetMeshRenderAlpha() const { return m_nMeshRenderAlpha; }
	void SetThickHighlight(bool thick);
	bool GetThickHighlight() const { return m_bThickHighlight; }
	uint32 GetDrawOptions() const { return m_nDrawOptions; }
	void GetMaterialNames(CUtlVector<CUtlString>* out) const;
	void SetToolMaterialDisplayMode(uint32 mode);
	uint32 GetToolMaterialDisplayMode() const { return m_nToolMaterialDisplayMode; }
	void RefreshToolMaterialFlags();
	float GetBuilderGridSize() const { return m_flBuilderGridSize; }
	// Both outputs optional; each axis of both boxes is at least 0.001 thick.
	void ComputeBounds(const matrix3x4_t& m, BoundingBox_t* transformedBox, BoundingBox_t* meshBox) const;

	// Per-instance data ---------------------------------------------------------------------------------------------
	CNodeInstanceRenderData* GetOrCreateInstanceData(const CMapInstancePath& path);
	CNodeInstanceRenderData* FindInstanceData(const CMapInstancePath& path) const;
	CNodeInstanceRenderData* FindInstanceDataById(const CMapNodeIdPath& idPath) const;
	void RemoveInstanceData(const CMapInstancePath& path);
	void ReleaseAllInstanceData();
	void ApplyInstanceData(const CNodeInstanceRenderData& record);
	int32 GetInstanceDataCount() const { return m_InstanceData.Count() - m_nRemovedInstanceData; }
	// Appends the records in the order they were made.
	void GetInstanceDataRecords(CUtlVector<CNodeInstanceRenderData*>* out) const;

	// Selection frames and component positions in the parent's space -----------------------------------------------
	void GetEdgeSelectionFrame(const PolygonMeshHandleList_t& edges, matrix3x4_t* out) const;
	void GetFaceSelectionFrame(const PolygonMeshHandleList_t& faces, matrix3x4_t* out) const;
	void GetVertexSelectionFrame(const PolygonMeshHandleList_t& vertices, matrix3x4_t* out) const;
	void TransformMatricesToLocal(const CUtlVector<matrix3x4_t>& in, CUtlVector<matrix3x4_t>& out) const;
	void TransformMatrixToLocal(const matrix3x4_t& in, matrix3x4_t& out) const;
	// The caller initialises mins and maxs.
	void GetTransformedVertexBounds(const PolygonMeshHandleList_t& vertices, const matrix3x4_t& m, Vector& mins,
		Vector& maxs) const;
	void GetEdgeEndPoints(const HalfEdgeHandle_t& edge, Vector& a, Vector& b) const;
	void GetVertexWorldPosition(const VertexHandle_t& vertex, Vector& out) const;

	// Render batches and drawing ------------------------------------------------------------------------------------
	int32 BuildRenderBatches();
	// The container that draws the render data, configured with the node's lighting and visibility properties:
	// kind 0 shaded mesh (one object per material group, with the per-instance data of the instance the context
	// draws), 2 outline, 3 subdivision cage. Null when the scene system makes no object.
	CMeshSceneObjectContainer* CreateSceneObjects(CToolRenderContext* context, int32 kind, const Color& color,
		uint64 renderFlags);
	// The container that draws prebuilt buffers (static overlays' surfaces), with the same settings; null when the
	// description has no vertices or indices or the scene system makes no object.
	CMeshSceneObjectContainer* CreateSceneObjects(const MeshDrawDescription_t* draw, CToolRenderContext* context,
		int32 kind, const Color& color, uint64 renderFlags);
	void CreateInstanceSceneObjects(CToolRenderContext* context, int32 kind, const Color& color, uint64 renderFlags);
	void DrawOutline(CPolygonMeshRenderData* renderData, CToolRenderContext* context, const Color& color,
		int32 mode, bool withCage);
	// The collision shapes the node's physics settings give, drawn through the local matrix while the editor shows
	// collision models: translucent in a drawing pass (with the edges of triangle-mesh shapes), solid for picking.
	void DrawCollisionPreview(CToolRenderContext* context);
	const PolygonMeshHandleList_t& GetUntriangulatedFaces() const { return m_UntriangulatedFaces; }
	// Null until the first build.
	CPolygonMeshRenderData* GetRenderData() const { return m_pRenderData; }

	// Geometry gathering: appends world-space triangle corners (and on request normals, corner data and one material
	// per triangle) of the faces the box {mins, maxs} touches.
	void GatherMeshGeometry(const Vector& mins, const Vector& maxs, uint32 flags, const matrix3x4_t& matrix,
		const CLatticeDeformer* deformer, CUtlVector<Vector>* positions, CUtlVector<Vector>* normals,
		CUtlVector<GatheredCornerData_t>* cornerData, CUtlVector<CMaterialHandle>* materials) const;

	// Properties ------------------------------------------------------------------------------------------------------
	uint8 GetDisableShadows() const { return m_nDisableShadows; }
	void SetDisableShadows(uint8 value);
	bool GetBakeLighting() const { return m_bBakeLighting; }
	void SetBakeLighting(bool bake);
	void SetLightingOriginName(const char* name) { m_LightingOriginName = name ? name : ""; }
	bool GetEmissiveLightingEnabled() const { return m_bEmissiveLightingEnabled; }
	void SetEmissiveLightingEnabled(bool enabled);
	float GetEmissiveLightingBoost() const { return m_flEmissiveLightingBoost; }
	void SetEmissiveLightingBoost(float boost);
	bool GetLightingDummy() const { return m_bLightingDummy; }
	void SetLightingDummy(bool dummy) { m_bLightingDummy = dummy; }
	bool GetVisExclude() const { return m_bVisExclude; }
	bool GetRenderWithDynamic() const { return m_bRenderWithDynamic; }
	void SetRenderWithDynamic(bool value) { m_bRenderWithDynamic = value; }
	bool GetRenderToCubemaps() const { return m_bRenderToCubemaps; }
	void SetRenderToCubemaps(bool value) { m_bRenderToCubemaps = value; }
	bool GetKeepVertices() const { return m_bKeepVertices; }
	void SetKeepVertices(bool value) { m_bKeepVertices = value; }
	float GetFadeMinDist() const { return m_flFadeMinDist; }
	void SetFadeMinDist(float value);
	float GetFadeMaxDist() const { return m_flFadeMaxDist; }
	void SetFadeMaxDist(float value);
	bool GetDisableHeightDisplacement() const { return m_bDisableHeightDisplacement; }
	void SetDisableHeightDisplacement(bool value) { m_bDisableHeightDisplacement = value; }
	// Copies every property above through its setter.
	void CopyMeshBaseProperties(const CMapMeshBase& other);

	// Render listeners: told (with the node) whenever MarkRenderDirty runs.
	using RenderListener_t = void (*)(void* user, CMapMeshBase* node);
	void AddRenderListener(RenderListener_t listener, void* user);
	void RemoveRenderListener(RenderListener_t listener, void* user);

protected:
	// Frees the render data (with the mesh's untriangulated-face list).
	void DestroyRenderData();
	// Lighting origin, tint, fade distances and the flag words of the node's properties.
	void ApplySceneObjectSettings(CMeshSceneObjectContainer* container, int32 kind, const Color& color);

	CDravikPolyMesh m_Mesh;
	uint32 m_nDrawOptions = 0;
	Color m_MeshRenderColor{255, 255, 255, 255};
	uint8 m_nMeshRenderAlpha = 255;
	bool m_bThickHighlight = false;
	uint32 m_nToolMaterialDisplayMode = 0;
	float m_flBuilderGridSize = 0.0f;
	int32 m_nRenderBatchCount = -1;
	// Owned; made by the first build.
	CPolygonMeshRenderData* m_pRenderData = nullptr;
	PolygonMeshHandleList_t m_UntriangulatedFaces;
	struct RenderListenerEntry_t
	{
		RenderListener_t m_pFn;
		void* m_pUser;
	};
	CUtlVector<RenderListenerEntry_t> m_RenderListeners;

public:
	CUtlString m_LightingOriginName;
	float m_flFadeMinDist = -1.0f;
	float m_flFadeMaxDist = 0.0f;
	bool m_bBakeLighting = true;
	bool m_bRenderToCubemaps = true;
	bool m_bEmissiveLightingEnabled = true;
	float m_flEmissiveLightingBoost = 1.0f;
	bool m_bLightingDummy = false;
	bool m_bVisExclude = false;
	bool m_bDisableMerging = false;
	uint8 m_nDisableShadows = DISABLE_SHADOWS_ENABLED;
	bool m_bRenderWithDynamic = false;
	bool m_bDisableHeightDisplacement = false;
	bool m_bKeepVertices = false;

private:
	struct InstanceDataEntry_t
	{
		CMapNodeIdPath m_Key;
		CNodeInstanceRenderData* m_pRecord = nullptr;
		// Its place in m_InstanceData.
		int32 m_nPosition = 0;
		// The next entry in order whose key is the same (two paths that came to name the same nodes after an id
		// change); the index holds the first of them.
		InstanceDataEntry_t* m_pNextSameKey = nullptr;
	};
	void AppendInstanceEntry(InstanceDataEntry_t* entry);
	void CompactInstanceData();

	// The records in the order they were made (asset references list them in that order) and indexed by key: a tile
	// mesh shown in every cell of a grid holds a record per cell, each cell update looks its own up, and a grid
	// leaving its parent drops every cell's. A removal leaves a null in its place, and the list closes up once the
	// nulls are half of it, so that removing all records costs time in proportion to their number.
	CUtlVector<InstanceDataEntry_t*> m_InstanceData;
	int32 m_nRemovedInstanceData = 0;
	CMapNodeIdPathTable<InstanceDataEntry_t> m_InstanceIndex;
};
