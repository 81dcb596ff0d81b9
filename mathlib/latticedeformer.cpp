/*
 * Keeps a grid of control points whose rest box runs from the local origin to m_vSize, and hands
 * it to the deform context or the array routine to bend points, normals and matrices. The division
 * counts fix how many points and curve handles the arrays hold, and point indices follow one
 * order: y runs fastest, then z, then x. A change of divisions puts the points back at rest, so
 * set the divisions before placing points. The selection helpers turn an index into grid
 * coordinates, move along an axis and turn the result back into an index.
 */
#include <mathlib/latticedeformer.h>

#include <mathlib/latticedeformcontext.h>
#include <mathlib/vectorbasis.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Indexed by the mode value. These strings are also what the KV3 code writes and matches on load,
// so renaming one makes data saved under the old name load as mode 0. The display table must keep
// the same order, and the bound of 3 is repeated in the lookups and in the KV3 parser.
const char* const s_ModeNames[] = {"LINEAR", "B_SPLINE", "CATMUL_ROM", "BEZIER"};
const char* const s_ModeDisplayNames[] = {"Linear", "B-Spline", "Catmul-Rom", "Piecewise Bezier"};
const char* const s_BendAxisNames[] = {"Y", "Z"};

// Any axis other than 0 or 1 reads as z, so callers check the range 0 to 2 first.
int Divisions(const Vec3D<int32>& d, int axis)
{
	return axis == 0 ? d.x : axis == 1 ? d.y : d.z;
}
} // namespace

const char* LatticeInterpolationModeToString(int mode)
{
	return mode >= 0 && mode <= 3 ? s_ModeNames[mode] : nullptr;
}

const char* LatticeInterpolationModeDisplayName(int mode)
{
	return mode >= 0 && mode <= 3 ? s_ModeDisplayNames[mode] : nullptr;
}

const char* LatticeBendAxisToString(int axis)
{
	return axis >= 0 && axis <= 1 ? s_BendAxisNames[axis] : nullptr;
}

// Tests the box and the divisions but not the array sizes; HasConsistentCounts covers those.
bool CLatticeDeformer::IsValid() const
{
	if (m_vNumDivisions.x <= 0 || m_vNumDivisions.y <= 0 || m_vNumDivisions.z <= 0)
		return false;
	// Every extent above 0 and finite: a NaN or infinite one leaves no box to place control points in, and its
	// divisions would turn every deformed point into NaN.
	for (int k = 0; k < 3; ++k)
	{
		const float extent = std::fabs(m_vSize[k]);
		if (!(extent > 0.0f && extent <= FLT_MAX))
			return false;
	}
	return true;
}

// Leaves zero size and zero divisions, so IsValid fails and DeformVertices and DeformLocalPoints
// return without touching their input.
void CLatticeDeformer::Reset()
{
	m_LocalToWorld = g_IdentityTransform;
	m_vSize = Vector(0.0f, 0.0f, 0.0f);
	m_vNumDivisions = Vec3D<int32>(0, 0, 0);
	m_nInterpolationMode = LINEAR;
	m_ControlPointPositions.RemoveAll();
	m_CurveSegmentMidpointPositions.RemoveAll();
}

void CLatticeDeformer::SetSize(const Vector& size, bool rescalePoints)
{
	const Vector clamped(std::max(size.x, 0.0f), std::max(size.y, 0.0f), std::max(size.z, 0.0f));
	if (rescalePoints)
	{
		Vector factor;
		// The factor needs the old size, so m_vSize is assigned last. Growing an axis from 10 to
		// 20 gives a factor of 2 and moves a point at 5 to 10. An axis that had no extent has no
		// ratio and keeps its coordinates.
		for (int k = 0; k < 3; ++k)
			factor[k] = m_vSize[k] > 0.0f ? clamped[k] / m_vSize[k] : 1.0f;
		for (Vector& p : m_ControlPointPositions)
			p = p.Mul(factor);
		for (Vector& p : m_CurveSegmentMidpointPositions)
			p = p.Mul(factor);
	}
	m_vSize = clamped;
}

void CLatticeDeformer::SetNumDivisions(int x, int y, int z)
{
	// Each axis gets at least one division. The cross axes y and z are capped as well, while x has
	// no upper limit here.
	const Vec3D<int32> d(x < 2 ? 1 : x, std::clamp(y, 1, kMaxCrossDivisions), std::clamp(z, 1, kMaxCrossDivisions));
	// Asking for the current divisions keeps the edited points; any real change discards them
	// through ResetControlPoints.
	if (d == m_vNumDivisions)
		return;
	m_vNumDivisions = d;
	// An axis with n divisions has n + 1 points, so divisions (2, 1, 1) need 3 * 2 * 2 = 12.
	m_ControlPointPositions.SetCount((d.x + 1) * (d.y + 1) * (d.z + 1));
	ResetControlPoints();
}

