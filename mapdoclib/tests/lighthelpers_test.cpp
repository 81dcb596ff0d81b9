// Light helpers: light styles, the preview scene light with its fades and render attributes, the sky-light keys and
// the sky attributes they give a light.
#include "entityhelpertestsupport.h"

#include <mapdoclib/entities/entitylightdesc.h>
#include <mapdoclib/entities/lighthelpers.h>

#include <gtest/gtest.h>
#include <logtestsupport/logcapture.h>
#include <modeltestsupport/testtoolresources.h>

#include <cfloat>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Letters count from a = 0 to z = 25, each step worth 0.083333328, so 'm' is 12 × 0.083333328 =
// 0.99999994, one float step below 1.
constexpr float kM = 0.99999994f;

// An absent token gives -12345, a value no expectation here uses, so a missing attribute shows up
// as a failed comparison instead of a null dereference.
float Vector4At(const PreviewSceneLight_t* light, uint32 token, int lane)
{
	const RenderVectorValue_t* value = light->m_VectorAttributes.Find(token);
	return value ? value->Float(lane) : -12345.0f;
}
} // namespace

// Ten letters a second put time 0.05 halfway between the first two letters, so "mamamamamama"
// gives half of 'm'. "az" lasts 0.2 s, so time 0.1 is 'z' (25 × 0.083333328, about 2.083) and time
// 0.2 is back at 'a'. Brightness may therefore exceed 1.
TEST(LightStyles, PatternsBlendLinearlyBetweenLettersTenTimesASecond)
{
	const struct
	{
		const char* pattern;
		float time;
		float expected;
	} cases[] = {
		{"m", 0.0f, kM},
		{"mamamamamama", 0.0f, kM},
		{"mamamamamama", 0.1f, 0.0f},
		{"mamamamamama", 0.05f, kM * 0.5f},
		{"az", 0.0f, 0.0f},
		{"az", 0.1f, 25.0f * 0.083333328f},
		{"az", 0.2f, 0.0f},
		{"az", -3.0f, 0.0f},
		// Letters outside a..z are clamped.
		{"A~", 0.0f, 0.0f},
		{"~a", 0.0f, 25.0f * 0.083333328f},
	};
	// The tolerance is needed because times such as 0.05 have no exact float value, so the blend
	// lands only close to the expected fraction.
	for (const auto& c : cases)
		EXPECT_NEAR(CLightHelper::ComputeStyleBrightness(c.pattern, c.time), c.expected, 1e-5f) << c.pattern << " " << c.time;
}

// Twelve letters at ten a second make the 1.2 s period, and 72000 periods are 86400 s. Near that
// value neighbouring floats are 1/128 s apart, so the 0.1 s offset is no longer exact and the
// tolerance is wider than in the blending test.
TEST(LightStyles, LongRunningStylesWrapAtThePatternsPeriod)
{
	// A day of style time lands on the same frames as its remainder modulo the period.
	const float period = 1.2f;
	const float early = CLightHelper::ComputeStyleBrightness("mamamamamama", 0.1f);
	const float late = CLightHelper::ComputeStyleBrightness("mamamamamama", 0.1f + period * 72000.0f);
	EXPECT_NEAR(early, late, 1e-3f);
	// Floats near 3e9 are 256 s apart, far more than the 0.2 s period of "az", so no particular
	// phase can be expected. What must hold is that the result stays between the pattern's 'a' and
	// 'z', even with ten times as many frames as a 32-bit index could count.
	const float huge = CLightHelper::ComputeStyleBrightness("az", 3.0e9f);
	EXPECT_GE(huge, 0.0f);
	EXPECT_LE(huge, 25.0f * 0.083333328f);
}

