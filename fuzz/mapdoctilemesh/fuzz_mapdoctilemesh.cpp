// A keyvalues2 map with a tile mesh and its stored "tileMeshData", a tile-mesh group whose face-data elements name
// their meshes by "meshNodeId", and proxies still carrying their old target attributes. The map is made once per
// process from a document and saved as text; each input then perturbs the numbers of that text (replaces a value,
// drops or repeats an array item), so counts, ids, face records and targets all disagree in turn. The result is loaded
// beside a tile-set map written once per process, bound and saved twice: both saves must be equal (element ids aside)
// and nothing may stay open.
#include "../common/fuzzfilesystem.h"
#include "../common/fuzzscratch.h"
#include "../dmx/dmxfuzzmodel.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/maptilemesh.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/maptilesetelements.h>
#include <mapdoclib/tiles/tilematching.h>
#include <meshutils/polygonmeshedit.h>
#include <meshutils/polygonmeshstreams.h>
#include <plinth0/filesystem.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* kTileSetMapPath = "maps/tiles/fuzz_tileset.zmap";

const std::string& Folder()
{
	static const std::string s_Folder = FuzzScratchFolder("mapdoctilemesh", {"content/maps/tiles"});
	return s_Folder;
}


// Element ids blanked: elements made only for a save (face data, asset references) get fresh ones each time.
std::string BlankElementIds(std::string text)
{
	const std::string marker = "\"elementid\" \"";
	for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
		text.replace(at + marker.size(), std::min<size_t>(36, text.size() - at - marker.size()), 36, '-');
	return text;
}

// A side x side grid of quads, each edge 64 units, lying at z from the origin; a mesh without a material is not
// kept by a load.
void BuildGrid(CDravikPolyMesh& mesh, int sideQuads, const Vector& origin)
{
	mesh.EnsureStandardStreams();
	std::vector<FaceHandle_t> faces;
	{
		CPolygonMeshScopedEdit edit(&mesh, "Build", false, false);
		const int side = sideQuads + 1;
		std::vector<VertexHandle_t> vertices(size_t(side * side));
		if (!mesh.AddVertices(side * side, vertices.data()))
			std::abort();
		const PolygonMeshStreamId_t stream = mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
		Vector* positions = mesh.m_VertexData.GetStreamValues<Vector>(stream);
		for (int i = 0; i < side * side; ++i)
			positions[mesh.GetVertexDataIndex(vertices[size_t(i)])] =
				origin + Vector(float(i % side) * 64, float(i / side) * 64, 0);
		for (int y = 0; y < sideQuads; ++y)
		{
			for (int x = 0; x < sideQuads; ++x)
			{
				const VertexHandle_t quad[4] = {vertices[size_t(y * side + x)], vertices[size_t(y * side + x + 1)],
					vertices[size_t((y + 1) * side + x + 1)], vertices[size_t((y + 1) * side + x)]};
				FaceHandle_t face;
				if (mesh.AddFace(quad, 4, &face, nullptr))
					faces.push_back(face);
			}
		}
	}
	mesh.AssignMaterialToFaces(faces.data(), int(faces.size()), "materials/dev/a.zmat");
}

CMapNode* MakeNode(CMapDoc* doc, const char* type, const char* name, CMapNode* parent)
{
	CMapNode* node = g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement(type, name, doc->GetFileId()));
	if (!node)
		std::abort();
	doc->AddObject(node, parent);
	return node;
}

// A grid mesh not yet in the document.
CMapMesh* MakeLooseMesh(CMapDoc* doc, const char* name, int sideQuads, const Vector& origin)
{
	auto* mesh = static_cast<CMapMesh*>(
		g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("CMapMesh", name, doc->GetFileId())));
	if (!mesh)
		std::abort();
	BuildGrid(mesh->GetMesh(), sideQuads, origin);
	return mesh;
}

