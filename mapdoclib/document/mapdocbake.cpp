// Baking flattens a document: instances collapse into plain nodes, tile grids and tile meshes become groups, terrain
// features that bake themselves go.
#include <mapdoclib/document/mapdoc.h>

#include "../entities/mapentitybaketargets.h"
#include "../nodes/mapdoclog.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdocstandins.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/terrain/terrainelement.h>
#include <mapdoclib/tiles/maptilemesh.h>
#include <mapdoclib/tiles/maptilemeshbake.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/selectionset.h>
#include <mapdoclib/tiles/maptilegrid.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>

namespace
{
// A map that shows itself would collapse for ever: past this many iterations the bake stops and says what is left.
constexpr int kMaxBakeIterations = 64;

constexpr int kFilterBake = MAPNODE_FILTER_SKIP_WORLDS | MAPNODE_FILTER_SKIP_INSTANCED | MAPNODE_FILTER_KIND_OF_CLASS;
// As CollapseInstance, with the remap of the instance's ids left to the caller, who gathers them in the maps.
CMapNode* CollapseInstanceDeferringRemap(CMapDoc* doc, CMapInstance* instance, MapNodeIdMap_t* ids,
	MapNodeReferenceIdMap_t* references)
{
	if (!instance->IsVisible())
	{
		doc->RemoveObject(instance, MAPDOC_REMOVE_DEFAULT);
		return nullptr;
	}
	CMapNode* result = instance->CollapseIntoDocument(doc);
	if (result)
	{
		ids->Insert(instance->GetNodeID(), result);
		references->Insert(instance->GetReferenceID(), result);
	}
	if (!instance->KeepsNodeAfterCollapse())
		doc->RemoveObject(instance, MAPDOC_REMOVE_DEFAULT);
	return result;
}

void RemapCollapsedInstances(CMapWorld* world, MapNodeIdMap_t* ids, MapNodeReferenceIdMap_t* references)
{
	if (world && ids->Count())
		world->RemapNodeReferencesInSubtree(0, ids, references);
	ids->RemoveAll();
	references->RemoveAll();
}
} // namespace

void CMapDoc::BakeInstances(int type, int flags)
{
	if (m_pWorld)
	{
		for (int iteration = 0;; ++iteration)
		{
			int count = 0;
			if (type == 0)
			{
				count += RemoveBakedTerrainFeatures();
				CUtlVector<CMapNode*> grids;
				CollectNodesOfClass(m_pWorld, "CMapTileGrid", kFilterBake, &grids);
				for (CMapNode* grid : grids)
				{
					if (grid->IsVisible() && static_cast<CMapTileGrid*>(grid)->CreateGroupFromTiles())
						++count;
					RemoveObject(grid, MAPDOC_REMOVE_DEFAULT);
				}
				count += BakeTileMeshes((flags & 0x02) ? 2 : 1);
			}

			CUtlVector<CMapNode*> candidates;
			if (type == 0)
				CollectNodesOfClass(m_pWorld, "CMapInstance", kFilterBake, &candidates);
			else if (type == 1)
				CollectNodesOfClass(m_pWorld, "CMapInstance",
					MAPNODE_FILTER_SKIP_WORLDS | MAPNODE_FILTER_SKIP_INSTANCED, &candidates);
			else if (type == 2)
				CollectNodesOfClass(m_pWorld, "CMapPrefab", MAPNODE_FILTER_SKIP_WORLDS, &candidates);
			for (int i = candidates.Count() - 1; i >= 0; --i)
			{
				auto* instance = dynamic_cast<CMapInstance*>(candidates[i]);
				if (!instance || instance->KeepsNodeAfterCollapse())
					candidates.FastRemove(i);
			}

			if (candidates.Count())
			{
				if (iteration >= kMaxBakeIterations)
				{
					Log_Warning(GetMapDocLogChannel(),
						"BakeInstances: stopped after %d iterations with %d instances left (a map that shows itself?)\n",
						kMaxBakeIterations, candidates.Count());
					break;
				}
				GetActiveHistory()->BeginNamedChange(m_pSelection, "Bake instances step");
				// Each collapse means "the instance's ids now name its result" for every reference of the world.
				// Nothing in a later collapse reads those references, and the ids of one step's instances and
				// results never overlap, so one walk of the world with all of the step's pairs ends where a walk
				// per collapse would, at a cost that does not grow with the number of instances.
				MapNodeIdMap_t ids;
				MapNodeReferenceIdMap_t references;
				// Prefab collapses tell it what they move into the world and what connections they make; anything
				// else collapsed, or a remap of references, makes it walk the world again.
				CBakeConnectionTargets connectionTargets(m_pWorld);
				for (CMapNode* node : candidates)
				{
					auto* instance = dynamic_cast<CMapInstance*>(node);
					if (!instance || ((flags & 0x01) && instance->IsReferencedAsTemplate()))
						continue;
					const bool prefab = dynamic_cast<CMapPrefab*>(instance) != nullptr;
					// Copies of contents the walk never visits (a map of its own) must not see the pairs of the
					// collapses before them, as they would not have one walk at a time.
					// The same goes for an id already gathered in this step: its first result must take the
					// references before this collapse makes more.
					CMapNode* target = instance->GetTargetNode(0);
					if (instance->GetWorld() != m_pWorld || (target && target->GetWorld() != m_pWorld) ||
						ids.Find(instance->GetNodeID()) >= 0 || references.Find(instance->GetReferenceID()) >= 0)
					{
						RemapCollapsedInstances(m_pWorld, &ids, &references);
						CollapseInstance(instance);
						connectionTargets.Forget();
					}
					else
						CollapseInstanceDeferringRemap(this, instance, &ids, &references);
					if (!prefab)
						connectionTargets.Forget();
					++count;
				}
				RemapCollapsedInstances(m_pWorld, &ids, &references);
			}
			if (count == 0)
				break;
		}
		m_pWorld->EnsureBoundsUpToDate(1);
		m_pWorld->UpdateRayTracingEnvironment();
	}
	UpdateDirtyProceduralObjects(this, false);
	if (flags & (0x04 | 0x08))
		BakeNodeInstanceData(flags);
	UpdateActiveEntities();
}

