// Drawing of tool model instances: the scene objects of one draw handed to the render context in a container, the
// physics, skeleton and triangle overlays, the state pushed into the containers of attached instances, and the
// rebuild of the ray-trace data and of the bone-attached objects.
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>

#include <toolrenderutils/meshsystem.h>
#include <toolrenderutils/modellib/meshskinning.h>
#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/posebufferview.h>
#include <toolrenderutils/physicsdebugmesh.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolmodelinstance/modeldrawparams.h>
#include <toolrenderutils/toolmodelinstance/modelinstancecontainer.h>
#include <toolrenderutils/toolmodelinstance/modelinstancesceneobjects.h>
#include <toolrenderutils/toolrendercontext.h>

#include <plinth0/globalsymbol.h>

#include <algorithm>

namespace
{
using CLock = CAutoLockT<CThreadSpinMutex>;

constexpr uint32 kStaticPropOverlayColor = 0x80FFC080;
constexpr uint32 kOverlayColor = 0x80C8E080;

// The mesh and scene systems know a model by this handle, which is not the resource handle in
// m_hModel. Null means no model or no mesh system.
ResourceHandle_t MeshSystemHandleOf(const CModel* model)
{
	IMeshSystem* meshes = GetMeshSystem();
	return meshes && model ? meshes->FindModelHandle(model) : nullptr;
}
} // namespace

// Updates the pose and copies it under the lock, so callers can use the result without holding it.
// The result is empty when there is no pose.
void CBaseToolsModelInstance::CopyPose(bool current, CUtlVector<PoseTransform_t>& out)
{
	CLock lock(m_PoseLock);
	UpdatePose();
	const CUtlVector<PoseTransform_t>& pose = current ? m_CurrentPose : m_BasePose;
	out.RemoveAll();
	if (!pose.IsEmpty())
		out.AddMultipleToTail(pose.Count(), pose.Base());
}

void CBaseToolsModelInstance::Render(CToolRenderContext* context)
{
	Render(context, ModelDrawParams_t());
}

void CBaseToolsModelInstance::Render(CToolRenderContext* context, const CRenderAttributeBlock* parameters)
{
	// Only the pointer is stored, so the block must stay alive until another one replaces it, not
	// just for this draw.
	m_pRenderParameters = parameters;
	SetParentRenderParameters(parameters);
	Render(context);
}

void CBaseToolsModelInstance::Render(CToolRenderContext* context, const ModelDrawParams_t& params)
{
	// Every draw asked of the instance counts, with whatever parameters its owner gives it.
	++m_nRenderCount;
	// A hidden instance hides its attached ones too, whereas an early return inside DrawInstance
	// does not stop them from drawing.
	if (!ShouldDraw())
		return;
	DrawInstance(context, params);
	if (!m_bHasAttachedModels)
		return;
	// Attached instances take the default parameters, whatever this draw was given.
	const ModelDrawParams_t defaults;
	for (CBaseToolsModelInstance* attached : m_AttachedInstances)
		if (attached)
			attached->Render(context, defaults);
}

