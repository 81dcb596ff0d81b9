/*
 * Numbers activity names by their symbol in one table: registering adds a name or finds its
 * existing number, looking up never adds, and both answer -1 for a null or empty name.
 */
#include <toolrenderutils/activityregistry.h>

#include <plinth0/utlsymbol.h>

int32 CActivityRegistry::LookupActivity(const char* name)
{
	const CUtlSymbol symbol = name && *name ? m_Names.Find(name) : CUtlSymbol();
	return symbol.IsValid() ? int32(UtlSymId_t(symbol)) : -1;
}

int32 CActivityRegistry::RegisterActivity(const char* name)
{
	if (!name || !*name)
		return -1;
	const CUtlSymbol symbol = m_Names.AddString(name);
	return symbol.IsValid() ? int32(UtlSymId_t(symbol)) : -1;
}

const char* CActivityRegistry::GetActivityName(int32 index) const
{
	return index >= 0 && index < m_Names.GetNumStrings() ? m_Names.String(CUtlSymbol(UtlSymId_t(index))) : "";
}
