// The animation of a tool model instance: its animation helper, the sequence it plays (by index, name, activity or
// the fallback chain), the animation graph bound in place of sequences with the parameters set on the instance, and
// the softbody it keeps in its host's physics world.
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>

#include <toolrenderutils/activities.h>
#include <toolrenderutils/animationservices.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/physicsservices.h>
#include <toolrenderutils/toolmodelinstance/configurationnode.h>
#include <toolrenderutils/toolmodelinstance/modelinstancemanager.h>

#include <keyvalues3/resourcename.h>
#include <mathlib/transform.h>
#include <plinth0/bufferstring.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_math.h>
#include <plinth0/strtools_text.h>

#include <algorithm>
#include <cstring>

namespace
{
constexpr float kGraphUpdateInterval = 1.0f / 60.0f;
// A tenth of a millisecond: a non-zero step for the graph that hardly advances its time.
constexpr float kGraphSettleStep = 0.0001f;
constexpr float kSoftbodyFixedStep = 1.0f / 60.0f;
constexpr char kSoftbodyLeakWarning[] = "~CModelInstance destructor: leaking softbody because physics world disappeared\n";

// A sequence by name, else one of the activity of that name picked by weight; -1 when neither.
int32 FindSequenceOrActivity(const CModel* model, const char* name)
{
	// The sequence lookup comes first, so a sequence wins over an activity of the same name.
	int32 index = model->LookupSequence(name);
	if (index != -1)
		return index;
	const int32 activity = FindActivityByName(model, name);
	return activity != -1 ? SelectWeightedSequence(model, activity, nullptr, 0) : -1;
}

bool EndsWithIgnoringCase(const char* text, const char* end)
{
	const size_t length = std::strlen(text), endLength = std::strlen(end);
	// The length test must come first: with a text shorter than the ending, the pointer would
	// start before the text.
	return length >= endLength && !Z_stricmp_fast(text + length - endLength, end);
}

bool IsUsableResource(IToolResourceSystem* resources, ToolResourceHandle_t handle)
{
	// A loaded status is not enough, since a resource can be loaded and still carry the failed
	// flag.
	return handle && resources->GetStatus(handle) == TOOL_RESOURCE_STATUS_LOADED &&
		   !(resources->GetFlags(handle) & TOOL_RESOURCE_FLAG_FAILED);
}

// The position, rotation and largest axis scale of a world transform.
void SplitWorldTransform(const matrix3x4_t& world, Vector& position, Quaternion& rotation, Vector& scales)
{
	matrix3x4_t axes;
	// The scale is split off first because a quaternion can hold only the rotation left in the
	// axes.
	scales = SplitMatrixScale(world, axes);
	rotation = Matrix3x4ToQuaternion(axes);
	position = Vector(world[0][3], world[1][3], world[2][3]);
}
} // namespace

void CBaseToolsModelInstance::SetUpAnimationHelper()
{
	const CModel* model = GetModel();
	// ForceAnimationHelper overrides both the flag and the model test. Otherwise the flag must be
	// clear and the model must have at least one sequence.
	const bool needed = ForceAnimationHelper() ||
						(!HasFlags(TOOL_MODEL_INSTANCE_NO_ANIMATION_HELPER) && model && model->GetFirstSequence() != -1);
	if (!needed)
	{
		delete m_pAnimTagListener;
		m_pAnimTagListener = nullptr;
		DestroyAnimationHelper();
		return;
	}
	IAnimationSystemUtils* utils = GetAnimationSystemUtils();
	// An existing helper is kept and only given the model again below, so the graph change
	// listener is registered once per helper.
	if (!m_pAnimationHelper && utils)
	{
		m_pAnimationHelper = utils->CreateAnimationHelper(model);
		if (m_pAnimationHelper)
			m_pAnimationHelper->RegisterGraphChangeListener(this);
	}
	if (m_pAnimationHelper)
		m_pAnimationHelper->SetModel(model);
	// SetSequence writes m_sSequence, so it is given a copy instead of the text it is about to
	// overwrite.
	const CUtlString sequence(m_sSequence);
	SetSequence(sequence.Get());
}

