// Edits of one element among N elements of a file, with undo on and one element of the file destroyed under undo
// (so that the history holds a hidden element). Each cycle either edits and undoes (the next cycle's edit releases
// the redo history the undo left) or edits and aborts the operation (which reverts it and releases what it
// reverted). Only the cycles are timed; the counter is cycles per second, so a cost per cycle that grows with the
// number of elements shows as a rate that falls with N. An abort also releases the last undo hold on the edited
// element, which asks for an orphan check of the tracked files at the next flush: its cycles carry that walk.
#include <datamodel/datamodel.h>
#include <datamodel/dmelementframework.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
enum class Cycle_t
{
	EditThenUndo,
	EditThenAbort,
};

void EditCycles(benchmark::State& state, Cycle_t cycle)
{
	const int count = static_cast<int>(state.range(0));
	g_pDataModel->SetUndoEnabled(false);
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("/bench/undowipe.dmx");
	std::vector<DmElementHandle_t> handles;
	for (int i = 0; i < count; ++i)
		handles.push_back(g_pDataModel->CreateElement("DmElement", "element", file));
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("destroy", "destroy", 0);
	const DmElementHandle_t hDestroyed = handles.back();
	handles.pop_back();
	g_pDataModel->DestroyElement(hDestroyed);
	g_pDataModel->PopUndo();
	if (!g_pDataModel->IsHandleHidden(hDestroyed))
		state.SkipWithError("the destroyed element is not hidden");
	CDmElement* pEdited = g_pDataModel->GetElement(handles.front());
	int value = 0;
	for (auto _ : state)
	{
		g_pDataModel->PushUndo("edit", "edit", 0);
		pEdited->SetValue<int>("value", ++value);
		if (cycle == Cycle_t::EditThenAbort)
			g_pDataModel->AbortUndoableOperation();
		else
		{
			g_pDataModel->PopUndo();
			g_pDataModel->Undo();
		}
	}
	state.SetItemsProcessed(state.iterations());
	g_pDataModel->ClearUndo();
	g_pDataModel->SetUndoEnabled(false);
	for (DmElementHandle_t h : handles)
		g_pDataModel->DestroyElement(h);
	g_pDataModel->RemoveFileId(file);
	g_pDmElementFramework->FlushChanges();
}

void BM_EditThenUndo(benchmark::State& state)
{
	EditCycles(state, Cycle_t::EditThenUndo);
}
void BM_EditThenAbort(benchmark::State& state)
{
	EditCycles(state, Cycle_t::EditThenAbort);
}
} // namespace

BENCHMARK(BM_EditThenUndo)->RangeMultiplier(8)->Range(1 << 9, 1 << 18)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditThenAbort)->RangeMultiplier(8)->Range(1 << 9, 1 << 18)->Unit(benchmark::kMicrosecond);
