// The bodies the vertex, edge and face selection sets share, and the table of what the three kinds differ in.
#include <mapdoclib/selection/meshcomponentselectionset.h>

#include <algorithm>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/meshtransformationbaseline.h>
#include <mapdoclib/selection/polyedgeselectionset.h>
#include <mapdoclib/selection/polyfaceselectionset.h>
#include <mapdoclib/selection/polyvertexselectionset.h>
#include "componentsetops.h"
#include <mapdoclib/selection/selectionsetimpl.h>

namespace
{
// A kind's stored form (the element's factory name, the name of a new element, the handle array and its
// attribute), the component list of a mesh that stored or moved handles are bound to, and how a handle list of one
// mesh is selected when items move between meshes.
template <class Set>
struct ComponentKind_t
{
	using Element = typename Set::DataElement_t;

	// Passed to the data model as the type to create, so it must match the name the element class
	// is registered under.
	const char* m_pElementType;
	const char* m_pElementName;
	// The attribute name under which the handle array is registered. It belongs to the stored
	// form, so changing it would keep existing data from being matched to the array.
	const char* m_pComponentsName;
	// A pointer to member, so the shared bodies can reach m_Vertices, m_Edges or m_Faces through
	// one expression, element->*m_pComponents.
	CUtlVector<int> Element::*m_pComponents;
	// Returned as an untyped address because the vertex, half-edge and face lists differ in type;
	// the shared bodies only pass the function on.
	const void* (*m_pListOf)(const CMapMesh* mesh);
	bool (*m_pSelect)(Set& set, CMapMesh* mesh, const PolygonMeshHandleList_t& handles, SelectionMode_t mode);
};

// Declared without a general definition: each kind has to supply its own specialisation, and the
// shared bodies pick it by their Set type.
template <class Set>
extern const ComponentKind_t<Set> kComponentKind;

template <>
const ComponentKind_t<CPolyVertexSelectionSet> kComponentKind<CPolyVertexSelectionSet> = {
	"CVertexSelectionSetDataElement", "vertexSelectionSetData", "vertices", &CVertexSelectionSetDataElement::m_Vertices,
	[](const CMapMesh* mesh) -> const void* { return &mesh->GetMesh().GetTopology().m_Vertices; },
	[](CPolyVertexSelectionSet& set, CMapMesh* mesh, const PolygonMeshHandleList_t& vertices, SelectionMode_t mode) {
		return set.SelectVertexHandles(mesh, vertices, mode);
	}};

// Edge handles are bound to the half-edge list, since an edge is named by a half-edge of the mesh.
template <>
const ComponentKind_t<CPolyEdgeSelectionSet> kComponentKind<CPolyEdgeSelectionSet> = {
	"CEdgeSelectionSetDataElement", "edgeSelectionSetData", "edges", &CEdgeSelectionSetDataElement::m_Edges,
	[](const CMapMesh* mesh) -> const void* { return &mesh->GetMesh().GetTopology().m_HalfEdges; },
	[](CPolyEdgeSelectionSet& set, CMapMesh* mesh, const PolygonMeshHandleList_t& edges, SelectionMode_t mode) {
		return set.SelectEdgeHandles(mesh, edges, mode);
	}};

// Faces moved between meshes keep hidden ones.
template <>
const ComponentKind_t<CPolyFaceSelectionSet> kComponentKind<CPolyFaceSelectionSet> = {
	"CFaceSelectionSetDataElement", "faceSelectionSetData", "faces", &CFaceSelectionSetDataElement::m_Faces,
	[](const CMapMesh* mesh) -> const void* { return &mesh->GetMesh().GetTopology().m_Faces; },
	[](CPolyFaceSelectionSet& set, CMapMesh* mesh, const PolygonMeshHandleList_t& faces, SelectionMode_t mode) {
		return set.SelectFaceHandles(mesh, faces, mode, true);
	}};
} // namespace

// ---- Transformation baseline ------------------------------------------------------------------------------------

