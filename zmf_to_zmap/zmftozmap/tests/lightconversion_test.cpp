// The first stage of the light conversion: old light blocks rewritten with the new engine's keys.
#include "../lightconversion.h"
#include "lighttestsupport.h"
#include "zmftozmaptestsupport.h"

#include <logtestsupport/logcapture.h>

#include <cfloat>
#include <cstring>
#include <string>

TEST_F(ZmfConverterTest, PointLightsBecomeOmniLightsWithColourRangeAndSwitches)
{
	// The colour, range and shadow keys are the same for both mods; only the last two checks
	// depend on the mod's name.
	for (const bool brix : {true, false})
	{
		SCOPED_TRACE(brix);
		UseOldMod(brix ? "brix" : "othermod");
		ZmfLightBlock_t block("\"classname\" \"light\"\n\"_light\" \"255 255 255 200\"\n\"_distance\" \"300\"\n");
		ConvertPointLight(block.Get());
		EXPECT_EQ(block.Key("classname"), "light_omni");
		// The brightness 200 makes a linear intensity of 200 / 255 = 0.784 in each component. That
		// is rounded up to a brightness of 1, and the colour encodes the rest: 0.784 to the power
		// 1 / 2.2, times 255, is 228.
		EXPECT_EQ(block.Key("color"), "228 228 228");
		EXPECT_EQ(block.Key("brightness"), "1.000000");
		EXPECT_FLOAT_EQ(block->GetFloat("range"), 300.0f);
		EXPECT_NEAR(block->GetFloat("attenuation0"), 10000.0f, 0.5f);
		EXPECT_LT(block->GetFloat("attenuation1"), 0.0f);
		EXPECT_GT(block->GetFloat("attenuation2"), 0.0f);
		EXPECT_EQ(block.Key("directlight"), "1");
		EXPECT_EQ(block.Key("indirectlight"), "1");
		EXPECT_EQ(block.Key("castshadows"), "2");
		EXPECT_EQ(block.Key("baked_light_indexing"), brix ? "0" : "<none>");
		EXPECT_EQ(block.Key("renderspecular"), brix ? "0" : "<none>");
	}
}

TEST_F(ZmfConverterTest, BlackLightsKeepABlackColourAndNoBrightness)
{
	ZmfLightBlock_t block("\"classname\" \"light\"\n\"_light\" \"0 0 0 0\"\n");
	ConvertPointLight(block.Get());
	// The brightness is the largest component rounded up, here 0, and the colour is normally
	// divided by it. Black must come out as plain zeros and not as the result of 0 / 0.
	EXPECT_EQ(block.Key("color"), "0 0 0");
	EXPECT_EQ(block.Key("brightness"), "0.000000");
}

TEST_F(ZmfConverterTest, SpotLightConesAndPitch)
{
	struct LightSpotCase_t
	{
		const char* m_pKeys;
		float m_flInner, m_flOuter;
	};
	// The outer cone is limited first and the inner one is measured against the result. With 90
	// and 89, the outer becomes 88 and the inner 87; with 80 and 100, the outer becomes 88 and the
	// inner, already below 87, stays at 80.
	const LightSpotCase_t cases[] = {
		{"\"_inner_cone\" \"45\"\n\"_cone\" \"60\"\n", 45.0f, 60.0f},
		// The outer cone is at most 88, the inner at most one below the outer.
		{"\"_inner_cone\" \"80\"\n\"_cone\" \"100\"\n", 80.0f, 88.0f},
		{"\"_inner_cone\" \"90\"\n\"_cone\" \"89\"\n", 87.0f, 88.0f},
	};
	for (const LightSpotCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pKeys);
		ZmfLightBlock_t block(std::string("\"classname\" \"light_spot\"\n\"_light\" \"255 255 255 255\"\n"
										  "\"_exponent\" \"3\"\n\"pitch\" \"-45\"\n\"angles\" \"0 90 0\"\n") +
			c.m_pKeys);
		ConvertSpotLight(block.Get());
		EXPECT_EQ(block.Key("classname"), "light_spot");
		EXPECT_FLOAT_EQ(block->GetFloat("innerconeangle"), c.m_flInner);
		EXPECT_FLOAT_EQ(block->GetFloat("outerconeangle"), c.m_flOuter);
		EXPECT_FLOAT_EQ(block->GetFloat("falloff"), 3.0f);
		// The old pitch key is folded into the angles and turned round.
		EXPECT_EQ(block.Key("angles"), "45 90 0");
		// Pitch -45 takes the place of the first angle and is then negated, giving 45. The key has
		// to go, because the angles now hold its value.
		EXPECT_FALSE(block.Has("pitch"));
		EXPECT_EQ(block.Key("color"), "255 255 255");
		EXPECT_EQ(block.Key("castshadows"), "2");
	}
}

