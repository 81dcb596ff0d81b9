// Every-hit queries, the hit collector, and batched segment traces.
#include "raytracetesthelpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace
{
const fltx4 kAllHitsTMin = Splat4(0.0f);
const fltx4 kAllHitsTMax = Splat4(1e6f);

void AddSheet(RayTracingEnvironment& env, float z, int id)
{
	env.AddTriangle(id, Vector(-50, -50, z), Vector(50, -50, z), Vector(-50, 50, z), Vector());
}

std::vector<float> Distances(const RayTraceHitCollector& c, int lane)
{
	std::vector<float> out;
	for (const RayTraceHit& h : c.m_LaneHits[lane])
		out.push_back(h.m_flHitDistance);
	return out;
}
} // namespace

TEST(RayTraceAllHits, ListsHoldEveryHitSortedByDistance)
{
	RayTracingEnvironment env;
	AddSheet(env, 5, 0);
	AddSheet(env, 2, 1);
	AddSheet(env, -3, 2); // behind the origin
	env.SetupAccelerationStructure();
	RayTraceHitCollector c;
	env.TraceRayPacketAllHits(UniformPacket(Vector(-10, -10, 0), Vector(0, 0, 1)), &kAllHitsTMin, &kAllHitsTMax, c);
	EXPECT_EQ(c.m_Layers.Count(), 2);
	EXPECT_EQ(c.m_LaneHits[0].Count(), 0) << "lists are built on request";
	c.BuildLaneHitLists();
	for (int l = 0; l < 4; ++l)
	{
		EXPECT_EQ(Distances(c, l), (std::vector<float>{2.0f, 5.0f})) << l;
		EXPECT_EQ(c.m_LaneHits[l][0].m_nHitIndex, 1);
		EXPECT_EQ(c.m_LaneHits[l][0].m_pEnvironment, &env);
	}

	// Reused after ResetCounts: only the second packet's hits.
	c.ResetCounts();
	env.TraceRayPacketAllHits(UniformPacket(Vector(-10, -10, 10), Vector(0, 0, -1)), &kAllHitsTMin, &kAllHitsTMax, c);
	c.BuildLaneHitLists();
	EXPECT_EQ(Distances(c, 2), (std::vector<float>{5.0f, 8.0f, 13.0f}));
}

TEST(RayTraceAllHits, FourOctantsEachSeeTheirHitsOnce)
{
	// Each ray crosses three small triangles square to it at distances 2, 4 and 6.
	const Vector origin(0.5f, -0.25f, 1.0f);
	const Vector dirs[4] = {Normalized(Vector(1, 0.3f, 0.2f)), Normalized(Vector(-1, 0.2f, 0.1f)),
							Normalized(Vector(0.1f, -1, -0.2f)), Normalized(Vector(-0.2f, -0.1f, -1))};
	RayTracingEnvironment env;
	for (int l = 0; l < 4; ++l)
	{
		const Vector d = dirs[l];
		const Vector u = Normalized(d.Cross(std::fabs(d.z) < 0.9f ? Vector(0, 0, 1) : Vector(1, 0, 0)));
		const Vector v = d.Cross(u);
		for (int k = 1; k <= 3; ++k)
		{
			const Vector c = origin + d * (2.0f * static_cast<float>(k));
			env.AddTriangle(0, c - u * 0.5f - v * 0.5f, c + u * 0.5f - v * 0.5f, c + v * 0.5f, Vector());
		}
	}
	env.SetupAccelerationStructure();
	RayPacket4 p;
	for (int l = 0; l < 4; ++l)
		SetRay(p, l, origin, dirs[l]);
	RayTraceHitCollector c;
	env.TraceRayPacketAllHits(p, &kAllHitsTMin, &kAllHitsTMax, c);
	c.BuildLaneHitLists();
	for (int l = 0; l < 4; ++l)
	{
		ASSERT_EQ(c.m_LaneHits[l].Count(), 3) << "lane " << l;
		for (int k = 0; k < 3; ++k)
		{
			EXPECT_EQ(c.m_LaneHits[l][k].m_nHitIndex, 3 * l + k) << "lane " << l;
			EXPECT_NEAR(c.m_LaneHits[l][k].m_flHitDistance, 2.0f * static_cast<float>(k + 1), 1e-4);
		}
	}
}

