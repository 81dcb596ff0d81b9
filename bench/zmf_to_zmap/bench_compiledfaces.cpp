// The compiled-face path: BuildMeshesFromCompiledFaces over a compiled map of an N x N grid of 64-unit squares sharing
// their corners (a map holds at most 65,536 vertices, so N stays below 255), eight squares to a brush and their old
// material in an old game's folder, one small mesh per triangle and the merge that welds them, beside its floor: the
// same faces read from the compiled map's lumps and built with plain calls into the mesh the merge ends with (every
// square touches its neighbours, so that is one mesh over the whole grid), added to the document and its face set.
// Before timing, the two results are compared mesh by mesh (faces, vertices, every corner's position, texture
// coordinates and material) and a difference stops the case. Several grid sides run in one program so the growth
// shows; faces per second are reported.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include "../common/savedocumentseqids.h"
#include "compiledfaces.h"

#include <bsptestsupport/compiledmapwriter.h>
#include <datamodel/dmxfileio.h>
#include <quarn1_bsplib/compiledmapreader.h>
#include <zmftozmap/zmftozmap.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshedit.h>
#include <meshutils/polygonmeshstreams.h>
#include <quarn1importlib/importsettings.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
std::string g_Dir;
// The change mask a built mesh's faces are marked with (positions changed, texture coordinates kept).
constexpr uint32 kFaceChangePositions = 0x4;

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
	// Every eight squares are the faces of one brush, as the faces of a real map belong to brushes (a map holds at most
	// 8,192 brushes).
	std::vector<CompiledFaceBrushList_t> brushLists;
	for (size_t face = 0; face < faces.size(); ++face)
		brushLists.push_back({1, static_cast<uint16>(face / 8)});
	writer.SetBrushCount(static_cast<int>(faces.size() / 8 + 1));
	writer.SetLump(COMPILED_LUMP_FACE_BRUSHES, Bytes(brushLists));
	return writer.Build();
}

const std::string& GridMapOfSide(int side)
{
	static std::map<int, std::string> s_Maps;
	auto found = s_Maps.find(side);
	if (found == s_Maps.end())
		found = s_Maps.emplace(side, GridMap(side)).first;
	return found->second;
}

bool Ready()
{
	static const bool s_bReady = [] {
		if (!StartMapDocBenchServices())
			return false;
		SetMapMode(1);
		SetMergeInstances(false);
		g_Dir = MakeBenchTempDir("quarn_compiledfaces_bench");
		if (g_Dir.empty())
			return false;
		// The grid's old material, as an old game holds it: a conversion reads it to tell whether it is water.
		const std::filesystem::path folder = std::filesystem::path(g_Dir) / "oldgame" / "materials" / "concrete";
		std::error_code error;
		std::filesystem::create_directories(folder, error);
		std::ofstream material(folder / "floor01.zmt");
		material << "LightmappedGeneric\n{\n\t\"$basetexture\" \"concrete/floor01\"\n\t\"$surfaceprop\" \"concrete\"\n}\n";
		material.close();
		if (error || !material)
			return false;
		g_pFullFileSystem->AddSearchPath((g_Dir + "/oldgame").c_str(), "IMPORT_GAME");
		return true;
	}();
	return s_bReady;
}

// A loaded grid map and a fresh document for one conversion.
struct Conversion_t
{
	std::unique_ptr<CMapDoc> m_pDoc;
	int m_nFaces = 0;

	bool Start(int side)
	{
		const std::string& map = GridMapOfSide(side);
		if (!CompiledMapReader::LoadCompiledMapFromMemory(map.data(), static_cast<int64>(map.size()), "grid.bsp", ""))
			return false;
		CompiledMapReader::GetLumpRecords(COMPILED_LUMP_FACES, &m_nFaces);
		m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		m_pDoc->NewMap((g_Dir + "/faces.zmap").c_str());
		return true;
	}
	void Finish()
	{
		m_pDoc.reset();
		CompiledMapReader::UnloadCompiledMap();
	}
};

