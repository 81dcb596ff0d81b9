// The smart-prop node's property accessors.
#include "mapsmartpropaccessors.h"

#include <mapdoclib/smartprop/mapsmartprop.h>

#include <cmath>

namespace
{
// Floats differ when they are unequal or either is NaN, so that a NaN is always stored again.
bool FloatChanged(float a, float b)
{
	return std::isnan(a) || std::isnan(b) || a != b;
}
} // namespace

const char* CMapSmartPropAccessors::GetSmartPropFilename(CMapSmartProp* node)
{
	const char* name = node->GetSmartPropFilename();
	return name ? name : "";
}

void CMapSmartPropAccessors::SetSmartPropFilename(CMapSmartProp* node, const char* name)
{
	node->SetSmartPropFilename(name);
}

Color CMapSmartPropAccessors::GetTintColor(CMapSmartProp* node)
{
	Color color;
	node->GetRenderColor(&color);
	return color;
}

void CMapSmartPropAccessors::SetTintColor(CMapSmartProp* node, const Color& color)
{
	node->SetRenderColor(color);
}

bool CMapSmartPropAccessors::GetEvaluationLocked(CMapSmartProp* node)
{
	return node->m_bEvaluationLocked;
}

// Unlocking takes effect with the next update something else requests.
void CMapSmartPropAccessors::SetEvaluationLocked(CMapSmartProp* node, bool locked)
{
	if (node->m_bEvaluationLocked == locked)
		return;
	node->m_bEvaluationLocked = locked;
	node->MarkRenderDirty(1);
}

bool CMapSmartPropAccessors::GetConstrainToPrefab(CMapSmartProp* node)
{
	return node->m_bConstrainToPrefab;
}

// What the evaluation's traces may hit changes, so every instance evaluates again.
void CMapSmartPropAccessors::SetConstrainToPrefab(CMapSmartProp* node, bool constrain)
{
	if (node->m_bConstrainToPrefab == constrain)
		return;
	node->m_bConstrainToPrefab = constrain;
	node->RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
}

int32 CMapSmartPropAccessors::GetAlpha(CMapSmartProp* node)
{
	return node->m_nRenderAlpha;
}

void CMapSmartPropAccessors::SetAlpha(CMapSmartProp* node, int32 alpha)
{
	if (node->m_nRenderAlpha == alpha)
		return;
	node->m_nRenderAlpha = alpha;
	node->MarkRenderDirty(1);
}

float CMapSmartPropAccessors::GetCullDistance(CMapSmartProp* node)
{
	return node->m_flCullDistance;
}

void CMapSmartPropAccessors::SetCullDistance(CMapSmartProp* node, float distance)
{
	if (!FloatChanged(node->m_flCullDistance, distance))
		return;
	node->m_flCullDistance = distance;
	node->MarkRenderDirty(1);
}

float CMapSmartPropAccessors::GetFadeStartDistance(CMapSmartProp* node)
{
	return node->m_flFadeStartDistance;
}

void CMapSmartPropAccessors::SetFadeStartDistance(CMapSmartProp* node, float distance)
{
	if (!FloatChanged(node->m_flFadeStartDistance, distance))
		return;
	node->m_flFadeStartDistance = distance;
	node->MarkRenderDirty(1);
}

const char* CMapSmartPropAccessors::GetLightingOriginName(CMapSmartProp* node)
{
	return node->m_LightingOriginName.Get() ? node->m_LightingOriginName.Get() : "";
}

void CMapSmartPropAccessors::SetLightingOriginName(CMapSmartProp* node, const char* name)
{
	node->m_LightingOriginName = name ? name : "";
}

// The remaining settings are passed on to the parts at build time: storing them is all there is to do.
DisableShadows_t CMapSmartPropAccessors::GetDisableShadows(CMapSmartProp* node)
{
	return DisableShadows_t(node->m_nDisableShadows);
}

void CMapSmartPropAccessors::SetDisableShadows(CMapSmartProp* node, DisableShadows_t mode)
{
	node->m_nDisableShadows = uint8(mode);
}

int32 CMapSmartPropAccessors::GetBakedLightingMode(CMapSmartProp* node)
{
	return node->m_nPropBakedLightingMode;
}

