// Insertion-ordered node queue of the document.
#include <mapdoclib/document/mapnodequeue.h>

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
		m_Index.Element(m_Index.Find(node)) = kept;
		++kept;
	}
	m_Slots.RemoveMultipleFromTail(m_Slots.Count() - kept);
}
