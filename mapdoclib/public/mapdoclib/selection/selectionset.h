// Every kind of selection of the document (nodes, mesh faces, edges and vertices, handles of any kind, tiles) is one
// ISelectionSet. The kinds derive from CSelectionSet<T>: an ordered, duplicate-free item list with a search index,
// batched change notification, cached bounds and a pivot.
#pragma once

#include <datamodel/dmhandles.h>
#include <mapdoclib/meshes/meshcomponentitems.h>
#include <mapdoclib/nodes/mapnodeinterfaces.h>
#include <mathlib/boundingbox.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlmap.h>
#include <plinth0/utlrbtree.h>
#include <plinth0/utlvector.h>

#include <functional>

class CMapNode;
class CSelection;
class CSelectionSetDataElement;
class CUtlString;
class IUndoable;
class VMatrix;
struct GridSnapContext;
struct TransformOperation_t;
// Original node to its clone (also declared with the node core).
using MapNodeCloneMap_t = CUtlHashMap<CMapNode*, CMapNode*>;

// How a list of items is applied to a set.
using SelectionMode_t = int;
enum : SelectionMode_t
{
	SELECTION_MODE_NONE = 0,
	SELECTION_MODE_REPLACE = 1,
	SELECTION_MODE_ADD = 2,
	SELECTION_MODE_REMOVE = 3,
	SELECTION_MODE_TOGGLE = 4,
	// Replace, unless every given item is already selected.
	SELECTION_MODE_REPLACE_UNLESS_SELECTED = 5,
};

// Flags of ModifySelection and SetItems.
enum : uint32
{
	SELECTION_FLAG_SKIP_VALIDITY = 1,
	// One already selected item added in mode 2 moves to the front.
	SELECTION_FLAG_MOVE_TO_FRONT = 2,
};

// The element types a set reports.
enum : int
{
	SELECTION_ELEMENT_OBJECTS = 1,
	SELECTION_ELEMENT_VERTICES = 3,
	SELECTION_ELEMENT_EDGES = 4,
	SELECTION_ELEMENT_FACES = 5,
};

// The map from mesh node to its transformation-baseline entry handed to the transform steps: two parallel lists,
// searched linearly.
struct NodeBaselineMap
{
	CUtlVector<CMapNode*> m_Nodes;
	CUtlVector<void*> m_Entries;

	bool IsEmpty() const { return m_Nodes.Count() == 0 && m_Entries.Count() == 0; }
	void* Find(const CMapNode* node) const
	{
		for (int i = 0; i < m_Nodes.Count() && i < m_Entries.Count(); ++i)
		{
			if (m_Nodes[i] == node)
				return m_Entries[i];
		}
		return nullptr;
	}
};

// A saved copy of a set's items and pivot (selection undo).
class ISelectionState
{
public:
	virtual ~ISelectionState() = default;
};

