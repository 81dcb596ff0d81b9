// CMeshComponentSelectionSet: the base of the vertex, edge and face selection sets of mesh nodes, with the bodies
// that do not depend on the component kind; CMeshComponentSetDataElement: the same for their stored forms (a handle
// array and the parallel array of the mesh nodes that hold them). Set is the kind's own class, Element its stored
// form's; what the kinds differ in (names, the handle array, a mesh's component list, how handles are selected) is
// one table beside the bodies.
#pragma once

#include <mapdoclib/selection/selectiondataelements.h>
#include <mapdoclib/selection/selectionset.h>

class CMapMesh;

template <class Item, class Set, class Element>
class CMeshComponentSelectionSet : public CSelectionSet<Item>
{
public:
	using DataElement_t = Element;

	explicit CMeshComponentSelectionSet(CSelection* owner) : CSelectionSet<Item>(owner) {}

	// A copy of the editor mesh of every distinct item node.
	ITransformationBaseline* CreateTransformationBaseline() override;
	// The pivot always; the meshes only into the same distinct nodes in the same order, from a baseline of this set.
	void RestoreTransformationBaseline(ITransformationBaseline* baseline) override;
	ISelectionSet* CreateEmptyCopy() override;
	// The items held on the old mesh move to the new one (the same handles; handles it lacks are dropped, except
	// that a face set keeps hidden faces).
	void ReplaceObject(CMapNode* oldNode, CMapNode* newNode) override;
	bool ContainsItemsOfObject(CMapNode* node) override;
	// The node's items through the index, which orders items by node first: a node leaving the document costs a
	// lookup, not a look at every item of the set.
	void PurgeItemsOfObject(CMapNode* node) override;
	void AddClonedItems(ISelectionSet* other, CMapNode* node, CMapNode* clone) override;
	void SetActive(bool active) override;
	bool IsEditable() override { return !this->IsEmpty(); }
	bool AllObjectsSupportFeature() override { return true; }
	bool SelectFromSet(ISelectionSet* other, SelectionMode_t mode, uint32 flags) override;
	void GetDefaultPivot(Vector* out) override;
	void GetItemObjects(CUtlVector<CMapNode*>* out) override;
	ISelectionState* CreateSelectionState() override;
	void RestoreSelectionState(ISelectionState* state) override;
	CSelectionSetDataElement* CreateDataElement(DmFileHandle_t file) override;
	void LoadFromDataElement(CSelectionSetDataElement* element) override;

	bool IsItemValid(const Item& item) override;
	bool IsItemOfObject(const Item& item, CMapNode* node) override;
	bool IsItemInWorld(CMapNode* world, const Item& item) override;
	void ComputeBounds(BoundingBox_t* out) override;

	// Replaces the items by the list and rebuilds the index: no change record, hook or notification.
	void AssignItems(const CUtlVector<Item>& items);

protected:
	// The item's node as a mesh node; null without a node or for another kind of node.
	static CMapMesh* MeshOf(const Item& item);
	// Mode 1 empties the set and goes on in mode 2; then each node goes through selectNode, in one batch.
	bool SelectEachNode(const CUtlVector<CMapNode*>& nodes, SelectionMode_t mode,
		bool (*selectNode)(Set& set, CMapNode* node, SelectionMode_t mode));
	// Live handles of one mesh become items and are applied with the mode; true when the set changed.
	bool SelectLiveHandles(
		CMapMesh* mesh, const CUtlVector<ComponentHandleWithListPointer_t>& handles, SelectionMode_t mode);
	// The handles allOf gives for a mesh node and, recursively, for each of its children.
	bool SelectNodeTree(CMapNode* node, SelectionMode_t mode,
		void (*allOf)(const CMapMesh& mesh, CUtlVector<ComponentHandleWithListPointer_t>& out));

private:
	// The index entry of the node's first item in index order, or the invalid entry when the set holds none of it.
	int FirstIndexEntryOfNode(const CMapMeshBase* node) const;
};

template <class Element, class Set>
class CMeshComponentSetDataElement : public CSelectionSetDataElement
{
public:
	using CSelectionSetDataElement::CSelectionSetDataElement;

	void OnConstruction() override;
	ISelectionSet* CreateSelectionSet() override;
	// Nothing when the arrays differ in length; else every entry whose mesh still exists becomes an item (handles
	// untested: users test them before they index a mesh table).
	void ApplyToSelectionSet(Set* set);
};

// The three kinds, compiled once beside the shared bodies.
class CPolyVertexSelectionSet;
class CPolyEdgeSelectionSet;
class CPolyFaceSelectionSet;
class CVertexSelectionSetDataElement;
class CEdgeSelectionSetDataElement;
class CFaceSelectionSetDataElement;
extern template class CMeshComponentSelectionSet<CMeshVertex, CPolyVertexSelectionSet, CVertexSelectionSetDataElement>;
extern template class CMeshComponentSelectionSet<CMeshEdge, CPolyEdgeSelectionSet, CEdgeSelectionSetDataElement>;
extern template class CMeshComponentSelectionSet<CMeshFace, CPolyFaceSelectionSet, CFaceSelectionSetDataElement>;
extern template class CMeshComponentSetDataElement<CVertexSelectionSetDataElement, CPolyVertexSelectionSet>;
extern template class CMeshComponentSetDataElement<CEdgeSelectionSetDataElement, CPolyEdgeSelectionSet>;
extern template class CMeshComponentSetDataElement<CFaceSelectionSetDataElement, CPolyFaceSelectionSet>;
