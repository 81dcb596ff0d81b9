// Bytes describe up to four render meshes: bones named from a small alphabet (so meshes share bones and parent
// names collide, loop and go missing), inverse bind matrices from quantised or raw floats, attachments, hitbox sets,
// deformations and flex controllers; optionally explicit bones and physics parts. The record is finalized, a model is
// made of it, and the accessors are driven with indices taken from the input. Besides the sanitizers, the model must
// keep its promises: parents before children, remapping entries inside the skeleton, bone lookups by name.
#include "../common/fuzzbytereader.h"

#include <meshsystem/toolmeshsystem.h>

#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/modellib/posebufferview.h>

#include <plinth0/logging.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using CReader = CFuzzByteReader;

const char* const kNames[] = {"", "root", "pelvis", "spine", "arm", "hand", "ROOT", "tip", "jaw", "eye"};
constexpr int kNameCount = int(sizeof(kNames) / sizeof(kNames[0]));

const char* Name(CReader& in)
{
	return kNames[in.Small(kNameCount)];
}

void Check(bool condition)
{
	if (!condition)
		std::abort();
}

void FillMesh(CRenderMesh& mesh, CReader& in)
{
	mesh.m_vMins = Vector(in.Float(), in.Float(), in.Float());
	mesh.m_vMaxs = Vector(in.Float(), in.Float(), in.Float());
	const int bones = in.Small(12);
	for (int b = 0; b < bones; ++b)
	{
		MeshBone_t& bone = mesh.m_Skeleton.m_Bones[mesh.m_Skeleton.m_Bones.AddToTail()];
		bone.m_Name = Name(in);
		bone.m_ParentName = in.Small(3) ? Name(in) : nullptr;
		for (int r = 0; r < 3; ++r)
		{
			for (int c = 0; c < 4; ++c)
				bone.m_InvBindPose[r][c] = in.Byte() & 1 ? in.Float() : (r == c ? 1.0f : 0.0f);
		}
		bone.m_flBoundingRadius = in.Float();
	}
	// The token vector may stop short of the bones (the names stand in for the rest).
	for (int b = 0, tokens = in.Small(bones + 1); b < tokens; ++b)
		mesh.m_Skeleton.m_NameTokens.AddToTail(CUtlStringToken(mesh.m_Skeleton.m_Bones[b].m_Name.Get()));
	for (int a = in.Small(3); a > 0; --a)
	{
		MeshAttachment_t& attachment = mesh.m_Attachments[mesh.m_Attachments.AddToTail()];
		attachment.m_Name = Name(in);
		attachment.m_nInfluenceCount = in.Small(6) - 1;
		attachment.m_bIgnoreRotation = in.Byte() & 1;
		for (MeshAttachmentInfluence_t& influence : attachment.m_Influences)
		{
			influence.m_BoneToken = CUtlStringToken(Name(in));
			influence.m_vOffset = Vector(in.Float(), in.Float(), in.Float());
			influence.m_Rotation = Quaternion(in.Float(), in.Float(), in.Float(), in.Float());
			influence.m_flWeight = in.Float();
			influence.m_nSkip = in.Byte() & 1;
		}
	}
	for (int s = in.Small(3); s > 0; --s)
	{
		MeshHitboxSet_t& set = mesh.m_HitboxSets[mesh.m_HitboxSets.AddToTail()];
		set.m_Name = Name(in);
		for (int h = in.Small(5); h > 0; --h)
			set.m_Hitboxes.AddToTail(MeshHitbox_t{CUtlString(Name(in)), CUtlStringToken(Name(in)), in.Small(6)});
	}
	for (int d = in.Small(2); d > 0; --d)
	{
		MeshDeformation_t& deformation = mesh.m_Deformations[mesh.m_Deformations.AddToTail()];
		for (int k = in.Small(3); k > 0; --k)
			deformation.m_NeededBones.AddToTail(CUtlStringToken(Name(in)));
		for (int k = in.Small(3); k > 0; --k)
			deformation.m_DeformedBones.AddToTail(CUtlStringToken(Name(in)));
	}
	for (int f = in.Small(4); f > 0; --f)
		mesh.m_FlexControllers.AddToTail(MeshFlexController_t{CUtlString(Name(in))});
	for (int g = in.Small(3); g > 0; --g)
	{
		ModelDrawCallGroup_t* group = CModelBuilder::AddDrawCallGroup(&mesh);
		for (int c = in.Small(3); c > 0; --c)
			CModelBuilder::SetDrawRange(CModelBuilder::AddDrawCall(group), 5, in.Byte(), in.Byte(), in.Byte(), in.Byte());
	}
}

