// Displacement grid tables: the quadtree links, leaf fans, node counts and side alignment of each power.
#include <gtest/gtest.h>

#include <zmftozmap/dispgridtables.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{
// Vertices are numbered row by row, so on power 2, with five to a side, (4, 2) is 2 * 5 + 4 = 14.
int DispGridIndex(const DispGridTables_t& t, int x, int y)
{
	return y * t.sideVertexCount + x;
}

// Turns a position into a pair, so that gtest can compare both coordinates at once and print them
// when they differ.
std::pair<int, int> DispGridPair(DispGridPos_t p)
{
	return {p.x, p.y};
}

// A failed build is reported by a non-fatal check and the tables are still returned, so the
// caller's own checks run on whatever was filled in.
std::unique_ptr<DispGridTables_t> DispGridBuilt(int power)
{
	auto tables = std::make_unique<DispGridTables_t>();
	EXPECT_TRUE(BuildDispGridTables(*tables, power));
	return tables;
}
} // namespace

TEST(DispGridTables, SizesAndCountsFollowThePower)
{
	struct Case_t
	{
		int m_nPower;
		// Entry m is the node count of a quadtree m levels shallower: power 3 has 1 + 4 + 16 = 21
		// nodes, then 1 + 4 = 5, then the root alone, then 0 where no level is left.
		int m_nCounts[4];
		int m_nTriangles;
		int m_nVertices;
		int m_nHalf;
	};
	// The sizes follow from the cells per side. Power 3 has 8: 8 * 8 * 2 = 128 triangles, 9 * 9 =
	// 81 vertices and a half side of 4.
	const Case_t cases[] = {
		{2, {5, 1, 0, 0}, 32, 25, 2},
		{3, {21, 5, 1, 0}, 128, 81, 4},
		{4, {85, 21, 5, 1}, 512, 289, 8},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_nPower);
		auto t = DispGridBuilt(c.m_nPower);
		EXPECT_EQ(t->power, c.m_nPower);
		EXPECT_EQ(t->triangleCount, c.m_nTriangles);
		EXPECT_EQ(t->vertexCount, c.m_nVertices);
		EXPECT_EQ(t->cellsPerSide, 1 << c.m_nPower);
		EXPECT_EQ(t->sideVertexCount, (1 << c.m_nPower) + 1);
		EXPECT_EQ(t->halfSide, c.m_nHalf);
		EXPECT_EQ(DispGridPair(t->rootCentre), std::make_pair(c.m_nHalf, c.m_nHalf));
		for (int m = 0; m < 4; ++m)
			EXPECT_EQ(t->nodeCounts[m], c.m_nCounts[m]) << m;
		const int n = 1 << c.m_nPower;
		EXPECT_EQ(DispGridPair(t->corners[1]), std::make_pair(0, n));
		EXPECT_EQ(DispGridPair(t->corners[2]), std::make_pair(n, n));
		EXPECT_EQ(DispGridPair(t->corners[3]), std::make_pair(n, 0));

		// Every triangle of the fans is used exactly twice per cell: the fans cover each cell once.
		std::vector<int> cover(size_t(t->vertexCount), 0);
		for (int i = 0; i < t->triangleCount; ++i)
		{
			for (int k = 0; k < 3; ++k)
			{
				// These bounds are fatal checks because the index is used on the cover vector just
				// below.
				ASSERT_GE(t->leafFans[i][k], 0);
				ASSERT_LT(t->leafFans[i][k], t->vertexCount);
			}
			// The third index of a fan triangle is the centre of its fan, so counting it tells how
			// many triangles each centre has.
			++cover[size_t(t->leafFans[i][2])];
		}
		int centres = 0;
		for (int v : cover)
		{
			// A vertex is either no leaf centre at all or the centre of one whole fan of eight
			// triangles; another count would mean a torn or doubled fan.
			EXPECT_TRUE(v == 0 || v == 8);
			centres += v ? 1 : 0;
		}
		// One leaf fan spans 2 by 2 cells. Power 3 has 64 / 4 = 16 centres, and 16 fans of eight
		// give its 128 triangles.
		EXPECT_EQ(centres, n * n / 4);
	}
}

