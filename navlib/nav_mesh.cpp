// The navigation mesh core: construction and reset, area and ladder creation and destruction, the id lookup, the
// extension notifications, and the library's start-up registrations.
#include <navlib/nav_mesh.h>

#include <navlib/navarealinks.h>
#include <navlib/navladder.h>

#include <appframework/convar.h>
#include <plinth0/convartypes.h>
#include <plinth0/profscope.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace
{
// Manages the life of a navigation mesh: it creates, registers, looks up and destroys areas and
// ladders, and tells the optional hooks about each stage. CreateArea puts an area into m_NavAreas,
// and AddArea then makes it findable by position and by id. Destruction runs the other way, with
// RemoveAreas notifying the hooks and clearing the lookups before the area is freed. Ids are found
// through a hash table or through a dense array indexed by id, which a load can fill first. The
// ladder id counter, the destroying flag and the current mesh are shared by the whole process.
int32 g_nNextLadderID = 1;
// Set while Reset empties a mesh. DestroyArea then skips unlinking neighbours and RemoveAreas
// stops after its notifications, because Reset clears the shared structures as a whole afterwards.
bool g_bDestroyingAll = false;
// Does not own the mesh; the destructor of the mesh it points to sets it back to null.
CNavMesh* g_pCurrentMesh = nullptr;

const LoggingChannelID_t s_NavMeshChannel = LoggingSystem_RegisterLoggingChannel("NavMesh", nullptr, 0, LS_MESSAGE);

ConVarHandle s_IgnoreZpkNavData;
ConVarHandle s_PathfindMultithread;

// The initializer runs the lambda once during static initialization. Both variables share one
// setup, so both are booleans that default to false.
const bool s_bConVars = [] {
	ConVarSetup_t setup;
	setup.m_eType = EConVarType_Bool;
	setup.m_bHasDefault = true;
	const bool bFalse = false;
	std::memcpy(setup.m_DefaultValue, &bFalse, sizeof(bFalse));
	RegisterConVar(&s_IgnoreZpkNavData, "nav_ignore_zpk_navdata", 2, "For testing using legacy nav data", setup);
	RegisterConVar(&s_PathfindMultithread, "nav_pathfind_multithread", 0x4000, nullptr, setup);
	return true;
}();

// The process-wide area-set service: nothing in this system installs one, so removals reach no set.
void NotifyAreaSetService(int /*count*/, CNavArea* const* /*areas*/, bool /*bDestroyingAll*/)
{
}
} // namespace

LoggingChannelID_t GetNavMeshChannel()
{
	return s_NavMeshChannel;
}

int32 GetNavNextLadderID()
{
	return g_nNextLadderID;
}

void SetNavNextLadderID(int32 id)
{
	g_nNextLadderID = id;
}

bool IsNavDestroyingAll()
{
	return g_bDestroyingAll;
}

CNavMesh* GetCurrentNavMesh()
{
	return g_pCurrentMesh;
}

void SetCurrentNavMesh(CNavMesh* pMesh)
{
	g_pCurrentMesh = pMesh;
}

// The qualified call runs this class's Reset, which is also the only one reachable here, since a
// derived part does not exist yet.
CNavMesh::CNavMesh() : m_GenParams(GetProjectDefaultNavGenParams())
{
	(void)s_bConVars;
	LoadPlaceNames(m_PlaceNames, true);
	CNavMesh::Reset();
}

