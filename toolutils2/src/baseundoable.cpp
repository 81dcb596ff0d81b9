// The end of a plain undoable block: the steps that still name it let go of it.
#include <toolutils2/baseundoable.h>

#include <toolutils2/undohistory.h>

CBaseUndoable::~CBaseUndoable()
{
	CUndoHistory::ForgetDestroyedObject(this);
}
