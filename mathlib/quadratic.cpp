#include <mathlib/quadratic.h>

#include <cmath>
#include <utility>

bool SolveQuadratic(float a, float b, float c, float& r1, float& r2)
{
	if (a != 0.0f)
	{
		const float disc = b * b - 4.0f * a * c;
		if (disc < 0.0f)
			return false;
		const float root = std::sqrt(disc);
		r1 = (root - b) / (2.0f * a);
		r2 = (-b - root) / (2.0f * a);
		return true;
	}
	if (b != 0.0f)
	{
		r1 = r2 = -c / b;
		return true;
	}
	if (c != 0.0f)
		return false;
	r1 = r2 = 0.0f;
	return true;
}

bool FitMonotonicQuadratic(const Vector2D& p0, const Vector2D& p1, const Vector2D& p2, float& A, float& B, float& C)
{
	Vector2D p[3] = {p0, p1, p2};
	// Three compare-and-swap steps; equal x values keep their order.
	auto order = [&](int i, int j) {
		if (p[j].x < p[i].x)
			std::swap(p[i], p[j]);
	};
	order(0, 1);
	order(1, 2);
	order(0, 1);
	const float x0 = p[0].x, x1 = p[1].x, x2 = p[2].x;
	const float y0 = p[0].y, y1 = p[1].y, y2 = p[2].y;
	const float den = (x0 - x1) * (x0 - x2) * (x1 - x2);
	if (den == 0.0f)
		return false;

	const bool rising = y0 < y1 && y1 < y2;
	const bool falling = y0 > y1 && y1 > y2;
	const float lineAtX1 = y0 + (x1 - x0) * (y2 - y0) / (x2 - x0);
	// The middle value moves towards the straight line in steps of 0.05. Counting the steps keeps the last one at
	// exactly 1, the line itself, whose slope always follows the data; a float sum drifts past 1 and skips it.
	constexpr int kSteps = 20;
	for (int step = 0; step <= kSteps; ++step)
	{
		const float m = float(step) / float(kSteps);
		const float ym = m * lineAtX1 + (1.0f - m) * y1;
		A = (x2 * (ym - y0) + x1 * (y0 - y2) + x0 * (y2 - ym)) / den;
		B = (x2 * x2 * (y0 - ym) + x0 * x0 * (ym - y2) + x1 * x1 * (y2 - y0)) / den;
		C = (x1 * x2 * (x1 - x2) * y0 + x0 * x2 * (x2 - x0) * ym + x0 * x1 * (x0 - x1) * y2) / den;
		const float slope = 2.0f * A + B;
		if (!((rising && slope < 0.0f) || (falling && slope > 0.0f)))
			break;
	}
	return true;
}
