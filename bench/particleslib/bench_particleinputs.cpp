// 100,000 float inputs as KeyValues3 tables of the forms particle files hold (literals, randoms, remaps, noise),
// loaded into records and saved back, beside a deep copy of the same tables (the floor; goal: within 3x).
#include <particleslib/particlefloatinput.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Times a round trip of float inputs between table and record form against copying the tables
// alone. SourceTables builds the shared, read-only input by saving records set up in code, so the
// load being timed reads the layout that SaveToKV3 itself writes. Both benchmarks fetch those
// tables before their timed loop starts, and both write into vectors that live across iterations,
// so later passes overwrite objects that are already filled.
constexpr int kInputs = 100000;

const std::vector<KeyValues3>& SourceTables()
{
	static const std::vector<KeyValues3> s_Tables = [] {
		std::vector<KeyValues3> tables(kInputs);
		for (int i = 0; i < kInputs; ++i)
		{
			// The value is set before the kind is chosen, and i % 4 == 0 leaves it alone: i = 4
			// stays a plain 2.0, while i = 5 starts from 2.5 and becomes a uniform random with
			// maximum 5.
			CParticleFloatInput input(float32(i) * 0.5f);
			switch (i % 4)
			{
			case 1:
				input.m_nType = PF_TYPE_RANDOM_UNIFORM;
				input.m_flRandomMax = float32(i);
				break;
			case 2:
				input.m_nType = PF_TYPE_PARTICLE_FLOAT;
				input.m_nMapType = PF_MAP_TYPE_REMAP;
				input.m_flOutput1 = 4.0f;
				break;
			case 3:
				input.m_nType = PF_TYPE_PARTICLE_NOISE;
				input.m_NamedValue.SetName("Noise");
				break;
			default:
				break;
			}
			input.SaveToKV3(&tables[size_t(i)]);
		}
		return tables;
	}();
	return s_Tables;
}

void BM_FloatInputLoadSave(benchmark::State& state)
{
	const std::vector<KeyValues3>& tables = SourceTables();
	std::vector<CParticleFloatInput> inputs(kInputs);
	std::vector<KeyValues3> saved(kInputs);
	for (auto _ : state)
	{
		for (int i = 0; i < kInputs; ++i)
		{
			inputs[size_t(i)].LoadFromKV3(tables[size_t(i)]);
			inputs[size_t(i)].SaveToKV3(&saved[size_t(i)]);
		}
		benchmark::DoNotOptimize(saved.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kInputs);
}
BENCHMARK(BM_FloatInputLoadSave)->Unit(benchmark::kMillisecond);

void BM_Floor_DeepCopyTables(benchmark::State& state)
{
	const std::vector<KeyValues3>& tables = SourceTables();
	std::vector<KeyValues3> copies(kInputs);
	for (auto _ : state)
	{
		for (int i = 0; i < kInputs; ++i)
			copies[size_t(i)].CopyFrom(tables[size_t(i)]);
		benchmark::DoNotOptimize(copies.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kInputs);
}
BENCHMARK(BM_Floor_DeepCopyTables)->Unit(benchmark::kMillisecond);
} // namespace

