// Nearest-hit packet queries: the triangle test, cull modes, filters, mixed octants and the two lane kinds.
#include "raytracetesthelpers.h"

#include <gtest/gtest.h>

namespace
{
// The trace calls take the near and far limits by pointer, one value per lane, so they are named
// objects here. The far limit of 1e6 lies well beyond the longest trace below, which is 2000.
const fltx4 kQueriesTMin = Splat4(0.0f);
const fltx4 kQueriesTMax = Splat4(1e6f);

// One triangle in the plane z = 0 with its normal along +z.
void AddFloor(RayTracingEnvironment& env, uint16 flags = 0, uint64 user = 0)
{
	// The corners cover the half x + y <= 0 of a 20 by 20 square. A ray at x = y = 0 therefore
	// strikes the long edge itself, and the tests that use one also need a point on the edge to
	// count as a hit.
	env.AddTriangle(0, Vector(-10, -10, 0), Vector(10, -10, 0), Vector(-10, 10, 0), Vector(), flags, user);
}

// Puts one ray in all four lanes, so a caller can read lane 0 as the answer for that ray.
RayTraceResult4 TraceOne(const RayTracingEnvironment& env, const Vector& o, const Vector& d, int cull = 0)
{
	RayTraceResult4 r;
	env.TraceRayPacket(UniformPacket(o, d), &kQueriesTMin, &kQueriesTMax, r, nullptr, cull);
	return r;
}
} // namespace

TEST(RayTraceQueries, HitReportsIndexDistanceNormalWeightsAndOwner)
{
	RayTracingEnvironment env;
	env.AddTriangle(0, Vector(0, 0, 5), Vector(4, 0, 5), Vector(0, 4, 5), Vector(), 0, 77);
	env.SetupAccelerationStructure();
	// The ray runs along the normal and meets the triangle from behind. Cull mode 0 accepts that,
	// and the reported normal stays +z instead of being turned towards the ray.
	const RayTraceResult4 r = TraceOne(env, Vector(1, 1, 0), Vector(0, 0, 1));
	for (int l = 0; l < 4; ++l)
	{
		EXPECT_EQ(r.m_nHitIndex[l], 0);
		EXPECT_FLOAT_EQ(Lane(r.m_vHitDistance, l), 5.0f);
		EXPECT_FLOAT_EQ(Lane(r.m_vNormalZ, l), 1.0f);
		// (1, 1) is 1/2 of v0, 1/4 of v1 and 1/4 of v2.
		EXPECT_NEAR(Lane(r.m_vWeight0, l), 0.5f, 1e-6);
		EXPECT_NEAR(Lane(r.m_vWeight1, l), 0.25f, 1e-6);
		EXPECT_EQ(r.m_pEnvironment[l], &env);
		EXPECT_EQ(r.m_pInstance[l], nullptr);
		EXPECT_EQ(r.m_nUserValue[l], 77u);
	}
	// At (5, 5) the weights of v1 and v2 are 5/4 each, which leaves -1.5 for v0, so the point is
	// outside. A miss reports the distance 1e23, not the far limit of 1e6.
	const RayTraceResult4 miss = TraceOne(env, Vector(5, 5, 0), Vector(0, 0, 1));
	EXPECT_EQ(miss.m_nHitIndex[0], -1);
	EXPECT_EQ(Lane(miss.m_vHitDistance, 0), 1e23f);
	EXPECT_EQ(Lane(miss.m_vNormalZ, 0), 0.0f);
	EXPECT_EQ(miss.m_pEnvironment[0], nullptr);
}

