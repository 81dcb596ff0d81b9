// The document selection: one set per mode, events of the current set, quick hiding and selection undo.
#include <mapdoclib/selection/selection.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/selectionevents.h>
#include <mapdoclib/selection/selectionset.h>
#include <mapdoclib/selection/selectionsetfactory.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <mathlib/vmatrix.h>
#include <toolutils2/undohistory.h>

// Keeps the document's selection as one set per mode and treats the set at m_nMode as the current
// one. Selecting and asking for bounds go to the current set; the sets report back through the
// OnSet methods, which post document events for the current set alone. Quick hiding collects what
// it hid in m_QuickHidden, with one set per selection kind, owned here like the mode sets. An undo
// copy carries the state of both groups of sets.
CSelection::CSelection(CMapDoc* doc) : m_pDoc(doc)
{
	for (int mode = 0; mode < SELECTION_SET_COUNT; ++mode)
		m_pSets[mode] = CreateDocumentSelectionSet(mode, this);
}

CSelection::~CSelection()
{
	// A step of another document's history may still name this selection (closing a document that is not the
	// active one records its leaving of the entered scopes there): it lets go of the selection and its saved state.
	CUndoHistory::ForgetDestroyedObject(this);
	// The loop runs over references, so each slot is null once its set is deleted and later
	// lookups meet null instead of a freed set.
	for (ISelectionSet*& set : m_pSets)
	{
		delete set;
		set = nullptr;
	}
	DiscardQuickHidden();
}

ISelectionSet* CSelection::GetCurrentSelectionSet() const
{
	// A mode past the last set gives null, which is why the callers test the result.
	return m_nMode < SELECTION_SET_COUNT ? m_pSets[m_nMode] : nullptr;
}

ISelectionSet* CSelection::GetSelectionSetOfMode(int mode) const
{
	return mode >= 0 && mode < SELECTION_SET_COUNT ? m_pSets[mode] : nullptr;
}

template <class T>
void CSelection::PostEvent(const T& payload) const
{
	if (m_pDoc)
		m_pDoc->PostEvent(payload);
}

void CSelection::RefreshDocumentSelection(bool /*flag*/)
{
	// The importer draws no views: the nodes' selected marks follow the current set through its item hooks.
}

// Pair this with EndSelectionChange while m_nMode stays the same: the end looks up the current set
// again, and after a change of mode it would release a different one.
void CSelection::BeginSelectionChange()
{
	if (ISelectionSet* set = GetCurrentSelectionSet())
		set->AddRef();
}

void CSelection::EndSelectionChange()
{
	if (ISelectionSet* set = GetCurrentSelectionSet())
		set->Release();
}

bool CSelection::SelectNode(CMapNode* node, SelectionMode_t mode, bool flag)
{
	if (ISelectionSet* set = GetCurrentSelectionSet())
	{
		CUtlVector<CMapNode*> nodes;
		nodes.AddToTail(node);
		set->SelectObjects(nodes, mode);
	}
	RefreshDocumentSelection(flag);
	return true;
}

void CSelection::SelectNodes(const CUtlVector<CMapNode*>* nodes, SelectionMode_t mode, bool flag)
{
	ISelectionSet* set = GetCurrentSelectionSet();
	if (!nodes || !set)
		return;
	set->AddRef();
	RefreshDocumentSelection(flag);
	if (mode == SELECTION_MODE_ADD || mode == SELECTION_MODE_TOGGLE)
	{
		// A lattice control point replaces its lattice in the selection.
		for (CMapNode* node : *nodes)
		{
			if (node && node->IsLatticeControlPoint() && node->GetParent())
				set->SelectObject(node->GetParent(), SELECTION_MODE_REMOVE);
		}
	}
	else if (mode == SELECTION_MODE_REPLACE)
	{
		// A replace is split into emptying and adding, both inside the AddRef and Release pair.
		set->RemoveAll();
		mode = SELECTION_MODE_ADD;
	}
	set->SelectObjects(*nodes, mode);
	set->Release();
}

void CSelection::ClearSelection()
{
	if (ISelectionSet* set = GetCurrentSelectionSet())
	{
		CUtlVector<CMapNode*> none;
		none.AddToTail(nullptr);
		set->SelectObjects(none, SELECTION_MODE_REPLACE);
	}
	RefreshDocumentSelection(false);
	// The sets of the other modes are emptied too; ClearCurrentSet is the call that leaves them
	// alone.
	for (ISelectionSet* set : m_pSets)
	{
		if (set)
			set->RemoveAll();
	}
}

void CSelection::ClearCurrentSet()
{
	if (ISelectionSet* set = GetCurrentSelectionSet())
		set->RemoveAll();
}

