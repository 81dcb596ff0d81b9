/*
 * Bends points, directions and matrices through a grid of control points and compares the results
 * with values worked out by hand. Most tests set a size, then divisions, then a mode, move some
 * control points, and evaluate through a CLatticeDeformContext or through the lattice's own array
 * functions. The grid runs as curves along x whose results are blended across y and z, so x
 * behaves differently from the other two axes. Further tests cover editing, KV3 saving and
 * loading, and the generators that fill the grid with a bend or a midpoint move. A lattice that is
 * invalid or whose arrays do not fit its divisions must leave its input unchanged.
 */
#include "mathtest.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <mathlib/latticedeformcontext.h>
#include <mathlib/latticedeformer.h>
#include <plinth0/errorlistener.h>
#include <plinth0/utlstring.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The size has to come first because SetNumDivisions lays the rest points over the current size.
// The mode comes last, so BEZIER derives its handles from the finished divisions.
CLatticeDeformer MakeLattice(const Vector& size, int nx, int ny, int nz, int mode)
{
	CLatticeDeformer lattice;
	lattice.SetSize(size, false);
	lattice.SetNumDivisions(nx, ny, nz);
	lattice.SetInterpolationMode(mode);
	return lattice;
}

matrix3x4_t Identity()
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	return m;
}

// Moves every control point whose lattice x coordinate is xIndex.
void MoveColumn(CLatticeDeformer& lattice, int xIndex, const Vector& offset)
{
	// Indices run over the whole grid, so the x coordinate is recovered per point; the matching
	// points across y and z move together and the cross-section keeps its shape.
	for (int i = 0; i < lattice.GetControlPointCount(); ++i)
	{
		int c[3];
		lattice.GetControlPointCoords(i, c);
		if (c[0] == xIndex)
			lattice.SetControlPoint(i, lattice.GetControlPoint(i) + offset);
	}
}

// Keeps the reported texts in order so a test can check both their number and their wording. A
// null message is stored as an empty string, since a std::string cannot be built from null.
class CollectingListener : public IErrorListener
{
public:
	void ReportError(const ParseErrorRecord_t& record) override
	{
		m_Messages.push_back(record.m_pMessage ? record.m_pMessage : "");
	}
	std::vector<std::string> m_Messages;
};
} // namespace

TEST(LatticeDeformer, RestLatticeIsIdentityInEveryMode)
{
	const Vector points[] = {Vector(10, 10, 5),   Vector(50, 25, 10), Vector(150, 60, -10),
	                         Vector(-30, 25, 10), Vector(99, 49, 19), Vector(33.3f, 12.5f, 17)};
	// Modes 0 to 3 are the four interpolation modes. With unmoved control points each must
	// reproduce its input, which also shows that the BEZIER handles sit at rest.
	for (int mode = 0; mode <= 3; ++mode)
	{
		CLatticeDeformer lattice = MakeLattice(Vector(100, 50, 20), 3, 2, 3, mode);
		ASSERT_TRUE(lattice.IsValid());
		// Placed in the world with a rotation, a translation and a scale: still the identity.
		lattice.SetLocalToWorld(CTransform(Vector(5, -3, 2), 2.0f, Quaternion(0, 0, std::sqrt(0.5f), std::sqrt(0.5f))));
		// The object matrix stays at identity while the lattice is turned, shifted and scaled, so
		// DeformPoint has to go into lattice space and back. EvaluateLocal skips that trip, hence
		// its tighter tolerance.
		const CLatticeDeformContext context(&lattice, Identity());
		ASSERT_TRUE(context.IsEnabled());
		for (const Vector& p : points)
		{
			EXPECT_VEC_NEAR(context.EvaluateLocal(p), p, 2e-3f) << "mode " << mode;
			EXPECT_VEC_NEAR(context.DeformPoint(p), p, 5e-3f) << "mode " << mode;
		}
		// Several cells beyond the box the straight extensions still reproduce the point (the cubic's
		// rounding grows with t^3, so far away they drift).
		EXPECT_VEC_NEAR(context.EvaluateLocal(Vector(250, 25, 10)), Vector(250, 25, 10), 0.05f) << "mode " << mode;
		EXPECT_VEC_NEAR(context.EvaluateLocal(Vector(-150, 25, 10)), Vector(-150, 25, 10), 0.05f) << "mode " << mode;
	}
}

TEST(LatticeDeformer, LinearSegmentsAndStraightExtension)
{
	CLatticeDeformer lattice = MakeLattice(Vector(100, 10, 10), 2, 1, 1, CLatticeDeformer::LINEAR);
	// Two cells of 50 along x; the column at x = 100 rises by 10. The first cell stays flat, and x
	// = 75 lies halfway through the second, so z becomes 5 + 10 / 2 = 10.
	MoveColumn(lattice, 2, Vector(0, 0, 10));
	const CLatticeDeformContext context(&lattice, Identity());
	EXPECT_VEC_NEAR(context.EvaluateLocal(Vector(50, 5, 5)), Vector(50, 5, 5), 1e-4f);
	EXPECT_VEC_NEAR(context.EvaluateLocal(Vector(75, 5, 5)), Vector(75, 5, 10), 1e-4f);
	EXPECT_VEC_NEAR(context.EvaluateLocal(Vector(100, 5, 5)), Vector(100, 5, 15), 1e-4f);
	// Past the end the last segment continues as a straight line of one cell length per cell:
	// direction (50, 0, 10) normalised, times 50.
	EXPECT_VEC_NEAR(context.EvaluateLocal(Vector(150, 5, 5)), Vector(149.029034f, 5, 24.805807f), 1e-3f);
	// Two cells past the end double the offset of one cell: x = 100 + 2 * 49.029034 and z = 15 + 2
	// * 9.805807.
	EXPECT_VEC_NEAR(context.EvaluateLocal(Vector(200, 5, 5)), Vector(198.058068f, 5, 34.611614f), 2e-3f);
	// Before the start, the first segment's line backwards (the first column did not move).
	EXPECT_VEC_NEAR(context.EvaluateLocal(Vector(-50, 5, 5)), Vector(-50, 5, 5), 1e-3f);
}