TEST(RayTraceQueries, ParallelRaysAndZeroDistanceDoNotHit)
{
	RayTracingEnvironment env;
	AddFloor(env);
	env.AddTriangle(1, Vector(-10, -10, -20), Vector(10, -10, -20), Vector(-10, 10, -20), Vector());
	env.SetupAccelerationStructure();
	// The ray lies in the floor's own plane and crosses its area, so only the zero product of
	// normal and direction keeps it from being a hit.
	EXPECT_EQ(TraceOne(env, Vector(-20, 0, 0), Vector(1, 0, 0)).m_nHitIndex[0], -1);
	// The floor at t = 0 is rejected and the search goes on to the second triangle at t = 20.
	EXPECT_EQ(TraceOne(env, Vector(0, 0, 0), Vector(0, 0, -1)).m_nHitIndex[0], 1) << "t = 0 on the floor";
	EXPECT_EQ(TraceOne(env, Vector(0, 0, 1), Vector(0, 0, 1)).m_nHitIndex[0], -1) << "behind";
	// A hit before tmin inside a visited leaf is still reported.
	RayTraceResult4 r;
	const fltx4 tmin = Splat4(5.0f);
	// The floor is at t = 1 and the lower triangle at t = 21, so dropping hits before tmin = 5
	// would give index 1. A caller that needs a strict lower bound has to compare the distance
	// itself.
	env.TraceRayPacket(UniformPacket(Vector(0, 0, 1), Vector(0, 0, -1)), &tmin, &kQueriesTMax, r);
	EXPECT_EQ(r.m_nHitIndex[0], 0);
}

TEST(RayTraceQueries, CullModes)
{
	struct Case
	{
		// Mode 1 drops front hits and mode 2 drops back hits. The values do not combine as bits: 3
		// keeps both sides, as 0 does. A two-sided triangle is hit in either mode.
		int cull;
		uint16 flags;
		float dirZ; // -1 meets the floor from its front (dn < 0), +1 from its back
		bool hit;
	};
	const Case cases[] = {
		{0, 0, -1, true}, {0, 0, 1, true}, {3, 0, -1, true}, {3, 0, 1, true},
		{1, 0, -1, false}, {1, 0, 1, true}, {2, 0, -1, true}, {2, 0, 1, false},
		{1, RTE_TRIANGLE_TWO_SIDED, -1, true}, {2, RTE_TRIANGLE_TWO_SIDED, 1, true},
	};
	// The guard sits in the loop's init statement so that it outlives both passes.
	// SetRayTraceLanes takes no environment, so the kind it sets is not tied to the one being
	// traced.
	for (ScopedLanes lanes(RAYTRACE_LANES_SSE2); const RayTraceLanes_t kind : {RAYTRACE_LANES_SSE2, RAYTRACE_LANES_SCALAR})
	{
		SetRayTraceLanes(kind);
		for (const Case& c : cases)
		{
			RayTracingEnvironment env;
			AddFloor(env, c.flags);
			env.SetupAccelerationStructure();
			// The origin is three units off the floor on the side the ray comes from: dirZ = -1
			// starts at z = 3 and goes down, +1 starts at z = -3 and goes up.
			const RayTraceResult4 r = TraceOne(env, Vector(0, 0, -c.dirZ * 3), Vector(0, 0, c.dirZ), c.cull);
			EXPECT_EQ(r.m_nHitIndex[0] == 0, c.hit) << "cull " << c.cull << " flags " << c.flags << " dir " << c.dirZ
													<< " lanes " << kind;
		}
	}
}

TEST(RayTraceQueries, TiesKeepTheTriangleTestedFirst)
{
	// Both triangles are hit at exactly t = 2, so a later hit must be strictly nearer to replace
	// an earlier one. Accepting equal distances would report index 1.
	RayTracingEnvironment env;
	env.AddTriangle(0, Vector(-1, -1, 2), Vector(1, -1, 2), Vector(-1, 1, 2), Vector(), 0, 10);
	env.AddTriangle(1, Vector(-1, -1, 2), Vector(1, -1, 2), Vector(-1, 1, 2), Vector(), 0, 11);
	env.SetupAccelerationStructure();
	EXPECT_EQ(TraceOne(env, Vector(-0.5f, -0.5f, 0), Vector(0, 0, 1)).m_nHitIndex[0], 0);
}

