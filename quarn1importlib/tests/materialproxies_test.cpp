// Old proxies as expressions of the new material's DynamicParams block.
#include "materialtestenv.h"

#include <quarn1importlib/materialproxies.h>

using materialtest::TreeHolder;

namespace
{
// Each row ties an old transform variable to the offset, rotation and scale parameters that
// replace it. Only $basetexturetransform is mapped, so the cases below that use $bumptransform,
// $detailtransform or $other exercise the unmapped path.
const ProxyVarMapping_t kMap[] = {
    {"$basetexturetransform", "g_vTexCoordOffset", "g_flTexCoordRotation", "g_vTexCoordScale"},
};

// Parses the text into a new tree whose root is the outermost block, so callers look up
// "TextureScroll" directly on the result. The pointer is raw, and the tests here hand it straight
// to a TreeHolder. EXPECT is used because gtest's ASSERT macros cannot appear in a function that
// returns a value; after a parse failure the tree is still returned.
KeyValues* Load(const char* text)
{
	KeyValues* tree = new KeyValues("Proxies");
	EXPECT_TRUE(tree->LoadFromBuffer("test", text)) << text;
	return tree;
}

// Returns "<absent>" both when the DynamicParams block is missing and when only the key is. A test
// that must tell these apart has to look at the block itself.
std::string Param(KeyValues* newMaterial, const char* name)
{
	KeyValues* params = newMaterial->FindKey("DynamicParams");
	return params && params->FindKey(name) ? params->GetString(name) : "<absent>";
}

struct ScrollCase_t
{
	const char* m_pProxies;
	const char* m_pOffset;
	const char* m_pScale;
	// When null, the case also demands that the log stays empty.
	const char* m_pMessage; // null: none
};

TEST(ScrollProxy, OffsetAndScaleExpressions)
{
	// Rate and angle become a velocity of rate * cos, rate * sin: 0.5 at 90 degrees gives (-0.000,
	// 0.500), the minus sign being float rounding of the cosine. Without either key the result is
	// (1.000, 0.000), that is rate 1 and angle 0. Variable names match in any case, and a zero
	// rate drops the offset but keeps the scale. Of the unmapped variables, $bumptransform is
	// skipped silently while $detailtransform is reported.
	const ScrollCase_t cases[] = {
	    {R"(Proxies { TextureScroll { textureScrollVar "$basetexturetransform" textureScrollRate 0.5 textureScrollAngle 90 } })",
	     "frac( float2( -0.000, 0.500 ) * time() )", "<absent>", nullptr},
	    {R"(Proxies { TextureScroll { textureScrollVar "$BaseTextureTransform" textureScrollRate 0.5 textureScrollAngle 90 textureScale 2 } })",
	     "frac( float2( -0.000, 0.500 ) * time() )", "float2( 2.000, 2.000 )", nullptr},
	    {R"(Proxies { TextureScroll { textureScrollVar "$basetexturetransform" } })",
	     "frac( float2( 1.000, 0.000 ) * time() )", "<absent>", nullptr},
	    {R"(Proxies { TextureScroll { textureScrollVar "$basetexturetransform" textureScrollRate 0 } })", "<absent>",
	     "<absent>", nullptr},
	    {R"(Proxies { TextureScroll { textureScrollVar "$basetexturetransform" textureScrollRate 0 textureScale 3 } })",
	     "<absent>", "float2( 3.000, 3.000 )", nullptr},
	    {R"(Proxies { TextureScroll { textureScrollVar "$bumptransform" textureScrollRate 2 } })", "<absent>",
	     "<absent>", nullptr},
	    {R"(Proxies { TextureScroll { textureScrollVar "$detailtransform" textureScrollRate 2 } })", "<absent>",
	     "<absent>", "Trying to import texture scroll proxy to unsupported var \"$detailtransform\"!\n"},
	    {R"(Proxies { TextureScroll { textureScrollVar "$basetexturetransform" textureScrollAngle "$DETAILFX" } })",
	     "<absent>", "<absent>", nullptr},
	};
	for (const ScrollCase_t& c : cases)
	{
		// Created before the tree is loaded, so the empty-log check covers parsing as well as the
		// import.
		testsupport::CLogCapture log;
		TreeHolder proxies(Load(c.m_pProxies));
		TreeHolder newMaterial(new KeyValues("Layer0"));
		ProcessTextureScrollProxy(newMaterial.Get(), proxies.Get(), proxies->FindKey("TextureScroll"), 1, kMap);
		EXPECT_EQ(Param(newMaterial.Get(), "g_vTexCoordOffset"), c.m_pOffset) << c.m_pProxies;
		EXPECT_EQ(Param(newMaterial.Get(), "g_vTexCoordScale"), c.m_pScale) << c.m_pProxies;
		// The scroll angle only steers the direction of movement; it must not turn the texture,
		// even at 90 degrees.
		EXPECT_EQ(Param(newMaterial.Get(), "g_flTexCoordRotation"), "<absent>");
		if (c.m_pMessage)
			EXPECT_TRUE(log.Has(c.m_pMessage)) << log.All();
		else
			EXPECT_EQ(log.All(), "") << c.m_pProxies;
	}
}

TEST(ScrollProxy, ZeroRateStillLeavesAnEmptyBlock)
{
	TreeHolder proxies(
	    Load(R"(Proxies { TextureScroll { textureScrollVar "$basetexturetransform" textureScrollRate 0 } })"));
	TreeHolder newMaterial(new KeyValues("Layer0"));
	ProcessTextureScrollProxy(newMaterial.Get(), proxies.Get(), proxies->FindKey("TextureScroll"), 1, kMap);
	KeyValues* params = newMaterial->FindKey("DynamicParams");
	// ASSERT stops the test here, since the next line dereferences the pointer.
	ASSERT_NE(params, nullptr);
	EXPECT_EQ(params->GetFirstSubKey(), nullptr);
}

// The sine factor is 2 * pi / period: period 2 gives 3.142 and period 4 gives 1.571. Period 0
// yields 6.283, the same as period 1, instead of a division by zero. Minimum and maximum default
// to 0 and 1, and the time subtraction appears only when timeOffset is given.
TEST(SineProxy, ExpressionWithAndWithoutOffset)
{
	struct Case_t
	{
		const char* m_pProxy;
		const char* m_pExpected;
	} cases[] = {
	    {R"(Sine { sinePeriod 0 })", "lerp( 0.000, 1.000, ( 0.5f * sin( 6.283 * time() ) ) + 0.5f )"},
	    {R"(Sine { sinePeriod 2 sineMin 0.25 sineMax 0.75 })",
	     "lerp( 0.250, 0.750, ( 0.5f * sin( 3.142 * time() ) ) + 0.5f )"},
	    {R"(Sine { sinePeriod 4 timeOffset 1.5 })",
	     "lerp( 0.000, 1.000, ( 0.5f * sin( 1.571 * ( time() - 1.500 ) ) ) + 0.5f )"},
	};
	for (const Case_t& c : cases)
	{
		TreeHolder sine(Load(c.m_pProxy));
		char text[512];
		FormatSineProxyExpression(text, sizeof(text), sine.Get());
		EXPECT_STREQ(text, c.m_pExpected);
	}
}

TEST(CounterProxy, DigitDrivesTheAnimationFrame)
{
	// The unrelated Sine must be passed over, and of the two counters the first one, with digit 3,
	// wins.
	TreeHolder proxies(Load(R"(Proxies { Sine { } CounterProxy { displayDigit 3 } CounterProxy { displayDigit 5 } })"));
	TreeHolder newMaterial(new KeyValues("Layer0"));
	ProcessCounterProxy(newMaterial.Get(), proxies.Get());
	EXPECT_EQ(Param(newMaterial.Get(), "g_flAnimationFrame"), "$DisplayDigit3");
	EXPECT_STREQ(newMaterial->GetString("F_TEXTURE_ANIMATION"), "1");
	EXPECT_STREQ(newMaterial->GetString("F_TEXTURE_ANIMATION_MODE"), "2");
	EXPECT_STREQ(newMaterial->GetString("g_vAnimationGrid"), "[4 10]");
	EXPECT_STREQ(newMaterial->GetString("g_vTexCoordScale"), "[4.000000 10.000000]");
	EXPECT_STREQ(newMaterial->GetString("g_vTexCoordOffset"), "[-0.375000 8.550000]");
	// The centre sits half a cell from the far edge of the 4 by 10 grid: 1 - 0.5 / 4 = 0.875 and 1
	// - 0.5 / 10 = 0.95.
	EXPECT_STREQ(newMaterial->GetString("g_vTexCoordCenter"), "[0.875000 0.950000]");

	// Without displayDigit nothing at all may be added, not even the empty DynamicParams block
	// that a zero-rate scroll leaves.
	TreeHolder noDigit(Load(R"(Proxies { counterproxy { } })"));
	TreeHolder untouched(new KeyValues("Layer0"));
	ProcessCounterProxy(untouched.Get(), noDigit.Get());
	EXPECT_EQ(untouched->GetFirstSubKey(), nullptr);
}

TEST(TransformProxy, SineScrollOffsetAndRotation)
{
	// The sine writes $detailfx, which both the scroll angle and the rotation read, so one sine
	// expression has to show up in both outputs.
	constexpr const char* kProxies = R"(Proxies {
		Sine { resultVar "$detailfx" sinePeriod 2 sineMax 90 }
		TextureScroll { textureScrollVar "$basetexturetransform" textureScrollRate 0.5 textureScrollAngle "$detailfx" }
		TextureTransform { resultVar "$basetexturetransform" rotateVar "$detailfx" }
	})";
	const std::string sine = "lerp( 0.000, 90.000, ( 0.5f * sin( 3.142 * time() ) ) + 0.5f )";
	// The angle is known only at run time, so cos and sin stay in the expression, and 0.017453 (pi
	// / 180) converts degrees to radians. The doubled backslashes put a literal backslash and n in
	// the expected text, not a line break.
	const std::string offset = "angle = 0.017453 * " + sine +
	                           ";\\nuv = frac( float2( 0.500 * cos(angle), 0.500 * sin(angle) ) * time() );\\nreturn "
	                           "uv;\\n";
	{
		testsupport::CLogCapture log;
		TreeHolder proxies(Load(kProxies));
		TreeHolder newMaterial(new KeyValues("Layer0"));
		ProcessTextureTransformProxy(newMaterial.Get(), proxies.Get(), proxies->FindKey("TextureTransform"), 1, kMap);
		EXPECT_EQ(Param(newMaterial.Get(), "g_vTexCoordOffset"), offset);
		EXPECT_EQ(Param(newMaterial.Get(), "g_flTexCoordRotation"), sine);
		EXPECT_EQ(log.All(), "");
	}
	{
		// Another rotation variable: the offset is still written, then the scroll message.
		std::string text = kProxies;
		// 21 is the exact length of the searched text, quotes included. If kProxies is reworded so
		// that find fails, replace throws std::out_of_range.
		text.replace(text.find("rotateVar \"$detailfx\""), 21, "rotateVar \"$angle\"");
		testsupport::CLogCapture log;
		TreeHolder proxies(Load(text.c_str()));
		TreeHolder newMaterial(new KeyValues("Layer0"));
		ProcessTextureTransformProxy(newMaterial.Get(), proxies.Get(), proxies->FindKey("TextureTransform"), 1, kMap);
		EXPECT_EQ(Param(newMaterial.Get(), "g_vTexCoordOffset"), offset);
		EXPECT_EQ(Param(newMaterial.Get(), "g_flTexCoordRotation"), "<absent>");
		EXPECT_TRUE(log.Has("Cannot import texture scroll proxy using $detailfx!\n"));
	}
}

