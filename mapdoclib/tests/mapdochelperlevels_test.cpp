// A document's helper level as its entities see it: the services a document keeps for its helpers, which helpers its
// entities get at each level, the unknown-helper warning, the preview animation taken from the bound class, and what
// the model helper gives the build record and a model key change.
#include <mapdoclib/entities/debugdrawraytrace.h>
#include <mapdoclib/entities/detailpropobjectmanager.h>
#include "gamedatanodetestsupport.h"
#include "kv3fgdtestsupport.h"
#include "modelhelpertestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/entities/lighthelpers.h>
#include <mapdoclib/entities/mapentitybuild.h>
#include <mapdoclib/entities/mapdocentityservices.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/entities/modelhelper.h>
#include <mapdoclib/nodes/mapnodefactory.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A lamp whose class also names a helper kind nobody registered, and a prop with a preview-animation key.
const char* const kHelperLevelClasses = R"(
@PointClass light() frobnicator() = test_lamp : "A lamp with a helper of an unknown kind"
[
]
@PointClass studio("models/box.mdl") = test_studio : "A prop shown by its studio helper"
[
]
@PointClass studio() = test_model_prop : "A prop whose model key picks its model"
[
	model(resource:model) : "Model" : ""
]
@PointClass = test_animated : "A prop previewing an animation"
[
	idle(string) : "Idle" : ""
]
)";

class MapDocHelperLevelTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		for (const std::string& error : kv3fgdtest::LoadGameData(m_Config, kHelperLevelClasses))
			ADD_FAILURE() << error;
		SetActiveGameConfig(&m_Config);
	}
	void TearDown() override
	{
		SetActiveGameConfig(nullptr);
		MapDocTest::TearDown();
	}
	std::unique_ptr<CMapDoc> NewDocumentAt(int level)
	{
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, level);
		EXPECT_TRUE(doc->NewMap(MapPath("levels.zmap").c_str()));
		return doc;
	}
	// Made as the map conversion makes it: CreateNode, AddObject, then "classname".
	static CMapEntity* AddEntity(CMapDoc* doc, const char* className)
	{
		CMapEntity* entity = CMapEntity::CreateNode(doc->GetFileId(), nullptr, __FILE__, __LINE__);
		EXPECT_NE(entity, nullptr);
		doc->AddObject(entity, nullptr);
		entity->SetKeyValue("classname", className);
		return entity;
	}
	static int LightHelperCount(const CMapNode* node)
	{
		int count = 0;
		for (CBaseHelper* helper : node->GetHelpers())
			count += dynamic_cast<CLightHelper*>(helper) != nullptr;
		return count;
	}

	CEditorGameConfig m_Config;
};
} // namespace

TEST_F(MapDocHelperLevelTest, TheConstructionLevelIsTheHelperModeAndDecidesTheServices)
{
	for (int level = 0; level <= 3; ++level)
	{
		CMapDoc* raw = nullptr;
		{
			std::unique_ptr<CMapDoc> doc = NewDocumentAt(level);
			raw = doc.get();
			EXPECT_EQ(doc->GetHelperMode(), level);
			EXPECT_EQ(GetMapDocHelperLevel(doc.get()), level);
			MapDocEntityServices_t* services = GetMapDocEntityServices(doc.get());
			EXPECT_EQ(services != nullptr, level > 0) << "level " << level;
			// Every document draws through its own renderable world, whatever its level.
			ASSERT_NE(doc->GetRenderableWorld(), nullptr);
			if (services)
			{
				ASSERT_NE(services->m_pRayTraceDebugDraw, nullptr);
				EXPECT_EQ(services->m_pRayTraceDebugDraw->GetToolRenderable().GetWorld(), doc->GetRenderableWorld());
				EXPECT_NE(services->m_pParticleQuery, nullptr);
				EXPECT_NE(services->m_pParticlesHost, nullptr);
				// A second creation, as tests and hosts may ask, hands back the document's own set.
				EXPECT_EQ(CreateMapDocEntityServices(doc.get()), services);
			}
		}
		EXPECT_EQ(GetMapDocEntityServices(raw), nullptr) << "the document takes its services with it, level " << level;
	}
}

TEST_F(MapDocHelperLevelTest, EveryDocumentBuildsItsDetailPropsAndTakesThemWithIt)
{
	// The importer's documents (level 0) as well: the world build of a converted map takes its detail props there.
	CTestToolResources resources;
	SetToolResourceSystem(&resources);
	for (int level : {0, 3})
	{
		SCOPED_TRACE(level);
		std::unique_ptr<CMapDoc> doc = NewDocumentAt(level);
		CDetailPropObjectManager* objects = doc->GetDetailPropObjects();
		ASSERT_NE(objects, nullptr);
		CDetailPropManager& manager = objects->GetDetailPropManager();
		EXPECT_EQ(manager.GetRenderable().GetWorld(), doc->GetRenderableWorld());
		// The manager listens for reloads while its document lives, with the object manager as its owner.
		ASSERT_EQ(resources.m_Listeners.size(), 1u);
		EXPECT_EQ(resources.m_Listeners[0], static_cast<IToolsResourceListener*>(&manager));
		doc.reset();
		EXPECT_TRUE(resources.m_Listeners.empty());
	}
	SetToolResourceSystem(nullptr);
}

