// The data model app system: owner of every element, its handle tables, id map, reserved handles, factories,
// undo manager, file table, memory report and clipboard.
#pragma once

#include <datamodel/clipboard.h>
#include <datamodel/dmblockallocator.h>
#include <datamodel/dmelement.h>
#include <datamodel/dmfilerecord.h>
#include <datamodel/dmhandletable.h>
#include <datamodel/dmmemoryinfo.h>
#include <datamodel/undomanager.h>
#include <plinth0/appsystem.h>
#include <plinth0/utlmemorypool.h>

#include <vector>

class IDmElementFactory;
class IDmElementFactoryListener;
class CDmElementFactoryHelper;
class KeyValues;

constexpr const char* VDATAMODEL_INTERFACE_VERSION = "ZDataModelVersion001";

// A handle kept for an id whose element is not in memory.
struct DmReservedHandle_t
{
	DmElementId_t m_Id;
	DmHandleBlock_t m_Block;
};
// Where each reserved entry sits, by handle and by id (defined with the data model).
struct DmReservedIndex_t;
// The reference counts that outgrew their handle block's fields (defined with the data model).
struct DmLargeRefCounts_t;
struct DmFileNameIndex_t;

// An interface of an outside object that the data model only stores and calls.
class IDmOutsideHandler
{
public:
	virtual int Handle(int a, int b, int c) = 0;
	// The element type for a KeyValues key read as an element at a nesting depth; null for the base type.
	virtual const char* GetKeyValuesElementType(const char* /*keyName*/, int /*depth*/) { return nullptr; }

protected:
	virtual ~IDmOutsideHandler() = default;
};

class CDataModel : public CBaseAppSystem<IAppSystem>
{
public:
	// Mode bits.
	static constexpr uint8 MODE_UNSERIALIZING = 0x1;
	static constexpr uint8 MODE_USED_DEFAULT_FACTORY = 0x2;
	static constexpr uint8 MODE_UNTYPED = 0x4;
	static constexpr uint8 MODE_USED_TYPED_FACTORY = 0x8;
	static constexpr uint8 MODE_ORPHAN_CHECK_PENDING = 0x10;

	static constexpr int ELEMENT_INDEX_BITS = 23;
	static constexpr int FILE_INDEX_BITS = 20;
	static constexpr int RESERVED_BUCKETS = 32;

	CDataModel();
	~CDataModel() override;
	CDataModel(const CDataModel&) = delete;
	CDataModel& operator=(const CDataModel&) = delete;

	// App system.
	bool Connect(CreateInterfaceFn factory) override;
	void* QueryInterface(const char* interfaceName) override;
	int Init() override;
	void Shutdown() override;

	// Factories.
	void AddElementFactory(CDmElementFactoryHelper* pRegistration);
	CDmElementFactoryHelper* GetElementFactory(const char* typeName) const;
	bool HasElementFactory(const char* typeName) const { return GetElementFactory(typeName) != nullptr; }
	void SetDefaultElementFactory(IDmElementFactory* pFactory, bool force);
	IDmElementFactory* GetDefaultElementFactory() const { return m_pDefaultFactory; }
	int GetFirstFactoryIndex() const { return m_Factories.Count() ? 0 : -1; }
	int GetNextFactoryIndex(int index) const { return index + 1 < m_Factories.Count() ? index + 1 : -1; }
	bool IsValidFactoryIndex(int index) const { return m_Factories.IsValidIndex(index); }
	const char* GetFactoryTypeName(int index) const;
	void AddFactoryListener(const char* typeName, IDmElementFactoryListener* pListener);
	void RemoveFactoryListener(const char* typeName, IDmElementFactoryListener* pListener);

