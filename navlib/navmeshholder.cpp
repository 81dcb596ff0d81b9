// The navigation-data holder and its drawing queries.
#include <navlib/navmeshholder.h>

#include <navlib/nav_mesh.h>
#include <navlib/navladder.h>

#include <keyvalues3/kv3context.h>
#include <plinth0/memalloc.h>

#include <cfloat>
#include <cmath>

// Owns a navigation mesh with its debug data and answers drawing queries about them by index. Most
// queries go through a few lookup helpers that turn a holder and an index into a pointer or null,
// and null becomes a zero count, a default Vector or a similar neutral answer. Connection queries
// use a stricter helper that also waits for post-load. The areas of a ladder are walked with an
// iterator: BeginLadderAreas stands it on the first filled slot, and NextLadderArea moves it on
// until LadderAreaDone.
NavGenerationDebug_t::Block_t::~Block_t()
{
	for (Entry_t& entry : m_Third)
		g_pMemAlloc->Free(entry.m_pData);
}

// The blocks are owned through raw pointers; deleting one also frees the data of its third list,
// which must therefore come from g_pMemAlloc.
NavGenerationDebug_t::~NavGenerationDebug_t()
{
	for (Block_t* pBlock : m_Blocks)
		delete pBlock;
}

CNavMesh* CreateEmptyNavMesh()
{
	return new CNavMesh;
}

// A null factory gives a holder without a mesh, which the queries accept. The destructor deletes
// whatever the factory returned, so the factory must hand over an object made with new that nobody
// else deletes.
NavMeshHolder::NavMeshHolder(MeshFactory_t factory)
{
	m_pMesh = factory ? factory() : nullptr;
	m_pDebugStages = new CUtlVector<NavDebugStage_t>;
	m_pDebugTriangleMeshes = new CUtlVector<NavDebugTriangleMesh_t>;
	m_pGenerationDebug = new NavGenerationDebug_t;
	m_pKV3Context = new CKeyValues3Context;
}

NavMeshHolder::~NavMeshHolder()
{
	delete m_pMesh;
	delete m_pDebugStages;
	delete m_pDebugTriangleMeshes;
	// Only one of the two is deleted: an owner, when set, takes the place of the plain record,
	// which is then left to it.
	if (m_pGenerationDebugOwner)
		delete m_pGenerationDebugOwner;
	else
		delete m_pGenerationDebug;
	delete m_pKV3Context;
}

// Joins the boxes of the areas with the points used by debug polygons, then widens axes that have
// no extent. With nothing to join, the limits are still FLT_MAX and -FLT_MAX, their centre is 0,
// and the result is a tiny box from -0.0005 to 0.0005 around the origin.
NavBounds_t NavMeshHolder::GetBounds() const
{
	Vector lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	auto grow = [&](const Vector& p) {
		for (int a = 0; a < 3; ++a)
		{
			// fmin and fmax return the other operand when one is NaN, so a NaN coordinate leaves
			// the bounds as they were.
			lo[a] = std::fmin(lo[a], p[a]);
			hi[a] = std::fmax(hi[a], p[a]);
		}
	};
	if (m_pMesh)
	{
		for (const CNavArea* pArea : m_pMesh->GetAreas())
		{
			// An area without a polygon has the empty box (mins +FLT_MAX, maxs -FLT_MAX): taken as two points it
			// would stretch the bounds over all of space.
			if (!pArea || !(pArea->GetMins().x <= pArea->GetMaxs().x))
				continue;
			grow(pArea->GetMins());
			grow(pArea->GetMaxs());
		}
	}
	if (m_pDebugStages)
	{
		for (const NavDebugStage_t& stage : *m_pDebugStages)
		{
			for (const NavDebugPolygon_t& polygon : stage.m_Polygons)
			{
				// The stored count is capped at the size of the index array; a negative count
				// simply gives no passes.
				const int n = polygon.m_nVertexCount < NavDebugPolygon_t::MAX_VERTICES ? polygon.m_nVertexCount
																						 : NavDebugPolygon_t::MAX_VERTICES;
				for (int v = 0; v < n; ++v)
				{
					if (stage.m_Points.IsValidIndex(polygon.m_Indices[v]))
						grow(stage.m_Points[polygon.m_Indices[v]]);
				}
			}
		}
	}
	// Keeps a flat axis from having zero thickness: if everything lies at z = 64, the range
	// becomes about 63.9995 to 64.0005. An axis that is already wider is unchanged.
	for (int a = 0; a < 3; ++a)
	{
		const float centre = (lo[a] + hi[a]) * 0.5f;
		lo[a] = std::fmin(lo[a], centre - 0.0005f);
		hi[a] = std::fmax(hi[a], centre + 0.0005f);
	}
	return {lo, hi};
}

