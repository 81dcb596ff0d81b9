// The cell grid's numbering, adjacency, remapping between sizes and the layout announcements to its listener.
#include <mapdoclib/tiles/tilegriddata.h>

#include <plinth0/utlvector.h>

#include <set>

namespace
{
// The step across each side, and the two end vertices of each side as offsets from the cell's vertex (x, y).
struct TileGridSideInfo_t
{
	// Offset to the cell on the other side of this edge.
	int m_nStepX, m_nStepY;
	int m_nV0x, m_nV0y, m_nV1x, m_nV1y;
};
// Indexed by side: 0 is -Y, 1 is +X, 2 is +Y, 3 is -X. The edge encoding table below uses the same
// order, so the two must change together.
constexpr TileGridSideInfo_t s_Sides[4] = {
	{0, -1, 0, 0, 1, 0},
	{1, 0, 1, 0, 1, 1},
	{0, 1, 0, 1, 1, 1},
	{-1, 0, 0, 0, 0, 1},
};

// Encoding of an edge from (x, y, side): the cell offset and whether the edge is the odd one of its column pair.
struct TileGridEdgeEncoding_t
{
	int m_nDx, m_nDy, m_nOdd;
};
// The +X side of a cell is stored as the -X side of the next column, and +Y as the -Y side of the
// next row. Two cells that share an edge thus compute the same index.
constexpr TileGridEdgeEncoding_t s_EdgeEncoding[4] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 1}, {0, 0, 0}};

// The eight neighbour steps, counter-clockwise from +X.
constexpr int s_NeighborSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

int ClampInt(int value, int low, int high)
{
	return value < low ? low : (value > high ? high : value);
}
} // namespace

int CTileGridData::GetCellIndex(int x, int y) const
{
	if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
		return -1;
	return x + m_nWidth * y;
}

int CTileGridData::GetVertexIndex(int x, int y) const
{
	// There is one more vertex than cells in each direction, so x equal to the width and y equal
	// to the height are valid here.
	if (x < 0 || y < 0 || x > m_nWidth || y > m_nHeight)
		return -1;
	return x + (m_nWidth + 1) * y;
}

void CTileGridData::GetCellCoord(int cell, int* x, int* y) const
{
	*x = cell % m_nWidth;
	*y = cell / m_nWidth;
}

// Each row of cells owns 2 * width + 1 edges: a -X and a -Y edge per cell, then the closing edge
// at the right. A last row of width edges closes the grid. With width 3 and height 2, cell (1,0)
// has -Y 3, +X 4, +Y 10 and -X 2.
int CTileGridData::GetEdgeIndex(int x, int y, int side) const
{
	if (side < 0 || side > 3 || x < 0 || y < 0 || x > m_nWidth || y > m_nHeight)
		return -1;
	// One column past the end is allowed only to name the closing -X edge; likewise one row past
	// the end only for -Y. The far corner itself satisfies neither.
	if (x == m_nWidth && side != TILEGRID_SIDE_NEG_X)
		return -1;
	if (y == m_nHeight && side != TILEGRID_SIDE_NEG_Y)
		return -1;
	const TileGridEdgeEncoding_t& e = s_EdgeEncoding[side];
	const int row = y + e.m_nDy;
	// The closing row has no -X edges, so its step is 1 and the odd offset is dropped: cell (1,1)
	// of the 3 by 2 grid has +Y edge 14 + 1 = 15.
	return row * (2 * m_nWidth + 1) + (x + e.m_nDx) * (row == m_nHeight ? 1 : 2) + (row < m_nHeight ? e.m_nOdd : 0);
}

Vec2D<float> CTileGridData::GetCellCenter(int cell) const
{
	int x, y;
	GetCellCoord(cell, &x, &y);
	return {(float(x) + 0.5f) * m_vCellSize.x, (float(y) + 0.5f) * m_vCellSize.y};
}

Vec2D<float> CTileGridData::GetVertexPosition(int vertex) const
{
	const int x = vertex % (m_nWidth + 1);
	const int y = vertex / (m_nWidth + 1);
	return {float(x) * m_vCellSize.x, float(y) * m_vCellSize.y};
}

