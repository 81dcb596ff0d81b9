// Clutter batches of detail parts: batch keys, rotations packed into 32 bits, the bounds and draw range of a batch,
// and the clutter objects described for the batches that have instances.
#include "smartproptestitem.h"

#include <mapdoclib/smartprop/mapsmartpropbuild.h>
#include <mapdoclib/smartprop/mapsmartpropclutter.h>
#include <mapdoclib/smartprop/mapsmartpropdraw.h>
#include <smartprops/smartproppartset.h>
#include <mapdoclib/smartprop/smartpropresourceitem.h>
#include <mathlib/latticedeformer.h>
#include <mathlib/quaternion.h>
#include <plinth0/utlstringtoken.h>
#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/testtoolresources.h>
#include <toolrenderutils/toolmodel.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/toolrendercontext.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

namespace
{
// Follows a detail part from the render context to a clutter object. AddSmartPropPartToClutter
// takes the context's current transform and top lattice, finds the batch for the part's model,
// material group and fade sizes, and appends a position, packed rotation, scale and colour.
// ComputeClutterBatchBounds turns a batch into a box and a draw range, and DrawClutterBatches
// describes the batches that have instances. The fixture serves the model built here through the
// global tool resource system; tests that need a context create the render services first, then
// the drawing.
std::unique_ptr<CModelAccess> SmartPropClutterModel()
{
	// One mesh without draw calls gives the bounds.
	return modeltest::MakeTestModel(modeltest::DescribeMeshes("models/grass.zmdl", {{}}, Vector(-1, -2, -3),
		Vector(1, 2, 3)), modeltest::SharedTestMaterials());
}

// The grass model served by the test resource system while a test runs.
class SmartPropClutterItemTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetToolResourceSystem(&m_Resources);
		m_pModel = SmartPropClutterModel();
		m_hModel = m_Resources.Add("models/grass.zmdl", m_pModel.get(), true);
	}
	// The global pointer refers to a member of this fixture, so it is cleared before the fixture
	// is destroyed.
	void TearDown() override { SetToolResourceSystem(nullptr); }

	CTestToolResources m_Resources;
	std::unique_ptr<CModelAccess> m_pModel;
	ToolResourceHandle_t m_hModel = nullptr;
};

// The bounds come from packed rotations: within the packing precision (about 1/1000 of a turn per component).
void SmartPropClutterExpectNear(const Vector& a, const Vector& b)
{
	// An error of 0.001 in a quaternion component turns by about 0.002 radians, which moves a
	// point 6 units out by 0.012; 0.02 covers that and still catches a wrong axis.
	EXPECT_NEAR(a.x, b.x, 2e-2f);
	EXPECT_NEAR(a.y, b.y, 2e-2f);
	EXPECT_NEAR(a.z, b.z, 2e-2f);
}

// The 32 bits are x in 0 to 10, y in 11 to 20, z in 21 to 30 and the sign of w in 31. The size of
// w is not stored, as it follows from the unit length: w squared is 1 - x*x - y*y - z*z.
TEST(SmartPropClutter, PackedRotationsKeepTheOrientation)
{
	const Quaternion rotations[] = {
		Quaternion(), AnglesToQuaternion(QAngle(0, 90, 0)), AnglesToQuaternion(QAngle(30, -45, 10)),
		// w < 0: the same orientation as its negation; the sign survives in bit 31.
		-AnglesToQuaternion(QAngle(0, 90, 0)), Quaternion(1, 0, 0, 0)};
	for (const Quaternion& q : rotations)
	{
		const uint32 packed = PackClutterRotation(q);
		EXPECT_EQ((packed & 0x80000000u) != 0, q.w < 0.0f);
		// Losing the sign would give another turn: the negated yaw of 90 is z -0.707, w -0.707,
		// and with w read back as +0.707 it is a yaw of -90, whose dot product with the original
		// is 0.5 - 0.5 = 0.
		const Quaternion back = UnpackClutterRotation(packed);
		// Same orientation up to the packing precision.
		EXPECT_NEAR(QuaternionDot(q, back), 1.0f, 2e-3f) << q.x << " " << q.y << " " << q.z << " " << q.w;
	}
	// Identity: x, y, z at mid-scale.
	EXPECT_EQ(PackClutterRotation(Quaternion()), 1024u | (512u << 11) | (512u << 21));
	// A decoded x, y, z of length 1 or more is normalised with w 0.
	const Quaternion edge = UnpackClutterRotation(0x7FFu | (0x3FFu << 11));
	// Here x and y are at the top of their ranges and z, left at 0, at the bottom, so the squared
	// length is near 3 and 1 minus that has no real root for w.
	EXPECT_NEAR(edge.x * edge.x + edge.y * edge.y + edge.z * edge.z, 1.0f, 1e-5f);
	EXPECT_EQ(edge.w, 0.0f);
}

