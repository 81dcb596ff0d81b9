// The scene-object container of a tool model instance.
#include <toolrenderutils/toolmodelinstance/modelinstancecontainer.h>

#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>

CModelInstanceSceneObjectContainer::CModelInstanceSceneObjectContainer(ToolResourceHandle_t model,
	int32 ownerSerialNumber, int32 ownerChangeCount, const matrix3x4_t& transform)
	: m_nOwnerSerialNumber(ownerSerialNumber), m_nOwnerChangeCount(ownerChangeCount)
{
	m_hModel.Set(model);
	m_Transform = transform;
}

CModelInstanceSceneObjectContainer::~CModelInstanceSceneObjectContainer()
{
	ISceneSystem* scene = GetSceneSystem();
	for (ModelInstanceSceneObject_t& entry : m_SceneObjects)
	{
		if (entry.m_pObject && scene)
			scene->DeleteSceneObject(entry.m_pObject);
		entry.m_pObject = nullptr;
	}
	m_SceneObjects.Purge();
	m_RenderParameters.Purge();
	m_hModel.Reset();
}