void CBaseToolsModelInstance::DestroyAnimationHelper()
{
	if (!m_pAnimationHelper)
		return;
	// The helper belongs to the animation system and goes back to it rather than being deleted.
	// The callers delete the tag listener before this.
	if (IAnimationSystemUtils* utils = GetAnimationSystemUtils())
		utils->DestroyAnimationHelper(m_pAnimationHelper);
	m_pAnimationHelper = nullptr;
}

// Tears down what was built from the old model data, then builds it again. m_sSequence is not
// touched before SetUpAnimationHelper, which therefore looks up the same sequence in the reloaded
// model and uses the fallback chain if it is gone.
void CBaseToolsModelInstance::ResetAfterModelReload()
{
	DestroySoftbody();
	{
		// CopyPose reads both poses under this lock, so they are emptied under it too.
		CAutoLockT<CThreadSpinMutex> lock(m_PoseLock);
		m_BasePose.RemoveAll();
		m_CurrentPose.RemoveAll();
	}
	delete m_pAnimTagListener;
	m_pAnimTagListener = nullptr;
	DestroyAnimationHelper();
	SetUpAnimationHelper();
	Update(0.0f, false, 0, nullptr, nullptr, 0);
}

// Accepts an invalid index such as -1: the helper still receives it, but the instance then counts
// as not animating and leaves the manager's list.
void CBaseToolsModelInstance::SetSequenceIndex(int32 index)
{
	bool valid = false;
	const CModel* model = GetModel();
	if (model && m_pAnimationHelper)
	{
		valid = model->IsValidSequence(index);
		m_pAnimationHelper->SetSequence(index);
		m_pAnimationHelper->SetPlaybackSetting(2);
	}
	// A zero step brings the pose to the new sequence without advancing time.
	Update(0.0f, false, 0, nullptr, nullptr, 0);
	// The list is touched only when validity flips. Going from valid sequence 3 to valid sequence
	// 5 ends here, while going from 3 to -1 removes the instance.
	if (valid == m_bAnimating)
		return;
	m_bAnimating = valid;
	if (valid)
	{
		Update(0.0f, false, 0, nullptr, nullptr, 0);
		CModelInstanceManager::Get().AddAnimatingInstance(this);
	}
	else
		CModelInstanceManager::Get().RemoveAnimatingInstance(this);
}

// Returns the index really chosen, which for a null, empty or unknown name is the one from
// ResetSequence.
int32 CBaseToolsModelInstance::SetSequence(const char* name)
{
	const CModel* model = GetModel();
	if (name && *name && model)
	{
		const int32 index = FindSequenceOrActivity(model, name);
		if (index != -1)
		{
			// The requested text is stored, not the sequence found, so an activity name is picked
			// by weight again at the next setup.
			m_sSequence = name;
			SetSequenceIndex(index);
			return index;
		}
	}
	m_sSequence.Set("");
	return ResetSequence();
}

int32 CBaseToolsModelInstance::ResetSequence()
{
	const CModel* model = GetModel();
	if (!model)
	{
		// With no model the index cannot be valid, so this call takes an animating instance off
		// the list.
		SetSequenceIndex(0);
		return 0;
	}
	// The default sequence is tried first, then the flags. If it is unset or not found,
	// NO_DEFAULT_SEQUENCE gives -1 even when SEQUENCE_ZERO is set as well, because it is tested
	// first; with neither flag the model's preview sequence is used.
	int32 index = -1;
	if (!m_sDefaultSequence.IsEmpty())
		index = FindSequenceOrActivity(model, m_sDefaultSequence.Get());
	if (index == -1)
	{
		if (HasFlags(TOOL_MODEL_INSTANCE_NO_DEFAULT_SEQUENCE))
			index = -1;
		else if (HasFlags(TOOL_MODEL_INSTANCE_SEQUENCE_ZERO))
			index = 0;
		else
			index = model->GetDefaultPreviewSequence();
	}
	SetSequenceIndex(index);
	return index;
}

