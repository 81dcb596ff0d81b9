/*
 * Translates groups of old material keys into the new material's parameters, converting the
 * textures they name on the way. RunBaseTextureStep settles the base texture name and decides
 * whether the material is imported at all; the Populate functions take such a name, or null, and
 * derive further masks from its alpha. Texture conversions go through Convert, and feature flags
 * that need a texture are set only once its conversion has succeeded. "Shader" must already be set
 * in the new material, since several branches depend on it.
 */
#include <quarn1importlib/materialparamgroups.h>

#include "logcolors.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/materialkeys.h>
#include <quarn1importlib/materialtypes.h>
#include <quarn1importlib/textureprocessing.h>

#include <plinth0/color.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* kBlack = "[0.000000 0.000000 0.000000 1.000000]";
constexpr const char* kWhite = "[1.000000 1.000000 1.000000 1.000000]";

bool Convert(const char* name, KeyValues* newMaterial, const char* suffix, const char* key, int32 options,
             const MaterialSubrect_t& subrect)
{
	return ProcessTexture(name, newMaterial, suffix, key, options, PTC_NONE, subrect, "", "");
}

std::string NormalizedKey(KeyValues* oldMaterial, const char* key)
{
	std::string name = GetMaterialKeyString(oldMaterial, key, "");
	// The path is edited in place inside the string's buffer, so the length has to be taken again
	// from the terminator afterwards.
	NormalizeImportPath(name.data());
	name.resize(std::strlen(name.c_str()));
	return name;
}

// $envmaptint as a tint: a number above 0 counts as three equal components; else the vector must have three.
bool ReadEnvmapTint(KeyValues* oldMaterial, float tint[4])
{
	const char* text = FindMaterialKeyString(oldMaterial, "$envmaptint");
	if (!text)
		return false;
	const float single = Z_atofloat32(text);
	const char* start = text;
	while (*start == ' ' || *start == '\t')
		++start;
	// A bare "0" is not accepted here and goes on to the vector parser, which returns 4 for a bare
	// number, so the tint is reported as absent. "[1 0.5 0]" returns 3 and is accepted; a list of
	// four is not.
	if (*start != '[' && *start != '{' && single > 0.0f)
	{
		tint[0] = tint[1] = tint[2] = single;
		return true;
	}
	return ParseVectorFromKeyValueString(text, tint) == 3;
}
} // namespace

// Returns true when the material's own texture name was usable, including "black" and render
// targets, which are not converted. On false, baseName tells the two outcomes apart:
// "lights/white.tga" when the fallback was written, empty when that failed too.
bool ProcessBaseTexture(std::string& baseName, KeyValues* newMaterial, KeyValues* oldMaterial,
                        const MaterialSubrect_t& subrect)
{
	const bool ui = IsUIShader(newMaterial);
	baseName = NormalizedKey(oldMaterial, "$basetexture");
	if (!baseName.empty())
	{
		// The name "black" needs no texture file: a constant color is written and baseName stays
		// set, which skips the later fallbacks.
		if (Z_stricmp_fast(baseName.c_str(), "black") == 0)
			newMaterial->SetString("TextureColor", kBlack);
		else if (!Z_stristr_fast(baseName.c_str(), "_rt_"))
		{
			bool converted;
			// UI shaders keep alpha inside the one texture when $translucent is set, which is why
			// PopulateTranslucency makes no separate mask for them.
			if (ui)
				converted =
				    Convert(baseName.c_str(), newMaterial, "", "Texture",
				            GetMaterialKeyBool(oldMaterial, "$translucent", false) ? PTF_KEEP_ALPHA : 0, subrect);
			else
			{
				const char* shader = newMaterial->GetString("Shader", "");
				const bool sprite =
				    Z_stricmp_fast(shader, "tools_sprite.zfx") == 0 || Z_stricmp_fast(shader, "spriteentity.zfx") == 0;
				converted = sprite ? Convert(baseName.c_str(), newMaterial, "", "TextureColor", PTF_KEEP_ALPHA, subrect)
				                   : Convert(baseName.c_str(), newMaterial, "_color", "TextureColor", 0, subrect);
			}
			// Clearing the name sends a failed conversion on to $Iris and then to the white
			// fallback.
			if (!converted)
				baseName.clear();
		}
	}
	else
	{
		const bool blackShader = Z_stricmp_fast(oldMaterial->GetName(), "Black") == 0;
		const char* colorText = GetMaterialKeyString(oldMaterial, "$color", "");
		if (!blackShader && colorText[0])
		{
			// Only the values 0 and 1 map to a constant here; others, and the -1 default, write
			// nothing.
			const int value = oldMaterial->GetInt("$color", -1);
			if (value == 0)
				newMaterial->SetString("TextureColor", kBlack);
			else if (value == 1)
				newMaterial->SetString("TextureColor", kWhite);
		}
		else if (blackShader)
			newMaterial->SetString("TextureColor", kBlack);
	}
	if (baseName.empty())
	{
		baseName = NormalizedKey(oldMaterial, "$Iris");
		if (!baseName.empty() && !Convert(baseName.c_str(), newMaterial, "_color", "TextureColor", 0, subrect))
			baseName.clear();
	}
	if (!baseName.empty())
		return true;
	baseName = "lights/white.tga";
	const bool converted = ui ? ProcessFallbackTexture(newMaterial, "", "Texture", subrect)
	                          : ProcessFallbackTexture(newMaterial, "_color", "TextureColor", subrect);
	if (!converted)
		baseName.clear();
	return false;
}