TEST(LatticeDeformer, SmoothModesAlongX)
{
	struct Case
	{
		int mode;
		float expectedZ;
	};
	// Middle column raised by 10: a B-spline gives (0 + 4 * 10 + 0) / 6 at that column; the other modes
	// pass through it.
	const Case cases[] = {
	    {CLatticeDeformer::B_SPLINE, 5.0f + 10.0f * 4.0f / 6.0f},
	    {CLatticeDeformer::CATMUL_ROM, 15.0f},
	    {CLatticeDeformer::BEZIER, 15.0f},
	    {CLatticeDeformer::LINEAR, 15.0f},
	};
	for (const Case& c : cases)
	{
		CLatticeDeformer lattice = MakeLattice(Vector(100, 10, 10), 4, 1, 1, c.mode);
		// Cells are 25 long, so column 2 rests at x = 50, exactly where the first evaluation takes
		// place.
		MoveColumn(lattice, 2, Vector(0, 0, 10));
		const CLatticeDeformContext context(&lattice, Identity());
		const Vector p = context.EvaluateLocal(Vector(50, 5, 5));
		EXPECT_NEAR(p.z, c.expectedZ, 1e-3f) << c.mode;
		EXPECT_NEAR(p.x, 50.0f, 1e-3f) << c.mode;
		// Between columns the smooth curves bulge towards the raised point, the linear one does not bend.
		const Vector q = context.EvaluateLocal(Vector(37.5f, 5, 5));
		// x = 37.5 is halfway between the flat column at 25 and the raised one at 50, so the
		// linear result is 5 + 10 / 2 = 10. For the smooth modes it is enough that the point rises
		// at all.
		if (c.mode == CLatticeDeformer::LINEAR)
			EXPECT_NEAR(q.z, 10.0f, 1e-3f);
		else
			EXPECT_GT(q.z, 5.0f);
	}
}

TEST(LatticeDeformer, BlendAcrossYIsLinearOrBernstein)
{
	struct Case
	{
		int mode;
		float y;
		float dz;
	};
	// Three points across y; the middle raised by 6. Linear: the middle value at v = 0.5; smooth: the
	// quadratic Bernstein weight 2 * 0.5 * 0.5 = 0.5; outside 0..1 the end span extrapolates.
	const Case cases[] = {
	    {CLatticeDeformer::LINEAR, 25, 6.0f},
	    {CLatticeDeformer::CATMUL_ROM, 25, 3.0f},
	    {CLatticeDeformer::B_SPLINE, 12.5f, 6.0f * 2 * 0.25f * 0.75f},
	    {CLatticeDeformer::CATMUL_ROM, -10, -2.4f},
	    {CLatticeDeformer::LINEAR, -10, -2.4f},
	};
	// With a y size of 50, y = 12.5 is v = 0.25 and y = -10 is v = -0.2. Outside the box both
	// kinds continue straight at 6 / 0.5 = 12 per unit of v, giving -0.2 * 12 = -2.4; the
	// quadratic itself would give 6 * 2 * -0.2 * 1.2 = -2.88.
	for (const Case& c : cases)
	{
		CLatticeDeformer lattice = MakeLattice(Vector(10, 50, 10), 1, 2, 1, c.mode);
		for (int i = 0; i < lattice.GetControlPointCount(); ++i)
		{
			int coords[3];
			lattice.GetControlPointCoords(i, coords);
			// The middle row rises for both x columns and both z layers, so the weights along x
			// and z cancel out and the measured offset depends on the y weight alone.
			if (coords[1] == 1)
				lattice.SetControlPoint(i, lattice.GetControlPoint(i) + Vector(0, 0, 6));
		}
		const CLatticeDeformContext context(&lattice, Identity());
		const Vector p = context.EvaluateLocal(Vector(0, c.y, 5));
		EXPECT_NEAR(p.z - 5.0f, c.dz, 1e-4f) << c.mode << " y " << c.y;
	}
	// A null point array yields the zero vector even though the count says 5.
	EXPECT_VEC_NEAR(LatticeInterpolatePoints(nullptr, 5, 0.5f, true), Vector(0, 0, 0), 0);
}

TEST(LatticeDeformer, EditingOperations)
{
	CLatticeDeformer lattice;
	EXPECT_FALSE(lattice.IsValid());
	lattice.SetSize(Vector(100, 50, 0), false);
	// Divisions are clamped, not refused: 0 and -2 become 1, and 5 along y becomes 3.
	lattice.SetNumDivisions(0, 5, -2);
	EXPECT_EQ(lattice.m_vNumDivisions, Vec3D<int32>(1, 3, 1));
	// An axis with n divisions has n + 1 points, so (1, 3, 1) gives 2 * 4 * 2 = 16.
	EXPECT_EQ(lattice.GetControlPointCount(), 2 * 4 * 2);
	EXPECT_FALSE(lattice.IsValid()); // zero z size
	EXPECT_EQ(lattice.GetControlPoint(lattice.ControlPointIndex(1, 3, 1)), Vector(100, 50, 0));

	lattice.SetControlPoint(3, Vector(1, 2, 3));
	// Asking for the divisions already in place must not rebuild the grid, or the edit to point 3
	// would be lost.
	lattice.SetNumDivisions(1, 3, 1); // unchanged: points keep their edits
	EXPECT_EQ(lattice.GetControlPoint(3), Vector(1, 2, 3));
	// An index past the end is ignored on writing and reads back as the zero vector, as does a
	// negative one.
	lattice.SetControlPoint(99, Vector(1, 1, 1));
	EXPECT_EQ(lattice.GetControlPoint(99), Vector(0, 0, 0));
	EXPECT_EQ(lattice.GetControlPoint(-1), Vector(0, 0, 0));

	// BEZIER handles come from the rest grid, not from moved points.
	lattice.SetInterpolationMode(CLatticeDeformer::BEZIER);
	// There are two handles per x cell on each of the (3 + 1) * (1 + 1) = 8 lines along x.
	ASSERT_EQ(lattice.m_CurveSegmentMidpointPositions.Count(), 2 * 1 * 8);
	EXPECT_VEC_NEAR(lattice.m_CurveSegmentMidpointPositions[2 * 3], Vector(100.0f / 3, 50, 0), 1e-4f);
	EXPECT_VEC_NEAR(lattice.m_CurveSegmentMidpointPositions[2 * 3 + 1], Vector(200.0f / 3, 50, 0), 1e-4f);
	lattice.SetInterpolationMode(CLatticeDeformer::LINEAR);
	// Leaving BEZIER discards the handles, and with them any edits made to them.
	EXPECT_EQ(lattice.m_CurveSegmentMidpointPositions.Count(), 0);

	// Rescaling: x and y double; the old z size 0 gives factor 1.
	lattice.SetInterpolationMode(CLatticeDeformer::BEZIER);
	lattice.SetControlPoint(5, Vector(10, 20, 4));
	// The true flag multiplies existing points and handles by new size / old size per axis. Here
	// that is (2, 2, 1), so (10, 20, 4) becomes (20, 40, 4); without the special factor, z would
	// divide by zero.
	lattice.SetSize(Vector(200, 100, 10), true);
	EXPECT_EQ(lattice.GetControlPoint(5), Vector(20, 40, 4));
	EXPECT_VEC_NEAR(lattice.m_CurveSegmentMidpointPositions[2 * 3], Vector(200.0f / 3, 100, 0), 1e-4f);
	// A negative component is stored as 0, which makes the lattice invalid just as the zero z size
	// did above.
	lattice.SetSize(Vector(-5, 1, 1), false);
	EXPECT_EQ(lattice.m_vSize.x, 0.0f);

	CUtlVector<Vector> points;
	lattice.GetControlPoints(points);
	EXPECT_EQ(points.Count(), 16);
	CUtlVector<Vector> few;
	few.AddToTail(Vector(7, 7, 7));
	// A shorter list overwrites the leading points and leaves the rest; the count stays tied to
	// the divisions.
	lattice.SetControlPoints(few);
	EXPECT_EQ(lattice.GetControlPoint(0), Vector(7, 7, 7));
	EXPECT_EQ(lattice.GetControlPointCount(), 16);

	EXPECT_EQ(lattice.FirstControlPoint(), 0);
	EXPECT_EQ(lattice.NextControlPoint(14), 15);
	// The value -1 ends the walk over the points, and an emptied lattice returns it at the start.
	EXPECT_EQ(lattice.NextControlPoint(15), -1);
	lattice.Reset();
	EXPECT_EQ(lattice.FirstControlPoint(), -1);
	EXPECT_EQ(lattice.m_LocalToWorld, g_IdentityTransform);
}

