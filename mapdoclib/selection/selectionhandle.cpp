// The object handle: a whole map node as an item of the mixed set.
#include <mapdoclib/selection/selectionhandle.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <mathlib/vmatrix.h>

// The node is kept by its element handle, whose serial the data model never gives to another element: a handle
// that outlives its node then names nothing instead of a freed object.
CObjectSelectionHandle::CObjectSelectionHandle(CMapNode* node)
	: m_hNode(node ? node->GetHandle() : DMELEMENT_HANDLE_INVALID)
{
}

CMapNode* CObjectSelectionHandle::GetNode() const
{
	if (m_hNode == DMELEMENT_HANDLE_INVALID || !g_pDataModel)
		return nullptr;
	return g_pDataModel->GetElement<CMapNode>(m_hNode);
}

SelectionHandlePtr_t CObjectSelectionHandle::Clone()
{
	// The clone names the same node, alive or not, so that it still compares equal to this handle.
	auto* clone = new CObjectSelectionHandle(nullptr);
	clone->m_hNode = m_hNode;
	return SelectionHandlePtr_t(clone);
}

ITransformable* CObjectSelectionHandle::GetTransformable()
{
	return GetNode();
}

IUndoable* CObjectSelectionHandle::GetUndoable()
{
	return GetNode();
}

bool CObjectSelectionHandle::IsLessThan(const CSelectionHandle* other) const
{
	// Object handles come before every other kind; among themselves they order by the node's element handle, which
	// a handle keeps when its node goes, so an index of handles never changes its order.
	if (!other->IsOfKind(OBJECT_SELECTION_HANDLE_TOKEN))
		return true;
	return m_hNode < static_cast<const CObjectSelectionHandle*>(other)->m_hNode;
}

bool CObjectSelectionHandle::PassesFilter(uint32 filter)
{
	CMapNode* node = GetNode();
	CMapDoc* doc = node ? node->GetMapDoc() : nullptr;
	return doc && doc->PassesVisibilityFilter(node, filter);
}

bool CObjectSelectionHandle::IsVisible()
{
	CMapNode* node = GetNode();
	return node && node->IsVisible();
}

bool CObjectSelectionHandle::SetHidden(int hideMode, bool hidden)
{
	CMapNode* node = GetNode();
	CMapDoc* doc = node ? node->GetMapDoc() : nullptr;
	if (!doc)
		return false;
	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(node);
	doc->SetNodesHidden(nodes, hideMode, !hidden, true);
	return true;
}

void CObjectSelectionHandle::SetSelected(bool selected)
{
	CMapNode* node = GetNode();
	if (node)
		node->SetSelected(selected ? 1 : 0);
}

void CObjectSelectionHandle::SetHighlightMode(uint32 mode)
{
	CMapNode* node = GetNode();
	if (node)
		node->SetHighlight(mode != 0);
}

void CObjectSelectionHandle::GetAllOfOwner(SelectionHandleList_t* out)
{
	out->RemoveAll();
	out->AddToTail(SelectionHandlePtr_t(this));
}

void CObjectSelectionHandle::GetAdjacent(SelectionHandleList_t* out)
{
	CMapNode* node = GetNode();
	out->RemoveAll();
	if (!node)
		return;
	CUtlVector<CMapNode*> neighbours;
	node->GetNeighborNodes(&neighbours);
	for (CMapNode* neighbour : neighbours)
		out->AddToTail(SelectionHandlePtr_t(new CObjectSelectionHandle(neighbour)));
}

void CObjectSelectionHandle::GetPosition(Vector* out)
{
	CMapNode* node = GetNode();
	if (node)
		*out = node->GetOrigin();
}

void CObjectSelectionHandle::GetWorldBounds(Vector* mins, Vector* maxs)
{
	CMapNode* node = GetNode();
	if (node)
		node->GetWorldBoundsMinsMaxs(*mins, *maxs);
}

void CObjectSelectionHandle::GetLocalBounds(Vector* mins, Vector* maxs)
{
	CMapNode* node = GetNode();
	if (node)
		node->GetLocalBoundsMinsMaxs(*mins, *maxs);
}

void CObjectSelectionHandle::GetBounds(const VMatrix* frame, Vector* mins, Vector* maxs)
{
	CMapNode* node = GetNode();
	if (!node)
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
	node->GetBoundsInSpace(m, *mins, *maxs);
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
