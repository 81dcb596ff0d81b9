// The light node stage: spot and omni light nodes of the brix game become barn and omni lights of the new engine.
#include "zmftozmaptestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/entities/mapentity.h>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace
{
// The tests place hand-made light nodes on a converter's m_CreatedNodes list, run
// ConvertLightNodes and read the entities back, mostly as key text. The entities belong to the
// fixture's document, while the list belongs to the converter, so a loop that builds a new
// converter for each case converts just that case's light, although the lights of earlier cases
// can still be in the document.
class ZmfLightNodeTest : public ZmfConverterTest
{
protected:
	// The node has to go into both the document and m_CreatedNodes. All keys are stored as text
	// exactly as given, so damaged numbers such as "nan" reach the converter unaltered.
	CMapEntity* AddLightNode(CZMFtoZMAP& converter, const char* className,
		std::initializer_list<std::pair<const char*, const char*>> keys, const Vector& origin = Vector(0, 0, 0))
	{
		// Made on the first call only; later lights of the same test join the document that is
		// already there.
		if (!m_pDoc)
			NewDocument();
		auto* entity = static_cast<CMapEntity*>(MakeNode("CMapEntity", className));
		entity->SetClassName(className, false);
		entity->SetOriginValue(origin);
		for (const auto& key : keys)
			entity->SetKeyValue(key.first, key.second);
		m_pDoc->AddObject(entity, nullptr);
		converter.m_CreatedNodes.AddToTail(ZmfCreatedNode_t{entity, nullptr});
		return entity;
	}
	static std::string KeyOf(CMapEntity* entity, const char* key)
	{
		const char* value = entity->GetKeyValue(key);
		return value ? value : "<none>";
	}
	static Vector VectorKeyOf(CMapEntity* entity, const char* key)
	{
		// The vector is also passed as the default, so a missing key comes back as (-1, -1, -1)
		// and fails every check for a positive size.
		Vector v(-1.0f, -1.0f, -1.0f);
		entity->GetKeyValueVector(&v, key, v);
		return v;
	}
};
} // namespace

// No angles are given, so the light faces along +x and only the x of its origin moves: 10 becomes
// 11. The same unit comes off the range, 500 to 499, so the far end stays where it was.
TEST_F(ZmfLightNodeTest, SpotLightsBecomeBarnLightsShapedByTheirCone)
{
	CZMFtoZMAP converter;
	CMapEntity* spot = AddLightNode(converter, "light_spot",
		{{"color", "255 255 255"}, {"brightness", "1"}, {"range", "500"}, {"attenuation2", "1"},
			{"innerconeangle", "30"}, {"outerconeangle", "45"}, {"style", "10"}, {"falloff", "1"},
			{"renderspecular", "0"}, {"indirectlight", "1"}, {"priority", "0"}, {"lightgroup", ""},
			{"pattern", "abc"}, {"lightsourceradius", "2"}},
		Vector(10.0f, 20.0f, 30.0f));
	converter.ConvertLightNodes();

	EXPECT_STREQ(spot->GetClassName(), "light_barn");
	// The volume starts at the near plane, one unit in front of the old origin, and ends at the range.
	const Vector origin = spot->GetOriginValue();
	EXPECT_NEAR(origin.x, 11.0f, 1e-3f);
	EXPECT_NEAR(origin.y, 20.0f, 1e-3f);
	EXPECT_NEAR(origin.z, 30.0f, 1e-3f);
	EXPECT_EQ(KeyOf(spot, "range"), "499");
	const Vector size = VectorKeyOf(spot, "size_params");
	EXPECT_NEAR(size.x, 1.0f, 1e-4f);
	EXPECT_NEAR(size.y, 1.0f, 1e-4f);
	EXPECT_NEAR(size.z, 1.0f, 1e-3f); // a 45 degree cone widens by one unit per unit of depth
	// Softness is the part of the opening outside the inner cone: 1 - tan(30) / tan(45), about
	// 0.423. The divisor is left out here because tan(45) is 1.
	EXPECT_NEAR(spot->GetKeyValueFloat("soft_x", -1.0f), 1.0f - std::tan(30.0f * 3.1415927f / 180.0f), 1e-4f);
	EXPECT_NEAR(spot->GetKeyValueFloat("soft_y", -1.0f), 1.0f - std::tan(30.0f * 3.1415927f / 180.0f), 1e-4f);
	EXPECT_EQ(KeyOf(spot, "shape"), "1");
	// The colour at the reference distance: white, a little under one (0 stops).
	EXPECT_EQ(KeyOf(spot, "color"), "255 255 255");
	// The brightness is written in stops, as a base 2 logarithm: 10000 / 10201 is about 0.980,
	// which gives about -0.029. The default of 99 makes a missing key fail.
	EXPECT_NEAR(spot->GetKeyValueFloat("brightness", 99.0f), std::log2(10000.0f / 10201.0f), 1e-3f);
	EXPECT_EQ(KeyOf(spot, "brightness_units"), "0");
	EXPECT_EQ(KeyOf(spot, "skirt"), "0");
	EXPECT_EQ(KeyOf(spot, "skirt_near"), "0");
	EXPECT_EQ(KeyOf(spot, "minroughness"), "1");
	EXPECT_EQ(KeyOf(spot, "bouncelight"), "1");
	EXPECT_EQ(KeyOf(spot, "light_style"), "fluorescent_flicker");
	// The group is given empty and the priority as 0, so this shows their removal for those values
	// only.
	for (const char* gone : {"innerconeangle", "outerconeangle", "falloff", "attenuation2", "style", "renderspecular",
			 "indirectlight", "priority", "lightgroup"})
		EXPECT_EQ(KeyOf(spot, gone), "<none>") << gone;
	// Kept: a pattern with text, and the source radius of a barn light.
	EXPECT_EQ(KeyOf(spot, "pattern"), "abc");
	EXPECT_EQ(KeyOf(spot, "lightsourceradius"), "2");
}

