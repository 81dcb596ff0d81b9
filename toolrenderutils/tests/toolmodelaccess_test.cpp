// Model access for callers outside the renderer: draw-call materials, material groups, and a model instance that
// takes its model through a counted resource handle.
#include <mathlib/matrix3x4.h>
#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/toolmodel.h>
#include <toolrenderutils/toolrendercontext.h>

#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/toolservices.h>
#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testboxmodel.h>
#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/testtriangles.h>
#include <modeltestsupport/testtoolresources.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace
{
// Two meshes: (3 and 5 vertices) and a physics mesh (4); material group "blue" replacing m0_0.
std::unique_ptr<CModel> ToolModelAccessModel(modeltest::CTestMaterials& materials)
{
	modeltest::TestModelDesc_t desc;
	desc.m_Name = "models/crate.zmdl";
	desc.m_Meshes.push_back({"body", {{3, "materials/m0_0.zmat"}, {5, "materials/m0_1.zmat"}}, Vector(-1, -2, -3),
		Vector(1, 1, 1)});
	// The two meshes have different upper bounds, so the bounds of the whole model, (-1, -2, -3)
	// to (1, 2, 3), come out right only if the physics mesh counts too.
	modeltest::TestMeshDesc_t physics{"physics", {{4, "materials/phys.zmat"}}, Vector(0, 0, 0), Vector(1, 2, 3)};
	// Set before push_back, which copies the description; setting it afterwards would not reach
	// the copy in the list.
	physics.m_bPhysics = true;
	desc.m_Meshes.push_back(physics);
	modeltest::AddReplacingMaterialGroup(desc, "blue", {{"materials/m0_0.zmat", "materials/blue.zmat"}});
	return modeltest::MakeTestModel(desc, materials);
}

TEST(ToolModelAccess, DrawCallMaterialsAndMaterialGroups)
{
	modeltest::CTestMaterials materials;
	auto model = ToolModelAccessModel(materials);
	EXPECT_STREQ(GetDrawCallMaterial(model.get(), 0, 1), "materials/m0_1.zmat");
	// Mesh 0 has draw calls 0 and 1, and the model has meshes 0 and 1, so 2 is the first index
	// outside in both cases. Each gives null, as a null model does.
	EXPECT_EQ(GetDrawCallMaterial(model.get(), 0, 2), nullptr);
	EXPECT_EQ(GetDrawCallMaterial(model.get(), 2, 0), nullptr);
	EXPECT_EQ(GetDrawCallMaterial(nullptr, 0, 0), nullptr);
	// The physics mesh is counted as well.
	EXPECT_EQ(GetModelDataCount(model.get()), 2);
	EXPECT_EQ(GetModelDataCount(nullptr), 0);
	EXPECT_STREQ(model->GetMaterialGroupName(1), "blue");
}

// The crate model served by the test resource system while a test runs.
class ToolModelInstanceAccess : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetToolResourceSystem(&m_Resources);
		m_pModel = ToolModelAccessModel(m_Materials);
		// The resource system gets a plain pointer to the model, which stays owned by m_pModel and
		// must outlive its use there.
		m_pResource = m_Resources.Add("models/crate.zmdl", m_pModel.get(), true);
	}
	// Members are destroyed after TearDown, so the global pointer has to be cleared here or it
	// would outlive m_Resources.
	void TearDown() override { SetToolResourceSystem(nullptr); }

	CTestToolResources m_Resources;
	modeltest::CTestMaterials m_Materials;
	std::unique_ptr<CModel> m_pModel;
	ToolResource_t* m_pResource = nullptr;
};

TEST_F(ToolModelInstanceAccess, InstanceTakesModelThroughCountedHandle)
{
	{
		// The instance lives in an inner block so that its destructor runs before the reference
		// count is read at the end.
		CBaseToolsModelInstance instance;
		instance.Init(0x10, "crate");
		EXPECT_EQ(instance.GetFlags(), 0x10u);
		// The nines show that the bounds are written even without a model, as zeros, and not left
		// as the caller had them.
		Vector mins(9, 9, 9), maxs(9, 9, 9);
		instance.GetLocalBounds(mins, maxs);
		EXPECT_EQ(mins, Vector(0, 0, 0));
		EXPECT_EQ(maxs, Vector(0, 0, 0));

		instance.SetModel(m_pResource);
		EXPECT_EQ(m_pResource->m_nRefs, 1);
		EXPECT_EQ(instance.GetModel(), m_pModel.get());
		instance.GetLocalBounds(mins, maxs);
		EXPECT_EQ(mins, Vector(-1, -2, -3));
		EXPECT_EQ(maxs, Vector(1, 2, 3));

		// A selection pass is drawn for an orthographic view.
		rendertest::CTestRenderHost host;
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		CToolRenderContext perspective(&host, nullptr, TOOL_SCENE_VIEW_MAIN, nullptr, identity);
		// Both contexts share one host, so the perspective view is checked before the host is
		// switched to orthographic. The switch adds bit 1 to the flags: 0x1 becomes 0x3.
		EXPECT_EQ(instance.GetSceneFlags(&perspective), 0x1u);
		host.SetOrthographic(Vector(0, 0, 0), 1.0f, 640, 480);
		CToolRenderContext orthographic(&host, nullptr, TOOL_SCENE_VIEW_MAIN, nullptr, identity);
		EXPECT_EQ(instance.GetSceneFlags(&orthographic), 0x3u);
		instance.Render(&orthographic, nullptr);
		EXPECT_EQ(instance.GetRenderCount(), 1);
	}
	EXPECT_EQ(m_pResource->m_nRefs, 0);
}

