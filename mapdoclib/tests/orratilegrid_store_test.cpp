// The layered tile grid's stored form: layer elements written before a save and removed after it, layers read back
// from "layerData" or the single "tileGridData" element, fill values for short arrays, and stored sizes and entries
// that cannot be trusted.
#include "mapdoctestsupport.h"

#include <datamodel/datamodel.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <mapdoclib/tiles/orratilegridelements.h>

namespace
{
// Checks how the layers of a grid turn into data-model elements and back, without writing a map
// file. Some tests convert a single CLayer with LoadFromElement and SaveToElement; the others call
// the grid's own hooks, PreSaveToFile followed by PostSaveToFile, or PostLoadFromFile on
// attributes set by hand. The two levels differ in ownership: loading a CLayer leaves the element
// to its caller, while the grid's hooks destroy the layer elements they have dealt with. All
// elements and grids live under the file id of the document made in SetUp.
class OrraStoreTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	CMapOrraTileGrid* AddGrid(const char* name = "grid")
	{
		CMapOrraTileGrid* grid = CreateMapOrraTileGrid(m_pDoc->GetFileId(), name, __FILE__, __LINE__);
		// ASSERT_ macros need a function that returns void, so the helpers that return a pointer
		// use EXPECT_ and the tests assert on the result.
		EXPECT_NE(grid, nullptr);
		if (grid)
			m_pDoc->AddObject(grid, nullptr);
		return grid;
	}
	CDmeOrraTileGrid* MakeLayerElement(const char* name, int width, int height)
	{
		CDmeOrraTileGrid* element = g_pDataModel->GetElement<CDmeOrraTileGrid>(
			g_pDataModel->CreateElement("CDmeOrraTileGrid", name, m_pDoc->GetFileId()));
		EXPECT_NE(element, nullptr);
		if (element)
		{
			// Just the two sides are set here. The arrays are left for each test to fill, and what
			// it leaves short is filled up on load.
			element->m_nGridWidth.Set(width);
			element->m_nGridHeight.Set(height);
		}
		return element;
	}
	// Puts elements into the node's "layerData" as a load would leave them.
	static void SetOrraLayerData(CMapOrraTileGrid* grid, const CUtlVector<DmElementHandle_t>& handles)
	{
		CDmAttribute* attribute = grid->CDmElement::CreateAttribute("layerData", AT_ELEMENT_ARRAY);
		// A failure here leaves this helper but not the test that called it.
		ASSERT_NE(attribute, nullptr);
		// The handles go in unchecked, so a test can plant invalid ones and leave it to the load
		// to sort them out.
		CDmArrayAttributeOp<DmElementHandle_t>(attribute).CopyArray(handles.Base(), handles.Count());
	}
};

