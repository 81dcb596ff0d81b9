// The layered grid's blend lattice and cell update on a real grid: written blend vertices, the cells they rebuild,
// the blend block's undo restore by changed vertices, path edges, and the tile meshes a cell dresses.
#include "orratestsupport.h"
#include "tiletestsupport.h"

#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/nodeinstancerenderdata.h>
#include <mapdoclib/tiles/orrablend.h>
#include <mapdoclib/tiles/orragroundupdate.h>
#include <mapdoclib/tiles/orratilepaths.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
class OrraBlendGridTest : public TileFixtureTest
{
protected:
	void SetUp() override
	{
		TileFixtureTest::SetUp();
		NewDocument();
		m_pGrid = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "grid", __FILE__, __LINE__);
		ASSERT_NE(m_pGrid, nullptr);
		m_pDoc->AddObject(m_pGrid, nullptr);
	}
	CMapOrraTileGrid::BlendVertex_t Flagged(uint8 flags)
	{
		CMapOrraTileGrid::BlendVertex_t v;
		v.m_nFlags = flags;
		return v;
	}
	void SetOne(int index, const CMapOrraTileGrid::BlendVertex_t& record, bool toLayers = false)
	{
		CUtlVector<int> indices;
		indices.AddToTail(index);
		CUtlVector<CMapOrraTileGrid::BlendVertex_t> records;
		records.AddToTail(record);
		m_pGrid->SetBlendVertices(indices, records, toLayers);
	}
	bool BlendBit(int cell) const { return (m_pGrid->GetCellUpdateFlags(cell) & 4) != 0; }
	// Shows the fixture's flat tile on cell 0 of a width x 1 grid; answers the tile's mesh node and its path in the
	// grid (null when the tile could not be shown).
	CMapMeshBase* ShowFlatTile(int width, CMapInstancePath* meshPath)
	{
		WriteTileSetFixtureMap();
		m_pGrid->SetTileSetMapPath(0, tiletest::kFixtureMapPath);
		m_pGrid->SetDimensions(width, 1);
		CMapTileObject* tileObject = m_pGrid->GetTileObject(0);
		CMapNode* flat = tileObject ? tiletest::FindFixtureNode(tileObject->GetTargetWorld(), "flat") : nullptr;
		if (!flat)
			return nullptr;
		m_pGrid->SetCellTile(0, flat->GetNodeID(), 0, nullptr, false, 0, nullptr);
		CUtlVector<CMapNode*> nodes;
		CUtlVector<CMapInstancePath> paths;
		m_pGrid->CollectCellCloneData(0, &nodes, &paths);
		for (int n = 0; n < nodes.Count(); ++n)
		{
			if (auto* mesh = dynamic_cast<CMapMeshBase*>(nodes[n]))
			{
				*meshPath = paths[n];
				return mesh;
			}
		}
		return nullptr;
	}

	CMapOrraTileGrid* m_pGrid = nullptr;
};
} // namespace

TEST_F(OrraBlendGridTest, WrittenVerticesRaiseTheBlendBitOfEveryCellSharingThem)
{
	m_pGrid->SetDimensions(2, 1);
	ASSERT_EQ(m_pGrid->GetBlendData().Count(), 153);
	SetOne(8, Flagged(ORRA_BLEND_FLAG_LAYER1));
	EXPECT_EQ(m_pGrid->GetBlendData().GetVertices()[8].m_nFlags, ORRA_BLEND_FLAG_LAYER1);
	EXPECT_TRUE(BlendBit(0));
	EXPECT_TRUE(BlendBit(1));
	// Vertex 16 belongs to cell 1 only; clearing vertex 8 leaves cell 1 flagged through it.
	SetOne(16, Flagged(ORRA_BLEND_FLAG_TINT));
	SetOne(8, Flagged(0));
	EXPECT_FALSE(BlendBit(0));
	EXPECT_TRUE(BlendBit(1));

	// Lists of different lengths change nothing.
	CUtlVector<int> indices;
	indices.AddToTail(0);
	CUtlVector<CMapOrraTileGrid::BlendVertex_t> none;
	m_pGrid->SetBlendVertices(indices, none, false);
	EXPECT_EQ(m_pGrid->GetBlendData().GetVertices()[0].m_nFlags, 0);
	// Indices outside the lattice are ignored.
	SetOne(153, Flagged(1));
	SetOne(-1, Flagged(1));
	EXPECT_FALSE(BlendBit(0));
}