	// Elements.
	DmElementHandle_t CreateElement(const char* typeName, const char* name = nullptr,
		DmFileHandle_t file = DMFILEID_INVALID, const DmElementId_t* pId = nullptr);
	DmElementHandle_t CreateElement(CUtlSymbolLarge typeSymbol, const char* name = nullptr,
		DmFileHandle_t file = DMFILEID_INVALID, const DmElementId_t* pId = nullptr);
	// From interned texts (file readers hold their strings as symbols): the element takes them without hashing.
	DmElementHandle_t CreateElement(CUtlSymbolLarge typeSymbol, CUtlSymbolLarge nameSymbol, DmFileHandle_t file,
		const DmElementId_t* pId);
	// Room for count more elements in the element table, the id map, the file's element set and the element
	// framework's change lists (a reader that knows how many it will create).
	void ReserveElements(int count, DmFileHandle_t file = DMFILEID_INVALID);
	void DestroyElement(DmElementHandle_t handle);
	CDmElement* GetElement(DmElementHandle_t handle) const
	{
		return static_cast<CDmElement*>(m_ElementTable.Lookup(handle));
	}
	template <class T>
	T* GetElement(DmElementHandle_t handle) const
	{
		return dynamic_cast<T*>(GetElement(handle));
	}
	CUtlSymbolLarge GetElementType(DmElementHandle_t handle) const;
	const char* GetElementName(DmElementHandle_t handle) const;
	const DmElementId_t& GetElementId(DmElementHandle_t handle) const;
	const char* GetAttributeNameForType(int typeId) const { return GetAttributeTypeName(typeId); }
	int GetAttributeTypeForName(const char* name) const { return GetAttributeTypeId(name); }
	void SetOnlyCreateUntypedElements(bool enable, bool force);
	bool IsCreatingUntypedElements() const { return (m_nMode & MODE_UNTYPED) != 0; }
	bool IsUnserializing() const { return (m_nMode & MODE_UNSERIALIZING) != 0; }
	void SetUnserializing(bool on);
	uint8 GetModeFlags() const { return m_nMode; }

	// Outside handler.
	void SetOutsideHandler(IDmOutsideHandler* pHandler) { m_pOutsideHandler = pHandler; }
	int CallOutsideHandler(int a, int b, int c) { return m_pOutsideHandler ? m_pOutsideHandler->Handle(a, b, c) : 0; }
	const char* CallOutsideHandler(const char* keyName, int depth)
	{
		return m_pOutsideHandler ? m_pOutsideHandler->GetKeyValuesElementType(keyName, depth) : nullptr;
	}

	// Symbols.
	CUtlSymbolLarge GetSymbol(const char* text)
	{
		// Texts that are known to be interned already come back as their symbol without a table lookup.
		for (const CUtlSymbolLarge& known : m_KnownSymbols)
			if (text && known.IsValid() && text == known.String())
				return known;
		return InternSymbol(text);
	}
	// Interns count texts at once (a file's string table): out[i] is GetSymbol of the lens[i] bytes at texts[i].
	void GetSymbols(const char* const* texts, const int* lens, int count, CUtlSymbolLarge* out)
	{
		GetDmElementTypeSymbolMap().AddStrings(texts, lens, count, out);
	}
	// The symbol of a text interned before, or the null symbol (nothing is added).
	CUtlSymbolLarge FindSymbol(const char* text) const;
	const char* GetString(CUtlSymbolLarge symbol) const { return symbol.String(); }
	int GetSymbolCount() const;

	// Counters and iteration.
	int GetPeakElementCount() const { return static_cast<int>(m_nPeakElements); }
	int GetElementsCreatedCount() const { return static_cast<int>(m_nElementsCreated); }
	int GetAttributeCount() const { return m_AttributePool.Count() + m_WideAttributePool.Count(); }
	int GetLiveElementCount() const { return m_ElementTable.LiveCount(); }
	DmElementHandle_t FirstAllocatedElement() const;
	DmElementHandle_t NextAllocatedElement(DmElementHandle_t handle) const;

	// Memory report.
	int EstimateElementMemory(DmElementHandle_t handle, TraversalDepth_t depth) const;
	void DisplayMemoryStats(DmElementHandle_t handle = DMELEMENT_HANDLE_INVALID) const;

