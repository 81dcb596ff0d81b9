// How the cost of the layer operations grows with the key count: each runs on float (or Vector3) layers of 1,000 to
// 64,000 keys, so a step that costs more than a constant per key shows as a time that grows faster than the count
// (the complexity line Google Benchmark fits over the sizes).
#include "../common/moviebenchsetup.h"

#include <movieobjects/dmelog.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmelementframework.h>
#include <plinth0/logging.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
double SecondsSince(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename T>
CDmeTypedLog<T>* NewGrowthLog()
{
	return g_pDataModel->GetElement<CDmeTypedLog<T>>(
		g_pDataModel->CreateElement(DmeLogTypeInfo<T>::LOG_TYPE, DmeLogTypeInfo<T>::LOG_NAME));
}

// Keys every 10 ticks; the value wanders so that few keys are redundant.
template <typename T>
T GrowthValue(int i);
template <>
float GrowthValue<float>(int i)
{
	return std::sin(static_cast<float>(i) * 0.05f) * 10.0f + static_cast<float>(i % 7);
}
template <>
Vector GrowthValue<Vector>(int i)
{
	const float v = GrowthValue<float>(i);
	return Vector(v, -v, 0.5f * v);
}

template <typename T>
void FillLayer(CDmeLogLayer* pLayer, int count, int offset = 0)
{
	CUtlVector<DmeTime_t> times;
	CUtlVector<T> values;
	for (int i = 0; i < count; ++i)
	{
		times.AddToTail(DmeTime_t(offset + 10 * i));
		values.AddToTail(GrowthValue<T>(i));
	}
	CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.Base(), times.Count());
	CDmArrayAttributeOp<T>(pLayer->FindAttribute("values")).CopyArray(values.Base(), values.Count());
}

void BM_GrowthRemoveRedundantKeys(benchmark::State& state)
{
	StartMovieBench();
	const int n = static_cast<int>(state.range(0));
	CDmeFloatLog* pLog = NewGrowthLog<float>();
	for (auto _ : state)
	{
		FillLayer<float>(pLog->GetTypedLayer(0), n);
		const auto start = std::chrono::steady_clock::now();
		pLog->GetTypedLayer(0)->RemoveRedundantKeys(0.5f, false);
		state.SetIterationTime(SecondsSince(start));
	}
	state.SetComplexityN(n);
	g_pDataModel->DestroyElement(pLog->GetHandle());
}

// Values that alternate between two levels: no key is redundant, and every key removal step keeps one key and
// measures the rest of its range again, so the cost grows with the square of the keys. The later key wins a tie of
// the largest deviation, and here every step ties, so the steps come one key at a time.
void BM_GrowthRemoveRedundantKeysSawtooth(benchmark::State& state)
{
	StartMovieBench();
	const int n = static_cast<int>(state.range(0));
	CDmeFloatLog* pLog = NewGrowthLog<float>();
	CUtlVector<DmeTime_t> times;
	CUtlVector<float> values;
	for (int i = 0; i < n; ++i)
	{
		times.AddToTail(DmeTime_t(10 * i));
		values.AddToTail(static_cast<float>(i % 2));
	}
	CDmeLogLayer* pLayer = pLog->GetTypedLayer(0);
	for (auto _ : state)
	{
		CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.Base(), times.Count());
		CDmArrayAttributeOp<float>(pLayer->FindAttribute("values")).CopyArray(values.Base(), values.Count());
		const auto start = std::chrono::steady_clock::now();
		pLog->GetTypedLayer(0)->RemoveRedundantKeys(0.5f, false);
		state.SetIterationTime(SecondsSince(start));
	}
	state.SetComplexityN(n);
	g_pDataModel->DestroyElement(pLog->GetHandle());
}

