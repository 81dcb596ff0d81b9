// Grid-nav flag bytes over the ground of a layered tile grid: one byte per grid-nav cell, cell (x, y) at x + width·y.
// The block is undoable on its own and reports changes to its owner's document as tool events carrying the changed
// rectangle, so that views redraw only that part. The bits have no meaning here; they are stored, copied and resized.
#pragma once

#include <mapdoclib/tiles/orratilegridrecords.h>
#include <toolutils2/baseundoable.h>
#include <toolutils2/tooleventdispatcher.h>

class CMapNode;

// The owner's block took a new size.
struct EventGridNavMarkupDimensionsChanged_t
{
	DECLARE_TOOL_EVENT(EventGridNavMarkupDimensionsChanged_t)
	CMapNode* m_pNode = nullptr;
};

// Bytes inside the inclusive rectangle changed; an unchanged restore posts the empty rectangle (min above max).
struct EventGridNavMarkupDataChanged_t
{
	DECLARE_TOOL_EVENT(EventGridNavMarkupDataChanged_t)
	int32 m_nMinX = 0;
	int32 m_nMinY = 0;
	int32 m_nMaxX = 0;
	int32 m_nMaxY = 0;
};

class COrraGridNavData : public CBaseUndoable
{
public:
	COrraGridNavData() = default;
	COrraGridNavData(const COrraGridNavData&) = delete;
	COrraGridNavData& operator=(const COrraGridNavData&) = delete;

	void Init(CMapNode* owner, float cellSize);
	// Nothing when both are unchanged; otherwise width·height cleared bytes and a dimensions event. Negative sizes
	// count as 0.
	void SetDimensions(int width, int height);
	// Takes cell size, size and bytes; posts nothing.
	void CopyData(const COrraGridNavData& other);
	// Takes the bytes only when there are exactly as many as the block holds.
	void CopyFlagsIfSameSize(const OrraGridNavCell_t* flags, int count);
	void CopyFlagsIfSameSize(const CUtlVector<OrraGridNavCell_t>& flags)
	{
		CopyFlagsIfSameSize(flags.Base(), flags.Count());
	}

	CMapNode* GetOwner() const { return m_pOwner; }
	float GetCellSize() const { return m_flCellSize; }
	int GetWidth() const { return m_nWidth; }
	int GetHeight() const { return m_nHeight; }
	CUtlVector<OrraGridNavCell_t>& GetFlags() { return m_Flags; }
	const CUtlVector<OrraGridNavCell_t>& GetFlags() const { return m_Flags; }
	// 0 outside the block.
	OrraGridNavCell_t GetFlag(int x, int y) const;
	// Ignored outside the block; posts nothing (callers edit in strokes and report the stroke's rectangle).
	void SetFlag(int x, int y, OrraGridNavCell_t value);

	// IUndoable: snapshots are detached blocks; restoring into an owned block of the same size reports the changed
	// rectangle.
	IUndoable* CreateUndoCopy() override;
	void RestoreFromUndoCopy(IUndoable* copy) override;
	void MarkUndoableModified() override;

private:
	bool IsInside(int x, int y) const { return x >= 0 && y >= 0 && x < m_nWidth && y < m_nHeight; }
	// Posts through the owner's document; nothing without one.
	template <typename T>
	void Post(const T& event) const;

	CMapNode* m_pOwner = nullptr;
	float m_flCellSize = 0.0f;
	int32 m_nWidth = 0;
	int32 m_nHeight = 0;
	CUtlVector<OrraGridNavCell_t> m_Flags;
};
