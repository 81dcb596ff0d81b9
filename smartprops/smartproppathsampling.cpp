// Path placement sampling: a fine polyline of the path, walked so that consecutive placements are one spacing apart
// as the crow flies, then framed along the path.
#include <smartprops/smartproppathsampling.h>

#include "smartpropdirection.h"

#include <mathlib/pathcurve.h>
#include <mathlib/quaternion.h>
#include <mathlib/vectorbasis.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kSamplingEpsilon = 1.1920929e-7f;

// d = t made perpendicular to u and normalised; a t along u falls back to a vector perpendicular to u.
Vector ForwardAroundUp(const Vector& u, const Vector& t)
{
	Vector d = t - u * u.Dot(t);
	if (NormalizeVectorInPlace(d) < kSamplingEpsilon)
		OrthogonalVector(u, d);
	return d;
}

Vector Project(const Vector& v, const Vector& up, bool projected)
{
	return projected ? v - up * up.Dot(v) : v;
}

// The smallest s in [0, 1] with |q + s (a - q) - c| = radius; false when there is none.
bool SegmentEntersSphere(const Vector& q, const Vector& a, const Vector& c, float radius, float& s)
{
	const Vector d = a - q;
	const Vector w = q - c;
	const float dd = d.Dot(d);
	const float cc = w.Dot(w) - radius * radius;
	if (dd == 0.0f)
	{
		s = 0.0f;
		return cc <= 0.0f;
	}
	const float wd = w.Dot(d);
	const float disc = wd * wd - dd * cc;
	if (disc < 0.0f)
		return false;
	const float root = std::sqrt(disc);
	const float s1 = (-wd - root) / dd;
	const float s2 = (-wd + root) / dd;
	if (s1 >= 0.0f && s1 <= 1.0f)
	{
		s = s1;
		return true;
	}
	if (s2 >= 0.0f && s2 <= 1.0f)
	{
		s = s2;
		return true;
	}
	return false;
}
// Frames of a polyline whose consecutive points may repeat (the last fine samples both lie at the path's end):
// a repeated point takes the frame of the point before it, so no zero chord turns or cancels a frame.
void ComputeFramesSkippingRepeats(const Vector& up, const CUtlVector<Vector>& points, CUtlVector<Vector>& normals,
	CUtlVector<Vector>& tangents)
{
	const int count = points.Count();
	CUtlVector<Vector> distinct;
	CUtlVector<int> slot;
	slot.SetCount(count);
	for (int i = 0; i < count; ++i)
	{
		if (distinct.IsEmpty() || !(points[i] == distinct.Tail()))
			distinct.AddToTail(points[i]);
		slot[i] = distinct.Count() - 1;
	}
	CUtlVector<Vector> n;
	CUtlVector<Vector> t;
	n.SetCount(distinct.Count());
	t.SetCount(distinct.Count());
	// An up that is none would give zero (or no-number) axes: along a path the first normal is then taken square
	// to the first tangent, as a zero up makes the path frames do; a lone point with no up gets the identity frame.
	const bool upSound = IsSoundUnitDirection(NormalizedVector(up));
	if (distinct.Count() >= 2)
		ComputePathFrames(upSound ? up : Vector{0.0f, 0.0f, 0.0f}, distinct.Count(), distinct.Base(), n.Base(), t.Base());
	else if (upSound)
	{
		n[0] = up;
		OrthogonalVector(up, t[0]);
	}
	else
	{
		n[0] = Vector{0.0f, 0.0f, 1.0f};
		t[0] = Vector{1.0f, 0.0f, 0.0f};
	}
	normals.SetCount(count);
	tangents.SetCount(count);
	for (int i = 0; i < count; ++i)
	{
		normals[i] = n[slot[i]];
		tangents[i] = t[slot[i]];
	}
}
} // namespace

int32 CountPathFineSamples(float spacing, const CPathCurve& path)
{
	const float length = path.GetTotalLength();
	if (!(spacing > kSamplingEpsilon) || !(length > kSamplingEpsilon))
		return 0;
	const float ratio = length / (spacing / 10.0f);
	return ratio <= float(SMARTPROP_MAX_PATH_FINE_SAMPLES) ? int32(ratio) + 2 : 0;
}

