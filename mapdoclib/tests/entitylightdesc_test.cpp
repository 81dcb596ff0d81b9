// Light descriptions from light entities' keys: types, defaults, attenuation, capsules, orthographic shadow maps,
// range limits, baking settings and intensity units.
#include "entityhelpertestsupport.h"

#include <mapdoclib/entities/entitylightdesc.h>
#include <mathlib/barnlight.h>
#include <mathlib/colorconversion.h>
#include <plinth0/strtools_math.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cmath>

// Fixture for light descriptions: direct-light baking is switched on for each test, and the
// document has helper level 0, since the descriptions are read from the entities' keys and need no
// helpers.
class EntityLightDescTest : public EntityHelperTest
{
protected:
	void SetUp() override
	{
		EntityHelperTest::SetUp();
		SetDirectLightBakingSwitch(1);
		NewHelperDocument(0);
	}
	void TearDown() override
	{
		// The switch is set through a free function and outlives the fixture, so -1 is put back
		// here. Otherwise the 1 from SetUp, or the 0 that the baking test sets, would carry over
		// into later tests.
		SetDirectLightBakingSwitch(-1);
		EntityHelperTest::TearDown();
	}
	// Builds with an identity transform, so vectors in the result stay in the entity's own axes
	// and can be compared with the key values directly. A null bake pointer means the baking
	// settings are not asked for, and a null entity is passed on as it is.
	bool Build(CMapGameDataNode* entity, EntityLightDesc_t* desc, LightBakeSettings_t* bake = nullptr)
	{
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		return BuildLightDesc(desc, bake, entity, identity);
	}
};

TEST_F(EntityLightDescTest, ClassNamesGiveLightTypes)
{
	// The names are matched whole and without regard to case: LIGHT_CAPSULE gives 1 like
	// light_omni, while light_omni2 gives 0 although it begins with a known name. A null name also
	// gives 0 instead of being read.
	const struct
	{
		const char* name;
		int32 type;
	} cases[] = {{"light_omni", 1}, {"LIGHT_CAPSULE", 1}, {"light_directional", 2}, {"light_environment", 2},
		{"light_spot", 3}, {"light_ortho", 4}, {"light_omni2", 0}, {"info_target", 0}, {nullptr, 0}};
	for (const auto& c : cases)
		EXPECT_EQ(GetLightTypeFromClassName(c.name), c.type) << (c.name ? c.name : "null");
}

TEST_F(EntityLightDescTest, ASpotWithoutKeysHasTheDefaultsAndTheAttenuationScale)
{
	CMapGameDataNode* spot = AddEntity("light_spot");
	EntityLightDesc_t desc;
	ASSERT_TRUE(Build(spot, &desc));
	EXPECT_EQ(desc.m_Type, LIGHT_TYPE_SPOT);
	// Without a color key the light is black, so the attenuation scale cannot show until the color
	// key is set below.
	EXPECT_EQ(desc.m_Color.x, 0.0f);
	EXPECT_EQ(desc.m_flKeyRange, 1024.0f);
	EXPECT_EQ(desc.m_Range, 1024.0f);
	EXPECT_EQ(desc.m_InnerConeAngle, 45.0f);
	EXPECT_EQ(desc.m_OuterConeAngle, 45.0f);
	EXPECT_EQ(desc.m_Attenuation0, 0.0f);
	EXPECT_EQ(desc.m_Attenuation1, 0.0f);
	EXPECT_EQ(desc.m_Attenuation2, 1.0f);
	// The mask keeps the low four bits, where the attenuation flags sit, so that other flags of
	// the light do not disturb the comparison. The linear flag is absent because its term is 0.
	EXPECT_EQ(desc.m_nFlags & 0xF, LIGHT_ATTEN_QUADRATIC | LIGHT_ATTEN_ALWAYS);
	EXPECT_EQ(desc.m_nCascadeCount, 1);
	EXPECT_FLOAT_EQ(desc.m_flCascadeCrossFade, 0.1f);

	// A white spot: both colours scaled by 10000 x quadratic + 100 x linear + constant.
	spot->SetKeyValue("color", "255 255 255");
	ASSERT_TRUE(Build(spot, &desc));
	EXPECT_FLOAT_EQ(desc.m_Color.x, 10000.0f);
	spot->SetKeyValue("attenuation1", "0.5");
	ASSERT_TRUE(Build(spot, &desc));
	// 10000 x 1 + 100 x 0.5 + 0 = 10050. The quadratic term still has its default of 1, since
	// setting the linear key does not replace it.
	EXPECT_FLOAT_EQ(desc.m_Color.x, 10050.0f);
	EXPECT_FLOAT_EQ(desc.m_SecondaryColor.y, 10050.0f);
	EXPECT_EQ(desc.m_nFlags & 0xF, LIGHT_ATTEN_LINEAR | LIGHT_ATTEN_QUADRATIC | LIGHT_ATTEN_ALWAYS);
}

