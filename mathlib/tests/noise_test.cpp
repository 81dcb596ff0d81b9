#include <gtest/gtest.h>

#include <mathlib/noise.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Reference values come from a separate double-precision script that follows the same hashing rules and regenerates
// the sparse-convolution tables from their stated seed rule.
TEST(Noise, ValuesAtSamplePoints)
{
	struct Case
	{
		float x, y, z;
		float hash, cell, cellJitterSeed, gradient, simplex, sparse;
	};
	const Case cases[] = {
		{0.3f, 1.7f, -2.2f, 0.24040589838f, -0.82648219357f, 0.14876604581f, 0.44933765873f, -0.35275487012f,
		 0.39862664152f},
		{12.25f, -3.5f, 7.75f, -0.464499881932f, -0.48975385744f, -0.62008849598f, 0.53316307068f, 0.37308125f,
		 0.37548900238f},
		{-0.9f, -0.1f, 0.45f, -0.881528953192f, -0.60261250332f, -0.74700306489f, 0.57258824700f, 0.06471377715f,
		 0.49938604102f},
	};
	for (const Case& c : cases)
	{
		EXPECT_NEAR(HashNoise3D(c.x, c.y, c.z), c.hash, 1e-6f);
		EXPECT_NEAR(CellNoise3D(c.x, 1.0f, 0.0f, c.y, c.z), c.cell, 1e-5f);
		EXPECT_NEAR(CellNoise3D(c.x, 0.5f, 3.0f, c.y, c.z), c.cellJitterSeed, 1e-5f);
		EXPECT_NEAR(GradientNoise3D(c.x, c.y, c.z), c.gradient, 1e-5f);
		EXPECT_NEAR(SimplexNoise3D(c.x, c.y, c.z), c.simplex, 1e-5f);
		EXPECT_NEAR(SparseConvolutionNoise3D(Vector(c.x, c.y, c.z)), c.sparse, 1e-4f);
	}
}

TEST(Noise, HashIsConstantPerTruncatedCell)
{
	EXPECT_EQ(HashNoise3D(0.5f, 0.5f, 0.5f), HashNoise3D(-0.5f, -0.5f, -0.5f));
	const float v = HashNoise3D(3.1f, -2.2f, 7.9f);
	for (float d : {0.0f, 0.3f, 0.6f, 0.85f})
		EXPECT_EQ(HashNoise3D(3.1f + d * 0.1f, -2.2f - d * 0.7f, 7.0f + d), v);
	for (int i = -20; i <= 20; ++i)
	{
		const float h = HashNoise3D(float(i) * 1.37f, float(i) * -2.11f, float(i) * 0.53f);
		EXPECT_GE(h, -1.0f);
		EXPECT_LE(h, 1.0f);
	}
}

TEST(Noise, ZerosAndFixedPoints)
{
	for (int x = -3; x <= 3; ++x)
		for (int y = -2; y <= 2; ++y)
		{
			EXPECT_EQ(GradientNoise3D(float(x), float(y), float(x + y)), 0.0f);
			// No jitter puts every feature point on its cell corner.
			EXPECT_EQ(CellNoise3D(float(x), 0.0f, 5.0f, float(y), 2.0f), -1.0f);
		}
	EXPECT_EQ(SimplexNoise3D(0, 0, 0), 0.0f);
	EXPECT_EQ(QuinticFade(0.0f), 0.0f);
	EXPECT_EQ(QuinticFade(0.5f), 0.5f);
	EXPECT_EQ(QuinticFade(1.0f), 1.0f);
	EXPECT_NEAR(QuinticFade(0.25f), 0.103515625f, 1e-7f);
}

TEST(Noise, RangesOverAGrid)
{
	float lo = 1, hi = 0;
	for (int i = 0; i < 12; ++i)
		for (int j = 0; j < 12; ++j)
			for (int k = 0; k < 6; ++k)
			{
				const Vector p(i * 0.37f - 2.0f, j * 0.29f + 5.0f, k * 0.61f - 1.0f);
				const float s = SparseConvolutionNoise3D(p);
				lo = std::min(lo, s);
				hi = std::max(hi, s);
				const float c = CellNoise3D(p.x, 1.0f, 0.0f, p.y, p.z);
				EXPECT_GE(c, -1.0f);
				EXPECT_LE(c, 1.0f);
				EXPECT_LT(std::fabs(SimplexNoise3D(p.x, p.y, p.z)), 1.1f);
				EXPECT_LT(std::fabs(GradientNoise3D(p.x, p.y, p.z)), 1.1f);
			}
	EXPECT_GE(lo, 0.0f);
	EXPECT_LE(hi, 1.0f);
	// Not a constant.
	EXPECT_LT(lo + 0.05f, hi);
}

