// Generation parameters: the project defaults, the blocks of every block version, the project-default warning and
// the effective parameters.
#include <navlib/navgenparams.h>

#include <navlib/nav_mesh.h>
#include <navlib/navfilereader.h>

#include <logtestsupport/logcapture.h>
#include <navtestsupport/navfilewriter.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Checks generation parameters on their own, as read back from files, and as reduced to the
// effective set. The file tests go through NavGenParamsFileTest::Load, which writes a small file
// in memory with a chosen file version and block version, loads it into the fixture's mesh and
// leaves the result in GetGenParams. DistinctParams provides values that stand apart from the
// defaults, so a value that was read can be told from one that was filled in. The project defaults
// are the yardstick throughout.
TEST(NavGenParams, ProjectDefaults)
{
	const CNavGenParams& d = GetProjectDefaultNavGenParams();
	EXPECT_TRUE(d.m_bUseProjectDefaults);
	EXPECT_EQ(d.m_flTileSize, 128.0f);
	EXPECT_EQ(d.m_nEdgeMaxLen, 1200);
	EXPECT_EQ(d.m_flSmallAreaOnEdgeRemovalSize, -1.0f);
	ASSERT_EQ(d.m_Hulls.Count(), 1);
	EXPECT_EQ(d.m_Hulls[0].m_flFlowMapNodeMaxRadius, 0.0f);
	EXPECT_EQ(d.m_Hulls[0].m_flCrawlHeight, 17.5f);
	EXPECT_TRUE(d.MatchesProjectDefaults());
	// A new mesh starts with a copy.
	CNavMesh mesh;
	EXPECT_TRUE(mesh.GetGenParams().MatchesProjectDefaults());
}

// Which values take part in the comparison with the project defaults.
TEST(NavGenParams, ComparisonWithTheProjectDefaults)
{
	// Each case changes one value of a fresh copy. Names, paths, the request for defaults, the
	// flow map radius and the further flag do not count; the numbers, the hull count and the
	// trailing flag do.
	struct Case_t
	{
		const char* m_pszName;
		void (*m_pfnEdit)(CNavGenParams&);
		bool m_bEqual;
	} cases[] = {
		{"unchanged", [](CNavGenParams&) {}, true},
		{"preset name", [](CNavGenParams& p) { p.m_sAgentHullPreset.Set("humans"); }, true},
		{"override path", [](CNavGenParams& p) { p.m_sAgentHullsZDataOverride.Set("x.zdata"); }, true},
		{"use project defaults", [](CNavGenParams& p) { p.m_bUseProjectDefaults = false; }, true},
		{"flow map", [](CNavGenParams& p) { p.m_Hulls[0].m_flFlowMapNodeMaxRadius = 9.0f; }, true},
		{"further flag", [](CNavGenParams& p) { p.m_nFurtherFlag = 1; }, true},
		{"cell size", [](CNavGenParams& p) { p.m_flCellSize = 2.5f; }, false},
		{"a second hull", [](CNavGenParams& p) { p.m_Hulls.AddToTail(p.m_Hulls[0]); }, false},
		{"hull radius", [](CNavGenParams& p) { p.m_Hulls[0].m_flRadius = 16.0f; }, false},
		{"border erosion", [](CNavGenParams& p) { p.m_Hulls[0].m_nBorderErosion = 2; }, false},
		{"trailing flag", [](CNavGenParams& p) { p.m_nTrailingFlag = 1; }, false},
		{"NaN never equals", [](CNavGenParams& p) { p.m_flTileSize = std::numeric_limits<float>::quiet_NaN(); },
			false},
	};
	for (const Case_t& c : cases)
	{
		// Copying anew for each case keeps one edit from leaking into the next and leaves the
		// shared defaults untouched. The NaN case fails to match because NaN is unequal to every
		// number, itself included.
		CNavGenParams p = GetProjectDefaultNavGenParams();
		c.m_pfnEdit(p);
		EXPECT_EQ(p.MatchesProjectDefaults(), c.m_bEqual) << c.m_pszName;
	}
}

class NavGenParamsFileTest : public ::testing::Test
{
protected:
	// Loads a two-square file of that version with these parameters written as block version E.
	int Load(uint32 version, uint32 E, const CNavGenParams& params, testsupport::CLogCapture* log = nullptr)
	{
		// The file version and the block version are set separately, so an old parameter block can
		// sit in a file of version 36.
		navtest::FileDesc_t desc = navtest::MakeTwoSquareFile(version);
		desc.m_nParamsVersion = E;
		desc.m_Params = params;
		const std::string bytes = navtest::WriteNavFile(desc);
		(void)log;
		return m_Mesh.LoadNavMesh(bytes.data(), uint32(bytes.size()));
	}
	// Tests that load more than once reuse this mesh, so every load has to replace the parameters
	// of the one before.
	CNavMesh m_Mesh;
};

