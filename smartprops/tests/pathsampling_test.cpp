// Path placement sampling: spacing along a straight path, start offsets, path offsets, degenerate inputs, the bound
// on fine samples, projected distances and the frames; the frames at the control points; and appending to an
// element path.
#include <gtest/gtest.h>
#include <mathlib/pathcurve.h>
#include <smartprops/smartproppathsampling.h>
#include <smartprops/smartpropplaceonpath.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Two control points with spline interpolation give a straight run from a to b. The tests count on
// the parameter growing evenly with distance: on the path from x -100 to 100, x -50 is 50 of 200
// units along and so has parameter 0.25.
CPathCurve StraightPath(const Vector& a, const Vector& b)
{
	CPathCurve path;
	const Vector points[2] = {a, b};
	path.BuildFromPositions(points, 2, PATH_INTERPOLATION_SPLINE);
	return path;
}

// m_X and m_Parameters are read with the same index, one entry for each expected placement, so
// they must be equally long. Only the length of m_X is checked against the output.
struct SampleCase_t
{
	const char* m_pszWhat;
	float m_flOffset;
	// The first component shifts placements sideways, with positive values to the left (+y on a
	// path running along +x). The second shifts them along the up direction.
	Vector2D m_PathOffset;
	std::vector<float> m_X;
	std::vector<float> m_Parameters;
	// One y and one z serve for the whole row, because the path runs along x and a path offset
	// moves all its placements by the same amount.
	float m_flY;
	float m_flZ;
};

TEST(SmartPropPathSampling, StraightPathSpacingOffsetsAndPathOffsets)
{
	const CPathCurve path = StraightPath(Vector{-100, 0, 0}, Vector{100, 0, 0});
	// The path is 200 long and the spacing 50, so starting at 0 gives five placements, both ends
	// included. Starting at 25 gives distances 25, 75, 125 and 175: x is -100 plus the distance,
	// and the parameter is the distance over 200, as in 25 / 200 = 0.125. An offset of 300 lies
	// past the end and counts as 0.
	const SampleCase_t cases[] = {
		{"from the start", 0, {0, 0}, {-100, -50, 0, 50, 100}, {0, 0.25f, 0.5f, 0.75f, 1}, 0, 0},
		{"offset 25 along the path", 25, {0, 0}, {-75, -25, 25, 75}, {0.125f, 0.375f, 0.625f, 0.875f}, 0, 0},
		{"an offset past the end starts at the start", 300, {0, 0}, {-100, -50, 0, 50, 100}, {0, 0.25f, 0.5f, 0.75f, 1}, 0, 0},
		{"path offset to the left", 0, {10, 0}, {-100, -50, 0, 50, 100}, {0, 0.25f, 0.5f, 0.75f, 1}, 10, 0},
		{"path offset upwards", 0, {0, 5}, {-100, -50, 0, 50, 100}, {0, 0.25f, 0.5f, 0.75f, 1}, 0, 5},
	};
	// Path and up direction are at right angles and the path never bends, so carrying the up along
	// the path or holding it fixed must give the same frames. One table therefore serves both
	// settings.
	for (const bool fixedUp : {false, true})
	{
		for (const SampleCase_t& c : cases)
		{
			SCOPED_TRACE(c.m_pszWhat);
			SCOPED_TRACE(fixedUp ? "fixed up" : "transported up");
			CUtlVector<SmartPropPathPlacement_t> out;
			SamplePathPlacements(CTransform(), c.m_flOffset, 50.0f, false, fixedUp, Vector{0, 0, 1}, c.m_PathOffset, path, out);
			// This has to stop the test on a mismatch, since the loop below runs to the output's
			// count and indexes the expected vectors with it.
			ASSERT_EQ(size_t(out.Count()), c.m_X.size());
			for (int i = 0; i < out.Count(); ++i)
			{
				const CTransform& t = out[i].m_Transform;
				EXPECT_NEAR(t.m_vPosition.x, c.m_X[i], 1e-3f) << i;
				EXPECT_NEAR(t.m_vPosition.y, c.m_flY, 1e-3f) << i;
				EXPECT_NEAR(t.m_vPosition.z, c.m_flZ, 1e-3f) << i;
				EXPECT_NEAR(out[i].m_flPathParameter, c.m_Parameters[i], 1e-5f) << i;
				EXPECT_NEAR(t.m_flScale, 1.0f, 1e-5f);
				// +X forward, +Z up: the identity rotation (either sign of the quaternion).
				EXPECT_NEAR(std::fabs(t.m_orientation.w), 1.0f, 1e-4f) << i;
			}
		}
	}
}