CNavMesh::~CNavMesh()
{
	// Deactivation comes first, while the hooks and areas it concerns still exist.
	if (g_pCurrentMesh == this)
		Deactivate();
	CNavMesh::Reset();
	if (m_pReleasable)
		m_pReleasable->Release();
	// Reset above still calls the listener, so it can be released only after that.
	if (m_pMeshListener)
		m_pMeshListener->Release();
	for (CNavArea* pArea : m_NavAreas)
		delete pArea;
	m_NavAreas.Purge();
	m_AreaArena.Release();
	delete m_pPlaceDirectory;
	m_pPlaceDirectory = nullptr;
	if (g_pCurrentMesh == this)
		g_pCurrentMesh = nullptr;
	delete m_pActivationHook;
	delete m_pRemovalHook;
	if (m_pWorldTrace)
	{
		// The handles are given back through the trace object, so this has to precede its
		// deletion.
		m_pWorldTrace->ReleaseTraceHandle(m_hTrace1);
		m_pWorldTrace->ReleaseTraceHandle(m_hTrace0);
		delete m_pWorldTrace;
	}
	m_ReservedList.Purge();
	DropLadderLinkIndex();
	m_Ladders.Purge();
	m_GeneratedLinks.Purge();
	m_Geometry.Purge();
	m_Grid.m_Layers.Purge();
}

// Maps an area to the ladders that end at it, so destroying many areas does not scan the ladder
// list for each one.
struct CNavMesh::LadderLinkIndex_t
{
	std::unordered_map<const CNavArea*, std::vector<CNavLadder*>> m_ByArea;
	// The ladder list it was made from: a list that has since grown or shrunk makes it again.
	const CNavLadder* const* m_pLadders = nullptr;
	int m_nLadders = 0;
};

void CNavMesh::DropLadderLinkIndex()
{
	delete m_pLadderLinks;
	m_pLadderLinks = nullptr;
}

// Nulls each ladder end that points to pArea. The index is built on the first call that finds
// ladders and reused by later ones; in Reset the ladders are already gone, so the call returns at
// once.
void CNavMesh::ClearLadderLinksTo(const CNavArea* pArea)
{
	if (m_Ladders.Count() == 0)
		return;
	// Address and length reveal a list that moved or changed size. A removal followed by an
	// addition could restore both, which is why DestroyLadder drops the index itself.
	if (m_pLadderLinks &&
		(m_pLadderLinks->m_pLadders != m_Ladders.Base() || m_pLadderLinks->m_nLadders != m_Ladders.Count()))
		DropLadderLinkIndex();
	if (!m_pLadderLinks)
	{
		m_pLadderLinks = new LadderLinkIndex_t;
		m_pLadderLinks->m_pLadders = m_Ladders.Base();
		m_pLadderLinks->m_nLadders = m_Ladders.Count();
		for (CNavLadder* pLadder : m_Ladders)
		{
			for (int slot = 0; slot < CNavLadder::SLOT_COUNT; ++slot)
			{
				if (const CNavArea* pEnd = GetLadderArea(*pLadder, slot))
				{
					std::vector<CNavLadder*>& ladders = m_pLadderLinks->m_ByArea[pEnd];
					// The slots of one ladder are visited in a row, so comparing with the last
					// entry is enough to list a ladder once even if several of its ends lie on the
					// same area.
					if (ladders.empty() || ladders.back() != pLadder)
						ladders.push_back(pLadder);
				}
			}
		}
	}
	const auto found = m_pLadderLinks->m_ByArea.find(pArea);
	if (found == m_pLadderLinks->m_ByArea.end())
		return;
	for (CNavLadder* pLadder : found->second)
	{
		for (CNavArea*& pTop : pLadder->m_TopAreas)
			pTop = pTop == pArea ? nullptr : pTop;
		for (CNavArea*& pBottom : pLadder->m_BottomAreas)
			pBottom = pBottom == pArea ? nullptr : pBottom;
	}
	// Removing the key also keeps a new area allocated at the same address from inheriting this
	// list.
	m_pLadderLinks->m_ByArea.erase(found);
}