TEST(LatticeDeformer, NeighboursLinesAndPlanes)
{
	// nx 2, ny 2, nz 1: nl = 6, index = x * 6 + z * 3 + y.
	const CLatticeDeformer lattice = MakeLattice(Vector(10, 10, 10), 2, 2, 1, CLatticeDeformer::LINEAR);
	// In index terms a step along x is 6, along y 1 and along z 3. Steps must stop at the grid's
	// edge: 2 + 1 = 3 is a valid index but belongs to the next z layer, so stepping along y from 2
	// gives -1.
	EXPECT_EQ(lattice.GetNextControlPointAlongAxis(0, 0), 6);
	EXPECT_EQ(lattice.GetNextControlPointAlongAxis(12, 0), -1);
	EXPECT_EQ(lattice.GetNextControlPointAlongAxis(1, 1), 2);
	EXPECT_EQ(lattice.GetNextControlPointAlongAxis(2, 1), -1);
	EXPECT_EQ(lattice.GetNextControlPointAlongAxis(1, 2), 4);
	EXPECT_EQ(lattice.GetPrevControlPointAlongAxis(4, 2), 1);
	EXPECT_EQ(lattice.GetPrevControlPointAlongAxis(1, 2), -1);
	EXPECT_EQ(lattice.GetPrevControlPointAlongAxis(7, 0), 1);
	EXPECT_EQ(lattice.GetPrevControlPointAlongAxis(0, 1), -1);
	// Axes are 0 to 2; any neighbour asked for along axis 3 is reported as absent.
	EXPECT_EQ(lattice.GetNextControlPointAlongAxis(0, 3), -1);

	CUtlVector<int> out;
	// The line passes through the given point but is listed from its beginning: point 7 has x = 1,
	// and the result is 1, 7, 13.
	lattice.CollectLineControlPoints(7, 0, out);
	ASSERT_EQ(out.Count(), 3);
	EXPECT_EQ(out[0], 1);
	EXPECT_EQ(out[2], 13);
	lattice.CollectPlaneControlPoints(4, 2, 0, out); // (x, z): x outer, z inner
	const int xz[] = {1, 4, 7, 10, 13, 16};
	ASSERT_EQ(out.Count(), 6);
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(out[i], xz[i]);
	// Two equal axes span no plane. The list still held six entries, so the empty result also
	// shows that the output is cleared first.
	lattice.CollectPlaneControlPoints(0, 1, 1, out);
	EXPECT_EQ(out.Count(), 0);

	struct Case
	{
		int a, b, result, count, first;
	};
	const Case cases[] = {
	    {0, 8, 0, 0, -1}, // differ in x and y
	    {0, 0, 0, 0, -1}, // the same point
	    {0, 12, 1, 3, 0}, // x line through corners: three points
	    {0, 2, 1, 3, 0},  // y line
	    {7, 13, 2, 6, 1}, // x line with y = 1 strictly inside: the (x, z) plane
	    {0, 3, 2, 6, 0},  // z line of two points: the smaller of the (z, x) and (z, y) planes
	};
	for (const Case& c : cases)
	{
		// The result is 0 for no selection, 1 for a line and 2 for a plane. For 7 and 13, both at
		// y = 1 and z = 0, the line runs inside the y range, so the selection widens to the six
		// points with y = 1.
		EXPECT_EQ(lattice.CollectControlPointsBetween(c.a, c.b, out), c.result) << c.a << "-" << c.b;
		EXPECT_EQ(out.Count(), c.count) << c.a << "-" << c.b;
		if (c.first >= 0 && out.Count() > 0)
		{
			EXPECT_EQ(out[0], c.first);
		}
	}
}