TEST_F(NavGenParamsFileTest, AFileRequestingTheDefaultsWarnsOnlyWhenItsValuesDiffer)
{
	CNavGenParams p = GetProjectDefaultNavGenParams();
	{
		// Each load has its own capture, so a warning from one cannot satisfy or spoil the check
		// of another.
		testsupport::CLogCapture log;
		ASSERT_EQ(Load(36, 13, p), CNavMesh::LOAD_OK);
		EXPECT_FALSE(log.Has("CNavGenParams"));
	}
	// The added hull equals the first, so only the hull count differs. The file still asks for the
	// defaults, and that combination is what brings the warning.
	p.m_Hulls.AddToTail(p.m_Hulls[0]);
	{
		testsupport::CLogCapture log;
		ASSERT_EQ(Load(36, 13, p), CNavMesh::LOAD_OK);
		EXPECT_TRUE(log.Contains(kNavGenParamsDifferMessage));
		EXPECT_EQ(m_Mesh.GetGenParams().m_Hulls.Count(), 2); // kept as read
		EXPECT_EQ(m_Mesh.GetGrid().m_Layers.Count(), 2);
	}
	// With the request withdrawn, differing values are legitimate: a cell size of 9 loads without
	// a warning.
	p.m_bUseProjectDefaults = false;
	p.m_flCellSize = 9.0f;
	{
		testsupport::CLogCapture log;
		ASSERT_EQ(Load(36, 13, p), CNavMesh::LOAD_OK);
		EXPECT_FALSE(log.Has("CNavGenParams"));
		EXPECT_EQ(m_Mesh.GetGenParams().m_flCellSize, 9.0f);
	}
}

// Every hull value is offset by the hull's index, so hulls that get mixed up show: hull 1 has
// radius 11, height 61 and climb 19. Only hull 1 is disabled. The flow map radius and the further
// flag are not set here.
CNavGenParams DistinctParams(int hulls)
{
	CNavGenParams p;
	p.m_bUseProjectDefaults = false;
	p.m_flTileSize = 64.0f;
	p.m_flCellSize = 3.0f;
	p.m_flCellHeight = 4.0f;
	p.m_nRegionMinSize = 9;
	p.m_nRegionMergeSize = 21;
	p.m_flDetailSampleDist = 121.0f;
	p.m_flDetailSampleMaxError = 3.0f;
	p.m_nEdgeMaxLen = 1201;
	p.m_flEdgeMaxError = 52.0f;
	p.m_nVertsPerPoly = 5;
	p.m_flSmallAreaOnEdgeRemovalSize = 7.0f;
	p.m_sAgentHullPreset.Set("big");
	p.m_sAgentHullsZDataOverride.Set("scripts/mine.zdata");
	p.m_nTrailingFlag = 1;
	for (int i = 0; i < hulls; ++i)
	{
		NavGenHull_t h;
		h.m_bEnabled = i != 1;
		h.m_flRadius = 10.0f + float(i);
		h.m_flHeight = 60.0f + float(i);
		h.m_bShortHeightEnabled = true;
		h.m_flShortHeight = 30.0f + float(i);
		h.m_bCrawlEnabled = true;
		h.m_flCrawlHeight = 12.0f + float(i);
		h.m_flMaxClimb = 18.0f + float(i);
		h.m_nMaxSlope = 45 + i;
		h.m_flMaxJumpDownDist = 200.0f + float(i);
		h.m_flMaxJumpHorizDistBase = 50.0f + float(i);
		h.m_flMaxJumpUpDist = 5.0f + float(i);
		h.m_nBorderErosion = 3 + i;
		p.m_Hulls.AddToTail(h);
	}
	return p;
}

