// The tool texture cache: textures loaded once by name, entries dropped when their asset changes (names compared
// byte for byte), every reference given back when the cache goes, and registration with the asset system.
#include <toolrenderutils/toolassetsystem.h>
#include <toolrenderutils/tooltexturecache.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Textures by name; the handles are the addresses of these records (the resource system's own record type is not
// needed here).
struct CacheTestTexture_t
{
	std::string m_Name;
	// Net of AddRef and Release calls, so a test that expects 0 catches both a reference kept too
	// long and one given back twice, which would make it negative.
	int32 m_nRefs = 0;
};

class CCacheTestResources final : public IToolResourceSystem
{
public:
	// The address of the heap record serves as the handle. Adding a name a second time destroys
	// its old record, so add each name only once while handles to it are in use.
	void Add(const char* name) { m_Textures[name] = std::make_unique<CacheTestTexture_t>(CacheTestTexture_t{name, 0}); }
	// An unregistered name throws from at(), so a misspelt name in a test cannot pass for a
	// texture with no references.
	CacheTestTexture_t* Get(const char* name) { return m_Textures.at(name).get(); }
	static CacheTestTexture_t* Of(ToolResourceHandle_t handle) { return reinterpret_cast<CacheTestTexture_t*>(handle); }

	ToolResourceHandle_t FindResource(const char* typedName, bool) override
	{
		// A null name is looked up as an empty one, because a std::string key cannot be built from
		// a null pointer.
		const auto it = m_Textures.find(typedName ? typedName : "");
		return it == m_Textures.end() ? nullptr : reinterpret_cast<ToolResourceHandle_t>(it->second.get());
	}
	ToolResourceHandle_t LoadResourceStrong(const char* typedName, const char*) override
	{
		// Counted before the lookup, so failed attempts show up in the number too.
		++m_nLoads;
		ToolResourceHandle_t handle = FindResource(typedName, true);
		// The caller of a strong load owns one reference; FindResource alone adds none.
		if (handle)
			AddRef(handle);
		return handle;
	}
	int32 GetStatus(ToolResourceHandle_t) override { return TOOL_RESOURCE_STATUS_LOADED; }
	uint32 GetFlags(ToolResourceHandle_t) override { return 0; }
	const char* GetName(ToolResourceHandle_t handle) override { return Of(handle)->m_Name.c_str(); }
	const void* GetData(ToolResourceHandle_t) override { return nullptr; }
	const void* GetRecord(ToolResourceHandle_t handle) override { return handle; }
	void AddRef(ToolResourceHandle_t handle) override { ++Of(handle)->m_nRefs; }
	void Release(ToolResourceHandle_t handle) override
	{
		++m_nReleases;
		--Of(handle)->m_nRefs;
	}
	int32 GetRefCount(ToolResourceHandle_t handle) override { return Of(handle)->m_nRefs; }
	void BeginLoadingScope(const char*) override {}
	void EndLoadingScope() override {}
	void RegisterListener(IToolsResourceListener*) override {}
	void UnregisterListener(IToolsResourceListener*) override {}
	void NotifyResourcesChanged(const ToolResourceChange_t*, int32) override {}

	int m_nLoads = 0;
	int m_nReleases = 0;

private:
	std::map<std::string, std::unique_ptr<CacheTestTexture_t>> m_Textures;
};

class CCacheTestAssets final : public IToolAssetSystem
{
public:
	void AddAssetFileListener(IAssetFileListener* listener) override { m_Listeners.push_back(listener); }
	void RemoveAssetFileListener(IAssetFileListener* listener) override
	{
		// Removes every entry equal to the listener, and does nothing if it was never added.
		m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
	}
	void Change(std::vector<IToolAsset*> assets)
	{
		// The list only points into the vector, so it is valid for the length of this call;
		// listeners must not keep it.
		const ToolAssetChangeList_t changes{int32(assets.size()), assets.data()};
		// Iterates the live vector: a listener must not add or remove listeners from inside its
		// callback.
		for (IAssetFileListener* listener : m_Listeners)
			listener->OnAssetsChanged(changes);
	}

	std::vector<IAssetFileListener*> m_Listeners;
};

class CCacheTestAsset final : public IToolAsset
{
public:
	// Keeps the pointer, not a copy, so the string must outlive the asset. Null stands for an
	// asset without a name.
	explicit CCacheTestAsset(const char* name) : m_pName(name) {}
	const char* GetResourceName() const override { return m_pName; }

private:
	const char* m_pName;
};

