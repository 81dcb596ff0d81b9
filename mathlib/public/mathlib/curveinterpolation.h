// Interpolation curve types: ids, key and display names, the packed incoming/outgoing pair and segment evaluators.
#pragma once

#include <mathlib/quaternion.h>
#include <mathlib/vector.h>

#include <string>

enum CurveInterpolationType : int
{
	INTERPOLATE_DEFAULT = 0,
	INTERPOLATE_CATMULL_ROM_NORMALIZEX = 1,
	INTERPOLATE_EASE_IN = 2,
	INTERPOLATE_EASE_OUT = 3,
	INTERPOLATE_EASE_INOUT = 4,
	INTERPOLATE_BSPLINE = 5,
	INTERPOLATE_LINEAR_INTERP = 6,
	INTERPOLATE_KOCHANEK_BARTELS = 7,
	INTERPOLATE_KOCHANEK_BARTELS_EARLY = 8,
	INTERPOLATE_KOCHANEK_BARTELS_LATE = 9,
	INTERPOLATE_SIMPLE_CUBIC = 10,
	INTERPOLATE_CATMULL_ROM = 11,
	INTERPOLATE_CATMULL_ROM_NORMALIZE = 12,
	INTERPOLATE_CATMULL_ROM_TANGENT = 13,
	INTERPOLATE_EXPONENTIAL_DECAY = 14,
	INTERPOLATE_HOLD = 15,
	INTERPOLATE_BEZIER = 16,
	NUM_INTERPOLATE_TYPES = 17, // also the id of a name no row holds
};

// Spline building blocks: p1 at t = 0, p2 at t = 1.
Vector EvalCatmullRom(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t);
Vector EvalCatmullRomTimeMatched(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t);
Vector EvalCatmullRomLengthMatched(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t);
Vector EvalCatmullRomDerivative(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t);
Vector EvalUniformBSpline(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t);
Vector EvalHermiteZeroTangents(const Vector& p1, const Vector& p2, float t);
Vector EvalKochanekBartels(float tension, float bias, float continuity, const Vector& p0, const Vector& p1,
						   const Vector& p2, const Vector& p3, float t);
Vector EvalKochanekBartelsTimeMatched(float tension, float bias, float continuity, const Vector& p0, const Vector& p1,
									  const Vector& p2, const Vector& p3, float t);

// A time-curve segment (x is time, y the value) from p1 to p2; unknown ids warn and evaluate as the default.
void InterpolateCurveSegment(int type, const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t,
							 Vector& out);
// The same for vectors whose x is not time.
void InterpolateCurveSegmentNoNormalize(int type, const Vector& p0, const Vector& p1, const Vector& p2,
										const Vector& p3, float t, Vector& out);
// A quaternion segment from q1 to q2; q0 and q3 are not read.
void InterpolateQuaternionSegment(int type, const Quaternion& q0, const Quaternion& q1, const Quaternion& q2,
								  const Quaternion& q3, float t, Quaternion& out);
// The trigonometry-free blend of two quaternions by factor s (shorter arc, normalised; zero gives the identity).
Quaternion QuaternionBlendCorrected(const Quaternion& q1, const Quaternion& q2, float s);

// Packed pair: incoming type in bits 8-15, outgoing in bits 0-7.
void UnpackCurveTypes(int packed, int& incoming, int& outgoing);
inline constexpr int PackCurveTypes(int incoming, int outgoing)
{
	return ((incoming & 0xFF) << 8) | (outgoing & 0xFF);
}
// "curve_<in>_to_curve_<out>" with key names, or "<in> <-> <out>" with display names; unknown ids "__UNKNOWN__".
const std::string& CurveTypesToString(std::string& out, int packed, bool display);
// Case-blind parse of the key form; 0 when the text does not start with "curve_" or has no "_to_curve_";
// a name in no row gives 17 in its byte.
int ParseCurveTypes(const char* text);
// Key and display name of one id, or null for an id no row holds.
const char* CurveTypeKeyName(int type);
const char* CurveTypeDisplayName(int type);
