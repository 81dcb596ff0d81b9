// A tool model instance for tests: its host hooks answer what the test sets, the calls of the notification hooks are
// counted, attached instances can be added directly (with the placement each reports to its parent), and the
// protected state the tests look at is open.
#pragma once

#include <modeltestsupport/testanimationservices.h>

#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>

#include <toolrenderutils/modellib/boneposeset.h>
#include <toolrenderutils/modellib/posebufferview.h>

#include <cstring>
#include <vector>

namespace modeltest
{
class CTestModelInstance : public CBaseToolsModelInstance
{
public:
	CTestModelInstance() { SetIdentityMatrix3x4(m_RelativeTransform); }
	// Init (flags, no default sequence) and SetModel.
	CTestModelInstance(uint32 flags, ToolResourceHandle_t model) : CTestModelInstance()
	{
		Init(flags, "");
		SetModel(model);
	}

	// Answers of the hooks.
	CBaseToolsModelInstance* m_pPoseParent = nullptr;
	bool m_bInheritFlex = false;
	bool m_bShouldDraw = true;
	bool m_bUpdateWhenHidden = false;
	bool m_bForceAnimationHelper = false;
	bool m_bShowTriangles = false;
	// The host pose (flag 0x10) and its serial; null for none.
	const CBonePoseSet* m_pHostPose = nullptr;
	int32 m_nHostPoseSerial = 0;
	matrix3x4_t m_RelativeTransform;
	// Hook calls seen.
	int m_nPoseUpdatedCalls = 0;
	int m_nInstanceChangedCalls = 0;
	int m_nModelReloadedCalls = 0;
	// Every hook of the table asked, by any instance of this class.
	int m_nHookQueries = 0;

	CBaseToolsModelInstance* GetPoseParent() override
	{
		++m_nHookQueries;
		return m_pPoseParent;
	}
	bool InheritFlexFromParent() override { return m_bInheritFlex; }
	bool ShouldDraw() override
	{
		++m_nHookQueries;
		return m_bShouldDraw;
	}
	bool ShouldUpdateWhenHidden() override { return m_bUpdateWhenHidden; }
	bool ForceAnimationHelper() override
	{
		++m_nHookQueries;
		return m_bForceAnimationHelper;
	}
	bool ShowTriangles() override { return m_bShowTriangles; }
	const CBonePoseSet* GetHostPose() override { return m_pHostPose; }
	int32 GetHostPoseSerial() override { return m_nHostPoseSerial; }
	void GetRelativeTransform(bool /*forDrawing*/, matrix3x4_t& out) override { out = m_RelativeTransform; }
	void OnPoseUpdated() override { ++m_nPoseUpdatedCalls; }
	void OnInstanceChanged() override { ++m_nInstanceChangedCalls; }
	void OnModelReloaded() override { ++m_nModelReloadedCalls; }

	// The host pose set and its checksum as serial.
	void SetHostPose(const CBonePoseSet* pose)
	{
		m_pHostPose = pose;
		m_nHostPoseSerial = pose ? int32(pose->ComputeChecksum()) : 0;
	}
	// Appends an attached instance (not owned).
	void AddAttachedInstance(CBaseToolsModelInstance* attached) { m_AttachedInstances.AddToTail(attached); }

	CModelState& PendingGroupConfig() { return m_PendingGroupConfig; }
	void MarkGroupConfigDirty() { m_bGroupConfigDirty = true; }
	void SetFixedMeshGroupMask(bool use, uint64 mask)
	{
		m_bUseFixedMeshGroupMask = use;
		m_nFixedMeshGroupMask = mask;
	}
	void SetLodLevelForTest(int32 level) { m_nLodLevel = level; }
	bool IsPoseDirty() const { return m_bPoseDirty; }
	bool IsFlexDirty() const { return m_bFlexDirty; }
	void MarkPoseDirty() { m_bPoseDirty = true; }
	void MarkFlexDirty() { m_bFlexDirty = true; }
	bool HoldsPhysicsData() const { return m_hPhysicsData != nullptr; }
	const CUtlString& GetDefaultSequence() const { return m_sDefaultSequence; }
	void SetAnimating(bool animating) { m_bAnimating = animating; }
	// The helper is the test's; the instance never releases it.
	void SetAnimationHelper(IAnimationHelper* helper) { m_pAnimationHelper = helper; }
	void SetRootMotion(const matrix3x4_t& root, bool valid)
	{
		m_RootTransform = root;
		m_bRootTransformValid = valid;
	}
};
} // namespace modeltest
