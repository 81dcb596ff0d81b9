/*
 * Evaluates and builds paths of cubic Bezier segments, where each point carries an incoming and an
 * outgoing tangent as offsets from its position. The curve keeps a rising parameter for each
 * point, either supplied or computed as a normalised arc length; evaluation finds the segment
 * holding the input, turns it into a local t and blends four control points. A shared segment hint
 * speeds up lookups that stay close together. The free functions work on plain arrays: they derive
 * tangents, sample paths into polylines and carry a normal along them.
 */
#include <mathlib/pathcurve.h>

#include <mathlib/cubicbezier.h>
#include <mathlib/transform.h>
#include <mathlib/vectorbasis.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
const char* const s_TangentTypeNames[] = {"Linear", "Spline", "Unweighted", "Weighted"};

void SegmentControls(const PathCurvePoint_t& a, const PathCurvePoint_t& b, Vector controls[4])
{
	controls[0] = a.m_vPosition;
	// Tangents are offsets, so both inner controls are reached by adding. An incoming tangent
	// therefore points back towards the previous point.
	controls[1] = a.m_vPosition + a.m_vOutTangent;
	controls[2] = b.m_vPosition + b.m_vInTangent;
	controls[3] = b.m_vPosition;
}

// A linear scan is cheaper than bisection over short ranges.
constexpr int kLinearSearchLimit = 64;
} // namespace

const char* BezierPathTangentTypeToString(int32 type)
{
	return type >= 0 && type <= 3 ? s_TangentTypeNames[type] : nullptr;
}

CPathCurve& CPathCurve::operator=(const CPathCurve& other)
{
	// The atomic hint cannot be copied by a default assignment, so the members are copied by hand;
	// a new field has to be added here as well.
	if (this != &other)
	{
		m_Points = other.m_Points;
		m_Parameters = other.m_Parameters;
		m_SegmentLengths = other.m_SegmentLengths;
		m_flTotalLength = other.m_flTotalLength;
		m_nSegmentHint.store(other.m_nSegmentHint.load());
	}
	return *this;
}

void CPathCurve::Clear()
{
	m_Points.RemoveAll();
	m_Parameters.RemoveAll();
	m_SegmentLengths.RemoveAll();
	m_flTotalLength = 0.0f;
	m_nSegmentHint.exchange(0);
}

void CPathCurve::SetPoints(const PathCurvePoint_t* points, int count, const float* parameters)
{
	// Clear runs before the copy, so neither array may point into this curve's own storage.
	Clear();
	if (!points || count <= 0)
		return;
	m_Points.SetCount(count);
	for (int i = 0; i < count; ++i)
		m_Points[i] = points[i];
	// Supplied parameters are taken as they are and must not decrease, because FindSegment
	// searches them in order. No lengths are computed in this case, so m_flTotalLength stays 0.
	if (parameters)
	{
		m_Parameters.SetCount(count);
		for (int i = 0; i < count; ++i)
			m_Parameters[i] = parameters[i];
	}
	else
	{
		ComputeArcLengths();
	}
}

bool CPathCurve::BuildFromPositions(const Vector* positions, int count, int32 interpolation)
{
	Clear();
	if (!positions || count < 2)
		return false;
	const bool spline = interpolation == PATH_INTERPOLATION_SPLINE;
	m_Points.SetCount(count);
	for (int i = 0; i < count; ++i)
	{
		// Clamping the neighbours makes an end point its own neighbour, which gives its outer
		// tangent zero length.
		const Vector& prev = positions[std::max(i - 1, 0)];
		const Vector& next = positions[std::min(i + 1, count - 1)];
		const Vector& cur = positions[i];
		const Vector inDir = NormalizedVector(spline ? prev - next : prev - cur);
		const Vector outDir = NormalizedVector(spline ? next - prev : next - cur);
		PathCurvePoint_t& p = m_Points[i];
		p.m_vPosition = cur;
		// Handles are a third of the distance to the neighbour, which gives a straight segment
		// constant speed. For spline points at x = 0, 3 and 9, the middle one gets tangents of -1
		// and +2.
		p.m_vInTangent = inDir * ((cur - prev).Length() / 3.0f);
		p.m_vOutTangent = outDir * ((next - cur).Length() / 3.0f);
	}
	ComputeArcLengths();
	return true;
}