TEST(DispGridTables, PowerTwoFirstLeafFanAndRoot)
{
	auto t = DispGridBuilt(2);
	// The fan around vertex 18, which is (3, 3). The rim starts at 14 = (4, 2), and the second
	// index of each triangle is the first of the next, until the last one closes on 14 again.
	const int expectedFan[8][3] = {{14, 13, 18}, {13, 12, 18}, {12, 17, 18}, {17, 22, 18}, {22, 23, 18}, {23, 24, 18},
		{24, 19, 18}, {19, 14, 18}};
	for (int i = 0; i < 8; ++i)
	{
		for (int k = 0; k < 3; ++k)
			EXPECT_EQ(t->leafFans[i][k], expectedFan[i][k]) << i << "," << k;
	}

	// The root centre (2, 2) is vertex 2 * 5 + 2 = 12, the index used for its segment and its
	// children below.
	const DispGridVertexInfo_t& root = t->vertexInfo[DispGridIndex(*t, 2, 2)];
	EXPECT_EQ(root.m_nLevel, 1);
	EXPECT_EQ(DispGridPair(root.m_Parents[0].m_Pos), std::make_pair(4, 4));
	EXPECT_EQ(DispGridPair(root.m_Parents[1].m_Pos), std::make_pair(0, 0));
	// Side -1 marks a parent inside this grid; a border midpoint carries the number of the side it
	// looks across instead.
	EXPECT_EQ(root.m_Parents[0].m_nSide, -1);
	EXPECT_EQ(DispGridPair(root.m_ParentCentre), std::make_pair(-1, -1));
	// The root splits the diagonal from vertex 0 to vertex 24, and 12 is the middle of the two.
	EXPECT_EQ(t->segmentEnds[12][0], 0);
	EXPECT_EQ(t->segmentEnds[12][1], 24);
	// The root's dependents are the midpoints of the four grid sides, in the order +x, +y, -x, -y.
	const std::pair<int, int> dependents[4] = {{4, 2}, {2, 4}, {0, 2}, {2, 0}};
	for (int k = 0; k < 4; ++k)
		EXPECT_EQ(DispGridPair(root.m_Dependents[k].m_Pos), dependents[k]) << k;
	// Child centres lie a quarter of the side, here 1, away from the root on both axes, and go
	// round starting from the +x +y one.
	const std::pair<int, int> children[4] = {{3, 3}, {1, 3}, {1, 1}, {3, 1}};
	for (int j = 0; j < 4; ++j)
		EXPECT_EQ(DispGridPair(t->nodeChildCentres[12][j]), children[j]) << j;

	// A child centre names its parent and sits one level down.
	const DispGridVertexInfo_t& child = t->vertexInfo[DispGridIndex(*t, 3, 3)];
	EXPECT_EQ(child.m_nLevel, 2);
	EXPECT_EQ(DispGridPair(child.m_ParentCentre), std::make_pair(2, 2));
	// An edge midpoint is the middle of its edge: (4, 2) lies between (4, 0) and (4, 4).
	EXPECT_EQ(t->segmentEnds[DispGridIndex(*t, 4, 2)][0], DispGridIndex(*t, 4, 0));
	EXPECT_EQ(t->segmentEnds[DispGridIndex(*t, 4, 2)][1], DispGridIndex(*t, 4, 4));
	// The midpoint of an edge is no node centre, so it has no quadtree level and reads -1.
	EXPECT_EQ(t->vertexInfo[DispGridIndex(*t, 4, 2)].m_nLevel, -1);
}

