// A mesh's material list filled from n distinct names (as a stored mesh loads them), one call a name beside one
// call for all of them, at three sizes: the first searches the list for every name, the second looks each up once.
#include <benchmark/benchmark.h>

#include <meshutils/polygonmesh.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> MakeNames(int n)
{
	std::vector<std::string> names(static_cast<size_t>(n));
	char szName[64];
	for (int i = 0; i < n; ++i)
	{
		std::snprintf(szName, sizeof(szName), "materials/props/set_%d/surface_%05d", i % 7, i);
		names[size_t(i)] = szName;
	}
	return names;
}

void BM_MaterialNamesOneByOne(benchmark::State& state)
{
	const std::vector<std::string> names = MakeNames(int(state.range(0)));
	for (auto _ : state)
	{
		CPolygonMesh mesh;
		for (const std::string& name : names)
			mesh.FindOrAddMaterial(name.c_str());
		if (mesh.GetMaterialCount() != int(names.size()))
			state.SkipWithError("names were lost");
		benchmark::DoNotOptimize(mesh.GetMaterialCount());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MaterialNamesTogether(benchmark::State& state)
{
	const std::vector<std::string> names = MakeNames(int(state.range(0)));
	std::vector<const char*> pointers;
	for (const std::string& name : names)
		pointers.push_back(name.c_str());
	for (auto _ : state)
	{
		CPolygonMesh mesh;
		mesh.FindOrAddMaterials(pointers.data(), int(pointers.size()), nullptr);
		if (mesh.GetMaterialCount() != int(names.size()))
			state.SkipWithError("names were lost");
		benchmark::DoNotOptimize(mesh.GetMaterialCount());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
} // namespace

BENCHMARK(BM_MaterialNamesOneByOne)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaterialNamesTogether)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
