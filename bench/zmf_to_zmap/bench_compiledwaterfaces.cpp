// The compiled-face path over a map with many water brushes: BuildMeshesFromCompiledFaces over an N x N grid of
// 64-unit squares whose first quarter of rows are water faces, each of a brush of its own, whose last four rows are
// kept concrete faces and whose other rows are concrete faces with a flag that drops them (as sky and hint faces are
// dropped), 32 faces to a brush. Every face asks whether one of its brushes is a water brush before its flags are
// read, so the question must not grow with the number of water brushes; the few kept faces keep the mesh building
// from hiding it. The floor is the same conversion of the grid without its water faces (same vertices, same concrete
// faces and brushes): the water faces are only dropped, so they should add little. Before
// timing, the two conversions are compared (meshes, faces, vertices and referenced materials) and a difference stops
// the case. Several grid sides run in one program so the growth shows.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include "../common/savedocumentseqids.h"

#include <bsptestsupport/compiledmapwriter.h>
#include <datamodel/dmxfileio.h>
#include <quarn1_bsplib/compiledmapreader.h>
#include <zmftozmap/zmftozmap.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <quarn1importlib/importsettings.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
std::string g_Dir;

template <class T>
std::string Bytes(const std::vector<T>& records)
{
	return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(T));
}

// Water rows come first; withWater false leaves them out and keeps everything else as it is.
std::string WaterGridMap(int side, bool withWater)
{
	std::vector<CompiledVertex_t> vertices;
	for (int y = 0; y <= side; ++y)
		for (int x = 0; x <= side; ++x)
			vertices.push_back({static_cast<float>(x * 64), static_cast<float>(y * 64), 0.0f});
	const int waterRows = side / 4;
	const int waterBrushes = waterRows * side;
	std::vector<CompiledEdge_t> edges = {{{0, 0}}};
	std::vector<int32> surfEdges;
	std::vector<CompiledFace_t> faces;
	std::vector<CompiledFaceBrushList_t> brushLists;
	int kept = 0;
	for (int y = 0; y < side; ++y)
	{
		const bool water = y < waterRows;
		const bool flagged = !water && y < side - 4;
		if (water && !withWater)
			continue;
		for (int x = 0; x < side; ++x)
		{
			const uint16 corner[4] = {static_cast<uint16>(y * (side + 1) + x), static_cast<uint16>(y * (side + 1) + x + 1),
			                          static_cast<uint16>((y + 1) * (side + 1) + x + 1),
			                          static_cast<uint16>((y + 1) * (side + 1) + x)};
			CompiledFace_t face = {};
			face.m_nFirstSurfEdge = static_cast<int32>(surfEdges.size());
			face.m_nEdgeCount = 4;
			face.m_nDispInfo = -1;
			face.m_nTexInfo = water ? 1 : flagged ? 2 : 0;
			for (int k = 0; k < 4; ++k)
			{
				surfEdges.push_back(static_cast<int32>(edges.size()));
				edges.push_back({{corner[k], corner[(k + 1) % 4]}});
			}
			faces.push_back(face);
			const int brush = water ? y * side + x : waterBrushes + kept++ / 32;
			brushLists.push_back({1, static_cast<uint16>(brush)});
		}
	}
	std::vector<CompiledTexInfo_t> texInfos(3, CompiledTexInfo_t{});
	std::vector<CompiledTexData_t> texData(2, CompiledTexData_t{});
	for (int i = 0; i < 2; ++i)
	{
		texInfos[i].m_TextureVecs[0][0] = 1;
		texInfos[i].m_TextureVecs[1][1] = 1;
		texInfos[i].m_nTexData = i;
		texData[i].m_nWidth = texData[i].m_nHeight = 64;
		texData[i].m_nNameStringIndex = i;
	}
	// The dropped concrete faces: one of the flags of faces no one sees.
	texInfos[2] = texInfos[0];
	texInfos[2].m_nFlags = 0x1000;
	bsptest::CCompiledMapWriter writer;
	writer.SetLump(COMPILED_LUMP_VERTICES, Bytes(vertices));
	writer.SetLump(COMPILED_LUMP_EDGES, Bytes(edges));
	writer.SetLump(COMPILED_LUMP_SURFEDGES, Bytes(surfEdges));
	writer.SetLump(COMPILED_LUMP_FACES, Bytes(faces), 1);
	writer.SetLump(COMPILED_LUMP_TEXTURE_INFO, Bytes(texInfos));
	writer.SetLump(COMPILED_LUMP_TEXTURE_DATA, Bytes(texData));
	writer.SetLump(COMPILED_LUMP_STRING_DATA, std::string("concrete/floor01\0liquids/water", 31));
	writer.SetLump(COMPILED_LUMP_STRING_TABLE, bsptest::LumpBytesI32({0, 17}));
	writer.SetBrushCount(waterBrushes + (side * side - waterBrushes) / 32 + 1);
	writer.SetLump(COMPILED_LUMP_FACE_BRUSHES, Bytes(brushLists));
	return writer.Build();
}

const std::string& MapOf(int side, bool withWater)
{
	static std::map<std::pair<int, bool>, std::string> s_Maps;
	auto found = s_Maps.find({side, withWater});
	if (found == s_Maps.end())
		found = s_Maps.emplace(std::make_pair(side, withWater), WaterGridMap(side, withWater)).first;
	return found->second;
}

bool WriteFile(const std::filesystem::path& path, const char* text)
{
	std::error_code error;
	std::filesystem::create_directories(path.parent_path(), error);
	std::ofstream file(path);
	file << text;
	file.close();
	return !error && file.good();
}