TEST_F(ZmfConverterTest, DirectionalLightsTakeTheirColourKeyAsItIs)
{
	for (const bool brix : {true, false})
	{
		SCOPED_TRACE(brix);
		UseOldMod(brix ? "brix" : "othermod");
		ZmfLightBlock_t block("\"classname\" \"light_directional\"\n\"angles\" \"30 0 0\"\n"
							  "\"_light\" \"255 255 255 51\"\n");
		ConvertDirectionalLight(block.Get());
		// Without a "pitch" key the first angle itself is turned round, 30 to -30.
		EXPECT_EQ(block.Key("angles"), "-30 0 0");
		EXPECT_EQ(block.Key("directlight"), brix ? "2" : "1");
		EXPECT_EQ(block.Key("indirectlight"), "1");
		EXPECT_EQ(block.Key("color"), "255 255 255");
		// Here the fourth number is written as the brightness directly, 51 / 255 = 0.2, and the
		// colour stays full. A point light would instead fold it into the colour and round the
		// brightness up to a whole number.
		EXPECT_EQ(block.Key("brightness"), "0.200000");
	}
}

TEST_F(ZmfConverterTest, OnlyTheFirstVisibleEnvironmentLightIsConvertedAndSaved)
{
	CZMFtoZMAP converter;
	ZmfEntityWalkState_t state;
	ZmfLightBlock_t hidden("\"classname\" \"light_environment\"\n\"_light\" \"255 255 255 255\"\n");
	// The last argument marks the block as hidden. A hidden sun is skipped without setting the
	// flag, or the visible one after it would no longer count as the first.
	ConvertLightEntity(converter, hidden.Get(), state, true);
	EXPECT_STREQ(hidden->GetName(), "skip_import");
	EXPECT_FALSE(state.m_bLightEnvironmentSeen);
	EXPECT_EQ(converter.m_pSavedLightEnvironment, nullptr);

	ZmfLightBlock_t first("\"classname\" \"light_environment\"\n\"pitch\" \"-60\"\n\"_light\" \"255 255 255 255\"\n"
						  "\"_ambient\" \"255 255 255 51\"\n\"skytexture\" \"old_sky\"\n");
	ConvertLightEntity(converter, first.Get(), state, false);
	EXPECT_STREQ(first->GetName(), "entity");
	EXPECT_TRUE(state.m_bLightEnvironmentSeen);
	EXPECT_EQ(first.Key("angles"), "60 0 0");
	// The block has no "SunSpreadAngle", so this is the default of 2. The value also serves as a
	// marker for the first sun further down.
	EXPECT_EQ(first.Key("angulardiameter"), "2");
	EXPECT_EQ(first.Key("skytexture"), "");
	EXPECT_EQ(first.Key("baked_light_indexing"), "1");
	EXPECT_EQ(first.Key("castshadows"), "1");
	EXPECT_EQ(first.Key("brightness"), "1.000000");
	EXPECT_EQ(first.Key("skycolor"), "255 255 255");
	EXPECT_EQ(first.Key("skyintensity"), "0.200000");
	EXPECT_FLOAT_EQ(state.m_SkyColor[0], 1.0f);
	// The walk state receives the sky colour as numbers, with the brightness 51 / 255 in the last
	// place, alongside the text keys written to the block.
	EXPECT_FLOAT_EQ(state.m_SkyColor[3], 0.2f);
	// The converter keeps its own copy of the converted block.
	ASSERT_NE(converter.m_pSavedLightEnvironment, nullptr);
	// The saved sun must be a separate block, because the map's block can be freed while the
	// converter still needs it.
	EXPECT_NE(converter.m_pSavedLightEnvironment, first.Get());
	EXPECT_STREQ(converter.m_pSavedLightEnvironment->GetString("skycolor"), "255 255 255");

	ZmfLightBlock_t second("\"classname\" \"light_environment\"\n\"SunSpreadAngle\" \"5\"\n");
	ConvertLightEntity(converter, second.Get(), state, false);
	EXPECT_STREQ(second->GetName(), "skip_import");
	// The second sun is passed over before any of its keys are converted. The saved one keeps its
	// 2, where taking this block would have made it 5.
	EXPECT_FALSE(second.Has("angulardiameter"));
	EXPECT_STREQ(converter.m_pSavedLightEnvironment->GetString("angulardiameter"), "2");

	ZmfEntityWalkState_t fresh;
	ZmfLightBlock_t spread("\"classname\" \"light_environment\"\n\"SunSpreadAngle\" \"5\"\n");
	// With a state that has seen no sun, the same keys are converted, so it was the flag and not
	// the block that led to the skip. The function returns the block it converted.
	EXPECT_EQ(ConvertEnvironmentLight(spread.Get(), fresh, false), spread.Get());
	EXPECT_EQ(spread.Key("angulardiameter"), "5");
}

