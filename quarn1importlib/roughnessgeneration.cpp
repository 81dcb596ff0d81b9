/*
 * Turns one to three textures of a material into a single grey roughness or metalness texture and
 * names the result in the material. GenerateRoughnessMetalnessTexture drives the run: it checks
 * the names, looks for an earlier result, reads each input from source art or a rebuilt old
 * texture, and cuts out a rectangle where asked. GenerateRoughnessPixels then overwrites the first
 * image in place, using the formula of one mode bit. Further inputs are sampled at the first one's
 * pixels and may differ from it in size. Texture settings are created before the image is written,
 * and the material key is set after the write.
 */
#include <quarn1importlib/roughnessgeneration.h>

#include "importhelpers.h"
#include "logcolors.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/materialkeys.h>
#include <quarn1importlib/materialsettings.h>
#include <quarn1importlib/materialtypes.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/pathmapping.h>
#include <quarn1importlib/sourceimages.h>
#include <quarn1importlib/texturebookkeeping.h>
#include <quarn1importlib/textureprocessing.h>
#include <quarn1importlib/texturesettings.h>
#include <quarn1importlib/ztfconversion.h>

#include <bitmap/bytebitmap.h>
#include <mathlib/colorconversion.h>
#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// ---- pixel steps ----

// Byte values as channel values and their luminance terms, computed once: the same products as written out, so the
// results are those of the formulas to the bit.
struct ByteTables_t
{
	float m_Unit[256];
	float m_LumR[256], m_LumG[256], m_LumB[256];
	ByteTables_t()
	{
		for (int k = 0; k < 256; ++k)
		{
			m_Unit[k] = k / 255.0f;
			m_LumR[k] = 0.2125f * m_Unit[k];
			m_LumG[k] = 0.7154f * m_Unit[k];
			m_LumB[k] = 0.0721f * m_Unit[k];
		}
	}
};
// Built on the first call and shared from then on; Terms_t holds a reference to it, which the
// static lifetime keeps valid.
const ByteTables_t& Tables()
{
	static const ByteTables_t s_Tables;
	return s_Tables;
}

// The formulas the modes share, bound to one call's factors and settings. It holds references
// only, so both must outlive it. Lambdas and tables call the same methods, so a change to one of
// them reaches each mode that uses it.
struct Terms_t
{
	const RoughnessFactors_t& m_F;
	const MaterialProcessingSettings_t& m_S;
	const ByteTables_t& m_T = Tables();

	float Unit(uint8 b) const { return m_T.m_Unit[b]; }
	// Reads three bytes in red, green, blue order. The three weights add up to 1, so white comes
	// out as about 1 and black as 0.
	float Lum(const uint8* p) const { return m_T.m_LumR[p[0]] + m_T.m_LumG[p[1]] + m_T.m_LumB[p[2]]; }