template <class Item, class Set, class Element>
ITransformationBaseline* CMeshComponentSelectionSet<Item, Set, Element>::CreateTransformationBaseline()
{
	// The distinct nodes of the items, in an order that RestoreTransformationBaseline must get
	// again from the same call, as it pairs nodes and mesh copies by position.
	CUtlVector<CMapNode*> nodes;
	CollectItemNodes(this->m_Items, nodes);
	return new CMeshTransformationBaseline(this, nodes, this->m_vPivot);
}

template <class Item, class Set, class Element>
void CMeshComponentSelectionSet<Item, Set, Element>::RestoreTransformationBaseline(ITransformationBaseline* baseline)
{
	// A null baseline, or one of another type, leaves the set unchanged.
	auto* meshes = dynamic_cast<CMeshTransformationBaseline*>(baseline);
	if (!meshes)
		return;
	// The pivot is taken over even from a baseline that another set owns; the meshes are put back
	// only for the owner.
	this->SetPivot(meshes->GetPivot());
	if (meshes->GetOwner() != this)
		return;
	// Nodes pair with the copies by position: only the same distinct nodes in the same order are restored.
	CUtlVector<CMapNode*> nodes;
	CollectItemNodes(this->m_Items, nodes);
	// Only the counts are compared, so the pairing rests on the items not having changed nodes
	// since the baseline was made.
	if (nodes.Count() == meshes->GetMeshCount())
	{
		for (int i = 0; i < nodes.Count(); ++i)
		{
			// A node without a mesh is passed over, but i still advances, so later nodes keep
			// their own copies.
			if (CMapMesh* mesh = ComponentSetMesh(nodes[i]))
				mesh->SetMesh(meshes->GetMesh(i));
		}
	}
	// Putting meshes back moves geometry without changing the items, so the bounds have to be
	// worked out again. This also runs when the counts differ.
	this->RecomputeBounds();
}

template <class Item, class Set, class Element>
CMapMesh* CMeshComponentSelectionSet<Item, Set, Element>::MeshOf(const Item& item)
{
	return item.m_pNode ? ComponentSetMesh(static_cast<CMapNode*>(item.m_pNode)) : nullptr;
}

// ---- Copies, nodes and other sets -------------------------------------------------------------------------------

template <class Item, class Set, class Element>
ISelectionSet* CMeshComponentSelectionSet<Item, Set, Element>::CreateEmptyCopy()
{
	// Only the element type is carried over; the items and the pivot are not copied. The caller
	// receives the new set.
	auto* copy = new Set(nullptr);
	copy->m_nElementType = this->m_nElementType;
	return copy;
}

template <class Item, class Set, class Element>
bool CMeshComponentSelectionSet<Item, Set, Element>::SelectFromSet(
	ISelectionSet* other, SelectionMode_t mode, uint32 flags)
{
	// The kind test is what makes the static_cast below valid. A null set or one of another kind
	// returns false and changes nothing.
	if (!other || *other->GetSelectionKind() != Set::s_nKind)
		return false;
	return this->SetItems(static_cast<Set*>(other)->GetItems(), mode, flags);
}

template <class Item, class Set, class Element>
void CMeshComponentSelectionSet<Item, Set, Element>::ReplaceObject(CMapNode* oldNode, CMapNode* newNode)
{
	// The shared helper does the moving; the lambda and the list function supply what differs by
	// kind. Through the lambda the items are selected by the kind's own handle method, which for
	// faces keeps hidden ones.
	ComponentSetOps::MoveItemsToObject(
		static_cast<Set&>(*this), oldNode, newNode,
		[this](CMapMesh* mesh, const PolygonMeshHandleList_t& handles, SelectionMode_t mode)
		{ return kComponentKind<Set>.m_pSelect(static_cast<Set&>(*this), mesh, handles, mode); },
		kComponentKind<Set>.m_pListOf);
}

