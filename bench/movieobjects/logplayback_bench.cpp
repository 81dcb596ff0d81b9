// Playing a log layer: GetValue at rising times one tick apart over a layer of 10,000, 100,000 and 1,000,000 keys
// ten ticks apart (ten reads per key; float, Vector3 and Quaternion), beside a cursor over two plain arrays that finds
// the same keys and does the same blend (x_floor, measured in the same iteration); the cost per read stays flat
// as the layer grows. A compressed Vector3 layer of the same keys (2,500 to 40,000) is read the same way and
// reported beside the plain one: the layer's read cursor carries each read on from the runs where the last one
// stopped, so its cost per read stays flat as well (walking every stream from its start made it grow with the key
// count).
#include "../common/moviebenchsetup.h"

#include <movieobjects/dmelog.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <mathlib/curveinterpolation.h>
#include <plinth0/logging.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int KEY_SPACING = 10; // ticks; the reads run over the same span one tick apart
constexpr int DECOMPRESS_KEY_COUNT = 100000;

int ReadCount(int keyCount)
{
	return keyCount * KEY_SPACING;
}

template <typename T>
T SampleAt(int i)
{
	const float v = std::sin(static_cast<float>(i) * 0.01f);
	if constexpr (std::is_same_v<T, float>)
		return v;
	else if constexpr (std::is_same_v<T, Vector>)
		return Vector(v, 2.0f * v, -v);
	else
	{
		const float half = 0.5f * v;
		return QuaternionStorage(0.0f, 0.0f, std::sin(half), std::cos(half));
	}
}

// The floor's blend: the same per-type formulas the layer applies between two keys.
inline float Blend(float a, float b, float f)
{
	return a * (1.0f - f) + b * f;
}
inline Vector Blend(const Vector& a, const Vector& b, float f)
{
	return Vector(Blend(a.x, b.x, f), Blend(a.y, b.y, f), Blend(a.z, b.z, f));
}
inline QuaternionStorage Blend(const QuaternionStorage& a, const QuaternionStorage& b, float f)
{
	QuaternionStorage q = QuaternionBlendCorrected(a, b, f);
	QuaternionNormalize(q);
	return q;
}

inline float Checksum(float v)
{
	return v;
}
inline float Checksum(const Vector& v)
{
	return v.x + v.y + v.z;
}
inline float Checksum(const QuaternionStorage& q)
{
	return q.x + q.y + q.z + q.w;
}

template <typename T>
struct PlaybackFixture_t
{
	CDmeTypedLogLayer<T>* m_pLayer = nullptr;
	std::vector<DmeTime_t> m_Times;
	std::vector<T> m_Values;
};

