// A whole layered tile grid through the map file: an edited 8 x 8 grid with two layers saves as the expected
// keyvalues2 text, a saved document loads back with the same live data and placed tiles, and a file of the old
// format (per-cell node ids, a blend transition list, a layer named "baseLayer") loads through the map updates.
#include "tiletestsupport.h"

#include <datamodel/dmxfileio.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <plinth0/utlbuffer.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// Reads in binary mode because the text is compared byte by byte. A file that cannot be opened
// gives an empty string and no error, so a caller has to check for that itself.
std::string ReadOrraDoneFixture(const char* name)
{
	std::ifstream in(std::string(QUARN_TEST_SOURCE_DIR) + "/data/orra/" + name, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// The edits of the saved grid: every kind of live data of both layers.
void EditOrraDoneLayer(CMapOrraTileGrid* grid, int seed)
{
	// The edits go to the live arrays, which hold the active layer, so the caller must activate
	// the wanted layer first. The fixed indices, up to vertex 41 and object 500, need a grid as
	// large as the 8 x 8 one. The seed makes the two layers differ.
	CUtlVector<OrraVertex_t>& vertices = grid->GetVertices();
	// Heights run from -1 to 3, so a negative level is saved too. With seed 1, vertex 7 gets (7 +
	// 1) % 5 - 1 = 2; with seed 2 it gets 3.
	for (int i = 0; i < vertices.Count(); i += 7)
		vertices[i].m_nHeight = static_cast<int16>((i + seed) % 5 - 1);
	vertices[40].m_nWater = 1;
	vertices[41].m_nWater = 1;
	for (int i = seed; i < grid->GetEdges().Count(); i += 11)
		grid->GetEdges()[i] = kOrraEdgePath;
	// With seeds 1 and 2 the path loop passes edge 3 by, so path marks and the destruction mark
	// lie on different edges.
	grid->GetEdges()[3] |= kOrraEdgeDestruction;
	grid->GetCells()[9].m_nOrientation = 3;
	grid->GetCells()[10].m_nHidden = 1;
	grid->GetCells()[11].m_nMaterialSet = 2;
	grid->GetCells()[12].m_nCustomPathType = 1;
	grid->GetCells()[13].m_nVariationId = static_cast<uint8>(seed);
	CUtlVector<OrraBlendVertex_t>& blend = grid->GetBlendData().GetVertices();
	// A step of 13 leaves remainder 1 when divided by 3, so vertices 0, 13 and 26 fill opacity
	// channels 0, 1 and 2 in turn.
	for (int i = 0; i < blend.Count(); i += 13)
	{
		blend[i].m_nOpacity[i % 3] = static_cast<uint8>(40 + seed);
		blend[i].m_nFlags = 1 | 16;
		blend[i].m_nTint[1] = 90;
		blend[i].m_nHeight = 140;
		blend[i].m_nPathLimit = 30;
	}
	// Object 101 or 102 depending on the seed, while the tree at 500 is the same in both layers.
	// Prop type 1 is "rock", which BuildOrraDoneGrid adds behind "none".
	OrraObject_t& object = grid->GetObjects()[100 + seed];
	object.m_nPropType = 1;
	object.m_nRotation = 200;
	object.m_nVariationId = 4;
	OrraObject_t& tree = grid->GetObjects()[500];
	tree.m_nTileSet = 1;
	tree.m_nTreeType = 1;
	tree.m_nTreeSize = 3;
	grid->GetGridNavData().GetFlags()[seed] = 5;
}

// Compares the live arrays of the active layers first and then the data stored in each layer. The
// assertions leave only this function, so a caller carries on after a failure here.
void ExpectOrraLiveDataEqual(const CMapOrraTileGrid* a, const CMapOrraTileGrid* b)
{
	ASSERT_EQ(a->GetGridData().GetWidth(), b->GetGridData().GetWidth());
	ASSERT_EQ(a->GetGridData().GetHeight(), b->GetGridData().GetHeight());
	// Records are compared as raw bytes, so a new field is covered without a change here. The
	// count is checked first, and empty arrays are not passed to memcmp.
	auto same = [](const auto& x, const auto& y) {
		return x.Count() == y.Count() && (x.Count() == 0 || std::memcmp(x.Base(), y.Base(), x.Count() * sizeof(x[0])) == 0);
	};
	EXPECT_TRUE(same(a->GetCells(), b->GetCells()));
	EXPECT_TRUE(same(a->GetVertices(), b->GetVertices()));
	EXPECT_TRUE(same(a->GetEdges(), b->GetEdges()));
	EXPECT_TRUE(same(a->GetObjects(), b->GetObjects()));
	EXPECT_TRUE(same(a->GetBlendData().GetVertices(), b->GetBlendData().GetVertices()));
	EXPECT_TRUE(same(a->GetGridNavData().GetFlags(), b->GetGridNavData().GetFlags()));
	ASSERT_EQ(a->GetLayers().Count(), b->GetLayers().Count());
	for (int i = 0; i < a->GetLayers().Count(); ++i)
	{
		const CMapOrraTileGrid::CLayer* x = a->GetLayers().GetLayer(i);
		const CMapOrraTileGrid::CLayer* y = b->GetLayers().GetLayer(i);
		EXPECT_STREQ(x->m_Name.Get(), y->m_Name.Get());
		EXPECT_TRUE(same(x->m_Vertices, y->m_Vertices)) << "layer " << i;
		EXPECT_TRUE(same(x->m_BlendVertices, y->m_BlendVertices)) << "layer " << i;
		EXPECT_TRUE(same(x->m_CellConfiguration, y->m_CellConfiguration)) << "layer " << i;
	}
}

class OrraDoneTest : public TileFixtureTest
{
protected:
	CMapOrraTileGrid* BuildOrraDoneGrid()
	{
		CMapOrraTileGrid* grid = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "terrain", __FILE__, __LINE__);
		// ASSERT_NE returns without a value and cannot be used in a function that returns a
		// pointer, so the null check and the return are written out.
		EXPECT_NE(grid, nullptr);
		if (!grid)
			return nullptr;
		m_pDoc->AddObject(grid, nullptr);
		// The node's seed would come from the shared generator, which other tests advance.
		grid->SetRandomSeed(7);
		grid->SetDimensions(8, 8);
		// The second layer is made from the first, whose data is stored before that. Both start
		// out equal, and the edits below then make them differ.
		grid->AddLayer("defaultLayer", nullptr);
		grid->StoreLayer(grid->GetLayers().GetLayer(0));
		grid->AddLayer("summer", grid->GetLayers().GetLayer(0));
		grid->SetActiveLayer(0);
		CUtlVector<CUtlString>& props = grid->GetTileSetSlot(0).m_PropTypes;
		props.AddToTail(CUtlString("rock"));
		grid->GetTileSetSlot(1).m_TreeTypes.AddToTail(CUtlString("pine"));
		EditOrraDoneLayer(grid, 1);
		// Each layer has to be active while it is edited. Going back to layer 0 at the end decides
		// which layer the saved grid opens with.
		grid->SetActiveLayer(1);
		EditOrraDoneLayer(grid, 2);
		grid->SetActiveLayer(0);
		grid->SetValue<CUtlSymbolLarge>("skyboxMapPath1", g_pDataModel->GetSymbol("maps/sky_north.zmap"));
		grid->SetValue<CUtlSymbolLarge>("baseMapPath", g_pDataModel->GetSymbol("maps/base.zmap"));
		grid->SetValue<bool>("compileAsOverride", false);
		return grid;
	}
};

TEST_F(OrraDoneTest, AnEditedGridSavesAsTheExpectedFile)
{
	NewDocument();
	CMapOrraTileGrid* grid = BuildOrraDoneGrid();
	ASSERT_NE(grid, nullptr);
	CMapWorld* world = m_pDoc->GetWorld();
	// PreSaveToFile builds the stored layer elements and PostSaveToFile removes them again. The
	// ids are assigned in between so that the new elements get counting ids too; otherwise the
	// text would differ from run to run.
	world->PreSaveToFile();
	AssignCountingIds(grid);
	CUtlBuffer buffer(0, 0, CUtlBuffer::TEXT_BUFFER);
	ASSERT_TRUE(g_pDmxFileIO->Serialize(buffer, "keyvalues2", "dmx", grid->GetHandle()));
	world->PostSaveToFile();
	const std::string saved(static_cast<const char*>(buffer.Base()), buffer.TellMaxPut());
	// Written before the comparison, so the new text is available even when the test fails.
	if (const char* dump = std::getenv("ORRA_GRID_DUMP"))
		std::ofstream(dump, std::ios::binary) << saved;
	// Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole texts.
	EXPECT_TRUE(saved == ReadOrraDoneFixture("orragrid_8x8.kv2")) << "set ORRA_GRID_DUMP to write what was saved";
	EXPECT_EQ(grid->CDmElement::FindAttribute("layerData"), nullptr);

	// Saving again builds fresh elements and writes the same text.
	world->PreSaveToFile();
	// The elements built for the first save are gone, so the ids must be assigned anew before the
	// texts can match.
	AssignCountingIds(grid);
	CUtlBuffer again(0, 0, CUtlBuffer::TEXT_BUFFER);
	ASSERT_TRUE(g_pDmxFileIO->Serialize(again, "keyvalues2", "dmx", grid->GetHandle()));
	world->PostSaveToFile();
	EXPECT_TRUE(saved == std::string(static_cast<const char*>(again.Base()), again.TellMaxPut()));
}

// Through the document's own save and load: the reloaded grid resolves layer 0 with the same data, and the tiles
// placed in its cells come back from the stored cell configuration.
TEST_F(OrraDoneTest, ASavedDocumentLoadsBackWithTheSameDataAndTiles)
{
	// The tile-set map has to be on disk before SetTileSetMapPath below points slot 0 at it.
	WriteTileSetFixtureMap();
	NewDocument();
	CMapOrraTileGrid* grid = BuildOrraDoneGrid();
	ASSERT_NE(grid, nullptr);
	grid->SetTileSetMapPath(0, tiletest::kFixtureMapPath);
	CMapTileObject* tileObject = grid->GetTileObject(0);
	ASSERT_NE(tileObject, nullptr);
	CMapNode* flat = tiletest::FindFixtureNode(tileObject->GetTargetWorld(), "flat");
	ASSERT_NE(flat, nullptr);
	// The first cell, one inside the first row and the last of the 64.
	for (int cell : {0, 5, 63})
		grid->SetCellTile(cell, flat->GetNodeID(), 0, nullptr, false, 0, nullptr);
	// Without a placed instance the comparison at the end would only match empty cells with empty
	// cells.
	ASSERT_GT(grid->GetCellInstanceSet(5)->GetInstanceCount(), 0);

	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	EXPECT_EQ(grid->CDmElement::FindAttribute("layerData"), nullptr);
	// The copy is loaded as a document of its own while the first one stays open, so the two grids
	// can be compared directly.
	std::filesystem::copy_file(MapPath("doc.zmap"), MapPath("copy.zmap"));
	auto loadedDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(loadedDoc.get(), MapPath("copy.zmap").c_str()));
	auto* loaded = dynamic_cast<CMapOrraTileGrid*>(loadedDoc->GetWorld()->FindNodeByName("terrain"));
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->GetState(), 2);
	EXPECT_EQ(loaded->GetActiveLayerIndex(), 0);
	ExpectOrraLiveDataEqual(grid, loaded);
	ASSERT_EQ(loaded->GetTileSetSlot(0).m_PropTypes.Count(), 2);
	EXPECT_STREQ(loaded->GetTileSetSlot(0).m_PropTypes[1].Get(), "rock");
	// Goes over the untouched cells as well, so a tile that came back in the wrong cell would be
	// noticed.
	for (int cell = 0; cell < 64; ++cell)
	{
		EXPECT_TRUE(loaded->GetCellInstanceSet(cell)->GetDesc().IsEqualIgnoringPlacement(
			grid->GetCellInstanceSet(cell)->GetDesc()))
			<< "cell " << cell;
		EXPECT_EQ(loaded->GetCellInstanceSet(cell)->GetInstanceCount(), grid->GetCellInstanceSet(cell)->GetInstanceCount())
			<< "cell " << cell;
	}
	loadedDoc.reset();
}

