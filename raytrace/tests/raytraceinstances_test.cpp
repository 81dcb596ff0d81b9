// Instances: bookkeeping between environments, the hierarchy, the instance pass and destruction in either order.
#include "raytracetesthelpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
const fltx4 kInstancesTMin = Splat4(0.0f);
const fltx4 kInstancesTMax = Splat4(1e6f);

// A triangle facing -x in the plane x = `x`, around the x axis.
void AddWall(RayTracingEnvironment& env, float x, uint64 user = 0)
{
	env.AddTriangle(0, Vector(x, -5, -5), Vector(x, -5, 5), Vector(x, 5, 0), Vector(), 0, user);
}

matrix3x4_t Scale3x4(float s)
{
	matrix3x4_t m;
	MatrixFromScale(s, s, s, m);
	return m;
}
} // namespace

TEST(RayTraceInstances, ScaledInstanceReportsWorldDistanceAndUnitNormal)
{
	RayTracingEnvironment mesh, world;
	AddWall(mesh, 1.0f);
	mesh.SetupAccelerationStructure();
	RayTracingInstance_t* inst = world.AddInstance(&mesh, Scale3x4(2.0f), 5);
	EXPECT_EQ(inst->m_nUserData, 5u);
	EXPECT_TRUE(world.UpdateAccelerationStructures());
	for (const RayTraceLanes_t kind : {RAYTRACE_LANES_SSE2, RAYTRACE_LANES_SCALAR})
	{
		ScopedLanes lanes(kind);
		RayTraceResult4 r;
		world.TraceRayPacket(UniformPacket(Vector(-10, 0, 0), Vector(1, 0, 0)), &kInstancesTMin, &kInstancesTMax, r);
		EXPECT_EQ(r.m_nHitIndex[0], 0);
		EXPECT_NEAR(Lane(r.m_vHitDistance, 0), 12.0f, 1e-4);
		const Vector n(Lane(r.m_vNormalX, 0), Lane(r.m_vNormalY, 0), Lane(r.m_vNormalZ, 0));
		EXPECT_NEAR(n.Length(), 1.0f, 1e-6);
		EXPECT_NEAR(std::fabs(n.x), 1.0f, 1e-6);
		EXPECT_EQ(r.m_pInstance[0], inst);
		EXPECT_EQ(r.m_pEnvironment[0], &mesh);
	}
	// The world's bounds hold the scaled wall.
	EXPECT_EQ(world.GetMins().x, 2.0f);
	EXPECT_EQ(world.GetMaxs().y, 10.0f);
}

TEST(RayTraceInstances, UserCountsFollowAddAndRemove)
{
	RayTracingEnvironment mesh, world;
	AddWall(mesh, 1.0f);
	mesh.SetupAccelerationStructure();
	RayTracingInstance_t* a = world.AddInstance(&mesh, Identity3x4());
	RayTracingInstance_t* b = world.AddInstance(&mesh, Translation3x4(Vector(0, 20, 0)));
	EXPECT_EQ(mesh.GetUserRefCount(&world), 2);
	world.RemoveInstance(a);
	EXPECT_EQ(mesh.GetUserRefCount(&world), 1);
	EXPECT_EQ(world.GetInstanceCount(), 1);
	// An instance another environment holds is not this one's to remove: its holder keeps it and its count.
	RayTracingEnvironment other;
	other.RemoveInstance(b);
	EXPECT_EQ(mesh.GetUserRefCount(&world), 1);
	EXPECT_EQ(world.GetInstanceCount(), 1);
	world.RemoveInstance(b);
	EXPECT_EQ(mesh.GetUserRefCount(&world), 0);
	EXPECT_EQ(mesh.m_Users.Count(), 0);
	EXPECT_EQ(world.GetInstanceCount(), 0);
}

