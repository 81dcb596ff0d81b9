// Target-name registry lookups as the connection passes make them: a map of n named entities, each entity with one
// connection aimed at a name that ends in '*' and matches one entity, and one aimed at a plain name. The lookups
// should grow with n log n, not with n squared.
#include <zmftozmap/targetnames.h>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
void FillTargetNameRegistry(CEntityNameRegistry& registry, int count)
{
	char name[64];
	for (int i = 0; i < count; ++i)
	{
		std::snprintf(name, sizeof(name), "Lamp_%06d_on", i);
		registry.Register(nullptr, name, nullptr, ENTITY_NAME_FIXUP_NONE);
	}
}

void BM_TargetNameLookups(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	CEntityNameRegistry registry;
	FillTargetNameRegistry(registry, count);
	CUtlVector<const EntityNameRecord_t*> records;
	char name[64];
	for (auto _ : state)
	{
		size_t found = 0;
		for (int i = 0; i < count; ++i)
		{
			std::snprintf(name, sizeof(name), "lamp_%06d*", i);
			registry.FindRecords(name, records);
			found += records.Count();
			std::snprintf(name, sizeof(name), "LAMP_%06d_ON", i);
			registry.FindRecords(name, records);
			found += records.Count();
		}
		benchmark::DoNotOptimize(found);
	}
	state.SetComplexityN(count);
}
} // namespace

BENCHMARK(BM_TargetNameLookups)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 14)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
