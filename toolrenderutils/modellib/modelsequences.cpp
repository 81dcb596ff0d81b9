// Sequences of a model: iteration, lookup by name through the sequence-name dictionary, the preview choice, the
// pose-buffer layout and the animation parameters.
#include <toolrenderutils/modellib/model.h>

#include <toolrenderutils/modellib/modelanimationdata.h>
#include <toolrenderutils/modellib/posebufferview.h>
#include <toolrenderutils/modellib/sequence.h>

#include <meshutils/meshutilsregistrations.h>
#include <plinth0/murmurhash.h>
#include <plinth0/strtools_text.h>

#include <algorithm>
#include <cstring>

namespace
{
// Reads a model's sequences, animation parameters and animated attributes from its animation data,
// which may be absent. GetSequenceCount settles whether there is a usable list, and iteration,
// validity checks and access by index rely on its answer. Lookup by name goes through a hashed
// dictionary instead, while the preview choice walks the list. The pose-buffer offsets given here
// are what a pose-buffer view adds up to find a parameter's value.
const SequenceList_t* SequenceList(const IModelAnimationData* data)
{
	return data ? data->GetSequenceList() : nullptr;
}
} // namespace

int32 CModel::GetSequenceCount() const
{
	const SequenceList_t* list = SequenceList(m_pAnimationData);
	// A missing list, a missing pointer array or a negative count all become 0, so a positive
	// count promises that the list can be dereferenced.
	return list && list->m_ppSequences ? std::max(list->m_nCount, 0) : 0;
}

int32 CModel::GetFirstSequence() const
{
	return GetSequenceCount() > 0 ? 0 : -1;
}

int32 CModel::GetNextSequence(int32 index) const
{
	return m_pAnimationData && index >= 0 && index < GetSequenceCount() - 1 ? index + 1 : -1;
}

bool CModel::IsValidSequence(int32 index) const
{
	return index >= 0 && index < GetSequenceCount();
}

ISequence* CModel::GetSequence(int32 index) const
{
	const int32 count = GetSequenceCount();
	if (count == 0)
		return GetEmptySequence();
	// An index out of range falls back to sequence 0, so callers that must tell the difference ask
	// IsValidSequence first.
	return m_pAnimationData->GetSequenceList()->m_ppSequences[index >= 0 && index < count ? index : 0];
}

int32 CModel::LookupSequence(const char* name) const
{
	if (!name || !m_pAnimationData)
		return -1;
	const SequenceNameDictionary_t* dictionary = m_pAnimationData->GetSequenceNameDictionary();
	// A dictionary without buckets has nothing to find (and nothing to take a modulo by).
	if (!dictionary || !dictionary->m_pBuckets || dictionary->m_nBucketCount == 0)
		return -1;
	// The hash ignores case, as the name comparison below does; both must agree or a name would be
	// sought in the wrong bucket.
	const uint32 hash = MurmurHash2LowerCase(name, int(strlen(name)), kSequenceNameHashSeed);
	// With 8 buckets and mask 7, hash 29 lands in bucket 5; with 10 buckets the modulo gives 9.
	// The mask comes from the data, hence the range check that follows.
	const uint32 bucket = dictionary->m_bPowerOfTwo ? hash & dictionary->m_nMask : hash % dictionary->m_nBucketCount;
	if (bucket >= dictionary->m_nBucketCount)
		return -1;
	const SequenceNameBucket_t& items = dictionary->m_pBuckets[bucket];
	for (int32 i = 0; items.m_pItems && i < items.m_nCount; ++i)
	{
		const char* itemName = items.m_pItems[i].m_pName;
		if (itemName && !Z_stricmp_fast(itemName, name))
			return items.m_pItems[i].m_nSequence;
	}
	return -1;
}

