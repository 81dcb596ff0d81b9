// The document's tile-set map manager: one managed tile object per map path shared by counted users, handles that
// stop resolving when their entry is reused, reload notices, its private world, and the per-map query cache.
#include "tiletestsupport.h"

#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/tilesetmapmgr.h>

#include <vector>

namespace
{
// Records the handles it is told about.
class CTileMgrTestUser : public ITileSetMapReference
{
public:
	void OnTileSetMapChanged(TileSetMapHandle_t handle) override { m_Notices.push_back(handle); }
	std::vector<TileSetMapHandle_t> m_Notices;
};

int TileMgrUserCount(CTileSetMapManager* manager, TileSetMapHandle_t handle, ITileSetMapReference* user)
{
	const CUtlVector<TileSetMapUser_t>* users = manager->GetUsers(handle);
	if (!users)
		return -1;
	for (const TileSetMapUser_t& entry : *users)
	{
		if (entry.m_pReferencer == user)
			return entry.m_nRefCount;
	}
	return 0;
}

bool TileMgrIsInDocument(CMapDoc* doc, CMapNode* node)
{
	return node && doc->GetWorld() && (node == doc->GetWorld() || node->IsDescendantOf(doc->GetWorld()));
}

// A query over the fixture properties: height by tile and corners, path by tile and edges.
struct TileMgrQuery_t
{
	const char* m_pszName;
	const char* m_Values[TILE_COMPONENT_COUNT];
	int32 m_nComponents;
	int32 m_nTargets;
};

TilePropertyQuery_t TileMgrMakeQuery(const TileMgrQuery_t& in)
{
	TilePropertyQuery_t query;
	query.m_pszName = in.m_pszName;
	for (int i = 0; i < TILE_COMPONENT_COUNT; ++i)
		query.m_pszValues[i] = in.m_Values[i];
	query.m_nComponentTypeFlags = in.m_nComponents;
	query.m_nTargetTypeFlags = in.m_nTargets;
	return query;
}

// An answer told apart by its rotation.
CUtlVector<TileCandidate_t> TileMgrAnswer(int rotation)
{
	CUtlVector<TileCandidate_t> answer;
	TileCandidate_t candidate;
	candidate.m_nRotation = rotation;
	answer.AddToTail(candidate);
	return answer;
}

// A one-query key whose tile value is the number.
TilePropertyQuery_t TileMgrNumberedQuery(int number, CUtlString* storage)
{
	storage->Format("%d", number);
	TilePropertyQuery_t query;
	query.m_pszName = "height";
	query.m_pszValues[TILE_COMPONENT_TILE] = storage->Get();
	query.m_nComponentTypeFlags = TILE_COMPONENT_BIT_TILE;
	query.m_nTargetTypeFlags = TILE_PROPERTY_TARGET_TILE;
	return query;
}
} // namespace

class TileSetMapMgrTest : public TileFixtureTest
{
protected:
	void SetUp() override
	{
		TileFixtureTest::SetUp();
		WriteTileSetFixtureMap();
		NewDocument();
		m_pManager = m_pDoc->GetTileSetMapManager();
		ASSERT_NE(m_pManager, nullptr);
	}
	CTileSetMapManager* m_pManager = nullptr;
	CTileMgrTestUser m_UserA;
	CTileMgrTestUser m_UserB;
};

TEST_F(TileSetMapMgrTest, OneDocumentOneManager)
{
	EXPECT_EQ(m_pManager->GetDocument(), m_pDoc.get());
	CMapDoc other(nullptr, 3, 0);
	ASSERT_NE(other.GetTileSetMapManager(), nullptr);
	EXPECT_NE(other.GetTileSetMapManager(), m_pManager);
	EXPECT_EQ(other.GetTileSetMapManager()->GetDocument(), &other);
}

