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
std::vector<std::string> NumberedNames(const char* stem, int count)
{
	std::vector<std::string> names;
	for (int i = 0; i < count; ++i)
		names.push_back(stem + std::to_string(i));
	return names;
}

// Per iteration a fresh element with an int attribute of each name, in order; only edit(element) is timed, and
// check(element) must hold after it.
template <typename EditFn, typename CheckFn>
void EditEveryAttribute(benchmark::State& state, const std::vector<std::string>& names, EditFn&& edit, CheckFn&& check,
	const char* failure)
{
	g_pDataModel->SetUndoEnabled(false);
	for (auto _ : state)
	{
		state.PauseTiming();
		const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", "wide", DMFILEID_INVALID);
		CDmElement* pElement = g_pDataModel->GetElement(h);
		for (size_t i = 0; i < names.size(); ++i)
			pElement->SetValue<int>(names[i].c_str(), int(i));
		if (!pElement->HasAttribute(names[0].c_str()))
			state.SkipWithError("an attribute is missing");
		state.ResumeTiming();
		edit(pElement);
		state.PauseTiming();
		if (!check(pElement))
			state.SkipWithError(failure);
		g_pDataModel->DestroyElement(h);
		g_pDmElementFramework->FlushChanges();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}

void RemoveEveryAttribute(benchmark::State& state, bool bOldestFirst)
{
	const int count = static_cast<int>(state.range(0));
	const std::vector<std::string> names = NumberedNames("attribute", count);
	EditEveryAttribute(
		state, names,
		[&](CDmElement* pElement) {
			for (int i = 0; i < count; ++i)
				pElement->RemoveAttribute(names[size_t(bOldestFirst ? i : count - 1 - i)].c_str());
		},
		[](CDmElement* pElement) { return pElement->AttributeCount() == 1; }, "an attribute stayed");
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
	const int count = static_cast<int>(state.range(0));
	const std::vector<std::string> names = NumberedNames("attribute", count);
	const std::vector<std::string> newNames = NumberedNames("renamed", count);
	EditEveryAttribute(
		state, names,
		[&](CDmElement* pElement) {
			for (int i = 0; i < count; ++i)
				pElement->RenameAttribute(names[size_t(i)].c_str(), newNames[size_t(i)].c_str());
		},
		[&](CDmElement* pElement) {
			return pElement->HasAttribute(newNames[0].c_str()) && !pElement->HasAttribute(names[size_t(count - 1)].c_str());
		},
		"an attribute kept its name");
}
} // namespace

BENCHMARK(BM_RenameAttributesOldestFirst)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveAttributesNewestFirst)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveAttributesOldestFirst)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Unit(benchmark::kMicrosecond);
