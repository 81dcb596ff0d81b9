// The block-to-node walk: depth first over the rewritten old map, one node per solid, group, instance and entity,
// carrying the hidden, func_detail and entity states one level down.
#include <zmftozmap/mapimportlists.h>
#include <zmftozmap/zmftozmap.h>


#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/overlays/mapstaticoverlay.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/importsettings.h>

namespace
{
// What an entity block of a class becomes; the first matching row of the table applies.
enum ZmfEntityDispatch_t
{
	ZMF_DISPATCH_INSTANCE,
	ZMF_DISPATCH_DETAIL,
	ZMF_DISPATCH_GROUP,
	ZMF_DISPATCH_STATIC_OVERLAY,
	ZMF_DISPATCH_PARTICLE_ROPE,
	ZMF_DISPATCH_KEYFRAME_ROPE,
	ZMF_DISPATCH_SKYBOX_REFERENCE,
	ZMF_DISPATCH_LIGHT_PROBE_VOLUME,
	ZMF_DISPATCH_SPRITE,
};

struct ZmfEntityDispatchRow_t
{
	const char* m_pClassName;
	ZmfEntityDispatch_t m_Result;
};

const ZmfEntityDispatchRow_t kZmfEntityDispatch[] = {
	{"func_instance", ZMF_DISPATCH_INSTANCE},
	{"func_detail", ZMF_DISPATCH_DETAIL},
	{"trigger_no_wards", ZMF_DISPATCH_GROUP},
	{"info_overlay", ZMF_DISPATCH_STATIC_OVERLAY},
	{"infodecal", ZMF_DISPATCH_STATIC_OVERLAY},
	{"move_rope", ZMF_DISPATCH_PARTICLE_ROPE},
	{"keyframe_rope", ZMF_DISPATCH_KEYFRAME_ROPE},
	{"skybox_reference", ZMF_DISPATCH_SKYBOX_REFERENCE},
	{"env_combined_light_probe_volume", ZMF_DISPATCH_LIGHT_PROBE_VOLUME},
	{"env_sprite", ZMF_DISPATCH_SPRITE},
};

const ZmfEntityDispatchRow_t* FindDispatchRow(const char* className)
{
	for (const ZmfEntityDispatchRow_t& row : kZmfEntityDispatch)
	{
		if (Z_stricmp_fast(row.m_pClassName, className) == 0)
			return &row;
	}
	return nullptr;
}

const Color kZmfSkipColor(255, 255, 0, 255);

// The walk of one entity block's own node; skip means the entity and everything inside it are left out.
struct ZmfEntityResult_t
{
	CMapNode* m_pNode = nullptr;
	bool m_bSkip = false;
	bool m_bDetail = false;
};
} // namespace

// A new entity node under the parent.
static CMapNode* AddEntityNode(CMapDoc* doc, CMapNode* parent)
{
	CMapEntity* entity = CMapEntity::CreateNode(doc->GetFileId(), "", __FILE__, __LINE__);
	if (entity)
		doc->AddObject(entity, parent);
	return entity;
}

static CMapNode* AddGroupNode(CMapDoc* doc, CMapNode* parent)
{
	CMapGroup* group = CreateMapGroup(doc->GetFileId(), "", __FILE__, __LINE__);
	if (group)
		doc->AddObject(group, parent);
	return group;
}

static ZmfEntityResult_t BuildEntityNode(CZMFtoZMAP& conv, KeyValues* block, CMapNode* parent)
{
	ZmfEntityResult_t result;
	CMapDoc* doc = conv.m_pDoc;
	const char* className = block->GetString("classname", "");
	const ZmfEntityDispatchRow_t* row = FindDispatchRow(className);
	if (row)
	{
		switch (row->m_Result)
		{
		case ZMF_DISPATCH_INSTANCE:
			result.m_pNode = conv.ConstructInstance(block, parent);
			return result;
		case ZMF_DISPATCH_DETAIL:
			// Under a compiled-map mode the faces of a func_detail come from the compiled map.
			if (GetMapMode() != 0)
			{
				result.m_bSkip = true;
				return result;
			}
			result.m_pNode = AddGroupNode(doc, parent);
			result.m_bDetail = true;
			return result;
		case ZMF_DISPATCH_GROUP:
			result.m_pNode = AddGroupNode(doc, parent);
			return result;
		case ZMF_DISPATCH_STATIC_OVERLAY:
			if (!conv.m_bCreateStaticOverlays)
				break;
			result.m_pNode = conv.ConstructStaticOverlay(block, parent);
			return result;
		case ZMF_DISPATCH_PARTICLE_ROPE:
			if (!conv.m_bCreatePathParticleRopes)
				break;
			result.m_pNode = conv.ConstructPathParticleRope(block, parent);
			return result;
		case ZMF_DISPATCH_KEYFRAME_ROPE:
			if (!conv.m_bCreatePathParticleRopes)
				break;
			return result;
		case ZMF_DISPATCH_SKYBOX_REFERENCE:
			result.m_pNode = conv.ConstructSkyboxReference(block, parent);
			return result;
		case ZMF_DISPATCH_LIGHT_PROBE_VOLUME:
			result.m_pNode = AddEntityNode(doc, parent);
			if (result.m_pNode)
				conv.m_LightProbeVolumes.AddToTail(result.m_pNode);
			return result;
		case ZMF_DISPATCH_SPRITE:
			result.m_pNode = AddEntityNode(doc, parent);
			block->SetString("classname", "env_particle_glow");
			if (result.m_pNode && !ShouldMergeInstances() && doc->GetRootElement())
			{
				CSelectionSetManager* manager = doc->GetRootElement()->GetSelectionSetManager();
				CMapSelectionSet* set = manager->GetOrCreateSelectionSet("env_particle_glow", nullptr);
				CObjectSelectionSet one(result.m_pNode);
				if (set)
					set->AddItemsFromSelection(&one, SELECTION_MODE_ADD, 0);
			}
			return result;
		}
	}
	if (IsListedInEntries(className, conv.GetMapImportList(kZmfEntityExclusionList)))
	{
		LoggingSystem_Log(LOG_ZMFTOZMAP, LS_MESSAGE, kZmfSkipColor, "Skipping disallowed entity class: %s\n",
			className);
		result.m_bSkip = true;
		return result;
	}
	result.m_pNode = AddEntityNode(doc, parent);
	return result;
}

