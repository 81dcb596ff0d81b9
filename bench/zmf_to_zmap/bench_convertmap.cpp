// A whole old map converted: 20,000 box solids, 200 displacements (power 3, apart from each other) and 5,000
// point entities, converted by CZMFtoZMAP::ConvertZMFtoZMAP and saved binary, and a quarter of that map in the same
// run, so that the growth of the cost per solid shows. Beside each size: the same text parsed and the same nodes
// made and added directly through the document, then saved (which shares the document's costs), and the floor, which
// never touches the document: the same text parsed, the same box faces (corners, texture coordinates, material) and
// entities (class, name, origin) made as plain data-model elements and written by the binary DMX writer. That floor
// stores far less than a converted map does, so beside it stands the floor of equal content, which never touches the
// document either: each solid's sides read from their plane points and texture axes, cut into faces, built into an
// editor mesh of the same streams (normals, tangents, texture axes) and written in the mesh's element form under a
// plain element per solid. Goal: the conversion within 3x of the equal floor and a cost per solid that does not grow.
// BENCH_SOLIDS, BENCH_DISPS and BENCH_ENTITIES change the amounts of the full map.
#include "../common/mapdocbenchservices.h"
#include "zmfbenchfolder.h"

#include <zmftozmap/zmftozmap.h>

#include <appframework/interfaces.h>
#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmxfileio.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/filesystem.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>
#include <plinth0/keyvalues.h>
#include <polymeshelements/dmepolygonmesh.h>
#include <quarn1importlib/importsettings.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string g_BenchDir;

int BenchAmount(const char* name, int fallback)
{
	const char* text = std::getenv(name);
	const int value = text ? std::atoi(text) : fallback;
	return value >= 0 ? value : fallback;
}

// The amounts of the map of one size: the full map divided by part (1 or 4).
struct BenchAmounts_t
{
	int m_nSolids, m_nDisps, m_nEntities;
};
BenchAmounts_t Amounts(int part)
{
	part = part > 0 ? part : 1;
	return {BenchAmount("BENCH_SOLIDS", 20000) / part, BenchAmount("BENCH_DISPS", 200) / part,
	        BenchAmount("BENCH_ENTITIES", 5000) / part};
}

// Six sides of a box as the old editor writes them, their texture axes mapping 0.25 units to a texel.
struct BenchBoxSide_t
{
	int m_Corners[3];
	float m_U[3], m_V[3];
};
// Corner i: x from bit 0, y from bit 1, z from bit 2.
constexpr BenchBoxSide_t kBenchBoxSides[6] = {
	{{5, 1, 0}, {1, 0, 0}, {0, 0, -1}},
	{{7, 3, 1}, {0, 1, 0}, {0, 0, -1}},
	{{6, 2, 3}, {-1, 0, 0}, {0, 0, -1}},
	{{4, 0, 2}, {0, -1, 0}, {0, 0, -1}},
	{{2, 0, 1}, {1, 0, 0}, {0, -1, 0}},
	{{7, 5, 4}, {1, 0, 0}, {0, -1, 0}},
};
// The four corners of each side, wound as the mesh winds its faces.
constexpr int kBenchBoxFaces[6][4] = {{0, 1, 5, 4}, {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}, {0, 2, 3, 1}, {4, 5, 7, 6}};

void BenchCorners(float x, float y, float size, float height, Vector corners[8])
{
	for (int i = 0; i < 8; ++i)
		corners[i] = Vector(i & 1 ? x + size : x, i & 2 ? y + size : y, i & 4 ? height : 0.0f);
}

