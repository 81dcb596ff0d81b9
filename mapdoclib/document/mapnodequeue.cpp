// Insertion-ordered node queue of the document.
#include <mapdoclib/document/mapnodequeue.h>

// Two queues that keep nodes in insertion order and still find and remove them through an index.
// CMapNodeQueue holds a node once and blanks its slot on removal; CMapNodeRepeatQueue holds
// repeats and tells removed entries by their serial numbers. Both leave dead slots behind and pack
// them away later, and readers skip them.
bool CMapNodeQueue::Insert(CMapNode* node)
{
	if (!node || m_Index.Find(node) >= 0)
		return false;
	m_Index.Insert(node, m_Slots.Count());
	m_Slots.AddToTail(node);
	return true;
}

bool CMapNodeQueue::Remove(const CMapNode* node)
{
	const int found = node ? m_Index.Find(node) : -1;
	if (found < 0)
		return false;
	const int slot = m_Index.Element(found);
	m_Index.Remove(node);
	m_Slots[slot] = nullptr;
	// Packing waits until dead slots outnumber live ones: 33 slots with 16 nodes left are packed,
	// with 17 they are not.
	if (m_Index.Count() == 0)
		m_Slots.RemoveAll();
	else if (m_Slots.Count() > 32 && m_Slots.Count() > 2 * m_Index.Count())
		Pack();
	return true;
}

bool CMapNodeQueue::Contains(const CMapNode* node) const
{
	return node && m_Index.Find(node) >= 0;
}

void CMapNodeQueue::RemoveAll()
{
	m_Slots.RemoveAll();
	m_Index.RemoveAll();
}

void CMapNodeQueue::CopyTo(CUtlVector<CMapNode*>* out) const
{
	out->EnsureCapacityExact(out->Count() + m_Index.Count());
	for (CMapNode* node : m_Slots)
	{
		if (node)
			out->AddToTail(node);
	}
}

void CMapNodeQueue::TakeAll(CUtlVector<CMapNode*>* out)
{
	CopyTo(out);
	RemoveAll();
}

void CMapNodeQueue::Pack()
{
	int kept = 0;
	for (int i = 0; i < m_Slots.Count(); ++i)
	{
		CMapNode* node = m_Slots[i];
		if (!node)
			continue;
		m_Slots[kept] = node;
		// The index has to follow the move, or a later Remove would blank another node's slot.
		m_Index.Element(m_Index.Find(node)) = kept;
		++kept;
	}
	m_Slots.RemoveMultipleFromTail(m_Slots.Count() - kept);
}

bool CMapNodeRepeatQueue::Insert(CMapNode* node)
{
	if (!node)
		return false;
	const int64 serial = m_nNextSerial++;
	bool inserted = false;
	const int member = m_Index.Insert(node, Member_t{serial, 0}, &inserted);
	++m_Index.Element(member).m_nEntries;
	m_Slots.AddToTail(Slot_t{node, serial});
	++m_nEntries;
	return true;
}

bool CMapNodeRepeatQueue::Remove(const CMapNode* node)
{
	const int found = node ? m_Index.Find(node) : -1;
	if (found < 0)
		return false;
	// The node's count must be read before its index member goes; all its entries leave at once.
	m_nEntries -= m_Index.Element(found).m_nEntries;
	m_Index.Remove(node);
	if (m_nEntries == 0)
		RemoveAll();
	else if (m_Slots.Count() > 32 && m_Slots.Count() > 2 * m_nEntries)
		Pack();
	return true;
}

bool CMapNodeRepeatQueue::Contains(const CMapNode* node) const
{
	return node && m_Index.Find(node) >= 0;
}

void CMapNodeRepeatQueue::RemoveAll()
{
	m_Slots.RemoveAll();
	m_Index.RemoveAll();
	// Serials can restart because no old slot is left to compare with.
	m_nNextSerial = 0;
	m_nEntries = 0;
}

bool CMapNodeRepeatQueue::IsLive(const Slot_t& slot) const
{
	const int found = m_Index.Find(slot.m_pNode);
	// After inserting A, B, A (serials 0, 1, 2), removing A and inserting it again with serial 3,
	// its slots 0 and 2 lie below the new first serial and stay dead. The queue reads B, A.
	return found >= 0 && slot.m_nSerial >= m_Index.Element(found).m_nFirstSerial;
}

void CMapNodeRepeatQueue::CopyTo(CUtlVector<CMapNode*>* out) const
{
	out->EnsureCapacityExact(out->Count() + m_nEntries);
	for (const Slot_t& slot : m_Slots)
	{
		if (IsLive(slot))
			out->AddToTail(slot.m_pNode);
	}
}

void CMapNodeRepeatQueue::TakeAll(CUtlVector<CMapNode*>* out)
{
	CopyTo(out);
	RemoveAll();
}

void CMapNodeRepeatQueue::Pack()
{
	int kept = 0;
	for (int i = 0; i < m_Slots.Count(); ++i)
	{
		// The index stores serials, not positions, so moving slots needs no update there.
		if (IsLive(m_Slots[i]))
			m_Slots[kept++] = m_Slots[i];
	}
	m_Slots.RemoveMultipleFromTail(m_Slots.Count() - kept);
}
