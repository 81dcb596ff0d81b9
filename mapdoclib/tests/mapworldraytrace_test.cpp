/*
 * Checks how the world keeps its ray tracing environment in step with its registered owners, and
 * what its traces return. A test changes an owner's offset, path count or geometry switch and
 * marks the owner dirty; the world then reads the new values back through the owner interface at
 * the next update or trace. The owner's query counter shows how often its record was rebuilt, and
 * the world's update serial shows whether an update changed anything. Owners unregister in their
 * destructor, so they must be destroyed before the world.
 */
#include "maptestfixture.h"

#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <plinth0/interface.h>

#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapworldraytrace.h>
#include <mathlib/matrix3x4.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// An owner with one quad of its own, placed by a translation, seen through `paths` instance paths.
class TestRaytraceOwner final : public IRaytraceEnvironmentOwner
{
public:
	// Does not register the owner; the test does that itself. The quad is built even when
	// withGeometry is false, so the switch can be flipped later without touching m_Geometry.
	TestRaytraceOwner(CMapWorld* world, const Vector (&quad)[4], bool withGeometry = true)
		: m_pWorld(world), m_bWithGeometry(withGeometry)
	{
		m_Geometry.AddQuad(0, quad[0], quad[1], quad[2], quad[3], Vector(1.0f, 1.0f, 1.0f));
		m_Geometry.SetupAccelerationStructure();
	}
	// The world holds a raw pointer to the owner, so it must be dropped before the owner dies.
	// This also runs for owners that were never added or were already removed. m_Geometry is still
	// alive here, since members are destroyed after the destructor body.
	~TestRaytraceOwner() { m_pWorld->RemoveRaytraceEnvironmentOwner(this); }

	void GetRaytraceTransform(matrix3x4_t& out) override
	{
		SetIdentityMatrix3x4(out);
		// Column 3 holds the translation, so the quad is moved but neither turned nor scaled.
		out.SetColumn(3, m_vOffset);
	}
	void GetRaytraceInstancePaths(CUtlVector<CMapInstancePath>& out) override
	{
		++m_nPathQueries;
		out.RemoveAll();
		// The paths are all default ones; just their number matters, as m_nPaths = 3 gives three
		// instances.
		for (int i = 0; i < m_nPaths; ++i)
			out.AddToTail(CMapInstancePath());
	}
	void GetRaytraceColor(Color& out) override { out = Color(255, 255, 255, 255); }
	uint32 GetRaytraceEnvironmentFlags() override { return 0; }
	// Asked anew at a rebuild, so clearing m_bWithGeometry on a registered owner takes effect once
	// it is marked dirty and updated.
	RayTracingEnvironment* GetRaytraceGeometry() override { return m_bWithGeometry ? &m_Geometry : nullptr; }

	CMapWorld* m_pWorld;
	RayTracingEnvironment m_Geometry;
	bool m_bWithGeometry;
	// Changing this does nothing by itself: the world sees the new offset after the owner is
	// marked dirty.
	Vector m_vOffset{0.0f, 0.0f, 0.0f};
	int m_nPaths = 1;
	// Every rebuild of the owner's record asks for the paths once.
	int m_nPathQueries = 0;
};

// A room from -100 to 100 on every axis; each face is an owner whose front faces inwards.
struct BoxRoom
{
	explicit BoxRoom(CMapWorld* world)
	{
		const float s = 100.0f;
		// The corner order decides the facing. For the floor the first two edges are (200, 0, 0)
		// and (0, 200, 0), whose cross product points to +z, into the room.
		const Vector faces[6][4] = {
			{{-s, -s, -s}, {s, -s, -s}, {s, s, -s}, {-s, s, -s}}, // floor
			{{-s, -s, s}, {-s, s, s}, {s, s, s}, {s, -s, s}},     // ceiling
			{{-s, -s, -s}, {-s, s, -s}, {-s, s, s}, {-s, -s, s}}, // -x
			{{s, -s, -s}, {s, -s, s}, {s, s, s}, {s, s, -s}},     // +x
			{{-s, -s, -s}, {-s, -s, s}, {s, -s, s}, {s, -s, -s}}, // -y
			{{-s, s, -s}, {s, s, -s}, {s, s, s}, {-s, s, s}},     // +y
		};
		for (const auto& face : faces)
		{
			// Held through unique_ptr so that the addresses given to the world stay valid when the
			// vector grows.
			m_Owners.push_back(std::make_unique<TestRaytraceOwner>(world, face));
			world->AddRaytraceEnvironmentOwner(m_Owners.back().get());
		}
	}
	// Relies on the floor being the first entry of the faces table.
	TestRaytraceOwner& Floor() { return *m_Owners[0]; }
	std::vector<std::unique_ptr<TestRaytraceOwner>> m_Owners;
};

