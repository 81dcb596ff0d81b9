// The vertex selection of mesh nodes and its stored form.
#include <mapdoclib/selection/polyvertexselectionset.h>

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
using ComponentSetOps::TopRows;

IMPLEMENT_ELEMENT_FACTORY_LIST(CVertexSelectionSetDataElement, CVertexSelectionSetDataElement, CSelectionSetDataElement, 0)

int CPolyVertexSelectionSet::s_nKind = static_cast<int>(POLY_VERTEX_SELECTION_SET_KIND);

namespace
{
CMapMesh* MeshOf(const CMeshVertex& item)
{
	return item.m_pNode ? ComponentSetMesh(static_cast<CMapNode*>(item.m_pNode)) : nullptr;
}

} // namespace

CPolyVertexSelectionSet::CPolyVertexSelectionSet(CSelection* owner) : CSelectionSet<CMeshVertex>(owner)
{
	m_nElementType = SELECTION_ELEMENT_VERTICES;
}

ISelectionSet* CPolyVertexSelectionSet::CreateEmptyCopy()
{
	auto* copy = new CPolyVertexSelectionSet(nullptr);
	copy->m_nElementType = m_nElementType;
	return copy;
}

// ---- Grouping and selecting by mesh -----------------------------------------------------------------------------

void CPolyVertexSelectionSet::GroupVerticesByMesh(CUtlVector<CUtlVector<VertexHandle_t>>& vertices,
	CUtlVector<CMapMesh*>& meshes, CUtlVector<CUtlVector<int>>* itemIndices) const
{
	vertices.RemoveAll();
	meshes.RemoveAll();
	if (itemIndices)
		itemIndices->RemoveAll();
	for (int i = 0; i < m_Items.Count(); ++i)
	{
		CMapMesh* mesh = MeshOf(m_Items[i]);
		if (!mesh || !m_Items[i].IsValid())
			continue;
		int group = meshes.Find(mesh);
		if (group < 0)
		{
			group = meshes.AddToTail(mesh);
			vertices.AddToTail();
			if (itemIndices)
				itemIndices->AddToTail();
		}
		vertices[group].AddToTail(m_Items[i].m_hComponent);
		if (itemIndices)
			(*itemIndices)[group].AddToTail(i);
	}
}

bool CPolyVertexSelectionSet::SelectVertexHandles(CMapMesh* mesh, const CUtlVector<VertexHandle_t>& vertices,
	SelectionMode_t mode)
{
	if (!mesh)
		return false;
	CUtlVector<CMeshVertex> items;
	items.EnsureCapacity(vertices.Count());
	for (const VertexHandle_t& vertex : vertices)
	{
		const CMeshVertex item(mesh, vertex);
		if (item.IsValid())
			items.AddToTail(item);
	}
	return SetItems(items, mode, 0);
}

bool CPolyVertexSelectionSet::SelectAllVerticesOfNode(CMapNode* node, SelectionMode_t mode)
{
	if (!node)
		return false;
	bool changed = false;
	if (CMapMesh* mesh = ComponentSetMesh(node))
	{
		PolygonMeshHandleList_t all;
		mesh->GetMesh().GetTopology().GetAllVertices(all);
		changed = SelectVertexHandles(mesh, all, mode);
	}
	CUtlVector<CMapNode*> children;
	node->GetChildren(&children);
	for (CMapNode* child : children)
		changed = SelectAllVerticesOfNode(child, mode) || changed;
	return changed;
}

bool CPolyVertexSelectionSet::SelectObjects(const CUtlVector<CMapNode*>& nodes, SelectionMode_t mode)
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
		changed = SelectAllVerticesOfNode(node, mode) || changed;
	Release();
	return changed;
}

bool CPolyVertexSelectionSet::SelectFromSet(ISelectionSet* other, SelectionMode_t mode, uint32 flags)
{
	if (!other || *other->GetSelectionKind() != s_nKind)
		return false;
	return SetItems(static_cast<CPolyVertexSelectionSet*>(other)->GetItems(), mode, flags);
}