void CLatticeDeformer::SetInterpolationMode(int mode)
{
	if (mode == m_nInterpolationMode)
		return;
	m_nInterpolationMode = mode;
	RebuildCurveSegmentMidpoints();
}

void CLatticeDeformer::ResetControlPoints()
{
	for (int i = 0; i < m_ControlPointPositions.Count(); ++i)
		m_ControlPointPositions[i] = GetControlPointRestPosition(i);
	RebuildCurveSegmentMidpoints();
}

// Fills two handles per x segment and grid line, in the same segment-then-line order as the
// points. They are placed from rest positions, not from the current control points. Modes other
// than BEZIER keep the array empty.
void CLatticeDeformer::RebuildCurveSegmentMidpoints()
{
	if (m_nInterpolationMode != BEZIER)
	{
		m_CurveSegmentMidpointPositions.RemoveAll();
		return;
	}
	const int nx = std::max(m_vNumDivisions.x, 0);
	const int nl = GetLineCount();
	m_CurveSegmentMidpointPositions.SetCount(2 * nx * nl);
	for (int s = 0; s < nx; ++s)
	{
		for (int j = 0; j < nl; ++j)
		{
			const Vector start = GetControlPointRestPosition(s * nl + j);
			const Vector end = GetControlPointRestPosition((s + 1) * nl + j);
			// The even slot is the handle nearer the segment start, the odd slot the one nearer
			// its end. A segment from 0 to 3 gets handles at 1 and 2.
			m_CurveSegmentMidpointPositions[2 * (s * nl + j)] = start * 0.6666666f + end * 0.33333334f;
			m_CurveSegmentMidpointPositions[2 * (s * nl + j) + 1] = start * 0.3333333f + end * 0.6666667f;
		}
	}
}

// An index out of range reads as the zero vector, which a caller cannot tell from a point at the
// origin.
Vector CLatticeDeformer::GetControlPoint(int index) const
{
	return IsValidControlPointIndex(index) ? m_ControlPointPositions[index] : Vector(0.0f, 0.0f, 0.0f);
}

void CLatticeDeformer::SetControlPoint(int index, const Vector& position)
{
	if (IsValidControlPointIndex(index))
		m_ControlPointPositions[index] = position;
}

void CLatticeDeformer::GetControlPoints(CUtlVector<Vector>& out) const
{
	out = m_ControlPointPositions;
}

void CLatticeDeformer::SetControlPoints(const CUtlVector<Vector>& in)
{
	// The array is never resized here, so its count keeps matching the divisions. Surplus input is
	// ignored, and a short input leaves the remaining points as they were.
	const int n = std::min(in.Count(), m_ControlPointPositions.Count());
	for (int i = 0; i < n; ++i)
		m_ControlPointPositions[i] = in[i];
}

void CLatticeDeformer::GetControlPointCoords(int index, int coords[3]) const
{
	const int nl = GetLineCount();
	const int rowLength = m_vNumDivisions.y + 1;
	// Negative divisions can make these counts zero or less; the guard keeps the division and
	// remainder below defined.
	if (nl <= 0 || rowLength <= 0)
	{
		coords[0] = coords[1] = coords[2] = 0;
		return;
	}
	// With divisions (2, 1, 3) there are 8 points per x layer in rows of 2. Index 13 gives x = 1
	// with remainder 5, then z = 2 and y = 1.
	coords[0] = index / nl;
	const int rem = index % nl;
	coords[2] = rem / rowLength;
	coords[1] = rem % rowLength;
}

Vector CLatticeDeformer::GetControlPointRestPosition(int index) const
{
	int c[3];
	GetControlPointCoords(index, c);
	Vector out;
	for (int k = 0; k < 3; ++k)
	{
		// Coordinate 1 of 4 divisions on an extent of 8 rests at 2. An axis without divisions
		// rests at 0 instead of dividing by zero.
		const int n = Divisions(m_vNumDivisions, k);
		out[k] = n > 0 ? float(c[k]) / float(n) * m_vSize[k] : 0.0f;
	}
	return out;
}

int CLatticeDeformer::GetNextControlPointAlongAxis(int index, int axis) const
{
	if (!IsValidControlPointIndex(index) || axis < 0 || axis > 2)
		return -1;
	int c[3];
	GetControlPointCoords(index, c);
	// The edge test has to come before the step, because index + 1 from the last y of a row is a
	// valid index that belongs to the next z row.
	if (c[axis] >= Divisions(m_vNumDivisions, axis))
		return -1;
	const int step = axis == 0 ? GetLineCount() : axis == 1 ? 1 : m_vNumDivisions.y + 1;
	return index + step;
}