template <class Item, class Set, class Element>
void CMeshComponentSelectionSet<Item, Set, Element>::AddClonedItems(
	ISelectionSet* other, CMapNode* node, CMapNode* clone)
{
	// Uses the same two hooks as ReplaceObject, but reads the items from the other set and adds
	// their counterparts on the clone.
	ComponentSetOps::AddItemsOfClone(
		static_cast<Set&>(*this), other, node, clone,
		[this](CMapMesh* mesh, const PolygonMeshHandleList_t& handles, SelectionMode_t mode)
		{ return kComponentKind<Set>.m_pSelect(static_cast<Set&>(*this), mesh, handles, mode); },
		kComponentKind<Set>.m_pListOf);
}

template <class Item, class Set, class Element>
bool CMeshComponentSelectionSet<Item, Set, Element>::ContainsItemsOfObject(CMapNode* node)
{
	// A node without a component mesh cannot own items, so the index is not searched for it.
	if (!ComponentSetMesh(node))
		return false;
	return FirstIndexEntryOfNode(dynamic_cast<CMapMeshBase*>(node)) != CSelectionSet<Item>::ItemIndex_t::InvalidIndex();
}

// Finds the node's first entry by descending the index tree instead of scanning all items. Returns
// InvalidIndex when the node is null or has no items here.
template <class Item, class Set, class Element>
int CMeshComponentSelectionSet<Item, Set, Element>::FirstIndexEntryOfNode(const CMapMeshBase* node) const
{
	using Index_t = typename CSelectionSet<Item>::ItemIndex_t;
	if (!node)
		return Index_t::InvalidIndex();
	// The lowest slot index of the node: items order by node, then by slot index.
	ComponentHandleWithListPointer_t lowest{};
	lowest.m_nHandle = 0;
	// The const_cast only serves the item constructor; the probe is used for comparison and the
	// node is not changed through it.
	const Item probe(const_cast<CMapMeshBase*>(node), lowest);
	const CDefLess<Item> less;
	const Index_t& index = this->m_Index;
	int cur = index.AccessTree().Root();
	int first = Index_t::InvalidIndex();
	while (cur != Index_t::InvalidIndex())
	{
		if (less(index.Key(cur), probe))
			cur = index.AccessTree().RightChild(cur);
		else
		{
			// This entry is not before the probe, so it is the best candidate so far; an earlier
			// one can only lie to its left.
			first = cur;
			cur = index.AccessTree().LeftChild(cur);
		}
	}
	// The descent finds the first entry not before the probe, which may belong to another node.
	// With entries (M1,3), (M1,8), (M3,1), a search for M1 ends at (M1,3), but one for M2 ends at
	// (M3,1) and must be reported as not found.
	return first != Index_t::InvalidIndex() && index.Key(first).m_pNode == node ? first : Index_t::InvalidIndex();
}

template <class Item, class Set, class Element>
void CMeshComponentSelectionSet<Item, Set, Element>::PurgeItemsOfObject(CMapNode* node)
{
	if (!node)
	{
		// A null node cannot be looked up in the index, so the general version of the base class
		// handles it.
		CSelectionSet<Item>::PurgeItemsOfObject(node);
		return;
	}
	// Only a mesh node can be the node of an item.
	const CMapMeshBase* mesh = dynamic_cast<CMapMeshBase*>(node);
	using Index_t = typename CSelectionSet<Item>::ItemIndex_t;
	int entry = FirstIndexEntryOfNode(mesh);
	if (entry == Index_t::InvalidIndex())
		return;
	// The node's run of the index, then its items in position order, as a pass over the items would list them.
	CUtlVector<int> positions;
	// Items order by node first, so all entries of one node stand together and the walk can stop
	// at the first other node. Each entry's element is the item's position in m_Items.
	for (; entry != Index_t::InvalidIndex() && this->m_Index.Key(entry).m_pNode == mesh;
		 entry = this->m_Index.NextInorder(entry))
		positions.AddToTail(this->m_Index.Element(entry));
	// The index yields positions in handle order, for example 5, 1, 3; sorting turns them into 1,
	// 3, 5, the order of the items.
	std::sort(positions.begin(), positions.end());
	// The items are copied out first, so the list given to PurgeItems does not point into m_Items
	// while that is being changed.
	CUtlVector<Item> hits;
	hits.EnsureCapacityExact(positions.Count());
	for (int position : positions)
		hits.AddToTail(this->m_Items[position]);
	this->PurgeItems(hits.Base(), hits.Count());
}

