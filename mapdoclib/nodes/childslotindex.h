// Where each child handle stands in a long child list, so that detaching children one at a time (a tile grid or a
// large group emptied) does not search the list for every child. The list itself is untouched: it keeps its order
// and a removal still closes the gap. The index records the positions the list had when it was built and counts the
// positions removed since, so a child's current position is its recorded one less the removals before it.
#pragma once

#include <datamodel/dmhandles.h>
#include <plinth0/utlvector.h>

class CMapNode;

// The position of h in children (its first occurrence), or -1. stamp is the parent's child-list stamp: any change
// to the list other than a removal reported through NoteChildSlotRemoved makes the index stale. A stale index is not
// rebuilt for the first removal after a change (that one searches, as a short list always does), only once two
// removals come in a row, so edits that alternate with single removals never pay for a rebuild.
int FindChildSlot(const CMapNode* parent, const CUtlVector<DmElementHandle_t>& children, DmElementHandle_t h,
	uint32 stamp);
// h, found by FindChildSlot at index, was removed from children; the stamps are the list's before and after.
void NoteChildSlotRemoved(const CMapNode* parent, const CUtlVector<DmElementHandle_t>& children, DmElementHandle_t h,
	int index, uint32 stampBefore, uint32 stampAfter);
// The parent is going away.
void DropChildSlotIndex(const CMapNode* parent);