// More layers than the collector holds in place (32) and more hits per ray than a list holds in place (8), through
// the mixed-octant path that merges the lanes one at a time: nothing is lost or repeated, and a reused collector
// holds only the next packet's hits.
TEST(RayTraceAllHits, DeepStacksOfHitsGrowPastTheInlineStorage)
{
	constexpr int kSheets = 45;
	RayTracingEnvironment env;
	for (int k = 0; k < kSheets; ++k)
	{
		const float z = float(k + 1);
		env.AddTriangle(k, Vector(-50, -50, z), Vector(50, -50, z), Vector(0, 50, z), Vector());
	}
	env.SetupAccelerationStructure();
	// Four octants: every sign of x and y, all going up through every sheet.
	const Vector dirs[4] = {Normalized(Vector(0.1f, 0.2f, 1)), Normalized(Vector(-0.2f, 0.1f, 1)),
							Normalized(Vector(0.2f, -0.1f, 1)), Normalized(Vector(-0.1f, -0.2f, 1))};
	RayPacket4 p;
	for (int l = 0; l < 4; ++l)
		SetRay(p, l, Vector(0, 0, 0), dirs[l]);
	RayTraceHitCollector c;
	env.TraceRayPacketAllHits(p, &kAllHitsTMin, &kAllHitsTMax, c);
	EXPECT_GE(c.m_Layers.Count(), kSheets);
	c.BuildLaneHitLists();
	for (int l = 0; l < 4; ++l)
	{
		ASSERT_EQ(c.m_LaneHits[l].Count(), kSheets) << "lane " << l;
		for (int k = 0; k < kSheets; ++k)
		{
			EXPECT_EQ(c.m_LaneHits[l][k].m_nHitIndex, k) << "lane " << l;
			EXPECT_NEAR(c.m_LaneHits[l][k].m_flHitDistance, float(k + 1) / dirs[l].z, 1e-3) << "lane " << l;
		}
	}

	c.ResetCounts();
	env.TraceRayPacketAllHits(UniformPacket(Vector(1, 1, 40.5f), Vector(0, 0, 1)), &kAllHitsTMin, &kAllHitsTMax, c);
	c.BuildLaneHitLists();
	for (int l = 0; l < 4; ++l)
	{
		ASSERT_EQ(c.m_LaneHits[l].Count(), kSheets - 40) << "lane " << l;
		EXPECT_EQ(c.m_LaneHits[l][0].m_nHitIndex, 40);
		EXPECT_FLOAT_EQ(c.m_LaneHits[l][0].m_flHitDistance, 0.5f);
	}
}

TEST(RayTraceAllHits, ATriangleInManyLeavesIsListedOnceAfterItsMailboxSlotIsTaken)
{
	// Triangle 0 is a floor under everything, so every leaf along the ray lists it. Upright triangles across the
	// rays' path are listed by those leaves too; the ones at indices 256, 512, ... take the floor's mailbox slot
	// between leaves.
	RayTracingEnvironment env;
	env.AddTriangle(0, Vector(-10, -100, 0), Vector(3000, -100, 0), Vector(-10, 3000, 0), Vector());
	for (int i = 1; i < 2048; ++i)
	{
		const float x = static_cast<float>(i) * 0.45f;
		env.AddTriangle(i, Vector(x, -2, -2), Vector(x, 2, -2), Vector(x, 0, 3), Vector());
	}
	env.SetupAccelerationStructure();
	ASSERT_GT(env.m_KDTree.Count(), 50);
	int floorListings = 0;
	for (int i = 0; i < env.m_TriangleIndexList.Count(); ++i)
		floorListings += env.m_TriangleIndexList[i] == 0;
	ASSERT_GT(floorListings, 10);

	// Nearly level rays: they pass over many leaves before meeting the floor far away.
	RayPacket4 p;
	for (int l = 0; l < 4; ++l)
		SetRay(p, l, Vector(0, static_cast<float>(l) * 0.1f, 0.5f), Normalized(Vector(1, 0, -0.0006f)));
	for (const RayTraceLanes_t kind : {RAYTRACE_LANES_SSE2, RAYTRACE_LANES_SCALAR})
	{
		ScopedLanes lanes(kind);
		RayTraceHitCollector c;
		env.TraceRayPacketAllHits(p, &kAllHitsTMin, &kAllHitsTMax, c);
		c.BuildLaneHitLists();
		for (int l = 0; l < 4; ++l)
		{
			std::map<int, int> hits;
			for (const RayTraceHit& h : c.m_LaneHits[l])
				++hits[h.m_nHitIndex];
			EXPECT_EQ(hits[0], 1) << "lane " << l;
			EXPECT_EQ(hits.size(), c.m_LaneHits[l].Count() + 0u) << "lane " << l << ": no triangle twice";
			EXPECT_GT(hits.size(), 1000u);
		}
	}
}

