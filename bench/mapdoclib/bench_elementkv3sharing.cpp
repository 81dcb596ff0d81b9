// Element data read back as KeyValues3 from an element graph in which every level refers twice to the one element
// below it, 8 to 24 levels deep, as a damaged or hostile file can make it. Copied at every reference, the work
// doubles per level; with the repeated copies bounded it grows with the levels until the budget and then stays flat.
#include "../common/mapnodebenchmodel.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmelement.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/nodes/elementkv3.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
int CountTables(const KeyValues3& kv)
{
	if (!kv.IsTable())
		return 0;
	int count = 1;
	for (int i = 0; i < kv.GetMemberCount(); ++i)
		count += CountTables(*kv.GetMember(i));
	return count;
}

void BM_SharedAtEveryLevelToKV3(benchmark::State& state)
{
	StartMapNodeBenchModel();
	const int levels = static_cast<int>(state.range(0));
	std::vector<CDmElement*> chain;
	for (int i = 0; i <= levels; ++i)
		chain.push_back(g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "level", DMFILEID_INVALID)));
	for (int i = 0; i < levels; ++i)
	{
		chain[i]->SetValue<DmElementHandle_t>("a", chain[i + 1]->GetHandle());
		chain[i]->SetValue<DmElementHandle_t>("b", chain[i + 1]->GetHandle());
	}
	chain[levels]->SetValue<int>("leaf", 7);
	CDmElement* holder = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "node", DMFILEID_INVALID));
	holder->SetValue<DmElementHandle_t>("data", chain[0]->GetHandle());
	int tables = 0;
	for (auto _ : state)
	{
		KeyValues3 out;
		CopyDmAttributeToKV3(holder, "data", &out);
		tables = CountTables(out);
		benchmark::DoNotOptimize(tables);
	}
	state.counters["tables"] = tables;
	g_pDataModel->DestroyElement(holder->GetHandle());
	for (CDmElement* element : chain)
		g_pDataModel->DestroyElement(element->GetHandle());
}
BENCHMARK(BM_SharedAtEveryLevelToKV3)->DenseRange(8, 24, 4)->Unit(benchmark::kMillisecond);
} // namespace