TEST_F(TileSetMapMgrTest, AcquireTwiceCountsAndTheLastReleaseFreesTheEntry)
{
	const TileSetMapHandle_t first = m_pManager->AcquireTileSetMap(tiletest::kFixtureMapPath, &m_UserA);
	ASSERT_TRUE(m_pManager->IsValidHandle(first));
	EXPECT_EQ(first.m_nIndex, 0);
	EXPECT_EQ(first.m_nSerial, 0);
	const TileSetMapHandle_t second = m_pManager->AcquireTileSetMap(tiletest::kFixtureMapPath, &m_UserA);
	EXPECT_EQ(second, first);
	EXPECT_EQ(TileMgrUserCount(m_pManager, first, &m_UserA), 2);
	EXPECT_EQ(m_pManager->GetEntryCount(), 1);

	CMapTileObject* tileObject = m_pManager->GetTileSetMap(first);
	ASSERT_NE(tileObject, nullptr);
	EXPECT_TRUE(tileObject->IsManaged());
	EXPECT_EQ(tileObject->GetManager(), static_cast<ITileObjectManager*>(m_pManager));
	EXPECT_TRUE(TileMgrIsInDocument(m_pDoc.get(), tileObject));
	EXPECT_NE(tileObject->FindTileSetByName(tiletest::kFixtureTileSetName), nullptr) << "the map was loaded";

	EXPECT_TRUE(m_pManager->ReleaseTileSetMap(first, &m_UserA));
	EXPECT_EQ(m_pManager->GetTileSetMap(first), tileObject) << "one user count is left";
	EXPECT_EQ(TileMgrUserCount(m_pManager, first, &m_UserA), 1);

	EXPECT_TRUE(m_pManager->ReleaseTileSetMap(first, &m_UserA));
	EXPECT_EQ(m_pManager->GetTileSetMap(first), nullptr) << "the tile object went and freed its entry";
	EXPECT_FALSE(m_pManager->IsValidHandle(first));
	EXPECT_FALSE(m_pManager->ReleaseTileSetMap(first, &m_UserA)) << "a stale handle";
	EXPECT_FALSE(m_pManager->FindTileSetMap(tiletest::kFixtureMapPath).m_nIndex >= 0);
}

TEST_F(TileSetMapMgrTest, ReleasesWhileTheDocumentIsDestroyedLeaveTheTileObjectToTheMapFile)
{
	// Tile meshes destroyed with their map file release their maps while the document's world is freed node by node:
	// the entry goes, but nothing is removed from that world.
	const TileSetMapHandle_t handle = m_pManager->AcquireTileSetMap(tiletest::kFixtureMapPath, &m_UserA);
	CMapTileObject* tileObject = m_pManager->GetTileSetMap(handle);
	ASSERT_NE(tileObject, nullptr);
	m_pManager->BeginDocumentTeardown();
	EXPECT_TRUE(m_pManager->ReleaseTileSetMap(handle, &m_UserA));
	EXPECT_FALSE(m_pManager->IsValidHandle(handle));
	EXPECT_EQ(tileObject->GetManager(), nullptr);
	EXPECT_TRUE(TileMgrIsInDocument(m_pDoc.get(), tileObject));
}

TEST_F(TileSetMapMgrTest, PathsShareWithoutRegardToCase)
{
	const TileSetMapHandle_t lower = m_pManager->AcquireTileSetMap("maps/tiles/tileset_fixture.zmap", &m_UserA);
	const TileSetMapHandle_t upper = m_pManager->AcquireTileSetMap("MAPS/Tiles/TILESET_FIXTURE.zmap", &m_UserB);
	ASSERT_TRUE(m_pManager->IsValidHandle(lower));
	EXPECT_EQ(upper, lower);
	EXPECT_EQ(m_pManager->GetEntryCount(), 1);
	EXPECT_EQ(TileMgrUserCount(m_pManager, lower, &m_UserA), 1);
	EXPECT_EQ(TileMgrUserCount(m_pManager, lower, &m_UserB), 1);
	EXPECT_EQ(m_pManager->FindTileSetMap("Maps/Tiles/Tileset_Fixture.ZMAP"), lower);

	// Replacing with the map's own path in another case keeps the handle and the counts.
	const TileSetMapHandle_t replaced =
		m_pManager->ReplaceTileSetMap(lower, "MAPS/TILES/TILESET_FIXTURE.ZMAP", &m_UserA);
	EXPECT_EQ(replaced, lower);
	EXPECT_EQ(TileMgrUserCount(m_pManager, lower, &m_UserA), 1);

	// A user that holds nothing releases nothing.
	CTileMgrTestUser stranger;
	EXPECT_FALSE(m_pManager->ReleaseTileSetMap(lower, &stranger));
	EXPECT_EQ(TileMgrUserCount(m_pManager, lower, &m_UserA), 1);
	EXPECT_EQ(TileMgrUserCount(m_pManager, lower, &m_UserB), 1);

	// One of two users leaving keeps the map.
	EXPECT_TRUE(m_pManager->ReleaseTileSetMap(lower, &m_UserB));
	EXPECT_NE(m_pManager->GetTileSetMap(lower), nullptr);
}