	// Capped at 1 but not floored: a negative bias can give a value below 0. Grey floors such a
	// value later, while Gloss takes its magnitude.
	float Mask(float x) const { return std::min(1.0f, x * m_S.m_flTextureMaskScale + m_S.m_flTextureMaskBias); }
	// Stretches the contrast around 0.5 by gain A, shifts it by gain B, then inverts, so that a
	// bright input ends up less rough. With gain A 2, gain B 0.1 and strength 0.5, x = 0.5 gives y
	// = 0.6 and a result of 1 - 0.3 = 0.7.
	float Grey(float x) const
	{
		const float y = std::max(0.0f, (x - 0.5f) * m_F.m_flGainA + 0.5f + m_F.m_flGainB);
		return std::max(0.0f, 1.0f - std::min(1.0f, y) * m_F.m_flStrength);
	}
	// Runs from 1 to the maximum exponent as t goes from 0 to 1, divides by that maximum, then
	// squeezes the result into the span from the rebased minimum to 1. With a maximum of 100 and a
	// minimum of 0.5, t = 0 gives 0.01 * 0.5 + 0.5 = 0.505 and t = 1 gives 1.
	float Rebased(float t) const
	{
		const float max = m_S.m_flExponentMax;
		return std::min(1.0f, (max * t + (1.0f - t)) / max) * (1.0f - m_S.m_flExponentRebasedMin) +
		       m_S.m_flExponentRebasedMin;
	}
	// powE: E raised to the gloss exponent.
	float Gloss(float v, float powE) const { return 1.0f - powE * m_F.m_flStrength * std::min(1.0f, std::fabs(v)); }
	// The tint blend; branchG picks the branch, tint supplies the red and green of the blend.
	float Tint(float s, float t, const uint8* tint, uint8 branchG) const
	{
		// Without tinting t is dropped, so whatever the caller worked into it has no effect.
		if (!m_F.m_bTinted)
			return s;
		const float tr = Unit(tint[0]), tg = Unit(tint[1]);
		// In this branch the tint's red, times the weight, is a lower limit for s; a positive t
		// grows only where that product exceeds 1. Red 255 with weight 0.5 lifts an s of 0.2 to
		// 0.5.
		if (branchG == 0)
		{
			const float m = tr * m_F.m_flWeight;
			s = std::max(s, m);
			t = std::max(t, t * m);
		}
		else
		{
			// Both ends are capped before the blend, so an overbright one cannot pull the mix up;
			// the other branch leaves that cap to its callers.
			s = std::min(1.0f, s);
			t = std::min(1.0f, t);
		}
		// The tint's green moves the result from s at 0 to t at 255.
		return s + tg * (t - s);
	}
	// Squaring comes before the mapping to the configured range, so the minimum and maximum hold
	// for the stored value either way. With a range of 0 to 1, r = 0.5 is stored as 127, or as 63
	// when squared.
	uint8 Store(float r) const
	{
		if (m_S.m_bSquareRoughness)
			r = r * r;
		return Byte(255.0f * (m_S.m_flRoughnessMin + (m_S.m_flRoughnessMax - m_S.m_flRoughnessMin) * r));
	}
	// The low eight bits of the value truncated toward zero. Every float of magnitude 2^32 or more is a multiple of
	// 512, so those bits are 0 there; taken so, no number, infinities and values past any integer (settings such
	// as "RoughnessMax" "1e39") give 0 too instead of a conversion without a result.
	static uint8 Byte(float value)
	{
		// Written as a negated comparison because NaN fails every ordering test: "value >= limit"
		// would let it through to the cast.
		if (!(std::fabs(value) < 4294967296.0f))
			return 0;
		// Values outside a byte wrap and are not clamped: 300.7 becomes 300 and then 44, and -1
		// becomes 255. The step through a signed 64-bit integer gives negative values a defined
		// result.
		return static_cast<uint8>(static_cast<int64>(value) & 0xFF);
	}
};

// The pixel loops step four bytes and read the alpha at index 3, so another layout must be turned
// away here. Null and an image without a buffer count as unsuitable too.
bool IsRGBA(const ByteBitmap_t* image)
{
	return image && image->m_pBuffer && image->m_ImageFormat == IMAGE_FORMAT_RGBA8888;
}

// Overwrites all four bytes, the alpha included, so a formula must have read what it needs from
// the pixel before this call.
void Put(uint8* p, uint8 value)
{
	p[0] = p[1] = p[2] = value;
	p[3] = 255;
}

// A further input sampled at the first input's pixel (column, row): nearest texel of the scaled position. The
// byte offset of every column is worked out once.
struct Sampler_t
{
	// Stays null for an input that is not used; EachPixel then passes a null row.
	const ByteBitmap_t* m_pImage = nullptr;
	int m_nFirstHeight = 1;
	std::vector<int64> m_Offsets;

	// Keeps a pointer to the image, which must outlive the sampler and keep its size, since the
	// offsets are worked out from it.
	void Init(const ByteBitmap_t* image, int firstWidth, int firstHeight)
	{
		m_pImage = image;
		m_nFirstHeight = firstHeight;
		// One byte offset for each column of the first input. With a first width of 512 and an
		// image 128 wide, column 5 maps to 5 * 128 / 512 = 1, which is offset 4.
		m_Offsets.resize(std::size_t(firstWidth));
		for (int x = 0; x < firstWidth; ++x)
			m_Offsets[x] = std::min<int64>(int64(x) * image->m_nWidth / firstWidth, image->m_nWidth - 1) * 4;
	}
	const uint8* Row(int y) const
	{
		// Multiplied in 64 bits, as the product of two image heights may not fit an int.
		const int64 row = int64(y) * m_pImage->m_nHeight / m_nFirstHeight;
		return m_pImage->Row(static_cast<int>(std::min<int64>(row, m_pImage->m_nHeight - 1)));
	}
	// The row must come from this sampler's own Row; x is a column of the first input, not of the
	// sampled image.
	const uint8* At(const uint8* row, int x) const { return row + m_Offsets[x]; }
};

