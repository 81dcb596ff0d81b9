// CMapMesh: the document node of an editable polygon mesh (world geometry built from old brushes, hand-made meshes).
// It adds to the mesh node base the smoothing angle, tint colour and alpha, the physics settings the map builder
// reads, the "meshData" element of the map file, transforms that keep texture coordinates locked as configured,
// copying, mirroring and merging, the node-level editing commands, the constructions from brush polygons, and the
// reaction to every finished edit of its mesh.
#pragma once

#include <datamodel/dmhandles.h>
#include <mapdoclib/meshes/dravikmeshchangelistener.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <toolattributes/toolattrvalues.h>

class CDmAttribute;
class CDmElement;
class CMapDoc;
class IErrorListener;
struct MapTransformDescription_t;

// Physics type of a mesh node.
enum DravikMeshPhysicsType_t : int32
{
	DRAVIK_MESH_PHYSICS_NONE = 0,
	DRAVIK_MESH_PHYSICS_DEFAULT = 1,
	DRAVIK_MESH_PHYSICS_CONVEX_SINGLE = 2,
	DRAVIK_MESH_PHYSICS_CONVEX_MULTI = 3,
	DRAVIK_MESH_PHYSICS_MESH = 4,
};

struct DravikMeshPhysicsTypeRow_t
{
	DravikMeshPhysicsType_t m_nValue;
	const char* m_pszName;
	const char* m_pszDisplayName;
	const char* m_pszDescription;
};
const DravikMeshPhysicsTypeRow_t* GetDravikMeshPhysicsTypeRows(int* count);
// "" outside 0 .. 4.
const char* DravikMeshPhysicsTypeToString(int32 value);
// Case-insensitive; a name not in the table gives DRAVIK_MESH_PHYSICS_DEFAULT.
DravikMeshPhysicsType_t DravikMeshPhysicsTypeFromString(const char* text);

// The physics type is edited by name; a name not in the table reads as "default".
template <>
struct ToolAttrEnumDesc<DravikMeshPhysicsType_t>
{
	static const ToolAttrEnumRow_t* Rows(int* count);
};
void ToolAttrParseValue(const char* text, DravikMeshPhysicsType_t* out);

// Texture-lock flags of transforms.
enum : int32
{
	MAPMESH_LOCK_TEXTURES = 0x1,
	MAPMESH_LOCK_TEXTURES_SCALE = 0x2,
	MAPMESH_LOCK_TEXTURES_COMPONENT = 0x4,
	MAPMESH_LOCK_SCALE_SELECT = 0x10,
	MAPMESH_LOCK_REFRESH = 0x20,
	MAPMESH_LOCK_ROTATION = 0x40,
};
// From the editor options: 0 while they are not configured.
int32 GetDefaultTextureLockFlags();

// One corner or displacement sample of a brush-side polygon.
struct TexturePlaneVertex_t
{
	Vector m_vPosition{};
	Vector2D m_vTexcoord{};
	float m_flTint[4] = {};
	Vector4D m_vBlendParams{};
	Vector4D m_vBlendParams1{};
};
// The samples of one corner patch of a displacement grid: (2^(p-1)+1)^2 for power p.
using DisplacementCorner_t = CUtlVector<TexturePlaneVertex_t>;

// One brush side with its texture coordinates already computed.
struct TexturePlanePolygon_t
{
	CUtlVector<TexturePlaneVertex_t> m_Vertices;
	CUtlString m_Material;
	int32 m_nDisplacementPower = 0;
	CUtlVector<DisplacementCorner_t> m_DisplacementCorners;
	Vector m_vDisplacementStart{};
};

// Construction flags of ConstructFromTexturePlanePolygons.
enum : int32
{
	MAPMESH_CONSTRUCT_TINT = 0x1,
	MAPMESH_CONSTRUCT_BLEND = 0x2,
	MAPMESH_CONSTRUCT_BLEND1 = 0x4,
	MAPMESH_CONSTRUCT_NO_MATERIAL_LOAD = 0x8,
};

// One polygon of InitializeFromPolygonGroup.
struct PolygonGroupPolygon_t
{
	int32 m_nVertexCount = 0;
	const Vector* m_pPositions = nullptr;
};

