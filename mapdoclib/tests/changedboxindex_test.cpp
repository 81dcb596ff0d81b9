// The changed-box index of the bounds dispatch: for every watched region it finds the same first box as testing every
// box in order, whatever the boxes (a stroke, shared edges, points, huge, inverted or not finite) and the regions.
#include <mapdoclib/document/changedboxindex.h>
#include <mapdoclib/document/mapdoc.h>
#include <mathlib/boxqueries.h>

#include "mapdoctestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Regions are boxes, edges included; with bounds on, the listener hands each region's box to the dispatch.
class CIndexTestBoxListener final : public IMapBoundsListener
{
public:
	void GetWatchedRegions(CUtlVector<MapBoundsRegion_t>* out) override
	{
		for (const BoundingBox_t& box : m_Regions)
			out->AddToTail(Region(box));
	}
	bool RegionIntersects(const MapBoundsRegion_t& region, const BoundingBox_t& box) override
	{
		const BoundingBox_t r = Box(region);
		return BoxesOverlap(r.m_vMinBounds, r.m_vMaxBounds, box.m_vMinBounds, box.m_vMaxBounds);
	}
	void OnRegionChanged(const MapBoundsRegion_t& region, const BoundingBox_t& box) override
	{
		m_pCalls->push_back(std::to_string(m_nId) + ":" + std::to_string(int(Box(region).m_vMinBounds.x)) + "," +
							std::to_string(int(Box(region).m_vMinBounds.y)) + "<-" + std::to_string(int(box.m_vMinBounds.x)));
	}
	bool GetRegionBounds(const MapBoundsRegion_t& region, BoundingBox_t* out) override
	{
		if (!m_bBounds)
			return false;
		*out = Box(region);
		return true;
	}
	static MapBoundsRegion_t Region(const BoundingBox_t& box)
	{
		MapBoundsRegion_t region{};
		std::memcpy(region.m_Data, &box, sizeof(box));
		return region;
	}
	static BoundingBox_t Box(const MapBoundsRegion_t& region)
	{
		BoundingBox_t box;
		std::memcpy(&box, region.m_Data, sizeof(box));
		return box;
	}

	std::vector<BoundingBox_t> m_Regions;
	bool m_bBounds = true;
	int m_nId = 0;
	std::vector<std::string>* m_pCalls = nullptr;
};
static_assert(sizeof(BoundingBox_t) <= sizeof(MapBoundsRegion_t::m_Data), "a box fits a region");

BoundingBox_t IndexTestBox(float x0, float y0, float x1, float y1, float z0 = 0.0f, float z1 = 10.0f)
{
	BoundingBox_t box;
	box.m_vMinBounds = Vector(x0, y0, z0);
	box.m_vMaxBounds = Vector(x1, y1, z1);
	return box;
}

// A grid of n x n regions of size units from the origin.
std::vector<BoundingBox_t> IndexTestGrid(int n, float size)
{
	std::vector<BoundingBox_t> regions;
	for (int r = 0; r < n; ++r)
		for (int c = 0; c < n; ++c)
			regions.push_back(IndexTestBox(c * size, r * size, (c + 1) * size, (r + 1) * size));
	return regions;
}

std::vector<int> IndexTestAnswers(CIndexTestBoxListener& listener, const std::vector<BoundingBox_t>& boxes, bool indexed)
{
	CChangedBoxIndex index;
	index.Build(boxes.data(), int(boxes.size()));
	std::vector<int> answers;
	for (const BoundingBox_t& region : listener.m_Regions)
	{
		const MapBoundsRegion_t r = CIndexTestBoxListener::Region(region);
		answers.push_back(indexed ? index.FindFirst(&listener, r)
								  : FindFirstChangedBoxByScan(&listener, r, boxes.data(), int(boxes.size())));
	}
	return answers;
}
} // namespace

