// Samples of the object lattice of the layered tile grid: ground position, edges, path, open ground, the cell.
#include <mapdoclib/tiles/maporratilegrid.h>

#include <mapdoclib/tiles/orracellconfig.h>

namespace
{
// Vertices under a sample grouped by effective level, in order of first appearance.
struct OrraSampleGroups_t
{
	int m_nCount = 0;
	int m_nLevel[4] = {};
	int m_nVertices[4] = {};
	float m_flWeight[4] = {};
	// The vertex seen last in each group. Any member would do to look up the height, since all of
	// them share the level.
	int m_nLast[4] = {};
};

OrraSampleGroups_t GroupSampleVertices(const CUtlVector<OrraVertex_t>& records, const int* vertices,
	const float* weights, int count)
{
	OrraSampleGroups_t groups;
	for (int i = 0; i < count; ++i)
	{
		// The indices are not checked here, so the caller must have made sure that each lies
		// within the records.
		const OrraVertex_t& record = records[vertices[i]];
		const int level = record.m_nHeight - (record.m_nWater ? 1 : 0);
		int group = 0;
		while (group < groups.m_nCount && groups.m_nLevel[group] != level)
			++group;
		if (group == groups.m_nCount)
		{
			groups.m_nLevel[groups.m_nCount++] = level;
		}
		++groups.m_nVertices[group];
		groups.m_flWeight[group] += weights[i];
		groups.m_nLast[group] = vertices[i];
	}
	return groups;
}

// The group that stands for the whole sample: the only one, or of two groups over four vertices one holding three
// of them with at least three quarters of the weight; -1 when the ground under the sample is uneven.
int DominantGroup(const OrraSampleGroups_t& groups, int vertexCount)
{
	// A sample on a vertex has a single group and so always passes. One between two vertices
	// passes only when both have the same level.
	if (groups.m_nCount == 1)
		return 0;
	if (vertexCount == 4 && groups.m_nCount == 2)
	{
		for (int group = 0; group < 2; ++group)
		{
			// With one odd corner and equal weights of 0.25 the other three hold exactly 0.75 and
			// pass. If the odd corner weighs 0.5, the sample is too close to it and fails.
			if (groups.m_nVertices[group] == 3 && groups.m_flWeight[group] >= 0.75f)
				return group;
		}
	}
	return -1;
}

bool IsFlatCell(const CMapOrraTileGrid& grid, int cell)
{
	// The liveness test comes first, so a cell the grid does not count as live is never flat and
	// its corners are not read.
	if (!grid.HasLiveCell(cell))
		return false;
	int corners[4];
	grid.GetGridData().GetCellVertices(cell, corners);
	const CUtlVector<OrraVertex_t>& vertices = grid.GetVertices();
	const int level = vertices[corners[0]].m_nHeight - vertices[corners[0]].m_nWater;
	for (int k = 1; k < 4; ++k)
	{
		if (vertices[corners[k]].m_nHeight - vertices[corners[k]].m_nWater != level)
			return false;
	}
	return true;
}
} // namespace

int CMapOrraTileGrid::GetSampleCell(int sample) const
{
	const int w = GetGridData().GetWidth();
	const int h = GetGridData().GetHeight();
	// Each cell spans four samples and one more closes the row. A width of 2 gives 9 columns, so
	// sample 13 is column 4 of row 1 and lies in cell (1, 0).
	const int columns = 4 * w + 1;
	if (w <= 0 || h <= 0 || sample < 0 || sample >= columns * (4 * h + 1))
		return -1;
	const int c = sample % columns;
	const int r = sample / columns;
	return GetGridData().GetCellIndex(c / 4 < w ? c / 4 : w, r / 4 < h ? r / 4 : h);
}

