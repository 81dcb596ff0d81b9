// The first stage of the light conversion: old light blocks of the map text get the new engine's light keys before
// any node is made (colour and brightness, range and attenuation, cones, baking and shadow switches).
#pragma once

class CZMFtoZMAP;
class KeyValues;
struct ZmfEntityWalkState_t;

// "light": becomes "light_omni".
void ConvertPointLight(KeyValues* block);
// "light_spot": cones in degrees, the outer at most 88, the inner at least one below it.
void ConvertSpotLight(KeyValues* block);
// "light_directional".
void ConvertDirectionalLight(KeyValues* block);
// "light_environment": the first one that is not hidden is converted and returned, and the walk state remembers it
// and its sky colour; any other is renamed "skip_import" so that no node is made for it, and null is returned.
KeyValues* ConvertEnvironmentLight(KeyValues* block, ZmfEntityWalkState_t& state, bool hidden);
// "env_global_light" and "ent_orra_lightinfo": colours rewritten, scales times 5.
void ConvertGlobalLight(KeyValues* block);
void ConvertOrraLightInfo(KeyValues* block);
// The entity walk's hand-over of any of the classes above, by class; the converter keeps a copy of the first
// converted light_environment.
void ConvertLightEntity(CZMFtoZMAP& conv, KeyValues* block, ZmfEntityWalkState_t& state, bool hidden);