int CLatticeDeformer::GetPrevControlPointAlongAxis(int index, int axis) const
{
	if (!IsValidControlPointIndex(index) || axis < 0 || axis > 2)
		return -1;
	int c[3];
	GetControlPointCoords(index, c);
	if (c[axis] <= 0)
		return -1;
	const int step = axis == 0 ? GetLineCount() : axis == 1 ? 1 : m_vNumDivisions.y + 1;
	return index - step >= 0 ? index - step : -1;
}

// Sweeps one coordinate over its full range while the other two stay as in index, so the result
// holds index itself and is ordered by rising coordinate.
void CLatticeDeformer::CollectLineControlPoints(int index, int axis, CUtlVector<int>& out) const
{
	out.RemoveAll();
	if (!IsValidControlPointIndex(index) || axis < 0 || axis > 2)
		return;
	int c[3];
	GetControlPointCoords(index, c);
	for (int t = 0; t <= Divisions(m_vNumDivisions, axis); ++t)
	{
		c[axis] = t;
		out.AddToTail(ControlPointIndex(c[0], c[1], c[2]));
	}
}

void CLatticeDeformer::CollectPlaneControlPoints(int index, int axisA, int axisB, CUtlVector<int>& out) const
{
	out.RemoveAll();
	// Sorting the axes makes the output order the same whichever way round the caller passes them.
	const int outer = std::min(axisA, axisB);
	const int inner = std::max(axisA, axisB);
	if (!IsValidControlPointIndex(index) || outer < 0 || inner > 2 || outer == inner)
		return;
	int c[3];
	GetControlPointCoords(index, c);
	for (int a = 0; a <= Divisions(m_vNumDivisions, outer); ++a)
	{
		for (int b = 0; b <= Divisions(m_vNumDivisions, inner); ++b)
		{
			c[outer] = a;
			c[inner] = b;
			out.AddToTail(ControlPointIndex(c[0], c[1], c[2]));
		}
	}
}

// Selects the line or plane suggested by two points and returns 0 for none, 1 for a line and 2 for
// a plane. The points must differ on exactly one axis, m; they need not be neighbours, and the
// selection spans the whole lattice along m.
int CLatticeDeformer::CollectControlPointsBetween(int a, int b, CUtlVector<int>& out) const
{
	out.RemoveAll();
	if (!IsValidControlPointIndex(a) || !IsValidControlPointIndex(b))
		return 0;
	int ca[3], cb[3];
	GetControlPointCoords(a, ca);
	GetControlPointCoords(b, cb);
	int m;
	if (ca[0] != cb[0])
	{
		if (ca[1] != cb[1] || ca[2] != cb[2])
			return 0;
		m = 0;
	}
	else if (ca[1] != cb[1])
	{
		if (ca[2] != cb[2])
			return 0;
		m = 1;
	}
	else if (ca[2] != cb[2])
	{
		m = 2;
	}
	else
	{
		return 0;
	}
	const int a1 = m == 0 ? 1 : 0;
	const int a2 = m == 2 ? 1 : 2;
	const bool inside1 = ca[a1] > 0 && ca[a1] < Divisions(m_vNumDivisions, a1);
	const bool inside2 = ca[a2] > 0 && ca[a2] < Divisions(m_vNumDivisions, a2);
	// Exactly one inner coordinate means the line lies on an outer face. The plane then keeps that
	// inner coordinate fixed and cuts through the lattice. With divisions (4, 4, 4), points (0, 2,
	// 0) and (1, 2, 0) select the x-z plane at y = 2.
	if (inside1 != inside2)
	{
		CollectPlaneControlPoints(a, m, inside1 ? a2 : a1, out);
		return 2;
	}
	CollectLineControlPoints(a, m, out);
	// A line of two points holds nothing beyond the pair itself, so the smaller of the two planes
	// through it is taken, and plane2 on a tie.
	if (out.Count() > 2)
		return 1;
	CUtlVector<int> plane1, plane2;
	CollectPlaneControlPoints(a, m, a1, plane1);
	CollectPlaneControlPoints(a, m, a2, plane2);
	out = plane1.Count() < plane2.Count() ? plane1 : plane2;
	return 2;
}

bool CLatticeDeformer::HasConsistentCounts() const
{
	const Vec3D<int32>& d = m_vNumDivisions;
	if (d.x < 0 || d.y < 0 || d.z < 0)
		return false;
	// Products are taken in 64 bits so that large divisions cannot wrap round to a matching count.
	const int64 lines = int64(d.y + 1) * int64(d.z + 1);
	const int64 points = int64(d.x + 1) * lines;
	if (points != m_ControlPointPositions.Count())
		return false;
	if (m_nInterpolationMode == BEZIER && int64(2) * d.x * lines != m_CurveSegmentMidpointPositions.Count())
		return false;
	return true;
}

