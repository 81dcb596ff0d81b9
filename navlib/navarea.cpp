// Areas: identity, connection lists, disconnection, the post-load id resolution, generated connections and the
// attribute merge.
#include <navlib/navarea.h>

#include <navlib/nav_mesh.h>
#include <navlib/navladder.h>

#include <appframework/convar.h>
#include <plinth0/convartypes.h>

#include <cstring>

namespace
{
// Keeps an area's identity and its per-edge connection lists consistent from creation to deletion.
// Connections begin as area ids, put there by a file load or by BuildFromGenerated, and PostLoad
// overwrites each id with a pointer in the same entry. The mesh's state therefore decides how an
// entry may be read, and Disconnect and PurgeRemovedConnections ask for it before they follow
// pointers. New areas take their id from the counter below, which all meshes share.
uint32 g_nNextAreaID = 1;

// nav_validate belongs to the host; the area code refers to it from its first use on.
int GetNavValidate()
{
	static ConVarHandle s_Handle;
	// The static initializer makes the registration happen once, on the first call.
	static const bool s_bRegistered = [] {
		RegisterConVarReference(&s_Handle, "nav_validate", EConVarType_Int32);
		return true;
	}();
	(void)s_bRegistered;
	// An unresolved handle or a missing value reads as 0, below the level of 2 that Disconnect
	// tests for.
	const void* value = s_Handle.IsValid() ? s_Handle.GetValuePtr(-1) : nullptr;
	int32 v = 0;
	if (value)
		std::memcpy(&v, value, sizeof(v));
	return v;
}

bool IsValidEdge(int edge)
{
	return edge >= 0 && edge < CNavPoly::MAX_EDGES;
}

// Removes every entry of pArea from list.
void RemoveAllOf(CNavCountedList<NavConnection_t>& list, const CNavArea* pArea)
{
	// Going from the tail down means that a removal at i can only move entries that were already
	// checked.
	for (int i = list.Count() - 1; i >= 0; --i)
	{
		if (list[i].m_pArea == pArea)
			list.FastRemove(i);
	}
}
} // namespace

uint32 GetNavNextAreaID()
{
	return g_nNextAreaID;
}

void SetNavNextAreaID(uint32 id)
{
	g_nNextAreaID = id;
}

// Takes the counter's value as id and then raises it: with the counter at 7 the area becomes 7 and
// the next one 8. Load may replace the id later.
CNavArea::CNavArea(CNavMesh* pMesh) : CNavPoly(pMesh), m_nID(g_nNextAreaID), m_pMesh(pMesh)
{
	// The counter never wraps back to the ids already handed out.
	if (g_nNextAreaID < 0xFFFFFFFFu)
		++g_nNextAreaID;
}

// The ladder record sits in a table keyed by this address and would outlive the area if it were
// not dropped here. Neighbours are not told; that is Disconnect's work and has to come earlier.
CNavArea::~CNavArea()
{
	FreeLadderRecord();
	FreeConnections();
}

void CNavArea::operator delete(CNavArea* pArea, std::destroying_delete_t)
{
	// A destroying delete runs the destructor itself, so the arena pointer must be read while the
	// object still lives. Memory of an arena area belongs to a chunk and is not returned here.
	const bool bInArena = pArea->m_pArena != nullptr;
	pArea->~CNavArea();
	if (!bInArena)
		::operator delete(pArea);
}

void CNavArea::FreeConnections()
{
	for (int e = 0; e < MAX_EDGES; ++e)
	{
		m_Outgoing[e].Free();
		m_Incoming[e].Free();
	}
}

void CNavArea::SetPolygon(int polygon)
{
	CNavPoly::SetPolygon(polygon);
}

void CNavArea::UpdateGeometry()
{
	CNavPoly::UpdateGeometry();
}

// The table maps old index to new. With {0, -1, 1} index 2 becomes 1 and index 1 becomes -1, which
// PurgeRemovedConnections treats as removed. An index outside the table stays as it is.
void CNavArea::RemapIndex(const CUtlVector<int>& table)
{
	if (m_nMeshIndex >= 0 && m_nMeshIndex < table.Count())
		m_nMeshIndex = table[m_nMeshIndex];
}

void CNavArea::Refresh(bool /*bValidate*/)
{
}

void CNavArea::SetPlace(int /*place*/)
{
}

void CNavArea::SetMeshIndex(CNavMesh* pMesh, int index)
{
	m_pMesh = pMesh;
	m_nMeshIndex = index;
}

// Adds one side only and accepts duplicates; the target's incoming list needs its own
// AddIncomingConnection call.
void CNavArea::AddOutgoingConnection(int edge, CNavArea* pTarget, uint8 targetEdge)
{
	if (!IsValidEdge(edge))
		return;
	NavConnection_t entry;
	entry.m_pArea = pTarget;
	entry.m_nEdge = targetEdge;
	m_Outgoing[edge].AddToTail(entry);
}

