// Bone lists: copies of a model's skeleton, their model-space transforms and overrides.
#include <toolrenderutils/modellib/bonelist.h>

#include "modellibwarning.h"

#include <toolrenderutils/modellib/boneposeset.h>
#include <toolrenderutils/modellib/model.h>

#include <plinth0/utlstringtoken.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

// Holds a skeleton as a flat array of bones in parent space, fills it from a model and converts
// between parent space and model space. The conversions take each parent from GetEffectiveParent,
// which yields an earlier index or -1, so one forward pass over the array finds every parent
// finished before its children. Writing a model-space transform goes the other way: it is
// multiplied by the inverse of the parent's and stored as the local one.
void BoneListEntry_t::SetLocalTransform(const PoseTransform_t& transform)
{
	m_Rotation = transform.m_orientation;
	m_vPosition = transform.m_vPosition;
	m_flScale = transform.m_flScale;
}

bool CBoneList::CopyFromModel(const CModel& model)
{
	m_Bones.RemoveAll();
	const int32 count = model.GetBoneCount();
	m_Bones.SetCount(count);
	for (int32 i = 0; i < count; ++i)
	{
		BoneListEntry_t& entry = m_Bones[i];
		entry.m_Name = model.GetBoneName(i);
		entry.m_nParent = model.GetBoneParent(i);
		model.GetBoneLocalPosition(entry.m_vPosition, i);
		entry.m_Rotation = model.GetBoneLocalRotation(i);
		entry.m_flScale = model.GetBoneLocalScale(i);
	}
	// False means the model has no bones; the list is empty then, since the old entries were
	// dropped first.
	return count > 0;
}

int32 CBoneList::FindBone(const char* name, bool caseSensitive) const
{
	if (!name)
		return -1;
	for (int32 i = 0; i < m_Bones.Count(); ++i)
	{
		const char* bone = m_Bones[i].m_Name.Get();
		if (caseSensitive ? std::strcmp(bone, name) == 0 : strcasecmp(bone, name) == 0)
			return i;
	}
	return -1;
}

int32 CBoneList::GetEffectiveParent(int32 bone) const
{
	// A parent at or after the bone itself counts as none: for bone 3 a stored parent of 2 is
	// used, while 3, 7 or -1 all give -1. The bone index must be valid, as it is not checked here.
	const int32 parent = m_Bones[bone].m_nParent;
	return parent >= 0 && parent < bone ? parent : -1;
}

int32 CBoneList::BuildModelSpaceTransforms(PoseTransform_t* out, int32 n) const
{
	// A negative n makes count negative; the loop then writes nothing and the return value is
	// raised to 0.
	const int32 count = std::min(n, m_Bones.Count());
	for (int32 i = 0; i < count; ++i)
	{
		const int32 parent = GetEffectiveParent(i);
		const PoseTransform_t local = m_Bones[i].GetLocalTransform();
		out[i] = parent < 0 ? ComposeTransforms(g_IdentityTransform, local) : ComposeTransforms(out[parent], local);
	}
	return std::max(count, 0);
}

PoseTransform_t CBoneList::GetModelSpaceTransform(int32 bone) const
{
	if (bone < 0 || bone >= m_Bones.Count())
		return g_IdentityTransform;
	// The chain from the bone up to its root; effective parents are earlier bones, so the walk ends.
	CUtlVectorFixedGrowable<int32, 32> chain;
	for (int32 b = bone; b >= 0; b = GetEffectiveParent(b))
		chain.AddToTail(b);
	// The last chain entry is the root, so a chain of 5, 2, 0 composes bone 0, then 2, then 5.
	PoseTransform_t result = ComposeTransforms(g_IdentityTransform, m_Bones[chain[chain.Count() - 1]].GetLocalTransform());
	for (int32 i = chain.Count() - 2; i >= 0; --i)
		result = ComposeTransforms(result, m_Bones[chain[i]].GetLocalTransform());
	return result;
}

void CBoneList::SetModelSpaceTransform(int32 bone, const PoseTransform_t& transform)
{
	if (bone < 0 || bone >= m_Bones.Count())
		return;
	const int32 parent = GetEffectiveParent(bone);
	const PoseTransform_t parentSpace = parent < 0 ? g_IdentityTransform : GetModelSpaceTransform(parent);
	// Only this bone's local transform changes; the bones below keep theirs and so move along with
	// it.
	m_Bones[bone].SetLocalTransform(ComposeTransforms(InvertTransform(parentSpace), transform));
}

void CBoneList::ApplyPoseSet(const CBonePoseSet& set)
{
	CUtlVector<PoseTransform_t> modelSpace;
	modelSpace.SetCount(m_Bones.Count());
	for (int32 i = 0; i < m_Bones.Count(); ++i)
	{
		BoneListEntry_t& entry = m_Bones[i];
		const int32 parent = GetEffectiveParent(i);
		const PoseTransform_t& parentSpace = parent < 0 ? g_IdentityTransform : modelSpace[parent];
		// The lookup writes straight into this bone's model-space slot. On a miss or a rejected
		// pose the else branch below overwrites it, so children always read a finished parent.
		const bool named = set.Find(CUtlStringToken(entry.m_Name.Get()), modelSpace[i]);
		// Pose sets come with map files: an entry that is no number would carry into every bone below this one.
		if (named && !IsFiniteTransform(modelSpace[i]))
			ModelLibWarning("Bone %s: its pose is not a finite number; it keeps its place under its parent.\n",
				entry.m_Name.Get());
		if (named && IsFiniteTransform(modelSpace[i]))
			entry.SetLocalTransform(ComposeTransforms(InvertTransform(parentSpace), modelSpace[i]));
		else
			modelSpace[i] = ComposeTransforms(parentSpace, entry.GetLocalTransform());
	}
}

void CBoneList::InsertDefaults(int32 before, int32 count)
{
	if (count <= 0)
		return;
	// In a list of 10 bones, 99 becomes 10 and appends, and -5 becomes 0.
	before = std::clamp(before, 0, m_Bones.Count());
	m_Bones.InsertMultipleBefore(before, count);
}
