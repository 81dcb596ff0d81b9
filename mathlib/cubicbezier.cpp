#include <mathlib/cubicbezier.h>

#include <cmath>

namespace
{
// Power-basis coefficients in the order every sampler here uses, so lengths and samples agree bit for bit.
struct BezierPowerForm_t
{
	Vector c3, c2, c1, c0;
};

BezierPowerForm_t MakePowerForm(const Vector controls[4])
{
	const Vector& p0 = controls[0];
	const Vector& p1 = controls[1];
	const Vector& p2 = controls[2];
	const Vector& p3 = controls[3];
	return {((p1 * 3.0f - p0) - p2 * 3.0f) + p3, (p0 * 3.0f - p1 * 6.0f) + p2 * 3.0f, p1 * 3.0f - p0 * 3.0f, p0};
}

Vector EvaluatePowerForm(const BezierPowerForm_t& f, float t)
{
	return ((f.c3 * t * t * t + f.c2 * t * t) + f.c1 * t) + f.c0;
}

// Length of the polyline through B(k * (1 / (n - 1))), k = 0 .. n - 1.
float PolylineLength(const BezierPowerForm_t& f, int n)
{
	const float h = 1.0f / float(n - 1);
	float length = 0.0f;
	Vector prev = EvaluatePowerForm(f, 0.0f);
	for (int k = 1; k < n; ++k)
	{
		const Vector p = EvaluatePowerForm(f, float(k) * h);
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
	const BezierPowerForm_t form = MakePowerForm(controls);
	const float tolerance = accuracy / 100.0f;
	int n = 2;
	float previous = 0.0f;
	float length = 0.0f;
	for (;;)
	{
		length = PolylineLength(form, n);
		// Written as "tolerance > change" so that 0 / 0 (a zero-length curve) never passes: such a
		// curve runs every pass. The first pass compares against 0 and passes only above 100 percent.
		if (tolerance > std::fabs(length - previous) / length)
			break;
		n *= 2;
		if (n > kMaxSamples)
			break; // reported as the doubled count; the length stays the last one measured
		previous = length;
	}
	if (sampleCount)
		*sampleCount = n;
	return length;
}
