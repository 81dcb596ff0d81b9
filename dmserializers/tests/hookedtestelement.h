// A base for test element classes whose factories register them at run time: the factory hands the class its type
// symbol, and the class is what it names (and a plain element). N tells the classes apart, each keeping its own symbol.
#pragma once

#include <datamodel/dmelement.h>

template <int N>
class CHookedTestElement : public CDmElement
{
public:
	using CDmElement::CDmElement;
	static CUtlSymbolLarge GetStaticTypeSymbol() { return s_TypeSymbol; }
	static void SetTypeSymbol(CUtlSymbolLarge symbol) { s_TypeSymbol = symbol; }
	bool IsA(CUtlSymbolLarge type) const override
	{
		return (type.IsValid() && type == s_TypeSymbol) || !type.IsValid() || type == CDmElement::GetStaticTypeSymbol();
	}

private:
	static inline CUtlSymbolLarge s_TypeSymbol;
};
