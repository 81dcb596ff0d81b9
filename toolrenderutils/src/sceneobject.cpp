// The scene system's object base: the tools' object kinds are constructed by their descriptors and cleaned up by
// the scene system on destruction.
#include <toolrenderutils/scenesystem.h>

#include <toolrenderutils/renderservices.h>

CSceneObject::CSceneObject()
{
	SetIdentityMatrix3x4(m_Transform);
}

CSceneObject::~CSceneObject()
{
	if (ISceneSystem* sceneSystem = GetSceneSystem())
		sceneSystem->CleanupSceneObject(this);
}

const char* GetSceneObjectDescName(int kind)
{
	switch (kind)
	{
	case 0: return "BaseSceneObjectDesc";
	case 1: return "AnimatableSceneObjectDesc";
	default: return nullptr;
	}
}
