/*
 * Checks that old portrait settings are rewritten in place inside a KeyValues tree, and that a
 * formatter respects its fixed buffer size. Tests that go through UpdatePortraitKeyValues also
 * check its result, which tells whether a reported change was made in the block or below it.
 * Others call ConvertPortraitLighting directly on a flat block to pin single values. Both
 * functions modify the tree they are given, so expectations read the same object back.
 */
#include <gtest/gtest.h>

#include <plinth0/keyvalues.h>
#include <quarn1importlib/fixedbufferformat.h>
#include <quarn1importlib/portraitsettings.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
// Lets unique_ptr release a KeyValues through deleteThis() instead of a plain delete, even when an
// ASSERT leaves the test early.
struct KvDeleter
{
	void operator()(KeyValues* kv) const { kv->deleteThis(); }
};
using KvPtr = std::unique_ptr<KeyValues, KvDeleter>;

// The outermost block of the text becomes the returned object itself, so lookups start inside
// "hero" or "portraits". A failed load is recorded but does not stop the test, because ASSERT
// cannot be used in a function that returns a value.
KvPtr Parse(const char* text)
{
	KvPtr kv(new KeyValues("root"));
	EXPECT_TRUE(kv->LoadFromBuffer("test", text));
	return kv;
}
} // namespace

TEST(PortraitSettings, LightColourBecomesSrgbBytesAndScale)
{
	KvPtr kv = Parse("\"hero\" { \"PortraitLightColor\" \"0.3 0.2 0.1\" \"PortraitAmbientOrigin\" \"10 -20 30\" "
	                 "\"PortraitLightLookAt\" \"1 2 3\" }");
	EXPECT_TRUE(UpdatePortraitKeyValues(kv.get()));
	// Components times 5 are 1.5, 1.0, 0.5: divided by 1.5 the largest maps to 0.99999994 in single precision.
	EXPECT_STREQ(kv->GetString("PortraitLightColor"), "254 213 156");
	// The scale keeps the brightness that dividing by the largest component removed: 0.3 times 5
	// is 1.5.
	EXPECT_FLOAT_EQ(kv->GetFloat("PortraitLightScale"), 1.5f);
	// Defaults of the other colours, worked out by hand from the sRGB curve.
	EXPECT_STREQ(kv->GetString("PortraitShadowColor"), "89 89 89");
	EXPECT_FLOAT_EQ(kv->GetFloat("PortraitShadowScale"), 1.5f);
	EXPECT_FLOAT_EQ(kv->GetFloat("PortraitGroundShadowScale"), 1.5f);
	EXPECT_STREQ(kv->GetString("PortraitAmbientColor"), "123 169 169");
	EXPECT_FLOAT_EQ(kv->GetFloat("PortraitAmbientScale"), 2.5f);
	EXPECT_STREQ(kv->GetString("PortraitSpecularColor"), "251 73 82");
	// The origin becomes a direction by negating each component; it is not normalised, and is
	// printed with three decimals.
	EXPECT_STREQ(kv->GetString("PortraitAmbientDirection"), "-10.000 20.000 -30.000");
	EXPECT_EQ(kv->FindKey("PortraitAmbientOrigin"), nullptr);
	EXPECT_EQ(kv->FindKey("PortraitLightLookAt"), nullptr);
	EXPECT_STREQ(kv->GetString("PortraitLightAngles"), "1 2 3");
	// The input names no activity, so this is the default.
	EXPECT_STREQ(kv->GetString("PortraitAnimationActivity"), "ACT_ORRA_IDLE");
}

// A colour component that is not a number ("nan" in the file, or infinity divided by itself) becomes byte 0; the
// other components keep their bytes.
TEST(PortraitSettings, ColourComponentsThatAreNotNumbersBecomeZero)
{
	// Bytes drop the fraction instead of rounding: 0.5 encodes to about 0.7354, times 255 is
	// 187.5, stored as 187.
	const struct
	{
		const char* key;
		const char* text;
		const char* expected;
	} cases[] = {
	    // Times 5: NaN, 1.0 and 0.5; the largest finite component is 1, so the scale stays 1.
	    {"PortraitLightColor", "nan 0.2 0.1", "0 254 187"},
	    {"PortraitShadowColor", "nan nan nan", "0 0 0"},
	    {"PortraitAmbientColor", "0.5 -nan 1", "187 0 254"},
	    // The largest component is infinite: every component times 1/inf is NaN or 0.
	    {"PortraitSpecularColor", "inf 0.5 0.5", "0 0 0"},
	};
	for (const auto& c : cases)
	{
		KvPtr kv(new KeyValues("p"));
		kv->SetString("PortraitLightColor", "0.1 0.1 0.1");
		kv->SetString(c.key, c.text);
		ConvertPortraitLighting(kv.get());
		EXPECT_STREQ(kv->GetString(c.key), c.expected) << c.key << " " << c.text;
	}
	KvPtr kv(new KeyValues("p"));
	kv->SetString("PortraitLightColor", "nan 0.2 0.1");
	ConvertPortraitLighting(kv.get());
	// A NaN reaching the scale would fail here, as it compares equal to nothing.
	EXPECT_FLOAT_EQ(kv->GetFloat("PortraitLightScale"), 1.0f);
}

