#include <appframework/activitynamesymbols.h>

CUtlSymbolTable& ActivityNameSymbols()
{
	// Never destroyed: symbols may be looked up from other static destructors.
	static CUtlSymbolTable* s_pTable = new CUtlSymbolTable(0, 16, false);
	return *s_pTable;
}
