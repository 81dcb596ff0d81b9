// Small helpers of the movie classes' own sources: walking the attributes that refer to an element, and type tests
// by type name.
#pragma once

#include <datamodel/datamodel.h>

// fn(attribute) for every live attribute that refers to the element; fn returns false to stop the walk.
template <typename Fn>
void ForEachReferrer(const CDmElement* pElement, Fn&& fn)
{
	if (!pElement)
		return;
	for (const DmAttributeReference_t* pRef = g_pDataModel->FirstAttributeReference(pElement->GetHandle()); pRef;
		 pRef = g_pDataModel->NextAttributeReference(pRef))
	{
		CDmAttribute* pAttr = g_pDataModel->GetAttribute(pRef->m_hAttribute);
		if (pAttr && !fn(pAttr))
			return;
	}
}

// IsA by type name; a name never interned belongs to no element.
inline bool IsElementOfType(const CDmElement* pElement, const char* typeName)
{
	if (!pElement)
		return false;
	const CUtlSymbolLarge symbol = g_pDataModel->FindSymbol(typeName);
	return symbol.IsValid() && pElement->IsA(symbol);
}

inline CDmElement* GetElementOf(DmElementHandle_t handle)
{
	return g_pDataModel->GetElement(handle);
}
