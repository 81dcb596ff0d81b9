// The document's list of external maps: maps nobody uses are dropped before the others are updated.
#include <mapdoclib/document/externalmaplist.h>

#include <mapdoclib/instances/mapexternalmap.h>

ExternalMapList::~ExternalMapList()
{
	for (CExternalMap* map : m_Maps)
		delete map;
	m_Maps.Purge();
}

void ExternalMapList::Update(float time, int flag)
{
	for (int i = m_Maps.Count() - 1; i >= 0; --i)
	{
		if (!m_Maps[i]->IsAlive())
		{
			CExternalMap* map = m_Maps[i];
			m_Maps.Remove(i);
			delete map;
		}
	}
	for (CExternalMap* map : m_Maps)
		map->Update(time, flag);
}

void ExternalMapList::CollectDocuments(bool onlyShown, CUtlVector<CMapDoc*>& out) const
{
	for (CExternalMap* map : m_Maps)
	{
		if (!onlyShown || map->NeedsRender())
			out.AddToTail(map->GetMapDoc());
	}
}