// Two units wide, centred on the origin and facing +z, so a ray along kTraceDown meets its front.
const Vector kUnitQuad[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
const Vector kTraceDown(0.0f, 0.0f, -1.0f);
} // namespace

using MapWorldRaytraceTest = MapWorldTest;

TEST_F(MapWorldRaytraceTest, AnOwnerRegistersOnceAndOnlyWithGeometry)
{
	TestRaytraceOwner owner(m_pWorld, kUnitQuad);
	TestRaytraceOwner empty(m_pWorld, kUnitQuad, false);
	RayTracingEnvironment* env = m_pWorld->GetRayTracingEnvironment();

	m_pWorld->AddRaytraceEnvironmentOwner(&empty);
	m_pWorld->AddRaytraceEnvironmentOwner(nullptr);
	EXPECT_EQ(m_pWorld->GetRaytraceEnvironmentOwnerCount(), 0);
	EXPECT_EQ(env->GetInstanceCount(), 0);

	m_pWorld->AddRaytraceEnvironmentOwner(&owner);
	m_pWorld->AddRaytraceEnvironmentOwner(&owner);
	EXPECT_EQ(m_pWorld->GetRaytraceEnvironmentOwnerCount(), 1);
	EXPECT_EQ(env->GetInstanceCount(), 1);
	// Adding builds the record at once, without an update call, and the second add does not build
	// it again.
	EXPECT_EQ(owner.m_nPathQueries, 1);
	EXPECT_EQ(owner.m_Geometry.GetUserRefCount(env), 1);

	m_pWorld->RemoveRaytraceEnvironmentOwner(&owner);
	EXPECT_FALSE(m_pWorld->IsRaytraceEnvironmentOwnerRegistered(&owner));
	EXPECT_EQ(env->GetInstanceCount(), 0);
	// Marking an owner that is not registered does nothing.
	m_pWorld->MarkRaytraceEnvironmentOwnerDirty(&owner);
	m_pWorld->UpdateRayTracingEnvironment();
	EXPECT_EQ(owner.m_nPathQueries, 1);
}

TEST_F(MapWorldRaytraceTest, DirtyTwiceRebuildsOnceAndAnIdleUpdateKeepsTheSerial)
{
	TestRaytraceOwner owner(m_pWorld, kUnitQuad);
	m_pWorld->AddRaytraceEnvironmentOwner(&owner);
	m_pWorld->UpdateRayTracingEnvironment();
	const uint64 serial = m_pWorld->GetRayTracingUpdateSerial();
	// The first update after registering leaves the serial at 1; the next one finds nothing
	// changed and must not raise it.
	EXPECT_EQ(serial, 1u);

	m_pWorld->UpdateRayTracingEnvironment();
	EXPECT_EQ(m_pWorld->GetRayTracingUpdateSerial(), serial);

	const int queries = owner.m_nPathQueries;
	m_pWorld->MarkRaytraceEnvironmentOwnerDirty(&owner);
	m_pWorld->MarkRaytraceEnvironmentOwnerDirty(&owner);
	// Marking just queues the owner; the rebuild waits for the update.
	EXPECT_EQ(owner.m_nPathQueries, queries);
	m_pWorld->UpdateRayTracingEnvironment();
	EXPECT_EQ(owner.m_nPathQueries, queries + 1);
	m_pWorld->UpdateRayTracingEnvironment();
	EXPECT_EQ(owner.m_nPathQueries, queries + 1);
}

