// Hull records and presets from the typed data files of a scratch mod, and how the parameters choose their hulls.
#include "navtestmod.h"

#include <navlib/navhullrecords.h>
#include <navlib/navhulls.h>

#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3schematransfer.h>
#include <keyvalues3/resourcename.h>
#include <logtestsupport/logcapture.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Tests that run the hull loaders against small KV3 files written to a scratch mod and check which
// hulls end up in the generation parameters. The fixture writes a hull file, a preset file and a
// second hull file, then installs a global resource provider, which stays set until the test ends.
// Most hulls in the data have a telltale radius, so the list of radii shows which records were
// loaded and in what order. Later tests cover the choice between override, preset, project
// defaults and explicit hulls, then the saving of records and reading them back.
const char* const kHeader = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
							 "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n";

// Each record serves one path: "human" sets a few fields, "empty" sets none and so shows the
// defaults, "Giant" is capitalised while the presets ask for "giant", and "broken" gives text
// where a number belongs.
const char* const kHulls = R"(<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->
{
	human =
	{
		m_agentRadius = 16.0
		m_agentHeight = 72.0
		m_agentMaxSlope = 45
	}
	empty = {}
	Giant =
	{
		m_agentRadius = 40.0
		m_bAgentEnabled = false
		m_agentBorderErosion = 4
		m_flowMapGenerationEnabled = true
	}
	broken =
	{
		m_agentRadius = "wide"
	}
}
)";

const char* const kPresets = R"(<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->
{
	default = { m_vecNavHulls = [ "human" ] }
	mixed = { m_vecNavHulls = [ "giant", "nobody", "human", "giant" ] }
	none = { m_vecNavHulls = [] }
}
)";

class NavHullsTest : public ::testing::Test
{
protected:
	// Runs before each test, so every test starts from the same three files and may overwrite them
	// freely.
	void SetUp() override
	{
		m_Mod.Write("scripts/nav_hulls.zdata", kHulls);
		m_Mod.Write("scripts/nav_hulls_presets.zdata", kPresets);
		// "b" stands before "a" on purpose: file order gives radii 2, 1, while sorting by name
		// would give 1, 2.
		m_Mod.Write("scripts/other_hulls.zdata", std::string(kHeader) + "{ b = { m_agentRadius = 2.0 } a = { m_agentRadius = 1.0 } }\n");
		SetNavDataFileResources(&m_Resources);
	}
	// The global provider points at a member of the fixture, and TearDown runs before that member
	// is destroyed, so the pointer has to be cleared here.
	void TearDown() override { SetNavDataFileResources(nullptr); }
	// Reduces the hull list to its radii, in list order. The exact float comparison works because
	// the radii used are small whole numbers.
	static std::vector<float> Radii(const CNavGenParams& p)
	{
		std::vector<float> radii;
		for (const NavGenHull_t& h : p.m_Hulls)
			radii.push_back(h.m_flRadius);
		return radii;
	}

	// Members are destroyed in reverse order, so the resources go before the scratch mod they were
	// used with.
	navtest::CNavScratchMod m_Mod;
	CNavDataFileResources m_Resources;
};

TEST_F(NavHullsTest, APresetListsItsKnownHullsInOrder)
{
	CNavGenParams p;
	testsupport::CLogCapture log;
	ASSERT_TRUE(LoadHullsFromPreset(p, "MIXED"));
	// An unknown name is skipped, a repeated one taken twice; names are found in any letter case.
	EXPECT_EQ(Radii(p), (std::vector<float>{40.0f, 16.0f, 40.0f}));
	// Index 0 is "giant", the first name of the preset, and index 1 is "human"; "nobody" leaves no
	// gap between them.
	EXPECT_FALSE(p.m_Hulls[0].m_bEnabled);
	EXPECT_EQ(p.m_Hulls[0].m_nBorderErosion, 4);
	EXPECT_TRUE(p.m_Hulls[0].m_bFlowMapGenerationEnabled);
	EXPECT_EQ(p.m_Hulls[1].m_nMaxSlope, 45);
	// The member that fails to load is reported and dropped; the others stay.
	EXPECT_TRUE(log.Has("LoadKV3Object error: ")) << log.All();
}

