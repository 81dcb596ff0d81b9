// The old-material list of a map as its sides and faces fill it: CZMFtoZMAP::GetNewMaterialPath for every side of a
// map whose sides use D distinct materials, twenty sides to a material in a scattered order (as a real map's sides
// come), starting from an empty list each time. Beside it the floor: the same old and new paths formed and kept once
// in a hash set. Several material counts run in one program, so a cost per side that grows with the number of
// materials already listed shows. Sides per second are reported.
// Then the hand-over after each map of an import: CZMFtoZMAP::AppendReferencedMaterials of a map's D materials into the
// import's gathered list, which already holds 4 x D files of the maps before (a quarter of the map's files among them),
// beside the floor of the same hand-over through a hash set of the gathered list. Entries per second are reported.
#include <zmftozmap/zmftozmap.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
constexpr int kSidesPerMaterial = 20;

// Material names as a map's sides give them, mixed case and folders, every name used by twenty sides.
std::vector<std::string> SideMaterials(int distinct)
{
	std::vector<std::string> sides;
	sides.reserve(size_t(distinct) * kSidesPerMaterial);
	for (int round = 0; round < kSidesPerMaterial; ++round)
		for (int m = 0; m < distinct; ++m)
		{
			// A stride coprime with the count scatters the order within a round.
			const int material = int((int64_t(m) * 7919 + round) % distinct);
			sides.push_back("Nature/Ground_" + std::to_string(material / 16) + "/Grass" + std::to_string(material));
		}
	return sides;
}

void BM_GetNewMaterialPath(benchmark::State& state)
{
	const std::vector<std::string> sides = SideMaterials(int(state.range(0)));
	for (auto _ : state)
	{
		CZMFtoZMAP converter;
		for (const std::string& side : sides)
			benchmark::DoNotOptimize(converter.GetNewMaterialPath(side.c_str()));
		if (converter.m_ReferencedMaterials.Count() != state.range(0))
		{
			state.SkipWithError("the material list does not hold every material once");
			break;
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sides.size()));
}

void BM_GetNewMaterialPath_Floor(benchmark::State& state)
{
	const std::vector<std::string> sides = SideMaterials(int(state.range(0)));
	for (auto _ : state)
	{
		std::unordered_set<std::string> listed;
		std::vector<std::string> list;
		for (const std::string& side : sides)
		{
			std::string oldFile = "materials/" + side + ".zmt";
			std::transform(oldFile.begin(), oldFile.end(), oldFile.begin(),
				[](unsigned char c) { return char(std::tolower(c)); });
			if (listed.insert(oldFile).second)
				list.push_back(oldFile);
			std::string newPath = oldFile.substr(0, oldFile.size() - 4) + ".zmat";
			benchmark::DoNotOptimize(newPath);
		}
		benchmark::DoNotOptimize(list);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sides.size()));
}
// The gathered list of the maps before: 4 x D files, of which every fourth map file is one.
std::vector<std::string> GatheredBefore(int distinct)
{
	std::vector<std::string> gathered;
	for (int i = 0; i < 4 * distinct; ++i)
		gathered.push_back(i % 16 == 0 ? "materials/nature/grass" + std::to_string(i / 4) + ".zmt"
		                               : "materials/before/file" + std::to_string(i) + ".zmt");
	return gathered;
}

std::vector<std::string> MapFiles(int distinct)
{
	std::vector<std::string> files;
	for (int m = 0; m < distinct; ++m)
		files.push_back("materials/nature/grass" + std::to_string(m) + ".zmt");
	return files;
}

void BM_AppendReferencedMaterials(benchmark::State& state)
{
	const int distinct = int(state.range(0));
	CZMFtoZMAP converter;
	for (const std::string& file : MapFiles(distinct))
		converter.m_ReferencedMaterials.AddToTail(CUtlString(file.c_str()));
	CUtlVector<CUtlString> before;
	for (const std::string& file : GatheredBefore(distinct))
		before.AddToTail(CUtlString(file.c_str()));
	const int expected = before.Count() + distinct - (distinct + 3) / 4;
	for (auto _ : state)
	{
		state.PauseTiming();
		CUtlVector<CUtlString> gathered;
		gathered.AddVectorToTail(before);
		state.ResumeTiming();
		converter.AppendReferencedMaterials(gathered);
		if (gathered.Count() != expected)
		{
			state.SkipWithError("the gathered list does not hold every file once");
			break;
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * (distinct + before.Count()));
}

void BM_AppendReferencedMaterials_Floor(benchmark::State& state)
{
	const int distinct = int(state.range(0));
	const std::vector<std::string> files = MapFiles(distinct);
	const std::vector<std::string> before = GatheredBefore(distinct);
	for (auto _ : state)
	{
		state.PauseTiming();
		std::vector<std::string> gathered = before;
		state.ResumeTiming();
		std::unordered_set<std::string> listed(gathered.begin(), gathered.end());
		for (const std::string& file : files)
			if (listed.insert(file).second)
				gathered.push_back(file);
		benchmark::DoNotOptimize(gathered);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files.size() + before.size()));
}
} // namespace

BENCHMARK(BM_AppendReferencedMaterials)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendReferencedMaterials_Floor)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetNewMaterialPath)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetNewMaterialPath_Floor)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