void CSelection::RemoveInvalidItemsFromAllSets()
{
	for (ISelectionSet* set : m_pSets)
	{
		if (set)
			set->RemoveInvalidItems();
	}
}

void CSelection::ForgetNode(CMapNode* node)
{
	for (ISelectionSet* set : m_pSets)
	{
		if (set)
			set->PurgeItemsOfObject(node);
	}
	// The quick hidden sets hold items of their own, so a node that goes away has to be purged
	// from them as well.
	for (ISelectionSet* set : m_QuickHidden)
	{
		if (set)
			set->PurgeItemsOfObject(node);
	}
}

void CSelection::GetSelectionBounds(Vector* mins, Vector* maxs) const
{
	ISelectionSet* set = GetCurrentSelectionSet();
	// Without a current set the caller's vectors stay as they were.
	if (!set)
		return;
	const BoundingBox_t* box = set->GetCachedBounds();
	*mins = box->m_vMinBounds;
	*maxs = box->m_vMaxBounds;
}

void CSelection::GetSelectionBoundsInFrame(const VMatrix* frame, Vector* mins, Vector* maxs) const
{
	if (ISelectionSet* set = GetCurrentSelectionSet())
		set->GetBounds(frame, mins, maxs);
}

const BoundingBox_t* CSelection::GetSelectionCenter(Vector* out) const
{
	ISelectionSet* set = GetCurrentSelectionSet();
	if (!set)
		return nullptr;
	const BoundingBox_t* box = set->GetCachedBounds();
	*out = box->GetCenter();
	// This is the set's own cached box, not a copy, whereas the centre is written to the caller's
	// vector.
	return box;
}

void CSelection::ProcessPendingNotifications()
{
	// The bounds come first, so whoever handles the transformed event below finds them up to date.
	// Several changes between two calls cost one recomputation.
	if (m_bBoundsPending)
	{
		for (ISelectionSet* set : m_pSets)
		{
			if (set)
				set->RecomputeBounds();
		}
		m_bBoundsPending = false;
	}
	if (m_bTransformedPending)
	{
		PostEvent(EventSelectedObjectsTransformed_t{});
		m_bTransformedPending = false;
	}
}

void CSelection::OnSetContentsChanged(ISelectionSet* set)
{
	if (set != GetCurrentSelectionSet())
		return;
	EventSelectionChange_t event;
	event.m_pSelection = this;
	PostEvent(event);
}

void CSelection::OnSetBoundsChanged(ISelectionSet* set)
{
	if (set != GetCurrentSelectionSet())
		return;
	const BoundingBox_t* box = set->GetCachedBounds();
	// An invalid box, as an empty selection may have, does not overwrite the last good bounds. The
	// event is posted either way and carries the box as it is.
	if (box->IsValid())
	{
		m_vLastMins = box->m_vMinBounds;
		m_vLastMaxs = box->m_vMaxBounds;
	}
	EventSelectionBoundsChange_t event;
	event.m_vMins = box->m_vMinBounds;
	event.m_vMaxs = box->m_vMaxBounds;
	PostEvent(event);
}

void CSelection::OnSetPivotChanged(ISelectionSet* set)
{
	if (set != GetCurrentSelectionSet())
		return;
	EventSelectionPivotChange_t event;
	event.m_pSelection = this;
	PostEvent(event);
}

bool CSelection::QuickHide(ISelectionSet* set)
{
	if (!set || !m_pDoc)
		return false;
	// The world being edited takes precedence over the document's main world.
	CMapNode* world = m_pDoc->GetActiveEditWorld();
	if (!world)
		world = m_pDoc->GetWorld();
	// Hiding comes first: when the set reports that it hid nothing, no quick hidden set is touched
	// and no event goes out.
	if (!set->HideItems(world, VISIBILITY_HIDDEN_TRANSIENT, false, false))
		return false;

	ISelectionSet* hidden = nullptr;
	int slot = -1;
	for (int i = 0; i < m_QuickHidden.Count(); ++i)
	{
		// Kinds are compared by value through the pointers. A second hide of the same kind finds
		// the set made by the first and adds to it, so the earlier items stay listed.
		if (m_QuickHidden[i] && *m_QuickHidden[i]->GetSelectionKind() == *set->GetSelectionKind())
		{
			hidden = m_QuickHidden[i];
			slot = i;
			break;
		}
	}
	if (!hidden)
	{
		hidden = set->CreateEmptyCopy();
		if (hidden && slot < 0)
			m_QuickHidden.AddToTail(hidden);
	}
	if (hidden)
		hidden->SelectFromSet(set, SELECTION_MODE_ADD, 0);

	EventSelectionQuickHide_t event;
	event.m_pSelection = this;
	event.m_bHidden = true;
	PostEvent(event);
	return true;
}