TEST_F(MapDocHelperLevelTest, ServicesDestroyedEarlyAreNotDestroyedAgainWithTheDocument)
{
	std::unique_ptr<CMapDoc> doc = NewDocumentAt(3);
	CMapEntity* lamp = AddEntity(doc.get(), "test_lamp");
	EXPECT_EQ(LightHelperCount(lamp), 1);
	DestroyMapDocEntityServices(doc.get());
	EXPECT_EQ(GetMapDocEntityServices(doc.get()), nullptr);
	doc.reset(); // a double release would be caught by the sanitizers
}

TEST_F(MapDocHelperLevelTest, EntitiesGetTheirHelpersAtLevelsTwoAndThreeAndTheWarningOnce)
{
	CMapNodeFactory::ResetForTests();
	CMapNodeFactory::Initialize();
	const char* const kWarning = "Can't find helper 'frobnicator' - fgd error?\n";
	const struct
	{
		int level;
		int lights;
		int warnings;
	} cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 1}};
	for (const auto& c : cases)
	{
		testsupport::CLogCapture log;
		std::unique_ptr<CMapDoc> doc = NewDocumentAt(c.level);
		CMapEntity* first = AddEntity(doc.get(), "test_lamp");
		CMapEntity* second = AddEntity(doc.get(), "test_lamp");
		EXPECT_EQ(LightHelperCount(first), c.lights) << "level " << c.level;
		EXPECT_EQ(LightHelperCount(second), c.lights) << "level " << c.level;
		if (c.lights)
		{
			EXPECT_EQ(first->GetHelpers()[0]->GetOwnerNode(), first);
		}
		int warnings = 0;
		for (const auto& line : log.m_Lines)
			warnings += line.m_Text == kWarning;
		EXPECT_EQ(warnings, c.warnings) << "level " << c.level << "\n" << log.All();
	}
}

TEST_F(MapDocHelperLevelTest, ThePreviewAnimationComesFromTheBoundClass)
{
	CGameDataClass* animated = m_Config.FindClass("test_animated");
	ASSERT_NE(animated, nullptr);
	auto* idle = const_cast<CGameDataVariable*>(animated->FindVariable("idle"));
	ASSERT_NE(idle, nullptr);
	idle->GetMetadata().SetMemberBool(KV3MemberName_t("is_preview_animation"), true);

	std::unique_ptr<CMapDoc> doc = NewDocumentAt(0);
	CMapEntity* entity = AddEntity(doc.get(), "test_animated");
	EXPECT_STREQ(entity->GetPreviewAnimation().Get(), "");
	entity->SetKeyValue("idle", "breathe");
	EXPECT_STREQ(entity->GetPreviewAnimation().Get(), "breathe");

	// The binding, not a lookup in whatever configuration is active now, answers.
	SetActiveGameConfig(nullptr);
	EXPECT_STREQ(entity->GetPreviewAnimation().Get(), "breathe");
	EXPECT_STREQ(GetEntityPreviewAnimation(entity).Get(), "breathe");
}

TEST_F(MapDocHelperLevelTest, TheBuildRecordTakesTheModelOfTheEntitysModelHelper)
{
	CTestToolResources resources;
	std::unique_ptr<CModelAccess> box = MakeModel("models/box.zmdl", {{4, 6}, {3}});
	resources.Add("models/box.zmdl", box.get());
	SetToolResourceSystem(&resources);
	// Below level 2 there is no model helper, and no model key: the record names no model.
	const struct
	{
		int level;
		const char* model;
	} cases[] = {{0, ""}, {1, ""}, {2, "models/box.zmdl"}, {3, "models/box.zmdl"}};
	for (const auto& c : cases)
	{
		std::unique_ptr<CMapDoc> doc = NewDocumentAt(c.level);
		CMapEntity* prop = AddEntity(doc.get(), "test_studio");
		EXPECT_EQ(prop->FindModelHelper() != nullptr, c.level >= 2) << "level " << c.level;
		CUtlVector<CMapEntityBuildRecord*> records;
		prop->CollectModelKeyValues(&records);
		ASSERT_EQ(records.Count(), 1);
		EXPECT_STREQ(records[0]->m_szModelName, c.model) << "level " << c.level;
		EXPECT_EQ(records[0]->m_ExtraVertexStreams.Count(), 0);
		EXPECT_EQ(records[0]->m_MaterialRemaps.Count(), 0);
		records.PurgeAndDeleteElements();
	}
	SetToolResourceSystem(nullptr);
}