// Makes one scene object, places it, hands it to the context in a new container and then fills in
// tint, bones, flexes and attributes. The order matters: bones are multiplied by the placed
// transform, and the deformer reaches only objects already added.
void CBaseToolsModelInstance::DrawInstance(CToolRenderContext* context, const ModelDrawParams_t& params)
{
	const CModel* model = GetModel();
	if (!model || !context || context->GetSceneViewKind() != TOOL_SCENE_VIEW_MAIN || ShouldSkipDraw(context))
		return;
	ISceneSystem* scene = GetSceneSystem();
	if (!scene)
		return;
	// The flag configuration nodes inherit also opens the physics overlay.
	if (HasFlags(TOOL_MODEL_INSTANCE_PASS_TO_CONFIG_NODES) && ShowPhysics() && !HidePhysicsOverlay() &&
		!params.m_bNoOverlays)
	{
		DrawPhysicsOverlay(context, params);
		// While picking, the physics overlay stands in for the model, so no model object is made.
		if (context->IsPickingEnabled())
			return;
	}

	CSceneObject* animatable = nullptr;
	CSceneObject* object = CreateModelSceneObject(this, context, params, context->GetSceneWorld(), &animatable);
	if (!object)
		return;
	// The instance sets up the draw attributes itself unless the caller supplies another render
	// context.
	IModelInstanceRenderContext* renderContext = params.m_pRenderContextOverride ? params.m_pRenderContextOverride : this;
	renderContext->SetupDrawAttributes(context->GetCurrentRenderItem(), object);
	ApplyDrawCallOverrides(this, context, params, object);
	// An id of 0 means that none was given.
	if (params.m_nObjectId != 0)
		scene->SetObjectId(object, params.m_nObjectId);
	if (context->IsOrthographicView())
		ChangeSceneObjectFlags(object, 0, MODEL_OBJECT_FLAG_PERSPECTIVE_ONLY);
	PlaceSceneObject(context, params, object);

	auto* container = new CModelInstanceSceneObjectContainer(m_hModel.Get(), m_nSerialNumber, m_nChangeCount,
		context->GetTopTransform());
	context->AddSceneObjectContainer(container);
	// The kind decides who receives flex weights below: plain objects are passed over.
	container->AddSceneObject(object, animatable ? MODEL_INSTANCE_OBJECT_ANIMATABLE : MODEL_INSTANCE_OBJECT_PLAIN);
	if (params.m_bWithBoneAttachedObjects && m_bHasBoneAttachedObjects)
		AddBoneAttachedObjects(container, context, params);
	// Lookups fall back from the object to the container, the instance and the instance's parent block.
	container->m_RenderParameters.SetParent(&m_RenderParameters);
	// PushSceneObjectState reads this to choose between the current and the base pose.
	container->m_bUsesCurrentPose = true;
	container->ApplyActiveDeformer(context);

	uint32 tint = 0;
	if (GetTintColor(context, &tint))
	{
		if (!object->m_pRenderData)
			scene->EnsureRenderData(object);
		// The low byte becomes x and the top byte is ignored: 0x004080FF gives 1.0, 0.502, 0.251,
		// with w fixed at 0.
		if (object->m_pRenderData)
			object->m_pRenderData->m_Attributes.Set(kModelTintAttributeToken,
				RenderVectorValue_t::FromFloats(float(tint & 0xFF) / 255.0f, float((tint >> 8) & 0xFF) / 255.0f,
					float((tint >> 16) & 0xFF) / 255.0f, 0.0f));
		ChangeSceneObjectFlags(object, MODEL_OBJECT_FLAG_TINT_ATTRIBUTE, 0);
	}

	CUtlVector<PoseTransform_t> pose;
	const int32 bones = model->GetBoneCount();
	if (bones > 0)
	{
		CopyPose(true, pose);
		// The pose can hold fewer bones than the model, so the smaller count limits what is read.
		const int32 n = std::min(bones, pose.Count());
		container->UploadBoneTransforms(n, pose.Base());
		if (m_bHasBoneAttachedObjects)
			container->PlaceBoneAttachedObjects(n, object->m_Transform, pose.Base());
	}
	const int32 flexes = model->GetFlexControllerCount();
	if (flexes > 0)
	{
		int32 count = 0;
		const float* weights = GetFlexWeights(&count);
		for (const ModelInstanceSceneObject_t& entry : container->m_SceneObjects)
		{
			if (!entry.m_pObject || entry.m_nKind != MODEL_INSTANCE_OBJECT_ANIMATABLE)
				continue;
			// The array takes the model's full flex count and missing weights become zero: with 4
			// flexes and 2 weights the last two are 0.
			entry.m_pObject->m_FlexWeights.SetCount(flexes);
			for (int32 i = 0; i < flexes; ++i)
				entry.m_pObject->m_FlexWeights[i] = weights && i < count ? weights[i] : 0.0f;
		}
	}

	// The values go into the container's block, which is searched before the instance's, so an
	// animated value wins over one set on the instance under the same token.
	if (m_pAnimationHelper && model->HasAnimatedAttributes())
	{
		CPoseBufferView view;
		m_pAnimationHelper->GetPoseBufferView(view);
		// A view that names no model is evaluated against this one.
		if (!view.m_pModel)
			view.m_pModel = model;
		for (int32 i = 0; i < model->GetAnimatedAttributeCount(); ++i)
		{
			Vec4D<float> value;
			model->EvaluateAnimatedAttribute(value, i, view);
			container->m_RenderParameters.SetVector(model->GetAnimatedAttribute(i)->m_nToken,
				RenderVectorValue_t::FromFloats(value.x, value.y, value.z, value.w));
		}
	}

	if (ShowSkeleton() && !pose.IsEmpty())
		DrawSkeleton(context, model->m_Skeleton, pose.Base(), pose.Count(), object->m_Transform, ModelSkeletonStyle_t());
	if (ShowTriangles())
		DrawTriangles(context);
}

