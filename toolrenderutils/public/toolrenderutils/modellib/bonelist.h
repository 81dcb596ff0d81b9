// A bone list: an editable copy of a model's skeleton (names, parents and transforms relative to the parent) that
// computes model-space transforms and takes model-space overrides, whole or from a bone pose set.
//
// Parents are expected before their children. A bone whose parent is not an earlier bone counts as a root
// everywhere, so outside data can neither make a walk read a transform not computed yet nor loop.
#pragma once

#include <toolrenderutils/modellib/posetransform.h>

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CBonePoseSet;
class CModel;

struct BoneListEntry_t
{
	Quaternion m_Rotation;
	Vector m_vPosition{0.0f, 0.0f, 0.0f};
	float m_flScale = 1.0f;
	CUtlString m_Name;
	// -1: none.
	int32 m_nParent = -1;

	PoseTransform_t GetLocalTransform() const { return PoseTransform_t(m_vPosition, m_flScale, m_Rotation); }
	void SetLocalTransform(const PoseTransform_t& transform);
};

class CBoneList
{
public:
	int32 GetCount() const { return m_Bones.Count(); }
	// Empties the list and fills one entry per bone of the model; true when the model has a bone.
	bool CopyFromModel(const CModel& model);
	// The first bone of that name, or -1.
	int32 FindBone(const char* name, bool caseSensitive) const;
	// out[i] = parent's out ∘ local (identity for a root) for i below min(n, count); answers that count.
	int32 BuildModelSpaceTransforms(PoseTransform_t* out, int32 n) const;
	// The identity for a bone out of range; else its ancestors' local transforms composed with its own.
	PoseTransform_t GetModelSpaceTransform(int32 bone) const;
	// The bone's local transform becomes inverse(parent's model-space transform) ∘ transform; nothing out of range.
	void SetModelSpaceTransform(int32 bone, const PoseTransform_t& transform);
	// Bones the set names take its model-space transforms; the others keep theirs relative to their parents.
	void ApplyPoseSet(const CBonePoseSet& set);
	// count default entries (identity, no name, no parent) before index before (clamped to the list).
	void InsertDefaults(int32 before, int32 count);

	// The parent when it is an earlier bone, else -1.
	int32 GetEffectiveParent(int32 bone) const;

	CUtlVector<BoneListEntry_t> m_Bones;
};