// Many holders share one mesh and leave it in a scattered order, some of them holding it twice: each remaining holder
// keeps its own count, the user list names exactly the remaining holders, and a rebuild of the mesh reaches them all.
TEST(RayTraceInstances, ManyHoldersOfOneMeshKeepTheirOwnCounts)
{
	RayTracingEnvironment mesh;
	AddWall(mesh, 1.0f);
	mesh.SetupAccelerationStructure();
	constexpr int kHolders = 40;
	std::vector<std::unique_ptr<RayTracingEnvironment>> holders;
	std::vector<std::vector<RayTracingInstance_t*>> records(kHolders);
	for (int h = 0; h < kHolders; ++h)
	{
		holders.push_back(std::make_unique<RayTracingEnvironment>());
		for (int copy = 0; copy < 1 + h % 3; ++copy)
			records[size_t(h)].push_back(holders.back()->AddInstance(&mesh, Translation3x4(Vector(0, float(copy), 0))));
	}
	std::vector<int> expected(kHolders);
	for (int h = 0; h < kHolders; ++h)
		expected[size_t(h)] = 1 + h % 3;
	// Give back one instance at a time, visiting the holders in a stride that is prime to their count.
	for (int step = 0; step < 50; ++step)
	{
		const int h = (step * 17) % kHolders;
		if (records[size_t(h)].empty())
			continue;
		holders[size_t(h)]->RemoveInstance(records[size_t(h)].back());
		records[size_t(h)].pop_back();
		--expected[size_t(h)];
		int users = 0;
		for (int k = 0; k < kHolders; ++k)
		{
			ASSERT_EQ(mesh.GetUserRefCount(holders[size_t(k)].get()), expected[size_t(k)]) << "step " << step << ", " << k;
			users += expected[size_t(k)] > 0;
		}
		ASSERT_EQ(mesh.m_Users.Count(), users);
		ASSERT_EQ(mesh.m_UserRefCounts.Count(), users);
	}
	for (auto& holder : holders)
		holder->UpdateAccelerationStructures();
	mesh.SetupAccelerationStructure();
	for (int k = 0; k < kHolders; ++k)
		EXPECT_EQ(holders[size_t(k)]->IsAccelerationStructureValid(), expected[size_t(k)] == 0) << k;
}

TEST(RayTraceInstances, MaterialReplacementPairsSkipNoneAndTheMaterialItself)
{
	// Handle records are only compared by address here.
	alignas(8) const unsigned char records[3][16] = {};
	const auto* stone = reinterpret_cast<const ResourceHandleRecord_t*>(records[0]);
	const auto* moss = reinterpret_cast<const ResourceHandleRecord_t*>(records[1]);
	RayTraceMaterialReplacements_t lists;
	AddMaterialReplacement(lists, stone, nullptr);
	AddMaterialReplacement(lists, stone, stone);
	EXPECT_EQ(lists.m_Materials.Count(), 0);
	AddMaterialReplacement(lists, stone, moss);
	AddMaterialReplacement(lists, nullptr, moss); // only the replacement decides
	ASSERT_EQ(lists.m_Materials.Count(), 2);
	ASSERT_EQ(lists.m_Replacements.Count(), 2);
	EXPECT_EQ(lists.m_Materials[0], stone);
	EXPECT_EQ(lists.m_Replacements[0], moss);
	EXPECT_EQ(lists.m_Materials[1], nullptr);
	lists.RemoveAll();
	EXPECT_EQ(lists.m_Replacements.Count(), 0);
}

