/*
 * Builds a small character model with known values for instance tests: a body and a hat at the
 * first level of detail, and one mesh for the second. FillInstanceTestModelRecord writes meshes,
 * body groups and material groups into a build record. MakeInstanceTestModel turns that record
 * into a model and attaches animation data with four sequences. The mesh group masks given to
 * AddRenderMesh must agree with the body group choices, since both use the same bits.
 */
#include <modeltestsupport/testinstancemodel.h>

#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/testtriangles.h>
#include <modeltestsupport/transformchecks.h>

#include <toolrenderutils/modellib/modelbuilder.h>

#include <cstring>

namespace modeltest
{
namespace
{
MeshTriangleVertex_t InstanceVertex(int index, const Vector& position, int32 bone)
{
	// The vertex index goes into texCoord.x, so a test can tell from the output which vertex it
	// came from.
	MeshTriangleVertex_t vertex =
		MakeTestVertex(position, {{bone, 1.0f}}, Vector(0.0f, -1.0f, 0.0f), Vector2D(float(index), 1.0f));
	const float value[4] = {float(index + 1), 0.5f, 0.25f, 2.0f};
	// Overwrites the 16 bytes from byte 72 of the vertex and so depends on the layout of
	// MeshTriangleVertex_t. Index 2 stores 3, 0.5, 0.25 and 2.
	std::memcpy(reinterpret_cast<uint8*>(&vertex) + 72, value, sizeof(value));
	return vertex;
}

MeshAttachment_t InstanceAttachment(const char* name, const char* bone, const Vector& offset, const Quaternion& turn)
{
	MeshAttachment_t attachment;
	attachment.m_Name = name;
	attachment.m_nInfluenceCount = 1;
	attachment.m_Influences[0].m_BoneToken = CUtlStringToken(bone);
	attachment.m_Influences[0].m_vOffset = offset;
	attachment.m_Influences[0].m_Rotation = turn;
	return attachment;
}

ModelBodyGroup_t InstanceBodyGroup(const char* name, uint64 first, uint64 second)
{
	ModelBodyGroup_t group;
	group.m_NameToken = CUtlStringToken(name);
	group.m_Name = name;
	group.m_ChoiceMasks.AddToTail(first);
	group.m_ChoiceMasks.AddToTail(second);
	// The group mask is the union of its choices: for 0 and 0x2 it is 0x2, the bits this group
	// controls.
	group.m_nGroupMask = first | second;
	return group;
}

void AddMaterialGroup(CModelBuilder& record, CTestMaterials& materials, const char* name,
	std::initializer_list<const char*> names)
{
	ModelMaterialGroup_t& group = record.m_Extras.m_MaterialGroups[record.m_Extras.m_MaterialGroups.AddToTail()];
	group.m_Name = name;
	for (const char* material : names)
	{
		const ResourceHandle_t handle = materials.Get(material);
		// The group holds its own reference on each material, as Get adds none.
		AddResourceReference(handle);
		group.m_Materials.AddToTail(handle);
	}
}
} // namespace

void FillInstanceTestModelRecord(CModelBuilder& record, CTestMaterials& materials)
{
	RenderMeshRef_t body("body");
	SetMeshSkeleton(*body, {{"root", nullptr, At(0, 0, 0)}, {"spine", "root", At(0, 0, 10)},
							   {"head", "spine", At(0, 0, 20, 90)}, {"eyeball_l", "head", At(1, 3, 22, 90)},
							   {"eyeball_r", "head", At(-1, 3, 22, 90)}});
	// One attachment has only an offset and the other also a turn, so that both parts of the
	// placement can be told apart.
	body->m_Attachments.AddToTail(InstanceAttachment("mouth", "head", Vector(2, 0, 0), Quaternion()));
	body->m_Attachments.AddToTail(InstanceAttachment("chest", "spine", Vector(0, 0, 1), RotationAboutZ(90.0f)));
	for (const char* flex : {"blink", "smile", "jaw"})
		body->m_FlexControllers.AddToTail(MeshFlexController_t{CUtlString(flex)});
	AddTestTriangleData(*body,
		{InstanceVertex(0, Vector(-1, 0, 0), 0), InstanceVertex(1, Vector(1, 0, 0), 0),
			InstanceVertex(2, Vector(1, 0, 10), 1), InstanceVertex(3, Vector(-1, 0, 10), 1)},
		{0, 1, 2, 0, 2, 3}, materials.Get("materials/body.zmat"));
	// Set after the triangles are added, because adding them grows the bounds; these values are
	// deliberately wider than the vertices.
	body->m_vMins = Vector(-4, -4, 0);
	body->m_vMaxs = Vector(4, 4, 24);
	record.AddRenderMesh(body.Get(), 0x1, 0x1);

	RenderMeshRef_t hat("hat");
	// The hat has only the head bone, without a parent but at the same model-space place as in the
	// body. Its vertices therefore use mesh bone 0, while head is third in the body's list.
	SetMeshSkeleton(*hat, {{"head", nullptr, At(0, 0, 20, 90)}});
	AddTestTriangleData(*hat,
		{InstanceVertex(0, Vector(0, 0, 24), 0), InstanceVertex(1, Vector(1, 0, 24), 0),
			InstanceVertex(2, Vector(0, 1, 26), 0)},
		{0, 1, 2}, materials.Get("materials/hat.zmat"));
	hat->m_vMins = Vector(-2, -2, 24);
	hat->m_vMaxs = Vector(2, 2, 30);
	record.AddRenderMesh(hat.Get(), 0x2, 0x1);

	RenderMeshRef_t lod("lod1");
	AddTestTriangleData(*lod,
		{InstanceVertex(0, Vector(0, 0, 0), 0), InstanceVertex(1, Vector(1, 0, 0), 0),
			InstanceVertex(2, Vector(0, 1, 0), 0)},
		{0, 1, 2}, materials.Get("materials/lod.zmat"));
	lod->m_vMins = Vector(-50, -50, -50);
	lod->m_vMaxs = Vector(50, 50, 50);
	// All group bits are set, so no body group choice hides this mesh; LOD mask 0x2 keeps it apart
	// from the other two, which use 0x1.
	record.AddRenderMesh(lod.Get(), ~0ull, 0x2);

	// Choice 0 of torso shows the body and choice 1 nothing; headgear is the reverse, with nothing
	// at choice 0 and the hat at choice 1.
	record.m_Extras.m_BodyGroups.AddToTail(InstanceBodyGroup("torso", 0x1, 0));
	record.m_Extras.m_BodyGroups.AddToTail(InstanceBodyGroup("headgear", 0, 0x2));
	AddMaterialGroup(record, materials, "default", {"materials/body.zmat", "materials/hat.zmat"});
	// Slots correspond by position: slot 0 changes from body to body_red, while slot 1 keeps the
	// same hat material. The material of the LOD mesh is in neither group.
	AddMaterialGroup(record, materials, "red", {"materials/body_red.zmat", "materials/hat.zmat"});
}

InstanceTestModel_t MakeInstanceTestModel(CTestMaterials& materials)
{
	CModelBuilder record;
	FillInstanceTestModelRecord(record, materials);
	InstanceTestModel_t out;
	out.m_pAnimation = std::make_unique<CTestAnimationData>();
	for (const char* sequence : {"run", "idle_2", "Idle", "stand"})
		out.m_pAnimation->AddSequence(sequence);
	out.m_pModel = BuildTestModel("models/instance_test.zmdl", record);
	// The model gets a plain pointer, so the animation data has to outlive its use by the model;
	// the returned struct owns both.
	out.m_pModel->m_pAnimationData = out.m_pAnimation.get();
	return out;
}
} // namespace modeltest
