// CMapCable: a path whose curve is swept into a tube of triangles (a rope, a wire, a pipe or a water tube). The path
// part is the path's; the cable adds the tube's shape and texturing, a material, collision settings, GPU render data
// of its own and a ray-tracing environment of its own that a procedural update job refills. Its entity class (one of
// "cable_static", "cable_dynamic", "cable_deformable", "water_tube") decides how it is built and exported.
#pragma once

#include <mapdoclib/paths/mappath.h>
#include <toolrenderutils/toolmaterials.h>

#include <memory>

class RayTracingEnvironment;

enum PathTextureOrientation_t : int32
{
	PATH_TEXTURE_ORIENTATION_HORIZONTAL = 0, // U along the path
	PATH_TEXTURE_ORIENTATION_VERTICAL = 1, // V along the path
};

// One vertex of the solid render data and of the ray-trace triangles; the render device is told the layout below.
struct CableVertex_t
{
	Vector m_vPosition;
	Vector m_vNormal;
	Vector2D m_vTexCoord;
	Vector4D m_vTangent; // w: handedness sign
	Vector4D m_vColor; // the tube's shader vector; w is 1, or the water value of a water tube
};
static_assert(sizeof(CableVertex_t) == 64, "the render layout of a cable vertex is 64 bytes");

// One element of the vertex layout: name, format and byte offset.
struct CableVertexElement_t
{
	const char* m_pszName;
	const char* m_pszFormat;
	int32 m_nOffset;
};
const CableVertexElement_t* GetCableVertexLayout(int* count);

// The GPU side of the cable's render data. A host with a renderer installs a device; without one the cable keeps no
// render data (the importer draws nothing) and everything else works unchanged.
struct CableRenderBuffer_t;
class ICableRenderDevice
{
public:
	virtual CableRenderBuffer_t* CreateVertexBuffer(int32 count, int32 elementSize,
		const CableVertexElement_t* layout, int32 layoutCount, const char* name, const char* group) = 0;
	virtual CableRenderBuffer_t* CreateIndexBuffer(int32 count, int32 elementSize, const char* name,
		const char* group) = 0;
	virtual void DestroyBuffer(CableRenderBuffer_t* buffer) = 0;
	// Opens one render context of that name, writes both buffers through it and releases it.
	virtual void FillBuffers(const char* contextName, CableRenderBuffer_t* vertexBuffer, const void* vertices,
		int32 vertexBytes, CableRenderBuffer_t* indexBuffer, const void* indices, int32 indexBytes) = 0;
	// The render device's buffer that draws it (0 when the device keeps none: the tube is then not drawn).
	virtual uint32 GetRenderBuffer(const CableRenderBuffer_t* buffer) = 0;

protected:
	~ICableRenderDevice() = default;
};
void SetCableRenderDevice(ICableRenderDevice* device);
ICableRenderDevice* GetCableRenderDevice();

// Counts and buffers of the solid tube; all zero when there is none.
struct CableSolidRenderData_t
{
	int32 m_nVertexCount = 0;
	int32 m_nIndexCount = 0;
	CableRenderBuffer_t* m_pVertexBuffer = nullptr;
	CableRenderBuffer_t* m_pIndexBuffer = nullptr;
};

// Creates and fills the two buffers through the installed device; false (the record left empty) without a device or
// when a buffer cannot be made.
bool BuildSolidRenderData(const CUtlVector<CableVertex_t>& vertices, const CUtlVector<int32>& indices,
	CableSolidRenderData_t* out);
// Component-wise bounds of the positions; +FLT_MAX / -FLT_MAX when there are none.
void ComputeCableVertexBounds(const CUtlVector<CableVertex_t>& vertices, Vector* mins, Vector* maxs);

// The side count of the collision tube, the water keys and the water pieces for a tube of numSides sides: fewer
// sides for the physics than the renderer shows.
int32 GetCableCollisionSideCount(int32 numSides);