TEST(RayTraceInstances, InvalidationReachesEveryHolderAndUpdateRebuildsChildrenFirst)
{
	RayTracingEnvironment leaf, middle, top;
	AddWall(leaf, 1.0f);
	middle.AddInstance(&leaf, Identity3x4());
	RayTracingInstance_t* mid = top.AddInstance(&middle, Translation3x4(Vector(10, 0, 0)));
	EXPECT_FALSE(middle.IsAccelerationStructureValid());
	EXPECT_FALSE(top.IsAccelerationStructureValid());
	EXPECT_TRUE(leaf.IsAccelerationStructureValid()) << "the leaf is built by its owner";
	leaf.SetupAccelerationStructure();

	EXPECT_TRUE(top.UpdateAccelerationStructures());
	EXPECT_TRUE(middle.IsAccelerationStructureValid());
	EXPECT_TRUE(top.IsAccelerationStructureValid());
	EXPECT_FALSE(top.UpdateAccelerationStructures()) << "valid: nothing to build";
	EXPECT_EQ(top.GetMins().x, 11.0f) << "the middle environment was built before the top took its box";

	// Nested instances name the innermost environment and instance.
	RayTraceResult4 r;
	top.TraceRayPacket(UniformPacket(Vector(-10, 0, 0), Vector(1, 0, 0)), &kInstancesTMin, &kInstancesTMax, r);
	EXPECT_EQ(r.m_nHitIndex[0], 0);
	EXPECT_NEAR(Lane(r.m_vHitDistance, 0), 21.0f, 1e-4);
	EXPECT_EQ(r.m_pEnvironment[0], &leaf);
	EXPECT_EQ(r.m_pInstance[0], middle.GetInstance(0));

	middle.SetInstanceTransform(middle.GetInstance(0), Translation3x4(Vector(1, 0, 0)));
	EXPECT_FALSE(middle.IsAccelerationStructureValid());
	EXPECT_FALSE(top.IsAccelerationStructureValid());

	// Rebuilding the leaf with triangles marks its holders.
	top.UpdateAccelerationStructures();
	leaf.Reset();
	AddWall(leaf, 2.0f);
	leaf.SetupAccelerationStructure();
	EXPECT_FALSE(top.IsAccelerationStructureValid());
	top.UpdateAccelerationStructures();
	EXPECT_EQ(top.GetMins().x, 13.0f);
	(void)mid;
}

TEST(RayTraceInstances, HierarchyShapes)
{
	RayTracingEnvironment mesh;
	AddWall(mesh, 0.0f);
	mesh.SetupAccelerationStructure();

	RayTracingEnvironment none;
	AddWall(none, 3.0f);
	none.SetupAccelerationStructure();
	EXPECT_EQ(none.m_InstanceNodes.Count(), 0);
	EXPECT_EQ(none.GetMins().x, 3.0f);

	RayTracingEnvironment one;
	one.AddInstance(&mesh, Identity3x4());
	one.UpdateAccelerationStructures();
	ASSERT_EQ(one.m_InstanceNodes.Count(), 1);
	EXPECT_FALSE(one.m_InstanceNodes[0].m_bInner);
	EXPECT_EQ(one.m_InstanceNodes[0].m_nLeftOrFirst, 0);
	EXPECT_EQ(one.m_InstanceNodes[0].m_nRightOrEnd, 1);

	RayTracingEnvironment three;
	three.AddInstance(&mesh, Translation3x4(Vector(0, 0, 300)));
	three.AddInstance(&mesh, Translation3x4(Vector(0, 0, 100)));
	three.AddInstance(&mesh, Translation3x4(Vector(0, 0, 200)));
	three.UpdateAccelerationStructures();
	ASSERT_EQ(three.m_InstanceNodes.Count(), 5);
	const RayTracingInstanceNode_t& root = three.m_InstanceNodes[0];
	EXPECT_TRUE(root.m_bInner);
	EXPECT_EQ(root.m_nLeftOrFirst, 1);
	const RayTracingInstanceNode_t& left = three.m_InstanceNodes[1];
	EXPECT_TRUE(left.m_bInner) << "the left half takes the extra instance";
	const RayTracingInstanceNode_t& right = three.m_InstanceNodes[root.m_nRightOrEnd];
	EXPECT_FALSE(right.m_bInner);
	EXPECT_EQ(right.m_nLeftOrFirst, 2);
	EXPECT_EQ(three.GetInstance(2)->m_vWorldMins.z, 295.0f) << "sorted by centre along the longest axis";

	RayTracingEnvironment empty, holder;
	empty.SetupAccelerationStructure();
	holder.AddInstance(&empty, Identity3x4());
	holder.UpdateAccelerationStructures();
	EXPECT_GT(holder.GetInstance(0)->m_vWorldMins.x, holder.GetInstance(0)->m_vWorldMaxs.x);
	EXPECT_GT(holder.GetMins().x, holder.GetMaxs().x) << "an empty instance does not widen the holder";
}

