// The large symbol table at several sizes (1 Ki, 64 Ki and 1 Mi names): interning new names into an empty table,
// interning names already there, finding present and absent names, and a batch intern of a file's string table.
// Each case sits beside a floor doing the same work with std::unordered_set<std::string>. The new-name cases also
// report the heap growth (mallinfo2) per name of building the table, the floor's figure including its strings.
//
// Instruction counts of one pass:
// valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*InternOnce*' (new and present names; or
// '*FindOnce*' for present and absent ones, '*InternBatchOnce*') symboltable_bench --benchmark_filter=<case>/65536
// --benchmark_min_time=0 (one pass: set-up is not counted; divide by the calls of the toggled function otherwise)
#include <plinth0/utlsymbollarge.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
size_t HeapInUse()
{
	const struct mallinfo2 info = mallinfo2();
	return info.uordblks + info.hblkhd;
}

// Names as an element file holds them: distinct, sharing a prefix, of 9 to 14 characters.
std::vector<std::string> MakeNames(int n, const char* prefix)
{
	std::vector<std::string> names(static_cast<size_t>(n));
	for (int i = 0; i < n; ++i)
		names[size_t(i)] = prefix + std::to_string(i);
	return names;
}

const std::vector<std::string>& Names(int n)
{
	static std::vector<std::string> s_Names;
	if (int(s_Names.size()) != n)
		s_Names = MakeNames(n, "element_");
	return s_Names;
}

const std::vector<std::string>& AbsentNames(int n)
{
	static std::vector<std::string> s_Names;
	if (int(s_Names.size()) != n)
		s_Names = MakeNames(n, "elements");
	return s_Names;
}

// Set-up of a case: not a call the instruction counts pick up.
void Fill(CUtlSymbolTableLarge& table, const std::vector<std::string>& names)
{
	for (const std::string& n : names)
		benchmark::DoNotOptimize(table.AddString(n.c_str(), int(n.size())));
}

// The timed passes: one for interning new or present names, one for finding present or absent ones (the linker
// folds identical copies into one, so separate copies would not keep their names).
__attribute__((noinline)) void InternOnce(CUtlSymbolTableLarge& table, const std::vector<std::string>& names)
{
	for (const std::string& n : names)
		benchmark::DoNotOptimize(table.AddString(n.c_str(), int(n.size())));
}

__attribute__((noinline)) void FindOnce(const CUtlSymbolTableLarge& table, const std::vector<std::string>& names)
{
	for (const std::string& n : names)
		benchmark::DoNotOptimize(table.Find(n.c_str(), int(n.size())));
}

__attribute__((noinline)) void InternBatchOnce(CUtlSymbolTableLarge& table, const std::vector<const char*>& texts,
	const std::vector<int>& lens, std::vector<CUtlSymbolLarge>& out)
{
	table.AddStrings(texts.data(), lens.data(), int(texts.size()), out.data());
	benchmark::DoNotOptimize(out.data());
}

void BM_Symbols_InternNew(benchmark::State& state)
{
	const std::vector<std::string>& names = Names(int(state.range(0)));
	double bytesPerName = 0.0;
	bool bFirst = true;
	for (auto _ : state)
	{
		const size_t before = HeapInUse();
		auto table = std::make_unique<CUtlSymbolTableLarge>();
		InternOnce(*table, names);
		if (bFirst)
			bytesPerName = double(HeapInUse() - before) / double(names.size());
		bFirst = false;
		state.PauseTiming();
		table.reset();
		state.ResumeTiming();
	}
	state.counters["bytes/name"] = bytesPerName;
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Floor_Set_InternNew(benchmark::State& state)
{
	const std::vector<std::string>& names = Names(int(state.range(0)));
	double bytesPerName = 0.0;
	bool bFirst = true;
	for (auto _ : state)
	{
		const size_t before = HeapInUse();
		auto set = std::make_unique<std::unordered_set<std::string>>();
		for (const std::string& n : names)
			benchmark::DoNotOptimize(&*set->insert(n).first);
		if (bFirst)
			bytesPerName = double(HeapInUse() - before) / double(names.size());
		bFirst = false;
		state.PauseTiming();
		set.reset();
		state.ResumeTiming();
	}
	state.counters["bytes/name"] = bytesPerName;
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Symbols_InternExisting(benchmark::State& state)
{
	const std::vector<std::string>& names = Names(int(state.range(0)));
	CUtlSymbolTableLarge table;
	Fill(table, names);
	for (auto _ : state)
		InternOnce(table, names);
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Symbols_FindPresent(benchmark::State& state)
{
	const std::vector<std::string>& names = Names(int(state.range(0)));
	CUtlSymbolTableLarge table;
	Fill(table, names);
	for (auto _ : state)
		FindOnce(table, names);
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Floor_Set_FindPresent(benchmark::State& state)
{
	const std::vector<std::string>& names = Names(int(state.range(0)));
	std::unordered_set<std::string> set(names.begin(), names.end());
	for (auto _ : state)
		for (const std::string& n : names)
			benchmark::DoNotOptimize(&*set.find(n));
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Symbols_FindAbsent(benchmark::State& state)
{
	const int n = int(state.range(0));
	const std::vector<std::string>& names = Names(n);
	CUtlSymbolTableLarge table;
	Fill(table, names);
	const std::vector<std::string>& absent = AbsentNames(n);
	for (auto _ : state)
		FindOnce(table, absent);
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Floor_Set_FindAbsent(benchmark::State& state)
{
	const int n = int(state.range(0));
	const std::vector<std::string>& names = Names(n);
	std::unordered_set<std::string> set(names.begin(), names.end());
	const std::vector<std::string>& absent = AbsentNames(n);
	for (auto _ : state)
		for (const std::string& a : absent)
			benchmark::DoNotOptimize(set.find(a) == set.end());
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// A file's string table into a table that already holds every other name of it: half hits, half new.
void BM_Symbols_InternBatch(benchmark::State& state)
{
	const std::vector<std::string>& names = Names(int(state.range(0)));
	std::vector<const char*> texts;
	std::vector<int> lens;
	std::vector<std::string> half;
	for (size_t i = 0; i < names.size(); ++i)
	{
		texts.push_back(names[i].c_str());
		lens.push_back(int(names[i].size()));
		if (i % 2 == 0)
			half.push_back(names[i]);
	}
	std::vector<CUtlSymbolLarge> out(names.size());
	for (auto _ : state)
	{
		state.PauseTiming();
		auto table = std::make_unique<CUtlSymbolTableLarge>();
		Fill(*table, half);
		state.ResumeTiming();
		InternBatchOnce(*table, texts, lens, out);
		state.PauseTiming();
		table.reset();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
} // namespace

BENCHMARK(BM_Symbols_InternNew)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor_Set_InternNew)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Symbols_InternExisting)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Symbols_FindPresent)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor_Set_FindPresent)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Symbols_FindAbsent)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor_Set_FindAbsent)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Symbols_InternBatch)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
