// The cell grid: numbering of cells, vertices and edges of a 3 x 2 grid, adjacency, remapping between sizes and the
// layout announcements to its listener.
#include <gtest/gtest.h>

#include <mapdoclib/tiles/tilegriddata.h>
#include <plinth0/utlvector.h>

#include <string>
#include <vector>

namespace
{
// The index tests leave the cell size at zero, because numbering, adjacency and remapping come
// from the dimensions alone. No listener is attached here.
CTileGridData TileGridDataMake(int width, int height, float cellX = 0.0f, float cellY = 0.0f)
{
	CTileGridData grid;
	grid.SetDimensions(width, height);
	grid.SetCellSize({cellX, cellY});
	return grid;
}

// Turns a C array into a vector so that one EXPECT_EQ compares length, values and order. A count
// of 0 gives an empty vector.
std::vector<int> TileGridDataList(const int* values, int count)
{
	return std::vector<int>(values, values + count);
}

// Records every announcement as text, in order.
class CTileGridDataJournal : public IGridData
{
public:
	void OnGridLayoutChanging() override { m_Calls.push_back("changing"); }
	void OnCellCountChanged(int count) override { m_Calls.push_back("cells " + std::to_string(count)); }
	void OnVertexCountChanged(int count) override { m_Calls.push_back("vertices " + std::to_string(count)); }
	void OnEdgeCountChanged(int count) override { m_Calls.push_back("edges " + std::to_string(count)); }
	void OnDimensionsChanged(int w, int h) override
	{
		m_Calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
	}
	// The source grid is identified by its listener, not by itself, so m_pExpectedSource must be
	// set to that listener before the copy. A different pointer is recorded as "other".
	void OnGridDataCopied(IGridData* from, bool changed) override
	{
		m_Calls.push_back(std::string("copied ") + (from == m_pExpectedSource ? "source" : "other") +
						  (changed ? " changed" : " same"));
	}
	std::vector<std::string> m_Calls;
	IGridData* m_pExpectedSource = nullptr;
};
} // namespace

// Cells are W*H = 6, vertices (W+1)*(H+1) = 12 and edges H*(2W+1)+W = 2*7+3 = 17, which makes 16
// the last valid edge. The same formulas give a 0 x 0 grid one vertex.
TEST(TileGridData, CountsOfThreeByTwo)
{
	const CTileGridData grid = TileGridDataMake(3, 2);
	EXPECT_EQ(grid.GetCellCount(), 6);
	EXPECT_EQ(grid.GetVertexCount(), 12);
	EXPECT_EQ(grid.GetEdgeCount(), 17);
	EXPECT_TRUE(grid.IsValidEdgeIndex(16));
	EXPECT_FALSE(grid.IsValidEdgeIndex(17));
	EXPECT_FALSE(grid.IsValidCellIndex(6));
	EXPECT_FALSE(grid.IsValidCellIndex(-1));
	const CTileGridData empty;
	EXPECT_EQ(empty.GetCellCount(), 0);
	EXPECT_EQ(empty.GetVertexCount(), 1);
	EXPECT_EQ(empty.GetEdgeCount(), 0);
}

