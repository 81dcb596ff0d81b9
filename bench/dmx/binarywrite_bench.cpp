// The binary writer on a tree of N elements (1k to 256k) of 8 to 16 attributes each (numbers, vectors, strings, a
// short number array, a child list), written to memory, beside the floor: putting the same bytes into a buffer
// whose room is already made. The time per element (elements/s) at each size shows how the collection and write
// passes grow with the tree. Two layouts: the elements made in the order the walk meets them
// (a document built and saved), and made in a shuffled order, so neighbours in the tree are far apart in memory and
// in the handle table (a document edited for a long time).
#include "../common/dmxbenchservices.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>

#include <plinth0/utlbuffer.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr int kFanOut = 8; // children per element: a tree a few levels deep

// A root over count elements, each of 8 to 16 attributes; shuffled: made in an order unrelated to the tree's.
CDmElement* BuildTree(int count, bool shuffled)
{
	std::mt19937 rng(7);
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("binarywrite_bench.dmx");
	std::vector<CDmElement*> elements(size_t(count) + 1);
	std::vector<int> order(elements.size());
	for (size_t i = 0; i < order.size(); ++i)
		order[i] = static_cast<int>(i);
	if (shuffled)
		std::shuffle(order.begin() + 1, order.end(), rng);
	static const char* const kClasses[] = {"DmeNode", "DmeLight", "DmeMarker", "DmeGroup"};
	for (int i : order)
	{
		char name[32];
		std::snprintf(name, sizeof(name), "element%d", i);
		elements[size_t(i)] = g_pDataModel->GetElement(g_pDataModel->CreateElement(kClasses[i % 4], name, file));
	}
	for (size_t i = 0; i < elements.size(); ++i)
	{
		CDmElement* p = elements[i];
		const int extra = static_cast<int>(i % 9); // 8 to 16 attributes, the name and the child list among them
		p->SetValue<int>("index", static_cast<int>(i));
		p->SetValue<float>("weight", 0.5f * static_cast<float>(i));
		p->SetValue<Vec3D<float>>("origin", Vec3D<float>(float(i), 1.0f, 2.0f));
		p->SetValue<bool>("visible", (i & 1) != 0);
		p->SetValue("material", (i % 3) ? "materials/stone" : "materials/metal");
		char note[32];
		std::snprintf(note, sizeof(note), "note %zu", i);
		p->SetValue("comment", static_cast<const char*>(note));
		CDmArrayAttributeOp<int> ids(p->CreateAttribute("ids", AT_INT_ARRAY));
		for (int k = 0; k < 4; ++k)
			ids.InsertBefore(ids.Count(), static_cast<int>(i) * 4 + k);
		for (int k = 0; k < extra; ++k)
		{
			char attr[16];
			std::snprintf(attr, sizeof(attr), "extra%d", k);
			p->SetValue<float>(attr, float(k));
		}
		CDmArrayAttributeOp<DmElementHandle_t> children(p->CreateAttribute("children", AT_ELEMENT_ARRAY));
		for (size_t c = i * kFanOut + 1; c <= i * kFanOut + kFanOut && c < elements.size(); ++c)
			children.InsertBefore(children.Count(), elements[c]->GetHandle());
	}
	return elements[0];
}

bool Write(CUtlBuffer& buf, CDmElement* pRoot)
{
	return g_pDmxFileIO->Serialize(buf, "binary", "dmx", pRoot->GetHandle());
}

void BinaryWrite(benchmark::State& state, bool shuffled)
{
	StartDmxBenchServices();
	const int count = static_cast<int>(state.range(0));
	CDmElement* pRoot = BuildTree(count, shuffled);
	size_t bytes = 0;
	for (auto _ : state)
	{
		CUtlBuffer buf;
		if (!Write(buf, pRoot))
		{
			state.SkipWithError("the write failed");
			break;
		}
		bytes = static_cast<size_t>(buf.TellMaxPut());
	}
	state.SetItemsProcessed(state.iterations() * (count + 1));
	state.counters["MB"] = static_cast<double>(bytes) / 1e6;
	pRoot->DestroyElementTree(TD_ALL);
}

void BM_BinaryWriteTree(benchmark::State& state)
{
	BinaryWrite(state, false);
}

void BM_BinaryWriteShuffledTree(benchmark::State& state)
{
	BinaryWrite(state, true);
}

// The same bytes put into a buffer with its room made: what any writer of them pays at least.
void BM_Floor_PutWrittenBytes(benchmark::State& state)
{
	StartDmxBenchServices();
	const int count = static_cast<int>(state.range(0));
	CDmElement* pRoot = BuildTree(count, false);
	CUtlBuffer written;
	const bool ok = Write(written, pRoot);
	pRoot->DestroyElementTree(TD_ALL);
	if (!ok)
		return state.SkipWithError("the write failed");
	const int size = written.TellMaxPut();
	for (auto _ : state)
	{
		CUtlBuffer buf;
		buf.EnsureCapacity(size);
		buf.Put(written.Base(), size);
		benchmark::DoNotOptimize(buf.Base());
	}
	state.SetItemsProcessed(state.iterations() * (count + 1));
	state.counters["MB"] = static_cast<double>(size) / 1e6;
}

BENCHMARK(BM_BinaryWriteTree)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryWriteShuffledTree)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_PutWrittenBytes)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Unit(benchmark::kMillisecond);
} // namespace
