// The layered grid between documents and copies: leaving the document's render data takes its grass tiles away and
// coming back rebuilds the grid from its live data; a copied grid turns its changed objects like the source's; the
// base map named by the grid loads through its reference and hands its layers over.
#include "orragridtestsupport.h"

#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/nodes/mapworld.h>

#include <gtest/gtest.h>

#include <filesystem>

TEST_F(OrraGridTest, LeavingTheRenderDataDropsTheGrassAndComingBackKeepsTheLiveEdits)
{
	CMapOrraTileGrid* grid = AddOrraGrid(2, 2);
	ASSERT_NE(grid, nullptr);
	ASSERT_EQ(grid->GetState(), 2);
	EXPECT_EQ(grid->GetGrassTileManager().GetCount(), 4) << "the grass array follows the grid's size";

	// An edit of the live data that no layer store has seen yet.
	SetLevel(grid, 1, 1, 2);
	grid->UnregisterRenderables(m_pDoc.get());
	EXPECT_EQ(grid->GetGrassTileManager().GetCount(), 0);

	grid->RegisterRenderables(m_pDoc.get());
	EXPECT_EQ(grid->GetGrassTileManager().GetCount(), 4);
	EXPECT_EQ(grid->GetVertices()[grid->GetGridData().GetVertexIndex(1, 1)].m_nHeight, 2)
		<< "the rebuild starts from the live data, not from the layer's older copy";
	EXPECT_EQ(grid->GetActiveLayer()->m_Vertices[grid->GetGridData().GetVertexIndex(1, 1)].m_nHeight, 2);
	for (int cell = 0; cell < 4; ++cell)
		EXPECT_NE(grid->GetCellTile(cell), nullptr) << cell;
}

TEST_F(OrraGridTest, ACopiedGridTurnsItsChangedObjectsLikeTheSource)
{
	CMapOrraTileGrid* source = AddOrraGrid(2, 2, "source");
	CMapOrraTileGrid* target = AddOrraGrid(2, 2, "target");
	ASSERT_TRUE(source && target);
	// Byte 50 is 125 degrees; the rock does not snap.
	const int slot = ObjectSlotIndex(source, 6, 6);
	OrraObject_t& rock = source->GetObjects()[slot];
	rock.m_nPropType = 1;
	rock.m_nRotation = 50;
	source->UpdateObjectTile(slot, TILE_PICK_FIRST, 0, nullptr);
	ASSERT_STREQ(ObjectTileName(source, slot), "prop_rock");

	target->CopyFrom(source, 0);
	ASSERT_STREQ(ObjectTileName(target, slot), "prop_rock");
	CTileInstanceSet* placed = target->GetObjectInstanceSet(slot);
	ASSERT_GT(placed->GetInstanceCount(), 0);
	EXPECT_NEAR(placed->GetInstance(0)->GetAngles().y, 125.0f, 0.01f);
	const Vector expected = target->GetSampleGroundPosition(slot);
	EXPECT_NEAR(placed->GetInstance(0)->GetOrigin().x, expected.x, 0.01f);
	EXPECT_NEAR(placed->GetInstance(0)->GetOrigin().y, expected.y, 0.01f);
}

TEST_F(OrraGridTest, TheBaseMapLoadsThroughItsReferenceAndHandsOverItsLayers)
{
	// The base map: a saved document whose grid has a second layer "summer" and a raised vertex.
	CMapOrraTileGrid* base = AddOrraGrid(2, 2, "base");
	ASSERT_NE(base, nullptr);
	base->AddLayer("summer", base->GetActiveLayer());
	SetLevel(base, 2, 2, 1);
	base->StoreLayer(base->GetActiveLayer());
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	std::filesystem::copy_file(MapPath("doc.zmap"), MapPath("maps/orra_base.zmap"));

	NewDocument();
	CMapOrraTileGrid* grid = AddOrraGrid(2, 2, "own");
	ASSERT_NE(grid, nullptr);
	ASSERT_EQ(grid->GetLayers().Count(), 1);
	EXPECT_EQ(grid->GetBaseGrid(), nullptr);

	// The panel's setter names the file; the grid in a document loads it at once.
	grid->SetBaseMapPath("maps/orra_base.zmap");
	ASSERT_NE(grid->GetBaseGrid(), nullptr);
	EXPECT_STREQ(grid->GetBaseGrid()->GetName(), "base");
	ASSERT_EQ(grid->GetLayers().Count(), 2);
	EXPECT_STREQ(grid->GetLayers().GetLayer(1)->m_Name.Get(), "summer");
	EXPECT_EQ(grid->GetVertices()[grid->GetGridData().GetVertexIndex(2, 2)].m_nHeight, 1);

	// Clearing the path releases the file and the base grid with it.
	grid->SetBaseMapPath("");
	EXPECT_EQ(grid->GetBaseGrid(), nullptr);
	EXPECT_EQ(grid->GetLayers().Count(), 2) << "the taken layers stay";
}

// Base maps are files: one may name itself, or two may name each other. Loading such a base map must end, give the
// grid the layers of the first base grid and leave no file open once the grid lets go of it.
TEST_F(OrraGridTest, BaseMapsThatNameEachOtherLoadOnce)
{
	struct Case_t
	{
		const char* m_pszWhat;
		const char* m_pszFirstNames;
		const char* m_pszSecondNames; // null: no second file
	};
	const Case_t cases[] = {
		{"a base map naming itself", "maps/orra_cycle_a.zmap", nullptr},
		{"two base maps naming each other", "maps/orra_cycle_b.zmap", "maps/orra_cycle_a.zmap"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		std::filesystem::remove(MapPath("maps/orra_cycle_a.zmap"));
		std::filesystem::remove(MapPath("maps/orra_cycle_b.zmap"));
		NewDocument();
		CMapOrraTileGrid* first = AddOrraGrid(2, 2, "first");
		ASSERT_NE(first, nullptr);
		first->AddLayer("summer", first->GetActiveLayer());
		first->SetValue("baseMapPath", c.m_pszFirstNames);
		ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
		std::filesystem::copy_file(MapPath("doc.zmap"), MapPath("maps/orra_cycle_a.zmap"));
		if (c.m_pszSecondNames)
		{
			NewDocument();
			CMapOrraTileGrid* second = AddOrraGrid(2, 2, "second");
			ASSERT_NE(second, nullptr);
			second->SetValue("baseMapPath", c.m_pszSecondNames);
			ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
			std::filesystem::copy_file(MapPath("doc.zmap"), MapPath("maps/orra_cycle_b.zmap"));
		}

		NewDocument();
		CMapOrraTileGrid* grid = AddOrraGrid(2, 2, "own");
		ASSERT_NE(grid, nullptr);
		const int openBefore = GetMapFileManager().GetOpenFileCount();
		grid->SetBaseMapPath("maps/orra_cycle_a.zmap");
		ASSERT_NE(grid->GetBaseGrid(), nullptr);
		EXPECT_STREQ(grid->GetBaseGrid()->GetName(), "first");
		EXPECT_STREQ(grid->GetBaseGrid()->GetBaseMapPath(), c.m_pszFirstNames) << "the loop is in the file";
		EXPECT_EQ(grid->GetLayers().Count(), 2);
		grid->SetBaseMapPath("");
		EXPECT_EQ(grid->GetBaseGrid(), nullptr);
		EXPECT_EQ(GetMapFileManager().GetOpenFileCount(), openBefore);
	}
}
