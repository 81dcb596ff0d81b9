// The tile selection set over a layered tile grid: item order and validity, the grid's and placed nodes' selected
// marks on delivery, saved states and what the set does not have (stored form, bounds). The grid's tiles are its
// object slots; the fixture tile-set map gives the slots and cells something placed to mark.
#include "tiletestsupport.h"

#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/tileselectionset.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <mapdoclib/tiles/maptileobject.h>

#include <memory>

namespace
{
// The first instance placed by a tile instance set: the node its selected state reaches.
CMapNode* TileSetSelPlaced(CTileInstanceSet* set)
{
	return set && set->GetInstanceCount() > 0 ? set->GetInstance(0) : nullptr;
}

int TileSetSelState(CTileInstanceSet* set)
{
	CMapNode* placed = TileSetSelPlaced(set);
	return placed && placed->IsSelected() ? 1 : 0;
}

class TileSetTest : public TileFixtureTest
{
protected:
	// A 5 x 10 grid: cells 0 to 49, object slots (tiles) 0 to 860 (21 x 41).
	void SetUp() override
	{
		TileFixtureTest::SetUp();
		WriteTileSetFixtureMap();
		NewDocument();
		m_pGrid = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "grid", __FILE__, __LINE__);
		ASSERT_NE(m_pGrid, nullptr);
		m_pDoc->AddObject(m_pGrid, nullptr);
		m_pGrid->SetTileSetMapPath(0, tiletest::kFixtureMapPath);
		m_pGrid->SetDimensions(5, 10);
		ASSERT_EQ(m_pGrid->GetObjectSlotCount(), 861);
	}
	COrraTileSelectionSet* DocumentSet()
	{
		return static_cast<COrraTileSelectionSet*>(m_pDoc->GetSelection()->GetSelectionSetOfMode(7));
	}
	int FlatTileId()
	{
		CMapTileObject* tileObject = m_pGrid->GetTileObject(0);
		CMapNode* flat = tileObject ? tiletest::FindFixtureNode(tileObject->GetTargetWorld(), "flat") : nullptr;
		EXPECT_NE(flat, nullptr);
		return flat ? flat->GetNodeID() : -1;
	}
	// The fixture's flat tile shown on an object slot or a cell; answers the node placed for it.
	CMapNode* PlaceOnTile(int slot)
	{
		CTileInstanceSet* set = m_pGrid->GetObjectInstanceSet(slot);
		EXPECT_NE(set, nullptr);
		if (!set)
			return nullptr;
		set->SetTile(FlatTileId(), m_pGrid->GetTileObject(0), nullptr, 0, nullptr);
		EXPECT_NE(TileSetSelPlaced(set), nullptr);
		return TileSetSelPlaced(set);
	}
	CMapNode* PlaceOnCell(int cell)
	{
		m_pGrid->SetCellTile(cell, FlatTileId(), 0, nullptr, false, 0, nullptr);
		EXPECT_NE(TileSetSelPlaced(m_pGrid->GetCellInstanceSet(cell)), nullptr);
		return TileSetSelPlaced(m_pGrid->GetCellInstanceSet(cell));
	}
	int TileSelected(int slot) { return TileSetSelState(m_pGrid->GetObjectInstanceSet(slot)); }
	int CellSelected(int cell) { return TileSetSelState(m_pGrid->GetCellInstanceSet(cell)); }

	CMapOrraTileGrid* m_pGrid = nullptr;
};
} // namespace

