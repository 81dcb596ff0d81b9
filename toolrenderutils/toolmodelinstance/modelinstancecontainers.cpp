// How a tool model instance finds its scene-object containers among those of its renderable.
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>

#include <toolrenderutils/meshsystem.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolmodelinstance/modelinstancecontainer.h>
#include <toolrenderutils/toolrenderable.h>

void CBaseToolsModelInstance::GetSceneObjectContainers(CUtlVector<CModelInstanceSceneObjectContainer*>& out)
{
	CToolRenderable* renderable = GetToolRenderable();
	if (!renderable)
		return;
	CUtlVector<IToolSceneObjectContainer*> containers;
	renderable->CollectContainers(containers);
	for (IToolSceneObjectContainer* container : containers)
	{
		CModelInstanceSceneObjectContainer* own = container ? container->AsModelInstanceContainer() : nullptr;
		// Containers made before the last rebuild, or by another instance drawing through the same renderable, are
		// not this instance's.
		if (own && own->GetOwnerSerialNumber() == m_nSerialNumber && own->GetOwnerChangeCount() == m_nChangeCount)
			out.AddToTail(own);
	}
}

void CBaseToolsModelInstance::RefreshSceneObjectMaterials()
{
	IMeshSystem* meshes = GetMeshSystem();
	ISceneSystem* scene = GetSceneSystem();
	CUtlVector<CModelInstanceSceneObjectContainer*> containers;
	GetSceneObjectContainers(containers);
	for (CModelInstanceSceneObjectContainer* container : containers)
	{
		for (const ModelInstanceSceneObject_t& entry : container->m_SceneObjects)
		{
			if (!entry.m_pObject || entry.m_nKind == MODEL_INSTANCE_OBJECT_BONE_ATTACHED)
				continue;
			if (meshes)
				meshes->ResolveSceneObjectMaterials(entry.m_pObject);
			if (scene)
				scene->NotifyChanged(entry.m_pObject);
		}
	}
}