TEST_F(TileSetMapMgrTest, FreedEntriesAreReusedWithTheNextSerial)
{
	// Two more tile-set maps with the fixture's content.
	const std::string fixture = MapPath(tiletest::kFixtureMapPath);
	for (const char* copy : {"maps/tiles/other.zmap", "maps/tiles/third.zmap"})
		std::filesystem::copy_file(fixture, MapPath(copy), std::filesystem::copy_options::overwrite_existing);
	const TileSetMapHandle_t first = m_pManager->AcquireTileSetMap(tiletest::kFixtureMapPath, &m_UserA);
	ASSERT_TRUE(m_pManager->IsValidHandle(first));
	ASSERT_NE(m_pManager->GetTileSetMap(first), nullptr);

	// The old map's last user leaves before the new path is taken: the entry is reused with the next serial.
	const TileSetMapHandle_t moved = m_pManager->ReplaceTileSetMap(first, "maps/tiles/other.zmap", &m_UserA);
	ASSERT_TRUE(m_pManager->IsValidHandle(moved));
	EXPECT_EQ(moved.m_nIndex, first.m_nIndex);
	EXPECT_EQ(moved.m_nSerial, first.m_nSerial + 1);
	EXPECT_FALSE(m_pManager->IsValidHandle(first));
	EXPECT_EQ(m_pManager->GetTileSetMap(first), nullptr) << "the old handle stays stale";
	// The entry now holds the other map (the old tile object is gone; a new one may take its address),
	// in a tile object of the document.
	CMapTileObject* movedObject = m_pManager->GetTileSetMap(moved);
	ASSERT_NE(movedObject, nullptr);
	EXPECT_STREQ(movedObject->GetTargetMapPath(), "maps/tiles/other.zmap");
	EXPECT_TRUE(TileMgrIsInDocument(m_pDoc.get(), movedObject));
	EXPECT_EQ(m_pManager->FindTileSetMap("maps/tiles/other.zmap").m_nIndex, moved.m_nIndex);
	EXPECT_LT(m_pManager->FindTileSetMap(tiletest::kFixtureMapPath).m_nIndex, 0);
	EXPECT_EQ(m_pManager->GetEntryCount(), 1);

	// The first map again: a fresh tile object in the document, in a new entry.
	const TileSetMapHandle_t again = m_pManager->AcquireTileSetMap(tiletest::kFixtureMapPath, &m_UserB);
	EXPECT_EQ(again.m_nIndex, 1);
	EXPECT_EQ(again.m_nSerial, 0);
	CMapTileObject* againObject = m_pManager->GetTileSetMap(again);
	ASSERT_NE(againObject, nullptr);
	EXPECT_TRUE(TileMgrIsInDocument(m_pDoc.get(), againObject));
	EXPECT_NE(againObject->FindTileSetByName(tiletest::kFixtureTileSetName), nullptr);

	// A tile object destroyed for another reason frees its entry through its destruction hook.
	m_pManager->OnTileObjectDestroyed(againObject);
	EXPECT_FALSE(m_pManager->IsValidHandle(again));
	const TileSetMapHandle_t third = m_pManager->AcquireTileSetMap("maps/tiles/third.zmap", &m_UserB);
	EXPECT_EQ(third.m_nIndex, 1);
	EXPECT_EQ(third.m_nSerial, 1);
}

TEST_F(TileSetMapMgrTest, NothingWithoutADocumentOrAPath)
{
	CTileSetMapManager loose;
	EXPECT_EQ(loose.AcquireTileSetMap(tiletest::kFixtureMapPath, &m_UserA), kInvalidTileSetMapHandle);
	EXPECT_EQ(loose.GetOrCreateWorld(), nullptr);
	EXPECT_EQ(loose.GetEntryCount(), 0);
	EXPECT_EQ(m_pManager->AcquireTileSetMap("", &m_UserA), kInvalidTileSetMapHandle);
	EXPECT_EQ(m_pManager->AcquireTileSetMap(nullptr, &m_UserA), kInvalidTileSetMapHandle);
	EXPECT_EQ(m_pManager->GetTileSetMap(kInvalidTileSetMapHandle), nullptr);
	EXPECT_EQ(m_pManager->GetQueryCache({0, 0}), nullptr);
	EXPECT_EQ(m_pManager->ReplaceTileSetMap(kInvalidTileSetMapHandle, "", &m_UserA), kInvalidTileSetMapHandle);
}

