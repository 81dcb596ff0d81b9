/*
 * Converts the shine settings of old materials, phong and environment map, into a roughness value
 * for the new one. Each of the three Populate functions serves one kind of shader: it reads the
 * old keys into a set of factors, tries to generate a roughness texture from a mask held in some
 * texture channel, and falls back to WriteRoughnessConstant when that gives nothing. The
 * lightmapped and vertex-lit versions also set the specular flags, and point to a default texture
 * when the material has neither effect. The roughness result goes under the key the caller passes.
 */
#include <quarn1importlib/materialreflectionbrix.h>

#include <quarn1importlib/materialkeys.h>
#include <quarn1importlib/materialsettings.h>
#include <quarn1importlib/roughnessgeneration.h>

#include <plinth0/keyvalues.h>

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr const char* kDefaultRoughnessTexture = "materials/default/default_rough_q1import.tga";

// The weights add up to 1, so a grey tint of 0.4 has luminance 0.4.
float Lum(const float c[3])
{
	return 0.2125f * c[0] + 0.7154f * c[1] + 0.0721f * c[2];
}

// A text that is a positive number is that grey; otherwise it must be a vector of exactly three components.
bool FindTint(KeyValues* oldMaterial, const char* keyName, float out[3])
{
	const char* text = FindMaterialKeyString(oldMaterial, keyName);
	if (!text)
		return false;
	// atof gives 0 for a text that starts with a bracket, so "[1 0.5 0.2]" goes on to the vector
	// reading below. On failure out is left untouched, and callers read it only after a true
	// result.
	const float number = static_cast<float>(std::atof(text));
	if (number > 0.0f)
	{
		out[0] = out[1] = out[2] = number;
		return true;
	}
	float parsed[4];
	if (ParseVectorFromKeyValueString(text, parsed) != 3)
		return false;
	std::copy(parsed, parsed + 3, out);
	return true;
}

bool IsNonEmpty(const char* text)
{
	return text && text[0];
}

// The first count components of a found text read as a vector; out keeps its starting values only when the key is
// not there. A component the text does not give (too few numbers, or a number that cannot be read) is 0.
void ParseWhenFound(KeyValues* oldMaterial, const char* keyName, float* out, int count)
{
	const char* text = FindMaterialKeyString(oldMaterial, keyName);
	if (!text)
		return;
	// The local array holds four numbers, so count must not exceed 4.
	float parsed[4];
	ParseVectorFromKeyValueString(text, parsed);
	std::copy(parsed, parsed + count, out);
}

// (1 - a) * b of an exactly two-valued "$envmaplightscaleminmax", when "$envmaplightscale" is on.
bool LightScaleFactor(KeyValues* oldMaterial, float& factor)
{
	if (GetMaterialKeyInt(oldMaterial, "$envmaplightscale", 0) <= 0)
		return false;
	const char* text = FindMaterialKeyString(oldMaterial, "$envmaplightscaleminmax");
	float pair[4];
	if (!text || ParseVectorFromKeyValueString(text, pair) != 2)
		return false;
	// "[0.2 0.5]" gives (1 - 0.2) * 0.5 = 0.4. On a false return factor is not written, so the
	// caller's starting value stands.
	factor = std::min(1.0f, (1.0f - pair[0]) * pair[1]);
	return true;
}

// Phong turns on both direct and indirect specular, an environment map alone only the indirect
// part. A flag that is off is not written at all.
void WriteSpecularFlags(KeyValues* newMaterial, bool phong, bool envmap)
{
	if (phong)
	{
		newMaterial->SetInt("F_SPECULAR_DIRECT", 1);
		newMaterial->SetInt("F_SPECULAR_INDIRECT", 1);
	}
	else if (envmap)
		newMaterial->SetInt("F_SPECULAR_INDIRECT", 1);
}

// Returns false without calling the generator when the main texture is null or empty, which lets
// callers move on to their next source. Empty optional textures are passed as null.
bool Generate(const char* texture, const char* texture2, const char* texture3, KeyValues* newMaterial, const char* key,
              uint32 mode, const MaterialSubrect_t& subrect, const RoughnessFactors_t& factors)
{
	return IsNonEmpty(texture) && GenerateRoughnessMetalnessTexture(texture, IsNonEmpty(texture2) ? texture2 : nullptr,
	                                                             IsNonEmpty(texture3) ? texture3 : nullptr, newMaterial,
	                                                             "_rough", key, mode, subrect, factors);
}

