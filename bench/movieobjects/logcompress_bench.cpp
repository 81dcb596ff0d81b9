// Compressing then decompressing a layer of 100,000 Vector3 keys (runs of three equal values), beside the same
// quantisation to int16 steps from the first key and back over plain arrays (x_floor, measured in the same
// iteration). The layer's round trip also pays for its attribute arrays and the run encoding and decoding.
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
#include <cstdint>
#include <vector>

namespace
{
constexpr int KEY_COUNT = 100000;

Vector SampleAt(int i)
{
	const float v = static_cast<float>((i / 3) % 97) * 0.37f;
	return Vector(v, -0.5f * v, 2.0f * v);
}

// The floor: per channel, the step of the span from the first key, each value to int16 steps and back.
double QuantisePlain(const std::vector<Vector>& values, std::vector<Vector>& out)
{
	const size_t n = values.size();
	std::vector<int16_t> q(n);
	out.assign(n, Vector());
	const auto start = std::chrono::steady_clock::now();
	for (int c = 0; c < 3; ++c)
	{
		const float origin = values[0][c];
		float lo = -128.0f, hi = 128.0f;
		for (size_t i = 1; i < n; ++i)
		{
			const float d = values[i][c] - origin;
			lo = d < lo ? d : lo;
			hi = d > hi ? d : hi;
		}
		const float step = -lo > hi ? -lo / 32768.0f : hi / 32767.0f;
		for (size_t i = 0; i < n; ++i)
			q[i] = static_cast<int16_t>(std::trunc((values[i][c] - origin) / step));
		for (size_t i = 0; i < n; ++i)
			out[i][c] = origin + q[i] * step;
	}
	const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
	benchmark::DoNotOptimize(out.data());
	return spent.count();
}

void BM_CompressDecompressVector3(benchmark::State& state)
{
	StartMovieBench();
	std::vector<Vector> values(KEY_COUNT);
	std::vector<DmeTime_t> times(KEY_COUNT);
	for (int i = 0; i < KEY_COUNT; ++i)
	{
		values[i] = SampleAt(i);
		times[i] = DmeTime_t(10 * i);
	}
	std::vector<Vector> plain;
	double floorTotal = 0.0, layerTotal = 0.0;
	int blockBytes = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		CDmeLog* pLog = CreateLogForAttributeType(AT_VECTOR3, DMFILEID_INVALID);
		auto* pLayer = static_cast<CDmeVector3Log*>(pLog)->GetTypedTopLayer();
		CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.data(), KEY_COUNT);
		CDmArrayAttributeOp<Vector>(pLayer->FindAttribute("values")).CopyArray(values.data(), KEY_COUNT);
		const double floorSeconds = QuantisePlain(values, plain);
		state.ResumeTiming();

		const auto start = std::chrono::steady_clock::now();
		pLayer->Compress();
		blockBytes = pLayer->GetCompressedSize();
		pLayer->Decompress();
		const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;

		state.PauseTiming();
		bool same = pLayer->Values().Count() == KEY_COUNT && blockBytes > 0;
		for (int i = 0; same && i < KEY_COUNT; i += 997)
			same = pLayer->Values()[i] == plain[i];
		pLog->DestroyElementTree();
		g_pDmElementFramework->FlushChanges();
		state.ResumeTiming();
		if (!same)
			return state.SkipWithError("the layer's round trip differs from the plain quantisation");
		state.SetIterationTime(spent.count());
		floorTotal += floorSeconds;
		layerTotal += spent.count();
	}
	state.counters["block_bytes"] = blockBytes;
	state.counters["x_floor"] = floorTotal > 0.0 ? layerTotal / floorTotal : 0.0;
}
BENCHMARK(BM_CompressDecompressVector3)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace
