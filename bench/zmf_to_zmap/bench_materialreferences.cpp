// The old-material list of a map as its sides and faces fill it: CZMFtoZMAP::GetNewMaterialPath for every side of a
// map whose sides use D distinct materials, twenty sides to a material in a scattered order (as a real map's sides
// come), starting from an empty list each time. Beside it the floor: the same old and new paths formed and kept once
// in a hash set. Several material counts run in one program, so a cost per side that grows with the number of
// materials already listed shows. Sides per second are reported.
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
} // namespace

BENCHMARK(BM_GetNewMaterialPath)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetNewMaterialPath_Floor)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
