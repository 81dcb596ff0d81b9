// The reflectivity of a texture: the mean red, green and blue of its smallest stored level, decoded through the
// image library from the compiled file on "GAME".
#pragma once

#include <texturelib/lightsimservices.h>

bool MeasureTextureReflectivity(MaterialTexture_t texture, float out[3]);