class ISelectionSet : public ITransformable
{
public:
	virtual ~ISelectionSet() = default;
	virtual ISelectionSet* CreateEmptyCopy() = 0;
	virtual bool SelectObject(CMapNode* node, SelectionMode_t mode) = 0;
	virtual bool SelectObjects(const CUtlVector<CMapNode*>& nodes, SelectionMode_t mode) = 0;
	virtual void ReplaceObject(CMapNode* oldNode, CMapNode* newNode) = 0;
	virtual void PurgeItemsOfObject(CMapNode* node) = 0;
	virtual bool ContainsObject(CMapNode* node) = 0;
	virtual bool ContainsItemsOfObject(CMapNode* node) = 0;
	virtual void AddClonedItems(ISelectionSet* other, CMapNode* node, CMapNode* clone) = 0;
	virtual CMapNode* GetFirstObject() = 0;
	virtual void GetObjects(CUtlVector<CMapNode*>* out) = 0;
	virtual void GetUndoableObjects(CUtlVector<IUndoable*>* out) = 0;
	virtual void DeleteSelectedItems(CUtlVector<CMapNode*>* nodesToRemove) = 0;
	virtual void CloneSelectedItems(CUtlVector<CMapNode*>* out, MapNodeCloneMap_t* cloneMap) = 0;
	virtual void SetActive(bool active) = 0;
	virtual void RemoveInvalidItems() = 0;
	virtual void RemoveHiddenItems() = 0;
	virtual void RemoveVisibleItems() = 0;
	virtual void RemoveItemsOfObject(CMapNode* node) = 0;
	virtual void RemoveAll() = 0;
	virtual bool IsEditable() = 0;
	virtual bool AllObjectsSupportFeature() = 0;
	virtual bool SupportsTransformCapabilities(int mask) = 0;
	virtual bool IsEmpty() = 0;
	virtual int GetCount() = 0;
	virtual void ConvertFromSelectionSet(ISelectionSet* other, int conversion) = 0;
	virtual void SelectTopLevelObjectsFrom(ISelectionSet* other, SelectionMode_t mode) = 0;
	virtual bool SelectFromSet(ISelectionSet* other, SelectionMode_t mode, uint32 flags) = 0;
	virtual void RemoveLast() = 0;
	virtual void RemoveFirst() = 0;
	virtual void SelectAll() = 0;
	virtual void InvertSelection() = 0;
	virtual void SelectSimilar() = 0;
	virtual void SelectConnected() = 0;
	virtual void GrowSelection() = 0;
	virtual void ShrinkSelection() = 0;
	virtual void SelectNextInLoop() = 0;
	virtual void ReservedOperation() = 0;
	virtual void SelectLoop(SelectionMode_t mode) = 0;
	virtual const BoundingBox_t* GetCachedBounds() = 0;
	virtual void RecomputeBounds() = 0;
	virtual void GetBounds(const VMatrix* frame, Vector* mins, Vector* maxs) = 0;
	virtual void GetLocalFrame(VMatrix* out) = 0;
	virtual void GetDefaultPivot(Vector* out) = 0;
	virtual void GetItemPosition(int index, Vector* out) = 0;
	virtual void GetItemPositions(CUtlVector<Vector>* out) = 0;
	virtual void GetItemWorldBounds(int index, BoundingBox_t* out) = 0;
	virtual void GetAllItemWorldBounds(CUtlVector<BoundingBox_t>* out) = 0;
	virtual void GetItemLocalBounds(int index, BoundingBox_t* out) = 0;
	virtual void GetAllItemLocalBounds(CUtlVector<BoundingBox_t>* out) = 0;
	virtual void GetItemObjects(CUtlVector<CMapNode*>* out) = 0;
	virtual void GetItemTransform(int index, VMatrix* out) = 0;
	virtual void GetItemTransforms(CUtlVector<VMatrix>* out) = 0;
	virtual void BeginItemTransform(uint32 flags) = 0;
	virtual void TransformItems(const VMatrix* matrix, uint32 flags, const NodeBaselineMap* baselines) = 0;
	virtual void TransformItemsEach(const CUtlVector<VMatrix>& matrices, uint32 flags) = 0;
	virtual void TransformPivot(const VMatrix* matrix) = 0;
	virtual void ApplyTransformOperation(const TransformOperation_t& operation, const NodeBaselineMap* baselines) = 0;
	virtual void EndItemTransform() = 0;
	virtual void SnapToGrid(const GridSnapContext& grid) = 0;
	virtual void SelectConvertedItems(int mode) = 0;
	virtual ISelectionState* CreateSelectionState() = 0;
	virtual void RestoreSelectionState(ISelectionState* state) = 0;
	virtual void AddRef() = 0;
	virtual void Release() = 0;
	virtual bool IsChanging() = 0;
	virtual void SetChangeTracking(bool on) = 0;
	virtual const Vector* GetPivot() = 0;
	virtual void SetPivot(const Vector& pivot) = 0;
	virtual void ResetPivot() = 0;
	virtual const int* GetSelectionKind() = 0;
	virtual const char* GetKindName() = 0;
	virtual bool HasSurfaceItems() = 0;
	virtual bool HideItems(CMapNode* world, int hideMode, bool unhide, bool removeFromSelection) = 0;
	virtual bool ContainsItemsInWorld(CMapNode* world) = 0;
	virtual void RemoveItemsByWorld(CMapNode* world, int which) = 0;
	virtual int CountItemsMatchingFilter(uint32 filter) = 0;
	virtual int CountCommonItems(ISelectionSet* other) = 0;
	virtual void SetHighlightMode(uint32 mode) = 0;
	virtual int GetElementType() = 0;
	virtual void Describe(CUtlString* out) = 0;
	virtual CSelectionSetDataElement* CreateDataElement(DmFileHandle_t file) = 0;
	virtual void LoadFromDataElement(CSelectionSetDataElement* element) = 0;
};

