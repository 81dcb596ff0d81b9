#include <zmftozmap/referencedfileindex.h>

void CReferencedFileIndex::CatchUp(const CUtlVector<CUtlString>& list)
{
	if (m_nIndexed > list.Count())
		Clear();
	for (; m_nIndexed < list.Count(); ++m_nIndexed)
		m_Paths.Insert(list[m_nIndexed].Get(), m_nIndexed);
}

void CReferencedFileIndex::AddUnique(CUtlVector<CUtlString>& list, const char* text)
{
	if (!text)
		text = "";
	CatchUp(list);
	if (m_Paths.HasElement(text))
		return;
	list.AddToTail(CUtlString(text));
	CatchUp(list);
}

void CReferencedFileIndex::Clear()
{
	m_Paths.RemoveAll();
	m_nIndexed = 0;
}