TEST_F(ZmfConverterTest, GlobalAndDayNightLightScalesAreFiveTimesTheOldOnes)
{
	CZMFtoZMAP converter;
	ZmfEntityWalkState_t state;
	ZmfLightBlock_t global("\"classname\" \"env_global_light\"\n\"color\" \"255 128 0 200\"\n"
						   "\"ambientscale2\" \"1\"\n");
	ConvertLightEntity(converter, global.Get(), state, false);
	// The scale comes from the fourth number of the colour, 200 * 5 = 1000. Where a colour is
	// missing, as in the next block, 5 is written.
	EXPECT_FLOAT_EQ(global->GetFloat("lightscale"), 1000.0f);
	// "ambientscale1" and "groundscale" are absent from the block and are written with their
	// defaults, 2 and 1. Only "ambientscale2", which is given, shows the factor: 1 * 5 = 5.
	EXPECT_FLOAT_EQ(global->GetFloat("ambientscale1"), 2.0f);
	EXPECT_FLOAT_EQ(global->GetFloat("ambientscale2"), 5.0f);
	EXPECT_FLOAT_EQ(global->GetFloat("groundscale"), 1.0f);

	ZmfLightBlock_t noColor("\"classname\" \"env_global_light\"\n");
	ConvertLightEntity(converter, noColor.Get(), state, false);
	EXPECT_FLOAT_EQ(noColor->GetFloat("lightscale"), 5.0f);

	ZmfLightBlock_t orra("\"classname\" \"ent_orra_lightinfo\"\n\"ambient_scale_day\" \"0.5\"\n"
						 "\"shadow_ground_scale_night\" \"2\"\n");
	ConvertLightEntity(converter, orra.Get(), state, false);
	EXPECT_FLOAT_EQ(orra->GetFloat("light_scale_day"), 5.0f);
	EXPECT_FLOAT_EQ(orra->GetFloat("light_scale_night"), 5.0f);
	EXPECT_FLOAT_EQ(orra->GetFloat("ambient_scale_day"), 2.5f);
	EXPECT_FLOAT_EQ(orra->GetFloat("shadow_ground_scale_night"), 10.0f);
	EXPECT_TRUE(orra.Has("shadow_scale_day"));
	// The fallback of -1 tells a written 0 from a key that is missing or empty.
	EXPECT_FLOAT_EQ(orra->GetFloat("shadow_scale_day", -1.0f), 0.0f);
}

TEST_F(ZmfConverterTest, DamagedLightScalesTakeTheirDefaultOrSaturateInsteadOfWritingNonNumbers)
{
	CZMFtoZMAP converter;
	ZmfEntityWalkState_t state;
	ZmfLightBlock_t global("\"classname\" \"env_global_light\"\n\"ambientscale1\" \"nan\"\n"
						   "\"ambientscale2\" \"inf\"\n\"groundscale\" \"1e38\"\n");
	ConvertLightEntity(converter, global.Get(), state, false);
	// A scale that is not a finite number counts as absent, so nan and inf give the defaults 2 and
	// 1. A finite one is multiplied first: 1e38 * 5 is beyond a float and is held at FLT_MAX.
	EXPECT_FLOAT_EQ(global->GetFloat("ambientscale1"), 2.0f);
	EXPECT_FLOAT_EQ(global->GetFloat("ambientscale2"), 1.0f);
	EXPECT_EQ(global->GetFloat("groundscale"), FLT_MAX);

	ZmfLightBlock_t orra("\"classname\" \"ent_orra_lightinfo\"\n\"ambient_scale_day\" \"nan\"\n"
						 "\"shadow_scale_night\" \"-1e38\"\n");
	ConvertLightEntity(converter, orra.Get(), state, false);
	EXPECT_EQ(orra->GetFloat("ambient_scale_day", -1.0f), 0.0f);
	// The limit works on both sides: -1e38 * 5 stops at -FLT_MAX instead of becoming minus
	// infinity.
	EXPECT_EQ(orra->GetFloat("shadow_scale_night"), -FLT_MAX);
}

