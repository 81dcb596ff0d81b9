// The edge selection of mesh nodes and its stored form.
#include <mapdoclib/selection/polyedgeselectionset.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/meshtransformationbaseline.h>
#include "componentsetops.h"
#include <mapdoclib/selection/selectionsetimpl.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vmatrix.h>
#include <plinth0/utlstring.h>

#include <algorithm>
#include <cfloat>

using ComponentSetOps::FramedMatrix;

IMPLEMENT_ELEMENT_FACTORY_LIST(CEdgeSelectionSetDataElement, CEdgeSelectionSetDataElement, CSelectionSetDataElement, 0)

int CPolyEdgeSelectionSet::s_nKind = static_cast<int>(POLY_EDGE_SELECTION_SET_KIND);

namespace
{
CMapMesh* MeshOf(const CMeshEdge& item)
{
	return item.m_pNode ? ComponentSetMesh(static_cast<CMapNode*>(item.m_pNode)) : nullptr;
}

} // namespace

CPolyEdgeSelectionSet::CPolyEdgeSelectionSet(CSelection* owner) : CSelectionSet<CMeshEdge>(owner)
{
	m_nElementType = SELECTION_ELEMENT_EDGES;
}

ISelectionSet* CPolyEdgeSelectionSet::CreateEmptyCopy()
{
	auto* copy = new CPolyEdgeSelectionSet(nullptr);
	copy->m_nElementType = m_nElementType;
	return copy;
}

// ---- Grouping and selecting by mesh -----------------------------------------------------------------------------

void CPolyEdgeSelectionSet::GroupEdgesByMesh(int kind, CUtlVector<CUtlVector<EdgeHandle_t>>& edges,
	CUtlVector<CMapMesh*>& meshes) const
{
	edges.RemoveAll();
	meshes.RemoveAll();
	for (const CMeshEdge& item : m_Items)
	{
		CMapMesh* mesh = MeshOf(item);
		if (!mesh || !item.IsValid())
			continue;
		if (kind != 0 && mesh->GetMesh().IsOpenEdge(item.m_hComponent) != (kind == 1))
			continue;
		int group = meshes.Find(mesh);
		if (group < 0)
		{
			group = meshes.AddToTail(mesh);
			edges.AddToTail();
		}
		edges[group].AddToTail(item.m_hComponent);
	}
}

bool CPolyEdgeSelectionSet::SelectEdgeHandles(CMapMesh* mesh, const CUtlVector<EdgeHandle_t>& edges, SelectionMode_t mode)
{
	if (!mesh)
		return false;
	CUtlVector<CMeshEdge> items;
	items.EnsureCapacity(edges.Count());
	for (const EdgeHandle_t& edge : edges)
	{
		const CMeshEdge item(mesh, edge);
		if (item.IsValid())
			items.AddToTail(item);
	}
	return SetItems(items, mode, 0);
}

int CPolyEdgeSelectionSet::ClassifyEdgeSelection() const
{
	CUtlVector<CUtlVector<EdgeHandle_t>> edges;
	CUtlVector<CMapMesh*> meshes;
	GroupEdgesByMesh(0, edges, meshes);
	int code = 0;
	CUtlVector<EdgeHandle_t> ordered;
	for (int m = 0; m < meshes.Count(); ++m)
	{
		ordered.SetCount(edges[m].Count());
		const int shape = meshes[m]->GetMesh().OrderEdgesAsPathOrLoop(edges[m].Base(), edges[m].Count(), ordered.Base());
		if (m == 0)
			code = shape;
		else if (shape != 0 || code != 0)
			return 1;
	}
	return code;
}

bool CPolyEdgeSelectionSet::SelectAllEdgesOfNode(CMapNode* node, SelectionMode_t mode)
{
	if (!node)
		return false;
	bool changed = false;
	if (CMapMesh* mesh = ComponentSetMesh(node))
	{
		PolygonMeshHandleList_t all;
		mesh->GetMesh().GetAllEdges(all);
		changed = SelectEdgeHandles(mesh, all, mode);
	}
	CUtlVector<CMapNode*> children;
	node->GetChildren(&children);
	for (CMapNode* child : children)
		changed = SelectAllEdgesOfNode(child, mode) || changed;
	return changed;
}

bool CPolyEdgeSelectionSet::SelectObjects(const CUtlVector<CMapNode*>& nodes, SelectionMode_t mode)
{
	AddRef();
	bool changed = false;
	if (mode == SELECTION_MODE_REPLACE)
	{
		if (!IsEmpty())
		{
			RemoveAll();
			changed = true;
		}
		mode = SELECTION_MODE_ADD;
	}
	for (CMapNode* node : nodes)
		changed = SelectAllEdgesOfNode(node, mode) || changed;
	Release();
	return changed;
}