	// Undo.
	CUndoManager& GetUndoManager() { return m_UndoManager; }
	void SetUndoEnabled(bool enable) { m_UndoManager.SetUndoEnabled(enable); }
	bool IsUndoEnabled() const { return m_UndoManager.IsUndoEnabled(); }
	bool IsUndoEnabledForElement(const CDmElement* pElement) const
	{
		return m_UndoManager.IsUndoEnabled() && pElement && pElement->GetFileId() != DMFILEID_INVALID;
	}
	bool CanUndo() const { return m_UndoManager.CanUndo(); }
	bool CanRedo() const { return m_UndoManager.CanRedo(); }
	void PushUndo(const char* undoDesc, const char* redoDesc, int chainId = 0)
	{
		m_UndoManager.PushUndo(undoDesc, redoDesc, chainId);
	}
	void PopUndo();
	void AbortUndoableOperation();
	void ClearRedo();
	const char* GetUndoDesc() const { return m_UndoManager.GetUndoDesc(); }
	const char* GetRedoDesc() const { return m_UndoManager.GetRedoDesc(); }
	void Undo();
	void Redo();
	void TraceUndo(bool enable) { m_UndoManager.TraceUndo(enable); }
	void ClearUndo();
	void GetUndoInfo(CUtlVector<UndoInfo_t>& list) const { m_UndoManager.GetUndoInfo(list); }
	int GetUndoElementCount() const { return m_UndoManager.GetUndoElementCount(); }
	IUndoElement* GetUndoElement(int index) const { return m_UndoManager.GetUndoElement(index); }
	void AddUndoElement(IUndoElement* pRecord) { m_UndoManager.AddUndoElement(pRecord); }
	CUtlSymbolLarge GetUndoDescSymbol() const { return m_UndoManager.GetUndoDescSymbol(); }
	CUtlSymbolLarge GetRedoDescSymbol(const char* text) const { return m_UndoManager.GetRedoDescSymbol(text); }
	bool HasUndoElementsInOperation() const { return m_UndoManager.HasUndoElementsInOperation(); }
	void ClearChainingIds() { m_UndoManager.ClearChainingIds(); }
	void SetUndoDepth(int depth) { m_UndoManager.SetUndoDepth(depth); }
	void AddNotifyListener(IDmChangeNotify* p) { m_UndoManager.AddNotifyListener(p); }
	void RemoveNotifyListener(IDmChangeNotify* p) { m_UndoManager.RemoveNotifyListener(p); }
	bool IsSuppressingNotify() const { return m_UndoManager.IsSuppressingNotify(); }
	void SetSuppressingNotify(bool b) { m_UndoManager.SetSuppressingNotify(b); }
	int PushNotificationScope(const char* reason, int origin, int flags)
	{
		return m_UndoManager.PushNotificationScope(reason, origin, flags);
	}
	void PopNotificationScope(bool abort) { m_UndoManager.PopNotificationScope(abort); }
	void AddNotificationFlags(int flags) { m_UndoManager.AddNotificationFlags(flags); }
	void AddUndoChangeListener(IUndoChangeListener* p) { m_UndoManager.AddUndoChangeListener(p); }
	void RemoveUndoChangeListener(IUndoChangeListener* p) { m_UndoManager.RemoveUndoChangeListener(p); }
	void NotifyUndoChangeListeners() { m_UndoManager.NotifyUndoChangeListeners(); }

	// Clipboard.
	void ClearClipboard();
	void SetClipboardItems(CUtlVector<KeyValues*>& items, IClipboardCleanup* pCleanup);
	void AddClipboardItem(KeyValues* pItem);
	void GetClipboardItems(CUtlVector<KeyValues*>& out);
	bool HasClipboardItems() const { return m_ClipboardItems.Count() > 0; }

