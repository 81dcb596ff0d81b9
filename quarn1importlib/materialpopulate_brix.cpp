// The populate steps of the brix shaders: world (lightmapped, four-way blend), character, cable, decal-modulate,
// unlit and vertex-lit.
#include "logcolors.h"
#include "materialpopulate.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/materialkeys.h>
#include <quarn1importlib/materialparamgroups.h>
#include <quarn1importlib/materialproxies.h>
#include <quarn1importlib/materialreflectionbrix.h>
#include <quarn1importlib/materialtypes.h>
#include <quarn1importlib/roughnessgeneration.h>
#include <quarn1importlib/textureprocessing.h>

#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>

#include <cstring>
#include <string>

namespace
{
// A texture key of the new material is given either a file path or a bracketed constant such as
// this one. The constant stands where no texture could be made, so the key still has a usable
// value.
constexpr const char* kGrey = "[0.500000 0.500000 0.500000 1.000000]";
constexpr const char* kWhiteTint = "[1.000000 1.000000 1.000000 1.000000]";
constexpr const char* kDefaultAO = "materials/default/default_ao.tga";
constexpr const char* kDefaultNormal = "materials/default/default_normal.tga";
constexpr float kDefaultRoughness[4] = {0.9f, 0.9f, 0.9f, 1.0f};

// ---- shared steps ----

struct Populate_t
{
	// Held by reference, so the args must outlive this object; each step builds its Populate_t on
	// the stack from its own parameter. The methods are const because they change only what the
	// pointers lead to, the new material.
	const MaterialPopulateArgs_t& m_Args;
	KeyValues* New() const { return m_Args.m_pNewMaterial; }
	KeyValues* Old() const { return m_Args.m_pOldMaterial; }

