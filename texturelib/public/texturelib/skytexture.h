// Skies for the light simulation: a floating-point latitude-longitude image (twice as wide as high, row 0 at the
// zenith, linear red, green and blue) from a sky material's compressed cube map or from an image file of any of the
// layouts below.
#pragma once

#include <texturelib/lightsimservices.h>

struct FloatBitMap_t;

enum SkyTextureLayout_t
{
	SKY_LAYOUT_NONE,
	SKY_LAYOUT_LATLONG,			 // W = 2H
	SKY_LAYOUT_HORIZONTAL_CROSS, // 3W = 4H: four faces wide, three high
	SKY_LAYOUT_VERTICAL_CROSS,	 // 4W = 3H: three faces wide, four high
	SKY_LAYOUT_VERTICAL_STRIP,	 // H = 6W: +X, -X, +Y, -Y, +Z, -Z from the top
};

// Sky texture encodings of the material parameter "F_TEXTURE_FORMAT2" (else "F_TEXTURE_FORMAT").
enum SkyTextureEncoding_t
{
	SKY_ENCODING_FLOAT = 0,
	SKY_ENCODING_YCOCG = 2,
	SKY_ENCODING_RGBM = 4,
	SKY_ENCODING_RGBM_ALT = 5,
	SKY_ENCODING_FLOAT_ALT = 6,
};

// The layout an image of that size has (tested in the order of the enumeration).
SkyTextureLayout_t DetermineSkyLayout(int width, int height);

// Loads the sky named (a ".zmat" sky material or an image file on "CONTENT") into pTarget as a latitude-longitude
// image no wider than nLargestSize (twice that for vertical strips), texels brighter than flBrightnessLimit made
// black. On failure the target is left empty and the result is false.
bool LoadSkyTexture(const char* pSkyName, FloatBitMap_t* pTarget, float flBrightnessLimit, int nLargestSize);

// The cube map a sky material names, decoded by its encoding into pTarget as a vertical strip of six faces.
bool LoadCompressedSkyTexture(MaterialTexture_t texture, int nEncoding, FloatBitMap_t* pTarget);

// Red, green and blue set to 0 in every texel whose largest absolute colour value exceeds the limit; alpha stays.
void ClearTexelsBrighterThan(FloatBitMap_t* pBitmap, float flLimit);

// A cross or strip of face size nFaceSize converted into a new 4F x 2F latitude-longitude image (red, green, blue).
// False for the other layouts.
bool ConvertSkyCubeToLatLong(const FloatBitMap_t& source, SkyTextureLayout_t layout, int nFaceSize, FloatBitMap_t* pTarget);
