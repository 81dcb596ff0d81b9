/*
 * Rewrites old light blocks in place, so that the nodes made from them later carry the new keys.
 * ConvertLightEntity picks a converter by class name. Point and spot lights go through
 * ParseOldLightEntity and its fitted record, while directional and environment lights take their
 * colours straight from the old keys. The walk state lets one light_environment through, and it is
 * shared with the walk into instance maps, so a light found there counts too.
 */
#include "lightconversion.h"

#include "entitylightangles.h"
#include "keynumbers.h"
#include "lightcolor.h"
#include "lightentity.h"
#include "references.h"

#include <mathlib/lightdescription.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlstringtoken.h>
#include <quarn1importlib/importsettings.h>
#include <zmftozmap/zmftozmap.h>

#include <algorithm>

namespace
{
constexpr float kLightLargestOuterCone = 88.0f;
constexpr float kLightScaleFactor = 5.0f;

// The record's colour, range and attenuation as keys.
void WriteOldLightKeys(KeyValues* block, const LightDescription_t& record)
{
	// The record's colour has its brightness folded in, so it is split again here: "_light" of
	// "255 255 255 200" arrives as about 0.784 per component and leaves as colour "228 228 228"
	// with brightness 1.
	WriteLightColorKeys(block, "color", "brightness", record.m_Color);
	block->SetFloat("range", record.m_Range);
	block->SetFloat("attenuation0", record.m_Attenuation0);
	block->SetFloat("attenuation1", record.m_Attenuation1);
	block->SetFloat("attenuation2", record.m_Attenuation2);
}

// The baking and shadow switches of converted point and spot lights.
void WriteLightSwitches(KeyValues* block)
{
	block->SetString("directlight", "1");
	block->SetString("indirectlight", "1");
	if (IsImportModBrix())
	{
		// ConvertLightNode reads both keys later: the 0 here keeps directlight from becoming 3,
		// and renderspecular 0 sets minroughness to 1.
		block->SetString("baked_light_indexing", "0");
		block->SetString("renderspecular", "0");
	}
	block->SetString("castshadows", "2");
}

// Each key times the scale factor; a missing key, or one holding NaN or an infinity, reads as defaultValue.
void ScaleLightKeys(KeyValues* block, const char* const* keys, int count, float defaultValue)
{
	for (int i = 0; i < count; ++i)
	{
		const float value = KeyFiniteOr(block->GetFloat(keys[i], defaultValue), defaultValue);
		// Written even when the key was missing, so the block ends up with the scaled default.
		block->SetFloat(keys[i], KeyScaledNumber(value, kLightScaleFactor));
	}
}
} // namespace

void ConvertPointLight(KeyValues* block)
{
	LightDescription_t record;
	// Must run before the class name changes, since the parser accepts only "light" and
	// "light_spot".
	ParseOldLightEntity(block, record);
	block->SetString("classname", "light_omni");
	WriteOldLightKeys(block, record);
	WriteLightSwitches(block);
}

void ConvertSpotLight(KeyValues* block)
{
	ConvertLightAngles(block);
	LightDescription_t record;
	// Stays 0 when both cones are 180, because the parser then treats the light as a point light
	// and gives no exponent.
	float falloff = 0.0f;
	ParseOldLightEntity(block, record, &falloff);
	WriteOldLightKeys(block, record);
	block->SetFloat("falloff", falloff);
	// The record keeps its cones in degrees already.
	const float outer = std::min(record.m_OuterConeAngle, kLightLargestOuterCone);
	// Taken from the clamped outer cone, so the gap survives the clamp: cones of 90 and 90 become
	// 87 and 88, and 10 and 10 become 9 and 10.
	const float inner = std::min(record.m_InnerConeAngle, outer - 1.0f);
	block->SetFloat("innerconeangle", inner);
	block->SetFloat("outerconeangle", outer);
	WriteLightSwitches(block);
}

void ConvertDirectionalLight(KeyValues* block)
{
	ConvertLightAngles(block);
	block->SetString("directlight", IsImportModBrix() ? "2" : "1");
	block->SetString("indirectlight", "1");
	WriteLightColor4Keys(block, "color", "brightness", ReadLightColor4(block));
}

