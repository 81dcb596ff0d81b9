// LoadNavMesh of a version-36 writer file of 200,000 areas beside a floor that reads the same bytes into flat
// arrays: the same fields in the same order, each a bounds-checked typed read, nothing built from them. And the load
// of areas that list many ladders beside the same file without the lists.
#include <navlib/nav_mesh.h>

#include <keyvalues3/keyvalues3.h>
#include <navtestsupport/navfilewriter.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kAreas = 200000;
constexpr int kLadders = 1000;

struct File_t
{
	std::string m_Bytes;
	std::string m_EmptyBlock; // the writer's empty-table KeyValues3 document
	File_t()
	{
		m_Bytes = navtest::WriteNavFile(navtest::MakeGridFile(kAreas, kLadders));
		KeyValues3 table;
		table.SetToEmptyTable();
		m_EmptyBlock = navtest::KV3BlockBytes(table, true);
	}
};

const File_t& File()
{
	static const File_t s_File;
	return s_File;
}

void BM_LoadNavMesh(benchmark::State& state)
{
	const std::string& bytes = File().m_Bytes;
	CNavMesh mesh;
	for (auto _ : state)
	{
		const int result = mesh.LoadNavMesh(bytes.data(), uint32(bytes.size()));
		if (result != CNavMesh::LOAD_OK || mesh.GetAreaCount() != kAreas)
			state.SkipWithError("load failed");
		benchmark::DoNotOptimize(mesh.GetArea(kAreas - 1));
	}
	state.SetItemsProcessed(state.iterations() * kAreas);
}
BENCHMARK(BM_LoadNavMesh)->Unit(benchmark::kMillisecond);

// The same load with the post-load step (id resolution, incoming lists, checks, portals and pruning) left out
// through its virtual slot: how the time divides between reading and post-loading.
class CNoPostLoadMesh : public CNavMesh
{
public:
	int PostLoad(int) override { return 0; }
};

void BM_LoadNavMeshWithoutPostLoad(benchmark::State& state)
{
	const std::string& bytes = File().m_Bytes;
	CNoPostLoadMesh mesh;
	for (auto _ : state)
	{
		if (mesh.LoadNavMesh(bytes.data(), uint32(bytes.size())) != CNavMesh::LOAD_OK)
			state.SkipWithError("load failed");
		benchmark::DoNotOptimize(mesh.GetArea(kAreas - 1));
	}
	state.SetItemsProcessed(state.iterations() * kAreas);
}
BENCHMARK(BM_LoadNavMeshWithoutPostLoad)->Unit(benchmark::kMillisecond);

// Post-load of areas that list ladders: 20,000 areas each naming one of 10,000 ladders, beside the same file whose
// areas list none (floor): resolving the ladder ids should add little to the load.
constexpr int kLadderAreas = 20000;
constexpr int kManyLadders = 10000;

const std::string& LadderFile(bool withLists)
{
	static const std::string s_Files[2] = {
		navtest::WriteNavFile(navtest::MakeGridFile(kLadderAreas, kManyLadders)),
		[] {
			navtest::FileDesc_t desc = navtest::MakeGridFile(kLadderAreas, kManyLadders);
			for (int i = 0; i < kLadderAreas; ++i)
				desc.m_Areas[size_t(i)].m_LaddersUp.push_back(uint32((i * 7) % kManyLadders + 1));
			return navtest::WriteNavFile(desc);
		}(),
	};
	return s_Files[withLists ? 1 : 0];
}

// Each load goes into a fresh mesh; emptying it again (which takes each ladder out of every area's lists) is left
// out of the time.
void BM_LoadNavMeshLadderLists(benchmark::State& state)
{
	const std::string& bytes = LadderFile(state.range(0) != 0);
	for (auto _ : state)
	{
		auto mesh = std::make_unique<CNavMesh>();
		if (mesh->LoadNavMesh(bytes.data(), uint32(bytes.size())) != CNavMesh::LOAD_OK)
			state.SkipWithError("load failed");
		benchmark::DoNotOptimize(mesh->GetArea(kLadderAreas - 1));
		state.PauseTiming();
		mesh.reset();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * kLadderAreas);
}
BENCHMARK(BM_LoadNavMeshLadderLists)->ArgName("ladderlists")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same loads into one reused mesh: each load first empties the mesh, which takes every ladder out of every
// area's lists; beside the fresh-mesh load above, this shows what emptying costs.
void BM_ReloadNavMeshLadderLists(benchmark::State& state)
{
	const std::string& bytes = LadderFile(state.range(0) != 0);
	CNavMesh mesh;
	for (auto _ : state)
	{
		if (mesh.LoadNavMesh(bytes.data(), uint32(bytes.size())) != CNavMesh::LOAD_OK)
			state.SkipWithError("load failed");
		benchmark::DoNotOptimize(mesh.GetArea(kLadderAreas - 1));
	}
	state.SetItemsProcessed(state.iterations() * kLadderAreas);
}
BENCHMARK(BM_ReloadNavMeshLadderLists)->ArgName("ladderlists")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