	// Attributes.
	CDmAttribute* GetAttribute(DmAttributeHandle_t handle) const
	{
		return static_cast<CDmAttribute*>(m_AttributeTable.Lookup(handle));
	}
	bool IsAttributeHandleValid(DmAttributeHandle_t handle) const { return m_AttributeTable.IsValid(handle); }
	CDmAttribute* GetAttributeOfReference(const DmAttributeReference_t* pNode) const
	{
		return pNode ? GetAttribute(pNode->m_hAttribute) : nullptr;
	}
	DmAttributeHandle_t CreateAttributeHandle(CDmAttribute* pAttribute);
	void ReleaseAttributeHandle(DmAttributeHandle_t handle);
	// An attribute keeps its handle's table index, not the handle: the handle of that index, and the index of a handle.
	DmAttributeHandle_t AttributeHandleAt(int index) const
	{
		return static_cast<DmAttributeHandle_t>(m_AttributeTable.HandleAt(index));
	}
	int AttributeHandleIndex(DmAttributeHandle_t handle) const { return m_AttributeTable.IndexOf(handle); }
	CDmAttribute* AllocateAttribute(CDmElement* pOwner, int typeId, CUtlSymbolLarge name, void* pExternal);
	void FreeAttribute(CDmAttribute* pAttribute);

	// File table.
	int GetFileCount() const { return m_FileTable.EntryCount(); }
	DmFileHandle_t FindFileId(const char* name);
	DmFileHandle_t GetFileId(int index) const;
	DmFileHandle_t FindOrCreateFileId(const char* name);
	void RemoveFileId(DmFileHandle_t file);
	const char* GetFileName(DmFileHandle_t file) const;
	void SetFileName(DmFileHandle_t file, const char* name);
	const char* GetFileFormat(DmFileHandle_t file) const;
	void SetFileFormat(DmFileHandle_t file, const char* format);
	DmElementHandle_t GetFileRoot(DmFileHandle_t file) const;
	void SetFileRoot(DmFileHandle_t file, DmElementHandle_t root);
	uint32 GetFileTime(DmFileHandle_t file) const;
	void SetFileTime(DmFileHandle_t file, uint32 time);
	uint32 GetCurrentTime() const;
	bool IsFileLoaded(DmFileHandle_t file) const;
	void MarkFileLoaded(DmFileHandle_t file);
	void UnloadFile(DmFileHandle_t file) { UnloadElements(file, false); }
	int GetFileElementCount(DmFileHandle_t file) const;
	// Appends the handles of the file's elements (nothing for an invalid file).
	void CopyFileElements(DmFileHandle_t file, CUtlVector<DmElementHandle_t>& out) const;
	void SetFileOrphanTracking(DmFileHandle_t file, bool enable);
	bool IsFileOrphanTracking(DmFileHandle_t file) const;
	void AddElementToFile(DmElementHandle_t handle, DmFileHandle_t file);
	void RemoveElementFromFile(DmElementHandle_t handle, DmFileHandle_t file);
	// Separators become backslashes; relative names are made absolute against the current directory.
	void NormalizeFileName(const char* name, char* out, int outSize) const;

	// Handles, ids and references.
	void AddStrongReference(DmElementHandle_t handle) { OnElementReferenceAdded(handle, DM_REFERENCE_STRONG); }
	void MarkHandleInvalid(DmElementHandle_t handle);
	void MarkHandleValid(DmElementHandle_t handle);
	DmElementHandle_t FindElementHandle(const DmElementId_t& id) const;
	// Starts fetching the id map's slot of an id that is about to be looked up (a reader a few elements ahead).
	void PrefetchElementId(const DmElementId_t& id) const
	{
		__builtin_prefetch(&m_IdSlots[IdSlotOf(HashId(id))]);
	}
	DmElementHandle_t FindOrCreateElementHandle(const DmElementId_t& id);
	void DeleteElement(DmElementHandle_t handle, int mode);
	DmElementHandle_t ChangeElementId(DmElementHandle_t handle, const DmElementId_t& oldId,
		const DmElementId_t& newId);
	DmHandleBlock_t* FindHandleBlock(DmElementHandle_t handle, DmReservedHandle_t** ppEntry = nullptr);
	// The handle's count of references of one kind (DmReferenceKind_t); 0 for an unknown handle or kind.
	uint32 GetReferenceCount(DmElementHandle_t handle, int kind);
	const DmAttributeReference_t* FirstAttributeReference(DmElementHandle_t handle);
	const DmAttributeReference_t* NextAttributeReference(const DmAttributeReference_t* pNode) const
	{
		return pNode ? pNode->m_pNext : nullptr;
	}
	void OnElementReferenceAdded(DmElementHandle_t handle, int kind);
	void OnElementReferenceRemoved(DmElementHandle_t handle, int kind);
	void OnAttributeReferenceAdded(DmElementHandle_t handle, CDmAttribute* pAttribute);
	void OnAttributeReferenceRemoved(DmElementHandle_t handle, CDmAttribute* pAttribute);
	void RelinkOutgoingReferences(CDmElement* pElement, bool remove);
	void CollectHiddenHandles(CUtlVector<DmElementHandle_t>& list) const;
	void UnhideHandles(const CUtlVector<DmElementHandle_t>& list);
	void RehideHandles(const CUtlVector<DmElementHandle_t>& list);
	bool IsHandleHidden(DmElementHandle_t handle) const { return m_ElementTable.IsHidden(handle); }
	int GetReservedHandleCount() const;

