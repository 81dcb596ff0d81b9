// CSelection: the document's current selection. One set per selection mode (three object modes, vertices, edges,
// faces, mixed components, tiles), the last valid bounds, the quick-hidden sets and two notifications owed to the
// next notify pass. Undoable as a whole through CSelectionStateBackup.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>
#include <toolutils2/undoable.h>

class CMapDoc;
class CMapNode;
class CMapWorld;
class ISelectionSet;
class ISelectionState;
class VMatrix;
struct BoundingBox_t;
using SelectionMode_t = int;

enum : int
{
	SELECTION_SET_COUNT = 8,
};

class CSelection : public IUndoable
{
public:
	explicit CSelection(CMapDoc* doc);
	virtual ~CSelection();
	CSelection(const CSelection&) = delete;
	CSelection& operator=(const CSelection&) = delete;

	// IUndoable
	IUndoable* CreateUndoCopy() override;
	void RestoreFromUndoCopy(IUndoable* copy) override;
	void DestroyUndoable(bool) override {}
	void AddUndoRef() override {}
	void ReleaseUndoRef() override {}
	void SetHeldByHistory(bool) override {}
	void OnUndoRestored() override;
	bool CanRecordUndo() override { return true; }
	IUndoable* GetUndoParent() override { return nullptr; }
	void AttachToUndoParent(IUndoable*) override {}
	int32 GetUndoIndex() override { return -1; }
	void MarkUndoableModified() override {}

	CMapDoc* GetDocument() const { return m_pDoc; }
	// Null when the mode is above 7.
	ISelectionSet* GetCurrentSelectionSet() const;
	uint32 GetSelectionMode() const { return m_nMode; }
	// The mode's set; null outside 0 to 7.
	ISelectionSet* GetSelectionSetOfMode(int mode) const;
	// The current mode never changes by itself; tools choose it here.
	void SetSelectionMode(uint32 mode) { m_nMode = mode; }

	void BeginSelectionChange();
	void EndSelectionChange();
	bool SelectNode(CMapNode* node, SelectionMode_t mode, bool flag);
	void SelectNodes(const CUtlVector<CMapNode*>* nodes, SelectionMode_t mode, bool flag);
	void ClearSelection();
	void ClearCurrentSet();
	void RemoveInvalidItemsFromAllSets();
	void ForgetNode(CMapNode* node);

	void GetSelectionBounds(Vector* mins, Vector* maxs) const;
	void GetSelectionBoundsInFrame(const VMatrix* frame, Vector* mins, Vector* maxs) const;
	const BoundingBox_t* GetSelectionCenter(Vector* out) const;
	void GetLastBounds(Vector* mins, Vector* maxs) const
	{
		*mins = m_vLastMins;
		*maxs = m_vLastMaxs;
	}

	void InvalidateSelectionBounds() { m_bBoundsPending = true; }
	void NotifyObjectsTransformed() { m_bTransformedPending = true; }
	void ProcessPendingNotifications();

	// Reports of this selection's sets; only the current set's are turned into events.
	void OnSetContentsChanged(ISelectionSet* set);
	void OnSetBoundsChanged(ISelectionSet* set);
	void OnSetPivotChanged(ISelectionSet* set);

	bool QuickHide(ISelectionSet* set);
	void UnhideQuickHidden(CMapNode* world);
	bool HasQuickHiddenItems(CMapNode* world) const;
	void RemoveFromQuickHidden(CMapNode* node);
	void DiscardQuickHidden();
	const CUtlVector<ISelectionSet*>& GetQuickHiddenSets() const { return m_QuickHidden; }

private:
	friend class CSelectionStateBackup;
	template <class T>
	void PostEvent(const T& payload) const;
	// The document's selection refresh; the importer has no views, so only the nodes' selected marks follow.
	void RefreshDocumentSelection(bool flag);

	CMapDoc* m_pDoc;
	uint32 m_nMode = 0;
	Vector m_vLastMins{0.0f, 0.0f, 0.0f};
	Vector m_vLastMaxs{64.0f, 64.0f, 64.0f};
	bool m_bBoundsPending = false;
	bool m_bTransformedPending = false;
	ISelectionSet* m_pSets[SELECTION_SET_COUNT] = {};
	CUtlVector<ISelectionSet*> m_QuickHidden;
};

// The undo state of a CSelection: each set's saved state and copies of the quick-hidden sets.
class CSelectionStateBackup : public IUndoable
{
public:
	explicit CSelectionStateBackup(CSelection* selection);
	virtual ~CSelectionStateBackup();

	IUndoable* CreateUndoCopy() override { return nullptr; }
	void RestoreFromUndoCopy(IUndoable*) override {}
	void DestroyUndoable(bool) override;
	void AddUndoRef() override { ++m_nHoldCount; }
	void ReleaseUndoRef() override { --m_nHoldCount; }
	void SetHeldByHistory(bool) override {}
	void OnUndoRestored() override {}
	bool CanRecordUndo() override { return true; }
	IUndoable* GetUndoParent() override { return nullptr; }
	void AttachToUndoParent(IUndoable*) override {}
	int32 GetUndoIndex() override { return -1; }
	void MarkUndoableModified() override {}

	void Clear();

	int32 m_nHoldCount = 0;
	CSelection* m_pSelection;
	ISelectionState* m_pStates[SELECTION_SET_COUNT] = {};
	CUtlVector<ISelectionSet*> m_QuickHidden;
};