class CFlatReader
{
public:
	CFlatReader(const std::string& bytes) : m_p(reinterpret_cast<const uint8*>(bytes.data())), m_End(m_p + bytes.size()) {}
	template <class T>
	T Get()
	{
		T v{};
		if (m_p + sizeof(T) > m_End)
		{
			m_bFailed = true;
			return v;
		}
		std::memcpy(&v, m_p, sizeof(T));
		m_p += sizeof(T);
		return v;
	}
	void Skip(size_t n) { m_p = m_p + n <= m_End ? m_p + n : (m_bFailed = true, m_End); }
	void Align(const uint8* base) { Skip((8 - size_t(m_p - base) % 8) % 8); }
	const uint8* m_p;
	const uint8* m_End;
	bool m_bFailed = false;
};

struct FlatPolygon_t
{
	uint8 m_nCount;
	int32 m_Corners[4];
	uint32 m_nOwner;
};
struct FlatArea_t
{
	uint32 m_nID;
	uint64 m_nAttributes;
	uint8 m_nHull;
	int32 m_nPolygon;
	int32 m_nFirstConnection;
	int32 m_nConnections[4];
};
struct FlatConnection_t
{
	uint32 m_nTarget;
	uint32 m_nEdge;
};
struct FlatLadder_t
{
	uint32 m_nID;
	float m_flWidth;
	Vector m_vTop, m_vBottom;
	float m_flLength;
	uint32 m_nDirection;
	uint32 m_Areas[7];
};

void BM_FlatRead(benchmark::State& state)
{
	const std::string& bytes = File().m_Bytes;
	const size_t blockSize = File().m_EmptyBlock.size();
	const uint8* base = reinterpret_cast<const uint8*>(bytes.data());
	std::vector<Vector> vertices;
	std::vector<FlatPolygon_t> polygons;
	std::vector<FlatArea_t> areas;
	std::vector<FlatConnection_t> connections;
	std::vector<FlatLadder_t> ladders;
	for (auto _ : state)
	{
		CFlatReader in(bytes);
		in.Get<uint32>();
		in.Get<uint32>();
		in.Get<uint32>();
		in.Get<uint8>();
		const uint16 places = in.Get<uint16>();
		for (uint16 i = 0; i < places; ++i)
			in.Skip(in.Get<uint16>());
		in.Get<uint8>();
		in.Align(base);
		in.Skip(blockSize);
		const int32 vertexCount = in.Get<int32>();
		vertices.resize(size_t(vertexCount));
		for (Vector& v : vertices)
		{
			v.x = in.Get<float>();
			v.y = in.Get<float>();
			v.z = in.Get<float>();
		}
		const int32 polygonCount = in.Get<int32>();
		polygons.resize(size_t(polygonCount));
		for (FlatPolygon_t& p : polygons)
		{
			p.m_nCount = in.Get<uint8>();
			for (int c = 0; c < p.m_nCount && c < 4; ++c)
				p.m_Corners[c] = in.Get<int32>();
			p.m_nOwner = in.Get<uint32>();
		}
		in.Get<int32>(); // geometry flags
		const int32 movables = in.Get<int32>();
		(void)movables;
		in.Align(base);
		in.Skip(blockSize);
		const uint32 areaCount = in.Get<uint32>();
		areas.resize(areaCount);
		connections.clear();
		connections.reserve(size_t(areaCount) * 4);
		for (FlatArea_t& a : areas)
		{
			a.m_nID = in.Get<uint32>();
			a.m_nAttributes = in.Get<uint64>();
			a.m_nHull = in.Get<uint8>();
			a.m_nPolygon = in.Get<int32>();
			in.Get<float>();
			a.m_nFirstConnection = int32(connections.size());
			const int edges = a.m_nPolygon >= 0 && a.m_nPolygon < polygonCount ? polygons[size_t(a.m_nPolygon)].m_nCount : 4;
			for (int e = 0; e < edges && e < 4; ++e)
			{
				a.m_nConnections[e] = int32(in.Get<uint32>());
				for (int32 c = 0; c < a.m_nConnections[e]; ++c)
				{
					FlatConnection_t conn;
					conn.m_nTarget = in.Get<uint32>();
					conn.m_nEdge = in.Get<uint32>();
					connections.push_back(conn);
				}
			}
			in.Get<uint8>();
			in.Get<uint32>();
			for (int d = 0; d < 2; ++d)
				in.Skip(size_t(in.Get<uint32>()) * 4);
		}
		const uint32 ladderCount = in.Get<uint32>();
		ladders.resize(ladderCount);
		for (FlatLadder_t& l : ladders)
		{
			l.m_nID = in.Get<uint32>();
			l.m_flWidth = in.Get<float>();
			l.m_vTop = Vector(in.Get<float>(), in.Get<float>(), in.Get<float>());
			l.m_vBottom = Vector(in.Get<float>(), in.Get<float>(), in.Get<float>());
			l.m_flLength = in.Get<float>();
			l.m_nDirection = in.Get<uint32>();
			for (uint32& id : l.m_Areas)
				id = in.Get<uint32>();
		}
		if (in.m_bFailed || areas.size() != size_t(kAreas))
			state.SkipWithError("flat read failed");
		benchmark::DoNotOptimize(areas.data());
		benchmark::DoNotOptimize(connections.data());
	}
	state.SetItemsProcessed(state.iterations() * kAreas);
}
BENCHMARK(BM_FlatRead)->Unit(benchmark::kMillisecond);
} // namespace