std::string BenchSolidText(int id, float x, float y, float size, float height, const std::string& dispinfo)
{
	Vector corners[8];
	BenchCorners(x, y, size, height, corners);
	std::string text = "\tsolid\n\t{\n\t\t\"id\" \"" + std::to_string(id) + "\"\n";
	char line[256];
	for (int s = 0; s < 6; ++s)
	{
		const BenchBoxSide_t& side = kBenchBoxSides[s];
		const Vector& a = corners[side.m_Corners[0]];
		const Vector& b = corners[side.m_Corners[1]];
		const Vector& c = corners[side.m_Corners[2]];
		text += "\t\tside\n\t\t{\n";
		std::snprintf(line, sizeof(line), "\t\t\t\"plane\" \"(%g %g %g) (%g %g %g) (%g %g %g)\"\n", a.x, a.y, a.z, b.x,
			b.y, b.z, c.x, c.y, c.z);
		text += line;
		text += "\t\t\t\"material\" \"concrete/floor01\"\n";
		std::snprintf(line, sizeof(line), "\t\t\t\"uaxis\" \"[%g %g %g 0] 0.25\"\n\t\t\t\"vaxis\" \"[%g %g %g 0] 0.25\"\n",
			side.m_U[0], side.m_U[1], side.m_U[2], side.m_V[0], side.m_V[1], side.m_V[2]);
		text += line;
		// The top side (z = max) carries the displacement.
		if (s == 5)
			text += dispinfo;
		text += "\t\t}\n";
	}
	return text + "\t}\n";
}

std::string BenchDispText(float x, float y, float height)
{
	constexpr int kPower = 3;
	constexpr int kSide = (1 << kPower) + 1;
	auto rows = [](const char* name, const char* value) {
		std::string text = std::string("\t\t\t\t\"") + name + "\"\n\t\t\t\t{\n";
		for (int r = 0; r < kSide; ++r)
		{
			std::string row;
			for (int c = 0; c < kSide; ++c)
				row += (c ? " " : "") + std::string(value);
			text += "\t\t\t\t\t\"row" + std::to_string(r) + "\" \"" + row + "\"\n";
		}
		return text + "\t\t\t\t}\n";
	};
	char start[128];
	std::snprintf(start, sizeof(start), "\t\t\t\t\"startposition\" \"[%g %g %g]\"\n", x, y, height);
	return "\t\t\tdispinfo\n\t\t\t{\n\t\t\t\t\"power\" \"3\"\n" + std::string(start) + rows("normals", "0 0 1") +
		   rows("distances", "3") + rows("offsets", "0 0 0") + rows("offset_normals", "0 0 1") + rows("alphas", "0") +
		   "\t\t\t}\n";
}

// Solids on a grid of 64-unit cells with gaps, displacements in a row of their own, entities above.
std::string BenchMapText(const BenchAmounts_t& amounts)
{
	std::string text = "versioninfo\n{\n\t\"editorversion\" \"400\"\n}\nviewsettings\n{\n}\n"
					   "world\n{\n\t\"id\" \"1\"\n\t\"classname\" \"worldspawn\"\n";
	int id = 2;
	for (int i = 0; i < amounts.m_nSolids; ++i)
		text += BenchSolidText(id++, float((i % 200) * 80), float((i / 200) * 80), 64.0f, 32.0f, "");
	for (int i = 0; i < amounts.m_nDisps; ++i)
	{
		const float x = float(i * 160), y = -400.0f;
		text += BenchSolidText(id++, x, y, 128.0f, 16.0f, BenchDispText(x, y, 16.0f));
	}
	text += "}\n";
	char line[128];
	for (int i = 0; i < amounts.m_nEntities; ++i)
	{
		std::snprintf(line, sizeof(line), "\t\"origin\" \"%d %d 96\"\n", (i % 100) * 32, (i / 100) * 32);
		text += "entity\n{\n\t\"id\" \"" + std::to_string(id++) + "\"\n\t\"classname\" \"info_target\"\n\t\"targetname\" \"t" +
				std::to_string(i) + "\"\n" + line + "}\n";
	}
	return text;
}

