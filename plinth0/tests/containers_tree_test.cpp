/*
 * Checks the red-black tree and the map and dictionary, mostly by their order, their indices and
 * what happens on equal keys. Random work is replayed on a std::map, which supplies the expected
 * answers, and the tree's own validity check runs between steps. Indices stand for nodes
 * throughout: a walk starts at the first index and ends at InvalidIndex, and an index freed by a
 * removal may name another element later. CountedItem shows whether elements are destroyed along
 * with their nodes.
 */
#include "containers_counting.h"

#include <plinth0/logging.h>
#include <plinth0/utldict.h>
#include <plinth0/utlmap.h>
#include <plinth0/utlrbtree.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
// Copies the text of each message, so the lines can be read after the logging call has returned.
struct CaptureListener final : ILoggingListener
{
	std::vector<std::string> m_Lines;
	void Log(const LoggingContext_t*, const char* m) override { m_Lines.emplace_back(m); }
};

template <class Tree>
std::vector<int> InOrder(const Tree& t)
{
	std::vector<int> out;
	for (auto i = t.FirstInorder(); i != t.InvalidIndex(); i = t.NextInorder(i))
		out.push_back(t.Element(i).m_nValue);
	return out;
}

template <class I>
void RandomAgainstStdMap(unsigned seed)
{
	CUtlRBTree<CountedItem, I> tree;
	std::map<int, int> ref;
	std::mt19937 rng(seed);
	for (int step = 0; step < 4000; ++step)
	{
		const int key = static_cast<int>(rng() % 500);
		// About two steps in three insert. With 500 possible keys, many inserts meet an existing
		// key and many removals find none, so both outcomes are covered.
		if (rng() % 3 != 0)
		{
			tree.InsertIfNotFound(CountedItem(key));
			ref[key] = key;
		}
		else
		{
			const bool bRemoved = tree.Remove(CountedItem(key));
			// erase returns how many entries went, 0 or 1, which must agree with what the tree
			// reports.
			EXPECT_EQ(bRemoved, ref.erase(key) == 1);
		}
		if (step % 200 == 0)
		{
			ASSERT_TRUE(tree.IsValid()) << "step " << step;
		}
	}
	ASSERT_TRUE(tree.IsValid());
	std::vector<int> expected;
	for (const auto& kv : ref)
		expected.push_back(kv.first);
	EXPECT_EQ(InOrder(tree), expected);
	EXPECT_EQ(tree.Count(), static_cast<int>(ref.size()));
	EXPECT_EQ(CountedItem::s_nLive, tree.Count());
	// The array never outgrows the largest live count: freed nodes are reused.
	EXPECT_LE(tree.MaxElement(), 500);
}
} // namespace

TEST(ContainersRBTree, RandomInsertRemoveMatchesStdMap)
{
	RandomAgainstStdMap<int>(1);
	// The tree is local to the call above, so its items must be gone by now.
	EXPECT_EQ(CountedItem::s_nLive, 0);
	RandomAgainstStdMap<unsigned short>(2);
	EXPECT_EQ(CountedItem::s_nLive, 0);
}

TEST(ContainersRBTree, SequentialInsertStaysBalanced)
{
	// Ascending keys would make an unbalanced tree one chain of 1024 nodes.
	CUtlRBTree<int, int> tree;
	for (int i = 0; i < 1024; ++i)
		tree.Insert(i);
	ASSERT_TRUE(tree.IsValid());
	// A red-black tree of n nodes is at most 2 log2(n + 1) deep.
	int maxDepth = 0;
	for (int i = tree.FirstInorder(); i != tree.InvalidIndex(); i = tree.NextInorder(i))
	{
		// Counts the nodes from i up to the root, with both included, so the root has depth 1. The
		// limit is 2 * log2(1025), just over 20.
		int depth = 0;
		for (int p = i; p != tree.InvalidIndex(); p = tree.Parent(p))
			++depth;
		maxDepth = std::max(maxDepth, depth);
	}
	EXPECT_LE(maxDepth, 20);
	// Takes out the even values, which leaves 512 odd ones from 1 to 1023 and forces rebalancing
	// on removal.
	for (int i = 0; i < 1024; i += 2)
		tree.Remove(i);
	ASSERT_TRUE(tree.IsValid());
	EXPECT_EQ(tree.Count(), 512);
	EXPECT_EQ(tree.Element(tree.FirstInorder()), 1);
	EXPECT_EQ(tree.Element(tree.LastInorder()), 1023);
}