TEST_F(NavHullsTest, UnknownOrEmptyPresetsFail)
{
	// Starts with the single project default hull, so the final count shows that a failed preset
	// load leaves the list alone. "none" does exist, but its empty list counts as a failure too.
	CNavGenParams p = GetProjectDefaultNavGenParams();
	testsupport::CLogCapture log;
	EXPECT_FALSE(LoadHullsFromPreset(p, "nothing"));
	EXPECT_FALSE(LoadHullsFromPreset(p, "none"));
	EXPECT_FALSE(LoadHullsFromPreset(p, ""));
	EXPECT_EQ(p.m_Hulls.Count(), 1); // kept
}

TEST_F(NavHullsTest, AHullFileGivesEveryRecordInFileOrderAndItsDefaults)
{
	CNavGenParams p;
	testsupport::CLogCapture log;
	ASSERT_TRUE(LoadHullsFromFile(p, CUtlString("scripts/nav_hulls.zdata")));
	// "broken" fails to load and is left out.
	ASSERT_EQ(Radii(p), (std::vector<float>{16.0f, 15.0f, 40.0f}));
	// The second record, "empty", sets nothing, so each value checked here is a default of the
	// record type.
	const NavGenHull_t& empty = p.m_Hulls[1];
	EXPECT_EQ(empty.m_flHeight, 71.0f);
	EXPECT_EQ(empty.m_nBorderErosion, -1);
	EXPECT_EQ(empty.m_flFlowMapNodeMaxRadius, 400.0f); // the record's default, not the project hull's 0
	EXPECT_TRUE(empty.m_bEnabled);
	// Loads into the same parameters again: two radii rather than five show that a load replaces
	// the list instead of appending.
	ASSERT_TRUE(LoadHullsFromFile(p, CUtlString("scripts/other_hulls.zdata")));
	EXPECT_EQ(Radii(p), (std::vector<float>{2.0f, 1.0f}));
}

// The reason of a failed record names only the member; the report goes on to name the record and its file.
TEST_F(NavHullsTest, AFailedRecordIsReportedWithItsFileAndName)
{
	m_Mod.Write("scripts/bad_hulls.zdata",
		std::string(kHeader) + "{ fine = { m_agentRadius = 3.0 } lumpy = { m_agentHeight = [ 1 ] } }\n");
	struct Case_t
	{
		const char* m_pszPath;
		const char* m_pszReport;
		// Radius of the first hull that survives: 16 from "human" in one file, 3 from "fine" in
		// the other. It shows that one bad record does not fail the whole file.
		float m_flKeptRadius;
	};
	const Case_t cases[] = {
		{"scripts/nav_hulls.zdata", "scripts/nav_hulls.zdata: nav hull \"broken\" is left out\n", 16.0f},
		{"scripts/bad_hulls.zdata", "scripts/bad_hulls.zdata: nav hull \"lumpy\" is left out\n", 3.0f},
	};
	for (const Case_t& c : cases)
	{
		CNavGenParams p;
		testsupport::CLogCapture log;
		ASSERT_TRUE(LoadHullsFromFile(p, CUtlString(c.m_pszPath))) << c.m_pszPath;
		EXPECT_EQ(Radii(p)[0], c.m_flKeptRadius) << c.m_pszPath;
		EXPECT_TRUE(log.Has("LoadKV3Object error: ")) << log.All();
		EXPECT_TRUE(log.Has(c.m_pszReport)) << log.All();
		// The good record of the second file must not be named in the log.
		EXPECT_FALSE(log.Has("\"fine\"")) << log.All();
	}
}

