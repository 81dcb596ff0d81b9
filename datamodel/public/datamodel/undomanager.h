// Undo records, the undo manager that keeps them as streams of operations, and the change-notification scopes.
#pragma once

#include <datamodel/dmhandles.h>
#include <plinth0/utlsymbollarge.h>
#include <plinth0/utlvector.h>

// Keeps the undo and redo history as two stacks of records and collects change flags in a
// notification scope. A record derived from CUndoElement carries one change and can replay it both
// ways; CUndoManager holds the records until they are released. Undo operations and notification
// scopes are counted by separate nesting counters. CDataModel drives the manager and calls the
// undo listeners itself after an undo, a redo, or a pop or abort that returned true.
class IUndoElement
{
public:
	// One record must serve repeated Undo and Redo calls: the element creation record hides its
	// element here and shows it again in Redo.
	virtual void Undo() = 0;
	virtual void Redo() = 0;
	virtual const char* UndoDesc() const = 0;
	virtual const char* RedoDesc() const = 0;
	virtual const char* GetDesc() const = 0;
	virtual void Release() = 0;
	virtual bool IsEndOfStream() const = 0;
	virtual void SetEndOfStream(bool end) = 0;
	virtual ~IUndoElement() = default;
	// A one-line text about the record for debugging; records without one give "".
	virtual const char* GetDebugDesc() { return ""; }
};

// Base of every record: its class-name text and the descriptions of the operation that made it.
class CUndoElement : public IUndoElement
{
public:
	explicit CUndoElement(const char* pDesc);
	const char* UndoDesc() const override { return m_UndoDesc.String(); }
	const char* RedoDesc() const override { return m_RedoDesc.String(); }
	const char* GetDesc() const override { return m_pDesc; }
	// Records must come from new and are gone after this call. A derived destructor may do real
	// work: the element record deletes an element it still keeps hidden.
	void Release() override { delete this; }
	bool IsEndOfStream() const override { return m_bEndOfStream; }
	void SetEndOfStream(bool end) override { m_bEndOfStream = end; }

protected:
	// Never freed by this class; the element records pass string literals.
	const char* m_pDesc;
	CUtlSymbolLarge m_UndoDesc;
	CUtlSymbolLarge m_RedoDesc;
	bool m_bEndOfStream = false;
};

struct UndoInfo_t
{
	bool m_bEndOfStream;
	const char* m_pDesc;
	const char* m_pUndoDesc;
	const char* m_pRedoDesc;
	int32 m_nElements;
};

class IDmChangeNotify
{
public:
	virtual void OnDataChanged(const char* reason, int32 origin, int32 flags) = 0;

protected:
	// Protected, so a listener cannot be deleted through this interface; the manager lists
	// listeners without owning them.
	virtual ~IDmChangeNotify() = default;
};

class IUndoChangeListener
{
public:
	virtual void OnUndoChanged() = 0;

protected:
	virtual ~IUndoChangeListener() = default;
};

// Notification flag bits.
enum DmNotifyFlags_t
{
	NOTIFY_SOURCE_UNDO = 0x100,
	NOTIFY_CHANGE_TOPOLOGICAL = 0x1000,
	NOTIFY_CHANGE_ATTRIBUTE_VALUE = 0x2000,
	NOTIFY_CHANGE_ATTRIBUTE_ARRAY_SIZE = 0x4000,
	// Covers bits 0x1000 to 0x8000, so masking with it drops NOTIFY_SOURCE_UNDO (0x100).
	NOTIFY_CHANGE_MASK = 0xF000,
};

class CUndoManager
{
public:
	CUndoManager();
	~CUndoManager();
	// A copy would hold the same raw record pointers, and both managers would release them.
	CUndoManager(const CUndoManager&) = delete;
	CUndoManager& operator=(const CUndoManager&) = delete;