// Runs fn(pixel, row2, row3, x) over the first input; row2/row3 are the sampled rows of the further inputs or null.
template <typename Fn> void EachPixel(ByteBitmap_t& first, const Sampler_t& s2, const Sampler_t& s3, Fn fn)
{
	for (int y = 0; y < first.m_nHeight; ++y)
	{
		uint8* p = first.Row(y);
		const uint8* row2 = s2.m_pImage ? s2.Row(y) : nullptr;
		const uint8* row3 = s3.m_pImage ? s3.Row(y) : nullptr;
		for (int x = 0; x < first.m_nWidth; ++x, p += 4)
			fn(p, row2, row3, x);
	}
}

// A mode whose byte depends on one channel of the first input only: one table of 256 results.
void ByChannelTable(ByteBitmap_t& first, int channel, const uint8 table[256])
{
	for (int y = 0; y < first.m_nHeight; ++y)
	{
		uint8* p = first.Row(y);
		for (int x = 0; x < first.m_nWidth; ++x, p += 4)
			Put(p, table[p[channel]]);
	}
}

// Picks the one formula to run when several bits are set: the order of the list decides, not the
// value of the bits. RGM_RED_MASK together with RGM_METALNESS runs the red mask only.
uint32 FirstModeBit(uint32 mode)
{
	constexpr uint32 kOrder[] = {RGM_AMOUNT_LUMINANCE, RGM_RED_MASK,        RGM_GREEN_MASK,       RGM_ALPHA_MASK,
	                             RGM_ALPHA_PHONG,      RGM_LUMINANCE_PHONG, RGM_BUMP_ALPHA_PHONG, RGM_MASKS_PHONG,
	                             RGM_BLUE_WEIGHT,      RGM_METALNESS};
	for (uint32 bit : kOrder)
	{
		if (mode & bit)
			return bit;
	}
	// None of the listed bits is set: the caller leaves the pixels as they are and reports
	// success.
	return 0;
}
} // namespace

