// An entity's model in its world's ray tracing: the helper joins with its model's triangles, placed by the entity;
// moving the entity or changing its body groups is seen by the next trace; the flags it gives its geometry.
#include "kv3fgdtestsupport.h"
#include "modelhelpertestsupport.h"

#include <mapdoclib/document/editorgameconfig.h>

#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/nodes/mapworldraytrace.h>
#include <raytrace/raytrace.h>

#include <modeltestsupport/testboxmodel.h>
#include <modeltestsupport/testinstancemodel.h>
#include <modeltestsupport/testtriangles.h>
#include <toolrenderutils/modellib/modelbuilder.h>

#include <gtest/gtest.h>

namespace
{
// Where a ray straight down from above meets the world; -1 when it meets nothing.
float ModelWorldTraceDownHeight(CMapWorld* world, const Vector& from)
{
	Vector position, normal;
	uint64 value = 0;
	if (!world->TraceLine(from, Vector(0.0f, 0.0f, -1.0f), 1000.0f, WorldTraceOptions_t(), position, normal, value))
		return -1.0f;
	return position.z;
}

class ModelHelperWorldTraceTest : public ModelHelperTest
{
protected:
	void SetUp() override
	{
		ModelHelperTest::SetUp();
		// A box spanning x -1..1, y -2..2, z -3..3.
		m_Resources.Add("models/tracebox.zmdl",
			modeltest::CreateTestBoxModel(m_MeshSystem, "models/tracebox.zmdl", Vector(-1, -2, -3), Vector(1, 2, 3),
				modeltest::SharedTestMaterials().Get("materials/box.zmat")));
		// The figure of the instance tests: its hat, the triangle (0, 0, 24) (1, 0, 24) (0, 1, 26), shows only with
		// the "headgear" body group on choice 1.
		CModelBuilder figure;
		modeltest::FillInstanceTestModelRecord(figure, modeltest::SharedTestMaterials());
		m_Resources.Add("models/figure.zmdl",
			m_MeshSystem.Get().GetModel(m_MeshSystem.CreateModel("models/figure.zmdl", figure)));
	}
	// A "studio" helper of the model attached to the entity (which owns it from then on).
	CModelHelper* Attach(const char* model)
	{
		const CGameDataHelper declaration = Declaration("studio", {model});
		CBaseHelper* helper = CModelHelper::Create(&declaration, m_pEntity);
		if (helper)
			m_pEntity->AddHelpers(&helper, 1, m_pDoc.get());
		return static_cast<CModelHelper*>(helper);
	}
	CMapWorld* World() { return m_pDoc->GetWorld(); }

	// Declared after the fixture's document, which goes in TearDown: the models outlive their instances.
	modeltest::CScopedToolMeshSystem m_MeshSystem;
};
} // namespace

TEST_F(ModelHelperWorldTraceTest, TheWorldTracesTheModelWhereItsEntityPlacesIt)
{
	m_pEntity->SetOrigin(Vector(100, 0, 0));
	m_pEntity->SetAngles(QAngle(0, 90, 0));
	CModelHelper* helper = Attach("models/tracebox.mdl");
	ASSERT_NE(helper, nullptr);
	EXPECT_TRUE(World()->IsRaytraceEnvironmentOwnerRegistered(static_cast<IRaytraceEnvironmentOwner*>(helper)));

	// Turned a quarter about z, the box's y extent lies along world x.
	const struct
	{
		Vector m_vFrom;
		float m_flHeight;
	} placed[] = {
		{Vector(100, 0, 50), 3.0f},
		{Vector(101.5f, 0, 50), 3.0f},
		{Vector(100, 1.5f, 50), -1.0f},
		{Vector(0, 0, 50), -1.0f},
	};
	for (const auto& c : placed)
		EXPECT_NEAR(ModelWorldTraceDownHeight(World(), c.m_vFrom), c.m_flHeight, 1e-4f) << c.m_vFrom.x << " " << c.m_vFrom.y;

	// A move is seen by the next trace.
	m_pEntity->SetOrigin(Vector(0, 0, 10));
	EXPECT_NEAR(ModelWorldTraceDownHeight(World(), Vector(0, 0, 50)), 13.0f, 1e-4f);
	EXPECT_EQ(ModelWorldTraceDownHeight(World(), Vector(100, 0, 50)), -1.0f);

	// Leaving the world takes the model out of its traces.
	m_pEntity->RemoveAllHelpers(m_pDoc.get());
	EXPECT_EQ(ModelWorldTraceDownHeight(World(), Vector(0, 0, 50)), -1.0f);
}