// Unlike the barn light, an omni light loses its source radius and gets no near skirt.
TEST_F(ZmfLightNodeTest, OmniLightsGetASizeOfTheirRange)
{
	CZMFtoZMAP converter;
	CMapEntity* omni = AddLightNode(converter, "light_omni",
		{{"color", "255 128 0"}, {"brightness", "2"}, {"range", "256"}, {"attenuation2", "1"},
			{"lightsourceradius", "4"}, {"style", "12"}, {"directlight", "1"}});
	converter.ConvertLightNodes();
	EXPECT_STREQ(omni->GetClassName(), "light_omni2");
	const Vector size = VectorKeyOf(omni, "size_params");
	EXPECT_FLOAT_EQ(size.x, 256.0f);
	EXPECT_FLOAT_EQ(size.z, 256.0f);
	EXPECT_EQ(KeyOf(omni, "lightsourceradius"), "<none>");
	EXPECT_EQ(KeyOf(omni, "skirt_near"), "<none>");
	// Style 12 leaves an empty name: the key is written, but without text.
	EXPECT_EQ(KeyOf(omni, "light_style"), "");
	// The strongest channel sets the brightness; the colour keeps its hue.
	EXPECT_NEAR(omni->GetKeyValueFloat("brightness", 99.0f), std::log2(2.0f * 10000.0f / 10201.0f), 1e-3f);
	Color color;
	// The black default makes a missing colour fail at the red check.
	omni->GetKeyValueColor(&color, "color", Color(0, 0, 0, 0));
	EXPECT_EQ(color.r(), 255);
	EXPECT_GT(color.g(), 100);
	EXPECT_LT(color.g(), 140);
	EXPECT_EQ(color.b(), 0);
	// Direct light mode 1 with baked light indexing (on by default) bakes indexed: mode 3.
	EXPECT_EQ(KeyOf(omni, "directlight"), "3");
}

