// The tool-side instance of one model: the model's handle and everything that drawing, picking and animating it in
// the editor needs (bounds, ray-trace data, the bone and flex state, attachment transforms, attached instances, the
// per-instance render attributes and the model's group configuration). The owner is reached only through the
// virtual host hooks, each with a neutral default that the subclasses (the editor's instance of map nodes, the
// smart-prop instance, configuration nodes) answer.
//
// Poses, flex weights, attachment transforms and the applied group configuration are computed lazily and read by
// the renderable-update jobs of several threads at once: every reader goes through the updating getters, which take
// the instance's re-entrant spin locks (a child instance's lock before its pose parent's).
#pragma once

#include <toolrenderutils/modellib/modelraytracedata.h>
#include <toolrenderutils/modellib/modelstate.h>
#include <toolrenderutils/modellib/posetransform.h>
#include <toolrenderutils/renderparameterblock.h>
#include <toolrenderutils/toolmodelinstance/modelinstanceinterfaces.h>
#include <toolrenderutils/toolmodelinstance/modelpreviewattachedmodels.h>
#include <toolrenderutils/toolservices.h>

#include <mathlib/matrix3x4.h>
#include <plinth0/color.h>
#include <plinth0/threadmutex.h>
#include <plinth0/utlmap.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CBonePoseSet;
class CBufferString;
class CHitTestContext;
class CLatticeDeformer;
class CModel;
class CModelInstanceSceneObjectContainer;
class CNamedWeightMap;
class CRenderMesh;
class CToolRenderable;
class CToolRenderContext;
class IHitTestable;
class IPhysicsSoftbody;
class IPhysicsWorld;
class IToolSceneObjectContainer;
class ISceneWorld;
class CSceneObject;
struct ModelDrawCall_t;
struct ModelDrawParams_t;
struct PhysicsModelData_t;
struct MeshMaterialDescription_t;
struct TriangleVertexAttributes_t;

// Creation flags (given to Init).
enum ToolModelInstanceFlags_t : uint32
{
	TOOL_MODEL_INSTANCE_OBJECT_FLAGS_C0 = 0x1,
	TOOL_MODEL_INSTANCE_NO_OBJECT_FLAG_200 = 0x2,
	TOOL_MODEL_INSTANCE_NO_ANIMATION_HELPER = 0x4,
	TOOL_MODEL_INSTANCE_HOST_POSE = 0x10,
	TOOL_MODEL_INSTANCE_PASS_TO_CONFIG_NODES = 0x20,
	TOOL_MODEL_INSTANCE_NO_ATTACHED_MODEL_SETS = 0x40,
	TOOL_MODEL_INSTANCE_NO_SPAWN_SET = 0x80,
	TOOL_MODEL_INSTANCE_OBJECT_FLAG_40000 = 0x100,
	TOOL_MODEL_INSTANCE_VERTEX_STREAMS = 0x200,
	TOOL_MODEL_INSTANCE_NO_DEFAULT_SEQUENCE = 0x400,
	TOOL_MODEL_INSTANCE_SEQUENCE_ZERO = 0x800,
	TOOL_MODEL_INSTANCE_NO_RAYTRACE_DATA = 0x1000,
};

// Graph parameters are kept by name in byte order.
struct ToolModelGraphParameterLess_t
{
	bool operator()(const CUtlString& a, const CUtlString& b) const;
};

// Body-group choice by name, as the editor's helpers set it.
struct ModelBodyGroupChoice_t
{
	CUtlString m_Name;
	int32 m_nChoice = 0;
};

