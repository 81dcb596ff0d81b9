// CPolyEdgeSelectionSet: the selection of edges of mesh nodes (each item an edge's canonical half-edge), with its
// stored form CEdgeSelectionSetDataElement ("edges" and "meshes", two parallel arrays).
#pragma once

#include <mapdoclib/selection/componenttransformgroup.h>
#include <mapdoclib/selection/meshcomponentselectionset.h>
#include <plinth0/utlstringtoken.h>

class CMapMesh;

class CPolyEdgeSelectionSet
	: public CMeshComponentSelectionSet<CMeshEdge, CPolyEdgeSelectionSet, CEdgeSelectionSetDataElement>
{
public:
	explicit CPolyEdgeSelectionSet(CSelection* owner = nullptr);
	~CPolyEdgeSelectionSet() override;

	static int s_nKind;

	bool SelectObjects(const CUtlVector<CMapNode*>& nodes, SelectionMode_t mode) override;
	// Deletes the selected edges; a mesh left without faces or vertices is listed for removal.
	void DeleteSelectedItems(CUtlVector<CMapNode*>* nodesToRemove) override;
	// From another component set (by its kind), this kind or an object set; conversion 0 does nothing.
	void ConvertFromSelectionSet(ISelectionSet* other, int conversion) override;
	// Every edge of the meshes that hold a selected edge, and of the meshes below them.
	void SelectAll() override;
	void InvertSelection() override;
	// Every edge touching an end of a selected edge.
	void GrowSelection() override;
	// Drops the selected edges that touch an unselected edge, unless that is every selected edge of the mesh.
	void ShrinkSelection() override;
	// Continues along the ring or loop through the last two items by the step that led from the first to the second.
	void SelectNextInLoop() override;
	void SelectLoop(SelectionMode_t mode) override { SelectLoop(false, mode); }
	// The loops through the selected edges; from the last item only: its mesh, and only the edges on its own loop.
	void SelectLoop(bool fromLastOnly, SelectionMode_t mode);
	void GetBounds(const VMatrix* frame, Vector* mins, Vector* maxs) override;
	void GetLocalFrame(VMatrix* out) override;
	void GetItemPosition(int index, Vector* out) override;
	void GetItemWorldBounds(int index, BoundingBox_t* out) override;
	void GetItemLocalBounds(int index, BoundingBox_t* out) override;
	void GetItemTransform(int index, VMatrix* out) override;
	void BeginItemTransform(uint32 flags) override;
	void TransformItems(const VMatrix* matrix, uint32 flags, const NodeBaselineMap* baselines) override;
	void ApplyTransformOperation(const TransformOperation_t& operation, const NodeBaselineMap* baselines) override;
	void EndItemTransform() override;
	// Each edge onto the grid line, parallel to one grid axis, through the grid point nearest its first end.
	void SnapToGrid(const GridSnapContext& grid) override;
	const int* GetSelectionKind() override { return &s_nKind; }
	const char* GetKindName() override { return "Mesh Edges"; }
	void Describe(CUtlString* out) override;

	bool IsItemVisible(const CMeshEdge& item) override;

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
	// The first connected group of the first mesh's selected edges; null (and an empty list) when there is none.
	CMapMesh* GetFirstEdgeGroup(CUtlVector<EdgeHandle_t>& out) const;
	void RebuildTransformGroups();
	void ClearTransformGroups();
	const CUtlVector<ComponentTransformGroup>& GetTransformGroups() const { return m_TransformGroups; }

private:
	// Filled between BeginItemTransform with TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN and EndItemTransform.
	CUtlVector<ComponentTransformGroup> m_TransformGroups;
};

// The string token of "CPolyEdgeSelectionSet".
inline constexpr uint32 POLY_EDGE_SELECTION_SET_KIND = MakeStringToken("CPolyEdgeSelectionSet").GetHashCode();

using CEdgeSelectionSetDataElementBase =
	CMeshComponentSetDataElement<CEdgeSelectionSetDataElement, CPolyEdgeSelectionSet>;

class CEdgeSelectionSetDataElement : public CEdgeSelectionSetDataElementBase
{
	DECLARE_SELECTION_DATA_ELEMENT(CEdgeSelectionSetDataElement, CEdgeSelectionSetDataElementBase)
public:
	CUtlVector<int> m_Edges;
	CUtlVector<DmElementHandle_t> m_Meshes;
};
