// Material naming of the map conversion: compiled names cleaned, new paths, mapping sizes, old and new material tests.
#include "compiledfacestestsupport.h"

#include <zmftozmap/zmftozmap.h>

#include <testsupport/materialmod.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

TEST_F(ZmfCompiledMapTest, CompiledMaterialNamesLoseWhatTheCompilerAdded)
{
	struct Case_t
	{
		const char* m_pName;
		const char* m_pClean;
	};
	const Case_t cases[] = {
	    {"maps/town_x/nature/grass_01_123_-456_789", "nature/grass_01"},
	    {"brick_wall_02", "brick_wall_02"},
	    {"concrete_wvt_patch", "concrete"},
	    {"maps/town_x/concrete_wvt_patch_1_2_3", "concrete"},
	    {"wall_1_2_3_4", "wall_1"},  // only the last three groups are the position
	    {"wall_2_3", "wall_2_3"},    // two groups are part of the name
	    {"wall_1-2_3_4", "wall_1-2_3_4"}, // a "-" counts only in front of digits
	    {"MAPS/Town_X/rock_1_2_3", "rock"},
	    {"maps/other/rock", "maps/other/rock"},
	    {"", ""},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		EXPECT_STREQ(CleanCompiledMaterialName(c.m_pName).Get(), c.m_pClean);
	}
}

TEST_F(ZmfCompiledMapTest, NewMaterialPathsAndTheOldFilesTheyRecord)
{
	CZMFtoZMAP converter;
	EXPECT_STREQ(converter.GetNewMaterialPath("Props/Crate (Old)!").Get(), "materials/props/crate__old__.zmat");
	EXPECT_STREQ(converter.GetNewMaterialPath("Props/Crate (Old)!").Get(), "materials/props/crate__old__.zmat");
	EXPECT_STREQ(converter.GetNewMaterialPath("brick/it's").Get(), "materials/brick/it_s.zmat");
	EXPECT_STREQ(converter.GetNewMaterialPath("TOOLS/ToolsBlack").Get(), "materials/dev/black_simple.zmat");
	ASSERT_EQ(converter.m_ReferencedMaterials.Count(), 2);
	EXPECT_STREQ(converter.m_ReferencedMaterials[0].Get(), "materials/props/crate (old)!.zmt");
	EXPECT_STREQ(converter.m_ReferencedMaterials[1].Get(), "materials/brick/it's.zmt");
}

// The old-material list is looked up through an index; whatever else fills or empties the list, it must keep each
// old file once, in the order of first use.
TEST_F(ZmfCompiledMapTest, OldMaterialFilesAreListedOnceBesideOtherStepsAndResets)
{
	struct Step_t
	{
		char m_Kind;	   // 'p' path of a material, 'a' appended by another step, 'r' the per-map reset, 'c' list emptied
		const char* m_pText; // material name for 'p', old file for 'a'
	};
	const Step_t steps[] = {
	    {'p', "Brick/Wall"},
	    {'p', "brick/wall"},          // same old file once lower-cased
	    {'a', "materials/sky/a.zmt"}, // another step lists a file ...
	    {'p', "sky/A"},               // ... which the paths then find
	    {'p', "Rock"},
	    {'r', nullptr},
	    {'p', "Rock"}, // a new map lists it again
	    {'a', "materials/brick/wall.zmt"},
	    {'p', "brick/wall"},
	    {'c', nullptr}, // emptied behind the converter's back
	    {'a', "materials/x.zmt"},
	    {'a', "materials/y.zmt"},
	    {'a', "materials/rock.zmt"}, // the list is as long again, its entries others than before
	    {'p', "rock"},
	    {'p', "brick/wall"},
	    {'p', "y"},
	};
	CZMFtoZMAP converter;
	std::vector<std::string> expected;
	auto addExpected = [&expected](const std::string& file) {
		if (std::find(expected.begin(), expected.end(), file) == expected.end())
			expected.push_back(file);
	};
	int stepIndex = 0;
	for (const Step_t& step : steps)
	{
		SCOPED_TRACE(stepIndex++);
		switch (step.m_Kind)
		{
		case 'p':
		{
			converter.GetNewMaterialPath(step.m_pText);
			std::string file = std::string("materials/") + step.m_pText + ".zmt";
			std::transform(file.begin(), file.end(), file.begin(), [](unsigned char c) { return char(std::tolower(c)); });
			addExpected(file);
			break;
		}
		case 'a':
			converter.m_ReferencedMaterials.AddToTail(CUtlString(step.m_pText));
			expected.push_back(step.m_pText);
			break;
		case 'r':
			converter.Reset();
			expected.clear();
			break;
		default:
			converter.m_ReferencedMaterials.RemoveAll();
			expected.clear();
			break;
		}
		std::vector<std::string> listed;
		for (const CUtlString& entry : converter.m_ReferencedMaterials)
			listed.push_back(entry.Get());
		EXPECT_EQ(listed, expected);
	}
}