TEST(RayTraceInstances, DirectHitsWinTiesAndMissedLanesStayEmpty)
{
	RayTracingEnvironment mesh, world;
	AddWall(mesh, 0.0f, 1);
	mesh.SetupAccelerationStructure();
	AddWall(world, -5.0f, 2); // direct, at distance 5 from x = -10
	world.AddInstance(&mesh, Translation3x4(Vector(-5, 0, 0)));
	world.UpdateAccelerationStructures();
	RayPacket4 p = UniformPacket(Vector(-10, 0, 0), Vector(1, 0, 0));
	SetRay(p, 3, Vector(-10, 100, 0), Vector(1, 0, 0));
	RayTraceResult4 r;
	world.TraceRayPacket(p, &kInstancesTMin, &kInstancesTMax, r);
	EXPECT_EQ(r.m_pEnvironment[0], &world);
	EXPECT_EQ(r.m_nUserValue[0], 2u);
	EXPECT_EQ(r.m_nHitIndex[3], -1);
	EXPECT_EQ(Lane(r.m_vHitDistance, 3), 1e23f);
	EXPECT_EQ(Lane(r.m_vNormalX, 3), 0.0f);
}

TEST(RayTraceInstances, MaskFormSkipsExcludedEnvironmentsAndTheirInstances)
{
	RayTracingEnvironment near, far, world;
	AddWall(near, 0.0f);
	AddWall(far, 0.0f);
	near.m_nFlags = 0x4;
	near.SetupAccelerationStructure();
	far.SetupAccelerationStructure();
	world.AddInstance(&near, Translation3x4(Vector(1, 0, 0)));
	world.AddInstance(&far, Translation3x4(Vector(3, 0, 0)));
	AddWall(world, 5.0f);
	world.UpdateAccelerationStructures();
	const RayPacket4 p = UniformPacket(Vector(-10, 0, 0), Vector(1, 0, 0));
	RayTraceResult4 r;
	world.TraceRayPacket(p, &kInstancesTMin, &kInstancesTMax, r, 0x4u);
	EXPECT_EQ(r.m_pEnvironment[0], &far);
	world.m_nFlags = 0x8;
	world.TraceRayPacket(p, &kInstancesTMin, &kInstancesTMax, r, 0x8u);
	EXPECT_EQ(r.m_nHitIndex[0], -1);
}

TEST(RayTraceInstances, InstanceRemapTableAppliesBeneathIt)
{
	RayTracingEnvironment mesh, world;
	AddWall(mesh, 0.0f, 7);
	mesh.SetupAccelerationStructure();
	RayTracingInstance_t* inst = world.AddInstance(&mesh, Identity3x4());
	inst->m_UserValueRemap.m_Keys.AddToTail(7);
	inst->m_UserValueRemap.m_Values.AddToTail(9);
	world.UpdateAccelerationStructures();
	RayTraceResult4 r;
	world.TraceRayPacket(UniformPacket(Vector(-10, 0, 0), Vector(1, 0, 0)), &kInstancesTMin, &kInstancesTMax, r);
	EXPECT_EQ(r.m_nUserValue[0], 9u);
}

namespace
{
// The closed cube [0, 10]^3, two triangles a face.
void AddCube(RayTracingEnvironment& env)
{
	const Vector c[8] = {Vector(0, 0, 0),  Vector(10, 0, 0),  Vector(0, 10, 0),  Vector(10, 10, 0),
						 Vector(0, 0, 10), Vector(10, 0, 10), Vector(0, 10, 10), Vector(10, 10, 10)};
	const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	for (int q = 0; q < 6; ++q)
		env.AddQuad(2 * q, c[quads[q][0]], c[quads[q][1]], c[quads[q][2]], c[quads[q][3]], Vector());
}
} // namespace