TEST_F(ModelHelperWorldTraceTest, BodyGroupsDecideWhichMeshesTheWorldTraces)
{
	CModelHelper* helper = Attach("models/figure.mdl");
	ASSERT_NE(helper, nullptr);
	const Vector overHat(0.2f, 0.2f, 50.0f); // the hat's plane is z = 24 + 2y there
	EXPECT_EQ(ModelWorldTraceDownHeight(World(), overHat), -1.0f) << "no hat without its body group";

	const struct
	{
		const char* m_pGroups;
		float m_flHeight;
	} cases[] = {
		{"{ headgear = 1 }", 24.4f},
		{"{ headgear = 0 }", -1.0f},
	};
	for (const auto& c : cases)
	{
		m_pEntity->SetKeyValue("bodygroups", c.m_pGroups);
		helper->OnKeyValueChanged("bodygroups", c.m_pGroups);
		EXPECT_NEAR(ModelWorldTraceDownHeight(World(), overHat), c.m_flHeight, 1e-4f) << c.m_pGroups;
	}
}

TEST_F(ModelHelperWorldTraceTest, WhileItsOwnerIsEditedThroughAnOverrideTheGeometryIsNotRebuilt)
{
	CModelHelper* helper = Attach("models/figure.mdl");
	ASSERT_NE(helper, nullptr);
	const Vector overHat(0.2f, 0.2f, 50.0f);
	m_pEntity->SetEditOverrideFlag(1);
	m_pEntity->SetKeyValue("bodygroups", "{ headgear = 1 }");
	helper->OnKeyValueChanged("bodygroups", "{ headgear = 1 }");
	EXPECT_EQ(ModelWorldTraceDownHeight(World(), overHat), -1.0f) << "the geometry it had";
	// The change waits in the instance until the next look that may update.
	m_pEntity->SetEditOverrideFlag(0);
	helper->OnGeometryInvalidated();
	EXPECT_NEAR(ModelWorldTraceDownHeight(World(), overHat), 24.4f, 1e-4f);
}

TEST_F(ModelHelperWorldTraceTest, ANewModelReplacesTheOldInTheWorldsTraces)
{
	// An entity's helper that takes its model from the "model" key.
	auto* entity = static_cast<CMapGameDataNode*>(MakeNode("CMapEntity", "prop_dynamic"));
	entity->SetKeyValue("model", "models/tracebox.mdl");
	m_pDoc->AddObject(entity, nullptr);
	const CGameDataHelper declaration = Declaration("studio", {});
	CBaseHelper* created = CModelHelper::Create(&declaration, entity);
	ASSERT_NE(created, nullptr);
	entity->AddHelpers(&created, 1, m_pDoc.get());
	auto* helper = static_cast<CModelHelper*>(created);
	ASSERT_FALSE(helper->IsModelNamedByDeclaration());
	EXPECT_NEAR(ModelWorldTraceDownHeight(World(), Vector(0, 0, 50)), 3.0f, 1e-4f);

	entity->SetKeyValue("model", "models/figure.mdl");
	helper->OnKeyValueChanged("model", "models/figure.mdl");
	EXPECT_EQ(ModelWorldTraceDownHeight(World(), Vector(0, 0, 50)), -1.0f) << "the box is gone";
	// The figure's body: a quad in the plane y = 0 facing -y, x -1..1, z 0..10.
	Vector position, normal;
	uint64 value = 0;
	ASSERT_TRUE(World()->TraceLine(Vector(0.5f, -50, 5), Vector(0, 1, 0), 100.0f, WorldTraceOptions_t(), position,
		normal, value));
	EXPECT_NEAR(position.y, 0.0f, 1e-4f);
}

TEST_F(ModelHelperWorldTraceTest, TheHelperGivesItsGeometryTheFlagsOfItsKeys)
{
	CModelHelper* helper = Attach("models/tracebox.mdl");
	ASSERT_NE(helper, nullptr);
	const uint32 ownerFlags = m_pEntity->GetRaytraceEnvironmentFlags();
	const struct
	{
		const char* m_pKey;
		const char* m_pValue;
		uint32 m_nAdded; // over the base 0x80b4000 of a class that is no static prop
	} cases[] = {
		{"disableshadows", "0", 0x0u},
		{"disableshadows", "1", 0xa000u},
		{"disableshadows", "2", 0x2000u},
		{"disableshadows", "3", 0x0u},
		{"disableinlowquality", "1", 0x80u},
		{"bakelightdoublesided", "1", 0x2u},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::string(c.m_pKey) + "=" + c.m_pValue);
		m_pEntity->SetKeyValue(c.m_pKey, c.m_pValue);
		helper->OnKeyValueChanged(c.m_pKey, c.m_pValue);
		EXPECT_EQ(helper->GetRaytraceEnvironmentFlags(), ownerFlags | 0x80b4000u | c.m_nAdded);
		helper->OnKeyValueChanged(c.m_pKey, "0");
	}
	EXPECT_EQ(helper->GetRaytraceEnvironmentFlags(), ownerFlags | 0x80b4000u);
	// The geometry in the world carries them once the world has brought the helper's record up to date.
	helper->OnKeyValueChanged("disableinlowquality", "1");
	World()->UpdateRayTracingEnvironment();
	RayTracingEnvironment* geometry = helper->GetRaytraceGeometry();
	ASSERT_NE(geometry, nullptr);
	EXPECT_EQ(geometry->m_nFlags & 0x80u, 0x80u);
}

namespace
{
// The entity's class is a static prop of the active configuration, which outlives the document.
class ModelHelperStaticPropTraceTest : public ModelHelperWorldTraceTest
{
protected:
	void SetUp() override
	{
		ModelHelperWorldTraceTest::SetUp();
		for (const std::string& error : kv3fgdtest::LoadGameData(m_Config, "@PointClass = prop_static []\n"))
			ADD_FAILURE() << error;
		m_Config.FindClass("prop_static")->SetMetaDataBool("static_prop", true);
		SetActiveGameConfig(&m_Config);
		// The helper reads the class of an entity.
		auto* entity = static_cast<CMapGameDataNode*>(MakeNode("CMapEntity", "prop_static"));
		entity->SetClassName("prop_static", false);
		m_pDoc->AddObject(entity, nullptr);
		m_pEntity = entity;
	}
	void TearDown() override
	{
		ModelHelperWorldTraceTest::TearDown();
		SetActiveGameConfig(nullptr);
	}
	CEditorGameConfig m_Config;
};
} // namespace

TEST_F(ModelHelperStaticPropTraceTest, AStaticPropClassDropsTheDynamicBit)
{
	CModelHelper* helper = Attach("models/tracebox.mdl");
	ASSERT_NE(helper, nullptr);
	EXPECT_TRUE(helper->IsStaticPropClass());
	helper->OnKeyValueChanged("disableshadows", "1");
	EXPECT_EQ(helper->GetRaytraceEnvironmentFlags(), m_pEntity->GetRaytraceEnvironmentFlags() | 0x80b0000u | 0xa000u);
}
