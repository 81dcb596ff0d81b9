// Areas of damaged random meshes destroyed one at a time: after each, nothing the mesh keeps (the
// areas' lists, the ladders' links, the grid cells, the id lookup, the mesh indices) names a destroyed area.
#include "navrandommesh.h"

#include <navlib/nav_mesh.h>
#include <navlib/navladder.h>

#include <logtestsupport/logcapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace navareadestroytest
{
// Every pointer the mesh holds to an area names one of its live areas; where names the first that does not.
bool OnlyLiveAreasAreNamed(const CNavMesh& mesh, std::string& where)
{
	const std::set<const CNavArea*> live(mesh.GetAreas().begin(), mesh.GetAreas().end());
	auto named = [&](const CNavArea* pArea) { return !pArea || live.count(pArea) != 0; };
	for (int i = 0; i < mesh.GetAreaCount(); ++i)
	{
		const CNavArea* pArea = mesh.GetArea(i);
		const std::string name = "area " + std::to_string(pArea->GetID());
		if (pArea->GetMeshIndex() != i)
			return where = name + " has mesh index " + std::to_string(pArea->GetMeshIndex()), false;
		if (mesh.FindAreaByID(pArea->GetID()) != pArea)
			return where = name + " is not found by its id", false;
		for (int e = 0; e < CNavPoly::MAX_EDGES; ++e)
		{
			for (const CNavCountedList<NavConnection_t>* list : {&pArea->GetOutgoing(e), &pArea->GetIncoming(e)})
			{
				for (int k = 0; k < list->Count(); ++k)
				{
					if (!named((*list)[k].m_pArea))
						return where = name + ", list of edge " + std::to_string(e), false;
				}
			}
		}
	}
	for (const CNavLadder* pLadder : mesh.GetLadders())
	{
		for (int slot = 0; slot < CNavLadder::SLOT_COUNT; ++slot)
		{
			if (!named(GetLadderArea(*pLadder, slot)))
				return where = "ladder " + std::to_string(pLadder->m_nID) + ", slot " + std::to_string(slot), false;
		}
	}
	for (const NavAreaGrid_t::Layer_t& layer : mesh.GetGrid().m_Layers)
	{
		for (const auto& cell : layer)
		{
			for (const CNavArea* pArea : cell)
			{
				if (!named(pArea))
					return where = "a grid cell", false;
			}
		}
	}
	return true;
}

// Each mesh is destroyed twice, by rising and by falling ids, so that of any two areas either goes first once.
TEST(NavAreaDestroy, NothingNamesADestroyedAreaOfADamagedMesh)
{
	for (uint32 seed = 1; seed <= 40; ++seed)
	{
		const std::string bytes = navtest::WriteNavFile(navtest::RandomMeshFile(seed));
		for (const bool bRising : {true, false})
		{
			CNavMesh mesh;
			testsupport::CLogCapture log;
			ASSERT_EQ(mesh.LoadNavMesh(bytes.data(), uint32(bytes.size())), CNavMesh::LOAD_OK) << "seed " << seed;
			std::vector<uint32> ids;
			for (const CNavArea* pArea : mesh.GetAreas())
				ids.push_back(pArea->GetID());
			std::sort(ids.begin(), ids.end());
			if (!bRising)
				std::reverse(ids.begin(), ids.end());
			const std::string order = "seed " + std::to_string(seed) + (bRising ? ", rising" : ", falling");
			for (size_t step = 1; step <= ids.size(); ++step)
			{
				const uint32 id = ids[step - 1];
				CNavArea* pArea = mesh.FindAreaByID(id);
				ASSERT_NE(pArea, nullptr) << order << ", area " << id;
				mesh.DestroyArea(pArea);
				EXPECT_EQ(mesh.FindAreaByID(id), nullptr) << order << ", area " << id;
				std::string where;
				ASSERT_TRUE(OnlyLiveAreasAreNamed(mesh, where)) << order << ", after area " << id << ": " << where;
				// The passes that follow every entry of every list run between destructions too.
				if (step % 5 == 0)
				{
					mesh.NotifyAreasChanged();
					mesh.ValidateConnections();
					mesh.ComputePortalsAndPruneOverlaps();
				}
			}
			EXPECT_EQ(mesh.GetAreaCount(), 0) << order;
			EXPECT_EQ(mesh.GetLadderCount(), 6) << order; // ladders outlive the areas they ended on
		}
	}
}
} // namespace navareadestroytest
