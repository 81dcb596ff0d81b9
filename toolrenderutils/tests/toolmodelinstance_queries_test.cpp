// What a tool model instance answers about its geometry: bounds of its visible meshes and attached instances, the
// bounds of its bones, bone and attachment transforms with their error texts, flex-weight maps, bone pose sets,
// visible render meshes and triangle data records.
#include "toolmodelinstancetestsupport.h"

#include <toolrenderutils/modellib/boneposeset.h>
#include <toolrenderutils/modellib/rendermesh.h>
#include <toolrenderutils/toolmodelinstance/namedweightmap.h>
#include <toolrenderutils/toolmodelinstance/triangledatagathering.h>

#include <plinth0/globalsymbol.h>

#include <cfloat>
#include <functional>

using modeltest::At;
using modeltest::CTestModelInstance;
using modeltest::TransformsNear;
using modeltest::VectorsNear;

namespace
{
// The matrix only moves, without turning or scaling, so an expected box is the unplaced box
// shifted by v.
matrix3x4_t BoundsTranslation(const Vector& v)
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	m.SetColumn(3, v);
	return m;
}
} // namespace

// Bounds are read in two ways: GetLocalBounds writes a fresh box in the instance's own space,
// while ComputeBounds grows a box the caller already filled, after placing the instance by a
// matrix. The second form therefore needs mins and maxs to hold something meaningful before the
// call.
TEST_F(ToolModelInstanceTest, BoundsHoldTheOriginTheVisibleMeshesAndTheAttachedInstances)
{
	const CGlobalSymbol headgear = MakeGlobalSymbol("headgear");
	struct Case_t
	{
		const char* m_pName;
		std::function<void(CTestModelInstance&, CTestModelInstance& attached)> m_Setup;
		Vector m_vMins;
		Vector m_vMaxs;
	};
	// The body's box is (-4, -4, 0) to (4, 4, 24); the hat reaches 2 out in x and y and up to 30.
	// With the hat on, the sides come from the body and the top from the hat. With nothing
	// visible, just the origin is left, so both corners are zero.
	const Case_t cases[] = {
		// The body only: the hat's group is off and the last mesh is of the second level of detail.
		{"default groups", [](CTestModelInstance&, CTestModelInstance&) {}, Vector(-4, -4, 0), Vector(4, 4, 24)},
		{"hat on",
			[&](CTestModelInstance& i, CTestModelInstance&) { i.PendingGroupConfig().m_BodyGroupChoices.Set(headgear, 1); },
			Vector(-4, -4, 0), Vector(4, 4, 30)},
		// The origin stays inside.
		{"hat only", [](CTestModelInstance& i, CTestModelInstance&) { i.SetFixedMeshGroupMask(true, 0x2); },
			Vector(-2, -2, 0), Vector(2, 2, 30)},
		{"nothing visible", [](CTestModelInstance& i, CTestModelInstance&) { i.SetFixedMeshGroupMask(true, 0x8); },
			Vector(0, 0, 0), Vector(0, 0, 0)},
		{"an attached instance 100 along x",
			[](CTestModelInstance& i, CTestModelInstance& attached) {
				// The attached body then spans x from 96 to 104, and joined with the instance's
				// own -4 to 4 this gives -4 to 104.
				attached.m_RelativeTransform = BoundsTranslation(Vector(100, 0, 0));
				i.AddAttachedInstance(&attached);
			},
			Vector(-4, -4, 0), Vector(104, 4, 24)},
	};
	for (const Case_t& c : cases)
	{
		CTestModelInstance instance(0, m_hModel);
		CTestModelInstance attached(0, m_hModel);
		// The setup runs before the rebuild, so the bounds are read from an instance built with
		// the case's groups and attachments.
		c.m_Setup(instance, attached);
		instance.Rebuild(false);
		Vector mins, maxs;
		instance.GetLocalBounds(mins, maxs);
		EXPECT_EQ(mins, c.m_vMins) << c.m_pName;
		EXPECT_EQ(maxs, c.m_vMaxs) << c.m_pName;
	}

	// Placed by a matrix, onto a box that already holds a point.
	CTestModelInstance instance(0, m_hModel);
	// Moved by 10, the body spans x from 6 to 14. The point at 20 stays the maximum, and the
	// minimum is 6, not 0, because the origin that is kept inside is the placed one.
	Vector mins(20, 0, 0), maxs(20, 0, 0);
	instance.ComputeBounds(BoundsTranslation(Vector(10, 0, 0)), mins, maxs);
	EXPECT_EQ(mins, Vector(6, -4, 0));
	EXPECT_EQ(maxs, Vector(20, 4, 24));

	// An attached instance is placed by the matrix too: the body 100 along x, then 10 more.
	CTestModelInstance attached(0, m_hModel);
	attached.m_RelativeTransform = BoundsTranslation(Vector(100, 0, 0));
	instance.AddAttachedInstance(&attached);
	// The box restarts at a point inside the placed body, so it adds nothing of its own to the
	// result. The attached body's far side is 100 + 10 + 4 = 114.
	mins = maxs = Vector(10, 0, 0);
	instance.ComputeBounds(BoundsTranslation(Vector(10, 0, 0)), mins, maxs);
	EXPECT_EQ(mins, Vector(6, -4, 0));
	EXPECT_EQ(maxs, Vector(114, 4, 24));

	CBaseToolsModelInstance empty;
	// The box stays at (1, 1, 1): not even the placed origin (10, 0, 0) is added.
	mins = maxs = Vector(1, 1, 1);
	empty.ComputeBounds(BoundsTranslation(Vector(10, 0, 0)), mins, maxs);
	EXPECT_EQ(mins, Vector(1, 1, 1)) << "without a model the box is left alone";
}