// Welds the triangles (tolerance 1/32), simplifies them within the squared error and writes positions, indices and,
// when asked, smooth vertex normals.
void SimplifyCollisionMesh(const CUtlVector<Vector>& positions, const CUtlVector<int32>& indices, float squaredError,
	CUtlVector<Vector>* outPositions, CUtlVector<Vector>* outNormals, CUtlVector<int32>* outIndices);

// The outputs of the cable's tube; null lists are not produced. Giving the water values selects the generator's
// full form (caps, centre line and shader data), which then needs every other list.
struct CableTubeGeometry_t
{
	CUtlVector<int32>* m_pIndices = nullptr;
	CUtlVector<Vector>* m_pPositions = nullptr;
	CUtlVector<Vector>* m_pNormals = nullptr;
	CUtlVector<float>* m_pTangents = nullptr; // four floats per vertex
	CUtlVector<float>* m_pTexCoords = nullptr; // two floats per vertex
	CUtlVector<Vector>* m_pColors = nullptr;
	CUtlVector<float>* m_pWaterValues = nullptr;
};

// The tube with every list; the extra floats are a water tube's water values and stay empty for other cables.
struct CableTube_t
{
	CUtlVector<int32> m_Indices;
	CUtlVector<Vector> m_Positions;
	CUtlVector<Vector> m_Normals;
	CUtlVector<float> m_Tangents;
	CUtlVector<float> m_TexCoords;
	CUtlVector<Vector> m_Colors;
	CUtlVector<float> m_ExtraFloats;
};

// The most ring vertices of a cable's tube (a ring per sample, sides + 1 vertices per ring).
inline constexpr int kMaxCableTubeVertices = 1 << 16;

class CMapCable : public CMapPath
{
	DECLARE_MAP_ELEMENT_CLASS(CMapCable, CMapPath)
	static const char* StaticMapClassName() { return "CMapCable"; }
	static const char* ToolAttrClassName() { return "CMapCable"; }
	const char* GetMapClassName() const override { return "CMapCable"; }
	bool IsMapClass(const char* name) const override { return MapClassNameEquals(name, "CMapCable"); }
	bool IsKindOfMapClass(const char* className) const override;
	bool IsKindOfMapClassByName(const char* className) const override;
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	const CMapClassInfo* GetMapClassInfoForDisplay() const override { return &GetClassInfo(); }

	~CMapCable() override;
	void OnConstruction() override;
	void OnDestruction() override;
	IToolAttr_Table* GetClassToolAttrTable() override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CMapCable(CUtlVector<IBaseToolAttr*>* out);

	static CMapCable* CreateNode(DmFileHandle_t file, const char* name, const char* creatingFile, int32 creatingLine);

	// Settings ------------------------------------------------------------------------------------------------------
	// Setters clamp as noted and do nothing when the clamped value is the stored one; those that change the tube run
	// the geometry-change step (render data, ray-trace job and procedural update queued).
	const char* GetMaterialName() const { return m_MaterialName.Get(); }
	// "" releases the material; a name other than the stored one (case-insensitive) is stored and resolved.
	void SetMaterialName(const char* name);
	void SetLightingOriginName(const char* name);
	int32 GetNumSides() const { return m_nNumSides; }
	void SetNumSides(int32 sides); // 3 .. 64
	// Every sample becomes a ring of the tube: the samples are bounded so that no tube holds more than
	// kMaxCableTubeVertices ring vertices.
	int GetMaxSamplePoints() const override;
	float GetTessellationSpacing() const { return m_flTessellationSpacing; }
	void SetTessellationSpacing(float spacing); // 0.01 .. 100000
	float GetRadius() const { return m_flRadius; }
	void SetRadius(float radius); // 0.01 .. 100000
	bool GetFlipFaces() const { return m_bFlipFaces; }
	void SetFlipFaces(bool flip);
	int32 GetTextureOrientation() const { return m_nTextureOrientation; }
	void SetTextureOrientation(int32 orientation); // anything but 1 is 0
	float GetTextureScale() const { return m_flTextureScale; }
	void SetTextureScale(float scale); // the scale clamp
	float GetTextureRepeatsCircumference() const { return m_flTextureRepeatsCircumference; }
	void SetTextureRepeatsCircumference(float repeats); // the scale clamp
	float GetTextureOffsetAlongPath() const { return m_flTextureOffsetAlongPath; }
	void SetTextureOffsetAlongPath(float offset); // -1 .. 1
	float GetTextureOffsetCircumference() const { return m_flTextureOffsetCircumference; }
	void SetTextureOffsetCircumference(float offset); // -1 .. 1
	bool GetCollisionEnabled() const { return m_bCollisionEnabled; }
	void SetCollisionEnabled(bool enabled);
	void SetPhysicsSimplificationError(float error);
	bool GetVisOccluder() const { return m_bVisOccluder; }
	void SetVisOccluder(bool occluder);
	const Color& GetCableTintColor() const { return m_CableTintColor; }