bool CPolyEdgeSelectionSet::SelectFromSet(ISelectionSet* other, SelectionMode_t mode, uint32 flags)
{
	if (!other || *other->GetSelectionKind() != s_nKind)
		return false;
	return SetItems(static_cast<CPolyEdgeSelectionSet*>(other)->GetItems(), mode, flags);
}

namespace
{
const void* EdgeList(const CMapMesh* mesh)
{
	return &mesh->GetMesh().GetTopology().m_HalfEdges;
}
} // namespace

void CPolyEdgeSelectionSet::ReplaceObject(CMapNode* oldNode, CMapNode* newNode)
{
	ComponentSetOps::MoveItemsToObject(*this, oldNode, newNode,
		[this](CMapMesh* mesh, const CUtlVector<EdgeHandle_t>& edges, SelectionMode_t mode) {
			return SelectEdgeHandles(mesh, edges, mode);
		},
		EdgeList);
}

void CPolyEdgeSelectionSet::AddClonedItems(ISelectionSet* other, CMapNode* node, CMapNode* clone)
{
	ComponentSetOps::AddItemsOfClone(*this, other, node, clone,
		[this](CMapMesh* mesh, const CUtlVector<EdgeHandle_t>& edges, SelectionMode_t mode) {
			return SelectEdgeHandles(mesh, edges, mode);
		},
		EdgeList);
}

bool CPolyEdgeSelectionSet::ContainsItemsOfObject(CMapNode* node)
{
	if (!ComponentSetMesh(node))
		return false;
	for (const CMeshEdge& item : m_Items)
	{
		if (static_cast<CMapNode*>(item.m_pNode) == node)
			return true;
	}
	return false;
}

void CPolyEdgeSelectionSet::SetActive(bool /*active*/)
{
	RemoveInvalidItems();
}

void CPolyEdgeSelectionSet::GetItemObjects(CUtlVector<CMapNode*>* out)
{
	out->RemoveAll();
	for (const CMeshEdge& item : m_Items)
		out->AddToTail(ComponentItemNode(item));
}

// ---- Bounds and positions ---------------------------------------------------------------------------------------

