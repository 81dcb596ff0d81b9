// The getters and setters through which the smart-prop node's attribute table reads and writes its settings. Setters
// compare first (a NaN always counts as a change) and add only what the node itself must do: nothing, marking render
// data dirty, or requesting a new evaluation.
#pragma once

#include <mapdoclib/meshes/mapmeshbase.h>
#include <plinth0/color.h>
#include <plinth0/utlvector.h>

// Hands the node's settings to the attribute table as static function pairs that take the node as
// first argument, so that their plain addresses can be given to the attribute objects. The struct
// declares no data; the values belong to the node passed in. The table's macro pastes Get and Set
// in front of one accessor name, so both halves of a pair must keep the same suffix. The shape
// references are the exception: a read-only and a modifiable view of one list, with a separate
// callback after the change.
class CMapNodeReference;

class CMapSmartProp;

struct CMapSmartPropAccessors
{
	static const char* GetSmartPropFilename(CMapSmartProp* node);
	static void SetSmartPropFilename(CMapSmartProp* node, const char* name);
	static Color GetTintColor(CMapSmartProp* node);
	static void SetTintColor(CMapSmartProp* node, const Color& color);
	static bool GetEvaluationLocked(CMapSmartProp* node);
	static void SetEvaluationLocked(CMapSmartProp* node, bool locked);
	static bool GetConstrainToPrefab(CMapSmartProp* node);
	static void SetConstrainToPrefab(CMapSmartProp* node, bool constrain);
	static int32 GetAlpha(CMapSmartProp* node);
	static void SetAlpha(CMapSmartProp* node, int32 alpha);
	// Zero leaves the distance to the single parts; the build writes its fade keys only for values
	// above zero.
	static float GetCullDistance(CMapSmartProp* node);
	static void SetCullDistance(CMapSmartProp* node, float distance);
	static float GetFadeStartDistance(CMapSmartProp* node);
	static void SetFadeStartDistance(CMapSmartProp* node, float distance);
	static const char* GetLightingOriginName(CMapSmartProp* node);
	static void SetLightingOriginName(CMapSmartProp* node, const char* name);
	static DisableShadows_t GetDisableShadows(CMapSmartProp* node);
	static void SetDisableShadows(CMapSmartProp* node, DisableShadows_t mode);
	// Minus one leaves the choice to the single parts, so 0 is a real mode here and not "unset".
	static int32 GetBakedLightingMode(CMapSmartProp* node);
	static void SetBakedLightingMode(CMapSmartProp* node, int32 mode);
	// An exponent of two, not a factor: -3 scales down by 8, 3 scales up by 8.
	static int32 GetLightmapScaleBias(CMapSmartProp* node);
	static void SetLightmapScaleBias(CMapSmartProp* node, int32 bias);
	static bool GetBakeLightingDoubleSided(CMapSmartProp* node);
	static void SetBakeLightingDoubleSided(CMapSmartProp* node, bool value);
	static bool GetEmissiveLightingEnabled(CMapSmartProp* node);
	static void SetEmissiveLightingEnabled(CMapSmartProp* node, bool value);
	static float GetEmissiveLightingBoost(CMapSmartProp* node);
	static void SetEmissiveLightingBoost(CMapSmartProp* node, float boost);
	static int32 GetCollisionMode(CMapSmartProp* node);
	static void SetCollisionMode(CMapSmartProp* node, int32 mode);
	static bool GetIsVisOccluder(CMapSmartProp* node);
	static void SetIsVisOccluder(CMapSmartProp* node, bool value);
	static bool GetRenderToCubemaps(CMapSmartProp* node);
	static void SetRenderToCubemaps(CMapSmartProp* node, bool value);
	static bool GetDisabledInLowQuality(CMapSmartProp* node);
	static void SetDisabledInLowQuality(CMapSmartProp* node, bool value);
	static bool GetBakeToWorld(CMapSmartProp* node);
	static void SetBakeToWorld(CMapSmartProp* node, bool value);
	static bool GetDisableMerging(CMapSmartProp* node);
	static void SetDisableMerging(CMapSmartProp* node, bool value);
	static bool GetRenderWithDynamic(CMapSmartProp* node);
	static void SetRenderWithDynamic(CMapSmartProp* node, bool value);
	static const CUtlVector<CMapNodeReference>& GetShapeReferences(CMapSmartProp* node);
	// Edits through this reference pass no setter, so nothing compares or reacts here; the table's
	// attribute calls RebindShapeReferences for that.
	static CUtlVector<CMapNodeReference>& GetShapeReferencesForModify(CMapSmartProp* node);
};
