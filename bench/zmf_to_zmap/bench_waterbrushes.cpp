// The water brushes of a compiled map collected from its faces: n water faces of one brush each and one face that
// lists n more through the face-brush list, every brush index distinct, beside keeping the same indices in a hash set
// (floor). The collection should grow with n, not with n squared.
#include <zmftozmap/solidwater.h>

#include <benchmark/benchmark.h>

#include <unordered_set>
#include <vector>

namespace
{
bool BenchEveryFaceIsWater(const char*, void*)
{
	return true;
}

struct WaterBenchFaces_t
{
	std::vector<CompiledFaceBrushes_t> m_Faces;
	std::vector<int32> m_List;
};

WaterBenchFaces_t MakeWaterBenchFaces(int count)
{
	WaterBenchFaces_t out;
	for (int i = 0; i < count; ++i)
		out.m_Faces.push_back({"liquids/water", 1, i});
	for (int i = 0; i < count; ++i)
		out.m_List.push_back(count + i);
	out.m_Faces.push_back({"liquids/water", count, 0});
	return out;
}

void BM_CollectWaterBrushes(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	const WaterBenchFaces_t faces = MakeWaterBenchFaces(count);
	CUtlVector<int32> brushes;
	for (auto _ : state)
	{
		CollectWaterBrushIndices(faces.m_Faces.data(), int(faces.m_Faces.size()), faces.m_List.data(),
			int(faces.m_List.size()), BenchEveryFaceIsWater, nullptr, brushes);
		benchmark::DoNotOptimize(brushes.Count());
	}
	state.SetComplexityN(count);
}

// Floor: the same indices kept once, in order, through a hash set.
void BM_CollectWaterBrushesFloor(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	const WaterBenchFaces_t faces = MakeWaterBenchFaces(count);
	for (auto _ : state)
	{
		std::unordered_set<int32> seen;
		std::vector<int32> brushes;
		for (const CompiledFaceBrushes_t& face : faces.m_Faces)
		{
			if (face.m_nBrushCount == 1)
			{
				if (seen.insert(face.m_nFirst).second)
					brushes.push_back(face.m_nFirst);
				continue;
			}
			for (int k = 0; k < face.m_nBrushCount; ++k)
				if (seen.insert(faces.m_List[size_t(face.m_nFirst + k)]).second)
					brushes.push_back(faces.m_List[size_t(face.m_nFirst + k)]);
		}
		benchmark::DoNotOptimize(brushes.size());
	}
	state.SetComplexityN(count);
}
} // namespace

BENCHMARK(BM_CollectWaterBrushes)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_CollectWaterBrushesFloor)
	->RangeMultiplier(4)
	->Range(1 << 10, 1 << 14)
	->Unit(benchmark::kMillisecond)
	->Complexity();
