// The shader whitelist as a run asks it: the list file holds N old materials; N materials are converted, each asking
// the list for its shader first (every second one is listed, asked with the other separator and letter case). The
// list is read from its file before the timing of each iteration. Run at several sizes, the time per material (items
// per second) stays flat while a question does not walk the list.
#include "listbenchfolder.h"
#include <quarn1importlib/materialconversion.h>

#include <plinth0/logging.h>

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::string WhitelistedMaterial(int index)
{
	char name[96];
	std::snprintf(name, sizeof(name), "materials\\world\\set%02d\\wall%06d.zmt", index % 43, index);
	return name;
}

struct WhitelistBenchTree_t
{
	std::string m_Folder = MountListBenchFolder("whitelist_bench", "new/game", "GAME");
	bool m_bReady = !m_Folder.empty();

	// Nothing frees the conversion's run-wide state at the end: it is a static made after this tree and gone before it.
	CListBenchQuietLog m_QuietLog{m_bReady};

	// A list of the first count materials of every even index.
	void WriteList(int count) const
	{
		WriteListBenchFile(m_Folder + "/zmttozmat_whitelist.txt", "whitelist", count,
			[](int i) { return "\"" + WhitelistedMaterial(2 * i) + "\"\t\t\"vr_standard.zfx\""; });
	}
};

WhitelistBenchTree_t& WhitelistTree()
{
	static WhitelistBenchTree_t s_Tree;
	return s_Tree;
}

void BM_WhitelistQuestions(benchmark::State& state)
{
	WhitelistBenchTree_t& tree = WhitelistTree();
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
		std::string name = WhitelistedMaterial(i);
		for (char& c : name)
			c = c == '\\' ? '/' : char(std::toupper(static_cast<unsigned char>(c)));
		asked.push_back(std::move(name));
	}
	int found = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		ResetMaterialConversionState();
		LoadWhitelist(nullptr);
		state.ResumeTiming();
		found = 0;
		for (const std::string& name : asked)
			found += LoadWhitelist(name.c_str()) ? 1 : 0;
		benchmark::DoNotOptimize(found);
	}
	if (found != (count + 1) / 2)
		state.SkipWithError("the list answered wrongly");
	state.SetItemsProcessed(state.iterations() * count);
	state.counters["listed"] = count;
}
BENCHMARK(BM_WhitelistQuestions)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Unit(benchmark::kMillisecond);
} // namespace