// Rewrites first in place and returns false when an input the mode needs is absent or not
// RGBA8888. Each such return comes before the first pixel is written, so a failed call leaves the
// image unchanged. A third image counts only along with a second one, and a mode that does not use
// the further inputs does not check them.
bool GenerateRoughnessPixels(ByteBitmap_t& first, const ByteBitmap_t* second, const ByteBitmap_t* third, uint32 mode,
                             const RoughnessFactors_t& factors, const MaterialProcessingSettings_t& settings,
                             const char* textureName)
{
	const uint32 bit = FirstModeBit(mode);
	if (!bit)
		return true;
	if (!IsRGBA(&first))
		return false;
	const Terms_t terms{factors, settings};
	// An exponent above 0 applies to the whole image. Otherwise the modes with an exponent texture
	// take it from that texture's red, pixel by pixel.
	const bool exponentGiven = factors.m_flExponent > 0.0f;
	// The factor is 1/128: an exponent of 64 gives 0.5 * 0.5 + 0.5 = 0.75, and 128 or more gives
	// 1. An exponent of 0 gives 0.5, which modes without an exponent texture then use.
	const float fixedE = std::min(1.0f, factors.m_flExponent * 0.0078125f) * 0.5f + 0.5f;
	const float fixedPow = std::pow(fixedE, settings.m_flGlossExponent);
	// The gloss term of an exponent texture's red value, per byte.
	uint8 table[256];
	float rebasedPow[256];
	// Saves a pow for each pixel. The array has no contents until this runs, so a mode must call
	// it before reading rebasedPow, which the modes below do only when no exponent is given.
	auto fillRebased = [&]
	{
		for (int k = 0; k < 256; ++k)
			rebasedPow[k] = std::pow(terms.Rebased(k / 255.0f), settings.m_flGlossExponent);
	};
	Sampler_t s2, s3;
	// Must have succeeded for a sampler before a pixel lambda calls At on it; until then its rows
	// are null and its offsets empty.
	auto use = [&](Sampler_t& sampler, const ByteBitmap_t* image)
	{
		if (!IsRGBA(image))
			return false;
		sampler.Init(image, first.m_nWidth, first.m_nHeight);
		return true;
	};
	const bool has2 = second != nullptr;
	const bool has3 = has2 && third != nullptr;

	switch (bit)
	{
	case RGM_AMOUNT_LUMINANCE:
	{
		if (!factors.m_pAmount)
			return false;
		const float* amount = factors.m_pAmount;
		const ByteTables_t& t = terms.m_T;
		// The amount for each channel is folded into the luminance tables, so a pixel costs three
		// lookups and two additions.
		float weighted[3][256];
		for (int k = 0; k < 256; ++k)
		{
			weighted[0][k] = t.m_LumR[k] * amount[0];
			weighted[1][k] = t.m_LumG[k] * amount[1];
			weighted[2][k] = t.m_LumB[k] * amount[2];
		}
		EachPixel(first, s2, s3,
		          [&](uint8* p, const uint8*, const uint8*, int)
		          {
			          const float x = weighted[0][p[0]] + weighted[1][p[1]] + weighted[2][p[2]];
			          Put(p, terms.Store(terms.Grey(x)));
		          });
		return true;
	}
	case RGM_RED_MASK:
	case RGM_GREEN_MASK:
	case RGM_ALPHA_MASK:
	{
		for (int k = 0; k < 256; ++k)
		{
			const float mask = terms.Mask(k / 255.0f);
			// Only the red mask is converted from sRGB to linear, and only after the mask's scale
			// and bias; green and alpha are used as stored.
			table[k] = terms.Store(terms.Grey(bit == RGM_RED_MASK ? SRGBToLinear(mask) : mask));
		}
		ByChannelTable(first, bit == RGM_RED_MASK ? 0 : bit == RGM_GREEN_MASK ? 1 : 3, table);
		return true;
	}
	case RGM_ALPHA_PHONG:
	case RGM_LUMINANCE_PHONG:
	{
		const bool alpha = bit == RGM_ALPHA_PHONG;
		// With one input there is nothing to tint with and no exponent texture, so gain B alone
		// scales the mask and the fixed exponent applies.
		if (!has2)
		{
			EachPixel(first, s2, s3,
			          [&](uint8* p, const uint8*, const uint8*, int)
			          {
				          const float a = terms.Mask(alpha ? terms.Unit(p[3]) : terms.Lum(p));
				          const float v = std::min(1.0f, a * factors.m_flGainB);
				          Put(p, terms.Store(terms.Gloss(v, fixedPow)));
			          });
			return true;
		}
		if (!use(s2, second))
			return false;
		if (!exponentGiven)
			fillRebased();
		EachPixel(first, s2, s3,
		          [&](uint8* p, const uint8* row2, const uint8*, int x)
		          {
			          const uint8* q = s2.At(row2, x);
			          const float a = terms.Mask(alpha ? terms.Unit(p[3]) : terms.Lum(p));
			          const float s = a * factors.m_flGainB;
			          // The alpha mode scales the colour's luminance by the alpha mask; in the
			          // luminance mode the mask already is that luminance, so it is not multiplied
			          // in again.
			          const float t = alpha ? terms.Lum(p) * factors.m_flGainA * a : a * factors.m_flGainA;
			          // Here one texel of the second input does everything: its green selects the
			          // branch and sets the blend, and its red is the exponent.
			          const float v = std::min(1.0f, terms.Tint(s, t, q, q[1]));
			          Put(p, terms.Store(terms.Gloss(v, exponentGiven ? fixedPow : rebasedPow[q[0]])));
		          });
		return true;
	}
	case RGM_BUMP_ALPHA_PHONG:
	{
		if (!has2)
		{
			EachPixel(first, s2, s3,
			          [&](uint8* p, const uint8*, const uint8*, int)
			          {
				          const float v = std::min(1.0f, terms.Mask(terms.Unit(p[3])) * factors.m_flGainB);
				          Put(p, terms.Store(terms.Gloss(v, fixedPow)));
			          });
			return true;
		}
		if (!use(s2, second))
			return false;
		if (!has3)
		{
			EachPixel(first, s2, s3,
			          [&](uint8* p, const uint8* row2, const uint8*, int x)
			          {
				          const float a = terms.Mask(terms.Unit(p[3]));
				          // With two inputs there is no tint: the stronger of the plain mask and
				          // the mask weighted by the second input's luminance wins.
				          const float v = std::min(
				              1.0f, std::max(a * factors.m_flGainB, terms.Lum(s2.At(row2, x)) * a * factors.m_flGainA));
				          Put(p, terms.Store(terms.Gloss(v, fixedPow)));
			          });
			return true;
		}
		if (!use(s3, third))
			return false;
		if (!exponentGiven)
			fillRebased();
		EachPixel(first, s2, s3,
		          [&](uint8* p, const uint8* row2, const uint8* row3, int x)
		          {
			          const uint8* q2 = s2.At(row2, x);
			          const uint8* q3 = s3.At(row3, x);
			          const float a = terms.Mask(terms.Unit(p[3]));
			          const float s = std::min(1.0f, a * factors.m_flGainB);
			          const float t = std::min(1.0f, terms.Lum(q2) * a * factors.m_flGainA);
			          // The roles are split here: the third input supplies the tint and the
			          // exponent, while the green of the second picks the branch.
			          const float v = std::min(1.0f, terms.Tint(s, t, q3, q2[1]));
			          Put(p, terms.Store(terms.Gloss(v, exponentGiven ? fixedPow : rebasedPow[q3[0]])));
		          });
		return true;
	}
	case RGM_MASKS_PHONG:
	{
		if (!has2)
		{
			// The alpha phong formula without its second input.
			for (int k = 0; k < 256; ++k)
				table[k] =
				    terms.Store(terms.Gloss(std::min(1.0f, terms.Mask(k / 255.0f) * factors.m_flGainB), fixedPow));
			ByChannelTable(first, 3, table);
			return true;
		}
		if (!use(s2, second))
			return false;
		EachPixel(first, s2, s3,
		          [&](uint8* p, const uint8* row2, const uint8*, int x)
		          {
			          // The second input's green moves the gain from B at 0 to A at 255. Halfway
			          // between B = 1 and A = 3 the mask is scaled by 2.
			          const float g = terms.Unit(s2.At(row2, x)[1]);
			          const float v =
			              std::min(1.0f, terms.Mask(terms.Unit(p[3])) *
			                                 (factors.m_flGainB + g * (factors.m_flGainA - factors.m_flGainB)));
			          Put(p, terms.Store(terms.Gloss(v, fixedPow)));
		          });
		return true;
	}
	// Goes straight to Byte and not through Store, so the roughness range and the squaring do not
	// apply to this mode.
	case RGM_BLUE_WEIGHT:
		for (int k = 0; k < 256; ++k)
			table[k] = Terms_t::Byte(k / 255.0f * factors.m_flWeight * 255.0f);
		ByChannelTable(first, 2, table);
		return true;
	case RGM_METALNESS:
	{
		// The name decides, not the pixels: a texture whose name holds one of the configured
		// fragments gets the weapon scale and bias first. Without a name it is treated as an
		// ordinary texture.
		bool weapon = false;
		for (const std::string& fragment : settings.m_MetalWeaponAdd)
		{
			if (textureName && Z_stristr_fast(textureName, fragment.c_str()))
			{
				weapon = true;
				break;
			}
		}
		for (int k = 0; k < 256; ++k)
		{
			float x = k / 255.0f;
			if (weapon)
				x = std::min(1.0f, x * settings.m_flMetalnessWeaponScale + settings.m_flMetalnessWeaponBias);
			// Zero stays zero and is not raised to the minimum, so there is a step right above it:
			// with a range of 0.2 to 1, byte 0 gives 0 but byte 1 already gives 51. For weapons
			// the test sees the value after scale and bias, so a positive bias takes black over
			// that step.
			const float value =
			    x <= 0.0f ? 0.0f
			              : settings.m_flMetalnessMin + (settings.m_flMetalnessMax - settings.m_flMetalnessMin) * x;
			table[k] = Terms_t::Byte(value * 255.0f);
		}
		ByChannelTable(first, 1, table);
		return true;
	}
	default:
		return true;
	}
}