TEST_F(ToolModelInstanceTest, AMeshIsVisibleByItsFirstLevelOfDetailAndItsGroup)
{
	struct Case_t
	{
		uint8 m_nLodMask;
		bool m_bVisible;
	};
	// A mesh counts as first level when bit 0 of its mask is set or the mask is zero. So 0x3 shows
	// it, while 0x2 and 0x80, which lack bit 0, hide it.
	const Case_t cases[] = {{0x2, false}, {0x3, true}, {0x0, true}, {0x1, true}, {0x80, false}};
	for (const Case_t& c : cases)
	{
		// The mask belongs to the shared model, not to the instance, so it is set before the
		// instance is made and replaced on the next pass.
		Model().m_RenderMeshLodMasks[2] = c.m_nLodMask;
		CTestModelInstance instance(0, m_hModel);
		CUtlVector<const CRenderMesh*> meshes;
		instance.GetVisibleRenderMeshes(meshes);
		// The body always; the hat's group is off.
		ASSERT_EQ(meshes.Count(), c.m_bVisible ? 2 : 1) << int(c.m_nLodMask);
		EXPECT_STREQ(meshes[0]->m_Name.Get(), "body");
		if (c.m_bVisible)
		{
			EXPECT_STREQ(meshes[1]->m_Name.Get(), "lod1");
		}
	}
}