TEST_F(MapWorldRaytraceTest, InstancesFollowThePathCountAndAnOwnerWithoutGeometryKeepsItsRecord)
{
	TestRaytraceOwner owner(m_pWorld, kUnitQuad);
	owner.m_nPaths = 3;
	m_pWorld->AddRaytraceEnvironmentOwner(&owner);
	RayTracingEnvironment* env = m_pWorld->GetRayTracingEnvironment();
	EXPECT_EQ(env->GetInstanceCount(), 3);
	// Kept to show that shrinking from three paths to two reuses the first instance instead of
	// creating new ones.
	const RayTracingInstance_t* first = env->GetInstance(0);

	owner.m_nPaths = 2;
	m_pWorld->MarkRaytraceEnvironmentOwnerDirty(&owner);
	m_pWorld->UpdateRayTracingEnvironment();
	ASSERT_EQ(env->GetInstanceCount(), 2);
	EXPECT_EQ(env->GetInstance(0), first);

	owner.m_bWithGeometry = false;
	m_pWorld->MarkRaytraceEnvironmentOwnerDirty(&owner);
	m_pWorld->UpdateRayTracingEnvironment();
	// Losing the geometry takes the instances away but not the registration, unlike adding an
	// owner that has none, which is refused.
	EXPECT_EQ(env->GetInstanceCount(), 0);
	EXPECT_TRUE(m_pWorld->IsRaytraceEnvironmentOwnerRegistered(&owner));
}

TEST_F(MapWorldRaytraceTest, TraceLineHitsTheFloorOfABoxRoomAndFollowsItWhenMoved)
{
	BoxRoom room(m_pWorld);
	const WorldTraceOptions_t options;
	Vector position, normal;
	// Starts at a value the trace must overwrite, so the 0 expected below cannot be a leftover.
	uint64 value = 99;

	ASSERT_TRUE(m_pWorld->TraceLine(Vector(0, 0, 0), kTraceDown, 1000.0f, options, position, normal, value));
	EXPECT_NEAR(position.x, 0.0f, 1e-4f);
	EXPECT_NEAR(position.y, 0.0f, 1e-4f);
	EXPECT_NEAR(position.z, -100.0f, 1e-3f);
	EXPECT_NEAR(normal.x, 0.0f, 1e-6f);
	EXPECT_NEAR(normal.y, 0.0f, 1e-6f);
	EXPECT_NEAR(normal.z, 1.0f, 1e-6f);
	EXPECT_EQ(value, 0u);
	const uint64 serial = m_pWorld->GetRayTracingUpdateSerial();

	// A batch reports the fraction of the delta.
	WorldRay_t ray;
	ray.m_vStart = Vector(10, 20, 0);
	ray.m_vDelta = Vector(0, 0, -400);
	ray.m_vStartOffset = Vector(0, 0, 50);
	ray.m_vExtents = Vector(0, 0, 0);
	float fraction = 0.0f;
	m_pWorld->TraceRays(&ray, 1, options, &fraction, nullptr, nullptr);
	// The ray starts at 0 + 50 = 50 and meets the floor at -100, so it covers 150 of the 400
	// units: 0.375.
	EXPECT_NEAR(fraction, 150.0f / 400.0f, 1e-5f);

	room.Floor().m_vOffset = Vector(0, 0, 30);
	m_pWorld->MarkRaytraceEnvironmentOwnerDirty(&room.Floor());
	ASSERT_TRUE(m_pWorld->TraceLine(Vector(0, 0, 0), kTraceDown, 1000.0f, options, position, normal, value));
	// The floor moved from -100 to -100 + 30 = -70. No update is called here: the trace itself
	// brings the world up to date, which raises the serial by one.
	EXPECT_NEAR(position.z, -70.0f, 1e-3f);
	EXPECT_NEAR(normal.z, 1.0f, 1e-6f);
	EXPECT_EQ(m_pWorld->GetRayTracingUpdateSerial(), serial + 1);

	// The ceiling from the same point upwards.
	ASSERT_TRUE(m_pWorld->TraceLine(Vector(0, 0, 0), Vector(0, 0, 5), 1000.0f, options, position, normal, value));
	// The direction has length 5, so it need not be normalized for the position to come out right.
	EXPECT_NEAR(position.z, 100.0f, 1e-3f);
	EXPECT_NEAR(normal.z, -1.0f, 1e-6f);
	EXPECT_EQ(m_pWorld->GetRayTracingUpdateSerial(), serial + 1);
}

