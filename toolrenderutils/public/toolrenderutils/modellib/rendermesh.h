// The content of a render mesh, the mesh system's object that models draw: draw-call groups of draw calls (buffers,
// ranges, input layouts, a material), bounds and a name; and what a mesh hands to the skeleton merge of a model
// build: its skeleton with inverse bind matrices, attachments, hitbox sets, deformation records and flex
// controllers. Records hold counted references: a draw call its three input layouts (render device) and its
// material; a group the render buffers it owns. Copies take references of their own, moves hand them over.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/quaternion.h>
#include <plinth0/utlleanvector.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlstringtoken.h>
#include <plinth0/utlvector.h>
#include <plinth2/rendersystem.h>

#include <atomic>

class CMeshTriangleDataStorage;
class IMeshRayTraceShape;

// A buffer bound to a draw: the buffer, two values the caller gives, and the layout (0: derived from the buffer).
struct ModelBufferBinding_t
{
	RenderBufferHandle_t m_hBuffer = RENDER_BUFFER_HANDLE_INVALID;
	uint64 m_nReserved = 0;
	int32 m_nValue0 = 0;
	int32 m_nValue1 = 0;
	RenderInputLayoutHandle_t m_hLayout = RENDER_INPUT_LAYOUT_INVALID;
};

// The index and second bindings start with the int16 at their second value set to -1 (the bytes above it zero).
constexpr int32 kDrawBindingUnsetSlot = 0xFFFF;

struct ModelDrawCallEntry_t
{
	int32 m_nValue = int32(0xFFFF0000u);
	uint8 m_Data[8] = {};
};

struct ModelDrawCall_t
{
	ModelDrawCall_t();
	ModelDrawCall_t(const ModelDrawCall_t& other);
	ModelDrawCall_t(ModelDrawCall_t&& other) noexcept;
	ModelDrawCall_t& operator=(const ModelDrawCall_t& other);
	ModelDrawCall_t& operator=(ModelDrawCall_t&& other) noexcept;
	// Releases the three layouts and the material reference.
	~ModelDrawCall_t();

	float m_flUVDensity = 0.0f;
	float m_vTint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
	uint16 m_nFormatFlags = 0;
	// Further members, copied as they are.
	uint8 m_FurtherBytes[14] = {};
	int16 m_nFurtherIndex = -1;
	uint16 m_nFurtherWord = 0;
	CUtlLeanVector<ModelDrawCallEntry_t> m_FurtherEntries;
	int32 m_nPrimitiveType = RENDER_PRIM_TRIANGLES;
	int32 m_nFirstVertex = 0;
	int32 m_nVertexCount = 0;
	int32 m_nFirstIndex = 0;
	int32 m_nIndexCount = 0;
	uint32 m_nKeyHash = 0;
	RenderInputLayoutHandle_t m_hInputLayouts[3] = {};
	CUtlLeanVector<ModelBufferBinding_t> m_VertexBuffers;
	ModelBufferBinding_t m_IndexBuffer;
	ModelBufferBinding_t m_SecondBuffer;
	uint8 m_Reserved[16] = {};
	// One reference held.
	ResourceHandle_t m_hMaterial = nullptr;

private:
	void TakeReferences();
	void DropReferences();
};

struct ModelDrawCallGroupEntry_t
{
	uint8 m_Data[24] = {};
};

// An owned buffer of a group: released with the group when owned.
struct ModelGroupBuffer_t
{
	RenderBufferHandle_t m_hBuffer = RENDER_BUFFER_HANDLE_INVALID;
	uint8 m_nFlag = 0;
	bool m_bOwned = true;
	uint8 m_Reserved[16] = {};
};

struct ModelDrawCallGroup_t
{
	ModelDrawCallGroup_t();
	// Growing a vector of groups moves them: the moved group keeps its draw calls and buffers.
	ModelDrawCallGroup_t(ModelDrawCallGroup_t&& other) noexcept;
	ModelDrawCallGroup_t& operator=(ModelDrawCallGroup_t&& other) noexcept;
	ModelDrawCallGroup_t(const ModelDrawCallGroup_t&) = delete;
	ModelDrawCallGroup_t& operator=(const ModelDrawCallGroup_t&) = delete;
	// Releases the owned buffers of m_Buffers, every buffer of m_ReleasedBuffers, and m_SharedBuffers when
	// m_bOwnsSharedBuffers; then the draw calls go.
	~ModelDrawCallGroup_t();

	Vector m_vMins;
	Vector m_vMaxs;
	CUtlLeanVector<ModelDrawCall_t> m_DrawCalls;
	CUtlLeanVector<ModelDrawCallGroupEntry_t> m_FurtherEntriesA;
	CUtlLeanVector<ModelDrawCallGroupEntry_t> m_FurtherEntriesB;
	uint8 m_FurtherData[16] = {};
	int32 m_nFurtherValue = 0;
	bool m_bOwnsSharedBuffers = true;
	CUtlLeanVector<RenderBufferHandle_t> m_SharedBuffers;
	CUtlLeanVector<RenderBufferHandle_t> m_ReleasedBuffers;
	CUtlLeanVector<ModelGroupBuffer_t> m_Buffers;

private:
	void ReleaseBuffers();
};

