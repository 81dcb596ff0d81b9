// CPolyVertexSelectionSet: the selection of vertices of mesh nodes, with its stored form
// CVertexSelectionSetDataElement ("vertices" and "meshes", two parallel arrays).
#pragma once

#include <mapdoclib/selection/componenttransformgroup.h>
#include <mapdoclib/selection/meshcomponentselectionset.h>
#include <plinth0/utlstringtoken.h>

class CMapMesh;

class CPolyVertexSelectionSet
	: public CMeshComponentSelectionSet<CMeshVertex, CPolyVertexSelectionSet, CVertexSelectionSetDataElement>
{
public:
	explicit CPolyVertexSelectionSet(CSelection* owner = nullptr);
	~CPolyVertexSelectionSet() override;

	static int s_nKind;

	bool SelectObjects(const CUtlVector<CMapNode*>& nodes, SelectionMode_t mode) override;
	// From another component set (by its kind), this kind or an object set; conversion 0 does nothing.
	void ConvertFromSelectionSet(ISelectionSet* other, int conversion) override;
	// Every vertex of the meshes that hold a selected vertex, and of the meshes below them.
	void SelectAll() override;
	void InvertSelection() override;
	// Continues along the loop through the last two items by the step that led from the first to the second.
	void SelectNextInLoop() override;
	// Deletes the selected components; a mesh left without faces or vertices is listed for removal.
	void DeleteSelectedItems(CUtlVector<CMapNode*>* nodesToRemove) override;
	void SelectConnected() override;
	void GrowSelection() override;
	void ShrinkSelection() override;
	// The loops through the edges that join two selected vertices of a mesh, as vertices.
	void SelectLoop(SelectionMode_t mode) override;
	void GetBounds(const VMatrix* frame, Vector* mins, Vector* maxs) override;
	void GetLocalFrame(VMatrix* out) override;
	void GetItemPosition(int index, Vector* out) override;
	void GetItemWorldBounds(int index, BoundingBox_t* out) override;
	void GetItemLocalBounds(int index, BoundingBox_t* out) override;
	void GetItemTransform(int index, VMatrix* out) override;
	void BeginItemTransform(uint32 flags) override;
	void TransformItems(const VMatrix* matrix, uint32 flags, const NodeBaselineMap* baselines) override;
	// Matrix i moves the vertex of item i; items past the end of the list stay where they are.
	void TransformItemsEach(const CUtlVector<VMatrix>& matrices, uint32 flags) override;
	void ApplyTransformOperation(const TransformOperation_t& operation, const NodeBaselineMap* baselines) override;
	void EndItemTransform() override;
	// Each vertex to its nearest grid point; vertices that meet are merged and the survivors selected.
	void SnapToGrid(const GridSnapContext& grid) override;
	const int* GetSelectionKind() override { return &s_nKind; }
	const char* GetKindName() override { return "Mesh Vertices"; }
	void Describe(CUtlString* out) override;

	bool IsItemVisible(const CMeshVertex& item) override;

	// The distinct meshes of the items whose handle is live, in first-seen order, each one's vertices in item order
	// and, when asked, the item index of each of those vertices.
	void GroupVerticesByMesh(CUtlVector<CUtlVector<VertexHandle_t>>& vertices, CUtlVector<CMapMesh*>& meshes,
		CUtlVector<CUtlVector<int>>* itemIndices = nullptr) const;
	// Live vertices of one mesh become items and are applied with the mode; true when the set changed.
	bool SelectVertexHandles(CMapMesh* mesh, const CUtlVector<VertexHandle_t>& vertices, SelectionMode_t mode);
	// Every vertex of a mesh node and, recursively, of its children.
	bool SelectAllVerticesOfNode(CMapNode* node, SelectionMode_t mode);
	// The first connected group of the first mesh's selected vertices; null (and an empty list) when there is none.
	CMapMesh* GetFirstVertexGroup(CUtlVector<VertexHandle_t>& out) const;
	void RebuildTransformGroups();
	void ClearTransformGroups();
	const CUtlVector<ComponentTransformGroup>& GetTransformGroups() const { return m_TransformGroups; }

private:
	// Filled between BeginItemTransform with TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN and EndItemTransform.
	CUtlVector<ComponentTransformGroup> m_TransformGroups;
};

// The string token of "CPolyVertexSelectionSet".
inline constexpr uint32 POLY_VERTEX_SELECTION_SET_KIND = MakeStringToken("CPolyVertexSelectionSet").GetHashCode();

using CVertexSelectionSetDataElementBase =
	CMeshComponentSetDataElement<CVertexSelectionSetDataElement, CPolyVertexSelectionSet>;

class CVertexSelectionSetDataElement : public CVertexSelectionSetDataElementBase
{
	DECLARE_SELECTION_DATA_ELEMENT(CVertexSelectionSetDataElement, CVertexSelectionSetDataElementBase)
public:
	CUtlVector<int> m_Vertices;
	CUtlVector<DmElementHandle_t> m_Meshes;
};
