// The simulated state of a body record read back into its node: the root transform and the bones an aggregate or a
// cloth moves, the pose set on the node, and the cloth kept in step with the node's bones and scale.
#include <mapdoclib/document/mapdocphysics.h>

#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/matrix3x4.h>
#include <toolrenderutils/bonepose.h>
#include <toolrenderutils/toolmodel.h>

#include <cmath>
#include <cstring>

namespace
{
// Writes the layout that FindPoseBone and BoneTransformToMatrix read: position in 0 to 2,
// quaternion in 4 to 7. Slot 3 is set to 1.
BoneTransform_t MakeBoneTransform(const Vector& position, const Quaternion& rotation)
{
	BoneTransform_t out;
	out.m_Values[0] = position.x;
	out.m_Values[1] = position.y;
	out.m_Values[2] = position.z;
	out.m_Values[3] = 1.0f;
	out.m_Values[4] = rotation.x;
	out.m_Values[5] = rotation.y;
	out.m_Values[6] = rotation.z;
	out.m_Values[7] = rotation.w;
	return out;
}

void BoneTransformToMatrix(const BoneTransform_t& bone, matrix3x4_t& out)
{
	const float* v = bone.m_Values;
	QuaternionOriginToMatrix(Quaternion(v[4], v[5], v[6], v[7]), Vector(v[0], v[1], v[2]), out);
}

// Divides by a scale the simulation reports; a zero (or not finite) scale leaves the positions as they are.
float InverseOrOne(float scale)
{
	return scale != 0.0f && std::isfinite(scale) ? 1.0f / scale : 1.0f;
}

// Undoes placement x rest, the product ApplyModelTransform gives a single body. With a rest offset
// of 10 along z and no rotation, a body found at z = 110 means the root is at z = 100.
void RootFromBody(const matrix3x4_t& body, const PhysicsModelData_t* data, matrix3x4_t& root)
{
	if (data && data->m_RestTransforms.Count() > 0)
	{
		matrix3x4_t inverseRest;
		InvertAffineMatrix3x4(data->m_RestTransforms[0], inverseRest);
		ConcatMatrices3x4(body, inverseRest, root);
	}
	else
		root = body;
}

const char* NameOr(const char* name)
{
	return name ? name : "";
}
} // namespace

// Reads the simulation without changing the record. The root starts as the placement passed in and
// keeps it if nothing drives it. The result is true when a body supplied the root or a cloth
// exists, and false otherwise.
bool CMapDocPhysicsBody::GetSimulatedPose(const Vector& origin, const Quaternion& rotation, matrix3x4_t& root,
	MapDocBonePose_t& bones) const
{
	QuaternionOriginToMatrix(rotation, origin, root);
	bones.m_Names.RemoveAll();
	bones.m_Transforms.RemoveAll();
	IPhysicsSystem* physics = GetPhysicsSystem();
	if (!physics)
		return false;

	bool driven = false;
	if (m_hAggregate)
	{
		const float inverse = InverseOrOne(physics->GetAggregateUniformScale(m_hAggregate));
		for (int i = 0; i < physics->GetAggregateBodyCount(m_hAggregate); ++i)
		{
			matrix3x4_t body;
			if (!physics->GetBodyTransform(physics->GetAggregateBody(m_hAggregate, i), &body))
				continue;
			// The first body whose transform can be read sets the root; later ones add just their
			// bones.
			if (!driven)
			{
				RootFromBody(body, m_pModelPhysics, root);
				driven = true;
			}
			Vector position;
			Quaternion bodyRotation;
			float unused = 1.0f;
			DecomposeTransform(body, position, bodyRotation, unused);
			bones.m_Names.AddToTail(CUtlString(NameOr(physics->GetAggregateBodyName(m_hAggregate, i))));
			// The simulated position includes the aggregate's scale. At scale 2 a body at (20, 0,
			// 8) is stored as (10, 0, 4).
			bones.m_Transforms.AddToTail(MakeBoneTransform(position * inverse, bodyRotation));
		}
	}
	else if (m_hBody)
	{
		// A single body moves the root and reports no bones.
		matrix3x4_t body;
		if (physics->GetBodyTransform(m_hBody, &body))
		{
			RootFromBody(body, m_pModelPhysics, root);
			driven = true;
		}
	}

	if (m_hCloth)
	{
		const float inverse = InverseOrOne(physics->GetClothUniformScale(m_hCloth));
		for (int i = 0; i < physics->GetClothBoneParticleCount(m_hCloth); ++i)
		{
			Vector position;
			Quaternion particleRotation;
			physics->GetClothBoneParticle(m_hCloth, i, position, particleRotation);
			bones.m_Names.AddToTail(CUtlString(NameOr(physics->GetClothBoneParticleBone(m_hCloth, i))));
			bones.m_Transforms.AddToTail(MakeBoneTransform(position * inverse, particleRotation));
		}
		// With no body to follow, the root moves to the centre of the cloth's bounds and keeps the
		// rotation passed in: bounds from (0, 0, 0) to (10, 20, 30) put it at (5, 10, 15).
		if (!driven)
		{
			Vector mins, maxs;
			physics->GetClothBounds(m_hCloth, mins, maxs);
			root.SetColumn(3, (mins + maxs) * 0.5f);
		}
		return true;
	}
	return driven;
}