TEST_F(EntityLightDescTest, AllTermsBelowTheThresholdMakeTheConstantOne)
{
	// The quadratic 0.0001 counts as zero, and the other two terms are zero by default. A light
	// with no term left would have a scale of 0 and turn black, so the constant term becomes 1 and
	// the scale is 10000 x 0 + 100 x 0 + 1 = 1.
	CMapGameDataNode* omni = AddEntity("light_omni", {{"attenuation2", "0.0001"}, {"color", "255 0 0"}});
	EntityLightDesc_t desc;
	ASSERT_TRUE(Build(omni, &desc));
	EXPECT_EQ(desc.m_Attenuation0, 1.0f);
	EXPECT_EQ(desc.m_Attenuation2, 0.0f);
	EXPECT_FLOAT_EQ(desc.m_Color.x, 1.0f);
}

TEST_F(EntityLightDescTest, ACapsuleHasNoConeItsColourAsIndirectColourAndNoShadows)
{
	// The keys ask for shadows and for a green second colour on purpose: a capsule ignores the
	// first outright, and ignores the second until use_secondary_color is set.
	CMapGameDataNode* capsule = AddEntity("light_capsule",
		{{"color", "255 0 0"}, {"castshadows", "1"}, {"secondary_color", "0 255 0"}, {"capsule_length", "10"}});
	EntityLightDesc_t desc;
	ASSERT_TRUE(Build(capsule, &desc));
	EXPECT_TRUE(desc.m_bCapsule);
	EXPECT_EQ(desc.m_InnerConeAngle, 0.0f);
	EXPECT_EQ(desc.m_OuterConeAngle, 0.0f);
	EXPECT_EQ(desc.m_nCastShadows, 0);
	EXPECT_EQ(desc.m_SecondaryColor.x, desc.m_Color.x);
	EXPECT_EQ(desc.m_SecondaryColor.y, 0.0f);
	// The capsule's length travels in the up vector. With the identity transform from Build, a
	// length of 10 appears unchanged as z = 10.
	EXPECT_FLOAT_EQ(desc.m_vUp.z, 10.0f);

	capsule->SetKeyValue("use_secondary_color", "1");
	ASSERT_TRUE(Build(capsule, &desc));
	EXPECT_EQ(desc.m_SecondaryColor.x, 0.0f);
	EXPECT_GT(desc.m_SecondaryColor.y, 0.0f);
}

// Height of the map = map width x light height / light width, with a default map width of 2048.
// For 512 by 256 this is 2048 x 256 / 512 = 1024. For 512 by 100000 it would be 400000 and is held
// at 16384. For 512 by 0.01 with a map width of 1024 it would be 0.02 and is raised to 1, so no
// map has an empty side.
TEST_F(EntityLightDescTest, AnOrthographicLightDerivesItsShadowMapFromItsAspect)
{
	const struct
	{
		const char* width;
		const char* height;
		const char* mapWidth;
		int32 expectedWidth;
		int32 expectedHeight;
	} cases[] = {
		{"512", "100000", nullptr, 2048, 16384},
		{"512", "256", nullptr, 2048, 1024},
		{"512", "0.01", "1024", 1024, 1},
	};
	for (const auto& c : cases)
	{
		CMapGameDataNode* ortho = AddEntity("light_ortho", {{"ortholightwidth", c.width}, {"ortholightheight", c.height}});
		if (c.mapWidth)
			ortho->SetKeyValue("shadowtexturewidth", c.mapWidth);
		EntityLightDesc_t desc;
		ASSERT_TRUE(Build(ortho, &desc));
		EXPECT_EQ(desc.m_nShadowMapWidth, c.expectedWidth) << c.height;
		EXPECT_EQ(desc.m_nShadowMapHeight, c.expectedHeight) << c.height;
	}
}

