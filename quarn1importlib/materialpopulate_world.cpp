// The populate steps of the world, effect, sky-less and water shaders of the other target games.
#include "importhelpers.h"
#include "logcolors.h"
#include "materialpopulate.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/materialkeys.h>
#include <quarn1importlib/materialparamgroups.h>
#include <quarn1importlib/materialproxies.h>
#include <quarn1importlib/materialtypes.h>
#include <quarn1importlib/textureprocessing.h>

#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

// The orra hero shader (materialpopulate_hero.cpp).
bool PopulateHero(const MaterialPopulateArgs_t& args);

namespace
{
// Used as the default for tints. It has four components even where three are written, since the
// readers take a four-float default.
constexpr float kAllOnes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kZeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// A null name gives an empty string. The resize after the in-place path edit brings size() back in
// line with the terminator, so emptiness tests and later use see the real text.
std::string NormalizedName(const char* name)
{
	std::string text(name ? name : "");
	NormalizeImportPath(text.data());
	text.resize(std::strlen(text.c_str()));
	return text;
}

// The texture an old key names when it is found and at least minLength characters long, normalised when asked;
// empty when absent.
std::string TextureName(KeyValues* old, const char* key, std::size_t minLength, bool normalise = true)
{
	const char* found = FindMaterialKeyString(old, key);
	// The length is tested on the raw value. Callers pass 1 to accept any non-empty name, or 2 to
	// treat a single character as no texture.
	if (!found || std::strlen(found) < minLength)
		return {};
	return normalise ? NormalizedName(found) : std::string(found);
}

// One texture conversion of a table row; failure logs the row's message (when it has one) with the name.
struct TextureRow_t
{
	// Used by callers to look the name up. ConvertTextureRow does not read it, so a row can be
	// applied to a name obtained in another way.
	const char* m_pOldKey;
	const char* m_pNewKey;
	const char* m_pSuffix;
	int32 m_nOptions;
	const char* m_pStrip; // the name ending to strip, or ""
	// A format string with one %s for the name, or null for a conversion that may fail without a
	// message.
	const char* m_pFailure;
};

// Leaves the meaning of a failure to the caller: some steps give up the material, others go on
// without the texture. The second strip ending of ProcessTexture is not used here.
bool ConvertTextureRow(const MaterialPopulateArgs_t& args, const std::string& name, const TextureRow_t& row,
             bool* singleColor = nullptr, float* color = nullptr)
{
	if (ProcessTexture(name.c_str(), args.m_pNewMaterial, row.m_pSuffix, row.m_pNewKey, row.m_nOptions, PTC_NONE,
	                   args.m_Subrect, row.m_pStrip, "", singleColor, color))
		return true;
	// The null test is needed because the infected, simple and refract rows carry no message.
	if (row.m_pFailure)
		Log_Warning(LOG_ZMTTOZMAT, row.m_pFailure, CDisplayPath(name.c_str()).Get());
	return false;
}

// A found float written with its default (always written).
struct FloatRow_t
{
	const char* m_pOldKey;
	const char* m_pNewKey;
	float m_flDefault;
};

// The pointer and count form serves PopulateFlow, which receives its table as a parameter; the
// overload below takes the count from the array itself.
void WriteFloats(KeyValues* newMaterial, KeyValues* old, const FloatRow_t* rows, std::size_t count)
{
	for (std::size_t i = 0; i < count; ++i)
		newMaterial->SetFloat(rows[i].m_pNewKey, GetMaterialKeyFloat(old, rows[i].m_pOldKey, rows[i].m_flDefault));
}
template <std::size_t N> void WriteFloats(KeyValues* newMaterial, KeyValues* old, const FloatRow_t (&rows)[N])
{
	WriteFloats(newMaterial, old, rows, N);
}

// Writes the first count components as one string value. The array must hold at least that many.
void WriteVector(KeyValues* newMaterial, const char* key, const float* values, int count)
{
	newMaterial->SetString(key, FormatVectorString(values, count).c_str());
}

// Counterpart of WriteColor for plain vectors. The two differ in the reader they use, so the
// choice between them decides how the old text is interpreted.
void WriteParsedVector(KeyValues* newMaterial, KeyValues* old, const char* oldKey, const char* newKey,
                       const float defaultValue[4], int count)
{
	float value[4];
	ParseVectorFromKeyValueString(value, old, oldKey, defaultValue);
	WriteVector(newMaterial, newKey, value, count);
}

void WriteColor(KeyValues* newMaterial, KeyValues* old, const char* oldKey, const char* newKey,
                const float defaultValue[4], int count)
{
	// Room for four components whatever the count, because the reader takes a four-float output.
	float value[4];
	GetMaterialKeyColor(old, oldKey, defaultValue, value);
	WriteVector(newMaterial, newKey, value, count);
}

// Looks at what a conversion has written into the new material, so it is meaningful after the
// ConvertTextureRow for that key. The callers use "mks" to recognise a sheet.
bool KeyHasExtension(KeyValues* material, const char* key, const char* extension)
{
	const char* value = material->GetString(key, "");
	return HasFileExtension(value, extension);
}

// Proxy sub-blocks of the old material's own Proxies block that have keys, in order.
template <typename Fn> void ForEachProxy(KeyValues* old, Fn&& fn)
{
	KeyValues* proxies = old->FindKey("Proxies");
	if (!proxies)
		return;
	// The callback also gets the parent block, since the transform and scroll converters need it
	// next to the proxy itself.
	for (KeyValues* proxy = proxies->GetFirstTrueSubKey(); proxy; proxy = proxy->GetNextTrueSubKey())
		if (proxy->GetFirstSubKey())
			fn(proxies, proxy);
}

void LogUnsupportedProxy(KeyValues* proxy)
{
	Log_Warning(LOG_ZMTTOZMAT, "Encountered unsupported proxy \"%s\"!\n", proxy->GetName());
}

// The base-texture step of the shaders that run it themselves: false for a render-target base texture, whose
// material is not converted.
bool WorldBaseTextureStep(const MaterialPopulateArgs_t& args, std::string& baseName)
{
	// Fills baseName for later steps that read the same image. It may still be empty on success,
	// which is why callers test it before passing it on.
	return RunBaseTextureStep(baseName, args.m_pNewMaterial, args.m_pOldMaterial, args.m_Subrect, args.m_pOldPath);
}

// ---------------------------------------------------------------------------------------------------------------
// Two-layer world blends.

struct BlendRows_t
{
	// A table may use fewer than three rows. An unused one is left value-initialised, and its null
	// old key makes PopulateBlend pass over it.
	TextureRow_t m_Colors[3]; // required when present
	TextureRow_t m_Normal;
	TextureRow_t m_Normal2; // only with the first normal map
};

// Handles the colour and mask rows; the normal maps have their own function because their failures
// are treated differently. An absent texture is skipped, a present one that cannot be converted
// fails the material.
bool PopulateBlend(const MaterialPopulateArgs_t& args, const BlendRows_t& rows)
{
	KeyValues* old = args.m_pOldMaterial;
	for (const TextureRow_t& row : rows.m_Colors)
	{
		if (!row.m_pOldKey)
			continue;
		// A minimum length of 1 accepts any non-empty value.
		const std::string name = TextureName(old, row.m_pOldKey, 1);
		if (!name.empty() && !ConvertTextureRow(args, name, row))
			return false;
	}
	return true;
}

// Returns true on each path: a normal map that fails logs its message and the blend goes on
// without it.
bool PopulateBlendNormals(const MaterialPopulateArgs_t& args, const BlendRows_t& rows, const char* blendFlag)
{
	KeyValues* old = args.m_pOldMaterial;
	// One switch for both layers: $ssbump adds the same conversion flag to the first and the
	// second normal map.
	const int32 ssbump = GetMaterialKeyBool(old, "$ssbump", false) ? PTF_SSBUMP_TO_NORMAL : 0;
	const std::string bump = TextureName(old, "$bumpmap", 1);
	// Without a first normal map the second is not even looked up.
	if (bump.empty())
		return true;
	// Works on a copy, because the shared static table is const and the extra option belongs to
	// this material alone.
	TextureRow_t normal = rows.m_Normal;
	normal.m_nOptions |= ssbump;
	ConvertTextureRow(args, bump, normal);
	const std::string bump2 = TextureName(old, "$bumpmap2", 1);
	if (bump2.empty())
		return true;
	TextureRow_t normal2 = rows.m_Normal2;
	normal2.m_nOptions |= ssbump;
	// The flag is set after the second map has really been made, and just for shaders that have
	// one; the simple two-way blend passes null.
	if (ConvertTextureRow(args, bump2, normal2) && blendFlag)
		args.m_pNewMaterial->SetInt(blendFlag, 1);
	return true;
}

// $basetexture is not in this table: the rows cover the second layer and its reveal mask, while
// the first layer's colour is left to other steps.
bool PopulateVrStandardBlend(const MaterialPopulateArgs_t& args)
{
	static const BlendRows_t kRows = {
	    {{"$basetexture2", "TextureLayer1Color", "_color", 0, "",
	      "\tPopulateSettings_WorldVertexTransition_VrStandard(8673): ERROR converting '%s' by calling "
	      "ProcessTexture()!\n"},
	     {"$blendmodulatetexture", "TextureLayer1RevealMask", "_blend", PTF_GREEN_TO_GREY, "",
	      "\tPopulateSettings_WorldVertexTransition_VrStandard(8684): ERROR converting '%s' by calling "
	      "ProcessTexture()!\n"},
	     {}},
	    {"$bumpmap", "TextureNormal", "_normal", 0, "",
	     "\tPopulateSettings_WorldVertexTransition_VrStandard(8701): WARNING converting '%s' by calling "
	     "ProcessTexture()!\n"},
	    {"$bumpmap2", "TextureLayer1Normal", "_normal", 0, "",
	     "\tPopulateSettings_WorldVertexTransition_VrStandard(8711): WARNING converting '%s' by calling "
	     "ProcessTexture()!\n"},
	};
	if (!PopulateBlend(args, kRows))
		return false;
	// Set after the colour rows have succeeded, so a failed material does not carry it.
	args.m_pNewMaterial->SetInt("F_BLEND", 1);
	return PopulateBlendNormals(args, kRows, "F_BLEND_NORMALS");
}

// Unlike the blend above, this one converts both layers' colours itself, as A and B, and it needs
// no feature flags.
bool PopulateVrSimpleTwoWayBlend(const MaterialPopulateArgs_t& args)
{
	static const BlendRows_t kRows = {
	    {{"$basetexture", "TextureColorA", "_color", 0, "",
	      "\tPopulateSettings_WorldVertexTransition_vr_simple_2way_blend(8737): ERROR converting '%s' by calling "
	      "ProcessTexture()!\n"},
	     {"$basetexture2", "TextureColorB", "_color", 0, "",
	      "\tPopulateSettings_WorldVertexTransition_vr_simple_2way_blend(8748): ERROR converting '%s' by calling "
	      "ProcessTexture()!\n"},
	     {"$blendmodulatetexture", "TextureMask", "_blend", PTF_GREEN_TO_GREY, "",
	      "\tPopulateSettings_WorldVertexTransition_vr_simple_2way_blend(8759): ERROR converting '%s' by calling "
	      "ProcessTexture()!\n"}},
	    {"$bumpmap", "TextureNormalA", "_normal", 0, "",
	     "\tPopulateSettings_WorldVertexTransition_vr_simple_2way_blend(8773): WARNING converting '%s' by calling "
	     "ProcessTexture()!\n"},
	    {"$bumpmap2", "TextureNormalB", "_normal", 0, "",
	     "\tPopulateSettings_WorldVertexTransition_vr_simple_2way_blend(8783): WARNING converting '%s' by calling "
	     "ProcessTexture()!\n"},
	};
	// The normal maps are converted after the colours have succeeded; the null says that this
	// shader has no flag for blended normals.
	return PopulateBlend(args, kRows) && PopulateBlendNormals(args, kRows, nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Infected characters: several masks packed into the channels of the base texture.

struct CopyRow_t
{
	const char* m_pOldKey;
	const char* m_pNewKey;
	// Colours keep their original text this way; single numbers go through the float copy.
	bool m_bString; // copied unchanged, else as a float
};
// Old and new names rarely resemble each other here, so this table is the place to look when a
// parameter ends up under an unexpected name.
constexpr CopyRow_t kInfectedCopies[] = {
    {"$detailscale", "g_flDetailScale", false},
    {"$skintintgradient", "g_flGradSelectSkin", false},
    {"$colortintgradient", "g_flGradSelectTint", false},
    {"$sheetindex", "g_flTileIndex", false},
    {"$phongtint", "g_vSpecularTint", true},
    {"$BLOODCOLOR", "g_vBloodColor", true},
    {"$DEFAULTPHONGEXPONENT", "g_flGenericSpecularExponent", false},
    {"$SKINPHONGEXPONENT", "g_flSkinSpecularExponent", false},
    {"$BLOODPHONGEXPONENT", "g_flBloodSpecularExponent", false},
    {"$BLOODSPECBOOST", "g_flBloodSpecularBoost", false},
    {"$CUTOUTDECALMAPPINGSCALE", "g_flCutOutDecalMappingScale", false},
    {"$CUTOUTTEXTUREBIAS", "g_flCutoutTextureBias", false},
};
// The base image is read four times, once per channel, and the detail image twice. No row has a
// failure message, so a texture that cannot be made is skipped in silence by this table.
constexpr TextureRow_t kInfectedTextures[] = {
    {"$basetexture", "TextureDetailBlendAndSpecMask", "_detail_spec", PTF_RED_TO_GREY, "", nullptr},
    {"$basetexture", "TextureBloodAndEyeMask", "_blood_eye", PTF_GREEN_TO_GREY, "", nullptr},
    {"$basetexture", "TextureSkinAndColorTint", "_skintint", PTF_BLUE_TO_GREY, "", nullptr},
    {"$basetexture", "TextureLuminosity", "_lum", PTF_ALPHA_TO_GREY, "", nullptr},
    {"$detail", "TextureDetailColor", "_mod2x", 0, "", nullptr},
    {"$detail", "TextureDetailSpecMask", "_specmask", PTF_ALPHA_TO_GREY, "", nullptr},
    {"$gradienttexture", "TextureGradient", "_color", 0, "", nullptr},
    {"$woundcutouttexture", "TextureCutOutDecal", "_mask", 0, "", nullptr},
};

bool PopulateInfected(const MaterialPopulateArgs_t& args)
{
	KeyValues* old = args.m_pOldMaterial;
	KeyValues* material = args.m_pNewMaterial;
	// Both features are switched on before any key is read, whether or not the old material has a
	// detail texture.
	material->SetInt("F_SPECULAR", 1);
	material->SetInt("F_DETAIL_TEXTURE", 1);
	for (const CopyRow_t& row : kInfectedCopies)
	{
		if (row.m_bString)
			CopyMaterialKeyAsString(row.m_pOldKey, row.m_pNewKey, old, material);
		else
			CopyMaterialKeyAsFloat(row.m_pOldKey, row.m_pNewKey, old, material);
	}
	if (const char* range = FindMaterialKeyString(old, "$BLOODMASKRANGE"))
	{
		float value[4];
		// Takes the range when the text holds exactly two numbers: "0.2 0.8" gives a minimum of
		// 0.2 and a maximum of 0.8. One or three numbers write neither, so the pair cannot end up
		// half set.
		if (ParseVectorFromKeyValueString(range, value) == 2)
		{
			material->SetFloat("g_flBloodMaskRangeMin", value[0]);
			material->SetFloat("g_flBloodMaskRangeMax", value[1]);
		}
	}
	CopyMaterialKeyAsFloat("$phongboost", "g_flSpecularCoefficient", old, material);
	// Names go to the texture step as found; a channel that cannot be had leaves the material as it is.
	for (const TextureRow_t& row : kInfectedTextures)
		if (const char* name = FindMaterialKeyString(old, row.m_pOldKey))
			ConvertTextureRow(args, name, row);
	return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Simple lit shaders.

constexpr const char* kWorldDefaultAO = "materials/default/default_ao.tga";
constexpr const char* kDefaultMetal = "materials/default/default_metal.tga";
constexpr const char* kDefaultRough = "materials/default/default_rough.tga";
// Roughness for the two brix shaders that call WriteDefaultTextures; the simple shader uses the
// plain one above.
constexpr const char* kDefaultRoughImport = "materials/default/default_rough_q1import.tga";
constexpr const char* kWorldDefaultNormal = "materials/default/default_normal.tga";

// Fills the texture slots that the old materials have no source for. Occlusion and metalness are
// the same for each caller, and roughness is the one that varies.
void WriteDefaultTextures(KeyValues* material, const char* roughness)
{
	material->SetString("TextureAmbientOcclusion", kWorldDefaultAO);
	material->SetString("TextureMetalness", kDefaultMetal);
	material->SetString("TextureRoughness", roughness);
}

// The bump map as found (not normalised); true when TextureNormal was made.
bool FoundBumpMap(const MaterialPopulateArgs_t& args, int32 extraOptions = 0)
{
	KeyValues* old = args.m_pOldMaterial;
	const char* bump = FindMaterialKeyString(old, "$bumpmap");
	// False covers both an absent key and a failed conversion, so a caller can fall back to a
	// default normal map without asking which it was.
	if (!bump)
		return false;
	const int32 options = (GetMaterialKeyBool(old, "$ssbump", false) ? PTF_SSBUMP_TO_NORMAL : 0) | extraOptions;
	// The row is built for this one call because its options depend on the material; its strings
	// are literals and outlive the call.
	return ConvertTextureRow(args, bump, {"$bumpmap", "TextureNormal", "_normal", options, "", nullptr});
}

// The alpha-test and translucency rows both simple shaders share.
void PopulateSimpleAlpha(const MaterialPopulateArgs_t& args, const std::string& baseName)
{
	KeyValues* old = args.m_pOldMaterial;
	KeyValues* material = args.m_pNewMaterial;
	// Read once, since both the alpha-test and the translucency decision treat UI shaders
	// differently.
	const bool ui = IsUIShader(material);
	const TextureRow_t translucency = {"$basetexture", "TextureTranslucency", "_trans", PTF_ALPHA_TO_GREY, "", nullptr};
	bool alphaTested = false;
	// The order of the tests matters: the texture is converted just for an alpha-tested material
	// that is not UI. Without the translucency texture there is nothing to test against, so a
	// failure leaves alpha test off.
	if (GetMaterialKeyBool(old, "$alphatest", false) && !ui && ConvertTextureRow(args, baseName, translucency))
	{
		alphaTested = true;
		material->SetInt("F_ALPHA_TEST", 1);
		material->SetFloat("g_flAlphaTestReference", GetMaterialKeyFloat(old, "$AlphaTestReference", 0.5f));
	}
	// Alpha test and blending exclude each other here. When the alpha-test conversion failed, a
	// $translucent or $decal material still gets its chance below.
	if (alphaTested || !(GetMaterialKeyBool(old, "$translucent", false) || GetMaterialKeyBool(old, "$decal", false)))
		return;
	// A UI shader is marked translucent without a texture of its own; any other shader needs the
	// converted alpha first.
	if (ui || ConvertTextureRow(args, baseName, translucency))
		material->SetInt("F_TRANSLUCENT", 1);
}

// The four names must come in the order centre, scale, rotation, offset, since they are picked by
// index. Mixing them up would compile and write values under the wrong keys.
void WriteTransformKeys(KeyValues* material, KeyValues* old, const char* oldKey, const char* const newKeys[4])
{
	const char* text = FindMaterialKeyString(old, oldKey);
	// An absent or empty transform writes none of the four keys, so the shader's defaults hold.
	if (!text || !*text)
		return;
	TextureTransform_t transform;
	ParseTextureTransform(text, transform);
	WriteVector(material, newKeys[0], transform.m_Center, 2);
	WriteVector(material, newKeys[1], transform.m_Scale, 2);
	// Rotation is the one single number among the four; the others are written as pairs.
	material->SetFloat(newKeys[2], transform.m_flRotation);
	WriteVector(material, newKeys[3], transform.m_Translation, 2);
}

void WriteColorTintWhenFound(KeyValues* material, KeyValues* old)
{
	const char* color = FindMaterialKeyString(old, "$color");
	// Without this test an empty $color would still write a tint, namely the white default.
	if (color && *color)
		WriteColor(material, old, "$color", "g_vColorTint", kAllOnes, 3);
}

void WriteOpacityScale(KeyValues* material, KeyValues* old)
{
	const float alpha = old->GetFloat("$alpha", 1.0f);
	// Written just for a real reduction: 0.5 is stored, while 1 or an absent key writes nothing.
	if (alpha < 1.0f)
		material->SetFloat("g_flOpacityScale", alpha);
}

bool PopulateSimple(const MaterialPopulateArgs_t& args)
{
	KeyValues* old = args.m_pOldMaterial;
	KeyValues* material = args.m_pNewMaterial;
	std::string baseName;
	// False means that the material is not converted at all, so this runs before anything else is
	// written.
	if (!WorldBaseTextureStep(args, baseName))
		return false;
	// Four components, unlike the tint written by WriteColorTintWhenFound, and written even when
	// the key is absent, then as white.
	WriteColor(material, old, "$solid_color", "g_vColorTint", kAllOnes, 4);
	// The result is ignored on purpose: without a bump map this shader simply gets no
	// TextureNormal key.
	FoundBumpMap(args);
	WriteDefaultTextures(material, kDefaultRough);
	// Collects the features that the plain shader is not used for. Alpha test does not count for a
	// UI shader, but translucency, decal and self-illumination do.
	const bool complex = (GetMaterialKeyBool(old, "$alphatest", false) && !IsUIShader(material)) ||
	                     GetMaterialKeyBool(old, "$translucent", false) || GetMaterialKeyBool(old, "$decal", false) ||
	                     GetMaterialKeyBool(old, "$selfillum", false);
	if (!complex)
		return true;
	// From here on the material uses another shader. The steps below run after the switch and see
	// the new name in the material.
	material->SetString("Shader", "complex.zfx");
	material->SetFloat("g_flIOR", 1.5f);
	PopulateSimpleAlpha(args, baseName);
	// The empty string is turned into null, so an absent base texture is passed on as absent and
	// not as an empty name.
	PopulateSelfIllum(material, old, baseName.empty() ? nullptr : baseName.c_str(), args.m_Subrect);
	return true;
}

bool PopulateSimpleBrix(const MaterialPopulateArgs_t& args)
{
	// Same order as WriteTransformKeys expects: centre, scale, rotation, offset.
	static const char* const kBaseTransform[4] = {"g_vTexCoordCenter", "g_vTexCoordScale", "g_vTexCoordRotation",
	                                              "g_vTexCoordOffset"};
	static const char* const kNormalTransform[4] = {"g_vTexCoordCenter_Normal", "g_vTexCoordScale_Normal",
	                                                "g_vTexCoordRotation_Normal", "g_vTexCoordOffset_Normal"};
	KeyValues* old = args.m_pOldMaterial;
	KeyValues* material = args.m_pNewMaterial;
	std::string baseName;
	if (!WorldBaseTextureStep(args, baseName))
		return false;
	WriteTransformKeys(material, old, "$basetexturetransform", kBaseTransform);
	// This shader gets the default normal map when there is no usable bump map, where
	// PopulateSimple leaves the key out.
	if (!FoundBumpMap(args))
		material->SetString("TextureNormal", kWorldDefaultNormal);
	WriteTransformKeys(material, old, "$bumptransform", kNormalTransform);
	WriteDefaultTextures(material, kDefaultRoughImport);
	WriteColorTintWhenFound(material, old);
	WriteOpacityScale(material, old);
	// Needs the base name from the first step, because the translucency texture is made from the
	// base image's alpha. The self-illumination step after it reads the same name.
	PopulateSimpleAlpha(args, baseName);
	PopulateSelfIllum(material, old, baseName.empty() ? nullptr : baseName.c_str(), args.m_Subrect);
	PopulateTintMask(material, old, args.m_Subrect);
	PopulateDecalTexture(material, old, args.m_Subrect);
	return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Projected decals and refraction.

bool PopulateProjectedDecalsBrix(const MaterialPopulateArgs_t& args)
{
	KeyValues* old = args.m_pOldMaterial;
	KeyValues* material = args.m_pNewMaterial;
	std::string baseName;
	if (!WorldBaseTextureStep(args, baseName))
		return false;
	// The name as found, not the one from the base step. The pointer is also the test for whether
	// there is an image to take the alpha from.
	const char* base = FindMaterialKeyString(old, "$basetexture");
	if ((GetMaterialKeyBool(old, "$translucent", false) || GetMaterialKeyBool(old, "$decal", false)) && base &&
	    !IsUIShader(material))
		ConvertTextureRow(args, base, {"$basetexture", "TextureTranslucency", "_trans", PTF_ALPHA_TO_GREY, "", nullptr});
	// Writes an explicit 0 or 1, so the feature follows what was really converted and not just
	// whether the key exists.
	material->SetInt("F_NORMAL_MAP", FoundBumpMap(args) ? 1 : 0);
	WriteDefaultTextures(material, kDefaultRoughImport);
	material->SetInt("F_SPECULAR", 1);
	material->SetInt("F_SPECULAR_CUBE_MAP", 1);
	WriteColorTintWhenFound(material, old);
	WriteOpacityScale(material, old);
	return true;
}

bool PopulateProjectedOrra(const MaterialPopulateArgs_t& args)
{
	static const TextureRow_t kColor = {"$basetexture",
	                                    "TextureColor",
	                                    "_color",
	                                    PTF_KEEP_ALPHA,
	                                    "",
	                                    "\tPopulateSettings_projected_orra(8431): ERROR converting '%s' by calling "
	                                    "ProcessTexture()!\n"};
	// Takes the alpha of the same image as the colour row. The "_color" ending is stripped, so
	// "_trans" does not pile up behind it.
	static const TextureRow_t kTranslucency = {
	    "$basetexture",
	    "TextureTranslucency",
	    "_trans",
	    PTF_ALPHA_TO_GREY | PTF_NEARLY_WHITE_IS_WHITE,
	    "_color",
	    "\tPopulateSettings_projected_orra(8446): ERROR converting '%s' by calling ProcessTexture()!\n"};
	KeyValues* old = args.m_pOldMaterial;
	KeyValues* material = args.m_pNewMaterial;
	bool sheet = false;
	const std::string base = TextureName(old, "$basetexture", 2);
	if (!base.empty())
	{
		if (!ConvertTextureRow(args, base, kColor))
			return false;
		// Checked after the colour conversion, which writes the key. A sheet is not followed by a
		// translucency conversion.
		sheet = KeyHasExtension(material, "TextureColor", "mks");
		if (!sheet && !ConvertTextureRow(args, base, kTranslucency))
			return false;
	}
	material->SetInt("F_USE_SHEETS", sheet ? 1 : 0);
	// The old number is passed through as it is and not reduced to 0 or 1.
	material->SetInt("F_MOD_2X", GetMaterialKeyInt(old, "$MOD2X", 0));
	material->SetInt("F_ADDITIVE_BLENDING", GetMaterialKeyInt(old, "$ADDITIVE", 0));
	const float solidRange = GetMaterialKeyFloat(old, "$SOLID_RANGE", 0.0f);
	const float alphaRange = GetMaterialKeyFloat(old, "$ALPHA_RANGE", 0.0f);
	material->SetFloat("g_flSolidRange", solidRange);
	material->SetFloat("g_flAlphaRange", alphaRange);
	// Either range above 0 makes the decal sloped.
	material->SetInt("F_SLOPED", solidRange > 0.0f || alphaRange > 0.0f ? 1 : 0);
	const float falloff = GetMaterialKeyFloat(old, "$FALLOFF_RANGE", 0.0f);
	// The old key packs two things into one number: its size is the range and its sign the mode. A
	// value of -32 gives a range of 32 and F_FALLOFF 2, 32 gives the same range with 1, and 0
	// switches the falloff off.
	material->SetFloat("g_flFalloffRange", std::fabs(falloff));
	material->SetFloat("g_flFalloffFinal", GetMaterialKeyFloat(old, "$FALLOFF_FINAL", 0.0f));
	material->SetInt("F_FALLOFF", falloff > 0.0f ? 1 : falloff < 0.0f ? 2 : 0);
	return true;
}

// Also the brix refraction shader, which then takes the texture-scroll proxies of its bump transform.
bool PopulateRefract(const MaterialPopulateArgs_t& args)
{
	static const ProxyVarMapping_t kBrixRefractProxyVars[] = {
	    {"$bumptransform", "g_vTexCoordOffset", "g_flTexCoordRotation", "g_vTexCoordScale"},
	};
	KeyValues* old = args.m_pOldMaterial;
	KeyValues* material = args.m_pNewMaterial;
	// Only a blurring material names the feature; the shader's default is no blur.
	if (GetMaterialKeyFloat(old, "$bluramount", 0.0f) > 0.0f)
		material->SetInt("F_BLUR", 1);
	// Always written, as 0 when the old key is absent, in contrast to the blur flag above.
	material->SetFloat("g_flRefractScale", GetMaterialKeyFloat(old, "$refractamount", 0.0f));
	// The name is used as found and the result is ignored, so a missing normal map does not stop
	// the material.
	if (const char* normal = FindMaterialKeyString(old, "$normalmap"))
		ConvertTextureRow(args, normal, {"$normalmap", "TextureNormal", "_normal", PTF_KEEP_ALPHA, "", nullptr});
	if (const char* tint = FindMaterialKeyString(old, "$refracttinttexture"))
		if (ConvertTextureRow(args, tint, {"$refracttinttexture", "TextureTintTexture", "_color", PTF_KEEP_ALPHA, "", nullptr}))
			material->SetInt("F_TINT_TEXTURE", 1);
	// Without $scaleamount the texture keeps its size. The last two components just fill the
	// four-float default; two are written.
	static constexpr float kUnitScale[4] = {1.0f, 1.0f, 0.0f, 0.0f};
	WriteParsedVector(material, old, "$scaleamount", "g_vTexCoordScale", kUnitScale, 2);

	// Depends on the new shader name already being in the material when this step runs. For the
	// plain refraction shader the proxies are neither converted nor reported.
	if (Is(material->GetString("Shader", ""), "brix_refract.zfx"))
		ForEachProxy(old,
		             [&](KeyValues* proxies, KeyValues* proxy)
		             {
			             if (Is(proxy->GetName(), "TextureScroll"))
				             ProcessTextureScrollProxy(material, proxies, proxy, int(std::size(kBrixRefractProxyVars)),
				                                       kBrixRefractProxyVars);
			             else
				             LogUnsupportedProxy(proxy);
		             });
	// The material converts whatever its textures did.
	return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Water.

// "%compilewater" other than "0": the map builder's water volume.
void WriteWaterAttributes(KeyValues* material, KeyValues* old)
{
	// An absent key reads as "", which differs from "0", so a water material is a water volume
	// unless it says otherwise. The comparison is on text: "0.0" would not switch it off.
	if (std::strcmp(GetMaterialKeyString(old, "%compilewater", ""), "0") == 0)
		return;
	KeyValues* attributes = material->AddKey("Attributes");
	attributes->SetInt("mapbuilder.nonsolid", 1);
	attributes->SetInt("mapbuilder.water", 1);
}

// The old key both chooses the mode and carries the value. Absent, it reads as -1: F_FRESNEL 1 and
// no reflectance. With 0.3 it gives F_FRESNEL 0 and g_flReflectance 0.3. An explicit -1 acts like
// an absent key.
void WriteFresnel(KeyValues* material, KeyValues* old, const char* key)
{
	const float fresnel = GetMaterialKeyFloat(old, key, -1.0f);
	material->SetInt("F_FRESNEL", fresnel == -1.0f ? 1 : 0);
	if (fresnel != -1.0f)
		material->SetFloat("g_flReflectance", GetMaterialKeyFloat(old, key, 0.0f));
}

// Asks whether the key is found and not what it holds, so callers can leave a parameter unwritten
// instead of storing a default.
bool HasOldKey(KeyValues* old, const char* key)
{
	return FindMaterialKeyString(old, key) != nullptr;
}

// The flow map and its noise; false after a failed texture.
bool PopulateFlow(const MaterialPopulateArgs_t& args, const TextureRow_t& flow, const TextureRow_t& noise,
                  const FloatRow_t* floats, std::size_t floatCount)
{
	KeyValues* old = args.m_pOldMaterial;
	const std::string flowName = TextureName(old, flow.m_pOldKey, 2);
	// No flow map is a success with nothing written; the noise texture and the flow floats mean
	// nothing without it.
	if (flowName.empty())
		return true;
	// Set before the conversion, which is fine because a failed flow map fails the whole material
	// in both callers.
	args.m_pNewMaterial->SetInt("F_FLOW_NORMALS", 1);
	if (!ConvertTextureRow(args, flowName, flow))
		return false;
	const std::string noiseName = TextureName(old, noise.m_pOldKey, 2);
	// The noise is optional, but once named it has to convert.
	if (!noiseName.empty() && !ConvertTextureRow(args, noiseName, noise))
		return false;
	WriteFloats(args.m_pNewMaterial, old, floats, floatCount);
	return true;
}

bool PopulateWaterBrix(const MaterialPopulateArgs_t& args)
{
	static const TextureRow_t kNormal = {"$normalmap",
	                                     "TextureNormal",
	                                     "_normal",
	                                     0,
	                                     "",
	                                     "\tPopulateSettings_water_brix(5151): ERROR converting '%s' by calling "
	                                     "ProcessTexture()!\n"};
	static const TextureRow_t kFlow = {"$flowmap",
	                                   "TextureFlow",
	                                   "_flow",
	                                   0,
	                                   "",
	                                   "\tPopulateSettings_water_brix(5185): ERROR converting '%s' by calling "
	                                   "ProcessTexture()!\n"};
	static const TextureRow_t kNoise = {"$flow_noise_texture",
	                                    "TextureNoise",
	                                    "_noise",
	                                    0,
	                                    "",
	                                    "\tPopulateSettings_water_brix(5196): ERROR converting '%s' by calling "
	                                    "ProcessTexture()!\n"};
	// These defaults are written into each material that has a flow map, so they take the place of
	// the shader's own.
	static const FloatRow_t kFlowFloats[] = {
	    {"$flow_worlduvscale", "g_flWorldUvScale", 1.0f},
	    {"$flow_normaluvscale", "g_flNormalUvScale", 1.0f},
	    {"$flow_timeintervalinseconds", "g_flNormalFlowTimeIntervalInSeconds", 0.4f},
	    {"$flow_uvscrolldistance", "g_flNormalFlowUvScrollDistance", 0.25f},
	    {"$flow_bumpstrength", "g_flBumpStrength", 1.0f},
	    {"$flow_noise_scale", "g_flNoiseUvScale", 1.0f},
	    {"$flow_timescale", "g_flFlowTimeScale", 1.0f},
	};
	// The bump transform drives the normal map's coordinates, the one transform that this shader's
	// proxies can animate.
	static const ProxyVarMapping_t kProxyVars[] = {
	    {"$bumptransform", "g_vNormalTexCoordOffset", "g_flNormalTexCoordRotation", "g_vNormalTexCoordScale"},
	};
	// A fallback for the parser; the fog colour is written just when the old key is found.
	static constexpr float kGrey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
	KeyValues* old = args.m_pOldMaterial;
	KeyValues* material = args.m_pNewMaterial;

	const std::string normal = TextureName(old, "$normalmap", 2);
	if (!normal.empty())
	{
		if (!ConvertTextureRow(args, normal, kNormal))
			return false;
		// A sheet has its own animation, so it gets the flag and no scroll; a single image is
		// moved by the two scroll vectors instead.
		if (KeyHasExtension(material, "TextureNormal", "mks"))
			material->SetInt("F_ANIMATED_NORMALS", 1);
		else
		{
			float scroll1[4];
			float scroll2[4];
			ParseVectorFromKeyValueString(scroll1, old, "$scroll1", kZeros);
			ParseVectorFromKeyValueString(scroll2, old, "$scroll2", kZeros);
			// Packs two 2D scrolls into one vector. "$scroll1" of 0.1 0.2 and "$scroll2" of 0.3
			// 0.4 give 0.1 0.2 0.3 0.4, and an absent key leaves its half at 0.
			const float scroll[4] = {scroll1[0], scroll1[1], scroll2[0], scroll2[1]};
			WriteVector(material, "g_vExtraTexCoordScroll", scroll, 4);
		}
	}
	if (!PopulateFlow(args, kFlow, kNoise, kFlowFloats, std::size(kFlowFloats)))
		return false;
	// The tints and the fog values are written when found, while the two amounts are written in
	// any case, with 1 as their default.
	if (HasOldKey(old, "$reflecttint"))
		WriteParsedVector(material, old, "$reflecttint", "g_vReflectionTint", kAllOnes, 3);
	material->SetFloat("g_flReflectionAmount", GetMaterialKeyFloat(old, "$reflectamount", 1.0f));
	if (HasOldKey(old, "$refracttint"))
		WriteParsedVector(material, old, "$refracttint", "g_vRefractionTint", kAllOnes, 3);
	material->SetFloat("g_flRefractionAmount", GetMaterialKeyFloat(old, "$refractamount", 1.0f));
	if (HasOldKey(old, "$fogcolor"))
		WriteParsedVector(material, old, "$fogcolor", "g_vWaterFogColor", kGrey, 3);
	WriteFresnel(material, old, "$forcefresnel");
	if (HasOldKey(old, "$fogend"))
		material->SetFloat("g_flWaterDepth", GetMaterialKeyFloat(old, "$fogend", 1.0f));
	if (HasOldKey(old, "$fogstart"))
		material->SetFloat("g_flWaterStart", GetMaterialKeyFloat(old, "$fogstart", 1.0f));
	// Cheap water counts twice: it selects reflection type 1 and it switches refraction off.
	const bool cheap = GetMaterialKeyInt(old, "$forcecheap", 0) == 1;
	if (GetMaterialKeyInt(old, "$forceenvmap", 0) == 1 || cheap)
		material->SetInt("F_REFLECTION_TYPE", 1);
	if (GetMaterialKeyInt(old, "$lightmapwaterfog", 0) == 1)
		material->SetInt("F_LIGHTMAP_WATER_FOG", 1);
	// The default of 1 keeps refraction for materials that do not mention it; just an explicit 0
	// or cheap water turns it off.
	if (GetMaterialKeyInt(old, "$refract", 1) == 0 || cheap)
		material->SetInt("F_DISABLE_REFRACTION", 1);
	// Runs after the normal map and scroll keys are written, so the proxies add to a material that
	// is otherwise nearly complete.
	ForEachProxy(old,
	             [&](KeyValues* proxies, KeyValues* proxy)
	             {
		             if (Is(proxy->GetName(), "TextureTransform"))
			             ProcessTextureTransformProxy(material, proxies, proxy, int(std::size(kProxyVars)), kProxyVars);
		             else if (Is(proxy->GetName(), "TextureScroll"))
			             ProcessTextureScrollProxy(material, proxies, proxy, int(std::size(kProxyVars)), kProxyVars);
		             else
			             LogUnsupportedProxy(proxy);
	             });
	WriteWaterAttributes(material, old);
	return true;
}

// A row read only when its key is present (found), written as a float, a colour or a vector.
enum PresentKind_t
{
	PRESENT_FLOAT,
	PRESENT_COLOR,
	PRESENT_VECTOR,
};
struct PresentRow_t
{
	const char* m_pOldKey;
	const char* m_pNewKey;
	PresentKind_t m_Kind;
	// A float row uses the first element alone, so {1} is enough there; the language fills the
	// rest with zeros. Colour and vector rows need all that they use spelled out.
	float m_Default[4];
};

// The source is a parameter because the water step reads one table from the old material and
// another from its fallback.
void WritePresentRows(KeyValues* material, KeyValues* source, const PresentRow_t* rows, std::size_t count)
{
	for (std::size_t i = 0; i < count; ++i)
	{
		const PresentRow_t& row = rows[i];
		// An absent key writes nothing, so the default in a row is a fallback for the readers and
		// not a value that each material receives.
		if (!HasOldKey(source, row.m_pOldKey))
			continue;
		if (row.m_Kind == PRESENT_FLOAT)
			material->SetFloat(row.m_pNewKey, GetMaterialKeyFloat(source, row.m_pOldKey, row.m_Default[0]));
		else if (row.m_Kind == PRESENT_COLOR)
			WriteColor(material, source, row.m_pOldKey, row.m_pNewKey, row.m_Default, 3);
		else
			WriteParsedVector(material, source, row.m_pOldKey, row.m_pNewKey, row.m_Default, 3);
	}
}

bool PopulateWaterOrra(const MaterialPopulateArgs_t& args)
{
	static const TextureRow_t kNormal = {"$normalmap",
	                                     "TextureNormal",
	                                     "_normal",
	                                     0,
	                                     "",
	                                     "\tPopulateSettings_water_orra(8269): ERROR converting '%s' by calling "
	                                     "ProcessTexture()!\n"};
	static const TextureRow_t kFlow = {"$flowmap",
	                                   "TextureFlow",
	                                   "_flow",
	                                   0,
	                                   "",
	                                   "\tPopulateSettings_water_orra(8285): ERROR converting '%s' by calling "
	                                   "ProcessTexture()!\n"};
	static const TextureRow_t kNoise = {"$flow_noise_texture",
	                                    "TextureNoise",
	                                    "_noise",
	                                    0,
	                                    "",
	                                    "\tPopulateSettings_water_orra(8296): ERROR converting '%s' by calling "
	                                    "ProcessTexture()!\n"};
	static const FloatRow_t kFlowFloats[] = {
	    {"$FLOW_WORLDUVSCALE", "g_flWorldUvScale", 1.0f},
	    {"$FLOW_NORMALUVSCALE", "g_flNormalUvScale", 1.0f},
	    {"$FLOW_TIMEINTERVALINSECONDS", "g_flNormalFlowTimeIntervalInSeconds", 0.4f},
	    {"$FLOW_UVSCROLLDISTANCE", "g_flNormalFlowUvScrollDistance", 0.25f},
	    {"$FLOW_BUMPSTRENGTH", "g_flBumpStrength", 1.0f},
	    {"$FLOW_NOISE_SCALE", "g_flNoiseUvScale", 1.0f},
	    {"$FLOW_TIMESCALE", "g_flFlowTimeScale", 1.0f},
	};
	// Read from the material itself. Several of the same old keys come back in the low-end table
	// under other new names.
	static const PresentRow_t kReflection[] = {
	    {"$REFLECTION_DIR", "g_vReflectionDir", PRESENT_VECTOR, {0, 0, 1, 1}},
	    {"$REFLECTION_COLOR", "g_vReflectionColor", PRESENT_COLOR, {1, 1, 1, 1}},
	    {"$REFLECTION_POWER", "g_flReflectionPower", PRESENT_FLOAT, {1}},
	    {"$BASE_BLOOM", "g_flBaseBloom", PRESENT_FLOAT, {1}},
	    {"$BLOOM_POWER", "g_flBloomPower", PRESENT_FLOAT, {1}},
	};
	// Parameters for the low-end look. They are read from the fallback material when there is one,
	// so a key may hold a different value there than in the table above.
	static const PresentRow_t kLowEnd[] = {
	    {"$REFLECTION_DIR", "g_vLowEndReflectionDir", PRESENT_VECTOR, {0, 0, 1, 1}},
	    {"$SURFACE_COLOR", "g_vLowEndSurfaceColor", PRESENT_COLOR, {1, 1, 1, 1}},
	    {"$REFLECTION_COLOR", "g_vLowEndReflectionColor", PRESENT_COLOR, {1, 1, 1, 1}},
	    {"$SURFACE_MINIMUM_OPACITY", "g_flLowEndSurfaceOpacity", PRESENT_FLOAT, {1}},
	    {"$SURFACE_FACTOR", "g_flLowEndSurfaceFactor", PRESENT_FLOAT, {1}},
	    {"$SURFACE_MINIMUM_COLOR", "g_flLowEndSurfaceMinimumColor", PRESENT_FLOAT, {1}},
	    {"$REFLECTION_POWER", "g_flLowEndReflectionPower", PRESENT_FLOAT, {1}},
	    {"$BLOOM_POWER", "g_flLowEndBloomPower", PRESENT_FLOAT, {1}},
	    {"$BASE_BLOOM", "g_flLowEndBaseBloom", PRESENT_FLOAT, {1}},
	};
	static constexpr float kGrey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
	KeyValues* old = args.m_pOldMaterial;
	KeyValues* material = args.m_pNewMaterial;

	// No sheet test and no scroll here, unlike the brix water; a failed normal map fails the
	// material in both.
	const std::string normal = TextureName(old, "$normalmap", 2);
	if (!normal.empty() && !ConvertTextureRow(args, normal, kNormal))
		return false;
	if (!PopulateFlow(args, kFlow, kNoise, kFlowFloats, std::size(kFlowFloats)))
		return false;
	// The tints are read as colours in this shader, where the brix water reads them as plain
	// vectors.
	if (HasOldKey(old, "$REFLECTTINT"))
		WriteColor(material, old, "$REFLECTTINT", "g_vReflectionTint", kAllOnes, 3);
	material->SetFloat("g_flReflectionAmount", GetMaterialKeyFloat(old, "$REFLECTAMOUNT", 1.0f));
	if (HasOldKey(old, "$REFRACTTINT"))
		WriteColor(material, old, "$REFRACTTINT", "g_vRefractionTint", kAllOnes, 3);
	material->SetFloat("g_flRefractionAmount", GetMaterialKeyFloat(old, "$REFRACTAMOUNT", 1.0f));
	if (HasOldKey(old, "$FOGCOLOR"))
		WriteColor(material, old, "$FOGCOLOR", "g_vWaterFogColor", kGrey, 3);
	WriteFresnel(material, old, "$FORCEFRESNEL");
	WritePresentRows(material, old, kReflection, std::size(kReflection));
	// Without a fallback material the low-end parameters are taken from the main one, so both
	// looks then share their values.
	KeyValues* lowEnd = args.m_pFallbackMaterial ? args.m_pFallbackMaterial : old;
	WritePresentRows(material, lowEnd, kLowEnd, std::size(kLowEnd));
	WriteWaterAttributes(material, old);
	return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Orra world and effect shaders.

bool PopulateGlobalLitSimple(const MaterialPopulateArgs_t& args)
{
	static const TextureRow_t kColor = {"$basetexture",
	                                    "TextureColor",
	                                    "_color",
	                                    0,
	                                    "",
	                                    "\tPopulateSettings_global_lit_simple(6988): ERROR converting '%s' by calling "
	                                    "ProcessTexture()!\n"};
	// The specular image is packed: red is reflectance, green self-illumination, blue either
	// scroll speed or bloom, and alpha translucency. Each row takes one channel and strips "_spec"
	// before adding its own ending.
	static const TextureRow_t kReflectance = {"$spectexture",
	                                          "TextureReflectance",
	                                          "_refl",
	                                          PTF_RED_TO_GREY,
	                                          "_spec",
	                                          "\tPopulateSettings_global_lit_simple(7026): ERROR converting '%s' by "
	                                          "calling ProcessTexture()!\n"};
	static const TextureRow_t kSelfIllum = {"$spectexture",
	                                        "TextureSelfIllumMask",
	                                        "_selfillum",
	                                        PTF_GREEN_TO_GREY,
	                                        "_spec",
	                                        "\tPopulateSettings_global_lit_simple(7033): ERROR converting '%s' by "
	                                        "calling ProcessTexture()!\n"};
	// Shares the blue channel with the bloom row below; the code uses one or the other, depending
	// on whether the material scrolls.
	static const TextureRow_t kScrollSpeed = {"$spectexture",
	                                          "TextureScrollSpeed",
	                                          "_scroll",
	                                          PTF_BLUE_TO_GREY,
	                                          "_spec",
	                                          "\tPopulateSettings_global_lit_simple(7045): ERROR converting '%s' by "
	                                          "calling ProcessTexture()!\n"};
	static const TextureRow_t kBloom = {"$spectexture",
	                                    "TextureBloom",
	                                    "_bloom",
	                                    PTF_BLUE_TO_GREY,
	                                    "_spec",
	                                    "\tPopulateSettings_global_lit_simple(7053): ERROR converting '%s' by calling "
	                                    "ProcessTexture()!\n"};
	static const TextureRow_t kSpecTranslucency = {"$spectexture",
	                                               "TextureTranslucency",
	                                               "_trans",
	                                               PTF_ALPHA_TO_GREY,
	                                               "_spec",
	                                               "\tPopulateSettings_global_lit_simple(7069): ERROR converting '%s' "
	                                               "by calling ProcessTexture()!\n"};
	// Alternative source for the same new key as the row above: the base image's alpha, used
	// unless the material is both translucent and scrolling.
	static const TextureRow_t kBaseTranslucency = {"$basetexture",
	                                               "TextureTranslucency",
	                                               "_trans",
	                                               PTF_ALPHA_TO_GREY,
	                                               "_color",
	                                               "\tPopulateSettings_global_lit_simple(7083): ERROR converting '%s' "
	                                               "by calling ProcessTexture()!\n"};
	KeyValues* old = args.m_pOldMaterial;
	KeyValues* material = args.m_pNewMaterial;
	// Overlays of the old game are marked by where they lie.
	if (args.m_pOldPath && (std::strstr(args.m_pOldPath, "overlays/") || std::strstr(args.m_pOldPath, "overlays\\")))
		old->SetInt("$overlay", 1);

	// A solid colour ends the step: no textures, no alpha and none of the flags at the bottom, so
	// $overlay, $mod2x and $fullbright have no effect on it.
	if (HasOldKey(old, "$solid_color"))
	{
		material->SetInt("F_SOLID_COLOR", 1);
		WriteColor(material, old, "$solid_color", "g_vColorTint", kAllOnes, 3);
		return true;
	}
	const bool alphaTested = GetMaterialKeyBool(old, "$alphatest", false);
	if (alphaTested)
		material->SetInt("F_ALPHA_TEST", 1);
	// Alpha test wins over translucency, so the two flags are not both set here.
	const bool translucent = !alphaTested && GetMaterialKeyBool(old, "$translucent", false);
	if (translucent)
	{
		material->SetInt("F_TRANSLUCENT", 1);
		// Additive blending is looked at inside the translucent case; on its own, or with alpha
		// test, the key does nothing.
		if (GetMaterialKeyBool(old, "$additive", false))
			material->SetInt("F_ADDITIVE_BLEND", 1);
	}
	const std::string base = TextureName(old, "$basetexture", 2);
	if (!base.empty() && !ConvertTextureRow(args, base, kColor))
		return false;

	const std::string spec = TextureName(old, "$spectexture", 2);
	bool scrolling = false;
	if (!spec.empty())
	{
		material->SetInt("F_SPECULAR", 1);
		if (HasOldKey(old, "$SPECULAR_INTENSITY"))
			material->SetFloat("g_flSpecularIntensity", GetMaterialKeyFloat(old, "$SPECULAR_INTENSITY", 0.0f));
		if (HasOldKey(old, "$SPECULAR_BLOOM"))
			material->SetFloat("g_flSpecularBloom", GetMaterialKeyFloat(old, "$SPECULAR_BLOOM", 0.0f));
		const float scrollScale = GetMaterialKeyFloat(old, "$scroll_uv_scale", 0.0f);
		// Can become true just inside this block, so scrolling implies that a specular image is
		// present.
		scrolling = scrollScale > 0.0f;
		if (scrolling)
		{
			// The value tells the shader which kind of surface scrolls: 1 for a translucent one, 2
			// for any other.
			material->SetInt("F_SCROLL_UV", translucent ? 1 : 2);
			material->SetFloat("g_flScrollUvSpeed", scrollScale);
			WriteParsedVector(material, old, "$scroll_uv_direction", "g_vScrollUvDirection", kZeros, 2);
		}
		if (!ConvertTextureRow(args, spec, kReflectance) || !ConvertTextureRow(args, spec, kSelfIllum))
			return false;
		if (scrolling)
		{
			// The blue channel holds the scroll speed here, so bloom gets a constant black in
			// place of a texture.
			material->SetString("TextureBloom", "[0.000000 0.000000 0.000000 0.000000]");
			if (!ConvertTextureRow(args, spec, kScrollSpeed))
				return false;
		}
		else if (!ConvertTextureRow(args, spec, kBloom))
			return false;
	}
	if (alphaTested || translucent)
	{
		// For scrolling translucent surfaces the alpha comes from the specular image; in the other
		// cases it comes from the base image.
		if (translucent && scrolling)
		{
			if (!spec.empty() && !ConvertTextureRow(args, spec, kSpecTranslucency))
				return false;
		}
		else if (!base.empty())
		{
			bool single = false;
			float color[4] = {0, 0, 0, 0};
			if (!ConvertTextureRow(args, base, kBaseTranslucency, &single, color))
				return false;
			// An opaque alpha channel needs neither alpha test nor blending.
			if (single && color[0] > 0.99f)
			{
				// Takes back the flags set before the image was read. A flat alpha of 1.0 clears
				// them, a flat 0.5 does not.
				material->SetInt("F_ALPHA_TEST", 0);
				material->SetInt("F_TRANSLUCENT", 0);
			}
		}
	}
	const float anglePower = GetMaterialKeyFloat(old, "$ALPHA_ANGLE_POWER", 0.0f);
	// The power also acts as the switch: 0, a negative value or an absent key leave the feature
	// off and write nothing.
	if (anglePower > 0.0f)
	{
		material->SetInt("F_ALPHA_ANGLE_POWER", 1);
		material->SetFloat("g_flAlphaAnglePower", anglePower);
	}
	// These flags are written when true and left out otherwise. $overlay may come from the
	// material or from the path test at the top, which stores it in the old material for this
	// loop.
	for (const auto& flag : {std::pair{"$overlay", "F_OVERLAY"}, std::pair{"$mod2x", "F_MOD_2X"},
	                         std::pair{"$fullbright", "F_FULLBRIGHT"}})
		if (GetMaterialKeyBool(old, flag.first, false))
			material->SetInt(flag.second, 1);
	return true;
}

struct MultiblendLayer_t
{
	const char* m_pBase;
	const char* m_pSpec;
	const char* m_pScale;
	const char* m_pRotation;
	const char* m_pScroll;
	// Goes into the middle of key names such as "$Scroll4WaveHeight", so it is text and keeps the
	// old numbering, apart from the new digit below.
	const char* m_pWave; // the old wave-key layer number
	char m_cNew;         // the new layer digit
	const char* m_pBaseFailure;
	const char* m_pSpecFailure;
};
// Rows are in old layer order. The first three keep their number, but the fourth old layer becomes
// layer 0 of the new shader, so old and new digits must not be derived from each other.
constexpr MultiblendLayer_t kMultiblendLayers[] = {
    {"$basetexture", "$spectexture", "$scale", "$rotation", "$scroll", "1", '1',
     "\tPopulateSettings_multiblend(7135): ERROR converting '%s' by calling ProcessTexture()!\n",
     "\tPopulateSettings_multiblend(7187): ERROR converting '%s' by calling ProcessTexture()!\n"},
    {"$basetexture2", "$spectexture2", "$scale2", "$rotation2", "$scroll2", "2", '2',
     "\tPopulateSettings_multiblend(7147): ERROR converting '%s' by calling ProcessTexture()!\n",
     "\tPopulateSettings_multiblend(7200): ERROR converting '%s' by calling ProcessTexture()!\n"},
    {"$baseTexture3", "$specTexture3", "$scale3", "$rotation3", "$scroll3", "3", '3',
     "\tPopulateSettings_multiblend(7159): ERROR converting '%s' by calling ProcessTexture()!\n",
     "\tPopulateSettings_multiblend(7213): ERROR converting '%s' by calling ProcessTexture()!\n"},
    {"$baseTexture4", "$specTexture4", "$scale4", "$rotation4", "$scroll4", "4", '0',
     "\tPopulateSettings_multiblend(7171): ERROR converting '%s' by calling ProcessTexture()!\n",
     "\tPopulateSettings_multiblend(7226): ERROR converting '%s' by calling ProcessTexture()!\n"},
};

// Builds one layer's parameter name: "TextureColor" with '0' gives "TextureColor0".
std::string Numbered(const char* key, char digit)
{
	return std::string(key) + digit;
}

bool PopulateMultiblend(const MaterialPopulateArgs_t& args)
{
	KeyValues* old = args.m_pOldMaterial;
	KeyValues* material = args.m_pNewMaterial;
	for (const MultiblendLayer_t& layer : kMultiblendLayers)
	{
		const std::string base = TextureName(old, layer.m_pBase, 2);
		// Layers are independent, so a gap in the old material does not stop the later ones.
		if (base.empty())
			continue;
		// Both names are kept in local strings because the rows store bare pointers to them; the
		// strings must live until the conversions return.
		const std::string color = Numbered("TextureColor", layer.m_cNew);
		const std::string reveal = Numbered("TextureRevealMask", layer.m_cNew);
		// Each base image gives two textures: its colour, and a reveal mask from its alpha. Both
		// conversions report with the same message.
		if (!ConvertTextureRow(args, base, {layer.m_pBase, color.c_str(), "_color", 0, "", layer.m_pBaseFailure}) ||
		    !ConvertTextureRow(args, base,
		             {layer.m_pBase, reveal.c_str(), "_blend", PTF_ALPHA_TO_GREY, "_color", layer.m_pBaseFailure}))
			return false;
	}
	// A second pass and not part of the first, so a layer's specular image is converted even when
	// that layer has no base texture.
	for (const MultiblendLayer_t& layer : kMultiblendLayers)
	{
		const std::string spec = TextureName(old, layer.m_pSpec, 2);
		if (spec.empty())
			continue;
		// The feature hangs on the first layer alone: specular images on other layers are
		// converted but do not switch it on.
		if (layer.m_cNew == '1')
			material->SetInt("F_SPECULAR", 1);
		// Declared before the rows, which point into these strings.
		const std::string keys[3] = {Numbered("TextureReflectance", layer.m_cNew),
		                             Numbered("TextureSelfIllumMask", layer.m_cNew),
		                             Numbered("TextureBloom", layer.m_cNew)};
		const TextureRow_t rows[3] = {
		    {layer.m_pSpec, keys[0].c_str(), "_refl", PTF_RED_TO_GREY, "_spec", layer.m_pSpecFailure},
		    {layer.m_pSpec, keys[1].c_str(), "_selfillum", PTF_GREEN_TO_GREY, "_spec", layer.m_pSpecFailure},
		    {layer.m_pSpec, keys[2].c_str(), "_bloom", PTF_BLUE_TO_GREY, "_spec", layer.m_pSpecFailure},
		};
		for (const TextureRow_t& row : rows)
			if (!ConvertTextureRow(args, spec, row))
				return false;
	}
	// Written for each of the four layers, used or not, with a scale of 1 and further down a
	// rotation of 0 as defaults.
	for (const MultiblendLayer_t& layer : kMultiblendLayers)
		material->SetFloat(Numbered("g_flTexCoordScale", layer.m_cNew).c_str(),
		                   GetMaterialKeyFloat(old, layer.m_pScale, 1.0f));
	for (const MultiblendLayer_t& layer : kMultiblendLayers)
		material->SetFloat(Numbered("g_flTexCoordRotate", layer.m_cNew).c_str(),
		                   GetMaterialKeyFloat(old, layer.m_pRotation, 0.0f));
	for (const MultiblendLayer_t& layer : kMultiblendLayers)
	{
		// Layer 0 takes the second layer's scroll when it has none of its own.
		const char* scroll = HasOldKey(old, layer.m_pScroll)                     ? layer.m_pScroll
		                     : layer.m_cNew == '0' && HasOldKey(old, "$scroll2") ? "$scroll2"
		                                                                       : nullptr;
		// A layer without any scroll key gets no scroll parameter. The temporary name in the call
		// lives until the call has finished, so its c_str() stays valid.
		if (scroll)
			WriteParsedVector(material, old, scroll, Numbered("g_vTexCoordScroll", layer.m_cNew).c_str(), kZeros, 2);
	}
	// One switch covers the waves of all layers; without it the old wave keys are not read.
	if (GetMaterialKeyInt(old, "$ScrollWaveEnable", 0) != 0)
	{
		material->SetInt("F_SCROLL_WAVES", 1);
		for (const MultiblendLayer_t& layer : kMultiblendLayers)
		{
			// The old number goes into the old names and the new digit into the new ones:
			// "$Scroll4WaveHeight" is written as "g_flScrollWaveHeight0".
			const std::string n = layer.m_pWave;
			const struct
			{
				std::string m_Old;
				std::string m_New;
				// Used when the old key is absent: a cycle then lasts 6 seconds and the other
				// three values are 0.
				float m_flDefault;
			} waves[] = {
			    {"$Scroll" + n + "WaveHeight", Numbered("g_flScrollWaveHeight", layer.m_cNew), 0.0f},
			    {"$Scroll" + n + "WaveSecondsPerCycle", Numbered("g_flScrollWaveSecondsPerCycle", layer.m_cNew), 6.0f},
			    {"$Scroll" + n + "WaveOffsetSeconds", Numbered("g_flScrollWaveOffsetSeconds", layer.m_cNew), 0.0f},
			    {"$Scroll" + n + "WaveCycleSkip", Numbered("g_flScrollWaveCycleSkip", layer.m_cNew), 0.0f},
			};
			for (const auto& wave : waves)
				material->SetFloat(wave.m_New.c_str(), GetMaterialKeyFloat(old, wave.m_Old.c_str(), wave.m_flDefault));
		}
	}
	// Multiblend surfaces are the ground heroes walk on.
	KeyValues** attributes = args.m_ppAttributes;
	// The caller may already hold an Attributes block for this material; that one is reused, so
	// the walkable mark joins whatever it contains.
	KeyValues* block = attributes ? *attributes : nullptr;
	if (!block)
	{
		block = material->AddKey("Attributes");
		// Hands the new block back through the caller's pointer, so later steps can add to it
		// instead of making a second one.
		if (attributes)
			*attributes = block;
	}
	block->SetString("orra.nav.walkable", "1");
	return true;
}

bool PopulateIceSurfaceOrra(const MaterialPopulateArgs_t& args)
{
	// Specular exponent and scale come from the old shader's second phong pair, $phongexponent2
	// and $phongboost2.
	static const FloatRow_t kFloatsBeforeEnvTint[] = {
	    {"$bumpstrength", "g_flBumpStrength", 1.0f},
	    {"$fresnelBumpStrength", "g_flFresnelBumpStrength", 1.0f},
	    {"$phongexponent2", "g_flSpecularExponent", 16.0f},
	    {"$phongboost2", "g_flSpecularScale", 0.0f},
	};
	static const FloatRow_t kInteriorFloats[] = {
	    {"$interiorRefractStrength", "g_flInteriorRefractStrength", 0.0f},
	    {"$interiorRefractBlur", "g_flInteriorRefractBlur", 0.0f},
	    {"$interiorambientscale", "g_flInteriorAmbientLightScale", 0.3f},
	    {"$interiorbacklightscale", "g_flInteriorDirectLightScale", 0.3f},
	};
	// The specular mask replaces the opacity texture: the new shader has no key of its own for it.
	static const TextureRow_t kTextures[] = {
	    {"$basetexture", "TextureColor", "_color", PTF_KEEP_ALPHA, "",
	     "\tPopulateSettings_ice_surface_orra(8541): ERROR converting '%s' by calling ProcessTexture()!\n"},
	    {"$opacitytexture", "TextureTranslucency", "_trans", PTF_RED_TO_GREY, "",
	     "\tPopulateSettings_ice_surface_orra(8552): ERROR converting '%s' by calling ProcessTexture()!\n"},
	    {"$normalmap", "TextureNormal", "_normal", 0, "",
	     "\tPopulateSettings_ice_surface_orra(8563): ERROR converting '%s' by calling ProcessTexture()!\n"},
	    {"$specMaskTexture", "TextureTranslucency", "_trans", PTF_RED_TO_GREY, "",
	     "\tPopulateSettings_ice_surface_orra(8574): ERROR converting '%s' by calling ProcessTexture()!\n"},
	};
	// Kept out of the table above because its name needs the extra "env_cubemap" test.
	static const TextureRow_t kEnvironment = {
	    "$envmap",
	    "TextureEnvironmentMap",
	    "_cube",
	    PTF_CUBE_MAP | PTF_KEEP_ALPHA,
	    "_colorwarp",
	    "\tPopulateSettings_ice_surface_orra(8587): ERROR converting '%s' by calling ProcessTexture()!\n"};
	KeyValues* old = args.m_pOldMaterial;
	KeyValues* material = args.m_pNewMaterial;
	WriteFloats(material, old, kFloatsBeforeEnvTint);
	WriteColor(material, old, "$envMapTint", "g_vEnvironmentMapTint", kAllOnes, 3);
	WriteFloats(material, old, kInteriorFloats);
	WriteColor(material, old, "$interiorcolor", "g_vInteriorLightTint", kAllOnes, 3);
	// An absent $uvscale is written as 0, not as 1.
	material->SetFloat("g_flTexCoordScale", GetMaterialKeyFloat(old, "$uvscale", 0.0f));
	// The order of the rows matters: $opacitytexture and $specMaskTexture write the same new key,
	// and the later row has to be the mask for it to prevail.
	for (const TextureRow_t& row : kTextures)
	{
		const std::string name = TextureName(old, row.m_pOldKey, 2);
		if (!name.empty() && !ConvertTextureRow(args, name, row))
			return false;
	}
	const std::string envmap = TextureName(old, "$envmap", 2);
	// "env_cubemap" refers to the cube maps of the level and is no image, so it is skipped without
	// counting as a failure.
	if (!envmap.empty() && !Is(envmap.c_str(), "env_cubemap") && !ConvertTextureRow(args, envmap, kEnvironment))
		return false;
	return true;
}

// Pairs each populate name with the function that does the work. A name must match the text by
// which the step is requested, so renaming a function is harmless but changing a string is not.
// The null row closes the list.
constexpr MaterialPopulateEntry_t kWorldPopulate[] = {
    {"PopulateSettings_hero", PopulateHero},
    {"PopulateSettings_WorldVertexTransition_VrStandard", PopulateVrStandardBlend},
    {"PopulateSettings_WorldVertexTransition_vr_simple_2way_blend", PopulateVrSimpleTwoWayBlend},
    {"PopulateSettings_gorm_infected", PopulateInfected},
    {"PopulateSettings_simple", PopulateSimple},
    {"PopulateSettings_simple_brix", PopulateSimpleBrix},
    {"PopulateSettings_projected_decals_brix", PopulateProjectedDecalsBrix},
    {"PopulateSettings_projected_orra", PopulateProjectedOrra},
    {"PopulateSettings_refract", PopulateRefract},
    {"PopulateSettings_water_brix", PopulateWaterBrix},
    {"PopulateSettings_water_orra", PopulateWaterOrra},
    {"PopulateSettings_global_lit_simple", PopulateGlobalLitSimple},
    {"PopulateSettings_multiblend", PopulateMultiblend},
    {"PopulateSettings_ice_surface_orra", PopulateIceSurfaceOrra},
    {nullptr, nullptr},
};
} // namespace

std::span<const MaterialPopulateEntry_t> WorldPopulateTable()
{
	// Leaves out the closing null row: 15 rows give a span of 14. The table has static storage, so
	// the span stays valid after the return. New entries go above the null row.
	return std::span<const MaterialPopulateEntry_t>(kWorldPopulate, std::size(kWorldPopulate) - 1);
}