// The item order of the sets' index and change sets. Mesh components order by node address, then by the handle's
// slot index (serial and list take no part); nodes by address.
template <class T>
struct CDefLess
{
	bool operator()(const T& a, const T& b) const { return std::less<T>()(a, b); }
};

inline bool MeshComponentItemLess(const MeshComponentItem_t& a, const MeshComponentItem_t& b)
{
	if (a.m_pNode != b.m_pNode)
		return std::less<const CMapMeshBase*>()(a.m_pNode, b.m_pNode);
	return a.m_hComponent.GetIndex() < b.m_hComponent.GetIndex();
}
template <>
struct CDefLess<CMeshFace>
{
	bool operator()(const CMeshFace& a, const CMeshFace& b) const { return MeshComponentItemLess(a, b); }
};
template <>
struct CDefLess<CMeshEdge>
{
	bool operator()(const CMeshEdge& a, const CMeshEdge& b) const { return MeshComponentItemLess(a, b); }
};
template <>
struct CDefLess<CMeshVertex>
{
	bool operator()(const CMeshVertex& a, const CMeshVertex& b) const { return MeshComponentItemLess(a, b); }
};

template <class T>
class CSelectionSet : public ISelectionSet
{
public:
	using Item_t = T;
	using ItemIndex_t = CUtlMap<T, int, int, CDefLess<T>>;
	using ItemTree_t = CUtlRBTree<T, int, CDefLess<T>>;

	explicit CSelectionSet(CSelection* owner);
	~CSelectionSet() override;

	// ITransformable
	void BeginTransform(int32 /*mode*/, uint32 /*flags*/) override {}
	void EndTransform() override {}
	ITransformationBaseline* CreateTransformationBaseline() override { return nullptr; }
	void RestoreTransformationBaseline(ITransformationBaseline* /*baseline*/) override {}