TEST(LightStyles, StyleTimesWithoutAFrameShowTheFirstLetter)
{
	// A frame time that is no number (or a clock run past the float range) leaves no frame to wrap: like a negative
	// time it shows the pattern's first letter, instead of a frame index made of no number.
	const float noFrame[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
		std::numeric_limits<float>::infinity(), FLT_MAX};
	// Both letter orders are tried for each time: "za" must give the brightness of 'z' and "az"
	// that of 'a', so a constant answer such as 0 could not pass.
	for (const float time : noFrame)
	{
		EXPECT_EQ(CLightHelper::ComputeStyleBrightness("za", time), 25.0f * 0.083333328f) << time;
		EXPECT_EQ(CLightHelper::ComputeStyleBrightness("az", time), 0.0f) << time;
	}
	EXPECT_EQ(CLightHelper::ComputeStyleBrightness("za", -std::numeric_limits<float>::infinity()), 25.0f * 0.083333328f);
}

// The helper is made on its own, with no entity attached, so its style stays 0 and no pattern is
// active. The pattern lookup is static and needs no helper; an index past the last animated style
// gives null, which callers have to expect.
TEST(LightStyles, OnlyStylesTwoToElevenAndPatternsAnimate)
{
	CLightHelper helper;
	EXPECT_EQ(helper.GetActivePattern(), nullptr);
	helper.OnKeyValueChanged("style", "1");
	// Without an entity owner keys are ignored.
	EXPECT_EQ(helper.GetStyle(), 0);
	EXPECT_STREQ(CLightHelper::GetStylePattern(4), "mamamamamama");
	EXPECT_EQ(CLightHelper::GetStylePattern(12), nullptr);
}

// Each test runs with the baking switch at 1 and a fresh document. The switch is set through a
// free function and outlives the fixture object, so TearDown puts it back to -1 to keep it from
// reaching tests of other fixtures.
class LightHelperTest : public EntityHelperTest
{
protected:
	void SetUp() override
	{
		EntityHelperTest::SetUp();
		SetDirectLightBakingSwitch(1);
		NewHelperDocument(3);
	}
	void TearDown() override
	{
		SetDirectLightBakingSwitch(-1);
		EntityHelperTest::TearDown();
	}
	// Attach hands back a base helper pointer, so the cast relies on the helper class "light"
	// producing a CLightHelper.
	CLightHelper* AddLight(CMapGameDataNode* entity)
	{
		auto* helper = static_cast<CLightHelper*>(Attach(entity, "light"));
		EXPECT_NE(helper, nullptr);
		return helper;
	}
	// The keys go straight to the helper in list order and do not pass through the entity's own
	// key values. Order matters where a later key overrides an earlier one.
	static void Keys(CBaseHelper* helper, std::initializer_list<std::pair<const char*, const char*>> keys)
	{
		for (const auto& key : keys)
			helper->OnKeyValueChanged(key.first, key.second);
	}
};

TEST_F(LightHelperTest, StylesOneAndTwelveStayStillAndStyleFourFlickers)
{
	CMapGameDataNode* entity = AddEntity("light_omni", {{"color", "255 255 255"}, {"directlight", "2"}});
	CLightHelper* helper = AddLight(entity);
	ASSERT_TRUE(helper->BuildSceneLight());
	// The unmodulated colour is the reference for a light without a style. It must be above zero,
	// or a dimmed light could not be told from a still one.
	const float base = helper->GetSceneLightEntry(0).m_vUnmodulatedColor.x;
	ASSERT_GT(base, 0.0f);
	for (const char* style : {"1", "12"})
	{
		Keys(helper, {{"style", style}});
		helper->Think(0.1f);
		EXPECT_EQ(helper->GetSceneLight(0)->m_vColor.x, base) << style;
	}
	Keys(helper, {{"style", "4"}});
	helper->Think(0.0f);
	const float first = helper->GetSceneLight(0)->m_vColor.x;
	helper->Think(0.1f);
	const float second = helper->GetSceneLight(0)->m_vColor.x;
	EXPECT_NE(first, second);
	// Style 4 alternates 'm' and 'a', so of two samples 0.1 s apart exactly one is black. The
	// check does not depend on which letter comes first, and a mere change of brightness would not
	// be enough to pass.
	EXPECT_TRUE((first == 0.0f) != (second == 0.0f));
	EXPECT_GT(helper->GetSceneLight(0)->m_nUpdateCount, 0);
	// A pattern key wins over the style.
	Keys(helper, {{"pattern", "az"}});
	EXPECT_STREQ(helper->GetActivePattern(), "az");
}