void CBaseToolsModelInstance::PlaceSceneObject(CToolRenderContext* context, const ModelDrawParams_t& params,
	CSceneObject* object)
{
	matrix3x4_t world, placed;
	GetWorldTransform(world);
	// The same product as in UpdateTransforms: the context's transform applied after the
	// instance's own.
	ConcatMatrices3x4(context->GetTopTransform(), world, placed);
	SetSceneObjectTransform(object, placed);
	// This tint goes into the render data's own colour field, separately from the tint attribute
	// DrawInstance sets.
	if (params.HasTint())
	{
		if (!object->m_pRenderData)
			if (ISceneSystem* scene = GetSceneSystem())
				scene->EnsureRenderData(object);
		if (object->m_pRenderData)
		{
			for (int i = 0; i < 3; ++i)
				object->m_pRenderData->m_vTint[i] = params.m_vTint[i];
			object->m_pRenderData->m_bTintDisabled = false;
		}
	}
	// The flag is written both ways, so an earlier state does not linger. The mask is widened to
	// 64 bits before it is inverted, which keeps the other flags.
	if (params.m_bFlagged)
		object->m_nFlags2 |= MODEL_OBJECT_FLAG2_FLAGGED;
	else
		object->m_nFlags2 &= ~uint64(MODEL_OBJECT_FLAG2_FLAGGED);
}

void CBaseToolsModelInstance::AddBoneAttachedObjects(CModelInstanceSceneObjectContainer* container,
	CToolRenderContext* context, const ModelDrawParams_t& params)
{
	ISceneSystem* scene = GetSceneSystem();
	const CModel* model = GetModel();
	const ResourceHandle_t handle = MeshSystemHandleOf(model);
	if (!scene || !handle)
		return;
	CUtlVector<uint32> ids;
	scene->ListBoneAttachedObjectIds(handle, -1, ids);
	const CModelState* applied = GetAppliedGroupConfig();
	for (const uint32 id : ids)
	{
		CSceneObject* object = scene->CreateBoneAttachedObject(handle, id);
		if (!object)
			continue;
		ChangeSceneObjectFlags(object, MODEL_OBJECT_FLAG_BONE_ATTACHED, 0);
		// The object starts out visible and is hidden again below only if its body group calls for
		// it.
		ChangeSceneObjectFlags(object, 0, SCENE_OBJECT_FLAG_HIDDEN);
		object->m_nBoneAttachedId = id;
		int bodyGroup = -1, choice = -1;
		// An object without a valid body group skips the test and stays visible.
		if (scene->GetBoneAttachedObjectBodyGroup(handle, id, bodyGroup, choice) && bodyGroup >= 0 &&
			bodyGroup < model->GetBodyGroupCount())
		{
			const char* name = model->GetBodyGroupName(bodyGroup);
			const int32 group = model->FindBodyGroupByName(name);
			// The applied configuration decides, not the pending one. An object for choice 1 is
			// hidden while choice 0 is applied, and a set body group flag hides it whatever the
			// choice.
			const bool hidden = (group >= 0 && model->GetBodyGroupFlag(group)) ||
				applied->m_BodyGroupChoices.GetChoice(MakeGlobalSymbol(name)) != choice;
			if (hidden)
				ChangeSceneObjectFlags(object, SCENE_OBJECT_FLAG_HIDDEN, 0);
		}
		container->AddSceneObject(object, MODEL_INSTANCE_OBJECT_BONE_ATTACHED);
		PlaceSceneObject(context, params, object);
	}
}