// A ray that does not move along one axis and starts in the plane of a face of the instance's box runs in that face
// and meets the cube's edges there: the instance pass finds what the cube itself gives, whichever axis is flat.
TEST(RayTraceInstances, RaysRunningInAFaceOfTheInstanceBoxHitWhatTheMeshGives)
{
	RayTracingEnvironment mesh, world;
	AddCube(mesh);
	mesh.SetupAccelerationStructure();
	world.AddInstance(&mesh, Identity3x4());
	world.UpdateAccelerationStructures();
	struct Case
	{
		Vector origin, direction;
	};
	const Case cases[] = {
		{Vector(-5, 5, 0), Vector(1, 0, 0)},   // in the face z = 0
		{Vector(-5, 5, 10), Vector(1, 0, 0)},  // in the face z = 10
		{Vector(-5, 0, 5), Vector(1, 0, 0)},   // in the face y = 0
		{Vector(0, -5, 5), Vector(0, 1, 0)},   // in the face x = 0
		{Vector(10, 5, -5), Vector(0, 0, 1)},  // in the face x = 10
		{Vector(5, 10, 15), Vector(0, 0, -1)}, // in the face y = 10
		{Vector(-5, 0, 0), Vector(1, 0, 0)},   // along the edge y = z = 0
	};
	for (const RayTraceLanes_t kind : {RAYTRACE_LANES_SSE2, RAYTRACE_LANES_SCALAR})
	{
		ScopedLanes lanes(kind);
		for (const Case& c : cases)
		{
			const RayPacket4 p = UniformPacket(c.origin, c.direction);
			RayTraceResult4 direct, instanced;
			mesh.TraceRayPacket(p, &kInstancesTMin, &kInstancesTMax, direct);
			world.TraceRayPacket(p, &kInstancesTMin, &kInstancesTMax, instanced);
			ASSERT_NE(direct.m_nHitIndex[0], -1) << "the cube's own trace meets the edge";
			EXPECT_EQ(instanced.m_nHitIndex[0], direct.m_nHitIndex[0])
				<< c.origin.x << " " << c.origin.y << " " << c.origin.z;
			EXPECT_EQ(Lane(instanced.m_vHitDistance, 0), Lane(direct.m_vHitDistance, 0));
			EXPECT_NE(instanced.m_pInstance[0], nullptr);

			RayTraceHitCollector directHits, instancedHits;
			mesh.TraceRayPacketAllHits(p, &kInstancesTMin, &kInstancesTMax, directHits);
			world.TraceRayPacketAllHits(p, &kInstancesTMin, &kInstancesTMax, instancedHits);
			directHits.BuildLaneHitLists();
			instancedHits.BuildLaneHitLists();
			EXPECT_EQ(instancedHits.m_LaneHits[0].Count(), directHits.m_LaneHits[0].Count());

			RayTraceSegmentBatch batch;
			RayTraceHit segment;
			world.AddSegment(batch, c.origin, c.origin + c.direction * 100.0f, &segment);
			world.Flush(batch);
			EXPECT_EQ(segment.m_nHitIndex, direct.m_nHitIndex[0]);
		}
	}
}

TEST(RayTraceInstances, DestroyingTheInstancedEnvironmentFirstRemovesItsInstances)
{
	auto mesh = std::make_unique<RayTracingEnvironment>();
	auto other = std::make_unique<RayTracingEnvironment>();
	AddWall(*mesh, 0.0f);
	AddWall(*other, 0.0f);
	mesh->SetupAccelerationStructure();
	other->SetupAccelerationStructure();
	RayTracingEnvironment world;
	world.AddInstance(mesh.get(), Identity3x4());
	world.AddInstance(other.get(), Translation3x4(Vector(4, 0, 0)));
	world.AddInstance(mesh.get(), Translation3x4(Vector(8, 0, 0)));
	world.UpdateAccelerationStructures();

	mesh.reset();
	ASSERT_EQ(world.GetInstanceCount(), 1);
	EXPECT_EQ(world.GetInstance(0)->m_pInstancedEnvironment, other.get());
	EXPECT_FALSE(world.IsAccelerationStructureValid());
	world.UpdateAccelerationStructures();
	RayTraceResult4 r;
	world.TraceRayPacket(UniformPacket(Vector(-10, 0, 0), Vector(1, 0, 0)), &kInstancesTMin, &kInstancesTMax, r);
	EXPECT_EQ(r.m_pEnvironment[0], other.get());
	EXPECT_NEAR(Lane(r.m_vHitDistance, 0), 14.0f, 1e-4);
}