// The saved map's size, reported beside each figure: both sides must have written the same kind of document.
double BenchFileBytes(const std::string& path)
{
	struct stat info = {};
	return ::stat(path.c_str(), &info) == 0 ? double(info.st_size) : 0.0;
}

bool BenchReady()
{
	static const bool s_bReady = [] {
		g_BenchDir = MakeZmfBenchFolder(
			"quarn_convertmap_bench", "@PointClass = info_target : \"A target\"\n[\n\ttargetname(target_source) : \"Name\"\n]\n");
		return !g_BenchDir.empty();
	}();
	return s_bReady;
}

// The old map of one size (the full map divided by part), written once.
std::string MapPath(int part)
{
	const std::string path = g_BenchDir + "/map" + std::to_string(part) + ".zmf";
	struct stat info = {};
	if (::stat(path.c_str(), &info) != 0)
		std::ofstream(path) << BenchMapText(Amounts(part));
	return path;
}

void SetSolidCounters(benchmark::State& state, const BenchAmounts_t& amounts, const std::string& saved)
{
	state.counters["solids"] = amounts.m_nSolids + amounts.m_nDisps;
	state.counters["per_solid"] = benchmark::Counter(amounts.m_nSolids + amounts.m_nDisps,
	                                                 benchmark::Counter::kIsIterationInvariantRate |
	                                                     benchmark::Counter::kInvert);
	state.counters["saved_bytes"] = BenchFileBytes(saved);
}

void BM_ConvertMap(benchmark::State& state)
{
	if (!BenchReady())
	{
		state.SkipWithError("no file system");
		return;
	}
	const int part = int(state.range(0));
	const std::string oldPath = MapPath(part);
	const std::string newPath = g_BenchDir + "/converted" + std::to_string(part) + ".zmap";
	for (auto _ : state)
	{
		CZMFtoZMAP converter;
		if (!converter.ConvertZMFtoZMAP(oldPath.c_str(), newPath.c_str(), false))
		{
			state.SkipWithError("the conversion failed");
			return;
		}
		state.PauseTiming();
		GetMapFileManager().RemoveAllOpenFiles();
		state.ResumeTiming();
	}
	SetSolidCounters(state, Amounts(part), newPath);
}

// One box mesh from its corners, texture coordinates as the solid conversion computes them for a material it cannot
// open (16 texels); the floor does not ask for the size.
CMapMesh* BenchBoxMesh(float x, float y, float size, float height)
{
	Vector corners[8];
	BenchCorners(x, y, size, height, corners);
	CUtlVector<TexturePlanePolygon_t> polygons;
	for (int s = 0; s < 6; ++s)
	{
		const BenchBoxSide_t& side = kBenchBoxSides[s];
		const Vector u(side.m_U[0], side.m_U[1], side.m_U[2]), v(side.m_V[0], side.m_V[1], side.m_V[2]);
		TexturePlanePolygon_t& polygon = polygons[polygons.AddToTail()];
		polygon.m_Material = "materials/concrete/floor01.zmat";
		for (int k = 0; k < 4; ++k)
		{
			const Vector& p = corners[kBenchBoxFaces[s][k]];
			TexturePlaneVertex_t& vertex = polygon.m_Vertices[polygon.m_Vertices.AddToTail()];
			vertex.m_vPosition = p;
			vertex.m_vTexcoord = Vector2D(DotProduct(p, u) / 0.25f / 16.0f, DotProduct(p, v) / 0.25f / 16.0f);
		}
	}
	CMapMesh* mesh = CreateMapMesh(DMFILEID_INVALID, "mesh", __FILE__, __LINE__);
	mesh->SetTileMeshFlag(false);
	mesh->ConstructFromTexturePlanePolygons(polygons, MAPMESH_CONSTRUCT_NO_MATERIAL_LOAD | MAPMESH_CONSTRUCT_BLEND);
	return mesh;
}

