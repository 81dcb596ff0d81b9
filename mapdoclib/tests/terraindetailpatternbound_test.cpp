// The detail-object pattern's size: every point becomes a placed node, so a spacing whose sides each pass the grid
// bound but whose whole pattern would run to millions of nodes lays no pattern, with a warning naming the feature.
#include "smartproptestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraindetailobjects.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct DetailBoundCase_t
{
	const char* m_pWhat;
	float m_flWidth;
	float m_flHeight;
	float m_flSpacing;
	bool m_bAccepted;
	int32 m_nPointsX;
	int32 m_nPointsY;
};

const DetailBoundCase_t s_DetailBoundCases[] = {
	{"default spacing", 1000.0f, 1000.0f, 64.0f, true, 15, 15},
	{"narrower than the spacing", 30.0f, 1000.0f, 64.0f, true, 0, 0},
	{"the whole bound", 65536.0f, 65536.0f, 64.0f, true, 1024, 1024},
	{"long and thin within the bound", 1048576.0f, 64.0f, 64.0f, true, 16384, 1},
	{"one row more than the bound", 65536.0f, 65600.0f, 64.0f, false, 0, 0},
	{"each side fine, the whole too large", 1000.0f, 1000.0f, 0.5f, false, 0, 0},
	{"a side beyond the grid", 1000.0f, 1000.0f, 0.01f, false, 0, 0},
	{"no number", std::numeric_limits<float>::quiet_NaN(), 1000.0f, 64.0f, true, 0, 0},
};

class TerrainDetailPatternBoundTest : public SmartPropDocTest
{
protected:
	void SetUp() override
	{
		SmartPropDocTest::SetUp();
		NewDocument();
	}
};
} // namespace

TEST(TerrainDetailPatternBound, PatternCountsBoundEachSideAndTheWhole)
{
	for (const DetailBoundCase_t& c : s_DetailBoundCases)
	{
		int32 nx = -1;
		int32 ny = -1;
		EXPECT_EQ(TerrainDetailPatternCounts(c.m_flWidth, c.m_flHeight, c.m_flSpacing, &nx, &ny), c.m_bAccepted)
			<< c.m_pWhat;
		EXPECT_EQ(nx, c.m_nPointsX) << c.m_pWhat;
		EXPECT_EQ(ny, c.m_nPointsY) << c.m_pWhat;
	}
}

TEST_F(TerrainDetailPatternBoundTest, ASpacingWhosePatternIsTooLargePlacesNothingAndWarns)
{
	auto* terrain = static_cast<CMapTerrain*>(AddNode("terrain", nullptr, "CMapTerrain"));
	terrain->SetScales(Vector(1000, 1000, 100));
	auto* detail = dynamic_cast<CMapTerrainDetail*>(MakeNode("CMapTerrainDetail", "detail"));
	ASSERT_NE(detail, nullptr);
	detail->SetDisplayName("Pebbles");
	m_pDoc->AddObject(detail, terrain);
	ASSERT_EQ(detail->GetPointCountX(), 15);

	// 2,000 points a side pass the side bound but would make four million nodes.
	testsupport::CLogCapture log;
	EXPECT_TRUE(detail->SetObjectSpacing(0.5f));
	EXPECT_EQ(detail->GetPointCountX(), 0);
	EXPECT_EQ(detail->GetPointCountY(), 0);
	EXPECT_EQ(detail->GetPoints().Count(), 0);
	CUtlVector<CMapNode*> placed;
	ASSERT_NE(detail->GetBlockSet(), nullptr);
	detail->GetBlockSet()->CollectPlacedNodes(&placed);
	EXPECT_EQ(placed.Count(), 0);
	EXPECT_TRUE(log.Contains("Detail objects \"Pebbles\": a pattern of 2000 x 2000 points")) << log.All();

	// A usable spacing brings the pattern back.
	EXPECT_TRUE(detail->SetObjectSpacing(50.0f));
	EXPECT_EQ(detail->GetPointCountX(), 20);
	placed.RemoveAll();
	detail->GetBlockSet()->CollectPlacedNodes(&placed);
	EXPECT_EQ(placed.Count(), 400);
}
