// The populate step of the orra hero shader: base and translucency, normal map, colour warps, the two four-channel
// mask textures, details, warps and cube map, the scalar and colour parameters, and the hero proxies.
#include "importhelpers.h"
#include "materialpopulate.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/materialkeys.h>
#include <quarn1importlib/materialproxies.h>
#include <quarn1importlib/materialtypes.h>
#include <quarn1importlib/sourceimages.h>
#include <quarn1importlib/texturebookkeeping.h>
#include <quarn1importlib/textureprocessing.h>

#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstring.h>

#include <cstring>
#include <iterator>
#include <string>

namespace
{
// Four components because the colour readers take a four-float default. As the default of the
// scale colours, the bloom colour and the cloak tint, it leaves a value unchanged when it
// multiplies.
constexpr float kOnes[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// Takes its argument by value, so the path step can edit the characters in place without touching
// the caller's string.
std::string Normalized(std::string text)
{
	NormalizeImportPath(text.data());
	// The in-place edit can move the terminator forward but leaves size() as it was. Without this
	// resize, a later append such as ".ztf" or "_mask" would land behind leftover characters.
	text.resize(std::strlen(text.c_str()));
	return text;
}

// Found and at least two characters: the normalised name; else empty.
std::string Present(KeyValues* old, const char* key)
{
	// The null test comes before strlen, and the length is that of the raw value, before
	// normalising. A one-character value therefore reads as no texture.
	const char* found = FindMaterialKeyString(old, key);
	return found && std::strlen(found) >= 2 ? Normalized(found) : std::string();
}

// One output texture of the new material. Several rows can share a source image and differ in the
// channel they take from it, as the mask tables below do.
struct HeroTexture_t
{
	const char* m_pNewKey;
	// Ending that tells this output apart from the others made from the same source image.
	const char* m_pSuffix;
	// PTF_ flags, combined with bitwise or; they choose for example which source channel becomes
	// the grey image.
	int32 m_nOptions;
	const char* m_pStrip;
	// A second ending to strip, for sources that come in two spellings such as "_mask1" and
	// "_masks1"; "" when there is just one.
	const char* m_pStrip2;
};

// The two optional outputs are handed straight to ProcessTexture; the translucency step is the
// caller that asks for them. A false result makes PopulateHeroImpl give up the material.
bool ConvertHeroTexture(const MaterialPopulateArgs_t& args, const std::string& name, const HeroTexture_t& row, const char* failure,
             bool* singleColor = nullptr, float* color = nullptr)
{
	if (ProcessTexture(name.c_str(), args.m_pNewMaterial, row.m_pSuffix, row.m_pNewKey, row.m_nOptions, PTC_NONE,
	                   args.m_Subrect, row.m_pStrip, row.m_pStrip2, singleColor, color))
		return true;
	// The failure text is itself the format string, so it must hold exactly one %s, which receives
	// the display form of the name.
	Log_Warning(LOG_ZMTTOZMAT, failure, CDisplayPath(name.c_str()).Get());
	return false;
}

// N is deduced from the table, so a row can be added without a count to update. The name is the
// same for each row: this splits one image into several textures.
template <std::size_t N>
bool ConvertAll(const MaterialPopulateArgs_t& args, const std::string& name, const HeroTexture_t (&rows)[N],
                const char* failure)
{
	// Stops at the first row that fails. Keys written by earlier rows stay in the new material, so
	// a false result must be treated as a failed material and not as an untouched one.
	for (const HeroTexture_t& row : rows)
		if (!ConvertHeroTexture(args, name, row, failure))
			return false;
	return true;
}

// A normal or mask map whose old texture file is missing gives way to a stand-by texture; the missing file is
// recorded.
std::string WithStandBy(const std::string& name, const char* standBy)
{
	// The prefix guarantees a separator in the path, so the search for the last slash below cannot
	// come back empty.
	std::string ztf = "materials\\" + name;
	const std::size_t slash = ztf.find_last_of("/\\");
	const std::size_t dot = ztf.rfind('.');
	// A dot counts as an extension only when it lies after the last separator.
	// "materials\a.v2\body" keeps its dot, while "materials\a\body.tga" becomes "materials\a\body"
	// before ".ztf" is added.
	if (dot != std::string::npos && dot > slash)
		ztf.erase(dot);
	ztf = Normalized(ztf + ".ztf");
	// The escape test stands before FileExists, so a path that climbs out of the content root is
	// not looked up. Such a path, like a null file system, counts as a missing file.
	if (g_pFullFileSystem && !IsEscapingRelativePath(ztf.c_str()) &&
	    g_pFullFileSystem->FileExists(ztf.c_str(), "IMPORT_GAME"))
		return name;
	RecordMissingZTF(ztf.c_str());
	// Normalised like the result of Present, so callers can use either return value in the same
	// way.
	return Normalized(standBy);
}

// The combined mask image ("<base>_mask" or "<base>_masks" as layered source art) converted beside the two mask
// maps; it writes no key and never fails the material.
void ConvertCombinedMask(const std::string& mask1, const std::string& mask2)
{
	// The first mask map decides the base name; the second is used when the first has fewer than
	// two characters, which includes a material without $maskmap1.
	const std::string& name = mask1.size() >= 2 ? mask1 : mask2;
	if (name.size() < 2)
		return;
	std::size_t underscore = std::string::npos;
	// Walks back from the end to the last underscore of the file name. "heroes/axe/body_masks1"
	// stops at the one before "masks1" and gives "heroes/axe/body". Index 0 is not tested, so a
	// base name cannot come out empty.
	for (std::size_t i = name.size() - 1; i > 0; --i)
	{
		// A separator ends the search, so an underscore in a folder name is not mistaken for the
		// start of the mask ending.
		if (name[i] == '/' || name[i] == '\\')
			break;
		if (name[i] == '_')
		{
			underscore = i;
			break;
		}
	}
	if (underscore == std::string::npos)
		return;
	std::string base = name.substr(0, underscore) + "_mask";
	CUtlString art;
	if (!FindSourceImageForTexture(base.c_str(), art))
	{
		// Second spelling: "body_mask" becomes "body_masks". When neither has source art the step
		// ends without a message.
		base += "s";
		if (!FindSourceImageForTexture(base.c_str(), art))
			return;
	}
	if (!_Z_strEndsWith(art.Get(), ".psd", false))
		return;
	// The conversion needs a material to write its key into. This throwaway block takes it, so the
	// real material gains nothing, and the ignored result keeps a failure from spreading.
	KeyValues* scratch = new KeyValues("scratch");
	ProcessTexture(base.c_str(), scratch, "_masks", "Blah", PTF_KEEP_ALPHA, PTC_NONE, MaterialSubrect_t(), "_mask", "");
	// KeyValues are released through deleteThis rather than delete; the block lives no longer than
	// the one conversion.
	scratch->deleteThis();
}

// A scale and a colour: a colour brighter than 1 moves into the scale; the colour is written in sRGB.
void WriteScaledColor(KeyValues* material, KeyValues* old, const char* scaleKey, const char* colorKey,
                      const char* newScale, const char* newColor)
{
	float scale = GetMaterialKeyFloat(old, scaleKey, 0.0f);
	float color[4];
	ParseVectorFromKeyValueString(color, old, colorKey, kOnes);
	// Changes both colour and scale in place, so it has to run before either of them is written.
	NormalizeColorIntoScale(color, scale);
	material->SetFloat(newScale, scale);
	float srgb[4];
	// Converts after the brightness has moved into the scale. The scale itself is not part of the
	// sRGB conversion.
	LinearColorToSRGB(srgb, color);
	material->SetString(newColor, FormatVectorString(srgb, 3).c_str());
}

void WriteFloat(KeyValues* material, const char* key, float value)
{
	material->SetFloat(key, value);
}

// A pair of names, used by four tables that do not all mean the same by it. In kArcanaParams the
// first name is the new parameter and the second the expression assigned to it.
struct HeroFloat_t
{
	const char* m_pOldKey;
	const char* m_pNewKey;
};
// PopulateHeroImpl writes each of these parameters, with 0 when the old key is absent. Note that
// the rim light key feeds the parameter named for the environment map.
constexpr HeroFloat_t kBlendToFull[] = {
    {"$Detail1BlendToFull", "g_flDetailBlendToFull"},
    {"$DiffuseWarpBlendToFull", "g_flDiffuseWarpBlendToFull"},
    {"$MetalnessBlendToFull", "g_flMetalnessBlendToFull"},
    {"$SelfIllumBlendToFull", "g_flSelfIllumBlendToFull"},
    {"$SpecularBlendToFull", "g_flSpecularBlendToFull"},
    {"$RimLightBlendToFull", "g_flEnvMapBlendToFull"},
    {"$ReflectionsTintByBaseBlendToNone", "g_flReflectionsTintByBaseBlendToNone"},
    {"$SpecularExponentBlendToFull", "g_flSpecularExponentBlendToFull"},
};
// Written when the old key is found, as its float.
constexpr HeroFloat_t kCloakFloats[] = {
    {"$cloakintensity", "g_flCloakIntensity"},
    {"$refractamount", "g_flCloakRefractAmount"},
    {"$CLOAK_BLUR_AMOUNT", "g_flCloakBlurAmount"},
};

// Each row gives an old transform variable, then the parameters for its offset, rotation and
// scale. The two detail layers have their own offset and scale but share one rotation parameter.
constexpr ProxyVarMapping_t kHeroProxyVars[] = {
    {"$detail1texturetransform", "g_vDetailTexCoordOffset", "g_flDetailTexCoordRotation", "g_vDetailTexCoordScale"},
    {"$detail2texturetransform", "g_vDetail2TexCoordOffset", "g_flDetailTexCoordRotation", "g_vDetail2TexCoordScale"},
    {"$basetexturetransform", "g_vTexCoordOffset", "g_flTexCoordRotation", "g_vTexCoordScale"},
};
// The old variables that a Sine or color_gem_proxy block may drive, each with the parameter that
// then receives the expression.
constexpr HeroFloat_t kHeroValueMap[] = {
    {"$cloakfactor", "g_flMaterialCloakFactor"},
    {"$DETAIL1BLENDFACTOR", "g_flDetailBlendFactor"},
    {"$detail1tint", "g_vDetail1ColorTint"},
    {"$SPECULARCOLOR", "g_vSpecularColor"},
};
constexpr HeroFloat_t kArcanaParams[] = {
    {"g_flBloomScale", "$PA_ARCANA_SPECULAR_BLOOM_SCALE"}, {"g_flDetailBlendFactor", "$PA_ARCANA_DETAIL1BLENDFACTOR"},
    {"g_vDetailTexCoordScale", "$PA_ARCANA_DETAIL1SCALE"}, {"g_vDetail1ColorTint", "$PA_ARCANA_DETAIL1TINT"},
    {"g_vBloomColor", "$PA_ARCANA_SPECULAR_BLOOM_COLOR"},
};

// Null means that no parameter stands for the variable. The callers then decide between a warning
// and silence.
const char* HeroValueParam(const char* variable)
{
	for (const HeroFloat_t& row : kHeroValueMap)
		if (Is(row.m_pOldKey, variable))
			return row.m_pNewKey;
	return nullptr;
}

// FindKey with true creates the block on first use and returns the same one afterwards. A material
// without dynamic parameters thus gets no empty block.
KeyValues* DynamicParams(KeyValues* material)
{
	return material->FindKey("DynamicParams", true);
}

// The hero proxies as feature flags and dynamic parameters; true when a status_proxy block was met.
bool ConvertHeroProxies(KeyValues* material, KeyValues* old)
{
	KeyValues* proxies = old->FindKey("Proxies");
	if (!proxies)
		return false;
	// Looked up by name and not in the loop below, which skips empty blocks; a status_proxy or
	// hero_proxy without keys still counts.
	const bool status = proxies->FindKey("status_proxy") != nullptr;
	if (status)
		material->SetInt("F_USE_STATUS_EFFECTS_PROXY", 1);
	if (proxies->FindKey("hero_proxy"))
		material->SetInt("F_USE_HERO_EFFECTS_PROXY", 1);
	// Visits sub-blocks in file order and passes over plain values. When two proxies drive the
	// same parameter, the later one replaces the expression of the earlier one.
	for (KeyValues* proxy = proxies->GetFirstTrueSubKey(); proxy; proxy = proxy->GetNextTrueSubKey())
	{
		// A block without keys has nothing to convert and gives no unsupported-proxy warning
		// either.
		if (!proxy->GetFirstSubKey())
			continue;
		const char* name = proxy->GetName();
		if (Is(name, "TextureTransform"))
			ProcessTextureTransformProxy(material, proxies, proxy, int(std::size(kHeroProxyVars)), kHeroProxyVars);
		else if (Is(name, "TextureScroll"))
			ProcessTextureScrollProxy(material, proxies, proxy, int(std::size(kHeroProxyVars)), kHeroProxyVars);
		else if (Is(name, "Sine"))
		{
			// The "" default gives the comparisons a real string when resultVar is missing. It
			// matches no row, so such a proxy ends in the warning.
			const char* variable = proxy->GetString("resultVar", "");
			if (const char* param = HeroValueParam(variable))
			{
				char expression[1024];
				FormatSineProxyExpression(expression, sizeof(expression), proxy);
				DynamicParams(material)->SetString(param, expression);
			}
			else if (!Is(variable, "$detailfx"))
				Log_Warning(LOG_ZMTTOZMAT, "Trying to import sine proxy to unsupported var \"%s\"!\n", variable);
		}
		else if (Is(name, "pa_arcana_proxy"))
		{
			// The proxy's own keys are not read: its presence alone assigns the whole fixed set of
			// expressions.
			KeyValues* params = DynamicParams(material);
			for (const HeroFloat_t& row : kArcanaParams)
				params->SetString(row.m_pOldKey, row.m_pNewKey);
		}
		else if (Is(name, "color_gem_proxy"))
		{
			// Same variable lookup as for Sine, but the expression is the constant "$GemColor"
			// whatever the proxy holds.
			const char* variable = proxy->GetString("resultVar", "");
			if (const char* param = HeroValueParam(variable))
				DynamicParams(material)->SetString(param, "$GemColor");
			else if (!Is(variable, "$BUMPTRANSFORM"))
				Log_Warning(LOG_ZMTTOZMAT, "Trying to import color gem proxy to unsupported var \"%s\"!\n", variable);
		}
		else if (!Is(name, "UseCombinedTexture") && !Is(name, "invis_proxy") && !Is(name, "hero_proxy") &&
		         !Is(name, "status_proxy"))
			Log_Warning(LOG_ZMTTOZMAT, "Encountered unsupported proxy \"%s\"!\n", name);
	}
	// Tells PopulateHeroImpl whether the status flag is already set, which matters for the second
	// detail layer.
	return status;
}

// One of the two detail layers; true when it applies.
struct HeroDetail_t
{
	// Key of the blend mode. Its value does double duty: above 0 it switches the layer on, and it
	// is then copied into the feature flag.
	const char* m_pMode;
	const char* m_pTexture;
	const char* m_pFactor;
	// Factor used when the old key is absent: 1 for the first layer, 0 for the second.
	float m_flFactorDefault;
	const char* m_pScale;
	const char* m_pFlag;
	const char* m_pNewFactor;
	const char* m_pNewScale;
	HeroTexture_t m_Row;
	const char* m_pFailure;
};
constexpr HeroDetail_t kDetails[2] = {
    {"$DETAIL1BLENDMODE",
     "$DETAIL1",
     "$DETAIL1BLENDFACTOR",
     1.0f,
     "$DETAIL1SCALE",
     "F_DETAIL",
     "g_flDetailBlendFactor",
     "g_vDetailTexCoordScale",
     {"TextureDetail", "_detail", PTF_KEEP_ALPHA, "_detail1", ""},
     "\tPopulateSettings_hero(8020): ERROR converting '%s' by calling ProcessTexture()!\n"},
    {"$DETAIL2BLENDMODE",
     "$DETAIL2",
     "$DETAIL2BLENDFACTOR",
     0.0f,
     "$DETAIL2SCALE",
     "F_DETAIL_2",
     "g_flDetail2BlendFactor",
     "g_vDetail2TexCoordScale",
     {"TextureDetail2", "_detail2", PTF_KEEP_ALPHA, "_detail", ""},
     "\tPopulateSettings_hero(8044): ERROR converting '%s' by calling ProcessTexture()!\n"},
};

// -1: failed; 0: not used; 1: used.
int PopulateDetail(const MaterialPopulateArgs_t& args, const HeroDetail_t& detail)
{
	KeyValues* old = args.m_pOldMaterial;
	KeyValues* material = args.m_pNewMaterial;
	const int mode = GetMaterialKeyInt(old, detail.m_pMode, 0);
	const std::string texture = Present(old, detail.m_pTexture);
	// Both a positive mode and a texture are required; otherwise the new material gets no key of
	// this layer at all.
	if (mode <= 0 || texture.empty())
		return 0;
	// Writes the mode itself, not 1: a $DETAIL1BLENDMODE of 3 becomes F_DETAIL 3.
	material->SetInt(detail.m_pFlag, mode);
	material->SetFloat(detail.m_pNewFactor, GetMaterialKeyFloat(old, detail.m_pFactor, detail.m_flFactorDefault));
	const float scale = GetMaterialKeyFloat(old, detail.m_pScale, 0.0f);
	// The old key holds one number for both axes, so a scale of 4 is written as the pair 4 and 4.
	const float scales[2] = {scale, scale};
	material->SetString(detail.m_pNewScale, FormatVectorString(scales, 2).c_str());
	return ConvertHeroTexture(args, texture, detail.m_Row, detail.m_pFailure) ? 1 : -1;
}

// Splits one warp image into three grey textures, one each from red, green and blue; alpha is not
// used.
constexpr HeroTexture_t kFresnelWarp[] = {
    {"TextureReflectance1", "_fresnelwarprim", PTF_RED_TO_GREY, "_fresnelranges", ""},
    {"TextureSelfIllumMask1", "_fresnelwarpcolor", PTF_GREEN_TO_GREY, "_fresnelranges", ""},
    {"TextureBloom1", "_fresnelwarpspec", PTF_BLUE_TO_GREY, "_fresnelranges", ""},
};
// All four channels of the first mask map, each as its own grey texture. The channel flag in a row
// must match the way the old map was packed.
constexpr HeroTexture_t kMasks1[] = {
    {"TextureDetailMask", "_detailmask", PTF_RED_TO_GREY, "_mask1", "_masks1"},
    {"TextureDiffuseWarpMask", "_diffusemask", PTF_GREEN_TO_GREY, "_mask1", "_masks1"},
    {"TextureMetalnessMask", "_metalnessmask", PTF_BLUE_TO_GREY, "_mask1", "_masks1"},
    {"TextureSelfIllumMask", "_selfillummask", PTF_ALPHA_TO_GREY, "_mask1", "_masks1"},
};
constexpr HeroTexture_t kMasks2[] = {
    {"TextureSpecularMask", "_specmask", PTF_RED_TO_GREY, "_mask2", "_masks2"},
    {"TextureRimMask", "_rimmask", PTF_GREEN_TO_GREY, "_mask2", "_masks2"},
    {"TextureTintByBaseMask", "_basetintmask", PTF_BLUE_TO_GREY, "_mask2", "_masks2"},
    {"TextureSpecularExponent", "_specexp", PTF_ALPHA_TO_GREY, "_mask2", "_masks2"},
};

// Returns false as soon as a needed texture fails, leaving the keys written so far in place.
// Absent textures are no failure; their keys and flags are left out.
bool PopulateHeroImpl(const MaterialPopulateArgs_t& args)
{
	KeyValues* old = args.m_pOldMaterial;
	KeyValues* material = args.m_pNewMaterial;
	bool needsTranslucency = false;
	// Additive is tested first and wins over plain translucency, but both set F_TRANSLUCENT. Alpha
	// test is a separate question and can be added to either.
	if (GetMaterialKeyBool(old, "$additive", false))
	{
		material->SetInt("F_TRANSLUCENT", 1);
		material->SetInt("F_ADDITIVE_BLEND", 1);
		needsTranslucency = true;
	}
	else if (GetMaterialKeyBool(old, "$translucent", false))
	{
		material->SetInt("F_TRANSLUCENT", 1);
		needsTranslucency = true;
	}
	if (GetMaterialKeyBool(old, "$alphatest", false))
	{
		material->SetInt("F_ALPHA_TEST", 1);
		needsTranslucency = true;
	}
	WriteFloat(material, "g_flAmbientScale", GetMaterialKeyFloat(old, "$AMBIENTSCALE", 1.0f));

	const std::string base = Present(old, "$basetexture");
	if (!base.empty())
	{
		if (!ConvertHeroTexture(args, base, {"TextureColor", "_color", PTF_KEEP_ALPHA, "", ""},
		             "\tPopulateSettings_hero(7739): ERROR converting '%s' by calling ProcessTexture()!\n"))
			return false;
		// The same image is converted a second time, now for its alpha channel alone, and just for
		// materials that blend or cut.
		if (needsTranslucency)
		{
			bool single = false;
			float color[4] = {0, 0, 0, 0};
			if (!ConvertHeroTexture(args, base,
			             {"TextureTranslucency", "_trans", PTF_ALPHA_TO_GREY | PTF_NEARLY_WHITE_IS_WHITE, "_color", ""},
			             "\tPopulateSettings_hero(7749): ERROR converting '%s' by calling ProcessTexture()!\n", &single,
			             color))
				return false;
			// A white alpha channel neither blends nor cuts.
			if (single && color[0] > 0.99f)
			{
				// Overwrites the 1 that was set before the alpha was known. A flat alpha of 1.0
				// passes the 0.99 test and clears both flags; a flat 0.5 keeps them.
				material->SetInt("F_TRANSLUCENT", 0);
				material->SetInt("F_ALPHA_TEST", 0);
			}
		}
	}
	const std::string normal = Present(old, "$normalmap");
	if (!normal.empty() &&
	    !ConvertHeroTexture(args, WithStandBy(normal, "models\\development\\flatnormal"), {"TextureNormal", "_normal", 0, "", ""},
	             "\tPopulateSettings_hero(7786): ERROR converting '%s' by calling ProcessTexture()!\n"))
		return false;
	const std::string colorWarp = Present(old, "$COLORWARP");
	if (!colorWarp.empty())
	{
		material->SetInt("F_COLOR_WARP", 1);
		material->SetFloat("g_flColorWarpBlendFactor", GetMaterialKeyFloat(old, "$COLORWARPINTENSITY", 0.0f));
		if (!ConvertHeroTexture(args, colorWarp,
		             {"TextureColorWarp3D", "_colorwarp3D", PTF_VOLUME_SLICES | PTF_KEEP_ALPHA, "_colorwarp", ""},
		             "\tPopulateSettings_hero(7803): ERROR converting '%s' by calling ProcessTexture()!\n"))
			return false;
	}
	const std::string fresnelWarp = Present(old, "$FRESNELWARP");
	if (!fresnelWarp.empty() &&
	    !ConvertAll(args, fresnelWarp, kFresnelWarp,
	                "\tPopulateSettings_hero(7819): ERROR converting '%s' by calling ProcessTexture()!\n"))
		return false;
	// Not const, because the stand-by may replace the name; ConvertCombinedMask further down then
	// works from the replaced name.
	std::string mask1 = Present(old, "$maskmap1");
	if (!mask1.empty())
	{
		material->SetInt("F_MASKS_1", 1);
		mask1 = WithStandBy(mask1, "models\\development\\blankmasks1");
		if (!ConvertAll(args, mask1, kMasks1,
		                "\tPopulateSettings_hero(7855): ERROR converting '%s' by calling ProcessTexture()!\n"))
			return false;
	}
	std::string mask2 = Present(old, "$maskmap2");
	if (!mask2.empty())
	{
		material->SetInt("F_MASKS_2", 1);
		mask2 = WithStandBy(mask2, "models\\development\\blankmasks2");
		if (!ConvertAll(args, mask2, kMasks2,
		                "\tPopulateSettings_hero(7888): ERROR converting '%s' by calling ProcessTexture()!\n"))
			return false;
	}
	// Runs after both mask maps have their final names. With neither present it returns at once.
	ConvertCombinedMask(mask1, mask2);
	// Kept beyond its own block because a material with this warp does not get the diffuse warp
	// below.
	const std::string fresnelColorWarp = Present(old, "$fresnelcolorwarp");
	if (!fresnelColorWarp.empty())
	{
		material->SetInt("F_FRESNEL_COLOR_WARP", 1);
		if (!ConvertHeroTexture(
		        args, fresnelColorWarp,
		        {"TextureFresnelColorWarp3D", "_colorwarp3D", PTF_VOLUME_SLICES | PTF_KEEP_ALPHA, "_colorwarp", ""},
		        "\tPopulateSettings_hero(7964): ERROR converting '%s' by calling ProcessTexture()!\n"))
			return false;
	}
	for (const HeroFloat_t& row : kBlendToFull)
		WriteFloat(material, row.m_pNewKey, GetMaterialKeyFloat(old, row.m_pOldKey, 0.0f));
	float bloom[4];
	GetMaterialKeyColor(old, "$SPECULAR_BLOOM_COLOR", kOnes, bloom);
	material->SetString("g_vBloomColor", FormatVectorString(bloom, 3).c_str());
	WriteFloat(material, "g_flBloomScale", GetMaterialKeyFloat(old, "$SPECULAR_BLOOM_SCALE", 0.0f));
	WriteFloat(material, "g_flBloomShift", GetMaterialKeyFloat(old, "$SPECULAR_BLOOM_SHIFT", 0.0f));
	WriteFloat(material, "g_flSpecularExponent", GetMaterialKeyFloat(old, "$SPECULAREXPONENT", 0.0f));
	// Written just when not 0, so an absent key leaves the shader's own default in force.
	const float modulation = GetMaterialKeyFloat(old, "$ALLOWDIFFUSEMODULATION", 0.0f);
	if (modulation != 0.0f)
		WriteFloat(material, "g_flDiffuseModulationAmount", modulation);
	WriteScaledColor(material, old, "$SPECULARSCALE", "$SPECULARCOLOR", "g_flSpecularScale", "g_vSpecularColor");
	if (PopulateDetail(args, kDetails[0]) < 0)
		return false;
	// The result is kept: 1 also decides about the status proxy flag at the end.
	const int detail2 = PopulateDetail(args, kDetails[1]);
	if (detail2 < 0)
		return false;
	WriteScaledColor(material, old, "$rimlightscale", "$rimlightcolor", "g_flRimLightScale", "g_vRimLightColor");

	const std::string specularWarp = Present(old, "$SPECULARWARP");
	// Detail mode 3 rules out the specular warp even when its texture is present. Such a material
	// drops to the else branch and may take the diffuse warp instead.
	if (!specularWarp.empty() && GetMaterialKeyInt(old, "$DETAIL1BLENDMODE", 0) != 3)
	{
		material->SetInt("F_SPECULAR_WARP", 1);
		if (!ConvertHeroTexture(args, specularWarp, {"TextureSpecularWarp", "_specwarp", PTF_KEEP_ALPHA, "_lightwarp", ""},
		             "\tPopulateSettings_hero(8072): ERROR converting '%s' by calling ProcessTexture()!\n"))
			return false;
	}
	else
	{
		const std::string diffuseWarp = Present(old, "$DIFFUSEWARP");
		if (!diffuseWarp.empty() && fresnelColorWarp.empty())
		{
			material->SetInt("F_DIFFUSE_WARP", 1);
			if (!ConvertHeroTexture(args, diffuseWarp, {"TextureDiffuseWarp", "_diffusewarp", PTF_KEEP_ALPHA, "_lightwarp", ""},
			             "\tPopulateSettings_hero(8083): ERROR converting '%s' by calling ProcessTexture()!\n"))
				return false;
		}
	}
	const std::string envmap = Present(old, "$envmap");
	if (!envmap.empty())
	{
		material->SetInt("F_SPECULAR_CUBE_MAP", 1);
		const int byMetalness = GetMaterialKeyInt(old, "$MASKENVBYMETALNESS", 0);
		if (byMetalness != 0)
			material->SetInt("F_MASK_CUBE_MAP_BY_METALNESS", byMetalness);
		WriteFloat(material, "g_flCubeMapScalar", GetMaterialKeyFloat(old, "$ENVMAPINTENSITY", 1.0f));
		// "env_cubemap" stands for the cube map placed in the level and names no image, so there
		// is nothing to convert. The flag and the scalar are written all the same.
		if (!Is(envmap.c_str(), "env_cubemap") &&
		    !ConvertHeroTexture(args, envmap, {"TextureCubeMap", "_cube", PTF_CUBE_MAP | PTF_KEEP_ALPHA, "_colorwarp", ""},
		             "\tPopulateSettings_hero(8106): ERROR converting '%s' by calling ProcessTexture()!\n"))
			return false;
	}
	// Unlike the blend table above, these are written when the old key exists, so materials
	// without cloak keys stay free of them.
	for (const HeroFloat_t& row : kCloakFloats)
		if (FindMaterialKeyString(old, row.m_pOldKey))
			WriteFloat(material, row.m_pNewKey, GetMaterialKeyFloat(old, row.m_pOldKey, 0.0f));
	if (FindMaterialKeyString(old, "$CLOAKCOLORTINT"))
	{
		float tint[4];
		ParseVectorFromKeyValueString(tint, old, "$CLOAKCOLORTINT", kOnes);
		material->SetString("g_vCloakColorTint", FormatVectorString(tint, 3).c_str());
	}
	if (FindMaterialKeyString(old, "$CLOAKFACTOR"))
	{
		const float cloak = GetMaterialKeyFloat(old, "$CLOAKFACTOR", 0.0f);
		// A factor of 0 or less writes nothing, so the cloak feature stays off although the key is
		// present.
		if (cloak > 0.0f)
		{
			material->SetInt("F_ENABLE_CLOAK", 1);
			WriteFloat(material, "g_flMaterialCloakFactor", cloak);
		}
	}
	const bool status = ConvertHeroProxies(material, old);
	// A used second detail layer turns the status feature on even without a status_proxy block.
	// When the block was met, ConvertHeroProxies has already set the flag.
	if (detail2 > 0 && !status)
		material->SetInt("F_USE_STATUS_EFFECTS_PROXY", 1);
	return true;
}
} // namespace

// Has external linkage because the populate table in materialpopulate_world.cpp refers to it
// through its own declaration. The two signatures must stay the same.
bool PopulateHero(const MaterialPopulateArgs_t& args)
{
	return PopulateHeroImpl(args);
}
