// n entities added to a document one by one while one entity of the map shows a particle preview (a helper that acts
// when ticked), beside the floor: the same entities added with no helper alive. Each arrival tells the document of a
// new target name and ticks the helpers; a document that answers each by walking its whole world makes the time per
// entity grow with n.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/entities/particlehelper.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/nodes/mapworld.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string g_HelperBenchDir;

void RemoveHelperBenchFiles()
{
	::rmdir((g_HelperBenchDir + "/maps").c_str());
	::rmdir(g_HelperBenchDir.c_str());
}

CMapDoc* HelperBenchDocument()
{
	static std::unique_ptr<CMapDoc> s_pDoc = []() -> std::unique_ptr<CMapDoc> {
		if (!StartMapDocBenchServices())
			return nullptr;
		g_HelperBenchDir = MakeBenchTempDir("quarn_entityaddhelpers_bench");
		if (g_HelperBenchDir.empty() || ::mkdir((g_HelperBenchDir + "/maps").c_str(), 0700) != 0)
			return nullptr;
		std::atexit(RemoveHelperBenchFiles);
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!doc->NewMap((g_HelperBenchDir + "/maps/helpers.zmap").c_str()))
			return nullptr;
		return doc;
	}();
	return s_pDoc.get();
}

template <bool HELPER>
void BM_AddEntities(benchmark::State& state)
{
	CMapDoc* doc = HelperBenchDocument();
	if (!doc)
	{
		state.SkipWithError("no document");
		return;
	}
	const int count = static_cast<int>(state.range(0));
	CMapEntity* previewer = nullptr;
	if (HELPER)
	{
		previewer = CMapEntity::CreateNode(doc->GetFileId(), nullptr, __FILE__, __LINE__);
		previewer->SetKeyValue("classname", "info_particle_system");
		doc->AddObject(previewer, nullptr);
		CBaseHelper* helper = new CParticleHelper(nullptr, nullptr);
		previewer->AddHelpers(&helper, 1, doc);
	}
	for (auto _ : state)
	{
		state.PauseTiming();
		CMapNode* group = CMapGroup::GetClassInfo().CreateNode(doc->GetFileId(), __FILE__, __LINE__);
		doc->AddObject(group, nullptr);
		state.ResumeTiming();
		for (int i = 0; i < count; ++i)
		{
			CMapEntity* entity = CMapEntity::CreateNode(doc->GetFileId(), nullptr, __FILE__, __LINE__);
			entity->SetKeyValue("classname", "info_target");
			entity->SetKeyValue("targetname", ("e" + std::to_string(i)).c_str());
			doc->AddObject(entity, group);
		}
		state.PauseTiming();
		if (group->GetChildCount() != count)
			state.SkipWithError("the entities did not all arrive");
		doc->RemoveObject(group, 0);
		state.ResumeTiming();
	}
	if (previewer)
		doc->RemoveObject(previewer, 0);
	state.SetItemsProcessed(state.iterations() * int64(count));
}

void BM_AddEntitiesWithALiveHelper(benchmark::State& state) { BM_AddEntities<true>(state); }
// Floor: no helper alive, so no arrival walks the world.
void BM_AddEntitiesFloor(benchmark::State& state) { BM_AddEntities<false>(state); }
} // namespace

BENCHMARK(BM_AddEntitiesWithALiveHelper)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddEntitiesFloor)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
