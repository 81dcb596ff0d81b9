// The other maps a document shows beside its own, each with a document of its own.
#pragma once

#include <plinth0/utlvector.h>

class CMapDoc;

// An external map as the list uses it (the map classes come with the instances work).
class CExternalMap
{
public:
	virtual ~CExternalMap() = default;
	// False when nothing is loaded.
	virtual bool IsValid() const = 0;
	virtual bool IsShown() const = 0;
	virtual void Update(float time, int flag) = 0;
	virtual CMapDoc* GetMapDoc() const = 0;
};

class ExternalMapList
{
public:
	ExternalMapList() = default;
	~ExternalMapList();
	ExternalMapList(const ExternalMapList&) = delete;
	ExternalMapList& operator=(const ExternalMapList&) = delete;

	// Drops the invalid maps (last to first), then updates the rest in order.
	void Update(float time, int flag);
	void CollectDocuments(bool onlyShown, CUtlVector<CMapDoc*>& out) const;
	// Takes ownership.
	void Add(CExternalMap* map) { m_Maps.AddToTail(map); }
	int Count() const { return m_Maps.Count(); }

private:
	CUtlVector<CExternalMap*> m_Maps;
};