// Replaces the node's whole pose. Names and transforms are parallel lists, so a mismatch in length
// rejects the pose and leaves the node unchanged.
void CMapDocPhysicsBody::ApplyPoseToNode(CMapNode* node, const MapDocBonePose_t& bones) const
{
	if (!node || bones.m_Names.Count() != bones.m_Transforms.Count())
		return;
	CBonePose pose;
	if (!m_pModel)
	{
		// Without a model there is no skeleton to order by, so the simulated bones are taken as
		// they come.
		for (int i = 0; i < bones.m_Names.Count(); ++i)
			pose.AddBone(bones.m_Names[i].Get(), bones.m_Transforms[i]);
	}
	else
	{
		// The model's bones in model order, each taking the simulated transform of its name; a bone the simulation
		// does not move keeps what the node had.
		const CBonePose* current = node->GetBonePose();
		for (const CUtlString& boneName : m_pModel->m_Skeleton.m_Names)
		{
			const char* name = NameOr(boneName.Get());
			BoneTransform_t transform;
			bool found = false;
			// The first match wins. GetSimulatedPose lists aggregate bodies before cloth
			// particles, so a bone named by both follows the aggregate.
			for (int i = 0; i < bones.m_Names.Count() && !found; ++i)
			{
				if (bones.m_Names[i] == name)
				{
					transform = bones.m_Transforms[i];
					found = true;
				}
			}
			for (int i = 0; !found && current && i < current->GetBoneCount(); ++i)
			{
				if (std::strcmp(NameOr(current->GetBoneName(i)), name) == 0)
				{
					transform = current->GetBoneTransform(i);
					found = true;
				}
			}
			// Added even when neither source knew the name, so the pose keeps one entry per
			// skeleton bone.
			pose.AddBone(name, transform);
		}
	}
	node->SetBonePose(pose);
	node->MarkRenderDirty(1);
}

// Bit 1 of what moves the cloth's bone particles to the pose, and bit 2 hands over the full bone
// transforms; the wake step passes 3 for both. The scale is set in either case, even if the node
// has no pose.
void CMapDocPhysicsBody::UpdateCloth(CMapNode* node, int what)
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	if (!physics || !m_hCloth || !node)
		return;
	const Vector scale = node->GetScalesValue();
	// The cloth takes one factor, so the cube root keeps the scaled volume: (1, 2, 4) gives 2.
	physics->SetClothUniformScale(m_hCloth, std::cbrt(scale.x * scale.y * scale.z));

	const CBonePose* pose = node->GetBonePose();
	if (!pose)
		return;
	if (what & 1)
	{
		for (int i = 0; i < physics->GetClothBoneParticleCount(m_hCloth); ++i)
		{
			const char* bone = NameOr(physics->GetClothBoneParticleBone(m_hCloth, i));
			for (int b = 0; b < pose->GetBoneCount(); ++b)
			{
				if (std::strcmp(NameOr(pose->GetBoneName(b)), bone) == 0)
				{
					const float* v = pose->GetBoneTransform(b).m_Values;
					physics->MoveClothBoneParticle(m_hCloth, i, Vector(v[0], v[1], v[2]));
					break;
				}
			}
		}
	}
	if (what & 2)
	{
		// Holds pointers into the pose and not copies, so the pose must stay unchanged until the
		// call below has used them.
		CUtlVector<const char*> names;
		CUtlVector<matrix3x4_t> transforms;
		for (int b = 0; b < pose->GetBoneCount(); ++b)
		{
			names.AddToTail(NameOr(pose->GetBoneName(b)));
			BoneTransformToMatrix(pose->GetBoneTransform(b), transforms[transforms.AddToTail()]);
		}
		physics->SetClothBoneTransforms(m_hCloth, names.Base(), transforms.Base(), names.Count());
	}
}
