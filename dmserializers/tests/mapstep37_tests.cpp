// Step 37: old spot, orthographic and point lights become barn and omni lights; values measured from the frustum.
#include "maptestfixture.h"

#include "../src/mapupdate.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace
{
// Runs step 37 alone over one light node written as keyvalues2 text and checks the keys and
// placement it leaves. Convert splices the test's keys and node attributes into a document, reads
// it and runs the step on the root. The tests then look at the result through Keys, Key and
// Floats, or through the attribute itself where its type matters. A log capture has to be alive
// before the step runs, since warnings are checked afterwards. Some tests skip Convert because
// they need another node type or an earlier step first.
class LightUpdateTest : public MapUpdateTest
{
protected:
	// One light node with the given keys (a keyvalues2 attribute list) and node attributes, run through step 37.
	CDmElement* Convert(const std::string& keys, const std::string& node = "")
	{
		// The node attributes go before the key element, so a test can give an origin or angles
		// without touching the keys. The light is the root of the document, so the returned root
		// is the converted node itself.
		CDmElement* pRoot = ReadBody("\"CMapEntity\" { " + node + " \"entity_properties\" \"DmElement\" { " + keys + " } }", 37);
		// The step table counts from zero, so entry 36 is step 37. The root goes by address, and
		// the same variable is returned afterwards, so a root replaced by the step would be the
		// one the tests see.
		if (!pRoot || !g_ZmapUpdateSteps[36](&pRoot, true))
			return nullptr;
		return pRoot;
	}
	static CDmElement* Keys(CDmElement* pNode) { return GetEntityKeys(pNode); }
	// Turns a key that does not exist into the text "(missing)". Tests can then tell a missing key
	// from one holding the empty text, and no std::string is built from a null pointer.
	static std::string Key(CDmElement* pNode, const char* name)
	{
		const char* text = GetKeyText(Keys(pNode), name);
		return text ? text : "(missing)";
	}
	// Reads numbers separated by white space and stops at the first token that is not one.
	// "(missing)" therefore gives an empty list, which is why the caller asserts the size before
	// indexing.
	static std::vector<float> Floats(const std::string& text)
	{
		std::istringstream in(text);
		std::vector<float> out;
		float f;
		while (in >> f)
			out.push_back(f);
		return out;
	}
};
} // namespace

// With no angles or range given, the light moves 1 unit along x and its range shrinks by the same
// amount: 1 + 1023 = 1024, the range an orthographic light gets by default.
TEST_F(LightUpdateTest, SpotLightWithDefaultsBecomesABarnLightAtItsNearPlane)
{
	CDmElement* pNode = Convert(R"("classname" "string" "light_spot" "targetname" "string" "s")");
	ASSERT_NE(pNode, nullptr);
	EXPECT_EQ(Key(pNode, "classname"), "light_barn");
	const Vector origin = pNode->GetValue<Vector>("origin");
	EXPECT_NEAR(origin.x, 1.0f, 1e-4f);
	EXPECT_NEAR(origin.y, 0.0f, 1e-4f);
	EXPECT_NEAR(origin.z, 0.0f, 1e-4f);
	const QAngle angles = pNode->GetValue<QAngle>("angles");
	EXPECT_NEAR(angles.x, 0.0f, 1e-3f);
	EXPECT_NEAR(angles.y, 0.0f, 1e-3f);
	EXPECT_NEAR(angles.z, 0.0f, 1e-3f);
	// Looked up as an attribute rather than through Key because the type is part of the
	// expectation: a range that the step adds is a float, not a text.
	const CDmAttribute* pRange = Keys(pNode)->FindAttribute("range");
	ASSERT_NE(pRange, nullptr);
	ASSERT_EQ(pRange->GetType(), AT_FLOAT);
	EXPECT_EQ(pRange->GetValue<float>(), 1023.0f);
	const std::vector<float> size = Floats(Key(pNode, "size_params"));
	ASSERT_EQ(size.size(), 3u);
	// 1.732051 is the square root of 3. The softness expected below follows from the same number:
	// 1 - 1 / 1.732051 = 0.42265.
	EXPECT_NEAR(size[0], 1.732051f, 1e-4f);
	EXPECT_NEAR(size[1], 1.732051f, 1e-4f);
	EXPECT_NEAR(size[2], 1.0f, 1e-3f);
	EXPECT_NEAR(std::atof(Key(pNode, "soft_x").c_str()), 0.42265f, 1e-4f);
	EXPECT_NEAR(std::atof(Key(pNode, "soft_y").c_str()), 0.42265f, 1e-4f);
	EXPECT_EQ(Key(pNode, "shape"), "1");
	EXPECT_EQ(Key(pNode, "color"), "255 255 255");
	// About -0.0287: brightness is now a base-2 logarithm, so a value just under zero means a
	// scale just under one.
	EXPECT_NEAR(std::atof(Key(pNode, "brightness").c_str()), std::log2(10000.0 / 10201.0), 1e-5);
	EXPECT_EQ(Key(pNode, "brightness_units"), "0");
	EXPECT_EQ(Key(pNode, "bouncelight"), "1");
	EXPECT_EQ(Key(pNode, "fog"), "0");
	EXPECT_EQ(Key(pNode, "fogshadows"), "-1");
	EXPECT_EQ(Key(pNode, "fogstrength"), "0");
	// The key must exist and be empty; a missing one would read as "(missing)" and fail here.
	EXPECT_EQ(Key(pNode, "light_style"), "");
	// The input holds none of these keys, so the loop checks that the step leaves no old key
	// behind filled with a default.
	for (const char* removed : {"innerconeangle", "attenuation2", "nearclipplane", "style", "priority", "lightgroup"})
		EXPECT_EQ(Keys(pNode)->FindAttribute(removed), nullptr) << removed;
}

