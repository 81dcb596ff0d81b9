// The runtime model as the tools read it. The mesh system fills it (from a model build record, modelbuilder.h) and
// the resource system owns it; every accessor only reads, keeps no state and answers a bad index or a missing part
// with the default its comment gives, so the renderable-update jobs may call them from several threads. Accessors
// documented as "valid index" do not check: callers compare with the matching count first.
#pragma once

#include <toolrenderutils/modellib/posetransform.h>

#include <keyvalues3/resourcehandle.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/globalsymbol.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlstringtoken.h>
#include <plinth0/utlvector.h>

class CActivityToSequenceMap;
class CBufferString;
class CMeshTriangleData;
class CPoseBufferView;
class CPoseConstraintSet;
class CRenderMesh;
class IModelAnimationData;
class ISequence;
class KeyValues3;
struct AnimGraphRecord_t;
struct PhysicsModelData_t;
struct MeshFlexController_t;
struct ModelConfigList_t;
struct ModelDrawCall_t;

// The skeleton: per-bone vectors of one count, parents before children.
struct ModelSkeleton_t
{
	int32 GetBoneCount() const { return m_Parents.Count(); }

	CUtlHashMap<CUtlStringToken, uint16> m_BoneMap;
	CUtlVector<CUtlString> m_Names;
	// -1 for a root bone; its count is the bone count.
	CUtlVector<int16> m_Parents;
	// Radius of a sphere around the bone's position that bounds what the bone moves.
	CUtlVector<float> m_BoundingRadii;
	// The model builder's bone flags (modelbuilder.h).
	CUtlVector<uint32> m_Flags;
	// Local to the parent.
	CUtlVector<Vector> m_Positions;
	CUtlVector<Quaternion> m_Rotations;
	CUtlVector<float> m_Scales;
	// Model-space bind transform of each bone.
	CUtlVector<PoseTransform_t> m_BindPose;
	// The per-mesh remapping tables one after another: each begins with the model bone index of each of the mesh's
	// own bones; m_MeshRemapStarts gives where each render mesh's table starts.
	CUtlVector<int16> m_MeshRemapTables;
	CUtlVector<uint16> m_MeshRemapStarts;
};

// Group 0 holds the materials the meshes use; every other group holds, at the same index, the material that
// replaces each of them.
struct ModelMaterialGroup_t
{
	CUtlString m_Name;
	CUtlVector<ResourceHandle_t> m_Materials;
};

struct ModelBodyGroup_t
{
	CUtlStringToken m_NameToken;
	CUtlString m_Name;
	// One mesh-group mask per choice.
	CUtlVector<uint64> m_ChoiceMasks;
	// Every mesh-group bit that any choice of the group controls.
	uint64 m_nGroupMask = 0;
	uint8 m_nFlag = 0;
};

// One body-group choice: the global symbol of the group's name and the chosen index.
struct BodyGroupChoice_t
{
	CGlobalSymbol m_Name;
	int32 m_nChoice = 0;
};

// What an attachment is made of: up to three influences, each an offset and rotation in its bone's space.
struct ModelAttachmentData_t
{
	CUtlString m_Name;
	Quaternion m_InfluenceRotations[3];
	Vector m_vInfluenceOffsets[3] = {};
	uint32 m_nInfluenceValues[3] = {};
	uint8 m_nInfluenceCount = 0;
	bool m_bIgnoreRotation = false;
};

// Influence bones: a model bone index, -1 for none (the root's frame with scale 1), -2 for the root transform itself.
constexpr int32 kAttachmentBoneNone = -1;
constexpr int32 kAttachmentBoneRoot = -2;

struct ModelAttachment_t
{
	CUtlStringToken m_NameToken;
	const ModelAttachmentData_t* m_pData = nullptr;
	int32 m_nInfluenceBones[3] = {kAttachmentBoneNone, kAttachmentBoneNone, kAttachmentBoneNone};
	float m_flInfluenceWeights[3] = {};
	// Where ComputeAttachmentTransforms writes this attachment's result.
	uint8 m_nOutputSlot = 0;
};

