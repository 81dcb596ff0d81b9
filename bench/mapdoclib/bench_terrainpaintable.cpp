// A paintable terrain layer of 512 x 512 samples of three floats saved (its stored attributes written, the samples
// compressed into "compressedValues") and loaded back (the attributes read, the stream decoded into the blocks),
// beside the floor: bare Z_LZ4_compress_HC and Z_LZ4_decompress_safe of the same bytes. Goal: within 1.5x.
#include "../common/mapnodebenchmodel.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/terrain/terrainpaintableblocks.h>
#include <mapdoclib/terrain/terrainpaintablelayer.h>
#include <plinth0/compression.h>
#include <plinth0/logging.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kPaintableSide = 512;
constexpr int kPaintableFloats = 3;

// Smooth colours with a little noise, like a painted tint.
std::vector<float> PaintableBenchValues()
{
	std::vector<float> values(size_t(kPaintableSide) * kPaintableSide * kPaintableFloats);
	uint32 seed = 12345;
	for (size_t i = 0; i < values.size(); ++i)
	{
		seed = seed * 1664525u + 1013904223u;
		const float noise = float(seed >> 24) / 4096.0f;
		values[i] = 0.5f + 0.4f * std::sin(float(i / kPaintableFloats % kPaintableSide) * 0.02f) + noise;
	}
	return values;
}

CMapTerrainLayerPaintable* MakePaintableBenchLayer()
{
	StartMapNodeBenchModel();
	auto* layer = g_pDataModel->GetElement<CMapTerrainLayerPaintable>(
		g_pDataModel->CreateElement("CMapTerrainLayerPaintable", "tint", DMFILEID_INVALID));
	layer->SetNumFloatsPerSample(kPaintableFloats);
	layer->SetResolution(kPaintableSide, kPaintableSide);
	const std::vector<float> values = PaintableBenchValues();
	CUtlVector<float> all;
	all.SetCount(int(values.size()));
	for (size_t i = 0; i < values.size(); ++i)
		all[int(i)] = values[i];
	layer->SetAllValues(all, 1);
	return layer;
}
} // namespace

static void BM_PaintableLayerSaveAndLoad(benchmark::State& state)
{
	CMapTerrainLayerPaintable* layer = MakePaintableBenchLayer();
	for (auto _ : state)
	{
		layer->PreSaveToFile();
		layer->PostLoadFromFile();
		benchmark::DoNotOptimize(layer->GetBlocks().GetBlock(0).m_Values.Base());
	}
	state.SetBytesProcessed(state.iterations() * int64_t(kPaintableSide) * kPaintableSide * kPaintableFloats * 4);
	g_pDataModel->DestroyElement(layer->GetHandle());
}

static void BM_Floor_Lz4CompressAndDecompress(benchmark::State& state)
{
	const std::vector<float> values = PaintableBenchValues();
	const int bytes = int(values.size() * sizeof(float));
	std::vector<char> packed(size_t(Z_LZ4_compressBound(bytes)));
	std::vector<float> back(values.size());
	for (auto _ : state)
	{
		const int written = Z_LZ4_compress_HC(values.data(), packed.data(), bytes, int(packed.size()), -1);
		const int read = Z_LZ4_decompress_safe(packed.data(), back.data(), written, bytes);
		benchmark::DoNotOptimize(read);
	}
	state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}

// The blocks a brush dab of 16 x 16 samples touches (what its undo records), on grids of 256 to 8192 samples a
// side (16 to 16,384 blocks): the cost follows the dab, not the grid.
static void BM_PaintableStrokeBlocks(benchmark::State& state)
{
	const int side = int(state.range(0));
	CPaintableBlockGrid grid;
	grid.Reset(side, side, 1);
	std::vector<int32> dab;
	for (int y = 0; y < 16; ++y)
		for (int x = 0; x < 16; ++x)
			dab.push_back((side / 2 - 8 + x) + side * (side / 2 - 8 + y));
	CUtlVector<int32> blocks;
	for (auto _ : state)
	{
		grid.CollectBlocks(dab.data(), int32(dab.size()), &blocks);
		benchmark::DoNotOptimize(blocks.Base());
	}
	state.counters["blocks"] = double(grid.GetBlockCount());
}

BENCHMARK(BM_PaintableLayerSaveAndLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_Lz4CompressAndDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintableStrokeBlocks)->Arg(256)->Arg(1024)->Arg(4096)->Arg(8192);
