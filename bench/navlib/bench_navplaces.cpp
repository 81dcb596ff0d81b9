// The place block of a navigation file: range(0) distinct names, each known to a place-name table of as many names.
// Each name is found in the table and checked against the directory built so far; the time per name should stay
// flat as the table and the block grow.
#include <navlib/navfilereader.h>
#include <navlib/navplaces.h>

#include <benchmark/benchmark.h>

#include <string>

namespace
{
void BM_LoadPlaceDirectory(benchmark::State& state)
{
	const int names = int(state.range(0));
	NavPlaceNameTable_t table;
	std::string bytes;
	const uint16 count = uint16(names);
	bytes.append(reinterpret_cast<const char*>(&count), 2);
	for (int i = 0; i < names; ++i)
	{
		const std::string name = "Place" + std::to_string(i);
		table.Add(name.c_str());
		const uint16 length = uint16(name.size() + 1);
		bytes.append(reinterpret_cast<const char*>(&length), 2);
		bytes.append(name.c_str(), name.size() + 1);
	}
	bytes.push_back(0);
	NavPlaceDirectory_t directory;
	for (auto _ : state)
	{
		CNavFileReader reader(bytes.data(), uint32(bytes.size()));
		if (!LoadPlaceDirectory(directory, table, reader, 12))
			state.SkipWithError("load failed");
		benchmark::DoNotOptimize(directory.m_Places.Count());
	}
	state.SetItemsProcessed(state.iterations() * names);
}
BENCHMARK(BM_LoadPlaceDirectory)->ArgName("names")->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
} // namespace
