// Tearing down instanced environments: each removes exactly its own instances from every holder, in any order of
// destruction, before or after the holders sorted their lists for the hierarchy.
#include "raytracetesthelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
const fltx4 kTeardownTMin = Splat4(0.0f);
const fltx4 kTeardownTMax = Splat4(1e6f);

// Objects of the fixture by letter: meshes A, B, C, holders H (first) and K (second).
enum TeardownObject_t
{
	OBJ_A,
	OBJ_B,
	OBJ_C,
	OBJ_H,
	OBJ_K,
	OBJ_COUNT
};

int ObjectOf(char letter)
{
	switch (letter)
	{
	case 'A': return OBJ_A;
	case 'B': return OBJ_B;
	case 'C': return OBJ_C;
	case 'H': return OBJ_H;
	default: return OBJ_K;
	}
}

// One instance of the fixture: its mesh, its holder, its user data and the height it stands at. The heights are not
// in the order of adding, so the hierarchy build reorders the holders' lists.
struct TeardownInstance_t
{
	int m_nMesh;
	int m_nHolder;
	uint64 m_nUserData;
	float m_flY;
};
const TeardownInstance_t kTeardownInstances[] = {
	{OBJ_A, OBJ_H, 1, 100}, {OBJ_B, OBJ_H, 2, 20},  {OBJ_C, OBJ_H, 3, 60},  {OBJ_A, OBJ_H, 4, 0},
	{OBJ_B, OBJ_H, 5, 140}, {OBJ_A, OBJ_H, 6, 40},  {OBJ_B, OBJ_K, 7, 80},  {OBJ_A, OBJ_K, 8, 20},
	{OBJ_C, OBJ_K, 9, 0},   {OBJ_A, OBJ_K, 10, 60},
};

// A triangle facing -x in the plane x = 0 around the x axis.
void AddTeardownWall(RayTracingEnvironment& env)
{
	env.AddTriangle(0, Vector(0, -5, -5), Vector(0, -5, 5), Vector(0, 5, 0), Vector(), 0, 0);
}

struct TeardownWorld
{
	std::unique_ptr<RayTracingEnvironment> m_Objects[OBJ_COUNT];

	TeardownWorld()
	{
		for (auto& object : m_Objects)
			object = std::make_unique<RayTracingEnvironment>();
		for (int mesh : {OBJ_A, OBJ_B, OBJ_C})
		{
			AddTeardownWall(*m_Objects[mesh]);
			m_Objects[mesh]->SetupAccelerationStructure();
		}
		for (const TeardownInstance_t& inst : kTeardownInstances)
			m_Objects[inst.m_nHolder]->AddInstance(m_Objects[inst.m_nMesh].get(),
												   Translation3x4(Vector(0, inst.m_flY, 0)), inst.m_nUserData);
	}

	bool Alive(int object) const { return m_Objects[object] != nullptr; }

	// The fixture's instances that must still be held: holder and mesh alive and not removed by hand.
	std::vector<uint64> Expected(int holder, const std::vector<uint64>& removed) const
	{
		std::vector<uint64> out;
		for (const TeardownInstance_t& inst : kTeardownInstances)
		{
			if (inst.m_nHolder == holder && Alive(inst.m_nMesh) &&
				std::find(removed.begin(), removed.end(), inst.m_nUserData) == removed.end())
				out.push_back(inst.m_nUserData);
		}
		return out;
	}