TEST(RayTraceAllHits, InstanceHitsComeInWorldSpace)
{
	RayTracingEnvironment mesh, world;
	AddSheet(mesh, 0, 0);
	mesh.SetupAccelerationStructure();
	matrix3x4_t scaleUp;
	MatrixFromScale(3, 3, 3, scaleUp);
	scaleUp.SetColumn(3, Vector(0, 0, 4));
	RayTracingInstance_t* inst = world.AddInstance(&mesh, scaleUp);
	AddSheet(world, 1, 0);
	world.UpdateAccelerationStructures();
	RayPacket4 p = UniformPacket(Vector(500, 500, 10), Vector(0, 0, -1)); // misses everything
	SetRay(p, 2, Vector(0, 0, 10), Vector(0, 0, -1));
	RayTraceHitCollector c;
	world.TraceRayPacketAllHits(p, &kAllHitsTMin, &kAllHitsTMax, c);
	c.BuildLaneHitLists();
	EXPECT_EQ(c.m_LaneHits[0].Count(), 0);
	ASSERT_EQ(c.m_LaneHits[2].Count(), 2);
	const RayTraceHit& first = c.m_LaneHits[2][0];
	EXPECT_NEAR(first.m_flHitDistance, 6.0f, 1e-4);
	EXPECT_EQ(first.m_pInstance, inst);
	EXPECT_EQ(first.m_pEnvironment, &mesh);
	EXPECT_NEAR(first.m_vNormal.Length(), 1.0f, 1e-6);
	EXPECT_NEAR(c.m_LaneHits[2][1].m_flHitDistance, 9.0f, 1e-5);
	EXPECT_EQ(c.m_LaneHits[2][1].m_pInstance, nullptr);
}

namespace
{
// Accepts every triangle: its only effect is that the nearest-hit query runs the packet kernel.
struct AcceptEveryTriangle : IRayTraceTriangleFilter
{
	bool RejectTriangle(const CacheOptimizedTriangle_t&, const RayPacket4&, fltx4&, const fltx4&, const fltx4&,
						const fltx4&, int32) override
	{
		return false;
	}
};

// A closed corridor [0, 1000] x [0, 10] x [0, 10] made of twenty-metre sections, so that it is split along x.
void AddCorridor(RayTracingEnvironment& env)
{
	int id = 0;
	for (int i = 0; i < 50; ++i)
	{
		const float x0 = 20.0f * float(i), x1 = x0 + 20.0f;
		env.AddQuad(id, Vector(x0, 0, 0), Vector(x1, 0, 0), Vector(x1, 10, 0), Vector(x0, 10, 0), Vector());
		env.AddQuad(id + 2, Vector(x0, 0, 10), Vector(x0, 10, 10), Vector(x1, 10, 10), Vector(x1, 0, 10), Vector());
		env.AddQuad(id + 4, Vector(x0, 0, 0), Vector(x0, 0, 10), Vector(x1, 0, 10), Vector(x1, 0, 0), Vector());
		env.AddQuad(id + 6, Vector(x0, 10, 0), Vector(x1, 10, 0), Vector(x1, 10, 10), Vector(x0, 10, 10), Vector());
		id += 8;
	}
	env.AddQuad(id, Vector(0, 0, 0), Vector(0, 10, 0), Vector(0, 10, 10), Vector(0, 0, 10), Vector());
	env.AddQuad(id + 2, Vector(1000, 0, 0), Vector(1000, 0, 10), Vector(1000, 10, 10), Vector(1000, 10, 0), Vector());
}
} // namespace

