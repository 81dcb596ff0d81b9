// The handle set of a file record: cost per insert of a file's elements by how their indices are spread.
// "Plain": the file holds a dense run of N indices and gets N more that continue the run. "Wrapped": the file holds
// the same run and gets N more whose indices sit one large power of two above it (elements made after the element
// table has grown, or indices reused after other files were freed), so under a hash that keeps only the low bits of
// the index they fold onto the run. "Reused": the run's indices are removed and come back under a new serial, as an
// unload and reload of the file does. Each iteration builds a fresh set; the counter is inserts per second (the
// removals of "Reused" are counted too). The floor is std::unordered_set doing the same inserts in the same run.
#include <datamodel/dmfilerecord.h>

#include <benchmark/benchmark.h>

#include <unordered_set>
#include <vector>

namespace
{
constexpr uint32 SERIAL_SHIFT = 23;
constexpr uint32 WRAP_OFFSET = 1u << 22;

enum Pattern_t
{
	PATTERN_PLAIN,
	PATTERN_WRAPPED,
	PATTERN_REUSED,
};

// The handles of one pass, in the order they are inserted; removals are the first N handles again.
std::vector<DmElementHandle_t> SecondHalf(Pattern_t pattern, uint32 n)
{
	std::vector<DmElementHandle_t> handles;
	handles.reserve(n);
	for (uint32 i = 0; i < n; ++i)
	{
		switch (pattern)
		{
		case PATTERN_PLAIN: handles.push_back(static_cast<DmElementHandle_t>(n + i)); break;
		case PATTERN_WRAPPED: handles.push_back(static_cast<DmElementHandle_t>(WRAP_OFFSET + i)); break;
		case PATTERN_REUSED: handles.push_back(static_cast<DmElementHandle_t>(i | (1u << SERIAL_SHIFT))); break;
		}
	}
	return handles;
}

void RunOurs(benchmark::State& state, Pattern_t pattern)
{
	const uint32 n = static_cast<uint32>(state.range(0));
	const std::vector<DmElementHandle_t> second = SecondHalf(pattern, n);
	int64_t operations = 0;
	for (auto _ : state)
	{
		CDmElementHandleHashSet set;
		for (uint32 i = 0; i < n; ++i)
			set.Insert(static_cast<DmElementHandle_t>(i));
		if (pattern == PATTERN_REUSED)
			for (uint32 i = 0; i < n; ++i)
				set.Remove(static_cast<DmElementHandle_t>(i));
		for (DmElementHandle_t h : second)
			set.Insert(h);
		const int expected = pattern == PATTERN_REUSED ? static_cast<int>(n) : static_cast<int>(2 * n);
		if (set.Count() != expected)
		{
			state.SkipWithError("the set lost or doubled handles");
			return;
		}
		benchmark::DoNotOptimize(set.SlotCount());
		operations += pattern == PATTERN_REUSED ? 3 * n : 2 * n;
	}
	state.SetItemsProcessed(operations);
}

void RunFloor(benchmark::State& state, Pattern_t pattern)
{
	const uint32 n = static_cast<uint32>(state.range(0));
	const std::vector<DmElementHandle_t> second = SecondHalf(pattern, n);
	int64_t operations = 0;
	for (auto _ : state)
	{
		std::unordered_set<DmElementHandle_t> set;
		for (uint32 i = 0; i < n; ++i)
			set.insert(static_cast<DmElementHandle_t>(i));
		if (pattern == PATTERN_REUSED)
			for (uint32 i = 0; i < n; ++i)
				set.erase(static_cast<DmElementHandle_t>(i));
		for (DmElementHandle_t h : second)
			set.insert(h);
		const size_t expected = pattern == PATTERN_REUSED ? n : 2 * n;
		if (set.size() != expected)
		{
			state.SkipWithError("the floor lost or doubled handles");
			return;
		}
		benchmark::DoNotOptimize(set.bucket_count());
		operations += pattern == PATTERN_REUSED ? 3 * n : 2 * n;
	}
	state.SetItemsProcessed(operations);
}

void BM_FileSetPlain(benchmark::State& state) { RunOurs(state, PATTERN_PLAIN); }
void BM_FileSetWrapped(benchmark::State& state) { RunOurs(state, PATTERN_WRAPPED); }
void BM_FileSetReused(benchmark::State& state) { RunOurs(state, PATTERN_REUSED); }
void BM_FloorPlain(benchmark::State& state) { RunFloor(state, PATTERN_PLAIN); }
void BM_FloorWrapped(benchmark::State& state) { RunFloor(state, PATTERN_WRAPPED); }
void BM_FloorReused(benchmark::State& state) { RunFloor(state, PATTERN_REUSED); }
} // namespace

// Sizes of a small prop file up to a large map's worth of elements in one file.
#define FILESET_SIZES RangeMultiplier(8)->Range(1 << 10, 1 << 19)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_FileSetPlain)->FILESET_SIZES;
BENCHMARK(BM_FloorPlain)->FILESET_SIZES;
BENCHMARK(BM_FileSetWrapped)->FILESET_SIZES;
BENCHMARK(BM_FloorWrapped)->FILESET_SIZES;
BENCHMARK(BM_FileSetReused)->FILESET_SIZES;
BENCHMARK(BM_FloorReused)->FILESET_SIZES;