// The fog strength is written in stops, so 1 gives 0, 0.5 gives -1 and 0.25 gives -2. The floor is
// -5, or 1/32: 0.01 would be about -6.6, so it is raised to -5 and its fog mode becomes 0.
TEST_F(ZmfLightNodeTest, FogSettingsOfLightNodes)
{
	struct LightNodeFogCase_t
	{
		const char* m_pLighting;
		const char* m_pStrength;
		// Modes 2 and 4 both give fog 2, and mode 3 gives fog 1; the shadows value is 0 for modes
		// 3 and 4 and -1 for the others.
		const char* m_pFog, *m_pShadows;
		float m_flStrength;
	};
	const LightNodeFogCase_t cases[] = {
		// Below the smallest contribution: no fog lighting, the smallest strength.
		{"2", "0.01", "0", "-1", -5.0f},
		{"2", "0.5", "2", "-1", -1.0f},
		{"3", "1", "1", "0", 0.0f},
		{"4", "0.25", "2", "0", -2.0f},
		// A strength that is no number, or an infinite one, counts as none given.
		{"2", "nan", "0", "-1", -5.0f},
		{"1", "inf", "0", "-1", -5.0f},
	};
	for (const LightNodeFogCase_t& c : cases)
	{
		SCOPED_TRACE(std::string(c.m_pLighting) + " " + c.m_pStrength);
		CZMFtoZMAP converter;
		CMapEntity* light = AddLightNode(converter, "light_omni",
			{{"color", "255 255 255"}, {"fog_lighting", c.m_pLighting}, {"fogcontributionstrength", c.m_pStrength}});
		converter.ConvertLightNodes();
		EXPECT_EQ(KeyOf(light, "fog"), c.m_pFog);
		EXPECT_EQ(KeyOf(light, "fogshadows"), c.m_pShadows);
		EXPECT_FLOAT_EQ(light->GetKeyValueFloat("fogstrength", 99.0f), c.m_flStrength);
		EXPECT_EQ(KeyOf(light, "fog_lighting"), "<none>");
	}
}

// Black has no logarithm to write as stops, so the brightness must be a plain 0. As it went in as
// 1, the 0 also shows that the light was converted.
TEST_F(ZmfLightNodeTest, BlackLightNodesStayBlackWithoutStops)
{
	CZMFtoZMAP converter;
	CMapEntity* black = AddLightNode(converter, "light_spot", {{"color", "0 0 0"}, {"brightness", "1"}});
	converter.ConvertLightNodes();
	EXPECT_EQ(KeyOf(black, "color"), "0 0 0");
	EXPECT_EQ(black->GetKeyValueFloat("brightness", 99.0f), 0.0f);
}

TEST_F(ZmfLightNodeTest, DamagedBrightnessWritesNoNonNumbers)
{
	// 1e38 still fits a float, but multiplying it by 4 already overflows to infinity.
	for (const char* brightness : {"nan", "inf", "1e38", "-inf"})
	{
		for (const char* className : {"light_spot", "light_omni"})
		{
			SCOPED_TRACE(std::string(className) + " " + brightness);
			CZMFtoZMAP converter;
			CMapEntity* light = AddLightNode(converter, className,
				{{"color", "255 255 255"}, {"brightness", brightness}, {"range", "500"}, {"innerconeangle", "30"},
					{"outerconeangle", "45"}});
			converter.ConvertLightNodes();
			for (const char* key : {"color", "brightness", "range", "size_params", "soft_x", "soft_y", "shape",
					 "fogstrength"})
			{
				const std::string value = KeyOf(light, key);
				EXPECT_EQ(value.find("nan"), std::string::npos) << key << " = " << value;
				EXPECT_EQ(value.find("inf"), std::string::npos) << key << " = " << value;
			}
		}
	}
}

TEST_F(ZmfLightNodeTest, OnlyBrixLightsAndOnlySpotAndOmniClassesChange)
{
	{
		// The mod is chosen before the converter is built, here and again below.
		UseOldMod("othermod");
		CZMFtoZMAP converter;
		CMapEntity* spot = AddLightNode(converter, "light_spot", {{"color", "255 255 255"}, {"style", "1"}});
		converter.ConvertLightNodes();
		EXPECT_STREQ(spot->GetClassName(), "light_spot");
		EXPECT_EQ(KeyOf(spot, "style"), "1");
		EXPECT_EQ(KeyOf(spot, "light_style"), "<none>");
	}
	UseOldMod("brix");
	CZMFtoZMAP converter;
	CMapEntity* sun = AddLightNode(converter, "light_environment", {{"color", "255 255 255"}, {"style", "1"}});
	// This class is itself a result of the conversion, so a light that already has it must pass
	// through with its style key untouched.
	CMapEntity* done = AddLightNode(converter, "light_omni2", {{"style", "1"}});
	converter.ConvertLightNodes();
	EXPECT_STREQ(sun->GetClassName(), "light_environment");
	EXPECT_EQ(KeyOf(sun, "style"), "1");
	EXPECT_EQ(KeyOf(done, "style"), "1");
}