// A cookie is a texture named by a key: a name that leaves the game's content (a ".." component, an absolute path, a
// drive) is neither loaded by the helper, which says so naming the entity, nor looked up for the light's cookie index.
TEST_F(LightHelperTest, ACookieNamedOutsideTheGamesContentIsNeitherLoadedNorLookedUp)
{
	CTestToolResources resources;
	resources.Add("materials/cookie.ztex", nullptr);
	CEntityHelperQuietToolScene scene;
	// The resource and scene systems are global and the replacements are locals of this test, so
	// the previous ones are kept and put back at the end. The checks in between are EXPECTs, which
	// do not return early and so cannot skip that restore.
	IToolResourceSystem* previousResources = GetToolResourceSystem();
	IToolSceneSystem* previousScene = GetToolSceneSystem();
	SetToolResourceSystem(&resources);
	SetToolSceneSystem(&scene);
	CMapGameDataNode* entity = AddEntity("light_spot", {{"color", "255 255 255"}, {"directlight", "2"}});
	CLightHelper* helper = AddLight(entity);
	char id[32];
	std::snprintf(id, sizeof(id), "Entity %d names", entity->GetNodeID());
	for (const char* outside : {"../../outside/cookie.ztex", "materials/../../cookie.ztex", "/cookies/cookie.ztex",
			 "\\\\server\\cookie.ztex", "c:/cookies/cookie.ztex"})
	{
		// Lookups and the log are started afresh for each name, so a message or a load from one
		// name cannot count for the next.
		resources.m_Lookups.clear();
		testsupport::CLogCapture log;
		Keys(helper, {{"lightcookie", outside}});
		EXPECT_TRUE(log.Has(id) && log.Has(outside)) << outside << ": " << log.All();
		EXPECT_EQ(GetLightCookieIndex(outside), -1) << outside;
		// The list's front is read only when the check fails, which is exactly when the list has
		// an entry.
		EXPECT_TRUE(resources.m_Lookups.empty()) << outside << ": " << resources.m_Lookups.front();
	}
	// A name inside the content is loaded by the helper and looked up for the index.
	resources.m_Lookups.clear();
	Keys(helper, {{"lightcookie", "materials/cookie.ztex"}});
	// The index is -1 for this name too, so the return value cannot tell a refused name from one
	// that was looked up. The recorded lookups do: one load comes from the key change and one from
	// the index query.
	EXPECT_EQ(GetLightCookieIndex("materials/cookie.ztex"), -1);
	EXPECT_EQ(resources.m_Lookups, (std::vector<std::string>{"load materials/cookie.ztex", "load materials/cookie.ztex"}));
	SetToolSceneSystem(previousScene);
	SetToolResourceSystem(previousResources);
}

