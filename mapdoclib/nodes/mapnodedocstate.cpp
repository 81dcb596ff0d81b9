// The state a document keeps on its nodes: deleted, clipboard, detached and scope flags, queued notify records and
// the render switches.
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnode.h>

// Keeps document state on a node: plain flags, a doubly linked list of notify records headed by
// m_pNotifyRecords, and a walk up the parents that looks for target references.
void CMapNode::HandleNotify(int32 type)
{
	PostUpdate(type);
}

bool CMapNode::HasNotifyListeners() const
{
	return m_pParent || m_Dependents.Count() || m_Referencers.Count();
}

void CMapNode::SetDeleted(bool deleted)
{
	CMapNodeIterator it;
	for (CMapNode* n = FirstDescendant(it); n; n = NextDescendant(it))
		n->m_bDeleted = deleted;
	m_bDeleted = deleted;
}

void CMapNode::SetInScope(bool inScope)
{
	if (m_bInScope == inScope)
		return;
	m_bInScope = inScope;
	MarkRenderDirty(1);
}

void CMapNode::LinkNotifyRecord(MapNodeNotifyRecord_t* record)
{
	// The record must not be in a list already, because its old links are overwritten here without
	// a look at its neighbours.
	record->m_pNode = this;
	record->m_pPrevOfNode = nullptr;
	record->m_pNextOfNode = m_pNotifyRecords;
	if (m_pNotifyRecords)
		m_pNotifyRecords->m_pPrevOfNode = record;
	m_pNotifyRecords = record;
}

void CMapNode::UnlinkNotifyRecord(MapNodeNotifyRecord_t* record)
{
	// Unlinking clears the record's links, so a second call for the same record changes nothing.
	if (record->m_pPrevOfNode)
		record->m_pPrevOfNode->m_pNextOfNode = record->m_pNextOfNode;
	else if (m_pNotifyRecords == record)
		m_pNotifyRecords = record->m_pNextOfNode;
	if (record->m_pNextOfNode)
		record->m_pNextOfNode->m_pPrevOfNode = record->m_pPrevOfNode;
	record->m_pNode = nullptr;
	record->m_pPrevOfNode = nullptr;
	record->m_pNextOfNode = nullptr;
}

bool CMapNode::IsInsideInstanceTarget(const CMapNode* node, int32 kind)
{
	for (const CMapNode* n = node; n; n = n->GetParent())
	{
		// The world is never tested, while the starting node itself is.
		if (n->IsWorld())
			break;
		if (HasTargetReferences(n, kind))
			return true;
	}
	return false;
}
