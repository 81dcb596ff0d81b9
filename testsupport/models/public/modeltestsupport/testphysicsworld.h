// A physics world for tests of model-instance cloth: softbodies that record every call made on them, a world that
// makes them from any description (or refuses, or hands every caller one shared softbody), resets them on request
// through the callbacks registered with it, and can "disappear" (its softbodies then report no world); and physics
// data that names a softbody description. Destroyed softbodies stay allocated until the world goes, so a test can
// still read what was done to them.
#pragma once

#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/physicsservices.h>

#include <memory>
#include <string>
#include <vector>

namespace modeltest
{
class CTestPhysicsWorld;

class CTestSoftbody final : public IPhysicsSoftbody
{
public:
	IPhysicsWorld* GetWorld() override;
	void Enable(int32 enable) override { m_Calls.push_back("Enable " + std::to_string(enable)); }
	void ResetSettings(int32 first, int32 second) override
	{
		m_Calls.push_back("ResetSettings " + std::to_string(first) + " " + std::to_string(second));
	}
	void SetTransform(const Vector& position, float scale, const Quaternion& rotation, bool teleport) override;
	void SetUniformScale(float scale) override
	{
		m_Scales.push_back(scale);
		m_Calls.push_back("SetUniformScale");
	}
	void SetDebugName(const char* name) override { m_DebugName = name ? name : ""; }
	void Step(const SoftbodyTimeRecord_t& time, const SoftbodyPoseRecord_t& pose) override;

	struct Transform_t
	{
		Vector m_vPosition;
		float m_flScale;
		Quaternion m_Rotation;
		bool m_bTeleport;
	};
	struct Step_t
	{
		SoftbodyTimeRecord_t m_Time;
		std::vector<PoseTransform_t> m_Bones;
		PoseTransform_t m_Root;
		uint64 m_nModelData;
		bool m_bReservedZero;
	};
	CTestPhysicsWorld* m_pWorld = nullptr;
	const void* m_pDescription = nullptr;
	std::vector<std::string> m_Calls;
	std::vector<Transform_t> m_Transforms;
	std::vector<float> m_Scales;
	std::vector<Step_t> m_Steps;
	std::string m_DebugName;
};

class CTestPhysicsWorld final : public IPhysicsWorld
{
public:
	~CTestPhysicsWorld();

	IPhysicsSoftbody* CreateSoftbody(const void* description) override;
	void DestroySoftbody(IPhysicsSoftbody* softbody) override;
	void RegisterSoftbodyResetCallback(SoftbodyResetCallback_t callback) override;

	// Resets a softbody: every registered callback is called with it.
	void ResetSoftbody(IPhysicsSoftbody* softbody);
	// The world goes away for its softbodies (GetWorld answers null); they are kept, as a leaked softbody would be.
	void Disappear() { m_bGone = true; }

	bool m_bGone = false;
	bool m_bRefuse = false;
	// Every creation answers the first softbody still alive.
	bool m_bShareOneSoftbody = false;
	// Alive, in creation order.
	std::vector<CTestSoftbody*> m_Softbodies;
	std::vector<std::unique_ptr<CTestSoftbody>> m_AllSoftbodies;
	int32 m_nCreated = 0;
	int32 m_nDestroyed = 0;
	std::vector<SoftbodyResetCallback_t> m_Callbacks;
	int32 m_nCallbackRegistrations = 0;
};

// The physics references of the model library for opaque physics-data items that the test makes; those made with a
// softbody describe one. References are counted per item. Installed for its life (none afterwards).
class CTestPhysicsData final : public IModelPhysicsReferences
{
public:
	CTestPhysicsData();
	~CTestPhysicsData();
	CTestPhysicsData(const CTestPhysicsData&) = delete;
	CTestPhysicsData& operator=(const CTestPhysicsData&) = delete;

	void AddRef(const PhysicsModelData_t* data) override;
	void Release(const PhysicsModelData_t* data) override;
	const void* GetSoftbodyDescription(const PhysicsModelData_t* data) override;
	// An opaque physics-data item; with softbody it describes one (its description is the item's own).
	const PhysicsModelData_t* Add(bool softbody);
	int32 GetRefCount(const PhysicsModelData_t* data) const;

private:
	struct Item_t
	{
		bool m_bSoftbody = false;
		int32 m_nDescription = 0;
		int32 m_nRefs = 0;
	};
	Item_t* Find(const PhysicsModelData_t* data) const;

	std::vector<std::unique_ptr<Item_t>> m_Items;
};
} // namespace modeltest