Vector CMapOrraTileGrid::GetSampleGroundPosition(int sample) const
{
	int vertices[4];
	float weights[4];
	const int count = GetObjectSlotSample(sample, vertices, weights);
	Vector position(0.0f, 0.0f, 0.0f);
	for (int i = 0; i < count; ++i)
	{
		if (vertices[i] < 0 || vertices[i] >= m_Vertices.Count())
			return position;
		const Vec2D<float> xy = GetGridData().GetVertexPosition(vertices[i]);
		const OrraVertex_t& record = m_Vertices[vertices[i]];
		position.x += weights[i] * xy.x;
		position.y += weights[i] * xy.y;
		position.z += weights[i] * static_cast<float>(kOrraLevelUnits * (record.m_nHeight - record.m_nWater));
	}
	// Mostly level ground snaps to its level instead of a slope through the odd corner.
	const OrraSampleGroups_t groups = GroupSampleVertices(m_Vertices, vertices, weights, count);
	const int group = DominantGroup(groups, count);
	if (group >= 0)
	{
		// Only the height snaps; x and y stay interpolated. Levels 2, 2, 2, 3 with equal weights
		// would average 2.25, but the object is put at level 2.
		const OrraVertex_t& record = m_Vertices[groups.m_nLast[group]];
		position.z = static_cast<float>(kOrraLevelUnits * (record.m_nHeight - record.m_nWater));
	}
	return position;
}

// The return value tells how many entries are filled: four on a vertex or inside a cell, one on a
// line between two vertices, none outside the lattice.
int CMapOrraTileGrid::GetSampleEdges(int sample, int edges[4], float weights[4]) const
{
	const CTileGridData& grid = GetGridData();
	const int w = grid.GetWidth();
	const int h = grid.GetHeight();
	const int columns = 4 * w + 1;
	if (w <= 0 || h <= 0 || sample < 0 || sample >= columns * (4 * h + 1))
		return 0;
	const int c = sample % columns;
	const int r = sample / columns;
	const int a = c % 4;
	const int b = r % 4;
	const int cx = c / 4;
	const int cy = r / 4;
	if (a == 0 && b == 0)
	{
		grid.GetVertexEdges(grid.GetVertexIndex(cx, cy), edges);
		for (int i = 0; i < 4; ++i)
			weights[i] = 0.25f;
		return 4;
	}
	if (b == 0)
	{
		// The line is the lower side of the cell above it. On the last line there is no such cell,
		// so the same edge is reached as the upper side of the last row.
		edges[0] = cy < h ? grid.GetEdgeIndex(cx, cy, TILEGRID_SIDE_NEG_Y)
						  : grid.GetEdgeIndex(cx, h - 1, TILEGRID_SIDE_POS_Y);
		weights[0] = 1.0f;
		return 1;
	}
	if (a == 0)
	{
		edges[0] = cx < w ? grid.GetEdgeIndex(cx, cy, TILEGRID_SIDE_NEG_X)
						  : grid.GetEdgeIndex(w - 1, cy, TILEGRID_SIDE_POS_X);
		weights[0] = 1.0f;
		return 1;
	}
	grid.GetCellEdges(grid.GetCellIndex(cx, cy), edges);
	// Inside a cell a and b run from 1 to 3, and the weight grows toward the nearer edges. For a =
	// 2 and b = 1 the weights are 0.5, 0.25, 0 and 0.25; they always add up to 1.
	weights[0] = (3 - b) / 4.0f;
	weights[1] = (a - 1) / 4.0f;
	weights[2] = (b - 1) / 4.0f;
	weights[3] = (3 - a) / 4.0f;
	return 4;
}