// The texture that carries the environment-map mask and the channel it is read from; a tint mask takes part only
// where the shader has one.
struct EnvmapMask_t
{
	// Null means that no mask was found; the mode has no meaning then.
	const char* m_pTexture = nullptr;
	uint32 m_nMode = 0;
};

// The order is the priority: an explicit mask, then base alpha, then bump alpha, then the tint
// mask. A flag whose texture is missing is passed over, so the next source still gets its chance.
// The lightmapped caller passes null for tintMask, which rules out the last case.
EnvmapMask_t FindEnvmapMask(KeyValues* oldMaterial, const char* mask, const char* tintMask, const char* baseTexture,
                            const char* bumpTexture)
{
	if (IsNonEmpty(mask))
		return {mask, RGM_GREEN_MASK};
	if (oldMaterial->GetInt("$basealphaenvmapmask", 0) && IsNonEmpty(baseTexture))
		return {baseTexture, RGM_ALPHA_MASK};
	if (oldMaterial->GetInt("$normalmapalphaenvmapmask", 0) && IsNonEmpty(bumpTexture))
		return {bumpTexture, RGM_ALPHA_MASK};
	if (tintMask && oldMaterial->GetInt("$envmapmaskintintmasktexture", 0) && IsNonEmpty(tintMask))
		return {tintMask, RGM_RED_MASK};
	return {};
}

bool GenerateFromEnvmapMask(const EnvmapMask_t& mask, float strength, bool tinted, KeyValues* newMaterial,
                            const char* key, const MaterialSubrect_t& subrect)
{
	// The gains, weight and exponent are fixed here because phong settings play no part in an
	// environment mask; only strength, tint and the mask's channel vary.
	RoughnessFactors_t factors;
	factors.m_flWeight = 0.0f;
	factors.m_flStrength = strength;
	factors.m_flGainA = 1.0f;
	factors.m_flGainB = 0.0f;
	factors.m_flExponent = 1.0f;
	factors.m_bTinted = tinted;
	return Generate(mask.m_pTexture, nullptr, nullptr, newMaterial, key, mask.m_nMode, subrect, factors);
}
} // namespace

// Gloss is the inverse of roughness: 1 gives the configured minimum, 0 the maximum. With a range
// of 0.2 to 1 and squaring on, gloss 0.5 gives q = 0.25 and roughness 0.2 + 0.8 * 0.25 = 0.4. The
// value is written as a grey vector with a fourth component of 1.
void WriteRoughnessConstant(KeyValues* newMaterial, const char* key, float gloss)
{
	const MaterialProcessingSettings_t& settings = GetMaterialProcessingSettings();
	float q = 1.0f - gloss;
	if (settings.m_bSquareRoughness)
		q = q * q;
	const float v = settings.m_flRoughnessMin + (settings.m_flRoughnessMax - settings.m_flRoughnessMin) * q;
	const float vector[4] = {v, v, v, 1.0f};
	newMaterial->SetString(key, FormatVectorString(vector, 4).c_str());
}