// Returns true only with a usable graph in out, which is null on every failure. The instance must
// have a model when the name is null or empty, because the model is then asked for its own graph;
// SetAnimGraph checks this beforehand.
bool CBaseToolsModelInstance::ResolveAnimGraph(const char* name, ToolResourceHandle_t& out)
{
	out = nullptr;
	const CModel* model = GetModel();
	CUtlString wanted(name ? name : "");
	if (wanted.IsEmpty())
	{
		// The model's own graph; a model without one leaves the binding as it was.
		wanted = model->GetAnimGraph();
		if (wanted.IsEmpty())
			return false;
	}
	CBufferString fixed;
	// The extension is tested on the fixed-up name, since that is the one used for the lookup.
	if (!FixupResourceNameTo(wanted.Get(), fixed) || !*fixed.Get())
		return false;
	IToolResourceSystem* resources = GetToolResourceSystem();
	if (!resources || !EndsWithIgnoringCase(fixed.Get(), ".zanmgrph"))
		return false;
	ToolResourceHandle_t handle = resources->FindResource(fixed.Get(), false);
	// The loading scope is entered only when the plain lookup finds nothing usable. The result is
	// tested again afterwards because this second attempt can fail too.
	if (!IsUsableResource(resources, handle))
	{
		resources->BeginLoadingScope("ModelInstance");
		handle = resources->FindResource(fixed.Get(), true);
		resources->EndLoadingScope();
	}
	if (!IsUsableResource(resources, handle))
		return false;
	out = handle;
	return true;
}

bool CBaseToolsModelInstance::SetAnimGraph(const char* name)
{
	const CModel* model = GetModel();
	if (!model || !m_pAnimationHelper)
		return false;
	// The helper's current graph instance stays alive for the length of the call.
	IAnimGraphInstance* held = m_pAnimationHelper->GetCurrentGraphInstance();
	const bool bound = BindAnimGraph(model, name);
	if (held)
		held->Release();
	return bound;
}

bool CBaseToolsModelInstance::BindAnimGraph(const CModel* model, const char* name)
{
	ToolResourceHandle_t graph = nullptr;
	if (!ResolveAnimGraph(name, graph))
		return false;
	// Asking for the graph already bound changes nothing and returns false, so false does not
	// always mean an error.
	if (graph == m_hAnimGraph.Get())
		return false;
	m_hAnimGraph.Set(graph);
	IToolResourceSystem* resources = GetToolResourceSystem();
	const auto* data = graph && resources ? static_cast<const IAnimGraph*>(resources->GetData(graph)) : nullptr;
	if (!data)
		return false;
	const char* baseModel = data->GetBaseModelName();
	const char* modelName = model->GetName() ? model->GetName() : "";
	// A graph is accepted only for the model it names as its base. Case is ignored and a null name
	// counts as empty.
	if (Z_stricmp_fast(baseModel ? baseModel : "", modelName))
	{
		if (LoggingSystem_IsChannelEnabled(LOG_GENERAL, LS_WARNING))
			LoggingSystem_Log(LOG_GENERAL, LS_WARNING, "Animgraph Model base mismatch %s, %s\n", modelName,
				baseModel ? baseModel : "");
		return false;
	}
	IAnimGraphInstance* instance =
		const_cast<IAnimGraph*>(data)->CreateInstance(g_IdentityTransform, model, kGraphUpdateInterval, data->GetDefaults());
	if (!instance)
		return false;
	m_pAnimationHelper->BindGraphInstance(instance);
	// This drops the reference from CreateInstance; from here on the graph is reached through the
	// helper.
	instance->Release();
	// Parameters set on the instance apply to every new graph instance, in the order they were first set.
	for (int32 i = 0; i < m_AnimGraphParameters.MaxElement(); ++i)
	{
		// MaxElement bounds the slots and is not a count of entries, so free slots have to be
		// skipped.
		if (!m_AnimGraphParameters.IsValidIndex(uint16(i)))
			continue;
		// Key and value are copied because SetAnimGraphParameter replaces this same map entry
		// while it runs.
		const CUtlString parameter(m_AnimGraphParameters.Key(uint16(i)));
		const CUtlString value(m_AnimGraphParameters.Element(uint16(i)));
		// Passing false avoids an update per parameter; the single settling step after the loop
		// covers them all.
		SetAnimGraphParameter(parameter.Get(), value.Get(), false);
	}
	Update(kGraphSettleStep, true, 0, nullptr, nullptr, 0);
	CModelInstanceManager::Get().AddAnimatingInstance(this);
	return true;
}

