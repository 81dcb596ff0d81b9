// The scene-object container of a tool model instance: the scene objects one draw of the instance made, with the
// model they show and the serial number and change count of the instance that made them, so that the instance
// recognises its own containers among those of its renderable (and ignores those made before its last rebuild).
// It also holds the physics debug meshes of an overlay (their render-device buffers go with it), the attributes its
// objects draw with and the copy of the lattice deformer that bends them.
#pragma once

#include <toolrenderutils/modellib/posetransform.h>
#include <toolrenderutils/physicsdebugmesh.h>
#include <toolrenderutils/renderparameterblock.h>
#include <toolrenderutils/toolsceneobjectcontainer.h>
#include <toolrenderutils/toolservices.h>

#include <mathlib/matrix3x4.h>
#include <plinth0/utlvector.h>

#include <memory>

class CLatticeDeformer;
class CModel;
class CSceneObject;
class CToolRenderContext;

enum ModelInstanceSceneObjectKind_t : int32
{
	MODEL_INSTANCE_OBJECT_ANIMATABLE = 0,
	MODEL_INSTANCE_OBJECT_PLAIN = 1,
	MODEL_INSTANCE_OBJECT_BONE_ATTACHED = 2,
};

struct ModelInstanceSceneObject_t
{
	CSceneObject* m_pObject = nullptr;
	int32 m_nKind = MODEL_INSTANCE_OBJECT_PLAIN;
};

class CModelInstanceSceneObjectContainer final : public IToolSceneObjectContainer
{
public:
	// Takes a reference of the model; the transform is the container's local one.
	CModelInstanceSceneObjectContainer(ToolResourceHandle_t model, int32 ownerSerialNumber, int32 ownerChangeCount,
		const matrix3x4_t& transform);
	// Deletes the scene objects through the scene system, destroys the debug meshes' buffers through the render
	// device and releases the model.
	~CModelInstanceSceneObjectContainer();
	CModelInstanceSceneObjectContainer(const CModelInstanceSceneObjectContainer&) = delete;
	CModelInstanceSceneObjectContainer& operator=(const CModelInstanceSceneObjectContainer&) = delete;

	// Picks go to the instance, and the instance places its objects itself.
	void HitTest(CHitTestContext* /*context*/, bool /*cullBackFaces*/) override {}
	void UpdateTransform(const matrix3x4_t& /*transform*/) override {}
	void Release() override { delete this; }
	CModelInstanceSceneObjectContainer* AsModelInstanceContainer() override { return this; }

	ToolResourceHandle_t GetModelHandle() const { return m_hModel.Get(); }
	// The model's data while its resource is loaded, else null.
	const CModel* GetModel() const;
	int32 GetOwnerSerialNumber() const { return m_nOwnerSerialNumber; }
	int32 GetOwnerChangeCount() const { return m_nOwnerChangeCount; }
	const matrix3x4_t& GetTransform() const { return m_Transform; }
	const CLatticeDeformer* GetDeformer() const { return m_pDeformer.get(); }

	// Appends the object (nothing for null) of a kind; its render data (made when missing) draws with the block,
	// else with the container's own attributes.
	void AddSceneObject(CSceneObject* object, int32 kind, const CRenderAttributeBlock* block = nullptr);
	// A debug-mesh scene object of the mesh in the context's scene world under render mode mode, placed by the
	// context's current transform times transform, posed in the model's bind pose with zero flex weights, added as
	// an animatable object; null (the container unchanged) when the scene system makes none.
	CSceneObject* AddPhysicsDebugMesh(CToolRenderContext* context, int mode, const CModel* model,
		const matrix3x4_t& transform, const PhysicsDebugMesh_t& mesh);
	// Keeps a debug mesh whose buffers are destroyed with the container.
	void AddDebugMeshRecord(const PhysicsDebugMesh_t& mesh) { m_DebugMeshRecords.AddToTail(mesh); }
	const CUtlVector<PhysicsDebugMesh_t>& GetDebugMeshRecords() const { return m_DebugMeshRecords; }

	// Every main object (kinds 0 and 1) takes the pose's first count bones as matrices under its own transform, and
	// its bounds grow by a box of each bone's bounding radius around the bone.
	void UploadBoneTransforms(int32 count, const PoseTransform_t* pose);
	// Every bone-attached object whose bone is below count is placed by transform x pose of the bone x the bone's
	// bind transform.
	void PlaceBoneAttachedObjects(int32 count, const matrix3x4_t& transform, const PoseTransform_t* pose);
	// Every main object is placed by world x the container's transform.
	void UpdateTransforms(const matrix3x4_t& world);
	// With an active lattice deformer in the context: a copy of it bends every main object and its bounds.
	void ApplyActiveDeformer(CToolRenderContext* context);

	CUtlVector<ModelInstanceSceneObject_t> m_SceneObjects;
	// Bone transforms come from the current pose (else the base pose).
	bool m_bUsesCurrentPose = false;
	CRenderAttributeBlock m_RenderParameters;

private:
	CToolStrongHandle m_hModel;
	int32 m_nOwnerSerialNumber;
	int32 m_nOwnerChangeCount;
	matrix3x4_t m_Transform;
	CUtlVector<PhysicsDebugMesh_t> m_DebugMeshRecords;
	std::unique_ptr<CLatticeDeformer> m_pDeformer;
};
