// The world's flat look-up tables: probe runs that collide, wrap past the end of the slots and lose entries from
// their middle must still find every entry they hold, checked against a plain map after every step.
#include "../nodes/mapnodelookuptable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
// The home slot is the key's high byte: keys of one high byte share a home, and a home near the last slot makes its
// run wrap to the first slots.
struct ClusteredTraits_t
{
	static uint32 Hash(int key) { return uint32(key) >> 8; }
	static bool Equal(int stored, int asked) { return stored == asked; }
};
using ClusteredTable_t = CMapNodeLookupTable<int, ClusteredTraits_t>;

// Stand-ins for nodes: the table stores and compares them and never reaches into them.
char g_Nodes[64];
CMapNode* Node(int i)
{
	return reinterpret_cast<CMapNode*>(&g_Nodes[i]);
}

struct Step_t
{
	bool m_bInsert;
	int m_nKey;
	int m_nNode;
};

void ExpectSameAs(const ClusteredTable_t& table, const std::map<int, int>& model, const std::string& where)
{
	EXPECT_EQ(table.Count(), int(model.size())) << where;
	for (const auto& [key, node] : model)
		EXPECT_EQ(table.Find(key), Node(node)) << where << ": key " << std::hex << key;
}
} // namespace

TEST(MapNodeLookupTable, RunsThatCollideAndWrapKeepEveryEntryThroughRemovals)
{
	// 16 slots: homes 15 and 14 wrap into slots 0, 1, 2...; home 0 and 1 entries then lie behind them.
	const int k15 = 15 << 8, k14 = 14 << 8, k0 = 0, k1 = 1 << 8;
	const Step_t steps[] = {
		{true, k15 + 1, 1}, {true, k15 + 2, 2}, {true, k14 + 1, 3}, {true, k15 + 3, 4}, {true, k0 + 1, 5},
		{true, k1 + 1, 6},  {true, k0 + 2, 7},  {true, k15 + 4, 8}, {true, k14 + 2, 9},
		// From the head, the middle and the tail of the wrapped run, and from the run behind it.
		{false, k15 + 1, 1}, {false, k0 + 1, 5}, {false, k15 + 4, 8}, {false, k14 + 1, 3},
		{true, k15 + 5, 10}, {true, k0 + 3, 11}, {false, k15 + 2, 2}, {false, k1 + 1, 6}, {false, k15 + 3, 4},
		{false, k0 + 2, 7}, {false, k14 + 2, 9}, {false, k15 + 5, 10}, {false, k0 + 3, 11},
	};
	ClusteredTable_t table;
	table.Reserve(10);
	ASSERT_EQ(table.SlotCount(), 16);
	std::map<int, int> model;
	int i = 0;
	for (const Step_t& step : steps)
	{
		const std::string where = "step " + std::to_string(i++);
		if (step.m_bInsert)
		{
			EXPECT_TRUE(table.Insert(step.m_nKey, Node(step.m_nNode))) << where;
			model[step.m_nKey] = step.m_nNode;
		}
		else
		{
			EXPECT_TRUE(table.Remove(step.m_nKey, Node(step.m_nNode))) << where;
			model.erase(step.m_nKey);
			EXPECT_EQ(table.Find(step.m_nKey), nullptr) << where;
		}
		ExpectSameAs(table, model, where);
	}
	EXPECT_EQ(table.SlotCount(), 16) << "nothing here should have made the table grow";
}

TEST(MapNodeLookupTable, AKeyIsHeldOnceAndOnlyItsHolderRemovesIt)
{
	ClusteredTable_t table;
	CMapNode* holder = Node(0);
	EXPECT_TRUE(table.Insert(7, Node(1), &holder));
	EXPECT_EQ(holder, Node(1));
	// A second node under the same key is refused, and told who holds it.
	EXPECT_FALSE(table.Insert(7, Node(2), &holder));
	EXPECT_EQ(holder, Node(1));
	EXPECT_FALSE(table.Insert(7, Node(1), &holder));
	EXPECT_EQ(holder, Node(1));
	EXPECT_FALSE(table.Remove(7, Node(2)));
	EXPECT_EQ(table.Find(7), Node(1));
	EXPECT_FALSE(table.Remove(8, Node(1)));
	EXPECT_TRUE(table.Remove(7, Node(1)));
	EXPECT_EQ(table.Find(7), nullptr);
	EXPECT_EQ(table.Count(), 0);
	EXPECT_FALSE(table.Insert(9, nullptr)) << "a null node would read as a free slot";
	EXPECT_EQ(table.Count(), 0);
}

TEST(MapNodeLookupTable, GrowsBeforePassingThreeQuartersAndKeepsItsEntries)
{
	CMapNodeLookupTable<int, NodeIdLookupTraits_t> table;
	EXPECT_EQ(table.Find(2), nullptr) << "an empty table has no slots to probe";
	std::map<int, int> model;
	for (int n = 1; n <= 200; ++n)
	{
		const int key = n * 37 + 2;
		ASSERT_TRUE(table.Insert(key, Node(n % 64)));
		model[key] = n % 64;
		ASSERT_LE(table.Count() * 4, table.SlotCount() * 3) << n;
	}
	EXPECT_EQ(table.SlotCount(), 512);
	for (const auto& [key, node] : model)
		ASSERT_EQ(table.Find(key), Node(node)) << key;
	// Room asked for ahead keeps the same bound.
	CMapNodeLookupTable<uint64, ReferenceIdLookupTraits_t> reserved;
	reserved.Reserve(96);
	EXPECT_EQ(reserved.SlotCount(), 128);
	reserved.Reserve(97);
	EXPECT_EQ(reserved.SlotCount(), 256);
}

TEST(MapNodeLookupTable, ManyInsertsAndRemovalsOnFewHomesMatchAPlainMap)
{
	// Keys on eight homes spread over the 64 slots the table grows to, the two last ones wrapping: long runs that
	// interleave several homes. A look-up of a key that is missing must answer null, one that is held its node.
	ClusteredTable_t table;
	std::map<int, int> model;
	uint32 seed = 12345;
	auto next = [&seed]() {
		seed = seed * 1664525u + 1013904223u;
		return seed >> 8;
	};
	const int homes[] = {0, 1, 2, 7, 30, 31, 62, 63};
	for (int step = 0; step < 4000; ++step)
	{
		const int key = (homes[next() % 8] << 8) + int(next() % 12);
		const std::string where = "step " + std::to_string(step);
		const auto held = model.find(key);
		if (held == model.end())
		{
			ASSERT_EQ(table.Find(key), nullptr) << where;
			if (model.size() < 40)
			{
				const int node = int(next() % 64);
				ASSERT_TRUE(table.Insert(key, Node(node))) << where;
				model[key] = node;
			}
		}
		else
		{
			ASSERT_EQ(table.Find(key), Node(held->second)) << where;
			if (next() % 2)
			{
				ASSERT_TRUE(table.Remove(key, Node(held->second))) << where;
				model.erase(held);
			}
		}
		if (step % 97 == 0)
			ExpectSameAs(table, model, where);
	}
	ExpectSameAs(table, model, "end");
}
