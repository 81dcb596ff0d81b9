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