	// ISelectionSet
	ISelectionSet* CreateEmptyCopy() override { return nullptr; }
	bool SelectObject(CMapNode* node, SelectionMode_t mode) override;
	bool SelectObjects(const CUtlVector<CMapNode*>& /*nodes*/, SelectionMode_t /*mode*/) override { return false; }
	void ReplaceObject(CMapNode* /*oldNode*/, CMapNode* /*newNode*/) override {}
	void PurgeItemsOfObject(CMapNode* node) override;
	bool ContainsObject(CMapNode* /*node*/) override { return false; }
	bool ContainsItemsOfObject(CMapNode* /*node*/) override { return false; }
	void AddClonedItems(ISelectionSet* /*other*/, CMapNode* /*node*/, CMapNode* /*clone*/) override {}
	CMapNode* GetFirstObject() override { return nullptr; }
	void GetObjects(CUtlVector<CMapNode*>* out) override { out->RemoveAll(); }
	void GetUndoableObjects(CUtlVector<IUndoable*>* out) override { out->RemoveAll(); }
	void DeleteSelectedItems(CUtlVector<CMapNode*>* nodesToRemove) override { nodesToRemove->RemoveAll(); }
	void CloneSelectedItems(CUtlVector<CMapNode*>* out, MapNodeCloneMap_t* /*cloneMap*/) override { out->RemoveAll(); }
	void SetActive(bool /*active*/) override {}
	void RemoveInvalidItems() override;
	void RemoveHiddenItems() override;
	void RemoveVisibleItems() override;
	void RemoveItemsOfObject(CMapNode* node) override;
	void RemoveAll() override;
	bool IsEditable() override { return false; }
	bool AllObjectsSupportFeature() override { return false; }
	bool SupportsTransformCapabilities(int /*mask*/) override { return true; }
	bool IsEmpty() override { return m_Items.Count() == 0; }
	int GetCount() override { return m_Items.Count(); }
	void ConvertFromSelectionSet(ISelectionSet* /*other*/, int /*conversion*/) override {}
	void SelectTopLevelObjectsFrom(ISelectionSet* /*other*/, SelectionMode_t /*mode*/) override {}
	void RemoveLast() override;
	void RemoveFirst() override;
	void SelectAll() override {}
	void InvertSelection() override {}
	void SelectSimilar() override {}
	void SelectConnected() override {}
	void GrowSelection() override {}
	void ShrinkSelection() override {}
	void SelectNextInLoop() override {}
	void ReservedOperation() override {}
	void SelectLoop(SelectionMode_t /*mode*/) override {}
	const BoundingBox_t* GetCachedBounds() override { return &m_CachedBounds; }
	void RecomputeBounds() override;
	void GetBounds(const VMatrix* frame, Vector* mins, Vector* maxs) override;
	void GetLocalFrame(VMatrix* out) override;
	void GetDefaultPivot(Vector* out) override;
	void GetItemPosition(int index, Vector* out) override;
	void GetItemPositions(CUtlVector<Vector>* out) override;
	void GetItemWorldBounds(int /*index*/, BoundingBox_t* out) override { out->Clear(); }
	void GetAllItemWorldBounds(CUtlVector<BoundingBox_t>* out) override;
	void GetItemLocalBounds(int /*index*/, BoundingBox_t* out) override { out->Clear(); }
	void GetAllItemLocalBounds(CUtlVector<BoundingBox_t>* out) override;
	void GetItemObjects(CUtlVector<CMapNode*>* out) override { out->RemoveAll(); }
	void GetItemTransform(int index, VMatrix* out) override;
	void GetItemTransforms(CUtlVector<VMatrix>* out) override;
	void BeginItemTransform(uint32 /*flags*/) override {}
	void TransformItems(const VMatrix* /*matrix*/, uint32 /*flags*/, const NodeBaselineMap* /*baselines*/) override {}
	void TransformItemsEach(const CUtlVector<VMatrix>& /*matrices*/, uint32 /*flags*/) override {}
	void TransformPivot(const VMatrix* matrix) override;
	void ApplyTransformOperation(const TransformOperation_t& /*operation*/, const NodeBaselineMap* /*baselines*/)
		override
	{
	}
	void EndItemTransform() override {}
	void SnapToGrid(const GridSnapContext& /*grid*/) override {}
	void SelectConvertedItems(int /*mode*/) override {}
	void AddRef() override { ++m_nChangeDepth; }
	void Release() override;
	bool IsChanging() override { return m_nChangeDepth > 0; }
	void SetChangeTracking(bool on) override;
	const Vector* GetPivot() override { return &m_vPivot; }
	void SetPivot(const Vector& pivot) override;
	void ResetPivot() override;
	bool HasSurfaceItems() override { return false; }
	bool HideItems(CMapNode* /*world*/, int /*hideMode*/, bool /*unhide*/, bool /*removeFromSelection*/) override
	{
		return false;
	}
	bool ContainsItemsInWorld(CMapNode* world) override;
	void RemoveItemsByWorld(CMapNode* world, int which) override;
	int CountItemsMatchingFilter(uint32 /*filter*/) override { return 0; }
	int CountCommonItems(ISelectionSet* other) override;
	void SetHighlightMode(uint32 mode) override { m_nHighlightMode = mode; }
	int GetElementType() override { return m_nElementType; }
	void Describe(CUtlString* out) override;
	CSelectionSetDataElement* CreateDataElement(DmFileHandle_t /*file*/) override { return nullptr; }
	void LoadFromDataElement(CSelectionSetDataElement* /*element*/) override {}

	// The kinds' item hooks.
	virtual bool IsItemValid(const T& /*item*/) { return true; }
	virtual bool IsItemVisible(const T& /*item*/) { return true; }
	virtual bool IsItemOfObject(const T& /*item*/, CMapNode* /*node*/) { return false; }
	virtual bool IsItemInWorld(CMapNode* world, const T& item) = 0;
	virtual void ComputeBounds(BoundingBox_t* out) { out->Clear(); }
	virtual void OnItemsChanged(const CUtlVector<T>& /*added*/, const CUtlVector<T>& /*removed*/) {}
	virtual void OnItemAdded(const T& /*item*/) {}
	virtual void OnItemRemoved(const T& /*item*/) {}