CMapMesh* MakeMesh(CMapDoc* doc, const char* name, int sideQuads, const Vector& origin, CMapNode* parent)
{
	CMapMesh* mesh = MakeLooseMesh(doc, name, sideQuads, origin);
	doc->AddObject(mesh, parent);
	return mesh;
}

// The tile-set map: one set with a corner "height" and a tile "water" property, three tiles with a quad each, a
// weighted group and the three kinds of proxy. Tile meshes dress their faces from the set named "base".
void WriteTileSetMap()
{
	const std::string path = Folder() + "/content/" + kTileSetMapPath;
	CMapDoc doc(nullptr, 3, 0);
	if (!doc.NewMap(path.c_str()))
		std::abort();
	auto* set = static_cast<CMapTileSet*>(MakeNode(&doc, "CMapTileSet", "base", nullptr));
	static const char* const s_Heights[] = {"0", "128"};
	static const char* const s_Water[] = {"dry", "wet"};
	CTileSetProperty* height = set->AddProperty("height");
	CTileSetProperty* water = set->AddProperty("water");
	if (!height || !water)
		std::abort();
	height->SetValues(s_Heights, 2);
	height->SetComponentTypeFlags(TILE_COMPONENT_BIT_TILE | TILE_COMPONENT_BIT_CORNERS);
	height->SetTargetTypeFlags(TILE_PROPERTY_TARGET_TILE | TILE_PROPERTY_TARGET_REQUIREMENTS);
	water->SetValues(s_Water, 2);
	water->SetComponentTypeFlags(TILE_COMPONENT_BIT_TILE);
	water->SetTargetTypeFlags(TILE_PROPERTY_TARGET_TILE);
	if (CTileSetMaterialSet* ground = set->AddMaterialSet("ground"))
	{
		static const char* const s_Ground[] = {"materials/tiles/grass.zmat"};
		ground->SetMaterialNames(s_Ground, 1);
	}
	const struct
	{
		const char* m_pszName;
		const char* m_pszCorner;
		const char* m_pszWater;
	} s_Tiles[] = {{"flat", "0", "dry"}, {"high", "128", "dry"}, {"pool", "*", "wet"}};
	float x = 0;
	for (const auto& t : s_Tiles)
	{
		auto* tile = static_cast<CMapTile*>(MakeNode(&doc, "CMapTile", t.m_pszName, set));
		tile->SetOrigin(Vector(x, 0, 0));
		MakeMesh(&doc, (std::string(t.m_pszName) + "_mesh").c_str(), 1, Vector(x - 32, -32, 0), tile);
		for (int corner = 1; corner <= 4; ++corner)
			tile->GetPropertySet().SetValue("height", corner, t.m_pszCorner);
		tile->GetPropertySet().SetValue("water", 0, t.m_pszWater);
		x += 512;
	}
	MakeNode(&doc, "CMapProxy", "proxy", set);
	CMapNode* variants = MakeNode(&doc, "CMapGroup", "variants", nullptr);
	auto* weighted = static_cast<CMapWeightedGroup*>(MakeNode(&doc, "CMapWeightedGroup", "variant", variants));
	weighted->SetProbability(2.0f);
	MakeMesh(&doc, "variant_mesh", 1, Vector(0, 2048, 0), weighted);
	MakeNode(&doc, "CMapGroupProxy", "group_proxy", set)->SetValue<int>("targetGroupNodeID", variants->GetNodeID());
	MakeNode(&doc, "CMapTileProxy", "tile_proxy", set)->SetValue<int>("targetTileSetNodeID", set->GetNodeID());
	if (GetMapFileManager().SaveMapFile(&doc, 1, nullptr, false) != MAP_FILE_SAVE_OK)
		std::abort();
}

