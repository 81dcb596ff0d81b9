// The scene-object container of a tool model instance: its objects, debug meshes, bones and placement.
#include <toolrenderutils/toolmodelinstance/modelinstancecontainer.h>

#include <toolrenderutils/meshsystem.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolmodelinstance/modelinstancesceneobjects.h>
#include <toolrenderutils/toolrendercontext.h>

#include <mathlib/latticedeformer.h>
#include <plinth2/rendersystem.h>

#include <algorithm>

// The serial number and change count identify the owner and its build. GetSceneObjectContainers
// compares both, so containers from before a change are no longer found.
CModelInstanceSceneObjectContainer::CModelInstanceSceneObjectContainer(ToolResourceHandle_t model,
	int32 ownerSerialNumber, int32 ownerChangeCount, const matrix3x4_t& transform)
	: m_nOwnerSerialNumber(ownerSerialNumber), m_nOwnerChangeCount(ownerChangeCount)
{
	m_hModel.Set(model);
	m_Transform = transform;
}

// The container owns its scene objects and the buffers of its debug mesh records. The objects are
// deleted before the render parameters are purged, since their render data may point at that
// block.
CModelInstanceSceneObjectContainer::~CModelInstanceSceneObjectContainer()
{
	ISceneSystem* scene = GetSceneSystem();
	for (ModelInstanceSceneObject_t& entry : m_SceneObjects)
	{
		if (entry.m_pObject && scene)
			scene->DeleteSceneObject(entry.m_pObject);
		entry.m_pObject = nullptr;
	}
	if (IRenderDevice* device = GetRenderDevice())
	{
		// Buffers are released per record, not per scene object: the overlay draws one mesh
		// through two objects but records it once.
		for (const PhysicsDebugMesh_t& mesh : m_DebugMeshRecords)
		{
			if (mesh.m_hVertexBuffer != RENDER_BUFFER_HANDLE_INVALID)
				device->ReleaseBuffer(mesh.m_hVertexBuffer);
			if (mesh.m_hIndexBuffer != RENDER_BUFFER_HANDLE_INVALID)
				device->ReleaseBuffer(mesh.m_hIndexBuffer);
		}
	}
	m_DebugMeshRecords.Purge();
	m_SceneObjects.Purge();
	m_RenderParameters.Purge();
	m_hModel.Reset();
}

const CModel* CModelInstanceSceneObjectContainer::GetModel() const
{
	IToolResourceSystem* resources = GetToolResourceSystem();
	const ToolResourceHandle_t handle = m_hModel.Get();
	return resources && handle ? static_cast<const CModel*>(resources->GetData(handle)) : nullptr;
}

// Takes over the object, which the destructor later deletes. A null block means the container's
// own parameters, so the container must outlive the object's use of them.
void CModelInstanceSceneObjectContainer::AddSceneObject(CSceneObject* object, int32 kind,
	const CRenderAttributeBlock* block)
{
	if (!object)
		return;
	m_SceneObjects.AddToTail({object, kind});
	if (!block)
		block = &m_RenderParameters;
	ISceneSystem* scene = GetSceneSystem();
	// The attribute block hangs on the render data, so that is created first if the object has
	// none.
	if (!object->m_pRenderData && scene)
		scene->EnsureRenderData(object);
	if (object->m_pRenderData)
		object->m_pRenderData->m_pAttributeBlock = block;
}

CSceneObject* CModelInstanceSceneObjectContainer::AddPhysicsDebugMesh(CToolRenderContext* context, int mode,
	const CModel* model, const matrix3x4_t& transform, const PhysicsDebugMesh_t& mesh)
{
	ISceneSystem* scene = GetSceneSystem();
	if (!context || !scene)
		return nullptr;
	// The mode must be in place before the material choice and layer are read, and each return
	// after this has to pop it.
	context->PushRenderMode(mode);
	uint64 flags = 0;
	uint32 layerToken = 0;
	int32 sortKey = 0;
	const ToolMaterialChoice& choice = context->GetCurrentMaterialChoice();
	context->GetSceneObjectRenderState(choice, flags, layerToken, sortKey);
	CSceneObject* object = scene->CreateDebugMeshSceneObject(context->GetSceneWorld(), layerToken, &mesh, 0x1100000001ull);
	if (!object)
	{
		context->PopRenderMode();
		return nullptr;
	}
	matrix3x4_t placed;
	ConcatMatrices3x4(context->GetTopTransform(), transform, placed);

	const int32 bones = model ? model->GetBoneCount() : 0;
	// The bones start in the bind pose and the flexes at zero, so the arrays hold values before a
	// pose is uploaded. Without a model both are empty.
	object->m_BoneTransforms.SetCount(bones);
	if (bones > 0)
	{
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		model->BuildBindPoseMatricesFromMatrix(identity, bones, object->m_BoneTransforms.Base());
	}
	const int32 flexes = model ? model->GetFlexControllerCount() : 0;
	object->m_FlexWeights.SetCount(flexes);
	std::fill(object->m_FlexWeights.begin(), object->m_FlexWeights.end(), 0.0f);

	SetSceneObjectTransform(object, placed);
	object->m_pOverrideBox = nullptr;
	object->m_nLayerToken = layerToken;
	object->m_TransformList.AddToTail(placed);
	// The choice is a reference obtained from the context, so it is used before the mode is
	// popped.
	AddSceneObject(object, MODEL_INSTANCE_OBJECT_ANIMATABLE, choice.m_pRenderParams);
	context->PopRenderMode();
	return object;
}