TEST_F(ToolModelInstanceAccess, HitTestMeetsTheModelsTrianglesPlacedByTheParent)
{
	modeltest::CScopedToolMeshSystem meshes;
	CModelBuilder record;
	modeltest::FillTestBoxModelRecord(record, Vector(-1, -2, -3), Vector(1, 2, 3),
		m_Materials.Get("materials/box.zmat"));
	ResourceHandle_t handle = meshes.CreateModel("models/box.zmdl", record);
	ToolResource_t* box = m_Resources.Add("models/box.zmdl", meshes.Get().GetModel(handle), true);
	{
		CBaseToolsModelInstance instance;
		instance.SetModel(box);
		matrix3x4_t shifted;
		SetIdentityMatrix3x4(shifted);
		// Moves the box by 100 along x, so it spans x from 99 to 101 while y and z keep their
		// ranges.
		shifted[0][3] = 100.0f;
		int owner = 0;
		// The address of an int serves as a recognisable object pointer. It is only carried
		// through and compared; a virtual call through it would be undefined behaviour.
		IHitTestable* object = reinterpret_cast<IHitTestable*>(&owner);
		// The expected fraction is measured along the delta, not in world units. The second case
		// starts at z = -13 and meets the face at z = -3 after 10 of 20 units, so 0.5. The third
		// passes at y = 5, outside the box's 2, and the fourth ends at x = 20, far before 99.
		const struct
		{
			Vector m_vStart;
			Vector m_vDelta;
			bool m_bHit;
			float m_flFraction;
			Vector m_vPoint;
			Vector m_vNormal;
		} cases[] = {
			// From x = 90 towards +x over 20 units: meets the face at x = 99 after 9 / 20.
			{Vector(90, 0, 0), Vector(20, 0, 0), true, 0.45f, Vector(99, 0, 0), Vector(-1, 0, 0)},
			{Vector(100, 1, -13), Vector(0, 0, 20), true, 0.5f, Vector(100, 1, -3), Vector(0, 0, -1)},
			{Vector(90, 5, 0), Vector(20, 0, 0), false, 0.0f, Vector(0, 0, 0), Vector(0, 0, 0)}, // beside the box
			{Vector(0, 0, 0), Vector(20, 0, 0), false, 0.0f, Vector(0, 0, 0), Vector(0, 0, 0)}, // stops short of it
		};
		for (const auto& c : cases)
		{
			// The sum of x and y differs for each case (90, 101, 95 and 0), so it identifies the
			// one that failed.
			SCOPED_TRACE(c.m_vStart.x + c.m_vStart.y);
			CHitTestContext pick(c.m_vStart, c.m_vDelta);
			instance.HitTest(pick, object, shifted, nullptr);
			// Both hitting segments also leave the box through the opposite face, yet one hit is
			// recorded: the one where they enter.
			ASSERT_EQ(pick.GetHitCount(), c.m_bHit ? 1 : 0);
			if (!c.m_bHit)
				continue;
			const HitTestRecord_t& hit = pick.GetHits()[0];
			EXPECT_EQ(hit.m_pObject, object);
			EXPECT_NEAR(hit.m_flDistance, c.m_flFraction, 1e-5f);
			EXPECT_NEAR((hit.m_vPosition - c.m_vPoint).Length(), 0.0f, 1e-4f);
			EXPECT_NEAR((hit.m_vDirection - c.m_vNormal).Length(), 0.0f, 1e-4f);
		}
		// Without a model nothing is hit.
		CBaseToolsModelInstance empty;
		// The same segment as the first case, which hits, so the missing model is the only reason
		// for the empty result.
		CHitTestContext pick(Vector(90, 0, 0), Vector(20, 0, 0));
		empty.HitTest(pick, object, shifted, nullptr);
		EXPECT_EQ(pick.GetHitCount(), 0);
	}
	// Comes after the inner block, when the instance that used the model is already gone.
	meshes.Get().ReleaseModel(handle);
}
} // namespace