TEST_F(LightUpdateTest, OrthographicLightKeepsItsPlaceAndTakesHalfItsExtents)
{
	CDmElement* pNode = Convert(R"("classname" "string" "light_ortho" "ortholightwidth" "string" "512"
		"ortholightheight" "string" "256" "range" "string" "300")",
		R"("origin" "vector3" "5 6 7" "angles" "qangle" "0 90 0")");
	ASSERT_NE(pNode, nullptr);
	// The string "range" keeps its text: the float setter leaves an attribute of another type alone.
	EXPECT_EQ(Key(pNode, "range"), "300");
	// Half of 512 and half of 256. The third value is 0 here, where the spot light gets 1.
	EXPECT_EQ(Key(pNode, "size_params"), "256.000000 128.000000 0.000000");
	const Vector origin = pNode->GetValue<Vector>("origin");
	EXPECT_NEAR(origin.x, 5.0f, 1e-3f);
	EXPECT_NEAR(origin.y, 6.0f, 1e-3f);
	EXPECT_NEAR(origin.z, 7.0f, 1e-3f);
	const QAngle angles = pNode->GetValue<QAngle>("angles");
	EXPECT_NEAR(angles.x, 0.0f, 1e-3f);
	EXPECT_NEAR(angles.y, 90.0f, 1e-3f);
	EXPECT_NEAR(angles.z, 0.0f, 1e-3f);
	EXPECT_EQ(Key(pNode, "shape"), "0");

	// The same light without a range: now the step adds the key itself, as a float with the full
	// 1024. Nothing is taken off, since this kind of light does not move forward.
	CDmElement* pNoRange = Convert(R"("classname" "string" "light_ortho" "ortholightwidth" "string" "512"
		"ortholightheight" "string" "256")");
	ASSERT_NE(pNoRange, nullptr);
	const CDmAttribute* pRange = Keys(pNoRange)->FindAttribute("range");
	ASSERT_NE(pRange, nullptr);
	EXPECT_EQ(pRange->GetType(), AT_FLOAT);
	EXPECT_EQ(pRange->GetValue<float>(), 1024.0f);
}