TEST_F(SmartPropClutterItemTest, BatchesSplitByEveryKeyField)
{
	CSmartPropTestItem item(m_hModel);
	ToolResourceHandle_t handle = reinterpret_cast<ToolResourceHandle_t>(&item);
	SmartPropClutterBatches_t batches;
	SmartPropClutterBatchKey_t key;
	key.m_hModel = handle;
	key.m_nMaterialGroupToken = CUtlStringToken("wood").GetHashCode();
	key.m_flFadeStartSize = 10.0f;
	key.m_flFadeEndSize = 20.0f;
	SmartPropClutterBatch_t& first = batches.FindOrAdd(key, &item);
	// An equal key finds the existing batch, and the null item does not replace the one stored
	// when the batch was made.
	EXPECT_EQ(&batches.FindOrAdd(key, nullptr), &first);
	EXPECT_EQ(first.m_pItem, &item);

	SmartPropClutterBatchKey_t otherGroup = key;
	otherGroup.m_nMaterialGroupToken = CUtlStringToken("stone").GetHashCode();
	SmartPropClutterBatchKey_t otherFade = key;
	otherFade.m_flFadeEndSize = 21.0f;
	EXPECT_NE(&batches.FindOrAdd(otherGroup, &item), &first);
	EXPECT_NE(&batches.FindOrAdd(otherFade, &item), &first);
	// The repeated lookup added nothing. Batches keep the order in which they were added, so index
	// 1 is the other group.
	EXPECT_EQ(batches.Count(), 3);
	EXPECT_TRUE(batches.GetKey(1) == otherGroup);
}

TEST_F(SmartPropClutterItemTest, BoundsCoverEveryPlacedInstance)
{
	CSmartPropTestItem item(m_hModel);
	SmartPropClutterBatch_t batch;
	batch.m_pItem = &item;
	// A marker value: a batch without instances leaves mins as it was, yet the stale range added
	// below is removed.
	Vector mins(7, 7, 7), maxs(7, 7, 7);
	CUtlVector<SmartPropClutterDrawRange_t> ranges;
	ranges.AddToTail();
	ComputeClutterBatchBounds(batch, mins, maxs, ranges);
	EXPECT_EQ(ranges.Count(), 0);
	EXPECT_EQ(mins, Vector(7, 7, 7));

	batch.Add(Vector(100, 0, 0), AnglesToQuaternion(QAngle(0, 90, 0)), 2.0f, Color(255, 255, 255, 255));
	// Unturned at scale 1 it spans the model's own box, -1 -2 -3 to 1 2 3. Joined with the turned
	// one this gives -1 -2 -6 to 104 2 6.
	batch.Add(Vector(0, 0, 0), Quaternion(), 1.0f, Color(255, 0, 0, 128));
	ComputeClutterBatchBounds(batch, mins, maxs, ranges);
	ASSERT_EQ(ranges.Count(), 1);
	EXPECT_EQ(ranges[0].m_nStart, 0);
	EXPECT_EQ(ranges[0].m_nCount, 2);
	// The turned one spans x 96..104 (its y half-size 2, doubled), y -2..2, z -6..6.
	SmartPropClutterExpectNear(mins, Vector(-1, -2, -6));
	SmartPropClutterExpectNear(maxs, Vector(104, 2, 6));
	SmartPropClutterExpectNear(ranges[0].m_vMins, mins);
	SmartPropClutterExpectNear(ranges[0].m_vMaxs, maxs);

	// Without a loaded model each instance is its position.
	CSmartPropTestItem empty(nullptr);
	batch.m_pItem = &empty;
	ComputeClutterBatchBounds(batch, mins, maxs, ranges);
	SmartPropClutterExpectNear(mins, Vector(0, 0, 0));
	SmartPropClutterExpectNear(maxs, Vector(100, 0, 0));
}

