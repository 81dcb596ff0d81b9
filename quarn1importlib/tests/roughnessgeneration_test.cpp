// Roughness and metalness generation: every mode's bytes against the formulas evaluated pixel by pixel, the
// sampling of further inputs, and the file side (names, subrects, the converted-destination record, refusals).
#include "materialtestenv.h"

#include <bitmap/bytebitmap.h>
#include <bitmap/tga.h>
#include <mathlib/colorconversion.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/materialsettings.h>
#include <quarn1importlib/materialtypes.h>
#include <quarn1importlib/roughnessgeneration.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using materialtest::MaterialTest;
using materialtest::TreeHolder;

namespace
{
// ---- the formulas, written out plainly per pixel ----

struct Pixel_t
{
	// Channels as fractions: byte 0 is 0 and byte 255 is 1.
	float r, g, b, a;
};
// Expects tightly packed RGBA bytes, with the width in pixels and no check of the position. In a
// 4-pixel-wide image, pixel (1, 1) starts at byte (1 * 4 + 1) * 4 = 20.
Pixel_t At(const std::vector<uint8>& rgba, int width, int x, int y)
{
	const uint8* p = &rgba[(std::size_t(y) * width + x) * 4];
	return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}
// The weights add up to 1, so white has luminance 1 and a grey keeps its own value.
float Lum(const Pixel_t& p)
{
	return 0.2125f * p.r + 0.7154f * p.g + 0.0721f * p.b;
}

// Evaluates the expected result apart from the library's pixel code. A roughness mode picks its
// input, turns it into a roughness with Grey or Gloss, and ends in Store. The factors keep a bare
// pointer to the amount, so that array must outlive this object.
struct Reference_t
{
	RoughnessFactors_t f;
	MaterialProcessingSettings_t s;

