// Hits so far away that the plain distance sum of the triangle test overflows while the distance itself is finite.
#include "raytracetesthelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A triangle square to -z at depth 1e17 whose twice-area is 4e24: area times depth passes the float range, the
// distance 1e17 does not.
constexpr float kFarDepth = 1e17f;

void AddFarTriangle(RayTracingEnvironment& env, const Vector& offset)
{
	env.AddTriangle(0, offset + Vector(-1e12f, -1e12f, -kFarDepth), offset + Vector(1e12f, -1e12f, -kFarDepth),
					offset + Vector(0, 1e12f, -kFarDepth), Vector());
}

class FarLanesScope
{
public:
	explicit FarLanesScope(RayTraceLanes_t lanes) : m_Saved(GetRayTraceLanes()) { SetRayTraceLanes(lanes); }
	~FarLanesScope() { SetRayTraceLanes(m_Saved); }

private:
	RayTraceLanes_t m_Saved;
};

struct FarCase_t
{
	const char* m_pName;
	bool m_bThroughInstance;
	Vector m_vWorldOrigin; // the ray runs along -z from here
	Vector m_vInstanceOffset;
};

const FarCase_t kFarCases[] = {
	{"direct", false, Vector(0, 0, 0), Vector(0, 0, 0)},
	{"identity instance", true, Vector(0, 0, 0), Vector(0, 0, 0)},
	{"moved instance", true, Vector(7, -3, 0), Vector(7, -3, 0)},
};

const RayTraceLanes_t kFarLaneKinds[] = {RAYTRACE_LANES_SCALAR, RAYTRACE_LANES_SSE2};

void ExpectFarDistance(float distance, const char* what)
{
	EXPECT_TRUE(std::isfinite(distance)) << what << ": " << distance;
	EXPECT_NEAR(distance, kFarDepth, kFarDepth * 1e-5f) << what;
}
} // namespace

TEST(RayTraceFarHits, OverflowingDistanceSumStillGivesTheFiniteDistance)
{
	const fltx4 tmin = Splat4(0.0f), tmax = Splat4(1e18f);
	for (const RayTraceLanes_t lanes : kFarLaneKinds)
	{
		const FarLanesScope scope(lanes);
		for (const FarCase_t& c : kFarCases)
		{
			SCOPED_TRACE(testing::Message() << c.m_pName << ", lanes " << lanes);
			RayTracingEnvironment mesh, world;
			AddFarTriangle(mesh, Vector(0, 0, 0));
			mesh.SetupAccelerationStructure();
			ASSERT_EQ(mesh.GetTriangleCount(), 1);
			const RayTracingEnvironment* target = &mesh;
			if (c.m_bThroughInstance)
			{
				world.AddInstance(&mesh, Translation3x4(c.m_vInstanceOffset), 1);
				world.UpdateAccelerationStructures();
				target = &world;
			}
			const RayPacket4 rays = UniformPacket(c.m_vWorldOrigin, Vector(0, 0, -1));

			RayTraceResult4 nearest;
			target->TraceRayPacket(rays, &tmin, &tmax, nearest);
			RayTraceHitCollector all;
			target->TraceRayPacketAllHits(rays, &tmin, &tmax, all);
			all.BuildLaneHitLists();
			for (int l = 0; l < 4; ++l)
			{
				EXPECT_EQ(nearest.m_nHitIndex[l], 0) << "nearest, lane " << l;
				ExpectFarDistance(Lane(nearest.m_vHitDistance, l), "nearest");
				EXPECT_EQ(nearest.m_pInstance[l] != nullptr, c.m_bThroughInstance);
				ASSERT_EQ(all.m_LaneHits[l].Count(), 1) << "every hit, lane " << l;
				ExpectFarDistance(all.m_LaneHits[l][0].m_flHitDistance, "every hit");
				EXPECT_EQ(all.m_LaneHits[l][0].m_pInstance != nullptr, c.m_bThroughInstance);
			}
		}
	}
}

namespace
{
// Rays along +x (all but straight) towards a wall at x = 1e38 that is wide enough for all of them. With an
// infinite tmax nothing cuts the trace short, and for a ray that starts 1e38 behind the origin with a direction of
// length one half the distance 4e38 passes the float range. The other lanes meet the wall at a finite distance.
struct OverflowLane_t
{
	float m_flOriginX;
	float m_flDirectionX;
	float m_flExpected; // the parametric distance of the one hit, or 0 for none
};

const OverflowLane_t kOverflowLanes[4] = {
	{-1e38f, 0.5f, 0.0f},
	{-1e38f, 1.0f, 2e38f},
	{-1e37f, 0.5f, 2.2e38f},
	{-1e38f, 0.5f, 0.0f},
};
} // namespace

// A hit whose distance is infinite names no point on the ray: the every-hit query reports none there, as the
// nearest-hit query does, and keeps the finite hits of the other lanes.
TEST(RayTraceFarHits, HitsPastTheFloatRangeAreNotReported)
{
	const float slope = std::ldexp(1.0f, -70); // keeps the side slabs from cutting the rays short
	const fltx4 tmin = Splat4(0.0f), tmax = Splat4(INFINITY);
	RayTracingEnvironment wall;
	wall.AddTriangle(0, Vector(1e38f, -5e18f, -5e18f), Vector(1e38f, -5e18f, 5e18f), Vector(1e38f, 5e18f, 0),
					 Vector());
	wall.SetupAccelerationStructure();
	ASSERT_EQ(wall.GetTriangleCount(), 1);
	RayPacket4 rays;
	for (int l = 0; l < 4; ++l)
		SetRay(rays, l, Vector(kOverflowLanes[l].m_flOriginX, 0, 0),
			   Vector(kOverflowLanes[l].m_flDirectionX, slope, slope));
	for (const RayTraceLanes_t lanes : kFarLaneKinds)
	{
		SCOPED_TRACE(testing::Message() << "lanes " << lanes);
		const FarLanesScope scope(lanes);
		RayTraceResult4 nearest;
		wall.TraceRayPacket(rays, &tmin, &tmax, nearest);
		RayTraceHitCollector all;
		wall.TraceRayPacketAllHits(rays, &tmin, &tmax, all);
		all.BuildLaneHitLists();
		for (int l = 0; l < 4; ++l)
		{
			SCOPED_TRACE(testing::Message() << "lane " << l);
			const float expected = kOverflowLanes[l].m_flExpected;
			if (expected == 0.0f)
			{
				EXPECT_EQ(nearest.m_nHitIndex[l], -1);
				EXPECT_EQ(all.m_LaneHits[l].Count(), 0)
					<< "at " << (all.m_LaneHits[l].Count() ? all.m_LaneHits[l][0].m_flHitDistance : 0.0f);
				continue;
			}
			ASSERT_EQ(all.m_LaneHits[l].Count(), 1);
			EXPECT_EQ(all.m_LaneHits[l][0].m_nHitIndex, 0);
			EXPECT_NEAR(all.m_LaneHits[l][0].m_flHitDistance, expected, expected * 1e-5f);
		}
	}
}
