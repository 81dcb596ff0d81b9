#include "dmattributenameindex.h"

#include <datamodel/dmattribute.h>

#include <mutex>
#include <unordered_map>

namespace
{
struct DmNameHash_t
{
	size_t operator()(const char* pStored) const { return CUtlSymbolLarge(pStored).GetHash(); }
};

// A name's attribute nearest the head, and how many attributes of the list have that name (a list may hold a name
// twice): an unlink that leaves others of its name looks for the next one behind it, any other is one erase.
struct DmNameEntry_t
{
	CDmAttribute* m_pFirst;
	int m_nCount;
};

struct DmNameIndex_t
{
	std::unordered_map<const char*, DmNameEntry_t, DmNameHash_t> m_Names;
	// Every listed attribute and the one in front of it (null for the head).
	std::unordered_map<const CDmAttribute*, CDmAttribute*> m_Previous;
};

struct DmAttributeIndexRegistry_t
{
	std::mutex m_Mutex;
	std::unordered_map<const CDmElement*, DmNameIndex_t> m_Indexes;
};

// Never destroyed: elements the process-wide model keeps to the end of the process may still end after the statics.
DmAttributeIndexRegistry_t& Registry()
{
	static DmAttributeIndexRegistry_t* s_pRegistry = new DmAttributeIndexRegistry_t;
	return *s_pRegistry;
}

DmNameIndex_t& IndexOf(DmAttributeIndexRegistry_t& registry, const CDmElement* pElement, CDmAttribute* pHead)
{
	auto [it, bNew] = registry.m_Indexes.try_emplace(pElement);
	DmNameIndex_t& index = it->second;
	if (bNew)
	{
		// The whole list, head first: the first entry of a name is the one a walk finds.
		CDmAttribute* pPrev = nullptr;
		for (CDmAttribute* pAttr = pHead; pAttr; pPrev = pAttr, pAttr = pAttr->NextAttribute())
		{
			DmNameEntry_t& entry =
			    index.m_Names.try_emplace(pAttr->GetNameSymbol().String(), DmNameEntry_t{pAttr, 0}).first->second;
			++entry.m_nCount;
			index.m_Previous.emplace(pAttr, pPrev);
		}
	}
	return index;
}

// pAttribute no longer counts under name (it leaves the list or takes another name); its links are still in place.
void ForgetName(DmNameIndex_t& index, const CDmAttribute* pAttribute, CUtlSymbolLarge name)
{
	const auto named = index.m_Names.find(name.String());
	if (named == index.m_Names.end())
		return;
	DmNameEntry_t& entry = named->second;
	if (--entry.m_nCount <= 0)
	{
		index.m_Names.erase(named);
		return;
	}
	if (entry.m_pFirst != pAttribute)
		return;
	// The others of the name lie behind this one: the nearest of them is what a walk finds now.
	CDmAttribute* pAttr = pAttribute->NextAttribute();
	while (pAttr && pAttr->GetNameSymbol() != name)
		pAttr = pAttr->NextAttribute();
	if (pAttr)
		entry.m_pFirst = pAttr;
	else
		index.m_Names.erase(named);
}
} // namespace

CDmAttribute* DmFindIndexedAttribute(const CDmElement* pElement, CUtlSymbolLarge name, CDmAttribute* pHead)
{
	DmAttributeIndexRegistry_t& registry = Registry();
	std::lock_guard<std::mutex> lock(registry.m_Mutex);
	const DmNameIndex_t& index = IndexOf(registry, pElement, pHead);
	const auto found = index.m_Names.find(name.String());
	return found == index.m_Names.end() ? nullptr : found->second.m_pFirst;
}

void DmAttributeIndexLinked(const CDmElement* pElement, CDmAttribute* pAttribute)
{
	DmAttributeIndexRegistry_t& registry = Registry();
	std::lock_guard<std::mutex> lock(registry.m_Mutex);
	const auto it = registry.m_Indexes.find(pElement);
	if (it == registry.m_Indexes.end())
		return;
	DmNameIndex_t& index = it->second;
	DmNameEntry_t& entry =
	    index.m_Names.try_emplace(pAttribute->GetNameSymbol().String(), DmNameEntry_t{pAttribute, 0}).first->second;
	entry.m_pFirst = pAttribute;
	++entry.m_nCount;
	index.m_Previous.insert_or_assign(pAttribute, nullptr);
	if (CDmAttribute* pOldHead = pAttribute->NextAttribute())
		index.m_Previous.insert_or_assign(pOldHead, pAttribute);
}

bool DmAttributeIndexPrevious(const CDmElement* pElement, const CDmAttribute* pAttribute, CDmAttribute** ppPrev)
{
	DmAttributeIndexRegistry_t& registry = Registry();
	std::lock_guard<std::mutex> lock(registry.m_Mutex);
	const auto it = registry.m_Indexes.find(pElement);
	if (it == registry.m_Indexes.end())
		return false;
	const auto found = it->second.m_Previous.find(pAttribute);
	if (found == it->second.m_Previous.end())
		return false;
	*ppPrev = found->second;
	return true;
}

void DmAttributeIndexUnlinking(const CDmElement* pElement, CDmAttribute* pAttribute, CDmAttribute* pPrev)
{
	DmAttributeIndexRegistry_t& registry = Registry();
	std::lock_guard<std::mutex> lock(registry.m_Mutex);
	const auto it = registry.m_Indexes.find(pElement);
	if (it == registry.m_Indexes.end())
		return;
	DmNameIndex_t& index = it->second;
	if (CDmAttribute* pNext = pAttribute->NextAttribute())
		index.m_Previous.insert_or_assign(pNext, pPrev);
	index.m_Previous.erase(pAttribute);
	ForgetName(index, pAttribute, pAttribute->GetNameSymbol());
}

bool DmAttributeIndexRenamed(const CDmElement* pElement, CDmAttribute* pAttribute, CUtlSymbolLarge oldName)
{
	DmAttributeIndexRegistry_t& registry = Registry();
	std::lock_guard<std::mutex> lock(registry.m_Mutex);
	const auto it = registry.m_Indexes.find(pElement);
	if (it == registry.m_Indexes.end())
		return true;
	DmNameIndex_t& index = it->second;
	// Which of two of a name lies nearer the head the index cannot tell without a walk: such a rename is refused
	// before it comes here, and if one ever does, the caller drops the index.
	if (index.m_Names.contains(pAttribute->GetNameSymbol().String()))
		return false;
	ForgetName(index, pAttribute, oldName);
	index.m_Names.emplace(pAttribute->GetNameSymbol().String(), DmNameEntry_t{pAttribute, 1});
	return true;
}

void DmAttributeIndexDrop(const CDmElement* pElement)
{
	DmAttributeIndexRegistry_t& registry = Registry();
	std::lock_guard<std::mutex> lock(registry.m_Mutex);
	registry.m_Indexes.erase(pElement);
}

int DmAttributeIndexCount()
{
	DmAttributeIndexRegistry_t& registry = Registry();
	std::lock_guard<std::mutex> lock(registry.m_Mutex);
	return static_cast<int>(registry.m_Indexes.size());
}
