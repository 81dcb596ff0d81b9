// The corner frame block of a tile-mesh face: defaults, one corner set without touching the others, frames read
// back as matrix columns, and corner indexes outside 0-3.
#include <toolrenderutils/tilefacecornerframes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
// Checks one corner against the values a fresh or reset block gives: an identity frame with origin
// zero, extra direction +Z and value 0. The comparisons are exact, so a result that is only close
// to the identity fails. The text in what names the moment of the check in each failure message.
void ExpectDefaultCorner(const TileFaceCornerFrame_t& corner, const char* what)
{
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 4; ++c)
			EXPECT_EQ(corner.m_Frame[r][c], identity[r][c]) << what << " row " << r << " column " << c;
	EXPECT_EQ(corner.m_vExtraDirection, Vector(0, 0, 1)) << what;
	EXPECT_EQ(corner.m_flValue, 0.0f) << what;
}

// A record holding none of the values a read may give, so that every field a read leaves alone shows.
TileFaceCornerFrame_t Filled()
{
	TileFaceCornerFrame_t corner;
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 4; ++c)
			corner.m_Frame[r][c] = 77.0f;
	corner.m_vExtraDirection = Vector(77, 77, 77);
	corner.m_flValue = 77.0f;
	return corner;
}

// Compares two blocks field by field instead of through IsEqual, so a failure names the field that
// changed. The corner argument is not used to index anything; it only labels the messages with the
// corner index the caller was trying.
void ExpectSameBlock(const TileFaceCornerFrames& a, const TileFaceCornerFrames& b, int corner)
{
	for (int i = 0; i < TileFaceCornerFrames::kCornerCount; ++i)
	{
		EXPECT_EQ(a.m_vXAxis[i], b.m_vXAxis[i]) << corner;
		EXPECT_EQ(a.m_vYAxis[i], b.m_vYAxis[i]) << corner;
		EXPECT_EQ(a.m_vZAxis[i], b.m_vZAxis[i]) << corner;
		EXPECT_EQ(a.m_vExtraDirection[i], b.m_vExtraDirection[i]) << corner;
		EXPECT_EQ(a.m_vOrigin[i], b.m_vOrigin[i]) << corner;
		EXPECT_EQ(a.m_flCornerValue[i], b.m_flCornerValue[i]) << corner;
	}
	// The transforms are compared as raw bytes, which is stricter than comparing floats: 0 and -0
	// would count as different here.
	for (int t = 0; t < 3; ++t)
		EXPECT_EQ(std::memcmp(a.m_Transforms[t].Base(), b.m_Transforms[t].Base(), sizeof(matrix3x4_t)), 0) << corner;
	EXPECT_EQ(a.m_vVector, b.m_vVector) << corner;
	EXPECT_EQ(a.m_bFlag, b.m_bFlag) << corner;
}

TEST(TileFaceCornerFrames, DefaultsAreIdentityFramesAndTheBlockValues)
{
	TileFaceCornerFrames block;
	for (int i = 0; i < TileFaceCornerFrames::kCornerCount; ++i)
	{
		TileFaceCornerFrame_t corner = Filled();
		block.GetCorner(i, &corner);
		ExpectDefaultCorner(corner, "after construction");
	}
	EXPECT_EQ(block.m_vVector, Vector(1, 1, 0));
	EXPECT_FALSE(block.m_bFlag);
	for (const matrix3x4_t& transform : block.m_Transforms)
	{
		EXPECT_EQ(transform.GetColumn(0), Vector(1, 0, 0));
		EXPECT_EQ(transform.GetOrigin(), Vector(0, 0, 0));
	}

	// Moves the axes, direction, origin and value of corner 1 away from their defaults; the flag,
	// the vector and a transform follow. Without this the checks after Init would pass even if
	// Init did nothing.
	block.SetCorner(1, Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, 1), Vector(1, 0, 0), Vector(5, 6, 7), 3);
	block.SetVector(Vector(2, 2, 2));
	block.SetFlag(true);
	matrix3x4_t moved;
	SetIdentityMatrix3x4(moved);
	moved[2][3] = 9.0f;
	block.SetTransform(moved);
	// SetTransform reaches slot 0 and leaves slot 1 at the identity, so the array is not filled
	// with one matrix.
	EXPECT_EQ(block.m_Transforms[0][2][3], 9.0f);
	EXPECT_EQ(block.m_Transforms[1][2][3], 0.0f);
	block.Init();
	TileFaceCornerFrame_t corner = Filled();
	block.GetCorner(1, &corner);
	ExpectDefaultCorner(corner, "after Init");
	EXPECT_EQ(block.m_vVector, Vector(1, 1, 0));
	EXPECT_FALSE(block.m_bFlag);
	EXPECT_EQ(block.m_Transforms[0][2][3], 0.0f);
}

