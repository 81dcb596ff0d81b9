// A patch material whose insert section holds N keys, applied to the material it includes, which holds N keys of its
// own: every second inserted key replaces one of them (named in another letter case), the others are added. Beside
// it, the floor: reading and parsing the included file alone, which the patch step does as well. Run at several
// sizes, the time per inserted key stays flat while no key is looked for through the whole material.
#include "listbenchfolder.h"
#include <quarn1importlib/materialconversion.h>

#include <plinth0/keyvalues.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace
{
std::string KeyName(int index, bool upper)
{
	char name[32];
	std::snprintf(name, sizeof(name), upper ? "$PARAM%06d" : "$param%06d", index);
	return name;
}

struct PatchBenchTree_t
{
	std::string m_Folder = MountListBenchFolder("patchinsert_bench", "old/game", "IMPORT_GAME");
	bool m_bReady = !m_Folder.empty();
	CListBenchQuietLog m_QuietLog{m_bReady};

	// The included material: keys 0, 2, 4 ... of twice the count, so inserted keys of even index replace them.
	void WriteIncluded(int count) const
	{
		std::filesystem::create_directories(m_Folder + "/materials");
		WriteListBenchFile(m_Folder + "/materials/base.zmt", "VertexLitGeneric", count,
			[](int i) { return "\"" + KeyName(2 * i, false) + "\"\t\t\"1\""; });
	}
};

// Writes the included material of the case's count; false (the case skipped) when the tree could not be made.
bool WriteIncludedFor(benchmark::State& state, int count)
{
	static PatchBenchTree_t s_Tree;
	if (!s_Tree.m_bReady)
	{
		state.SkipWithError("the bench tree could not be made");
		return false;
	}
	s_Tree.WriteIncluded(count);
	return true;
}

KeyValues* MakePatch(int count)
{
	KeyValues* patch = new KeyValues("patch");
	patch->SetString("include", "materials/base.zmt");
	KeyValues* insert = patch->FindKey("insert", true);
	for (int i = 0; i < count; ++i)
		insert->SetString(KeyName(i, true).c_str(), "2");
	return patch;
}

void BM_PatchInsert(benchmark::State& state)
{
	const int count = int(state.range(0));
	if (!WriteIncludedFor(state, count))
		return;
	int keys = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		KeyValues* patch = MakePatch(count);
		state.ResumeTiming();
		KeyValues* material = ProcessIncludes(patch);
		state.PauseTiming();
		keys = 0;
		for (KeyValues* key = material ? material->GetFirstSubKey() : nullptr; key; key = key->GetNextKey())
			keys += std::string(key->GetString()) == "2" ? 1 : 0;
		if (material)
			material->deleteThis();
		state.ResumeTiming();
	}
	// count / 2 replaced and count / 2 added keys hold the inserted value.
	if (keys != count)
		state.SkipWithError("the patch was applied wrongly");
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PatchInsert)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond);

// The floor: the included file read and parsed, as the patch step reads it.
void BM_PatchIncludedFileLoad(benchmark::State& state)
{
	const int count = int(state.range(0));
	if (!WriteIncludedFor(state, count))
		return;
	for (auto _ : state)
	{
		KeyValues* material = new KeyValues("material");
		benchmark::DoNotOptimize(material->LoadFromFile(g_pFullFileSystem, "materials/base.zmt", "IMPORT_GAME"));
		material->deleteThis();
	}
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PatchIncludedFileLoad)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond);
} // namespace