TEST_F(EntityLightDescTest, CascadeResolutionsAreTruncatedAndHeldToWholeNumbers)
{
	// The fraction is cut towards zero, so -3.9 gives -3 and not -4. Converting a float outside
	// the int32 range is undefined in C++, so large values and infinities must be held at the
	// limits, and a NaN becomes 0, before the conversion.
	const struct
	{
		const char* text;
		int32 expected;
	} cases[] = {{"1024.7", 1024}, {"-3.9", -3}, {"1e20", INT32_MAX}, {"-1e20", INT32_MIN}, {"1e999", INT32_MAX},
		{"nan", 0}};
	for (const auto& c : cases)
	{
		CMapGameDataNode* sun = AddEntity("light_environment", {{"shadowcascaderesolution2", c.text}});
		EntityLightDesc_t desc;
		ASSERT_TRUE(Build(sun, &desc));
		EXPECT_EQ(desc.m_nCascadeResolutions[2], c.expected) << c.text;
		// The key's trailing digit picks the array slot, so setting cascade 2 leaves cascade 0 at
		// 0.
		EXPECT_EQ(desc.m_nCascadeResolutions[0], 0) << c.text;
	}
}

TEST_F(EntityLightDescTest, AnOrthographicLightOfInfiniteSidesGetsASquareShadowMap)
{
	// Both sides read as infinity, and infinity divided by infinity is NaN. The aspect then counts
	// as 1, which gives the default width of 2048 for both sides instead of a height converted
	// from NaN.
	CMapGameDataNode* ortho = AddEntity("light_ortho", {{"ortholightwidth", "1e999"}, {"ortholightheight", "1e999"}});
	EntityLightDesc_t desc;
	ASSERT_TRUE(Build(ortho, &desc));
	EXPECT_EQ(desc.m_nShadowMapWidth, 2048);
	EXPECT_EQ(desc.m_nShadowMapHeight, 2048);
}

TEST_F(EntityLightDescTest, TheRangeIsRaisedToOneAndCutAtTheWorldDiagonal)
{
	// The world is a cube from -g_flConfigMaxCoord to +g_flConfigMaxCoord. Its side is twice that
	// value and its diagonal is the side times the square root of 3, so a longer range could not
	// reach anything more.
	const float limit = 2.0f * std::sqrt(3.0f) * g_flConfigMaxCoord;
	const struct
	{
		const char* range;
		float expected;
	} cases[] = {{"0", 1.0f}, {"-5", 1.0f}, {"300", 300.0f}, {"1e12", limit}};
	for (const auto& c : cases)
	{
		CMapGameDataNode* omni = AddEntity("light_omni", {{"range", c.range}});
		EntityLightDesc_t desc;
		ASSERT_TRUE(Build(omni, &desc));
		EXPECT_FLOAT_EQ(desc.m_flKeyRange, c.expected) << c.range;
	}
}

TEST_F(EntityLightDescTest, AShortColourTakesTheComponentsItGivesAndZeroForTheRest)
{
	// Components are given from 0 to 255 in sRGB and stored linear, so 128 has to go through the
	// curve and does not come out as about 0.5. In the table 511 gives the same 1.0 as 255, and
	// text that is no number gives 0.
	const float half = SRGBToLinear(128.0f / 255.0f);
	const struct
	{
		const char* text;
		Vector expected;
	} cases[] = {
		{"255 128 64", Vector(1.0f, half, SRGBToLinear(64.0f / 255.0f))},
		{"255 128", Vector(1.0f, half, 0.0f)},
		{"128", Vector(half, 0.0f, 0.0f)},
		{"511 128", Vector(1.0f, half, 0.0f)},
		{"nan", Vector(0.0f, 0.0f, 0.0f)},
		{"", Vector(0.0f, 0.0f, 0.0f)},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.text);
		// A directional light: no attenuation scale on its colour.
		CMapGameDataNode* sun = AddEntity("light_directional", {{"color", c.text}, {"bouncescale", "2"}});
		EntityLightDesc_t desc;
		ASSERT_TRUE(Build(sun, &desc));
		EXPECT_FLOAT_EQ(desc.m_Color.x, c.expected.x);
		EXPECT_FLOAT_EQ(desc.m_Color.y, c.expected.y);
		EXPECT_FLOAT_EQ(desc.m_Color.z, c.expected.z);
		// Without a second colour the indirect colour is the direct one times bouncescale, here 2.
		EXPECT_FLOAT_EQ(desc.m_SecondaryColor.y, 2.0f * c.expected.y);

		// The same texts are read again through secondary_color, so that both keys are held to one
		// rule for short and unreadable colours.
		CMapGameDataNode* capsule = AddEntity("light_capsule", {{"use_secondary_color", "1"}, {"secondary_color", c.text}});
		ASSERT_TRUE(Build(capsule, &desc));
		// A point light: both colours carry the attenuation scale of 10000 for the default quadratic term.
		EXPECT_FLOAT_EQ(desc.m_SecondaryColor.x, 10000.0f * c.expected.x);
		EXPECT_FLOAT_EQ(desc.m_SecondaryColor.y, 10000.0f * c.expected.y);
		EXPECT_FLOAT_EQ(desc.m_SecondaryColor.z, 10000.0f * c.expected.z);
	}
}