// The old map's text as a key-value tree whose sub-keys are the map's top-level blocks (the file's first block is
// loaded into the tree it is read into and the others follow it as its peers, so they are hung under one root as the
// conversion does), or null with the case skipped.
KeyValues* ParseOldMapText(benchmark::State& state, const std::string& oldPath)
{
	KeyValues* parsed = new KeyValues(oldPath.c_str());
	if (!parsed->LoadFromFile(g_pFullFileSystem, oldPath.c_str(), nullptr))
	{
		parsed->deleteThis();
		state.SkipWithError("the map text did not parse");
		return nullptr;
	}
	KeyValues* tree = new KeyValues(oldPath.c_str());
	tree->AddSubKey(parsed);
	return tree;
}

// A floor that saw fewer entities than the map holds did less work than the conversion, and its figure would mislead.
bool CheckEntityCount(benchmark::State& state, const BenchAmounts_t& amounts, int entities)
{
	if (entities == amounts.m_nEntities)
		return true;
	state.SkipWithError("the floor did not make every entity");
	return false;
}

void BM_ParseAndMakeNodesDirectly(benchmark::State& state)
{
	if (!BenchReady())
	{
		state.SkipWithError("no file system");
		return;
	}
	const int part = int(state.range(0));
	const BenchAmounts_t amounts = Amounts(part);
	const std::string oldPath = MapPath(part);
	const std::string newPath = g_BenchDir + "/direct" + std::to_string(part) + ".zmap";
	for (auto _ : state)
	{
		KeyValues* tree = ParseOldMapText(state, oldPath);
		if (!tree)
			return;
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		doc->NewMap(newPath.c_str());
		for (int i = 0; i < amounts.m_nSolids; ++i)
			doc->AddObject(BenchBoxMesh(float((i % 200) * 80), float((i / 200) * 80), 64.0f, 32.0f), nullptr);
		for (int i = 0; i < amounts.m_nDisps; ++i)
			doc->AddObject(BenchBoxMesh(float(i * 160), -400.0f, 128.0f, 16.0f), nullptr);
		int i = 0;
		for (KeyValues* block = tree->GetFirstSubKey(); block; block = block->GetNextKey())
		{
			if (std::string(block->GetName()) != "entity")
				continue;
			CMapEntity* entity = CMapEntity::CreateNode(doc->GetFileId(), nullptr, __FILE__, __LINE__);
			Vector origin;
			std::sscanf(block->GetString("origin"), "%f %f %f", &origin.x, &origin.y, &origin.z);
			entity->SetOrigin(origin);
			entity->SetClassName(block->GetString("classname"), false);
			entity->SetKeyValue("targetname", block->GetString("targetname"));
			doc->AddObject(entity, nullptr);
			++i;
		}
		tree->deleteThis();
		if (!SaveMapDocumentFile(doc.get(), newPath.c_str(), 0))
		{
			state.SkipWithError("the floor's save failed");
			return;
		}
		state.PauseTiming();
		doc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
		state.ResumeTiming();
		if (!CheckEntityCount(state, amounts, i))
			return;
	}
	SetSolidCounters(state, amounts, newPath);
}

CDmElement* NewElement(const char* type, DmFileHandle_t file)
{
	return g_pDataModel->GetElement(g_pDataModel->CreateElement(type, "", file));
}