	// The scale clamp of the texture scales: within [-256, 256] and never smaller in magnitude than 1/256.
	static float ClampTextureScale(float value);

	// Queries ---------------------------------------------------------------------------------------------------------
	const CMaterialHandle& GetMaterial() const { return m_hMaterial; }
	uint64 GetRayTraceMaterialId() const { return m_nRayTraceMaterialId; }
	// The class is "water_tube" (case-insensitive).
	bool IsWaterTube() const;
	// The largest sampled radius scale times the radius; 0 without samples.
	float GetMaxRadius() const;
	int32 GetCollisionSideCount() const { return GetCableCollisionSideCount(m_nNumSides); }
	bool IsGeometryDirty() const { return m_bGeometryDirty; }
	bool IsRayTraceDirty() const { return m_bRayTraceDirty; }
	const CableSolidRenderData_t& GetSolidRenderData() const { return m_SolidRenderData; }
	const Vector& GetSolidBoundsMins() const { return m_vBoundsMins; }
	const Vector& GetSolidBoundsMaxs() const { return m_vBoundsMaxs; }
	RayTracingEnvironment& GetCableRayTracingEnvironment() { return *m_pRayTraceEnvironment; }

	// Geometry --------------------------------------------------------------------------------------------------------
	// The tube in path space; nothing with fewer than two path nodes.
	void BuildTubeGeometry(const CableTubeGeometry_t& out) const;
	// The tube with every output; the water values, and with them the caps, centre line and shader data of the
	// generator's full form, only for a water tube.
	void BuildRenderTube(CableTube_t* out) const;
	// The tube packed into render vertices (water values exactly for a water tube).
	void BuildSolidVertices(CUtlVector<int32>* indices, CUtlVector<CableVertex_t>* vertices) const;
	// Rebuilds the GPU data when the geometry changed; true when it is current.
	bool EnsureSolidRenderData();
	// The collision tube in path space (radius x 1.025, the collision side count), simplified when the error is
	// positive. Normals are optional.
	void BuildCollisionMesh(CUtlVector<int32>* indices, CUtlVector<Vector>* positions,
		CUtlVector<Vector>* normals) const override;