	// Capped only from above. With the tuned bias of -0.05 an input of 0 gives -0.05, which Grey
	// later clamps and Gloss takes by its magnitude.
	float Mask(float x) const { return std::min(1.0f, x * s.m_flTextureMaskScale + s.m_flTextureMaskBias); }
	// Stretches the value around the midpoint 0.5, shifts it, then inverts it, so a bright mask
	// becomes a low roughness. The strength limits how smooth the result can get: at 0.8 even a
	// full mask leaves 0.2.
	float Grey(float x) const
	{
		const float y = std::max(0.0f, (x - 0.5f) * f.m_flGainA + 0.5f + f.m_flGainB);
		return std::max(0.0f, 1.0f - std::min(1.0f, y) * f.m_flStrength);
	}
	// Maps a fixed exponent of 0 to 128 onto 0.5 to 1, and larger ones stay at 1. An exponent of
	// 32 gives 0.25 * 0.5 + 0.5 = 0.625.
	float FixedE() const { return std::min(1.0f, f.m_flExponent * 0.0078125f) * 0.5f + 0.5f; }
	// Blends the exponent from 1 to the maximum by t, divides by the maximum, and squeezes the
	// result into the range from the rebased minimum to 1. With the tuned 40 and 0.4, t = 0 gives
	// 0.025 * 0.6 + 0.4 = 0.415 and t = 1 gives 1.
	float Rebased(float t) const
	{
		return std::min(1.0f, (s.m_flExponentMax * t + (1.0f - t)) / s.m_flExponentMax) *
		           (1.0f - s.m_flExponentRebasedMin) +
		       s.m_flExponentRebasedMin;
	}
	// A higher exponent term, strength or mask lowers the roughness. The absolute value means that
	// a mask pushed below 0 by the bias still counts by its size.
	float Gloss(float v, float e) const
	{
		return 1.0f - std::pow(e, s.m_flGlossExponent) * f.m_flStrength * std::min(1.0f, std::fabs(v));
	}
	// Blends from the plain value sv to the tinted value tv by the green of t. In the two-input
	// modes branchG is that same green, so when it is 0 the blend returns sv and tv drops out.
	// Only the three-input bump mode takes branchG from another image, and there tv still counts
	// in the first branch.
	float Tint(float sv, float tv, const Pixel_t& t, float branchG) const
	{
		if (!f.m_bTinted)
			return sv;
		if (branchG == 0.0f)
		{
			const float m = t.r * f.m_flWeight;
			sv = std::max(sv, m);
			// For a tv of 0 or more this raises it only when m is above 1; a smaller m leaves tv
			// alone.
			tv = std::max(tv, tv * m);
		}
		else
		{
			sv = std::min(1.0f, sv);
			tv = std::min(1.0f, tv);
		}
		return sv + t.g * (tv - sv);
	}
	// Squaring comes before the range is applied, so the minimum and maximum are limits of the
	// stored value. The fraction is cut off, not rounded, and the low byte is kept, not clamped.
	// With the tuned range of 0.1 to 0.85, r = 0 stores 25 and r = 1 stores 216.
	int Store(float r) const
	{
		if (s.m_bSquareRoughness)
			r = r * r;
		return int(int64(255.0f * (s.m_flRoughnessMin + (s.m_flRoughnessMax - s.m_flRoughnessMin) * r)) & 0xFF);
	}
};

// The byte one mode gives for a pixel; s2 and s3 already sampled (null when the input is not given).
int ReferenceByte(const Reference_t& ref, uint32 mode, const Pixel_t& p, const Pixel_t* s2, const Pixel_t* s3,
                  const char* name)
{
	const RoughnessFactors_t& f = ref.f;
	// Matters only when an exponent texture is passed: a positive exponent in the factors
	// overrides the one in that texture's red channel.
	const bool given = f.m_flExponent > 0.0f;
	switch (mode)
	{
	case RGM_AMOUNT_LUMINANCE:
		// The mask scale and bias are not applied here. White with kAmount sums to about 1.32;
		// gain 1.3 and bias -0.1 take that past 1, it is capped, and strength 0.8 leaves 0.2.
		// Squared by the default settings, that is stored as 10.
		return ref.Store(
		    ref.Grey(0.2125f * p.r * f.m_pAmount[0] + 0.7154f * p.g * f.m_pAmount[1] + 0.0721f * p.b * f.m_pAmount[2]));
	case RGM_RED_MASK:
		// The mask's scale, bias and cap work on the raw red, and the conversion to linear
		// follows. The order matters because the conversion is not a straight line. Green and
		// alpha masks are not converted.
		return ref.Store(ref.Grey(SRGBToLinear(ref.Mask(p.r))));
	case RGM_GREEN_MASK:
		return ref.Store(ref.Grey(ref.Mask(p.g)));
	case RGM_ALPHA_MASK:
		return ref.Store(ref.Grey(ref.Mask(p.a)));
	case RGM_ALPHA_PHONG:
	case RGM_LUMINANCE_PHONG:
	{
		const float a = ref.Mask(mode == RGM_ALPHA_PHONG ? p.a : Lum(p));
		if (!s2)
			return ref.Store(ref.Gloss(std::min(1.0f, a * f.m_flGainB), ref.FixedE()));
		const float sv = a * f.m_flGainB;
		// Only the alpha variant multiplies in the luminance, because in the other one a already
		// is the luminance. Neither sv nor tv is capped yet: Tint compares or caps them itself,
		// and the result is capped after it.
		const float tv = mode == RGM_ALPHA_PHONG ? Lum(p) * f.m_flGainA * a : a * f.m_flGainA;
		const float v = std::min(1.0f, ref.Tint(sv, tv, *s2, s2->g));
		return ref.Store(ref.Gloss(v, given ? ref.FixedE() : ref.Rebased(s2->r)));
	}
	// The meaning of the inputs shifts by one against the modes above: the second image supplies
	// the luminance and the third is the exponent texture. With two inputs the larger of the plain
	// and the luminance term wins, and the tint flag has no effect.
	case RGM_BUMP_ALPHA_PHONG:
	{
		const float a = ref.Mask(p.a);
		if (!s2)
			return ref.Store(ref.Gloss(std::min(1.0f, a * f.m_flGainB), ref.FixedE()));
		if (!s3)
			return ref.Store(
			    ref.Gloss(std::min(1.0f, std::max(a * f.m_flGainB, Lum(*s2) * a * f.m_flGainA)), ref.FixedE()));
		// Both terms are capped before Tint here, unlike in the two-input phong modes, so a large
		// gain cannot carry through the blend.
		const float sv = std::min(1.0f, a * f.m_flGainB);
		const float tv = std::min(1.0f, Lum(*s2) * a * f.m_flGainA);
		// The branch is chosen by the green of the second image, while the tint colour and the
		// blend come from the third.
		const float v = std::min(1.0f, ref.Tint(sv, tv, *s3, s2->g));
		return ref.Store(ref.Gloss(v, given ? ref.FixedE() : ref.Rebased(s3->r)));
	}
	case RGM_MASKS_PHONG:
		if (!s2)
			return ReferenceByte(ref, RGM_ALPHA_PHONG, p, nullptr, nullptr, name);
		// The mask's green slides the gain from m_flGainB to m_flGainA. With gains 1.7 and 0.2, a
		// green of 200 gives 1.7 - 0.784 * 1.5, about 0.52. The exponent is the one in the
		// factors, as this mode reads no exponent texture.
		return ref.Store(ref.Gloss(std::min(1.0f, ref.Mask(p.a) * (f.m_flGainB + s2->g * (f.m_flGainA - f.m_flGainB))),
		                           ref.FixedE()));
	case RGM_BLUE_WEIGHT:
		// Bypasses Store: no inversion, squaring or roughness range. A blue of 90 at weight 0.75
		// gives 67.5 and is stored as 67.
		return int(int64(p.b * f.m_flWeight * 255.0f) & 0xFF);
	case RGM_METALNESS:
	{
		float x = p.g;
		for (const std::string& fragment : ref.s.m_MetalWeaponAdd)
		{
			// The match ignores letter case, so the fragment "GUN" fits "gun_body". The loop stops
			// at the first match, so a name that holds several fragments is adjusted only once.
			if (Z_stristr_fast(name, fragment.c_str()))
			{
				x = std::min(1.0f, x * ref.s.m_flMetalnessWeaponScale + ref.s.m_flMetalnessWeaponBias);
				break;
			}
		}
		// The test for 0 comes after the weapon adjustment. Under the tuned settings a weapon's
		// green of 0 is first raised to 0.1, and so gets 0.2 + 0.7 * 0.1 = 0.27, stored as 68.
		const float value =
		    x <= 0.0f ? 0.0f : ref.s.m_flMetalnessMin + (ref.s.m_flMetalnessMax - ref.s.m_flMetalnessMin) * x;
		return int(int64(value * 255.0f) & 0xFF);
	}
	}
	// No stored byte equals -1, so a mode without a formula here fails its comparison.
	return -1;
}

// Inputs: a 4 x 2 first image, a 2 x 1 second (half size) and a 4 x 2 third.
const std::vector<uint8> kFirst = {0,   0,  0,  0,  255, 255, 255, 255, 200, 30, 90, 128, 17,  220, 140, 64,
                                   120, 60, 10, 33, 90,  180, 250, 190, 40,  40, 40, 1,   255, 0,   128, 254};
// One pixel has green 0 and the other 200, so a single run takes both branches of Tint.
const std::vector<uint8> kSecond = {150, 0, 70, 10, 60, 200, 20, 240};
const std::vector<uint8> kThird = {10, 250, 3,   255, 220, 0,   77, 0,  128, 128, 128, 128, 255, 30, 60, 90,
                                   0,  90,  200, 5,   99,  180, 20, 40, 240, 10,  0,   7,   33,  66, 99, 250};

// Needs width * height * 4 bytes in rgba. Copying row by row makes no assumption about how the
// image spaces its rows. The function returns void because the ASSERT macros demand it.
void Fill(ByteBitmap_t& image, int width, int height, const std::vector<uint8>& rgba)
{
	ASSERT_TRUE(image.Init(width, height, IMAGE_FORMAT_RGBA8888));
	for (int y = 0; y < height; ++y)
		std::memcpy(image.Row(y), &rgba[std::size_t(y) * width * 4], std::size_t(width) * 4);
}

struct ModeCase_t
{
	const char* m_pName;
	uint32 m_Mode;
	int m_nInputs; // 1, 2 or 3
	RoughnessFactors_t m_Factors;
};

// At file scope because the factors store only its address. Entries above 1 push bright pixels
// past the cap in Grey.
const float kAmount[3] = {0.5f, 1.5f, 2.0f};

// The arguments are positional in the case table below: weight, strength, gain A, gain B,
// exponent, tinted, amount.
RoughnessFactors_t Factors(float weight, float strength, float gainA, float gainB, float exponent, bool tinted,
                           const float* amount = nullptr)
{
	RoughnessFactors_t f;
	f.m_flWeight = weight, f.m_flStrength = strength, f.m_flGainA = gainA, f.m_flGainB = gainB;
	f.m_flExponent = exponent, f.m_bTinted = tinted, f.m_pAmount = amount;
	return f;
}

// A mode with optional inputs has a row for each number of inputs it handles, since each number
// takes another path through ReferenceByte. Where an exponent texture is passed, exponent 0
// selects the texture's exponent and a positive one the fixed term.
const ModeCase_t kModeCases[] = {
    {"amount luminance", RGM_AMOUNT_LUMINANCE, 1, Factors(0, 0.8f, 1.3f, -0.1f, 32, false, kAmount)},
    {"red mask", RGM_RED_MASK, 1, Factors(0, 0.9f, 1.0f, 0.0f, 1, false)},
    {"green mask", RGM_GREEN_MASK, 1, Factors(0, 0.7f, 2.0f, 0.1f, 1, false)},
    {"alpha mask", RGM_ALPHA_MASK, 1, Factors(0, 1.0f, 1.0f, 0.0f, 1, false)},
    {"alpha phong alone", RGM_ALPHA_PHONG, 1, Factors(0, 1.0f, 0.5f, 2.0f, 20, false)},
    {"alpha phong, exponent texture, rebased", RGM_ALPHA_PHONG, 2, Factors(0.6f, 0.9f, 1.5f, 0.8f, 0, true)},
    {"alpha phong, exponent given, untinted", RGM_ALPHA_PHONG, 2, Factors(0, 0.9f, 1.5f, 0.8f, 40, false)},
    {"luminance phong alone", RGM_LUMINANCE_PHONG, 1, Factors(0, 0.8f, 0.5f, 1.5f, 64, false)},
    {"luminance phong, tinted", RGM_LUMINANCE_PHONG, 2, Factors(0.7f, 1.0f, 1.2f, 0.6f, 0, true)},
    {"bump alpha phong alone", RGM_BUMP_ALPHA_PHONG, 1, Factors(0, 1.0f, 0.3f, 1.1f, 10, false)},
    {"bump alpha phong, base", RGM_BUMP_ALPHA_PHONG, 2, Factors(0, 0.9f, 2.5f, 0.4f, 10, true)},
    {"bump alpha phong, base and exponent", RGM_BUMP_ALPHA_PHONG, 3, Factors(0.8f, 0.9f, 1.4f, 0.7f, 0, true)},
    {"masks phong alone", RGM_MASKS_PHONG, 1, Factors(0, 1.0f, 0.5f, 2.0f, 20, false)},
    {"masks phong with mask", RGM_MASKS_PHONG, 2, Factors(0, 1.0f, 0.2f, 1.7f, 200, false)},
    {"blue weight", RGM_BLUE_WEIGHT, 1, Factors(0.75f, 1, 0, 0, 1, false)},
    {"metalness", RGM_METALNESS, 1, Factors(0, 0, 1, 0, 1, false)},
};

// Runs one case through the library and compares every pixel with ReferenceByte. The images are
// built anew on each call because generation overwrites the first one.
void CheckMode(const ModeCase_t& c, const MaterialProcessingSettings_t& settings, const char* name)
{
	ByteBitmap_t first, second, third;
	Fill(first, 4, 2, kFirst);
	Fill(second, 2, 1, kSecond);
	Fill(third, 4, 2, kThird);
	ASSERT_TRUE(GenerateRoughnessPixels(first, c.m_nInputs >= 2 ? &second : nullptr,
	                                    c.m_nInputs >= 3 ? &third : nullptr, c.m_Mode, c.m_Factors, settings, name))
	    << c.m_pName;
	const Reference_t ref{c.m_Factors, settings};
	for (int y = 0; y < 2; ++y)
	{
		for (int x = 0; x < 4; ++x)
		{
			// Read from the constant and not from the image, which by now holds the output.
			const Pixel_t p = At(kFirst, 4, x, y);
			const Pixel_t s2 = At(kSecond, 2, x / 2, y / 2); // half size: sampled at half the position
			const Pixel_t s3 = At(kThird, 4, x, y);
			const int expected = ReferenceByte(ref, c.m_Mode, p, c.m_nInputs >= 2 ? &s2 : nullptr,
			                                   c.m_nInputs >= 3 ? &s3 : nullptr, name);
			const uint8* out = first.Row(y) + x * 4;
			// The result is an opaque grey: the same byte in all three colour channels and 255 in
			// alpha, whatever alpha the input had.
			EXPECT_EQ(out[0], expected) << c.m_pName << " at " << x << "," << y;
			EXPECT_EQ(out[1], expected) << c.m_pName;
			EXPECT_EQ(out[2], expected) << c.m_pName;
			EXPECT_EQ(out[3], 255) << c.m_pName;
		}
	}
}
} // namespace