TEST_F(LightUpdateTest, KeyRewritesOfEveryKind)
{
	struct Case_t
	{
		const char* m_pKeys;
		const char* m_pKey;
		const char* m_pExpected;
	};
	// Each row checks one key, so an input that affects two keys appears twice. With fog_lighting
	// 4, one row expects fog "2" and the other fogshadows "0". "(missing)" as the expected text
	// means the key must be gone, as with priority "0", while priority "2" stays. The last row is
	// a class the step must leave alone.
	const Case_t cases[] = {
		{R"("classname" "string" "light_omni" "lightsourceradius" "string" "4")", "size_params", "4.000000 24.000000 0.150000"},
		{R"("classname" "string" "LIGHT_OMNI")", "classname", "light_omni2"},
		{R"("classname" "string" "light_omni" "fogcontributionstrength" "string" "0.01" "fog_lighting" "string" "2")", "fog", "0"},
		{R"("classname" "string" "light_omni" "fogcontributionstrength" "string" "0.01" "fog_lighting" "string" "2")", "fogstrength", "-5"},
		{R"("classname" "string" "light_omni" "fog_lighting" "string" "4")", "fog", "2"},
		{R"("classname" "string" "light_omni" "fog_lighting" "string" "4")", "fogshadows", "0"},
		{R"("classname" "string" "light_omni" "style" "string" "12")", "light_style", ""},
		{R"("classname" "string" "light_omni" "style" "string" "10")", "light_style", "fluorescent_flicker"},
		{R"("classname" "string" "light_omni" "priority" "string" "0")", "priority", "(missing)"},
		{R"("classname" "string" "light_omni" "priority" "string" "2")", "priority", "2"},
		{R"("classname" "string" "light_omni" "pattern" "string" "")", "pattern", "(missing)"},
		{R"("classname" "string" "light_omni" "pattern" "string" "abc")", "pattern", "abc"},
		{R"("classname" "string" "light_omni" "directlight" "string" "1" "baked_light_indexing" "string" "1")", "directlight", "3"},
		{R"("classname" "string" "light_omni" "directlight" "string" "1")", "directlight", "1"},
		{R"("classname" "string" "light_omni" "indirectlight" "string" "0")", "bouncelight", "0"},
		{R"("classname" "string" "light_omni" "color" "string" "255 0 0 200")", "color", "255 0 0"},
		{R"("classname" "string" "light_point")", "classname", "light_point"},
	};
	for (const Case_t& c : cases)
	{
		// A new capture for each row keeps the messages of one conversion apart from those of the
		// next.
		CLogCapture log;
		CDmElement* pNode = Convert(c.m_pKeys);
		ASSERT_NE(pNode, nullptr) << c.m_pKeys;
		EXPECT_EQ(Key(pNode, c.m_pKey), c.m_pExpected) << c.m_pKeys;
	}
}

// An older file takes the fog switch as an int from the fog-lighting step; the light conversion reads that value
// as it reads the text form, so the light keeps its fog.
TEST_F(LightUpdateTest, AFogSwitchSetByTheEarlierStepSurvivesTheLightConversion)
{
	// Both switches are attributes of the node, not keys. Step 23 turns the pair into the int key
	// fog_lighting 1, which step 37 then has to read.
	CDmElement* pRoot = ReadBody(R"("CMapEntity" { "volumefogenabled" "bool" "1" "castshadows" "bool" "1"
		"entity_properties" "DmElement" { "classname" "string" "light_spot" } })", 23);
	ASSERT_NE(pRoot, nullptr);
	CLogCapture log;
	// Entries 22 and 36 are steps 23 and 37. The steps between them are not run, so the result
	// depends on these two alone.
	ASSERT_TRUE(g_ZmapUpdateSteps[22](&pRoot, true));
	ASSERT_TRUE(g_ZmapUpdateSteps[36](&pRoot, true));
	EXPECT_EQ(Key(pRoot, "classname"), "light_barn");
	EXPECT_EQ(Key(pRoot, "fog"), "1");
	EXPECT_EQ(Key(pRoot, "fogshadows"), "-1");
	EXPECT_EQ(Keys(pRoot)->FindAttribute("fog_lighting"), nullptr);
	// The capture spans both steps, so a complaint about the int value from either one would fail
	// the test.
	EXPECT_FALSE(log.Has("fog_lighting")) << log.All();
}

TEST_F(LightUpdateTest, AVerySmallQuadraticTermMeansConstantAttenuation)
{
	// a2 below 0.001 drops all three terms and a0 becomes 1: the colour is scaled by the reference falloff
	// G^2 with G = 0.15 x 1024, then by 1 / 101^2.
	CDmElement* pNode = Convert(R"("classname" "string" "light_omni" "attenuation2" "string" "0.0005" "attenuation1" "string" "0.5")");
	ASSERT_NE(pNode, nullptr);
	const double g = 0.15 * 1024.0;
	// G is 153.6, so the scale is 23592.96 / 10201, about 2.313, and the brightness about 1.21.
	EXPECT_NEAR(std::atof(Key(pNode, "brightness").c_str()), std::log2(g * g / 10201.0), 1e-4);
	EXPECT_EQ(Key(pNode, "attenuation1"), "(missing)");
}

