// The tool model instance: construction and destruction, the life cycle (Init, SetModel), the frame update, the
// group configuration and the configuration-preview host.
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>

#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/posebufferview.h>
#include <toolrenderutils/physicsservices.h>
#include <toolrenderutils/toolmodelinstance/modelinstancecontainer.h>
#include <toolrenderutils/toolmodelinstance/modelinstancemanager.h>
#include <toolrenderutils/toolmodelinstance/modelinstancesceneobjects.h>

#include <cstring>

namespace
{
// Only the main thread creates instances.
int32 s_nLastSerialNumber = 0;

// The animated render attributes of each container's model, evaluated from the helper's pose buffer, go into the
// container's render attributes.
void StoreAnimatedAttributes(CBaseToolsModelInstance& instance, const IAnimationHelper& helper)
{
	// Without a resource system no container's model can be resolved, so the stored attributes
	// stay as they were.
	IToolResourceSystem* resources = GetToolResourceSystem();
	if (!resources)
		return;
	CPoseBufferView view;
	helper.GetPoseBufferView(view);
	CUtlVector<CModelInstanceSceneObjectContainer*> containers;
	instance.GetSceneObjectContainers(containers);
	for (CModelInstanceSceneObjectContainer* container : containers)
	{
		// The model comes from the container, not from the instance, so each container's values
		// follow the model it shows; one whose model data is not available is skipped.
		const ToolResourceHandle_t handle = container->GetModelHandle();
		const auto* shown = handle ? static_cast<const CModel*>(resources->GetData(handle)) : nullptr;
		if (!shown)
			continue;
		// A fresh copy per container: a model filled in for one container must not carry over to
		// the next.
		CPoseBufferView modelView = view;
		if (!modelView.m_pModel)
			modelView.m_pModel = shown;
		for (int32 i = 0; i < shown->GetAnimatedAttributeCount(); ++i)
		{
			Vec4D<float> value;
			shown->EvaluateAnimatedAttribute(value, i, modelView);
			container->m_RenderParameters.SetVector(shown->GetAnimatedAttribute(i)->m_nToken,
				RenderVectorValue_t::FromFloats(value.x, value.y, value.z, value.w));
		}
	}
}
} // namespace

// Byte-wise and case-sensitive, so "Zoom" sorts before "aim" ('Z' is 90, 'a' is 97), and names
// that differ only in case are separate keys.
bool ToolModelGraphParameterLess_t::operator()(const CUtlString& a, const CUtlString& b) const
{
	return std::strcmp(a.Get(), b.Get()) < 0;
}

// The counter is raised before it is read, so the first instance gets 1, not 0.
CBaseToolsModelInstance::CBaseToolsModelInstance() : m_nSerialNumber(++s_nLastSerialNumber)
{
	SetIdentityMatrix3x4(m_RootTransform);
}

// The attached sets go first, while the softbody, helper and physics data of this instance still
// exist. Virtual calls made from here reach this class's versions, because the derived part is
// already destroyed.
CBaseToolsModelInstance::~CBaseToolsModelInstance()
{
	if (!HasFlags(TOOL_MODEL_INSTANCE_NO_ATTACHED_MODEL_SETS))
		m_AttachedModelSets.ReleaseAll();
	DropSoftbody();
	m_RaytraceData.Clear();
	UnregisterBoneAttachedObjects();
	CModelInstanceManager::Get().RemoveInstance(this);
	delete m_pAnimTagListener;
	m_pAnimTagListener = nullptr;
	DestroyAnimationHelper();
	ReleasePhysicsData();
}

void CBaseToolsModelInstance::Init(uint32 flags, const char* defaultSequence)
{
	// A null or empty name keeps the default sequence already stored.
	if (defaultSequence && *defaultSequence)
		m_sDefaultSequence = defaultSequence;
	CModelInstanceManager::Get().AddInstance(this);
	// The flags must be stored before the flag tests further down decide about the attached model
	// sets.
	m_nFlags = flags;
	m_flPlaybackRate = 1.0f;
	m_bAnimating = false;
	// Init runs once after construction; were it run again, a helper made before is given back, not leaked.
	DestroyAnimationHelper();
	m_pSoftbody = nullptr;
	SetUpAnimationHelper();
	if (!HasFlags(TOOL_MODEL_INSTANCE_NO_ATTACHED_MODEL_SETS))
	{
		// The host is set even when the spawn set is not wanted; only the spawn configuration
		// itself is optional.
		m_AttachedModelSets.SetHost(this, this);
		if (!HasFlags(TOOL_MODEL_INSTANCE_NO_SPAWN_SET))
			m_AttachedModelSets.AddOrRemove(kSpawnConfiguration, true, nullptr);
	}
}