TEST(LatticeDeformer, VertexArraysUseUndeformedPositions)
{
	// Column x = 1 moved from 5 to 9: segment 0 stretches x by 1.8, segment 1 squeezes it to 0.2.
	CLatticeDeformer lattice = MakeLattice(Vector(10, 10, 10), 2, 1, 1, CLatticeDeformer::LINEAR);
	// Cells are 5 long: x = 4 maps to 4 * 9 / 5 = 7.2, which lies beyond the rest boundary at 5.
	// Taking directions after the positions were overwritten would therefore pick the wrong cell.
	MoveColumn(lattice, 1, Vector(4, 0, 0));
	CUtlVector<Vector> positions, normals, tangents;
	positions.AddToTail(Vector(4, 0, 0));
	normals.AddToTail(Vector(1, 0, 0));
	tangents.AddToTail(Vector(1, 1, 0));
	lattice.DeformVertices(Identity(), &positions, &normals, &tangents);
	EXPECT_VEC_NEAR(positions[0], Vector(7.2f, 0, 0), 1e-4f);
	// Judged at x = 4 (stretch 1.8), not at the deformed 7.2 (squeeze 0.2).
	const float t = 1.0f / std::sqrt(1.8f * 1.8f + 1.0f);
	EXPECT_VEC_NEAR(tangents[0], Vector(1.8f * t, t, 0), 1e-4f);
	// The normal along x stays as it was: the inverse transpose shrinks it to 1 / 1.8 and
	// normalising restores its length.
	EXPECT_VEC_NEAR(normals[0], Vector(1, 0, 0), 1e-4f);

	// Normals follow the inverse transpose: a shear y += 0.5 x turns (0, 1, 0) into (-0.5, 1, 0).
	CLatticeDeformer shear = MakeLattice(Vector(10, 10, 10), 1, 1, 1, CLatticeDeformer::LINEAR);
	// Moving the far column by 5 over a length of 10 gives the slope 0.5, so the point at x = 3
	// rises by 1.5 to y = 4.5.
	MoveColumn(shear, 1, Vector(0, 5, 0));
	positions[0] = Vector(3, 3, 3);
	normals[0] = Vector(0, 1, 0);
	// The tangent array is optional; passing null leaves the other two to be deformed.
	shear.DeformVertices(Identity(), &positions, &normals, nullptr);
	EXPECT_VEC_NEAR(normals[0], Vector(-0.4472136f, 0.8944272f, 0), 1e-4f);
	EXPECT_VEC_NEAR(positions[0], Vector(3, 4.5f, 3), 1e-4f);

	// An invalid lattice leaves everything alone.
	CLatticeDeformer invalid;
	positions[0] = Vector(1, 2, 3);
	invalid.DeformVertices(Identity(), &positions, &normals, nullptr);
	EXPECT_EQ(positions[0], Vector(1, 2, 3));
}

TEST(LatticeDeformer, ObjectToWorldAndMatrices)
{
	// The lattice sits at (100, 0, 0); the object is placed there too, so object (4, 0, 0) is lattice (4, 0, 0).
	CLatticeDeformer lattice = MakeLattice(Vector(10, 10, 10), 2, 1, 1, CLatticeDeformer::LINEAR);
	MoveColumn(lattice, 1, Vector(4, 0, 0));
	lattice.SetLocalToWorld(CTransform(Vector(100, 0, 0), 1.0f, Quaternion()));
	matrix3x4_t objectToWorld = Identity();
	objectToWorld.SetColumn(3, Vector(100, 0, 0));
	const CLatticeDeformContext context(&lattice, objectToWorld);
	// The result comes back in object space: the 100 units of placement cancel out, and 4 * 1.8 =
	// 7.2.
	EXPECT_VEC_NEAR(context.DeformPoint(Vector(4, 0, 0)), Vector(7.2f, 0, 0), 1e-4f);

	// Matrix in place: unit columns, third column as a deformed normal.
	matrix3x4_t m = objectToWorld;
	m.SetColumn(0, Vector(2, 0, 0));
	m.SetColumn(1, Vector(0, 3, 0));
	m.SetColumn(2, Vector(0, 0, 4));
	m.SetColumn(3, Vector(1, 1, 1));
	// The fourth column is treated as a position, so (1, 1, 1) becomes (1.8, 1, 1). The other
	// columns lose their lengths 2, 3 and 4.
	lattice.DeformMatrixInPlace(objectToWorld, m);
	EXPECT_VEC_NEAR(m.GetColumn(0), Vector(1, 0, 0), 1e-5f);
	EXPECT_VEC_NEAR(m.GetColumn(1), Vector(0, 1, 0), 1e-5f);
	EXPECT_VEC_NEAR(m.GetColumn(2), Vector(0, 0, 1), 1e-5f);
	EXPECT_VEC_NEAR(m.GetOrigin(), Vector(1.8f, 1, 1), 1e-4f);

	// DeformMatrix keeps the column lengths.
	matrix3x4_t scaled = Identity();
	scaled.SetColumn(0, Vector(2, 0, 0));
	scaled.SetColumn(2, Vector(0, 0, 5));
	const matrix3x4_t d = context.DeformMatrix(scaled);
	EXPECT_VEC_NEAR(d.GetColumn(0), Vector(2, 0, 0), 1e-4f);
	EXPECT_VEC_NEAR(d.GetColumn(2), Vector(0, 0, 5), 1e-4f);

	const CTransform moved = context.DeformTransform(CTransform(Vector(4, 0, 0), 3.0f, Quaternion()));
	EXPECT_VEC_NEAR(moved.m_vPosition, Vector(7.2f, 0, 0), 1e-4f);
	// Scale is passed through as it is, even though the lattice stretches x here. The rotation
	// stays too, because a stretch along x turns none of the axes.
	EXPECT_EQ(moved.m_flScale, 3.0f);
	EXPECT_QUAT_NEAR(moved.m_orientation, Quaternion(), 1e-5f);

	// A disabled context returns its inputs, unnormalised.
	const CLatticeDeformContext off(nullptr, objectToWorld);
	EXPECT_EQ(off.DeformDirection(Vector(0, 0, 0), Vector(3, 0, 0)), Vector(3, 0, 0));
}

TEST(LatticeDeformer, DeformedBounds)
{
	CLatticeDeformer lattice = MakeLattice(Vector(10, 10, 10), 2, 1, 1, CLatticeDeformer::LINEAR);
	MoveColumn(lattice, 2, Vector(0, 0, 5));
	Vector mins(0, 0, 0), maxs(10, 10, 10);
	// The bounds are read and overwritten in place. Only the far end rises, so the maximum z
	// becomes 10 + 5 = 15 while the minimum stays at the unmoved end.
	lattice.ComputeDeformedBounds(Identity(), mins, maxs);
	EXPECT_VEC_NEAR(mins, Vector(0, 0, 0), 1e-4f);
	EXPECT_VEC_NEAR(maxs, Vector(10, 10, 15), 1e-4f);

	CLatticeDeformer invalid;
	Vector lo(-1, -2, -3), hi(4, 5, 6);
	invalid.ComputeDeformedBounds(Identity(), lo, hi);
	EXPECT_EQ(lo, Vector(-1, -2, -3));
	EXPECT_EQ(hi, Vector(4, 5, 6));

	CUtlVector<Vector> out;
	AppendPointsAlongSegment(Vector(0, 0, 0), Vector(4, 0, 0), 0, out);
	EXPECT_EQ(out.Count(), 0);
	AppendPointsAlongSegment(Vector(0, 0, 0), Vector(4, 0, 0), 1, out);
	ASSERT_EQ(out.Count(), 1);
	EXPECT_EQ(out[0], Vector(2, 0, 0));
	// The function appends without clearing. One point lands in the middle of the segment, while
	// three reach its end, so out[3] is the last of the new ones at x = 4.
	AppendPointsAlongSegment(Vector(0, 0, 0), Vector(4, 0, 0), 3, out);
	ASSERT_EQ(out.Count(), 4);
	EXPECT_EQ(out[3], Vector(4, 0, 0));
}