void CBaseToolsModelInstance::DrawPhysicsOverlay(CToolRenderContext* context, const ModelDrawParams_t& params)
{
	IPhysicsDebugMeshes* physics = GetPhysicsDebugMeshes();
	const CModel* model = GetModel();
	if (!physics || !model || !model->HasPhysics())
		return;
	PhysicsDebugMeshRequest_t request;
	request.m_pSkeleton = &model->m_Skeleton;
	model->GetPhysics(request.m_pPhysicsData);
	request.m_flSize = 4.0f;
	request.m_nFirst = -1;
	request.m_nSecond = -1;
	request.m_nFillAlpha = 0x80;
	request.m_nEdgeAlpha = 0xFF;
	request.m_nColor = IsStaticProp() ? kStaticPropOverlayColor : kOverlayColor;
	request.m_nEdgeColor = 0xFFFFFFFF;
	request.m_nHighlightColor = 0xFFFFFFC0;
	request.m_nFlags = 1;
	request.m_nValue60 = 0;
	request.m_pReserved72 = nullptr;
	request.m_pInput1 = params.m_pPhysicsOverlayInputs[1];
	request.m_pInput0 = params.m_pPhysicsOverlayInputs[0];
	PhysicsDebugMesh_t mesh;
	// The result is kept so that the physics data is released on success and failure alike.
	const bool made = physics->CreateDebugMesh(request, mesh);
	// The request's reference was only for the call.
	ReleaseModelPhysicsData(request.m_pPhysicsData);
	if (!made)
		return;

	auto* container = new CModelInstanceSceneObjectContainer(m_hModel.Get(), m_nSerialNumber, m_nChangeCount,
		context->GetTopTransform());
	matrix3x4_t world;
	GetWorldTransform(world);
	// Normal drawing puts the mesh in twice, under two render modes, while picking needs one
	// object. They share the mesh's buffers.
	if (!context->IsPickingEnabled())
	{
		container->AddPhysicsDebugMesh(context, 22, model, world, mesh);
		container->AddPhysicsDebugMesh(context, 5, model, world, mesh);
	}
	else
	{
		container->AddPhysicsDebugMesh(context, 3, model, world, mesh);
	}
	container->ApplyActiveDeformer(context);
	// Recorded once however many objects use the mesh, which hands its buffers to the container
	// for release.
	container->AddDebugMeshRecord(mesh);
	if (model->GetBoneCount() > 0)
	{
		CUtlVector<PoseTransform_t> pose;
		CopyPose(true, pose);
		// Replaces the bind pose that AddPhysicsDebugMesh filled in, so the overlay follows the
		// animation.
		container->UploadBoneTransforms(std::min(model->GetBoneCount(), pose.Count()), pose.Base());
	}
	container->m_bUsesCurrentPose = true;
	context->AddSceneObjectContainer(container);
}