void RunOurs(CMapDoc& doc)
{
	CZMFtoZMAP converter;
	converter.m_pDoc = &doc;
	converter.BuildMeshesFromCompiledFaces(doc.GetWorld());
	converter.m_pDoc = nullptr;
}

// The floor: the faces read from the lumps and fanned into triangles over the compiled map's own shared vertices,
// each corner's texture coordinate computed as a compiled face's is, and built at once into one mesh with the
// material and smoothing a conversion's mesh gets; the mesh then joins the world and the document's face set. The grid
// has one material, not water, and no brush entities, so no face is dropped and every vertex is used.
void RunFloor(CMapDoc& doc)
{
	using namespace CompiledMapReader;
	int faceCount = 0, surfEdgeCount = 0, edgeCount = 0, vertexCount = 0, texInfoCount = 0, texDataCount = 0;
	const CompiledFace_t* faces = GetLump<CompiledFace_t>(COMPILED_LUMP_FACES, &faceCount);
	const int32* surfEdges = GetLump<int32>(COMPILED_LUMP_SURFEDGES, &surfEdgeCount);
	const CompiledEdge_t* edges = GetLump<CompiledEdge_t>(COMPILED_LUMP_EDGES, &edgeCount);
	const CompiledVertex_t* points = GetLump<CompiledVertex_t>(COMPILED_LUMP_VERTICES, &vertexCount);
	const CompiledTexInfo_t* texInfos = GetLump<CompiledTexInfo_t>(COMPILED_LUMP_TEXTURE_INFO, &texInfoCount);
	const CompiledTexData_t* texData = GetLump<CompiledTexData_t>(COMPILED_LUMP_TEXTURE_DATA, &texDataCount);

	// The one material is asked once whether it is water (it is not, so no brush is a water brush).
	CZMFtoZMAP converter;
	const CUtlString oldMaterial = CleanCompiledMaterialName(GetCompiledMapString(texData[0].m_nNameStringIndex));
	if (converter.IsOldMaterialShader(oldMaterial.Get(), "Water"))
		return;
	const CUtlString material = converter.GetNewMaterialPath(oldMaterial.Get());

	CPolygonMeshComponentData vertices;
	CPolygonMeshComponentData corners{ComponentHandleWithListPointer_t{}, true};
	CPolygonMeshComponentData faceData;
	const PolygonMeshStreamId_t positionId = vertices.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	const PolygonMeshStreamId_t texcoordId = corners.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	const PolygonMeshStreamId_t materialId = faceData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
	int triangleCount = 0;
	for (int face = 0; face < faceCount; ++face)
		triangleCount += std::max(0, static_cast<int>(faces[face].m_nEdgeCount) - 2);
	vertices.SetRecordCount(vertexCount);
	corners.SetRecordCount(triangleCount * 3);
	faceData.SetRecordCount(triangleCount);
	Vector* positions = vertices.GetStreamValues<Vector>(positionId);
	for (int i = 0; i < vertexCount; ++i)
		positions[i] = Vector{points[i].x, points[i].y, points[i].z};
	Vector2D* texcoords = corners.GetStreamValues<Vector2D>(texcoordId);
	std::vector<int> faceSizes(static_cast<size_t>(triangleCount), 3);
	std::vector<int> vertexIndices, cornerIndices;
	vertexIndices.reserve(static_cast<size_t>(triangleCount) * 3);
	cornerIndices.reserve(static_cast<size_t>(triangleCount) * 3);
	int faceCorners[64];
	for (int face = 0; face < faceCount; ++face)
	{
		const CompiledFace_t& record = faces[face];
		const CompiledTexInfo_t& texInfo = texInfos[record.m_nTexInfo];
		const CompiledTexData_t& data = texData[texInfo.m_nTexData];
		const float scaleU = 1.0f / static_cast<float>(data.m_nWidth);
		const float scaleV = 1.0f / static_cast<float>(data.m_nHeight);
		const int count = std::min<int>(record.m_nEdgeCount, 64);
		for (int k = 0; k < count; ++k)
		{
			const int32 edge = surfEdges[record.m_nFirstSurfEdge + k];
			faceCorners[k] = edge >= 0 ? edges[edge].m_Vertex[0] : edges[-edge].m_Vertex[1];
		}
		for (int k = 2; k < count; ++k)
		{
			for (const int corner : {faceCorners[k], faceCorners[k - 1], faceCorners[0]})
			{
				const CompiledVertex_t& p = points[corner];
				const float* s = texInfo.m_TextureVecs[0];
				const float* t = texInfo.m_TextureVecs[1];
				Vector2D& uv = texcoords[cornerIndices.size()];
				uv.x = (p.x * s[0] + p.y * s[1] + p.z * s[2] + s[3]) * scaleU;
				uv.y = (p.x * t[0] + p.y * t[1] + p.z * t[2] + t[3]) * scaleV;
				cornerIndices.push_back(static_cast<int>(cornerIndices.size()));
				vertexIndices.push_back(corner);
			}
		}
	}
	CUtlVector<int> materials;
	materials.SetCount(triangleCount);
	for (int& index : materials)
		index = 0;
	faceData.SetIntStreamValues(materials, materialId);
	const char* names[1] = {material.Get()};

	CMapMesh* mesh = CreateMapMesh(doc.GetFileId(), "", __FILE__, __LINE__);
	CDravikPolyMesh& poly = mesh->GetMesh();
	{
		CPolygonMeshScopedEdit edit(&poly, "ConstructFromTexturePlanePolygons");
		poly.BuildFromFaceArrays(vertices, faceSizes.data(), triangleCount, vertexIndices.data(), cornerIndices.data(),
		                         corners, faceData, names, 1, nullptr);
		poly.EnsureStandardStreams();
		poly.RefreshMaterials(false);
		poly.SetSmoothingAngle(mesh->GetSmoothingAngle(), true);
		poly.MarkAllFacesChanged(kFaceChangePositions | DRAVIK_FACE_CHANGE_KEEP_TEXCOORDS);
	}
	mesh->CenterPivotOnMesh();
	doc.AddObject(mesh, doc.GetWorld());
	CMapSelectionSet* set = doc.GetRootElement()->GetSelectionSetManager()->GetOrCreateSelectionSet("bsp faces", nullptr);
	CObjectSelectionSet one(mesh);
	set->AddItemsFromSelection(&one, SELECTION_MODE_ADD, 0);
}