void BM_GrowthFlattenTwoLayers(benchmark::State& state)
{
	StartMovieBench();
	const int n = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		CDmeFloatLog* pLog = NewGrowthLog<float>();
		FillLayer<float>(pLog->GetTypedLayer(0), n);
		FillLayer<float>(pLog->AddNewLayer(false), n / 2, 5 * n);
		const auto start = std::chrono::steady_clock::now();
		pLog->FlattenLayers(0.0f, 0);
		state.SetIterationTime(SecondsSince(start));
		g_pDataModel->DestroyElement(pLog->GetHandle());
	}
	state.SetComplexityN(n);
}

void BM_GrowthBlendSampledValues(benchmark::State& state)
{
	StartMovieBench();
	const int n = static_cast<int>(state.range(0));
	CUtlVector<DmeTime_t> sampleTimes;
	CUtlVector<float> sampleValues;
	for (int i = 0; i < n; ++i)
	{
		sampleTimes.AddToTail(DmeTime_t(10 * i + 5));
		sampleValues.AddToTail(1.0f);
	}
	const DmeTime_t selection[4] = {DmeTime_t(0), DmeTime_t(10 * n / 4), DmeTime_t(30 * n / 4), DmeTime_t(10 * n)};
	CDmeFloatLog* pLog = NewGrowthLog<float>();
	for (auto _ : state)
	{
		FillLayer<float>(pLog->GetTypedLayer(0), n);
		const auto start = std::chrono::steady_clock::now();
		pLog->GetTypedLayer(0)->BlendTypedValuesUsingTimeSelection(selection, sampleTimes, sampleValues, 0.5f, 7);
		state.SetIterationTime(SecondsSince(start));
	}
	state.SetComplexityN(n);
	g_pDataModel->DestroyElement(pLog->GetHandle());
}

// The top layer faded into the base over a selection of the whole run: the keys of the two layers interleave, so
// every key of the top layer is written between keys of the base that the blend has already written.
void BM_GrowthBlendTopLayerWithLayer(benchmark::State& state)
{
	StartMovieBench();
	const int n = static_cast<int>(state.range(0));
	LogTimeSelection selection;
	const int selected[4] = {0, 10 * n / 4, 30 * n / 4, 10 * n};
	for (int i = 0; i < 4; ++i)
		selection.SelectionTimes[i] = DmeTime_t(selected[i]);
	selection.FalloffInCurveType = selection.FalloffOutCurveType = 6;
	CDmeFloatLog* pLog = NewGrowthLog<float>();
	FillLayer<float>(pLog->GetTypedLayer(0), n);
	CDmeLogLayer* pTop = pLog->AddNewLayer(false);
	for (auto _ : state)
	{
		FillLayer<float>(pTop, n, 5);
		const auto start = std::chrono::steady_clock::now();
		pLog->BlendTopLayerWithLayer(selection, 0);
		state.SetIterationTime(SecondsSince(start));
	}
	state.SetComplexityN(n);
	g_pDataModel->DestroyElement(pLog->GetHandle());
}

// A base moved toward the mix of two layers whose keys fall between its own and between each other's. A negative
// threshold switches the closing redundant-key removal off (its float refinement on these values is measured on
// its own above), so the run measures the blend's writes.
void BM_GrowthBlendThreeLayers(benchmark::State& state)
{
	StartMovieBench();
	const int n = static_cast<int>(state.range(0));
	LogTimeSelection selection;
	selection.Threshold = -1.0f;
	selection.SelectionTimes[0] = DmeTime_t(0);
	selection.SelectionTimes[1] = DmeTime_t(10 * n / 4);
	selection.SelectionTimes[2] = DmeTime_t(30 * n / 4);
	selection.SelectionTimes[3] = DmeTime_t(10 * n);
	selection.FalloffInCurveType = selection.FalloffOutCurveType = 6;
	CDmeFloatLog* pLog = NewGrowthLog<float>();
	CDmeLogLayer* pBase = pLog->GetTypedLayer(0);
	FillLayer<float>(pBase, n);
	CDmeLogLayer* pB = pLog->AddNewLayer(false);
	FillLayer<float>(pB, n, 3);
	CDmeLogLayer* pC = pLog->AddNewLayer(false);
	FillLayer<float>(pC, n, 6);
	CDmeLogLayer* pOutput = pLog->AddNewLayer(false);
	for (auto _ : state)
	{
		FillLayer<float>(pOutput, 0);
		const auto start = std::chrono::steady_clock::now();
		pLog->BlendThreeLayers(pBase, pB, pC, pOutput, selection, true, DmeTime_t(0));
		state.SetIterationTime(SecondsSince(start));
	}
	state.SetComplexityN(n);
	g_pDataModel->DestroyElement(pLog->GetHandle());
}

