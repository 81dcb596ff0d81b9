// The skeleton of a model build record: bones added and merged from the render meshes' skeletons, from explicit
// bone lists and from the physics parts, marked when something needs them, and resolved to parent indices.
#include <toolrenderutils/modellib/modelbuilder.h>

#include "modellibwarning.h"

#include <algorithm>
#include <cmath>

namespace
{
struct LocalTransform_t
{
	Vector m_vPosition;
	Quaternion m_Rotation;
	float m_flScale = 1.0f;
};

// Position = translation, rotation from the unit axes, scale = the largest absolute axis length.
LocalTransform_t Decompose(const matrix3x4_t& matrix)
{
	matrix3x4_t unit;
	const Vector scales = SplitMatrixScale(matrix, unit);
	LocalTransform_t out;
	out.m_vPosition = Vector(matrix[0][3], matrix[1][3], matrix[2][3]);
	out.m_Rotation = Matrix3x4ToQuaternion(unit);
	out.m_flScale = std::max(std::fabs(scales.x), std::max(std::fabs(scales.y), std::fabs(scales.z)));
	return out;
}

bool IsFinite(const LocalTransform_t& t)
{
	return std::isfinite(t.m_vPosition.x) && std::isfinite(t.m_vPosition.y) && std::isfinite(t.m_vPosition.z) &&
		std::isfinite(t.m_Rotation.x) && std::isfinite(t.m_Rotation.y) && std::isfinite(t.m_Rotation.z) &&
		std::isfinite(t.m_Rotation.w) && std::isfinite(t.m_flScale);
}

// The local transform of a bone's matrix. Matrices come with the model: one holding a value that is no finite
// number gives no pose, and the bone rests at its parent's frame.
LocalTransform_t DecomposeBindPose(const matrix3x4_t& matrix, const char* bone)
{
	LocalTransform_t out = Decompose(matrix);
	if (IsFinite(out))
		return out;
	ModelLibWarning("Bone %s has a bind pose that is not a finite number; it rests at its parent's frame.\n",
		bone ? bone : "");
	return LocalTransform_t();
}

// The mesh bones by the tokens of the mesh's token vector, the first of a token winning: made once per merge, so
// that finding every bone's parent does not search the whole mesh skeleton per bone.
class CMeshBoneIndex
{
public:
	explicit CMeshBoneIndex(const MeshSkeleton_t& skeleton) : m_Map(32)
	{
		for (int32 i = 0; i < skeleton.m_NameTokens.Count(); ++i)
		{
			if (m_Map.Find(skeleton.m_NameTokens[i]) < 0)
				m_Map.Insert(skeleton.m_NameTokens[i], i);
		}
	}

	// The mesh bone whose token equals token, -1 when none.
	int32 Find(CUtlStringToken token) const
	{
		const int found = m_Map.Find(token);
		return found >= 0 ? m_Map.Element(found) : -1;
	}

private:
	CUtlHashMap<CUtlStringToken, int32> m_Map;
};

CUtlStringToken MeshBoneToken(const MeshSkeleton_t& skeleton, int32 bone)
{
	return bone < skeleton.m_NameTokens.Count() ? skeleton.m_NameTokens[bone]
												 : CUtlStringToken(skeleton.m_Bones[bone].m_Name.Get());
}
} // namespace

CSkeletonBuilder::CSkeletonBuilder() : m_BoneMap(32) {}

int32 CSkeletonBuilder::AddBone(CUtlStringToken token, CUtlStringToken parentToken, float radius, uint32 flags,
	const Vector& position, const Quaternion& rotation, float scale, const char* name)
{
	const uint8 needed = (flags & MODEL_BONE_NEEDED_FLAGS) ? 1 : 0;
	const int found = m_BoneMap.Find(token);
	if (found >= 0)
	{
		const int32 bone = m_BoneMap.Element(found);
		m_Flags[bone] |= flags;
		m_BoundingRadii[bone] = std::max(m_BoundingRadii[bone], radius);
		m_NeededMarks[bone] |= needed;
		return bone;
	}
	if (GetBoneCount() >= kMaxBones)
	{
		if (!m_bFull)
			ModelLibWarning("The skeleton holds %d bones, as many as it can: bone %s and every later new bone are left "
							"out.\n",
				kMaxBones, name ? name : "");
		m_bFull = true;
		return -1;
	}
	const int32 bone = m_Names.AddToTail(CUtlString(name));
	m_ParentTokens.AddToTail(parentToken);
	m_Parents.AddToTail(-1);
	m_BoundingRadii.AddToTail(radius);
	m_Flags.AddToTail(flags);
	m_Positions.AddToTail(position);
	m_Rotations.AddToTail(rotation);
	m_Scales.AddToTail(scale);
	m_NeededMarks.AddToTail(needed);
	m_BoneMap.Insert(token, uint16(bone));
	return bone;
}