TEST(Noise, SparseConvolutionTablesFollowTheirRule)
{
	const SparseConvolutionTables_t& t = GetSparseConvolutionTables();
	const int heads[4][4] = {{66, 147, 106, 213}, {123, 108, 201, 64}, {97, 65, 96, 25}, {94, 234, 145, 235}};
	for (int p = 0; p < 4; ++p)
	{
		bool seen[256] = {};
		for (int i = 0; i < 256; ++i)
		{
			ASSERT_GE(t.m_Perm[p][i], 0);
			ASSERT_LT(t.m_Perm[p][i], 256);
			EXPECT_FALSE(seen[t.m_Perm[p][i]]) << "table " << p << " repeats " << t.m_Perm[p][i];
			seen[t.m_Perm[p][i]] = true;
		}
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(t.m_Perm[p][i], heads[p][i]);
	}
	// Entries past the fixed heads, from the seeded shuffle (worked out by the reference script).
	EXPECT_EQ(t.m_Perm[0][4], 229);
	EXPECT_EQ(t.m_Perm[0][5], 234);
	EXPECT_EQ(t.m_Perm[0][6], 64);
	EXPECT_EQ(t.m_Perm[0][7], 13);
	EXPECT_EQ(t.m_Perm[3][250], 228);
	EXPECT_EQ(t.m_Perm[3][255], 175);
	EXPECT_NEAR(t.m_PointX[0], 0.788235f, 1e-6f);
	EXPECT_NEAR(t.m_PointY[1], 0.337255f, 1e-6f);
	EXPECT_NEAR(t.m_PointZ[2], 0.415686f, 1e-6f);
	EXPECT_NEAR(t.m_PointX[3], 87.0f / 255.0f, 1e-7f);
	EXPECT_NEAR(t.m_PointX[4], 234.0f / 255.0f, 1e-7f);
	EXPECT_NEAR(t.m_PointZ[255], 164.0f / 255.0f, 1e-7f);
	for (const float* table : {t.m_PointX, t.m_PointY, t.m_PointZ})
		for (int i = 0; i < 256; ++i)
		{
			const float scaled = table[i] * 255.0f;
			EXPECT_NEAR(scaled, std::round(scaled), 1e-4f);
			EXPECT_GE(table[i], 0.0f);
			EXPECT_LE(table[i], 1.0f);
		}
}

namespace
{
// The hash of one integer cell, step by step as the hash noise states it (32-bit wrap-around arithmetic).
float NoiseTestHashOfCell(int32 ix, int32 iy, int32 iz)
{
	auto rotl = [](uint32 h, int n) { return (h << n) | (h >> (32 - n)); };
	auto sar16 = [](uint32 h) { return uint32(int32(h) >> 16); };
	uint32 h = uint32(ix) * 0xCC9E2D51u + uint32(iy) * 0xF8B54400u + uint32(iz) * 0xD5100000u;
	h &= 0x7FFFFFFFu;
	h = rotl(h, 15) * 0x1B873593u;
	h &= 0x7FFFFFFFu;
	h = rotl(h, 13);
	h = (h - 0x052250ECu) * 5u;
	h ^= sar16(h);
	h &= 0x7FFFFFFFu;
	h *= 0x04B2AE35u;
	h ^= sar16(h);
	return (float(h & 0xFFFFu) * 1.5259022e-05f - 0.5f) * 2.0f;
}
} // namespace

// Coordinates beyond the 32-bit cell range (runaway formulas, damaged entity keys) and coordinates that are no number
// land in a defined cell: the edge cell on their own side, and cell 0 for NaN. The neighbours of an edge cell wrap
// around with the rest of the 32-bit hash arithmetic.
TEST(Noise, CoordinatesBeyondTheCellRangeUseTheEdgeCell)
{
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const int32 top = std::numeric_limits<int32>::max();
	const int32 bottom = std::numeric_limits<int32>::min();
	struct Case
	{
		float x, y, z;
		int32 ix, iy, iz;
	} cases[] = {
		{0.5f, 0.5f, 0.5f, 0, 0, 0},
		{1.9f, -2.7f, 3.2f, 1, -2, 3},
		{2147483520.0f, -2147483648.0f, 0.0f, 2147483520, bottom, 0},
		{3e9f, 0.0f, 0.0f, top, 0, 0},
		{-3e9f, 1e30f, -1e30f, bottom, top, bottom},
		{inf, -inf, 5.5f, top, bottom, 5},
		{nan, 2.0f, nan, 0, 2, 0},
	};
	for (const Case& c : cases)
		EXPECT_EQ(HashNoise3D(c.x, c.y, c.z), NoiseTestHashOfCell(c.ix, c.iy, c.iz)) << c.x << " " << c.y << " " << c.z;

	// Far from the origin every float is a whole number: gradient noise is 0 there, and cellular noise without jitter
	// finds the feature point at the sample itself.
	for (float far : {3e9f, -3e9f, 1e30f, -1e30f, 2147483520.0f})
	{
		EXPECT_EQ(GradientNoise3D(far, 0.0f, 0.0f), 0.0f) << far;
		EXPECT_EQ(CellNoise3D(far, 0.0f, 0.0f, 1.0f, -far), -1.0f) << far;
		const float cell = CellNoise3D(far, 1.0f, 0.0f, far, 2.0f);
		EXPECT_TRUE(cell >= -1.0f && cell <= 1.0f) << far;
		const float sparse = SparseConvolutionNoise3D(Vector(far, -far, 0.5f));
		EXPECT_TRUE(sparse >= 0.0f && sparse <= 1.0f) << far;
		const float simplex = SimplexNoise3D(far, far, far);
		EXPECT_TRUE(std::fabs(simplex) <= 1.0f) << far;
	}
	// The simplex skew takes whole cells near the top of the range past it: the corner sum stays exact.
	const float simplex = SimplexNoise3D(1e9f, 1e9f, 1e9f);
	EXPECT_TRUE(std::fabs(simplex) <= 1.0f);
}
