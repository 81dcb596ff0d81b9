// Arbitrary ints through the flat forms of tile instance descriptions: read as a node list and as name choices,
// written back and read again (the same records), and handed to a tile instance set as the length-prefixed name
// choices of a tile from a small tile map (group proxies "alpha" inside the tile and "beta" inside one of alpha's
// options), in every choice mode, then as a whole description. Nothing may read past the ints given.
#include "../common/fuzzfilesystem.h"
#include "../common/fuzzscratch.h"
#include "../dmx/dmxfuzzmodel.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/tileinstanceset.h>
#include <plinth0/uniformrandomstream.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const char* const kTileMap = R"(<!-- dmx encoding keyvalues2 4 format zmap 40 -->
"CMapRootElement"
{
	"editorversion" "int" "400"
	"world" "CMapWorld"
	{
		"nodeID" "int" "1"
		"children" "element_array"
		[
			"CMapGroup" { "name" "string" "tileroot" "nodeID" "int" "10" "children" "element_array" [
				"CMapGroupProxy" { "name" "string" "pa" "nodeID" "int" "11" "proxyName" "string" "alpha"
					"targetGroupNodeID" "int" "20" "removable" "bool" "1" "probability" "float" "0.5"
					"showPreview" "bool" "0" } ] },
			"CMapGroup" { "name" "string" "choicesA" "nodeID" "int" "20" "children" "element_array" [
				"CMapGroup" { "name" "string" "optA" "nodeID" "int" "21" "children" "element_array" [
					"CMapGroupProxy" { "name" "string" "pb" "nodeID" "int" "22" "proxyName" "string" "beta"
						"targetGroupNodeID" "int" "30" "removable" "bool" "0" "showPreview" "bool" "0" } ] },
				"CMapWeightedGroup" { "name" "string" "optA2" "nodeID" "int" "23" "probability" "float" "3" } ] },
			"CMapGroup" { "name" "string" "choicesB" "nodeID" "int" "30" "children" "element_array" [
				"CMapGroup" { "name" "string" "optB" "nodeID" "int" "31" },
				"CMapGroup" { "name" "string" "optB2" "nodeID" "int" "32" } ] }
		]
	}
}
)";

const char* const kErrorMap = "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n"
							  "\"CMapRootElement\" { \"world\" \"CMapWorld\" { \"nodeID\" \"int\" \"1\" } }\n";

const std::string& Folder()
{
	static const std::string s_Folder = FuzzScratchFolder("mapdoctiles", {"content/maps"});
	return s_Folder;
}

std::vector<int32> NodeListInts(const TileInstanceDesc_t& desc)
{
	CUtlVector<int32> ints;
	desc.WriteNodeList(&ints);
	return std::vector<int32>(ints.begin(), ints.end());
}

std::vector<int32> NameChoiceInts(const TileInstanceDesc_t& desc)
{
	CUtlVector<int32> ints;
	desc.WriteNameChoices(&ints);
	return std::vector<int32>(ints.begin(), ints.end());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 4 || size > (1 << 14))
		return 0;
	static const bool s_bReady = [] {
		if (!StartFuzzFileSystem(QUARN_BIN_DIR))
			return false;
		CMapNodeFactory::Initialize();
		g_pFullFileSystem->AddSearchPath((Folder() + "/content").c_str(), "CONTENT", PATH_ADD_TO_HEAD);
		std::ofstream(Folder() + "/content/maps/error.zmap", std::ios::binary) << kErrorMap;
		std::ofstream(Folder() + "/content/maps/tiles.zmap", std::ios::binary) << kTileMap;
		return true;
	}();
	if (!s_bReady)
		std::abort();

	// Exactly the ints given, in a buffer of their own size, so that a read past them is seen.
	const size_t count = size / sizeof(int32);
	std::vector<int32> ints(count);
	std::memcpy(ints.data(), data, count * sizeof(int32));
	const int32 n = static_cast<int32>(count);

	TileInstanceDesc_t desc;
	desc.ReadNodeList(ints.data(), n);
	desc.ReadNameChoices(ints.data(), n, true);
	TileInstanceDesc_t again;
	const std::vector<int32> nodes = NodeListInts(desc);
	const std::vector<int32> choices = NameChoiceInts(desc);
	again.ReadNodeList(nodes.data(), static_cast<int32>(nodes.size()));
	again.ReadNameChoices(choices.data(), static_cast<int32>(choices.size()), true);
	if (!again.IsEqual(desc))
		std::abort();

	CFuzzDataModel model;
	{
		CMapDoc doc(nullptr, 3, 0);
		if (!doc.NewMap((Folder() + "/content/maps/doc.zmap").c_str()))
			std::abort();
		CMapTileObject* object = CreateMapTileObject(doc.GetFileId(), "tiles", __FILE__, __LINE__);
		if (!object)
			std::abort();
		object->SetTileSetMapIndex(0);
		object->SetTargetMapPath("maps/tiles.zmap");
		doc.AddObject(object);
		CMapNode* container = CreateMapNodeOfType<CMapGroup>(doc.GetFileId(), "container", __FILE__, __LINE__);
		if (container)
			doc.AddObject(container);
		{
			CTileInstanceSet set;
			set.SetContext(&doc, container, nullptr);
			RandomSeed(ints[0]);
			static const int32 kTileIds[] = {10, 20, 21, 22, 1, -1};
			const int32 tile = kTileIds[static_cast<uint32>(ints[0]) % 6];
			for (int32 mode = 0; mode < 3; ++mode)
			{
				set.SetTile(tile, object, nullptr, mode, ints.data() + 1, n - 1);
				if (set.GetInstanceCount() != 0 && set.GetInstanceCount() != set.GetDesc().m_Nodes.Count())
					std::abort();
			}
			set.SetFromDesc(desc, object, nullptr);
			set.SetHighlightIndex(ints[0]);
			set.ClearAll();
		}
	}
	if (GetMapFileManager().GetOpenFileCount() != 0)
		std::abort();
	return 0;
}