TEST_F(NavHullsTest, MissingFilesAndNamesOfOtherTypesFail)
{
	// Begins with one hull, so that a count of 0 afterwards proves the list was cleared. This
	// differs from a failed preset load, which keeps the old hulls.
	CNavGenParams p = GetProjectDefaultNavGenParams();
	EXPECT_FALSE(LoadHullsFromFile(p, CUtlString("scripts/missing.zdata")));
	EXPECT_EQ(p.m_Hulls.Count(), 0); // emptied first
	p = GetProjectDefaultNavGenParams();
	testsupport::CLogCapture log;
	EXPECT_FALSE(LoadHullsFromFile(p, CUtlString("scripts/nav_hulls.txt")));
	EXPECT_FALSE(LoadHullsFromFile(p, CUtlString("")));
}

// One call of SelectHulls: the inputs, and the radii expected in the parameters afterwards.
struct SelectCase_t
{
	const char* m_pszName;
	bool m_bProjectDefaults;
	const char* m_pszPreset;
	const char* m_pszOverride;
	std::vector<float> m_Radii;
};

TEST_F(NavHullsTest, SelectHulls)
{
	// Together the rows fix the precedence. Without project defaults a loadable override file
	// beats even a valid preset; with them the override is ignored. Next comes the preset, and if
	// that fails, the project default hull or the explicit hulls, depending on the flag.
	const SelectCase_t cases[] = {
		{"override file", false, "mixed", "scripts/other_hulls.zdata", {2.0f, 1.0f}},
		{"project defaults ignore the override", true, "mixed", "scripts/other_hulls.zdata", {40.0f, 16.0f, 40.0f}},
		{"preset", false, "default", "", {16.0f}},
		{"failing preset, project defaults", true, "nothing", "", {15.0f}},
		{"failing preset, explicit hulls", false, "nothing", "scripts/missing.zdata", {7.0f, 8.0f}},
	};
	// Radii 7 and 8 occur in none of the data files, so finding them means the explicit list was
	// used.
	CUtlVector<NavGenHull_t> explicitHulls;
	explicitHulls.AddToTail(NavGenHull_t());
	explicitHulls.AddToTail(NavGenHull_t());
	explicitHulls[0].m_flRadius = 7.0f;
	explicitHulls[1].m_flRadius = 8.0f;
	for (const SelectCase_t& c : cases)
	{
		CNavGenParams p;
		p.m_bUseProjectDefaults = c.m_bProjectDefaults;
		testsupport::CLogCapture log;
		SelectHulls(p, c.m_pszPreset, CUtlString(c.m_pszOverride), explicitHulls);
		EXPECT_EQ(Radii(p), c.m_Radii) << c.m_pszName;
		// Both strings are recorded in the parameters even when they had no effect, as with the
		// ignored override in the second row.
		EXPECT_STREQ(p.m_sAgentHullPreset.Get(), c.m_pszPreset) << c.m_pszName;
		EXPECT_STREQ(p.m_sAgentHullsZDataOverride.Get(), c.m_pszOverride) << c.m_pszName;
		if (std::string(c.m_pszName) == "failing preset, project defaults")
		{
			// An empty record and the project default hull share the radius 15, so the radius
			// alone can't tell them apart. The node radius can: 0 for the project hull, 400 for
			// the record default.
			EXPECT_EQ(p.m_Hulls[0].m_flFlowMapNodeMaxRadius, 0.0f);
		}
	}
}

// The parameters' own hull list may be the explicit one: it is then kept as it is.
TEST_F(NavHullsTest, SelectHullsWithTheParametersOwnList)
{
	CNavGenParams p;
	p.m_bUseProjectDefaults = false;
	SetUniformHulls(p, 2, NavGenHull_t());
	// The same list is source and destination here, so clearing the destination before copying
	// would lose both hulls. The null preset name is stored as an empty string.
	SelectHulls(p, nullptr, CUtlString(), p.m_Hulls);
	EXPECT_EQ(p.m_Hulls.Count(), 2);
	EXPECT_STREQ(p.m_sAgentHullPreset.Get(), "");
}