// Written before the map updates of the tile grid: node ids per cell, a transition list and "baseLayer".
TEST_F(OrraDoneTest, AnOldFormatGridLoadsThroughTheMapUpdates)
{
	const std::string old = ReadOrraDoneFixture("orragrid_oldformat.zmap.kv2");
	// Stops here if the fixture could not be read, since it would otherwise show up as a puzzling
	// load failure.
	ASSERT_FALSE(old.empty());
	std::ofstream(MapPath("old.zmap"), std::ios::binary) << old;
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(doc.get(), MapPath("old.zmap").c_str()));
	auto* grid = dynamic_cast<CMapOrraTileGrid*>(doc->GetWorld()->FindNodeByName("oldgrid"));
	ASSERT_NE(grid, nullptr);
	ASSERT_EQ(grid->GetLayers().Count(), 1);
	const CMapOrraTileGrid::CLayer* layer = grid->GetLayers().GetLayer(0);
	EXPECT_STREQ(layer->m_Name.Get(), "defaultLayer");
	EXPECT_EQ(grid->GetGridData().GetWidth(), 1);
	EXPECT_EQ(grid->GetGridData().GetHeight(), 1);
	// The block reads as a length of 2, then node id 42, then -1; the length counts the two
	// entries after it.
	ASSERT_EQ(layer->m_CellConfiguration.Count(), 3);
	EXPECT_EQ(layer->m_CellConfiguration[0], 2) << "the node id became a one-node block";
	EXPECT_EQ(layer->m_CellConfiguration[1], 42);
	EXPECT_EQ(layer->m_CellConfiguration[2], -1);
	// A single cell already has 9 x 9 blend vertices. The old list gives values for the first two,
	// and vertex 2 shows what the rest receive.
	ASSERT_EQ(grid->GetBlendData().Count(), 81);
	EXPECT_EQ(grid->GetBlendData().GetVertices()[0].m_nTransition, 7);
	EXPECT_EQ(grid->GetBlendData().GetVertices()[1].m_nTransition, 200);
	EXPECT_EQ(grid->GetBlendData().GetVertices()[1].m_nPathLimit, 255);
	EXPECT_EQ(grid->GetBlendData().GetVertices()[2].m_nTransition, 0) << "missing entries take the fill";
	EXPECT_EQ(grid->GetVertices()[3].m_nHeight, 2);
	// The attribute of the old format must not stay on the grid beside the live data, or the next
	// save would write it out again.
	EXPECT_EQ(grid->CDmElement::FindAttribute("tileGridData"), nullptr);
	doc.reset();
}
} // namespace
