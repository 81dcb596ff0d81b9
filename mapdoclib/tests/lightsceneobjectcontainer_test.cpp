// Light scene-object containers: made for a light helper's list with the light's colour attribute, released out of
// the list (the last taking the freed place) with their light; and the colour of temperatures from 1000 K to
// 40000 K.
#include <mapdoclib/entities/lighthelpers.h>
#include <mapdoclib/render/lightsceneobjectcontainer.h>

#include <rendertestsupport/renderservicesfixture.h>

#include <gtest/gtest.h>

namespace
{
struct TemperatureCase_t
{
	float m_flKelvin;
	float m_Expected[3];
};

// The class has no members of its own; it ties the parameter type to the test so that the rows can
// be supplied separately.
class ColorTemperature : public ::testing::TestWithParam<TemperatureCase_t>
{
};
} // namespace

TEST_P(ColorTemperature, KelvinGivesTheLinearColour)
{
	const TemperatureCase_t& row = GetParam();
	// The -1 start values lie outside the result range, so a channel the function leaves unwritten
	// fails.
	float out[3] = {-1, -1, -1};
	EXPECT_EQ(ColorTemperatureToLinearRGB(out, row.m_flKelvin), out);
	for (int i = 0; i < 3; ++i)
		EXPECT_NEAR(out[i], row.m_Expected[i], 5e-4f) << row.m_flKelvin << " K channel " << i;
}

INSTANTIATE_TEST_SUITE_P(Kelvin, ColorTemperature,
	::testing::Values(
		// ln(0) makes blue minus infinity, clamped to 0.
		TemperatureCase_t{1000.0f, {1.0f, 0.0577f, 0.0f}},
		// Below 1000 K blue's logarithm is not a number: 0.
		TemperatureCase_t{500.0f, {1.0f, 0.0f, 0.0f}}, TemperatureCase_t{3000.0f, {1.0f, 0.4408f, 0.1557f}},
		// Green 255.63 clamps to 255; blue is 255 at 66 (not below it).
		TemperatureCase_t{6600.0f, {1.0f, 1.0f, 1.0f}}, TemperatureCase_t{40000.0f, {0.3125f, 0.4883f, 1.0f}}));

namespace
{
class LightContainerTest : public ::testing::Test
{
protected:
	CSceneObject* NewLight()
	{
		ISceneSystem* scene = &m_Services.Scene();
		return scene->CreateSceneObject(scene->FindSceneObjectDesc("BaseSceneObjectDesc"), 0, 0, nullptr);
	}
	// Each call makes a light of its own, because a container deletes its light on release and two
	// containers must not share one.
	CLightSceneObjectContainer* NewContainer(const Vector& color)
	{
		return CreateLightSceneObjectContainer(&m_Helper, &m_Path, NewLight(), &color, 0.0f);
	}

	// Members are destroyed in reverse order, so with the services declared first the scene system
	// is still there when the helper goes.
	rendertest::CScopedRenderServices m_Services;
	CLightHelper m_Helper;
	CMapNodeIdPath m_Path;
};
} // namespace

TEST_F(LightContainerTest, ContainerKeepsItsLightWithTheColourAttributeInTheHelpersList)
{
	for (int i = 0; i < 16; ++i)
		m_Path.AddToTail(100 + i);
	const Vector color(0.5f, 0.25f, 1.0f);
	CSceneObject* light = NewLight();
	CLightSceneObjectContainer* container = CreateLightSceneObjectContainer(&m_Helper, &m_Path, light, &color, 2.0f);
	ASSERT_NE(container, nullptr);
	EXPECT_EQ(container->GetInstancePath(), m_Path);
	// Sixteen ids with two counted as overflow means the path keeps fourteen, and the container's
	// copy must carry the overflow count as well.
	EXPECT_EQ(container->GetInstancePath().OverflowCount(), 2);
	EXPECT_EQ(container->GetScale(), 2.0f);
	ASSERT_NE(light->m_pRenderData, nullptr);
	const RenderVectorValue_t* value = light->m_pRenderData->m_Attributes.Find(LIGHT_COLOR_ATTRIBUTE_TOKEN);
	ASSERT_NE(value, nullptr);
	// The fourth lane stays 0 although the scale is 2; the scale is kept on the container, not in
	// the colour attribute.
	EXPECT_EQ(*value, RenderVectorValue_t::FromFloats(0.5f, 0.25f, 1.0f, 0.0f));
	ASSERT_EQ(m_Helper.GetContainerCount(), 1);
	EXPECT_EQ(m_Helper.GetContainerLightObject(0), light);
	EXPECT_EQ(m_Helper.GetContainerColor(0), color);

	container->Release();
	EXPECT_EQ(m_Helper.GetContainerCount(), 0);
	EXPECT_EQ(m_Services.Scene().FindRecord(light), nullptr); // deleted with its container
	// A null light yields no container, and nothing is added to the helper's list.
	EXPECT_EQ(CreateLightSceneObjectContainer(&m_Helper, &m_Path, nullptr, &color, 0.0f), nullptr);
	EXPECT_EQ(m_Helper.GetContainerCount(), 0);
}

TEST_F(LightContainerTest, ReleasingTheFirstOfThreeMovesTheThirdIntoItsPlace)
{
	CLightSceneObjectContainer* a = NewContainer(Vector(1, 0, 0));
	CLightSceneObjectContainer* b = NewContainer(Vector(0, 1, 0));
	CLightSceneObjectContainer* c = NewContainer(Vector(0, 0, 1));
	ASSERT_EQ(m_Helper.GetContainerCount(), 3);
	// The list goes from a, b, c to c, b. Releasing fills the gap with the last entry instead of
	// shifting, so an index taken before a release may name another container afterwards.
	a->Release();
	ASSERT_EQ(m_Helper.GetContainerCount(), 2);
	EXPECT_EQ(m_Helper.GetLightContainers()[0], c);
	EXPECT_EQ(m_Helper.GetLightContainers()[1], b);
	EXPECT_EQ(m_Helper.GetContainerColor(0), Vector(0, 0, 1));
	b->Release();
	c->Release();
	EXPECT_EQ(m_Helper.GetContainerCount(), 0);
	EXPECT_EQ(m_Services.Scene().CountLiveObjects(), 0);
}

// The services enclose everything and the helper lives only in the inner block. Its destruction
// must clear the container's owner, because the later release would otherwise reach into the list
// of a dead helper. The release still has to delete the light, which needs the scene system alive.
TEST(LightContainer, ContainerOutlivingItsHelperReleasesWithoutIt)
{
	rendertest::CScopedRenderServices services;
	ISceneSystem* scene = &services.Scene();
	CSceneObject* light = scene->CreateSceneObject(scene->FindSceneObjectDesc("BaseSceneObjectDesc"), 0, 0, nullptr);
	const Vector color(1, 1, 1);
	CLightSceneObjectContainer* container;
	{
		CLightHelper helper;
		container = CreateLightSceneObjectContainer(&helper, nullptr, light, &color, 0.0f);
		ASSERT_NE(container, nullptr);
	}
	EXPECT_EQ(container->GetOwner(), nullptr);
	container->Release();
	EXPECT_EQ(services.Scene().CountLiveObjects(), 0);
}