// Frees the area without the flag test and unlinking of DestroyArea. RemoveAreas has to run while
// the area still has its mesh index, because it skips the lookup cleanup for areas with a negative
// one.
void CNavMesh::DestroyAreaDirectly(CNavArea* pArea)
{
	CNavArea* areas[1] = {pArea};
	RemoveAreas(1, areas);
	// A ladder keeps plain pointers to the areas at its ends; one left on a freed area would be followed later.
	ClearLadderLinksTo(pArea);
	const int index = pArea->GetMeshIndex();
	if (index >= 0 && index < m_NavAreas.Count() && m_NavAreas[index] == pArea)
	{
		// The last area fills the gap, so removal shifts nothing but list order is not kept:
		// destroying index 1 of 5 areas moves the area at index 4 to index 1. The moved area must
		// learn its new index, or its own removal would fail the test above.
		CNavArea* pLast = m_NavAreas.Tail();
		m_NavAreas[index] = pLast;
		m_NavAreas.RemoveMultipleFromTail(1);
		if (pLast != pArea)
			pLast->SetMeshIndex(this, index);
		pArea->SetMeshIndex(this, -1);
	}
	delete pArea;
}

// Returns the mesh to its empty state; the constructor and destructor use it too. Ladders go
// before areas, and the lookups are cleared last.
void CNavMesh::Reset()
{
	if (m_pMeshListener)
		m_pMeshListener->OnReset(this);
	if (m_pAreaSystem)
		m_pAreaSystem->OnReset(this);
	g_bDestroyingAll = true;
	if (m_pMeshListener)
		m_pMeshListener->OnDestroyingAll(this);
	// The ladders go in list order, first to last. The list is handed over first, so taking each out of it shifts
	// nothing, and the areas' ladder lists are cleaned of all of them in one pass at the end instead of a pass over
	// every area per ladder. A derived mesh that keeps a ladder loses it from the list all the same.
	CUtlVector<CNavLadder*> destroyedLadders;
	destroyedLadders.EnsureCapacity(m_Ladders.Count());
	// A non-null pointer makes DestroyLadder collect ladders here instead of cleaning the areas
	// one ladder at a time. It points to a local, so it has to be null again before the function
	// ends.
	m_pResetLadders = &destroyedLadders;
	// Repeats in case destroying a ladder puts another into the emptied list.
	while (m_Ladders.Count() > 0)
	{
		CUtlVector<CNavLadder*> ladders;
		ladders.Swap(m_Ladders);
		for (CNavLadder* pLadder : ladders)
			DestroyLadder(pLadder);
	}
	m_pResetLadders = nullptr;
	if (destroyedLadders.Count() > 0)
	{
		// DestroyLadder has freed these ladders by now, so the pointers may be compared but not
		// followed.
		std::sort(destroyedLadders.begin(), destroyedLadders.end());
		CNavArea::RemoveLaddersFromAllAreas(destroyedLadders.Base(), destroyedLadders.Count());
	}
	while (m_NavAreas.Count() > 0)
	{
		// Each destruction refills slot 0 from the tail, so areas A, B, C go in the order A, C, B.
		CNavArea* pFirst = m_NavAreas[0];
		DestroyArea(pFirst);
		// DestroyArea leaves areas of the movable-mesh sets (flag 0x4) alone; emptying the mesh takes them too.
		if (m_NavAreas.Count() > 0 && m_NavAreas[0] == pFirst)
			DestroyAreaDirectly(pFirst);
	}
	g_bDestroyingAll = false;
	// Every area placed in the arena was in the list just emptied.
	m_bCreateAreasInArena = false;
	m_AreaArena.Release();
	m_Grid.m_Layers.Purge();
	m_Grid.m_nSizeX = 0;
	m_Grid.m_nSizeY = 0;
	m_Grid.m_flMinX = FLT_MAX;
	m_Grid.m_flMinY = FLT_MAX;
	// RemoveAreas left the id lookups alone during the teardown, so they may still hold pointers
	// to freed areas and are emptied here together with their deferral state.
	m_bAreaIDsDeferred = false;
	m_bFillingDeferredIDs = false;
	m_nDeferredIDCount = 0;
	m_nDeferredLargestID = 0;
	m_AreaByID.RemoveAll();
	m_bDenseIDsValid = false;
	m_AreaByDenseID.Purge();
	// Both id counters belong to the process, not to this mesh. Activate later raises the area
	// counter above the ids in its mesh.
	SetNavNextAreaID(1);
	g_nNextLadderID = 1;
	m_bIsAnalyzed = true;
	m_bPostLoaded = false;
	m_bUnresolvedIDs = false;
	m_UnfollowedEntryOwners.RemoveAll();
	m_bReservedFlag = false;
	m_Geometry.Clear();
	m_MovableMeshes.Reset();
}