TEST_F(SmartPropClutterItemTest, OneDescriptionPerBatchWithInstances)
{
	CSmartPropTestItem item(m_hModel);
	SmartPropClutterBatches_t batches;
	SmartPropClutterBatchKey_t wood;
	wood.m_hModel = reinterpret_cast<ToolResourceHandle_t>(&item);
	wood.m_nMaterialGroupToken = CUtlStringToken("wood").GetHashCode();
	SmartPropClutterBatchKey_t stone = wood;
	stone.m_nMaterialGroupToken = CUtlStringToken("stone").GetHashCode();
	SmartPropClutterBatchKey_t unused = wood;
	unused.m_flFadeStartSize = 5.0f;
	batches.FindOrAdd(wood, &item).Add(Vector(0, 0, 0), Quaternion(), 1.0f, Color(255, 255, 255, 255));
	// Looking a batch up creates it, so this one exists with no instances. It sits between the
	// other two and must be skipped, not described as empty.
	batches.FindOrAdd(unused, &item);
	batches.FindOrAdd(stone, &item).Add(Vector(10, 0, 0), Quaternion(), 1.0f, Color(255, 255, 255, 255));

	rendertest::CScopedRenderServices services;
	rendertest::CTestDrawing drawing;
	CToolRenderContext& context = drawing.Context();
	CUtlVector<SmartPropClutterObjectDesc_t> described;
	DrawClutterBatches(&context, batches, &described);
	ASSERT_EQ(described.Count(), 2);
	EXPECT_EQ(described[0].m_nMaterialGroupToken, wood.m_nMaterialGroupToken);
	EXPECT_EQ(described[1].m_nMaterialGroupToken, stone.m_nMaterialGroupToken);
	EXPECT_EQ(described[1].m_nSceneFlags, 0x1u);
	ASSERT_EQ(described[1].m_Ranges.Count(), 1);
	SmartPropClutterExpectNear(described[1].m_vMins, Vector(9, -2, -3));
	// A description points at its batch instead of copying it, so the batches must outlive it.
	// Index 2 here against description 1: the empty batch takes a slot among the batches but not
	// among the descriptions.
	EXPECT_EQ(described[1].m_pBatch, &batches.Get(2));
}
// A detail part of a material group with fade sizes.
SmartPropPart_t& SmartPropClutterDetailPart(CSmartPropPartSet& set, const char* group, bool detail)
{
	CResourceNameTyped model;
	model.SetName("models/grass.zmdl");
	SmartPropPart_t& part = set.AddPart(model, -1, -1, -1, SMARTPROP_DEFORMATION_NONE);
	part.m_Keys.SetToEmptyTable();
	part.m_Keys.FindOrCreateMember("detailObject")->SetBool(detail);
	part.m_Keys.FindOrCreateMember("materialGroup")->SetString(group);
	part.m_Keys.FindOrCreateMember("detailFadeStartSize")->SetFloat(2.0f);
	part.m_Keys.FindOrCreateMember("detailFadeEndSize")->SetFloat(4.0f);
	return part;
}

