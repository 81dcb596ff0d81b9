// The editor's model instance of a prop entity's model helper over the instance test model, drawn through the
// document's renderable world into a test tool view: the settings the helper's keys and the instance's group
// configuration put on the model's scene object, the bones uploaded to it, the posed hit test, and the skeleton
// overlay.
#include "modelhelpertestsupport.h"

#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/render/dravikmodelinstance.h>
#include <toolrenderutils/tooltagcolortable.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/globalsymbol.h>
#include <plinth0/interface.h>
#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/modellib/boneposeset.h>
#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolassetsystem.h>
#include <toolrenderutils/toolmodelinstance/modelinstancecontainer.h>
#include <toolrenderutils/toolmodelinstance/modelinstanceinterfaces.h>
#include <toolrenderutils/toolmodelinstance/modelinstancesceneobjects.h>
#include <toolrenderutils/toolrenderable.h>

#include <modeltestsupport/testinstancemodel.h>
#include <modeltestsupport/testtriangles.h>
#include <modeltestsupport/transformchecks.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtaggedassets.h>
#include <rendertestsupport/testtoolview.h>

#include <cfloat>
#include <memory>
#include <vector>

using modeltest::VectorsNear;

namespace
{
rendertest::CScopedRenderServices::Options_t WithoutFakeMeshes()
{
	rendertest::CScopedRenderServices::Options_t options;
	// The tools' mesh system of the fixture makes the model's scene objects.
	options.m_bMeshSystem = false;
	return options;
}

// Drives the pose with a set of bone transforms (parent space, by name).
class CPoseSetProvider final : public IModelPoseProvider
{
public:
	const CBonePoseSet* GetPoseMap(int32& serial) override
	{
		serial = 1;
		return &m_Pose;
	}
	CBonePoseSet m_Pose;
};

class DravikModelInstanceDrawTest : public ModelHelperTest
{
protected:
	void SetUp() override
	{
		ModelHelperTest::SetUp();
		CModelBuilder record;
		modeltest::FillInstanceTestModelRecord(record, modeltest::SharedTestMaterials());
		// A second draw call of the body: a quad on the root 6 behind the first (seen from -y).
		modeltest::AddTestTriangleData(*record.m_RenderMeshes[0],
			{modeltest::MakeTestVertex(Vector(-1, 6, 0), {{0, 1.0f}}),
				modeltest::MakeTestVertex(Vector(1, 6, 0), {{0, 1.0f}}),
				modeltest::MakeTestVertex(Vector(1, 6, 10), {{0, 1.0f}}),
				modeltest::MakeTestVertex(Vector(-1, 6, 10), {{0, 1.0f}})},
			{0, 1, 2, 0, 2, 3}, modeltest::SharedTestMaterials().Get("materials/back.zmat"));
		const ResourceHandle_t handle = m_MeshSystem.CreateModel("models/instance_test.zmdl", record);
		m_Resources.Add("models/instance_test.zmdl", m_MeshSystem.Get().GetModel(handle), true);

		const CGameDataHelper declaration = Declaration("studio", {"models/instance_test.mdl"});
		CBaseHelper* helper = CModelHelper::Create(&declaration, m_pEntity);
		ASSERT_NE(helper, nullptr);
		m_pEntity->AddHelpers(&helper, 1, m_pDoc.get());
		m_pModelHelper = static_cast<CModelHelper*>(helper);
		m_pEntity->SetOrigin(Vector(100, 0, 0));
		m_pEntity->SetAngles(QAngle(0, 90, 0));
		m_pInstance = m_pModelHelper->GetInstance();
		ASSERT_NE(m_pInstance, nullptr);
		m_pView = std::make_unique<rendertest::CTestToolView>(m_pDoc->GetRenderableWorld());
		// A view that draws, not one that picks (picking draws objects without flags on the pick layer).
		m_pView->Host().m_bPicking = false;
	}
	void TearDown() override
	{
		m_pView.reset();
		ModelHelperTest::TearDown();
	}

