#include <dmxloader/dmxelement.h>
#include <dmxloader/dmxloadresult.h>

#include <plinth0/logging.h>
#include <plinth0/uniqueid.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>

namespace
{
bool AttributeLess(const CDmxAttribute* a, const CDmxAttribute* b)
{
	return std::strcmp(a->m_pName, b->m_pName) < 0;
}

// Up to this many appended entries are searched one by one; beyond it they are indexed by name.
constexpr int TAIL_SCAN_LIMIT = 16;
} // namespace

struct CDmxElement::TailIndex_t
{
	std::unordered_map<std::string_view, int> m_Names;
};

CDmxElement::CDmxElement(const char* typeName, CDmxLoadResult& result)
{
	CreateUniqueId(&m_Id);
	const char* pType = result.CopyString(typeName);
	m_pType = pType ? pType : "";
}

void CDmxElement::SetId(const DmElementId_t& id)
{
	CopyUniqueId(id, &m_Id);
}

int CDmxElement::AttributeCount() const
{
	Resort();
	return m_Attributes.Count();
}

CDmxAttribute* CDmxElement::GetAttributeAt(int index) const
{
	Resort();
	return index >= 0 && index < m_Attributes.Count() ? m_Attributes[index] : nullptr;
}

CDmxAttribute* CDmxElement::GetAttribute(const char* name) const
{
	const int index = FindAttributeIndex(name);
	return index >= 0 ? m_Attributes[index] : nullptr;
}

// The sorted front by binary search, then what was appended since the last sort. A lookup does not merge the two:
// a reader that asks before each add would otherwise pay for every attribute already held at every attribute.
int CDmxElement::FindAttributeIndex(const char* name) const
{
	const char* key = name ? name : "";
	if (std::strlen(key) > static_cast<size_t>(MAX_LOOKUP_NAME))
		key = "";
	const int count = m_Attributes.Count();
	const int sorted = std::min(m_nSorted, count);
	int lo = 0;
	int hi = sorted - 1;
	while (lo <= hi)
	{
		const int mid = lo + (hi - lo) / 2;
		const int c = std::strcmp(m_Attributes[mid]->m_pName, key);
		if (c == 0)
			return mid;
		if (c < 0)
			lo = mid + 1;
		else
			hi = mid - 1;
	}
	if (count - sorted <= TAIL_SCAN_LIMIT)
	{
		for (int i = sorted; i < count; ++i)
			if (std::strcmp(m_Attributes[i]->m_pName, key) == 0)
				return i;
		return -1;
	}
	if (!m_pTailIndex)
	{
		m_pTailIndex = new TailIndex_t;
		for (int i = sorted; i < count; ++i)
			m_pTailIndex->m_Names.emplace(m_Attributes[i]->m_pName, i);
	}
	const auto it = m_pTailIndex->m_Names.find(key);
	return it == m_pTailIndex->m_Names.end() ? -1 : it->second;
}

CDmxAttribute* CDmxElement::AddAttribute(const char* name, CDmxLoadResult& result)
{
	if (CDmxAttribute* pExisting = GetAttribute(name))
		return pExisting;
	++m_nLockCount;
	m_nFlags |= FLAG_DIRTY;
	CDmxAttribute* pAttr = nullptr;
	if (void* p = result.GetHeap().Alloc(static_cast<int>(sizeof(CDmxAttribute)), true))
	{
		pAttr = new (p) CDmxAttribute(name, result);
		if (!pAttr->m_pName)
			pAttr = nullptr;
	}
	if (pAttr)
	{
		const int index = m_Attributes.AddToTail(pAttr);
		m_bNeedsSort = true;
		if (std::strlen(pAttr->m_pName) > static_cast<size_t>(MAX_LOOKUP_NAME))
			m_bTailMayRepeat = true;
		if (m_pTailIndex)
			m_pTailIndex->m_Names.emplace(pAttr->m_pName, index);
	}
	Lock(false);
	return pAttr;
}

