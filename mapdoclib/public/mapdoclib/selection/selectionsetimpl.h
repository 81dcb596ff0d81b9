// The generic bodies of CSelectionSet<T>. Included only where a kind's instantiation is compiled.
#pragma once

#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/selectionmembershipepoch.h>
#include <mapdoclib/selection/selectionset.h>
#include <mathlib/vmatrix.h>
#include <plinth0/utlstring.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

// A node set refuses a node below one taken earlier in the same list, as if each were added on its own in the order
// given (the lookups above run in key order and see only the items selected before the call). `added` holds
// positions in `items`; it keeps its order. Sets of other kinds are left alone.
void RefuseNodesBelowEarlierOnes(ISelectionSet* set, CMapNode* const* items, CUtlVector<int>& added);

template <class T>
CSelectionSet<T>::CSelectionSet(CSelection* owner) : m_pOwner(owner), m_bTrackChanges(owner != nullptr)
{
}

template <class T>
CSelectionSet<T>::~CSelectionSet() = default;

template <class T>
bool CSelectionSet<T>::SelectObject(CMapNode* node, SelectionMode_t mode)
{
	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(node);
	return SelectObjects(nodes, mode);
}

template <class T>
int CSelectionSet<T>::FindItem(const T& item) const
{
	const int i = m_Index.Find(item);
	return i == ItemIndex_t::InvalidIndex() ? -1 : m_Index.Element(i);
}

template <class T>
void CSelectionSet<T>::RecordItemChange(const T& item, bool removed)
{
	if (!m_bTrackChanges)
		return;
	FlushAddedLog();
	if (removed)
	{
		m_Added.Remove(item);
		m_Removed.InsertIfNotFound(item);
		OnItemRemoved(item);
	}
	else
	{
		m_Removed.Remove(item);
		m_Added.InsertIfNotFound(item);
		OnItemAdded(item);
	}
}

// Positions of the items in key order (equal keys by position). Tree work done in this order walks neighbouring
// paths one after another instead of jumping across the whole tree for every item.
// Node items order by address: a stable radix sort of the addresses, 16 bits a pass, gives the same order as the
// comparison sort below at a fraction of its cost.
template <class T>
void SortedPointerOrder(const T* items, int count, CUtlVector<int>& order)
{
	struct Keyed_t
	{
		uintptr_t m_nKey;
		int m_nIndex;
	};
	std::vector<Keyed_t> from(static_cast<size_t>(count)), to(static_cast<size_t>(count));
	uintptr_t all = 0;
	for (int i = 0; i < count; ++i)
	{
		from[size_t(i)] = {reinterpret_cast<uintptr_t>(items[i]), i};
		all |= from[size_t(i)].m_nKey;
	}
	std::vector<int> counts(65537);
	for (int shift = 0; shift < int(sizeof(uintptr_t) * 8); shift += 16)
	{
		// Digits that no address sets need no pass.
		if (((all >> shift) & 0xFFFF) == 0)
			continue;
		std::fill(counts.begin(), counts.end(), 0);
		for (const Keyed_t& k : from)
			++counts[((k.m_nKey >> shift) & 0xFFFF) + 1];
		for (size_t d = 1; d < counts.size(); ++d)
			counts[d] += counts[d - 1];
		for (const Keyed_t& k : from)
			to[size_t(counts[(k.m_nKey >> shift) & 0xFFFF]++)] = k;
		from.swap(to);
	}
	order.SetCount(count);
	for (int i = 0; i < count; ++i)
		order[i] = from[size_t(i)].m_nIndex;
}

template <class T>
void SortedItemOrder(const T* items, int count, CUtlVector<int>& order)
{
	if constexpr (std::is_pointer_v<T>)
	{
		if (count > 256)
		{
			SortedPointerOrder(items, count, order);
			return;
		}
	}
	// The items are copied beside their positions so that comparing reads neighbouring memory.
	struct Keyed_t
	{
		T m_Item;
		int m_nIndex;
	};
	std::vector<Keyed_t> keyed;
	keyed.reserve(size_t(count > 0 ? count : 0));
	for (int i = 0; i < count; ++i)
		keyed.push_back({items[i], i});
	const CDefLess<T> less;
	std::sort(keyed.begin(), keyed.end(), [&less](const Keyed_t& a, const Keyed_t& b) {
		if (less(a.m_Item, b.m_Item))
			return true;
		if (less(b.m_Item, a.m_Item))
			return false;
		return a.m_nIndex < b.m_nIndex;
	});
	order.SetCount(count);
	for (int i = 0; i < count; ++i)
		order[i] = keyed[size_t(i)].m_nIndex;
}

