// The grass tile manager on a tile grid: sizes, tiles made, refilled and deleted per cell, heights sampled against
// the cell's own tile, tiles deleted by others, copies out; and the map reference's road through the file manager.
#include "tiletestsupport.h"

#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/tiles/grasstilemgr.h>
#include <mapdoclib/tiles/mapgrasstile.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <mapdoclib/tiles/maptilegrid.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <plinth0/strtools_math.h>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
// Material handles held by the test for its whole run (the count never drops to 0, so no service is asked).
ResourceNameRecord_t s_GrassMgrBladesName{"materials/grass/blades.zmat"};
// The record keeps the address of the name record above; both are static, so the handle stays
// valid for each test.
ResourceHandleRecord_t s_GrassMgrBlades{&s_GrassMgrBladesName, {1}};

// Input for one UpdateTile call. The defaults hold a material and some density, which is what a
// cell needs to keep its tile; tests change one part to see its effect.
struct GrassMgrSamples_t
{
	ResourceHandle_t m_Materials[4] = {&s_GrassMgrBlades, nullptr, nullptr, nullptr};
	// Each of the three vectors must keep 256 entries, because Update passes their bare pointers
	// with that fixed count.
	std::vector<Vector4D> m_Densities = std::vector<Vector4D>(kGrassTileSampleCount, Vector4D(0.5f, 0, 0, 0));
	std::vector<Vector> m_Tints = std::vector<Vector>(kGrassTileSampleCount, Vector(0.2f, 0.4f, 0.6f));
	std::vector<Vector> m_Skews = std::vector<Vector>(kGrassTileSampleCount, Vector(0.5f, 0.5f, 0.9f));
};

class GrassTileMgrTest : public TileFixtureTest
{
protected:
	// The fixture's 2 x 1 grid: cell 1 shows the "flat" tile (top at z = 16), cell 0 nothing.
	void SetUp() override
	{
		TileFixtureTest::SetUp();
		m_pGrid = AddFlatCellGrid();
		// A failed ASSERT in SetUp also keeps the test body from running, so the tests can use
		// m_pGrid without checking it.
		ASSERT_NE(m_pGrid, nullptr);
		m_Manager.SetOwner(m_pGrid);
		// The size matches the grid, so a manager index and a grid cell number mean the same cell.
		m_Manager.Resize(2, 1);
	}
	void TearDown() override
	{
		// The manager is a member and outlives this function, so it is emptied before the base
		// tears down what its tiles live in.
		m_Manager.Purge();
		TileFixtureTest::TearDown();
	}
	// Updates one cell with the grid's container as parent for the tile. With regenerate false, an
	// existing tile gets new materials, densities, tints and skews but keeps its heights and box.
	void Update(int cell, const GrassMgrSamples_t& s, bool regenerate)
	{
		m_Manager.UpdateTile(cell, s.m_Materials, s.m_Densities.data(), s.m_Tints.data(), s.m_Skews.data(),
			kGrassTileSampleCount, m_pGrid->GetContainer(), regenerate);
	}

	CMapTileGrid* m_pGrid = nullptr;
	CGrassTileManager m_Manager;
};
} // namespace