TEST(RayTraceQueries, MixedOctantPacketsEqualSingleRayPackets)
{
	RayTracingEnvironment env;
	const std::vector<Triangle> soup = RandomSoup(3000, 5);
	AddSoup(env, soup);
	env.SetupAccelerationStructure();
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> pos(-120, 120), dir(-1, 1);
	for (int p = 0; p < 300; ++p)
	{
		RayPacket4 packet;
		Vector o[4], d[4];
		for (int l = 0; l < 4; ++l)
		{
			o[l] = Vector(pos(rng), pos(rng), pos(rng));
			d[l] = Normalized(Vector(dir(rng), dir(rng), dir(rng)));
			// This applies to lane 2 of every third packet. A test of x < 0 is false for -0.0
			// although its sign bit is set, so the two ways of choosing an octant disagree here.
			if (p % 3 == 0 && l == 2)
				d[l].x = -0.0f; // signed zero goes with the negative octant
			SetRay(packet, l, o[l], d[l]);
		}
		RayTraceResult4 mixed;
		env.TraceRayPacket(packet, &kQueriesTMin, &kQueriesTMax, mixed);
		for (int l = 0; l < 4; ++l)
		{
			// The same ray in all lanes makes a packet of a single octant. The comparisons are
			// exact because a lane's answer must not depend on the rays beside it.
			const RayTraceResult4 single = TraceOne(env, o[l], d[l]);
			ASSERT_EQ(mixed.m_nHitIndex[l], single.m_nHitIndex[0]) << "packet " << p << " lane " << l;
			EXPECT_EQ(Lane(mixed.m_vHitDistance, l), Lane(single.m_vHitDistance, 0));
			EXPECT_EQ(Lane(mixed.m_vWeight0, l), Lane(single.m_vWeight0, 0));
		}
	}
}

TEST(RayTraceQueries, NearestHitMatchesTestingEveryTriangle)
{
	const std::vector<Triangle> soup = RandomSoup(2000, 21, 50.0f, 6.0f);
	RayTracingEnvironment env;
	AddSoup(env, soup);
	env.SetupAccelerationStructure();
	std::mt19937 rng(8);
	std::uniform_real_distribution<float> pos(-60, 60), dir(-1, 1);
	int hits = 0;
	for (int r = 0; r < 500; ++r)
	{
		const Vector o(pos(rng), pos(rng), pos(rng));
		const Vector d = Normalized(Vector(dir(rng), dir(rng), dir(rng)));
		// This value doubles as the mark for "no triangle hit"; the exact comparison with it below
		// works because only a real hit overwrites it.
		double best = 1e30;
		for (const Triangle& t : soup)
		{
			const double h = BruteForceHit(t, o, d);
			// Zero and negative distances are left out to match the trace, which reports neither a
			// hit at t = 0 nor one behind the origin.
			if (h > 0.0 && h < best)
				best = h;
		}
		const RayTraceResult4 res = TraceOne(env, o, d);
		if (best == 1e30)
		{
			EXPECT_EQ(res.m_nHitIndex[0], -1) << "ray " << r;
			continue;
		}
		ASSERT_NE(res.m_nHitIndex[0], -1) << "ray " << r;
		// The tolerance is relative above a distance of 1 and absolute below it: 0.04 at a
		// distance of 40, 0.001 at 0.2. The index is not compared, since two triangles may lie
		// almost equally far away.
		EXPECT_NEAR(Lane(res.m_vHitDistance, 0), best, 1e-3 * std::max(1.0, best)) << "ray " << r;
		++hits;
	}
	// Without a minimum of hits the test could pass on rays that all miss.
	EXPECT_GT(hits, 50);
}