void CPolyVertexSelectionSet::GrowSelection()
{
	CUtlVector<CUtlVector<VertexHandle_t>> vertices;
	CUtlVector<CMapMesh*> meshes;
	GroupVerticesByMesh(vertices, meshes);
	AddRef();
	for (int m = 0; m < meshes.Count(); ++m)
	{
		for (const VertexHandle_t& vertex : vertices[m])
		{
			PolygonMeshHandleList_t neighbours;
			meshes[m]->GetMesh().GetTopology().GetVertexNeighbors(vertex, neighbours);
			SelectVertexHandles(meshes[m], neighbours, SELECTION_MODE_ADD);
		}
	}
	Release();
}

void CPolyVertexSelectionSet::SelectConnected()
{
	CUtlVector<CUtlVector<VertexHandle_t>> vertices;
	CUtlVector<CMapMesh*> meshes;
	GroupVerticesByMesh(vertices, meshes);
	if (meshes.Count() == 0)
		return;
	AddRef();
	for (int m = 0; m < meshes.Count(); ++m)
	{
		const CHalfEdgeMesh& topology = meshes[m]->GetMesh().GetTopology();
		CUtlVector<VertexHandle_t> work(vertices[m]);
		PolygonMeshHandleList_t neighbours;
		for (int i = 0; i < work.Count(); ++i)
		{
			topology.GetVertexNeighbors(work[i], neighbours);
			for (const VertexHandle_t& neighbour : neighbours)
			{
				if (work.Find(neighbour) < 0)
					work.AddToTail(neighbour);
			}
		}
		SelectVertexHandles(meshes[m], work, SELECTION_MODE_ADD);
	}
	Release();
}

void CPolyVertexSelectionSet::ShrinkSelection()
{
	CUtlVector<CUtlVector<VertexHandle_t>> vertices;
	CUtlVector<CMapMesh*> meshes;
	GroupVerticesByMesh(vertices, meshes);
	AddRef();
	for (int m = 0; m < meshes.Count(); ++m)
	{
		const CHalfEdgeMesh& topology = meshes[m]->GetMesh().GetTopology();
		CUtlVector<VertexHandle_t> border;
		PolygonMeshHandleList_t neighbours;
		for (const VertexHandle_t& vertex : vertices[m])
		{
			topology.GetVertexNeighbors(vertex, neighbours);
			for (const VertexHandle_t& neighbour : neighbours)
			{
				if (!ContainsItem(CMeshVertex(meshes[m], neighbour)))
				{
					if (border.Find(vertex) < 0)
						border.AddToTail(vertex);
					break;
				}
			}
		}
		if (border.Count() < vertices[m].Count())
			SelectVertexHandles(meshes[m], border, SELECTION_MODE_REMOVE);
	}
	Release();
}

void CPolyVertexSelectionSet::SelectLoop(SelectionMode_t mode)
{
	CUtlVector<CUtlVector<VertexHandle_t>> vertices;
	CUtlVector<CMapMesh*> meshes;
	GroupVerticesByMesh(vertices, meshes);
	AddRef();
	for (int m = 0; m < meshes.Count(); ++m)
	{
		const CDravikPolyMesh& mesh = meshes[m]->GetMesh();
		// Every edge whose two ends are both selected leads the way.
		PolygonMeshHandleList_t joining, loops, loopVertices;
		for (int i = 0; i < vertices[m].Count(); ++i)
		{
			for (int j = i; j < vertices[m].Count(); ++j)
			{
				const EdgeHandle_t edge = mesh.FindEdgeBetweenVertices(vertices[m][i], vertices[m][j]);
				if (mesh.GetTopology().IsHalfEdgeValid(edge))
					joining.AddToTail(edge);
			}
		}
		mesh.FindEdgeLoops(joining, loops);
		mesh.ConvertEdgesToVertices(loops.Base(), loops.Count(), loopVertices);
		SelectVertexHandles(meshes[m], loopVertices, mode);
	}
	Release();
}

namespace
{
const void* VertexList(const CMapMesh* mesh)
{
	return &mesh->GetMesh().GetTopology().m_Vertices;
}
} // namespace

void CPolyVertexSelectionSet::ReplaceObject(CMapNode* oldNode, CMapNode* newNode)
{
	ComponentSetOps::MoveItemsToObject(*this, oldNode, newNode,
		[this](CMapMesh* mesh, const CUtlVector<VertexHandle_t>& vertices, SelectionMode_t mode) {
			return SelectVertexHandles(mesh, vertices, mode);
		},
		VertexList);
}

