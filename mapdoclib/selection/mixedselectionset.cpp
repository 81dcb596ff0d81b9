// The mixed selection set: handles of any kind as items, grouped by owner for deleting, cloning and transforming.
#include <mapdoclib/selection/mixedselectionset.h>

#include "groupbykey.h"
#include <mapdoclib/document/history.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/nodes/transformoperation.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/selectionsetimpl.h>
#include <mathlib/vmatrix.h>

#include <cmath>

// Holds a mixed selection as reference-counted handles and turns work on the whole set into work
// on owners. Deleting, cloning and transforming first sort the handles into groups by owner, and
// the first handle of a group then acts for all of it. An interactive transform runs from
// BeginItemTransform through TransformItems to EndItemTransform, with the owners and one handle
// each remembered in between so that a vanished owner can be recognised. The selecting methods
// build a separate handle list and pass it to ApplyHandles or SetItems, so that the item array
// does not change under a loop that walks it.
static_assert(MakeStringToken("CMixedSelectionSet").GetHashCode() == MIXED_SELECTION_SET_KIND);
static_assert(MakeStringToken("CObjectSelectionHandle") == OBJECT_SELECTION_HANDLE_TOKEN);

int CMixedSelectionSet::s_nKind = static_cast<int>(MIXED_SELECTION_SET_KIND);