// The corners run around the cell, so side k joins corner k and corner (k + 1) % 4. The cell must
// be valid, as the coordinate split does not check it.
void CTileGridData::GetCellVertices(int cell, int out[4]) const
{
	int x, y;
	GetCellCoord(cell, &x, &y);
	out[0] = GetVertexIndex(x, y);
	out[1] = GetVertexIndex(x + 1, y);
	out[2] = GetVertexIndex(x + 1, y + 1);
	out[3] = GetVertexIndex(x, y + 1);
}

void CTileGridData::GetCellEdges(int cell, int out[4]) const
{
	int x, y;
	GetCellCoord(cell, &x, &y);
	for (int side = 0; side < 4; ++side)
		out[side] = GetEdgeIndex(x, y, side);
}

void CTileGridData::GetCellNeighbors(int cell, int out[8]) const
{
	if (!IsValidCellIndex(cell))
	{
		for (int i = 0; i < 8; ++i)
			out[i] = -1;
		return;
	}
	int x, y;
	GetCellCoord(cell, &x, &y);
	for (int i = 0; i < 8; ++i)
		out[i] = GetCellIndex(x + s_NeighborSteps[i][0], y + s_NeighborSteps[i][1]);
}

// Cells come in the order +X+Y, -X+Y, -X-Y, +X-Y as seen from the vertex, with -1 beyond the
// border. Vertex 0 touches only the first.
void CTileGridData::GetVertexCells(int vertex, int out[4]) const
{
	if (vertex < 0 || vertex >= GetVertexCount())
	{
		out[0] = out[1] = out[2] = out[3] = -1;
		return;
	}
	const int x = vertex % (m_nWidth + 1);
	const int y = vertex / (m_nWidth + 1);
	out[0] = GetCellIndex(x, y);
	out[1] = GetCellIndex(x - 1, y);
	out[2] = GetCellIndex(x - 1, y - 1);
	out[3] = GetCellIndex(x, y - 1);
}

// The edges leave the vertex toward +X, +Y, -X and -Y, in that order; a direction that leads out
// of the grid gives -1.
void CTileGridData::GetVertexEdges(int vertex, int out[4]) const
{
	if (vertex < 0 || vertex >= GetVertexCount())
	{
		out[0] = out[1] = out[2] = out[3] = -1;
		return;
	}
	const int x = vertex % (m_nWidth + 1);
	const int y = vertex / (m_nWidth + 1);
	// Each edge is named from the cell whose -Y or -X side it is, or by the +X column / +Y row forms.
	out[0] = x < m_nWidth ? GetEdgeIndex(x, y, TILEGRID_SIDE_NEG_Y) : -1;
	out[1] = y < m_nHeight ? GetEdgeIndex(x, y, TILEGRID_SIDE_NEG_X) : -1;
	out[2] = x > 0 ? GetEdgeIndex(x - 1, y, TILEGRID_SIDE_NEG_Y) : -1;
	out[3] = y > 0 ? GetEdgeIndex(x, y - 1, TILEGRID_SIDE_NEG_X) : -1;
}

void CTileGridData::GetVertexNeighbors(int vertex, int out[8]) const
{
	if (vertex < 0 || vertex >= GetVertexCount())
	{
		for (int i = 0; i < 8; ++i)
			out[i] = -1;
		return;
	}
	const int x = vertex % (m_nWidth + 1);
	const int y = vertex / (m_nWidth + 1);
	for (int i = 0; i < 8; ++i)
		out[i] = GetVertexIndex(x + s_NeighborSteps[i][0], y + s_NeighborSteps[i][1]);
}