// Looks the data up anew on each call and gives null when there is no resource system, no handle
// or no data, so callers test the result.
const CModel* CBaseToolsModelInstance::GetModel() const
{
	IToolResourceSystem* resources = GetToolResourceSystem();
	const ToolResourceHandle_t handle = m_hModel.Get();
	return resources && handle ? static_cast<const CModel*>(resources->GetData(handle)) : nullptr;
}

void CBaseToolsModelInstance::ReleasePhysicsData()
{
	ReleaseModelPhysicsData(m_hPhysicsData);
}

void CBaseToolsModelInstance::SetModel(ToolResourceHandle_t model)
{
	// Setting the same handle again does no work at all: no new helper, no rebuild, and the
	// softbody is kept.
	if (model == m_hModel.Get())
		return;
	// The registration belongs to the model shown so far; the rebuild registers the new one's.
	UnregisterBoneAttachedObjects();
	m_hModel.Set(model);
	// Made after the handle has changed, so that it is set up for the new model.
	SetUpAnimationHelper();
	Rebuild(false);
	// The physics data is held only while it describes a softbody.
	DestroySoftbody();
}

void CBaseToolsModelInstance::Update(float frameTime, bool advance, int32 explicitSteps, void* stepData0,
	void* stepData1, int32 stepValue)
{
	CBaseToolsModelInstance* target = GetPoseParent();
	// Reasons to run even when nothing is animating: physics data, an outside pose source, a pose
	// parent to follow, or steps asked for explicitly. They lift the checks on animation, helper
	// and sequences, but not those on the model and on visibility.
	const bool mustRun = m_hPhysicsData || m_pPoseProvider || target || explicitSteps > 0;
	if (!m_bAnimating && !mustRun && !ForceAnimationHelper())
		return;
	const CModel* model = GetModel();
	if (!model)
		return;
	if (!ShouldDraw() && !ShouldUpdateWhenHidden())
		return;
	if (!m_pAnimationHelper && !mustRun)
		return;
	// A model without sequences has nothing of its own to play, but attached instances are updated
	// only through this function, so their presence keeps it going.
	if (model->GetSequenceCount() == 0 && !mustRun && m_AttachedInstances.IsEmpty())
		return;

	// The scaled time is also what attached instances receive, and they scale it again by their
	// own rate: 0.1 s at rate 0.5 here and 0.5 there advances them by 0.025 s.
	frameTime *= m_flPlaybackRate;
	SetIdentityMatrix3x4(m_RootTransform);
	// A pose override holds this instance still: the softbody is not stepped, and attached
	// instances are told not to advance either.
	const bool advanceOwn = advance && m_PoseOverride.IsEmpty();
	m_bRootTransformValid = explicitSteps > 0;

	if (m_pAnimationHelper)
	{
		const AnimationStepRecord_t steps{explicitSteps, stepData0, stepData1, stepValue};
		m_pAnimationHelper->Advance(frameTime, &m_RootTransform, steps, GetLodLevel(), !advanceOwn);
		if (model->HasAnimatedAttributes())
			StoreAnimatedAttributes(*this, *m_pAnimationHelper);
	}
	if (model->GetBoneCount() > 0)
	{
		m_bPoseDirty = true;
		UpdateSoftbody();
		if (advanceOwn)
			StepSoftbody(frameTime);
		OnPoseUpdated();
	}
	if (model->GetFlexControllerCount() > 0)
		m_bFlexDirty = true;
	// The drawn scene objects are retained until the next redraw: the new pose and weights go to them now.
	PushPoseToSceneObjects(this);

	// Runs after the own pose is finished, so an instance that follows this one reads the pose of
	// this frame. The state is pushed even if the attached Update returned early.
	for (CBaseToolsModelInstance* attached : m_AttachedInstances)
	{
		attached->Update(frameTime, advanceOwn, 0, nullptr, nullptr, 0);
		attached->PushSceneObjectState();
	}
	if (ShowTriangles())
		OnInstanceChanged();
}