TEST_F(GrassTileMgrTest, ResizingToTheSameSizeKeepsTilesAndAnyOtherSizeDeletesThem)
{
	const GrassMgrSamples_t samples;
	Update(1, samples, true);
	CMapGrassTile* tile = m_Manager.GetTile(1);
	ASSERT_NE(tile, nullptr);
	// A handle can still be looked up after the element is destroyed and then yields null; the raw
	// pointer would dangle.
	const DmElementHandle_t handle = tile->GetHandle();
	m_Manager.Resize(2, 1);
	EXPECT_EQ(m_Manager.GetTile(1), tile);

	// The product of the sides is checked for range: 65536 * 65536 is 2^32, which does not fit a
	// 32-bit int, so the count is 0. The width is still stored as given, even when it is 0 or
	// negative.
	const struct
	{
		int m_nWidth, m_nHeight, m_nCount;
	} cases[] = {{3, 2, 6}, {0, 5, 0}, {-2, 3, 0}, {65536, 65536, 0}};
	for (const auto& c : cases)
	{
		m_Manager.Resize(c.m_nWidth, c.m_nHeight);
		EXPECT_EQ(m_Manager.GetCount(), c.m_nCount) << c.m_nWidth << " x " << c.m_nHeight;
		EXPECT_EQ(m_Manager.GetWidth(), c.m_nWidth);
		// This loop has work only for 3 x 2, the one case with entries; its six slots must start
		// out empty.
		for (int i = 0; i < m_Manager.GetCount(); ++i)
			EXPECT_EQ(m_Manager.GetTile(i), nullptr);
	}
	EXPECT_EQ(g_pDataModel->GetElement<CMapGrassTile>(handle), nullptr) << "the tile was destroyed";
	// Being destroyed is not enough: the container must not list the tile as a child any more
	// either.
	for (int i = 0; i < m_pGrid->GetContainer()->GetChildCount(); ++i)
		EXPECT_EQ(dynamic_cast<CMapGrassTile*>(m_pGrid->GetContainer()->GetChild(i)), nullptr);
}

TEST_F(GrassTileMgrTest, ANewTileSitsOnItsCellAndSamplesTheCellsTile)
{
	const GrassMgrSamples_t samples;
	// Regenerate is false, yet a tile made by this call has no heights to keep and is sampled all
	// the same.
	Update(1, samples, false);
	CMapGrassTile* tile = m_Manager.GetTile(1);
	ASSERT_NE(tile, nullptr);
	EXPECT_EQ(tile->GetManager(), &m_Manager);
	EXPECT_EQ(tile->GetManagerIndex(), 1);
	EXPECT_EQ(tile->GetParent(), m_pGrid) << "a managed tile answers its grid";
	// The qualified call skips the override and gives the real place in the node tree, which is
	// the grid's container.
	EXPECT_EQ(tile->CMapNode::GetParent(), m_pGrid->GetContainer());
	// The cell's centre (1000 + 384, 128); the box fitted onto the tile's top at 16, with a 16-unit box.
	EXPECT_NEAR(tile->GetOrigin().x, 1384.0f, 1e-3f);
	EXPECT_NEAR(tile->GetOrigin().y, 128.0f, 1e-3f);
	// Flat ground has no spread, so the box is just the 8 units below and the 8 above: it runs
	// from 8 to 24, with its centre at 16.
	EXPECT_NEAR(tile->GetOrigin().z, 16.0f, 1e-2f);
	EXPECT_NEAR(tile->GetScales().z, 16.0f, 1e-2f);
	EXPECT_TRUE(tile->IsValidGrassTile());
	ASSERT_EQ(tile->GetHeights().Count(), kGrassTileSampleCount);
	// The ground at 16 is measured from the box bottom at 8.
	EXPECT_NEAR(tile->GetHeights()[37], 8.0f, 1e-2f);
	// The skews handed over replace the random ones; tints keep their w at 0.
	EXPECT_EQ(tile->GetSkews()[9], Vector4D(0.5f, 0.5f, 0.9f, 0.0f));
	EXPECT_EQ(tile->GetTints()[9], Vector4D(0.2f, 0.4f, 0.6f, 0.0f));
	ASSERT_EQ(tile->GetMaterialNames().Count(), 4);
	EXPECT_STREQ(tile->GetMaterialNames()[0].String(), "materials/grass/blades.zmat");
}

TEST_F(GrassTileMgrTest, ACellWithoutATileBelowGetsAnInvalidGrassTile)
{
	const GrassMgrSamples_t samples;
	Update(0, samples, true);
	CMapGrassTile* tile = m_Manager.GetTile(0);
	ASSERT_NE(tile, nullptr);
	EXPECT_FALSE(tile->IsValidGrassTile());
	// With no ground to fit to, the box spans the whole coordinate range, from the negative to the
	// positive limit.
	EXPECT_EQ(tile->GetScales().z, 2.0f * g_flConfigMaxCoord);
}