// One box as plain elements: a face per side with its material, corners and texture coordinates as the solid
// conversion computes them for a material it cannot open (16 texels).
CDmElement* BenchBoxElement(DmFileHandle_t file, float x, float y, float size, float height)
{
	Vector corners[8];
	BenchCorners(x, y, size, height, corners);
	CDmElement* box = NewElement("DmElement", file);
	CDmArrayAttributeOp<DmElementHandle_t> faces(box->CreateAttribute("faces", AT_ELEMENT_ARRAY));
	for (int s = 0; s < 6; ++s)
	{
		const BenchBoxSide_t& side = kBenchBoxSides[s];
		const Vector u(side.m_U[0], side.m_U[1], side.m_U[2]), v(side.m_V[0], side.m_V[1], side.m_V[2]);
		CDmElement* face = NewElement("DmElement", file);
		face->SetValue("material", "materials/concrete/floor01.zmat");
		CDmArrayAttributeOp<Vector> positions(face->CreateAttribute("positions", AT_VECTOR3_ARRAY));
		CDmArrayAttributeOp<Vector2D> texcoords(face->CreateAttribute("texcoords", AT_VECTOR2_ARRAY));
		for (int k = 0; k < 4; ++k)
		{
			const Vector& p = corners[kBenchBoxFaces[s][k]];
			positions.InsertBefore(positions.Count(), p);
			texcoords.InsertBefore(texcoords.Count(),
			                       Vector2D(DotProduct(p, u) / 0.25f / 16.0f, DotProduct(p, v) / 0.25f / 16.0f));
		}
		faces.InsertBefore(faces.Count(), face->GetHandle());
	}
	return box;
}

// The bare floor outside the document: the text parsed, each solid's face corners (from the generator, not from the
// parsed planes) and each entity made as plain elements under one root, and the tree written by the binary DMX
// writer. It stores a quarter of what a converted map stores; it stays to show what the mesh form itself costs.
void BM_Floor_BareFaces(benchmark::State& state)
{
	if (!BenchReady())
	{
		state.SkipWithError("no file system");
		return;
	}
	const int part = int(state.range(0));
	const BenchAmounts_t amounts = Amounts(part);
	const std::string oldPath = MapPath(part);
	const std::string newPath = g_BenchDir + "/floor" + std::to_string(part) + ".zmap";
	for (auto _ : state)
	{
		KeyValues* tree = ParseOldMapText(state, oldPath);
		if (!tree)
			return;
		const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("floor.zmap");
		CDmElement* root = NewElement("DmElement", file);
		CDmArrayAttributeOp<DmElementHandle_t> children(root->CreateAttribute("children", AT_ELEMENT_ARRAY));
		for (int i = 0; i < amounts.m_nSolids; ++i)
			children.InsertBefore(children.Count(),
			                      BenchBoxElement(file, float((i % 200) * 80), float((i / 200) * 80), 64.0f, 32.0f)
			                          ->GetHandle());
		for (int i = 0; i < amounts.m_nDisps; ++i)
			children.InsertBefore(children.Count(),
			                      BenchBoxElement(file, float(i * 160), -400.0f, 128.0f, 16.0f)->GetHandle());
		int entities = 0;
		for (KeyValues* block = tree->GetFirstSubKey(); block; block = block->GetNextKey())
		{
			if (std::string(block->GetName()) != "entity")
				continue;
			CDmElement* entity = NewElement("DmElement", file);
			Vector origin;
			std::sscanf(block->GetString("origin"), "%f %f %f", &origin.x, &origin.y, &origin.z);
			entity->SetValue("origin", origin);
			entity->SetValue("classname", block->GetString("classname"));
			entity->SetValue("targetname", block->GetString("targetname"));
			children.InsertBefore(children.Count(), entity->GetHandle());
			++entities;
		}
		tree->deleteThis();
		const bool saved = g_pDmxFileIO->SaveToFile(newPath.c_str(), nullptr, "binary", "zmap", root);
		state.PauseTiming();
		g_pDataModel->RemoveFileId(file);
		state.ResumeTiming();
		if (!saved)
		{
			state.SkipWithError("the floor's write failed");
			return;
		}
		if (!CheckEntityCount(state, amounts, entities))
			return;
	}
	SetSolidCounters(state, amounts, newPath);
}

// One side of an old solid as its text gives it: the plane through three points and the texture axes.
struct FloorSide_t
{
	Vector m_vNormal;
	float m_flDist = 0.0f;
	Vector m_vU, m_vV;
	float m_flUShift = 0.0f, m_flVShift = 0.0f, m_flUScale = 1.0f, m_flVScale = 1.0f;
	const char* m_pszMaterial = "";
};

