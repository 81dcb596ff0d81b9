// Vertex loops from selections of several vertices: every edge joining two selected vertices of a mesh gives its
// loop, and the loops' vertices are taken in the order of the selected pairs, so the items come out in a fixed order.
#include "componentselectiontestsupport.h"

#include <mapdoclib/selection/polyvertexselectionset.h>

#include <string>

using namespace ComponentSelectionTest;

class SelectionVertexLoopRunsTest : public ComponentSelectionDocTest
{
};

TEST_F(SelectionVertexLoopRunsTest, SeveralSelectedVerticesGiveTheLoopsOfTheirEdgesInPairOrder)
{
	DravikMeshTest::Built_t tubeBuilt, gridBuilt;
	CMapMesh* tube = AddTube("tube", 8, &tubeBuilt);
	CMapMesh* grid = AddGrid("grid", 4, &gridBuilt);
	struct Case_t
	{
		bool m_bTube;
		std::initializer_list<int> m_Selected;
		std::vector<int> m_Expected;
	};
	// Grid vertex (x, y) is y * 5 + x; tube bottom vertex i, top vertex 8 + i. A square of four selected vertices
	// closes on itself; vertices joined by no edge give nothing, so replacing leaves the set empty.
	const Case_t cases[] = {
		{false, {11, 12}, {14, 13, 12, 11, 10}},
		{false, {12, 11}, {14, 13, 12, 11, 10}},
		{false, {6, 7, 12}, {9, 8, 7, 6, 5, 2, 12, 17, 22}},
		{false, {12, 7, 6}, {2, 7, 12, 17, 22, 9, 8, 6, 5}},
		{false, {6, 7, 11, 12}, {7, 6, 12, 11}},
		{false, {0, 1, 5}, {0, 1, 5, 10, 15, 20, 21, 22, 23, 24, 19, 14, 9, 4, 3, 2}},
		{false, {2, 7, 12, 17, 22}, {2, 7, 12, 17, 22}},
		{false, {0, 24, 12}, {}},
		{false, {18, 13, 8, 3, 4, 9}, {3, 8, 13, 18, 23, 9, 7, 6, 5, 4, 2, 1, 0, 10, 15, 20, 21, 22, 24, 19, 14}},
		{true, {0, 1}, {0, 1, 7, 6, 5, 4, 3, 2}},
		{true, {3, 11}, {3, 11}},
		{true, {5, 4, 12}, {4, 5, 3, 2, 1, 0, 7, 6, 12}},
		{true, {0, 2, 4, 6}, {}},
	};
	for (const Case_t& c : cases)
	{
		std::string what = c.m_bTube ? "tube" : "grid";
		for (int i : c.m_Selected)
			what += " " + std::to_string(i);
		SCOPED_TRACE(what);
		const DravikMeshTest::Built_t& built = c.m_bTube ? tubeBuilt : gridBuilt;
		CPolyVertexSelectionSet set;
		set.SelectVertexHandles(c.m_bTube ? tube : grid, Pick(built.m_Vertices, c.m_Selected), SELECTION_MODE_ADD);
		set.SelectLoop(SELECTION_MODE_REPLACE);
		EXPECT_EQ(OrderedIndicesOf(set, built.m_Vertices), c.m_Expected);
	}
}
