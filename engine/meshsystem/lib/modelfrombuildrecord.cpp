// A model from a finalized build record: the render meshes with their masks, the merged skeleton with its bind
// pose, the packed per-mesh remapping tables, the flex controllers, the attachments of the meshes (the first of a
// name wins; at most 255) and the record's further parts (material groups with their index map, body groups, key
// values, model states).
#include <meshsystem/toolmeshsystem.h>

#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/toolmaterials.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/logging.h>

#include <algorithm>
#include <cstdint>

namespace
{
// The model stores where each render mesh's remapping table starts as uint16, and addresses an attachment by a
// one-based byte handle (0 meaning none) with a byte output slot. A mesh whose table would start past the last
// uint16, or an attachment past the last handle, cannot be stored without reading another one's data.
constexpr int32 kMaxRemapStart = UINT16_MAX;
constexpr int32 kMaxAttachments = UINT8_MAX;

// The leading render meshes whose tables start at an offset the model can hold.
int32 CountStorableMeshes(const CModelBuilder& record)
{
	int64 packed = 0;
	for (int32 i = 0; i < record.m_RenderMeshes.Count(); ++i)
	{
		if (packed > kMaxRemapStart)
			return i;
		if (i < record.m_MeshRemapTables.Count())
			packed += record.m_MeshRemapTables[i].Count();
	}
	return record.m_RenderMeshes.Count();
}

void CopySkeleton(const CSkeletonBuilder& from, CModel& model)
{
	ModelSkeleton_t& to = model.m_Skeleton;
	const int32 count = from.GetBoneCount();
	to.m_Names = from.m_Names;
	to.m_Parents = from.m_Parents;
	to.m_Parents.SetCount(count);
	to.m_BoundingRadii = from.m_BoundingRadii;
	to.m_Flags = from.m_Flags;
	to.m_Positions = from.m_Positions;
	to.m_Rotations = from.m_Rotations;
	to.m_Scales = from.m_Scales;
	for (int i = from.m_BoneMap.FirstIndex(); i != from.m_BoneMap.InvalidIndex(); i = from.m_BoneMap.NextIndex(i))
		to.m_BoneMap.Insert(from.m_BoneMap.Key(i), from.m_BoneMap.Element(i));
	to.m_BindPose.SetCount(count);
	model.BuildBindPoseTransforms(g_IdentityTransform, count, to.m_BindPose.Base());
}

void PackRemapTables(const CModelBuilder& record, int32 meshCount, CModel& model)
{
	ModelSkeleton_t& skeleton = model.m_Skeleton;
	for (int32 i = 0; i < meshCount; ++i)
	{
		skeleton.m_MeshRemapStarts.AddToTail(uint16(skeleton.m_MeshRemapTables.Count()));
		if (i < record.m_MeshRemapTables.Count())
		{
			const CUtlVector<int16>& table = record.m_MeshRemapTables[i];
			skeleton.m_MeshRemapTables.AddMultipleToTail(table.Count(), table.Base());
		}
	}
}

// Returns how many new attachments of the mesh found no handle left.
int32 AddMeshAttachments(const CRenderMesh& mesh, CModel& model)
{
	int32 dropped = 0;
	for (const MeshAttachment_t& attachment : mesh.m_Attachments)
	{
		const CUtlStringToken token(attachment.m_Name.Get());
		AttachmentHandle_t existing = 0;
		model.LookupAttachmentByToken(existing, token);
		if (existing)
			continue;
		if (model.m_Attachments.Count() >= kMaxAttachments)
		{
			++dropped;
			continue;
		}
		auto* data = new ModelAttachmentData_t;
		model.m_AttachmentData.AddToTail(data);
		data->m_Name = attachment.m_Name;
		data->m_nInfluenceCount = uint8(std::clamp(attachment.m_nInfluenceCount, 0, 3));
		data->m_bIgnoreRotation = attachment.m_bIgnoreRotation;
		ModelAttachment_t& entry = model.m_Attachments[model.m_Attachments.AddToTail()];
		entry.m_NameToken = token;
		entry.m_pData = data;
		entry.m_nOutputSlot = uint8(model.m_Attachments.Count() - 1);
		for (int32 i = 0; i < data->m_nInfluenceCount; ++i)
		{
			const MeshAttachmentInfluence_t& influence = attachment.m_Influences[i];
			data->m_InfluenceRotations[i] = influence.m_Rotation;
			data->m_vInfluenceOffsets[i] = influence.m_vOffset;
			data->m_nInfluenceValues[i] = influence.m_nValue;
			entry.m_nInfluenceBones[i] =
				influence.m_BoneToken.IsValid() ? model.LookupBone(influence.m_BoneToken) : kAttachmentBoneRoot;
			entry.m_flInfluenceWeights[i] = influence.m_flWeight;
		}
	}
	return dropped;
}

void CopyExtras(const ModelBuildExtras_t& extras, CModel& model)
{
	for (const ModelMaterialGroup_t& group : extras.m_MaterialGroups)
	{
		ModelMaterialGroup_t& copy = model.m_MaterialGroups[model.m_MaterialGroups.AddToTail()];
		copy.m_Name = group.m_Name;
		for (const ResourceHandle_t material : group.m_Materials)
		{
			AddResourceReference(material);
			copy.m_Materials.AddToTail(material);
		}
		model.m_MaterialGroupTokens.AddToTail(CUtlStringToken(group.m_Name.Get()));
	}
	// Group 0 holds the materials the meshes use: their keys give the index every group replaces.
	if (model.m_MaterialGroups.Count() > 0)
	{
		const CUtlVector<ResourceHandle_t>& base = model.m_MaterialGroups[0].m_Materials;
		for (int32 i = 0; i < base.Count(); ++i)
			model.m_MaterialIndexMap.Insert(GetMaterialResourceValue(base[i]), i);
	}
	for (const ModelBodyGroup_t& group : extras.m_BodyGroups)
		model.m_BodyGroups.AddToTail(group);
	if (extras.m_pKeyValues)
		model.m_pKeyValues = new KeyValues3(*extras.m_pKeyValues);
	for (const CUtlString& state : extras.m_ModelStates)
		model.m_ModelStates.AddToTail(state);
}
} // namespace

