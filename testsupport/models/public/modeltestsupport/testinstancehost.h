// A tool model instance whose host hooks a test sets (animation helper forced, physics world, softbody wanted, world
// transform, debug name, visibility, lod level, named points it places configuration nodes at) and which counts the
// changes it is told of.
#pragma once

#include <modeltestsupport/testanimationservices.h>

#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>

#include <mathlib/matrix3x4.h>
#include <mathlib/transform.h>
#include <plinth0/bufferstring.h>

#include <map>
#include <string>

namespace modeltest
{
class CTestInstanceHost : public CBaseToolsModelInstance
{
public:
	CTestInstanceHost() { SetIdentityMatrix3x4(m_World); }

	bool ForceAnimationHelper() override { return m_bForceHelper; }
	IPhysicsWorld* GetPhysicsWorld() override { return m_pWorld; }
	bool ShouldSimulateSoftbody() override { return m_bSimulateSoftbody; }
	void GetWorldTransform(matrix3x4_t& out) override { out = m_World; }
	void GetDebugName(CBufferString* out) override
	{
		if (out)
			out->Append(m_DebugName.c_str());
	}
	bool ShouldDraw() override { return m_bDraw; }
	int32 GetLodLevel() override { return m_nLod; }
	void OnInstanceChanged() override { ++m_nChanges; }
	// A point of m_Points under parent; other names as the instance answers them.
	bool ComputeConfigAttachmentTransform(const PoseTransform_t& parent, bool forDrawing, const char* name,
		PoseTransform_t& out) override
	{
		const auto it = m_Points.find(name ? name : "");
		if (it == m_Points.end())
			return CBaseToolsModelInstance::ComputeConfigAttachmentTransform(parent, forDrawing, name, out);
		out = ComposeTransforms(parent, it->second);
		return true;
	}

	CTestAnimationHelper* GetTestHelper() const { return static_cast<CTestAnimationHelper*>(GetAnimationHelper()); }
	const CRenderAttributeBlock& RenderParameters() const { return m_RenderParameters; }
	const CModelState& PendingGroupConfig() const { return m_PendingGroupConfig; }
	bool IsGroupConfigDirty() const { return m_bGroupConfigDirty; }
	const IAnimTagListener* GetTagListener() const { return m_pAnimTagListener; }
	uint8 GetRaytraceDirty() const { return m_nRaytraceDataDirty; }

	bool m_bForceHelper = false;
	IPhysicsWorld* m_pWorld = nullptr;
	bool m_bSimulateSoftbody = true;
	bool m_bDraw = true;
	int32 m_nLod = -1;
	matrix3x4_t m_World;
	std::string m_DebugName = "host";
	int32 m_nChanges = 0;
	std::map<std::string, PoseTransform_t> m_Points;
};
} // namespace modeltest
