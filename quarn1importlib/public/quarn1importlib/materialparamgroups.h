// Groups of old material keys that many new shaders share: base texture, alpha test, translucency,
// self-illumination, specular, normal map, decal texture and tint mask.
#pragma once

#include <string>

class KeyValues;
struct MaterialSubrect_t;

// baseName receives the base texture's name. False when the fallback "lights/white.tga" had to be used (baseName is
// then that name, or empty when even it failed).
bool ProcessBaseTexture(std::string& baseName, KeyValues* newMaterial, KeyValues* oldMaterial,
                        const MaterialSubrect_t& subrect);
// The base-texture step of the shaders that convert a base texture: ProcessBaseTexture with the message of a
// fallback (saying whether the fallback could be written). False for a render-target base texture, whose material
// is not converted (after the skip message).
bool RunBaseTextureStep(std::string& baseName, KeyValues* newMaterial, KeyValues* oldMaterial,
                        const MaterialSubrect_t& subrect, const char* oldPath);
// baseName null: no base texture. True when the group was written.
bool PopulateAlphaTest(KeyValues* newMaterial, KeyValues* oldMaterial, const char* baseName,
                       const MaterialSubrect_t& subrect);
bool PopulateTranslucency(KeyValues* newMaterial, KeyValues* oldMaterial, const char* baseName,
                          const MaterialSubrect_t& subrect);
bool PopulateSelfIllum(KeyValues* newMaterial, KeyValues* oldMaterial, const char* baseName,
                       const MaterialSubrect_t& subrect);
void PopulateSpecular(KeyValues* newMaterial, KeyValues* oldMaterial, const char* baseName, const char* bumpName,
                      bool translucent, bool alphaTested, const MaterialSubrect_t& subrect);

// The bump map's name when TextureNormal was made, else null (the old material owns the text).
const char* PopulateNormalMap(KeyValues* newMaterial, KeyValues* oldMaterial, const MaterialSubrect_t& subrect);
void PopulateDecalTexture(KeyValues* newMaterial, KeyValues* oldMaterial, const MaterialSubrect_t& subrect);
void PopulateTintMask(KeyValues* newMaterial, KeyValues* oldMaterial, const MaterialSubrect_t& subrect);