// A negative minimum counts back from the maximum: -100 with 500 gives 400, stored as 160000,
// while -900 would give -400 and is clamped to 0. A maximum of 0 means no fade, and then the
// minimum of 100 is dropped as well. 1e10 squared is 1e20, which a float can hold, so FLT_MAX in
// the last row comes from treating so large a maximum as unlimited and not from overflow.
TEST_F(LightHelperTest, FadeDistancesAreSquaredAndUnlimitedWithoutAMaximum)
{
	CMapGameDataNode* entity = AddEntity("light_spot", {{"color", "255 255 255"}, {"directlight", "2"}});
	CLightHelper* helper = AddLight(entity);
	const struct
	{
		const char* minDist;
		const char* maxDist;
		float minSq;
		float maxSq;
	} cases[] = {
		{"-100", "500", 400.0f * 400.0f, 500.0f * 500.0f},
		{"-900", "500", 0.0f, 500.0f * 500.0f},
		{"100", "0", FLT_MAX, FLT_MAX},
		{"100", "1e10", 100.0f * 100.0f, FLT_MAX},
	};
	for (const auto& c : cases)
	{
		Keys(helper, {{"fademindist", c.minDist}, {"fademaxdist", c.maxDist}});
		// The light is rebuilt for each row and fetched again by index, so no pointer is held from
		// one build to the next.
		ASSERT_TRUE(helper->BuildSceneLight());
		EXPECT_EQ(helper->GetSceneLight(0)->m_flFadeMinDistSq, c.minSq) << c.minDist << " " << c.maxDist;
		EXPECT_EQ(helper->GetSceneLight(0)->m_flFadeMaxDistSq, c.maxSq) << c.minDist << " " << c.maxDist;
	}
}

TEST_F(LightHelperTest, TheSceneLightCarriesFlagsAndModeAttributesWithoutSkyAttributes)
{
	CMapGameDataNode* entity = AddEntity("light_omni",
		{{"color", "255 255 255"}, {"directlight", "1"}, {"bouncelight", "2"}, {"castshadows", "1"}});
	CLightHelper* helper = AddLight(entity);
	Keys(helper, {{"minroughness", "0.25"}});
	ASSERT_TRUE(helper->BuildSceneLight());
	PreviewSceneLight_t* light = helper->GetSceneLight(0);
	EXPECT_TRUE(light->m_bCastShadows);
	EXPECT_TRUE(light->m_nFlags & 0x400000);
	// The minimum roughness travels in the fourth lane of its vector attribute.
	EXPECT_FLOAT_EQ(Vector4At(light, 0x230dbc02u, 3), 0.25f);
	// Baked direct light is previewed as dynamic light.
	EXPECT_EQ(*light->m_IntAttributes.Find(CUtlStringToken(0x68bf6d75u)), 2);
	EXPECT_EQ(*light->m_IntAttributes.Find(CUtlStringToken(0x33c70d35u)), 2);
	// Without a sky-light helper on the entity the sky attributes are absent, not zero. Find is
	// asked directly because Vector4At would hide the difference between a missing attribute and a
	// stored value.
	EXPECT_EQ(light->m_VectorAttributes.Find(0xe3e2f785u), nullptr);
	EXPECT_EQ(light->m_VectorAttributes.Find(0x7506b3e2u), nullptr);
}

// A false result is an ordinary answer here, and it leaves no light behind, so index 0 must not be
// read after it.
TEST_F(LightHelperTest, ALightWhoseDirectModeIsOffGetsNoSceneLight)
{
	CMapGameDataNode* entity = AddEntity("light_omni", {{"color", "255 255 255"}, {"directlight", "0"}});
	CLightHelper* helper = AddLight(entity);
	EXPECT_FALSE(helper->BuildSceneLight());
	EXPECT_EQ(helper->GetSceneLightCount(), 0);
}