// Each block version carries part of the parameters; what it lacks keeps the project defaults (or, for the hulls
// of blocks before version 5, the values the old blocks start from).
TEST_F(NavGenParamsFileTest, EveryBlockVersionReadsWhatItCarries)
{
	const NavGenHull_t& dh = GetProjectDefaultNavGenHull();
	const CNavGenParams& dp = GetProjectDefaultNavGenParams();
	for (uint32 E = 0; E <= 13; ++E)
	{
		// Three hulls are always handed to the writer, although blocks before version 5 store
		// fewer.
		const CNavGenParams written = DistinctParams(3);
		testsupport::CLogCapture log;
		ASSERT_EQ(Load(36, E, written), CNavMesh::LOAD_OK) << E << log.All();
		const CNavGenParams& p = m_Mesh.GetGenParams();
		EXPECT_EQ(p.m_bUseProjectDefaults, false) << E;
		EXPECT_EQ(p.m_flTileSize, 64.0f) << E;
		EXPECT_EQ(p.m_flCellHeight, 4.0f) << E;
		// Region values are stored in one order or the other from block version 0 on.
		EXPECT_EQ(p.m_nRegionMergeSize, 21) << E;
		EXPECT_EQ(p.m_nEdgeMaxLen, 1201) << E;
		EXPECT_EQ(p.m_flDetailSampleMaxError, 3.0f) << E;
		// The thresholds in these checks are the first block versions that carry the value: 7 for
		// the small area size, 10 for the trailing flag, 12 for the preset name.
		EXPECT_EQ(p.m_flSmallAreaOnEdgeRemovalSize, E >= 7 ? 7.0f : dp.m_flSmallAreaOnEdgeRemovalSize) << E;
		EXPECT_STREQ(p.m_sAgentHullPreset.Get(), E >= 12 ? "big" : "") << E;
		EXPECT_EQ(p.m_nTrailingFlag, E >= 10 ? 1 : 0) << E;
		// Old blocks store the count less one, so a stored 1 means two hulls.
		const int hulls = E == 0 ? 1 : E <= 4 ? 2 : 3; // the writer stores n = 1 for blocks 1 to 4
		ASSERT_EQ(p.m_Hulls.Count(), hulls) << E;
		const NavGenHull_t& h0 = p.m_Hulls[0];
		// Block version 0 has a single hull, so this falls back to hull 0 to keep the index in
		// range.
		const NavGenHull_t& h1 = p.m_Hulls[hulls > 1 ? 1 : 0];
		EXPECT_EQ(h0.m_flRadius, 10.0f) << E;
		EXPECT_EQ(h0.m_flHeight, 60.0f) << E;
		EXPECT_EQ(h0.m_flMaxClimb, 18.0f) << E;
		EXPECT_EQ(h0.m_nMaxSlope, 45) << E;
		EXPECT_EQ(h0.m_flMaxJumpUpDist, E >= 2 ? 5.0f : 0.0f) << E;
		if (E >= 6)
		{
			// From version 6 each hull has its own climb, 18 + 1 for hull 1. Before that, one
			// value serves them all.
			EXPECT_EQ(h1.m_flMaxClimb, 19.0f) << E;
			// Hull 1 was written as disabled, but blocks before version 9 cannot say so and it
			// comes back enabled.
			EXPECT_EQ(h1.m_bEnabled, E >= 9 ? false : true) << E;
			EXPECT_EQ(h0.m_flShortHeight, E >= 8 ? 30.0f : dh.m_flShortHeight) << E;
			EXPECT_EQ(h0.m_flCrawlHeight, E >= 13 ? 12.0f : dh.m_flCrawlHeight) << E;
			EXPECT_EQ(h0.m_nBorderErosion, E >= 11 ? 3 : dh.m_nBorderErosion) << E;
		}
		else
		{
			// The shared values are copied to the other hulls.
			if (hulls > 1)
			{
				EXPECT_EQ(h1.m_flMaxClimb, 18.0f) << E;
				// The radius is stored per hull even in these blocks, so hull 1 keeps 10 + 1 while
				// its climb is hull 0's.
				EXPECT_EQ(h1.m_flRadius, E == 5 ? 11.0f : 11.0f) << E;
			}
			if (E <= 4)
			{
				// In these blocks -1 is the starting value, not the project default.
				EXPECT_EQ(h0.m_flShortHeight, -1.0f) << E;
				EXPECT_EQ(h0.m_nBorderErosion, -1) << E;
			}
		}
	}
}

// Nothing of the parameters passed to Load shows up: the tile size is 128 rather than 64 and the
// radius 15 rather than 10. The old values do not ask for the project defaults, so no warning
// follows.
TEST_F(NavGenParamsFileTest, FilesBeforeVersion25GetTheOldFileDefaults)
{
	testsupport::CLogCapture log;
	ASSERT_EQ(Load(24, 0, DistinctParams(1)), CNavMesh::LOAD_OK);
	const CNavGenParams& p = m_Mesh.GetGenParams();
	EXPECT_FALSE(p.m_bUseProjectDefaults);
	EXPECT_EQ(p.m_flTileSize, 128.0f);
	ASSERT_EQ(p.m_Hulls.Count(), 1);
	EXPECT_EQ(p.m_Hulls[0].m_flRadius, 15.0f);
	EXPECT_EQ(p.m_Hulls[0].m_flHeight, 71.0f);
	EXPECT_EQ(p.m_Hulls[0].m_flCrawlHeight, 17.75f);
	EXPECT_EQ(p.m_Hulls[0].m_flMaxClimb, 20.0f);
	EXPECT_FALSE(log.Has("CNavGenParams"));
}

