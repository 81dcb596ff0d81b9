// The morph material list as a run asks it: the list file holds N new materials; N materials are converted, each
// asking whether it is in the list (every second one is, written in another letter case), and N / 8 further
// materials are added to it in memory. The list is read from its file before the timing of each iteration. Run at
// several sizes, the time per material (items per second) stays flat while a question does not walk the list.
#include "listbenchfolder.h"
#include <quarn1importlib/morphlist.h>

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::string MorphMaterialName(int index)
{
	char name[96];
	std::snprintf(name, sizeof(name), "materials\\models\\set%02d\\body%06d.zmat", index % 41, index);
	return name;
}

struct MorphBenchTree_t
{
	std::string m_Folder = MountListBenchFolder("morphlist_bench", "new/content", "EXPORT_CONTENT");
	bool m_bReady = !m_Folder.empty();

	~MorphBenchTree_t() { FreeMorphList(); }
	// A list file of the first count materials of every even index.
	void WriteList(int count) const
	{
		WriteListBenchFile(m_Folder + "/morph_zmat_list.txt", "morph_manifest", count,
			[](int i) { return "\"file\"\t\t\"" + MorphMaterialName(2 * i) + "\""; });
	}
};

MorphBenchTree_t& MorphTree()
{
	static MorphBenchTree_t s_Tree;
	return s_Tree;
}

void BM_MorphListQuestions(benchmark::State& state)
{
	MorphBenchTree_t& tree = MorphTree();
	if (!tree.m_bReady)
	{
		state.SkipWithError("the bench tree could not be made");
		return;
	}
	const int count = int(state.range(0));
	tree.WriteList(count);
	std::vector<std::string> asked;
	for (int i = 0; i < count; ++i)
	{
		std::string name = MorphMaterialName(i);
		if (i % 4 == 0)
			for (char& c : name)
				c = char(std::toupper(static_cast<unsigned char>(c)));
		asked.push_back(std::move(name));
	}
	std::vector<std::string> added;
	for (int i = 0; i < count / 8; ++i)
		added.push_back(MorphMaterialName(2 * count + i));
	int found = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		FreeMorphList();
		LoadMorphList();
		state.ResumeTiming();
		found = 0;
		for (const std::string& name : asked)
			found += IsInMorphList(name.c_str()) ? 1 : 0;
		for (const std::string& name : added)
			AddToMorphList(name.c_str(), nullptr, false);
		benchmark::DoNotOptimize(found);
	}
	// Of materials 0 to count - 1, the even ones below 2 x count are listed.
	if (found != (count + 1) / 2 || added.empty() || !IsInMorphList(added.back().c_str()))
		state.SkipWithError("the list answered wrongly");
	state.SetItemsProcessed(state.iterations() * count);
	state.counters["listed"] = count;
}
BENCHMARK(BM_MorphListQuestions)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Unit(benchmark::kMillisecond);
} // namespace