TEST_F(MapWorldRaytraceTest, AMissGivesTheDefaults)
{
	BoxRoom room(m_pWorld);
	const WorldTraceOptions_t options;
	// Filled with sevens to show that a miss overwrites the outputs too.
	Vector position(7, 7, 7), normal(7, 7, 7);
	uint64 value = 7;
	// Too short to reach the floor.
	EXPECT_FALSE(m_pWorld->TraceLine(Vector(0, 0, 0), kTraceDown, 50.0f, options, position, normal, value));
	EXPECT_EQ(position, Vector(0, 0, 0));
	EXPECT_EQ(normal, Vector(0, 0, 1));
	EXPECT_EQ(value, 0u);
	// Outside the room, away from it.
	EXPECT_FALSE(m_pWorld->TraceLine(Vector(0, 0, 500), Vector(0, 0, 1), 1000.0f, options, position, normal, value));
	EXPECT_EQ(normal, Vector(0, 0, 1));
}

TEST_F(MapWorldRaytraceTest, HitListsCollectEveryHitOfEachPoint)
{
	// Two stacked floors below the points.
	const Vector upper[4] = {{-50, -50, -10}, {50, -50, -10}, {50, 50, -10}, {-50, 50, -10}};
	const Vector lower[4] = {{-50, -50, -30}, {50, -50, -30}, {50, 50, -30}, {-50, 50, -30}};
	TestRaytraceOwner a(m_pWorld, upper);
	TestRaytraceOwner b(m_pWorld, lower);
	m_pWorld->AddRaytraceEnvironmentOwner(&a);
	m_pWorld->AddRaytraceEnvironmentOwner(&b);

	// Away from the quads' diagonals, where a ray would touch both triangles.
	const Vector points[5] = {{3, 7, 0}, {12, -5, 0}, {-6, 17, 0}, {200, 0, 0}, {-13, -4, 0}};

	ICvar* store = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
	ASSERT_NE(store, nullptr);
	// The global is swapped so that the convars live in this store; the previous pointer goes back
	// after the loop.
	ICvar* const previous = g_pCVar;
	g_pCVar = store;
	if (!dravik_world_trace_multisample.IsValid())
		GetConVarRegistrar().Register(0);
	ASSERT_TRUE(dravik_world_trace_multisample.IsValid());

	struct Mode
	{
		const char* multisample;
		const char* packRays;
		int hitsPerPoint; // the four sample rays each hit both floors
	};
	// Multisampling gives 4 rays x 2 floors = 8 hits. Without it one ray gives 2, whether or not
	// rays are packed.
	const Mode modes[] = {{"1", "0", 8}, {"0", "1", 2}, {"0", "0", 2}};
	for (const Mode& mode : modes)
	{
		SCOPED_TRACE(std::string(mode.multisample) + mode.packRays);
		ASSERT_TRUE(store->SetConVarValueFromText(store->FindConVar("dravik_world_trace_multisample"), mode.multisample));
		ASSERT_TRUE(store->SetConVarValueFromText(store->FindConVar("dravik_world_trace_pack_rays"), mode.packRays));
		CWorldTraceHitLists lists;
		m_pWorld->TraceHitLists(kTraceDown, points, 5, 1.0f, 0, 0, lists);
		ASSERT_EQ(lists.GetPointCount(), 5);
		for (int i = 0; i < 5; ++i)
		{
			// Point 3 lies at x = 200, beyond the floors' edge at 50, so it hits nothing.
			const int expected = i == 3 ? 0 : mode.hitsPerPoint;
			ASSERT_EQ(lists.GetHitCount(i), expected) << i;
			for (int j = 1; j < expected; ++j)
			{
				// Equal distances are allowed, because the four sample rays reach the same floor
				// at the same depth.
				EXPECT_LE(lists.GetHit(i, j - 1).m_flHitDistance, lists.GetHit(i, j).m_flHitDistance) << i;
			}
		}
		// The nearest hit is the upper floor at -10 and the last is the lower one at -30, both
		// measured from z = 0.
		EXPECT_NEAR(lists.GetHit(4, 0).m_flHitDistance, 10.0f, 1e-3f);
		EXPECT_NEAR(lists.GetHit(4, mode.hitsPerPoint - 1).m_flHitDistance, 30.0f, 1e-3f);
		// An index outside the points gives a count of zero.
		EXPECT_EQ(lists.GetHitCount(-1), 0);
		EXPECT_EQ(lists.GetHitCount(5), 0);
	}
	store->SetConVarValueFromText(store->FindConVar("dravik_world_trace_multisample"), "1");
	store->SetConVarValueFromText(store->FindConVar("dravik_world_trace_pack_rays"), "0");
	g_pCVar = previous;
}

