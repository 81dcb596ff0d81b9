// The navigation-settings element: construction defaults, resolve, type queries and the copies to and from the
// generation parameters.
#include <navlib/dmenavdata.h>

#include <navlib/navgenparams.h>

#include <datamodel/datamodel.h>
#include <dmxtestsupport/datamodeltest.h>
#include <logtestsupport/logcapture.h>

#include <gtest/gtest.h>

namespace
{
// Fixture for tests that create navigation-settings elements. It keeps a handle for each element
// made through NewNavData and destroys them when the test ends, so a test may drop its pointer and
// never cleans up itself.
class DmeNavDataTest : public DataModelTest
{
protected:
	void TearDown() override
	{
		// Runs before the base TearDown, while what the base fixture has set up for the data model
		// is still in place.
		for (DmElementHandle_t h : m_Made)
			g_pDataModel->DestroyElement(h);
		DataModelTest::TearDown();
	}
	CDmeNavData* NewNavData(const char* name = "navData")
	{
		CDmElement* e = NewElement("CDmeNavData", name);
		// EXPECT rather than ASSERT, because an ASSERT can't be used in a function that returns a
		// value. On failure the caller gets null.
		EXPECT_NE(e, nullptr);
		if (e)
			m_Made.push_back(e->GetHandle());
		// The cast is unchecked; the first test below asserts the element's real type before it
		// reads any fields.
		return static_cast<CDmeNavData*>(e);
	}
	std::vector<DmElementHandle_t> m_Made;
	// Every one of the thirteen hull arrays.
	static std::vector<int> ArrayCounts(const CDmeNavData& e)
	{
		// Returned as one vector so that a single comparison covers all the arrays and a mismatch
		// prints every count. An array added to the element has to be added here, and the 13 in
		// the tests raised.
		return {e.m_AgentEnabled.Count(), e.m_AgentRadius.Count(), e.m_AgentHeight.Count(),
			e.m_AgentShortHeightEnabled.Count(), e.m_AgentShortHeight.Count(), e.m_AgentCrawlEnabled.Count(),
			e.m_AgentCrawlHeight.Count(), e.m_AgentMaxClimb.Count(), e.m_AgentMaxSlope.Count(),
			e.m_AgentMaxJumpDownDist.Count(), e.m_AgentMaxJumpHorizDistBase.Count(), e.m_AgentMaxJumpUpDist.Count(),
			e.m_AgentBorderErosion.Count()};
	}
};

TEST_F(DmeNavDataTest, ANewElementHoldsTheProjectDefaults)
{
	CDmeNavData* e = NewNavData();
	ASSERT_TRUE(e->IsA(CDmeNavData::GetStaticTypeSymbol()));
	EXPECT_TRUE(e->m_bUseProjectDefaults.Get());
	EXPECT_EQ(e->m_flTileSize.Get(), 128.0f);
	EXPECT_EQ(e->m_nVertsPerPoly.Get(), 4);
	EXPECT_EQ(e->m_nAgentNumHulls.Get(), 1);
	EXPECT_EQ(ArrayCounts(*e), std::vector<int>(13, 1));
	EXPECT_EQ(e->m_AgentRadius[0], 15.0f);
	EXPECT_EQ(e->m_AgentBorderErosion[0], -1);
	EXPECT_EQ(e->m_AgentCrawlHeight[0], 17.5f);
	// The attributes, in their creation order.
	const char* const names[] = {"settingsUseProjectDefaults", "settingsTileSize", "settingsCellSize",
		"settingsCellHeight", "settingsRegionMinSize", "settingsRegionMergeSize", "settingsDetailSampleDist",
		"settingsDetailSampleMaxError", "settingsVertsPerPoly", "settingsEdgeMaxLen", "settingsEdgeMaxError",
		"settingsSmallAreaOnEdgeRemovalSize", "settingsAgentHullPreset", "settingsAgentHullsZDataOverride",
		"settingsAgentNumHulls", "settingsAgentEnabled", "settingsAgentRadius", "settingsAgentHeight",
		"settingsAgentShortHeightEnabled", "settingsAgentShortHeight", "settingsAgentCrawlEnabled",
		"settingsAgentCrawlHeight", "settingsAgentMaxClimb", "settingsAgentMaxSlope", "settingsAgentMaxJumpDownDist",
		"settingsAgentMaxJumpHorizDistBase", "settingsAgentMaxJumpUpDist", "settingsAgentBorderErosion"};
	// Each name is looked up on its own, so this checks presence and not order.
	for (const char* name : names)
		EXPECT_NE(e->FindAttribute(name), nullptr) << name;
	EXPECT_EQ(e->FindAttribute("settingsVertsPerPoly")->GetType(), AT_INT);
	EXPECT_EQ(e->FindAttribute("settingsAgentMaxSlope")->GetType(), AT_INT_ARRAY);
	EXPECT_EQ(e->FindAttribute("settingsAgentEnabled")->GetType(), AT_BOOL_ARRAY);
}

TEST_F(DmeNavDataTest, TypeQueries)
{
	CDmeNavData* e = NewNavData();
	EXPECT_TRUE(e->IsA(CDmElement::GetStaticTypeSymbol()));
	// A default-constructed symbol is treated like the base element type: IsA accepts it, and its
	// depth below is 1, as for CDmElement.
	EXPECT_TRUE(e->IsA(CUtlSymbolLarge()));
	EXPECT_FALSE(e->IsA(g_pDataModel->GetSymbol("DmeOther")));
	EXPECT_EQ(e->GetInheritanceDepth(CDmeNavData::GetStaticTypeSymbol()), 0);
	EXPECT_EQ(e->GetInheritanceDepth(CDmElement::GetStaticTypeSymbol()), 1);
	EXPECT_EQ(e->GetInheritanceDepth(CUtlSymbolLarge()), 1);
	// An unrelated type gives -1, since 0 already means the element's own type.
	EXPECT_EQ(e->GetInheritanceDepth(g_pDataModel->GetSymbol("DmeOther")), -1);
}

struct ResolveCase_t
{
	// The count written to the element, the length each array must then have, and the whole log
	// output expected from Resolve.
	int m_nHulls;
	int m_nExpected;
	const char* m_pszWarning;
};

// Resolve fits every array to the hull count: 1, then 3 (new entries the default hull's), then 0; a count below 0
// reads 0 and one above 1,024 is clamped with a warning naming the element.
TEST_F(DmeNavDataTest, ResolveFitsTheArraysToTheHullCount)
{
	// The cases run in this order on one element, each starting from the arrays the last one left.
	// The 3 must come before the 0: emptying the arrays loses the radius of 22 checked below.
	const ResolveCase_t cases[] = {
		{1, 1, ""},
		{3, 3, ""},
		{0, 0, ""},
		{-3, 0, ""},
		{5000, 1024, "CDmeNavData 'settings': settingsAgentNumHulls 5000 is above 1024; 1024 hulls are used.\n"},
	};
	CDmeNavData* e = NewNavData("settings");
	// Differs from the default 15, so a kept entry can be told from a newly filled one.
	e->m_AgentRadius.Set(0, 22.0f);
	for (const ResolveCase_t& c : cases)
	{
		e->m_nAgentNumHulls = c.m_nHulls;
		testsupport::CLogCapture log;
		e->Resolve();
		EXPECT_EQ(ArrayCounts(*e), std::vector<int>(13, c.m_nExpected)) << c.m_nHulls;
		EXPECT_EQ(log.All(), c.m_pszWarning) << c.m_nHulls;
		if (c.m_nExpected == 3)
		{
			// Growing from 1 to 3 keeps entry 0 at 22 and fills entries 1 and 2 from the default
			// hull, hence 15 at entry 2.
			EXPECT_EQ(e->m_AgentRadius[0], 22.0f);
			EXPECT_EQ(e->m_AgentRadius[2], 15.0f);
			EXPECT_EQ(e->m_AgentMaxSlope[2], 50);
			EXPECT_TRUE(e->m_AgentEnabled[2]);
		}
	}
}

TEST_F(DmeNavDataTest, ParametersToTheElementAndBack)
{
	CNavGenParams p = GetProjectDefaultNavGenParams();
	// Must be off: with project defaults on and no preset, the way back would yield the default
	// hull list instead of these three.
	p.m_bUseProjectDefaults = false;
	p.m_flCellSize = 3.5f;
	p.m_nVertsPerPoly = 6;
	p.m_nEdgeMaxLen = 900;
	p.m_sAgentHullsZDataOverride.Set("");
	// Makes the three hulls alike first; the edits after it give hulls 1 and 2 different values,
	// so a mixed-up index would show.
	SetUniformHulls(p, 3, GetProjectDefaultNavGenHull());
	p.m_Hulls[1].m_flRadius = 30.0f;
	p.m_Hulls[2].m_nMaxSlope = 10;
	p.m_Hulls[2].m_flFlowMapNodeMaxRadius = 99.0f;
	CDmeNavData* e = NewNavData();
	CopyNavGenParamsToElement(p, *e);
	EXPECT_EQ(e->m_nAgentNumHulls.Get(), 3);
	EXPECT_EQ(ArrayCounts(*e), std::vector<int>(13, 3));
	EXPECT_EQ(e->m_flCellSize.Get(), 3.5f);
	EXPECT_EQ(e->m_nVertsPerPoly.Get(), 6);
	EXPECT_EQ(e->m_nEdgeMaxLen.Get(), 900);
	EXPECT_EQ(e->m_AgentRadius[1], 30.0f);
	EXPECT_EQ(e->m_AgentMaxSlope[2], 10);

	CNavGenParams back;
	// Starts at a non-zero value so that the check below proves the copy resets it.
	back.m_nFurtherFlag = 1;
	CopyNavGenParamsFromElement(*e, back);
	EXPECT_EQ(back.m_nFurtherFlag, 0);
	EXPECT_FALSE(back.m_bUseProjectDefaults);
	EXPECT_TRUE(back.ScalarsEqual(p));
	ASSERT_EQ(back.m_Hulls.Count(), 3);
	EXPECT_EQ(back.m_Hulls[1].m_flRadius, 30.0f);
	EXPECT_EQ(back.m_Hulls[2].m_nMaxSlope, 10);
	// The element has no flow-map fields.
	EXPECT_EQ(back.m_Hulls[2].m_flFlowMapNodeMaxRadius, 0.0f);
}

// Arrays shorter than the hull count (a map file that lost entries) give the default hull's values for the rest.
TEST_F(DmeNavDataTest, MissingArrayEntriesTakeTheDefaultHull)
{
	CDmeNavData* e = NewNavData();
	// Otherwise the arrays would not be consulted for the hull list.
	e->m_bUseProjectDefaults = false;
	// Resolve is deliberately not called, as it would lengthen the arrays. The radius array keeps
	// one entry for two hulls: hull 0 reads 5, hull 1 falls back to 15. The height array is empty,
	// so even hull 0 takes the default 71.
	e->m_nAgentNumHulls = 2;
	e->m_AgentRadius.Set(0, 5.0f);
	e->m_AgentHeight.RemoveAll();
	CNavGenParams p;
	CopyNavGenParamsFromElement(*e, p);
	ASSERT_EQ(p.m_Hulls.Count(), 2);
	EXPECT_EQ(p.m_Hulls[0].m_flRadius, 5.0f);
	EXPECT_EQ(p.m_Hulls[1].m_flRadius, 15.0f);
	EXPECT_EQ(p.m_Hulls[0].m_flHeight, 71.0f);
	EXPECT_EQ(p.m_Hulls[1].m_nBorderErosion, -1);
}

TEST_F(DmeNavDataTest, HullCountsOutsideTheRangeFromTheElement)
{
	CDmeNavData* e = NewNavData("big");
	e->m_bUseProjectDefaults = false;
	// A negative count gives no hulls and, unlike one that is too large, no warning.
	e->m_nAgentNumHulls = -7;
	CNavGenParams p;
	{
		testsupport::CLogCapture log;
		CopyNavGenParamsFromElement(*e, p);
		EXPECT_EQ(p.m_Hulls.Count(), 0);
		EXPECT_EQ(log.All(), "");
	}
	// The same limit and message as in Resolve, reached here without calling it. The count has to
	// be clamped before hulls are made from it.
	e->m_nAgentNumHulls = 2000000000;
	{
		testsupport::CLogCapture log;
		CopyNavGenParamsFromElement(*e, p);
		EXPECT_EQ(p.m_Hulls.Count(), 1024);
		EXPECT_EQ(log.All(), "CDmeNavData 'big': settingsAgentNumHulls 2000000000 is above 1024; 1024 hulls are used.\n");
	}
}

// With the project defaults asked for and no preset, the hull list is the project default list.
TEST_F(DmeNavDataTest, FromTheElementWithProjectDefaultsTakesTheDefaultHulls)
{
	CDmeNavData* e = NewNavData();
	// Three resolved hulls in the element, so a result of one hull can only come from the project
	// default list.
	e->m_nAgentNumHulls = 3;
	e->Resolve();
	e->m_AgentHullsZDataOverride.Set("scripts/ignored.zdata");
	CNavGenParams p;
	CopyNavGenParamsFromElement(*e, p);
	EXPECT_EQ(p.m_Hulls.Count(), 1);
	// The override path is still copied, although the hull list doesn't come from it.
	EXPECT_STREQ(p.m_sAgentHullsZDataOverride.Get(), "scripts/ignored.zdata");
}
} // namespace
