// Face loops from selections of several faces: each selected face waits for the loop that takes it, the loop is cut
// to the stretch joining the selected faces on it, and faces taken by an earlier loop start none of their own.
#include "componentselectiontestsupport.h"

#include <mapdoclib/selection/polyfaceselectionset.h>

#include <string>

using namespace ComponentSelectionTest;

class SelectionFaceLoopRunsTest : public ComponentSelectionDocTest
{
};

TEST_F(SelectionFaceLoopRunsTest, SeveralSelectedFacesGiveTheLoopsOfTheirRuns)
{
	DravikMeshTest::Built_t tubeFaces, gridFaces;
	CMapMesh* tube = AddTube("tube", 8, &tubeFaces);
	CMapMesh* grid = AddGrid("grid", 4, &gridFaces);
	struct Case_t
	{
		bool m_bTube;
		std::initializer_list<int> m_Selected;
		std::vector<int> m_Expected;
	};
	// A loop cut to its selected run wins over whole loops (a face alone on its loop, a run that is the whole loop).
	const Case_t cases[] = {
		{true, {1, 4, 6}, {1, 2, 3, 4, 5, 6}},
		{true, {0, 2, 4, 6}, {0, 1, 2, 4, 5, 6, 7}},
		{true, {7, 0}, {0, 1, 2, 3, 4, 5, 6, 7}},
		{true, {5, 2, 3}, {2, 3, 4, 5}},
		{false, {1, 3}, {1, 2, 3}},
		{false, {5, 7, 13}, {5, 6, 7}},
		{false, {0, 15}, {0, 1, 2, 3, 12, 13, 14, 15}},
		{false, {1, 3, 9, 11}, {1, 2, 3, 9, 10, 11}},
		{false, {6, 4, 14}, {4, 5, 6}},
	};
	for (const Case_t& c : cases)
	{
		std::string what = c.m_bTube ? "tube" : "grid";
		for (int i : c.m_Selected)
			what += " " + std::to_string(i);
		SCOPED_TRACE(what);
		const DravikMeshTest::Built_t& built = c.m_bTube ? tubeFaces : gridFaces;
		CPolyFaceSelectionSet set;
		set.SelectFaceHandles(c.m_bTube ? tube : grid, Pick(built.m_Faces, c.m_Selected), SELECTION_MODE_ADD, false);
		set.SelectLoop(SELECTION_MODE_REPLACE);
		EXPECT_EQ(IndicesOf(set, built.m_Faces), c.m_Expected);
	}
}