TEST(ChangedBoxIndexTest, EveryRegionFindsTheSameFirstBoxAsAScanOfAllBoxes)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct Case_t
	{
		const char* m_pWhat;
		std::vector<BoundingBox_t> m_Regions;
		std::vector<BoundingBox_t> m_Boxes;
	};
	std::vector<Case_t> cases;
	{
		// A diagonal stroke of overlapping dabs, back and forth, over 32 x 32 tiles of 256.
		Case_t c{"stroke", IndexTestGrid(32, 256.0f), {}};
		for (int k = 0; k < 300; ++k)
		{
			const float t = float(k % 150) * 54.0f + (k >= 150 ? 17.0f : 0.0f);
			c.m_Boxes.push_back(IndexTestBox(t, t, t + 40.0f, t + 40.0f));
		}
		cases.push_back(c);
	}
	{
		// Boxes whose edges lie exactly on region edges and corners, and points on them.
		Case_t c{"shared edges and points", IndexTestGrid(8, 100.0f),
			{IndexTestBox(100, 100, 200, 200), IndexTestBox(300, 0, 300, 800), IndexTestBox(400, 400, 400, 400),
				IndexTestBox(-50, -50, 0, 0), IndexTestBox(800, 800, 900, 900), IndexTestBox(799.99f, 0, 800, 1)}};
		cases.push_back(c);
	}
	{
		// Small boxes beside one that covers everything, listed after them: the small ones come first where they are.
		Case_t c{"one huge box", IndexTestGrid(16, 64.0f), {}};
		for (int k = 0; k < 20; ++k)
			c.m_Boxes.push_back(IndexTestBox(k * 50.0f, 500.0f, k * 50.0f + 5.0f, 505.0f));
		c.m_Boxes.push_back(IndexTestBox(-1e6f, -1e6f, 1e6f, 1e6f));
		c.m_Boxes.push_back(IndexTestBox(10, 10, 20, 20));
		cases.push_back(c);
	}
	{
		// Boxes no grid can hold: not a number, infinite, inverted; and boxes apart on z.
		Case_t c{"damaged boxes", IndexTestGrid(6, 100.0f),
			{IndexTestBox(250, 250, 260, 260, 20, 30), IndexTestBox(nan, 0, 10, 10), IndexTestBox(-inf, 120, inf, 130),
				IndexTestBox(350, 350, 340, 340), IndexTestBox(0, 0, 5, 5), IndexTestBox(450, 450, 460, 460)}};
		cases.push_back(c);
	}
	{
		// Regions the index cannot bound or that reach past every box.
		Case_t c{"damaged and wide regions", {}, {IndexTestBox(0, 0, 10, 10), IndexTestBox(500, 500, 510, 510)}};
		c.m_Regions = {IndexTestBox(nan, 0, 10, 10), IndexTestBox(-inf, -inf, inf, inf), IndexTestBox(-1e9f, -1e9f, 1e9f, 1e9f),
			IndexTestBox(505, 505, 2000, 2000), IndexTestBox(20, 20, 400, 400), IndexTestBox(5, 5, 4, 4)};
		cases.push_back(c);
	}
	// Point boxes give the grid cells of one unit: regions reaching to the ends of the float range still find them.
	cases.push_back(Case_t{"regions far beyond point boxes",
		{IndexTestBox(-3e38f, -3e38f, 3e38f, 3e38f), IndexTestBox(2, 2, 3e38f, 3e38f), IndexTestBox(-3e38f, 0, 1, 1),
			IndexTestBox(1e30f, 1e30f, 2e30f, 2e30f)},
		{IndexTestBox(1, 1, 1, 1), IndexTestBox(2, 2, 2, 2)}});
	cases.push_back(Case_t{"no boxes", IndexTestGrid(2, 10.0f), {}});
	cases.push_back(Case_t{"all boxes alike", IndexTestGrid(4, 10.0f),
		{IndexTestBox(15, 15, 16, 16), IndexTestBox(15, 15, 16, 16), IndexTestBox(15, 15, 16, 16)}});

	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		std::vector<std::string> calls;
		CIndexTestBoxListener listener;
		listener.m_Regions = c.m_Regions;
		listener.m_pCalls = &calls;
		const std::vector<int> scanned = IndexTestAnswers(listener, c.m_Boxes, false);
		EXPECT_EQ(IndexTestAnswers(listener, c.m_Boxes, true), scanned);
		// The cases reach boxes, not only misses.
		if (!c.m_Boxes.empty())
		{
			EXPECT_NE(std::count_if(scanned.begin(), scanned.end(), [](int b) { return b >= 0; }), 0);
		}
		// A listener that bounds nothing is scanned: the same answers.
		listener.m_bBounds = false;
		EXPECT_EQ(IndexTestAnswers(listener, c.m_Boxes, true), scanned);
	}
}

TEST(ChangedBoxIndexTest, ABoxInsideATileAndAPointOnACornerMeetTheirTiles)
{
	// One dab inside tile (1, 1) of 100-unit tiles, one on the corner shared by four tiles.
	std::vector<std::string> calls;
	CIndexTestBoxListener listener;
	listener.m_Regions = IndexTestGrid(3, 100.0f);
	listener.m_pCalls = &calls;
	const std::vector<BoundingBox_t> boxes = {IndexTestBox(120, 130, 140, 150), IndexTestBox(200, 200, 200, 200)};
	EXPECT_EQ(IndexTestAnswers(listener, boxes, true), (std::vector<int>{-1, -1, -1, -1, 0, 1, -1, 1, 1}));
}

namespace
{
class ChangedBoundsDispatchTest : public MapDocTest
{
};
} // namespace

TEST_F(ChangedBoundsDispatchTest, ListenersHearOfTheFirstBoxOfEachRegionInTheirOrderWithOrWithoutBounds)
{
	NewDocument();
	std::vector<std::string> calls;
	CIndexTestBoxListener bounded;
	CIndexTestBoxListener scanned;
	bounded.m_nId = 1;
	scanned.m_nId = 2;
	scanned.m_bBounds = false;
	for (CIndexTestBoxListener* listener : {&bounded, &scanned})
	{
		listener->m_Regions = IndexTestGrid(3, 100.0f);
		listener->m_pCalls = &calls;
		m_pDoc->AddBoundsListener(listener);
	}
	m_pDoc->RecordChangedBounds(IndexTestBox(250, 250, 260, 260));
	m_pDoc->RecordChangedBounds(IndexTestBox(120, 130, 140, 150));
	m_pDoc->RecordChangedBounds(IndexTestBox(100, 100, 100, 100, 0, 0));
	CMapDoc::DispatchChangedBounds(m_pDoc.get());
	const std::vector<std::string> once = {"0,0<-100", "100,0<-100", "0,100<-100", "100,100<-120", "200,200<-250"};
	std::vector<std::string> expected;
	for (const char* id : {"1:", "2:"})
		for (const std::string& call : once)
			expected.push_back(id + call);
	EXPECT_EQ(calls, expected);
	// The boxes are forgotten once told.
	calls.clear();
	CMapDoc::DispatchChangedBounds(m_pDoc.get());
	EXPECT_TRUE(calls.empty());
	m_pDoc->RemoveBoundsListener(&bounded);
	m_pDoc->RemoveBoundsListener(&scanned);
}
