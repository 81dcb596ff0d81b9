/*
 * Checks how loops are divided over a thread pool, first as arithmetic and then by running them.
 * The plan tests pass item and worker counts to the planning functions and compare the results
 * with hand-worked rows, without creating a pool. Run tests built on per-item atomic counters
 * require exactly one hit, which exposes skipped items as well as items claimed twice. The nested
 * tests start a loop inside a loop body on the same one-worker pool, so they would hang if an
 * inner loop needed a free worker to finish.
 */
#include <plinth0/parallelfor.h>
#include <plinth0/parallelprocessor.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

namespace
{
struct ParallelPoolDeleter
{
	void operator()(IThreadPool* pool) const { DestroyThreadPool(pool); }
};
using ParallelPoolPtr = std::unique_ptr<IThreadPool, ParallelPoolDeleter>;
} // namespace

TEST(ParallelForPlan, FollowsTheGrainRule)
{
	struct Case_t
	{
		int items, workers, grain, grains, threads;
	};
	// grain = max(1, N / (2 (T + 1))), grains = ceil(N / grain), threads = min(grains, T + 1); worked by hand.
	const Case_t cases[] = {
	    {100, 3, 12, 9, 4},   {3, 1, 1, 3, 2},   {1, 7, 1, 1, 1}, {10, 0, 5, 2, 1},
	    {1000, 7, 62, 17, 8}, {16, 7, 1, 16, 8}, {7, 3, 1, 7, 4}, {0, 3, 1, 0, 0},
	};
	// First row traced: 100 / (2 * 4) = 12, ceil(100 / 12) = 9 grains, min(9, 4) = 4 threads. With
	// 0 items the grain stays 1 while grains and threads drop to 0.
	for (const Case_t& c : cases)
	{
		ParallelForPlan_t plan = ParallelForPlan(c.items, c.workers);
		EXPECT_EQ(plan.m_nGrain, c.grain) << c.items << "/" << c.workers;
		EXPECT_EQ(plan.m_nGrains, c.grains) << c.items << "/" << c.workers;
		EXPECT_EQ(plan.m_nThreads, c.threads) << c.items << "/" << c.workers;
	}
}

TEST(ParallelFor, RunsEveryIndexExactlyOnce)
{
	for (int workers : {0, 1, 2, 3, 7})
	{
		ParallelPoolPtr pool(CreateThreadPool(workers));
		// The sizes include uneven splits. By the plan rule, 10007 items on 7 workers give a grain
		// of 10007 / 16 = 625, so 16 full grains cover 10000 items and a 17th holds the last 7.
		for (int items : {0, 1, 2, 7, 100, 1000, 10007})
		{
			std::vector<std::atomic<int>> hits(items);
			ParallelFor(pool.get(), items, "hits", [&](int i) { hits[i].fetch_add(1); });
			int wrong = 0;
			for (int i = 0; i < items; i++)
				wrong += hits[i].load() != 1;
			EXPECT_EQ(wrong, 0) << items << " items, " << workers << " workers";
		}
	}
}

TEST(ParallelFor, RunsInOrderOnTheCallerWhenOneThreadSuffices)
{
	ParallelPoolPtr pool(CreateThreadPool(0));
	// An unguarded vector is enough here: with 0 workers the plan allows min(3, 1) = 1 thread, so
	// the caller does all the pushing.
	std::vector<int> order;
	ParallelFor(pool.get(), 9, "ordered", [&](int i) { order.push_back(i); });
	EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ParallelFor, ProcessPoolFormRunsEveryIndex)
{
	std::vector<std::atomic<int>> hits(513);
	ParallelFor(513, "global", [&](int i) { hits[i].fetch_add(1); });
	for (int i = 0; i < 513; i++)
		ASSERT_EQ(hits[i].load(), 1) << i;
}

TEST(ParallelFor, NestedRunsFinishWithOneWorker)
{
	ParallelPoolPtr pool(CreateThreadPool(1));
	std::atomic<int> total{0};
	// The outer body can occupy both the caller and the lone worker, so each inner loop must be
	// able to finish on the thread that started it. The total is 20 * 30 = 600.
	ParallelFor(pool.get(), 20, "outer",
	            [&](int) { ParallelFor(pool.get(), 30, "inner", [&](int) { total.fetch_add(1); }); });
	EXPECT_EQ(total.load(), 600);
}

