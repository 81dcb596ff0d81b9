#include <plinth0/utlhashmap.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// The key is its own hash, so every home bucket below is chosen by hand.
struct IdentityHash
{
	uint32 operator()(uint32 key) const { return key; }
};
using IdMap = CUtlHashMap<uint32, int, IdentityHash>;

struct Slot
{
	int bucket;
	uint32 key;
	bool last;
	bool operator==(const Slot&) const = default;
};

std::vector<Slot> Layout(const IdMap& map)
{
	std::vector<Slot> out;
	for (int i = map.FirstIndex(); i != map.InvalidIndex(); i = map.NextIndex(i))
		out.push_back({i, map.Key(i), map.Table().IsLastOfChain(i)});
	return out;
}

std::string Describe(const std::vector<Slot>& slots)
{
	std::string s;
	for (const Slot& x : slots)
		s += std::to_string(x.bucket) + ":" + std::to_string(x.key) + (x.last ? "L " : " ");
	return s;
}

#define EXPECT_LAYOUT(map, ...)                                                                                        \
	do                                                                                                                 \
	{                                                                                                                  \
		const std::vector<Slot> wanted_ = __VA_ARGS__;                                                                \
		const std::vector<Slot> actual = Layout(map);                                                                  \
		EXPECT_EQ(actual, wanted_) << "actual " << Describe(actual) << "\nexpected " << Describe(wanted_);          \
	} while (0)

// Every chain starts at its home, its members are reachable from there, and exactly its furthest member (in probe
// order from the home) carries the last mark.
template <typename Map>
void CheckChains(const Map& map)
{
	const auto& t = map.Table();
	const int n = t.BucketCount();
	for (int home = 0; home < n; ++home)
	{
		std::vector<int> members;
		for (int step = 0; step < n; ++step)
		{
			const int b = (home + step) % n;
			if (t.IsUsed(b) && t.HomeBucket(t.StoredHash(b)) == home)
				members.push_back(b);
		}
		if (members.empty())
			continue;
		ASSERT_EQ(members.front(), home) << "chain " << home << " does not start at its home";
		for (size_t i = 0; i < members.size(); ++i)
			ASSERT_EQ(t.IsLastOfChain(members[i]), i + 1 == members.size()) << "chain " << home << " member " << i;
	}
}
} // namespace

TEST(HashTableLayout, NewcomerTakesHomeAndOccupantsMoveAlongTheirChain)
{
	IdMap map;
	map.Insert(5, 0);
	EXPECT_EQ(map.BucketCount(), 32);
	EXPECT_LAYOUT(map, {{5, 5, true}});
	map.Insert(37, 0); // same home: the old head moves to the first free bucket and keeps the mark
	EXPECT_LAYOUT(map, {{5, 37, false}, {6, 5, true}});
	map.Insert(6, 0); // home 6 holds chain 5's member: it moves on, the newcomer is a chain of one
	EXPECT_LAYOUT(map, {{5, 37, false}, {6, 6, true}, {7, 5, true}});
	map.Insert(69, 0); // the moved head passes chain 5's last member and takes the mark from it
	EXPECT_LAYOUT(map, {{5, 69, false}, {6, 6, true}, {7, 5, false}, {8, 37, true}});

	// Removing a head pulls the chain's next member into the home bucket, leaving a hole at 7.
	EXPECT_EQ(map.Remove(69), 5);
	EXPECT_LAYOUT(map, {{5, 5, false}, {6, 6, true}, {8, 37, true}});
	EXPECT_EQ(map.Find(37), 8); // the hole does not end the walk

	map.Insert(38, 0);
	EXPECT_LAYOUT(map, {{5, 5, false}, {6, 38, false}, {7, 6, true}, {8, 37, true}});
	// Removing a last member away from home passes the mark back to the previous member.
	EXPECT_EQ(map.Remove(37), 8);
	EXPECT_LAYOUT(map, {{5, 5, true}, {6, 38, false}, {7, 6, true}});
	EXPECT_EQ(map.Remove(38), 6);
	EXPECT_LAYOUT(map, {{5, 5, true}, {6, 6, true}});
	EXPECT_EQ(map.Remove(38), -1);
	EXPECT_EQ(map.Count(), 2);
}

