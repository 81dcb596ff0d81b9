// Every procedural entity of a world of N entities (1,000 to 16,000, spread over 256 models) registering its model
// placement, as each one's model helper does when it is made: the registry first asks whether it holds the entity's
// node already, then files the placement under the model's group. Beside it, the floor: the same key reads, access
// keys and placements appended to one plain array, with nothing looked up. Cost per entity should stay flat as N
// grows.
#include "../common/mapnodebenchmodel.h"
#include <datamodel/datamodel.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/entities/mapentitybuild.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools_text.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
constexpr int kModelCount = 256;

struct ProceduralWorld_t
{
	CMapWorld* m_pWorld = nullptr;
	std::vector<CMapEntity*> m_Entities;
};

ProceduralWorld_t MakeProceduralWorld(int count)
{
	StartMapNodeBenchModel();
	ProceduralWorld_t out;
	out.m_pWorld =
		g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
	CMapNode::InitWorldIdentity(out.m_pWorld, nullptr);
	for (int i = 0; i < count; ++i)
	{
		auto* entity = static_cast<CMapEntity*>(CMapEntity::GetClassInfo().CreateNode(DMFILEID_INVALID, __FILE__, __LINE__));
		char model[64];
		std::snprintf(model, sizeof(model), "models/Foliage/Bush_%03d.zmdl", i % kModelCount);
		entity->SetKeyValue("model", model);
		entity->SetProceduralEntity(true);
		entity->SetOrigin(Vector(float(i), 0.0f, 0.0f));
		out.m_pWorld->AddChild(entity);
		out.m_Entities.push_back(entity);
	}
	return out;
}

void BM_ProceduralPlacementsRegistered(benchmark::State& state)
{
	ProceduralWorld_t model = MakeProceduralWorld(static_cast<int>(state.range(0)));
	CProceduralEntityRegistry* registry = model.m_pWorld->GetProceduralEntityRegistry();
	for (auto _ : state)
	{
		for (CMapEntity* entity : model.m_Entities)
			CMapEntity::RegisterProceduralPlacement(entity, "model", "zmdl");
		state.PauseTiming();
		if (registry->GetGroupCount() != kModelCount)
			state.SkipWithError("placements not grouped by model");
		registry->ClearGroups();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * int64(model.m_Entities.size()));
	model.m_pWorld->DestroyElementTree(TD_ALL);
}

void BM_ProceduralPlacementsIntoPlainArray(benchmark::State& state)
{
	ProceduralWorld_t model = MakeProceduralWorld(static_cast<int>(state.range(0)));
	std::vector<ProceduralPlacement_t> placements;
	std::vector<CUtlString> keys;
	for (auto _ : state)
	{
		for (CMapEntity* entity : model.m_Entities)
		{
			char accessKey[260];
			_Z_strncpy(accessKey, entity->GetKeyValue("model"), int(sizeof(accessKey)));
			for (char* c = accessKey; *c; ++c)
			{
				if (*c >= 'A' && *c <= 'Z')
					*c = char(*c - 'A' + 'a');
			}
			keys.emplace_back(accessKey);
			ProceduralPlacement_t placement;
			placement.m_vOrigin = entity->GetOrigin();
			placement.m_vHitNormal = entity->GetHitNormal();
			placement.m_nNodeId = entity->GetNodeID();
			placements.push_back(placement);
		}
		benchmark::DoNotOptimize(placements.data());
		state.PauseTiming();
		placements.clear();
		keys.clear();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * int64(model.m_Entities.size()));
	model.m_pWorld->DestroyElementTree(TD_ALL);
}
} // namespace

BENCHMARK(BM_ProceduralPlacementsRegistered)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProceduralPlacementsIntoPlainArray)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);
