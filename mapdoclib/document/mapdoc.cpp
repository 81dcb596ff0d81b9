// The document's operations as node code calls them: each queues or records what it is given.
#include <mapdoclib/document/mapdoc.h>

#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>

namespace
{
CUtlVector<CMapDoc*>& LiveDocuments()
{
	static CUtlVector<CMapDoc*> s_Documents;
	return s_Documents;
}
} // namespace

CMapDoc::CMapDoc(int helperMode) : m_nHelperMode(helperMode)
{
	LiveDocuments().AddToTail(this);
}

CMapDoc::~CMapDoc()
{
	LiveDocuments().FindAndRemove(this);
	if (m_pWorld && m_pWorld->GetStoredMapDoc() == this)
		m_pWorld->SetMapDoc(nullptr);
}

void CMapDoc::SetWorld(CMapWorld* world)
{
	m_pWorld = world;
	if (world)
		world->SetMapDoc(this);
}

void CMapDoc::AddNodeToNotifyList(CMapNode* node, int type)
{
	if (!node || node->IsRenderSuspended() || node->GetMapDoc(true) != this)
		return;
	m_NotifyList.AddToTail(QueuedNotify_t{node, type});
}

void CMapDoc::RecordChangedBounds(const BoundingBox_t& box)
{
	if (m_bCollectChangedBounds && box.IsValid())
		m_ChangedBounds.AddToTail(box);
}

void CMapDoc::UpdateNodeBounds(CMapNode* node, const BoundingBox_t& oldBounds, const BoundingBox_t& newBounds,
	bool force)
{
	// The spatial index belongs to the full document; here only the change record is kept.
	if (!node || m_bBoundsIndexSuspended || node->IsEditorOnly())
		return;
	if (!force && oldBounds.IsEqualTolerance(newBounds, 1.0f / 32.0f))
		return;
	RecordChangedBounds(newBounds);
}

void CMapDoc::QueueDependentsUpdate(CMapNode* node, int kind)
{
	if (!node || m_bBulkUpdate)
		return;
	if (node->GetDependentCount() == 0 && node->GetReferencers().Count() == 0)
		return;
	if (kind == 1)
	{
		CMapNode::NotifyDependents(node, kind);
		return;
	}
	for (const QueuedDependentsUpdate_t& queued : m_QueuedDependents)
	{
		if (queued.m_pNode == node && queued.m_nKind == kind)
			return;
	}
	m_QueuedDependents.AddToTail(QueuedDependentsUpdate_t{node, kind});
}

void CMapDoc::RefreshNodeState(CMapNode* /*node*/)
{
	// Nothing is hidden and no edit scope is open until the selection and visibility code lands.
}

void CMapDoc::RefreshNodeStateRecursive(CMapNode* /*node*/) {}

void CMapDoc::UpdateAutoVisGroupsForNode(CMapNode* /*node*/) {}

bool CMapDoc::MarkProceduralObjectDirty(CMapNode* node)
{
	if (!node || node->GetProceduralPass() < 0)
		return false;
	m_ProceduralQueue.AddToTail(node);
	node->SetProceduralUpdateQueued(true);
	return true;
}

void CMapDoc::NotifyNodePhysicsChanged(CMapNode* /*node*/, uint32 /*flags*/) {}

void CMapDoc::NotifyDetailPropsOfNode(CMapNode* /*node*/) {}

void CMapDoc::SetNodeInstancePathPresence(CMapNode* /*node*/, const CUtlVector<CMapInstancePath>& /*paths*/,
	bool /*present*/)
{
}

void CMapDoc::PostLoadProgress(int /*kind*/, float /*fraction*/)
{
	++m_nLoadProgressPosts;
}

void CMapDoc::MarkModified()
{
	m_bModified = true;
}

void CMapDoc::ClearQueues()
{
	m_NotifyList.RemoveAll();
	m_QueuedDependents.RemoveAll();
	m_ChangedBounds.RemoveAll();
	m_ProceduralQueue.RemoveAll();
}

CMapDoc* CMapDoc::FindByRootElement(const CDmElement* root)
{
	if (!root)
		return nullptr;
	for (CMapDoc* doc : LiveDocuments())
	{
		if (doc->m_pRootElement == root)
			return doc;
	}
	return nullptr;
}

void MarkOwningDocumentModified(CDmElement* rootElement)
{
	CMapDoc* doc = CMapDoc::FindByRootElement(rootElement);
	if (doc && !doc->IsModificationBlocked())
		doc->MarkModified();
}
