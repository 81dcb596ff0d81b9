// CPolyVertexSelectionSet: the selection of vertices of mesh nodes, with its stored form
// CVertexSelectionSetDataElement ("vertices" and "meshes", two parallel arrays).
#pragma once

#include <mapdoclib/selection/componenttransformgroup.h>
#include <mapdoclib/selection/selectiondataelements.h>
#include <mapdoclib/selection/selectionset.h>
#include <plinth0/utlstringtoken.h>

class CMapMesh;

class CPolyVertexSelectionSet : public CSelectionSet<CMeshVertex>
{
public:
	explicit CPolyVertexSelectionSet(CSelection* owner = nullptr);
	~CPolyVertexSelectionSet() override;

	static int s_nKind;

	ITransformationBaseline* CreateTransformationBaseline() override;
	void RestoreTransformationBaseline(ITransformationBaseline* baseline) override;
	ISelectionSet* CreateEmptyCopy() override;
	bool SelectObjects(const CUtlVector<CMapNode*>& nodes, SelectionMode_t mode) override;
	// The vertices held on the old mesh move to the new one (the same handles; vertices it lacks are dropped).
	void ReplaceObject(CMapNode* oldNode, CMapNode* newNode) override;
	bool ContainsItemsOfObject(CMapNode* node) override;
	void AddClonedItems(ISelectionSet* other, CMapNode* node, CMapNode* clone) override;
	void SetActive(bool active) override;
	bool IsEditable() override { return !IsEmpty(); }
	bool AllObjectsSupportFeature() override { return true; }
	bool SelectFromSet(ISelectionSet* other, SelectionMode_t mode, uint32 flags) override;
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
	void GetDefaultPivot(Vector* out) override;
	void GetItemPosition(int index, Vector* out) override;
	void GetItemWorldBounds(int index, BoundingBox_t* out) override;
	void GetItemLocalBounds(int index, BoundingBox_t* out) override;
	void GetItemObjects(CUtlVector<CMapNode*>* out) override;
	void GetItemTransform(int index, VMatrix* out) override;
	void BeginItemTransform(uint32 flags) override;
	void TransformItems(const VMatrix* matrix, uint32 flags, const NodeBaselineMap* baselines) override;
	// Matrix i moves the vertex of item i; items past the end of the list stay where they are.
	void TransformItemsEach(const CUtlVector<VMatrix>& matrices, uint32 flags) override;
	void ApplyTransformOperation(const TransformOperation_t& operation, const NodeBaselineMap* baselines) override;
	void EndItemTransform() override;
	// Each vertex to its nearest grid point; vertices that meet are merged and the survivors selected.
	void SnapToGrid(const GridSnapContext& grid) override;
	ISelectionState* CreateSelectionState() override;
	void RestoreSelectionState(ISelectionState* state) override;
	const int* GetSelectionKind() override { return &s_nKind; }
	const char* GetKindName() override { return "Mesh Vertices"; }
	void Describe(CUtlString* out) override;
	CSelectionSetDataElement* CreateDataElement(DmFileHandle_t file) override;
	void LoadFromDataElement(CSelectionSetDataElement* element) override;

	bool IsItemValid(const CMeshVertex& item) override;
	bool IsItemVisible(const CMeshVertex& item) override;
	bool IsItemOfObject(const CMeshVertex& item, CMapNode* node) override;
	bool IsItemInWorld(CMapNode* world, const CMeshVertex& item) override;
	void ComputeBounds(BoundingBox_t* out) override;

	// The distinct meshes of the items whose handle is live, in first-seen order, each one's vertices in item order
	// and, when asked, the item index of each of those vertices.
	void GroupVerticesByMesh(CUtlVector<CUtlVector<VertexHandle_t>>& vertices, CUtlVector<CMapMesh*>& meshes,
		CUtlVector<CUtlVector<int>>* itemIndices = nullptr) const;
	// Live vertices of one mesh become items and are applied with the mode; true when the set changed.
	bool SelectVertexHandles(CMapMesh* mesh, const CUtlVector<VertexHandle_t>& vertices, SelectionMode_t mode);
	// Every vertex of a mesh node and, recursively, of its children.
	bool SelectAllVerticesOfNode(CMapNode* node, SelectionMode_t mode);
	void AssignItems(const CUtlVector<CMeshVertex>& items);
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

class CVertexSelectionSetDataElement : public CSelectionSetDataElement
{
	DECLARE_SELECTION_DATA_ELEMENT(CVertexSelectionSetDataElement, CSelectionSetDataElement)
public:
	void OnConstruction() override;
	ISelectionSet* CreateSelectionSet() override;
	// Nothing when the arrays differ in length; else every entry whose mesh still exists becomes an item (handles
	// untested: users test them before they index a mesh table).
	void ApplyToSelectionSet(CPolyVertexSelectionSet* set);

	CUtlVector<int> m_Vertices;
	CUtlVector<DmElementHandle_t> m_Meshes;
};
