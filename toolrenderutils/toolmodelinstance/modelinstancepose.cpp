// Poses, flex weights and attachment transforms of a tool model instance, each brought up to date by its reader
// when a dirty flag or the serial of its source says so.
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>

#include <toolrenderutils/modellib/bonelist.h>
#include <toolrenderutils/modellib/boneposeset.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/posebufferview.h>
#include <toolrenderutils/toolmodelinstance/namedweightmap.h>

#include <plinth0/logging.h>

#include <algorithm>
#include <cstring>

namespace
{
using CPoseLock = CAutoLockT<CThreadSpinMutex>;

PoseTransform_t MatrixToScaledTransform(const matrix3x4_t& m)
{
	PoseTransform_t out;
	TransformFromAxesAndOrigin(out, m.GetColumn(0), m.GetColumn(1), m.GetColumn(2), m.GetOrigin());
	return out;
}
} // namespace

// Returns the pose parent, or null when the chain leads back to this instance. With A to B to A, A
// gets null. With A to B to C to B, A still gets B, because the loop does not contain A and the
// seen list merely ends the walk.
CBaseToolsModelInstance* CBaseToolsModelInstance::GetPoseParentOutsideCycle()
{
	CBaseToolsModelInstance* parent = GetPoseParent();
	// Pose parents among attached instances are outside data and may lead back here: the walk ends at the first
	// instance seen twice, so it takes at most as many steps as there are instances on the chain.
	CUtlVectorFixedGrowable<const CBaseToolsModelInstance*, 16> seen;
	bool cycle = false;
	for (CBaseToolsModelInstance* p = parent; p; p = p->GetPoseParent())
	{
		if (p == this)
		{
			cycle = true;
			break;
		}
		if (seen.Find(p) >= 0)
			break;
		seen.AddToTail(p);
	}
	if (!cycle)
	{
		// Clearing the flag lets a chain that is mended and later closed again warn once more,
		// while a lasting cycle warns once rather than at each update.
		m_bPoseParentCycleWarned = false;
		return parent;
	}
	if (!m_bPoseParentCycleWarned)
	{
		m_bPoseParentCycleWarned = true;
		Warning("Model instance %d: its pose parents lead back to it; it keeps its base pose\n", m_nSerialNumber);
	}
	return nullptr;
}

// Expects m_CurrentPose to be sized already. With 10 bones and 6 override entries, bones 6 to 9
// become identity, and surplus entries are ignored.
void CBaseToolsModelInstance::ApplyOverrideToCurrentPose()
{
	const int32 n = m_CurrentPose.Count();
	const int32 given = std::min(n, m_PoseOverride.Count());
	for (int32 i = 0; i < given; ++i)
		m_CurrentPose[i] = m_PoseOverride[i];
	for (int32 i = given; i < n; ++i)
		m_CurrentPose[i] = g_IdentityTransform;
}