bool CMapOrraTileGrid::IsPathAtSample(int sample) const
{
	int edges[4];
	float weights[4];
	const int count = GetSampleEdges(sample, edges, weights);
	auto marked = [&](int edge) { return edge >= 0 && edge < m_Edges.Count() && m_Edges[edge] != 0; };
	if (count == 1)
		return marked(edges[0]);
	if (count != 4)
		return false;
	const int columns = 4 * GetGridData().GetWidth() + 1;
	// A vertex and the inside of a cell both report four edges but follow different rules, so the
	// position has to tell them apart.
	const bool onVertex = (sample % columns) % 4 == 0 && (sample / columns) % 4 == 0;
	if (onVertex)
	{
		for (int edge : edges)
		{
			// A negative index stands for no edge and is passed over, so at the border the edges
			// that do exist decide. Each of those must be marked.
			if (edge >= 0 && !marked(edge))
				return false;
		}
		return true;
	}
	float sum = 0.0f;
	for (int i = 0; i < 4; ++i)
		sum += marked(edges[i]) ? weights[i] : 0.0f;
	// In the middle of a cell each edge weighs 0.25, so two marked ones suffice. At a = 1 and b =
	// 1 the two near edges weigh 0.5 each and one is enough.
	return sum >= 0.5f;
}

bool CMapOrraTileGrid::IsOpenGroundAtSample(int sample) const
{
	const int w = GetGridData().GetWidth();
	const int h = GetGridData().GetHeight();
	const int columns = 4 * w + 1;
	const int rows = 4 * h + 1;
	if (w <= 0 || h <= 0 || sample < 0 || sample >= columns * rows)
		return false;
	const int c = sample % columns;
	const int r = sample / columns;
	auto inside = [&](int col, int row) { return col >= 0 && row >= 0 && col < columns && row < rows; };

	// The ground around the sample must be flat cells.
	static const int s_Around[8][2] = {{0, 0}, {1, 0}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {0, -2}, {-1, -2}};
	for (const auto& offset : s_Around)
	{
		const int col = c + offset[0];
		const int row = r + offset[1];
		// The offsets reach one column to either side and two rows down, so samples in the first
		// two rows or in the first or last column are never open ground.
		if (!inside(col, row))
			return false;
		const int cell = GetGridData().GetCellIndex(col / 4 < w ? col / 4 : w, row / 4 < h ? row / 4 : h);
		if (!IsFlatCell(*this, cell))
			return false;
	}

	// And one of three blocks of nine samples beside it free of standing trees.
	struct Block_t
	{
		int m_nColumn0, m_nColumnStep, m_nRow0, m_nRowStep;
		bool m_bRowsOuter;
	};
	// The blocks cover the three columns to the left, the three to the right and the three rows
	// below. The sample itself is in none of them, so its own tree does not count.
	const Block_t blocks[] = {
		{c - 1, -1, r + 1, -1, false},
		{c + 1, 1, r + 1, -1, false},
		{c + 1, -1, r - 1, -1, true},
	};
	for (const Block_t& block : blocks)
	{
		bool passes = true;
		for (int i = 0; i < 3 && passes; ++i)
		{
			for (int j = 0; j < 3 && passes; ++j)
			{
				const int col = block.m_bRowsOuter ? block.m_nColumn0 + j * block.m_nColumnStep
												   : block.m_nColumn0 + i * block.m_nColumnStep;
				const int row = block.m_bRowsOuter ? block.m_nRow0 + i * block.m_nRowStep
												   : block.m_nRow0 + j * block.m_nRowStep;
				const int index = col + columns * row;
				// Every sample of a block must exist, so a block reaching over the border fails
				// even if the rest of it is empty.
				if (!inside(col, row) || index >= m_Objects.Count())
				{
					passes = false;
					break;
				}
				const OrraObject_t& object = m_Objects[index];
				// The mark is the one UpdateObjectTile last stored for the neighbour, so the
				// answer depends on neighbours having been updated before.
				const bool hidden = index < m_ObjectInstanceDescs.Count() && m_ObjectInstanceDescs[index].m_bHidden;
				// Only a tree that is showing blocks the ground. Props and plants do not, nor does
				// a record with both a prop and a tree type, which counts as a prop.
				if (!hidden && object.m_nPropType == 0 && object.m_nTreeType != 0)
					passes = false;
			}
		}
		if (passes)
			return true;
	}
	return false;
}