// Inverse of GetEdgeIndex. Of the names an edge can have, it picks one that belongs to a real
// cell, so edges on the far borders are reported as +X or +Y of the last column or row. In a 3 by
// 2 grid, edge 6 becomes (2,0) with +X and edge 15 becomes (1,1) with +Y. The outputs are unset
// when it returns false.
bool CTileGridData::DecodeEdge(int edge, int* x, int* y, int* side) const
{
	if (!IsValidEdgeIndex(edge))
		return false;
	const int rowLength = 2 * m_nWidth + 1;
	const int r = edge / rowLength;
	const int k = edge % rowLength;
	if (r < m_nHeight)
	{
		const int c = k / 2;
		if (c < m_nWidth)
		{
			*x = c;
			*y = r;
			*side = (k & 1) ? TILEGRID_SIDE_NEG_Y : TILEGRID_SIDE_NEG_X;
		}
		else
		{
			*x = m_nWidth - 1;
			*y = r;
			*side = TILEGRID_SIDE_POS_X;
		}
		return true;
	}
	if (r == m_nHeight)
	{
		*x = k;
		*y = m_nHeight - 1;
		*side = TILEGRID_SIDE_POS_Y;
		return true;
	}
	return false;
}

void CTileGridData::GetEdgeCells(int edge, int out[2]) const
{
	int x, y, side;
	if (!DecodeEdge(edge, &x, &y, &side))
	{
		out[0] = out[1] = -1;
		return;
	}
	// The first cell is the one the edge was decoded from; the second is -1 when the edge lies on
	// the border.
	out[0] = GetCellIndex(x, y);
	out[1] = GetCellIndex(x + s_Sides[side].m_nStepX, y + s_Sides[side].m_nStepY);
}

void CTileGridData::GetEdgeVertices(int edge, int out[2]) const
{
	int x, y, side;
	if (!DecodeEdge(edge, &x, &y, &side))
	{
		out[0] = out[1] = -1;
		return;
	}
	const TileGridSideInfo_t& s = s_Sides[side];
	out[0] = GetVertexIndex(x + s.m_nV0x, y + s.m_nV0y);
	out[1] = GetVertexIndex(x + s.m_nV1x, y + s.m_nV1y);
}

void CTileGridData::GetCellsTouchingVertices(const CUtlVector<int>& vertices, CUtlVector<int>* out) const
{
	// The output is emptied before the input is read, so the two must not be the same vector.
	out->RemoveAll();
	const int vertexCount = GetVertexCount();
	// The set drops cells reached from several vertices and yields the result in ascending order.
	std::set<int> cells;
	for (int vertex : vertices)
	{
		if (vertex < 0 || vertex >= vertexCount)
			continue;
		int touching[4];
		GetVertexCells(vertex, touching);
		for (int cell : touching)
		{
			if (cell >= 0)
				cells.insert(cell);
		}
	}
	out->EnsureCapacity(int(cells.size()));
	for (int cell : cells)
		out->AddToTail(cell);
}

// Keeps the content centred: half the size difference is added and the result is clamped, so
// shrinking can map several cells onto one border cell. From width 4 to 6, column 0 becomes 1. An
// odd difference truncates toward zero, so 4 to 5 shifts nothing. The cell must be valid in the
// source grid.
int CTileGridData::RemapCellIndex(int cell, const CTileGridData& from, const CTileGridData& to)
{
	if (to.GetCellCount() <= 0 || from.m_nWidth <= 0)
		return -1;
	int x, y;
	from.GetCellCoord(cell, &x, &y);
	x = ClampInt(x + (to.m_nWidth - from.m_nWidth) / 2, 0, to.m_nWidth - 1);
	y = ClampInt(y + (to.m_nHeight - from.m_nHeight) / 2, 0, to.m_nHeight - 1);
	return x + to.m_nWidth * y;
}

int CTileGridData::RemapVertexIndex(int vertex, const CTileGridData& from, const CTileGridData& to)
{
	if (vertex < 0 || vertex >= from.GetVertexCount())
		return -1;
	int x = vertex % (from.m_nWidth + 1);
	int y = vertex / (from.m_nWidth + 1);
	// The upper limit is the width itself, not width - 1, because the closing vertex column
	// exists.
	x = ClampInt(x + (to.m_nWidth - from.m_nWidth) / 2, 0, to.m_nWidth);
	y = ClampInt(y + (to.m_nHeight - from.m_nHeight) / 2, 0, to.m_nHeight);
	return x + (to.m_nWidth + 1) * y;
}