TEST(TileGridData, EdgeNumberingOfThreeByTwo)
{
	// Every edge of the 3 x 2 grid: the cell it decodes to, its side, and its two end vertices.
	const CTileGridData grid = TileGridDataMake(3, 2);
	// A row holds 2W+1 = 7 edges: for column x, 2x is the -X side (3) and 2x+1 the -Y side (0),
	// and the seventh closes the row. The W edges of the +Y border come after all rows. Side 1 of
	// cell (2, 1) is therefore 7+6 = 13.
	const struct
	{
		int m_nEdge, m_nX, m_nY, m_nSide, m_nV0, m_nV1;
	} cases[] = {
		{0, 0, 0, 3, 0, 4},
		{1, 0, 0, 0, 0, 1},
		{2, 1, 0, 3, 1, 5},
		{3, 1, 0, 0, 1, 2},
		{5, 2, 0, 0, 2, 3},
		{6, 2, 0, 1, 3, 7},   // the +X side of cell (2, 0) closes row 0
		{7, 0, 1, 3, 4, 8},   // row 1 starts with the -X side of cell (0, 1)
		{13, 2, 1, 1, 7, 11}, // last edge of row 1
		{14, 0, 1, 2, 8, 9},  // the +Y row
		{16, 2, 1, 2, 10, 11},
	};
	for (const auto& c : cases)
	{
		// None of the expected values is -9, so an output that DecodeEdge leaves unwritten shows
		// as a mismatch.
		int x = -9, y = -9, side = -9;
		ASSERT_TRUE(grid.DecodeEdge(c.m_nEdge, &x, &y, &side)) << c.m_nEdge;
		EXPECT_EQ(x, c.m_nX) << c.m_nEdge;
		EXPECT_EQ(y, c.m_nY) << c.m_nEdge;
		EXPECT_EQ(side, c.m_nSide) << c.m_nEdge;
		EXPECT_EQ(grid.GetEdgeIndex(c.m_nX, c.m_nY, c.m_nSide), c.m_nEdge) << "round trip of " << c.m_nEdge;
		int ends[2];
		grid.GetEdgeVertices(c.m_nEdge, ends);
		EXPECT_EQ(ends[0], c.m_nV0) << c.m_nEdge;
		EXPECT_EQ(ends[1], c.m_nV1) << c.m_nEdge;
	}
	int ends[2] = {0, 0};
	grid.GetEdgeVertices(17, ends);
	EXPECT_EQ(TileGridDataList(ends, 2), (std::vector<int>{-1, -1}));
	grid.GetEdgeCells(-1, ends);
	EXPECT_EQ(TileGridDataList(ends, 2), (std::vector<int>{-1, -1}));
	grid.GetEdgeCells(6, ends);
	EXPECT_EQ(TileGridDataList(ends, 2), (std::vector<int>{2, -1})) << "nothing beyond the +X border";
	// The cell that the edge decodes to comes first and the one across it second: edge 2 is the -X
	// side of cell 1 with cell 0 beyond it.
	grid.GetEdgeCells(2, ends);
	EXPECT_EQ(TileGridDataList(ends, 2), (std::vector<int>{1, 0}));
	grid.GetEdgeCells(8, ends);
	EXPECT_EQ(TileGridDataList(ends, 2), (std::vector<int>{3, 0}));
}

// An edge between two cells has one index whichever cell names it. Side 2 of (1, 0) is side 0 of
// (1, 1), so both give 7+2+1 = 10.
TEST(TileGridData, EdgeIndexBorderForms)
{
	const CTileGridData grid = TileGridDataMake(3, 2);
	const struct
	{
		int m_nX, m_nY, m_nSide, m_nEdge;
	} cases[] = {
		{3, 0, 3, 6},   // (W, y, 3): the last edge of row y
		{3, 1, 3, 13},
		{0, 2, 0, 14},  // (x, H, 0): H(2W+1) + x
		{2, 2, 0, 16},
		{3, 2, 0, -1},  // (W, H, side) is none for every side
		{3, 2, 1, -1},
		{3, 2, 2, -1},
		{3, 2, 3, -1},
		{3, 0, 1, -1},  // x = W only with side 3
		{0, 2, 2, -1},  // y = H only with side 0
		{-1, 0, 0, -1},
		{0, 0, 4, -1},
		{0, 0, -1, -1},
		{1, 1, 2, 15},  // the +Y side of a top-row cell is in the +Y row
		{1, 0, 2, 10},  // otherwise it is the -Y side of the cell above
		{0, 0, 1, 2},   // the +X side is the -X side of the next cell
	};
	for (const auto& c : cases)
		EXPECT_EQ(grid.GetEdgeIndex(c.m_nX, c.m_nY, c.m_nSide), c.m_nEdge) << c.m_nX << "," << c.m_nY << "," << c.m_nSide;
}