TEST_F(LightHelperTest, ASkyLightHelperOnTheSameEntityFeedsTheSkyAttributes)
{
	// Straight down: angles pitch 90.
	CMapGameDataNode* entity = AddEntity("light_environment", {{"color", "255 255 255"}, {"directlight", "2"}});
	entity->SetAnglesValue(QAngle(90.0f, 0.0f, 0.0f));
	auto* sky = static_cast<CBakeSkyLightHelper*>(Attach(entity, "bakeskylight"));
	ASSERT_NE(sky, nullptr);
	// The sky helper has all its keys before the light is built, because the build is the step
	// after which the test expects them among the light's attributes.
	Keys(sky, {{"skycolor", "255 255 255"}, {"skyintensity", "2"}, {"brightnessscale", "0.5"},
		{"skyambientbounce", "0 0 0 0"}, {"skytexture", "skies/day.zmat"}, {"sunlightminbrightness", "16"}});
	CLightHelper* helper = AddLight(entity);
	ASSERT_TRUE(helper->BuildSceneLight());
	PreviewSceneLight_t* light = helper->GetSceneLight(0);
	// Bounce weight 0: each channel is (0, 0, 0, K).
	for (uint32 token : {0xe3e2f785u, 0xa9844f8bu, 0xbf7a0f9au})
	{
		EXPECT_FLOAT_EQ(Vector4At(light, token, 2), 0.0f);
		// K is the sky colour after scaling: white is 1, times intensity 2, times brightness scale
		// 0.5, which is 1.
		EXPECT_FLOAT_EQ(Vector4At(light, token, 3), 1.0f);
	}
	EXPECT_FLOAT_EQ(Vector4At(light, 0x7506b3e2u, 0), 1.0f);
	EXPECT_FLOAT_EQ(Vector4At(light, 0x2988f7dfu, 1), 16.0f);
	// These two follow the brightness scale of 0.5 alone; with the intensity of 2 they would be 1.
	EXPECT_FLOAT_EQ(Vector4At(light, 0x93b59797u, 0), 0.5f);
	EXPECT_FLOAT_EQ(Vector4At(light, 0xc3171f3eu, 0), 0.5f);
	ASSERT_NE(light->m_StringAttributes.Find(CUtlStringToken(0xe7bca851u)), nullptr);
	EXPECT_STREQ(light->m_StringAttributes.Find(CUtlStringToken(0xe7bca851u))->Get(), "skies/day.zmat");
}

// All colours are grey, so the three channels must come out equal and one set of expectations
// serves for each. With a bounce weight of 1 the mix reaches the third lane as well as the fourth,
// whereas a weight of 0 leaves the third lane at zero.
TEST(SkyChannelAttributes, BounceLightAndTheLightsDirectionMixIntoEachChannel)
{
	const float bounce[4] = {0.5f, 0.5f, 0.5f, 1.0f};
	float channels[3][4];
	ComputeSkyChannelAttributes(Vector(1, 1, 1), bounce, Vector(2, 2, 2), -1.0f, channels);
	for (const auto& channel : channels)
	{
		EXPECT_FLOAT_EQ(channel[0], 0.0f);
		EXPECT_FLOAT_EQ(channel[1], 0.0f);
		EXPECT_FLOAT_EQ(channel[2], 0.75f);
		EXPECT_FLOAT_EQ(channel[3], 1.25f);
	}
}

TEST(BakeSkyLightHelper, KeysGiveTheLinearSkyValues)
{
	CBakeSkyLightHelper sky;
	EXPECT_FALSE(sky.ReplacesDefaultBox());
	EXPECT_EQ(sky.GetSunlightMinBrightness(), 32.0f);
	sky.OnKeyValueChanged("skycolor", "255 0 0");
	// The mixed case is deliberate: key names match whatever their case.
	sky.OnKeyValueChanged("SkyIntensity", "3");
	sky.OnKeyValueChanged("skyambientbounce", "255 255 255 51");
	sky.OnKeyValueChanged("skybouncescale", "2");
	sky.OnKeyValueChanged("brightnessscale", "0.5");
	sky.OnKeyValueChanged("skytexturescale", "4");
	// Red 255 is 1, times intensity 3, times brightness scale 0.5, which is 1.5. The brightness
	// scale also enters the other scales: bounce 2 × 0.5 = 1, texture 4 × 0.5 = 2, and direct,
	// with no key of its own, 1 × 0.5.
	EXPECT_FLOAT_EQ(sky.GetSkyColor().x, 1.5f);
	EXPECT_FLOAT_EQ(sky.GetSkyColor().y, 0.0f);
	float bounce[4];
	sky.GetAmbientBounceColor(bounce);
	EXPECT_FLOAT_EQ(bounce[0], 1.0f);
	// The fourth component is a plain fraction, 51 / 255 = 0.2.
	EXPECT_FLOAT_EQ(bounce[3], 0.2f);
	EXPECT_FLOAT_EQ(sky.GetBounceScale(), 1.0f);
	EXPECT_FLOAT_EQ(sky.GetDirectScale(), 0.5f);
	EXPECT_FLOAT_EQ(sky.GetSkyTextureScale(), 2.0f);
	// Switching a light off forces its scale to 0, whatever the scale keys said before.
	sky.OnKeyValueChanged("skybouncelight", "0");
	sky.OnKeyValueChanged("skydirectlight", "0");
	EXPECT_EQ(sky.GetBounceScale(), 0.0f);
	EXPECT_EQ(sky.GetDirectScale(), 0.0f);
}