// The named typed streams ExportVertexData fills (stream type 11 generic_vector_3d, 12 position_3d, 13 normal_3d).
struct MapMeshVertexStream_t
{
	CUtlString m_Name;
	int32 m_nType = 0;
	CUtlVector<Vector> m_Values;
};
struct MapMeshVertexStreams_t
{
	CUtlVector<MapMeshVertexStream_t> m_Streams;
	int32 m_nValueCount = 0;
};

class CMapMesh : public CMapMeshBase, public IDravikMeshChangeListener
{
	DECLARE_MAP_CLASS(CMapMesh, CMapMeshBase)

	~CMapMesh() override;

	static const CMapClassInfo& GetClassInfo();
	static const char* ToolAttrClassName() { return "CMapMesh"; }
	static void GetAttributeTable_CMapMesh(CUtlVector<IBaseToolAttr*>* out);

	// Node operations ---------------------------------------------------------------------------------------------
	void OnConstruction() override;
	void OnDestruction() override;
	void SetOrigin(const Vector& origin) override;
	void SetAngles(const QAngle& angles) override;
	void SetScales(const Vector& scales) override;
	void DoTransform(const VMatrix& m, int32 flags) override;
	// The description form: builds the 4x4 matrix and runs the 4x4 form (children are not moved).
	void DoTransform(const MapTransformDescription_t& description, int32 flags);
	IToolAttr_Table* GetClassToolAttrTable() override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	CMapNode* AsMapMesh() override { return this; }
	CMapNode* AsEditableMesh() override { return this; }
	bool IsValid() const override;
	void RegisterRenderables(CMapDoc* doc) override;
	void UnregisterRenderables(CMapDoc* doc) override;
	void OnClone(CMapNode* clone, CUtlVector<CMapNode*>* list, MapNodeCloneMap_t* cloneMap) override;
	void PostPaste(CMapNode* pasted, MapNodeCloneMap_t* cloneMap) override;
	void OnParentChanged() override;
	bool HasModel(bool highlighted, bool shown, bool visible) const override;
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void PreSaveToFile() override;
	void PostSaveToFile() override;
	void PostLoadFromFile() override;
	void SetPivotPosition(const Vector& pivot);
	void BakeTransform(const Vector& origin, const QAngle& angles, const Vector& scales) override;
	bool CanMergeWith(CMapNode* other) const override;
	// The mesh's snap points in the parent's space.
	void CollectMeshSnapPoints(int32 flags, CUtlVector<DravikSnapPoint_t>& points) const;
	// The material of a face hit through the instance path (null for none): the instance's override when the node
	// keeps one for the face's material index, else the face's own; "" when the face does not resolve.
	const char* GetFaceMaterialAt(const FaceHandle_t& face, const CMapInstancePath* path) const;
	void ReleaseCachedData() override;
	void MirrorAcrossPlane(const MapMirrorPlane_t& plane) override;
	const char* GetDescription() const override;
	void GetRenderColor(Color* out) const override;
	void SetRenderColor(const Color& color) override;
	int32 GetPhysicsType() const override;
	const char* GetPhysicsCollisionProperty() const override { return TextOrEmpty(m_PhysicsCollisionProperty); }
	const char* GetPhysicsGroup() const override { return TextOrEmpty(m_PhysicsGroup); }
	const char* GetPhysicsInteractsAs() const override { return TextOrEmpty(m_PhysicsInteractsAs); }
	const char* GetPhysicsInteractsWith() const override { return TextOrEmpty(m_PhysicsInteractsWith); }
	const char* GetPhysicsInteractsExclude() const override { return TextOrEmpty(m_PhysicsInteractsExclude); }
	float GetPhysicsSimplificationError() const override { return m_flPhysicsSimplificationError; }
	float GetPhysicsSimplificationErrorSquared() const override;