// A solid of a func_detail joins the first mesh of the detail group; true when it was merged away.
static bool MergeDetailSolid(CMapNode* parent, CMapMesh* mesh)
{
	mesh->SetVisPreviewExcluded(true);
	CMapNodeIterator it;
	CMapMesh* first = dynamic_cast<CMapMesh*>(parent->FirstDescendant(it));
	if (!first || !first->IsValid())
		return false;
	const bool merged = first->MergeMesh(mesh, 0);
	first->CenterPivotOnMesh();
	first->RemoveBadFaces();
	return merged;
}

void CZMFtoZMAP::BuildNodesForBlock(KeyValues* block, CMapNode* parent, int32 depth, int32& progress, int32 total,
	bool hidden, bool inDetail, bool inEntity)
{
	if (!block || !m_pDoc)
		return;
	const char* name = block->GetName();
	CMapNode* node = nullptr;
	bool commonSteps = false;
	bool childHidden = false, childDetail = false, childEntity = false;
	if (Z_stricmp_fast(name, "world") == 0)
	{
		node = m_pDoc->GetWorld();
		commonSteps = node != nullptr;
	}
	else if (Z_stricmp_fast(name, "solid") == 0)
	{
		CMapMesh* mesh = ConstructSolid(block, inEntity);
		if (mesh && !inDetail)
		{
			m_pDoc->AddObject(mesh, parent);
			node = mesh;
			commonSteps = true;
		}
		else if (mesh && MergeDetailSolid(parent, mesh))
		{
			// Merged away: its faces live on in the first mesh, and its own mesh, which joined no document, goes.
			// A displacement solid leaves the list of meshes the post-pass welds as well.
			for (int i = m_DisplacementMeshes.Count() - 1; i >= 0; --i)
			{
				if (m_DisplacementMeshes[i] == mesh)
				{
					m_DisplacementMeshes.Remove(i);
					break;
				}
			}
			g_pDataModel->DestroyElement(mesh->GetHandle());
		}
		else if (mesh)
		{
			// Not merged: the solid stays a mesh of its own, without the common steps.
			m_pDoc->AddObject(mesh, parent);
		}
	}
	else if (Z_stricmp_fast(name, "entity") == 0)
	{
		const ZmfEntityResult_t entity = BuildEntityNode(*this, block, parent);
		if (entity.m_bSkip)
			return;
		node = entity.m_pNode;
		commonSteps = node != nullptr;
		childDetail = entity.m_bDetail;
		childEntity = true;
	}
	else if (Z_stricmp_fast(name, "group") == 0)
	{
		// The group node made for the block's id; an unknown id walks the sub-blocks under the same parent.
		const auto i = m_GroupsById.Find(block->GetInt("id", -1));
		node = m_GroupsById.IsValidIndex(i) ? m_GroupsById.Element(i) : nullptr;
		commonSteps = node != nullptr;
	}
	else if (Z_stricmp_fast(name, "hidden") == 0)
	{
		if (m_bRemoveHiddenNodes)
			return;
		childHidden = true;
	}

	if (commonSteps)
	{
		ApplyEntityBasics(node, block);
		ApplyEditorBlock(node, block);
		if (hidden)
		{
			node->SetVisible(false);
			node->SetShownState(false);
		}
		m_CreatedNodes.AddToTail(ZmfCreatedNode_t{node, block});
		RemoveObsoleteEntityKeys(node);
		parent = node;
	}

	const int32 step = total / 100 > 1 ? total / 100 : 1;
	for (KeyValues* sub = block->GetFirstTrueSubKey(); sub; sub = sub->GetNextTrueSubKey())
	{
		if (depth == 0)
		{
			if (progress % step == 0)
			{
				const float fraction = total > 0 ? float(progress) / float(total) : 0.0f;
				for (IZmfProgressListener* listener : m_ProgressListeners)
					listener->OnProgress(fraction);
			}
			++progress;
		}
		BuildNodesForBlock(sub, parent, depth + 1, progress, total, childHidden, childDetail, childEntity);
	}
}