TEST(LatticeDeformer, InconsistentArraysDisableEvaluation)
{
	CLatticeDeformer lattice = MakeLattice(Vector(10, 10, 10), 2, 1, 1, CLatticeDeformer::BEZIER);
	// Removing three of the 2 * 2 * 4 = 16 handles breaks the match with the divisions. Evaluation
	// has to be switched off then, or it would index past the array.
	lattice.m_CurveSegmentMidpointPositions.RemoveMultipleFromTail(3);
	EXPECT_FALSE(CLatticeDeformContext(&lattice, Identity()).IsEnabled());
	lattice.RebuildCurveSegmentMidpoints();
	// The points are checked in the same way: 11 instead of 3 * 2 * 2 = 12 disables the context,
	// and adding one back enables it again.
	lattice.m_ControlPointPositions.RemoveMultipleFromTail(1);
	EXPECT_FALSE(CLatticeDeformContext(&lattice, Identity()).IsEnabled());
	lattice.m_ControlPointPositions.AddToTail(Vector(10, 10, 10));
	EXPECT_TRUE(CLatticeDeformContext(&lattice, Identity()).IsEnabled());
}

// A size component that is no number or infinite (a damaged lattice node) gives no box: as a valid lattice every
// deformed point came out NaN, and whether it counted as valid depended on which axis held the NaN. Such a lattice
// is invalid whatever the axis and deforms nothing, as a zero size does.
TEST(LatticeDeformer, SizeWithoutFiniteExtentIsInvalid)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const Vector point(10, 20, 30), normal(0, 0, 1);
	for (int axis = 0; axis < 3; ++axis)
	{
		for (const float bad : {nan, inf, -inf})
		{
			SCOPED_TRACE(testing::Message() << "axis " << axis << " size " << bad);
			Vector size(100, 100, 100);
			size[axis] = bad;
			for (int mode = 0; mode <= 3; ++mode)
			{
				// The grid is first built at a finite size, so its points and handles are sound
				// and the size written afterwards is the only thing that can make the lattice
				// invalid.
				CLatticeDeformer lattice = MakeLattice(Vector(100, 100, 100), 2, 2, 2, mode);
				lattice.m_vSize = size;
				EXPECT_FALSE(lattice.IsValid()) << "mode " << mode;
				const CLatticeDeformContext context(&lattice, Identity());
				EXPECT_FALSE(context.IsEnabled());
				EXPECT_EQ(context.DeformPoint(point), point);

				CUtlVector<Vector> positions, normals;
				positions.AddToTail(point);
				normals.AddToTail(normal);
				lattice.DeformVertices(Identity(), &positions, &normals, nullptr);
				EXPECT_EQ(positions[0], point);
				EXPECT_EQ(normals[0], normal);
			}
		}
	}
	// Negative sizes stay valid: the rule is on the magnitude.
	CLatticeDeformer negative = MakeLattice(Vector(100, 100, 100), 2, 2, 2, CLatticeDeformer::LINEAR);
	// The field is written directly because SetSize would store 0 for a negative component.
	negative.m_vSize = Vector(100, -100, 100);
	EXPECT_TRUE(negative.IsValid());
}

TEST(LatticeDeformer, InterpolationModeFromKV3)
{
	struct Case
	{
		const char* text;
		int32 mode;
		const char* message;
	};
	// Letter case does not matter in names. CATMULL_ROM with a double L yields 0 without a
	// message, while mode 2 is displayed with a single L. Numbers pass through unclamped, as 7
	// shows, and a fraction is cut to 2 and reported. A null message means that nothing may be
	// reported.
	const Case cases[] = {
	    {"\"bezier\"", 3, nullptr},
	    {"\"B_Spline\"", 1, nullptr},
	    {"\"CATMULL_ROM\"", 0, nullptr},
	    {"true", 1, nullptr},
	    {"2", 2, nullptr},
	    {"7", 7, nullptr},
	    {"2.5", 2, "Cast of 2.5 loses value information (returning 2)\n"},
	    {"null", 0, nullptr},
	    {"{ a = 1 }", 0, "Unsupported KV3 basic type 'table' (9)!"},
	};
	for (const Case& c : cases)
	{
		KeyValues3 root;
		CUtlString text, error;
		text.Format("{ v = %s }", c.text);
		ASSERT_TRUE(LoadKV3Text_NoHeader(&root, &error, text.Get())) << c.text;
		CollectingListener listener;
		EXPECT_EQ(LatticeInterpolationModeFromKV3(root.FindMemberNoHint("v"), &listener), c.mode) << c.text;
		if (c.message)
		{
			ASSERT_EQ(listener.m_Messages.size(), 1u) << c.text;
			EXPECT_EQ(listener.m_Messages[0], c.message);
		}
		else
		{
			EXPECT_TRUE(listener.m_Messages.empty()) << c.text;
		}
	}
	EXPECT_EQ(LatticeInterpolationModeFromKV3(nullptr), 0);
	EXPECT_STREQ(LatticeInterpolationModeDisplayName(2), "Catmul-Rom");
	EXPECT_STREQ(LatticeBendAxisToString(1), "Z");
}