TEST_F(GrassTileMgrTest, WithoutRegenerateAnExistingTileKeepsItsHeightsAndBox)
{
	GrassMgrSamples_t samples;
	Update(1, samples, true);
	CMapGrassTile* tile = m_Manager.GetTile(1);
	ASSERT_NE(tile, nullptr);
	// 99 serves as a mark, since sampling this cell would give 8; if it survives, the heights were
	// not touched.
	const_cast<CUtlVector<float>&>(tile->GetHeights())[0] = 99.0f;
	const Vector origin = tile->GetOrigin();
	const Vector scales = tile->GetScales();
	// The density moves from x to y, so the tile staying in place also shows that channels other
	// than the first count.
	samples.m_Densities.assign(kGrassTileSampleCount, Vector4D(0, 0.75f, 0, 0));
	samples.m_Tints.assign(kGrassTileSampleCount, Vector(1, 0, 0));
	Update(1, samples, false);
	EXPECT_EQ(m_Manager.GetTile(1), tile);
	EXPECT_EQ(tile->GetHeights()[0], 99.0f);
	EXPECT_EQ(tile->GetOrigin(), origin);
	EXPECT_EQ(tile->GetScales(), scales);
	EXPECT_EQ(tile->GetDensities()[0], Vector4D(0, 0.75f, 0, 0));
	EXPECT_EQ(tile->GetTints()[0], Vector4D(1, 0, 0, 0));
	// With regenerate the heights are sampled again.
	Update(1, samples, true);
	// 99 has been replaced by the sampled height, so regenerate reaches an existing tile too.
	EXPECT_NEAR(tile->GetHeights()[0], 8.0f, 1e-2f);
}

TEST_F(GrassTileMgrTest, NoMaterialOrNoDensityTakesTheCellsTileAway)
{
	const struct
	{
		const char* m_pszCase;
		bool m_bMaterials;
		float m_flDensity;
		bool m_bKeeps;
	} cases[] = {
		{"no materials, positive densities", false, 1.0f, false},
		{"materials, zero densities", true, 0.0f, false},
		{"materials, NaN densities count as some", true, std::numeric_limits<float>::quiet_NaN(), true},
	};
	for (const auto& c : cases)
	{
		GrassMgrSamples_t samples;
		// Each round needs a tile to start from, because the round before may have removed it.
		Update(1, samples, true);
		ASSERT_NE(m_Manager.GetTile(1), nullptr);
		// The handle is taken before the update, while the tile certainly exists.
		const DmElementHandle_t before = m_Manager.GetTile(1)->GetHandle();
		// Slot 0 holds the one material of the set, so clearing it leaves four empty slots.
		if (!c.m_bMaterials)
			samples.m_Materials[0] = nullptr;
		samples.m_Densities.assign(kGrassTileSampleCount, Vector4D(c.m_flDensity, 0, 0, 0));
		Update(1, samples, false);
		EXPECT_EQ(m_Manager.GetTile(1) != nullptr, c.m_bKeeps) << c.m_pszCase;
		if (!c.m_bKeeps)
		{
			EXPECT_EQ(g_pDataModel->GetElement<CMapGrassTile>(before), nullptr) << c.m_pszCase;
		}
	}
	// A later update with density makes a fresh tile with fresh heights.
	const GrassMgrSamples_t samples;
	// The last case kept its tile. Without this removal the next update would find it and leave
	// its heights alone, and no fresh tile would be made.
	m_Manager.RemoveTile(1);
	Update(1, samples, false);
	ASSERT_NE(m_Manager.GetTile(1), nullptr);
	EXPECT_NEAR(m_Manager.GetTile(1)->GetHeights()[0], 8.0f, 1e-2f);
}

