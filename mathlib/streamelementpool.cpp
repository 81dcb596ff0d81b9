/*
 * Hands out handles to elements kept in a packed array, and saves or loads the container around
 * them. A handle names a slot, and the slot holds the element's current dense index, so removal
 * can move elements without breaking other handles. The low bits of a slot's id hold its own index
 * while in use and the next free slot once freed; the high bits hold a generation that tells old
 * handles from new. Value streams run parallel to the dense array, and callers must keep the two
 * counts equal.
 */
#include <mathlib/streamelementpool.h>

StreamElementHandle_t CStreamElementPool::AllocateElement()
{
	// A full pool returns a default handle, which AddElements tests for before using it.
	if (m_Elements.Count() >= kMaxStreamElements)
		return StreamElementHandle_t();

	const int32 dense = m_Elements.AddToTail();
	int32 slotIndex;
	if (m_nFreeHead == kStreamElementIndexMask || m_nFreeHead >= uint32(m_Slots.Count()))
	{
		slotIndex = m_Slots.AddToTail();
		Slot_t& slot = m_Slots[slotIndex];
		slot.m_nId = uint32(slotIndex);
		slot.m_pPool = this;
	}
	else
	{
		slotIndex = int32(m_nFreeHead);
		Slot_t& slot = m_Slots[slotIndex];
		// Read the link to the next free slot before the low bits are overwritten with the slot's
		// own index. Taking the last free slot must also clear the tail, or the next removal would
		// link onto a slot in use.
		m_nFreeHead = slot.m_nId & kStreamElementIndexMask;
		if (m_nFreeHead == kStreamElementIndexMask)
			m_nFreeTail = kStreamElementIndexMask;
		slot.m_nId = (slot.m_nId & ~kStreamElementIndexMask) | uint32(slotIndex);
	}
	m_Slots[slotIndex].m_nDenseIndex = dense;
	m_Elements[dense].m_nSlot = slotIndex;

	StreamElementHandle_t handle;
	handle.m_nId = m_Slots[slotIndex].m_nId;
	handle.m_pPool = this;
	return handle;
}

// Grows the element records and slots but not the streams, which is what LoadFromKV3 needs after
// the streams have been filled.
void CStreamElementPool::AllocateElements(int n, StreamElementHandle_t* out)
{
	if (n <= 0)
		return;
	m_Elements.EnsureCapacity(n);
	m_Slots.EnsureCapacity(n);
	for (int i = 0; i < n; ++i)
	{
		const StreamElementHandle_t h = AllocateElement();
		if (out)
			out[i] = h;
	}
}

void CStreamElementPool::AddElements(int n, CUtlVector<StreamElementHandle_t>* out)
{
	if (n <= 0)
	{
		if (out)
			out->RemoveAll();
		return;
	}
	CUtlVector<StreamElementHandle_t> handles;
	handles.SetCount(n);
	AllocateElements(n, handles.Base());
	m_Streams.AppendElements(n);
	for (const StreamElementHandle_t& h : handles)
	{
		if (!h.IsInvalid())
			m_Elements[m_Slots[h.m_nId & kStreamElementIndexMask].m_nDenseIndex].m_Payload = StreamElementHandle_t();
	}
	if (out)
		*out = handles;
}

bool CStreamElementPool::IsValidHandle(const StreamElementHandle_t& handle) const
{
	const uint32 index = handle.m_nId & kStreamElementIndexMask;
	if (handle.m_pPool != this || index == kStreamElementIndexMask || index >= uint32(m_Slots.Count()))
		return false;
	const Slot_t& slot = m_Slots[int(index)];
	// Comparing the whole id also compares the generation, so a handle to a removed element fails
	// even when its slot is in use again.
	return slot.m_nId == handle.m_nId && slot.m_nDenseIndex != -1;
}

int32 CStreamElementPool::GetElementIndex(const StreamElementHandle_t& handle) const
{
	return IsValidHandle(handle) ? m_Slots[int(handle.m_nId & kStreamElementIndexMask)].m_nDenseIndex : -1;
}

