// Blending a base layer toward a target layer under a time selection (BlendLayersUsingTimeSelection, straight
// falloffs, no thinning) over two float layers of 100,000 keys each, beside the floor: the same two key time lists
// merged and each merged time given the lerp of both layers' values by the selection weight, over plain arrays.
// The floor is measured in the same iteration.
#include "../common/moviebenchsetup.h"

#include <movieobjects/dmelog.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <plinth0/logging.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
constexpr int KEY_COUNT = 100000;
constexpr int SPACING = 10;
constexpr int SELECTION[4] = {0, KEY_COUNT * SPACING / 10, KEY_COUNT * SPACING * 9 / 10, KEY_COUNT * SPACING};

struct Plain
{
	std::vector<int> times;
	std::vector<float> values;
};

// Base keys on the grid, target keys halfway between.
Plain MakeKeys(int offset, float scale)
{
	Plain p;
	for (int i = 0; i < KEY_COUNT; ++i)
	{
		p.times.push_back(i * SPACING + offset);
		p.values.push_back(scale * static_cast<float>(i % 97));
	}
	return p;
}

// The value of plain keys at t, walking forward from the index of the last read.
float ValueAt(const Plain& p, int t, size_t& k)
{
	while (k + 1 < p.times.size() && p.times[k + 1] <= t)
		++k;
	if (t <= p.times[0])
		return p.values[0];
	if (k + 1 >= p.times.size())
		return p.values.back();
	const float f = static_cast<float>(t - p.times[k]) / static_cast<float>(p.times[k + 1] - p.times[k]);
	return p.values[k] * (1.0f - f) + p.values[k + 1] * f;
}

float Weight(int t)
{
	if (t < SELECTION[0] || t > SELECTION[3])
		return 0.0f;
	if (t < SELECTION[1])
		return static_cast<float>(t - SELECTION[0]) / static_cast<float>(SELECTION[1] - SELECTION[0]);
	if (t <= SELECTION[2])
		return 1.0f;
	return static_cast<float>(SELECTION[3] - t) / static_cast<float>(SELECTION[3] - SELECTION[2]);
}

double BlendPlain(const Plain& base, const Plain& target, size_t* pKeys)
{
	const auto start = std::chrono::steady_clock::now();
	std::vector<int> times;
	std::vector<float> values;
	times.reserve(base.times.size() + target.times.size());
	values.reserve(base.times.size() + target.times.size());
	size_t b = 0, g = 0, kb = 0, kt = 0;
	while (b < base.times.size() || g < target.times.size())
	{
		const bool fromTarget = b >= base.times.size() || (g < target.times.size() && target.times[g] < base.times[b]);
		const int t = fromTarget ? target.times[g++] : base.times[b++];
		const float w = Weight(t);
		times.push_back(t);
		values.push_back(ValueAt(base, t, kb) * (1.0f - w) + ValueAt(target, t, kt) * w);
	}
	const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
	benchmark::DoNotOptimize(values.data());
	*pKeys = times.size();
	return spent.count();
}

CDmeFloatLogLayer* LayerFrom(CDmeFloatLogLayer* pLayer, const Plain& p)
{
	CUtlVector<DmeTime_t> times;
	CUtlVector<float> values;
	for (size_t i = 0; i < p.times.size(); ++i)
	{
		times.AddToTail(DmeTime_t(p.times[i]));
		values.AddToTail(p.values[i]);
	}
	pLayer->SetAllKeys(times, values);
	return pLayer;
}

void BM_BlendLayersUsingTimeSelection(benchmark::State& state)
{
	StartMovieBench();
	const Plain base = MakeKeys(0, 1.0f), target = MakeKeys(SPACING / 2, -2.0f);
	auto* pLog = static_cast<CDmeFloatLog*>(CreateLogForAttributeType(AT_FLOAT, DMFILEID_INVALID));
	CDmeFloatLogLayer* pBase = LayerFrom(pLog->GetTypedLayer(0), base);
	CDmeFloatLogLayer* pTarget = LayerFrom(static_cast<CDmeFloatLogLayer*>(pLog->AddNewLayer(true)), target);
	auto* pOutput = static_cast<CDmeFloatLogLayer*>(pLog->CreateDetachedLayer());

	LogTimeSelection selection;
	for (int i = 0; i < 4; ++i)
		selection.SelectionTimes[i] = DmeTime_t(SELECTION[i]);
	selection.FalloffInCurveType = selection.FalloffOutCurveType = 6; // straight falloffs: no resample times
	selection.Threshold = -1.0f; // no thinning: the output holds every blended key, as the floor does

	double floorTotal = 0.0, blendTotal = 0.0;
	size_t plainKeys = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		const double floorSeconds = BlendPlain(base, target, &plainKeys);
		state.ResumeTiming();
		const auto start = std::chrono::steady_clock::now();
		pLog->BlendLayersUsingTimeSelection(selection, pBase, pTarget, pOutput);
		const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
		// The output has the merged keys plus the selection's stamps that fall off the key grid.
		if (pOutput->GetKeyCount() < static_cast<int>(plainKeys))
			return state.SkipWithError("the blend kept fewer keys than the plain merge");
		state.SetIterationTime(spent.count());
		floorTotal += floorSeconds;
		blendTotal += spent.count();
	}
	state.counters["keys"] = pOutput->GetKeyCount();
	state.counters["x_floor"] = floorTotal > 0.0 ? blendTotal / floorTotal : 0.0;
	pOutput->DestroyElementTree();
	pLog->DestroyElementTree();
}
BENCHMARK(BM_BlendLayersUsingTimeSelection)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace
