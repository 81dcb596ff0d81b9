// Which entries of a connection list name an area, for the passes over a whole mesh. A short list is scanned; a
// long one is indexed once and then answered at once, so an area that thousands of neighbours connect to is not
// scanned once per neighbour. A pass that keeps one lookup may only remove entries from the lists it asks about:
// a list whose block or count changed is indexed again.
#pragma once

#include <navlib/nav_mesh.h>
#include <navlib/navarea.h>

#include <unordered_map>
#include <unordered_set>

class CNavListLookup
{
public:
	// Lists up to this long are scanned, which beats building an index.
	static constexpr int kScannedEntries = 16;

	// The index of the last entry naming pArea; -1 when none does.
	int LastIndexOf(const CNavCountedList<NavConnection_t>& list, const CNavArea* pArea)
	{
		const int count = list.Count();
		if (count <= kScannedEntries)
		{
			const NavConnection_t* entries = list.Base();
			int found = -1;
			for (int i = 0; i < count; ++i)
			{
				if (entries[i].m_pArea == pArea)
					found = i;
			}
			return found;
		}
		const Index_t& index = IndexOf(list);
		const auto it = index.m_Last.find(pArea);
		return it != index.m_Last.end() ? it->second : -1;
	}
	bool Holds(const CNavCountedList<NavConnection_t>& list, const CNavArea* pArea)
	{
		return LastIndexOf(list, pArea) >= 0;
	}
	// Some entry names an area (not null) of that id.
	bool HoldsID(const CNavCountedList<NavConnection_t>& list, uint32 id)
	{
		const int count = list.Count();
		if (count <= kScannedEntries)
		{
			const NavConnection_t* entries = list.Base();
			for (int i = 0; i < count; ++i)
			{
				if (entries[i].m_pArea && entries[i].m_pArea->GetID() == id)
					return true;
			}
			return false;
		}
		return IndexOf(list).m_IDs.count(id) != 0;
	}

private:
	struct Index_t
	{
		const void* m_pBlock = nullptr;
		int m_nCount = -1;
		std::unordered_map<const CNavArea*, int> m_Last;
		std::unordered_set<uint32> m_IDs;
	};
	const Index_t& IndexOf(const CNavCountedList<NavConnection_t>& list)
	{
		Index_t& index = m_Lists[&list];
		if (index.m_pBlock == list.Block() && index.m_nCount == list.Count())
			return index;
		index.m_pBlock = list.Block();
		index.m_nCount = list.Count();
		index.m_Last.clear();
		index.m_IDs.clear();
		const NavConnection_t* entries = list.Base();
		for (int i = 0; i < index.m_nCount; ++i)
		{
			index.m_Last[entries[i].m_pArea] = i;
			if (entries[i].m_pArea)
				index.m_IDs.insert(entries[i].m_pArea->GetID());
		}
		return index;
	}
	std::unordered_map<const CNavCountedList<NavConnection_t>*, Index_t> m_Lists;
};

struct CNavMesh::EntryOwnerSet_t
{
	std::unordered_set<const CNavArea*> m_Areas;
};
