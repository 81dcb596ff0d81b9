// What the light-description sources share among themselves.
#pragma once

class CMapGameDataNode;
class CMapInstancePath;
struct BarnLight_t;
struct LightBakeSettings_t;

// A whole number from a float key: truncated toward zero, saturated at the int32 limits, 0 for NaN (a cast of an
// out-of-range float is undefined).
int SaturatingTruncate(double value);
// "range" and its kin: at least 1, at most the diagonal of the editor's world cube.
float ClampLightRange(float range);
// The records of "light_omni2", "light_rect" and "light_barn" (0 for any other class, or when they do not fit).
int BuildAreaLightRenderDescs(BarnLight_t* out, int capacity, LightBakeSettings_t* bakeOut,
	const CMapGameDataNode* entity, const CMapInstancePath& instancePath);
