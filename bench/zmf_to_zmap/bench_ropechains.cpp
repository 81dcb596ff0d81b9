// Rope chains linked after the entity walk: chains of one move_rope and eight keyframe_ropes each, the keyframes
// pending in map order, n keyframes in all; cables of move_ropes; and one rope of n keyframes. Linking should grow
// with the keyframes, not with the pending list times the chain members it reads.
#include <zmftozmap/zmftozmap.h>

#include <benchmark/benchmark.h>

#include <plinth0/keyvalues.h>

#include <cstdio>
#include <vector>

namespace
{
KeyValues* RopeBenchBlock(const char* name, const char* next)
{
	KeyValues* block = new KeyValues("entity");
	block->SetString("classname", "keyframe_rope");
	block->SetString("TargetName", name);
	block->SetString("NextKey", next);
	block->SetString("origin", "0 0 0");
	return block;
}

constexpr int kRopeChainKeyframes = 8;

// Chains of one move_rope and eight keyframe_ropes each, the keyframes left pending in map order.
void AddPendingRopeChains(CZMFtoZMAP& converter, std::vector<KeyValues*>& blocks, int chains)
{
	char name[64], next[64];
	for (int c = 0; c < chains; ++c)
	{
		std::snprintf(next, sizeof(next), "rope%d_1", c);
		std::snprintf(name, sizeof(name), "rope%d_0", c);
		blocks.push_back(RopeBenchBlock(name, next));
		converter.StartRopeChain(blocks.back());
		for (int k = 1; k <= kRopeChainKeyframes; ++k)
		{
			std::snprintf(name, sizeof(name), "rope%d_%d", c, k);
			std::snprintf(next, sizeof(next), k < kRopeChainKeyframes ? "rope%d_%d" : "", c, k + 1);
			blocks.push_back(RopeBenchBlock(name, next));
			converter.m_PendingKeyframeRopes.AddToTail(blocks.back());
		}
	}
}

// Called with the timer paused after the set-up: times the linking alone and frees the blocks outside the timer.
void TimeRopeLinking(benchmark::State& state, CZMFtoZMAP& converter, std::vector<KeyValues*>& blocks)
{
	state.ResumeTiming();
	converter.BuildRopePaths(nullptr);
	state.PauseTiming();
	for (KeyValues* block : blocks)
		block->deleteThis();
	state.ResumeTiming();
}

void BM_BuildRopePaths(benchmark::State& state)
{
	const int keyframes = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		std::vector<KeyValues*> blocks;
		CZMFtoZMAP converter;
		AddPendingRopeChains(converter, blocks, keyframes / kRopeChainKeyframes);
		TimeRopeLinking(state, converter, blocks);
	}
	state.SetComplexityN(keyframes);
}

// A cable of n move_ropes, each naming the next: every one is a chain of its own that takes the next as its second
// member.
void BM_LinkMoveRopeCable(benchmark::State& state)
{
	const int ropes = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		std::vector<KeyValues*> blocks;
		CZMFtoZMAP converter;
		char name[64], next[64];
		for (int r = 0; r < ropes; ++r)
		{
			std::snprintf(name, sizeof(name), "cable_%d", r);
			std::snprintf(next, sizeof(next), r + 1 < ropes ? "cable_%d" : "", r + 1);
			blocks.push_back(RopeBenchBlock(name, next));
			converter.StartRopeChain(blocks.back());
		}
		TimeRopeLinking(state, converter, blocks);
	}
	state.SetComplexityN(ropes);
}

// One long rope: a move_rope and n keyframe_ropes, each naming the next, pending in map order. Each keyframe joins the
// chain after the member naming it, so its cost should not grow with the members before it.
void BM_BuildOneLongRope(benchmark::State& state)
{
	const int keyframes = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		std::vector<KeyValues*> blocks;
		CZMFtoZMAP converter;
		char name[64], next[64];
		blocks.push_back(RopeBenchBlock("long_0", "long_1"));
		converter.StartRopeChain(blocks.back());
		for (int k = 1; k <= keyframes; ++k)
		{
			std::snprintf(name, sizeof(name), "long_%d", k);
			std::snprintf(next, sizeof(next), k < keyframes ? "long_%d" : "", k + 1);
			blocks.push_back(RopeBenchBlock(name, next));
			converter.m_PendingKeyframeRopes.AddToTail(blocks.back());
		}
		TimeRopeLinking(state, converter, blocks);
	}
	state.SetComplexityN(keyframes);
}

// Keyframes that never join a chain stay pending, and every attaching pass reads them again before it reaches the
// next keyframe it can place: n/2 keyframes in rings of three naming each other, listed first, then n/2 in chains of
// eight. The cost grows with the stuck keyframes times the placed ones.
void BM_BuildRopesBehindStuckKeyframes(benchmark::State& state)
{
	const int keyframes = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		std::vector<KeyValues*> blocks;
		CZMFtoZMAP converter;
		char name[64], next[64];
		for (int k = 0; k < keyframes / 2; ++k)
		{
			std::snprintf(name, sizeof(name), "ring%d_%d", k / 3, k % 3);
			std::snprintf(next, sizeof(next), "ring%d_%d", k / 3, (k + 1) % 3);
			blocks.push_back(RopeBenchBlock(name, next));
			converter.m_PendingKeyframeRopes.AddToTail(blocks.back());
		}
		AddPendingRopeChains(converter, blocks, keyframes / 2 / kRopeChainKeyframes);
		TimeRopeLinking(state, converter, blocks);
	}
	state.SetComplexityN(keyframes);
}
} // namespace

BENCHMARK(BM_BuildRopePaths)->RangeMultiplier(4)->Range(256, 4096)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_LinkMoveRopeCable)->RangeMultiplier(4)->Range(256, 4096)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_BuildOneLongRope)->RangeMultiplier(4)->Range(256, 4096)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_BuildRopesBehindStuckKeyframes)->RangeMultiplier(4)->Range(256, 4096)->Unit(benchmark::kMillisecond)
	->Complexity();