TEST(SmartPropPathSampling, DegenerateAndUnboundedInputsPlaceNothing)
{
	const CPathCurve path = StraightPath(Vector{-100, 0, 0}, Vector{100, 0, 0});
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// Samples are taken at a tenth of the spacing, which is how 1e-4 on a path of 200 comes to 200
	// / 1e-5 = 20 million. That spacing is a valid number and is refused only for the work it
	// would cause; the others are zero, tiny, negative or no number.
	const float spacings[] = {0.0f, 1.1920929e-7f, -5.0f, nan, 1e-4f /* 20 million fine samples */};
	for (const float spacing : spacings)
	{
		CUtlVector<SmartPropPathPlacement_t> out;
		out.AddToTail(); // the list is emptied whatever happens
		SamplePathPlacements(CTransform(), 0.0f, spacing, false, false, Vector{0, 0, 1}, Vector2D{0, 0}, path, out);
		EXPECT_EQ(out.Count(), 0) << spacing;
	}
	CUtlVector<SmartPropPathPlacement_t> out;
	// A curve that was never built has nothing to step along, so not even a start placement may
	// come out.
	SamplePathPlacements(CTransform(), 0.0f, 10.0f, false, false, Vector{0, 0, 1}, Vector2D{0, 0}, CPathCurve(), out);
	EXPECT_EQ(out.Count(), 0);
	// Just inside the bound the placements are still made.
	SamplePathPlacements(CTransform(), 0.0f, 200.0f * 10.0f / (SMARTPROP_MAX_PATH_FINE_SAMPLES - 1), false, false,
		Vector{0, 0, 1}, Vector2D{0, 0}, path, out);
	// The spacing above makes the fine step 200 / (bound - 1), so the path takes exactly the
	// permitted number of samples, counting both ends. Every tenth sample or so becomes a
	// placement, so more than 1000 placements also needs the bound to stay above roughly ten
	// thousand.
	EXPECT_GT(out.Count(), 1000);
}

// Ordered comparisons with NaN are false, so a measured distance that is NaN can't count as having
// reached the spacing. The sampler must still come to an end and keep the placement it makes at
// the start.
TEST(SmartPropPathSampling, ADistanceThatIsNoNumberPlacesOnlyTheStart)
{
	const CPathCurve path = StraightPath(Vector{-100, 0, 0}, Vector{100, 0, 0});
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct NoNumberCase_t
	{
		const char* m_pszWhat;
		bool m_bProjected;
		Vector m_Up;
		Vector2D m_PathOffset;
	};
	// NaN reaches the measured distance by two routes: through a path offset that shifts the
	// points being measured, or through the up direction that a projected distance is measured
	// against.
	const NoNumberCase_t cases[] = {
		{"path offset to the side", false, Vector{0, 0, 1}, Vector2D{nan, 0}},
		{"path offset upwards", false, Vector{0, 0, 1}, Vector2D{0, nan}},
		{"projected on an up direction", true, Vector{nan, nan, nan}, Vector2D{0, 0}},
	};
	for (const NoNumberCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		CUtlVector<SmartPropPathPlacement_t> out;
		SamplePathPlacements(CTransform(), 0.0f, 50.0f, c.m_bProjected, false, c.m_Up, c.m_PathOffset, path, out);
		ASSERT_EQ(out.Count(), 1);
		EXPECT_EQ(out[0].m_flPathParameter, 0.0f);
	}
	// The projected case keeps the start where the path begins.
	CUtlVector<SmartPropPathPlacement_t> out;
	// The position is checked for this case alone. With a NaN path offset the placement's own
	// position may be no number, while here the up direction only affects how distance is
	// measured.
	SamplePathPlacements(CTransform(), 0.0f, 50.0f, true, false, Vector{nan, nan, nan}, Vector2D{0, 0}, path, out);
	ASSERT_EQ(out.Count(), 1);
	EXPECT_NEAR(out[0].m_Transform.m_vPosition.x, -100.0f, 1e-3f);
}

