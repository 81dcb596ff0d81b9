// Recording 25,000, 100,000 and 400,000 keys into a log layer with SetKey (each append cuts at its time and prunes
// the key before when its neighbours reproduce it), beside the same appends and the same pruning test on two plain
// arrays (x_floor), and on the layer's own attribute arrays with no key logic around them (x_attributes: every edit
// of a key array goes through the data model's undoable array operations, which is most of what a recorded key
// costs). Both floors are measured in the same iteration. The cost per recorded key stays flat as the layer grows.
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
// Runs of four equal values, so that every run's inner keys are pruned as they come.
template <typename T>
T SampleAt(int i)
{
	const float v = static_cast<float>((i / 4) % 17);
	if constexpr (std::is_same_v<T, float>)
		return v;
	else
		return Vector(v, 0.5f * v, -v);
}

template <typename T>
T Lerp(const T& a, const T& b, float f)
{
	return a * (1.0f - f) + b * f;
}

template <typename T>
bool Redundant(const T& computed, const T& stored, float threshold)
{
	if constexpr (std::is_same_v<T, float>)
		return !(std::fabs(computed - stored) > threshold);
	else
	{
		const Vector d = computed - stored;
		return !(d.x * d.x + d.y * d.y + d.z * d.z > threshold * threshold);
	}
}

// The floor: appends to two plain arrays with the redundancy test of the key before against the line of its
// neighbours.
template <typename T>
double AppendPlain(int keyCount, int* pKeys)
{
	std::vector<int> times;
	std::vector<T> values;
	const float threshold = CDmeTypedLogLayer<T>::s_threshold;
	const auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < keyCount; ++i)
	{
		times.push_back(i * 10);
		values.push_back(SampleAt<T>(i));
		const size_t n = values.size();
		if (n < 3)
			continue;
		const float f = static_cast<float>(times[n - 2] - times[n - 3]) / static_cast<float>(times[n - 1] - times[n - 3]);
		if (Redundant(Lerp(values[n - 3], values[n - 1], f), values[n - 2], threshold))
		{
			times.erase(times.end() - 2);
			values.erase(values.end() - 2);
		}
	}
	const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
	benchmark::DoNotOptimize(values.data());
	*pKeys = static_cast<int>(times.size());
	return spent.count();
}

// The second floor: the same keys and test straight on the attribute arrays of a layer, the fewest array edits a
// key needs (the key before is overwritten when it adds nothing, else the new key is appended).
template <typename T>
double AppendAttributes(int keyCount, int* pKeys)
{
	CDmeLog* pLog = CreateLogForAttributeType(DmeLogTypeInfo<T>::VALUE_TYPE, DMFILEID_INVALID);
	auto* pLayer = static_cast<CDmeTypedLog<T>*>(pLog)->GetTypedTopLayer();
	CDmArrayAttributeOp<DmeTime_t> times(pLayer->FindAttribute("times"));
	CDmArrayAttributeOp<T> values(pLayer->FindAttribute("values"));
	const CUtlVector<DmeTime_t>& t = pLayer->Times().Get();
	const CUtlVector<T>& v = pLayer->Values().Get();
	const float threshold = CDmeTypedLogLayer<T>::s_threshold;
	const auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < keyCount; ++i)
	{
		const DmeTime_t time(i * 10);
		const T value = SampleAt<T>(i);
		const int n = t.Count();
		if (n >= 2)
		{
			const float f = static_cast<float>(t[n - 1].GetTenthsOfMS() - t[n - 2].GetTenthsOfMS()) /
							static_cast<float>(time.GetTenthsOfMS() - t[n - 2].GetTenthsOfMS());
			if (Redundant(Lerp(v[n - 2], value, f), v[n - 1], threshold))
			{
				times.Set(n - 1, time);
				values.Set(n - 1, value);
				continue;
			}
		}
		times.InsertBefore(n, time);
		values.InsertBefore(n, value);
	}
	const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
	*pKeys = pLayer->GetKeyCount();
	pLog->DestroyElementTree();
	g_pDmElementFramework->FlushChanges();
	return spent.count();
}

template <typename T>
double RecordLayer(int keyCount, int* pKeys)
{
	CDmeLog* pLog = CreateLogForAttributeType(DmeLogTypeInfo<T>::VALUE_TYPE, DMFILEID_INVALID);
	auto* pLayer = static_cast<CDmeTypedLog<T>*>(pLog)->GetTypedTopLayer();
	const auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < keyCount; ++i)
		pLayer->SetKey(DmeTime_t(i * 10), SampleAt<T>(i));
	const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
	*pKeys = pLayer->GetKeyCount();
	pLog->DestroyElementTree();
	g_pDmElementFramework->FlushChanges();
	return spent.count();
}

template <typename T>
void BM_RecordKeys(benchmark::State& state)
{
	StartMovieBench();
	const int keyCount = static_cast<int>(state.range(0));
	double floorTotal = 0.0, attributeTotal = 0.0, recordTotal = 0.0;
	int plainKeys = 0, attributeKeys = 0, layerKeys = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		const double floorSeconds = AppendPlain<T>(keyCount, &plainKeys);
		const double attributeSeconds = AppendAttributes<T>(keyCount, &attributeKeys);
		const double recordSeconds = RecordLayer<T>(keyCount, &layerKeys);
		state.ResumeTiming();
		if (plainKeys != layerKeys || attributeKeys != layerKeys)
			return state.SkipWithError("the layer kept other keys than the plain arrays");
		state.SetIterationTime(recordSeconds);
		floorTotal += floorSeconds;
		attributeTotal += attributeSeconds;
		recordTotal += recordSeconds;
	}
	state.counters["keys_kept"] = layerKeys;
	state.counters["x_floor"] = floorTotal > 0.0 ? recordTotal / floorTotal : 0.0;
	state.counters["x_attributes"] = attributeTotal > 0.0 ? recordTotal / attributeTotal : 0.0;
	state.SetComplexityN(keyCount);
}
#define RECORD_SIZES                                                                                                   \
	->Arg(25000)->Arg(100000)->Arg(400000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->Complexity()
BENCHMARK(BM_RecordKeys<float>) RECORD_SIZES;
BENCHMARK(BM_RecordKeys<Vector>) RECORD_SIZES;

// The floor alone.
template <typename T>
void BM_AppendPlainKeys(benchmark::State& state)
{
	const int keyCount = static_cast<int>(state.range(0));
	int keys = 0;
	for (auto _ : state)
		state.SetIterationTime(AppendPlain<T>(keyCount, &keys));
	state.counters["keys_kept"] = keys;
	state.SetComplexityN(keyCount);
}
BENCHMARK(BM_AppendPlainKeys<float>) RECORD_SIZES;
BENCHMARK(BM_AppendPlainKeys<Vector>) RECORD_SIZES;
} // namespace