// Adds the area to the list and gives it its index and polygon, but does not enter it into the
// grid or the id lookup; AddArea does that. A caller may pass an area it has built itself,
// otherwise one is made in the arena or on the heap.
CNavArea* CNavMesh::CreateArea(int polygon, CNavArea* pArea)
{
	if (m_NavAreas.Count() >= MAX_AREAS)
	{
		char message[256];
		std::snprintf(message, sizeof(message),
			"CNavMesh::CreateArea: m_NavAreas.Count() < CNavMarkerData::MAX_ELEMENTS: Max number of Nav Areas limit "
			"reached (%i).",
			MAX_AREAS);
		Assert_ConditionFailed(message, "navlib/nav_mesh", __LINE__);
	}
	if (!pArea && m_bCreateAreasInArena)
	{
		pArea = new (m_AreaArena.Alloc(sizeof(CNavArea))) CNavArea(this);
		pArea->m_pArena = &m_AreaArena;
	}
	else if (!pArea)
		pArea = new CNavArea(this);
	const int index = m_NavAreas.AddToTail(pArea);
	pArea->SetMeshIndex(this, index);
	pArea->SetPolygon(polygon);
	return pArea;
}

// Areas with FLAG_MOVABLE_SET are left alone, so a caller that must get rid of them has to use
// DestroyAreaDirectly, as Reset does.
void CNavMesh::DestroyArea(CNavArea* pArea)
{
	if (!pArea || pArea->HasFlags(CNavArea::FLAG_MOVABLE_SET))
		return;
	if (!g_bDestroyingAll)
	{
		pArea->Disconnect();
		if (m_UnfollowedEntryOwners.Count() > 0)
		{
			// The list may hold the area more than once, so it is removed until no entry is left.
			// This comes before the loop below, which would otherwise call the dying area as one
			// of the owners.
			while (m_UnfollowedEntryOwners.FindAndRemove(pArea))
			{
			}
			for (CNavArea* pOwner : m_UnfollowedEntryOwners)
				pOwner->RemoveConnectionsTo(pArea);
		}
		if (pArea->HasFlags(CNavArea::FLAG_MOVABLE_CONNECTIONS) && g_pCurrentMesh)
			g_pCurrentMesh->GetMovableMeshes().UnregisterArea(pArea);
	}
	DestroyAreaDirectly(pArea);
}

void CNavMesh::DestroyLadder(CNavLadder* pLadder)
{
	if (!pLadder)
		return;
	DisconnectLadder(*pLadder);
	m_Ladders.FindAndRemove(pLadder);
	// The index holds plain ladder pointers; keeping it would let ClearLadderLinksTo write into
	// the ladder deleted below.
	DropLadderLinkIndex();
	// While the mesh is emptied, Reset cleans the areas' lists of every destroyed ladder at once.
	if (m_pResetLadders)
		m_pResetLadders->AddToTail(pLadder);
	else
		CNavArea::RemoveLadderFromAllAreas(pLadder);
	delete pLadder;
}

void CNavMesh::RefreshAreas()
{
	for (CNavArea* pArea : m_NavAreas)
	{
		if (pArea)
			pArea->Refresh(false);
	}
}

void CNavMesh::Activate()
{
	if (m_pAreaSystem)
		m_pAreaSystem->OnActivate(this);
	if (m_pAreaRegistry)
		m_pAreaRegistry->OnActivate(this);
	if (m_pActivationHook)
		m_pActivationHook->OnActivate(this);
	uint32 largest = 0;
	for (const CNavArea* pArea : m_NavAreas)
	{
		if (pArea && pArea->GetID() > largest)
			largest = pArea->GetID();
	}
	// New areas must not reuse an id of this mesh: with 120 as the largest id and a counter at 1
	// the counter becomes 121, while a counter at 200 stays. At the top of the range it stays at
	// the maximum instead of wrapping to 0.
	if (GetNavNextAreaID() <= largest)
		SetNavNextAreaID(largest < 0xFFFFFFFFu ? largest + 1 : largest);
}

