// Stored selection sets: named, nested sets saved in the map file under the root element's "rootSelectionSet".
// Each CMapSelectionSet holds its child sets and, at run time, live contents of one selection kind. The manager of
// a root element creates, finds, names, copies, moves and destroys them.
#pragma once

#include <datamodel/dmelement.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <toolutils2/undoable.h>

#include <memory>

class CMapNode;
template <class T>
class CDmArrayAttributeOp;
class CMapRootElement;
class CSelectionSetUndoState;
class ISelectionSet;
using SelectionMode_t = int;

// The kind of a subtree without contents: the string token of "invalid".
inline constexpr uint32 SELECTION_KIND_INVALID = 0x6BB6DE91u;

class CMapSelectionSet : public CDmElement, public IUndoable
{
public:
	CMapSelectionSet(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id, const char* name,
		DmFileHandle_t file);
	~CMapSelectionSet() override;
	static CUtlSymbolLarge GetStaticTypeSymbol() { return s_TypeSymbol; }
	static void SetTypeSymbol(CUtlSymbolLarge symbol) { s_TypeSymbol = symbol; }
	bool IsA(CUtlSymbolLarge typeSymbol) const override;
	int GetInheritanceDepth(CUtlSymbolLarge typeSymbol) const override;
	int GetObjectSize() const override { return static_cast<int>(sizeof(CMapSelectionSet)); }
	void OnConstruction() override;
	void OnDestruction() override;
	void OnAttributeChanged(CDmAttribute* attribute) override;

	// IUndoable
	IUndoable* CreateUndoCopy() override;
	void RestoreFromUndoCopy(IUndoable* copy) override;
	void DestroyUndoable(bool removedObject) override;
	void AddUndoRef() override {}
	void ReleaseUndoRef() override {}
	// While the history keeps the set as removed.
	void SetHeldByHistory(bool removed) override;
	void OnUndoRestored() override;
	bool CanRecordUndo() override { return true; }
	IUndoable* GetUndoParent() override { return nullptr; }
	void AttachToUndoParent(IUndoable*) override {}
	int32 GetUndoIndex() override { return -1; }
	void MarkUndoableModified() override;

	void AddItemsFromSelection(ISelectionSet* source, SelectionMode_t mode, uint32 flags);
	ISelectionSet* GetSelectionData() const { return m_pContents; }
	const char* GetName() const;
	void SetName(const char* name);
	CMapSelectionSet* GetParentSet() const;
	int GetChildCount() const { return m_Children.Count(); }
	CMapSelectionSet* GetChild(int index) const;
	void RemoveChild(CMapSelectionSet* child);
	CMapRootElement* GetOwningRootElement() const;
	bool IsEmptySet() const;
	void BeginDataChange();
	void EndDataChange();
	bool IsDataChanging() const;
	void AddClonedItemsFrom(CMapSelectionSet* source, CMapNode* original, CMapNode* clone);
	// Copies every child set of the source (with its subtree) under this set.
	void CopyChildSetsFrom(CMapSelectionSet* source);
	// Empties the list, then lists the direct children and after them each child's descendants, child by child.
	void GetAllDescendants(CUtlVector<CMapSelectionSet*>* out) const;
	// The contents kind of the first contents found breadth-first; SELECTION_KIND_INVALID without any.
	uint32 GetSelectionKind() const;
	bool IsRemoved() const { return m_bRemoved; }

	// Save and load hooks of the root set.
	void WriteStoredData();
	void DiscardStoredData();
	void InstantiateStoredData();

	// Appends the subtree, deepest first, the set last.
	void CollectSubtree(CUtlVector<CMapSelectionSet*>* out) const;

