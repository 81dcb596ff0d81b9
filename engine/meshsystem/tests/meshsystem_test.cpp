// The mesh system: models made from build records (meshes, groups, bounds, skeleton and bind pose, remapping
// tables, flex controllers, attachments and the record's further parts) and read back through the model accessors;
// model handles and their references; scene objects of models; sort keys; and the module that exports it.
#include <meshsystem/toolmeshsystem.h>

#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/renderservices.h>

#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/transformchecks.h>
#include <rendertestsupport/renderservicesfixture.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/bufferstring.h>
#include <plinth0/plat_module.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using modeltest::At;
using modeltest::CTestMaterials;
using modeltest::RenderMeshRef_t;
using modeltest::RotationAboutZ;
using modeltest::TransformsNear;

// A box of two materials as two draw-call groups, and a lid (LOD 1) with a skeleton, an attachment and flex.
class MeshSystemModels : public ::testing::Test
{
protected:
	// Counted over the whole model, the box's draws are 0 and 1 and the lid's is 2, which is the
	// numbering that CreateModelDrawSceneObject uses. The sizes and bone poses set here are the
	// source of the numbers expected in the tests below.
	void SetUp() override
	{
		ModelDrawCallGroup_t* sides = CModelBuilder::AddDrawCallGroup(m_Box.Get());
		sides->m_vMins = Vector(-8, -8, 0);
		sides->m_vMaxs = Vector(8, 8, 16);
		ModelDrawCall_t* draw = CModelBuilder::AddDrawCall(sides);
		CModelBuilder::SetDrawRange(draw, 5, 0, 20, 0, 30);
		CModelBuilder::SetMaterial(draw, m_Materials.Get("materials/wood.zmat"));
		ModelDrawCallGroup_t* top = CModelBuilder::AddDrawCallGroup(m_Box.Get());
		draw = CModelBuilder::AddDrawCall(top);
		// This range carries on where the sides' range ends, at 20 and 30; the 30 is the first
		// index read back later through GetDrawCall(0, 1).
		CModelBuilder::SetDrawRange(draw, 5, 20, 4, 30, 6);
		CModelBuilder::SetMaterial(draw, m_Materials.Get("materials/metal.zmat"));
		// Scene objects take their bounds from the mesh and not from its draw-call groups, so the
		// mesh needs its own even though the sides' group has the same ones.
		m_Box->m_vMins = Vector(-8, -8, 0);
		m_Box->m_vMaxs = Vector(8, 8, 16);

		modeltest::AddTestDrawCall(*m_Lid, 8, m_Materials.Get("materials/metal.zmat"), Vector(-8, -8, 16),
			Vector(8, 8, 18));
		// The lid starts at z = 16, where the box ends, so the two together span z from 0 to 18
		// and a result that misses either mesh shows.
		m_Lid->m_vMins = Vector(-8, -8, 16);
		m_Lid->m_vMaxs = Vector(8, 8, 18);
		// Each bone names its parent, and parents come before their children. The bones get the
		// model indices 0, 1 and 2 in this order, and the last value of the handle is its bounding
		// radius.
		modeltest::SetMeshSkeleton(*m_Lid, {{"root", nullptr, At(0, 0, 0)}, {"hinge", "root", At(0, 8, 16, 90.0f)},
			{"handle", "hinge", At(0, 0, 17, 90.0f), 2.0f}});
		MeshAttachment_t& attachment = m_Lid->m_Attachments[m_Lid->m_Attachments.AddToTail()];
		attachment.m_Name = "grip";
		attachment.m_nInfluenceCount = 1;
		attachment.m_Influences[0].m_BoneToken = CUtlStringToken("handle");
		attachment.m_Influences[0].m_vOffset = Vector(1, 0, 0);
		MeshAttachment_t& loose = m_Lid->m_Attachments[m_Lid->m_Attachments.AddToTail()];
		loose.m_Name = "origin";
		// Influence 0 is left without a bone name and influence 1 names a bone that no mesh has.
		// The two cases resolve differently: the first to the root, the second to no bone.
		loose.m_nInfluenceCount = 2;
		loose.m_Influences[1].m_BoneToken = CUtlStringToken("missing");
		m_Lid->m_FlexControllers.AddToTail(MeshFlexController_t{CUtlString("open")});
	}
	// The record with both meshes; the lid's LOD mask 2.
	void Fill(CModelBuilder& record)
	{
		// The box is in mesh group bit 0 and in all eight LODs of the byte mask; the lid is in
		// group bit 1 and, with mask 0x2, in LOD 1 only.
		record.AddRenderMesh(m_Box.Get(), 0x1, 255);
		record.AddRenderMesh(m_Lid.Get(), 0x2, 0x2);
		// Models are made from finalized records, so this comes after both meshes are in. Tests
		// that add further parts to the record do so before calling Fill.
		record.FinalizeSkeleton();
	}