	// A null or empty name gives false without calling ProcessTexture. Callers can therefore treat
	// "no such key" and "texture failed" alike and need no check of their own before asking for a
	// texture.
	bool Texture(const char* name, const char* suffix, const char* key, int32 options) const
	{
		return name && name[0] && ProcessTexture(name, New(), suffix, key, options, PTC_NONE, m_Args.m_Subrect, "", "");
	}
	// A colour texture whose failure leaves the grey constant.
	void ColorTexture(const std::string& name, const char* suffix, const char* key) const
	{
		// Nothing is logged here and no result is returned: a caller cannot tell a made texture
		// from the grey constant.
		if (!Texture(name.c_str(), suffix, key, 0))
			New()->SetString(key, kGrey);
	}
	// The found, normalised texture name; empty when absent or blank.
	std::string Found(const char* keyName) const
	{
		// The text belongs to the old material, so it is copied before the path is normalised and
		// the source keys stay as they were.
		const char* text = FindMaterialKeyString(Old(), keyName);
		if (!text || !text[0])
			return std::string();
		std::string name(text);
		NormalizeImportPath(name.data());
		// NormalizeImportPath works on the raw buffer and cannot change the string's own length.
		// Cutting at the first null keeps size() and empty() in step with the text if the path got
		// shorter.
		name.resize(std::strlen(name.c_str()));
		return name;
	}
	// An absent key reads as 0, so for the switches asked through this an absent key and a key set
	// to 0 mean the same.
	int TopInt(const char* keyName) const { return Old()->GetInt(keyName, 0); }
	void Vector(const char* key, const float* values, int count) const
	{
		// Only the first count components are written. Callers often parse into four floats and
		// pass 2 or 3 to drop the rest.
		New()->SetString(key, FormatVectorString(values, count).c_str());
	}
	// A colour of the old material (found, not empty) as the three-component tint.
	void ColorTint(const char* oldKey, const char* newKey) const
	{
		// The key is looked up first because GetMaterialKeyColor would fall back to ones: without
		// this check a material with no colour would still get a tint key. With the check the new
		// key stays unset.
		const char* text = FindMaterialKeyString(Old(), oldKey);
		if (!text || !text[0])
			return;
		constexpr float kOne[4] = {1, 1, 1, 1};
		float color[4];
		GetMaterialKeyColor(Old(), oldKey, kOne, color);
		Vector(newKey, color, 3);
	}
	void OpacityScale() const
	{
		// The scale is written only below 1. An $alpha of 0.5 gives g_flOpacityScale 0.5, while 1,
		// 1.5 or no $alpha at all writes nothing.
		const float alpha = Old()->GetFloat("$alpha", 1.0f);
		if (alpha < 1.0f)
			New()->SetFloat("g_flOpacityScale", alpha);
	}
	void VertexColor() const
	{
		// Either old flag turns on the same switch; the new material does not keep colour and
		// alpha apart here.
		if (TopInt("$vertexcolor") != 0 || TopInt("$vertexalpha") != 0)
			New()->SetInt("F_VERTEX_COLOR", 1);
	}
	void Fog() const
	{
		// Written only to turn fog off. Without $nofog the key is left out, not set to 1.
		if (TopInt("$nofog") != 0)
			New()->SetInt("g_bFogEnabled", 0);
	}
	// The format reaches the logger as it is, with the name as its single argument, so it must
	// hold exactly one %s.
	void Log(const char* format, const std::string& name) const { Log_Warning(LOG_ZMTTOZMAT, format, name.c_str()); }
};

// The four keys of one texture transform: centre, scale, rotation, offset.
struct TransformKeys_t
{
	// Mind the order of the fields when adding a row: the proxy maps in this file list offset,
	// rotation, scale, while this struct takes centre, scale, rotation, offset.
	const char* m_pOldKey;
	const char* m_pCenter;
	const char* m_pScale;
	const char* m_pRotation;
	const char* m_pOffset;
};

// True when the old key was there to be parsed.
bool WriteTransform(const Populate_t& p, const TransformKeys_t& keys)
{
	// An absent or empty key writes none of the four keys. Callers use the result to know whether
	// the material has a transform of its own.
	const char* text = FindMaterialKeyString(p.Old(), keys.m_pOldKey);
	if (!text || !text[0])
		return false;
	// The four parts are written together from one parse, so a material has either all of them or
	// none. Centre, scale and offset are two-component vectors; rotation is a single float.
	TextureTransform_t transform;
	ParseTextureTransform(text, transform);
	p.Vector(keys.m_pCenter, transform.m_Center, 2);
	p.Vector(keys.m_pScale, transform.m_Scale, 2);
	p.New()->SetFloat(keys.m_pRotation, transform.m_flRotation);
	p.Vector(keys.m_pOffset, transform.m_Translation, 2);
	return true;
}

// The old material's own proxies block, sub-block by sub-block.
template <std::size_t N> void RunProxies(const Populate_t& p, const ProxyVarMapping_t (&map)[N], bool counters)
{
	// Without a proxies block the loop starts at null and nothing happens.
	KeyValues* proxies = p.Old()->FindKey("Proxies");
	for (KeyValues* proxy = proxies ? proxies->GetFirstSubKey() : nullptr; proxy; proxy = proxy->GetNextKey())
	{
		// An entry with no sub-keys, such as a plain value or an empty block, is passed over
		// without the unsupported warning.
		if (!proxy->GetFirstSubKey())
			continue;
		// Names are compared without regard to case. The two texture proxies get their own block
		// plus the map from old variables to new keys; the counter step gets the whole proxies
		// block. With counters false, a counterproxy block ends in the warning like any unknown
		// one.
		const char* name = proxy->GetName();
		if (Z_stricmp_fast(name, "TextureTransform") == 0)
			ProcessTextureTransformProxy(p.New(), proxies, proxy, int(N), map);
		else if (Z_stricmp_fast(name, "TextureScroll") == 0)
			ProcessTextureScrollProxy(p.New(), proxies, proxy, int(N), map);
		else if (counters && Z_stricmp_fast(name, "counterproxy") == 0)
			ProcessCounterProxy(p.New(), proxies);
		else
			Log_Warning(LOG_ZMTTOZMAT, "Encountered unsupported proxy \"%s\"!\n", name);
	}
}

// The base texture through the shared base step. False when it is a render target (after the skip message).
bool BaseTextureStep(const Populate_t& p, std::string& base)
{
	// Steps that start here return false at once when this does, before writing keys of their own.
	// The lightmapped, four-way and decal steps read $basetexture with Found instead and carry on
	// without a base texture.
	return RunBaseTextureStep(base, p.New(), p.Old(), p.m_Args.m_Subrect, p.m_Args.m_pOldPath);
}

// The pointer is into the given string, so the string must stay alive and unchanged while the
// result is in use. The steps keep base as a local for their whole run for this reason.
const char* NameOrNull(const std::string& name)
{
	return name.empty() ? nullptr : name.c_str();
}

// A normal map found as written; the default normal when absent or failed. The name when made, else null.
const char* NormalOrDefault(const Populate_t& p, const char* key)
{
	// The name goes on as the old material spells it, without the normalising that Found does, and
	// the returned pointer is that same text, not a copy. It is valid only as long as the old
	// material's key is.
	const char* bump = FindMaterialKeyString(p.Old(), "$bumpmap");
	// With $ssbump set, the source is a self-shadowing bump map and has to be turned into a normal
	// map on the way.
	const int32 options = GetMaterialKeyBool(p.Old(), "$ssbump", false) ? PTF_SSBUMP_TO_NORMAL : 0;
	if (bump && ProcessTexture(bump, p.New(), "_normal", key, options, PTC_NONE, p.m_Args.m_Subrect, "", ""))
		return bump;
	p.New()->SetString(key, kDefaultNormal);
	return nullptr;
}

// Alpha test comes first and translucency is tried only when alpha test reports false, so at most
// one of the two succeeds. The base name may be null here.
void AlphaTestOrTranslucency(const Populate_t& p, const char* base)
{
	if (!PopulateAlphaTest(p.New(), p.Old(), base, p.m_Args.m_Subrect))
		PopulateTranslucency(p.New(), p.Old(), base, p.m_Args.m_Subrect);
}

// ---- lightmapped world ----

constexpr ProxyVarMapping_t kLightmappedProxyMap[] = {
    {"$basetexturetransform", "g_vLayer1TexCoordOffset", "g_flLayer1TexCoordRotation", "g_vLayer1TexCoordScale"},
    {"$texture2transform", "g_vLayer2TexCoordOffset", "g_flLayer2TexCoordRotation", "g_vLayer2TexCoordScale"},
    {"$bumptransform", "g_vLayer1NormalTexCoordOffset", "g_flLayer1NormalTexCoordRotation",
     "g_vLayer1NormalTexCoordScale"},
    {"$bumptransform2", "g_vLayer2NormalTexCoordOffset", "g_flLayer2NormalTexCoordRotation",
     "g_vLayer2NormalTexCoordScale"},
};

// Rows with m_bNeedsLayers set describe the second layer or the blend between layers. They are
// skipped when the material has no $basetexture2, even if their old keys are present, and then
// cannot switch on F_TEXTURETRANSFORMS.
struct LayerTransform_t
{
	TransformKeys_t m_Keys;
	bool m_bNeedsLayers;
};
constexpr LayerTransform_t kLightmappedTransforms[] = {
    {{"$basetexturetransform", "g_vLayer1TexCoordCenter", "g_vLayer1TexCoordScale", "g_flLayer1TexCoordRotation",
      "g_vLayer1TexCoordOffset"},
     false},
    {{"$bumptransform", "g_vLayer1NormalTexCoordCenter", "g_vLayer1NormalTexCoordScale",
      "g_flLayer1NormalTexCoordRotation", "g_vLayer1NormalTexCoordOffset"},
     false},
    {{"$basetexturetransform2", "g_vLayer2TexCoordCenter", "g_vLayer2TexCoordScale", "g_flLayer2TexCoordRotation",
      "g_vLayer2TexCoordOffset"},
     true},
    {{"$bumptransform2", "g_vLayer2NormalTexCoordCenter", "g_vLayer2NormalTexCoordScale",
      "g_flLayer2NormalTexCoordRotation", "g_vLayer2NormalTexCoordOffset"},
     true},
    {{"$BLENDMODULATETRANSFORM", "g_vBlendModulateTexCoordCenter", "g_vBlendModulateTexCoordScale",
      "g_flBlendModulateTexCoordRotation", "g_vBlendModulateTexCoordOffset"},
     true},
};

// The border keys of the layered blend: old key, new key, default.
struct BorderFloat_t
{
	const char* m_pOldKey;
	const char* m_pNewKey;
	float m_flDefault;
};
constexpr BorderFloat_t kBorderFloats[] = {
    {"$BLENDSOFTNESS", "g_flBlendSoftness", 0.5f},
    {"$LAYERBORDERSTRENGTH", "g_flLayerBorderStrength", 0.5f},
    {"$LAYERBORDEROFFSET", "g_flLayerBorderOffset", 0.0f},
    {"$LAYERBORDERSOFTNESS", "g_flLayerBorderSoftness", 0.5f},
};

// The layer's normal map (normalised name); empty after a failure, which logs message. Counts every attempt.
std::string LayerNormal(const Populate_t& p, const char* oldKey, const char* newKey, const char* message, int& count)
{
	// An absent key returns early and leaves count alone. A failed texture is counted but returns
	// an empty name, so the caller's roughness step does not get a normal map that was not made.
	std::string bump = p.Found(oldKey);
	if (bump.empty())
		return bump;
	const int32 options = GetMaterialKeyBool(p.Old(), "$ssbump", false) ? PTF_SSBUMP_TO_NORMAL : 0;
	if (!p.Texture(bump.c_str(), "_normal", newKey, options))
	{
		p.Log(message, bump);
		bump.clear();
	}
	++count;
	return bump;
}

// Chooses between alpha test, translucency and overlay for the first layer. A decal is never alpha
// tested: with $alphatest and $decal both set, the second branch is taken. The translucency
// texture is made inside the conditions, so a switch that needs it is set only after it exists.
void LightmappedAlphaSteps(const Populate_t& p, const std::string& base)
{
	const bool alphaTest = GetMaterialKeyBool(p.Old(), "$alphatest", false);
	const bool decal = GetMaterialKeyBool(p.Old(), "$decal", false);
	const bool translucent = GetMaterialKeyBool(p.Old(), "$translucent", false);
	// A lambda, so the texture is made only when a branch asks for it. If alpha test asks and
	// fails while $translucent is set, the next branch asks a second time.
	auto translucency = [&]
	{ return p.Texture(base.c_str(), "_trans", "TextureLayer1Translucency", PTF_ALPHA_TO_GREY); };
	if (alphaTest && !decal && translucency())
	{
		p.New()->SetInt("F_ALPHA_TEST", 1);
		p.New()->SetFloat("g_flAlphaTestReference", GetMaterialKeyFloat(p.Old(), "$AlphaTestReference", 0.5f));
	}
	else if ((translucent || decal) && translucency())
	{
		p.New()->SetInt("F_TRANSLUCENT", 1);
		// A translucent decal also gets an alpha reference, here with default 0.0 instead of the
		// 0.5 used for alpha test. If the texture fails, the last branch still marks the decal as
		// an overlay, without F_TRANSLUCENT.
		if (decal)
		{
			p.New()->SetFloat("g_flAlphaTestReference", GetMaterialKeyFloat(p.Old(), "$AlphaTestReference", 0.0f));
			p.New()->SetInt("F_OVERLAY", 1);
		}
	}
	else if (decal)
		p.New()->SetInt("F_OVERLAY", 1);
}

// $color tints both layers, and each layer's own tint is multiplied into it. Without a second
// layer, $layertint1 is not read and only g_vLayer1Tint is written, from $color alone.
void LayerTints(const Populate_t& p, bool layers)
{
	constexpr float kTintDefault[4] = {1, 1, 1, 0};
	float color[4];
	ParseVectorFromKeyValueString(color, p.Old(), "$color", kTintDefault);
	const char* layerTints[2][2] = {{"$layertint1", "g_vLayer1Tint"}, {"$layertint2", "g_vLayer2Tint"}};
	for (int layer = 0; layer < (layers ? 2 : 1); ++layer)
	{
		float tint[4] = {color[0], color[1], color[2], color[3]};
		if (layers)
		{
			float layerTint[4];
			ParseVectorFromKeyValueString(layerTint, p.Old(), layerTints[layer][0], kTintDefault);
			// The product is taken on the linear values and converted to sRGB afterwards; the
			// other order would give another colour. With $color 0.5 and $layertint1 0.5 the value
			// converted is 0.25.
			for (int i = 0; i < 4; ++i)
				tint[i] *= layerTint[i];
		}
		float srgb[4];
		LinearColorToSRGB(srgb, tint);
		p.Vector(layerTints[layer][1], srgb, 3);
	}
}

// Red, green and blue of the detail tint and the blend factor.
void DetailTintAndBlend(const Populate_t& p, const char* tintKey, const char* blendKey, float out[4])
{
	constexpr float kOne[4] = {1, 1, 1, 1};
	float tint[4];
	GetMaterialKeyColor(p.Old(), tintKey, kOne, tint);
	// The tint's fourth component is dropped because the blend factor takes its slot in the packed
	// vector.
	out[0] = tint[0], out[1] = tint[1], out[2] = tint[2];
	out[3] = GetMaterialKeyFloat(p.Old(), blendKey, 1.0f);
}

// The first layer is written first, then the second layer and the blend between them, then
// transforms, tints and details. The order matters: layers, normalCount and fancyBlending are
// gathered on the way and decide which later keys are written. Of all the textures, only a failed
// blend modulation makes the step return false.
bool PopulateLightmappedGenericBrix(const MaterialPopulateArgs_t& args)
{
	const Populate_t p{args};
	KeyValues* m = p.New();
	int normalCount = 0;
	int fancyBlending = 0;

	const std::string base = p.Found("$basetexture");
	if (!base.empty())
	{
		p.ColorTexture(base, "_color", "TextureLayer1Color");
		LightmappedAlphaSteps(p, base);
	}
	const std::string bump = LayerNormal(p, "$bumpmap", "TextureLayer1Normal",
	                                     "\tPopulateSettings_lightmappedgeneric_brix(5573): WARNING converting '%s' by "
	                                     "calling ProcessTexture()!\n",
	                                     normalCount);
	// Runs even when base and bump are empty; it then gets empty strings, not null.
	PopulateSpecular_lightmappedgeneric_brix(m, p.Old(), base.c_str(), bump.c_str(), "TextureLayer1Roughness",
	                                         args.m_Subrect, 1);
	m->SetString("TextureLayer1AmbientOcclusion", kDefaultAO);

	const std::string base2 = p.Found("$basetexture2");
	// Naming $basetexture2 is what makes a material layered. The flag stays true even if that
	// texture fails and the layer gets the grey constant.
	const bool layers = !base2.empty();
	if (layers)
	{
		p.ColorTexture(base2, "_color", "TextureLayer2Color");
		const std::string bump2 =
		    LayerNormal(p, "$bumpmap2", "TextureLayer2Normal",
		                "\tPopulateSettings_lightmappedgeneric_brix(5611): WARNING converting '%s' "
		                "by calling ProcessTexture()!\n",
		                normalCount);
		PopulateSpecular_lightmappedgeneric_brix(m, p.Old(), base2.c_str(), bump2.c_str(), "TextureLayer2Roughness",
		                                         args.m_Subrect, 2);
		m->SetString("TextureLayer2AmbientOcclusion", kDefaultAO);
		const std::string blend = p.Found("$blendmodulatetexture");
		if (!blend.empty())
		{
			// 1 means blending by the modulation texture. It may still be raised to 2 below, when
			// the new layer blending is asked for.
			fancyBlending = 1;
			if (!p.Texture(blend.c_str(), "_blend", "TextureBlendModulation", 0))
			{
				// Unlike a failed colour or normal map, this has no replacement value, so the
				// whole material is given up. Keys written so far stay in the new material.
				p.Log("\tPopulateSettings_lightmappedgeneric_brix(5632): ERROR converting '%s' by calling "
				      "ProcessTexture()!\n",
				      blend);
				return false;
			}
		}
	}
	m->SetInt("F_LAYERS", layers ? 1 : 0);

	bool transforms = false;
	// The layer test comes before WriteTransform because that call writes keys. One written row is
	// enough for F_TEXTURETRANSFORMS.
	for (const LayerTransform_t& row : kLightmappedTransforms)
	{
		if ((!row.m_bNeedsLayers || layers) && WriteTransform(p, row.m_Keys))
			transforms = true;
	}
	LayerTints(p, layers);
	// Needs a second layer and a value above 0. Mode 2 replaces mode 1, so a material with both
	// $blendmodulatetexture and $NEWLAYERBLENDING 1 ends with F_FANCY_BLENDING 2, and its
	// TextureBlendModulation key remains.
	if (layers && GetMaterialKeyInt(p.Old(), "$NEWLAYERBLENDING", 0) > 0)
	{
		constexpr float kBorderDefault[4] = {1, 1, 1, 0};
		float border[4];
		GetMaterialKeyColor(p.Old(), "$LAYERBORDERTINT", kBorderDefault, border);
		p.Vector("g_vLayerBorderTint", border, 3);
		fancyBlending = 2;
		for (const BorderFloat_t& row : kBorderFloats)
			m->SetFloat(row.m_pNewKey, GetMaterialKeyFloat(p.Old(), row.m_pOldKey, row.m_flDefault));
	}
	// A single-layer material gets no F_FANCY_BLENDING key at all, whereas F_LAYERS is written as
	// 0.
	if (layers)
		m->SetInt("F_FANCY_BLENDING", fancyBlending);
	// Comes after the fixed transforms, so their keys are already in the new material when the
	// proxies are processed. The transforms flag below reflects only the fixed keys, not the
	// proxies.
	RunProxies(p, kLightmappedProxyMap, false);
	m->SetInt("F_TEXTURETRANSFORMS", transforms ? 1 : 0);
	p.VertexColor();

	const std::string detail = p.Found("$detail");
	if (!detail.empty())
	{
		constexpr float kDetailScale[4] = {4, 4, 1, 0};
		p.ColorTexture(detail, "_color", "TextureLayer1Detail");
		float scale[4];
		ParseVectorFromKeyValueString(scale, p.Old(), "$detailScale", kDetailScale);
		p.Vector("g_vLayer1DetailScale", scale, 2);
		float tintAndBlend[4];
		DetailTintAndBlend(p, "$detailtint", "$detailblendfactor", tintAndBlend);
		int addBumpMaps = 0;
		// Two means both layers named a normal map, whether or not the textures succeeded. The
		// second is looked for only on a layered material, so a single layer never gets here.
		if (normalCount == 2)
		{
			addBumpMaps = GetMaterialKeyInt(p.Old(), "$addbumpmaps", 0);
			if (addBumpMaps != 0)
			{
				// When bump maps are added, the red and green slots carry the two bump scales
				// instead of the tint. A tint of 0.2 0.3 0.4 with blend 1 and scales 2 and 3 is
				// written as 2 3 0.4 1.
				tintAndBlend[0] = GetMaterialKeyFloat(p.Old(), "$bumpdetailscale1", 1.0f);
				tintAndBlend[1] = GetMaterialKeyFloat(p.Old(), "$bumpdetailscale2", 1.0f);
			}
		}
		p.Vector("g_vLayer1DetailTintAndBlend", tintAndBlend, 4);
		// A second detail counts only beside a first one: $detail2 without $detail is never looked
		// at.
		const std::string detail2 = p.Found("$detail2");
		if (!detail2.empty())
		{
			p.ColorTexture(detail2, "_color", "TextureLayer2Detail");
			ParseVectorFromKeyValueString(scale, p.Old(), "$detailScale2", kDetailScale);
			p.Vector("g_vLayer2DetailScale", scale, 2);
			// Reuses the array, which is fine only because the first layer's vector has already
			// been written out as text.
			DetailTintAndBlend(p, "$detailtint2", "$detailblendfactor2", tintAndBlend);
			p.Vector("g_vLayer2DetailTintAndBlend", tintAndBlend, 4);
		}
		m->SetInt("F_DETAILTEXTURE", detail2.empty() ? 1 : 2);
		// Old blend mode 7 maps to 1; every other value, and an absent key, maps to 0.
		m->SetInt("F_DETAILBLENDMODE", GetMaterialKeyInt(p.Old(), "$detailblendmode", 0) == 7 ? 1 : 0);
		if (addBumpMaps != 0)
			m->SetInt("F_ADDBUMPMAPS", addBumpMaps);
	}
	p.Fog();
	return true;
}

// ---- four-way blend ----

// The per-layer keys of layers 2 to 4.
struct BlendLayer_t
{
	const char* m_pBaseTexture;
	const char* m_pColorKey;
	// When this is null the normal key and message are null as well, so those two may be read only
	// after testing this one.
	const char* m_pBumpMap; // layer 2 only
	const char* m_pNormalKey;
	const char* m_pNormalMessage;
	const char* m_pRoughnessKey;
	const char* m_pAOKey;
	const char* m_pUVScale;
	const char* m_pLumBlendFactor;
	const char* m_pLumStart;
	const char* m_pLumEnd;
	const char* m_pBlendStart;
	const char* m_pBlendEnd;
};
constexpr BlendLayer_t kBlendLayers[] = {
    {"$basetexture2", "TextureLayer2Color", "$bumpmap2", "TextureLayer2Normal",
     "\tPopulateSettings_lightmapped4wayblend_brix(6270): WARNING converting '%s' by calling ProcessTexture()!\n",
     "TextureLayer2Roughness", "TextureLayer2AmbientOcclusion", "$texture2_uvscale", "$lumblendfactor2",
     "$texture2_lumstart", "$texture2_lumend", "$texture2_blendstart", "$texture2_blendend"},
    {"$basetexture3", "TextureLayer3Color", nullptr, nullptr, nullptr, "TextureLayer3Roughness",
     "TextureLayer3AmbientOcclusion", "$texture3_uvscale", "$lumblendfactor3", "$texture3_lumstart", "$texture3_lumend",
     "$texture3_blendstart", "$texture3_blendend"},
    {"$basetexture4", "TextureLayer4Color", nullptr, nullptr, nullptr, "TextureLayer4Roughness",
     "TextureLayer4AmbientOcclusion", "$texture4_uvscale", "$lumblendfactor4", "$texture4_lumstart", "$texture4_lumend",
     "$texture4_blendstart", "$texture4_blendend"},
};

// Leaves the key unset when the map is absent or fails; no default normal is put in its place.
// Only a failure is logged.
void BlendNormal(const Populate_t& p, const char* oldKey, const char* newKey, const char* message)
{
	const std::string bump = p.Found(oldKey);
	if (!bump.empty() && !p.Texture(bump.c_str(), "_normal", newKey, 0))
		p.Log(message, bump);
}

// Layer 1 is handled by hand and layers 2 to 4 by the table. The numbers of all four are collected
// into shared vectors, one component per layer, which can be written only after the loop has
// filled them.
bool PopulateLightmapped4WayBlendBrix(const MaterialPopulateArgs_t& args)
{
	const Populate_t p{args};
	KeyValues* m = p.New();
	const std::string base = p.Found("$basetexture");
	if (!base.empty())
		p.ColorTexture(base, "_color", "TextureLayer1Color");
	BlendNormal(p, "$bumpmap", "TextureLayer1Normal",
	            "\tPopulateSettings_lightmapped4wayblend_brix(6225): WARNING converting '%s' by calling "
	            "ProcessTexture()!\n");
	if (p.TopInt("$basemapalphaphongmask") != 0)
	{
		RoughnessFactors_t factors;
		factors.m_flWeight = 0.0f;
		factors.m_flStrength = 1.0f;
		factors.m_flGainA = 0.0f;
		factors.m_flGainB = 0.0f;
		factors.m_flExponent = 1.0f;
		// F_SPECULAR_INDIRECT goes with a roughness texture that was really made; on failure the
		// layer gets the constant and the switch stays unset.
		if (GenerateRoughnessMetalnessTexture(base.c_str(), nullptr, nullptr, m, "_rough", "TextureLayer1Roughness",
		                                      RGM_ALPHA_MASK, args.m_Subrect, factors))
			m->SetInt("F_SPECULAR_INDIRECT", 1);
		else
			p.Vector("TextureLayer1Roughness", kDefaultRoughness, 4);
	}
	m->SetString("TextureLayer1AmbientOcclusion", kDefaultAO);

	// Index 0 is layer 1. Its blend range, luminance blend and UV scale have no old keys here and
	// keep the values set on these two lines: 0 to 1, 1 and 1. Its luminance range is read just
	// below.
	float blendStart[4] = {0, 0, 0, 0}, blendEnd[4] = {1, 1, 1, 1};
	float lumStart[4], lumEnd[4], lumBlends[4] = {1, 1, 1, 1}, uvScale[4] = {1, 1, 1, 1};
	lumStart[0] = p.Old()->GetFloat("$texture1_lumstart", 0.0f);
	lumEnd[0] = p.Old()->GetFloat("$texture1_lumend", 1.0f);
	for (int i = 0; i < 3; ++i)
	{
		// Table row i describes layer i + 2, whose component in the vectors is i + 1: row 0 is
		// $basetexture2 and fills the second component.
		const BlendLayer_t& layer = kBlendLayers[i];
		const std::string color = p.Found(layer.m_pBaseTexture);
		if (!color.empty())
			p.ColorTexture(color, "_color", layer.m_pColorKey);
		if (layer.m_pBumpMap)
			BlendNormal(p, layer.m_pBumpMap, layer.m_pNormalKey, layer.m_pNormalMessage);
		p.Vector(layer.m_pRoughnessKey, kDefaultRoughness, 4);
		m->SetString(layer.m_pAOKey, kDefaultAO);
		constexpr float kUVDefault[4] = {1, 1, 0, 0};
		float scale[4];
		ParseVectorFromKeyValueString(scale, p.Old(), layer.m_pUVScale, kUVDefault);
		// Only the first component is used, so an old scale of [2 3] gives this layer a uniform 2.
		uvScale[i + 1] = scale[0];
		lumBlends[i + 1] = p.Old()->GetFloat(layer.m_pLumBlendFactor, 1.0f);
		lumStart[i + 1] = p.Old()->GetFloat(layer.m_pLumStart, 0.0f);
		lumEnd[i + 1] = p.Old()->GetFloat(layer.m_pLumEnd, 1.0f);
		blendStart[i + 1] = p.Old()->GetFloat(layer.m_pBlendStart, 0.0f);
		blendEnd[i + 1] = p.Old()->GetFloat(layer.m_pBlendEnd, 1.0f);
	}
	p.Vector("g_vBlendStart", blendStart, 4);
	p.Vector("g_vBlendEnd", blendEnd, 4);
	p.Vector("g_vLumStart", lumStart, 4);
	p.Vector("g_vLumEnd", lumEnd, 4);
	p.Vector("g_vLumBlends", lumBlends, 4);
	p.Vector("g_vUVScale", uvScale, 4);

	// One detail texture serves all four layers; only the blend factor differs per layer. An
	// absent factor counts as 0 here, while the other steps with details default to 1.
	const std::string detail = p.Found("$detail");
	if (!detail.empty())
	{
		p.ColorTexture(detail, "_color", "TextureDetail");
		constexpr float kDetailScale[4] = {4, 4, 1, 0};
		float scale[4];
		ParseVectorFromKeyValueString(scale, p.Old(), "$detailScale", kDetailScale);
		p.Vector("g_vDetailScale", scale, 2);
		constexpr const char* kFactors[4] = {"$detailBlendFactor", "$detailBlendFactor2", "$detailBlendFactor3",
		                                     "$detailBlendFactor4"};
		float factors[4];
		for (int i = 0; i < 4; ++i)
			factors[i] = GetMaterialKeyFloat(p.Old(), kFactors[i], 0.0f);
		p.Vector("g_vDetailBlendFactors", factors, 4);
		m->SetInt("F_DETAILTEXTURE", 1);
	}
	p.Fog();
	return true;
}

// ---- character, cable, decal-modulate ----

bool PopulateCharacterBrix(const MaterialPopulateArgs_t& args)
{
	// The base texture decides whether the step goes on. Its name, null when there is none, then
	// feeds the roughness, alpha and self-illumination steps, while the normal map's name, null
	// when the default was used, feeds roughness only.
	const Populate_t p{args};
	KeyValues* m = p.New();
	std::string base;
	if (!BaseTextureStep(p, base))
		return false;
	const char* baseName = NameOrNull(base);
	const char* bump = NormalOrDefault(p, "TextureNormal");
	m->SetString("TextureAmbientOcclusion", kDefaultAO);
	PopulateSpecular_character_brix(m, p.Old(), baseName, bump, "TextureRoughness", args.m_Subrect);
	constexpr float kNoMetal[4] = {0, 0, 0, 1};
	// Metalness is always the same constant; no old key is asked for it.
	p.Vector("TextureMetalness", kNoMetal, 4);
	p.ColorTint("$color", "g_vColorTint");
	p.OpacityScale();
	AlphaTestOrTranslucency(p, baseName);
	PopulateSelfIllum(m, p.Old(), baseName, args.m_Subrect);
	PopulateTintMask(m, p.Old(), args.m_Subrect);
	PopulateDecalTexture(m, p.Old(), args.m_Subrect);
	return true;
}

bool PopulateCables(const MaterialPopulateArgs_t& args)
{
	const Populate_t p{args};
	KeyValues* m = p.New();
	std::string base;
	if (!BaseTextureStep(p, base))
		return false;
	const char* baseName = NameOrNull(base);
	// The returned name is dropped because nothing later depends on the normal map: cables take
	// fixed default roughness and metalness textures.
	NormalOrDefault(p, "TextureNormal");
	m->SetString("TextureAmbientOcclusion", kDefaultAO);
	m->SetString("TextureMetalness", "materials/default/default_metal.tga");
	m->SetString("TextureRoughness", "materials/default/default_rough.tga");
	p.ColorTint("$color", "g_vColorTint");
	AlphaTestOrTranslucency(p, baseName);
	PopulateSelfIllum(m, p.Old(), baseName, args.m_Subrect);
	PopulateTintMask(m, p.Old(), args.m_Subrect);
	return true;
}

// Never rejects a material. Colour and translucency are written only if a base texture is named,
// but F_OVERLAY is set in every case.
bool PopulateDecalModulateBrix(const MaterialPopulateArgs_t& args)
{
	const Populate_t p{args};
	const std::string base = p.Found("$basetexture");
	if (!base.empty())
	{
		p.ColorTexture(base, "_color", "DecalColor");
		// A failed translucency texture is replaced by a constant of ones, so a $translucent decal
		// with a base texture always has a DecalTranslucency value.
		if (GetMaterialKeyBool(p.Old(), "$translucent", false) &&
		    !p.Texture(base.c_str(), "_trans", "DecalTranslucency", PTF_ALPHA_TO_GREY))
			p.New()->SetString("DecalTranslucency", kWhiteTint);
	}
	p.ColorTint("$color", "g_vColorTint");
	p.OpacityScale();
	p.New()->SetInt("F_OVERLAY", 1);
	return true;
}

// ---- unlit ----

constexpr ProxyVarMapping_t kUnlitProxyMap[] = {
    {"$basetexturetransform", "g_vTexCoordOffset", "g_flTexCoordRotation", "g_vTexCoordScale"},
    {"$texture2transform", "g_vTex2CoordOffset", "g_flTex2CoordRotation", "g_vTex2CoordScale"},
};
constexpr TransformKeys_t kBaseTransform = {"$basetexturetransform", "g_vTexCoordCenter", "g_vTexCoordScale",
                                            "g_vTexCoordRotation", "g_vTexCoordOffset"};
constexpr TransformKeys_t kTexture2Transform = {"$texture2transform", "g_vTexCoord2Center", "g_vTexCoord2Scale",
                                                "g_vTexCoord2Rotation", "g_vTexCoord2Offset"};

// The blend modes in the order the old flags are asked.
struct BlendFlag_t
{
	const char* m_pOldKey;
	// Positive values are written to F_BLEND_MODE as they are. Negative ones only mark a choice
	// and must never reach the material: -1 becomes 2 and -2 becomes 1 once the texture is made.
	int m_nMode; // -1: alpha test, -2: translucent (both need the translucency texture)
};
// The order is the priority, since the search stops at the first flag that is set. $multiply and
// $translucent together give mode 5 and no translucency texture.
constexpr BlendFlag_t kBlendFlags[] = {
    {"$multiply", 5}, {"$mod2x", 3}, {"$additive", 4}, {"$alphatest", -1}, {"$translucent", -2},
};

// Each old stop packs a colour and a position. The colours go to three keys of their own, while
// the positions are gathered into one vector.
void GradientStops(const Populate_t& p)
{
	constexpr const char* kStops[3][2] = {{"$GRADIENTCOLORSTOP0", "g_vGradientColorStop0"},
	                                      {"$GRADIENTCOLORSTOP1", "g_vGradientColorStop1"},
	                                      {"$GRADIENTCOLORSTOP2", "g_vGradientColorStop2"}};
	float positions[3];
	for (int i = 0; i < 3; ++i)
	{
		float stop[4] = {1, 1, 1, 1};
		const char* text = FindMaterialKeyString(p.Old(), kStops[i][0]);
		float parsed[4];
		// Only a stop with exactly four numbers is taken; otherwise it stays white at position 1.
		// [1 0 0 0.25] becomes the colour 1 0 0 with position 0.25, while [1 0 0] is not used at
		// all.
		if (text && ParseVectorFromKeyValueString(text, parsed) == 4)
			std::memcpy(stop, parsed, sizeof(stop));
		p.Vector(kStops[i][1], stop, 3);
		positions[i] = stop[3];
	}
	p.Vector("g_vGradientModulation_StopPositions", positions, 3);
}

// $beachfoam and $moondome are settled first: each names another shader and returns early, so none
// of the tint, blend or proxy work below applies to them. Beach foam is tested before the
// transform is written and moon dome after it, so only the latter keeps the base transform.
bool PopulateUnlitGenericBrix(const MaterialPopulateArgs_t& args)
{
	const Populate_t p{args};
	KeyValues* m = p.New();
	std::string base;
	if (!BaseTextureStep(p, base))
		return false;
	if (p.TopInt("$beachfoam") != 0)
	{
		m->SetString("Shader", "brix_beachfoam.zfx");
		return true;
	}
	WriteTransform(p, kBaseTransform);
	if (p.TopInt("$moondome") != 0)
	{
		m->SetString("Shader", "brix_moondome.zfx");
		const char* cube = FindMaterialKeyString(p.Old(), "$texture2");
		// An absent $texture2 counts as a failure too, since Texture refuses a null name. The
		// failure is only logged and the material still converts.
		if (!p.Texture(cube, "_cube", "TextureCubeMap", PTF_CUBE_MAP | PTF_KEEP_ALPHA))
			LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
			                  "ConvertZMTtoZMAT: A problem was encountered processing the cubemap texture ($texture2) "
			                  "in \"%s\" \n",
			                  CDisplayPath(args.m_pOldPath).Get());
		m->SetFloat("g_flCubeParallax", GetMaterialKeyFloat(p.Old(), "$cubeparallax", 0.0f));
		return true;
	}
	p.ColorTint("$color", "g_vColorTint");
	p.VertexColor();
	if (p.TopInt("$ignorez") != 0)
		m->SetInt("F_DISABLE_Z_BUFFERING", 1);
	p.OpacityScale();

