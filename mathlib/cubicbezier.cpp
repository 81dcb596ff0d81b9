#include <mathlib/cubicbezier.h>

#include <cmath>

namespace
{
Vector BezierPoint(const Vector c[4], float t)
{
	const float s = 1.0f - t;
	return c[0] * (s * s * s) + c[1] * (3.0f * s * s * t) + c[2] * (3.0f * s * t * t) + c[3] * (t * t * t);
}

Vector BezierDerivative(const Vector c[4], float t)
{
	const float s = 1.0f - t;
	return (c[1] - c[0]) * (3.0f * s * s) + (c[2] - c[1]) * (6.0f * s * t) + (c[3] - c[2]) * (3.0f * t * t);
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
	for (int i = 0; i < n; ++i)
	{
		const float t = float(i) / float(n - 1);
		positions[i] = BezierPoint(controls, t);
		if (derivatives)
			derivatives[i] = BezierDerivative(controls, t);
		if (tValues)
			tValues[i] = t;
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
