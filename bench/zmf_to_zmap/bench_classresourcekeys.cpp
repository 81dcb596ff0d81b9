// The entity conversion of 4,096 entities against resource key lists of 500, 2,000 and 8,000 classes (each class
// with a model, material, texture and particle key, as the game data of a large mod gives them); the entities are of
// 64 classes, half of them in the lists. The floor is the same entities against lists of those 64 classes alone.
// The time per entity should not grow with the classes in the lists.
#include <zmftozmap/zmftozmap.h>

#include <benchmark/benchmark.h>

#include <plinth0/keyvalues.h>

#include <cstdio>

namespace
{
constexpr int kEntities = 4096;
constexpr int kEntityClasses = 64;

void AddClassKeys(CZMFtoZMAP& converter, const char* className)
{
	CZMFtoZMAP::AddClassKey(className, "skin_model", converter.m_ModelKeys);
	CZMFtoZMAP::AddClassKey(className, "skin_material", converter.m_MaterialKeys);
	CZMFtoZMAP::AddClassKey(className, "skin_texture", converter.m_TextureKeys);
	CZMFtoZMAP::AddClassKey(className, "skin_effect", converter.m_ParticleKeys);
}

// The lists: filler classes first, then the entity classes that have keys (every other one).
void FillLists(CZMFtoZMAP& converter, int fillerClasses)
{
	char name[64];
	for (int i = 0; i < fillerClasses; ++i)
	{
		std::snprintf(name, sizeof(name), "gen_filler_class_%05d", i);
		AddClassKeys(converter, name);
	}
	for (int i = 0; i < kEntityClasses; i += 2)
	{
		std::snprintf(name, sizeof(name), "gen_entity_class_%02d", i);
		AddClassKeys(converter, name);
	}
}

KeyValues* MakeEntities()
{
	KeyValues* root = new KeyValues("map");
	char name[64];
	for (int i = 0; i < kEntities; ++i)
	{
		KeyValues* block = root->CreateNewKey("entity");
		std::snprintf(name, sizeof(name), "gen_entity_class_%02d", i % kEntityClasses);
		block->SetString("classname", name);
		block->SetString("origin", "0 0 0");
	}
	return root;
}

void ConvertEntities(benchmark::State& state, int fillerClasses)
{
	CZMFtoZMAP converter;
	FillLists(converter, fillerClasses);
	for (auto _ : state)
	{
		state.PauseTiming();
		KeyValues* root = MakeEntities();
		state.ResumeTiming();
		ZmfEntityWalkState_t walk;
		converter.ConvertEntityTree(root, nullptr, walk, false);
		state.PauseTiming();
		root->deleteThis();
		state.ResumeTiming();
	}
	state.counters["classes"] = double(converter.m_ModelKeys.Count());
}

void BM_EntitiesAgainstLargeKeyLists(benchmark::State& state)
{
	ConvertEntities(state, int(state.range(0)));
}

void BM_EntitiesAgainstTheirOwnClassesFloor(benchmark::State& state)
{
	ConvertEntities(state, 0);
}
} // namespace

BENCHMARK(BM_EntitiesAgainstTheirOwnClassesFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntitiesAgainstLargeKeyLists)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
