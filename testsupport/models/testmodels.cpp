/*
 * Builds models for tests from short descriptions and edits finished ones. MakeTestModel turns a
 * description into render meshes and material groups in a build record, and BuildTestModel
 * finalizes the skeleton and creates the model. DescribeMeshes and AddReplacingMaterialGroup
 * prepare such descriptions. The remaining functions change a model directly, and must keep its
 * parallel arrays the same length and its material references balanced.
 */
#include <modeltestsupport/testmodels.h>

#include <modeltestsupport/testmaterials.h>

#include <meshsystem/toolmeshsystem.h>

#include <algorithm>

namespace modeltest
{
namespace
{
void AddTestSkeletonAndAttachments(CRenderMesh& mesh, const TestModelDesc_t& desc)
{
	// These entries point at the strings in desc, which must stay alive until SetMeshSkeleton
	// returns. All bones are parentless and at the origin.
	std::vector<TestBone_t> bones;
	for (const std::string& bone : desc.m_Bones)
		bones.push_back({bone.c_str(), nullptr, PoseTransform_t(), 0.0f});
	SetMeshSkeleton(mesh, bones);
	for (const std::string& name : desc.m_Attachments)
		mesh.m_Attachments[mesh.m_Attachments.AddToTail()].m_Name = name.c_str();
}
} // namespace

matrix3x4_t TransformMatrix(const PoseTransform_t& transform)
{
	matrix3x4_t out;
	QuaternionOriginToMatrix(transform.m_orientation, transform.m_vPosition, out);
	// Scales only the 3x3 part; column 3 keeps the position. With scale 2 at (1, 0, 0), the point
	// (1, 0, 0) maps to (3, 0, 0).
	for (int row = 0; row < 3; ++row)
	{
		for (int column = 0; column < 3; ++column)
			out[row][column] *= transform.m_flScale;
	}
	return out;
}

void SetMeshSkeleton(CRenderMesh& mesh, const std::vector<TestBone_t>& bones)
{
	MeshSkeleton_t& skeleton = mesh.m_Skeleton;
	// Replaces any earlier skeleton. Bones and name tokens are cleared together because they are
	// matched by index.
	skeleton.m_Bones.RemoveAll();
	skeleton.m_NameTokens.RemoveAll();
	for (const TestBone_t& bone : bones)
	{
		MeshBone_t& out = skeleton.m_Bones[skeleton.m_Bones.AddToTail()];
		out.m_Name = bone.m_pName;
		out.m_ParentName = bone.m_pParent;
		// The bone's transform is given in model space, not relative to its parent, and stored
		// inverted: an unturned bone at (0, 0, 10) gets the translation (0, 0, -10).
		InvertAffineMatrix3x4(TransformMatrix(bone.m_ModelSpace), out.m_InvBindPose);
		out.m_flBoundingRadius = bone.m_flRadius;
		skeleton.m_NameTokens.AddToTail(CUtlStringToken(bone.m_pName));
	}
}

ModelDrawCall_t* AddTestDrawCall(CRenderMesh& mesh, int32 vertexCount, ResourceHandle_t material, const Vector& mins,
	const Vector& maxs)
{
	// Every draw call gets a group of its own, so its bounds apply to nothing else.
	ModelDrawCallGroup_t* group = CModelBuilder::AddDrawCallGroup(&mesh);
	group->m_vMins = mins;
	group->m_vMaxs = maxs;
	ModelDrawCall_t* draw = CModelBuilder::AddDrawCall(group);
	CModelBuilder::SetDrawRange(draw, RENDER_PRIM_TRIANGLES, 0, vertexCount, 0, vertexCount);
	CModelBuilder::SetMaterial(draw, material);
	return draw;
}

std::unique_ptr<CModel> BuildTestModel(const char* name, CModelBuilder& record)
{
	// The skeleton has to be finalized before the model is created from the record.
	record.FinalizeSkeleton();
	return std::unique_ptr<CModel>(CreateModelFromBuildRecord(name, record));
}

CRenderMesh* AppendTestRenderMesh(CModel& model, const char* name, uint8 lodMask)
{
	auto* mesh = new CRenderMesh("test");
	mesh->m_Name = name;
	// The mesh and its two masks sit at the same index in three arrays, so all three must grow
	// together.
	model.m_RenderMeshes.AddToTail(mesh);
	model.m_RenderMeshGroupMasks.AddToTail(~0ull);
	model.m_RenderMeshLodMasks.AddToTail(lodMask);
	return mesh;
}

void AppendTestRootBone(CModel& model, const char* name)
{
	ModelSkeleton_t& skeleton = model.m_Skeleton;
	// The index is the name count before the name is added, so this must come first: with two
	// bones present the new one gets 2.
	skeleton.m_BoneMap.Insert(CUtlStringToken(name), uint16(skeleton.m_Names.Count()));
	skeleton.m_Names.AddToTail(CUtlString(name));
	// Parent -1 marks a root. The arrays from here on are parallel to m_Names and each needs one
	// entry for the new bone.
	skeleton.m_Parents.AddToTail(-1);
	skeleton.m_BoundingRadii.AddToTail(0.0f);
	skeleton.m_Flags.AddToTail(0);
	skeleton.m_Positions.AddToTail(Vector(0.0f, 0.0f, 0.0f));
	skeleton.m_Rotations.AddToTail(Quaternion());
	skeleton.m_Scales.AddToTail(1.0f);
	skeleton.m_BindPose.AddToTail(PoseTransform_t());
}

ModelDrawCall_t* MutableDrawCall(CModel& model, int32 mesh, int32 drawCall)
{
	return const_cast<ModelDrawCall_t*>(model.GetDrawCall(mesh, drawCall));
}

void SetTestMaterialGroups(CModel& model, const std::vector<TestMaterialGroupDesc_t>& groups,
	CTestMaterials& materials)
{
	// The model holds a reference on each group material, so these are released before the lists
	// that hold them are cleared.
	for (ModelMaterialGroup_t& group : model.m_MaterialGroups)
	{
		for (ResourceHandle_t& material : group.m_Materials)
			ReleaseResourceReference(nullptr, material);
	}
	model.m_MaterialGroups.RemoveAll();
	model.m_MaterialGroupTokens.RemoveAll();
	model.m_MaterialIndexMap.RemoveAll();
	for (const TestMaterialGroupDesc_t& group : groups)
	{
		ModelMaterialGroup_t& out = model.m_MaterialGroups[model.m_MaterialGroups.AddToTail()];
		out.m_Name = group.m_Name.c_str();
		for (const std::string& material : group.m_Materials)
		{
			// An empty name keeps its slot as a null handle, so the slots after it do not shift.
			const ResourceHandle_t handle = material.empty() ? nullptr : materials.Get(material.c_str());
			AddResourceReference(handle);
			out.m_Materials.AddToTail(handle);
		}
		model.m_MaterialGroupTokens.AddToTail(CUtlStringToken(group.m_Name.c_str()));
	}
	if (!model.m_MaterialGroups.IsEmpty())
	{
		// The first group is the base: its materials map to their slot numbers, and other groups
		// supply the replacement at the same slot. Base {a, b} maps the value of a to 0 and that
		// of b to 1.
		const CUtlVector<ResourceHandle_t>& base = model.m_MaterialGroups[0].m_Materials;
		for (int32 i = 0; i < base.Count(); ++i)
			model.m_MaterialIndexMap.Insert(materials.GetResourceValue(base[i]), i);
	}
}

void SetReplacingMaterialGroups(CModel& model,
	const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>& groups,
	CTestMaterials& materials, const char* baseName)
{
	CUtlVector<ResourceHandle_t> meshMaterials;
	model.GetMeshMaterials(meshMaterials);
	// The base group lists the materials the meshes use now, so that replacements can be found by
	// slot.
	std::vector<TestMaterialGroupDesc_t> descs(1);
	descs[0].m_Name = baseName ? baseName : "";
	for (const ResourceHandle_t material : meshMaterials)
		descs[0].m_Materials.push_back(GetResourceHandleName(material));
	for (const auto& [name, replacements] : groups)
	{
		// Each group starts from the full base list and not from the previous group, so
		// replacements do not carry over between groups.
		TestMaterialGroupDesc_t group{name, descs[0].m_Materials};
		for (const auto& [from, to] : replacements)
		{
			// Replacements run in order on the changed list: with a to b and then b to c, a slot
			// holding a ends as c. A name that is not in the list changes nothing.
			for (std::string& material : group.m_Materials)
			{
				if (material == from)
					material = to;
			}
		}
		descs.push_back(group);
	}
	SetTestMaterialGroups(model, descs, materials);
}

CTestMaterials& SharedTestMaterials()
{
	// Not installed as the global service, so using it does not affect other tests. It lives until
	// the program ends, and so do the handles it gives out.
	static CTestMaterials s_Materials(false);
	return s_Materials;
}

std::unique_ptr<CModel> MakeTestModel(const TestModelDesc_t& desc, CTestMaterials& materials)
{
	CModelBuilder record;
	// Bones and attachments have to be carried by a mesh. If the description has none, a nameless
	// mesh without draw calls is added for them, in all groups and all eight LOD bits.
	const bool skeletonMesh = desc.m_Meshes.empty() && (!desc.m_Bones.empty() || !desc.m_Attachments.empty());
	if (skeletonMesh)
	{
		RenderMeshRef_t mesh(nullptr);
		AddTestSkeletonAndAttachments(*mesh, desc);
		record.AddRenderMesh(mesh.Get(), ~0ull, 255);
	}
	for (size_t m = 0; m < desc.m_Meshes.size(); ++m)
	{
		const TestMeshDesc_t& meshDesc = desc.m_Meshes[m];
		RenderMeshRef_t mesh(meshDesc.m_Name.c_str());
		mesh->m_vMins = meshDesc.m_vMins;
		mesh->m_vMaxs = meshDesc.m_vMaxs;
		mesh->m_bPhysics = meshDesc.m_bPhysics;
		for (const TestDrawCallDesc_t& draw : meshDesc.m_DrawCalls)
		{
			// An empty material name gives a draw call without a material.
			const ResourceHandle_t material = draw.m_Material.empty() ? nullptr : materials.Get(draw.m_Material.c_str());
			AddTestDrawCall(*mesh, draw.m_nVertexCount, material, meshDesc.m_vMins, meshDesc.m_vMaxs);
		}
		// Only the first mesh carries the bones and attachments, so they are added once.
		if (m == 0)
			AddTestSkeletonAndAttachments(*mesh, desc);
		record.AddRenderMesh(mesh.Get(), meshDesc.m_nMeshGroupMask, meshDesc.m_nLodMask);
	}
	for (const TestMaterialGroupDesc_t& group : desc.m_MaterialGroups)
	{
		ModelMaterialGroup_t& out = record.m_Extras.m_MaterialGroups[record.m_Extras.m_MaterialGroups.AddToTail()];
		out.m_Name = group.m_Name.c_str();
		for (const std::string& material : group.m_Materials)
		{
			const ResourceHandle_t handle = material.empty() ? nullptr : materials.Get(material.c_str());
			// This reference belongs to the group in the record, as Get adds none.
			AddResourceReference(handle);
			out.m_Materials.AddToTail(handle);
		}
	}
	for (const std::string& state : desc.m_ModelStates)
		record.m_Extras.m_ModelStates.AddToTail(CUtlString(state.c_str()));
	return BuildTestModel(desc.m_Name.c_str(), record);
}

TestModelDesc_t DescribeMeshes(const char* name, const std::vector<std::vector<int>>& meshes, const Vector& mins,
	const Vector& maxs)
{
	TestModelDesc_t desc;
	desc.m_Name = name ? name : "";
	for (size_t m = 0; m < meshes.size(); ++m)
	{
		// For {{3, 6}, {9}}, mesh0 has draws of 3 and 6 vertices with materials/m0_0.zmat and
		// materials/m0_1.zmat, and mesh1 has one of 9 with materials/m1_0.zmat. Each draw call
		// thus has a material of its own.
		TestMeshDesc_t mesh;
		mesh.m_Name = "mesh" + std::to_string(m);
		mesh.m_vMins = mins;
		mesh.m_vMaxs = maxs;
		for (size_t c = 0; c < meshes[m].size(); ++c)
			mesh.m_DrawCalls.push_back(
				{meshes[m][c], "materials/m" + std::to_string(m) + "_" + std::to_string(c) + ".zmat"});
		desc.m_Meshes.push_back(mesh);
	}
	return desc;
}

void AddReplacingMaterialGroup(TestModelDesc_t& desc, const char* group,
	const std::vector<std::pair<std::string, std::string>>& replacements)
{
	// The default group is built once, on the first call, so the meshes must be described before
	// it; draw calls added later are not picked up.
	if (desc.m_MaterialGroups.empty())
	{
		TestMaterialGroupDesc_t base;
		base.m_Name = "default";
		for (const TestMeshDesc_t& mesh : desc.m_Meshes)
		{
			for (const TestDrawCallDesc_t& draw : mesh.m_DrawCalls)
			{
				// Each material gets one slot, in order of first use: draws with a, b and a give
				// {a, b}.
				if (std::find(base.m_Materials.begin(), base.m_Materials.end(), draw.m_Material) == base.m_Materials.end())
					base.m_Materials.push_back(draw.m_Material);
			}
		}
		desc.m_MaterialGroups.push_back(base);
	}
	TestMaterialGroupDesc_t out;
	out.m_Name = group ? group : "";
	// Copied from the default group so that slots line up; replacements then overwrite names in
	// place and never change the length.
	out.m_Materials = desc.m_MaterialGroups[0].m_Materials;
	for (const auto& [from, to] : replacements)
	{
		for (std::string& material : out.m_Materials)
		{
			if (material == from)
				material = to;
		}
	}
	desc.m_MaterialGroups.push_back(out);
}
} // namespace modeltest