namespace
{
struct LconvDamagedCase_t
{
	const char* m_pBody;
	const char* m_pKey;
	// Either the exact text of the key or one of the words RANGE and ATTEN0, which the test
	// replaces with the values of an undamaged light.
	const char* m_pExpected;
};

// Rows with the same body check different keys of one light. Some values are damaged only by
// arithmetic: a brightness of 200 times a scale of 1e38 passes the float range before the division
// by 255, so the largest float is written, while a scale of 1e39 is already infinite when read and
// counts as 1, leaving 200 / 255 = 0.784314. The "-0" in the angles is a pitch of 0 after it was
// negated.
const LconvDamagedCase_t kLconvDamagedCases[] = {
	// A colour too bright for a float keeps the largest brightness a float holds.
	{"\"classname\" \"light\"\n\"_light\" \"1e30 0 0 200\"\n", "color", "255 0 0"},
	{"\"classname\" \"light\"\n\"_light\" \"1e30 0 0 200\"\n", "brightness",
		"340282346638528859811704183484516925440.000000"},
	{"\"classname\" \"light\"\n\"_light\" \"255 255 255 200\"\n\"_lightscaleHDR\" \"inf\"\n", "brightness",
		"1.000000"},
	// A colour number that is no number is no colour, as a negative one is.
	{"\"classname\" \"light\"\n\"_light\" \"255 255 255 nan\"\n", "color", "0 0 0"},
	{"\"classname\" \"light\"\n\"_light\" \"255 255 255 nan\"\n", "brightness", "0.000000"},
	{"\"classname\" \"light\"\n\"_lightHDR\" \"inf 1 1 1\"\n\"_light\" \"255 255 255 200\"\n", "color",
		"228 228 228"},
	// Distances and attenuation that are no numbers read as absent.
	{"\"classname\" \"light\"\n\"_light\" \"255 255 255 200\"\n\"_distance\" \"nan\"\n", "range", "RANGE"},
	{"\"classname\" \"light\"\n\"_light\" \"255 255 255 200\"\n\"_fifty_percent_distance\" \"nan\"\n", "range",
		"RANGE"},
	{"\"classname\" \"light\"\n\"_light\" \"255 255 255 200\"\n\"_fifty_percent_distance\" \"inf\"\n",
		"attenuation0", "ATTEN0"},
	// Falloff distances near a float's limits leave the fit no finite answer: it fails, and the light falls off
	// linearly, as after any failed fit.
	{"\"classname\" \"light\"\n\"_light\" \"255 255 255 200\"\n\"_fifty_percent_distance\" \"1e20\"\n",
		"attenuation1", "1.000000"},
	{"\"classname\" \"light\"\n\"_light\" \"255 255 255 200\"\n\"_fifty_percent_distance\" \"-1e38\"\n",
		"attenuation2", "0.000000"},
	{"\"classname\" \"light\"\n\"_light\" \"255 255 255 200\"\n\"_fifty_percent_distance\" \"10\"\n"
	 "\"_zero_percent_distance\" \"1e38\"\n",
		"range", "784.313782"},
	{"\"classname\" \"light_spot\"\n\"_light\" \"255 255 255 200\"\n\"_fifty_percent_distance\" \"3e38\"\n"
	 "\"_zero_percent_distance\" \"3.4e38\"\n",
		"attenuation0", "0.000000"},
	{"\"classname\" \"light_spot\"\n\"_light\" \"255 255 255 200\"\n\"_exponent\" \"nan\"\n", "falloff",
		"1.000000"},
	{"\"classname\" \"light_spot\"\n\"_light\" \"255 255 255 200\"\n\"_cone\" \"nan\"\n\"_inner_cone\" \"inf\"\n",
		"outerconeangle", "10.000000"},
	{"\"classname\" \"light_spot\"\n\"_light\" \"255 255 255 200\"\n\"pitch\" \"nan\"\n\"angles\" \"0 45 0\"\n",
		"angles", "-0 45 0"},
	{"\"classname\" \"light_spot\"\n\"_light\" \"255 255 255 200\"\n\"angles\" \"inf nan 7\"\n", "angles",
		"-0 0 7"},
	{"\"classname\" \"light_environment\"\n\"_light\" \"255 255 255 nan\"\n", "brightness", "0.000000"},
	{"\"classname\" \"light_environment\"\n\"_ambient\" \"255 255 255 inf\"\n", "skyintensity", "0.000000"},
	{"\"classname\" \"light_environment\"\n\"_ambient\" \"255 255 255 200\"\n\"_AmbientScaleHDR\" \"nan\"\n",
		"skyintensity", "0.784314"},
	{"\"classname\" \"light_environment\"\n\"_light\" \"255 255 255 200\"\n\"_LightScaleHDR\" \"1e39\"\n",
		"brightness", "0.784314"},
	{"\"classname\" \"light_directional\"\n\"_light\" \"255 255 255 200\"\n\"_LightScaleHDR\" \"1e38\"\n",
		"brightness", "340282346638528859811704183484516925440.000000"},
	{"\"classname\" \"light_directional\"\n\"_light\" \"255 255 255 200\"\n\"pitch\" \"1e39\"\n", "angles",
		"-0 0 0"},
};
} // namespace