// A key text that does not parse as its type keeps the helper's setting and is logged with the key; "nan" is kept
// out of the settings that become squared distances and render attributes.
TEST_F(LightHelperTest, DamagedLightKeysKeepTheCurrentSettingAndAreLogged)
{
	CMapGameDataNode* entity = AddEntity("light_omni", {{"color", "255 255 255"}, {"directlight", "2"}});
	CLightHelper* helper = AddLight(entity);
	// These good values come first so that a rejected text has something to preserve; falling back
	// to a default or to zero would be noticed below.
	Keys(helper, {{"style", "4"}, {"fademaxdist", "500"}, {"minroughness", "0.25"}, {"rendertocubemaps", "0"}});
	const struct
	{
		const char* key;
		const char* value;
	} cases[] = {
		{"style", "6x"},
		{"fademaxdist", "500 units"},
		{"fademaxdist", "nan"},
		{"minroughness", "nan"},
		{"rendertocubemaps", "2"},
	};
	for (const auto& c : cases)
	{
		testsupport::CLogCapture log;
		helper->OnKeyValueChanged(c.key, c.value);
		EXPECT_EQ(helper->GetStyle(), 4) << c.key << "=" << c.value;
		EXPECT_EQ(helper->GetFadeMaxDist(), 500.0f) << c.key << "=" << c.value;
		// A stored NaN would fail this check too, since NaN compares unequal to everything.
		EXPECT_EQ(helper->GetMinRoughness(), 0.25f) << c.key << "=" << c.value;
		EXPECT_FALSE(helper->GetRenderToCubeMaps()) << c.key << "=" << c.value;
		// The log line is demanded only for texts that fail to parse; for "nan" the test asks just
		// that the setting stays.
		if (std::string(c.value) != "nan")
		{
			EXPECT_TRUE(log.Contains(std::string("key=\"") + c.key + "\"")) << log.All();
		}
	}
	ASSERT_TRUE(helper->BuildSceneLight());
	EXPECT_EQ(helper->GetSceneLight(0)->m_flFadeMaxDistSq, 500.0f * 500.0f);
	// Words are booleans too.
	Keys(helper, {{"rendertocubemaps", "yes"}});
	EXPECT_TRUE(helper->GetRenderToCubeMaps());
}