// Brings the applied configuration up to date and returns what Assign reports as changed. The
// result is handed out once: the call that clears the dirty flag gets it, and further calls return
// 0 until the flag is set again.
uint32 CBaseToolsModelInstance::ResolveGroupConfig()
{
	CAutoLockT<CThreadSpinMutex> lock(m_GroupConfigLock);
	if (!m_bGroupConfigDirty)
		return 0;
	// Merging works on a copy, so choices made by attached models never end up in the pending
	// configuration.
	CModelState resolved = m_PendingGroupConfig;
	if (!HasFlags(TOOL_MODEL_INSTANCE_NO_ATTACHED_MODEL_SETS) && m_bHasAttachedModels)
		m_AttachedModelSets.MergeInto(resolved);
	const uint32 changes = m_AppliedGroupConfig.Assign(resolved);
	m_bGroupConfigDirty = false;
	return changes;
}

uint64 CBaseToolsModelInstance::GetMeshGroupMask()
{
	// A fixed mask bypasses the configuration and leaves a pending change unresolved.
	if (m_bUseFixedMeshGroupMask)
		return m_nFixedMeshGroupMask;
	ResolveGroupConfig();
	return CModel::ComputeMeshGroupMask(m_AppliedGroupConfig.m_BodyGroupChoices, GetModel());
}

// Points at the member itself, so the contents change with a later resolve.
const CModelState* CBaseToolsModelInstance::GetAppliedGroupConfig()
{
	ResolveGroupConfig();
	return &m_AppliedGroupConfig;
}

void CBaseToolsModelInstance::Rebuild(bool /*full*/)
{
	++m_nChangeCount;
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	// These bounds cover the state before the attached sets are reapplied; they are computed again
	// below.
	m_vBoundsMin = m_vBoundsMax = Vector(0.0f, 0.0f, 0.0f);
	ComputeBounds(identity, m_vBoundsMin, m_vBoundsMax);
	{
		// Only the cached poses and weights are dropped. The pose and flex overrides survive a
		// rebuild.
		CAutoLockT<CThreadSpinMutex> lock(m_PoseLock);
		m_BasePose.RemoveAll();
		m_CurrentPose.RemoveAll();
		m_FlexWeights.RemoveAll();
	}
	m_nRaytraceDataDirty = 0;
	BuildRaytraceData();
	m_bGroupConfigDirty = true;
	OnInstanceChanged();
	if (!HasFlags(TOOL_MODEL_INSTANCE_NO_ATTACHED_MODEL_SETS))
	{
		// Attached instances change the bounds.
		m_AttachedModelSets.ReapplyAll();
		// Set again because a resolve during ReapplyAll may have cleared it before all sets were
		// in place.
		m_bGroupConfigDirty = true;
		OnInstanceChanged();
		m_vBoundsMin = m_vBoundsMax = Vector(0.0f, 0.0f, 0.0f);
		ComputeBounds(identity, m_vBoundsMin, m_vBoundsMax);
		OnInstanceChanged();
	}
	SetupEyeAttributes();
	RegisterBoneAttachedObjects();
}

// A null pointer or a count of 0 or less removes the override, which lets Update advance the
// animation again.
void CBaseToolsModelInstance::SetPoseOverride(const PoseTransform_t* pose, int32 count)
{
	CAutoLockT<CThreadSpinMutex> lock(m_PoseLock);
	m_PoseOverride.RemoveAll();
	if (pose && count > 0)
		m_PoseOverride.AddMultipleToTail(count, pose);
}

// Cleared in the same way as the pose override, but it does not stop Update from advancing.
void CBaseToolsModelInstance::SetFlexOverride(const float* weights, int32 count)
{
	CAutoLockT<CThreadSpinMutex> lock(m_PoseLock);
	m_FlexOverride.RemoveAll();
	if (weights && count > 0)
		m_FlexOverride.AddMultipleToTail(count, weights);
}

// Handing out the pointer does not mark the configuration dirty; edits reach the applied one at
// the next resolve that finds the flag set.
KeyValues3* CBaseToolsModelInstance::GetModelConfigValues()
{
	return &m_PendingGroupConfig.m_ConfigValues;
}

// Answers configuration nodes whose target index is -1, meaning this instance rather than one of
// its attached ones.
bool CBaseToolsModelInstance::ComputeConfigAttachmentTransform(const PoseTransform_t& parent, bool forDrawing,
	const char* name, PoseTransform_t& out)
{
	return GetBoneOrAttachmentTransform(parent, forDrawing, name, out, nullptr);
}

const ModelConfigList_t* CBaseToolsModelInstance::GetModelConfigList()
{
	const CModel* model = GetModel();
	return model ? model->m_pModelConfigList : nullptr;
}
