#include <modeltestsupport/testphysicsworld.h>

#include <algorithm>

namespace modeltest
{
IPhysicsWorld* CTestSoftbody::GetWorld()
{
	// The flag is read through the pointer, so a world marked as gone must still be in memory.
	return m_pWorld && !m_pWorld->m_bGone ? m_pWorld : nullptr;
}

void CTestSoftbody::SetTransform(const Vector& position, float scale, const Quaternion& rotation, bool teleport)
{
	m_Transforms.push_back({position, scale, rotation, teleport});
	m_Calls.push_back(teleport ? "SetTransform teleport" : "SetTransform");
}

void CTestSoftbody::Step(const SoftbodyTimeRecord_t& time, const SoftbodyPoseRecord_t& pose)
{
	Step_t step;
	step.m_Time = time;
	// The record only points at its bones, so they are copied here to outlive the call. A null
	// pointer or a count of zero leaves the list empty.
	if (pose.m_pBones && pose.m_nBoneCount > 0)
		step.m_Bones.assign(pose.m_pBones, pose.m_pBones + pose.m_nBoneCount);
	step.m_Root = pose.m_Root;
	step.m_nModelData = pose.m_nModelData;
	step.m_bReservedZero = std::all_of(std::begin(pose.m_pReserved), std::end(pose.m_pReserved),
		[](const void* p) { return p == nullptr; });
	m_Steps.push_back(std::move(step));
	m_Calls.push_back("Step");
}

CTestPhysicsWorld::~CTestPhysicsWorld() = default;

IPhysicsSoftbody* CTestPhysicsWorld::CreateSoftbody(const void* description)
{
	if (m_bRefuse || !description)
		return nullptr;
	// A shared softbody keeps its first description, and the creation count does not move.
	if (m_bShareOneSoftbody && !m_Softbodies.empty())
		return m_Softbodies.front();
	auto softbody = std::make_unique<CTestSoftbody>();
	softbody->m_pWorld = this;
	softbody->m_pDescription = description;
	// The raw pointer must be listed first, because the move below leaves the local one null.
	m_Softbodies.push_back(softbody.get());
	m_AllSoftbodies.push_back(std::move(softbody));
	++m_nCreated;
	return m_Softbodies.back();
}

void CTestPhysicsWorld::DestroySoftbody(IPhysicsSoftbody* softbody)
{
	// Only the live list loses its entry, so destroying the same softbody twice counts once.
	const auto it = std::find(m_Softbodies.begin(), m_Softbodies.end(), softbody);
	if (it == m_Softbodies.end())
		return;
	m_Softbodies.erase(it);
	++m_nDestroyed;
}

void CTestPhysicsWorld::RegisterSoftbodyResetCallback(SoftbodyResetCallback_t callback)
{
	// Repeats are counted but stored once, so a reset calls each distinct callback a single time.
	++m_nCallbackRegistrations;
	if (std::find(m_Callbacks.begin(), m_Callbacks.end(), callback) == m_Callbacks.end())
		m_Callbacks.push_back(callback);
}

void CTestPhysicsWorld::ResetSoftbody(IPhysicsSoftbody* softbody)
{
	for (SoftbodyResetCallback_t callback : m_Callbacks)
		callback(softbody);
}

CTestPhysicsData::CTestPhysicsData()
{
	SetModelPhysicsReferences(this);
}

CTestPhysicsData::~CTestPhysicsData()
{
	// This clears the reference counter rather than restoring an earlier one, so instances should
	// not overlap.
	SetModelPhysicsReferences(nullptr);
}

CTestPhysicsData::Item_t* CTestPhysicsData::Find(const PhysicsModelData_t* data) const
{
	for (const std::unique_ptr<Item_t>& item : m_Items)
	{
		// Handles are compared by address only, so null or a foreign pointer matches nothing.
		if (reinterpret_cast<const PhysicsModelData_t*>(item.get()) == data)
			return item.get();
	}
	return nullptr;
}

void CTestPhysicsData::AddRef(const PhysicsModelData_t* data)
{
	if (Item_t* item = Find(data))
		++item->m_nRefs;
}

void CTestPhysicsData::Release(const PhysicsModelData_t* data)
{
	// The count is not held at zero, so a surplus release stays visible to GetRefCount.
	if (Item_t* item = Find(data))
		--item->m_nRefs;
}

int32 CTestPhysicsData::GetRefCount(const PhysicsModelData_t* data) const
{
	const Item_t* item = Find(data);
	return item ? item->m_nRefs : 0;
}

const PhysicsModelData_t* CTestPhysicsData::Add(bool softbody)
{
	// Each item has its own allocation, which keeps earlier handles valid when the vector grows.
	m_Items.push_back(std::make_unique<Item_t>());
	m_Items.back()->m_bSoftbody = softbody;
	return reinterpret_cast<const PhysicsModelData_t*>(m_Items.back().get());
}

const void* CTestPhysicsData::GetSoftbodyDescription(const PhysicsModelData_t* data)
{
	Item_t* item = Find(data);
	return item && item->m_bSoftbody ? &item->m_nDescription : nullptr;
}
} // namespace modeltest