// Every key of a selection of the whole layer pulled toward the spline through its values at reference times,
// one reference time for every two keys.
void BM_GrowthSplineToTimes(benchmark::State& state)
{
	StartMovieBench();
	const int n = static_cast<int>(state.range(0));
	CUtlVector<DmeTime_t> references;
	for (int i = 0; i < n / 2; ++i)
		references.AddToTail(DmeTime_t(20 * i + 5));
	const DmeTime_t selection[4] = {DmeTime_t(-1), DmeTime_t(10 * n / 4), DmeTime_t(30 * n / 4), DmeTime_t(10 * n)};
	CDmeFloatLog* pLog = NewGrowthLog<float>();
	for (auto _ : state)
	{
		FillLayer<float>(pLog->GetTypedLayer(0), n);
		const auto start = std::chrono::steady_clock::now();
		pLog->GetTypedLayer(0)->SplineToTimesUsingTimeSelection(0, n, references, selection, 0.5f, 7);
		state.SetIterationTime(SecondsSince(start));
	}
	state.SetComplexityN(n);
	g_pDataModel->DestroyElement(pLog->GetHandle());
}

// A rotation layer held still (a common case: a control that does not turn) smoothed with two Bezier curves over a
// selection of the whole layer at a step of one key: the straight start of each curve follows the layer's own
// tangent as far as a third of the falloff, tested a step at a time.
void BM_GrowthBezierSmoothRotation(benchmark::State& state)
{
	StartMovieBench();
	const int n = static_cast<int>(state.range(0));
	CUtlVector<DmeTime_t> times;
	CUtlVector<QuaternionStorage> values;
	for (int i = 0; i < n; ++i)
	{
		times.AddToTail(DmeTime_t(10 * i));
		values.AddToTail(QuaternionStorage(0.0f, 0.0f, 0.38268343f, 0.92387953f));
	}
	const DmeTime_t selection[4] = {DmeTime_t(0), DmeTime_t(10 * n * 2 / 5), DmeTime_t(10 * n * 3 / 5), DmeTime_t(10 * (n - 1))};
	CDmeTypedLog<QuaternionStorage>* pLog = NewGrowthLog<QuaternionStorage>();
	CDmeLogLayer* pLayer = pLog->GetTypedLayer(0);
	for (auto _ : state)
	{
		CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.Base(), times.Count());
		CDmArrayAttributeOp<QuaternionStorage>(pLayer->FindAttribute("values")).CopyArray(values.Base(), values.Count());
		const auto start = std::chrono::steady_clock::now();
		pLayer->BezierSmoothUsingTimeSelection(0, n - 1, DmeTime_t(10), selection, 1.0f, 7);
		state.SetIterationTime(SecondsSince(start));
	}
	state.SetComplexityN(n);
	g_pDataModel->DestroyElement(pLog->GetHandle());
}

void BM_GrowthSmoothByKeyRadius(benchmark::State& state)
{
	StartMovieBench();
	const int n = static_cast<int>(state.range(0));
	CDmeFloatLog* pLog = NewGrowthLog<float>();
	for (auto _ : state)
	{
		FillLayer<float>(pLog->GetTypedLayer(0), n);
		const auto start = std::chrono::steady_clock::now();
		pLog->GetTypedLayer(0)->SmoothByKeyRadius(4);
		state.SetIterationTime(SecondsSince(start));
	}
	state.SetComplexityN(n);
	g_pDataModel->DestroyElement(pLog->GetHandle());
}

