// Curve segments between two keys shaped by the keys' packed curve types: the earlier key's outgoing type and the
// later key's incoming type; where they differ the two curves are blended across the gap.
#include "dmelog_curves.h"

#include <mathlib/curveinterpolation.h>

namespace
{
Vector TimeValuePoint(DmeTime_t time, float value)
{
	return Vector(static_cast<float>(time.GetTenthsOfMS()) * 0.0001f, value, 0.0f);
}

float FloatCurve(int type, const DmeTime_t* pTimes, const float* pValues, float fraction)
{
	Vector out;
	InterpolateCurveSegment(type, TimeValuePoint(pTimes[0], pValues[0]), TimeValuePoint(pTimes[1], pValues[1]),
		TimeValuePoint(pTimes[2], pValues[2]), TimeValuePoint(pTimes[3], pValues[3]), fraction, out);
	return out.y;
}

QuaternionStorage QuaternionCurve(int type, const QuaternionStorage* pValues, float fraction)
{
	QuaternionStorage out;
	InterpolateQuaternionSegment(type, pValues[0], pValues[1], pValues[2], pValues[3], fraction, out);
	return out;
}

// The outgoing type of key 1 and the incoming type of key 2.
void GapCurveTypes(const int* pCurveTypes, int& out1, int& in2)
{
	int unused;
	UnpackCurveTypes(pCurveTypes[1], unused, out1);
	UnpackCurveTypes(pCurveTypes[2], in2, unused);
}
} // namespace

float InterpolateCurveKeys(float fraction, const DmeTime_t* pTimes, const float* pValues, const int* pCurveTypes,
	float minValue, float maxValue)
{
	int out1, in2;
	GapCurveTypes(pCurveTypes, out1, in2);
	float result;
	if (out1 == INTERPOLATE_HOLD)
		result = pValues[1];
	else if (in2 == INTERPOLATE_HOLD)
		result = pValues[2];
	else if (out1 == in2)
		result = FloatCurve(out1, pTimes, pValues, fraction);
	else
	{
		const float a = FloatCurve(out1, pTimes, pValues, fraction);
		const float b = FloatCurve(in2, pTimes, pValues, fraction);
		result = a + (b - a) * fraction;
	}
	if (minValue > result)
		return minValue;
	if (maxValue < result)
		return maxValue;
	return result; // NaN passes unclamped
}

QuaternionStorage InterpolateCurveKeys(float fraction, const DmeTime_t* /*pTimes*/, const QuaternionStorage* pValues,
	const int* pCurveTypes, float /*minValue*/, float /*maxValue*/)
{
	int out1, in2;
	GapCurveTypes(pCurveTypes, out1, in2);
	if (out1 == INTERPOLATE_HOLD)
		return pValues[1];
	if (in2 == INTERPOLATE_HOLD)
		return pValues[2];
	if (out1 == in2)
		return QuaternionCurve(out1, pValues, fraction);
	return QuaternionBlendCorrected(QuaternionCurve(out1, pValues, fraction), QuaternionCurve(in2, pValues, fraction),
		fraction);
}

void InterpolateVectorKeys(float fraction, const DmeTime_t* pTimes, const Vector* pValues, int curveType, Vector* pOut)
{
	if (curveType != INTERPOLATE_CATMULL_ROM_NORMALIZEX)
	{
		InterpolateCurveSegmentNoNormalize(curveType, pValues[0], pValues[1], pValues[2], pValues[3], fraction, *pOut);
		return;
	}
	// Each channel as its own curve over (seconds, value), so uneven key spacing is honoured.
	for (int c = 0; c < 3; ++c)
	{
		const float channel[4] = {pValues[0][c], pValues[1][c], pValues[2][c], pValues[3][c]};
		(*pOut)[c] = FloatCurve(INTERPOLATE_CATMULL_ROM_NORMALIZEX, pTimes, channel, fraction);
	}
}

Vector InterpolateVectorCurveKeys(float fraction, const DmeTime_t* pTimes, const Vector* pValues,
	const int* pCurveTypes)
{
	int out1, in2;
	GapCurveTypes(pCurveTypes, out1, in2);
	if (out1 == INTERPOLATE_HOLD)
		return pValues[1];
	if (in2 == INTERPOLATE_HOLD)
		return pValues[2];
	Vector a;
	InterpolateVectorKeys(fraction, pTimes, pValues, out1, &a);
	if (out1 == in2)
		return a;
	Vector b;
	InterpolateVectorKeys(fraction, pTimes, pValues, in2, &b);
	return a + (b - a) * fraction;
}