	// Checks every living holder and mesh against the instances that must remain; tracing builds the holders (which
	// sorts their lists), so it is asked for only where the order may change.
	void Check(const std::vector<uint64>& removed, const std::string& where, bool trace = true) const
	{
		for (int holder : {OBJ_H, OBJ_K})
		{
			if (!Alive(holder))
				continue;
			RayTracingEnvironment& env = *m_Objects[holder];
			const std::vector<uint64> expected = Expected(holder, removed);
			std::vector<uint64> held;
			for (int i = 0; i < env.GetInstanceCount(); ++i)
				held.push_back(env.GetInstance(i)->m_nUserData);
			std::sort(held.begin(), held.end());
			EXPECT_EQ(held, expected) << where << ", holder " << holder;
			for (int mesh : {OBJ_A, OBJ_B, OBJ_C})
			{
				if (!Alive(mesh))
					continue;
				int count = 0;
				for (const TeardownInstance_t& inst : kTeardownInstances)
				{
					count += inst.m_nHolder == holder && inst.m_nMesh == mesh &&
							 std::find(expected.begin(), expected.end(), inst.m_nUserData) != expected.end();
				}
				EXPECT_EQ(m_Objects[mesh]->GetUserRefCount(&env), count) << where << ", mesh " << mesh;
			}

			// Each remaining instance is still found by a ray at its height, with its own user data.
			if (!trace)
				continue;
			env.UpdateAccelerationStructures();
			for (const TeardownInstance_t& inst : kTeardownInstances)
			{
				if (inst.m_nHolder != holder)
					continue;
				const bool kept = std::find(expected.begin(), expected.end(), inst.m_nUserData) != expected.end();
				RayTraceResult4 r;
				env.TraceRayPacket(UniformPacket(Vector(-10, inst.m_flY, 0), Vector(1, 0, 0)), &kTeardownTMin,
								   &kTeardownTMax, r);
				if (kept)
				{
					ASSERT_NE(r.m_pInstance[0], nullptr) << where << ", instance " << inst.m_nUserData;
					EXPECT_EQ(r.m_pInstance[0]->m_nUserData, inst.m_nUserData) << where;
					EXPECT_EQ(r.m_pEnvironment[0], m_Objects[inst.m_nMesh].get()) << where;
				}
				else
				{
					EXPECT_EQ(r.m_nHitIndex[0], -1) << where << ", removed instance " << inst.m_nUserData;
				}
			}
		}
		for (int mesh : {OBJ_A, OBJ_B, OBJ_C})
		{
			if (!Alive(mesh))
				continue;
			int count = 0;
			for (int holder : {OBJ_H, OBJ_K})
			{
				if (!Alive(holder))
					continue;
				for (uint64 kept : Expected(holder, removed))
					count += kTeardownInstances[kept - 1].m_nMesh == mesh;
			}
			EXPECT_EQ(m_Objects[mesh]->m_InstancesOfThis.Count(), count) << where << ", mesh " << mesh;
		}
	}
};

struct TeardownCase_t
{
	const char* m_pOrder;  // letters of the objects in order of destruction
	bool m_bBuildFirst;    // the holders build their hierarchy (sorting their lists) before
	uint64 m_nRemoveFirst; // user data of an instance removed by hand before, 0 for none
};
const TeardownCase_t kTeardownCases[] = {
	{"ABCHK", false, 0}, {"ABCHK", true, 0}, {"CBAKH", true, 0}, {"HABKC", true, 0},  {"KCHBA", false, 0},
	{"BHACK", true, 0},  {"AHBKC", true, 4}, {"ABCHK", true, 1}, {"CABHK", false, 5}, {"HKABC", true, 8},
};
} // namespace

TEST(RayTraceTeardown, DestroyingRemovesExactlyItsOwnInstancesInAnyOrder)
{
	for (const TeardownCase_t& c : kTeardownCases)
	{
		const std::string label = std::string(c.m_pOrder) + (c.m_bBuildFirst ? " built" : " unbuilt") +
								  " removed " + std::to_string(c.m_nRemoveFirst);
		TeardownWorld world;
		std::vector<uint64> removed;
		if (c.m_bBuildFirst)
		{
			world.m_Objects[OBJ_H]->UpdateAccelerationStructures();
			world.m_Objects[OBJ_K]->UpdateAccelerationStructures();
		}
		if (c.m_nRemoveFirst)
		{
			const TeardownInstance_t& inst = kTeardownInstances[c.m_nRemoveFirst - 1];
			RayTracingEnvironment& holder = *world.m_Objects[inst.m_nHolder];
			for (int i = 0; i < holder.GetInstanceCount(); ++i)
			{
				if (holder.GetInstance(i)->m_nUserData == c.m_nRemoveFirst)
				{
					holder.RemoveInstance(holder.GetInstance(i));
					break;
				}
			}
			removed.push_back(c.m_nRemoveFirst);
		}
		world.Check(removed, label + ", before", c.m_bBuildFirst);
		for (const char* p = c.m_pOrder; *p; ++p)
		{
			world.m_Objects[ObjectOf(*p)].reset();
			world.Check(removed, label + ", after " + *p, c.m_bBuildFirst);
		}
	}
}