// A name is resolved in the order empty name, attachment, bone, and the result is placed under the
// given parent transform. Failures are told apart by their error text; a success leaves the text
// empty.
TEST_F(ToolModelInstanceTest, BonesAndAttachmentsByName)
{
	// A second attachment named like a bone, and one whose bone lies outside the skeleton.
	for (const char* name : {"spine", "broken"})
	{
		auto* data = new ModelAttachmentData_t;
		Model().m_AttachmentData.AddToTail(data);
		data->m_Name = name;
		data->m_nInfluenceCount = 1;
		data->m_vInfluenceOffsets[0] = Vector(0, 0, 1);
		ModelAttachment_t& entry = Model().m_Attachments[Model().m_Attachments.AddToTail()];
		entry.m_NameToken = CUtlStringToken(name);
		entry.m_pData = data;
		// The skeleton has bones 0 to 4, so 9 can't be resolved, and this index turns up in the
		// error text. The "spine" entry hangs on the head so that its result differs from the bone
		// of the same name.
		entry.m_nInfluenceBones[0] = !strcmp(name, "spine") ? Bone("head") : 9;
		entry.m_nOutputSlot = uint8(Model().m_Attachments.Count() - 1);
	}
	CTestModelInstance instance(0, m_hModel);
	const PoseTransform_t parent = At(10, 0, 0, 90);
	struct Case_t
	{
		const char* m_pName;
		bool m_bFound;
		PoseTransform_t m_Expected;
		const char* m_pError;
	};
	// Under the parent: (10, 0, 0) + the point turned 90 about z.
	const Case_t cases[] = {
		{"", true, At(10, 0, 0, 90), ""},
		{"mouth", true, At(8, 0, 20, 180), ""},
		{"MOUTH", true, At(8, 0, 20, 180), ""},
		{"head", true, At(10, 0, 20, 180), ""},
		// The attachment wins: the head's frame and 1 along its z, not the spine bone.
		{"spine", true, At(10, 0, 21, 180), ""},
		{"broken", false, At(0, 0, 0), "Failed to compute bone transform 9 for attachment 'broken'"},
		{"tail", false, At(0, 0, 0), "No bone or attachment named 'tail'"},
	};
	for (const Case_t& c : cases)
	{
		PoseTransform_t out;
		CUtlString error;
		EXPECT_EQ(instance.GetBoneOrAttachmentTransform(parent, false, c.m_pName, out, &error), c.m_bFound)
			<< c.m_pName;
		EXPECT_STREQ(error.Get(), c.m_pError) << c.m_pName;
		// For names that aren't found, the expected transform is just a filler and is not
		// compared.
		if (c.m_bFound)
		{
			EXPECT_TRUE(TransformsNear(out, c.m_Expected)) << c.m_pName;
		}
		PoseTransform_t host;
		// Here only the found flag is compared, which must agree with the first query for the same
		// name.
		EXPECT_EQ(instance.ComputeConfigAttachmentTransform(parent, true, c.m_pName, host), c.m_bFound) << c.m_pName;
	}

	CBaseToolsModelInstance empty;
	PoseTransform_t out;
	CUtlString error;
	EXPECT_TRUE(empty.GetBoneOrAttachmentTransform(parent, false, "", out, &error)) << "no model needed";
	EXPECT_TRUE(TransformsNear(out, parent));
	// A missing model is reported before the name is looked up, so the text differs from the one
	// for an unknown name.
	EXPECT_FALSE(empty.GetBoneOrAttachmentTransform(parent, false, "mouth", out, &error));
	EXPECT_STREQ(error.Get(), "Bad zmdl");
	EXPECT_FALSE(empty.GetBoneOrAttachmentTransform(parent, false, "mouth", out)) << "no error text asked";
	EXPECT_EQ(empty.GetBoneCount(), 0);
	EXPECT_EQ(instance.GetBoneCount(), 5);
}

TEST_F(ToolModelInstanceTest, BoneBoundsNeedADrivenPose)
{
	CTestModelInstance instance(TOOL_MODEL_INSTANCE_HOST_POSE, m_hModel);
	Vector modelBox[2], placedBox[2], rootOffset(7, 7, 7);
	const matrix3x4_t up = BoundsTranslation(Vector(0, 0, 100));
	// On failure the boxes are left empty, with minimums above maximums, so that any point added
	// later would set both corners.
	EXPECT_FALSE(instance.ComputeBoneBounds(up, modelBox, placedBox, rootOffset)) << "nothing drives the pose";
	EXPECT_EQ(modelBox[0], Vector(FLT_MAX, FLT_MAX, FLT_MAX));
	EXPECT_EQ(modelBox[1], Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX));
	EXPECT_EQ(placedBox[0], Vector(FLT_MAX, FLT_MAX, FLT_MAX));

	// The host moves the root to (1, 2, 3) and the spine as before; the bones of the bounds are the root and the
	// eyes at (2, 1, 22) and (2, -1, 22) (the spine and the head carry attachments).
	CBonePoseSet host;
	// The set is filled before it is handed over, as later changes to it are noticed only after
	// another SetHostPose. The spine is named too, so moving the root doesn't shift it or the
	// eyes.
	host.Set("root", At(1, 2, 3));
	host.Set("spine", At(5, 0, 10, 90));
	instance.SetHostPose(&host);
	// The box joins (1, 2, 3), (2, 1, 22) and (2, -1, 22). A maximum x of 2 shows that the spine
	// and the head, both at x = 5, are left out. The matrix lifts the placed box by 100, but not
	// the root offset.
	ASSERT_TRUE(instance.ComputeBoneBounds(up, modelBox, placedBox, rootOffset));
	EXPECT_TRUE(VectorsNear(modelBox[0], Vector(1, -1, 3)));
	EXPECT_TRUE(VectorsNear(modelBox[1], Vector(2, 2, 22)));
	EXPECT_TRUE(VectorsNear(placedBox[0], Vector(1, -1, 103)));
	EXPECT_TRUE(VectorsNear(placedBox[1], Vector(2, 2, 122)));
	EXPECT_TRUE(VectorsNear(rootOffset, Vector(1, 2, 3)));

	CBaseToolsModelInstance empty;
	EXPECT_FALSE(empty.ComputeBoneBounds(up, modelBox, placedBox, rootOffset));
}