void BM_GrowthSmoothByTimeRadius(benchmark::State& state)
{
	StartMovieBench();
	const int n = static_cast<int>(state.range(0));
	CDmeFloatLog* pLog = NewGrowthLog<float>();
	for (auto _ : state)
	{
		FillLayer<float>(pLog->GetTypedLayer(0), n);
		const auto start = std::chrono::steady_clock::now();
		pLog->GetTypedLayer(0)->SmoothByTimeRadius(DmeTime_t(40));
		state.SetIterationTime(SecondsSince(start));
	}
	state.SetComplexityN(n);
	g_pDataModel->DestroyElement(pLog->GetHandle());
}

void BM_GrowthCopyPartialLayer(benchmark::State& state)
{
	StartMovieBench();
	const int n = static_cast<int>(state.range(0));
	CDmeFloatLog* pLog = NewGrowthLog<float>();
	FillLayer<float>(pLog->GetTypedLayer(0), n);
	CDmeFloatLogLayer* pOut = static_cast<CDmeFloatLogLayer*>(pLog->CreateDetachedLayer());
	for (auto _ : state)
	{
		const auto start = std::chrono::steady_clock::now();
		pOut->CopyPartialLayer(pLog->GetTypedLayer(0), DmeTime_t(5), DmeTime_t(10 * n - 5), true);
		state.SetIterationTime(SecondsSince(start));
	}
	state.SetComplexityN(n);
	g_pDataModel->DestroyElement(pOut->GetHandle());
	g_pDataModel->DestroyElement(pLog->GetHandle());
}

void BM_GrowthCompressVector3(benchmark::State& state)
{
	StartMovieBench();
	const int n = static_cast<int>(state.range(0));
	CDmeVector3Log* pLog = NewGrowthLog<Vector>();
	CDmeVector3LogLayer* pLayer = pLog->GetTypedLayer(0);
	for (auto _ : state)
	{
		FillLayer<Vector>(pLayer, n);
		const auto start = std::chrono::steady_clock::now();
		pLayer->Compress();
		pLayer->Decompress();
		state.SetIterationTime(SecondsSince(start));
	}
	state.SetComplexityN(n);
	g_pDataModel->DestroyElement(pLog->GetHandle());
}

// Damaged or squeezed key times: runs of three keys on one tick (as a file holding times rounded from a coarser
// clock has them, or as a time scale of one third leaves keys a tick apart), where the repair keeps one key of each
// run and removes the other two. Beside it the floor: the same walk over a plain array of times, compacted once.
void FillTriples(CDmeLogLayer* pLayer, int count)
{
	CUtlVector<DmeTime_t> times;
	CUtlVector<float> values;
	for (int i = 0; i < count; ++i)
	{
		times.AddToTail(DmeTime_t(i / 3));
		values.AddToTail(GrowthValue<float>(i));
	}
	CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.Base(), times.Count());
	CDmArrayAttributeOp<float>(pLayer->FindAttribute("values")).CopyArray(values.Base(), values.Count());
}

double RepairTriplesPlain(int count)
{
	std::vector<int> times(count);
	std::vector<float> values(count);
	for (int i = 0; i < count; ++i)
	{
		times[i] = i / 3;
		values[i] = GrowthValue<float>(i);
	}
	const auto start = std::chrono::steady_clock::now();
	std::vector<char> keep(count, 1);
	const int lo = times.front();
	const int hi = times.back();
	int next = -1;
	for (int c = count - 1; c >= 1; --c)
	{
		const int g = times[c - 1];
		const int h = times[c];
		if (g == h && h < hi && (next < 0 || h + 1 < times[next]))
			times[c] = h + 1;
		else if (g == h && g > lo && g - 1 > times[c - 2])
			times[c - 1] = g - 1;
		else if (g >= h)
		{
			keep[c] = 0;
			continue;
		}
		next = c;
	}
	int w = 0;
	for (int i = 0; i < count; ++i)
		if (keep[i])
		{
			times[w] = times[i];
			values[w] = values[i];
			++w;
		}
	times.resize(w);
	values.resize(w);
	benchmark::DoNotOptimize(times.data());
	benchmark::DoNotOptimize(values.data());
	return SecondsSince(start);
}

