// The id-path table: chains of one home slot stay findable through inserts, moves and removals; long keys; growth.
#include <mapdoclib/entities/nodeidpathtable.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace
{
CMapNodeIdPath Path(std::initializer_list<int> ids)
{
	CMapNodeIdPath path;
	for (int id : ids)
		path.AddToTail(id);
	return path;
}

// Single-id keys whose hashes share a home slot in a table of 32 slots.
std::vector<CMapNodeIdPath> KeysWithHome(uint32 home, int count)
{
	std::vector<CMapNodeIdPath> keys;
	// Ids are tried in rising order, so the returned keys are all different, and a later index
	// means a larger id.
	for (int id = 1; int(keys.size()) < count; ++id)
	{
		CMapNodeIdPath key = Path({id});
		// The mask picks the home slot only while the table has 32 slots. After a growth more hash
		// bits would count and these keys could spread over several homes.
		if ((key.Hash() & 31u) == home)
			keys.push_back(key);
	}
	return keys;
}

int Tag(int i)
{
	return 1000 + i;
}

TEST(NodeIdPathTable, EmptyPathHasTheFixedHash)
{
	EXPECT_EQ(CMapNodeIdPath().Hash(), 0xb9fcfe96u);
	CMapNodeIdPathTable<int> table;
	int value = 7;
	table.Insert(CMapNodeIdPath(), &value);
	// The low five bits of 0x96 are 10110, so the key lands in slot 22. This also pins the table
	// to 32 slots after its first insert.
	EXPECT_EQ(table.Find(CMapNodeIdPath(), 0xb9fcfe96u), int32(0xb9fcfe96u & 31u));
	EXPECT_EQ(table.FindValue(CMapNodeIdPath()), &value);
}

TEST(NodeIdPathTable, SharedHomeChainsStayFindable)
{
	CMapNodeIdPathTable<int> table;
	const std::vector<CMapNodeIdPath> keys = KeysWithHome(5, 4);
	int values[4] = {Tag(0), Tag(1), Tag(2), Tag(3)};
	for (int i = 0; i < 4; ++i)
	{
		bool inserted = false;
		table.Insert(keys[i], &values[i], &inserted);
		EXPECT_TRUE(inserted);
	}
	// Checked before the slot numbers below are used, because the keys share home slot 5 only in a
	// table of this size.
	ASSERT_EQ(table.SlotCount(), 32);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(table.FindValue(keys[i]), &values[i]) << i;
	// The newest key heads the chain at the home slot; exactly one member carries the last-of-chain mark.
	EXPECT_EQ(table.Find(keys[3]), 5);
	int lastMarks = 0;
	for (int slot = 0; slot < table.SlotCount(); ++slot)
	{
		// Free slots are left out, so only the state of slots that hold a key decides the count.
		if (table.IsSlotUsed(slot) && (table.GetSlotState(slot) & CMapNodeIdPathTableBase::kLastOfChain))
			++lastMarks;
	}
	EXPECT_EQ(lastMarks, 1);
	// Inserting an existing key keeps its value.
	int other = 0;
	// Starts as true so that the false expected below must have been written by Insert.
	bool inserted = true;
	table.Insert(keys[1], &other, &inserted);
	EXPECT_FALSE(inserted);
	EXPECT_EQ(table.FindValue(keys[1]), &values[1]);
}

TEST(NodeIdPathTable, RemovingTheHeadMovesTheNextMemberHome)
{
	CMapNodeIdPathTable<int> table;
	const std::vector<CMapNodeIdPath> keys = KeysWithHome(9, 3);
	int values[3] = {1, 2, 3};
	for (int i = 0; i < 3; ++i)
		table.Insert(keys[i], &values[i]);
	const int32 home = table.Find(keys[2]);
	ASSERT_EQ(home, 9);
	// Remove returns the slot the key occupied. A lookup starts at the home slot, so the next
	// member has to be moved into slot 9; leaving it empty would cut off keys 0 and 1.
	EXPECT_EQ(table.Remove(keys[2]), 9);
	EXPECT_TRUE(table.IsSlotUsed(9));
	EXPECT_EQ(table.Find(keys[2]), -1);
	EXPECT_EQ(table.FindValue(keys[0]), &values[0]);
	EXPECT_EQ(table.FindValue(keys[1]), &values[1]);
	EXPECT_EQ(table.Count(), 2);
}

TEST(NodeIdPathTable, RemovingTheLastMemberMarksThePreviousOne)
{
	CMapNodeIdPathTable<int> table;
	const std::vector<CMapNodeIdPath> keys = KeysWithHome(12, 3);
	int values[3] = {1, 2, 3};
	for (int i = 0; i < 3; ++i)
		table.Insert(keys[i], &values[i]);
	// The end of the chain is found through its mark, so the test does not depend on which free
	// slots the table hands out.
	int32 lastSlot = -1;
	int lastIndex = -1;
	for (int i = 0; i < 3; ++i)
	{
		const int32 slot = table.Find(keys[i]);
		if (table.GetSlotState(slot) & CMapNodeIdPathTableBase::kLastOfChain)
		{
			lastSlot = slot;
			lastIndex = i;
		}
	}
	ASSERT_GE(lastIndex, 0);
	// Find reports the slot that links to the key here. The negative start value fails the
	// assertion if Find writes nothing. With three members in the chain, the last one must have a
	// predecessor.
	int32 previous = -2;
	table.Find(keys[lastIndex], keys[lastIndex].Hash(), &previous);
	ASSERT_GE(previous, 0);
	table.Remove(keys[lastIndex]);
	EXPECT_FALSE(table.IsSlotUsed(lastSlot));
	// Without the mark on the new last member, a search for an absent key would run on past the
	// end of the chain.
	EXPECT_TRUE(table.GetSlotState(previous) & CMapNodeIdPathTableBase::kLastOfChain);
	for (int i = 0; i < 3; ++i)
	{
		if (i != lastIndex)
		{
			EXPECT_EQ(table.FindValue(keys[i]), &values[i]);
		}
	}
}

TEST(NodeIdPathTable, LongKeysMatchOnlyEqualLongKeys)
{
	CMapNodeIdPath longKey;
	for (int i = 0; i < 17; ++i)
		longKey.AddToTail(i + 1);
	CMapNodeIdPath shorter = longKey;
	shorter.RemoveTail();
	CMapNodeIdPath differentTail = shorter;
	differentTail.AddToTail(99);
	CMapNodeIdPathTable<int> table;
	int value = 1;
	table.Insert(longKey, &value);
	// Built id by id instead of copied, so the match has to come from equal contents.
	CMapNodeIdPath same;
	for (int i = 0; i < 17; ++i)
		same.AddToTail(i + 1);
	EXPECT_EQ(table.FindValue(same), &value);
	EXPECT_EQ(table.FindValue(shorter), nullptr);
	// This key has 17 ids as well and differs only in the last one, so comparing lengths or the
	// first 16 ids is not enough.
	EXPECT_EQ(table.FindValue(differentTail), nullptr);
}

// Many inserts and removes against a plain map: growth and chain moves lose nothing.
TEST(NodeIdPathTable, MatchesAReferenceMapThroughGrowthAndRemovals)
{
	CMapNodeIdPathTable<int> table;
	std::map<std::vector<int>, int*> reference;
	// Sized once up front: the table and the map keep pointers to its elements, which a
	// reallocation would leave dangling.
	std::vector<int> storage(600);
	std::mt19937 random(12345);
	for (int step = 0; step < 600; ++step)
	{
		// Only 40 x 5 = 200 different keys exist for 600 steps, so repeated inserts and removals
		// of present keys do occur.
		std::vector<int> ids = {int(random() % 40), int(random() % 5)};
		CMapNodeIdPath key;
		for (int id : ids)
			key.AddToTail(id);
		if (random() % 3 == 0)
		{
			const int32 removed = table.Remove(key);
			EXPECT_EQ(removed >= 0, reference.erase(ids) == 1);
		}
		else
		{
			storage[step] = step;
			bool inserted = false;
			table.Insert(key, &storage[step], &inserted);
			// Like Insert, emplace leaves an existing entry alone, so both sides keep the pointer
			// that was stored first.
			EXPECT_EQ(inserted, reference.emplace(ids, &storage[step]).second);
		}
		ASSERT_EQ(table.Count(), int32(reference.size()));
	}
	// At most three quarters of the slots may be filled: 32 slots take 24 keys, as 32 x 3 = 24 x
	// 4.
	EXPECT_GE(table.SlotCount() * 3, table.Count() * 4);
	for (const auto& [ids, value] : reference)
	{
		CMapNodeIdPath key;
		for (int id : ids)
			key.AddToTail(id);
		EXPECT_EQ(table.FindValue(key), value);
	}
	table.RemoveAll();
	EXPECT_EQ(table.Count(), 0);
	EXPECT_EQ(table.FindValue(Path({1, 1})), nullptr);
}
} // namespace
