// An int array of N entries in an element of a file, with undo on: the first half is removed in one operation, and
// the removal is undone. Only the undo is timed; the counter is restored entries per second, so a cost per entry
// that grows with N shows as a rate that falls with N.
#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementframework.h>

#include <benchmark/benchmark.h>

namespace
{
void BM_UndoRemovalOfHalfAnArray(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	g_pDataModel->SetUndoEnabled(false);
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("/bench/arrayundo.dmx");
	const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", "owner", file);
	CDmAttribute* pAttr = g_pDataModel->GetElement(h)->CreateAttribute("numbers", AT_INT_ARRAY);
	CDmArrayAttributeOp<int> op(pAttr);
	for (int i = 0; i < count; ++i)
		op.InsertBefore(i, i);
	g_pDataModel->SetUndoEnabled(true);
	for (auto _ : state)
	{
		state.PauseTiming();
		g_pDataModel->PushUndo("remove", "remove", 0);
		op.RemoveMultiple(0, count / 2);
		g_pDataModel->PopUndo();
		state.ResumeTiming();
		g_pDataModel->Undo();
		state.PauseTiming();
		if (op.Count() != count || pAttr->ArrayStorage<int>()[0] != 0)
			state.SkipWithError("the removal was not undone");
		g_pDataModel->ClearUndo();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * (count / 2));
	g_pDataModel->SetUndoEnabled(false);
	g_pDataModel->RemoveFileId(file);
	g_pDmElementFramework->FlushChanges();
}
} // namespace

BENCHMARK(BM_UndoRemovalOfHalfAnArray)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Unit(benchmark::kMicrosecond);
