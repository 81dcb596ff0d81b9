// Reads of a pose buffer: animation-parameter values and model-space bone transforms.
#include <toolrenderutils/modellib/posebufferview.h>

#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/modelanimationdata.h>

#include <algorithm>
#include <cstring>

float CPoseBufferView::GetAnimParamFloat(int32 param) const
{
	if (!m_pModel || !m_pBuffer || param < 0 || param >= m_pModel->GetAnimParamCount() ||
		m_pModel->GetAnimParamType(param) != kAnimParamTypeFloat)
		return 0.0f;
	float value;
	std::memcpy(&value,
		m_pBuffer + m_pModel->GetPoseBufferOffset(MODEL_POSE_ANIM_PARAMS) + m_pModel->GetAnimParamOffset(param),
		sizeof(value));
	return value;
}

int32 CPoseBufferView::BuildModelSpaceTransforms(const PoseTransform_t& root, int32 count, PoseTransform_t* out,
	const uint32* boneMask) const
{
	const int32 bones = std::max(0, std::min(count, m_nBoneCount));
	for (int32 i = 0; i < bones; ++i)
	{
		if (boneMask && !(boneMask[i / 32] & (1u << (i % 32))))
			continue;
		PoseTransform_t local;
		std::memcpy(static_cast<void*>(&local), m_pBuffer + size_t(i) * sizeof(PoseTransform_t), sizeof(local));
		const int32 parent = m_pModel->GetBoneParent(i);
		// A parent that is not an earlier bone has no transform yet: the bone hangs from the root.
		out[i] = ComposeTransforms(parent >= 0 && parent < i ? out[parent] : root, local);
	}
	return bones;
}