// The face-data elements of the tile-mesh group's "tileMeshData" array, written inline: one per mesh child, tagged by the child's node id, with a few faces assigned.
std::string GroupFaceData(int firstMeshId, int secondMeshId)
{
	auto element = [](int meshId, const char* faces) {
		return std::string("\t\t\t\"CDmeTileMesh\"\n\t\t\t{\n\t\t\t\t\"id\" \"elementid\" \"") +
			   "00000000-0000-0000-0000-0000000000" + std::to_string(10 + meshId % 90) +
			   "\"\n\t\t\t\t\"meshNodeId\" \"int\" \"" + std::to_string(meshId) +
			   "\"\n\t\t\t\t\"faceIds\" \"int_array\" [ " + faces +
			   " ]\n\t\t\t\t\"tileSetAssignments\" \"int_array\" [ \"0\", \"1\", \"-1\" ]\n"
			   "\t\t\t\t\"tileConfiguration\" \"int_array\" [ \"1\", \"2\", \"0\", \"3\", \"1\" ]\n\t\t\t}";
	};
	return element(firstMeshId, "\"0\", \"1\", \"2\"") + ",\n" + element(secondMeshId, "\"3\", \"0\", \"7\"") + "\n";
}

// The map every input perturbs: a dressed 3 x 3 tile mesh over the tile-set map, a tile-mesh group with two meshes
// and a tile object, and a group and tile proxy naming their targets by the old node-id attributes.
std::string BuildTemplateMap()
{
	const std::string path = Folder() + "/content/maps/template.zmap";
	CMapDoc doc(nullptr, 3, 0);
	if (!doc.NewMap(path.c_str()))
		std::abort();
	auto* tileMesh = static_cast<CMapTileMesh*>(
		g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("CMapTileMesh", "tiles", doc.GetFileId())));
	if (!tileMesh)
		std::abort();
	BuildGrid(tileMesh->GetMesh(), 3, Vector(0, 0, 0));
	doc.AddObject(tileMesh);
	tileMesh->SetTileSetMap(0, kTileSetMapPath);
	tileMesh->SetTileSetMap(2, kTileSetMapPath);

	CMapNode* variants = MakeNode(&doc, "CMapGroup", "local_variants", nullptr);
	MakeMesh(&doc, "local_mesh", 1, Vector(0, 1024, 0), variants);
	MakeNode(&doc, "CMapGroupProxy", "old_group_proxy", nullptr)
		->SetValue<int>("targetGroupNodeID", variants->GetNodeID());
	MakeNode(&doc, "CMapTileProxy", "old_tile_proxy", nullptr)->SetValue<int>("targetTileSetNodeID", 2);

	// The group makes its tile meshes when it joins the world; those are dropped so the map keeps only the group.
	auto* group = g_pDataModel->GetElement<CMapNode>(
		g_pDataModel->CreateElement("CMapTileMeshGroup", "legacy", doc.GetFileId()));
	if (!group)
		std::abort();
	CMapMesh* first = MakeLooseMesh(&doc, "a", 2, Vector(0, 0, 256));
	CMapMesh* second = MakeLooseMesh(&doc, "b", 1, Vector(512, 0, 256));
	auto* tileObject = static_cast<CMapTileObject*>(
		g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("CMapTileObject", "maps", doc.GetFileId())));
	if (!tileObject)
		std::abort();
	tileObject->SetTileSetMapIndex(1);
	tileObject->SetTargetMapPath(kTileSetMapPath);
	group->AddChild(first);
	group->AddChild(second);
	group->AddChild(tileObject);
	doc.AddObject(group);
	// Node ids are given when the nodes join the document.
	const int firstId = first->GetNodeID();
	const int secondId = second->GetNodeID();
	CUtlVector<CMapNode*> made;
	doc.GetWorld()->CollectDescendants(&made, "CMapTileMesh", 0, MAPNODE_ORDER_PARENT_FIRST);
	for (CMapNode* node : made)
	{
		if (node != tileMesh)
			doc.RemoveObject(node, MAPDOC_REMOVE_DEFAULT & ~MAPDOC_REMOVE_RECORD_UNDO);
	}
	if (GetMapFileManager().SaveMapFile(&doc, 1, nullptr, false) != MAP_FILE_SAVE_OK)
		std::abort();

	std::string text = FuzzReadFile(path);
	// An empty array is not written: the attribute goes in after the group's name.
	const size_t groupAt = text.find("\"CMapTileMeshGroup\"");
	const std::string name = "\"name\" \"string\" \"legacy\"\n";
	const size_t nameAt = text.find(name, groupAt);
	if (groupAt == std::string::npos || nameAt == std::string::npos)
		std::abort();
	text.insert(nameAt + name.size(),
		"\t\t\t\t\"tileMeshData\" \"element_array\"\n\t\t\t\t[\n" + GroupFaceData(firstId, secondId) + "\t\t\t\t]\n");
	return text;
}