namespace
{
// The nearest hit that the every-hit query and the filtered nearest-hit query give for one ray, against the plain
// nearest-hit query's.
void ExpectFarAxisHit(const RayTracingEnvironment& env, const Vector& origin, const Vector& direction,
					  float distance, const char* what)
{
	AcceptEveryTriangle accept;
	const RayPacket4 p = UniformPacket(origin, direction);
	RayTraceHitCollector hits;
	env.TraceRayPacketAllHits(p, &kAllHitsTMin, &kAllHitsTMax, hits);
	hits.BuildLaneHitLists();
	if (hits.m_LaneHits[0].Count() == 0)
		ADD_FAILURE() << what << ": no hit from " << origin.x << " " << origin.y << " " << origin.z;
	else
		EXPECT_FLOAT_EQ(hits.m_LaneHits[0][0].m_flHitDistance, distance) << what;
	RayTraceResult4 plain, filtered;
	env.TraceRayPacket(p, &kAllHitsTMin, &kAllHitsTMax, plain);
	env.TraceRayPacket(p, &kAllHitsTMin, &kAllHitsTMax, filtered, &accept);
	EXPECT_FLOAT_EQ(Lane(plain.m_vHitDistance, 0), distance) << what;
	EXPECT_EQ(filtered.m_nHitIndex[0], plain.m_nHitIndex[0]) << what;
	EXPECT_EQ(Lane(filtered.m_vHitDistance, 0), Lane(plain.m_vHitDistance, 0)) << what;
}
} // namespace

// Rays that do not move along an axis: in the every-hit query and in the nearest-hit query with a triangle filter
// (both walk the tree four rays at a time) a lane close to a face of the environment's box, or close below a split,
// still meets what lies far along it, as the nearest-hit query without a filter does.
TEST(RayTraceAllHits, RaysAlongAnAxisFindFarHitsNearTheBoundsAndNearASplit)
{
	RayTracingEnvironment corridor, strip;
	AddCorridor(corridor);
	corridor.SetupAccelerationStructure();
	ASSERT_GT(corridor.m_KDTree.Count(), 1);
	// Unit squares along x, split between them.
	for (int i = 0; i < 40; ++i)
		strip.AddQuad(2 * i, Vector(float(i), 0, 0), Vector(float(i + 1), 0, 0), Vector(float(i + 1), 1, 0),
					  Vector(float(i), 1, 0), Vector());
	strip.SetupAccelerationStructure();
	struct Case
	{
		Vector origin, direction; // the ray meets one end wall, 500 away
	};
	const Case cases[] = {
		{Vector(500, std::nextafter(10.0f, 0.0f), 5), Vector(1, 0, 0)},
		{Vector(500, 9.99999f, 5), Vector(1, 0, 0)},
		{Vector(500, 5, std::nextafter(10.0f, 0.0f)), Vector(-1, 0, 0)},
		{Vector(500, 0.00001f, 5), Vector(1, -0.0f, 0)},
		{Vector(500, 5, 0.00001f), Vector(-1, 0, -0.0f)},
	};
	for (const RayTraceLanes_t kind : {RAYTRACE_LANES_SSE2, RAYTRACE_LANES_SCALAR})
	{
		ScopedLanes lanes(kind);
		for (const Case& c : cases)
			ExpectFarAxisHit(corridor, c.origin, c.direction, 500.0f, "corridor");
		int splits = 0;
		for (const RayTraceKDNode_t& node : strip.m_KDTree)
		{
			if (node.IsLeaf() || node.NodeType() != 0)
				continue;
			++splits;
			const float below = std::nextafter(node.m_flSplit, 0.0f);
			ExpectFarAxisHit(strip, Vector(below, 0.5f, 1000.0f), Vector(0, 0, -1), 1000.0f, "strip from above");
			ExpectFarAxisHit(strip, Vector(below, 0.5f, -1000.0f), Vector(0, 0, 1), 1000.0f, "strip from below");
		}
		EXPECT_GT(splits, 0) << "the strip must be split along x for this to mean anything";
	}
}