namespace
{
using HandleTree_t = CSelectionSet<SelectionHandlePtr_t>::ItemTree_t;

// Lets GetBounds drop a box with a NaN or infinite component before it is merged.
bool IsFinite(const Vector& v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

CTransformationBaselineArray::~CTransformationBaselineArray()
{
	Release();
}

// The array owns the baselines but not the owners or what the handles refer to. Emptying the list
// makes a second call, such as the one from the destructor, do nothing.
void CTransformationBaselineArray::Release()
{
	for (Entry_t& entry : m_Entries)
	{
		delete entry.m_pBaseline;
		entry.m_pBaseline = nullptr;
	}
	m_Entries.RemoveAll();
}

// A set made this way has no owner, so OnItemsChanged leaves the selected marks and highlights
// alone. InvertSelection relies on this for its snapshot.
CMixedSelectionSet::CMixedSelectionSet() : CSelectionSet<SelectionHandlePtr_t>(nullptr)
{
	m_nElementType = -1;
}

CMixedSelectionSet::CMixedSelectionSet(int elementType, CSelection* owner)
	: CSelectionSet<SelectionHandlePtr_t>(owner)
{
	m_nElementType = elementType;
}

CMixedSelectionSet::~CMixedSelectionSet()
{
	m_TransformingOwners.Purge();
	m_TransformingHandles.Purge();
}

// Groups the items by the key that keyOf returns, in two passes: the first assigns group numbers
// and counts, the second fills lists of exactly the right size. Items a1, b1, a2 with owners A, B,
// A give groupOf 0, 1, 0 and counts 2, 1, hence the groups [a1, a2] and [b1]. Item order is kept
// within a group.
template <class KeyOf>
void CMixedSelectionSet::GroupHandles(HandleGroups_t* out, KeyOf&& keyOf) const
{
	const int reserve = std::max(m_Items.Count() / 4, 16);
	out->m_Keys.RemoveAll();
	out->m_Groups.RemoveAll();
	out->m_Keys.EnsureCapacity(reserve);
	CUtlVector<int> counts;
	counts.EnsureCapacity(reserve);
	CUtlVector<int> groupOf;
	groupOf.SetCount(m_Items.Count());
	CGroupByKey<void*> groups;
	for (int i = 0; i < m_Items.Count(); ++i)
	{
		const SelectionHandlePtr_t handle = m_Items[i];
		// A null key is passed on like another, so callers that need an owner have to test the
		// group's key.
		void* key = keyOf(handle.Get());
		bool added = false;
		const int group = groups.FindOrAdd(out->m_Keys, key, &added);
		if (added)
			counts.AddToTail(0);
		groupOf[i] = group;
		++counts[group];
	}
	out->m_Groups.SetCount(out->m_Keys.Count());
	for (int g = 0; g < counts.Count(); ++g)
		out->m_Groups[g].EnsureCapacityExact(counts[g]);
	for (int i = 0; i < m_Items.Count(); ++i)
		out->m_Groups[groupOf[i]].AddToTail(m_Items[i]);
}

void CMixedSelectionSet::GroupHandlesByOwnerNode(HandleGroups_t* out) const
{
	// The key is stored as void*, so it must be cast back to exactly the type it came from:
	// CMapNode* here, ITransformable* for the grouping below. Casting to a related class instead
	// could give a wrong address.
	GroupHandles(out, [](CSelectionHandle* handle) -> void* { return handle->GetOwnerNode(); });
}

void CMixedSelectionSet::GroupHandlesByTransformable(HandleGroups_t* out) const
{
	GroupHandles(out, [](CSelectionHandle* handle) -> void* { return handle->GetTransformable(); });
}

// Adds, removes or replaces handles and recentres the pivot once, and only if something changed.
// With emptyFirst the list must not be the set's own item array, since that is emptied before the
// list is read.
void CMixedSelectionSet::ApplyHandles(const SelectionHandleList_t& handles, SelectionMode_t mode, bool emptyFirst)
{
	AddRef();
	bool changed = false;
	if (emptyFirst && m_Items.Count())
	{
		RemoveAll();
		changed = true;
	}
	if (handles.Count())
		changed |= ModifySelection(handles.Base(), handles.Count(), mode, 0);
	if (changed)
		RecenterPivot();
	Release();
}

// Lists each distinct transformable owner once, with the first handle that named it. A face of A,
// the node handle of A and an edge of B give A marked whole and B not.
void CMixedSelectionSet::CollectTransformables(CUtlVector<Transformable_t>* out) const
{
	out->RemoveAll();
	CUtlVector<void*> owners;
	CGroupByKey<void*> distinct;
	for (const SelectionHandlePtr_t& handle : m_Items)
	{
		ITransformable* owner = handle->GetTransformable();
		if (!owner)
			continue;
		bool added = false;
		// The owners array and out grow together, so the index found for an owner is also its
		// index in out. Skipping one of the two additions would set the whole mark on the wrong
		// entry.
		const int at = distinct.FindOrAdd(owners, owner, &added);
		if (added)
			out->AddToTail(Transformable_t{owner, handle, false});
		if (!handle->IsComponent())
			(*out)[at].m_bWhole = true;
	}
}

// The handle is saved beside the raw owner pointer because only the handle can later tell whether
// that owner still exists. The returned object deletes the owners' baselines when it is destroyed.
ITransformationBaseline* CMixedSelectionSet::CreateTransformationBaseline()
{
	auto* baseline = new CTransformationBaselineArray;
	baseline->m_vPivot = m_vPivot;
	CUtlVector<Transformable_t> owners;
	CollectTransformables(&owners);
	baseline->m_Entries.EnsureCapacityExact(owners.Count());
	for (const Transformable_t& owner : owners)
	{
		baseline->m_Entries.AddToTail(
			CTransformationBaselineArray::Entry_t{owner.m_pOwner, owner.m_pOwner->CreateTransformationBaseline(),
				owner.m_pHandle});
	}
	return baseline;
}

void CMixedSelectionSet::RestoreTransformationBaseline(ITransformationBaseline* baseline)
{
	// A baseline made by another kind of set fails the cast and is ignored.
	auto* array = dynamic_cast<CTransformationBaselineArray*>(baseline);
	if (!array)
		return;
	SetPivot(array->m_vPivot);
	for (const CTransformationBaselineArray::Entry_t& entry : array->m_Entries)
	{
		// An owner destroyed since the baseline was taken is no longer named by its handle: there is nothing left
		// to put back, and its pointer must not be followed.
		if (entry.m_pHandle && entry.m_pHandle->GetTransformable() == entry.m_pOwner)
			entry.m_pOwner->RestoreTransformationBaseline(entry.m_pBaseline);
	}
	RecomputeBounds();
}

ISelectionSet* CMixedSelectionSet::CreateEmptyCopy()
{
	auto* copy = new CMixedSelectionSet;
	copy->m_nElementType = GetElementType();
	return copy;
}

// Appends to out without clearing it. Component handles contribute nothing here, not even their
// owner node.
void CMixedSelectionSet::GetObjects(CUtlVector<CMapNode*>* out)
{
	for (const SelectionHandlePtr_t& handle : m_Items)
	{
		if (handle->IsOfKind(OBJECT_SELECTION_HANDLE_TOKEN))
			out->AddToTail(static_cast<CObjectSelectionHandle*>(handle.Get())->GetNode());
	}
}

// Several handles can share one undoable, so a tree removes the duplicates. The result follows the
// order of the tree, not that of the selection.
void CMixedSelectionSet::GetUndoableObjects(CUtlVector<IUndoable*>* out)
{
	out->RemoveAll();
	CUtlRBTree<IUndoable*, int> distinct;
	for (const SelectionHandlePtr_t& handle : m_Items)
	{
		if (IUndoable* undoable = handle->GetUndoable())
			distinct.InsertIfNotFound(undoable);
	}
	out->EnsureCapacityExact(distinct.Count());
	for (int i = distinct.FirstInorder(); i != distinct.InvalidIndex(); i = distinct.NextInorder(i))
		out->AddToTail(distinct.Element(i));
}

// Edits each owner through its group and reports the owners for which DeleteGroup returned true.
// Removing those nodes is left to the caller.
void CMixedSelectionSet::DeleteSelectedItems(CUtlVector<CMapNode*>* nodesToRemove)
{
	HandleGroups_t groups;
	GroupHandlesByOwnerNode(&groups);
	nodesToRemove->RemoveAll();
	nodesToRemove->EnsureCapacity(groups.m_Keys.Count());
	for (int g = 0; g < groups.m_Keys.Count(); ++g)
	{
		// Handles without an owner node have nothing to mark for undo and nothing to delete from.
		auto* owner = static_cast<CMapNode*>(groups.m_Keys[g]);
		if (!owner)
			continue;
		// Has to come before DeleteGroup, so that the history hears of the owner while it is still
		// unchanged.
		GetActiveHistory()->MarkModified(owner, 1);
		if (groups.m_Groups[g][0]->DeleteGroup(owner, groups.m_Groups[g]))
			nodesToRemove->AddToTail(owner);
	}
	RemoveAll();
}

// Makes one CloneGroup call per owner rather than one per handle, and leaves out null results. The
// clone map is not used.
void CMixedSelectionSet::CloneSelectedItems(CUtlVector<CMapNode*>* out, MapNodeCloneMap_t* /*cloneMap*/)
{
	HandleGroups_t groups;
	GroupHandlesByOwnerNode(&groups);
	out->RemoveAll();
	out->EnsureCapacity(groups.m_Keys.Count());
	for (int g = 0; g < groups.m_Keys.Count(); ++g)
	{
		if (CMapNode* clone =
				groups.m_Groups[g][0]->CloneGroup(static_cast<CMapNode*>(groups.m_Keys[g]), groups.m_Groups[g]))
			out->AddToTail(clone);
	}
}

// Invalid items are dropped first so that only the remaining handles are marked. Deactivating
// keeps the items, unlike CObjectSelectionSet::SetActive, which empties its set.
void CMixedSelectionSet::SetActive(bool active)
{
	RemoveInvalidItems();
	for (const SelectionHandlePtr_t& handle : m_Items)
		handle->SetSelected(active);
}

bool CMixedSelectionSet::SelectFromSet(ISelectionSet* other, SelectionMode_t mode, uint32 flags)
{
	// The kind has to match before the static_cast below; a null set or one of another kind
	// changes nothing.
	if (!other || *other->GetSelectionKind() != s_nKind)
		return false;
	// A copy: the other set may be this one.
	const SelectionHandleList_t items = static_cast<CMixedSelectionSet*>(other)->GetItems();
	return SetItems(items, mode, flags);
}

// Extends the selection to everything belonging to the owners already represented in it; an empty
// set stays empty. With three faces of one mesh selected, the first brings in the mesh's list and
// the other two are skipped if they are in it.
void CMixedSelectionSet::SelectAll()
{
	HandleTree_t seen;
	seen.EnsureCapacity(m_Items.Count() * 4 + 128);
	SelectionHandleList_t owned;
	owned.EnsureCapacity(128);
	for (int i = 0; i < m_Items.Count(); ++i)
	{
		const SelectionHandlePtr_t handle = m_Items[i];
		// A handle that an earlier owner's list brought in needs no list of its own.
		if (seen.Find(handle) != HandleTree_t::InvalidIndex())
			continue;
		seen.Insert(handle);
		handle->GetAllOfOwner(&owned);
		for (const SelectionHandlePtr_t& other : owned)
		{
			if (other)
				seen.InsertIfNotFound(other);
		}
	}
	SelectionHandleList_t all;
	all.EnsureCapacityExact(seen.Count());
	for (int i = seen.FirstInorder(); i != HandleTree_t::InvalidIndex(); i = seen.NextInorder(i))
		all.AddToTail(seen.Element(i));
	ApplyHandles(all, SELECTION_MODE_ADD, false);
}

// Takes a snapshot, selects everything of the same owners, then removes the snapshot. With 2 of a
// mesh's 6 faces selected, the other 4 remain. Owners without a selected handle are not reached.
void CMixedSelectionSet::InvertSelection()
{
	CMixedSelectionSet before;
	before.AddRef();
	before.ModifySelection(m_Items.Base(), m_Items.Count(), SELECTION_MODE_ADD, 0);
	before.Release();
	SelectAll();
	SelectFromSet(&before, SELECTION_MODE_REMOVE, 0);
}

void CMixedSelectionSet::SelectConnected()
{
	SelectionHandleList_t work;
	work.EnsureCapacity(m_Items.Count() * 2 + 64);
	HandleTree_t seen;
	seen.EnsureCapacity(m_Items.Count() * 4 + 64);
	for (const SelectionHandlePtr_t& handle : m_Items)
	{
		work.AddToTail(handle);
		seen.InsertIfNotFound(handle);
	}
	SelectionHandleList_t adjacent;
	adjacent.EnsureCapacity(64);
	// The work list grows while it is walked: the closure in breadth-first order.
	for (int i = 0; i < work.Count(); ++i)
	{
		// Copied by value because adding to the work list can move its storage. The seen tree lets
		// each handle in once, which ends the walk even where adjacency runs in circles.
		const SelectionHandlePtr_t handle = work[i];
		handle->GetAdjacent(&adjacent);
		for (const SelectionHandlePtr_t& next : adjacent)
		{
			if (next && seen.Find(next) == HandleTree_t::InvalidIndex())
			{
				seen.Insert(next);
				work.AddToTail(next);
			}
		}
	}
	ApplyHandles(work, SELECTION_MODE_ADD, true);
}

// Adds one ring of neighbours. In a row of vertices 1 to 5 with 3 selected, the result is 2, 3 and
// 4, and a second call is needed to reach 1 and 5.
void CMixedSelectionSet::GrowSelection()
{
	AddRef();
	SelectionHandleList_t adjacent;
	adjacent.EnsureCapacity(64);
	// Only the items present at the start grow: a copy, since additions land in the item array.
	const SelectionHandleList_t start = m_Items;
	for (const SelectionHandlePtr_t& handle : start)
	{
		handle->GetAdjacent(&adjacent);
		ApplyHandles(adjacent, SELECTION_MODE_ADD, false);
	}
	Release();
}

// Drops the items that have at least one unselected neighbour. In a row 1 to 5 with 2, 3 and 4
// selected, 2 and 4 go and 3 stays. Removals are collected first, because removing during the loop
// would turn the neighbours of a dropped item into border items too.
void CMixedSelectionSet::ShrinkSelection()
{
	SelectionHandleList_t adjacent;
	adjacent.EnsureCapacity(64);
	SelectionHandleList_t removal;
	for (const SelectionHandlePtr_t& handle : m_Items)
	{
		handle->GetAdjacent(&adjacent);
		for (const SelectionHandlePtr_t& next : adjacent)
		{
			if (next && !ContainsItem(next))
			{
				removal.AddToTail(handle);
				break;
			}
		}
	}
	// A shrink never empties the set.
	if (removal.Count() < m_Items.Count())
		ApplyHandles(removal, SELECTION_MODE_REMOVE, false);
}

void CMixedSelectionSet::GetBounds(const VMatrix* frame, Vector* mins, Vector* maxs)
{
	BoundingBox_t box;
	for (const SelectionHandlePtr_t& handle : m_Items)
	{
		BoundingBox_t item;
		handle->GetBounds(frame, &item.m_vMinBounds, &item.m_vMaxBounds);
		// One non-finite box would spoil the merged result, so that item is left out and the
		// others still count.
		if (IsFinite(item.m_vMinBounds) && IsFinite(item.m_vMaxBounds))
			box.AddMinsMaxs(item.m_vMinBounds, item.m_vMaxBounds);
	}
	if (mins)
		*mins = box.m_vMinBounds;
	if (maxs)
		*maxs = box.m_vMaxBounds;
}

// Averages the positions with equal weight per handle: (0, 0, 0) and (64, 0, 0) give (32, 0, 0).
// An empty set returns the zero vector before the division by the count.
void CMixedSelectionSet::GetDefaultPivot(Vector* out)
{
	*out = Vector(0.0f, 0.0f, 0.0f);
	if (!m_Items.Count())
		return;
	Vector sum(0.0f, 0.0f, 0.0f);
	for (const SelectionHandlePtr_t& handle : m_Items)
	{
		Vector position(0.0f, 0.0f, 0.0f);
		handle->GetPosition(&position);
		sum += position;
	}
	const float scale = 1.0f / static_cast<float>(m_Items.Count());
	*out = Vector(sum.x * scale, sum.y * scale, sum.z * scale);
}

void CMixedSelectionSet::GetItemPosition(int index, Vector* out)
{
	*out = Vector(0.0f, 0.0f, 0.0f);
	const SelectionHandlePtr_t handle = m_Items[index];
	handle->GetPosition(out);
}

void CMixedSelectionSet::GetItemWorldBounds(int index, BoundingBox_t* out)
{
	out->m_vMinBounds = out->m_vMaxBounds = Vector(0.0f, 0.0f, 0.0f);
	const SelectionHandlePtr_t handle = m_Items[index];
	handle->GetWorldBounds(&out->m_vMinBounds, &out->m_vMaxBounds);
}

void CMixedSelectionSet::GetItemLocalBounds(int index, BoundingBox_t* out)
{
	out->m_vMinBounds = out->m_vMaxBounds = Vector(0.0f, 0.0f, 0.0f);
	const SelectionHandlePtr_t handle = m_Items[index];
	handle->GetLocalBounds(&out->m_vMinBounds, &out->m_vMaxBounds);
}

void CMixedSelectionSet::BeginItemTransform(uint32 flags)
{
	CUtlVector<IUndoable*> undoables;
	GetUndoableObjects(&undoables);
	// Each undoable is marked before an owner is told to begin, so the history is informed ahead
	// of the first change.
	for (IUndoable* undoable : undoables)
		GetActiveHistory()->MarkModified(undoable, 1);

	// One entry per distinct owner; an owner with a whole-node handle moves as a whole (1), else its components
	// are edited (2). Handles without an owner take no part: there is nothing to begin or end on them.
	CUtlVector<Transformable_t> owners;
	CollectTransformables(&owners);
	m_TransformingOwners.RemoveAll();
	m_TransformingHandles.RemoveAll();
	m_TransformingOwners.EnsureCapacityExact(owners.Count());
	m_TransformingHandles.EnsureCapacityExact(owners.Count());
	for (const Transformable_t& owner : owners)
	{
		// The owners are recorded so that EndItemTransform ends exactly those that were begun,
		// even if the items change meanwhile.
		m_TransformingOwners.AddToTail(owner.m_pOwner);
		m_TransformingHandles.AddToTail(owner.m_pHandle);
	}
	for (const Transformable_t& owner : owners)
		owner.m_pOwner->BeginTransform(owner.m_bWhole ? 1 : 2, flags);
}

void CMixedSelectionSet::TransformItems(const VMatrix* matrix, uint32 flags, const NodeBaselineMap* /*baselines*/)
{
	HandleGroups_t groups;
	GroupHandlesByTransformable(&groups);
	for (int g = 0; g < groups.m_Keys.Count(); ++g)
	{
		// Handles without an owner were given no baseline and no BeginTransform: moving them would leave a change
		// that a cancelled transform cannot take back.
		auto* owner = static_cast<ITransformable*>(groups.m_Keys[g]);
		if (!owner)
			continue;
		const SelectionHandlePtr_t first = groups.m_Groups[g][0];
		first->TransformGroup(matrix, flags, owner, groups.m_Groups[g]);
	}
	// Either of these two bits leaves the pivot in place: flags 0x11 keep it, flags 0x01 let it
	// follow the matrix.
	if (!(flags & (0x10 | 0x40)))
		TransformPivot(matrix);
	RecomputeBounds();
}

// Only the matrix and the flags of the operation reach the handles, whereas the object set passes
// the whole operation to its nodes.
void CMixedSelectionSet::ApplyTransformOperation(const TransformOperation_t& operation,
	const NodeBaselineMap* /*baselines*/)
{
	VMatrix matrix;
	VMatrixFromMatrix3x4(operation.m_Matrix, matrix);
	TransformItems(&matrix, operation.m_nFlags, nullptr);
}

void CMixedSelectionSet::EndItemTransform()
{
	for (int i = 0; i < m_TransformingOwners.Count(); ++i)
	{
		// An owner destroyed during the transform is no longer named by its handle and has nothing to end.
		if (m_TransformingHandles[i]->GetTransformable() == m_TransformingOwners[i])
			m_TransformingOwners[i]->EndTransform();
	}
	m_TransformingOwners.RemoveAll();
	m_TransformingHandles.RemoveAll();
	RecomputeBounds();
}

void CMixedSelectionSet::SelectConvertedItems(int mode)
{
	// Gathered in full before the set changes. If mode 2 finds no conversions, the set ends up
	// empty.
	SelectionHandleList_t converted;
	for (const SelectionHandlePtr_t& handle : m_Items)
	{
		if (SelectionHandlePtr_t result = handle->GetConverted())
			converted.AddToTail(result);
	}
	// Mode 1 adds the conversions, mode 2 replaces the items with them; other modes only ask.
	if (mode == 1 || mode == 2)
		ApplyHandles(converted, SELECTION_MODE_ADD, mode == 2);
}

// The handles are cloned, so the state does not share handle objects with the live selection.
ISelectionState* CMixedSelectionSet::CreateSelectionState()
{
	auto* state = new CMixedSelectionData;
	state->m_pSet = this;
	state->m_vPivot = m_vPivot;
	state->m_Handles.EnsureCapacityExact(m_Items.Count());
	for (const SelectionHandlePtr_t& handle : m_Items)
		state->m_Handles.AddToTail(handle->Clone());
	return state;
}

void CMixedSelectionSet::RestoreSelectionState(ISelectionState* state)
{
	auto* saved = dynamic_cast<CMixedSelectionData*>(state);
	if (!saved)
		return;
	// The items go in before the pivot, so that the saved pivot has the last word over a change
	// made while the items are replaced.
	SetItems(saved->m_Handles, SELECTION_MODE_REPLACE, 0);
	SetPivot(saved->m_vPivot);
}

bool CMixedSelectionSet::HideItems(CMapNode* world, int hideMode, bool unhide, bool removeFromSelection)
{
	if (!world)
		return false;
	// Collects the handles that accepted the change; taking them out of the set has to wait until
	// the walk over the items is over.
	SelectionHandleList_t done;
	for (const SelectionHandlePtr_t& handle : m_Items)
	{
		CMapNode* owner = handle->GetOwnerNode();
		// The set's flag means "show"; a handle is told whether to hide.
		if (owner && static_cast<CMapNode*>(owner->GetWorldIncludingSelf()) == world &&
			handle->SetHidden(hideMode, !unhide))
			done.AddToTail(handle);
	}
	if (removeFromSelection && done.Count())
		ApplyHandles(done, SELECTION_MODE_REMOVE, false);
	return false;
}

int CMixedSelectionSet::CountItemsMatchingFilter(uint32 filter)
{
	int count = 0;
	for (const SelectionHandlePtr_t& handle : m_Items)
		count += handle->PassesFilter(filter) ? 1 : 0;
	return count;
}

void CMixedSelectionSet::SetHighlightMode(uint32 mode)
{
	// Remembered so that OnItemsChanged can give the same mode to handles that join later.
	m_nHighlightMode = mode;
	for (const SelectionHandlePtr_t& handle : m_Items)
		handle->SetHighlightMode(mode);
}

void CMixedSelectionSet::Describe(CUtlString* out)
{
	if (GetCount() == 1)
		out->Set("1 component");
	else
		out->Format("%d components", GetCount());
}

// A null item belongs to no node, but an item without an owner node does match a null node.
bool CMixedSelectionSet::IsItemOfObject(const SelectionHandlePtr_t& item, CMapNode* node)
{
	return item && item->GetOwnerNode() == node;
}

bool CMixedSelectionSet::IsItemInWorld(CMapNode* world, const SelectionHandlePtr_t& item)
{
	CMapNode* owner = item ? item->GetOwnerNode() : nullptr;
	return owner && static_cast<CMapNode*>(owner->GetWorldIncludingSelf()) == world;
}

void CMixedSelectionSet::ComputeBounds(BoundingBox_t* out)
{
	if (out)
		GetBounds(nullptr, &out->m_vMinBounds, &out->m_vMaxBounds);
}

void CMixedSelectionSet::OnItemsChanged(const CUtlVector<SelectionHandlePtr_t>& added,
	const CUtlVector<SelectionHandlePtr_t>& removed)
{
	// Only the owner's current set may touch the marks. Otherwise a temporary set would unmark
	// handles that are still selected elsewhere.
	if (!m_pOwner || m_pOwner->GetCurrentSelectionSet() != this)
		return;
	// Removed handles come first, so a handle found in both lists ends up selected.
	for (const SelectionHandlePtr_t& handle : removed)
	{
		handle->SetSelected(false);
		handle->SetHighlightMode(0);
	}
	for (const SelectionHandlePtr_t& handle : added)
	{
		handle->SetSelected(true);
		handle->SetHighlightMode(m_nHighlightMode);
	}
}