TEST(RoughnessPixels, EveryModeMatchesItsFormulaWithDefaultSettings)
{
	MaterialProcessingSettings_t settings;
	for (const ModeCase_t& c : kModeCases)
		CheckMode(c, settings, "models/props/crate");
}

// The asset name contains "gun", so the weapon scale and bias take part in the metalness case.
// Squaring is off, which covers the other path of Store.
TEST(RoughnessPixels, EveryModeMatchesItsFormulaWithTunedSettings)
{
	MaterialProcessingSettings_t settings;
	settings.m_flRoughnessMin = 0.1f;
	settings.m_flRoughnessMax = 0.85f;
	settings.m_flExponentMax = 40.0f;
	settings.m_flExponentRebasedMin = 0.4f;
	settings.m_flTextureMaskScale = 1.3f;
	settings.m_flTextureMaskBias = -0.05f;
	settings.m_bSquareRoughness = false;
	settings.m_flMetalnessMin = 0.2f;
	settings.m_flMetalnessMax = 0.9f;
	settings.m_flMetalnessWeaponScale = 1.5f;
	settings.m_flMetalnessWeaponBias = 0.1f;
	settings.m_MetalWeaponAdd = {"blade", "GUN"};
	for (const ModeCase_t& c : kModeCases)
		CheckMode(c, settings, "models/weapons/gun_body");
}

