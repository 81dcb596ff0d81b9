/*
 * Checks how an axis-aligned box starts out, grows, validates, intersects, contains, compares and
 * scales. The growth tests begin with an empty box whose reversed extremes let the first finite
 * point set both bounds; the query tests build theirs through a small helper. Results are mostly
 * read straight from the two public corner vectors, so the exact stored values matter as well as
 * the answers.
 */
#include <mathlib/boundingbox.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::nanf("");

// The validity cases pass reversed and non-finite corners through here, so they rely on Init not
// repairing its input.
BoundingBox_t Box(Vector mins, Vector maxs)
{
	BoundingBox_t box;
	box.Init(mins, maxs);
	return box;
}
} // namespace

TEST(BoundingBox, NewBoxIsEmptyWithTheExtremeBitPatterns)
{
	BoundingBox_t box;
	EXPECT_FALSE(box.IsValid());
	for (int i = 0; i < 3; ++i)
	{
		// The minimum starts at the largest finite float and the maximum at its negative, so a
		// point needs no special first-time branch.
		EXPECT_EQ(std::bit_cast<std::uint32_t>(box.m_vMinBounds[i]), 0x7f7fffffu);
		EXPECT_EQ(std::bit_cast<std::uint32_t>(box.m_vMaxBounds[i]), 0xff7fffffu);
	}
	box.AddPoint(Vector(1, 2, 3));
	EXPECT_TRUE(box.IsValid());
	EXPECT_EQ(box.m_vMinBounds, Vector(1, 2, 3));
	EXPECT_EQ(box.m_vMaxBounds, Vector(1, 2, 3));
	box.Clear();
	EXPECT_FALSE(box.IsValid());
	EXPECT_EQ(box.m_vMinBounds.x, FLT_MAX);
}

TEST(BoundingBox, GrowsPerComponentAndIgnoresNonFiniteInput)
{
	BoundingBox_t box;
	box.AddPoint(Vector(1, 5, -2));
	box.AddPoint(Vector(-3, 2, 4));
	EXPECT_EQ(box.m_vMinBounds, Vector(-3, 2, -2));
	EXPECT_EQ(box.m_vMaxBounds, Vector(1, 5, 4));

	const BoundingBox_t before = box;
	// The last point has two finite components of 100, beyond the current maximum. Growing by
	// those alone would fail here, so one bad component must reject the entire point.
	const Vector badPoints[] = {Vector(kNaN, 0, 0), Vector(0, kInf, 0), Vector(0, 0, -kInf), Vector(100, 100, kNaN)};
	for (const Vector& p : badPoints)
	{
		box.AddPoint(p);
		EXPECT_TRUE(box.IsEqualTolerance(before, 0.0f)) << p.x << " " << p.y << " " << p.z;
	}
	// Any one of the six values non-finite drops the whole box.
	for (int i = 0; i < 6; ++i)
	{
		// i / 3 picks the corner and i % 3 the axis; odd i gives infinity, even i NaN. For i = 4,
		// maxs.y becomes NaN.
		Vector mins(-50, -50, -50);
		Vector maxs(50, 50, 50);
		(i < 3 ? mins : maxs)[i % 3] = (i & 1) ? kInf : kNaN;
		box.AddMinsMaxs(mins, maxs);
		EXPECT_TRUE(box.IsEqualTolerance(before, 0.0f)) << i;
	}
	// On y, 3 to 4 already lies within 2 to 5, so only x's minimum and z's maximum move.
	BoundingBox_t other = Box(Vector(-10, 3, 0), Vector(0, 4, 10));
	box.AddBox(other);
	EXPECT_EQ(box.m_vMinBounds, Vector(-10, 2, -2));
	EXPECT_EQ(box.m_vMaxBounds, Vector(1, 5, 10));
}

TEST(BoundingBox, ValidityRequiresOrderedFiniteAxes)
{
	struct Case
	{
		Vector mins, maxs;
		bool valid;
	};
	// A zero-size box counts as valid. The infinite case has equal x bounds, so an ordering check
	// alone would accept it.
	const Case cases[] = {
		{Vector(0, 0, 0), Vector(0, 0, 0), true},
		{Vector(0, 0, 0), Vector(1, 1, 1), true},
		{Vector(2, 0, 0), Vector(1, 1, 1), false},
		{Vector(kInf, 0, 0), Vector(kInf, 1, 1), false},
		{Vector(0, kNaN, 0), Vector(1, 1, 1), false},
		{Vector(0, 0, -kInf), Vector(1, 1, 1), false},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(Box(c.mins, c.maxs).IsValid(), c.valid) << c.mins.x << " " << c.maxs.x;
	}
}

TEST(BoundingBox, IntersectionNeedsPositiveOverlapOnEveryAxis)
{
	const BoundingBox_t unit = Box(Vector(0, 0, 0), Vector(1, 1, 1));
	struct Case
	{
		Vector mins, maxs;
		bool intersects;
	};
	const Case cases[] = {
		{Vector(1, 0, 0), Vector(2, 1, 1), false},     // shares a face
		{Vector(1, 1, 1), Vector(2, 2, 2), false},     // shares a corner
		{Vector(0.5f, 0, 0), Vector(2, 1, 1), true},
		{Vector(0.2f, 0.2f, 0.2f), Vector(0.3f, 0.3f, 0.3f), true}, // inside
		{Vector(0, 0, 2), Vector(1, 1, 3), false},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(unit.IntersectsMinsMaxs(c.mins, c.maxs), c.intersects) << c.mins.x << " " << c.mins.z;
	}
}

TEST(BoundingBox, ContainmentIncludesTheBoundary)
{
	const BoundingBox_t unit = Box(Vector(0, 0, 0), Vector(1, 1, 1));
	EXPECT_TRUE(unit.ContainsPoint(Vector(1, 0.5f, 0.5f)));
	EXPECT_TRUE(unit.ContainsPoint(Vector(0, 0, 0)));
	EXPECT_FALSE(unit.ContainsPoint(Vector(1.0001f, 0.5f, 0.5f)));
	EXPECT_FALSE(unit.ContainsPoint(Vector(kNaN, 0.5f, 0.5f)));
}

TEST(BoundingBox, EqualityWithinTolerance)
{
	const BoundingBox_t a = Box(Vector(0, 0, 0), Vector(1, 1, 1));
	BoundingBox_t b = a;
	EXPECT_TRUE(a.IsEqualTolerance(b, 0.0f));
	// 1.25 and 0.25 are exact in binary, so the difference equals the last tolerance and shows
	// that the limit is inclusive.
	b.m_vMaxBounds.z = 1.25f;
	EXPECT_FALSE(a.IsEqualTolerance(b, 0.0f));
	EXPECT_FALSE(a.IsEqualTolerance(b, 0.2f));
	EXPECT_TRUE(a.IsEqualTolerance(b, 0.25f));
}

TEST(BoundingBox, CentreAndScaleWithoutReordering)
{
	BoundingBox_t box = Box(Vector(1, 0, 0), Vector(2, 1, 1));
	EXPECT_EQ(box.GetCenter(), Vector(1.5f, 0.5f, 0.5f));
	// Each corner is multiplied as it stands: x bounds 1 and 2 become -1 and -2. A negative factor
	// thus leaves minimum above maximum.
	box.Scale(Vector(-1, 1, 1));
	EXPECT_EQ(box.m_vMinBounds.x, -1.0f);
	EXPECT_EQ(box.m_vMaxBounds.x, -2.0f);
	EXPECT_FALSE(box.IsValid());
}
