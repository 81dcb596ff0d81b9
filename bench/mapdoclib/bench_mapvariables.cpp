// ApplyAllVariablesToNodes over a world of 10,000 entities, each with one key bound to one of 16 map variables, beside
// the floor: the same 10,000 keys set directly through the entity's key setter to the same values. Each round switches
// every value, so every key really changes. Goal: within 2x.
#include "../common/mapnodebenchmodel.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/instances/mapvariableset.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/logging.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Each benchmark builds its own fixture of one world, one variable set and the entities bound to
// it, then runs rounds that flip every value before timing how the new values reach the "skin"
// keys. The benchmarks differ only in the timed step: the whole set applied to the world, the key
// setter called per entity, or the per-node apply called per entity. Entity i always pairs with
// variable i % 16, so all of them write the same value to the same key in a given round.
constexpr int kEntityCount = 10000;
constexpr int kVariableCount = 16;

std::string VariableName(int v)
{
	return "skin" + std::to_string(v);
}

// Only the parity of the round matters: variable 3 gives "6" in even rounds and "7" in odd ones.
// The ranges of two variables never overlap, so a key that took the wrong variable's value would
// show it.
std::string Value(int v, int round)
{
	return std::to_string(v * 2 + (round & 1));
}

struct Fixture_t
{
	CMapWorld* m_pWorld = nullptr;
	CMapVariableSet* m_pSet = nullptr;
	std::vector<CMapGameDataNode*> m_Entities;

	Fixture_t()
	{
		m_pWorld =
			g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
		CMapNode::InitWorldIdentity(m_pWorld, nullptr);
		m_pSet = g_pDataModel->GetElement<CMapVariableSet>(
			g_pDataModel->CreateElement("CMapVariableSet", "mapVariables", DMFILEID_INVALID));
		GameDataValueType type;
		type.Parse("string");
		// Added in order of v, because the rounds later set the values by that same index.
		for (int v = 0; v < kVariableCount; ++v)
			m_pSet->AddVariable(VariableName(v).c_str(), type, nullptr, Value(v, 0).c_str());
		for (int i = 0; i < kEntityCount; ++i)
		{
			const std::string name = "prop" + std::to_string(i);
			auto* entity = g_pDataModel->GetElement<CMapGameDataNode>(
				g_pDataModel->CreateElement("CMapGameDataNode", name.c_str(), DMFILEID_INVALID));
			// The key starts at its variable's round 0 value: entity 17 is bound to "skin1" and
			// starts at "2".
			entity->SetKeyValue("skin", Value(i % kVariableCount, 0).c_str());
			entity->ConnectAttributeToVariable("skin", VariableName(i % kVariableCount).c_str());
			m_pWorld->AddChild(entity);
			m_Entities.push_back(entity);
		}
	}
	~Fixture_t()
	{
		m_pWorld->DestroyElementTree(TD_ALL);
		// The set is never added to the world as a child, so it is destroyed on its own.
		g_pDataModel->DestroyElement(m_pSet->GetHandle());
	}
};

void BM_ApplyAllVariablesToNodes(benchmark::State& state)
{
	StartMapNodeBenchModel();
	Fixture_t fixture;
	int round = 0;
	for (auto _ : state)
	{
		// Raised before use, so the first pass is round 1 and already differs from the fixture's
		// round 0 values.
		++round;
		state.PauseTiming();
		for (int v = 0; v < kVariableCount; ++v)
			fixture.m_pSet->SetVariableValue(v, Value(v, round).c_str());
		state.ResumeTiming();
		fixture.m_pSet->ApplyAllVariablesToNodes(fixture.m_pWorld);
	}
	// Samples the last entity only: 9999 % 16 is 15, so it must hold "30" or "31" by the parity of
	// the last round.
	if (std::string(fixture.m_Entities.back()->GetKeyValue("skin")) != Value((kEntityCount - 1) % kVariableCount, round))
		state.SkipWithError("the keys did not take the variables' values");
	state.SetItemsProcessed(state.iterations() * kEntityCount);
}

void BM_Floor_SetKeysDirectly(benchmark::State& state)
{
	StartMapNodeBenchModel();
	Fixture_t fixture;
	std::vector<std::string> values(kVariableCount);
	int round = 0;
	for (auto _ : state)
	{
		++round;
		state.PauseTiming();
		// The strings are made while the clock is stopped, which leaves only the setter calls in
		// the timed loop.
		for (int v = 0; v < kVariableCount; ++v)
			values[v] = Value(v, round);
		state.ResumeTiming();
		for (int i = 0; i < kEntityCount; ++i)
			fixture.m_Entities[i]->SetKeyValue("skin", values[i % kVariableCount].c_str());
	}
	state.SetItemsProcessed(state.iterations() * kEntityCount);
}
// Where the time goes: the per-node step that ApplyAllVariablesToNodes makes for every bound key, called directly.
void BM_Part_ApplyNodeVariableValue(benchmark::State& state)
{
	StartMapNodeBenchModel();
	Fixture_t fixture;
	std::vector<std::string> names(kVariableCount), values(kVariableCount);
	for (int v = 0; v < kVariableCount; ++v)
		names[v] = VariableName(v);
	int round = 0;
	for (auto _ : state)
	{
		++round;
		state.PauseTiming();
		for (int v = 0; v < kVariableCount; ++v)
			values[v] = Value(v, round);
		state.ResumeTiming();
		for (int i = 0; i < kEntityCount; ++i)
			ApplyNodeVariableValue(fixture.m_Entities[i], names[i % kVariableCount].c_str(),
				values[i % kVariableCount].c_str());
	}
	state.SetItemsProcessed(state.iterations() * kEntityCount);
}
} // namespace

BENCHMARK(BM_ApplyAllVariablesToNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_SetKeysDirectly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Part_ApplyNodeVariableValue)->Unit(benchmark::kMillisecond);