void PopulateSpecular_character_brix(KeyValues* newMaterial, KeyValues* oldMaterial, const char* baseTexture,
                                     const char* bumpTexture, const char* key, const MaterialSubrect_t& subrect)
{
	const bool envmap = IsNonEmpty(FindMaterialKeyString(oldMaterial, "$envmap"));
	RoughnessFactors_t factors;
	factors.m_flExponent = oldMaterial->GetFloat("$phongexponent", 5.0f);
	factors.m_flGainB = GetMaterialKeyFloat(oldMaterial, "$phongboost", 1.0f);
	factors.m_flGainA = GetMaterialKeyFloat(oldMaterial, "$phongalbedoboost", 0.0f);
	factors.m_flWeight = 0.0f;
	factors.m_flStrength = 1.0f;
	const float lightScale = GetMaterialKeyFloat(oldMaterial, "$envmaplightscale", 0.0f);

	// Stays 1 when there is no usable tint. The light scale is applied only together with a tint,
	// and it defaults to 0 when its key is absent.
	float l = 1.0f;
	float tint[3];
	if (FindTint(oldMaterial, "$envmaptint", tint))
	{
		l = Lum(tint) * lightScale;
		newMaterial->SetFloat("g_flCubeMapScalar", std::min(1.0f, l));
	}
	const char* masks1 = FindMaterialKeyString(oldMaterial, "$masks1");
	const char* masks2 = FindMaterialKeyString(oldMaterial, "$masks2");
	const int baseAlphaPhong = oldMaterial->GetInt("$basealphaphongmask", 0);
	const int bumpAlphaEnv = oldMaterial->GetInt("$bumpalphaenvmask", 0);
	const int baseAlphaEnv = oldMaterial->GetInt("$basealphaenvmask", 0);

	// The bump texture is tried first unless base alpha holds the phong mask and bump alpha is not
	// claimed for the environment mask. A failed attempt falls through to the base texture, and
	// from there to the constant.
	if (IsNonEmpty(bumpTexture) && (baseAlphaPhong == 0 || bumpAlphaEnv != 0) &&
	    Generate(bumpTexture, masks1, masks2, newMaterial, key, RGM_MASKS_PHONG, subrect, factors))
		return;
	if (IsNonEmpty(baseTexture) && (baseAlphaPhong != 0 || baseAlphaEnv != 0) &&
	    Generate(baseTexture, masks1, masks2, newMaterial, key, RGM_MASKS_PHONG, subrect, factors))
		return;
	// With an environment map the gloss is the mean of its strength and full gloss, so l = 0.5
	// gives 0.75. Without one it is 1.
	WriteRoughnessConstant(newMaterial, key, envmap && l > 0.0f ? (l + 1.0f) * 0.5f : 1.0f);
}

// Layer 2 reads the keys ending in 2, and other values read the plain keys. "$envmap", "$phong",
// "$envmaptint" and the albedo tint are shared by both layers.
void PopulateSpecular_lightmappedgeneric_brix(KeyValues* newMaterial, KeyValues* oldMaterial, const char* baseTexture,
                                              const char* bumpTexture, const char* key,
                                              const MaterialSubrect_t& subrect, int layer)
{
	const bool second = layer == 2;
	const char* amountKey = second ? "$phongamount2" : "$phongamount";
	const char* exponentKey = second ? "$phongexponent2" : "$phongexponent";
	const char* contrastKey = second ? "$phongmaskcontrastbrightness2" : "$phongmaskcontrastbrightness";
	const char* maskKey = second ? "$envmapmask2" : "$envmapmask";

	const bool envmap = IsNonEmpty(FindMaterialKeyString(oldMaterial, "$envmap"));
	const bool phong = oldMaterial->GetInt("$phong", 0) != 0;
	// Stays 0 without phong, and the tests on p below rely on that to tell whether phong takes
	// part.
	float p = 0.0f;
	bool tinted = false;
	float metalness = 0.0f;
	bool generated = false;

	if (phong)
	{
		float amount[4] = {1, 1, 1, 1};
		ParseWhenFound(oldMaterial, amountKey, amount, 4);
		const float exponent = oldMaterial->GetFloat(exponentKey, 5.0f);
		// Exponents from 0 to 64 map to 0.5 to 1, and higher ones stay at 1. The default exponent
		// of 5 gives about 0.539.
		p = std::min(1.0f, exponent / 64.0f) * 0.5f + 0.5f;
		tinted = GetMaterialKeyInt(oldMaterial, "$phongalbedotint", 0) != 0;
		if (tinted)
			metalness = 1.0f;
		float contrast[2] = {1.0f, 0.0f};
		ParseWhenFound(oldMaterial, contrastKey, contrast, 2);
		RoughnessFactors_t factors;
		factors.m_flWeight = 0.0f;
		factors.m_flStrength = p;
		factors.m_flGainA = contrast[0];
		factors.m_flGainB = contrast[1];
		factors.m_flExponent = exponent;
		factors.m_bTinted = tinted;
		// Points at the local array, which must therefore stay in scope until Generate returns.
		factors.m_pAmount = amount;
		generated = Generate(baseTexture, nullptr, nullptr, newMaterial, key, RGM_AMOUNT_LUMINANCE, subrect, factors);
	}

	float h = 1.0f;
	// With an environment map this runs even after phong has produced a texture, and a mask found
	// here is then generated under the same key. Without one it serves as a second try when phong
	// produced nothing.
	if (envmap || !generated)
	{
		float tint[3];
		if (FindTint(oldMaterial, "$envmaptint", tint))
		{
			h = Lum(tint);
			newMaterial->SetFloat("g_flCubeMapScalar", std::min(1.0f, h));
			// Replaces the value set by phong whenever a tint is found: a coloured tint counts as
			// metal with its luminance as the amount, a grey one as no metal. "[1 0.5 0.5]" gives
			// about 0.606. It uses h before the light scale reduces it.
			metalness = (tint[0] != tint[1] || tint[1] != tint[2]) ? h : 0.0f;
		}
		float factor = 1.0f;
		if (LightScaleFactor(oldMaterial, factor))
			h *= factor;
		const EnvmapMask_t mask =
		    FindEnvmapMask(oldMaterial, FindMaterialKeyString(oldMaterial, maskKey), nullptr, baseTexture, bumpTexture);
		if (mask.m_pTexture)
			generated = GenerateFromEnvmapMask(mask, p > 0.0f ? (h + p) * 0.5f : h, tinted, newMaterial, key, subrect);
	}

	WriteSpecularFlags(newMaterial, phong, envmap);
	// With neither effect the default texture is written, whatever the mask step above generated.
	if (!phong && !envmap)
		newMaterial->SetString(key, kDefaultRoughnessTexture);
	else if (!generated)
	{
		// h starts at 1 even without an environment map, so it must be zeroed here or it would add
		// gloss that the material does not have.
		const float envH = envmap ? h : 0.0f;
		float x;
		// Two active effects are averaged, so 0.6 and 0.8 give 0.7; otherwise the stronger one
		// counts, as the other is 0.
		if (phong)
			x = (p > 0.0f && envmap && envH > 0.0f) ? (envH + p) * 0.5f : std::max(envH, p);
		else
			x = std::max(envH, 0.0f);
		WriteRoughnessConstant(newMaterial, key, x);
	}
	if (metalness > 0.0f)
		newMaterial->SetFloat("g_flMetalness", metalness);
}

