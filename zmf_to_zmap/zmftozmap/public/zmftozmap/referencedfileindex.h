// The paths already held by a list of referenced files, so that a map which asks for one path per face or per entity
// does not read the whole list each time.
#pragma once

#include <plinth0/utldict.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CReferencedFileIndex
{
public:
	// Appends text to list unless the list already holds it (exact text). Entries added to the list some other way
	// are taken in first; a list that was emptied (or shortened) is indexed afresh.
	void AddUnique(CUtlVector<CUtlString>& list, const char* text);
	// Forgets every path; for a list that is being emptied.
	void Clear();

private:
	void CatchUp(const CUtlVector<CUtlString>& list);

	CUtlDict<int> m_Paths{false};
	int m_nIndexed = 0;
};
