// One million elements with distinct names: create, find by id, set two attributes, destroy. The floor is a
// std::unordered_map from id to a plain record doing the same work. Counters: elements per second and bytes per
// element. The bytes are the heap growth (mallinfo2) over the create and set phases of a process's first pass: the
// data model's pools, tables and symbols are process-wide and kept after a pass, so a later pass would leave them
// out. It includes the interned names, as the floor's figure includes its name strings. The growth of each phase is
// given too: creation (the element, its name, the tables) and the two values set after it, and of the creation the
// tables' share and the names' text. The nanoseconds per element of each phase (create, find by id, set the two
// values, destroy) are those of the second, timed pass.
#include <datamodel/datamodel.h>
#include <datamodel/dmelementframework.h>

#include <plinth0/utlsymbollarge.h>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int ELEMENT_COUNT = 1000000;

size_t HeapInUse()
{
	const struct mallinfo2 info = mallinfo2();
	return info.uordblks + info.hblkhd;
}

DmElementId_t MakeId(int i)
{
	DmElementId_t id;
	std::memset(id.m_Value, 0, sizeof(id.m_Value));
	uint64 a = 0x9E3779B97F4A7C15ull * static_cast<uint64>(i + 1);
	uint64 b = static_cast<uint64>(i) ^ 0xD1B54A32D192ED03ull;
	std::memcpy(id.m_Value, &a, 8);
	std::memcpy(id.m_Value + 8, &b, 8);
	return id;
}

struct IdHash
{
	size_t operator()(const DmElementId_t& id) const
	{
		uint64 a;
		std::memcpy(&a, id.m_Value, 8);
		return static_cast<size_t>(a);
	}
};
struct IdEqual
{
	bool operator()(const DmElementId_t& a, const DmElementId_t& b) const
	{
		return std::memcmp(a.m_Value, b.m_Value, 16) == 0;
	}
};
struct PlainRecord_t
{
	std::string m_Name;
	int m_nCount = 0;
	float m_flWeight = 0.0f;
};

std::vector<std::string> MakeNames()
{
	std::vector<std::string> names(ELEMENT_COUNT);
	for (int i = 0; i < ELEMENT_COUNT; ++i)
		names[i] = "element_" + std::to_string(i); // distinct, as in a real file
	return names;
}

const std::vector<std::string>& Names()
{
	static const std::vector<std::string> s_Names = MakeNames();
	return s_Names;
}

std::vector<DmElementId_t> MakeIds()
{
	std::vector<DmElementId_t> ids(ELEMENT_COUNT);
	for (int i = 0; i < ELEMENT_COUNT; ++i)
		ids[i] = MakeId(i);
	return ids;
}

const std::vector<DmElementId_t>& Ids()
{
	static const std::vector<DmElementId_t> s_Ids = MakeIds();
	return s_Ids;
}

struct PassBytes_t
{
	double m_flTotal = 0.0;
	double m_flCreate = 0.0; // of the total, what creation took; the rest is the setting of the values
	// Of the creation, the data model's tables (handle tables and id map, capacity included) and the interned texts
	// (names with their hashes, not the symbol table's index): the rest is the element and attribute records, the
	// symbol index and the framework's change lists.
	double m_flTables = 0.0;
	double m_flSymbolText = 0.0;
};

// The phases of a pass, timed one after the other.
enum PassPhase_t
{
	PHASE_CREATE,
	PHASE_FIND,
	PHASE_SET,
	PHASE_DESTROY,
	PHASE_COUNT
};
const char* const PHASE_COUNTER_NAMES[PHASE_COUNT] = {"create ns/element", "find ns/element", "set ns/element",
	"destroy ns/element"};

struct PassTimes_t
{
	double m_flSeconds[PHASE_COUNT] = {};
};

class CPhaseClock
{
public:
	explicit CPhaseClock(PassTimes_t& times) : m_Times(times), m_Start(std::chrono::steady_clock::now()) {}
	void Restart() { m_Start = std::chrono::steady_clock::now(); }
	void EndPhase(PassPhase_t phase)
	{
		const auto now = std::chrono::steady_clock::now();
		m_Times.m_flSeconds[phase] = std::chrono::duration<double>(now - m_Start).count();
		m_Start = now;
	}

private:
	PassTimes_t& m_Times;
	std::chrono::steady_clock::time_point m_Start;
};

