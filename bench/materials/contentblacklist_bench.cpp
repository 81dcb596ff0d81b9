// The content blacklist as a run asks it: the blacklist file lists N source images; N source images are asked about,
// each once (every second one is listed, asked with the other separator and letter case). The list is read from its
// file before the timing of each iteration. Run at several sizes, the time per question (items per second) stays flat
// while a question does not walk the list. The images are PNGs, for which no revision-control check follows the list.
// The floor: the same questions answered by a plain hash set of the listed paths, after the same separator and letter
// case folding.
#include "listbenchfolder.h"
#include <quarn1importlib/sourceimages.h>

#include <plinth0/logging.h>

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
std::string SourceImage(int index)
{
	char name[96];
	std::snprintf(name, sizeof(name), "materialsrc/world/set%02d/wall%06d.png", index % 43, index);
	return name;
}

// The images asked about: each of the first count, with the other separator and in upper case.
std::vector<std::string> AskedImages(int count)
{
	std::vector<std::string> asked;
	for (int i = 0; i < count; ++i)
	{
		std::string name = SourceImage(i);
		for (char& c : name)
			c = c == '/' ? '\\' : char(std::toupper(static_cast<unsigned char>(c)));
		asked.push_back(std::move(name));
	}
	return asked;
}

struct BlacklistBenchTree_t
{
	std::string m_Folder = MountListBenchFolder("contentblacklist_bench", "new/game", "GAME");
	bool m_bReady = !m_Folder.empty();

	CListBenchQuietLog m_QuietLog{m_bReady};

	// A blacklist of the first count images of every even index.
	void WriteList(int count) const
	{
		std::ofstream out(m_Folder + "/quarn1import_blacklist.txt", std::ios::trunc);
		out << "\"blacklist\"\n{\n\t\"contentblacklist\"\n\t{\n";
		for (int i = 0; i < count; ++i)
			out << "\t\t\"file\"\t\"" << SourceImage(2 * i) << "\"\n";
		out << "\t}\n}\n";
	}
};

BlacklistBenchTree_t& BlacklistTree()
{
	static BlacklistBenchTree_t s_Tree;
	return s_Tree;
}

void BM_ContentBlacklistQuestions(benchmark::State& state)
{
	BlacklistBenchTree_t& tree = BlacklistTree();
	if (!tree.m_bReady)
	{
		state.SkipWithError("the bench tree could not be made");
		return;
	}
	const int count = int(state.range(0));
	tree.WriteList(count);
	const std::vector<std::string> asked = AskedImages(count);
	int listed = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		FreeContentBlacklist();
		IsContentBlacklisted("materialsrc/none.png");
		state.ResumeTiming();
		listed = 0;
		for (const std::string& name : asked)
			listed += IsContentBlacklisted(name.c_str()) ? 1 : 0;
		benchmark::DoNotOptimize(listed);
	}
	FreeContentBlacklist();
	if (listed != (count + 1) / 2)
		state.SkipWithError("the list answered wrongly");
	state.SetItemsProcessed(state.iterations() * count);
	state.counters["listed"] = count;
}
void BM_ContentBlacklistFloor(benchmark::State& state)
{
	const int count = int(state.range(0));
	std::unordered_set<std::string> listedPaths;
	for (int i = 0; i < count; ++i)
		listedPaths.insert(SourceImage(2 * i));
	const std::vector<std::string> asked = AskedImages(count);
	int listed = 0;
	for (auto _ : state)
	{
		listed = 0;
		for (const std::string& name : asked)
		{
			std::string key = name;
			for (char& c : key)
				c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
			listed += listedPaths.count(key) ? 1 : 0;
		}
		benchmark::DoNotOptimize(listed);
	}
	if (listed != (count + 1) / 2)
		state.SkipWithError("the floor answered wrongly");
	state.SetItemsProcessed(state.iterations() * count);
	state.counters["listed"] = count;
}
BENCHMARK(BM_ContentBlacklistFloor)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ContentBlacklistQuestions)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Unit(benchmark::kMillisecond);
} // namespace
