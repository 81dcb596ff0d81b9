// Resizing the layered tile grid: each kind of layer data keeps its content centred, new object slots are empty,
// configuration blocks follow their cells and slots (a broken block list ends its walk), the grid's resize is one
// undoable step with an event, and the live-data comparison marks what a copy must rebuild.
#include "mapdoctestsupport.h"
#include "orragridtestsupport.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/tiles/maporratilegrid.h>

namespace
{
// A layer whose every record names its own position, so a resized layer shows where each item came from.
void FillOrraResizeLayer(CMapOrraTileGrid::CLayer& layer, int width, int height)
{
	layer.SetSize(width, height);
	for (int y = 0; y < height; ++y)
	{
		for (int x = 0; x < width; ++x)
		{
			OrraCell_t& cell = layer.m_Cells[x + width * y];
			cell = OrraCell_t{};
			cell.m_nMaterialSet = static_cast<uint8>(x);
			cell.m_nCustomPathType = static_cast<uint8>(y);
		}
	}
	for (int i = 0; i < layer.m_Vertices.Count(); ++i)
		layer.m_Vertices[i] = OrraVertex_t{static_cast<int16>(i), 0, 0};
	for (int i = 0; i < layer.m_Edges.Count(); ++i)
		layer.m_Edges[i] = static_cast<uint8>(i);
	const int objectRow = 4 * width + 1;
	for (int i = 0; i < layer.m_Objects.Count(); ++i)
	{
		layer.m_Objects[i] = OrraObject_t{};
		layer.m_Objects[i].m_nTreeSize = static_cast<uint8>(i % objectRow);
		layer.m_Objects[i].m_nPitch = static_cast<uint8>(i / objectRow);
		layer.m_Objects[i].m_nVariationId = 7;
	}
	const int blendRow = 8 * width + 1;
	for (int i = 0; i < layer.m_BlendVertices.Count(); ++i)
	{
		layer.m_BlendVertices[i] = OrraBlendVertex_t{};
		layer.m_BlendVertices[i].m_nTint[0] = static_cast<uint8>(i % blendRow);
		layer.m_BlendVertices[i].m_nTint[1] = static_cast<uint8>(i / blendRow);
	}
	for (int i = 0; i < layer.m_GridNav.Count(); ++i)
		layer.m_GridNav[i] = static_cast<uint8>(i);
	// Cell c's blocks hold 100 + c; object slot s's hold s (its node list one value, its choices two).
	layer.m_CellConfiguration.RemoveAll();
	layer.m_CellConfigurationByName.RemoveAll();
	for (int c = 0; c < layer.m_Cells.Count(); ++c)
	{
		layer.m_CellConfiguration.AddToTail(1);
		layer.m_CellConfiguration.AddToTail(100 + c);
		layer.m_CellConfigurationByName.AddToTail(0);
	}
	layer.m_ObjectConfiguration.RemoveAll();
	layer.m_ObjectConfigurationByName.RemoveAll();
	for (int s = 0; s < layer.m_Objects.Count(); ++s)
	{
		layer.m_ObjectConfiguration.AddToTail(1);
		layer.m_ObjectConfiguration.AddToTail(s);
		layer.m_ObjectConfigurationByName.AddToTail(2);
		layer.m_ObjectConfigurationByName.AddToTail(s);
		layer.m_ObjectConfigurationByName.AddToTail(-s);
	}
}

// The value of block i of a list of blocks, or -1 for an empty block; -2 when the list has no block i.
int OrraResizeBlockValue(const CUtlVector<int32>& list, int index)
{
	int at = 0;
	for (int i = 0; i < index; ++i)
	{
		if (at >= list.Count())
			return -2;
		at += 1 + list[at];
	}
	if (at >= list.Count())
		return -2;
	return list[at] > 0 ? list[at + 1] : -1;
}

int OrraResizeBlockCount(const CUtlVector<int32>& list)
{
	int count = 0;
	for (int at = 0; at < list.Count(); at += 1 + list[at])
		++count;
	return count;
}

TEST(OrraLayerResize, ContentStaysCentredPerKindOfData)
{
	const struct
	{
		int m_nOldW, m_nOldH, m_nNewW, m_nNewH;
		// Expected old column and row of new cell (0, 0) and of the new far corner cell.
		int m_nFirstX, m_nFirstY, m_nLastX, m_nLastY;
	} cases[] = {
		{4, 4, 6, 4, 0, 0, 3, 3},
		{6, 6, 4, 4, 1, 1, 4, 4},
		{5, 5, 8, 8, 0, 0, 4, 4},
		{3, 3, 3, 3, 0, 0, 2, 2},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.m_nOldW << "x" << c.m_nOldH << " to " << c.m_nNewW << "x" << c.m_nNewH);
		CMapOrraTileGrid::CLayer layer;
		FillOrraResizeLayer(layer, c.m_nOldW, c.m_nOldH);
		layer.m_Name = "kept";
		layer.Resize(c.m_nNewW, c.m_nNewH);
		const int dx = (c.m_nOldW - c.m_nNewW) / 2;
		const int dy = (c.m_nOldH - c.m_nNewH) / 2;
		EXPECT_STREQ(layer.m_Name.Get(), "kept");
		ASSERT_EQ(layer.m_Cells.Count(), c.m_nNewW * c.m_nNewH);
		EXPECT_EQ(layer.m_Cells[0].m_nMaterialSet, c.m_nFirstX);
		EXPECT_EQ(layer.m_Cells[0].m_nCustomPathType, c.m_nFirstY);
		EXPECT_EQ(layer.m_Cells.Tail().m_nMaterialSet, c.m_nLastX);
		EXPECT_EQ(layer.m_Cells.Tail().m_nCustomPathType, c.m_nLastY);

		// Every cell, vertex, texel and grid-nav byte comes from the clamped shifted position.
		auto clampTo = [](int v, int high) { return v < 0 ? 0 : (v > high ? high : v); };
		for (int y = 0; y < c.m_nNewH; ++y)
		{
			for (int x = 0; x < c.m_nNewW; ++x)
			{
				const int cell = x + c.m_nNewW * y;
				const int oldCell = clampTo(x + dx, c.m_nOldW - 1) + c.m_nOldW * clampTo(y + dy, c.m_nOldH - 1);
				EXPECT_EQ(layer.m_Cells[cell].m_nMaterialSet, clampTo(x + dx, c.m_nOldW - 1));
				EXPECT_EQ(OrraResizeBlockValue(layer.m_CellConfiguration, cell), 100 + oldCell);
			}
		}
		for (int y = 0; y <= c.m_nNewH; ++y)
		{
			for (int x = 0; x <= c.m_nNewW; ++x)
			{
				const int oldVertex = clampTo(x + dx, c.m_nOldW) + (c.m_nOldW + 1) * clampTo(y + dy, c.m_nOldH);
				ASSERT_EQ(layer.m_Vertices[x + (c.m_nNewW + 1) * y].m_nHeight, oldVertex);
			}
		}
		const int blendRow = 8 * c.m_nNewW + 1;
		for (int i = 0; i < layer.m_BlendVertices.Count(); ++i)
		{
			ASSERT_EQ(layer.m_BlendVertices[i].m_nTint[0], clampTo(i % blendRow + 8 * dx, 8 * c.m_nOldW));
			ASSERT_EQ(layer.m_BlendVertices[i].m_nTint[1], clampTo(i / blendRow + 8 * dy, 8 * c.m_nOldH));
		}
		const int navRow = 4 * c.m_nNewW;
		for (int i = 0; i < layer.m_GridNav.Count(); ++i)
		{
			const int old = clampTo(i % navRow + 4 * dx, 4 * c.m_nOldW - 1) +
							4 * c.m_nOldW * clampTo(i / navRow + 4 * dy, 4 * c.m_nOldH - 1);
			ASSERT_EQ(layer.m_GridNav[i], static_cast<uint8>(old));
		}

		// Object slots are not repeated outward: outside the old lattice they are empty.
		const int objectRow = 4 * c.m_nNewW + 1;
		ASSERT_EQ(OrraResizeBlockCount(layer.m_ObjectConfiguration), layer.m_Objects.Count());
		ASSERT_EQ(OrraResizeBlockCount(layer.m_ObjectConfigurationByName), layer.m_Objects.Count());
		for (int i = 0; i < layer.m_Objects.Count(); ++i)
		{
			const int ox = i % objectRow + 4 * dx;
			const int oy = i / objectRow + 4 * dy;
			const bool inside = ox >= 0 && ox <= 4 * c.m_nOldW && oy >= 0 && oy <= 4 * c.m_nOldH;
			const OrraObject_t& object = layer.m_Objects[i];
			if (inside)
			{
				ASSERT_EQ(object.m_nTreeSize, ox);
				ASSERT_EQ(object.m_nPitch, oy);
				ASSERT_EQ(OrraResizeBlockValue(layer.m_ObjectConfiguration, i), ox + (4 * c.m_nOldW + 1) * oy);
			}
			else
			{
				ASSERT_EQ(object.m_nVariationId, 255) << "the default record";
				ASSERT_EQ(object.m_nTreeSize + object.m_nPitch, 0);
				ASSERT_EQ(OrraResizeBlockValue(layer.m_ObjectConfiguration, i), -1) << "an empty block";
				ASSERT_EQ(OrraResizeBlockValue(layer.m_ObjectConfigurationByName, i), -1);
			}
		}
	}
}

