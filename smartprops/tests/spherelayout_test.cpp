// Regular ring and shell layouts, counts by weight and the alignment rotation.
#include <gtest/gtest.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartpropplaceinsphere.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The context gets a pointer to m_Parts, so the part set is declared first: it is constructed
// before the context and destroyed after it. Copying or moving a fixture would leave the pointer
// on the old object.
struct RandomFixture_t
{
	CSmartPropPartSet m_Parts;
	CSmartPropEvaluationContext m_Context{nullptr, nullptr, &m_Parts};
	CSmartPropRandomizer& Random() { return m_Context.GetRandomizer(); }
};

std::vector<int> Distribute(int total, std::vector<float> weights)
{
	// The -7 marks entries that the function did not write, which is how the empty case below is
	// told from a count of 0.
	std::vector<int> counts(weights.size(), -7);
	DistributeCountByWeight(total, int(weights.size()), weights.data(), counts.data());
	return counts;
}

TEST(SmartPropSphereLayout, CountsByWeight)
{
	// One each uses 3 of the 10. The other 7 split 0 : 50 : 100 into 0, 2.33 and 4.67, rounded
	// down to 0, 2 and 4, and the last one goes to the heaviest: 1, 3, 6.
	EXPECT_EQ(Distribute(10, {0, 50, 100}), (std::vector<int>{1, 3, 6}));
	EXPECT_EQ(Distribute(9, {0, 0.8660254f, 0.8660254f, 0}), (std::vector<int>{1, 4, 3, 1}));
	// Every entry gets at least one; leftovers go to the heaviest first.
	EXPECT_EQ(Distribute(7, {1, 1, 1}), (std::vector<int>{3, 2, 2}));
	// All weights 0: the share is not a number and the first entry takes the whole budget, without an undefined
	// conversion of that quotient.
	EXPECT_EQ(Distribute(5, {0, 0}), (std::vector<int>{4, 1}));
	// Infinity divided by the infinite sum is not a number either, so the first entry again takes
	// what the minimum of one each leaves: 2 + 1 = 3.
	const float inf = std::numeric_limits<float>::infinity();
	EXPECT_EQ(Distribute(4, {inf, 1}), (std::vector<int>{3, 1}));
	// Nothing is written for an empty total or list.
	EXPECT_EQ(Distribute(0, {1, 2}), (std::vector<int>{-7, -7}));
}

// Directions of points[from] up to but not including points[to], in whole degrees counted from +x
// towards +y.
std::vector<float> Angles(const CUtlVector<Vector>& points, int from, int to)
{
	std::vector<float> out;
	for (int i = from; i < to; ++i)
	{
		float a = std::atan2(points[i].y, points[i].x) * 180.0f / 3.1415927f;
		// Rounding noise just below 0 must stay 0. Without the margin, -0.005 would become 359.995
		// and round to 360.
		if (a < -0.01f)
			a += 360.0f;
		out.push_back(std::round(a));
	}
	return out;
}

TEST(SmartPropSphereLayout, RegularRingsWithoutRandomness)
{
	RandomFixture_t fixture;
	CUtlVector<Vector> points;
	ASSERT_TRUE(ComputeRegularCirclePositions(0.0f, 100.0f, fixture.Random(), 0.0f, CTransform(), 10, points));
	ASSERT_EQ(points.Count(), 10);
	// Ten copies split into 1 at the centre, 3 on the ring of radius 50 and 6 on the ring of
	// radius 100.
	EXPECT_NEAR(std::hypot(points[0].x, points[0].y), 0.0f, 1e-4f);
	for (int i = 1; i < 4; ++i)
	{
		EXPECT_NEAR(std::hypot(points[i].x, points[i].y), 50.0f, 1e-3f) << i;
	}
	for (int i = 4; i < 10; ++i)
	{
		EXPECT_NEAR(std::hypot(points[i].x, points[i].y), 100.0f, 1e-3f) << i;
	}
	EXPECT_EQ(Angles(points, 1, 4), (std::vector<float>{180, 300, 60}));
	EXPECT_EQ(Angles(points, 4, 10), (std::vector<float>{240, 300, 0, 60, 120, 180}));
	// A negative squared ring, a non-finite radius and an empty count have no layout.
	EXPECT_FALSE(ComputeRegularCirclePositions(-100.0f, 10.0f, fixture.Random(), 0.0f, CTransform(), 4, points));
	EXPECT_FALSE(ComputeRegularCirclePositions(0.0f, std::numeric_limits<float>::infinity(), fixture.Random(), 0.0f,
		CTransform(), 4, points));
	EXPECT_FALSE(ComputeRegularCirclePositions(0.0f, 10.0f, fixture.Random(), 0.0f, CTransform(), 0, points));
}