// The expected bytes are worked out here without Reference_t, so a mistake made both in the
// library and in the reference formulas would still show.
TEST(RoughnessPixels, HandCheckedAnchors)
{
	MaterialProcessingSettings_t settings;
	ByteBitmap_t image;
	// Alpha mask, gain 1, bias 0, strength 1: alpha 255 is smooth (0), alpha 0 is rough (255).
	Fill(image, 2, 1, {9, 9, 9, 255, 9, 9, 9, 0});
	ASSERT_TRUE(
	    GenerateRoughnessPixels(image, nullptr, nullptr, RGM_ALPHA_MASK, Factors(0, 1, 1, 0, 1, false), settings, "a"));
	EXPECT_EQ(image.Row(0)[0], 0);
	EXPECT_EQ(image.Row(0)[4], 255);

	// Exponent 0 gives the exponent term 0.5, 128 and above give 1: alpha phong alone with gain 1 on a full alpha.
	for (const auto& [exponent, term] : {std::pair{0.0f, 0.5f}, std::pair{128.0f, 1.0f}, std::pair{500.0f, 1.0f}})
	{
		Fill(image, 1, 1, {0, 0, 0, 255});
		ASSERT_TRUE(GenerateRoughnessPixels(image, nullptr, nullptr, RGM_ALPHA_PHONG,
		                                    Factors(0, 1, 0, 1, exponent, false), settings, "a"));
		// Gloss with gain, strength and alpha all 1, then the squaring that is on by default. Term
		// 0.5 gives r of about 0.129, stored as 4; term 1 gives 0.
		const float r = 1.0f - std::pow(term, 0.2f);
		EXPECT_EQ(image.Row(0)[0], int(255.0f * r * r)) << exponent;
	}

	// Metalness: a green of 0 stays 0 even with a raised minimum.
	settings.m_flMetalnessMin = 0.3f;
	Fill(image, 2, 1, {0, 0, 0, 0, 0, 255, 0, 0});
	ASSERT_TRUE(
	    GenerateRoughnessPixels(image, nullptr, nullptr, RGM_METALNESS, Factors(0, 0, 1, 0, 1, false), settings, "a"));
	EXPECT_EQ(image.Row(0)[0], 0);
	EXPECT_EQ(image.Row(0)[4], 255);
}