// One layer per value type and key count, made once.
template <typename T>
PlaybackFixture_t<T>& Fixture(int keyCount)
{
	static std::map<int, PlaybackFixture_t<T>> s_Fixtures;
	auto found = s_Fixtures.find(keyCount);
	if (found != s_Fixtures.end())
		return found->second;
	PlaybackFixture_t<T>& fixture = s_Fixtures[keyCount];
	{
		StartMovieBench();
		for (int i = 0; i < keyCount; ++i)
		{
			fixture.m_Times.push_back(DmeTime_t(i * KEY_SPACING));
			fixture.m_Values.push_back(SampleAt<T>(i));
		}
		CDmeTypedLog<T>* pLog = g_pDataModel->GetElement<CDmeTypedLog<T>>(
			g_pDataModel->CreateElement(DmeLogTypeInfo<T>::LOG_TYPE, DmeLogTypeInfo<T>::LOG_NAME));
		fixture.m_pLayer = pLog->GetTypedLayer(0);
		CDmArrayAttributeOp<DmeTime_t>(fixture.m_pLayer->FindAttribute("times"))
			.CopyArray(fixture.m_Times.data(), keyCount);
		CDmArrayAttributeOp<T>(fixture.m_pLayer->FindAttribute("values")).CopyArray(fixture.m_Values.data(), keyCount);
	}
	return fixture;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename T>
double PlayLayer(const CDmeTypedLogLayer<T>* pLayer, int reads, float& checksum)
{
	const auto start = std::chrono::steady_clock::now();
	float sum = 0.0f;
	for (int t = 0; t < reads; ++t)
		sum += Checksum(pLayer->GetValue(DmeTime_t(t)));
	checksum = sum;
	return Seconds(start);
}

template <typename T>
double PlayArrays(const PlaybackFixture_t<T>& fixture, float& checksum)
{
	const auto start = std::chrono::steady_clock::now();
	const DmeTime_t* pTimes = fixture.m_Times.data();
	const T* pValues = fixture.m_Values.data();
	const int n = static_cast<int>(fixture.m_Times.size());
	const int reads = ReadCount(n);
	int k = 0;
	float sum = 0.0f;
	for (int t = 0; t < reads; ++t)
	{
		const DmeTime_t time(t);
		while (k < n - 1 && !(time < pTimes[k + 1]))
			++k;
		if (k < n - 1)
		{
			const float f = FractionOfTimeRange(time, pTimes[k], pTimes[k + 1], false);
			sum += Checksum(Blend(pValues[k], pValues[k + 1], f));
		}
		else
			sum += Checksum(pValues[k]);
	}
	checksum = sum;
	return Seconds(start);
}

template <typename T>
void BM_PlayLayer(benchmark::State& state)
{
	const int keyCount = static_cast<int>(state.range(0));
	PlaybackFixture_t<T>& fixture = Fixture<T>(keyCount);
	double floorTotal = 0.0, layerTotal = 0.0;
	float layerSum = 0.0f, floorSum = 0.0f;
	for (auto _ : state)
	{
		const double layerSeconds = PlayLayer(fixture.m_pLayer, ReadCount(keyCount), layerSum);
		state.PauseTiming();
		const double floorSeconds = PlayArrays(fixture, floorSum);
		state.ResumeTiming();
		state.SetIterationTime(layerSeconds);
		layerTotal += layerSeconds;
		floorTotal += floorSeconds;
	}
	if (layerSum != floorSum)
		return state.SkipWithError("the layer and the floor read different values");
	state.counters["reads"] = ReadCount(keyCount);
	state.counters["x_floor"] = floorTotal > 0.0 ? layerTotal / floorTotal : 0.0;
	state.SetComplexityN(keyCount);
}
#define PLAYBACK_SIZES                                                                                                 \
	->RangeMultiplier(10)->Range(10000, 1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)           \
		->Complexity()
BENCHMARK(BM_PlayLayer<float>) PLAYBACK_SIZES;
BENCHMARK(BM_PlayLayer<Vector>) PLAYBACK_SIZES;
BENCHMARK(BM_PlayLayer<QuaternionStorage>) PLAYBACK_SIZES;

// --- Compressed ------------------------------------------------------------------------------------------------------

void AppendInt16(std::vector<uint8>& out, int value)
{
	out.push_back(static_cast<uint8>(value & 0xFF));
	out.push_back(static_cast<uint8>((value >> 8) & 0xFF));
}

// One channel as runs of up to 255 literals (the values change at every key).
std::vector<uint8> EncodeChannel(const std::vector<int>& quantised)
{
	std::vector<uint8> out;
	for (size_t first = 0; first < quantised.size(); first += 255)
	{
		const int count = static_cast<int>(std::min<size_t>(255, quantised.size() - first));
		out.push_back(static_cast<uint8>(count));
		out.push_back(static_cast<uint8>(count));
		for (int i = 0; i < count; ++i)
			AppendInt16(out, quantised[first + i]);
	}
	return out;
}

constexpr float kCompressionStep = 1.0f / 8192.0f;

CDmeVector3LogLayer* CompressedLayer(int keyCount)
{
	static std::map<int, CDmeVector3LogLayer*> s_Layers;
	CDmeVector3LogLayer*& s_pLayer = s_Layers[keyCount];
	if (s_pLayer)
		return s_pLayer;
	s_pLayer = [keyCount] {
		PlaybackFixture_t<Vector>& plain = Fixture<Vector>(keyCount);
		// Channels are 16-bit: a step of 1/8192 covers the keys' +-2 around the first key.
		const float step = kCompressionStep;
		std::vector<uint8> block(32);
		const float steps[3] = {step, step, step};
		const float origin[3] = {plain.m_Values[0].x, plain.m_Values[0].y, plain.m_Values[0].z};
		std::memcpy(block.data(), steps, 12);
		std::memcpy(block.data() + 12, origin, 12);
		std::vector<uint8> streams[3];
		for (int c = 0; c < 3; ++c)
		{
			std::vector<int> quantised;
			for (const Vector& v : plain.m_Values)
				quantised.push_back(static_cast<int>((v[c] - origin[c]) / step));
			streams[c] = EncodeChannel(quantised);
		}
		const int32 start1 = 32 + static_cast<int32>(streams[0].size());
		const int32 start2 = start1 + static_cast<int32>(streams[1].size());
		std::memcpy(block.data() + 24, &start1, 4);
		std::memcpy(block.data() + 28, &start2, 4);
		for (const std::vector<uint8>& stream : streams)
			block.insert(block.end(), stream.begin(), stream.end());

		CDmeVector3Log* pLog = g_pDataModel->GetElement<CDmeVector3Log>(
			g_pDataModel->CreateElement("DmeVector3Log", "vector3 log"));
		CDmeVector3LogLayer* pLayer = pLog->GetTypedLayer(0);
		CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(plain.m_Times.data(), keyCount);
		pLayer->FindAttribute("compressed")->SetValue(CUtlBinaryBlock(block.data(), static_cast<int>(block.size())));
		return pLayer;
	}();
	return s_pLayer;
}

// The largest distance of a decoded value from its plain key: the encoder truncates each channel to the step, so a
// correct decoding stays within that step of every key (twice it, for the rounding of the float arithmetic).
float LargestError(const PlaybackFixture_t<Vector>& plain, const CDmeVector3LogLayer* pLayer)
{
	float largest = 0.0f;
	for (size_t k = 0; k < plain.m_Times.size(); ++k)
	{
		const Vector v = pLayer->GetValue(plain.m_Times[k]);
		for (int c = 0; c < 3; ++c)
			largest = std::max(largest, std::fabs(v[c] - plain.m_Values[k][c]));
	}
	return largest;
}

void BM_PlayCompressedVector3Layer(benchmark::State& state)
{
	const int keyCount = static_cast<int>(state.range(0));
	CDmeVector3LogLayer* pCompressed = CompressedLayer(keyCount);
	PlaybackFixture_t<Vector>& plain = Fixture<Vector>(keyCount);
	const float error = LargestError(plain, pCompressed);
	if (!(error <= 2.0f * kCompressionStep))
		return state.SkipWithError(("the compressed layer does not give back the keys it was made from: off by " +
			std::to_string(error)).c_str());
	double compressedTotal = 0.0, plainTotal = 0.0;
	for (auto _ : state)
	{
		float sum = 0.0f;
		const double seconds = PlayLayer(pCompressed, ReadCount(keyCount), sum);
		state.PauseTiming();
		plainTotal += PlayLayer(plain.m_pLayer, ReadCount(keyCount), sum);
		state.ResumeTiming();
		state.SetIterationTime(seconds);
		compressedTotal += seconds;
	}
	state.counters["block_bytes"] = pCompressed->GetCompressedSize();
	state.counters["reads"] = ReadCount(keyCount);
	state.counters["x_plain_layer"] = plainTotal > 0.0 ? compressedTotal / plainTotal : 0.0;
	state.SetComplexityN(keyCount);
}
BENCHMARK(BM_PlayCompressedVector3Layer)
	->Arg(2500)
	->Arg(10000)
	->Arg(40000)
	->UseManualTime()
	->Unit(benchmark::kMillisecond)
	->MinTime(1.0)
	->Complexity();

// Decompressing the same block: each channel's stream is walked once for all keys.
void BM_DecompressVector3Layer(benchmark::State& state)
{
	CDmeVector3LogLayer* pSource = CompressedLayer(DECOMPRESS_KEY_COUNT);
	const CUtlBinaryBlock block = pSource->CompressedBlock();
	CDmeVector3Log* pLog =
		g_pDataModel->GetElement<CDmeVector3Log>(g_pDataModel->CreateElement("DmeVector3Log", "vector3 log"));
	CDmeVector3LogLayer* pLayer = pLog->GetTypedLayer(0);
	CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times"))
		.CopyArray(pSource->Times().Base(), pSource->Times().Count());
	for (auto _ : state)
	{
		state.PauseTiming();
		pLayer->FindAttribute("compressed")->SetValue(block);
		CDmArrayAttributeOp<Vector>(pLayer->FindAttribute("values")).RemoveAll();
		state.ResumeTiming();
		const auto start = std::chrono::steady_clock::now();
		pLayer->Decompress();
		state.SetIterationTime(Seconds(start));
	}
	if (pLayer->Values().Count() != DECOMPRESS_KEY_COUNT ||
		!(LargestError(Fixture<Vector>(DECOMPRESS_KEY_COUNT), pLayer) <= 2.0f * kCompressionStep))
		return state.SkipWithError("decompressing gave other values than the keys the block was made from");
	state.counters["keys"] = pLayer->Values().Count();
}
BENCHMARK(BM_DecompressVector3Layer)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
} // namespace
