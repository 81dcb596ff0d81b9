// The colour operations of the adjustment layers over the 32 x 32 x 32 colours of a lookup table (what a layer stack
// baked into a table costs per layer), beside the floor: a trilinear lookup of the same colours in a 32^3 table.
// Both copy the colours in first. Goal: every kind within 4x of the floor.
#include <zmftozmap/colorcorrectionlayers.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr int kDim = 32;
constexpr int kCount = kDim * kDim * kDim;

// The table's own input colours, red fastest.
const std::vector<float>& TableColours()
{
	static const std::vector<float> s_Colours = [] {
		std::vector<float> colours(3 * kCount);
		for (int b = 0; b < kDim; ++b)
			for (int g = 0; g < kDim; ++g)
				for (int r = 0; r < kDim; ++r)
				{
					float* c = colours.data() + 3 * ((b * kDim + g) * kDim + r);
					c[0] = r / float(kDim - 1);
					c[1] = g / float(kDim - 1);
					c[2] = b / float(kDim - 1);
				}
		return colours;
	}();
	return s_Colours;
}

// A table that is not the identity, so the lookup does real work: each channel squared.
const std::vector<float>& SquaredTable()
{
	static const std::vector<float> s_Table = [] {
		std::vector<float> table = TableColours();
		for (float& v : table)
			v *= v;
		return table;
	}();
	return s_Table;
}

void BM_TrilinearLookup_Floor(benchmark::State& state)
{
	std::vector<float> colours(3 * kCount);
	const float* table = SquaredTable().data();
	for (auto _ : state)
	{
		std::memcpy(colours.data(), TableColours().data(), colours.size() * sizeof(float));
		for (int i = 0; i < kCount; ++i)
		{
			float* c = colours.data() + 3 * i;
			const Vector v = SampleColorLookupTable(table, kDim, c[0], c[1], c[2]);
			c[0] = v.x;
			c[1] = v.y;
			c[2] = v.z;
		}
		benchmark::DoNotOptimize(colours.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TrilinearLookup_Floor);

// Each kind with settings away from its defaults, so that every stage of its operation runs.
std::unique_ptr<CColorCorrectionLayer> MakeLayer(int kind)
{
	switch (kind)
	{
	case LAYER_TYPE_LEVELS:
	{
		auto layer = std::make_unique<CLevelsColorCorrectionLayer>();
		layer->m_nInputBlackPointRGB = 10;
		layer->m_nOutputWhitePointR = 240;
		layer->m_flGammaRGB = 1.2f;
		return layer;
	}
	case LAYER_TYPE_VIBRANCE:
	{
		auto layer = std::make_unique<CVibranceColorCorrectionLayer>();
		layer->m_nSaturation = 40;
		layer->m_nVibrance = -30;
		return layer;
	}
	case LAYER_TYPE_BRIGHTNESS_CONTRAST:
	{
		auto layer = std::make_unique<CBrightnessContrastColorCorrectionLayer>();
		layer->m_nBrightness = 25;
		layer->m_nContrast = -40;
		return layer;
	}
	case LAYER_TYPE_LUT:
	{
		auto layer = std::make_unique<CColorLookupColorCorrectionLayer>();
		layer->SetLookupTable(SquaredTable().data(), kDim);
		return layer;
	}
	case LAYER_TYPE_COLOR_BALANCE:
	{
		auto layer = std::make_unique<CColorBalanceColorCorrectionLayer>();
		layer->m_nRedCyanBalS = 30;
		layer->m_nGreenMagentaBalM = -20;
		layer->m_nBlueYellowBalH = -40;
		return layer;
	}
	case LAYER_TYPE_COLOR_TINT:
		return std::make_unique<CColorTintColorCorrectionLayer>();
	case LAYER_TYPE_HUE_SATURATION:
	{
		auto layer = std::make_unique<CHueSaturationColorCorrectionLayer>();
		layer->m_nHueMaster = 20;
		layer->m_nSaturationRed = -50;
		layer->m_nBrightnessBlue = 30;
		return layer;
	}
	default:
	{
		auto layer = std::make_unique<CCurvesColorCorrectionLayer>();
		layer->m_curvePointsRGB.InsertBefore(1, Vector2D(100.0f, 140.0f));
		layer->m_curvePointsG.InsertBefore(1, Vector2D(60.0f, 40.0f));
		layer->UpdateCurveSplines();
		return layer;
	}
	}
}

void BM_ApplyToColors(benchmark::State& state)
{
	const std::unique_ptr<CColorCorrectionLayer> layer = MakeLayer(int(state.range(0)));
	state.SetLabel(layer->GetClassNameText());
	std::vector<float> colours(3 * kCount);
	for (auto _ : state)
	{
		std::memcpy(colours.data(), TableColours().data(), colours.size() * sizeof(float));
		layer->ApplyToColors(colours.data(), kCount);
		benchmark::DoNotOptimize(colours.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ApplyToColors)->DenseRange(LAYER_TYPE_LEVELS, LAYER_TYPE_CURVES);
} // namespace