	// Orphan check.
	void FindAndDeleteOrphanedElements();
	void RunPendingOrphanCheck();
	void RelinkReferencesToMarked(CDmElement* pElement, int markBit, bool remove);
	void SymbolTableMaintenance() {}
	void OnEndOperate() {}

	// Bookkeeping memory of the tables (for the benchmark and the memory report).
	size_t GetTableMemory() const;

private:
	friend class CUndoCreateDestroyElement;
	CUtlSymbolLarge InternSymbol(const char* text);
	IDmElementFactory* ChooseFactory(const char* typeName, bool bSetModeBits);
	CDmElement* CreateElementInBlock(DmHandleBlock_t& block, const char* typeName, const char* name,
		DmFileHandle_t file, const DmElementId_t* pId);
	void CheckElement(DmElementHandle_t handle);
	// A block's reference count of one kind, from its field or, once the counts went aside, from the large counts.
	uint32 RefCount(const DmHandleBlock_t& block, int kind) const;
	void AddRefCount(DmHandleBlock_t& block, int kind);
	// The count is not zero.
	void RemoveRefCount(DmHandleBlock_t& block, int kind);
	void AddToIdMap(DmElementHandle_t handle, const DmElementId_t& id);
	void AddToIdMap(DmElementHandle_t handle, uint32 hash);
	bool RemoveFromIdMap(DmElementHandle_t handle, const DmElementId_t& id);
	static uint32 HashId(const DmElementId_t& id);
	DmReservedHandle_t* FindReserved(const DmElementId_t& id, int* pBucket = nullptr, int* pIndex = nullptr);
	DmReservedHandle_t* FindReservedByHandle(DmElementHandle_t handle);
	void RemoveReserved(int bucket, int index);
	void AddReserved(const DmElementId_t& id, const DmHandleBlock_t& block);
	void FreeElementHandle(DmElementHandle_t handle);
	DmFileRecord_t* GetFileRecord(DmFileHandle_t file) const
	{
		return static_cast<DmFileRecord_t*>(m_FileTable.Lookup(file));
	}
	void UnloadElements(DmFileHandle_t file, bool removing);
	void DiscardClipboardItems();
	// The end of the process-wide model: the elements left and the attribute memory they use stay in place.
	void KeepElementsToTheEnd();

	struct FactoryEntry_t
	{
		char* m_pName;
		CDmElementFactoryHelper* m_pHelper;
	};
	int FindFactoryIndex(const char* typeName, bool* pFound) const;
	// The entry the last factory lookup found, and what the last type symbol looked up found (null: none).
	struct FactoryMemo_t
	{
		const char* m_pStoredName = nullptr;
		CDmElementFactoryHelper* m_pHelper = nullptr;
		CUtlSymbolLarge m_TypeSymbol;
		CDmElementFactoryHelper* m_pTypeHelper = nullptr;
	};
	mutable FactoryMemo_t m_FactoryMemo;

