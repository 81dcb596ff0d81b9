// A bone pose: named bones, each with a transform of eight floats (position, 1.0, rotation quaternion x y z w).
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

// Keeps names and transforms in two parallel arrays under one index, with a version that every
// content change raises.
struct BoneTransform_t
{
	// Identity: position 0, rotation (0, 0, 0, 1).
	float m_Values[8] = {0, 0, 0, 1, 0, 0, 0, 1};
};

class CBonePose
{
public:
	// The other pose's version is not taken over, so versions compare only within one pose.
	void CopyFrom(const CBonePose& other)
	{
		m_Names = other.m_Names;
		m_Transforms = other.m_Transforms;
		++m_nVersion;
	}
	void Clear()
	{
		m_Names.RemoveAll();
		m_Transforms.RemoveAll();
		++m_nVersion;
	}
	// Contents stay the same, so the version does too.
	void Reserve(int count)
	{
		m_Names.EnsureCapacityExact(count);
		m_Transforms.EnsureCapacityExact(count);
	}
	void AddBone(const char* name, const BoneTransform_t& transform)
	{
		// A null name still takes an entry, keeping both arrays aligned.
		m_Names.AddToTail(CUtlString(name ? name : ""));
		m_Transforms.AddToTail(transform);
		++m_nVersion;
	}
	int GetBoneCount() const { return m_Names.Count(); }
	const char* GetBoneName(int i) const { return m_Names[i].Get(); }
	const BoneTransform_t& GetBoneTransform(int i) const { return m_Transforms[i]; }
	int GetVersion() const { return m_nVersion; }

private:
	CUtlVector<CUtlString> m_Names;
	CUtlVector<BoneTransform_t> m_Transforms;
	int m_nVersion = 1;
};