bool ReadFloorSide(KeyValues* block, FloorSide_t& side, Vector points[3])
{
	if (std::sscanf(block->GetString("plane"), "(%f %f %f) (%f %f %f) (%f %f %f)", &points[0].x, &points[0].y,
			&points[0].z, &points[1].x, &points[1].y, &points[1].z, &points[2].x, &points[2].y, &points[2].z) != 9)
		return false;
	if (std::sscanf(block->GetString("uaxis"), "[%f %f %f %f] %f", &side.m_vU.x, &side.m_vU.y, &side.m_vU.z,
			&side.m_flUShift, &side.m_flUScale) != 5 ||
		std::sscanf(block->GetString("vaxis"), "[%f %f %f %f] %f", &side.m_vV.x, &side.m_vV.y, &side.m_vV.z,
			&side.m_flVShift, &side.m_flVScale) != 5)
		return false;
	side.m_pszMaterial = block->GetString("material");
	side.m_vNormal = CrossProduct(points[1] - points[0], points[2] - points[0]);
	if (NormalizeVectorInPlace(side.m_vNormal) <= 0.0f || side.m_flUScale == 0.0f || side.m_flVScale == 0.0f)
		return false;
	side.m_flDist = DotProduct(side.m_vNormal, points[0]);
	return true;
}

// The face of one side: a large square on its plane cut by every other side (the solid is convex), wound counter-clockwise
// seen from outside.
void CutFloorFace(const std::vector<FloorSide_t>& sides, size_t s, std::vector<Vector>& face, std::vector<Vector>& scratch)
{
	const Vector& n = sides[s].m_vNormal;
	const Vector seed = std::fabs(n.z) < 0.9f ? Vector(0, 0, 1) : Vector(1, 0, 0);
	Vector a = CrossProduct(seed, n);
	NormalizeVectorInPlace(a);
	const Vector b = CrossProduct(n, a);
	const Vector centre = n * sides[s].m_flDist;
	constexpr float kHalf = 65536.0f;
	face = {centre - a * kHalf - b * kHalf, centre + a * kHalf - b * kHalf, centre + a * kHalf + b * kHalf,
		centre - a * kHalf + b * kHalf};
	for (size_t o = 0; o < sides.size() && face.size() >= 3; ++o)
	{
		if (o == s)
			continue;
		scratch.clear();
		for (size_t i = 0; i < face.size(); ++i)
		{
			const Vector& p = face[i];
			const Vector& q = face[(i + 1) % face.size()];
			const float dp = DotProduct(sides[o].m_vNormal, p) - sides[o].m_flDist;
			const float dq = DotProduct(sides[o].m_vNormal, q) - sides[o].m_flDist;
			if (dp <= 0.01f)
				scratch.push_back(p);
			if ((dp < -0.01f && dq > 0.01f) || (dp > 0.01f && dq < -0.01f))
				scratch.push_back(p + (q - p) * (dp / (dp - dq)));
		}
		face.swap(scratch);
	}
}

