// The "ibl" table of the light export: the sky of the sky-light helper, a named sky entity's material, tint and
// placement, or a uniform colour, and the bounce light.
#include "maptestfixture.h"

#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/maplightexport.h>
#include <mapdoclib/document/mapskylightexport.h>

#include <string>
#include <vector>

namespace
{
// The sky-light helper sits on the entity named "sun"; the skybox helper on entities named "skybox*".
class TestSkyHelpers final : public IMapBakeSkyHelpers
{
public:
	bool HasSkyLightHelper(const CMapNode* entity) override { return Name(entity) == "sun"; }
	bool HasAmbientOcclusionHelper(const CMapNode*) override { return false; }
	bool GetSkyboxTint(const CMapNode* sky, Vector* tint, Vector* lightingOnlyTint, float* brightness) override
	{
		if (Name(sky).rfind("skybox", 0) != 0)
			return false;
		*tint = Vector(0.5f, 1.0f, 0.25f);
		*lightingOnlyTint = Vector(2.0f, 2.0f, 2.0f);
		*brightness = 4.0f;
		return true;
	}
	static std::string Name(const CMapNode* node)
	{
		return static_cast<const CMapEntityIONode*>(node)->GetTargetName();
	}
};

class MapLightExportIblTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		m_Doc.SetWorld(m_pWorld);
		SetMapBakeSkyHelpers(&m_Helpers);
	}
	void TearDown() override
	{
		SetMapBakeSkyHelpers(nullptr);
		m_Doc.SetWorld(nullptr);
		MapWorldTest::TearDown();
	}
	CMapGameDataNode* AddEntity(const char* className, const char* name)
	{
		auto* entity = static_cast<CMapGameDataNode*>(NewNode("CMapGameDataNode", name));
		entity->SetClassName(className, false);
		entity->SetTargetName(name, false);
		EXPECT_TRUE(m_pWorld->AddChild(entity));
		return entity;
	}
	KeyValues3* Ibl()
	{
		EXPECT_TRUE(ExportLightsKV3(&m_Doc, &m_Export, true));
		return m_Export.FindMemberNoHint("ibl");
	}
	static std::vector<float> Floats(KeyValues3* table, const char* name)
	{
		std::vector<float> out;
		KeyValues3* value = table->FindMemberNoHint(name);
		if (!value)
			return out;
		for (int i = 0; i < value->GetArrayElementCount(); ++i)
			out.push_back(value->GetArrayElement(i)->GetFloat());
		return out;
	}

	CMapDoc m_Doc;
	TestSkyHelpers m_Helpers;
	KeyValues3 m_Export;
};
} // namespace

TEST_F(MapLightExportIblTest, WithoutASkyTextureTheSkyIsAUniformColour)
{
	CMapGameDataNode* sun = AddEntity("light_environment", "sun");
	sun->SetKeyValue("skycolor", "255 0 0");
	sun->SetKeyValue("skyintensity", "2");
	sun->SetKeyValue("brightnessscale", "3");
	sun->SetKeyValue("skyambientbounce", "255 255 0 51");
	sun->SetKeyValue("skybouncescale", "0.5");
	sun->SetKeyValue("sunlightminbrightness", "0.25");

	KeyValues3* ibl = Ibl();
	EXPECT_EQ(Floats(ibl, "uniform_color"), std::vector<float>({6.0f, 0.0f, 0.0f}));
	EXPECT_EQ(ibl->FindMemberNoHint("material"), nullptr);
	EXPECT_EQ(ibl->FindMemberNoHint("transform"), nullptr);
	EXPECT_EQ(Floats(ibl, "bounce"), std::vector<float>({1.0f, 1.0f, 0.0f, 0.2f}));
	EXPECT_FLOAT_EQ(ibl->FindMemberNoHint("bounce_scale")->GetFloat(), 1.5f);
	EXPECT_FLOAT_EQ(ibl->FindMemberNoHint("sun_light_min_brightness")->GetFloat(), 0.25f);

	// Bounce light switched off gives a bounce scale of 0.
	sun->SetKeyValue("skybouncelight", "0");
	EXPECT_FLOAT_EQ(Ibl()->FindMemberNoHint("bounce_scale")->GetFloat(), 0.0f);
}