namespace
{
const CNavArea* AreaAt(const NavMeshHolder* pHolder, int area)
{
	return pHolder && pHolder->m_pMesh ? pHolder->m_pMesh->GetArea(area) : nullptr;
}

// Connection lists hold ids, not areas, until the mesh's post-load step has run (a load can stop before it).
const CNavArea* ResolvedAreaAt(const NavMeshHolder* pHolder, int area)
{
	const CNavArea* pArea = AreaAt(pHolder, area);
	// A non-null area proves that the holder and its mesh exist, so the mesh can be used here
	// without another check.
	return pArea && pHolder->m_pMesh->IsPostLoaded() ? pArea : nullptr;
}

const CNavLadder* LadderAt(const NavMeshHolder* pHolder, int ladder)
{
	return pHolder && pHolder->m_pMesh ? pHolder->m_pMesh->GetLadder(ladder) : nullptr;
}

// The pointer leads into the stage list itself and must not be kept across a change to that list.
const NavDebugStage_t* StageAt(const NavMeshHolder* pHolder, int stage)
{
	if (!pHolder || !pHolder->m_pDebugStages || !pHolder->m_pDebugStages->IsValidIndex(stage))
		return nullptr;
	return &(*pHolder->m_pDebugStages)[stage];
}

const NavDebugPolygon_t* DebugPolygonAt(const NavMeshHolder* pHolder, int stage, int polygon)
{
	const NavDebugStage_t* pStage = StageAt(pHolder, stage);
	return pStage && pStage->m_Polygons.IsValidIndex(polygon) ? &pStage->m_Polygons[polygon] : nullptr;
}
} // namespace

int GetAreaCount(const NavMeshHolder* pHolder)
{
	return pHolder && pHolder->m_pMesh ? pHolder->m_pMesh->GetAreaCount() : 0;
}

Vector GetAreaCenter(const NavMeshHolder* pHolder, int area)
{
	const CNavArea* pArea = AreaAt(pHolder, area);
	return pArea ? pArea->GetCenter() : Vector();
}

Vector GetAreaNormal(const NavMeshHolder* pHolder, int area)
{
	const CNavArea* pArea = AreaAt(pHolder, area);
	return pArea ? pArea->GetNormal() : Vector();
}

uint64 GetAreaAttributes(const NavMeshHolder* pHolder, int area)
{
	const CNavArea* pArea = AreaAt(pHolder, area);
	return pArea ? pArea->GetAttributes() : 0;
}

bool AreaHasFlags(const NavMeshHolder* pHolder, int area, uint32 mask)
{
	const CNavArea* pArea = AreaAt(pHolder, area);
	return pArea && pArea->HasFlags(mask);
}

int GetAreaEdgeCount(const NavMeshHolder* pHolder, int area)
{
	const CNavArea* pArea = AreaAt(pHolder, area);
	return pArea ? pArea->GetEdgeCount() : 0;
}

Vector GetAreaVertex(const NavMeshHolder* pHolder, int area, int vertex)
{
	const CNavArea* pArea = AreaAt(pHolder, area);
	return pArea ? pArea->GetCorner(vertex) : Vector();
}

