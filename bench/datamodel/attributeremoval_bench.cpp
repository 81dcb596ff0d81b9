// One element with N attributes, searched once by name (so that its long list has a name look-up), then every
// attribute removed by name, one at a time: the newest first (each is the head of the list) or the oldest first (each
// is the tail). Only the removals are timed; the counter is removals per second, so a cost per removal that grows
// with N shows as a rate that falls with N. The same element's attributes renamed one at a time, oldest first, show the
// cost of a rename the same way.
#include <datamodel/datamodel.h>
#include <datamodel/dmelementframework.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
void RemoveEveryAttribute(benchmark::State& state, bool bOldestFirst)
{
	g_pDataModel->SetUndoEnabled(false);
	const int count = static_cast<int>(state.range(0));
	std::vector<std::string> names;
	for (int i = 0; i < count; ++i)
		names.push_back("attribute" + std::to_string(i));
	for (auto _ : state)
	{
		state.PauseTiming();
		const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", "wide", DMFILEID_INVALID);
		CDmElement* pElement = g_pDataModel->GetElement(h);
		for (int i = 0; i < count; ++i)
			pElement->SetValue<int>(names[size_t(i)].c_str(), i);
		if (!pElement->HasAttribute(names[0].c_str()))
			state.SkipWithError("an attribute is missing");
		state.ResumeTiming();
		for (int i = 0; i < count; ++i)
			pElement->RemoveAttribute(names[size_t(bOldestFirst ? i : count - 1 - i)].c_str());
		state.PauseTiming();
		if (pElement->AttributeCount() != 1)
			state.SkipWithError("an attribute stayed");
		g_pDataModel->DestroyElement(h);
		g_pDmElementFramework->FlushChanges();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * count);
}

void BM_RemoveAttributesNewestFirst(benchmark::State& state)
{
	RemoveEveryAttribute(state, false);
}
void BM_RemoveAttributesOldestFirst(benchmark::State& state)
{
	RemoveEveryAttribute(state, true);
}

void BM_RenameAttributesOldestFirst(benchmark::State& state)
{
	g_pDataModel->SetUndoEnabled(false);
	const int count = static_cast<int>(state.range(0));
	std::vector<std::string> names;
	std::vector<std::string> newNames;
	for (int i = 0; i < count; ++i)
	{
		names.push_back("attribute" + std::to_string(i));
		newNames.push_back("renamed" + std::to_string(i));
	}
	for (auto _ : state)
	{
		state.PauseTiming();
		const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", "wide", DMFILEID_INVALID);
		CDmElement* pElement = g_pDataModel->GetElement(h);
		for (int i = 0; i < count; ++i)
			pElement->SetValue<int>(names[size_t(i)].c_str(), i);
		if (!pElement->HasAttribute(names[0].c_str()))
			state.SkipWithError("an attribute is missing");
		state.ResumeTiming();
		for (int i = 0; i < count; ++i)
			pElement->RenameAttribute(names[size_t(i)].c_str(), newNames[size_t(i)].c_str());
		state.PauseTiming();
		if (!pElement->HasAttribute(newNames[0].c_str()) || pElement->HasAttribute(names[size_t(count - 1)].c_str()))
			state.SkipWithError("an attribute kept its name");
		g_pDataModel->DestroyElement(h);
		g_pDmElementFramework->FlushChanges();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * count);
}
} // namespace

BENCHMARK(BM_RenameAttributesOldestFirst)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveAttributesNewestFirst)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveAttributesOldestFirst)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Unit(benchmark::kMicrosecond);
