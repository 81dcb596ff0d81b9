// Four-lane SIMD values and the read-only SIMD constants the math library builds before main.
#pragma once

#include <plinth0/platform.h>

#include <emmintrin.h>
#include <xmmintrin.h>

// Four 32-bit float lanes (16 bytes, 16-byte aligned); lane 0 is the lowest address.
using fltx4 = __m128;
// Four 32-bit integer lanes in the same register shape.
using i32x4 = int32 __attribute__((vector_size(16)));
using u32x4 = uint32 __attribute__((vector_size(16)));

extern const fltx4 g_SimdAxisX;
extern const fltx4 g_SimdAxisY;
extern const fltx4 g_SimdAxisZ;
extern const fltx4 g_SimdZero;
// Entry i has every bit set in lane i and zero in the other lanes.
extern const u32x4 g_SimdLaneMasks[4];

// Gradient-noise cube corners: lane i (0..7) is corner i with x = i & 1, y = (i >> 1) & 1, z = (i >> 2) & 1.
// Each constant is eight lanes held as two consecutive fltx4 values.
extern const fltx4 g_NoiseCornerX[2];
extern const fltx4 g_NoiseCornerY[2];
extern const fltx4 g_NoiseCornerZ[2];
extern const fltx4 g_NoiseCornerInvX[2];
extern const fltx4 g_NoiseCornerInvY[2];
extern const fltx4 g_NoiseCornerInvZ[2];
extern const fltx4 g_NoiseCornerSignX[2];
extern const fltx4 g_NoiseCornerSignY[2];
extern const fltx4 g_NoiseCornerSignZ[2];
// x + 1024 * y + 1048576 * z: added to a packed cell key it gives the key of each corner.
extern const i32x4 g_NoiseCornerOffset[2];

// Ends the process with "SSE and SSE2 are required." on a processor without them; no other effect.
void EnsureSimdSupport();

inline float SubFloat(fltx4 v, int lane)
{
	alignas(16) float f[4];
	_mm_store_ps(f, v);
	return f[lane];
}
