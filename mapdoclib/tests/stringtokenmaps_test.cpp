// The string-token maps of scene-object render attributes and the placement matrices about a pivot.
#include <mapdoclib/entities/pivottransforms.h>
#include <mapdoclib/entities/stringtokenmaps.h>

#include <gtest/gtest.h>

namespace
{
// EXPECT rather than ASSERT lets one call report every differing element. The tolerance is
// absolute and applies to the translation column as well as to the rotation.
void ExpectMatrixNear(const matrix3x4_t& a, const matrix3x4_t& b, float tolerance = 1e-4f)
{
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 4; ++c)
			EXPECT_NEAR(a[r][c], b[r][c], tolerance) << "row " << r << " column " << c;
	}
}

matrix3x4_t Identity()
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	return m;
}
} // namespace

TEST(StringTokenIntMap, TheThirteenthTokenOpensAnOverflowNodeAndKnownTokensAreReplaced)
{
	CStringTokenIntMap map;
	// The keys 7, 14, ... 84 are distinct and non-zero, so they take up all twelve inline entries.
	// Key 1000 is not among them and has to go to a node.
	for (uint32 token = 1; token <= 12; ++token)
		ASSERT_TRUE(map.Set(CUtlStringToken(token * 7), int32(token)));
	EXPECT_EQ(map.GetOverflowNodeCount(), 0);
	ASSERT_TRUE(map.Set(CUtlStringToken(1000), 13));
	EXPECT_EQ(map.GetOverflowNodeCount(), 1);
	EXPECT_FALSE(map.IsInline(CUtlStringToken(1000)));

	// Token 7 already holds 1, so this overwrites its inline entry even though the inline part is
	// full. Setting 1000 again does the same inside the node, which is why the node count stays at
	// 1.
	ASSERT_TRUE(map.Set(CUtlStringToken(7), 99));
	EXPECT_TRUE(map.IsInline(CUtlStringToken(7)));
	EXPECT_EQ(*map.Find(CUtlStringToken(7)), 99);
	EXPECT_EQ(*map.Find(CUtlStringToken(1000)), 13);
	ASSERT_TRUE(map.Set(CUtlStringToken(1000), 14));
	EXPECT_EQ(*map.Find(CUtlStringToken(1000)), 14);
	EXPECT_EQ(map.GetOverflowNodeCount(), 1);
	// Token 0 would read as a free entry.
	EXPECT_FALSE(map.Set(CUtlStringToken(0u), 5));
	EXPECT_EQ(map.Find(CUtlStringToken(0u)), nullptr);
	EXPECT_EQ(map.Find(CUtlStringToken(12345)), nullptr);
}

TEST(StringTokenIntMap, ANewNodeGoesInFrontAndFillsBeforeAnother)
{
	CStringTokenIntMap map;
	// Twelve tokens go inline, the next twelve fill the first node and the 25th opens the second.
	// A total of 24 would still give one node.
	for (uint32 token = 1; token <= 12 + 12 + 1; ++token)
		map.Set(CUtlStringToken(token), int32(token));
	EXPECT_EQ(map.GetOverflowNodeCount(), 2);
	for (uint32 token = 1; token <= 25; ++token)
	{
		// ASSERT stops the test here on a missing token, before the next line dereferences the
		// pointer.
		ASSERT_NE(map.Find(CUtlStringToken(token)), nullptr) << token;
		EXPECT_EQ(*map.Find(CUtlStringToken(token)), int32(token));
	}
}

TEST(StringTokenStringMap, TextsAreCopiedTheGivenTextEmptiedAndTwoFitInline)
{
	CStringTokenStringMap map;
	CUtlString sky("skies/day.zmat");
	ASSERT_TRUE(map.Set(CUtlStringToken(0xe7bca851u), sky));
	EXPECT_TRUE(sky.IsEmpty());
	EXPECT_STREQ(map.Find(CUtlStringToken(0xe7bca851u))->Get(), "skies/day.zmat");
	CUtlString second("b"), third("c");
	// This takes the second and last inline entry, so the third token is the one that opens a
	// node.
	map.Set(CUtlStringToken(2), second);
	EXPECT_EQ(map.GetOverflowNodeCount(), 0);
	map.Set(CUtlStringToken(3), third);
	EXPECT_EQ(map.GetOverflowNodeCount(), 1);
	CUtlString replacement("night");
	map.Set(CUtlStringToken(0xe7bca851u), replacement);
	EXPECT_STREQ(map.Find(CUtlStringToken(0xe7bca851u))->Get(), "night");
	EXPECT_STREQ(map.Find(CUtlStringToken(3))->Get(), "c");
	CUtlString kept("kept");
	// A refused Set must leave the caller's text alone; it is emptied only when the map has taken
	// it.
	EXPECT_FALSE(map.Set(CUtlStringToken(0u), kept));
	EXPECT_STREQ(kept.Get(), "kept");
}

TEST(PivotTransforms, AngleMatrixTurnsXIntoYForAQuarterYaw)
{
	matrix3x4_t m;
	// The second angle is the yaw. Rotating a vector leaves out the translation, so (1, 0, 0)
	// becomes (0, 1, 0) without the (1, 2, 3) offset, and the origin is checked separately.
	AngleMatrix(QAngle(0.0f, 90.0f, 0.0f), Vector(1.0f, 2.0f, 3.0f), m);
	const Vector x = Matrix3x4RotateVector(m, Vector(1.0f, 0.0f, 0.0f));
	EXPECT_NEAR(x.x, 0.0f, 1e-6f);
	EXPECT_NEAR(x.y, 1.0f, 1e-6f);
	EXPECT_NEAR(x.z, 0.0f, 1e-6f);
	EXPECT_EQ(m.GetOrigin().z, 3.0f);
	// Pitch tips forward towards -z, as the row formula has it.
	AngleMatrix(QAngle(90.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f), m);
	// Element [2][0] is the z part of the turned x axis, which is -sin(90) = -1.
	EXPECT_NEAR(m[2][0], -1.0f, 1e-6f);
}

