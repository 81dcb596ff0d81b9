/*
 * Builds view frustums from an origin, three axes, near and far distances, a field of view in
 * degrees and an aspect ratio, then checks their planes and which points they contain. Plane
 * normals point inward, so a point is inside when its dot product with each normal is at least
 * that plane's distance. The last test converts the six planes to the SIMD layout and back, and
 * compares that layout with the one built directly.
 */
#include "mathtest.h"

#include <mathlib/frustum.h>

#include <cstring>

namespace
{
// Points on a plane count as inside, which is why the cases at exactly the near and far distances,
// x = 1 and x = 10, expect true.
bool Inside(const FrustumPlanes& f, const Vector& p)
{
	for (const VPlane& plane : f.m_Planes)
		if (plane.m_Normal.Dot(p) < plane.m_Dist)
			return false;
	return true;
}
} // namespace

TEST(Frustum, PlanesOfASquareNinetyDegreeView)
{
	FrustumPlanes f;
	BuildFrustumPlanes({0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, 1.0f, 10.0f, 90.0f, 1.0f, f);
	const float h = 0.70710677f;
	EXPECT_VEC_NEAR(f.m_Planes[FRUSTUM_NEAR].m_Normal, Vector(1, 0, 0), 1e-6f);
	EXPECT_FLOAT_EQ(f.m_Planes[FRUSTUM_NEAR].m_Dist, 1.0f);
	EXPECT_VEC_NEAR(f.m_Planes[FRUSTUM_FAR].m_Normal, Vector(-1, 0, 0), 1e-6f);
	// The far normal points back toward the origin, so x <= 10 is stored as -x >= -10.
	EXPECT_FLOAT_EQ(f.m_Planes[FRUSTUM_FAR].m_Dist, -10.0f);
	EXPECT_VEC_NEAR(f.m_Planes[0].m_Normal, Vector(h, -h, 0), 1e-6f);
	EXPECT_VEC_NEAR(f.m_Planes[1].m_Normal, Vector(h, h, 0), 1e-6f);
	EXPECT_VEC_NEAR(f.m_Planes[2].m_Normal, Vector(h, 0, -h), 1e-6f);
	EXPECT_VEC_NEAR(f.m_Planes[3].m_Normal, Vector(h, 0, h), 1e-6f);
	// The four side planes meet at the view origin, here (0, 0, 0), so their distances are zero.
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(f.m_Planes[i].m_Dist, 0.0f);

	struct Case
	{
		Vector p;
		bool inside;
	};
	const Case cases[] = {
		{{5, 0, 0}, true},	  {{1, 0, 0}, true},	{{10, 0, 0}, true},	 {{0.5f, 0, 0}, false},
		{{11, 0, 0}, false},  {{5, 6, 0}, false},	{{5, -6, 0}, false}, {{5, 4.9f, 4.9f}, true},
		{{5, 0, 5.1f}, false}, {{5, 0, -5.1f}, false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Inside(f, c.p), c.inside) << c.p.x << "," << c.p.y << "," << c.p.z;
}

TEST(Frustum, OriginShiftAndAspect)
{
	FrustumPlanes f;
	BuildFrustumPlanes({10, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, 1.0f, 10.0f, 90.0f, 2.0f, f);
	// Distances are measured from the world origin: 10 + 1 for near, and -(10 + 10) for the
	// reversed far plane.
	EXPECT_FLOAT_EQ(f.m_Planes[FRUSTUM_NEAR].m_Dist, 11.0f);
	EXPECT_FLOAT_EQ(f.m_Planes[FRUSTUM_FAR].m_Dist, -20.0f);
	// Vertical half angle atan(0.5): top normal normalise(0.5, 0, -1).
	EXPECT_VEC_NEAR(f.m_Planes[FRUSTUM_TOP].m_Normal, Vector(0.4472136f, 0, -0.8944272f), 1e-6f);
	// The plane passes through the view origin, so its distance is normal . origin = 0.4472136 *
	// 10.
	EXPECT_NEAR(f.m_Planes[FRUSTUM_TOP].m_Dist, 4.472136f, 1e-5f);
	// At depth 5 the half width is 5 and aspect 2 halves the height to 2.5, so z = 2.4 is inside
	// and 2.6 is not.
	EXPECT_TRUE(Inside(f, {15, 4.9f, 2.4f}));
	EXPECT_FALSE(Inside(f, {15, 0, 2.6f}));
}

TEST(Frustum, SimdFormRoundTripsWithMasks)
{
	FrustumPlanes f;
	BuildFrustumPlanes({1, 2, 3}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, 2.0f, 50.0f, 70.0f, 1.5f, f);
	FrustumSimd s;
	FrustumSimdFromPlanes(f, s);
	FrustumPlanes back;
	SimdFrustumToPlanes(s, back);
	for (int i = 0; i < FRUSTUM_NUMPLANES; ++i)
	{
		EXPECT_EQ(back.m_Planes[i].m_Normal, f.m_Planes[i].m_Normal) << i;
		EXPECT_EQ(back.m_Planes[i].m_Dist, f.m_Planes[i].m_Dist) << i;
	}
	// Two groups of four lanes hold six planes; lanes 6 and 7 are padding and must be zero. With
	// normal and distance both 0, such a lane can never reject a point in a dot >= distance test.
	for (int i = 0; i < 8; ++i)
	{
		const FourPlanesSimd_t& g = s.m_Groups[i / 4];
		const int lane = i % 4;
		const Vector n = i < 6 ? f.m_Planes[i].m_Normal : Vector(0, 0, 0);
		const fltx4 signs[3] = {g.m_SignX, g.m_SignY, g.m_SignZ};
		const fltx4 abs[3] = {g.m_AbsX, g.m_AbsY, g.m_AbsZ};
		for (int axis = 0; axis < 3; ++axis)
		{
			uint32 bits;
			const float lane_value = SubFloat(signs[axis], lane);
			// The mask is compared as bits because all ones is a NaN as a float and would not
			// equal even itself.
			std::memcpy(&bits, &lane_value, 4);
			EXPECT_EQ(bits, n[axis] < 0.0f ? 0xFFFFFFFFu : 0u) << i << " axis " << axis;
			EXPECT_EQ(SubFloat(abs[axis], lane), std::fabs(n[axis]));
		}
		if (i >= 6)
		{
			EXPECT_EQ(SubFloat(g.m_Dist, lane), 0.0f);
		}
	}

	FrustumSimd built;
	BuildFrustumSimd({1, 2, 3}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, 2.0f, 50.0f, 70.0f, 1.5f, built);
	// Comparing bytes also covers the NaN sign masks and the sign of zeros, which float equality
	// would miss.
	EXPECT_EQ(std::memcmp(&built, &s, sizeof(s)), 0);
}