// What the conversion left under the world: per mesh its face and vertex counts and every face corner (position in
// the world, texture coordinate, material), sorted, so that the order of building does not count.
using Corner_t = std::tuple<float, float, float, float, float, std::string>;
struct MeshSummary_t
{
	int m_nFaces, m_nVertices;
	std::vector<Corner_t> m_Corners;
	bool operator<(const MeshSummary_t& other) const { return m_Corners < other.m_Corners; }
	bool operator==(const MeshSummary_t& other) const = default;
};

std::vector<MeshSummary_t> Summarise(CMapDoc& doc)
{
	std::vector<MeshSummary_t> meshes;
	CMapNode* world = doc.GetWorld();
	for (int32 i = 0; i < world->GetChildCount(); ++i)
	{
		CMapMesh* node = dynamic_cast<CMapMesh*>(world->GetChild(i));
		if (!node)
			continue;
		const CDravikPolyMesh& poly = node->GetMesh();
		matrix3x4_t placed;
		node->GetLocalMatrix(placed);
		const CPolygonMeshComponentData& cornerData = poly.GetFaceVertexData();
		const Vector2D* uvs =
		    cornerData.GetStreamValues<Vector2D>(cornerData.GetStreamTable().GetStandardStream(PMSA_TEXCOORD));
		MeshSummary_t summary{poly.GetFaceCount(), poly.GetVertexCount(), {}};
		for (FaceHandle_t face = poly.GetFirstFace(); face.HasIndex(); face = poly.GetNextFace(face))
		{
			const char* material = poly.GetFaceMaterialName(face);
			const HalfEdgeHandle_t first = poly.GetFaceFirstHalfEdge(face);
			HalfEdgeHandle_t corner = first;
			do
			{
				Vector p;
				poly.GetHalfEdgeVertexPosition(corner, placed, p);
				const Vector2D uv = uvs ? uvs[poly.GetFaceVertexDataIndex(corner)] : Vector2D{};
				summary.m_Corners.emplace_back(p.x, p.y, p.z, uv.x, uv.y, material ? material : "");
				corner = poly.GetHalfEdgeNext(corner);
			} while (corner != first && corner.HasIndex());
		}
		std::sort(summary.m_Corners.begin(), summary.m_Corners.end());
		meshes.push_back(std::move(summary));
	}
	std::sort(meshes.begin(), meshes.end());
	return meshes;
}

