// The open list of path searches: cost order, positions kept in the areas, updates and clearing.
#include <navlib/navopenlist.h>

#include <navlib/nav_mesh.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(NavOpenList, AreasComeOutByCostAndKnowTheirPositions)
{
	CNavMesh mesh;
	std::vector<CNavArea*> areas;
	for (int i = 0; i < 6; ++i)
		areas.push_back(mesh.CreateArea(-1, nullptr));
	CNavOpenList<CNavArea> open;
	const float costs[6] = {5, 1, 4, 1, 9, 2};
	for (int i = 0; i < 6; ++i)
		open.Push(areas[size_t(i)], costs[i]);
	for (CNavArea* a : areas)
	{
		// A position counts from 0 and has to stay below Count(); -1 is what an area reports once
		// it is in no list.
		ASSERT_GE(a->GetOpenListPosition(), 0);
		EXPECT_EQ(open.Count() > a->GetOpenListPosition(), true);
	}
	// One update moves an area forward and the other moves one back, so both directions of
	// reordering are covered. The costs are then 5, 7, 4, 1, 0.5 and 2.
	open.Update(areas[4], 0.5f); // 9 -> 0.5: first now
	open.Update(areas[1], 7.0f); // 1 -> 7
	std::vector<float> order;
	while (!open.IsEmpty())
	{
		// The cost has to be read before Pop, which hands back only the area.
		const float cost = open.Top().m_flCost;
		CNavArea* a = open.Pop();
		EXPECT_EQ(a->GetOpenListPosition(), -1);
		order.push_back(cost);
	}
	EXPECT_EQ(order, (std::vector<float>{0.5f, 1, 2, 4, 5, 7}));
}

TEST(NavOpenList, ClearingTellsEveryAreaItIsInNoList)
{
	CNavMesh mesh;
	CNavOpenList<CNavArea> open;
	std::vector<CNavArea*> areas;
	for (int i = 0; i < 4; ++i)
	{
		areas.push_back(mesh.CreateArea(-1, nullptr));
		// The costs fall 4, 3, 2, 1, so each pushed area is cheaper than those already held.
		open.Push(areas.back(), float(4 - i));
	}
	open.Clear();
	EXPECT_TRUE(open.IsEmpty());
	for (CNavArea* a : areas)
		EXPECT_EQ(a->GetOpenListPosition(), -1);
}
} // namespace
