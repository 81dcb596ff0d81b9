/*
 * Shapes a lattice either as a circular bend along x or by moving its middle with a transform
 * while both ends stay at rest. Both methods switch to BEZIER mode, reset the control points, then
 * overwrite points and curve handles in place. Points come in rings of four along x: edge j of
 * segment i runs from point 4 * i + j to point 4 * (i + 1) + j, with its handles at 2 * (4 * i +
 * j) and the index after it.
 */
#include <mathlib/latticedeformer.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kDegToRad = 0.017453292f;

void EnsureBezierMode(CLatticeDeformer& lattice)
{
	if (lattice.m_nInterpolationMode != CLatticeDeformer::BEZIER)
	{
		lattice.m_nInterpolationMode = CLatticeDeformer::BEZIER;
		lattice.RebuildCurveSegmentMidpoints();
	}
}

Vector2D Rotate(float x, float y, float angle)
{
	const float c = std::cos(angle), s = std::sin(angle);
	return Vector2D(x * c - y * s, x * s + y * c);
}
} // namespace

void CLatticeDeformer::MakeBend(BendAxis_t axis, float angle, float bendPoint, float radius, const Vector& scale)
{
	EnsureBezierMode(*this);
	if (!std::isfinite(angle))
		angle = 0.0f;
	const float sign = angle < 0.0f ? -1.0f : 1.0f;
	const float a = std::fabs(angle);
	// Each segment spans at most 90 degrees until the cap is reached: 200 degrees gives ceil(2.22)
	// = 3. Comparing first keeps a huge angle out of the int cast.
	int n = a >= 90.0f * float(kMaxBendDivisions) ? kMaxBendDivisions : int(std::ceil(a / 90.0f));
	if (n < 2)
		n = 1;
	if (m_vNumDivisions != Vec3D<int32>(n, 1, 1))
	{
		m_vNumDivisions = Vec3D<int32>(n, 1, 1);
		m_ControlPointPositions.SetCount(4 * (n + 1));
		ResetControlPoints();
	}
	ResetControlPoints();
	// Stopping here also keeps the divisions by a and by tan(h) below away from zero.
	if (a < 0.1f)
		return;

	const Vector u = axis == BEND_AXIS_Y ? Vector(0, 0, 1) : Vector(0, 1, 0);
	const Vector t(1, 0, 0);
	const Vector w = axis == BEND_AXIS_Y ? Vector(0, 1, 0) : Vector(0, 0, 1);

	// With no radius given, the arc length equals the x size: 100 units over 90 degrees gives
	// about 63.7.
	float r = radius > 0.0f ? radius : m_vSize.x / (a * kDegToRad);
	// For a negative angle p is r - k, so adding the depth here leaves the inner face at the
	// requested radius.
	if (angle < 0.0f)
		r += std::fabs(m_vSize.Dot(u));
	const Vector c0 = Vector(m_vSize.x * bendPoint, 0.0f, 0.0f) - u * (r * sign);
	const float start = 90.0f - sign * 90.0f - angle * bendPoint;
	const float step = angle / float(n);

	for (int i = 0; i < n; ++i)
	{
		const float segStart = start + float(i) * step;
		const float v = (segStart + step) - segStart;
		if (v < -180.0f || v > 180.0f)
			continue;
		const float h = v * kDegToRad * 0.5f;
		const float m = (v * 0.5f + segStart) * kDegToRad;
		const float c = std::cos(h), s = std::sin(h);
		// bb and cc place the handles so that the middle of the curve lies on the unit circle; h =
		// 45 degrees gives about 1.098 and 0.317.
		const float bb = (4.0f - c) / 3.0f;
		const float cc = (c - bb) / std::tan(h) + s;
		const Vector2D unit[4] = {Vector2D(std::cos(m - h), std::sin(m - h)), Rotate(bb, -cc, m), Rotate(bb, cc, m),
		                          Vector2D(std::cos(m + h), std::sin(m + h))};
		for (int j = 0; j < 4; ++j)
		{
			const Vector rest = GetControlPointRestPosition(4 * i + j);
			const float k = std::fabs(rest.Dot(u));
			const float p = r + sign * k;
			const Vector centre = c0 + w * ((rest - c0).Dot(w) / w.Dot(w));
			Vector mapped[4];
			for (int q = 0; q < 4; ++q)
				mapped[q] = (centre + (u * unit[q].x + t * unit[q].y) * p).Mul(scale);
			m_ControlPointPositions[4 * i + j] = mapped[0];
			m_CurveSegmentMidpointPositions[2 * (4 * i + j)] = mapped[1];
			m_CurveSegmentMidpointPositions[2 * (4 * i + j) + 1] = mapped[2];
			m_ControlPointPositions[4 * (i + 1) + j] = mapped[3];
		}
	}
}

Vector CLatticeDeformer::MakeMidpointDeformer(const matrix3x4_t& midpoint, bool twoSegments)
{
	EnsureBezierMode(*this);
	Vector local(0.0f, 0.0f, 0.0f);
	if (twoSegments)
	{
		SetNumDivisions(2, 1, 1);
		ResetControlPoints();
		for (int j = 0; j < 4; ++j)
		{
			Vector& middle = m_ControlPointPositions[4 + j];
			middle = Matrix3x4TransformPoint(midpoint, middle);
			local += middle;
			// The handles on both sides of the joint take the same transform as the joint itself,
			// so the two segments still meet smoothly.
			Vector& before = m_CurveSegmentMidpointPositions[2 * j + 1];
			before = Matrix3x4TransformPoint(midpoint, before);
			Vector& after = m_CurveSegmentMidpointPositions[8 + 2 * j];
			after = Matrix3x4TransformPoint(midpoint, after);
		}
		local *= 0.25f;
	}
	else
	{
		SetNumDivisions(1, 1, 1);
		ResetControlPoints();
		for (Vector& handle : m_CurveSegmentMidpointPositions)
			handle = Matrix3x4TransformPoint(midpoint, handle);
		for (int j = 0; j < 4; ++j)
		{
			// These are the cubic Bezier weights at t = 0.5, so local becomes the average of the
			// four edge midpoints.
			local += m_ControlPointPositions[j] * 0.125f + m_CurveSegmentMidpointPositions[2 * j] * 0.375f +
			         m_CurveSegmentMidpointPositions[2 * j + 1] * 0.375f + m_ControlPointPositions[4 + j] * 0.125f;
		}
		local *= 0.25f;
	}
	return m_LocalToWorld.m_vPosition +
	       QuaternionRotate(m_LocalToWorld.m_orientation, local) * m_LocalToWorld.m_flScale;
}