	// Declared before the meshes and therefore destroyed after them: the meshes give their
	// material references back while the materials still exist.
	CTestMaterials m_Materials;
	RenderMeshRef_t m_Box{"box"};
	RenderMeshRef_t m_Lid{"lid"};
};

TEST_F(MeshSystemModels, AModelFromABuildRecordReadsBackItsMeshesGroupsAndBounds)
{
	CToolMeshSystem meshes;
	CModelBuilder record;
	Fill(record);
	ResourceHandle_t out = nullptr;
	const ResourceHandle_t handle = meshes.CreateModel(&out, "CPolygonMeshRenderData_Model", 1, record);
	ASSERT_NE(handle, nullptr);
	EXPECT_EQ(out, handle);
	EXPECT_STREQ(GetResourceHandleName(handle), "CPolygonMeshRenderData_Model");
	const CModel* model = meshes.GetModel(handle);
	ASSERT_NE(model, nullptr);
	EXPECT_EQ(meshes.FindModelHandle(model), handle) << "found again by its data";
	CModel foreign;
	EXPECT_EQ(meshes.FindModelHandle(&foreign), nullptr) << "a model of no handle of this mesh system";
	EXPECT_STREQ(model->GetName(), "CPolygonMeshRenderData_Model");
	ASSERT_EQ(model->GetRenderMeshCount(), 2);
	EXPECT_EQ(model->GetEntry(0), m_Box.Get());
	EXPECT_EQ(model->GetEntry(0)->m_DrawCallGroups.Count(), 2);
	// The draw index counts across the groups of a mesh: the sides' group holds draw 0, so draw 1
	// is the one in the second group.
	EXPECT_EQ(model->GetDrawCall(0, 1)->m_nFirstIndex, 30);
	EXPECT_EQ(model->GetRenderMeshGroupMask(1), 0x2u);
	EXPECT_EQ(model->GetRenderMeshLodMask(1), 2);
	// 255 has bit 7 as its highest bit, while the lid's mask 2 reaches only bit 1.
	EXPECT_EQ(model->GetHighestLodIndex(), 7) << "the largest mask is the box's 255";
	EXPECT_EQ(model->GetDefaultMeshGroupMask(), ~0ull);
	Vector mins, maxs;
	model->GetBounds(mins, maxs);
	EXPECT_EQ(mins, Vector(-8, -8, 0));
	EXPECT_EQ(maxs, Vector(8, 8, 18));
	CBufferString name;
	model->GetRenderMeshName(1, name);
	EXPECT_STREQ(name.Get(), "lid");
	CUtlVector<ResourceHandle_t> materials;
	model->GetMeshMaterials(materials);
	// Three draw calls use wood, metal and metal; a material is listed once, in the order of first
	// use.
	ASSERT_EQ(materials.Count(), 2);
	EXPECT_STREQ(GetResourceHandleName(materials[1]), "materials/metal.zmat");
	EXPECT_EQ(model->GetMaterialGroupCount(), 0) << "the record gave no material groups";

	// The record is destroyed after the model is made; the model keeps the meshes.
	EXPECT_EQ(m_Lid->GetRefCount(), 3);
	EXPECT_EQ(meshes.GetModelCount(), 1);
	// ReleaseModel nulls the handle it is given, so it gets a copy and the old value stays
	// available for the lookups below.
	ResourceHandle_t held = handle;
	meshes.ReleaseModel(held);
	EXPECT_EQ(held, nullptr);
	EXPECT_EQ(meshes.GetModelCount(), 0);
	// The released handle serves only as a key here: FindModel searches the map for it and does
	// not read through it.
	EXPECT_EQ(meshes.GetModel(handle), nullptr);
	EXPECT_EQ(meshes.FindModelHandle(model), nullptr) << "released models are not found";
	// Of the three references the model's is gone; the fixture's and the record's are left.
	EXPECT_EQ(m_Lid->GetRefCount(), 2) << "the record's reference remains";
}