void CSelection::UnhideQuickHidden(CMapNode* world)
{
	if (!world)
		return;
	for (ISelectionSet* set : m_QuickHidden)
	{
		if (set)
			set->HideItems(world, VISIBILITY_HIDDEN_TRANSIENT, true, true);
	}
	EventSelectionQuickHide_t event;
	event.m_pSelection = this;
	event.m_bHidden = false;
	PostEvent(event);
	if (CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(world))
		visibility->SetShowHiddenNodes(false);
}

bool CSelection::HasQuickHiddenItems(CMapNode* world) const
{
	if (!world)
		return false;
	if (CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(world))
	{
		// While hidden nodes are being shown the answer is true, even if no quick hidden set has
		// an item in this world.
		if (visibility->GetShowHiddenNodes())
			return true;
	}
	for (ISelectionSet* set : m_QuickHidden)
	{
		if (set && set->ContainsItemsInWorld(world))
			return true;
	}
	return false;
}

void CSelection::RemoveFromQuickHidden(CMapNode* node)
{
	for (ISelectionSet* set : m_QuickHidden)
	{
		if (set && set->ContainsObject(node))
			set->SelectObject(node, SELECTION_MODE_REMOVE);
	}
}

void CSelection::DiscardQuickHidden()
{
	for (ISelectionSet* set : m_QuickHidden)
		delete set;
	m_QuickHidden.RemoveAll();
}

// Copies a set's items into a fresh set of its kind; null when the kind makes no copies.
static ISelectionSet* CopySelectionSet(ISelectionSet* set)
{
	if (!set)
		return nullptr;
	ISelectionSet* copy = set->CreateEmptyCopy();
	if (copy)
		copy->SelectFromSet(set, SELECTION_MODE_ADD, 0);
	return copy;
}

// The caller gets a backup that owns its states and sets. The quick hidden sets are copied item by
// item, so later hiding does not alter what was saved. A mode without a set is stored as null.
IUndoable* CSelection::CreateUndoCopy()
{
	auto* backup = new CSelectionStateBackup(this);
	for (int mode = 0; mode < SELECTION_SET_COUNT; ++mode)
		backup->m_pStates[mode] = m_pSets[mode] ? m_pSets[mode]->CreateSelectionState() : nullptr;
	for (ISelectionSet* set : m_QuickHidden)
	{
		if (ISelectionSet* copy = CopySelectionSet(set))
			backup->m_QuickHidden.AddToTail(copy);
	}
	return backup;
}

void CSelection::RestoreFromUndoCopy(IUndoable* copy)
{
	auto* backup = dynamic_cast<CSelectionStateBackup*>(copy);
	// A copy of another type, or null, leaves the selection unchanged.
	if (!backup)
		return;
	for (int mode = 0; mode < SELECTION_SET_COUNT; ++mode)
	{
		if (m_pSets[mode])
			m_pSets[mode]->RestoreSelectionState(backup->m_pStates[mode]);
	}
	// The present sets are deleted, then the saved ones are copied rather than taken over. The
	// backup still owns its sets, deletes them in Clear, and can be restored from again.
	DiscardQuickHidden();
	for (ISelectionSet* set : backup->m_QuickHidden)
	{
		if (ISelectionSet* restored = CopySelectionSet(set))
			m_QuickHidden.AddToTail(restored);
	}
	RefreshDocumentSelection(true);
}

// Only the current set has its bounds recomputed here; ProcessPendingNotifications does it for all
// sets.
void CSelection::OnUndoRestored()
{
	if (ISelectionSet* set = GetCurrentSelectionSet())
		set->RecomputeBounds();
}

CSelectionStateBackup::CSelectionStateBackup(CSelection* selection) : m_pSelection(selection)
{
}

CSelectionStateBackup::~CSelectionStateBackup()
{
	Clear();
}

void CSelectionStateBackup::Clear()
{
	// Each slot is set to null and the list is emptied, so Clear can run more than once, as it may
	// before the destructor.
	for (ISelectionState*& state : m_pStates)
	{
		delete state;
		state = nullptr;
	}
	for (ISelectionSet* set : m_QuickHidden)
		delete set;
	m_QuickHidden.RemoveAll();
}

void CSelectionStateBackup::DestroyUndoable(bool)
{
	// The backup must come from new, as CreateUndoCopy makes it, and must not be used after this
	// call.
	delete this;
}
