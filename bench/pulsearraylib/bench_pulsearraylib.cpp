// Removing by value from an int array in which every other element matches: each removal in the middle of the array,
// beside std::remove on a std::vector of the same values (floor). Goal: linear, within 12x of the floor at every size.
#include <pulse_runtime_lib/pulsearray.h>
#include <pulse_runtime_lib/pulsearraylib.h>
#include <pulse_runtime_lib/pulsevariant.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
CPulseValueFullType IntArrayType()
{
	CPulseValueFullType type(PVAL_ARRAY);
	type.SetElementType(CPulseValueFullType(PVAL_INT));
	return type;
}

// 0, 1, 0, 1, ...: the zeros are removed.
std::vector<int32> Alternating(int64_t count)
{
	std::vector<int32> values(static_cast<size_t>(count));
	for (size_t i = 0; i < values.size(); ++i)
		values[i] = int32(i & 1);
	return values;
}

void BM_ArrayRemoveElementMatching(benchmark::State& state)
{
	const CPulseValueFullType type = IntArrayType();
	const std::vector<int32> values = Alternating(state.range(0));
	CPulseVariant zero;
	const int32 wanted = 0;
	zero.SetValue(CPulseValueFullType(PVAL_INT), &wanted);
	for (auto _ : state)
	{
		state.PauseTiming();
		CPulseArrayBlock* a = nullptr;
		CPulseArrayBlock::MakeUniqueAndResize(&a, type, int32(values.size()));
		for (size_t i = 0; i < values.size(); ++i)
			*static_cast<int32*>(CPulseArrayBlock::GetElement(&a, int32(i), sizeof(int32))) = values[i];
		state.ResumeTiming();
		CPulseArraylib::ArrayRemoveElementMatching(&a, type, zero);
		benchmark::DoNotOptimize(CPulseArrayBlock::Count(&a));
		state.PauseTiming();
		CPulseArrayBlock::ReleaseHolder(&a, type);
		state.ResumeTiming();
	}
	state.SetComplexityN(state.range(0));
}

void BM_StdRemoveFloor(benchmark::State& state)
{
	const std::vector<int32> values = Alternating(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		std::vector<int32> copy = values;
		state.ResumeTiming();
		copy.erase(std::remove(copy.begin(), copy.end(), 0), copy.end());
		benchmark::DoNotOptimize(copy.size());
	}
	state.SetComplexityN(state.range(0));
}
} // namespace

BENCHMARK(BM_ArrayRemoveElementMatching)->RangeMultiplier(4)->Range(1000, 64000)->Complexity()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdRemoveFloor)->RangeMultiplier(4)->Range(1000, 64000)->Complexity()->Unit(benchmark::kMicrosecond);
