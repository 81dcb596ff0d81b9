// An element of a light DMX load: a type name, an id and a name-sorted list of attributes, all in the load's heap.
#pragma once

#include <dmxloader/dmxattribute.h>

#include <datamodel/dmhandles.h>
#include <plinth0/utlvector.h>

class CDmxElement
{
public:
	// The type name is copied into the result's heap; the id is a fresh unique id until a reader sets the file's.
	CDmxElement(const char* typeName, CDmxLoadResult& result);

	CDmxAttribute* GetAttribute(const char* name) const;
	bool HasAttribute(const char* name) const { return FindAttributeIndex(name) >= 0; }
	const char* GetTypeString() const { return m_pType; }
	const DmElementId_t& GetId() const { return m_Id; }
	int AttributeCount() const;
	// In name order.
	CDmxAttribute* GetAttributeAt(int index) const;

	// Readers only.
	// The attribute of that name, or a new one of type 0; null when the heap refuses memory.
	CDmxAttribute* AddAttribute(const char* name, CDmxLoadResult& result);
	// While locked, adding attributes does not re-sort; the last unlock does.
	void Lock(bool lock);
	void SetId(const DmElementId_t& id);

	// Names longer than this are never found.
	static constexpr int MAX_LOOKUP_NAME = 1022;
	static constexpr uint8 FLAG_DIRTY = 0x1;
	static constexpr uint8 FLAG_MARKED = 0x2;

private:
	friend void DestroyDmxElement(CDmxElement* pElement);
	friend class CDmxLoadResult;
	int FindAttributeIndex(const char* name) const;
	void Resort() const;
	// The re-sort of an unlock: only when what was appended since the last one may hold a duplicate, or has grown to
	// half the sorted front (so a reader that adds one attribute at a time merges now and then, not at
	// every add).
	void ResortIfDue() const;
	void FreeTailIndex() const;
	// Frees every attribute value and the attribute vector.
	void ReleaseAttributes();

	// Sorted by name (byte order) up to m_nSorted; entries after it were appended since the last sort.
	mutable CUtlVector<CDmxAttribute*> m_Attributes;
	mutable int m_nSorted = 0;
	mutable bool m_bNeedsSort = false;
	// Set when a name too long to be looked up was appended: only such a name can repeat one already held.
	mutable bool m_bTailMayRepeat = false;
	// Names of the appended entries to their indices, once there are too many of them to search one by one.
	struct TailIndex_t;
	mutable TailIndex_t* m_pTailIndex = nullptr;
	DmElementId_t m_Id;
	const char* m_pType;
	int8 m_nLockCount = 0;
	mutable uint8 m_nFlags = 0;
};

// Frees the values of the element and of every element reachable from it, each once (the elements are marked and
// stay in the heap, dead).
void DestroyDmxElement(CDmxElement* pElement);