TEST_F(LightUpdateTest, NodesOfAnyTypeWithTheKeysAreConverted)
{
	// The root is a group, not an entity: what makes it a light is the class name in its key
	// element.
	CDmElement* pRoot = ReadBody(R"("CMapGroup" { "entity_properties" "DmElement" { "classname" "string" "light_omni" } })", 37);
	ASSERT_NE(pRoot, nullptr);
	ASSERT_TRUE(g_ZmapUpdateSteps[36](&pRoot, true));
	EXPECT_EQ(Key(pRoot, "classname"), "light_omni2");
}

TEST_F(LightUpdateTest, ABlackLightGetsBlackAndZeroBrightnessNeverInfinity)
{
	CLogCapture log;
	CDmElement* pNode = Convert(R"("classname" "string" "light_omni" "color" "string" "0 0 0" "targetname" "string" "blacky")");
	ASSERT_NE(pNode, nullptr);
	EXPECT_EQ(Key(pNode, "color"), "0 0 0");
	// The logarithm of zero is minus infinity, so black needs its own case: the brightness is the
	// plain text "0" and the warning names the light by its targetname.
	EXPECT_EQ(Key(pNode, "brightness"), "0");
	EXPECT_TRUE(log.Has("\"blacky\"")) << log.All();
}

TEST_F(LightUpdateTest, AProjectionThatDoesNotInvertKeepsTheFrustumKeys)
{
	CLogCapture log;
	CDmElement* pNode = Convert(R"("classname" "string" "light_spot" "range" "string" "0" "targetname" "string" "flat")",
		R"("origin" "vector3" "1 2 3")");
	ASSERT_NE(pNode, nullptr);
	EXPECT_EQ(Key(pNode, "classname"), "light_barn");
	// Compared exactly, not within a tolerance: the origin must not have gone through the frustum
	// calculation. For the same reason no angles attribute may appear on the node.
	EXPECT_EQ(pNode->GetValue<Vector>("origin"), Vector(1, 2, 3));
	EXPECT_EQ(pNode->FindAttribute("angles"), nullptr);
	EXPECT_EQ(Key(pNode, "size_params"), "(missing)");
	EXPECT_EQ(Key(pNode, "range"), "0");
	EXPECT_TRUE(log.Has("\"flat\"")) << log.All();
	// Looks through the text keys for a number printed from a failed calculation. The search is by
	// substring, so a key value such as "info" in this test's input would also trip it.
	for (const CDmAttribute* pAttr = Keys(pNode)->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
		if (pAttr->GetType() == AT_STRING)
		{
			const std::string text = pAttr->GetStringValue();
			EXPECT_EQ(text.find("inf"), std::string::npos) << pAttr->GetName() << " " << text;
			EXPECT_EQ(text.find("nan"), std::string::npos) << pAttr->GetName() << " " << text;
		}
}

TEST_F(LightUpdateTest, NewKeysAreAddedInTheOrderTheConversionWritesThem)
{
	// Text files list an element's attributes in the order they were added, so a light saved after the update shows
	// its new keys in this order.
	struct Case_t
	{
		const char* m_pKeys;
		// Names of all the keys on the converted light, oldest first, starting with the classname
		// from the input.
		std::vector<std::string> m_Expected;
	};
	const Case_t cases[] = {
		{R"("classname" "string" "light_omni")",
			{"classname", "size_params", "color", "brightness_units", "brightness", "bouncelight", "fogshadows", "fog",
				"fogstrength", "light_style"}},
		{R"("classname" "string" "light_spot")",
			{"classname", "range", "size_params", "soft_x", "soft_y", "shape", "color", "brightness_units",
				"brightness", "bouncelight", "fogshadows", "fog", "fogstrength", "light_style"}},
	};
	for (const Case_t& c : cases)
	{
		CDmElement* pNode = Convert(c.m_pKeys);
		ASSERT_NE(pNode, nullptr) << c.m_pKeys;
		std::vector<std::string> added;
		// The walk meets the newest attribute first, so each name is put at the front of the list
		// to get back the order of adding. Appending instead would compare the keys in reverse.
		for (const CDmAttribute* pAttr = Keys(pNode)->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
			added.insert(added.begin(), pAttr->GetName());
		// The element's own name attribute comes first; it is not a key.
		if (!added.empty() && added.front() == "name")
			added.erase(added.begin());
		EXPECT_EQ(added, c.m_Expected) << c.m_pKeys;
	}
}