template <class Item, class Set, class Element>
void CMeshComponentSelectionSet<Item, Set, Element>::SetActive(bool /*active*/)
{
	// Runs on activation and on deactivation alike, since the flag is not looked at: items that
	// became invalid in the meantime are dropped at either change.
	this->RemoveInvalidItems();
}

template <class Item, class Set, class Element>
void CMeshComponentSelectionSet<Item, Set, Element>::GetItemObjects(CUtlVector<CMapNode*>* out)
{
	// Gives one entry per item in item order, so a node with three selected components appears
	// three times. CollectItemNodes is the one to use for distinct nodes.
	out->RemoveAll();
	out->EnsureCapacity(this->m_Items.Count());
	for (const Item& item : this->m_Items)
		out->AddToTail(ComponentItemNode(item));
}

// ---- Selecting whole meshes and handle lists --------------------------------------------------------------------

template <class Item, class Set, class Element>
bool CMeshComponentSelectionSet<Item, Set, Element>::SelectEachNode(const CUtlVector<CMapNode*>& nodes,
	SelectionMode_t mode, bool (*selectNode)(Set& set, CMapNode* node, SelectionMode_t mode))
{
	this->AddRef();
	bool changed = false;
	// REPLACE is carried out once, up front, and then becomes ADD. Passed on as it is, each node
	// would wipe out what the previous one selected.
	if (mode == SELECTION_MODE_REPLACE)
	{
		if (!this->IsEmpty())
		{
			this->RemoveAll();
			// Emptying counts as a change by itself, so the result is true even if the same items
			// are then selected again.
			changed = true;
		}
		mode = SELECTION_MODE_ADD;
	}
	// The call stands to the left of the ||, so it runs for every node; the other way round, nodes
	// after the first change would be skipped.
	for (CMapNode* node : nodes)
		changed = selectNode(static_cast<Set&>(*this), node, mode) || changed;
	this->Release();
	return changed;
}

// Binds the handles to the mesh and hands over only those that make valid items, so stale handles
// in the list are dropped without failing the call.
template <class Item, class Set, class Element>
bool CMeshComponentSelectionSet<Item, Set, Element>::SelectLiveHandles(
	CMapMesh* mesh, const PolygonMeshHandleList_t& handles, SelectionMode_t mode)
{
	if (!mesh)
		return false;
	CUtlVector<Item> items;
	items.EnsureCapacity(handles.Count());
	for (const ComponentHandleWithListPointer_t& handle : handles)
	{
		const Item item(mesh, handle);
		if (item.IsValid())
			items.AddToTail(item);
	}
	// Reached even when no handle was valid, so the mode still applies: the call then passes an
	// empty list to SetItems.
	return this->SetItems(items, mode, 0);
}

// Selects in the node's own mesh, if it has one, and then in its whole subtree. The mode goes
// unchanged to each mesh, so REPLACE must not be passed for a tree with several meshes;
// SelectEachNode has already turned it into ADD.
template <class Item, class Set, class Element>
bool CMeshComponentSelectionSet<Item, Set, Element>::SelectNodeTree(
	CMapNode* node, SelectionMode_t mode, void (*allOf)(const CMapMesh& mesh, PolygonMeshHandleList_t& out))
{
	if (!node)
		return false;
	bool changed = false;
	if (CMapMesh* mesh = ComponentSetMesh(node))
	{
		PolygonMeshHandleList_t all;
		allOf(*mesh, all);
		changed = SelectLiveHandles(mesh, all, mode);
	}
	CUtlVector<CMapNode*> children;
	node->GetChildren(&children);
	// Children are visited even when the node has no mesh, which lets a group node stand for the
	// meshes below it.
	for (CMapNode* child : children)
		changed = SelectNodeTree(child, mode, allOf) || changed;
	return changed;
}

