// The other maps a document shows beside its own, each with a document of its own.
#pragma once

#include <plinth0/utlvector.h>

class CExternalMap;
class CMapDoc;

class ExternalMapList
{
public:
	ExternalMapList() = default;
	~ExternalMapList();
	ExternalMapList(const ExternalMapList&) = delete;
	ExternalMapList& operator=(const ExternalMapList&) = delete;

	// Drops the maps no provider uses any more (last to first), then updates the rest in order.
	void Update(float time, int flag);
	// The embedded documents of all maps, or of those that need drawing.
	void CollectDocuments(bool onlyShown, CUtlVector<CMapDoc*>& out) const;
	// Takes ownership.
	void Add(CExternalMap* map) { m_Maps.AddToTail(map); }
	int Count() const { return m_Maps.Count(); }
	CExternalMap* Get(int index) const { return m_Maps[index]; }

private:
	CUtlVector<CExternalMap*> m_Maps;
};