TEST(SmartPropSphereLayout, RegularShellsWithoutRandomness)
{
	RandomFixture_t fixture;
	CUtlVector<Vector> points;
	ASSERT_TRUE(ComputeRegularSpherePositions(0.0f, 100.0f, fixture.Random(), 0.0f, 10, points));
	// After the centre, nine copies on the radius 100 shell: pole, four at z = 50, three at z =
	// -50, pole. That is the 1, 4, 3, 1 split tested in CountsByWeight, whose weight 0.866 is the
	// sine of 60 degrees and gives the 86.60 here.
	const Vector expected[] = {{0, 0, 0}, {0, 0, 100}, {86.60f, 0, 50}, {0, 86.60f, 50}, {-86.60f, 0, 50}, {0, -86.60f, 50},
		{86.60f, 0, -50}, {-43.30f, 75, -50}, {-43.30f, -75, -50}, {0, 0, -100}};
	ASSERT_EQ(points.Count(), 10);
	for (int i = 0; i < 10; ++i)
	{
		EXPECT_NEAR(points[i].x, expected[i].x, 0.01f) << i;
		EXPECT_NEAR(points[i].y, expected[i].y, 0.01f) << i;
		EXPECT_NEAR(points[i].z, expected[i].z, 0.01f) << i;
	}
	// One copy lands on top of the middle shell.
	ASSERT_TRUE(ComputeRegularSpherePositions(20.0f, 40.0f, fixture.Random(), 0.0f, 1, points));
	EXPECT_NEAR(points[0].z, 30.0f, 1e-4f);
}

TEST(SmartPropSphereLayout, RandomnessStaysBetweenTheRadii)
{
	RandomFixture_t fixture;
	// A fixed seed keeps the draws, and so the result of the test, repeatable.
	fixture.m_Context.GetStream().SetSeed(3);
	CUtlVector<Vector> points;
	ASSERT_TRUE(ComputeRegularSpherePositions(10.0f, 50.0f, fixture.Random(), 1.0f, 200, points));
	ASSERT_TRUE(ComputeRegularCirclePositions(10.0f, 50.0f, fixture.Random(), 1.0f, CTransform(), 200, points));
	for (const Vector& p : points)
	{
		const float r = std::sqrt(p.Dot(p));
		EXPECT_GE(r, 10.0f - 1e-3f);
		EXPECT_LE(r, 50.0f + 1e-3f);
		EXPECT_NEAR(p.z, 0.0f, 1e-4f);
	}
}

TEST(SmartPropSphereLayout, AlignToForward)
{
	// Straight backwards is the special case: the cross product with +x is zero and gives no axis.
	// The expected answer is a half turn about z.
	const Quaternion flip = ComputeAlignToForwardRotation(Vector{-1, 0, 0});
	EXPECT_EQ(flip.z, 1.0f);
	EXPECT_EQ(flip.w, 0.0f);
	// The rotation carries the given direction onto +x, not +x onto the direction; the inverse
	// would give x = -1 here.
	const Vector up = QuaternionRotate(ComputeAlignToForwardRotation(Vector{0, 0, 1}), Vector{0, 0, 1});
	EXPECT_NEAR(up.x, 1.0f, 1e-5f);
}
} // namespace