void PopulateSpecular_vertexlitgeneric_brix(KeyValues* newMaterial, KeyValues* oldMaterial, const char* baseTexture,
                                            const char* bumpTexture, const char* key, const MaterialSubrect_t& subrect)
{
	const bool envmap = IsNonEmpty(FindMaterialKeyString(oldMaterial, "$envmap"));
	const bool phong = oldMaterial->GetInt("$phong", 0) != 0;
	float boost = GetMaterialKeyFloat(oldMaterial, "$phongboost", 1.0f);
	const float albedoBoost = GetMaterialKeyFloat(oldMaterial, "$phongalbedoboost", 0.0f);
	const float exponent = oldMaterial->GetFloat("$phongexponent", 0.0f);
	const char* exponentTexture = FindMaterialKeyString(oldMaterial, "$phongexponenttexture");
	const char* phongTint = FindMaterialKeyString(oldMaterial, "$phongtint");

	float e = 0.0f;
	bool tinted = false;
	float weight = 0.0f;
	if (phong)
	{
		// Full strength for phong. Without phong e stays 0, which the later tests use to leave it
		// out of the average.
		e = 1.0f;
		float t = 0.0f;
		if (phongTint)
		{
			float parsed[4];
			ParseVectorFromKeyValueString(phongTint, parsed);
			t = Lum(parsed);
		}
		// A positive "$phongexponent" overrides the exponent texture. Albedo tinting is considered
		// only when that texture is in use.
		if (exponent > 0.0f)
			exponentTexture = nullptr;
		else
			tinted = IsNonEmpty(exponentTexture) && GetMaterialKeyInt(oldMaterial, "$phongalbedotint", 0) != 0;
		// A phong tint with positive luminance scales the boost and switches albedo tinting off,
		// so the two do not combine. Boost 2 with tint "[0.5 0.5 0.5]" becomes 1.
		if (t > 0.0f)
		{
			boost *= t;
			tinted = false;
		}
		weight = tinted ? 1.0f : 0.0f;
	}
	// This floor comes before the fresnel ranges scale the boost, so the final boost can still be
	// lower than 0.2.
	boost = std::max(0.2f, boost);

	float h = 1.0f;
	float tint[3];
	if (FindTint(oldMaterial, "$envmaptint", tint))
	{
		h = Lum(tint);
		newMaterial->SetFloat("g_flCubeMapScalar", std::min(1.0f, h));
	}
	// h itself stays uncapped so that the light scale works on the full tint: h = 2 with factor
	// 0.4 gives 0.8, whereas capping first would give 0.4.
	float m = std::min(1.0f, h);
	float factor = 1.0f;
	if (!phong && LightScaleFactor(oldMaterial, factor))
		m = std::min(1.0f, h * factor);

	bool generated = false;
	if (phong)
	{
		float fresnel = 9.0f / 41.0f;
		if (const char* ranges = FindMaterialKeyString(oldMaterial, "$phongfresnelranges"))
		{
			float f[4];
			ParseVectorFromKeyValueString(ranges, f);
			// "$envmapfresnel" blends between the first range value and its square: with f[0] =
			// 0.5, a setting of 0 gives 0.5 and a setting of 1 gives 0.25. The third range value
			// scales the boost.
			fresnel = f[0] * (oldMaterial->GetFloat("$envmapfresnel", 1.0f) * (f[0] - 1.0f) + 1.0f);
			boost *= f[2];
		}
		RoughnessFactors_t factors;
		factors.m_flWeight = weight;
		// e is 1 here and m at most 1, so the strength comes down to the fresnel value.
		factors.m_flStrength = std::max(e, m) * fresnel;
		factors.m_flGainA = albedoBoost;
		factors.m_flGainB = boost;
		factors.m_flExponent = exponent;
		factors.m_bTinted = tinted;
		// Only one source is tried: base alpha, else base luminance, else the bump texture. If its
		// generation fails, the environment mask or the constant takes over, not the next source
		// in this chain.
		if (oldMaterial->GetInt("$basemapalphaphongmask", 0) && IsNonEmpty(baseTexture))
			generated =
			    Generate(baseTexture, exponentTexture, nullptr, newMaterial, key, RGM_ALPHA_PHONG, subrect, factors);
		else if (oldMaterial->GetInt("$basemapluminancephongmask", 0) && IsNonEmpty(baseTexture))
			generated = Generate(baseTexture, exponentTexture, nullptr, newMaterial, key, RGM_LUMINANCE_PHONG, subrect,
			                     factors);
		else if (IsNonEmpty(bumpTexture))
			generated = Generate(bumpTexture, baseTexture, IsNonEmpty(baseTexture) ? exponentTexture : nullptr,
			                     newMaterial, key, RGM_BUMP_ALPHA_PHONG, subrect, factors);
	}
	else if (FindMaterialKeyString(oldMaterial, "$envmapfresnel"))
	{
		// Reached only without phong. The second number scales the strength, so "[0 0.5 2]" halves
		// m.
		if (const char* minMaxExp = FindMaterialKeyString(oldMaterial, "$envmapfresnelminmaxexp"))
		{
			float g[4];
			ParseVectorFromKeyValueString(minMaxExp, g);
			m *= g[1];
		}
	}

	// Unlike in the lightmapped version, a texture already made from phong is kept and the
	// environment mask is not tried.
	if (envmap && !generated)
	{
		const EnvmapMask_t mask =
		    FindEnvmapMask(oldMaterial, FindMaterialKeyString(oldMaterial, "$envmapmask"),
		                   FindMaterialKeyString(oldMaterial, "$tintmasktexture"), baseTexture, bumpTexture);
		if (mask.m_pTexture)
			generated = GenerateFromEnvmapMask(mask, e > 0.0f ? (m + e) * 0.5f : m, tinted, newMaterial, key, subrect);
	}

	WriteSpecularFlags(newMaterial, phong, envmap);
	if (!phong && !envmap)
		newMaterial->SetString(key, kDefaultRoughnessTexture);
	else if (!generated)
	{
		// m can be positive without an environment map, so it is zeroed before the mix. With both
		// effects, m = 0.5 and e = 1 give a gloss of 0.75; with phong alone it is 1.
		const float envM = envmap ? m : 0.0f;
		const float x =
		    phong ? ((envmap && envM > 0.0f) ? (envM + e) * 0.5f : std::max(envM, e)) : std::max(envM, 0.0f);
		WriteRoughnessConstant(newMaterial, key, x);
	}
}