// Each byte is the low eight bits of a truncation; settings far past any integer, infinite or no number give 0 there
// (the bits of such a float's integer part below 2^8 are all 0), and values just past a byte still wrap.
TEST(RoughnessPixels, RangeSettingsPastAnyIntegerGiveTheLowBitsOfTheirTruncation)
{
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case_t
	{
		float m_flMax;
		int m_nByte; // of a full roughness (alpha 0) and of a full metalness (green 255)
	};
	// At 1e6 the product 255000000 is a multiple of 16, the spacing of floats of that size, so it
	// is exact and its low byte, 192, is well defined.
	const Case_t cases[] = {{1.0f, 255}, {2.0f, 254}, {1e6f, (255000000 & 0xFF)}, {1e30f, 0}, {-1e30f, 0}, {inf, 0},
		{-inf, 0}, {nan, 0}};
	for (const Case_t& c : cases)
	{
		MaterialProcessingSettings_t settings;
		settings.m_bSquareRoughness = false;
		// A full input makes the range formula come out at its maximum, so this value times 255 is
		// what gets truncated.
		settings.m_flRoughnessMax = c.m_flMax;
		settings.m_flMetalnessMax = c.m_flMax;
		ByteBitmap_t image;
		Fill(image, 1, 1, {9, 9, 9, 0});
		ASSERT_TRUE(GenerateRoughnessPixels(image, nullptr, nullptr, RGM_ALPHA_MASK, Factors(0, 1, 1, 0, 1, false),
			settings, "a"));
		EXPECT_EQ(image.Row(0)[0], c.m_nByte) << "roughness, maximum " << c.m_flMax;
		Fill(image, 1, 1, {0, 255, 0, 0});
		ASSERT_TRUE(GenerateRoughnessPixels(image, nullptr, nullptr, RGM_METALNESS, Factors(0, 0, 1, 0, 1, false),
			settings, "a"));
		EXPECT_EQ(image.Row(0)[0], c.m_nByte) << "metalness, maximum " << c.m_flMax;
	}
}

TEST(RoughnessPixels, FirstSetBitWinsAndNoBitLeavesThePixels)
{
	MaterialProcessingSettings_t settings;
	ByteBitmap_t both, alone;
	Fill(both, 4, 2, kFirst);
	Fill(alone, 4, 2, kFirst);
	const RoughnessFactors_t f = Factors(0.5f, 1, 1, 0, 1, false);
	// Both bits are set and the result must equal that of the green mask alone, so the modes are
	// neither combined nor run one after the other.
	ASSERT_TRUE(GenerateRoughnessPixels(both, nullptr, nullptr, RGM_GREEN_MASK | RGM_ALPHA_MASK, f, settings, "a"));
	ASSERT_TRUE(GenerateRoughnessPixels(alone, nullptr, nullptr, RGM_GREEN_MASK, f, settings, "a"));
	EXPECT_EQ(0, std::memcmp(both.m_pBuffer, alone.m_pBuffer, 32));

	ByteBitmap_t untouched;
	Fill(untouched, 4, 2, kFirst);
	// A mode value without a generating bit counts as success, not as a refusal, and the image
	// keeps its bytes.
	ASSERT_TRUE(GenerateRoughnessPixels(untouched, nullptr, nullptr, kRoughnessKeepAlpha, f, settings, "a"));
	EXPECT_EQ(0, std::memcmp(untouched.m_pBuffer, kFirst.data(), 32));
}

TEST(RoughnessPixels, RefusesInputsItCannotRead)
{
	MaterialProcessingSettings_t settings;
	ByteBitmap_t first, rgb, empty;
	Fill(first, 4, 2, kFirst);
	// Three bytes per pixel, where the formulas need four channels.
	ASSERT_TRUE(rgb.Init(2, 1, IMAGE_FORMAT_RGB888));
	// Carries no amount, which is what makes the amount mode further down refuse.
	const RoughnessFactors_t f = Factors(0, 1, 1, 1, 0, true);
	EXPECT_FALSE(GenerateRoughnessPixels(first, &rgb, nullptr, RGM_ALPHA_PHONG, f, settings, "a"));
	// A further input that stayed empty fails the same check.
	EXPECT_FALSE(GenerateRoughnessPixels(first, &empty, nullptr, RGM_MASKS_PHONG, f, settings, "a"));
	ByteBitmap_t second;
	Fill(second, 2, 1, kSecond);
	// The second input is valid here, so the refusal can only come from the empty third one.
	EXPECT_FALSE(GenerateRoughnessPixels(first, &second, &empty, RGM_BUMP_ALPHA_PHONG, f, settings, "a"));
	// The amount mode needs its amount.
	EXPECT_FALSE(GenerateRoughnessPixels(first, nullptr, nullptr, RGM_AMOUNT_LUMINANCE, f, settings, "a"));
	ByteBitmap_t rgbFirst;
	ASSERT_TRUE(rgbFirst.Init(2, 2, IMAGE_FORMAT_RGB888));
	EXPECT_FALSE(GenerateRoughnessPixels(rgbFirst, nullptr, nullptr, RGM_ALPHA_MASK, f, settings, "a"));
	// Nothing was changed by the refusals.
	EXPECT_EQ(0, std::memcmp(first.m_pBuffer, kFirst.data(), 32));
}