// Filling a map or a pose set replaces its contents, so names from an earlier fill don't survive.
// An instance without a model leaves them empty.
TEST_F(ToolModelInstanceTest, FlexWeightMapsAndBonePoseSetsByName)
{
	CTestModelInstance instance(0, m_hModel);
	const float weights[3] = {0.5f, 0.25f, 0.125f};
	instance.SetFlexOverride(weights, 3);
	CNamedWeightMap map;
	map.Set("stale", 1.0f);
	instance.FillFlexWeightMap(map);
	ASSERT_EQ(map.Count(), 3);
	// The starting value differs from every weight and from zero, so a lookup that writes nothing
	// would show. A failed lookup writes 0.
	float value = -1.0f;
	EXPECT_TRUE(map.Get("smile", value));
	EXPECT_EQ(value, 0.25f);
	EXPECT_TRUE(map.Get("JAW", value)) << "names match by their string token";
	EXPECT_EQ(value, 0.125f);
	EXPECT_FALSE(map.Get("stale", value));
	EXPECT_EQ(value, 0.0f);
	map.Set("smile", 0.75f);
	EXPECT_EQ(map.Count(), 3) << "a known name keeps its item";
	EXPECT_TRUE(map.Get("smile", value));
	EXPECT_EQ(value, 0.75f);

	CBonePoseSet set;
	set.Set("stale", At(1, 1, 1));
	instance.FillBonePoseSet(true, set);
	ASSERT_EQ(set.GetCount(), 5);
	PoseTransform_t head;
	ASSERT_TRUE(set.Find("head", head));
	EXPECT_TRUE(TransformsNear(head, At(0, 0, 20, 90)));
	EXPECT_FALSE(set.Find("stale", head));

	CBaseToolsModelInstance empty;
	empty.FillFlexWeightMap(map);
	EXPECT_EQ(map.Count(), 0);
	empty.FillBonePoseSet(false, set);
	EXPECT_EQ(set.GetCount(), 0);
}

// A record is addressed by mesh index and then by its index within that mesh. Indices out of
// range, negative ones included, give null.
TEST_F(ToolModelInstanceTest, TriangleDataRecordsOfTheModelsMeshes)
{
	CTestModelInstance instance(0, m_hModel);
	const CMeshTriangleData* body = instance.GetTriangleData(0, 0);
	const CMeshTriangleData* hat = instance.GetTriangleData(1, 0);
	ASSERT_NE(body, nullptr);
	ASSERT_NE(hat, nullptr);
	EXPECT_EQ(body->m_nVertexCount, 4);
	EXPECT_EQ(hat->m_nVertexCount, 3);
	EXPECT_EQ(instance.GetTriangleData(0, 1), nullptr);
	EXPECT_EQ(instance.GetTriangleData(3, 0), nullptr);
	EXPECT_EQ(instance.GetTriangleData(-1, 0), nullptr);

	EXPECT_EQ(FindRenderMeshOfTriangleData(m_hModel, hat), 1);
	EXPECT_EQ(FindRenderMeshOfTriangleData(m_hModel, nullptr), -1);
	// The search goes by the record's address, so a record that belongs to no mesh of the model
	// gives -1.
	const CMeshTriangleData stranger;
	EXPECT_EQ(FindRenderMeshOfTriangleData(m_hModel, &stranger), -1);
	EXPECT_EQ(FindRenderMeshOfTriangleData(nullptr, hat), -1);

	const MeshMaterialDescription_t* material = GetTriangleDataMaterial(m_hModel, 1, 0);
	ASSERT_NE(material, nullptr);
	EXPECT_STREQ(material->m_pMaterialName, "materials/hat.zmat");
	EXPECT_EQ(GetTriangleDataMaterial(m_hModel, 1, 1), nullptr);
	EXPECT_EQ(GetTriangleDataMaterial(m_hModel, 7, 0), nullptr);

	// A record without triangles has no material to give.
	modeltest::AddTestTriangleData(*Model().m_RenderMeshes[1], {}, {}, m_Materials.Get("materials/empty.zmat"));
	// The same indices gave null above because the record did not exist; now it exists but is
	// empty.
	EXPECT_EQ(GetTriangleDataMaterial(m_hModel, 1, 1), nullptr);
	// The reference carries the mesh index, the record index and the record, and yields the same
	// material without being handed the model.
	const TriangleDataRef ref{1, 0, hat};
	EXPECT_EQ(ref.GetMaterial(), material);
	EXPECT_EQ(ref.GetVertexCount(), 3);
	EXPECT_EQ(ref.GetWeldedVertexCount(), 0);
}