// A render attribute animated from animation parameters, stored under the string token of its name.
struct ModelAnimatedAttribute_t
{
	uint32 m_nToken = 0;
	int32 m_Reserved[2] = {};
	int32 m_nComponentCount = 0;
	int32 m_nAnimParams[4] = {};
};

// Attachment handles are one-based bytes; 0 names none.
using AttachmentHandle_t = uint8;

// Kinds of pose-buffer elements.
enum ModelPoseElement_t : int32
{
	MODEL_POSE_BONES = 0,
	MODEL_POSE_FLEX_CONTROLLERS = 1,
	MODEL_POSE_ANIM_PARAMS = 2,
};

class CModel
{
public:
	CModel();
	// Drops the references the model holds: its render meshes, its materials and its key values.
	~CModel();
	CModel(const CModel&) = delete;
	CModel& operator=(const CModel&) = delete;

	// The resource name ("" when unnamed).
	const char* GetName() const { return m_Name.Get(); }

	// --- Sequences and animation data ---
	const IModelAnimationData* GetAnimationData() const { return m_pAnimationData; }
	// 0 when there is a sequence, else -1.
	int32 GetFirstSequence() const;
	// index + 1 while it stays below the sequence count, else -1.
	int32 GetNextSequence(int32 index) const;
	bool IsValidSequence(int32 index) const;
	// Without sequences the shared empty sequence; an index out of range gives sequence 0.
	ISequence* GetSequence(int32 index) const;
	int32 GetSequenceCount() const;
	// -1 when not found, for a null name or without animation data.
	int32 LookupSequence(const char* name) const;
	// The sequence shown when the model is previewed; -1 without sequences.
	int32 GetDefaultPreviewSequence() const;
	// The graph handle the animation data reports (into scratch), null without animation data.
	ResourceHandle_t GetAnimationGraph(AnimGraphRecord_t* scratch) const;

	// --- Pose buffer layout ---
	int32 GetPoseElementCount(int32 kind) const;
	int32 GetPoseBufferOffset(int32 kind) const;
	int32 GetAnimParamCount() const;
	// 0 without animation data or out of range.
	int32 GetAnimParamOffset(int32 index) const;
	uint8 GetAnimParamType(int32 index) const;

	// --- Bones ---
	int32 GetBoneCount() const { return m_Skeleton.GetBoneCount(); }
	// "root" out of range; "" for a null stored name.
	const char* GetBoneName(int32 bone) const;
	// -1 out of range.
	int32 GetBoneParent(int32 bone) const;
	// (0, 0, 0) out of range.
	void GetBoneLocalPosition(Vector& out, int32 bone) const;
	// Identity out of range.
	Quaternion GetBoneLocalRotation(int32 bone) const;
	// 1 out of range.
	float GetBoneLocalScale(int32 bone) const;
	// 0 out of range.
	float GetBoneBoundingRadius(int32 bone) const;
	uint32 GetBoneFlags(int32 bone) const;
	// Valid bone.
	const PoseTransform_t* GetBoneModelSpaceBindPose(int32 bone) const { return &m_Skeleton.m_BindPose[bone]; }
	// Start of a render mesh's remapping table (mesh bone -> model bone); null without tables. Valid mesh index.
	const int16* GetBoneRun(int32 renderMesh) const;
	// -1 when absent; a null or empty name is token 0.
	int32 LookupBone(const char* name) const;
	int32 LookupBone(CUtlStringToken token) const;

	// --- Flex controllers ---
	int32 GetFlexControllerCount() const { return m_FlexControllers.Count(); }
	// Valid index; "" for a null name.
	const char* GetFlexControllerName(int32 index) const;

