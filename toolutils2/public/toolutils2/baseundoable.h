// CBaseUndoable: the base of plain data blocks (grid layers, layer lists, blend and markup data, terrain layers) that
// take part in the undo history without being document nodes. Every operation but the two state copies has a default.
#pragma once

#include <toolutils2/undoable.h>

class CBaseUndoable : public IUndoable
{
public:
	// A block may go while a history's step still names it (a layer list inside a grid that is destroyed, a block
	// its owner replaced): the step drops it, so that letting the step go later does not touch the freed block.
	virtual ~CBaseUndoable();

	// A block destroys itself whether it was a snapshot or a removed block.
	void DestroyUndoable(bool /*removedObject*/) override { delete this; }
	void AddUndoRef() override {}
	void ReleaseUndoRef() override {}
	void SetHeldByHistory(bool /*held*/) override {}
	void OnUndoRestored() override {}
	bool CanRecordUndo() override { return true; }
	IUndoable* GetUndoParent() override { return nullptr; }
	void AttachToUndoParent(IUndoable* /*parent*/) override {}
	int32 GetUndoIndex() override { return -1; }
	void MarkUndoableModified() override {}
};
