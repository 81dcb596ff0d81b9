// The document's side of hidden states: filters through the worlds' visibility managers and hiding or showing nodes.
#include <mapdoclib/document/mapdoc.h>

#include <mapdoclib/document/history.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/visibilitymgr.h>

bool CMapDoc::PassesVisibilityFilter(CMapNode* node, uint32 filter) const
{
	if (!node || !node->PassesVisibilityFilter(filter))
		return false;
	CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(node->GetWorldIncludingSelf());
	return !visibility || visibility->IsNodeVisible(node, static_cast<int>(filter));
}

void CMapDoc::SetVisibilityManagerOption(CMapWorld* world, bool on)
{
	if (CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(world))
		visibility->SetScopeIsolation(on);
}

void CMapDoc::SetNodesHidden(const CUtlVector<CMapNode*>& nodes, int bits, bool shown, bool withAncestors)
{
	BeginVisibilityChangeBatch();
	// Undo brings back the hidden states each map had before the change: every manager touched is recorded once, in
	// the history of its own map, before any node changes.
	CUtlVector<CVisibilityMgr*> recorded;
	for (CMapNode* node : nodes)
	{
		CVisibilityMgr* visibility = node ? CVisibilityMgr::GetForWorld(node->GetWorldIncludingSelf()) : nullptr;
		if (!visibility || recorded.Find(visibility) >= 0)
			continue;
		recorded.AddToTail(visibility);
		auto* root = dynamic_cast<CMapRootElement*>(visibility->GetMapRootElement());
		CHistory* history = root && root->GetPrimaryHistory() ? root->GetPrimaryHistory() : GetActiveHistory();
		history->MarkModified(visibility, 0);
	}
	for (CMapNode* node : nodes)
	{
		if (!node)
			continue;
		CMapNode* world = node->GetWorldIncludingSelf();
		CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(world);
		if (!visibility)
			continue;
		visibility->ModifyHiddenFlags(node, bits, shown);
		if (shown && (bits & VISIBILITY_HIDDEN_TRANSIENT) && m_pSelection)
			m_pSelection->RemoveFromQuickHidden(node);
		if (shown && withAncestors)
		{
			for (CMapNode* parent = node->GetParent(); parent && parent != world; parent = parent->GetParent())
				visibility->ModifyHiddenFlags(parent, bits, true);
		}
	}
	EndVisibilityChangeBatch();
}
