// Curve segments of the log family: the four keys around a gap, their times, values and packed curve types.
#pragma once

#include <datamodel/dmetime.h>
#include <mathlib/quaternion.h>
#include <mathlib/vector.h>

// Keys 1 and 2 bound the gap, keys 0 and 3 are the outer neighbours; the fraction runs from key 1 (0) to key 2 (1).
// The float form clamps its result to [minValue, maxValue]; the quaternion form reads neither the times nor the
// bounds and blends two differing curves by the fast slerp.
float InterpolateCurveKeys(float fraction, const DmeTime_t* pTimes, const float* pValues, const int* pCurveTypes,
	float minValue, float maxValue);
QuaternionStorage InterpolateCurveKeys(float fraction, const DmeTime_t* pTimes, const QuaternionStorage* pValues,
	const int* pCurveTypes, float minValue, float maxValue);
// One vector segment of one curve type (not a packed pair); catmullrom_normalize_x runs each channel over
// (seconds, value), every other type componentwise over the values alone.
void InterpolateVectorKeys(float fraction, const DmeTime_t* pTimes, const Vector* pValues, int curveType, Vector* pOut);
// The vector gap by the keys' packed types, blended linearly where they differ; not clamped.
Vector InterpolateVectorCurveKeys(float fraction, const DmeTime_t* pTimes, const Vector* pValues,
	const int* pCurveTypes);
