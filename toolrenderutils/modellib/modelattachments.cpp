// Attachments of a model: lookup by name token, influences, and the blended transforms of every attachment.
#include <toolrenderutils/modellib/model.h>

#include <algorithm>

void CModel::LookupAttachmentByToken(AttachmentHandle_t& out, CUtlStringToken token) const
{
	out = 0;
	for (int32 i = 0; i < m_Attachments.Count(); ++i)
	{
		if (m_Attachments[i].m_NameToken == token)
		{
			out = AttachmentIndexToHandle(i);
			return;
		}
	}
}

const char* CModel::GetAttachmentName(AttachmentHandle_t handle) const
{
	const ModelAttachmentData_t* data = m_Attachments[AttachmentHandleToIndex(handle)].m_pData;
	return data ? data->m_Name.Get() : "";
}

int32 CModel::GetAttachmentInfluenceBone(AttachmentHandle_t handle, int32 influence) const
{
	return m_Attachments[AttachmentHandleToIndex(handle)].m_nInfluenceBones[influence];
}

void CModel::GetAttachmentInfluence(PoseTransform_t& out, AttachmentHandle_t handle, int32 influence,
	uint32* value) const
{
	// An attachment without its data record reads as one whose influences are all at rest: no offset, no turn.
	static const ModelAttachmentData_t s_NoData;
	const ModelAttachmentData_t* record = m_Attachments[AttachmentHandleToIndex(handle)].m_pData;
	const ModelAttachmentData_t& data = record ? *record : s_NoData;
	out.m_vPosition = data.m_vInfluenceOffsets[influence];
	out.m_flScale = 1.0f;
	out.m_orientation = data.m_InfluenceRotations[influence];
	if (value)
		*value = data.m_nInfluenceValues[influence];
}

void CModel::ComputeAttachmentTransforms(const PoseTransform_t* bones, const PoseTransform_t& root,
	PoseTransform_t* out) const
{
	const int32 slots = m_Attachments.Count();
	for (const ModelAttachment_t& attachment : m_Attachments)
	{
		// The output holds one transform per attachment: a slot beyond it has nowhere to go.
		if (attachment.m_nOutputSlot >= slots)
			continue;
		PoseTransform_t& result = out[attachment.m_nOutputSlot];
		const ModelAttachmentData_t* data = attachment.m_pData;
		const int32 count = data ? std::min<int32>(data->m_nInfluenceCount, 3) : 0;
		if (count == 0)
		{
			result = root;
			continue;
		}
		if (count == 1 && attachment.m_nInfluenceBones[0] == kAttachmentBoneNone && !data->m_bIgnoreRotation)
		{
			result = PoseTransform_t(root.m_vPosition, 1.0f, root.m_orientation);
			continue;
		}
		Vector position(0.0f, 0.0f, 0.0f);
		float scale = 0.0f;
		Quaternion rotations[3];
		float weights[3];
		for (int32 i = 0; i < count; ++i)
		{
			const float weight = count < 2 ? 1.0f : attachment.m_flInfluenceWeights[i];
			const int32 bone = attachment.m_nInfluenceBones[i];
			weights[i] = weight;
			if (bone != kAttachmentBoneRoot && bone < 0)
			{
				// No bone: nothing for the position, its weight for the scale, the identity for the rotation.
				scale += weight;
				rotations[i] = Quaternion();
				continue;
			}
			// The bone transforms hold one entry per bone of the model; an influence naming a bone the model does not
			// have reads as the identity, as it does without bone transforms.
			const bool boneKnown = bones && bone < GetBoneCount();
			const PoseTransform_t frame =
				bone == kAttachmentBoneRoot ? root : boneKnown ? bones[bone] : g_IdentityTransform;
			position = position +
				(frame.m_vPosition + QuaternionRotate(frame.m_orientation, data->m_vInfluenceOffsets[i]) * frame.m_flScale) *
					weight;
			scale += weight * frame.m_flScale;
			Quaternion offset = data->m_InfluenceRotations[i];
			if (QuaternionDot(offset, frame.m_orientation) < 0.0f)
				offset = -offset;
			rotations[i] = QuaternionMultiply(frame.m_orientation, offset);
		}
		result.m_vPosition = position;
		result.m_flScale = scale;
		if (data->m_bIgnoreRotation)
			result.m_orientation = Quaternion();
		else
			AverageQuaternions(result.m_orientation, count, rotations, weights);
	}
}