TEST_F(TileSetTest, ItemsOrderByGridThenTileThenCellWithMinusOneLast)
{
	CDefLess<COrraTileSelectionItem> less;
	auto* g = m_pGrid;
	const struct
	{
		COrraTileSelectionItem m_A, m_B;
		bool m_bLess;
	} cases[] = {
		{{2, -1, g}, {2, 7, g}, false},
		{{2, 7, g}, {2, -1, g}, true},
		{{-1, 3, g}, {0, 3, g}, false},
		{{0, 3, g}, {-1, 3, g}, true},
		{{1, 9, g}, {2, 0, g}, true},
		{{4, 4, nullptr}, {0, 0, g}, true},
		{{4, 4, g}, {4, 4, g}, false},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(less(c.m_A, c.m_B), c.m_bLess) << c.m_A.m_nTileIndex << "," << c.m_A.m_nCellIndex << " < "
												   << c.m_B.m_nTileIndex << "," << c.m_B.m_nCellIndex;
	}
	COrraTileSelectionSet set(nullptr);
	CUtlVector<COrraTileSelectionItem> items;
	items.AddToTail({2, -1, g});
	items.AddToTail({2, 7, g});
	items.AddToTail({2, 7, g});
	set.SetItems(items, SELECTION_MODE_ADD, 0);
	EXPECT_EQ(set.GetCount(), 2) << "(2, -1) and (2, 7) are two items; a repeat is one";
}

TEST_F(TileSetTest, ValidityOfTilesAndCells)
{
	// Tiles 0 to 860; cells 0 to 49.
	const struct
	{
		COrraTileSelectionItem m_Item;
		bool m_bValid;
	} cases[] = {
		{{-1, -1, m_pGrid}, false},
		{{3, 40, nullptr}, false},
		{{860, -1, m_pGrid}, true},
		{{861, -1, m_pGrid}, false},
		{{860, 999, m_pGrid}, true}, // a named tile decides alone
		{{-2, 3, m_pGrid}, false},
		{{-1, 49, m_pGrid}, true},
		{{-1, 50, m_pGrid}, false},
		{{-1, -5, m_pGrid}, false},
	};
	COrraTileSelectionSet set(nullptr);
	for (const auto& c : cases)
	{
		EXPECT_EQ(c.m_Item.IsValid(), c.m_bValid) << c.m_Item.m_nTileIndex << "," << c.m_Item.m_nCellIndex;
		set.RemoveAll();
		CUtlVector<COrraTileSelectionItem> items;
		items.AddToTail(c.m_Item);
		set.SetItems(items, SELECTION_MODE_ADD, 0);
		EXPECT_EQ(set.GetCount(), c.m_bValid ? 1 : 0);
	}
}

TEST_F(TileSetTest, DeliveryMarksTilesCellsAndTheirPlacedNodes)
{
	CMapNode* onTile = PlaceOnTile(5);
	CMapNode* onCell = PlaceOnCell(12);
	CMapNode* onOther = PlaceOnTile(3);
	PlaceOnCell(40);
	ASSERT_TRUE(onTile && onCell && onOther);
	COrraTileSelectionSet* set = DocumentSet();
	ASSERT_NE(set, nullptr);
	EXPECT_EQ(*set->GetSelectionKind(), COrraTileSelectionSet::s_nKind);

	// Nothing reaches the grid while the batch is open.
	set->AddRef();
	COrraTileSelectionItem items[] = {{5, -1, m_pGrid}, {-1, 12, m_pGrid}};
	set->ModifySelection(items, 2, SELECTION_MODE_ADD, 0);
	EXPECT_EQ(TileSelected(5), 0);
	set->Release();
	EXPECT_EQ(TileSelected(5), 1);
	EXPECT_EQ(CellSelected(12), 1);
	EXPECT_TRUE(onTile->IsSelected());
	EXPECT_TRUE(onCell->IsSelected());
	EXPECT_FALSE(onOther->IsSelected());

	// Removing the tile unmarks the tile only.
	set->AddRef();
	set->ModifySelection(items, 1, SELECTION_MODE_REMOVE, 0);
	set->Release();
	EXPECT_EQ(TileSelected(5), 0);
	EXPECT_FALSE(onTile->IsSelected());
	EXPECT_EQ(CellSelected(12), 1);
	EXPECT_TRUE(onCell->IsSelected());

	// One item naming both marks both.
	CUtlVector<COrraTileSelectionItem> both;
	both.AddToTail({3, 40, m_pGrid});
	set->SetItems(both, SELECTION_MODE_REPLACE, 0);
	EXPECT_EQ(TileSelected(3), 1);
	EXPECT_EQ(CellSelected(40), 1);
	EXPECT_EQ(CellSelected(12), 0) << "replaced";
	EXPECT_TRUE(onOther->IsSelected());

	// A copy has no owner: the grid is never told.
	std::unique_ptr<ISelectionSet> copy(set->CreateEmptyCopy());
	EXPECT_TRUE(copy->SelectFromSet(set, SELECTION_MODE_ADD, 0));
	copy->RemoveAll();
	EXPECT_EQ(TileSelected(3), 1);
}

