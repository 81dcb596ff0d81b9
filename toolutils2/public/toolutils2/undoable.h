// IUndoable: the face through which the undo history keeps, copies and restores an object of a document.
#pragma once

#include <plinth0/platform.h>

class IUndoable
{
public:
	// A detached copy of the object's current state; null when the object keeps no state of its own.
	virtual IUndoable* CreateUndoCopy() = 0;
	// Takes the state of a copy made by CreateUndoCopy.
	virtual void RestoreFromUndoCopy(IUndoable* copy) = 0;
	// Destroys the object for good: removedObject is true for an object removed from its document, false for a copy.
	virtual void DestroyUndoable(bool removedObject) = 0;
	virtual void AddUndoRef() = 0;
	virtual void ReleaseUndoRef() = 0;
	// True while the object lives only in the history.
	virtual void SetHeldByHistory(bool held) = 0;
	virtual void OnUndoRestored() = 0;
	// False makes the history skip the object.
	virtual bool CanRecordUndo() = 0;
	virtual IUndoable* GetUndoParent() = 0;
	virtual void AttachToUndoParent(IUndoable* parent) = 0;
	// -1 when the object has no index under its parent.
	virtual int32 GetUndoIndex() = 0;
	virtual void MarkUndoableModified() = 0;

protected:
	~IUndoable() = default;
};

// Told of the history's events: 0 and 1 belong to stepping, 2 follows a group opened or cleared on its own account.
class IUndoListener
{
public:
	virtual void OnUndoEvent(int code) = 0;

protected:
	~IUndoListener() = default;
};

class CUndoHistory;

// The document's side of undo: takes an object out of the document, puts it back, and hears which history serves it.
class IUndoDoc
{
public:
	virtual void OnUndoableRemoved(IUndoable* object) = 0;
	virtual void OnUndoableRestored(IUndoable* object, IUndoable* parent) = 0;
	virtual void BindHistory(CUndoHistory* history) = 0;

protected:
	~IUndoDoc() = default;
};
