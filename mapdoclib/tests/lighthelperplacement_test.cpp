// The preview light of a light helper stands where the render context's current transform places its entity, and
// the views hold a light container per built light whose object follows the light style.
#include "entityhelpertestsupport.h"

#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/entities/lighthelpers.h>
#include <mapdoclib/render/lightsceneobjectcontainer.h>
#include <mathlib/lightdescription.h>
#include <mathlib/matrix3x4.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolservices.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A scene system that keeps the origins of the lights it is asked to create.
class CLightPlacementRecordingScene final : public CEntityHelperQuietToolScene
{
public:
	void* CreateSceneLight(const LightDescription_t& description, void*) override
	{
		m_Origins.push_back(Vector(description.m_vOrigin.x, description.m_vOrigin.y, description.m_vOrigin.z));
		return &m_Origins;
	}

	std::vector<Vector> m_Origins;
};

// Installs a scene system for one test and takes it out again however the test ends.
struct LightPlacementSceneScope
{
	explicit LightPlacementSceneScope(IToolSceneSystem* scene) { SetToolSceneSystem(scene); }
	~LightPlacementSceneScope() { SetToolSceneSystem(nullptr); }
};
} // namespace

TEST_F(EntityHelperTest, ThePreviewLightFollowsTheContextsTransform)
{
	CLightPlacementRecordingScene scene;
	LightPlacementSceneScope installed(&scene);
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("light_omni", {{"color", "255 255 255"}, {"directlight", "2"}});
	entity->SetOrigin(Vector(10, 0, 0));
	CBaseHelper* light = Attach(entity, "light");
	ASSERT_NE(light, nullptr);

	// Pass 1: the direct-light scene view.
	rendertest::CTestDrawing drawing(nullptr, TOOL_SCENE_VIEW_DIRECT_LIGHT);
	CToolRenderContext& context = drawing.Context();
	light->Render(&context);
	matrix3x4_t lifted;
	SetIdentityMatrix3x4(lifted);
	lifted.SetColumn(3, Vector(0, 0, 100));
	context.PushTransformConcat(lifted);
	light->Render(&context);
	context.PopTransform();

	ASSERT_EQ(scene.m_Origins.size(), 2u);
	EXPECT_EQ(scene.m_Origins[0], Vector(10, 0, 0));
	EXPECT_EQ(scene.m_Origins[1], Vector(10, 0, 100));
	// Without the views' scene system, as in a conversion, the lights get no scene objects and the view holds none.
	EXPECT_EQ(GetSceneSystem(), nullptr);
	EXPECT_EQ(drawing.List().Count(), 0);
	EXPECT_EQ(static_cast<CLightHelper*>(light)->GetContainerCount(), 0);
}

TEST_F(EntityHelperTest, EachBuiltPreviewLightIsHandedToTheContextAndABakedOneIsNot)
{
	CLightPlacementRecordingScene scene;
	LightPlacementSceneScope installed(&scene);
	NewHelperDocument(3);
	CMapGameDataNode* dynamic = AddEntity("light_omni", {{"color", "255 255 255"}, {"directlight", "2"}});
	CMapGameDataNode* none = AddEntity("light_omni", {{"color", "255 255 255"}, {"directlight", "0"}});
	auto* dynamicLight = static_cast<CLightHelper*>(Attach(dynamic, "light"));
	CBaseHelper* noLight = Attach(none, "light");
	ASSERT_NE(dynamicLight, nullptr);
	ASSERT_NE(noLight, nullptr);
	// The views' scene system, installed after the document so that the document's world makes no scene view.
	rendertest::CScopedRenderServices services;

	// Outside pass 1 (the direct-light scene view) no scene light is built.
	rendertest::CTestDrawing main(nullptr, TOOL_SCENE_VIEW_MAIN);
	dynamicLight->Render(&main.Context());
	EXPECT_EQ(main.List().Count(), 0);
	rendertest::CTestDrawing drawing(nullptr, TOOL_SCENE_VIEW_DIRECT_LIGHT);
	noLight->Render(&drawing.Context());
	EXPECT_EQ(drawing.List().Count(), 0);
	dynamicLight->Render(&drawing.Context());
	ASSERT_EQ(dynamicLight->GetSceneLightCount(), 1);
	ASSERT_EQ(drawing.List().Count(), 1);
	auto* held = dynamic_cast<CLightSceneObjectContainer*>(drawing.List().Get(0));
	ASSERT_NE(held, nullptr);
	// The container is the helper's, over an object of the view's scene world in the light's colour.
	EXPECT_EQ(held->GetOwner(), dynamicLight);
	ASSERT_EQ(dynamicLight->GetContainerCount(), 1);
	EXPECT_EQ(dynamicLight->GetLightContainers()[0], held);
	const Vector color = dynamicLight->GetSceneLightEntry(0).m_vUnmodulatedColor;
	EXPECT_EQ(held->GetColor(), color);
	CSceneObject* object = held->GetLightObject();
	ASSERT_NE(object, nullptr);
	EXPECT_EQ(object->m_pWorld, drawing.SceneWorld());
	ASSERT_NE(object->m_pRenderData, nullptr);
	const RenderVectorValue_t* value = object->m_pRenderData->m_Attributes.Find(LIGHT_COLOR_ATTRIBUTE_TOKEN);
	ASSERT_NE(value, nullptr);
	EXPECT_EQ(*value, RenderVectorValue_t::FromFloats(color.x, color.y, color.z, 0.0f));

	// A light style dims the held object with the preview light.
	dynamicLight->OnKeyValueChanged("pattern", "a");
	dynamicLight->Think(0.0f);
	value = object->m_pRenderData->m_Attributes.Find(LIGHT_COLOR_ATTRIBUTE_TOKEN);
	ASSERT_NE(value, nullptr);
	EXPECT_EQ(*value, RenderVectorValue_t::FromFloats(0.0f, 0.0f, 0.0f, 0.0f));
	EXPECT_EQ(dynamicLight->GetSceneLight(0)->m_vColor, Vector(0, 0, 0));

	// Released by the view, it leaves the helper's list.
	drawing.Reset();
	EXPECT_EQ(dynamicLight->GetContainerCount(), 0);
}
