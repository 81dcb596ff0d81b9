// CObjectSelectionSet: the selection set whose items are map nodes. Behind the document's object modes, the node
// contents of stored sets, and the one-node sets the converter builds to hand a node to set operations.
#pragma once

#include <mapdoclib/selection/selectionset.h>

// Node id and reference id to the copy (also declared with the node core).
using MapNodeIdMap_t = CUtlHashMap<int32, CMapNode*>;
using MapNodeReferenceIdMap_t = CUtlHashMap<uint64, CMapNode*>;

class CObjectSelectionSet : public CSelectionSet<CMapNode*>
{
public:
	CObjectSelectionSet();
	CObjectSelectionSet(int elementType, CSelection* owner);
	explicit CObjectSelectionSet(CMapNode* node);
	~CObjectSelectionSet() override;

	static int s_nKind;

	ITransformationBaseline* CreateTransformationBaseline() override;
	void RestoreTransformationBaseline(ITransformationBaseline* baseline) override;
	ISelectionSet* CreateEmptyCopy() override;
	bool SelectObjects(const CUtlVector<CMapNode*>& nodes, SelectionMode_t mode) override;
	void ReplaceObject(CMapNode* oldNode, CMapNode* newNode) override;
	bool ContainsObject(CMapNode* node) override;
	bool ContainsItemsOfObject(CMapNode* node) override { return ContainsObject(node); }
	// A node's only item is the node itself: the index answers whether the set holds it, so a node it does not hold
	// (most nodes leaving a document, beside a large stored set) costs no walk of the items.
	void PurgeItemsOfObject(CMapNode* node) override;
	void AddClonedItems(ISelectionSet* other, CMapNode* node, CMapNode* clone) override;
	CMapNode* GetFirstObject() override;
	void GetObjects(CUtlVector<CMapNode*>* out) override;
	void GetUndoableObjects(CUtlVector<IUndoable*>* out) override;
	void DeleteSelectedItems(CUtlVector<CMapNode*>* nodesToRemove) override;
	void CloneSelectedItems(CUtlVector<CMapNode*>* out, MapNodeCloneMap_t* cloneMap) override;
	// The same, recording every copied node also by its node id and by its reference id, so references among the
	// copies can be pointed at the copies afterwards.
	void CloneSelectedItems(CUtlVector<CMapNode*>* out, MapNodeIdMap_t* idMap, MapNodeReferenceIdMap_t* referenceMap,
		MapNodeCloneMap_t* cloneMap);
	void SetActive(bool active) override;
	bool IsEditable() override;
	bool SupportsTransformCapabilities(int mask) override;
	void ConvertFromSelectionSet(ISelectionSet* other, int conversion) override;
	void SelectTopLevelObjectsFrom(ISelectionSet* other, SelectionMode_t mode) override;
	bool SelectFromSet(ISelectionSet* other, SelectionMode_t mode, uint32 flags) override;
	void SelectAll() override;
	void InvertSelection() override;
	void SelectSimilar() override;
	void GrowSelection() override;
	void ShrinkSelection() override;
	void GetBounds(const VMatrix* frame, Vector* mins, Vector* maxs) override;
	void GetDefaultPivot(Vector* out) override;
	void GetItemPosition(int index, Vector* out) override;
	void GetItemWorldBounds(int index, BoundingBox_t* out) override;
	void GetItemLocalBounds(int index, BoundingBox_t* out) override;
	void GetItemObjects(CUtlVector<CMapNode*>* out) override { GetObjects(out); }
	void GetItemTransform(int index, VMatrix* out) override;
	void BeginItemTransform(uint32 flags) override;
	void TransformItems(const VMatrix* matrix, uint32 flags, const NodeBaselineMap* baselines) override;
	void TransformItemsEach(const CUtlVector<VMatrix>& matrices, uint32 flags) override;
	void ApplyTransformOperation(const TransformOperation_t& operation, const NodeBaselineMap* baselines) override;
	void EndItemTransform() override;
	void SnapToGrid(const GridSnapContext& grid) override;
	ISelectionState* CreateSelectionState() override;
	void RestoreSelectionState(ISelectionState* state) override;
	void SetPivot(const Vector& pivot) override;
	const int* GetSelectionKind() override { return &s_nKind; }
	const char* GetKindName() override { return "Objects"; }
	bool HasSurfaceItems() override { return true; }
	bool HideItems(CMapNode* world, int hideMode, bool unhide, bool removeFromSelection) override;
	int CountItemsMatchingFilter(uint32 filter) override;
	void SetHighlightMode(uint32 mode) override;
	void Describe(CUtlString* out) override;
	CSelectionSetDataElement* CreateDataElement(DmFileHandle_t file) override;
	void LoadFromDataElement(CSelectionSetDataElement* element) override;

	bool IsItemValid(CMapNode* const& node) override;
	bool IsItemVisible(CMapNode* const& node) override;
	bool IsItemOfObject(CMapNode* const& item, CMapNode* node) override { return item == node; }
	bool IsItemInWorld(CMapNode* world, CMapNode* const& node) override;
	void ComputeBounds(BoundingBox_t* out) override;
	void OnItemsChanged(const CUtlVector<CMapNode*>& added, const CUtlVector<CMapNode*>& removed) override;
	void OnItemAdded(CMapNode* const& node) override;
	void OnItemRemoved(CMapNode* const& node) override;

	// The ancestors of the items, each once, in discovery order (cached until the items change).
	const CUtlVector<CMapNode*>& CollectAncestors();

	// The origin of the selection: the one selected node's own when it is not a group, else the pivot (the origin
	// for an empty set).
	Vector GetSelectionOrigin();
	// With origin tracking on, caches the selection origin and raises the origin-changed flag when it moved. Runs
	// after each delivered change of the items.
	void RefreshSelectionOrigin();
	void SetOriginTracking(bool on) { m_bTrackOrigin = on; }
	bool IsTrackingOrigin() const { return m_bTrackOrigin; }
	const Vector& GetCachedOrigin() const { return m_vCachedOrigin; }
	bool HasOriginChanged() const { return m_bOriginChanged; }
	void ClearOriginChanged() { m_bOriginChanged = false; }

private:
	// Replaces the items with nodes (one change record, the pivot recentred).
	void ReplaceItems(const CUtlVector<CMapNode*>& nodes);

	bool m_bInTransform = false;
	uint32 m_nTransformFlags = 0;
	bool m_bAncestorsValid = false;
	// Within one validity loop, whether the last parent asked about or one of its ancestors is an item: the nodes of
	// a path or a group share a parent, so each asks the index once per loop instead of once per ancestor.
	CMapNode* m_pSweptParent = nullptr;
	uint32 m_nSweptParentLoop = 0;
	bool m_bSweptParentValid = false;
	bool m_bSweptParentChainSelected = false;
	CUtlVector<CMapNode*> m_Ancestors;
	bool m_bTrackOrigin = false;
	Vector m_vCachedOrigin{0.0f, 0.0f, 0.0f};
	bool m_bOriginChanged = false;
};

// The string token of "CObjectSelectionSet".
inline constexpr uint32 OBJECT_SELECTION_SET_KIND = 0x1AF7EA0Du;

// True for a set of the object kind.
inline bool IsObjectSelectionSet(ISelectionSet* set)
{
	return set && *set->GetSelectionKind() == static_cast<int>(OBJECT_SELECTION_SET_KIND);
}