// The rows cover a component above 255, one below 0, too few components, trailing text and a
// switch that is neither 0 nor 1. A bad colour must be dropped whole: taking the leading 0 of "0
// 255" would turn the red channel from 2 (1 × intensity 2) to 0.
TEST(BakeSkyLightHelper, DamagedSkyKeysKeepTheCurrentValues)
{
	CBakeSkyLightHelper sky;
	sky.OnKeyValueChanged("skycolor", "255 0 0");
	sky.OnKeyValueChanged("skyintensity", "2");
	sky.OnKeyValueChanged("skyambientbounce", "0 0 255 255");
	sky.OnKeyValueChanged("skybouncelight", "1");
	const struct
	{
		const char* key;
		const char* value;
	} cases[] = {
		{"skycolor", "300 0 0"},
		{"skycolor", "0 255"},
		{"skycolor", "0 255 0 junk"},
		{"skyintensity", "nan"},
		{"skyintensity", "3 bright"},
		{"skyambientbounce", "-1 0 0"},
		{"skybouncelight", "2"},
	};
	for (const auto& c : cases)
	{
		testsupport::CLogCapture log;
		sky.OnKeyValueChanged(c.key, c.value);
		EXPECT_FLOAT_EQ(sky.GetSkyColor().x, 2.0f) << c.key << "=" << c.value;
		EXPECT_FLOAT_EQ(sky.GetSkyColor().y, 0.0f) << c.key << "=" << c.value;
		float bounce[4];
		sky.GetAmbientBounceColor(bounce);
		EXPECT_FLOAT_EQ(bounce[0], 0.0f) << c.key << "=" << c.value;
		EXPECT_FLOAT_EQ(bounce[2], 1.0f) << c.key << "=" << c.value;
		EXPECT_FLOAT_EQ(sky.GetBounceScale(), 1.0f) << c.key << "=" << c.value;
	}
}

TEST_F(LightHelperTest, TheLightAddsTheWholeWorldToTheFullExtentOnly)
{
	CMapGameDataNode* entity = AddEntity("light_omni");
	CLightHelper* helper = AddLight(entity);
	// Cleared boxes are invalid until something is added, so a box still invalid after the call
	// was not touched.
	BoundingBox_t full, world, local, display;
	full.Clear();
	world.Clear();
	local.Clear();
	display.Clear();
	helper->AddToBounds(full, world, local, display);
	EXPECT_LE(full.m_vMinBounds.x, -4096.0f);
	EXPECT_GE(full.m_vMaxBounds.z, 4096.0f);
	EXPECT_FALSE(world.IsValid());
	EXPECT_FALSE(display.IsValid());
}

TEST_F(LightHelperTest, TheTruncationErrorIsShownForSelectedPointAndSpotLights)
{
	CMapGameDataNode* entity = AddEntity("light_omni", {{"color", "255 255 255"}, {"range", "50"}});
	CLightHelper* helper = AddLight(entity);
	CUtlString text;
	helper->FormatTruncationError(&text);
	EXPECT_TRUE(text.IsEmpty());
	entity->SetSelected(1);
	helper->FormatTruncationError(&text);
	ASSERT_FALSE(text.IsEmpty());
	// Finding the text at position 0 is a starts-with test; the ideal range that follows is left
	// open.
	EXPECT_EQ(std::string(text.Get()).rfind("Truncation Error 4.0000\nIdeal Range ", 0), 0u) << text.Get();
}

TEST_F(LightHelperTest, AnIdealRangeBeyondTheWholeNumbersIsShownAsTheLargestOne)
{
	// A constant term leaves the falloff unbounded by the range, so the ideal range follows the brightness alone.
	CMapGameDataNode* entity = AddEntity("light_omni",
		{{"color", "255 255 255"}, {"brightness", "1e30"}, {"range", "50"}, {"attenuation0", "1"}});
	entity->SetSelected(1);
	CLightHelper* helper = AddLight(entity);
	CUtlString text;
	helper->FormatTruncationError(&text);
	const std::string shown = text.Get();
	const size_t at = shown.find("\nIdeal Range ");
	ASSERT_NE(at, std::string::npos) << shown;
	// The searched label is 13 characters long including its line break, so the rest of the text
	// is the number alone. A brightness of 1e30 asks for a range no 32-bit integer holds, and the
	// display must stop at 2147483647.
	EXPECT_EQ(shown.substr(at + 13), std::to_string(INT32_MAX)) << shown;
}