TEST(SmartPropPathSampling, APathShorterThanATenthOfTheSpacingGivesOnePlacementAtItsStart)
{
	// The path is 4 long and a tenth of the spacing is 5, so not a single fine step fits. The
	// start must be placed all the same.
	const CPathCurve path = StraightPath(Vector{0, 0, 0}, Vector{4, 0, 0});
	CUtlVector<SmartPropPathPlacement_t> out;
	SamplePathPlacements(CTransform(), 0.0f, 50.0f, false, false, Vector{0, 0, 1}, Vector2D{0, 0}, path, out);
	ASSERT_EQ(out.Count(), 1);
	EXPECT_NEAR(out[0].m_Transform.m_vPosition.x, 0.0f, 1e-5f);
	EXPECT_EQ(out[0].m_flPathParameter, 0.0f);
}

TEST(SmartPropPathSampling, TheFrameTransformMovesAndTurnsThePlacements)
{
	const CPathCurve path = StraightPath(Vector{0, 0, 0}, Vector{100, 0, 0});
	// Turned 90 degrees about z and moved: the path runs along +y from (10, 20, 30).
	const float h = std::sqrt(0.5f);
	// The quaternion is given as x, y, z, w; a quarter turn has a half angle of 45 degrees, whose
	// sine and cosine are both h. The path's end (100, 0, 0) turns to (0, 100, 0) and then moves
	// to (10, 120, 30), which is what the last placement is checked against.
	const CTransform frame(Vector{10, 20, 30}, 1.0f, Quaternion(0, 0, h, h));
	CUtlVector<SmartPropPathPlacement_t> out;
	SamplePathPlacements(frame, 0.0f, 50.0f, false, true, Vector{0, 0, 1}, Vector2D{0, 0}, path, out);
	ASSERT_EQ(out.Count(), 3);
	EXPECT_NEAR(out[2].m_Transform.m_vPosition.x, 10.0f, 1e-3f);
	EXPECT_NEAR(out[2].m_Transform.m_vPosition.y, 120.0f, 1e-3f);
	EXPECT_NEAR(out[2].m_Transform.m_vPosition.z, 30.0f, 1e-3f);
	// The frame must turn the orientations as well as the positions, so a placement's forward axis
	// follows the turned path along +y.
	const Vector forward = QuaternionRotate(out[1].m_Transform.m_orientation, Vector{1, 0, 0});
	EXPECT_NEAR(forward.y, 1.0f, 1e-4f);
}

TEST(SmartPropPathSampling, ProjectedDistanceKeepsTheHorizontalSpacingOnASteepPath)
{
	// Rises 3 for every 1 across: along the path the placements are sqrt(10) times further apart.
	const CPathCurve path = StraightPath(Vector{0, 0, 0}, Vector{100, 0, 300});
	CUtlVector<SmartPropPathPlacement_t> flat;
	SamplePathPlacements(CTransform(), 0.0f, 20.0f, true, true, Vector{0, 0, 1}, Vector2D{0, 0}, path, flat);
	// Seen from above the path is 100 long, so a spacing of 20 gives five steps and six
	// placements.
	ASSERT_EQ(flat.Count(), 6);
	for (int i = 1; i < flat.Count(); ++i)
	{
		EXPECT_NEAR(flat[i].m_Transform.m_vPosition.x - flat[i - 1].m_Transform.m_vPosition.x, 20.0f, 1e-2f) << i;
		// With the fixed up flag +Z stays exactly up.
		const Vector up = QuaternionRotate(flat[i].m_Transform.m_orientation, Vector{0, 0, 1});
		EXPECT_NEAR(up.z, 1.0f, 1e-4f);
	}
	CUtlVector<SmartPropPathPlacement_t> along;
	SamplePathPlacements(CTransform(), 0.0f, 20.0f, false, true, Vector{0, 0, 1}, Vector2D{0, 0}, path, along);
	// Measured along the slope the length is sqrt(100 * 100 + 300 * 300), about 316, which has
	// room for 15 whole steps of 20 and thus 16 placements.
	EXPECT_GT(along.Count(), 15);
}

