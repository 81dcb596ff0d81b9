/*
 * Owns what one load produces: elements and copied strings are carved from a single heap and given
 * back together by Clear. Attributes can own memory of their own, so they are released before the
 * heap is reset.
 */
#include <dmxloader/dmxloadresult.h>

#include <cstring>
#include <new>

CDmxLoadResult::CDmxLoadResult() : m_Heap(HEAP_SIZE) {}

CDmxLoadResult::~CDmxLoadResult()
{
	Clear();
}

void CDmxLoadResult::Clear()
{
	if (m_pRoot)
		DestroyDmxElement(m_pRoot);
	if (m_pPrefixElement)
		DestroyDmxElement(m_pPrefixElement);
	m_pRoot = nullptr;
	m_pPrefixElement = nullptr;
	// Elements no tree reaches (later top-level elements, elements of a failed read) own memory too.
	for (int i = 0; i < m_Elements.Count(); ++i)
		if (!(m_Elements[i]->m_nFlags & CDmxElement::FLAG_MARKED))
			m_Elements[i]->ReleaseAttributes();
	// These come last because the loop above still reads elements living in the heap.
	m_Elements.Purge();
	m_Heap.Reset();
}

CDmxElement* CDmxLoadResult::CreateElement(const char* typeName)
{
	void* p = m_Heap.Alloc(static_cast<int>(sizeof(CDmxElement)), true);
	if (!p)
		return nullptr;
	CDmxElement* pElement = new (p) CDmxElement(typeName, *this);
	m_Elements.AddToTail(pElement);
	return pElement;
}

const char* CDmxLoadResult::CopyString(const char* text)
{
	if (!text)
		text = "";
	const size_t length = std::strlen(text);
	// Keeps length + 1 within int.
	if (length >= 0x7fffffff)
		return nullptr;
	char* p = static_cast<char*>(m_Heap.Alloc(static_cast<int>(length + 1), false));
	if (p)
		std::memcpy(p, text, length + 1);
	return p;
}