// A holder traced after some of its instances left it (their environment destroyed), before its next update: its
// hierarchy still names places past the end of its list, which the trace passes over; what it reports comes from the
// instance that is left.
TEST(RayTraceInstances, ATraceBeforeTheUpdateNeverFollowsARemovedInstance)
{
	auto mesh = std::make_unique<RayTracingEnvironment>();
	RayTracingEnvironment other, world;
	AddWall(*mesh, 0.0f);
	AddWall(other, 0.0f);
	mesh->SetupAccelerationStructure();
	other.SetupAccelerationStructure();
	world.AddInstance(mesh.get(), Identity3x4());
	world.AddInstance(&other, Translation3x4(Vector(4, 0, 0)));
	world.AddInstance(mesh.get(), Translation3x4(Vector(8, 0, 0)));
	world.UpdateAccelerationStructures();
	mesh.reset();
	ASSERT_EQ(world.GetInstanceCount(), 1);
	ASSERT_EQ(world.m_InstanceNodes.Count(), 5); // the hierarchy of three, not yet rebuilt

	for (const RayTraceLanes_t kind : {RAYTRACE_LANES_SSE2, RAYTRACE_LANES_SCALAR})
	{
		ScopedLanes lanes(kind);
		RayPacket4 packet = UniformPacket(Vector(-10, 0, 0), Vector(1, 0, 0));
		SetRay(packet, 3, Vector(20, 0, 0), Vector(-1, 0, 0));
		RayTraceResult4 r;
		world.TraceRayPacket(packet, &kInstancesTMin, &kInstancesTMax, r);
		RayTraceHitCollector all;
		world.TraceRayPacketAllHits(packet, &kInstancesTMin, &kInstancesTMax, all);
		all.BuildLaneHitLists();
		for (int l = 0; l < 4; ++l)
		{
			EXPECT_TRUE(r.m_nHitIndex[l] == -1 || r.m_pEnvironment[l] == &other) << l;
			for (const RayTraceHit& hit : all.m_LaneHits[l])
				EXPECT_EQ(hit.m_pEnvironment, &other) << l;
		}
		RayTraceSegmentBatch batch;
		RayTraceHit segment;
		world.AddSegment(batch, Vector(-10, 0, 0), Vector(30, 0, 0), &segment);
		world.Flush(batch);
		EXPECT_TRUE(segment.m_nHitIndex == -1 || segment.m_pEnvironment == &other);
	}

	world.UpdateAccelerationStructures();
	RayTraceResult4 r;
	world.TraceRayPacket(UniformPacket(Vector(-10, 0, 0), Vector(1, 0, 0)), &kInstancesTMin, &kInstancesTMax, r);
	EXPECT_EQ(r.m_pEnvironment[0], &other);
	EXPECT_NEAR(Lane(r.m_vHitDistance, 0), 14.0f, 1e-4);
}

TEST(RayTraceInstances, DestroyingTheHolderFirstGivesBackItsUserCounts)
{
	RayTracingEnvironment mesh;
	AddWall(mesh, 0.0f);
	mesh.SetupAccelerationStructure();
	{
		RayTracingEnvironment world;
		world.AddInstance(&mesh, Identity3x4());
		world.AddInstance(&mesh, Identity3x4());
		RayTracingEnvironment another;
		another.AddInstance(&mesh, Identity3x4());
		EXPECT_EQ(mesh.m_Users.Count(), 2);
	}
	EXPECT_EQ(mesh.m_Users.Count(), 0);
	EXPECT_EQ(mesh.m_UserRefCounts.Count(), 0);
	// Rebuilding it must not reach the destroyed holders.
	mesh.Reset();
	AddWall(mesh, 1.0f);
	mesh.SetupAccelerationStructure();
	EXPECT_EQ(mesh.GetTriangleCount(), 1);
}