TEST(LatticeDeformer, KV3RoundTrip)
{
	CLatticeDeformer lattice = MakeLattice(Vector(40, 20, 10), 3, 2, 1, CLatticeDeformer::BEZIER);
	lattice.SetLocalToWorld(CTransform(Vector(1, 2, 3), 2.5f, Quaternion(0, 0.6f, 0, 0.8f)));
	lattice.SetControlPoint(4, Vector(-1, 7.25f, 3));
	// A handle off the rest grid shows that loading takes the stored handles; rebuilding them from
	// the divisions would lose this value.
	lattice.m_CurveSegmentMidpointPositions[5] = Vector(9, 9, 9);

	KeyValues3 table;
	CUtlString error;
	ASSERT_TRUE(lattice.SaveToKV3(&table, &error)) << error.Get();
	EXPECT_STREQ(table.GetMemberNameText(0), "m_LocalToWorld");
	EXPECT_EQ(table.FindMemberNoHint("m_LocalToWorld")->GetSubType(), KV3_SUBTYPE_TRANSFORM);
	EXPECT_STREQ(table.GetMemberString("m_nInterpolationMode"), "BEZIER");
	CUtlString text;
	// Going through text and not just the table also tests that the floats survive being printed
	// and parsed, since the comparisons below are exact.
	ASSERT_TRUE(SaveKV3Text_NoHeader(&table, &error, &text));
	KeyValues3 parsed;
	ASSERT_TRUE(LoadKV3Text_NoHeader(&parsed, &error, text.Get()));

	CLatticeDeformer back;
	ASSERT_TRUE(back.LoadFromKV3(&parsed, &error)) << error.Get();
	EXPECT_EQ(back.m_LocalToWorld, lattice.m_LocalToWorld);
	EXPECT_EQ(back.m_vSize, lattice.m_vSize);
	EXPECT_EQ(back.m_vNumDivisions, lattice.m_vNumDivisions);
	EXPECT_EQ(back.m_nInterpolationMode, CLatticeDeformer::BEZIER);
	ASSERT_EQ(back.GetControlPointCount(), lattice.GetControlPointCount());
	for (int i = 0; i < back.GetControlPointCount(); ++i)
		EXPECT_EQ(back.GetControlPoint(i), lattice.GetControlPoint(i));
	ASSERT_EQ(back.m_CurveSegmentMidpointPositions.Count(), lattice.m_CurveSegmentMidpointPositions.Count());
	EXPECT_EQ(back.m_CurveSegmentMidpointPositions[5], Vector(9, 9, 9));

	// An empty lattice round-trips too; out-of-range modes are saved as numbers.
	CLatticeDeformer empty;
	empty.m_nInterpolationMode = 9;
	KeyValues3 emptyTable;
	ASSERT_TRUE(empty.SaveToKV3(&emptyTable));
	EXPECT_EQ(emptyTable.GetMemberInt("m_nInterpolationMode"), 9);
	// The target still holds the earlier lattice, so loading an empty one must drop its points and
	// handles too.
	ASSERT_TRUE(back.LoadFromKV3(&emptyTable, &error)) << error.Get();
	EXPECT_EQ(back.GetControlPointCount(), 0);
	EXPECT_EQ(back.m_nInterpolationMode, 9);

	KeyValues3 taken;
	taken.SetToEmptyTable();
	// A member that already exists under one of the lattice's names makes saving fail with a
	// message naming it, so existing data is not silently replaced.
	taken.SetMemberInt("m_vSize", 1);
	EXPECT_FALSE(empty.SaveToKV3(&taken, &error));
	EXPECT_STREQ(error.Get(), "Double-save to Member 'm_vSize'");
}

TEST(LatticeDeformer, KV3LoaderChecksCountsAndForms)
{
	struct Case
	{
		const char* text;
		bool ok;
		const char* error;
	};
	// The BEZIER case needs 2 handles * 1 cell * 4 lines = 8. Divisions out of range are refused
	// here, whereas SetNumDivisions clamps them. The last case shows that vectors may also be
	// written as strings and the mode as a number.
	const Case cases[] = {
	    // Two divisions along x need 3 * 2 * 2 = 12 points.
	    {"{ m_vSize = [ 10.0, 10.0, 10.0 ] m_vNumDivisions = [ 2, 1, 1 ] m_nInterpolationMode = \"LINEAR\" "
	     "m_ControlPointPositions = [ [ 0.0, 0.0, 0.0 ] ] }",
	     false, "Lattice holds 1 control points where its divisions need 12"},
	    {"{ m_vSize = [ 10.0, 10.0, 10.0 ] m_vNumDivisions = [ 1, 1, 1 ] m_nInterpolationMode = \"BEZIER\" "
	     "m_ControlPointPositions = [ [0.0,0.0,0.0], [0.0,0.0,0.0], [0.0,0.0,0.0], [0.0,0.0,0.0], [0.0,0.0,0.0], "
	     "[0.0,0.0,0.0], [0.0,0.0,0.0], [0.0,0.0,0.0] ] m_CurveSegmentMidpointPositions = [ [0.0,0.0,0.0] ] }",
	     false, "Lattice holds 1 curve handles where its divisions need 8"},
	    {"{ m_vSize = [ 10.0, 10.0, 10.0 ] m_vNumDivisions = [ 1, 4, 1 ] }", false,
	     "Lattice divisions (1, 4, 1) are out of range"},
	    {"{ m_vSize = [ 10.0, 10.0, 10.0 ] m_vNumDivisions = [ 1, 1, -1 ] }", false,
	     "Lattice divisions (1, 1, -1) are out of range"},
	    {"{ m_vSize = \"10 10 10\" m_vNumDivisions = \"1 1 1\" m_nInterpolationMode = 1 "
	     "m_ControlPointPositions = [ [0.0,0.0,0.0], [0.0,0.0,0.0], [0.0,0.0,0.0], [0.0,0.0,0.0], [0.0,0.0,0.0], "
	     "[0.0,0.0,0.0], [0.0,0.0,0.0], [0.0,0.0,0.0] ] }",
	     true, ""},
	};
	for (const Case& c : cases)
	{
		KeyValues3 root;
		CUtlString error;
		ASSERT_TRUE(LoadKV3Text_NoHeader(&root, &error, c.text)) << c.text;
		CLatticeDeformer lattice;
		error.Set("");
		EXPECT_EQ(lattice.LoadFromKV3(&root, &error), c.ok) << c.text;
		EXPECT_STREQ(error.Get(), c.error);
		if (!c.ok)
		{
			// A refused load leaves no half-filled lattice behind: the points are gone and the
			// lattice is invalid.
			EXPECT_EQ(lattice.GetControlPointCount(), 0);
			EXPECT_FALSE(lattice.IsValid());
		}
		else
		{
			EXPECT_EQ(lattice.m_vSize, Vector(10, 10, 10));
			EXPECT_EQ(lattice.m_nInterpolationMode, CLatticeDeformer::B_SPLINE);
		}
	}

	// Transforms: seven floats read with scale 1; eight with a zero scale read as 1; absent: zero rotation.
	KeyValues3 root;
	CUtlString error;
	ASSERT_TRUE(LoadKV3Text_NoHeader(&root, &error, "{ m_LocalToWorld = [ 1.0, 2.0, 3.0, 0.0, 0.0, 0.0, 1.0 ] }"));
	CLatticeDeformer lattice;
	lattice.LoadFromKV3(&root, &error);
	EXPECT_EQ(lattice.m_LocalToWorld, CTransform(Vector(1, 2, 3), 1.0f, Quaternion(0, 0, 0, 1)));
	// With eight floats the fourth is the scale and the quaternion moves to the last four; with
	// seven the quaternion follows the position directly.
	ASSERT_TRUE(LoadKV3Text_NoHeader(&root, &error, "{ m_LocalToWorld = [ 1.0, 2.0, 3.0, 0.0, 0.0, 0.0, 0.0, 1.0 ] }"));
	lattice.LoadFromKV3(&root, &error);
	EXPECT_EQ(lattice.m_LocalToWorld.m_flScale, 1.0f);
	ASSERT_TRUE(LoadKV3Text_NoHeader(&root, &error, "{ }"));
	lattice.LoadFromKV3(&root, &error);
	// The lattice is reused from the previous load, so an absent member resets the transform
	// instead of keeping the old position.
	EXPECT_EQ(lattice.m_LocalToWorld, CTransform(Vector(0, 0, 0), 1.0f, Quaternion(0, 0, 0, 0)));

	KeyValues3 notTable;
	notTable.SetToEmptyArray();
	CollectingListener listener;
	// The failure is reported twice, through the error string and once to the listener, and the
	// divisions end up as zeros.
	EXPECT_FALSE(lattice.LoadFromKV3(&notTable, &error, &listener));
	EXPECT_STREQ(error.Get(), "Class data is a 'array', not a table\n");
	ASSERT_EQ(listener.m_Messages.size(), 1u);
	EXPECT_EQ(lattice.m_vNumDivisions, Vec3D<int32>(0, 0, 0));
}

