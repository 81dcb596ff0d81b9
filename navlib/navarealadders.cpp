// The ladder lists of areas live in a process-wide side table: one record {up list, down list} per area that has
// ladders. The table is keyed by the area itself rather than its id, so meshes whose ids overlap (every mesh numbers
// its areas from 1 after a reset) keep their ladders apart.
#include <navlib/navarea.h>

#include <navlib/nav_mesh.h>
#include <navlib/navladder.h>

#include <plinth0/utlhashmap.h>

#include <algorithm>

namespace
{
struct LadderRecord_t
{
	CNavCountedList<NavLadderRef_t> m_Lists[2];
};

CUtlHashMap<const CNavArea*, LadderRecord_t*>& LadderTable()
{
	static CUtlHashMap<const CNavArea*, LadderRecord_t*> s_Table;
	return s_Table;
}

void RemoveFrom(CNavCountedList<NavLadderRef_t>& list, const CNavLadder* pLadder)
{
	for (int i = list.Count() - 1; i >= 0; --i)
	{
		if (list[i].m_pLadder == pLadder)
			list.Remove(i);
	}
}
} // namespace

CNavCountedList<NavLadderRef_t>* CNavArea::LadderList(int direction, bool bCreate)
{
	if (direction < LADDER_UP || direction > LADDER_DOWN)
		return nullptr;
	CUtlHashMap<const CNavArea*, LadderRecord_t*>& table = LadderTable();
	if (HasFlags(FLAG_HAS_LADDERS))
	{
		const int i = table.Find(this);
		if (i >= 0)
			return &table[i]->m_Lists[direction];
	}
	if (!bCreate)
		return nullptr;
	LadderRecord_t* pRecord = new LadderRecord_t;
	table.InsertOrReplace(this, pRecord);
	SetFlags(FLAG_HAS_LADDERS);
	return &pRecord->m_Lists[direction];
}

const CNavCountedList<NavLadderRef_t>* CNavArea::GetLadders(int direction) const
{
	CNavCountedList<NavLadderRef_t>* list = const_cast<CNavArea*>(this)->LadderList(direction, false);
	return list && !list->IsEmpty() ? list : nullptr;
}

void CNavArea::AddLadder(CNavLadder* pLadder, int direction)
{
	if (direction < LADDER_UP || direction > LADDER_DOWN)
		return;
	RemoveLadder(pLadder);
	NavLadderRef_t ref;
	ref.m_pLadder = pLadder;
	LadderList(direction, true)->AddToTail(ref);
}

void CNavArea::RemoveLadder(CNavLadder* pLadder)
{
	for (int direction = LADDER_UP; direction <= LADDER_DOWN; ++direction)
	{
		if (CNavCountedList<NavLadderRef_t>* list = LadderList(direction, false))
			RemoveFrom(*list, pLadder);
	}
}

void CNavArea::FreeLadderRecord()
{
	if (!HasFlags(FLAG_HAS_LADDERS))
		return;
	CUtlHashMap<const CNavArea*, LadderRecord_t*>& table = LadderTable();
	const int i = table.Find(this);
	if (i >= 0)
	{
		delete table[i];
		table.RemoveAt(i);
	}
	ClearFlags(FLAG_HAS_LADDERS);
}

void CNavArea::RemoveLadderFromAllAreas(CNavLadder* pLadder)
{
	CUtlHashMap<const CNavArea*, LadderRecord_t*>& table = LadderTable();
	for (int i = table.FirstIndex(); i >= 0; i = table.NextIndex(i))
	{
		RemoveFrom(table[i]->m_Lists[LADDER_UP], pLadder);
		RemoveFrom(table[i]->m_Lists[LADDER_DOWN], pLadder);
	}
}

void CNavArea::RemoveLaddersFromAllAreas(const CNavLadder* const* sortedLadders, int count)
{
	if (count <= 0)
		return;
	const CNavLadder* const* end = sortedLadders + count;
	const auto isRemoved = [&](const NavLadderRef_t& ref) { return std::binary_search(sortedLadders, end, ref.m_pLadder); };
	CUtlHashMap<const CNavArea*, LadderRecord_t*>& table = LadderTable();
	for (int i = table.FirstIndex(); i >= 0; i = table.NextIndex(i))
	{
		for (CNavCountedList<NavLadderRef_t>& list : table[i]->m_Lists)
		{
			// Kept entries close up in order, as removing them one at a time would leave them.
			int kept = 0;
			for (int j = 0; j < list.Count(); ++j)
			{
				if (!isRemoved(list[j]))
					list[kept++] = list[j];
			}
			list.Truncate(kept);
		}
	}
}