namespace
{
class RoughnessFileTest : public MaterialTest
{
protected:
	// Source art and old texture file of materials/<name>.
	void Art(const std::string& name, int width, int height, const std::vector<uint8>& rgba)
	{
		// The art has the requested size while the old texture file always states 4 x 4. The tests
		// expect the art's size and pixels in the output.
		OldContentFile("materialsrc/" + name + ".tga", TgaBytes(width, height, rgba));
		OldTexture("materials/" + name + ".ztf", "size 4 4\nformat DXT1\n");
	}
	// Fixes the suffix, the key and the factors, so a whole texture ends up as
	// materials/<texture>_rough.tga under TextureRoughness. There is never a third input.
	bool Generate(const char* texture, KeyValues* material, uint32 mode, const MaterialSubrect_t& subrect = {},
	              const char* texture2 = nullptr)
	{
		return GenerateRoughnessMetalnessTexture(texture, texture2, nullptr, material, "_rough", "TextureRoughness",
		                                         mode, subrect, Factors(0, 1, 1, 0, 1, false));
	}
	// The alpha-mask bytes of rgba with the default settings, as an RGB TGA.
	static std::string AlphaMaskTga(int width, int height, const std::vector<uint8>& rgba)
	{
		const Reference_t ref{Factors(0, 1, 1, 0, 1, false), MaterialProcessingSettings_t()};
		std::vector<uint8> expected;
		for (int i = 0; i < width * height; ++i)
		{
			// The empty name is harmless, as only the metalness formula looks at it.
			const uint8 v =
			    uint8(ReferenceByte(ref, RGM_ALPHA_MASK, At(rgba, width, i % width, i / width), nullptr, nullptr, ""));
			expected.insert(expected.end(), {v, v, v, 255});
		}
		return TgaBytes(width, height, expected, false);
	}
	static bool Recorded(const char* destination)
	{
		// The colour and the solid flag are dropped; only whether a record exists counts.
		bool solid = false;
		float color[4];
		return LookupConvertedDestTexture(destination, solid, color);
	}
};

TEST_F(RoughnessFileTest, WritesTheGeneratedTextureAndNamesIt)
{
	Art("props/crate", 2, 2, Checker());
	TreeHolder material(new KeyValues("Layer0"));
	testsupport::CLogCapture log;
	ASSERT_TRUE(Generate("props/crate", material.Get(), RGM_ALPHA_MASK)) << log.All();
	EXPECT_STREQ(material->GetString("TextureRoughness"), "materials/props/crate_rough.tga");
	EXPECT_EQ(ReadNewContent("materials/props/crate_rough.tga"), AlphaMaskTga(2, 2, Checker()));
	EXPECT_TRUE(Recorded("materials/props/crate_rough.tga"));
}

TEST_F(RoughnessFileTest, SubrectCutsEveryInputAndNamesTheResult)
{
	std::vector<uint8> big;
	// Alpha climbs by 16 per pixel, so no two pixels share a mask value and a cut from the wrong
	// place gives other bytes. Pixel (1, 2) is i = 9 with alpha 144.
	for (int i = 0; i < 16; ++i)
		big.insert(big.end(), {uint8(i * 10), uint8(i * 5), uint8(i * 3), uint8(i * 16)});
	Art("atlas/sheet", 4, 4, big);
	struct Case_t
	{
		MaterialSubrect_t m_Rect;
		const char* m_pKey;
		// Also tells whether the rectangle was used: a cut is not recorded, while the fallback to
		// the whole image is.
		bool m_bRecorded;
	} cases[] = {
	    {{1, 2, 2, 2}, "materials/atlas/sheet_rough_subrect_1_2_2_2.tga", false},
	    // Does not fit: the whole image under the plain name.
	    {{3, 0, 2, 2}, "materials/atlas/sheet_rough.tga", true},
	    {{-1, 0, 2, 2}, "materials/atlas/sheet_rough.tga", true},
	    // A width and a height that are both negative make no rectangle, though their product is an area.
	    {{1, 1, -2, -2}, "materials/atlas/sheet_rough.tga", true},
	    {{0, 0, 0, 4}, "materials/atlas/sheet_rough.tga", true},
	};
	for (const Case_t& c : cases)
	{
		// Each case from an empty record of converted textures, so that every case writes the file it names.
		ResetState();
		FreeConvertedDestTextures();
		LoadConvertedDestTextures();
		TreeHolder material(new KeyValues("Layer0"));
		testsupport::CLogCapture log;
		ASSERT_TRUE(Generate("atlas/sheet", material.Get(), RGM_ALPHA_MASK, c.m_Rect)) << log.All();
		EXPECT_STREQ(material->GetString("TextureRoughness"), c.m_pKey);
		EXPECT_EQ(Recorded(c.m_pKey), c.m_bRecorded) << c.m_pKey;
		std::vector<uint8> cut;
		const MaterialSubrect_t r = c.m_bRecorded ? MaterialSubrect_t{0, 0, 4, 4} : c.m_Rect;
		for (int y = r.y; y < r.y + r.height; ++y)
			for (int x = r.x; x < r.x + r.width; ++x)
				cut.insert(cut.end(), &big[(y * 4 + x) * 4], &big[(y * 4 + x) * 4 + 4]);
		EXPECT_EQ(ReadNewContent(std::string(c.m_pKey).substr(0)), AlphaMaskTga(r.width, r.height, cut)) << c.m_pKey;
	}
}

// The record holds whole textures: one generated for a material using all of an atlas does not stand in for a
// material using a part of it, which gets the part, under its own name.
TEST_F(RoughnessFileTest, WholeTextureGeneratedFirstDoesNotAnswerASubrect)
{
	std::vector<uint8> big;
	for (int i = 0; i < 16; ++i)
		big.insert(big.end(), {uint8(i * 10), uint8(i * 5), uint8(i * 3), uint8(i * 16)});
	Art("atlas/shared", 4, 4, big);
	TreeHolder whole(new KeyValues("Layer0"));
	ASSERT_TRUE(Generate("atlas/shared", whole.Get(), RGM_ALPHA_MASK));
	EXPECT_STREQ(whole->GetString("TextureRoughness"), "materials/atlas/shared_rough.tga");
	// Without this record the test would prove nothing, since the point is that the second call
	// does not take it as its answer.
	ASSERT_TRUE(Recorded("materials/atlas/shared_rough.tga"));

	TreeHolder part(new KeyValues("Layer0"));
	testsupport::CLogCapture log;
	ASSERT_TRUE(Generate("atlas/shared", part.Get(), RGM_ALPHA_MASK, MaterialSubrect_t{1, 2, 2, 2})) << log.All();
	EXPECT_STREQ(part->GetString("TextureRoughness"), "materials/atlas/shared_rough_subrect_1_2_2_2.tga");
	std::vector<uint8> cut;
	// Rows 2 and 3, columns 1 and 2: pixels 9, 10, 13 and 14 of the sheet.
	for (int y = 2; y < 4; ++y)
		for (int x = 1; x < 3; ++x)
			cut.insert(cut.end(), &big[(y * 4 + x) * 4], &big[(y * 4 + x) * 4 + 4]);
	EXPECT_EQ(ReadNewContent("materials/atlas/shared_rough_subrect_1_2_2_2.tga"), AlphaMaskTga(2, 2, cut));
	// The whole texture's file and record stay as they were.
	EXPECT_EQ(ReadNewContent("materials/atlas/shared_rough.tga"), AlphaMaskTga(4, 4, big));
	EXPECT_FALSE(Recorded("materials/atlas/shared_rough_subrect_1_2_2_2.tga"));
}

TEST_F(RoughnessFileTest, ConvertedDestinationIsTakenWithoutReadingOrWriting)
{
	const float none[4] = {0, 0, 0, 0};
	const float grey[4] = {0.25f, 0.5f, 0.75f, 1.0f};
	RecordConvertedDestTexture("materials/props/done_rough.tga", false, none);
	// A solid record stands for one colour, so the key receives that colour as a bracketed vector
	// with six decimals and not a file name.
	RecordConvertedDestTexture("materials/props/flat_rough.tga", true, grey);
	TreeHolder material(new KeyValues("Layer0"));
	// Neither texture has an old file or art: only the record can answer.
	ASSERT_TRUE(Generate("props/done", material.Get(), RGM_ALPHA_MASK));
	EXPECT_STREQ(material->GetString("TextureRoughness"), "materials/props/done_rough.tga");
	ASSERT_TRUE(Generate("props/flat", material.Get(), RGM_ALPHA_MASK));
	EXPECT_STREQ(material->GetString("TextureRoughness"), "[0.250000 0.500000 0.750000 1.000000]");
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/props/done_rough.tga")));
}

TEST_F(RoughnessFileTest, MissingInputsFailWithoutTheKey)
{
	Art("props/crate", 2, 2, Checker());
	TreeHolder material(new KeyValues("Layer0"));
	testsupport::CLogCapture log;
	EXPECT_FALSE(Generate("props/nothing", material.Get(), RGM_ALPHA_MASK));
	EXPECT_TRUE(log.Has("\tProcessTexture: missing ztf materials/props/nothing.ztf\n")) << log.All();
	// A second input with neither art nor an old file.
	EXPECT_FALSE(Generate("props/crate", material.Get(), RGM_ALPHA_PHONG, {}, "props/nothing"));
	// Both failed calls used this same material, so the key must be written only once all inputs
	// have been read.
	EXPECT_EQ(material->FindKey("TextureRoughness"), nullptr);
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/props/crate_rough.tga")));
}

TEST_F(RoughnessFileTest, NamesThatLeaveTheMaterialsFolderAreRefused)
{
	// Files the climbing names would reach, so that nothing but the refusal stops them.
	OldContentFile("secret.tga", TgaBytes(2, 2, Checker()));
	OldTexture("secret.ztf", "size 4 4\nformat DXT1\n");
	Art("props/crate", 2, 2, Checker());
	// Climbing with either slash, climbing in the second input only, and an absolute path. The
	// third row has a valid first texture, so it shows that the second name is checked as well.
	const char* cases[][2] = {
	    {"../secret", nullptr},
	    {"..\\secret", nullptr},
	    {"props/crate", "../secret"},
	    {"/etc/secret", nullptr},
	};
	for (const auto& c : cases)
	{
		TreeHolder material(new KeyValues("Layer0"));
		testsupport::CLogCapture log;
		EXPECT_FALSE(Generate(c[0], material.Get(), RGM_ALPHA_PHONG, {}, c[1])) << c[0];
		EXPECT_TRUE(log.Has("Relative path name found for base texture")) << log.All();
		EXPECT_EQ(material->FindKey("TextureRoughness"), nullptr) << c[0];
	}
	EXPECT_FALSE(implibtest::PathExists(NewContent("secret_rough.tga")));
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/props/crate_rough.tga")));
}

TEST_F(RoughnessFileTest, DotsBeforeABackslashInsideTheTreeAreReportedAndGenerated)
{
	// "..\\" inside a folder name climbs nowhere: the name is reported as the old tools reported it, and used.
	Art("props../crate", 2, 2, Checker());
	TreeHolder material(new KeyValues("Layer0"));
	testsupport::CLogCapture log;
	ASSERT_TRUE(Generate("props..\\crate", material.Get(), RGM_ALPHA_MASK)) << log.All();
	// The backslash has become a forward slash in the message, and the key and the written file
	// use that form too.
	EXPECT_TRUE(log.Has("GenerateRoughnessMetalnessTexture(1533): ProcessTexture: Relative path name found for base "
	                    "texture props../crate! Recommend fixing source asset so it can import normally. \n"))
	    << log.All();
	EXPECT_TRUE(log.Has("GenerateRoughnessMetalnessTexture(1534): If you do not, you will have to manually edit the "
	                    "imported zmat and integ any created textures!! Then blacklist this zmat!\n"))
	    << log.All();
	EXPECT_STREQ(material->GetString("TextureRoughness"), "materials/props../crate_rough.tga");
	EXPECT_EQ(ReadNewContent("materials/props../crate_rough.tga"), AlphaMaskTga(2, 2, Checker()));
}

TEST_F(RoughnessFileTest, SheetOwnerLineRefusesControlCharacters)
{
	// Two frames and no art: the rebuild writes a sheet, which names the texture that owns it.
	const std::string forged = "fx/anim\nlayout_owner materials/other";
	// The name holds a line break. Copied as it is into the sheet's text, it would add a second
	// layout_owner line naming another texture.
	OldTexture("materials/" + forged + ".ztf", "size 4 4\nformat RGBA8888\nframes 2\n");
	OldTexture("materials/fx/plain.ztf", "size 4 4\nformat RGBA8888\nframes 2\n");
	TreeHolder material(new KeyValues("Layer0"));
	testsupport::CLogCapture log;
	EXPECT_TRUE(Generate("fx/plain", material.Get(), RGM_ALPHA_MASK)) << log.All();
	// The line breaks on both sides make this match a whole line. The owner is the source
	// texture's name, without the _rough suffix of the sheet itself.
	EXPECT_NE(ReadNewContent("materials/fx/plain_rough.mks").find("\nlayout_owner materials/fx/plain.mks\n"),
	          std::string::npos)
	    << ReadNewContent("materials/fx/plain_rough.mks");

	TreeHolder refused(new KeyValues("Layer0"));
	EXPECT_FALSE(Generate(forged.c_str(), refused.Get(), RGM_ALPHA_MASK));
	EXPECT_TRUE(log.Has("control character")) << log.All();
	EXPECT_EQ(refused->FindKey("TextureRoughness"), nullptr);
	const std::string sheet = ReadNewContent("materials/" + forged + "_rough.mks");
	EXPECT_EQ(sheet.find("layout_owner"), std::string::npos) << sheet;
}

TEST_F(RoughnessFileTest, FailedWriteFailsAndIsNotRemembered)
{
	Art("props/crate", 2, 2, Checker());
	// A folder where the texture should go: the write cannot succeed.
	MakeDir("new/content/materials/props/crate_rough.tga");
	TreeHolder material(new KeyValues("Layer0"));
	testsupport::CLogCapture log;
	EXPECT_FALSE(Generate("props/crate", material.Get(), RGM_ALPHA_MASK));
	EXPECT_TRUE(log.Has("could not write")) << log.All();
	EXPECT_EQ(material->FindKey("TextureRoughness"), nullptr);
	// A record left behind by a failed write would answer the next request for this texture, and
	// that material would name a file that does not exist.
	EXPECT_FALSE(Recorded("materials/props/crate_rough.tga"));
}
} // namespace