// Coincident points leave a control point without a direction; its frame must still be a rotation (a unit
// quaternion whose +z is the up direction), not a quaternion of a collapsed basis that squashes what is placed there.
TEST(SmartPropPathSampling, ControlPointsWithoutADirectionStillGetARotation)
{
	const float h = std::sqrt(0.5f);
	const struct
	{
		const char* m_pszWhat;
		std::vector<Vector> m_Points;
		// Must be of unit length, because the test expects its dot product with the resulting up
		// axis to be 1. That is why the tilted one is (0, h, h).
		Vector m_Up;
		bool m_bFixedUp;
		// Turning by this frame doesn't turn m_Up: the quarter turn about x would carry +z to -y,
		// yet the resulting up axis is still compared with m_Up as given. The frame's scale of 2
		// isn't passed on either, as the placements are expected to have scale 1.
		CTransform m_Frame;
	} cases[] = {
		{"last two coincide, up z", {{0, 0, 0}, {100, 0, 0}, {100, 0, 0}}, {0, 0, 1}, false, CTransform()},
		{"last two coincide, up y", {{0, 0, 0}, {100, 0, 0}, {100, 0, 0}}, {0, 1, 0}, false, CTransform()},
		{"all coincide, up z", {{5, 5, 5}, {5, 5, 5}}, {0, 0, 1}, false, CTransform()},
		{"all coincide, tilted up", {{5, 5, 5}, {5, 5, 5}}, {0, h, h}, false, CTransform()},
		{"all coincide, turned frame", {{5, 5, 5}, {5, 5, 5}}, {0, 0, 1}, false, CTransform(Vector{1, 2, 3}, 2.0f, Quaternion(h, 0, 0, h))},
		{"all coincide, fixed up", {{5, 5, 5}, {5, 5, 5}}, {0, h, h}, true, CTransform()},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		CPathCurve path;
		ASSERT_TRUE(path.BuildFromPositions(c.m_Points.data(), int(c.m_Points.size()), PATH_INTERPOLATION_SPLINE));
		CUtlVector<SmartPropPathPlacement_t> out;
		BuildPathControlPointPlacements(c.m_Frame, c.m_Up, c.m_bFixedUp, path, out);
		// Coincident points aren't merged: each control point keeps its own placement, at its own
		// index.
		ASSERT_EQ(out.Count(), int(c.m_Points.size()));
		for (int i = 0; i < out.Count(); ++i)
		{
			const Quaternion& q = out[i].m_Transform.m_orientation;
			EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-4f) << "control point " << i;
			const Vector up = QuaternionRotate(q, Vector{0, 0, 1});
			const Vector forward = QuaternionRotate(q, Vector{1, 0, 0});
			EXPECT_NEAR(up.Dot(c.m_Up), 1.0f, 1e-4f) << "control point " << i;
			EXPECT_NEAR(forward.Dot(forward), 1.0f, 1e-4f) << "control point " << i;
			EXPECT_NEAR(forward.Dot(up), 0.0f, 1e-4f) << "control point " << i;
			EXPECT_EQ(out[i].m_Transform.m_flScale, 1.0f) << "control point " << i;
		}
		// The first point of a path whose last points coincide still faces along the path.
		if (c.m_Points.size() == 3)
		{
			EXPECT_NEAR(QuaternionRotate(out[0].m_Transform.m_orientation, Vector{1, 0, 0}).x, 1.0f, 1e-4f);
		}
	}
}