TEST(RayTraceTeardown, RemainingInstancesKeepTheOrderOfABackwardScan)
{
	// The holder's list after a mesh goes: each removed place takes the list's last instance, going from the back.
	TeardownWorld world;
	world.m_Objects[OBJ_A].reset();
	const RayTracingEnvironment& holder = *world.m_Objects[OBJ_H];
	ASSERT_EQ(holder.GetInstanceCount(), 3);
	const uint64 expected[] = {5, 2, 3}; // from 1 2 3 4 5 6 without 6, 4 (5 moves in) and 1 (5 moves in)
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(holder.GetInstance(i)->m_nUserData, expected[i]) << i;
}

TEST(RayTraceTeardown, RemoveAllInstancesThenDestroyingTheMeshLeavesOtherHoldersAlone)
{
	TeardownWorld world;
	world.m_Objects[OBJ_H]->RemoveAllInstances();
	EXPECT_EQ(world.m_Objects[OBJ_A]->GetUserRefCount(world.m_Objects[OBJ_H].get()), 0);
	world.Check({1, 2, 3, 4, 5, 6}, "after removing all of H");
	world.m_Objects[OBJ_A].reset();
	world.Check({1, 2, 3, 4, 5, 6}, "after A");
	EXPECT_EQ(world.m_Objects[OBJ_H]->GetInstanceCount(), 0);
}

TEST(RayTraceTeardown, RemoveInstanceIgnoresPointersItDoesNotHold)
{
	TeardownWorld world;
	RayTracingEnvironment& holder = *world.m_Objects[OBJ_H];
	RayTracingEnvironment& mesh = *world.m_Objects[OBJ_A];
	// A record that names the holder and a place in its list without being one of its instances.
	RayTracingInstance_t forged;
	forged.m_pInstancedEnvironment = &mesh;
	forged.m_pHolder = &holder;
	forged.m_nHolderIndex = 0;
	forged.m_nInstancedIndex = 0;
	holder.RemoveInstance(&forged);
	holder.RemoveInstance(nullptr);
	// An instance another environment holds.
	holder.RemoveInstance(world.m_Objects[OBJ_K]->GetInstance(0));
	world.Check({}, "after foreign removals");
	EXPECT_EQ(holder.GetInstanceCount(), 6);
	EXPECT_EQ(mesh.GetUserRefCount(&holder), 3);
}

TEST(RayTraceTeardown, RemoveInstanceIgnoresRecordsFreedByTheirEnvironmentsDestruction)
{
	// A caller that kept its records (the map world's owner records do) may hand them back after the instanced
	// environment went and freed them: they are no longer the holder's, and nothing of them is read.
	TeardownWorld world;
	RayTracingEnvironment& holder = *world.m_Objects[OBJ_H];
	std::vector<RayTracingInstance_t*> freed;
	for (int i = 0; i < holder.GetInstanceCount(); ++i)
		if (holder.GetInstance(i)->m_pInstancedEnvironment == world.m_Objects[OBJ_A].get())
			freed.push_back(holder.GetInstance(i));
	ASSERT_EQ(freed.size(), 3u);
	world.m_Objects[OBJ_A].reset();
	for (RayTracingInstance_t* record : freed)
		holder.RemoveInstance(record);
	world.Check({}, "after removing freed records");
	EXPECT_EQ(holder.GetInstanceCount(), 3);
}

TEST(RayTraceTeardown, RemoveInstanceFindsEveryRecordWhereverItMoved)
{
	// Each removal moves the last record into the hole and each build sorts the list; a record is still found by its
	// pointer after both, and removing it twice takes nothing else.
	for (const bool build : {false, true})
	{
		TeardownWorld world;
		RayTracingEnvironment& holder = *world.m_Objects[OBJ_H];
		std::vector<uint64> removed;
		std::vector<RayTracingInstance_t*> gone;
		for (const uint64 userData : {4, 1, 6, 2, 5, 3})
		{
			for (RayTracingInstance_t* again : gone)
				holder.RemoveInstance(again);
			if (build)
				holder.UpdateAccelerationStructures();
			RayTracingInstance_t* record = nullptr;
			for (int i = 0; i < holder.GetInstanceCount(); ++i)
				if (holder.GetInstance(i)->m_nUserData == userData)
					record = holder.GetInstance(i);
			ASSERT_NE(record, nullptr) << userData;
			holder.RemoveInstance(record);
			gone.push_back(record);
			removed.push_back(userData);
			world.Check(removed, "after removing " + std::to_string(userData) + (build ? ", built" : ""), build);
		}
		EXPECT_EQ(holder.GetInstanceCount(), 0);
	}
}