TEST(RayTraceAllHits, MergeLaneMovesOneLaneAndPadsWithMisses)
{
	RayTraceHitCollector a, b;
	RayTraceResult4& a0 = a.m_Layers[a.AddLayer()];
	a0.SetAllNoHit();
	a0.m_nHitIndex[0] = 3;
	a.AddLayer();
	a.m_Layers[1].SetAllNoHit();
	a.m_Layers[1].m_nHitIndex[1] = 8;
	RayTraceResult4& b0 = b.m_Layers[b.AddLayer()];
	b0.SetAllNoHit();
	b0.m_nHitIndex[1] = 4;
	SetLane(b0.m_vHitDistance, 1, 2.5f);
	for (int i = 0; i < 2; ++i)
	{
		b.m_Layers[b.AddLayer()].SetAllNoHit();
	}
	b.m_Layers[2].m_nHitIndex[1] = 6;
	b0.m_nHitIndex[0] = 99; // lane 0 of b is not merged

	a.MergeLane(b, 1);
	ASSERT_EQ(a.m_Layers.Count(), 3);
	EXPECT_EQ(a.m_Layers[0].m_nHitIndex[0], 3);
	EXPECT_EQ(a.m_Layers[0].m_nHitIndex[1], 4);
	EXPECT_EQ(Lane(a.m_Layers[0].m_vHitDistance, 1), 2.5f);
	EXPECT_EQ(a.m_Layers[1].m_nHitIndex[1], -1) << "taken from b's empty layer";
	EXPECT_EQ(a.m_Layers[2].m_nHitIndex[0], -1);
	EXPECT_EQ(a.m_Layers[2].m_nHitIndex[1], 6);
}

TEST(RayTraceBatch, SegmentsAreTracedPerOctant)
{
	RayTracingEnvironment env;
	env.AddTriangle(0, Vector(5, -50, -50), Vector(5, 50, -50), Vector(5, 0, 50), Vector(), 0, 1);  // x = 5
	env.AddTriangle(1, Vector(-5, -50, -50), Vector(-5, 50, -50), Vector(-5, 0, 50), Vector(), 0, 2); // x = -5
	env.SetupAccelerationStructure();

	RayTraceSegmentBatch batch;
	RayTraceHit out[6];
	for (RayTraceHit& h : out)
		h.m_nHitIndex = 1234;
	env.AddSegment(batch, Vector(0, 0, 0), Vector(10, 0, 0), &out[0]);
	env.AddSegment(batch, Vector(0, 1, 0), Vector(20, 1, 0), &out[1]);
	env.AddSegment(batch, Vector(0, 2, 0), Vector(3, 2, 0), &out[2]); // too short
	EXPECT_EQ(out[0].m_nHitIndex, 1234) << "nothing traced before the fourth";
	env.AddSegment(batch, Vector(0, -1, 0), Vector(-10, -1, 0), &out[4]); // octant 1
	env.AddSegment(batch, Vector(0, 3, 0), Vector(8, 3, 0), &out[3]);
	EXPECT_EQ(out[3].m_nHitIndex, 0) << "the fourth segment traced its octant at once";
	EXPECT_EQ(out[0].m_nHitIndex, 0);
	EXPECT_FLOAT_EQ(out[1].m_flHitDistance, 5.0f);
	EXPECT_EQ(out[2].m_nHitIndex, -1) << "hit beyond the segment's end";
	EXPECT_EQ(out[2].m_flHitDistance, 0.0f);
	EXPECT_EQ(out[4].m_nHitIndex, 1234);
	EXPECT_EQ(batch.m_nCount[0], 0);
	EXPECT_EQ(batch.m_nCount[1], 1);

	env.AddSegment(batch, Vector(0, 0, 0), Vector(-7, 0, 0), &out[5]);
	EXPECT_EQ(batch.m_nCount[1], 2);
	env.Flush(batch);
	for (int o = 0; o < 8; ++o)
	{
		EXPECT_EQ(batch.m_nCount[o], 0);
	}
	EXPECT_EQ(out[4].m_nHitIndex, 1);
	EXPECT_EQ(out[4].m_nUserValue, 2u);
	EXPECT_FLOAT_EQ(out[4].m_flHitDistance, 5.0f);
	EXPECT_EQ(out[5].m_nHitIndex, 1);
}