TEST(TileGridData, VertexAndCellAdjacency)
{
	const CTileGridData grid = TileGridDataMake(3, 2);
	// Edges are ordered by direction from the vertex: +X, +Y, -X, -Y. Cells go by quadrant,
	// starting between +X and +Y and turning the same way. Places are fixed, so a direction that
	// leaves the grid holds -1 instead of closing the gap. From vertex (0, 1) that gives 8, 7,
	// none, 0.
	const struct
	{
		int m_nX, m_nY;
		std::vector<int> m_Edges;
		std::vector<int> m_Cells;
	} vertexCases[] = {
		{2, 0, {5, 4, 3, -1}, {2, 1, -1, -1}},
		{0, 1, {8, 7, -1, 0}, {3, -1, -1, 0}},
		{3, 2, {-1, -1, 16, 13}, {-1, -1, 5, -1}},
		{3, 0, {-1, 6, 5, -1}, {-1, 2, -1, -1}},
		{0, 2, {14, -1, -1, 7}, {-1, -1, -1, 3}},
	};
	for (const auto& c : vertexCases)
	{
		const int vertex = grid.GetVertexIndex(c.m_nX, c.m_nY);
		int edges[4], cells[4];
		grid.GetVertexEdges(vertex, edges);
		grid.GetVertexCells(vertex, cells);
		EXPECT_EQ(TileGridDataList(edges, 4), c.m_Edges) << c.m_nX << "," << c.m_nY;
		EXPECT_EQ(TileGridDataList(cells, 4), c.m_Cells) << c.m_nX << "," << c.m_nY;
	}

	// Cell 4 is (1, 1). Its corners run round from the lowest one: (1, 1), (2, 1), (2, 2), (1, 2).
	// Its edges are listed by side number, 0 to 3.
	int four[4];
	grid.GetCellVertices(4, four);
	EXPECT_EQ(TileGridDataList(four, 4), (std::vector<int>{5, 6, 10, 9}));
	grid.GetCellEdges(4, four);
	EXPECT_EQ(TileGridDataList(four, 4), (std::vector<int>{10, 11, 15, 9}));
	grid.GetCellEdges(2, four);
	EXPECT_EQ(TileGridDataList(four, 4), (std::vector<int>{5, 6, 12, 4}));

	// The eight places turn from +X through +Y and -X to the +X-Y diagonal. Cell 4 lies in the
	// last row, so its three +Y places are -1, while the row below gives 0, 1, 2.
	int eight[8];
	grid.GetCellNeighbors(0, eight);
	EXPECT_EQ(TileGridDataList(eight, 8), (std::vector<int>{1, 4, 3, -1, -1, -1, -1, -1}));
	grid.GetCellNeighbors(4, eight);
	EXPECT_EQ(TileGridDataList(eight, 8), (std::vector<int>{5, -1, -1, -1, 3, 0, 1, 2}));
	grid.GetCellNeighbors(6, eight);
	EXPECT_EQ(TileGridDataList(eight, 8), (std::vector<int>(8, -1)));
	grid.GetVertexNeighbors(5, eight);
	EXPECT_EQ(TileGridDataList(eight, 8), (std::vector<int>{6, 10, 9, 8, 4, 0, 1, 2}));
	grid.GetVertexNeighbors(12, eight);
	EXPECT_EQ(TileGridDataList(eight, 8), (std::vector<int>(8, -1)));
	grid.GetVertexNeighbors(-1, eight);
	EXPECT_EQ(TileGridDataList(eight, 8), (std::vector<int>(8, -1)));
}

TEST(TileGridData, CoordinatesAndPositions)
{
	const CTileGridData grid = TileGridDataMake(3, 2, 64.0f, 32.0f);
	EXPECT_EQ(grid.GetCellIndex(2, 1), 5);
	// Plain arithmetic would make (3, 0) index 3, a valid cell of the next row, so each coordinate
	// has to be checked by itself.
	EXPECT_EQ(grid.GetCellIndex(3, 0), -1);
	EXPECT_EQ(grid.GetCellIndex(0, 2), -1);
	EXPECT_EQ(grid.GetVertexIndex(3, 2), 11);
	EXPECT_EQ(grid.GetVertexIndex(4, 0), -1);
	int x, y;
	grid.GetCellCoord(5, &x, &y);
	EXPECT_EQ(x, 2);
	EXPECT_EQ(y, 1);
	// Centres lie half a cell in: cell 5 is (2, 1), hence 2.5*64 = 160 and 1.5*32 = 48. Vertices
	// use whole steps.
	const Vec2D<float> centre = grid.GetCellCenter(5);
	EXPECT_FLOAT_EQ(centre.x, 160.0f);
	EXPECT_FLOAT_EQ(centre.y, 48.0f);
	const Vec2D<float> corner = grid.GetVertexPosition(11);
	EXPECT_FLOAT_EQ(corner.x, 192.0f);
	EXPECT_FLOAT_EQ(corner.y, 64.0f);
}

TEST(TileGridData, CellsTouchingVerticesAscendingWithoutRepeats)
{
	const CTileGridData grid = TileGridDataMake(3, 2);
	// Vertex 5 touches cells 0, 1, 3 and 4, which already include the one cell of vertex 0.
	// Vertices 11 and 3 reach cells 5 and 2 in that order, so {2, 5} shows the sorting. Indices
	// outside the grid add nothing.
	const struct
	{
		std::vector<int> m_Vertices;
		std::vector<int> m_Cells;
	} cases[] = {
		{{0, -1, 0}, {0}},
		{{5, 0}, {0, 1, 3, 4}},
		{{11, 3}, {2, 5}},
		{{-1, 99}, {}},
		{{}, {}},
	};
	for (const auto& c : cases)
	{
		CUtlVector<int> vertices;
		for (int v : c.m_Vertices)
			vertices.AddToTail(v);
		CUtlVector<int> out;
		out.AddToTail(77); // the list is emptied first
		grid.GetCellsTouchingVertices(vertices, &out);
		EXPECT_EQ(TileGridDataList(out.Base(), out.Count()), c.m_Cells);
	}
}