TEST(TileFaceCornerFrames, SettingOneCornerLeavesTheOthersAndReadsBackAsColumns)
{
	TileFaceCornerFrames block;
	// The X and Y axes are a quarter turn, so the frame is not symmetric and a swap of rows and
	// columns would show. The X axis (0, 1, 0) runs down column 0, and row 0 collects the x
	// components: 0, -1, 0 and then 5 from the origin.
	block.SetCorner(2, Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, 1), Vector(0.5f, 0, 0), Vector(5, 6, 7), 2.75f);
	TileFaceCornerFrame_t corner = Filled();
	block.GetCorner(2, &corner);
	// Rows are the x, y and z components; columns the X, Y, Z axes and the origin.
	const float expected[3][4] = {{0, -1, 0, 5}, {1, 0, 0, 6}, {0, 0, 1, 7}};
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 4; ++c)
			EXPECT_EQ(corner.m_Frame[r][c], expected[r][c]) << r << " " << c;
	EXPECT_EQ(corner.m_vExtraDirection, Vector(0.5f, 0, 0));
	EXPECT_EQ(corner.m_flValue, 2.75f) << "a fractional value is kept";
	for (int other : {0, 1, 3})
	{
		TileFaceCornerFrame_t untouched = Filled();
		block.GetCorner(other, &untouched);
		ExpectDefaultCorner(untouched, "another corner");
	}
}

TEST(TileFaceCornerFrames, CornersOutsideTheBlockWriteNothingAndReadAsDefaults)
{
	TileFaceCornerFrames block;
	block.SetCorner(0, Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, 1), Vector(1, 0, 0), Vector(1, 2, 3), 1);
	// Taken while corner 0 holds values other than the defaults. If an outside index were clamped
	// to 0, the write would differ from this copy and the read would return corner 0 instead of
	// the defaults.
	TileFaceCornerFrames before = block;
	// -1 and 4 are the nearest indexes outside. The lowest int is written as a subtraction because
	// 2147483648 does not fit an int, and the elements of this list must share one type.
	for (int corner : {-1, 4, 5, 1000, -2147483647 - 1})
	{
		block.SetCorner(corner, Vector(9, 9, 9), Vector(9, 9, 9), Vector(9, 9, 9), Vector(9, 9, 9), Vector(9, 9, 9), 9);
		ExpectSameBlock(block, before, corner);
		TileFaceCornerFrame_t read = Filled();
		block.GetCorner(corner, &read);
		ExpectDefaultCorner(read, "outside the block");
	}
}

TEST(TileFaceCornerFrames, EqualityComparesEveryFieldBitForBit)
{
	TileFaceCornerFrames a;
	TileFaceCornerFrames b;
	EXPECT_TRUE(a.IsEqual(b));
	// The axes, extra direction and origin passed here equal the defaults, so the 0.5 is the one
	// difference and the inequality rests on it alone.
	b.SetCorner(3, Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), Vector(0, 0, 1), Vector(0, 0, 0), 0.5f);
	EXPECT_FALSE(a.IsEqual(b)) << "a corner value";
	// Resetting between the cases keeps the differences apart; otherwise the corner value would
	// still make the blocks unequal and hide a comparison that skips the flag.
	b.Init();
	b.SetFlag(true);
	EXPECT_FALSE(a.IsEqual(b)) << "the flag";
	b.Init();
	matrix3x4_t moved;
	SetIdentityMatrix3x4(moved);
	moved[0][3] = 1.0f;
	b.m_Transforms[2] = moved;
	EXPECT_FALSE(a.IsEqual(b)) << "the last transform";
	// The same NaN in both blocks compares equal: a record copied from another is equal to it.
	a.m_vVector.x = std::numeric_limits<float>::quiet_NaN();
	// NaN is not equal to itself under ==, so a comparison of floats would report this copy as
	// different. It passes because the stored bits are compared.
	TileFaceCornerFrames copy = a;
	EXPECT_TRUE(copy.IsEqual(a));
}
} // namespace
