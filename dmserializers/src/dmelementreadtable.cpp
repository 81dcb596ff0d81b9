/*
 * Keeps the elements of one text read in reading order and holds their references back until the
 * ids they name are settled. AddElement hands out the index by which the other calls know an
 * element, and SetElementId gives it the id from the file or deals with an id already taken. The
 * Defer calls record references as they are read. ResolveReferences then deletes replaced
 * elements, fills the arrays and sets the single references, in that order, and Clear readies the
 * table for another read.
 */
#include <dmserializers/dmelementreadtable.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>

#include <cstring>
#include <unordered_set>

// Needs a non-empty slot table whose size is a power of two, since the mask is size - 1: 64 slots
// give positions 0 to 63. The upper half of the product is used because its bits depend on more of
// the input than the low ones.
size_t CDmElementReadTable::IdSlotOf(const DmElementId_t& fileId) const
{
	uint64 a, b;
	std::memcpy(&a, fileId.m_Value, 8);
	std::memcpy(&b, fileId.m_Value + 8, 8);
	const uint64 mixed = (a ^ (b * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
	return static_cast<size_t>(mixed >> 32) & (m_IdSlots.size() - 1);
}

const DmElementId_t* CDmElementReadTable::FindMappedId(const DmElementId_t& fileId)
{
	if (!m_bIdMapBuilt)
		BuildIdMap();
	if (m_IdSlots.empty())
		return nullptr;
	// The probe ends at an unused slot, which exists because at most half the slots are filled.
	// The returned pointer goes stale when the table is rebuilt.
	for (size_t i = IdSlotOf(fileId); m_IdSlots[i].m_bUsed; i = (i + 1) & (m_IdSlots.size() - 1))
		if (IsUniqueIdEqual(m_IdSlots[i].m_FileId, fileId))
			return &m_IdSlots[i].m_Id;
	return nullptr;
}

void CDmElementReadTable::MapId(const DmElementId_t& fileId, const DmElementId_t& id)
{
	m_MappedIds.push_back(IdPair_t{fileId, id, true});
	m_bIdMapBuilt = false;
}

void CDmElementReadTable::BuildIdMap()
{
	m_bIdMapBuilt = true;
	size_t size = 64;
	// 32 pairs still fit in 64 slots; 33 need 66, so the size doubles to 128.
	while (size < m_MappedIds.size() * 2)
		size *= 2;
	m_IdSlots.assign(m_MappedIds.empty() ? 0 : size, IdPair_t{{}, {}, false});
	for (const IdPair_t& pair : m_MappedIds)
	{
		size_t i = IdSlotOf(pair.m_FileId);
		// Stopping at an equal file id lets the later pair overwrite the earlier one.
		while (m_IdSlots[i].m_bUsed && !IsUniqueIdEqual(m_IdSlots[i].m_FileId, pair.m_FileId))
			i = (i + 1) & (m_IdSlots.size() - 1);
		m_IdSlots[i] = pair;
	}
}

int CDmElementReadTable::AddElement(DmElementHandle_t handle)
{
	m_Handles.push_back(handle);
	if (m_bReadHandlesBuilt)
		m_ReadHandles.insert(handle);
	return static_cast<int>(m_Handles.size()) - 1;
}

// Taking an id can give the element another handle.
void CDmElementReadTable::SetHandleAt(int index, DmElementHandle_t handle)
{
	DmElementHandle_t& slot = m_Handles[static_cast<size_t>(index)];
	if (slot != handle && slot != DMELEMENT_HANDLE_INVALID)
		m_MovedHandles[slot] = handle;
	slot = handle;
	if (m_bReadHandlesBuilt)
		m_ReadHandles.insert(handle);
}

// The element a deferred record's owner handle names now: an element that took a reserved handle with its id line
// had its references from the lines above recorded under the handle it left.
CDmElement* CDmElementReadTable::OwnerNow(DmElementHandle_t hOwner) const
{
	for (int moves = 0;; ++moves)
	{
		if (CDmElement* pOwner = g_pDataModel->GetElement(hOwner))
			return pOwner;
		const auto it = m_MovedHandles.find(hOwner);
		// A chain without a loop takes at most as many hops as there are moves, so a higher count
		// means the handles lead in a circle (A left for B, B for A).
		if (it == m_MovedHandles.end() || moves > static_cast<int>(m_MovedHandles.size()))
			return nullptr;
		hOwner = it->second;
	}
}

bool CDmElementReadTable::WasReadHere(DmElementHandle_t handle)
{
	if (!m_bReadHandlesBuilt)
	{
		m_ReadHandles.insert(m_Handles.begin(), m_Handles.end());
		m_bReadHandlesBuilt = true;
	}
	return m_ReadHandles.count(handle) != 0;
}

DmElementHandle_t CDmElementReadTable::GetHandleAt(int index) const
{
	return index >= 0 && index < Count() ? m_Handles[static_cast<size_t>(index)] : DMELEMENT_HANDLE_INVALID;
}

CDmElement* CDmElementReadTable::GetElementAt(int index) const
{
	return g_pDataModel->GetElement(GetHandleAt(index));
}

void CDmElementReadTable::SetElementId(int index, const DmElementId_t& fileId, DmIdConflictMode_t mode)
{
	CDmElement* pElement = GetElementAt(index);
	if (!pElement)
		return;
	if (mode == CR_FORCE_COPY)
	{
		// The element keeps the id it was created with; the pair lets references by file id find
		// it.
		MapId(fileId, pElement->GetId());
		return;
	}
	const DmElementId_t oldId = pElement->GetId();
	DmElementHandle_t h = g_pDataModel->ChangeElementId(pElement->GetHandle(), oldId, fileId);
	if (h != DMELEMENT_HANDLE_INVALID)
	{
		SetHandleAt(index, h);
		return;
	}
	const DmElementHandle_t hExisting = g_pDataModel->FindElementHandle(fileId);
	// An id the file itself used before names an element of this read, perhaps one still being read around this
	// one: it is never the old element a replacing read deletes. The first element of the file keeps the id.
	if (mode == CR_DELETE_OLD && hExisting != DMELEMENT_HANDLE_INVALID && WasReadHere(hExisting))
		mode = CR_DELETE_NEW;
	switch (mode)
	{
	case CR_DELETE_NEW:
	{
		if (hExisting == DMELEMENT_HANDLE_INVALID)
			return;
		// Deletion waits for ResolveReferences, so the rest of the element's text can still be
		// read into it. No id pair is needed, as the file id already names the existing element.
		m_Replacements.push_back({index, pElement->GetHandle(), hExisting});
		m_ReplacedHandles.insert(pElement->GetHandle());
		// Drops just the unbroken run at the tail; a record further down is left to the owner
		// check in ResolveReferences.
		while (!m_Refs.empty() && m_Refs.back().m_hOwner == pElement->GetHandle())
			m_Refs.pop_back();
		while (!m_Entries.empty() && m_Entries.back().m_hOwner == pElement->GetHandle())
			m_Entries.pop_back();
		break;
	}
	case CR_DELETE_OLD:
		if (hExisting == DMELEMENT_HANDLE_INVALID)
			return;
		g_pDataModel->DeleteElement(hExisting, 1);
		h = g_pDataModel->ChangeElementId(pElement->GetHandle(), oldId, fileId);
		if (h != DMELEMENT_HANDLE_INVALID)
			SetHandleAt(index, h);
		break;
	default: MapId(fileId, pElement->GetId()); break;
	}
}

bool CDmElementReadTable::IsReplaced(const CDmAttribute* pAttr) const
{
	// Asked for every reference a read defers: a lookup, not a search of the list, since a file read again in place
	// replaces every element it holds.
	const CDmElement* pOwner = pAttr->GetOwner();
	return pOwner && !m_ReplacedHandles.empty() && m_ReplacedHandles.count(pOwner->GetHandle()) != 0;
}

void CDmElementReadTable::DeferElementReference(CDmAttribute* pAttr, const DmElementId_t& fileId)
{
	if (!IsReplaced(pAttr))
		m_Refs.push_back({pAttr, fileId, pAttr->GetOwner()->GetHandle()});
}

void CDmElementReadTable::DeferArrayReference(CDmAttribute* pAttr, const DmElementId_t& fileId)
{
	if (!IsReplaced(pAttr))
		m_Entries.push_back({pAttr, true, fileId, -1, pAttr->GetOwner()->GetHandle()});
}

// Records the read index, not the handle, since the element may still take another handle or be
// replaced. Sharing one list with the references by id keeps a mixed array in text order.
void CDmElementReadTable::DeferArrayEntry(CDmAttribute* pAttr, int readIndex)
{
	if (IsReplaced(pAttr))
		return;
	DeferredEntry_t entry{pAttr, false, {}, readIndex, pAttr->GetOwner()->GetHandle()};
	m_Entries.push_back(entry);
}

DmElementHandle_t CDmElementReadTable::HandleForFileId(const DmElementId_t& fileId)
{
	const DmElementId_t* pMapped = FindMappedId(fileId);
	return g_pDataModel->FindOrCreateElementHandle(pMapped ? *pMapped : fileId);
}

void CDmElementReadTable::ResolveReferences()
{
	for (const Replacement_t& r : m_Replacements)
	{
		g_pDataModel->DeleteElement(r.m_hRead, 0);
		// Written directly, not through SetHandleAt: a recorded move would make OwnerNow find the
		// existing element for records whose attributes went with the deleted one.
		m_Handles[static_cast<size_t>(r.m_nIndex)] = r.m_hExisting;
	}
	// Nested elements can put records of other arrays between those of one array, so this set
	// makes sure each array is emptied just once, at its first record.
	std::unordered_set<CDmAttribute*> emptied;
	std::vector<DmElementHandle_t> run;
	for (size_t k = 0; k < m_Entries.size(); ++k)
	{
		const DeferredEntry_t& e = m_Entries[k];
		if (!OwnerNow(e.m_hOwner))
			continue;
		CDmElementArrayRef arr(e.m_pAttr);
		const bool bFirst = emptied.insert(e.m_pAttr).second;
		if (bFirst)
			arr.RemoveAll();
		// A run of elements read inline into an array that requires no element type fills it from empty in one step.
		if (bFirst && !e.m_bById && !e.m_pAttr->GetElementTypeSymbol().IsValid())
		{
			run.clear();
			for (; k < m_Entries.size() && m_Entries[k].m_pAttr == e.m_pAttr && !m_Entries[k].m_bById; ++k)
			{
				const int index = m_Entries[k].m_nIndex;
				// An element that is gone leaves an invalid handle, so the entries after it keep
				// their positions.
				run.push_back(GetElementAt(index) ? GetHandleAt(index) : DMELEMENT_HANDLE_INVALID);
			}
			arr.CopyArray(run.data(), static_cast<int>(run.size()));
			// The inner loop stopped one past the run, and the outer loop steps on again: a run at
			// 2 to 4 ends with k at 5, goes back to 4 and continues at 5.
			--k;
			continue;
		}
		if (e.m_bById)
		{
			const DmElementHandle_t h = HandleForFileId(e.m_Id);
			const int at = arr.AddToTail(DMELEMENT_HANDLE_INVALID);
			if (at >= 0)
				arr.Set(at, h);
		}
		else
			arr.AddToTail(GetElementAt(e.m_nIndex) ? GetHandleAt(e.m_nIndex) : DMELEMENT_HANDLE_INVALID);
	}
	for (const DeferredRef_t& r : m_Refs)
	{
		if (OwnerNow(r.m_hOwner))
			r.m_pAttr->SetValue<DmElementHandle_t>(HandleForFileId(r.m_Id));
	}
}

// Needed before the table serves another read, or indices would go on from the old count and old
// replacements would be deleted again.
void CDmElementReadTable::Clear()
{
	m_Handles.clear();
	m_Refs.clear();
	m_Entries.clear();
	m_Replacements.clear();
	m_ReplacedHandles.clear();
	m_MappedIds.clear();
	m_IdSlots.clear();
	m_bIdMapBuilt = false;
	m_ReadHandles.clear();
	m_bReadHandlesBuilt = false;
	m_MovedHandles.clear();
}