// Every frame a collapsed up leaves must still be a rotation, at the control points and at the sampled placements.
TEST(SmartPropPathSampling, AnUpThatIsNoDirectionStillGivesRotations)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	// None of these can be normalised to a usable axis. Zero has no length, NaN spreads through
	// the arithmetic, and dividing an infinite component by an infinite length gives NaN again.
	const struct
	{
		const char* m_pszWhat;
		Vector m_Up;
	} ups[] = {
		{"zero up", {0, 0, 0}},
		{"no-number up", {nan, nan, nan}},
		{"partly no-number up", {0, 0, nan}},
		{"infinite up", {0, 0, inf}},
		{"mixed infinite up", {inf, -inf, 1}},
	};
	const struct
	{
		const char* m_pszWhat;
		std::vector<Vector> m_Points;
		bool m_bDirected; // control points all have a direction (along +x)
	} paths[] = {
		{"straight path", {{-100, 0, 0}, {100, 0, 0}}, true},
		{"coinciding points", {{5, 5, 5}, {5, 5, 5}}, false},
	};
	const auto isRotation = [](const CTransform& transform) {
		const Quaternion& q = transform.m_orientation;
		// A quaternion holding NaN gives a NaN norm, and the comparison below is then false, so it
		// is reported as no rotation without a check of its own.
		const float norm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
		return std::fabs(norm - 1.0f) < 1e-4f;
	};
	for (const auto& up : ups)
	{
		for (const bool fixedUp : {false, true})
		{
			SCOPED_TRACE(std::string(up.m_pszWhat) + (fixedUp ? ", fixed up" : ", free up"));
			for (const auto& p : paths)
			{
				SCOPED_TRACE(p.m_pszWhat);
				CPathCurve path;
				ASSERT_TRUE(path.BuildFromPositions(p.m_Points.data(), int(p.m_Points.size()), PATH_INTERPOLATION_SPLINE));
				CUtlVector<SmartPropPathPlacement_t> out;
				BuildPathControlPointPlacements(CTransform(), up.m_Up, fixedUp, path, out);
				ASSERT_EQ(out.Count(), int(p.m_Points.size()));
				for (int i = 0; i < out.Count(); ++i)
				{
					const CTransform& t = out[i].m_Transform;
					EXPECT_TRUE(isRotation(t)) << "control point " << i;
					const Vector forward = QuaternionRotate(t.m_orientation, Vector{1, 0, 0});
					// A sound forward is kept; with neither direction the frame is the identity.
					EXPECT_NEAR(forward.x, 1.0f, 1e-4f) << "control point " << i;
					// The up axis is only fixed when neither direction is usable and the identity
					// is expected. On the straight path the roll about the forward axis is left
					// open.
					if (!p.m_bDirected)
					{
						EXPECT_NEAR(QuaternionRotate(t.m_orientation, Vector{0, 0, 1}).z, 1.0f, 1e-4f) << "control point " << i;
					}
				}
			}
			// Sampled placements: many along the path, a lone one (spacing past the length), and a path offset.
			const CPathCurve straight = StraightPath(Vector{-100, 0, 0}, Vector{100, 0, 0});
			const struct
			{
				const char* m_pszWhat;
				float m_flSpacing;
				Vector2D m_Offset;
			} samplings[] = {
				{"spacing 50", 50.0f, {0, 0}},
				{"one placement", 500.0f, {0, 0}},
				{"spacing 50, path offset", 50.0f, {5, 3}},
				{"one placement, path offset", 500.0f, {5, 3}},
			};
			for (const auto& c : samplings)
			{
				SCOPED_TRACE(c.m_pszWhat);
				CUtlVector<SmartPropPathPlacement_t> out;
				SamplePathPlacements(CTransform(), 0.0f, c.m_flSpacing, false, fixedUp, up.m_Up, c.m_Offset, straight, out);
				// Without this an empty result would pass, since the loop below would check
				// nothing.
				ASSERT_GE(out.Count(), 1);
				for (int i = 0; i < out.Count(); ++i)
				{
					const CTransform& t = out[i].m_Transform;
					EXPECT_TRUE(isRotation(t)) << "placement " << i;
					// A path offset is applied along the frame's side and up axes, so a bad axis
					// could spoil the position even where the orientation was repaired.
					EXPECT_TRUE(std::isfinite(t.m_vPosition.x) && std::isfinite(t.m_vPosition.y) && std::isfinite(t.m_vPosition.z))
						<< "placement " << i;
				}
			}
		}
	}
}

TEST(SmartPropPathSampling, CopyElementPathAndAppendFillsInlineIdsThenTheOverflow)
{
	CUtlIntString<int32, 6> path;
	for (int32 id = 1; id <= 5; ++id)
		path.AddToTail(id);
	CUtlIntString<int32, 6> out;
	// Five ids and the appended one fill the six inline places exactly, with nothing in the
	// overflow yet.
	CopyElementPathAndAppend(out, path, 6);
	EXPECT_EQ(out.Count(), 6);
	EXPECT_EQ(out.InlineCount(), 6);
	EXPECT_EQ(out[5], 6);
	CUtlIntString<int32, 6> longer;
	CopyElementPathAndAppend(longer, out, 7);
	// The seventh id goes to the overflow. Count covers both stores and InlineCount only the
	// first, while the index operator runs on across the border between them.
	EXPECT_EQ(longer.Count(), 7);
	EXPECT_EQ(longer.InlineCount(), 6);
	EXPECT_EQ(longer[6], 7);
	EXPECT_EQ(path.Count(), 5); // the source is untouched
	// Source and destination are the same object here, so emptying the destination before reading
	// the source would leave only the 9. The count of 6 below rules that out.
	CopyElementPathAndAppend(path, path, 9); // appending in place
	EXPECT_EQ(path.Count(), 6);
	EXPECT_EQ(path[5], 9);
}
} // namespace
