// The notify list, the state refresh queue, the node visibility rule, visibility batches and the active entities.
#include <mapdoclib/document/mapdoc.h>

#include "../nodes/mapdoclog.h"

#include <datamodel/datamodel.h>
#include <gamedata/gamedataclass.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapdocevents.h>
#include <mapdoclib/document/mapdocstandins.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/autovisgroups.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <plinth0/strtools.h>

#include <algorithm>

namespace
{
// Set while any document processes its notify list: notifications raised meanwhile are dropped.
bool g_bProcessingNotifyList = false;
} // namespace

// Notify list -------------------------------------------------------------------------------------------------------------

void CMapDoc::AddNodeToNotifyList(CMapNode* node, int type)
{
	if (!node || g_bProcessingNotifyList || m_bLoading || node->IsOnClipboard() || node->IsDetachedFromDocument() ||
		!node->HasNotifyListeners())
		return;
	if (type == MAPNODE_NOTIFY_INTERNAL)
	{
		node->HandleNotify(type);
		return;
	}
	for (MapNodeNotifyRecord_t* r = node->GetNotifyRecords(); r; r = r->m_pNextOfNode)
	{
		if (r->m_nType == type)
			return;
	}
	auto* record = new MapNodeNotifyRecord_t;
	record->m_nType = type;
	node->LinkNotifyRecord(record);
	record->m_nListIndex = m_NotifyList.AddToTail(record);
}

void CMapDoc::RemoveNotifyRecordsOf(CMapNode* node)
{
	if (!node)
		return;
	// The node's own records, by their list positions: a node has at most one per notify type. Records that are not
	// in this list (taken out for processing) are left alone.
	CUtlVector<int> positions;
	for (MapNodeNotifyRecord_t* r = node->GetNotifyRecords(); r; r = r->m_pNextOfNode)
	{
		const int index = r->m_nListIndex;
		if (index >= 0 && index < m_NotifyList.Count() && m_NotifyList[index] == r)
			positions.AddToTail(index);
	}
	// Highest position first, each swap-removed with the last record: the remaining records end up exactly where a
	// backward scan of the whole list would leave them.
	std::sort(positions.begin(), positions.end(), [](int a, int b) { return a > b; });
	for (int index : positions)
	{
		MapNodeNotifyRecord_t* record = m_NotifyList[index];
		node->UnlinkNotifyRecord(record);
		delete record;
		m_NotifyList.FastRemove(index);
		if (index < m_NotifyList.Count())
			m_NotifyList[index]->m_nListIndex = index;
	}
}

void CMapDoc::ClearNotifyList()
{
	for (MapNodeNotifyRecord_t* record : m_NotifyList)
	{
		if (record->m_pNode)
			record->m_pNode->UnlinkNotifyRecord(record);
		delete record;
	}
	m_NotifyList.RemoveAll();
}

void CMapDoc::ProcessNotifyList()
{
	g_bProcessingNotifyList = true;
	CUtlVector<MapNodeNotifyRecord_t*> records;
	records.Swap(m_NotifyList);
	for (MapNodeNotifyRecord_t* record : records)
	{
		CMapNode* node = record->m_pNode;
		if (!node)
		{
			Log_Msg(GetMapDocLogChannel(), "ProcessNotifyList: encountered a deleted object. Tell a programmer.\n");
			delete record;
			continue;
		}
		// Unlinked first: the handler may queue the node again (it is dropped while the flag is set).
		node->UnlinkNotifyRecord(record);
		node->HandleNotify(record->m_nType);
		delete record;
	}
	g_bProcessingNotifyList = false;
}

// Node state ------------------------------------------------------------------------------------------------------------------

void CMapDoc::QueueNodeStateRefresh(CMapNode* node)
{
	if (!node || node->IsOnClipboard() || node->IsDeleted() || node->GetMapDoc(true) != this)
		return;
	m_StateRefreshQueue.Insert(node);
	if (m_pHost)
		m_pHost->RequestUpdate(1);
}

