// The scene system ("SceneSystem_002") as the tool renderer calls it: scene worlds, scene objects and their
// descriptors, the notices that tell it what changed, and the draw records it hands back to a descriptor when a
// layer is rendered. The scene system is an engine service outside the tools; CSceneObject is the base it and the
// tools share (the tools' own kinds of object derive from it and are made by their descriptors). Reached through
// GetSceneSystem() (toolrenderutils/renderservices.h); null means no scene system, and then nothing is drawn.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>
#include <plinth2/rendersystem.h>
#include <toolrenderutils/renderparameterblock.h>

#include <memory>

#define SCENE_SYSTEM_INTERFACE_VERSION "SceneSystem_002"

class ISceneObjectDesc;
class CSceneObject;
class CLatticeDeformer;

// Bits of CSceneObject::m_nFlags the tools set.
enum SceneObjectFlags_t : uint64
{
	SCENE_OBJECT_FLAG_VERTICES_CHANGED = uint64(1) << 59,
	SCENE_OBJECT_FLAG_HIDDEN = uint64(1) << 60,
	SCENE_OBJECT_FLAG_TOOL_OBJECT = uint64(1) << 61,
};

class ISceneWorld
{
public:
	virtual const char* GetName() const = 0;
	// Deletes the world and every object still in it. Called once, by whoever created the world.
	virtual void Release() = 0;

protected:
	~ISceneWorld() = default;
};

// The per-object record the tools write attributes into (created by EnsureRenderData).
struct SceneObjectRenderData_t
{
	uint64 m_nMeshGroupMask = ~uint64(0);
	float m_vTint[3] = {1.0f, 1.0f, 1.0f};
	bool m_bTintDisabled = true;
	// 0 to 7: the level of detail forced on the object; 255 chooses automatically.
	uint8 m_nLodLevel = 255;
	CRenderVectorMap m_Attributes;
	// The attribute block the object draws with (a mesh or model container's, owned by whoever added the object to
	// the container), or null. Not owned.
	const CRenderAttributeBlock* m_pAttributeBlock = nullptr;
	// The lattice deformer that bends the object, and the scene system's own second reference; null for none.
	const CLatticeDeformer* m_pDeformer = nullptr;
	const CLatticeDeformer* m_pSecondDeformer = nullptr;
	// Where the object takes its lighting from while m_bUseLightingOrigin is set.
	Vector m_vLightingOrigin{0.0f, 0.0f, 0.0f};
	uint8 m_bUseLightingOrigin = 0;
};

// The second per-object record (created by EnsureExtraRenderData); its content is the scene system's.
struct SceneObjectExtraRenderData_t
{
	uint64 m_nValue = 0;
};

// One node of the draw calls of a model's scene object (walked through m_pNext).
struct SceneObjectDrawNode_t
{
	SceneObjectDrawNode_t* m_pNext = nullptr;
	const void* m_pModelMesh = nullptr;
	int32 m_nMeshGroupValue = 0;
	int32 m_nDrawCount = 0;
	uint32 m_nMaterialGroupToken = 0;
};

// One extra vertex stream of a draw call, handed to a draw node (40 bytes): the draw index relative to the node's
// first draw, the stream's draw-format flags, and either an own vertex buffer (stride -1) or a buffer of the
// device's shared stream pool with its offset, stride and input layout.
struct ModelVertexStreamBinding_t
{
	int32 m_nDrawIndex = 0;
	uint16 m_nFormatFlags = 0;
	uint16 m_nZero6 = 0;
	uint64 m_hVertexBuffer = 0;
	uint64 m_hSharedBuffer = 0;
	int32 m_nOffset = 0;
	int16 m_nStride = 0;
	uint16 m_nZero30 = 0;
	RenderInputLayoutHandle_t m_hInputLayout = RENDER_INPUT_LAYOUT_INVALID;
};
static_assert(sizeof(ModelVertexStreamBinding_t) == 40);

// The scene system's object base. The scene system owns every object from its creation to DeleteSceneObject (or
// the release of its world).
class CSceneObject
{
public:
	CSceneObject();
	// Ends with the scene system's per-object clean-up.
	virtual ~CSceneObject();
	CSceneObject(const CSceneObject&) = delete;
	CSceneObject& operator=(const CSceneObject&) = delete;

	// Called by the scene system when the object's transform changed.
	virtual void UpdateBounds() {}