// Writes bone matrices from the pose and widens each object's bounds around them. The objects must
// already be placed, because each bone is multiplied by the object's own transform.
void CModelInstanceSceneObjectContainer::UploadBoneTransforms(int32 count, const PoseTransform_t* pose)
{
	ISceneSystem* scene = GetSceneSystem();
	if (count <= 0 || !pose || !scene)
		return;
	const CModel* model = GetModel();
	for (const ModelInstanceSceneObject_t& entry : m_SceneObjects)
	{
		CSceneObject* object = entry.m_pObject;
		// Bone-attached objects are left out: they follow a single bone as a whole, through
		// PlaceBoneAttachedObjects.
		if (!object || entry.m_nKind == MODEL_INSTANCE_OBJECT_BONE_ATTACHED)
			continue;
		object->m_BoneTransforms.SetCount(count);
		Vector mins, maxs;
		// Starting from the present bounds means they can only grow. With x from -10 to 10, a bone
		// at 12 with radius 3 moves the upper side to 15 and leaves the lower one at -10.
		scene->GetBounds(object, mins, maxs);
		for (int32 j = 0; j < count; ++j)
		{
			matrix3x4_t bone;
			PoseTransformToMatrix(pose[j], bone);
			ConcatMatrices3x4(object->m_Transform, bone, object->m_BoneTransforms[j]);
			const Vector at = object->m_BoneTransforms[j].GetOrigin();
			// Without a model only the bone's origin counts.
			const float radius = model ? model->GetBoneBoundingRadius(j) : 0.0f;
			for (int axis = 0; axis < 3; ++axis)
			{
				mins[axis] = std::min(mins[axis], at[axis] - radius);
				maxs[axis] = std::max(maxs[axis], at[axis] + radius);
			}
		}
		scene->SetBounds(object, mins, maxs);
	}
}

void CModelInstanceSceneObjectContainer::PlaceBoneAttachedObjects(int32 count, const matrix3x4_t& transform,
	const PoseTransform_t* pose)
{
	ISceneSystem* scene = GetSceneSystem();
	const CModel* model = GetModel();
	if (!scene || !pose || !model)
		return;
	// The scene system knows bone-attached objects by the mesh system's handle of the model.
	IMeshSystem* meshes = GetMeshSystem();
	const ResourceHandle_t handle = meshes ? meshes->FindModelHandle(model) : nullptr;
	for (const ModelInstanceSceneObject_t& entry : m_SceneObjects)
	{
		CSceneObject* object = entry.m_pObject;
		if (!object || entry.m_nKind != MODEL_INSTANCE_OBJECT_BONE_ATTACHED)
			continue;
		const int bone = scene->GetBoneAttachedObjectBone(handle, object->m_nBoneAttachedId);
		// The bone must lie within both the given pose and the model, as both are indexed below;
		// otherwise the object stays where it is.
		if (bone < 0 || bone >= count || bone >= model->GetBoneCount())
			continue;
		matrix3x4_t poseMatrix, bindMatrix, posed, placed;
		PoseTransformToMatrix(pose[bone], poseMatrix);
		PoseTransformToMatrix(*model->GetBoneModelSpaceBindPose(bone), bindMatrix);
		// Read from the right, a point goes through the bind matrix first, then the posed bone,
		// then the given transform.
		ConcatMatrices3x4(transform, poseMatrix, posed);
		ConcatMatrices3x4(posed, bindMatrix, placed);
		SetSceneObjectTransform(object, placed);
	}
}

void CModelInstanceSceneObjectContainer::UpdateTransforms(const matrix3x4_t& world)
{
	matrix3x4_t placed;
	// m_Transform is the context's top transform from the draw, so a later move lands where
	// PlaceSceneObject would put it: an offset of 10 there and 5 in world gives 15.
	ConcatMatrices3x4(m_Transform, world, placed);
	for (const ModelInstanceSceneObject_t& entry : m_SceneObjects)
		if (entry.m_pObject && entry.m_nKind != MODEL_INSTANCE_OBJECT_BONE_ATTACHED)
			SetSceneObjectTransform(entry.m_pObject, placed);
}

// Reaches only the objects already in the container, so it has to be called after they are added.
void CModelInstanceSceneObjectContainer::ApplyActiveDeformer(CToolRenderContext* context)
{
	if (!context)
		return;
	CLatticeDeformer deformer;
	if (!context->GetActiveDeformerInItemSpace(deformer))
		return;
	// The objects keep a pointer to the deformer, so the container holds a copy that outlives this
	// local one.
	m_pDeformer = std::make_unique<CLatticeDeformer>(deformer);
	ISceneSystem* scene = GetSceneSystem();
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	for (const ModelInstanceSceneObject_t& entry : m_SceneObjects)
	{
		CSceneObject* object = entry.m_pObject;
		if (!object || entry.m_nKind == MODEL_INSTANCE_OBJECT_BONE_ATTACHED)
			continue;
		object->m_pDeformer = m_pDeformer.get();
		object->m_nDeformerIndex = 0;
		if (!scene)
			continue;
		Vector mins, maxs;
		scene->GetBounds(object, mins, maxs);
		// The undeformed bounds go in and the deformed ones replace them, so that the object's box
		// fits its bent shape.
		m_pDeformer->ComputeDeformedBounds(identity, mins, maxs);
		scene->SetBounds(object, mins, maxs);
	}
}