TEST_F(SmartPropClutterItemTest, DetailPartsGoToBatchesOnlyWithInstanceRendering)
{
	CSmartPropTestItem item(m_hModel);
	CSmartPropPartSet set;
	const SmartPropPart_t& wood = SmartPropClutterDetailPart(set, "wood", true);
	const SmartPropPart_t& stone = SmartPropClutterDetailPart(set, "stone", true);
	const SmartPropPart_t& plain = SmartPropClutterDetailPart(set, "wood", false);

	rendertest::CScopedRenderServices services;
	rendertest::CTestDrawing drawing;
	CToolRenderContext& context = drawing.Context();
	matrix3x4_t placement;
	QuaternionOriginScaleToMatrix(AnglesToQuaternion(QAngle(0, 90, 0)), Vector(5, 6, 7), 3.0f, placement);
	// The instance's pose comes from the context's transform, so it has to be pushed before a part
	// is added.
	context.PushTransformConcat(placement);
	SmartPropClutterBatches_t batches;
	// Both conditions are needed: instance rendering turned on and "detailObject" set on the part.
	// A refused part returns false and does not even create a batch.
	EXPECT_FALSE(AddSmartPropPartToClutter(&context, false, &item, wood, Color(1, 2, 3, 4), batches));
	EXPECT_FALSE(AddSmartPropPartToClutter(&context, true, &item, plain, Color(1, 2, 3, 4), batches));
	EXPECT_EQ(batches.Count(), 0);

	EXPECT_TRUE(AddSmartPropPartToClutter(&context, true, &item, wood, Color(1, 2, 3, 4), batches));
	EXPECT_TRUE(AddSmartPropPartToClutter(&context, true, &item, stone, Color(1, 2, 3, 4), batches));
	EXPECT_TRUE(AddSmartPropPartToClutter(&context, true, &item, wood, Color(1, 2, 3, 4), batches));
	// Same model and fade sizes, different material groups: two batches.
	ASSERT_EQ(batches.Count(), 2);
	EXPECT_EQ(batches.Get(0).Count(), 2);
	EXPECT_EQ(batches.GetKey(0).m_nMaterialGroupToken, CUtlStringToken("wood").GetHashCode());
	EXPECT_EQ(batches.GetKey(0).m_flFadeStartSize, 2.0f);
	EXPECT_EQ(batches.GetKey(0).m_flFadeEndSize, 4.0f);
	SmartPropClutterExpectNear(batches.Get(0).m_Positions[0], Vector(5, 6, 7));
	// The scale of 3 is recovered from the pushed matrix, and the colour checked next is the one
	// passed in, not the part's tint.
	EXPECT_FLOAT_EQ(batches.Get(0).m_Scales[0], 3.0f);
	EXPECT_EQ(batches.Get(0).m_Colors[0].a(), 4);
	EXPECT_NEAR(QuaternionDot(UnpackClutterRotation(batches.Get(0).m_Rotations[0]), AnglesToQuaternion(QAngle(0, 90, 0))),
		1.0f, 2e-3f);
}