// Remapping keeps the grids centred on each other: half the size difference, (output - input) / 2,
// is added to the coordinate, and the result is clamped to the output grid.
TEST(TileGridData, RemapBetweenSizes)
{
	const CTileGridData wide = TileGridDataMake(8, 1);
	const CTileGridData narrow = TileGridDataMake(4, 1);
	// 8 wide to 4 wide: shift -2, columns 0 and 1 to 0, 2..5 to 0..3, 6 and 7 to 3.
	const int toNarrow[8] = {0, 0, 0, 1, 2, 3, 3, 3};
	for (int column = 0; column < 8; ++column)
		EXPECT_EQ(CTileGridData::RemapCellIndex(column, wide, narrow), toNarrow[column]) << column;
	for (int column = 0; column < 4; ++column)
		EXPECT_EQ(CTileGridData::RemapCellIndex(column, narrow, wide), column + 2) << column;

	// An odd difference truncates towards zero both ways.
	const CTileGridData three = TileGridDataMake(3, 1);
	const CTileGridData six = TileGridDataMake(6, 1);
	EXPECT_EQ(CTileGridData::RemapCellIndex(0, three, six), 1);
	EXPECT_EQ(CTileGridData::RemapCellIndex(1, six, three), 0);
	EXPECT_EQ(CTileGridData::RemapCellIndex(4, six, three), 2);
	EXPECT_EQ(CTileGridData::RemapCellIndex(0, three, CTileGridData()), -1) << "an empty output grid";

	// Rows shift as columns do; vertices clamp to the lattice.
	const CTileGridData tall = TileGridDataMake(2, 6);
	const CTileGridData square = TileGridDataMake(2, 2);
	// Six rows to two shifts by -2. Cell row 3 becomes 1; vertex row 6 becomes 4 and is clamped to
	// 2, since vertex rows run up to H and not H-1.
	EXPECT_EQ(CTileGridData::RemapCellIndex(tall.GetCellIndex(1, 3), tall, square), square.GetCellIndex(1, 1));
	EXPECT_EQ(CTileGridData::RemapVertexIndex(tall.GetVertexIndex(2, 6), tall, square), square.GetVertexIndex(2, 2));
	EXPECT_EQ(CTileGridData::RemapVertexIndex(tall.GetVertexIndex(0, 2), tall, square), square.GetVertexIndex(0, 0));
	EXPECT_EQ(CTileGridData::RemapVertexIndex(square.GetVertexIndex(1, 1), square, tall), tall.GetVertexIndex(1, 3));
}

// The cell an edge decodes to is shifted and clamped like any other. If that pulls it back from
// beyond the +X border, its -X side has to become +X, or the edge would move one column inwards:
// (7, 1, 3) goes to column 5, then to 3 with side 1.
TEST(TileGridData, RemapEdgesFlipSidesAtTheBorder)
{
	const CTileGridData wide = TileGridDataMake(8, 2);
	const CTileGridData narrow = TileGridDataMake(4, 2);
	const struct
	{
		int m_nX, m_nY, m_nSide;
		int m_nToX, m_nToY, m_nToSide;
	} cases[] = {
		{3, 0, 0, 1, 0, 0}, // inside: just shifted
		{0, 0, 3, 0, 0, 3}, // clamped to column 0 and still its -X side
		{1, 1, 0, 0, 1, 0},
		{7, 1, 3, 3, 1, 1}, // falls off the +X border: the -X side becomes the +X side of the last column
		{7, 0, 1, 3, 0, 1},
		{7, 1, 2, 3, 1, 2},
	};
	for (const auto& c : cases)
	{
		const int edge = wide.GetEdgeIndex(c.m_nX, c.m_nY, c.m_nSide);
		ASSERT_GE(edge, 0);
		EXPECT_EQ(CTileGridData::RemapEdgeIndex(edge, wide, narrow), narrow.GetEdgeIndex(c.m_nToX, c.m_nToY, c.m_nToSide))
			<< c.m_nX << "," << c.m_nY << "," << c.m_nSide;
	}
	// Rows: 2 high to 4 high shifts by one row; 4 high back to 2 shifts the other way and clamps at the top.
	const CTileGridData high = TileGridDataMake(4, 4);
	// In the 2-high grid (0, 2, 0) is the +Y side of row 1. One row up it is the +Y side of row 2,
	// which the 4-high grid numbers as the -Y side of row 3.
	EXPECT_EQ(CTileGridData::RemapEdgeIndex(narrow.GetEdgeIndex(0, 2, 0), narrow, high), high.GetEdgeIndex(0, 3, 0));
	EXPECT_EQ(CTileGridData::RemapEdgeIndex(high.GetEdgeIndex(0, 3, 0), high, narrow), narrow.GetEdgeIndex(0, 1, 2))
		<< "clamped at the +Y border: the -Y side becomes the +Y side";
	EXPECT_EQ(CTileGridData::RemapEdgeIndex(high.GetEdgeIndex(2, 2, 0), high, narrow), narrow.GetEdgeIndex(2, 1, 0));
	EXPECT_EQ(CTileGridData::RemapEdgeIndex(99, narrow, high), -1);
}