CModel* CreateModelFromBuildRecord(const char* name, const CModelBuilder& record)
{
	auto* model = new CModel;
	model->m_Name = name;
	const int32 meshCount = CountStorableMeshes(record);
	if (meshCount < record.m_RenderMeshes.Count())
		Warning("Model %s: its render meshes' bone remapping tables run past entry %d; the last %d of its %d render "
			"meshes are left out.\n",
			name ? name : "", kMaxRemapStart, record.m_RenderMeshes.Count() - meshCount,
			record.m_RenderMeshes.Count());
	for (int32 i = 0; i < meshCount; ++i)
	{
		CRenderMesh* mesh = record.m_RenderMeshes[i];
		if (mesh)
			mesh->AddRef();
		model->m_RenderMeshes.AddToTail(mesh);
		model->m_RenderMeshGroupMasks.AddToTail(i < record.m_MeshGroupMasks.Count() ? record.m_MeshGroupMasks[i] : ~0ull);
		model->m_RenderMeshLodMasks.AddToTail(i < record.m_LodMasks.Count() ? record.m_LodMasks[i] : uint8(255));
	}
	model->m_nDefaultMeshGroupMask = record.m_nDefaultMeshGroupMask;
	CopySkeleton(record.m_Skeleton, *model);
	PackRemapTables(record, meshCount, *model);
	for (const MeshFlexController_t* controller : record.m_FlexControllers)
		model->m_FlexControllers.AddToTail(controller);
	int32 droppedAttachments = 0;
	for (int32 i = 0; i < meshCount; ++i)
	{
		if (const CRenderMesh* mesh = record.m_RenderMeshes[i])
			droppedAttachments += AddMeshAttachments(*mesh, *model);
	}
	if (droppedAttachments > 0)
		Warning("Model %s: more than %d attachments; %d are left out.\n", name ? name : "", kMaxAttachments,
			droppedAttachments);
	CopyExtras(record.m_Extras, *model);
	return model;
}