// What a pass writes besides its subject, made before the heap is first read: the growth is the data model's (or
// the map's) alone.
template <typename Found> struct PassBuffers_t
{
	std::vector<DmElementHandle_t> m_Handles = std::vector<DmElementHandle_t>(ELEMENT_COUNT);
	std::vector<Found*> m_Found = std::vector<Found*>(ELEMENT_COUNT);
};

// The work of one pass of each case: create, find, set (the bytes are taken after creating and after setting),
// then tear down.
void DataModelPass(PassBuffers_t<CDmElement>& buffers, PassBytes_t& bytes, PassTimes_t& times)
{
	const std::vector<std::string>& names = Names();
	const std::vector<DmElementId_t>& ids = Ids();
	std::vector<DmElementHandle_t>& handles = buffers.m_Handles;
	std::vector<CDmElement*>& found = buffers.m_Found;
	const size_t tablesBefore = g_pDataModel->GetTableMemory();
	const int textBefore = GetDmElementTypeSymbolMap().GetBytesUsed();
	const size_t before = HeapInUse();
	CPhaseClock clock(times);
	for (int i = 0; i < ELEMENT_COUNT; ++i)
		handles[i] = g_pDataModel->CreateElement("DmElement", names[i].c_str(), DMFILEID_INVALID, &ids[i]);
	clock.EndPhase(PHASE_CREATE);
	const size_t created = HeapInUse();
	bytes.m_flTables = static_cast<double>(g_pDataModel->GetTableMemory() - tablesBefore) / ELEMENT_COUNT;
	bytes.m_flSymbolText = static_cast<double>(GetDmElementTypeSymbolMap().GetBytesUsed() - textBefore) / ELEMENT_COUNT;
	clock.Restart();
	for (int i = 0; i < ELEMENT_COUNT; ++i)
		found[i] = g_pDataModel->GetElement(g_pDataModel->FindElementHandle(ids[i]));
	clock.EndPhase(PHASE_FIND);
	for (int i = 0; i < ELEMENT_COUNT; ++i)
	{
		found[i]->SetValue("count", i);
		found[i]->SetValue("weight", static_cast<float>(i) * 0.5f);
	}
	clock.EndPhase(PHASE_SET);
	bytes.m_flTotal = static_cast<double>(HeapInUse() - before) / ELEMENT_COUNT;
	bytes.m_flCreate = static_cast<double>(created - before) / ELEMENT_COUNT;
	clock.Restart();
	for (int i = 0; i < ELEMENT_COUNT; ++i)
		g_pDataModel->DestroyElement(handles[i]);
	g_pDmElementFramework->FlushChanges();
	clock.EndPhase(PHASE_DESTROY);
}

void PlainMapPass(PassBuffers_t<PlainRecord_t>& buffers, PassBytes_t& bytes, PassTimes_t& times)
{
	const std::vector<std::string>& names = Names();
	const std::vector<DmElementId_t>& ids = Ids();
	std::vector<PlainRecord_t*>& found = buffers.m_Found;
	const size_t before = HeapInUse();
	std::unordered_map<DmElementId_t, PlainRecord_t, IdHash, IdEqual> map;
	CPhaseClock clock(times);
	for (int i = 0; i < ELEMENT_COUNT; ++i)
		map.emplace(ids[i], PlainRecord_t{names[i], 0, 0.0f});
	clock.EndPhase(PHASE_CREATE);
	const size_t created = HeapInUse();
	clock.Restart();
	for (int i = 0; i < ELEMENT_COUNT; ++i)
		found[i] = &map.find(ids[i])->second;
	clock.EndPhase(PHASE_FIND);
	for (int i = 0; i < ELEMENT_COUNT; ++i)
	{
		found[i]->m_nCount = i;
		found[i]->m_flWeight = static_cast<float>(i) * 0.5f;
	}
	clock.EndPhase(PHASE_SET);
	bytes.m_flTotal = static_cast<double>(HeapInUse() - before) / ELEMENT_COUNT;
	bytes.m_flCreate = static_cast<double>(created - before) / ELEMENT_COUNT;
	clock.Restart();
	for (int i = 0; i < ELEMENT_COUNT; ++i)
		map.erase(ids[i]);
	clock.EndPhase(PHASE_DESTROY);
	benchmark::DoNotOptimize(map);
}