TEST(PortraitSettings, ActivityIndexNamesAndUnknownIndexKept)
{
	// Index 9 has no name and passes through as text; it does not fall back to the idle default.
	const struct
	{
		const char* index;
		const char* expected;
	} cases[] = {{"0", "ACT_ORRA_IDLE"}, {"3", "ACT_ORRA_ATTACK"}, {"6", "ACT_ORRA_TAUNT"}, {"9", "9"}};
	for (const auto& c : cases)
	{
		KvPtr kv(new KeyValues("p"));
		kv->SetString("PortraitLightColor", "0.1 0.1 0.1");
		kv->SetString("PortraitAnimationActivity", c.index);
		ConvertPortraitLighting(kv.get());
		EXPECT_STREQ(kv->GetString("PortraitAnimationActivity"), c.expected) << c.index;
	}
}

TEST(PortraitSettings, CameraKeysMoveIntoDefaultCamera)
{
	KvPtr kv = Parse("\"hero\" { \"PortraitPosition\" \"1 2 3\" \"PortraitLookAt\" \"4 5 6\" \"PortraitFOV\" \"30\" "
	                 "\"Other\" \"x\" }");
	EXPECT_TRUE(UpdatePortraitKeyValues(kv.get()));
	// The input has neither block, so the conversion must create both levels of this path.
	KeyValues* camera = kv->FindKey("cameras/default");
	ASSERT_NE(camera, nullptr);
	EXPECT_STREQ(camera->GetString("PortraitPosition"), "1 2 3");
	// Only the key name changes here; the look-at numbers are carried over as they are.
	EXPECT_STREQ(camera->GetString("PortraitAngles"), "4 5 6");
	EXPECT_STREQ(camera->GetString("PortraitFOV"), "30");
	EXPECT_EQ(kv->FindKey("PortraitPosition"), nullptr);
	EXPECT_EQ(kv->FindKey("PortraitLookAt"), nullptr);
	EXPECT_STREQ(kv->GetString("Other"), "x");
}

TEST(PortraitSettings, BackgroundAloneIsRewrittenButNotReportedAndSubBlocksCount)
{
	KvPtr kv = Parse("\"portraits\" { \"PortraitBackgroundTexture\" \"ui\\portraits\\bg.ztf\" "
	                 "\"hero_a\" { \"PortraitBackgroundTexture\" \"materials/x/y.ztf\" } }");
	// False does not mean the tree is untouched: both textures below have changed.
	EXPECT_FALSE(UpdatePortraitKeyValues(kv.get()));
	EXPECT_STREQ(kv->GetString("PortraitBackgroundTexture"), "materials/ui/portraits/bg.zmat");
	// A path that already starts with materials/ does not get the prefix twice.
	EXPECT_STREQ(kv->FindKey("hero_a")->GetString("PortraitBackgroundTexture"), "materials/x/y.zmat");

	KvPtr nested = Parse("\"portraits\" { \"a\" { \"x\" \"1\" } \"b\" { \"PortraitLightColor\" \"0.1 0.1 0.1\" } }");
	EXPECT_TRUE(UpdatePortraitKeyValues(nested.get()));
	// The light colour is taken five times brighter: 0.5 in sRGB is 187.
	EXPECT_STREQ(nested->FindKey("b")->GetString("PortraitLightColor"), "187 187 187");
}

TEST(FixedBufferFormat, CutsAndTerminatesAt128)
{
	// The 8 extra bytes hold a known fill, so a write past the limit shows up.
	char buffer[FIXED_FORMAT_BUFFER_SIZE + 8];
	std::memset(buffer, 'z', sizeof(buffer));
	const std::string longText(300, 'a');
	FormatIntoFixedBuffer(buffer, "%s", longText.c_str());
	EXPECT_EQ(std::strlen(buffer), std::size_t(FIXED_FORMAT_BUFFER_SIZE - 1));
	EXPECT_EQ(buffer[FIXED_FORMAT_BUFFER_SIZE], 'z'); // nothing written past the 128 characters
	// A shorter text over the earlier long one must end with its own terminator, or old characters
	// would follow it.
	FormatIntoFixedBuffer(buffer, "%d %d %d", 1, 22, 333);
	EXPECT_STREQ(buffer, "1 22 333");
}