void BM_GrowthRepairKeyTimes(benchmark::State& state)
{
	StartMovieBench();
	const int n = static_cast<int>(state.range(0));
	CDmeFloatLog* pLog = NewGrowthLog<float>();
	CDmeFloatLogLayer* pLayer = pLog->GetTypedLayer(0);
	double floorSeconds = 0.0;
	for (auto _ : state)
	{
		FillTriples(pLayer, n);
		const auto start = std::chrono::steady_clock::now();
		pLayer->MakeKeyTimesUnique(0, -1);
		state.SetIterationTime(SecondsSince(start));
		floorSeconds += RepairTriplesPlain(n);
	}
	state.counters["x_floor_ms"] = 1e3 * floorSeconds / static_cast<double>(state.iterations());
	state.counters["keys_left"] = pLayer->GetKeyCount();
	state.SetComplexityN(n);
	g_pDataModel->DestroyElement(pLog->GetHandle());
}

// A log's times scaled by one third: keys one tick apart fall three to a tick and the collision pass removes two
// of each three.
void BM_GrowthScaleTimes(benchmark::State& state)
{
	StartMovieBench();
	const int n = static_cast<int>(state.range(0));
	CDmeFloatLog* pLog = NewGrowthLog<float>();
	CDmeFloatLogLayer* pLayer = pLog->GetTypedLayer(0);
	CUtlVector<DmeTime_t> times;
	CUtlVector<float> values;
	for (int i = 0; i < n; ++i)
	{
		times.AddToTail(DmeTime_t(i));
		values.AddToTail(GrowthValue<float>(i));
	}
	for (auto _ : state)
	{
		CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.Base(), times.Count());
		CDmArrayAttributeOp<float>(pLayer->FindAttribute("values")).CopyArray(values.Base(), values.Count());
		const auto start = std::chrono::steady_clock::now();
		pLog->ScaleTimes(1.0f / 3.0f);
		state.SetIterationTime(SecondsSince(start));
	}
	state.counters["keys_left"] = pLayer->GetKeyCount();
	state.SetComplexityN(n);
	g_pDataModel->DestroyElement(pLog->GetHandle());
}

// A Vector3 layer a damaged file stores with its times backwards: the greedy pass takes its keys in time order, so
// each kept key is appended to the rebuilt layer instead of inserted before all the others. Beside it the floor:
// the same keys stored in order (x_in_order_ms), measured in the same iteration.
template <typename T>
void BM_GrowthRemoveRedundantKeysReversed(benchmark::State& state)
{
	StartMovieBench();
	const int n = static_cast<int>(state.range(0));
	CDmeTypedLog<T>* pLog = NewGrowthLog<T>();
	CUtlVector<DmeTime_t> reversed, ordered;
	CUtlVector<T> reversedValues, orderedValues;
	for (int i = 0; i < n; ++i)
	{
		reversed.AddToTail(DmeTime_t(10 * (n - i)));
		reversedValues.AddToTail(GrowthValue<T>(i));
		ordered.AddToTail(DmeTime_t(10 * (i + 1)));
		orderedValues.AddToTail(GrowthValue<T>(n - 1 - i));
	}
	CDmeLogLayer* pLayer = pLog->GetTypedLayer(0);
	const auto run = [&](const CUtlVector<DmeTime_t>& times, const CUtlVector<T>& values) {
		CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.Base(), times.Count());
		CDmArrayAttributeOp<T>(pLayer->FindAttribute("values")).CopyArray(values.Base(), values.Count());
		const auto start = std::chrono::steady_clock::now();
		pLayer->RemoveRedundantKeys(0.5f, false);
		return SecondsSince(start);
	};
	double floorSeconds = 0.0;
	for (auto _ : state)
	{
		state.SetIterationTime(run(reversed, reversedValues));
		floorSeconds += run(ordered, orderedValues);
	}
	state.counters["x_in_order_ms"] = 1e3 * floorSeconds / static_cast<double>(state.iterations());
	state.SetComplexityN(n);
	g_pDataModel->DestroyElement(pLog->GetHandle());
}