TEST_F(TileSetTest, GridStatesPassOnOnlyWhenTheyChange)
{
	CMapNode* node = PlaceOnTile(1);
	ASSERT_NE(node, nullptr);
	m_pGrid->SetTileSelected(861, 1);
	m_pGrid->SetTileSelected(-1, 1);
	m_pGrid->SetCellSelected(-1, 1);
	m_pGrid->SetCellSelected(50, 1);
	EXPECT_FALSE(node->IsSelected()) << "indices out of range change nothing";
	m_pGrid->SetTileSelected(1, 1);
	EXPECT_TRUE(node->IsSelected());
	node->SetSelected(0);
	m_pGrid->SetTileSelected(1, 1);
	EXPECT_FALSE(node->IsSelected()) << "the tile's state did not change: its nodes are not told again";
}

TEST_F(TileSetTest, DescriptionStatesKindAndWhatTheSetLacks)
{
	ASSERT_NE(PlaceOnTile(1), nullptr);
	ASSERT_NE(PlaceOnTile(6), nullptr);
	COrraTileSelectionSet set(nullptr);
	EXPECT_STREQ(set.GetKindName(), "Tiles");
	EXPECT_EQ(static_cast<uint32>(COrraTileSelectionSet::s_nKind), MakeStringToken("COrraTileSelectionSet").GetHashCode());
	CUtlString text;
	set.Describe(&text);
	EXPECT_STREQ(text.Get(), "0 tiles");
	CUtlVector<COrraTileSelectionItem> items;
	items.AddToTail({1, -1, m_pGrid});
	set.SetItems(items, SELECTION_MODE_ADD, 0);
	set.Describe(&text);
	EXPECT_STREQ(text.Get(), "1 tile");
	EXPECT_EQ(set.CreateDataElement(m_pDoc->GetFileId()), nullptr);
	EXPECT_FALSE(set.IsEditable());
	EXPECT_TRUE(set.ContainsItemsInWorld(m_pDoc->GetWorld()));
	set.RemoveItemsOfObject(m_pGrid);
	EXPECT_EQ(set.GetCount(), 0);

	// A restored state replaces the items.
	COrraTileSelectionSet* doc = DocumentSet();
	doc->SetItems(items, SELECTION_MODE_ADD, 0);
	std::unique_ptr<ISelectionState> state(doc->CreateSelectionState());
	CUtlVector<COrraTileSelectionItem> others;
	others.AddToTail({-1, 7, m_pGrid});
	others.AddToTail({6, -1, m_pGrid});
	doc->SetItems(others, SELECTION_MODE_REPLACE, 0);
	doc->RestoreSelectionState(state.get());
	ASSERT_EQ(doc->GetCount(), 1);
	EXPECT_EQ(doc->GetItem(0).m_nTileIndex, 1);
	EXPECT_EQ(TileSelected(6), 0);
	EXPECT_EQ(TileSelected(1), 1);

	// Only tile sets are taken.
	EXPECT_FALSE(set.SelectFromSet(m_pDoc->GetSelection()->GetSelectionSetOfMode(0), SELECTION_MODE_ADD, 0));
	EXPECT_FALSE(set.SelectFromSet(nullptr, SELECTION_MODE_ADD, 0));
}
