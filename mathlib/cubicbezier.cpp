#include <mathlib/cubicbezier.h>

#include <cmath>

namespace
{
Vector BezierPoint(const Vector c[4], float t)
{
	const float s = 1.0f - t;
	return c[0] * (s * s * s) + c[1] * (3.0f * s * s * t) + c[2] * (3.0f * s * t * t) + c[3] * (t * t * t);
}

float PolylineLength(const Vector c[4], int n)
{
	float length = 0.0f;
	Vector prev = c[0];
	for (int i = 1; i < n; ++i)
	{
		const Vector p = BezierPoint(c, float(i) / float(n - 1));
		length += (p - prev).Length();
		prev = p;
	}
	return length;
}
} // namespace

void SampleCubicBezier(const Vector controls[4], int n, Vector* positions, Vector* derivatives, float* tValues)
{
	if (n < 2)
		return;
	// Power-basis coefficients, summed in this order so every caller sees the same float results.
	const Vector& p0 = controls[0];
	const Vector& p1 = controls[1];
	const Vector& p2 = controls[2];
	const Vector& p3 = controls[3];
	const Vector c3 = ((p1 * 3.0f - p0) - p2 * 3.0f) + p3;
	const Vector c2 = (p0 * 3.0f - p1 * 6.0f) + p2 * 3.0f;
	const Vector c1 = p1 * 3.0f - p0 * 3.0f;
	const Vector c0 = p0;
	const Vector d2 = c3 * 3.0f;
	const Vector d1 = c2 + c2;

	// t is accumulated, never i * h: the last sample sits where count - 1 float steps end.
	const float h = 1.0f / float(n - 1);
	float t = 0.0f;
	for (int i = 0; i < n; ++i)
	{
		positions[i] = ((c3 * t * t * t + c2 * t * t) + c1 * t) + c0;
		if (derivatives)
			derivatives[i] = (d2 * t * t + d1 * t) + c1;
		if (tValues)
			tValues[i] = t;
		t += h;
	}
}

float CubicBezierArcLength(const Vector controls[4], float accuracy, int* sampleCount)
{
	constexpr int kMaxSamples = 128;
	const float tolerance = accuracy / 100.0f;
	int n = 2;
	float length = PolylineLength(controls, n);
	while (n < kMaxSamples)
	{
		const int next = n * 2;
		const float longer = PolylineLength(controls, next);
		const float change = longer > 0.0f ? std::fabs(longer - length) / longer : 0.0f;
		n = next;
		length = longer;
		if (change < tolerance)
			break;
	}
	if (sampleCount)
		*sampleCount = n;
	return length;
}