TEST_F(EntityLightDescTest, ANonLightClassGivesNoDescription)
{
	CMapGameDataNode* target = AddEntity("info_target", {{"color", "255 255 255"}});
	EntityLightDesc_t desc;
	EXPECT_FALSE(Build(target, &desc));
	// The class decides before the keys are used: the entity has a white color key, yet the
	// description stays at type 0 and black.
	EXPECT_EQ(desc.m_Type, 0);
	EXPECT_EQ(desc.m_Color.x, 0.0f);
	EXPECT_FALSE(Build(nullptr, &desc));
}

TEST_F(EntityLightDescTest, BakingSettingsAndTheDirectModeAdjustments)
{
	CMapGameDataNode* omni = AddEntity("light_omni", {{"directlight", "1"}, {"bakedshadowindex", "3"}});
	EntityLightDesc_t desc;
	LightBakeSettings_t bake;
	ASSERT_TRUE(Build(omni, &desc, &bake));
	// Mode 1 with indexing (the default) is reported as 3 and keeps indexing.
	EXPECT_EQ(bake.m_nDirectLightMode, 3);
	// Indexing decides between modes 1 and 3. Here directlight 1 with indexing on is reported as
	// 3, and further down directlight 3 with indexing off is reported as 1. The mode 1 flag is set
	// in the first case although the reported mode is 3.
	EXPECT_TRUE(desc.m_bBakedLightIndexing);
	EXPECT_TRUE(desc.m_nFlags & ENTITY_LIGHT_DIRECT_MODE_1);
	EXPECT_EQ(bake.m_nBakedShadowIndex, 3);
	EXPECT_EQ(bake.m_nShadowPriority, -1);
	EXPECT_FALSE(bake.m_bPrecomputedFieldsValid);
	EXPECT_EQ(bake.m_flPrecomputedMaxRange, -1.0f);

	omni->SetKeyValue("directlight", "3");
	omni->SetKeyValue("baked_light_indexing", "0");
	ASSERT_TRUE(Build(omni, &desc, &bake));
	EXPECT_EQ(bake.m_nDirectLightMode, 1);
	EXPECT_FALSE(desc.m_bBakedLightIndexing);

	// With direct-light baking off every direct mode is dynamic and no shadow slot is kept.
	SetDirectLightBakingSwitch(0);
	ASSERT_TRUE(Build(omni, &desc, &bake));
	EXPECT_EQ(bake.m_nDirectLightMode, 2);
	// The bakedshadowindex key still says 3, so 255 comes from the switch and not from the entity.
	EXPECT_EQ(bake.m_nBakedShadowIndex, 255);
}

