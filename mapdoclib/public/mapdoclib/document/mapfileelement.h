// The identity of the element classes of a map file that are not nodes (root element, cameras, variables).
#pragma once

#include <datamodel/dmelement.h>

// Element classes of a map file that derive from CDmElement directly declare their type symbol with this: type test
// and depth answer for their own type, for CDmElement and for the empty symbol. Members after it are private.
#define DECLARE_MAP_FILE_ELEMENT(className)                                                                            \
public:                                                                                                                \
	className(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id, const char* name,                \
		DmFileHandle_t file)                                                                                           \
		: CDmElement(handle, typeName, id, name, file)                                                                 \
	{                                                                                                                  \
	}                                                                                                                  \
	static CUtlSymbolLarge GetStaticTypeSymbol() { return s_TypeSymbol; }                                              \
	static void SetTypeSymbol(CUtlSymbolLarge symbol) { s_TypeSymbol = symbol; }                                       \
	bool IsA(CUtlSymbolLarge typeSymbol) const override                                                                \
	{                                                                                                                  \
		return typeSymbol == s_TypeSymbol || typeSymbol == CDmElement::GetStaticTypeSymbol() || !typeSymbol.IsValid(); \
	}                                                                                                                  \
	int GetInheritanceDepth(CUtlSymbolLarge typeSymbol) const override                                                 \
	{                                                                                                                  \
		if (typeSymbol == s_TypeSymbol)                                                                                \
			return 0;                                                                                                  \
		return typeSymbol == CDmElement::GetStaticTypeSymbol() || !typeSymbol.IsValid() ? 1 : -1;                      \
	}                                                                                                                  \
	int GetObjectSize() const override { return static_cast<int>(sizeof(className)); }                                 \
                                                                                                                       \
private:                                                                                                               \
	static inline CUtlSymbolLarge s_TypeSymbol;
