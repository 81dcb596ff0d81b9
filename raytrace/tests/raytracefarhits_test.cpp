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