TEST(PivotTransforms, TheDeltaOfEqualPlacementsIsTheIdentityAndOtherwiseCarriesOneOntoTheOther)
{
	matrix3x4_t delta;
	ComputeDeltaTransform(Vector(5, 6, 7), QAngle(10, 20, 30), Vector(5, 6, 7), QAngle(10, 20, 30), delta);
	ExpectMatrixNear(delta, Identity());

	// The starting placement is the identity, so the delta equals the target placement: (1, 0, 0)
	// turns to (0, 1, 0) and moves by 10 to (10, 1, 0).
	ComputeDeltaTransform(Vector(0, 0, 0), QAngle(0, 0, 0), Vector(10, 0, 0), QAngle(0, 90, 0), delta);
	const Vector p = Matrix3x4TransformPoint(delta, Vector(1, 0, 0));
	EXPECT_NEAR(p.x, 10.0f, 1e-5f);
	EXPECT_NEAR(p.y, 1.0f, 1e-5f);
}

TEST(PivotTransforms, AxisScaleRatiosAreGuardedAndClamped)
{
	// Each ratio is to / from per axis, as in 4 / 2 = 2 and 2 / 4 = 0.5. A source size as small as
	// 0.0005 gives 1 instead of a huge ratio. Other results are held between 0.001 and 10000, so
	// 50000 drops to 10000 and -3 rises to 0.001.
	const struct
	{
		Vector from, to;
		Vector expected;
	} cases[] = {
		{Vector(2, 4, 8), Vector(4, 2, 8), Vector(2.0f, 0.5f, 1.0f)},
		{Vector(0.0005f, 1, 1), Vector(5, 1, 1), Vector(1.0f, 1.0f, 1.0f)},
		{Vector(1, 1, 1), Vector(50000, 0.00001f, -3), Vector(10000.0f, 0.001f, 0.001f)},
	};
	for (const auto& c : cases)
	{
		Vector out;
		ComputeAxisScale(c.from, c.to, Identity(), Identity(), out);
		EXPECT_NEAR(out.x, c.expected.x, 1e-4f);
		EXPECT_NEAR(out.y, c.expected.y, 1e-4f);
		EXPECT_NEAR(out.z, c.expected.z, 1e-4f);
	}
}

TEST(PivotTransforms, ScalingAboutAPivotKeepsThePivotInPlace)
{
	matrix3x4_t frame;
	AngleMatrix(QAngle(0, 45, 0), Vector(10, 20, 0), frame);
	// The pivot lies off the frame's origin, so a scale taken about that origin would move it and
	// fail the checks.
	const Vector pivot(12, 22, 3);
	const Vector scale(2, 3, 4);

	matrix3x4_t about;
	ComputeTransformAboutPivot(scale, frame, pivot, about);
	const Vector fixed = Matrix3x4TransformPoint(about, pivot);
	EXPECT_NEAR(fixed.x, pivot.x, 1e-4f);
	EXPECT_NEAR(fixed.y, pivot.y, 1e-4f);
	EXPECT_NEAR(fixed.z, pivot.z, 1e-4f);

	matrix3x4_t inFrame, inverse;
	// The pivot is passed in world space, but the resulting matrix acts on the frame's own
	// coordinates. The pivot therefore goes through the inverse frame before the fixed-point
	// check.
	ComputeScaleInFrame(scale, frame, pivot, inFrame);
	InvertMatrix3x4General(frame, inverse);
	const Vector local = Matrix3x4TransformPoint(inverse, pivot);
	const Vector localFixed = Matrix3x4TransformPoint(inFrame, local);
	EXPECT_NEAR(localFixed.x, local.x, 1e-4f);
	EXPECT_NEAR(localFixed.y, local.y, 1e-4f);

	matrix3x4_t moved;
	// About the zero point there is no shift to undo, so the matrix must come back unchanged.
	TransformAboutPoint(about, Vector(0, 0, 0), moved);
	ExpectMatrixNear(moved, about);
	matrix3x4_t rotation;
	AngleMatrix(QAngle(0, 90, 0), Vector(0, 0, 0), rotation);
	// On its own the quarter turn would send (1, 0, 0) to (0, 1, 0); taken about that point, it
	// must leave it where it is.
	TransformAboutPoint(rotation, Vector(1, 0, 0), moved);
	const Vector stays = Matrix3x4TransformPoint(moved, Vector(1, 0, 0));
	EXPECT_NEAR(stays.x, 1.0f, 1e-5f);
	EXPECT_NEAR(stays.y, 0.0f, 1e-5f);
}

TEST(PivotTransforms, AScaledPlacementScalesTheFrameAboutThePivot)
{
	matrix3x4_t frame;
	AngleMatrix(QAngle(0, 0, 0), Vector(10, 0, 0), frame);
	matrix3x4_t out;
	ComputeScaledPlacement(Vector(2, 2, 2), Vector(0, 0, 0), frame, out);
	// Without rotation: the axes are scaled, and the translation K t of the scaled frame is already (t - pivot) K + pivot.
	EXPECT_NEAR(out[0][0], 2.0f, 1e-5f);
	EXPECT_NEAR(out[1][1], 2.0f, 1e-5f);
	// With a zero here the x row keeps the pivot at 2 * 0 + 0 = 0 and sends x = 10 to 20.
	EXPECT_NEAR(out[0][3], 0.0f, 1e-4f);
}