TEST_F(MeshSystemModels, SkeletonBindPoseRemapTablesAndAttachments)
{
	CModelBuilder record;
	Fill(record);
	// Made without a mesh system, the model has no handle and nothing else to free it, so the test
	// owns it.
	std::unique_ptr<CModel> model(CreateModelFromBuildRecord("lid", record));
	ASSERT_EQ(model->GetBoneCount(), 3);
	EXPECT_STREQ(model->GetBoneName(2), "handle");
	EXPECT_EQ(model->GetBoneParent(2), 1);
	EXPECT_EQ(model->LookupBone("hinge"), 1);
	EXPECT_EQ(model->GetBoneBoundingRadius(2), 2.0f);
	// The handle bone carries the flag because the grip attachment is bound to it.
	EXPECT_TRUE(model->GetBoneFlags(2) & MODEL_BONE_ATTACHMENT);
	// The bind pose is each bone's model-space transform.
	EXPECT_TRUE(TransformsNear(*model->GetBoneModelSpaceBindPose(1), At(0, 8, 16, 90.0f)));
	// Were the pose read as relative to the hinge, the handle would end up at (0, 8, 33) and not
	// at (0, 0, 17).
	EXPECT_TRUE(TransformsNear(*model->GetBoneModelSpaceBindPose(2), At(0, 0, 17, 90.0f)));

	// The box has no bones: its table is empty; the lid's maps its bones and its flex controller.
	const int16* run = model->GetBoneRun(1);
	ASSERT_NE(run, nullptr);
	// The first three entries take the lid's bones to model bones 0, 1 and 2; the fourth takes its
	// flex controller to the model's controller 0, so the last 0 is not a bone.
	EXPECT_EQ((std::vector<int>{run[0], run[1], run[2], run[3]}), (std::vector<int>{0, 1, 2, 0}));
	EXPECT_EQ(model->GetBoneRun(0), run) << "an empty table starts where the next begins";
	ASSERT_EQ(model->GetFlexControllerCount(), 1);
	EXPECT_STREQ(model->GetFlexControllerName(0), "open");
	EXPECT_EQ(model->GetPoseBufferOffset(MODEL_POSE_ANIM_PARAMS), (1 + 3 * 8) * 4);

	ASSERT_EQ(model->GetAttachmentCount(), 2);
	// Attachment handles count from one and 0 means not found, so starting at 0 makes a failed
	// lookup show in the check of grip.
	AttachmentHandle_t grip = 0, origin = 0;
	model->LookupAttachmentByToken(grip, CUtlStringToken("grip"));
	model->LookupAttachmentByToken(origin, CUtlStringToken("origin"));
	EXPECT_EQ(grip, 1);
	EXPECT_EQ(model->GetAttachmentInfluenceBone(grip, 0), 2);
	EXPECT_EQ(model->GetAttachmentInfluenceBone(origin, 0), kAttachmentBoneRoot) << "no bone named: the root";
	EXPECT_EQ(model->GetAttachmentInfluenceBone(origin, 1), kAttachmentBoneNone) << "a bone the model lacks";
	// The grip in the bind pose: 1 along the handle's +x (which points to +y) from (0, 0, 17).
	std::vector<PoseTransform_t> bones(3);
	model->BuildBindPoseTransforms(PoseTransform_t(), 3, bones.data());
	// No count is passed for the output, so the array must have room for all of the model's
	// attachments. It is indexed from zero: the grip, handle 1, is element 0.
	std::vector<PoseTransform_t> attachments(2);
	model->ComputeAttachmentTransforms(bones.data(), PoseTransform_t(), attachments.data());
	EXPECT_TRUE(TransformsNear(attachments[0], At(0, 1, 17, 90.0f)));
}

