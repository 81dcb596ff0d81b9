// A layered tile grid read from a damaged map file: record values beyond their ranges, block lists whose lengths run
// past their ends and type indices past their lists load, show and save again without reading outside any array.
#include "orragridtestsupport.h"

#include <mapdoclib/nodes/mapworld.h>

#include <fstream>
#include <string>

namespace
{
// Builds the inside of a keyvalues2 array without its brackets: a count of 3 and a value of 7 give
// "7", "7", "7" with each number quoted. The comma goes in front of every item but the first, and
// a count of 0 gives empty text.
std::string OrraDamagedIntList(int count, int value)
{
	std::string out;
	for (int i = 0; i < count; ++i)
		out += (i ? ", \"" : "\"") + std::to_string(value) + "\"";
	return out;
}

// A 2 x 2 grid whose slot 0 is the sets' map; every record byte is out of its range.
std::string OrraDamagedMap()
{
	// A 2 x 2 grid has nine object points each way, 81 in total. Lists built with this count have
	// the full length, so only their values are wrong.
	const int objects = 9 * 9;
	std::string text = "<!-- dmx encoding keyvalues2 4 format zmap 13 -->\n"
		"\"CMapRootElement\"\n{\n\"editorversion\" \"int\" \"400\"\n\"world\" \"CMapWorld\"\n{\n"
		"\"name\" \"string\" \"world\"\n\"nodeID\" \"int\" \"1\"\n\"children\" \"element_array\"\n[\n"
		"\"CMapOrraTileGrid\"\n{\n\"name\" \"string\" \"damaged\"\n\"nodeID\" \"int\" \"2\"\n"
		"\"targetMapPath\" \"string\" \"maps/tiles/orra_sets.zmap\"\n"
		"\"children\" \"element_array\"\n[\n]\n"
		"\"layerData\" \"element_array\"\n[\n\"CDmeOrraTileGrid\"\n{\n\"name\" \"string\" \"defaultLayer\"\n"
		"\"gridWidth\" \"int\" \"2\"\n\"gridHeight\" \"int\" \"2\"\n";
	// These short lists are what the object indices below run past: two prop types, one tree type
	// and no plant type.
	text += "\"tileSetMapInfo\" \"element_array\"\n[\n\"CDmeTileSetMapInfo\"\n{\n"
			"\"propTypes\" \"string_array\" [ \"none\", \"rock\" ]\n"
			"\"treeTypes\" \"string_array\" [ \"none\" ]\n\"plantTypes\" \"string_array\" [ ]\n}\n]\n";
	// A block starts with the number of entries that follow it. This one announces 3 and has 2
	// left, so a reader that trusted the length would leave the array.
	text += "\"cellConfiguration\" \"int_array\" [ \"3\", \"1\", \"2\" ]\n";
	text += "\"cellConfigurationByName\" \"int_array\" [ \"-4\", \"0\", \"0\", \"0\" ]\n";
	// Stored numbers are cut to their low 8 bits, giving slots 9, 200, 0 and 255. Only cell 2
	// names slot 0, the one slot with a map.
	text += "\"cellsTileSet\" \"int_array\" [ \"9\", \"200\", \"0\", \"-1\" ]\n";
	text += "\"cellsOrientation\" \"int_array\" [ \"7\", \"255\", \"5\", \"4\" ]\n";
	text += "\"cellsMaterialSet\" \"int_array\" [ \"250\", \"9\", \"1\", \"0\" ]\n";
	text += "\"cellsCustomPathType\" \"uint8_array\" [ \"250\", \"250\", \"250\", \"250\" ]\n";
	// The first two values are the limits of a 16-bit height. 70000 lies beyond them and keeps its
	// low 16 bits: 70000 - 65536 = 4464.
	text += "\"verticesHeight\" \"int_array\" [ \"32767\", \"-32768\", \"70000\", \"1\", \"2\", \"3\", \"-7\", \"0\", "
			"\"0\" ]\n";
	// Four entries for the nine vertices of a 2 x 2 grid, a list that ends early.
	text += "\"verticesWater\" \"bool_array\" [ \"1\", \"1\", \"0\", \"0\" ]\n";
	// A 2 x 2 grid has 2 * 3 + 3 * 2 = 12 edges, so this list is complete, while the destruction
	// list after it covers three of them.
	text += "\"edgesPath\" \"bool_array\" [ " + OrraDamagedIntList(12, 1) + " ]\n";
	text += "\"edgesDestruction\" \"bool_array\" [ \"1\", \"0\", \"1\" ]\n";
	// The block length is far larger than the array, which holds nothing after it.
	text += "\"objectConfiguration\" \"int_array\" [ \"2000000000\" ]\n";
	text += "\"objectConfigurationByName\" \"int_array\" [ " + OrraDamagedIntList(objects, 0) + " ]\n";
	text += "\"objectsTileSet\" \"int_array\" [ " + OrraDamagedIntList(objects, 7) + " ]\n";
	// Wrong in two ways: 81 / 2 gives 40 entries for 81 objects, and index 250 lies past the two
	// prop types.
	text += "\"objectsPropType\" \"int_array\" [ " + OrraDamagedIntList(objects / 2, 250) + " ]\n";
	text += "\"objectsPlantType\" \"int_array\" [ " + OrraDamagedIntList(objects, 99) + " ]\n";
	text += "\"objectsTreeType\" \"int_array\" [ " + OrraDamagedIntList(objects, 240) + " ]\n";
	text += "\"objectsTreeSize\" \"int_array\" [ " + OrraDamagedIntList(objects, 9) + " ]\n";
	text += "\"objectsRotation\" \"int_array\" [ " + OrraDamagedIntList(objects, 1000) + " ]\n";
	text += "\"objectsPitch\" \"int_array\" [ " + OrraDamagedIntList(objects, 255) + " ]\n";
	text += "\"gridnavFlags\" \"uint8_array\" [ \"1\", \"2\" ]\n";
	text += "}\n]\n}\n]\n}\n}\n";
	return text;
}

TEST_F(OrraGridTest, ADamagedStoredLayerLoadsShowsAndSavesAgain)
{
	// The stream is a temporary, so the file is flushed and closed at the end of this statement,
	// before LoadMap opens it.
	std::ofstream(MapPath("maps/damaged.zmap"), std::ios::binary) << OrraDamagedMap();
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(doc.get(), MapPath("maps/damaged.zmap").c_str()));
	auto* grid = dynamic_cast<CMapOrraTileGrid*>(doc->GetWorld()->FindNodeByName("damaged"));
	ASSERT_NE(grid, nullptr);
	EXPECT_EQ(grid->GetState(), 2);
	ASSERT_EQ(grid->GetGridData().GetWidth(), 2);
	ASSERT_EQ(grid->GetCells().Count(), 4);
	EXPECT_EQ(grid->GetCells()[1].m_nTileSet, 200) << "the stored byte is kept, low 8 bits";
	EXPECT_EQ(grid->GetCells()[3].m_nTileSet, 255);
	EXPECT_STREQ(CellTileName(grid, 2), "flat") << "the one cell of a loaded slot gets a tile";
	// Slot 200 has no map behind it, so the cell keeps its stored byte but shows no tile.
	EXPECT_STREQ(CellTileName(grid, 1), "");
	EXPECT_EQ(grid->GetVertices()[2].m_nHeight, static_cast<int16>(70000 & 0xFFFF));
	EXPECT_EQ(grid->GetObjects().Count(), 81);
	// 1000 does not fit in a byte and becomes 1000 - 3 * 256 = 232.
	EXPECT_EQ(grid->GetObjects()[0].m_nRotation, 1000 & 0xFF);
	ASSERT_EQ(grid->GetLayers().Count(), 1);
	const CMapOrraTileGrid::CLayer* layer = grid->GetLayers().GetLayer(0);
	EXPECT_EQ(layer->m_GridNav.Count(), 64) << "short grid-nav lists are padded";