	// --- Attachments ---
	int32 GetAttachmentCount() const { return m_Attachments.Count(); }
	// The first attachment whose name token equals token; 0 when none.
	void LookupAttachmentByToken(AttachmentHandle_t& out, CUtlStringToken token) const;
	static AttachmentHandle_t AttachmentIndexToHandle(int32 index) { return AttachmentHandle_t(index + 1); }
	static int32 AttachmentHandleToIndex(AttachmentHandle_t handle) { return int32(handle) - 1; }
	// Valid handle; "" when unnamed.
	const char* GetAttachmentName(AttachmentHandle_t handle) const;
	// Valid handle and influence.
	int32 GetAttachmentInfluenceBone(AttachmentHandle_t handle, int32 influence) const;
	// Position = the influence offset (scale 1), rotation = the influence rotation; value, when asked, the influence's
	// 32-bit value (the identity and 0 for an attachment without its data). Valid handle and influence.
	void GetAttachmentInfluence(PoseTransform_t& out, AttachmentHandle_t handle, int32 influence,
		uint32* value = nullptr) const;
	// Each attachment's transform goes to out[its output slot]; out holds GetAttachmentCount() transforms and slots
	// beyond it are skipped. bones (one per bone, may be null: identity) are model-space.
	void ComputeAttachmentTransforms(const PoseTransform_t* bones, const PoseTransform_t& root,
		PoseTransform_t* out) const;

	// --- Render meshes ---
	int32 GetRenderMeshCount() const { return m_RenderMeshes.Count(); }
	// Null out of range.
	const CRenderMesh* GetEntry(int32 index) const;
	bool IsValidRenderMesh(int32 index) const { return index >= 0 && index < m_RenderMeshes.Count(); }
	// All bits out of range, so an unknown mesh never fails a mask test.
	uint64 GetRenderMeshGroupMask(int32 index) const;
	// Valid index.
	uint8 GetRenderMeshLodMask(int32 index) const { return m_RenderMeshLodMasks[index]; }
	// The highest level of detail among the masks; -1 when every mask is 255, the largest is 0 or there are none.
	int32 GetHighestLodIndex() const;
	// The highest level-of-detail bit of the OR of every mask that is not 255; -1 when none (the entity helpers'
	// cap of "lodlevel").
	int32 GetHighestLOD() const;
	// Appends the mesh name (nothing when unnamed), or "<null>" out of range or for a missing mesh.
	void GetRenderMeshName(int32 index, CBufferString& out) const;
	// Hands the render mesh (null out of range), the out list and the pass-through value to the mesh system's
	// triangle-data operation; nothing without a mesh system.
	void PassRenderMeshToMeshSystem(int32 index, CUtlVector<const CMeshTriangleData*>& out, uint64 passThrough) const;
	// (0, 0, 0) twice without render meshes; else the union of every present mesh's bounds, starting from an empty
	// box (FLT_MAX, -FLT_MAX).
	void GetBounds(Vector& mins, Vector& maxs) const;
	// The draw call (mesh, index over the mesh's draw-call groups in order), or null.
	const ModelDrawCall_t* GetDrawCall(int32 mesh, int32 drawCall) const;
	// The draw call's material resource name, or null when (mesh, draw call) is out of range.
	const char* GetDrawCallMaterial(int32 mesh, int32 drawCall) const;
	// The index of a draw call record among all draw calls of the model in order, or -1.
	int32 FindDrawCall(const ModelDrawCall_t* drawCall) const;