// ---- Bounds -----------------------------------------------------------------------------------------------------

template <class Item, class Set, class Element>
void CMeshComponentSelectionSet<Item, Set, Element>::ComputeBounds(BoundingBox_t* out)
{
	if (!out)
		return;
	// Cleared first, so nothing the caller left in the box mixes with the bounds of the items.
	out->Clear();
	this->GetBounds(nullptr, &out->m_vMinBounds, &out->m_vMaxBounds);
}

template <class Item, class Set, class Element>
void CMeshComponentSelectionSet<Item, Set, Element>::GetDefaultPivot(Vector* out)
{
	// The pivot is the middle of the bounds: corners (0, 0, 0) and (64, 32, 16) give (32, 16, 8).
	// When the box is not valid, the origin is used.
	BoundingBox_t box;
	ComputeBounds(&box);
	*out = box.IsValid() ? (box.m_vMinBounds + box.m_vMaxBounds) * 0.5f : Vector(0.0f, 0.0f, 0.0f);
}

// ---- State and item hooks ---------------------------------------------------------------------------------------

template <class Item, class Set, class Element>
ISelectionState* CMeshComponentSelectionSet<Item, Set, Element>::CreateSelectionState()
{
	auto* state = new CSelectionSetState<Item>;
	// The state holds its own copy of the items, so later changes to the selection do not reach
	// it.
	state->m_Items = this->m_Items;
	state->m_pSet = this;
	state->m_vPivot = this->m_vPivot;
	return state;
}

template <class Item, class Set, class Element>
void CMeshComponentSelectionSet<Item, Set, Element>::RestoreSelectionState(ISelectionState* state)
{
	// A state made for another item type fails the cast, and the selection stays as it is.
	auto* saved = dynamic_cast<CSelectionSetState<Item>*>(state);
	if (!saved)
		return;
	this->SetItems(saved->m_Items, SELECTION_MODE_REPLACE, 0);
	// Set last, so the saved pivot stands whatever SetItems did to it.
	this->SetPivot(saved->m_vPivot);
}

template <class Item, class Set, class Element>
bool CMeshComponentSelectionSet<Item, Set, Element>::IsItemValid(const Item& item)
{
	// IsValid must come first, because the other two tests go through m_pNode. A node without a
	// parent is outside the node tree, so its components do not count as valid even if the mesh
	// still has them.
	return item.IsValid() && static_cast<CMapNode*>(item.m_pNode)->GetParent() != nullptr &&
		item.m_pNode->AllowsComponentEditing();
}

template <class Item, class Set, class Element>
bool CMeshComponentSelectionSet<Item, Set, Element>::IsItemOfObject(const Item& item, CMapNode* node)
{
	return ComponentItemNode(item) == node;
}

template <class Item, class Set, class Element>
bool CMeshComponentSelectionSet<Item, Set, Element>::IsItemInWorld(CMapNode* world, const Item& item)
{
	CMapNode* node = ComponentItemNode(item);
	// The null test keeps an item without a node from matching, even when world is null.
	return node && static_cast<CMapNode*>(node->GetWorldIncludingSelf()) == world;
}

// Writes the item list directly instead of going through SetItems and its modes. Loading and
// inverting use it to fill a set in one step.
template <class Item, class Set, class Element>
void CMeshComponentSelectionSet<Item, Set, Element>::AssignItems(const CUtlVector<Item>& items)
{
	this->m_Items = items;
	// The index stores positions in m_Items, so it has to follow every direct write; otherwise the
	// node lookup and the purge would read wrong positions.
	this->RebuildIndex();
}

// ---- Stored form ------------------------------------------------------------------------------------------------

