// A polygon mesh keeps each subdivided stream in pools of 128 to 2,048 blocks a blob, and most meshes use a handful
// of blocks of each: a fresh pool's cost should follow the blocks handed out, not the size of its blob.
#include <plinth0/utlmemorypool.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// A level-3 block of a 3-vector stream: a 4-byte header and 81 values of 12 bytes; 512 blocks a blob.
constexpr int BLOCK_BYTES = 4 + 81 * 12;
constexpr int BLOCKS_PER_BLOB = 512;

// A fresh pool, n blocks taken and zeroed as a stream's blocks are, then freed with the pool.
void BM_FreshPoolFirstBlocks(benchmark::State& state)
{
	const int n = static_cast<int>(state.range(0));
	std::vector<void*> blocks(n);
	for (auto _ : state)
	{
		CUtlMemoryPool pool(BLOCK_BYTES, BLOCKS_PER_BLOB, CUtlMemoryPool::GROW_SLOW, 4, "bench pool");
		for (int i = 0; i < n; ++i)
			blocks[i] = pool.AllocZero();
		benchmark::DoNotOptimize(blocks.data());
		for (int i = 0; i < n; ++i)
			pool.Free(blocks[i]);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
	state.counters["ns_per_block"] = benchmark::Counter(double(n) * double(state.iterations()),
		benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same n blocks from malloc, each zeroed and freed.
void BM_Floor_MallocBlocks(benchmark::State& state)
{
	const int n = static_cast<int>(state.range(0));
	std::vector<void*> blocks(n);
	for (auto _ : state)
	{
		for (int i = 0; i < n; ++i)
		{
			blocks[i] = std::malloc(BLOCK_BYTES);
			std::memset(blocks[i], 0, BLOCK_BYTES);
		}
		benchmark::DoNotOptimize(blocks.data());
		for (int i = 0; i < n; ++i)
			std::free(blocks[i]);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
	state.counters["ns_per_block"] = benchmark::Counter(double(n) * double(state.iterations()),
		benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A pool kept across iterations: n blocks taken and given back, so every block comes from the free list.
void BM_WarmPoolCycle(benchmark::State& state)
{
	const int n = static_cast<int>(state.range(0));
	std::vector<void*> blocks(n);
	CUtlMemoryPool pool(BLOCK_BYTES, BLOCKS_PER_BLOB, CUtlMemoryPool::GROW_SLOW, 4, "bench pool");
	for (auto _ : state)
	{
		for (int i = 0; i < n; ++i)
			blocks[i] = pool.Alloc();
		benchmark::DoNotOptimize(blocks.data());
		for (int i = 0; i < n; ++i)
			pool.Free(blocks[i]);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void Sizes(benchmark::internal::Benchmark* b)
{
	for (int n : {4, 64, 512, 4096})
		b->Arg(n);
}
} // namespace

BENCHMARK(BM_FreshPoolFirstBlocks)->Apply(Sizes);
BENCHMARK(BM_Floor_MallocBlocks)->Apply(Sizes);
BENCHMARK(BM_WarmPoolCycle)->Apply(Sizes);

BENCHMARK_MAIN();