	void AddUndoElement(IUndoElement* pElement);
	void PushUndo(const char* undoDesc, const char* redoDesc, int32 chainId);
	bool PopUndo();
	bool AbortUndoableOperation();
	void Undo();
	void Redo();
	void WipeUndo();
	void WipeRedo();
	void WipeUndoAndRedo()
	{
		WipeUndo();
		WipeRedo();
	}
	bool CanUndo() const { return m_UndoStack.Count() > 0; }
	bool CanRedo() const { return m_RedoStack.Count() > 0; }
	const char* GetUndoDesc() const;
	const char* GetRedoDesc() const;
	// Not counted: code that turns undo off for a while, as element creation does, saves
	// IsUndoEnabled first and puts that value back.
	void SetUndoEnabled(bool enable) { m_bEnabled = enable; }
	bool IsUndoEnabled() const { return m_bEnabled; }
	void TraceUndo(bool trace) { m_bTrace = trace; }
	void GetUndoInfo(CUtlVector<UndoInfo_t>& list) const;
	// Counts records, not operations: one operation that added three records counts as three.
	int32 GetUndoElementCount() const { return m_UndoStack.Count(); }
	IUndoElement* GetUndoElement(int32 index) const
	{
		return m_UndoStack.IsValidIndex(index) ? m_UndoStack[index] : nullptr;
	}
	int32 GetRedoElementCount() const { return m_RedoStack.Count(); }
	// Fatal outside an open operation.
	CUtlSymbolLarge GetUndoDescSymbol() const;
	CUtlSymbolLarge GetRedoDescSymbol(const char* text) const;
	bool HasUndoElementsInOperation() const { return m_nElementsInOperation > 0; }
	void ClearChainingIds();
	// Only stores the limit; this call itself trims no records.
	void SetUndoDepth(int32 depth) { m_nMaxUndoDepth = depth; }
	int32 GetUndoDepth() const { return m_nMaxUndoDepth; }
	int32 GetNesting() const { return m_nNesting; }

	int32 PushNotificationScope(const char* reason, int32 origin, int32 flags);
	void PopNotificationScope(bool abort);
	bool IsSuppressingNotify() const { return m_bSuppressNotify; }
	void SetSuppressingNotify(bool suppress) { m_bSuppressNotify = suppress; }
	// ORs change bits into the open scope.
	void AddNotificationFlags(int32 flags) { m_nNotifyFlags |= flags; }
	int32 GetNotificationFlags() const { return m_nNotifyFlags; }
	void AddNotifyListener(IDmChangeNotify* pListener);
	void RemoveNotifyListener(IDmChangeNotify* pListener);
	void AddUndoChangeListener(IUndoChangeListener* pListener);
	void RemoveUndoChangeListener(IUndoChangeListener* pListener);
	void NotifyUndoChangeListeners();

	// Releases every record without replaying anything (shut-down).
	void ReleaseAll();

private:
	void Trace(const char* fmt, ...) const;
	bool PopUndoInternal(bool bJoinChain);
	void UndoInternal();

	// Record destructors reach into the data model through g_pDataModel, so CDataModel's
	// destructor empties the stacks while the model is still whole.
	CUtlVector<IUndoElement*> m_UndoStack;
	CUtlVector<IUndoElement*> m_RedoStack;
	CUtlVector<IDmChangeNotify*> m_NotifyListeners;
	CUtlVector<IUndoChangeListener*> m_UndoChangeListeners;
	// CDataModel::Init replaces this default with 256.
	int32 m_nMaxUndoDepth = 4096;
	int32 m_nNesting = 0;
	int32 m_nNotifyNesting = 0;
	CUtlSymbolLarge m_UndoDesc;
	CUtlSymbolLarge m_RedoDesc;
	int32 m_nNotifyOrigin = 0;
	int32 m_nNotifyFlags = 0;
	const char* m_pNotifyReason = nullptr;
	int32 m_nElementsInOperation = 0;
	bool m_bStreamStart = false;
	bool m_bTrace = false;
	bool m_bEnabled = true;
	bool m_bSuppressNotify = false;
	int32 m_nChainId = 0;
	int32 m_nPrevChainId = 0;
};