TEST_F(MapLightExportIblTest, ANamedSkyEntityGivesMaterialTintAndPlacement)
{
	CMapGameDataNode* sun = AddEntity("light_environment", "sun");
	sun->SetKeyValue("skytexture", "skybox_day");
	sun->SetKeyValue("skytexturescale", "2");
	sun->SetKeyValue("brightnessscale", "0.5");
	CMapGameDataNode* sky = AddEntity("env_sky", "skybox_day");
	sky->SetKeyValue("skyname", "materials/skybox/day.zmat");
	sky->SetOrigin(Vector(10, 20, 30));

	KeyValues3* ibl = Ibl();
	EXPECT_STREQ(ibl->FindMemberNoHint("material")->GetString(), "materials/skybox/day.zmat");
	// b = 0.5 * 2, times the tint times the brightness 4.
	EXPECT_EQ(Floats(ibl, "scale"), std::vector<float>({2.0f, 4.0f, 1.0f}));
	const std::vector<float> transform = Floats(ibl, "transform");
	ASSERT_EQ(transform.size(), 12u);
	EXPECT_EQ(transform[3], 10.0f);
	EXPECT_EQ(transform[7], 20.0f);
	EXPECT_EQ(transform[11], 30.0f);
	EXPECT_EQ(transform[0], 1.0f);
	EXPECT_EQ(ibl->FindMemberNoHint("uniform_color"), nullptr);

	// A lighting-only sky takes over the material and uses its own tint.
	sky->SetKeyValue("sky_lightingonly_name", "materials/skybox/day_lighting.zmat");
	ibl = Ibl();
	EXPECT_STREQ(ibl->FindMemberNoHint("material")->GetString(), "materials/skybox/day_lighting.zmat");
	EXPECT_EQ(Floats(ibl, "scale"), std::vector<float>({8.0f, 8.0f, 8.0f}));
}

TEST_F(MapLightExportIblTest, AnUnknownSkyKeepsTheHelpersTextureAndScale)
{
	CMapGameDataNode* sun = AddEntity("light_environment", "sun");
	sun->SetKeyValue("skytexture", "nowhere");
	sun->SetKeyValue("skytexturescale", "3");
	KeyValues3* ibl = Ibl();
	EXPECT_STREQ(ibl->FindMemberNoHint("material")->GetString(), "nowhere");
	EXPECT_EQ(Floats(ibl, "scale"), std::vector<float>({3.0f, 3.0f, 3.0f}));
	const std::vector<float> transform = Floats(ibl, "transform");
	EXPECT_EQ(transform, std::vector<float>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));

	// A light without the helper gives no sky at all.
	sun->SetTargetName("moon", false);
	EXPECT_EQ(Ibl()->GetMemberCount(), 0);
}

TEST_F(MapLightExportIblTest, KeysTheSkyLightEntityLacksTakeTheHelpersInitialSettings)
{
	// No key at all: no sky colour, no bounce colour, the scales 1, the switches on, a sunlight limit of 32.
	CMapGameDataNode* sun = AddEntity("light_environment", "sun");
	KeyValues3* ibl = Ibl();
	EXPECT_EQ(Floats(ibl, "uniform_color"), std::vector<float>({0.0f, 0.0f, 0.0f}));
	EXPECT_EQ(Floats(ibl, "bounce"), std::vector<float>({0.0f, 0.0f, 0.0f, 0.0f}));
	EXPECT_FLOAT_EQ(ibl->FindMemberNoHint("bounce_scale")->GetFloat(), 1.0f);
	EXPECT_FLOAT_EQ(ibl->FindMemberNoHint("sun_light_min_brightness")->GetFloat(), 32.0f);

	// A colour given in part keeps the bytes it leaves out as before: white for the sky, opaque for the bounce.
	sun->SetKeyValue("skycolor", "0");
	sun->SetKeyValue("skyintensity", "1");
	sun->SetKeyValue("skyambientbounce", "255 0 0");
	ibl = Ibl();
	EXPECT_EQ(Floats(ibl, "uniform_color"), std::vector<float>({0.0f, 1.0f, 1.0f}));
	EXPECT_EQ(Floats(ibl, "bounce"), std::vector<float>({1.0f, 0.0f, 0.0f, 1.0f}));
}
