// Navigation file bytes loaded into a mesh, then every drawing query of the holder over what was loaded, the areas
// written back and their connections checked; a second load into the same mesh starts from its reset. A load is
// refused (1 or 2) or gives a post-loaded mesh with areas.
#include <navlib/nav_mesh.h>
#include <navlib/navmeshholder.h>
#include <navlib/navportals.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <cstdlib>

namespace
{
void DrawEverything(const NavMeshHolder* h)
{
	volatile float sink = 0.0f;
	for (int a = 0; a < GetAreaCount(h); ++a)
	{
		sink = sink + GetAreaCenter(h, a).x + GetAreaNormal(h, a).z + float(GetAreaAttributes(h, a) & 1);
		const int edges = GetAreaEdgeCount(h, a);
		for (int e = 0; e < edges; ++e)
		{
			Vector v0, v1;
			GetAreaEdge(h, a, e, v0, v1);
			sink = sink + v0.x + v1.y + GetAreaVertex(h, a, e).z;
			if (const CNavCountedList<NavConnection_t>* list = GetEdgeConnections(h, a, e))
			{
				for (int c = 0; c < list->Count(); ++c)
				{
					const CNavArea* other = (*list)[c].m_pArea;
					if (other)
						sink = sink + other->GetCenter().x + float(GetAreaEdgeCount(h, other->GetMeshIndex()));
				}
			}
		}
		CUtlVector<NavPortal_t> portals;
		for (int e = 0; e < edges; ++e)
			ComputeEdgePortals(h->m_pMesh->GetArea(a), e, portals);
	}
	for (int l = 0; l < GetLadderCount(h); ++l)
	{
		sink = sink + GetLadderTop(h, l).z + GetLadderBottom(h, l).z;
		NavLadderAreaIterator_t it;
		for (BeginLadderAreas(it, h, l); !LadderAreaDone(it); NextLadderArea(it))
		{
			const int index = GetLadderAreaIndex(it);
			sink = sink + GetAreaCenter(h, index).y + float(GetLadderAreaSlot(it));
		}
	}
	const NavBounds_t bounds = h->GetBounds();
	sink = sink + bounds.m_vMin.x;
}

// What reads every connection list of a loaded mesh, resolved or left with ids by a load that stopped: the area
// records written back, the connection checks, and the purge of entries of removed areas.
void SaveAndCheckEverything(CNavMesh* pMesh)
{
	CUtlBuffer out;
	for (const CNavArea* pArea : pMesh->GetAreas())
	{
		if (pArea)
			pArea->Save(out);
	}
	pMesh->ValidateConnections();
	pMesh->NotifyAreasChanged();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// Nothing the inputs make the library say is of interest here, and printing it would take most of the time.
	static const bool s_bQuiet = [] {
		LoggingSystem_PushLoggingState(false, true);
		return true;
	}();
	(void)s_bQuiet;
	if (size > (1 << 20))
		return 0;
	NavMeshHolder holder(&CreateEmptyNavMesh);
	for (int pass = 0; pass < 2; ++pass)
	{
		const int result = holder.m_pMesh->LoadNavMesh(data, uint32(size));
		if (result < 0 || result > 2)
			std::abort();
		if (result == CNavMesh::LOAD_OK && (holder.m_pMesh->GetAreaCount() == 0 || !holder.m_pMesh->IsPostLoaded()))
			std::abort();
		DrawEverything(&holder);
		SaveAndCheckEverything(holder.m_pMesh);
	}
	return 0;
}