// Edge i runs from corner i to the next one, wrapping at the end: edge 3 of a four-sided area
// joins corners 3 and 0. Both outputs are reset first, so a missing area or a bad edge leaves two
// default Vectors.
void GetAreaEdge(const NavMeshHolder* pHolder, int area, int edge, Vector& a, Vector& b)
{
	a = b = Vector();
	const CNavArea* pArea = AreaAt(pHolder, area);
	if (!pArea || !pArea->HasPolygon())
		return;
	const int n = pArea->GetEdgeCount();
	if (edge < 0 || edge >= n)
		return;
	a = pArea->GetCorner(edge);
	b = pArea->GetCorner((edge + 1) % n);
}

// The edge is checked against the fixed MAX_EDGES, not against the area's own edge count, whereas
// GetAreaConnectionCount sums only the edges the area has.
int GetEdgeConnectionCount(const NavMeshHolder* pHolder, int area, int edge)
{
	const CNavArea* pArea = ResolvedAreaAt(pHolder, area);
	if (!pArea || edge < 0 || edge >= CNavPoly::MAX_EDGES)
		return 0;
	return pArea->GetOutgoing(edge).Count();
}

int GetAreaConnectionCount(const NavMeshHolder* pHolder, int area)
{
	const CNavArea* pArea = ResolvedAreaAt(pHolder, area);
	if (!pArea)
		return 0;
	int total = 0;
	const int edges = pArea->GetEdgeCount();
	for (int e = 0; e < edges; ++e)
		total += pArea->GetOutgoing(e).Count();
	return total;
}

// Null stands for an empty list as well as for a missing area or edge, so a non-null result has at
// least one entry. The list still belongs to the area.
const CNavCountedList<NavConnection_t>* GetEdgeConnections(const NavMeshHolder* pHolder, int area, int edge)
{
	const CNavArea* pArea = ResolvedAreaAt(pHolder, area);
	if (!pArea || edge < 0 || edge >= CNavPoly::MAX_EDGES || pArea->GetOutgoing(edge).IsEmpty())
		return nullptr;
	return &pArea->GetOutgoing(edge);
}

int GetLadderCount(const NavMeshHolder* pHolder)
{
	return pHolder && pHolder->m_pMesh ? pHolder->m_pMesh->GetLadderCount() : 0;
}

Vector GetLadderTop(const NavMeshHolder* pHolder, int ladder)
{
	const CNavLadder* pLadder = LadderAt(pHolder, ladder);
	return pLadder ? pLadder->m_vTop : Vector();
}

Vector GetLadderBottom(const NavMeshHolder* pHolder, int ladder)
{
	const CNavLadder* pLadder = LadderAt(pHolder, ladder);
	return pLadder ? pLadder->m_vBottom : Vector();
}

// Counts filled slots, not distinct areas: an area found in two slots counts twice.
int GetLadderAreaCount(const NavMeshHolder* pHolder, int ladder)
{
	const CNavLadder* pLadder = LadderAt(pHolder, ladder);
	if (!pLadder)
		return 0;
	int count = 0;
	for (int slot = 0; slot < CNavLadder::SLOT_COUNT; ++slot)
		count += GetLadderArea(*pLadder, slot) ? 1 : 0;
	return count;
}

namespace
{
// Searches from the slot after the current one, so with slots 0 and 2 filled the position goes
// from -1 to 0, to 2, then to SLOT_COUNT with the done flag set. The ladder is looked up afresh on
// each call, and a failed lookup ends the walk.
void AdvanceLadderIterator(NavLadderAreaIterator_t& it)
{
	const CNavLadder* pLadder = LadderAt(it.m_pHolder, it.m_nLadder);
	if (!pLadder)
	{
		it.m_bDone = true;
		return;
	}
	for (int slot = it.m_nSlot + 1; slot < CNavLadder::SLOT_COUNT; ++slot)
	{
		if (GetLadderArea(*pLadder, slot))
		{
			it.m_nSlot = slot;
			return;
		}
	}
	it.m_nSlot = CNavLadder::SLOT_COUNT;
	it.m_bDone = true;
}
} // namespace

