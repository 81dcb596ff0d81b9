// Map from text names (owned copies) to values, case-sensitive or case-blind (ASCII letters only),
// walked in name order with First/Next.
#pragma once

#include <plinth0/memalloc.h>
#include <plinth0/utlmap.h>

// Byte order; the case-blind form folds A-Z only.
PLINTH0_API bool UtlDictLess(const char* a, const char* b, bool bCaseInsensitive);

// Keys in the map are bare pointers to heap copies that this class owns, so each path that drops
// an entry must also free its key. Values that are pointers are deleted only by
// PurgeAndDeleteElements.
template <class V, class I = int>
class CUtlDict
{
	struct CNameLess
	{
		bool m_bCaseInsensitive = true;
		bool operator()(const char* a, const char* b) const { return UtlDictLess(a, b, m_bCaseInsensitive); }
	};
	using Map_t = CUtlMap<const char*, V, I, CNameLess>;

public:
	explicit CUtlDict(bool bCaseInsensitive = true) : m_Elements(CNameLess{bCaseInsensitive}) {}
	// A memberwise copy would leave two dictionaries freeing the same key pointers.
	CUtlDict(const CUtlDict&) = delete;
	CUtlDict& operator=(const CUtlDict&) = delete;
	~CUtlDict() { Purge(); }

	static constexpr I InvalidIndex() { return Map_t::InvalidIndex(); }
	int Count() const { return m_Elements.Count(); }
	bool IsValidIndex(I i) const { return m_Elements.IsValidIndex(i); }
	V& Element(I i) { return m_Elements.Element(i); }
	const V& Element(I i) const { return m_Elements.Element(i); }
	V& operator[](I i) { return Element(i); }
	const V& operator[](I i) const { return Element(i); }
	const char* GetElementName(I i) const { return m_Elements.Key(i); }

	// A name already present keeps its entry (and stored spelling) and takes the new value.
	I Insert(const char* pszName, const V& value)
	{
		// In a case-blind dictionary, inserting "Foo" with 1 and then "foo" with 2 leaves one
		// entry, named "Foo", holding 2.
		const I i = Find(pszName);
		if (i != InvalidIndex())
		{
			Element(i) = value;
			return i;
		}
		// Find has just ruled out an equal name, so no duplicate can arise here.
		return m_Elements.InsertWithDupes(MemAlloc_StrDupFunc(pszName), value);
	}
	I Insert(const char* pszName) { return Insert(pszName, V()); }

	// A null name counts as absent, so HasElement and Remove return false for it.
	I Find(const char* pszName) const { return pszName ? m_Elements.Find(pszName) : InvalidIndex(); }
	bool HasElement(const char* pszName) const { return Find(pszName) != InvalidIndex(); }

	void RemoveAt(I i)
	{
		if (!IsValidIndex(i))
			return;
		// The pointer is saved first because the entry holding it is about to go.
		char* pKey = const_cast<char*>(m_Elements.Key(i));
		m_Elements.RemoveAt(i);
		g_pMemAlloc->Free(pKey);
	}
	bool Remove(const char* pszName)
	{
		const I i = Find(pszName);
		if (i == InvalidIndex())
			return false;
		RemoveAt(i);
		return true;
	}
	void RemoveAll()
	{
		FreeKeys();
		m_Elements.RemoveAll();
	}
	void Purge()
	{
		FreeKeys();
		m_Elements.Purge();
	}
	// For dictionaries of owning pointers.
	void PurgeAndDeleteElements()
	{
		for (I i = First(); i != InvalidIndex(); i = Next(i))
			delete Element(i);
		Purge();
	}

	I First() const { return m_Elements.FirstInorder(); }
	I Next(I i) const { return m_Elements.NextInorder(i); }

private:
	// Leaves dangling key pointers in the map, so the caller must empty the map straight
	// afterwards, before any lookup compares names.
	void FreeKeys()
	{
		for (I i = First(); i != InvalidIndex(); i = Next(i))
			g_pMemAlloc->Free(const_cast<char*>(m_Elements.Key(i)));
	}

	Map_t m_Elements;
};