// Picks one source in fixed order: override, pose parent, pose provider, host pose, then the
// animation helper over the bind pose. Callers run it before reading either pose array and hold
// m_PoseLock across both, since the lock is released on return. It takes that lock again itself,
// so nesting on one thread must work.
void CBaseToolsModelInstance::UpdatePose()
{
	CPoseLock lock(m_PoseLock);
	const CModel* model = GetModel();
	const int32 n = model ? model->GetBoneCount() : 0;
	if (n <= 0)
	{
		m_BasePose.RemoveAll();
		m_CurrentPose.RemoveAll();
		m_bPoseDirty = false;
		return;
	}
	if (m_BasePose.Count() != n || m_CurrentPose.Count() != n)
	{
		m_BasePose.SetCount(n);
		m_CurrentPose.SetCount(n);
		// Resized arrays hold no usable pose yet, so an unchanged serial must not lead to the
		// early return below.
		m_bPoseDirty = true;
	}

	if (!m_PoseOverride.IsEmpty())
	{
		if (m_bPoseDirty)
		{
			ApplyOverrideToCurrentPose();
			m_bAttachmentsDirty = true;
		}
		m_bPoseDirty = false;
		return;
	}

	CBonePoseSet parentMap;
	const CBonePoseSet* map = nullptr;
	bool hasSerial = false;
	int32 serial = 0;
	if (CBaseToolsModelInstance* parent = GetPoseParentOutsideCycle())
	{
		// Child first, then parent: the parent brings its own pose up to date under its own lock.
		CPoseLock parentLock(parent->m_PoseLock);
		parent->UpdatePose();
		const CModel* parentModel = parent->GetModel();
		const int32 bones = parentModel ? std::min(parentModel->GetBoneCount(), parent->m_CurrentPose.Count()) : 0;
		parentMap.Reserve(bones);
		for (int32 i = 0; i < bones; ++i)
			parentMap.Set(parentModel->GetBoneName(i), parent->m_CurrentPose[i]);
		map = &parentMap;
		// The checksum of the parent's named pose serves as its serial, so a change in the
		// parent's pose makes this one dirty without the parent knowing its children.
		serial = int32(parentMap.ComputeChecksum());
		hasSerial = true;
	}
	else if (m_pPoseProvider)
	{
		map = m_pPoseProvider->GetPoseMap(serial);
		hasSerial = true;
	}
	else if (HasFlags(TOOL_MODEL_INSTANCE_HOST_POSE))
	{
		map = GetHostPose();
		serial = GetHostPoseSerial();
		hasSerial = true;
	}
	// The serial can only set the dirty flag. A pose already marked dirty is rebuilt even when the
	// serial matches.
	if (hasSerial && serial != m_nPoseMapSerial)
	{
		m_nPoseMapSerial = serial;
		m_bPoseDirty = true;
	}
	if (!m_bPoseDirty)
		return;

	if (map)
	{
		CBoneList bones;
		bones.CopyFromModel(*model);
		bones.ApplyPoseSet(*map);
		bones.BuildModelSpaceTransforms(m_BasePose.Base(), n);
		if (m_hPhysicsData)
		{
			CUtlVector<uint32> given;
			// One bit per bone, set when the map names that bone. With 40 bones there are two
			// words, and bone 35 is bit 3 of word 1.
			given.SetCount((n + 31) / 32);
			std::fill(given.begin(), given.end(), 0u);
			for (int32 i = 0; i < n; ++i)
			{
				if (map->Contains(CUtlStringToken(model->GetBoneName(i))))
					given[i / 32] |= 1u << (i % 32);
			}
			ApplyPoseConstraints(model, g_IdentityTransform, n, m_BasePose.Base(), given.Base());
		}
		// A pose set drives both arrays alike. In the branch below, the base pose stays the bind
		// pose and only the current pose takes the animation.
		m_CurrentPose = m_BasePose;
	}
	else
	{
		model->BuildBindPoseTransforms(g_IdentityTransform, n, m_BasePose.Base());
		CPoseBufferView view;
		if (m_pAnimationHelper)
			m_pAnimationHelper->GetPoseBufferView(view);
		if (m_pAnimationHelper && view.m_pBuffer)
		{
			if (!view.m_pModel)
				view.m_pModel = model;
			matrix3x4_t identity;
			SetIdentityMatrix3x4(identity);
			// UseRootTransform runs only when the root is not marked valid, and m_RootTransform is
			// read after it, so the order of this condition matters.
			const PoseTransform_t root = m_bRootTransformValid || UseRootTransform(identity)
				? MatrixToScaledTransform(m_RootTransform)
				: g_IdentityTransform;
			// A negative result counts as zero bones built, which leaves the whole pose at the
			// bind pose.
			const int32 built = view.BuildModelSpaceTransforms(root, n, m_CurrentPose.Base(), nullptr);
			// Bones the buffer does not hold keep the bind pose.
			for (int32 i = std::max(built, 0); i < n; ++i)
				m_CurrentPose[i] = m_BasePose[i];
		}
		else
			m_CurrentPose = m_BasePose;
	}
	m_bPoseDirty = false;
	// Attachments are derived from the current pose, so every rebuild must mark them stale.
	m_bAttachmentsDirty = true;
}

