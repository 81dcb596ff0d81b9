// Costs of handing work to the pool. Floors: the same work in a plain loop on one thread, and the same fan-out done
// by starting and joining std::threads each time.
#include <plinth0/callqueue.h>
#include <plinth0/cpuinformation.h>
#include <plinth0/parallelfor.h>
#include <plinth0/threadpool.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
IThreadPool* Pool()
{
	static IThreadPool* s_pPool =
	    CreateThreadPool(std::max(1, GetUsableProcessorCount() - 1));
	return s_pPool;
}

// Some arithmetic per item so the split has something to win.
float Work(int i)
{
	float x = static_cast<float>(i);
	for (int k = 0; k < 64; k++)
		x = std::sqrt(x * 1.0001f + 1.0f);
	return x;
}

void BM_PlainLoop(benchmark::State& state)
{
	const int n = static_cast<int>(state.range(0));
	std::vector<float> out(n);
	for (auto _ : state)
	{
		for (int i = 0; i < n; i++)
			out[i] = Work(i);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainLoop)->Arg(1000)->Arg(100000);

void BM_ParallelFor(benchmark::State& state)
{
	const int n = static_cast<int>(state.range(0));
	std::vector<float> out(n);
	for (auto _ : state)
	{
		ParallelFor(Pool(), n, "bench", [&](int i) { out[i] = Work(i); });
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ParallelFor)->Arg(1000)->Arg(100000)->UseRealTime();

void BM_StdThreadsFanOut(benchmark::State& state)
{
	const int n = static_cast<int>(state.range(0));
	const int threads = Pool()->NumThreads() + 1;
	std::vector<float> out(n);
	for (auto _ : state)
	{
		std::vector<std::thread> team;
		for (int t = 0; t < threads; t++)
			team.emplace_back(
			    [&, t]
			    {
				    for (int i = t; i < n; i += threads)
					    out[i] = Work(i);
			    });
		for (std::thread& thread : team)
			thread.join();
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdThreadsFanOut)->Arg(1000)->Arg(100000)->UseRealTime();

// Round trip of one tiny lambda job: queue, run on a worker, wait.
void BM_FunctionJobRoundTrip(benchmark::State& state)
{
	std::atomic<int> sink{0};
	for (auto _ : state)
	{
		CJob* job = Pool()->AddFunctionJob([&] { sink.fetch_add(1, std::memory_order_relaxed); }, "tiny");
		job->WaitForFinish();
		job->Release();
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FunctionJobRoundTrip)->UseRealTime();

void BM_CallQueue1000(benchmark::State& state)
{
	std::atomic<int> sink{0};
	for (auto _ : state)
	{
		CCallQueue queue;
		for (int i = 0; i < 1000; i++)
			queue.QueueCall([&] { sink.fetch_add(1, std::memory_order_relaxed); });
		queue.ParallelCallQueued("bench", Pool());
	}
	state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_CallQueue1000)->UseRealTime();
} // namespace