TEST(RayTraceInstances, ClearRemovesInstancesAndRestoresDefaults)
{
	RayTracingEnvironment mesh, world;
	mesh.SetupAccelerationStructure();
	world.AddInstance(&mesh, Identity3x4());
	world.m_nFlags = 0x55;
	world.m_nTag = 4;
	int owner = 0;
	world.m_pOwner = &owner;
	world.Clear();
	EXPECT_EQ(world.GetInstanceCount(), 0);
	EXPECT_EQ(mesh.GetUserRefCount(&world), 0);
	EXPECT_EQ(world.m_nFlags, 0u);
	EXPECT_EQ(world.m_nTag, RAYTRACE_DEFAULT_TAG);
	EXPECT_EQ(world.m_pOwner, nullptr);
	EXPECT_TRUE(world.IsAccelerationStructureValid());
}

// Old content can name its own holder among the things it places (a map that instances a map that instances it).
// Such an instance would make every invalidation, rebuild and trace of the group recurse without end, so it is
// refused and the group stays as it was; instances that close no loop are still taken.
TEST(RayTraceInstances, AnInstanceThatWouldCloseALoopIsRefused)
{
	struct Case_t
	{
		const char* m_pName;
		int m_nLoopLength; // environments on the loop the refused instance would close
	};
	for (const Case_t& c : {Case_t{"itself", 1}, Case_t{"two", 2}, Case_t{"four", 4}})
	{
		SCOPED_TRACE(c.m_pName);
		RayTracingEnvironment leaf;
		AddWall(leaf, 1.0f);
		leaf.SetupAccelerationStructure();
		std::vector<std::unique_ptr<RayTracingEnvironment>> chain;
		for (int i = 0; i < c.m_nLoopLength; ++i)
			chain.push_back(std::make_unique<RayTracingEnvironment>());
		// chain[0] holds chain[1] ... holds chain[n-1], which also holds the leaf.
		for (int i = 0; i + 1 < c.m_nLoopLength; ++i)
			ASSERT_NE(chain[size_t(i)]->AddInstance(chain[size_t(i) + 1].get(), Identity3x4()), nullptr);
		RayTracingEnvironment& last = *chain.back();
		ASSERT_NE(last.AddInstance(&leaf, Identity3x4()), nullptr);
		EXPECT_TRUE(chain[0]->UpdateAccelerationStructures());

		const int instancesBefore = last.GetInstanceCount();
		EXPECT_EQ(last.AddInstance(chain[0].get(), Translation3x4(Vector(5, 0, 0))), nullptr);
		EXPECT_EQ(last.GetInstanceCount(), instancesBefore);
		EXPECT_EQ(chain[0]->GetUserRefCount(&last), 0);
		EXPECT_TRUE(chain[0]->IsAccelerationStructureValid()) << "a refused instance changes nothing";

		RayTraceResult4 r;
		chain[0]->TraceRayPacket(UniformPacket(Vector(-10, 0, 0), Vector(1, 0, 0)), &kInstancesTMin,
								 &kInstancesTMax, r);
		EXPECT_EQ(r.m_nHitIndex[0], 0);
		EXPECT_NEAR(Lane(r.m_vHitDistance, 0), 11.0f, 1e-4);
		EXPECT_EQ(r.m_pEnvironment[0], &leaf);

		// A holder outside the loop may still place any of them.
		RayTracingEnvironment outside;
		EXPECT_NE(outside.AddInstance(chain[0].get(), Identity3x4()), nullptr);
		EXPECT_NE(outside.AddInstance(&last, Identity3x4()), nullptr);
		EXPECT_TRUE(outside.UpdateAccelerationStructures());
		outside.RemoveAllInstances();
		for (auto& env : chain)
			env->RemoveAllInstances();
	}
}