TEST_F(MeshSystemModels, TheRecordsFurtherPartsBecomeTheModels)
{
	CModelBuilder record;
	ModelMaterialGroup_t& base = record.m_Extras.m_MaterialGroups[record.m_Extras.m_MaterialGroups.AddToTail()];
	base.m_Name = "default";
	ModelMaterialGroup_t& rusty = record.m_Extras.m_MaterialGroups[record.m_Extras.m_MaterialGroups.AddToTail()];
	rusty.m_Name = "rusty";
	for (const auto& [group, name] : {std::pair{&base, "materials/wood.zmat"}, std::pair{&base, "materials/metal.zmat"},
			 std::pair{&rusty, "materials/wood.zmat"}, std::pair{&rusty, "materials/rust.zmat"}})
	{
		const ResourceHandle_t material = m_Materials.Get(name);
		// The list holds a bare handle, so the reference that goes with it is taken by hand. This
		// is the one still counted for rust.zmat after the model is gone.
		AddResourceReference(material);
		group->m_Materials.AddToTail(material);
	}
	ModelBodyGroup_t lid;
	lid.m_Name = "lid";
	lid.m_NameToken = CUtlStringToken("lid");
	// Choice 0 shows mesh group bit 0, the box, and choice 1 shows bit 1, the lid. The group mask
	// 0x3 is the union of the two, the bits this body group decides.
	lid.m_ChoiceMasks.AddToTail(0x1);
	lid.m_ChoiceMasks.AddToTail(0x2);
	lid.m_nGroupMask = 0x3;
	record.m_Extras.m_BodyGroups.AddToTail(lid);
	record.m_Extras.m_pKeyValues = new KeyValues3();
	record.m_Extras.m_pKeyValues->SetToEmptyTable();
	record.m_Extras.m_pKeyValues->SetMemberInt("mass", 12);
	record.m_Extras.m_ModelStates.AddToTail(CUtlString("open"));
	// Called last because it finalizes the record.
	Fill(record);
	std::unique_ptr<CModel> model(CreateModelFromBuildRecord("crate", record));
	EXPECT_EQ(model->GetMaterialGroupCount(), 2);
	// Tokens ignore case, so "Rusty" finds the group named "rusty". The index is 1 because the
	// default group was added first.
	EXPECT_EQ(model->FindMaterialGroupByToken(CUtlStringToken("Rusty")), 1);
	ResourceHandle_t remapped = nullptr;
	// Remapping goes by position: metal is entry 1 of the default group, and entry 1 of the rusty
	// group is rust. Wood is entry 0 in both and would stay as it is.
	model->RemapMaterialByGroup(remapped, 1, m_Materials.Get("materials/metal.zmat"));
	EXPECT_STREQ(GetResourceHandleName(remapped), "materials/rust.zmat");
	CUtlVector<ResourceHandle_t> materials;
	model->GetMeshMaterialsForGroup("rusty", materials);
	ASSERT_EQ(materials.Count(), 2);
	EXPECT_STREQ(GetResourceHandleName(materials[1]), "materials/rust.zmat");
	// Body groups and model states are also found without regard to case: "LID" gives "lid", and
	// "OPEN" below gives "open".
	EXPECT_EQ(model->FindBodyGroupByName("LID"), 0);
	CUtlVector<BodyGroupChoice_t> choices;
	choices.AddToTail({MakeGlobalSymbol("lid"), 1});
	// Choice 1 replaces the group's bits 0x3 with its mask 0x2: bit 0 is cleared, bit 1 stays set,
	// and the bits that belong to no body group remain set.
	EXPECT_EQ(CModel::ComputeMeshGroupMask(choices, model.get()), ~0ull & ~0x1ull);
	ASSERT_NE(model->FindKeyValue("mass"), nullptr);
	EXPECT_EQ(model->FindKeyValue("mass")->GetInt(0), 12);
	EXPECT_EQ(model->FindModelStateIndex("OPEN"), 0);
	// The model holds its own references of the group materials.
	EXPECT_EQ(m_Materials.Get("materials/rust.zmat")->m_nRefCount.load(), 2);
	// Destroying the model while the record is still alive separates their references: the count
	// goes from 2 to 1.
	model.reset();
	EXPECT_EQ(m_Materials.Get("materials/rust.zmat")->m_nRefCount.load(), 1) << "the record's";
}