// The world build gets the entity's stored vertex data and the draw calls its remaps change, not only how many.
TEST_F(MapDocHelperLevelTest, TheBuildRecordCarriesTheVertexStreamsAndRemapsOfTheModelHelper)
{
	CTestToolResources resources;
	std::unique_ptr<CModelAccess> box = MakeModel("models/box.zmdl", {{4, 6}, {3}});
	resources.Add("models/box.zmdl", box.get());
	SetToolResourceSystem(&resources);
	{
		// The prop's declaration asks for its extra vertex data in the build.
		const CGameDataClass* propClass = m_Config.FindClass("test_model_prop");
		ASSERT_NE(propClass, nullptr);
		ASSERT_EQ(propClass->GetHelperCount(), 1);
		propClass->GetHelper(0)->m_ParametersKV3.SetMemberBool("extra_vertex_data", true);
		std::unique_ptr<CMapDoc> doc = NewDocumentAt(2);
		CMapEntity* prop = AddEntity(doc.get(), "test_model_prop");
		prop->SetKeyValue("model", "models/box.zmdl");
		CModelHelper* helper = prop->FindModelHelper();
		ASSERT_NE(helper, nullptr);
		std::vector<Vec4D<float>> values;
		for (int i = 0; i < 6; ++i)
			values.emplace_back(float(i), 0.5f, 0.25f, 1.0f);
		helper->SetExtraVertexField(0, 1, "VertexPaintBlendParams", values.data(), 6);
		AppendRemap(helper->GetMaterialRemaps(), "materials/m1_0.zmat", "materials/remapped.zmat");

		CUtlVector<CMapEntityBuildRecord*> records;
		prop->CollectModelKeyValues(&records);
		ASSERT_EQ(records.Count(), 1);
		const CMapEntityBuildRecord& record = *records[0];
		ASSERT_EQ(record.m_ExtraVertexStreams.Count(), 1);
		const ExtraVertexStreamExport& stream = record.m_ExtraVertexStreams[0];
		EXPECT_EQ(stream.m_nMeshIndex, 0);
		EXPECT_EQ(stream.m_nDrawCallIndex, 1);
		EXPECT_STREQ(stream.m_MaterialName.Get(), "materials/m0_1.zmat");
		ASSERT_EQ(stream.m_Fields.Count(), 1);
		EXPECT_STREQ(stream.m_Fields[0].m_Name.Get(), "VertexPaintBlendParams");
		ASSERT_EQ(stream.m_Fields[0].m_Values.Count(), 6);
		for (int i = 0; i < 6; ++i)
		{
			EXPECT_EQ(stream.m_Fields[0].m_Values[i].x, float(i)) << i;
			EXPECT_EQ(stream.m_Fields[0].m_Values[i].y, 0.5f) << i;
		}
		ASSERT_EQ(record.m_MaterialRemaps.Count(), 1);
		EXPECT_EQ(record.m_MaterialRemaps[0].m_nMeshIndex, 1);
		EXPECT_EQ(record.m_MaterialRemaps[0].m_nDrawCallIndex, 0);
		EXPECT_STREQ(record.m_MaterialRemaps[0].m_MaterialName.Get(), "materials/remapped.zmat");
		records.PurgeAndDeleteElements();
	}
	SetToolResourceSystem(nullptr);
}

TEST_F(MapDocHelperLevelTest, AModelKeyChangeDropsTheVertexStreamsTheNewModelNoLongerFits)
{
	CTestToolResources resources;
	std::unique_ptr<CModelAccess> box = MakeModel("models/box.zmdl", {{4, 6}});
	std::unique_ptr<CModelAccess> longer = MakeModel("models/longer.zmdl", {{4, 7}});
	resources.Add("models/box.zmdl", box.get());
	resources.Add("models/longer.zmdl", longer.get());
	SetToolResourceSystem(&resources);
	{
		std::unique_ptr<CMapDoc> doc = NewDocumentAt(2);
		CMapEntity* prop = AddEntity(doc.get(), "test_model_prop");
		prop->SetKeyValue("model", "models/box.zmdl");
		CModelHelper* helper = prop->FindModelHelper();
		ASSERT_NE(helper, nullptr);
		std::vector<Vec4D<float>> values(6, Vec4D<float>(1.0f, 0.0f, 0.0f, 1.0f));
		helper->SetExtraVertexField(0, 0, "VertexPaintBlendParams", values.data(), 4);
		helper->SetExtraVertexField(0, 1, "VertexPaintBlendParams", values.data(), 6);
		CDmExtraVertexData* data = GetNodeExtraVertexData(prop);
		ASSERT_NE(data, nullptr);
		ASSERT_EQ(data->GetStreamCount(), 2);

		// The second draw call of the new model has 7 vertices: its stream goes, the first one stays.
		prop->SetKeyValue("model", "models/longer.zmdl");
		ASSERT_NE(prop->FindModelHelper(), nullptr);
		data = GetNodeExtraVertexData(prop);
		ASSERT_NE(data, nullptr);
		EXPECT_NE(data->FindStream(0, 0), nullptr);
		EXPECT_EQ(data->FindStream(0, 1), nullptr);
	}
	SetToolResourceSystem(nullptr);
}
