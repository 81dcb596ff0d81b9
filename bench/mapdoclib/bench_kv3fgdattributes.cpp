// Every key of 1,000 to 16,000 entities of the fixture game data read as text through the game-data attributes (the
// entity listed, each value attribute asked for its text) beside the floor: the same members found with FindMember on
// each entity's table and converted by the same game-data text conversion. Goal: within 3x of the floor, and time
// per entity flat as the count grows.
#include "kv3fgdtestsupport.h"

#include <gamedata/kv3gamedatatransfer.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kEntityCount = 16000;

struct Scene_t
{
	GameData m_GameData;
	std::vector<std::unique_ptr<kv3fgdtest::TestEntity_t>> m_Entities;
};

Scene_t& Scene()
{
	static Scene_t* s_pScene = [] {
		Scene_t* scene = new Scene_t();
		kv3fgdtest::LoadGameData(scene->m_GameData, kv3fgdtest::ReadFile(KV3FGD_FIXTURE_PATH));
		CGameDataClass* entityClass = scene->m_GameData.FindClass("test_entity");
		for (int i = 0; i < kEntityCount; ++i)
		{
			auto entity = std::make_unique<kv3fgdtest::TestEntity_t>();
			entity->m_pClass = entityClass;
			const std::string n = std::to_string(i);
			const std::string text = "{ label = \"entity_" + n + "\" count = " + std::to_string(i % 11) +
									 " speed = " + std::to_string(i % 7) + ".5 target = entity_name:\"door_" + n +
									 "\" tint = [ 10, 20, " + std::to_string(i % 255) +
									 " ] origin_offset = [ 1.0, 2.0, 3.0 ] enabled = " + (i % 2 ? "true" : "false") +
									 " note = \"undeclared " + n + "\" }";
			if (!kv3fgdtest::ParseKV3(text.c_str(), entity->m_Keys))
				std::abort();
			scene->m_Entities.push_back(std::move(entity));
		}
		return scene;
	}();
	return *s_pScene;
}

void BM_ReadEveryKeyThroughAttributes(benchmark::State& state)
{
	Scene_t& scene = Scene();
	kv3fgdtest::CTestResolver resolver(&scene.m_GameData);
	CKV3FGDToolAttrCache cache;
	kv3fgdtest::CEntityTable table(&cache, &resolver);
	CUtlVector<IBaseToolAttr*> attributes;
	CUtlString text;
	size_t characters = 0;
	const size_t count = size_t(state.range(0));
	for (auto _ : state)
	{
		for (size_t e = 0; e < count; ++e)
		{
			const auto& entity = scene.m_Entities[e];
			const HToolAttrTableInstance instance = kv3fgdtest::MakeInstance(entity.get(), &table, nullptr);
			attributes.RemoveAll();
			table.GetAttributes(instance, &attributes);
			for (IBaseToolAttr* attribute : attributes)
				if (IToolAttr_Value* value = attribute->AsValue())
				{
					value->GetValueAsString(instance, &text);
					characters += size_t(text.Length());
				}
		}
	}
	benchmark::DoNotOptimize(characters);
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReadEveryKeyThroughAttributes)->Arg(1000)->Arg(4000)->Arg(kEntityCount)->Unit(benchmark::kMillisecond);

// The floor: the same keys and conversions, with the key list and type records worked out beforehand.
void BM_ReadEveryKeyFloor(benchmark::State& state)
{
	Scene_t& scene = Scene();
	struct Key_t
	{
		KV3MemberName_t m_Name;
		const CGameDataVariable* m_pType;
		const KeyValues3* m_pDefault;
	};
	// The attributes of the first entity tell which keys are values and how each converts.
	kv3fgdtest::CTestResolver resolver(&scene.m_GameData);
	CKV3FGDToolAttrCache cache;
	kv3fgdtest::CEntityTable table(&cache, &resolver);
	CUtlVector<IBaseToolAttr*> attributes;
	table.GetAttributes(kv3fgdtest::MakeInstance(scene.m_Entities[0].get(), &table, nullptr), &attributes);
	std::vector<Key_t> keys;
	for (IBaseToolAttr* attribute : attributes)
		if (attribute->AsValue())
		{
			const CKV3FGDToolAttr* fgd = static_cast<CKV3FGDToolAttr*>(attribute);
			keys.push_back({KV3MemberName_t(fgd->GetName()), &fgd->GetTypeRecord(), &fgd->GetDefaultValue()});
		}

	CUtlString text;
	size_t characters = 0;
	const size_t count = size_t(state.range(0));
	for (auto _ : state)
	{
		for (size_t e = 0; e < count; ++e)
			for (const Key_t& key : keys)
			{
				const KeyValues3* value = scene.m_Entities[e]->m_Keys.FindMember(key.m_Name, nullptr);
				GameDataValueToText(value ? *value : *key.m_pDefault, *key.m_pType, 0, text);
				characters += size_t(text.Length());
			}
	}
	benchmark::DoNotOptimize(characters);
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReadEveryKeyFloor)->Arg(1000)->Arg(4000)->Arg(kEntityCount)->Unit(benchmark::kMillisecond);
} // namespace