int32 CSkeletonBuilder::LookupBone(CUtlStringToken token) const
{
	const int found = m_BoneMap.Find(token);
	return found >= 0 ? int32(m_BoneMap.Element(found)) : -1;
}

void CSkeletonBuilder::AddMeshSkeleton(const MeshSkeleton_t* skeleton, uint8 lodMask)
{
	if (!skeleton || skeleton->GetBoneCount() == 0)
		return;
	const uint32 lodBits = uint32(lodMask) << MODEL_BONE_LOD_SHIFT;
	const CMeshBoneIndex meshBones(*skeleton);
	for (int32 k = 0; k < skeleton->GetBoneCount(); ++k)
	{
		const MeshBone_t& meshBone = skeleton->m_Bones[k];
		const CUtlStringToken token = MeshBoneToken(*skeleton, k);
		// An empty parent name is token 0, which names no parent.
		const CUtlStringToken parentName(meshBone.m_ParentName.Get());
		int32 meshParent = parentName.IsValid() ? meshBones.Find(parentName) : -1;
		if (meshParent == k)
			meshParent = -1;
		matrix3x4_t modelSpace, local;
		InvertAffineMatrix3x4(meshBone.m_InvBindPose, modelSpace);
		CUtlStringToken parentToken;
		if (meshParent < 0)
			local = modelSpace;
		else
		{
			ConcatMatrices3x4(skeleton->m_Bones[meshParent].m_InvBindPose, modelSpace, local);
			parentToken = MeshBoneToken(*skeleton, meshParent);
		}
		const bool existed = LookupBone(token) >= 0;
		// A bone already present takes no pose from AddBone: its matrices matter only for a LOD 0 mesh, below.
		const LocalTransform_t transform = existed ? Decompose(local) : DecomposeBindPose(local, meshBone.m_Name.Get());
		const int32 bone = AddBone(token, parentToken, meshBone.m_flBoundingRadius, MODEL_BONE_FROM_MESH,
			transform.m_vPosition, transform.m_Rotation, transform.m_flScale, meshBone.m_Name.Get());
		if (bone < 0)
			continue;
		m_Flags[bone] |= lodBits;
		// A mesh used at LOD 0 gives the pose of a bone another mesh added first.
		if (!existed || !(lodBits & (1u << MODEL_BONE_LOD_SHIFT)))
			continue;
		LocalTransform_t stored = transform;
		const CUtlStringToken storedParent = m_ParentTokens[bone];
		if (!(storedParent == parentToken))
		{
			matrix3x4_t relative = modelSpace;
			if (storedParent.IsValid())
			{
				const int32 meshStoredParent = meshBones.Find(storedParent);
				const int32 modelStoredParent = LookupBone(storedParent);
				if (meshStoredParent >= 0)
					ConcatMatrices3x4(skeleton->m_Bones[meshStoredParent].m_InvBindPose, modelSpace, relative);
				else if (modelStoredParent >= 0)
				{
					matrix3x4_t parentSpace, inverse;
					GetBoneModelSpaceMatrix(parentSpace, modelStoredParent);
					InvertAffineMatrix3x4(parentSpace, inverse);
					ConcatMatrices3x4(inverse, modelSpace, relative);
				}
			}
			stored = Decompose(relative);
		}
		// The pose the bone had stays when this mesh's matrices give none.
		if (!IsFinite(stored))
		{
			ModelLibWarning("Bone %s has a bind pose that is not a finite number; it keeps the pose it had.\n",
				meshBone.m_Name.Get());
			continue;
		}
		m_Positions[bone] = stored.m_vPosition;
		m_Rotations[bone] = stored.m_Rotation;
		m_Scales[bone] = stored.m_flScale;
	}
}