TEST_F(ZmfConverterTest, DamagedLightNumbersNeverWriteNonNumbers)
{
	// The range and attenuation of the same light without the damaged key.
	ZmfLightBlock_t clean("\"classname\" \"light\"\n\"_light\" \"255 255 255 200\"\n");
	// The reference values are computed by the same conversion, not written out, so they follow
	// the fit if its results change.
	ConvertPointLight(clean.Get());
	for (const LconvDamagedCase_t& c : kLconvDamagedCases)
	{
		SCOPED_TRACE(std::string(c.m_pBody) + " -> " + c.m_pKey);
		CZMFtoZMAP converter;
		// A new state for every row is needed because several rows are suns: with a shared one,
		// all but the first would be skipped and keep their old keys.
		ZmfEntityWalkState_t state;
		ZmfLightBlock_t block(c.m_pBody);
		ConvertLightEntity(converter, block.Get(), state, false);
		std::string expected = c.m_pExpected;
		if (expected == "RANGE")
			expected = clean.Key("range");
		else if (expected == "ATTEN0")
			expected = clean.Key("attenuation0");
		EXPECT_EQ(block.Key(c.m_pKey), expected);
		// Only the old keys that held the damage may still say so.
		for (KeyValues* key = block->GetFirstValue(); key; key = key->GetNextValue())
		{
			// Old keys with a leading underscore stay in the block with their damaged text.
			// "pitch" has no underscore, so a pitch of "nan" gets past this loop only because the
			// conversion removes that key.
			if (key->GetName()[0] == '_' || !std::strcmp(key->GetName(), "classname"))
				continue;
			const std::string value = key->GetString();
			EXPECT_EQ(value.find("nan"), std::string::npos) << key->GetName() << " = " << value;
			EXPECT_EQ(value.find("inf"), std::string::npos) << key->GetName() << " = " << value;
		}
	}
}

TEST_F(ZmfConverterTest, LightHandOverDispatchesByClass)
{
	CZMFtoZMAP converter;
	ZmfEntityWalkState_t state;
	// A light with no keys besides its class is enough here, since only the choice of the
	// conversion is tested.
	ZmfLightBlock_t point("\"classname\" \"light\"\n");
	ConvertLightEntity(converter, point.Get(), state, false);
	EXPECT_EQ(point.Key("classname"), "light_omni");
	// Classes that are no light are left alone.
	ZmfLightBlock_t other("\"classname\" \"light_dynamic\"\n\"pitch\" \"10\"\n");
	// The class name begins with "light" like the others, so the choice must go by the whole name.
	// Any of the conversions that turn angles would have used up "pitch" and written "angles".
	ConvertLightEntity(converter, other.Get(), state, false);
	EXPECT_EQ(other.Key("pitch"), "10");
	EXPECT_FALSE(other.Has("angles"));
}