void CBaseToolsModelInstance::DrawTriangles(CToolRenderContext* context)
{
	const CModel* model = GetModel();
	if (!model)
		return;
	matrix3x4_t world, identity;
	GetWorldTransform(world);
	SetIdentityMatrix3x4(identity);
	CUtlVector<PoseTransform_t> pose;
	if (model->GetBoneCount() > 0)
		CopyPose(true, pose);
	// A pose shorter than the bone list is not used, since skinning could read past its end. Such
	// models, and those without bones, show their stored vertex positions.
	const bool posed = !pose.IsEmpty() && pose.Count() >= model->GetBoneCount();
	// The world transform is pushed here, so the skinning below uses the identity; otherwise the
	// placement would be applied twice.
	context->PushTransform(world, true);
	CUtlVector<const CMeshTriangleData*> parts;
	CUtlVector<Vector> positions;
	for (int32 m = 0; m < model->GetRenderMeshCount(); ++m)
	{
		parts.RemoveAll();
		model->PassRenderMeshToMeshSystem(m, parts, 0);
		const CRenderMesh* mesh = model->GetEntry(m);
		const MeshSkinningInfo_t skinning = mesh ? GetMeshSkinningInfo(*mesh) : MeshSkinningInfo_t();
		for (const CMeshTriangleData* part : parts)
		{
			if (!part || part->m_nVertexCount <= 0 || !part->m_pVertices || !part->m_pIndices)
				continue;
			const int32 n = part->m_nVertexCount;
			positions.SetCount(n);
			if (posed && skinning.m_nBoneCount > 0)
			{
				SkinMeshPositions(*model, identity, m, part->m_pVertices, n, skinning, pose.Base(), positions.Base());
			}
			else
			{
				for (int32 i = 0; i < n; ++i)
					positions[i] = part->m_pVertices[i].m_vPosition;
			}
			for (int32 t = 0; t < part->m_nTriangleCount; ++t)
			{
				ColoredVertex_t corners[3];
				bool inside = true;
				for (int k = 0; k < 3; ++k)
				{
					// Three indices in a row make a triangle: triangle 2 uses entries 6, 7 and 8.
					const int32 index = part->m_pIndices[3 * t + k];
					// Outside data: a triangle naming a vertex outside the list is skipped.
					inside = inside && index >= 0 && index < n;
					// Once one corner is out of range inside stays false, so no position is read
					// for a bad index.
					if (inside)
						corners[k].m_vPosition = positions[index];
				}
				if (inside)
					context->DrawTriangleSided(corners, 0);
			}
		}
	}
	context->PopTransform();
}

// Brings the objects of earlier draws up to date without a new draw. Attached instances are
// visited even when this one has no model.
void CBaseToolsModelInstance::PushSceneObjectState()
{
	const CModel* model = GetModel();
	if (model)
	{
		matrix3x4_t world;
		GetWorldTransform(world);
		CUtlVector<CModelInstanceSceneObjectContainer*> containers;
		GetSceneObjectContainers(containers);
		CUtlVector<PoseTransform_t> current, base;
		const int32 bones = model->GetBoneCount();
		// Both poses are copied once up front and shared by the containers, and not at all when
		// there is nothing to update.
		if (bones > 0 && !containers.IsEmpty())
		{
			CopyPose(true, current);
			CopyPose(false, base);
		}
		CUtlVector<float> flex;
		const bool inheritFlex = InheritFlexFromParent();
		if (inheritFlex)
		{
			int32 count = 0;
			const float* weights = GetFlexWeights(&count);
			if (weights && count > 0)
				flex.AddMultipleToTail(count, weights);
		}
		for (CModelInstanceSceneObjectContainer* container : containers)
		{
			// The move comes first because the bone upload multiplies by each object's new
			// transform.
			container->UpdateTransforms(world);
			if (bones > 0)
			{
				const CUtlVector<PoseTransform_t>& pose = container->m_bUsesCurrentPose ? current : base;
				const int32 n = std::min(bones, pose.Count());
				container->UploadBoneTransforms(n, pose.Base());
				if (m_bHasBoneAttachedObjects)
					container->PlaceBoneAttachedObjects(n, world, pose.Base());
			}
			// Flex weights are pushed only when they come from the parent; otherwise the objects
			// keep those from their draw.
			if (!inheritFlex)
				continue;
			for (const ModelInstanceSceneObject_t& entry : container->m_SceneObjects)
			{
				if (!entry.m_pObject || entry.m_nKind == MODEL_INSTANCE_OBJECT_BONE_ATTACHED)
					continue;
				// The old weights are removed even when there are none to replace them, so stale
				// ones do not remain.
				entry.m_pObject->m_FlexWeights.RemoveAll();
				if (!flex.IsEmpty())
					entry.m_pObject->m_FlexWeights.AddMultipleToTail(flex.Count(), flex.Base());
			}
		}
	}
	for (CBaseToolsModelInstance* attached : m_AttachedInstances)
		if (attached)
			attached->PushSceneObjectState();
}

