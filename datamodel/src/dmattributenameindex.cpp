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

using DmNameIndex_t = std::unordered_map<const char*, CDmAttribute*, DmNameHash_t>;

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
} // namespace

CDmAttribute* DmFindIndexedAttribute(const CDmElement* pElement, CUtlSymbolLarge name, CDmAttribute* pHead)
{
	DmAttributeIndexRegistry_t& registry = Registry();
	std::lock_guard<std::mutex> lock(registry.m_Mutex);
	auto [it, bNew] = registry.m_Indexes.try_emplace(pElement);
	DmNameIndex_t& index = it->second;
	if (bNew)
	{
		// The whole list, head first: the first entry of a name is the one a walk finds.
		for (CDmAttribute* pAttr = pHead; pAttr; pAttr = pAttr->NextAttribute())
			index.try_emplace(pAttr->GetNameSymbol().String(), pAttr);
	}
	const auto found = index.find(name.String());
	return found == index.end() ? nullptr : found->second;
}

void DmAttributeIndexLinked(const CDmElement* pElement, CDmAttribute* pAttribute)
{
	DmAttributeIndexRegistry_t& registry = Registry();
	std::lock_guard<std::mutex> lock(registry.m_Mutex);
	const auto it = registry.m_Indexes.find(pElement);
	if (it != registry.m_Indexes.end())
		it->second.insert_or_assign(pAttribute->GetNameSymbol().String(), pAttribute);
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