	IDmElementFactory* m_pDefaultFactory;
	CUtlVector<FactoryEntry_t> m_Factories; // sorted by case-blind name
	CDmHandleTable m_ElementTable;
	// The handles of the element table's hidden entries (elements only the undo history keeps): a redo wipe unhides
	// and hides again these, without a walk of the whole table. Kept in step by HideElementHandle and
	// UnhideElementHandle, the only ways an entry with an element leaves or regains the live state.
	CDmElementHandleHashSet m_HiddenElements;
	void HideElementHandle(DmElementHandle_t handle);
	void UnhideElementHandle(DmElementHandle_t handle);
	CDmHandleTable m_AttributeTable;
	CUndoManager m_UndoManager;
	uint8 m_nMode = 0;
	CDmHandleTable m_FileTable;
	// The live file records by name (see FindFileId).
	DmFileNameIndex_t* m_pFileNameIndex;
	void IndexFileName(DmFileHandle_t file, CUtlSymbolLarge name);
	void UnindexFileName(DmFileHandle_t file, CUtlSymbolLarge name);
	// The id map: one open-addressed table (linear probing, at most three quarters full). An entry keeps
	// the id's hash beside the handle, so a lookup fetches (and compares the id of) only elements whose hash matches,
	// and an insert touches one cache line instead of a bucket header and its separately allocated array.
	struct IdMapEntry_t
	{
		DmElementHandle_t m_hElement;
		uint32 m_nHash;
	};
	void GrowIdMap();
	// The home slot of a hash: the hash scaled to the map's size (any size, so the map grows by half at a time).
	size_t IdSlotOf(uint32 hash) const { return static_cast<size_t>((uint64(hash) * m_IdSlots.size()) >> 32); }
	size_t NextIdSlot(size_t i) const { return i + 1 == m_IdSlots.size() ? 0 : i + 1; }
	// A fresh id and its id-map hash.
	void NewElementId(DmElementId_t* pId, uint32* pHash);
	std::vector<IdMapEntry_t> m_IdSlots;
	int m_nIdCount = 0;
	CUtlVector<DmReservedHandle_t>* m_Reserved;   // RESERVED_BUCKETS buckets
	// The reserved entries' places: a look-up by handle or id costs no walk of the buckets.
	DmReservedIndex_t* m_pReservedIndex;
	// By handle: a block's counts live here while AreRefCountsAside holds, wherever the block is (element or
	// reserved entry); the entry goes when the handle is freed or the counts come back.
	DmLargeRefCounts_t* m_pLargeRefCounts;
	CUtlVector<KeyValues*> m_ClipboardItems;
	IClipboardCleanup* m_pClipboardCleanup = nullptr;
	IDmOutsideHandler* m_pOutsideHandler = nullptr;
	uint32 m_nElementsCreated = 0;
	uint32 m_nPeakElements = 0;
	// Short and long attribute records (see CDmAttribute).
	CDmBlockAllocator m_AttributePool;
	CDmBlockAllocator m_WideAttributePool;
	// The type and name symbols of the element being created from symbols (null outside that).
	CUtlSymbolLarge m_KnownSymbols[2];
	// The fresh handle of the element being made while its class constructs it (invalid outside that).
	DmElementHandle_t m_hFreshElement = DMELEMENT_HANDLE_INVALID;
	bool m_bTearingDown = false;
	// Set at the end of the process-wide model: elements are no longer destroyed (see the destructor).
	bool m_bKeepElements = false;

};

extern CDataModel* g_pDataModel;

// Element references held in members: forward to the data model's counters.
void AddElementReference(DmElementHandle_t handle, int kind);
void RemoveElementReference(DmElementHandle_t handle, int kind);

// The desktop-clipboard stand-in shared by the process.
CClipboardText& GetProcessClipboardText();

// Start-up and shut-down of the data model with the element framework.
bool ConnectElementFramework(CreateInterfaceFn factory);
int InitElementFramework();
void ShutdownElementFramework();
void DisconnectElementFramework();