namespace
{
// Looked up once and kept for the rest of the run.
bool AllowMissingTextures()
{
	static const bool s_bAllow = CommandLine()->HasParm(CUtlStringToken("-allowmissingtextures"));
	return s_bAllow;
}

// Reads the bytes as unsigned, because with a signed char the bytes of UTF-8 letters would be
// negative and pass for control characters. The text must not be null.
bool HasControlCharacter(const char* text)
{
	for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
	{
		if (*c < 0x20 || *c == 0x7f)
			return true;
	}
	return false;
}

// Copies the rectangle out of image when it lies wholly inside; true when it did.
bool CutSubrect(ByteBitmap_t& image, const MaterialSubrect_t& subrect)
{
	// A width and a height that are both negative multiply to an area too: they cut nothing, as an empty rectangle.
	if (!image.m_pBuffer || subrect.width < 1 || subrect.height < 1 || subrect.x < 0 || subrect.y < 0 ||
	    int64(subrect.x) + subrect.width > image.m_nWidth || int64(subrect.y) + subrect.height > image.m_nHeight)
		return false;
	ByteBitmap_t part;
	if (!part.Init(subrect.width, subrect.height, image.m_ImageFormat))
		return false;
	// Copied row by row, as a row of the part is shorter than a row of the image it comes from.
	for (int y = 0; y < subrect.height; ++y)
		std::memcpy(part.Row(y), image.Row(subrect.y + y) + int64(subrect.x) * image.m_nPixelSize,
		            static_cast<std::size_t>(subrect.width) * image.m_nPixelSize);
	uint8* pixels = part.m_pBuffer;
	// Ownership of the pixels moves to image: part must let go of them first, or its destructor
	// would free a buffer that image still uses.
	part.m_bOwnsBuffer = false;
	part.m_pBuffer = nullptr;
	image.SetBuffer(subrect.width, subrect.height, part.m_ImageFormat, pixels, true);
	return true;
}

// A sheet rebuilt for the first input names the texture that owns its layout.
bool AppendSheetOwner(const std::string& sheet, const char* texture)
{
	// The name becomes a line of the sheet's text: a line break or other control character in it would forge
	// further lines.
	if (HasControlCharacter(texture))
	{
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
		                  "GenerateRoughnessMetalnessTexture: refusing texture name with a control character for "
		                  "sheet %s\n",
		                  CDisplayPath(sheet.c_str()).Get());
		return false;
	}
	CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
	std::string fullPath;
	// A sheet that cannot be read, or has no write path, is left without the owner line and still
	// counts as accepted; only a bad name makes this function return false.
	if (!g_pFullFileSystem || !g_pFullFileSystem->ReadFile(sheet.c_str(), "EXPORT_CONTENT", text) ||
	    !GetExportContentWritePath(sheet.c_str(), fullPath))
		return true;
	// The text read from the sheet stays in the buffer, and the new line goes after it.
	text.SeekPut(CUtlBuffer::SEEK_TAIL, 0);
	text.Printf("\nlayout_owner materials/%s.mks\n", texture);
	WriteFileAndEditAddToPerforceSimple(fullPath.c_str(), "EXPORT_CONTENT", text, nullptr);
	return true;
}