TEST_F(MapWorldRaytraceTest, TracesFromSeveralThreadsAtOnceBringTheWorldUpToDateOnceAndHitWhereItIs)
{
	// Procedural update jobs trace from the worker threads; the first query of each finds the world out of date.
	constexpr int kSide = 12;
	constexpr int kThreads = 8;
	std::vector<std::unique_ptr<TestRaytraceOwner>> tiles;
	for (int i = 0; i < kSide * kSide; ++i)
	{
		tiles.push_back(std::make_unique<TestRaytraceOwner>(m_pWorld, kUnitQuad));
		m_pWorld->AddRaytraceEnvironmentOwner(tiles.back().get());
	}
	// Tiles two units wide stand four apart, so a ray aimed at one cannot hit its neighbour. Tile
	// 13 is centred on (4, 4).
	const auto centre = [](int i) { return Vector(float(i % kSide) * 4.0f, float(i / kSide) * 4.0f, 0.0f); };
	for (int round = 1; round <= 4; ++round)
	{
		SCOPED_TRACE(round);
		const uint64 serial = m_pWorld->GetRayTracingUpdateSerial();
		for (int i = 0; i < kSide * kSide; ++i)
		{
			// In round 2 tile 7 goes to -20 - 2 = -22. Each round lowers a tile by 10, so a trace
			// against stale data is well outside the tolerance.
			tiles[size_t(i)]->m_vOffset = centre(i) + Vector(0.0f, 0.0f, float(-10 * round - i % 5));
			m_pWorld->MarkRaytraceEnvironmentOwnerDirty(tiles[size_t(i)].get());
		}
		std::atomic<int> waiting{kThreads};
		std::atomic<int> wrong{0};
		std::vector<std::thread> threads;
		for (int t = 0; t < kThreads; ++t)
		{
			threads.emplace_back([&, t] {
				waiting.fetch_sub(1);
				// Spins until the last thread has arrived, so that the first traces compete for
				// the same pending update.
				while (waiting.load() > 0)
				{
				}
				const WorldTraceOptions_t options;
				for (int k = 0; k < kSide * kSide; ++k)
				{
					// 7 shares no factor with 144, so a thread visits each tile once; t * 13 makes
					// the threads start at different tiles.
					const int i = (k * 7 + t * 13) % (kSide * kSide);
					Vector position, normal;
					uint64 value = 0;
					// The uneven offset keeps the ray off the quad's edges and diagonals.
					const bool hit = m_pWorld->TraceLine(centre(i) + Vector(0.25f, 0.375f, 50.0f), kTraceDown,
						1000.0f, options, position, normal, value);
					const float expected = float(-10 * round - i % 5);
					// Failures are counted atomically and checked on the main thread after the
					// join.
					if (!hit || std::fabs(position.z - expected) > 1e-3f)
						wrong.fetch_add(1);
				}
			});
		}
		for (std::thread& thread : threads)
			thread.join();
		EXPECT_EQ(wrong.load(), 0);
		EXPECT_EQ(m_pWorld->GetRayTracingUpdateSerial(), serial + 1) << "one rebuild serves every thread";
		// One query comes from registering and one from each round so far, so round 3 ends at 4.
		for (const auto& tile : tiles)
			EXPECT_EQ(tile->m_nPathQueries, round + 1) << "each dirty record is rebuilt once";
	}
}