TEST(RayTraceQueries, ScalarAndSseLanesGiveEqualHits)
{
	const std::vector<Triangle> soup = RandomSoup(4000, 31);
	RayTracingEnvironment env;
	AddSoup(env, soup);
	env.SetupAccelerationStructure();
	std::mt19937 rng(9);
	std::uniform_real_distribution<float> pos(-120, 120), dir(-1, 1);
	ScopedLanes restore(RAYTRACE_LANES_SSE2);
	int hits = 0;
	for (int p = 0; p < 300; ++p)
	{
		RayPacket4 packet;
		for (int l = 0; l < 4; ++l)
		{
			Vector d = Normalized(Vector(dir(rng), dir(rng), dir(rng)));
			// Every fifth packet has a y direction of exactly zero in all lanes, so both lane
			// kinds also have to agree where a plain reciprocal would be infinite.
			if (p % 5 == 0)
				d.y = 0.0f;
			SetRay(packet, l, Vector(pos(rng), pos(rng), pos(rng)), d);
		}
		for (int cull = 0; cull < 3; ++cull)
		{
			RayTraceResult4 sse, scalar;
			SetRayTraceLanes(RAYTRACE_LANES_SSE2);
			env.TraceRayPacket(packet, &kQueriesTMin, &kQueriesTMax, sse, nullptr, cull);
			RayTraceHitCollector sseAll, scalarAll;
			env.TraceRayPacketAllHits(packet, &kQueriesTMin, &kQueriesTMax, sseAll, nullptr, cull);
			SetRayTraceLanes(RAYTRACE_LANES_SCALAR);
			env.TraceRayPacket(packet, &kQueriesTMin, &kQueriesTMax, scalar, nullptr, cull);
			env.TraceRayPacketAllHits(packet, &kQueriesTMin, &kQueriesTMax, scalarAll, nullptr, cull);
			// Comparing bytes is stricter than comparing values: 0.0 and -0.0 differ, and the
			// lanes that missed count too. Both lane kinds must therefore fill the whole result
			// alike.
			ASSERT_EQ(std::memcmp(&sse, &scalar, sizeof(sse)), 0) << "packet " << p << " cull " << cull;
			// The loop below indexes both lists by the first one's count, so a difference has to
			// end the test here.
			ASSERT_EQ(sseAll.m_Layers.Count(), scalarAll.m_Layers.Count());
			for (int i = 0; i < sseAll.m_Layers.Count(); ++i)
			{
				EXPECT_EQ(std::memcmp(&sseAll.m_Layers[i], &scalarAll.m_Layers[i], sizeof(RayTraceResult4)), 0);
			}
			for (int l = 0; l < 4; ++l)
				hits += sse.m_nHitIndex[l] != -1;
		}
	}
	EXPECT_GT(hits, 100);
}

TEST(RayTraceQueries, ExclusionMaskAndEnvironmentQuery)
{
	RayTracingEnvironment env;
	AddFloor(env, 0x100);
	env.AddTriangle(1, Vector(-10, -10, -5), Vector(10, -10, -5), Vector(-10, 10, -5), Vector());
	env.SetupAccelerationStructure();
	const RayPacket4 down = UniformPacket(Vector(0, 0, 3), Vector(0, 0, -1));
	RayTraceResult4 r;

	// A triangle is skipped when its flags share a bit with the mask. The floor's 0x100 matches,
	// so the ray goes on to index 1 at t = 8; the mask 0x200 below shares no bit and leaves the
	// floor in.
	env.TraceRayPacket(down, &kQueriesTMin, &kQueriesTMax, r, 0x100u);
	EXPECT_EQ(r.m_nHitIndex[0], 1) << "the masked triangle is skipped";
	env.TraceRayPacket(down, &kQueriesTMin, &kQueriesTMax, r, 0x200u);
	EXPECT_EQ(r.m_nHitIndex[0], 0);

	// The same mask is also held against the environment's own flags, and a match skips all its
	// triangles. The result still holds the previous hit, so this also shows that a skipped
	// environment writes a full miss.
	env.m_nFlags = 0x20;
	env.TraceRayPacket(down, &kQueriesTMin, &kQueriesTMax, r, 0x20u);
	EXPECT_EQ(r.m_nHitIndex[0], -1);
	EXPECT_EQ(Lane(r.m_vHitDistance, 3), 1e23f);
	env.m_nFlags = 0;

	struct Case
	{
		// The environment's tag is the left operand and the query's value the right: "less" with
		// 10 excludes because the tag is below 10. An unknown code such as 99 excludes nothing.
		int compare;
		int64 value;
		bool excluded;
	};
	// The environment's tag is the smallest int64.
	const Case cases[] = {
		{RAYTRACE_COMPARE_NONE, 10, false},           {RAYTRACE_EXCLUDE_IF_LESS, 10, true},
		{RAYTRACE_EXCLUDE_IF_EQUAL, RAYTRACE_DEFAULT_TAG, true}, {RAYTRACE_EXCLUDE_IF_NOT_EQUAL, 10, true},
		{RAYTRACE_EXCLUDE_IF_GREATER, 10, false},     {RAYTRACE_EXCLUDE_IF_LESS_EQUAL, RAYTRACE_DEFAULT_TAG, true},
		{RAYTRACE_EXCLUDE_IF_GREATER_EQUAL, 10, false}, {99, 10, false},
	};
	for (const Case& c : cases)
	{
		RayTraceEnvironmentQuery q;
		q.m_nCompare = c.compare;
		q.m_nValue = c.value;
		EXPECT_EQ(q.ExcludesEnvironment(&env), c.excluded) << c.compare;
		env.TraceRayPacket(down, &kQueriesTMin, &kQueriesTMax, r, q);
		EXPECT_EQ(r.m_nHitIndex[0] == -1, c.excluded) << c.compare;
	}
	// The comparison is left at its default, so the environment is still traced and the mask
	// removes just the floor.
	RayTraceEnvironmentQuery triangles;
	triangles.m_nExcludeMask = 0x100;
	env.TraceRayPacket(down, &kQueriesTMin, &kQueriesTMax, r, triangles);
	EXPECT_EQ(r.m_nHitIndex[0], 1);
}