TEST_F(TileSetMapMgrTest, AMapThatCannotBeLoadedGivesTheInvalidHandleAndLeavesNoTileObject)
{
	const TileSetMapHandle_t missing = m_pManager->AcquireTileSetMap("maps/tiles/no_such_tileset.zmap", &m_UserA);
	EXPECT_EQ(missing, kInvalidTileSetMapHandle);
	EXPECT_EQ(m_pManager->FindTileSetMap("maps/tiles/no_such_tileset.zmap"), kInvalidTileSetMapHandle);
	CUtlVector<CMapNode*> tileObjects;
	m_pDoc->GetWorld()->CollectDescendants(&tileObjects, "CMapTileObject", 0, MAPNODE_ORDER_PARENT_FIRST);
	EXPECT_EQ(tileObjects.Count(), 0) << "no dead tile object stays in the document";

	// The freed entry serves the next map that loads, under a new serial.
	const TileSetMapHandle_t loaded = m_pManager->AcquireTileSetMap(tiletest::kFixtureMapPath, &m_UserA);
	ASSERT_TRUE(m_pManager->IsValidHandle(loaded));
	EXPECT_EQ(m_pManager->GetEntryCount(), 1);
	ASSERT_NE(m_pManager->GetTileSetMap(loaded), nullptr);
	EXPECT_NE(m_pManager->GetTileSetMap(loaded)->FindTileSetByName(tiletest::kFixtureTileSetName), nullptr);

	// Replacing a loaded map by a missing one releases the old map and answers the invalid handle.
	EXPECT_EQ(m_pManager->ReplaceTileSetMap(loaded, "maps/tiles/no_such_tileset.zmap", &m_UserA),
		kInvalidTileSetMapHandle);
	EXPECT_FALSE(m_pManager->IsValidHandle(loaded));
}

TEST_F(TileSetMapMgrTest, ReloadEmptiesTheCacheAndTellsEveryUserOnce)
{
	const TileSetMapHandle_t handle = m_pManager->AcquireTileSetMap(tiletest::kFixtureMapPath, &m_UserA);
	m_pManager->AcquireTileSetMap(tiletest::kFixtureMapPath, &m_UserA);
	m_pManager->AcquireTileSetMap(tiletest::kFixtureMapPath, &m_UserB);
	CTileQueryCache* cache = m_pManager->GetQueryCache(handle);
	ASSERT_NE(cache, nullptr);
	CUtlString storage;
	const TilePropertyQuery_t query = TileMgrNumberedQuery(1, &storage);
	cache->AddTileQuery(&query, 1, TileMgrAnswer(2));
	ASSERT_TRUE(cache->LookupTileQuery(&query, 1, nullptr));
	EXPECT_EQ(cache->GetCacheHits(), 1);
	m_UserA.m_Notices.clear();
	m_UserB.m_Notices.clear();

	// The map file machinery tells the tile object its map was loaded again.
	CMapTileObject* tileObject = m_pManager->GetTileSetMap(handle);
	ASSERT_NE(tileObject->GetLoadedTargetRoot(), nullptr);
	tileObject->OnMapFileLoaded(tileObject->GetLoadedTargetRoot(), 1);
	ASSERT_EQ(m_UserA.m_Notices.size(), 1u) << "one notice per reload, whatever the user's count";
	EXPECT_EQ(m_UserA.m_Notices[0], handle);
	ASSERT_EQ(m_UserB.m_Notices.size(), 1u);
	EXPECT_EQ(cache->GetCount(), 0);
	EXPECT_EQ(cache->GetCacheHits(), 0);
}

TEST_F(TileSetMapMgrTest, PrivateWorldStaysOutOfTheTree)
{
	CMapWorld* world = m_pManager->GetOrCreateWorld();
	ASSERT_NE(world, nullptr);
	EXPECT_EQ(m_pManager->GetOrCreateWorld(), world);
	EXPECT_FALSE(TileMgrIsInDocument(m_pDoc.get(), world));
	EXPECT_EQ(world->GetParent(), nullptr);
	m_pManager->UpdateWorldBounds();
	m_pDoc->ProcessNotifyList();
}