// A block length that is negative or runs past its list ends the walk; the rest read as empty blocks.
TEST(OrraLayerResize, ABrokenConfigurationListEndsItsWalk)
{
	const struct
	{
		const char* m_pszWhat;
		std::vector<int32> m_List;
		int m_Expected[4]; // values of new cells 0..3 (-1 empty)
	} cases[] = {
		{"whole", {1, 10, 1, 11}, {10, 10, 11, 11}},
		{"length past the end", {1, 10, 5, 11}, {10, 10, -1, -1}},
		{"negative length", {-4, 10, 1, 11}, {-1, -1, -1, -1}},
		{"huge length", {0x7fffffff, 1}, {-1, -1, -1, -1}},
		{"short list", {1, 10}, {10, 10, -1, -1}},
		{"empty list", {}, {-1, -1, -1, -1}},
	};
	for (const auto& c : cases)
	{
		CMapOrraTileGrid::CLayer layer;
		layer.SetSize(2, 1);
		layer.m_CellConfiguration.RemoveAll();
		for (int32 v : c.m_List)
			layer.m_CellConfiguration.AddToTail(v);
		layer.Resize(4, 1);
		for (int cell = 0; cell < 4; ++cell)
			EXPECT_EQ(OrraResizeBlockValue(layer.m_CellConfiguration, cell), c.m_Expected[cell])
				<< c.m_pszWhat << ", cell " << cell;
	}
}