	matrix3x4_t m_Transform;
	uint64 m_nFlags = 0; // the main flag word (SceneObjectFlags_t and the scene system's own bits)
	uint64 m_nFlags2 = 0; // the second flag word
	ISceneWorld* m_pWorld = nullptr;
	ISceneObjectDesc* m_pDesc = nullptr;
	uint32 m_nLayerToken = 0;
	int32 m_nObjectId = 0;
	uint8 m_Color[3] = {255, 255, 255};
	float m_flAlpha = 1.0f;
	uint8 m_nMeshGroupMask8 = 0;
	float m_flFadeStartSquared = 0.0f;
	float m_flFadeEndSquared = 0.0f;
	uint8 m_nFadeMode = 0;
	CUtlVector<float> m_FlexWeights;
	CUtlVector<matrix3x4_t> m_BoneTransforms;
	std::unique_ptr<SceneObjectRenderData_t> m_pRenderData;
	std::unique_ptr<SceneObjectExtraRenderData_t> m_pExtraRenderData;
	SceneObjectDrawNode_t* m_pDrawNodes = nullptr; // the scene system's, for objects of models
	// A lattice deformer that bends the object (its owner's copy) and the object's index into its owner's list.
	const CLatticeDeformer* m_pDeformer = nullptr;
	int32 m_nDeformerIndex = -1;
	// The override box the object is drawn with, or null.
	const void* m_pOverrideBox = nullptr;
	// Transforms of the instances drawn by one object (debug meshes).
	CUtlVector<matrix3x4_t> m_TransformList;
	// The id of a bone-attached object of a model.
	uint32 m_nBoneAttachedId = 0;
};

// What the scene system tells a descriptor about the view it draws.
struct SceneViewData_t
{
	int32 m_nViewValue = 0; // copied into every draw record
	uint32 m_nLayerToken = 0; // the layer being rendered
	float m_flSizeFactor = 1.0f; // negative: sort value 1000
	float m_flScaleFactor = 1.0f;
	float m_flRenderTargetSize = 0.0f;
	// Two optional 8-byte regions handed to the material set-up, each only when its byte is set.
	uint64 m_RegionA = 0;
	uint64 m_RegionB = 0;
	uint8 m_bHasRegionA = 0;
	uint8 m_bHasRegionB = 0;
};

// One object to draw (104 bytes), as a descriptor's GenerateDrawRecord fills it.
struct SceneObjectDrawRecord_t
{
	uint64 m_nZero0[2] = {};
	uint64 m_nReserved16 = 0;
	CSceneObject* m_pObject = nullptr;
	uint64 m_nZero32[2] = {};
	const void* m_pWorldData = nullptr;
	uint64 m_nZero56 = 0;
	const matrix3x4_t* m_pTransform = nullptr;
	uint64 m_nReserved72 = 0;
	int32 m_nMinusOne = 0;
	float m_flOne = 0.0f;
	int32 m_nViewValue = 0;
	uint16 m_nReserved92 = 0;
	uint16 m_nSortValue = 0;
	uint8 m_nDrawByte = 0;
	uint8 m_nOne = 0;
	uint16 m_nFlagsA = 0;
	uint16 m_nFlagsB = 0;
	uint16 m_nReserved102 = 0;
};
static_assert(sizeof(SceneObjectDrawRecord_t) == 104);

// A kind of scene object; the scene system calls these in its render, bounds and deletion passes.
class ISceneObjectDesc
{
public:
	virtual const char* GetName() const = 0;
	// Draws the records of one layer (records of objects of this descriptor only, in any order).
	virtual void RenderObjects(IRenderContext* context, const SceneObjectDrawRecord_t* records, int count,
		const SceneViewData_t& view) = 0;
	// Appends one draw record for the object.
	virtual void GenerateDrawRecord(CSceneObject* object, const SceneViewData_t& view,
		CUtlVector<SceneObjectDrawRecord_t>& drawList) = 0;
	virtual void DeleteObject(CSceneObject* object) = 0;
	virtual void UpdateBounds(CSceneObject* object) = 0;
	virtual void CollectMaterials(CSceneObject* object, CUtlVector<ResourceHandle_t>& materials,
		CUtlVector<uint16>& indices) = 0;
	// A new object of the kind, its defaults set and the scene system's per-object set-up done.
	virtual CSceneObject* CreateObject() = 0;

protected:
	~ISceneObjectDesc() = default;
};

// The scene system's descriptor of a kind: 0 "BaseSceneObjectDesc", 1 "AnimatableSceneObjectDesc", null otherwise.
const char* GetSceneObjectDescName(int kind);

// The text record a text scene object of the scene system is made from (toolrenderutils/textlayout.h).
struct TextSceneParams_t;