template <class T>
bool CSelectionSet<T>::ModifySelection(const T* items, int count, SelectionMode_t mode, uint32 flags)
{
	if (mode != SELECTION_MODE_ADD && mode != SELECTION_MODE_REMOVE && mode != SELECTION_MODE_TOGGLE)
		return false;
	if (count <= 0 || !items)
		return false;

	// A single removal fills the hole with the last item and touches two index entries.
	if (mode == SELECTION_MODE_REMOVE && count == 1)
	{
		const int entry = m_Index.Find(items[0]);
		if (entry == ItemIndex_t::InvalidIndex())
			return false;
		const int pos = m_Index.Element(entry);
		const T removed = m_Items[pos];
		RecordItemChange(removed, true);
		const int last = m_Items.Count() - 1;
		if (pos != last)
		{
			m_Items[pos] = m_Items[last];
			const int moved = m_Index.Find(m_Items[pos]);
			if (moved != ItemIndex_t::InvalidIndex())
				m_Index.Element(moved) = pos;
		}
		m_Index.Remove(removed);
		m_Items.RemoveMultipleFromTail(1);
		return true;
	}

	// The given items in key order: lookups and insertions follow it, while the item array and the per-item hooks
	// keep the order the items were given in.
	CUtlVector<int> order;
	if (count > 1)
		SortedItemOrder(items, count, order);
	else
		order.AddToTail(0);

	bool changed = false;
	const int oldCount = m_Items.Count();
	CUtlVector<unsigned char> marks;
	// The marked positions in the key order of their items.
	CUtlVector<int> markedInKeyOrder;
	bool anyMarked = false;
	if (mode == SELECTION_MODE_REMOVE || mode == SELECTION_MODE_TOGGLE)
	{
		marks.SetCount(oldCount);
		if (oldCount)
			memset(marks.Base(), 0, oldCount);
		for (int k = 0; k < count; ++k)
		{
			const int entry = m_Index.Find(items[order[k]]);
			if (entry != ItemIndex_t::InvalidIndex() && !marks[m_Index.Element(entry)])
			{
				marks[m_Index.Element(entry)] = 1;
				markedInKeyOrder.AddToTail(m_Index.Element(entry));
				anyMarked = true;
			}
		}
	}

	bool movedToFront = false;
	if (mode == SELECTION_MODE_ADD || mode == SELECTION_MODE_TOGGLE)
	{
		m_Items.EnsureCapacityExact(oldCount + count);
		m_Index.EnsureCapacity(oldCount + count);
		// Which given items are new: not selected, and the first of equal ones in the list.
		CUtlVector<int> added;
		const CDefLess<T> less;
		++m_nValiditySweep;
		m_bInValiditySweep = true;
		for (int k = 0; k < count; ++k)
		{
			const int i = order[k];
			const T& item = items[i];
			if (!(flags & SELECTION_FLAG_SKIP_VALIDITY) && !IsItemValid(item))
				continue;
			if (!added.IsEmpty() && !less(items[added.Tail()], item))
				continue; // equal to the earlier one just taken
			const int entry = m_Index.Count() ? m_Index.Find(item) : ItemIndex_t::InvalidIndex();
			if (entry != ItemIndex_t::InvalidIndex())
			{
				const int pos = m_Index.Element(entry);
				if (count == 1 && mode == SELECTION_MODE_ADD && (flags & SELECTION_FLAG_MOVE_TO_FRONT) && pos != 0)
				{
					const T moved = m_Items[pos];
					m_Items.Remove(pos);
					m_Items.AddToHead(moved);
					RecordItemChange(moved, false);
					m_Index.RemoveAll();
					movedToFront = true;
					changed = true;
				}
				continue;
			}
			added.AddToTail(i);
		}
		m_bInValiditySweep = false;
		if constexpr (std::is_same_v<T, CMapNode*>)
		{
			if (added.Count() > 1 && !(flags & SELECTION_FLAG_SKIP_VALIDITY))
				RefuseNodesBelowEarlierOnes(this, items, added);
		}
		if (added.Count())
		{
			changed = true;
			NoteSelectionMembershipChanged();
			// Appended in the order given; index and change records filled in key order.
			CUtlVector<unsigned char> isNew;
			isNew.SetCount(count);
			memset(isNew.Base(), 0, count);
			for (int i : added)
				isNew[i] = 1;
			CUtlVector<int> positionOf;
			positionOf.SetCount(count);
			for (int i = 0; i < count; ++i)
			{
				if (!isNew[i])
					continue;
				positionOf[i] = m_Items.AddToTail(items[i]);
				if (m_bTrackChanges)
					OnItemAdded(items[i]);
			}
			for (int i : added)
			{
				m_Index.InsertWithDupes(items[i], positionOf[i]);
				if (m_bTrackChanges)
				{
					if (m_Removed.Count())
						m_Removed.Remove(items[i]);
					// While tracking, the added set holds only selected items: a new item is never in it.
					m_AddedLog.AddToTail(items[i]);
				}
			}
		}
	}

	if (anyMarked)
	{
		CUtlVector<T> kept;
		kept.EnsureCapacityExact(m_Items.Count());
		for (int i = 0; i < oldCount; ++i)
		{
			if (!marks[i])
				kept.AddToTail(m_Items[i]);
			else if (m_bTrackChanges)
				OnItemRemoved(m_Items[i]);
		}
		for (int i = oldCount; i < m_Items.Count(); ++i)
			kept.AddToTail(m_Items[i]);
		if (m_bTrackChanges)
		{
			FlushAddedLog();
			for (int pos : markedInKeyOrder)
			{
				m_Added.Remove(m_Items[pos]);
				m_Removed.InsertIfNotFound(m_Items[pos]);
			}
		}
		changed = true;
		m_Items.Swap(kept);
		RebuildIndex();
	}
	else if (movedToFront)
	{
		RebuildIndex();
	}
	return changed;
}

