// What the light-description sources share among themselves.
#pragma once

class CMapGameDataNode;
class CMapInstancePath;
struct BarnLight_t;
struct LightBakeSettings_t;

// "range" and its kin: at least 1, at most the diagonal of the editor's world cube.
float ClampLightRange(float range);
// The records of "light_omni2", "light_rect" and "light_barn" (0 for any other class, or when they do not fit).
int BuildAreaLightRenderDescs(BarnLight_t* out, int capacity, LightBakeSettings_t* bakeOut,
	const CMapGameDataNode* entity, const CMapInstancePath& instancePath);