TEST_F(MeshSystemModels, SceneObjectsOfAModel)
{
	// Needed before any object is made, as CreateObject returns null without a scene system.
	// Declared first, the services also outlast the mesh system and the record.
	rendertest::CScopedRenderServices services;
	CToolMeshSystem meshes;
	CModelBuilder record;
	Fill(record);
	ResourceHandle_t handle = meshes.CreateModel(nullptr, "crate", 1, record);
	ISceneWorld* world = services.Scene().CreateSceneWorld("tools");
	matrix3x4_t transform;
	SetIdentityMatrix3x4(transform);
	// The last column holds the translation, so this moves the object 100 along x.
	transform[0][3] = 100.0f;
	// A null descriptor name selects the default descriptor, which is checked by name below.
	CSceneObject* whole = meshes.CreateModelSceneObject(handle, transform, nullptr, 0x40, world, nullptr);
	ASSERT_NE(whole, nullptr);
	const rendertest::SceneObjectRecord_t* wholeRecord = services.Scene().FindRecord(whole);
	ASSERT_NE(wholeRecord, nullptr);
	EXPECT_STREQ(whole->m_pDesc->GetName(), "BaseSceneObjectDesc");
	EXPECT_EQ(whole->m_pWorld, world);
	EXPECT_EQ(whole->m_nFlags & 0x40, 0x40u);
	EXPECT_EQ(whole->m_Transform[0][3], 100.0f);
	// The bounds are passed in the model's own space: with the transform applied, x would reach
	// 108 and not 8.
	EXPECT_EQ(wholeRecord->m_vMaxs, Vector(8, 8, 18));
	ASSERT_NE(whole->m_pRenderData, nullptr);
	EXPECT_EQ(whole->m_pRenderData->m_nMeshGroupMask, ~0ull);
	int nodes = 0, draws = 0;
	// Each render mesh drawn gives one node: the box's counts 2 draws and the lid's 1, which makes
	// 2 nodes and 3 draws.
	for (const SceneObjectDrawNode_t* node = whole->m_pDrawNodes; node; node = node->m_pNext)
	{
		++nodes;
		draws += node->m_nDrawCount;
	}
	EXPECT_EQ(nodes, 2);
	EXPECT_EQ(draws, 3);
	// The second flag word tells per-draw consumers (extra vertex streams) that the chain is there.
	EXPECT_EQ(whole->m_nFlags2 & 0x2, 0x2u);

	// Restricted to draw 2 (the lid's), on the animatable descriptor and no world.
	CSceneObject* one = meshes.CreateModelDrawSceneObject(handle, 2, 0, 0x1, transform, "AnimatableSceneObjectDesc");
	ASSERT_NE(one, nullptr);
	EXPECT_STREQ(one->m_pDesc->GetName(), "AnimatableSceneObjectDesc");
	ASSERT_NE(one->m_pDrawNodes, nullptr);
	// With first draw 2 and count 1, the box's draws 0 and 1 give the empty range 2 to 2 and the
	// mesh is skipped; the lid's draw gives 2 to 3, a single node of one draw.
	EXPECT_EQ(one->m_pDrawNodes->m_pModelMesh, m_Lid.Get());
	EXPECT_EQ(one->m_pDrawNodes->m_nDrawCount, 1);
	EXPECT_EQ(one->m_pDrawNodes->m_pNext, nullptr);
	EXPECT_EQ(one->m_nFlags2 & 0x2, 0x2u);
	// Only meshes that are drawn add to the bounds, so z starts at the lid's 16 and not at the
	// box's 0.
	EXPECT_EQ(services.Scene().FindRecord(one)->m_vMins, Vector(-8, -8, 16));

	// An unknown descriptor name ends in null before any node is built; it does not fall back to
	// the default descriptor.
	EXPECT_EQ(meshes.CreateModelSceneObject(handle, transform, "NoSuchDesc", 0, world, nullptr), nullptr);
	EXPECT_EQ(meshes.CreateModelSceneObject(nullptr, transform, nullptr, 0, world, nullptr), nullptr);
	// The box has two draw calls, so the mask is (1 << 2) - 1 = 3.
	EXPECT_EQ(meshes.ComputeDrawMask(m_Box.Get(), 0, 0), 0x3u);
	EXPECT_EQ(meshes.ComputeDrawMask(nullptr, 0, 0), 0u);
	// The objects go before the model, because their draw nodes are stored with the model's handle
	// and are freed when its last reference is released.
	services.Scene().DeleteSceneObject(whole);
	services.Scene().DeleteSceneObject(one);
	meshes.ReleaseModel(handle);
}