template <class T>
bool CSelectionSet<T>::SetItems(const CUtlVector<T>& items, SelectionMode_t mode, uint32 flags)
{
	// The set's own items (a set selected from or converted from itself): replacing would empty the list being read.
	if (&items == &m_Items)
	{
		const CUtlVector<T> copy(items);
		return SetItems(copy, mode, flags);
	}
	bool changed = false;
	if (mode == SELECTION_MODE_REPLACE_UNLESS_SELECTED)
	{
		bool allSelected = true;
		for (int i = 0; i < items.Count() && allSelected; ++i)
			allSelected = ContainsItem(items[i]);
		if (allSelected)
			return false;
		AddRef();
		if (m_Items.Count())
		{
			RemoveAll();
			changed = true;
		}
		mode = SELECTION_MODE_ADD;
	}
	else
	{
		AddRef();
		if (mode == SELECTION_MODE_REPLACE)
		{
			if (m_Items.Count())
			{
				RemoveAll();
				changed = true;
			}
			mode = SELECTION_MODE_ADD;
		}
	}
	if (items.Count())
		changed |= ModifySelection(items.Base(), items.Count(), mode, flags);
	if (changed)
		RecenterPivot();
	Release();
	return changed;
}

template <class T>
void CSelectionSet<T>::Release()
{
	if (m_nChangeDepth-- <= 1)
	{
		m_nChangeDepth = 0;
		DeliverPendingChanges();
	}
}

template <class T>
void CSelectionSet<T>::UpdateCachedBounds()
{
	BoundingBox_t box = m_CachedBounds;
	ComputeBounds(&box);
	for (int i = 0; i < 3; ++i)
	{
		if (std::fabs(box.m_vMinBounds[i] - m_CachedBounds.m_vMinBounds[i]) > 0.01f ||
			std::fabs(box.m_vMaxBounds[i] - m_CachedBounds.m_vMaxBounds[i]) > 0.01f)
			m_bBoundsChanged = true;
	}
	m_CachedBounds = box;
}