// A layer of no cells has nothing to repeat: the new layer holds the stored form's fill values.
TEST(OrraLayerResize, ALayerWithoutCellsGrowsIntoFillValues)
{
	CMapOrraTileGrid::CLayer layer;
	layer.Resize(2, 2);
	ASSERT_EQ(layer.m_Cells.Count(), 4);
	EXPECT_EQ(layer.m_Cells[3].m_nVariationId, 255);
	ASSERT_EQ(layer.m_BlendVertices.Count(), 17 * 17);
	const uint8 fill[19] = {0, 255, 0, 255, 255, 255, 10, 20, 0, 10, 20, 0, 0, 128, 0, 255, 255, 255, 128};
	EXPECT_EQ(std::memcmp(&layer.m_BlendVertices[100], fill, sizeof(fill)), 0);
	EXPECT_EQ(layer.m_Objects[40].m_nVariationId, 255);
	EXPECT_EQ(layer.m_GridNav.Count(), 64);
	EXPECT_EQ(OrraResizeBlockCount(layer.m_CellConfiguration), 4);
	EXPECT_EQ(OrraResizeBlockCount(layer.m_ObjectConfiguration), 81);
}

class OrraGridResizeTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		m_pDoc->GetToolEventDispatcher()->AddListener<EventTileGridResized_t>(
			[](void* context, const EventTileGridResized_t*) { ++*static_cast<int*>(context); }, &m_nResized);
	}
	void TearDown() override
	{
		SetActiveHistory(nullptr);
		MapDocTest::TearDown();
	}
	int m_nResized = 0;
};