int CTileGridData::RemapEdgeIndex(int edge, const CTileGridData& from, const CTileGridData& to)
{
	int x, y, side;
	if (!from.DecodeEdge(edge, &x, &y, &side))
		return -1;
	x += (to.m_nWidth - from.m_nWidth) / 2;
	y += (to.m_nHeight - from.m_nHeight) / 2;
	if (x < 0)
	{
		x = 0;
		if (side == TILEGRID_SIDE_POS_X)
			side = TILEGRID_SIDE_NEG_X;
	}
	// Clamping the cell moves it by one or more columns, so the side is flipped to stay at the
	// near border. From width 6 to 4 the shift is -1: the -X edge of column 5 moves to column 4,
	// which does not exist, and is named as +X of column 3, the same line.
	if (x >= to.m_nWidth)
	{
		x = to.m_nWidth - 1;
		if (side == TILEGRID_SIDE_NEG_X)
			side = TILEGRID_SIDE_POS_X;
	}
	if (y < 0)
	{
		y = 0;
		if (side == TILEGRID_SIDE_POS_Y)
			side = TILEGRID_SIDE_NEG_Y;
	}
	if (y >= to.m_nHeight)
	{
		y = to.m_nHeight - 1;
		if (side == TILEGRID_SIDE_NEG_Y)
			side = TILEGRID_SIDE_POS_Y;
	}
	return to.GetEdgeIndex(x, y, side);
}

// --- Layout announcements ----------------------------------------------------------------------------------------

void CTileGridData::AnnounceCounts(IGridData* listener, bool empty) const
{
	// The counts go out before the dimensions, so a listener can size its arrays before it hears
	// of the new shape.
	listener->OnCellCountChanged(empty ? 0 : GetCellCount());
	listener->OnVertexCountChanged(empty ? 0 : GetVertexCount());
	listener->OnEdgeCountChanged(empty ? 0 : GetEdgeCount());
	if (empty)
		listener->OnDimensionsChanged(0, 0);
	else
		listener->OnDimensionsChanged(m_nWidth, m_nHeight);
}

void CTileGridData::BroadcastDimensions()
{
	if (!m_pListener)
		return;
	// The members already hold the new size at this point; a listener that needs the old one
	// cannot get it from this object.
	m_pListener->OnGridLayoutChanging();
	AnnounceCounts(m_pListener, false);
}

bool CTileGridData::SetDimensions(int width, int height)
{
	// Returning false for an unchanged size spares the listener a needless layout change.
	if (width == m_nWidth && height == m_nHeight)
		return false;
	m_nWidth = width;
	m_nHeight = height;
	BroadcastDimensions();
	return true;
}

void CTileGridData::CopyFrom(const CTileGridData& other)
{
	// The comparison has to be made before the members are overwritten, since the result is also
	// passed to the listener at the end.
	const bool dimensionsChanged = other.m_nWidth != m_nWidth || other.m_nHeight != m_nHeight;
	if (dimensionsChanged)
	{
		m_nWidth = other.m_nWidth;
		m_nHeight = other.m_nHeight;
		BroadcastDimensions();
	}
	// The cell size follows the layout announcement, so listeners still see the old one during
	// those calls and the new one in OnGridDataCopied. The listener pointer itself is not copied.
	m_vCellSize = other.m_vCellSize;
	if (m_pListener)
		m_pListener->OnGridDataCopied(other.m_pListener, dimensionsChanged);
}

void CTileGridData::SetListener(IGridData* listener)
{
	// Without this test, setting the same listener again would announce zero counts to it and then
	// the full ones.
	if (listener == m_pListener)
		return;
	// The old listener empties its arrays; the new one sizes them, neither drops anything first.
	if (m_pListener)
		AnnounceCounts(m_pListener, true);
	// The old listener is still called just before this, so it must be alive when it is replaced.
	m_pListener = listener;
	if (m_pListener)
		AnnounceCounts(m_pListener, false);
}
