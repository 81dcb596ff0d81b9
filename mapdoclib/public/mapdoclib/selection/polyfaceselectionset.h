// CPolyFaceSelectionSet: the selection of faces of mesh nodes, with its stored form CFaceSelectionSetDataElement
// ("faces" and "meshes", two parallel arrays). The document selection owns one; stored sets keep others.
#pragma once

#include <mapdoclib/selection/meshcomponentselectionset.h>
#include <plinth0/utlstringtoken.h>

class CMapMesh;
class CPolygonMesh;
struct matrix3x4_t;

class CPolyFaceSelectionSet
	: public CMeshComponentSelectionSet<CMeshFace, CPolyFaceSelectionSet, CFaceSelectionSetDataElement>
{
public:
	explicit CPolyFaceSelectionSet(CSelection* owner = nullptr);

	static int s_nKind;

	bool SelectObjects(const CUtlVector<CMapNode*>& nodes, SelectionMode_t mode) override;
	// From another component set (by its kind), this kind or an object set; conversion 0 does nothing.
	void ConvertFromSelectionSet(ISelectionSet* other, int conversion) override;
	void InvertSelection() override;
	// Continues along the face loop through the last two items by the step that led from the first to the second.
	void SelectNextInLoop() override;
	// Deletes the selected components; a mesh left without faces or vertices is listed for removal.
	void DeleteSelectedItems(CUtlVector<CMapNode*>* nodesToRemove) override;
	// One new mesh node per mesh with selected faces, holding only those faces (not placed in the document).
	void CloneSelectedItems(CUtlVector<CMapNode*>* out, MapNodeCloneMap_t* cloneMap) override;
	void SelectAll() override;
	// Every face reachable from a selected face across edges.
	void SelectConnected() override;
	void GrowSelection() override;
	void ShrinkSelection() override;
	// The face loops through the selected faces; two selected faces on one loop give the shorter way between them.
	void SelectLoop(SelectionMode_t mode) override;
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
	// Each connected group of faces moves by the shortest offset that puts one of its vertices on the grid.
	void SnapToGrid(const GridSnapContext& grid) override;
	const int* GetSelectionKind() override { return &s_nKind; }
	const char* GetKindName() override { return "Mesh Faces"; }
	bool HasSurfaceItems() override { return true; }
	bool HideItems(CMapNode* world, int hideMode, bool unhide, bool removeFromSelection) override;
	int CountItemsMatchingFilter(uint32 filter) override;
	void SetHighlightMode(uint32 mode) override;
	void Describe(CUtlString* out) override;

	bool IsItemVisible(const CMeshFace& item) override;
	void OnItemAdded(const CMeshFace& item) override;
	void OnItemRemoved(const CMeshFace& item) override;

	// The distinct meshes of the items whose handle is live, in first-seen order, and each one's faces in item order.
	void GroupFacesByMesh(CUtlVector<CUtlVector<FaceHandle_t>>& faces, CUtlVector<CMapMesh*>& meshes) const;
	// Turns live (and, unless hidden ones are included, visible) faces of one mesh into items and applies them.
	bool SelectFaceHandles(CMapMesh* mesh, const CUtlVector<FaceHandle_t>& faces, SelectionMode_t mode,
		bool includeHidden);
	// All live visible faces of a mesh node, in face-table order; false for other nodes.
	bool SelectAllFacesOfNode(CMapNode* node, SelectionMode_t mode);
	// The faces of the loop that leaves the start face across the start edge, then across each face's opposite
	// edge; true (start face first) when it comes back to the start, else the two walks joined end to end.
	static bool FindFaceLoop(const CPolygonMesh& mesh, const FaceHandle_t& start, const EdgeHandle_t& startEdge,
		CUtlVector<FaceHandle_t>& out);
	// The first connected group of the first mesh's selected faces; null (and an empty list) when there is none.
	CMapMesh* GetFirstFaceGroup(CUtlVector<FaceHandle_t>& out) const;
	// Each connected group of each mesh's selected faces is transformed about its own frame.
	void TransformFaceGroups(const matrix3x4_t& matrix, uint32 flags, const NodeBaselineMap* baselines);
};

// The string token of "CPolyFaceSelectionSet".
inline constexpr uint32 POLY_FACE_SELECTION_SET_KIND = MakeStringToken("CPolyFaceSelectionSet").GetHashCode();

using CFaceSelectionSetDataElementBase =
	CMeshComponentSetDataElement<CFaceSelectionSetDataElement, CPolyFaceSelectionSet>;

class CFaceSelectionSetDataElement : public CFaceSelectionSetDataElementBase
{
	DECLARE_SELECTION_DATA_ELEMENT(CFaceSelectionSetDataElement, CFaceSelectionSetDataElementBase)
public:
	CUtlVector<int> m_Faces;
	CUtlVector<DmElementHandle_t> m_Meshes;
};