void DriveModel(const CModel& model, CReader& in)
{
	const int32 bones = model.GetBoneCount();
	for (int32 i = 0; i < bones; ++i)
	{
		const int32 parent = model.GetBoneParent(i);
		Check(parent < i);
		Check(model.LookupBone(model.GetBoneName(i)) >= 0);
	}
	for (int32 m = 0; m < model.GetRenderMeshCount(); ++m)
	{
		const CRenderMesh* mesh = model.GetEntry(m);
		const int16* run = model.GetBoneRun(m);
		for (int32 k = 0; run && k < mesh->m_Skeleton.GetBoneCount(); ++k)
			Check(run[k] >= -1 && run[k] < bones);
	}
	// Reads with indices from the input, in range and out of it.
	for (int q = 0; q < 8; ++q)
	{
		const int32 index = int32(in.Byte()) - 4;
		model.GetBoneName(index);
		model.GetBoneParent(index);
		Vector position;
		model.GetBoneLocalPosition(position, index);
		model.GetBoneLocalRotation(index);
		model.GetBoneLocalScale(index);
		model.GetRenderMeshGroupMask(index);
		model.GetEntry(index);
		model.GetDrawCall(index, in.Byte());
		model.GetAttachmentCount();
		model.GetBodyGroupChoiceMask(index, in.Byte());
	}
	model.GetHighestLodIndex();
	model.GetHighestLOD();
	Vector mins, maxs;
	model.GetBounds(mins, maxs);

	const PoseTransform_t root(Vector(in.Float(), in.Float(), in.Float()), in.Float(),
		Quaternion(in.Float(), in.Float(), in.Float(), in.Float()));
	std::vector<PoseTransform_t> transforms(size_t(bones) + 1);
	model.BuildBindPoseTransforms(root, int32(in.Byte()), transforms.data());
	const int32 first = in.Small(bones + 2), count = in.Small(bones + 2);
	std::vector<matrix3x4_t> matrices(size_t(count) + 1);
	model.BuildBindPoseMatrices(root, first, count, matrices.data());
	std::vector<PoseTransform_t> attachments(size_t(model.GetAttachmentCount()) + 1);
	model.ComputeAttachmentTransforms(in.Byte() & 1 ? transforms.data() : nullptr, root, attachments.data());
	for (int32 a = 0; a < model.GetAttachmentCount(); ++a)
	{
		const AttachmentHandle_t handle = CModel::AttachmentIndexToHandle(a);
		model.GetAttachmentName(handle);
		PoseTransform_t influence;
		uint32 value = 0;
		for (int32 i = 0; i < 3; ++i)
		{
			model.GetAttachmentInfluence(influence, handle, i, &value);
			const int32 bone = model.GetAttachmentInfluenceBone(handle, i);
			Check(bone >= kAttachmentBoneRoot && bone < bones);
		}
	}

	// A pose buffer of input bytes for the bones it claims to hold.
	std::vector<uint8> buffer(size_t(bones) * sizeof(PoseTransform_t) + 64);
	for (uint8& b : buffer)
		b = in.Byte();
	CPoseBufferView view;
	view.m_pModel = &model;
	view.m_pBuffer = buffer.data();
	view.m_nBoneCount = in.Small(bones + 1);
	std::vector<PoseTransform_t> posed(size_t(bones) + 1);
	const uint32 mask[2] = {uint32(in.Byte()) * 0x01010101u, ~0u};
	view.BuildModelSpaceTransforms(root, bones, posed.data(), in.Byte() & 1 ? mask : nullptr);
	view.GetAnimParamFloat(in.Small(4));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 4096)
		return 0;
	static const bool s_bQuiet = [] {
		// The merge warns about loops and hitbox indices; the fuzzer needs none of it.
		LoggingSystem_PushLoggingState(false, true);
		return true;
	}();
	(void)s_bQuiet;
	CReader in(data, size);
	CModelBuilder record;
	std::vector<CRenderMesh*> meshes;
	for (int m = 1 + in.Small(4); m > 0; --m)
	{
		auto* mesh = new CRenderMesh("fuzz");
		FillMesh(*mesh, in);
		record.AddRenderMesh(mesh, uint64(in.Byte()) << in.Small(56), in.Byte());
		meshes.push_back(mesh);
	}
	ModelExplicitBoneList_t explicitBones;
	ModelPhysicsBoneInput_t physics;
	if (in.Byte() & 1)
	{
		for (int b = in.Small(4); b > 0; --b)
			explicitBones.AddToTail(ModelExplicitBone_t{CUtlString(Name(in)), in.Small(5) - 1, uint32(in.Byte()) << 2});
		record.m_ExplicitBoneLists.AddToTail(&explicitBones);
	}
	if (in.Byte() & 1)
	{
		for (int p = in.Small(4); p > 0; --p)
		{
			ModelPhysicsPart_t part;
			part.m_BoneName = Name(in);
			part.m_BoneToken = CUtlStringToken(part.m_BoneName.Get());
			part.m_nParentPart = in.Small(5) - 1;
			SetIdentityMatrix3x4(part.m_ModelTransform);
			part.m_ModelTransform[0][3] = in.Float();
			physics.m_Parts.AddToTail(part);
		}
		physics.m_nRigidPartCount = in.Small(4);
		record.m_pPhysicsBones = &physics;
	}
	record.m_Skeleton.m_pRootBoneName = in.Byte() & 1 ? Name(in) : nullptr;
	record.FinalizeSkeleton();
	CModel* model = CreateModelFromBuildRecord("fuzz", record);
	DriveModel(*model, in);
	delete model;
	for (CRenderMesh* mesh : meshes)
		mesh->Release();
	return 0;
}