TEST_F(OrraBlendGridTest, WritesReachTheStoredLayersOnlyWhenAsked)
{
	m_pGrid->SetDimensions(1, 1);
	m_pGrid->AddLayer("a", nullptr);
	m_pGrid->AddLayer("b", nullptr);
	for (int l = 0; l < 2; ++l)
		m_pGrid->StoreLayer(m_pGrid->GetLayers().GetLayer(l));
	CMapOrraTileGrid::BlendVertex_t painted;
	painted.m_nOpacity[1] = 200;
	SetOne(40, painted, false);
	EXPECT_EQ(m_pGrid->GetLayers().GetLayer(0)->m_BlendVertices[40].m_nOpacity[1], 0);
	SetOne(41, painted, true);
	for (int l = 0; l < 2; ++l)
		EXPECT_EQ(m_pGrid->GetLayers().GetLayer(l)->m_BlendVertices[41].m_nOpacity[1], 200) << l;
}

TEST_F(OrraBlendGridTest, UndoRestoreHandsOnlyChangedVerticesToTheGrid)
{
	m_pGrid->SetDimensions(2, 2);
	COrraBlendData& live = m_pGrid->GetBlendData();
	EXPECT_EQ(live.GetOwner(), m_pGrid);

	// A snapshot is detached and a copy of the records.
	std::unique_ptr<COrraBlendData, void (*)(COrraBlendData*)> before(
		static_cast<COrraBlendData*>(live.CreateUndoCopy()), [](COrraBlendData* b) { b->DestroyUndoable(false); });
	ASSERT_NE(before.get(), nullptr);
	EXPECT_EQ(before->GetOwner(), nullptr);
	EXPECT_EQ(before->Count(), live.Count());

	// The middle vertex of the 2 x 2 grid is flagged: all four cells carry the blend bit.
	SetOne(8 + 17 * 8, Flagged(ORRA_BLEND_FLAG_LAYER3));
	for (int cell = 0; cell < 4; ++cell)
		EXPECT_TRUE(BlendBit(cell)) << cell;
	// Restoring the snapshot takes the vertex back and clears the bits again.
	live.RestoreFromUndoCopy(before.get());
	EXPECT_EQ(live.GetVertices()[8 + 17 * 8].m_nFlags, 0);
	for (int cell = 0; cell < 4; ++cell)
		EXPECT_FALSE(BlendBit(cell)) << cell;

	// A snapshot of another size is not applied to the live block.
	COrraBlendData other;
	other.GetVertices().SetCount(3);
	other.GetVertices()[0] = Flagged(9);
	live.CopyFrom(other);
	EXPECT_EQ(live.Count(), 289);
	EXPECT_EQ(live.GetVertices()[0].m_nFlags, 0);
	// A detached block takes any size.
	COrraBlendData detached;
	detached.CopyFrom(other);
	EXPECT_EQ(detached.Count(), 3);
	EXPECT_EQ(detached.GetVertices()[0].m_nFlags, 9);
	detached.CopyFrom(detached);
	EXPECT_EQ(detached.Count(), 3);
}