	// Overrides -------------------------------------------------------------------------------------------------------
	void OnAddedToWorld(CMapWorld* world) override;
	void OnRemovedFromWorld(CMapWorld* world) override;
	void RegisterRenderables(CMapDoc* doc) override;
	int32 GetProceduralPass() const override { return 1; }
	void CreateProceduralUpdateJobs(CUtlVector<IProceduralUpdateJob*>* jobs) override;
	bool HasModel(bool highlighted, bool shown, bool visible) const override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void PostLoadFromFile() override;
	void SetVisPreviewExcluded(bool excluded) override;
	bool IsShownInVisPreview() const override { return m_bVisOccluder; }
	void FixupEntityNames(const char* prefix, void* list) override;
	void CollectAssetReferences(MapAssetReferenceList_t* visitor) override;
	const char* GetDescription() const override;
	// The path's bounds grown by the radius on every side.
	void AddContentBounds(BoundingBox_t& world, BoundingBox_t& local) const;
	void ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local) override { AddContentBounds(world, local); }
	void GetRenderColor(Color* out) const override { *out = m_CableTintColor; }
	void SetRenderColor(const Color& color) override;
	bool ConvertMeshForBuilder(uint32 kind, int32 keepLocalSpace, void* records) override;
	const char* GetLightingOriginName() const override { return m_LightingOriginName.Get(); }
	float GetPhysicsSimplificationError() const override { return m_flPhysicsSimplificationError; }
	// 4 while the cable has collision, else 0.
	int32 GetPhysicsType() const override { return HasStaticCollision() ? 4 : 0; }
	bool WriteKeyValues(KeyValues* block) override;
	int32 GetEntityBuildMode() const override;
	void GetBuildMaterials(CUtlVector<CUtlString>* out) override;
	bool HasStaticCollision() const override { return m_bCollisionEnabled; }
	bool AlwaysHitTest() const override { return true; }
	void InvalidatePath() override;
	// Drawn by the cable's drawing code.
	void Render(CToolRenderContext* context) override;

	// IRaytraceEnvironmentOwner: the cable's own triangles, with a fixed flag word.
	RayTracingEnvironment* GetRaytraceGeometry() override { return m_pRayTraceEnvironment.get(); }
	uint32 GetRaytraceEnvironmentFlags() override { return kRayTraceEnvironmentFlags; }
	static constexpr uint32 kRayTraceEnvironmentFlags = 0x10030000u;

private:
	friend class CMapCableRaytraceEnvironmentUpdateJob;

	// Render data, ray-trace job and procedural update for a changed tube.
	void OnGeometryChanged();
	// Stores an already clamped value of the tube; the geometry-change step when it differs.
	template <typename T>
	void SetTubeValue(T& member, T value)
	{
		if (value == member)
			return;
		member = value;
		OnGeometryChanged();
	}
	void ReleaseSolidRenderData();
	// A job for the current tube (the caller deletes it).
	IProceduralUpdateJob* CreateRaytraceUpdateJob();
	// Resolves the handle from the name and takes the material's identity for the ray-trace triangles.
	void ResolveMaterial();
	void RefreshVisOccluderState();
	// The texture coordinate along the path per sample (path distance for a water tube).
	void ComputeAlongCoordinates(const CUtlVector<Vector>& points, CUtlVector<float>* along) const;

	CUtlString m_MaterialName;
	CUtlString m_LightingOriginName;
	Color m_CableTintColor{255, 255, 255, 255};
	int32 m_nNumSides = 8;
	float m_flTessellationSpacing = 16.0f;
	float m_flRadius = 16.0f;
	bool m_bFlipFaces = false;
	int32 m_nTextureOrientation = PATH_TEXTURE_ORIENTATION_HORIZONTAL;
	float m_flTextureScale = 0.25f;
	float m_flTextureRepeatsCircumference = 1.0f;
	float m_flTextureOffsetAlongPath = 0.0f;
	float m_flTextureOffsetCircumference = 0.0f;
	bool m_bCollisionEnabled = true;
	float m_flPhysicsSimplificationError = 2.0f;
	bool m_bVisOccluder = false;
	CMaterialHandle m_hMaterial;
	uint64 m_nRayTraceMaterialId = 0;
	bool m_bGeometryDirty = true;
	CableSolidRenderData_t m_SolidRenderData;
	Vector m_vBoundsMins;
	Vector m_vBoundsMaxs;
	bool m_bRayTraceDirty = false;
	// Deleted out of line: the environment's type stays out of this header.
	struct RayTraceEnvironmentDeleter
	{
		void operator()(RayTracingEnvironment* environment) const;
	};
	std::unique_ptr<RayTracingEnvironment, RayTraceEnvironmentDeleter> m_pRayTraceEnvironment;
	mutable CUtlString m_CableDescription;
};

CMapCable* CreateMapCable(DmFileHandle_t file, const char* name, const char* creatingFile, int32 creatingLine);
