// The editor's model instance of a prop entity's model helper over the instance test model: what the instance
// computes from its model once the helper made it (bounds, bone and attachment transforms, the "@spawn"
// configuration, the change bits of its group configuration) and where its world transform puts them.
#include "modelhelpertestsupport.h"

#include <mapdoclib/render/dravikmodelinstance.h>
#include <mathlib/matrix3x4.h>
#include <toolrenderutils/toolmodelinstance/modelpreviewattachedmodels.h>

#include <modeltestsupport/testinstancemodel.h>
#include <modeltestsupport/testtriangles.h>
#include <modeltestsupport/transformchecks.h>

namespace
{
class DravikModelInstanceModelTest : public ModelHelperTest
{
protected:
	void SetUp() override
	{
		ModelHelperTest::SetUp();
		m_Model = modeltest::MakeInstanceTestModel(modeltest::SharedTestMaterials());
		m_Resources.Add("models/instance_test.zmdl", m_Model.m_pModel.get(), true);
	}
	void TearDown() override
	{
		m_pHelper.reset();
		ModelHelperTest::TearDown();
	}

	modeltest::CScopedToolMeshSystem m_MeshSystem;
	modeltest::InstanceTestModel_t m_Model;
};

TEST_F(DravikModelInstanceModelTest, APropsInstanceAnswersFromItsModelAndPlacesByItsTransform)
{
	CModelHelper* helper = MakeHelper({"models/instance_test.mdl"});
	ASSERT_NE(helper, nullptr);
	CDravikModelInstance* instance = helper->GetInstance();
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(instance->GetModel(), m_Model.m_pModel.get());

	// The body alone: without choices the hat's mesh group is off.
	Vector mins, maxs;
	instance->GetLocalBounds(mins, maxs);
	EXPECT_EQ(mins, Vector(-4, -4, 0));
	EXPECT_EQ(maxs, Vector(4, 4, 24));

	// The head bone and the mouth attachment (2 along the head's x, which points along +y) in model space.
	const PoseTransform_t identity = modeltest::At(0, 0, 0);
	PoseTransform_t out;
	ASSERT_TRUE(instance->GetBoneOrAttachmentTransform(identity, false, "head", out));
	EXPECT_TRUE(modeltest::TransformsNear(out, modeltest::At(0, 0, 20, 90)));
	ASSERT_TRUE(instance->GetBoneOrAttachmentTransform(identity, false, "mouth", out));
	EXPECT_TRUE(modeltest::TransformsNear(out, modeltest::At(0, 2, 20, 90)));

	// Placed by the instance's world transform (yaw 90, moved 100 along x), the mouth lands at (98, 0, 20).
	instance->SetAngles(0.0f, 90.0f, 0.0f);
	instance->SetOrigin(100.0f, 0.0f, 0.0f);
	matrix3x4_t world;
	instance->GetWorldTransform(world);
	EXPECT_TRUE(modeltest::VectorsNear(Matrix3x4TransformPoint(world, out.m_vPosition), Vector(98, 0, 20)));
	Vector placedMins(100, 0, 0), placedMaxs(100, 0, 0);
	instance->ComputeBounds(world, placedMins, placedMaxs);
	EXPECT_TRUE(modeltest::VectorsNear(placedMins, Vector(96, -4, 0)));
	EXPECT_TRUE(modeltest::VectorsNear(placedMaxs, Vector(104, 4, 24)));

	// The model's "@spawn" configuration was set up by Init.
	EXPECT_NE(instance->GetAttachedModelSets().FindEntry("@spawn"), nullptr);

	// Group configuration: the material group, then the tint, each with its change bit; the same again changes
	// nothing.
	EXPECT_EQ(instance->SetMaterialGroup("red"), 4u);
	EXPECT_EQ(instance->SetMaterialGroup("red"), 0u);
	const uint8 tint[4] = {255, 0, 0, 255};
	instance->SetTintColor(tint);
	EXPECT_EQ(instance->ResolveGroupConfig(), 4u | 8u);
	EXPECT_EQ(instance->ResolveGroupConfig(), 0u);
}
} // namespace