void CMapDoc::ProcessStateRefreshQueue()
{
	BeginVisibilityChangeBatch();
	if (m_bFullRefresh && m_pWorld)
	{
		RefreshNodeStateRecursive(m_pWorld);
		m_bFullRefresh = false;
		m_StateRefreshQueue.RemoveAll();
	}
	else if (m_StateRefreshQueue.Count())
	{
		CUtlVector<CMapNode*> queue;
		m_StateRefreshQueue.TakeAll(&queue);
		CompactNodeList(queue, 1 | 2 | 4);
		for (CMapNode* node : queue)
			RefreshNodeStateRecursive(node);
	}
	EndVisibilityChangeBatch();
}

bool CMapDoc::IsNodeInActiveEditScope(CMapNode* node) const
{
	if (!node)
		return false;
	if (node->GetWorldIncludingSelf() != GetActiveEditWorld())
		return false;
	if (IMapEditScope* top = m_EditScopes.Top())
		return top->Contains(node, 0);
	return !CMapNode::IsInsideInstanceTarget(node, 0);
}

namespace
{
// The visibility hidden bits the document honours: hidden, hidden automatically, transient and the bit above them.
constexpr int VISIBILITY_DOCUMENT_MASK = 15;
// The feature-set mask of the document's render flags.
constexpr uint32 RENDER_FLAGS_FEATURE_MASK = 216;

// The filter bits the editor options add: nodes not shown in a visibility preview, editor-only nodes while only game
// objects are shown, and nodes hidden by a helper while helpers are off.
uint32 EditorOptionFilterBits()
{
	const CEditorOptions& options = GetEditorOptions();
	uint32 mask = 0;
	if (options.GetForceLightPreview())
		mask |= 0x08;
	if (options.ShowGameObjectsOnlyActive())
		mask |= 0x10;
	if (!options.GetShowHelpers())
		mask |= 0x20;
	return mask;
}

// Whether the game has the feature behind filter bit 0x100. Asked for every node of every refresh, so the answer is
// kept, and asked again only when another game configuration or feature set becomes active.
bool RenderFlagsFeatureEnabled()
{
	static const CEditorGameConfig* s_pConfig = nullptr;
	static int32 s_nFeatureSet = -1;
	static bool s_bEnabled = false;
	const CEditorGameConfig* config = GetActiveGameConfig();
	if (!config)
		return false;
	if (config != s_pConfig || config->m_nGameFeatureSet != s_nFeatureSet)
	{
		s_pConfig = config;
		s_nFeatureSet = config->m_nGameFeatureSet;
		s_bEnabled = config->IsFeatureSetEnabled(RENDER_FLAGS_FEATURE_MASK);
	}
	return s_bEnabled;
}

// Whether the node lies inside what the instance shows: its target node, or the world it loads.
bool LiesInsideTargetOf(const CMapNode* node, CMapNode* instanceNode)
{
	auto* instance = dynamic_cast<CMapInstance*>(instanceNode);
	if (!instance)
		return false;
	CMapNode* target = instance->GetTargetWorld();
	if (!target)
		target = instance->GetTargetNode(1);
	return target && (node == target || node->IsDescendantOf(target));
}

// Whether some ancestor offers an edit scope that is not entered.
bool HasInactiveAncestorScope(CMapNode* node)
{
	for (CMapNode* parent = node->GetParent(); parent; parent = parent->GetParent())
	{
		IMapEditScope* scope = parent->GetEditScope();
		if (scope && !scope->IsScopeActive())
			return true;
	}
	return false;
}
} // namespace

uint32 CMapDoc::GetNodeFilterMask(CMapNode* node) const
{
	uint32 mask = 0;
	if (node->IsSelected())
		mask |= 0x01;
	if (m_nFlags & MAPDOC_FLAG_FILTER_BIT1)
		mask |= 0x02;
	if (m_nFlags & MAPDOC_FLAG_NO_LAYER_DISPLAY)
		mask |= 0x04;
	mask |= EditorOptionFilterBits();
	if (!m_bFilterSwitch)
		mask |= 0x40;
	if (!m_DisplaySwitches[3])
		mask |= 0x80;
	if (!RenderFlagsFeatureEnabled() || (!m_DisplaySwitches[1] && !m_DisplaySwitches[2]))
		mask |= 0x100;
	return mask;
}