// A shared environment reached along many paths (a lattice of holders) is looked at once by the loop test, so
// placing it again does not cost as many steps as there are paths to it.
TEST(RayTraceInstances, ALoopThroughALatticeOfHoldersIsFound)
{
	constexpr int kLevels = 24;
	std::vector<std::unique_ptr<RayTracingEnvironment>> a, b;
	for (int i = 0; i < kLevels; ++i)
	{
		a.push_back(std::make_unique<RayTracingEnvironment>());
		b.push_back(std::make_unique<RayTracingEnvironment>());
	}
	RayTracingEnvironment leaf;
	AddWall(leaf, 1.0f);
	leaf.SetupAccelerationStructure();
	// Level i of both columns holds both environments of level i + 1: 2^24 paths from the top to the leaf.
	for (int i = kLevels - 1; i >= 0; --i)
	{
		if (i + 1 < kLevels)
		{
			for (auto* holder : {a[size_t(i)].get(), b[size_t(i)].get()})
			{
				ASSERT_NE(holder->AddInstance(a[size_t(i) + 1].get(), Identity3x4()), nullptr);
				ASSERT_NE(holder->AddInstance(b[size_t(i) + 1].get(), Identity3x4()), nullptr);
			}
		}
		else
		{
			ASSERT_NE(a[size_t(i)]->AddInstance(&leaf, Identity3x4()), nullptr);
			ASSERT_NE(b[size_t(i)]->AddInstance(&leaf, Identity3x4()), nullptr);
		}
	}
	EXPECT_EQ(leaf.AddInstance(a[0].get(), Identity3x4()), nullptr) << "the leaf is beneath the top";
	for (int i = 0; i < kLevels; ++i)
	{
		a[size_t(i)]->RemoveAllInstances();
		b[size_t(i)]->RemoveAllInstances();
	}
}

// Each level of instances a trace goes down keeps its local packet, result and collector on the stack. Content nested
// thousands of levels deep is traced down to a fixed depth and no further, instead of exhausting the stack; nesting of
// any real depth is traced whole.
TEST(RayTraceInstances, DeepNestingIsTracedToAFixedDepth)
{
	struct Case_t
	{
		int m_nLevels; // instances between the traced environment and the wall
		bool m_bHit;
	};
	for (const Case_t& c : {Case_t{1, true}, Case_t{32, true}, Case_t{33, false}, Case_t{3000, false}})
	{
		SCOPED_TRACE(c.m_nLevels);
		std::vector<std::unique_ptr<RayTracingEnvironment>> chain;
		for (int i = 0; i <= c.m_nLevels; ++i)
			chain.push_back(std::make_unique<RayTracingEnvironment>());
		AddWall(*chain.back(), 1.0f);
		chain.back()->SetupAccelerationStructure();
		// Built from the bottom up, each level one unit further along x.
		for (int i = c.m_nLevels - 1; i >= 0; --i)
		{
			ASSERT_NE(chain[size_t(i)]->AddInstance(chain[size_t(i) + 1].get(), Translation3x4(Vector(1, 0, 0))),
					  nullptr);
		}
		EXPECT_TRUE(chain[0]->UpdateAccelerationStructures());
		const RayPacket4 rays = UniformPacket(Vector(-10, 0, 0), Vector(1, 0, 0));
		const float distance = 11.0f + float(c.m_nLevels);

		RayTraceResult4 r;
		chain[0]->TraceRayPacket(rays, &kInstancesTMin, &kInstancesTMax, r);
		EXPECT_EQ(r.m_nHitIndex[0], c.m_bHit ? 0 : -1);
		if (c.m_bHit)
		{
			EXPECT_NEAR(Lane(r.m_vHitDistance, 0), distance, 1e-3);
			EXPECT_EQ(r.m_pEnvironment[0], chain.back().get());
		}

		RayTraceHitCollector hits;
		chain[0]->TraceRayPacketAllHits(rays, &kInstancesTMin, &kInstancesTMax, hits);
		hits.BuildLaneHitLists();
		ASSERT_EQ(hits.m_LaneHits[0].Count(), c.m_bHit ? 1 : 0);
		if (c.m_bHit)
		{
			EXPECT_NEAR(hits.m_LaneHits[0][0].m_flHitDistance, distance, 1e-3);
		}

		RayTraceSegmentBatch batch;
		RayTraceHit segment;
		chain[0]->AddSegment(batch, Vector(-10, 0, 0), Vector(1e5f, 0, 0), &segment);
		chain[0]->Flush(batch);
		EXPECT_EQ(segment.m_nHitIndex, c.m_bHit ? 0 : -1);

		for (auto& env : chain)
			env->RemoveAllInstances();
	}
}
