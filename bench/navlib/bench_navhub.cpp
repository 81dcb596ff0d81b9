// Loading a mesh with one hub area: a long area whose north edge is shared by range(0) small areas in a row, each
// connected to the hub through its south edge. With two-way connections the hub's one list holds every neighbour;
// one-way, every neighbour lands in the hub's incoming list of that edge. The post-load steps look up, for each
// neighbour, the entry back in the hub's list: the time per neighbour should stay flat as the hub grows.
#include <navlib/nav_mesh.h>

#include <navtestsupport/navfilewriter.h>

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>

namespace
{
// A row of range(0) small areas along the north edge of one long hub area (id 1), each connected to the hub through
// its south edge. The small areas take the ids 2, 3, ... or, when bSharedId, all the id 2; the hub lists every
// neighbour back when bTwoWay, only the id 2 once when bSharedId, and none otherwise.
std::string HubRowFile(int neighbours, bool bTwoWay, bool bSharedId)
{
	navtest::FileDesc_t desc;
	desc.m_nVersion = 36;
	const float size = 25.0f;
	for (int x = 0; x <= neighbours; ++x)
	{
		desc.m_Vertices.push_back(Vector(float(x) * size, 0.0f, 0.0f));
		desc.m_Vertices.push_back(Vector(float(x) * size, size, 0.0f));
	}
	const int32 hubSouthWest = int32(desc.m_Vertices.size());
	desc.m_Vertices.push_back(Vector(0.0f, -size, 0.0f));
	desc.m_Vertices.push_back(Vector(float(neighbours) * size, -size, 0.0f));
	navtest::Area_t hub;
	hub.m_nID = 1;
	hub.m_nPolygon = 0;
	// Counter-clockwise from above: edge 2 runs along y = 0 from the far end back to the origin.
	desc.m_Polygons.push_back(navtest::Polygon_t{{hubSouthWest, hubSouthWest + 1, 2 * neighbours, 0}});
	if (bSharedId)
		hub.m_Connections[2].push_back(navtest::Connection_t{2, 0});
	for (int i = 0; i < neighbours; ++i)
	{
		desc.m_Polygons.push_back(navtest::Polygon_t{{2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1}});
		navtest::Area_t a;
		a.m_nID = bSharedId ? 2u : uint32(i + 2);
		a.m_nPolygon = i + 1;
		a.m_Connections[0].push_back(navtest::Connection_t{1, 2});
		desc.m_Areas.push_back(std::move(a));
		if (bTwoWay)
			hub.m_Connections[2].push_back(navtest::Connection_t{uint32(i + 2), 0});
	}
	desc.m_Areas.insert(desc.m_Areas.begin(), std::move(hub));
	desc.m_Params = GetProjectDefaultNavGenParams();
	return navtest::WriteNavFile(desc);
}

const std::string& HubFile(int neighbours, bool bTwoWay)
{
	static std::map<std::pair<int, bool>, std::string> s_HubFiles;
	std::string& bytes = s_HubFiles[{neighbours, bTwoWay}];
	if (bytes.empty())
		bytes = HubRowFile(neighbours, bTwoWay, false);
	return bytes;
}

// The timed part of both cases: the file loaded into one mesh again and again, counted per neighbour.
void LoadEachIteration(benchmark::State& state, const std::string& bytes, int neighbours)
{
	CNavMesh mesh;
	for (auto _ : state)
	{
		if (mesh.LoadNavMesh(bytes.data(), uint32(bytes.size())) != CNavMesh::LOAD_OK)
			state.SkipWithError("load failed");
		benchmark::DoNotOptimize(mesh.GetAreaCount());
	}
	state.SetItemsProcessed(state.iterations() * neighbours);
}

void BM_LoadHub(benchmark::State& state)
{
	const int neighbours = int(state.range(0));
	const std::string& bytes = HubFile(neighbours, state.range(1) != 0);
	LoadEachIteration(state, bytes, neighbours);
}
BENCHMARK(BM_LoadHub)
	->ArgNames({"neighbours", "twoway"})
	->ArgsProduct({{1000, 4000, 16000}, {0, 1}})
	->Unit(benchmark::kMillisecond);
// A damaged file whose range(0) small areas all carry one id, each connected to the hub, which lists that id back:
// the entry back names only the area the id lookup keeps, so every other small area is remembered as holding an
// entry its target never learns of. The time per area should stay flat as their number grows.
void BM_LoadSharedIDs(benchmark::State& state)
{
	const int neighbours = int(state.range(0));
	static std::map<int, std::string> s_SharedFiles;
	std::string& bytes = s_SharedFiles[neighbours];
	if (bytes.empty())
		bytes = HubRowFile(neighbours, false, true);
	LoadEachIteration(state, bytes, neighbours);
}
BENCHMARK(BM_LoadSharedIDs)->ArgName("neighbours")->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
} // namespace
