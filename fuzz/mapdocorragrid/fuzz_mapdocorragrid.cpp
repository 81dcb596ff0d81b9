// A keyvalues2 map written from the input: a layered tile grid whose stored layers (or one layer element in the older
// form) carry fuzzed sizes, arrays and configuration lists, a grass tile with fuzzed sample arrays and a global
// tile-grid maps node, beside a small tile-set map. The document loads and registers it, resizes the grid, feeds a
// cell's grass tile, saves twice (the two saves must be equal but for fresh element ids), draws and samples the grass
// tile, asks every node for grass records and global tile-grid maps, bakes, and must close every file.
#include "../common/fuzzfilesystem.h"
#include "../common/fuzzscratch.h"
#include "../dmx/dmxfuzzmodel.h"

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/grasstilemgr.h>
#include <mapdoclib/tiles/mapglobaltilegridmaps.h>
#include <mapdoclib/tiles/mapgrasstile.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <toolrenderutils/toolrender.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
const char* const kOrraFuzzTileSetMap = R"(<!-- dmx encoding keyvalues2 4 format zmap 40 -->
"CMapRootElement"
{
	"editorversion" "int" "400"
	"world" "CMapWorld"
	{
		"nodeID" "int" "1"
		"children" "element_array"
		[
			"CMapTileSet" { "name" "string" "Ground" "nodeID" "int" "10" "children" "element_array" [
				"CMapTile" { "name" "string" "flat" "nodeID" "int" "11" },
				"CMapTile" { "name" "string" "ramp" "nodeID" "int" "12" } ] }
		]
	}
}
)";

const std::string& OrraFuzzFolder()
{
	static const std::string s_Folder = FuzzScratchFolder("mapdocorragrid", {"content/maps/tiles"});
	return s_Folder;
}

