// The map-aware recording rules of the document's histories and the process-wide active history.
#include <mapdoclib/document/history.h>

#include "noderootelement.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocevents.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/nodes/mapnode.h>

namespace
{
// Null means that no map's history is chosen, and GetActiveHistory then answers with the default
// one.
CHistory* g_pActiveHistory = nullptr;

CMapNode* AsNode(IUndoable* object)
{
	return dynamic_cast<CMapNode*>(object);
}

CHistory* CreateRootHistory(int depth)
{
	return new CHistory(0, depth);
}

void DestroyRootHistory(CHistory* history)
{
	// Cleared before the delete, so that GetActiveHistory falls back to the default history
	// instead of returning a freed one. No event is posted for this change.
	if (g_pActiveHistory == history)
		g_pActiveHistory = nullptr;
	delete history;
}

void PartnerRootHistories(CHistory* primary, CHistory* secondary)
{
	primary->SetOpposite(true, secondary);
	secondary->SetOpposite(false, primary);
}

template <typename T>
void PostGlobal(const T& payload)
{
	CGlobalToolEventDispatcher* global = GetGlobalToolEventDispatcher();
	// While suppression is above zero the event is dropped, not kept for later.
	if (global && global->m_nSuppression <= 0)
		global->m_Dispatcher.DispatchEvent(&payload);
}
} // namespace

CHistory* GetDefaultHistory()
{
	static CHistory s_Default(2, 50);
	return &s_Default;
}

CHistory* GetActiveHistory()
{
	return g_pActiveHistory ? g_pActiveHistory : GetDefaultHistory();
}

void SetActiveHistory(CHistory* history)
{
	// Stored before the event goes out, so a listener that asks for the active history gets the
	// new one. The event carries the argument as given, which may be null.
	g_pActiveHistory = history;
	EventActiveHistoryChanged_t event;
	event.m_pHistory = history;
	PostGlobal(event);
}

void InstallMapHistoryHooks()
{
	MapRootHistoryHooks_t hooks;
	hooks.m_pfnCreate = &CreateRootHistory;
	hooks.m_pfnDestroy = &DestroyRootHistory;
	hooks.m_pfnPartner = &PartnerRootHistories;
	SetMapRootHistoryHooks(hooks);
}

// Objects that are no map node, and nodes without a root element, count as this history's own. A
// node with a root belongs here only if this is the root's primary or partner history, so the
// default history refuses it.
bool CHistory::BelongsToOtherMap(IUndoable* object) const
{
	CMapNode* node = AsNode(object);
	if (!node)
		return false;
	CMapRootElement* root = RootElementOfNodesMap(node);
	return root && root->GetPrimaryHistory() != this && root->GetPartnerHistory() != this;
}

// Records the object, then climbs for as long as the node just recorded is a locator. For a
// locator A under a locator B under a plain node C, it records A, B and C and stops there.
void CHistory::MarkModified(IUndoable* object, int children)
{
	while (object)
	{
		if (!IsRecording() || GetPauseFlag() != 0)
		{
			object->MarkUndoableModified();
			return;
		}
		if (BelongsToOtherMap(object))
			return;
		RecordModified(object);
		CMapNode* node = AsNode(object);
		if (!node)
			return;
		if (children == 1)
		{
			for (int i = 0; i < node->GetChildCount(); ++i)
			{
				CMapNode* child = node->GetChild(i);
				// A world among the children is skipped together with everything below it.
				if (child && !child->IsWorld())
					MarkModified(child, 1);
			}
		}
		if (!node->IsLocator())
			return;
		object = node->GetParent();
		// Ancestors are recorded alone, without their other children.
		children = 0;
	}
}

void CHistory::MarkModifiedList(const CUtlVector<CMapNode*>& nodes, int children)
{
	for (CMapNode* node : nodes)
		MarkModified(node, children);
}

void CHistory::MarkCreated(IUndoable* object, int descendants)
{
	if (!object)
		return;
	if (!IsRecording() || GetPauseFlag() != 0)
	{
		object->MarkUndoableModified();
		return;
	}
	if (BelongsToOtherMap(object))
		return;
	RecordCreated(object);
	CMapNode* node = AsNode(object);
	if (descendants == 1 && node)
	{
		CMapNodeIterator it;
		// Only the top object was checked for its map; its descendants at every level are recorded
		// unchecked.
		for (CMapNode* n = node->FirstDescendant(it); n; n = CMapNode::NextDescendant(it))
			RecordCreated(n);
	}
}

int CHistory::AddUndoElement(IUndoable* object)
{
	if (!object)
		return 0;
	if (!IsRecording() || GetPauseFlag() != 0)
	{
		object->MarkUndoableModified();
		return 0;
	}
	if (BelongsToOtherMap(object))
		return 0;
	CMapNode* node = AsNode(object);
	if (node && node->IsLocator() && node->GetParent())
	{
		CMapNode* parent = node->GetParent();
		// A parent from another map is left unrecorded, yet the object itself is still added.
		if (!BelongsToOtherMap(parent))
		{
			RecordModified(parent);
			if (parent->IsLocator() && parent->GetParent())
				MarkModified(parent->GetParent(), 0);
		}
	}
	return CUndoHistory::AddUndoElement(object);
}

void CHistory::BeginNamedChange(IUndoable* object, const char* name)
{
	if (!IsRecording() || IsOpeningGroup())
		return;
	// When no group opens, nothing is recorded and no prompt is shown.
	if (!BeginGroup(name))
		return;
	if (object)
		RecordModified(object);
	EventStatusBarPrompt_t event;
	event.m_pszText = name;
	event.m_nValue = 0;
	PostGlobal(event);
}