TEST(HashTableLayout, DisplacedLastMemberJumpingBackHandsTheMarkToTheFurthestMemberLeft)
{
	IdMap map;
	for (uint32 key : {10u, 42u, 74u, 106u})
		map.Insert(key, 0);
	EXPECT_LAYOUT(map, {{10, 106, false}, {11, 10, false}, {12, 42, false}, {13, 74, true}});
	map.Remove(10); // neither head nor last: leaves a hole inside chain 10
	EXPECT_LAYOUT(map, {{10, 106, false}, {12, 42, false}, {13, 74, true}});

	map.Insert(13, 0); // 74 moves back into the hole; 42 becomes the last of chain 10
	EXPECT_LAYOUT(map, {{10, 106, false}, {11, 74, false}, {12, 42, true}, {13, 13, true}});
	for (uint32 key : {106u, 74u, 42u, 13u})
		EXPECT_GE(map.Find(key), 0) << key;
	EXPECT_EQ(map.Find(138), -1);
	CheckChains(map);
}

TEST(HashTableLayout, ProbingWrapsAroundTheEnd)
{
	IdMap map;
	map.Insert(31, 1);
	map.Insert(63, 2);
	map.Insert(95, 3);
	EXPECT_LAYOUT(map, {{0, 31, false}, {1, 63, true}, {31, 95, false}});
	int prev = -2;
	EXPECT_EQ(map.Find(31, 31, &prev), 0);
	EXPECT_EQ(prev, 31);
	EXPECT_EQ(map.Find(95, 95, &prev), 31);
	EXPECT_EQ(prev, -1);
	map.Remove(95);
	EXPECT_LAYOUT(map, {{1, 63, true}, {31, 31, false}});
	CheckChains(map);
}

TEST(HashTableGrowth, GrowsBeforePassingThreeQuartersAndReinsertsInBucketOrder)
{
	IdMap map;
	map.Insert(1, 0);
	map.Insert(33, 0);
	map.Insert(65, 0);
	EXPECT_LAYOUT(map, {{1, 65, false}, {2, 1, false}, {3, 33, true}});
	for (uint32 key = 10; key <= 30; ++key)
		map.Insert(key, 0);
	EXPECT_EQ(map.Count(), 24);
	EXPECT_EQ(map.BucketCount(), 32); // 24 of 32 is exactly three quarters

	map.Insert(97, 0); // the 25th entry: (4*24+4)/3 = 33 -> 64 buckets
	EXPECT_EQ(map.BucketCount(), 64);
	std::vector<Slot> expected = {{1, 1, false}, {2, 65, true}};
	for (uint32 key = 10; key <= 30; ++key)
		expected.push_back({int(key), key, true});
	expected.push_back({33, 97, false});
	expected.push_back({34, 33, true});
	EXPECT_LAYOUT(map, expected);

	for (uint32 key = 1000; map.Count() < 48; ++key)
		map.Insert(key, 0);
	EXPECT_EQ(map.BucketCount(), 64);
	map.Insert(5000, 0);
	EXPECT_EQ(map.BucketCount(), 128);
	CheckChains(map);
}

TEST(HashTableGrowth, LockedTableFillsUpAndOnlyGrowsWhenFull)
{
	IdMap map;
	map.Insert(0, 0);
	map.SetGrowthLocked(true);
	for (uint32 key = 1; key < 32; ++key)
		map.Insert(key * 7, int(key));
	EXPECT_EQ(map.BucketCount(), 32);
	EXPECT_EQ(map.Count(), 32);
	for (uint32 key = 1; key < 32; ++key)
		EXPECT_EQ(map.Element(map.Find(key * 7)), int(key));
	map.Insert(1000, 0); // no free bucket left: growing is the only way not to lose the entry
	EXPECT_EQ(map.BucketCount(), 64);
	EXPECT_GE(map.Find(1000), 0);
	CheckChains(map);
}

TEST(HashTableGrowth, ReservedStorageIsUsedForBuckets)
{
	IdMap map;
	map.Reserve(100);
	map.Insert(1, 0);
	EXPECT_EQ(map.BucketCount(), 64); // 32 doubled while the doubled count fits the 100 reserved entries

	IdMap small(8);
	small.Insert(1, 0);
	EXPECT_EQ(small.BucketCount(), 8);
}