	// Redraws the helper into the view; the main scene object of its only container.
	CSceneObject* Draw()
	{
		m_pModelHelper->MarkRenderDirty(1);
		m_pView->Update();
		CUtlVector<CModelInstanceSceneObjectContainer*> containers;
		m_pInstance->GetSceneObjectContainers(containers);
		if (containers.Count() != 1 || containers[0]->m_SceneObjects.Count() < 1)
			return nullptr;
		return containers[0]->m_SceneObjects[0].m_pObject;
	}
	rendertest::CRecordingSceneSystem& Scene() { return m_Services.Scene(); }

	// Declared after the fixture's document, which goes in TearDown: models and scene objects outlive it.
	modeltest::CScopedToolMeshSystem m_MeshSystem;
	rendertest::CScopedRenderServices m_Services{WithoutFakeMeshes()};
	std::unique_ptr<rendertest::CTestToolView> m_pView;
	CModelHelper* m_pModelHelper = nullptr;
	CDravikModelInstance* m_pInstance = nullptr;
};

constexpr uint64 kShadowBits = MODEL_OBJECT_FLAG_SHADOW_A | MODEL_OBJECT_FLAG_SHADOW_B;
constexpr uint64 kEmissiveBits = MODEL_OBJECT_FLAG_EMISSIVE | MODEL_OBJECT_FLAG_EMISSIVE_BOOST;
} // namespace

