/*
 * Checks the growth, removal, element lifetimes and limits of the vector containers. Most element
 * tests store CountedItem, whose static s_nLive is compared with the container's count and then
 * with zero once the container is gone or purged. That counter is shared by the tests, so elements
 * left alive in one would upset the next. Requests beyond a fixed or largest capacity end the
 * process, so those run inside EXPECT_EXIT, which executes them in a child process.
 */
#include "containers_counting.h"

#include <plinth0/logging.h>
#include <plinth0/utlleanvector.h>
#include <plinth0/utlsortvector.h>
#include <plinth0/utlvector.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Besides copying out the values it checks each element's Intact(), so comparing contents also
// covers damaged elements. EXPECT_TRUE is used because the ASSERT forms return without a value and
// don't compile in a function that returns one.
std::vector<int> Values(const CUtlVector<CountedItem>& v)
{
	std::vector<int> out;
	for (const CountedItem& c : v)
	{
		EXPECT_TRUE(c.Intact());
		out.push_back(c.m_nValue);
	}
	return out;
}
} // namespace

TEST(ContainersVector, GrowthDoublesFromFour)
{
	CUtlVector<int> v;
	std::vector<int> caps;
	for (int i = 0; i < 40; ++i)
	{
		v.AddToTail(i);
		// A capacity is recorded only when it differs from the last one, so the list holds one
		// entry per reallocation: the 1st, 5th, 9th, 17th and 33rd elements trigger 4, 8, 16, 32
		// and 64.
		if (caps.empty() || caps.back() != v.NumAllocated())
			caps.push_back(v.NumAllocated());
	}
	EXPECT_EQ(caps, (std::vector<int>{4, 8, 16, 32, 64}));
	for (int i = 0; i < 40; ++i)
		ASSERT_EQ(v[i], i);
}

TEST(ContainersVector, EnsureCapacityTakesCountToAdd)
{
	CUtlVector<int> v;
	v.EnsureCapacity(0);
	EXPECT_EQ(v.NumAllocated(), 0);
	v.SetCount(3);
	v.EnsureCapacity(2); // 5 needed: 0 -> 4 -> 8
	EXPECT_EQ(v.NumAllocated(), 8);
	// Unlike EnsureCapacity, the argument here is the total: with 3 elements held, 11 gives 11,
	// not 14, and no doubling is applied.
	v.EnsureCapacityExact(11);
	EXPECT_EQ(v.NumAllocated(), 11);
	v.Compact();
	EXPECT_EQ(v.NumAllocated(), 3);

	int buffer[2] = {7, 8};
	CUtlVector<int> borrowed(buffer, 2, 2);
	borrowed.EnsureCapacity(5); // borrowed storage: no effect
	EXPECT_EQ(borrowed.NumAllocated(), 2);
	EXPECT_EQ(borrowed.Base(), buffer);
}

TEST(ContainersVector, UninitializedTailKeepsHeadAndGrowsByTheRule)
{
	CUtlVector<int> v;
	v.AddToTail(10);
	v.AddToTail(11);
	// The return value is the index of the first new element. The five new ints must be written
	// before they are read, which the loop below does.
	const int first = v.AddMultipleToTailUninitialized(5);
	EXPECT_EQ(first, 2);
	ASSERT_EQ(v.Count(), 7);
	EXPECT_EQ(v.NumAllocated(), 8); // 4 -> 8, as AddMultipleToTail would
	EXPECT_EQ(v[0], 10);
	EXPECT_EQ(v[1], 11);
	for (int i = first; i < v.Count(); ++i)
		v[i] = i * 3;
	for (int i = first; i < v.Count(); ++i)
		EXPECT_EQ(v[i], i * 3);

	// A zero or negative count adds nothing and returns the current count, the index the next
	// element would get.
	EXPECT_EQ(v.AddMultipleToTailUninitialized(0), 7);
	EXPECT_EQ(v.AddMultipleToTailUninitialized(-2), 7);
	EXPECT_EQ(v.Count(), 7);

	CUtlVector<int> empty;
	EXPECT_EQ(empty.AddMultipleToTailUninitialized(3), 0);
	EXPECT_EQ(empty.Count(), 3);
	EXPECT_EQ(empty.NumAllocated(), 4);
}