void CPathCurve::ComputeArcLengths()
{
	const int n = m_Points.Count();
	m_Parameters.SetCount(n);
	m_SegmentLengths.SetCount(std::max(n - 1, 0));
	m_flTotalLength = 0.0f;
	if (n == 0)
		return;
	m_Parameters[0] = 0.0f;
	for (int i = 0; i + 1 < n; ++i)
	{
		Vector controls[4];
		SegmentControls(m_Points[i], m_Points[i + 1], controls);
		const float length = CubicBezierArcLength(controls, 1.0f);
		m_SegmentLengths[i] = length;
		m_flTotalLength += length;
		// Parameters first hold running lengths and are then divided by the total: segments of 2
		// and 6 give 0, 2, 8 and then 0, 0.25, 1. If all points coincide the total is 0 and they
		// all stay 0.
		m_Parameters[i + 1] = m_flTotalLength;
	}
	if (m_flTotalLength > 0.0f)
	{
		for (int i = 0; i < n; ++i)
			m_Parameters[i] /= m_flTotalLength;
	}
}

int32 CPathCurve::FindSegment(float x) const
{
	const int n = m_Points.Count();
	if (n < 2 || m_Parameters.Count() != n)
		return -1;
	const float* p = m_Parameters.Base();
	x = std::clamp(x, p[0], p[n - 1]);

	int lo = 0;
	int hi = n - 1;
	// The hint is just a starting guess that is range-checked and compared with x before use, so
	// relaxed ordering is enough when threads share a curve.
	const int h = m_nSegmentHint.load(std::memory_order_relaxed);
	if (h >= 0 && h < n - 1)
	{
		if (x < p[h])
		{
			hi = h;
		}
		else if (x <= p[h + 1])
		{
			// A shared boundary belongs to the later segment, except at the end of the curve. With
			// parameters 0, 0.25, 1, x = 0.25 gives segment 1, and so does x = 1.
			if (x == p[h + 1] && h != n - 2)
			{
				m_nSegmentHint.store(h + 1, std::memory_order_relaxed);
				return h + 1;
			}
			return h;
		}
		else
		{
			lo = h + 1;
		}
	}

	int result = lo;
	if (hi - lo < kLinearSearchLimit)
	{
		while (result + 1 < n && x >= p[result + 1])
			++result;
		// At the last parameter the scan runs on to the final point, which starts no segment, so
		// the result is pulled back to the last real one.
		result = std::min(result, n - 2);
	}
	else
	{
		while (lo + 1 < hi)
		{
			const int mid = lo + (hi - lo) / 2;
			if (x >= p[mid])
				lo = mid;
			else
				hi = mid;
		}
		result = std::min(lo, n - 2);
	}
	m_nSegmentHint.store(result, std::memory_order_relaxed);
	return result;
}

float CPathCurve::GetPointParameter(int index) const
{
	return m_Parameters.IsValidIndex(index) ? m_Parameters[index] : 0.0f;
}