bool CNavArea::IsConnected(const CNavArea* pOther, int edge, int* pTargetEdge) const
{
	// An area counts as connected to itself whatever the edge, so this test precedes the edge
	// check. The target edge is then -1.
	if (pOther == this)
	{
		if (pTargetEdge)
			*pTargetEdge = -1;
		return true;
	}
	if (!IsValidEdge(edge))
		return false;
	const CNavCountedList<NavConnection_t>& list = m_Outgoing[edge];
	for (int i = 0; i < list.Count(); ++i)
	{
		if (list[i].m_pArea == pOther)
		{
			if (pTargetEdge)
				*pTargetEdge = list[i].m_nEdge;
			return true;
		}
	}
	return false;
}

void CNavArea::AddIncomingConnection(CNavArea* pFrom, int edge, uint8 fromEdge)
{
	if (!IsValidEdge(edge))
		return;
	CNavCountedList<NavConnection_t>& list = m_Incoming[edge];
	for (int i = 0; i < list.Count(); ++i)
	{
		// One entry per source area: the first one stays, even if a later call names another
		// fromEdge.
		if (list[i].m_pArea == pFrom)
			return;
	}
	NavConnection_t entry;
	entry.m_pArea = pFrom;
	entry.m_nEdge = fromEdge;
	list.AddToTail(entry);
}

void CNavArea::RemoveConnectionsTo(const CNavArea* pArea)
{
	for (int e = 0; e < MAX_EDGES; ++e)
	{
		RemoveAllOf(m_Outgoing[e], pArea);
		RemoveAllOf(m_Incoming[e], pArea);
	}
}

// Neighbours are cleaned first, because the lists freed afterwards are the only record here of who
// they are. A one-way connection into this area is found only if m_Incoming holds it.
void CNavArea::Disconnect()
{
	const bool bValidate = GetNavValidate() >= 2;
	if (bValidate)
		Refresh(true);
	// Before the mesh's post-load step the lists hold ids, not areas.
	if (m_pMesh && m_pMesh->IsPostLoaded())
	{
		// A neighbour loses this area from every list, not only from the one of the edge stored here: a damaged
		// file may name another edge on each side, and an entry left behind would point at a freed area.
		for (int e = 0; e < MAX_EDGES; ++e)
		{
			for (const CNavCountedList<NavConnection_t>* list : {&m_Outgoing[e], &m_Incoming[e]})
			{
				for (int i = 0; i < list->Count(); ++i)
				{
					CNavArea* pNeighbour = (*list)[i].m_pArea;
					// Calling this on the area itself would shrink the very list being walked.
					if (pNeighbour && pNeighbour != this)
						pNeighbour->RemoveConnectionsTo(this);
				}
			}
		}
	}
	FreeConnections();
	FreeLadderRecord();
	if (bValidate)
		Refresh(true);
}

void CNavArea::PurgeRemovedConnections()
{
	// Ids not yet resolved name no area, removed or not.
	if (m_pMesh && m_pMesh->HoldsUnresolvedIDs())
		return;
	for (int e = 0; e < MAX_EDGES; ++e)
	{
		for (CNavCountedList<NavConnection_t>* list : {&m_Outgoing[e], &m_Incoming[e]})
		{
			for (int i = list->Count() - 1; i >= 0; --i)
			{
				const CNavArea* pArea = (*list)[i].m_pArea;
				// Mesh index -1 marks a removed area. The test reads the neighbour, so the purge
				// has to run before removed areas are freed.
				if (!pArea || pArea->GetMeshIndex() == -1)
					list->FastRemove(i);
			}
		}
	}
}

// With two sources the attributes are replaced by their union; with one they are added to what is
// there. Own 1, a 2 and b 4 give 6, but without b they give 3. The two movable flags are
// overwritten from the sources in both cases. A null a changes nothing.
void CNavArea::MergeAttributes(const CNavArea* a, const CNavArea* b)
{
	if (!a)
		return;
	if (b)
	{
		m_nAttributes = a->m_nAttributes | b->m_nAttributes;
		if ((a->m_nFlags | b->m_nFlags) & FLAG_ON_MOVABLE_MESH)
			m_nFlags |= FLAG_ON_MOVABLE_MESH;
		else
			m_nFlags &= ~FLAG_ON_MOVABLE_MESH;
		if ((a->m_nFlags | b->m_nFlags) & FLAG_MOVABLE_CONNECTIONS)
			m_nFlags |= FLAG_MOVABLE_CONNECTIONS;
		else
			m_nFlags &= ~FLAG_MOVABLE_CONNECTIONS;
		return;
	}
	m_nAttributes |= a->m_nAttributes;
	if (a->m_nFlags & FLAG_ON_MOVABLE_MESH)
		m_nFlags |= FLAG_ON_MOVABLE_MESH;
	else
		m_nFlags &= ~FLAG_ON_MOVABLE_MESH;
	if (a->m_nFlags & FLAG_MOVABLE_CONNECTIONS)
		m_nFlags |= FLAG_MOVABLE_CONNECTIONS;
	else
		m_nFlags &= ~FLAG_MOVABLE_CONNECTIONS;
}