TEST(BendLattice, NonFiniteAndHugeAnglesStayBounded)
{
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case
	{
		float angle;
		int segments;
		bool straight;
	};
	// Not a number or infinite: no bend, one division. Past the cap: the division count stops growing.
	const Case cases[] = {{nan, 1, true}, {inf, 1, true}, {-inf, 1, true}, {5760, 64, false}, {1e9f, 64, false},
		{-3e38f, 64, false}};
	// One division covers up to 90 degrees, so 5760 degrees reach the cap exactly: 5760 / 90 = 64.
	// Larger angles in either direction stay at 64, which bounds the memory used.
	for (const Case& c : cases)
	{
		CLatticeDeformer lattice;
		lattice.SetSize(Vector(100, 10, 10), false);
		lattice.MakeBend(CLatticeDeformer::BEND_AXIS_Y, c.angle, 0.5f, 0.0f, Vector(1, 1, 1));
		EXPECT_EQ(lattice.m_vNumDivisions, Vec3D<int32>(c.segments, 1, 1)) << c.angle;
		EXPECT_EQ(lattice.GetControlPointCount(), 4 * (c.segments + 1));
		CUtlVector<Vector> p;
		p.AddToTail(Vector(30, 4, 6));
		lattice.DeformLocalPoints(p);
		if (c.straight)
		{
			EXPECT_VEC_NEAR(p[0], Vector(30, 4, 6), 1e-3f);
		}
		for (int k = 0; k < lattice.GetControlPointCount(); ++k)
		{
			const Vector q = lattice.GetControlPoint(k);
			EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z)) << c.angle;
		}
	}
}

TEST(BendLattice, SegmentCountsAndStraightCases)
{
	struct Case
	{
		float angle;
		int segments;
	};
	// The count is |angle| / 90 rounded up, with a minimum of 1: 90 still fits one cubic, 90.5
	// needs two and -360 needs four.
	const Case cases[] = {{0, 1}, {0.05f, 1}, {90, 1}, {90.5f, 2}, {180, 2}, {270, 3}, {-360, 4}};
	for (const Case& c : cases)
	{
		CLatticeDeformer lattice;
		lattice.SetSize(Vector(100, 10, 10), false);
		lattice.MakeBend(CLatticeDeformer::BEND_AXIS_Y, c.angle, 0.0f, 0.0f, Vector(1, 1, 1));
		EXPECT_EQ(lattice.m_vNumDivisions, Vec3D<int32>(c.segments, 1, 1)) << c.angle;
		EXPECT_EQ(lattice.m_nInterpolationMode, CLatticeDeformer::BEZIER);
		EXPECT_EQ(lattice.GetControlPointCount(), 4 * (c.segments + 1));
		EXPECT_EQ(lattice.m_CurveSegmentMidpointPositions.Count(), 8 * c.segments);
		// At 0.05 degrees the radius would be about 114592, and a real arc would shift x = 30 by
		// 900 / (2 * 114592) = 0.004. That exceeds the tolerance, so such an angle has to be
		// treated as straight.
		if (std::fabs(c.angle) < 0.1f)
		{
			CUtlVector<Vector> p;
			p.AddToTail(Vector(30, 4, 6));
			lattice.DeformLocalPoints(p);
			EXPECT_VEC_NEAR(p[0], Vector(30, 4, 6), 1e-3f);
		}
	}
}

TEST(BendLattice, HalfCircleAboutY)
{
	CLatticeDeformer lattice;
	lattice.SetSize(Vector(100, 10, 10), false);
	lattice.MakeBend(CLatticeDeformer::BEND_AXIS_Y, 180, 0.0f, 0.0f, Vector(1, 1, 1));
	const float r = 100.0f / (180.0f * 0.017453292f); // the arc keeps the box's length
	// Lines j: 0 (y 0, z 0), 1 (y 10, z 0), 2 (y 0, z 10), 3 (y 10, z 10); index x * 4 + j.
	EXPECT_VEC_NEAR(lattice.GetControlPoint(0), Vector(0, 0, 0), 1e-4f);
	// Point 4 is the start of the second 90 degree segment. A quarter turn about (0, 0, -r) takes
	// the origin to (r, 0, -r), and the next quarter takes it to (0, 0, -2r).
	EXPECT_VEC_NEAR(lattice.GetControlPoint(4), Vector(r, 0, -r), 1e-3f);
	EXPECT_VEC_NEAR(lattice.GetControlPoint(8), Vector(0, 0, -2 * r), 1e-3f);
	EXPECT_VEC_NEAR(lattice.GetControlPoint(3), Vector(0, 10, 10), 1e-4f);
	// After the half turn the cross-section is upside down, so the line that was 10 above the
	// bottom one now lies 10 below it.
	EXPECT_VEC_NEAR(lattice.GetControlPoint(11), Vector(0, 10, -2 * r - 10), 1e-3f);

	CUtlVector<Vector> p;
	p.AddToTail(Vector(50, 0, 0));
	p.AddToTail(Vector(25, 0, 0));
	p.AddToTail(Vector(0, 0, 0));
	lattice.DeformLocalPoints(p);
	EXPECT_VEC_NEAR(p[0], Vector(r, 0, -r), 1e-3f);
	// Between control points the cubic stays on the circle about (0, 0, -r) to well within 0.1%.
	EXPECT_NEAR((p[1] - Vector(0, 0, -r)).Length(), r, r * 1e-3f);
	EXPECT_VEC_NEAR(p[2], Vector(0, 0, 0), 1e-4f);
}

