// The weight of a time selection along the time line: 0 outside, 1 over the hold, and each falloff shaped by its
// curve type over the fixed control points (0, 0), (0, 0), (1, 1), (1, 1).
#include <movieobjects/dmelog.h>

#include <mathlib/curveinterpolation.h>

float LogTimeSelection::WeightAtTime(DmeTime_t t) const
{
	const int32 ticks = t.GetTenthsOfMS();
	const int32 t0 = SelectionTimes[0].GetTenthsOfMS();
	const int32 t1 = SelectionTimes[1].GetTenthsOfMS();
	const int32 t2 = SelectionTimes[2].GetTenthsOfMS();
	const int32 t3 = SelectionTimes[3].GetTenthsOfMS();
	if (ticks < t0 || ticks > t3)
		return 0.0f;

	// Tick differences in 64 bits: the open ends lie near the ends of the 32-bit range.
	int64 n, d;
	int curveType;
	if (ticks < t1)
	{
		n = int64(ticks) - t0;
		d = int64(t1) - t0;
		curveType = FalloffInCurveType;
	}
	else if (ticks <= t2)
		return 1.0f;
	else
	{
		n = int64(t3) - ticks;
		d = int64(t3) - t2;
		curveType = FalloffOutCurveType;
	}

	// Both tick counts go to seconds before the division, in single precision.
	const float fraction = (static_cast<float>(n) * 0.0001f) / (static_cast<float>(d) * 0.0001f);
	static const Vector s_Low(0.0f, 0.0f, 0.0f);
	static const Vector s_High(1.0f, 1.0f, 0.0f);
	Vector point(0.0f, 0.0f, 0.0f);
	InterpolateCurveSegment(curveType, s_Low, s_Low, s_High, s_High, fraction, point);
	if (point.y < 0.0f)
		return 0.0f;
	return point.y < 1.0f ? point.y : 1.0f;
}