void CPolyEdgeSelectionSet::GetBounds(const VMatrix* frame, Vector* mins, Vector* maxs)
{
	// The running box starts from what the caller passes.
	Vector lo = mins ? *mins : Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	Vector hi = maxs ? *maxs : Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	CUtlVector<CUtlVector<EdgeHandle_t>> edges;
	CUtlVector<CMapMesh*> meshes;
	GroupEdgesByMesh(0, edges, meshes);
	for (int m = 0; m < meshes.Count(); ++m)
	{
		matrix3x4_t local;
		meshes[m]->GetLocalMatrix(local);
		const matrix3x4_t w = FramedMatrix(frame, local);
		for (const EdgeHandle_t& edge : edges[m])
		{
			Vector ends[2];
			meshes[m]->GetMesh().GetEdgeEndPoints(edge, w, ends[0], ends[1]);
			for (const Vector& p : ends)
			{
				lo = Vector(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
				hi = Vector(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
			}
		}
	}
	if (mins)
		*mins = lo;
	if (maxs)
		*maxs = hi;
}

void CPolyEdgeSelectionSet::ComputeBounds(BoundingBox_t* out)
{
	if (!out)
		return;
	out->Clear();
	GetBounds(nullptr, &out->m_vMinBounds, &out->m_vMaxBounds);
}

void CPolyEdgeSelectionSet::GetDefaultPivot(Vector* out)
{
	BoundingBox_t box;
	ComputeBounds(&box);
	*out = box.IsValid() ? (box.m_vMinBounds + box.m_vMaxBounds) * 0.5f : Vector(0.0f, 0.0f, 0.0f);
}

void CPolyEdgeSelectionSet::GetItemPosition(int index, Vector* out)
{
	*out = Vector(0.0f, 0.0f, 0.0f);
	if (index < 0 || index >= m_Items.Count() || !m_Items[index].IsValid())
		return;
	matrix3x4_t local;
	m_Items[index].m_pNode->GetLocalMatrix(local);
	Vector a, b;
	m_Items[index].m_pNode->GetMesh().GetEdgeEndPoints(m_Items[index].m_hComponent, local, a, b);
	*out = (a + b) * 0.5f;
}

// ---- Transformation baseline ------------------------------------------------------------------------------------

ITransformationBaseline* CPolyEdgeSelectionSet::CreateTransformationBaseline()
{
	CUtlVector<CMapNode*> nodes;
	CollectItemNodes(m_Items, nodes);
	return new CMeshTransformationBaseline(this, nodes, m_vPivot);
}

void CPolyEdgeSelectionSet::RestoreTransformationBaseline(ITransformationBaseline* baseline)
{
	auto* meshes = dynamic_cast<CMeshTransformationBaseline*>(baseline);
	if (!meshes)
		return;
	SetPivot(meshes->GetPivot());
	if (meshes->GetOwner() != this)
		return;
	CUtlVector<CMapNode*> nodes;
	CollectItemNodes(m_Items, nodes);
	if (nodes.Count() == meshes->GetMeshCount())
	{
		for (int i = 0; i < nodes.Count(); ++i)
		{
			if (CMapMesh* mesh = ComponentSetMesh(nodes[i]))
				mesh->SetMesh(meshes->GetMesh(i));
		}
	}
	RecomputeBounds();
}

// ---- State, kind, item hooks ------------------------------------------------------------------------------------

ISelectionState* CPolyEdgeSelectionSet::CreateSelectionState()
{
	auto* state = new CSelectionSetState<CMeshEdge>;
	state->m_Items = m_Items;
	state->m_pSet = this;
	state->m_vPivot = m_vPivot;
	return state;
}

void CPolyEdgeSelectionSet::RestoreSelectionState(ISelectionState* state)
{
	auto* saved = dynamic_cast<CSelectionSetState<CMeshEdge>*>(state);
	if (!saved)
		return;
	SetItems(saved->m_Items, SELECTION_MODE_REPLACE, 0);
	SetPivot(saved->m_vPivot);
}

void CPolyEdgeSelectionSet::Describe(CUtlString* out)
{
	if (m_Items.Count() == 1)
	{
		out->Set("1 edge");
		return;
	}
	switch (ClassifyEdgeSelection())
	{
	case EDGECHAIN_PATH:
		out->Format("%d edges (list)", m_Items.Count());
		break;
	case EDGECHAIN_LOOP:
		out->Format("%d edges (loop)", m_Items.Count());
		break;
	case EDGECHAIN_BRANCHED:
		out->Format("%d edges (tree)", m_Items.Count());
		break;
	default:
		out->Format("%d edges", m_Items.Count());
		break;
	}
}

bool CPolyEdgeSelectionSet::IsItemValid(const CMeshEdge& item)
{
	return item.IsValid() && static_cast<CMapNode*>(item.m_pNode)->GetParent() != nullptr &&
		item.m_pNode->AllowsComponentEditing();
}

bool CPolyEdgeSelectionSet::IsItemVisible(const CMeshEdge& item)
{
	return item.m_pNode && item.m_pNode->GetMesh().IsEdgeVisible(item.m_hComponent, 3);
}

bool CPolyEdgeSelectionSet::IsItemOfObject(const CMeshEdge& item, CMapNode* node)
{
	return ComponentItemNode(item) == node;
}

bool CPolyEdgeSelectionSet::IsItemInWorld(CMapNode* world, const CMeshEdge& item)
{
	CMapNode* node = ComponentItemNode(item);
	return node && static_cast<CMapNode*>(node->GetWorldIncludingSelf()) == world;
}

void CPolyEdgeSelectionSet::AssignItems(const CUtlVector<CMeshEdge>& items)
{
	m_Items = items;
	RebuildIndex();
}

// ---- Stored form ------------------------------------------------------------------------------------------------

CSelectionSetDataElement* CPolyEdgeSelectionSet::CreateDataElement(DmFileHandle_t file)
{
	if (!g_pDataModel)
		return nullptr;
	const DmElementHandle_t handle =
		g_pDataModel->CreateElement("CEdgeSelectionSetDataElement", "edgeSelectionSetData", file);
	auto* element = g_pDataModel->GetElement<CEdgeSelectionSetDataElement>(handle);
	if (!element)
		return nullptr;
	StoreComponentItems(*this, m_Items, element->m_Edges, element->m_Meshes);
	return element;
}

void CPolyEdgeSelectionSet::LoadFromDataElement(CSelectionSetDataElement* element)
{
	if (auto* edges = dynamic_cast<CEdgeSelectionSetDataElement*>(element))
		edges->ApplyToSelectionSet(this);
}

void CEdgeSelectionSetDataElement::OnConstruction()
{
	AddExternalAttribute("edges", AT_INT_ARRAY, &m_Edges);
	CDmAttribute* meshes = AddExternalAttribute("meshes", AT_ELEMENT_ARRAY, &m_Meshes);
	if (meshes && g_pDataModel && g_pDataModel->HasElementFactory("CMapMesh"))
		meshes->SetElementTypeSymbol(g_pDataModel->GetSymbol("CMapMesh"));
}

ISelectionSet* CEdgeSelectionSetDataElement::CreateSelectionSet()
{
	auto* set = new CPolyEdgeSelectionSet(nullptr);
	ApplyToSelectionSet(set);
	return set;
}

void CEdgeSelectionSetDataElement::ApplyToSelectionSet(CPolyEdgeSelectionSet* set)
{
	CUtlVector<CMeshEdge> items;
	if (set && LoadComponentItems(
			   m_Edges, m_Meshes, [](CMapMesh* mesh) { return &mesh->GetMesh().GetTopology().m_HalfEdges; }, items))
		set->AssignItems(items);
}