TEST(TileQueryCache, KeysCompareOnlyTheFlaggedValuesWithoutRegardToCase)
{
	const TileMgrQuery_t base = {"height", {"0", "0", "128", "128", "0", "x", "x", "x", "x"},
		TILE_COMPONENT_BIT_TILE | TILE_COMPONENT_BIT_CORNERS, TILE_PROPERTY_TARGET_TILE};
	CTileQueryCache cache;
	const TilePropertyQuery_t stored = TileMgrMakeQuery(base);
	cache.AddTileQuery(&stored, 1, TileMgrAnswer(3));

	const struct
	{
		const char* m_pszWhat;
		TileMgrQuery_t m_Query;
		bool m_bHit;
	} cases[] = {
		{"same", base, true},
		{"name in another case", {"HEIGHT", {"0", "0", "128", "128", "0", "x", "x", "x", "x"}, 3, 1}, true},
		{"an edge value not flagged", {"height", {"0", "0", "128", "128", "0", "dirt", "y", "z", "w"}, 3, 1}, true},
		{"a corner value", {"height", {"0", "0", "128", "256", "0", "x", "x", "x", "x"}, 3, 1}, false},
		{"the tile value", {"height", {"128", "0", "128", "128", "0", "x", "x", "x", "x"}, 3, 1}, false},
		{"component flags", {"height", {"0", "0", "128", "128", "0", "x", "x", "x", "x"}, 1, 1}, false},
		{"target flags", {"height", {"0", "0", "128", "128", "0", "x", "x", "x", "x"}, 3, 3}, false},
		{"another name", {"water", {"0", "0", "128", "128", "0", "x", "x", "x", "x"}, 3, 1}, false},
	};
	for (const auto& c : cases)
	{
		const TilePropertyQuery_t query = TileMgrMakeQuery(c.m_Query);
		CUtlVector<TileCandidate_t> out;
		EXPECT_EQ(cache.LookupTileQuery(&query, 1, &out), c.m_bHit) << c.m_pszWhat;
		if (c.m_bHit)
		{
			ASSERT_EQ(out.Count(), 1) << c.m_pszWhat;
			EXPECT_EQ(out[0].m_nRotation, 3) << c.m_pszWhat;
		}
	}
	// A key of two queries is not a key of one.
	const TilePropertyQuery_t two[2] = {stored, stored};
	EXPECT_FALSE(cache.LookupTileQuery(two, 2, nullptr));
	EXPECT_EQ(cache.GetCacheHits(), 3);

	// An unflagged corner of a corner-less query is not looked at either.
	const TileMgrQuery_t tileOnly = {"water", {"wet", "a"}, TILE_COMPONENT_BIT_TILE, TILE_PROPERTY_TARGET_TILE};
	const TileMgrQuery_t tileOnlyOther = {"water", {"wet", "b"}, TILE_COMPONENT_BIT_TILE, TILE_PROPERTY_TARGET_TILE};
	const TilePropertyQuery_t a = TileMgrMakeQuery(tileOnly);
	const TilePropertyQuery_t b = TileMgrMakeQuery(tileOnlyOther);
	cache.AddTileQuery(&a, 1, TileMgrAnswer(1));
	EXPECT_TRUE(cache.LookupTileQuery(&b, 1, nullptr));
}

TEST(TileQueryCache, KeepsThirtyTwoAnswersLeastRecentlyUsedFirst)
{
	CTileQueryCache cache;
	CUtlString storage;
	for (int i = 0; i < CTileQueryCache::kMaxEntries; ++i)
	{
		const TilePropertyQuery_t query = TileMgrNumberedQuery(i, &storage);
		cache.AddTileQuery(&query, 1, TileMgrAnswer(i));
	}
	EXPECT_EQ(cache.GetCount(), 32);

	// A hit on the oldest saves it: the next answer evicts number 1 instead.
	TilePropertyQuery_t query = TileMgrNumberedQuery(0, &storage);
	CUtlVector<TileCandidate_t> out;
	ASSERT_TRUE(cache.LookupTileQuery(&query, 1, &out));
	EXPECT_EQ(out[0].m_nRotation, 0);
	query = TileMgrNumberedQuery(32, &storage);
	cache.AddTileQuery(&query, 1, TileMgrAnswer(32));
	EXPECT_EQ(cache.GetCount(), 32);

	const struct
	{
		int m_nNumber;
		bool m_bKept;
	} cases[] = {{0, true}, {1, false}, {2, true}, {31, true}, {32, true}};
	for (const auto& c : cases)
	{
		query = TileMgrNumberedQuery(c.m_nNumber, &storage);
		EXPECT_EQ(cache.LookupTileQuery(&query, 1, nullptr), c.m_bKept) << c.m_nNumber;
	}

	// The cache's copies do not lean on the asker's strings.
	storage = "overwritten";
	CUtlString fresh;
	query = TileMgrNumberedQuery(2, &fresh);
	EXPECT_TRUE(cache.LookupTileQuery(&query, 1, nullptr));

	cache.Purge();
	EXPECT_EQ(cache.GetCount(), 0);
	EXPECT_EQ(cache.GetCacheHits(), 0);
}