	// Operations added by mesh nodes ------------------------------------------------------------------------------
	virtual bool MergeMesh(CMapMesh* other, int32 flags, PolygonMeshHandleList_t* vertices = nullptr,
		PolygonMeshHandleList_t* halfEdges = nullptr, PolygonMeshHandleList_t* edges = nullptr,
		PolygonMeshHandleList_t* faces = nullptr);
	virtual DravikMeshPhysicsType_t GetPhysicsTypeSetting() const { return m_PhysicsType; }
	virtual bool ShouldLockTextures(const CPolygonMeshEditRecord& record, int32 kind, int32 lockFlags) const;
	// Hooks the tile mesh fills: face selection notices, a per-face call, the new render colour.
	virtual void OnFaceSelectionChanged(const FaceHandle_t& /*face*/, bool /*selected*/, int32 /*value*/) {}
	virtual void OnFaceHook(const FaceHandle_t& /*face*/, int32 /*value*/) {}
	virtual void OnRenderColorChanged(const Color& /*color*/) {}

	// ITransformable
	void BeginTransform(int32 mode, uint32 flags) override;
	void EndTransform() override;

	// IDravikMeshChangeListener
	void OnMeshEditStarted(CPolygonMeshEditRecord& record) override;
	void OnMeshChanged(CPolygonMeshEditRecord& record) override;
	void OnMeshMaterialsChanged() override;

	// Node-level state ------------------------------------------------------------------------------------------------
	// bDeferRayTrace: the closing build leaves its ray-trace data for later (CDravikPolyMesh::DeferProduct).
	void RefreshAfterMeshEdit(bool bDeferRayTrace = false);
	void ExportVertexData(MapMeshVertexStreams_t* out) const;
	void NotifyFaceSelectionChanged(const FaceHandle_t& face, bool selected, int32 value);
	void SetTileMeshFlag(bool tileMesh) { m_nTileMeshFlag = tileMesh ? 1 : 0; }
	bool GetTileMeshFlag() const { return m_nTileMeshFlag != 0; }
	int32 GetTransformLockFlags() const { return m_nTransformLockFlags; }
	CDmAttribute* GetMeshDataAttribute() const { return m_pMeshDataAttribute; }
	DmElementHandle_t GetMeshDataHandle() const { return m_hMeshData; }

	// Properties ------------------------------------------------------------------------------------------------------
	float GetSmoothingAngle() const { return m_flSmoothingAngle; }
	void SetSmoothingAngle(float degrees);
	uint8 GetRenderAmount() const { return m_RenderAmount; }
	void SetRenderAmount(uint8 amount);
	void SetPhysicsTypeSetting(DravikMeshPhysicsType_t type);
	void SetPhysicsCollisionProperty(const char* text) { SetPhysicsString(m_PhysicsCollisionProperty, text); }
	void SetPhysicsGroup(const char* text) { SetPhysicsString(m_PhysicsGroup, text); }
	void SetPhysicsInteractsAs(const char* text) { SetPhysicsString(m_PhysicsInteractsAs, text); }
	void SetPhysicsInteractsWith(const char* text) { SetPhysicsString(m_PhysicsInteractsWith, text); }
	void SetPhysicsInteractsExclude(const char* text) { SetPhysicsString(m_PhysicsInteractsExclude, text); }
	bool GetPhysicsSimplificationOverride() const { return m_bPhysicsSimplificationOverride; }
	void SetPhysicsSimplificationOverride(bool value);
	void SetPhysicsSimplificationError(float value);

