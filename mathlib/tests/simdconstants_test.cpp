/*
 * Checks the library's constant SIMD tables lane by lane against values computed from the index,
 * and the identity transform against its raw floats. The alignment checks matter because aligned
 * SSE loads fault on addresses that are not multiples of 16.
 */
#include <gtest/gtest.h>

#include <mathlib/fltx4.h>
#include <mathlib/transform.h>

#include <cstring>

namespace
{
// Reads two four-lane vectors as one array of eight: i = 6 is lane 2 of c[1]. i must be 0 to 7.
float Lane8(const fltx4* c, int i)
{
	return SubFloat(c[i / 4], i % 4);
}
} // namespace

TEST(SimdConstants, LaneMasksSetOnlyTheirOwnLane)
{
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 4; ++j)
			EXPECT_EQ(g_SimdLaneMasks[i][j], i == j ? 0xFFFFFFFFu : 0u) << i << "," << j;
	EXPECT_EQ(reinterpret_cast<uintptr_t>(&g_SimdLaneMasks[0]) % 16, 0u);
}

TEST(SimdConstants, NoiseCornersFollowTheCornerIndexBits)
{
	for (int i = 0; i < 8; ++i)
	{
		const float x = float(i & 1), y = float((i >> 1) & 1), z = float((i >> 2) & 1);
		EXPECT_EQ(Lane8(g_NoiseCornerX, i), x);
		EXPECT_EQ(Lane8(g_NoiseCornerY, i), y);
		EXPECT_EQ(Lane8(g_NoiseCornerZ, i), z);
		EXPECT_EQ(Lane8(g_NoiseCornerInvX, i), 1 - x);
		EXPECT_EQ(Lane8(g_NoiseCornerInvY, i), 1 - y);
		EXPECT_EQ(Lane8(g_NoiseCornerInvZ, i), 1 - z);
		EXPECT_EQ(Lane8(g_NoiseCornerSignX, i), 2 * x - 1);
		EXPECT_EQ(Lane8(g_NoiseCornerSignY, i), 2 * y - 1);
		EXPECT_EQ(Lane8(g_NoiseCornerSignZ, i), 2 * z - 1);
		// Each axis bit adds its own step, so corner 6 gives 1024 + 1048576 = 1049600.
		EXPECT_EQ(g_NoiseCornerOffset[i / 4][i % 4], (i & 1) + 1024 * ((i >> 1) & 1) + 1048576 * ((i >> 2) & 1));
	}
	// Corner 6 is (0, 1, 1).
	EXPECT_EQ(g_NoiseCornerOffset[1][2], 1049600);
	EXPECT_EQ(Lane8(g_NoiseCornerSignX, 6), -1.0f);
}

TEST(SimdConstants, AxesZeroAndIdentityTransform)
{
	const float expect[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};
	const fltx4 values[4] = {g_SimdAxisX, g_SimdAxisY, g_SimdAxisZ, g_SimdZero};
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 4; ++j)
			EXPECT_EQ(SubFloat(values[i], j), expect[i][j]);

	float raw[8];
	// Guards the copy below, which reads exactly eight floats.
	static_assert(sizeof(CTransform) == 32);
	std::memcpy(raw, &g_IdentityTransform, sizeof(raw));
	// The two ones are the scale and the quaternion's w.
	const float identity[8] = {0, 0, 0, 1, 0, 0, 0, 1};
	for (int i = 0; i < 8; ++i)
		EXPECT_EQ(raw[i], identity[i]);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(&g_IdentityTransform) % 16, 0u);

	const Vector p(3.5f, -2.0f, 7.25f);
	EXPECT_EQ(g_IdentityTransform.TransformPoint(p), p);
}