TEST_F(ZmfLightNodeTest, DamagedShapeKeysWriteNoNonNumbers)
{
	struct Case_t
	{
		const char* key;
		const char* value;
	};
	const Case_t cases[] = {{"range", "nan"}, {"range", "inf"}, {"range", "1e38"}, {"range", "-1e38"},
		{"range", "0"}, {"innerconeangle", "nan"}, {"outerconeangle", "nan"}, {"outerconeangle", "1e38"},
		{"innerconeangle", "-1e38"}, {"outerconeangle", "0"}, {"attenuation2", "nan"}, {"attenuation0", "inf"},
		{"falloff", "nan"}, {"lightsourceradius", "nan"}};
	for (const Case_t& c : cases)
	{
		for (const char* className : {"light_spot", "light_omni"})
		{
			SCOPED_TRACE(std::string(className) + " " + c.key + " " + c.value);
			CZMFtoZMAP converter;
			CMapEntity* light = AddLightNode(converter, className,
				{{"color", "255 255 255"}, {"brightness", "1"}, {"range", "500"}, {"innerconeangle", "30"},
					{"outerconeangle", "45"}, {"attenuation2", "1"}},
				Vector(10.0f, 20.0f, 30.0f));
			// Set after the common keys, so it replaces the good value or, for keys such as
			// falloff and attenuation0, adds one.
			light->SetKeyValue(c.key, c.value);
			converter.ConvertLightNodes();
			const Vector origin = light->GetOriginValue();
			// The origin is checked as numbers because moving it to the near plane could carry a
			// bad range or cone into it, and the key search below doesn't cover it.
			EXPECT_TRUE(std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z));
			for (const char* key : {"color", "brightness", "range", "size_params", "soft_x", "soft_y", "shape",
					 "fogstrength"})
			{
				// Only the damaged key itself may still hold what it was given.
				const std::string value = KeyOf(light, key);
				// Of the keys that get damaged, only range is also in the list searched here, so
				// this skip matters for range alone. A range rewritten to some other text is still
				// searched.
				if (key == std::string(c.key) && value == c.value)
					continue;
				EXPECT_EQ(value.find("nan"), std::string::npos) << key << " = " << value;
				EXPECT_EQ(value.find("inf"), std::string::npos) << key << " = " << value;
			}
		}
	}
}

// A range of 0 or less leaves the volume no depth, and an outer cone of 0 no width. Such a light
// must be skipped as a whole: class, origin and style all stay, with no half-converted keys, and
// the log names the light.
TEST_F(ZmfLightNodeTest, SpotLightsOfNoVolumeAreLeftAsTheyWere)
{
	// The first pair spells out its type so that the list's element type can be deduced; the bare
	// braces after it convert to that type.
	for (const auto& damaged : {std::pair<const char*, const char*>{"range", "0"}, {"range", "-1e38"},
			 {"outerconeangle", "0"}})
	{
		SCOPED_TRACE(std::string(damaged.first) + " " + damaged.second);
		CZMFtoZMAP converter;
		CMapEntity* spot = AddLightNode(converter, "light_spot",
			{{"targetname", "hall_lamp"}, {"color", "255 255 255"}, {"brightness", "1"}, {"range", "500"},
				{"innerconeangle", "30"}, {"outerconeangle", "45"}, {"style", "10"}},
			Vector(10.0f, 20.0f, 30.0f));
		spot->SetKeyValue(damaged.first, damaged.second);
		// Capture starts just before the conversion, so the message must come from the conversion
		// and not from the setup.
		testsupport::CLogCapture log;
		converter.ConvertLightNodes();
		EXPECT_STREQ(spot->GetClassName(), "light_spot");
		EXPECT_EQ(spot->GetOriginValue(), Vector(10.0f, 20.0f, 30.0f));
		EXPECT_EQ(KeyOf(spot, damaged.first), damaged.second);
		EXPECT_EQ(KeyOf(spot, "style"), "10");
		EXPECT_EQ(KeyOf(spot, "light_style"), "<none>");
		EXPECT_TRUE(log.Has("light \"hall_lamp\" (class \"light_spot\") at (10 20 30) has a light volume of no "
							"finite size and is not converted.")) << log.All();
	}
}