template <class T>
void CSelectionSet<T>::DeliverPendingChanges()
{
	if (!m_bTrackChanges)
	{
		m_bBoundsChanged = m_bPivotChanged = m_bContentsChanged = false;
		return;
	}
	if (m_nChangeDepth > 0)
		return;

	if (m_Added.Count() || m_AddedLog.Count())
	{
		CUtlVector<T> invalid;
		++m_nValiditySweep;
		m_bInValiditySweep = true;
		for (int i = m_Items.Count() - 1; i >= 0; --i)
		{
			if (!IsItemValid(m_Items[i]))
				invalid.AddToTail(m_Items[i]);
		}
		m_bInValiditySweep = false;
		if (invalid.Count())
			ModifySelection(invalid.Base(), invalid.Count(), SELECTION_MODE_REMOVE, 0);
	}

	if (m_Added.Count() || m_AddedLog.Count() || m_Removed.Count() || m_bContentsChanged)
	{
		UpdateCachedBounds();
		CUtlVector<T> added, removed;
		if (m_Added.Count() == 0)
		{
			// Only logged additions: one sort gives them in key order (a single bulk addition logged them sorted).
			added.Swap(m_AddedLog);
			if (!std::is_sorted(added.begin(), added.end(), CDefLess<T>()))
				std::sort(added.begin(), added.end(), CDefLess<T>());
		}
		else
		{
			FlushAddedLog();
			added.EnsureCapacityExact(m_Added.Count());
			for (int i = m_Added.FirstInorder(); i != ItemTree_t::InvalidIndex(); i = m_Added.NextInorder(i))
				added.AddToTail(m_Added.Element(i));
		}
		removed.EnsureCapacityExact(m_Removed.Count());
		for (int i = m_Removed.FirstInorder(); i != ItemTree_t::InvalidIndex(); i = m_Removed.NextInorder(i))
			removed.AddToTail(m_Removed.Element(i));
		OnItemsChanged(added, removed);
		m_Added.RemoveAll();
		m_AddedLog.RemoveAll();
		m_Removed.RemoveAll();
		m_bContentsChanged = false;
		if (m_pOwner)
			m_pOwner->OnSetContentsChanged(this);
	}
	if (m_bBoundsChanged)
	{
		m_bBoundsChanged = false;
		if (m_pOwner)
			m_pOwner->OnSetBoundsChanged(this);
	}
	if (m_bPivotChanged)
	{
		m_bPivotChanged = false;
		if (m_pOwner)
			m_pOwner->OnSetPivotChanged(this);
	}
}

template <class T>
void CSelectionSet<T>::RemoveAll()
{
	AddRef();
	// Without tracking nothing is recorded: a later switch to tracking must not report these items.
	if (m_bTrackChanges)
	{
		m_Removed.EnsureCapacity(m_Removed.Count() + m_Items.Count());
		for (int i = 0; i < m_Items.Count(); ++i)
		{
			OnItemRemoved(m_Items[i]);
			m_Removed.InsertIfNotFound(m_Items[i]);
		}
	}
	m_Added.RemoveAll();
	m_AddedLog.RemoveAll();
	m_Index.RemoveAll();
	m_Items.RemoveAll();
	UpdateCachedBounds();
	Release();
}

template <class T>
template <class Pred>
void CSelectionSet<T>::RemoveItemsWhere(Pred&& test, bool always)
{
	CUtlVector<T> hits;
	for (int i = m_Items.Count() - 1; i >= 0; --i)
	{
		if (test(m_Items[i]))
			hits.AddToTail(m_Items[i]);
	}
	if (!hits.Count() && !always)
		return;
	AddRef();
	if (ModifySelection(hits.Base(), hits.Count(), SELECTION_MODE_REMOVE, 0))
		RecenterPivot();
	Release();
}

template <class T>
void CSelectionSet<T>::RemoveInvalidItems()
{
	RemoveItemsWhere([this](const T& item) { return !IsItemValid(item); }, false);
}

template <class T>
void CSelectionSet<T>::RemoveHiddenItems()
{
	RemoveItemsWhere([this](const T& item) { return !IsItemVisible(item); }, false);
}

template <class T>
void CSelectionSet<T>::RemoveVisibleItems()
{
	RemoveItemsWhere([this](const T& item) { return IsItemVisible(item); }, false);
}

template <class T>
void CSelectionSet<T>::RemoveItemsOfObject(CMapNode* node)
{
	RemoveItemsWhere([this, node](const T& item) { return IsItemOfObject(item, node); }, false);
}