TEST_F(DravikModelInstanceDrawTest, TheDrawnObjectCarriesTheHelpersKeysAndTheInstancesConfiguration)
{
	rendertest::CTaggedAssets assets;
	assets.m_Assets.emplace("models/instance_test.zmdl", rendertest::CTaggedAsset({3}));
	SetToolAssetSystem(&assets);
	CToolTagColorTable tags;
	const int set = tags.AddTagSet(0xFF000000u);
	tags.AddTagSetEntry(set, 3, 0xFF0033FFu); // red 255, green 51, blue 0
	tags.SetCurrentTagSet(set);
	m_pView->Host().m_Extensions[TOOL_TAG_COLOR_EXTENSION] = &tags;

	m_pModelHelper->OnKeyValueChanged("lightmapstatic", "2");
	m_pModelHelper->OnKeyValueChanged("disableshadows", "0");
	m_pModelHelper->OnKeyValueChanged("fademindist", "100");
	m_pModelHelper->OnKeyValueChanged("fademaxdist", "500");
	m_pModelHelper->OnKeyValueChanged("emissive", "1");
	m_pModelHelper->OnKeyValueChanged("emissive_lighting_boost", "2");
	const uint8 color[4] = {10, 20, 30, 51};
	m_pInstance->SetTintColor(color);

	CSceneObject* object = Draw();
	ASSERT_NE(object, nullptr);
	const rendertest::SceneObjectRecord_t* record = Scene().FindRecord(object);
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(record->m_pWorld, m_pView->Main()->GetSceneWorld());
	EXPECT_EQ(record->m_nInitialFlags & MODEL_OBJECT_FLAG_BASE, uint64(MODEL_OBJECT_FLAG_BASE));

	// Shadow mode 2 ("lightmapstatic" 2, "disableshadows" 0): bit 24 clear, bit 25 set.
	EXPECT_EQ(object->m_nFlags & kShadowBits, MODEL_OBJECT_FLAG_SHADOW_B);
	EXPECT_EQ(object->m_flFadeStartSquared, 10000.0f);
	EXPECT_EQ(object->m_flFadeEndSquared, 250000.0f);
	// Boost 2 at factor 1: both emissive bits and the boost stored four times.
	EXPECT_EQ(object->m_nFlags & kEmissiveBits, kEmissiveBits);
	ASSERT_NE(object->m_pRenderData, nullptr);
	const RenderVectorValue_t* boost = object->m_pRenderData->m_Attributes.Find(kEmissiveLightingBoostToken);
	ASSERT_NE(boost, nullptr);
	EXPECT_EQ(*boost, RenderVectorValue_t::FromFloats(2.0f, 2.0f, 2.0f, 2.0f));
	// The instance's level -1 is automatic.
	EXPECT_EQ(object->m_pRenderData->m_nLodLevel, 255);
	// No draw tint from the helper; the group configuration's colour and the model's tag colour.
	EXPECT_TRUE(object->m_pRenderData->m_bTintDisabled);
	EXPECT_EQ(object->m_Color[0], 10);
	EXPECT_EQ(object->m_Color[2], 30);
	EXPECT_NEAR(object->m_flAlpha, 0.2f, 1e-6f);
	const RenderVectorValue_t* tint = object->m_pRenderData->m_Attributes.Find(kModelTintAttributeToken);
	ASSERT_NE(tint, nullptr);
	EXPECT_EQ(*tint, RenderVectorValue_t::FromFloats(1.0f, 0.2f, 0.0f, 0.0f));
	EXPECT_NE(object->m_nFlags & MODEL_OBJECT_FLAG_TINT_ATTRIBUTE, 0u);
	// Without choices every mesh group but the hat's: beyond the byte mask, so kept in the render data.
	EXPECT_EQ(object->m_nMeshGroupMask8, 0);
	EXPECT_EQ(object->m_pRenderData->m_nMeshGroupMask, ~0x2ull);

	// The bones of the pose under the entity's placement (at (100, 0, 0), turned 90): the head, turned 90 in the
	// model, ends up turned 180 at (100, 0, 20).
	ASSERT_EQ(object->m_BoneTransforms.Count(), 5);
	EXPECT_TRUE(VectorsNear(object->m_BoneTransforms[2].GetOrigin(), Vector(100, 0, 20)));
	EXPECT_TRUE(VectorsNear(object->m_BoneTransforms[2].GetColumn(0), Vector(-1, 0, 0)));
	EXPECT_TRUE(VectorsNear(object->m_BoneTransforms[3].GetOrigin(), Vector(97, 1, 22))) << "eyeball_l at (1, 3)";

	// A negative minimum counts back from the maximum: 500 - 100 = 400, squared.
	m_pModelHelper->OnKeyValueChanged("fademindist", "-100");
	// The hat on as well: every mesh group, so the byte mask is cleared and the render data's mask takes all bits.
	CUtlVector<BodyGroupChoice_t> choices;
	choices.AddToTail(BodyGroupChoice_t{MakeGlobalSymbol("headgear"), 1});
	m_pInstance->SetBodyGroupChoices(choices);
	object = Draw();
	ASSERT_NE(object, nullptr);
	EXPECT_EQ(object->m_flFadeStartSquared, 160000.0f);
	EXPECT_EQ(object->m_flFadeEndSquared, 250000.0f);
	EXPECT_EQ(object->m_nMeshGroupMask8, 0);
	EXPECT_EQ(object->m_pRenderData->m_nMeshGroupMask, ~0ull);

	// "lightmapstatic" 0 passes "disableshadows" 3 on: bit 24 set, bit 25 clear; boost 1 sets only bit 26.
	m_pModelHelper->OnKeyValueChanged("lightmapstatic", "0");
	m_pModelHelper->OnKeyValueChanged("disableshadows", "3");
	m_pModelHelper->OnKeyValueChanged("emissive_lighting_boost", "1");
	object = Draw();
	ASSERT_NE(object, nullptr);
	EXPECT_EQ(object->m_nFlags & kShadowBits, MODEL_OBJECT_FLAG_SHADOW_A);
	EXPECT_EQ(object->m_nFlags & kEmissiveBits, MODEL_OBJECT_FLAG_EMISSIVE);
	// The earlier draws' objects went with their containers.
	EXPECT_EQ(Scene().CountLiveObjects(m_pView->Main()->GetSceneWorld()), 1);

	m_pView->Host().m_Extensions.clear();
	SetToolAssetSystem(nullptr);
}