void CNavMesh::Deactivate()
{
	if (m_pAreaSystem)
		m_pAreaSystem->OnDeactivate(this);
	if (m_pAreaRegistry)
		m_pAreaRegistry->OnDeactivate(this);
	if (m_pActivationHook)
		m_pActivationHook->OnDeactivate(this);
}

void CNavMesh::Update()
{
	ZPROF_SCOPE_BUDGET("CNavMesh::Update", "NavMesh");
	if (m_pAreaSystem)
		m_pAreaSystem->OnUpdate(this);
	if (m_pUpdatable)
		m_pUpdatable->OnUpdate(this);
	if (m_pAreaRegistry)
		m_pAreaRegistry->OnUpdate(this);
	if (m_pMeshListener)
		m_pMeshListener->OnUpdate(this);
}

void CNavMesh::NotifyAreasUpdated()
{
	for (CNavArea* pArea : m_NavAreas)
	{
		if (pArea)
			pArea->Hook10();
	}
}

void CNavMesh::ForwardToAreaSystem(void* a, void* b, void* c)
{
	if (m_pAreaSystem)
		m_pAreaSystem->Forward(a, b, c);
}

// Makes an area findable by position and by id and records its movable mesh, where -1 means none.
// bNotify governs only the call to the area system; the registry is told regardless.
int CNavMesh::AddArea(CNavArea* pArea, int movableMeshIndex, bool bNotify)
{
	if (!pArea)
		return 0;
	// Areas on an active movable mesh stay out of the grid.
	if (!m_MovableMeshes.IsAreaOnActiveMovableMesh(pArea))
		AddNavArea(m_Grid, pArea, nullptr);
	const uint32 id = pArea->GetID();
	// During a load, ids go straight into the dense array. An id beyond its end takes the other
	// branch, which first moves the ids gathered so far into the hash table.
	if (m_bFillingDeferredIDs && m_bAreaIDsDeferred && id < uint32(m_AreaByDenseID.Count()))
	{
		// A later area of an id replaces the earlier one, as in the hash table.
		CNavArea*& pSlot = m_AreaByDenseID[int(id)];
		// Only an empty slot raises the count, so a repeated id counts once.
		if (!pSlot)
		{
			++m_nDeferredIDCount;
			m_nDeferredLargestID = id > m_nDeferredLargestID ? id : m_nDeferredLargestID;
		}
		pSlot = pArea;
	}
	else
	{
		// Older deferred entries must reach the hash table before this one, or a later fill could
		// put an earlier area of the same id over it.
		DropDenseIDLookup();
		m_AreaByID.InsertOrReplace(id, pArea);
	}
	if (movableMeshIndex == -1)
		pArea->ClearFlags(CNavArea::FLAG_ON_MOVABLE_MESH);
	else
	{
		m_MovableMeshes.RegisterArea(pArea, movableMeshIndex);
		pArea->SetFlags(CNavArea::FLAG_ON_MOVABLE_MESH);
	}
	int result = int(pArea->GetFlags() & (CNavArea::FLAG_ON_MOVABLE_MESH | CNavArea::FLAG_MOVABLE_CONNECTIONS));
	if (bNotify && pArea->HasFlags(CNavArea::FLAG_MOVABLE_CONNECTIONS) && m_pAreaSystem)
		result = m_pAreaSystem->OnAreaAdded(this, pArea);
	// The registry's answer replaces that of the area system, which in turn replaces the flags.
	if (m_pAreaRegistry)
		result = m_pAreaRegistry->OnAreaAdded(this, pArea);
	return result;
}