TEST(MeshSystem, RenderMeshesAndSortKeys)
{
	CToolMeshSystem meshes;
	CRenderMesh* out = nullptr;
	CRenderMesh* mesh = meshes.CreateRenderMesh(&out, "CPolygonMeshRenderData");
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(out, mesh);
	EXPECT_STREQ(mesh->GetDebugName(), "CPolygonMeshRenderData");
	EXPECT_EQ(mesh->GetRefCount(), 1);
	meshes.AddRenderMeshRef(mesh);
	EXPECT_EQ(mesh->GetRefCount(), 2);
	// Two releases match the reference from creation and the added one; the mesh must not be used
	// after the second.
	meshes.ReleaseRenderMesh(mesh);
	meshes.ReleaseRenderMesh(mesh);

	CTestMaterials materials;
	// Keys start at 1 in a new mesh system, so these are 1 and 2. The test relies only on their
	// being different and on the first staying the same when asked for again.
	const int32 a = meshes.GetMaterialSortKey(materials.Get("a.zmat"));
	const int32 b = meshes.GetMaterialSortKey(materials.Get("b.zmat"));
	EXPECT_NE(a, b);
	EXPECT_EQ(meshes.GetMaterialSortKey(materials.Get("a.zmat")), a) << "stable per material";
	// The flags depend on nothing but the sort key and the query word, so equal arguments must
	// give equal flags.
	EXPECT_EQ(meshes.GetDefaultObjectFlags(a, 0, MESH_SYSTEM_DEFAULT_FLAGS_QUERY),
		meshes.GetDefaultObjectFlags(a, 0, MESH_SYSTEM_DEFAULT_FLAGS_QUERY));
	EXPECT_EQ(meshes.QueryInterface(MESH_SYSTEM_INTERFACE_VERSION), static_cast<IMeshSystem*>(&meshes));
	EXPECT_EQ(meshes.QueryInterface("SceneSystem_002"), nullptr);
}

TEST(MeshSystemModule, TheModuleExportsAWorkingMeshSystem)
{
	// The interface comes back as an untyped pointer made from an IMeshSystem pointer, so it has
	// to be cast to that same type.
	auto* system = static_cast<IMeshSystem*>(Plat_LoadModuleInterface("meshsystem", MESH_SYSTEM_INTERFACE_VERSION));
	ASSERT_NE(system, nullptr);
	EXPECT_EQ(system->QueryInterface(MESH_SYSTEM_INTERFACE_VERSION), system);
	// With a null factory Connect succeeds without connecting any render or material services.
	// That is enough here, as the mesh has no materials and no scene object is made.
	EXPECT_TRUE(system->Connect(nullptr));
	CRenderMesh* mesh = system->CreateRenderMesh(nullptr, "module");
	ASSERT_NE(mesh, nullptr);
	// The mesh has no draw calls; the model's bounds come from the mesh's own, so setting them
	// directly is enough.
	mesh->m_vMaxs = Vector(1, 2, 3);
	CModelBuilder record;
	record.AddRenderMesh(mesh, ~0ull, 255);
	record.FinalizeSkeleton();
	ResourceHandle_t model = system->CreateModel(nullptr, "module_model", 1, record);
	ASSERT_NE(system->GetModel(model), nullptr);
	Vector mins, maxs;
	system->GetModel(model)->GetBounds(mins, maxs);
	EXPECT_EQ(maxs, Vector(1, 2, 3));
	// This is the only reference to the handle, so the model is destroyed here and gives up its
	// hold on the mesh.
	system->ReleaseModel(model);
	EXPECT_EQ(model, nullptr);
	// Gives back the reference from creation. The record still holds one of its own until it goes
	// out of scope, after Disconnect.
	system->ReleaseRenderMesh(mesh);
	system->Disconnect();
}
} // namespace
