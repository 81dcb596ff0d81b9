// Light descriptions of light entities: the math library's light description filled from the entity's keys, with
// the settings of the light baker and of the world renderer that the keys also carry, and the light render records
// of the newer light classes.
#pragma once

#include <mathlib/lightdescription.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/quaternion.h>
#include <mathlib/vector.h>
#include <plinth0/platform.h>

class CMapGameDataNode;
class CMapInstancePath;
class CMapNode;
struct BarnLight_t;

// Light-baking settings read from a light entity's keys.
struct LightBakeSettings_t
{
	uint8 m_nDirectLightMode = 2;
	uint8 m_nBounceLightMode = 1;
	float m_flBounceScale = 1.0f;
	uint8 m_nCastShadows = 0;
	uint8 m_nBakedShadowIndex = 255;
	int32 m_nShadowPriority = -1;
	bool m_bPrecomputedFieldsValid = false;
	Quaternion m_qPrecomputedBoxRotation{0.0f, 0.0f, 0.0f, 1.0f};
	Vector m_vPrecomputedBoxOrigin{0.0f, 0.0f, 0.0f};
	Vector m_vPrecomputedBoxExtent{0.0f, 0.0f, 0.0f};
	Vector m_vPrecomputedBoundsMins{0.0f, 0.0f, 0.0f};
	Vector m_vPrecomputedBoundsMaxs{0.0f, 0.0f, 0.0f};
	float m_flPrecomputedMaxRange = -1.0f;
	float m_flPrecomputedMinRange = -1.0f;
};

// Bits of EntityLightDesc_t::m_nFlags beyond the attenuation bits of the math library.
enum : int32
{
	ENTITY_LIGHT_DIRECT_MODE_1 = 0x20,
	ENTITY_LIGHT_PREVIEW_DYNAMIC = 0x80,
};

// The description of one light entity. The math part (type, colours, attenuation, cone, size, placement and the
// derived values) is the math library's; the indirect colour is its secondary colour.
struct EntityLightDesc_t : LightDescription_t
{
	// The "range" key as authored; the math library's m_Range ends as the range the derivation found.
	float m_flKeyRange = 0.0f;
	float m_flFalloff = 0.0f;
	uint8 m_nCastShadows = 1;
	uint8 m_nCascadeCount = 1;
	int8 m_nCascadeRenderStaticObjects = -1;
	int32 m_nShadowMapWidth = 0;
	int32 m_nShadowMapHeight = 0;
	float m_flCascadeDistances[4] = {0.0f, 0.0f, 0.0f, 0.0f};
	int32 m_nCascadeResolutions[4] = {0, 0, 0, 0};
	float m_flCascadeCrossFade = 0.1f;
	float m_flCascadeDistanceFade = 0.05f;
	uint8 m_nBakedShadowIndex = 255;
	bool m_bBakedLightIndexing = true;
	bool m_bAllowScreenSpaceShadows = true;
	uint8 m_nFogLighting = 0;
	bool m_bRenderDiffuse = true;
	bool m_bRenderSpecular = true;
	bool m_bRenderTransmissive = true;
	float m_flFogContributionStrength = 1.0f;
	// The direct light mode after the baking adjustments (what the bake output receives).
	uint8 m_nDirectLightMode = 2;
	// Attenuation bits (math library) plus ENTITY_LIGHT_* bits.
	int32 m_nFlags = 0;
};

// The type of a light class: "light_omni"/"light_capsule" 1, "light_directional"/"light_environment" 2,
// "light_spot" 3, "light_ortho" 4, any other 0.
int32 GetLightTypeFromClassName(const char* className);
int32 GetLightTypeFromClass(const CMapNode* node);

void InitLightDesc(EntityLightDesc_t* desc);
LightBakeSettings_t* ReadLightBakeSettings(LightBakeSettings_t* out, const CMapGameDataNode* entity);
// False for a null entity or a class that is not a light (type 0, the rest initial); bakeOut may be null.
bool BuildLightDesc(EntityLightDesc_t* out, LightBakeSettings_t* bakeOut, const CMapGameDataNode* entity,
	const matrix3x4_t& parentTransform);
bool BuildLightDescForInstance(EntityLightDesc_t* out, LightBakeSettings_t* bakeOut, const CMapGameDataNode* entity,
	const CMapInstancePath& instancePath);
// The intensity by "brightness_units": stops, lumens, nits, legacy or candelas.
float ComputeLightIntensity(const CMapGameDataNode* entity, float stopsScale, float areaDivisor, float nitsArea,
	float candelaFactor);
// The render records of a light seen through an instance path: split classic lights, or the records of
// "light_omni2", "light_rect" and "light_barn"; the count written (never above capacity).
int BuildLightRenderDescs(BarnLight_t* out, int capacity, LightBakeSettings_t* bakeOut,
	const CMapGameDataNode* entity, const CMapInstancePath& instancePath, int32 flags);

// The linear colour (strongest channel 1) of a black body at a temperature in kelvin, 1667 K to 25000 K.
Vector ColorFromTemperature(float kelvin);

// The direct-light baking switch: the gameinfo's "WorldRenderer/DirectLightBaking" (1 without one), read once.
int32 GetDirectLightBakingSwitch();
// Tests and tools set the switch (-1 reads the gameinfo again on next use).
void SetDirectLightBakingSwitch(int32 value);

// The scene system's cookie index of a light cookie name: a "ztex" resource name by its texture, else by the name's
// string token; -1 for none, for an empty name or without a scene system.
int32 GetLightCookieIndex(const char* name);