// A detail part drawn inside a lattice is a clutter instance where the lattice puts it: the context's placement
// deformed through the top lattice, here one that carries every point 40 along y.
TEST_F(SmartPropClutterItemTest, DetailPartsInsideALatticeArePlacedWhereItMovesThem)
{
	CSmartPropTestItem item(m_hModel);
	CSmartPropPartSet set;
	const SmartPropPart_t& wood = SmartPropClutterDetailPart(set, "wood", true);
	CLatticeDeformer lattice;
	lattice.SetSize(Vector(64, 64, 64), false);
	lattice.SetNumDivisions(2, 1, 1);
	lattice.SetInterpolationMode(CLatticeDeformer::LINEAR);
	// Moving all the control points by the same amount makes the lattice a plain shift: y goes
	// from 6 to 6 + 40 = 46, while rotation and scale do not change.
	for (int i = 0; i < lattice.GetControlPointCount(); ++i)
		lattice.SetControlPoint(i, lattice.GetControlPoint(i) + Vector(0, 40, 0));
	lattice.SetLocalToWorld(CTransform(Vector(-32, -32, -32), 1.0f, Quaternion(0.0f, 0.0f, 0.0f, 1.0f)));

	rendertest::CScopedRenderServices services;
	rendertest::CTestDrawing drawing;
	CToolRenderContext& context = drawing.Context();
	matrix3x4_t placement;
	QuaternionOriginScaleToMatrix(AnglesToQuaternion(QAngle(0, 90, 0)), Vector(5, 6, 7), 2.0f, placement);
	context.PushTransformConcat(placement);
	SmartPropClutterBatches_t batches;
	context.PushDeformer(&lattice);
	ASSERT_TRUE(AddSmartPropPartToClutter(&context, true, &item, wood, Color(1, 2, 3, 4), batches));
	context.PopDeformer();
	// Outside any lattice the same part stays where the placement puts it.
	ASSERT_TRUE(AddSmartPropPartToClutter(&context, true, &item, wood, Color(1, 2, 3, 4), batches));
	// The lattice is not part of the batch key, so the deformed and the plain instance share one
	// batch.
	ASSERT_EQ(batches.Count(), 1);
	const SmartPropClutterBatch_t& batch = batches.Get(0);
	ASSERT_EQ(batch.Count(), 2);
	SmartPropClutterExpectNear(batch.m_Positions[0], Vector(5, 46, 7));
	SmartPropClutterExpectNear(batch.m_Positions[1], Vector(5, 6, 7));
	for (int i = 0; i < 2; ++i)
	{
		EXPECT_NEAR(batch.m_Scales[i], 2.0f, 1e-4f) << i;
		EXPECT_NEAR(QuaternionDot(UnpackClutterRotation(batch.m_Rotations[i]), AnglesToQuaternion(QAngle(0, 90, 0))),
			1.0f, 2e-3f) << i;
	}
}

TEST(SmartPropClutter, PartColourAndRenderParametersFollowNodeAndPart)
{
	CSmartPropPartSet set;
	SmartPropPart_t& part = SmartPropClutterDetailPart(set, "wood", false);
	part.m_TintColor = Color(10, 20, 30, 128);
	EXPECT_EQ(ComputeSmartPropPartColor(part, 255).a(), 128);
	// 128 * 100 / 255 is 50.2, stored as 50; the node's alpha leaves the green below at 20.
	EXPECT_EQ(ComputeSmartPropPartColor(part, 100).a(), 50);
	EXPECT_EQ(ComputeSmartPropPartColor(part, 100).g(), 20);

	SmartPropBuildSettings_t settings;
	SmartPropPartRenderParams_t params;
	FillSmartPropPartRenderParams(part, settings, params);
	// No cull distance is expressed as FLT_MAX for both ends, where the build record leaves the
	// keys out.
	EXPECT_EQ(params.m_flFadeMinDistance, FLT_MAX);
	EXPECT_EQ(params.m_flFadeMaxDistance, FLT_MAX);
	EXPECT_FALSE(params.m_bNotSolid);
	EXPECT_STREQ(params.m_pMaterialGroup, "wood");
	settings.m_flCullDistance = 100.0f;
	settings.m_flFadeStartDistance = -30.0f;
	settings.m_nCollisionMode = 0;
	part.m_Keys.FindOrCreateMember("castShadows")->SetBool(false);
	// The parameters reflect the part and settings at the time of the call, so after a change they
	// have to be filled again.
	FillSmartPropPartRenderParams(part, settings, params);
	EXPECT_EQ(params.m_flFadeMinDistance, -30.0f);
	EXPECT_EQ(params.m_flFadeMaxDistance, 100.0f);
	EXPECT_TRUE(params.m_bNotSolid);
	EXPECT_EQ(params.m_nShadows, 1);
}
} // namespace