// The quoted numbers of the text, by position; the perturbations address them by index.
struct TileMeshFuzzNumber_t
{
	size_t m_nStart; // the first character inside the quotes
	size_t m_nLength;
	bool m_bArrayItem; // preceded by "[" or ","
};

std::vector<TileMeshFuzzNumber_t> FindNumbers(const std::string& text)
{
	std::vector<TileMeshFuzzNumber_t> numbers;
	for (size_t at = text.find('"'); at != std::string::npos;)
	{
		const size_t end = text.find('"', at + 1);
		if (end == std::string::npos)
			break;
		const size_t start = at + 1;
		size_t i = start;
		if (i < end && text[i] == '-')
			++i;
		bool digits = i < end;
		for (; i < end && digits; ++i)
			digits = (text[i] >= '0' && text[i] <= '9') || text[i] == '.' || text[i] == ' ';
		if (digits)
		{
			size_t before = at;
			while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t' || text[before - 1] == '\n'))
				--before;
			const bool item = before > 0 && (text[before - 1] == '[' || text[before - 1] == ',');
			numbers.push_back({start, end - start, item});
		}
		at = text.find('"', end + 1);
	}
	return numbers;
}

// Values that sit on the edges of counts, indices and ids.
constexpr int kEdgeValues[] = {-1, 0, 1, 2, 3, 4, 8, 9, 16, 255, 256, 65535, -2147483647 - 1, 2147483647};

// Applies the input's perturbations to the template, four bytes each: the kind (low two bits: 2 drops an array item,
// 3 repeats one with the new value, else the value is replaced; bit 3 takes the value from the edge table), the
// number's index (two bytes) and the value. They are applied from the last number back so the positions of the
// earlier numbers stay valid. Seeds stay printable text.
std::string Perturb(const std::string& base, const std::vector<TileMeshFuzzNumber_t>& numbers, const uint8_t* data,
	size_t size)
{
	struct Edit_t
	{
		size_t m_nIndex;
		uint8_t m_nKind;
		int m_nValue;
	};
	std::vector<Edit_t> edits;
	for (size_t at = 0; at + 4 <= size && !numbers.empty(); at += 4)
	{
		const size_t index = (size_t(data[at + 1]) << 8 | data[at + 2]) % numbers.size();
		const uint8_t kind = data[at] % 4;
		const int value = (data[at] & 0x08) ? kEdgeValues[data[at + 3] % std::size(kEdgeValues)]
											: int(int8_t(data[at + 3]));
		edits.push_back({index, kind, value});
	}
	// One edit per number: the last one given wins.
	std::stable_sort(edits.begin(), edits.end(), [](const Edit_t& a, const Edit_t& b) { return a.m_nIndex > b.m_nIndex; });
	std::string text = base;
	size_t previous = size_t(-1);
	for (const Edit_t& edit : edits)
	{
		if (edit.m_nIndex == previous)
			continue;
		previous = edit.m_nIndex;
		const TileMeshFuzzNumber_t& number = numbers[edit.m_nIndex];
		const std::string value = std::to_string(edit.m_nValue);
		if (edit.m_nKind == 2 && number.m_bArrayItem)
		{
			// Drop the item with the separator before it (or after it, for the first item).
			size_t from = number.m_nStart - 1;
			size_t to = number.m_nStart + number.m_nLength + 1;
			const size_t comma = text.rfind(',', from);
			const size_t open = text.rfind('[', from);
			if (comma != std::string::npos && (open == std::string::npos || comma > open))
				from = comma;
			else if (to < text.size() && text[to] == ',')
				++to;
			text.erase(from, to - from);
		}
		else if (edit.m_nKind == 3 && number.m_bArrayItem)
			text.insert(number.m_nStart - 1, "\"" + value + "\", ");
		else
			text.replace(number.m_nStart, number.m_nLength, value);
	}
	return text;
}
} // namespace