void CBaseToolsModelInstance::SetAnimGraphParameter(const char* name, const char* value, bool update)
{
	const CUtlString key(name ? name : "");
	const CUtlString text(value ? value : "");
	// The parameter is recorded even with no helper or graph, so that BindAnimGraph can apply it
	// to a later one.
	m_AnimGraphParameters.InsertOrReplace(key, text);
	if (!m_pAnimationHelper)
		return;
	if (IAnimGraphInstance* graph = m_pAnimationHelper->GetCurrentGraphInstance())
	{
		graph->SetParameterFromText(key.Get(), text.Get());
		// GetCurrentGraphInstance hands out a reference, which is returned before the update runs.
		graph->Release();
		if (update)
			Update(kGraphSettleStep, true, 0, nullptr, nullptr, 0);
	}
}

const char* CBaseToolsModelInstance::GetAnimGraph() const
{
	IToolResourceSystem* resources = GetToolResourceSystem();
	const char* name = resources && m_hAnimGraph.IsValid() ? resources->GetName(m_hAnimGraph.Get()) : nullptr;
	return name ? name : "";
}

bool CBaseToolsModelInstance::HasAnimGraphInstance() const
{
	IAnimGraphInstance* graph = m_pAnimationHelper ? m_pAnimationHelper->GetCurrentGraphInstance() : nullptr;
	if (graph)
		graph->Release();
	// After the release the pointer is only compared with null, not followed.
	return graph != nullptr;
}

// Returns null for a parameter that was not set and "" for one set to empty text. The text belongs
// to the map entry, so copy it before setting the parameter again.
const char* CBaseToolsModelInstance::GetAnimGraphParameter(const char* name) const
{
	const uint16 index = m_AnimGraphParameters.Find(CUtlString(name ? name : ""));
	return m_AnimGraphParameters.IsValidIndex(index) ? m_AnimGraphParameters.Element(index).Get() : nullptr;
}

bool CBaseToolsModelInstance::HasPoseInput()
{
	// One source is enough, but a host pose counts only when the HOST_POSE flag is set.
	return m_pAnimationHelper || m_pPoseProvider || GetPoseParent() ||
		   (HasFlags(TOOL_MODEL_INSTANCE_HOST_POSE) && GetHostPose());
}

void CBaseToolsModelInstance::DropSoftbody()
{
	if (!m_pSoftbody)
		return;
	// Only the world that holds the softbody can destroy it. If that world is gone, the pointer is
	// dropped with a warning.
	if (IPhysicsWorld* world = m_pSoftbody->GetWorld())
		world->DestroySoftbody(m_pSoftbody);
	else
		Warning("%s", kSoftbodyLeakWarning);
	m_pSoftbody = nullptr;
}

void CBaseToolsModelInstance::SetSoftbodyTransform(bool teleport)
{
	matrix3x4_t world;
	GetWorldTransform(world);
	Vector position, scales;
	Quaternion rotation;
	SplitWorldTransform(world, position, rotation, scales);
	// The softbody takes one scale, so the largest axis is used: scales of 1, 2 and 4 give 4.
	m_pSoftbody->SetTransform(position, std::max({scales.x, scales.y, scales.z}), rotation, teleport);
}