void SamplePathPlacements(const CTransform& frame, float offsetAlongPath, float spacing, bool useProjectedDistance,
	bool useFixedUp, const Vector& up, const Vector2D& pathOffset, const CPathCurve& path,
	CUtlVector<SmartPropPathPlacement_t>& out)
{
	out.RemoveAll();
	const float length = path.GetTotalLength();
	if (!(spacing > kSamplingEpsilon) || !(length > kSamplingEpsilon))
		return;

	// Fine sampling; a count beyond the fixed bound (or not a number) is refused like a tiny spacing.
	const float step = spacing / 10.0f;
	const float ratio = length / step;
	if (!(ratio <= float(SMARTPROP_MAX_PATH_FINE_SAMPLES)))
		return;
	const int n = int(ratio);
	// A fixed up that is none cannot hold the frames up; they follow the path as without a fixed up.
	const bool fixedFrame = useFixedUp && IsSoundUnitDirection(NormalizedVector(up));
	const float dt = n >= 1 ? (float(n) * step / length) / float(n) : 0.0f;
	const int m = n + 2;
	CUtlVector<Vector> points;
	CUtlVector<float> params;
	points.SetCount(m);
	params.SetCount(m);
	// The identity frame (the common case of a path already in the placements' space) skips the mapping.
	const bool identityFrame = frame == CTransform();
	for (int i = 0; i < m; ++i)
	{
		const float t = std::min(float(i) * dt, 1.0f);
		Vector p{0.0f, 0.0f, 0.0f};
		path.Evaluate(t, &p, nullptr);
		params[i] = t;
		points[i] = identityFrame ? p : frame.m_vPosition + QuaternionRotate(frame.m_orientation, p) * frame.m_flScale;
	}

	CUtlVector<Vector> normals;
	CUtlVector<Vector> tangents;
	if (pathOffset.x != 0.0f || pathOffset.y != 0.0f)
	{
		ComputeFramesSkippingRepeats(up, points, normals, tangents);
		for (int i = 0; i < m; ++i)
		{
			const Vector u = fixedFrame ? up : normals[i];
			const Vector d = fixedFrame ? ForwardAroundUp(up, tangents[i]) : tangents[i];
			points[i] += u.Cross(d) * pathOffset.x + u * pathOffset.y;
		}
	}

	// Start point: offsetAlongPath along the chords, or the first sample when the offset runs past the end.
	Vector current = points[0];
	float tau = 0.0f;
	int k = 0;
	if (offsetAlongPath > 0.0f && m > 1)
	{
		float accumulated = 0.0f;
		for (int i = 1; i < m; ++i)
		{
			const Vector chord = points[i - 1] - points[i];
			const float seg = std::sqrt(chord.Dot(chord));
			if (accumulated + seg >= offsetAlongPath)
			{
				const float f = std::min(std::max(std::max(offsetAlongPath - accumulated, 0.0f) / seg, 0.0f), 1.0f);
				current = points[i - 1] + (points[i] - points[i - 1]) * f;
				tau = params[i - 1] + (params[i] - params[i - 1]) * f;
				k = i - 1;
				break;
			}
			accumulated += seg;
		}
	}

	CUtlVector<Vector> placed;
	CUtlVector<float> placedParams;
	placed.AddToTail(current);
	placedParams.AddToTail(tau);
	const float spacingSq = spacing * spacing;
	Vector cp = Project(current, up, useProjectedDistance);
	for (int j = k + 1; j < m; ++j)
	{
		const Vector& q = points[j];
		const Vector qp = Project(q, up, useProjectedDistance);
		const Vector gap = cp - qp;
		// A distance that is no number (a path offset or an up direction that is none) never reaches the spacing;
		// reading it as reached would place every fine sample.
		if (!(gap.Dot(gap) >= spacingSq))
			continue;
		const Vector& a = points[j - 1];
		float s = 0.0f;
		Vector next = q;
		float nextParam = params[j];
		if (SegmentEntersSphere(qp, Project(a, up, useProjectedDistance), cp, spacing, s))
		{
			next = q + (a - q) * s;
			nextParam = params[j] + (params[j - 1] - params[j]) * s;
		}
		placed.AddToTail(next);
		placedParams.AddToTail(nextParam);
		current = next;
		cp = Project(current, up, useProjectedDistance);
	}

	const int count = placed.Count();
	ComputeFramesSkippingRepeats(up, placed, normals, tangents);
	// The last up vector is square to the path's own direction at its end.
	{
		Vector endTangent{1.0f, 0.0f, 0.0f};
		path.Evaluate(placedParams[count - 1], nullptr, &endTangent);
		const Vector e = NormalizedVector(QuaternionRotate(frame.m_orientation, endTangent));
		Vector& last = normals[count - 1];
		last = last - e * e.Dot(last);
		if (NormalizeVectorInPlace(last) < kSamplingEpsilon)
			OrthogonalVector(e, last);
	}

	out.SetCount(count);
	for (int i = 0; i < count; ++i)
	{
		const Vector u = fixedFrame ? up : normals[i];
		const Vector d = fixedFrame ? ForwardAroundUp(up, tangents[i]) : tangents[i];
		SmartPropPathPlacement_t& placement = out[i];
		TransformFromAxesAndOrigin(placement.m_Transform, d, u.Cross(d), u, placed[i]);
		placement.m_flPathParameter = placedParams[i];
	}
}

CUtlIntString<int32, 6>& CopyElementPathAndAppend(CUtlIntString<int32, 6>& out, const CUtlIntString<int32, 6>& path, int32 id)
{
	if (&out != &path)
		out.CopyFrom(path);
	out.AddToTail(id);
	return out;
}
