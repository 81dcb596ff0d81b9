/*
 * Shapes a 0 to 1 value with a bias and clamps angles to a range across the 360 degree wrap.
 */
#include <mathlib/scalarcurves.h>

#include <plinth0/strtools_math.h>

#include <algorithm>

float BiasCurve(float x, float bias)
{
	const float xc = std::clamp(x, 0.0f, 1.0f);
	// The tiny lower bound keeps 1 / b finite. A bias of 0.5 returns x; x = 0.5 returns the bias.
	const float b = std::clamp(bias, 1.1754944e-38f, 1.0f);
	return xc / ((1.0f / b - 2.0f) * (1.0f - xc) + 1.0f);
}

namespace
{
float WrapDegrees(float a)
{
	a = Z_fmodf(a, 360.0f);
	return a < 0.0f ? a + 360.0f : a;
}
} // namespace

// Works relative to the middle of the range, then adds back the caller's own middle: 350 in
// -30..30 becomes -10, and 100 becomes 30. Inverted ranges and full turns return a unchanged.
float ClampAngleToRange(float a, float min, float max)
{
	if (min > max || max - min >= 360.0f)
		return a;
	const float aw = WrapDegrees(a);
	float lo = WrapDegrees(min);
	const float hi = WrapDegrees(max);
	if (lo > hi)
		lo -= 360.0f;
	const float mid = (lo + hi) * 0.5f;
	float r = Z_fmodf(aw - mid, 360.0f);
	if (r < -180.0f)
		r += 360.0f;
	if (r > 180.0f)
		r -= 360.0f;
	const float below = std::clamp(lo - mid, -180.0f, 0.0f);
	const float above = std::clamp(hi - mid, 0.0f, 180.0f);
	return std::clamp(r, below, above) + (min + max) * 0.5f;
}