struct PassResult_t
{
	double m_flSeconds = 0.0; // the whole timed pass
	PassTimes_t m_Times;
	PassBytes_t m_Bytes;
};

// Runs two passes in a child forked from this process, which itself never makes an element or a record: every
// measured pass starts from the same heap, whichever case ran before it. The first pass gives the bytes (the heap
// growth of a process that has not made any yet); the second, timed, reuses what the first freed, as a tool does
// from its second file on. False when the child could not run.
template <typename Pass> bool RunInChild(Pass pass, PassResult_t& result)
{
	int fds[2];
	if (::pipe(fds) != 0)
		return false;
	const pid_t pid = ::fork();
	if (pid == 0)
	{
		::close(fds[0]);
		PassResult_t child;
		PassTimes_t ignored;
		pass(child.m_Bytes, ignored);
		PassBytes_t unused;
		const auto start = std::chrono::steady_clock::now();
		pass(unused, child.m_Times);
		child.m_flSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		const bool ok = ::write(fds[1], &child, sizeof(child)) == static_cast<ssize_t>(sizeof(child));
		::_exit(ok ? 0 : 1);
	}
	::close(fds[1]);
	bool ok = pid > 0 && ::read(fds[0], &result, sizeof(result)) == static_cast<ssize_t>(sizeof(result));
	::close(fds[0]);
	int status = 0;
	if (pid > 0)
		ok = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
	return ok;
}

template <typename Pass> void RunCase(benchmark::State& state, Pass pass)
{
	// Made before the fork, so no child pays for them and each reads the same pages.
	Names();
	Ids();
	PassResult_t result;
	PassTimes_t sum;
	for (auto _ : state)
	{
		if (!RunInChild(pass, result))
		{
			state.SkipWithError("the measuring child process failed");
			break;
		}
		state.SetIterationTime(result.m_flSeconds);
		for (int phase = 0; phase < PHASE_COUNT; ++phase)
			sum.m_flSeconds[phase] += result.m_Times.m_flSeconds[phase];
	}
	state.counters["elements/s"] =
		benchmark::Counter(static_cast<double>(ELEMENT_COUNT) * state.iterations(), benchmark::Counter::kIsRate);
	state.counters["bytes/element"] = result.m_Bytes.m_flTotal;
	state.counters["create bytes/element"] = result.m_Bytes.m_flCreate;
	state.counters["set bytes/element"] = result.m_Bytes.m_flTotal - result.m_Bytes.m_flCreate;
	state.counters["table bytes/element"] = result.m_Bytes.m_flTables;
	state.counters["name text bytes/element"] = result.m_Bytes.m_flSymbolText;
	const double perElement = 1e9 / (static_cast<double>(ELEMENT_COUNT) * static_cast<double>(state.iterations()));
	for (int phase = 0; phase < PHASE_COUNT; ++phase)
		state.counters[PHASE_COUNTER_NAMES[phase]] = sum.m_flSeconds[phase] * perElement;
}

void BM_DataModelElements(benchmark::State& state)
{
	RunCase(state, [](PassBytes_t& bytes, PassTimes_t& times) {
		g_pDataModel->SetUndoEnabled(false);
		PassBuffers_t<CDmElement> buffers;
		DataModelPass(buffers, bytes, times);
	});
}

void BM_PlainMapFloor(benchmark::State& state)
{
	RunCase(state, [](PassBytes_t& bytes, PassTimes_t& times) {
		PassBuffers_t<PlainRecord_t> buffers;
		PlainMapPass(buffers, bytes, times);
	});
}
} // namespace

// Each pass runs in a process of its own (see RunInChild), so the order of the cases does not matter.
BENCHMARK(BM_PlainMapFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_DataModelElements)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