// Brings the softbody in line with ShouldSimulateSoftbody. One call either drops or creates, so
// replacing a softbody takes a drop first and a later call to create the new one.
void CBaseToolsModelInstance::UpdateSoftbody()
{
	const bool wanted = ShouldSimulateSoftbody();
	if (m_pSoftbody)
	{
		if (!wanted)
			DropSoftbody();
		return;
	}
	if (!wanted || !m_hPhysicsData)
		return;
	IPhysicsWorld* world = GetPhysicsWorld();
	if (!world)
		return;
	// The callback is registered before the softbody exists, so a reset of the new softbody can
	// reach OnSoftbodyReset.
	world->RegisterSoftbodyResetCallback(&CBaseToolsModelInstance::OnSoftbodyReset);
	m_pSoftbody = world->CreateSoftbody(GetModelSoftbodyDescription(m_hPhysicsData));
	if (!m_pSoftbody)
		return;
	m_pSoftbody->Enable(1);
	m_pSoftbody->ResetSettings(0, 0);
	// A new softbody is teleported to its place, whereas StepSoftbody moves it there without
	// teleporting.
	SetSoftbodyTransform(true);
	CBufferString name;
	GetDebugName(&name);
	name.Append(" : ");
	const CModel* model = GetModel();
	name.Append(model && model->GetName() ? model->GetName() : "");
	m_pSoftbody->SetDebugName(name.Get());
}

void CBaseToolsModelInstance::StepSoftbody(float dt)
{
	if (!m_pSoftbody)
		return;
	// Step receives the accumulated time and a fixed step of 1/60 second, not dt itself.
	m_flSoftbodyTime += dt;
	SetSoftbodyTransform(false);
	matrix3x4_t world;
	GetWorldTransform(world);
	matrix3x4_t axes;
	const Vector scales = SplitMatrixScale(world, axes);
	// The cube root of the product replaces the largest axis as scale: 1, 2 and 4 multiply to 8
	// and give 2, where SetSoftbodyTransform used 4.
	m_pSoftbody->SetUniformScale(Z_powf(scales.x * scales.y * scales.z, 1.0f / 3.0f));

	// The pose is updated before its base pointer is taken, because an update may resize the
	// array.
	UpdatePose();
	SoftbodyTimeRecord_t time;
	time.m_flFixedStep = kSoftbodyFixedStep;
	time.m_flSimulatedTime = m_flSoftbodyTime;
	SoftbodyPoseRecord_t pose;
	pose.m_pBones = m_CurrentPose.Base();
	pose.m_nBoneCount = m_CurrentPose.Count();
	// The root is the identity because the world placement has already gone in through
	// SetSoftbodyTransform.
	pose.m_Root = g_IdentityTransform;
	const CModel* model = GetModel();
	pose.m_nModelData = model ? model->m_nSoftbodyData : 0;
	m_pSoftbody->Step(time, pose);
}

// Besides dropping the softbody, this fetches the physics data again from the current model, so
// that UpdateSoftbody does not build from data of the model before a reload.
void CBaseToolsModelInstance::DestroySoftbody()
{
	DropSoftbody();
	const PhysicsModelData_t* previous = m_hPhysicsData;
	const CModel* model = GetModel();
	const PhysicsModelData_t* data = nullptr;
	if (model)
		model->GetPhysics(data);
	m_hPhysicsData = data;
	// The old data is released after the new is fetched, so data that is the same for both keeps a
	// reference throughout.
	ReleaseModelPhysicsData(previous);
	if (m_hPhysicsData && !GetModelSoftbodyDescription(m_hPhysicsData))
		ReleaseModelPhysicsData(m_hPhysicsData);
}

void CBaseToolsModelInstance::OnSoftbodyReset(IPhysicsSoftbody* softbody)
{
	// A reset changes the animating list (an instance whose sequence is no longer valid leaves it, and the last
	// entry takes its place), so the walk goes over a copy, skipping instances destroyed meanwhile.
	CModelInstanceManager& manager = CModelInstanceManager::Get();
	CUtlVector<CBaseToolsModelInstance*> animating;
	for (CBaseToolsModelInstance* instance : manager.GetAnimatingInstances())
		animating.AddToTail(instance);
	for (CBaseToolsModelInstance* instance : animating)
	{
		if (!manager.IsRegistered(instance))
			continue;
		// The reset rebuilds the whole instance, which also drops this softbody; UpdateSoftbody
		// can then create a new one.
		if (instance->m_pSoftbody == softbody)
			instance->ResetAfterModelReload();
	}
}