// One solid block as an editor mesh built without a node: the sides cut into faces, corners closer than the weld
// distance shared, the mesh's standard streams, normals, tangents and texture axes, as a mesh node has them after a
// conversion. False when the block does not make a mesh.
bool BuildFloorMesh(KeyValues* solid, CDravikPolyMesh& mesh)
{
	std::vector<FloorSide_t> sides;
	Vector centre(0, 0, 0);
	int nPoints = 0;
	for (KeyValues* block = solid->GetFirstTrueSubKey(); block; block = block->GetNextTrueSubKey())
	{
		if (std::strcmp(block->GetName(), "side") != 0)
			continue;
		FloorSide_t side;
		Vector points[3];
		if (!ReadFloorSide(block, side, points))
		{
			return false;
		}
		sides.push_back(side);
		centre += points[0] + points[1] + points[2];
		nPoints += 3;
	}
	if (sides.size() < 4)
	{
		return false;
	}
	// Planes face outwards from the middle of their points, whichever way the text winds them.
	centre = centre * (1.0f / float(nPoints));
	for (FloorSide_t& side : sides)
	{
		if (DotProduct(side.m_vNormal, centre) - side.m_flDist > 0.0f)
		{
			side.m_vNormal = -side.m_vNormal;
			side.m_flDist = -side.m_flDist;
		}
	}

	CPolygonMeshComponentData vertices;
	CPolygonMeshComponentData corners{ComponentHandleWithListPointer_t{}, true};
	CPolygonMeshComponentData faces;
	const PolygonMeshStreamId_t positionId = vertices.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	const PolygonMeshStreamId_t texcoordId = corners.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	const PolygonMeshStreamId_t materialId = faces.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
	std::vector<Vector> positions;
	std::vector<Vector2D> texcoords;
	std::vector<int> faceSizes, vertexIndices, cornerIndices;
	std::vector<std::string> materials;
	CUtlVector<int> faceMaterials;
	std::vector<Vector> face, scratch;
	for (size_t s = 0; s < sides.size(); ++s)
	{
		CutFloorFace(sides, s, face, scratch);
		if (face.size() < 3)
			continue;
		const FloorSide_t& side = sides[s];
		for (const Vector& p : face)
		{
			int index = -1;
			for (size_t k = 0; k < positions.size() && index < 0; ++k)
			{
				if ((positions[k] - p).LengthSqr() <= 0.001f * 0.001f)
					index = int(k);
			}
			if (index < 0)
			{
				index = int(positions.size());
				positions.push_back(p);
			}
			vertexIndices.push_back(index);
			cornerIndices.push_back(int(texcoords.size()));
			// No material file is opened: 16 texels, as the conversion takes for a material it cannot open.
			texcoords.emplace_back((DotProduct(p, side.m_vU) / side.m_flUScale + side.m_flUShift) / 16.0f,
				(DotProduct(p, side.m_vV) / side.m_flVScale + side.m_flVShift) / 16.0f);
		}
		faceSizes.push_back(int(face.size()));
		const std::string material = std::string("materials/") + side.m_pszMaterial + ".zmat";
		size_t m = 0;
		while (m < materials.size() && materials[m] != material)
			++m;
		if (m == materials.size())
			materials.push_back(material);
		faceMaterials.AddToTail(int(m));
	}
	vertices.SetRecordCount(int(positions.size()));
	corners.SetRecordCount(int(texcoords.size()));
	faces.SetRecordCount(int(faceSizes.size()));
	std::copy(positions.begin(), positions.end(), vertices.GetStreamValues<Vector>(positionId));
	std::copy(texcoords.begin(), texcoords.end(), corners.GetStreamValues<Vector2D>(texcoordId));
	faces.SetIntStreamValues(faceMaterials, materialId);
	std::vector<const char*> names;
	for (const std::string& name : materials)
		names.push_back(name.c_str());
	mesh.SetLoadMaterials(false);
	const int built = mesh.BuildFromFaceArrays(vertices, faceSizes.data(), int(faceSizes.size()), vertexIndices.data(),
		cornerIndices.data(), corners, faces, names.data(), int(names.size()), nullptr);
	if (built != int(faceSizes.size()))
	{
		return false;
	}
	mesh.EnsureStandardStreams();
	mesh.RefreshMaterials(false);
	mesh.ComputeAllNormals();
	mesh.ComputeAllTangents();
	PolygonMeshHandleList_t allFaces;
	for (FaceHandle_t h = mesh.GetFirstFace(); mesh.m_Topology.IsFaceHandleValid(h); h = mesh.GetNextFace(h))
		allFaces.AddToTail(h);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	mesh.FitTextureAxesToTexcoords(allFaces.Base(), allFaces.Count(), identity);
	return true;
}