template <class T>
void CSelectionSet<T>::RemoveItemsByWorld(CMapNode* world, int which)
{
	RemoveItemsWhere(
		[this, world, which](const T& item) {
			if (which == 0)
				return IsItemInWorld(world, item);
			if (which == 1)
				return !IsItemInWorld(world, item);
			return false;
		},
		true);
}

template <class T>
void CSelectionSet<T>::PurgeItemsOfObject(CMapNode* node)
{
	CUtlVector<T> hits;
	for (int i = 0; i < m_Items.Count(); ++i)
	{
		if (IsItemOfObject(m_Items[i], node))
			hits.AddToTail(m_Items[i]);
	}
	PurgeItems(hits.Base(), hits.Count());
}

template <class T>
void CSelectionSet<T>::PurgeItems(const T* items, int count)
{
	if (count <= 0)
		return;
	AddRef();
	const bool changed = ModifySelection(items, count, SELECTION_MODE_REMOVE, 0);
	if (changed)
		RecenterPivot();
	Release();
	// An outer batch's delivery must not name items of a node that is going away.
	FlushAddedLog();
	for (int i = 0; i < count; ++i)
	{
		m_Added.Remove(items[i]);
		m_Removed.Remove(items[i]);
	}
	if (changed)
		m_bContentsChanged = true;
}

template <class T>
void CSelectionSet<T>::RemoveLast()
{
	if (!m_Items.Count())
		return;
	const T item = m_Items[m_Items.Count() - 1];
	RemoveFromIndex(item);
	m_Items.RemoveMultipleFromTail(1);
	if (m_bTrackChanges)
	{
		FlushAddedLog();
		m_Added.Remove(item);
		m_Removed.InsertIfNotFound(item);
		OnItemRemoved(item);
		RecenterPivot();
	}
	DeliverPendingChanges();
}

template <class T>
void CSelectionSet<T>::RemoveFirst()
{
	if (!m_Items.Count())
		return;
	const T item = m_Items[0];
	m_Items.Remove(0);
	RebuildIndex();
	if (m_bTrackChanges)
	{
		FlushAddedLog();
		m_Added.Remove(item);
		m_Removed.InsertIfNotFound(item);
		OnItemRemoved(item);
		RecenterPivot();
	}
	DeliverPendingChanges();
}

template <class T>
void CSelectionSet<T>::RecomputeBounds()
{
	UpdateCachedBounds();
	DeliverPendingChanges();
}

template <class T>
void CSelectionSet<T>::GetBounds(const VMatrix* /*frame*/, Vector* mins, Vector* maxs)
{
	if (mins)
		*mins = m_CachedBounds.m_vMinBounds;
	if (maxs)
		*maxs = m_CachedBounds.m_vMaxBounds;
}

template <class T>
void CSelectionSet<T>::GetLocalFrame(VMatrix* out)
{
	SetIdentityVMatrix(*out);
}

template <class T>
void CSelectionSet<T>::GetDefaultPivot(Vector* out)
{
	*out = Vector(0.0f, 0.0f, 0.0f);
	if (m_Items.Count())
		GetItemPosition(0, out);
}

template <class T>
void CSelectionSet<T>::GetItemPosition(int /*index*/, Vector* out)
{
	*out = Vector(0.0f, 0.0f, 0.0f);
}

template <class T>
void CSelectionSet<T>::GetItemPositions(CUtlVector<Vector>* out)
{
	out->SetCount(m_Items.Count());
	for (int i = 0; i < m_Items.Count(); ++i)
		GetItemPosition(i, &(*out)[i]);
}

template <class T>
void CSelectionSet<T>::GetAllItemWorldBounds(CUtlVector<BoundingBox_t>* out)
{
	out->SetCount(m_Items.Count());
	for (int i = 0; i < m_Items.Count(); ++i)
		GetItemWorldBounds(i, &(*out)[i]);
}

template <class T>
void CSelectionSet<T>::GetAllItemLocalBounds(CUtlVector<BoundingBox_t>* out)
{
	out->SetCount(m_Items.Count());
	for (int i = 0; i < m_Items.Count(); ++i)
		GetItemLocalBounds(i, &(*out)[i]);
}

template <class T>
void CSelectionSet<T>::GetItemTransform(int /*index*/, VMatrix* out)
{
	SetIdentityVMatrix(*out);
}

