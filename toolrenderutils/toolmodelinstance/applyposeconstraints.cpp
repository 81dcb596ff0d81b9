// A pose set from outside completed by the pose constraints of the model's physics data.
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>

#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/poseconstraintset.h>

#include <algorithm>

namespace
{
bool IsSet(const uint32* bits, int32 bone)
{
	return (bits[bone / 32] & (1u << (bone % 32))) != 0;
}

void MarkSet(uint32* bits, int32 bone)
{
	bits[bone / 32] |= 1u << (bone % 32);
}

// The parent's pose; the root for a bone without one (a parent that is not an earlier bone counts as none).
const PoseTransform_t& ParentPose(const CModel& model, const PoseTransform_t& root, const PoseTransform_t* pose,
	int32 bone)
{
	const int32 parent = model.GetBoneParent(bone);
	return parent >= 0 && parent < bone ? pose[parent] : root;
}
} // namespace

bool ApplyPoseConstraints(const CModel* model, const PoseTransform_t& root, int32 count, PoseTransform_t* pose,
	uint32* set)
{
	const CPoseConstraintSet* constraints = model ? GetModelPoseConstraints(model->m_pPhysicsData) : nullptr;
	if (!constraints || !constraints->m_pNodeNames)
		return false;
	count = std::min(std::max(count, 0), model->GetBoneCount());
	if (!pose)
		count = 0;

	CUtlVector<uint32> scratch;
	if (!set)
	{
		scratch.SetCount((count + 31) / 32);
		std::fill(scratch.begin(), scratch.end(), 0u);
		set = scratch.Base();
	}

	CUtlVector<PoseTransform_t> local;
	local.SetCount(count);
	for (int32 i = 0; i < count; ++i)
	{
		QuaternionNormalize(pose[i].m_orientation);
		local[i] = ComposeTransforms(InvertTransform(ParentPose(*model, root, pose, i)), pose[i]);
	}

	const int32 nodes = constraints->m_nNodeCount;
	CUtlVector<int32> bones;
	CUtlVector<PoseTransform_t> input, output;
	bones.SetCount(nodes);
	input.SetCount(nodes);
	for (int32 k = 0; k < nodes; ++k)
	{
		const int32 bone = model->LookupBone(constraints->m_pNodeNames[k]);
		bones[k] = bone >= 0 && bone < count ? bone : -1;
		if (bones[k] >= 0)
		{
			input[k] = pose[bones[k]];
			input[k].m_flScale = 1.0f;
		}
		else
			input[k] = constraints->m_pRestTransforms ? constraints->m_pRestTransforms[k] : g_IdentityTransform;
	}
	output = input;
	constraints->Solve(1.0f, input.Base(), output.Base());

	for (int32 k = constraints->m_nFirstSimulatedNode; k < nodes; ++k)
	{
		const int32 bone = bones[k];
		if (bone < 0 || IsSet(set, bone))
			continue;
		pose[bone].m_vPosition = output[k].m_vPosition;
		pose[bone].m_orientation = output[k].m_orientation;
		MarkSet(set, bone);
	}
	// Parents come before their children, so a child follows a moved parent.
	for (int32 j = 0; j < count; ++j)
	{
		if (IsSet(set, j))
			continue;
		pose[j] = ComposeTransforms(ParentPose(*model, root, pose, j), local[j]);
		MarkSet(set, j);
	}
	return true;
}
