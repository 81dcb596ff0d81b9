// The look-up table of a game-data node's keys: key name (letter case ignored) to the first attribute of the
// properties element of that name, the answer a walk of the attribute list gives. The data model may change the
// list behind the node's back (undo, redo, loads, direct calls), so every look-up checks the element's attribute-list
// stamp, and walks the list instead while the table is stale.
#pragma once

#include <datamodel/dmhandles.h>

class CDmAttribute;
class CDmElement;
class CMapGameDataNode;
struct GameDataNodeKeyIndex_t;

// The first attribute of the node's properties element (hProperties) whose name matches name case-insensitively, in
// list order; null without a properties element. index is the node's table (made here on first use) and lock the
// byte that guards it: readers on several threads may share one node while nobody changes the model.
CDmAttribute* FindGameDataNodeKey(const CMapGameDataNode* node, DmElementHandle_t hProperties, const char* name,
	GameDataNodeKeyIndex_t*& index, uint8& lock);
// A key that SetKeyValue has just created (no key of that name in any letter case was there) goes into the table
// made of the list as it was before (stampBefore), so that keys set one after another keep the table instead of
// walking the list each time; a table of another list is left for the stamp check to find stale.
void NoteGameDataNodeKeyCreated(const CDmElement* properties, DmElementHandle_t hProperties, uint64 stampBefore,
	CDmAttribute* created, GameDataNodeKeyIndex_t*& index, uint8& lock);
void FreeGameDataNodeKeyIndex(GameDataNodeKeyIndex_t* index);

// The same answer by a walk of the list.
CDmAttribute* FindKeyByWalk(const CDmElement* properties, const char* name);