void CMapSmartPropAccessors::SetBakedLightingMode(CMapSmartProp* node, int32 mode)
{
	node->m_nPropBakedLightingMode = mode;
}

int32 CMapSmartPropAccessors::GetLightmapScaleBias(CMapSmartProp* node)
{
	return node->m_nPropLightmapScaleBias;
}

void CMapSmartPropAccessors::SetLightmapScaleBias(CMapSmartProp* node, int32 bias)
{
	node->m_nPropLightmapScaleBias = bias;
}

bool CMapSmartPropAccessors::GetBakeLightingDoubleSided(CMapSmartProp* node)
{
	return node->m_bPropBakeLightingDoubleSided;
}

void CMapSmartPropAccessors::SetBakeLightingDoubleSided(CMapSmartProp* node, bool value)
{
	node->m_bPropBakeLightingDoubleSided = value;
}

bool CMapSmartPropAccessors::GetEmissiveLightingEnabled(CMapSmartProp* node)
{
	return node->m_bPropEmissiveLightingEnabled;
}

void CMapSmartPropAccessors::SetEmissiveLightingEnabled(CMapSmartProp* node, bool value)
{
	node->m_bPropEmissiveLightingEnabled = value;
}

float CMapSmartPropAccessors::GetEmissiveLightingBoost(CMapSmartProp* node)
{
	return node->m_flPropEmissiveLightingBoost;
}

void CMapSmartPropAccessors::SetEmissiveLightingBoost(CMapSmartProp* node, float boost)
{
	node->m_flPropEmissiveLightingBoost = boost;
}

int32 CMapSmartPropAccessors::GetCollisionMode(CMapSmartProp* node)
{
	return node->m_nPropCollisionMode;
}

void CMapSmartPropAccessors::SetCollisionMode(CMapSmartProp* node, int32 mode)
{
	node->m_nPropCollisionMode = mode;
}

bool CMapSmartPropAccessors::GetIsVisOccluder(CMapSmartProp* node)
{
	return node->m_bPropIsVisOccluder;
}

void CMapSmartPropAccessors::SetIsVisOccluder(CMapSmartProp* node, bool value)
{
	node->m_bPropIsVisOccluder = value;
}

bool CMapSmartPropAccessors::GetRenderToCubemaps(CMapSmartProp* node)
{
	return node->m_bPropRenderToCubemaps;
}

void CMapSmartPropAccessors::SetRenderToCubemaps(CMapSmartProp* node, bool value)
{
	node->m_bPropRenderToCubemaps = value;
}

bool CMapSmartPropAccessors::GetDisabledInLowQuality(CMapSmartProp* node)
{
	return node->m_bPropDisabledInLowQuality;
}

void CMapSmartPropAccessors::SetDisabledInLowQuality(CMapSmartProp* node, bool value)
{
	node->m_bPropDisabledInLowQuality = value;
}

bool CMapSmartPropAccessors::GetBakeToWorld(CMapSmartProp* node)
{
	return node->m_bPropBakeToWorld;
}

void CMapSmartPropAccessors::SetBakeToWorld(CMapSmartProp* node, bool value)
{
	node->m_bPropBakeToWorld = value;
}

bool CMapSmartPropAccessors::GetDisableMerging(CMapSmartProp* node)
{
	return node->m_bPropDisableMerging;
}

void CMapSmartPropAccessors::SetDisableMerging(CMapSmartProp* node, bool value)
{
	node->m_bPropDisableMerging = value;
}

bool CMapSmartPropAccessors::GetRenderWithDynamic(CMapSmartProp* node)
{
	return node->m_bPropRenderWithDynamic;
}

void CMapSmartPropAccessors::SetRenderWithDynamic(CMapSmartProp* node, bool value)
{
	node->m_bPropRenderWithDynamic = value;
}

const CUtlVector<CMapNodeReference>& CMapSmartPropAccessors::GetShapeReferences(CMapSmartProp* node)
{
	return node->m_ShapeReferences;
}

CUtlVector<CMapNodeReference>& CMapSmartPropAccessors::GetShapeReferencesForModify(CMapSmartProp* node)
{
	return node->m_ShapeReferences;
}
