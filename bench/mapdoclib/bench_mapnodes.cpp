// 100,000 nodes (entity I/O nodes) made through their class descriptor and added under a world (ids, names, registries) with
// their bounds brought up to date, beside the floor: 100,000 data-model elements with the node's five element
// attributes, named and listed under one parent. Goal: within 3x.
// Then a save: the save hooks plus a binary write of that tree, beside the binary write of an equal tree of plain
// elements without hooks. Goal: within 2x.
#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int kNodeCount = 100000;
// Set BENCH_NODES to measure how the cost grows with the node count.
int NodeCount()
{
	static const int s_nCount = std::getenv("BENCH_NODES") ? std::atoi(std::getenv("BENCH_NODES")) : kNodeCount;
	return s_nCount;
}

void SetUpModel()
{
	static const bool s_bReady = [] {
		LoggingSystem_PushLoggingState(false, true);
		InstallDmElementFactories();
		g_pDataModel->SetUndoEnabled(false);
		InstallDmxEncodings();
		InstallDmxFormatUpdaters();
		return true;
	}();
	(void)s_bReady;
}

CMapWorld* BuildNodeTree()
{
	CMapWorld* world =
		g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
	CMapNode::InitWorldIdentity(world, nullptr);
	const CMapClassInfo& info = CMapEntityIONode::GetClassInfo();
	char name[32];
	for (int i = 0; i < NodeCount(); ++i)
	{
		CMapNode* node = info.CreateNode(DMFILEID_INVALID, __FILE__, __LINE__);
		std::snprintf(name, sizeof(name), "node%d", i);
		node->SetElementName(name);
		world->AddChild(node);
	}
	world->UpdateBounds(0);
	return world;
}

CDmElement* BuildElementTree()
{
	CDmElement* root = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "world"));
	CDmArrayRef<DmElementHandle_t> children(root, "children", true);
	char name[32];
	for (int i = 0; i < NodeCount(); ++i)
	{
		std::snprintf(name, sizeof(name), "node%d", i);
		CDmElement* element = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", name));
		element->SetValue<int>("nodeID", i + 2);
		element->SetValue<uint64>("referenceID", 0x10000ull + static_cast<uint64>(i));
		element->CreateAttribute("children", AT_ELEMENT_ARRAY);
		element->CreateAttribute("variableTargetKeys", AT_STRING_ARRAY);
		element->CreateAttribute("variableNames", AT_STRING_ARRAY);
		children.AddToTail(element->GetHandle());
	}
	return root;
}

void BM_NodesUnderAWorld(benchmark::State& state)
{
	SetUpModel();
	{
		CMapWorld* world = BuildNodeTree();
		const bool ok = world && world->GetChildCount() == NodeCount();
		if (world)
			world->DestroyElementTree(TD_ALL);
		if (!ok)
			return state.SkipWithError("the world does not hold every node");
	}
	for (auto _ : state)
	{
		CMapWorld* world = BuildNodeTree();
		benchmark::DoNotOptimize(world);
		state.PauseTiming();
		world->DestroyElementTree(TD_ALL);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * NodeCount());
}

void BM_Floor_ElementsWithFiveAttributes(benchmark::State& state)
{
	SetUpModel();
	for (auto _ : state)
	{
		CDmElement* root = BuildElementTree();
		benchmark::DoNotOptimize(root);
		state.PauseTiming();
		root->DestroyElementTree(TD_ALL);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * NodeCount());
}

void BM_SaveHooksAndBinaryWrite(benchmark::State& state)
{
	SetUpModel();
	CMapWorld* world = BuildNodeTree();
	size_t bytes = 0;
	for (auto _ : state)
	{
		CUtlBuffer buf;
		world->PreSaveToFile();
		const bool ok = g_pDmxFileIO->Serialize(buf, "binary", "dmx", world->GetHandle());
		world->PostSaveToFile();
		bytes = static_cast<size_t>(buf.TellMaxPut());
		if (!ok || bytes == 0)
		{
			state.SkipWithError("the save failed");
			break;
		}
	}
	state.counters["bytes"] = static_cast<double>(bytes);
	world->DestroyElementTree(TD_ALL);
}

void BM_Floor_BinaryWriteWithoutHooks(benchmark::State& state)
{
	SetUpModel();
	CDmElement* root = BuildElementTree();
	size_t bytes = 0;
	for (auto _ : state)
	{
		CUtlBuffer buf;
		const bool ok = g_pDmxFileIO->Serialize(buf, "binary", "dmx", root->GetHandle());
		bytes = static_cast<size_t>(buf.TellMaxPut());
		if (!ok || bytes == 0)
		{
			state.SkipWithError("the write failed");
			break;
		}
	}
	state.counters["bytes"] = static_cast<double>(bytes);
	root->DestroyElementTree(TD_ALL);
}
} // namespace

BENCHMARK(BM_NodesUnderAWorld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_ElementsWithFiveAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveHooksAndBinaryWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_BinaryWriteWithoutHooks)->Unit(benchmark::kMillisecond);