void BeginLadderAreas(NavLadderAreaIterator_t& it, const NavMeshHolder* pHolder, int ladder)
{
	it.m_pHolder = pHolder;
	it.m_nLadder = ladder;
	// One before the first slot, so that the advance below starts its search at slot 0. A ladder
	// without areas is done straight away.
	it.m_nSlot = -1;
	it.m_bDone = false;
	AdvanceLadderIterator(it);
}

void NextLadderArea(NavLadderAreaIterator_t& it)
{
	if (!it.m_bDone)
		AdvanceLadderIterator(it);
}

bool LadderAreaDone(const NavLadderAreaIterator_t& it)
{
	return it.m_bDone;
}

// The done flag is tested first because a walk ended by a failed ladder lookup leaves the old slot
// number in place.
int GetLadderAreaSlot(const NavLadderAreaIterator_t& it)
{
	return it.m_bDone ? CNavLadder::SLOT_COUNT : it.m_nSlot;
}

// Gives the area's index in the mesh, the number the area queries take; -1 means the walk is over
// or the slot no longer holds an area.
int GetLadderAreaIndex(const NavLadderAreaIterator_t& it)
{
	if (it.m_bDone)
		return -1;
	const CNavLadder* pLadder = LadderAt(it.m_pHolder, it.m_nLadder);
	const CNavArea* pArea = pLadder ? GetLadderArea(*pLadder, it.m_nSlot) : nullptr;
	return pArea ? pArea->GetMeshIndex() : -1;
}

int GetDebugStageCount(const NavMeshHolder* pHolder)
{
	return pHolder && pHolder->m_pDebugStages ? pHolder->m_pDebugStages->Count() : 0;
}

int GetDebugStagePolygonCount(const NavMeshHolder* pHolder, int stage)
{
	const NavDebugStage_t* pStage = StageAt(pHolder, stage);
	return pStage ? pStage->m_Polygons.Count() : 0;
}

int GetDebugPolygonVertexCount(const NavMeshHolder* pHolder, int stage, int polygon)
{
	const NavDebugPolygon_t* pPolygon = DebugPolygonAt(pHolder, stage, polygon);
	if (!pPolygon || pPolygon->m_nVertexCount < 0)
		return 0;
	// The record holds eleven indices; a larger count cannot be read.
	return pPolygon->m_nVertexCount < NavDebugPolygon_t::MAX_VERTICES ? pPolygon->m_nVertexCount
																	   : NavDebugPolygon_t::MAX_VERTICES;
}

// The vertex must lie within both the stored count and the fixed index array, since the count may
// exceed the array. The point index found there is checked too.
Vector GetDebugPolygonVertex(const NavMeshHolder* pHolder, int stage, int polygon, int vertex)
{
	const NavDebugPolygon_t* pPolygon = DebugPolygonAt(pHolder, stage, polygon);
	if (!pPolygon || vertex < 0 || vertex >= pPolygon->m_nVertexCount || vertex >= NavDebugPolygon_t::MAX_VERTICES)
		return Vector();
	// Cannot be null: DebugPolygonAt found the polygon through this same stage.
	const NavDebugStage_t* pStage = StageAt(pHolder, stage);
	const int index = pPolygon->m_Indices[vertex];
	return pStage->m_Points.IsValidIndex(index) ? pStage->m_Points[index] : Vector();
}

// A missing polygon gives 0, just like a polygon whose flag is 0.
uint8 GetDebugPolygonFirstFlag(const NavMeshHolder* pHolder, int stage, int polygon)
{
	const NavDebugPolygon_t* pPolygon = DebugPolygonAt(pHolder, stage, polygon);
	return pPolygon ? pPolygon->m_nFirstFlag : 0;
}

uint8 GetDebugPolygonSecondFlag(const NavMeshHolder* pHolder, int stage, int polygon)
{
	const NavDebugPolygon_t* pPolygon = DebugPolygonAt(pHolder, stage, polygon);
	return pPolygon ? pPolygon->m_nSecondFlag : 0;
}
