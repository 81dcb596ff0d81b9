// The tile instance set in the world: placing its instances, resolving id paths through them and baking what it
// shows into real copies.
#include <mapdoclib/tiles/tileinstanceset.h>

#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapinstancehittest.h>
#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/instances/mapproxy.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mathlib/angles.h>
#include <mathlib/intersection.h>
#include <mathlib/matrix3x4.h>

void CTileInstanceSet::SetTransform(const matrix3x4_t& rootToWorld, const matrix3x4_t& contentToWorld)
{
	if (m_Instances.Count() == 0 || !m_Instances[0]->GetTargetNode())
		return;
	const int32 count = std::min(m_Instances.Count(), m_Desc.m_Nodes.Count());
	for (int32 i = 0; i < count; ++i)
	{
		const TileInstanceNode_t& record = m_Desc.m_Nodes[i];
		matrix3x4_t first, rest, local, world;
		AnglesAndOriginToMatrix(record.m_angAngles, record.m_vOrigin, first);
		AnglesAndOriginToMatrix(record.m_angRestAngles, record.m_vRestOrigin, rest);
		ConcatMatrices3x4(first, rest, local);
		ConcatMatrices3x4(i == 0 ? rootToWorld : contentToWorld, local, world);
		CMapPrefabSubInstance* instance = m_Instances[i];
		QAngle angles = MatrixToAngles(world);
		if (record.m_bOrientUp)
		{
			angles.x = 0.0f;
			angles.z = 0.0f;
		}
		instance->SetOrigin(Vector(world[0][3], world[1][3], world[2][3]));
		instance->SetAngles(angles);
		instance->MarkBoundsDirty();
		instance->MarkRenderDirty(1);
		if (m_pDoc)
			m_pDoc->AddNodeToNotifyList(instance, 3);
	}
	m_Bounds.Clear();
	for (CMapPrefabSubInstance* instance : m_Instances)
	{
		instance->EnsureBoundsUpToDate(0);
		const BoundingBox_t& bounds = instance->GetWorldBounds();
		if (bounds.IsValid())
			m_Bounds.AddBox(bounds);
	}
}

void CTileInstanceSet::HitTest(CHitTestContext* context)
{
	if (!context)
		return;
	for (CMapPrefabSubInstance* instance : m_Instances)
	{
		if (!instance->GetTargetNode())
			continue;
		instance->EnsureBoundsUpToDate(0);
		const BoundingBox_t& bounds = instance->GetWorldBounds();
		if (!bounds.IsValid())
			continue;
		const Vector grow(1.0f, 1.0f, 1.0f);
		bool hit = false;
		for (const SweptRay& ray : context->GetRays())
		{
			BoxTraceResult trace;
			if (IntersectRayWithAABB(ray.m_Start, ray.m_Delta, bounds.m_vMinBounds - grow, bounds.m_vMaxBounds + grow,
					0.0f, trace))
			{
				hit = true;
				break;
			}
		}
		// The instance carries the query into its contents (and brings the rays back) and adds their hits.
		if (hit)
			HitTestNodeRecursive(instance, context, nullptr, CMapNodeIdPath(), false);
	}
}

CMapNode* CTileInstanceSet::FindNodeByIdPath(MapNodeIdList_t& path, void* context)
{
	if (m_Instances.Count() != m_Desc.m_Nodes.Count())
		return nullptr;
	// The path comes innermost id last, consumed from the end: the record's own path up to the -1 that closes it,
	// then the ids of what that record's instance shows. The separator goes with the record's path, so the
	// instance's first id is the node it shows.
	TileIdPath_t taken;
	while (path.Count() > 0 && path[path.Count() - 1] != -1)
	{
		taken.AddToTail(path[path.Count() - 1]);
		path.RemoveFromTail();
	}
	if (path.IsEmpty())
		return nullptr;
	path.RemoveFromTail();
	const int32 record = FindRecordByIdPath(taken);
	return record >= 0 ? m_Instances[record]->FindChildByIdPath(path, context) : nullptr;
}