// Every array of the element empty: each record takes the fill value of its attribute.
TEST_F(OrraStoreTest, EmptyArraysLoadAsTheirFillValues)
{
	CDmeOrraTileGrid* element = MakeLayerElement("fills", 2, 3);
	ASSERT_NE(element, nullptr);
	CMapOrraTileGrid::CLayer layer;
	layer.LoadFromElement(element);

	EXPECT_STREQ(layer.m_Name.Get(), "fills");
	// The counts follow from 2 x 3 cells: 3 x 4 = 12 vertices, 2 x 4 + 3 x 3 = 17 edges, 9 x 13 =
	// 117 object slots (four steps per cell plus one), 17 x 25 = 425 blend texels (eight steps per
	// cell plus one) and 16 grid-nav bytes per cell.
	const struct
	{
		const char* m_pszWhat;
		int m_nCount;
		int m_nExpected;
	} counts[] = {
		{"cells", layer.m_Cells.Count(), 6},
		{"vertices", layer.m_Vertices.Count(), 12},
		{"edges", layer.m_Edges.Count(), 17},
		{"object slots", layer.m_Objects.Count(), 117},
		{"blend texels", layer.m_BlendVertices.Count(), 425},
		{"grid-nav bytes", layer.m_GridNav.Count(), 96},
		{"cell configuration", layer.m_CellConfiguration.Count(), 6},
		{"cell configuration by name", layer.m_CellConfigurationByName.Count(), 6},
		{"object configuration", layer.m_ObjectConfiguration.Count(), 117},
		{"object configuration by name", layer.m_ObjectConfigurationByName.Count(), 117},
	};
	for (const auto& c : counts)
		EXPECT_EQ(c.m_nCount, c.m_nExpected) << c.m_pszWhat;

	for (const OrraCell_t& cell : layer.m_Cells)
	{
		EXPECT_EQ(cell.m_nVariationId, 255);
		EXPECT_EQ(cell.m_nTileSet + cell.m_nHidden + cell.m_nOrientation + cell.m_nMaterialSet + cell.m_nCustomPathType, 0);
	}
	for (const OrraVertex_t& vertex : layer.m_Vertices)
	{
		EXPECT_EQ(vertex.m_nHeight, 0);
		EXPECT_EQ(vertex.m_nWater, 0);
	}
	for (uint8 edge : layer.m_Edges)
		EXPECT_EQ(edge, 0);
	for (const OrraObject_t& object : layer.m_Objects)
	{
		EXPECT_EQ(object.m_nVariationId, 255);
		EXPECT_EQ(object.m_nPropType + object.m_nPlantType + object.m_nTreeType + object.m_nRotation, 0);
	}
	for (const OrraBlendVertex_t& v : layer.m_BlendVertices)
	{
		const uint8 expected[19] = {0, 255, 0, 255, 255, 255, 10, 20, 0, 10, 20, 0, 0, 128, 0, 255, 255, 255, 128};
		// The comparison runs over the first 19 bytes of the record in memory, so it pins the
		// order of the fields as well as their values.
		ASSERT_EQ(std::memcmp(&v, expected, sizeof(expected)), 0);
	}
	for (uint8 flag : layer.m_GridNav)
		EXPECT_EQ(flag, 0);
	for (int32 value : layer.m_ObjectConfiguration)
		EXPECT_EQ(value, 0);
}

// Record bytes go through int attributes: heights keep their sign, other bytes keep only their low 8 bits.
TEST_F(OrraStoreTest, StoredValuesKeepTheirRecordWidth)
{
	CDmeOrraTileGrid* element = MakeLayerElement("values", 1, 1);
	ASSERT_NE(element, nullptr);
	// One cell has four vertices, so each height lands on one. 70000 is 65536 + 4464 and loads as
	// 4464; -32768 is the lowest value an int16 holds.
	const int heights[] = {-3, 300, 70000, -32768};
	element->m_VerticesHeight.CopyArray(heights, 4);
	const int rotations[] = {300, 7};
	element->m_ObjectsRotation.CopyArray(rotations, 2);
	// The four channels differ, so a swapped channel would show in the checks below.
	const Color opacity[] = {Color(1, 2, 3, 4)};
	element->m_BlendOpacity.CopyArray(opacity, 1);
	const Color transition[] = {Color(9, 8, 7, 6)};
	element->m_BlendTransitionAndPath.CopyArray(transition, 1);

	CMapOrraTileGrid::CLayer layer;
	layer.LoadFromElement(element);
	ASSERT_EQ(layer.m_Vertices.Count(), 4);
	EXPECT_EQ(layer.m_Vertices[0].m_nHeight, -3);
	EXPECT_EQ(layer.m_Vertices[1].m_nHeight, 300);
	EXPECT_EQ(layer.m_Vertices[2].m_nHeight, static_cast<int16>(70000 & 0xFFFF)) << "low 16 bits";
	EXPECT_EQ(layer.m_Vertices[3].m_nHeight, -32768);
	EXPECT_EQ(layer.m_Objects[0].m_nRotation, 44) << "300 keeps its low 8 bits";
	EXPECT_EQ(layer.m_Objects[1].m_nRotation, 7);
	EXPECT_EQ(layer.m_BlendVertices[0].m_nOpacity[2], 3);
	EXPECT_EQ(layer.m_BlendVertices[0].m_nOverride, 4) << "opacity alpha is the override value";
	EXPECT_EQ(layer.m_BlendVertices[0].m_nTransition, 9);
	EXPECT_EQ(layer.m_BlendVertices[0].m_nPathLimit, 8);

	// Written back, -3 stays -3.
	CDmeOrraTileGrid* saved = MakeLayerElement("saved", 0, 0);
	// The target starts as 0 x 0, so the four heights it ends up with come from the layer and not
	// from the size it was made with.
	ASSERT_NE(saved, nullptr);
	layer.SaveToElement(saved);
	ASSERT_EQ(saved->m_VerticesHeight.Count(), 4);
	EXPECT_EQ(saved->m_VerticesHeight[0], -3);
	// The cut made on load is final: the stored 300 comes back as 44.
	EXPECT_EQ(saved->m_ObjectsRotation[0], 44);
	EXPECT_EQ(saved->m_BlendTransitionAndPath[0], Color(9, 8, 0, 0)) << "b and a are written as 0";
}