bool CPathCurve::Evaluate(float x, Vector* position, Vector* tangent, int mode) const
{
	// Mode 0 leaves x as it is, and any other mode limits it to 0..1. In mode 1 the difference
	// between b and x later tells that the input lay outside.
	const float b = mode != 0 ? std::clamp(x, 0.0f, 1.0f) : x;
	const int i = FindSegment(b);
	if (i < 0)
		return false;
	const int n = m_Points.Count();

	float t = 0.0f;
	Vector controls[4];
	if (i < n - 1)
	{
		const float p0 = m_Parameters[i];
		const float p1 = m_Parameters[i + 1];
		// A segment whose two parameters are equal would divide by zero; it is evaluated at its
		// start instead.
		t = p0 >= p1 ? 0.0f : std::clamp((b - p0) / (p1 - p0), 0.0f, 1.0f);
		SegmentControls(m_Points[i], m_Points[i + 1], controls);
	}
	else
	{
		controls[0] = controls[1] = controls[2] = controls[3] = m_Points[i].m_vPosition;
	}

	Vector dir(FLT_MAX, FLT_MAX, FLT_MAX);
	// Mode 1 needs the direction to extend the path even if the caller did not ask for the
	// tangent.
	if (tangent || mode != 0)
	{
		EvaluateBezierDerivative(controls, t, dir);
		NormalizeVectorInPlace(dir);
	}

	const float s = 1.0f - t;
	Vector pos = controls[0] * (s * s * s) + controls[1] * (3.0f * s * s * t) + controls[2] * (3.0f * s * t * t) +
	             controls[3] * (t * t * t);
	if (mode == 1 && b != x)
	{
		// The excess is a fraction of the total length, followed in a straight line. With a length
		// of 10, x = 1.2 ends 2 units past the end, while x = -0.1 stays negative and goes 1 unit
		// back from the start.
		float beyond = x;
		if (beyond > 1.0f)
			beyond -= 1.0f;
		pos += dir * (beyond * m_flTotalLength);
	}
	if (position)
		*position = pos;
	if (tangent)
		*tangent = dir;
	return true;
}

void EvaluateBezierDerivative(const Vector c[4], float t, Vector& out)
{
	for (int k = 0; k < 3; ++k)
	{
		// Coefficients of the cubic in powers of t, differentiated term by term. Evenly spaced
		// controls 0, 1, 2, 3 give a = b = 0 and a constant derivative of 3.
		const float a = -c[0][k] + 3.0f * c[1][k] - 3.0f * c[2][k] + c[3][k];
		const float b = 3.0f * c[0][k] - 6.0f * c[1][k] + 3.0f * c[2][k];
		const float d = c[1][k] - c[0][k];
		out[k] = 3.0f * a * t * t + 2.0f * b * t + 3.0f * d;
	}
}

Vec3D<float> ComputeNodeTangent(int32 type, const Vector& a, const Vector& b, const Vector& c, const Vector& stored)
{
	// The tangent belongs to b and is scaled to a third of the distance from b to c. The weighted
	// type returns the stored vector with its own length, the unweighted type keeps just its
	// direction, and an unknown type gives zero.
	Vector dir(0.0f, 0.0f, 0.0f);
	switch (type)
	{
	case BEZIER_PATH_TANGENT_WEIGHTED:
		return stored;
	case BEZIER_PATH_TANGENT_LINEAR:
		dir = NormalizedVector(c - b);
		break;
	case BEZIER_PATH_TANGENT_SPLINE:
		dir = NormalizedVector(c - a);
		break;
	case BEZIER_PATH_TANGENT_UNWEIGHTED:
		dir = NormalizedVector(stored);
		break;
	default:
		break;
	}
	return dir * ((b - c).Length() / 3.0f);
}