bool CMapDoc::IsNodeVisible(CMapNode* node) const
{
	if (!node)
		return false;
	if (CMapNode* parent = node->GetParent())
	{
		if (!IsNodeVisible(parent))
			return false;
	}
	// The seventh display switch shows what the vis groups and the hidden bits hide.
	if (!m_DisplaySwitches[6])
	{
		if (m_pAutoVisGroups && !m_pAutoVisGroups->IsNodeVisibleByGroups(node))
			return false;
		// Hidden bits of the world's visibility manager, unless it shows hidden nodes.
		if (CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(node->GetWorldIncludingSelf()))
		{
			if (!visibility->GetShowHiddenNodes() && !visibility->IsNodeVisible(node, VISIBILITY_DOCUMENT_MASK))
				return false;
		}
	}
	if (!node->PassesVisibilityFilter(GetNodeFilterMask(node)))
		return false;
	if (!m_CordonMgr.IsInsideCordons(node) && !node->IsWorld())
		return false;
	return true;
}

bool CMapDoc::IsHiddenByScopeIsolation(CMapNode* node) const
{
	if (!m_bActive)
		return false;
	CMapRootElement* root = GetActiveEditScopeRootElement();
	CMapWorld* rootWorld = root ? g_pDataModel->GetElement<CMapWorld>(root->m_hWorld) : nullptr;
	CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(rootWorld ? rootWorld : m_pWorld);
	if (!visibility || !visibility->GetScopeIsolation())
		return false;
	const CMapInstancePath& path = m_EditScopes.GetInstancePath();
	if (path.IsEmpty())
		return false;
	// The nodes that lead to the edited instance stay, so it can be seen where it stands.
	CMapNode* tail = path.Tail();
	if (tail == node || tail->IsDescendantOf(node))
		return false;
	if (!CMapNode::IsInsideInstanceTarget(node, 0))
		return true;
	// Inside a shown target: hidden only when an outer instance of the path shows it.
	for (int i = 0; i + 1 < path.Count(); ++i)
	{
		if (LiesInsideTargetOf(node, path[i]))
			return true;
	}
	return false;
}

void CMapDoc::RefreshNodeState(CMapNode* node)
{
	if (!node)
		return;
	const bool wasVisible = node->IsVisible();
	bool visible = IsNodeVisible(node);
	bool inScope = false;
	if (visible)
	{
		auto* instance = dynamic_cast<CMapInstance*>(node);
		if (instance && instance->IsActivated())
			inScope = true;
		else
			inScope = IsNodeInActiveEditScope(node);
		if (!inScope && IsHiddenByScopeIsolation(node))
			visible = false;
	}
	int scopeFlags = 0;
	if (IMapEditScope* top = m_EditScopes.Top())
	{
		if (inScope && top->RefusesEditing(node))
			scopeFlags |= MAPNODE_EDIT_SCOPE_REFUSED;
	}
	if (HasInactiveAncestorScope(node))
		scopeFlags |= MAPNODE_EDIT_SCOPE_INACTIVE_ANCESTOR;
	node->SetVisible(visible);
	node->SetInScope(inScope);
	node->SetEditScopeFlags(scopeFlags);
	if (wasVisible != visible)
		QueueVisibilityChange(node, visible);
}

void CMapDoc::RefreshNodeStateRecursive(CMapNode* node)
{
	if (!node)
		return;
	// One visibility event for the whole subtree.
	BeginVisibilityChangeBatch();
	RefreshNodeState(node);
	CMapNodeIterator it;
	for (CMapNode* n = node->FirstDescendant(it); n; n = CMapNode::NextDescendant(it))
		RefreshNodeState(n);
	EndVisibilityChangeBatch();
}

// Visibility batches -----------------------------------------------------------------------------------------------------------