// Hidden sequences are passed over, and a name match with the wanted sequence returns at once.
// Otherwise the candidates collected in one pass are ranked afterwards.
int32 CModel::GetDefaultPreviewSequence() const
{
	const int32 count = GetSequenceCount();
	if (count == 0)
		return -1;
	const char* wanted = GetModelDefaultPreviewSequenceName();
	const bool hasWanted = wanted && *wanted;
	int32 preview = -1, idleActivity = -1, idleName = -1, idlePart = -1;
	for (int32 i = 0; i < count; ++i)
	{
		const ISequence* sequence = GetSequence(i);
		if (sequence->IsHidden())
			continue;
		const char* name = sequence->GetName();
		const char* activity = sequence->GetActivityName(0);
		name = name ? name : "";
		activity = activity ? activity : "";
		if (hasWanted && !Z_stricmp_fast(name, wanted))
			return i;
		if (preview == -1 && (!Z_stricmp_fast(activity, "ACT_NEUTRAL_REF_POSE") || !Z_stricmp_fast(name, "tools_preview")))
		{
			preview = i;
			// A sequence named by the variable later in the list still wins.
			if (!hasWanted)
				break;
		}
		if (idleActivity == -1 && !Z_stricmp_fast(activity, "ACT_IDLE"))
			idleActivity = i;
		// The last exact "idle" wins, whereas the other candidates keep their first match.
		if (!Z_stricmp_fast(name, "idle"))
			idleName = i;
		else if (idlePart == -1 && Z_stristr_fast(name, "idle"))
			idlePart = i;
	}
	for (const int32 candidate : {preview, idleActivity, idleName, idlePart})
	{
		if (candidate != -1)
			return candidate;
	}
	// With no candidate the first sequence is used, even if it is hidden.
	return 0;
}

int32 CModel::GetPoseElementCount(int32 kind) const
{
	switch (kind)
	{
	case MODEL_POSE_BONES:
		return GetBoneCount();
	case MODEL_POSE_FLEX_CONTROLLERS:
		return GetFlexControllerCount();
	case MODEL_POSE_ANIM_PARAMS:
		return GetAnimParamCount();
	default:
		return 0;
	}
}

int32 CModel::GetPoseBufferOffset(int32 kind) const
{
	switch (kind)
	{
	case MODEL_POSE_FLEX_CONTROLLERS:
		return GetBoneCount() * int32(sizeof(PoseTransform_t));
	case MODEL_POSE_ANIM_PARAMS:
		// Parameters follow the bones and the flex controllers, which take one float each. The 8
		// is the floats per bone and must agree with sizeof(PoseTransform_t): 10 bones and 4
		// controllers give (4 + 80) * 4 = 336 bytes.
		return (GetFlexControllerCount() + GetBoneCount() * 8) * int32(sizeof(float));
	default:
		return 0;
	}
}

int32 CModel::GetAnimParamCount() const
{
	return m_pAnimationData ? m_pAnimationData->m_nAnimParamCount : 0;
}

// Relative to the start of the parameter block, not of the buffer. A bad index also gives 0, so
// the index has to be checked separately.
int32 CModel::GetAnimParamOffset(int32 index) const
{
	return index >= 0 && index < GetAnimParamCount() ? m_pAnimationData->m_pAnimParams[index].m_nValueOffset : 0;
}

uint8 CModel::GetAnimParamType(int32 index) const
{
	return index >= 0 && index < GetAnimParamCount() ? m_pAnimationData->m_pAnimParams[index].m_nType : 0;
}

const ModelAnimatedAttribute_t* CModel::GetAnimatedAttribute(int32 index) const
{
	return index >= 0 && index < m_AnimatedAttributes.Count() ? &m_AnimatedAttributes[index] : nullptr;
}

void CModel::EvaluateAnimatedAttribute(Vec4D<float>& out, int32 index, const CPoseBufferView& view) const
{
	out = Vec4D<float>(0.0f, 0.0f, 0.0f, 0.0f);
	const ModelAnimatedAttribute_t* attribute = GetAnimatedAttribute(index);
	if (!attribute)
		return;
	const int32 components = std::clamp(attribute->m_nComponentCount, 0, 4);
	float values[4] = {};
	for (int32 j = 0; j < components; ++j)
		values[j] = view.GetAnimParamFloat(attribute->m_nAnimParams[j]);
	// A single component is spread over all four: 0.5 becomes (0.5, 0.5, 0.5, 0.5), while two
	// components 0.5 and 0.25 give (0.5, 0.25, 0, 0).
	if (components == 1)
		values[1] = values[2] = values[3] = values[0];
	out = Vec4D<float>(values[0], values[1], values[2], values[3]);
}