template <class T>
void CSelectionSet<T>::GetItemTransforms(CUtlVector<VMatrix>* out)
{
	out->SetCount(m_Items.Count());
	for (int i = 0; i < m_Items.Count(); ++i)
		GetItemTransform(i, &(*out)[i]);
}

template <class T>
void CSelectionSet<T>::TransformPivot(const VMatrix* matrix)
{
	const VMatrix& m = *matrix;
	const Vector& p = m_vPivot;
	const Vector out(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
		m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3], m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
	SetPivot(out);
}

template <class T>
void CSelectionSet<T>::SetChangeTracking(bool on)
{
	m_bTrackChanges = on;
	if (!on)
	{
		m_Added.Purge();
		m_AddedLog.Purge();
		m_Removed.Purge();
		m_bBoundsChanged = m_bPivotChanged = m_bContentsChanged = false;
	}
}

template <class T>
void CSelectionSet<T>::SetPivot(const Vector& pivot)
{
	if (pivot.x == m_vPivot.x && pivot.y == m_vPivot.y && pivot.z == m_vPivot.z)
		return;
	m_vPivot = pivot;
	m_bPivotChanged = true;
	DeliverPendingChanges();
}

template <class T>
void CSelectionSet<T>::ResetPivot()
{
	Vector pivot;
	GetDefaultPivot(&pivot);
	SetPivot(pivot);
}

template <class T>
void CSelectionSet<T>::RecenterPivot()
{
	if (!m_bTrackChanges)
		return;
	Vector pivot;
	GetDefaultPivot(&pivot);
	if (pivot.x != m_vPivot.x || pivot.y != m_vPivot.y || pivot.z != m_vPivot.z)
	{
		m_vPivot = pivot;
		m_bPivotChanged = true;
	}
}

template <class T>
bool CSelectionSet<T>::ContainsItemsInWorld(CMapNode* world)
{
	for (int i = 0; i < m_Items.Count(); ++i)
	{
		if (IsItemInWorld(world, m_Items[i]))
			return true;
	}
	return false;
}

template <class T>
int CSelectionSet<T>::CountCommonItems(ISelectionSet* other)
{
	if (!other)
		return 0;
	if (other == this)
		return GetCount();
	if (*other->GetSelectionKind() != *GetSelectionKind() || IsEmpty() || other->IsEmpty())
		return 0;
	// Same kind token, same class.
	auto* same = static_cast<CSelectionSet<T>*>(other);
	int common = 0;
	for (int i = 0; i < m_Items.Count(); ++i)
	{
		if (same->ContainsItem(m_Items[i]))
			++common;
	}
	return common;
}

template <class T>
void CSelectionSet<T>::Describe(CUtlString* out)
{
	out->Set("<DescribeIsUnimplemented>");
}

template <class T>
void CSelectionSet<T>::FlushAddedLog() const
{
	if (!m_AddedLog.Count())
		return;
	m_Added.EnsureCapacity(m_Added.Count() + m_AddedLog.Count());
	CUtlVector<int> order;
	SortedItemOrder(m_AddedLog.Base(), m_AddedLog.Count(), order);
	for (int i : order)
		m_Added.InsertWithDupes(m_AddedLog[i]);
	m_AddedLog.RemoveAll();
}

template <class T>
void CSelectionSet<T>::RebuildIndex()
{
	// Called after the item list was assigned whole: it may hold items it did not before.
	NoteSelectionMembershipChanged();
	m_Index.RemoveAll();
	m_Index.EnsureCapacity(m_Items.Count());
	// In key order: each insertion follows the path of the one before.
	CUtlVector<int> order;
	SortedItemOrder(m_Items.Base(), m_Items.Count(), order);
	for (int i : order)
		m_Index.InsertWithDupes(m_Items[i], i);
}

template <class T>
bool CSelectionSet<T>::RemoveFromIndex(const T& item)
{
	return m_Index.Remove(item);
}

template <class T>
void CSelectionSet<T>::RestoreItems(const CUtlVector<T>& items, const Vector& pivot)
{
	AddRef();
	SetItems(items, SELECTION_MODE_REPLACE, 0);
	if (!items.Count() && m_Items.Count())
		RemoveAll();
	SetPivot(pivot);
	Release();
}