void CMapDoc::BeginVisibilityChangeBatch()
{
	++m_nVisibilityBatch;
}

void CMapDoc::EndVisibilityChangeBatch()
{
	if (--m_nVisibilityBatch > 0)
		return;
	m_nVisibilityBatch = 0;
	FlushVisibilityChanges();
}

void CMapDoc::QueueVisibilityChange(CMapNode* node, bool visible)
{
	if (!node)
		return;
	CMapNodeQueue& enter = visible ? m_ShownSet : m_HiddenSet;
	CMapNodeQueue& leave = visible ? m_HiddenSet : m_ShownSet;
	leave.Remove(node);
	enter.Insert(node);
	if (m_nVisibilityBatch <= 0)
		FlushVisibilityChanges();
}

void CMapDoc::FlushVisibilityChanges()
{
	if (m_nVisibilityBatch > 0 || (!m_ShownSet.Count() && !m_HiddenSet.Count()))
		return;
	CUtlVector<CMapNode*> shown;
	CUtlVector<CMapNode*> hidden;
	m_ShownSet.TakeAll(&shown);
	m_HiddenSet.TakeAll(&hidden);
	EventNodeVisibilityChange_t event;
	event.m_pShown = &shown;
	event.m_pHidden = &hidden;
	PostEvent(event);
}

// Active entities --------------------------------------------------------------------------------------------------------------

void CMapDoc::UpdateActiveEntities()
{
	CEditorGameConfig* config = GetActiveGameConfig();
	if (!m_pWorld || !config)
		return;
	for (int g = 0; g < config->GetGlobalGroupCount(); ++g)
	{
		const GameDataGlobalGroup* group = config->GetGlobalGroup(g);
		const char* groupName = group->m_szName;
		const int existing = m_ActiveEntityGroups.Find(CUtlString(groupName));
		if (existing >= 0 && m_ActiveEntities[existing])
			continue;
		CMapNode* best = nullptr;
		int bestDepth = 0;
		for (CMapEntityIONode* entity : m_pWorld->GetEntityList())
		{
			auto* gameEntity = dynamic_cast<CMapGameDataNode*>(entity);
			if (!gameEntity)
				continue;
			bool member = false;
			for (const CGameDataClass* gameClass : group->m_Classes)
				member = member || Z_stricmp_fast(gameClass->GetName(), gameEntity->GetClassName()) == 0;
			if (!member)
				continue;
			entity->MarkRenderDirty(1);
			if (!entity->GetParent() || entity->IsDeleted() || !entity->IsVisible())
				continue;
			if (gameEntity->GetKeyValueInt("StartDisabled", 0) != 0 || gameEntity->GetKeyValueInt("fogenable", 1) == 0)
				continue;
			int depth = 0;
			for (CMapWorld* w = entity->GetWorld(); w && w != m_pWorld; w = w->GetWorld())
				++depth;
			if (!best || depth < bestDepth)
			{
				best = entity;
				bestDepth = depth;
			}
			if (depth == 0)
				break;
		}
		if (existing >= 0)
			m_ActiveEntities[existing] = best;
		else
		{
			m_ActiveEntityGroups.AddToTail(CUtlString(groupName));
			m_ActiveEntities.AddToTail(best);
		}
	}
}

void CMapDoc::OnActiveEntityRemoved(CMapNode* node)
{
	const int index = m_ActiveEntities.Find(node);
	if (index < 0 || !node)
		return;
	m_ActiveEntities.Remove(index);
	m_ActiveEntityGroups.Remove(index);
	UpdateActiveEntities();
}

void CMapDoc::ClearActiveEntities()
{
	m_ActiveEntities.RemoveAll();
	m_ActiveEntityGroups.RemoveAll();
}

CMapNode* CMapDoc::GetActiveEntity(const char* group) const
{
	for (int i = 0; i < m_ActiveEntityGroups.Count(); ++i)
	{
		if (Z_stricmp_fast(m_ActiveEntityGroups[i].Get(), group) == 0)
			return m_ActiveEntities[i];
	}
	return nullptr;
}
