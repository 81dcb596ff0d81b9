// The tile grid's queries that go through its container world: picks, bounds, geometry gathering and the nodes a
// cell's instances show. The instance nodes are children of the container, never of the grid, so every query walks
// the cells' instance sets itself.
#include <mapdoclib/tiles/maptilegrid.h>

#include <mapdoclib/instances/mapinstancehittest.h>
#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapworld.h>
#include <toolrenderutils/hittestcontext.h>

namespace
{
// Reserved up front for a cell's shown nodes: a tile seldom shows more.
constexpr int kTileGridCloneReserve = 128;
} // namespace

void CMapTileGrid::ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local)
{
	// The bounds walk brings preview nodes (the container) up to date before it asks for these.
	const CMapWorld* container = GetContainer();
	if (!container)
		return;
	if (container->GetWorldBounds().IsValid())
		world.AddBox(container->GetWorldBounds());
	if (container->GetLocalBounds().IsValid())
		local.AddBox(container->GetLocalBounds());
}

void CMapTileGrid::GatherGeometryRecursive(MapGeometryQuery_t* query, int32 flags, bool hasInstanceTransform,
	const matrix3x4_t& instanceTransform, void* a, void* b, void* c, void* d)
{
	if (CMapWorld* container = GetContainer())
		container->EnsureBoundsUpToDate(0);
	for (CTileInstanceSet* set : m_InstanceSets)
	{
		for (int32 i = 0; i < set->GetInstanceCount(); ++i)
			set->GetInstance(i)->GatherGeometryRecursive(query, flags, hasInstanceTransform, instanceTransform, a, b,
				c, d);
	}
}

void CMapTileGrid::HitTestCell(int cell, CHitTestContext* context)
{
	if (context && cell >= 0 && cell < m_InstanceSets.Count())
		m_InstanceSets[cell]->HitTest(context);
}

void CMapTileGrid::HitTestCells(CHitTestContext* context, int flags)
{
	if (!context)
		return;
	if (CMapWorld* container = GetContainer())
		container->EnsureBoundsUpToDate(0);
	for (int cell = 0; cell < m_InstanceSets.Count(); ++cell)
	{
		const int before = context->GetHits().Count();
		m_InstanceSets[cell]->HitTest(context);
		if (flags & kTileGridHitCellIndex)
		{
			HitTestRecordList_t& hits = context->GetHits();
			for (int i = before; i < hits.Count(); ++i)
				hits[i].m_nPart = cell;
		}
	}
}

void CMapTileGrid::HitTestGrid(CHitTestContext* context)
{
	if (!context)
		return;
	const int before = context->GetHits().Count();
	HitTestCells(context, 0);
	if (context->HasFlag(HITTEST_PASS_THROUGH_INSTANCES))
		return;
	HitTestRecordList_t& hits = context->GetHits();
	for (int i = before; i < hits.Count(); ++i)
		hits[i].m_pObject = static_cast<IHitTestable*>(this);
}

void CMapTileGrid::HitTest(CHitTestContext* context)
{
	if (!context || !IsVisible())
		return;
	HitTestGrid(context);
}

void CMapTileGrid::CollectCellCloneData(int cell, CUtlVector<CMapNode*>* nodes,
	CUtlVector<CMapInstancePath>* paths) const
{
	nodes->RemoveAll();
	paths->RemoveAll();
	nodes->EnsureCapacity(kTileGridCloneReserve);
	paths->EnsureCapacity(kTileGridCloneReserve);
	if (cell < 0 || cell >= m_InstanceSets.Count())
		return;
	const CTileInstanceSet* set = m_InstanceSets[cell];
	// Paths start inside the grid: each instance adds itself in front of what it shows.
	const CMapInstancePath inside;
	for (int32 i = 0; i < set->GetInstanceCount(); ++i)
		set->GetInstance(i)->CollectDescendantsWithInstancePaths(nodes, paths, inside, false);
}