TEST_F(GrassTileMgrTest, IndicesOutsideTheArrayAreIgnored)
{
	const GrassMgrSamples_t samples;
	// The manager has two entries, so 2 is the first index past the end.
	for (int index : {-1, 2, 1000})
	{
		Update(index, samples, true);
		m_Manager.RemoveTile(index);
		m_Manager.ClearEntry(index);
		m_Manager.CopyTileOut(index, m_pDoc->GetWorld());
	}
	// The calls with bad indices must not have made a tile in a valid cell by mistake.
	EXPECT_EQ(m_Manager.GetTile(0), nullptr);
	EXPECT_EQ(m_Manager.GetTile(1), nullptr);
	EXPECT_EQ(m_Manager.GetCount(), 2);
}

TEST_F(GrassTileMgrTest, ATileDestroyedByOthersClearsItsEntry)
{
	const GrassMgrSamples_t samples;
	Update(1, samples, true);
	CMapGrassTile* tile = m_Manager.GetTile(1);
	ASSERT_NE(tile, nullptr);
	// The tile is taken out of its parent first, so the container holds no pointer to a destroyed
	// element. It is still alive after this call, since its handle is read on the next line.
	m_pGrid->GetContainer()->RemoveChild(tile, true);
	g_pDataModel->DestroyElement(tile->GetHandle());
	// The test told the manager nothing, so the entry must notice by itself that its tile is gone.
	EXPECT_EQ(m_Manager.GetTile(1), nullptr);
	// The next update makes a new tile rather than touching the destroyed one.
	Update(1, samples, false);
	EXPECT_NE(m_Manager.GetTile(1), nullptr);
}

TEST_F(GrassTileMgrTest, CopyingOutMakesAStandAloneTileInTheDocument)
{
	const GrassMgrSamples_t samples;
	Update(1, samples, true);
	CMapGrassTile* tile = m_Manager.GetTile(1);
	ASSERT_NE(tile, nullptr);
	m_Manager.CopyTileOut(1, m_pDoc->GetWorld());
	CMapGrassTile* copy = nullptr;
	// Looking through the world's direct children cannot find the managed tile by mistake, because
	// that one hangs below the grid's container.
	for (int i = 0; i < m_pDoc->GetWorld()->GetChildCount(); ++i)
	{
		if (auto* found = dynamic_cast<CMapGrassTile*>(m_pDoc->GetWorld()->GetChild(i)))
			copy = found;
	}
	ASSERT_NE(copy, nullptr);
	EXPECT_NE(copy, tile);
	EXPECT_EQ(copy->GetManager(), nullptr);
	// Without a manager, GetParent gives the real parent instead of a grid.
	EXPECT_EQ(copy->GetParent(), m_pDoc->GetWorld());
	EXPECT_EQ(copy->GetHeights().Count(), kGrassTileSampleCount);
	EXPECT_EQ(copy->GetDensities()[0], tile->GetDensities()[0]);
	EXPECT_EQ(copy->IsValidGrassTile(), tile->IsValidGrassTile());
	// Copying leaves the cell's own tile in place.
	EXPECT_EQ(m_Manager.GetTile(1), tile);
}

TEST_F(GrassTileMgrTest, ClearDeletesEveryTileAndTheSize)
{
	const GrassMgrSamples_t samples;
	Update(0, samples, true);
	Update(1, samples, true);
	const DmElementHandle_t a = m_Manager.GetTile(0)->GetHandle();
	m_Manager.Clear();
	EXPECT_EQ(m_Manager.GetCount(), 0);
	EXPECT_EQ(m_Manager.GetWidth(), 0);
	EXPECT_EQ(m_Manager.GetHeight(), 0);
	EXPECT_EQ(g_pDataModel->GetElement<CMapGrassTile>(a), nullptr);
}

// --- Map references ---------------------------------------------------------------------------------------------------

namespace
{
// Stands in for a reference's owner and records each notification, so a test can check the number
// of calls, their order and their arguments.
class CGrassMgrReferenceOwner : public IMapReferenceOwner
{
public:
	void OnReferencedMapLoaded(CMapReference* reference, CMapRootElement* root, int reason) override
	{
		m_Calls.push_back({reference, root, reason});
	}
	CMapDoc* GetMapDoc() override { return m_pDoc; }