void CLatticeDeformer::DeformVertices(const matrix3x4_t& objectToWorld, CUtlVector<Vector>* positions,
                                      CUtlVector<Vector>* normals, CUtlVector<Vector>* tangents) const
{
	if (!IsValid() || !positions)
		return;
	const int count = positions->Count();
	// Normal and tangent arrays shorter than the positions are left alone rather than overrun.
	float* n = normals && normals->Count() >= count ? &normals->Base()->x : nullptr;
	float* t = tangents && tangents->Count() >= count ? &tangents->Base()->x : nullptr;
	if (count > 0)
		LatticeDeformVertexArrays(*this, objectToWorld, sizeof(Vector), count, &positions->Base()->x, n, t);
}

void CLatticeDeformer::DeformLocalPoints(CUtlVector<Vector>& points) const
{
	if (!IsValid())
		return;
	// The points are already in lattice space and go straight to EvaluateLocal, so the context
	// gets an identity object matrix.
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	const CLatticeDeformContext context(this, identity);
	if (!context.IsEnabled())
		return;
	for (Vector& p : points)
		p = context.EvaluateLocal(p);
}

void CLatticeDeformer::DeformMatrixInPlace(const matrix3x4_t& objectToWorld, matrix3x4_t& matrix) const
{
	const CLatticeDeformContext context(this, objectToWorld);
	if (!context.IsEnabled())
		return;
	// Everything is read before the first SetColumn, since matrix is both input and output. The
	// first two axes are rebuilt from the deformed origin and axis tips and then normalized, so
	// their scale is not kept; the third goes through DeformNormal.
	const Vector o = matrix.GetOrigin();
	const Vector c0 = matrix.GetColumn(0), c1 = matrix.GetColumn(1), c2 = matrix.GetColumn(2);
	const Vector d = context.DeformPoint(o);
	Vector x = context.DeformPoint(o + c0) - d;
	Vector y = context.DeformPoint(o + c1) - d;
	matrix.SetColumn(0, NormalizedVector(x));
	matrix.SetColumn(1, NormalizedVector(y));
	matrix.SetColumn(2, context.DeformNormal(o, c2));
	matrix.SetColumn(3, d);
}

void CLatticeDeformer::ComputeDeformedBounds(const matrix3x4_t& objectToWorld, Vector& mins, Vector& maxs) const
{
	CUtlVector<Vector> samples;
	// Twelve edges with 16 samples each make 192 points. The returned box encloses these samples,
	// and with an invalid lattice they stay undeformed.
	samples.EnsureCapacityExact(192);
	const Vector lo = mins, hi = maxs;
	auto corner = [&lo, &hi](int i)
	{ return Vector((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z); };
	// The twelve edges: corner pairs differing in one bit.
	for (int i = 0; i < 8; ++i)
	{
		for (int bit = 1; bit < 8; bit <<= 1)
		{
			// Starting only from the corner whose bit is clear visits each edge once instead of
			// twice.
			if (!(i & bit))
				AppendPointsAlongSegment(corner(i), corner(i | bit), 16, samples);
		}
	}
	if (IsValid())
		LatticeDeformVertexArrays(*this, objectToWorld, sizeof(Vector), samples.Count(), &samples.Base()->x, nullptr,
		                          nullptr);
	Vector outMin(FLT_MAX, FLT_MAX, FLT_MAX), outMax(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	for (const Vector& p : samples)
	{
		for (int k = 0; k < 3; ++k)
		{
			outMin[k] = std::min(outMin[k], p[k]);
			outMax[k] = std::max(outMax[k], p[k]);
		}
	}
	mins = outMin;
	maxs = outMax;
}

// Works in place, so a second call applies the parent again.
void ApplyParentTransform(CTransform& child, const CTransform& parent)
{
	child = ComposeTransforms(parent, child);
}

void AppendPointsAlongSegment(const Vector& start, const Vector& end, int n, CUtlVector<Vector>& out)
{
	if (n <= 0)
		return;
	// A single sample has no spacing, as n - 1 would be zero, so it takes the midpoint. Larger n
	// includes both ends: n = 5 gives fractions 0, 0.25, 0.5, 0.75 and 1.
	if (n == 1)
	{
		out.AddToTail((start + end) * 0.5f);
		return;
	}
	for (int i = 0; i < n; ++i)
		out.AddToTail(start + (end - start) * (float(i) / float(n - 1)));
}
