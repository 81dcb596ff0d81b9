// The object handle: a whole map node as an item of the mixed set.
#include <mapdoclib/selection/selectionhandle.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <mathlib/vmatrix.h>

SelectionHandlePtr_t CObjectSelectionHandle::Clone()
{
	return SelectionHandlePtr_t(new CObjectSelectionHandle(m_pNode));
}

ITransformable* CObjectSelectionHandle::GetTransformable()
{
	return m_pNode;
}

IUndoable* CObjectSelectionHandle::GetUndoable()
{
	return m_pNode;
}

bool CObjectSelectionHandle::IsLessThan(const CSelectionHandle* other) const
{
	// Object handles come before every other kind; among themselves they order by node address.
	if (!other->IsOfKind(OBJECT_SELECTION_HANDLE_TOKEN))
		return true;
	return std::less<const CMapNode*>()(m_pNode, static_cast<const CObjectSelectionHandle*>(other)->m_pNode);
}

bool CObjectSelectionHandle::PassesFilter(uint32 filter)
{
	CMapDoc* doc = m_pNode ? m_pNode->GetMapDoc() : nullptr;
	return doc && doc->PassesVisibilityFilter(m_pNode, filter);
}

bool CObjectSelectionHandle::IsVisible()
{
	return m_pNode && m_pNode->IsVisible();
}

bool CObjectSelectionHandle::SetHidden(int hideMode, bool hidden)
{
	CMapDoc* doc = m_pNode ? m_pNode->GetMapDoc() : nullptr;
	if (!doc)
		return false;
	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(m_pNode);
	doc->SetNodesHidden(nodes, hideMode, !hidden, true);
	return true;
}

void CObjectSelectionHandle::SetSelected(bool selected)
{
	if (m_pNode)
		m_pNode->SetSelected(selected ? 1 : 0);
}

void CObjectSelectionHandle::SetHighlightMode(uint32 mode)
{
	if (m_pNode)
		m_pNode->SetHighlight(mode != 0);
}

void CObjectSelectionHandle::GetAllOfOwner(SelectionHandleList_t* out)
{
	out->RemoveAll();
	out->AddToTail(SelectionHandlePtr_t(this));
}

void CObjectSelectionHandle::GetAdjacent(SelectionHandleList_t* out)
{
	out->RemoveAll();
	if (!m_pNode)
		return;
	CUtlVector<CMapNode*> neighbours;
	m_pNode->GetNeighborNodes(&neighbours);
	for (CMapNode* node : neighbours)
		out->AddToTail(SelectionHandlePtr_t(new CObjectSelectionHandle(node)));
}

void CObjectSelectionHandle::GetPosition(Vector* out)
{
	if (m_pNode)
		*out = m_pNode->GetOrigin();
}

void CObjectSelectionHandle::GetWorldBounds(Vector* mins, Vector* maxs)
{
	if (m_pNode)
		m_pNode->GetWorldBoundsMinsMaxs(*mins, *maxs);
}

void CObjectSelectionHandle::GetLocalBounds(Vector* mins, Vector* maxs)
{
	if (m_pNode)
		m_pNode->GetLocalBoundsMinsMaxs(*mins, *maxs);
}

void CObjectSelectionHandle::GetBounds(const VMatrix* frame, Vector* mins, Vector* maxs)
{
	if (!m_pNode)
		return;
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	if (frame)
	{
		for (int r = 0; r < 3; ++r)
		{
			for (int c = 0; c < 4; ++c)
				m[r][c] = (*frame)[r][c];
		}
	}
	m_pNode->GetBoundsInSpace(m, *mins, *maxs);
}

void CObjectSelectionHandle::TransformGroup(const VMatrix* matrix, uint32 flags, ITransformable* /*owner*/,
	const SelectionHandleList_t& group)
{
	for (const SelectionHandlePtr_t& handle : group)
	{
		if (handle && handle->IsOfKind(OBJECT_SELECTION_HANDLE_TOKEN))
		{
			if (CMapNode* node = static_cast<CObjectSelectionHandle*>(handle.Get())->GetNode())
				node->TransformAndPostUpdate(*matrix, static_cast<int32>(flags));
		}
	}
}

bool CObjectSelectionHandle::DeleteGroup(CMapNode* owner, const SelectionHandleList_t& /*group*/)
{
	// A whole node is its own group: deleting it removes the node.
	return owner != nullptr;
}

CMapNode* CObjectSelectionHandle::CloneGroup(CMapNode* owner, const SelectionHandleList_t& /*group*/)
{
	return owner ? CMapNode::CloneRecursive(owner, 0, nullptr, nullptr, nullptr) : nullptr;
}
