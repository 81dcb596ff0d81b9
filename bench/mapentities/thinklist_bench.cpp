// N thinkable helpers (the base of the light helpers, one per light entity of an editor document) made and then
// destroyed, first to last and last to first, as a document's helpers go when it closes or its lights are deleted;
// beside one think run over as many helpers. At several N in one run, so the cost per helper shows whether leaving
// the process-wide think list grows with its length. The floor makes and destroys as many plain objects of the same
// size through the heap, with no list at all.
#include <mapdoclib/entities/boxhelpers.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
class CBenchThinker : public CThinkableHelper
{
public:
	void Think(float seconds) override { m_flTime += seconds; }
	float m_flTime = 0.0f;
};

struct PlainObject_t
{
	unsigned char m_Bytes[sizeof(CBenchThinker)];
};

template <typename T>
void MakeAndDestroy(benchmark::State& state, bool lastFirst)
{
	const int count = int(state.range(0));
	std::vector<std::unique_ptr<T>> objects;
	objects.reserve(size_t(count));
	for (auto _ : state)
	{
		for (int i = 0; i < count; ++i)
			objects.push_back(std::make_unique<T>());
		if (lastFirst)
		{
			while (!objects.empty())
				objects.pop_back();
		}
		else
		{
			for (std::unique_ptr<T>& object : objects)
				object.reset();
			objects.clear();
		}
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * count);
	state.SetComplexityN(count);
	state.counters["helpers"] = count;
}

void BM_PlainObjectsFloor(benchmark::State& state)
{
	MakeAndDestroy<PlainObject_t>(state, false);
}

void BM_ThinkersDestroyedFirstToLast(benchmark::State& state)
{
	MakeAndDestroy<CBenchThinker>(state, false);
}

void BM_ThinkersDestroyedLastToFirst(benchmark::State& state)
{
	MakeAndDestroy<CBenchThinker>(state, true);
}

void BM_ThinkRun(benchmark::State& state)
{
	const int count = int(state.range(0));
	std::vector<std::unique_ptr<CBenchThinker>> thinkers;
	for (int i = 0; i < count; ++i)
		thinkers.push_back(std::make_unique<CBenchThinker>());
	ResetThinkAllHelpersClock();
	for (auto _ : state)
		ThinkAllHelpers();
	if (thinkers.back()->m_flTime <= 0.0f)
		state.SkipWithError("the last helper did not think");
	state.SetItemsProcessed(int64_t(state.iterations()) * count);
	state.SetComplexityN(count);
	state.counters["helpers"] = count;
}
} // namespace

BENCHMARK(BM_PlainObjectsFloor)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_ThinkersDestroyedFirstToLast)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_ThinkersDestroyedLastToFirst)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_ThinkRun)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMicrosecond)->Complexity();
