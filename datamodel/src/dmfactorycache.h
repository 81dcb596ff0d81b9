// Factory look-ups by type symbol. Creation and destruction ask for the factory of an element's type over and over,
// with types interleaved (a mesh is a tree of a dozen types), so the one-entry memo of the look-up by name misses
// and each miss pays a case-blind search of the sorted table. The symbol is at hand on both paths: its answer is
// kept per symbol.
#pragma once

#include <plinth0/utlsymbollarge.h>

class CDataModel;
class CDmElementFactoryHelper;

// What model.GetElementFactory(typeSymbol.String()) gives, searched once per symbol until the model's factory table
// changes. typeSymbol must be valid.
CDmElementFactoryHelper* FactoryForTypeSymbol(const CDataModel& model, CUtlSymbolLarge typeSymbol);
// Every answer kept so far is stale: a factory was added or the table emptied.
void ForgetFactoriesByTypeSymbol();

// The symbol of the type name of the factory the data model is creating an element with right now (null: no creation
// under way, or one without a registered factory). The element's constructor takes it when it is handed the same
// text, instead of interning the name once more for every element made. Only a hint: the texts are always compared.
extern CUtlSymbolLarge g_DmCreationTypeSymbol;
// The symbol of the helper's registered type name, interned once per helper.
CUtlSymbolLarge FactoryTypeNameSymbol(const CDmElementFactoryHelper* pHelper);
