/*
 * Tests the thread-safe queue and list, first on one thread for order and counts, then with
 * several threads at once. The concurrent tests give each item a distinct value, so that a lost or
 * doubled item changes a total, a set size or a sum. Death tests cover a queue placed at a
 * misaligned address.
 */
#include <plinth0/tslist.h>
#include <plinth0/tsqueue.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

TEST(TSQueue, FifoAndEmptyPop)
{
	CTSQueue<int> q;
	int out = -1;
	EXPECT_FALSE(q.PopItem(&out));
	EXPECT_EQ(out, -1) << "an empty pop leaves the output alone";
	for (int i = 0; i < 100; ++i)
		q.PushItem(i);
	EXPECT_EQ(q.Count(), 100);
	for (int i = 0; i < 100; ++i)
	{
		ASSERT_TRUE(q.PopItem(&out));
		EXPECT_EQ(out, i);
	}
	EXPECT_FALSE(q.Pop(out));
	EXPECT_EQ(q.Count(), 0);
	// Nodes are recycled: pushing again works after a drain, and RemoveAll empties.
	q.Push(7);
	q.Push(8);
	q.RemoveAll();
	EXPECT_EQ(q.Count(), 0);
	EXPECT_FALSE(q.PopItem(nullptr));
	q.Push(9);
	ASSERT_TRUE(q.Pop(out));
	EXPECT_EQ(out, 9);
}

TEST(TSQueue, ConcurrentProducersAndConsumersDeliverEachItemOnce)
{
	CTSQueue<uint64> q;
	constexpr int kProducers = 4, kConsumers = 4, kPerProducer = 20000;
	std::atomic<int> produced{0};
	// Sized before the threads start, and each consumer appends only to its own list, so the lists
	// need no lock.
	std::vector<std::vector<uint64>> got(kConsumers);
	std::vector<std::thread> threads;
	for (int p = 0; p < kProducers; ++p)
		threads.emplace_back(
		    [&, p]
		    {
			    // The producer number goes in the upper 32 bits and the index in the lower: item 5
			    // of producer 2 is 0x200000005.
			    for (int i = 0; i < kPerProducer; ++i)
				    q.PushItem((uint64(p) << 32) | uint64(i));
			    produced.fetch_add(1);
		    });
	for (int c = 0; c < kConsumers; ++c)
		threads.emplace_back(
		    [&, c]
		    {
			    uint64 v;
			    // If the counter were read after a failed pop, the last producer could push and
			    // finish between the two, and the consumer would leave with items still queued.
			    for (;;)
			    {
				    // Read the producers' state before popping: an empty pop after they all finished means done.
				    const bool allProduced = produced.load() == kProducers;
				    if (q.PopItem(&v))
					    got[c].push_back(v);
				    else if (allProduced)
					    break;
			    }
		    });
	for (std::thread& t : threads)
		t.join();

	std::set<uint64> all;
	std::size_t total = 0;
	for (const auto& list : got)
	{
		// Each consumer sees each producer's items in push order.
		std::vector<int> last(kProducers, -1);
		for (uint64 v : list)
		{
			const int p = int(v >> 32), i = int(v & 0xFFFFFFFF);
			// Greater, not exactly one more: other consumers take the items in between.
			EXPECT_GT(i, last[p]);
			last[p] = i;
			all.insert(v);
		}
		total += list.size();
	}
	EXPECT_EQ(total, std::size_t(kProducers) * kPerProducer);
	EXPECT_EQ(all.size(), total) << "no item delivered twice";
	EXPECT_EQ(q.Count(), 0);
}

TEST(TSQueueDeathTest, MisalignedQueueIsFatal)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	alignas(16) static unsigned char storage[sizeof(CTSQueue<int>) + 16];
	// Checks the address without building a queue there, so it can also run in the sanitizer
	// build.
	EXPECT_EXIT(TSQueue_CheckAlignment(storage + 8), testing::ExitedWithCode(1), "CTSQueue: Misaligned queue");
#if !PLINTH0_ASAN
	// Building one there is undefined behaviour, which the sanitizer build reports before the queue can.
	EXPECT_EXIT(new (storage + 8) CTSQueue<int>, testing::ExitedWithCode(1), "CTSQueue: Misaligned queue");
#endif
}

TEST(TSList, LifoOrderCountAndDetach)
{
	CTSList<int> list;
	int out = 0;
	EXPECT_FALSE(list.PopItem(&out));
	for (int i = 1; i <= 3; ++i)
		list.PushItem(i);
	EXPECT_EQ(list.Count(), 3);
	ASSERT_TRUE(list.Pop(out));
	EXPECT_EQ(out, 3);
	ASSERT_TRUE(list.Pop(out));
	EXPECT_EQ(out, 2);
	EXPECT_EQ(list.Count(), 1);

	// The link is part of the node itself, so the list only chains nodes that the caller owns and
	// must keep alive.
	struct Node_t : TSLNodeBase_t
	{
		int m_nValue;
	};
	CTSListBase base;
	Node_t nodes[3];
	for (int i = 0; i < 3; ++i)
	{
		nodes[i].m_nValue = i;
		base.Push(&nodes[i]);
	}
	EXPECT_EQ(base.Count(), 3);
	TSLNodeBase_t* chain = base.Detach();
	EXPECT_EQ(base.Count(), 0);
	EXPECT_EQ(base.Pop(), nullptr);
	int seen = 0;
	// Detach hands over the chain newest first, so the values run 2, 1, 0 as seen counts up.
	for (TSLNodeBase_t* n = chain; n; n = n->Next)
		EXPECT_EQ(static_cast<Node_t*>(n)->m_nValue, 2 - seen++);
	EXPECT_EQ(seen, 3);
}

TEST(TSList, ConcurrentPushPopKeepsEveryValue)
{
	CTSList<int> list;
	constexpr int kThreads = 4, kPer = 20000;
	std::vector<std::thread> threads;
	std::atomic<long long> sum{0};
	for (int t = 0; t < kThreads; ++t)
		threads.emplace_back(
		    [&, t]
		    {
			    for (int i = 0; i < kPer; ++i)
			    {
				    list.PushItem(t * kPer + i);
				    int v;
				    // May return another thread's value, or nothing if others emptied the list;
				    // what is left over is added up after the joins.
				    if (list.PopItem(&v))
					    sum.fetch_add(v);
			    }
		    });
	for (std::thread& th : threads)
		th.join();
	int v;
	while (list.PopItem(&v))
		sum.fetch_add(v);
	// The values are 0 to 79999 once each, so the sum is 80000 * 79999 / 2 = 3199960000, which
	// doesn't fit in 32 signed bits.
	const long long n = kThreads * kPer;
	EXPECT_EQ(sum.load(), n * (n - 1) / 2);
}