// Announces the removal and clears the lookups, but neither frees the areas nor takes them out of
// m_NavAreas. The caller's array is sorted by address in place, so its order may differ
// afterwards.
void CNavMesh::RemoveAreas(int count, CNavArea** areas)
{
	if (count <= 0 || !areas)
		return;
	if (count > 1)
		std::sort(areas, areas + count, [](const CNavArea* a, const CNavArea* b) { return a < b; });
	if (m_pRemovalHook)
		m_pRemovalHook->OnAreasRemoved(this, count, areas);
	if (m_pAreaSystem)
		m_pAreaSystem->OnAreasRemoved(this, count, areas);
	NotifyAreaSetService(count, areas, g_bDestroyingAll);
	CNavAreaLinkRegistry::Get().RemoveAreas(count, areas, g_bDestroyingAll);
	if (m_pAreaRegistry)
		m_pAreaRegistry->OnAreasRemoved(this, count, areas);
	if (m_pMeshListener)
		m_pMeshListener->OnAreasRemoved(this, count, areas);
	if (g_bDestroyingAll)
		return;
	DropDenseIDLookup();
	for (int i = 0; i < count; ++i)
	{
		CNavArea* pArea = areas[i];
		if (!pArea || pArea->GetMeshIndex() < 0)
			continue;
		RemoveNavArea(m_Grid, pArea);
		// Two areas of a corrupt file may share an id: only the area stored under it is forgotten.
		const int found = m_AreaByID.Find(pArea->GetID());
		if (found >= 0 && m_AreaByID[found] == pArea)
			m_AreaByID.RemoveAt(found);
		m_MovableMeshes.UnregisterArea(pArea);
		if (pArea->HasPolygon())
			m_Geometry.ReleasePolygon(pArea->GetPolygonIndex());
	}
}

// The listener is told first, with an empty list. The area system and registry are told after the
// sweep and get the areas whose mesh index is negative; the others have their removed connections
// purged.
void CNavMesh::NotifyAreasChanged()
{
	if (m_pMeshListener)
		m_pMeshListener->OnAreasChanged(this, 0, nullptr);
	CUtlVector<CNavArea*> outside;
	for (CNavArea* pArea : m_NavAreas)
	{
		if (!pArea)
			continue;
		if (pArea->GetMeshIndex() >= 0)
			pArea->PurgeRemovedConnections();
		else
			outside.AddToTail(pArea);
	}
	if (m_pAreaSystem)
		m_pAreaSystem->OnAreasChanged(this, outside.Count(), outside.Base());
	if (m_pAreaRegistry)
		m_pAreaRegistry->OnAreasChanged(this, outside.Count(), outside.Base());
}

CNavArea* CNavMesh::SetAreaIndex(CNavArea* pArea, int index)
{
	if (pArea)
		pArea->SetMeshIndex(this, index);
	return pArea;
}

CNavArea* CNavMesh::FindAreaByIDInTable(uint32 id) const
{
	const int i = m_AreaByID.Find(id);
	return i >= 0 ? m_AreaByID[i] : nullptr;
}

// Prepares one slot for each id from 0 to largest, inclusive. Null marks an id without an area,
// which AddArea relies on when counting.
void CNavMesh::BeginDeferredAreaIDs(uint32 largest)
{
	m_AreaByDenseID.SetCount(int(largest) + 1);
	for (CNavArea*& pArea : m_AreaByDenseID)
		pArea = nullptr;
	m_bDenseIDsValid = true;
	// This flag says the hash table still lacks the gathered ids, the next one that a load is
	// adding areas. The first can go off during the load, and AddArea then uses the hash table.
	m_bAreaIDsDeferred = true;
	m_bFillingDeferredIDs = true;
	m_nDeferredIDCount = 0;
	m_nDeferredLargestID = 0;
}

