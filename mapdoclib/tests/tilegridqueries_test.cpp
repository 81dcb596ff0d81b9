// The tile grid's queries through its container: picks per cell and for the grid, its bounds, the nodes a cell's
// instances show, and the instances following the grid into its file.
#include "tiletestsupport.h"

#include <mapdoclib/instances/mapinstancehittest.h>
#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/tiles/maptilegrid.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mathlib/vmatrix.h>
#include <toolrenderutils/hittestcontext.h>

#include <cstring>

namespace
{
class TileGridQueriesTest : public TileFixtureTest
{
protected:
	// A 2 x 1 grid of 256-unit cells at (1000, 0, 0) with the fixture's "flat" tile in cell 1 only, placed.
	void SetUp() override
	{
		TileFixtureTest::SetUp();
		m_pGrid = AddFlatCellGrid();
		ASSERT_NE(m_pGrid, nullptr);
	}

	// Straight down through the middle of a cell.
	static CHitTestContext TileGridQueriesRayThroughCell(int cell, uint32 flags)
	{
		return CHitTestContext(Vector(1000.0f + 128.0f + 256.0f * cell, 128, 512), Vector(0, 0, -1024), flags);
	}

	CMapTileGrid* m_pGrid = nullptr;
};

TEST_F(TileGridQueriesTest, EachCellPicksOnlyItsOwnTile)
{
	CHitTestContext onTile = TileGridQueriesRayThroughCell(1, 0);
	m_pGrid->HitTestCell(1, &onTile);
	ASSERT_FALSE(onTile.GetHits().IsEmpty());
	for (const HitTestRecord_t& hit : onTile.GetHits())
	{
		EXPECT_NE(hit.m_pObject, static_cast<IHitTestable*>(m_pGrid)) << "a cell's hits are its tile's own";
		EXPECT_NEAR(hit.m_vPosition.x, 1384.0f, 1e-3f);
	}

	const struct
	{
		const char* m_pszWhat;
		int m_nRayCell;
		int m_nTestedCell;
	} misses[] = {
		{"an empty cell", 0, 0},
		{"another cell's tile", 1, 0},
		{"a cell outside the grid", 1, 2},
		{"a negative cell", 1, -1},
	};
	for (const auto& c : misses)
	{
		CHitTestContext context = TileGridQueriesRayThroughCell(c.m_nRayCell, 0);
		m_pGrid->HitTestCell(c.m_nTestedCell, &context);
		EXPECT_TRUE(context.GetHits().IsEmpty()) << c.m_pszWhat;
	}
}

TEST_F(TileGridQueriesTest, CellPicksNameTheirCellOnlyWhenAsked)
{
	// A prior hit of the query keeps its record as it was.
	CHitTestContext named = TileGridQueriesRayThroughCell(1, 0);
	named.AddHit(0.25f, nullptr, 0, Vector(0, 0, 0), Vector(0, 0, -1), 7, nullptr, 0);
	m_pGrid->HitTestCells(&named, kTileGridHitCellIndex);
	ASSERT_GT(named.GetHits().Count(), 1);
	EXPECT_EQ(named.GetHits()[0].m_nPart, 7);
	for (int i = 1; i < named.GetHits().Count(); ++i)
		EXPECT_EQ(named.GetHits()[i].m_nPart, 1);

	CHitTestContext plain = TileGridQueriesRayThroughCell(1, 0);
	m_pGrid->HitTestCells(&plain, 0);
	ASSERT_EQ(plain.GetHits().Count(), named.GetHits().Count() - 1);
	for (const HitTestRecord_t& hit : plain.GetHits())
		EXPECT_EQ(hit.m_nPart, 0);

	CHitTestContext miss = TileGridQueriesRayThroughCell(0, 0);
	m_pGrid->HitTestCells(&miss, kTileGridHitCellIndex);
	EXPECT_TRUE(miss.GetHits().IsEmpty());
}

TEST_F(TileGridQueriesTest, TheGridOwnsItsHitsUnlessTheQueryPassesThroughInstances)
{
	CHitTestContext owned = TileGridQueriesRayThroughCell(1, 0);
	m_pGrid->HitTestGrid(&owned);
	ASSERT_FALSE(owned.GetHits().IsEmpty());
	for (const HitTestRecord_t& hit : owned.GetHits())
		EXPECT_EQ(hit.m_pObject, static_cast<IHitTestable*>(m_pGrid));

	CHitTestContext through = TileGridQueriesRayThroughCell(1, HITTEST_PASS_THROUGH_INSTANCES);
	m_pGrid->HitTestGrid(&through);
	ASSERT_EQ(through.GetHits().Count(), owned.GetHits().Count());
	for (const HitTestRecord_t& hit : through.GetHits())
		EXPECT_NE(hit.m_pObject, static_cast<IHitTestable*>(m_pGrid));

	// The viewport pick: the grid, somewhere along the ray; nothing over the empty cell or when hidden.
	CHitTestContext pick(Vector(1384, 128, 512), Vector(0, 0, -1024));
	m_pGrid->HitTest(&pick);
	ASSERT_FALSE(pick.GetHits().IsEmpty());
	for (const HitTestRecord_t& hit : pick.GetHits())
	{
		EXPECT_EQ(hit.m_pObject, static_cast<IHitTestable*>(m_pGrid));
		EXPECT_GT(hit.m_flDistance, 0.0f);
		EXPECT_LT(hit.m_flDistance, 1.0f);
	}
	CHitTestContext empty(Vector(1128, 128, 512), Vector(0, 0, -1024));
	m_pGrid->HitTest(&empty);
	EXPECT_TRUE(empty.GetHits().IsEmpty());
	m_pGrid->SetVisible(false);
	CHitTestContext hidden(Vector(1384, 128, 512), Vector(0, 0, -1024));
	m_pGrid->HitTest(&hidden);
	EXPECT_TRUE(hidden.GetHits().IsEmpty());
}

TEST_F(TileGridQueriesTest, TheGridsBoundsAreItsShownTiles)
{
	m_pGrid->EnsureBoundsUpToDate(0);
	Vector mins, maxs;
	m_pGrid->GetWorldBoundsMinsMaxs(mins, maxs);
	// Cell 1's "flat" tile: a 256-unit box, 16 high, about the cell's middle (1384, 128). The grid's children (its
	// tile objects) lie at its corner, so only the far sides are the tile's.
	EXPECT_LE(mins.x, 1256.0f);
	EXPECT_NEAR(maxs.x, 1512.0f, 1.0f);
	EXPECT_LE(mins.y, 0.0f);
	EXPECT_NEAR(maxs.y, 256.0f, 1.0f);
	EXPECT_NEAR(maxs.z, 16.0f, 1.0f);

	// The tile raised in place: the bounds follow.
	m_pGrid->SetCellHeight(1, 64.0f);
	matrix3x4_t gridToWorld;
	m_pGrid->GetLocalMatrix(gridToWorld);
	m_pGrid->UpdateCellTransform(1, gridToWorld);
	m_pGrid->EnsureBoundsUpToDate(0);
	m_pGrid->GetWorldBoundsMinsMaxs(mins, maxs);
	EXPECT_NEAR(maxs.z, 80.0f, 1.0f);
}

TEST_F(TileGridQueriesTest, ACellsCloneDataIsWhatItsInstancesShowSeenThroughThem)
{
	CUtlVector<CMapNode*> nodes;
	CUtlVector<CMapInstancePath> paths;
	m_pGrid->CollectCellCloneData(1, &nodes, &paths);
	ASSERT_FALSE(nodes.IsEmpty());
	ASSERT_EQ(nodes.Count(), paths.Count());
	const CTileInstanceSet* set = m_pGrid->GetCellInstanceSet(1);
	bool sawTileMesh = false;
	for (int i = 0; i < nodes.Count(); ++i)
	{
		ASSERT_GT(paths[i].Count(), 0) << i;
		bool throughCell = false;
		for (int k = 0; k < set->GetInstanceCount(); ++k)
			throughCell = throughCell || paths[i][0] == set->GetInstance(k);
		EXPECT_TRUE(throughCell) << "paths start at one of the cell's instances";
		sawTileMesh = sawTileMesh || std::strcmp(nodes[i]->GetName(), "flat_mesh") == 0;
	}
	EXPECT_TRUE(sawTileMesh) << "the tile's mesh is among the nodes";

	// An empty cell, or one outside the grid, leaves both lists empty.
	for (int cell : {0, 2, -1})
	{
		m_pGrid->CollectCellCloneData(1, &nodes, &paths);
		m_pGrid->CollectCellCloneData(cell, &nodes, &paths);
		EXPECT_TRUE(nodes.IsEmpty()) << cell;
		EXPECT_TRUE(paths.IsEmpty()) << cell;
	}
}

TEST_F(TileGridQueriesTest, AGridAddedToAWorldTakesItsInstancesIntoItsFile)
{
	CTileInstanceSet* set = m_pGrid->GetCellInstanceSet(1);
	CMapPrefabSubInstance* instance = set->GetInstance(0);
	ASSERT_EQ(instance->GetFileId(), m_pGrid->GetFileId());
	// As when a grid is read into another file than its instances were made in.
	const DmFileHandle_t other = g_pDataModel->FindOrCreateFileId("tilegridqueries_other");
	m_pGrid->SetFileId(other);
	ASSERT_EQ(m_pGrid->GetFileId(), other);
	ASSERT_NE(instance->GetFileId(), other);
	m_pGrid->OnAddedToWorld(m_pDoc->GetWorld());
	EXPECT_EQ(m_pGrid->GetContainer()->GetFileId(), other);
	for (int k = 0; k < set->GetInstanceCount(); ++k)
		EXPECT_EQ(set->GetInstance(k)->GetFileId(), other) << k;
	m_pGrid->SetFileId(m_pDoc->GetFileId());
	m_pGrid->OnAddedToWorld(m_pDoc->GetWorld());
	EXPECT_EQ(instance->GetFileId(), m_pDoc->GetFileId());
	g_pDataModel->RemoveFileId(other);
}
} // namespace