void CDmxElement::Lock(bool lock)
{
	if (lock)
	{
		++m_nLockCount;
		return;
	}
	if (m_nLockCount > 0 && --m_nLockCount == 0)
		ResortIfDue();
}

void CDmxElement::ResortIfDue() const
{
	const int tail = m_Attributes.Count() - std::min(m_nSorted, m_Attributes.Count());
	// Merging when the appended entries reach half the front keeps the merges' total cost in step with the count.
	if (m_bTailMayRepeat || (tail > TAIL_SCAN_LIMIT && tail >= m_nSorted / 2))
		Resort();
}

void CDmxElement::FreeTailIndex() const
{
	delete m_pTailIndex;
	m_pTailIndex = nullptr;
}

void CDmxElement::Resort() const
{
	if (!(m_nFlags & FLAG_DIRTY))
		return;
	if (m_bNeedsSort)
	{
		m_bNeedsSort = false;
		// The front is sorted already: sort what was appended and merge it in (stable, so among equal names the one
		// added first comes first).
		CDmxAttribute** first = m_Attributes.Base();
		CDmxAttribute** middle = first + std::min(m_nSorted, m_Attributes.Count());
		CDmxAttribute** last = first + m_Attributes.Count();
		std::stable_sort(middle, last, AttributeLess);
		std::inplace_merge(first, middle, last, AttributeLess);
	}
	m_nFlags &= ~FLAG_DIRTY;
	FreeTailIndex();
	m_bTailMayRepeat = false;
	for (int i = m_Attributes.Count() - 1; i >= 1; --i)
	{
		CDmxAttribute* pAttr = m_Attributes[i];
		CDmxAttribute* pBefore = m_Attributes[i - 1];
		if (pAttr && pBefore && std::strcmp(pAttr->m_pName, pBefore->m_pName) == 0)
		{
			Warning("Duplicate attribute name %s encountered!\n", pAttr->m_pName);
			// The dropped attribute stays in the heap, but what its value owns is given back.
			pAttr->FreeDataMemory();
			m_Attributes.Remove(i);
		}
	}
	m_nSorted = m_Attributes.Count();
}

void CDmxElement::ReleaseAttributes()
{
	++m_nLockCount;
	for (int i = 0; i < m_Attributes.Count(); ++i)
		m_Attributes[i]->FreeDataMemory();
	m_nFlags &= ~FLAG_DIRTY;
	m_bNeedsSort = false;
	m_Attributes.RemoveAll();
	m_nSorted = 0;
	FreeTailIndex();
	m_bTailMayRepeat = false;
	--m_nLockCount;
	m_Attributes.Purge();
}

void DestroyDmxElement(CDmxElement* pElement)
{
	if (!pElement)
		return;
	// Collect first (an explicit stack, so a deep chain or a cycle ends), then free.
	CUtlVector<CDmxElement*> collected;
	CUtlVector<CDmxElement*> stack;
	auto visit = [&](CDmxElement* p)
	{
		if (p && !(p->m_nFlags & CDmxElement::FLAG_MARKED))
		{
			p->m_nFlags |= CDmxElement::FLAG_MARKED;
			collected.AddToTail(p);
			stack.AddToTail(p);
		}
	};
	visit(pElement);
	while (stack.Count())
	{
		CDmxElement* p = stack.Tail();
		stack.RemoveMultipleFromTail(1);
		for (int i = 0; i < p->m_Attributes.Count(); ++i)
		{
			const CDmxAttribute* pAttr = p->m_Attributes[i];
			if (const auto* pChild = pAttr->GetValuePtr<CDmxElement*>())
				visit(*pChild);
			else if (const auto* pList = pAttr->GetArrayPtr<CDmxElement*>())
				for (int e = 0; e < pList->Count(); ++e)
					visit((*pList)[e]);
		}
	}
	for (int i = 0; i < collected.Count(); ++i)
		collected[i]->ReleaseAttributes();
}