class ToolTextureCacheTest : public testing::Test
{
protected:
	void SetUp() override
	{
		for (const char* name : {"materials/grid.ztex", "materials/arrow.ztex", "materials/dot.ztex"})
			m_Resources.Add(name);
		// Both systems are installed before the test body runs, because a cache registers itself
		// as soon as it is constructed.
		SetToolResourceSystem(&m_Resources);
		SetToolAssetSystem(&m_Assets);
	}
	void TearDown() override
	{
		// The fakes are members of the fixture and die after this, so the global pointers are
		// cleared first. Caches are locals of the test bodies and are already gone by now.
		SetToolAssetSystem(nullptr);
		SetToolResourceSystem(nullptr);
	}
	int32 Refs(const char* name) { return m_Resources.Get(name)->m_nRefs; }

	CCacheTestResources m_Resources;
	CCacheTestAssets m_Assets;
};

TEST_F(ToolTextureCacheTest, ATextureIsLoadedOnceAndHeldUntilTheCacheGoes)
{
	{
		// The inner scope ends the cache's life before the checks that follow it.
		CToolTextureCache cache;
		ASSERT_EQ(m_Assets.m_Listeners.size(), 1u);
		EXPECT_EQ(m_Assets.m_Listeners[0], &cache);
		ToolResourceHandle_t grid = cache.FindOrLoadTexture("materials/grid.ztex");
		ASSERT_NE(grid, nullptr);
		EXPECT_EQ(cache.FindOrLoadTexture("materials/grid.ztex"), grid);
		EXPECT_EQ(m_Resources.m_nLoads, 1);
		// Two calls, one reference: a hit returns the stored handle without adding another.
		EXPECT_EQ(Refs("materials/grid.ztex"), 1);
		cache.FindOrLoadTexture("materials/arrow.ztex");
		EXPECT_EQ(cache.Count(), 2);

		// A name that does not load is not kept, and is tried again next time.
		EXPECT_EQ(cache.FindOrLoadTexture("materials/missing.ztex"), nullptr);
		EXPECT_EQ(cache.FindOrLoadTexture("materials/missing.ztex"), nullptr);
		// One load each for grid and arrow, plus two failed attempts for the missing name.
		EXPECT_EQ(m_Resources.m_nLoads, 4);
		EXPECT_EQ(cache.Count(), 2);
		EXPECT_EQ(cache.FindOrLoadTexture(nullptr), nullptr);
		EXPECT_EQ(cache.FindOrLoadTexture(""), nullptr);
	}
	EXPECT_TRUE(m_Assets.m_Listeners.empty());
	EXPECT_EQ(Refs("materials/grid.ztex"), 0);
	EXPECT_EQ(Refs("materials/arrow.ztex"), 0);
}

TEST_F(ToolTextureCacheTest, AChangedAssetDropsItsEntryAndTheNextUseLoadsAgain)
{
	CToolTextureCache cache;
	cache.FindOrLoadTexture("materials/grid.ztex");
	cache.FindOrLoadTexture("materials/arrow.ztex");
	cache.FindOrLoadTexture("materials/dot.ztex");
	const int releasesBefore = m_Resources.m_nReleases;

	// One cached name, one the cache never held and one null name: only the first may remove
	// anything, so the count goes from 3 to 2.
	CCacheTestAsset grid("materials/grid.ztex"), unknown("materials/other.ztex"), unnamed(nullptr);
	m_Assets.Change({&grid, &unknown, &unnamed});
	EXPECT_EQ(cache.Count(), 2);
	// FindTexture never loads, so null here means that the entry is gone.
	EXPECT_EQ(cache.FindTexture("materials/grid.ztex"), nullptr);
	EXPECT_EQ(Refs("materials/grid.ztex"), 0);
	EXPECT_EQ(m_Resources.m_nReleases, releasesBefore + 1);
	// The other entries are still found after the removal repaired their buckets.
	EXPECT_NE(cache.FindTexture("materials/arrow.ztex"), nullptr);
	EXPECT_NE(cache.FindTexture("materials/dot.ztex"), nullptr);

	const int loads = m_Resources.m_nLoads;
	EXPECT_NE(cache.FindOrLoadTexture("materials/grid.ztex"), nullptr);
	EXPECT_EQ(m_Resources.m_nLoads, loads + 1);
}