TEST_F(OrraBlendGridTest, PathEdgesFollowTheEdgeBitsAndPaintTheCell)
{
	m_pGrid->SetDimensions(2, 2);
	int edges[4];
	m_pGrid->GetGridData().GetCellEdges(3, edges);
	m_pGrid->GetEdges()[edges[0]] = kOrraEdgePath;
	m_pGrid->GetEdges()[edges[2]] = kOrraEdgePath | kOrraEdgeDestruction;
	m_pGrid->GetEdges()[edges[1]] = kOrraEdgeDestruction;
	bool path[4] = {true, true, true, true};
	EXPECT_EQ(m_pGrid->CountPathEdges(3, path), 2);
	EXPECT_TRUE(path[0]);
	EXPECT_FALSE(path[1]);
	EXPECT_TRUE(path[2]);
	EXPECT_FALSE(path[3]);
	// The edge below cell 3 is the edge above cell 1.
	EXPECT_EQ(m_pGrid->CountPathEdges(1, path), 1);
	EXPECT_TRUE(path[2]);
	EXPECT_EQ(m_pGrid->CountPathEdges(99, path), 0);

	// The grid's straight path paints like the free rasteriser over the same shapes.
	CUtlVector<Vector> pos;
	CUtlVector<Vector> normals;
	CUtlVector<CMapOrraTileGrid::BlendVertex_t> records;
	bool height = true;
	m_pGrid->GatherCellBlendData(3, &records, &pos, &normals, &height);
	ASSERT_EQ(records.Count(), 81);
	ASSERT_EQ(pos.Count(), 81);
	EXPECT_FALSE(height);
	// No tiles: every probe answers straight up.
	for (const Vector& n : normals)
		EXPECT_EQ(n, Vector(0, 0, 1));
	TilePathParameters_t params;
	params.m_flOpacity = 1.0f;
	params.m_flWidth = 10.0f;
	CUtlVector<uint8> weights;
	bool straight[4] = {true, false, true, false};
	m_pGrid->ComputePathWeights(3, params, 2, straight, pos, normals, &weights);
	ASSERT_EQ(weights.Count(), 81);
	const float cellX = m_pGrid->GetGridData().GetCellSize().x;
	for (int n = 0; n < 81; ++n)
	{
		// The line runs through the cell's middle column.
		const bool onLine = n % 9 == 4;
		if (onLine)
		{
			EXPECT_EQ(weights[n], 255) << n;
		}
		else if (std::fabs(float(n % 9 - 4)) * cellX / 8.0f > 5.0f * 1.4142135f)
		{
			EXPECT_EQ(weights[n], 0) << n;
		}
	}
}

TEST_F(OrraBlendGridTest, BlendVertexCellsAndTheCellFrame)
{
	m_pGrid->SetDimensions(3, 2);
	int cells[4];
	ASSERT_EQ(m_pGrid->GetBlendVertexCells(8, 8, cells), 4);
	EXPECT_EQ(std::vector<int>(cells, cells + 4), (std::vector<int>{4, 3, 1, 0}));
	ASSERT_EQ(m_pGrid->GetBlendVertexCells(24, 3, cells), 2);
	EXPECT_EQ(std::vector<int>(cells, cells + 2), (std::vector<int>{-1, 2}));

	// A face vertex at the far corner of cell 4 reads the cell's record (8, 8).
	CUtlVector<CMapOrraTileGrid::BlendVertex_t> records;
	bool height = false;
	m_pGrid->GatherCellBlendData(4, &records, nullptr, nullptr, &height);
	records[80].m_nHeight = 150;
	CUtlVector<Vector> positions;
	int corners[4];
	m_pGrid->GetGridData().GetCellVertices(4, corners);
	Vector world[4];
	m_pGrid->GetVertexWorldPositions(corners, 4, world);
	positions.AddToTail(world[2]);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CUtlVector<Vector4D> none;
	m_pGrid->BlendTileMeshVertices(4, records, CUtlVector<uint8>(), TilePathParameters_t{}, false, identity, positions,
		none, none, none);
	EXPECT_NEAR(positions[0].z, world[2].z + 22.0f, 1e-3f);
}