TEST(RayTraceQueries, UserValuesAndRemapTables)
{
	// Keys and values are parallel lists, entry i of one belonging to entry i of the other, so
	// they must grow together. This table maps 0 to 55 and 7 to 9.
	RayTraceUserValueRemap remap;
	remap.m_Keys.AddToTail(0);
	remap.m_Values.AddToTail(55);
	remap.m_Keys.AddToTail(7);
	remap.m_Values.AddToTail(9);
	const RayPacket4 down = UniformPacket(Vector(0, 0, 3), Vector(0, 0, -1));
	RayTraceResult4 r;

	RayTracingEnvironment noUserData;
	noUserData.m_nFlags = RTE_FLAG_NO_USER_DATA;
	AddFloor(noUserData, 0, 7);
	noUserData.SetupAccelerationStructure();
	// Remapping the missing value as if it were a stored 0 would give 55 here.
	noUserData.TraceRayPacket(down, &kQueriesTMin, &kQueriesTMax, r, nullptr, 0, nullptr, &remap);
	EXPECT_EQ(r.m_nUserValue[0], 0u) << "no user values: 0 even though the table maps 0";

	RayTracingEnvironment env;
	AddFloor(env, 0, 7);
	env.SetupAccelerationStructure();
	env.TraceRayPacket(down, &kQueriesTMin, &kQueriesTMax, r, nullptr, 0, nullptr, &remap);
	EXPECT_EQ(r.m_nUserValue[0], 9u);
}

namespace
{
struct RejectLanes : IRayTraceTriangleFilter
{
	bool rejectAll = false;
	int calls = 0;
	// The filter has two ways to refuse: clearing lanes in the mask it gets by reference, or
	// returning true, which refuses the triangle for all lanes.
	bool RejectTriangle(const CacheOptimizedTriangle_t&, const RayPacket4&, fltx4& laneMask, const fltx4&,
						const fltx4&, const fltx4&, int32) override
	{
		++calls;
		SetLane(laneMask, 1, 0.0f); // drop lane 1
		return rejectAll;
	}
};
} // namespace