TEST(ContainersRBTree, InsertFormsOnEqualKeys)
{
	struct Pair
	{
		int key;
		int value;
	};
	// Compares the key alone, so pairs with different values count as equal.
	auto less = [](const Pair& a, const Pair& b) { return a.key < b.key; };
	using Tree = CUtlRBTree<Pair, int, bool (*)(const Pair&, const Pair&)>;
	// The plus turns the lambda into the plain function pointer that the tree's type names.
	Tree tree(+less);
	CaptureListener listener;
	// The listener is a local, so it is registered within a pushed state that is popped before the
	// function ends.
	LoggingSystem_PushLoggingState();
	LoggingSystem_RegisterLoggingListener(&listener);
	const int first = tree.Insert({1, 10});
	const int again = tree.Insert({1, 11}); // reported, replaces
	LoggingSystem_PopLoggingState();
	EXPECT_EQ(first, again);
	EXPECT_EQ(tree.Count(), 1);
	EXPECT_EQ(tree.Element(first).value, 11);
	ASSERT_EQ(listener.m_Lines.size(), 1u);
	EXPECT_NE(listener.m_Lines[0].find(
				  "Found existing value when inserting into tree - replacing existing value with new value. If this is "
				  "intended behavior, use InsertOrReplace. If leaving existing values alone is intended, use "
				  "InsertIfNotFound. If duplicate entries are intended, use InsertWithDupes."),
		std::string::npos)
		<< listener.m_Lines[0];

	// Starts as true, so the false expected below must have been written by the call.
	bool bInserted = true;
	EXPECT_EQ(tree.InsertIfNotFound({1, 12}, &bInserted), first);
	EXPECT_FALSE(bInserted);
	EXPECT_EQ(tree.Element(first).value, 11);
	tree.InsertOrReplace({1, 13});
	EXPECT_EQ(tree.Element(first).value, 13);
	EXPECT_EQ(tree.Count(), 1);

	tree.InsertWithDupes({1, 14});
	tree.InsertWithDupes({0, 0});
	EXPECT_EQ(tree.Count(), 3);
	std::vector<int> values;
	for (int i = tree.FirstInorder(); i != tree.InvalidIndex(); i = tree.NextInorder(i))
		values.push_back(tree.Element(i).value);
	EXPECT_EQ(values, (std::vector<int>{0, 13, 14})); // duplicates after the existing one
	// With two entries of key 1, Find gives the first in order. The 0 in the probe plays no part.
	EXPECT_EQ(tree.Element(tree.Find({1, 0})).value, 13);
	EXPECT_TRUE(tree.IsValid());
}

using SmallTree = CUtlRBTree<int, unsigned short>;

// The insert of 32767 is the 32768th and goes one past the limit. The alias is needed because the
// preprocessor would take the comma between template arguments as a separator of macro arguments.
TEST(ContainersRBTree, SixteenBitTreeStopsAt32767Nodes)
{
	EXPECT_EXIT(
		{
			SmallTree tree;
			for (int i = 0; i < 32768; ++i)
				tree.Insert(i);
		},
		testing::ExitedWithCode(1), "CUtlRBTree<int, short unsigned int.*>::EnsureCapacity allocation count overflow");
}

TEST(ContainersMap, OrderedMapFindRemoveAndValueLifetimes)
{
	{
		CUtlOrderedMap<std::string, CountedItem> map;
		map.Insert("b", CountedItem(2));
		map.Insert("a", CountedItem(1));
		map.InsertOrReplace("c", CountedItem(3));
		// Replaces the value under the existing key, so the count stays at 3 and the old item must
		// be destroyed.
		map.InsertOrReplace("a", CountedItem(10));
		ASSERT_EQ(map.Count(), 3);
		const int ia = map.Find("a");
		ASSERT_TRUE(map.IsValidIndex(ia));
		EXPECT_EQ(map[ia].m_nValue, 10);
		EXPECT_EQ(map.Find("z"), map.InvalidIndex());
		std::vector<std::string> keys;
		for (int i = map.FirstInorder(); i != map.InvalidIndex(); i = map.NextInorder(i))
			keys.push_back(map.Key(i));
		EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
		EXPECT_TRUE(map.Remove("b"));
		EXPECT_FALSE(map.Remove("b"));
		EXPECT_EQ(CountedItem::s_nLive, 2);
		// a removed index is reused by the next insert
		const int ib = map.Insert("d", CountedItem(4));
		// Three entries used slots 0 to 2, so an index below 3 means the slot freed by "b" was
		// taken.
		EXPECT_LT(ib, 3);
		EXPECT_TRUE(map[ib].Intact());
	}
	EXPECT_EQ(CountedItem::s_nLive, 0);
}

TEST(ContainersDict, CaseFlag)
{
	struct Case
	{
		bool bCaseInsensitive;
		int nCountAfterBoth;
		bool bFindsOtherCase;
	};
	for (const Case& c : {Case{true, 1, true}, Case{false, 2, false}})
	{
		CUtlDict<int> dict(c.bCaseInsensitive);
		dict.Insert("Texture", 1);
		dict.Insert("TEXTURE", 2);
		EXPECT_EQ(dict.Count(), c.nCountAfterBoth);
		// The lower-case spelling matches neither stored name exactly, so it is found just when
		// case is ignored.
		EXPECT_EQ(dict.Find("texture") != dict.InvalidIndex(), c.bFindsOtherCase);
		const int i = dict.Find("Texture");
		ASSERT_TRUE(dict.IsValidIndex(i));
		EXPECT_STREQ(dict.GetElementName(i), "Texture"); // first spelling kept
		// When case is ignored the second insert replaces the value but not the name. Otherwise
		// "Texture" still has its own 1.
		EXPECT_EQ(dict[i], c.bCaseInsensitive ? 2 : 1);
	}
}

TEST(ContainersDict, OwnsKeysAndWalksInNameOrder)
{
	CUtlDict<int> dict;
	{
		std::string name = "beta";
		dict.Insert(name.c_str(), 2);
		name = "xxxx"; // the dictionary keeps its own copy
	}
	dict.Insert("alpha", 1);
	dict.Insert("Gamma", 3);
	std::vector<std::string> names;
	for (int i = dict.First(); i != dict.InvalidIndex(); i = dict.Next(i))
		names.push_back(dict.GetElementName(i));
	// Names compare without case by default; by byte value "Gamma" would come first.
	EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta", "Gamma"}));
	EXPECT_TRUE(dict.Remove("BETA"));
	EXPECT_EQ(dict.Count(), 2);
	// A null name is accepted and simply not found.
	EXPECT_EQ(dict.Find(nullptr), dict.InvalidIndex());
	dict.RemoveAll();
	EXPECT_EQ(dict.Count(), 0);
	EXPECT_EQ(dict.First(), dict.InvalidIndex());
}
