// Roughness and metalness textures built pixel by pixel from old textures that carry specular masks (phong masks in
// a colour or alpha channel, exponent textures, tint masks), tuned by the material settings file.
#pragma once

#include <plinth0/platform.h>

class KeyValues;
struct ByteBitmap_t;
struct MaterialProcessingSettings_t;
struct MaterialSubrect_t;

// Generation bits of the mode word; the first set bit in the order below counts.
enum RoughnessMode_t : uint32
{
	RGM_AMOUNT_LUMINANCE = 0x200000, // luminance weighted by the amount vector, grey step
	RGM_RED_MASK = 0x800,            // red (sRGB) as the mask, grey step
	RGM_GREEN_MASK = 0x1000,         // green as the mask, grey step
	RGM_ALPHA_MASK = 0x400,          // alpha as the mask, grey step
	RGM_ALPHA_PHONG = 0x4000,        // alpha phong mask, second input: exponent texture and tint
	RGM_LUMINANCE_PHONG = 0x8000,    // luminance phong mask, second input: exponent texture and tint
	RGM_BUMP_ALPHA_PHONG = 0x10000,  // bump alpha phong mask, second: base texture, third: exponent texture
	RGM_MASKS_PHONG = 0x20000,       // alpha phong mask blended by the green of a mask texture
	RGM_BLUE_WEIGHT = 0x40000,       // blue times the weight
	RGM_METALNESS = 0x100000,        // green as metalness
};
constexpr uint32 kRoughnessGenerationBits = RGM_AMOUNT_LUMINANCE | RGM_RED_MASK | RGM_GREEN_MASK | RGM_ALPHA_MASK |
                                            RGM_ALPHA_PHONG | RGM_LUMINANCE_PHONG | RGM_BUMP_ALPHA_PHONG |
                                            RGM_MASKS_PHONG | RGM_BLUE_WEIGHT | RGM_METALNESS;
// Not a generation bit: the result keeps its alpha channel when written.
constexpr uint32 kRoughnessKeepAlpha = 0x40;

// The factors a mode reads; which ones, the mode says.
struct RoughnessFactors_t
{
	float m_flWeight = 0.0f;
	float m_flStrength = 1.0f;
	float m_flGainA = 0.0f;
	float m_flGainB = 0.0f;
	float m_flExponent = 1.0f;
	bool m_bTinted = false;
	const float* m_pAmount = nullptr; // three components, the amount-luminance mode only
};

// The pixels of first (RGBA8888) replaced by the mode's result; second and third (may be null) are sampled at the
// same place scaled to their size. textureName is the first input's old name (metalness of weapons). False when an
// input the mode reads is not RGBA8888, or the amount-luminance mode has no amount.
bool GenerateRoughnessPixels(ByteBitmap_t& first, const ByteBitmap_t* second, const ByteBitmap_t* third, uint32 mode,
                             const RoughnessFactors_t& factors, const MaterialProcessingSettings_t& settings,
                             const char* textureName);

// Generates the texture from the old textures texture (its pixels become the result), texture2 and texture3 (may
// be null), writes it as "<texture><suffix>.tga" into EXPORT_CONTENT with its texture settings, and sets key of
// material to its path. False when nothing usable was made: the caller then writes a constant. True without the key
// when an input was missing under -allowmissingtextures.
bool GenerateRoughnessMetalnessTexture(const char* texture, const char* texture2, const char* texture3,
                                       KeyValues* material, const char* suffix, const char* key, uint32 mode,
                                       const MaterialSubrect_t& subrect, const RoughnessFactors_t& factors);