	// The grid can be edited, saved and baked as it is.
	grid->Resize(4, 2);
	// Four by two cells. Resizing has to copy the odd records into new arrays, and the save and
	// the grouping below then work on those copies.
	EXPECT_EQ(grid->GetCells().Count(), 8);
	EXPECT_EQ(GetMapFileManager().SaveMapFile(doc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	// The stored layer elements exist only around a save; afterwards the live data is the one
	// copy. The qualified call asks the base class directly for the attribute.
	EXPECT_EQ(grid->CDmElement::FindAttribute("layerData"), nullptr);
	// Nothing is checked about the result; the step passes if it gets through the damaged records
	// without crashing.
	grid->CreateGroupFromTiles();
	doc.reset();
}

// Stored layers whose attributes have other types, and entries of other element types.
TEST_F(OrraGridTest, StoredAttributesOfOtherTypesReadAsMissing)
{
	// The layer list holds a plain element before the real layer. In that layer the width is a
	// string, the height a float, and the cell and vertex lists have the wrong array types.
	const std::string text = "<!-- dmx encoding keyvalues2 4 format zmap 13 -->\n"
		"\"CMapRootElement\"\n{\n\"editorversion\" \"int\" \"400\"\n\"world\" \"CMapWorld\"\n{\n"
		"\"name\" \"string\" \"world\"\n\"nodeID\" \"int\" \"1\"\n\"children\" \"element_array\"\n[\n"
		"\"CMapOrraTileGrid\"\n{\n\"name\" \"string\" \"typed\"\n\"nodeID\" \"int\" \"2\"\n"
		"\"children\" \"element_array\"\n[\n]\n"
		"\"layerData\" \"element_array\"\n[\n"
		"\"DmElement\"\n{\n\"name\" \"string\" \"stranger\"\n}\n,"
		"\"CDmeOrraTileGrid\"\n{\n\"name\" \"string\" \"typedLayer\"\n"
		"\"gridWidth\" \"string\" \"3\"\n\"gridHeight\" \"float\" \"2.5\"\n"
		"\"tileSetMapInfo\" \"element_array\"\n[\n\"DmElement\"\n{\n}\n]\n"
		"\"cellsTileSet\" \"string_array\" [ \"1\" ]\n"
		"\"verticesHeight\" \"float_array\" [ \"2.5\" ]\n"
		"}\n]\n}\n]\n}\n}\n";
	std::ofstream(MapPath("maps/typed.zmap"), std::ios::binary) << text;
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(doc.get(), MapPath("maps/typed.zmap").c_str()));
	auto* grid = dynamic_cast<CMapOrraTileGrid*>(doc->GetWorld()->FindNodeByName("typed"));
	ASSERT_NE(grid, nullptr);
	ASSERT_EQ(grid->GetLayers().Count(), 1) << "the entry of another type is skipped";
	const CMapOrraTileGrid::CLayer* layer = grid->GetLayers().GetLayer(0);
	EXPECT_STREQ(layer->m_Name.Get(), "typedLayer");
	// The map info list takes one element type: the reader refuses the stranger when it appends it, so the layer
	// has no entry for it (an entry left empty would do as well; neither invents tile-set names).
	EXPECT_EQ(layer->m_TileSetEntries.Count(), 0) << "a map info of another type is not kept by its typed list";
	// The string "3" is not converted to a number and 2.5 is not rounded. Both sizes fall back to
	// 0, which makes a grid without cells.
	EXPECT_EQ(layer->m_nWidth, 0) << "a size of another type reads as missing";
	EXPECT_EQ(layer->m_nHeight, 0);
	EXPECT_EQ(grid->GetGridData().GetCellCount(), 0);
	// An empty grid has no blend vertices at all, not even the closing row and column that a grid
	// with cells has. It must still save.
	EXPECT_EQ(grid->GetBlendData().Count(), 0);
	EXPECT_EQ(GetMapFileManager().SaveMapFile(doc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	doc.reset();
}

// Stored layer lists that name elements of the map itself: the grid, another grid beside it and the world. Only the
// layer elements the list holds are stored data; the nodes it names stay in the map.
TEST_F(OrraGridTest, AStoredLayerListNamingNodesOfTheMapLeavesThoseNodesInPlace)
{
	// Fixed ids let the layer list refer to elements by id. One of them is the grid that holds the
	// list and another is the world around it, so the references form cycles.
	const std::string world = "00000000-0000-0000-0000-000000000a01";
	const std::string beside = "00000000-0000-0000-0000-000000000a02";
	const std::string self = "00000000-0000-0000-0000-000000000a03";
	const std::string text = "<!-- dmx encoding keyvalues2 4 format zmap 13 -->\n"
		"\"CMapRootElement\"\n{\n\"editorversion\" \"int\" \"400\"\n\"world\" \"CMapWorld\"\n{\n"
		"\"id\" \"elementid\" \"" + world + "\"\n"
		"\"name\" \"string\" \"world\"\n\"nodeID\" \"int\" \"1\"\n\"children\" \"element_array\"\n[\n"
		"\"CMapOrraTileGrid\"\n{\n\"id\" \"elementid\" \"" + beside + "\"\n\"name\" \"string\" \"beside\"\n"
		"\"nodeID\" \"int\" \"2\"\n\"children\" \"element_array\"\n[\n]\n}\n,"
		"\"CMapOrraTileGrid\"\n{\n\"id\" \"elementid\" \"" + self + "\"\n\"name\" \"string\" \"naming\"\n"
		"\"nodeID\" \"int\" \"3\"\n\"children\" \"element_array\"\n[\n]\n"
		"\"layerData\" \"element_array\"\n[\n"
		"\"element\" \"" + beside + "\",\n\"element\" \"" + self + "\",\n\"element\" \"" + world + "\",\n"
		"\"CDmeOrraTileGrid\"\n{\n\"name\" \"string\" \"onlyLayer\"\n"
		"\"gridWidth\" \"int\" \"1\"\n\"gridHeight\" \"int\" \"1\"\n}\n"
		"]\n}\n]\n}\n}\n";
	std::ofstream(MapPath("maps/naming.zmap"), std::ios::binary) << text;
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(doc.get(), MapPath("maps/naming.zmap").c_str()));
	ASSERT_NE(doc->GetWorld(), nullptr);
	// A handle can still be asked about after its element is gone, which a pointer cannot. If
	// clearing the layer list destroyed what it names, the world, the neighbour and the grid
	// itself would be lost.
	const DmElementHandle_t worldHandle = doc->GetWorld()->GetHandle();
	CMapNode* besideNode = doc->GetWorld()->FindNodeByName("beside");
	ASSERT_NE(besideNode, nullptr) << "the node named by the layer list is still in the map";
	auto* grid = dynamic_cast<CMapOrraTileGrid*>(doc->GetWorld()->FindNodeByName("naming"));
	ASSERT_NE(grid, nullptr) << "the grid named by its own layer list is still in the map";
	EXPECT_TRUE(IsAlive(worldHandle));
	EXPECT_TRUE(IsAlive(besideNode->GetHandle()));
	EXPECT_TRUE(IsAlive(grid->GetHandle()));
	// Of the four entries, three are map nodes and one is a layer.
	ASSERT_EQ(grid->GetLayers().Count(), 1) << "the nodes are skipped as layers";
	EXPECT_STREQ(grid->GetLayers().GetLayer(0)->m_Name.Get(), "onlyLayer");
	EXPECT_EQ(grid->CDmElement::FindAttribute("layerData"), nullptr);
	// Both grids are still children of the world, so they were neither destroyed nor taken out of
	// the tree.
	EXPECT_EQ(doc->GetWorld()->GetChildCount(), 2);
	EXPECT_EQ(GetMapFileManager().SaveMapFile(doc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	doc.reset();
}
} // namespace