class CBaseToolsModelInstance : public IModelConfigPreviewHost,
								public IAnimationHelperAnimGraphChangeLister,
								public IModelInstanceRenderContext
{
public:
	// Takes the next serial number of the process (the first instance gets 1).
	CBaseToolsModelInstance();
	// Leaves the instance registry and the animating list, releases the ray-trace data and the model.
	~CBaseToolsModelInstance() override;
	CBaseToolsModelInstance(const CBaseToolsModelInstance&) = delete;
	CBaseToolsModelInstance& operator=(const CBaseToolsModelInstance&) = delete;

	// --- Life cycle ---
	// Stores the flags and a non-empty default sequence, enters the instance registry.
	void Init(uint32 flags, const char* defaultSequence);
	// Nothing for the same handle; otherwise takes a reference of the new model, rebuilds, and holds the model's
	// physics data while it describes a softbody.
	void SetModel(ToolResourceHandle_t model);
	// The frame update: when something drives the instance (steps, physics data, a pose provider or parent), marks
	// its poses and flex weights for the next reader and updates the attached instances.
	void Update(float frameTime, bool advance, int32 explicitSteps, void* stepData0, void* stepData1, int32 stepValue);
	bool HasFlags(uint32 mask) const { return (m_nFlags & mask) != 0; }
	uint32 GetFlags() const { return m_nFlags; }
	int32 GetSerialNumber() const { return m_nSerialNumber; }
	int32 GetChangeCount() const { return m_nChangeCount; }
	ToolResourceHandle_t GetModelHandle() const { return m_hModel.Get(); }
	// The model's data while the handle's resource is loaded; null otherwise.
	const CModel* GetModel() const;
	bool IsModelReady() const { return GetModel() != nullptr; }
	// Appends this instance's scene-object containers: the model-instance containers of its renderable made under
	// its serial number and current change count (none without a renderable).
	void GetSceneObjectContainers(CUtlVector<CModelInstanceSceneObjectContainer*>& out);
	// The mesh system resolves the materials of the instance's scene objects again (all but the bone-attached ones)
	// and the scene system hears that they changed.
	void RefreshSceneObjectMaterials();

	// --- Group configuration ---
	// Copies the pending configuration onto the applied one when it changed; answers the change bits of that copy
	// (0 when nothing was pending).
	uint32 ResolveGroupConfig();
	// The fixed mask when one is set, else the mask of the applied body-group choices.
	uint64 GetMeshGroupMask();
	const CModelState* GetAppliedGroupConfig();
	// Takes over a whole group configuration as the pending one; the change bits (0: nothing changed). New
	// configuration values apply the model's configurations again.
	uint32 ApplyGroupConfig(const CModelState& config);
	uint32 SetBodyGroupChoices(const CUtlVector<BodyGroupChoice_t>& choices);
	uint32 SetMaterialGroup(const char* name);
	// Bytes red, green, blue, alpha.
	void SetTintColor(const uint8 color[4]);
	CModelPreviewAttachedModelSet& GetAttachedModelSets() { return m_AttachedModelSets; }

	// --- Animation ---
	// The sequence by index (-1 none); the instance joins or leaves the animating list as it becomes valid or not.
	void SetSequenceIndex(int32 index);
	// By sequence name, else by activity name (a weighted pick), else the fallback; the index chosen.
	int32 SetSequence(const char* name);
	// The fallback alone: the default sequence (by name or activity), then none (0x400), 0 (0x800) or the model's
	// preview sequence.
	int32 ResetSequence();
	// The name of the sequence chosen by name; empty after a fallback.
	const char* GetSequence() const { return m_sSequence.Get() ? m_sSequence.Get() : ""; }
	// Binds a graph ("" for the model's own) in place of sequences; true when a new graph instance was bound.
	bool SetAnimGraph(const char* name);
	// The resource name of the graph bound last ("" for none).
	const char* GetAnimGraph() const;
	bool HasAnimGraphInstance() const;
	// Stored (and handed to the bound graph): every new graph instance gets the stored values again.
	void SetAnimGraphParameter(const char* name, const char* value, bool update);
	// The stored value, null when none was set.
	const char* GetAnimGraphParameter(const char* name) const;
	bool HasPoseInput();
	void ResetAfterModelReload();
	// Creates or destroys the softbody as the host asks; advances it.
	void UpdateSoftbody();
	void StepSoftbody(float dt);
	// Removes the softbody and takes the model's physics data again (kept only while it describes a softbody).
	void DestroySoftbody();
	bool IsAnimating() const { return m_bAnimating; }
	IAnimationHelper* GetAnimationHelper() const { return m_pAnimationHelper; }
	IPhysicsSoftbody* GetSoftbody() const { return m_pSoftbody; }
	float GetSoftbodyTime() const { return m_flSoftbodyTime; }
	// The physics world's callback for a softbody it reset: every animating instance of that softbody is reset.
	static void OnSoftbodyReset(IPhysicsSoftbody* softbody);

	// --- Bounds, pose and attachment queries ---
	void GetLocalBounds(Vector& mins, Vector& maxs) const;
	// Extends the box by the visible render meshes placed by matrix and by the attached instances.
	void ComputeBounds(const matrix3x4_t& matrix, Vector& mins, Vector& maxs);
	// The boxes (minimum, maximum) of the selected bones of the driven pose, in model space and placed by transform,
	// and the root offset; false, both boxes empty, when no bone contributed.
	bool ComputeBoneBounds(const matrix3x4_t& transform, Vector modelBox[2], Vector transformedBox[2],
		Vector& rootOffset);
	bool GetBoneOrAttachmentTransform(const PoseTransform_t& parent, bool forDrawing, const char* name,
		PoseTransform_t& out, CUtlString* error = nullptr);
	const PoseTransform_t* GetPoseTransforms(bool current, int32* count = nullptr);
	const float* GetFlexWeights(int32* count = nullptr);
	bool GetAttachmentTransform(int32 attachment, PoseTransform_t& out);
	void FillFlexWeightMap(CNamedWeightMap& map);
	void FillBonePoseSet(bool current, CBonePoseSet& set);
	int32 GetBoneCount() const;
	int32 GetPhysicsPartCount() const;
	bool HasSoftbodyData() const;
	const CModelRayTraceData* GetRaytraceData() const { return &m_RaytraceData; }
	// The ray-trace data, first brought up to date (rebuilt only when marked) when update is true.
	CModelRayTraceData* GetRaytraceData(bool update);
	// Its environment, the model in model space: what a holder places into a world of its own.
	RayTracingEnvironment* GetRaytraceGeometry(bool update) { return &GetRaytraceData(update)->GetEnvironment(); }
	void GetVisibleRenderMeshes(CUtlVector<const CRenderMesh*>& out);
	const CMeshTriangleData* GetTriangleData(int32 renderMesh, int32 record) const;

	// --- Pose, flex weights, attachments, eyes ---
	void UpdatePose();
	void UpdateFlexWeights();
	void UpdateAttachmentTransforms();
	void SetupEyeAttributes();
	bool UsesHostPose() const { return HasFlags(TOOL_MODEL_INSTANCE_HOST_POSE); }
	// The explicit pose and flex weights of the owner; empty ones give the animation back its say.
	void SetPoseOverride(const PoseTransform_t* pose, int32 count);
	void SetFlexOverride(const float* weights, int32 count);
	void SetPoseProvider(IModelPoseProvider* provider) { m_pPoseProvider = provider; }
	const CRenderAttributeBlock& GetRenderParameterBlock() const { return m_RenderParameters; }
	const CUtlVector<CBaseToolsModelInstance*>& GetAttachedInstances() const { return m_AttachedInstances; }

	// --- Triangle gathering ---
	// Appends the triangles of an instance that is not animated that touch the box (an empty box takes every
	// triangle), skinned by the host's pose when it gives one; flags as GatherInstanceTrianglesFlags_t.
	void GatherInstanceTriangles(const Vector& boxMins, const Vector& boxMaxs, int32 flags, const matrix3x4_t& transform,
		const CLatticeDeformer* deformer, CUtlVector<Vector>* positions, CUtlVector<Vector>* normals,
		CUtlVector<TriangleVertexAttributes_t>* vertexAttributes,
		CUtlVector<const MeshMaterialDescription_t*>* materials);

	// --- Drawing and hit testing ---
	// Draws the instance into the context's main scene view (scene objects handed to the context in containers,
	// the physics, skeleton and triangle overlays), then its attached instances with the default parameters.
	// Nothing, attached instances included, when ShouldDraw answers false. Every call is counted (GetRenderCount),
	// drawn or not.
	void Render(CToolRenderContext* context, const ModelDrawParams_t& params);
	// Adds the hits of the model placed by parent x GetWorldTransform (one for the nearest triangle of the ray-trace
	// data when the model is not posed, else the nearest of each posed mesh, bent by the deformer when one is given),
	// then those of the attached instances, all recorded for owner.
	void HitTest(CHitTestContext& context, IHitTestable* owner, const matrix3x4_t& parent,
		const CLatticeDeformer* deformer);
	// Rebuilds the ray-trace data when marked (1 always; 2 only with a deformation) or when force is 1.
	void UpdateRaytraceData(int32 force);
	// ORs value into the ray-trace mark (nothing with flag 0x1000).
	void MarkRaytraceDataDirty(int32 value);
	uint8 GetRaytraceDataDirty() const { return m_nRaytraceDataDirty; }
	// A new level tells the host; the same level does nothing.
	void SetLodLevel(int32 level);
	// The instance's attributes fall back to block (none for null).
	void SetParentRenderParameters(const CRenderAttributeBlock* block);
	// The transforms, bones and flex weights of this instance's containers, then those of its attached instances.
	void PushSceneObjectState();
	bool HasBoneAttachedObjects() const { return m_bHasBoneAttachedObjects; }

	// --- Table of virtual operations ---
	// IModelConfigPreviewHost
	KeyValues3* GetModelConfigValues() override;
	bool ComputeConfigAttachmentTransform(const PoseTransform_t& parent, bool forDrawing, const char* name,
		PoseTransform_t& out) override;
	const ModelConfigList_t* GetModelConfigList() override;
	virtual int32 GetLodLevel() { return m_nLodLevel; }
	// Recomputes the bounds and the eye attributes under a new change count.
	virtual void Rebuild(bool full);
	// Host hooks.
	virtual bool IsEditorOnlyModel() { return false; }
	virtual bool HidePhysicsOverlay() { return false; }
	virtual IPhysicsWorld* GetPhysicsWorld() { return nullptr; }
	virtual int32 GetShadowMode(CToolRenderContext* /*context*/, const ModelDrawParams_t* /*params*/,
		CSceneObject* /*object*/)
	{
		return 0;
	}
	virtual bool ShouldDraw() { return true; }
	virtual void GetWorldTransform(matrix3x4_t& out) { SetIdentityMatrix3x4(out); }
	virtual CToolRenderable* GetToolRenderable() { return nullptr; }
	virtual const CLatticeDeformer* GetDeformation() { return nullptr; }
	// No class answers it and nothing asks it.
	virtual bool GetUnusedHostFlag() { return false; }
	virtual const CBonePoseSet* GetHostPose() { return nullptr; }
	virtual int32 GetHostPoseSerial() { return 0; }
	virtual uint32 GetRaytraceEnvironmentFlags() { return 0; }
	virtual bool ShouldRenderToCubemaps() { return true; }
	virtual bool ShouldRenderWithDynamic() { return false; }
	virtual bool IsEmissive() { return true; }
	virtual float GetEmissiveLightingBoost() { return 1.0f; }
	virtual bool ShouldDisableInLowQuality() { return false; }
	virtual float GetFadeMinDistance() { return -1.0f; }
	virtual float GetFadeMaxDistance() { return -1.0f; }
	virtual int32 GetFadeMode() { return 0; }
	virtual void OnModelReloaded() {}
	virtual void OnInstanceChanged() {}
	virtual uint64 GetRenderFlags(CToolRenderContext* /*context*/) { return 0; }
	virtual bool ShouldSkipDraw(CToolRenderContext* /*context*/) { return false; }
	virtual void OnPoseUpdated() {}
	virtual void OnAnimationStarted() {}
	virtual void OnAnimationStopped() {}
	virtual bool IsStaticProp() { return false; }
	virtual bool ShouldSimulateSoftbody() { return true; }
	virtual void GetDebugName(CBufferString* /*out*/) {}
	virtual bool ShowSkeleton() { return false; }
	virtual bool ShowTriangles() { return false; }
	virtual bool GetTintColor(CToolRenderContext* /*context*/, uint32* /*packedColor*/) { return false; }
	virtual bool GetEditorViewFlag() { return false; }
	virtual bool ShowPhysics() { return false; }
	virtual bool ShouldHideToolsMaterials() { return false; }
	virtual bool UseRootTransform(const matrix3x4_t& /*root*/) { return false; }
	virtual bool ForceAnimationHelper() { return false; }
	virtual bool ShouldUpdateWhenHidden() { return false; }
	virtual CBaseToolsModelInstance* GetPoseParent() { return nullptr; }
	virtual bool InheritFlexFromParent() { return false; }
	// Where an attached instance sits relative to the instance it is attached to (identity for one that is not
	// attached); forDrawing as the configuration nodes take it.
	virtual void GetRelativeTransform(bool /*forDrawing*/, matrix3x4_t& out) { SetIdentityMatrix3x4(out); }

	// IAnimationHelperAnimGraphChangeLister
	void OnAnimGraphChanged(IAnimGraphInstance* graph) override;
	// IModelInstanceRenderContext: the material unchanged, nothing set up, no tint.
	void RemapDrawMaterial(ResourceHandle_t& out, const ToolRenderItem_t* /*item*/, ResourceHandle_t material) override
	{
		out = material;
	}
	void SetupDrawAttributes(const ToolRenderItem_t* /*item*/, CSceneObject* /*object*/) override {}
	bool GetDrawTint(ResourceHandle_t /*material*/, Vector& /*tint*/) override { return false; }

	// --- State the editor's helpers set that the configuration, animation and drawing code does not take over yet:
	// kept as given, so that its owners can be checked. ---
	void MarkChanged(uint32 flags)
	{
		if (!m_bLocked)
			m_nChangeMark |= flags;
	}
	uint32 GetChangeMark() const { return m_nChangeMark; }
	void ClearChangeMark() { m_nChangeMark = 0; }
	void SetLocked(bool locked) { m_bLocked = locked; }
	void SetPhysicsFlag(bool physics) { m_bPhysics = physics; }
	bool HasPhysicsFlag() const { return m_bPhysics; }
	const ModelDrawCall_t* GetDrawCall(int32 mesh, int32 drawCall) const;
	// The model's own bounds; a zero box without a model.
	void GetBounds(Vector& mins, Vector& maxs) const;
	void RefreshAttachments() { ++m_nAttachmentRefreshes; }
	int32 GetAttachmentRefreshCount() const { return m_nAttachmentRefreshes; }
	void SetSkin(const char* skin) { m_Skin = skin ? skin : ""; }
	const char* GetSkin() const { return m_Skin.Get() ? m_Skin.Get() : ""; }
	// Non-zero when the body groups changed.
	int SetBodyGroups(const CUtlVector<ModelBodyGroupChoice_t>& groups);
	const CUtlVector<ModelBodyGroupChoice_t>& GetBodyGroups() const { return m_BodyGroups; }
	void SetTint(Color tint) { m_Tint = tint; }
	Color GetTint() const { return m_Tint; }
	// True when the state changed.
	bool SetModelState(const char* state);
	const char* GetModelState() const { return m_ModelState.Get() ? m_ModelState.Get() : ""; }
	void SetLOD(int lod) { m_nLOD = lod; }
	int GetLOD() const { return m_nLOD; }
	// The values a graph parameter may take, as tools list them (tests and tools fill them).
	const CUtlVector<CUtlString>* GetAnimGraphParameterValues(const char* name) const;
	void SetAnimGraphParameterValues(const char* name, const CUtlVector<CUtlString>& values);
	int32 GetMaterialGroupIndex() const { return m_nMaterialGroup; }
	void SetMaterialGroupIndex(int32 index) { m_nMaterialGroup = index; }
	void SetRenderParameters(const CRenderAttributeBlock* block) { m_pRenderParameters = block; }
	const CRenderAttributeBlock* GetRenderParameters() const { return m_pRenderParameters; }
	// Draws with the default parameters.
	virtual void Render(CToolRenderContext* context);
	void Render(CToolRenderContext* context, const CRenderAttributeBlock* parameters);
	// 0x1 when a model is loaded, 0x2 in an orthographic view.
	uint64 GetSceneFlags(const CToolRenderContext* context) const;
	int32 GetRenderCount() const { return m_nRenderCount; }

protected:
	// The pose parent, or none (with one warning) while the chain of pose parents leads back to this instance.
	CBaseToolsModelInstance* GetPoseParentOutsideCycle();
	// Whether the animation, physics, host, a provider or a parent drives the pose.
	bool IsPoseDriven();
	bool ExtendBoneBounds(const matrix3x4_t& transform, Vector modelBox[2], Vector transformedBox[2],
		Vector& rootOffset);
	void ApplyOverrideToCurrentPose();

	Vector m_vBoundsMin{0.0f, 0.0f, 0.0f};
	Vector m_vBoundsMax{0.0f, 0.0f, 0.0f};
	int32 m_nSerialNumber;
	int32 m_nChangeCount = 0;
	CToolStrongHandle m_hModel;
	uint32 m_nFlags = 0;
	CModelRayTraceData m_RaytraceData;
	uint8 m_nRaytraceDataDirty = 0;
	bool m_bHasBoneAttachedObjects = false;
	CToolStrongHandle m_hAnimGraph;
	CUtlMap<CUtlString, CUtlString, uint16, ToolModelGraphParameterLess_t> m_AnimGraphParameters{0, 1};
	CUtlString m_sDefaultSequence;
	CUtlString m_sSequence;
	IAnimationHelper* m_pAnimationHelper = nullptr;
	IModelPoseProvider* m_pPoseProvider = nullptr;
	float m_flPlaybackRate = 1.0f;
	bool m_bAnimating = false;
	// Place in the manager's animating list, -1 when not in it; kept by the manager alone.
	int32 m_nAnimatingListIndex = -1;
	matrix3x4_t m_RootTransform;
	bool m_bRootTransformValid = false;
	bool m_bAnimationTickActive = false;
	bool m_bPoseDirty = false;
	bool m_bFlexDirty = false;
	int32 m_nPoseMapSerial = 0;
	CUtlVector<PoseTransform_t> m_BasePose;
	CUtlVector<PoseTransform_t> m_CurrentPose;
	CUtlVector<float> m_FlexWeights;
	CThreadSpinMutex m_PoseLock{"CBaseToolsModelInstance::m_PoseLock"};
	uint32 m_nParentFlexCrc = 0;
	bool m_bAttachmentsDirty = true;
	CUtlVector<PoseTransform_t> m_AttachmentTransforms;
	CThreadSpinMutex m_AttachmentLock{"CBaseToolsModelInstance::m_AttachmentLock"};
	CUtlVector<PoseTransform_t> m_PoseOverride;
	CUtlVector<float> m_FlexOverride;
	CUtlVector<CBaseToolsModelInstance*> m_AttachedInstances;
	// Owned; deleted when the animation helper goes.
	IAnimTagListener* m_pAnimTagListener = nullptr;
	IPhysicsSoftbody* m_pSoftbody = nullptr;
	const PhysicsModelData_t* m_hPhysicsData = nullptr;
	float m_flSoftbodyTime = 0.0f;
	int32 m_nLodLevel = -1;
	CRenderAttributeBlock m_RenderParameters;
	CModelState m_PendingGroupConfig;
	CModelState m_AppliedGroupConfig;
	bool m_bGroupConfigDirty = true;
	CThreadSpinMutex m_GroupConfigLock{"CBaseToolsModelInstance::m_GroupConfigLock"};
	bool m_bUseFixedMeshGroupMask = false;
	uint64 m_nFixedMeshGroupMask = 0;
	bool m_bHasAttachedModels = true;
	// A pose-parent cycle was reported (once while it lasts).
	bool m_bPoseParentCycleWarned = false;
	// The model-configuration preview; owner and host are the instance itself.
	CModelPreviewAttachedModelSet m_AttachedModelSets;

	// Drawing (modelinstancedraw.cpp).
	void DrawInstance(CToolRenderContext* context, const ModelDrawParams_t& params);
	// The debug meshes of the model's physics data, when the physics system gives them.
	void DrawPhysicsOverlay(CToolRenderContext* context, const ModelDrawParams_t& params);
	void DrawTriangles(CToolRenderContext* context);
	void PlaceSceneObject(CToolRenderContext* context, const ModelDrawParams_t& params, CSceneObject* object);
	void AddBoneAttachedObjects(CModelInstanceSceneObjectContainer* container, CToolRenderContext* context,
		const ModelDrawParams_t& params);
	// Ray-trace data of the current mask, world transform and deformation (cleared with flag 0x1000).
	void BuildRaytraceData();
	// Registers the model's bone-attached objects with the scene system once.
	void RegisterBoneAttachedObjects();
	// Gives the registration of the model shown back to the scene system before the model goes.
	void UnregisterBoneAttachedObjects();
	// A copy of the current pose, taken under the pose lock.
	void CopyPose(bool current, CUtlVector<PoseTransform_t>& out);

private:
	friend void PushPoseToSceneObjects(CBaseToolsModelInstance* instance);
	friend CSceneObject* CreateModelSceneObject(CBaseToolsModelInstance* instance, CToolRenderContext* context,
		const ModelDrawParams_t& params, ISceneWorld* world, CSceneObject** animatable);
	friend void ApplyDrawCallOverrides(CBaseToolsModelInstance* instance, CToolRenderContext* context,
		const ModelDrawParams_t& params, CSceneObject* object);
	friend class CToolModelInstance_ConfigNode;
	friend class CModelInstanceManager;
	friend class CToolModelInstance_MaterialAttributeTagListener;
	friend int32 RemoveAttachedInstance(CBaseToolsModelInstance* parent, CBaseToolsModelInstance* node, bool quiet);

	void ReleasePhysicsData();
	// Creates the animation helper when the instance needs one (else removes it and the tag listener), gives it the
	// model and chooses the sequence again.
	void SetUpAnimationHelper();
	void DestroyAnimationHelper();
	// The graph a name stands for ("" the model's own); false when it cannot be had (a model without a graph of its
	// own included).
	bool ResolveAnimGraph(const char* name, ToolResourceHandle_t& out);
	bool BindAnimGraph(const CModel* model, const char* name);
	// Destroys the softbody through its world (or reports the leak) and forgets it.
	void DropSoftbody();
	void SetSoftbodyTransform(bool teleport);

	// The helpers' state above.
	uint32 m_nChangeMark = 0;
	bool m_bLocked = false;
	bool m_bPhysics = false;
	int32 m_nAttachmentRefreshes = 0;
	CUtlString m_Skin;
	CUtlVector<ModelBodyGroupChoice_t> m_BodyGroups;
	Color m_Tint{255, 255, 255, 255};
	CUtlString m_ModelState;
	int m_nLOD = 0;
	struct GraphParameter_t
	{
		CUtlString m_Name;
		CUtlVector<CUtlString> m_Values;
	};
	CUtlVector<GraphParameter_t> m_GraphParameters;
	int32 m_nMaterialGroup = 0;
	const CRenderAttributeBlock* m_pRenderParameters = nullptr;
	int32 m_nRenderCount = 0;
};

// Completes a model-space pose (count transforms, changed in place) with the pose constraints of the model's physics
// data: the bones not yet set (bit clear in set, one bit per bone in 32-bit words; null for none) take the
// constraints' answers, then follow their parents. False when the model has no constraint set.
bool ApplyPoseConstraints(const CModel* model, const PoseTransform_t& root, int32 count, PoseTransform_t* pose,
	uint32* set);
