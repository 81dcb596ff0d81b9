// What one light DMX load gives: the root, the prefix element and the heap that holds every element of the load.
#pragma once

#include <dmxloader/dmxelement.h>
#include <dmxloader/simpleheap.h>

class CDmxLoadResult
{
public:
	static constexpr int HEAP_SIZE = 0x200000;

	CDmxLoadResult();
	~CDmxLoadResult();
	CDmxLoadResult(const CDmxLoadResult&) = delete;
	CDmxLoadResult& operator=(const CDmxLoadResult&) = delete;

	// Destroys both trees and every other element of the load, and empties the heap.
	void Clear();

	CDmxElement* GetRoot() const { return m_pRoot; }
	CDmxElement* GetPrefixElement() const { return m_pPrefixElement; }
	CSimpleHeap& GetHeap() { return m_Heap; }

	// Readers only.
	void SetRoot(CDmxElement* pRoot) { m_pRoot = pRoot; }
	void SetPrefixElement(CDmxElement* pPrefix) { m_pPrefixElement = pPrefix; }
	// A new element from the heap, remembered so that Clear frees it also when no tree reaches it; null when the heap
	// refuses.
	CDmxElement* CreateElement(const char* typeName);
	// A copy of text in the heap ("" for null); null when the heap refuses.
	const char* CopyString(const char* text);

private:
	CDmxElement* m_pRoot = nullptr;
	CDmxElement* m_pPrefixElement = nullptr;
	CSimpleHeap m_Heap;
	CUtlVector<CDmxElement*> m_Elements;
};