	const CUtlVector<DmElementHandle_t>& GetChildHandles() const { return m_Children; }

private:
	friend class CSelectionSetManager;
	friend void ReparentSelectionSet(CMapSelectionSet* set, CMapSelectionSet* newParent);
	void ApplyUndoState(CSelectionSetUndoState* state);
	CDmArrayAttributeOp<DmElementHandle_t> ChildrenOp();
	void SetDataElement(DmElementHandle_t handle);
	void ReportContentsChange();
	// Keeps the sets' name look-up in step after the name changed by any way.
	void NoteNameChanged();
	template <class T>
	void PostSetEvent(const T& payload) const;

	static inline CUtlSymbolLarge s_TypeSymbol;

	ISelectionSet* m_pContents = nullptr;
	bool m_bRemoved = false;
	CSelectionSetUndoState* m_pHeldState = nullptr;
	int32 m_nContentsChangedPending = 0;
	CUtlVector<DmElementHandle_t> m_Children;
	CUtlSymbolLarge m_Name;
	DmElementHandle_t m_hData = DMELEMENT_HANDLE_INVALID;
	// The name the look-up lists the set under, and whether it lists it at all.
	CUtlSymbolLarge m_LookupName;
	bool m_bInLookup = false;
};

// Moves a set under a new parent (appended last); refused silently when the kinds of contents differ.
void ReparentSelectionSet(CMapSelectionSet* set, CMapSelectionSet* newParent);

class CSelectionSetManager
{
public:
	explicit CSelectionSetManager(CMapRootElement* owner = nullptr);
	~CSelectionSetManager();
	CSelectionSetManager(const CSelectionSetManager&) = delete;
	CSelectionSetManager& operator=(const CSelectionSetManager&) = delete;
	void SetOwner(CMapRootElement* owner) { m_pOwner = owner; }
	CMapRootElement* GetOwner() const { return m_pOwner; }

	CMapSelectionSet* GetRootSelectionSet() const;
	CMapSelectionSet* CreateStoredSelectionSet(const char* name, ISelectionSet* source, CMapSelectionSet* parent);
	// First set of the subtree (post-order) or of all sets whose name equals the name ignoring case.
	CMapSelectionSet* FindSelectionSet(const char* name, CMapSelectionSet* top) const;
	CMapSelectionSet* GetOrCreateSelectionSet(const char* name, CMapSelectionSet* parent);
	// The name followed by the smallest number no descendant of the root uses with it.
	void MakeUniqueName(const char* name, CUtlString* out) const;
	CMapSelectionSet* CopySelectionSetTree(CMapSelectionSet* source, CMapSelectionSet* target, const char* suffix);
	void DestroySelectionSet(CMapSelectionSet* set);
	bool RemoveEmptySelectionSets();
	void GetAllSelectionSetNames(CUtlVector<CUtlString>* out) const;
	void CollectSetsContainingObject(CMapNode* node, CUtlVector<CMapSelectionSet*>* out) const;
	void CollectSetsContainingItemsOfObject(CMapNode* node, CUtlVector<CMapSelectionSet*>* out) const;
	bool IsObjectInAnySelectionSet(CMapNode* node) const;
	void RemoveObjectFromAllSelectionSets(CMapNode* node, bool recordUndo);
	bool SetSelectionSetVisible(CMapSelectionSet* set, bool visible);
	void BeginChangeOnAllSets();
	void EndChangeOnAllSets();
	// No detached tree is ever attached here; kept for callers that release one after splitting a map.
	void ReleaseDetachedSets() { m_nFlags = 0; }

	// The sets in root-tree order (post-order, the root last).
	void CollectAllSets(CUtlVector<CMapSelectionSet*>* out) const;
	// Takes every item of a node that leaves the document out of the sets of the root tree, in root-tree order. Costs
	// the sets that hold items of the node, not every set: which sets hold which nodes is kept until a set may have
	// gained items or the tree changed.
	void PurgeObjectFromAllSets(CMapNode* node);

private:
	class CMemberIndex;

	CMapRootElement* m_pOwner;
	std::unique_ptr<CMemberIndex> m_pMembers;
	uint8 m_nFlags = 0;
};

// Linked by any program that loads maps.
void LinkStoredSelectionSets();
