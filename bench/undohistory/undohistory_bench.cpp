// Destroying objects that the history still names, one by one, costs a look-up of the object's own records: the cost
// per object stays flat as the step (and the document) grows. The floor records the same objects and lets the step go
// whole.
#include <toolutils2/undohistory.h>
#include <toolutils2/undoable.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
class CUndoBenchObject final : public IUndoable
{
public:
	IUndoable* CreateUndoCopy() override { return nullptr; }
	void RestoreFromUndoCopy(IUndoable*) override {}
	void DestroyUndoable(bool) override {}
	void AddUndoRef() override { ++m_nRefs; }
	void ReleaseUndoRef() override { --m_nRefs; }
	void SetHeldByHistory(bool) override {}
	void OnUndoRestored() override {}
	bool CanRecordUndo() override { return true; }
	IUndoable* GetUndoParent() override { return m_pParent; }
	void AttachToUndoParent(IUndoable*) override {}
	int32 GetUndoIndex() override { return -1; }
	void MarkUndoableModified() override {}
	IUndoable* m_pParent = nullptr;
	int m_nRefs = 0;
};

// n objects under one parent, each created and changed in one step of a history 10 steps deep.
void RecordStep(CUndoHistory& history, std::vector<CUndoBenchObject>& objects, CUndoBenchObject& parent)
{
	history.BeginGroup("bench");
	for (CUndoBenchObject& object : objects)
	{
		object.m_pParent = &parent;
		history.RecordCreated(&object);
		history.RecordModified(&object);
	}
}

void BM_DestroyNamedObjectsOneByOne(benchmark::State& state)
{
	const int n = int(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		{
			std::vector<CUndoBenchObject> objects(static_cast<size_t>(n));
			CUndoBenchObject parent;
			CUndoHistory history(0, 10);
			RecordStep(history, objects, parent);
			state.ResumeTiming();
			for (CUndoBenchObject& object : objects)
				CUndoHistory::ForgetDestroyedObject(&object);
			benchmark::DoNotOptimize(history.GetGroup(0)->GetRecordCount());
			state.PauseTiming();
		}
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * n);
	state.SetComplexityN(n);
}
BENCHMARK(BM_DestroyNamedObjectsOneByOne)->RangeMultiplier(4)->Range(256, 16384)->Complexity();

void BM_FloorRecordAndLetGo(benchmark::State& state)
{
	const int n = int(state.range(0));
	for (auto _ : state)
	{
		std::vector<CUndoBenchObject> objects(static_cast<size_t>(n));
		CUndoBenchObject parent;
		CUndoHistory history(0, 10);
		RecordStep(history, objects, parent);
		history.SetEnabled(false);
		benchmark::DoNotOptimize(history.GetGroupCount());
	}
	state.SetItemsProcessed(state.iterations() * n);
	state.SetComplexityN(n);
}
BENCHMARK(BM_FloorRecordAndLetGo)->RangeMultiplier(4)->Range(256, 16384)->Complexity();
} // namespace

BENCHMARK_MAIN();
