// The referenced-file lists as a map fills them: one material path asked for per face (a quarter of the faces use a
// material of their own) and one model per prop entity (a quarter of the props use a model of their own), then the
// map's lists appended to a run's list that already holds the materials of as many other maps. Growth should be
// n log n in the number of faces and props, not n times the number of distinct files.
#include <zmftozmap/zmftozmap.h>

#include <benchmark/benchmark.h>

#include <plinth0/keyvalues.h>

#include <cstdio>

namespace
{
void BM_ReferencedFilesPerFaceAndProp(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	char name[64];
	CUtlVector<CUtlString> earlierMaps;
	for (int i = 0; i < count / 4; ++i)
	{
		std::snprintf(name, sizeof(name), "materials/other/wall_%06d.zmt", i);
		earlierMaps.AddToTail(CUtlString(name));
	}
	KeyValues* prop = new KeyValues("entity");
	for (auto _ : state)
	{
		CZMFtoZMAP converter;
		for (int i = 0; i < count; ++i)
		{
			std::snprintf(name, sizeof(name), "brick/wall_%06d", (i * 7919) % (count / 4));
			benchmark::DoNotOptimize(converter.GetNewMaterialPath(name));
			std::snprintf(name, sizeof(name), "models/props/crate_%06d.mdl", (i * 7919) % (count / 4));
			prop->SetString("model", name);
			converter.ConvertModelReference(prop, "model");
		}
		CUtlVector<CUtlString> run;
		run.CopyArray(earlierMaps.Base(), earlierMaps.Count());
		converter.AppendReferencedMaterials(run);
		converter.AppendReferencedModels(run);
		benchmark::DoNotOptimize(run.Count());
	}
	prop->deleteThis();
	state.SetComplexityN(count);
}
} // namespace

BENCHMARK(BM_ReferencedFilesPerFaceAndProp)
    ->RangeMultiplier(4)
    ->Range(1 << 12, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