enum InputOutcome_t
{
	INPUT_READ,         // the bitmap holds the pixels, or stayed empty after an unreadable rebuilt image
	INPUT_MISSING,      // neither source art nor a rebuild: the step fails
	INPUT_MISSING_SKIP, // the same under -allowmissingtextures: the step is skipped
	// The rebuilt sheet could not take the texture's name: the step fails, whatever the command
	// line says.
	INPUT_REFUSED,
};

// Passed through the ReadInput calls of one run. The first call may change the destination, and
// which of the two paths is filled later decides how the texture settings are made.
struct InputPaths_t
{
	std::string m_Destination; // the first input's destination name, changed by a rebuild
	CUtlString m_SourcePath;   // the first input's source art
	CUtlString m_ZTFFullPath;  // the last rebuilt input's old texture file
};

// Tries source art first and rebuilds from the old texture file only when there is none. Only the
// first input may set the source path or the destination, since the result is named after it.
InputOutcome_t ReadInput(const char* name, const char* suffix, bool isFirst, ByteBitmap_t& image, InputPaths_t& paths)
{
	CUtlString source;
	if (LoadSourceImageForTexture(image, name, source))
	{
		if (isFirst)
			paths.m_SourcePath = source;
		return INPUT_READ;
	}
	// From here the bitmap stays empty unless a rebuilt TGA is loaded into it; the caller takes a
	// missing buffer to mean that there are no pixels to process.
	image.Clear();
	const CUtlString ztfPath = GetZTFPathForTexture(name);
	if (IsVerbose())
		Log_Warning(LOG_ZMTTOZMAT,
		            "\tProcessTexture: Unable to find source texture(s) for %s, Converting ZTF to sources.\n",
		            CDisplayPath(ztfPath.Get()).Get());
	// Noted before the conversion is tried, so a texture whose rebuild fails is on record as well.
	RecordTextureWithoutSource(ztfPath.Get());
	CUtlString rebuilt(isFirst ? paths.m_Destination.c_str()
	                           : GetImportedTextureName(name, suffix, nullptr, nullptr).c_str());
	if (!ConvertTextureZTFtoSources(rebuilt, name, paths.m_ZTFFullPath))
	{
		if (!AllowMissingTextures())
			return INPUT_MISSING;
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kCyan,
		                  "\tProcessTexture: Unable to find source texture(s) for %s but ignoring due to "
		                  "-allowmissingtextures on the command line.\n",
		                  CDisplayPath(ztfPath.Get()).Get());
		return INPUT_MISSING_SKIP;
	}
	// The converter may have changed the name it was given, for example to a sheet ending in
	// "mks", so the name is read back only after the call.
	const std::string written = rebuilt.Get();
	if (isFirst)
		paths.m_Destination = written;
	// Only a TGA is loaded. A sheet leaves the bitmap empty, and for the first input the material
	// then simply gets the sheet's name.
	if (HasFileExtension(written.c_str(), "tga") &&
	    !LoadTGAIntoBitmap(written.c_str(), "EXPORT_CONTENT", image, IMAGE_FORMAT_RGBA8888, 2.2f))
	{
		Log_Warning(LOG_ZMTTOZMAT, "ProcessTexture: Couldn't read source texture TGA %s generated from ztf %s",
		            CDisplayPath(written.c_str()).Get(), CDisplayPath(ztfPath.Get()).Get());
		// Still reported as read. An empty first input skips the pixel step, while an empty second
		// or third one makes a mode that samples it fail.
		image.Clear();
	}
	if (isFirst && HasFileExtension(written.c_str(), "mks") && !AppendSheetOwner(written, name))
		return INPUT_REFUSED;
	return INPUT_READ;
}
} // namespace