TEST_F(ZmfCompiledMapTest, MappingSizesAreCachedForTheRun)
{
	WriteOldGameFile("materials/brick/sized.zmt", "\"LightmappedGeneric\"\n{\n\"$basetexture\" \"brick/none\"\n}\n");
	float u = 0, v = 0;
	GetMappingDimensionsForZMTCached("brick/sized", u, v);
	EXPECT_FLOAT_EQ(u, 1.0f / 64); // readable material, no readable texture
	EXPECT_FLOAT_EQ(v, 1.0f / 64);

	GetMappingDimensionsForZMTCached("brick/missing", u, v);
	EXPECT_FLOAT_EQ(u, 1.0f / 16);
	EXPECT_FLOAT_EQ(v, 1.0f / 16);
	EXPECT_NE(Logged().find("GetMappingDimensionsForZMTCached: can't open \"materials/brick/missing.zmt\""),
	          std::string::npos);

	// The second request is answered from the cache: no second warning, even once the file exists.
	WriteOldGameFile("materials/brick/missing.zmt", "\"LightmappedGeneric\"\n{\n}\n");
	const size_t before = Logged().size();
	GetMappingDimensionsForZMTCached("brick/missing", u, v);
	EXPECT_FLOAT_EQ(u, 1.0f / 16);
	EXPECT_EQ(Logged().size(), before);
	// Names are compared without regard to case: another spelling of the name is the same cache entry.
	GetMappingDimensionsForZMTCached("Brick/MISSING", u, v);
	EXPECT_FLOAT_EQ(u, 1.0f / 16);
	EXPECT_EQ(Logged().size(), before);
}

TEST_F(ZmfCompiledMapTest, OldMaterialShaderIsTheRootName)
{
	WriteOldGameFile("materials/liquids/pond.zmt", "\"Water\"\n{\n\"$normalmap\" \"x\"\n}\n");
	WriteOldGameFile("materials/brick/wall.zmt", "\"LightmappedGeneric\"\n{\n}\n");
	CZMFtoZMAP converter;
	EXPECT_TRUE(converter.IsOldMaterialShader("Liquids/Pond", "water"));
	EXPECT_FALSE(converter.IsOldMaterialShader("brick/wall", "Water"));
	EXPECT_FALSE(converter.IsOldMaterialShader("brick/absent", "Water"));
}

TEST(ZmfCompiledLegacyWater, MaterialAttributeAnsweredOncePerName)
{
	ClearCompiledMaterialCaches();
	std::string pond, rock;
	{
		testsupport::CMaterialTestMod mod;
		ASSERT_TRUE(mod.IsReady());
		pond = mod.WriteMaterial("pond.zmat", "Attributes\n{\n\"mapbuilder.water\" \"1\"\n}\n");
		rock = mod.WriteMaterial("rock.zmat", "Attributes\n{\n\"mapbuilder.nodraw\" \"1\"\n}\n");
		EXPECT_TRUE(IsLegacyWaterMaterial(pond.c_str()));
		EXPECT_FALSE(IsLegacyWaterMaterial(rock.c_str()));
		EXPECT_FALSE(IsLegacyWaterMaterial(mod.Name("absent.zmat").c_str()));
	}
	// With the services gone the answers still come from the cache.
	EXPECT_TRUE(IsLegacyWaterMaterial(pond.c_str()));
	EXPECT_FALSE(IsLegacyWaterMaterial(rock.c_str()));
	ClearCompiledMaterialCaches();
	EXPECT_FALSE(IsLegacyWaterMaterial(pond.c_str()));
}

TEST_F(ZmfCompiledMapTest, LegacyWaterAskedOnlyOfMaterialResourceNames)
{
	// Without a resource system nothing is water; names that are not materials are refused before any lookup.
	for (const char* name : {"materials/liquids/pond.zmat", "materials/liquids/pond.zmt", "", "/abs/pond.zmat"})
	{
		SCOPED_TRACE(name);
		EXPECT_FALSE(IsLegacyWaterMaterial(name));
	}
	EXPECT_FALSE(IsLegacyWaterMaterial(nullptr));
}
