// CPolyEdgeSelectionSet: the selection of edges of mesh nodes (each item an edge's canonical half-edge), with its
// stored form CEdgeSelectionSetDataElement ("edges" and "meshes", two parallel arrays).
#pragma once

#include <mapdoclib/selection/selectiondataelements.h>
#include <mapdoclib/selection/selectionset.h>
#include <plinth0/utlstringtoken.h>

class CMapMesh;

class CPolyEdgeSelectionSet : public CSelectionSet<CMeshEdge>
{
public:
	explicit CPolyEdgeSelectionSet(CSelection* owner = nullptr);

	static int s_nKind;

	ITransformationBaseline* CreateTransformationBaseline() override;
	void RestoreTransformationBaseline(ITransformationBaseline* baseline) override;
	ISelectionSet* CreateEmptyCopy() override;
	bool SelectObjects(const CUtlVector<CMapNode*>& nodes, SelectionMode_t mode) override;
	bool ContainsItemsOfObject(CMapNode* node) override;
	void SetActive(bool active) override;
	bool IsEditable() override { return !IsEmpty(); }
	bool SelectFromSet(ISelectionSet* other, SelectionMode_t mode, uint32 flags) override;
	// From another component set (by its kind), this kind or an object set; conversion 0 does nothing.
	void ConvertFromSelectionSet(ISelectionSet* other, int conversion) override;
	void SelectAll() override;
	void InvertSelection() override;
	void GetBounds(const VMatrix* frame, Vector* mins, Vector* maxs) override;
	void GetDefaultPivot(Vector* out) override;
	void GetItemPosition(int index, Vector* out) override;
	void GetItemObjects(CUtlVector<CMapNode*>* out) override;
	void TransformItems(const VMatrix* matrix, uint32 flags, const NodeBaselineMap* baselines) override;
	ISelectionState* CreateSelectionState() override;
	void RestoreSelectionState(ISelectionState* state) override;
	const int* GetSelectionKind() override { return &s_nKind; }
	const char* GetKindName() override { return "Mesh Edges"; }
	void Describe(CUtlString* out) override;
	CSelectionSetDataElement* CreateDataElement(DmFileHandle_t file) override;
	void LoadFromDataElement(CSelectionSetDataElement* element) override;

	bool IsItemValid(const CMeshEdge& item) override;
	bool IsItemVisible(const CMeshEdge& item) override;
	bool IsItemOfObject(const CMeshEdge& item, CMapNode* node) override;
	bool IsItemInWorld(CMapNode* world, const CMeshEdge& item) override;
	void ComputeBounds(BoundingBox_t* out) override;

	// The distinct meshes of the items whose edge is live, in first-seen order, with each one's edges in item
	// order. Kind 0 takes every live edge, 1 only open edges, 2 only edges with faces on both sides.
	void GroupEdgesByMesh(int kind, CUtlVector<CUtlVector<EdgeHandle_t>>& edges, CUtlVector<CMapMesh*>& meshes) const;
	// Live edges of one mesh become items and are applied with the mode; true when the set changed.
	bool SelectEdgeHandles(CMapMesh* mesh, const CUtlVector<EdgeHandle_t>& edges, SelectionMode_t mode);
	// Every edge of a mesh node and, recursively, of its children.
	bool SelectAllEdgesOfNode(CMapNode* node, SelectionMode_t mode);
	// The shape of the selection: 2 one open chain, 3 one closed loop, 4 a tree, 0 or 1 otherwise (several meshes
	// with a shape anywhere give 1).
	int ClassifyEdgeSelection() const;
	void AssignItems(const CUtlVector<CMeshEdge>& items);
};

// The string token of "CPolyEdgeSelectionSet".
inline constexpr uint32 POLY_EDGE_SELECTION_SET_KIND = MakeStringToken("CPolyEdgeSelectionSet").GetHashCode();

class CEdgeSelectionSetDataElement : public CSelectionSetDataElement
{
	DECLARE_SELECTION_DATA_ELEMENT(CEdgeSelectionSetDataElement, CSelectionSetDataElement)
public:
	void OnConstruction() override;
	ISelectionSet* CreateSelectionSet() override;
	// Nothing when the arrays differ in length; else every entry whose mesh still exists becomes an item (handles
	// untested: users test them before they index a mesh table).
	void ApplyToSelectionSet(CPolyEdgeSelectionSet* set);

	CUtlVector<int> m_Edges;
	CUtlVector<DmElementHandle_t> m_Meshes;
};
