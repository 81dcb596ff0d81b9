// Light probe volumes fitted in one map: n cube-map volumes in the open on a grid 512 units apart, so that each
// volume's footprint (2,048 units square) overlaps those of its neighbours within two rows and columns and no more.
// Every overlapping pair must be separated in list order; a pair whose footprints lie apart changes nothing, so the
// cost per volume should stay flat as the map grows. Beside it, the same volumes fitted where they all stand in one
// room-sized cluster (every pair overlaps): there the pairs themselves grow with the square of the volumes.
#include "../common/mapdocbenchservices.h"

#include <zmftozmap/zmftozmap.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/nodes/mapworld.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
void FitVolumes(benchmark::State& state, float spacing)
{
	static const bool s_bReady = StartMapDocBenchServices();
	if (!s_bReady)
	{
		state.SkipWithError("no file system");
		return;
	}
	const int count = static_cast<int>(state.range(0));
	int row = 1;
	while (row * row < count)
		++row;
	for (auto _ : state)
	{
		state.PauseTiming();
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		doc->NewMap("bench_lightprobes.zmap");
		auto converter = std::make_unique<CZMFtoZMAP>();
		converter->m_pDoc = doc.get();
		for (int i = 0; i < count; ++i)
		{
			CMapEntity* entity = CMapEntity::CreateNode(doc->GetFileId(), "", __FILE__, __LINE__);
			entity->SetClassName("env_combined_light_probe_volume", false);
			// A little off the grid, so that no two origins share a coordinate.
			entity->SetOrigin(Vector(float(i % row) * spacing + float(i % 7), float(i / row) * spacing + float(i % 5),
				64.0f));
			doc->AddObject(entity, doc->GetWorld());
			converter->m_LightProbeVolumes.AddToTail(entity);
		}
		state.ResumeTiming();
		converter->FitLightProbeVolumes();
		state.PauseTiming();
		converter->m_pDoc = nullptr;
		converter.reset();
		doc.reset();
		state.ResumeTiming();
	}
	state.SetComplexityN(count);
	state.counters["per_volume_us"] =
		benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
			benchmark::Counter::kIs1000);
}

void BM_FitLightProbeVolumesOnAGrid(benchmark::State& state)
{
	FitVolumes(state, 512.0f);
}

void BM_FitLightProbeVolumesInOneCluster(benchmark::State& state)
{
	FitVolumes(state, 16.0f);
}
} // namespace

BENCHMARK(BM_FitLightProbeVolumesOnAGrid)->RangeMultiplier(4)->Range(256, 4096)->Unit(benchmark::kMillisecond)
	->Iterations(2)->Complexity();
BENCHMARK(BM_FitLightProbeVolumesInOneCluster)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(2)
	->Complexity();
