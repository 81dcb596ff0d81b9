// The compiled-face path: BuildMeshesFromCompiledFaces over 100,000 faces (two compiled maps of a 224 x 224 grid of
// 64-unit squares sharing their corners: a map holds at most 65,536 vertices), one small mesh per triangle and the
// merge that welds them. Reported, with faces per second. BENCH_GRID sets the grid side (default 224). Every square
// of a grid touches its neighbours, so the merge grows one mesh over the whole grid; its donors are taken in with one
// edit record and one derived-data rebuild, so the merge itself stays near linear. What still grows faster is the
// document's removal of each merged-away node (a scan of its notify list): the default takes a few minutes.
#include "../common/mapdocbenchservices.h"
#include "compiledfaces.h"

#include <bsptestsupport/compiledmapwriter.h>
#include <quarn1_bsplib/compiledmapreader.h>
#include <zmftozmap/zmftozmap.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <dmserializers/dmserializers.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocstandins.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>
#include <quarn1importlib/importsettings.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kMaps = 2;
std::string g_Dir;

int GridSide()
{
	static const int s_nSide = std::getenv("BENCH_GRID") ? std::atoi(std::getenv("BENCH_GRID")) : 224;
	return s_nSide > 0 && s_nSide < 255 ? s_nSide : 224;
}

template <class T>
std::string Bytes(const std::vector<T>& records)
{
	return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(T));
}

// The grid's lumps written directly: the writer's faces keep their own corners, which would pass the vertex limit.
std::string GridMap(int side)
{
	std::vector<CompiledVertex_t> vertices;
	for (int y = 0; y <= side; ++y)
		for (int x = 0; x <= side; ++x)
			vertices.push_back({static_cast<float>(x * 64), static_cast<float>(y * 64), 0.0f});
	std::vector<CompiledEdge_t> edges = {{{0, 0}}};
	std::vector<int32> surfEdges;
	std::vector<CompiledFace_t> faces;
	for (int y = 0; y < side; ++y)
	{
		for (int x = 0; x < side; ++x)
		{
			const uint16 corner[4] = {static_cast<uint16>(y * (side + 1) + x), static_cast<uint16>(y * (side + 1) + x + 1),
			                          static_cast<uint16>((y + 1) * (side + 1) + x + 1),
			                          static_cast<uint16>((y + 1) * (side + 1) + x)};
			CompiledFace_t face = {};
			face.m_nFirstSurfEdge = static_cast<int32>(surfEdges.size());
			face.m_nEdgeCount = 4;
			face.m_nDispInfo = -1;
			for (int k = 0; k < 4; ++k)
			{
				surfEdges.push_back(static_cast<int32>(edges.size()));
				edges.push_back({{corner[k], corner[(k + 1) % 4]}});
			}
			faces.push_back(face);
		}
	}
	CompiledTexInfo_t texInfo = {};
	texInfo.m_TextureVecs[0][0] = 1;
	texInfo.m_TextureVecs[1][1] = 1;
	CompiledTexData_t texData = {};
	texData.m_nWidth = texData.m_nHeight = 64;
	bsptest::CCompiledMapWriter writer;
	writer.SetLump(COMPILED_LUMP_VERTICES, Bytes(vertices));
	writer.SetLump(COMPILED_LUMP_EDGES, Bytes(edges));
	writer.SetLump(COMPILED_LUMP_SURFEDGES, Bytes(surfEdges));
	writer.SetLump(COMPILED_LUMP_FACES, Bytes(faces), 1);
	writer.SetLump(COMPILED_LUMP_TEXTURE_INFO, Bytes(std::vector<CompiledTexInfo_t>{texInfo}));
	writer.SetLump(COMPILED_LUMP_TEXTURE_DATA, Bytes(std::vector<CompiledTexData_t>{texData}));
	writer.SetLump(COMPILED_LUMP_STRING_DATA, std::string("concrete/floor01", 17));
	writer.SetLump(COMPILED_LUMP_STRING_TABLE, bsptest::LumpBytesI32({0}));
	return writer.Build();
}

void RemoveFiles()
{
	::unlink((g_Dir + "/faces.zmap").c_str());
	::rmdir(g_Dir.c_str());
}

bool Ready()
{
	static const bool s_bReady = [] {
		StartMapDocBenchServices();
		SetMapMode(1);
		g_Dir = "/tmp/quarn_compiledfaces_bench_" + std::to_string(::getpid());
		if (!g_pFullFileSystem || ::mkdir(g_Dir.c_str(), 0700) != 0)
			return false;
		std::atexit(RemoveFiles);
		return true;
	}();
	return s_bReady;
}

void BM_BuildMeshesFromCompiledFaces(benchmark::State& state)
{
	if (!Ready())
	{
		state.SkipWithError("no file system");
		return;
	}
	const std::string map = GridMap(GridSide());
	int64_t faces = 0;
	for (auto _ : state)
	{
		for (int m = 0; m < kMaps; ++m)
		{
			state.PauseTiming();
			if (!CompiledMapReader::LoadCompiledMapFromMemory(map.data(), static_cast<int64>(map.size()), "grid.bsp", ""))
			{
				state.SkipWithError("the grid map was refused");
				return;
			}
			int count = 0;
			CompiledMapReader::GetLumpRecords(COMPILED_LUMP_FACES, &count);
			faces += count;
			auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
			doc->NewMap((g_Dir + "/faces.zmap").c_str());
			CZMFtoZMAP converter;
			converter.m_pDoc = doc.get();
			state.ResumeTiming();
			converter.BuildMeshesFromCompiledFaces(doc->GetWorld());
			state.PauseTiming();
			converter.m_pDoc = nullptr;
			doc.reset();
			CompiledMapReader::UnloadCompiledMap();
			state.ResumeTiming();
		}
	}
	state.counters["faces"] = benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(BM_BuildMeshesFromCompiledFaces)->Unit(benchmark::kMillisecond)->Iterations(1);
