// The physics a tool model instance calls for its cloth: the physics world its host gives it, the softbodies that
// world makes from the softbody description of a model's physics data (GetModelSoftbodyDescription, modellib/model.h),
// and the records a softbody step takes. The importer has no physics, so no host gives a world and no softbody is
// ever made; tests give a world of their own.
#pragma once

#include <mathlib/quaternion.h>
#include <mathlib/vector.h>
#include <toolrenderutils/modellib/posetransform.h>

class IPhysicsSoftbody;
class IPhysicsWorld;

// The time of one softbody step: the fixed sub-step, the simulated time so far, then two fields left zero.
struct SoftbodyTimeRecord_t
{
	float m_flFixedStep = 0.0f;
	float m_flSimulatedTime = 0.0f;
	int32 m_nReserved = 0;
	const void* m_pReserved = nullptr;
};

// The pose a softbody follows: model-space bone transforms, the root transform and the model's softbody data word.
// Fields not listed stay zero.
struct SoftbodyPoseRecord_t
{
	const PoseTransform_t* m_pBones = nullptr;
	int32 m_nBoneCount = 0;
	PoseTransform_t m_Root;
	uint64 m_nModelData = 0;
	const void* m_pReserved[4] = {};
};

class IPhysicsSoftbody
{
public:
	// The world the softbody lives in; null once that world has gone.
	virtual IPhysicsWorld* GetWorld() = 0;
	virtual void Enable(int32 enable) = 0;
	virtual void ResetSettings(int32 first, int32 second) = 0;
	virtual void SetTransform(const Vector& position, float scale, const Quaternion& rotation, bool teleport) = 0;
	virtual void SetUniformScale(float scale) = 0;
	virtual void SetDebugName(const char* name) = 0;
	virtual void Step(const SoftbodyTimeRecord_t& time, const SoftbodyPoseRecord_t& pose) = 0;

protected:
	~IPhysicsSoftbody() = default;
};

// Called by a world with a softbody that it reset.
using SoftbodyResetCallback_t = void (*)(IPhysicsSoftbody* softbody);

class IPhysicsWorld
{
public:
	// Null when the world makes no softbody of the description.
	virtual IPhysicsSoftbody* CreateSoftbody(const void* description) = 0;
	virtual void DestroySoftbody(IPhysicsSoftbody* softbody) = 0;
	virtual void RegisterSoftbodyResetCallback(SoftbodyResetCallback_t callback) = 0;

protected:
	~IPhysicsWorld() = default;
};