	// --- Materials ---
	int32 GetMaterialGroupCount() const { return m_MaterialGroups.Count(); }
	// "" out of range or for a null name.
	const char* GetMaterialGroupName(int32 index) const;
	// Resizes names to the group count and sets each; untouched when the model has no group.
	void GetMaterialGroupNames(CUtlVector<CUtlString>& names) const;
	// Clears materials and appends the group's; nothing for an invalid group.
	void GetMaterialGroupMaterials(int32 index, CUtlVector<ResourceHandle_t>& materials) const;
	int32 FindMaterialGroupByToken(CUtlStringToken token) const;
	// The group's counterpart of a material (its key from the resource system), null when the group is invalid or
	// the material is not one of the model's.
	void RemapMaterialByGroup(ResourceHandle_t& out, int32 group, ResourceHandle_t material) const;
	void RemapMaterialByGroup(ResourceHandle_t& out, int32 group, uint64 materialKey) const;
	// Appends each draw call's material that materials does not hold yet.
	void GetMeshMaterials(CUtlVector<ResourceHandle_t>& materials) const;
	// The mesh materials, then every material of every group, each once.
	void GetAllMaterials(CUtlVector<ResourceHandle_t>& materials) const;
	// The mesh materials, each replaced by its counterpart in the named group where that exists.
	void GetMeshMaterialsForGroup(const char* groupName, CUtlVector<ResourceHandle_t>& materials) const;
	// The names of the mesh materials, each once (the entity helpers' material list).
	void GetMaterials(CUtlVector<CUtlString>* names) const;
	// The row of a material group index: the index itself when valid, else -1.
	int32 FindMaterialGroupRow(int32 materialGroupIndex) const;
	// The name of the material that replaces material (a name of group 0) in a row, or null.
	const char* GetMaterialGroupMaterial(int32 row, const char* material) const;

	// --- Body groups ---
	int32 GetBodyGroupCount() const { return m_BodyGroups.Count(); }
	int32 FindBodyGroupByName(const char* name) const;
	// Valid index; "" for a null name.
	const char* GetBodyGroupName(int32 index) const;
	int32 GetBodyGroupChoiceCount(int32 index) const;
	// 0 out of range.
	uint64 GetBodyGroupMask(int32 index) const;
	uint64 GetBodyGroupChoiceMask(int32 index, int32 choice) const;
	uint8 GetBodyGroupFlag(int32 index) const;
	uint64 GetDefaultMeshGroupMask() const { return m_nDefaultMeshGroupMask; }
	// All bits without a model; otherwise the default mask with each body group's bits set by its choice (0 when
	// the list names none; a choice past the group's choices counts as 0, a negative one selects no bits).
	static uint64 ComputeMeshGroupMask(const CUtlVector<BodyGroupChoice_t>& choices, const CModel* model);

	// --- Further data ---
	// The member of the key-value table named name, or null.
	KeyValues3* FindKeyValue(const char* name) const;
	bool HasPhysics() const { return m_pPhysicsData != nullptr; }
	// A new counted reference (through the installed physics references), null without physics data; the holder
	// gives it back with ReleaseModelPhysicsData.
	void GetPhysics(const PhysicsModelData_t*& out) const;
	int32 GetAnimatedAttributeCount() const { return m_AnimatedAttributes.Count(); }
	bool HasAnimatedAttributes() const { return m_AnimatedAttributes.Count() > 0; }
	const ModelAnimatedAttribute_t* GetAnimatedAttribute(int32 index) const;
	// The attribute's components from the pose buffer's animation parameters; (0, 0, 0, 0) out of range. One
	// component fills all four.
	void EvaluateAnimatedAttribute(Vec4D<float>& out, int32 index, const CPoseBufferView& view) const;
	const void* GetExtraData() const { return m_pExtraData; }
	// Index of a named model state (case-blind), -1 when absent.
	int32 FindModelStateIndex(const char* stateName) const;
	// Whether the animation data reports a graph; its resource name ("" without one).
	bool HasAnimGraph() const;
	const char* GetAnimGraph() const;

	// --- Bind pose ---
	// out[i] for every bone below min(count, bones): the bone's local transform under the root or its parent.
	void BuildBindPoseTransforms(const PoseTransform_t& root, int32 count, PoseTransform_t* out) const;
	// Matrices of bones first .. first + count - 1 (scale folded into the rotation columns).
	void BuildBindPoseMatrices(const PoseTransform_t& root, int32 first, int32 count, matrix3x4_t* out) const;
	void BuildBindPoseMatricesFromMatrix(const matrix3x4_t& root, int32 count, matrix3x4_t* out) const;