// Ours and the floor converted once and compared; the answer is kept per grid side.
const char* CheckAgainstFloor(int side)
{
	static std::map<int, const char*> s_Checked;
	auto found = s_Checked.find(side);
	if (found != s_Checked.end())
		return found->second;
	const char* problem = nullptr;
	std::vector<MeshSummary_t> results[2];
	for (int k = 0; k < 2 && !problem; ++k)
	{
		Conversion_t conversion;
		// A saved conversion takes its reference ids from a counter, so that two builds write the same bytes.
		const char* saveDir = std::getenv("BENCH_SAVE_DIR");
		uint64 nextReferenceId = 1;
		if (saveDir && k == 0)
			CMapNode::SetReferenceIDSource([](void* next) { return (*static_cast<uint64*>(next))++; }, &nextReferenceId);
		if (!conversion.Start(side))
			problem = "the grid map was refused";
		else
			(k == 0 ? RunOurs : RunFloor)(*conversion.m_pDoc);
		CMapNode::SetReferenceIDSource(nullptr, nullptr);
		if (!problem)
			results[k] = Summarise(*conversion.m_pDoc);
		// BENCH_SAVE_DIR keeps our conversion of each side as a document file with sequential element ids (a map
		// save gives every element a fresh id), so that two builds can be compared byte for byte.
		if (saveDir && !problem && k == 0)
		{
			const std::string path = std::string(saveDir) + "/faces_" + std::to_string(side) + ".zmap";
			if (!SaveDocumentWithSequentialIds(*conversion.m_pDoc, path))
				problem = "the conversion's document could not be saved";
		}
		conversion.Finish();
	}
	if (!problem && results[0].empty())
		problem = "the conversion built no mesh";
	else if (!problem && results[0] != results[1])
		problem = "the conversion and the floor built different meshes";
	return s_Checked.emplace(side, problem).first->second;
}

template <void (*Run)(CMapDoc&)>
void BM_Faces(benchmark::State& state)
{
	const int side = static_cast<int>(state.range(0));
	if (!Ready())
		return state.SkipWithError("no file system");
	if (const char* problem = CheckAgainstFloor(side))
		return state.SkipWithError(problem);
	int64_t faces = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		Conversion_t conversion;
		if (!conversion.Start(side))
			return state.SkipWithError("the grid map was refused");
		faces += conversion.m_nFaces;
		state.ResumeTiming();
		Run(*conversion.m_pDoc);
		state.PauseTiming();
		conversion.Finish();
		state.ResumeTiming();
	}
	state.counters["faces"] = benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kIsRate);
}

void Sides(benchmark::internal::Benchmark* b)
{
	for (int side : {32, 64, 128, 224})
		b->Arg(side);
	b->Unit(benchmark::kMillisecond)->UseRealTime();
}
} // namespace

BENCHMARK_TEMPLATE(BM_Faces, RunOurs)->Name("BM_BuildMeshesFromCompiledFaces")->Apply(Sides);
BENCHMARK_TEMPLATE(BM_Faces, RunFloor)->Name("BM_BuildMeshesFromCompiledFaces_floor")->Apply(Sides);