TEST(DispGridTables, CornersAndBorderMidpointsLinkAsTheQuadtreeSays)
{
	auto t = DispGridBuilt(2);
	// (N, 0) and (0, N) take part in no diagonal: no links at all.
	for (const std::pair<int, int>& corner : {std::make_pair(4, 0), std::make_pair(0, 4)})
	{
		// An unused link is told by x = -1 in its position.
		const DispGridVertexInfo_t& info = t->vertexInfo[DispGridIndex(*t, corner.first, corner.second)];
		for (const DispGridLink_t& link : info.m_Parents)
			EXPECT_EQ(link.m_Pos.x, -1);
		for (const DispGridLink_t& link : info.m_Dependents)
			EXPECT_EQ(link.m_Pos.x, -1);
	}
	// (0, 0) and (N, N) end the root's diagonal: the root centre is their only dependent.
	for (const std::pair<int, int>& corner : {std::make_pair(0, 0), std::make_pair(4, 4)})
	{
		const DispGridVertexInfo_t& info = t->vertexInfo[DispGridIndex(*t, corner.first, corner.second)];
		EXPECT_EQ(DispGridPair(info.m_Dependents[0].m_Pos), std::make_pair(2, 2));
		for (int k = 1; k < 4; ++k)
			EXPECT_EQ(info.m_Dependents[k].m_Pos.x, -1);
	}
	// A border midpoint's second parent is the mirrored centre in the neighbouring grid, across its side.
	const DispGridVertexInfo_t& left = t->vertexInfo[DispGridIndex(*t, 0, 2)];
	EXPECT_EQ(DispGridPair(left.m_Parents[0].m_Pos), std::make_pair(2, 2));
	EXPECT_EQ(left.m_Parents[1].m_nSide, 0);
	EXPECT_EQ(DispGridPair(left.m_Parents[1].m_Pos), std::make_pair(2, 2));
	const DispGridVertexInfo_t& top = t->vertexInfo[DispGridIndex(*t, 2, 4)];
	EXPECT_EQ(top.m_Parents[1].m_nSide, 1);
	EXPECT_EQ(DispGridPair(top.m_Parents[1].m_Pos), std::make_pair(2, 1));
	// An inner midpoint has the two nodes beside it as parents.
	const DispGridVertexInfo_t& inner = t->vertexInfo[DispGridIndex(*t, 2, 3)];
	// The midpoint (2, 3) lies on the line x = 2 that the two upper leaves share, so its parents
	// are their centres to the right and left, both in this grid.
	EXPECT_EQ(DispGridPair(inner.m_Parents[0].m_Pos), std::make_pair(3, 3));
	EXPECT_EQ(DispGridPair(inner.m_Parents[1].m_Pos), std::make_pair(1, 3));
	EXPECT_EQ(inner.m_Parents[1].m_nSide, -1);
}

TEST(DispGridTables, OppositeSidesTurnWithTheOrientation)
{
	auto t = DispGridBuilt(2);
	// Walking four steps from a start ends at the other corner of the same edge: turn 0 goes from
	// (4, 0) to (4, 4), turn 2 from (0, 4) back to (0, 0).
	const std::pair<int, int> starts[4] = {{4, 0}, {0, 0}, {0, 4}, {4, 4}};
	const std::pair<int, int> steps[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
	for (int k = 0; k < 4; ++k)
	{
		EXPECT_EQ(DispGridPair(t->oppositeSideStarts[0][k]), starts[k]) << k;
		EXPECT_EQ(DispGridPair(t->oppositeSideSteps[0][k]), steps[k]) << k;
	}
	// Unturned, a side faces the start and step of the side across from it.
	for (int s = 0; s < 4; ++s)
	{
		// Sides are numbered around the grid, so the one across is two further on, wrapping at
		// four: side 3 faces (3 + 2) % 4 = 1.
		EXPECT_EQ(DispGridPair(t->oppositeSideStarts[s][0]), DispGridPair(t->sideStarts[(s + 2) % 4])) << s;
		EXPECT_EQ(DispGridPair(t->oppositeSideSteps[s][0]), DispGridPair(t->sideSteps[(s + 2) % 4])) << s;
	}
	EXPECT_EQ(DispGridPair(t->sideStarts[1]), std::make_pair(0, 4));
	EXPECT_EQ(DispGridPair(t->sideSteps[1]), std::make_pair(1, 0));
}

TEST(DispGridTables, OnlyPowersTwoToFourHaveTables)
{
	// 1 and 5 are the nearest powers outside the accepted range on either side.
	for (int power : {-1, 0, 1, 5, 8})
	{
		EXPECT_EQ(GetDispGridTables(power), nullptr) << power;
		auto t = std::make_unique<DispGridTables_t>();
		EXPECT_FALSE(BuildDispGridTables(*t, power)) << power;
		// A refused build leaves no half-filled tables behind: the first vertex has no level and
		// the triangle count is zero.
		EXPECT_EQ(t->vertexInfo[0].m_nLevel, -1);
		EXPECT_EQ(t->triangleCount, 0);
	}
	for (int power = 2; power <= 4; ++power)
	{
		const DispGridTables_t* t = GetDispGridTables(power);
		ASSERT_NE(t, nullptr);
		EXPECT_EQ(t->power, power);
		auto fresh = DispGridBuilt(power);
		// Compares the centre of the last fan triangle, index 31 on power 2, so the shared tables
		// must be filled to their end just as freshly built ones are.
		EXPECT_EQ(t->leafFans[t->triangleCount - 1][2], fresh->leafFans[fresh->triangleCount - 1][2]);
	}
}
