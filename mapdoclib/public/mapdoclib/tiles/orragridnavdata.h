// The grid-nav flag raster of a layered tile grid as an undoable block: one flag byte per grid-nav cell.
#pragma once

#include <mapdoclib/tiles/orratilegridrecords.h>
#include <toolutils2/baseundoable.h>

class CMapNode;

class COrraGridNavData : public CBaseUndoable
{
public:
	IUndoable* CreateUndoCopy() override;
	void RestoreFromUndoCopy(IUndoable* copy) override;

	void Init(CMapNode* owner, float cellSize)
	{
		m_pOwner = owner;
		m_flCellSize = cellSize;
	}
	// Every flag becomes 0 when the size changes.
	void SetDimensions(int width, int height);
	void CopyData(const COrraGridNavData& other);
	// Takes the bytes only when there are exactly as many as the block has.
	void CopyFlagsIfSameSize(const CUtlVector<OrraGridNavCell_t>& flags);

	CMapNode* GetOwner() const { return m_pOwner; }
	float GetCellSize() const { return m_flCellSize; }
	int GetWidth() const { return m_nWidth; }
	int GetHeight() const { return m_nHeight; }
	CUtlVector<OrraGridNavCell_t>& GetFlags() { return m_Flags; }
	const CUtlVector<OrraGridNavCell_t>& GetFlags() const { return m_Flags; }

private:
	CMapNode* m_pOwner = nullptr;
	float m_flCellSize = 0.0f;
	int32 m_nWidth = 0;
	int32 m_nHeight = 0;
	CUtlVector<OrraGridNavCell_t> m_Flags;
};
