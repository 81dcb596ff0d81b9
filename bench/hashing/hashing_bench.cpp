/*
 * Times hash functions over a 4 KiB block and hash containers over generated keys or names, with
 * standard library counterparts run on the same input for the block hash, the map and the symbol
 * table. Input is built before each timed loop from fixed formulas or a fixed seed, so both sides
 * of a pair do identical work and runs can be compared. Containers are built anew inside the loop,
 * so their growth and destruction are part of the measured time.
 */
#include <plinth0/crc32.h>
#include <plinth0/murmurhash.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlstringtoken.h>
#include <plinth0/utlsymbollarge.h>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
// The names are distinct and share a long prefix and suffix. The product is computed as int, which
// limits n to about 271,000; the largest caller passes 10000.
std::vector<std::string> MakeNames(int n)
{
	std::vector<std::string> names;
	names.reserve(n);
	for (int i = 0; i < n; ++i)
		names.push_back("models/props/crate_" + std::to_string(i * 7919) + ".vmdl");
	return names;
}

// The fixed seed gives the same keys on every run. Keys may repeat at large n; the maps store each
// key as its own value, so a repeat cannot change the checksum.
std::vector<uint32> MakeKeys(int n)
{
	std::mt19937 rng(1);
	std::vector<uint32> keys(n);
	for (uint32& k : keys)
		k = rng();
	return keys;
}

// Minor page faults of this process so far: fresh memory touched for the first time, which is what a map pays
// when its grown storage comes straight from the kernel instead of the heap.
long MinorFaults()
{
	rusage usage{};
	getrusage(RUSAGE_SELF, &usage);
	return usage.ru_minflt;
}

void BM_MurmurHash2_4KiB(benchmark::State& state)
{
	std::vector<char> data(4096, 'x');
	for (auto _ : state)
		benchmark::DoNotOptimize(MurmurHash2(data.data(), int(data.size()), 0x31415926u));
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
void BM_Floor_StdHash_4KiB(benchmark::State& state)
{
	std::string data(4096, 'x');
	for (auto _ : state)
		benchmark::DoNotOptimize(std::hash<std::string_view>()(data));
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
void BM_Crc32_4KiB(benchmark::State& state)
{
	std::vector<char> data(4096, 'x');
	for (auto _ : state)
		benchmark::DoNotOptimize(CRC32_ProcessSingleBuffer(data.data(), int(data.size())));
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// The mask wraps the index, so call 1024 takes name 0 again. It works because 1024 is a power of
// two; another name count needs another way to wrap.
void BM_StringToken(benchmark::State& state)
{
	const std::vector<std::string> names = MakeNames(1024);
	size_t i = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(CUtlStringToken(names[i++ & 1023].c_str()).GetHashCode());
}

void BM_HashMap_InsertFind(benchmark::State& state)
{
	const std::vector<uint32> keys = MakeKeys(int(state.range(0)));
	// Read after the keys are built, so the pages they touch are not charged to the map.
	const long faultsBefore = MinorFaults();
	for (auto _ : state)
	{
		CUtlHashMap<uint32, uint32> map;
		for (uint32 k : keys)
			map.Insert(k, k);
		uint32 sum = 0;
		// Each key was inserted above, so every lookup is a hit and its result can be used without
		// a check.
		for (uint32 k : keys)
			sum += map.Element(map.Find(k));
		benchmark::DoNotOptimize(sum);
	}
	state.counters["faults_per_build"] =
	    double(MinorFaults() - faultsBefore) / double(state.iterations() ? state.iterations() : 1);
	// One item is a key inserted and then found, not two operations.
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
void BM_Floor_UnorderedMap_InsertFind(benchmark::State& state)
{
	const std::vector<uint32> keys = MakeKeys(int(state.range(0)));
	const long faultsBefore = MinorFaults();
	for (auto _ : state)
	{
		std::unordered_map<uint32, uint32> map;
		for (uint32 k : keys)
			map.emplace(k, k);
		uint32 sum = 0;
		for (uint32 k : keys)
			sum += map.find(k)->second;
		benchmark::DoNotOptimize(sum);
	}
	state.counters["faults_per_build"] =
	    double(MinorFaults() - faultsBefore) / double(state.iterations() ? state.iterations() : 1);
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// The first pass adds new names to an empty table and the second adds them again, when all are
// present. The item count is therefore doubled: 10000 names give 20000 items per iteration.
void BM_SymbolTableLarge_Intern(benchmark::State& state)
{
	const std::vector<std::string> names = MakeNames(int(state.range(0)));
	for (auto _ : state)
	{
		CUtlSymbolTableLarge table;
		for (const std::string& n : names)
			benchmark::DoNotOptimize(table.AddString(n.c_str(), int(n.size())));
		for (const std::string& n : names)
			benchmark::DoNotOptimize(table.AddString(n.c_str(), int(n.size())));
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}
void BM_Floor_UnorderedSet_Intern(benchmark::State& state)
{
	const std::vector<std::string> names = MakeNames(int(state.range(0)));
	for (auto _ : state)
	{
		std::unordered_set<std::string> table;
		for (const std::string& n : names)
			benchmark::DoNotOptimize(&*table.insert(n).first);
		for (const std::string& n : names)
			benchmark::DoNotOptimize(&*table.insert(n).first);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}
} // namespace

BENCHMARK(BM_MurmurHash2_4KiB);
BENCHMARK(BM_Floor_StdHash_4KiB);
BENCHMARK(BM_Crc32_4KiB);
BENCHMARK(BM_StringToken);
BENCHMARK(BM_HashMap_InsertFind)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor_UnorderedMap_InsertFind)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SymbolTableLarge_Intern)->Arg(10000);
BENCHMARK(BM_Floor_UnorderedSet_Intern)->Arg(10000);