TEST(HashMapApi, InsertKeepsExistingValueAndInsertOrReplaceOverwrites)
{
	CUtlHashMap<int, std::string> map;
	bool inserted = false;
	const int a = map.Insert(7, "seven", &inserted);
	EXPECT_TRUE(inserted);
	EXPECT_EQ(map.Insert(7, "other", &inserted), a);
	EXPECT_FALSE(inserted);
	EXPECT_EQ(map[a], "seven");
	map.InsertOrReplace(7, "SEVEN");
	EXPECT_EQ(map.Element(map.Find(7)), "SEVEN");
	EXPECT_EQ(map.StoredHash(a), HashIntJenkins32(7) & 0x3fffffffu);
	map.RemoveAt(a);
	EXPECT_EQ(map.Find(7), -1);
	EXPECT_EQ(map.Count(), 0);
}

TEST(HashMapApi, PointerTokenAndTextKeys)
{
	int objects[3];
	CUtlHashMap<int*, int> byPointer;
	for (int i = 0; i < 3; ++i)
		byPointer.Insert(&objects[i], i);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(byPointer.Element(byPointer.Find(&objects[i])), i);
	const int i1 = byPointer.Find(&objects[1]);
	EXPECT_EQ(byPointer.StoredHash(i1), HashIntJenkins32(uint32(reinterpret_cast<uintptr_t>(&objects[1]))) & 0x3fffffffu);

	CUtlHashMap<const char*, int, CUtlHashMapStringHash, CUtlHashMapStringEqual> byText;
	std::string key = "abc";
	byText.Insert("abc", 1);
	byText.Insert("ABC", 2);
	EXPECT_EQ(byText.Element(byText.Find(key.c_str())), 1);
	EXPECT_EQ(byText.Count(), 2);
}

TEST(HashMapApi, CopyAndMoveKeepLayoutAndValues)
{
	CUtlHashMap<uint32, std::string, IdentityHash> map;
	for (uint32 k : {3u, 35u, 67u, 4u})
		map.Insert(k, std::to_string(k));
	CUtlHashMap<uint32, std::string, IdentityHash> copy(map);
	for (int i = map.FirstIndex(); i != -1; i = map.NextIndex(i))
		EXPECT_EQ(copy.Element(i), map.Element(i));
	CUtlHashMap<uint32, std::string, IdentityHash> moved(std::move(copy));
	EXPECT_EQ(moved.Count(), 4);
	EXPECT_EQ(moved.Element(moved.Find(67)), "67");
	moved.RemoveAll();
	EXPECT_EQ(moved.Count(), 0);
	EXPECT_EQ(moved.Find(67), -1);
	EXPECT_EQ(moved.BucketCount(), 32);
	moved.Purge();
	EXPECT_EQ(moved.BucketCount(), 0);
	moved.Insert(1, "again");
	EXPECT_EQ(moved.Element(moved.Find(1)), "again");
}

TEST(HashMapRandomized, AgreesWithStdUnorderedMapUnderHeavyCollisions)
{
	// A hash that keeps few distinct values forces long interleaved chains, holes and wrap-around.
	struct FewHashes
	{
		uint32 operator()(uint32 key) const { return (key % 37) * 31; }
	};
	std::mt19937 rng(12345);
	for (int round = 0; round < 4; ++round)
	{
		CUtlHashMap<uint32, std::string, FewHashes> map;
		std::unordered_map<uint32, std::string> reference;
		if (round == 3)
			map.SetGrowthLocked(true);
		for (int op = 0; op < 3000; ++op)
		{
			const uint32 key = rng() % 400;
			const int what = rng() % 10;
			if (what < 6)
			{
				bool inserted;
				const std::string value = std::to_string(op);
				map.Insert(key, value, &inserted);
				EXPECT_EQ(inserted, reference.emplace(key, value).second);
			}
			else if (what < 9)
			{
				const bool removed = map.Remove(key) >= 0;
				EXPECT_EQ(removed, reference.erase(key) == 1u);
			}
			else
			{
				const int i = map.Find(key);
				auto it = reference.find(key);
				ASSERT_EQ(i >= 0, it != reference.end());
				if (i >= 0)
				{
					EXPECT_EQ(map.Element(i), it->second);
				}
			}
			ASSERT_EQ(map.Count(), int(reference.size()));
			if (op % 97 == 0)
				CheckChains(map);
		}
		CheckChains(map);
		int walked = 0;
		for (int i = map.FirstIndex(); i != -1; i = map.NextIndex(i), ++walked)
			EXPECT_EQ(reference.at(map.Key(i)), map.Element(i));
		EXPECT_EQ(walked, int(reference.size()));
	}
}