KeyValues* ConvertEnvironmentLight(KeyValues* block, ZmfEntityWalkState_t& state, bool hidden)
{
	// A hidden light does not set the seen flag, so a visible one after it can still be converted.
	if (state.m_bLightEnvironmentSeen || hidden)
	{
		block->SetName("skip_import");
		return nullptr;
	}
	ConvertLightAngles(block);
	block->SetString("classname", "light_environment");
	block->SetString("directlight", "1");
	block->SetString("indirectlight", "1");
	block->SetString("baked_light_indexing", "1");
	block->SetString("castshadows", "1");
	const KeyValues* spread = block->FindKey("SunSpreadAngle");
	block->SetString("angulardiameter", spread ? block->GetString("SunSpreadAngle", "") : "2");
	block->SetString("skytexture", "");
	WriteLightColor4Keys(block, "color", "brightness", ReadLightColor4(block));
	const Vector4D sky = ReadAmbientColor4(block);
	// The state gets the linear sky colour, before WriteLightColor4Keys gamma-encodes it for the
	// block.
	state.m_SkyColor[0] = sky.x;
	state.m_SkyColor[1] = sky.y;
	state.m_SkyColor[2] = sky.z;
	state.m_SkyColor[3] = sky.w;
	WriteLightColor4Keys(block, "skycolor", "skyintensity", sky);
	state.m_bLightEnvironmentSeen = true;
	return block;
}

void ConvertGlobalLight(KeyValues* block)
{
	static const char* const s_ColorKeys[] = {"color", "ambientcolor1", "ambientcolor2", "specularcolor"};
	for (const char* key : s_ColorKeys)
		ConvertColorKey(block, key);
	// The scale comes from the colour's alpha, so this follows the colour rewrite. The fallback
	// colour has alpha 1 and gives 5.
	block->SetFloat("lightscale", kLightScaleFactor * float(block->GetColor("color", Color(0, 0, 0, 1)).a()));
	static const char* const s_AmbientKey[] = {"ambientscale1"};
	static const char* const s_GroundKeys[] = {"ambientscale2", "groundscale"};
	// Missing keys come out as 0.4 * 5 = 2 for the ambient scale and 0.2 * 5 = 1 for the ground
	// scales.
	ScaleLightKeys(block, s_AmbientKey, 1, 0.4f);
	ScaleLightKeys(block, s_GroundKeys, 2, 0.2f);
}

void ConvertOrraLightInfo(KeyValues* block)
{
	static const char* const s_ColorKeys[] = {"color_day", "color_night", "ambient_color_day", "ambient_color_night",
		"shadow_color_day", "shadow_color_night", "specular_color_day", "specular_color_night"};
	static const char* const s_ScaleKeys[] = {"ambient_scale_day", "ambient_scale_night", "shadow_scale_day",
		"shadow_scale_night", "shadow_ground_scale_day", "shadow_ground_scale_night"};
	for (const char* key : s_ColorKeys)
		ConvertColorKey(block, key);
	// Both light scales are set outright; whatever the block held before is overwritten.
	block->SetFloat("light_scale_day", kLightScaleFactor);
	block->SetFloat("light_scale_night", kLightScaleFactor);
	ScaleLightKeys(block, s_ScaleKeys, int(std::size(s_ScaleKeys)), 0.0f);
}

namespace
{
void RuleLightEnvironment(CZMFtoZMAP& conv, KeyValues* block, ZmfEntityWalkState_t& state, bool hidden)
{
	KeyValues* light = ConvertEnvironmentLight(block, state, hidden);
	// WalkInstanceMap fills the same pointer, and whichever light comes first stays. A copy is
	// kept because the block itself remains part of the map's tree.
	if (light && !conv.m_pSavedLightEnvironment)
		conv.m_pSavedLightEnvironment = light->MakeCopy();
}

struct LightClassRule_t
{
	const char* m_pClassName;
	void (*m_pConvert)(KeyValues* block);
};

// The light classes by their exact name; light_environment keeps walk state and is handled apart.
const LightClassRule_t kLightClassRules[] = {
	{"light", ConvertPointLight},
	{"light_spot", ConvertSpotLight},
	{"light_directional", ConvertDirectionalLight},
	{"env_global_light", ConvertGlobalLight},
	{"ent_orra_lightinfo", ConvertOrraLightInfo},
};
} // namespace

void ConvertLightEntity(CZMFtoZMAP& conv, KeyValues* block, ZmfEntityWalkState_t& state, bool hidden)
{
	if (!block)
		return;
	const CUtlStringToken className(block->GetString("classname", ""));
	if (className == CUtlStringToken("light_environment"))
	{
		RuleLightEnvironment(conv, block, state, hidden);
		return;
	}
	for (const LightClassRule_t& rule : kLightClassRules)
	{
		if (className == CUtlStringToken(rule.m_pClassName))
		{
			// At most one rule runs per block, and a class without a rule leaves the block
			// untouched.
			rule.m_pConvert(block);
			return;
		}
	}
}