// The input read front to back; zeros once it runs out.
class COrraFuzzReader
{
public:
	COrraFuzzReader(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
	uint8_t Byte() { return m_nPos < m_nSize ? m_pData[m_nPos++] : 0; }
	int32_t Int()
	{
		// Mostly small values, now and then any 32-bit value.
		const uint8_t kind = Byte();
		if (kind < 200)
			return int32_t(int8_t(Byte()));
		uint32_t v = 0;
		for (int i = 0; i < 4; ++i)
			v = (v << 8) | Byte();
		return int32_t(v);
	}
	float Float()
	{
		const uint8_t kind = Byte();
		if (kind == 255)
			return 3.4028235e38f;
		if (kind == 254)
			return -70000.0f;
		return float(int8_t(Byte())) * 0.125f;
	}
	size_t Remaining() const { return m_nSize - m_nPos; }

private:
	const uint8_t* m_pData;
	size_t m_nSize;
	size_t m_nPos = 0;
};

void OrraFuzzIntArray(std::string& out, COrraFuzzReader& in, const char* name, const char* type, int maxCount)
{
	const int count = in.Byte() % (maxCount + 1);
	out += std::string("\"") + name + "\" \"" + type + "\" [ ";
	for (int i = 0; i < count; ++i)
	{
		if (i)
			out += ", ";
		const std::string kind = type;
		if (kind == "bool_array")
			out += (in.Byte() & 1) ? "\"1\"" : "\"0\"";
		else if (kind == "uint8_array")
			out += "\"" + std::to_string(in.Byte()) + "\"";
		else if (kind == "color_array")
			out += "\"" + std::to_string(in.Byte()) + " " + std::to_string(in.Byte()) + " " + std::to_string(in.Byte()) +
				   " " + std::to_string(in.Byte()) + "\"";
		else
			out += "\"" + std::to_string(in.Int()) + "\"";
	}
	out += " ]\n";
}

std::string OrraFuzzLayer(COrraFuzzReader& in, int index)
{
	std::string out = "\"CDmeOrraTileGrid\" { \"name\" \"string\" \"" + std::string(index ? "layer" : "baseLayer") +
					  std::to_string(index) + "\"\n";
	out += "\"gridWidth\" \"int\" \"" + std::to_string(in.Byte() < 250 ? in.Byte() % 7 : in.Int()) + "\"\n";
	out += "\"gridHeight\" \"int\" \"" + std::to_string(in.Byte() < 250 ? in.Byte() % 7 : in.Int()) + "\"\n";
	if (in.Byte() & 1)
	{
		out += "\"tileSetMapInfo\" \"element_array\" [ \"CDmeTileSetMapInfo\" { \"propTypes\" \"string_array\" "
			   "[ \"rock\", \"log\" ] \"treeTypes\" \"string_array\" [ \"pine\" ] \"plantTypes\" \"string_array\" [ ] } ]\n";
	}
	static const struct
	{
		const char* m_pszName;
		const char* m_pszType;
		int m_nMax;
	} s_Arrays[] = {
		{"cellConfiguration", "int_array", 96}, {"cellConfigurationByName", "int_array", 48},
		{"cellsTileSet", "int_array", 49}, {"cellsHidden", "bool_array", 49}, {"cellsOrientation", "int_array", 49},
		{"cellsMaterialSet", "int_array", 49}, {"cellsCustomPathType", "uint8_array", 49},
		{"cellsVariationId", "uint8_array", 49}, {"verticesHeight", "int_array", 64}, {"verticesWater", "bool_array", 64},
		{"edgesPath", "bool_array", 120}, {"edgesDestruction", "bool_array", 120},
		{"objectConfiguration", "int_array", 96}, {"objectConfigurationByName", "int_array", 32},
		{"objectsTileSet", "int_array", 64}, {"objectsPropType", "int_array", 64}, {"objectsPlantType", "int_array", 64},
		{"objectsTreeType", "int_array", 64}, {"objectsTreeSize", "int_array", 64}, {"objectsRotation", "int_array", 64},
		{"objectsPitch", "int_array", 64}, {"objectsVariationId", "uint8_array", 64},
		{"blendOpacity", "color_array", 200}, {"blendColor", "color_array", 200},
		{"blendTransitionAndPath", "color_array", 200}, {"gridnavFlags", "uint8_array", 200},
		{"grassOpacity", "uint8_array", 200}, {"fogOpacity", "uint8_array", 200}, {"flowMap", "color_array", 200},
		{"fogFlowMap", "color_array", 200}, {"blendHeight", "uint8_array", 200},
	};
	for (const auto& a : s_Arrays)
	{
		// Each array may be left out, as an older or damaged file would.
		if (in.Byte() % 4 != 0)
			OrraFuzzIntArray(out, in, a.m_pszName, a.m_pszType, a.m_nMax);
	}
	out += "}\n";
	return out;
}

std::string OrraFuzzGrassTile(COrraFuzzReader& in)
{
	std::string out = "\"CMapGrassTile\" { \"name\" \"string\" \"grass\" \"nodeID\" \"int\" \"30\"\n";
	out += "\"origin\" \"vector3\" \"64 64 " + std::to_string(int(int8_t(in.Byte()))) + "\"\n";
	out += "\"validGrassTile\" \"bool\" \"" + std::string((in.Byte() & 1) ? "1" : "0") + "\"\n";
	const int names = in.Byte() % 6;
	out += "\"materialNames\" \"string_array\" [ ";
	for (int i = 0; i < names; ++i)
		out += std::string(i ? ", " : "") + "\"materials/grass/blade" + std::to_string(i) + ".zmat\"";
	out += " ]\n";
	// Lengths around 256 on purpose: short arrays must read as zero past their end.
	const int heights = (in.Byte() & 1) ? 256 : in.Byte();
	out += "\"heightValues\" \"float_array\" [ ";
	for (int i = 0; i < heights; ++i)
		out += std::string(i ? ", " : "") + "\"" + std::to_string(in.Float()) + "\"";
	out += " ]\n";
	for (const char* name : {"densityValues", "skewBrightnessValues", "tintValues"})
	{
		const int count = (in.Byte() & 1) ? 256 : in.Byte();
		out += std::string("\"") + name + "\" \"vector4_array\" [ ";
		for (int i = 0; i < count; ++i)
		{
			out += std::string(i ? ", " : "") + "\"" + std::to_string(in.Float()) + " " + std::to_string(in.Float()) +
				   " 0 " + std::to_string(in.Float()) + "\"";
		}
		out += " ]\n";
	}
	out += "}\n";
	return out;
}

std::string OrraFuzzMap(COrraFuzzReader& in)
{
	std::string out = "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n"
					  "\"CMapRootElement\" { \"editorversion\" \"int\" \"400\"\n"
					  "\"world\" \"CMapWorld\" { \"nodeID\" \"int\" \"1\" \"children\" \"element_array\" [\n";
	out += "\"CMapOrraTileGrid\" { \"name\" \"string\" \"grid\" \"nodeID\" \"int\" \"20\"\n"
		   "\"targetMapPath\" \"string\" \"maps/tiles/orra_fuzz_tiles.zmap\"\n";
	const uint8_t form = in.Byte();
	if (form % 4 == 0)
	{
		// The older form: one layer element of its own.
		out += "\"tileGridData\" " + OrraFuzzLayer(in, 0);
	}
	else
	{
		const int layers = 1 + form % 3;
		out += "\"layerData\" \"element_array\" [\n";
		for (int i = 0; i < layers; ++i)
			out += std::string(i ? ",\n" : "") + OrraFuzzLayer(in, i);
		// Now and then an entry that is not a layer element.
		if (form & 0x80)
			out += ",\n\"DmElement\" { \"name\" \"string\" \"stray\" }\n";
		out += "]\n";
	}
	out += "}";
	out += ",\n" + OrraFuzzGrassTile(in);
	// The stored size and the three maps need not agree: a file may hold any of them.
	out += ",\n\"CMapGlobalTileGridMaps\" { \"name\" \"string\" \"maps\" \"nodeID\" \"int\" \"40\"\n";
	out += "\"width\" \"int\" \"" + std::to_string(in.Byte() < 240 ? in.Byte() % 9 : in.Int()) + "\"\n";
	out += "\"height\" \"int\" \"" + std::to_string(in.Byte() < 240 ? in.Byte() % 9 : in.Int()) + "\"\n";
	OrraFuzzIntArray(out, in, "opacityValues", "uint8_array", 80);
	OrraFuzzIntArray(out, in, "flowMapValues", "uint8_array", 240);
	OrraFuzzIntArray(out, in, "fogFlowMapValues", "uint8_array", 240);
	out += "}\n";
	out += "] } }\n";
	return out;
}

// The saved text with every element id replaced by its rank of first appearance: the layer elements a save builds
// get fresh ids each time, so two saves of the same data differ only there.
std::string OrraFuzzCanonicalIds(const std::string& text)
{
	auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
	auto isId = [&](size_t at) {
		static const int kGroups[] = {8, 4, 4, 4, 12};
		size_t p = at;
		for (int g = 0; g < 5; ++g)
		{
			for (int i = 0; i < kGroups[g]; ++i, ++p)
			{
				if (p >= text.size() || !isHex(text[p]))
					return false;
			}
			if (g < 4 && (p >= text.size() || text[p++] != '-'))
				return false;
		}
		return true;
	};
	std::map<std::string, int> ranks;
	std::string out;
	for (size_t i = 0; i < text.size();)
	{
		if ((i == 0 || text[i - 1] == '"') && isId(i))
		{
			const std::string id = text.substr(i, 36);
			const auto it = ranks.emplace(id, int(ranks.size())).first;
			out += "#" + std::to_string(it->second);
			i += 36;
			continue;
		}
		out += text[i++];
	}
	return out;
}

template <typename T>
T* OrraFuzzFind(CMapNode* root)
{
	if (!root)
		return nullptr;
	if (auto* found = dynamic_cast<T*>(root))
		return found;
	for (int i = 0; i < root->GetChildCount(); ++i)
	{
		if (T* found = OrraFuzzFind<T>(root->GetChild(i)))
			return found;
	}
	return nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 4 || size > (1 << 13))
		return 0;
	static const bool s_bReady = [] {
		if (!StartFuzzFileSystem(QUARN_BIN_DIR))
			return false;
		CMapNodeFactory::Initialize();
		// A game kind whose maps carry the global tile-grid maps, so the map builders' slot is asked for them.
		GetActiveGameConfig()->m_nGameFeatureSet = 2;
		g_pFullFileSystem->AddSearchPath((OrraFuzzFolder() + "/content").c_str(), "CONTENT", PATH_ADD_TO_HEAD);
		std::ofstream(OrraFuzzFolder() + "/content/maps/tiles/orra_fuzz_tiles.zmap", std::ios::binary)
			<< kOrraFuzzTileSetMap;
		return true;
	}();
	if (!s_bReady)
		std::abort();