void CSkeletonBuilder::AddExplicitBones(const ModelExplicitBoneList_t& bones)
{
	for (const ModelExplicitBone_t& record : bones)
	{
		const bool hasParent = record.m_nParent >= 0 && record.m_nParent < bones.Count();
		const CUtlStringToken parentToken = hasParent ? CUtlStringToken(bones[record.m_nParent].m_Name.Get())
													  : CUtlStringToken();
		const int32 bone = AddBone(CUtlStringToken(record.m_Name.Get()), parentToken, 0.0f, record.m_nFlags,
			Vector(0.0f, 0.0f, 0.0f), Quaternion(), 1.0f, record.m_Name.Get());
		if (bone >= 0)
			m_Flags[bone] |= MODEL_BONE_EXPLICIT;
	}
}

void CSkeletonBuilder::AddPhysicsBones(const ModelPhysicsBoneInput_t& input, bool linkParents)
{
	for (const ModelPhysicsPart_t& part : input.m_Parts)
	{
		if (!part.m_BoneToken.IsValid())
			continue;
		const bool hasParent = part.m_nParentPart >= 0 && part.m_nParentPart < input.m_Parts.Count();
		matrix3x4_t local = part.m_ModelTransform;
		CUtlStringToken parentToken;
		if (hasParent)
		{
			const ModelPhysicsPart_t& parent = input.m_Parts[part.m_nParentPart];
			matrix3x4_t inverse;
			InvertAffineMatrix3x4(parent.m_ModelTransform, inverse);
			ConcatMatrices3x4(inverse, part.m_ModelTransform, local);
			parentToken = parent.m_BoneToken;
		}
		const LocalTransform_t transform =
			LookupBone(part.m_BoneToken) >= 0 ? Decompose(local) : DecomposeBindPose(local, part.m_BoneName.Get());
		AddBone(part.m_BoneToken, parentToken, 0.0f, MODEL_BONE_FROM_PHYSICS, transform.m_vPosition,
			transform.m_Rotation, transform.m_flScale, part.m_BoneName.Get());
	}
	MarkPhysicsPartBones(input, linkParents);
}

void CSkeletonBuilder::MarkPhysicsPartBones(const ModelPhysicsBoneInput_t& input, bool linkParents)
{
	for (int32 i = 0; i < input.m_Parts.Count(); ++i)
	{
		const int32 bone = LookupBone(input.m_Parts[i].m_BoneToken);
		if (bone < 0)
			continue;
		m_Flags[bone] |= MODEL_BONE_PHYSICS_PART;
		if (i >= input.m_nRigidPartCount)
			m_Flags[bone] |= MODEL_BONE_DEFORMED;
	}
	if (!linkParents)
		return;
	for (const ModelPhysicsJoint_t& joint : input.m_Joints)
	{
		if (joint.m_nParentPart < 0 || joint.m_nParentPart >= input.m_Parts.Count() || joint.m_nChildPart < 0 ||
			joint.m_nChildPart >= input.m_Parts.Count())
			continue;
		const CUtlStringToken parentToken = input.m_Parts[joint.m_nParentPart].m_BoneToken;
		const int32 parent = LookupBone(parentToken);
		const int32 child = LookupBone(input.m_Parts[joint.m_nChildPart].m_BoneToken);
		if (parent > 0 && child > 0 && !m_ParentTokens[child].IsValid())
			m_ParentTokens[child] = parentToken;
	}
}

void CSkeletonBuilder::MarkAttachmentBones(const CRenderMesh& mesh)
{
	for (const MeshAttachment_t& attachment : mesh.m_Attachments)
	{
		const int32 count = std::clamp(attachment.m_nInfluenceCount, 0, 3);
		for (int32 i = 0; i < count; ++i)
		{
			const MeshAttachmentInfluence_t& influence = attachment.m_Influences[i];
			const int32 bone = influence.m_nSkip ? -1 : LookupBone(influence.m_BoneToken);
			if (bone < 0)
				continue;
			m_Flags[bone] |= MODEL_BONE_ATTACHMENT;
			m_NeededMarks[bone] = 1;
		}
	}
}

void CSkeletonBuilder::MarkHitboxBones(const CRenderMesh& mesh)
{
	for (const MeshHitboxSet_t& set : mesh.m_HitboxSets)
	{
		for (const MeshHitbox_t& hitbox : set.m_Hitboxes)
		{
			const int32 bone = LookupBone(hitbox.m_BoneToken);
			if (bone < 0)
				continue;
			m_Flags[bone] |= MODEL_BONE_HITBOX;
			m_NeededMarks[bone] = 1;
		}
	}
}