TEST(RayTraceBatch, SignedZeroDirectionPicksTheNegativeOctant)
{
	RayTracingEnvironment env;
	env.SetupAccelerationStructure();
	RayTraceSegmentBatch batch;
	RayTraceHit out;
	// end - start = (1, -0.0, 0): 0.0 - 0.0 is +0, so build the signed zero from -0.0 - 0.0.
	env.AddSegment(batch, Vector(0, 0.0f, 0), Vector(1, -0.0f, 0), &out);
	EXPECT_EQ(batch.m_nCount[2], 1);
	env.Flush(batch);
	EXPECT_EQ(out.m_nHitIndex, -1);
}

TEST(RayTraceBatch, BackFacingCullAndQueryForm)
{
	RayTracingEnvironment env;
	env.AddTriangle(0, Vector(5, -50, -50), Vector(5, 0, 50), Vector(5, 50, -50), Vector()); // normal -x
	env.SetupAccelerationStructure();
	RayTraceSegmentBatch batch;
	batch.m_nCullMode = RAYTRACE_CULL_BACK_FACING;
	RayTraceHit front, back;
	env.AddSegment(batch, Vector(0, 0, 0), Vector(10, 0, 0), &front); // meets the front face: dn < 0
	env.AddSegment(batch, Vector(10, 0, 0), Vector(0, 0, 0), &back);
	env.Flush(batch);
	EXPECT_EQ(front.m_nHitIndex, 0);
	EXPECT_EQ(back.m_nHitIndex, -1);

	RayTraceQuerySegmentBatch query;
	query.m_Query.m_nCompare = RAYTRACE_EXCLUDE_IF_EQUAL;
	query.m_Query.m_nValue = RAYTRACE_DEFAULT_TAG;
	RayTraceHit excluded;
	env.AddSegment(query, Vector(0, 0, 0), Vector(10, 0, 0), &excluded);
	env.Flush(query);
	EXPECT_EQ(excluded.m_nHitIndex, -1);
}

// Segments from damaged or far-flung data: a finite segment longer than the square root of the float range still
// has a direction and meets what lies on it; one without a number or with an infinite end meets nothing.
TEST(RayTraceBatch, SegmentsNearTheFloatLimitsAndWithoutANumber)
{
	RayTracingEnvironment env;
	env.AddTriangle(0, Vector(5, -50, -50), Vector(5, 50, -50), Vector(5, 0, 50), Vector(), 0, 1); // x = 5
	env.SetupAccelerationStructure();
	const float nan = std::nanf("");
	const float inf = std::numeric_limits<float>::infinity();
	struct Case_t
	{
		Vector m_vStart, m_vEnd;
		int m_nHitIndex;
		float m_flDistance;
	};
	const Case_t cases[] = {
		{Vector(0, 0, 0), Vector(3e19f, 0, 0), 0, 5.0f},		   // |d|^2 is past the float range
		{Vector(0, 0, 0), Vector(3e19f, 3e19f, 0), 0, 5.0f * std::sqrt(2.0f)},
		{Vector(-1e20f, 0, 0), Vector(1e20f, 0, 0), 0, 1e20f},
		{Vector(0, 0, 0), Vector(3e38f, 1e38f, 0), 0, 5.0f * std::sqrt(1.0f + 1.0f / 9.0f)}, // near the float range
		{Vector(0, 0, 0), Vector(nan, 0, 0), -1, 0.0f},
		{Vector(nan, 0, 0), Vector(10, 0, 0), -1, 0.0f},
		{Vector(0, 0, 0), Vector(inf, 0, 0), -1, 0.0f},
		{Vector(5, 0, 0), Vector(5, 0, 0), -1, 0.0f}, // no length, starting in the triangle
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << "from " << c.m_vStart.x << "," << c.m_vStart.y << " to " << c.m_vEnd.x
										  << "," << c.m_vEnd.y);
		RayTraceSegmentBatch batch;
		RayTraceHit out;
		env.AddSegment(batch, c.m_vStart, c.m_vEnd, &out);
		env.Flush(batch);
		EXPECT_EQ(out.m_nHitIndex, c.m_nHitIndex);
		if (c.m_nHitIndex != -1)
		{
			EXPECT_NEAR(out.m_flHitDistance, c.m_flDistance, c.m_flDistance * 1e-6f);
			EXPECT_EQ(out.m_nUserValue, 1u);
		}
	}
}