// Stored sizes are outside data: a side that is negative or above 256 gives a layer of no cells and a warning that
// names the node and the layer; no count is computed from it.
TEST_F(OrraStoreTest, UnusableSizesLoadAsLayersWithoutCells)
{
	// 256 is the largest side accepted. A side of 0 is a valid size without cells, so it must give
	// no warning, unlike the refused ones.
	const struct
	{
		int m_nWidth;
		int m_nHeight;
		bool m_bRefused;
	} cases[] = {
		{-1, 4, true},
		{4, -7, true},
		{257, 2, true},
		{2, 100000, true},
		{0x7fffffff, 0x7fffffff, true},
		{256, 1, false},
		{0, 5, false},
	};
	for (const auto& c : cases)
	{
		CDmeOrraTileGrid* element = MakeLayerElement("odd", c.m_nWidth, c.m_nHeight);
		ASSERT_NE(element, nullptr);
		// A new capture for each case keeps the warning of an earlier one from satisfying the
		// check.
		testsupport::CLogCapture log;
		CMapOrraTileGrid::CLayer layer;
		layer.LoadFromElement(element, "bigGrid");
		// Refused sizes become 0 before any product is formed, and the cast comes before the
		// multiplication so that it is done in 64 bits.
		const int64 cells = c.m_bRefused || c.m_nWidth <= 0 || c.m_nHeight <= 0
								? 0
								: static_cast<int64>(c.m_nWidth) * c.m_nHeight;
		EXPECT_EQ(layer.m_Cells.Count(), cells) << c.m_nWidth << " x " << c.m_nHeight;
		// A 0 x 5 layer must have no blend texels either, although one more than eight per cell in
		// each direction would give 1 x 41.
		EXPECT_EQ(layer.m_BlendVertices.Count() == 0, cells == 0);
		EXPECT_EQ(log.Has("'bigGrid'") && log.Has("'odd'"), c.m_bRefused) << c.m_nWidth << " x " << c.m_nHeight;
		// Loading a layer does not destroy its element, so the loop removes it before making the
		// next one of the same name.
		g_pDataModel->DestroyElement(element->GetHandle());
	}
}