TEST_F(OrraBlendGridTest, CellUpdateDressesTheTileMeshAndDropsItAgain)
{
	CMapInstancePath meshPath;
	CMapMeshBase* mesh = ShowFlatTile(2, &meshPath);
	ASSERT_NE(mesh, nullptr);
	const int recordsBefore = mesh->GetInstanceDataCount();

	// A raised blend vertex of cell 0 gives the shown tile mesh a per-instance record with moved positions.
	CMapOrraTileGrid::BlendVertex_t raised;
	raised.m_nFlags = ORRA_BLEND_FLAG_LAYER1;
	raised.m_nHeight = 200;
	SetOne(0, raised);
	EXPECT_TRUE(BlendBit(0));
	EXPECT_TRUE(m_pGrid->GetCellUpdateFlags(0) & 8);
	EXPECT_FALSE(m_pGrid->GetCellUpdateFlags(1) & 8);
	EXPECT_EQ(mesh->GetInstanceDataCount(), recordsBefore + 1);
	CUtlVector<CMapInstancePath> gridPaths;
	CMapNode::GetInstancePaths(m_pGrid, &gridPaths, 0);
	ASSERT_EQ(gridPaths.Count(), 1);
	CMapInstancePath full = gridPaths[0];
	full.AppendPath(meshPath);
	const CNodeInstanceRenderData* record = mesh->FindInstanceData(full);
	ASSERT_NE(record, nullptr);
	const PolygonMeshStreamId_t position =
		mesh->GetMesh().GetVertexData().GetStreamTable().GetStandardStream(PMSA_POSITION);
	EXPECT_NE(record->FindStream(position, 0), nullptr);

	// Cleared again: the record goes and bit 3 with it.
	SetOne(0, CMapOrraTileGrid::BlendVertex_t{});
	EXPECT_FALSE(BlendBit(0));
	EXPECT_FALSE(m_pGrid->GetCellUpdateFlags(0) & 8);
	EXPECT_EQ(mesh->FindInstanceData(full), nullptr);
	EXPECT_EQ(mesh->GetInstanceDataCount(), recordsBefore);
}

TEST_F(OrraBlendGridTest, TakingAnotherGridsDataRebuildsOnlyWhatDiffers)
{
	m_pGrid->SetDimensions(2, 1);
	CMapOrraTileGrid* other = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "other", __FILE__, __LINE__);
	ASSERT_NE(other, nullptr);
	m_pDoc->AddObject(other, nullptr);
	other->SetDimensions(2, 1);
	other->GetCells()[1].m_nMaterialSet = 2;
	other->GetEdges()[3] = kOrraEdgePath;
	other->GetVertices()[5].m_nHeight = 3;
	other->GetBlendData().GetVertices()[0].m_nFlags = ORRA_BLEND_FLAG_LAYER2;

	m_pGrid->OnGridDataCopied(other, false);
	EXPECT_EQ(m_pGrid->GetCells()[1].m_nMaterialSet, 2);
	EXPECT_EQ(m_pGrid->GetEdges()[3], kOrraEdgePath);
	EXPECT_EQ(m_pGrid->GetVertices()[5].m_nHeight, 3);
	// Cell 1's material set was applied (bit 3); cell 0 did not change.
	EXPECT_TRUE(m_pGrid->GetCellUpdateFlags(1) & 8);
	EXPECT_FALSE(m_pGrid->GetCellUpdateFlags(0) & 8);
	// The blend records follow only when the dimensions changed.
	EXPECT_EQ(m_pGrid->GetBlendData().GetVertices()[0].m_nFlags, 0);
	m_pGrid->OnGridDataCopied(other, true);
	EXPECT_EQ(m_pGrid->GetBlendData().GetVertices()[0].m_nFlags, ORRA_BLEND_FLAG_LAYER2);
	EXPECT_TRUE(BlendBit(0));
	EXPECT_FALSE(BlendBit(1));

	// A detached grid (outside the document) takes everything, blend records included, and rebuilds nothing.
	CMapOrraTileGrid* detached = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "detached", __FILE__, __LINE__);
	ASSERT_NE(detached, nullptr);
	detached->SetDimensions(2, 1);
	m_pGrid->GetBlendData().GetVertices()[20].m_nTint[0] = 7;
	m_pGrid->GetCells()[0].m_nOrientation = 3;
	detached->OnGridDataCopied(m_pGrid, false);
	EXPECT_EQ(detached->GetBlendData().GetVertices()[20].m_nTint[0], 7);
	EXPECT_EQ(detached->GetCells()[0].m_nOrientation, 3);
	EXPECT_EQ(detached->GetCells()[1].m_nMaterialSet, 2);
	EXPECT_EQ(detached->GetCellUpdateFlags(1), 0);
	g_pDataModel->DestroyElement(detached->GetHandle());
}

