// The specular response of the brix shaders: a roughness texture generated from the texture that carries the old
// phong or environment-map mask, or a constant roughness from the same parameters, with the specular flags.
#pragma once

class KeyValues;
struct MaterialSubrect_t;

// baseTexture and bumpTexture: the old texture names the caller chose, or null. key receives the roughness.
void PopulateSpecular_character_brix(KeyValues* newMaterial, KeyValues* oldMaterial, const char* baseTexture,
                                     const char* bumpTexture, const char* key, const MaterialSubrect_t& subrect);
// layer: 1 or 2, which of the old per-layer keys are read.
void PopulateSpecular_lightmappedgeneric_brix(KeyValues* newMaterial, KeyValues* oldMaterial, const char* baseTexture,
                                              const char* bumpTexture, const char* key,
                                              const MaterialSubrect_t& subrect, int layer);
void PopulateSpecular_vertexlitgeneric_brix(KeyValues* newMaterial, KeyValues* oldMaterial, const char* baseTexture,
                                            const char* bumpTexture, const char* key, const MaterialSubrect_t& subrect);

// The roughness vector of a gloss value under the run's material settings, "[v v v 1]".
void WriteRoughnessConstant(KeyValues* newMaterial, const char* key, float gloss);
