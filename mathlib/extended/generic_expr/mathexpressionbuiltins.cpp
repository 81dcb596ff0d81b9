/*
 * Implements the scalar functions that expressions can call by name and lists them in one table.
 * Each callback reads its arguments from a float array and ignores both the runtime pointer and
 * the count, so the parameter count in the table is what tells callers how long that array must
 * be. The context registers the rows under their names, and the runtime can also lend a row's
 * callback to a function that shares its name.
 */
#include <generic_expr/mathexpressionbuiltins.h>

#include <plinth0/strtools_math.h>

#include <bit>
#include <cmath>

namespace
{
using Rt = CMathExpressionRuntime;

float32 Clamp01(float32 t)
{
	// NaN fails both tests and would survive; it becomes 0.
	if (!(t > 0.0f))
		return 0.0f;
	return t < 1.0f ? t : 1.0f;
}

float32 FnSin(Rt*, const float32* a, int) { return std::sin(a[0]); }
float32 FnCos(Rt*, const float32* a, int) { return std::cos(a[0]); }
float32 FnTan(Rt*, const float32* a, int) { return std::tan(a[0]); }
float32 FnAsin(Rt*, const float32* a, int) { return std::asin(a[0]); }
float32 FnAcos(Rt*, const float32* a, int) { return std::acos(a[0]); }
float32 FnAtan(Rt*, const float32* a, int) { return std::atan(a[0]); }
float32 FnSinh(Rt*, const float32* a, int) { return std::sinh(a[0]); }
float32 FnCosh(Rt*, const float32* a, int) { return std::cosh(a[0]); }
float32 FnTanh(Rt*, const float32* a, int) { return std::tanh(a[0]); }
float32 FnFrac(Rt*, const float32* a, int) { return a[0] - std::floor(a[0]); }
float32 FnSaturate(Rt*, const float32* a, int) { return Clamp01(a[0]); }
float32 FnFloor(Rt*, const float32* a, int) { return std::floor(a[0]); }
float32 FnCeil(Rt*, const float32* a, int) { return std::ceil(a[0]); }
float32 FnRound(Rt*, const float32* a, int) { return Z_roundf(a[0]); }
float32 FnLog(Rt*, const float32* a, int) { return std::log(a[0]); }
float32 FnLog2(Rt*, const float32* a, int) { return std::log2(a[0]); }
float32 FnLog10(Rt*, const float32* a, int) { return std::log10(a[0]); }
float32 FnExp(Rt*, const float32* a, int) { return std::exp(a[0]); }
float32 FnExp2(Rt*, const float32* a, int) { return std::exp2(a[0]); }
float32 FnSqrt(Rt*, const float32* a, int) { return std::sqrt(a[0]); }
float32 FnRsqrt(Rt*, const float32* a, int) { return 1.0f / std::sqrt(a[0]); }
float32 FnSign(Rt*, const float32* a, int)
{
	if (a[0] == 0.0f)
		return 0.0f;
	return a[0] < 0.0f ? -1.0f : 1.0f;
}
// Clears the sign bit, so -0.0 becomes 0.0 without any comparison.
float32 FnAbs(Rt*, const float32* a, int) { return std::bit_cast<float32>(std::bit_cast<uint32>(a[0]) & 0x7FFFFFFFu); }
float32 FnPow(Rt*, const float32* a, int) { return std::pow(a[0], a[1]); }
// If either argument is NaN the comparison is false and the second argument is returned; FnMax
// behaves the same way.
float32 FnMin(Rt*, const float32* a, int) { return a[0] < a[1] ? a[0] : a[1]; }
float32 FnMax(Rt*, const float32* a, int) { return a[0] > a[1] ? a[0] : a[1]; }
// Arguments are value, low, high. The low bound is tested first, so it wins for a value below it
// even if the bounds are crossed.
float32 FnClamp(Rt*, const float32* a, int)
{
	if (a[0] < a[1])
		return a[1];
	return a[2] < a[0] ? a[2] : a[0];
}
// Weighting both ends returns a[1] exactly when a[2] is 1 and the inputs are finite. For (10, 20,
// 0.25) it gives 7.5 + 5 = 12.5.
float32 FnLerp(Rt*, const float32* a, int) { return (1.0f - a[2]) * a[0] + a[2] * a[1]; }
float32 FnSmoothstep(Rt*, const float32* a, int)
{
	// Arguments are the two edges, then the value. With equal edges the division gives an infinity
	// or NaN, which Clamp01 turns into 0 or 1. For (0, 10, 5), t is 0.5 and the result 0.25 * 2 =
	// 0.5.
	const float32 t = Clamp01((a[2] - a[0]) / (a[1] - a[0]));
	return t * t * (3.0f - 2.0f * t);
}
float32 FnSqr(Rt*, const float32* a, int) { return a[0] * a[0]; }
float32 FnDeg2Rad(Rt*, const float32* a, int) { return a[0] * std::bit_cast<float32>(0x3C8EFA35u); }
float32 FnRad2Deg(Rt*, const float32* a, int) { return a[0] * std::bit_cast<float32>(0x42652EE0u); }
float32 FnLength2d(Rt*, const float32* a, int) { return std::sqrt(a[0] * a[0] + a[1] * a[1]); }
float32 FnLength3d(Rt*, const float32* a, int) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
} // namespace

// Each row holds name, parameter count, purity and callback. The count must cover the highest
// argument index the callback reads. Purity 1 lets the compiler run the callback while folding,
// with a null runtime pointer.
const GenericExprFunction_t GenericExprFunctionTable[GENERIC_EXPR_BUILTIN_COUNT] = {
	{"sin", 1, 1, FnSin},
	{"cos", 1, 1, FnCos},
	{"tan", 1, 1, FnTan},
	{"asin", 1, 1, FnAsin},
	{"acos", 1, 1, FnAcos},
	{"atan", 1, 1, FnAtan},
	{"sinh", 1, 1, FnSinh},
	{"cosh", 1, 1, FnCosh},
	{"tanh", 1, 1, FnTanh},
	{"frac", 1, 1, FnFrac},
	{"saturate", 1, 1, FnSaturate},
	{"floor", 1, 1, FnFloor},
	{"ceil", 1, 1, FnCeil},
	{"round", 1, 1, FnRound},
	{"log", 1, 1, FnLog},
	{"log2", 1, 1, FnLog2},
	{"log10", 1, 1, FnLog10},
	{"exp", 1, 1, FnExp},
	{"exp2", 1, 1, FnExp2},
	{"sqrt", 1, 1, FnSqrt},
	{"rsqrt", 1, 1, FnRsqrt},
	{"sign", 1, 1, FnSign},
	{"abs", 1, 1, FnAbs},
	{"pow", 2, 1, FnPow},
	{"min", 2, 1, FnMin},
	{"max", 2, 1, FnMax},
	{"clamp", 3, 1, FnClamp},
	{"lerp", 3, 1, FnLerp},
	{"smoothstep", 3, 1, FnSmoothstep},
	{"sqr", 1, 1, FnSqr},
	{"deg2rad", 1, 1, FnDeg2Rad},
	{"rad2deg", 1, 1, FnRad2Deg},
	{"length2d", 2, 1, FnLength2d},
	{"length3d", 3, 1, FnLength3d},
};