// The count must be formed in a type wider than 32 bits: a stored 0x7FFFFFFF gives 2147483648,
// which the message has to show as it is and not wrapped to a negative number. At the other end,
// -5 gives -4.
TEST_F(NavGenParamsFileTest, AnOldBlockHullCountOutsideTheFileIsRefused)
{
	const struct
	{
		uint32 m_nBlockVersion;
		int32 m_nStored; // the hull count is this + 1
		const char* m_pszMessage;
	} cases[] = {
		{4, -5, "LoadNavMesh: generation parameters: hull count -4 is out of range.\n"},
		{4, 0x7FFFFFF0, "LoadNavMesh: generation parameters: hull count 2147483633 is out of range.\n"},
		{4, 0x7FFFFFFF, "LoadNavMesh: generation parameters: hull count 2147483648 is out of range.\n"},
		{2, 0x7FFFFFFF, "LoadNavMesh: generation parameters: hull count 2147483648 is out of range.\n"},
		{1, -2, "LoadNavMesh: generation parameters: hull count -1 is out of range.\n"},
	};
	for (const auto& c : cases)
	{
		navtest::FileDesc_t desc = navtest::MakeTwoSquareFile(36);
		desc.m_nParamsVersion = c.m_nBlockVersion;
		// This puts the bad number into the written block in place of the real count.
		desc.m_nOldHullCountField = c.m_nStored;
		const std::string bytes = navtest::WriteNavFile(desc);
		testsupport::CLogCapture log;
		EXPECT_EQ(m_Mesh.LoadNavMesh(bytes.data(), uint32(bytes.size())), CNavMesh::LOAD_FAILED) << c.m_nStored;
		EXPECT_TRUE(log.Has(c.m_pszMessage)) << log.All();
	}
}

TEST(NavGenParams, EffectiveParameters)
{
	CNavGenParams p = DistinctParams(2);
	// The preset is cleared first, because a preset name changes which values win.
	p.m_sAgentHullPreset.Set("");
	// Without a preset: the parameters, or the project defaults when asked for.
	CNavGenParams e = GetEffectiveParams(p);
	EXPECT_EQ(e.m_flCellSize, 3.0f);
	p.m_bUseProjectDefaults = true;
	e = GetEffectiveParams(p);
	EXPECT_TRUE(e.MatchesProjectDefaults());
	// Taking the project defaults replaces the whole set, including the override path.
	EXPECT_STREQ(e.m_sAgentHullsZDataOverride.Get(), "");
	// With a preset: the project defaults' numbers, but the parameters' names, hulls and flags.
	p.m_sAgentHullPreset.Set("big");
	e = GetEffectiveParams(p);
	// The request for defaults is still set in p, but with a preset it comes out false, since the
	// result is now a mixture.
	EXPECT_FALSE(e.m_bUseProjectDefaults);
	EXPECT_TRUE(e.ScalarsEqual(GetProjectDefaultNavGenParams()));
	EXPECT_EQ(e.m_Hulls.Count(), 2);
	EXPECT_STREQ(e.m_sAgentHullPreset.Get(), "big");
	EXPECT_STREQ(e.m_sAgentHullsZDataOverride.Get(), "scripts/mine.zdata");
	EXPECT_EQ(e.m_nTrailingFlag, 1);
}

TEST(NavGenParams, UniformHulls)
{
	CNavGenParams p = DistinctParams(2);
	// The hull passed in is an element of the list being refilled, so its values must survive the
	// change of that list. All three hulls end up with the radius 11 of the old hull 1.
	SetUniformHulls(p, 3, p.m_Hulls[1]);
	ASSERT_EQ(p.m_Hulls.Count(), 3);
	for (const NavGenHull_t& h : p.m_Hulls)
		EXPECT_EQ(h.m_flRadius, 11.0f);
	// A count of zero empties the list.
	SetUniformHulls(p, 0, NavGenHull_t());
	EXPECT_EQ(p.m_Hulls.Count(), 0);
}
} // namespace