TEST(ParallelProcessPlan, FollowsTheParticipantAndChunkRules)
{
	struct Case_t
	{
		int count, chunk, maxThreads, workers;
		bool poolThread, mainThread;
		int participants, threads, expectedChunk;
		bool adaptive;
	};
	// Worked by hand: participants = max(0, T - poolThread) + 1 + !main (capped by maxThreads >= 1);
	// automatic chunk = ceil(count / (16 participants)), adaptive when >= 2, else 1; one participant: one chunk.
	const Case_t cases[] = {
	    {100, -1, INT_MAX, 3, false, true, 4, 4, 2, true},
	    {100, -1, INT_MAX, 3, false, false, 5, 5, 2, true},
	    {100, -1, INT_MAX, 3, true, false, 4, 4, 2, true},
	    {100, -1, INT_MAX, 0, false, true, 1, 1, 100, false},
	    {100, -1, INT_MAX, 1, true, true, 1, 1, 100, false},
	    {100, -1, INT_MAX, 0, true, true, 1, 1, 100, false}, // never below 0 workers
	    {10, -1, INT_MAX, 3, false, true, 4, 4, 1, false},
	    {3, -1, INT_MAX, 7, false, true, 8, 3, 1, false},
	    {100, -1, 2, 7, false, true, 2, 2, 4, true},
	    {100, -1, 0, 7, false, true, 8, 8, 1, false}, // below 1: no limit; ceil(100/128) = 1
	    {1000, -1, -5, 7, false, true, 8, 8, 8, true},
	    {100, 5, INT_MAX, 3, false, true, 4, 4, 5, false},
	    {0, -1, INT_MAX, 3, false, true, 0, 0, 0, false},
	};
	// Row one: 3 workers plus the caller make 4 participants, and ceil(100 / 64) = 2 is adaptive.
	// With 10 items the same formula gives 1, so the plan is not adaptive. Threads can fall below
	// participants: 3 items in chunks of 1 occupy 3 of 8. An explicit chunk of 5 is kept as given
	// and is not adaptive.
	for (const Case_t& c : cases)
	{
		ParallelProcessPlan_t plan =
		    ParallelProcessPlan(c.count, c.chunk, c.maxThreads, c.workers, c.poolThread, c.mainThread);
		SCOPED_TRACE(testing::Message() << c.count << " items, " << c.workers << " workers, max " << c.maxThreads);
		EXPECT_EQ(plan.m_nParticipants, c.participants);
		EXPECT_EQ(plan.m_nThreads, c.threads);
		EXPECT_EQ(plan.m_nChunk, c.expectedChunk);
		EXPECT_EQ(plan.m_bAdaptive, c.adaptive);
	}
}

namespace
{
struct Item_t
{
	// The atomic makes the item neither copyable nor movable, so the tests build their arrays at
	// full size in place.
	std::atomic<int> m_nHits{0};
};

struct CountingProcessor
{
	void Process(Item_t& item) { item.m_nHits.fetch_add(1); }
};

void HitItem(Item_t& item)
{
	item.m_nHits.fetch_add(1);
}
} // namespace

TEST(ParallelProcessor, ProcessesEveryItemExactlyOnce)
{
	for (int workers : {0, 1, 3, 7})
	{
		ParallelPoolPtr pool(CreateThreadPool(workers));
		for (int count : {0, 1, 5, 100, 1000, 4099})
		{
			// -1 asks for the automatic chunk. An explicit 3 does not divide 100 or 1000 evenly,
			// which leaves a final chunk of one item.
			for (int chunk : {-1, 3})
			{
				for (int maxThreads : {INT_MAX, 2, 1})
				{
					// A count of 0 still allocates one item, so Run receives a pointer to a real
					// object together with the zero count.
					std::unique_ptr<Item_t[]> items(new Item_t[count ? count : 1]);
					CParallelProcessor<Item_t, CountingProcessor> processor;
					processor.Run(items.get(), count, chunk, maxThreads, pool.get(), "items");
					int wrong = 0;
					for (int i = 0; i < count; i++)
						wrong += items[i].m_nHits.load() != 1;
					EXPECT_EQ(wrong, 0) << count << " items, " << workers << " workers, chunk " << chunk << ", max "
					                    << maxThreads;
				}
			}
		}
	}
}

TEST(ParallelProcessor, FunctionItemProcessorCallsTheFunction)
{
	ParallelPoolPtr pool(CreateThreadPool(3));
	std::vector<Item_t> items(257);
	CParallelProcessor<Item_t> processor;
	// The default-built processor has no function yet, so Init has to come before Run.
	processor.m_ItemProcessor.Init(HitItem);
	processor.Run(items.data(), static_cast<int>(items.size()), -1, INT_MAX, pool.get(), "func");
	for (Item_t& item : items)
		ASSERT_EQ(item.m_nHits.load(), 1);
}

TEST(ParallelProcessor, NestedInsidePoolJobsFinishesWithOneWorker)
{
	using FnProcessor = CFuncJobItemProcessor<Item_t, std::function<void(Item_t&)>>;
	ParallelPoolPtr pool(CreateThreadPool(1));
	std::vector<Item_t> items(64);
	std::atomic<int> inner{0};
	auto process = [&](Item_t& item)
	{
		item.m_nHits.fetch_add(1);
		// These items live in this call's frame, so sub.Run must not return until the last of them
		// has been processed.
		std::vector<Item_t> nested(16);
		CParallelProcessor<Item_t, FnProcessor> sub{FnProcessor([&](Item_t&) { inner.fetch_add(1); })};
		sub.Run(nested.data(), 16, -1, INT_MAX, pool.get(), "nested");
	};
	CParallelProcessor<Item_t, FnProcessor> outer{FnProcessor(process)};
	outer.Run(items.data(), 64, -1, INT_MAX, pool.get(), "outer");
	EXPECT_EQ(inner.load(), 64 * 16);
	for (Item_t& item : items)
		ASSERT_EQ(item.m_nHits.load(), 1);
}