TEST_F(EntityLightDescTest, PrecomputedFieldsAreReadOnlyWhenValid)
{
	CMapGameDataNode* omni = AddEntity("light_omni",
		{{"precomputedmaxrange", "77"}, {"precomputedobborigin", "1 2 3"}, {"precomputedobbangles", "0 90 0"}});
	LightBakeSettings_t bake;
	ReadLightBakeSettings(&bake, omni);
	// The range key says 77, but without precomputedfieldsvalid the marker -1 and a zero box stay
	// in place, so stale precomputed values cannot be taken for current ones.
	EXPECT_EQ(bake.m_flPrecomputedMaxRange, -1.0f);
	EXPECT_EQ(bake.m_vPrecomputedBoxOrigin.y, 0.0f);
	omni->SetKeyValue("precomputedfieldsvalid", "1");
	ReadLightBakeSettings(&bake, omni);
	EXPECT_EQ(bake.m_flPrecomputedMaxRange, 77.0f);
	EXPECT_EQ(bake.m_vPrecomputedBoxOrigin.y, 2.0f);
	// A turn of 90 degrees about z gives a quaternion with z = sin(45 degrees) = sqrt(0.5). The
	// sign is dropped because a quaternion and its negative stand for the same rotation.
	EXPECT_NEAR(std::fabs(bake.m_qPrecomputedBoxRotation.z), std::sqrt(0.5f), 1e-5f);
}

TEST_F(EntityLightDescTest, IntensityFollowsTheBrightnessUnits)
{
	// The four arguments passed below are 3, 4, 5 and 6, all different, so each expected value
	// shows which of them its unit uses. Candelas, for example, give 8 x 6 / 4 = 12, and the
	// legacy unit gives 7 x 3 = 21. The unknown unit 9 gives 0 even though a brightness is set.
	const struct
	{
		const char* units;
		const char* key;
		const char* value;
		float expected;
	} cases[] = {
		{"0", "brightness", "1", 2.0f * 3.0f},
		{"1", "brightness_lumens", "100", 100.0f / 4.0f},
		{"2", "brightness_nits", "10", 10.0f * (5.0f * 3.1415927f * 0.00064516f) / 4.0f},
		{"3", "brightness_legacy", "7", 7.0f * 3.0f},
		{"4", "brightness_candelas", "8", 8.0f * 6.0f / 4.0f},
		{"9", "brightness", "1", 0.0f},
	};
	for (const auto& c : cases)
	{
		CMapGameDataNode* light = AddEntity("light_omni2", {{"brightness_units", c.units}, {c.key, c.value}});
		EXPECT_NEAR(ComputeLightIntensity(light, 3.0f, 4.0f, 5.0f, 6.0f), c.expected, 1e-5f) << c.units;
	}
}

TEST_F(EntityLightDescTest, KeyTextsReadTheSameUnderACommaLocale)
{
	const char* previous = std::setlocale(LC_NUMERIC, nullptr);
	// A later setlocale call may overwrite the string behind the returned pointer, so the name is
	// copied before the locale is changed.
	const std::string saved = previous ? previous : "C";
	// A failed setlocale leaves the locale as it was, so skipping here needs no restoring. French
	// is tried only when German is not installed.
	if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
		GTEST_SKIP() << "no comma locale on this machine";
	CMapGameDataNode* spot = AddEntity("light_spot", {{"innerconeangle", "12.5"}, {"range", "300.25"}});
	EntityLightDesc_t desc;
	const bool built = Build(spot, &desc);
	// The locale is restored before the first assertion, because a failing ASSERT returns from the
	// test at once and would leave the comma locale set for the tests that follow.
	std::setlocale(LC_NUMERIC, saved.c_str());
	ASSERT_TRUE(built);
	EXPECT_FLOAT_EQ(desc.m_InnerConeAngle, 12.5f);
	EXPECT_FLOAT_EQ(desc.m_flKeyRange, 300.25f);
}

TEST_F(EntityLightDescTest, ClassicLightsSplitIntoRenderRecordsPlacedByTheInstance)
{
	CMapGameDataNode* omni = AddEntity("light_omni", {{"color", "255 255 255"}});
	BarnLight_t records[8];
	// An omni light becomes six records and a spot one. The result is all or nothing: with room
	// for only 5, the omni reports 0 and not a partial 5.
	EXPECT_EQ(BuildLightRenderDescs(records, 8, nullptr, omni, CMapInstancePath(), 0), 6);
	EXPECT_EQ(BuildLightRenderDescs(records, 5, nullptr, omni, CMapInstancePath(), 0), 0);
	CMapGameDataNode* spot = AddEntity("light_spot");
	EXPECT_EQ(BuildLightRenderDescs(records, 8, nullptr, spot, CMapInstancePath(), 0), 1);
	CMapGameDataNode* target = AddEntity("info_target");
	EXPECT_EQ(BuildLightRenderDescs(records, 8, nullptr, target, CMapInstancePath(), 0), 0);
}