	// Mode 0 stays when no flag is set, and also when the chosen flag needs a translucency texture
	// that could not be made.
	int blendMode = 0;
	bool alphaTestMade = false;
	for (const BlendFlag_t& flag : kBlendFlags)
	{
		if (p.TopInt(flag.m_pOldKey) == 0)
			continue;
		if (flag.m_nMode > 0)
			blendMode = flag.m_nMode;
		else if (p.Texture(base.c_str(), "_trans", "TextureTranslucency", PTF_ALPHA_TO_GREY))
		{
			blendMode = flag.m_nMode == -1 ? 2 : 1;
			alphaTestMade = flag.m_nMode == -1;
		}
		// Leaves the loop even after a failed texture, so a failed $alphatest does not fall
		// through to $translucent.
		break;
	}
	m->SetInt("F_BLEND_MODE", blendMode);
	if (alphaTestMade)
	{
		m->SetFloat("g_flAlphaTestReference", GetMaterialKeyFloat(p.Old(), "$AlphaTestReference", 0.5f));
		// The loop stopped at $alphatest, so $translucent has not been looked at yet; here it is
		// kept as an extra switch beside the alpha-test mode.
		if (p.TopInt("$translucent") != 0)
			m->SetInt("F_TRANSLUCENT", 1);
	}