TEST(TransformProxy, MissingPartsAreReported)
{
	// Each case gets one step further than the last: mapped variable, then a sine, then a scroll,
	// then a scroll angle that refers to $detailfx. The fixed angle 10 fails that final step.
	struct Case_t
	{
		const char* m_pProxies;
		const char* m_pMessage;
	} cases[] = {
	    {R"(Proxies { TextureTransform { resultVar "$other" } })",
	     "Trying to import texture transform proxy to unsupported var \"$other\"!\n"},
	    {R"(Proxies { TextureTransform { resultVar "$basetexturetransform" } })",
	     "Cannot import texture transform proxy without sine proxy.\n"},
	    {R"(Proxies { Sine { } TextureTransform { resultVar "$basetexturetransform" } })",
	     "Cannot import texture transform proxy without texture scroll proxy.\n"},
	    {R"(Proxies { Sine { } TextureScroll { textureScrollAngle 10 } TextureTransform { resultVar "$basetexturetransform" } })",
	     "Cannot import texture scroll proxy using $detailfx!\n"},
	};
	for (const Case_t& c : cases)
	{
		testsupport::CLogCapture log;
		TreeHolder proxies(Load(c.m_pProxies));
		TreeHolder newMaterial(new KeyValues("Layer0"));
		ProcessTextureTransformProxy(newMaterial.Get(), proxies.Get(), proxies->FindKey("TextureTransform"), 1, kMap);
		EXPECT_TRUE(log.Has(c.m_pMessage)) << c.m_pProxies << "\n" << log.All();
		// Here the failure comes before anything is written, unlike a mismatched rotateVar, which
		// still leaves the offset in place.
		EXPECT_EQ(Param(newMaterial.Get(), "g_vTexCoordOffset"), "<absent>");
	}
}
} // namespace