void CSkeletonBuilder::MarkDeformationBones(const CRenderMesh& mesh)
{
	for (const MeshDeformation_t& deformation : mesh.m_Deformations)
	{
		for (const CUtlStringToken token : deformation.m_NeededBones)
		{
			const int32 bone = LookupBone(token);
			if (bone >= 0)
				m_NeededMarks[bone] = 1;
		}
		for (const CUtlStringToken token : deformation.m_DeformedBones)
		{
			const int32 bone = LookupBone(token);
			if (bone < 0)
				continue;
			m_NeededMarks[bone] = 1;
			m_Flags[bone] |= MODEL_BONE_DEFORMED;
		}
	}
}

void CSkeletonBuilder::ResolveParents()
{
	const int32 count = GetBoneCount();
	m_Parents.SetCount(count);
	for (int32 i = 0; i < count; ++i)
		m_Parents[i] = m_ParentTokens[i].IsValid() ? int16(LookupBone(m_ParentTokens[i])) : int16(-1);

	// Parent names can loop (a bone naming itself, or two meshes naming each other's bones as parents): the link
	// that closes a loop is cut, so every walk up the skeleton ends at a root.
	enum : uint8
	{
		UNSEEN,
		ON_PATH,
		DONE
	};
	CUtlVector<uint8> state;
	state.SetCount(count);
	std::fill(state.begin(), state.end(), uint8(UNSEEN));
	CUtlVector<int32> path;
	for (int32 i = 0; i < count; ++i)
	{
		path.RemoveAll();
		int32 bone = i;
		while (bone >= 0 && state[bone] == UNSEEN)
		{
			state[bone] = ON_PATH;
			path.AddToTail(bone);
			bone = m_Parents[bone];
		}
		if (bone >= 0 && state[bone] == ON_PATH)
		{
			const int32 cut = path.Tail();
			ModelLibWarning("Bone %s is its own ancestor through its parent names; it becomes a root bone.\n",
				m_Names[cut].Get());
			m_Parents[cut] = -1;
			m_ParentTokens[cut] = CUtlStringToken();
		}
		for (const int32 visited : path)
			state[visited] = DONE;
	}
}

void CSkeletonBuilder::GetBoneLocalMatrix(matrix3x4_t& out, int32 bone) const
{
	QuaternionOriginToMatrix(m_Rotations[bone], m_Positions[bone], out);
	const float scale = m_Scales[bone];
	if (scale == 1.0f)
		return;
	for (int row = 0; row < 3; ++row)
	{
		for (int column = 0; column < 3; ++column)
			out[row][column] *= scale;
	}
}

void CSkeletonBuilder::GetBoneModelSpaceMatrix(matrix3x4_t& out, int32 bone) const
{
	// The bone and its ancestors through the parent tokens; a token seen before ends the chain as well as one the
	// map does not hold. Parent tokens are not resolved yet and may loop: the bone where a loop closes is found first
	// (tortoise and hare), so that the walk stays linear in the chain's length.
	const auto parentOf = [this](int32 b) { return m_ParentTokens[b].IsValid() ? LookupBone(m_ParentTokens[b]) : -1; };
	int32 loopStart = -1;
	for (int32 slow = bone, fast = bone; fast >= 0;)
	{
		fast = parentOf(fast);
		fast = fast >= 0 ? parentOf(fast) : -1;
		slow = parentOf(slow);
		if (fast >= 0 && fast == slow)
		{
			// The walk from the bone and the walk from the meeting point reach the loop's first bone together.
			for (loopStart = bone; loopStart != fast;)
			{
				loopStart = parentOf(loopStart);
				fast = parentOf(fast);
			}
			break;
		}
	}
	CUtlVector<int32> chain;
	bool loopEntered = false;
	for (int32 current = bone; current >= 0 && !(current == loopStart && loopEntered); current = parentOf(current))
	{
		loopEntered = loopEntered || current == loopStart;
		chain.AddToTail(current);
	}
	SetIdentityMatrix3x4(out);
	for (int32 i = chain.Count() - 1; i >= 0; --i)
	{
		matrix3x4_t local, product;
		GetBoneLocalMatrix(local, chain[i]);
		ConcatMatrices3x4(out, local, product);
		out = product;
	}
}