void CNavArea::BuildFromGenerated(CNavMesh* pMesh, const NavGeneratedPolygon_t& generated)
{
	for (int e = 0; e < MAX_EDGES; ++e)
	{
		for (const NavGeneratedConnection_t& c : generated.m_Connections[e])
		{
			// Targets are mesh indices, so the areas must already be in the mesh and m_nMeshIndex
			// must be set for the self test to work.
			if (c.m_bRemoved || c.m_nTarget == m_nMeshIndex)
				continue;
			const CNavArea* pTarget = pMesh ? pMesh->GetArea(c.m_nTarget) : nullptr;
			if (!pTarget)
				continue;
			NavConnection_t entry;
			// Stored as an id, not a pointer, so PostLoad can resolve it like a loaded connection.
			entry.m_nAreaID = pTarget->GetID();
			entry.m_nEdge = c.m_nTargetEdge;
			m_Outgoing[e].AddToTail(entry);
		}
	}
	m_nAttributes = 0;
	if (generated.m_nFlags & NavGeneratedPolygon_t::FLAG_PLANE_PORTALS)
		m_nAttributes |= 0x8000;
	if (generated.m_nFlags & NavGeneratedPolygon_t::FLAG_0x10)
		m_nAttributes |= 0x20000;
	if (generated.m_nKind == 1)
		m_nAttributes |= 0x10000;
	else if (generated.m_nKind == 2)
		m_nAttributes |= 0x40000;
	m_nHull = generated.m_nHullIndex;
}

int CNavArea::GetMovableMeshIndex() const
{
	return m_pMesh ? m_pMesh->GetMovableMeshes().GetAreaIndex(this) : -1;
}

// Turns ids into pointers, ladders first. A bad id sets the result but does not stop the loop, so
// the remaining entries are still resolved.
int CNavArea::PostLoad(CNavMesh* pMesh)
{
	int result = 0;
	// Only an area with a ladder record has lists to resolve.
	for (int direction = LADDER_UP; direction <= LADDER_DOWN && HasFlags(FLAG_HAS_LADDERS); ++direction)
	{
		CNavCountedList<NavLadderRef_t>* list = LadderList(direction, false);
		if (!list)
			continue;
		for (int i = 0; i < list->Count(); ++i)
		{
			NavLadderRef_t& ref = (*list)[i];
			// A reference that already points to a ladder of this mesh is kept. The connection
			// loop below has no such test and expects ids.
			if (pMesh->IsLadderOfMesh(ref.m_pLadder))
				continue;
			const uintptr_t id = ref.m_nLadderID;
			// The file's 32 bits, read as the signed id a ladder keeps.
			ref.m_pLadder = id <= 0xFFFFFFFFu ? pMesh->FindLadderByIDForPostLoad(int32(uint32(id))) : nullptr;
			if (!ref.m_pLadder && id != 0)
			{
				Msg("CNavArea::PostLoad: Corrupt navigation ladder data. Cannot connect Navigation Areas.\n");
				result = POSTLOAD_CORRUPT;
			}
		}
	}
	for (int e = 0; e < MAX_EDGES; ++e)
	{
		CNavCountedList<NavConnection_t>& list = m_Outgoing[e];
		for (int i = 0; i < list.Count(); ++i)
		{
			NavConnection_t& c = list[i];
			// The id is copied out first because writing the pointer overwrites it. An id of 0
			// that finds no area becomes null without counting as corrupt.
			const uintptr_t id = c.m_nAreaID;
			c.m_pArea = id <= 0xFFFFFFFFu ? pMesh->FindAreaByID(uint32(id)) : nullptr;
			if (!c.m_pArea && id != 0)
			{
				Msg("CNavArea::PostLoad: Corrupt navigation data. Cannot connect Navigation Areas.\n");
				result = POSTLOAD_CORRUPT;
			}
			// Load stores 255 when the file names no target edge. The opposite side of a quad is
			// assumed: edge 1 gives 3, edge 3 gives 1.
			if (c.m_nEdge == 255)
				c.m_nEdge = uint8((e + 2) % 4);
		}
	}
	Refresh(false);
	return result;
}
