// The tile selection set: tile and cell items, their order and validity, and the grid's selected marks.
#include <mapdoclib/selection/tileselectionset.h>

#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <mapdoclib/selection/selectionsetimpl.h>
#include <plinth0/utlstringtoken.h>

// Holds the selected tiles and cells of tile grids and keeps the grids' selected marks in step
// with them. An item names a grid plus a tile index, a cell index or both, where -1 stands for
// none. Changes arrive in OnItemsChanged, which hands them to the grid through the item's
// SetSelected. Copies and saved states hold the items by value and come back through SetItems.
template class CSelectionSet<COrraTileSelectionItem>;

int COrraTileSelectionSet::s_nKind = static_cast<int>(MakeStringToken("COrraTileSelectionSet").GetHashCode());

bool COrraTileSelectionItem::IsValid() const
{
	if (!m_pGrid)
		return false;
	// A named tile decides alone; the cell is not looked at.
	if (m_nTileIndex != -1)
		return m_pGrid->IsValidTileIndex(m_nTileIndex);
	if (m_nCellIndex == -1)
		return false;
	return m_pGrid->GetCellGrid().IsValidCellIndex(m_nCellIndex);
}

void COrraTileSelectionItem::SetSelected(int state) const
{
	if (!m_pGrid)
		return;
	// Unlike IsValid, this looks at both indices: an item with tile 3 and cell 7 marks both,
	// though only tile 3 decides whether it is valid.
	if (m_nTileIndex != -1)
		m_pGrid->SetTileSelected(m_nTileIndex, state);
	if (m_nCellIndex != -1)
		m_pGrid->SetCellSelected(m_nCellIndex, state);
}

COrraTileSelectionSet::COrraTileSelectionSet(CSelection* owner) : CSelectionSet<COrraTileSelectionItem>(owner)
{
	m_nElementType = -1;
}

COrraTileSelectionSet::~COrraTileSelectionSet() = default;

ISelectionSet* COrraTileSelectionSet::CreateEmptyCopy()
{
	auto* copy = new COrraTileSelectionSet(nullptr);
	copy->m_nElementType = GetElementType();
	return copy;
}

bool COrraTileSelectionSet::SelectFromSet(ISelectionSet* other, SelectionMode_t mode, uint32 flags)
{
	// The kind check is what makes the static cast below valid.
	if (!other || *other->GetSelectionKind() != s_nKind)
		return false;
	// A copy: the other set may be this one.
	const CUtlVector<COrraTileSelectionItem> items = static_cast<COrraTileSelectionSet*>(other)->GetItems();
	return SetItems(items, mode, flags);
}

ISelectionState* COrraTileSelectionSet::CreateSelectionState()
{
	auto* state = new COrraTileSelectionData;
	state->m_Items = m_Items;
	return state;
}

void COrraTileSelectionSet::RestoreSelectionState(ISelectionState* state)
{
	auto* saved = dynamic_cast<COrraTileSelectionData*>(state);
	// A null state or one of another type leaves the selection as it is.
	if (saved)
		SetItems(saved->m_Items, SELECTION_MODE_REPLACE, 0);
}

void COrraTileSelectionSet::Describe(CUtlString* out)
{
	if (GetCount() == 1)
		out->Set("1 tile");
	else
		out->Format("%d tiles", GetCount());
}

bool COrraTileSelectionSet::IsItemOfObject(const COrraTileSelectionItem& item, CMapNode* node)
{
	return static_cast<CMapNode*>(item.m_pGrid) == node;
}

bool COrraTileSelectionSet::IsItemInWorld(CMapNode* world, const COrraTileSelectionItem& item)
{
	return item.m_pGrid && static_cast<CMapNode*>(item.m_pGrid->GetWorldIncludingSelf()) == world;
}

void COrraTileSelectionSet::OnItemsChanged(const CUtlVector<COrraTileSelectionItem>& added,
	const CUtlVector<COrraTileSelectionItem>& removed)
{
	// Removed items are unmarked first, so an item found in both lists ends up marked.
	for (const COrraTileSelectionItem& item : removed)
		item.SetSelected(0);
	for (const COrraTileSelectionItem& item : added)
		item.SetSelected(1);
}