TEST(ContainersVector, RemovalOrders)
{
	// The operations are plain function pointers, so the lambdas below can't capture anything;
	// each works only on the vector it is handed.
	struct Case
	{
		const char* name;
		void (*op)(CUtlVector<CountedItem>&);
		std::vector<int> expected;
	};
	// Every case starts from {0, 1, 2, 3, 4}. FastRemove(1) fills slot 1 with the last element,
	// giving {0, 4, 2, 3}, while FastRemove(4) has nothing to move.
	const Case cases[] = {
		{"Remove keeps order", [](CUtlVector<CountedItem>& v) { v.Remove(1); }, {0, 2, 3, 4}},
		{"FastRemove moves last in", [](CUtlVector<CountedItem>& v) { v.FastRemove(1); }, {0, 4, 2, 3}},
		{"FastRemove of last", [](CUtlVector<CountedItem>& v) { v.FastRemove(4); }, {0, 1, 2, 3}},
		{"RemoveMultiple", [](CUtlVector<CountedItem>& v) { v.RemoveMultiple(1, 3); }, {0, 4}},
		{"RemoveMultipleFromTail", [](CUtlVector<CountedItem>& v) { v.RemoveMultipleFromTail(2); }, {0, 1, 2}},
		{"InsertBefore", [](CUtlVector<CountedItem>& v) { v.InsertBefore(2, CountedItem(9)); }, {0, 1, 9, 2, 3, 4}},
		{"AddToHead", [](CUtlVector<CountedItem>& v) { v.AddToHead(CountedItem(9)); }, {9, 0, 1, 2, 3, 4}},
		{"SetCount shrinks", [](CUtlVector<CountedItem>& v) { v.SetCount(2); }, {0, 1}},
		{"FindAndRemove", [](CUtlVector<CountedItem>& v) { v.FindAndRemove(CountedItem(3)); }, {0, 1, 2, 4}},
	};
	for (const Case& c : cases)
	{
		{
			CUtlVector<CountedItem> v;
			for (int i = 0; i < 5; ++i)
				v.AddToTail(CountedItem(i));
			c.op(v);
			EXPECT_EQ(Values(v), c.expected) << c.name;
			// Checked while the vector still lives: a higher number means a removed element or a
			// temporary was not destroyed, a lower one that an element was destroyed too often.
			EXPECT_EQ(CountedItem::s_nLive, v.Count()) << c.name;
		}
		EXPECT_EQ(CountedItem::s_nLive, 0) << c.name;
	}
}

TEST(ContainersVector, ElementLifetimesThroughGrowthCopyAndMove)
{
	{
		CUtlVector<CountedItem> v;
		for (int i = 0; i < 100; ++i)
			v.AddToTail(CountedItem(i)); // several reallocations of non-trivial elements
		EXPECT_EQ(CountedItem::s_nLive, 100);
		CUtlVector<CountedItem> copy(v);
		EXPECT_EQ(CountedItem::s_nLive, 200);
		CUtlVector<CountedItem> moved(std::move(copy));
		// A move hands over the elements, so the total stays at 200 and the source is left empty.
		EXPECT_EQ(CountedItem::s_nLive, 200);
		EXPECT_EQ(copy.Count(), 0);
		EXPECT_EQ(Values(moved), Values(v));
		v.RemoveAll();
		EXPECT_GT(v.NumAllocated(), 0); // RemoveAll keeps memory
		v.Purge();
		EXPECT_EQ(v.NumAllocated(), 0);
		// The 100 left belong to moved; those of v were destroyed by RemoveAll.
		EXPECT_EQ(CountedItem::s_nLive, 100);
	}
	EXPECT_EQ(CountedItem::s_nLive, 0);
}

