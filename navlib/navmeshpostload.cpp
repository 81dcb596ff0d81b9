// The mesh's post-load step: ids become areas and ladders, the one-way connections are entered in their targets'
// incoming lists, then the connections are checked and the portals computed.
#include <navlib/nav_mesh.h>

#include <algorithm>

namespace
{
struct OneWay_t
{
	CNavArea* m_pTarget;
	CNavArea* m_pOrigin;
	int m_nTargetEdge;
	int m_nOriginEdge;
};

bool HasEntryWithID(const CNavCountedList<NavConnection_t>& list, uint32 id)
{
	for (int i = 0; i < list.Count(); ++i)
	{
		if (list[i].m_pArea && list[i].m_pArea->GetID() == id)
			return true;
	}
	return false;
}
} // namespace

int CNavMesh::PostLoad(int /*version*/)
{
	for (CNavArea* pArea : m_NavAreas)
	{
		if (pArea)
			pArea->PostLoad(this);
	}

	CUtlVector<OneWay_t> oneWay;
	oneWay.EnsureCapacity(512);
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
				if (!pB || f >= CNavPoly::MAX_EDGES)
					continue;
				if (!HasEntryWithID(pB->GetOutgoing(f), pA->GetID()))
					oneWay.AddToTail(OneWay_t{pB, pA, f, e});
			}
		}
	}
	if (oneWay.Count() > 1)
	{
		std::sort(oneWay.begin(), oneWay.end(), [](const OneWay_t& a, const OneWay_t& b) {
			if (a.m_pTarget != b.m_pTarget)
				return a.m_pTarget < b.m_pTarget;
			return a.m_nTargetEdge < b.m_nTargetEdge;
		});
	}
	for (const OneWay_t& r : oneWay)
		AddIncomingConnection(r.m_pTarget, r.m_pOrigin, r.m_nTargetEdge, r.m_nOriginEdge);

	ValidateConnections();
	m_bPostLoaded = true;
	ComputePortalsAndPruneOverlaps();
	return 0;
}