void CTileInstanceSet::ForEachInstanceWithPath(const MapNodeIdList_t& prefix, CUtlVector<MapNodeIdList_t>* paths,
	CUtlVector<CMapNode*>* nodes) const
{
	if (!paths || m_Instances.Count() == 0 || m_Instances.Count() != m_Desc.m_Nodes.Count())
		return;
	MapNodeIdList_t recordPath;
	for (int32 j = 0; j < m_Instances.Count(); ++j)
	{
		recordPath = prefix;
		const TileIdPath_t& ids = m_Desc.m_Nodes[j].m_IdPath;
		for (int32 k = 0; k < ids.Count(); ++k)
			recordPath.AddToTail(ids[k]);
		recordPath.AddToTail(-1);
		m_Instances[j]->CollectIdPaths(recordPath, paths, nodes);
	}
}

CMapNode* CTileInstanceSet::BakeIntoGroup(CMapNode* parent, CUtlVector<CMapNode*>* out)
{
	if (out)
		out->RemoveAll();
	if (!m_bVisible || !parent || !m_pDoc)
		return nullptr;
	auto* group = static_cast<CMapGroup*>(
		CreateMapNodeOfType<CMapGroup>(m_pDoc->GetFileId(), "tile", __FILE__, __LINE__));
	if (!group)
		return nullptr;
	group->SetOrigin(parent->GetOrigin());
	group->SetAngles(parent->GetAngles());
	// The set's id (its cell or face) and each instance's index stand in the id paths of the copies, so that data
	// kept per placement still finds the baked nodes.
	group->SetCollapsedInstanceNodeID(m_nId);
	m_pDoc->AddObject(group, parent);
	GetActiveHistory()->MarkCreated(group, 0);
	const bool tinted = !(m_Tint == Color(255, 255, 255, 255));
	for (int32 index = 0; index < m_Instances.Count(); ++index)
	{
		CMapPrefabSubInstance* instance = m_Instances[index];
		CMapNode* target = instance->GetTargetNode();
		if (!target)
			continue;
		CUtlVector<CMapNode*> sources;
		if (target->IsKindOfMapClass("CMapTile"))
			target->GetChildren(&sources);
		else
			sources.AddToTail(target);
		auto* part = static_cast<CMapGroup*>(
			CreateMapNodeOfType<CMapGroup>(m_pDoc->GetFileId(), "tile part", __FILE__, __LINE__));
		if (!part)
			continue;
		part->SetOrigin(target->GetOrigin());
		part->SetAngles(target->GetAngles());
		part->SetCollapsedInstanceNodeID(index);
		m_pDoc->AddObject(part, group);
		GetActiveHistory()->MarkCreated(part, 0);
		CUtlVector<CMapNode*> copies;
		CMapDoc::CloneObjects(m_pDoc, sources, MAPDOC_CLONE_HIDDEN, part, instance, &copies);
		for (CMapNode* copy : copies)
		{
			if (!copy)
				continue;
			if (tinted)
			{
				Color color;
				copy->GetRenderColor(&color);
				copy->SetRenderColor(MultiplyTileTint(color, m_Tint));
			}
			// Proxies have made their choice: the copy holds plain content only.
			CUtlVector<CMapNode*> proxies;
			copy->CollectDescendants(&proxies, "CMapProxy", MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_CHILDREN_FIRST);
			if (copy->IsKindOfMapClass("CMapProxy"))
				proxies.AddToTail(copy);
			for (CMapNode* proxy : proxies)
				m_pDoc->RemoveObject(proxy, MAPDOC_REMOVE_RECORD_UNDO);
		}
		if (part->IsValid())
		{
			part->SetOriginAndAngles(instance->GetOrigin(), instance->GetAngles());
			if (out)
				out->AddToTail(part);
		}
	}
	return group;
}