template <class Item, class Set, class Element>
CSelectionSetDataElement* CMeshComponentSelectionSet<Item, Set, Element>::CreateDataElement(DmFileHandle_t file)
{
	// Without a data model there is nowhere to create the element, so null is returned; callers
	// must expect it.
	if (!g_pDataModel)
		return nullptr;
	const ComponentKind_t<Set>& kind = kComponentKind<Set>;
	const DmElementHandle_t handle = g_pDataModel->CreateElement(kind.m_pElementType, kind.m_pElementName, file);
	auto* element = g_pDataModel->GetElement<Element>(handle);
	if (!element)
		return nullptr;
	// Fills two arrays of the element, the handles of this kind and the meshes they belong to.
	// ApplyToSelectionSet needs both to rebuild the items.
	StoreComponentItems(*this, this->m_Items, element->*kind.m_pComponents, element->m_Meshes);
	return element;
}

template <class Item, class Set, class Element>
void CMeshComponentSelectionSet<Item, Set, Element>::LoadFromDataElement(CSelectionSetDataElement* element)
{
	// An element of another kind, or null, fails the cast and the set keeps its items.
	if (auto* stored = dynamic_cast<Element*>(element))
		stored->ApplyToSelectionSet(static_cast<Set*>(this));
}

template <class Element, class Set>
void CMeshComponentSetDataElement<Element, Set>::OnConstruction()
{
	// The attributes are bound to the arrays inside the derived element, so the object has to be
	// seen as that type first.
	auto& self = static_cast<Element&>(*this);
	AddExternalAttribute(
		kComponentKind<Set>.m_pComponentsName, AT_INT_ARRAY, &(self.*kComponentKind<Set>.m_pComponents));
	CDmAttribute* meshes = AddExternalAttribute("meshes", AT_ELEMENT_ARRAY, &self.m_Meshes);
	// The mesh array is tied to the mesh element type only when that type has a factory; otherwise
	// it stays a general element array.
	if (meshes && g_pDataModel && g_pDataModel->HasElementFactory("CMapMesh"))
		meshes->SetElementTypeSymbol(g_pDataModel->GetSymbol("CMapMesh"));
}

template <class Element, class Set>
ISelectionSet* CMeshComponentSetDataElement<Element, Set>::CreateSelectionSet()
{
	// A set is returned in any case: if the stored items cannot be loaded, it is simply empty. The
	// caller receives the new object.
	auto* set = new Set(nullptr);
	ApplyToSelectionSet(set);
	return set;
}

template <class Element, class Set>
void CMeshComponentSetDataElement<Element, Set>::ApplyToSelectionSet(Set* set)
{
	const auto& self = static_cast<const Element&>(*this);
	// Loading goes into a separate list, so when it fails the set keeps its former items instead
	// of ending half filled.
	CUtlVector<typename Set::Item_t> items;
	if (set &&
		LoadComponentItems(
			self.*kComponentKind<Set>.m_pComponents, self.m_Meshes, kComponentKind<Set>.m_pListOf, items))
		set->AssignItems(items);
}

// The bodies live in this source file, so other sources can link only to the instantiations listed
// here. A new component kind needs a line here, one in the data element group below, and its own
// kComponentKind.
template class CMeshComponentSelectionSet<CMeshVertex, CPolyVertexSelectionSet, CVertexSelectionSetDataElement>;
template class CMeshComponentSelectionSet<CMeshEdge, CPolyEdgeSelectionSet, CEdgeSelectionSetDataElement>;
template class CMeshComponentSelectionSet<CMeshFace, CPolyFaceSelectionSet, CFaceSelectionSetDataElement>;
template class CMeshComponentSetDataElement<CVertexSelectionSetDataElement, CPolyVertexSelectionSet>;
template class CMeshComponentSetDataElement<CEdgeSelectionSetDataElement, CPolyEdgeSelectionSet>;
template class CMeshComponentSetDataElement<CFaceSelectionSetDataElement, CPolyFaceSelectionSet>;