// Copying keys with the range edges moved far: the middle half of the layer's span, each edge moved an eighth of
// the span inwards, so every head and tail key reads the layer and writes a key thousands of keys away from its
// own, then at its own time again.
void BM_GrowthCopyKeysMovingRangeEdges(benchmark::State& state)
{
	StartMovieBench();
	const int n = static_cast<int>(state.range(0));
	CDmeFloatLog* pLog = NewGrowthLog<float>();
	FillLayer<float>(pLog->GetTypedLayer(0), n);
	for (auto _ : state)
	{
		CDmeFloatLogLayer* pOut = static_cast<CDmeFloatLogLayer*>(pLog->CreateDetachedLayer());
		const auto start = std::chrono::steady_clock::now();
		pOut->CopyKeysMovingRangeEdges(pLog->GetTypedLayer(0), DmeTime_t(10 * n / 4), DmeTime_t(30 * n / 4),
			DmeTime_t(10 * n / 8), DmeTime_t(-10 * n / 8), 7);
		state.SetIterationTime(SecondsSince(start));
		g_pDataModel->DestroyElement(pOut->GetHandle());
	}
	state.SetComplexityN(n);
	g_pDataModel->DestroyElement(pLog->GetHandle());
}

#define GROWTH_SIZES ->RangeMultiplier(4)->Range(1000, 64000)->UseManualTime()->Unit(benchmark::kMillisecond)->Complexity()
BENCHMARK(BM_GrowthRemoveRedundantKeys) GROWTH_SIZES;
BENCHMARK(BM_GrowthRemoveRedundantKeysReversed<Vector>) GROWTH_SIZES;
// Square growth: three sizes up to 16,000 keys keep the run short.
BENCHMARK(BM_GrowthRemoveRedundantKeysSawtooth)
	->RangeMultiplier(4)
	->Range(1000, 16000)
	->UseManualTime()
	->Unit(benchmark::kMillisecond)
	->Complexity();
BENCHMARK(BM_GrowthFlattenTwoLayers) GROWTH_SIZES;
BENCHMARK(BM_GrowthBlendSampledValues) GROWTH_SIZES;
BENCHMARK(BM_GrowthBlendTopLayerWithLayer) GROWTH_SIZES;
BENCHMARK(BM_GrowthBlendThreeLayers) GROWTH_SIZES;
BENCHMARK(BM_GrowthSplineToTimes) GROWTH_SIZES;
BENCHMARK(BM_GrowthBezierSmoothRotation) GROWTH_SIZES;
BENCHMARK(BM_GrowthSmoothByKeyRadius) GROWTH_SIZES;
BENCHMARK(BM_GrowthSmoothByTimeRadius) GROWTH_SIZES;
BENCHMARK(BM_GrowthCopyPartialLayer) GROWTH_SIZES;
BENCHMARK(BM_GrowthCopyKeysMovingRangeEdges) GROWTH_SIZES;
BENCHMARK(BM_GrowthCompressVector3) GROWTH_SIZES;
BENCHMARK(BM_GrowthRepairKeyTimes) GROWTH_SIZES;
BENCHMARK(BM_GrowthScaleTimes) GROWTH_SIZES;
} // namespace
