/*
 * Owns one scene object and places it by the node transform joined with its local transform, as
 * long as a follow node was given. The destructor deletes the object through the scene system.
 * Release deletes the container itself, so it must come from new and must not be used afterwards.
 */
#include <toolrenderutils/simplesceneobjectcontainer.h>

#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>

CSimpleSceneObjectContainer::CSimpleSceneObjectContainer(CSceneObject* object, const matrix3x4_t& localTransform,
	int followNode)
	: m_pObject(object), m_LocalTransform(localTransform), m_nFollowNode(followNode)
{
}

CSimpleSceneObjectContainer::~CSimpleSceneObjectContainer()
{
	if (m_pObject)
	{
		if (ISceneSystem* sceneSystem = GetSceneSystem())
			sceneSystem->DeleteSceneObject(m_pObject);
	}
	m_pObject = nullptr;
}

void CSimpleSceneObjectContainer::UpdateTransform(const matrix3x4_t& nodeTransform)
{
	if (!m_nFollowNode || !m_pObject)
		return;
	matrix3x4_t world;
	ConcatMatrices3x4(nodeTransform, m_LocalTransform, world);
	if (ISceneSystem* sceneSystem = GetSceneSystem())
		sceneSystem->SetTransform(m_pObject, world);
	else
		m_pObject->m_Transform = world;
}

void CSimpleSceneObjectContainer::Release()
{
	delete this;
}
