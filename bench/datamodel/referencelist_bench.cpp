// The list of attributes that refer to one element, and the handles kept for referred-to elements of unloaded files.
// N elements each hold an attribute that refers to one shared
// target, and the references are dropped again, either in the order they came (the oldest first) or the newest first.
// Only the drops are timed; the counter is drops per second, so a cost per drop that grows with N shows as a rate that
// falls with N.
#include <datamodel/datamodel.h>
#include <datamodel/dmelementframework.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
struct RefListFixture_t
{
	DmElementHandle_t m_hTarget = DMELEMENT_HANDLE_INVALID;
	std::vector<CDmAttribute*> m_Attributes;
	std::vector<DmElementHandle_t> m_Holders;
};

RefListFixture_t MakeReferrers(int count)
{
	RefListFixture_t fixture;
	fixture.m_hTarget = g_pDataModel->CreateElement("DmElement", "target", DMFILEID_INVALID);
	for (int i = 0; i < count; ++i)
	{
		const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", "holder", DMFILEID_INVALID);
		CDmElement* pHolder = g_pDataModel->GetElement(h);
		fixture.m_Holders.push_back(h);
		fixture.m_Attributes.push_back(pHolder->SetValue<DmElementHandle_t>("target", fixture.m_hTarget));
	}
	return fixture;
}

void DropReferences(benchmark::State& state, bool bOldestFirst)
{
	g_pDataModel->SetUndoEnabled(false);
	const int count = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		RefListFixture_t fixture = MakeReferrers(count);
		state.ResumeTiming();
		for (int i = 0; i < count; ++i)
			fixture.m_Attributes[bOldestFirst ? i : count - 1 - i]->SetValue<DmElementHandle_t>(DMELEMENT_HANDLE_INVALID);
		state.PauseTiming();
		if (g_pDataModel->FirstAttributeReference(fixture.m_hTarget))
			state.SkipWithError("a reference stayed listed");
		for (DmElementHandle_t h : fixture.m_Holders)
			g_pDataModel->DestroyElement(h);
		g_pDataModel->DestroyElement(fixture.m_hTarget);
		g_pDmElementFramework->FlushChanges();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * count);
}

void BM_DropReferencesOldestFirst(benchmark::State& state)
{
	DropReferences(state, true);
}
void BM_DropReferencesNewestFirst(benchmark::State& state)
{
	DropReferences(state, false);
}
// A file of N elements, each referred to from an element of a second file: the first file is unloaded (its elements
// stay reserved under their ids, being referred to), then the second (its references to the reserved handles go),
// then the first file's elements are made again under their ids. All three steps are timed; the counter is elements
// per second.
void BM_UnloadReferencedFileAndReload(benchmark::State& state)
{
	g_pDataModel->SetUndoEnabled(false);
	const int count = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		const DmFileHandle_t fileA = g_pDataModel->FindOrCreateFileId("/bench/targets.dmx");
		const DmFileHandle_t fileB = g_pDataModel->FindOrCreateFileId("/bench/holders.dmx");
		std::vector<DmElementId_t> ids;
		for (int i = 0; i < count; ++i)
		{
			const DmElementHandle_t hTarget = g_pDataModel->CreateElement("DmElement", "target", fileA);
			ids.push_back(g_pDataModel->GetElement(hTarget)->GetId());
			const DmElementHandle_t hHolder = g_pDataModel->CreateElement("DmElement", "holder", fileB);
			g_pDataModel->GetElement(hHolder)->SetValue<DmElementHandle_t>("target", hTarget);
		}
		g_pDmElementFramework->FlushChanges();
		state.ResumeTiming();
		g_pDataModel->UnloadFile(fileA);
		g_pDataModel->UnloadFile(fileB);
		// A reload names its file again, which marks it loaded: only then does the removal below destroy the
		// elements made into it, where elements made into a file left unloaded would outlive its record.
		g_pDataModel->FindOrCreateFileId("/bench/targets.dmx");
		for (int i = 0; i < count; ++i)
			g_pDataModel->CreateElement("DmElement", "target", fileA, &ids[size_t(i)]);
		state.PauseTiming();
		if (g_pDataModel->GetFileElementCount(fileA) != count)
			state.SkipWithError("the elements did not come back");
		g_pDataModel->RemoveFileId(fileA);
		g_pDataModel->RemoveFileId(fileB);
		g_pDmElementFramework->FlushChanges();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * count);
}
} // namespace

BENCHMARK(BM_UnloadReferencedFileAndReload)->RangeMultiplier(4)->Range(1 << 8, 1 << 16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DropReferencesOldestFirst)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DropReferencesNewestFirst)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Unit(benchmark::kMicrosecond);
