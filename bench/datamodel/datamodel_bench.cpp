// One million elements with distinct names: create, find by id, set two attributes, destroy. The floor is a
// std::unordered_map from id to a plain record doing the same work. Counters: elements per second and bytes per
// element. The bytes are the heap growth (mallinfo2) over the create and set phases, measured in a forked child
// before this process has made any element: the data model's pools, tables and symbols are process-wide and kept
// after a pass, so a figure taken in a process that ran a pass before would leave them out. It includes the
// interned names, as the floor's figure includes its name strings.
#include <datamodel/datamodel.h>
#include <datamodel/dmelementframework.h>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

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

void CreateAndSet(std::vector<DmElementHandle_t>& handles)
{
	const std::vector<std::string>& names = Names();
	const std::vector<DmElementId_t>& ids = Ids();
	for (int i = 0; i < ELEMENT_COUNT; ++i)
		handles[i] = g_pDataModel->CreateElement("DmElement", names[i].c_str(), DMFILEID_INVALID, &ids[i]);
	for (int i = 0; i < ELEMENT_COUNT; ++i)
	{
		CDmElement* pElement = g_pDataModel->GetElement(g_pDataModel->FindElementHandle(ids[i]));
		pElement->SetValue("count", i);
		pElement->SetValue("weight", static_cast<float>(i) * 0.5f);
	}
}

// Heap bytes per element of the create and set phases in a child process forked before this process made any
// element, or a negative value when the child could not run.
double MeasureFreshProcessBytes()
{
	int fds[2];
	if (::pipe(fds) != 0)
		return -1.0;
	const pid_t pid = ::fork();
	if (pid == 0)
	{
		::close(fds[0]);
		g_pDataModel->SetUndoEnabled(false);
		std::vector<DmElementHandle_t> handles(ELEMENT_COUNT);
		const size_t before = HeapInUse();
		CreateAndSet(handles);
		const double bytes = static_cast<double>(HeapInUse() - before) / ELEMENT_COUNT;
		const bool ok = ::write(fds[1], &bytes, sizeof(bytes)) == static_cast<ssize_t>(sizeof(bytes));
		::_exit(ok ? 0 : 1);
	}
	::close(fds[1]);
	double bytes = -1.0;
	if (pid < 0 || ::read(fds[0], &bytes, sizeof(bytes)) != static_cast<ssize_t>(sizeof(bytes)))
		bytes = -1.0;
	::close(fds[0]);
	if (pid > 0)
		::waitpid(pid, nullptr, 0);
	return bytes;
}

double FreshProcessBytes()
{
	static const double s_Bytes = MeasureFreshProcessBytes();
	return s_Bytes;
}

void BM_DataModelElements(benchmark::State& state)
{
	Names();
	Ids();
	const double bytesPerElement = FreshProcessBytes();
	g_pDataModel->SetUndoEnabled(false);
	std::vector<DmElementHandle_t> handles(ELEMENT_COUNT);
	for (auto _ : state)
	{
		CreateAndSet(handles);
		for (int i = 0; i < ELEMENT_COUNT; ++i)
			g_pDataModel->DestroyElement(handles[i]);
		g_pDmElementFramework->FlushChanges();
	}
	state.counters["elements/s"] =
		benchmark::Counter(static_cast<double>(ELEMENT_COUNT) * state.iterations(), benchmark::Counter::kIsRate);
	state.counters["bytes/element"] = bytesPerElement;
}

void BM_PlainMapFloor(benchmark::State& state)
{
	const std::vector<std::string>& names = Names();
	const std::vector<DmElementId_t>& ids = Ids();
	double bytesPerElement = 0.0;
	for (auto _ : state)
	{
		const size_t before = HeapInUse();
		std::unordered_map<DmElementId_t, PlainRecord_t, IdHash, IdEqual> map;
		for (int i = 0; i < ELEMENT_COUNT; ++i)
			map.emplace(ids[i], PlainRecord_t{names[i], 0, 0.0f});
		for (int i = 0; i < ELEMENT_COUNT; ++i)
		{
			PlainRecord_t& record = map.find(ids[i])->second;
			record.m_nCount = i;
			record.m_flWeight = static_cast<float>(i) * 0.5f;
		}
		bytesPerElement = static_cast<double>(HeapInUse() - before) / ELEMENT_COUNT;
		for (int i = 0; i < ELEMENT_COUNT; ++i)
			map.erase(ids[i]);
		benchmark::DoNotOptimize(map);
	}
	state.counters["elements/s"] =
		benchmark::Counter(static_cast<double>(ELEMENT_COUNT) * state.iterations(), benchmark::Counter::kIsRate);
	state.counters["bytes/element"] = bytesPerElement;
}
} // namespace

// The floor runs first: the data model keeps its freed element and attribute blocks in its pools, so a floor run after
// it would take fresh pages from the system where, run first, it reuses its own freed nodes as it does from its
// second pass on.
BENCHMARK(BM_PlainMapFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataModelElements)->Unit(benchmark::kMillisecond)->Iterations(3);