// The floor of equal content outside the document: the text parsed; each solid's mesh built from its parsed sides and
// stored in the mesh's element form ("meshData") under a plain element with its origin; each entity a plain element;
// the tree written by the binary DMX writer, and the mesh elements destroyed again as a save does.
void BM_Floor_ParseAndWriteMeshes(benchmark::State& state)
{
	if (!BenchReady())
	{
		state.SkipWithError("no file system");
		return;
	}
	const int part = int(state.range(0));
	const BenchAmounts_t amounts = Amounts(part);
	const std::string oldPath = MapPath(part);
	const std::string newPath = g_BenchDir + "/floormeshes" + std::to_string(part) + ".zmap";
	int meshes = 0;
	for (auto _ : state)
	{
		KeyValues* tree = ParseOldMapText(state, oldPath);
		if (!tree)
			return;
		const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("floormeshes.zmap");
		CDmElement* root = NewElement("DmElement", file);
		CDmArrayAttributeOp<DmElementHandle_t> children(root->CreateAttribute("children", AT_ELEMENT_ARRAY));
		std::vector<CDmElement*> stored;
		meshes = 0;
		int entities = 0;
		for (KeyValues* block = tree->GetFirstSubKey(); block; block = block->GetNextKey())
		{
			if (std::strcmp(block->GetName(), "world") == 0)
			{
				for (KeyValues* solid = block->GetFirstTrueSubKey(); solid; solid = solid->GetNextTrueSubKey())
				{
					if (std::strcmp(solid->GetName(), "solid") != 0)
						continue;
					CDravikPolyMesh mesh;
					if (!BuildFloorMesh(solid, mesh))
						continue;
					CDmElement* node = NewElement("DmElement", file);
					node->SetValue("origin", Vector(0, 0, 0));
					CDmePolygonMesh* data = g_pDataModel->GetElement<CDmePolygonMesh>(
						g_pDataModel->CreateElement("CDmePolygonMesh", "meshData", file));
					if (!data)
					{
						continue;
					}
					data->CopyFromPolygonMesh(&mesh);
					node->SetValue("meshData", data->GetHandle());
					stored.push_back(data);
					children.InsertBefore(children.Count(), node->GetHandle());
					++meshes;
				}
				continue;
			}
			if (std::strcmp(block->GetName(), "entity") != 0)
				continue;
			CDmElement* entity = NewElement("DmElement", file);
			Vector origin;
			std::sscanf(block->GetString("origin"), "%f %f %f", &origin.x, &origin.y, &origin.z);
			entity->SetValue("origin", origin);
			entity->SetValue("classname", block->GetString("classname"));
			entity->SetValue("targetname", block->GetString("targetname"));
			children.InsertBefore(children.Count(), entity->GetHandle());
			++entities;
		}
		tree->deleteThis();
		const bool saved = g_pDmxFileIO->SaveToFile(newPath.c_str(), nullptr, "binary", "zmap", root);
		for (CDmElement* data : stored)
			data->DestroyElementTree();
		state.PauseTiming();
		g_pDataModel->RemoveFileId(file);
		state.ResumeTiming();
		if (!saved)
		{
			state.SkipWithError("the floor's write failed");
			return;
		}
		if (!CheckEntityCount(state, amounts, entities))
			return;
	}
	// Every solid of the map made a mesh: a floor that dropped some would be quicker for the wrong reason.
	if (meshes != amounts.m_nSolids + amounts.m_nDisps)
	{
		state.SkipWithError("the floor did not build every solid");
		return;
	}
	SetSolidCounters(state, amounts, newPath);
}
} // namespace

// A quarter of the map (4), then the whole map (1).
BENCHMARK(BM_Floor_BareFaces)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Floor_ParseAndWriteMeshes)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ParseAndMakeNodesDirectly)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ConvertMap)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