// Every node the faces' tiles show is found again by the id path the mesh hands out for it; a path made of the
// input's bytes, whatever it names, is answered without harm.
static void CheckIdPaths(CMapTileMesh* mesh, const uint8_t* data, size_t size)
{
	CUtlVector<MapNodeIdList_t> paths;
	CUtlVector<CMapNode*> nodes;
	mesh->CollectIdPaths(MapNodeIdList_t(), &paths, &nodes);
	if (paths.Count() != nodes.Count())
		std::abort();
	for (int i = 0; i < paths.Count(); ++i)
	{
		MapNodeIdList_t down;
		for (int k = paths[i].Count() - 1; k >= 0; --k)
			down.AddToTail(paths[i][k]);
		if (mesh->FindChildByIdPath(down, nullptr) != nodes[i])
			std::abort();
	}
	MapNodeIdList_t arbitrary;
	for (size_t i = 0; i < size && i < 64; ++i)
		arbitrary.AddToTail(int32(int8_t(data[i])));
	CMapInstancePath through;
	mesh->FindChildByIdPath(arbitrary, &through);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 12))
		return 0;
	static std::string s_Template;
	static std::vector<TileMeshFuzzNumber_t> s_Numbers;
	static const bool s_bReady = [] {
		if (!StartFuzzFileSystem(QUARN_BIN_DIR))
			return false;
		CMapNodeFactory::Initialize();
		g_pFullFileSystem->AddSearchPath((Folder() + "/content").c_str(), "CONTENT", PATH_ADD_TO_HEAD);
		CFuzzDataModel model;
		WriteTileSetMap();
		s_Template = BuildTemplateMap();
		s_Numbers = FindNumbers(s_Template);
		return true;
	}();
	if (!s_bReady)
		std::abort();
	CFuzzDataModel model;

	const std::string root = Folder() + "/content/";
	const std::string path = root + "maps/fuzzed.zmap";
	std::ofstream(path, std::ios::binary | std::ios::trunc) << Perturb(s_Template, s_Numbers, data, size);
	{
		CMapDoc doc(nullptr, 3, 0);
		if (doc.LoadMap(path.c_str()))
		{
			CUtlVector<CMapNode*> meshes;
			doc.GetWorld()->CollectDescendants(&meshes, "CMapTileMesh", 0, MAPNODE_ORDER_PARENT_FIRST);
			for (CMapNode* node : meshes)
				static_cast<CMapTileMesh*>(node)->BindTileSetMaps(&doc);
			for (CMapNode* node : meshes)
				CheckIdPaths(static_cast<CMapTileMesh*>(node), data, size);
			const std::string first = Folder() + "/out1.zmap";
			const std::string second = Folder() + "/out2.zmap";
			GetMapFileManager().SaveMapFile(&doc, 1, first.c_str(), false);
			GetMapFileManager().SaveMapFile(&doc, 1, second.c_str(), false);
			if (BlankElementIds(FuzzReadFile(first)) != BlankElementIds(FuzzReadFile(second)))
				std::abort();
		}
	}
	if (GetMapFileManager().GetOpenFileCount() != 0)
		std::abort();
	return 0;
}
