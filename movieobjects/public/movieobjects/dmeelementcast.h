// Type-checked access to elements by their type symbol, and the registration of a movie element class.
#pragma once

#include <movieobjects/dmeclassmacros.h>

// The element as T when it is one (by its type symbol), else null.
template <class T>
T* DmeCast(CDmElement* pElement)
{
	const CUtlSymbolLarge type = T::GetStaticTypeSymbol();
	return pElement && type.IsValid() && pElement->IsA(type) ? static_cast<T*>(pElement) : nullptr;
}

// In the class's source file: the type symbol and the registration on the standard list.
#define IMPLEMENT_DME_CLASS(lookupName, className, baseClass)                                                       \
	DEFINE_DME_ELEMENT_CLASS(className)                                                                                \
	IMPLEMENT_ELEMENT_FACTORY_LIST(lookupName, className, baseClass, 1)
