// What the importer library registers before main, seen through each registry.
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/libraryregistrations.h>

#include <appframework/moduleexports.h>
#include <appframework/resourcemanifests.h>
#include <plinth0/logging.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

// Each channel is checked from both ends: its name must look up the ID held in the LOG_ variable,
// and that ID must lead to a record with the expected colour, verbosity and flags.
TEST(LibraryRegistrations, LoggingChannelsWithTheirColours)
{
	const struct
	{
		const char* m_pName;
		LoggingChannelID_t m_Id;
		// Red is in the lowest byte: 0xffeeaff5 is red f5, green af, blue ee and alpha ff, as the
		// Color comparison at the end of the test spells out.
		uint32 m_nRawColor;
	} channels[] = {
	    {"ZmtToZmat", LOG_ZMTTOZMAT, 0},       {"ParticleImport", LOG_PARTICLEIMPORT, 0},
	    {"Quarn1Import", LOG_QUARN1IMPORT, 0}, {"ZNotify", LOG_ZNOTIFY, 0},
	    {"ZScript", LOG_ZSCRIPT, 0xffeeaff5},  {"ZScriptDbg", LOG_ZSCRIPTDBG, 0xffc075ee},
	    {"ToolEvents", LOG_TOOLEVENTS, 0},
	};
	for (const auto& channel : channels)
	{
		SCOPED_TRACE(channel.m_pName);
		// Ruled out first, so that the lookup below cannot match merely because both sides are
		// invalid.
		ASSERT_NE(channel.m_Id, INVALID_LOGGING_CHANNEL_ID);
		EXPECT_EQ(LoggingSystem_FindChannel(channel.m_pName), channel.m_Id);
		const LoggingChannel_t* record = LoggingSystem_GetChannel(channel.m_Id);
		ASSERT_NE(record, nullptr);
		EXPECT_EQ(record->m_Color.GetRawColor(), channel.m_nRawColor);
		EXPECT_EQ(record->m_nVerbosity, int(LS_MESSAGE));
		EXPECT_EQ(record->m_Flags, 0);
	}
	// The script colours as red, green, blue: a light violet and a darker one.
	const Color script = LoggingSystem_GetChannel(LOG_ZSCRIPT)->m_Color;
	EXPECT_EQ(script, Color(0xf5, 0xaf, 0xee, 0xff));
}

TEST(LibraryRegistrations, ResourceManifestsListTheirResources)
{
	const int count = GetResourceManifestCount();
	// Prefilled with null, so a slot that the call leaves unwritten is caught in the loop.
	std::vector<ResourceManifestDesc_t*> manifests(size_t(count), nullptr);
	ASSERT_EQ(GetResourceManifests(0, manifests.data(), manifests.size()), count);
	std::vector<std::string> names;
	for (ResourceManifestDesc_t* manifest : manifests)
	{
		ASSERT_NE(manifest, nullptr);
		ASSERT_NE(manifest->m_pppResourceNames, nullptr);
		// Two levels, each ended by a null pointer: the outer array holds lists, and each list
		// holds names.
		for (const char* const* const* list = manifest->m_pppResourceNames; *list; ++list)
			for (const char* const* name = *list; *name; ++name)
				names.push_back(*name);
	}
	for (const char* expected : {"materials/tools/wireframe_vertex_color.zmat", "materials/tools/grid.zmat",
	                             "scripts/detail_prop_types.zdata"})
		EXPECT_EQ(std::count(names.begin(), names.end(), std::string(expected)), 1) << expected;
	// The tool materials' description is built once: the registration holds the same one.
	ResourceManifestDesc_t* toolMaterials = BuildToolMaterialManifest();
	// The argument of a later call changes nothing; the pointer from the first call comes back.
	EXPECT_EQ(BuildToolMaterialManifest("ignored"), toolMaterials);
	EXPECT_NE(std::find(manifests.begin(), manifests.end(), toolMaterials), manifests.end());
}

TEST(LibraryRegistrations, CompiledMapPoolsHandOutBlocksOfTheirSizes)
{
	const struct
	{
		CompiledMapPool_t m_Pool;
		int m_nBlockSize; // the record size
	} pools[] = {{COMPILED_MAP_POOL_40, 40}, {COMPILED_MAP_POOL_12, 12}, {COMPILED_MAP_POOL_4, 4}};
	for (const auto& pool : pools)
	{
		CUtlMemoryPool& p = GetCompiledMapPool(pool.m_Pool);
		// A block holds a record; the pool may round it up for alignment and its free list.
		EXPECT_GE(p.BlockSize(), pool.m_nBlockSize);
		// For the 40-byte pool this accepts block sizes from 40 to 55.
		EXPECT_LT(p.BlockSize(), pool.m_nBlockSize + 16);
		// The pool is shared by the whole process, so the count is compared with its value on
		// entry and not with zero.
		const int before = p.Count();
		void* a = p.Alloc();
		void* b = p.Alloc();
		ASSERT_NE(a, nullptr);
		ASSERT_NE(b, nullptr);
		EXPECT_TRUE(p.IsAllocationWithinPool(a));
		// Starts at least one record apart mean that the two records cannot overlap, whichever
		// block lies lower in memory.
		EXPECT_GE(std::abs(static_cast<char*>(a) - static_cast<char*>(b)), pool.m_nBlockSize);
		EXPECT_EQ(p.Count(), before + 2);
		p.Free(a);
		p.Free(b);
	}
	EXPECT_EQ(&GetCompiledMapPool(COMPILED_MAP_POOL_40), &GetCompiledMapPool(COMPILED_MAP_POOL_40));
}