	struct Call_t
	{
		// The pointers are kept for comparison only and own nothing; a root may be gone once its
		// file is released.
		CMapReference* m_pReference;
		CMapRootElement* m_pRoot;
		int m_nReason;
	};
	std::vector<Call_t> m_Calls;
	// Borrowed from the fixture, and set before the owner is handed to a reference.
	CMapDoc* m_pDoc = nullptr;
};
} // namespace

TEST_F(GrassTileMgrTest, AMapReferenceLoadsAndReleasesItsFileForItsOwner)
{
	CGrassMgrReferenceOwner owner;
	owner.m_pDoc = m_pDoc.get();
	// Both values are declared outside the inner block because they are compared after the
	// reference has been destroyed at its end.
	int referencesBefore = 0;
	int openFile = -1;
	{
		CMapReference reference;
		// No owner has been set yet, so there is no host to find.
		EXPECT_FALSE(reference.QueryHost());
		reference.SetOwner(&owner);
		EXPECT_TRUE(reference.IsReferencedBy(static_cast<IMapFileReference*>(m_pDoc.get())));
		EXPECT_FALSE(reference.IsReferencedBy(&owner));
		EXPECT_FALSE(reference.IsMapFileActive());

		SetMapReferencePath(&reference, tiletest::kFixtureMapPath);
		// The owner has already been told when SetMapReferencePath returns, so the test need not
		// wait.
		ASSERT_EQ(owner.m_Calls.size(), 1u);
		EXPECT_EQ(owner.m_Calls[0].m_nReason, MAP_FILE_LOADED);
		EXPECT_NE(owner.m_Calls[0].m_pRoot, nullptr);
		EXPECT_EQ(owner.m_Calls[0].m_pReference, &reference);
		EXPECT_EQ(reference.GetRoot(), owner.m_Calls[0].m_pRoot);
		// The save calls on a loaded reference must not notify the owner; the count of 2 checked
		// after the release would expose an extra call.
		reference.PreSaveMapFile(false);
		reference.PostSaveMapFile();

		// An empty path releases the file and loads nothing.
		SetMapReferencePath(&reference, "");
		ASSERT_EQ(owner.m_Calls.size(), 2u);
		EXPECT_EQ(owner.m_Calls[1].m_nReason, MAP_FILE_RELEASED);
		EXPECT_EQ(owner.m_Calls[1].m_pRoot, nullptr);
		EXPECT_EQ(reference.GetRoot(), nullptr);

		// The file is loaded once more so that the reference still holds it when the block ends;
		// otherwise its destructor would have nothing to give back.
		SetMapReferencePath(&reference, tiletest::kFixtureMapPath);
		ASSERT_EQ(owner.m_Calls.size(), 3u);
		int fileIndex = -1;
		uint64 stamp = 0;
		EXPECT_TRUE(GetMapFileManager().GetReferenceInfo(&reference, &fileIndex, &stamp));
		// The count is read while this reference is still included, so one less is expected
		// afterwards.
		referencesBefore = GetMapFileManager().GetReferenceCount(fileIndex);
		openFile = fileIndex;
	}
	// Destruction leaves the file manager without telling the owner.
	EXPECT_EQ(owner.m_Calls.size(), 3u);
	ASSERT_GE(openFile, 0);
	EXPECT_EQ(GetMapFileManager().GetReferenceCount(openFile), referencesBefore - 1);
}

TEST_F(GrassTileMgrTest, TheLayeredGridKeepsAManagerOwnedByItself)
{
	CMapOrraTileGrid* grid = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "orra", __FILE__, __LINE__);
	ASSERT_NE(grid, nullptr);
	// The grid joins the document before its manager is asked for one.
	m_pDoc->AddObject(grid, nullptr);
	EXPECT_EQ(grid->GetGrassTileManager().GetOwner(), grid);
	EXPECT_EQ(grid->GetGrassTileManager().GetMapDoc(), m_pDoc.get());
}
