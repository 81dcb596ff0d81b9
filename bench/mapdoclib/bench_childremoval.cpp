// A world of N children (1,000 to 64,000) cleared one child at a time through RemoveChild, first child first and
// last child first, as a tile grid or a large group is emptied; beside it the floor, the same children dropped from
// the list in one array clear. Time per child should stay flat as N grows while a removal does not search or shift
// the whole list.
#include "../common/mapnodebenchmodel.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/nodes/mapworld.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
struct ChildWorld_t
{
	CMapWorld* m_pWorld = nullptr;
	std::vector<CMapNode*> m_Children;
};

ChildWorld_t MakeChildWorld(int count)
{
	StartMapNodeBenchModel();
	ChildWorld_t out;
	out.m_pWorld =
		g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
	CMapNode::InitWorldIdentity(out.m_pWorld, nullptr);
	out.m_Children.reserve(count);
	for (int i = 0; i < count; ++i)
	{
		CMapNode* node = CMapEntityIONode::GetClassInfo().CreateNode(DMFILEID_INVALID, __FILE__, __LINE__);
		out.m_pWorld->AddChild(node);
		out.m_Children.push_back(node);
	}
	return out;
}

void DestroyChildWorld(ChildWorld_t& model)
{
	for (CMapNode* child : model.m_Children)
		g_pDataModel->DestroyElement(child->GetHandle());
	g_pDataModel->DestroyElement(model.m_pWorld->GetHandle());
}

template <bool LAST_FIRST>
void BM_RemoveChildrenOneByOne(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		ChildWorld_t model = MakeChildWorld(count);
		state.ResumeTiming();
		for (int i = 0; i < count; ++i)
			model.m_pWorld->RemoveChild(model.m_Children[LAST_FIRST ? count - 1 - i : i], true);
		state.PauseTiming();
		if (model.m_pWorld->GetChildCount() != 0)
			state.SkipWithError("children left after removal");
		DestroyChildWorld(model);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * int64(count));
}

void BM_RemoveChildrenFirstToLast(benchmark::State& state) { BM_RemoveChildrenOneByOne<false>(state); }
void BM_RemoveChildrenLastToFirst(benchmark::State& state) { BM_RemoveChildrenOneByOne<true>(state); }

// Floor: the same list emptied by one clear of the "children" array, without the per-child world and parent steps.
void BM_ClearChildListFloor(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		ChildWorld_t model = MakeChildWorld(count);
		CDmElementArrayRef children(model.m_pWorld, "children");
		state.ResumeTiming();
		children.RemoveAll();
		state.PauseTiming();
		if (model.m_pWorld->GetChildCount() != 0)
			state.SkipWithError("children left after clear");
		DestroyChildWorld(model);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * int64(count));
}
} // namespace

BENCHMARK(BM_RemoveChildrenFirstToLast)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveChildrenLastToFirst)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearChildListFloor)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond);