	// Editing commands (components of the node's mesh; matrices and positions in the parent's space) -----------------
	void TransformEdges(const PolygonMeshHandleList_t& edges, const matrix3x4_t& m,
		const CDravikVertexBaseline* baseline = nullptr);
	void TransformFaces(const PolygonMeshHandleList_t& faces, const matrix3x4_t& m,
		const CDravikVertexBaseline* baseline = nullptr);
	void TransformVertices(const PolygonMeshHandleList_t& vertices, const matrix3x4_t& m,
		const CDravikVertexBaseline* baseline = nullptr);
	void TransformVerticesIndividually(const PolygonMeshHandleList_t& vertices, const CUtlVector<matrix3x4_t>& m);
	void SetVertexPositions(const PolygonMeshHandleList_t& vertices, const CUtlVector<Vector>& positions);
	void AssignMaterialToFaces(const PolygonMeshHandleList_t& faces, const char* material);
	void GetFacesWithFlags(int32 mask, PolygonMeshHandleList_t& out) const;
	void ComputeFaceTextureParameters(const PolygonMeshHandleList_t& faces, int32 set, const matrix3x4_t& second,
		int32 axisMode, int32 axisFlags);
	void DeleteEdges(const PolygonMeshHandleList_t& edges);
	void DeleteFaces(const PolygonMeshHandleList_t& faces);
	void DeleteVertices(const PolygonMeshHandleList_t& vertices);
	bool MergeEdges(const HalfEdgeHandle_t& a, const HalfEdgeHandle_t& b, float t, HalfEdgeHandle_t* out = nullptr,
		IErrorListener* errors = nullptr);
	bool MergeVertices(const PolygonMeshHandleList_t& vertices, float distance, bool average,
		PolygonMeshHandleList_t* out = nullptr);
	void OffsetFaces(const PolygonMeshHandleList_t& faces, float distance);
	void SetFaceFlags(const PolygonMeshHandleList_t& faces, int32 bits, int32 set);
	void SetLightmapScaleBias(const PolygonMeshHandleList_t& faces, int32 value);
	void SetOverrideMaterial(const char* material);

	// Constructions used by the map conversion -------------------------------------------------------------------
	void ConstructFromTexturePlanePolygons(const CUtlVector<TexturePlanePolygon_t>& polygons, int32 flags);
	void ApplyPolygonDisplacements(const CUtlVector<TexturePlanePolygon_t>& polygons,
		const CUtlVector<FaceHandle_t>& faces, PolygonMeshStreamId_t tint, PolygonMeshStreamId_t blend,
		PolygonMeshStreamId_t blend1);
	void InitializeFromPolygonGroup(const CUtlVector<PolygonGroupPolygon_t>& polygons, const char* material,
		int32 textureMode, PolygonMeshHandleList_t* faces = nullptr);
	void CenterPivotOnMesh();
	void RemoveBadFaces();
	void AssignMaterialToAllFaces(const char* material);

	// Members -------------------------------------------------------------------------------------------------------
	float m_flSmoothingAngle = 40.0f;
	Color m_TintColor{255, 255, 255, 255};
	uint8 m_RenderAmount = 255;
	DravikMeshPhysicsType_t m_PhysicsType = DRAVIK_MESH_PHYSICS_DEFAULT;
	CUtlString m_PhysicsCollisionProperty;
	CUtlString m_PhysicsGroup;
	CUtlString m_PhysicsInteractsAs;
	CUtlString m_PhysicsInteractsWith;
	CUtlString m_PhysicsInteractsExclude;
	bool m_bPhysicsSimplificationOverride = false;
	float m_flPhysicsSimplificationError = 0.0f;

private:
	static const char* TextOrEmpty(const CUtlString& s) { return s.Get() ? s.Get() : ""; }
	void SetPhysicsString(CUtlString& member, const char* text);
	void CreateMeshDataAttribute();
	// Reads the legacy "dmemesh" element once; false when the node has none.
	bool ConvertLegacyDmeMesh();
	void ReadMeshDataElement(CDmElement* element);
	void RecordChangedNode();
	// Tracked by the document's detail-prop objects while one of the mesh's materials names detail-prop types,
	// forgotten otherwise.
	void UpdateDetailPropRegistration(CMapDoc* doc);

	int32 m_nTransformLockFlags = 0;
	uint8 m_nTileMeshFlag = 0;
	DmElementHandle_t m_hMeshData = DMELEMENT_HANDLE_INVALID;
	CDmAttribute* m_pMeshDataAttribute = nullptr;
};

// The transformation description of the transform tools: a matrix, an operation vector, a rotation angle and axis,
// a pivot and the pivot's frame.
struct MapTransformDescription_t
{
	matrix3x4_t m_Matrix{};
	Vector m_vOperation{};
	float m_flAngle = 0.0f;
	Vector m_vAxis{0.0f, 0.0f, 1.0f};
	Vector m_vPivot{};
	matrix3x4_t m_PivotFrame{};
};

// Creates a "CMapMesh" element in the file; null when the data model cannot create it or it is not a mesh node.
// Records the creation site on the node it returns.
CMapMesh* CreateMapMesh(DmFileHandle_t file, const char* elementName, const char* fileName, int line);