	const std::string texture2 = p.Found("$texture2");
	if (!texture2.empty())
	{
		m->SetInt("F_TWOTEXTURE", 1);
		p.ColorTexture(texture2, "_color", "Texture2Color");
		// Asks the old flags themselves, not the blend mode chosen above, so the second
		// translucency texture is tried even if $multiply won. Its result is not needed, as no
		// switch depends on it.
		if (p.TopInt("$alphatest") != 0 || p.TopInt("$translucent") != 0)
			p.Texture(texture2.c_str(), "_trans", "Texture2Translucency", PTF_ALPHA_TO_GREY);
		WriteTransform(p, kTexture2Transform);
	}
	RunProxies(p, kUnlitProxyMap, true);
	if (p.TopInt("$gradientmodulation") != 0)
	{
		m->SetInt("F_GRADIENTMODULATION", 1);
		GradientStops(p);
	}
	p.Fog();
	return true;
}

// ---- vertex-lit ----

constexpr ProxyVarMapping_t kVertexLitProxyMap[] = {
    {"$basetexturetransform", "g_vTexCoordOffset", "g_flTexCoordRotation", "g_vTexCoordScale"},
    {"$bumptransform", "g_vNormalTexCoordOffset", "g_flNormalTexCoordRotation", "g_vNormalTexCoordScale"},
};
constexpr TransformKeys_t kBumpTransform = {"$bumptransform", "g_vNormalTexCoordCenter", "g_vNormalTexCoordScale",
                                            "g_vNormalTexCoordRotation", "g_vNormalTexCoordOffset"};