	// Modes 2, 3 and 4 only; answers whether the set changed.
	bool ModifySelection(const T* items, int count, SelectionMode_t mode, uint32 flags);
	// Every mode 1 to 5, keeping the pivot in step.
	bool SetItems(const CUtlVector<T>& items, SelectionMode_t mode, uint32 flags);
	void DeliverPendingChanges();
	void RecordItemChange(const T& item, bool removed);
	void RecenterPivot();
	void RebuildIndex();
	bool RemoveFromIndex(const T& item);

	const CUtlVector<T>& GetItems() const { return m_Items; }
	const T& GetItem(int index) const { return m_Items[index]; }
	bool ContainsItem(const T& item) const { return m_Index.Find(item) != ItemIndex_t::InvalidIndex(); }
	// Position of the item in the item array, -1 when not selected.
	int FindItem(const T& item) const;
	CSelection* GetOwner() const { return m_pOwner; }
	bool IsTrackingChanges() const { return m_bTrackChanges; }
	int GetChangeDepth() const { return m_nChangeDepth; }
	uint32 GetHighlightMode() const { return m_nHighlightMode; }
	const ItemTree_t& GetPendingAdded() const
	{
		FlushAddedLog();
		return m_Added;
	}
	const ItemTree_t& GetPendingRemoved() const { return m_Removed; }

protected:
	// Removes, in one batch, the items passing the test (collected from the last position to the first).
	template <class Pred>
	void RemoveItemsWhere(Pred&& test, bool always);
	// The purge of the given items (the items of a node that is going, in position order): removed in one batch,
	// then erased from both pending sets. A set that knows its items of the node without looking at every item
	// passes them straight here.
	void PurgeItems(const T* items, int count);
	// Computes the bounds afresh and raises the bounds-changed flag when they moved by more than 0.01.
	void UpdateCachedBounds();
	// Replaces the items with a list (a restored selection state), pivot given.
	void RestoreItems(const CUtlVector<T>& items, const Vector& pivot);

	CUtlVector<T> m_Items;
	ItemIndex_t m_Index;
	int m_nElementType = 0;
	CSelection* m_pOwner = nullptr;
	BoundingBox_t m_CachedBounds;
	bool m_bTrackChanges = false;
	bool m_bBoundsChanged = false;
	bool m_bPivotChanged = false;
	bool m_bContentsChanged = false;
	int m_nChangeDepth = 0;
	// Raised while one loop asks the validity of many items in a row (nothing changes in the index or the node tree
	// meanwhile), with a counter telling one such loop from the next, so a kind may reuse answers within a loop.
	bool m_bInValiditySweep = false;
	uint32 m_nValiditySweep = 0;
	// Takes the additions still in the log into the added set.
	void FlushAddedLog() const;

	mutable ItemTree_t m_Added;
	// Items a bulk addition added, not yet entered into m_Added (none of them is in it, each is there once): a
	// delivery sorts them once instead of entering them one by one.
	mutable CUtlVector<T> m_AddedLog;
	ItemTree_t m_Removed;
	Vector m_vPivot{0.0f, 0.0f, 0.0f};
	uint32 m_nHighlightMode = 0;
};

// The saved state of a CSelectionSet<T>: the items, the set that made it and the pivot.
template <class T>
class CSelectionSetState : public ISelectionState
{
public:
	CUtlVector<T> m_Items;
	ISelectionSet* m_pSet = nullptr;
	Vector m_vPivot{0.0f, 0.0f, 0.0f};
};

// The generic bodies are compiled once per item kind (selectionsetimpl.h); kinds built elsewhere instantiate there.
extern template class CSelectionSet<CMapNode*>;
extern template class CSelectionSet<CMeshFace>;
extern template class CSelectionSet<CMeshEdge>;
extern template class CSelectionSet<CMeshVertex>;