// --- What a render mesh hands to the skeleton merge ---

// One bone of a mesh's skeleton.
struct MeshBone_t
{
	CUtlString m_Name;
	CUtlString m_ParentName;
	// Model space to bone space.
	matrix3x4_t m_InvBindPose;
	float m_flBoundingRadius = 0.0f;
};

struct MeshSkeleton_t
{
	int32 GetBoneCount() const { return m_Bones.Count(); }

	CUtlVector<MeshBone_t> m_Bones;
	// The token of each bone's name, parallel to m_Bones.
	CUtlVector<CUtlStringToken> m_NameTokens;
};

// An attachment of a mesh: up to three influences, each an offset and rotation in the space of a bone named by
// token (token 0: the model's root transform). Influences whose skip byte is set name no bone that needs keeping.
struct MeshAttachmentInfluence_t
{
	CUtlStringToken m_BoneToken;
	Vector m_vOffset{0.0f, 0.0f, 0.0f};
	Quaternion m_Rotation;
	float m_flWeight = 1.0f;
	uint32 m_nValue = 0;
	uint8 m_nSkip = 0;
};

struct MeshAttachment_t
{
	CUtlString m_Name;
	int32 m_nInfluenceCount = 0;
	MeshAttachmentInfluence_t m_Influences[3];
	bool m_bIgnoreRotation = false;
};

struct MeshHitbox_t
{
	CUtlString m_Name;
	CUtlStringToken m_BoneToken;
	// The hitbox's index within its set as stored; the remap table expects 0, 1, 2, ...
	int32 m_nStoredIndex = 0;
};

struct MeshHitboxSet_t
{
	CUtlString m_Name;
	CUtlVector<MeshHitbox_t> m_Hitboxes;
};

// Bones a deformer moves: the first list needs keeping, the second too and is flagged as deformed.
struct MeshDeformation_t
{
	CUtlVector<CUtlStringToken> m_NeededBones;
	CUtlVector<CUtlStringToken> m_DeformedBones;
};

// A flex controller of a mesh: its name first; the rest is the mesh system's.
struct MeshFlexController_t
{
	CUtlString m_Name;
};

// A render mesh: counted; the last release destroys it and with it the buffers and layouts it holds.
class CRenderMesh
{
public:
	explicit CRenderMesh(const char* debugName);
	CRenderMesh(const CRenderMesh&) = delete;
	CRenderMesh& operator=(const CRenderMesh&) = delete;

	void AddRef() { m_nRefCount.fetch_add(1); }
	// Destroys the mesh at the last reference.
	void Release();
	int32 GetRefCount() const { return m_nRefCount.load(); }

	const char* GetDebugName() const { return m_DebugName.Get(); }
	// Draw calls over the groups in order.
	int32 GetDrawCallCount() const;
	const ModelDrawCall_t* GetDrawCall(int32 index) const;

	CUtlLeanVector<ModelDrawCallGroup_t> m_DrawCallGroups;
	Vector m_vMins{0.0f, 0.0f, 0.0f};
	Vector m_vMaxs{0.0f, 0.0f, 0.0f};
	// Null: unnamed.
	CUtlString m_Name;

	MeshSkeleton_t m_Skeleton;
	CUtlVector<MeshAttachment_t> m_Attachments;
	CUtlVector<MeshHitboxSet_t> m_HitboxSets;
	CUtlVector<MeshDeformation_t> m_Deformations;
	CUtlVector<MeshFlexController_t> m_FlexControllers;

	// Tool-side data of the entity helpers: whether the mesh is a physics mesh, whether it is enabled (1), and the
	// CPU copy of its collision triangles (each position in the space of the bone named beside it).
	bool m_bPhysics = false;
	int32 m_nEnabled = 1;
	CUtlVector<Vector> m_CollisionPositions;
	CUtlVector<CUtlString> m_CollisionBones;
	CUtlVector<int32> m_CollisionIndices;

	// CPU copies of the mesh's triangles, one record per draw call in draw-call order, owned: what the mesh system
	// hands out as triangle data and builds the mesh's ray-trace shape from. Empty for a mesh whose triangles live
	// in device buffers only.
	CUtlVector<CMeshTriangleDataStorage*> m_TriangleData;
	// Influences per skinned vertex (below 5: the first four of a vertex's eight slots).
	int32 m_nBonesPerVertex = 4;
	// The mesh system's ray-trace shape of the mesh, made on first request (one reference held); released with the
	// mesh.
	IMeshRayTraceShape* m_pRayTraceShape = nullptr;

private:
	// Drops the triangle data and the ray-trace shape.
	~CRenderMesh();

	std::atomic<int32> m_nRefCount{1};
	CUtlString m_DebugName;
};