class ISceneSystem
{
public:
	virtual ISceneWorld* CreateSceneWorld(const char* name) = 0;
	// The scene system's own descriptors: "BaseSceneObjectDesc", "AnimatableSceneObjectDesc"; null for others.
	virtual ISceneObjectDesc* FindSceneObjectDesc(const char* name) = 0;
	// An object of the descriptor (made by its CreateObject) in world, or null.
	virtual CSceneObject* CreateSceneObject(ISceneObjectDesc* desc, uint32 creationFlags, uint64 initialFlags,
		ISceneWorld* world) = 0;
	// A mesh object over buffers the caller keeps; world may be null. primitiveType 1 (lines) or 5 (triangles).
	virtual CSceneObject* CreateMeshSceneObject(ISceneWorld* world, uint64 flags, const matrix3x4_t& transform,
		RenderBufferHandle_t vertexBuffer, RenderBufferHandle_t indexBuffer, ResourceHandle_t material,
		int vertexCount, int indexCount, const Vector& mins, const Vector& maxs, int primitiveType,
		const char* descName) = 0;
	// A physics debug mesh (the caller's 56-byte record) on a layer.
	virtual CSceneObject* CreateDebugMeshSceneObject(ISceneWorld* world, uint32 layerToken, const void* debugMesh,
		uint64 flags) = 0;
	// A text of world space: its parameters, the text itself and its position.
	virtual CSceneObject* CreateTextSceneObject(ISceneWorld* world, const TextSceneParams_t& params, const char* text,
		const Vector& position) = 0;
	// Deletes the object (through its descriptor when it has one).
	virtual void DeleteSceneObject(CSceneObject* object) = 0;

	virtual void SetBounds(CSceneObject* object, const Vector& mins, const Vector& maxs) = 0;
	virtual void GetBounds(CSceneObject* object, Vector& mins, Vector& maxs) = 0;
	// Stores the transform and runs the descriptor's bounds update.
	virtual void SetTransform(CSceneObject* object, const matrix3x4_t& transform) = 0;

	// Per-object set-up and clean-up, from the constructors and destructors of the tools' object kinds.
	virtual void SetupSceneObject(CSceneObject* object) = 0;
	virtual void CleanupSceneObject(CSceneObject* object) = 0;
	virtual void EnsureRenderData(CSceneObject* object) = 0;
	virtual void EnsureExtraRenderData(CSceneObject* object) = 0;

	// Notices.
	virtual void NotifyNeedsUpdate(CSceneObject* object) = 0; // vertices were added
	virtual void NotifyChanged(CSceneObject* object) = 0; // layer token, or draw data after a material reload
	virtual void NotifyFlagsChanged(CSceneObject* object) = 0; // only when m_nFlags really changed
	virtual void NotifyTransformChanged(CSceneObject* object) = 0;
	virtual void NotifyNeedsRefresh(CSceneObject* object) = 0;
	virtual void SetObjectId(CSceneObject* object, int32 id) = 0;

	// Before each batched draw of a descriptor.
	virtual void PrepareRenderContext(IRenderContext* context, int mode) = 0;
	// The byte a draw record keeps for the object.
	virtual uint8 GetObjectDrawByte(CSceneObject* object) = 0;

	// Objects attached to the bones of a model (the model's resource handle).
	virtual int RegisterBoneAttachedObjects(ResourceHandle_t model) = 0; // -1: none
	virtual void UnregisterBoneAttachedObjects(ResourceHandle_t model) = 0;
	virtual void ListBoneAttachedObjectIds(ResourceHandle_t model, int filter, CUtlVector<uint32>& out) = 0;
	virtual CSceneObject* CreateBoneAttachedObject(ResourceHandle_t model, uint32 id) = 0;
	virtual int GetBoneAttachedObjectBone(ResourceHandle_t model, uint32 id) = 0; // -1: none
	virtual bool GetBoneAttachedObjectBodyGroup(ResourceHandle_t model, uint32 id, int& bodyGroup,
		int& choice) = 0;

	// Draw-call nodes of a model's scene object.
	virtual void SetDrawNodeMaterials(CSceneObject* object, SceneObjectDrawNode_t* node,
		const ResourceHandle_t* materials, int count) = 0;
	virtual void ApplyDrawNodeMaterialGroup(CSceneObject* object, SceneObjectDrawNode_t* node, uint32 groupToken) = 0;
	virtual void SetDrawNodeTints(CSceneObject* object, SceneObjectDrawNode_t* node, const Vector* tints,
		int count) = 0;
	// Hides the draws whose material carries the attribute ("tools.toolsmaterial").
	virtual void HideDrawsWithMaterialAttribute(CSceneObject* object, uint32 attributeToken) = 0;
	// The node draws the listed draw calls with the extra streams (the records are copied).
	virtual void SetDrawNodeExtraVertexStreams(CSceneObject* object, SceneObjectDrawNode_t* node,
		const ModelVertexStreamBinding_t* streams, int count) = 0;

protected:
	~ISceneSystem() = default;
};