bool IsAmbientOcclusionName(const char* name)
{
	// The mark must be followed by a dot or another underscore: wall_ao.tga and wall_ao_2.tga
	// match, while wall_aorta.tga does not.
	return Z_stristr_fast(name, "_ao.") || Z_stristr_fast(name, "_ao_");
}

// $detail has two possible uses, and the ambient occlusion attempt near the top decides which. Its
// result, like the normal map's name, is carried down the function, so the later blocks depend on
// the earlier ones having run.
bool PopulateVertexLitGenericBrix(const MaterialPopulateArgs_t& args)
{
	const Populate_t p{args};
	KeyValues* m = p.New();
	std::string base;
	if (!BaseTextureStep(p, base))
		return false;
	const char* baseName = NameOrNull(base);
	WriteTransform(p, kBaseTransform);
	const char* bump = NormalOrDefault(p, "TextureNormal");
	// The normal map's transform is written only for a map that was really made; the default
	// normal gets none.
	if (bump)
		WriteTransform(p, kBumpTransform);
	RunProxies(p, kVertexLitProxyMap, false);

	bool ambientOcclusion = false;
	const char* detailText = FindMaterialKeyString(p.Old(), "$detail");
	if (detailText && detailText[0] && IsAmbientOcclusionName(detailText))
	{
		m->SetString("TextureAmbientOcclusion", detailText);
		// The name is looked up again through Found because processing takes the normalised path,
		// while the line before stored the text as written. If this fails, the else branch below
		// replaces that text with the default.
		ambientOcclusion = p.Texture(p.Found("$detail").c_str(), "", "TextureAmbientOcclusion", 0);
	}
	// In this role $detailblendfactor is the strength of the occlusion; used as a true detail it
	// becomes g_flDetailBlendFactor further down.
	if (ambientOcclusion)
		m->SetFloat("g_flAmbientOcclusionScale", GetMaterialKeyFloat(p.Old(), "$detailblendfactor", 1.0f));
	else
		m->SetString("TextureAmbientOcclusion", kDefaultAO);

	const char* exponentTexture = FindMaterialKeyString(p.Old(), "$phongexponenttexture");
	bool metalness = false;
	// Metalness is drawn from the exponent texture, and only with $phong on. Without both, or if
	// the texture fails, the constant zero below is used.
	if (p.TopInt("$phong") != 0 && exponentTexture)
	{
		RoughnessFactors_t factors;
		factors.m_flStrength = 0.0f;
		factors.m_flGainA = 1.0f;
		factors.m_flGainB = 0.0f;
		factors.m_flExponent = 1.0f;
		metalness = GenerateRoughnessMetalnessTexture(exponentTexture, nullptr, nullptr, m, "_metal",
		                                              "TextureMetalness", RGM_METALNESS, args.m_Subrect, factors);
	}
	if (!metalness)
		m->SetString("TextureMetalness", "[0.000000 0.000000 0.000000]");
	PopulateSpecular_vertexlitgeneric_brix(m, p.Old(), baseName, bump, "TextureRoughness", args.m_Subrect);
	p.ColorTint("$color", "g_vColorTint");
	p.OpacityScale();

	// A UI shader is never alpha tested. It can be translucent without a translucency texture: the
	// test of ui below comes first and skips making one.
	const bool ui = IsUIShader(m);
	bool alphaTested = false;
	if (GetMaterialKeyBool(p.Old(), "$alphatest", false) && !ui &&
	    p.Texture(baseName, "_trans", "TextureTranslucency", PTF_ALPHA_TO_GREY))
	{
		alphaTested = true;
		m->SetInt("F_ALPHA_TEST", 1);
		m->SetFloat("g_flAlphaTestReference", GetMaterialKeyFloat(p.Old(), "$AlphaTestReference", 0.5f));
	}
	// Reached also when $alphatest was set but its texture failed; translucency then makes its own
	// attempt. A $decal counts as translucent here.
	if (!alphaTested &&
	    (GetMaterialKeyBool(p.Old(), "$translucent", false) || GetMaterialKeyBool(p.Old(), "$decal", false)) &&
	    (ui || p.Texture(baseName, "_trans", "TextureTranslucency", PTF_ALPHA_TO_GREY)))
		m->SetInt("F_TRANSLUCENT", 1);
	PopulateSelfIllum(m, p.Old(), baseName, args.m_Subrect);
	PopulateTintMask(m, p.Old(), args.m_Subrect);
	PopulateDecalTexture(m, p.Old(), args.m_Subrect);

	const std::string detail = p.Found("$detail");
	// A $detail already used as ambient occlusion is not used twice. If it looked like one by name
	// but its texture failed, it is tried here as an ordinary detail.
	if (!ambientOcclusion && !detail.empty())
	{
		p.ColorTexture(detail, "_detail", "TextureDetail");
		constexpr float kDetailScale[4] = {4, 4, 1, 0};
		float scale[4];
		ParseVectorFromKeyValueString(scale, p.Old(), "$detailScale", kDetailScale);
		p.Vector("g_vDetailTexCoordScale", scale, 2);
		m->SetFloat("g_flDetailBlendFactor", GetMaterialKeyFloat(p.Old(), "$detailblendfactor", 1.0f));
		m->SetInt("F_DETAIL_TEXTURE", 1);
	}
	p.Fog();
	return true;
}

// The strings are the lookup keys for the populate names in the shader table, so they must match
// those exactly. Renaming a function here is harmless; changing its string breaks the lookup.
constexpr MaterialPopulateEntry_t kBrixPopulate[] = {
    {"PopulateSettings_lightmappedgeneric_brix", PopulateLightmappedGenericBrix},
    {"PopulateSettings_lightmapped4wayblend_brix", PopulateLightmapped4WayBlendBrix},
    {"PopulateSettings_character_brix", PopulateCharacterBrix},
    {"PopulateSettings_cables", PopulateCables},
    {"PopulateSettings_decalmodulate_brix", PopulateDecalModulateBrix},
    {"PopulateSettings_unlitgeneric_brix", PopulateUnlitGenericBrix},
    {"PopulateSettings_vertexlitgeneric_brix", PopulateVertexLitGenericBrix},
};
} // namespace

std::span<const MaterialPopulateEntry_t> BrixPopulateTable()
{
	// The span refers to a constant array with static lifetime, so callers may keep it.
	return kBrixPopulate;
}
