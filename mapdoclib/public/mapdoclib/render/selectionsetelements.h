// Element records of the selection sets of tiles and of mesh vertices: the tile selection key and its order, a mesh
// vertex named by its node and component handle, and a tile object or cell of an Orra tile grid.
#pragma once

#include <meshutils/halfedgemesh.h>
#include <meshutils/polygonmeshhandle.h>
#include <plinth0/platform.h>

class CMapNode;
class CMapOrraTileGrid;

struct TileSelectionKey_t
{
	int32 m_nA = -1;
	int32 m_nB = -1;
	uint64 m_nOwner = 0;

	static TileSelectionKey_t& Copy(TileSelectionKey_t& to, const TileSelectionKey_t& from);
	// The empty key: a = b = -1, owner 0.
	static TileSelectionKey_t& Reset(TileSelectionKey_t& key);
	// By owner, then a, then b, with a and b compared as unsigned numbers.
	static bool Less(const TileSelectionKey_t& x, const TileSelectionKey_t& y);
};

struct MeshComponentElement_t
{
	CMapNode* m_pNode = nullptr;
	VertexHandle_t m_hComponent;

	// The vertex's record in the node's mesh; null for no node, a node that holds no mesh, an invalid or stale
	// handle, or a free slot.
	const Vertex_t* GetVertexRecord() const;
	// Whether the node's mesh holds the vertex.
	bool IsValid() const;
};

struct TileGridElement_t
{
	int32 m_nObjectIndex = -1;
	int32 m_nCellIndex = -1;
	CMapOrraTileGrid* m_pGrid = nullptr;

	// An object slot of the grid when one is named, else a cell of its grid.
	bool IsValid() const;
	// Hands the state to the named object slot and to the named cell (each only when the grid has it).
	void SetState(int value) const;
};