// False means the material should be skipped, which happens only for a render target. A fallback
// texture, or even none, is logged and still returns true so that the import goes on.
bool RunBaseTextureStep(std::string& baseName, KeyValues* newMaterial, KeyValues* oldMaterial,
                        const MaterialSubrect_t& subrect, const char* oldPath)
{
	if (!ProcessBaseTexture(baseName, newMaterial, oldMaterial, subrect))
	{
		if (!baseName.empty())
			LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
			                  "ConvertZMTtoZMAT: A problem was encountered processing the base texture in \"%s\" "
			                  "(missing ztf?) and so the fallback texture (lights/white.tga) was used\n",
			                  CDisplayPath(oldPath).Get());
		else
			LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
			                  "ConvertZMTtoZMAT: A problem was encountered processing the base texture in \"%s\" "
			                  "(missing ztf?) and the fallback texture (lights/white.tga) could not be written either: "
			                  "neither the quarn 1 content's materialsrc/lights/white.tga nor the quarn 2 core's "
			                  "materials/lights/white_color.tga was found, so the material has no base texture\n",
			                  CDisplayPath(oldPath).Get());
		return true;
	}
	// ProcessBaseTexture leaves a "_rt_" name unconverted but reports success, so the case has to
	// be caught here.
	if (Z_stristr_fast(baseName.c_str(), "_rt_"))
	{
		Log_Warning(LOG_ZMTTOZMAT,
		            "\tProcessBaseTexture: Skipping importing material %s because its source texture %s is a "
		            "rendertarget.\n",
		            CDisplayPath(oldPath).Get(), CDisplayPath(baseName.c_str()).Get());
		return false;
	}
	return true;
}

bool PopulateAlphaTest(KeyValues* newMaterial, KeyValues* oldMaterial, const char* baseName,
                       const MaterialSubrect_t& subrect)
{
	if (!baseName || !GetMaterialKeyBool(oldMaterial, "$alphatest", false) || IsUIShader(newMaterial))
		return false;
	// Converting first ensures F_ALPHA_TEST is never set without its TextureTranslucency mask.
	// PopulateTranslucency writes the same suffix and key.
	if (!Convert(baseName, newMaterial, "_trans", "TextureTranslucency", PTF_ALPHA_TO_GREY, subrect))
		return false;
	newMaterial->SetInt("F_ALPHA_TEST", 1);
	newMaterial->SetFloat("g_flAlphaTestReference", GetMaterialKeyFloat(oldMaterial, "$AlphaTestReference", 0.5f));
	return true;
}

bool PopulateTranslucency(KeyValues* newMaterial, KeyValues* oldMaterial, const char* baseName,
                          const MaterialSubrect_t& subrect)
{
	if (!baseName ||
	    !(GetMaterialKeyBool(oldMaterial, "$translucent", false) || GetMaterialKeyBool(oldMaterial, "$decal", false)))
		return false;
	// For a UI shader the conversion is short-circuited and only the flag is set.
	if (!IsUIShader(newMaterial) &&
	    !Convert(baseName, newMaterial, "_trans", "TextureTranslucency", PTF_ALPHA_TO_GREY, subrect))
		return false;
	newMaterial->SetInt("F_TRANSLUCENT", 1);
	return true;
}