	COrraFuzzReader in(data, size);
	const std::string map = OrraFuzzMap(in);
	const std::string path = OrraFuzzFolder() + "/content/maps/orra.zmap";
	FuzzWriteFile(path, map.data(), map.size());

	CFuzzDataModel model;
	{
		CMapDoc doc(nullptr, 3, 0);
		if (CMapDoc::LoadMap(&doc, path.c_str()) && doc.GetWorld())
		{
			doc.Activate(0);
			if (auto* grid = OrraFuzzFind<CMapOrraTileGrid>(doc.GetWorld()))
			{
				grid->Resize(1 + in.Byte() % 6, 1 + in.Byte() % 6);
				// The manager follows the grid's size; a tile made on a cell samples that cell.
				CGrassTileManager& manager = grid->GetGrassTileManager();
				manager.Resize(grid->GetGridData().GetWidth(), grid->GetGridData().GetHeight());
				static ResourceNameRecord_t s_Name{"materials/grass/fuzz.zmat"};
				static ResourceHandleRecord_t s_Material{&s_Name, {1}};
				const ResourceHandle_t materials[4] = {&s_Material, nullptr, nullptr, nullptr};
				std::vector<Vector4D> densities(kGrassTileSampleCount, Vector4D(in.Float(), 0, 0, 0));
				std::vector<Vector> triples(kGrassTileSampleCount, Vector(in.Float(), 0.5f, 1.0f));
				const int cell = int(in.Byte()) - 8;
				manager.UpdateTile(cell, materials, densities.data(), triples.data(), triples.data(),
					kGrassTileSampleCount, grid->GetContainer(), (in.Byte() & 1) != 0);
				manager.MarkAllRenderDirty();
			}
			const std::string first = OrraFuzzFolder() + "/out1.zmap";
			const std::string second = OrraFuzzFolder() + "/out2.zmap";
			GetMapFileManager().SaveMapFile(&doc, 1, first.c_str(), false);
			GetMapFileManager().SaveMapFile(&doc, 1, second.c_str(), false);
			if (OrraFuzzCanonicalIds(FuzzReadFile(first)) != OrraFuzzCanonicalIds(FuzzReadFile(second)))
				std::abort();

			if (auto* tile = OrraFuzzFind<CMapGrassTile>(doc.GetWorld()))
			{
				CToolRenderContext context;
				tile->Render(nullptr, &context);
				if (in.Byte() & 1)
					tile->UpdateHeights(nullptr, -1, (in.Byte() & 1) != 0);
			}
			GrassTileBuildList_t grass;
			CUtlVector<CMapNode*> nodes;
			doc.GetWorld()->CollectDescendants(&nodes, nullptr, 0, MAPNODE_ORDER_PARENT_FIRST);
			for (CMapNode* node : nodes)
			{
				if (!node)
					continue;
				if (node->BuildGrassData(&grass) && grass.Tail()->m_nSampleCount != kGrassTileSampleCount)
					std::abort();
			}
			for (GrassTileBuildData_t* record : grass)
				delete record;
			for (CMapNode* node : nodes)
			{
				GlobalTileGridMapsData_t maps;
				if (node && node->BuildGlobalTileGridMaps(&maps) &&
					(maps.m_nWidth <= 0 || maps.m_nHeight <= 0 || !maps.m_pOpacity || !maps.m_pFlow || !maps.m_pFogFlow))
					std::abort();
				FreeGlobalTileGridMapsData(&maps);
			}
			doc.BakeInstances(0, 0);
		}
	}
	if (GetMapFileManager().GetOpenFileCount() != 0)
		std::abort();
	return 0;
}
