// Linking an instance to a map of nested maps: the top map holds W instances of a middle map, which holds W
// instances of a leaf map of one entity, so the entity is seen at W x W places through the new link (W from 8 to 64,
// 64 to 4,096 places). Each place has a stored record, so the link hands the document every place it registers.
// Every place is told once, so the time per place should stay flat as W grows. Beside it the floor: collecting the
// entity's places (CMapNode::GetInstancePaths) with the link in place.
#include "../common/mapdocbenchservices.h"
#include "benchinstance.h"
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/mapinstancepath.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
CMapGroup* AddGroup(CMapDoc* doc)
{
	CMapGroup* group = CreateMapGroup(doc->GetFileId(), "", __FILE__, __LINE__);
	doc->AddObject(group);
	return group;
}

struct Lattice_t
{
	std::unique_ptr<CMapDoc> m_pDoc;
	CMapInstance* m_pPlaced = nullptr;
	CMapNode* m_pTop = nullptr;
	CMapNode* m_pEmpty = nullptr;
	CMapNode* m_pEntity = nullptr;
	CMapInstancePath m_FirstPlace;
};

Lattice_t MakeLattice(int wide)
{
	Lattice_t lattice;
	lattice.m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	CMapDoc* doc = lattice.m_pDoc.get();
	if (!doc->NewMap("maps/presence_bench.zmap"))
		return Lattice_t{};
	CMapGroup* leaf = AddGroup(doc);
	CMapEntity* entity = CMapEntity::CreateNode(doc->GetFileId(), "", __FILE__, __LINE__);
	doc->AddObject(entity, leaf);
	CMapGroup* middle = AddGroup(doc);
	CMapGroup* top = AddGroup(doc);
	std::vector<CMapInstance*> ofMiddle, ofLeaf;
	for (int i = 0; i < wide; ++i)
	{
		ofLeaf.push_back(AddBenchInstance(doc, leaf, middle));
		ofMiddle.push_back(AddBenchInstance(doc, middle, top));
	}
	lattice.m_pTop = top;
	lattice.m_pEmpty = AddGroup(doc);
	// The records are keyed while the instance shows the lattice.
	lattice.m_pPlaced = AddBenchInstance(doc, top, nullptr);
	CNodeInstanceDataStore* store = doc->GetNodeInstanceDataStore();
	for (CMapInstance* a : ofMiddle)
	{
		for (CMapInstance* b : ofLeaf)
		{
			CMapInstancePath path;
			path.AddToTail(lattice.m_pPlaced);
			path.AddToTail(a);
			path.AddToTail(b);
			if (CNodeInstanceData* record = store->GetOrCreate(entity, path))
				record->GetVertexColors().AddToTail(Vector4D(0.5f, 0.5f, 0.5f, 1.0f));
			lattice.m_FirstPlace = lattice.m_FirstPlace.Count() ? lattice.m_FirstPlace : path;
		}
	}
	lattice.m_pEntity = entity;
	lattice.m_pPlaced->SetTarget(lattice.m_pEmpty);
	return lattice;
}

// The lattice of the case's width, or none (the case skipped with the reason).
Lattice_t MakeCaseLattice(benchmark::State& state)
{
	static const bool s_bReady = StartMapDocBenchServices();
	if (!s_bReady)
	{
		state.SkipWithError("no file system");
		return Lattice_t{};
	}
	Lattice_t lattice = MakeLattice(int(state.range(0)));
	if (!lattice.m_pDoc)
		state.SkipWithError("the document could not make a new map");
	return lattice;
}

void BM_LinkToALatticeOfNestedMaps(benchmark::State& state)
{
	const int wide = int(state.range(0));
	Lattice_t lattice = MakeCaseLattice(state);
	if (!lattice.m_pDoc)
		return;
	for (auto _ : state)
	{
		lattice.m_pPlaced->SetTarget(lattice.m_pTop);
		state.PauseTiming();
		lattice.m_pPlaced->SetTarget(lattice.m_pEmpty);
		state.ResumeTiming();
	}
	if (!lattice.m_pDoc->GetNodeInstanceDataStore()->WasHanded(lattice.m_pEntity, lattice.m_FirstPlace))
		state.SkipWithError("the link handed no record to the entity");
	state.counters["per_place"] = benchmark::Counter(double(wide) * wide,
		benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	lattice.m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();
}

void BM_CollectTheEntitysPlacesFloor(benchmark::State& state)
{
	const int wide = int(state.range(0));
	Lattice_t lattice = MakeCaseLattice(state);
	if (!lattice.m_pDoc)
		return;
	lattice.m_pPlaced->SetTarget(lattice.m_pTop);
	int count = 0;
	for (auto _ : state)
	{
		CUtlVector<CMapInstancePath> places;
		CMapNode::GetInstancePaths(lattice.m_pEntity, &places, 0);
		count = places.Count();
		benchmark::DoNotOptimize(places.Base());
	}
	if (count != wide * wide)
		state.SkipWithError("the entity is not seen at every place of the lattice");
	state.counters["per_place"] = benchmark::Counter(double(wide) * wide,
		benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	lattice.m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();
}
} // namespace

BENCHMARK(BM_CollectTheEntitysPlacesFloor)->RangeMultiplier(2)->Range(8, 64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkToALatticeOfNestedMaps)->RangeMultiplier(2)->Range(8, 64)->Unit(benchmark::kMicrosecond);