void CBaseToolsModelInstance::BuildRaytraceData()
{
	if (HasFlags(TOOL_MODEL_INSTANCE_NO_RAYTRACE_DATA))
	{
		m_RaytraceData.Clear();
		return;
	}
	matrix3x4_t world;
	GetWorldTransform(world);
	const ResourceHandle_t handle = MeshSystemHandleOf(GetModel());
	m_RaytraceData.Build(handle, GetRaytraceEnvironmentFlags(), GetMeshGroupMask(), world, GetDeformation());
}

// Rebuilds when forced with 1 or when the dirty bits call for it. Bit 1 is enough by itself, while
// 2 alone needs a deformation: a value of 2 without one returns early, and 3 rebuilds.
void CBaseToolsModelInstance::UpdateRaytraceData(int32 force)
{
	const uint8 dirty = m_nRaytraceDataDirty;
	// The mark is cleared before the tests, so it is used up even when no rebuild follows.
	m_nRaytraceDataDirty = 0;
	if (HasFlags(TOOL_MODEL_INSTANCE_NO_RAYTRACE_DATA))
	{
		m_RaytraceData.Clear();
		return;
	}
	if (force != 1 && (dirty == 0 || (dirty == 2 && !GetDeformation())))
		return;
	BuildRaytraceData();
}

// The pointer is to a member, so it is valid as long as the instance. With update false the data
// may lag behind pending changes.
CModelRayTraceData* CBaseToolsModelInstance::GetRaytraceData(bool update)
{
	if (update)
		UpdateRaytraceData(0);
	return &m_RaytraceData;
}

void CBaseToolsModelInstance::MarkRaytraceDataDirty(int32 value)
{
	// Marks add up until the next update; only the low eight bits of the value are kept.
	if (!HasFlags(TOOL_MODEL_INSTANCE_NO_RAYTRACE_DATA))
		m_nRaytraceDataDirty |= uint8(value);
}

void CBaseToolsModelInstance::SetLodLevel(int32 level)
{
	// Setting the same level again returns here and does not report a change.
	if (level == m_nLodLevel)
		return;
	m_nLodLevel = level;
	OnInstanceChanged();
}

void CBaseToolsModelInstance::SetParentRenderParameters(const CRenderAttributeBlock* block)
{
	// This block is the last step of the attribute lookup, after the object, the container and the
	// instance.
	m_RenderParameters.SetParent(block);
}

void CBaseToolsModelInstance::RegisterBoneAttachedObjects()
{
	const CModel* model = GetModel();
	ISceneSystem* scene = GetSceneSystem();
	if (!model || !scene || !model->GetExtraData() || m_bHasBoneAttachedObjects)
		return;
	const ResourceHandle_t handle = MeshSystemHandleOf(model);
	// A result of -1 means failure and leaves the flag false, so a later call can try again. Once
	// the flag is set, further calls do nothing until the objects are unregistered.
	m_bHasBoneAttachedObjects = handle && scene->RegisterBoneAttachedObjects(handle) != -1;
}

void CBaseToolsModelInstance::UnregisterBoneAttachedObjects()
{
	if (!m_bHasBoneAttachedObjects)
		return;
	// The flag is cleared even if the scene system or the handle is gone, so one registration is
	// not undone twice.
	m_bHasBoneAttachedObjects = false;
	ISceneSystem* scene = GetSceneSystem();
	// The handle is looked up from the current model, so this must run before the instance
	// switches to another one.
	const ResourceHandle_t handle = MeshSystemHandleOf(GetModel());
	if (scene && handle)
		scene->UnregisterBoneAttachedObjects(handle);
}
