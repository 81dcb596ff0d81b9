// The document's cordons and the cordon rule of node visibility.
#include <mapdoclib/document/cordonmgr.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocevents.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapnodeevents.h>

// Keeps the list of a document's cordons and decides whether a node lies inside them. Changes go
// through Post, which sends an event to the document, if there is one, and sets m_bChanged.
// SetDocument listens on the document's dispatcher, and the destructor takes that listener off
// again, so the dispatcher has to live until then.
CCordonMgr::~CCordonMgr()
{
	ReleaseDispatcher();
}

void CCordonMgr::ReleaseDispatcher()
{
	if (m_pDispatcher)
		m_pDispatcher->RemoveListener<EventMapNodeReparented_t>(&CCordonMgr::OnNodeReparented, this);
	m_pDispatcher = nullptr;
}

void CCordonMgr::SetDocument(CMapDoc* doc)
{
	// Must come before the switch, or the listener would stay on the former document's dispatcher.
	ReleaseDispatcher();
	m_pDoc = doc;
	if (doc && GetGlobalToolEventDispatcher())
	{
		m_pDispatcher = doc->GetToolEventDispatcher();
		m_pDispatcher->AddListener<EventMapNodeReparented_t>(&CCordonMgr::OnNodeReparented, this);
	}
}

void CCordonMgr::OnNodeReparented(void* /*context*/, const EventMapNodeReparented_t* /*event*/)
{
	// Reparented cordons and groups are looked at, but no state changes.
}

void CCordonMgr::Post(CMapNode* cordon, int change)
{
	if (m_pDoc)
	{
		EventCordonChange_t event;
		event.m_pCordon = cordon;
		event.m_nChange = change;
		m_pDoc->PostEvent(event);
	}
	m_bChanged = true;
}

void CCordonMgr::AddCordon(CMapNode* cordon, IMapCordon* shape)
{
	if (!cordon)
		return;
	bool listed = false;
	for (const Cordon_t& entry : m_Cordons)
		listed = listed || entry.m_pNode == cordon;
	// A cordon already listed keeps its first shape, but the event below is still posted.
	if (!listed)
		m_Cordons.AddToTail(Cordon_t{cordon, shape});
	if (!cordon->IsDetachedFromDocument() && cordon->GetWorld())
		Post(cordon, 0);
}

void CCordonMgr::RemoveCordon(CMapNode* cordon)
{
	for (int i = 0; i < m_Cordons.Count(); ++i)
	{
		if (m_Cordons[i].m_pNode == cordon)
		{
			m_Cordons.Remove(i);
			break;
		}
	}
	// Posted even for a cordon that was not listed or is already detached.
	if (cordon)
		Post(cordon, 1);
}

void CCordonMgr::NotifyCordonChanged(CMapNode* cordon, int change)
{
	if (!cordon)
		return;
	// Change 1 is what RemoveCordon posts, and it passes for a cordon outside the world; other
	// changes need one that is in it.
	if (change != 1 && (cordon->IsDetachedFromDocument() || !cordon->GetWorld()))
		return;
	Post(cordon, change);
}

bool CCordonMgr::AreCordonsVisible() const
{
	CMapRootElement* root = m_pDoc ? m_pDoc->GetRootElement() : nullptr;
	return root && root->m_bCordonsVisible;
}

bool CCordonMgr::IsInsideCordons(const CMapNode* node) const
{
	CMapRootElement* root = m_pDoc ? m_pDoc->GetRootElement() : nullptr;
	// With cordoning off or no cordons, everything counts as inside.
	if (!root || !root->m_bIsCordoning || !m_Cordons.Count())
		return true;
	if (!node->IsNotGroup())
		return true;
	for (const Cordon_t& entry : m_Cordons)
	{
		// One visible cordon around the node is enough. If all are hidden, every node that gets
		// this far is outside.
		if (entry.m_pNode->IsVisible() && entry.m_pShape && entry.m_pShape->ContainsNode(node))
			return true;
	}
	return false;
}
