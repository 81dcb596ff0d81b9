// The mesh's post-load step: ids become areas and ladders, the one-way connections are entered in their targets'
// incoming lists, then the connections are checked and the portals computed.
#include <navlib/nav_mesh.h>

#include <navlib/navladder.h>

#include "navlistlookup.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace
{
struct OneWay_t
{
	CNavArea* m_pTarget;
	CNavArea* m_pOrigin;
	int m_nTargetEdge;
	int m_nOriginEdge;
};

} // namespace

// The mesh's ladders by id (the first of an id, as the list search finds it) and by address.
struct CNavMesh::LadderIndex_t
{
	explicit LadderIndex_t(const CUtlVector<CNavLadder*>& ladders)
	{
		m_ByID.reserve(size_t(ladders.Count()));
		m_Ladders.reserve(size_t(ladders.Count()));
		for (CNavLadder* pLadder : ladders)
		{
			m_Ladders.insert(pLadder);
			if (pLadder && pLadder->m_nID != 0)
				m_ByID.emplace(pLadder->m_nID, pLadder);
		}
	}
	std::unordered_map<int, CNavLadder*> m_ByID;
	std::unordered_set<const CNavLadder*> m_Ladders;
};

CNavLadder* CNavMesh::FindLadderByIDForPostLoad(int id) const
{
	if (!m_pPostLoadLadders)
		return FindLadderByID(id);
	const auto it = m_pPostLoadLadders->m_ByID.find(id);
	return it != m_pPostLoadLadders->m_ByID.end() ? it->second : nullptr;
}

bool CNavMesh::IsLadderOfMesh(const CNavLadder* pLadder) const
{
	if (!m_pPostLoadLadders)
		return m_Ladders.Find(const_cast<CNavLadder*>(pLadder)) >= 0;
	return m_pPostLoadLadders->m_Ladders.count(pLadder) != 0;
}

int CNavMesh::PostLoad(int /*version*/)
{
	// Every area's ladder entries are looked up in one index, not in a scan of all ladders each.
	const LadderIndex_t ladders(m_Ladders);
	m_pPostLoadLadders = &ladders;
	for (CNavArea* pArea : m_NavAreas)
	{
		if (pArea)
			pArea->PostLoad(this);
	}
	m_pPostLoadLadders = nullptr;
	m_bUnresolvedIDs = false;

	CUtlVector<OneWay_t> oneWay;
	oneWay.EnsureCapacity(512);
	CUtlVector<OneWay_t> idTaken;
	// Every neighbour of an area looks into that area's list: a long list is indexed once instead.
	CNavListLookup lookup;
	for (CNavArea* pA : m_NavAreas)
	{
		if (!pA)
			continue;
		const int edges = pA->GetEdgeCount();
		for (int e = 0; e < edges; ++e)
		{
			const CNavCountedList<NavConnection_t>& list = pA->GetOutgoing(e);
			for (int i = 0; i < list.Count(); ++i)
			{
				CNavArea* pB = list[i].m_pArea;
				const int f = list[i].m_nEdge;
				// An id that named nothing, or an edge a file stored beyond 0-3, leads nowhere.
				if (!pB)
					continue;
				if (f >= CNavPoly::MAX_EDGES)
				{
					if (m_UnfollowedEntryOwners.Count() == 0 || m_UnfollowedEntryOwners.Tail() != pA)
						m_UnfollowedEntryOwners.AddToTail(pA);
					continue;
				}
				if (!lookup.HoldsID(pB->GetOutgoing(f), pA->GetID()))
					oneWay.AddToTail(OneWay_t{pB, pA, f, e});
				else if (!lookup.Holds(pB->GetOutgoing(f), pA))
					idTaken.AddToTail(OneWay_t{pB, pA, f, e});
			}
		}
	}
	// Grouped by target (in mesh order, which is the areas' memory order when a load places them in its arena) and
	// edge; records of one target edge keep the order they were found in. An unstable sort, or one by address,
	// would make the incoming lists, and which of two entries from one area is kept, depend on where the areas were
	// allocated.
	if (oneWay.Count() > 1)
	{
		std::stable_sort(oneWay.begin(), oneWay.end(), [](const OneWay_t& a, const OneWay_t& b) {
			if (a.m_pTarget != b.m_pTarget)
				return a.m_pTarget->GetMeshIndex() < b.m_pTarget->GetMeshIndex();
			return a.m_nTargetEdge < b.m_nTargetEdge;
		});
	}
	// An incoming list takes an area once. A long run of records for one target edge checks that against the areas
	// it has entered, not by a scan of the list per record.
	for (int first = 0; first < oneWay.Count();)
	{
		CNavArea* pB = oneWay[first].m_pTarget;
		const int f = oneWay[first].m_nTargetEdge;
		int end = first + 1;
		while (end < oneWay.Count() && oneWay[end].m_pTarget == pB && oneWay[end].m_nTargetEdge == f)
			++end;
		if (end - first <= CNavListLookup::kScannedEntries)
		{
			for (int i = first; i < end; ++i)
				AddIncomingConnection(pB, oneWay[i].m_pOrigin, f, oneWay[i].m_nOriginEdge);
		}
		else
		{
			CNavCountedList<NavConnection_t>& incoming = pB->GetIncoming(f);
			std::unordered_set<const CNavArea*> entered;
			entered.reserve(size_t(incoming.Count() + (end - first)));
			for (int i = 0; i < incoming.Count(); ++i)
				entered.insert(incoming[i].m_pArea);
			for (int i = first; i < end; ++i)
			{
				CNavArea* pA = oneWay[i].m_pOrigin;
				if (entered.insert(pA).second)
				{
					NavConnection_t entry;
					entry.m_pArea = pA;
					entry.m_nEdge = uint8(oneWay[i].m_nOriginEdge);
					incoming.AddToTail(entry);
				}
				// What AddIncomingConnection does besides the list, for every record as there.
				if (pB->HasFlags(CNavArea::FLAG_MOVABLE_CONNECTIONS) &&
					pA->HasFlags(CNavArea::FLAG_ON_MOVABLE_MESH | CNavArea::FLAG_MOVABLE_CONNECTIONS))
					m_MovableMeshes.RegisterArea(pB, pA->GetMovableMeshIndex());
			}
		}
		first = end;
	}
	// An entry back by id that names another area (two areas of a corrupt file sharing the id) is no entry back:
	// unless the target names the origin in some other list, destroying it must also clean the origin's lists.
	// The areas noted so far, and those the pruning adds, are found in a set while this runs.
	EntryOwnerSet_t owners;
	owners.m_Areas.reserve(size_t(m_UnfollowedEntryOwners.Count() + idTaken.Count()));
	for (const CNavArea* pOwner : m_UnfollowedEntryOwners)
		owners.m_Areas.insert(pOwner);
	m_pPostLoadEntryOwners = &owners;
	for (const OneWay_t& r : idTaken)
		NoteEntryOwnerIfUnknown(r.m_pOrigin, r.m_pTarget);

	ValidateConnections();
	m_bPostLoaded = true;
	ComputePortalsAndPruneOverlaps();
	m_pPostLoadEntryOwners = nullptr;
	return 0;
}
