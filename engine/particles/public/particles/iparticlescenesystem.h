// What the particle library asks of the scene system ("SceneSystem_002"): a scene object that draws one particle
// collection, the object's view mask, and releasing the collection together with its object. The scene system
// hands this out through its QueryInterface under the name below, so its own interface stays as it is.
#pragma once

#include <particles/iparticlesystemmgr.h>

#define PARTICLE_SCENE_SYSTEM_INTERFACE_VERSION "ParticleSceneObjects001"

// Opaque: only the scene system knows what is behind it.
struct ParticleSceneObject_t;

class IParticleSceneSystem
{
public:
	// A scene object drawing the collection, under the owner's scene object; null when either is missing.
	virtual ParticleSceneObject_t* CreateParticleObject(IParticleCollection* collection, void* ownerSceneObject) = 0;
	// Bit n set: the object is drawn in view slot n.
	virtual void SetViewMask(ParticleSceneObject_t* object, uint64 mask) = 0;
	virtual uint64 GetViewMask(ParticleSceneObject_t* object) = 0;
	// Destroys the object, then releases its collection through the collection system.
	virtual void ReleaseParticleObject(ParticleSceneObject_t* object, IParticleCollectionSystem* collections) = 0;
	virtual int GetParticleObjectCount() = 0;

protected:
	~IParticleSceneSystem() = default;
};
