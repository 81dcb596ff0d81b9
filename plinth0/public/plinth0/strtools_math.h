// Maths wrappers with fixed precision, and the platform's constant tables.
#pragma once

#include <plinth0/platform.h>

PLINTH0_API float Z_sinf(float x);
PLINTH0_API float Z_cosf(float x);
PLINTH0_API float Z_tanf(float x);
PLINTH0_API void Z_sincosf(float x, float* s, float* c);
PLINTH0_API float Z_atan2f(float y, float x);
PLINTH0_API float Z_acosf(float x);
PLINTH0_API float Z_powf(float x, float y);
PLINTH0_API float Z_expf(float x);
PLINTH0_API float Z_exp2f(float x);
PLINTH0_API float Z_logf(float x);
PLINTH0_API float Z_log2f(float x);
PLINTH0_API float Z_log10f(float x);
PLINTH0_API float Z_fmodf(float x, float y);
PLINTH0_API float Z_roundf(float x); // half away from zero
PLINTH0_API double Z_fmodd(double x, double y);
PLINTH0_API int Z_fpclassifyd(double x);
PLINTH0_API bool Z_isnand(double x);
// Degree forms; exact at multiples of 90 degrees.
PLINTH0_API double Z_sind(double degrees);
PLINTH0_API double Z_cosd(double degrees);
PLINTH0_API double Z_tand(double degrees);
PLINTH0_API double Z_asind(double x);
PLINTH0_API double Z_acosd(double x);
PLINTH0_API double Z_atand(double x);

// Copies slices x rows of rowBytes bytes between two strided layouts.
PLINTH0_API void Z_CopyMemory3D(void* dst, const void* src, std::size_t rowBytes, int rows, int slices,
	std::size_t dstRowPitch, std::size_t dstSlicePitch, std::size_t srcRowPitch, std::size_t srcSlicePitch);

// sRGB byte value -> linear intensity.
PLINTH0_API extern const float g_Mathlib_GammaToLinearByteTable[256];
PLINTH0_API extern float g_flConfigMaxCoord;