bool CStreamElementPool::RemoveElement(const StreamElementHandle_t& handle)
{
	if (!IsValidHandle(handle))
		return false;
	const int32 slotIndex = int32(handle.m_nId & kStreamElementIndexMask);
	Slot_t& slot = m_Slots[slotIndex];
	const int32 dense = slot.m_nDenseIndex;
	const int32 last = m_Elements.Count() - 1;

	// Keep the streams parallel to the dense records.
	if (m_Streams.GetElementCount() == m_Elements.Count())
		m_Streams.FastRemoveElement(dense);
	// Fills the hole with the last record: removing dense index 1 of 4 moves record 3 to 1, and
	// the slot of the moved record is pointed at 1. Dense indices therefore do not survive a
	// removal, but handles do.
	if (dense != last)
	{
		m_Elements[dense] = m_Elements[last];
		m_Slots[m_Elements[dense].m_nSlot].m_nDenseIndex = dense;
	}
	m_Elements.RemoveMultipleFromTail(1);

	// Next generation; the low bits link the free list (end of list for now).
	const uint32 generation = ((slot.m_nId >> kStreamElementGenerationShift) + 1) & 0x1f;
	// The generation has five bits, so 31 is followed by 0. The all-ones low bits mark the end of
	// the free list.
	slot.m_nId = (generation << kStreamElementGenerationShift) | kStreamElementIndexMask;
	slot.m_nDenseIndex = -1;
	// Freed slots join at the tail and are reused from the head, so the slot freed longest ago
	// goes first.
	if (m_nFreeTail != kStreamElementIndexMask && m_nFreeTail < uint32(m_Slots.Count()))
	{
		Slot_t& tail = m_Slots[int(m_nFreeTail)];
		tail.m_nId = (tail.m_nId & ~kStreamElementIndexMask) | uint32(slotIndex);
	}
	else
	{
		m_nFreeHead = uint32(slotIndex);
	}
	m_nFreeTail = uint32(slotIndex);
	return true;
}

NamedDataStreamsView_t CNamedDataStreamSet::GetStreamsView(CStreamElementContainer& container)
{
	NamedDataStreamsView_t view;
	view.m_pStreams = &container.m_Pools[0].GetStreams();
	view.m_pContainer = &container;
	return view;
}

bool CStreamElementContainer::IsEmpty() const
{
	for (const CStreamElementPool& pool : m_Pools)
	{
		if (pool.GetElementCount() != 0)
			return false;
	}
	return m_SecondArray.IsEmpty() && m_StringList.IsEmpty() && m_Data.IsNull();
}

bool CStreamElementContainer::SaveToKV3(KeyValues3* table) const
{
	if (!table)
		return false;
	if (!table->IsTable())
		table->SetToEmptyTable();
	// An empty string list is left out of the table; loading then yields an empty list.
	if (!m_StringList.IsEmpty())
	{
		KeyValues3* strings = table->SetMemberNull(KV3MemberName_t("string_list"));
		strings->SetToEmptyArray();
		strings->SetArrayElementCount(m_StringList.Count());
		for (int i = 0; i < m_StringList.Count(); ++i)
			strings->GetArrayElement(i)->SetString(m_StringList[i].Get());
	}
	KeyValues3* streamData = table->SetMemberNull(KV3MemberName_t("stream_data"));
	streamData->SetToEmptyTable();
	m_Pools[0].GetStreams().SaveToKV3(streamData);
	return true;
}

bool CStreamElementContainer::LoadFromKV3(const KeyValues3* source, CUtlString* error)
{
	KeyValues3* table = const_cast<KeyValues3*>(source);
	if (!table || !table->IsTable())
	{
		if (error)
			error->Format("Stream container is a '%s', not a table",
			              KV3BasicTypeToString(table ? table->GetType() : KV3_TYPE_NULL));
		return false;
	}
	CStreamElementPool& pool = m_Pools[0];
	// Elements are created to match the loaded streams, so the pool must start empty.
	if (pool.GetElementCount() != 0)
	{
		if (error)
			error->Set("Stream container already holds elements");
		return false;
	}
	if (!pool.GetStreams().LoadFromKV3(table->FindMemberNoHint(KV3MemberName_t("stream_data")), error))
		return false;
	// The streams arrived at their full count; give each value its element.
	const int count = pool.GetStreams().GetElementCount();
	pool.AllocateElements(count);

	m_StringList.RemoveAll();
	KeyValues3* strings = table->FindMemberNoHint(KV3MemberName_t("string_list"));
	if (strings && strings->IsArray())
	{
		const int n = strings->GetArrayElementCount();
		m_StringList.SetCount(n);
		for (int i = 0; i < n; ++i)
			m_StringList[i].Set(strings->GetArrayElement(i)->GetString(""));
	}
	return true;
}