TEST_F(OrraStoreTest, SaveBuildsOneElementPerLayerAndRemovesThemAfter)
{
	CMapOrraTileGrid* grid = AddGrid();
	ASSERT_NE(grid, nullptr);
	grid->SetDimensions(2, 2);
	grid->AddLayer("ground", nullptr);
	// Stores the live data in layer 0 before that layer serves as the source of the next two.
	grid->StoreLayer(grid->GetLayers().GetLayer(0));
	grid->AddLayer("summer", grid->GetLayers().GetLayer(0));
	// Without a name the layer is named after its index, here "layer2".
	grid->AddLayer(nullptr, grid->GetLayers().GetLayer(0));
	grid->SetActiveLayer(0);
	// The change goes into the live data after the layers were made, so layer 0 can get it only
	// when the save stores the live data. In a 2 x 2 grid with 3 x 3 vertices, index 4 is the
	// middle one.
	grid->GetVertices()[4].m_nHeight = 2;

	grid->PreSaveToFile();
	const CDmAttribute* layerData = grid->CDmElement::FindAttribute("layerData");
	ASSERT_NE(layerData, nullptr);
	ASSERT_EQ(layerData->GetType(), AT_ELEMENT_ARRAY);
	const CUtlVector<DmElementHandle_t>& handles = layerData->ArrayStorage<DmElementHandle_t>();
	ASSERT_EQ(handles.Count(), 3);
	const char* names[] = {"ground", "summer", "layer2"};
	// The handles are copied because the list above refers to the storage of the "layerData"
	// attribute, which PostSaveToFile removes.
	CUtlVector<DmElementHandle_t> saved;
	for (int i = 0; i < 3; ++i)
	{
		CDmeOrraTileGrid* element = g_pDataModel->GetElement<CDmeOrraTileGrid>(handles[i]);
		ASSERT_NE(element, nullptr);
		EXPECT_STREQ(element->GetName(), names[i]);
		// Each layer element carries one map info per tile-set slot. No slot has been given a map
		// here, and each info still lists the single entry "none".
		ASSERT_EQ(element->m_TileSetMapInfo.Count(), 4);
		for (int slot = 0; slot < 4; ++slot)
		{
			ASSERT_NE(element->m_TileSetMapInfo[slot], nullptr);
			ASSERT_EQ(element->m_TileSetMapInfo[slot]->m_PropTypes.Count(), 1);
			EXPECT_STREQ(element->m_TileSetMapInfo[slot]->m_PropTypes[0].String(), "none");
			saved.AddToTail(element->m_TileSetMapInfo.GetHandle(slot));
		}
		saved.AddToTail(handles[i]);
	}
	CDmeOrraTileGrid* active = g_pDataModel->GetElement<CDmeOrraTileGrid>(handles[0]);
	EXPECT_EQ(active->m_VerticesHeight[4], 2) << "the live data is stored into the active layer first";

	grid->PostSaveToFile();
	EXPECT_EQ(grid->CDmElement::FindAttribute("layerData"), nullptr);
	EXPECT_EQ(grid->CDmElement::FindAttribute("tileGridData"), nullptr);
	// Three layers with four map infos each give 15 handles to check.
	for (DmElementHandle_t handle : saved)
		EXPECT_FALSE(IsAlive(handle)) << "layer elements and their map infos are destroyed after the save";
	// The save takes away just the elements; the grid's own layers stay.
	EXPECT_EQ(grid->GetLayers().Count(), 3);
}