void CNavMesh::FillDeferredAreaIDs()
{
	if (!m_bAreaIDsDeferred)
		return;
	m_bAreaIDsDeferred = false;
	// Sized once for all entries at about three quarters full: 300 ids ask for 401. The 64-bit
	// product cannot overflow before the division.
	m_AreaByID.Rehash(int(int64(m_nDeferredIDCount) * 4 / 3 + 1));
	for (int id = 0; id < m_AreaByDenseID.Count(); ++id)
	{
		if (m_AreaByDenseID[id])
			m_AreaByID.InsertOrReplace(uint32(id), m_AreaByDenseID[id]);
	}
}

// The deferred ids have to be copied before the dense array is given up, since the hash table is
// the only lookup from then on.
void CNavMesh::DropDenseIDLookup()
{
	FillDeferredAreaIDs();
	m_bDenseIDsValid = false;
}

// Ends the load phase and chooses the lookup. The dense array is kept while the largest id is at
// most four times the number of ids plus 64: with 100 ids, 464 is accepted and 465 falls back to
// the hash table.
void CNavMesh::BuildDenseIDLookup()
{
	m_bFillingDeferredIDs = false;
	if (m_bAreaIDsDeferred)
	{
		// The load's table is complete: it stays the lookup where the hash table would have given one.
		if (uint64(m_nDeferredLargestID) > 4 * uint64(m_nDeferredIDCount) + 64)
		{
			DropDenseIDLookup();
			return;
		}
		// The array was sized for the announced largest id; slots above the largest one really
		// added are cut off. The hash table stays unfilled until DropDenseIDLookup needs it.
		m_AreaByDenseID.SetCount(int(m_nDeferredLargestID) + 1);
		m_bDenseIDsValid = true;
		return;
	}
	m_bDenseIDsValid = false;
	uint32 largest = 0;
	for (int i = m_AreaByID.FirstIndex(); i >= 0; i = m_AreaByID.NextIndex(i))
		largest = m_AreaByID.Key(i) > largest ? m_AreaByID.Key(i) : largest;
	// Worth it only when the table stays within a few entries per area.
	if (uint64(largest) > 4 * uint64(m_AreaByID.Count()) + 64)
		return;
	m_AreaByDenseID.SetCount(int(largest) + 1);
	for (CNavArea*& pArea : m_AreaByDenseID)
		pArea = nullptr;
	for (int i = m_AreaByID.FirstIndex(); i >= 0; i = m_AreaByID.NextIndex(i))
		m_AreaByDenseID[int(m_AreaByID.Key(i))] = m_AreaByID[i];
	m_bDenseIDsValid = true;
}

// Id 0 stands for no ladder, so it returns null without searching.
CNavLadder* CNavMesh::FindLadderByID(int id) const
{
	if (id == 0)
		return nullptr;
	for (CNavLadder* pLadder : m_Ladders)
	{
		if (pLadder && pLadder->m_nID == id)
			return pLadder;
	}
	return nullptr;
}

void CNavMesh::AddIncomingConnection(CNavArea* pTarget, CNavArea* pOrigin, int targetEdge, int originEdge)
{
	if (!pTarget || !pOrigin)
		return;
	pTarget->AddIncomingConnection(pOrigin, targetEdge, uint8(originEdge));
	if (pTarget->HasFlags(CNavArea::FLAG_MOVABLE_CONNECTIONS) &&
		pOrigin->HasFlags(CNavArea::FLAG_ON_MOVABLE_MESH | CNavArea::FLAG_MOVABLE_CONNECTIONS))
		m_MovableMeshes.RegisterArea(pTarget, pOrigin->GetMovableMeshIndex());
}

int CNavMesh::AddGeometryPolygon(int count, const Vector* positions, const NavGravity_t* gravities)
{
	if (gravities)
	{
		// One vertex with non-default gravity is enough to enable the flag, so the scan stops
		// there. The gravities are passed on in either case.
		for (int i = 0; i < count; ++i)
		{
			if (!gravities[i].m_bIsDefault)
			{
				m_Geometry.EnableGravity(NavGeometryManager::FLAG_GRAVITY);
				break;
			}
		}
	}
	return m_Geometry.AddPolygon(count, positions, gravities);
}