TEST_F(NavHullsTest, HandlesAreReleasedAfterUse)
{
	CNavGenParams p;
	testsupport::CLogCapture log;
	ASSERT_TRUE(LoadHullsFromPreset(p, "mixed"));
	// The preset load also reads the hull file to resolve its names. Looking up that file's handle
	// afterwards must show a count of 0, meaning the load gave back every reference it took.
	IResourceHandleService* service = m_Resources.GetHandleService();
	CResourceNameTyped name;
	name.SetName("scripts/nav_hulls.zdata");
	ResourceHandle_t handle = service->FindOrCreateResourceHandle(name, 0);
	EXPECT_EQ(handle->m_nRefCount.load(), 0);
}

// The records' defaults table: a default-constructed record saved once.
TEST(NavHullRecords, ClassDefaults)
{
	const KeyValues3* defaults = GetSchemaClassDefaults(CNavHullZData::Schema_StaticBinding());
	ASSERT_NE(defaults, nullptr);
	// Matches the fifteen fields that the round-trip test below sets. A field added to the record
	// changes this count and possibly the last index checked.
	EXPECT_EQ(defaults->GetMemberCount(), 15);
	EXPECT_STREQ(defaults->GetMemberNameText(0), "m_bAgentEnabled");
	EXPECT_STREQ(defaults->GetMemberNameText(14), "m_flowMapNodeMaxRadius");
	KeyValues3 saved;
	CNavHullPresetZData preset;
	preset.m_vecNavHulls.AddToTail(CUtlString("a"));
	ASSERT_TRUE(SaveKV3Object(&preset, &saved));
	KeyValues3* list = saved.FindMemberNoHint("m_vecNavHulls");
	ASSERT_NE(list, nullptr);
	// A list with a single name must still be saved as an array, not as a plain string.
	EXPECT_TRUE(list->IsArray());
}
} // namespace