TEST_F(OrraStoreTest, LoadTakesLayerDataOrTheOldSingleElement)
{
	CMapOrraTileGrid* grid = AddGrid();
	ASSERT_NE(grid, nullptr);

	// Only "tileGridData": one layer named after that element.
	CDmeOrraTileGrid* single = MakeLayerElement("oldData", 1, 1);
	ASSERT_NE(single, nullptr);
	// The handle is kept because the load destroys the element, after which the pointer must not
	// be used, while a handle can still be asked whether it is alive.
	const DmElementHandle_t singleHandle = single->GetHandle();
	grid->SetValue<DmElementHandle_t>("tileGridData", singleHandle);
	grid->PostLoadFromFile();
	ASSERT_EQ(grid->GetLayers().Count(), 1);
	EXPECT_STREQ(grid->GetLayers().GetLayer(0)->m_Name.Get(), "oldData");
	EXPECT_EQ(grid->GetLayers().GetLayer(0)->m_Cells.Count(), 1);
	EXPECT_FALSE(IsAlive(singleHandle));
	EXPECT_EQ(grid->CDmElement::FindAttribute("tileGridData"), nullptr);
	EXPECT_EQ(grid->GetState(), 1);
	// Loading layers makes none of them active.
	EXPECT_EQ(grid->GetActiveLayerIndex(), -1);

	// "layerData" wins over "tileGridData"; an entry that is not a layer element is skipped with a warning.
	CDmeOrraTileGrid* a = MakeLayerElement("a", 2, 1);
	CDmeOrraTileGrid* b = MakeLayerElement("b", 3, 1);
	CDmeOrraTileGrid* ignored = MakeLayerElement("ignored", 1, 1);
	CDmElement* stranger = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "stranger"));
	ASSERT_TRUE(a && b && ignored && stranger);
	// Two unusable entries stand between a and b, so b has to move up to index 1 without leaving a
	// gap.
	CUtlVector<DmElementHandle_t> handles;
	handles.AddToTail(a->GetHandle());
	handles.AddToTail(stranger->GetHandle());
	handles.AddToTail(DMELEMENT_HANDLE_INVALID);
	handles.AddToTail(b->GetHandle());
	SetOrraLayerData(grid, handles);
	const DmElementHandle_t ignoredHandle = ignored->GetHandle();
	grid->SetValue<DmElementHandle_t>("tileGridData", ignoredHandle);
	// The capture starts after the first load, so what it holds comes from the second.
	testsupport::CLogCapture log;
	grid->PostLoadFromFile();
	// Two layers and not three: a load replaces the layers the grid had, here "oldData".
	ASSERT_EQ(grid->GetLayers().Count(), 2);
	EXPECT_STREQ(grid->GetLayers().GetLayer(0)->m_Name.Get(), "a");
	EXPECT_STREQ(grid->GetLayers().GetLayer(1)->m_Name.Get(), "b");
	EXPECT_EQ(grid->GetLayers().GetLayer(1)->m_Cells.Count(), 3);
	EXPECT_TRUE(log.Has("'grid'")) << "the skipped entries are reported";
	EXPECT_EQ(grid->CDmElement::FindAttribute("layerData"), nullptr);
	EXPECT_EQ(grid->CDmElement::FindAttribute("tileGridData"), nullptr);
	// The element that lost to "layerData" is not read, but it is destroyed all the same.
	EXPECT_FALSE(IsAlive(ignoredHandle));
}

// An attribute of the right name but the wrong type is neither read nor removed.
TEST_F(OrraStoreTest, AttributesOfAnotherTypeAreLeftAlone)
{
	CMapOrraTileGrid* grid = AddGrid();
	ASSERT_NE(grid, nullptr);
	grid->SetValue<int>("layerData", 7);
	grid->SetValue<int>("tileGridData", 8);
	// Gives the save a layer to write, so that leaving the int attribute alone is a real choice.
	grid->AddLayer("kept", nullptr);
	grid->PreSaveToFile();
	grid->PostSaveToFile();
	EXPECT_EQ(grid->GetValue<int>("layerData"), 7);
	grid->PostLoadFromFile();
	// The load still drops the layers the grid had, although it finds none to put in their place.
	EXPECT_EQ(grid->GetLayers().Count(), 0);
	EXPECT_EQ(grid->GetValue<int>("layerData"), 7);
	EXPECT_EQ(grid->GetValue<int>("tileGridData"), 8);
}

// Grid-nav bytes longer than the layer's count keep their stored length through a save and a load.
TEST_F(OrraStoreTest, LongGridNavListsKeepTheirLength)
{
	CDmeOrraTileGrid* element = MakeLayerElement("nav", 1, 1);
	ASSERT_NE(element, nullptr);
	// One cell has 16 grid-nav bytes, so 20 is four more than the layer needs. The values run from
	// 1 to 20 and so differ from the fill value 0.
	uint8 flags[20];
	for (int i = 0; i < 20; ++i)
		flags[i] = static_cast<uint8>(i + 1);
	element->m_GridnavFlags.CopyArray(flags, 20);
	CMapOrraTileGrid::CLayer layer;
	layer.LoadFromElement(element);
	ASSERT_EQ(layer.m_GridNav.Count(), 20);
	CDmeOrraTileGrid* saved = MakeLayerElement("again", 0, 0);
	layer.SaveToElement(saved);
	CMapOrraTileGrid::CLayer reloaded;
	reloaded.LoadFromElement(saved);
	// Neither the save nor the second load may cut the list to 16; the last byte shows that the
	// extra values survive too.
	ASSERT_EQ(reloaded.m_GridNav.Count(), 20);
	EXPECT_EQ(reloaded.m_GridNav[19], 20);
}
} // namespace