void CPolyVertexSelectionSet::AddClonedItems(ISelectionSet* other, CMapNode* node, CMapNode* clone)
{
	ComponentSetOps::AddItemsOfClone(*this, other, node, clone,
		[this](CMapMesh* mesh, const CUtlVector<VertexHandle_t>& vertices, SelectionMode_t mode) {
			return SelectVertexHandles(mesh, vertices, mode);
		},
		VertexList);
}

bool CPolyVertexSelectionSet::ContainsItemsOfObject(CMapNode* node)
{
	if (!ComponentSetMesh(node))
		return false;
	for (const CMeshVertex& item : m_Items)
	{
		if (static_cast<CMapNode*>(item.m_pNode) == node)
			return true;
	}
	return false;
}

void CPolyVertexSelectionSet::SetActive(bool /*active*/)
{
	RemoveInvalidItems();
}

void CPolyVertexSelectionSet::GetItemObjects(CUtlVector<CMapNode*>* out)
{
	out->RemoveAll();
	for (const CMeshVertex& item : m_Items)
		out->AddToTail(ComponentItemNode(item));
}

// ---- Bounds and positions ---------------------------------------------------------------------------------------

void CPolyVertexSelectionSet::GetBounds(const VMatrix* frame, Vector* mins, Vector* maxs)
{
	// The running box starts from what the caller passes.
	Vector lo = mins ? *mins : Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	Vector hi = maxs ? *maxs : Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	CUtlVector<CUtlVector<VertexHandle_t>> vertices;
	CUtlVector<CMapMesh*> meshes;
	GroupVerticesByMesh(vertices, meshes);
	for (int m = 0; m < meshes.Count(); ++m)
	{
		matrix3x4_t local;
		meshes[m]->GetLocalMatrix(local);
		const matrix3x4_t w = FramedMatrix(frame, local);
		for (const VertexHandle_t& vertex : vertices[m])
		{
			Vector p;
			meshes[m]->GetMesh().GetVertexPosition(vertex, w, p);
			lo = Vector(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
			hi = Vector(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
		}
	}
	if (mins)
		*mins = lo;
	if (maxs)
		*maxs = hi;
}

void CPolyVertexSelectionSet::ComputeBounds(BoundingBox_t* out)
{
	if (!out)
		return;
	out->Clear();
	GetBounds(nullptr, &out->m_vMinBounds, &out->m_vMaxBounds);
}

void CPolyVertexSelectionSet::GetDefaultPivot(Vector* out)
{
	BoundingBox_t box;
	ComputeBounds(&box);
	*out = box.IsValid() ? (box.m_vMinBounds + box.m_vMaxBounds) * 0.5f : Vector(0.0f, 0.0f, 0.0f);
}

void CPolyVertexSelectionSet::GetItemPosition(int index, Vector* out)
{
	*out = Vector(0.0f, 0.0f, 0.0f);
	if (index < 0 || index >= m_Items.Count() || !m_Items[index].IsValid())
		return;
	matrix3x4_t local;
	m_Items[index].m_pNode->GetLocalMatrix(local);
	m_Items[index].m_pNode->GetMesh().GetVertexPosition(m_Items[index].m_hComponent, local, *out);
}

// ---- Transforms -------------------------------------------------------------------------------------------------

void CPolyVertexSelectionSet::TransformItemsEach(const CUtlVector<VMatrix>& matrices, uint32 /*flags*/)
{
	CUtlVector<CUtlVector<VertexHandle_t>> vertices;
	CUtlVector<CMapMesh*> meshes;
	CUtlVector<CUtlVector<int>> itemIndices;
	GroupVerticesByMesh(vertices, meshes, &itemIndices);
	for (int m = 0; m < meshes.Count(); ++m)
	{
		// A vertex whose item has no matrix in the list stays where it is.
		PolygonMeshHandleList_t moved;
		CUtlVector<matrix3x4_t> transforms;
		for (int k = 0; k < vertices[m].Count(); ++k)
		{
			const int item = itemIndices[m][k];
			if (item >= matrices.Count())
				continue;
			moved.AddToTail(vertices[m][k]);
			transforms.AddToTail(TopRows(matrices[item]));
		}
		if (moved.Count() > 0)
			meshes[m]->TransformVerticesIndividually(moved, transforms);
	}
	RecomputeBounds();
}

ITransformationBaseline* CPolyVertexSelectionSet::CreateTransformationBaseline()
{
	CUtlVector<CMapNode*> nodes;
	CollectItemNodes(m_Items, nodes);
	return new CMeshTransformationBaseline(this, nodes, m_vPivot);
}

void CPolyVertexSelectionSet::RestoreTransformationBaseline(ITransformationBaseline* baseline)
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

ISelectionState* CPolyVertexSelectionSet::CreateSelectionState()
{
	auto* state = new CSelectionSetState<CMeshVertex>;
	state->m_Items = m_Items;
	state->m_pSet = this;
	state->m_vPivot = m_vPivot;
	return state;
}

void CPolyVertexSelectionSet::RestoreSelectionState(ISelectionState* state)
{
	auto* saved = dynamic_cast<CSelectionSetState<CMeshVertex>*>(state);
	if (!saved)
		return;
	SetItems(saved->m_Items, SELECTION_MODE_REPLACE, 0);
	SetPivot(saved->m_vPivot);
}

void CPolyVertexSelectionSet::Describe(CUtlString* out)
{
	if (m_Items.Count() == 1)
		out->Set("1 vertex");
	else
		out->Format("%d vertices", m_Items.Count());
}

bool CPolyVertexSelectionSet::IsItemValid(const CMeshVertex& item)
{
	return item.IsValid() && static_cast<CMapNode*>(item.m_pNode)->GetParent() != nullptr &&
		item.m_pNode->AllowsComponentEditing();
}

bool CPolyVertexSelectionSet::IsItemVisible(const CMeshVertex& item)
{
	return item.IsVisible();
}

bool CPolyVertexSelectionSet::IsItemOfObject(const CMeshVertex& item, CMapNode* node)
{
	return ComponentItemNode(item) == node;
}

bool CPolyVertexSelectionSet::IsItemInWorld(CMapNode* world, const CMeshVertex& item)
{
	CMapNode* node = ComponentItemNode(item);
	return node && static_cast<CMapNode*>(node->GetWorldIncludingSelf()) == world;
}

void CPolyVertexSelectionSet::AssignItems(const CUtlVector<CMeshVertex>& items)
{
	m_Items = items;
	RebuildIndex();
}

// ---- Stored form ------------------------------------------------------------------------------------------------

CSelectionSetDataElement* CPolyVertexSelectionSet::CreateDataElement(DmFileHandle_t file)
{
	if (!g_pDataModel)
		return nullptr;
	const DmElementHandle_t handle =
		g_pDataModel->CreateElement("CVertexSelectionSetDataElement", "vertexSelectionSetData", file);
	auto* element = g_pDataModel->GetElement<CVertexSelectionSetDataElement>(handle);
	if (!element)
		return nullptr;
	StoreComponentItems(*this, m_Items, element->m_Vertices, element->m_Meshes);
	return element;
}

void CPolyVertexSelectionSet::LoadFromDataElement(CSelectionSetDataElement* element)
{
	if (auto* vertices = dynamic_cast<CVertexSelectionSetDataElement*>(element))
		vertices->ApplyToSelectionSet(this);
}

void CVertexSelectionSetDataElement::OnConstruction()
{
	AddExternalAttribute("vertices", AT_INT_ARRAY, &m_Vertices);
	CDmAttribute* meshes = AddExternalAttribute("meshes", AT_ELEMENT_ARRAY, &m_Meshes);
	if (meshes && g_pDataModel && g_pDataModel->HasElementFactory("CMapMesh"))
		meshes->SetElementTypeSymbol(g_pDataModel->GetSymbol("CMapMesh"));
}

ISelectionSet* CVertexSelectionSetDataElement::CreateSelectionSet()
{
	auto* set = new CPolyVertexSelectionSet(nullptr);
	ApplyToSelectionSet(set);
	return set;
}

void CVertexSelectionSetDataElement::ApplyToSelectionSet(CPolyVertexSelectionSet* set)
{
	CUtlVector<CMeshVertex> items;
	if (set && LoadComponentItems(
			   m_Vertices, m_Meshes, [](CMapMesh* mesh) { return &mesh->GetMesh().GetTopology().m_Vertices; }, items))
		set->AssignItems(items);
}