CMapNode* CMapDoc::CollapseInstance(CMapNode* node)
{
	auto* instance = dynamic_cast<CMapInstance*>(node);
	CMapWorld* world = node ? node->GetWorld() : nullptr;
	if (!instance || !world)
		return nullptr;
	if (!instance->IsVisible())
	{
		RemoveObject(instance, MAPDOC_REMOVE_DEFAULT);
		return nullptr;
	}
	CMapNode* result = instance->CollapseIntoDocument(this);
	if (result)
	{
		MapNodeIdMap_t ids;
		MapNodeReferenceIdMap_t references;
		ids.Insert(instance->GetNodeID(), result);
		references.Insert(instance->GetReferenceID(), result);
		world->RemapNodeReferencesInSubtree(0, &ids, &references);
	}
	if (!instance->KeepsNodeAfterCollapse())
		RemoveObject(instance, MAPDOC_REMOVE_DEFAULT);
	return result;
}

int CMapDoc::BakeTileMeshes(int mode)
{
	if (!m_pWorld)
		return 0;
	CUtlVector<CMapNode*> meshes;
	CollectNodesOfClass(m_pWorld, "CMapTileMesh", kFilterBake, &meshes);
	if (!meshes.Count())
		return 0;
	Log_Msg(GetMapDocLogChannel(), "Baking %i tile meshes", meshes.Count());
	MapNodeIdMap_t ids;
	MapNodeReferenceIdMap_t references;
	const int step = meshes.Count() / 10 > 1 ? meshes.Count() / 10 : 1;
	int baked = 0;
	for (CMapNode* node : meshes)
	{
		auto* mesh = static_cast<CMapTileMesh*>(node);
		auto* group = g_pDataModel->GetElement<CMapGroup>(g_pDataModel->CreateElement("CMapGroup", "", GetFileId()));
		if (!group)
			continue;
		group->SetOrigin(mesh->GetOriginValue());
		group->SetAngles(mesh->GetAnglesValue());
		group->SetCopiedFromNodeID(mesh->GetCopiedFromNodeID());
		AttachToParent(group, mesh->GetParent());
		RegisterNodeRecursive(group);
		group->EnsureBoundsUpToDate(2);
		PostAddEvents(group);
		GetActiveHistory()->MarkCreated(group, 0);
		if (ids.Find(mesh->GetNodeID()) < 0)
			ids.Insert(mesh->GetNodeID(), group);
		if (references.Find(mesh->GetReferenceID()) < 0)
			references.Insert(mesh->GetReferenceID(), group);
		BakeTileMesh(mesh, group, mesh->GetParent(), mode);
		++baked;
		RemoveObject(mesh, MAPDOC_REMOVE_DEFAULT);
		if (baked % step == 0)
			Log_Msg(GetMapDocLogChannel(), ".");
	}
	Log_Msg(GetMapDocLogChannel(), "..Done.\n");
	m_pWorld->RemapNodeReferencesInSubtree(0, &ids, &references);
	return baked;
}

int CMapDoc::RemoveBakedTerrainFeatures()
{
	if (!m_pWorld)
		return 0;
	BeginInstanceTargetChangeBatch();
	CUtlVector<CMapNode*> features;
	CollectNodesOfClass(m_pWorld, "CMapTerrainFeature", kFilterBake, &features);
	int removed = 0;
	for (CMapNode* node : features)
	{
		if (node->IsVisible() && static_cast<CMapTerrainFeature*>(node)->CollapseFeature())
		{
			RemoveObject(node, MAPDOC_REMOVE_DEFAULT);
			++removed;
		}
	}
	EndInstanceTargetChangeBatch();
	return removed;
}
