// COrraTileSelectionSet: a selection of tiles and cells of tile grids. Delivered changes mark the grid's tiles and
// cells (and the nodes placed on them) selected or not. No stored form, no bounds, no transforms.
#pragma once

#include <mapdoclib/selection/selectionset.h>

class CMapOrraTileGrid;

// A tile, a cell or both of one grid; (-1, -1, null) names nothing.
struct COrraTileSelectionItem
{
	int32 m_nTileIndex = -1;
	int32 m_nCellIndex = -1;
	CMapOrraTileGrid* m_pGrid = nullptr;

	COrraTileSelectionItem() = default;
	COrraTileSelectionItem(int32 tile, int32 cell, CMapOrraTileGrid* grid)
		: m_nTileIndex(tile), m_nCellIndex(cell), m_pGrid(grid)
	{
	}
	// The key that orders items of one grid: the tile's 32 bits high, the cell's low, so -1 sorts last.
	uint64 GetKey() const
	{
		return (static_cast<uint64>(static_cast<uint32>(m_nTileIndex)) << 32) | static_cast<uint32>(m_nCellIndex);
	}
	bool IsValid() const;
	void SetSelected(int state) const;
};

template <>
struct CDefLess<COrraTileSelectionItem>
{
	bool operator()(const COrraTileSelectionItem& a, const COrraTileSelectionItem& b) const
	{
		if (a.m_pGrid != b.m_pGrid)
			return std::less<const CMapOrraTileGrid*>()(a.m_pGrid, b.m_pGrid);
		return a.GetKey() < b.GetKey();
	}
};

class COrraTileSelectionSet : public CSelectionSet<COrraTileSelectionItem>
{
public:
	explicit COrraTileSelectionSet(CSelection* owner);
	~COrraTileSelectionSet() override;

	static int s_nKind;

	ISelectionSet* CreateEmptyCopy() override;
	bool SelectFromSet(ISelectionSet* other, SelectionMode_t mode, uint32 flags) override;
	ISelectionState* CreateSelectionState() override;
	void RestoreSelectionState(ISelectionState* state) override;
	const int* GetSelectionKind() override { return &s_nKind; }
	const char* GetKindName() override { return "Tiles"; }
	void Describe(CUtlString* out) override;

	bool IsItemValid(const COrraTileSelectionItem& item) override { return item.IsValid(); }
	bool IsItemOfObject(const COrraTileSelectionItem& item, CMapNode* node) override;
	bool IsItemInWorld(CMapNode* world, const COrraTileSelectionItem& item) override;
	void OnItemsChanged(const CUtlVector<COrraTileSelectionItem>& added,
		const CUtlVector<COrraTileSelectionItem>& removed) override;
};

// The saved items of a tile set, in item order (no pivot).
class COrraTileSelectionData : public ISelectionState
{
public:
	CUtlVector<COrraTileSelectionItem> m_Items;
};

extern template class CSelectionSet<COrraTileSelectionItem>;