bool PopulateSelfIllum(KeyValues* newMaterial, KeyValues* oldMaterial, const char* baseName,
                       const MaterialSubrect_t& subrect)
{
	// The mask has three possible sources. With $selfillum on, $selfillummask is used if present,
	// otherwise the base texture's alpha; a failed mask conversion does not fall back to that
	// alpha. With $selfillum off, the alpha of $envmapmask serves, but only if
	// $selfillum_envmapmask_alpha is set.
	bool made = false;
	const bool envmapMaskAlpha = GetMaterialKeyBool(oldMaterial, "$selfillum_envmapmask_alpha", false);
	if (GetMaterialKeyBool(oldMaterial, "$selfillum", false))
	{
		if (const char* mask = FindMaterialKeyString(oldMaterial, "$selfillummask"))
			made = Convert(mask, newMaterial, "_selfillum", "TextureSelfIllumMask", 0, subrect);
		else if (baseName)
			made = Convert(baseName, newMaterial, "_selfillum", "TextureSelfIllumMask", PTF_ALPHA_TO_GREY, subrect);
	}
	else if (const char* envmapMask = FindMaterialKeyString(oldMaterial, "$envmapmask"); envmapMaskAlpha && envmapMask)
		made = Convert(envmapMask, newMaterial, "_selfillum", "TextureSelfIllumMask", PTF_ALPHA_TO_GREY, subrect);
	if (!made)
		return false;
	newMaterial->SetInt("F_SELF_ILLUM", 1);
	if (FindMaterialKeyString(oldMaterial, "$selfillumtint"))
	{
		// The fourth component is never written out, since only three are formatted below.
		const float white[4] = {1, 1, 1, 0};
		float tint[4];
		ParseVectorFromKeyValueString(tint, oldMaterial, "$selfillumtint", white);
		float scale = 1.0f;
		// Must run before the sRGB conversion, which leaves components of 1 or more unconverted
		// and would distort the ratio between channels. Overbright tints move into the brightness:
		// "[4 2 0]" becomes (1, 0.5, 0) with scale 4, so g_flSelfIllumBrightness is log2(4) = 2
		// and g_flSelfIllumScale is 1.
		NormalizeColorIntoScale(tint, scale);
		float srgb[4];
		LinearColorToSRGB(srgb, tint);
		newMaterial->SetString("g_vSelfIllumTint", FormatVectorString(srgb, 3).c_str());
		if (scale > 1.0f)
			newMaterial->SetFloat("g_flSelfIllumBrightness", std::log(scale) / std::log(2.0f));
		newMaterial->SetFloat("g_flSelfIllumScale", scale > 1.0f ? 1.0f : scale);
		if (envmapMaskAlpha)
			newMaterial->SetFloat("g_flSelfIllumAlbedoFactor", 0.125f);
	}
	return true;
}

void PopulateSpecular(KeyValues* newMaterial, KeyValues* oldMaterial, const char* baseName, const char* bumpName,
                      bool translucent, bool alphaTested, const MaterialSubrect_t& subrect)
{
	const bool phong = GetMaterialKeyBool(oldMaterial, "$phong", false);
	// The presence of $envmap is enough; its value is not looked at.
	const bool envmap = FindMaterialKeyString(oldMaterial, "$envmap") != nullptr;
	if (!phong && !envmap)
		return;
	newMaterial->SetInt("F_SPECULAR", 1);
	// Records that a mask has been found, so the sources are tried in order and the first success
	// wins: normal map alpha, inverted base alpha, then $envmapmask.
	bool reflectance = false;
	if (bumpName && GetMaterialKeyBool(oldMaterial, "$normalmapalphaenvmapmask", false))
		reflectance = Convert(bumpName, newMaterial, "_refl", "TextureReflectance", PTF_ALPHA_TO_GREY, subrect);
	// Base alpha that already serves as translucency or alpha test can't double as a reflectance
	// mask, hence the two flags.
	if (!reflectance && baseName && !translucent && !alphaTested &&
	    GetMaterialKeyBool(oldMaterial, "$basealphaenvmapmask", false))
		reflectance = Convert(baseName, newMaterial, "_refl", "TextureReflectance",
		                      PTF_ALPHA_TO_GREY | PTF_INVERT_ALPHA, subrect);
	if (envmap)
	{
		newMaterial->SetInt("F_SPECULAR_CUBE_MAP", 1);
		// This mask goes to TextureSpecularMask, yet it still counts as reflectance and so keeps
		// the phong branch from adding a TextureReflectance.
		if (const char* mask = FindMaterialKeyString(oldMaterial, "$envmapmask"); !reflectance && mask)
			reflectance = Convert(mask, newMaterial, "_specmask", "TextureSpecularMask", 0, subrect);
		float tint[4];
		// A grey tint such as 0.5 gives metalness 0, while a tint with differing channels such as
		// "[1 0.5 0]" gives 1. $phongalbedotint can later replace either with 1.
		if (ReadEnvmapTint(oldMaterial, tint))
			newMaterial->SetString("g_vMetalnessRange", tint[0] == tint[1] && tint[1] == tint[2]
			                                                ? "[0.000000 0.000000]"
			                                                : "[1.000000 1.000000]");
	}
	bool gloss = false;
	if (phong)
	{
		// Reached without a mask, phong tries the base alpha, this time not inverted, and then the
		// normal map's alpha.
		if (!reflectance)
		{
			bool done = false;
			if (baseName && !translucent && !alphaTested &&
			    GetMaterialKeyBool(oldMaterial, "$basemapalphaphongmask", false))
				done = Convert(baseName, newMaterial, "_refl", "TextureReflectance", PTF_ALPHA_TO_GREY, subrect);
			if (!done && bumpName)
				Convert(bumpName, newMaterial, "_refl", "TextureReflectance", PTF_ALPHA_TO_GREY, subrect);
		}
		if (const char* exponent = FindMaterialKeyString(oldMaterial, "$phongexponenttexture"))
			gloss = Convert(exponent, newMaterial, "_gloss", "TextureGlossiness", PTF_RED_TO_GREY, subrect);
		if (GetMaterialKeyInt(oldMaterial, "$phongalbedotint", 0) != 0)
			newMaterial->SetString("g_vMetalnessRange", "[1.000000 1.000000]");
	}
	// A converted exponent texture uses the full 0 to 1 range. Otherwise an environment map gets a
	// fixed range of 1 and a constant glossiness of 0.5, and phong alone writes no glossiness
	// values.
	if (phong && gloss)
		newMaterial->SetString("g_vGlossinessRange", "[0.000000 1.000000]");
	else if (envmap)
		newMaterial->SetString("g_vGlossinessRange", "[1.000000 1.000000]");
	if (!gloss && envmap)
		newMaterial->SetString("TextureGlossiness", "[0.500000 0.500000 0.500000]");
	newMaterial->SetString("g_vReflectanceRange", "[0.000000 0.100000]");
}