// Returns true when the material key is set, and also when a missing input is skipped under
// -allowmissingtextures, in which case the key is left alone. A true result therefore does not
// prove that the material names a texture.
bool GenerateRoughnessMetalnessTexture(const char* texture, const char* texture2, const char* texture3,
                                       KeyValues* material, const char* suffix, const char* key, uint32 mode,
                                       const MaterialSubrect_t& subrect, const RoughnessFactors_t& factors)
{
	if (!texture || !texture[0] || !material || !key)
		return false;
	suffix = suffix ? suffix : "";
	// A name that climbs out of the materials folder, or an absolute one, would make every path built from it leave
	// the trees: refused, as the plain texture conversion refuses it. A first texture that only holds "..\\" inside
	// a folder name is reported and used.
	for (const char* name : {texture, texture2, texture3})
	{
		const bool escaping = name && IsEscapingRelativePath(name);
		if (escaping || (name == texture && std::strstr(texture, "..\\")))
		{
			Log_Warning(LOG_ZMTTOZMAT,
			            "GenerateRoughnessMetalnessTexture(1533): ProcessTexture: Relative path name found for base "
			            "texture %s! Recommend fixing source asset so it can import normally. \n",
			            CDisplayPath(name).Get());
			Log_Warning(LOG_ZMTTOZMAT,
			            "GenerateRoughnessMetalnessTexture(1534): If you do not, you will have to manually edit the "
			            "imported zmat and integ any created textures!! Then blacklist this zmat!\n");
			if (escaping)
				return false;
		}
	}

	InputPaths_t paths;
	paths.m_Destination = GetImportedTextureName(texture, suffix, nullptr, nullptr);
	const CUtlString ztfPath = GetZTFPathForTexture(texture);
	// The record holds whole textures: a subrect of one that was generated before still needs its own file.
	if (subrect.IsEmpty())
	{
		bool solid = false;
		float color[4];
		if (LookupConvertedDestTexture(paths.m_Destination.c_str(), solid, color))
		{
			// A texture recorded as one solid colour puts that colour into the key as a vector, in
			// place of a file name.
			material->SetString(key, solid ? FormatVectorString(color, 4).c_str() : paths.m_Destination.c_str());
			return true;
		}
	}
	// Comes before the inputs are read, so a false here ends the step even where source art
	// exists.
	if (!ProcessTextureFindsZTF(ztfPath.Get()))
		return false;

	ByteBitmap_t images[3];
	// A third texture without a second is ignored, in line with GenerateRoughnessPixels.
	const char* names[3] = {texture, texture2, texture2 ? texture3 : nullptr};
	bool cut = false;
	for (int i = 0; i < 3; ++i)
	{
		if (!names[i])
			continue;
		switch (ReadInput(names[i], suffix, i == 0, images[i], paths))
		{
		case INPUT_READ:
			break;
		case INPUT_MISSING_SKIP:
			return true;
		case INPUT_MISSING:
		case INPUT_REFUSED:
			return false;
		}
		// Each input is cut by the same rectangle in its own pixels. One that does not hold the
		// whole rectangle stays as it is and is sampled by scaling; only a cut of the first input
		// changes the destination name.
		const bool cutThis = CutSubrect(images[i], subrect);
		if (i == 0 && cutThis)
		{
			// The rectangle becomes part of the name, so cuts of one texture do not overwrite each
			// other: x 0, y 64, width 128 and height 32 give "_subrect_0_64_128_32" before the
			// extension.
			char ending[96];
			std::snprintf(ending, sizeof(ending), "_subrect_%d_%d_%d_%d.%s", subrect.x, subrect.y, subrect.width,
			              subrect.height, Z_GetFileExtensionSafe(paths.m_Destination.c_str()));
			CBufferString mapped;
			if (!GenerateQuarn2Filename((WithoutExtension(paths.m_Destination) + ending).c_str(), nullptr, mapped))
				return false;
			paths.m_Destination = ForwardSlashes(mapped.Get());
			cut = true;
		}
	}

	ByteBitmap_t& result = images[0];
	if (result.m_pBuffer &&
	    !GenerateRoughnessPixels(result, texture2 ? &images[1] : nullptr, names[2] ? &images[2] : nullptr, mode,
	                             factors, GetMaterialProcessingSettings(), texture))
		return false;

	const std::string& destination = paths.m_Destination;
	// Source art takes precedence over the old texture file. The second path may be set by a
	// further input alone, so it is used only when the first input has no source path.
	if (paths.m_SourcePath.Length() > 1)
	{
		if (!CreateTextureSettingsFromLegacySourceTexture(paths.m_SourcePath, CUtlString(destination.c_str())))
		{
			LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
			                  "\tProcessTexture:: Error calling CreateTextureSettingsFromLegacySourceTexture() for "
			                  "%s!\n",
			                  CDisplayPath(paths.m_SourcePath.Get()).Get());
			return false;
		}
	}
	else if (paths.m_ZTFFullPath.Length() > 1 &&
	         !CreateTextureSettingsFromLegacyZTF(paths.m_ZTFFullPath, CUtlString(destination.c_str())))
	{
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
		                  "\tProcessTexture:: Error calling CreateTextureSettingsFromLegacyZTF() for %s!\n",
		                  CDisplayPath(paths.m_ZTFFullPath.Get()).Get());
		return false;
	}

	if (result.m_pBuffer)
	{
		// Written before the key is set and the destination remembered: a texture that could not be written must
		// neither be named by the material nor found by the next material as done.
		const ImageFormat target = (mode & kRoughnessKeepAlpha) ? IMAGE_FORMAT_RGBA8888 : IMAGE_FORMAT_RGB888;
		// With kRoughnessKeepAlpha the file has an alpha channel. It is 255 throughout once a mode
		// has run, and the input's own only when mode held none of the known bits.
		std::string fullDestination;
		if (!GetExportContentWritePath(destination.c_str(), fullDestination) ||
		    !WriteTGAFileAndAddToPerforce(fullDestination.c_str(), "EXPORT_CONTENT", result, target))
		{
			LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
			                  "GenerateRoughnessMetalnessTexture: could not write %s for %s\n",
			                  CDisplayPath(destination.c_str()).Get(), CDisplayPath(texture).Get());
			return false;
		}
		if (!cut)
		{
			// The colour has no meaning when the texture is not solid; the lookup at the top then
			// uses the destination name.
			const float none[4] = {0, 0, 0, 0};
			RecordConvertedDestTexture(destination.c_str(), false, none);
		}
		material->SetString(key, destination.c_str());
		CheckIfIdenticalFileIsHigherInPath(fullDestination.c_str());
		if (paths.m_SourcePath.Length() > 1)
		{
			CBufferString corrected;
			// The art is recorded in its stored letter case. A failure here returns false, but the
			// written texture and the key set above remain.
			if (!Z_DetermineCorrectFileCase(paths.m_SourcePath.Get(), corrected))
			{
				LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
				                  "\tERROR calling Z_DetermineCorrectFileCase() to fixup file case on \"%s\"!",
				                  CDisplayPath(paths.m_SourcePath.Get()).Get());
				return false;
			}
			RecordOriginalArt(corrected.Get());
		}
		return true;
	}
	// No pixels were processed: the destination is what the rebuild produced, such as a sheet, and
	// is recorded and named as it stands.
	if (!cut)
	{
		const float none[4] = {0, 0, 0, 0};
		RecordConvertedDestTexture(destination.c_str(), false, none);
	}
	material->SetString(key, destination.c_str());
	return true;
}