// Chooses between the override, the pose parent's weights and the animation buffer, in that order,
// with zeros when there is no buffer. Parent weights are fetched even when nothing is dirty here,
// because only their checksum shows that they changed.
void CBaseToolsModelInstance::UpdateFlexWeights()
{
	CPoseLock lock(m_PoseLock);
	const CModel* model = GetModel();
	const int32 n = model ? model->GetFlexControllerCount() : 0;
	if (n <= 0)
	{
		m_FlexWeights.RemoveAll();
		m_bFlexDirty = false;
		return;
	}
	const bool resized = m_FlexWeights.Count() != n;
	if (resized)
	{
		m_FlexWeights.SetCount(n);
		std::fill(m_FlexWeights.begin(), m_FlexWeights.end(), 0.0f);
		m_bFlexDirty = true;
	}

	const int32 m = m_FlexOverride.Count();
	if (m > 0)
	{
		if (m_bFlexDirty)
		{
			// Clearing first zeroes the tail of a short override: with 5 controllers and 3 values,
			// weights 3 and 4 end at 0. A longer override is cut to n.
			if (n > m)
				std::fill(m_FlexWeights.begin(), m_FlexWeights.end(), 0.0f);
			std::copy_n(m_FlexOverride.Base(), std::min(n, m), m_FlexWeights.Base());
		}
		m_bFlexDirty = false;
		return;
	}

	CNamedWeightMap parentWeights;
	bool inherit = false;
	bool takeParentWeights = false;
	CBaseToolsModelInstance* parent = GetPoseParentOutsideCycle();
	if (parent && InheritFlexFromParent())
	{
		inherit = true;
		parent->FillFlexWeightMap(parentWeights);
		const uint32 crc = parentWeights.ComputeChecksum();
		if (crc != m_nParentFlexCrc)
		{
			m_nParentFlexCrc = crc;
			m_bFlexDirty = true;
			takeParentWeights = true;
		}
		// Weights that were just resized hold none of the parent's yet.
		takeParentWeights = takeParentWeights || resized;
	}
	else
	{
		// Inheriting again later takes the parent's weights whatever they are.
		m_nParentFlexCrc = 0;
	}
	if (!m_bFlexDirty)
		return;

	// An instance that inherits keeps the weights it took while its parent's are unchanged: the animation does not
	// own them.
	if (takeParentWeights)
	{
		// Weights are matched by controller name, so parent and child may order their controllers
		// differently.
		for (int32 i = 0; i < n; ++i)
			parentWeights.Get(model->GetFlexControllerName(i), m_FlexWeights[i]);
	}
	else if (!inherit)
	{
		CPoseBufferView view;
		if (m_pAnimationHelper)
			m_pAnimationHelper->GetPoseBufferView(view);
		if (m_pAnimationHelper && view.m_pBuffer)
			std::memcpy(m_FlexWeights.Base(), view.m_pBuffer + model->GetPoseBufferOffset(MODEL_POSE_FLEX_CONTROLLERS),
				sizeof(float) * size_t(n));
		else
			std::fill(m_FlexWeights.begin(), m_FlexWeights.end(), 0.0f);
	}
	m_bFlexDirty = false;
}

// Takes the attachment lock before the pose lock; code that needs both must keep this order or two
// threads can deadlock.
void CBaseToolsModelInstance::UpdateAttachmentTransforms()
{
	CPoseLock lock(m_AttachmentLock);
	if (!m_bAttachmentsDirty)
		return;
	const CModel* model = GetModel();
	const int32 count = model ? model->GetAttachmentCount() : 0;
	m_AttachmentTransforms.SetCount(count);
	std::fill(m_AttachmentTransforms.begin(), m_AttachmentTransforms.end(), g_IdentityTransform);
	{
		CPoseLock poseLock(m_PoseLock);
		UpdatePose();
		if (count > 0)
			model->ComputeAttachmentTransforms(m_CurrentPose.IsEmpty() ? nullptr : m_CurrentPose.Base(),
				g_IdentityTransform, m_AttachmentTransforms.Base());
		// Cleared only after UpdatePose, which sets this flag when it rebuilds; clearing it
		// earlier would cause a needless recompute on the next call.
		m_bAttachmentsDirty = false;
	}
}
