// The world's table of node ids: ids are handed out one after another, so the run of a map's ids must sit in the table
// without collisions (each id in its home slot, the ids of a cache line side by side), past the 16 bits the hash folds.
#include "../nodes/mapnodelookuptable.h"

#include <gtest/gtest.h>

namespace
{
using NodeIdTable_t = CMapNodeLookupTable<int, NodeIdLookupTraits_t>;

char g_Node;
CMapNode* Node()
{
	return reinterpret_cast<CMapNode*>(&g_Node);
}
} // namespace

TEST(MapNodeIdTable, ADenseRunOfIdsSitsEachInItsHomeSlot)
{
	struct Case_t
	{
		int m_nFirst;
		int m_nCount;
	} cases[] = {
		{2, 1000},			  // a small map's ids, the first ones a world gives
		{2, 200000},		  // past the 16 bits folded into the low ones
		{70000, 50000},		  // a run that starts above them
		{(1 << 24) - 10, 500}, // across a bit the fold reaches
	};
	for (const Case_t& c : cases)
	{
		NodeIdTable_t table;
		for (int id = c.m_nFirst; id < c.m_nFirst + c.m_nCount; ++id)
			ASSERT_TRUE(table.Insert(id, Node())) << "id " << id;
		int displaced = 0;
		for (int id = c.m_nFirst; id < c.m_nFirst + c.m_nCount; ++id)
		{
			const int distance = table.ProbeDistance(id);
			ASSERT_GE(distance, 0) << "id " << id << " lost";
			displaced += distance > 0;
		}
		EXPECT_EQ(displaced, 0) << "run from " << c.m_nFirst << " of " << c.m_nCount;
		EXPECT_EQ(table.ProbeDistance(c.m_nFirst + c.m_nCount), -1);
	}
}

TEST(MapNodeIdTable, IdsThatShareTheirLowBitsAreAllFound)
{
	// Ids 65536 apart fold onto neighbouring slots; none may be lost among them, before or after removals.
	NodeIdTable_t table;
	for (int i = 0; i < 64; ++i)
		ASSERT_TRUE(table.Insert(5 + (i << 16), Node()));
	for (int i = 0; i < 64; i += 2)
		ASSERT_TRUE(table.Remove(5 + (i << 16), Node()));
	for (int i = 0; i < 64; ++i)
		EXPECT_EQ(table.Find(5 + (i << 16)), i % 2 ? Node() : nullptr) << "id " << (5 + (i << 16));
}