bool Ready()
{
	static const bool s_bReady = [] {
		if (!StartMapDocBenchServices())
			return false;
		SetMapMode(1);
		SetMergeInstances(false);
		g_Dir = MakeBenchTempDir("quarn_compiledwaterfaces_bench");
		if (g_Dir.empty())
			return false;
		// The old materials as an old game holds them: a conversion reads them to tell whether they are water.
		const std::filesystem::path materials = std::filesystem::path(g_Dir) / "oldgame" / "materials";
		if (!WriteFile(materials / "concrete" / "floor01.zmt",
		               "LightmappedGeneric\n{\n\t\"$basetexture\" \"concrete/floor01\"\n}\n") ||
		    !WriteFile(materials / "liquids" / "water.zmt", "Water\n{\n\t\"$basetexture\" \"liquids/water\"\n}\n"))
			return false;
		g_pFullFileSystem->AddSearchPath((g_Dir + "/oldgame").c_str(), "IMPORT_GAME");
		return true;
	}();
	return s_bReady;
}

struct Conversion_t
{
	std::unique_ptr<CMapDoc> m_pDoc;

	bool Start(int side, bool withWater)
	{
		const std::string& map = MapOf(side, withWater);
		if (!CompiledMapReader::LoadCompiledMapFromMemory(map.data(), static_cast<int64>(map.size()), "water.bsp", ""))
			return false;
		m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		m_pDoc->NewMap((g_Dir + "/water.zmap").c_str());
		return true;
	}
	void Finish()
	{
		m_pDoc.reset();
		CompiledMapReader::UnloadCompiledMap();
	}
};

// What a conversion left: per mesh its face and vertex counts, sorted, then the referenced materials in order.
std::vector<std::string> Run(CMapDoc& doc)
{
	CZMFtoZMAP converter;
	converter.m_pDoc = &doc;
	converter.BuildMeshesFromCompiledFaces(doc.GetWorld());
	converter.m_pDoc = nullptr;
	std::vector<std::string> summary;
	CMapNode* world = doc.GetWorld();
	for (int32 i = 0; i < world->GetChildCount(); ++i)
		if (CMapMesh* mesh = dynamic_cast<CMapMesh*>(world->GetChild(i)))
			summary.push_back(std::to_string(mesh->GetMesh().GetFaceCount()) + "/" +
			                  std::to_string(mesh->GetMesh().GetVertexCount()));
	std::sort(summary.begin(), summary.end());
	for (const CUtlString& material : converter.m_ReferencedMaterials)
		summary.push_back(material.Get());
	return summary;
}

// The conversion with water and the floor compared once per side. BENCH_SAVE_DIR keeps the conversion with water as a
// document file with sequential ids, so that two builds can be compared byte for byte.
const char* CheckAgainstFloor(int side)
{
	static std::map<int, const char*> s_Checked;
	auto found = s_Checked.find(side);
	if (found != s_Checked.end())
		return found->second;
	const char* problem = nullptr;
	std::vector<std::string> results[2];
	for (int k = 0; k < 2 && !problem; ++k)
	{
		Conversion_t conversion;
		const char* saveDir = std::getenv("BENCH_SAVE_DIR");
		uint64 nextReferenceId = 1;
		if (saveDir && k == 0)
			CMapNode::SetReferenceIDSource([](void* next) { return (*static_cast<uint64*>(next))++; }, &nextReferenceId);
		if (!conversion.Start(side, k == 0))
			problem = "the grid map was refused";
		else
			results[k] = Run(*conversion.m_pDoc);
		CMapNode::SetReferenceIDSource(nullptr, nullptr);
		if (saveDir && !problem && k == 0)
		{
			const std::string path = std::string(saveDir) + "/waterfaces_" + std::to_string(side) + ".zmap";
			if (!SaveDocumentWithSequentialIds(*conversion.m_pDoc, path))
				problem = "the conversion's document could not be saved";
		}
		conversion.Finish();
	}
	if (!problem && results[0].size() < 2)
		problem = "the conversion built no mesh";
	else if (!problem && results[0] != results[1])
		problem = "the conversion with water and the floor built different meshes";
	return s_Checked.emplace(side, problem).first->second;
}

template <bool kWithWater>
void BM_WaterFaces(benchmark::State& state)
{
	const int side = static_cast<int>(state.range(0));
	if (!Ready())
		return state.SkipWithError("no file system");
	if (const char* problem = CheckAgainstFloor(side))
		return state.SkipWithError(problem);
	for (auto _ : state)
	{
		state.PauseTiming();
		Conversion_t conversion;
		if (!conversion.Start(side, kWithWater))
			return state.SkipWithError("the grid map was refused");
		state.ResumeTiming();
		benchmark::DoNotOptimize(Run(*conversion.m_pDoc));
		state.PauseTiming();
		conversion.Finish();
		state.ResumeTiming();
	}
	state.counters["water_brushes"] = (side / 4) * side;
}

// The water brushes are a quarter of the faces: 256 to 6,400 (a map holds at most 8,192 brushes).
void Sides(benchmark::internal::Benchmark* b)
{
	for (int side : {32, 64, 128, 160})
		b->Arg(side);
	b->Unit(benchmark::kMillisecond)->UseRealTime();
}
} // namespace

BENCHMARK_TEMPLATE(BM_WaterFaces, true)->Name("BM_CompiledFacesWithWaterBrushes")->Apply(Sides);
BENCHMARK_TEMPLATE(BM_WaterFaces, false)->Name("BM_CompiledFacesWithWaterBrushes_floor")->Apply(Sides);
