// The save of the per-placement data a document keeps: a world of N nodes (4,096 to 65,536; groups of 15 leaves)
// with a record for every fourth node, written into as many elements. The save asks the world once for the id list
// of every placement and looks each record's key up in that set, so the time per node should stay flat as N grows.
// Floor: the world's walk of the id lists alone, in the same run.
#include "../common/mapnodebenchmodel.h"
#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/nodes/mapworld.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kLeavesPerGroup = 15;

struct SaveWorld_t
{
	explicit SaveWorld_t(int count)
	{
		StartMapNodeBenchModel();
		m_pWorld =
			g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
		CMapNode::InitWorldIdentity(m_pWorld, nullptr);
		m_Doc.SetWorld(m_pWorld);
		m_Store.SetDocument(&m_Doc);
		CMapNode* group = nullptr;
		for (int i = 0; i < count; ++i)
		{
			CMapNode* node = CMapEntityIONode::GetClassInfo().CreateNode(DMFILEID_INVALID, __FILE__, __LINE__);
			if (i % (kLeavesPerGroup + 1) == 0)
			{
				m_pWorld->AddChild(node);
				group = node;
			}
			else
				group->AddChild(node);
			if (i % 4 == 0)
			{
				CNodeInstanceData* record = m_Store.GetOrCreate(node, CMapInstancePath());
				if (record)
					record->GetVertexColors().AddToTail(Vector4D(1.0f, 0.5f, 0.25f, 1.0f));
			}
		}
	}
	~SaveWorld_t()
	{
		m_Store.Clear();
		m_Doc.SetWorld(nullptr);
		m_pWorld->DestroyElementTree(TD_ALL);
	}
	static void Destroy(CUtlVector<DmElementHandle_t>& elements)
	{
		for (DmElementHandle_t handle : elements)
			g_pDataModel->DestroyElement(handle);
		elements.RemoveAll();
	}

	CMapDoc m_Doc;
	CNodeInstanceDataStore m_Store;
	CMapWorld* m_pWorld = nullptr;
};

void BM_NodeInstanceDataSave(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	SaveWorld_t model(count);
	CUtlVector<DmElementHandle_t> elements;
	model.m_Store.Save(&elements, false);
	const int written = elements.Count();
	SaveWorld_t::Destroy(elements);
	if (written != (count + 3) / 4 || model.m_Store.Count() != written)
	{
		state.SkipWithError("the save does not write one element per record");
		return;
	}
	for (auto _ : state)
	{
		model.m_Store.Save(&elements, false);
		benchmark::DoNotOptimize(elements.Count());
		SaveWorld_t::Destroy(elements);
	}
	state.SetItemsProcessed(state.iterations() * int64(count));
	state.counters["records"] = written;
}

void BM_IdListWalkFloor(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	SaveWorld_t model(count);
	for (auto _ : state)
	{
		CUtlVector<MapNodeIdList_t> keys;
		model.m_pWorld->CollectIdPaths(MapNodeIdList_t(), &keys, nullptr);
		benchmark::DoNotOptimize(keys.Count());
	}
	state.SetItemsProcessed(state.iterations() * int64(count));
}
} // namespace

BENCHMARK(BM_NodeInstanceDataSave)->RangeMultiplier(4)->Range(4096, 65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdListWalkFloor)->RangeMultiplier(4)->Range(4096, 65536)->Unit(benchmark::kMillisecond);