TEST(RayTraceQueries, TriangleFilterIsAskedOnlyForFlaggedTriangles)
{
	RayTracingEnvironment env;
	AddFloor(env, RTE_TRIANGLE_ASK_FILTER);
	env.AddTriangle(1, Vector(-10, -10, -5), Vector(10, -10, -5), Vector(-10, 10, -5), Vector());
	env.SetupAccelerationStructure();
	const RayPacket4 down = UniformPacket(Vector(0, 0, 3), Vector(0, 0, -1));
	RejectLanes filter;
	RayTraceResult4 r;
	env.TraceRayPacket(down, &kQueriesTMin, &kQueriesTMax, r, &filter);
	// Lane 1 also reaches the second triangle, but that one lacks the flag, so the count stays at
	// one.
	EXPECT_EQ(filter.calls, 1);
	EXPECT_EQ(r.m_nHitIndex[0], 0);
	EXPECT_EQ(r.m_nHitIndex[1], 1) << "the lane the filter cleared goes on to the next triangle";
	filter.rejectAll = true;
	env.TraceRayPacket(down, &kQueriesTMin, &kQueriesTMax, r, &filter);
	EXPECT_EQ(r.m_nHitIndex[0], 1);
}

// A direction component of zero is traversed with a stand-in reciprocal of 2^23, under which the ray seems to leave a
// slab it runs inside: a hit far along such a ray, close to the triangle's extreme corner, is still found.
TEST(RayTraceQueries, RaysAlongAnAxisFindFarHitsNearATrianglesCorner)
{
	struct Case
	{
		Vector origin, direction;
	};
	// In the first case x is 0.0001 short of the corner at x = 1, and 0.0001 * 2^23 is about 839.
	// The ray seems to leave the triangle's bounds there, before the real hit at t = 1000. The
	// last case does the same at the low side of y with a negative zero.
	const Case cases[] = {
		{Vector(0.9999f, 0.00001f, 1000.0f), Vector(0, 0, -1)},
		{Vector(0.00001f, 0.9999f, -1000.0f), Vector(0, 0, 1)},
		{Vector(0.00001f, 0.00001f, 2000.0f), Vector(0, -0.0f, -1)},
	};
	RayTracingEnvironment env;
	env.AddTriangle(0, Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector());
	env.SetupAccelerationStructure();
	ScopedLanes restore(RAYTRACE_LANES_SSE2);
	for (const RayTraceLanes_t lanes : {RAYTRACE_LANES_SSE2, RAYTRACE_LANES_SCALAR})
	{
		SetRayTraceLanes(lanes);
		for (const Case& c : cases)
		{
			const RayTraceResult4 r = TraceOne(env, c.origin, c.direction);
			EXPECT_EQ(r.m_nHitIndex[0], 0) << "from z " << c.origin.z;
			EXPECT_FLOAT_EQ(Lane(r.m_vHitDistance, 0), std::fabs(c.origin.z));
		}
	}

	// A strip of unit squares along x, split at their corners: vertical rays just short of each corner line lie on
	// the low side of a split there, however far they travel to the strip.
	RayTracingEnvironment strip;
	for (int i = 0; i < 40; ++i)
		strip.AddQuad(2 * i, Vector(float(i), 0, 0), Vector(float(i + 1), 0, 0), Vector(float(i + 1), 1, 0),
					  Vector(float(i), 1, 0), Vector());
	strip.SetupAccelerationStructure();
	ASSERT_GT(strip.m_KDTree.Count(), 1) << "the strip must be split for this to mean anything";
	for (const RayTraceLanes_t lanes : {RAYTRACE_LANES_SSE2, RAYTRACE_LANES_SCALAR})
	{
		SetRayTraceLanes(lanes);
		for (int k = 1; k < 40; ++k)
		{
			// This is the largest float below k. Its gap to the corner line times 2^23 is 0.5 for
			// k = 1 and 32 for k = 39, so the ray seems to cross the split long before t = 1000. A
			// walk that believed this would look only at the high side there and miss the square
			// the ray really strikes.
			const float x = std::nextafter(float(k), 0.0f);
			const RayTraceResult4 r = TraceOne(strip, Vector(x, 0.5f, 1000.0f), Vector(0, 0, -1));
			EXPECT_NE(r.m_nHitIndex[0], -1) << "ray at x just below " << k;
			EXPECT_FLOAT_EQ(Lane(r.m_vHitDistance, 0), 1000.0f) << "ray at x just below " << k;
		}
	}
}