TEST(BendLattice, BendPointNegativeAngleAndScale)
{
	// Bend point 1 keeps the end in place.
	CLatticeDeformer end;
	end.SetSize(Vector(100, 10, 10), false);
	end.MakeBend(CLatticeDeformer::BEND_AXIS_Z, 90, 1.0f, 0.0f, Vector(1, 1, 1));
	// With one segment, points 4 to 7 form the far end; they keep their rest positions while the
	// start swings round.
	EXPECT_VEC_NEAR(end.GetControlPoint(4), Vector(100, 0, 0), 1e-3f);
	EXPECT_VEC_NEAR(end.GetControlPoint(7), Vector(100, 10, 10), 1e-3f);

	// Bend point 0.5 keeps the middle and bends both halves alike.
	CLatticeDeformer mid;
	mid.SetSize(Vector(100, 10, 10), false);
	mid.MakeBend(CLatticeDeformer::BEND_AXIS_Y, 180, 0.5f, 0.0f, Vector(1, 1, 1));
	const float r = 100.0f / (180.0f * 0.017453292f);
	EXPECT_VEC_NEAR(mid.GetControlPoint(4), Vector(50, 0, 0), 1e-3f);
	// Each half turns by 90 degrees away from the fixed middle, so both ends lie r to the side and
	// r below it.
	EXPECT_VEC_NEAR(mid.GetControlPoint(0), Vector(50 - r, 0, -r), 1e-3f);
	EXPECT_VEC_NEAR(mid.GetControlPoint(8), Vector(50 + r, 0, -r), 1e-3f);

	// -360: four segments the other way; the inner edge (now the top line) keeps the requested radius.
	CLatticeDeformer full;
	full.SetSize(Vector(100, 10, 10), false);
	full.MakeBend(CLatticeDeformer::BEND_AXIS_Y, -360, 0.0f, 0.0f, Vector(1, 1, 1));
	const float inner = 100.0f / (360.0f * 0.017453292f);
	// The start stays at z = 0 and z = 10, so the centre lies one inner radius above the top line,
	// at 15.915 + 10 = 25.915. The bottom line therefore has the larger radius.
	const Vector centre(0, 0, inner + 10.0f);
	for (int x = 0; x <= 4; ++x)
	{
		EXPECT_NEAR((full.GetControlPoint(4 * x + 2) - Vector(0, 0, centre.z)).Length(), inner, 1e-3f) << x;
		EXPECT_NEAR((full.GetControlPoint(4 * x + 0) - Vector(0, 0, centre.z)).Length(), inner + 10.0f, 1e-3f) << x;
	}
	EXPECT_VEC_NEAR(full.GetControlPoint(0), Vector(0, 0, 0), 1e-3f);
	EXPECT_VEC_NEAR(full.GetControlPoint(2), Vector(0, 0, 10), 1e-3f);

	// The scale multiplies the generated points; an explicit radius is used as given.
	CLatticeDeformer scaled;
	scaled.SetSize(Vector(100, 10, 10), false);
	scaled.MakeBend(CLatticeDeformer::BEND_AXIS_Y, 90, 0.0f, 20.0f, Vector(2, 1, 1));
	// Unscaled, a quarter turn at radius 20 ends at (20, 0, -20); the scale of 2 along x makes it
	// (40, 0, -20).
	EXPECT_VEC_NEAR(scaled.GetControlPoint(4), Vector(40, 0, -20), 1e-3f);
}

TEST(BendLattice, MidpointDeformer)
{
	matrix3x4_t identity = Identity();
	for (bool two : {false, true})
	{
		CLatticeDeformer lattice;
		lattice.SetSize(Vector(100, 10, 20), false);
		lattice.SetLocalToWorld(CTransform(Vector(10, 0, 0), 2.0f, Quaternion()));
		// The returned point is the deformed box centre in world space: (10, 0, 0) + 2 * (50, 5,
		// 10) = (110, 10, 20).
		EXPECT_VEC_NEAR(lattice.MakeMidpointDeformer(identity, two), Vector(110, 10, 20), 1e-3f) << two;
		EXPECT_EQ(lattice.m_vNumDivisions, Vec3D<int32>(two ? 2 : 1, 1, 1));
		CUtlVector<Vector> p;
		p.AddToTail(Vector(30, 4, 6));
		lattice.DeformLocalPoints(p);
		EXPECT_VEC_NEAR(p[0], Vector(30, 4, 6), 1e-3f);
	}
	matrix3x4_t up = Identity();
	up.SetColumn(3, Vector(0, 0, 10));
	CLatticeDeformer two;
	two.SetSize(Vector(100, 10, 20), false);
	// With two divisions there is a middle column that takes the whole move, so the centre rises
	// from z = 10 to 20 while the end columns stay.
	EXPECT_VEC_NEAR(two.MakeMidpointDeformer(up, true), Vector(50, 5, 20), 1e-3f);
	EXPECT_VEC_NEAR(two.GetControlPoint(4), Vector(50, 0, 10), 1e-4f);
	EXPECT_VEC_NEAR(two.GetControlPoint(0), Vector(0, 0, 0), 1e-4f);
	CLatticeDeformer one;
	one.SetSize(Vector(100, 10, 20), false);
	// Handles carry 0.75 of the move to the curve's middle.
	EXPECT_VEC_NEAR(one.MakeMidpointDeformer(up, false), Vector(50, 5, 17.5f), 1e-3f);
	EXPECT_VEC_NEAR(one.GetControlPoint(4), Vector(100, 0, 0), 1e-4f);
}