TEST(TileGridData, AnnouncementsInOrder)
{
	CTileGridDataJournal journal;
	CTileGridData grid;
	grid.SetListener(&journal);
	EXPECT_EQ(journal.m_Calls, (std::vector<std::string>{"cells 0", "vertices 1", "edges 0", "size 0x0"}))
		<< "a new listener hears the current counts without a layout change";
	journal.m_Calls.clear();

	EXPECT_TRUE(grid.SetDimensions(3, 2));
	EXPECT_EQ(journal.m_Calls,
		(std::vector<std::string>{"changing", "cells 6", "vertices 12", "edges 17", "size 3x2"}));
	journal.m_Calls.clear();
	EXPECT_FALSE(grid.SetDimensions(3, 2));
	EXPECT_TRUE(journal.m_Calls.empty()) << "unchanged dimensions tell nobody";

	grid.SetListener(&journal);
	EXPECT_TRUE(journal.m_Calls.empty()) << "the same listener again hears nothing";

	CTileGridDataJournal second;
	grid.SetListener(&second);
	// The replaced listener is told zero for everything, even vertices, where an empty grid would
	// report 1. That lets it drop all its data.
	EXPECT_EQ(journal.m_Calls, (std::vector<std::string>{"cells 0", "vertices 0", "edges 0", "size 0x0"}));
	EXPECT_EQ(second.m_Calls, (std::vector<std::string>{"cells 6", "vertices 12", "edges 17", "size 3x2"}));
	second.m_Calls.clear();

	grid.BroadcastDimensions();
	EXPECT_EQ(second.m_Calls,
		(std::vector<std::string>{"changing", "cells 6", "vertices 12", "edges 17", "size 3x2"}));
}

TEST(TileGridData, CopyFromAnnouncesOnlyWhatChanged)
{
	CTileGridDataJournal sourceListener;
	CTileGridData source;
	source.SetListener(&sourceListener);
	source.SetDimensions(2, 1);
	source.SetCellSize({128.0f, 64.0f});

	CTileGridDataJournal journal;
	journal.m_pExpectedSource = &sourceListener;
	CTileGridData grid;
	grid.SetListener(&journal);
	journal.m_Calls.clear();

	grid.CopyFrom(source);
	// Size news comes before the copy call, so a listener has storage of the new size when it
	// takes over the data. For 2 x 1 that is 3*2 = 6 vertices and 5+2 = 7 edges.
	EXPECT_EQ(journal.m_Calls, (std::vector<std::string>{"changing", "cells 2", "vertices 6", "edges 7", "size 2x1",
								   "copied source changed"}));
	EXPECT_FLOAT_EQ(grid.GetCellSize().x, 128.0f);
	EXPECT_FLOAT_EQ(grid.GetCellSize().y, 64.0f);
	journal.m_Calls.clear();

	// The flag in the copy call reports changed dimensions only. A new cell size is copied, yet
	// the call says "same".
	source.SetCellSize({16.0f, 16.0f});
	grid.CopyFrom(source);
	EXPECT_EQ(journal.m_Calls, (std::vector<std::string>{"copied source same"}));
	EXPECT_FLOAT_EQ(grid.GetCellSize().x, 16.0f);

	// Without a listener a copy still takes the values.
	CTileGridData bare;
	bare.CopyFrom(source);
	EXPECT_EQ(bare.GetCellCount(), 2);
}