TEST(ContainersVector, InsertingOwnElementSurvivesReallocation)
{
	CUtlVector<CountedItem> v;
	for (int i = 0; i < 4; ++i)
		v.AddToTail(CountedItem(i));
	ASSERT_EQ(v.Count(), v.NumAllocated()); // the next insert reallocates
	// The argument refers to an element inside the storage being replaced, so its value has to
	// outlive the old block.
	v.AddToTail(v[0]);
	// Count is 5 and there is spare room, so nothing reallocates here; instead the source element
	// itself shifts from index 4 to 5 during the insert.
	v.InsertBefore(0, v[4]);
	EXPECT_EQ(Values(v), (std::vector<int>{0, 0, 1, 2, 3, 0}));
	v.AddMultipleToTail(2, v.Base() + 1);
	EXPECT_EQ(Values(v), (std::vector<int>{0, 0, 1, 2, 3, 0, 0, 1}));
}

TEST(ContainersVector, EmplaceToTailReturnsTheNewElementAcrossGrowth)
{
	CUtlVector<CountedItem> v;
	for (int i = 0; i < 12; ++i)
	{
		// Read before the call, since adding the element changes both numbers; it only labels a
		// failure.
		const bool bGrows = v.Count() == v.NumAllocated();
		CountedItem& added = v.EmplaceToTail(i);
		ASSERT_EQ(&added, &v.Tail()) << "at " << i << (bGrows ? " (grew)" : "");
		EXPECT_EQ(added.m_nValue, i);
		EXPECT_TRUE(added.Intact());
	}
}

TEST(ContainersVector, SortFindAndRangeFor)
{
	CUtlVector<int> v{5, 3, 9, 1};
	// Sort takes a three-way comparison over pointers, SortPredicate below a "comes before" test
	// over values.
	v.Sort([](const int* a, const int* b) { return *a - *b; });
	EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{1, 3, 5, 9}));
	EXPECT_EQ(v.Find(5), 2);
	EXPECT_EQ(v.Find(4), -1);
	v.SortPredicate([](int a, int b) { return a > b; });
	EXPECT_EQ(v.Head(), 9);
	EXPECT_EQ(v.Tail(), 1);
}

TEST(ContainersVector, FixedGrowableMovesFromInlineToHeapAndBack)
{
	{
		CUtlVectorFixedGrowable<CountedItem, 4> v;
		const CountedItem* pInline = v.Base();
		for (int i = 0; i < 4; ++i)
			v.AddToTail(CountedItem(i));
		EXPECT_EQ(v.Base(), pInline);
		v.AddToTail(CountedItem(4));
		EXPECT_NE(v.Base(), pInline);
		EXPECT_EQ(v.NumAllocated(), 8);
		CUtlVectorFixedGrowable<CountedItem, 4> moved(std::move(v));
		EXPECT_EQ(moved.Count(), 5);
		moved.SetCount(2);
		moved.Compact(); // fits inline again
		// Capacity returns to the inline 4, not to the count of 2.
		EXPECT_EQ(moved.NumAllocated(), 4);
		EXPECT_TRUE(moved[1].Intact());
		EXPECT_EQ(CountedItem::s_nLive, 2);
	}
	EXPECT_EQ(CountedItem::s_nLive, 0);
}

TEST(ContainersVector, MisalignedArrayReportIsNonFatal)
{
	struct Listener final : ILoggingListener
	{
		std::vector<std::string> m_Lines;
		// The text is copied into a std::string, so the record doesn't depend on the caller's
		// buffer.
		void Log(const LoggingContext_t*, const char* m) override { m_Lines.emplace_back(m); }
	} listener;
	LoggingSystem_PushLoggingState();
	LoggingSystem_RegisterLoggingListener(&listener);
	ReportMisalignedByteArray();
	// Popped before the assertions, because a failing ASSERT_EQ returns at once and would skip it.
	LoggingSystem_PopLoggingState();
	ASSERT_EQ(listener.m_Lines.size(), 1u);
	EXPECT_EQ(listener.m_Lines[0], "AlignedByteArray not properly aligned\n");
}

using ContainersVectorDeathTest = testing::Test;
using FixedTwo = CUtlVectorFixed<int, 2>;

