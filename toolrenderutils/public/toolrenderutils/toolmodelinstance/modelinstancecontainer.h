// The scene-object container of a tool model instance: the scene objects one draw of the instance made, with the
// model they show and the serial number and change count of the instance that made them, so that the instance
// recognises its own containers among those of its renderable (and ignores those made before its last rebuild).
#pragma once

#include <toolrenderutils/renderparameterblock.h>
#include <toolrenderutils/toolsceneobjectcontainer.h>
#include <toolrenderutils/toolservices.h>

#include <mathlib/matrix3x4.h>
#include <plinth0/utlvector.h>

class CSceneObject;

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
	// Deletes the scene objects through the scene system and releases the model.
	~CModelInstanceSceneObjectContainer();
	CModelInstanceSceneObjectContainer(const CModelInstanceSceneObjectContainer&) = delete;
	CModelInstanceSceneObjectContainer& operator=(const CModelInstanceSceneObjectContainer&) = delete;

	// Picks go to the instance, and the instance places its objects itself.
	void HitTest(CHitTestContext* /*context*/, bool /*cullBackFaces*/) override {}
	void UpdateTransform(const matrix3x4_t& /*transform*/) override {}
	void Release() override { delete this; }
	CModelInstanceSceneObjectContainer* AsModelInstanceContainer() override { return this; }

	ToolResourceHandle_t GetModelHandle() const { return m_hModel.Get(); }
	int32 GetOwnerSerialNumber() const { return m_nOwnerSerialNumber; }
	int32 GetOwnerChangeCount() const { return m_nOwnerChangeCount; }
	const matrix3x4_t& GetTransform() const { return m_Transform; }

	CUtlVector<ModelInstanceSceneObject_t> m_SceneObjects;
	// Bone transforms come from the current pose (else the base pose).
	bool m_bUsesCurrentPose = false;
	RenderParameterBlock m_RenderParameters;

private:
	CToolStrongHandle m_hModel;
	int32 m_nOwnerSerialNumber;
	int32 m_nOwnerChangeCount;
	matrix3x4_t m_Transform;
};
