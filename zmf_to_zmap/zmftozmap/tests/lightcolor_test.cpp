// Old light colour texts read as linear intensities, and the colour and brightness keys written back.
#include "../lightcolor.h"
#include "lighttestsupport.h"

#include <logtestsupport/logcapture.h>

#include <cmath>
#include <limits>

namespace
{
float LightColorLinear(float byte)
{
	return std::pow(byte / 255.0f, 2.2f) * 255.0f;
}

struct LightColorTextCase_t
{
	const char* m_pText;
	bool m_bOk;
	float m_Expected[3];
	bool m_bWarned;
};
} // namespace

TEST(ZmfLightColor, OldColorTextsBecomeLinearIntensities)
{
	const float half = LightColorLinear(128.0f);
	const float dim = LightColorLinear(64.0f);
	const LightColorTextCase_t cases[] = {
		// Full components stay 255 after linearising; the brightness scales them.
		{"255 255 255 200", true, {200.0f, 200.0f, 200.0f}, false},
		// Eight numbers: the last four (HDR) are used, the first four ignored.
		{"10 20 30 40 128 128 128 100", true, {half * 100.0f / 255.0f, half * 100.0f / 255.0f, half * 100.0f / 255.0f},
			false},
		{"64", true, {dim, dim, dim}, false},
		{"128 64 0", true, {half, dim, 0.0f}, false},
		// Negative values are refused quietly.
		{"255 -1 0 200", false, {0.0f, 0.0f, 0.0f}, false},
		{"255 255 255 -5", false, {0.0f, 0.0f, 0.0f}, false},
		// Other counts are unknown: warned, the first number kept.
		{"128 64", false, {half, 0.0f, 0.0f}, true},
		{"", false, {0.0f, 0.0f, 0.0f}, true},
	};
	for (const LightColorTextCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pText);
		testsupport::CLogCapture log;
		Vector out(-1.0f, -1.0f, -1.0f);
		EXPECT_EQ(ParseLightColorText(c.m_pText, out), c.m_bOk);
		for (int i = 0; i < 3; ++i)
			EXPECT_NEAR(out[i], c.m_Expected[i], 1e-3f) << i;
		EXPECT_EQ(log.Has("unknown light specifier type - "), c.m_bWarned) << log.All();
		if (c.m_bWarned)
		{
			EXPECT_TRUE(log.Contains(std::string("unknown light specifier type - ") + c.m_pText + "\n"));
		}
	}
}

TEST(ZmfLightColor, ColorKeysKeepTheBrightnessApartAndScaleIt)
{
	Vector4D out;
	ZmfLightBlock_t three("\"_light\" \"128 64 0\"\n");
	EXPECT_TRUE(ParseLightColorKey(three.Get(), "_light", out));
	EXPECT_NEAR(out.x, LightColorLinear(128.0f), 1e-3f);
	EXPECT_EQ(out.w, 0.0f); // three numbers carry no brightness

	// No "_lightHDR": the plain key is read, its brightness times the HDR scale, all divided by 255.
	ZmfLightBlock_t plain("\"_light\" \"255 255 255 200\"\n\"_LightScaleHDR\" \"2\"\n");
	testsupport::CLogCapture log;
	Vector4D color = ReadLightColor4(plain.Get());
	EXPECT_NEAR(color.x, 1.0f, 1e-5f);
	EXPECT_NEAR(color.z, 1.0f, 1e-5f);
	EXPECT_NEAR(color.w, 400.0f / 255.0f, 1e-5f);
	EXPECT_TRUE(log.Contains("unknown light specifier type - \n"));

	// A readable "_lightHDR" wins over "_light"; the sky reads its own keys.
	ZmfLightBlock_t both("\"_lightHDR\" \"255 255 255 51\"\n\"_light\" \"0 0 0 255\"\n"
						 "\"_ambient\" \"255 255 255 102\"\n\"_AmbientScaleHDR\" \"0.5\"\n");
	color = ReadLightColor4(both.Get());
	EXPECT_NEAR(color.x, 1.0f, 1e-5f);
	EXPECT_NEAR(color.w, 0.2f, 1e-5f);
	const Vector4D sky = ReadAmbientColor4(both.Get());
	EXPECT_NEAR(sky.y, 1.0f, 1e-5f);
	EXPECT_NEAR(sky.w, 0.2f, 1e-5f);
}

TEST(ZmfLightColor, WrittenKeysEncodeTheColourAndTheBrightness)
{
	struct LightColorWriteCase_t
	{
		Vector m_Color;
		const char* m_pColor;
		const char* m_pBrightness;
	};
	const LightColorWriteCase_t cases[] = {
		{Vector(200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f), "228 228 228", "1.000000"},
		// The brightness is the largest component rounded up; the colour is divided by it.
		{Vector(2.5f, 1.25f, 0.0f), "234 171 0", "3.000000"},
		// A black light has nothing to divide by: black, brightness 0 (not the NaN of 0 / 0).
		{Vector(0.0f, 0.0f, 0.0f), "0 0 0", "0.000000"},
	};
	for (const LightColorWriteCase_t& c : cases)
	{
		ZmfLightBlock_t block("");
		WriteLightColorKeys(block.Get(), "color", "brightness", c.m_Color);
		EXPECT_EQ(block.Key("color"), c.m_pColor);
		EXPECT_EQ(block.Key("brightness"), c.m_pBrightness);
	}

	ZmfLightBlock_t four("");
	WriteLightColor4Keys(four.Get(), "skycolor", "skyintensity", Vector4D(1.0f, 1.0f, 1.0f, 0.5f));
	EXPECT_EQ(four.Key("skycolor"), "255 255 255");
	EXPECT_EQ(four.Key("skyintensity"), "0.500000");
}

// A damaged map's colours reach infinities and NaN (a colour of 1e40, a brightness of 0 times infinity): the written
// components saturate and NaN is 0, where a cast would be undefined (on this machine it wrote -2147483648).
TEST(ZmfLightColor, ComponentsBeyondAnIntSaturateAndNaNIsZero)
{
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct LightColor4DamagedCase_t
	{
		Vector4D m_Color;
		const char* m_pColor;
	};
	const LightColor4DamagedCase_t cases[] = {
		{Vector4D(inf, 1.0f, 0.0f, 1.0f), "2147483647 255 0"},
		{Vector4D(1e30f, 0.5f, 1.0f, 1.0f), "2147483647 186 255"},
		{Vector4D(nan, 0.0f, nan, 1.0f), "0 0 0"},
	};
	for (const LightColor4DamagedCase_t& c : cases)
	{
		ZmfLightBlock_t block("");
		WriteLightColor4Keys(block.Get(), "skycolor", "skyintensity", c.m_Color);
		EXPECT_EQ(block.Key("skycolor"), c.m_pColor);
	}
	// A colour of infinite brightness keeps its hue at the largest brightness a float holds, rather than dividing
	// infinity by infinity and writing "inf" as the brightness.
	ZmfLightBlock_t block("");
	WriteLightColorKeys(block.Get(), "color", "brightness", Vector(inf, 1.0f, 0.0f));
	EXPECT_EQ(block.Key("color"), "255 0 0");
	EXPECT_EQ(block.Key("brightness"), "340282346638528859811704183484516925440.000000");
	ZmfLightBlock_t noNumber("");
	WriteLightColorKeys(noNumber.Get(), "color", "brightness", Vector(nan, 1.0f, 0.0f));
	EXPECT_EQ(noNumber.Key("color"), "0 0 0");
	EXPECT_EQ(noNumber.Key("brightness"), "0.000000");
}