TEST_F(ContainersVectorDeathTest, GrowthPastBorrowedStorageIsFatal)
{
	EXPECT_EXIT(
		{
			int buffer[3];
			CUtlVector<int> v(buffer, 3);
			for (int i = 0; i < 4; ++i)
				v.AddToTail(i);
		},
		testing::ExitedWithCode(1), "CUtlVector: unable to grow from 3 by 1 elements");
}

TEST_F(ContainersVectorDeathTest, GrowthPastLargestCountIsFatal)
{
	// One element already brings the capacity to 4, and the message reports that capacity rather
	// than the count of 1. Adding 0x7FFFFFFF to the count would overflow an int.
	EXPECT_EXIT(
		{
			CUtlVector<char> v;
			v.AddToTail('x');
			v.AddMultipleToTail(0x7FFFFFFF);
		},
		testing::ExitedWithCode(1), "CUtlVector: unable to grow from 4 by 2147483647 elements");
}

TEST_F(ContainersVectorDeathTest, UninitializedGrowthPastBorrowedStorageIsFatal)
{
	EXPECT_EXIT(
		{
			int buffer[3];
			CUtlVector<int> v(buffer, 3);
			v.AddMultipleToTailUninitialized(4);
		},
		testing::ExitedWithCode(1), "CUtlVector: unable to grow from 3 by 4 elements");
}

TEST_F(ContainersVectorDeathTest, FixedVectorCannotGrow)
{
	// The FixedTwo alias is needed: the comma in CUtlVectorFixed<int, 2> would split the macro's
	// arguments.
	EXPECT_EXIT(
		{
			FixedTwo v;
			v.AddToTail(1);
			v.AddToTail(2);
			v.AddToTail(3);
		},
		testing::ExitedWithCode(1), "CUtlVector: unable to grow from 2 by 1 elements");
}

TEST(ContainersLeanVector, GrowthAndLimitFor16BitIndices)
{
	CUtlLeanVector<CountedItem, uint16> v;
	EXPECT_EQ(sizeof(CUtlLeanVectorBase<int, uint16>), 16u);
	for (int i = 0; i < 20; ++i)
		v.AddToTail(CountedItem(i));
	v.Remove(0);
	// Remove(0) leaves 1 to 19 in order; FastRemove(0) then puts the last, 19, in place of 1, so
	// the vector reads 19, 2, 3 up to 18.
	v.FastRemove(0);
	ASSERT_EQ(v.Count(), 18);
	EXPECT_EQ(v[0].m_nValue, 19);
	EXPECT_EQ(v[1].m_nValue, 2);
	for (const CountedItem& c : v)
		EXPECT_TRUE(c.Intact());
	v.Purge();
	EXPECT_EQ(CountedItem::s_nLive, 0);

	// from 16383 (or more) the capacity jumps straight to the limit
	CUtlLeanVector<char, uint16> big;
	big.EnsureCapacity(16383);
	ASSERT_GE(big.NumAllocated(), 16383);
	// The first request may have been given more than 16383, even the full limit, so the jump is
	// tested only when there is room left to grow.
	if (big.NumAllocated() < 32767)
	{
		big.EnsureCapacity(big.NumAllocated() + 1);
		EXPECT_EQ(big.NumAllocated(), 32767);
	}
	EXPECT_EXIT(big.EnsureCapacity(32768), testing::ExitedWithCode(1), "allocation count overflow");
}

TEST(ContainersSortVector, KeepsOrderOnInsert)
{
	CUtlSortVector<int> v;
	for (int x : {5, 1, 4, 1, 9, 2})
		v.Insert(x);
	EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{1, 1, 2, 4, 5, 9}));
	// An equal element is already there, so its index comes back and the count stays 6. The
	// missing 3 below is inserted between 2 and 4, also at index 3.
	EXPECT_EQ(v.InsertIfNotFound(4), 3);
	EXPECT_EQ(v.Count(), 6);
	EXPECT_EQ(v.InsertIfNotFound(3), 3);
	EXPECT_EQ(v.Find(3), 3);
	EXPECT_EQ(v.Find(7), -1);
	// Only one of the two equal elements goes.
	EXPECT_TRUE(v.FindAndRemove(1));
	EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{1, 2, 3, 4, 5, 9}));
}