// A path needs a positive opacity: with the default of 0 the cell keeps no overrides, with 1 its tile mesh is dressed.
TEST_F(OrraBlendGridTest, APathPaintsOnlyWithAPositiveOpacity)
{
	CMapInstancePath meshPath;
	CMapMeshBase* mesh = ShowFlatTile(1, &meshPath);
	ASSERT_NE(mesh, nullptr);
	const int before = mesh->GetInstanceDataCount();
	int edges[4];
	m_pGrid->GetGridData().GetCellEdges(0, edges);
	m_pGrid->GetEdges()[edges[0]] = kOrraEdgePath;
	m_pGrid->GetEdges()[edges[2]] = kOrraEdgePath;

	m_pGrid->UpdateCell(0, false);
	EXPECT_FALSE(m_pGrid->GetCellUpdateFlags(0) & 8);
	EXPECT_EQ(mesh->GetInstanceDataCount(), before);

	orratest::CConVarScope scope;
	ASSERT_TRUE(scope.Set("dravik_orra_path_opacity", "1", "0"));
	m_pGrid->UpdateCell(0, false);
	EXPECT_TRUE(m_pGrid->GetCellUpdateFlags(0) & 8);
	EXPECT_EQ(mesh->GetInstanceDataCount(), before + 1);

	// The path edges gone: the last visit drops the record and the bit.
	m_pGrid->GetEdges()[edges[0]] = 0;
	m_pGrid->GetEdges()[edges[2]] = 0;
	m_pGrid->UpdateCell(0, false);
	EXPECT_FALSE(m_pGrid->GetCellUpdateFlags(0) & 8);
	EXPECT_EQ(mesh->GetInstanceDataCount(), before);
}

// Path edges next to water stay unpainted while the grid has water; without it they count.
TEST_F(OrraBlendGridTest, WaterKeepsPathsAwayWhileTheGridHasWater)
{
	// The fixture set saved as "Ground": its "water" property applies to whole tiles.
	const std::string groundMap = "maps/tiles/orra_blend_ground.zmap";
	{
		CMapDoc doc(nullptr, 3, 0);
		ASSERT_TRUE(doc.NewMap(MapPath(groundMap.c_str()).c_str()));
		CMapTileSet* set = tiletest::BuildFixtureTileSet(&doc);
		ASSERT_NE(set, nullptr);
		set->SetName("Ground");
		CTileSetProperty* water = set->FindProperty("water");
		ASSERT_NE(water, nullptr);
		water->SetComponentTypeFlags(1);
		water->SetTargetTypeFlags(1);
		ASSERT_EQ(GetMapFileManager().SaveMapFile(&doc, 1, nullptr, false), MAP_FILE_SAVE_OK);
	}
	m_pGrid->SetDimensions(1, 1);
	int edges[4];
	m_pGrid->GetGridData().GetCellEdges(0, edges);
	for (int e : edges)
		m_pGrid->GetEdges()[e] = kOrraEdgePath;
	int corners[4];
	m_pGrid->GetGridData().GetCellVertices(0, corners);
	m_pGrid->GetVertices()[corners[0]].m_nWater = 1; // touches edges -Y and -X

	struct Case_t
	{
		const char* m_pMapPath;
		bool m_bWater;
	};
	const Case_t cases[] = {{groundMap.c_str(), true}, {"", false}};
	for (const Case_t& c : cases)
	{
		m_pGrid->SetTileSetMapPath(2, c.m_pMapPath);
		ASSERT_EQ(m_pGrid->HasWater(), c.m_bWater) << c.m_pMapPath;
		bool path[4];
		EXPECT_EQ(m_pGrid->CountPathEdges(0, path), c.m_bWater ? 2 : 4);
		EXPECT_EQ(path[0], !c.m_bWater);
		EXPECT_TRUE(path[1]);
		EXPECT_TRUE(path[2]);
		EXPECT_EQ(path[3], !c.m_bWater);
	}
}
