// One copy of n navigation nodes (n = 250 to 4,000) through the document's clone operation, each node naming the next
// by node id, as a user duplicates a walked route: the copies must name each other afterwards. The time per node
// shows whether following the node ids costs more as the copy grows.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include "kv3fgdtestsupport.h"

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapentity.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* kNavCopyBenchClasses = R"(
@PointClass = info_node_walk : "A walking node"
[
	nodeid(node_id) : "Node" : "0"
	next_node(node_dest) : "Next node"
]
)";

std::string g_NavCopyBenchDir;

void RemoveNavCopyBenchFiles()
{
	::rmdir((g_NavCopyBenchDir + "/maps").c_str());
	::rmdir(g_NavCopyBenchDir.c_str());
}

CMapDoc* NavCopyBenchDocument()
{
	static std::unique_ptr<CMapDoc> s_pDoc = []() -> std::unique_ptr<CMapDoc> {
		if (!StartMapDocBenchServices())
			return nullptr;
		auto* config = new CEditorGameConfig();
		if (!kv3fgdtest::LoadGameData(*config, kNavCopyBenchClasses).empty())
			return nullptr;
		SetActiveGameConfig(config);
		g_NavCopyBenchDir = MakeBenchTempDir("quarn_navnodecopy_bench");
		if (g_NavCopyBenchDir.empty() || ::mkdir((g_NavCopyBenchDir + "/maps").c_str(), 0700) != 0)
			return nullptr;
		std::atexit(RemoveNavCopyBenchFiles);
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!doc->NewMap((g_NavCopyBenchDir + "/maps/navcopy.zmap").c_str()))
			return nullptr;
		return doc;
	}();
	return s_pDoc.get();
}

void BM_NavigationNodesCopied(benchmark::State& state)
{
	CMapDoc* doc = NavCopyBenchDocument();
	if (!doc)
	{
		state.SkipWithError("no document");
		return;
	}
	const int count = int(state.range(0));
	CUtlVector<CMapNode*> inputs;
	for (int i = 0; i < count; ++i)
	{
		CMapEntity* node = CMapEntity::CreateNode(doc->GetFileId(), nullptr, __FILE__, __LINE__);
		doc->AddObject(node, nullptr);
		node->SetKeyValue("classname", "info_node_walk");
		inputs.AddToTail(node);
	}
	for (int i = 0; i < count; ++i)
		inputs[i]->AsMapEntity()->SetKeyValue("next_node", std::to_string(inputs[(i + 1) % count]->GetNodeID()).c_str());
	for (auto _ : state)
	{
		CUtlVector<CMapNode*> copies;
		CMapDoc::CloneObjects(doc, inputs, MAPDOC_CLONE_COPY_OF_SELECTION, nullptr, nullptr, &copies);
		state.PauseTiming();
		// The last copy names the first copy: the remap reached the whole ring.
		const char* last = copies.Count() == count ? copies[count - 1]->AsMapEntity()->GetKeyValue("next_node") : nullptr;
		if (!last || std::to_string(copies[0]->GetNodeID()) != last)
			state.SkipWithError("the copies do not name each other");
		doc->RemoveObjects(copies);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * count);
	doc->RemoveObjects(inputs);
}
BENCHMARK(BM_NavigationNodesCopied)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
} // namespace
