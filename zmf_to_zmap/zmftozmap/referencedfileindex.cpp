#include <zmftozmap/referencedfileindex.h>

void CReferencedFileIndex::CatchUp(const CUtlVector<CUtlString>& list)
{
	if (m_nIndexed > list.Count())
		Clear();
	for (; m_nIndexed < list.Count(); ++m_nIndexed)
	{
		// The first of equal entries keeps its place.
		if (!m_Paths.HasElement(list[m_nIndexed].Get()))
			m_Paths.Insert(list[m_nIndexed].Get(), m_nIndexed);
	}
}

void CReferencedFileIndex::AddUnique(CUtlVector<CUtlString>& list, const char* text)
{
	if (!text)
		text = "";
	CatchUp(list);
	const int found = m_Paths.Find(text);
	if (m_Paths.IsValidIndex(found))
	{
		const int place = m_Paths[found];
		if (place < list.Count() && list[place] == text)
			return;
		// The list was changed behind the index (emptied and refilled to its old length or more): index it afresh.
		Clear();
		CatchUp(list);
		if (m_Paths.HasElement(text))
			return;
	}
	list.AddToTail(CUtlString(text));
	CatchUp(list);
}

void CReferencedFileIndex::Clear()
{
	m_Paths.RemoveAll();
	m_nIndexed = 0;
}
