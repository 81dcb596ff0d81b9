// The smart-prop node's property accessors.
#include "mapsmartpropaccessors.h"

#include <mapdoclib/smartprop/mapsmartprop.h>

#include <cmath>

namespace
{
// Floats differ when they are unequal or either is NaN, so that a NaN is always stored again.
bool FloatChanged(float a, float b)
{
	// Positive and negative zero compare equal, so changing one into the other does not count as a
	// change.
	return std::isnan(a) || std::isnan(b) || a != b;
}
} // namespace

const char* CMapSmartPropAccessors::GetSmartPropFilename(CMapSmartProp* node)
{
	const char* name = node->GetSmartPropFilename();
	// Callers get an empty string in place of null, so they can use the result without a check.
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
	// The node's setter compares the colours and requests the FULL update, so neither is repeated
	// here.
	node->SetRenderColor(color);
}

bool CMapSmartPropAccessors::GetEvaluationLocked(CMapSmartProp* node)
{
	return node->m_bEvaluationLocked;
}

// Unlocking takes effect with the next update something else requests.
void CMapSmartPropAccessors::SetEvaluationLocked(CMapSmartProp* node, bool locked)
{
	// Setting the same value again leaves the render state alone.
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
	// Marking the render state would not be enough here, because the stored output was evaluated
	// under the old setting.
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
	// The value is stored as given, without clamping. Unlike the tint, it marks the render state
	// but requests no evaluation.
	node->m_nRenderAlpha = alpha;
	node->MarkRenderDirty(1);
}

float CMapSmartPropAccessors::GetCullDistance(CMapSmartProp* node)
{
	return node->m_flCullDistance;
}

void CMapSmartPropAccessors::SetCullDistance(CMapSmartProp* node, float distance)
{
	// Going from 500 to 500 returns here, whereas a NaN passes even if NaN is already stored, and
	// marks the node again.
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
	// The distance is not checked against the cull distance, so the two can be set in either
	// order.
	node->m_flFadeStartDistance = distance;
	node->MarkRenderDirty(1);
}

const char* CMapSmartPropAccessors::GetLightingOriginName(CMapSmartProp* node)
{
	return node->m_LightingOriginName.Get() ? node->m_LightingOriginName.Get() : "";
}

void CMapSmartPropAccessors::SetLightingOriginName(CMapSmartProp* node, const char* name)
{
	// Null is stored as an empty name. No render marking or update request follows.
	node->m_LightingOriginName = name ? name : "";
}

// The remaining settings are passed on to the parts at build time: storing them is all there is to do.
#define SMARTPROP_PLAIN_ACCESSORS(Type, Name, Member)                                                                \
	Type CMapSmartPropAccessors::Get##Name(CMapSmartProp* node) { return Type(node->Member); }                          \
	void CMapSmartPropAccessors::Set##Name(CMapSmartProp* node, Type value) { node->Member = value; }

// Each use defines a getter and a setter; this one yields GetBakedLightingMode and
// SetBakedLightingMode. The setters do not compare with the old value, mark the render state or
// request an update, so a setting that needs any of these must have a handwritten pair like those
// above.
SMARTPROP_PLAIN_ACCESSORS(int32, BakedLightingMode, m_nPropBakedLightingMode)
SMARTPROP_PLAIN_ACCESSORS(int32, LightmapScaleBias, m_nPropLightmapScaleBias)
SMARTPROP_PLAIN_ACCESSORS(bool, BakeLightingDoubleSided, m_bPropBakeLightingDoubleSided)
SMARTPROP_PLAIN_ACCESSORS(bool, EmissiveLightingEnabled, m_bPropEmissiveLightingEnabled)
SMARTPROP_PLAIN_ACCESSORS(float, EmissiveLightingBoost, m_flPropEmissiveLightingBoost)
SMARTPROP_PLAIN_ACCESSORS(int32, CollisionMode, m_nPropCollisionMode)
SMARTPROP_PLAIN_ACCESSORS(bool, IsVisOccluder, m_bPropIsVisOccluder)
SMARTPROP_PLAIN_ACCESSORS(bool, RenderToCubemaps, m_bPropRenderToCubemaps)
SMARTPROP_PLAIN_ACCESSORS(bool, DisabledInLowQuality, m_bPropDisabledInLowQuality)
SMARTPROP_PLAIN_ACCESSORS(bool, BakeToWorld, m_bPropBakeToWorld)
SMARTPROP_PLAIN_ACCESSORS(bool, DisableMerging, m_bPropDisableMerging)
SMARTPROP_PLAIN_ACCESSORS(bool, RenderWithDynamic, m_bPropRenderWithDynamic)
#undef SMARTPROP_PLAIN_ACCESSORS

// The shadow mode is one byte in the node.
DisableShadows_t CMapSmartPropAccessors::GetDisableShadows(CMapSmartProp* node)
{
	// The cast restores the enum type from the stored byte.
	return DisableShadows_t(node->m_nDisableShadows);
}

void CMapSmartPropAccessors::SetDisableShadows(CMapSmartProp* node, DisableShadows_t mode)
{
	// Just the low eight bits are kept, so modes must lie within 0 to 255; 256 would be stored as
	// 0.
	node->m_nDisableShadows = uint8(mode);
}

const CUtlVector<CMapNodeReference>& CMapSmartPropAccessors::GetShapeReferences(CMapSmartProp* node)
{
	// This is the node's live list, not a copy, so later edits show through the reference.
	return node->m_ShapeReferences;
}

CUtlVector<CMapNodeReference>& CMapSmartPropAccessors::GetShapeReferencesForModify(CMapSmartProp* node)
{
	// Writes through this reference go unnoticed here: no update is requested and no entry is
	// bound to its owner. CopyFrom calls RebindShapeReferences after filling the list for that
	// reason.
	return node->m_ShapeReferences;
}