namespace
{
// A record saved through its transfer and stored in a data file of the scratch mod comes back with every value.
TEST_F(NavHullsTest, SavedRecordsReadBackEqualFromTheirDataFiles)
{
	// Every field gets a value, so one lost on the way can show up. The fractions, such as 21.5
	// and 60.25, are exact in binary, which lets the floats be compared for equality after the
	// trip through text.
	CNavHullZData hull;
	hull.m_bAgentEnabled = false;
	hull.m_agentRadius = 21.5f;
	hull.m_agentHeight = 60.25f;
	hull.m_agentShortHeightEnabled = true;
	hull.m_agentShortHeight = 30.0f;
	hull.m_agentCrawlEnabled = true;
	hull.m_agentCrawlHeight = 12.5f;
	hull.m_agentMaxClimb = 19.0f;
	hull.m_agentMaxSlope = 33;
	hull.m_agentMaxJumpDownDist = 200.0f;
	hull.m_agentMaxJumpHorizDistBase = 48.0f;
	hull.m_agentMaxJumpUpDist = 5.5f;
	hull.m_agentBorderErosion = 3;
	hull.m_flowMapGenerationEnabled = true;
	hull.m_flowMapNodeMaxRadius = 250.0f;
	CNavHullPresetZData preset;
	preset.m_vecNavHulls.AddToTail(CUtlString("saved"));
	preset.m_vecNavHulls.AddToTail(CUtlString("human"));

	// Writes a file whose root table holds just this one record under the given name. The text is
	// saved without a header, so kHeader is put in front. A failed ASSERT in here leaves only the
	// lambda, not the test.
	auto store = [&](const char* path, const char* name, const KeyValues3& record) {
		KeyValues3 root;
		root.SetToEmptyTable();
		*root.FindOrCreateMember(name) = record;
		CUtlString text, error;
		ASSERT_TRUE(SaveKV3Text_NoHeader(&root, &error, &text)) << error.Get();
		m_Mod.Write(path, std::string(kHeader) + text.Get());
	};
	KeyValues3 savedHull, savedPreset;
	ASSERT_TRUE(SaveKV3Object(&hull, &savedHull));
	ASSERT_TRUE(SaveKV3Object(&preset, &savedPreset));
	store("scripts/saved_hulls.zdata", "saved", savedHull);
	// The hull file of the presets gains the saved record beside the ones it had.
	const std::string hulls(kHulls);
	{
		KeyValues3 root;
		CUtlString error;
		// Parses the original hulls and adds to them, because store would leave "saved" alone in
		// the file and the preset also needs "human".
		ASSERT_TRUE(LoadKV3(&root, &error, hulls.data(), int(hulls.size()), "hulls")) << error.Get();
		*root.FindOrCreateMember("saved") = savedHull;
		CUtlString text;
		ASSERT_TRUE(SaveKV3Text_NoHeader(&root, &error, &text)) << error.Get();
		m_Mod.Write("scripts/nav_hulls.zdata", std::string(kHeader) + text.Get());
	}
	// Replaces the fixture's preset file, so "round" is the only preset from here on.
	store("scripts/nav_hulls_presets.zdata", "round", savedPreset);

	// Compares field by field, so a failure names the field that differs. A new hull field needs
	// its own line here.
	auto expectEqual = [](const NavGenHull_t& a, const NavGenHull_t& b) {
		EXPECT_EQ(a.m_bEnabled, b.m_bEnabled);
		EXPECT_EQ(a.m_flRadius, b.m_flRadius);
		EXPECT_EQ(a.m_nBorderErosion, b.m_nBorderErosion);
		EXPECT_EQ(a.m_flHeight, b.m_flHeight);
		EXPECT_EQ(a.m_bShortHeightEnabled, b.m_bShortHeightEnabled);
		EXPECT_EQ(a.m_flShortHeight, b.m_flShortHeight);
		EXPECT_EQ(a.m_bCrawlEnabled, b.m_bCrawlEnabled);
		EXPECT_EQ(a.m_flCrawlHeight, b.m_flCrawlHeight);
		EXPECT_EQ(a.m_flMaxClimb, b.m_flMaxClimb);
		EXPECT_EQ(a.m_nMaxSlope, b.m_nMaxSlope);
		EXPECT_EQ(a.m_flMaxJumpDownDist, b.m_flMaxJumpDownDist);
		EXPECT_EQ(a.m_flMaxJumpHorizDistBase, b.m_flMaxJumpHorizDistBase);
		EXPECT_EQ(a.m_flMaxJumpUpDist, b.m_flMaxJumpUpDist);
		EXPECT_EQ(a.m_bFlowMapGenerationEnabled, b.m_bFlowMapGenerationEnabled);
		EXPECT_EQ(a.m_flFlowMapNodeMaxRadius, b.m_flFlowMapNodeMaxRadius);
	};
	// Converted straight from the record in memory, so the two sides differ only by the trip
	// through the data file.
	const NavGenHull_t expected = hull.ToGenHull();

	CNavGenParams fromFile;
	ASSERT_TRUE(LoadHullsFromFile(fromFile, CUtlString("scripts/saved_hulls.zdata")));
	ASSERT_EQ(fromFile.m_Hulls.Count(), 1);
	expectEqual(fromFile.m_Hulls[0], expected);

	CNavGenParams fromPreset;
	ASSERT_TRUE(LoadHullsFromPreset(fromPreset, "round"));
	ASSERT_EQ(fromPreset.m_Hulls.Count(), 2);
	expectEqual(fromPreset.m_Hulls[0], expected);
	// "human" comes second, as in the preset, and its values show that rewriting the hull file
	// kept the older records.
	EXPECT_EQ(fromPreset.m_Hulls[1].m_flRadius, 16.0f);
	EXPECT_EQ(fromPreset.m_Hulls[1].m_nMaxSlope, 45);
}
} // namespace