TEST_F(DravikModelInstanceDrawTest, APosedHitTestMeetsTheNearerDrawCallOfThePosedBody)
{
	// Turned back and placed at (100, 0, 0): the body's quad stands across the y axis.
	m_pEntity->SetAngles(QAngle(0, 0, 0));
	IHitTestable* owner = static_cast<IHitTestable*>(m_pEntity);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	const Vector start(100, -10, 5), delta(0, 20, 0);

	// Not posed, the ray-trace data answers the front quad at y 0.
	CHitTestContext rigid(start, delta, HITTEST_NO_BACKFACE_CULLING);
	m_pInstance->HitTest(rigid, owner, identity, nullptr);
	ASSERT_EQ(rigid.GetHitCount(), 1);
	EXPECT_NEAR(rigid.GetHits()[0].m_flDistance, 10.0f / 20.0f, 1e-5f);

	// The spine moved 3 along y leans the front quad back (its top on the spine, its foot on the root): at z 5 it
	// stands at y 1.5, still before the back quad at y 6, whose draw call is not the one hit.
	CPoseSetProvider provider;
	provider.m_Pose.Set("spine", modeltest::At(0, 3, 10));
	m_pInstance->SetPoseProvider(&provider);
	CHitTestContext posed(start, delta, HITTEST_NO_BACKFACE_CULLING);
	m_pInstance->HitTest(posed, owner, identity, nullptr);
	ASSERT_EQ(posed.GetHitCount(), 1);
	const HitTestRecord_t& hit = posed.GetHits()[0];
	EXPECT_EQ(hit.m_pObject, owner);
	EXPECT_NEAR(hit.m_flDistance, 11.5f / 20.0f, 1e-5f);
	EXPECT_TRUE(VectorsNear(hit.m_vPosition, Vector(100, 1.5f, 5)));
	EXPECT_EQ(hit.m_pExtra, m_pInstance->GetTriangleData(0, 0));
	EXPECT_NE(m_pInstance->GetTriangleData(0, 1), nullptr) << "the back quad is a draw call of its own";
	m_pInstance->SetPoseProvider(nullptr);
}

TEST_F(DravikModelInstanceDrawTest, TheSkeletonOfASelectedPropIsDrawnIntoTheView)
{
	ICvar* store = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
	ASSERT_NE(store, nullptr);
	g_pCVar = store;
	GetConVarRegistrar().Register(0);
	ASSERT_TRUE(dravik_draw_model_skeleton.IsValid());

	// Off, or on for an entity that is not selected: no overlay.
	ASSERT_NE(Draw(), nullptr);
	EXPECT_TRUE(rendertest::VertexListsOf(m_pModelHelper->GetToolRenderable(), m_pView->Main()).empty());
	store->SetConVarValueFromText(store->FindConVar("dravik_draw_model_skeleton"), "1");
	ASSERT_NE(Draw(), nullptr);
	EXPECT_TRUE(rendertest::VertexListsOf(m_pModelHelper->GetToolRenderable(), m_pView->Main()).empty());

	// Selected: a sphere per bone and a cone from each parent farther than 0.02 (spine, head and both eyes).
	m_pEntity->SetSelected(1);
	ASSERT_NE(Draw(), nullptr);
	const std::vector<ColoredVertex_t> vertices =
		rendertest::VerticesOf(rendertest::VertexListsOf(m_pModelHelper->GetToolRenderable(), m_pView->Main()));
	EXPECT_EQ(vertices.size(), 5u * 216u + 4u * 18u);
	// The root's sphere of size 2 around the placed root.
	ASSERT_FALSE(vertices.empty());
	EXPECT_NEAR((vertices[0].m_vPosition - Vector(100, 0, 0)).Length(), 2.0f, 1e-4f);

	m_pEntity->SetSelected(0);
	store->SetConVarValueFromText(store->FindConVar("dravik_draw_model_skeleton"), "0");
	g_pCVar = nullptr;
}
