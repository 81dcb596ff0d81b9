// Light descriptions of light entities.
#include <mapdoclib/entities/entitylightdesc.h>

#include "entitykeytext.h"
#include "entitylightinternal.h"
#include "modelhelperinternal.h"

#include <appframework/iapplication.h>
#include <appframework/interfaces.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/entities/pivottransforms.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mathlib/angles.h>
#include <mathlib/barnlight.h>
#include <mathlib/mathconst.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools.h>
#include <plinth0/strtools_math.h>
#include <toolrenderutils/toolservices.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace EntityKeyText;

namespace
{
// -1 stands for "not read yet"; the first call of GetDirectLightBakingSwitch replaces it.
int32 g_nDirectLightBaking = -1;

const CMapGameDataNode* AsGameDataNode(const CMapNode* node)
{
	return dynamic_cast<const CMapGameDataNode*>(node);
}
} // namespace

int SaturatingTruncate(double value)
{
	// NaN has to go first, because clamping would let it through to an integer conversion that is
	// undefined for it. Other values are limited while still doubles, which hold both int32 limits
	// exactly: 3e9 gives 2147483647 and -2.7 gives -2.
	if (std::isnan(value))
		return 0;
	return int(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

float ClampLightRange(float range)
{
	// The upper limit is the diagonal of a cube that reaches g_flConfigMaxCoord either way from
	// its centre along each axis.
	const float limit = 2.0f * std::sqrt(3.0f) * g_flConfigMaxCoord;
	return std::min(std::max(range, 1.0f), limit);
}

// LIGHT_TYPE_NONE is the answer for null and for every class not listed. BuildLightDesc fails on
// it, which in turn sends BuildLightRenderDescs to the area lights.
int32 GetLightTypeFromClassName(const char* className)
{
	if (!className)
		return LIGHT_TYPE_NONE;
	if (Z_stricmp_fast(className, "light_omni") == 0 || Z_stricmp_fast(className, "light_capsule") == 0)
		return LIGHT_TYPE_POINT;
	if (Z_stricmp_fast(className, "light_directional") == 0 || Z_stricmp_fast(className, "light_environment") == 0)
		return LIGHT_TYPE_DIRECTIONAL;
	if (Z_stricmp_fast(className, "light_spot") == 0)
		return LIGHT_TYPE_SPOT;
	if (Z_stricmp_fast(className, "light_ortho") == 0)
		return LIGHT_TYPE_ORTHOGRAPHIC;
	return LIGHT_TYPE_NONE;
}

int32 GetLightTypeFromClass(const CMapNode* node)
{
	const CMapGameDataNode* entity = AsGameDataNode(node);
	return entity ? GetLightTypeFromClassName(entity->GetClassName()) : LIGHT_TYPE_NONE;
}

int32 GetDirectLightBakingSwitch()
{
	if (g_nDirectLightBaking == -1)
	{
		// The fallback is stored before the lookup, so a missing application, game info or
		// "WorldRenderer" block leaves the switch on. That 1 is then kept, even if the game info
		// becomes available later.
		g_nDirectLightBaking = 1;
		if (KeyValues* gameInfo = g_pApplication ? g_pApplication->GetGameInfo() : nullptr)
		{
			if (const KeyValues* renderer = gameInfo->FindKey("WorldRenderer"))
				g_nDirectLightBaking = renderer->GetInt("DirectLightBaking", 1);
		}
	}
	return g_nDirectLightBaking;
}

// Overrides the game info for later descriptions. Passing -1 makes the next query read the game
// info again.
void SetDirectLightBakingSwitch(int32 value)
{
	g_nDirectLightBaking = value;
}

void InitLightDesc(EntityLightDesc_t* desc)
{
	*desc = EntityLightDesc_t();
	// These fields are set one by one so that they hold these values whatever defaults the type
	// itself gives.
	desc->m_Attenuation0 = 0.0f;
	desc->m_Attenuation1 = 0.0f;
	desc->m_Attenuation2 = 0.0f;
	desc->m_vDirection = Vector(0.0f, 0.0f, 0.0f);
	desc->m_vUp = Vector(0.0f, 0.0f, 0.0f);
	desc->m_flCosInnerCone = desc->m_flCosOuterCone = desc->m_flTanOuterCone = desc->m_flConeScale = 0.0f;
	desc->m_nAttenuationFlags = 0;
	desc->m_vBoundsMin = desc->m_vBoundsMax = Vector(kFloatMax, kFloatMax, kFloatMax);
}

LightBakeSettings_t* ReadLightBakeSettings(LightBakeSettings_t* out, const CMapGameDataNode* entity)
{
	*out = LightBakeSettings_t();
	out->m_nDirectLightMode = uint8(GetInt(entity, "directlight", 2));
	out->m_nBounceLightMode = uint8(GetInt(entity, "bouncelight", 1));
	out->m_flBounceScale = GetFloat(entity, "bouncescale", 1.0f);
	out->m_nCastShadows = uint8(GetInt(entity, "castshadows", 0));
	// The default of -1 becomes 255 in eight bits. That value means no baked shadow, and the light
	// export turns it back into -1.
	out->m_nBakedShadowIndex = uint8(GetInt(entity, "bakedshadowindex", -1));
	out->m_nShadowPriority = GetInt(entity, "shadowpriority", -1);
	out->m_bPrecomputedFieldsValid = GetInt(entity, "precomputedfieldsvalid", 0) != 0;
	// Without a valid flag the precomputed keys are not read at all, and their fields keep the
	// defaults of the type.
	if (out->m_bPrecomputedFieldsValid)
	{
		const Vector angles = GetVector(entity, "precomputedobbangles", Vector(0.0f, 0.0f, 0.0f));
		out->m_qPrecomputedBoxRotation = AnglesToQuaternion(QAngle(angles.x, angles.y, angles.z));
		out->m_vPrecomputedBoxOrigin = GetVector(entity, "precomputedobborigin", Vector(0.0f, 0.0f, 0.0f));
		out->m_vPrecomputedBoxExtent = GetVector(entity, "precomputedobbextent", Vector(0.0f, 0.0f, 0.0f));
		out->m_vPrecomputedBoundsMins = GetVector(entity, "precomputedboundsmins", Vector(0.0f, 0.0f, 0.0f));
		out->m_vPrecomputedBoundsMaxs = GetVector(entity, "precomputedboundsmaxs", Vector(0.0f, 0.0f, 0.0f));
		out->m_flPrecomputedMaxRange = GetFloat(entity, "precomputedmaxrange", -1.0f);
		out->m_flPrecomputedMinRange = GetFloat(entity, "precomputedminrange", -1.0f);
	}
	// With baking switched off, mode 0 stays 0 but every other mode becomes 2, and no baked shadow
	// index survives.
	if (GetDirectLightBakingSwitch() <= 0)
	{
		if (out->m_nDirectLightMode != 0)
			out->m_nDirectLightMode = 2;
		out->m_nBakedShadowIndex = 255;
	}
	return out;
}

bool BuildLightDesc(EntityLightDesc_t* out, LightBakeSettings_t* bakeOut, const CMapGameDataNode* entity,
	const matrix3x4_t& parentTransform)
{
	// The reset comes before any test, so a false return still leaves a defined description. The
	// bake output, in contrast, is written only for an entity that is a light.
	InitLightDesc(out);
	if (!entity)
		return false;
	const char* className = entity->GetClassName();
	out->m_Type = GetLightTypeFromClassName(className);
	if (out->m_Type == LIGHT_TYPE_NONE)
		return false;
	const bool capsule = Z_stricmp_fast(className, "light_capsule") == 0;
	out->m_bCapsule = capsule ? 1 : 0;

	LightBakeSettings_t bake;
	ReadLightBakeSettings(&bake, entity);
	if (bake.m_nDirectLightMode == 1)
		out->m_nFlags |= ENTITY_LIGHT_DIRECT_MODE_1;

	// Both factors count as 1 when missing, so brightness 2 with a scale of 0.5 gives 1. The
	// primary colour and an authored secondary colour are multiplied by the same product.
	const float scale = GetFloat(entity, "brightness", 1.0f) * GetFloat(entity, "brightnessscale", 1.0f);
	out->m_Color = GetLinearColor(entity, "color", Vector(0.0f, 0.0f, 0.0f)) * scale;
	if (capsule)
	{
		out->m_SecondaryColor = GetInt(entity, "use_secondary_color", 0) != 0
			? GetLinearColor(entity, "secondary_color", Vector(0.0f, 0.0f, 0.0f)) * scale
			: out->m_Color;
	}
	else
	{
		// For lights other than capsules the second colour is not authored: it is the scaled
		// primary colour times the bounce scale.
		out->m_SecondaryColor = out->m_Color * bake.m_flBounceScale;
	}
	if (out->m_Type == LIGHT_TYPE_POINT || out->m_Type == LIGHT_TYPE_SPOT)
	{
		// The keys go in from the highest number down. With none of them set, only the
		// "attenuation2" term is 1 and the others are 0.
		out->SetupAttenuation(GetFloat(entity, "attenuation2", 1.0f), GetFloat(entity, "attenuation1", 0.0f),
			GetFloat(entity, "attenuation0", 0.0f));
	}
	// The clamped range is kept in a field of its own, because m_Range has to be restored from it
	// after the derived values are computed.
	out->m_flKeyRange = ClampLightRange(GetFloat(entity, "range", 1024.0f));
	out->m_Range = out->m_flKeyRange;
	out->m_flFalloff = GetFloat(entity, "falloff", 0.0f);
	out->m_InnerConeAngle = capsule ? 0.0f : GetFloat(entity, "innerconeangle", 45.0f);
	out->m_OuterConeAngle = capsule ? 0.0f : GetFloat(entity, "outerconeangle", 45.0f);

	out->m_nCastShadows = capsule ? 0 : bake.m_nCastShadows;
	out->m_nShadowMapWidth = GetInt(entity, "shadowtexturewidth", 0);
	out->m_nShadowMapHeight = GetInt(entity, "shadowtextureheight", 0);
	const bool environment = Z_stricmp_fast(className, "light_environment") == 0;
	// Only the default depends on the class: three cascades for "light_environment", one for the
	// others.
	out->m_nCascadeCount = uint8(GetInt(entity, "numcascades", environment ? 3 : 1));
	out->m_nCascadeRenderStaticObjects = int8(GetInt(entity, "cascaderenderstaticobj", -1));
	static const char* const kDistances[4] = {"shadowcascadedistance0", "shadowcascadedistance1",
		"shadowcascadedistance2", "shadowcascadedistance3"};
	static const char* const kResolutions[4] = {"shadowcascaderesolution0", "shadowcascaderesolution1",
		"shadowcascaderesolution2", "shadowcascaderesolution3"};
	for (int i = 0; i < 4; ++i)
	{
		out->m_flCascadeDistances[i] = GetFloat(entity, kDistances[i], 0.0f);
		// Resolutions are read as floats, so "1024.5" gives 1024 and an oversized number saturates
		// instead of overflowing the conversion.
		out->m_nCascadeResolutions[i] = SaturatingTruncate(GetFloat(entity, kResolutions[i], 0.0f));
	}
	out->m_flCascadeCrossFade = GetFloat(entity, "cascadecrossfade", 0.1f);
	out->m_flCascadeDistanceFade = GetFloat(entity, "cascadedistancefade", 0.05f);
	out->m_bRenderDiffuse = GetInt(entity, "renderdiffuse", 1) != 0;
	// Only exactly 1 turns specular on, while the diffuse and transmissive keys accept any
	// non-zero value.
	out->m_bRenderSpecular = GetInt(entity, "renderspecular", 1) == 1;
	out->m_bRenderTransmissive = GetInt(entity, "rendertransmissive", 1) != 0;
	out->m_nCookie = GetLightCookieIndex(GetText(entity, "lightcookie", ""));
	out->m_nBakedShadowIndex = bake.m_nBakedShadowIndex;
	out->m_bAllowScreenSpaceShadows = GetBool(entity, "allow_sst_generation", true);

	// Baked light indexing and the direct light mode the bake output receives.
	bool indexing = GetInt(entity, "baked_light_indexing", 1) != 0;
	// With the switch on, mode 1 becomes 3 when indexing is wanted and mode 3 falls back to 1 when
	// it is not; modes 0 and 2 pass unchanged. With the switch off the result is 2, even for a
	// mode read as 0.
	uint8 mode = bake.m_nDirectLightMode;
	if (GetDirectLightBakingSwitch() <= 0)
		mode = 2;
	else if (mode == 1 && indexing)
		mode = 3;
	else if (mode == 3 && !indexing)
		mode = 1;
	// This tests the mode as it was read, so it must run before bake receives the adjusted one. A
	// light authored with mode 3 therefore keeps mode 3 but has its indexing flag cleared.
	if (!(bake.m_nDirectLightMode == 1 && indexing && GetDirectLightBakingSwitch() > 0))
		indexing = false;
	out->m_bBakedLightIndexing = indexing;
	out->m_nDirectLightMode = mode;
	bake.m_nDirectLightMode = mode;
	if (bakeOut)
		*bakeOut = bake;

	// Placement: the parent transform times the entity's local matrix.
	matrix3x4_t local, world;
	entity->GetLocalMatrix(local);
	ConcatMatrices3x4(parentTransform, local, world);
	const QAngle angles = MatrixToAngles(world);
	out->m_vOrigin = world.GetOrigin();
	if (capsule)
	{
		// A capsule uses the matrix columns as they are, so any scale in the transform also
		// stretches its direction and length. The other lights go through angles, which give unit
		// vectors.
		out->m_vDirection = world.GetColumn(0);
		out->m_vUp = world.GetColumn(2) * GetFloat(entity, "capsule_length", 0.0f);
	}
	else
	{
		Vector forward, left, up;
		AnglesToVectors(angles, &forward, &left, &up);
		// A directional light stores its forward axis reversed: (1, 0, 0) becomes (-1, 0, 0).
		out->m_vDirection = out->m_Type == LIGHT_TYPE_DIRECTIONAL ? -forward : forward;
		out->m_vUp = up;
	}

	// The diameter is halved because an angular radius is passed on, so a key of 1 gives 0.5.
	// Negative sizes count as 0, and a capsule gets neither size.
	if (out->m_Type == LIGHT_TYPE_DIRECTIONAL || out->m_Type == LIGHT_TYPE_ORTHOGRAPHIC)
		out->SetAngularSize(std::max(0.0f, GetFloat(entity, "angulardiameter", 0.0f) * 0.5f));
	else if (!capsule)
		out->SetSourceRadius(std::max(0.0f, GetFloat(entity, "lightsourceradius", 0.0f)));

	if (out->m_Type == LIGHT_TYPE_ORTHOGRAPHIC)
	{
		out->m_flRectWidth = GetFloat(entity, "ortholightwidth", 512.0f);
		out->m_flRectHeight = GetFloat(entity, "ortholightheight", 512.0f);
		// The height is computed from this width, so a zero must be replaced first. It also keeps
		// an infinite ratio from turning into NaN in the multiplication below.
		if (out->m_nShadowMapWidth == 0)
			out->m_nShadowMapWidth = 2048;
		// Without a usable width (0, or both sides infinite) the map is square.
		float ratio = out->m_flRectWidth != 0.0f ? out->m_flRectHeight / out->m_flRectWidth : 1.0f;
		if (std::isnan(ratio))
			ratio = 1.0f;
		// The height follows the sides of the rectangle and replaces any authored
		// "shadowtextureheight". A width of 2048 with sides 512 by 256 gives 1024; a negative or
		// tiny ratio ends at 1 and an infinite one at 16384.
		const double height = std::trunc(double(out->m_nShadowMapWidth) * double(ratio));
		out->m_nShadowMapHeight = int32(std::clamp(height, 1.0, 16384.0));
	}

	// The derivation may shorten the attenuation range; the description keeps the authored one.
	out->RecalculateDerivedValues(0.001f);
	// The low four bits are replaced by the attenuation flags and the higher ones are kept.
	out->m_nFlags = (out->m_nFlags & ~0xF) | out->m_nAttenuationFlags;
	out->m_Range = out->m_flKeyRange;
	out->m_nFogLighting = uint8(GetInt(entity, "fog_lighting", 0));
	out->m_flFogContributionStrength = GetFloat(entity, "fogcontributionstrength", 0.0f);
	return true;
}

bool BuildLightDescForInstance(EntityLightDesc_t* out, LightBakeSettings_t* bakeOut, const CMapGameDataNode* entity,
	const CMapInstancePath& instancePath)
{
	// Handled here so that no path transform is computed without an entity, while the caller still
	// gets a reset description.
	if (!entity)
	{
		InitLightDesc(out);
		return false;
	}
	matrix3x4_t transform;
	ComputeInstancePathTransform(instancePath, transform);
	return BuildLightDesc(out, bakeOut, entity, transform);
}

float ComputeLightIntensity(const CMapGameDataNode* entity, float stopsScale, float areaDivisor, float nitsArea,
	float candelaFactor)
{
	// A missing unit key selects case 0, and an unknown unit gives no light. Cases 1, 2 and 4
	// divide by areaDivisor, so the caller has to pass a non-zero value.
	switch (GetInt(entity, "brightness_units", 0))
	{
	case 0:
		// This brightness is an exponent: 3 gives 8 times stopsScale. A missing key therefore
		// still gives stopsScale itself, where the other units give 0.
		return std::exp2(GetFloat(entity, "brightness", 0.0f)) * stopsScale;
	case 1:
		return GetFloat(entity, "brightness_lumens", 0.0f) / areaDivisor;
	case 2:
		return GetFloat(entity, "brightness_nits", 0.0f) * (nitsArea * kPi * 0.00064516f) / areaDivisor;
	case 3:
		return GetFloat(entity, "brightness_legacy", 0.0f) * stopsScale;
	case 4:
		return GetFloat(entity, "brightness_candelas", 0.0f) * candelaFactor / areaDivisor;
	default:
		return 0.0f;
	}
}

int BuildLightRenderDescs(BarnLight_t* out, int capacity, LightBakeSettings_t* bakeOut,
	const CMapGameDataNode* entity, const CMapInstancePath& instancePath, int32 /*flags*/)
{
	EntityLightDesc_t desc;
	LightBakeSettings_t bake;
	// A failure here means null or a class without a light type, and the area light builder then
	// answers with the same output and capacity.
	if (!BuildLightDescForInstance(&desc, &bake, entity, instancePath))
		return BuildAreaLightRenderDescs(out, capacity, bakeOut, entity, instancePath);
	if (bake.m_nDirectLightMode == 1 && desc.m_bBakedLightIndexing)
		bake.m_nDirectLightMode = 3;
	if (bakeOut)
		*bakeOut = bake;
	// The call without output arrays only counts the records. If they do not all fit, none are
	// written and the result is 0, though bakeOut has already been filled.
	const int count = BuildLightRecordsFromDescription(nullptr, nullptr, desc, true, 1.0f);
	if (count <= 0 || count > capacity || !out)
		return 0;
	CUtlVector<matrix3x4_t> placements;
	placements.SetCount(count);
	BuildLightRecordsFromDescription(out, placements.Base(), desc, true, 1.0f);
	// The records come out unplaced, each with its matrix at the same index, and are moved into
	// position here.
	for (int i = 0; i < count; ++i)
		out[i] = out[i].TransformedBy(placements[i]);
	return count;
}

int32 GetLightCookieIndex(const char* name)
{
	IToolSceneSystem* scene = GetToolSceneSystem();
	if (!name || !*name || !scene)
		return -1;
	const size_t length = std::strlen(name);
	IToolResourceSystem* resources = GetToolResourceSystem();
	// A texture named outside the game's content is not looked up (the light helper reports the key once, when it
	// changes; this runs for every description); its name still answers by token.
	if (resources && length > 5 && Z_stricmp_fast(name + length - 5, ".ztex") == 0 && !IsUnsafeResourcePath(name))
	{
		if (ToolResourceHandle_t texture = resources->FindResource(name, true))
		{
			// A texture that the scene has no cookie for does not end the search; the name is then
			// tried by its token.
			const int32 index = scene->GetCookieIndex(texture);
			if (index != -1)
				return index;
		}
	}
	return scene->GetCookieIndexByToken(CUtlStringToken(name).GetHashCode());
}
