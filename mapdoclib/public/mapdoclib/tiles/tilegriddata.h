// The cell grid of every tile grid: W by H cells on the grid's local X/Y plane, their corners (vertices) and sides
// (edges), numbered densely. Every per-cell, per-vertex and per-edge array of a tile grid uses this numbering, so it
// is part of the stored map format. The grid tells one listener (its node) about layout changes so the node can size
// its own arrays.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>

#include <plinth0/utlvector.h>

// The listener of a cell grid; the operations come in this order whenever the layout is announced.
class IGridData
{
public:
	// The layout is about to be re-announced: whatever hangs off the old cells goes.
	virtual void OnGridLayoutChanging() = 0;
	virtual void OnCellCountChanged(int cellCount) = 0;
	virtual void OnVertexCountChanged(int vertexCount) = 0;
	virtual void OnEdgeCountChanged(int edgeCount) = 0;
	virtual void OnDimensionsChanged(int width, int height) = 0;
	// The grid was just copied from the grid whose listener is copiedFrom.
	virtual void OnGridDataCopied(IGridData* copiedFrom, bool dimensionsChanged) = 0;

protected:
	~IGridData() = default;
};

// Sides of a cell; an edge is also named by (cell x, cell y, side).
enum TileGridSide_t : int
{
	TILEGRID_SIDE_NEG_Y = 0,
	TILEGRID_SIDE_POS_X = 1,
	TILEGRID_SIDE_POS_Y = 2,
	TILEGRID_SIDE_NEG_X = 3,
};

// Every index query answers -1 for "none".
class CTileGridData
{
public:
	int GetWidth() const { return m_nWidth; }
	int GetHeight() const { return m_nHeight; }

	int GetCellCount() const { return m_nWidth * m_nHeight; }
	int GetVertexCount() const { return (m_nWidth + 1) * (m_nHeight + 1); }
	int GetEdgeCount() const { return m_nHeight + (2 * m_nHeight + 1) * m_nWidth; }
	bool IsValidCellIndex(int cell) const { return cell >= 0 && cell < GetCellCount(); }
	bool IsValidEdgeIndex(int edge) const { return edge >= 0 && edge < GetEdgeCount(); }
	const Vec2D<float>& GetCellSize() const { return m_vCellSize; }
	// The owning node sets the size directly; nobody is told.
	void SetCellSize(const Vec2D<float>& size) { m_vCellSize = size; }

	int GetCellIndex(int x, int y) const;
	int GetVertexIndex(int x, int y) const;
	// No range check: callers pass a valid cell of a non-empty grid.
	void GetCellCoord(int cell, int* x, int* y) const;
	// The edge on the given side of cell (x, y); x = W only with side 3 and y = H only with side 0, which name the
	// +X column and the +Y row of edges.
	int GetEdgeIndex(int x, int y, int side) const;

	// Grid-local positions, origin at vertex 0.
	Vec2D<float> GetCellCenter(int cell) const;
	Vec2D<float> GetVertexPosition(int vertex) const;

	// Adjacency; entries outside the grid are -1.
	void GetCellVertices(int cell, int out[4]) const;
	// Sides 0..3.
	void GetCellEdges(int cell, int out[4]) const;
	// Counter-clockwise from +X.
	void GetCellNeighbors(int cell, int out[8]) const;
	void GetVertexCells(int vertex, int out[4]) const;
	// Towards +X, +Y, -X, -Y.
	void GetVertexEdges(int vertex, int out[4]) const;
	void GetVertexNeighbors(int vertex, int out[8]) const;
	// The cell the edge belongs to and the cell across it.
	void GetEdgeCells(int edge, int out[2]) const;
	void GetEdgeVertices(int edge, int out[2]) const;
	// Every valid cell at any of the listed vertices, ascending and without repeats; -1 entries are skipped.
	void GetCellsTouchingVertices(const CUtlVector<int>& vertices, CUtlVector<int>* out) const;
	// Decodes an edge into the cell it belongs to and its side; false for an edge outside the numbering.
	bool DecodeEdge(int edge, int* x, int* y, int* side) const;

	// Indices of one grid carried to another of different size, the two centred on each other; -1 when the output
	// grid has no such element.
	static int RemapCellIndex(int cell, const CTileGridData& from, const CTileGridData& to);
	static int RemapVertexIndex(int vertex, const CTileGridData& from, const CTileGridData& to);
	static int RemapEdgeIndex(int edge, const CTileGridData& from, const CTileGridData& to);

	// False (and nobody told) when both are unchanged.
	bool SetDimensions(int width, int height);
	// Takes the other's dimensions and cell size, then tells the listener it was copied.
	void CopyFrom(const CTileGridData& other);
	void BroadcastDimensions();
	// The old listener hears zero counts, the new one the current counts.
	void SetListener(IGridData* listener);
	IGridData* GetListener() const { return m_pListener; }

private:
	void AnnounceCounts(IGridData* listener, bool empty) const;

	int32 m_nWidth = 0;
	int32 m_nHeight = 0;
	Vec2D<float> m_vCellSize{0.0f, 0.0f};
	IGridData* m_pListener = nullptr;
};