// Returns the name only if the normal map was converted, so a non-null result can serve as
// bumpName in PopulateSpecular. The pointer is borrowed from oldMaterial.
const char* PopulateNormalMap(KeyValues* newMaterial, KeyValues* oldMaterial, const MaterialSubrect_t& subrect)
{
	const char* bump = FindMaterialKeyString(oldMaterial, "$bumpmap");
	if (!bump)
		return nullptr;
	const int32 options = GetMaterialKeyBool(oldMaterial, "$ssbump", false) ? PTF_SSBUMP_TO_NORMAL : 0;
	return Convert(bump, newMaterial, "_normal", "TextureNormal", options, subrect) ? bump : nullptr;
}

void PopulateDecalTexture(KeyValues* newMaterial, KeyValues* oldMaterial, const MaterialSubrect_t& subrect)
{
	const char* decal = FindMaterialKeyString(oldMaterial, "$decaltexture");
	if (!decal || !decal[0] || !Convert(decal, newMaterial, "_decal", "TextureDecal", 0, subrect))
		return;
	const int blendMode = GetMaterialKeyInt(oldMaterial, "$decalblendmode", 0);
	newMaterial->SetInt("F_DECAL_BLEND_MODE", blendMode);
	// Mode 0 needs a translucency mask from the decal's alpha. If none can be made, the mode
	// written above is replaced by 1; other modes pass through without a mask.
	if (blendMode == 0 &&
	    !Convert(decal, newMaterial, "_trans", "TextureDecalTranslucency", PTF_ALPHA_TO_GREY, subrect))
	{
		Log_Warning(LOG_ZMTTOZMAT,
		            "$decalblendmode = 0 => $decaltexture should have alpha, couldn't find alpha for %s, so setting "
		            "decalblendmode to 1.\n",
		            CDisplayPath(decal).Get());
		newMaterial->SetInt("F_DECAL_BLEND_MODE", 1);
	}
	newMaterial->SetInt("F_DECAL_TEXTURE", 1);
}

// Two sources feed the same TextureTintMask key: the green channel of $tintmasktexture, then the
// base texture's alpha. Either success sets F_TINT_MASK, and F_NOTINT is set independently of
// both.
void PopulateTintMask(KeyValues* newMaterial, KeyValues* oldMaterial, const MaterialSubrect_t& subrect)
{
	const char* mask = FindMaterialKeyString(oldMaterial, "$tintmasktexture");
	if (mask && mask[0] && Convert(mask, newMaterial, "_tintmask", "TextureTintMask", PTF_GREEN_TO_GREY, subrect))
		newMaterial->SetInt("F_TINT_MASK", 1);
	// Reads $basetexture again from the old material, so a fallback chosen by ProcessBaseTexture
	// has no effect here.
	if (GetMaterialKeyInt(oldMaterial, "$blendtintbybasealpha", 0) > 0 &&
	    Convert(GetMaterialKeyString(oldMaterial, "$basetexture", ""), newMaterial, "_tintmask", "TextureTintMask",
	            PTF_ALPHA_TO_GREY, subrect))
		newMaterial->SetInt("F_TINT_MASK", 1);
	if (GetMaterialKeyInt(oldMaterial, "$notint", 0) > 0)
		newMaterial->SetInt("F_NOTINT", 1);
}