	// The resource name (ours: the resource system knows models by it).
	CUtlString m_Name;
	// Model-wide settings, owned.
	KeyValues3* m_pKeyValues = nullptr;
	// Counted references to the mesh system's render meshes; the three vectors are parallel.
	CUtlVector<CRenderMesh*> m_RenderMeshes;
	// A mesh is drawn only when its mask shares a bit with the instance's current mesh-group mask.
	CUtlVector<uint64> m_RenderMeshGroupMasks;
	// Bit n: the mesh is used at level of detail n; 0 means every level.
	CUtlVector<uint8> m_RenderMeshLodMasks;
	// Counted through the physics references; null without physics.
	const PhysicsModelData_t* m_pPhysicsData = nullptr;
	// Each material holds one reference of the model.
	CUtlVector<ModelMaterialGroup_t> m_MaterialGroups;
	uint64 m_nDefaultMeshGroupMask = ~0ull;
	ModelSkeleton_t m_Skeleton;
	CUtlVector<ModelBodyGroup_t> m_BodyGroups;
	// Parallel to the material groups.
	CUtlVector<CUtlStringToken> m_MaterialGroupTokens;
	// Material key (the resource system's 64-bit value of the material) -> index within a material group.
	CUtlHashMap<uint64, int32> m_MaterialIndexMap;
	CUtlVector<ModelAttachment_t> m_Attachments;
	// The attachment data the entries point into, owned.
	CUtlVector<ModelAttachmentData_t*> m_AttachmentData;
	// The render meshes' flex-controller records in model order.
	CUtlVector<const MeshFlexController_t*> m_FlexControllers;
	// The animation system's, not owned; null without one.
	const IModelAnimationData* m_pAnimationData = nullptr;
	CUtlVector<ModelAnimatedAttribute_t> m_AnimatedAttributes;
	// Extra data for bone-attached objects; null when absent.
	const void* m_pExtraData = nullptr;
	// The names of the model's states (ours: the entity helpers store a state by its index).
	CUtlVector<CUtlString> m_ModelStates;
	// The model's configurations (part of the model resource, not owned here); null without any.
	const ModelConfigList_t* m_pModelConfigList = nullptr;
	// A word of the physics system's that every softbody step of the model's instances passes on (not read here).
	uint64 m_nSoftbodyData = 0;
	// The table from activity to sequences (toolrenderutils/activities.h), owned; made on the first weighted choice.
	mutable CActivityToSequenceMap* m_pActivityMap = nullptr;
};

// Frees a model's activity table (defined beside the table).
void DestroyActivityToSequenceMap(CActivityToSequenceMap* map);

// The name the rest of the tools use for the model data accessors.
using CModelAccess = CModel;

// A model's physics data belongs to the physics system, which counts its references and alone knows its layout:
// what the tools ask of it goes through here. Without one installed references are not counted and the data
// answers as empty.
class IModelPhysicsReferences
{
public:
	virtual void AddRef(const PhysicsModelData_t* data) = 0;
	virtual void Release(const PhysicsModelData_t* data) = 0;
	virtual int32 GetPartCount(const PhysicsModelData_t* /*data*/) { return 0; }
	// The data's softbody description (handed to a physics world to make a softbody); null when it has none.
	virtual const void* GetSoftbodyDescription(const PhysicsModelData_t* /*data*/) { return nullptr; }
	// The data's pose-constraint set; null without one.
	virtual const CPoseConstraintSet* GetPoseConstraints(const PhysicsModelData_t* /*data*/) { return nullptr; }

protected:
	~IModelPhysicsReferences() = default;
};
void SetModelPhysicsReferences(IModelPhysicsReferences* references);
void ReleaseModelPhysicsData(const PhysicsModelData_t*& data);
// The questions above of the installed physics references; the empty answers for null data or without them.
int32 GetModelPhysicsPartCount(const PhysicsModelData_t* data);
bool ModelPhysicsHasSoftbody(const PhysicsModelData_t* data);
const void* GetModelSoftbodyDescription(const PhysicsModelData_t* data);
const CPoseConstraintSet* GetModelPoseConstraints(const PhysicsModelData_t* data);
