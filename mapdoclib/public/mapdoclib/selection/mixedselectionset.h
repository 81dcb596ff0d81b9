// CMixedSelectionSet: the selection set whose items are selection handles, so that one set holds vertices, edges
// and faces of several meshes and whole nodes together. Everything it does to an item goes through the handle's own
// operations: the set knows nothing of meshes. It has no stored form.
#pragma once

#include <mapdoclib/selection/selectionhandle.h>

class CMixedSelectionSet : public CSelectionSet<SelectionHandlePtr_t>
{
public:
	// Unowned: element type -1, no change tracking (copies and temporaries).
	CMixedSelectionSet();
	CMixedSelectionSet(int elementType, CSelection* owner);
	~CMixedSelectionSet() override;

	static int s_nKind;

	ITransformationBaseline* CreateTransformationBaseline() override;
	void RestoreTransformationBaseline(ITransformationBaseline* baseline) override;
	ISelectionSet* CreateEmptyCopy() override;
	void GetObjects(CUtlVector<CMapNode*>* out) override;
	void GetUndoableObjects(CUtlVector<IUndoable*>* out) override;
	void DeleteSelectedItems(CUtlVector<CMapNode*>* nodesToRemove) override;
	void CloneSelectedItems(CUtlVector<CMapNode*>* out, MapNodeCloneMap_t* cloneMap) override;
	void SetActive(bool active) override;
	bool IsEditable() override { return !IsEmpty(); }
	bool AllObjectsSupportFeature() override { return true; }
	bool SelectFromSet(ISelectionSet* other, SelectionMode_t mode, uint32 flags) override;
	void SelectAll() override;
	void InvertSelection() override;
	void SelectConnected() override;
	void GrowSelection() override;
	void ShrinkSelection() override;
	void GetBounds(const VMatrix* frame, Vector* mins, Vector* maxs) override;
	void GetDefaultPivot(Vector* out) override;
	void GetItemPosition(int index, Vector* out) override;
	void GetItemWorldBounds(int index, BoundingBox_t* out) override;
	void GetItemLocalBounds(int index, BoundingBox_t* out) override;
	void BeginItemTransform(uint32 flags) override;
	void TransformItems(const VMatrix* matrix, uint32 flags, const NodeBaselineMap* baselines) override;
	// The record's matrix and flags through TransformItems (no baseline map); its other terms are not read: every
	// handle kind applies the one matrix to its own owner.
	void ApplyTransformOperation(const TransformOperation_t& operation, const NodeBaselineMap* baselines) override;
	void EndItemTransform() override;
	void SelectConvertedItems(int mode) override;
	ISelectionState* CreateSelectionState() override;
	void RestoreSelectionState(ISelectionState* state) override;
	const int* GetSelectionKind() override { return &s_nKind; }
	const char* GetKindName() override { return "Components"; }
	bool HasSurfaceItems() override { return true; }
	bool HideItems(CMapNode* world, int hideMode, bool unhide, bool removeFromSelection) override;
	int CountItemsMatchingFilter(uint32 filter) override;
	void SetHighlightMode(uint32 mode) override;
	void Describe(CUtlString* out) override;

	bool IsItemValid(const SelectionHandlePtr_t& item) override { return item && item->IsValid(); }
	bool IsItemVisible(const SelectionHandlePtr_t& item) override { return item && item->IsVisible(); }
	bool IsItemOfObject(const SelectionHandlePtr_t& item, CMapNode* node) override;
	bool IsItemInWorld(CMapNode* world, const SelectionHandlePtr_t& item) override;
	void ComputeBounds(BoundingBox_t* out) override;
	void OnItemsChanged(const CUtlVector<SelectionHandlePtr_t>& added,
		const CUtlVector<SelectionHandlePtr_t>& removed) override;

	// The owners begun by BeginItemTransform, until EndItemTransform.
	const CUtlVector<ITransformable*>& GetTransformingOwners() const { return m_TransformingOwners; }

	// The handles grouped by a key (owner node or transformable): keys in first-seen order, each with its handles in
	// item order. A null key is a key like any other.
	struct HandleGroups_t
	{
		CUtlVector<void*> m_Keys;
		CUtlVector<SelectionHandleList_t> m_Groups;
	};
	void GroupHandlesByOwnerNode(HandleGroups_t* out) const;
	void GroupHandlesByTransformable(HandleGroups_t* out) const;

private:
	template <class KeyOf>
	void GroupHandles(HandleGroups_t* out, KeyOf&& keyOf) const;
	// The distinct non-null transformables of the handles in first-seen order, each with the first handle that
	// named it and whether any of its handles is a whole object (not a component).
	struct Transformable_t
	{
		ITransformable* m_pOwner;
		SelectionHandlePtr_t m_pHandle;
		bool m_bWhole;
	};
	void CollectTransformables(CUtlVector<Transformable_t>* out) const;
	// Applies the list in the mode (2 or 3) inside a batch, after emptying the set when asked, recentring the pivot
	// when anything changed.
	void ApplyHandles(const SelectionHandleList_t& handles, SelectionMode_t mode, bool emptyFirst);

	CUtlVector<ITransformable*> m_TransformingOwners;
	// Beside each transforming owner, the handle that named it: an owner destroyed before the transform ends is no
	// longer named by its handle and is not called.
	SelectionHandleList_t m_TransformingHandles;
};

// The string token of "CMixedSelectionSet".
inline constexpr uint32 MIXED_SELECTION_SET_KIND = 0x623D0E35u;

// The saved state of a mixed set: clones of its handles in item order, the set and its pivot.
class CMixedSelectionData : public ISelectionState
{
public:
	SelectionHandleList_t m_Handles;
	CMixedSelectionSet* m_pSet = nullptr;
	Vector m_vPivot{0.0f, 0.0f, 0.0f};
};

// The baseline of a mixed set's interactive transform: one baseline per distinct owner, owned by the array, with the
// set's pivot. Deleting the array releases every held baseline. Each entry keeps the handle that named its owner:
// the owner is only followed while that handle still names it, since an owner may be destroyed (deleted, or dropped
// with an undone creation) while the baseline is held.
class CTransformationBaselineArray : public ITransformationBaseline
{
public:
	~CTransformationBaselineArray() override;
	// Releases the held baselines in entry order and forgets them.
	void Release();

	struct Entry_t
	{
		ITransformable* m_pOwner = nullptr;
		ITransformationBaseline* m_pBaseline = nullptr;
		SelectionHandlePtr_t m_pHandle;
	};
	Vector m_vPivot{0.0f, 0.0f, 0.0f};
	CUtlVector<Entry_t> m_Entries;
};
