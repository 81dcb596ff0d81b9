// The vocabulary shared by the material conversion steps: the sub-rectangle of a subrect material and the option
// bits and colour spaces in which each step says how a texture is converted.
#pragma once

#include <plinth0/platform.h>

// x, y, width, height in texels of the texture; all zero: no subrect.
struct MaterialSubrect_t
{
	int32 x = 0;
	int32 y = 0;
	int32 width = 0;
	int32 height = 0;

	bool IsEmpty() const { return x == 0 && y == 0 && width == 0 && height == 0; }
};

// Option bits of ProcessTexture.
enum ProcessTextureFlags_t : int32
{
	PTF_SSBUMP_TO_NORMAL = 0x001,      // three basis weights in r, g, b become a tangent-space normal
	PTF_ALPHA_TO_GREY = 0x002,         // alpha into r, g, b, alpha 0; written as grey
	PTF_RED_TO_GREY = 0x004,           // red into g and b; written as grey
	PTF_GREEN_TO_GREY = 0x008,         // green into r and b; written as grey
	PTF_BLUE_TO_GREY = 0x010,          // blue into r and g; written as grey
	PTF_INVERT_ALPHA = 0x020,          // alpha becomes 255 - alpha
	PTF_KEEP_ALPHA = 0x040,            // written with alpha; the source art may be copied unchanged
	PTF_VOLUME_SLICES = 0x080,         // the source art may be slices "_z000", "_z001", ...
	PTF_CUBE_MAP = 0x100,              // one or six source images assembled into a cross
	PTF_NEARLY_WHITE_IS_WHITE = 0x200, // a tiny spot does not keep a white image from counting as white
};
constexpr int32 PTF_ANY_TO_GREY = PTF_ALPHA_TO_GREY | PTF_RED_TO_GREY | PTF_GREEN_TO_GREY | PTF_BLUE_TO_GREY;

// Colour-space argument of ProcessTexture.
enum ProcessTextureColorSpace_t : int32
{
	PTC_NONE = 0,
	PTC_SRGB_TO_LINEAR = 1,
	PTC_LINEAR_TO_SRGB = 2,
};