TEST_F(OrraGridResizeTest, ResizeIsOneUndoableStepCentredOnTheOrigin)
{
	CMapOrraTileGrid* grid = orragridtest::AddEmptyGrid(m_pDoc.get(), "grid", 4, 4);
	ASSERT_NE(grid, nullptr);
	grid->AddLayer("a", nullptr);
	grid->StoreLayer(grid->GetLayers().GetLayer(0));
	grid->AddLayer("b", grid->GetLayers().GetLayer(0));
	grid->SetActiveLayer(0);
	grid->GetVertices()[0].m_nHeight = 3;

	CHistory history(0, 8);
	SetActiveHistory(&history);
	ASSERT_TRUE(history.BeginGroup("resize"));
	grid->Resize(4, 4);
	EXPECT_EQ(m_nResized, 0) << "the current size changes nothing";
	EXPECT_EQ(history.GetGroup(0)->GetRecordCount(), 0);

	grid->Resize(6, 2);
	EXPECT_EQ(m_nResized, 1);
	EXPECT_EQ(grid->GetGridData().GetWidth(), 6);
	EXPECT_EQ(grid->GetGridData().GetHeight(), 2);
	EXPECT_EQ(grid->GetOrigin(), Vector(-768.0f, -256.0f, 128.0f));
	EXPECT_EQ(grid->GetVertices().Count(), 21);
	for (int i = 0; i < 2; ++i)
		EXPECT_EQ(grid->GetLayers().GetLayer(i)->m_nWidth, 6);
	EXPECT_EQ(grid->GetVertices()[0].m_nHeight, 0) << "the old row 0, with its raised vertex, is cut off";

	// Each layer was recorded before it changed; its snapshot gives the old layer back.
	ASSERT_EQ(history.GetGroup(0)->GetRecordCount(), 2);
	const CUndoRecord& record = history.GetGroup(0)->GetRecord(0);
	ASSERT_EQ(record.m_pObject, static_cast<IUndoable*>(grid->GetLayers().GetLayer(0)));
	grid->GetLayers().GetLayer(0)->RestoreFromUndoCopy(record.m_pCopy);
	EXPECT_EQ(grid->GetLayers().GetLayer(0)->m_nWidth, 4);
	EXPECT_EQ(grid->GetLayers().GetLayer(0)->m_Vertices[0].m_nHeight, 0)
		<< "the snapshot is taken before the live data is stored into the layer";
	SetActiveHistory(nullptr);
}

TEST_F(OrraGridResizeTest, LiveDataDifferencesMarkTheCellsAndSlotsToRebuild)
{
	CMapOrraTileGrid* a = orragridtest::AddEmptyGrid(m_pDoc.get(), "a", 3, 3);
	CMapOrraTileGrid* b = orragridtest::AddEmptyGrid(m_pDoc.get(), "b", 3, 3);
	ASSERT_TRUE(a && b);
	auto diff = [&](CUtlVector<uint8>& cells, CUtlVector<uint8>& objects) {
		cells.SetCount(9);
		objects.SetCount(b->GetObjectSlotCount());
		for (uint8& v : cells)
			v = 0;
		for (uint8& v : objects)
			v = 0;
		a->DiffLiveData(*b, &cells, &objects);
	};
	auto marked = [](const CUtlVector<uint8>& flags) {
		std::vector<int> out;
		for (int i = 0; i < flags.Count(); ++i)
		{
			if (flags[i])
				out.push_back(i);
		}
		return out;
	};
	CUtlVector<uint8> cells;
	CUtlVector<uint8> objects;
	diff(cells, objects);
	EXPECT_TRUE(marked(cells).empty());

	b->GetCells()[4].m_nVariationId = 9;
	b->GetObjects()[7].m_nVariationId = 9;
	diff(cells, objects);
	EXPECT_TRUE(marked(cells).empty()) << "variation ids are not compared";
	EXPECT_TRUE(marked(objects).empty());

	b->GetVertices()[5].m_nWater = 1; // vertex (1, 1): four cells around it
	b->GetVertices()[0].m_nHeight = 2; // the grid's corner: one cell
	b->GetCells()[8].m_nOrientation = 1;
	b->GetObjects()[7].m_nRotation = 90;
	diff(cells, objects);
	EXPECT_EQ(marked(cells), (std::vector<int>{0, 1, 3, 4, 8}));
	EXPECT_EQ(marked(objects), (std::vector<int>{7}));

	// An edge marks the cells around both of its ends.
	b->GetVertices()[5].m_nWater = 0;
	b->GetVertices()[0].m_nHeight = 0;
	b->GetCells()[8].m_nOrientation = 0;
	b->GetEdges()[0] = kOrraEdgePath;
	diff(cells, objects);
	int ends[2];
	a->GetGridData().GetEdgeVertices(0, ends);
	CUtlVector<int> endVertices;
	endVertices.AddToTail(ends[0]);
	endVertices.AddToTail(ends[1]);
	CUtlVector<int> around;
	a->GetGridData().GetCellsTouchingVertices(endVertices, &around);
	EXPECT_EQ(marked(cells), std::vector<int>(around.begin(), around.end()));

	// Flags without room for every cell are left alone.
	CUtlVector<uint8> small;
	small.SetCount(4);
	for (uint8& v : small)
		v = 0;
	a->DiffLiveData(*b, &small, nullptr);
	EXPECT_TRUE(marked(small).empty());
}
} // namespace