void TessellatePathCurve(const PathCurvePoint_t* points, int count, bool fixedSpacing, float spacing,
                         CUtlVector<Vector>& positions, CUtlVector<float>* parameters, CUtlVector<int>* firstIndices)
{
	positions.RemoveAll();
	if (parameters)
		parameters->RemoveAll();
	if (firstIndices)
		firstIndices->RemoveAll();
	if (!points || count < 2)
		return;
	if (firstIndices)
		firstIndices->SetCount(count);

	constexpr int kMinSamples = 4;
	// Far beyond any useful density; keeps a tiny spacing from asking for billions of samples.
	constexpr float kMaxSamples = 1 << 20;
	for (int i = 0; i + 1 < count; ++i)
	{
		if (i > 0)
		{
			// Neighbouring segments share a point, so the previous segment's last sample is
			// dropped before the next one adds it again. Two segments of 4 samples give 7
			// positions and first indices 0, 3, 6.
			positions.RemoveMultipleFromTail(1);
			if (parameters)
				parameters->RemoveMultipleFromTail(1);
		}
		if (firstIndices)
			(*firstIndices)[i] = positions.Count();

		Vector controls[4];
		SegmentControls(points[i], points[i + 1], controls);
		int samples = kMinSamples;
		if (fixedSpacing)
		{
			CubicBezierArcLength(controls, spacing, &samples);
		}
		else if (spacing > 0.0f)
		{
			const float wanted = std::ceil(CubicBezierArcLength(controls, 1.0f) / spacing);
			// The negated test also sends NaN to the minimum, and the cap is applied before the
			// cast so that it cannot overflow int. A length of 10 at spacing 0.5 gives 20 samples;
			// a length of 1 gives 4.
			samples = !(wanted >= 5.0f) ? kMinSamples : int(std::min(wanted, kMaxSamples));
		}

		const int first = positions.Count();
		positions.SetCount(first + samples);
		float* tValues = nullptr;
		if (parameters)
		{
			parameters->SetCount(first + samples);
			tValues = parameters->Base() + first;
		}
		SampleCubicBezier(controls, samples, positions.Base() + first, nullptr, tValues);
	}
	if (firstIndices)
		(*firstIndices)[count - 1] = positions.Count() - 1;
}

void ComputePathFrames(const Vector& up, int n, const Vector* p, Vector* normals, Vector* tangents)
{
	if (n < 2 || !p || !normals || !tangents)
		return;
	// A repeated point makes a segment of no length and so no direction; it takes the direction of the segment
	// before it (leading repeats the first real one), since a zero tangent would zero every normal after it.
	int firstReal = -1;
	for (int i = 0; i + 1 < n; ++i)
	{
		tangents[i] = p[i + 1] - p[i];
		if (NormalizeVectorInPlace(tangents[i]) > 0.0f)
		{
			if (firstReal < 0)
				firstReal = i;
		}
		else if (firstReal >= 0)
			tangents[i] = tangents[i - 1];
	}
	for (int i = 0; i < firstReal; ++i)
		tangents[i] = tangents[firstReal];

	const Vector u = NormalizedVector(up);
	// Removes the part of up that lies along the path. If up runs parallel to the path almost
	// nothing is left, and any perpendicular vector is used.
	Vector first = u - tangents[0] * u.Dot(tangents[0]);
	if (NormalizeVectorInPlace(first) < 1.1920929e-7f)
		OrthogonalVector(tangents[0], first);
	normals[0] = first;

	for (int i = 1; i + 1 < n; ++i)
	{
		const Vector& t0 = tangents[i - 1];
		const Vector& t1 = tangents[i];
		// Rounding can push the dot product of two unit vectors slightly past 1, where acos
		// returns NaN.
		const float c = std::clamp(t0.Dot(t1), -1.0f, 1.0f);
		Vector nrm = normals[i - 1];
		// Below about 2.6 degrees the cross product is too short to give a steady axis, so the
		// turn is skipped and the projection below takes up the small change.
		if (std::fabs(c) <= 0.999f)
		{
			CTransform rotation;
			TransformFromAxisAngle(rotation, NormalizedVector(t0.Cross(t1)), std::acos(c) * (180.0f / 3.14159265f));
			nrm = QuaternionRotate(rotation.m_orientation, nrm);
		}
		// The double cross product drops whatever part of the normal lies along the new tangent,
		// so errors do not build up from point to point.
		normals[i] = NormalizedVector(t1.Cross(NormalizedVector(nrm.Cross(t1))));
	}
	// The last point starts no segment, so it takes the frame of the point before it.
	normals[n - 1] = normals[n - 2];
	tangents[n - 1] = tangents[n - 2];
}
