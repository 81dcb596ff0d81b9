// A look-up of attributes by name for elements with long attribute lists. A list is searched from its head; past the
// first few entries the search asks this index instead, so that a read adding thousands of attributes to one
// element (each add is preceded by a search for the name) costs no walk of the whole list per attribute. The index
// gives exactly what the walk gives: the attribute nearest the head with that name.
//
// It also knows the attribute in front of each listed one, so that taking an attribute out of a long list (the list
// is linked one way) needs no walk to the link that points at it: removing every attribute of a wide element one by
// one, in any order, costs the same per removal whatever the list's length.
//
// The index lives beside the model, not in the element, so that elements with short lists (nearly all) stay as small
// as they are. An element that has one carries CDmElement::STATE_NAME_INDEXED; every change of its list tells the
// index (a link at the head, an unlink and a rename change its entries; a cleared list drops it, and the next long
// search builds it again).
#pragma once

#include <plinth0/utlsymbollarge.h>

class CDmElement;
class CDmAttribute;

// Entries walked before the index is asked (or built).
constexpr int DM_ATTRIBUTE_NAME_INDEX_WALK = 32;

// The attribute named name in the list that starts at pHead, for a list longer than the walk. Builds the index when
// the element has none. Safe from several threads while nobody changes the model.
CDmAttribute* DmFindIndexedAttribute(const CDmElement* pElement, CUtlSymbolLarge name, CDmAttribute* pHead);
// pAttribute was linked at the head of the indexed element's list.
void DmAttributeIndexLinked(const CDmElement* pElement, CDmAttribute* pAttribute);
// For an indexed element: false when pAttribute is not in its list; else true, with the attribute in front of it in
// *ppPrev (null at the head).
bool DmAttributeIndexPrevious(const CDmElement* pElement, const CDmAttribute* pAttribute, CDmAttribute** ppPrev);
// pAttribute, still linked behind pPrev (null at the head), is about to leave the indexed element's list.
void DmAttributeIndexUnlinking(const CDmElement* pElement, CDmAttribute* pAttribute, CDmAttribute* pPrev);
// pAttribute of the indexed element's list has just taken its new name instead of oldName. False, changing nothing,
// when another attribute of the list already has the new name: the caller drops the index then.
bool DmAttributeIndexRenamed(const CDmElement* pElement, CDmAttribute* pAttribute, CUtlSymbolLarge oldName);
// The element's index is gone (its list changed in another way, or the element ends).
void DmAttributeIndexDrop(const CDmElement* pElement);
// Elements that have an index now.
int DmAttributeIndexCount();
