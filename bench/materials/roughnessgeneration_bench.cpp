// Roughness and metalness generation on a 2048 x 2048 image, per mode (with its further inputs where the mode
// takes them), beside the floor: a plain per-pixel luminance pass over the same image writing one grey byte to
// red, green and blue. Every iteration of both starts by copying the input back, since both work in place.
#include <quarn1importlib/materialsettings.h>
#include <quarn1importlib/roughnessgeneration.h>

#include <bitmap/bytebitmap.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kSize = 2048;

std::vector<uint8> Pixels(int size, uint32 seed)
{
	std::vector<uint8> pixels(std::size_t(size) * size * 4);
	uint32 state = seed;
	for (uint8& byte : pixels)
	{
		state = state * 1664525u + 1013904223u;
		byte = uint8(state >> 24);
	}
	return pixels;
}

struct Inputs_t
{
	std::vector<uint8> m_Source = Pixels(kSize, 1);
	ByteBitmap_t m_First, m_Second, m_Third;
	Inputs_t()
	{
		m_First.Init(kSize, kSize, IMAGE_FORMAT_RGBA8888);
		const std::vector<uint8> second = Pixels(kSize / 2, 2), third = Pixels(kSize, 3);
		m_Second.Init(kSize / 2, kSize / 2, IMAGE_FORMAT_RGBA8888);
		std::memcpy(m_Second.m_pBuffer, second.data(), second.size());
		m_Third.Init(kSize, kSize, IMAGE_FORMAT_RGBA8888);
		std::memcpy(m_Third.m_pBuffer, third.data(), third.size());
	}
	void Reset() { std::memcpy(m_First.m_pBuffer, m_Source.data(), m_Source.size()); }
};

Inputs_t& Shared()
{
	static Inputs_t s_Inputs;
	return s_Inputs;
}

void Report(benchmark::State& state)
{
	state.SetItemsProcessed(state.iterations() * int64_t(kSize) * kSize);
	state.counters["MPixel/s"] =
	    benchmark::Counter(double(state.iterations()) * kSize * kSize / 1e6, benchmark::Counter::kIsRate);
}

void BM_LuminanceFloor(benchmark::State& state)
{
	Inputs_t& in = Shared();
	for (auto _ : state)
	{
		in.Reset();
		for (int y = 0; y < kSize; ++y)
		{
			uint8* p = in.m_First.Row(y);
			for (int x = 0; x < kSize; ++x, p += 4)
			{
				const float lum = 0.2125f * (p[0] / 255.0f) + 0.7154f * (p[1] / 255.0f) + 0.0721f * (p[2] / 255.0f);
				p[0] = p[1] = p[2] = uint8(lum * 255.0f);
				p[3] = 255;
			}
		}
		benchmark::DoNotOptimize(in.m_First.m_pBuffer);
		benchmark::ClobberMemory();
	}
	Report(state);
}
BENCHMARK(BM_LuminanceFloor)->Unit(benchmark::kMillisecond);

// range(0): the mode bit; range(1): how many inputs.
void BM_Generate(benchmark::State& state)
{
	Inputs_t& in = Shared();
	const uint32 mode = uint32(state.range(0));
	const int inputs = int(state.range(1));
	const float amount[3] = {0.5f, 1.5f, 2.0f};
	RoughnessFactors_t factors;
	factors.m_flWeight = 0.6f;
	factors.m_flStrength = 0.9f;
	factors.m_flGainA = 1.4f;
	factors.m_flGainB = 0.7f;
	factors.m_flExponent = inputs > 1 ? 0.0f : 32.0f; // with an exponent texture: its red value is read
	factors.m_bTinted = true;
	factors.m_pAmount = amount;
	MaterialProcessingSettings_t settings;
	settings.m_MetalWeaponAdd = {"gun", "blade"};
	for (auto _ : state)
	{
		in.Reset();
		const bool ok =
		    GenerateRoughnessPixels(in.m_First, inputs > 1 ? &in.m_Second : nullptr, inputs > 2 ? &in.m_Third : nullptr,
		                            mode, factors, settings, "models/weapons/gun_body");
		benchmark::DoNotOptimize(ok);
		benchmark::ClobberMemory();
	}
	Report(state);
}
BENCHMARK(BM_Generate)
    ->ArgNames({"mode", "inputs"})
    ->Args({RGM_AMOUNT_LUMINANCE, 1})
    ->Args({RGM_RED_MASK, 1})
    ->Args({RGM_GREEN_MASK, 1})
    ->Args({RGM_ALPHA_MASK, 1})
    ->Args({RGM_ALPHA_PHONG, 1})
    ->Args({RGM_ALPHA_PHONG, 2})
    ->Args({RGM_LUMINANCE_PHONG, 1})
    ->Args({RGM_LUMINANCE_PHONG, 2})
    ->Args({RGM_BUMP_ALPHA_PHONG, 1})
    ->Args({RGM_BUMP_ALPHA_PHONG, 2})
    ->Args({RGM_BUMP_ALPHA_PHONG, 3})
    ->Args({RGM_MASKS_PHONG, 1})
    ->Args({RGM_MASKS_PHONG, 2})
    ->Args({RGM_BLUE_WEIGHT, 1})
    ->Args({RGM_METALNESS, 1})
    ->Unit(benchmark::kMillisecond);
} // namespace
