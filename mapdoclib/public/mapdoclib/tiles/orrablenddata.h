// The live blend lattice of a layered tile grid as an undoable block: one packed record per blend vertex. The grid
// owns one block with itself as owner; detached copies (no owner) live in the undo history. Restoring an owned block
// from a copy hands only the vertices that differ to the grid, which rebuilds just the cells they touch.
#pragma once

#include <mapdoclib/tiles/orratilegridrecords.h>
#include <toolutils2/baseundoable.h>

class CMapOrraTileGrid;

class COrraBlendData : public CBaseUndoable
{
public:
	// A detached block holding a copy of the records.
	IUndoable* CreateUndoCopy() override;
	// CopyFrom of another block; anything else is ignored.
	void RestoreFromUndoCopy(IUndoable* copy) override;
	// The document that holds the owner is marked modified.
	void MarkUndoableModified() override;

	// Detached: takes the other's records. Owned: nothing when the counts differ; otherwise the vertices whose records
	// differ go to the owner's SetBlendVertices (without touching the stored layers), also when none differ.
	void CopyFrom(const COrraBlendData& other);

	void SetOwner(CMapOrraTileGrid* owner) { m_pOwner = owner; }
	CMapOrraTileGrid* GetOwner() const { return m_pOwner; }
	int Count() const { return m_Vertices.Count(); }
	CUtlVector<OrraBlendVertex_t>& GetVertices() { return m_Vertices; }
	const CUtlVector<OrraBlendVertex_t>& GetVertices() const { return m_Vertices; }

private:
	CMapOrraTileGrid* m_pOwner = nullptr;
	CUtlVector<OrraBlendVertex_t> m_Vertices;
};
