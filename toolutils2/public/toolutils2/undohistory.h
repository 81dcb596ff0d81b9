// CUndoHistory: groups of undo records (an object's state before a change, objects removed and objects created) that
// a document keeps to step back and forward through its edits. Histories come in pairs: an undo side and a redo side,
// each the other's opposite.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlmap.h>
#include <plinth0/utlvector.h>

class IUndoable;
class IUndoListener;
class IUndoDoc;

enum UndoRecordKind_t : int32
{
	UNDO_RECORD_MODIFIED = 0,
	UNDO_RECORD_REMOVED = 1,
	UNDO_RECORD_CREATED = 2,
};

struct CUndoRecord
{
	bool m_bReleaseOnDiscard = false;
	UndoRecordKind_t m_nKind = UNDO_RECORD_MODIFIED;
	IUndoable* m_pObject = nullptr;
	// Modified records only.
	IUndoable* m_pCopy = nullptr;
	// Modified and removed records.
	IUndoable* m_pParent = nullptr;
	int32 m_nIndex = -1;
	bool m_bKeep = false;
};

class CUndoHistory;

class CUndoGroup
{
public:
	static constexpr int kDescriptionSize = 128;
	CUndoGroup(CUndoHistory* owner, int32 id);
	~CUndoGroup();
	CUndoGroup(const CUndoGroup&) = delete;
	CUndoGroup& operator=(const CUndoGroup&) = delete;

	void SetDescription(const char* text);
	const char* GetDescription() const { return m_szDescription; }
	int32 GetId() const { return m_nId; }
	CUndoHistory* GetOwner() const { return m_pOwner; }
	int GetRecordCount() const { return m_Records.Count(); }
	const CUndoRecord& GetRecord(int index) const { return *m_Records[index]; }
	void AddRecord(CUndoRecord* record);
	// Drops the records (and, with the release flag, the references they hold).
	void Discard();
	// The object is being destroyed: records of it are dropped (with what they own), links to it cleared.
	void ForgetObject(IUndoable* object);
	// The same for the one record in slot (nothing when the slot is empty or names another object).
	void ForgetObjectInSlot(IUndoable* object, int slot);
	bool m_bRelease = true;

private:
	CUtlVector<CUndoRecord*> m_Records;
	CUndoHistory* m_pOwner;
	int32 m_nId;
	char m_szDescription[kDescriptionSize] = {};
};

class CUndoHistory
{
public:
	// lockState 0 lets the history record; any other value keeps it from ever recording. Depth is clamped to 1..10000.
	CUndoHistory(int lockState, int depth);
	virtual ~CUndoHistory();
	CUndoHistory(const CUndoHistory&) = delete;
	CUndoHistory& operator=(const CUndoHistory&) = delete;

	// Records that the object is being removed: 0 nothing recorded, 1 recorded (the history keeps the object alive),
	// 2 the object already has a removal record in the current group.
	virtual int AddUndoElement(IUndoable* object);

	bool IsRecording() const { return m_nLockState == 0 && m_bEnabled; }
	void RecordModified(IUndoable* object);
	void RecordCreated(IUndoable* object);
	bool BeginGroup(const char* description);
	void NewGroup(const char* description, bool keepOpposite);
	void SetEnabled(bool enabled);
	bool IsEnabled() const { return m_bEnabled; }
	void SetOpposite(bool undoSide, CUndoHistory* opposite);
	CUndoHistory* GetOpposite() const { return m_pOpposite; }
	bool IsUndoSide() const { return m_bUndoSide; }
	void AddListener(IUndoListener* listener);
	void RemoveListener(IUndoListener* listener);
	void NotifyListeners(int code);

	void SetUndoDoc(IUndoDoc* doc) { m_pUndoDoc = doc; }
	IUndoDoc* GetUndoDoc() const { return m_pUndoDoc; }
	int GetDepth() const { return m_nDepth; }
	int GetLockState() const { return m_nLockState; }
	// Pausing is the lock state itself: a caller that finds it 0 sets it to 1 for a bulk change (nothing records
	// meanwhile, as while a record is being built) and back to 0 afterwards. A history built with another lock state
	// answers that state, so callers leave it alone.
	int GetPauseFlag() const { return m_nLockState; }
	void SetPauseFlag(int pause) { m_nLockState = pause; }
	int GetGroupCount() const { return m_Groups.Count(); }
	const CUndoGroup* GetGroup(int index) const { return m_Groups[index]; }
	int GetListenerCount() const { return m_Listeners.Count(); }
	bool IsOpeningGroup() const { return m_bOpeningGuard; }
	// The process-wide counter of group ids (the id the next group gets).
	static int32 PeekNextGroupId();
	// An object destroyed while records of some history still name it: every history drops them.
	static void ForgetDestroyedObject(IUndoable* object);

protected:
	// The record-building steps shared by the three recording operations; answers what AddUndoElement answers.
	int Record(IUndoable* object, UndoRecordKind_t kind);

private:
	bool MarkRecorded(CUndoGroup* group, IUndoable* object, UndoRecordKind_t kind);
	void DiscardAllGroups(bool forceRelease);

	CUtlVector<CUndoGroup*> m_Groups;
	CUtlMap<IUndoable*, int32> m_GroupOfObject;
	CUtlMap<IUndoable*, int32> m_KindsOfObject;
	int m_nDepth;
	IUndoDoc* m_pUndoDoc = nullptr;
	CUndoHistory* m_pOpposite = nullptr;
	bool m_bUndoSide = true;
	int m_nLockState;
	bool m_bEnabled = true;
	bool m_bOpeningGuard = false;
	CUtlVector<IUndoListener*> m_Listeners;
};