TEST_F(ToolTextureCacheTest, NamesAreCaseSensitiveAndAnEmptyNoticeChangesNothing)
{
	CToolTextureCache cache;
	cache.FindOrLoadTexture("materials/grid.ztex");
	CCacheTestAsset upper("MATERIALS/GRID.ZTEX");
	m_Assets.Change({&upper});
	EXPECT_EQ(cache.Count(), 1);
	m_Assets.Change({});
	// Called directly because Change cannot pair a count of 3 with a null array; the cache must
	// not read the array on the strength of the count.
	cache.OnAssetsChanged(ToolAssetChangeList_t{3, nullptr});
	EXPECT_EQ(cache.Count(), 1);
	EXPECT_EQ(Refs("materials/grid.ztex"), 1);
}

TEST_F(ToolTextureCacheTest, AnEmptyCacheReleasesNothingAndWorksWithoutAnAssetSystem)
{
	{
		CToolTextureCache empty;
	}
	EXPECT_EQ(m_Resources.m_nReleases, 0);

	// SetUp installed an asset system, so it is taken away before the second cache is built.
	// Loading and releasing depend only on the resource system.
	SetToolAssetSystem(nullptr);
	{
		CToolTextureCache cache;
		EXPECT_TRUE(m_Assets.m_Listeners.empty());
		EXPECT_NE(cache.FindOrLoadTexture("materials/dot.ztex"), nullptr);
	}
	EXPECT_EQ(Refs("materials/dot.ztex"), 0);
}

TEST_F(ToolTextureCacheTest, DroppingSomeOfManyEntriesKeepsEveryOtherOneFoundWithoutALoad)
{
	// Enough names that several share a bucket's run and the map grows past its first size: every removal must leave
	// the rest of its run reachable, or a kept texture would be loaded a second time.
	std::vector<std::string> names;
	for (int i = 0; i < 100; ++i)
	{
		names.push_back("materials/tile" + std::to_string(i) + ".ztex");
		m_Resources.Add(names.back().c_str());
	}
	CToolTextureCache cache;
	std::vector<ToolResourceHandle_t> handles;
	for (const std::string& name : names)
		handles.push_back(cache.FindOrLoadTexture(name.c_str()));
	ASSERT_EQ(cache.Count(), 100);

	std::vector<std::unique_ptr<CCacheTestAsset>> changed;
	std::vector<IToolAsset*> notice;
	// Indices 0, 3, ..., 99 give 34 assets to drop and leave 66 entries.
	for (size_t i = 0; i < names.size(); i += 3)
	{
		// The vector of unique_ptr owns the assets while the notice holds plain pointers; these
		// stay valid when the vector grows, since the assets themselves do not move.
		changed.push_back(std::make_unique<CCacheTestAsset>(names[i].c_str()));
		notice.push_back(changed.back().get());
	}
	// All 34 removals happen within one notice, so each works on a table already altered by the
	// ones before it.
	m_Assets.Change(notice);
	EXPECT_EQ(cache.Count(), 100 - int(notice.size()));

	// Taken before the FindTexture pass, so a load caused by a mere lookup would also break the
	// total below.
	const int loads = m_Resources.m_nLoads;
	for (size_t i = 0; i < names.size(); ++i)
	{
		const bool dropped = i % 3 == 0;
		EXPECT_EQ(cache.FindTexture(names[i].c_str()), dropped ? nullptr : handles[i]) << names[i];
		EXPECT_EQ(Refs(names[i].c_str()), dropped ? 0 : 1) << names[i];
	}
	// Dropped names get their former handles back too, because the fake still holds the same
	// records.
	for (size_t i = 0; i < names.size(); ++i)
		EXPECT_EQ(cache.FindOrLoadTexture(names[i].c_str()), handles[i]) << names[i];
	EXPECT_EQ(m_Resources.m_nLoads, loads + int(notice.size())) << "only the dropped textures load again";
	EXPECT_EQ(cache.Count(), 100);
}

TEST(ToolTextureCacheHash, NameHashIsFnv1aThenMixed)
{
	// FNV-1a of "a" is 0xE40C292C; mixed: (h ^ (h << 17)) + (h >> 21).
	const uint32 h = 0xE40C292Cu;
	// With h = 0xE40C292C, h << 17 keeps 32 bits and is 0x52580000; the xor gives 0xB654292C, and
	// adding h >> 21 = 0x720 gives 0xB654304C.
	EXPECT_EQ(CToolTextureCache::HashName("a"), uint32((h ^ (h << 17)) + (h >> 21)));
	EXPECT_NE(CToolTextureCache::HashName("a"), CToolTextureCache::HashName("A"));
}
} // namespace
